// kx_ASI: its six callbacks, its knob and its two module variables, on the
// native build of the shipped sources; its records are its golden dump
// (tests/scenarios/airspeed_indicator/dump.expected).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gauge_module.h"
#include "journal.h"
#include "kernel_double.h"
#include "record_checks.h"

namespace {
const double inf = std::numeric_limits<double>::infinity();

// Chain positions of the four elements.
enum : size_t { BACKGROUND, RING, STRIP, NEEDLE };

class AirspeedIndicator : public ::testing::Test {
protected:
    void SetUp() override { kernel::reset(kernel::Sound::present); }
    GaugeModule asi{"kx_ASI"};
};
}

TEST_F(AirspeedIndicator, CallbacksHandTheirOwnVariableOverBitForBit)
{
    // Token 0 gets a value of its own here, so a callback that answered a
    // constant or read another axis's variable would show.
    asi.set(0, 7.25);
    const double values[] = {0.0, -0.0, 40.0, 99.5, 140.0, 140.01, 160.0, 250.0, -5.0,
                             -17.0, 120.0, -17.5, 120.5, -1e9, 1e300, 5e-324,
                             inf, -inf, std::nan(""), -std::nan("")};
    for (double airspeed : values) {
        for (double setting : {-17.0, 120.0, 33.3, -400.0, std::nan("")}) {
            SCOPED_TRACE(::testing::Message() << "airspeed " << airspeed << ", setting " << setting);
            asi.set(61, airspeed);
            asi.set(62, setting);
            EXPECT_EQ(bits(asi.value(NEEDLE)), bits(airspeed));
            EXPECT_EQ(bits(asi.value(RING, 'r')), bits(setting));
            EXPECT_EQ(bits(asi.value(STRIP, 'x')), bits(setting));
            EXPECT_EQ(asi.value(RING, 'x'), 7.25);
            EXPECT_EQ(asi.value(RING, 'y'), 7.25);
            EXPECT_EQ(asi.value(STRIP, 'y'), 7.25);
        }
    }
    // the other way round, so rotation and strip cannot be answering the airspeed
    for (double setting : {-17.0, 120.0, 121.0, -18.0, 1e12, -inf, std::nan("")}) {
        asi.set(62, setting);
        asi.set(61, 88.0);
        EXPECT_EQ(bits(asi.value(RING, 'r')), bits(setting));
        EXPECT_EQ(bits(asi.value(STRIP, 'x')), bits(setting));
        EXPECT_EQ(asi.value(NEEDLE), 88.0);
    }
}

TEST_F(AirspeedIndicator, KnobHalvesMeetAtColumn132AndSendOneEventPerCall)
{
    // every point of the knob belongs to exactly one half; one column or
    // row beyond belongs to none
    for (int y = 120; y <= 158; y++) {
        for (int x = 114; x <= 150; x++) {
            const bool inside = y >= 125 && y <= 152 && x >= 119 && x <= 144;
            const UINT32 want = !inside ? 0 : x < 132 ? 0x1015E : 0x1015D;
            EXPECT_EQ(asi.click(x, y), inside) << "at " << x << "," << y;
            auto events = asi.take_events();
            if (inside)
                EXPECT_EQ(events, (std::vector<Event>{{want, 0}})) << "at " << x << "," << y;
            else
                EXPECT_TRUE(events.empty()) << "at " << x << "," << y;
        }
    }
    for (auto [x, y] : {std::pair{0, 0}, {78, 78}, {156, 156}, {-1, 130}, {INT32_MAX, INT32_MIN}})
        EXPECT_FALSE(asi.click(x, y));

    // held: the host calls again with whatever point and flags; each call
    // is one event with value 0 and returns 0
    const FLAGS32 flags[] = {0x20200000u, 0x20000000u, 0x00200000u, 0u, 0xFFFFFFFFu};
    std::vector<Event> want;
    for (FLAGS32 f : flags) {
        EXPECT_EQ(asi.mouse(0, INT32_MIN, INT32_MAX, f), 0);
        EXPECT_EQ(asi.mouse(1, INT32_MAX, INT32_MIN, f), 0);
        EXPECT_EQ(asi.mouse(1, 6, 14, f), 0);
        want.insert(want.end(), {{0x1015E, 0}, {0x1015D, 0}, {0x1015D, 0}});
    }
    EXPECT_EQ(asi.take_events(), want);
}

TEST_F(AirspeedIndicator, EveryUpdateRefreshesRingSettingThenTokenZero)
{
    using Journal = std::vector<std::string>;
    for (kernel::Sound sound : {kernel::Sound::present, kernel::Sound::absent}) {
        const bool present = sound == kernel::Sound::present;
        SCOPED_TRACE(present ? "with the sound library" : "without it");
        kernel::reset(sound);
        asi.set(62, 45.0);
        asi.init();
        journal::take();
        // after the sound rebinding, which retries the load while it fails
        const Journal update = present
            ? Journal{"GetModuleHandleA GaugeSound", "lookup_var 62", "lookup_var 0"}
            : Journal{"GetModuleHandleA GaugeSound", "LoadLibraryA GaugeSound", "lookup_var 62", "lookup_var 0"};
        for (int frame = 0; frame < 3; frame++) {
            asi.update();
            EXPECT_EQ(journal::take(), update) << "frame " << frame;
            asi.draw();
            EXPECT_EQ(journal::take(), Journal{}) << "frame " << frame;
        }
        EXPECT_EQ(asi.take_lookups().size(), 6u);
        // the knob works whether or not the library was found
        asi.click(125, 130);
        EXPECT_EQ(asi.take_events(), (std::vector<Event>{{0x1015E, 0}}));
        asi.kill();
        EXPECT_TRUE(asi.take_lookups().empty());
        EXPECT_TRUE(asi.take_events().empty());
        EXPECT_EQ(kernel::references(), 0);
        EXPECT_EQ(kernel::terminate_calls(), present ? 1 : 0);
        EXPECT_EQ(kernel::bad_frees(), 0);
    }
}
