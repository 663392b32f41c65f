/*
 * The live host: gauge modules loaded side by side in one process and run
 * by commands on standard input, one a line, each answered by exactly one
 * reply on standard output.  tools/panelhost serve puts a web page in front
 * of it; a person can drive it by hand too.
 *
 *   set TOKEN VALUE [TOKEN VALUE]...
 *                          simulation variables (up to 32), for every gauge
 *   init | kill            the service routine of every gauge with 4 | 12
 *   frame [N]              N frames (1 to 1000); while the button is held
 *                          on a repeat rectangle it is called before each
 *   sound present|absent|no-terminate
 *                          which GaugeSound the system finds from now on
 *   press X Y              the left button goes down at panel pixel X,Y
 *   move X Y               the pointer moves there (a held drag rectangle
 *                          is called, wherever the pointer is)
 *   release                the button comes up
 *   picture [changed]      the panel as it stands as PNG regions: all of
 *                          it, or only what changed since the last picture
 *   state                  the panel as JSON: gauges, variables, events
 *                          sent since the last state, mouse rectangles
 *   reload [G]             kill, free, load and start again every gauge, or
 *                          gauge G, from its file
 *
 * Replies: "ok ..." or "error ..." on one line; `state` answers "state N"
 * and `picture` "picture W H R N", each followed by N bytes: the JSON, or
 * R regions, each a line "X Y W H BYTES" and that many bytes of PNG.
 * Panel pixels: the gauges stand in rows, in the order named, tops aligned.
 * End of input kills and frees every gauge; the exit status is 0.
 */
#ifndef KX_HOST_LIVE_H
#define KX_HOST_LIVE_H

#include <string>
#include <vector>

#include "scenario.h"

namespace kx {

int run_live(const std::vector<std::string> &modules, const Places &places);

}

#endif
