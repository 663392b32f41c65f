// stb's PNG writer over zlib's deflate.
#include <stdlib.h>
#include <zlib.h>

// Carries png_zlib's level to the hook, which ignores stb's quality argument; being shared, it
// allows one call at a time.
static int zlib_level = 1;

static unsigned char *zlib_compress(unsigned char *data, int size, int *out_size, int)
{
    uLongf n = compressBound(static_cast<uLong>(size));
    // stb releases the result with free, hence malloc; n enters compress2 as capacity and leaves
    // as compressed length.
    unsigned char *out = static_cast<unsigned char *>(malloc(n));
    if (!out || compress2(out, &n, data, static_cast<uLong>(size), zlib_level) != Z_OK) {
        free(out);
        return nullptr;
    }
    *out_size = static_cast<int>(n);
    return out;
}

// Must precede the include, or stb uses its own deflate.
#define STBIW_ZLIB_COMPRESS zlib_compress
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

#include "picture_png.h"

std::string png_zlib(const uint8_t *rgba, int w, int h, int level)
{
    std::string png;
    zlib_level = level;
    stbi_write_force_png_filter = 0;
    stbi_write_png_to_func(append_png, &png, w, h, 4, rgba, w * 4);
    return png;
}
