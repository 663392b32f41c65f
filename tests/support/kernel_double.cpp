/*
 * Plays the loader for one library whose handle is merely the address of a static byte. Each
 * service call is journalled and counted before it is judged, so failed calls show up too.
 * References are kept twice, as one total that decides whether the library is loaded and as a
 * share for the current caller. Calls objects set that caller and must end in reverse order of
 * their making, since each puts back the holder it found.
 */
#include "kernel_double.h"

#include <cstring>
#include <map>

#include "journal.h"
#include "platform.h"

namespace {
struct kernel_state {
    kernel::Sound sound = kernel::Sound::absent;
    int references = 0;
    int terminate_calls = 0;
    int bad_frees = 0;
    kernel::Counts counts = {};
    std::map<kernel::Holder, kernel::Share> shares;
} state;

// Numbers and the caller outlive a reset: modules stay loaded across it.
kernel::Holder holders;
kernel::Holder caller = kernel::outside;

// The library's handle: the address of something that lives in the process.
char sound_image;
HMODULE sound_handle() { return reinterpret_cast<HMODULE>(&sound_image); }

bool is_sound(const char *name) { return name != nullptr && std::strcmp(name, "GaugeSound") == 0; }

// Indexing the map creates a zeroed share on a holder's first use, so no holder needs registering,
// even after a reset.
kernel::Share &mine() { return state.shares[caller]; }

void terminate_sounds(void)
{
    journal::add("TerminateSounds");
    state.terminate_calls++;
    mine().terminate_calls++;
}
}

namespace kernel {
Holder new_holder() { return ++holders; }
Calls::Calls(Holder holder) : previous_(caller) { caller = holder; }
Calls::~Calls() { caller = previous_; }

void reset(Sound sound)
{
    state = kernel_state{};
    state.sound = sound;
}
void make_sound(Sound sound) { state.sound = sound; }
int references() { return state.references; }
bool loaded() { return state.references > 0; }
int terminate_calls() { return state.terminate_calls; }
int bad_frees() { return state.bad_frees; }
Share share(Holder holder)
{
    auto it = state.shares.find(holder);
    // Looks up without inserting: a holder that has made no counted call reads as all zeros.
    return it == state.shares.end() ? Share{} : it->second;
}
Counts counts() { return state.counts; }

bool outside_load()
{
    // Switches to the outside holder even if a module is the current caller, and back on return.
    // The load is journalled and counted like a module's.
    Calls calls(outside);
    return LoadLibraryA("GaugeSound") != nullptr;
}
void outside_free()
{
    Calls calls(outside);
    FreeLibrary(sound_handle());
}
}

extern "C" {

HMODULE LoadLibraryA(const char *name)
{
    journal::add(std::string("LoadLibraryA ") + (name ? name : "(null)"));
    state.counts.load_library++;
    // An absent library still loads while someone holds a reference, because a loaded one needs no
    // search.
    if (!is_sound(name) || (state.sound == kernel::Sound::absent && state.references == 0))
        return nullptr;
    state.references++;
    mine().taken++;
    return sound_handle();
}

HMODULE GetModuleHandleA(const char *name)
{
    journal::add(std::string("GetModuleHandleA ") + (name ? name : "(null)"));
    state.counts.get_module_handle++;
    return is_sound(name) && state.references > 0 ? sound_handle() : nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char *name)
{
    journal::add(std::string("GetProcAddress ") + (name ? name : "(null)"));
    state.counts.get_proc_address++;
    // The handle's value never changes, so the reference count is what makes it stale after the
    // last free.
    if (module != sound_handle() || state.references == 0 || name == nullptr)
        return nullptr;
    if (state.sound == kernel::Sound::no_terminate || std::strcmp(name, "TerminateSounds") != 0)
        return nullptr;
    return reinterpret_cast<FARPROC>(&terminate_sounds);
}

// As the loader: any holder's FreeLibrary gives back a reference while the
// library has one, whoever took it.
BOOL FreeLibrary(HMODULE module)
{
    journal::add("FreeLibrary");
    state.counts.free_library++;
    kernel::Share &share = mine();
    const bool loaded = module == sound_handle() && state.references > 0;
    // A holder with none of its own is charged a bad free even when the call succeeds. If A took
    // the only reference and B frees it, the total drops to 0 and the call returns 1; A's own
    // later free then fails and is charged to A.
    if (!loaded || share.held() == 0) {
        state.bad_frees++;
        share.bad_frees++;
    }
    if (!loaded)
        return 0;
    state.references--;
    // Guarded so that held() never goes below zero.
    if (share.held() > 0)
        share.given_back++;
    return 1;
}

}
