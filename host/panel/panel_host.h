/*
 * A panel of several gauges in one host process: every module of a panel
 * file loaded and walked, laid out, run, drawn and worked with the mouse
 * together.
 *
 * All gauges read one variable store, so a value set once (the clock's
 * tokens among them) is what every gauge sees.  A frame runs each gauge's
 * frame (pre-update, its elements' callbacks, pre-draw) in panel order,
 * the file's order.  Service calls reach every gauge in that order, or one.
 *
 * The mouse takes panel points: a press goes to the topmost gauge under it
 * (panel_layout.h), in that gauge's own pixels, and while the button is
 * down the repeats, moves and the release stay with that gauge (and the
 * gauge keeps the rectangle it pressed), wherever the pointer goes.
 *
 * A module alone is a panel of that one gauge at (0, 0) of its own size
 * (open_modules with one name).
 *
 * Drawing renders each gauge as it stands and lays the pictures over the
 * panel (compose.h).  A gauge with nothing changed in what it is drawn
 * from since the last draw keeps its picture; one drawn again is compared
 * with its picture before, and the panel picture is made again only where
 * that change shows (the panel pixels filtered from the changed box of the
 * gauge's own pixels), so a needle that moves costs its own pixels, not
 * its gauge's; a reader that sends the picture on in pieces (the live
 * view) is told those areas.
 *
 * The live view keeps a panel open while its file and modules change:
 * there a gauge whose module does not load stays on the panel, unloaded,
 * at a pixel's size with its problem (open_file with keep_going), one
 * gauge can be loaded again alone (reload) and a gauge moved (place).
 * Modules named without a panel file make a panel of rows (open_modules).
 */
#ifndef KX_HOST_PANEL_HOST_H
#define KX_HOST_PANEL_HOST_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "changes.h"
#include "compose.h"
#include "core.h"
#include "panel_file.h"
#include "panel_layout.h"
#include "render.h"

namespace kx {

/* Everything render() draws a gauge from (render.h), as a list of numbers:
 * the gauge's size, each element's kind, place, values and bitmaps, and
 * with `hotspots` the mouse rectangles.  Two renders of a gauge whose keys
 * are equal are the same picture.  A bitmap counts by where its pixels lie,
 * which holds while the gauge stays loaded. */
void render_key(const Gauge &gauge, bool hotspots, std::vector<uint64_t> &key);

class Panel {
public:
    /* Finds a module's file by the name the panel gives it. */
    using ModuleFile = std::function<std::string(const std::string &)>;
    /* Called with the events of each call into gauge i that sent any, in
     * the order sent (Gauge::after_call), set before any gauge loads. */
    std::function<void(size_t, const std::vector<Event> &)> sent;
    /* Called just before gauge i's module loads, with its file. */
    std::function<void(size_t, const std::string &)> before_load;

    /* Reads the panel file at `path` and loads each of its modules, found
     * by name by `module_file`, every gauge sharing `store` (which must
     * outlive the panel).  False with one line naming the file, and the
     * line when the fault is one line's, when the file is no panel or a
     * module cannot be loaded; nothing is loaded then. */
    bool load(const std::string &path, const ModuleFile &module_file, Store &store, std::string &why);
    /* The gauges of a panel file already read.  With `keep_going` a module
     * that does not load leaves its gauge unloaded with its problem, and
     * false says only that the panel does not lay out (`why`, nothing
     * loaded then); `failures` gathers the modules' problems. */
    bool open_file(const PanelFile &file, const ModuleFile &module_file, Store &store, bool keep_going,
                   std::string &why, std::string *failures = nullptr);
    /* The modules named, each found by `module_file` and named once, laid
     * in rows left to right, tops aligned, a new row when the next would
     * pass ROW_WIDTH (or the widest gauge), GAP pixels apart.  False with
     * the reason, and in `failed` the module that does not load (the
     * count of names when none of them is at fault). */
    bool open_modules(const std::vector<std::string> &names, const ModuleFile &module_file, Store &store,
                      std::string &why, size_t &failed);
    static constexpr int32_t ROW_WIDTH = 800;
    static constexpr int32_t GAP = 8;
    /* Frees every gauge, the last first. */
    void unload();
    bool loaded() const { return !gauges_.empty(); }

    size_t size() const { return gauges_.size(); }
    Gauge &gauge(size_t i) { return *gauges_[i]; }
    const Gauge &gauge(size_t i) const { return *gauges_[i]; }
    /* As the user named it: the panel file's name, or the word given to
     * open_modules; its file; why it is not loaded (empty when it is). */
    const std::string &named(size_t i) const { return names_[i]; }
    const std::string &path(size_t i) const { return paths_[i]; }
    const std::string &problem(size_t i) const { return problems_[i]; }
    /* The gauge of that module name as the user named it (named(),
     * compared without case, as the file names them), -1 for none. */
    int find(const std::string &name) const;
    const PanelLayout &layout() const { return layout_; }
    const PanelFile &file() const { return file_; }
    const std::string &name() const { return file_.name; }
    /* Counts the changes of the gauges' areas. */
    uint64_t layouts() const { return layouts_; }

    /* Gauge i freed and loaded again from its file, its new size laid out
     * (its old one kept when the panel cannot hold it: `why` says so, and
     * it is true).  False with the reason when the module does not load:
     * the gauge stays unloaded with that problem. */
    bool reload(size_t i, std::string &why);
    /* Gauge i moved to (x, y) and drawn `width` wide (0: its own), in the
     * panel file's text too; false with the panel unchanged and the reason. */
    bool place(size_t i, int32_t x, int32_t y, int32_t width, std::string &why);

    void service(int32_t id);
    // a frame of the panel is frame_loop.h's, with the aircraft's turn

    /* Which gauge the press reached and its mouse record there (-1: none),
     * the button held when that record takes a press. */
    struct Pressed {
        int gauge = -1;
        int32_t rect = -1;
    };
    Pressed press(int32_t px, int32_t py);
    /* The gauge that holds the button, -1 for none. */
    int held() const
    {
        return mouse_.held() && gauges_[static_cast<size_t>(mouse_.gauge())]->holding() ? mouse_.gauge() : -1;
    }
    void move(int32_t px, int32_t py);
    void release();

    /* The panel picture as it stands; `hotspots` outlines each gauge's
     * mouse rectangles as its render does (render.h). */
    void draw(Image &out, bool hotspots);
    /* The panel picture as it stands, kept by the panel until the next
     * draw, and the areas drawn again since the last one added to
     * `drawn_again` (each at most once: within a gauge's area, where what
     * its picture changed shows, or the whole panel after the layout
     * changed).  Outside them the picture is as it was. */
    const Canvas &picture(std::vector<Box> &drawn_again);

private:
    bool redraw(bool hotspots, std::vector<Box> *drawn_again);
    Box changed_area(const GaugeArea &a, const Image &before, const Image &now);
    void add_area(const Box &area);
    bool load_gauge(size_t i, std::string &why);
    bool relayout(std::string &why);
    void wire(Gauge &g, size_t i);
    void forget();

    PanelFile file_;
    PanelLayout layout_;
    uint64_t layouts_ = 0;
    std::vector<std::unique_ptr<Gauge>> gauges_;
    std::vector<std::string> names_, paths_, problems_;
    std::vector<GaugeSize> natives_;    // each gauge's own size as last loaded
    MouseCapture mouse_;
    int32_t last_x_ = 0, last_y_ = 0;   // where the pointer was last
    std::vector<Image> pictures_;       // each gauge's, kept between draws
    std::vector<Image> before_;         // each gauge's picture before its last, to find what changed
    std::vector<std::vector<uint64_t>> keys_;   // what each picture was drawn from (render_key)
    std::vector<uint64_t> key_;
    std::vector<PictureView> views_;
    std::vector<Box> areas_, found_;    // the panel areas to make again; a picture's changed box
    Canvas canvas_;                     // the panel picture as last drawn
    bool whole_ = true;                 // the layout changed since the canvas was drawn
};

}

#endif
