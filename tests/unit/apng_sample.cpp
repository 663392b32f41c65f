// apng_sample FOLDER: writes into FOLDER a small animation the way the host
// writes one (anim.png), the still PNG of its first picture the way the
// host writes a render (still.png), and every picture given, raw
// (frames.rgba: width, height and count as 32-bit little-endian words, then
// each picture's pixels as R, G, B, A bytes).  check_apng.py reads them back.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "apng.h"
#include "stb_image_write.h"

namespace {

constexpr int32_t W = 40, H = 30;

struct Picture {
    int32_t width = W, height = H;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(W * H, 0);
    void fill(int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t argb)
    {
        for (int32_t y = y0; y < y0 + h; y++)
            for (int32_t x = x0; x < x0 + w; x++)
                pixels[y * W + x] = argb;
    }
};

void put(std::ofstream &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.put(static_cast<char>(v >> (8 * i)));
}

}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: apng_sample FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];

    // A dial face with see-through corners, a half-covering shade, and a
    // square that moves, stands still for a frame, changes one pixel, and
    // leaves see-through pixels where a frame before had colour.
    std::vector<Picture> frames;
    Picture p;
    p.fill(2, 2, 36, 26, 0xFF204060);
    p.fill(5, 20, 30, 5, 0x80FFFFFF);
    p.fill(0, 0, 1, 1, 0x00000000);
    Picture first = p;
    first.fill(4, 4, 6, 6, 0xFFFF0000);
    frames.push_back(first);
    for (int32_t x : {10, 16, 16, 16, 16}) {
        Picture f = p;
        f.fill(x, 4, 6, 6, 0xFFFF0000);
        frames.push_back(f);
    }
    frames[4].fill(30, 12, 1, 1, 0xFF00FF00);
    frames[5] = frames[4];
    frames[5].fill(2, 2, 3, 3, 0x00000000);

    kx::ApngWriter apng;
    std::string why;
    if (!apng.begin(W, H, 18, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    for (const Picture &f : frames)
        if (!apng.add(f, why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
    if (!apng.finish(folder + "/anim.png", why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }

    std::ofstream raw(folder + "/frames.rgba", std::ios::binary);
    put(raw, W);
    put(raw, H);
    put(raw, static_cast<uint32_t>(frames.size()));
    std::vector<uint8_t> still;
    for (const Picture &f : frames) {
        std::vector<uint8_t> rgba;
        for (uint32_t px : f.pixels)
            for (int shift : {16, 8, 0, 24})
                rgba.push_back(static_cast<uint8_t>(px >> shift));
        raw.write(reinterpret_cast<const char *>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
        if (still.empty())
            still = rgba;
    }
    if (!raw || !stbi_write_png((folder + "/still.png").c_str(), W, H, 4, still.data(), W * 4)) {
        std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
