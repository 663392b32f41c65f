/*
 * Where each gauge of a panel lies on the panel picture, and which gauge,
 * at which of its own pixels, a panel point reaches.
 *
 * A gauge's area is the rectangle x <= px < x + width, y <= py < y + height
 * on the panel.  Its drawn height follows its aspect: native height times
 * drawn width over native width, rounded to the nearest pixel (halves up),
 * at least 1.  Each axis scales by its own ratio (drawn over native), so
 * the area's edges stand exactly on the gauge's edges.
 *
 * A panel point reaches the topmost gauge whose area holds it, the last in
 * file order, since later gauges are drawn over earlier ones.  Into that
 * gauge's pixels the point goes by the exact inverse of the scale, taken
 * at the centre of the panel pixel and floored:
 *
 *     gx = floor((px - x + 1/2) * native_width / width)
 *
 * and the same for y, in integers, so a 1:1 gauge gets px - x unchanged,
 * an n-fold enlarged one the same pixel for each of n panel pixels, and
 * any scaled one the gauge pixel that weighs most in the panel pixel as
 * compose.h draws it.
 * A point outside the area (a drag that left it) maps by the same rule and
 * may fall outside the gauge, negative or past its size; it is clamped to
 * the range of int32_t only.
 */
#ifndef KX_HOST_PANEL_LAYOUT_H
#define KX_HOST_PANEL_LAYOUT_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "panel_file.h"

namespace kx {

constexpr int32_t GAUGE_MAX_NATIVE = 16384;     // a gauge's own width and height, as the host's bitmaps
constexpr int32_t GAUGE_MAX_HEIGHT = 4096;      // a gauge's drawn height

struct GaugeSize {
    int32_t width = 0, height = 0;
};

struct GaugeArea {
    int32_t x = 0, y = 0;               // top-left on the panel
    int32_t width = 0, height = 0;      // drawn
    GaugeSize native;                   // the gauge's own

    bool scaled() const { return width != native.width || height != native.height; }
    bool holds(int32_t px, int32_t py) const;
};

struct PanelLayout {
    int32_t width = 0, height = 0;
    uint32_t background = PANEL_BACKGROUND;     // 0xFFRRGGBB
    std::shared_ptr<const PanelPlate> plate;    // the file's plate picture, when it has one read
    std::vector<GaugeArea> gauges;      // as the file's gauges
};

/* A gauge's drawn height at `width` (see above); 0 for a width that is not
 * positive or a native size outside 1..GAUGE_MAX_NATIVE. */
int32_t drawn_height(GaugeSize native, int32_t width);

/* Lays the panel out, `native` holding each gauge's own size in file
 * order.  False, with one line "FILE:LINE: fault" in `error`, for a count
 * that does not match, a native size outside 1..GAUGE_MAX_NATIVE, or a
 * drawn height above GAUGE_MAX_HEIGHT.  Without a size line the panel is
 * as wide as the gauges' right-most edge plus their smallest x, as high as
 * their lowest edge plus their smallest y, at most PANEL_MAX_SIZE. */
bool lay_out(const PanelFile &file, const std::vector<GaugeSize> &native, PanelLayout &out, std::string &error);

/* A point on a gauge: which one (its index, -1 for none) and where in its
 * own pixels. */
struct GaugePoint {
    int gauge = -1;
    int32_t x = 0, y = 0;
};

/* The topmost gauge whose area holds the panel point, -1 when none does. */
int gauge_at(const PanelLayout &layout, int32_t px, int32_t py);

/* The panel point in the pixels of gauge `gauge`, inside its area or not;
 * gauge -1 for an index that is not a gauge of the layout or an area that
 * lay_out would not have made. */
GaugePoint to_gauge(const PanelLayout &layout, int gauge, int32_t px, int32_t py);

/* gauge_at, then to_gauge. */
GaugePoint route(const PanelLayout &layout, int32_t px, int32_t py);

/* One mouse button on the panel: a press goes to the gauge under it, and
 * every move and the release go on to that gauge, mapped into its pixels
 * wherever the pointer is, until the release.  A press on no gauge holds
 * nothing: its moves and release reach no gauge.  A press while held
 * releases nothing and starts afresh. */
class MouseCapture {
public:
    GaugePoint press(const PanelLayout &layout, int32_t px, int32_t py);
    /* gauge -1 when nothing is held. */
    GaugePoint move(const PanelLayout &layout, int32_t px, int32_t py) const;
    /* The held gauge, at the point; the hold ends. */
    GaugePoint release(const PanelLayout &layout, int32_t px, int32_t py);

    bool held() const { return gauge_ >= 0; }
    int gauge() const { return gauge_; }

private:
    int gauge_ = -1;
};

}

#endif
