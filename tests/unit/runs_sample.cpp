// Writes the runs' cases (runs_cases.h) for the page's decoder to read
// under node (check_runs.js): per case NAME.bin, the words
//
//   W H BYTES, the picture shown before (W * H, zero when there is none),
//   the picture now (W * H), then the BYTES of its changes as runs
//
// with pixels as the runs hold them (red, green, blue, alpha in memory).
//
//     runs_sample DIR
#include <stdio.h>

#include <string>
#include <vector>

#include "changes.h"
#include "runs.h"
#include "runs_cases.h"

namespace {

void put(std::string &out, uint32_t v)
{
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

void put_picture(std::string &out, const kx::Canvas &c, size_t pixels)
{
    for (size_t i = 0; i < pixels; i++)
        put(out, i < c.pixels.size() ? kx::run_pixel(c.pixels[i]) : 0);
}

}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: runs_sample DIR\n");
        return 2;
    }
    for (const RunsCase &c : runs_cases()) {
        std::vector<kx::Box> boxes;
        kx::find_changes(kx::view_of(c.before), kx::view_of(c.now), c.areas, boxes);
        std::string runs;
        for (const kx::Box &b : boxes)
            kx::encode_runs(kx::view_of(c.before), kx::view_of(c.now), b, runs);
        size_t pixels = c.now.pixels.size();
        std::string out;
        put(out, static_cast<uint32_t>(c.now.width));
        put(out, static_cast<uint32_t>(c.now.height));
        put(out, static_cast<uint32_t>(runs.size()));
        put_picture(out, c.before, pixels);
        put_picture(out, c.now, pixels);
        out += runs;
        std::string name = std::string(argv[1]) + "/" + c.name + ".bin";
        FILE *f = fopen(name.c_str(), "wb");
        if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
            fprintf(stderr, "runs_sample: cannot write %s\n", name.c_str());
            return 2;
        }
    }
    return 0;
}
