// The table of names as the build compiles it from host/names.tsv
// (host/sim/names.h): lookups by name and number, the nearest names for one
// that nothing knows, and the table's own consistency.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "names.h"
#include "simulation.h"

namespace {

std::vector<std::string> names_of(const std::vector<const kx::Name *> &rows)
{
    std::vector<std::string> out;
    for (const kx::Name *n : rows)
        out.push_back(n->name);
    return out;
}

}

TEST(HostNames, NamesAndNumbersFindTheirRow)
{
    struct Case { const char *name; kx::Kind kind; uint32_t number; } cases[] = {
        {"tick_count", kx::Kind::token, 1},
        {"pressure_setting_mb", kx::Kind::token, 75},
        {"marker_audio", kx::Kind::token, 881},
        {"altimeter_pressure_up", kx::Kind::event, 0x1015B},
        {"gyro_drift_set", kx::Kind::event, 0x101FE},
        {"marker_audio_toggle", kx::Kind::event, 0x103AD},
    };
    for (const Case &c : cases) {
        const kx::Name *by_name = kx::find_name(c.name);
        ASSERT_NE(by_name, nullptr) << c.name;
        EXPECT_EQ(by_name->kind, c.kind) << c.name;
        EXPECT_EQ(by_name->number, c.number) << c.name;
        EXPECT_EQ(kx::find_number(c.kind, c.number), by_name) << c.name;
    }
    // numbers are per kind; names are exact
    EXPECT_EQ(kx::find_event(1), nullptr);
    EXPECT_EQ(kx::find_token(0x1015B), nullptr);
    EXPECT_EQ(kx::find_token(0), nullptr);
    for (const char *unknown : {"", "Tick_count", "tick_count ", "tick", "75"})
        EXPECT_EQ(kx::find_name(unknown), nullptr) << unknown;
}

TEST(HostNames, TextOfTheFileSurvivesTheBuild)
{
    // semicolons and the row's columns, as the file has them
    const kx::Name *tick = kx::find_name("tick_count");
    ASSERT_NE(tick, nullptr);
    EXPECT_STREQ(tick->meaning, "the host's tick counter, 18 ticks a second; times the marker blink");
    EXPECT_STREQ(tick->gauges, "kx_audiopanel,kx_DG");
    const kx::Name *throttle = kx::find_name("throttle_lever_set");
    ASSERT_NE(throttle, nullptr);
    EXPECT_EQ(throttle->effect, kx::Effect::set);
    EXPECT_EQ(throttle->target, 128u);
    EXPECT_EQ(throttle->scale, 0.5);
    EXPECT_EQ(throttle->offset, 8192.0);
    const kx::Name *drift = kx::find_name("gyro_drift");
    ASSERT_NE(drift, nullptr);
    EXPECT_EQ(drift->ends, kx::Ends::wrap);
    EXPECT_EQ(drift->minimum, -32760.0);
    EXPECT_EQ(drift->maximum, 32760.0);
}

TEST(HostNames, EveryRowIsOneTheSimulationCanUse)
{
    std::set<std::string> names;
    std::set<std::pair<kx::Kind, uint32_t>> numbers;
    for (const kx::Name &n : kx::all_names()) {
        EXPECT_TRUE(names.insert(n.name).second) << n.name;
        EXPECT_TRUE(numbers.insert({n.kind, n.number}).second) << n.name;
        if (n.kind == kx::Kind::token) {
            EXPECT_EQ(n.effect, kx::Effect::none) << n.name;
            // the start lies in the range: keeping it in range leaves it
            EXPECT_EQ(kx::in_range(n, n.start), n.start) << n.name;
        } else {
            EXPECT_NE(n.effect, kx::Effect::none) << n.name;
            const kx::Name *target = kx::find_token(n.target);
            ASSERT_NE(target, nullptr) << n.name;
            // every setting an event changes is kept in a range
            EXPECT_NE(target->ends, kx::Ends::none) << n.name << " changes " << target->name;
        }
    }
}

TEST(HostNames, NearestNamesPutTheLikelyOneFirst)
{
    struct Case { const char *unknown; std::vector<std::string> nearest; } cases[] = {
        // a letter missing, two swapped, case
        {"heding_deg", {"heading_deg", "heading_bug_deg"}},
        {"altitdue_ft", {"altitude_ft"}},
        {"Altitude_FT", {"altitude_ft"}},
        // a part of a name: the names holding it, the shortest first
        {"pressure", {"pressure_setting_mb", "altimeter_pressure_up", "altimeter_pressure_down"}},
        {"audio", {"nav1_audio", "nav2_audio", "adf1_audio"}},
        // then the names that hold more of its words
        {"pressure_mb", {"pressure_setting_mb", "altimeter_pressure_up", "altimeter_pressure_down"}},
        {"alt-knob-up", {"altimeter_pressure_up"}},
        {"ring asi", {"airspeed_ring_up", "airspeed_ring_down", "airspeed_ring_setting"}},
        // only the first 64 characters count
        {"heading_deg+xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", {"heading_deg"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got = names_of(kx::nearest_names(c.unknown));
        ASSERT_EQ(got.size(), 3u) << c.unknown;
        for (size_t i = 0; i < c.nearest.size(); i++)
            EXPECT_EQ(got[i], c.nearest[i]) << c.unknown << " #" << i;
    }
}

TEST(HostNames, NearestNamesOfOneKindAndCount)
{
    EXPECT_EQ(names_of(kx::nearest_names("throttle", 2)),
              (std::vector<std::string>{"throttle_lever", "throttle_lever_set"}));
    std::vector<const kx::Name *> events = kx::nearest_names("throttle", 3, kx::Kind::event);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_STREQ(events[0]->name, "throttle_lever_set");
    for (const kx::Name *n : events)
        EXPECT_EQ(n->kind, kx::Kind::event) << n->name;
    EXPECT_TRUE(kx::nearest_names("throttle", 0).empty());
    // more than there are: every row of the kind, each once
    size_t tokens = 0;
    for (const kx::Name &n : kx::all_names())
        tokens += n.kind == kx::Kind::token;
    std::vector<const kx::Name *> all = kx::nearest_names("x", 1000, kx::Kind::token);
    EXPECT_EQ(all.size(), tokens);
    EXPECT_EQ(std::set<const kx::Name *>(all.begin(), all.end()).size(), tokens);
    // an empty name is nearest the shortest names
    EXPECT_EQ(names_of(kx::nearest_names("", 1)), std::vector<std::string>{"tick_count"});
}

TEST(HostNames, EditDistanceCountsOneForEachChange)
{
    struct Case { const char *a, *b; size_t distance; } cases[] = {
        {"", "", 0}, {"", "abc", 3}, {"abc", "", 3}, {"abc", "abc", 0}, {"ABC", "abc", 0},
        {"ab", "ba", 1}, {"abcd", "acbd", 1}, {"kitten", "sitting", 3}, {"heading", "heding", 1},
        {"ca", "abc", 3},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kx::edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(kx::edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}
