// panelhost_docs: docs/panelhost.md, the panel host's commands as its
// tables hold them (the scenario language's commands and expectations, and
// the live host's), printed on standard output.  Built in the native tree;
// the test docs_panelhost holds the committed file to what it prints.
#include <cstdio>
#include <string>

#include "live.h"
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
        "## Scripts\n"
        "\n"
        "A scenario script is one command a line, run in order by\n"
        "`tools/panelhost run FILE`; `#` starts a comment.\n"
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
        "`tools/panelhost live --panel FILE` (or `live MODULE...`) reads these\n"
        "commands on standard input, one a line, and answers each with one reply:\n"
        "`ok ...` or `error ...` on one line; `state` answers `state N`, `names`\n"
        "`names N` and `picture` answers `picture W H R N`, each followed by N\n"
        "bytes (the JSON, or R regions, each a line `X Y W H BYTES` and that many\n"
        "bytes of PNG).\n"
        "\n" +
        kx::live_commands_markdown();
    std::fputs(out.c_str(), stdout);
    return 0;
}
