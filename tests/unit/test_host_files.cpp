// The host's files by the user's path (host/core/files): device names
// refused, reads bounded, and the save's rules on the Linux file system:
// the file a link names replaced, its permissions kept, a hard-linked or
// changed file refused, a killed save's temporary gone without touching
// what a link of its name points to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "files.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path dir;
    Folder()
    {
        char pattern[] = "/tmp/kx_files_XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Folder() { fs::remove_all(dir); }
    std::string operator/(const std::string &name) const { return (dir / name).string(); }
};

std::string text_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

mode_t mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(HostFiles, DeviceNamesAreKnownWhateverTheirCaseOrExtension)
{
    struct Case { const char *path, *device; } cases[] = {
        {"nul", "nul"}, {"NUL.txt", "NUL"}, {"dir/Aux.panel", "Aux"}, {"C:\\x\\con.tar.gz", "con"},
        {"/tmp/com1.flight", "com1"}, {"LPT9", "LPT9"}, {"prn .png", "prn"}, {"conin$", "conin$"},
        {"CONOUT$.txt", "CONOUT$"}, {"com\xC2\xB9", "com\xC2\xB9"}, {"C:nul", "nul"}, {"nul:stream", "nul"},
        {"\\\\.\\PhysicalDrive0", "\\\\.\\"}, {"//?/C:/x.panel", "//?/"},
        // files, though they look alike
        {"com0.txt", ""}, {"com10", ""}, {"lpt", ""}, {"nul_panel.panel", ""}, {"aux/x.panel", ""},
        {"console", ""}, {"xnul", ""}, {"", ""}, {"\xEF\xBD\x90.panel", ""}, {"\xE6\x97\xA5\xE6\x9C\xAC", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kx::device_name(c.path), c.device) << c.path;
}

TEST(HostFiles, PathsResolveFromTheirFolderAndAFoldersFilesAreListed)
{
    Folder f;
    // a relative path from the folder it was read in, with that folder's separator
    EXPECT_EQ(kx::in_folder("my panel.panel", "/a/b/"), "/a/b/my panel.panel");
    EXPECT_EQ(kx::in_folder("x.flight", "C:\\gauges"), "C:\\gauges\\x.flight");
    EXPECT_EQ(kx::in_folder("D:\\x.flight", "/a"), "D:\\x.flight");
    EXPECT_EQ(kx::in_folder("x.flight", ""), "x.flight");
    std::string here = fs::current_path().string(), full, why;
    ASSERT_TRUE(kx::absolute_path("Flugh\xC3\xB6he/x.flight", full, why)) << why;
    EXPECT_EQ(full, here + "/Flugh\xC3\xB6he/x.flight");
    EXPECT_FALSE(kx::absolute_path("nul.flight", full, why));

    put(f / "a.gau", "");
    put(f / "\xE8\xA8\x88 b.gau", "");
    fs::create_directory(f / "folder.gau");
    std::vector<std::string> names;
    ASSERT_TRUE(kx::folder_files(f.dir.string() + "/", 10, names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.gau", "\xE8\xA8\x88 b.gau"}));     // no folder
    EXPECT_FALSE(kx::folder_files(f / "none", 10, names));
    EXPECT_TRUE(kx::may_exist(f / "a.gau"));
    EXPECT_FALSE(kx::may_exist(f / "b.gau"));
    EXPECT_FALSE(kx::may_exist(f / "none/b.gau"));
}

TEST(HostFiles, ReadsAreBoundedAndRefusalsSayWhy)
{
    Folder f;
    std::string text, why;
    put(f / "a", std::string(100, 'x'));
    ASSERT_TRUE(kx::read_file(f / "a", 1000, text, why)) << why;
    EXPECT_EQ(text.size(), 100u);
    // one byte beyond the most, so the caller sees the file is longer
    ASSERT_TRUE(kx::read_file(f / "a", 10, text, why));
    EXPECT_EQ(text.size(), 11u);
    EXPECT_FALSE(kx::read_file(f / "missing", 10, text, why));
    EXPECT_EQ(why, "cannot open: No such file or directory");
    // a device of the file system, a pipe that would wait for a writer, a folder
    mkfifo((f / "pipe").c_str(), 0600);
    for (const std::string &path : {std::string("/dev/zero"), f / "pipe", f.dir.string()}) {
        EXPECT_FALSE(kx::read_file(path, 10, text, why)) << path;
        EXPECT_EQ(why, "not a regular file (a device, a pipe or a folder), and the host reads files only") << path;
    }
    EXPECT_FALSE(kx::read_file(f / "aux.panel", 10, text, why));
    EXPECT_EQ(why, "'aux' names a device, not a file, and the host reads and writes files only");
    EXPECT_FALSE(kx::write_file(f / "Nul.png", "x", why));
    EXPECT_FALSE(fs::exists(f / "Nul.png"));
    EXPECT_FALSE(kx::save_file(f / "com3", "x", "", why));
    EXPECT_FALSE(fs::exists(f / "com3"));
}

TEST(HostFiles, ASaveReplacesTheFileALinkNamesAndKeepsItsPermissions)
{
    Folder f;
    std::string why;
    for (mode_t mode : {0600, 0640, 0664, 0755, 0400}) {
        put(f / "real.panel", "old\n", mode);
        fs::remove(f / "link.panel");
        fs::create_symlink("real.panel", f / "link.panel");
        ASSERT_TRUE(kx::save_file(f / "link.panel", "new\n", "old\n", why)) << why;
        EXPECT_TRUE(fs::is_symlink(f / "link.panel"));
        EXPECT_EQ(text_of(f / "real.panel"), "new\n");
        EXPECT_EQ(mode_of(f / "real.panel"), mode) << std::oct << mode;
        EXPECT_FALSE(fs::exists(f / "real.panel.saving"));
        chmod((f / "real.panel").c_str(), 0644);
    }
    // a new file is made
    ASSERT_TRUE(kx::save_file(f / "new.panel", "x\n", "", why)) << why;
    EXPECT_EQ(text_of(f / "new.panel"), "x\n");
}

TEST(HostFiles, ASaveRefusesAHardLinkOrAFileChangedOnDisk)
{
    Folder f;
    std::string why;
    put(f / "one.panel", "old\n");
    fs::create_hard_link(f / "one.panel", f / "two.panel");
    EXPECT_FALSE(kx::save_file(f / "one.panel", "new\n", "old\n", why));
    EXPECT_EQ(why.substr(0, 39), "the file has 2 names (hard links), and ");
    EXPECT_EQ(text_of(f / "two.panel"), "old\n");

    put(f / "edited.panel", "old\n# a comment added on disk\n");
    EXPECT_FALSE(kx::save_file(f / "edited.panel", "new\n", "old\n", why));
    EXPECT_EQ(why.substr(0, 50), "the file changed on disk since the host read it; n");
    EXPECT_EQ(text_of(f / "edited.panel"), "old\n# a comment added on disk\n");
    // shorter on disk than as read is a change too
    put(f / "cut.panel", "ol");
    EXPECT_FALSE(kx::save_file(f / "cut.panel", "new\n", "old\n", why));
    EXPECT_FALSE(fs::exists(f / "edited.panel.saving"));
}

TEST(HostFiles, AKilledSavesTemporaryGoesAndALinkOfItsNameLeadsNowhere)
{
    Folder f;
    std::string why;
    put(f / "victim", "keep\n");
    put(f / "p.panel", "old\n");
    // a temporary left as a killed save leaves it, and one planted as a link
    put(f / "p.panel.saving", "half a pan");
    kx::clear_stale(f / "p.panel");
    EXPECT_FALSE(fs::exists(fs::symlink_status(f / "p.panel.saving")));
    fs::create_symlink(f / "victim", f / "p.panel.saving");
    kx::clear_stale(f / "p.panel");
    EXPECT_FALSE(fs::exists(fs::symlink_status(f / "p.panel.saving")));
    EXPECT_EQ(text_of(f / "victim"), "keep\n");
    // the save itself removes one it finds, and writes nothing through it
    fs::create_symlink(f / "victim", f / "p.panel.saving");
    ASSERT_TRUE(kx::save_file(f / "p.panel", "new\n", "old\n", why)) << why;
    EXPECT_EQ(text_of(f / "p.panel"), "new\n");
    EXPECT_EQ(text_of(f / "victim"), "keep\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(f / "p.panel.saving")));
}

}
