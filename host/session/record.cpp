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

// The values are copied out, so the snapshot stays as it was while the gauge runs on. script()
// pairs the one taken at record on with the one at the end by element index, which is why chain
// order matters.
GaugeValues gauge_values(const std::string &module, const Gauge &gauge)
{
    GaugeValues g{module, {}};
    for (const Element &e : gauge.elements) {
        AxisValues v;
        const ELEMENT_KIND *kind = element_kind(e.kind);
        v.kind = e.kind;
        // A kind with no row in the table gets no axes, so script() writes no value expectation
        // for it.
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
    // Element 4 with one axis is just "4"; with more, the first letter of the axis's name follows,
    // as in "4.x". `slot` must be below the kind's axis count.
    std::string e = std::to_string(i);
    if (axes <= 1)
        return e;
    const ELEMENT_KIND *k = element_kind(kind);
    return k == nullptr ? e : e + "." + std::string(1, k->axes[slot].name[0]);
}

}

void Recorder::line(const std::string &text)
{
    // At the limit the line is dropped and the recording spoiled, since a script with a gap would
    // not replay the same.
    if (lines_.size() >= MAX_LINES) {
        spoil("the recording is longer than the recorder keeps (" + std::to_string(MAX_LINES) + " lines)");
        return;
    }
    lines_.push_back(text);
    // Any new line ends the run of ticks; ran() sets the count to 1 again after adding a tick
    // line.
    ticks_in_last_ = 0;
}

/* The frames not yet written. */
void Recorder::flush()
{
    // a frame line runs at most MAX_COUNT frames
    for (uint64_t left = frames_; left > 0;) {
        uint64_t n = left < MAX_COUNT ? left : MAX_COUNT;
        left -= n;
        line(n == 1 ? "frame" : "frame " + std::to_string(n));
    }
    frames_ = 0;
}

// Frames are only counted here, and written when another command or script() needs them. So
// "frame", "frame 3", "tick 16", "tick 20" become the two lines "frame 4" and "tick 16 20".
void Recorder::ran(const std::string &text)
{
    if (!recording_)
        return;
    // frames one after another are one `frame N`, ticks one `tick MS...`
    uint32_t n = 1;
    if (text == "frame" || (text.compare(0, 6, "frame ") == 0 && read_token(text.substr(6), n))) {
        framed(n);
        return;
    }
    // Waiting frames go out before this command to keep the order. Their line also resets the tick
    // count, so a tick after frames never joins a tick line from before them.
    flush();
    // Only a tick with a single MS is merged; one that already lists several is written as its own
    // line and not added to.
    if (text.compare(0, 5, "tick ") == 0 && text.find(' ', 5) == std::string::npos) {
        if (ticks_in_last_ > 0 && ticks_in_last_ < static_cast<size_t>(MAX_TICKS_A_LINE)) {
            // From index 4 the text still has its leading space: "tick 20" adds " 20".
            lines_.back() += text.substr(4);
            ticks_in_last_++;
            return;
        }
        line(text);
        ticks_in_last_ = 1;
        return;
    }
    line(text);
}

void Recorder::framed(uint64_t n)
{
    if (recording_)
        frames_ += n;
}

void Recorder::sent(const std::string &module, uint32_t id, int32_t value)
{
    if (!recording_)
        return;
    // a script reads back the first Gauge::KEPT unread events of a gauge;
    // those of the recording wait until its end
    if (sent_.size() >= Gauge::KEPT) {
        spoil("more than " + std::to_string(Gauge::KEPT) + " events in one recording");
        return;
    }
    sent_.push_back({module, id, value});
}

void Recorder::spoil(const std::string &why)
{
    if (recording_ && spoiled_.empty())
        spoiled_ = why;
}

// `start` must end with a newline unless it is empty, because script() puts "# recorded" straight
// after it.
void Recorder::start(const std::string &start, const PanelValues &now)
{
    start_ = start;
    lines_.clear();
    ticks_in_last_ = 0;
    frames_ = 0;
    sent_.clear();
    spoiled_.clear();
    recording_ = true;
    before_ = now;
}

// Only the waiting frames change here, becoming lines, so a second call without new commands gives
// the same recorded part. write_record depends on this, as it may ask for the script once per name
// it tries.
std::string Recorder::script(const std::string &title, const PanelValues &now, const std::string &picture)
{
    flush();
    std::string s = "# " + title + "\n# Replay it with: tools/panelhost run FILE\n" +
                    "# the panel as it stood at record on, its variables as they were\n" + start_ + "# recorded\n";
    // The events of a gauge loaded again while recording go before the
    // panel is loaded again; the rest at the end.
    size_t from = 0;
    // Writes the events not yet written, up to `to`, with a new "gauge" line whenever the module
    // differs from the event before. Moving `from` on keeps the closing part from expecting them
    // twice.
    auto expect_sent = [&](size_t to) {
        const std::string *at = nullptr;
        for (size_t k = from; k < to; k++) {
            const Sent &e = sent_[k];
            if (at == nullptr || *at != e.module)
                s += "gauge " + e.module + "\n";
            at = &e.module;
            s += "expect event " + event_word(e.id) + " " + std::to_string(e.value) + "\n";
        }
        from = to;
    };
    for (const std::string &l : lines_) {
        if (l.compare(0, 12, "panel-lines ") == 0)
            expect_sent(sent_.size());
        s += l + "\n";
    }
    s += "# what the panel shows at the end: the events sent while recording, and every value that moved\n";
    for (const GaugeValues &g : now) {
        s += "gauge " + g.module + "\n";
        // Events are picked out by module, so their order is checked within a gauge but not
        // between gauges.
        for (size_t k = from; k < sent_.size(); k++)
            if (sent_[k].module == g.module)
                s += "expect event " + event_word(sent_[k].id) + " " + std::to_string(sent_[k].value) + "\n";
        s += "expect no-event\n";
        const GaugeValues *was = nullptr;
        for (const GaugeValues &b : before_)
            if (b.module == g.module)
                was = &b;
        for (size_t i = 0; i < g.elements.size(); i++) {
            const AxisValues &v = g.elements[i];
            // An element that was never updated has no value to hold the replay to.
            if (!v.updated)
                continue;
            const AxisValues *w = was != nullptr && i < was->elements.size() ? &was->elements[i] : nullptr;
            // An axis is written when there is nothing comparable at the start or its bits differ:
            // 0 turned to -0 counts as moved, while a value that moved and came back does not. The
            // bound of 3 is the size of the value array.
            for (size_t a = 0; a < v.axes && a < 3; a++)
                if (w == nullptr || !w->updated || w->kind != v.kind || !same_bits(w->value[a], v.value[a]))
                    s += "expect value " + axis_name(i, v.axes, a, v.kind) + " " + number_text(v.value[a]) + "\n";
        }
    }
    if (!picture.empty())
        s += "# the panel's picture at the end, pixel for pixel\n" + join_words({"expect", "picture", picture}) + "\n";
    return s;
}

// The spoil reason stays readable after the end; the next start() clears it, along with the frame
// count.
void Recorder::stop()
{
    recording_ = false;
    before_.clear();
    lines_.clear();
    sent_.clear();
    start_.clear();
}

bool write_record(const std::string &panel_path, const std::function<std::string(const std::string &)> &script,
                  bool with_picture, std::string &path, std::string &picture, std::string &why)
{
    std::string folder = folder_of(panel_path), stem = file_name(panel_path);
    size_t dot = stem.find_last_of('.');
    // "panel.txt" gives the stem "panel"; a name whose only dot comes first is kept whole.
    if (dot != std::string::npos && dot > 0)
        stem.resize(dot);
    for (int n = 1; n <= 9999; n++) {
        std::string name = stem + "-recorded-" + std::to_string(n);
        path = in_folder(name + ".txt", folder);
        picture.clear();
        if (with_picture) {
            picture = in_folder(name + ".png", folder);
            // A picture already there uses up the number, so script and picture always share one.
            if (may_exist(picture))
                continue;
        }
        bool taken;
        // The script is made anew for each number because its text names the picture. A name found
        // taken moves on to the next number; any other failure ends the search with the reason.
        if (create_file(path, script(with_picture ? name + ".png" : ""), taken, why))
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
