/*
 * Gauge modules broken on purpose, for the panel host's tests on bad input.
 *
 * One source, built once per fault (KX_BAD set to one of the names below,
 * tests/faults/CMakeLists.txt).  Each module is a small complete gauge (a
 * root image, a needle, a mouse table with one child) but for its one
 * fault; built with KX_BAD none it is the control, which the host loads and
 * runs like any module.  Some faults are in what the module does rather
 * than in its records: it ends the process or crashes in a service call, or
 * it places an element far off any gauge.  Lists that are "not closed" are followed by words
 * that are neither null nor an address in the module, so whatever reads on
 * past their end finds no end; addresses "outside" are 0xDEAD0000, which a
 * 32-bit process never maps.  Those are set when the library is attached,
 * since the file itself can only hold addresses of its own.
 *
 * The native tree builds the same modules (NAME.so, attached by a
 * constructor) for the native tests of the panel core; there a list's
 * words are 64 bits, as its entries are.
 */
#include <stdint.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#define EXPORTED __declspec(dllexport)
#else
#include <unistd.h>

#include "platform.h"
#define EXPORTED __attribute__((visibility("default")))
#define DLL_PROCESS_ATTACH 1
#define ExitProcess(status) _exit(status)
#endif

#include "gauge.h"

namespace {

constexpr bool same(const char *a, const char *b)
{
    while (*a != 0 && *a == *b)
        a++, b++;
    return *a == *b;
}
#define FAULT(name) same(KX_BAD, #name)

void *const OUTSIDE = reinterpret_cast<void *>(0xDEAD0000u);
constexpr UINT32 GARBAGE = 0xDEAD0001u;

[[maybe_unused]] void KXCALL module_routine(void) {}

// A call that never returns (the loop has a side effect, so it stays).
void spin()
{
    volatile UINT32 turns = 0;
    for (;;)
        turns = turns + 1;
}

// The process ends in pre-kill, as a success or a failure, or the module
// writes outside itself in pre-draw.
void KXCALL service(GAUGEHDR *, SINT32 id, UINT32)
{
    if (id == PANEL_SERVICE_PRE_KILL && FAULT(exit_in_kill))
        ExitProcess(0);
    if (id == PANEL_SERVICE_PRE_KILL && FAULT(fail_in_kill))
        ExitProcess(1);
    if (id == PANEL_SERVICE_PRE_DRAW && FAULT(crash_in_frame))
        *static_cast<volatile UINT32 *>(OUTSIDE) = 0;
    if ((id == PANEL_SERVICE_PRE_INITIALIZE && FAULT(loop_in_init)) || (id == PANEL_SERVICE_PRE_DRAW && FAULT(loop_in_frame)))
        spin();
}

double KXCALL needle_value(ELEMENT_NEEDLE *) { return 0.0; }
double KXCALL icon_value(ELEMENT_ICON *) { return 1e300; }
BOOL32 KXCALL button(PIXPOINT *, FLAGS32)
{
    if (FAULT(loop_in_mouse))
        spin();
    return 0;
}

extern GAUGEHDR header;
extern ELEMENT_STATIC_IMAGE root;
extern ELEMENT_NEEDLE needle;
extern ELEMENT_ICON icon;

// A list of one entry and the words after it: on this 32-bit target the
// first of them is where the list's end would be.
struct List {
    ELEMENT_HEADER *first;
    uintptr_t after[8];
};
#define AFTER(open) {(open) ? GARBAGE : 0, GARBAGE, GARBAGE, GARBAGE, GARBAGE, GARBAGE, GARBAGE, GARBAGE}

constinit List root_list = {&root.header, AFTER(FAULT(open_root))};
constinit ELEMENT_HEADER *empty_list[] = {nullptr};
constinit List root_next = {&needle.header, AFTER(FAULT(open_chain))};
constinit List needle_next = {&root.header, AFTER(false)};
constinit List icon_list = {&icon.header, AFTER(false)};

// The end record, or 70 records that are not one.
struct Failures {
    FAILURE_RECORD records[70];
};
constexpr Failures failure_list()
{
    Failures f = {};
    if (FAULT(open_failures))
        for (FAILURE_RECORD &r : f.records)
            r = {GARBAGE, GARBAGE, GARBAGE};
    return f;
}
constinit Failures failures = failure_list();

constinit ELEMENT_STATIC_IMAGE root = {
    .header = {.element_type = ELEMENT_TYPE_STATIC_IMAGE, .resource_id = 0, .gauge_header = &header,
               .next_element = &root_next.first, .failure_systems = failures.records,
               .image_flags = IMAGE_FLAGS},
};

constinit NONLINEARITY needle_table[] = {
    {.pt = {10, 0}, .value = 0.0},
    {.pt = {10, 20}, .value = 1.0},
};

// The needle at (10, 10), or far off any gauge: at (16000, 16000), which
// would make the gauge (it has no background bitmap) 16000 pixels on a
// side, or at the ends of the 32-bit range, where 32-bit sums wrap.
constexpr PIXPOINT needle_position()
{
    if (FAULT(far_element))
        return {16000, 16000};
    if (FAULT(element_at_int_max))
        return {2147483647, -2147483647 - 1};
    return {10, 10};
}

constinit ELEMENT_NEEDLE needle = {
    .header = {.element_type = ELEMENT_TYPE_NEEDLE, .resource_id = 0, .position = needle_position(),
               .gauge_header = &header,
               .next_element = FAULT(loop_chain) ? &needle_next.first : FAULT(huge_icon) ? &icon_list.first : nullptr,
               .failure_systems = failures.records,
               .image_flags = IMAGE_FLAGS},
    .source_var = {.id = 1},
    .update_cb = needle_value,
    .nonlinearity = needle_table,
    .nonlinearity_table_size = FAULT(short_needle_table) ? 1000000u : 2u,
};

// An icon after the needle that claims every image count up to 2^32 - 1,
// its value far past the last.
constinit ELEMENT_ICON icon = {
    .header = {.element_type = ELEMENT_TYPE_ICON, .resource_id = 0, .gauge_header = &header,
               .failure_systems = failures.records, .image_flags = IMAGE_FLAGS},
    .source_var = {.id = 1},
    .update_cb = icon_value,
    .switch_count = 0xFFFFFFFFu,
};

// The end record comes after 4100 children when the table is not closed.
constexpr size_t MOUSE_RECORDS = FAULT(open_mouse) ? 4100 : 4;
struct MouseTable {
    MOUSERECT records[MOUSE_RECORDS];
};
constexpr MouseTable mouse_table()
{
    MouseTable t = {};
    for (MOUSERECT &r : t.records)
        r = {.rect_type = MOUSE_RECT_CHILD, .relative_box = {0, 0, 20, 20}, .cursor = CURSOR_HAND,
             .mouse_flags = MOUSE_LEFTSINGLE, .mouse_function = button};
    if (!FAULT(open_mouse)) {
        t.records[0] = {.rect_type = MOUSE_RECT_PARENT, .cursor = CURSOR_NONE};
        t.records[2] = {.rect_type = MOUSE_RECT_END_PARENT, .cursor = CURSOR_NONE};
        t.records[3] = {.rect_type = MOUSE_RECT_EOL, .cursor = CURSOR_NONE};
    }
    return t;
}
constinit MouseTable mouse = mouse_table();

constinit GAUGEHDR header = {
    .gauge_header_version = GAUGE_HEADER_VERSION,
    .gauge_name = "kx_bad",
    .elements_list = FAULT(no_root) ? nullptr : FAULT(empty_root) ? empty_list : &root_list.first,
    .size_x_mm = 100,
    .mouse_rect = mouse.records,
    .gauge_callback = service,
};

}

extern "C" {

#ifndef KX_WITHOUT_LINKAGE
EXPORTED constinit GAUGESLINKAGE Linkage = {
    .module_id = MODULE_ID,
    .module_init = module_routine,
    .module_deinit = module_routine,
    .module_version = MODULE_VERSION,
    .gauge_header_ptr = {FAULT(no_header) ? nullptr : &header, nullptr},
};
#endif

EXPORTED constinit IMPORT_TABLE ImportTable = {
    .panels = {.fn_id = PANELS_IMPORT_ID, .fn_ptr = nullptr},
    .end = {.fn_id = 0, .fn_ptr = nullptr},
};

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    if (FAULT(loop_in_entry))
        spin();
#ifndef KX_WITHOUT_LINKAGE
    if (FAULT(header_outside))
        Linkage.gauge_header_ptr[0] = static_cast<GAUGEHDR *>(OUTSIDE);
#endif
    if (FAULT(mouse_outside))
        header.mouse_rect = static_cast<const MOUSERECT *>(OUTSIDE);
    if (FAULT(element_outside))
        root_next.first = static_cast<ELEMENT_HEADER *>(OUTSIDE);
    if (FAULT(callback_outside))
        needle.update_cb = reinterpret_cast<NEEDLE_UPDATE_CALLBACK>(OUTSIDE);
    if (FAULT(name_outside))
        header.gauge_name = static_cast<const char *>(OUTSIDE);
    return TRUE;
}

}

#ifndef _WIN32
__attribute__((constructor)) static void attach()
{
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
}
#endif
