// The PNG writers the picture bench weighs against the runs: Debian's stb
// as the live host uses it, and stb over zlib's deflate at a level of our
// choosing (0: stored blocks), each compiled apart (picture_png_*.cpp);
// and stb's PNG reader for the frames.
#ifndef KX_BENCH_PICTURE_PNG_H
#define KX_BENCH_PICTURE_PNG_H

#include <stdint.h>

#include <string>
#include <vector>

/* The PNG of w by h RGBA pixels, no row filter, stb's deflate at `level`. */
std::string png_stb(const uint8_t *rgba, int w, int h, int level);

/* The same with zlib's deflate at `level`. */
std::string png_zlib(const uint8_t *rgba, int w, int h, int level);

/* stb's writing function that appends to the std::string at `context`. */
void append_png(void *context, void *data, int size);

/* A PNG file as 0xAARRGGBB pixels; false when it cannot be read. */
bool read_png(const char *path, int &w, int &h, std::vector<uint32_t> &pixels);

#endif
