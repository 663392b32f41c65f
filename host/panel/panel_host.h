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
 * A single module is a panel of one gauge at (0, 0) of its own size
 * (load_module).  It takes the mouse as a module alone always has: every
 * point goes to it in its own pixels, outside its box too, and it draws as
 * it renders.
 *
 * Drawing renders each gauge as it stands and lays the pictures over the
 * panel (compose.h).  A gauge with nothing changed in what it is drawn
 * from since the last draw keeps its picture, and the panel picture is
 * made again only where gauges changed.
 */
#ifndef KX_HOST_PANEL_HOST_H
#define KX_HOST_PANEL_HOST_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    /* Reads the panel file at `path` and loads each of its modules, found
     * by name by `module_file`, every gauge sharing `store` (which must
     * outlive the panel).  False with one line naming the file, and the
     * line when the fault is one line's, when the file is no panel or a
     * module cannot be loaded; nothing is loaded then. */
    bool load(const std::string &path, const std::function<std::string(const std::string &)> &module_file, Store &store,
              std::string &why);
    /* The module at `path` alone, sharing `store`, `after_call` set on it
     * before it loads; false with the reason when it cannot be loaded.  It
     * loads into the one gauge object kept for a module alone (alone()),
     * which keeps what it was sent and looked up across loads. */
    bool load_module(const std::string &path, Store &store,
                     const std::function<void(const std::vector<Event> &)> &after_call, std::string &why);
    /* Frees every gauge, the last first. */
    void unload();
    bool loaded() const { return single_ || !gauges_.empty(); }
    /* Whether it is a module alone (load_module) rather than a panel file's. */
    bool single() const { return single_; }

    size_t size() const { return single_ ? 1 : gauges_.size(); }
    Gauge &gauge(size_t i) { return single_ ? alone_ : *gauges_[i]; }
    /* The gauge of a module alone, loaded or not. */
    Gauge &alone() { return alone_; }
    const std::string &module(size_t i) const { return file_.gauges[i].module; }
    /* The gauge of that module name (compared without case, as the file
     * names them), -1 for none. */
    int find(const std::string &name) const;
    const PanelLayout &layout() const { return layout_; }
    const std::string &name() const { return file_.name; }

    void service(int32_t id);
    // a frame of the panel is frame_loop.h's, with the aircraft's turn

    void press(int32_t px, int32_t py);
    /* The gauge that holds the button, -1 for none. */
    int held() const
    {
        if (single_)
            return alone_.holding() ? 0 : -1;
        return mouse_.held() ? mouse_.gauge() : -1;
    }
    void move(int32_t px, int32_t py);
    void release();

    /* The panel picture as it stands; `hotspots` outlines each gauge's
     * mouse rectangles as a single render does. */
    void draw(Image &out, bool hotspots);

private:
    PanelFile file_;
    PanelLayout layout_;
    bool single_ = false;
    std::vector<std::unique_ptr<Gauge>> gauges_;
    Gauge alone_;                       // a module alone's (load_module)
    MouseCapture mouse_;
    int32_t last_x_ = 0, last_y_ = 0;   // where the pointer was last
    std::vector<Image> pictures_;       // each gauge's, kept between draws
    std::vector<std::vector<uint64_t>> keys_;   // what each picture was drawn from (render_key)
    std::vector<uint64_t> key_;
    std::vector<PictureView> views_;
    std::vector<bool> changed_;
    Canvas canvas_;                     // the panel picture as last drawn
};

}

#endif
