/*
 * The exported records and fixed routines of every module: the linkage
 * record that leads the host to the gauge header, the import table into
 * which the host writes its service table, the do-nothing module routines
 * and the library entry routine.
 */
#include "module.h"
#include "platform.h"

static void KXCALL module_init(void) {}
static void KXCALL module_deinit(void) {}

extern "C" {

constinit GAUGESLINKAGE Linkage = {
    .module_id        = MODULE_ID,
    .module_init      = module_init,
    .module_deinit    = module_deinit,
    .flags            = 0,
    .module_status    = 0,
    .module_version   = MODULE_VERSION,
    .gauge_header_ptr = {&gauge_header, nullptr},
};

constinit IMPORT_TABLE ImportTable = {
    .panels = {.fn_id = PANELS_IMPORT_ID, .fn_ptr = nullptr},
    .end    = {.fn_id = 0, .fn_ptr = nullptr},
};

/* Called by Windows on process and thread attach and detach; nothing to do. */
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

}
