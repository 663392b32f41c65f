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
        "one command a line on standard input (below).\n"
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
        "`state` answers `state N`, `names` `names N` and `rows` `rows N`, each\n"
        "followed by N bytes of JSON; `tick` answers `tick F N` and `picture`\n"
        "`picture F N`, each followed by the N bytes of a browser frame (below).\n"
        "Live, `set` answers the tokens and values it set, `frame` the frames\n"
        "run since the start, `press` the gauge and rectangle it reached (or\n"
        "`none`); a command whose row replays is what `record` writes into the\n"
        "script.  `rows` lists every live row (name, word counts, usage) and,\n"
        "for those the live page's messages name (`page`), each word's key in\n"
        "the message and its kind and range, by which the web server checks a\n"
        "message before the host sees it.\n"
        "\n"
        "### The reply to `tick MS`\n"
        "\n"
        "One reply a frame is the frame every browser takes, as the web server\n"
        "passes it on:\n"
        "\n"
        "```\n"
        "tick F N\\n            F: the frame's number, N: the bytes of the frame\n"
        "\"KXL1\"                the frame, little-endian words:\n"
        "u32 F, u16 W, u16 H   its number, the panel's size\n"
        "u32 FLAGS             1: whole (the state whole, the picture whole)\n"
        "u32 S, u32 E          the JSON's bytes (padded with spaces to whole words), its events\n"
        "JSON                  S bytes: what changed of the state since the last tick's frame\n"
        "RUNS                  the rest: the panel's areas drawn again, as runs\n"
        "```\n"
        "\n"
        "The JSON is an object of the keys of `state`'s, in its order, each only\n"
        "when its value differs from what the last tick's frame said, but for\n"
        "these: `variables` lists only the variables whose value changed or that\n"
        "are new (each `{\"token\": T, \"value\": \"TEXT\"}`, to be merged by token\n"
        "into the list kept); `events` (the events sent since the last tick) and\n"
        "`dropped` are there only when there were events or some were dropped.  A\n"
        "part that is there is whole (a `simulation` or `gauges` as `state` gives\n"
        "it).  A still panel answers `{}` and no runs.\n"
        "\n"
        "RUNS are 32-bit little-endian words (`host/panel/runs.h`, read by\n"
        "`host/web/runs.js`): for each box, `X Y W H 0`, then runs covering its\n"
        "W x H pixels row by row: `N<<2|0` skip N pixels (as shown before),\n"
        "`N<<2|1` copy (N pixel words follow), `N<<2|2` fill (one pixel word\n"
        "follows, for N); a pixel word is the bytes red, green, blue, alpha.\n"
        "The boxes are the panel's areas drawn again since the last tick (each\n"
        "gauge's changed box, found in its own pixels), every pixel written, so\n"
        "a frame lays on whatever picture it comes to; the first tick, and the\n"
        "first after the layout changed (the state's `layout`), hold one box of\n"
        "the whole panel.  `picture` is the whole frame (FLAGS 1): the state as\n"
        "the last tick's frame said it and the whole panel, for a browser that\n"
        "joins or has fallen behind; the ticks after it lay on it.\n"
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
