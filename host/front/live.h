/*
 * The live host: the gauges of a panel loaded side by side in one process,
 * over one store of variables, run by commands on standard input, one a
 * line, each answered by exactly one reply on standard output.
 * tools/panelhost serve puts a web page in front of it; a person can drive
 * it by hand too.
 *
 *   live --panel FILE      the gauges of the panel file, where and as big
 *                          as it places them; the simulated aircraft on
 *   live MODULE...         the modules in rows, in the order named, tops
 *                          aligned; the aircraft off (a panel file of
 *                          their own, which `save` has nowhere to write)
 *
 * The commands are the scripts' own (scenario_commands.cpp: one table,
 * each row saying whether a script, the live host or both take it, and
 * one handler for both), the live host running them on a script's run of
 * the panel session; the verbs only the live view has (picture, state,
 * names, reload, place, save, record) are its side of that table
 * (LiveView).  docs/panelhost.md lists them, made from the table.  Each
 * frame runs in the frame loop's order (frame_loop.h), as a script's does.
 *
 * Replies: "ok COMMAND ..." or "error COMMAND: ..." ("error usage: USAGE"
 * for words its row does not take) on one line; `state` answers "state N",
 * `names` "names N", `picture` "picture W H R N" and `tick MS` "tick F N",
 * each followed by N bytes: the JSON; or R regions, each a line
 * "X Y W H BYTES" and that many bytes of PNG; or, for the tick of frame F,
 * one line of JSON with what changed of the state since the last tick or
 * state (its "frame" always, any other key only when its value changed;
 * "variables" only the variables whose value changed or that are new;
 * "events" and "dropped" only when there were events since), then the
 * picture's changed boxes as runs (runs.h) against what the last tick sent,
 * the whole panel on the first tick and after the layout changed, nothing
 * when nothing changed.
 * The first line is "ok live MODULE..." once every gauge is loaded, or
 * "error live: ..." (exit status 2).  End of input kills and frees every
 * gauge; the exit status is 0.
 */
#ifndef KX_HOST_LIVE_H
#define KX_HOST_LIVE_H

#include <cstdio>
#include <string>
#include <vector>

#include "scenario.h"

namespace kx {

/* `args`: the modules, or --panel FILE; commands from standard input,
 * replies to standard output, or from `in` and to `out`. */
int run_live(const std::vector<std::string> &args, const Places &places);
int run_live(const std::vector<std::string> &args, const Places &places, std::FILE *in, std::FILE *out);

}

#endif
