// Decoding the DIB of a bitmap resource; see bitmap.h.
#include "bitmap.h"

namespace kx {

namespace {

uint32_t u16(const uint8_t *p) { return p[0] | (p[1] << 8); }
// Reads little-endian bytes one at a time, so the data needs no alignment. The top byte is widened
// to unsigned first, as shifting it as an int could reach the sign bit.
uint32_t u32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

uint32_t opaque(uint32_t r, uint32_t g, uint32_t b)
{
    uint32_t rgb = (r << 16) | (g << 8) | b;
    return rgb == 0 ? 0 : 0xFF000000u | rgb;
}

constexpr uint32_t BI_RGB_ = 0;

}

// `out` is emptied first, so a refused block leaves an empty bitmap and not the previous one.
bool decode_dib(const uint8_t *data, size_t size, Bitmap &out, std::string &why)
{
    out = Bitmap{};
    if (size < 40 || u32(data) < 40) {
        why = "no bitmap info header";
        return false;
    }
    uint32_t header = u32(data);
    int32_t width = static_cast<int32_t>(u32(data + 4));
    int32_t height = static_cast<int32_t>(u32(data + 8));
    uint32_t depth = u16(data + 14);
    uint32_t compression = u32(data + 16);
    uint32_t used = u32(data + 32);
    bool top_down = height < 0;
    // Negated in 64 bits, because the lowest 32-bit height has no positive counterpart.
    int64_t rows = top_down ? -static_cast<int64_t>(height) : height;
    if (width <= 0 || rows <= 0 || width > 16384 || rows > 16384) {
        why = "size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (compression != BI_RGB_) {
        why = "compressed (" + std::to_string(compression) + ")";
        return false;
    }
    if (depth != 8 && depth != 24 && depth != 32) {
        why = std::to_string(depth) + " bits per pixel";
        return false;
    }
    if (header > size) {
        why = "header longer than the block";
        return false;
    }

    size_t palette_at = header;
    // A count of 0 stands for the full 256 entries, and a larger count is held to 256, the most a
    // one-byte index can reach.
    size_t colours = depth == 8 ? (used == 0 || used > 256 ? 256 : used) : 0;
    size_t bits_at = palette_at + colours * 4;
    // Rounds a row up to whole 32-bit words: 5 pixels at 8 bits are 40 bits, which become 2 words
    // or 8 bytes.
    size_t stride = ((static_cast<size_t>(width) * depth + 31) / 32) * 4;
    // The first test must come first, or the unsigned subtraction in the second would wrap.
    if (bits_at > size || stride * static_cast<size_t>(rows) > size - bits_at) {
        why = "block too short for " + std::to_string(width) + " x " + std::to_string(rows);
        return false;
    }

    out.width = width;
    out.height = static_cast<int32_t>(rows);
    out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
    for (int64_t y = 0; y < rows; y++) {
        // Bottom-up rows are flipped here: of 10 rows, output row 0 comes from stored row 9.
        const uint8_t *row = data + bits_at + stride * static_cast<size_t>(top_down ? y : rows - 1 - y);
        uint32_t *dst = &out.pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
        for (int32_t x = 0; x < width; x++) {
            if (depth == 8) {
                // Palette entries and direct pixels both store blue first, hence the reversed
                // indices. The fourth byte of a 32-bit pixel is ignored.
                const uint8_t *c = data + palette_at + 4 * static_cast<size_t>(row[x]);
                // an index past a short palette reads as black
                dst[x] = row[x] < colours ? opaque(c[2], c[1], c[0]) : 0;
            } else {
                const uint8_t *c = row + static_cast<size_t>(x) * (depth / 8);
                dst[x] = opaque(c[2], c[1], c[0]);
            }
        }
    }
    return true;
}

}
