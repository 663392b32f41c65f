/*
 * A panel session: everything one run of the host works on, behind every
 * front end.  It owns the panel (its gauges, layout, mouse capture and
 * picture cache, panel_host.h), the variable store every gauge reads, the
 * simulated aircraft behind it (aircraft.h), how long the button has been
 * held, and runs the one frame loop (frame_loop.h).
 *
 * open_module opens a module alone, a panel of that one gauge at (0, 0);
 * open_panel a panel file's gauges; open_file a panel file already read
 * (the live host's, whose gauges may stay on the panel unloaded) and
 * open_modules modules laid in rows.  Each takes the place of what was
 * open.  The events each call of any gauge sends reach the aircraft, which
 * applies them in its turn of the next frame, and then whoever listens
 * (`heard`: the live host's event log).  The session counts its frames.
 *
 *   set        variables, in the store every gauge reads
 *   service    a service call on every gauge in panel order
 *   frame      one counted frame: the held repeat, the aircraft's turn,
 *              every gauge's frame
 *   tick MS    one frame of MS milliseconds of real time, the held
 *              rectangle repeating on a person's schedule
 *   press, move, release
 *              the mouse, in panel pixels (a module alone's: its own)
 *   draw       the panel picture as it stands
 *   close      every gauge freed, the last first
 */
#ifndef KX_HOST_SESSION_H
#define KX_HOST_SESSION_H

#include <stdint.h>

#include <functional>
#include <string>

#include "aircraft.h"
#include "core.h"
#include "frame_loop.h"
#include "panel_host.h"
#include "render.h"

namespace kx {

class Session {
public:
    Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session() { close(); }

    /* The module at `path` as a panel of that one gauge, named by its
     * path; false with the reason, nothing open then. */
    bool open_module(const std::string &path, std::string &why);
    /* `module_file` finds a module's file by the name the panel gives it;
     * false with one line naming the file, nothing open then. */
    bool open_panel(const std::string &path, const Panel::ModuleFile &module_file, std::string &why);
    /* A panel file already read, or modules named without one, as
     * Panel::open_file and Panel::open_modules open them. */
    bool open_file(const PanelFile &file, const Panel::ModuleFile &module_file, bool keep_going, std::string &why,
                   std::string *failures = nullptr)
    {
        return panel_.open_file(file, module_file, store_, keep_going, why, failures);
    }
    bool open_modules(const std::vector<std::string> &names, const Panel::ModuleFile &module_file, std::string &why,
                      size_t &failed)
    {
        return panel_.open_modules(names, module_file, store_, why, failed);
    }
    void close();

    /* Told of the events of every call into gauge i that sent any, after
     * the aircraft has them (a front end's log), with the mouse record
     * whose function was called (-1: the call was no mouse call). */
    std::function<void(size_t, int32_t, const std::vector<Event> &)> heard;

    bool loaded() const { return panel_.loaded(); }

    Panel &panel() { return panel_; }
    const Panel &panel() const { return panel_; }
    Store &store() { return store_; }
    const Store &store() const { return store_; }
    Aircraft &aircraft() { return aircraft_; }

    /* Token 0 is no variable: it is not set (Gauge::set). */
    void set(uint32_t token, double value);
    void service(int32_t id) { panel_.service(id); }
    void frame()
    {
        panel_frame(aircraft_, panel_);
        frames_++;
    }
    /* At most MAX_TICK_MS. */
    void tick(uint32_t ms)
    {
        panel_tick(aircraft_, ms, hold_, panel_);
        frames_++;
    }
    /* The frames and ticks run since the session began. */
    uint64_t frames() const { return frames_; }

    /* Where the press went (Panel::press). */
    Panel::Pressed press(int32_t x, int32_t y);
    void move(int32_t x, int32_t y) { panel_.move(x, y); }
    void release() { panel_.release(); }

    void draw(Image &out, bool hotspots) { panel_.draw(out, hotspots); }

private:
    void to_aircraft(size_t gauge, const std::vector<Event> &sent);

    Store store_;                       // the variables, one for every gauge
    Aircraft aircraft_{store_};
    Panel panel_;
    Hold hold_;                         // how long the button has been down, in ticks
    uint64_t frames_ = 0;
};

}

#endif
