// The host's process in a native build, where the modules are shared
// libraries and there is no system search for GaugeSound to steer: a
// choice of sound is taken and changes nothing, none is ever loaded, and
// the process state lists nothing; see process.h.  The native tests and
// the native live host run on it.
#include "process.h"

#include <cerrno>
#include <cstring>

namespace kx {

bool process_state(ProcessState &out, std::string &)
{
    out = {};
    return true;
}

bool choose_sound(Sound, std::string &) { return true; }
bool sound_loaded() { return false; }
bool take_sound(std::string &) { return true; }
bool give_sound(std::string &) { return true; }
uint32_t terminate_calls() { return 0; }

std::string last_error() { return std::strerror(errno); }

}
