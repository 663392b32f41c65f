/*
 * Scenario scripts: a gauge's life written down, one command a line, run in
 * one host process (see the help text in main.cpp for the language).
 *
 * The whole file is read first, so a line that cannot be read stops the run
 * before anything happens.  Then the commands run in order; the first
 * expectation that does not hold ends the run.
 */
#ifndef KX_HOST_SCENARIO_H
#define KX_HOST_SCENARIO_H

#include <stdint.h>

#include <string>

namespace kx {

enum Outcome { PASSED = 0, FAILED = 1, BROKEN = 2 };

struct Places {
    std::string dist;                   // where modules are found by name
};

/* The file of a module named on a command line or in a script: a path
 * (with a folder or ending in .gau) as it stands, a bare name as
 * <dist>/<name>.gau.  A relative path is taken from `base` when that is
 * not empty. */
std::string module_path(const std::string &name, const Places &places, const std::string &base);

/* A path as the user knows it: a Z:\ path of the Linux file system under
 * Wine is shown as the Linux path. */
std::string shown(const std::string &path);

/* The numbers of the scripts: a token (decimal or 0x hex, 32 bits
 * unsigned) and a value (a double; nan, inf and -inf too). */
bool read_token(const std::string &s, uint32_t &out);
bool read_value(const std::string &s, double &out);

Outcome run_scenario(const std::string &file, const Places &places);

}

#endif
