// The panel session over the native modules: a module alone is a panel of
// one gauge at (0, 0), so it runs and takes the mouse as the same module
// does in a panel file, frame by frame, wherever the file puts it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "names.h"
#include "session.h"

namespace {

std::string module(const char *name) { return std::string(KX_MODULE_DIR) + "/" + name + ".so"; }

uint32_t token(const char *name)
{
    uint32_t t = 0;
    std::string error;
    EXPECT_TRUE(kx::resolve_token(name, t, error)) << error;
    return t;
}

std::string panel_file(const std::string &text)
{
    std::string path = ::testing::TempDir() + "session_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".panel";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
}

/* The knob's right half held for frames, then released: the setting and
 * whether the gauge holds the button after each frame. */
struct Seen {
    std::vector<double> setting;
    std::vector<int> held;
};

Seen hold_knob(kx::Session &s, int32_t x, int32_t y)
{
    Seen seen;
    uint32_t mb = token("pressure_setting_mb");
    s.aircraft().switch_on(true);
    s.set(mb, 1013);
    s.press(x, y);
    for (int k = 0; k < 4; k++) {
        s.frame();
        seen.setting.push_back(s.store()[mb]);
        seen.held.push_back(s.panel().held());
    }
    s.release();
    s.frame();
    seen.setting.push_back(s.store()[mb]);
    seen.held.push_back(s.panel().held());
    return seen;
}

TEST(HostSession, AModuleAloneRunsAsAPanelOfItsOneGauge)
{
    kx::Session alone;
    std::string why;
    ASSERT_TRUE(alone.open_module(module("kx_altimeter"), why)) << why;
    EXPECT_TRUE(alone.loaded());
    ASSERT_EQ(alone.panel().size(), 1u);
    // at (0, 0) of its own size, the panel as large as the gauge
    const kx::PanelLayout &layout = alone.panel().layout();
    ASSERT_EQ(layout.gauges.size(), 1u);
    EXPECT_EQ(layout.gauges[0].x, 0);
    EXPECT_EQ(layout.gauges[0].y, 0);
    EXPECT_FALSE(layout.gauges[0].scaled());
    EXPECT_EQ(layout.width, alone.panel().gauge(0).width);
    EXPECT_EQ(layout.height, alone.panel().gauge(0).height);
    Seen expected = hold_knob(alone, 20, 125);
    // the hold repeats and ends with the release
    EXPECT_GT(expected.setting[3], expected.setting[0]);
    EXPECT_EQ(expected.held[0], 0);
    EXPECT_EQ(expected.held.back(), -1);
    alone.close();      // a module is in the process once at a time

    struct Case { const char *panel; int32_t x, y; } cases[] = {
        {"gauge kx_altimeter 0 0\n", 0, 0},
        {"size 400 300\ngauge kx_altimeter 100 50\n", 100, 50},
    };
    for (const Case &c : cases) {
        kx::Session s;
        auto module_file = [](const std::string &name) { return module(name.c_str()); };
        ASSERT_TRUE(s.open_panel(panel_file(c.panel), module_file, why)) << why;
        Seen seen = hold_knob(s, 20 + c.x, 125 + c.y);
        EXPECT_EQ(seen.setting, expected.setting) << c.panel;
        EXPECT_EQ(seen.held, expected.held) << c.panel;
    }
}

TEST(HostSession, ANewOpenTakesThePlaceOfThePanelAndAFailedOneLeavesNothingOpen)
{
    kx::Session s;
    std::string why;
    auto module_file = [](const std::string &name) { return module(name.c_str()); };
    ASSERT_TRUE(s.open_panel(panel_file("gauge kx_altimeter 0 0\ngauge kx_ASI 200 0\n"), module_file, why)) << why;
    EXPECT_EQ(s.panel().size(), 2u);
    ASSERT_TRUE(s.open_module(module("kx_ASI"), why)) << why;
    EXPECT_EQ(s.panel().size(), 1u);
    EXPECT_EQ(s.panel().named(0), module("kx_ASI"));
    EXPECT_FALSE(s.open_module(module("no_such_module"), why));
    EXPECT_FALSE(s.loaded());
    EXPECT_EQ(s.panel().size(), 0u);
    s.frame();          // nothing open: the aircraft's turn only
    s.press(1, 1);
    s.release();
}

}
