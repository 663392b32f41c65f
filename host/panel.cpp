// Loading and running one gauge module; see panel.h.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "panel.h"

#include <algorithm>
#include <cstdio>

#include "mapping.h"

namespace kx {

namespace {

// Caps on what the host walks, so a broken definition cannot run it away.
constexpr size_t MAX_ELEMENTS = 1024;
constexpr int MAX_DEPTH = 64;
constexpr size_t MAX_MOUSE_RECORDS = 4096;
constexpr size_t MAX_IMPORTS = 64;
constexpr uint32_t MAX_ICON_IMAGES = 256;

uint32_t terminations;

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
    DWORD code = GetLastError();
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             text, sizeof text, nullptr);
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

Panel *Panel::current_ = nullptr;

Panel::Panel()
{
    panels_.lookup_var = lookup_var;
    panels_.trigger_key_event = trigger_key_event;
    current_ = this;
}

Panel::~Panel()
{
    unload();
    if (current_ == this)
        current_ = nullptr;
}

void FSAPI Panel::lookup_var(MODULE_VAR *var)
{
    if (current_ == nullptr || var == nullptr)
        return;
    current_->lookups.push_back(var->id);
    current_->refresh(*var);
}

BOOL32 FSAPI Panel::trigger_key_event(UINT32 event_id, UINT32 value)
{
    if (current_ != nullptr)
        current_->events.push_back({event_id, static_cast<int32_t>(value)});
    return 0;
}

double Panel::read(uint32_t token) const
{
    if (token == 0)
        return 0.0;
    auto it = store_.find(token);
    return it == store_.end() ? 0.0 : it->second;
}

void Panel::refresh(MODULE_VAR &var) const
{
    var.var_old = var.var_value;
    var.var_value.n = read(var.id);
}

void Panel::set(uint32_t token, double value)
{
    if (token != 0)
        store_[token] = value;
}

// ---- loading ------------------------------------------------------------

bool Panel::load(const std::string &path, std::string &why)
{
    unload();
    size_t cut = path.find_last_of("\\/");
    file_name = cut == std::string::npos ? path : path.substr(cut + 1);

    HMODULE m = LoadLibraryA(path.c_str());
    if (m == nullptr) {
        why = "cannot load it (" + last_error() + ")";
        return false;
    }
    module_ = m;
    linkage = reinterpret_cast<const GAUGESLINKAGE *>(GetProcAddress(m, "Linkage"));
    auto *table = reinterpret_cast<IMPORT_TABLE *>(GetProcAddress(m, "ImportTable"));
    imports = table;
    if (linkage == nullptr || table == nullptr) {
        why = "it exports no " + std::string(linkage == nullptr ? "Linkage" : "ImportTable");
        unload();
        return false;
    }

    // The service table goes in before anything of the module is called.
    IMPORT_ENTRY *entry = &table->panels;
    bool placed = false;
    for (size_t i = 0; i < MAX_IMPORTS && entry[i].fn_id != 0; i++) {
        if (entry[i].fn_id == PANELS_IMPORT_ID) {
            entry[i].fn_ptr = &panels_;
            placed = true;
        }
    }
    if (!placed) {
        why = "its ImportTable asks for no service table (id 0x0F)";
        unload();
        return false;
    }

    header = linkage->gauge_header_ptr[0];
    if (header == nullptr) {
        why = "its Linkage names no gauge header";
        unload();
        return false;
    }
    if (linkage->module_init != nullptr)
        linkage->module_init();
    if (!walk(why)) {
        unload();
        return false;
    }
    for (Element &e : elements)
        map(e);
    return true;
}

void Panel::unload()
{
    if (module_ != nullptr) {
        if (linkage != nullptr && header != nullptr && linkage->module_deinit != nullptr)
            linkage->module_deinit();
        FreeLibrary(static_cast<HMODULE>(module_));
    }
    module_ = nullptr;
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
    struct Visit {
        ELEMENT_HEADER *e;
        int depth;
    };
    std::vector<Visit> todo;
    auto push_list = [&](ELEMENT_HEADER *const *list, int depth) {
        if (list == nullptr || depth > MAX_DEPTH)
            return;
        size_t n = 0;
        while (n < MAX_ELEMENTS && list[n] != nullptr)
            n++;
        for (size_t i = n; i-- > 0;)        // reversed, so the first is taken first
            todo.push_back({list[i], depth});
    };
    push_list(header->elements_list, 0);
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
        e.kind = v.e->element_type;
        e.depth = v.depth;
        load_bitmaps(e);
        elements.push_back(std::move(e));
        push_list(v.e->next_element, v.depth + 1);
    }

    mouse = header->mouse_rect;
    if (mouse != nullptr) {
        while (mouse_records < MAX_MOUSE_RECORDS && mouse[mouse_records].rect_type != MOUSE_RECT_EOL)
            mouse_records++;
        mouse_records++;                    // the end record
    }

    const Element &root = elements.front();
    width = root.picture.width;
    height = root.picture.height;
    if (width <= 0 || height <= 0) {
        // No background bitmap: the gauge is as large as what it draws.
        for (const Element &e : elements) {
            const Bitmap &b = e.kind == ELEMENT_TYPE_ICON && !e.images.empty() ? e.images[0] : e.picture;
            const Bitmap &w = e.window.empty() ? b : e.window;
            width = std::max<int32_t>(width, e.record->position.x + w.width);
            height = std::max<int32_t>(height, e.record->position.y + w.height);
        }
        width = std::clamp<int32_t>(width, 1, 16384);
        height = std::clamp<int32_t>(height, 1, 16384);
    }
    return true;
}

void Panel::load_bitmaps(Element &e)
{
    HMODULE m = static_cast<HMODULE>(module_);
    auto get = [&](uint32_t id, Bitmap &out) {
        std::string why;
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
        e.images.resize(n);
        for (uint32_t i = 0; i < n; i++)
            get(id + i, e.images[i]);
        break;
    }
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
    if (header != nullptr && header->gauge_callback != nullptr)
        header->gauge_callback(header, id, 0);
}

void Panel::frame()
{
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
    release();
    if (mouse == nullptr)
        return;
    int32_t hit = hit_test(mouse, mouse_records, x, y);
    if (hit < 0 || (mouse[hit].mouse_flags & MOUSE_LEFTSINGLE) == 0)
        return;
    held_ = hit;
    held_x_ = x;
    held_y_ = y;
    call_mouse(MOUSE_LEFTSINGLE, x, y);
}

void Panel::repeat()
{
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
    if (!SetDllDirectoryA(dir.c_str())) {
        why = "SetDllDirectory " + dir + ": " + last_error();
        return false;
    }
    return true;
}

bool Panel::sound_loaded()
{
    return GetModuleHandleA("GaugeSound") != nullptr;
}

uint32_t Panel::terminate_calls()
{
    return terminations;
}

}
