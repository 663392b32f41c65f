// Loading, checking and running one gauge module; see core.h.
#include "core.h"

#include <algorithm>
#include <cstdio>

#include "files.h"
#include "kinds.h"
#include "mapping.h"
#include "nearest.h"
#include "process.h"

namespace kx {

// The gauge whose module is running now, null between calls. The service routines receive no gauge
// argument, so this is how they find the one they serve.
Gauge *Gauge::calling_ = nullptr;

Gauge::Calling::Calling(Gauge &g, const char *what, int32_t id) : gauge_(g), previous_(calling_)
{
    calling_ = &g;
    if (previous_ == nullptr)
        call_begun(g.file_name.c_str(), what, id);
    g.module_->entering();
}

Gauge::Calling::~Calling()
{
    gauge_.module_->left();
    if (previous_ == nullptr)
        call_done();
    calling_ = previous_;
    // the outermost call of this gauge hands on what it sent
    if (previous_ != &gauge_ && !gauge_.sent_.empty()) {
        std::vector<Event> sent;
        sent.swap(gauge_.sent_);
        if (gauge_.after_call)
            gauge_.after_call(sent);
    }
}

// load() writes the address of panels_ into the module's import table, so a gauge must stay where
// it is in memory while a module is loaded.
Gauge::Gauge()
{
    panels_.lookup_var = lookup_var;
    panels_.trigger_key_event = trigger_key_event;
}

// Unloads while the members still exist, since the module's deinit routine may call back into
// them.
Gauge::~Gauge()
{
    unload();
}

// Notes the token and then fills in the value. Outside a module call, or with a null pointer, it
// leaves everything as it was.
void KXCALL Gauge::lookup_var(MODULE_VAR *var)
{
    if (calling_ == nullptr || var == nullptr)
        return;
    calling_->module_->looked_up(var->id);
    calling_->note_lookup(var->id);
    calling_->refresh(*var);
}

// Events are recorded and passed on, not acted on: the token store does not change here. The value
// is kept as signed, so 0xFFFFFFFF is noted as -1.
BOOL32 KXCALL Gauge::trigger_key_event(UINT32 event_id, UINT32 value)
{
    if (calling_ != nullptr) {
        calling_->module_->sent(event_id, value);
        calling_->note_event({event_id, static_cast<int32_t>(value)});
        // Events past KEPT within one call are still noted above but do not reach after_call.
        if (calling_->after_call && calling_->sent_.size() < KEPT)
            calling_->sent_.push_back({event_id, static_cast<int32_t>(value)});
    }
    return 0;
}

double Gauge::read(uint32_t token) const
{
    if (token == 0 && !(module_ != nullptr && module_->zero_is_variable()))
        return 0.0;
    auto it = store_->find(token);
    return it == store_->end() ? 0.0 : it->second;
}

void Gauge::refresh(MODULE_VAR &var) const
{
    // The old value must be saved first, or both fields would hold the new one.
    var.var_old = var.var_value;
    var.var_value.n = read(var.id);
}

void Gauge::set(uint32_t token, double value)
{
    if (token != 0 || (module_ != nullptr && module_->zero_is_variable()))
        (*store_)[token] = value;
}

// ---- loading ------------------------------------------------------------

namespace {

/* Why the module at `path` is not there, with the modules of its folder
 * nearest to it by name; empty when a file is, when the path is no file's
 * or when the system cannot say (the back end then tells what it finds). */
std::string missing_module(const std::string &path)
{
    std::string refused;
    if (!usable_path(path, refused))
        return "";                      // a device's name: the back end says so
    if (may_exist(path))
        return "";
    std::string why = "no such file", name = file_name(path);
    size_t dot = name.rfind('.');
    std::string stem = name.substr(0, dot), extension = dot == std::string::npos ? "" : name.substr(dot);
    std::vector<std::string> files, stems;
    folder_files(folder_of(path), 4096, files);
    for (const std::string &f : files) {
        size_t d = f.rfind('.');
        if ((d == std::string::npos ? "" : f.substr(d)) == extension)
            stems.push_back(f.substr(0, d));
    }
    std::sort(stems.begin(), stems.end());
    std::vector<std::string_view> names(stems.begin(), stems.end());
    std::vector<size_t> best = nearest(stem, names, 3);
    for (size_t i = 0; i < best.size(); i++)
        why += (i == 0 ? " (nearest: " : ", ") + stems[best[i]];
    return best.empty() ? why : why + ")";
}

}

// The current module goes first, so a failed load leaves the gauge empty and does not keep the old
// one.
bool Gauge::load(const std::string &path, std::string &why)
{
    unload();
    why = missing_module(path);
    if (!why.empty())
        return false;
    std::unique_ptr<LoadedModule> m = open_module(path, why);
    if (m == nullptr)
        return false;
    return load(std::move(m), kx::file_name(path), why);
}

bool Gauge::load(std::unique_ptr<LoadedModule> m, const std::string &name, std::string &why)
{
    unload();
    file_name = name;
    module_ = std::move(m);
    linkage = static_cast<const GAUGESLINKAGE *>(module_->symbol("Linkage"));
    auto *table = static_cast<IMPORT_TABLE *>(module_->symbol("ImportTable"));
    imports = table;
    auto fail = [&](const std::string &reason) {
        why = reason;
        header = nullptr;                   // nothing of the module was called
        unload();
        return false;
    };
    if (linkage == nullptr || table == nullptr)
        return fail("it exports no " + std::string(linkage == nullptr ? "Linkage" : "ImportTable"));
    if (!inside(linkage, sizeof *linkage) || !routine_inside(linkage->module_init) ||
        !routine_inside(linkage->module_deinit))
        return fail("its Linkage or a routine it names lies outside the module");

    // The service table goes in before anything of the module is called.
    IMPORT_ENTRY *entry = &table->panels;
    size_t entries = 0;
    while (entries < MAX_IMPORTS && inside(&entry[entries], sizeof *entry) && entry[entries].fn_id != 0)
        entries++;
    if (entries == MAX_IMPORTS || !inside(&entry[entries], sizeof *entry))
        return fail("its ImportTable is not closed within the module or " + std::to_string(MAX_IMPORTS) + " entries");
    bool placed = false;
    for (size_t i = 0; i < entries; i++) {
        if (entry[i].fn_id == PANELS_IMPORT_ID) {
            entry[i].fn_ptr = &panels_;
            placed = true;
        }
    }
    if (!placed)
        return fail("its ImportTable asks for no service table (id 0x0F)");

    header = linkage->gauge_header_ptr[0];
    if (header == nullptr)
        return fail("its Linkage names no gauge header");
    if (!inside(header, sizeof *header))
        return fail("its Linkage names a gauge header outside the module");
    if (linkage->module_init != nullptr) {
        Calling calling(*this, "its module_init");
        linkage->module_init();
    }
    if (!walk(why)) {
        unload();
        return false;
    }
    for (Element &e : elements)
        map(e);
    return true;
}

void Gauge::unload()
{
    if (module_ != nullptr && linkage != nullptr && header != nullptr && linkage->module_deinit != nullptr) {
        Calling calling(*this, "its module_deinit");
        linkage->module_deinit();
    }
    module_.reset();
    linkage = nullptr;
    imports = nullptr;
    header = nullptr;
    elements.clear();
    mouse = nullptr;
    mouse_records = 0;
    width = height = 0;
    held_ = -1;
    looked_up.clear();
    sent_.clear();
}

// Visits the tree depth first with a stack of its own, checking each record before using it. For
// roots A and B, where A has child C, the elements come out as A, C, B. Needs `elements` to be
// empty at the start, and leaves partial results on failure for the caller to unload.
bool Gauge::walk(std::string &why)
{
    struct Visit {
        ELEMENT_HEADER *e;
        int depth;
    };
    std::vector<Visit> todo;
    // A list of elements, closed by a null within the module and the cap.
    auto push_list = [&](ELEMENT_HEADER *const *list, int depth, const std::string &whose) {
        // A null list is an element without children, not an error.
        if (list == nullptr)
            return true;
        // This limit, with MAX_ELEMENTS, is what ends the walk when a child list leads back to an
        // ancestor.
        if (depth > MAX_DEPTH) {
            why = "the element tree is deeper than " + std::to_string(MAX_DEPTH) + " (a loop in the child lists?)";
            return false;
        }
        size_t n = 0;
        while (n < MAX_ELEMENTS && inside(&list[n], sizeof *list) && list[n] != nullptr) {
            if (!inside(list[n], sizeof(ELEMENT_HEADER))) {
                char at[24];
                std::snprintf(at, sizeof at, "0x%08llX",
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(list[n])));
                // After at least one good entry, a bad pointer often means that the closing null
                // is missing and the scan ran into other data, hence the hint.
                why = whose + " names " + at + ", outside the module, at entry " + std::to_string(n) +
                      (n > 0 ? " (is the list closed?)" : "");
                return false;
            }
            n++;
        }
        // The loop also stops on a null, which is the good case; the two conditions here pick out
        // the others.
        if (n == MAX_ELEMENTS || !inside(&list[n], sizeof *list)) {
            why = whose + " is not closed within the module";
            return false;
        }
        for (size_t i = n; i-- > 0;)        // reversed, so the first is taken first
            todo.push_back({list[i], depth});
        return true;
    };
    if (header->gauge_name != nullptr) {
        const char *name = header->gauge_name;
        while (inside(name, 1) && *name != '\0')
            name++;
        if (!inside(name, 1)) {
            why = "the gauge name in the gauge header is not a string in the module";
            return false;
        }
    }
    if (!routine_inside(header->gauge_callback)) {
        why = "the gauge header's gauge callback lies outside the module";
        return false;
    }
    if (!push_list(header->elements_list, 0, "the gauge header's root list"))
        return false;
    // Covers both a null root list and one that holds nothing before its null.
    if (todo.empty()) {
        why = "the gauge header names no root element";
        return false;
    }
    while (!todo.empty()) {
        if (elements.size() >= MAX_ELEMENTS) {
            why = "more than " + std::to_string(MAX_ELEMENTS) + " elements (a loop in the child lists?)";
            return false;
        }
        Visit v = todo.back();
        todo.pop_back();
        Element e;
        e.record = v.e;
        e.depth = v.depth;
        size_t index = elements.size();
        // Added before it is checked, because check_element() finds the record by its index.
        elements.push_back(std::move(e));
        if (!check_element(index, why))
            return false;
        // The kind must be set before load_bitmaps(), which uses it to choose between a picture,
        // images and a window. Both wait for check_element(), which proves that the whole record
        // can be read.
        elements.back().kind = v.e->element_type;
        load_bitmaps(elements.back());
        if (!push_list(v.e->next_element, v.depth + 1, "the child list of element " + std::to_string(index)))
            return false;
    }

    mouse = header->mouse_rect;
    if (mouse != nullptr && !inside(mouse, sizeof *mouse)) {
        why = "the gauge header's mouse table lies outside the module";
        return false;
    }
    if (mouse != nullptr) {
        // A parent or child record is passed over like any other here; just the end record stops
        // the count.
        while (mouse_records < MAX_MOUSE_RECORDS && inside(&mouse[mouse_records], sizeof *mouse) &&
               mouse[mouse_records].rect_type != MOUSE_RECT_EOL) {
            if (!routine_inside(mouse[mouse_records].mouse_function)) {
                why = "mouse record " + std::to_string(mouse_records) + " names a function outside the module";
                return false;
            }
            mouse_records++;
        }
        if (mouse_records == MAX_MOUSE_RECORDS || !inside(&mouse[mouse_records], sizeof *mouse)) {
            why = "the mouse table is not closed within the module or " + std::to_string(MAX_MOUSE_RECORDS) +
                  " records";
            return false;
        }
        // Counted so that the length given to hit_test() includes the record that closes the
        // table.
        mouse_records++;                    // the end record
    }

    // The first root element sets the gauge's size if it has a picture. An icon keeps its bitmaps
    // in `images`, so an icon root falls through to the measuring below.
    const Element &root = elements.front();
    if (!root.picture.empty()) {
        if (root.picture.width > MAX_SIDE || root.picture.height > MAX_SIDE) {
            why = "element 0's background bitmap is " + std::to_string(root.picture.width) + " x " +
                  std::to_string(root.picture.height) + ", larger than " + std::to_string(MAX_SIDE) +
                  " pixels on a side";
            return false;
        }
        width = root.picture.width;
        height = root.picture.height;
        return true;
    }
    // No background bitmap: the gauge is as large as what it draws.
    int64_t w = 1, h = 1;
    for (size_t i = 0; i < elements.size(); i++) {
        const Element &e = elements[i];
        const Bitmap &b = e.kind == ELEMENT_TYPE_ICON && !e.images.empty() ? e.images[0] : e.picture;
        // Where a window was loaded, its size counts and not that of the picture behind it. A 30 x
        // 40 window at (10, 20) needs a gauge of 40 x 60.
        const Bitmap &shown = e.window.empty() ? b : e.window;
        int64_t right = int64_t{e.record->position.x} + shown.width;
        int64_t bottom = int64_t{e.record->position.y} + shown.height;
        if (right > MAX_SIDE || bottom > MAX_SIDE) {
            why = "element " + std::to_string(i) + " reaches (" + std::to_string(right) + ", " +
                  std::to_string(bottom) + "): the gauge, which has no background bitmap, would be larger than " +
                  std::to_string(MAX_SIDE) + " pixels on a side";
            return false;
        }
        w = std::max(w, right);
        h = std::max(h, bottom);
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

/* Element `index`, just taken from a list: its record of its kind, its
 * failure list (closed within MAX_FAILURE_RECORDS, as the dump reads it),
 * its needle table and its callbacks all lie in the module.  A type that
 * is no kind is read as the bare head of a static image. */
bool Gauge::check_element(size_t index, std::string &why) const
{
    const ELEMENT_HEADER *h = elements[index].record;
    std::string which = "element " + std::to_string(index);
    if (!inside(h, sizeof *h)) {
        why = which + " lies outside the module";
        return false;
    }
    const ELEMENT_KIND *kind = element_kind(h->element_type);
    if (kind == nullptr)
        kind = element_kind(ELEMENT_TYPE_STATIC_IMAGE);
    // The header alone was proved readable so far; the kind-specific fields read below need the
    // full record size.
    if (!inside(h, kind->size)) {
        why = which + " runs past the end of the module";
        return false;
    }
    // Bounding the position here keeps later sums with bitmap sizes small. Exactly MAX_SIDE is
    // still accepted.
    int64_t x = h->position.x, y = h->position.y;
    if (x < -MAX_SIDE || x > MAX_SIDE || y < -MAX_SIDE || y > MAX_SIDE) {
        why = which + " stands at (" + std::to_string(x) + ", " + std::to_string(y) + "), more than " +
              std::to_string(MAX_SIDE) + " pixels from the gauge's corner";
        return false;
    }
    for (const ELEMENT_AXIS &axis : *kind) {
        // A null callback is accepted, since call_axis() then uses the source variable's value.
        const void *callback = axis_callback(h, axis);
        if (callback != nullptr && !inside(callback, 1)) {
            why = which + " names a callback outside the module";
            return false;
        }
    }
    if (h->element_type == ELEMENT_TYPE_NEEDLE) {
        auto *n = reinterpret_cast<const ELEMENT_NEEDLE *>(h);
        // The same cap as in map_needle(), so the entries checked here are the ones read there. It
        // also keeps the byte count below small.
        uint32_t entries = std::min<uint32_t>(n->nonlinearity_table_size, MAX_NEEDLE_ENTRIES);
        if (n->nonlinearity != nullptr && !inside(n->nonlinearity, entries * sizeof *n->nonlinearity)) {
            why = which + "'s needle table of " + std::to_string(entries) + " entries runs outside the module";
            return false;
        }
    }
    // Leaves the method on either outcome when there is a list, so a check placed after this block
    // would be skipped for such elements. A record ends the list only when its three fields are
    // zero together.
    if (h->failure_systems != nullptr) {
        size_t n = 0;
        for (const FAILURE_RECORD *f = h->failure_systems; n < MAX_FAILURE_RECORDS && inside(f, sizeof *f); f++, n++)
            if (f->failure_key == 0 && f->failure_action == 0 && f->reserved == 0)
                return true;
        why = which + "'s failure list is not closed within the module or " + std::to_string(MAX_FAILURE_RECORDS) +
              " records";
        return false;
    }
    return true;
}

// ---- what each element kind means to the core ---------------------------

namespace {

// A null table is passed on as 0 entries, whatever size the record claims. The cast relies on the
// header being the first member of the record.
void map_needle(Element &e)
{
    auto *n = reinterpret_cast<ELEMENT_NEEDLE *>(e.record);
    uint32_t entries = n->nonlinearity == nullptr ? 0 : std::min<uint32_t>(n->nonlinearity_table_size, MAX_NEEDLE_ENTRIES);
    e.angle = needle_angle(n->nonlinearity, entries, n->header.position, e.value[0]);
}

// Value 0 is the horizontal axis and value 1 the vertical one, as update() stores them in the
// order of the kind's axes.
void map_slider(Element &e)
{
    auto *s = reinterpret_cast<ELEMENT_SLIDER *>(e.record);
    e.offset_x = slider_offset(e.value[0], s->scale_x);
    e.offset_y = slider_offset(e.value[1], s->scale_y);
}

void map_icon(Element &e)
{
    e.image = icon_image(e.value[0], reinterpret_cast<ELEMENT_ICON *>(e.record)->switch_count);
}

// The cap limits how many images load_bitmaps() allocates, whatever count the record holds.
uint32_t icon_images(const Element &e)
{
    return std::min<uint32_t>(reinterpret_cast<const ELEMENT_ICON *>(e.record)->switch_count, MAX_ICON_IMAGES);
}

// Needs the picture and window sizes, so load_bitmaps() must have run. A bitmap that was not
// loaded counts as size 0.
void map_moving_image(Element &e)
{
    auto *m = reinterpret_cast<ELEMENT_MOVING_IMAGE *>(e.record);
    e.offset_x = strip_offset(e.value[0], m->min_x, m->max_x, e.picture.width, e.window.width);
    e.offset_y = strip_offset(e.value[1], m->min_y, m->max_y, e.picture.height, e.window.height);
}

// The first two values move the sprite and the third turns it.
void map_sprite(Element &e)
{
    auto *s = reinterpret_cast<ELEMENT_SPRITE *>(e.record);
    e.offset_x = slider_offset(e.value[0], s->scale_x);
    e.offset_y = slider_offset(e.value[1], s->scale_y);
    e.angle = sprite_rotation(e.value[2], s->scale_0);
}

/* One row a kind, beside template/kinds.h's rows (its records and axes). */
const KindCore CORE_KINDS[] = {
    {.kind = ELEMENT_TYPE_NEEDLE, .map = map_needle},
    {.kind = ELEMENT_TYPE_SLIDER, .map = map_slider},
    {.kind = ELEMENT_TYPE_ICON, .map = map_icon, .images = icon_images},
    {.kind = ELEMENT_TYPE_MOVING_IMAGE, .map = map_moving_image, .window = true},
    {.kind = ELEMENT_TYPE_SPRITE, .map = map_sprite, .window = true},
};

}

// Returns null for a kind without a row, such as a static image, so callers have to test the
// result.
const KindCore *kind_core(uint32_t kind)
{
    for (const KindCore &k : CORE_KINDS)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

/* An icon's images are resources id, id + 1, ... (its row's `images`); a
 * moving image's and a sprite's window is the resource after its picture
 * (`window`); any other kind has its one picture. */
void Gauge::load_bitmaps(Element &e)
{
    // A bitmap that cannot be loaded does not fail the module. The first problem is kept for the
    // element and later ones are ignored.
    auto get = [&](uint32_t id, Bitmap &out) {
        std::string why;
        if (id == 0 || id > 0xFFFF)
            why = id == 0 ? "no bitmap named" : "not a 16-bit resource id";
        else if (module_->bitmap(id, out, why))
            return;
        if (e.bitmap_problem.empty()) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(id));
            e.bitmap_problem = std::string(hex) + ": " + why;
        }
    };
    uint32_t id = e.record->resource_id;
    const KindCore *k = kind_core(e.kind);
    if (k != nullptr && k->images != nullptr) {
        uint32_t n = k->images(e);
        // Sized in advance, so an image that fails keeps its slot and the ones after it keep their
        // index.
        e.images.resize(n);
        for (uint32_t i = 0; i < n; i++)
            get(id + i, e.images[i]);
        return;
    }
    get(id, e.picture);
    if (k != nullptr && k->window)
        get(id + 1, e.window);
}

// ---- a frame ------------------------------------------------------------

void Gauge::service(int32_t id)
{
    if (header != nullptr && header->gauge_callback != nullptr) {
        Calling calling(*this, "its service routine", id);
        header->gauge_callback(header, id, 0);
    }
}

// The order matters to modules that prepare state in the pre-update: the directional gyro works
// out its heading there, and its card callback then reads it. Updating elements first would show
// the previous frame's heading.
void Gauge::frame()
{
    service(PANEL_SERVICE_PRE_UPDATE);
    for (Element &e : elements)
        update(e);
    service(PANEL_SERVICE_PRE_DRAW);
}

double Gauge::call_axis(size_t i, size_t axis)
{
    Element &e = elements.at(i);
    const ELEMENT_KIND *kind = element_kind(e.kind);
    const ELEMENT_AXIS &a = kind->axes[axis];
    MODULE_VAR &var = axis_var(e.record, a);
    refresh(var);
    if (axis_callback(e.record, a) == nullptr)
        return var.var_value.n;
    Calling calling(*this, "a value callback");
    return axis_call(e.record, *kind, a);
}

/* Each axis in turn: its source variable refreshed, then its callback; an
 * axis without a callback takes its source variable as it stands.  A kind
 * without axes (a static image) has no values. */
void Gauge::update(Element &e)
{
    const ELEMENT_KIND *kind = element_kind(e.kind);
    if (kind == nullptr || kind->axis_count == 0)
        return;
    // The index is worked out from the address, so `e` must be an entry of `elements` and not a
    // copy. The values are filled in before map(), which may combine several of them.
    for (size_t a = 0; a < kind->axis_count; a++)
        e.value[a] = call_axis(static_cast<size_t>(&e - elements.data()), a);
    e.updated = true;
    map(e);
}

/* What each kind's values mean on screen: its row's mapping. */
void Gauge::map(Element &e)
{
    if (const KindCore *k = kind_core(e.kind))
        if (k->map != nullptr)
            k->map(e);
}

// ---- the mouse ----------------------------------------------------------

BOOL32 Gauge::call_mouse(size_t i, PIXPOINT p, FLAGS32 flags)
{
    const MOUSERECT &r = mouse[i];
    if (r.mouse_function == nullptr)
        return 0;
    Calling calling(*this, "a mouse function");
    return r.mouse_function(&p, flags);
}

// Needs a held box, since held_ is used as an index unchecked. A box hears of an action only if
// its flags ask for it.
void Gauge::press_call(FLAGS32 what, int32_t x, int32_t y)
{
    const MOUSERECT &r = mouse[held_];
    if ((r.mouse_flags & what) == 0)
        return;
    // The point relative to the box; a drag may take it outside.
    PIXPOINT p = {static_cast<SINT32>(static_cast<int64_t>(x) - r.relative_box.x),
                  static_cast<SINT32>(static_cast<int64_t>(y) - r.relative_box.y)};
    // Names the record being called for the length of the call, and goes back to -1 afterwards.
    calling_record_ = held_;
    call_mouse(static_cast<size_t>(held_), p, what);
    calling_record_ = -1;
}

// Ends any earlier hold first. A box that does not take a left press is still returned as hit but
// is not held, so no repeat or drag follows.
int32_t Gauge::press(int32_t x, int32_t y)
{
    release();
    if (mouse == nullptr)
        return -1;
    int32_t hit = hit_test(mouse, mouse_records, x, y);
    if (hit < 0 || (mouse[hit].mouse_flags & MOUSE_LEFTSINGLE) == 0)
        return hit;
    held_ = hit;
    held_x_ = x;
    held_y_ = y;
    press_call(MOUSE_LEFTSINGLE, x, y);
    return hit;
}

// Reports the point of the original press; move() does not update it, so a repeat after a drag
// still gives the first position.
void Gauge::repeat()
{
    if (held_ >= 0)
        press_call(MOUSE_REPEAT, held_x_, held_y_);
}

// There is no new hit test, so a drag stays with the box it began in even when the pointer leaves
// it.
void Gauge::move(int32_t x, int32_t y)
{
    if (held_ >= 0)
        press_call(MOUSE_DRAG, x, y);
}

// Just forgets the held box; the module is not told.
void Gauge::release()
{
    held_ = -1;
}

}
