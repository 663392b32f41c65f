// Panel files (host/panel/panel_file.h): what parses and to what, the one message
// each fault gives, reading from disk, and rewriting a gauge's line with
// everything else kept byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "panel_file.h"
#include "words.h"
#include "stb_image_write.h"

using namespace std::string_literals;

namespace {

// Drives the panel file functions with tables of small texts, each row giving the input and the
// exact result or message wanted. parse_panel() turns text into a kx::PanelFile or one error line,
// read_panel() does the same from disk and also loads the plate's picture, and place_gauge()
// changes one gauge in a panel already parsed. panel_text() closes the loop: what it gives back is
// compared with the text that went in, so a byte lost in parsing shows up. Tests that need the
// disk write their files into the temporary directory first and remove them at the end.
struct Expected {
    std::string module;
    int32_t x, y, width;
};

// The count is a fatal check because the loop indexes p.gauges by the wanted list. A fatal check
// leaves only this helper, not the calling test, so text is added to each message to tell which
// table row failed.
void expect_gauges(const kx::PanelFile &p, const std::vector<Expected> &want, const std::string &text)
{
    ASSERT_EQ(p.gauges.size(), want.size()) << text;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(p.gauges[i].module, want[i].module) << text;
        EXPECT_EQ(p.gauges[i].x, want[i].x) << text;
        EXPECT_EQ(p.gauges[i].y, want[i].y) << text;
        EXPECT_EQ(p.gauges[i].width, want[i].width) << text;
    }
}

std::string many_gauges(size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; i++)
        text += "gauge g" + std::to_string(i) + " 0 0\n";
    return text;
}

// The name is appended directly, relying on TempDir() ending in a path separator.
std::string temp_path(const char *name)
{
    return ::testing::TempDir() + name;
}

// Binary mode keeps line ends as given; text mode on Windows would turn \n into \r\n, and the
// tests compare bytes. The function returns void because gtest's ASSERT macros need that.
void write_file(const std::string &path, const std::string &text)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
}

/* A PNG of w x h pixels, 0xAARRGGBB, written with Debian's stb. */
void write_png(const std::string &path, int w, int h, const std::vector<uint32_t> &argb)
{
    std::vector<unsigned char> rgba;
    // stb takes the bytes in the order red, green, blue, alpha, and the casts keep the low eight
    // bits of each shift. So 0x80FF0000 becomes FF 00 00 80.
    for (uint32_t p : argb)
        rgba.insert(rgba.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                 static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
    // The row stride is w * 4 as the rows are packed without padding, so argb must hold w * h
    // pixels. stb returns 0 on failure.
    ASSERT_NE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4), 0) << path;
}

}

TEST(PanelFile, GoodFilesParse)
{
    struct Case {
        std::string text;
        std::vector<Expected> gauges;
        // When this is false the width and height of the row are not compared, and their zeros
        // only fill the places.
        bool has_size;
        int32_t width, height;
        uint32_t background;
    } cases[] = {
        {"gauge kx_ASI 24 115\n", {{"kx_ASI", 24, 115, 0}}, false, 0, 0, kx::PANEL_BACKGROUND},
        // everything, with comments after statements and a background in capitals
        {"# panel\nsize 848 300 # px\nbackground #2E30aB # grey\n\ngauge kx_DG 1 2 width 200 # the gyro\n",
         {{"kx_DG", 1, 2, 200}}, true, 848, 300, 0xFF2E30ABu},
        // tabs, CR LF, a byte order mark, blank and white lines, no final line end
        {"\xEF\xBB\xBFgauge\tkx_DG\t1\t2\r\n  \t\r\n\r\n   # indented comment\r\n  gauge kx_ASI  3   4  width\t9",
         {{"kx_DG", 1, 2, 0}, {"kx_ASI", 3, 4, 9}}, false, 0, 0, kx::PANEL_BACKGROUND},
        // a comment right after the fields, bytes above 127 in a comment
        {"gauge a 0 0 #no space needed before the words\n# H\xC3\xB6he \xFF\n", {{"a", 0, 0, 0}}, false, 0, 0,
         kx::PANEL_BACKGROUND},
        // the largest values; size after the gauge it contains
        {"gauge kx_ASI 4095 4095 width 4096\nsize 4096 4096\n", {{"kx_ASI", 4095, 4095, 4096}}, true, 4096, 4096,
         kx::PANEL_BACKGROUND},
        // leading zeros are still decimal; a name of 64 bytes
        {"gauge " + std::string(64, 'n') + " 007 010\n", {{std::string(64, 'n'), 7, 10, 0}}, false, 0, 0,
         kx::PANEL_BACKGROUND},
        // a line of exactly the longest length, and modules differing in more than case
        {"#" + std::string(255, '-') + "\ngauge kx_a 1 1\ngauge kx_b 2 2\n", {{"kx_a", 1, 1, 0}, {"kx_b", 2, 2, 0}},
         false, 0, 0, kx::PANEL_BACKGROUND},
    };
    for (const Case &c : cases) {
        kx::PanelFile p;
        std::string error;
        // Fatal, so the first text that does not parse ends the test; the checks below would say
        // nothing useful about a panel that was not filled.
        ASSERT_TRUE(kx::parse_panel(c.text, "p.panel", p, error)) << c.text << "\n" << error;
        expect_gauges(p, c.gauges, c.text);
        EXPECT_EQ(p.has_size, c.has_size) << c.text;
        if (c.has_size) {
            EXPECT_EQ(p.width, c.width) << c.text;
            EXPECT_EQ(p.height, c.height) << c.text;
        }
        // The six digits come back under an alpha of FF, whatever their case: #2E30aB gives
        // 0xFF2E30AB.
        EXPECT_EQ(p.background, c.background) << c.text;
        // The round trip covers what the parsed fields do not hold: the byte order mark, tabs, CR
        // LF, comments and a last line without an end.
        EXPECT_EQ(kx::panel_text(p), c.text);
    }

    // The limit itself must still be accepted; the next test refuses one gauge more. This p is
    // then used again for the plate names, so each later parse must replace what the one before
    // left in it.
    kx::PanelFile p;
    std::string error;
    ASSERT_TRUE(kx::parse_panel(many_gauges(kx::PANEL_MAX_GAUGES), "p.panel", p, error)) << error;
    EXPECT_EQ(p.gauges.size(), kx::PANEL_MAX_GAUGES);

    // a plate's name: any script's letters, names that only start like a
    // device's; parsing names it, read_panel() reads it
    for (const std::string &name : {"plate.png"s, "Armaturenbrett_\xC3\x9C" "bersicht.PNG"s, "\xD0\xBF\xD0\xB0.png"s,
                                   "console.png"s, "com10.png"s, "lpt.png"s, "a.b.png"s, "my plate.png"s,
                                   "#1 \"best\".png"s}) {
        // written as every reader takes a word: quoted when it must be
        std::string text = "gauge a 0 0\n\n" + kx::join_words({"plate", name}) + " # under the gauges\n";
        ASSERT_TRUE(kx::parse_panel(text, "p.panel", p, error)) << name << "\n" << error;
        EXPECT_EQ(p.plate.file, name);
        // The plate stands on the third line, after the gauge and a blank one, so this field
        // counts from 0. Messages count from 1.
        EXPECT_EQ(p.plate.line, 2u);
        // Width 0 is the state of a plate that is named but whose picture has not been loaded.
        EXPECT_EQ(p.plate.width, 0);
        EXPECT_EQ(kx::panel_text(p), text);
    }
}

// The rows show the order of the checks as well as the wording. A bad size line in a file without
// a gauge gives the fault of that line, not the missing gauge. A gauge outside the panel is
// reported at its own line even when the size comes after it.
TEST(PanelFile, EachFaultGivesOneLineNamingFileLineAndFault)
{
    const std::string needs_position = "gauge needs a module and a position: gauge MODULE X Y [width W]";
    // Faults of the file as a whole, like this one and the size limit, carry no line number.
    const std::string no_gauge = "p.panel: no gauge line; a panel holds at least one gauge";
    // Columns count bytes from 1: "gauge kx_ASI 1 2" is 16 bytes, so a bad byte right after it is
    // at column 17. The limits are tested one step past the largest good value, such as # and 256
    // dashes, 257 bytes, against a limit of 256. A # starts a comment only at the start of a word,
    // so 4#x is a bad number. A quoted word is cut after 40 characters.
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", no_gauge},
        {"# nothing but comments\n\nsize 10 10\n", no_gauge},
        {"gauge kx_ASI 1 2\n# other\ngauge kx_asi 3 4\n",
         "p.panel:3: kx_asi is on the panel already (line 1); a module can be on a panel once: its records are static, so two instances would share one state"},
        {many_gauges(kx::PANEL_MAX_GAUGES + 1), "p.panel:33: more than 32 gauges"},
        // the gauge line's fields
        {"gauge\n", "p.panel:1: " + needs_position},
        {"gauge kx_ASI 1\n", "p.panel:1: " + needs_position},
        {"gauge kx_ASI 1 # 2\n", "p.panel:1: " + needs_position},
        {"gauge ..\\kx_ASI 1 2\n", "p.panel:1: module name '..\\kx_ASI' is not 1 to 64 letters, digits and _"},
        {"gauge kx_ASI.gau 1 2\n", "p.panel:1: module name 'kx_ASI.gau' is not 1 to 64 letters, digits and _"},
        {"gauge " + std::string(65, 'n') + " 1 2\n",
         "p.panel:1: module name '" + std::string(40, 'n') + "...' is not 1 to 64 letters, digits and _"},
        {"gauge kx_ASI -1 2\n", "p.panel:1: x '-1' is not a whole number from 0 to 4095"},
        {"gauge kx_ASI +1 2\n", "p.panel:1: x '+1' is not a whole number from 0 to 4095"},
        {"gauge kx_ASI 1 4096\n", "p.panel:1: y '4096' is not a whole number from 0 to 4095"},
        {"gauge kx_ASI 1 99999999999999999999\n",
         "p.panel:1: y '99999999999999999999' is not a whole number from 0 to 4095"},
        {"gauge kx_ASI 3 4#x\n", "p.panel:1: y '4#x' is not a whole number from 0 to 4095"},
        {"gauge kx_ASI 1 2 width\n", "p.panel:1: width needs a number of pixels: width W"},
        {"gauge kx_ASI 1 2 width # 20\n", "p.panel:1: width needs a number of pixels: width W"},
        {"gauge kx_ASI 1 2 width 0\n", "p.panel:1: width '0' is not a whole number from 1 to 4096"},
        {"gauge kx_ASI 1 2 width 4097\n", "p.panel:1: width '4097' is not a whole number from 1 to 4096"},
        {"gauge kx_ASI 1 2 width 1.5\n", "p.panel:1: width '1.5' is not a whole number from 1 to 4096"},
        {"gauge kx_ASI 1 2 height 5\n", "p.panel:1: unexpected 'height'; a comment starts with #"},
        {"gauge kx_ASI 1 2 width 10 width 20\n", "p.panel:1: unexpected 'width'; a comment starts with #"},
        // size and background
        {"size 10\n", "p.panel:1: size needs a width and a height: size W H"},
        {"size 0 10\n", "p.panel:1: panel width '0' is not a whole number from 1 to 4096"},
        {"size 10 4097\n", "p.panel:1: panel height '4097' is not a whole number from 1 to 4096"},
        {"size 10 20 30\n", "p.panel:1: unexpected '30'; a comment starts with #"},
        {"size 10 20\n\nsize 10 20\n", "p.panel:3: a second size line; the first is line 1"},
        {"size 100 50\ngauge kx_ASI 0 0\ngauge kx_DG 100 0\n",
         "p.panel:3: kx_DG at 100 0 is outside the panel of 100 x 50"},
        {"gauge kx_ASI 0 50\nsize 100 50\n", "p.panel:1: kx_ASI at 0 50 is outside the panel of 100 x 50"},
        {"background\n", "p.panel:1: background needs a colour: background #rrggbb"},
        {"background 2e3033\n", "p.panel:1: colour '2e3033' is not #rrggbb"},
        {"background #2e303\n", "p.panel:1: colour '#2e303' is not #rrggbb"},
        {"background #2e30zz\n", "p.panel:1: colour '#2e30zz' is not #rrggbb"},
        {"background #2e3033 grey\n", "p.panel:1: unexpected 'grey'; a comment starts with #"},
        {"background #000000\nbackground #000000\n", "p.panel:2: a second background line; the first is line 1"},
        // plate
        {"plate\n", "p.panel:1: plate needs a picture beside the panel file: plate FILE.png"},
        {"plate # a.png\n", "p.panel:1: plate needs a picture beside the panel file: plate FILE.png"},
        {"plate ../a.png\n", "p.panel:1: plate '../a.png' is not a file name beside the panel file (no / \\ or :)"},
        {"plate pics\\a.png\n",
         "p.panel:1: plate 'pics\\a.png' is not a file name beside the panel file (no / \\ or :)"},
        {"plate c:a.png\n", "p.panel:1: plate 'c:a.png' is not a file name beside the panel file (no / \\ or :)"},
        {"plate a.bmp\n", "p.panel:1: plate 'a.bmp' is not a .png file name"},
        {"plate .png\n", "p.panel:1: plate '.png' is not a .png file name"},
        {"plate png\n", "p.panel:1: plate 'png' is not a .png file name"},
        {"plate CON.png\n", "p.panel:1: plate 'CON.png' is a Windows device name"},
        {"plate nul.x.png\n", "p.panel:1: plate 'nul.x.png' is a Windows device name"},
        {"plate Lpt1.png\n", "p.panel:1: plate 'Lpt1.png' is a Windows device name"},
        {"plate conout$.png\n", "p.panel:1: plate 'conout$.png' is a Windows device name"},
        {"plate a.png b.png\n", "p.panel:1: unexpected 'b.png'; a comment starts with #"},
        {"plate a.png\nplate a.png\n", "p.panel:2: a second plate line; the first is line 1"},
        // words that are no statement, bytes that are no text
        {"Gauge kx_ASI 1 2\n", "p.panel:1: unknown statement 'Gauge'; a line is gauge, size, background, plate or a # comment"},
        {"\x89PNG\r\n\x1a\n",
         "p.panel:1: unknown statement '\\x89PNG'; a line is gauge, size, background, plate or a # comment"},
        {"gauge kx_ASI 1 2\ngauge kx_DG 1 2\0\n"s, "p.panel:2: NUL byte at column 16"},
        {"# \0\n"s, "p.panel:1: NUL byte at column 3"},
        {"gauge\x07kx_ASI 1 2\n", "p.panel:1: control character '\\x07' at column 6"},
        {"gauge kx_ASI 1 2\rgauge kx_DG 1 2\n", "p.panel:1: control character '\\x0d' at column 17"},
        {"gauge kx_ASI 1 2\x7f\n", "p.panel:1: control character '\\x7f' at column 17"},
        {"gauge kx_ASI 1 2\n#" + std::string(256, '-') + "\n", "p.panel:2: line longer than 256 bytes"},
        {std::string(kx::PANEL_MAX_FILE + 1, '\n'), "p.panel: larger than 65536 bytes"},
    };
    for (const Case &c : cases) {
        kx::PanelFile p;
        // A marker that a failed parse must leave alone, which shows that the caller's panel is
        // not overwritten on failure.
        p.name = "untouched";
        std::string error;
        EXPECT_FALSE(kx::parse_panel(c.text, "p.panel", p, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // The message must stay on one line even when the text at fault holds line ends or control
        // characters.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.text;
        EXPECT_EQ(p.name, "untouched") << c.text;
    }
}

TEST(PanelFile, ReadsFromDiskWithTheSameLimits)
{
    std::string error;
    kx::PanelFile p;
    std::string missing = temp_path("no_such.panel");
    EXPECT_FALSE(kx::read_panel(missing, p, error));
    // rfind() from position 0 finds only a match at the very start, so this tests the beginning of
    // the message and leaves the reason after it open.
    EXPECT_EQ(error.rfind(missing + ": cannot open: ", 0), 0u) << error;

    std::string big = temp_path("big.panel");
    // 17 bytes of gauge line and 65536 of # pass the limit by 17. The second line is far too long
    // as well, so the message also shows that the file's size is checked before its lines.
    write_file(big, "gauge kx_ASI 1 2\n" + std::string(kx::PANEL_MAX_FILE, '#'));
    EXPECT_FALSE(kx::read_panel(big, p, error));
    EXPECT_EQ(error, big + ": larger than 65536 bytes");

    std::string bad = temp_path("bad.panel");
    write_file(bad, "gauge kx_ASI 1 2\r\ngauge kx_DG one 2\r\n");
    EXPECT_FALSE(kx::read_panel(bad, p, error));
    EXPECT_EQ(error, bad + ":2: x 'one' is not a whole number from 0 to 4095");

    std::string good = temp_path("good.panel");
    // Mixed line ends and no final one, so that reading and giving back the text cannot settle on
    // one style unnoticed.
    const std::string text = "# two\r\ngauge kx_ASI 1 2\ngauge kx_DG 3 4 width 50";
    write_file(good, text);
    ASSERT_TRUE(kx::read_panel(good, p, error)) << error;
    // The name is the path as it was given to read_panel(), and messages begin with it.
    EXPECT_EQ(p.name, good);
    expect_gauges(p, {{"kx_ASI", 1, 2, 0}, {"kx_DG", 3, 4, 50}}, text);
    EXPECT_EQ(kx::panel_text(p), text);
    for (const std::string &path : {big, bad, good})
        std::remove(path.c_str());
}

TEST(PanelFile, APlateIsReadBesideTheFileOrRefusedWithItsLine)
{
    std::string error;
    kx::PanelFile p;
    const std::string panel = temp_path("plated.panel"), picture = temp_path("plate_3x2.png");
    // Two rows of three pixels, the top row first. One is half transparent and one wholly
    // transparent, so the alpha channel is tested too.
    write_png(picture, 3, 2, {0xFF102030u, 0xFFFFFFFFu, 0x80FF0000u, 0x00000000u, 0xFF00FF00u, 0xFF0000FFu});
    write_file(panel, "gauge a 1 1\nplate plate_3x2.png\n");
    ASSERT_TRUE(kx::read_panel(panel, p, error)) << error;
    EXPECT_EQ(p.plate.width, 3);
    EXPECT_EQ(p.plate.height, 2);
    // Colours come back as they were written, not multiplied by their alpha: 0x80FF0000 keeps its
    // full red.
    EXPECT_EQ(p.plate.pixels, (std::vector<uint32_t>{0xFF102030u, 0xFFFFFFFFu, 0x80FF0000u, 0x00000000u,
                                                     0xFF00FF00u, 0xFF0000FFu}));
    // moving a gauge keeps the picture read
    ASSERT_TRUE(kx::place_gauge(p, 0, 5, 6, 0, error)) << error;
    EXPECT_EQ(p.plate.width, 3);
    EXPECT_EQ(p.plate.pixels.size(), 6u);

    // missing, not a PNG, empty: one line with the panel file, its line and the plate
    const std::string broken = temp_path("broken.png"), empty = temp_path("empty.png");
    // The eight bytes of a real PNG signature with no picture after them, so looking at the
    // signature alone is not enough to accept a file.
    write_file(broken, "\x89PNG\r\n\x1a\n but nothing of a picture");
    write_file(empty, "");
    // Only the start of each message is compared, since the reason after it is not fixed here. The
    // plate is named as the panel file writes it; for the missing file the message adds the path
    // that was tried, in the panel file's directory.
    struct Case {
        std::string plate, starts;
    } cases[] = {
        {"no_such.png", panel + ":3: plate 'no_such.png': " + temp_path("no_such.png") + ": cannot open: "},
        {"broken.png", panel + ":3: plate 'broken.png': not a PNG picture ("},
        {"empty.png", panel + ":3: plate 'empty.png': not a PNG picture ("},
    };
    for (const Case &c : cases) {
        write_file(panel, "gauge a 1 1\n# below\nplate " + c.plate + "\n");
        // Cleared because the good read above left a gauge in p, which would make the check for no
        // gauges below fail for the wrong reason.
        p = kx::PanelFile();
        EXPECT_FALSE(kx::read_panel(panel, p, error)) << c.plate;
        EXPECT_EQ(error.rfind(c.starts, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // The gauge line is good and comes before the plate, so this shows that a picture that
        // cannot be read keeps the whole panel from the caller, not just the plate.
        EXPECT_TRUE(p.gauges.empty()) << c.plate;
    }
    // larger than a panel can be
    const std::string wide = temp_path("wide.png");
    // One pixel too wide and only one high: 4097 x 1 fails on a single side while the picture
    // stays small.
    write_png(wide, kx::PANEL_MAX_SIZE + 1, 1, std::vector<uint32_t>(kx::PANEL_MAX_SIZE + 1, 0xFF000000u));
    write_file(panel, "plate wide.png\ngauge a 1 1\n");
    EXPECT_FALSE(kx::read_panel(panel, p, error));
    EXPECT_EQ(error, panel + ":1: plate 'wide.png': 4097 x 1 pixels; a plate is 1 to 4096 a side");
    for (const std::string &path : {panel, picture, broken, empty, wide})
        std::remove(path.c_str());
}

// The text mixes single and double blanks, tabs, comments and both line ends, and its last line
// has no end, so a line built anew from its fields would not match.
TEST(PanelFile, PlacingAGaugeRewritesOnlyItsFields)
{
    const std::string text = "# my panel\r\n"
                             "size 800 600\r\n"
                             "\r\n"
                             "gauge  kx_ASI\t10   20  # left\r\n"
                             "gauge kx_DG 30 40 width  200\t# scaled\r\n"
                             "gauge kx_altimeter 50 60";
    // A width of 0 means the gauge's own size and takes the field out, with the blanks before it:
    // "30 40 width  200" becomes "31 41", and the tab before the comment stays. A width where
    // there was none goes right after y, before the blanks that lead to the comment.
    struct Case {
        // Counts gauges from 0 in file order, not lines.
        size_t gauge;
        int32_t x, y, width;
        std::string line;               // the gauge's line after the move
    } cases[] = {
        {0, 110, 220, 0, "gauge  kx_ASI\t110   220  # left\r\n"},
        {0, 1, 2, 300, "gauge  kx_ASI\t1   2 width 300  # left\r\n"},
        {1, 0, 0, 180, "gauge kx_DG 0 0 width  180\t# scaled\r\n"},
        {1, 31, 41, 0, "gauge kx_DG 31 41\t# scaled\r\n"},
        {2, 5, 6, 0, "gauge kx_altimeter 5 6"},
        {2, 5, 6, 77, "gauge kx_altimeter 5 6 width 77"},
    };
    for (const Case &c : cases) {
        // Parsed again for each row, so every move starts from the original text and not from the
        // row before.
        kx::PanelFile p;
        std::string error;
        ASSERT_TRUE(kx::parse_panel(text, "p.panel", p, error)) << error;
        ASSERT_TRUE(kx::place_gauge(p, c.gauge, c.x, c.y, c.width, error)) << c.line << error;
        std::vector<std::string> want = {"# my panel\r\n", "size 800 600\r\n", "\r\n",
                                         "gauge  kx_ASI\t10   20  # left\r\n",
                                         "gauge kx_DG 30 40 width  200\t# scaled\r\n", "gauge kx_altimeter 50 60"};
        // Three lines come before the first gauge and the gauges follow each other, so gauge 1 is
        // at index 4. Comparing the whole list then also proves that the other five lines did not
        // change.
        want[3 + c.gauge] = c.line;
        EXPECT_EQ(p.lines, want) << c.line;
        // The position is held twice, in the line's text and in the parsed gauge; a move must
        // change both alike.
        const kx::PanelGauge &g = p.gauges[c.gauge];
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.width, c.width);
        // a second move reads the rewritten line's fields
        ASSERT_TRUE(kx::place_gauge(p, c.gauge, 7, 8, 9, error)) << error;
        // Where the first move left no width, this second one has to add the field to a line that
        // was already rewritten.
        EXPECT_EQ(p.gauges[c.gauge].x, 7);
        EXPECT_EQ(p.gauges[c.gauge].width, 9);
    }
}

// Places go through the same limits as a file that is read, and the messages are the parser's own,
// with the gauge's line.
TEST(PanelFile, APlaceThatWouldNotParseLeavesThePanelAsItWas)
{
    const std::string text = "size 800 600\ngauge kx_ASI 10 20\ngauge kx_DG 30 40 width 200 # gyro\n";
    // x 800 is a good number but the first column outside a panel 800 wide, so 799 is the last one
    // allowed. A width of 0 is accepted, but -5 is not taken to mean the same. Gauge 2 does not
    // exist, as two gauges are numbered 0 and 1, and with no line to name the message has none.
    struct Case {
        size_t gauge;
        int32_t x, y, width;
        std::string error;
    } cases[] = {
        {1, 800, 0, 0, "p.panel:3: kx_DG at 800 0 is outside the panel of 800 x 600"},
        {1, -1, 0, 0, "p.panel:3: x '-1' is not a whole number from 0 to 4095"},
        {0, 0, 0, kx::GAUGE_MAX_WIDTH + 1, "p.panel:2: width '4097' is not a whole number from 1 to 4096"},
        {0, 0, 0, -5, "p.panel:2: width '-5' is not a whole number from 1 to 4096"},
        {2, 0, 0, 0, "p.panel: no gauge 2; the panel has 2"},
    };
    for (const Case &c : cases) {
        kx::PanelFile p;
        std::string error;
        ASSERT_TRUE(kx::parse_panel(text, "p.panel", p, error)) << error;
        EXPECT_FALSE(kx::place_gauge(p, c.gauge, c.x, c.y, c.width, error));
        EXPECT_EQ(error, c.error);
        // The text and the parsed fields are both checked, since a refused move could leave either
        // one changed.
        EXPECT_EQ(kx::panel_text(p), text);
        // Gauge 1 is checked in every row, so this also covers a refused move of gauge 0 and a
        // gauge number that does not exist.
        EXPECT_EQ(p.gauges[1].x, 30);
        EXPECT_EQ(p.gauges[1].width, 200);
    }
}
