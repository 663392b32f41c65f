/*
 * The runs encoder (runs.h).  One pass over the box, row by row, with one
 * run open at a time: its word is kept free at the end of the output and
 * written when the run ends.  Unchanged pixels and a fill's colour are
 * scanned four at a time.  The output is grown once a row, by the most
 * a row can take, and cut to what was written at the end.
 */
#include "runs.h"

#include <string.h>

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx {

static_assert(std::endian::native == std::endian::little, "the runs' words are written as the machine holds them");

namespace {

constexpr uint32_t RUN_MAX = (1u << 30) - 1;    // the longest run a word holds
constexpr uint32_t RUN_NONE = 3;

struct Writer {
    std::string &out;
    size_t used;                        // bytes written
    uint32_t kind = RUN_NONE, count = 0, fill = 0;
    size_t op = 0;                      // where the open run's word goes

    void word(uint32_t v)
    {
        memcpy(&out[used], &v, sizeof v);
        used += sizeof v;
    }
    void room(size_t words)
    {
        size_t need = used + words * sizeof(uint32_t);
        if (out.size() < need)
            out.resize(need < 2 * out.size() ? 2 * out.size() : need);
    }
    void close()
    {
        if (kind == RUN_NONE)
            return;
        uint32_t v = count << 2 | kind;
        memcpy(&out[op], &v, sizeof v);
        kind = RUN_NONE;
    }
    void open(uint32_t k, uint32_t pixel)
    {
        close();
        kind = k;
        count = 0;
        op = used;
        word(0);
        if (k == RUN_FILL) {
            fill = pixel;
            word(run_pixel(pixel));
        }
    }
    /* One pixel more in the open run, or in a new one of its kind when it
     * is as long as a word holds. */
    void more()
    {
        if (count == RUN_MAX)
            open(kind, fill);
        count++;
    }
    /* n pixels more, likewise. */
    void more(uint32_t n)
    {
        while (n > RUN_MAX - count) {
            n -= RUN_MAX - count;
            count = RUN_MAX;
            open(kind, fill);
        }
        count += n;
    }
};

/* The first x from `x` below `end` where a[x] differs from b[x] (`end` when
 * none does): four pixels at a time where the machine has SSE2, as most of
 * a changed box is pixels left as they were. */
int32_t same_until(const uint32_t *a, const uint32_t *b, int32_t x, int32_t end)
{
#if defined(__SSE2__)
    for (; x + 4 <= end; x += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi32(p, q));
        if (mask != 0xFFFF)
            return x + std::countr_zero(static_cast<unsigned>(~mask & 0xFFFF)) / 4;
    }
#endif
    for (; x < end; x++)
        if (a[x] != b[x])
            return x;
    return end;
}

/* The first x from `x` below `end` whose pixel is not `colour`, likewise. */
int32_t colour_until(const uint32_t *a, uint32_t colour, int32_t x, int32_t end)
{
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(colour));
    for (; x + 4 <= end; x += 4) {
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x)), c));
        if (mask != 0xFFFF)
            return x + std::countr_zero(static_cast<unsigned>(~mask & 0xFFFF)) / 4;
    }
#endif
    for (; x < end; x++)
        if (a[x] != colour)
            return x;
    return end;
}

/* The runs of `box` against `b` (null: every pixel written), and with
 * `keep` (the same pixels as `b`, or null) each pixel written there too,
 * so that it then holds the picture a reader of the runs holds. */
void encode(const uint32_t *before, uint32_t *keep, const PictureView &now, const Box &box, std::string &out)
{
    int32_t w = box.x1 - box.x0;
    Writer out_w{out, out.size()};
    out_w.room(BOX_WORDS);
    out_w.word(static_cast<uint32_t>(box.x0));
    out_w.word(static_cast<uint32_t>(box.y0));
    out_w.word(static_cast<uint32_t>(w));
    out_w.word(static_cast<uint32_t>(box.y1 - box.y0));
    out_w.word(0);
    for (int32_t y = box.y0; y < box.y1; y++) {
        size_t at = static_cast<size_t>(y) * static_cast<size_t>(now.width) + static_cast<size_t>(box.x0);
        const uint32_t *n = now.pixels + at;
        const uint32_t *b = before ? before + at : nullptr;
        uint32_t *k = keep ? keep + at : nullptr;
        out_w.room(2 * static_cast<size_t>(w) + 2);
        for (int32_t x = 0; x < w; x++) {
            uint32_t p = n[x];
            if (out_w.kind == RUN_FILL && p == out_w.fill) {
                // the rest of the row's run of that colour at once
                int32_t end = colour_until(n, p, x + 1, w);
                out_w.more(static_cast<uint32_t>(end - x));
                if (k)
                    std::fill(k + x, k + end, p);
                x = end - 1;
                continue;
            }
            if (b && b[x] == p) {
                bool lone = out_w.kind == RUN_COPY && x + 1 < w && b[x + 1] != n[x + 1];
                if (lone) {
                    out_w.more();
                    out_w.word(run_pixel(p));
                    continue;
                }
                if (out_w.kind != RUN_SKIP)
                    out_w.open(RUN_SKIP, 0);
                // a skip takes every unchanged pixel after it in the row
                int32_t end = same_until(b, n, x + 1, w);
                out_w.more(static_cast<uint32_t>(end - x));
                x = end - 1;
                continue;
            }
            if (k)
                k[x] = p;
            if (x + 2 < w && n[x + 1] == p && n[x + 2] == p) {
                out_w.open(RUN_FILL, p);
                out_w.more();
                continue;
            }
            if (out_w.kind != RUN_COPY)
                out_w.open(RUN_COPY, 0);
            out_w.more();
            out_w.word(run_pixel(p));
        }
    }
    out_w.close();
    out.resize(out_w.used);
}

bool within(const PictureView &now, const Box &box)
{
    return !now.empty() && !box.empty() && box.x0 >= 0 && box.y0 >= 0 && box.x1 <= now.width && box.y1 <= now.height;
}

}

void encode_runs(const PictureView &before, const PictureView &now, const Box &box, std::string &out)
{
    if (!within(now, box))
        return;
    bool against = !before.empty() && before.width == now.width && before.height == now.height;
    encode(against ? before.pixels : nullptr, nullptr, now, box, out);
}

void encode_runs_onto(Canvas &shown, const PictureView &now, const Box &box, std::string &out)
{
    if (!within(now, box))
        return;
    size_t size = static_cast<size_t>(now.width) * static_cast<size_t>(now.height);
    if (shown.width != now.width || shown.height != now.height || shown.pixels.size() != size) {
        encode(nullptr, nullptr, now, box, out);
        shown.width = now.width;
        shown.height = now.height;
        shown.pixels.assign(now.pixels, now.pixels + size);
        return;
    }
    encode(shown.pixels.data(), shown.pixels.data(), now, box, out);
}
}
