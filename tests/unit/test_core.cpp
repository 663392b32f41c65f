// The host's panel core, natively: every shipped module loaded through the
// native back end with its bitmaps from resources/ reads as the host reads
// the Windows build under Wine, to the byte of the golden copy
// (tests/scenarios/<gauge>/dump.expected); and every broken module of
// tests/faults is refused natively, under the sanitizers, with the reason
// the host gives under Wine (tests/faults/refusals.tsv).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core.h"
#include "dump.h"
#include "module_native.h"

namespace {

std::vector<std::pair<std::string, std::string>> gauges()
{
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(KX_GAUGE_LIST);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
}

std::string file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Core, EveryShippedModuleReadsNativelyAsItsGoldenCopy)
{
    auto list = gauges();
    ASSERT_FALSE(list.empty());
    for (const auto &row : list) {
        const std::string &gauge = row.first, &module = row.second;
        SCOPED_TRACE(gauge);
        std::string source = KX_SOURCE_DIR;
        // a fresh load each time, as the host's dump makes them
        auto load = [&](kx::Gauge &g, std::string &why) {
            auto m = std::make_unique<kx::NativeModule>(std::string(KX_MODULE_DIR) + "/" + module + ".so",
                                                        source + "/gauges/" + gauge + "/" + gauge + ".rc", source);
            if (!m->ok()) {
                why = m->problem();
                return false;
            }
            return g.load(std::move(m), module + ".gau", why);
        };
        kx::Probe probe;
        std::string why;
        ASSERT_TRUE(kx::probe(load, probe, why)) << why;
        kx::Gauge core;
        ASSERT_TRUE(load(core, why)) << why;
        for (const kx::Element &e : core.elements)
            EXPECT_EQ(e.bitmap_problem, "");
        EXPECT_EQ(kx::dump(core, probe), file(source + "/tests/scenarios/" + gauge + "/dump.expected"));
    }
}

TEST(Core, RefusesEachBrokenModuleWithTheHostsReason)
{
    auto open = [](const std::string &fault) {
        return std::make_unique<kx::NativeModule>(std::string(KX_BAD_DIR) + "/" + fault + ".so");
    };
    {
        kx::Gauge control;
        std::string why;
        auto m = open("none");
        ASSERT_TRUE(m->ok()) << m->problem();
        ASSERT_TRUE(control.load(std::move(m), "none.so", why)) << why;
        control.service(PANEL_SERVICE_PRE_INITIALIZE);
        control.frame();
        EXPECT_EQ(control.elements.size(), 2u);
        EXPECT_EQ(control.elements[1].value[0], 0.0);
    }
    std::ifstream table(KX_SOURCE_DIR "/tests/faults/refusals.tsv");
    int rows = 0;
    for (std::string row; std::getline(table, row);) {
        if (row.empty() || row[0] == '#')
            continue;
        rows++;
        size_t tab = row.find('\t');
        std::string fault = row.substr(0, tab), says = row.substr(tab + 1);
        SCOPED_TRACE(fault);
        auto m = open(fault);
        ASSERT_TRUE(m->ok()) << m->problem();
        kx::Gauge core;
        std::string why;
        EXPECT_FALSE(core.load(std::move(m), fault + ".so", why));
        EXPECT_EQ(why.substr(0, says.size()), says);
        EXPECT_FALSE(core.loaded());
    }
    EXPECT_GT(rows, 0);
}

}
