/*
 * The bitmaps of a module as the host draws them.
 *
 * A module's bitmap resource is a device-independent bitmap without its
 * file header: a 40-byte info header, the palette, then the rows, bottom-up
 * unless the height is negative, each padded to four bytes.  The host reads
 * 8-bit palettised ones (what every module ships) and, for a panel maker's
 * convenience, 24- and 32-bit ones too.  Under the image flags every module
 * uses, pure black is see-through, so a decoded pixel is either opaque
 * 0xFFRRGGBB or 0, nothing.
 */
#ifndef KX_HOST_BITMAP_H
#define KX_HOST_BITMAP_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace kx {

struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;       // top row first, 0 where see-through

    bool empty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y), 0 outside the bitmap.
    uint32_t at(int64_t x, int64_t y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

/* Decodes one bitmap resource.  False, with the reason in `why`, for a
 * block too short for what its header says, a compressed bitmap, a depth
 * other than 8, 24 or 32, or a size beyond 16384 on a side. */
bool decode_dib(const uint8_t *data, size_t size, Bitmap &out, std::string &why);

}

#endif
