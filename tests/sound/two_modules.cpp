/*
 * two_modules.exe DIST SOUND: two shipped modules in one process, as a
 * panel holds several gauges, sharing the sound library.
 *
 * Loads kx_DG.gau and kx_quadrant.gau from the folder DIST as the panel
 * system does (Linkage, the service table into ImportTable, the module's
 * initialisation), lets the system's search find GaugeSound in the folder
 * SOUND, and plays:
 *
 *   1. kx_DG pre-initialise: it loads GaugeSound, a reference of its own;
 *   2. kx_quadrant pre-update: it finds the library loaded and binds it
 *      without taking a reference;
 *   3. kx_quadrant pre-kill: the library stops its sounds, and stays, for
 *      the gyro still holds it;
 *   4. kx_DG pre-kill: the library stops its sounds and is released.
 *
 * After each step it prints whether GaugeSound is in the process and how
 * often TerminateSounds ran (the test library reports every call through
 * kx_host_sound_terminated below), against what must be.  The program
 * never loads GaugeSound itself: GetModuleHandleA takes no reference.
 * Exit status: 0 all held, 1 an expectation failed, 2 a module or the
 * sound folder could not be set up.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "gauge.h"

namespace {

unsigned terminations;
int failures;

void KXCALL lookup_var(MODULE_VAR *var)
{
    var->var_old = var->var_value;
    var->var_value.n = 0.0;
}
BOOL32 KXCALL trigger_key_event(UINT32, UINT32)
{
    return 1;
}
PANELS panels = {.lookup_var = lookup_var, .trigger_key_event = trigger_key_event};

struct Gauge {
    const char *name;
    HMODULE module;
    GAUGESLINKAGE *linkage;
    GAUGEHDR *header;
};

bool load(Gauge &g, const std::string &dist)
{
    const std::string path = dist + "\\" + g.name + ".gau";
    g.module = LoadLibraryA(path.c_str());
    if (g.module == nullptr) {
        std::printf("cannot load %s (error %lu)\n", path.c_str(), GetLastError());
        return false;
    }
    GAUGESLINKAGE *linkage = reinterpret_cast<GAUGESLINKAGE *>(GetProcAddress(g.module, "Linkage"));
    auto *imports = reinterpret_cast<IMPORT_TABLE *>(GetProcAddress(g.module, "ImportTable"));
    if (linkage == nullptr || imports == nullptr || imports->panels.fn_id != PANELS_IMPORT_ID ||
        linkage->gauge_header_ptr[0] == nullptr) {
        std::printf("%s is not a gauge module as the panel system loads one\n", path.c_str());
        return false;
    }
    imports->panels.fn_ptr = &panels;
    if (linkage->module_init != nullptr)
        linkage->module_init();
    g.linkage = linkage;
    g.header = linkage->gauge_header_ptr[0];
    return true;
}

void unload(Gauge &g)
{
    if (g.linkage->module_deinit != nullptr)
        g.linkage->module_deinit();
    FreeLibrary(g.module);
}

void service(Gauge &g, SINT32 id)
{
    g.header->gauge_callback(g.header, id, 0);
}

// What the process shows now, against what it must show.
void expect(const char *step, bool loaded, unsigned terminated)
{
    const bool is_loaded = GetModuleHandleA("GaugeSound") != nullptr;
    const bool ok = is_loaded == loaded && terminations == terminated;
    std::printf("%-28s GaugeSound %-10s TerminateSounds %u   %s", step, is_loaded ? "loaded," : "unloaded,",
                terminations, ok ? "ok" : "FAILED");
    if (!ok) {
        std::printf(" (expected %s, %u)", loaded ? "loaded" : "unloaded", terminated);
        failures++;
    }
    std::printf("\n");
}

}

/* The test library's TerminateSounds calls this, found through the
 * program's own export table. */
extern "C" __declspec(dllexport) void kx_host_sound_terminated(void)
{
    terminations++;
}

int main(int argc, char **argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 3) {
        std::printf("usage: two_modules.exe DIST SOUND\n");
        return 2;
    }
    if (!SetDllDirectoryA(argv[2])) {
        std::printf("SetDllDirectory %s: error %lu\n", argv[2], GetLastError());
        return 2;
    }
    Gauge gyro = {"kx_DG", nullptr, nullptr, nullptr};
    Gauge quadrant = {"kx_quadrant", nullptr, nullptr, nullptr};
    if (!load(gyro, argv[1]) || !load(quadrant, argv[1]))
        return 2;

    expect("both modules loaded", false, 0);
    service(gyro, PANEL_SERVICE_PRE_INITIALIZE);
    expect("kx_DG pre-initialise", true, 0);
    service(quadrant, PANEL_SERVICE_PRE_UPDATE);
    expect("kx_quadrant pre-update", true, 0);
    service(quadrant, PANEL_SERVICE_PRE_KILL);
    expect("kx_quadrant pre-kill", true, 1);
    service(gyro, PANEL_SERVICE_PRE_KILL);
    expect("kx_DG pre-kill", false, 2);

    unload(quadrant);
    unload(gyro);
    expect("both modules unloaded", false, 2);
    std::printf("%s\n", failures == 0 ? "all expectations held" : "an expectation failed");
    return failures == 0 ? 0 : 1;
}
