// A panel of several gauges in one host process; see panel_host.h.
#include "panel_host.h"

#include <cctype>
#include <cstring>

namespace kx {

namespace {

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

void render_key(const Gauge &panel, bool hotspots, std::vector<uint64_t> &key)
{
    key.clear();
    auto number = [&key](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        key.push_back(bits);
    };
    auto bitmap = [&key](const Bitmap &b) {
        key.push_back(reinterpret_cast<uintptr_t>(b.pixels.data()));
        key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(b.width)) << 32 | static_cast<uint32_t>(b.height));
    };
    key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(panel.width)) << 32 | static_cast<uint32_t>(panel.height));
    key.push_back(panel.elements.size());
    for (const Element &e : panel.elements) {
        const ELEMENT_HEADER &h = *e.record;
        key.push_back(e.kind);
        key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(h.position.x)) << 32 | static_cast<uint32_t>(h.position.y));
        key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(h.ofs.x)) << 32 | static_cast<uint32_t>(h.ofs.y));
        number(e.angle);
        number(e.offset_x);
        number(e.offset_y);
        key.push_back(static_cast<uint32_t>(e.image));
        const KindDrawing *drawing = kind_drawing(e.kind);
        if (drawing != nullptr && drawing->key != nullptr) {
            double extra[KIND_KEY_MOST];
            size_t n = drawing->key(e, extra);
            for (size_t k = 0; k < n; k++)
                number(extra[k]);
        }
        bitmap(e.picture);
        bitmap(e.window);
        key.push_back(e.images.size());
        for (const Bitmap &b : e.images)
            bitmap(b);
    }
    key.push_back(hotspots);
    if (hotspots && panel.mouse != nullptr)
        for (size_t i = 0; i < panel.mouse_records; i++) {
            const MOUSERECT &m = panel.mouse[i];
            key.push_back(m.rect_type);
            key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(m.relative_box.x)) << 32 |
                          static_cast<uint32_t>(m.relative_box.y));
            key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(m.relative_box.w)) << 32 |
                          static_cast<uint32_t>(m.relative_box.h));
        }
}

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
    single_ = false;
    mouse_ = MouseCapture();
    pictures_.assign(gauges_.size(), Image());
    keys_.assign(gauges_.size(), {});
    canvas_ = Canvas();
    return true;
}

bool Panel::load_module(const std::string &path, Store &store,
                        const std::function<void(const std::vector<Event> &)> &after_call, std::string &why)
{
    unload();
    alone_.share(store);
    alone_.after_call = after_call;
    if (!alone_.load(path, why))
        return false;
    PanelFile file;
    file.gauges.push_back(PanelGauge());
    file.gauges[0].module = path;
    GaugeArea area;
    area.width = area.native.width = alone_.width;
    area.height = area.native.height = alone_.height;
    layout_ = PanelLayout();
    layout_.width = area.width;
    layout_.height = area.height;
    layout_.gauges.assign(1, area);
    file_ = std::move(file);
    single_ = true;
    mouse_ = MouseCapture();
    pictures_.clear();
    keys_.clear();
    canvas_ = Canvas();
    return true;
}

void Panel::unload()
{
    if (single_)
        alone_.unload();
    while (!gauges_.empty()) {
        gauges_.back()->unload();
        gauges_.pop_back();
    }
    single_ = false;
    // nothing is laid out any more, so the mouse finds no gauge
    file_ = PanelFile();
    layout_ = PanelLayout();
    mouse_ = MouseCapture();
    pictures_.clear();
    keys_.clear();
    canvas_ = Canvas();
}

int Panel::find(const std::string &name) const
{
    for (size_t i = 0; i < gauges_.size(); i++)
        if (same_name(file_.gauges[i].module, name))
            return static_cast<int>(i);
    return -1;
}

void Panel::service(int32_t id)
{
    for (size_t i = 0; i < size(); i++)
        gauge(i).service(id);
}

void Panel::press(int32_t px, int32_t py)
{
    if (single_) {
        alone_.press(px, py);
        return;
    }
    // a press while held starts afresh, as the gauge itself does
    GaugePoint p = mouse_.press(layout_, px, py);
    last_x_ = px;
    last_y_ = py;
    if (p.gauge >= 0)
        gauges_[static_cast<size_t>(p.gauge)]->press(p.x, p.y);
}

void Panel::move(int32_t px, int32_t py)
{
    if (single_) {
        alone_.move(px, py);
        return;
    }
    last_x_ = px;
    last_y_ = py;
    GaugePoint p = mouse_.move(layout_, px, py);
    if (p.gauge >= 0)
        gauges_[static_cast<size_t>(p.gauge)]->move(p.x, p.y);
}

void Panel::release()
{
    if (single_) {
        alone_.release();
        return;
    }
    GaugePoint p = mouse_.release(layout_, last_x_, last_y_);
    if (p.gauge >= 0)
        gauges_[static_cast<size_t>(p.gauge)]->release();
}

void Panel::draw(Image &out, bool hotspots)
{
    if (single_) {
        render(alone_, out, hotspots);
        return;
    }
    views_.clear();
    changed_.assign(gauges_.size(), false);
    for (size_t i = 0; i < gauges_.size(); i++) {
        // a gauge drawn from the same key as last time is the same picture
        render_key(*gauges_[i], hotspots, key_);
        if (key_ != keys_[i] || pictures_[i].pixels.empty()) {
            render(*gauges_[i], pictures_[i], hotspots);
            keys_[i].swap(key_);
            changed_[i] = true;
        }
        views_.push_back(view_of(pictures_[i]));
    }
    std::string error;
    if (!recompose(layout_, views_, changed_, canvas_, error)) {
        // one picture per gauge, always: nothing else can refuse
        out = Image();
        return;
    }
    // the canvas stays as it is for the next draw; the caller's image takes
    // a copy, into its own buffer when it is large enough
    out.width = canvas_.width;
    out.height = canvas_.height;
    out.pixels.assign(canvas_.pixels.begin(), canvas_.pixels.end());
}

}
