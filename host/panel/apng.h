/*
 * Animated PNG: the frames of a gauge or a panel in one file that browsers
 * and image viewers play, and that reads as a still PNG of its first frame
 * where animation is not known.
 *
 * Each frame is encoded by stb's PNG writer, as the host's still renders
 * are, and its compressed image data carried over: the first frame's as
 * the file's own image data (so a still render of the same picture and the
 * first frame decode to the same pixels), every later frame's in frame data
 * chunks with their sequence numbers, each chunk with its CRC.  A later
 * frame holds only the smallest rectangle that holds every pixel changed
 * since the frame before it (a single pixel when none changed).  When every
 * changed pixel is opaque the rectangle is laid over the frame before with
 * its unchanged pixels see-through, so only the changed ones cost bytes;
 * otherwise it replaces that rectangle, see-through pixels and all.  So a
 * gauge whose needle moves costs about the needle a frame, and a panel
 * whose gauges move at both ends no more than they do.  Every frame shows
 * for 1/rate seconds and the animation loops.
 *
 * Frames are kept compressed in memory until finish() writes the file.
 * Portable C++ with no system calls.
 */
#ifndef KX_HOST_APNG_H
#define KX_HOST_APNG_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace kx {

/* A picture as the host draws one: 0xAARRGGBB pixels, not premultiplied,
 * row by row from the top-left.  The host's image has the same fields. */
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

/* The largest side of a picture the writer takes. */
constexpr int32_t MAX_APNG_SIDE = 16384;
/* The most frames one animation holds. */
constexpr uint32_t MAX_APNG_FRAMES = 100000;

/* A picture encoded as a whole still RGBA PNG, the bytes of the file;
 * empty when it cannot be (no pixels, a side beyond MAX_APNG_SIDE, pixels
 * that do not fill it). */
std::vector<uint8_t> encode_png(int32_t width, int32_t height, const uint32_t *pixels, size_t count);

class ApngWriter {
public:
    /* Frames of width x height pixels, shown `frames_a_second` a second (1
     * to 65535); false with the reason when the size or the rate is out of
     * range.  Starts a new animation, dropping any frames before. */
    bool begin(int32_t width, int32_t height, uint32_t frames_a_second, std::string &why);

    /* Adds a frame of width x height pixels (count of them, as begun);
     * false with the reason when it is not that size, the animation was
     * not begun or holds MAX_APNG_FRAMES already. */
    bool add(const uint32_t *pixels, size_t count, std::string &why);
    template <class Image> bool add(const Image &image, std::string &why)
    {
        if (image.width != width_ || image.height != height_) {
            why = "a frame of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                  " pixels in an animation of " + std::to_string(width_) + " x " + std::to_string(height_);
            return false;
        }
        return add(image.pixels.data(), image.pixels.size(), why);
    }

    uint32_t frames() const { return frames_; }

    /* The whole file's bytes; empty before the first frame. */
    std::vector<uint8_t> bytes() const;

    /* Writes the file; false with the reason when there is no frame or the
     * file cannot be written. */
    bool finish(const std::string &path, std::string &why) const;

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint16_t delay_den_ = 0;            // each frame shows 1/delay_den_ seconds
    uint32_t frames_ = 0;
    uint32_t sequence_ = 0;             // the next chunk's sequence number
    std::vector<uint8_t> header_;       // the first frame's IHDR chunk, whole
    std::vector<uint8_t> chunks_;       // fcTL, IDAT and fdAT chunks, whole, in file order
    std::vector<uint32_t> last_;        // the frame before, as shown
};

}

#endif
