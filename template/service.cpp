/*
 * The gauge service routine, the same in every module.
 *
 * It keeps the sound library "GaugeSound" loaded for as long as the gauge
 * lives, refreshes the gauge's module variables before every update, runs
 * the gauge's first-draw initialisation once per module load, and lets the
 * sound library stop its sounds before the gauge is killed.  No step relies
 * on the services arriving in order: each works from the state it finds.
 *
 * GetModuleHandleA takes no reference; every LoadLibraryA that succeeds
 * takes one.  Other gauges and the simulator may hold the library too, so
 * the module remembers whether the reference behind sound_library is its
 * own: it holds at most one at a time, and pre-kill gives back that one and
 * never another holder's.
 */
#include "module.h"
#include "platform.h"

static const char SOUND_LIBRARY[] = "GaugeSound";

typedef void (KXCALL *TERMINATE_SOUNDS)(void);

static HMODULE sound_library;
static bool    sound_reference_held;  /* sound_library came from our own load */
static SINT32  first_draw_done;

/* Takes a reference of the module's own; a failed load leaves none.  One
 * copy for its three callers keeps the module's code small. */
[[gnu::noinline]] static void sound_load(void)
{
    sound_library = LoadLibraryA(SOUND_LIBRARY);
    sound_reference_held = sound_library != nullptr;
}

/* Found in the process, the library is bound as it is: a reference already
 * held stays held, and none is taken.  Only a library that is not there is
 * loaded, so the module never comes to hold two. */
static void sound_rebind(void)
{
    sound_library = GetModuleHandleA(SOUND_LIBRARY);
    if (sound_library == nullptr)
        sound_load();
}

/* A binding found through another holder is no reference of the module's
 * own: pre-initialise takes one, so the library stays for the gauge's life
 * whoever else lets it go. */
static void pre_initialize(void)
{
    if (!sound_reference_held)
        sound_load();
}

static void pre_update(void)
{
    sound_rebind();
    for (UINT32 i = 0; i < gauge_logic.var_count; i++)
        ImportTable.panels.fn_ptr->lookup_var(&gauge_logic.vars[i]);
    if (gauge_logic.pre_update != nullptr)
        gauge_logic.pre_update();
}

static void pre_draw(void)
{
    if (first_draw_done != 0)
        return;
    if (gauge_logic.first_draw != nullptr)
        gauge_logic.first_draw();
    first_draw_done = 1;
}

static void pre_kill(void)
{
    sound_rebind();
    if (sound_library != nullptr) {
        FARPROC entry = GetProcAddress(sound_library, "TerminateSounds");
        if (entry != nullptr)
            reinterpret_cast<TERMINATE_SOUNDS>(reinterpret_cast<void (*)(void)>(entry))();
        if (sound_reference_held)
            FreeLibrary(sound_library);
    }
    sound_library = nullptr;
    sound_reference_held = false;
}

void KXCALL gauge_service(GAUGEHDR *, SINT32 service_id, UINT32)
{
    switch (service_id) {
    case PANEL_SERVICE_PRE_INITIALIZE: pre_initialize(); break;
    case PANEL_SERVICE_PRE_UPDATE:     pre_update();     break;
    case PANEL_SERVICE_PRE_DRAW:       pre_draw();       break;
    case PANEL_SERVICE_PRE_KILL:       pre_kill();       break;
    default:                                             break;
    }
}
