// The recorder; see record.h.
#include "record.h"

#include <cstdio>
#include <cstring>

#include "files.h"
#include "kinds.h"
#include "names.h"
#include "scenario.h"
#include "words.h"

namespace kx {

GaugeValues gauge_values(const std::string &module, const Gauge &gauge)
{
    GaugeValues g{module, {}};
    for (const Element &e : gauge.elements) {
        AxisValues v;
        const ELEMENT_KIND *kind = element_kind(e.kind);
        v.kind = e.kind;
        v.axes = kind == nullptr ? 0 : kind->axis_count;
        v.updated = e.updated;
        for (size_t i = 0; i < 3; i++)
            v.value[i] = e.value[i];
        g.elements.push_back(v);
    }
    return g;
}

namespace {

/* The same double, bit for bit: -0 is not 0, and a NaN is itself. */
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/* An event as a script names it: by its name, or its number in hex. */
std::string event_word(uint32_t id)
{
    if (const Name *n = find_event(id))
        return n->name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(id));
    return buf;
}

/* The expectation's name of axis `slot` of element `i` with `axes` axes. */
std::string axis_name(size_t i, size_t axes, size_t slot, uint32_t kind)
{
    std::string e = std::to_string(i);
    if (axes <= 1)
        return e;
    const ELEMENT_KIND *k = element_kind(kind);
    return k == nullptr ? e : e + "." + std::string(1, k->axes[slot].name[0]);
}

}

void Recorder::line(const std::string &text, std::vector<Sent> &events)
{
    if (lines_.size() >= MAX_LINES) {
        spoil("the session is longer than the recorder keeps (" + std::to_string(MAX_LINES) + " lines)");
        return;
    }
    lines_.push_back({text, {}});
    lines_.back().events.swap(events);
}

/* The frames not yet written, and their events. */
void Recorder::flush()
{
    if (frames_ == 0)
        return;
    // a frame line runs at most MAX_COUNT frames
    std::vector<Sent> none;
    for (uint64_t left = frames_; left > 0;) {
        uint64_t n = left < MAX_COUNT ? left : MAX_COUNT;
        left -= n;
        line(n == 1 ? "frame" : "frame " + std::to_string(n), left == 0 ? in_frames_ : none);
    }
    frames_ = 0;
    in_frames_.clear();
}

void Recorder::ran(const std::string &text)
{
    // frames one after another are one `frame N`
    uint32_t n = 1;
    if (text == "frame" || (text.compare(0, 6, "frame ") == 0 && read_token(text.substr(6), n))) {
        framed(n);
        return;
    }
    flush();
    line(text, now_);
    now_.clear();
}

void Recorder::framed(uint64_t n)
{
    frames_ += n;
    in_frames_.insert(in_frames_.end(), now_.begin(), now_.end());
    now_.clear();
}

void Recorder::sent(const std::string &module, uint32_t id, int32_t value)
{
    // a script reads back the first Gauge::KEPT unread events of a gauge;
    // those of the recording wait until its end
    if (recording_ && ++waiting_ > Gauge::KEPT) {
        spoil("more than " + std::to_string(Gauge::KEPT) + " events in one recording");
        return;
    }
    now_.push_back({module, id, value});
}

void Recorder::spoil(const std::string &why)
{
    if (spoiled_.empty())
        spoiled_ = why;
}

bool Recorder::start(const PanelValues &now, std::string &why)
{
    if (!spoiled_.empty()) {
        why = "this session cannot be replayed by a script: " + spoiled_;
        return false;
    }
    flush();
    recording_ = true;
    begun_ = lines_.size();
    waiting_ = 0;
    before_ = now;
    return true;
}

/* The events as expectations, each gauge's picked before its own. */
std::string Recorder::expect(const std::vector<Sent> &events)
{
    std::string s;
    const std::string *at = nullptr;
    for (const Sent &e : events) {
        if (at == nullptr || *at != e.module)
            s += "gauge " + e.module + "\n";
        at = &e.module;
        s += "expect event " + event_word(e.id) + " " + std::to_string(e.value) + "\n";
    }
    return s;
}

std::string Recorder::script(const std::string &panel, const std::string &title, const PanelValues &now)
{
    flush();
    std::string s = "# " + title + "\n# Replay it with: tools/panelhost run FILE\n" + join_words({"panel", panel}) + "\n";
    if (begun_ > 0)
        s += "# the session before the recording, each command's events expected after it\n";
    // The recording's events are expected at its end, but for those before
    // the panel is loaded again, which go with the gauges they were sent by.
    std::vector<Sent> recorded;
    for (size_t i = 0; i < lines_.size(); i++) {
        const Line &l = lines_[i];
        if (i == begun_)
            s += "# recorded\n";
        if (i >= begun_ && l.text.compare(0, 6, "panel ") == 0) {
            s += expect(recorded);
            recorded.clear();
        }
        s += l.text + "\n";
        if (i < begun_)
            s += expect(l.events);
        else
            recorded.insert(recorded.end(), l.events.begin(), l.events.end());
    }
    if (begun_ == lines_.size())
        s += "# recorded\n";
    s += "# what the panel shows at the end: the events sent while recording, and every value that moved\n";
    for (const GaugeValues &g : now) {
        s += "gauge " + g.module + "\n";
        for (const Sent &e : recorded)
            if (e.module == g.module)
                s += "expect event " + event_word(e.id) + " " + std::to_string(e.value) + "\n";
        s += "expect no-event\n";
        const GaugeValues *was = nullptr;
        for (const GaugeValues &b : before_)
            if (b.module == g.module)
                was = &b;
        for (size_t i = 0; i < g.elements.size(); i++) {
            const AxisValues &v = g.elements[i];
            if (!v.updated)
                continue;
            const AxisValues *w = was != nullptr && i < was->elements.size() ? &was->elements[i] : nullptr;
            for (size_t a = 0; a < v.axes && a < 3; a++)
                if (w == nullptr || !w->updated || w->kind != v.kind || !same_bits(w->value[a], v.value[a]))
                    s += "expect value " + axis_name(i, v.axes, a, v.kind) + " " + number_text(v.value[a]) + "\n";
        }
    }
    return s;
}

void Recorder::stop()
{
    recording_ = false;
    before_.clear();
}

bool write_record(const std::string &panel_path, const std::string &script, std::string &path, std::string &why)
{
    std::string folder = folder_of(panel_path), stem = file_name(panel_path);
    size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        stem.resize(dot);
    for (int n = 1; n <= 9999; n++) {
        path = in_folder(stem + "-recorded-" + std::to_string(n) + ".txt", folder);
        bool taken;
        if (create_file(path, script, taken, why))
            return true;
        if (!taken) {
            why = "cannot write " + shown(path) + ": " + why;
            return false;
        }
    }
    why = "every name up to " + shown(path) + " is taken";
    return false;
}

}
