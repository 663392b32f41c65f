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
 *   set TOKEN VALUE [TOKEN VALUE]...
 *                          variables (up to 32), by name or number
 *   init | kill            the service routine of every gauge with 4 | 12
 *   frame [N]              N frames (1 to 1000); before each, what the
 *                          gauges sent takes effect on the aircraft and its
 *                          clock moves on; while the button is held on a
 *                          repeat rectangle it is called before each
 *   sound present|absent|no-terminate
 *                          which GaugeSound the system finds from now on
 *   press X Y              the left button goes down at panel pixel X,Y:
 *                          the topmost gauge there takes it, in its own
 *                          pixels (scaled back when it is drawn scaled)
 *   move X Y               the pointer moves there (a held drag rectangle
 *                          is called, wherever the pointer is: the gauge
 *                          pressed keeps the button until the release)
 *   release                the button comes up
 *   picture [changed]      the panel as it stands as PNG regions: all of
 *                          it, or only what changed since the last picture
 *   state                  the panel as JSON: gauges and their areas, the
 *                          panel, the simulation and its flight, variables,
 *                          events sent since the last state, mouse
 *                          rectangles in panel pixels
 *   reload [G]             kill, free, load and start again every gauge, or
 *                          gauge G, from its file
 *   simulation on|off      the simulated aircraft (events' effects, clock)
 *   rate N                 frames a second of its clock, 1 to 1000
 *   fly FILE               plays the flight file from now (switches it on)
 *   play | pause | step [N]
 *                          the flight's clock runs, stands, or runs N
 *                          frames (1 to 1000) and stands; a step while it
 *                          plays is refused
 *   place G X Y W          gauge G's top-left to panel pixel X,Y, drawn W
 *                          pixels wide (0: its own width)
 *   save                   the panel file written back, its comments and
 *                          spacing kept; refused without a panel file
 *
 * Replies: "ok ..." or "error ..." on one line; `state` answers "state N"
 * and `picture` "picture W H R N", each followed by N bytes: the JSON, or
 * R regions, each a line "X Y W H BYTES" and that many bytes of PNG.
 * The first line is "ok live MODULE..." once every gauge is loaded, or
 * "error live: ..." (exit status 2).  End of input kills and frees every
 * gauge; the exit status is 0.
 */
#ifndef KX_HOST_LIVE_H
#define KX_HOST_LIVE_H

#include <string>
#include <vector>

#include "scenario.h"

namespace kx {

/* `args`: the modules, or --panel FILE. */
int run_live(const std::vector<std::string> &args, const Places &places);

}

#endif
