// A stand-in for the four kernel services a module uses, with one library
// in the world: "GaugeSound", which the test makes present (with its entry
// point "TerminateSounds"), present without that entry point, or absent.
// It counts references as the real loader does: LoadLibraryA takes one,
// FreeLibrary gives one back, GetModuleHandleA takes none; the library is
// in the process while it holds at least one.
//
// The process may hold more than one module and other holders of the
// library (the simulator, another sound gauge): every call is made by a
// holder, the module whose code is running (GaugeModule says which) or,
// outside any module's call, the outside holder.  The loader cannot tell
// whose reference a FreeLibrary gives back, and neither does the double;
// it only keeps, per holder, the references taken and given back, so a
// holder that frees a reference it never took shows as a bad free.
#pragma once

namespace kernel {
enum class Sound { absent, present, no_terminate };

// Who makes the kernel calls: 0 the outside holder, a module its own number.
using Holder = int;
constexpr Holder outside = 0;
// A number of its own for each module loaded into the process.
Holder new_holder();
// Calls made while it lives are made by `holder`; then the previous one's.
class Calls {
public:
    explicit Calls(Holder holder);
    ~Calls();
    Calls(const Calls &) = delete;
    Calls &operator=(const Calls &) = delete;

private:
    Holder previous_;
};

// Unloads everything and clears the counters; the search finds `sound`.
void reset(Sound sound = Sound::absent);
// What the search finds from now on; a library already loaded stays loaded.
void make_sound(Sound sound);

int  references();       // references held on GaugeSound, by everyone
bool loaded();
int  terminate_calls();  // TerminateSounds calls since reset
// FreeLibrary calls since reset by a holder that held no reference of its
// own, on GaugeSound or on a handle nobody holds.
int  bad_frees();

// One holder's part since reset.
struct Share {
    int taken;        // references its LoadLibraryA calls took
    int given_back;   // references its FreeLibrary calls gave back
    int bad_frees;    // its FreeLibrary calls while it held none of its own
    int terminate_calls;
    int held() const { return taken - given_back; }
};
Share share(Holder holder);

// The outside holder loads the library (true when it took a reference),
// and gives back one reference of the library.
bool outside_load();
void outside_free();

struct Counts { int get_module_handle, load_library, get_proc_address, free_library; };
Counts counts();
}
