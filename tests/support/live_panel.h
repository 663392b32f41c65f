/*
 * The live host over the native modules, as the unit tests drive it: its
 * commands from a file, one a line, and its reply lines read back.
 */
#ifndef KX_TEST_LIVE_PANEL_H
#define KX_TEST_LIVE_PANEL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "live.h"
#include "scenario.h"

inline kx::Places native_places() { return kx::Places{KX_MODULE_DIR}; }

/* The live host on the panel file given the commands: every reply line. */
inline std::vector<std::string> live_panel(const std::string &panel, const std::vector<std::string> &commands)
{
    std::FILE *in = std::tmpfile(), *out = std::tmpfile();
    for (const std::string &c : commands)
        std::fprintf(in, "%s\n", c.c_str());
    std::rewind(in);
    EXPECT_EQ(kx::run_live({"--panel", panel}, native_places(), in, out), kx::PASSED);
    std::rewind(out);
    std::vector<std::string> replies;
    char line[4096];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        std::string r(line);
        r.pop_back();
        replies.push_back(r);
    }
    std::fclose(in);
    std::fclose(out);
    return replies;
}

#endif
