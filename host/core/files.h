/*
 * Files by the user's path: the one way the host reads, writes and saves a
 * file, and under Windows takes its command line.
 *
 * Paths are UTF-8 throughout the host.  Under Windows they reach the
 * system through its wide interfaces (CreateFileW, MoveFileExW, and the
 * command line from GetCommandLineW), so a letter outside the ANSI code
 * page is never mapped to a look-alike or '?': the file opened is the one
 * the user named.  A path whose last part is a reserved device name (nul,
 * con, aux, prn, com1-9, lpt1-9, conin$, conout$, with any extension and
 * in any case) or that starts in the device namespace (\\.\ or \\?\) is
 * refused before the system sees it, natively too, so a panel, flight or
 * script behaves the same on both.
 *
 * Saving a file (save_file) writes the new text into a temporary file
 * PATH.saving created exclusively beside the file it replaces, with that
 * file's permissions, then renames it over the file, so a save that fails
 * or is killed leaves the old file whole.  A symbolic link is followed to
 * the file it names, which is replaced; a file with more than one name
 * (hard links) is refused, since the new file would carry this name only
 * and part it from the others.  A save writes only over the text the host
 * read: a file changed on disk since then is refused.  A temporary left by
 * a killed save is removed by the next save, or by clear_stale at start.
 *
 * Every function says why it failed in `why`, without the path (the
 * caller names the file as its messages do).
 */
#ifndef KX_HOST_FILES_H
#define KX_HOST_FILES_H

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

namespace kx {

/* A word read from a file as a message quotes it: printable ASCII as it
 * is, any other byte as \xNN, cut after 40 bytes, in single quotes. */
std::string quoted(std::string_view word);

/* All of a short text, the start of a long one and its length in bytes;
 * a control character (which would end a message's line or move a
 * terminal's cursor) as \xNN. */
std::string excerpt(std::string_view text, size_t most = 40);

/* A path as the user knows it: a Z:\ path of the Linux file system under
 * Wine is shown as the Linux path. */
std::string shown(const std::string &path);

/* A file named in something read from `folder`: a relative one taken from
 * the folder (joined with the folder's own separator), an absolute one (a
 * leading slash or backslash, or a drive letter) or one without a folder
 * as it stands.  The one way the host resolves a path it is given. */
std::string in_folder(const std::string &file, const std::string &folder);
/* A path's last part, the file's name; and its folder with the last
 * separator (empty for a path with none), which in_folder takes. */
std::string file_name(const std::string &path);
std::string folder_of(const std::string &path);

/* The reserved device name the path's last part is ("nul", "com1"), or
 * empty for a file's name. */
std::string device_name(const std::string &path);

/* False, with why, for a path the host refuses before the system sees it:
 * empty, with a NUL byte, or a device's. */
bool usable_path(const std::string &path, std::string &why);

/* The path made absolute from the working folder, as the system takes a
 * relative one; false, with why, when it cannot be. */
bool absolute_path(const std::string &path, std::string &out, std::string &why);

/* Whether the system has a file (or folder) of that name; true too when it
 * cannot say, so that only a name surely missing is reported so. */
bool may_exist(const std::string &path);

/* The names of the files in `folder` (the working folder when it is
 * empty), at most `most` of them, in no order; false when it cannot be
 * listed. */
bool folder_files(const std::string &folder, size_t most, std::vector<std::string> &names);

/* Reads the whole file, at most `most` bytes and one more (so a caller
 * sees that it is longer than it takes); a path that is no regular file
 * (a device of the file system, a pipe, a folder) is refused. */
bool read_file(const std::string &path, size_t most, std::string &text, std::string &why);

/* The same for a file that must be the one named and no other: opened
 * without following a symbolic link (or a reparse point) in its last part,
 * then checked on the open handle, a regular file of one name (no hard
 * link), so that no swap of the name between a check and the open reaches
 * a file elsewhere. */
bool read_own_file(const std::string &path, size_t most, std::string &text, std::string &why);

/* Writes `bytes` as the whole file, made or truncated in place (the output
 * of a render). */
bool write_file(const std::string &path, const std::string &bytes, std::string &why);

/* Makes the file at `path` with `bytes`, when no file has that name:
 * never over another (`taken` then says so); one that cannot be written
 * whole is removed. */
bool create_file(const std::string &path, const std::string &bytes, bool &taken, std::string &why);

/* Replaces the file at `path` (or the file its symbolic link names) by
 * `bytes`, atomically, when its text on disk is still `as_read`. */
bool save_file(const std::string &path, const std::string &bytes, const std::string &as_read, std::string &why);

/* Removes a temporary PATH.saving that a killed save left beside the file
 * `path` names. */
void clear_stale(const std::string &path);

#ifdef _WIN32
/* UTF-8 and the system's UTF-16; false for text that is not valid. */
bool to_wide(const std::string &utf8, std::wstring &out);
std::string to_utf8(const wchar_t *text, size_t n);

/* The program's arguments after its name, from its wide command line. */
std::vector<std::string> command_line();
#endif

}

#endif
