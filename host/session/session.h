/*
 * A panel session: everything one run of the host works on, behind every
 * front end.  It owns the panel (its gauges, layout, mouse capture and
 * picture cache, panel_host.h), the variable store every gauge reads, the
 * simulated aircraft behind it (aircraft.h), how long the button has been
 * held, and runs the one frame loop (frame_loop.h).
 *
 * open_module loads a module alone, as a panel of one gauge at (0, 0);
 * open_panel a panel file's gauges.  Either takes the place of what was
 * open.  The events each call of any gauge sends reach the aircraft, which
 * applies them in its turn of the next frame.
 *
 *   set        variables, in the store every gauge reads
 *   service    a service call on every gauge in panel order
 *   frame      one counted frame: the held repeat, the aircraft's turn,
 *              every gauge's frame
 *   tick MS    one frame of MS milliseconds of real time, the held
 *              rectangle repeating on a person's schedule
 *   press, move, release
 *              the mouse, in panel pixels (a module alone: its own, inside
 *              its box or not)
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

    /* False with the reason, nothing open then. */
    bool open_module(const std::string &path, std::string &why);
    /* `module_file` finds a module's file by the name the panel gives it;
     * false with one line naming the file, nothing open then. */
    bool open_panel(const std::string &path, const std::function<std::string(const std::string &)> &module_file,
                    std::string &why);
    void close();

    bool loaded() const { return panel_.loaded(); }
    /* A panel file's gauges, not a module alone. */
    bool is_panel() const { return panel_.loaded() && !panel_.single(); }

    Panel &panel() { return panel_; }
    const Panel &panel() const { return panel_; }
    Store &store() { return store_; }
    const Store &store() const { return store_; }
    Aircraft &aircraft() { return aircraft_; }

    /* Token 0 is no variable: it is not set (Gauge::set). */
    void set(uint32_t token, double value);
    void service(int32_t id) { panel_.service(id); }
    void frame() { panel_frame(aircraft_, panel_); }
    /* At most MAX_TICK_MS. */
    void tick(uint32_t ms) { panel_tick(aircraft_, ms, hold_, panel_); }

    void press(int32_t x, int32_t y);
    void move(int32_t x, int32_t y) { panel_.move(x, y); }
    void release() { panel_.release(); }

    void draw(Image &out, bool hotspots) { panel_.draw(out, hotspots); }

private:
    void to_aircraft(const std::vector<Event> &sent) { aircraft_.after_call(sent); }

    Store store_;                       // the variables, one for every gauge
    Aircraft aircraft_{store_};
    Panel panel_;
    Hold hold_;                         // how long the button has been down, in ticks
};

}

#endif
