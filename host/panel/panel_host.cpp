// A panel of several gauges in one host process; see panel_host.h.
#include "panel_host.h"

#include <algorithm>
#include <cctype>
#include <cstring>


namespace kx {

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

void Panel::wire(Gauge &g, size_t i)
{
    g.after_call = [this, i](const std::vector<Event> &events) {
        if (sent)
            sent(i, events);
    };
}

/* Gauge i's module from its file, its problem kept when it does not load
 * and its size then a pixel's, so that the panel still lays out. */
bool Panel::load_gauge(size_t i, std::string &why)
{
    Gauge &g = *gauges_[i];
    g.unload();
    if (before_load)
        before_load(i, paths_[i]);
    wire(g, i);
    if (!g.load(paths_[i], why)) {
        problems_[i] = why;
        natives_[i] = {1, 1};
        return false;
    }
    problems_[i].clear();
    natives_[i] = {g.width, g.height};
    pictures_[i] = Image();
    keys_[i].clear();
    return true;
}

bool Panel::relayout(std::string &why)
{
    PanelLayout layout;
    if (!lay_out(file_, natives_, layout, why))
        return false;
    layout_ = std::move(layout);
    layouts_++;
    whole_ = true;
    return true;
}

/* Everything of the panel but its gauges' objects, as before any load. */
void Panel::forget()
{
    // nothing is laid out any more, so the mouse finds no gauge
    file_ = PanelFile();
    layout_ = PanelLayout();
    layouts_++;
    mouse_ = MouseCapture();
    names_.clear();
    paths_.clear();
    problems_.clear();
    natives_.clear();
    pictures_.clear();
    before_.clear();
    keys_.clear();
    canvas_ = Canvas();
    whole_ = true;
}

bool Panel::open_file(const PanelFile &file, const ModuleFile &module_file, Store &store, bool keep_going,
                      std::string &why, std::string *failures)
{
    unload();
    file_ = file;
    size_t n = file.gauges.size();
    names_.resize(n);
    paths_.resize(n);
    problems_.assign(n, std::string());
    natives_.assign(n, GaugeSize());
    pictures_.assign(n, Image());
    before_.assign(n, Image());
    keys_.assign(n, {});
    for (size_t i = 0; i < n; i++) {
        const PanelGauge &g = file.gauges[i];
        names_[i] = g.module;
        paths_[i] = module_file(g.module);
        gauges_.push_back(std::make_unique<Gauge>());
        gauges_.back()->share(store);
        std::string reason;
        if (load_gauge(i, reason))
            continue;
        std::string line = file.name + ":" + std::to_string(g.line + 1) + ": " + g.module + ": " + reason;
        if (!keep_going) {
            unload();
            why = line;
            return false;
        }
        if (failures != nullptr)
            *failures += (failures->empty() ? "" : "; ") + line;
    }
    if (!relayout(why)) {
        unload();
        return false;
    }
    return true;
}

bool Panel::load(const std::string &path, const ModuleFile &module_file, Store &store, std::string &why)
{
    unload();
    PanelFile file;
    if (!read_panel(path, file, why))
        return false;
    return open_file(file, module_file, store, false, why);
}

bool Panel::open_modules(const std::vector<std::string> &names, const ModuleFile &module_file, Store &store,
                         std::string &why, size_t &failed)
{
    unload();
    failed = names.size();
    // the panel's lines name the gauges by place: the modules' own names
    // may be paths
    std::string text;
    for (size_t i = 0; i < names.size(); i++)
        text += "gauge g" + std::to_string(i) + " 0 0\n";
    PanelFile file;
    if (!parse_panel(text, "the modules' panel", file, why))
        return false;
    for (size_t i = 0; i < names.size(); i++)
        file.gauges[i].module = names[i];
    if (!open_file(file, module_file, store, true, why))
        return false;
    for (size_t i = 0; i < names.size(); i++)
        if (!problems_[i].empty()) {
            failed = i;
            why = problems_[i];
            unload();
            return false;
        }
    names_ = names;
    int32_t limit = ROW_WIDTH;
    for (const GaugeSize &n : natives_)
        limit = std::max(limit, n.width);
    int32_t x = 0, y = 0, row = 0;
    for (size_t i = 0; i < names.size(); i++) {
        const GaugeSize &n = natives_[i];
        if (x > 0 && x + n.width > limit) {
            x = 0;
            y += row + GAP;
            row = 0;
        }
        if (!place_gauge(file_, i, x, y, 0, why)) {
            unload();
            return false;
        }
        x += n.width + GAP;
        row = std::max(row, n.height);
    }
    if (!relayout(why)) {
        unload();
        return false;
    }
    return true;
}

void Panel::unload()
{
    while (!gauges_.empty()) {
        gauges_.back()->unload();
        gauges_.pop_back();
    }
    forget();
}

bool Panel::reload(size_t i, std::string &why)
{
    if (i >= gauges_.size()) {
        why = "no gauge " + std::to_string(i);
        return false;
    }
    if (held() == static_cast<int>(i))
        release();
    std::vector<GaugeSize> before = natives_;
    if (!load_gauge(i, why))
        return false;
    // a module rebuilt at another size takes it, unless the panel cannot
    // hold it; then it is drawn in its old area
    std::string fault;
    if (!relayout(fault)) {
        natives_ = before;
        relayout(fault);
        why = fault + " (the gauge keeps its old size)";
    }
    whole_ = true;
    return true;
}

bool Panel::place(size_t i, int32_t x, int32_t y, int32_t width, std::string &why)
{
    PanelFile before = file_;
    if (!place_gauge(file_, i, x, y, width, why) || !relayout(why)) {
        file_ = before;
        return false;
    }
    // a hold on a gauge that moved away from the pointer ends
    if (held() == static_cast<int>(i))
        release();
    return true;
}

int Panel::find(const std::string &name) const
{
    for (size_t i = 0; i < gauges_.size(); i++)
        if (same_name(names_[i], name))
            return static_cast<int>(i);
    return -1;
}

void Panel::service(int32_t id)
{
    for (size_t i = 0; i < size(); i++)
        gauge(i).service(id);
}

Panel::Pressed Panel::press(int32_t px, int32_t py)
{
    // a press while held starts afresh, as the gauge itself does
    GaugePoint p = mouse_.press(layout_, px, py);
    last_x_ = px;
    last_y_ = py;
    if (p.gauge < 0 || !gauges_[static_cast<size_t>(p.gauge)]->loaded())
        return {};
    return {p.gauge, gauges_[static_cast<size_t>(p.gauge)]->press(p.x, p.y)};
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

/* Each gauge drawn again whose render key changed since its last picture,
 * and the panel picture made again where they lie. */
bool Panel::redraw(bool hotspots, std::vector<Box> *drawn_again)
{
    views_.clear();
    areas_.clear();
    bool whole = whole_ || canvas_.width != layout_.width || canvas_.height != layout_.height;
    for (size_t i = 0; i < gauges_.size(); i++) {
        const GaugeArea &a = layout_.gauges[i];
        // a gauge drawn from the same key as last time is the same picture;
        // one drawn again shows on the panel where its pixels changed
        if (gauges_[i]->loaded()) {
            render_key(*gauges_[i], hotspots, key_);
            if (key_ != keys_[i] || pictures_[i].pixels.empty()) {
                std::swap(pictures_[i], before_[i]);
                render(*gauges_[i], pictures_[i], hotspots);
                keys_[i].swap(key_);
                add_area(changed_area(a, before_[i], pictures_[i]));
            }
        } else if (!pictures_[i].pixels.empty()) {
            pictures_[i] = Image();
            before_[i] = Image();
            keys_[i].clear();
            add_area(area_of(a));
        }
        views_.push_back(gauges_[i]->loaded() ? view_of(pictures_[i]) : PictureView{});
    }
    std::string error;
    // one picture per gauge, always: nothing else can refuse
    bool made = whole ? compose(layout_, views_, canvas_, error) : recompose_within(layout_, views_, areas_, canvas_, error);
    if (drawn_again != nullptr) {
        if (whole)
            drawn_again->assign(1, {0, 0, canvas_.width, canvas_.height});
        else
            for (const Box &r : areas_)
                if (std::find(drawn_again->begin(), drawn_again->end(), r) == drawn_again->end())
                    drawn_again->push_back(r);
    }
    whole_ = false;
    return made;
}

/* Where a gauge's picture drawn again differs from the one before it on
 * the panel: all of its area when the two are not of one size. */
Box Panel::changed_area(const GaugeArea &a, const Image &before, const Image &now)
{
    if (before.width != now.width || before.height != now.height || before.pixels.empty())
        return area_of(a);
    find_changes(view_of(before), view_of(now), {{0, 0, now.width, now.height}}, found_);
    return found_.empty() ? Box{} : drawn_from(a, now.width, now.height, found_[0]);
}

/* A panel area to make again, within the panel, once. */
void Panel::add_area(const Box &area)
{
    Box r = clip(area, layout_.width, layout_.height);
    if (!r.empty() && std::find(areas_.begin(), areas_.end(), r) == areas_.end())
        areas_.push_back(r);
}

const Canvas &Panel::picture(std::vector<Box> &drawn_again)
{
    redraw(false, &drawn_again);
    return canvas_;
}

void Panel::draw(Image &out, bool hotspots)
{
    if (!redraw(hotspots, nullptr)) {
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
