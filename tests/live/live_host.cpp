// live_host: the live host of the native tree, for the live server's tests:
// the same run_live as panelhost.exe's `live`, over the native build of
// each module (NAME.so in the modules folder of the build, or --dist DIR).
//
//   live_host [--dist DIR] live --panel FILE
//   live_host [--dist DIR] live MODULE...
#include <cstdio>
#include <string>
#include <vector>

#include "live.h"
#include "scenario.h"

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    kx::Places places;
    places.dist = KX_MODULE_DIR;
    if (args.size() >= 2 && args[0] == "--dist") {
        places.dist = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] != "live") {
        std::fprintf(stderr, "usage: live_host [--dist DIR] live --panel FILE | live MODULE...\n");
        return kx::BROKEN;
    }
    args.erase(args.begin());
    return kx::run_live(args, places);
}
