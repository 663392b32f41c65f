// The panel picture (host/panel/compose.h): gauges at their own size laid pixel
// for pixel, scaled ones filtered smoothly in premultiplied alpha, see-through
// pixels showing what lies below, clipping at the panel's edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bitmap.h"
#include "changes.h"
#include "compose.h"

namespace {

const uint32_t BLUE = 0xFF0000FFu, RED = 0xFFFF0000u, BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;

// the host's own bitmaps, as the pictures to lay
using Picture = kx::Bitmap;

Picture picture(int32_t w, int32_t h, std::vector<uint32_t> pixels)
{
    return {w, h, std::move(pixels)};
}

Picture flat(int32_t w, int32_t h, uint32_t colour)
{
    return {w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), colour)};
}

uint32_t at(const kx::Canvas &c, int32_t x, int32_t y)
{
    return c.pixels[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)];
}

int red(uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
int green(uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
int blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

/* The red channel of one row of a canvas. */
std::vector<int> reds(const kx::Canvas &c, int32_t y)
{
    std::vector<int> row;
    for (int32_t x = 0; x < c.width; x++)
        row.push_back(red(at(c, x, y)));
    return row;
}

kx::Canvas drawn(const Picture &p, int32_t w, int32_t h, uint32_t background = BLUE)
{
    kx::Canvas c;
    kx::fill(c, w, h, background);
    kx::draw_picture(c, kx::view_of(p), 0, 0, w, h);
    return c;
}

}

TEST(Compose, FillMakesAnOpaquePanel)
{
    kx::Canvas c;
    kx::fill(c, 3, 2, 0x00123456u);
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.height, 2);
    EXPECT_EQ(c.pixels, std::vector<uint32_t>(6, 0xFF123456u));
    kx::fill(c, -5, kx::PANEL_MAX_SIZE + 1, 0);
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.height, kx::PANEL_MAX_SIZE);
    EXPECT_TRUE(c.pixels.empty());
}

TEST(Compose, AGaugeAtItsOwnSizeIsLaidPixelForPixel)
{
    // opaque, see-through (as the host's bitmaps hold it, and with colour
    // left in a pixel of alpha 0), and part-transparent pixels
    const Picture g = picture(3, 2, {0xFF102030u, 0x00000000u, 0xFFFFFFFFu,  //
                                     0x80FF0000u, 0x00ABCDEFu, 0xFF000000u});
    const uint32_t BG = 0xFF204060u;
    // 0x80 of red over the background: (c*128 + bg*127 + 127) / 255 each
    const uint32_t half = 0xFF000000u | ((255 * 128 + 0x20 * 127 + 127) / 255) << 16 |
                          ((0x40 * 127 + 127) / 255) << 8 | ((0x60 * 127 + 127) / 255);
    struct Case {
        int32_t x, y;
        std::vector<uint32_t> canvas;   // 4 x 3
    } cases[] = {
        {1, 1, {BG, BG, BG, BG, BG, 0xFF102030u, BG, WHITE, BG, half, BG, BLACK}},
        // cut at the panel's edges, on every side
        {-1, -1, {BG, BLACK, BG, BG, BG, BG, BG, BG, BG, BG, BG, BG}},
        {2, 2, {BG, BG, BG, BG, BG, BG, BG, BG, BG, BG, 0xFF102030u, BG}},
        {4, 0, std::vector<uint32_t>(12, BG)},
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), std::vector<uint32_t>(12, BG)},
    };
    for (const Case &c : cases) {
        kx::Canvas canvas;
        kx::fill(canvas, 4, 3, BG);
        kx::draw_picture(canvas, kx::view_of(g), c.x, c.y, 3, 2);
        EXPECT_EQ(canvas.pixels, c.canvas) << c.x << "," << c.y;
    }

    // alpha next to the two ends still mixes
    struct Mix {
        uint32_t pixel, shown;
    } mixes[] = {{0xFEFFFFFFu, 0xFFFEFEFEu}, {0x01FFFFFFu, 0xFF214161u}, {0x01000000u, BG}};
    for (const Mix &m : mixes) {
        kx::Canvas canvas;
        kx::fill(canvas, 1, 1, BG);
        Picture one = flat(1, 1, m.pixel);
        kx::draw_picture(canvas, kx::view_of(one), 0, 0, 1, 1);
        EXPECT_EQ(canvas.pixels[0], m.shown) << std::hex << m.pixel;
    }
}

TEST(Compose, AGaugesSeeThroughPixelsShowTheGaugesBelow)
{
    kx::PanelFile file;
    kx::PanelLayout layout;
    std::string error;
    ASSERT_TRUE(kx::parse_panel("size 4 1\nbackground #0000ff\ngauge under 0 0\ngauge over 1 0\n", "t", file, error));
    ASSERT_TRUE(kx::lay_out(file, {{3, 1}, {3, 1}}, layout, error)) << error;
    Picture under = flat(3, 1, RED), over = picture(3, 1, {0, WHITE, 0});
    kx::Canvas c;
    ASSERT_TRUE(kx::compose(layout, {kx::view_of(under), kx::view_of(over)}, c, error)) << error;
    EXPECT_EQ(c.pixels, (std::vector<uint32_t>{RED, RED, WHITE, BLUE}));

    // not one picture a gauge: nothing is drawn
    kx::Canvas untouched;
    EXPECT_FALSE(kx::compose(layout, {kx::view_of(under)}, untouched, error));
    EXPECT_EQ(error, "1 pictures for 2 gauges");
    EXPECT_EQ(untouched.width, 0);
}

TEST(Compose, EnlargingBlendsBetweenPixelsInsteadOfRepeatingThem)
{
    // a black and a white pixel, four times as wide: the centres of the
    // drawn pixels fall at -3/8, -1/8, 1/8, ... of the way between the two
    // gauge pixels' centres, the edge pixels repeated outside them
    kx::Canvas c = drawn(picture(2, 1, {BLACK, WHITE}), 8, 3);
    for (int32_t y = 0; y < 3; y++)
        EXPECT_EQ(reds(c, y), (std::vector<int>{0, 0, 32, 96, 159, 223, 255, 255})) << y;
    for (uint32_t p : c.pixels)
        EXPECT_TRUE(red(p) == green(p) && green(p) == blue(p)) << std::hex << p;

    // a single pixel enlarged stays its colour everywhere
    kx::Canvas one = drawn(flat(1, 1, 0xFF336699u), 5, 4);
    EXPECT_EQ(one.pixels, std::vector<uint32_t>(20, 0xFF336699u));
}

TEST(Compose, ReducingAveragesWhatEachPixelCovers)
{
    // four pixels into three: each drawn pixel covers 4/3 of them
    kx::Canvas edge = drawn(picture(4, 1, {BLACK, BLACK, WHITE, WHITE}), 3, 1);
    EXPECT_EQ(reds(edge, 0), (std::vector<int>{0, 128, 255}));

    // a one-pixel checkerboard halved is an even grey, not black or white
    Picture board = flat(8, 6, BLACK);
    for (int32_t y = 0; y < 6; y++)
        for (int32_t x = (y & 1); x < 8; x += 2)
            board.pixels[static_cast<size_t>(y * 8 + x)] = WHITE;
    kx::Canvas half = drawn(board, 4, 3);
    EXPECT_EQ(half.pixels, std::vector<uint32_t>(12, 0xFF808080u));

    // a thin line reduced keeps its share of light instead of vanishing
    Picture line = flat(10, 10, BLACK);
    for (int32_t y = 0; y < 10; y++)
        line.pixels[static_cast<size_t>(y * 10 + 3)] = WHITE;
    kx::Canvas thin = drawn(line, 5, 5);
    EXPECT_EQ(reds(thin, 2), (std::vector<int>{0, 128, 0, 0, 0}));
}

TEST(Compose, FlatAreasStayFlatAtEveryScale)
{
    struct Case {
        int32_t w, h, dw, dh;
    } cases[] = {{157, 157, 100, 100}, {157, 157, 200, 200}, {494, 87, 400, 70}, {163, 163, 171, 171},
                 {259, 200, 97, 75},   {3, 7, 1, 1},         {1, 1, 300, 2}};
    for (uint32_t colour : {0xFF2E3033u, 0xFF010203u, WHITE, BLACK}) {
        for (const Case &c : cases) {
            kx::Canvas canvas = drawn(flat(c.w, c.h, colour), c.dw, c.dh);
            bool flat_out = true;
            for (uint32_t p : canvas.pixels)
                flat_out = flat_out && p == colour;
            EXPECT_TRUE(flat_out) << std::hex << colour << std::dec << " " << c.w << "x" << c.h << " to " << c.dw
                                  << "x" << c.dh;
        }
    }
}

TEST(Compose, ScalingRespectsAlpha)
{
    // opaque red beside see-through: the colour fades into the panel, with
    // no dark fringe from the see-through pixel's black
    for (int32_t w : {8, 3, 13}) {
        kx::Canvas c = drawn(picture(4, 1, {RED, RED, 0, 0}), w, 1, BLUE);
        EXPECT_EQ(at(c, 0, 0), RED) << w;
        EXPECT_EQ(at(c, w - 1, 0), BLUE) << w;
        bool between = false;
        for (int32_t x = 0; x < w; x++) {
            uint32_t p = at(c, x, 0);
            EXPECT_NEAR(red(p) + blue(p), 255, 1) << w << " at " << x;
            EXPECT_EQ(green(p), 0) << w << " at " << x;
            between = between || (red(p) > 0 && red(p) < 255);
        }
        EXPECT_TRUE(between) << w;
    }
    // wholly see-through, at any scale, leaves the panel as it was
    for (int32_t w : {1, 5, 40}) {
        kx::Canvas c = drawn(picture(2, 2, {0, 0x00FFFFFFu, 0, 0}), w, w, 0xFF445566u);
        EXPECT_EQ(c.pixels, std::vector<uint32_t>(static_cast<size_t>(w * w), 0xFF445566u)) << w;
    }
    // half-transparent white halved over black: half grey
    kx::Canvas half = drawn(flat(4, 4, 0x80FFFFFFu), 2, 2, BLACK);
    EXPECT_EQ(half.pixels, std::vector<uint32_t>(4, 0xFF808080u));
}

TEST(Compose, AScaledGaugeCutAtThePanelsEdgeDrawsAsIfWhole)
{
    // a gradient drawn whole on a big canvas, and again hanging off the
    // top-left of a small one: the pixels both show are the same
    Picture g = flat(7, 5, 0);
    for (int32_t y = 0; y < 5; y++)
        for (int32_t x = 0; x < 7; x++)
            g.pixels[static_cast<size_t>(y * 7 + x)] =
                static_cast<uint32_t>(0x40 + 0x20 * (x % 3)) << 24 | static_cast<uint32_t>(x * 36) << 16 |
                static_cast<uint32_t>(y * 60) << 8 | 0x99u;
    for (auto [dw, dh] : {std::pair{17, 12}, std::pair{4, 3}}) {
        kx::Canvas whole, cut;
        kx::fill(whole, 40, 40, BLUE);
        kx::fill(cut, 6, 5, BLUE);
        kx::draw_picture(whole, kx::view_of(g), 10, 10, dw, dh);
        kx::draw_picture(cut, kx::view_of(g), -2, -1, dw, dh);
        for (int32_t y = 0; y < 5; y++)
            for (int32_t x = 0; x < 6; x++) {
                bool inside = x + 2 < dw && y + 1 < dh;
                EXPECT_EQ(at(cut, x, y), inside ? at(whole, 12 + x, 11 + y) : BLUE) << dw << ": " << x << "," << y;
            }
    }
}

TEST(Compose, NothingToDrawDrawsNothing)
{
    Picture g = flat(2, 2, RED);
    kx::PictureView none;
    kx::PictureView huge{kx::GAUGE_MAX_NATIVE + 1, 1, g.pixels.data()};
    struct Case {
        kx::PictureView view;
        int32_t x, y, w, h;
    } cases[] = {
        {none, 0, 0, 4, 4},      {kx::view_of(g), 0, 0, 0, 4}, {kx::view_of(g), 0, 0, 4, -1},
        {huge, 0, 0, 4, 4},      {kx::view_of(g), 4, 0, 9, 9}, {kx::view_of(g), -9, 0, 9, 9},
        {kx::view_of(g), std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::max(), 4},
    };
    for (const Case &c : cases) {
        kx::Canvas canvas;
        kx::fill(canvas, 4, 4, BLUE);
        kx::draw_picture(canvas, c.view, c.x, c.y, c.w, c.h);
        EXPECT_EQ(canvas.pixels, std::vector<uint32_t>(16, BLUE)) << c.x << " " << c.w << "x" << c.h;
    }
    kx::Canvas empty;
    kx::draw_picture(empty, kx::view_of(g), 0, 0, 2, 2);
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(Compose, ThePlateLiesOverThePanelColourAndUnderTheGauges)
{
    // a 3 x 2 plate on a 4 x 3 panel: its see-through pixel and the panel
    // beyond it show the colour; the gauge's see-through pixel the plate
    kx::PanelFile file;
    kx::PanelLayout layout;
    std::string error;
    ASSERT_TRUE(kx::parse_panel("size 4 3\nbackground #0000ff\ngauge a 1 0\n", "t", file, error)) << error;
    file.plate.width = 3, file.plate.height = 2;
    file.plate.pixels = {RED, 0, WHITE, RED, RED, RED};
    ASSERT_TRUE(kx::lay_out(file, {{2, 1}}, layout, error)) << error;
    Picture gauge = picture(2, 1, {0, BLACK});
    kx::Canvas c;
    ASSERT_TRUE(kx::compose(layout, {kx::view_of(gauge)}, c, error)) << error;
    EXPECT_EQ(c.pixels, (std::vector<uint32_t>{RED, BLUE, BLACK, BLUE, RED, RED, RED, BLUE, BLUE, BLUE, BLUE, BLUE}));
    // the gauge drawn again over its area brings the plate back beneath it
    gauge = picture(2, 1, {BLACK, 0});
    ASSERT_TRUE(kx::recompose(layout, {kx::view_of(gauge)}, {true}, c, error)) << error;
    kx::Canvas afresh;
    ASSERT_TRUE(kx::compose(layout, {kx::view_of(gauge)}, afresh, error)) << error;
    EXPECT_EQ(c.pixels, afresh.pixels);
    EXPECT_EQ(at(c, 2, 0), WHITE);
}

TEST(Compose, RecomposingWhereGaugesChangedMatchesComposingAfresh)
{
    // three overlapping gauges, the middle one scaled and part see-through,
    // the last hanging off the panel's edge; each in turn changes picture
    kx::PanelFile file;
    kx::PanelLayout layout;
    std::string error;
    ASSERT_TRUE(kx::parse_panel("size 20 12\nbackground #102030\ngauge a 1 1\ngauge b 4 3 width 9\ngauge c 14 6\n", "t",
                                file, error));
    ASSERT_TRUE(kx::lay_out(file, {{6, 6}, {6, 4}, {8, 8}}, layout, error)) << error;
    auto gradient = [](int32_t w, int32_t h, uint32_t seed) {
        Picture p = flat(w, h, 0);
        for (int32_t i = 0; i < w * h; i++)
            p.pixels[static_cast<size_t>(i)] = (i + seed) % 5 == 0 ? 0 : (0x50u + 0x30u * ((i + seed) % 4)) << 24 |
                                                                        (seed * 40u + static_cast<uint32_t>(i) * 7u) % 256u << 8 | 0x33u;
        return p;
    };
    std::vector<Picture> pictures = {gradient(6, 6, 1), gradient(6, 4, 2), gradient(8, 8, 3)};
    auto views = [&pictures] {
        std::vector<kx::PictureView> v;
        for (const Picture &p : pictures)
            v.push_back(kx::view_of(p));
        return v;
    };
    kx::Canvas kept;
    ASSERT_TRUE(kx::recompose(layout, views(), {true, true, true}, kept, error)) << error;
    for (size_t changed = 0; changed < pictures.size(); changed++) {
        pictures[changed] = gradient(pictures[changed].width, pictures[changed].height, 7 + changed);
        std::vector<bool> flags(pictures.size(), false);
        flags[changed] = true;
        ASSERT_TRUE(kx::recompose(layout, views(), flags, kept, error)) << error;
        kx::Canvas afresh;
        ASSERT_TRUE(kx::compose(layout, views(), afresh, error)) << error;
        EXPECT_EQ(kept.pixels, afresh.pixels) << "gauge " << changed << " changed";
    }
    // nothing changed: nothing is drawn, even over a canvas scribbled on
    kept.pixels[0] = RED;
    ASSERT_TRUE(kx::recompose(layout, views(), {false, false, false}, kept, error)) << error;
    EXPECT_EQ(kept.pixels[0], RED);

    EXPECT_FALSE(kx::recompose(layout, views(), {true}, kept, error));
    EXPECT_EQ(error, "3 pictures and 1 changes for 3 gauges");
}

TEST(Compose, RecomposingWhereAPictureChangedMatchesComposingAfresh)
{
    // a 12 x 10 gauge at its own size, enlarged, reduced to a few pixels
    // and hanging off the panel's edge, a part see-through one over it;
    // one pixel or a box of its picture changes at a time
    struct Case {
        const char *panel;
    } cases[] = {
        {"size 40 40\ngauge a 3 2\ngauge b 6 5\n"},
        {"size 60 50\ngauge a 2 3 width 36\ngauge b 20 10\n"},
        {"size 30 30\ngauge a 1 1 width 17\ngauge b 5 4\n"},
        {"size 30 30\ngauge a 0 2 width 5\ngauge b 1 1\n"},
        {"size 30 30\ngauge a 4 4 width 3\ngauge b 20 20\n"},
        {"size 20 20\ngauge a 11 12 width 24\ngauge b 2 2\n"},
    };
    const kx::Box changes[] = {{0, 0, 1, 1}, {11, 9, 12, 10}, {5, 4, 6, 5}, {0, 4, 1, 5}, {3, 2, 9, 4}, {0, 0, 12, 10}};
    auto pattern = [](int32_t w, int32_t h, uint32_t seed) {
        Picture p = flat(w, h, 0);
        for (int32_t i = 0; i < w * h; i++)
            p.pixels[static_cast<size_t>(i)] = (i + seed) % 7 == 0 ? 0x80000000u | (seed * 11u) % 256u
                                                                     : 0xFF000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8);
        return p;
    };
    for (const Case &c : cases) {
        kx::PanelFile file;
        kx::PanelLayout layout;
        std::string error;
        ASSERT_TRUE(kx::parse_panel(std::string(c.panel) + "background #203040\n", "t", file, error)) << error;
        ASSERT_TRUE(kx::lay_out(file, {{12, 10}, {4, 3}}, layout, error)) << error;
        for (const kx::Box &change : changes) {
            std::vector<Picture> pictures = {pattern(12, 10, 1), pattern(4, 3, 2)};
            pictures[1].pixels[5] = 0x40FF0000u;
            auto views = [&pictures] { return std::vector<kx::PictureView>{kx::view_of(pictures[0]), kx::view_of(pictures[1])}; };
            kx::Canvas kept;
            ASSERT_TRUE(kx::compose(layout, views(), kept, error)) << error;
            for (int32_t y = change.y0; y < change.y1; y++)
                for (int32_t x = change.x0; x < change.x1; x++)
                    pictures[0].pixels[static_cast<size_t>(y * 12 + x)] ^= 0x00A5C3E1u;
            kx::Box area = kx::drawn_from(layout.gauges[0], 12, 10, change);
            ASSERT_TRUE(kx::recompose_within(layout, views(), {kx::clip(area, layout.width, layout.height)}, kept, error));
            kx::Canvas afresh;
            ASSERT_TRUE(kx::compose(layout, views(), afresh, error)) << error;
            EXPECT_EQ(kept.pixels, afresh.pixels) << c.panel << "changed " << change.x0 << " " << change.y0 << " "
                                                  << change.x1 << " " << change.y1;
        }
    }
}

TEST(Compose, APixelChangedReachesOnlyThePanelPixelsFilteredFromIt)
{
    kx::GaugeArea same{.x = 10, .y = 20, .width = 12, .height = 10, .native = {12, 10}};
    EXPECT_EQ(kx::drawn_from(same, 12, 10, {5, 4, 6, 5}), (kx::Box{15, 24, 16, 25}));
    // three times the size: its own three drawn pixels and the blends on
    // either side, not the gauge's whole area
    kx::GaugeArea large{.x = 0, .y = 0, .width = 36, .height = 30, .native = {12, 10}};
    kx::Box b = kx::drawn_from(large, 12, 10, {5, 4, 6, 5});
    EXPECT_LE(b.x0, 15);
    EXPECT_GE(b.x1, 18);
    EXPECT_GE(b.x0, 12);
    EXPECT_LE(b.x1, 21);
    // nothing changed, nothing to draw; a picture too large to draw, or
    // none, is its whole area
    EXPECT_TRUE(kx::drawn_from(large, 12, 10, {3, 3, 3, 9}).empty());
    EXPECT_EQ(kx::drawn_from(large, 0, 0, {}), (kx::Box{0, 0, 36, 30}));
    EXPECT_EQ(kx::drawn_from(large, kx::GAUGE_MAX_NATIVE + 1, 10, {0, 0, 1, 1}), (kx::Box{0, 0, 36, 30}));
}

TEST(Compose, AnEnlargedPictureComesOutToTheLevel)
{
    // opaque, half and nearly see-through pixels and a see-through one,
    // 3 x 2 drawn 11 x 7 over the panel colour: the pixels the filter
    // makes, pinned, whichever way the host was built to make them (four
    // or two at a time where it can, one by one at the ends)
    const uint32_t pixels[] = {0xFFFF0000u, 0x80FFFFFFu, 0x00000000u, 0x2833CC99u, 0xFF0000FFu, 0xC0804020u};
    kx::Canvas c;
    kx::fill(c, 11, 7, 0x203040);
    kx::draw_picture(c, {3, 2, pixels}, 0, 0, 11, 7);
    const std::vector<uint32_t> want = {
        0xFFFF0000u, 0xFFFF0000u, 0xFFEB1C1Eu, 0xFFCC4549u, 0xFFAF6E74u, 0xFF9098A0u, 0xFF717B86u, 0xFF535F6Bu, 0xFF354352u, 0xFF203040u, 0xFF203040u,
        0xFFFF0000u, 0xFFFF0000u, 0xFFEB1C1Eu, 0xFFCC4549u, 0xFFAF6E74u, 0xFF9098A0u, 0xFF717B86u, 0xFF535F6Bu, 0xFF354352u, 0xFF203040u, 0xFF203040u,
        0xFFD01011u, 0xFFD01011u, 0xFFBF232Fu, 0xFFA53E5Bu, 0xFF8B5B87u, 0xFF7278B4u, 0xFF5F6593u, 0xFF4D5172u, 0xFF3C3F51u, 0xFF30323Bu, 0xFF30323Bu,
        0xFF912427u, 0xFF912427u, 0xFF842C46u, 0xFF703774u, 0xFF5C41A2u, 0xFF484CD0u, 0xFF4746A5u, 0xFF46407Bu, 0xFF453B50u, 0xFF443634u, 0xFF443634u,
        0xFF52393Du, 0xFF52393Du, 0xFF49355Du, 0xFF3A2F8Cu, 0xFF2D27BCu, 0xFF1F21EBu, 0xFF2E27B7u, 0xFF3F2E83u, 0xFF4D3550u, 0xFF583A2Du, 0xFF583A2Du,
        0xFF23484Eu, 0xFF23484Eu, 0xFF1D3B6Eu, 0xFF13289Fu, 0xFF0914CFu, 0xFF0000FFu, 0xFF1C10C4u, 0xFF39208Au, 0xFF54314Fu, 0xFF683C28u, 0xFF683C28u,
        0xFF23484Eu, 0xFF23484Eu, 0xFF1D3B6Eu, 0xFF13289Fu, 0xFF0914CFu, 0xFF0000FFu, 0xFF1C10C4u, 0xFF39208Au, 0xFF54314Fu, 0xFF683C28u, 0xFF683C28,
    };
    EXPECT_EQ(c.pixels, want);
}
