// Words as every reader of the host takes them (host/core/words.h): split
// with their quotes, written back so that they read the same, and names with
// spaces, quotes and letters of several scripts carried through a script, a
// panel file with its plate, a flight, a render, and the live recorder's
// script replayed, over the native modules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "apng.h"
#include "files.h"
#include "live_panel.h"
#include "scenario.h"
#include "words.h"

namespace {

std::vector<std::string> split(const std::string &line, kx::Hash hash = kx::Hash::comment)
{
    std::vector<kx::Word> words;
    std::string why;
    EXPECT_TRUE(kx::split_words(line, hash, words, why)) << line << ": " << why;
    return kx::texts(words);
}

using Words = std::vector<std::string>;

TEST(HostWords, LinesSplitIntoWordsWithTheirQuotes)
{
    struct Case {
        std::string line;
        Words words;
    } cases[] = {
        {"  load\tkx_ASI  ", {"load", "kx_ASI"}},
        {"panel \"my panel.panel\" # the bench", {"panel", "my panel.panel"}},
        {"set 74 5#5", {"set", "74", "5"}},
        {"render \"a # b.png\"#c", {"render", "a # b.png"}},
        {"x \"\" y", {"x", "", "y"}},
        {"x \"say \\\"hi\\\" \\\\ back\"", {"x", "say \"hi\" \\ back"}},
        {"load C:\\gauges\\kx_ASI.gau", {"load", "C:\\gauges\\kx_ASI.gau"}},
        {"fly Flugh\xC3\xB6he.flight", {"fly", "Flugh\xC3\xB6he.flight"}},
        {"# all of it", {}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.line), c.words) << c.line;
    // where a panel file's colour starts with '#', the reader decides
    EXPECT_EQ(split("background #2e3033 # grey", kx::Hash::letter), (Words{"background", "#2e3033", "#", "grey"}));

    struct Bad {
        std::string line, why;
    } bad[] = {
        {"panel \"my panel", "a quote not closed at column 7"},
        {"panel my\" panel\"", "a quote inside a word (quote the whole word) at column 9"},
        {"panel \"my\"panel", "a quoted word runs into the next at column 11"},
        {"panel \"a\\b\"", "a backslash in quotes that is not \\\" or \\\\ at column 9"},
        {"panel \"a\\", "a backslash in quotes that is not \\\" or \\\\ at column 9"},
    };
    for (const Bad &b : bad) {
        std::vector<kx::Word> words;
        std::string why;
        EXPECT_FALSE(kx::split_words(b.line, kx::Hash::comment, words, why)) << b.line;
        EXPECT_EQ(why, b.why) << b.line;
    }
}

TEST(HostWords, AWordWrittenReadsBackTheSameAndIsQuotedOnlyWhenItMustBe)
{
    // as they stand: what today's files hold
    for (const char *plain : {"kx_ASI", "0x1015B", "-0", "C:\\dist\\kx_DG.gau", "../panels/default.panel",
                              "Flugh\xC3\xB6he", "\xE8\xA8\x88\xE5\x99\xA8"})
        EXPECT_EQ(kx::quote_word(plain), plain);
    Words words = {"my panel.panel", "", "\"", "\\", "a#b", "tab\there", "say \"hi\" \\ back",
                   "\xCE\xA0\xCE\xAF\xCE\xBD\xCE\xB1\xCE\xBA\xCE\xB1\xCF\x82 \xCE\xBF\xCF\x81\xCE\xB3\xCE\xAC\xCE\xBD\xCF\x89\xCE\xBD",
                   "kx_ASI", "C:\\x y\\z"};
    std::string line = kx::join_words(words);
    EXPECT_EQ(split(line), words) << line;
    EXPECT_EQ(split(line, kx::Hash::letter), words) << line;
    EXPECT_EQ(kx::join_words({"panel", "bench.panel"}), "panel bench.panel");

    // every word of up to three of the bytes that matter, beside another
    const std::string bytes[] = {"a", " ", "\t", "\"", "\\", "#", "\xC3\xB6"};
    std::vector<std::string> all = {""};
    for (size_t from = 0, n = 0; n < 3; n++) {
        size_t to = all.size();
        for (size_t i = from; i < to; i++)
            for (const std::string &b : bytes)
                all.push_back(all[i] + b);
        from = to;
    }
    for (const std::string &w : all) {
        Words pair = {w, "x"};
        ASSERT_EQ(split(kx::join_words(pair)), pair) << kx::join_words(pair);
        ASSERT_EQ(split(kx::join_words(pair), kx::Hash::letter), pair) << kx::join_words(pair);
    }
}

TEST(HostWords, NumbersReadOneWay)
{
    long long i;
    uint32_t t;
    double v;
    int32_t d;
    EXPECT_TRUE(kx::read_integer("-0x10", i) && i == -16);
    EXPECT_FALSE(kx::read_integer("0x100000000", i));
    EXPECT_TRUE(kx::read_token("0xFFFFFFFF", t) && t == 0xFFFFFFFFu);
    EXPECT_FALSE(kx::read_token("-1", t));
    EXPECT_TRUE(kx::read_value("-0", v) && v == 0.0 && std::signbit(v));
    EXPECT_TRUE(kx::read_value("1e3", v) && v == 1000.0);
    EXPECT_FALSE(kx::read_value("0x1p3", v));
    // the panel files' plain decimals and the flights' finite decimals
    // are the same numbers with fewer ways of writing them
    EXPECT_TRUE(kx::read_decimal("0042", 0, 4095, d) && d == 42);
    for (const char *no : {"+42", "0x2A", "4096", "", "1234567890"})
        EXPECT_FALSE(kx::read_decimal(no, 0, 4095, d)) << no;
    EXPECT_TRUE(kx::read_finite("-2.5e1", v) && v == -25.0);
    for (const char *no : {"inf", "nan", "0x10", "1e999", "1..2"})
        EXPECT_FALSE(kx::read_finite(no, v)) << no;
}

// ---- names through every reader ---------------------------------------------

std::string read_text(const std::string &path)
{
    std::string text, why;
    EXPECT_TRUE(kx::read_file(path, 1 << 20, text, why)) << path << ": " << why;
    return text;
}

void write_text(const std::string &path, const std::string &text)
{
    std::string why;
    ASSERT_TRUE(kx::write_file(path, text, why)) << path << ": " << why;
}

TEST(HostWords, NamesInAnyScriptAndWithSpacesGoThroughEveryReaderAndBack)
{
    const std::string names[] = {
        "my panel",
        "Flugh\xC3\xB6he",
        "\xCE\xA0\xCE\xAF\xCE\xBD\xCE\xB1\xCE\xBA\xCE\xB1\xCF\x82 \xCE\xBF\xCF\x81\xCE\xB3\xCE\xAC\xCE\xBD\xCF\x89\xCE\xBD",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB1\xD0\xBE\xD1\x80\xD0\xBD\xD0\xB0\xD1\x8F \xD0\xB4\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0",
        "\xE8\xA8\x88\xE5\x99\xA8 \xE7\x9B\xA4",
        "it's \"the\" #1",
    };
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("kx-words-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    // the plate: blue, which the altimeter's see-through corner shows
    std::vector<uint32_t> blue(20 * 20, 0xFF146EBEu);
    std::vector<uint8_t> png = kx::encode_png(20, 20, blue.data(), blue.size());
    for (size_t n = 0; n < std::size(names); n++) {
        const std::string &name = names[n];
        SCOPED_TRACE(name);
        // every other one in files that start with a byte order mark
        const std::string bom = n % 2 ? "\xEF\xBB\xBF" : "";
        std::filesystem::path folder = root / std::filesystem::path(std::u8string(name.begin(), name.end()));
        std::filesystem::create_directories(folder);
        std::string dir = folder.string() + "/";
        write_text(dir + name + " plate.png", std::string(png.begin(), png.end()));
        write_text(dir + name + ".panel",
                   bom + "size 200 170\n" + kx::join_words({"plate", name + " plate.png"}) + "\ngauge kx_altimeter 0 0\n");
        write_text(dir + name + ".flight", bom + "at 0 set \"altitude_ft\" 500 # the words quoted as anywhere\nend 1\n");
        write_text(dir + name + ".txt", bom + kx::join_words({"panel", name + ".panel"}) + "\ngauge kx_altimeter\n" +
                                            kx::join_words({"fly", name + ".flight"}) + "\ninit\nframe 3\n" +
                                            kx::join_words({"render", name + " render.png"}) +
                                            "\nexpect pixel 0 0 20 110 190   # the plate\nexpect no-event\n");
        testing::internal::CaptureStdout();
        kx::Outcome ran = kx::run_scenario(dir + name + ".txt", native_places(), nullptr, true);
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ran, kx::PASSED) << said;
        // the render lies beside the script, its name as the script wrote it
        EXPECT_EQ(read_text(dir + name + " render.png").substr(1, 3), "PNG");

        // the live host's recording states the panel so that it replays
        std::vector<std::string> replies = live_panel(
            dir + name + ".panel",
            {kx::join_words({"fly", dir + name + ".flight"}), "frame 2", "record on", "set pressure_setting_mb 1020",
             "frame 2", "record off"});
        ASSERT_EQ(replies.size(), 7u);
        const std::string recorded = dir + name + "-recorded-1.txt";
        EXPECT_EQ(replies.back(), "ok record " + recorded);
        std::string script = read_text(recorded);
        // the panel stated in the script, its plate by its whole path
        const std::string plate = kx::join_words({"plate", dir + name + " plate.png"});
        EXPECT_NE(script.find("\n" + kx::join_words({"panel-lines", "size 200 170", plate, "gauge kx_altimeter 0 0"}) +
                              "\n"),
                  std::string::npos)
            << script;
        testing::internal::CaptureStdout();
        ran = kx::run_scenario(recorded, native_places(), nullptr, true);
        said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ran, kx::PASSED) << said << script;
    }
    std::filesystem::remove_all(root);
}

}
