/*
 * The changed areas (changes.h).  Rows are compared as runs of pixels
 * first, since most rows of an area are unchanged; within a changed row only
 * the pixels left and right of the box found so far are looked at, each
 * side as one run first and pixel by pixel only when it holds a change.
 */
#include "changes.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx {

namespace {

const uint32_t *row(const PictureView &p, int32_t y)
{
    return p.pixels + static_cast<size_t>(y) * static_cast<size_t>(p.width);
}

/* Whether n pixels differ: four at a time where the machine has SSE2 (the
 * Windows C library's memcmp, under Wine, goes a byte at a time). */
bool differ(const uint32_t *a, const uint32_t *b, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(x, y)) != 0xFFFF)
            return true;
    }
#endif
    for (; i < n; i++)
        if (a[i] != b[i])
            return true;
    return false;
}

bool row_changed(const PictureView &before, const PictureView &now, int32_t y, int32_t x0, int32_t x1)
{
    return differ(row(before, y) + x0, row(now, y) + x0, static_cast<size_t>(x1 - x0));
}

/* The box of `area` (within both pictures) holding every pixel that
 * differs; empty when none does. */
Box trimmed(const PictureView &before, const PictureView &now, const Box &area)
{
    int32_t top = area.y0, bottom = area.y1;
    while (top < bottom && !row_changed(before, now, top, area.x0, area.x1))
        top++;
    if (top == bottom)
        return {};
    while (!row_changed(before, now, bottom - 1, area.x0, area.x1))
        bottom--;
    int32_t left = area.x1, right = area.x0;
    for (int32_t y = top; y < bottom; y++) {
        const uint32_t *b = row(before, y), *n = row(now, y);
        if (left > area.x0 && row_changed(before, now, y, area.x0, left))
            for (int32_t x = area.x0; x < left; x++)
                if (b[x] != n[x]) {
                    left = x;
                    break;
                }
        if (right < area.x1 && row_changed(before, now, y, right, area.x1))
            for (int32_t x = area.x1; x > right; x--)
                if (b[x - 1] != n[x - 1]) {
                    right = x;
                    break;
                }
    }
    return {left, top, right, bottom};
}

bool overlap(const Box &a, const Box &b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}

Box clip(const Box &area, int32_t width, int32_t height)
{
    Box b = {std::max(area.x0, 0), std::max(area.y0, 0), std::min(area.x1, width), std::min(area.y1, height)};
    return b.empty() ? Box{} : b;
}

void find_changes(const PictureView &before, const PictureView &now, const std::vector<Box> &areas,
                  std::vector<Box> &out)
{
    out.clear();
    if (now.empty())
        return;
    if (before.empty() || before.width != now.width || before.height != now.height) {
        out.push_back({0, 0, now.width, now.height});
        return;
    }
    for (const Box &area : areas) {
        Box a = clip(area, now.width, now.height);
        if (a.empty())
            continue;
        Box b = trimmed(before, now, a);
        if (b.empty())
            continue;
        // a box merged with one before it may now reach another: look again
        for (size_t i = 0; i < out.size();) {
            if (overlap(out[i], b)) {
                b = {std::min(b.x0, out[i].x0), std::min(b.y0, out[i].y0), std::max(b.x1, out[i].x1),
                     std::max(b.y1, out[i].y1)};
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
                i = 0;
            } else {
                i++;
            }
        }
        out.push_back(b);
    }
}

}
