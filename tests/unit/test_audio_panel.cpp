// kx_audiopanel: the key columns, the column buttons and the marker-lamp
// blink, on the native build of the shipped sources; its records are its
// golden dump (tests/scenarios/audio_panel/dump.expected).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "button_checks.h"
#include "gauge_module.h"
#include "kernel_double.h"

namespace {
const double inf = std::numeric_limits<double>::infinity();
const double not_a_number = std::nan("");

enum : UINT32 { TICK = 1, MARKER = 354 };
enum : size_t { LAMPS = 1 };

class AudioPanel : public ::testing::Test {
protected:
    // The blink needs nothing of the sound library; run without it.
    void SetUp() override { kernel::reset(kernel::Sound::absent); }
    GaugeModule ap{"kx_audiopanel"};

    // One pre-update at tick t, then the lamps' value as the host reads it.
    double lamps_at(double t)
    {
        ap.set(TICK, t);
        ap.update();
        return ap.value(LAMPS);
    }
};
}

TEST_F(AudioPanel, EachKeyColumnShowsItsOwnTokenUnchanged)
{
    // element and its token; every row gives the four tokens different values
    const struct { size_t element; UINT32 token; } columns[] = {{2, 877}, {3, 878}, {4, 880}, {5, 881}};
    const double rows[][4] = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
        {0.5, -1, 2, 1e9}, {inf, -inf, -0.25, 7},
    };
    for (const auto &row : rows) {
        for (int k = 0; k < 4; k++)
            ap.set(columns[k].token, row[k]);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(ap.value(columns[k].element), row[k]) << "token " << columns[k].token;
    }
    for (const auto &c : columns) {
        ap.set(c.token, not_a_number);
        EXPECT_TRUE(std::isnan(ap.value(c.element)));
    }
}

TEST_F(AudioPanel, ClicksSendTheColumnEventOnceAndNothingElsewhere)
{
    const UINT32 MKR = 0x103AD, NAV1 = 0x10132, NAV2 = 0x10133, ADF1 = 0x10136, NONE = 0;
    expect_clicks(ap, {
        {304, 10, MKR, "MKR box, top left"},     {329, 76, MKR, "MKR box, bottom right"},
        {316, 22, MKR, "MKR SPEAKER key"},       {316, 44, MKR, "MKR, between its keys"},
        {316, 63, MKR, "MKR PHONE key"},         {303, 40, NONE, "left of MKR box"},
        {330, 40, NONE, "right of MKR box"},     {316, 9, NONE, "above MKR box"},
        {316, 77, NONE, "below MKR box"},
        {195, 11, NAV1, "NAV 1 box, top left"},  {219, 75, NAV1, "NAV 1 box, bottom right"},
        {208, 24, NAV1, "NAV 1 SPEAKER key"},    {194, 40, NONE, "left of NAV 1 box"},
        {220, 40, NONE, "right of NAV 1 box"},
        {225, 40, NONE, "gap between NAV 1 and NAV 2"},
        {231, 9, NAV2, "NAV 2 box, top left"},   {259, 76, NAV2, "NAV 2 box, bottom right"},
        {245, 63, NAV2, "NAV 2 PHONE key"},      {260, 40, NONE, "right of NAV 2 box"},
        {339, 9, ADF1, "ADF 1 box, top left"},   {366, 74, ADF1, "ADF 1 box, bottom right"},
        {354, 24, ADF1, "ADF 1 SPEAKER key"},    {354, 75, NONE, "below ADF 1 box"},
        {338, 40, NONE, "gap between MKR and ADF 1"},
        {98, 24, NONE, "HF key"},                {135, 63, NONE, "COM 1 key"},
        {171, 24, NONE, "COM 2 key"},            {281, 24, NONE, "DME key"},
        {390, 63, NONE, "ADF 2 key"},            {447, 41, NONE, "selector knob"},
        {52, 26, NONE, "TST switch"},            {52, 57, NONE, "SENS switch"},
        {76, 43, NONE, "HI/LO knob"},            {24, 40, NONE, "marker lamps"},
        {-1, -1, NONE, "outside the gauge"},
    });
    expect_standard_buttons(ap, {MKR, NAV1, NAV2, ADF1});
}

TEST_F(AudioPanel, EveryUpdateRefreshesTheFourModuleVariablesInOrder)
{
    const std::vector<UINT32> order = {881, 0, 1, 354};
    ap.update();
    EXPECT_EQ(ap.take_lookups(), order);
    ap.draw();
    ap.value(LAMPS);
    EXPECT_TRUE(ap.take_lookups().empty()) << "only pre-update looks variables up";
    ap.frame();
    EXPECT_EQ(ap.take_lookups(), order);
    EXPECT_TRUE(ap.take_events().empty()) << "the blink sends nothing";
}

TEST_F(AudioPanel, LampsShowTheMarkerSignalOnlyInTheLitPhase)
{
    const double signals[] = {0, 1, 2, 3, 2.5, -1, inf};
    ap.set(MARKER, 3);
    EXPECT_EQ(ap.value(LAMPS), 0.0) << "dark from the module's load";
    // Before the first draw every pre-update above tick -5 is lit.
    for (double m : signals) {
        ap.set(MARKER, m);
        EXPECT_EQ(lamps_at(10), m) << "lit, signal " << m;
    }
    ap.set(MARKER, not_a_number);
    EXPECT_TRUE(std::isnan(lamps_at(10)));
    ap.draw();  // renewal at 19: tick 10 is dark
    for (double m : signals) {
        ap.set(MARKER, m);
        EXPECT_EQ(lamps_at(10), 0.0) << "dark, signal " << m;
    }
    ap.set(MARKER, not_a_number);
    EXPECT_EQ(lamps_at(10), 0.0);
}

// The blink on a fresh module per case, one pre-update per listed tick, the
// lamps read after each with marker signal 1 (L lit, D dark) and a pre-draw
// after each, as the host does.  What comes first: a pre-update at draw_at
// and then the first draw; a first draw with no pre-update before it (the
// set-up sees tick 0 whatever the simulation holds); or no draw at all.
TEST(AudioPanelBlink, FourDarkFiveLitOnTheTickCounter)
{
    enum Start { update_then_draw, draw_only, no_draw };
    struct Case {
        const char *name;
        Start start;
        double draw_at;
        std::vector<double> ticks;
        std::string lamps;
    };
    const double top = 2147483640.0, least = -2147483648.0;
    std::vector<double> from_100, missed, fractions;
    for (int t = 100; t <= 127; t++)
        from_100.push_back(t);
    for (int t = 105; t <= 130; t++)
        if (t != 109)
            missed.push_back(t);
    for (int t = 100; t <= 120; t++)
        fractions.push_back(t + 0.5);
    const Case cases[] = {
        // renewed at 109 to 118 and at 118 to 127
        {"two periods after a first draw at 100", update_then_draw, 100, from_100,
         "DDDDD" "LLLLL" "DDDD" "LLLLL" "DDDD" "LLLLL"},
        {"a difference of exactly 5 is dark", update_then_draw, 100, {104, 104.5, 104, 104.999}, "DLDL"},
        {"a first draw at 100.5 renews at 109", update_then_draw, 100.5, {100.5, 104, 105, 109, 110}, "DDLLD"},
        {"a negative tick truncates toward zero", update_then_draw, -100.5, {-97, -96, -95}, "DDL"},
        {"108 then 110 misses the renewal", update_then_draw, 100, missed, std::string(missed.size(), 'L')},
        {"fractional ticks never renew", update_then_draw, 100, fractions,
         "DDDD" + std::string(fractions.size() - 4, 'L')},
        {"two pre-updates at the renewal tick", update_then_draw, 100, {109, 109, 110, 113, 114, 118}, "LDDDLL"},
        {"a NaN tick is dark and renews nothing", update_then_draw, 100, {105, not_a_number, 106, 109, 110}, "LDLLD"},
        {"infinite ticks", update_then_draw, 100, {inf, -inf, 105, 109, 110}, "LDLLD"},
        {"a first draw at a NaN tick renews at 0", update_then_draw, not_a_number, {-5, -4, 0, 1, 5}, "DLLDL"},
        {"the renewal saturates at the top", update_then_draw, top,
         {2147483642, 2147483643, 2147483647, 2147483647, 2147483642}, "DLLLD"},
        {"the renewal saturates at the bottom", update_then_draw, -1e300, {least, least, -2147483643}, "LDL"},
        {"a first draw before any pre-update", draw_only, 50, {4, 5, 9, 10}, "DLLD"},
        {"no first draw: lit above -5, renewed at 0", no_draw, 0, {-5, -4.5, 100, 0, 1, 4, 5}, "DLLLDDL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.ticks.size(), c.lamps.size());
        kernel::reset(kernel::Sound::absent);
        GaugeModule ap{"kx_audiopanel"};
        ap.set(MARKER, 1);
        ap.set(TICK, c.draw_at);
        if (c.start == update_then_draw)
            ap.update();
        if (c.start != no_draw) {
            ap.draw();
            EXPECT_EQ(ap.value(LAMPS), 0.0) << "the first draw starts the lamps dark";
        }
        std::string seen;
        for (double t : c.ticks) {
            ap.set(TICK, t);
            ap.update();
            seen += ap.value(LAMPS) == 1.0 ? 'L' : ap.value(LAMPS) == 0.0 ? 'D' : '?';
            if (c.start != no_draw)
                ap.draw();
        }
        EXPECT_EQ(seen, c.lamps);
    }
}
