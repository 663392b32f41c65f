// The panel host's rules (host/core/mapping.h) and its bitmap decoding
// (host/core/bitmap.h), compiled natively: needle tables with their stop pins
// and their run past both ends, strip offsets, clamping, hit-testing,
// non-finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "bitmap.h"
#include "mapping.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The altimeter's hundreds needle (half a turn for 500 about (79,79)) and
// the airspeed needle's six points about (78,78), as their gauges give them.
const NONLINEARITY hundreds[] = {{.pt = {79, 17}, .value = 0.0}, {.pt = {79, 144}, .value = 500.0}};
const NONLINEARITY ten_thousands[] = {{.pt = {79, 18}, .value = 0.0}, {.pt = {79, 142}, .value = 50000.0}};
const PIXPOINT dial = {79, 79};
const NONLINEARITY airspeed[] = {
    {.pt = {78, 26}, .value = 0.0},   {.pt = {106, 32}, .value = 40.0}, {.pt = {128, 97}, .value = 80.0},
    {.pt = {91, 131}, .value = 100.0}, {.pt = {48, 117}, .value = 120.0}, {.pt = {29, 83}, .value = 140.0},
};
const PIXPOINT asi_pivot = {78, 78};

double asi_direction(int i) { return kx::direction(asi_pivot, airspeed[i].pt); }

}

TEST(HostMapping, DirectionsAreClockwiseFromTwelve)
{
    struct Case { PIXPOINT to; double degrees; } cases[] = {
        {{10, 0}, 0.0}, {{20, 10}, 90.0}, {{10, 20}, 180.0}, {{0, 10}, 270.0}, {{20, 0}, 45.0}, {{10, 10}, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(kx::direction({10, 10}, c.to), c.degrees, 1e-12) << c.to.x << "," << c.to.y;
}

TEST(HostMapping, WrapKeepsEveryAngleInOneTurn)
{
    struct Case { double in, out; } cases[] = {
        {0.0, 0.0}, {360.0, 0.0}, {720.5, 0.5}, {-90.0, 270.0}, {-1e-20, 0.0}, {-720.0, 0.0},
        {1e300, std::fmod(1e300, 360.0)}, {inf, 0.0}, {-inf, 0.0}, {NaN, 0.0},
    };
    for (const Case &c : cases) {
        double w = kx::wrap_degrees(c.in);
        EXPECT_DOUBLE_EQ(w, c.out) << c.in;
        EXPECT_TRUE(w >= 0.0 && w < 360.0) << c.in;
    }
}

TEST(HostMapping, AltimeterNeedlesTurnThroughWholeCircles)
{
    // half a turn per table, carried on at the same rate past both ends
    struct Case { double altitude, degrees; } cases[] = {
        {0, 0}, {250, 90}, {500, 180}, {750, 270}, {1000, 0}, {1250, 90}, {-250, 270}, {-1000, 0},
        {100250, 90}, {-100000, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(kx::needle_angle(hundreds, 2, dial, c.altitude), c.degrees, 1e-9) << c.altitude;
    // at 500 the ten-thousands needle has turned a two-hundredth of a turn
    EXPECT_NEAR(kx::needle_angle(ten_thousands, 2, dial, 500), 1.8, 1e-9);
}

TEST(HostMapping, SegmentsOfATableAreSpreadLinearly)
{
    // inside each segment: linear between its two directions
    EXPECT_NEAR(kx::needle_angle(airspeed, 6, asi_pivot, 40), asi_direction(1), 1e-9);
    EXPECT_NEAR(kx::needle_angle(airspeed, 6, asi_pivot, 60), (asi_direction(1) + asi_direction(2)) / 2, 1e-9);
    EXPECT_NEAR(kx::needle_angle(airspeed, 6, asi_pivot, 130), (asi_direction(4) + asi_direction(5)) / 2, 1e-9);
}

TEST(HostMapping, AScaleRunsOnToItsPinARateTurnsOn)
{
    // The airspeed table turns less than a whole turn and ends at 140: past
    // it the needle keeps the 120-140 segment's rate, so the red line at 160
    // reads 160 and not 140, up to the stop pin 10 degrees short of the 0.
    double rate = (asi_direction(5) - asi_direction(4)) / 20.0;
    double pin = 350.0;
    struct Case { double knots, degrees; } past[] = {
        {140.0, asi_direction(5)}, {150.0, asi_direction(5) + 10 * rate}, {160.0, asi_direction(5) + 20 * rate},
        {140.0 + (pin - asi_direction(5)) / rate, pin}, {200.0, pin}, {400.0, pin}, {1e300, pin},
    };
    for (const Case &c : past)
        EXPECT_NEAR(kx::needle_angle(airspeed, 6, asi_pivot, c.knots), c.degrees, 1e-9) << c.knots;
    EXPECT_NEAR(kx::needle_angle(airspeed, 6, asi_pivot, 160.0), 310.77, 0.01);
    EXPECT_NEAR(kx::needle_angle(airspeed, 6, asi_pivot, 176.0), 348.1, 0.1);
    // below the first entry it rests on it
    for (double v : {0.0, -0.5, -10.0, -1e300})
        EXPECT_NEAR(kx::needle_angle(airspeed, 6, asi_pivot, v), asi_direction(0), 1e-9) << v;
    // A quarter-turn scale of two entries, 9 degrees a unit from 3 o'clock:
    // past its end it runs on to its pin at 80 degrees (a turn less 10 from
    // the first entry), below its start it rests at 3 o'clock.
    const NONLINEARITY quarter[] = {{.pt = {20, 10}, .value = 0.0}, {.pt = {10, 20}, .value = 10.0}};
    EXPECT_NEAR(kx::needle_angle(quarter, 2, {10, 10}, 20.0), 270.0, 1e-9);
    EXPECT_NEAR(kx::needle_angle(quarter, 2, {10, 10}, 38.0), 72.0, 1e-9);
    EXPECT_NEAR(kx::needle_angle(quarter, 2, {10, 10}, 50.0), 80.0, 1e-9);
    EXPECT_NEAR(kx::needle_angle(quarter, 2, {10, 10}, -30.0), 90.0, 1e-9);
    // A scale whose last entry already stands past where the pin would be
    // (355 degrees from its first), one whose last segment's values fall,
    // and one whose last segment has no rate, all stay at the last entry.
    const NONLINEARITY nearly_round[] = {{.pt = {10, 0}, .value = 0.0}, {.pt = {10, 20}, .value = 10.0},
                                         {.pt = {9, 0}, .value = 20.0}};
    double end = kx::needle_angle(nearly_round, 3, {10, 10}, 20.0);
    EXPECT_GT(end, 350.0);
    EXPECT_NEAR(kx::needle_angle(nearly_round, 3, {10, 10}, 30.0), end, 1e-9);
    const NONLINEARITY falling[] = {{.pt = {10, 0}, .value = 0.0}, {.pt = {20, 10}, .value = 10.0},
                                    {.pt = {10, 20}, .value = 5.0}};
    EXPECT_NEAR(kx::needle_angle(falling, 3, {10, 10}, 12.0), 180.0, 1e-9);
    const NONLINEARITY flat_end[] = {{.pt = {10, 0}, .value = 0.0}, {.pt = {20, 10}, .value = 10.0},
                                     {.pt = {10, 20}, .value = 10.0}};
    EXPECT_NEAR(kx::needle_angle(flat_end, 3, {10, 10}, 12.0), 180.0, 1e-9);
    const NONLINEARITY slanted[] = {{.pt = {0, 0}, .value = 0.0}, {.pt = {20, 20}, .value = 180.0}};
    EXPECT_NEAR(kx::needle_angle(slanted, 2, {10, 10}, 360.0), 315.0, 1e-9);
    EXPECT_NEAR(kx::needle_angle(slanted, 2, {10, 10}, -90.0), 225.0, 1e-9);
    // points on one line but the same side of the pivot turn 0: no rate
    const NONLINEARITY same_side[] = {{.pt = {20, 10}, .value = 0.0}, {.pt = {30, 10}, .value = 10.0}};
    EXPECT_NEAR(kx::needle_angle(same_side, 2, {10, 10}, 50.0), 90.0, 1e-9);
    // three entries of a whole turn and more go on past their ends
    const NONLINEARITY round[] = {{.pt = {10, 0}, .value = 0.0}, {.pt = {10, 20}, .value = 180.0},
                                  {.pt = {20, 10}, .value = 450.0}};
    EXPECT_NEAR(kx::needle_angle(round, 3, {10, 10}, 540.0), 180.0, 1e-9);
}

TEST(HostMapping, ASegmentTurnsClockwiseEvenAcrossTwelve)
{
    // from 3 o'clock to 12 is three quarters of a turn clockwise, not a
    // quarter back
    const NONLINEARITY table[] = {{.pt = {20, 10}, .value = 0.0}, {.pt = {10, 0}, .value = 3.0}};
    EXPECT_NEAR(kx::needle_angle(table, 2, {10, 10}, 1.0), 180.0, 1e-9);
    EXPECT_NEAR(kx::needle_angle(table, 2, {10, 10}, 2.0), 270.0, 1e-9);
    // two entries in one direction turn 0: the needle stays there
    const NONLINEARITY still[] = {{.pt = {20, 10}, .value = 0.0}, {.pt = {30, 10}, .value = 10.0}};
    EXPECT_NEAR(kx::needle_angle(still, 2, {10, 10}, 5.0), 90.0, 1e-9);
    EXPECT_NEAR(kx::needle_angle(still, 2, {10, 10}, 500.0), 90.0, 1e-9);
}

TEST(HostMapping, DegenerateTablesAndValuesHaveDefinedAngles)
{
    // NaN and the infinities: the first entry, here at 3 o'clock
    const NONLINEARITY quarter[] = {{.pt = {20, 10}, .value = 0.0}, {.pt = {10, 20}, .value = 10.0}};
    for (double v : {NaN, inf, -inf})
        EXPECT_DOUBLE_EQ(kx::needle_angle(quarter, 2, {10, 10}, v), 90.0) << v;
    EXPECT_DOUBLE_EQ(kx::needle_angle(quarter, 2, {10, 10}, 5.0), 135.0);
    // the hundreds needle at 1e308 feet: (1e308 - 0) * 0.36 is finite, so
    // it points somewhere in the turn
    double far = kx::needle_angle(hundreds, 2, dial, 1e308);
    EXPECT_TRUE(far >= 0.0 && far < 360.0);
    // a half-turn rate over 1e-300 values whose angle overflows: the first entry
    const NONLINEARITY steep[] = {{.pt = {20, 10}, .value = 0.0}, {.pt = {0, 10}, .value = 1e-300}};
    EXPECT_DOUBLE_EQ(kx::needle_angle(steep, 2, {10, 10}, 1e10), 90.0);
    // two entries with one value: no rate, the needle stays at the entry
    const NONLINEARITY flat[] = {{.pt = {20, 10}, .value = 5.0}, {.pt = {0, 10}, .value = 5.0}};
    EXPECT_DOUBLE_EQ(kx::needle_angle(flat, 2, {10, 10}, 100.0), 90.0);
    // a table of one entry points there; no table leaves the bitmap at 3 o'clock
    EXPECT_DOUBLE_EQ(kx::needle_angle(hundreds + 1, 1, dial, 123.0), 180.0);
    EXPECT_DOUBLE_EQ(kx::needle_angle(nullptr, 0, dial, 123.0), 90.0);
}

TEST(HostMapping, StripPointOfTheValueStandsInTheWindowMiddle)
{
    // the altimeter's strips: 431 rows in a 20-row window over 949 to 1071
    struct Case { double setting, offset; } cases[] = {
        {949, 10}, {1071, 10 - 431}, {1010, 10 - 215.5}, {900, 10}, {1200, -421},
        {NaN, 10}, {inf, -421}, {-inf, 10}, {-1e308, 10},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(kx::strip_offset(c.setting, 949, 1071, 431, 20), c.offset) << c.setting;
    // the figure for 1013 (3.5 rows a millibar from 948 at row 0) stands
    // within 3.5 rows of the middle line
    double middle_row = 10 - kx::strip_offset(1013, 949, 1071, 431, 20);
    EXPECT_NEAR(middle_row, (1013 - 948) * 3.5, 3.5);
}

TEST(HostMapping, StripAxisWithoutRangeStandsAsDrawn)
{
    for (double v : {0.0, 5.0, -5.0, NaN, inf})
        EXPECT_DOUBLE_EQ(kx::strip_offset(v, 0, 0, 22, 20), 0.0) << v;
    EXPECT_DOUBLE_EQ(kx::strip_offset(3, 7, 7, 22, 20), 0.0);
    // a range given the other way round runs the other way
    EXPECT_DOUBLE_EQ(kx::strip_offset(10, 10, 0, 100, 20), 10.0);
    EXPECT_DOUBLE_EQ(kx::strip_offset(0, 10, 0, 100, 20), -90.0);
    // a range that is not finite: the value's place is not a number, so
    // the picture's start stands in the middle as at the minimum
    EXPECT_DOUBLE_EQ(kx::strip_offset(3, -inf, inf, 100, 20), 10.0);
    EXPECT_DOUBLE_EQ(kx::strip_offset(3, NaN, 7, 100, 20), 10.0);
}

TEST(HostMapping, IconValuesTruncateAndClamp)
{
    struct Case { double value; uint32_t count; int32_t image; } cases[] = {
        {0, 2, 0}, {0.99, 2, 0}, {1, 2, 1}, {1.7, 2, 1}, {5, 2, 1}, {-0.5, 2, 0}, {-3, 4, 0}, {2.999, 4, 2},
        {NaN, 4, 0}, {inf, 4, 3}, {-inf, 4, 0}, {1e300, 4, 3}, {3e9, 4, 3}, {7, 0, 0}, {7, 1, 0},
        // counts past the signed 32-bit range stop at its top image
        {1e300, 0xFFFFFFFFu, INT32_MAX}, {3e9, 0xFFFFFFFFu, INT32_MAX}, {inf, 0x80000000u, INT32_MAX},
        {2147483646.5, 0x80000000u, 2147483646}, {2e9, 0xFFFFFFFFu, 2000000000}, {NaN, 0xFFFFFFFFu, 0},
        {-1e300, 0xFFFFFFFFu, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kx::icon_image(c.value, c.count), c.image) << c.value << " of " << c.count;
}

TEST(HostMapping, SliderAndSpriteOffsetsAreValueTimesScale)
{
    const double throttle = -174.0 / 16384.0;
    EXPECT_DOUBLE_EQ(kx::slider_offset(8192, throttle), -87.0);
    EXPECT_DOUBLE_EQ(kx::slider_offset(16384, throttle), -174.0);
    EXPECT_DOUBLE_EQ(kx::slider_offset(1e300, 0.0), 0.0);
    for (double v : {NaN, inf, -inf, 1e300})
        EXPECT_DOUBLE_EQ(kx::slider_offset(v, v == 1e300 ? 1e10 : 0.5), 0.0) << v;
    EXPECT_DOUBLE_EQ(kx::slider_offset(inf, 0.0), 0.0);

    EXPECT_NEAR(kx::sprite_rotation(1, 1), 57.29577951308232, 1e-12);
    EXPECT_NEAR(kx::sprite_rotation(-17, 1), kx::wrap_degrees(-17 * 180 / M_PI), 1e-9);
    EXPECT_NEAR(kx::sprite_rotation(M_PI, 1), 180.0, 1e-12);
    for (double v : {NaN, inf, -inf})
        EXPECT_DOUBLE_EQ(kx::sprite_rotation(v, 1), 0.0) << v;
}

TEST(HostMapping, NearestPixelIsBoundedAndDefined)
{
    struct Case { double offset; int32_t pixel; } cases[] = {
        {-173.92, -174}, {-87.0, -87}, {0.5, 1}, {-0.5, 0}, {0.49, 0}, {NaN, 0},
        {1e300, 16777216}, {inf, 16777216}, {-inf, -16777216}, {-3e9, -16777216},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kx::nearest_pixel(c.offset), c.pixel) << c.offset;
}

TEST(HostMapping, HitTestTakesTheFirstChildHoldingThePoint)
{
    // the altimeter's knob halves, column 13 between them, then an
    // overlapping third box and a child after the end record
    const MOUSERECT table[] = {
        {.rect_type = MOUSE_RECT_PARENT},
        {.rect_type = MOUSE_RECT_CHILD, .relative_box = {0, 113, 13, 25}},
        {.rect_type = MOUSE_RECT_CHILD, .relative_box = {14, 113, 13, 25}},
        {.rect_type = MOUSE_RECT_CHILD, .relative_box = {20, 100, 50, 50}},
        {.rect_type = MOUSE_RECT_END_PARENT, .relative_box = {0, 0, 200, 200}},
        {.rect_type = MOUSE_RECT_EOL},
        {.rect_type = MOUSE_RECT_CHILD, .relative_box = {0, 0, 200, 200}},
    };
    const size_t n = sizeof table / sizeof table[0];
    struct Case { int32_t x, y, hit; } cases[] = {
        {0, 113, 1}, {12, 137, 1}, {13, 120, -1}, {14, 113, 2}, {26, 137, 2}, {27, 120, 3}, {20, 120, 2},
        {0, 112, -1}, {0, 138, -1}, {-1, 120, -1}, {5, 5, -1}, {69, 149, 3}, {70, 149, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kx::hit_test(table, n, c.x, c.y), c.hit) << c.x << "," << c.y;
    // the record count bounds the walk as well as the end record
    EXPECT_EQ(kx::hit_test(table, 2, 14, 113), -1);

    // a box at the edge of the 32-bit range does not wrap around
    const MOUSERECT edge[] = {
        {.rect_type = MOUSE_RECT_CHILD, .relative_box = {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX}},
        {.rect_type = MOUSE_RECT_CHILD, .relative_box = {INT32_MIN, INT32_MIN, -5, 10}},
    };
    EXPECT_EQ(kx::hit_test(edge, 2, INT32_MAX, INT32_MAX), 0);
    EXPECT_EQ(kx::hit_test(edge, 2, INT32_MIN, INT32_MIN), -1);
}

namespace {

// A bitmap resource block: 40-byte header, palette, rows.
std::vector<uint8_t> dib(int32_t width, int32_t height, uint16_t depth, uint32_t colours,
                         const std::vector<uint32_t> &palette, const std::vector<uint8_t> &bits)
{
    std::vector<uint8_t> d(40);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            d[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    d[12] = 1;
    d[14] = static_cast<uint8_t>(depth);
    put32(32, colours);
    for (uint32_t c : palette)
        for (int i = 0; i < 4; i++)
            d.push_back(static_cast<uint8_t>(c >> (8 * i)));     // B, G, R, 0
    d.insert(d.end(), bits.begin(), bits.end());
    return d;
}

}

TEST(HostBitmap, EightBitRowsAreBottomUpAndPadded)
{
    // 3 x 2, rows of 3 bytes padded to 4; palette 0 black, 1 red, 2 (1,1,1)
    std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x010101};
    std::vector<uint8_t> bits = {1, 0, 2, 9, /* bottom row */ 2, 2, 1, 9 /* top row */};
    std::vector<uint8_t> block = dib(3, 2, 8, 3, palette, bits);
    kx::Bitmap b;
    std::string why;
    ASSERT_TRUE(kx::decode_dib(block.data(), block.size(), b, why)) << why;
    ASSERT_EQ(b.width, 3);
    ASSERT_EQ(b.height, 2);
    EXPECT_EQ(b.at(0, 0), 0xFF010101u);
    EXPECT_EQ(b.at(2, 0), 0xFFFF0000u);
    EXPECT_EQ(b.at(0, 1), 0xFFFF0000u);
    EXPECT_EQ(b.at(1, 1), 0u);             // pure black: see-through
    EXPECT_EQ(b.at(3, 0), 0u);             // outside
    EXPECT_EQ(b.at(-1, 0), 0u);

    // the same rows stored top-down under a negative height
    std::vector<uint8_t> flipped = dib(3, -2, 8, 3, palette, {2, 2, 1, 0, 1, 0, 2, 0});
    ASSERT_TRUE(kx::decode_dib(flipped.data(), flipped.size(), b, why)) << why;
    EXPECT_EQ(b.at(2, 0), 0xFFFF0000u);
    EXPECT_EQ(b.at(1, 1), 0u);

    // an index past a short palette is see-through rather than a read past it
    std::vector<uint8_t> past = dib(1, 1, 8, 2, {0xFF0000, 0x00FF00}, {7, 0, 0, 0});
    ASSERT_TRUE(kx::decode_dib(past.data(), past.size(), b, why)) << why;
    EXPECT_EQ(b.at(0, 0), 0u);
}

TEST(HostBitmap, TwentyFourBitAndRefusals)
{
    kx::Bitmap b;
    std::string why;
    std::vector<uint8_t> rgb = dib(2, 1, 24, 0, {}, {0x30, 0x20, 0x10, 0, 0, 0, 0, 0});
    ASSERT_TRUE(kx::decode_dib(rgb.data(), rgb.size(), b, why)) << why;
    EXPECT_EQ(b.at(0, 0), 0xFF102030u);
    EXPECT_EQ(b.at(1, 0), 0u);

    std::vector<uint8_t> good = dib(3, 2, 8, 1, {0xFFFFFF}, std::vector<uint8_t>(8, 0));
    struct Case { const char *what; std::vector<uint8_t> block; } refused[] = {
        {"short rows", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"no header", std::vector<uint8_t>(good.begin(), good.begin() + 39)},
        {"4-bit", dib(2, 2, 4, 16, std::vector<uint32_t>(16, 0), {0, 0, 0, 0, 0, 0, 0, 0})},
        {"zero width", dib(0, 2, 8, 1, {0}, {})},
        {"huge", dib(100000, 1, 8, 1, {0}, {})},
        {"compressed", [] {
             std::vector<uint8_t> c = dib(1, 1, 8, 1, {0}, {0, 0, 0, 0});
             c[16] = 1;
             return c;
         }()},
    };
    for (const Case &c : refused) {
        EXPECT_FALSE(kx::decode_dib(c.block.data(), c.block.size(), b, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_TRUE(b.empty()) << c.what;
    }
}
