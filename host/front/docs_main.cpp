// panelhost_docs: docs/panelhost.md, the panel host's commands as its
// tables hold them (the commands of the scripts and the live host, and the
// expectations), printed on standard output.  Built in the native tree;
// the test docs_panelhost holds the committed file to what it prints.
#include <cstdio>
#include <string>

#include "scenario.h"

int main()
{
    std::string out =
        "# The panel host's commands\n"
        "\n"
        "Made by `panelhost_docs` from the host's command tables (the native build\n"
        "writes it as `build/native/host/panelhost_docs`); do not edit it by hand.\n"
        "`tools/panelhost --help` tells the command line.\n"
        "\n"
        "## Commands\n"
        "\n"
        "One table of commands serves the scripts and the live host: a row's\n"
        "*where* says which of them takes it, and both run the same handler.\n"
        "A scenario script is one command a line, run in order by\n"
        "`tools/panelhost run FILE`; `#` starts a comment.  The live host reads\n"
        "one command a line on standard input (below).  In both a word with a\n"
        "space, a `\"` or a `#` is written in double quotes, as in\n"
        "`panel \"my panel.panel\"` (`host/core/words.h`).\n"
        "\n" +
        kx::commands_markdown(0) +
        "\n"
        "## Expectations\n"
        "\n"
        "The first expectation that does not hold ends the script.  A script that\n"
        "runs none checks nothing: `run` warns of it, and `run --strict` fails it.\n"
        "\n" +
        kx::commands_markdown(1) +
        "\n"
        "## The live host\n"
        "\n"
        "`tools/panelhost live --panel FILE` (or `live MODULE...`) reads the\n"
        "commands whose row says *live* on standard input, one a line, and\n"
        "answers each with one reply: `ok COMMAND ...` or `error COMMAND: why`\n"
        "(`error usage: USAGE` for words the row does not take) on one line;\n"
        "`state` answers `state N`, `names` `names N` and `picture` answers\n"
        "`picture W H R N`, each followed by N bytes (the JSON, or R regions,\n"
        "each a line `X Y W H BYTES` and that many bytes of PNG).  Live, `set`\n"
        "answers the tokens and values it set, `frame` the frames run since the\n"
        "start, `press` the gauge and rectangle it reached (or `none`); a command\n"
        "whose row replays is what `record` writes into the script.\n"
        "\n"
        "### The reply to `tick MS`\n"
        "\n"
        "One reply a frame holds all that the frame changed:\n"
        "\n"
        "```\n"
        "tick F N\\n            F: the frame's number (the state's \"frame\"), N: the bytes that follow\n"
        "{JSON}\\n              one line: what changed of the state since the last tick's or state's reply\n"
        "RUNS                  the rest of the N bytes: the picture's changed boxes as runs\n"
        "```\n"
        "\n"
        "The JSON is an object of the keys of `state`'s, in its order, each only\n"
        "when its value differs from what the last `tick` or `state` reply said,\n"
        "but for these: `frame` is always there; `variables` lists only the\n"
        "variables whose value changed or that are new (each `{\"token\": T,\n"
        "\"value\": \"TEXT\"}`, to be merged by token into the list kept);\n"
        "`events` (the events sent since the last reply) and `dropped` are there\n"
        "only when there were events or some were dropped.  A part that is there is\n"
        "whole (a `simulation` or `gauges` as `state` gives it).  A still panel\n"
        "answers `{\"frame\":F}` and no runs.\n"
        "\n"
        "RUNS are 32-bit little-endian words (`host/panel/runs.h`, read by\n"
        "`host/web/runs.js`): for each box, `X Y W H 0`, then runs covering its\n"
        "W x H pixels row by row: `N<<2|0` skip N pixels (as shown before),\n"
        "`N<<2|1` copy (N pixel words follow), `N<<2|2` fill (one pixel word\n"
        "follows, for N); a pixel word is the bytes red, green, blue, alpha.\n"
        "The boxes are the changed pixels' trimmed boxes within the gauges drawn\n"
        "again (`host/panel/changes.h`), against what the last tick's reply\n"
        "showed; the first tick, and the first after the layout changed (the\n"
        "state's `layout`), hold one box of the whole panel.  A client that joins\n"
        "takes `state` and `picture` for the whole panel at once.\n"
        "\n"
        "Under `tick` the clock moves MS times the speed (`simulation.speed`,\n"
        "rate / 18: at the default rate 18, one clock second and 18 ticks a\n"
        "second of real time) in whole frames of the rate, the rest kept for the\n"
        "next tick.  A held repeat rectangle is called on the press, then after\n"
        "500 ms held and every 100 ms after (ten a second), counted in the MS the\n"
        "ticks give, so the same ticks replay the same calls.  `frame` keeps its\n"
        "counted meaning: one frame of the rate, and a repeat every frame.\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
