/*
 * frame_bench: runs one gauge module's frames and counts what they cost.
 *
 *     frame_bench MODULE.so [FRAMES]
 *     frame_bench --shape MODULE.so HEADER.h
 *
 * The module runs as the panel host runs it: loaded, checked and walked by
 * the host's core (kx::Gauge, host/core/core.h) over its native back end
 * (module_native.h), a frame at a time through the host's one frame loop
 * (panel_frame, host/session/frame_loop.h): the simulation's turn, then the
 * gauge's frame, pre-update, every element's value callbacks in drawing
 * order (each axis's source variable refreshed from the store just before
 * its callback), then pre-draw.  The simulation moves its variables a
 * little every frame (the tick counter counts one a frame, the clock second
 * changes every 18), so a gauge's logic takes its ordinary paths, counters,
 * steps and events.
 *
 * It runs FRAMES frames (1800 by default) twice on one module load: first
 * with the sound library missing, then with it present.  Before each run a
 * few frames bring the gauge to its steady state (first draw done, library
 * bound).  For each run it prints one line:
 *
 *     absent frames=1800 variables=9 get_module_handle=1800 ...
 *
 * with the number of the module's own module variables (its gauge_logic),
 * and counting, over the run, the kernel calls, the panel services the
 * module made (as its back end is told of them) and the heap allocations
 * made while the module's code ran (between the back end's entering and
 * left, so the host's own work around the calls is not the module's).  The
 * kernel double here allocates nothing, and the core's logs that a
 * script would read are read every turn, so within the calls the core
 * allocates nothing either once steady: every allocation counted is the
 * module's.  Every allocation call of the C library and of operator new
 * ends in the malloc family defined below; the program checks that its
 * counter sees an allocation before it counts.
 *
 * With --shape it runs nothing and writes the module's shape as the
 * defines that bench/floor.cpp builds the gauge's floor from: the kinds of
 * its elements as the core walks them, its number of module variables and
 * which hooks it has.
 *
 * Under callgrind (--collect-atstart=no) the program switches collection
 * on for the run with the library present and off after it, so the
 * profile holds exactly FRAMES steady frames; bench/bench.py adds up the
 * instructions that lie in the module's own object.
 */
#include <valgrind/callgrind.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core.h"
#include "frame_loop.h"
#include "module.h"
#include "module_native.h"
#include "platform.h"

/* ---- heap allocations --------------------------------------------------- */

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void  __libc_free(void *p);
}

static unsigned long allocations;
static bool counting = false;           // on only while the module's code runs

static void allocated()
{
    if (counting)
        allocations++;
}

extern "C" {
void *malloc(size_t size) { allocated(); return __libc_malloc(size); }
void *calloc(size_t count, size_t size) { allocated(); return __libc_calloc(count, size); }
void *realloc(void *p, size_t size) { allocated(); return __libc_realloc(p, size); }
void *memalign(size_t alignment, size_t size) { allocated(); return __libc_memalign(alignment, size); }
void *aligned_alloc(size_t alignment, size_t size) { allocated(); return __libc_memalign(alignment, size); }
int posix_memalign(void **p, size_t alignment, size_t size)
{
    allocated();
    *p = __libc_memalign(alignment, size);
    return *p != nullptr ? 0 : 12; /* ENOMEM */
}
void free(void *p) { __libc_free(p); }
}

/* ---- counters ----------------------------------------------------------- */

struct Counts {
    unsigned long get_module_handle, load_library, get_proc_address, free_library;
    unsigned long lookup_var, trigger_key_event, allocations;
};
static Counts counts;

/* ---- kernel double: one library in the world, "GaugeSound" -------------- */

static bool sound_installed;
static int  sound_references;
static char sound_image;

static HMODULE sound_handle() { return reinterpret_cast<HMODULE>(&sound_image); }
static bool is_sound(const char *name) { return name != nullptr && std::strcmp(name, "GaugeSound") == 0; }
static intptr_t terminate_sounds(void) { return 0; }

extern "C" {
HMODULE GetModuleHandleA(const char *name)
{
    counts.get_module_handle++;
    return is_sound(name) && sound_references > 0 ? sound_handle() : nullptr;
}
HMODULE LoadLibraryA(const char *name)
{
    counts.load_library++;
    if (!is_sound(name) || (!sound_installed && sound_references == 0))
        return nullptr;
    sound_references++;
    return sound_handle();
}
FARPROC GetProcAddress(HMODULE module, const char *name)
{
    counts.get_proc_address++;
    bool found = module == sound_handle() && sound_references > 0 && name != nullptr &&
                 std::strcmp(name, "TerminateSounds") == 0;
    return found ? terminate_sounds : nullptr;
}
BOOL FreeLibrary(HMODULE module)
{
    counts.free_library++;
    if (module != sound_handle() || sound_references == 0)
        return 0;
    sound_references--;
    return TRUE;
}
}

/* ---- the simulation's variables ----------------------------------------- */

static kx::Store store;

/* The simulation at frame k: every variable any of the five gauges reads. */
static void simulate(unsigned long k)
{
    store[1]   = double(k);                          /* tick counter, one a frame */
    store[5]   = double((k / 18) % 60);              /* clock second */
    store[61]  = 100.0 + double(k % 40);             /* airspeed */
    store[62]  = 10.0;                               /* ring setting */
    store[70]  = 100.0;                              /* drift input: one unit a second */
    store[74]  = 1000.0 + 2.5 * double(k);           /* altitude */
    store[75]  = 1013.25;                            /* pressure setting */
    store[81]  = double(k % 360);                    /* heading */
    store[85]  = double(k % 2000) - 1000.0;          /* gyro drift */
    store[107] = 45.0;                               /* bug setting */
    store[128] = store[129] = store[130] = 8000.0;   /* lever positions */
    store[877] = store[878] = store[880] = store[881] = double((k / 36) % 2);
    store[354] = double((k / 90) % 4);               /* marker signal */
}

/* ---- the module --------------------------------------------------------- */

[[noreturn]] static void fail(const char *what, const char *detail)
{
    std::fprintf(stderr, "frame_bench: %s%s\n", what, detail);
    std::exit(2);
}

/* The native back end, counting the services the module calls and
 * counting allocations only while the module's code runs. */
class Counted : public kx::NativeModule {
public:
    using NativeModule::NativeModule;

    void entering() override
    {
        if (depth_++ == 0)
            counting = true;
    }
    void left() override
    {
        if (--depth_ == 0)
            counting = false;
    }
    void looked_up(uint32_t) override { counts.lookup_var++; }
    void sent(uint32_t, uint32_t) override { counts.trigger_key_event++; }

private:
    int depth_ = 0;
};

/* The one gauge as the frame loop takes a panel's gauges; the bench
 * presses nothing. */
struct OneGauge {
    kx::Gauge gauge_;
    size_t size() const { return 1; }
    kx::Gauge &gauge(size_t) { return gauge_; }
    int held() const { return -1; }
};

static OneGauge panel;
static kx::Gauge &gauge = panel.gauge_;
static const GAUGE_LOGIC *logic;
static unsigned long frame_number;

static void load(const char *path)
{
    auto module = std::make_unique<Counted>(path);
    if (!module->ok())
        fail("cannot load ", module->problem().c_str());
    logic = static_cast<const GAUGE_LOGIC *>(module->symbol("gauge_logic"));
    if (logic == nullptr)
        fail("no gauge_logic in ", path);
    gauge.share(store);
    std::string why;
    if (!gauge.load(std::move(module), path, why))
        fail("cannot load it: ", why.c_str());
}

/* One frame through the host's frame loop: the simulation's turn, where
 * the lookups and events the core logged are read as a script would read
 * them, then the gauge's frame. */
static void frame()
{
    kx::panel_frame(panel, 1, [] {
        simulate(frame_number++);
        // read and dropped, their room kept for the next frame's
        gauge.lookups.clear();
        gauge.events.clear();
        gauge.events_unread = 0;
    });
}

/* The counter must see an allocation made where a module's would be made;
 * the pointer is volatile so the compiler cannot drop the pair. */
static void check_allocation_counter()
{
    void *(*volatile allocate)(size_t) = std::malloc;
    unsigned long before = allocations;
    counting = true;
    std::free(allocate(16));
    counting = false;
    if (allocations != before + 1)
        fail("the allocation counter does not see allocations", "");
}

static void run(const char *name, unsigned long frames, bool collect)
{
    for (int i = 0; i < 3; i++)
        frame();
    counts = {};
    unsigned long allocations_before = allocations;
    if (collect)
        CALLGRIND_TOGGLE_COLLECT;
    for (unsigned long i = 0; i < frames; i++)
        frame();
    if (collect)
        CALLGRIND_TOGGLE_COLLECT;
    counts.allocations = allocations - allocations_before;
    std::printf("%s frames=%lu variables=%lu get_module_handle=%lu load_library=%lu get_proc_address=%lu "
                "free_library=%lu lookup_var=%lu trigger_key_event=%lu allocations=%lu\n",
                name, frames, static_cast<unsigned long>(logic->var_count), counts.get_module_handle, counts.load_library, counts.get_proc_address,
                counts.free_library, counts.lookup_var, counts.trigger_key_event, counts.allocations);
}

static void write_shape(const char *path)
{
    FILE *out = std::fopen(path, "w");
    if (out == nullptr)
        fail("cannot write ", path);
    std::fprintf(out, "/* The shape of a gauge module, written by frame_bench --shape. */\n#define FLOOR_CHAIN ");
    for (size_t i = 0; i < gauge.elements.size(); i++)
        std::fprintf(out, "%s%u", i ? ", " : "", static_cast<unsigned>(gauge.elements[i].record->element_type));
    std::fprintf(out, "\n#define FLOOR_VARIABLES %u\n#define FLOOR_PRE_UPDATE %d\n#define FLOOR_FIRST_DRAW %d\n",
                 static_cast<unsigned>(logic->var_count), logic->pre_update != nullptr, logic->first_draw != nullptr);
    if (std::fclose(out) != 0)
        fail("cannot write ", path);
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--shape") == 0) {
        load(argv[2]);
        write_shape(argv[3]);
        gauge.unload();
        return 0;
    }
    if (argc < 2 || argc > 3)
        fail("usage: frame_bench MODULE.so [FRAMES] | --shape MODULE.so HEADER.h", "");
    unsigned long frames = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 1800;
    if (frames == 0)
        fail("FRAMES must be a positive number", "");
    load(argv[1]);
    check_allocation_counter();

    sound_installed = false;
    gauge.service(PANEL_SERVICE_PRE_INITIALIZE);
    run("absent", frames, false);

    /* The library is installed now; the next pre-update binds it. */
    sound_installed = true;
    run("present", frames, true);

    gauge.service(PANEL_SERVICE_PRE_KILL);
    if (sound_references != 0)
        fail("the module kept a reference on the sound library after pre-kill", "");
    gauge.unload();
    return 0;
}
