#include "kernel_double.h"

#include <cstring>

#include "journal.h"
#include "platform.h"

namespace {
struct kernel_state {
    kernel::Sound sound = kernel::Sound::absent;
    int references = 0;
    int terminate_calls = 0;
    int bad_frees = 0;
    kernel::Counts counts = {};
} state;

// The library's handle: the address of something that lives in the process.
char sound_image;
HMODULE sound_handle() { return reinterpret_cast<HMODULE>(&sound_image); }

bool is_sound(const char *name) { return name != nullptr && std::strcmp(name, "GaugeSound") == 0; }

void terminate_sounds(void)
{
    journal::add("TerminateSounds");
    state.terminate_calls++;
}
}

namespace kernel {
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
Counts counts() { return state.counts; }
}

extern "C" {

HMODULE LoadLibraryA(const char *name)
{
    journal::add(std::string("LoadLibraryA ") + (name ? name : "(null)"));
    state.counts.load_library++;
    if (!is_sound(name) || (state.sound == kernel::Sound::absent && state.references == 0))
        return nullptr;
    state.references++;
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
    if (module != sound_handle() || state.references == 0 || name == nullptr)
        return nullptr;
    if (state.sound == kernel::Sound::no_terminate || std::strcmp(name, "TerminateSounds") != 0)
        return nullptr;
    return reinterpret_cast<FARPROC>(&terminate_sounds);
}

BOOL FreeLibrary(HMODULE module)
{
    journal::add("FreeLibrary");
    state.counts.free_library++;
    if (module != sound_handle() || state.references == 0) {
        state.bad_frees++;
        return 0;
    }
    state.references--;
    return 1;
}

}
