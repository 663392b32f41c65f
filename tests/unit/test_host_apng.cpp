// The animated PNG writer (host/panel/apng.h): which rectangle each frame holds,
// the count and the delay it announces, and what it refuses.  The frames'
// pixels, as a decoder shows them, are check_apng.py's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apng.h"

namespace {

// The part of an fcTL chunk that the tests compare. The sequence number at its start and the
// dispose byte just before blend are left out.
struct Control {
    uint32_t width, height, x, y;
    uint16_t num, den;
    uint8_t blend;
};

// Reads four bytes as a big-endian number, so 00 00 00 14 gives 20. Each byte is widened to 32
// bits before its shift, since a byte of 0x80 or more shifted by 24 would not fit an int. The
// caller makes sure that four bytes are there.
uint32_t get32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | uint32_t{b[at + 3]};
}

/* The file's chunk types in order, its acTL frame count and its frame controls. */
struct Read {
    std::vector<std::string> kinds;
    uint32_t frames = 0;
    std::vector<Control> controls;
};

// Walks the chunks from byte 8, just past the PNG signature. Checksums are skipped, not verified,
// and an empty vector gives an empty Read.
Read read(const std::vector<uint8_t> &b)
{
    Read r;
    for (size_t at = 8; at + 12 <= b.size();) {
        uint32_t size = get32(b, at);
        std::string kind(b.begin() + static_cast<long>(at) + 4, b.begin() + static_cast<long>(at) + 8);
        size_t data = at + 8;
        r.kinds.push_back(kind);
        if (kind == "acTL")
            r.frames = get32(b, data);
        if (kind == "fcTL")
            r.controls.push_back({get32(b, data + 4), get32(b, data + 8), get32(b, data + 12), get32(b, data + 16),
                                  static_cast<uint16_t>(b[data + 20] << 8 | b[data + 21]),
                                  static_cast<uint16_t>(b[data + 22] << 8 | b[data + 23]), b[data + 25]});
        // Length, type and checksum take 4 bytes each, hence 12 beyond the data.
        at += size + 12;
    }
    return r;
}

struct Frame {
    int32_t width = 20, height = 10;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(200, 0xFF102030);
    Frame &at(int32_t x, int32_t y, uint32_t argb)
    {
        // Rows lie one after the other: (3, 4) is pixel 4 * 20 + 3 = 83.
        pixels[static_cast<size_t>(y * width + x)] = argb;
        return *this;
    }
};

}

TEST(HostApng, EachLaterFrameHoldsTheBoxOfWhatChanged)
{
    kx::ApngWriter apng;
    std::string why;
    ASSERT_TRUE(apng.begin(20, 10, 25, why)) << why;
    Frame f;
    std::vector<Frame> frames{f};
    // The copy is painted, so the frame before stays as it was. Columns 3 to 10 and rows 4 to 7
    // change, a box of 8 x 4; the transparent pixel would leave the old colour showing if laid
    // over it, so blend is 0.
    frames.push_back(Frame(frames.back()).at(3, 4, 0xFFFFFFFF).at(10, 7, 0x00000000));
    frames.push_back(frames.back());                                     // nothing changed
    frames.push_back(Frame(frames.back()).at(19, 9, 0x80FF0000));        // the last pixel
    frames.push_back(Frame(frames.back()).at(0, 0, 0).at(19, 0, 0));     // the top row's ends
    // Columns 2 to 6 and rows 2 to 3 make a box of 5 x 2, both pixels opaque.
    frames.push_back(Frame(frames.back()).at(2, 2, 0xFF00FF00).at(6, 3, 0xFF0000FF));  // opaque ones
    for (const Frame &frame : frames)
        ASSERT_TRUE(apng.add(frame, why)) << why;
    EXPECT_EQ(apng.frames(), 6u);

    Read r = read(apng.bytes());
    EXPECT_EQ(r.frames, 6u);
    // Stops the test on a wrong count, as the loop below indexes six controls.
    ASSERT_EQ(r.controls.size(), 6u);
    // laid over the frame before (blend 1) only when every changed pixel is opaque
    struct Box { uint32_t width, height, x, y; uint8_t blend; } want[] = {
        {20, 10, 0, 0, 0}, {8, 4, 3, 4, 0}, {1, 1, 0, 0, 1}, {1, 1, 19, 9, 0}, {20, 1, 0, 0, 0}, {5, 2, 2, 2, 1},
    };
    for (size_t n = 0; n < 6; n++) {
        const Control &c = r.controls[n];
        EXPECT_EQ(c.width, want[n].width) << n;
        EXPECT_EQ(c.height, want[n].height) << n;
        EXPECT_EQ(c.x, want[n].x) << n;
        EXPECT_EQ(c.y, want[n].y) << n;
        EXPECT_EQ(c.num, 1) << n;
        // The rate given to begin is the delay's denominator: each frame lasts 1/25 second.
        EXPECT_EQ(c.den, 25) << n;
        EXPECT_EQ(c.blend, want[n].blend) << n;
    }
    std::vector<std::string> kinds{"IHDR", "acTL", "fcTL", "IDAT"};
    for (int n = 1; n < 6; n++) {
        kinds.push_back("fcTL");
        kinds.push_back("fdAT");
    }
    kinds.push_back("IEND");
    EXPECT_EQ(r.kinds, kinds);

    // begun again: a new animation, the frames before dropped
    ASSERT_TRUE(apng.begin(1, 1, 1, why)) << why;
    std::vector<uint32_t> one{0};
    ASSERT_TRUE(apng.add(one.data(), one.size(), why)) << why;
    r = read(apng.bytes());
    EXPECT_EQ(r.frames, 1u);
    EXPECT_EQ(r.kinds, (std::vector<std::string>{"IHDR", "acTL", "fcTL", "IDAT", "IEND"}));
}

TEST(HostApng, WhatItRefuses)
{
    kx::ApngWriter apng;
    std::string why;
    Frame f;
    EXPECT_FALSE(apng.add(f, why));
    EXPECT_TRUE(apng.bytes().empty());

    struct Begin { int32_t width, height; uint32_t rate; } bad[] = {
        {0, 10, 18}, {10, -1, 18}, {kx::MAX_APNG_SIDE + 1, 1, 18}, {10, 10, 0}, {10, 10, 65536},
    };
    for (const Begin &b : bad) {
        // Emptied each time, so that a reason found afterwards comes from this call.
        why.clear();
        EXPECT_FALSE(apng.begin(b.width, b.height, b.rate, why)) << b.width << " " << b.height << " " << b.rate;
        EXPECT_FALSE(why.empty());
    }
    // The largest side and rate are accepted; a rate of 65536 would not fit the delay's 16 bits.
    ASSERT_TRUE(apng.begin(kx::MAX_APNG_SIDE, 1, 65535, why)) << why;
    ASSERT_TRUE(apng.begin(20, 10, 18, why)) << why;
    EXPECT_FALSE(apng.finish(::testing::TempDir() + "apng_empty.png", why));
    EXPECT_EQ(why, "an animation without a frame");

    Frame wide;
    wide.width = 21;
    // 21 x 10 pixels, so the buffer fits its own size and only the animation's size is wrong.
    wide.pixels.resize(210);
    EXPECT_FALSE(apng.add(wide, why));
    EXPECT_EQ(why, "a frame of 21 x 10 pixels in an animation of 20 x 10");
    EXPECT_FALSE(apng.add(f.pixels.data(), 199, why));
    EXPECT_FALSE(apng.add(nullptr, 200, why));
    EXPECT_EQ(apng.frames(), 0u);

    ASSERT_TRUE(apng.add(f, why)) << why;
    EXPECT_FALSE(apng.finish(::testing::TempDir() + "no_such_folder/anim.png", why));
    // the reason, beside which the caller names the file
    EXPECT_EQ(why, "No such file or directory");
    // The process id keeps test runs side by side from sharing a file. The frame added before the
    // failed finish is still there to be written.
    const std::string file = ::testing::TempDir() + std::to_string(getpid()) + "_apng_one.png";
    ASSERT_TRUE(apng.finish(file, why)) << why;
    std::remove(file.c_str());

    // A count of 0 agrees with 0 x 1, so the refusal is for the width.
    EXPECT_TRUE(kx::encode_png(0, 1, f.pixels.data(), 0).empty());
    EXPECT_TRUE(kx::encode_png(20, 10, f.pixels.data(), 199).empty());
    std::vector<uint8_t> still = kx::encode_png(20, 10, f.pixels.data(), 200);
    // 33 bytes are the signature (8) and the whole IHDR chunk (25), which holds the width at 16
    // and the height at 20.
    ASSERT_GT(still.size(), 33u);
    EXPECT_EQ(read(still).kinds.front(), "IHDR");
    EXPECT_EQ(get32(still, 16), 20u);
    EXPECT_EQ(get32(still, 20), 10u);
}
