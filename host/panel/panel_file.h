/*
 * A panel file: which gauges a panel holds, where they stand and how big
 * they are drawn.  Plain text, one statement a line:
 *
 *     # a comment, to the end of the line
 *     size 848 316                 panel width and height in pixels
 *     background #2e3033           panel colour, #rrggbb
 *     plate default.png            a picture beside the file, under the gauges
 *     gauge kx_ASI 24 132          module, x and y of its top-left pixel
 *     gauge kx_quadrant 565 92 width 200     drawn 200 pixels wide
 *
 * Words are separated by spaces or tabs, and one that holds a space, a
 * quote or a `#` is written in double quotes (words.h).  A word that
 * starts with `#` outside quotes,
 * where a statement or its end is expected, starts a comment to the end of
 * the line (the colour of a background line is not one).  `size` and
 * `background` are optional and stand at most once each, anywhere.  With
 * `size`, every gauge's top-left pixel lies on the panel (the rest may run
 * past its edge and is cut there); without it the panel is as big as its
 * gauges, with their smallest left and top margins repeated on the right
 * and at the bottom (panel_layout.h).  Without `background` the panel is
 * PANEL_BACKGROUND.  A gauge without `width` is drawn at its own size;
 * with it, scaled to that width, its height following its aspect.  Gauges
 * are drawn in file order, each over the ones before.
 *
 * `plate` names a PNG picture in the panel file's own folder (a file name,
 * quoted when it holds a space, no folder: no / \\ or :, ending in .png,
 * not a device's name such as CON or LPT1, files.h), drawn at its own
 * size with its top-left on the panel's, over the panel colour and under
 * every gauge; it stands at most once, and does not size the panel.
 * read_panel() reads the picture; a file that cannot be read, is no PNG,
 * or is larger than PANEL_MAX_SIZE a side is refused with the plate's
 * line.
 *
 * A module name is letters, digits and `_` (no path: the host finds the
 * module in its own folder), and names a module once: a module's state
 * lasts its load, so a second gauge of it would share the first one's.
 * Names are compared without case, as Windows compares file names.
 * Numbers are plain decimal digits.  Lines end in LF or CR LF; a UTF-8
 * byte order mark before the first line is skipped.  Bytes above 127 may
 * stand in comments and in a plate's file name (a UTF-8 name in any
 * script).
 *
 * The parsed file keeps its lines as they were read, byte for byte, so an
 * editor can move a gauge and write the file back with every comment,
 * blank line and spacing in place.
 */
#ifndef KX_HOST_PANEL_FILE_H
#define KX_HOST_PANEL_FILE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace kx {

constexpr size_t PANEL_MAX_FILE = 64 * 1024;    // bytes in a panel file
constexpr size_t PANEL_MAX_LINE = 256;          // bytes in a line, without its end
constexpr size_t PANEL_MAX_GAUGES = 32;
constexpr size_t PANEL_MAX_NAME = 64;           // bytes in a module name
constexpr int32_t PANEL_MAX_SIZE = 4096;        // panel width and height; positions lie below it
constexpr int32_t GAUGE_MAX_WIDTH = 4096;       // a gauge's drawn width
constexpr uint32_t PANEL_BACKGROUND = 0xFF303030u;

struct PanelGauge {
    std::string module;
    int32_t x = 0, y = 0;               // top-left on the panel
    int32_t width = 0;                  // drawn width, 0 for the gauge's own
    size_t line = 0;                    // index in PanelFile::lines

    // Where the fields stand in the line, for rewriting it.
    size_t x_at = 0, x_end = 0, y_at = 0, y_end = 0;
    size_t width_at = 0, width_end = 0; // the width value; both 0 when there is none
};

/* The plate picture: 0xAARRGGBB, top row first, straight alpha. */
struct PanelPlate {
    std::string file;                   // as the line names it; empty for none
    size_t line = 0;                    // index in PanelFile::lines
    int32_t width = 0, height = 0;      // 0 until read_panel() reads it
    std::vector<uint32_t> pixels;
};

struct PanelFile {
    std::string name;                   // as given, for messages
    std::vector<std::string> lines;     // each with its own line end, as read
    bool has_size = false;
    int32_t width = 0, height = 0;      // when has_size
    uint32_t background = PANEL_BACKGROUND;     // 0xFFRRGGBB
    std::vector<PanelGauge> gauges;     // in file order
    PanelPlate plate;
};

/* Why a module stands on a panel once, as the refusals of a second say. */
constexpr const char *MODULE_ONCE =
    "a module can be on a panel once: its records are static, so two instances would share one state";

/* Module names compare without case, as Windows compares file names. */
bool same_name(std::string_view a, std::string_view b);

/* Parses `text`, read from the file called `name`.  False, with one line
 * "NAME:LINE: fault" in `error` (or "NAME: fault" for a fault of the whole
 * file: too large, no gauge), when the text is not a panel. */
bool parse_panel(std::string_view text, const std::string &name, PanelFile &out, std::string &error);

/* Reads and parses the file at `path`, refusing one above PANEL_MAX_FILE,
 * and reads its plate picture from the file's folder. */
bool read_panel(const std::string &path, PanelFile &out, std::string &error);

/* The PNG picture at `path` as 0xAARRGGBB pixels, at most `most` pixels a
 * side; false with one line naming the file. */
bool read_png(const std::string &path, int32_t most, int32_t &width, int32_t &height, std::vector<uint32_t> &pixels,
              std::string &error);

/* The plate of `panel` read from the picture at `picture`, wherever it is
 * (a panel stated in a script, whose plate is not beside a panel file). */
bool read_plate_at(const std::string &picture, PanelFile &panel, std::string &error);

/* The file's text: its lines joined, byte for byte as read or rewritten. */
std::string panel_text(const PanelFile &panel);

/* Moves gauge `index` (into panel.gauges) to (x, y) and gives it `width`
 * (0: its own size), rewriting its one line in place: the module name,
 * spacing, any comment and the line end stay, the position and width
 * fields are written as plain numbers, a width field is added after the
 * position or taken out with the space before it.  Every other line is
 * untouched, and so is the plate picture.  False, with the panel unchanged and the reason in `error`,
 * when there is no such gauge or the new line would not parse. */
bool place_gauge(PanelFile &panel, size_t index, int32_t x, int32_t y, int32_t width, std::string &error);

}

#endif
