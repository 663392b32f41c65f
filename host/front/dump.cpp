/*
 * The definition of a loaded gauge as plain text, as the host read it: the
 * linkage record, the gauge header, every element in drawing order with its
 * kind's fields, needle tables and bitmaps, and the mouse table.  Nothing
 * that changes from one load to the next is printed (no addresses: a
 * routine is "yes" or "none"), so the text of a module is stable and a
 * test can compare it with one written from the gauge's tables.
 */
#include "dump.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "aircraft.h"
#include "kinds.h"
#include "mapping.h"

namespace kx {

namespace {

// Uses std::to_chars without a precision, which gives the shortest text that reads back as the
// same double and ignores the locale, so 0.5 is "0.5" and 18.0 is "18". It writes no terminating
// zero, which is why the string is built from the range up to r.ptr.
std::string num(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// `digits` is a minimum width, not a limit: hex(0x1A, 4) gives "0x001A", and hex(0x12345, 4) gives
// "0x12345" with nothing cut. The buffer holds the longest result for widths up to 8, ten
// characters and the terminating zero.
std::string hex(uint32_t v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, static_cast<unsigned>(v));
    return buf;
}

std::string point(PIXPOINT p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// Prints the corner and then the size, not two corners: (10,20,30,40) is 30 wide and 40 high.
std::string box(PIXBOX b)
{
    return "(" + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.w) + "," +
           std::to_string(b.h) + ")";
}

// A template because the routines tested have different pointer types; only whether the pointer is
// set reaches the text.
template <class F> std::string yes(F f) { return f != nullptr ? "yes" : "none"; }

// The id is printed even when there are no pixels, so a missing bitmap can still be told by its
// resource number.
std::string bitmap(uint32_t id, const Bitmap &b)
{
    std::string s = hex(id, 4);
    if (b.empty())
        return s + " missing";
    return s + " " + std::to_string(b.width) + " x " + std::to_string(b.height);
}

// The caller passes the callback as a bool because each kind's record has its own pointers for it;
// `what` is the part that differs by kind, such as a scale or a range.
std::string axis(const char *name, const MODULE_VAR &var, const std::string &what, bool callback)
{
    return std::string("    ") + name + ": token " + shown_token(var.id) + ", " + what + ", callback " +
           (callback ? "yes" : "none") + "\n";
}

const char *kind_name(uint32_t kind)
{
    const ELEMENT_KIND *k = element_kind(kind);
    return k == nullptr ? "unknown kind" : k->name;
}

std::string cursor_name(SINT32 c)
{
    switch (c) {
    case CURSOR_NONE:      return "none";
    case CURSOR_UPARROW:   return "up arrow";
    case CURSOR_DOWNARROW: return "down arrow";
    case CURSOR_HAND:      return "hand";
    default:               return std::to_string(c);
    }
}

// The raw hex value comes first whatever the names say, so a bit that has no name here still shows
// in the text.
std::string flags_name(FLAGS32 f)
{
    std::string s = hex(f, 8);
    std::string parts;
    auto add = [&](FLAGS32 bit, const char *name) {
        if (f & bit)
            parts += (parts.empty() ? "" : ", ") + std::string(name);
    };
    add(MOUSE_LEFTSINGLE, "press");
    add(MOUSE_REPEAT, "repeat");
    add(MOUSE_DRAG, "drag");
    return parts.empty() ? s : s + " (" + parts + ")";
}

const char *rect_name(UINT32 t)
{
    switch (t) {
    case MOUSE_RECT_PARENT:     return "parent";
    case MOUSE_RECT_CHILD:      return "child";
    case MOUSE_RECT_END_PARENT: return "end of parent";
    case MOUSE_RECT_EOL:        return "end of table";
    default:                    return "unknown";
    }
}

// ---- each kind's lines -------------------------------------------------

/* The bitmaps of an element that draws one (the default), an icon's
 * images, and a window's picture and window. */
void one_bitmap(std::string &out, const Element &e)
{
    out += "    bitmap " + bitmap(e.record->resource_id, e.picture) + "\n";
}

// Image i carries the resource id of the record plus i: a base of 0x0010 with three images lists
// 0x0010, 0x0011 and 0x0012. An icon without images ends the line with "none".
void icon_bitmaps(std::string &out, const Element &e)
{
    out += "    bitmaps";
    for (size_t i = 0; i < e.images.size(); i++)
        out += (i ? ", " : " ") + bitmap(e.record->resource_id + static_cast<uint32_t>(i), e.images[i]);
    out += e.images.empty() ? " none\n" : "\n";
}

// The window has no id field of its own in what is read here; its id is taken as the one after the
// picture's.
void window_bitmaps(std::string &out, const Element &e)
{
    const ELEMENT_HEADER &h = *e.record;
    out += "    bitmap " + bitmap(h.resource_id, e.picture) + ", window " + bitmap(h.resource_id + 1, e.window) + "\n";
}

// The cast is right only for a needle's record. That holds because element() reaches this function
// through the DUMPED row matched on the element's kind; the same goes for the other functions here
// that cast the record.
void needle_lines(std::string &out, const Element &e)
{
    const ELEMENT_HEADER &h = *e.record;
    auto &n = *reinterpret_cast<const ELEMENT_NEEDLE *>(e.record);
    out += axis("value", n.source_var, "max degrees per tick " + std::to_string(n.max_degrees_per_tick),
                n.update_cb != nullptr);
    out += "    table, " + std::to_string(n.nonlinearity_table_size) + " entries\n";
    // The line above prints the size the record declares, while this count bounds what is read:
    // zero for a null table, otherwise no more than MAX_NEEDLE_ENTRIES. A record that declares 5
    // entries with a null table prints "5 entries" and no entry lines.
    uint32_t entries = n.nonlinearity == nullptr ? 0 : std::min<uint32_t>(n.nonlinearity_table_size, MAX_NEEDLE_ENTRIES);
    for (uint32_t i = 0; i < entries; i++) {
        const NONLINEARITY &t = n.nonlinearity[i];
        char dir[32];
        // The angle is computed from the needle's position and the entry's point, not taken from
        // the record, and is rounded to one decimal.
        std::snprintf(dir, sizeof dir, "%.1f", direction(h.position, t.pt));
        out += "      " + point(t.pt) + " for " + num(t.value) + ", at " + dir + " degrees";
        // The entry's two remaining fields are shown only when one of them is not zero, which
        // keeps the usual lines short without hiding a filled one.
        if (t.degrees != 0 || t.reserved != 0)
            out += ", host words " + std::to_string(t.degrees) + " " + std::to_string(t.reserved);
        out += "\n";
    }
}

void slider_lines(std::string &out, const Element &e)
{
    auto &s = *reinterpret_cast<const ELEMENT_SLIDER *>(e.record);
    out += axis("x", s.source_var_x, "scale " + num(s.scale_x), s.update_x_cb != nullptr);
    out += axis("y", s.source_var_y, "scale " + num(s.scale_y), s.update_y_cb != nullptr);
}

void icon_lines(std::string &out, const Element &e)
{
    auto &i = *reinterpret_cast<const ELEMENT_ICON *>(e.record);
    out += axis("value", i.source_var,
                "switch type " + std::to_string(i.switch_type) + ", " + std::to_string(i.switch_count) +
                    " images, scroll (" + std::to_string(i.scroll_x) + "," + std::to_string(i.scroll_y) + ")",
                i.update_cb != nullptr);
}

void moving_lines(std::string &out, const Element &e)
{
    auto &m = *reinterpret_cast<const ELEMENT_MOVING_IMAGE *>(e.record);
    out += axis("x", m.source_var_x, "range " + num(m.min_x) + " to " + num(m.max_x), m.update_x_cb != nullptr);
    out += axis("y", m.source_var_y, "range " + num(m.min_y) + " to " + num(m.max_y), m.update_y_cb != nullptr);
}

void sprite_lines(std::string &out, const Element &e)
{
    auto &s = *reinterpret_cast<const ELEMENT_SPRITE *>(e.record);
    out += axis("x", s.source_var_x, "scale " + num(s.scale_x), s.update_x_cb != nullptr);
    out += axis("y", s.source_var_y, "scale " + num(s.scale_y), s.update_y_cb != nullptr);
    out += axis("rotation", s.source_var_0, "scale " + num(s.scale_0), s.update_0_cb != nullptr);
    out += "    texture scale " + num(s.texture_scale_x) + " x " + num(s.texture_scale_y) + "\n";
}

/* What each element kind shows in the dump, one row a kind of
 * template/kinds.h: its bitmaps, and the lines of its own record after
 * the header's; a kind without a row shows one bitmap and no more. */
struct DumpKind {
    uint32_t kind;
    // The defaults let a row name only what differs from them, so the static image's row gives
    // nothing but its kind.
    void (*bitmaps)(std::string &out, const Element &e) = one_bitmap;
    // Null means that the kind has no lines of its own; element() tests for it before the call.
    void (*lines)(std::string &out, const Element &e) = nullptr;
};

// Rows are found by their kind and not by position, so their order is free. The fields inside a
// row must keep the order of the struct, as designated initializers require.
const DumpKind DUMPED[] = {
    {.kind = ELEMENT_TYPE_STATIC_IMAGE},
    {.kind = ELEMENT_TYPE_NEEDLE, .lines = needle_lines},
    {.kind = ELEMENT_TYPE_SLIDER, .lines = slider_lines},
    {.kind = ELEMENT_TYPE_ICON, .bitmaps = icon_bitmaps, .lines = icon_lines},
    {.kind = ELEMENT_TYPE_MOVING_IMAGE, .bitmaps = window_bitmaps, .lines = moving_lines},
    {.kind = ELEMENT_TYPE_SPRITE, .bitmaps = window_bitmaps, .lines = sprite_lines},
};

// Returns a reference, so the fallback row is static and outlives the call. Its kind 0 is not
// compared with anything; only its default functions matter.
const DumpKind &dumped(uint32_t kind)
{
    static const DumpKind OTHER = {.kind = 0};
    for (const DumpKind &k : DUMPED)
        if (k.kind == kind)
            return k;
    return OTHER;
}

// `at` maps each element's record to its index in drawing order, so that child pointers can be
// printed as numbers that stay the same from load to load.
void element(std::string &out, const Gauge &p, size_t index, const std::map<const ELEMENT_HEADER *, size_t> &at)
{
    const Element &e = p.elements[index];
    const ELEMENT_HEADER &h = *e.record;
    out += "  " + std::to_string(index) + " " + kind_name(e.kind) + " (" + std::to_string(e.kind) + ")\n";

    const DumpKind &shows = dumped(e.kind);
    shows.bitmaps(out, e);
    if (!e.bitmap_problem.empty())
        out += "    bitmap problem: " + e.bitmap_problem + "\n";
    out += "    position " + point(h.position) + ", previous position " + point(h.previous_position) + ", offset " +
           point(h.ofs) + "\n";

    // Only the relation to this gauge's own header is told, since the pointer itself would differ
    // between loads.
    std::string header = h.gauge_header == p.header ? "its own" : h.gauge_header == nullptr ? "none" : "another";
    std::string previous = h.previous_element == nullptr ? "none" : "set";
    out += "    image flags " + hex(h.image_flags, 2) + ", instrumentation flags " +
           hex(h.aircraft_special_instrumentation, 1) + ", reserved " + std::to_string(h.reserved) +
           ", gauge header " + header + ", previous element " + previous + "\n";

    std::string children;
    // The child list ends at a null pointer, and the count also stops at MAX_ELEMENTS, so a list
    // without its end cannot run on without limit.
    if (h.next_element != nullptr)
        for (size_t i = 0; i < MAX_ELEMENTS && h.next_element[i] != nullptr; i++) {
            // A child whose record is not among the gauge's elements prints as "?" and does not
            // stop the dump.
            auto it = at.find(h.next_element[i]);
            children += (children.empty() ? "" : ", ") + (it == at.end() ? std::string("?") : std::to_string(it->second));
        }
    std::string failures;
    if (h.failure_systems != nullptr)
        for (size_t i = 0; i < MAX_FAILURE_RECORDS; i++) {
            const FAILURE_RECORD &f = h.failure_systems[i];
            // The list ends at a record whose three fields are all zero. One with key 0 but an
            // action set is still an entry and is printed.
            if (f.failure_key == 0 && f.failure_action == 0 && f.reserved == 0)
                break;
            failures += (failures.empty() ? "" : ", ") + std::string("key ") + std::to_string(f.failure_key) +
                        " action " + std::to_string(f.failure_action);
        }
    // Three cases are kept apart in both lists: "none" for a null pointer, "empty" for a list that
    // starts with its end, and otherwise the entries.
    out += "    child list " + std::string(h.next_element == nullptr ? "none" : children.empty() ? "empty" : children) +
           ", failure list " +
           std::string(h.failure_systems == nullptr ? "none" : failures.empty() ? "empty" : failures) + "\n";

    if (shows.lines != nullptr)
        shows.lines(out, e);
}

}

// Loads once for the pre-update and the record count, then once more for each mouse record, so a
// module with 3 records is loaded 4 times. When a later load fails, `out` keeps what was found
// until then, so a caller should use it only on true.
bool probe(const Loader &load, Probe &out, std::string &why)
{
    out = Probe{};
    Gauge g;
    if (!load(g, why))
        return false;
    g.service(PANEL_SERVICE_PRE_UPDATE);
    // Repeats are dropped and the order of first lookup is kept: lookups 5, 3, 5 give 5, 3.
    for (uint32_t token : g.lookups)
        if (std::find(out.module_variables.begin(), out.module_variables.end(), token) == out.module_variables.end())
            out.module_variables.push_back(token);
    // Taken before the unload, because the count sizes `sends` and drives the loop below.
    size_t records = g.mouse_records;
    g.unload();
    // One slot for every record, called or not, so that the index into `sends` is the mouse
    // record's index for those who read it.
    out.sends.resize(records);
    for (size_t i = 0; i < records; i++) {
        if (!load(g, why))
            return false;
        // A fresh load may come up with fewer records than the first one did; the record is then
        // passed over and its slot stays empty.
        const MOUSERECT *r = i < g.mouse_records ? &g.mouse[i] : nullptr;
        if (r != nullptr && r->rect_type == MOUSE_RECT_CHILD && r->mouse_function != nullptr) {
            FLAGS32 flags = MOUSE_LEFTSINGLE;
            // The call gets a single flag, the first of press, repeat and drag that the record
            // accepts: one with repeat and drag is called with MOUSE_REPEAT. A record with none of
            // the three is called with a press.
            for (FLAGS32 bit : {MOUSE_LEFTSINGLE, MOUSE_REPEAT, MOUSE_DRAG})
                if (r->mouse_flags & bit) {
                    flags = bit;
                    break;
                }
            // Counted from the box's own corner, as its x and y are not added; halves are cut, so
            // a 25 by 10 box gives (12,5).
            PIXPOINT middle = {r->relative_box.w / 2, r->relative_box.h / 2};
            g.call_mouse(i, middle, flags);
            // Takes events until the queue is empty and keeps each id once, in the order first
            // sent; the values sent with them are not kept.
            for (Event e; g.take_event(e);)
                if (std::find(out.sends[i].begin(), out.sends[i].end(), e.id) == out.sends[i].end())
                    out.sends[i].push_back(e.id);
        }
        g.unload();
    }
    return true;
}

// Only reads the gauge and calls none of its routines; what needs calls comes in through `probe`.
// The gauge must be loaded, as its linkage, import table and header are dereferenced without a
// test.
std::string dump(const Gauge &p, const Probe &probe)
{
    std::string out = "module " + p.file_name + "\n";
    const GAUGESLINKAGE &l = *p.linkage;
    out += "linkage: module id " + hex(l.module_id, 2) + ", version " + hex(l.module_version, 3) + ", flags " +
           hex(l.flags, 1) + ", status " + std::to_string(l.module_status) + ", init routine " + yes(l.module_init) +
           ", deinit routine " + yes(l.module_deinit) + ", gauge headers " +
           (l.gauge_header_ptr[1] == nullptr ? "1" : "more than 1") + "\n";
    out += "import table:";
    const IMPORT_ENTRY *entry = &p.imports->panels;
    // The import table is read up to an entry whose fn_id is 0, and no further than 64 entries.
    for (size_t i = 0; i < 64 && entry[i].fn_id != 0; i++)
        out += " " + hex(entry[i].fn_id, 2);
    out += ", then the end\n";

    const GAUGEHDR &g = *p.header;
    // The name is tested first because a std::string cannot be built from a null pointer.
    out += "gauge " + std::string(g.gauge_name ? "\"" + std::string(g.gauge_name) + "\"" : "without a name") +
           ": header version " + std::to_string(g.gauge_header_version) + ", " + std::to_string(p.width) + " x " +
           std::to_string(p.height) + " pixels\n";
    out += "  size " + std::to_string(g.size_x_mm) + " x " + std::to_string(g.size_y_mm) + " mm, adjust " +
           num(g.x_adjust) + " x " + num(g.y_adjust) + ", user data " + std::to_string(g.user_data) + "\n";
    out += "  gauge callback " + yes(g.gauge_callback) + "; routines: query " + yes(g.query_routine) + ", install " +
           yes(g.install_routine) + ", initialize " + yes(g.initialize_routine) + ", update " +
           yes(g.update_routine) + ", generate " + yes(g.generate_routine) + ", draw " + yes(g.draw_routine) +
           ", kill " + yes(g.kill_routine) + "\n";
    std::string variables;
    for (uint32_t token : probe.module_variables)
        variables += (variables.empty() ? "" : ", ") + shown_token(token);
    out += "  module variables of a pre-update: " + (variables.empty() ? std::string("none") : variables) + "\n";

    // Filled before anything that prints an element's index, since both the root list and the
    // child lists in element() look records up in it.
    std::map<const ELEMENT_HEADER *, size_t> at;
    for (size_t i = 0; i < p.elements.size(); i++)
        at[p.elements[i].record] = i;
    std::string roots;
    for (size_t i = 0; g.elements_list != nullptr && i < 64 && g.elements_list[i] != nullptr; i++)
        roots += (roots.empty() ? "" : ", ") + std::to_string(at[g.elements_list[i]]);
    out += "elements: " + std::to_string(p.elements.size()) + " in drawing order, root list " + roots + "\n";
    for (size_t i = 0; i < p.elements.size(); i++)
        element(out, p, i, at);

    out += "mouse table: " + std::to_string(p.mouse_records) + " records\n";
    for (size_t i = 0; i < p.mouse_records; i++) {
        const MOUSERECT &r = p.mouse[i];
        out += "  " + std::to_string(i) + " " + rect_name(r.rect_type) + " " + box(r.relative_box) + ", cursor " +
               cursor_name(r.cursor) + ", flags " + flags_name(r.mouse_flags) + ", help " + std::to_string(r.help_id) +
               ", event " + hex(r.event_id, 1) + ", data " + (r.api_data ? "set" : "0") + ", function " +
               yes(r.mouse_function);
        // The same test as in probe(), so "nothing" means a function that was called and sent no
        // event, while a record that was not called gets no such note.
        if (r.rect_type == MOUSE_RECT_CHILD && r.mouse_function != nullptr) {
            std::string sends;
            // Guards against a probe with fewer slots than this gauge has mouse records.
            if (i < probe.sends.size())
                for (uint32_t id : probe.sends[i])
                    sends += (sends.empty() ? "" : ", ") + shown_event(id);
            out += ", pressed sends " + (sends.empty() ? std::string("nothing") : sends);
        }
        out += "\n";
    }
    return out;
}

}
