// Debian's stb PNG writer as the live host uses it, and stb's PNG reader.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"

#include "picture_png.h"

void append_png(void *context, void *data, int size)
{
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<size_t>(size));
}

std::string png_stb(const uint8_t *rgba, int w, int h, int level)
{
    std::string png;
    // These are stb's globals, private to this file through STB_IMAGE_WRITE_STATIC, and must be
    // set before the write reads them.
    stbi_write_force_png_filter = 0;
    stbi_write_png_compression_level = level;
    stbi_write_png_to_func(append_png, &png, w, h, 4, rgba, w * 4);
    return png;
}

bool read_png(const char *path, int &w, int &h, std::vector<uint32_t> &pixels)
{
    int n = 0;
    // Asking for 4 channels gives every pixel an alpha byte whatever the file holds; n goes
    // unused.
    unsigned char *p = stbi_load(path, &w, &h, &n, 4);
    if (!p)
        return false;
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < pixels.size(); i++) {
        const unsigned char *q = p + 4 * i;
        // Bytes 11 22 33 44 (hex, in R, G, B, A order) become 0x44112233.
        pixels[i] = uint32_t{q[3]} << 24 | uint32_t{q[0]} << 16 | uint32_t{q[1]} << 8 | q[2];
    }
    stbi_image_free(p);
    return true;
}
