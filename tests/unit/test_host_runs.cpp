// The live picture's changed boxes (host/panel/changes.h) and their runs
// (host/panel/runs.h): boxes trimmed to the changed pixels, one an area, merged
// where they overlap; runs that, drawn over the picture shown before, give
// exactly the picture now, in the words the page reads.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "changes.h"
#include "runs.h"
#include "runs_cases.h"

namespace {

using kx::Box;
using kx::Canvas;

const uint32_t GREY = 0xFF2E3033u, WHITE = 0xFFFFFFFFu, RED = 0xFFFF0000u;

std::vector<Box> changes(const Canvas &before, const Canvas &now, const std::vector<Box> &areas)
{
    std::vector<Box> out = {{1, 2, 3, 4}};      // replaced, not added to
    kx::find_changes(kx::view_of(before), kx::view_of(now), areas, out);
    return out;
}

std::vector<uint32_t> words(const std::string &bytes)
{
    std::vector<uint32_t> w(bytes.size() / 4);
    if (!w.empty())
        memcpy(w.data(), bytes.data(), w.size() * 4);
    EXPECT_EQ(bytes.size() % 4, 0u);
    return w;
}

/* Draws the runs over `shown` (pixels as the host holds them) as a reader
 * would, checking each box and run; false at the first fault. */
bool draw(Canvas &shown, const std::string &bytes, std::vector<Box> *drawn = nullptr)
{
    std::vector<uint32_t> w = words(bytes);
    size_t i = 0;
    while (i < w.size()) {
        if (w.size() - i < kx::BOX_WORDS || w[i + 4] != 0)
            return false;
        Box b = {static_cast<int32_t>(w[i]), static_cast<int32_t>(w[i + 1]), static_cast<int32_t>(w[i] + w[i + 2]),
                 static_cast<int32_t>(w[i + 1] + w[i + 3])};
        if (b.empty() || b.x1 > shown.width || b.y1 > shown.height)
            return false;
        if (drawn)
            drawn->push_back(b);
        i += kx::BOX_WORDS;
        int64_t p = 0, area = int64_t{b.x1 - b.x0} * (b.y1 - b.y0);
        while (p < area) {
            if (i >= w.size())
                return false;
            uint32_t n = w[i] >> 2, kind = w[i] & 3;
            if (n == 0 || kind == 3 || p + n > area)
                return false;
            i++;
            size_t payload = kind == kx::RUN_COPY ? n : kind == kx::RUN_FILL ? 1 : 0;
            if (w.size() - i < payload)
                return false;
            for (uint32_t k = 0; k < n; k++, p++) {
                int32_t x = b.x0 + static_cast<int32_t>(p % (b.x1 - b.x0)), y = b.y0 + static_cast<int32_t>(p / (b.x1 - b.x0));
                if (kind != kx::RUN_SKIP) {
                    uint32_t v = w[i + (kind == kx::RUN_COPY ? k : 0)];
                    pixel(shown, x, y) = kx::run_pixel(v);      // the swap is its own inverse
                }
            }
            i += payload;
        }
    }
    return true;
}

}

TEST(Changes, BoxesAreTrimmedToTheChangedPixelsOfEachArea)
{
    struct Row {
        const char *what;
        std::vector<std::pair<int32_t, int32_t>> changed;       // pixels of a 20 x 10 picture
        std::vector<Box> areas;
        std::vector<Box> boxes;
    } rows[] = {
        {"nothing changed", {}, {{0, 0, 20, 10}}, {}},
        {"one pixel", {{7, 3}}, {{0, 0, 20, 10}}, {{7, 3, 8, 4}}},
        {"opposite corners", {{0, 0}, {19, 9}}, {{0, 0, 20, 10}}, {{0, 0, 20, 10}}},
        {"a change outside every area", {{15, 5}}, {{0, 0, 10, 10}}, {}},
        {"areas reaching past the edges", {{0, 9}, {19, 0}}, {{-4, 5, 3, 40}, {18, -3, 99, 2}},
         {{0, 9, 1, 10}, {19, 0, 20, 1}}},
        {"empty and reversed areas", {{5, 5}}, {{5, 5, 5, 9}, {6, 6, 5, 5}, {30, 0, 40, 10}}, {}},
        {"two gauges, two boxes", {{2, 2}, {3, 6}, {14, 1}}, {{0, 0, 10, 10}, {10, 0, 20, 10}},
         {{2, 2, 4, 7}, {14, 1, 15, 2}}},
        {"overlapping boxes merge", {{4, 4}, {8, 7}}, {{0, 0, 6, 6}, {3, 3, 10, 10}}, {{4, 4, 9, 8}}},
        {"touching boxes stay apart", {{4, 4}, {5, 4}}, {{0, 0, 5, 10}, {5, 0, 10, 10}}, {{4, 4, 5, 5}, {5, 4, 6, 5}}},
        {"a merge that reaches a third", {{1, 1}, {2, 2}, {9, 9}, {7, 7}, {5, 5}},
         {{0, 0, 3, 3}, {7, 7, 12, 10}, {2, 2, 8, 8}}, {{1, 1, 10, 10}}},
    };
    for (const Row &row : rows) {
        Canvas before = canvas(20, 10, GREY), now = before;
        for (auto [x, y] : row.changed)
            pixel(now, x, y) = WHITE;
        EXPECT_EQ(changes(before, now, row.areas), row.boxes) << row.what;
    }
}

TEST(Changes, EverythingIsNewWithoutAPictureOfTheSameSize)
{
    Canvas now = canvas(6, 4, GREY);
    std::vector<Box> whole = {{0, 0, 6, 4}};
    EXPECT_EQ(changes(Canvas{}, now, {{1, 1, 2, 2}}), whole);
    EXPECT_EQ(changes(canvas(4, 6, GREY), now, {}), whole);
    EXPECT_EQ(changes(now, Canvas{}, {{0, 0, 6, 4}}), std::vector<Box>{});
}

TEST(Runs, WordsAsThePageReadsThem)
{
    // a row of six: two unchanged, three of one new colour, one other
    Canvas before = canvas(6, 2, GREY), now = before;
    for (int32_t x = 2; x < 5; x++)
        pixel(now, x, 1) = RED;
    pixel(now, 5, 1) = 0x80102030u;
    std::string out = "keep";
    kx::encode_runs(kx::view_of(before), kx::view_of(now), {0, 1, 6, 2}, out);
    ASSERT_EQ(out.substr(0, 4), "keep");
    EXPECT_EQ(words(out.substr(4)), (std::vector<uint32_t>{0, 1, 6, 1, 0,                  // the box
                                                           2u << 2 | kx::RUN_SKIP,
                                                           3u << 2 | kx::RUN_FILL, 0xFF0000FFu,  // red, then alpha
                                                           1u << 2 | kx::RUN_COPY, 0x80302010u}));
    // a lone unchanged pixel between changed ones is copied with them
    Canvas lone = before;
    pixel(lone, 0, 0) = RED;
    pixel(lone, 2, 0) = WHITE;
    out.clear();
    kx::encode_runs(kx::view_of(before), kx::view_of(lone), {0, 0, 3, 1}, out);
    EXPECT_EQ(words(out), (std::vector<uint32_t>{0, 0, 3, 1, 0, 3u << 2 | kx::RUN_COPY, kx::run_pixel(RED),
                                                 kx::run_pixel(GREY), kx::run_pixel(WHITE)}));
}

TEST(Runs, ABoxOutsideThePictureAddsNothing)
{
    Canvas c = canvas(8, 8, GREY);
    for (Box b : {Box{-1, 0, 4, 4}, Box{0, 0, 9, 8}, Box{0, 5, 8, 12}, Box{3, 3, 3, 5}, Box{4, 4, 2, 2}}) {
        std::string out;
        kx::encode_runs(kx::view_of(c), kx::view_of(c), b, out);
        EXPECT_EQ(out, "") << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1;
    }
}

// The changes found and sent as runs, drawn over the picture shown before,
// give the picture now pixel for pixel; within two words a pixel.
TEST(Runs, DrawnOverThePictureShownTheyGiveThePictureNow)
{
    for (const RunsCase &c : runs_cases()) {
        std::vector<Box> boxes;
        kx::find_changes(kx::view_of(c.before), kx::view_of(c.now), c.areas, boxes);
        std::string out;
        size_t pixels = 0;
        for (const Box &b : boxes) {
            kx::encode_runs(kx::view_of(c.before), kx::view_of(c.now), b, out);
            pixels += static_cast<size_t>(b.x1 - b.x0) * static_cast<size_t>(b.y1 - b.y0);
        }
        Canvas shown = c.before.pixels.empty() ? canvas(c.now.width, c.now.height, 0) : c.before;
        std::vector<Box> drawn;
        ASSERT_TRUE(draw(shown, out, &drawn)) << c.name;
        EXPECT_EQ(drawn, boxes) << c.name;
        EXPECT_TRUE(shown.pixels == c.now.pixels) << c.name;
        EXPECT_LE(out.size(), (kx::BOX_WORDS * boxes.size() + 2 * pixels) * 4) << c.name;
        // a writer that keeps what it sent: the same runs, and its copy
        // then the picture now
        Canvas kept = c.before;
        std::string onto;
        for (const Box &b : boxes)
            kx::encode_runs_onto(kept, kx::view_of(c.now), b, onto);
        EXPECT_TRUE(onto == out) << c.name;
        EXPECT_TRUE(kept.pixels == c.now.pixels) << c.name;
    }
}
