// Reading and rewriting panel files; see panel_file.h.
#include "panel_file.h"

#include "files.h"
#include "words.h"

#include <memory>

#include "stb_image.h"

namespace kx {

namespace {

// Turns the text of a panel file into a PanelFile, loads the picture its plate names, and rewrites
// one gauge's line without disturbing the rest. parse_panel() cuts the text into lines, and a
// Parser scans each into words and hands it to the method for its statement, which fills the
// PanelFile or stops at the first fault. Checks that need the whole file run after the last line.
// read_panel() adds the file reading and the plate's decoding. place_gauge() edits the stored line
// at the offsets the Parser recorded and parses everything again, so an edit obeys the same rules
// as a file.
bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The value of one hex digit in either case, or -1 for another character; background() relies on
// the sign to stop.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

// Folds only A to Z, by hand, so the result does not depend on the locale; other bytes, such as
// those of UTF-8 letters, must match exactly. It serves module names as well as the plate's ".png"
// ending.
bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

namespace {

/* One line being read: its text without the line end, its words. */
struct Line {
    std::string_view text;
    std::vector<Word> words;            // their places in `text`

    std::string_view word(size_t k) const { return words[k].text; }
    // word k is there and is not the start of a comment (a quoted '#' is none)
    bool field(size_t k) const
    {
        // False past the last word too, so callers can ask for a word without checking the count
        // first. The empty test comes before [0], which an empty word does not have.
        return k < words.size() && (words[k].quoted || words[k].text.empty() || words[k].text[0] != '#');
    }
};

// Reads statements into `out` and keeps what must be remembered between lines. It holds references
// only, so the name, the PanelFile and the error string must outlive it.
class Parser {
public:
    Parser(const std::string &name, PanelFile &out, std::string &error) : name_(name), out_(out), error_(error) {}

    // Takes a 0-based line index and prints it 1-based. The result is always false, so a caller
    // can report and leave in one return statement.
    bool fail(size_t line, const std::string &fault)
    {
        error_ = name_ + ":" + std::to_string(line + 1) + ": " + fault;
        return false;
    }

    /* Checks the bytes of line `n` and splits it into words. */
    bool scan(size_t n, std::string_view text, size_t from, Line &line)
    {
        // Counted from `from`, so a byte order mark does not use up any of the line's allowance.
        if (text.size() - from > PANEL_MAX_LINE)
            return fail(n, "line longer than " + std::to_string(PANEL_MAX_LINE) + " bytes");
        for (size_t i = from; i < text.size(); i++) {
            // Unsigned, so that bytes above 127 do not turn negative and get caught by the c <
            // 0x20 test below.
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == 0)
                return fail(n, "NUL byte at column " + std::to_string(i + 1));
            // A CR that is not part of a CR LF end is still in the text here and is refused as a
            // control character.
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return fail(n, "control character " + quoted(text.substr(i, 1)) + " at column " +
                                   std::to_string(i + 1));
        }
        line.text = text;
        std::string why;
        if (!split_words(text.substr(from), Hash::letter, line.words, why))
            return fail(n, why);
        // split_words() saw the text after the byte order mark, so its places are shifted to count
        // from the start of the stored line. place_gauge() cuts that line at these offsets, and
        // without the shift it would cut the first line too early.
        for (Word &w : line.words)
            w.at += from, w.end += from;
        return true;
    }

    /* Nothing but a comment may follow word k-1. */
    bool end(size_t n, const Line &line, size_t k)
    {
        // k is the first word the statement did not use. Once that word starts a comment, the
        // words after it are not looked at.
        if (line.field(k))
            return fail(n, "unexpected " + quoted(line.word(k)) + "; a comment starts with #");
        return true;
    }

    // Reads the fixed words 1 to 3, then an optional pair "width W", and adds the gauge only when
    // the whole line and the limits hold. The order of out_.gauges is thus the file's order.
    bool gauge(size_t n, const Line &line)
    {
        if (!line.field(1) || !line.field(2) || !line.field(3))
            return fail(n, "gauge needs a module and a position: gauge MODULE X Y [width W]");
        PanelGauge g;
        g.line = n;
        std::string_view module = line.word(1);
        bool name_ok = !module.empty() && module.size() <= PANEL_MAX_NAME;
        for (char c : module)
            name_ok = name_ok && is_name_char(c);
        if (!name_ok)
            return fail(n, "module name " + quoted(module) + " is not 1 to " + std::to_string(PANEL_MAX_NAME) +
                               " letters, digits and _");
        g.module = module;
        if (!read_decimal(line.word(2), 0, PANEL_MAX_SIZE - 1, g.x))
            return fail(n, "x " + quoted(line.word(2)) + " is not a whole number from 0 to " +
                               std::to_string(PANEL_MAX_SIZE - 1));
        if (!read_decimal(line.word(3), 0, PANEL_MAX_SIZE - 1, g.y))
            return fail(n, "y " + quoted(line.word(3)) + " is not a whole number from 0 to " +
                               std::to_string(PANEL_MAX_SIZE - 1));
        // For "gauge kx_quadrant 565 92 width 200" x spans 18 to 21, y 22 to 24 and the width
        // value 31 to 34, each end being one past the last character.
        g.x_at = line.words[2].at, g.x_end = line.words[2].end;
        g.y_at = line.words[3].at, g.y_end = line.words[3].end;
        size_t k = 4;
        // Another word here is not an error yet: k stays 4 and end() below refuses it unless it
        // starts a comment.
        if (line.field(k) && line.word(k) == "width") {
            if (!line.field(k + 1))
                return fail(n, "width needs a number of pixels: width W");
            if (!read_decimal(line.word(k + 1), 1, GAUGE_MAX_WIDTH, g.width))
                return fail(n, "width " + quoted(line.word(k + 1)) + " is not a whole number from 1 to " +
                                   std::to_string(GAUGE_MAX_WIDTH));
            // A width_end other than 0 is how place_gauge() knows that the line has a width field.
            g.width_at = line.words[k + 1].at, g.width_end = line.words[k + 1].end;
            k += 2;
        }
        if (!end(n, line, k))
            return false;
        for (const PanelGauge &other : out_.gauges)
            if (same_name(other.module, g.module))
                return fail(n, g.module + " is on the panel already (line " + std::to_string(other.line + 1) +
                                   "); " + MODULE_ONCE);
        // Tested before the push, so the 32nd gauge is taken and the 33rd refused.
        if (out_.gauges.size() == PANEL_MAX_GAUGES)
            return fail(n, "more than " + std::to_string(PANEL_MAX_GAUGES) + " gauges");
        out_.gauges.push_back(g);
        return true;
    }

    // Both numbers go straight into out_, even if the second one then fails; parse_panel() drops
    // the whole PanelFile in that case.
    bool size(size_t n, const Line &line)
    {
        if (size_line_ != 0)
            return fail(n, "a second size line; the first is line " + std::to_string(size_line_));
        if (!line.field(1) || !line.field(2))
            return fail(n, "size needs a width and a height: size W H");
        const char *what[] = {"width", "height"};
        int32_t *into[] = {&out_.width, &out_.height};
        for (size_t i = 0; i < 2; i++)
            if (!read_decimal(line.word(1 + i), 1, PANEL_MAX_SIZE, *into[i]))
                return fail(n, std::string("panel ") + what[i] + " " + quoted(line.word(1 + i)) +
                                   " is not a whole number from 1 to " + std::to_string(PANEL_MAX_SIZE));
        if (!end(n, line, 3))
            return false;
        out_.has_size = true;
        // Kept 1-based, so that 0 can mean "none yet" even when the statement is on the first
        // line.
        size_line_ = n + 1;
        return true;
    }

    // Builds the colour digit by digit, four bits each, and adds full alpha: #2e3033 becomes
    // 0xFF2E3033.
    bool background(size_t n, const Line &line)
    {
        if (background_line_ != 0)
            return fail(n, "a second background line; the first is line " + std::to_string(background_line_));
        // the colour itself starts with #
        if (line.words.size() < 2)
            return fail(n, "background needs a colour: background #rrggbb");
        std::string_view colour = line.word(1);
        uint32_t rgb = 0;
        bool ok = colour.size() == 7 && colour[0] == '#';
        // Stops at the first bad digit. The -1 shifted into rgb then does no harm, as rgb is used
        // only when ok holds.
        for (size_t i = 1; ok && i < 7; i++) {
            int d = hex_digit(colour[i]);
            ok = d >= 0;
            rgb = rgb << 4 | static_cast<uint32_t>(d);
        }
        if (!ok)
            return fail(n, "colour " + quoted(colour) + " is not #rrggbb");
        if (!end(n, line, 2))
            return false;
        out_.background = 0xFF000000u | rgb;
        background_line_ = n + 1;
        return true;
    }

    // Checks and records the name only; the picture is read later by read_plate(), so parsing text
    // needs no access to the disk.
    bool plate(size_t n, const Line &line)
    {
        if (plate_line_ != 0)
            return fail(n, "a second plate line; the first is line " + std::to_string(plate_line_));
        if (!line.field(1))
            return fail(n, "plate needs a picture beside the panel file: plate FILE.png");
        std::string_view file = line.word(1);
        // A name shorter than four bytes gets an empty ending, which fails the .png test below
        // instead of making substr() start before the name.
        std::string_view ext = file.size() >= 4 ? file.substr(file.size() - 4) : std::string_view();
        if (file.find_first_of("/\\:") != std::string_view::npos)
            return fail(n, "plate " + quoted(file) + " is not a file name beside the panel file (no / \\ or :)");
        // A size of 4 with the right ending is ".png" alone, with no name before it.
        if (file.size() == 4 || !same_name(ext, ".png"))
            return fail(n, "plate " + quoted(file) + " is not a .png file name");
        if (!device_name(std::string(file)).empty())
            return fail(n, "plate " + quoted(file) + " is a Windows device name");
        if (!end(n, line, 2))
            return false;
        out_.plate.file = file;
        out_.plate.line = n;
        plate_line_ = n + 1;
        return true;
    }

    // Blank lines and lines holding only a comment succeed without effect. Statement words are
    // compared exactly, so "Gauge" is unknown although module names ignore case.
    bool statement(size_t n, const Line &line)
    {
        if (line.words.empty() || !line.field(0))
            return true;
        std::string_view word = line.word(0);
        if (word == "gauge")
            return gauge(n, line);
        if (word == "size")
            return size(n, line);
        if (word == "background")
            return background(n, line);
        if (word == "plate")
            return plate(n, line);
        return fail(n, "unknown statement " + quoted(word) +
                           "; a line is gauge, size, background, plate or a # comment");
    }

    /* Every gauge's top-left lies on a panel whose size is given. */
    bool inside()
    {
        if (!out_.has_size)
            return true;
        for (const PanelGauge &g : out_.gauges)
            if (g.x >= out_.width || g.y >= out_.height)
                return fail(g.line, g.module + " at " + std::to_string(g.x) + " " + std::to_string(g.y) +
                                        " is outside the panel of " + std::to_string(out_.width) + " x " +
                                        std::to_string(out_.height));
        return true;
    }

private:
    const std::string &name_;
    PanelFile &out_;
    std::string &error_;
    size_t size_line_ = 0, background_line_ = 0, plate_line_ = 0;   // line numbers, 0 before one is read
};

// 67108864 bytes, which fits the int that stb_image takes as a length. read_png() uses the same
// limit.
constexpr size_t PLATE_MAX_FILE = 64u << 20;    // bytes in a plate's PNG

/* The PNG picture in `bytes` as 0xAARRGGBB pixels, at most `most` pixels
 * a side; false with why, after `where`. */
bool decode_png(const std::string &bytes, int32_t most, int32_t &width, int32_t &height, std::vector<uint32_t> &pixels,
                const std::string &where, const char *what, std::string &error)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    // The narrowing cast needs both callers' check against PLATE_MAX_FILE to have been made first.
    int size = static_cast<int>(bytes.size()), w = 0, h = 0, channels = 0;
    // the size first, so that a huge picture is refused before it is decoded
    if (!stbi_info_from_memory(data, size, &w, &h, &channels)) {
        error = where + "not a PNG picture (" + stbi_failure_reason() + ")";
        return false;
    }
    if (w < 1 || h < 1 || w > most || h > most) {
        error = where + std::to_string(w) + " x " + std::to_string(h) + " pixels; " + what + " is 1 to " +
                std::to_string(most) + " a side";
        return false;
    }
    // Asks for four channels whatever the file holds, so the loop below can step four bytes a
    // pixel; `channels` reports the file's own count. The unique_ptr gives the buffer back to
    // stb_image on every way out.
    std::unique_ptr<unsigned char, void (*)(void *)> rgba(
        stbi_load_from_memory(data, size, &w, &h, &channels, 4), stbi_image_free);
    if (!rgba) {
        error = where + "not a PNG picture (" + stbi_failure_reason() + ")";
        return false;
    }
    // The outputs are first written here, so a failed decode leaves the caller's size and pixels
    // as they were.
    width = w, height = h;
    // Widened before multiplying, so the product is not computed in int.
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const unsigned char *p = rgba.get();
    for (uint32_t &px : pixels) {
        // stb_image gives bytes in the order R, G, B, A; 2E 30 33 FF becomes 0xFF2E3033.
        px = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
             static_cast<uint32_t>(p[1]) << 8 | p[2];
        p += 4;
    }
    return true;
}

/* Reads the plate that panel.plate names, beside the panel file at
 * `path`, into panel.plate. */
bool read_plate(const std::string &path, PanelFile &panel, std::string &error)
{
    PanelPlate &plate = panel.plate;
    std::string where = panel.name + ":" + std::to_string(plate.line + 1) + ": plate " + quoted(plate.file) + ": ";
    std::string file = in_folder(plate.file, folder_of(path)), bytes, why;
    if (!read_file(file, PLATE_MAX_FILE, bytes, why)) {
        error = where + shown(file) + ": " + why;
        return false;
    }
    // The size is checked again after a successful read, before decode_png() casts it to int.
    if (bytes.size() > PLATE_MAX_FILE) {
        error = where + "larger than " + std::to_string(PLATE_MAX_FILE) + " bytes";
        return false;
    }
    return decode_png(bytes, PANEL_MAX_SIZE, plate.width, plate.height, plate.pixels, where, "a plate", error);
}

}

bool read_png(const std::string &path, int32_t most, int32_t &width, int32_t &height, std::vector<uint32_t> &pixels,
              std::string &error)
{
    std::string bytes, why;
    if (!read_file(path, PLATE_MAX_FILE, bytes, why)) {
        error = shown(path) + ": " + why;
        return false;
    }
    if (bytes.size() > PLATE_MAX_FILE) {
        error = shown(path) + ": larger than " + std::to_string(PLATE_MAX_FILE) + " bytes";
        return false;
    }
    return decode_png(bytes, most, width, height, pixels, shown(path) + ": ", "a picture", error);
}

// The picture's own path stands in for the panel file's path, so read_plate() looks for the name
// in the picture's folder.
bool read_plate_at(const std::string &picture, PanelFile &panel, std::string &error)
{
    panel.plate.file = file_name(picture);
    return read_plate(picture, panel, error);
}

// Works on a local PanelFile and moves it to `out` at the very end, so a failure leaves `out`
// untouched. Empty text gives no lines and fails for want of a gauge.
bool parse_panel(std::string_view text, const std::string &name, PanelFile &out, std::string &error)
{
    PanelFile panel;
    panel.name = name;
    if (text.size() > PANEL_MAX_FILE) {
        error = name + ": larger than " + std::to_string(PANEL_MAX_FILE) + " bytes";
        return false;
    }
    Parser parser(name, panel, error);
    // Each round adds one entry to panel.lines, so n is also the index that gauges and the plate
    // keep as their line. Text ending in LF gives no extra empty line.
    for (size_t at = 0, n = 0; at < text.size(); n++) {
        size_t nl = text.find('\n', at);
        size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
        // Stored with its line end and byte order mark, which panel_text() needs to give back the
        // same bytes; only `body` is trimmed.
        panel.lines.emplace_back(text.substr(at, next - at));
        std::string_view body = text.substr(at, next - at);
        if (!body.empty() && body.back() == '\n') {
            body.remove_suffix(1);
            // CR is taken off only when an LF followed it.
            if (!body.empty() && body.back() == '\r')
                body.remove_suffix(1);
        }
        // The length of the byte order mark on the first line, 0 when there is none and on later
        // lines.
        size_t from = n == 0 ? body.size() - skip_bom(body).size() : 0;
        Line line;
        if (!parser.scan(n, body, from, line) || !parser.statement(n, line))
            return false;
        at = next;
    }
    if (!parser.inside())
        return false;
    if (panel.gauges.empty()) {
        error = name + ": no gauge line; a panel holds at least one gauge";
        return false;
    }
    out = std::move(panel);
    return true;
}

// The path becomes the panel's name, so faults start with it. `out` is set only once both the text
// and the plate, if one is named, have been read.
bool read_panel(const std::string &path, PanelFile &out, std::string &error)
{
    std::string text, why;
    if (!read_file(path, PANEL_MAX_FILE, text, why)) {
        error = path + ": " + why;
        return false;
    }
    // more than the limit is refused by the parser
    PanelFile panel;
    if (!parse_panel(text, path, panel, error))
        return false;
    if (!panel.plate.file.empty() && !read_plate(path, panel, error))
        return false;
    out = std::move(panel);
    return true;
}

std::string panel_text(const PanelFile &panel)
{
    std::string text;
    for (const std::string &line : panel.lines)
        text += line;
    return text;
}

// Builds the new line from pieces of the old one around the recorded offsets, then parses the
// whole text again. That refuses bad numbers or a line grown too long, and gives fresh offsets,
// which change when a number gains or loses digits.
bool place_gauge(PanelFile &panel, size_t index, int32_t x, int32_t y, int32_t width, std::string &error)
{
    if (index >= panel.gauges.size()) {
        error = panel.name + ": no gauge " + std::to_string(index) + "; the panel has " +
                std::to_string(panel.gauges.size());
        return false;
    }
    const PanelGauge &g = panel.gauges[index];
    const std::string &old = panel.lines[g.line];
    std::string line = old.substr(0, g.x_at) + std::to_string(x) + old.substr(g.x_end, g.y_at - g.x_end) +
                       std::to_string(y);
    // Four cases: replace the width, drop it, add one, or leave the line without. Moving "gauge
    // kx_quadrant 565 92 width 200" to 10 20 with width 0 keeps only what followed the 200, giving
    // "gauge kx_quadrant 10 20" and the old line end.
    if (g.width_end != 0 && width != 0)
        line += old.substr(g.y_end, g.width_at - g.y_end) + std::to_string(width) + old.substr(g.width_end);
    else if (g.width_end != 0)
        line += old.substr(g.width_end);
    else if (width != 0)
        line += " width " + std::to_string(width) + old.substr(g.y_end);
    else
        line += old.substr(g.y_end);

    // A copy, so that the panel keeps its old lines if the new text is refused.
    std::vector<std::string> lines = panel.lines;
    lines[g.line] = std::move(line);
    std::string text;
    for (const std::string &l : lines)
        text += l;
    PanelFile moved;
    if (!parse_panel(text, panel.name, moved, error))
        return false;
    // Parsing does not load pictures, so the plate is carried over by hand. This waits until the
    // parse has succeeded, since moving it earlier would empty the panel's plate on a failure.
    moved.plate = std::move(panel.plate);
    panel = std::move(moved);
    return true;
}

}
