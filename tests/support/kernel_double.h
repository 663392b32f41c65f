// A stand-in for the four kernel services a module uses, with one library
// in the world: "GaugeSound", which the test makes present (with its entry
// point "TerminateSounds"), present without that entry point, or absent.
// It counts references as the real loader does: LoadLibraryA takes one,
// FreeLibrary gives one back, GetModuleHandleA takes none; the library is
// in the process while it holds at least one.
#pragma once

namespace kernel {
enum class Sound { absent, present, no_terminate };

// Unloads everything and clears the counters; the search finds `sound`.
void reset(Sound sound = Sound::absent);
// What the search finds from now on; a library already loaded stays loaded.
void make_sound(Sound sound);

int  references();       // references held on GaugeSound
bool loaded();
int  terminate_calls();  // TerminateSounds calls since reset
int  bad_frees();        // FreeLibrary calls on a handle nobody holds

struct Counts { int get_module_handle, load_library, get_proc_address, free_library; };
Counts counts();
}
