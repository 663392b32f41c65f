// Panel layout and mouse routing (host/panel/panel_layout.h): drawn sizes, the
// panel's own size, the topmost gauge under a point, the point scaled back
// into the gauge's pixels, holds and drags that stay with their gauge; and
// the default panel laid out with the gauges' real sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bitmap.h"
#include "panel_layout.h"

namespace {

const int32_t MIN = std::numeric_limits<int32_t>::min();
const int32_t MAX = std::numeric_limits<int32_t>::max();

kx::PanelLayout lay_out(const std::string &text, const std::vector<kx::GaugeSize> &native)
{
    kx::PanelFile file;
    kx::PanelLayout layout;
    std::string error;
    EXPECT_TRUE(kx::parse_panel(text, "t.panel", file, error)) << error;
    EXPECT_TRUE(kx::lay_out(file, native, layout, error)) << error;
    return layout;
}

// A 100 x 100 gauge at 1:1; over its lower right a 50 x 25 gauge drawn
// twice as big (100 x 50); apart, a 157 x 157 one reduced to 100.
const char *const OVERLAP = "size 500 300\n"
                            "gauge a 10 10\n"
                            "gauge b 60 60 width 100\n"
                            "gauge c 300 0 width 100\n";
const std::vector<kx::GaugeSize> OVERLAP_SIZES = {{100, 100}, {50, 25}, {157, 157}};

/* The background bitmap of a gauge in resources/, which sets its size. */
kx::GaugeSize bitmap_size(const std::string &file)
{
    std::string path = std::string(KX_SOURCE_DIR) + "/resources/" + file;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr)
        return {};
    std::vector<uint8_t> data(1 << 20);
    data.resize(std::fread(data.data(), 1, data.size(), f));
    std::fclose(f);
    kx::Bitmap b;
    std::string why;
    // the file header before the bitmap block is 14 bytes
    EXPECT_GT(data.size(), 14u) << path;
    EXPECT_TRUE(data.size() > 14 && kx::decode_dib(data.data() + 14, data.size() - 14, b, why)) << path << why;
    return {b.width, b.height};
}

}

TEST(PanelLayout, DrawnHeightFollowsTheAspectRoundedHalvesUp)
{
    struct Case {
        kx::GaugeSize native;
        int32_t width, height;
    } cases[] = {
        {{157, 157}, 157, 157}, {{157, 157}, 200, 200}, {{494, 87}, 400, 70},  // 70.45
        {{100, 50}, 3, 2},                                                     // 1.5 rounds up
        {{100, 50}, 1, 1},                                                     // 0.5 too
        {{100, 1}, 10, 1},                                                     // 0.1: at least one pixel
        {{1, 16384}, 4096, 67108864}, {{0, 5}, 10, 0}, {{5, 0}, 10, 0}, {{5, 5}, 0, 0}, {{5, 5}, -3, 0},
        {{16385, 5}, 10, 0}, {{5, 5}, MAX, MAX},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kx::drawn_height(c.native, c.width), c.height) << c.native.width << "x" << c.native.height << " at "
                                                                 << c.width;
}

TEST(PanelLayout, AreasAndThePanelsOwnSize)
{
    kx::PanelLayout l = lay_out(OVERLAP, OVERLAP_SIZES);
    EXPECT_EQ(l.width, 500);
    EXPECT_EQ(l.height, 300);
    ASSERT_EQ(l.gauges.size(), 3u);
    struct { int32_t x, y, w, h; bool scaled; } want[] = {{10, 10, 100, 100, false}, {60, 60, 100, 50, true},
                                                          {300, 0, 100, 100, true}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(l.gauges[i].x, want[i].x) << i;
        EXPECT_EQ(l.gauges[i].y, want[i].y) << i;
        EXPECT_EQ(l.gauges[i].width, want[i].w) << i;
        EXPECT_EQ(l.gauges[i].height, want[i].h) << i;
        EXPECT_EQ(l.gauges[i].scaled(), want[i].scaled) << i;
    }

    // without a size line: the furthest edges plus the smallest margins
    kx::PanelLayout own = lay_out("background #010203\ngauge a 10 20\ngauge b 200 5 width 60\n", {{100, 50}, {30, 30}});
    EXPECT_EQ(own.width, 260 + 10);
    EXPECT_EQ(own.height, 70 + 5);
    EXPECT_EQ(own.background, 0xFF010203u);
    // ... and never beyond the largest panel
    kx::PanelLayout big = lay_out("gauge a 4000 4000 width 4000\n", {{100, 100}});
    EXPECT_EQ(big.width, kx::PANEL_MAX_SIZE);
    EXPECT_EQ(big.height, kx::PANEL_MAX_SIZE);
}

TEST(PanelLayout, SizesThatCannotBeLaidOutAreRefused)
{
    struct Case {
        const char *text;
        std::vector<kx::GaugeSize> native;
        std::string error;
    } cases[] = {
        {"gauge a 0 0\ngauge b 0 0\n", {{10, 10}}, "t.panel: 1 gauge sizes for 2 gauges"},
        {"gauge a 0 0\n\ngauge b 0 0\n", {{10, 10}, {0, 10}}, "t.panel:3: b is 0 x 10 pixels, not 1 to 16384 a side"},
        {"gauge a 0 0\n", {{16385, 10}}, "t.panel:1: a is 16385 x 10 pixels, not 1 to 16384 a side"},
        {"gauge a 0 0 width 4096\n", {{1, 100}}, "t.panel:1: a would be drawn 4096 x 409600 pixels, more than 4096 x 4096"},
        {"gauge a 0 0\n", {{5000, 10}}, "t.panel:1: a would be drawn 5000 x 10 pixels, more than 4096 x 4096"},
    };
    for (const Case &c : cases) {
        kx::PanelFile file;
        std::string error;
        ASSERT_TRUE(kx::parse_panel(c.text, "t.panel", file, error)) << error;
        kx::PanelLayout l;
        l.width = 7;
        EXPECT_FALSE(kx::lay_out(file, c.native, l, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(l.width, 7);
    }
}

TEST(PanelLayout, APointGoesToTheTopmostGaugeInItsOwnPixels)
{
    kx::PanelLayout l = lay_out(OVERLAP, OVERLAP_SIZES);
    struct Case {
        int32_t px, py;
        int gauge;
        int32_t x, y;
    } cases[] = {
        // a at 1:1, its corners and just outside them
        {10, 10, 0, 0, 0}, {59, 59, 0, 49, 49}, {109, 59, 0, 99, 49}, {59, 109, 0, 49, 99},
        {9, 10, -1, 0, 0}, {10, 9, -1, 0, 0}, {110, 10, -1, 0, 0}, {10, 110, -1, 0, 0},
        // b lies over a where they overlap; twice as big, each of its pixels takes two
        {60, 60, 1, 0, 0}, {61, 61, 1, 0, 0}, {62, 63, 1, 1, 1}, {109, 109, 1, 24, 24},
        {159, 109, 1, 49, 24}, {160, 60, -1, 0, 0}, {60, 110, -1, 0, 0},
        // c reduced from 157 to 100: pixel centres scaled back and floored
        {300, 0, 2, 0, 0}, {301, 1, 2, 2, 2}, {349, 50, 2, 77, 79}, {399, 99, 2, 156, 156}, {400, 0, -1, 0, 0},
        // far away
        {MIN, MIN, -1, 0, 0}, {MAX, MAX, -1, 0, 0}, {-1, -1, -1, 0, 0},
    };
    for (const Case &c : cases) {
        kx::GaugePoint p = kx::route(l, c.px, c.py);
        EXPECT_EQ(p.gauge, c.gauge) << c.px << "," << c.py;
        if (c.gauge >= 0) {
            EXPECT_EQ(p.x, c.x) << c.px << "," << c.py;
            EXPECT_EQ(p.y, c.y) << c.px << "," << c.py;
        }
    }
}

TEST(PanelLayout, ScalingBackCoversEveryGaugePixelEvenly)
{
    // across a gauge's area the gauge pixels never go back; enlarged by a
    // whole factor every gauge pixel takes that many panel pixels; reduced
    // to no less than half, the last panel pixel reaches the last one
    struct Case {
        kx::GaugeSize native;
        int32_t width;
    } cases[] = {{{50, 25}, 150}, {{157, 157}, 100}, {{494, 87}, 400}, {{163, 163}, 200}, {{3, 3}, 1}};
    for (const Case &c : cases) {
        std::string text = "gauge g 5 7 width " + std::to_string(c.width) + "\n";
        kx::PanelLayout l = lay_out(text, {c.native});
        const kx::GaugeArea &a = l.gauges[0];
        std::vector<int> hits(static_cast<size_t>(c.native.width));
        int32_t last = -1;
        for (int32_t px = a.x; px < a.x + a.width; px++) {
            kx::GaugePoint p = kx::to_gauge(l, 0, px, a.y + a.height - 1);
            ASSERT_GE(p.x, last) << text;
            ASSERT_LT(p.x, c.native.width) << text;
            ASSERT_GE(p.y, 0) << text;
            ASSERT_LT(p.y, c.native.height) << text;
            hits[static_cast<size_t>(p.x)]++;
            last = p.x;
        }
        EXPECT_EQ(kx::to_gauge(l, 0, a.x, a.y).x, c.native.width / (2 * c.width)) << text;
        if (c.width % c.native.width == 0) {
            for (int h : hits)
                EXPECT_EQ(h, c.width / c.native.width) << text;
        }
        if (c.native.width <= 2 * c.width) {
            EXPECT_EQ(last, c.native.width - 1) << text;
        }
    }
}

TEST(PanelLayout, AHoldStaysWithTheGaugeWhereItBegan)
{
    kx::PanelLayout l = lay_out(OVERLAP, OVERLAP_SIZES);
    kx::MouseCapture m;
    EXPECT_FALSE(m.held());

    // pressed on a, dragged over b, off every gauge and far away: still a
    kx::GaugePoint p = m.press(l, 20, 20);
    EXPECT_EQ(p.gauge, 0);
    EXPECT_TRUE(m.held());
    struct Move {
        int32_t px, py;
        int32_t x, y;
    } on_a[] = {{100, 100, 90, 90}, {250, 20, 240, 10}, {0, -5, -10, -15}, {MIN, MAX, MIN, MAX - 10}};
    for (const Move &v : on_a) {
        p = m.move(l, v.px, v.py);
        EXPECT_EQ(p.gauge, 0) << v.px << "," << v.py;
        EXPECT_EQ(p.x, v.x) << v.px << "," << v.py;
        EXPECT_EQ(p.y, v.y) << v.px << "," << v.py;
    }
    p = m.release(l, 70, 70);
    EXPECT_EQ(p.gauge, 0);
    EXPECT_EQ(p.x, 60);
    EXPECT_FALSE(m.held());
    EXPECT_EQ(m.move(l, 70, 70).gauge, -1);

    // pressed on the enlarged b, dragged out of it: floored, so the
    // pixels left of its edge are -1, -2, ..., not 0
    p = m.press(l, 61, 61);
    EXPECT_EQ(p.gauge, 1);
    struct Move on_b[] = {{59, 60, -1, 0}, {58, 59, -1, -1}, {57, 58, -2, -1}, {10, 10, -25, -25},
                          {160, 110, 50, 25}, {359, 159, 149, 49}, {MAX, MIN, 1073741793, -1073741854}};
    for (const Move &v : on_b) {
        p = m.move(l, v.px, v.py);
        EXPECT_EQ(p.gauge, 1) << v.px << "," << v.py;
        EXPECT_EQ(p.x, v.x) << v.px << "," << v.py;
        EXPECT_EQ(p.y, v.y) << v.px << "," << v.py;
    }
    // a press while held starts afresh where it lands
    EXPECT_EQ(m.press(l, 350, 50).gauge, 2);
    EXPECT_EQ(m.move(l, 20, 20).gauge, 2);
    m.release(l, 0, 0);

    // a press on the bare panel holds nothing
    EXPECT_EQ(m.press(l, 200, 200).gauge, -1);
    EXPECT_FALSE(m.held());
    EXPECT_EQ(m.move(l, 20, 20).gauge, -1);
    EXPECT_EQ(m.release(l, 20, 20).gauge, -1);
    EXPECT_EQ(kx::to_gauge(l, 3, 20, 20).gauge, -1);
    EXPECT_EQ(kx::to_gauge(l, -2, 20, 20).gauge, -1);
}

TEST(PanelLayout, TheDefaultPanelHoldsEveryGaugeApartAndInsideOverItsPlate)
{
    kx::PanelFile file;
    std::string error;
    ASSERT_TRUE(kx::read_panel(std::string(KX_SOURCE_DIR) + "/panels/default.panel", file, error)) << error;
    const std::pair<std::string, std::string> backgrounds[] = {
        {"kx_audiopanel", "audio_panel/face.bmp"}, {"kx_ASI", "airspeed_indicator/face.bmp"},
        {"kx_DG", "directional_gyro/housing.bmp"}, {"kx_altimeter", "altimeter/face.bmp"},
        {"kx_quadrant", "control_quadrant/face.bmp"},
    };
    ASSERT_EQ(file.gauges.size(), 5u);
    std::vector<kx::GaugeSize> native;
    std::vector<kx::GaugeArea> area(5);
    for (const kx::PanelGauge &g : file.gauges) {
        bool known = false;
        for (const auto &[module, bitmap] : backgrounds)
            if (g.module == module)
                native.push_back(bitmap_size(bitmap)), known = true;
        ASSERT_TRUE(known) << g.module;
    }
    kx::PanelLayout l;
    ASSERT_TRUE(kx::lay_out(file, native, l, error)) << error;
    // its plate, the panel's size
    ASSERT_TRUE(l.plate);
    EXPECT_EQ(l.plate->width, l.width);
    EXPECT_EQ(l.plate->height, l.height);
    for (size_t i = 0; i < 5; i++) {
        const kx::GaugeArea &a = l.gauges[i];
        for (size_t k = 0; k < 5; k++)
            if (file.gauges[i].module == backgrounds[k].first)
                area[k] = a;
        EXPECT_LE(a.x + a.width, l.width) << file.gauges[i].module;
        EXPECT_LE(a.y + a.height, l.height) << file.gauges[i].module;
        for (size_t j = 0; j < i; j++) {
            const kx::GaugeArea &b = l.gauges[j];
            bool apart = a.x >= b.x + b.width || b.x >= a.x + a.width || a.y >= b.y + b.height || b.y >= a.y + a.height;
            EXPECT_TRUE(apart) << file.gauges[i].module << " and " << file.gauges[j].module;
        }
    }
    const kx::GaugeArea &audio = area[0], &asi = area[1], &dg = area[2], &alt = area[3], &quad = area[4];
    // the row, left to right, its dial centres on one line (the pivot pixels
    // (78, 78) of the airspeed indicator, (81, 78) of the gyro, (79, 79) of
    // the altimeter); the audio panel above it, the quadrant beside it
    EXPECT_LT(asi.x, dg.x);
    EXPECT_LT(dg.x, alt.x);
    EXPECT_EQ(asi.y + 78, dg.y + 78);
    EXPECT_EQ(alt.y + 79, dg.y + 78);
    EXPECT_LE(audio.y + audio.height, dg.y);
    EXPECT_GE(audio.x, asi.x);
    EXPECT_LE(audio.x + audio.width, alt.x + alt.width);
    EXPECT_GE(quad.x, alt.x + alt.width);
    // the round instruments at their own sizes, which are one scale
    EXPECT_FALSE(asi.scaled());
    EXPECT_FALSE(dg.scaled());
    EXPECT_FALSE(alt.scaled());
}
