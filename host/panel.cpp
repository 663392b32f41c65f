// Loading and running one gauge module; see panel.h.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>

#include "panel.h"

#include <algorithm>
#include <cstdio>

#include "mapping.h"

namespace kx {

namespace {

// Caps on what the host walks, so a broken definition cannot run it away.
constexpr size_t MAX_ELEMENTS = 1024;
// The root list is depth 0 and children add one, so lists at depths 0 to 64 are taken and one at
// 65 is refused. A child list that leads back to an ancestor therefore ends in an error and not in
// endless work.
constexpr int MAX_DEPTH = 64;
constexpr size_t MAX_MOUSE_RECORDS = 4096;
constexpr size_t MAX_IMPORTS = 64;
constexpr uint32_t MAX_ICON_IMAGES = 256;
// A gauge is at most this many pixels on a side, and its elements stand at
// most this far from its top-left corner either way, so that what the host
// draws fits its memory; everything about them is summed in 64 bits.
constexpr int64_t MAX_SIDE = 4096;

// One count for the whole process, shared by all panels. It only grows, so a caller that wants the
// calls made by one step compares the value before and after it.
uint32_t terminations;

// On truncation GetModuleFileNameA returns the full buffer size, which is treated like a failure:
// the string stays empty and the answer is ".". The result carries no trailing separator, so
// "C:\host\panelhost.exe" gives "C:\host".
std::string exe_folder()
{
    char path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n < sizeof path ? n : 0);
    size_t cut = s.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : s.substr(0, cut);
}

std::string last_error()
{
    // The code is read before anything else, since FormatMessageA and other system calls may
    // overwrite it. For the same reason callers ask for this text directly after the call that
    // failed.
    DWORD code = GetLastError();
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             text, sizeof text, nullptr);
    // System messages end in a full stop and a line break; both go, so the text can stand inside
    // brackets on a single line. If no message is found, n is 0 and only the number is reported.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.'))
        n--;
    return "error " + std::to_string(code) + (n ? ": " + std::string(text, n) : std::string());
}

}

}

/* The test versions of GaugeSound call this from their TerminateSounds,
 * found through the program's own export table, so the host counts the
 * calls without holding the library itself. */
extern "C" __declspec(dllexport) void kx_host_sound_terminated(void)
{
    kx::terminations++;
}

namespace kx {

// The services handed to a module are plain functions with no argument that says which panel is
// meant, so they find their panel through this pointer.
Panel *Panel::current_ = nullptr;

Panel::Panel()
{
    panels_.lookup_var = lookup_var;
    panels_.trigger_key_event = trigger_key_event;
    current_ = this;
}

Panel::~Panel()
{
    // Unloading comes first because the module's deinit routine may still call the services, which
    // answer only while current_ is set.
    unload();
    // If another panel has become current in the meantime, its pointer is left alone.
    if (current_ == this)
        current_ = nullptr;
}

void KXCALL Panel::lookup_var(MODULE_VAR *var)
{
    if (current_ == nullptr || var == nullptr)
        return;
    // The lookup is noted even when the store holds no value for the token; the variable then
    // reads 0.
    current_->note_lookup(var->id);
    current_->refresh(*var);
}

BOOL32 KXCALL Panel::trigger_key_event(UINT32 event_id, UINT32 value)
{
    // The event is only recorded, and the gauge always gets 0 back. The value is kept as signed,
    // so 0xFFFFFFFF is noted as -1.
    if (current_ != nullptr)
        current_->note_event({event_id, static_cast<int32_t>(value)});
    return 0;
}

double Panel::read(uint32_t token) const
{
    if (token == 0)
        return 0.0;
    // find is used so that reading an unknown token gives 0 without adding it to the store.
    auto it = store_.find(token);
    return it == store_.end() ? 0.0 : it->second;
}

void Panel::refresh(MODULE_VAR &var) const
{
    // Each refresh moves the present value into var_old, even when nothing has changed. With 5 in
    // the variable and 7 in the store, the first refresh gives old 5 and value 7, and a second one
    // gives old 7 and value 7. An extra refresh within a frame therefore hides the change from a
    // gauge that compares the two.
    var.var_old = var.var_value;
    var.var_value.n = read(var.id);
}

void Panel::set(uint32_t token, double value)
{
    // Token 0 stands for no variable: it is dropped here and read() answers 0 for it.
    if (token != 0)
        store_[token] = value;
}

// ---- loading ------------------------------------------------------------

bool Panel::load(const std::string &path, std::string &why)
{
    // Whatever was loaded goes first, so a panel holds one module at most, and the counts that
    // walk() adds to start from zero. A load that fails leaves the panel empty, with only
    // file_name set.
    unload();
    size_t cut = path.find_last_of("\\/");
    file_name = cut == std::string::npos ? path : path.substr(cut + 1);

    // The system's search for a relative path starts in the folder that
    // SetDllDirectory names, not here.
    char full[MAX_PATH];
    // On success the result is the length without the closing null; when the buffer is too small
    // it is the size needed. Either way, a value below sizeof full means the whole path is there.
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        why = length == 0 ? "cannot make its path absolute (" + last_error() + ")" : "its path is too long";
        return false;
    }
    HMODULE m = LoadLibraryA(full);
    if (m == nullptr) {
        why = "cannot load it (" + last_error() + ")";
        return false;
    }
    // Stored before the checks that follow, so that unload() can free the library when one of them
    // fails.
    module_ = m;
    // The loader has checked the headers: the image runs SizeOfImage bytes
    // from the module's base.
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(m);
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(reinterpret_cast<const char *>(m) + dos->e_lfanew);
    // inside() compares against these two bounds, so they must be set before the first pointer
    // from the module is checked.
    image_begin_ = reinterpret_cast<uintptr_t>(m);
    image_end_ = image_begin_ + nt->OptionalHeader.SizeOfImage;

    linkage = reinterpret_cast<const GAUGESLINKAGE *>(GetProcAddress(m, "Linkage"));
    auto *table = reinterpret_cast<IMPORT_TABLE *>(GetProcAddress(m, "ImportTable"));
    imports = table;
    // For failures before module_init has run. unload() calls module_deinit only while header is
    // set, so clearing it frees the library without a deinit that had no init before it.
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
    // The imports lie one after another from `panels` on, closed by an entry with fn_id 0. Each
    // entry is checked to lie in the image before its id is read. The closing entry must come
    // within the cap, so at most 63 real entries pass.
    while (entries < MAX_IMPORTS && inside(&entry[entries], sizeof *entry) && entry[entries].fn_id != 0)
        entries++;
    if (entries == MAX_IMPORTS || !inside(&entry[entries], sizeof *entry))
        return fail("its ImportTable is not closed within the module or " + std::to_string(MAX_IMPORTS) + " entries");
    bool placed = false;
    for (size_t i = 0; i < entries; i++) {
        if (entry[i].fn_id == PANELS_IMPORT_ID) {
            // The module keeps this address, which points into the Panel object itself. The object
            // must therefore stay where it is for as long as the module is loaded.
            entry[i].fn_ptr = &panels_;
            placed = true;
        }
    }
    if (!placed)
        return fail("its ImportTable asks for no service table (id 0x0F)");

    // Only the first header of the linkage is used. It is checked before module_init runs, so a
    // module with a bad header is freed without being started.
    header = linkage->gauge_header_ptr[0];
    if (header == nullptr)
        return fail("its Linkage names no gauge header");
    if (!inside(header, sizeof *header))
        return fail("its Linkage names a gauge header outside the module");
    // Init runs before the walk, so the walk checks and records the tables as init leaves them.
    if (linkage->module_init != nullptr)
        linkage->module_init();
    // From here on the module has been started, so a failure goes straight to unload() with header
    // still set, and module_deinit is called.
    if (!walk(why)) {
        unload();
        return false;
    }
    // Works out angles, offsets and images from the starting values, so a panel can be drawn
    // before its first frame.
    for (Element &e : elements)
        map(e);
    return true;
}

void Panel::unload()
{
    if (module_ != nullptr) {
        // Deinit is code in the module, so it must run before FreeLibrary. Calling unload() again
        // does nothing more, since module_ is null by then.
        if (linkage != nullptr && header != nullptr && linkage->module_deinit != nullptr)
            linkage->module_deinit();
        FreeLibrary(static_cast<HMODULE>(module_));
    }
    // These pointers, and the records the elements refer to, lie in the image that has just been
    // freed, so none may outlive it. A held mouse rectangle is an index into the old table and is
    // dropped too.
    module_ = nullptr;
    image_begin_ = image_end_ = 0;
    linkage = nullptr;
    imports = nullptr;
    header = nullptr;
    elements.clear();
    mouse = nullptr;
    mouse_records = 0;
    width = height = 0;
    held_ = -1;
}

bool Panel::walk(std::string &why)
{
    // The tree is walked with a list of pending visits instead of recursion. Elements are stored
    // parent first, then each child with all its descendants, and the index in that order is the
    // number used in messages.
    struct Visit {
        ELEMENT_HEADER *e;
        int depth;
    };
    std::vector<Visit> todo;
    // A list of elements, closed by a null within the module and the cap.
    auto push_list = [&](ELEMENT_HEADER *const *list, int depth, const std::string &whose) {
        if (list == nullptr)
            return true;
        if (depth > MAX_DEPTH) {
            why = "the element tree is deeper than " + std::to_string(MAX_DEPTH) + " (a loop in the child lists?)";
            return false;
        }
        size_t n = 0;
        // The slot is checked before it is read, and the header it names before it is queued. Only
        // the common header is checked here; check_element() checks the full size once the kind is
        // known.
        while (n < MAX_ELEMENTS && inside(&list[n], sizeof *list) && list[n] != nullptr) {
            if (!inside(list[n], sizeof(ELEMENT_HEADER))) {
                char at[16];
                std::snprintf(at, sizeof at, "0x%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(list[n])));
                why = whose + " names " + at + ", outside the module, at entry " + std::to_string(n) +
                      (n > 0 ? " (is the list closed?)" : "");
                return false;
            }
            n++;
        }
        if (n == MAX_ELEMENTS || !inside(&list[n], sizeof *list)) {
            why = whose + " is not closed within the module";
            return false;
        }
        for (size_t i = n; i-- > 0;)        // reversed, so the first is taken first
            todo.push_back({list[i], depth});
        return true;
    };
    if (header->gauge_name != nullptr) {
        // Each byte is checked before it is read, so a name without a closing null stops at the
        // end of the image instead of running past it.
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
    if (todo.empty()) {
        why = "the gauge header names no root element";
        return false;
    }
    while (!todo.empty()) {
        // The cap counts visits, not distinct records: an element named by two lists is stored
        // twice. This also ends loops that branch, which could grow very large before reaching the
        // depth limit.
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
        // Added before it is checked because check_element() looks the record up by index. If the
        // check fails, load() unloads and clears the list.
        elements.push_back(std::move(e));
        if (!check_element(index, why))
            return false;
        // Set only after the check, since load_bitmaps() reads the record as the type its kind
        // calls for, and that record must be known to lie wholly in the image.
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
        // The slot is checked before its type is read, and each function before the record is
        // counted, so hit_test and the mouse calls work on checked records.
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
        // The count includes the end record: a table of three rectangles gives mouse_records 4.
        mouse_records++;                    // the end record
    }

    // There is at least one element here, because an empty root list was refused above. The first
    // root element's bitmap decides the size of the gauge.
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
    // Takes the furthest right and bottom edges, starting from 1 x 1. An icon at (10, 20) whose
    // first image is 32 x 16 reaches (42, 36). Where there is a window bitmap, its size counts and
    // not the picture's. Parts left of or above the corner do not enlarge the gauge.
    for (size_t i = 0; i < elements.size(); i++) {
        const Element &e = elements[i];
        const Bitmap &b = e.kind == ELEMENT_TYPE_ICON && !e.images.empty() ? e.images[0] : e.picture;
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

bool Panel::inside(const void *p, size_t size) const
{
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    // The order matters: `at <= image_end_` keeps the subtraction from wrapping, and comparing
    // size with the room left avoids an overflow in at + size. With the image ending at
    // 0x10005000, 4 bytes at 0x10004FFC fit and 8 do not.
    return at >= image_begin_ && at <= image_end_ && size <= image_end_ - at;
}

/* Element `index`, just taken from a list: its record of its kind, its
 * failure list (closed within 64 records, as the dump reads it), its needle
 * table and its callbacks all lie in the module. */
bool Panel::check_element(size_t index, std::string &why) const
{
    const ELEMENT_HEADER *h = elements[index].record;
    std::string which = "element " + std::to_string(index);
    // The header must be in the image before element_type can be read. The kind then gives the
    // full size, and only when that fits too are the callbacks and tables of the record read.
    if (!inside(h, sizeof *h)) {
        why = which + " lies outside the module";
        return false;
    }
    size_t size = sizeof *h;
    bool routines = true;
    const NONLINEARITY *table = nullptr;
    uint32_t entries = 0;
    switch (h->element_type) {
    case ELEMENT_TYPE_NEEDLE: size = sizeof(ELEMENT_NEEDLE); break;
    case ELEMENT_TYPE_SLIDER: size = sizeof(ELEMENT_SLIDER); break;
    case ELEMENT_TYPE_ICON: size = sizeof(ELEMENT_ICON); break;
    case ELEMENT_TYPE_MOVING_IMAGE: size = sizeof(ELEMENT_MOVING_IMAGE); break;
    case ELEMENT_TYPE_SPRITE: size = sizeof(ELEMENT_SPRITE); break;
    default: size = sizeof(ELEMENT_STATIC_IMAGE); break;
    }
    if (!inside(h, size)) {
        why = which + " runs past the end of the module";
        return false;
    }
    int64_t x = h->position.x, y = h->position.y;
    if (x < -MAX_SIDE || x > MAX_SIDE || y < -MAX_SIDE || y > MAX_SIDE) {
        why = which + " stands at (" + std::to_string(x) + ", " + std::to_string(y) + "), more than " +
              std::to_string(MAX_SIDE) + " pixels from the gauge's corner";
        return false;
    }
    switch (h->element_type) {
    case ELEMENT_TYPE_NEEDLE: {
        auto *n = reinterpret_cast<const ELEMENT_NEEDLE *>(h);
        routines = routine_inside(n->update_cb);
        table = n->nonlinearity;
        // map() applies the same cap of 4096, so the entries checked here are exactly the ones it
        // later hands to needle_angle. The two must change together.
        entries = std::min<uint32_t>(n->nonlinearity_table_size, 4096);
        break;
    }
    case ELEMENT_TYPE_SLIDER: {
        auto *s = reinterpret_cast<const ELEMENT_SLIDER *>(h);
        routines = routine_inside(s->update_x_cb) && routine_inside(s->update_y_cb);
        break;
    }
    case ELEMENT_TYPE_ICON:
        routines = routine_inside(reinterpret_cast<const ELEMENT_ICON *>(h)->update_cb);
        break;
    case ELEMENT_TYPE_MOVING_IMAGE: {
        auto *m = reinterpret_cast<const ELEMENT_MOVING_IMAGE *>(h);
        routines = routine_inside(m->update_x_cb) && routine_inside(m->update_y_cb);
        break;
    }
    case ELEMENT_TYPE_SPRITE: {
        auto *s = reinterpret_cast<const ELEMENT_SPRITE *>(h);
        routines = routine_inside(s->update_x_cb) && routine_inside(s->update_y_cb) && routine_inside(s->update_0_cb);
        break;
    }
    default:
        break;
    }
    if (!routines) {
        why = which + " names a callback outside the module";
        return false;
    }
    if (table != nullptr && !inside(table, entries * sizeof *table)) {
        why = which + "'s needle table of " + std::to_string(entries) + " entries runs outside the module";
        return false;
    }
    // This check must stay last, because finding the closing record returns success at once. That
    // record has all three fields zero and must be among the first 64.
    if (h->failure_systems != nullptr) {
        size_t n = 0;
        for (const FAILURE_RECORD *f = h->failure_systems; n < 64 && inside(f, sizeof *f); f++, n++)
            if (f->failure_key == 0 && f->failure_action == 0 && f->reserved == 0)
                return true;
        why = which + "'s failure list is not closed within the module or 64 records";
        return false;
    }
    return true;
}

void Panel::load_bitmaps(Element &e)
{
    HMODULE m = static_cast<HMODULE>(module_);
    // A bitmap that cannot be had does not fail the load: its place stays empty and the reason
    // goes into bitmap_problem.
    auto get = [&](uint32_t id, Bitmap &out) {
        std::string why;
        // MAKEINTRESOURCEA keeps only the low 16 bits, so without this test 0x10005 would quietly
        // find resource 5.
        if (id == 0 || id > 0xFFFF) {
            why = id == 0 ? "no bitmap named" : "not a 16-bit resource id";
        } else if (HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2))) {
            HGLOBAL g = LoadResource(m, r);
            const void *data = g ? LockResource(g) : nullptr;
            DWORD size = SizeofResource(m, r);
            if (data == nullptr)
                why = "cannot load the resource";
            else if (decode_dib(static_cast<const uint8_t *>(data), size, out, why))
                return;
        } else {
            why = "no such bitmap resource";
        }
        // Only the first problem of an element is kept.
        if (e.bitmap_problem.empty()) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(id));
            e.bitmap_problem = std::string(hex) + ": " + why;
        }
    };
    uint32_t id = e.record->resource_id;
    switch (e.kind) {
    case ELEMENT_TYPE_ICON: {
        auto *icon = reinterpret_cast<ELEMENT_ICON *>(e.record);
        uint32_t n = std::min<uint32_t>(icon->switch_count, MAX_ICON_IMAGES);
        // An icon's images have consecutive ids: id 0x100 with a count of 3 takes 0x100, 0x101 and
        // 0x102. The list gets its full size first, so a missing image leaves an empty place and
        // the others keep their numbers.
        e.images.resize(n);
        for (uint32_t i = 0; i < n; i++)
            get(id + i, e.images[i]);
        break;
    }
    // These kinds use two resources: the picture under the element's id and the window under the
    // next one.
    case ELEMENT_TYPE_MOVING_IMAGE:
    case ELEMENT_TYPE_SPRITE:
        get(id, e.picture);
        get(id + 1, e.window);
        break;
    default:
        get(id, e.picture);
        break;
    }
}

// ---- a frame ------------------------------------------------------------

void Panel::service(int32_t id)
{
    // Does nothing when no module is loaded or the gauge has no callback, so callers need not test
    // for either.
    if (header != nullptr && header->gauge_callback != nullptr)
        header->gauge_callback(header, id, 0);
}

void Panel::frame()
{
    // The gauge's own callback runs before the elements, so what it works out for this frame is
    // there when their callbacks run. The elements follow in tree order, parents before children.
    service(PANEL_SERVICE_PRE_UPDATE);
    for (Element &e : elements)
        update(e);
    service(PANEL_SERVICE_PRE_DRAW);
}

/* Refreshes the element's own source variables, then calls each of its
 * callbacks; an axis without a callback takes its source variable as it
 * stands. */
void Panel::update(Element &e)
{
    auto axis = [&](MODULE_VAR &var, auto *record, auto callback, double &out) {
        // The variable is refreshed before the callback runs, so a callback that reads it through
        // its record sees this frame's value. The callback's answer then takes the place of that
        // value.
        refresh(var);
        out = callback != nullptr ? callback(record) : var.var_value.n;
    };
    switch (e.kind) {
    case ELEMENT_TYPE_NEEDLE: {
        auto *n = reinterpret_cast<ELEMENT_NEEDLE *>(e.record);
        axis(n->source_var, n, n->update_cb, e.value[0]);
        break;
    }
    case ELEMENT_TYPE_SLIDER: {
        auto *s = reinterpret_cast<ELEMENT_SLIDER *>(e.record);
        // The axes run in a fixed order on the same record, so the y callback sees anything the x
        // callback has stored.
        axis(s->source_var_x, s, s->update_x_cb, e.value[0]);
        axis(s->source_var_y, s, s->update_y_cb, e.value[1]);
        break;
    }
    case ELEMENT_TYPE_ICON: {
        auto *i = reinterpret_cast<ELEMENT_ICON *>(e.record);
        axis(i->source_var, i, i->update_cb, e.value[0]);
        break;
    }
    case ELEMENT_TYPE_MOVING_IMAGE: {
        auto *m = reinterpret_cast<ELEMENT_MOVING_IMAGE *>(e.record);
        axis(m->source_var_x, m, m->update_x_cb, e.value[0]);
        axis(m->source_var_y, m, m->update_y_cb, e.value[1]);
        break;
    }
    case ELEMENT_TYPE_SPRITE: {
        auto *s = reinterpret_cast<ELEMENT_SPRITE *>(e.record);
        axis(s->source_var_x, s, s->update_x_cb, e.value[0]);
        axis(s->source_var_y, s, s->update_y_cb, e.value[1]);
        axis(s->source_var_0, s, s->update_0_cb, e.value[2]);
        break;
    }
    default:                                // a static image has no values
        return;
    }
    // Reached only by kinds that have values; a static image returns before it and is never marked
    // as updated.
    e.updated = true;
    map(e);
}

void Panel::map(Element &e)
{
    switch (e.kind) {
    case ELEMENT_TYPE_NEEDLE: {
        auto *n = reinterpret_cast<ELEMENT_NEEDLE *>(e.record);
        uint32_t entries = n->nonlinearity == nullptr ? 0 : std::min<uint32_t>(n->nonlinearity_table_size, 4096);
        e.angle = needle_angle(n->nonlinearity, entries, n->header.position, e.value[0]);
        break;
    }
    case ELEMENT_TYPE_SLIDER: {
        auto *s = reinterpret_cast<ELEMENT_SLIDER *>(e.record);
        e.offset_x = slider_offset(e.value[0], s->scale_x);
        e.offset_y = slider_offset(e.value[1], s->scale_y);
        break;
    }
    case ELEMENT_TYPE_ICON:
        e.image = icon_image(e.value[0], reinterpret_cast<ELEMENT_ICON *>(e.record)->switch_count);
        break;
    case ELEMENT_TYPE_MOVING_IMAGE: {
        auto *m = reinterpret_cast<ELEMENT_MOVING_IMAGE *>(e.record);
        // The sizes of the picture and its window enter into the offset, so load_bitmaps() must
        // have filled them before an element is mapped.
        e.offset_x = strip_offset(e.value[0], m->min_x, m->max_x, e.picture.width, e.window.width);
        e.offset_y = strip_offset(e.value[1], m->min_y, m->max_y, e.picture.height, e.window.height);
        break;
    }
    case ELEMENT_TYPE_SPRITE: {
        auto *s = reinterpret_cast<ELEMENT_SPRITE *>(e.record);
        e.offset_x = slider_offset(e.value[0], s->scale_x);
        e.offset_y = slider_offset(e.value[1], s->scale_y);
        e.angle = sprite_rotation(e.value[2], s->scale_0);
        break;
    }
    default:
        break;
    }
}

// ---- the mouse ----------------------------------------------------------

void Panel::call_mouse(FLAGS32 what, int32_t x, int32_t y)
{
    // held_ must be a valid index here; the callers see to that. A rectangle is called only for
    // the actions its flags name. For a box at (40, 10), a press at (50, 15) is passed on as (10,
    // 5).
    const MOUSERECT &r = mouse[held_];
    if ((r.mouse_flags & what) == 0 || r.mouse_function == nullptr)
        return;
    // The point relative to the box; a drag may take it outside.
    PIXPOINT p = {static_cast<SINT32>(static_cast<int64_t>(x) - r.relative_box.x),
                  static_cast<SINT32>(static_cast<int64_t>(y) - r.relative_box.y)};
    r.mouse_function(&p, what);
}

void Panel::press(int32_t x, int32_t y)
{
    // A press while the button is still held replaces the earlier one, and a press that hits
    // nothing leaves no rectangle held.
    release();
    if (mouse == nullptr)
        return;
    int32_t hit = hit_test(mouse, mouse_records, x, y);
    // Only a rectangle that takes the left button can be held, so one that asks for repeat or drag
    // alone gets no calls.
    if (hit < 0 || (mouse[hit].mouse_flags & MOUSE_LEFTSINGLE) == 0)
        return;
    // Set before the call, since call_mouse() finds the rectangle through held_.
    held_ = hit;
    held_x_ = x;
    held_y_ = y;
    call_mouse(MOUSE_LEFTSINGLE, x, y);
}

void Panel::repeat()
{
    // Repeats go to the point where the button went down: move() does not change held_x_ and
    // held_y_.
    if (held_ >= 0)
        call_mouse(MOUSE_REPEAT, held_x_, held_y_);
}

void Panel::move(int32_t x, int32_t y)
{
    if (held_ >= 0)
        call_mouse(MOUSE_DRAG, x, y);
}

void Panel::release()
{
    // Only ends the hold; the gauge is not told that the button came up.
    held_ = -1;
}

// ---- the sound library --------------------------------------------------

/* The two test libraries live in folders of their own beside the program,
 * with an empty third for none: the system's search finds GaugeSound in
 * the folder SetDllDirectory names.  The host never loads it itself. */
bool Panel::choose_sound(Sound which, std::string &why)
{
    const char *folder = which == Sound::present ? "present" : which == Sound::no_terminate ? "no-terminate" : "absent";
    std::string dir = exe_folder() + "\\sound\\" + folder;
    if (GetFileAttributesA(dir.c_str()) == INVALID_FILE_ATTRIBUTES) {
        why = "no folder " + dir;
        return false;
    }
    // This steers later searches only. A GaugeSound already in the process stays there until the
    // modules that use it are freed.
    if (!SetDllDirectoryA(dir.c_str())) {
        why = "SetDllDirectory " + dir + ": " + last_error();
        return false;
    }
    return true;
}

bool Panel::sound_loaded()
{
    // GetModuleHandleA takes no reference, so asking does not keep the library loaded.
    return GetModuleHandleA("GaugeSound") != nullptr;
}

uint32_t Panel::terminate_calls()
{
    return terminations;
}

// ---- the process --------------------------------------------------------

/* The modules from a snapshot of the process; the handles from the
 * system's table of open handles, since Wine's GetProcessHandleCount
 * answers 0.  The snapshot's own handle is closed before the count. */
bool process_state(ProcessState &out, std::string &why)
{
    out = {};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        why = "cannot list the process's modules (" + last_error() + ")";
        return false;
    }
    MODULEENTRY32 m = {};
    // Module32First fails unless the structure's size is filled in beforehand.
    m.dwSize = sizeof m;
    for (BOOL more = Module32First(snapshot, &m); more; more = Module32Next(snapshot, &m))
        out.modules.push_back(m.szExePath);
    CloseHandle(snapshot);
    // Sorted so that two states can be compared whatever order the modules were loaded in.
    std::sort(out.modules.begin(), out.modules.end());

    struct Entry {                      // SYSTEM_HANDLE_TABLE_ENTRY_INFO
        USHORT process;
        USHORT creator;
        UCHAR type;
        UCHAR attributes;
        USHORT handle;
        PVOID object;
        ULONG access;
    };
    // The system writes `count` entries one after another; the array of one only marks where they
    // start in the buffer.
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    typedef LONG(NTAPI * Query)(ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    const LONG TOO_SMALL = static_cast<LONG>(0xC0000004);  // STATUS_INFO_LENGTH_MISMATCH
    std::vector<char> buffer(1 << 16);
    LONG status = TOO_SMALL;
    // The table covers the whole system and can grow between two calls, so the size reported may
    // already be too small. Each retry at least doubles the buffer and leaves 4096 bytes to spare:
    // from 65536 with 200000 needed, it goes to 204096. After eight tries it gives up.
    for (int tries = 0; query != nullptr && status == TOO_SMALL && tries < 8; tries++) {
        ULONG needed = 0;
        status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);  // SystemHandleInformation
        if (status == TOO_SMALL)
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    if (query == nullptr || status != 0) {
        why = "cannot count the process's handles";
        return false;
    }
    auto *table = reinterpret_cast<const Table *>(buffer.data());
    // The entries hold process ids in 16 bits, so this process's id is cut to the same width
    // before the comparison.
    USHORT self = static_cast<USHORT>(GetCurrentProcessId());
    for (ULONG i = 0; i < table->count; i++)
        if (table->entries[i].process == self)
            out.handles++;
    return true;
}

}
