// A fresh load of one gauge module, driven as the panel system drives it.
//
// The module is the native build of the shipped sources (modules/NAME.so),
// opened anew for every GaugeModule so its module state starts at zero, as
// after a real load, and loaded, walked, checked and run by the host's own
// panel core (host/core/core.h) over its native back end: a module the host
// would refuse is refused here too, with the host's message.  Behind
// ImportTable stands the core's variable store (0 until set), and every
// lookup_var and trigger_key_event goes to the journal and to the logs
// below.
//
// Several modules may be loaded at once, each a different build, as a
// panel holds several gauges.  Each is a holder of its own to the kernel
// double: the kernel calls made during one of its calls are its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core.h"
#include "gauge.h"
#include "kernel_double.h"

struct Event {
    UINT32 id;
    UINT32 value;
    bool operator==(const Event &) const = default;
};

class GaugeModule {
public:
    explicit GaugeModule(const std::string &name);
    ~GaugeModule();
    GaugeModule(const GaugeModule &) = delete;
    GaugeModule &operator=(const GaugeModule &) = delete;

    GAUGESLINKAGE &linkage() { return *const_cast<GAUGESLINKAGE *>(core_.linkage); }
    IMPORT_TABLE &imports() { return *core_.imports; }
    GAUGEHDR &header() { return *core_.header; }
    // The host's core that runs it.
    kx::Gauge &core() { return core_; }
    // Who this module is to the kernel double.
    kernel::Holder holder() const { return holder_; }

    // The gauge service routine.
    void service(SINT32 id);
    void init() { service(PANEL_SERVICE_PRE_INITIALIZE); }
    void update() { service(PANEL_SERVICE_PRE_UPDATE); }
    void draw() { service(PANEL_SERVICE_PRE_DRAW); }
    void kill() { service(PANEL_SERVICE_PRE_KILL); }
    // pre-update, every element's callbacks in chain order, pre-draw.
    void frame();

    // The simulation's variables.
    void set(UINT32 token, double value) { core_.set(token, value); }
    // Tokens given to lookup_var since the last call, and the events sent.
    std::vector<UINT32> take_lookups() { return std::exchange(lookups_, {}); }
    std::vector<Event> take_events() { return std::exchange(events_, {}); }

    // The element chain in drawing order; element 0 is the root.
    const std::vector<ELEMENT_HEADER *> &elements() const { return chain_; }
    template <class T> T &element(size_t i) { return *reinterpret_cast<T *>(chain_.at(i)); }
    // Refreshes element i's own source variables from the store, then calls
    // its value callback for the axis of that first letter (kinds.h): 'v'
    // the one axis, 'x', 'y' or 'r' rotation.
    double value(size_t i, char axis = 'v');

    // The child rectangles of the mouse table, in table order.
    const std::vector<const MOUSERECT *> &rects() const { return rects_; }
    // The first child rectangle holding gauge point (x, y), or null.
    const MOUSERECT *hit(int x, int y) const;
    // A press at gauge point (x, y): calls the hit rectangle's function with
    // the point relative to it; false when no rectangle holds the point.
    bool click(int x, int y, FLAGS32 flags = MOUSE_LEFTSINGLE);
    // Calls child rectangle i's function with a relative point.
    BOOL32 mouse(size_t i, int x, int y, FLAGS32 flags = MOUSE_LEFTSINGLE);

private:
    class Calls;

    kernel::Holder holder_ = kernel::new_holder();
    std::vector<UINT32> lookups_;
    std::vector<Event> events_;
    kx::Gauge core_;
    std::vector<ELEMENT_HEADER *> chain_;
    std::vector<const MOUSERECT *> rects_;
    std::vector<size_t> rect_records_;  // each child's record in the mouse table
};
