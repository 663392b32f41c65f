/*
 * The panel core: one gauge module as the panel system loads and runs it,
 * over any back end that loaded it (loaded_module.h).  The host ships it, and the
 * native tests and fuzz targets drive the same code.
 *
 * Loading reads the module's exported Linkage and the gauge header it
 * leads to, writes the panel's service table into the module's
 * ImportTable, calls the module's initialisation routine, and walks the
 * element tree (drawing order: each element before its children) and the
 * mouse table.  Every record, list and routine of a definition is the
 * module's own, so the walk reads nothing and calls nothing outside the
 * module's image: a list that runs out of it or past the caps below is not
 * closed, and the load fails with the record that is wrong.  What a record
 * of each kind holds comes from the kind table (kinds.h).
 *
 * The simulation is a variable store, token to double, 0 until set (token 0
 * is no variable and stays 0); gauges of one panel may share one.
 * lookup_var fills the record from the store and logs the token;
 * trigger_key_event logs the event.  A frame is the service routine's
 * pre-update, then every element's axes in drawing order, each axis's
 * source variable refreshed from the store just before its callback, then
 * pre-draw; the values are mapped (mapping.h) as they arrive, and the
 * pixels are made only when something renders.
 *
 * The mouse is one left button: a press goes to the first child rectangle
 * holding the point; while it is held, repeat rectangles get a call per
 * further frame and drag rectangles a call per move, wherever the pointer
 * goes.
 */
#ifndef KX_HOST_CORE_H
#define KX_HOST_CORE_H

#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "bitmap.h"
#include "gauge.h"
#include "loaded_module.h"

namespace kx {

// Caps on what the core walks, so a broken definition cannot run it away.
constexpr size_t MAX_ELEMENTS = 1024;
constexpr int MAX_DEPTH = 64;
constexpr size_t MAX_MOUSE_RECORDS = 4096;
constexpr size_t MAX_IMPORTS = 64;
constexpr uint32_t MAX_ICON_IMAGES = 256;
constexpr size_t MAX_FAILURE_RECORDS = 64;
constexpr uint32_t MAX_NEEDLE_ENTRIES = 4096;
// A gauge is at most this many pixels on a side, and its elements stand at
// most this far from its top-left corner either way, so that what the host
// draws fits its memory; everything about them is summed in 64 bits.
constexpr int64_t MAX_SIDE = 4096;

/* One element as the core holds it: the module's record, its bitmaps, the
 * last values its callbacks gave and what the host made of them. */
struct Element {
    ELEMENT_HEADER *record = nullptr;
    uint32_t kind = 0;
    int depth = 0;                      // 0 for a root, 1 for its child, ...

    Bitmap picture;                     // its one bitmap, or the picture of a window
    Bitmap window;                      // moving image and sprite
    std::vector<Bitmap> images;         // icon, image 0 first
    std::string bitmap_problem;         // why a bitmap is missing, empty when none is

    // The callbacks' last values, one per axis of its kind in the kind's
    // order: the one axis or x, then y, then rotation.
    bool updated = false;
    double value[3] = {};

    // Mapped: a needle's angle or a sprite's rotation in degrees clockwise,
    // the icon image, the slider's, strip's or sprite's offset in pixels.
    double angle = 0.0;
    int32_t image = 0;
    double offset_x = 0.0;
    double offset_y = 0.0;
};

struct Event {
    uint32_t id;
    int32_t value;
};

using Store = std::unordered_map<uint32_t, double>;

/* What an element kind means to the core, one row a kind (core.cpp),
 * beside template/kinds.h's: what its values mean on screen (`map`: its
 * angle, offsets or image from its values; null: nothing) and which bitmaps
 * it loads: its picture, and the resource after it as its window with
 * `window`, or with `images` that many resources from its id as its images.
 * A kind without a row loads its one picture and maps nothing. */
struct KindCore {
    uint32_t kind;
    void (*map)(Element &e) = nullptr;
    uint32_t (*images)(const Element &e) = nullptr;
    bool window = false;
};
const KindCore *kind_core(uint32_t kind);

class Gauge {
public:
    Gauge();
    ~Gauge();
    Gauge(const Gauge &) = delete;
    Gauge &operator=(const Gauge &) = delete;

    /* Loads the module at `path` with the build's back end, or one a back
     * end has opened; false with the reason when it cannot (the module is
     * then freed, none of its routines having been called). */
    bool load(const std::string &path, std::string &why);
    bool load(std::unique_ptr<LoadedModule> module, const std::string &name, std::string &why);
    /* Calls the module's de-initialisation routine and frees it. */
    void unload();
    bool loaded() const { return module_ != nullptr; }

    void service(int32_t id);
    void frame();

    /* The store the gauge reads, its own until it is given another (which
     * must outlive it). */
    void share(Store &store) { store_ = &store; }
    /* Token 0 is no variable and reads 0, unless the back end makes it
     * one (LoadedModule::zero_is_variable). */
    void set(uint32_t token, double value);
    double read(uint32_t token) const;

    /* Element i's axes: the source variable refreshed from the store, and
     * the axis's value through its callback (the variable as it stands when
     * it has none), without mapping it. */
    void refresh(MODULE_VAR &var) const;
    double call_axis(size_t i, size_t axis);

    /* The mouse record under the point, -1 for none; the button is held
     * (and the record's function called) when it takes a press. */
    int32_t press(int32_t x, int32_t y);
    void repeat();
    void move(int32_t x, int32_t y);
    void release();
    bool holding() const { return held_ >= 0; }
    int32_t held_record() const { return held_; }
    /* The mouse record whose function a press, repeat or move is calling,
     * -1 outside those calls (after_call runs within them). */
    int32_t calling_record() const { return calling_record_; }
    /* Calls mouse record i's function with point `p` and `flags` as they
     * stand; 0 when it has none. */
    BOOL32 call_mouse(size_t i, PIXPOINT p, FLAGS32 flags);

    // What was read.
    std::string file_name;
    const GAUGESLINKAGE *linkage = nullptr;
    IMPORT_TABLE *imports = nullptr;
    GAUGEHDR *header = nullptr;
    std::vector<Element> elements;
    const MOUSERECT *mouse = nullptr;
    size_t mouse_records = 0;           // up to and including the end record
    int32_t width = 0;
    int32_t height = 0;

    // What the module did through the service table, as the scripts read
    // it: the lookups since they last looked, and the events they have not
    // read.  Of each the first KEPT are kept and all are counted, so a long
    // run holds no more than that however much the module calls.
    static constexpr size_t KEPT = 65536;
    std::vector<uint32_t> lookups;
    uint64_t lookups_made = 0;
    std::deque<Event> events;           // the oldest unread ones, in order
    uint64_t events_unread = 0;

    /* Every token the module has given lookup_var since it was loaded
     * (the first KEPT of them), whatever the scripts have read. */
    std::set<uint32_t> looked_up;

    /* Called at the end of each call into the module (a service call, an
     * axis callback, a mouse function) that sent events, with those events
     * in the order sent: the host's simulation takes them from here. */
    std::function<void(const std::vector<Event> &)> after_call;

    void note_lookup(uint32_t token)
    {
        if (lookups.size() < KEPT)
            lookups.push_back(token);
        if (looked_up.size() < KEPT)
            looked_up.insert(token);
        lookups_made++;
    }
    // Once one is left out, so are the later ones: the kept ones stay the oldest.
    void note_event(Event e)
    {
        if (events.size() == events_unread && events.size() < KEPT)
            events.push_back(e);
        events_unread++;
    }
    // The oldest unread event, when it was kept.
    bool take_event(Event &e)
    {
        if (events.empty())
            return false;
        e = events.front();
        events.pop_front();
        events_unread--;
        return true;
    }

private:
    // While it lives, the module's calls through the service table are
    // this gauge's; then whoever's call was running before.
    class Calling {
    public:
        Calling(Gauge &g, const char *what, int32_t id = -1);
        ~Calling();
        Calling(const Calling &) = delete;
        Calling &operator=(const Calling &) = delete;

    private:
        Gauge &gauge_;
        Gauge *previous_;
    };

    static void KXCALL lookup_var(MODULE_VAR *var);
    static BOOL32 KXCALL trigger_key_event(UINT32 event_id, UINT32 value);

    void update(Element &e);
    void map(Element &e);
    bool walk(std::string &why);
    bool inside(const void *p, size_t size) const { return module_->inside(p, size); }
    template <class F> bool routine_inside(F f) const { return f == nullptr || inside(reinterpret_cast<const void *>(f), 1); }
    bool check_element(size_t index, std::string &why) const;
    void load_bitmaps(Element &e);
    void press_call(FLAGS32 what, int32_t x, int32_t y);

    std::unique_ptr<LoadedModule> module_;
    std::vector<Event> sent_;           // the events of the call running, for after_call
    PANELS panels_ = {};
    Store own_store_;
    Store *store_ = &own_store_;
    int32_t held_ = -1;                 // the mouse record the button holds
    int32_t held_x_ = 0, held_y_ = 0;   // where it was pressed
    int32_t calling_record_ = -1;
    static Gauge *calling_;             // the gauge whose module's call is running
};

}

#endif
