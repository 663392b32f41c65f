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
#include <string_view>

#include "files.h"
#include "words.h"

namespace kx {

enum Outcome { PASSED = 0, FAILED = 1, BROKEN = 2 };

struct Places {
    std::string dist;                   // where modules are found by name
};

/* The most frames, repeats or mouse moves one command runs (frame N, time
 * N, hold X Y N, drag ... STEPS, render --frames N): a fraction of a second
 * for a module under Wine, where a frame costs a few microseconds. */
constexpr uint32_t MAX_COUNT = 100000;
/* The most TOKEN VALUE pairs one `set` carries, in a script and live. */
constexpr size_t MAX_SET_PAIRS = 32;
/* The most ticks one script line `tick MS...` runs: a recording writes the
 * live panel's ticks so, one after another. */
constexpr int MAX_TICKS_A_LINE = 64;

/* What a host that runs one script, render or dump tells the runner that
 * started it, in memory the two share: the script line it is at (0 for
 * none) and what it is doing, and once it has printed its own report, the
 * outcome and the report's line.  A host that ends with `reported` still -1 ended without its
 * report, in that step. */
struct Progress {
    int32_t line;
    char step[256];
    int32_t reported;
    char said[1024];                    // the report's line, cut to fit
};

/* Notes the step; a long text is cut. */
void note(Progress *progress, int32_t line, const std::string &step);

// excerpt(), what a message quotes of a word, a line or a path, is files.h's

/* The file of a module named on a command line or in a script: a path
 * (with a folder or ending in .gau) as it stands, a bare name as
 * <dist>/<name>.gau (<dist>/<name>.so in the native build).  A relative
 * path is taken from `base` when that is not empty. */
std::string module_path(const std::string &name, const Places &places, const std::string &base);

// read_token and read_value, the numbers of the scripts, are words.h's

/* Every command of the scenario language, its usage and what it does, one
 * or more lines each, from the table the scripts are read by. */
std::string commands_help();
/* The commands, with where each is taken (table 0), or the expectations
 * (1), as a Markdown table; one row of such a table, its help on one line
 * (no `where` column when it is empty). */
std::string commands_markdown(int table);
std::string markdown_row(const std::string &usage, const std::string &where, const std::string &help);

/* Reads a script's text (of the file called `name`) as a run reads it
 * before running anything: the number of its command lines, or false with
 * one line "NAME:LINE: cannot read: ..." in `error`. */
bool check_script(std::string_view text, const std::string &name, size_t &commands, std::string &error);

/* Reads and runs the script, prints its report (one line) and gives its
 * outcome; the module is freed before the report.  `progress`, when not
 * null, follows the run.  A script that ran no expectation passes with a
 * warning on standard error, or with `strict` is BROKEN. */
Outcome run_scenario(const std::string &file, const Places &places, Progress *progress, bool strict = false);

}

#endif
