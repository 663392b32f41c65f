/*
 * The recorder: what a person does on the live panel, written down as a
 * scenario script that `tools/panelhost run` replays and that then checks
 * what the panel shows.  It is how a panel maker turns a trial of a gauge
 * into a regression test.
 *
 * How it works.  `start` (record on) takes the lines that make the panel
 * as it stands (live.cpp: the simulation, every variable's value, the
 * panel stated in the script with each gauge where it is now, the gauges
 * started), which the live host has just done itself by starting every
 * gauge again from its module file, so that the live panel and the replay
 * begin alike; it notes the value of every element's axes.  From then on
 * the live host tells the recorder every command that changed something,
 * as the script line that does the same (`ran`; consecutive ticks one
 * `tick MS MS...` line, frames one `frame N`), and each event a gauge sent
 * (`sent`).  At record off `script` writes the script, and once it is
 * saved `stop` ends the recording:
 *
 *   simulation on              the start: the panel as it stood, its
 *   set TOKEN VALUE ...        variables as they were
 *   panel-lines LINE...
 *   init
 *   # recorded                 what was done while recording, with the
 *   ...                        ticks that ran between the inputs
 *   gauge NAME                 for every gauge: the events it sent while
 *   expect event NAME VALUE    recording, in order, then none more; the
 *   expect no-event            exact value of every axis that moved
 *   expect value E[.x|.y|.r] V
 *   expect picture FILE.png    when asked: the panel's picture
 *
 * The values are written so that they read back as the same doubles
 * (number_text), and the replay checks them without a tolerance.
 * Something a script cannot do again while recording (a gauge reloaded
 * alone) spoils the recording, with the reason.  The log is bounded.
 */
#ifndef KX_HOST_RECORD_H
#define KX_HOST_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "core.h"

namespace kx {

/* An element's axes as its callbacks last gave them. */
struct AxisValues {
    uint32_t kind = 0;
    bool updated = false;
    size_t axes = 0;                    // 0: a kind with no value
    double value[3] = {};
};

/* One gauge of the panel: its module as the panel file names it, and each
 * element's axes in chain order. */
struct GaugeValues {
    std::string module;
    std::vector<AxisValues> elements;
};
using PanelValues = std::vector<GaugeValues>;

GaugeValues gauge_values(const std::string &module, const Gauge &gauge);

class Recorder {
public:
    /* Lines of a recording at most. */
    static constexpr size_t MAX_LINES = 1u << 20;

    /* A command that changed the panel, as a script line (`frame N` lines
     * one after another written as one, `tick MS` lines as `tick MS...`). */
    void ran(const std::string &line);
    /* N frames ran. */
    void framed(uint64_t n);
    /* Gauge `module` sent an event, in the command running now. */
    void sent(const std::string &module, uint32_t id, int32_t value);
    /* What happened cannot be written as a script: the recording writes
     * nothing, and `why` says so.  The first reason is kept. */
    void spoil(const std::string &why);

    bool recording() const { return recording_; }
    /* Why the recording cannot be replayed, empty while it can. */
    const std::string &spoiled() const { return spoiled_; }

    /* record on: the recording begins with `start`, the script lines that
     * make the panel as it stands, `now` its elements' values. */
    void start(const std::string &start, const PanelValues &now);
    /* The script of the recording so far, `title` its first comment, with
     * `expect picture PICTURE` at its end unless PICTURE is empty. */
    std::string script(const std::string &title, const PanelValues &now, const std::string &picture);
    /* record off, once the script is written. */
    void stop();

private:
    struct Sent {
        std::string module;
        uint32_t id;
        int32_t value;
    };
    void line(const std::string &text);
    void flush();

    std::string start_;                 // the lines before the recorded part
    std::vector<std::string> lines_;    // the script's commands so far
    size_t ticks_in_last_ = 0;          // MS words of the last line when it is a tick line
    uint64_t frames_ = 0;               // frames not yet written
    std::vector<Sent> sent_;            // the events of the recording, in order
    bool recording_ = false;
    PanelValues before_;                // the elements at record on
    std::string spoiled_;
};

/* Writes the script `script(picture)` as the first
 * `<folder>/<stem>-recorded-N.txt` (N from 1) beside the panel file that
 * no file has, never over another; with `with_picture`, picture is the
 * name `<stem>-recorded-N.png` beside it, which no file has either, for
 * the caller to write (empty without).  False with the reason when it
 * cannot. */
bool write_record(const std::string &panel_path, const std::function<std::string(const std::string &)> &script,
                  bool with_picture, std::string &path, std::string &picture, std::string &why);

}

#endif
