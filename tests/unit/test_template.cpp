// The template: the truncation rule and the gauge service routine, watched
// through the probe gauge (module variables 7, 0, 3; its pre-update logic
// sends 0x7001 with the first variable, its first-draw set-up 0x7002 with
// the third) against the kernel double; kx_probe_b is a second build of
// the probe, for a process with two modules.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "gauge_module.h"
#include "journal.h"
#include "kernel_double.h"
#include "module.h"

using kernel::Sound;
using Journal = std::vector<std::string>;

// Pins the rule over the whole range of a double: NaN of either sign gives 0, values beyond the
// 32-bit range stop at its nearest end, and everything else drops its fraction toward zero. A
// plain C++ cast is undefined for NaN and out-of-range values, so those rows hold only if
// truncate_i32 deals with them before it converts.
TEST(Truncation, TowardZeroAndSaturatingForEveryDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The rows sit on both sides of each limit. 2147483647.999 still truncates to INT32_MAX, while
    // 2147483648.0 is the first whole value that has to saturate. Rows such as -1.5 to -1 and -4.5
    // to -4 tell truncation from floor, which would give -2 and -5, and 5e-324 is the smallest
    // positive double.
    const struct { double in; SINT32 out; } cases[] = {
        {std::nan(""), 0},          {-std::nan(""), 0},
        {inf, INT32_MAX},           {-inf, INT32_MIN},
        {1e300, INT32_MAX},         {-1e300, INT32_MIN},
        {2147483647.0, INT32_MAX},  {2147483647.999, INT32_MAX},
        {2147483648.0, INT32_MAX},  {2147483646.5, 2147483646},
        {-2147483648.0, INT32_MIN}, {-2147483648.999, INT32_MIN},
        {-2147483649.0, INT32_MIN}, {-2147483647.5, -2147483647},
        {-0.5, 0},                  {-0.0, 0},
        {-1.5, -1},                 {-4.5, -4},
        {1.9999, 1},                {109.5, 109},
        {5e-324, 0},                {-5e-324, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(truncate_i32(c.in), c.out) << "for " << c.in;
}

// GoogleTest builds a new fixture for each test, and the probe member is constructed before SetUp
// runs. The reset and the discarded journal therefore come after the module exists, and a test
// starts with an empty journal.
class Service : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel::reset(Sound::present);
        journal::take();
    }
    // Runs after each test in the fixture, so a reference freed without being held fails a test
    // even when its body never looks for that.
    void TearDown() override { EXPECT_EQ(kernel::bad_frees(), 0); }
    GaugeModule probe{"kx_probe"};
};

// The order matters as well as the content: the variables are looked up as 7, 0, 3, the order the
// probe lists them in, and the journals are compared entry by entry.
const Journal refresh = {"lookup_var 7", "lookup_var 0", "lookup_var 3"};

// Joins the parts in the order given, so a single comparison also checks the order between library
// calls, variable lookups and events.
Journal concat(std::initializer_list<Journal> parts)
{
    Journal all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Two calls leave one LoadLibraryA entry and one reference: the second finds the module already
// holding its own and makes no library call.
TEST_F(Service, PreInitializeTakesOneReferenceWhenItHoldsNone)
{
    probe.init();
    probe.init();
    EXPECT_EQ(journal::take(), (Journal{"LoadLibraryA GaugeSound"}));
    EXPECT_EQ(kernel::references(), 1);
}

TEST_F(Service, PreUpdateRebindsRefreshesInOrderThenRunsTheLogic)
{
    // The event carries 42, so the value goes through truncation toward zero; rounding would have
    // sent 43.
    probe.set(7, 42.9);
    probe.update();  // before any pre-initialise: binds the library itself
    EXPECT_EQ(journal::take(), concat({{"GetModuleHandleA GaugeSound", "LoadLibraryA GaugeSound"},
                                       refresh, {"trigger_key_event 0x7001 42"}}));
    probe.update();  // now in the process: looked up, no new reference
    EXPECT_EQ(journal::take(), concat({{"GetModuleHandleA GaugeSound"}, refresh,
                                       {"trigger_key_event 0x7001 42"}}));
    EXPECT_EQ(kernel::references(), 1);
}

TEST_F(Service, PreUpdateWithTheLibraryMissingStillRefreshesAndRunsTheLogic)
{
    // With the library absent both the lookup and the load are tried and fail, yet the three
    // lookups and the event must still follow. The event value is 0 because variable 7 was not set
    // in this test.
    kernel::make_sound(Sound::absent);
    probe.update();
    EXPECT_EQ(journal::take(), concat({{"GetModuleHandleA GaugeSound", "LoadLibraryA GaugeSound"},
                                       refresh, {"trigger_key_event 0x7001 0"}}));
    EXPECT_FALSE(kernel::loaded());
    kernel::make_sound(Sound::present);  // installed later: bound at the next update
    probe.update();
    EXPECT_EQ(kernel::references(), 1);
}

TEST_F(Service, FirstDrawRunsOnceAndIsNeverCleared)
{
    // The 9 must not show up in the first event. Drawing does not look variables up, so the set-up
    // code still sees 0 until an update has run.
    probe.set(3, 9);
    probe.draw();  // before any pre-update: the variables were never refreshed
    EXPECT_EQ(journal::take(), (Journal{"trigger_key_event 0x7002 0"}));
    probe.update();
    journal::take();
    probe.draw();
    probe.kill();
    probe.init();
    probe.draw();
    // rfind with position 0 can match only at the start of the entry, so a result of 0 means the
    // entry begins with the first-draw event. Neither the kill nor the new init may bring that
    // event back.
    for (const auto &entry : journal::take())
        EXPECT_NE(entry.rfind("trigger_key_event 0x7002", 0), 0u) << entry;
}

TEST_F(Service, PreKillByWhatItFinds)
{
    const Journal bound_kill = {"GetModuleHandleA GaugeSound", "GetProcAddress TerminateSounds",
                                "TerminateSounds", "FreeLibrary"};
    // Each row gives the exact calls of one pre-kill. If the library is not in the process it is
    // loaded just to be told to stop, then freed. If it lacks TerminateSounds the call is skipped,
    // but the reference is still given back.
    const struct { const char *name; Sound sound; bool init_first; Journal journal; int terminated; } cases[] = {
        {"loaded", Sound::present, true, bound_kill, 1},
        {"loadable, not loaded", Sound::present, false,
         {"GetModuleHandleA GaugeSound", "LoadLibraryA GaugeSound", "GetProcAddress TerminateSounds",
          "TerminateSounds", "FreeLibrary"}, 1},
        {"missing", Sound::absent, false, {"GetModuleHandleA GaugeSound", "LoadLibraryA GaugeSound"}, 0},
        {"without TerminateSounds", Sound::no_terminate, true,
         {"GetModuleHandleA GaugeSound", "GetProcAddress TerminateSounds", "FreeLibrary"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One probe serves all the rows. That works because each row must end with no references,
        // so the next one starts from a module that holds nothing.
        kernel::reset(c.sound);
        if (c.init_first)
            probe.init();
        // Drops the entries made by init, leaving only those of the kill to compare.
        journal::take();
        probe.kill();
        EXPECT_EQ(journal::take(), c.journal);
        EXPECT_EQ(kernel::terminate_calls(), c.terminated);
        EXPECT_EQ(kernel::references(), 0);
        EXPECT_EQ(kernel::bad_frees(), 0);
    }
}

TEST_F(Service, OtherIdentifiersDoNothing)
{
    // The list skips 4, 6, 10 and 12, so this test says nothing about them. Negative values and
    // both ends of the integer range are included to catch a loose range check.
    for (SINT32 id : {0, 1, 2, 3, 5, 7, 8, 9, 11, 13, 14, 100, -1, -4, INT_MIN, INT_MAX})
        probe.service(id);
    EXPECT_EQ(journal::take(), Journal{});
    EXPECT_EQ(probe.take_events(), std::vector<Event>{});
    // The event still arrives on this draw, which shows that none of the identifiers above used up
    // the one-time set-up.
    probe.draw();  // the first-draw flag was left alone
    EXPECT_EQ(probe.take_events(), (std::vector<Event>{{0x7002, 0}}));
}

TEST_F(Service, LifeCyclesLeaveReferencesBalanced)
{
    for (Sound sound : {Sound::present, Sound::no_terminate, Sound::absent}) {
        kernel::reset(sound);
        for (int cycle = 0; cycle < 5; cycle++) {
            probe.init();
            probe.init();
            probe.frame();
            probe.frame();
            // Two inits and two frames still add up to one reference, or none when there is no
            // library to load.
            EXPECT_EQ(kernel::references(), sound == Sound::absent ? 0 : 1);
            probe.kill();
            EXPECT_EQ(kernel::references(), 0);
        }
        probe.kill();  // a kill with nothing bound takes and gives back one
        EXPECT_EQ(kernel::references(), 0);
        EXPECT_EQ(kernel::bad_frees(), 0);
        // Five cycles with one kill each plus the extra kill make 6. The other two kinds of
        // library stay at 0 because there is no TerminateSounds to call.
        EXPECT_EQ(kernel::terminate_calls(), sound == Sound::present ? 6 : 0);
    }
}

// Two modules and an outside holder (the simulator, another sound gauge)
// share the library in one process: after every step, the references that
// each of them holds.  A module's pre-kill gives back only what it took, so
// no holder ever frees a reference it did not take, every module ends with
// its references balanced, and the library stays while anyone holds it.
// Every pre-kill that finds the library lets it stop its sounds, whether or
// not the reference is the module's own.
TEST(SharedSound, EachModuleGivesBackOnlyWhatItTook)
{
    enum Who { A, B, X };
    enum Op { init, update, draw, kill, load, release, install };
    // One action and the references A, B and the outside holder must each have once it is done.
    // For example {B, update, 1, 0, 0} says that B found the library through A's reference and
    // took none itself.
    struct Step { Who who; Op op; int a, b, x; };
    // In the row where the holder lets go, A and B bind through X and hold 0. X's release empties
    // the process, A's next update loads the library and holds 1, and B then finds it there and
    // stays at 0. Each row must end at 0, 0, 0. The last two numbers count the TerminateSounds
    // calls made by A and by B.
    const struct { const char *name; Sound sound; std::vector<Step> steps; int terminated_a, terminated_b; } cases[] = {
        {"bound through another module's reference, killed first", Sound::present,
         {{A, init, 1, 0, 0}, {B, update, 1, 0, 0}, {B, draw, 1, 0, 0}, {B, kill, 1, 0, 0},
          {A, update, 1, 0, 0}, {A, kill, 0, 0, 0}}, 1, 1},
        {"both modules take their own", Sound::present,
         {{A, init, 1, 0, 0}, {B, init, 1, 1, 0}, {A, kill, 0, 1, 0}, {B, update, 0, 1, 0},
          {B, kill, 0, 0, 0}}, 1, 1},
        {"a re-initialised module takes a new one beside the other's", Sound::present,
         {{A, init, 1, 0, 0}, {B, init, 1, 1, 0}, {B, kill, 1, 0, 0}, {B, init, 1, 1, 0},
          {A, kill, 0, 1, 0}, {B, kill, 0, 0, 0}}, 1, 2},
        {"the outside holder loads first and lets go last", Sound::present,
         {{X, load, 0, 0, 1}, {A, init, 1, 0, 1}, {B, update, 1, 0, 1}, {A, kill, 0, 0, 1},
          {B, kill, 0, 0, 1}, {X, release, 0, 0, 0}}, 1, 1},
        {"bound through the outside holder, pre-initialise then takes its own", Sound::present,
         {{X, load, 0, 0, 1}, {A, update, 0, 0, 1}, {A, init, 1, 0, 1}, {A, init, 1, 0, 1},
          {X, release, 1, 0, 0}, {A, update, 1, 0, 0}, {A, kill, 0, 0, 0}}, 1, 0},
        {"the outside holder loads after the module and lets go first", Sound::present,
         {{A, update, 1, 0, 0}, {X, load, 1, 0, 1}, {A, init, 1, 0, 1}, {X, release, 1, 0, 0},
          {A, kill, 0, 0, 0}}, 1, 0},
        {"the outside holder loads after the module and lets go last", Sound::present,
         {{A, init, 1, 0, 0}, {X, load, 1, 0, 1}, {A, kill, 0, 0, 1}, {A, kill, 0, 0, 1},
          {X, release, 0, 0, 0}}, 2, 0},
        {"pre-kills without a pre-initialise while another holds it", Sound::present,
         {{X, load, 0, 0, 1}, {A, kill, 0, 0, 1}, {B, kill, 0, 0, 1}, {A, kill, 0, 0, 1},
          {X, release, 0, 0, 0}}, 2, 1},
        {"installed after pre-initialise and loaded by someone else", Sound::absent,
         {{A, init, 0, 0, 0}, {B, init, 0, 0, 0}, {X, install, 0, 0, 0}, {X, load, 0, 0, 1},
          {A, update, 0, 0, 1}, {A, kill, 0, 0, 1}, {B, kill, 0, 0, 1}, {X, release, 0, 0, 0}}, 1, 1},
        {"the holder lets go under modules bound through it; they load their own", Sound::present,
         {{X, load, 0, 0, 1}, {A, update, 0, 0, 1}, {B, update, 0, 0, 1}, {X, release, 0, 0, 0},
          {A, update, 1, 0, 0}, {B, update, 1, 0, 0}, {B, kill, 1, 0, 0}, {A, kill, 0, 0, 0}}, 1, 1},
        {"without TerminateSounds", Sound::no_terminate,
         {{X, load, 0, 0, 1}, {A, init, 1, 0, 1}, {B, update, 1, 0, 1}, {B, kill, 1, 0, 1},
          {A, kill, 0, 0, 1}, {X, release, 0, 0, 0}}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each row, built before the reset as in the fixture. Two separate builds
        // are used because loading the same library twice in one process normally gives one shared
        // copy of its state.
        GaugeModule a("kx_probe"), b("kx_probe_b");
        kernel::reset(c.sound);
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step &s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            // X falls through to b here, which is harmless because the steps given to X are only
            // load, release and install, and those do not use m. A new row must keep to that.
            GaugeModule &m = s.who == A ? a : b;
            switch (s.op) {
            case init: m.init(); break;
            case update: m.update(); break;
            case draw: m.draw(); break;
            case kill: m.kill(); break;
            case load: EXPECT_TRUE(kernel::outside_load()); break;
            case release: kernel::outside_free(); break;
            case install: kernel::make_sound(Sound::present); break;
            }
            EXPECT_EQ(kernel::share(a.holder()).held(), s.a);
            EXPECT_EQ(kernel::share(b.holder()).held(), s.b);
            EXPECT_EQ(kernel::share(kernel::outside).held(), s.x);
            // The shares alone would miss a reference credited to none of the three holders;
            // comparing the total with their sum catches it.
            EXPECT_EQ(kernel::references(), s.a + s.b + s.x) << "a reference was given back by another";
            EXPECT_EQ(kernel::bad_frees(), 0);
        }
        // Counted per module over the whole row, since a kill made while holding no reference must
        // still stop the sounds. A module killed twice with the library present therefore expects
        // 2.
        EXPECT_EQ(kernel::share(a.holder()).terminate_calls, c.terminated_a);
        EXPECT_EQ(kernel::share(b.holder()).terminate_calls, c.terminated_b);
    }
}

TEST(Frame, ExportsAndFixedRecords)
{
    kernel::reset();
    GaugeModule probe("kx_probe");
    EXPECT_EQ(probe.linkage().module_id, 0x13u);
    EXPECT_EQ(probe.linkage().module_version, 0x800u);
    EXPECT_EQ(probe.linkage().flags, 0u);
    EXPECT_EQ(probe.linkage().module_status, 0u);
    // The null second entry ends the gauge list, so the module offers no gauge beyond index 0.
    EXPECT_EQ(probe.linkage().gauge_header_ptr[1], nullptr);
    // An assertion rather than an expectation, because the next line calls through this pointer.
    // The two calls are only required to return.
    ASSERT_NE(probe.linkage().module_init, nullptr);
    probe.linkage().module_init();
    probe.linkage().module_deinit();
    EXPECT_EQ(probe.imports().panels.fn_id, 0x0Fu);
    // An entry with a zero identifier and a null pointer closes the import table, so a reader
    // walking it knows where to stop.
    EXPECT_EQ(probe.imports().end.fn_id, 0u);
    EXPECT_EQ(probe.imports().end.fn_ptr, nullptr);
}
