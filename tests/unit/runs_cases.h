// Pictures for the runs' tests, native and in node: pairs of panel
// pictures as the host draws them, the one shown before and the one now,
// with gauge-like areas where they differ by needles, flat patches, lone
// pixels and noise, from a fixed seed.
#ifndef KX_TESTS_RUNS_CASES_H
#define KX_TESTS_RUNS_CASES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "changes.h"
#include "compose.h"

struct RunsCase {
    std::string name;
    kx::Canvas before, now;             // before empty: nothing shown yet
    std::vector<kx::Box> areas;
};

/* A small generator with the same numbers on every machine. */
struct Rand {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
};

inline kx::Canvas canvas(int32_t w, int32_t h, uint32_t colour)
{
    kx::Canvas c;
    kx::fill(c, w, h, colour);
    return c;
}

inline uint32_t &pixel(kx::Canvas &c, int32_t x, int32_t y)
{
    return c.pixels[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)];
}

/* `before` and a copy of it changed in `areas`: in each, with a seed of its
 * own, strokes of one of a few colours (as needles and flat art change),
 * lone pixels and, with `noise`, any colour anywhere in it. */
inline RunsCase changed_case(std::string name, int32_t w, int32_t h, std::vector<kx::Box> areas, uint32_t seed,
                             bool noise)
{
    Rand r{seed};
    RunsCase c{std::move(name), canvas(w, h, 0xFF2E3033u), {}, std::move(areas)};
    for (uint32_t &p : c.before.pixels)
        if (r.below(4) == 0)
            p = 0xFF000000u | (r.next() & 0x0F0F0Fu);
    c.now = c.before;
    const uint32_t palette[] = {0xFFFFFFFFu, 0xFF000000u, 0xFFE0A010u, 0x80FF0000u};
    for (const kx::Box &a0 : c.areas) {
        kx::Box a = kx::clip(a0, w, h);
        if (a.empty())
            continue;
        int32_t aw = a.x1 - a.x0, ah = a.y1 - a.y0;
        for (int stroke = 0; stroke < 4; stroke++) {
            uint32_t colour = palette[r.below(4)];
            int32_t y = a.y0 + r.below(ah), x = a.x0 + r.below(aw), len = 1 + r.below(aw);
            for (int32_t i = 0; i < len && x + i < a.x1; i++)
                pixel(c.now, x + i, y) = colour;
        }
        pixel(c.now, a.x0 + r.below(aw), a.y0 + r.below(ah)) ^= 0x00010000u;
        if (noise)
            for (int32_t y = a.y0; y < a.y1; y++)
                for (int32_t x = a.x0; x < a.x1; x++)
                    if (r.below(3) == 0)
                        pixel(c.now, x, y) = r.next() | 0xFF000000u;
    }
    return c;
}

/* The cases both the native test and the page's decoder run. */
inline std::vector<RunsCase> runs_cases()
{
    std::vector<RunsCase> cases;
    cases.push_back({"one pixel", canvas(1, 1, 0xFF000000u), canvas(1, 1, 0xFFFFFFFFu), {{0, 0, 1, 1}}});
    cases.push_back({"no change", canvas(9, 5, 0xFF102030u), canvas(9, 5, 0xFF102030u), {{0, 0, 9, 5}}});
    cases.push_back({"first picture", {}, canvas(7, 3, 0xFF445566u), {}});
    pixel(cases.back().now, 6, 2) = 0xFF000001u;
    cases.push_back(changed_case("a row", 33, 1, {{0, 0, 33, 1}}, 1, false));
    cases.push_back(changed_case("a column", 1, 31, {{0, 0, 1, 31}}, 2, false));
    cases.push_back(changed_case("odd sizes", 37, 23, {{3, 2, 14, 19}, {20, 5, 35, 22}}, 3, false));
    cases.push_back(changed_case("noise", 29, 17, {{0, 0, 29, 17}}, 4, true));
    cases.push_back(changed_case("at the edges", 40, 30, {{-5, -5, 12, 9}, {30, 20, 50, 40}}, 5, false));
    cases.push_back(changed_case("overlapping gauges", 64, 48, {{4, 4, 30, 30}, {20, 20, 60, 44}}, 6, true));
    // a fill over many rows
    cases.push_back({"a wide first picture", {}, canvas(50, 4, 0xFF6070F0u), {}});
    pixel(cases.back().now, 49, 3) = 0xFF000001u;
    cases.push_back(changed_case("wide noise", 75, 9, {{0, 0, 75, 9}}, 8, true));
    // copies over many rows, long and short: every pixel of its boxes new
    cases.push_back({"every pixel new", canvas(45, 6, 0xFF2E3033u), canvas(45, 6, 0xFF2E3033u),
                     {{3, 1, 40, 5}, {5, 5, 25, 6}}});
    {
        Rand r{9};
        for (const kx::Box &a : cases.back().areas)
            for (int32_t y = a.y0; y < a.y1; y++)
                for (int32_t x = a.x0; x < a.x1; x++)
                    pixel(cases.back().now, x, y) = r.next() | 0xFF000000u;
    }
    cases.push_back(changed_case("a panel", 848, 316, {{31, 24, 525, 111}, {24, 132, 181, 289}, {197, 129, 360, 292},
                                                       {376, 132, 533, 289}, {565, 92, 824, 292}}, 7, false));
    return cases;
}

#endif
