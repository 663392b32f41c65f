// A panel of several gauges in one host process; see panel_host.h.
#include "panel_host.h"

#include <cctype>

namespace kx {

namespace {

// Builds a panel from a file, one gauge per entry, then passes service ids, frames and mouse
// events on to the gauges and joins their pictures into one. The file's entries, the gauges and
// the pictures share one index, which a name lookup returns and a mouse position is resolved to.
// Mouse events pass through a single capture that turns panel coordinates into a gauge index and a
// point; a negative index means that no gauge is told.
bool same_name(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}

// The old panel is unloaded before the new file is read, so a failed load leaves no gauges rather
// than the former ones. New gauges stay in locals until the layout succeeds.
bool Panel::load(const std::string &path, const std::function<std::string(const std::string &)> &module_file,
                 Store &store, std::string &why)
{
    unload();
    PanelFile file;
    if (!read_panel(path, file, why))
        return false;
    std::vector<std::unique_ptr<Gauge>> gauges;
    std::vector<GaugeSize> native;
    auto give_up = [&](const std::string &reason) {
        why = reason;
        while (!gauges.empty()) {
            gauges.back()->unload();
            gauges.pop_back();
        }
        return false;
    };
    for (const PanelGauge &g : file.gauges) {
        auto gauge = std::make_unique<Gauge>();
        gauge->share(store);
        std::string reason;
        if (!gauge->load(module_file(g.module), reason))
            return give_up(file.name + ":" + std::to_string(g.line + 1) + ": " + g.module + ": " + reason);
        native.push_back({gauge->width, gauge->height});
        gauges.push_back(std::move(gauge));
    }
    PanelLayout layout;
    if (!lay_out(file, native, layout, why))
        return give_up(why);
    file_ = std::move(file);
    layout_ = std::move(layout);
    gauges_ = std::move(gauges);
    mouse_ = MouseCapture();
    pictures_.assign(gauges_.size(), Image());
    return true;
}

void Panel::unload()
{
    while (!gauges_.empty()) {
        gauges_.back()->unload();
        gauges_.pop_back();
    }
    mouse_ = MouseCapture();
    pictures_.clear();
}

// Ignores case; when a module appears twice, the first entry wins.
int Panel::find(const std::string &name) const
{
    for (size_t i = 0; i < gauges_.size(); i++)
        if (same_name(file_.gauges[i].module, name))
            return static_cast<int>(i);
    return -1;
}

void Panel::service(int32_t id)
{
    for (auto &g : gauges_)
        g->service(id);
}

void Panel::frame()
{
    for (auto &g : gauges_)
        g->frame();
}

void Panel::press(int32_t px, int32_t py)
{
    // a press while held starts afresh, as the gauge itself does
    GaugePoint p = mouse_.press(layout_, px, py);
    // Kept even when no gauge is hit, because release() is given no position and uses the last one
    // seen.
    last_x_ = px;
    last_y_ = py;
    if (p.gauge >= 0)
        gauges_[static_cast<size_t>(p.gauge)]->press(p.x, p.y);
}

void Panel::repeat()
{
    if (mouse_.held())
        gauges_[static_cast<size_t>(mouse_.gauge())]->repeat();
}

void Panel::move(int32_t px, int32_t py)
{
    last_x_ = px;
    last_y_ = py;
    GaugePoint p = mouse_.move(layout_, px, py);
    if (p.gauge >= 0)
        gauges_[static_cast<size_t>(p.gauge)]->move(p.x, p.y);
}

void Panel::release()
{
    GaugePoint p = mouse_.release(layout_, last_x_, last_y_);
    if (p.gauge >= 0)
        gauges_[static_cast<size_t>(p.gauge)]->release();
}

void Panel::draw(Image &out, bool hotspots)
{
    std::vector<PictureView> views;
    views.reserve(gauges_.size());
    for (size_t i = 0; i < gauges_.size(); i++) {
        render(*gauges_[i], pictures_[i], hotspots);
        views.push_back(view_of(pictures_[i]));
    }
    std::string error;
    if (!compose(layout_, views, canvas_, error)) {
        // one picture per gauge, always: nothing else can refuse
        out = Image();
        return;
    }
    // the picture's buffer and the canvas's change places, so a caller that
    // draws into the same image again makes no copy and no allocation
    out.width = canvas_.width;
    out.height = canvas_.height;
    // Afterwards canvas_ holds the caller's former pixels, so it cannot be read as the last
    // picture.
    out.pixels.swap(canvas_.pixels);
}

}
