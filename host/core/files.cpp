// Files by the user's path, through the wide Win32 interfaces under Windows
// and POSIX natively; see files.h.  Each platform gives the few steps a
// read, a write and a save are made of (open, the file a link names, a
// temporary like a file, the rename); the checks and their messages are
// written once above them.
#include "files.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kx {

namespace {

/* The reserved names, matched against a path's last part up to its first
 * dot or colon, trailing blanks cut, in any case. */
const char *const DEVICES[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "com1", "com2", "com3", "com4",
                               "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5",
                               "lpt6", "lpt7", "lpt8", "lpt9", "com\xC2\xB9", "com\xC2\xB2", "com\xC2\xB3",
                               "lpt\xC2\xB9", "lpt\xC2\xB2", "lpt\xC2\xB3"};

// The suffix that save_file puts on its temporary and clear_stale looks for, so both must use this
// one. It stays plain ASCII because the Windows with_suffix widens it byte by byte.
const char SAVING[] = ".saving";

std::string lower(std::string s)
{
    // The cast to unsigned char matters: tolower is undefined for a negative value other than EOF,
    // and a char above 0x7F is negative where char is signed.
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string plural(unsigned long n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}

// The word in single quotes for a message, at most its first 40 bytes. A byte outside printable
// ASCII becomes \x and two hex digits, so a newline shows as \x0a and a two-byte UTF-8 letter as
// two escapes. The limit counts input bytes, so the result can be up to four times as long, plus
// the quotes and the dots.
std::string quoted(std::string_view word)
{
    static const char HEX[] = "0123456789abcdef";
    std::string q = "'";
    for (size_t i = 0; i < word.size() && i < 40; i++) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7F) {
            q += static_cast<char>(c);
        } else {
            q += "\\x";
            q += HEX[c >> 4];
            q += HEX[c & 15];
        }
    }
    if (word.size() > 40)
        q += "...";
    return q + "'";
}

// Unlike quoted, this lets bytes from 0x80 up through as they are, so UTF-8 text stays readable
// and only control bytes are escaped. When the text is longer than `most`, its full size follows:
// 500 bytes with `most` 80 end in "... (500 bytes)".
std::string excerpt(std::string_view text, size_t most)
{
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < text.size() && i < most; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > most)
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

// Wine by default maps drive Z: to the Linux root, so Z:\home\a.txt is shown as /home/a.txt.
// Cutting only the two characters of the drive keeps the backslash that becomes the leading slash.
// Other paths come back unchanged.
std::string shown(const std::string &path)
{
    if (path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' && path[2] == '\\') {
        std::string s = path.substr(2);
        std::replace(s.begin(), s.end(), '\\', '/');
        return s;
    }
    return path;
}

std::string in_folder(const std::string &file, const std::string &folder)
{
    // A drive letter and colon count as absolute even with no separator after them, so C:a.txt is
    // not put under the folder. The letters are compared by range, which no locale changes.
    bool absolute = (!file.empty() && (file[0] == '/' || file[0] == '\\')) ||
                    (file.size() >= 2 && file[1] == ':' &&
                     ((file[0] >= 'A' && file[0] <= 'Z') || (file[0] >= 'a' && file[0] <= 'z')));
    if (absolute || folder.empty())
        return file;
    char last = folder.back();
    if (last == '/' || last == '\\')
        return folder + file;
    // The separator follows the folder's own style: a backslash only when the folder has
    // backslashes and no slash. C:\panels gives C:\panels\a, while panels and C:\x/y both get a
    // slash.
    bool backslashes = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    return folder + (backslashes ? '\\' : '/') + file;
}

std::string file_name(const std::string &path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The separator is kept, so folder_of(path) + file_name(path) is the path again: a/b.txt gives a/
// and b.txt, and /b.txt gives / rather than an empty folder. A path without a separator gives an
// empty folder.
std::string folder_of(const std::string &path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The device a path names, spelled as the path spells it for use in a message, or empty when it
// names none. The check runs on every platform, so a name refused under Windows is refused
// natively too.
std::string device_name(const std::string &path)
{
    // the device namespace: \\.\COM1, \\?\GLOBALROOT...
    if (path.size() >= 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
        (path[2] == '.' || path[2] == '?') && (path[3] == '\\' || path[3] == '/'))
        return path.substr(0, 4);
    std::string last = file_name(path);
    // Only a path with no separator can carry its drive in the last part. Without this cut the
    // base below would stop at the colon, and C:nul would be compared as C.
    if (last == path && last.size() >= 2 && last[1] == ':')
        last.erase(0, 2);               // C:nul
    // Windows takes a reserved name for the device whatever extension or stream follows it, so
    // "NUL .txt" is cut to "NUL ", trimmed to "NUL" and matched. The whole base must match:
    // console.txt gives "console" and passes.
    std::string base = last.substr(0, last.find_first_of(".:"));
    while (!base.empty() && (base.back() == ' ' || base.back() == '\t'))
        base.pop_back();
    std::string name = lower(base);
    for (const char *d : DEVICES)
        if (name == d)
            return base;
    return {};
}

// The gate for paths: wide_path calls it before anything is opened, and so does the POSIX
// absolute_path. On false, `why` holds the reason and nothing on disk has been touched.
bool usable_path(const std::string &path, std::string &why)
{
    if (path.empty()) {
        why = "an empty path";
        return false;
    }
    // The system calls take the path as a C string, which would end at the NUL and name another,
    // shorter path than the one given.
    if (path.find('\0') != std::string::npos) {
        why = "a NUL byte in the path";
        return false;
    }
    if (std::string device = device_name(path); !device.empty()) {
        why = "'" + device + "' names a device, not a file, and the host reads and writes files only";
        return false;
    }
    return true;
}

namespace {

/* What final_file makes of a file it could not open: none there (true,
 * the path is the file to make) or one it cannot reach (false, why). */
template <class Opened, class Path>
bool not_opened(const Opened &f, const Path &path, Path &real, unsigned long &names, std::string &why)
{
    // Just the plain "no such file" counts as a file still to be made. Another failure, such as a
    // refused permission, must stop a save, since a file may well be there.
    if (!f.missing()) {
        why = "cannot open it: " + f.error();
        return false;
    }
    real = path;
    // Zero names marks a file that does not exist yet, which passes save_file's test for hard
    // links.
    names = 0;
    return true;
}

/* An open file, closed when it goes and never copied: each platform below
 * gives the steps (open, read, write, flush to the disk, close the handle)
 * and what its last failure means; error() says it in words. */
#ifdef _WIN32
typedef HANDLE Handle;
typedef DWORD Code;
inline Handle no_handle() { return INVALID_HANDLE_VALUE; }
#else
typedef int Handle;
typedef int Code;
constexpr Handle no_handle() { return -1; }
#endif

class File {
public:
    File() = default;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() { close(); }

#ifdef _WIN32
    // Stores the new handle without closing an earlier one, so the File must be fresh or closed. A
    // failed open leaves it at no_handle(), which is why save_file can pass the same File to
    // create_like twice.
    bool open(const std::wstring &path, DWORD access, DWORD creation, SECURITY_ATTRIBUTES *security = nullptr,
              DWORD flags = FILE_ATTRIBUTE_NORMAL);
#else
    bool open(const std::string &path, int flags, mode_t mode = 0);
#endif
    // the whole file, or its first `most` + 1 bytes when it is longer
    bool read(std::string &text, size_t most);
    // Writes all the bytes or fails, going on after a partial write. A failure can leave part of
    // them in the file, and removing it is up to the caller.
    bool write(const std::string &bytes);
    // flushed to the disk, then closed
    bool finish()
    {
        // The flush comes first because it needs the open handle. Its result is kept aside so that
        // the handle is closed even when the flush failed.
        bool ok = sync();
        return close() && ok;
    }
    // May be called again, or on a File that never opened: it then does nothing and returns true,
    // so error paths and the destructor call it freely. The handle is forgotten even when closing
    // fails, since a second close could hit a handle the system has since given to another file.
    bool close()
    {
        bool ok = handle_ == no_handle() || release();
        handle_ = no_handle();
        return ok;
    }
    // Lent for queries such as size, type or permissions. The File still owns it, so the borrower
    // must not close it.
    Handle handle() const { return handle_; }
    bool missing() const;
    bool exists() const;
    std::string error() const;

private:
    bool sync();
    bool release();

    Handle handle_ = no_handle();
    // The code of the last failed step, kept here so that later system calls, such as the
    // LocalFree in create_like, cannot overwrite it before missing(), exists() or error() look at
    // it.
    Code error_ = 0;
};

#ifdef _WIN32

// FORMAT_MESSAGE_IGNORE_INSERTS is needed because some system messages hold placeholders like %1
// and no arguments are passed for them. The line end and full stop are trimmed so that the text
// fits inside a longer message.
std::string system_error(DWORD code)
{
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text / sizeof text[0], nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L'.'))
        n--;
    return n > 0 ? to_utf8(text, n) : "error " + std::to_string(code);
}

bool File::open(const std::wstring &path, DWORD access, DWORD creation, SECURITY_ATTRIBUTES *security, DWORD flags)
{
    // All three kinds of sharing are allowed, so this open does not keep other programs from
    // reading, writing, renaming or deleting the file while the host holds it.
    handle_ = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security,
                          creation, flags, nullptr);
    error_ = handle_ == no_handle() ? GetLastError() : 0;
    return handle_ != no_handle();
}

bool File::read(std::string &text, size_t most)
{
    char block[65536];
    DWORD got = 0;
    text.clear();
    // The loop goes on until the text is one byte over `most` or the file ends. That extra byte is
    // how a caller tells a file that is too long from one that just fits: with `most` 10, a file
    // of 10 bytes gives 10 and a file of 25 gives 11.
    while (text.size() <= most) {
        if (!ReadFile(handle_, block, sizeof block, &got, nullptr)) {
            error_ = GetLastError();
            return false;
        }
        if (got == 0)
            break;
        // The loop condition keeps `most` + 1 - text.size() at 1 or more, so the subtraction does
        // not wrap and each round adds something.
        text.append(block, std::min<size_t>(got, most + 1 - text.size()));
    }
    return true;
}

bool File::write(const std::string &bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        DWORD put = 0;
        // WriteFile counts in a DWORD, which a size_t may exceed, so the bytes go out in pieces of
        // at most 1 MiB.
        DWORD n = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 20));
        // A write that succeeds but puts nothing counts as a failure, or the loop would repeat it
        // for ever.
        if (!WriteFile(handle_, bytes.data() + at, n, &put, nullptr) || put == 0) {
            error_ = GetLastError();
            return false;
        }
        at += put;
    }
    return true;
}

bool File::sync()
{
    if (FlushFileBuffers(handle_) != 0)
        return true;
    error_ = GetLastError();
    return false;
}

bool File::release()
{
    return CloseHandle(handle_) != 0;
}

bool File::missing() const
{
    return error_ == ERROR_FILE_NOT_FOUND;
}

bool File::exists() const
{
    return error_ == ERROR_FILE_EXISTS || error_ == ERROR_ALREADY_EXISTS;
}

std::string File::error() const
{
    return system_error(error_);
}

// The path in the form this platform's calls take, once usable_path has passed it. The POSIX
// function of the same name just copies it, so the code shared below is written once over Path.
bool wide_path(const std::string &path, std::wstring &out, std::string &why)
{
    if (!usable_path(path, why))
        return false;
    if (!to_wide(path, out)) {
        why = "the path is not UTF-8";
        return false;
    }
    return true;
}

/* The file a path names, its links followed, and how many names it has;
 * `found` false when there is none. */
bool final_file(const std::wstring &path, std::wstring &real, bool &found, unsigned long &names, std::string &why)
{
    File f;
    // READ_CONTROL asks for the file's attributes and security but not its data, which is enough
    // for the two queries below.
    found = f.open(path, READ_CONTROL, OPEN_EXISTING);
    if (!found)
        return not_opened(f, path, real, names, why);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(f.handle(), &info)) {
        why = "cannot read what it is: " + system_error(GetLastError());
        return false;
    }
    names = info.nNumberOfLinks;
    wchar_t buffer[32768];
    DWORD n = GetFinalPathNameByHandleW(f.handle(), buffer, sizeof buffer / sizeof buffer[0],
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // When the buffer is too small the call returns the size it needs, not 0, so both ends are
    // checked before `n` is used as a length.
    if (n == 0 || n >= sizeof buffer / sizeof buffer[0]) {
        why = "cannot find the file it names: " + system_error(GetLastError());
        return false;
    }
    real.assign(buffer, n);
    return true;
}

/* Under Wine on Linux the files are Linux's, and their permissions Linux
 * modes, which Wine's security descriptors carry only in part (no group
 * bits; write and execute as one), so a copy of a file's descriptor would
 * give 0600 as 0750, and Wine's DeleteFile of a symbolic link removes the
 * file it points to.  There the save reads and sets the mode and removes
 * a name itself, by the file's Linux name and Linux's own calls (stat64,
 * chmod and unlink of the i386 system call table).  Elsewhere
 * `linux_names` is null. */
typedef char *(__cdecl *LinuxName)(const wchar_t *);
typedef void(__cdecl *HostVersion)(const char **, const char **);

LinuxName linux_names()
{
#if defined(__i386__)
    // Looked up once, at the first call, and kept. Wine's ntdll exports wine_get_host_version and
    // Windows' own does not, so on Windows `system` stays null and so does the result. Wine on
    // another system than Linux gives null too, as the call numbers used here are Linux's.
    static const LinuxName names = [] {
        auto host = reinterpret_cast<HostVersion>(
            reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_host_version")));
        const char *system = nullptr, *release = nullptr;
        if (host != nullptr)
            host(&system, &release);
        if (system == nullptr || std::strcmp(system, "Linux") != 0)
            return LinuxName(nullptr);
        return reinterpret_cast<LinuxName>(
            reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    }();
    return names;
#else
    return nullptr;
#endif
}

#if defined(__i386__)
// One system call by the i386 convention: the number in eax, the arguments in ebx and ecx. The
// result is 0 or more on success and a negative error number on failure; errno is not set. The
// "memory" clobber tells the compiler that the kernel reads the path and may write to the buffer
// behind `argument`.
long linux_call(long number, const char *path, long argument)
{
    long result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(path), "c"(argument) : "memory");
    return result;
}
#endif

/* The Linux mode of the file `from`, given to the file `to`. */
bool copy_linux_mode(LinuxName names, const std::wstring &from, const std::wstring &to)
{
#if defined(__i386__)
    const long STAT64 = 195, CHMOD = 15;
    // Each name is allocated on the process heap for the caller, so both are freed below on every
    // way out. Either may be null, which `ok` checks before the kernel sees it.
    char *a = names(from.c_str()), *b = names(to.c_str());
    alignas(8) unsigned char st[144] = {};  // struct stat64: st_mode at 16
    bool ok = a != nullptr && b != nullptr && linux_call(STAT64, a, reinterpret_cast<long>(st)) == 0;
    if (ok) {
        uint32_t mode;
        std::memcpy(&mode, st + 16, sizeof mode);
        // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640
        // becomes 0640.
        ok = linux_call(CHMOD, b, static_cast<long>(mode & 07777)) == 0;
    }
    HeapFree(GetProcessHeap(), 0, a);
    HeapFree(GetProcessHeap(), 0, b);
    return ok;
#else
    (void)names, (void)from, (void)to;
    return false;
#endif
}

/* Removes the name, never the file a symbolic link of that name points
 * to, as Wine's DeleteFile would. */
bool remove_file(const std::wstring &path)
{
#if defined(__i386__)
    if (LinuxName names = linux_names(); names != nullptr) {
        const long UNLINK = 10;
        char *name = names(path.c_str());
        bool ok = name != nullptr && linux_call(UNLINK, name, 0) == 0;
        HeapFree(GetProcessHeap(), 0, name);
        return ok;
    }
#endif
    return DeleteFileW(path.c_str()) != 0;
}

/* A new file at `temp`, made exclusively, with the permissions of `like`
 * (when there is one); `stale` when the name is taken. */
bool create_like(File &out, const std::wstring &temp, const std::wstring &like, bool found, bool &stale,
                 std::string &why)
{
    // GetSecurityInfo allocates this and the DACL points into it, so it must live until the new
    // file is made and then be released with LocalFree.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
    LinuxName names = linux_names();
    if (found && names != nullptr) {
        if (!out.open(temp, GENERIC_WRITE, CREATE_NEW)) {
            stale = out.exists();
            why = out.error();
            return false;
        }
        // From here on a failure is not a taken name. With `stale` false save_file reports it
        // instead of removing the temporary and trying again.
        stale = false;
        if (!copy_linux_mode(names, like, temp)) {
            out.close();
            remove_file(temp);
            why = "cannot give it the file's permissions";
            return false;
        }
        return true;
    }
    if (found) {
        File f;
        PACL dacl = nullptr;
        if (f.open(like, READ_CONTROL, OPEN_EXISTING) &&
            GetSecurityInfo(f.handle(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor) == ERROR_SUCCESS)
            security.lpSecurityDescriptor = descriptor;
    }
    // The descriptor goes in with the creation, so the file has the old one's permissions from its
    // first moment. When they could not be read it is null, and the file gets the system's
    // defaults.
    bool made = out.open(temp, GENERIC_WRITE, CREATE_NEW, &security);
    if (descriptor != nullptr)
        LocalFree(descriptor);
    stale = !made && out.exists();
    if (!made)
        why = out.error();
    return made;
}

// MOVEFILE_REPLACE_EXISTING lets the new file take a name in use, and MOVEFILE_WRITE_THROUGH holds
// the return until the move has reached the disk.
bool rename_over(const std::wstring &from, const std::wstring &to, std::string &why)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = system_error(GetLastError());
    return false;
}

// Each byte of the suffix becomes one wide character, which is right for ASCII only.
std::wstring with_suffix(const std::wstring &path, const char *suffix)
{
    return path + std::wstring(suffix, suffix + std::strlen(suffix));
}

std::string shown_path(const std::wstring &path)
{
    std::wstring p = path;
    if (p.rfind(L"\\\\?\\", 0) == 0)
        p.erase(0, 4);
    return shown(to_utf8(p.data(), p.size()));
}

typedef std::wstring Path;

#else

bool File::open(const std::string &path, int flags, mode_t mode)
{
    // O_CLOEXEC keeps the descriptor from being inherited by a program the host may start.
    handle_ = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    error_ = handle_ < 0 ? errno : 0;
    return handle_ >= 0;
}

bool File::read(std::string &text, size_t most)
{
    char block[65536];
    text.clear();
    while (text.size() <= most) {
        ssize_t got = ::read(handle_, block, sizeof block);
        // A signal that arrives before any data is no error, so the read is made again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error_ = errno;
            return false;
        }
        if (got == 0)
            break;
        text.append(block, std::min<size_t>(static_cast<size_t>(got), most + 1 - text.size()));
    }
    return true;
}

bool File::write(const std::string &bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        ssize_t put = ::write(handle_, bytes.data() + at, bytes.size() - at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in to give error() something to
            // say.
            error_ = put < 0 ? errno : EIO;
            return false;
        }
        at += static_cast<size_t>(put);
    }
    return true;
}

bool File::sync()
{
    if (::fsync(handle_) == 0)
        return true;
    error_ = errno;
    return false;
}

bool File::release()
{
    return ::close(handle_) == 0;
}

bool File::missing() const
{
    // ENOENT also covers a missing folder, where Windows has a separate code that its missing()
    // does not accept. Natively such a save gets past final_file and then fails in create_like,
    // with the temporary's name in the message.
    return error_ == ENOENT;
}

bool File::exists() const
{
    return error_ == EEXIST;
}

std::string File::error() const
{
    return strerror(error_);
}

bool wide_path(const std::string &path, std::string &out, std::string &why)
{
    if (!usable_path(path, why))
        return false;
    out = path;
    return true;
}

bool final_file(const std::string &path, std::string &real, bool &found, unsigned long &names, std::string &why)
{
    File f;
    found = f.open(path, O_RDONLY);
    struct stat st;
    if (!found)
        return not_opened(f, path, real, names, why);
    if (::fstat(f.handle(), &st) != 0) {
        why = std::string("cannot read what it is: ") + strerror(errno);
        return false;
    }
    names = static_cast<unsigned long>(st.st_nlink);
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) {
        why = std::string("cannot find the file it names: ") + strerror(errno);
        return false;
    }
    real = buffer;
    return true;
}

bool create_like(File &out, const std::string &temp, const std::string &like, bool found, bool &stale,
                 std::string &why)
{
    mode_t mode = 0666;
    struct stat st;
    if (found && ::stat(like.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    // O_EXCL makes the open fail when anything has the name, a symbolic link included, so the
    // temporary is a new file and never someone else's. For a file of mode 0664 and a umask of 022
    // this open gives 0644, and the fchmod below brings back 0664.
    bool made = out.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    // the permissions as they are, not as the process's umask leaves them
    if (made && found && ::fchmod(out.handle(), mode) != 0) {
        // The message is built before the close and the unlink, either of which may change errno.
        why = std::string("cannot give it the file's permissions: ") + strerror(errno);
        out.close();
        ::unlink(temp.c_str());
        stale = false;
        return false;
    }
    stale = !made && out.exists();
    if (!made)
        why = out.error();
    return made;
}

bool remove_file(const std::string &path)
{
    return ::unlink(path.c_str()) == 0;
}

// Within one file system rename swaps the name in a single step: another process finds the old
// file or the new one, never a half-written one.
bool rename_over(const std::string &from, const std::string &to, std::string &why)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    why = strerror(errno);
    return false;
}

std::string with_suffix(const std::string &path, const char *suffix)
{
    return path + suffix;
}

std::string shown_path(const std::string &path)
{
    return path;
}

typedef std::string Path;

#endif

}

/* read_file, and with `own` read_own_file: the file opened, then checked
 * on its handle. */
static bool read_checked(const std::string &path, size_t most, bool own, std::string &text, std::string &why)
{
    Path p;
    if (!wide_path(path, p, why))
        return false;
    File f;
#ifdef _WIN32
    // a link is not followed for a file of its own: the link itself is opened
    bool opened = f.open(p, GENERIC_READ, OPEN_EXISTING, nullptr,
                         FILE_ATTRIBUTE_NORMAL | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0));
    // Filled for `own` only, the one case that looks at attributes and link count. An ordinary
    // read accepts links and files of several names.
    BY_HANDLE_FILE_INFORMATION info{};
    bool regular = opened && GetFileType(f.handle()) == FILE_TYPE_DISK;
    if (regular && own)
        regular = GetFileInformationByHandle(f.handle(), &info) &&
                  (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    bool one_name = !own || (regular && info.nNumberOfLinks == 1);
#else
    // a FIFO would wait for a writer as it opens
    bool opened = f.open(p, O_RDONLY | O_NONBLOCK | (own ? O_NOFOLLOW : 0));
    struct stat st;
    bool regular = opened && ::fstat(f.handle(), &st) == 0 && S_ISREG(st.st_mode);
    bool one_name = !own || (regular && st.st_nlink == 1);
#endif
    // The order of the three tests matters for the message: `regular` and `one_name` are also
    // false when an earlier step failed, so the first cause must be reported first.
    if (!opened) {
        why = "cannot open: " + f.error() + (own ? " (a symbolic link is not followed)" : "");
        return false;
    }
    if (!regular) {
        why = own ? "not a regular file of its own (a link, a device, a pipe or a folder)"
                  : "not a regular file (a device, a pipe or a folder), and the host reads files only";
        return false;
    }
    if (!one_name) {
        why = "a file of more than one name (a hard link), which the host does not read here";
        return false;
    }
    // A file longer than `most` is no failure here: the text comes back with `most` + 1 bytes, and
    // the caller has to compare its size.
    if (!f.read(text, most)) {
        why = "cannot read: " + f.error();
        return false;
    }
    return true;
}

bool read_file(const std::string &path, size_t most, std::string &text, std::string &why)
{
    return read_checked(path, most, false, text, why);
}

bool read_own_file(const std::string &path, size_t most, std::string &text, std::string &why)
{
    return read_checked(path, most, true, text, why);
}

/* Opens `p` to write: emptied when `exclusive` is false, made anew (and
 * refused when a file has the name) when it is true. */
static bool open_to_write(File &f, const Path &p, bool exclusive)
{
#ifdef _WIN32
    return f.open(p, GENERIC_WRITE, exclusive ? CREATE_NEW : CREATE_ALWAYS);
#else
    return f.open(p, O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC), 0666);
#endif
}

// Writes straight over the named file, with no temporary and no flush to the disk. The old content
// is gone once the file is open, so text that must survive a failed write goes through save_file
// instead.
bool write_file(const std::string &path, const std::string &bytes, std::string &why)
{
    Path p;
    if (!wide_path(path, p, why))
        return false;
    File f;
    // The close is part of the test because some file systems report a failed write only then.
    if (!open_to_write(f, p, false) || !f.write(bytes) || !f.close()) {
        why = f.error();
        return false;
    }
    return true;
}

// `taken` tells a name already in use, where the caller may try another, from other failures. A
// file that was made but could not be written in full is removed again, so a failure leaves no
// partial file under the name.
bool create_file(const std::string &path, const std::string &bytes, bool &taken, std::string &why)
{
    taken = false;
    Path p;
    if (!wide_path(path, p, why))
        return false;
    File f;
    if (!open_to_write(f, p, true)) {
        taken = f.exists();
        why = f.error();
        return false;
    }
    if (!f.write(bytes) || !f.finish()) {
        why = f.error();
        // After a failed write the file is still open, and Windows drops a deleted file's name
        // only when its last handle closes. After a failed finish() it is already closed and this
        // does nothing.
        f.close();
        remove_file(p);
        return false;
    }
    return true;
}

// Replaces the file as a whole: find the real file, check that it still holds `as_read`, write a
// temporary beside it, flush, rename. Until the rename the old file is untouched, so a failure
// before it leaves the old text in place. `as_read` must be the exact bytes read earlier; when
// there is no file now it is not compared and the file is made.
bool save_file(const std::string &path, const std::string &bytes, const std::string &as_read, std::string &why)
{
    Path p, real;
    bool found;
    unsigned long names;
    if (!wide_path(path, p, why) || !final_file(p, real, found, names, why))
        return false;
    if (names > 1) {
        why = "the file has " + plural(names, "name", "names") + " (hard links), and a save writes a new file, "
              "which would carry this name only and part it from the others; not saved (save a copy of "
              "its own instead)";
        return false;
    }
    if (found) {
        std::string now;
        File f;
#ifdef _WIN32
        bool opened = f.open(real, GENERIC_READ, OPEN_EXISTING);
#else
        bool opened = f.open(real, O_RDONLY);
#endif
        // Reading up to as_read.size() + 1 bytes is enough to see a change. If the host read 100
        // bytes and the file now has 130, `now` holds 101 and differs, even when the first 100 are
        // the same.
        if (!opened || !f.read(now, as_read.size())) {
            why = "cannot read it again before saving: " + f.error();
            return false;
        }
        if (now != as_read) {
            why = "the file changed on disk since the host read it; not saved, so the change on disk stays";
            return false;
        }
    }
    // Built from the real file, not the path given, so a symbolic link stays a link and its target
    // is replaced. It also puts the temporary in the target's own folder, which the rename needs
    // to stay within one file system.
    Path temp = with_suffix(real, SAVING);
    File out;
    bool stale = false;
    if (!create_like(out, temp, real, found, stale, why)) {
        // a killed save's: never written through, only its name removed
        if (!stale || !remove_file(temp) || !create_like(out, temp, real, found, stale, why)) {
            why = "cannot make " + shown_path(temp) + ": " + why;
            return false;
        }
    }
    // The bytes must be on the disk before the rename. Otherwise a power loss could leave the
    // file's name on a new file whose data never arrived, with the old text gone.
    if (!out.write(bytes) || !out.finish()) {
        why = "cannot write " + shown_path(temp) + ": " + out.error();
        out.close();
        remove_file(temp);
        return false;
    }
    if (!rename_over(temp, real, why)) {
        why = "cannot put the new text in place of the old: " + why;
        remove_file(temp);
        return false;
    }
    return true;
}

#ifndef _WIN32

// Puts the current folder before a relative path: a.txt in /home/u gives /home/u/a.txt. The file
// need not exist, and links and ".." parts stay as they are.
bool absolute_path(const std::string &path, std::string &out, std::string &why)
{
    if (!usable_path(path, why))
        return false;
    if (path[0] == '/') {
        out = path;
        return true;
    }
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) {
        why = std::string("cannot make the path absolute: ") + strerror(errno);
        return false;
    }
    out = in_folder(path, here);
    return true;
}

// False only when the system says that nothing is there. With other errors, such as a folder that
// may not be searched, the answer is true, so a caller does not take an unreachable file for a
// free name.
bool may_exist(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Adds to `names` without clearing it, and `most` limits its whole length, earlier entries
// included. The order is whatever the system gives, so a caller that needs one must sort.
bool folder_files(const std::string &folder, size_t most, std::vector<std::string> &names)
{
    DIR *d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (d == nullptr)
        return false;
    while (names.size() < most) {
        struct dirent *e = ::readdir(d);
        if (e == nullptr)
            break;
        struct stat st;
        // With no flags fstatat follows links, so a link to a regular file is listed while
        // folders, pipes and broken links are not. The name is looked up from the open folder,
        // whatever the current one is.
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names.push_back(e->d_name);
    }
    ::closedir(d);
    return true;
}

#endif

// Removes the temporary that a save killed midway left behind. It resolves the path as save_file
// does, so it arrives at the same name even through a link. It must not run while a save of the
// same file is under way, whose temporary it would take; failures are ignored.
void clear_stale(const std::string &path)
{
    Path p, real;
    bool found;
    unsigned long names;
    std::string why;
    if (wide_path(path, p, why) && final_file(p, real, found, names, why))
        remove_file(with_suffix(real, SAVING));
}

#ifdef _WIN32

bool absolute_path(const std::string &path, std::string &out, std::string &why)
{
    std::wstring wide;
    if (!wide_path(path, wide, why))
        return false;
    std::vector<wchar_t> full(32768);
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success `n` leaves out the closing NUL; when the buffer is too small it is the size
    // needed with it. So `n` equal to the size already means that nothing usable was written.
    if (n == 0 || n >= full.size()) {
        why = n == 0 ? "cannot make the path absolute: " + system_error(GetLastError()) : "the path is too long";
        return false;
    }
    out = to_utf8(full.data(), n);
    return true;
}

bool may_exist(const std::string &path)
{
    std::wstring wide;
    std::string why;
    // A path that cannot be used cannot be looked up either, so the answer leans to true as for
    // the unclear errors below.
    if (!wide_path(path, wide, why))
        return true;
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    DWORD code = GetLastError();
    return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

bool folder_files(const std::string &folder, size_t most, std::vector<std::string> &names)
{
    std::wstring pattern;
    if (!to_wide(in_folder("*", folder.empty() ? "." : folder), pattern))
        return false;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(to_utf8(found.cFileName, wcslen(found.cFileName)));
    } while (names.size() < most && FindNextFileW(h, &found));
    FindClose(h);
    return true;
}

// False when the bytes are not valid UTF-8: MB_ERR_INVALID_CHARS makes the call fail instead of
// putting in replacement characters, which could name a different file. The first call only
// measures, the second converts. Empty text is answered before them because the call rejects a
// length of 0.
bool to_wide(const std::string &utf8, std::wstring &out)
{
    out.clear();
    if (utf8.empty())
        return true;
    if (utf8.size() > 0x7fffffff)
        return false;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                nullptr, 0);
    if (n <= 0)
        return false;
    out.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                               out.data(), n) == n;
}

// Takes an explicit length, so `text` needs no closing NUL and none ends up in the result. Both a
// failure and empty input give an empty string.
std::string to_utf8(const wchar_t *text, size_t n)
{
    if (n == 0 || n > 0x7fffffff)
        return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), size, nullptr, nullptr);
    return out;
}

// The arguments as UTF-8, without the program's own name. They come from the wide command line
// because the narrow one is in the system's code page, which cannot hold every file name.
std::vector<std::string> command_line()
{
    std::vector<std::string> args;
    int n = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &n);
    if (words == nullptr)
        return args;
    for (int i = 1; i < n; i++)
        args.push_back(to_utf8(words[i], wcslen(words[i])));
    // The array and its strings are one allocation, so this single call frees them all.
    LocalFree(words);
    return args;
}

#endif

}
