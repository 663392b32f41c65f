// Animated PNG on stb's PNG writer; see apng.h.
#include "apng.h"

#include <algorithm>
#include <string_view>

#include "files.h"
#include "stb_image_write.h"

namespace kx {

namespace {

// Turns frames of 32-bit pixels into one animated PNG, and single pictures into plain PNGs, by
// having stb encode each picture and then re-cutting its chunks. An animation starts with begin,
// which sets the size and rate, takes its frames in order through add, and is assembled by bytes
// or written out by finish. Between calls the writer keeps the first frame's header, the finished
// frame chunks, the running sequence number and the last whole picture, against which the next
// frame is compared. Failures come back as false with a reason, or as an empty vector.
const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One table entry: the byte n is shifted out bit by bit, low bit first, and the reflected
// polynomial is folded in whenever a 1 falls out. For n = 128 seven plain shifts leave 1, so the
// eighth gives 0xEDB88320 itself.
uint32_t crc_table_entry(uint32_t n)
{
    uint32_t c = n;
    for (int k = 0; k < 8; k++)
        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    return c;
}

/* The CRC-32 of PNG chunks, over the chunk's type and data. */
uint32_t crc32(const uint8_t *data, size_t size)
{
    // Built once, on the first call, and shared by later ones.
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; n++)
            t[n] = crc_table_entry(n);
        return t;
    }();
    // Starting from all ones makes leading zero bytes count; from zero they would leave the CRC
    // unchanged.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// High byte first, as PNG stores its integers: 258 becomes 0, 0, 1, 2.
void put32(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

uint32_t get32(const uint8_t *p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

/* Appends a whole chunk: length, type, data, CRC. */
void put_chunk(std::vector<uint8_t> &out, const char type[4], const uint8_t *data, size_t size)
{
    put32(out, static_cast<uint32_t>(size));
    // An index, not a pointer, since the inserts below may move the buffer. The CRC starts here,
    // so it covers the four type bytes and the data but not the length.
    size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    put32(out, crc32(out.data() + at, size + 4));
}

// stb's write callback: context is the output vector, and each piece is added at its end, so the
// result does not depend on how many pieces stb sends.
void append(void *context, void *data, int size)
{
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    auto *p = static_cast<const uint8_t *>(data);
    out->insert(out->end(), p, p + size);
}

/* The picture's rows x0..x0+w, y0..y0+h as an RGBA PNG. */
std::vector<uint8_t> encode_rect(int32_t stride, const uint32_t *pixels, int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    size_t i = 0;
    for (int32_t y = y0; y < y0 + h; y++)
        for (int32_t x = x0; x < x0 + w; x++) {
            // Pixels are 0xAARRGGBB and the stride counts pixels, not bytes: 0xFF102030 goes out
            // as 10 20 30 FF.
            uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)];
            rgba[i++] = static_cast<uint8_t>(p >> 16);
            rgba[i++] = static_cast<uint8_t>(p >> 8);
            rgba[i++] = static_cast<uint8_t>(p);
            rgba[i++] = static_cast<uint8_t>(p >> 24);
        }
    std::vector<uint8_t> png;
    // stb returns 0 on failure; the output is emptied so that callers see no partial PNG.
    if (!stbi_write_png_to_func(append, &png, w, h, 4, rgba.data(), w * 4))
        png.clear();
    return png;
}

/* A chunk of a PNG file as stb wrote it. */
struct Chunk {
    // Points into the PNG's own buffer, so a Chunk is valid only while that vector lives
    // unchanged.
    const uint8_t *whole;       // from its length to its CRC
    size_t size;                // of its data
    // Four letters and a closing zero, so that it compares as a C string.
    char type[5];
    const uint8_t *data() const { return whole + 8; }
    size_t whole_size() const { return size + 12; }
};

/* The chunks of the PNG stb wrote, in order; empty when it is not one. */
std::vector<Chunk> chunks_of(const std::vector<uint8_t> &png)
{
    std::vector<Chunk> out;
    if (png.size() < sizeof SIGNATURE || !std::equal(SIGNATURE, SIGNATURE + 8, png.begin()))
        return out;
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t size = get32(&png[at]);
        // The loop condition keeps this subtraction from wrapping, and comparing this way avoids a
        // sum that could overflow. A chunk running past the end discards the whole list, not just
        // itself.
        if (size > png.size() - at - 12)
            return {};
        Chunk c{&png[at], size, {}};
        std::copy(&png[at + 4], &png[at + 8], c.type);
        c.type[4] = '\0';
        out.push_back(c);
        at += c.whole_size();
    }
    return out;
}

bool sized(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= MAX_APNG_SIDE && height <= MAX_APNG_SIDE;
}

}

std::vector<uint8_t> encode_png(int32_t width, int32_t height, const uint32_t *pixels, size_t count)
{
    if (!sized(width, height) || pixels == nullptr ||
        count != static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};
    return encode_rect(width, pixels, 0, 0, width, height);
}

bool ApngWriter::begin(int32_t width, int32_t height, uint32_t frames_a_second, std::string &why)
{
    // Everything is checked before any member changes, so a refused begin leaves an earlier
    // animation as it was.
    if (!sized(width, height)) {
        why = "an animation of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels: each side must be 1 to " + std::to_string(MAX_APNG_SIDE);
        return false;
    }
    // The rate becomes the 16-bit denominator of each frame's delay: 25 gives 1/25 second.
    if (frames_a_second < 1 || frames_a_second > 65535) {
        why = "an animation at " + std::to_string(frames_a_second) + " frames a second: it must be 1 to 65535";
        return false;
    }
    width_ = width;
    height_ = height;
    delay_den_ = static_cast<uint16_t>(frames_a_second);
    frames_ = 0;
    sequence_ = 0;
    header_.clear();
    chunks_.clear();
    last_.clear();
    return true;
}

bool ApngWriter::add(const uint32_t *pixels, size_t count, std::string &why)
{
    if (width_ == 0) {
        why = "a frame before the animation began";
        return false;
    }
    if (pixels == nullptr || count != static_cast<size_t>(width_) * static_cast<size_t>(height_)) {
        why = "a frame of " + std::to_string(count) + " pixels in an animation of " + std::to_string(width_) +
              " x " + std::to_string(height_);
        return false;
    }
    if (frames_ >= MAX_APNG_FRAMES) {
        why = "more than " + std::to_string(MAX_APNG_FRAMES) + " frames";
        return false;
    }

    // The first frame is the whole picture; a later one the box of what
    // changed since the frame before (one pixel when nothing did).
    int32_t x0 = 0, y0 = 0, x1 = width_ - 1, y1 = height_ - 1;
    // The box starts inside out, so the first changed pixel sets all four sides. Changes at (1,2)
    // and (3,2) give x 1 to 3 and y 2 to 2, a box of 3 x 1.
    if (frames_ > 0) {
        x0 = width_;
        y0 = height_;
        x1 = -1;
        y1 = -1;
        for (int32_t y = 0; y < height_; y++)
            for (int32_t x = 0; x < width_; x++) {
                size_t i = static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
                if (pixels[i] != last_[i]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        // No pixel changed: the frame still needs a picture to take up its time, so it gets the
        // single pixel at 0,0.
        if (x1 < 0)
            x0 = y0 = x1 = y1 = 0;
    }
    int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    // When every changed pixel is opaque the rectangle is laid over the
    // frame before, its unchanged pixels see-through: runs of zeros, which
    // cost next to nothing compressed.
    bool over = frames_ > 0;
    std::vector<uint32_t> laid;
    if (over) {
        laid.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        size_t k = 0;
        for (int32_t y = y0; y < y0 + h && over; y++)
            for (int32_t x = x0; x < x0 + w; x++) {
                size_t i = static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
                bool changed = pixels[i] != last_[i];
                // A translucent pixel laid over the old one would mix with it, so a single changed
                // pixel below full alpha makes the whole box replace what was there. The
                // half-filled laid is then not used.
                over = over && (!changed || pixels[i] >> 24 == 0xFF);
                laid[k++] = changed ? pixels[i] : 0;
            }
    }
    // laid holds just the box, so its stride is w and its origin 0,0; the full picture needs its
    // own width and the box's corner.
    std::vector<uint8_t> png = over ? encode_rect(w, laid.data(), 0, 0, w, h) : encode_rect(width_, pixels, x0, y0, w, h);
    std::vector<Chunk> chunks = chunks_of(png);
    bool has_data = false;
    for (const Chunk &c : chunks)
        has_data = has_data || std::string_view(c.type) == "IDAT";
    // Checked before the sequence number, chunks or last picture change, so a frame that fails to
    // encode leaves the animation as it was.
    if (chunks.empty() || std::string_view(chunks[0].type) != "IHDR" || !has_data) {
        why = "the PNG writer could not encode a frame";
        return false;
    }

    std::vector<uint8_t> control;
    // Control and fdAT chunks share one count in file order, while the first frame's IDAT takes no
    // number. With one data chunk per frame, the controls of frames 0, 1 and 2 get 0, 1 and 3, and
    // the fdATs get 2 and 4.
    put32(control, sequence_++);
    put32(control, static_cast<uint32_t>(w));
    put32(control, static_cast<uint32_t>(h));
    put32(control, static_cast<uint32_t>(x0));
    put32(control, static_cast<uint32_t>(y0));
    // The delay's numerator, over delay_den_.
    put16(control, 1);
    put16(control, delay_den_);
    control.push_back(0);               // dispose: leave the frame as it is
    control.push_back(over ? 1 : 0);    // blend: laid over what was there, or replacing it
    put_chunk(chunks_, "fcTL", control.data(), control.size());
    // Only the first frame's header has the full size; later ones describe their boxes, whose
    // sizes the control chunks carry.
    if (frames_ == 0)
        header_.assign(chunks[0].whole, chunks[0].whole + chunks[0].whole_size());
    for (const Chunk &c : chunks) {
        if (std::string_view(c.type) != "IDAT")
            continue;
        if (frames_ == 0) {
            // Copied whole, CRC included, as plain IDAT, which lets a viewer that knows no
            // animation show the first frame.
            chunks_.insert(chunks_.end(), c.whole, c.whole + c.whole_size());
        } else {
            std::vector<uint8_t> data;
            // The sequence number goes ahead of the compressed data, so length, type and CRC all
            // differ from stb's chunk and are made anew.
            put32(data, sequence_++);
            data.insert(data.end(), c.data(), c.data() + c.size);
            put_chunk(chunks_, "fdAT", data.data(), data.size());
        }
    }
    // The whole picture is kept, not the box, as the next frame is compared pixel by pixel with
    // it.
    last_.assign(pixels, pixels + count);
    frames_++;
    return true;
}

// The frame count must stand ahead of the image data but is known only now, so the file is put
// together here. Nothing in the writer changes, and more frames can be added afterwards.
std::vector<uint8_t> ApngWriter::bytes() const
{
    if (frames_ == 0)
        return {};
    std::vector<uint8_t> out(SIGNATURE, SIGNATURE + 8);
    out.insert(out.end(), header_.begin(), header_.end());
    std::vector<uint8_t> control;
    put32(control, frames_);
    put32(control, 0);                  // plays: for ever
    put_chunk(out, "acTL", control.data(), control.size());
    out.insert(out.end(), chunks_.begin(), chunks_.end());
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

bool ApngWriter::finish(const std::string &path, std::string &why) const
{
    // Without this test the empty result of bytes would be written as an empty file.
    if (frames_ == 0) {
        why = "an animation without a frame";
        return false;
    }
    std::vector<uint8_t> file = bytes();
    return write_file(path, std::string(file.begin(), file.end()), why);
}

}
