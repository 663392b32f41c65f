/*
 * The module frame every gauge is built on.
 *
 * A gauge file defines its element records, needle tables and mouse table,
 * then closes with GAUGE_MODULE(), which adds the gauge header and the root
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

/* The head of an element record: what is fixed for every element.  The
 * child list and failure list come from the element's CHAIN line. */
#define ELEMENT(kind, bitmap, x, y, ofs_x, ofs_y, self)                       \
    {                                                                         \
        .element_type = (kind), .resource_id = (bitmap),                      \
        .position = {(x), (y)}, .previous_position = {0, 0},                  \
        .ofs = {(ofs_x), (ofs_y)}, .gauge_header = &gauge_header,             \
        .previous_element = nullptr, .next_element = self##_next,             \
        .failure_systems = self##_failures, .image_flags = IMAGE_FLAGS,       \
        .aircraft_special_instrumentation = 0, .reserved = 0,                 \
    }

/* One link of the chain: the element's child list, which names the next
 * element, and its own failure list, which holds only the end record. */
#define CHAIN(self, next)                                                     \
    ELEMENT_HEADER *const self##_next[] = {&(next).header, nullptr};          \
    const FAILURE_RECORD self##_failures[] = {{0, 0, 0}}
#define CHAIN_END(self)                                                       \
    constexpr ELEMENT_HEADER *const *self##_next = nullptr;                   \
    const FAILURE_RECORD self##_failures[] = {{0, 0, 0}}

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
