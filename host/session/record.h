/*
 * The recorder: what a person does on the live panel, written down as a
 * scenario script that `tools/panelhost run` replays and that then checks
 * what the panel shows.  It is how a panel maker turns a trial of a gauge
 * into a regression test.
 *
 * How it works.  From the moment the panel opens, the live host tells the
 * recorder every command that changed something, as the script line that
 * does the same (`ran`), the frames it ran (`framed`, consecutive runs
 * merged into one `frame N`) and each event a gauge sent (`sent`).  So
 * the whole session can be run again from its start, and the modules'
 * own state, the clock and a flight stand in the replay where they stood
 * live.  `start` (record on) marks where the recording begins and notes
 * the value of every element's axes; at record off `script` writes the
 * script, and once it is saved `stop` ends the recording:
 *
 *   panel FILE                 the panel file, beside which the script lies
 *   ...                        the session before the recording, each
 *                              command's events checked after it, so that
 *                              none is left unread for the recording's
 *   # recorded                 what was done while recording, with the
 *   ...                        frames that ran between the inputs
 *   gauge NAME                 for every gauge: the events it sent while
 *   expect event NAME VALUE    recording, in order, then none more; the
 *   expect no-event            exact value of every axis that moved
 *   expect value E[.x|.y|.r] V
 *
 * The values are written so that they read back as the same doubles
 * (number_text), and the replay checks them without a tolerance.
 * Something a script cannot do again (a gauge moved or reloaded alone)
 * spoils the session for recording, with the reason.  The log is bounded;
 * a session longer than it cannot be recorded.
 */
#ifndef KX_HOST_RECORD_H
#define KX_HOST_RECORD_H

#include <stddef.h>
#include <stdint.h>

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
    /* Lines of the log at most, the session before and in the recording. */
    static constexpr size_t MAX_LINES = 1u << 20;

    /* A command that changed the panel, as a script line (`frame N`
     * lines one after another written as one). */
    void ran(const std::string &line);
    /* N frames ran. */
    void framed(uint64_t n);
    /* Gauge `module` sent an event, in the command running now. */
    void sent(const std::string &module, uint32_t id, int32_t value);
    /* What happened cannot be written as a script: no recording from now
     * on, and `why` says so.  The first reason is kept. */
    void spoil(const std::string &why);

    bool recording() const { return recording_; }
    /* Why the session cannot be replayed, empty while it can. */
    const std::string &spoiled() const { return spoiled_; }

    /* record on: false with the reason when the session cannot be recorded. */
    bool start(const PanelValues &now, std::string &why);
    /* The script of the recording so far, the panel file named as `panel`
     * (beside it), `title` its first comment. */
    std::string script(const std::string &panel, const std::string &title, const PanelValues &now);
    /* record off, once the script is written: the log goes on. */
    void stop();

private:
    struct Sent {
        std::string module;
        uint32_t id;
        int32_t value;
    };
    /* A line of the script and the events to expect after it. */
    struct Line {
        std::string text;
        std::vector<Sent> events;
    };
    void line(const std::string &text, std::vector<Sent> &events);
    void flush();
    static std::string expect(const std::vector<Sent> &events);

    std::vector<Line> lines_;           // the script's commands so far
    uint64_t frames_ = 0;               // frames not yet written
    std::vector<Sent> now_;             // events of the command running
    std::vector<Sent> in_frames_;       // and of the frames not yet written
    size_t waiting_ = 0;                // events a replay would hold unread
    bool recording_ = false;
    size_t begun_ = 0;                  // the line the recording began at
    PanelValues before_;                // the elements at record on
    std::string spoiled_;
};

/* Writes `script` as the first `<folder>/<stem>-recorded-N.txt` (N from
 * 1) beside the panel file that no file has, never over another; false
 * with the reason when it cannot. */
bool write_record(const std::string &panel_path, const std::string &script, std::string &path, std::string &why);

}

#endif
