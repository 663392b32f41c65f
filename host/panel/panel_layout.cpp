// Laying a panel out and routing its mouse; see panel_layout.h.
#include "panel_layout.h"

#include <algorithm>
#include <limits>

namespace kx {

namespace {

// Turns a panel file and its gauges' own sizes into drawn rectangles, then carries mouse points
// back from panel pixels to gauge pixels. lay_out checks and places each gauge; route picks the
// gauge under a point and to_gauge converts the point using that gauge's rectangle. MouseCapture
// keeps just the pressed gauge's index between calls, so it works with whatever layout each call
// passes in. The arithmetic is integer throughout, widened to 64 bits before it multiplies or adds
// coordinates.
int64_t floor_div(int64_t a, int64_t b)     // b > 0
{
    int64_t q = a / b;
    // C++ division truncates toward zero, so a negative inexact quotient comes out one too high:
    // -1 / 2 gives 0, and 0 * 2 > -1 lowers it to -1.
    return q * b > a ? q - 1 : q;
}

/* Panel offset d from the area's edge, into gauge pixels: floor((d + 1/2) * native / drawn). */
int32_t scale_back(int64_t d, int32_t native, int32_t drawn)
{
    // Doubling both sides keeps the half pixel in integers. With native 100 drawn 50, d = 0 gives
    // 100 / 100 = 1, and d = -1, just left of the area, gives -1.
    int64_t g = floor_div((2 * d + 1) * native, 2 * static_cast<int64_t>(drawn));
    return static_cast<int32_t>(std::clamp<int64_t>(g, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

/* A native size the layout and the routing take. */
bool usable(GaugeSize n)
{
    return n.width > 0 && n.height > 0 && n.width <= GAUGE_MAX_NATIVE && n.height <= GAUGE_MAX_NATIVE;
}

}

bool GaugeArea::holds(int32_t px, int32_t py) const
{
    // The far edges are summed in 64 bits, since x + width may pass the int32_t range.
    return px >= x && py >= y && static_cast<int64_t>(px) < static_cast<int64_t>(x) + width &&
           static_cast<int64_t>(py) < static_cast<int64_t>(y) + height;
}

int32_t drawn_height(GaugeSize native, int32_t width)
{
    if (!usable(native) || width <= 0)
        return 0;
    // Adding half the divisor rounds halves up: 200 x 101 drawn 100 wide is 50.5, computed as
    // 20400 / 400 = 51.
    int64_t h = (2 * static_cast<int64_t>(native.height) * width + native.width) / (2 * static_cast<int64_t>(native.width));
    return static_cast<int32_t>(std::clamp<int64_t>(h, 1, std::numeric_limits<int32_t>::max()));
}

bool lay_out(const PanelFile &file, const std::vector<GaugeSize> &native, PanelLayout &out, std::string &error)
{
    if (native.size() != file.gauges.size()) {
        error = file.name + ": " + std::to_string(native.size()) + " gauge sizes for " +
                std::to_string(file.gauges.size()) + " gauges";
        return false;
    }
    // Built apart from `out`, which therefore stays untouched when any gauge is refused.
    PanelLayout layout;
    layout.background = file.background;
    if (file.plate.width > 0 && file.plate.height > 0)
        layout.plate = std::make_shared<const PanelPlate>(file.plate);
    int64_t left = PANEL_MAX_SIZE, top = PANEL_MAX_SIZE, right = 0, bottom = 0;
    for (size_t i = 0; i < native.size(); i++) {
        const PanelGauge &g = file.gauges[i];
        // g.line counts from 0, the message from 1.
        std::string at = file.name + ":" + std::to_string(g.line + 1) + ": " + g.module;
        GaugeSize n = native[i];
        if (!usable(n)) {
            error = at + " is " + std::to_string(n.width) + " x " + std::to_string(n.height) +
                    " pixels, not 1 to " + std::to_string(GAUGE_MAX_NATIVE) + " a side";
            return false;
        }
        GaugeArea a;
        a.x = g.x, a.y = g.y, a.native = n;
        // A file width of 0 means the gauge's own size, unscaled.
        a.width = g.width != 0 ? g.width : n.width;
        a.height = g.width != 0 ? drawn_height(n, g.width) : n.height;
        if (a.height > GAUGE_MAX_HEIGHT || a.width > GAUGE_MAX_WIDTH) {
            error = at + " would be drawn " + std::to_string(a.width) + " x " + std::to_string(a.height) +
                    " pixels, more than " + std::to_string(GAUGE_MAX_WIDTH) + " x " +
                    std::to_string(GAUGE_MAX_HEIGHT);
            return false;
        }
        left = std::min<int64_t>(left, a.x), top = std::min<int64_t>(top, a.y);
        right = std::max<int64_t>(right, static_cast<int64_t>(a.x) + a.width);
        bottom = std::max<int64_t>(bottom, static_cast<int64_t>(a.y) + a.height);
        layout.gauges.push_back(a);
    }
    if (file.has_size) {
        layout.width = file.width, layout.height = file.height;
    } else {
        // Adding the smallest x repeats the left margin on the right: one gauge spanning 10 to 110
        // makes a panel 120 wide.
        layout.width = static_cast<int32_t>(std::clamp<int64_t>(right + left, 1, PANEL_MAX_SIZE));
        layout.height = static_cast<int32_t>(std::clamp<int64_t>(bottom + top, 1, PANEL_MAX_SIZE));
    }
    out = std::move(layout);
    return true;
}

int gauge_at(const PanelLayout &layout, int32_t px, int32_t py)
{
    for (size_t i = layout.gauges.size(); i-- > 0;)
        if (layout.gauges[i].holds(px, py))
            return static_cast<int>(i);
    return -1;
}

GaugePoint to_gauge(const PanelLayout &layout, int gauge, int32_t px, int32_t py)
{
    if (gauge < 0 || static_cast<size_t>(gauge) >= layout.gauges.size())
        return {};
    const GaugeArea &a = layout.gauges[static_cast<size_t>(gauge)];
    // Also keeps scale_back from dividing by zero.
    if (!usable(a.native) || a.width <= 0 || a.height <= 0)
        return {};
    return {gauge, scale_back(static_cast<int64_t>(px) - a.x, a.native.width, a.width),
            scale_back(static_cast<int64_t>(py) - a.y, a.native.height, a.height)};
}

GaugePoint route(const PanelLayout &layout, int32_t px, int32_t py)
{
    return to_gauge(layout, gauge_at(layout, px, py), px, py);
}

GaugePoint MouseCapture::press(const PanelLayout &layout, int32_t px, int32_t py)
{
    GaugePoint p = route(layout, px, py);
    // A press that misses stores -1, which also drops an earlier hold.
    gauge_ = p.gauge;
    return p;
}

GaugePoint MouseCapture::move(const PanelLayout &layout, int32_t px, int32_t py) const
{
    return to_gauge(layout, gauge_, px, py);
}

GaugePoint MouseCapture::release(const PanelLayout &layout, int32_t px, int32_t py)
{
    // The point is mapped before the hold is cleared, as to_gauge needs the held index.
    GaugePoint p = to_gauge(layout, gauge_, px, py);
    gauge_ = -1;
    return p;
}

}
