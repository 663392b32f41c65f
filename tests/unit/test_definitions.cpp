// Every gauge of the build's list (gauges.tsv), by the rules its definition
// follows whatever its values (record_checks.h), on the native build of the
// shipped sources.  The values are each gauge's golden copy,
// tests/scenarios/<gauge>/dump.expected, compared with the shipped module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "gauge_module.h"
#include "kernel_double.h"
#include "record_checks.h"

#if !defined(KX_GAUGE_LIST) || !defined(KX_SOURCE_DIR)
#error "KX_GAUGE_LIST names the build's gauges.tsv, KX_SOURCE_DIR the source tree"
#endif

namespace {

struct Gauge {
    std::string key, module;
};
void PrintTo(const Gauge &g, std::ostream *out) { *out << g.key << " (" << g.module << ")"; }

std::vector<Gauge> gauges()
{
    std::vector<Gauge> all;
    std::ifstream list(KX_GAUGE_LIST);
    for (std::string line; std::getline(list, line);) {
        size_t tab = line.find('\t');
        if (!line.empty() && line[0] != '#' && tab != std::string::npos)
            all.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return all;
}

class Definition : public ::testing::TestWithParam<Gauge> {
protected:
    void SetUp() override { kernel::reset(kernel::Sound::present); }
};

}

// The list holds every gauge folder, by its name, so that none escapes.
TEST(Definitions, TheBuildListsEveryGaugeFolder)
{
    std::set<std::string> folders, listed;
    for (const auto &entry : std::filesystem::directory_iterator(KX_SOURCE_DIR "/gauges"))
        if (std::filesystem::exists(entry.path() / "CMakeLists.txt"))
            folders.insert(entry.path().filename().string());
    for (const Gauge &g : gauges())
        listed.insert(g.key);
    EXPECT_FALSE(folders.empty());
    EXPECT_EQ(listed, folders) << "the gauges of " << KX_GAUGE_LIST;
}

TEST_P(Definition, HeaderAndChainFollowTheFrame)
{
    GaugeModule gauge(GetParam().module);
    expect_definition_rules(gauge, GetParam().module.c_str());
}

TEST_P(Definition, MouseTableIsFramedAndEveryRectangleHasItsOwnFunction)
{
    GaugeModule gauge(GetParam().module);
    expect_mouse_rules(gauge);
}

INSTANTIATE_TEST_SUITE_P(Gauges, Definition, ::testing::ValuesIn(gauges()),
                         [](const ::testing::TestParamInfo<Gauge> &info) { return info.param.key; });
