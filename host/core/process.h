/*
 * The host's process: the modules and handles it holds, and which
 * GaugeSound the system's search finds.  Win32 only.
 */
#ifndef KX_HOST_PROCESS_H
#define KX_HOST_PROCESS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace kx {

enum class Sound { absent, present, no_terminate };

/* What the host's process holds: the modules loaded in it, by file, in
 * name order, and the number of its open handles. */
struct ProcessState {
    std::vector<std::string> modules;
    unsigned long handles = 0;
};
bool process_state(ProcessState &out, std::string &why);

/* Which GaugeSound the system's search finds from now on. */
bool choose_sound(Sound which, std::string &why);
bool sound_loaded();
/* The process itself takes a reference on GaugeSound as the system's
 * search finds it (or on the one loaded), and gives one of its own back. */
bool take_sound(std::string &why);
bool give_sound(std::string &why);
/* TerminateSounds calls the test libraries have reported. */
uint32_t terminate_calls();

/* The last system error as text. */
std::string last_error();

}

#endif
