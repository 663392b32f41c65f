/*
 * The module frame every gauge is built on.
 *
 * A gauge file defines its element records, each headed by element_head()
 * with its child list (the next element and a null) and its own failure
 * list (only the end record), its needle tables and its mouse table, then
 * closes with GAUGE_MODULE(), which adds the gauge header and the root
 * list.  The template supplies the rest: the exported Linkage and
 * ImportTable, the library entry routine and the gauge service routine
 * (template/module.cpp, template/service.cpp).  What a gauge adds to the
 * service routine travels in its GAUGE_LOGIC record.
 */
#ifndef KX_MODULE_H
#define KX_MODULE_H

#include "gauge.h"

extern "C" {
extern GAUGESLINKAGE Linkage;
extern IMPORT_TABLE  ImportTable;
}

/* The one gauge header of the module, defined by GAUGE_MODULE(). */
extern GAUGEHDR gauge_header;

/* What a gauge adds to the service routine: module variables refreshed in
 * list order at every pre-update, then its pre-update logic; its first-draw
 * initialisation at the first pre-draw of the module load. */
struct GAUGE_LOGIC {
    MODULE_VAR *vars;
    UINT32      var_count;
    void      (*pre_update)(void);
    void      (*first_draw)(void);
};
extern const GAUGE_LOGIC gauge_logic;

void KXCALL gauge_service(GAUGEHDR *gauge, SINT32 service_id, UINT32 extra_data);

/* Truncates toward zero to a signed 32-bit integer, defined for every
 * double: NaN gives 0, values beyond the range the nearest end.
 *
 * Gauge logic truncates several times a frame, so the common case, a value
 * in range, comes first.  SSE2's truncating conversion is defined for every
 * input and answers INT32_MIN for NaN and for anything out of range, so
 * only that answer needs a second look.  Elsewhere the range test comes
 * first, which NaN fails as well. */
static inline SINT32 truncate_i32(double v)
{
#if defined(__SSE2__)
    typedef double sse_double __attribute__((vector_size(16)));
    const SINT32 r = __builtin_ia32_cvttsd2si(sse_double{v, 0.0});
    if (__builtin_expect(r != INT32_MIN, 1))
        return r;
#else
    if (__builtin_expect(v > -2147483649.0 && v < 2147483648.0, 1))
        return (SINT32)v;
#endif
    if (v != v)
        return 0;
    return v > 0.0 ? INT32_MAX : INT32_MIN;
}

/* The standard value callback: the source variable as the host stored it. */
static inline double standard_value(const MODULE_VAR &var)
{
    return var.var_value.n;
}

/* Sends one event through the service table the host left in ImportTable. */
static inline void send_event(UINT32 event_id, UINT32 value)
{
    ImportTable.panels.fn_ptr->trigger_key_event(event_id, value);
}

/* What a mouse function does: sends one event and answers 0. */
static inline BOOL32 mouse_event(UINT32 event_id, UINT32 value)
{
    send_event(event_id, value);
    return 0;
}

/* The standard event button: its fixed event with the value 0. */
static inline BOOL32 event_button(UINT32 event_id)
{
    return mouse_event(event_id, 0);
}

/* The head of an element record: its kind, its first bitmap, where it
 * stands (a needle's pivot on the gauge), its offset (a needle's pivot
 * pixel or a sprite's centre in its bitmap, else 0, 0), its child list and
 * its failure list; everything else is fixed for every element. */
constexpr ELEMENT_HEADER element_head(UINT32 kind, UINT32 bitmap, PIXPOINT position, PIXPOINT ofs,
                                      ELEMENT_HEADER *const *child_list, const FAILURE_RECORD *failure_list)
{
    return {
        .element_type = kind, .resource_id = bitmap,
        .position = position, .previous_position = {0, 0},
        .ofs = ofs, .gauge_header = &gauge_header,
        .previous_element = nullptr, .next_element = child_list,
        .failure_systems = failure_list, .image_flags = IMAGE_FLAGS,
        .aircraft_special_instrumentation = 0, .reserved = 0,
    };
}

/* The framing records of a mouse table. */
#define MOUSE_FRAME(type) {.rect_type = (type), .relative_box = {0, 0, 0, 0}, .cursor = CURSOR_NONE}
#define MOUSE_PARENT      MOUSE_FRAME(MOUSE_RECT_PARENT)
#define MOUSE_END_PARENT  MOUSE_FRAME(MOUSE_RECT_END_PARENT)
#define MOUSE_END         MOUSE_FRAME(MOUSE_RECT_EOL)
#define MOUSE_CHILD(x, y, w, h, cursor_id, flags, fn)                        \
    {.rect_type = MOUSE_RECT_CHILD, .relative_box = {(x), (y), (w), (h)},     \
     .cursor = (cursor_id), .mouse_flags = (flags), .mouse_function = (fn)}

/* The gauge header and root list; the name is the module's file name. */
#define GAUGE_MODULE(name, root, mouse_table)                                 \
    static ELEMENT_HEADER *const root_list[] = {&(root).header, nullptr};     \
    constinit GAUGEHDR gauge_header = {                                       \
        .gauge_header_version = GAUGE_HEADER_VERSION,                         \
        .gauge_name = #name,                                                  \
        .elements_list = root_list,                                           \
        .size_x_mm = 100,                                                     \
        .mouse_rect = (mouse_table),                                          \
        .gauge_callback = gauge_service,                                      \
    }

#endif
