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

/* The calls into the modules, watched once a front end starts the watch: a
 * call that does not return within CALL_LIMIT_MS ends the host's process
 * with one line on standard output, `MODULE: WHAT did not return within N
 * s`, and exit status 2; a module that crashes the process (Win32) ends it
 * the same way, `MODULE: WHAT crashed (exception 0xC0000005)`.  `ended`
 * is called first (a front end notes its report there).  The core tells
 * each outermost call: the module's file name and what it was called for,
 * both kept by pointer for the call (no copy, no allocation), and for the
 * service routine its service id. */
constexpr uint32_t CALL_LIMIT_MS = 5000;
void watch_calls(void (*ended)());
void call_begun(const char *module, const char *what, int32_t id = -1);
void call_done();
/* The line that tells the call under way, or empty for none. */
std::string call_line(const char *outcome);

/* The last system error as text. */
std::string last_error();

}

#endif
