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
 * `names` "names N" and `rows` "rows N", each followed by N bytes of JSON;
 * `tick MS` answers "tick F N" and `picture` "picture F N", each followed
 * by the N bytes of a browser frame, which a web server passes on to the
 * page as they are, one WebSocket message:
 *
 *   "KXL1"             the magic
 *   uint32 F           the frame's number
 *   uint16 W, H        the panel's size
 *   uint32 FLAGS       1: whole (the state whole, the picture whole)
 *   uint32 S           bytes of the state's JSON that follow, a multiple
 *                      of 4 (the JSON padded with spaces)
 *   uint32 E           events in the JSON, for a server that drops the
 *                      frame to count them
 *   JSON, then RUNS    the rest: boxes of the picture as runs (runs.h)
 *
 * all little-endian.  A tick's frame holds what changed since the last
 * tick's frame: of the state the parts whose JSON changed ("variables"
 * only the variables whose value changed or that are new, merged by token;
 * "events" and "dropped" only when there were events), and the areas of
 * the panel drawn again (the Panel's, each whole, as runs against the
 * picture the tick's frame before left: a pixel the pages already show is
 * skipped); a still panel's is "{}" and no box.  The
 * whole frame (`picture`) holds the state as the last tick's frame said it
 * and the whole panel, for a browser that joins or has fallen behind: the
 * ticks after it lay on it as on the frame before them.
 *
 * `rows` lists the rows the live host takes and, for the rows the live
 * page's messages name, their words' message keys and ranges: a web server
 * checks a browser's message by them (scenario_run.h, PageWord).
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
