// The panel host's drawing of turned and scaled bitmaps (host/panel/render.h),
// compiled natively: quarter turns are plain copies, other turns are
// filtered with the see-through outline, shrinking averages, windows clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render.h"

namespace {

constexpr uint32_t RED = 0xFFC83214u, WHITE = 0xFFF4F4F0u, DIAL = 0xFF434949u, DARK = 0xFF101010u;

kx::Bitmap bitmap(int32_t w, int32_t h, const std::vector<uint32_t> &pixels)
{
    kx::Bitmap b;
    b.width = w, b.height = h, b.pixels = pixels;
    return b;
}

kx::Image image(int32_t w, int32_t h, uint32_t fill)
{
    kx::Image img;
    img.width = w, img.height = h;
    img.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
    return img;
}

int alpha(uint32_t p) { return static_cast<int>(p >> 24); }
int red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

// A needle-like bitmap, 5 x 3, pivot (1, 1), one see-through pixel.
const kx::Bitmap arrow = bitmap(5, 3, {0, RED, RED, 0, 0,
                                       DARK, DARK, WHITE, WHITE, WHITE,
                                       0, RED, 0, 0, 0});

}

TEST(HostRender, QuarterTurnsAreCopiesPixelForPixel)
{
    // pivot pixel (1, 1) on gauge pixel (5, 5); the bitmap pixel (bx, by)
    // lands at 5 + (bx - 1, by - 1) turned clockwise by k quarters
    struct Case { double degrees; int k; } cases[] = {{0, 0}, {90, 1}, {180, 2}, {270, 3}, {-90, 3}, {450, 1}, {-720, 0}};
    for (const Case &c : cases) {
        kx::Image got = image(11, 11, DIAL);
        kx::draw_turned(got, arrow, {1, 1}, 5.5, 5.5, c.degrees, 1.0, 1.0, nullptr, 0, 0);
        kx::Image want = image(11, 11, DIAL);
        for (int by = 0; by < arrow.height; by++)
            for (int bx = 0; bx < arrow.width; bx++) {
                int dx = bx - 1, dy = by - 1;
                for (int i = 0; i < c.k; i++) {
                    int t = dx;
                    dx = -dy, dy = t;
                }
                if (uint32_t p = arrow.at(bx, by))
                    want.pixels[static_cast<size_t>((5 + dy) * 11 + 5 + dx)] = p;
            }
        EXPECT_EQ(got.pixels, want.pixels) << c.degrees << " degrees";
    }
}

TEST(HostRender, TurnedEdgesAreFilteredWithTheirOutline)
{
    // a 9 x 9 red square turned 30 degrees about its middle
    kx::Bitmap square = bitmap(9, 9, std::vector<uint32_t>(81, RED));
    kx::Image alone = image(21, 21, 0), over = image(21, 21, DIAL);
    kx::draw_turned(alone, square, {4, 4}, 10.5, 10.5, 30.0, 1.0, 1.0, nullptr, 0, 0);
    kx::draw_turned(over, square, {4, 4}, 10.5, 10.5, 30.0, 1.0, 1.0, nullptr, 0, 0);
    int partial = 0;
    for (size_t i = 0; i < alone.pixels.size(); i++) {
        uint32_t a = alone.pixels[i], o = over.pixels[i];
        if (a == 0) {
            EXPECT_EQ(o, DIAL) << i;
            continue;
        }
        // over nothing an edge pixel is red with less coverage, not darker
        EXPECT_EQ(a & 0xFFFFFFu, RED & 0xFFFFFFu) << i;
        EXPECT_EQ(alpha(o), 255) << i;
        if (alpha(a) < 255) {
            partial++;
            // over the dial it lies between the two by its coverage
            double t = alpha(a) / 255.0;
            EXPECT_NEAR(red(o), t * red(RED) + (1 - t) * red(DIAL), 1.0) << i;
        }
    }
    EXPECT_EQ(alone.at(10, 10), RED);
    EXPECT_EQ(alone.at(12, 8), RED);
    EXPECT_GT(partial, 20);
}

TEST(HostRender, TurnedLinesKeepTheirWeightAlongTheirLength)
{
    // a line one pixel thick, turned 20 degrees: every column it crosses
    // holds the same amount of it, where a nearest-pixel copy holds one or
    // two whole pixels by turns
    kx::Bitmap line = bitmap(41, 3, std::vector<uint32_t>(123, 0));
    for (int x = 0; x < 41; x++)
        line.pixels[static_cast<size_t>(41 + x)] = WHITE;
    kx::Image img = image(61, 61, 0);
    kx::draw_turned(img, line, {20, 1}, 30.5, 30.5, 20.0, 1.0, 1.0, nullptr, 0, 0);
    std::vector<double> sums;
    for (int x = 16; x <= 44; x++) {
        double sum = 0;
        for (int y = 0; y < 61; y++)
            sum += alpha(img.at(x, y)) / 255.0;
        sums.push_back(sum);
    }
    auto [lo, hi] = std::minmax_element(sums.begin(), sums.end());
    double weight = 1.0 / std::cos(20.0 * 3.14159265358979 / 180.0);
    EXPECT_GT(*lo, 0.94 * weight);
    EXPECT_LT(*hi, 1.06 * weight);
}

TEST(HostRender, ShrunkBitmapsAverageEverySourcePixel)
{
    // columns white, white, white, dark over and over, drawn at a quarter:
    // each gauge pixel is three parts white to one dark, where one sample
    // per pixel would see white or a half mix
    std::vector<uint32_t> px(16 * 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            px[static_cast<size_t>(y * 16 + x)] = x % 4 == 3 ? DARK : WHITE;
    kx::Bitmap stripes = bitmap(16, 16, px);
    kx::Image img = image(8, 8, 0);
    kx::draw_turned(img, stripes, {8, 8}, 4.0, 4.0, 0.0, 0.25, 0.25, nullptr, 0, 0);
    int want = static_cast<int>(std::lround(0.75 * green(WHITE) + 0.25 * green(DARK)));
    for (int y = 3; y < 5; y++)
        for (int x = 3; x < 5; x++) {
            EXPECT_EQ(alpha(img.at(x, y)), 255);
            EXPECT_NEAR(green(img.at(x, y)), want, 1) << x << "," << y;
        }
    EXPECT_EQ(img.at(0, 0), 0u);
}

TEST(HostRender, WindowsClipAndAnyNumbersAreSafe)
{
    // a window open in its left half only, at (2, 2)
    std::vector<uint32_t> w(36, 0);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 3; x++)
            w[static_cast<size_t>(y * 6 + x)] = 0xFF010101u;
    kx::Bitmap window = bitmap(6, 6, w);
    kx::Bitmap square = bitmap(9, 9, std::vector<uint32_t>(81, RED));
    kx::Image img = image(10, 10, 0);
    kx::draw_turned(img, square, {4, 4}, 5.0, 5.0, 37.0, 1.0, 1.0, &window, 2, 2);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(img.at(x, y) != 0, x >= 2 && x < 5 && y >= 2 && y < 8) << x << "," << y;

    // turns, scales and places far out of the ordinary: what lands on the
    // image is drawn, what does not leaves it as it was
    struct Case { double gx, gy, degrees, zoom; uint32_t middle; bool all_red; } cases[] = {
        {5, 5, 1e300, 1.0, RED, false},  {5, 5, 12.0, 1e-300, DIAL, false}, {5, 5, 12.0, 1e300, RED, true},
        {1e18, -1e18, 45.0, 1.0, DIAL, false}, {5, 5, 0.0, 3.5, RED, true},
    };
    for (const Case &c : cases) {
        kx::Image out = image(10, 10, DIAL);
        kx::draw_turned(out, square, {4, 4}, c.gx, c.gy, c.degrees, c.zoom, c.zoom, nullptr, 0, 0);
        EXPECT_EQ(out.at(5, 5), c.middle) << c.gx << " " << c.degrees << " " << c.zoom;
        bool all_red = std::all_of(out.pixels.begin(), out.pixels.end(), [](uint32_t p) { return p == RED; });
        bool untouched = std::all_of(out.pixels.begin(), out.pixels.end(), [](uint32_t p) { return p == DIAL; });
        EXPECT_EQ(all_red, c.all_red) << c.gx << " " << c.degrees << " " << c.zoom;
        if (c.middle == DIAL) {
            EXPECT_TRUE(untouched) << c.gx << " " << c.degrees << " " << c.zoom;
        }
    }
}

TEST(HostRender, DrawingsCutByTheImageEdgesMatchTheUncutOnes)
{
    // the arrow, with a half-covered pixel, drawn hanging over each edge of
    // a small image (and over its corners) is pixel for pixel the same part
    // of the drawing on an image large enough to hold all of it
    kx::Bitmap half = arrow;
    half.pixels[3] = 0x80FFFFFFu;
    constexpr int SMALL = 6, BIG = 20, AT = 7;      // the small image at (AT, AT) in the big one
    struct Case { double degrees; int gx, gy; } cases[] = {
        {0, 0, 3}, {90, 3, 0}, {180, 5, 3}, {270, 3, 5}, {90, 0, 0}, {180, 6, 5}, {30, 0, 3}, {-150, 5, 5},
    };
    for (const Case &c : cases) {
        kx::Image small = image(SMALL, SMALL, DIAL), big = image(BIG, BIG, DIAL);
        kx::draw_turned(small, half, {1, 1}, c.gx + 0.5, c.gy + 0.5, c.degrees, 1.0, 1.0, nullptr, 0, 0);
        kx::draw_turned(big, half, {1, 1}, AT + c.gx + 0.5, AT + c.gy + 0.5, c.degrees, 1.0, 1.0, nullptr, 0, 0);
        int drawn = 0;
        for (int y = 0; y < SMALL; y++)
            for (int x = 0; x < SMALL; x++) {
                EXPECT_EQ(small.at(x, y), big.at(AT + x, AT + y)) << c.degrees << " at " << x << "," << y;
                drawn += small.at(x, y) != DIAL;
            }
        EXPECT_GT(drawn, 0) << c.degrees;
    }
    // unturned, the half-covered pixel (3, 0) lies over the dial by half
    kx::Image img = image(8, 8, DIAL);
    kx::draw_turned(img, half, {1, 1}, 2.5, 2.5, 0.0, 1.0, 1.0, nullptr, 0, 0);
    EXPECT_EQ(img.at(4, 1) >> 24, 0xFFu);
    EXPECT_NEAR(red(img.at(4, 1)), (0xFF * 128 + 0x43 * 127) / 255.0, 1.0);
    EXPECT_EQ(img.at(2, 1), RED);
}
