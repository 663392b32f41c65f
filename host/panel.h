/*
 * The panel: one gauge module loaded as the panel system loads it, and the
 * simulation behind it.
 *
 * Loading takes the module with LoadLibrary, reads its exported Linkage and
 * the gauge header it leads to, writes the panel's service table into the
 * module's ImportTable, calls the module's initialisation routine, and
 * walks the element tree (drawing order: each element before its children)
 * and the mouse table.  The bitmaps come from the module's own resources.
 * Every record, list and routine of a definition is the module's own, so
 * the walk reads nothing and the host calls nothing outside the module's
 * image: a list that runs out of it or past the host's caps is not closed,
 * and the load fails with the record that is wrong.
 *
 * The simulation is a variable store, token to double, 0 until set (token 0
 * is no variable and stays 0).  lookup_var fills the record from the store
 * and logs the token; trigger_key_event logs the event.  A frame is the
 * service routine's pre-update, then every element's value callbacks in
 * drawing order, each element's own source variables refreshed from the
 * store just before, then pre-draw; the values are mapped (mapping.h) as
 * they arrive, and the pixels are made only when something renders.
 *
 * The mouse is one left button: a press goes to the first child rectangle
 * holding the point; while it is held, repeat rectangles get a call per
 * further frame and drag rectangles a call per move, wherever the pointer
 * goes.
 *
 * Only a Win32 build has this file's source; the rules it applies are in
 * mapping.h, which the native tests check.
 */
#ifndef KX_HOST_PANEL_H
#define KX_HOST_PANEL_H

#include <stdint.h>

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "bitmap.h"
#include "gauge.h"

namespace kx {

/* One element as the host holds it: the module's record, its bitmaps, the
 * last values its callbacks gave and what the host made of them. */
struct Element {
    ELEMENT_HEADER *record = nullptr;
    uint32_t kind = 0;
    int depth = 0;                      // 0 for a root, 1 for its child, ...

    Bitmap picture;                     // its one bitmap, or the picture of a window
    Bitmap window;                      // moving image and sprite
    std::vector<Bitmap> images;         // icon, image 0 first
    std::string bitmap_problem;         // why a bitmap is missing, empty when none is

    // The callbacks' last values: [0] the one axis or x, [1] y, [2] rotation.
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

enum class Sound { absent, present, no_terminate };

/* What the host's process holds: the modules loaded in it, by file, in
 * name order, and the number of its open handles. */
struct ProcessState {
    std::vector<std::string> modules;
    unsigned long handles = 0;
};
bool process_state(ProcessState &out, std::string &why);

class Panel {
public:
    Panel();
    ~Panel();
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    /* Loads the module at `path`; false with the reason when it cannot. */
    bool load(const std::string &path, std::string &why);
    /* Calls the module's de-initialisation routine and frees it. */
    void unload();
    bool loaded() const { return module_ != nullptr; }

    void service(int32_t id);
    void frame();

    void set(uint32_t token, double value);

    void press(int32_t x, int32_t y);
    void repeat();
    void move(int32_t x, int32_t y);
    void release();

    /* Which GaugeSound the system's search finds from now on. */
    static bool choose_sound(Sound which, std::string &why);
    static bool sound_loaded();
    static uint32_t terminate_calls();

    // What was read.
    std::string file_name;
    const GAUGESLINKAGE *linkage = nullptr;
    const IMPORT_TABLE *imports = nullptr;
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

    void note_lookup(uint32_t token)
    {
        if (lookups.size() < KEPT)
            lookups.push_back(token);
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
    static void KXCALL lookup_var(MODULE_VAR *var);
    static BOOL32 KXCALL trigger_key_event(UINT32 event_id, UINT32 value);

    double read(uint32_t token) const;
    void refresh(MODULE_VAR &var) const;
    void update(Element &e);
    void map(Element &e);
    bool walk(std::string &why);
    bool inside(const void *p, size_t size) const;
    template <class F> bool routine_inside(F f) const { return f == nullptr || inside(reinterpret_cast<const void *>(f), 1); }
    bool check_element(size_t index, std::string &why) const;
    void load_bitmaps(Element &e);
    void call_mouse(FLAGS32 what, int32_t x, int32_t y);

    void *module_ = nullptr;
    uintptr_t image_begin_ = 0, image_end_ = 0;     // the module as mapped
    PANELS panels_ = {};
    std::unordered_map<uint32_t, double> store_;
    int32_t held_ = -1;                 // the mouse record the button holds
    int32_t held_x_ = 0, held_y_ = 0;   // where it was pressed
    static Panel *current_;
};

}

#endif
