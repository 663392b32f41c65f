// The live host and the scenario language over the same panel core and the
// same frame loop (host/session/frame_loop.h), natively: the same presses,
// holds, drags and sets given to the live host as its commands and to a
// script run as its lines leave every variable the same, frame by frame.
// The live host runs as it does behind the page, its commands from a file
// and its replies read back; the script runs in this process.  And the
// recorder: a session on a panel file recorded, replayed by a script that
// holds, and no longer holds once something is changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "aircraft.h"
#include "apng.h"
#include "panel_file.h"
#include "runs.h"
#include "live.h"
#include "live_panel.h"
#include "scenario_run.h"

namespace {

using Values = std::map<uint32_t, std::string>;     // token to the value's text

std::string module(const char *name) { return std::string(KX_MODULE_DIR) + "/" + name + ".so"; }

/* Every variable of a `state` reply's JSON. */
Values variables(const std::string &json)
{
    Values out;
    static const std::regex pair("\\{\"token\":([0-9]+),\"value\":\"([^\"]*)\"\\}");
    for (std::sregex_iterator it(json.begin(), json.end(), pair), end; it != end; ++it)
        out[static_cast<uint32_t>(std::stoul((*it)[1]))] = (*it)[2];
    return out;
}

/* The live host on `args` given `commands`, one a line: every reply in
 * order, a state's or a picture's with the bytes that follow it. */
std::vector<std::string> live(const std::vector<std::string> &args, const std::vector<std::string> &commands,
                              int &status)
{
    std::FILE *in = std::tmpfile(), *out = std::tmpfile();
    for (const std::string &c : commands)
        std::fprintf(in, "%s\n", c.c_str());
    std::rewind(in);
    status = kx::run_live(args, kx::Places{}, in, out);
    std::rewind(out);
    std::vector<std::string> replies;
    char line[4096];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        std::string r(line);
        if (!r.empty() && r.back() == '\n')
            r.pop_back();
        unsigned long bytes = 0, frame = 0;
        if (std::sscanf(r.c_str(), "state %lu", &bytes) == 1 || std::sscanf(r.c_str(), "names %lu", &bytes) == 1 ||
            std::sscanf(r.c_str(), "rows %lu", &bytes) == 1 || std::sscanf(r.c_str(), "tick %lu %lu", &frame, &bytes) == 2 ||
            std::sscanf(r.c_str(), "picture %lu %lu", &frame, &bytes) == 2) {
            std::string body(bytes, '\0');
            EXPECT_EQ(std::fread(body.data(), 1, bytes, out), bytes);
            r = r.rfind("tick ", 0) == 0 || r.rfind("picture ", 0) == 0 ? r + "\n" + body : body;
        }
        replies.push_back(r);
    }
    std::fclose(in);
    std::fclose(out);
    return replies;
}

/* One line of a script, run by its row of the scenario language. */
kx::Outcome line(kx::script::Run &r, const std::string &text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = text.find(' ', at);
        words.push_back(text.substr(at, end == std::string::npos ? end : end - at));
        at = end;
    }
    for (const kx::script::Command &c : kx::script::COMMANDS)
        if (words[0] == c.name) {
            words.erase(words.begin());
            return c.run(r, words);
        }
    ADD_FAILURE() << "no command " << text;
    return kx::BROKEN;
}

/* The variables of a script run as the live host lists them: every one it
 * holds, and 0 for one a gauge looked up that was never set. */
Values variables(const kx::script::Run &r, const Values &listed)
{
    Values out;
    for (const auto &[token, v] : r.session.store())
        if (token != 0)
            out[token] = kx::number_text(v);
    for (const auto &[token, v] : listed)
        if (out.count(token) == 0)
            out[token] = "0";
    return out;
}

/* One input, as the live host takes it and as a script says it. */
struct Step {
    std::vector<std::string> live;      // the live host's commands
    std::string script;                 // the script's line
    uint32_t frames = 0;                // a hold's frames, compared one by one
};

Step set(const std::string &token, const std::string &value)
{
    return {{"set " + token + " " + value}, "set " + token + " " + value};
}
Step frame() { return {{"frame"}, "frame"}; }
Step tick(int ms) { return {{"tick " + std::to_string(ms)}, "tick " + std::to_string(ms)}; }
Step hold(int x, int y, uint32_t n)
{
    Step s{{"press " + std::to_string(x) + " " + std::to_string(y)}, "", n};
    for (uint32_t k = 0; k < n; k++)
        s.live.push_back("frame");
    s.live.push_back("release");
    s.script = "hold " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(n);
    return s;
}
Step drag(int x1, int y1, int x2, int y2, int steps)
{
    Step s{{"press " + std::to_string(x1) + " " + std::to_string(y1)},
           "drag " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
               std::to_string(y2) + " " + std::to_string(steps)};
    for (int k = 1; k <= steps; k++)
        s.live.push_back("move " + std::to_string(x1 + (x2 - x1) * k / steps) + " " +
                         std::to_string(y1 + (y2 - y1) * k / steps));
    s.live.push_back("release");
    return s;
}

uint32_t token(const char *name)
{
    uint32_t t = 0;
    std::string why;
    EXPECT_TRUE(kx::resolve_token(name, t, why)) << why;
    return t;
}

/* Runs the steps on the module both ways and compares the variables after
 * every step, and within a hold after the press and after each of its
 * frames (the script holding for that many frames from the same start). */
void same_both_ways(const char *name, const std::vector<Step> &steps, Values *last = nullptr)
{
    const std::vector<Step> start = {{{"simulation on"}, "simulation on"}, {{"init"}, "init"}, frame()};
    std::vector<Step> all = start;
    all.insert(all.end(), steps.begin(), steps.end());

    // the live host: a state after every command
    std::vector<std::string> commands;
    std::vector<size_t> state_at;       // per step, the index of its states' first reply
    for (const Step &s : all)
        for (const std::string &c : s.live) {
            commands.push_back(c);
            commands.push_back("state");
        }
    int status = -1;
    std::vector<std::string> replies = live({module(name)}, commands, status);
    ASSERT_EQ(status, kx::PASSED);
    ASSERT_EQ(replies.size(), 1 + commands.size()) << replies[0];
    ASSERT_EQ(replies[0].rfind("ok live", 0), 0u) << replies[0];
    // the state after command c of the whole list
    auto state = [&replies](size_t c) { return variables(replies[1 + 2 * c + 1]); };

    size_t c = 0;
    for (size_t i = 0; i < all.size(); i++) {
        const Step &s = all[i];
        // within a hold: after the press and each of its frames, before the release
        for (uint32_t k = 0; s.frames > 0 && k <= s.frames; k++) {
            kx::script::Run r("", kx::Places{});
            ASSERT_EQ(line(r, "load " + module(name)), kx::PASSED);
            for (size_t j = 0; j < i; j++)
                ASSERT_EQ(line(r, all[j].script), kx::PASSED) << all[j].script;
            ASSERT_EQ(line(r, "hold " + s.live[0].substr(6) + " " + std::to_string(k)), kx::PASSED);
            Values seen = state(c + k);
            EXPECT_EQ(variables(r, seen), seen) << name << ": " << s.script << ", frame " << k;
            line(r, "unload");
        }
        c += s.live.size();
        kx::script::Run r("", kx::Places{});
        ASSERT_EQ(line(r, "load " + module(name)), kx::PASSED);
        for (size_t j = 0; j <= i; j++)
            ASSERT_EQ(line(r, all[j].script), kx::PASSED) << all[j].script;
        Values seen = state(c - 1);
        EXPECT_EQ(variables(r, seen), seen) << name << ": after " << s.script;
        if (last != nullptr && i + 1 == all.size())
            *last = seen;
        line(r, "unload");
    }
}

TEST(HostLive, AHeldKnobGivesTheScriptsValuesFrameByFrame)
{
    // the altimeter knob's right half held for three frames: the press and a
    // repeat before each frame, each a millibar up from 1013
    Values last;
    same_both_ways("kx_altimeter", {hold(20, 125, 3)}, &last);
    EXPECT_EQ(last[token("pressure_setting_mb")], "1017");
    // after it, a click, sets and frames the same way
    same_both_ways("kx_altimeter", {hold(20, 125, 3), frame(), hold(6, 125, 1), set("pressure_setting_mb", "1000"),
                                    frame(), hold(20, 125, 2), frame()});
}

TEST(HostLive, DragsAndSetsGiveTheScriptsValues)
{
    Values last;
    same_both_ways("kx_quadrant", {drag(4, 2, 30, 92, 9), frame(), drag(50, 2, 50, 92, 3), frame(),
                                   set("throttle_lever", "-4096"), frame(), drag(90, 1, 72, 98, 1), frame()}, &last);
    // the mixture, full forward at the start, dragged to its bottom row
    EXPECT_NE(last[token("mixture_lever")], "16384");
}

TEST(HostLive, TicksAndFramesGiveTheScriptsValues)
{
    // the clock by real time and by frames, a knob held across both, the
    // marker lamps blinking by the tick counter
    same_both_ways("kx_altimeter", {tick(17), tick(1000), hold(20, 125, 2), tick(0), frame(), tick(333)});
    same_both_ways("kx_audiopanel", {tick(250), tick(250), set("tick_count", "7"), tick(1000), frame()});
}

/* The live host's replies to `commands` on the altimeter, the simulation on. */
std::vector<std::string> altimeter(std::vector<std::string> commands)
{
    commands.insert(commands.begin(), {"simulation on", "init"});
    int status = -1;
    auto replies = live({module("kx_altimeter")}, commands, status);
    EXPECT_EQ(status, kx::PASSED);
    EXPECT_EQ(replies.size(), commands.size() + 1);
    return replies;
}

std::string value_of(const std::string &state, const char *name)
{
    return variables(state)[token(name)];
}

TEST(HostLive, TicksRunTheClockInRealTimeAtTheRatesSpeed)
{
    // a second in one tick, and in 59 ticks of a 60 Hz page (1003 ms: the
    // 18th tick of the counter falls at 1000), at 18 and at 36 frames a second
    std::vector<std::string> commands = {"set tick_count 0", "tick 1000", "state"};
    for (int k = 0; k < 59; k++)
        commands.push_back("tick 17");
    commands.insert(commands.end(), {"state", "rate 36", "tick 1000", "state"});
    auto r = altimeter(commands);
    ASSERT_EQ(r.size(), 69u);
    EXPECT_EQ(value_of(r[5], "tick_count"), "18");
    EXPECT_NE(r[5].find("\"speed\":1,"), std::string::npos) << r[5].substr(0, 300);
    EXPECT_EQ(value_of(r[65], "tick_count"), "36");
    EXPECT_EQ(value_of(r[68], "tick_count"), "72");           // twice real time: two clock seconds more
    EXPECT_NE(r[68].find("\"speed\":2,"), std::string::npos);
}

TEST(HostLive, UnderTicksAClickIsOneCallAndAHoldRepeatsAfterTheDelay)
{
    // the knob's right half: clicked for 0.4 s of 60 Hz ticks, then held a
    // second in ticks of 100 ms: the press and repeats at 0.5 s, 0.6 s ...
    // 1 s, each a millibar up from 1013
    std::vector<std::string> click = {"press 20 125"};
    for (int k = 0; k < 24; k++)
        click.push_back("tick 17");
    click.insert(click.end(), {"release", "tick 17", "state"});
    auto r = altimeter(click);
    ASSERT_EQ(r.size(), 31u);
    EXPECT_EQ(value_of(r.back(), "pressure_setting_mb"), "1014");

    std::vector<std::string> hold = {"press 20 125"};
    std::vector<std::string> seen;
    for (int k = 0; k < 10; k++)
        hold.insert(hold.end(), {"tick 100", "state"});
    hold.insert(hold.end(), {"release", "tick 100", "state"});
    r = altimeter(hold);
    ASSERT_EQ(r.size(), 27u);
    for (int k = 0; k < 10; k++)
        seen.push_back(value_of(r[5 + 2 * static_cast<size_t>(k)], "pressure_setting_mb"));
    // each tick's aircraft turn applies the calls made before it: the press
    // in the first, the repeat of 0.5 s in the fifth
    EXPECT_EQ(seen, (std::vector<std::string>{"1014", "1014", "1014", "1014", "1015", "1016", "1017", "1018",
                                              "1019", "1020"}));
    EXPECT_EQ(value_of(r.back(), "pressure_setting_mb"), "1020");
}

/* A browser frame of a `tick` or `picture` reply (live.h), taken apart. */
struct Frame {
    std::string head;                   // the reply's line
    uint32_t number = 0, width = 0, height = 0, flags = 0, events = 0;
    std::string json;                   // without its padding
    std::vector<uint32_t> runs;
};

Frame frame_of(const std::string &reply)
{
    Frame f;
    size_t a = reply.find('\n');
    f.head = reply.substr(0, a);
    std::string body = reply.substr(a + 1);
    EXPECT_GE(body.size(), 24u);
    if (body.size() < 24)
        return f;
    EXPECT_EQ(body.substr(0, 4), "KXL1");
    uint32_t w[6];
    std::memcpy(w, body.data(), sizeof w);
    f.number = w[1];
    f.width = w[2] & 0xFFFF;
    f.height = w[2] >> 16;
    f.flags = w[3];
    f.events = w[5];
    EXPECT_EQ(w[4] % 4, 0u);
    EXPECT_LE(24 + w[4], body.size());
    f.json = body.substr(24, w[4]);
    while (!f.json.empty() && f.json.back() == ' ')
        f.json.pop_back();
    size_t at = 24 + w[4];
    EXPECT_EQ((body.size() - at) % 4, 0u);
    f.runs.resize((body.size() - at) / 4);
    if (!f.runs.empty())
        std::memcpy(f.runs.data(), body.data() + at, f.runs.size() * 4);
    return f;
}

/* The frame's runs laid on `pixels` (width wide) as the page lays them;
 * how many of its pixels were skipped. */
size_t lay(std::vector<uint32_t> &pixels, uint32_t width, const Frame &f)
{
    size_t skipped = 0;
    const std::vector<uint32_t> &w = f.runs;
    for (size_t i = 0; i + 5 <= w.size();) {
        uint32_t x = w[i], y = w[i + 1], bw = w[i + 2], left = w[i + 2] * w[i + 3], at = 0;
        for (i += 5; left > 0 && i < w.size();) {
            uint32_t n = w[i] >> 2, kind = w[i] & 3;
            for (uint32_t k = 0; k < n && kind != kx::RUN_SKIP; k++) {
                size_t p = static_cast<size_t>(y + (at + k) / bw) * width + x + (at + k) % bw;
                if (p < pixels.size() && i + 1 + (kind == kx::RUN_COPY ? k : 0) < w.size())
                    pixels[p] = w[i + 1 + (kind == kx::RUN_COPY ? k : 0)];
            }
            skipped += kind == kx::RUN_SKIP ? n : 0;
            i += 1 + (kind == kx::RUN_COPY ? n : kind == kx::RUN_FILL ? 1 : 0);
            at += n;
            left -= std::min(n, left);
        }
    }
    return skipped;
}

TEST(HostLive, ATickRepliesOnceWithTheBrowsersFrame)
{
    auto r = altimeter({"tick 17", "tick 100", "set pressure_setting_mb 990", "tick 17", "tick 0", "tick 1001",
                        "click 20 125", "tick 17", "picture"});
    ASSERT_EQ(r.size(), 12u);
    // the first: every part of the state, and the whole panel as one box
    // of runs after the JSON
    Frame f = frame_of(r[3]);
    EXPECT_EQ(f.head, "tick 1 " + std::to_string(r[3].size() - f.head.size() - 1));
    EXPECT_EQ(f.number, 1u);
    EXPECT_EQ(f.width, 157u);
    EXPECT_EQ(f.height, 157u);
    EXPECT_EQ(f.flags, 0u);
    EXPECT_EQ(f.json.rfind("{\"running\":true,", 0), 0u) << f.json.substr(0, 100);
    EXPECT_NE(f.json.find("\"rects\":["), std::string::npos);
    ASSERT_GE(f.runs.size(), 5u);
    EXPECT_EQ((std::vector<uint32_t>(f.runs.begin(), f.runs.begin() + 5)), (std::vector<uint32_t>{0, 0, 157, 157, 0}));
    // the second: only the clock moved (17 ms held no frame of the clock,
    // 117 two); the picture stood
    f = frame_of(r[4]);
    EXPECT_EQ(f.json.rfind("{\"simulation\":{", 0), 0u) << f.json;
    EXPECT_NE(f.json.find("\"variables\":[{\"token\":1,"), std::string::npos) << f.json;
    EXPECT_EQ(f.json.find("\"gauges\""), std::string::npos) << f.json;
    EXPECT_TRUE(f.runs.empty());
    // a set: its variable, and the strips' boxes within the gauge, the
    // pixels of them the frames before left as they are skipped
    f = frame_of(r[6]);
    EXPECT_NE(f.json.find("{\"token\":75,\"value\":\"990\"}"), std::string::npos) << f.json;
    ASSERT_GE(f.runs.size(), 5u);
    EXPECT_TRUE(f.runs[2] < 157 || f.runs[3] < 157) << f.runs[2] << " x " << f.runs[3];
    std::vector<uint32_t> shown(157 * 157, 0), whole(157 * 157, 0);
    EXPECT_EQ(lay(shown, 157, frame_of(r[3])), 0u) << "the first frame writes every pixel";
    EXPECT_GT(lay(shown, 157, f), 0u) << "nothing skipped";
    // the ticks laid one on another give the whole picture after them
    for (size_t i : {7, 10})
        lay(shown, 157, frame_of(r[i]));
    lay(whole, 157, frame_of(r[11]));
    EXPECT_TRUE(shown == whole);
    // a tick of no time: nothing moved
    f = frame_of(r[7]);
    EXPECT_EQ(f.json, "{}");
    EXPECT_TRUE(f.runs.empty());
    EXPECT_EQ(r[8], "error tick: not a tick of 0 to 1000 milliseconds: 1001");
    // the click's event comes with the next frame, counted in its header
    f = frame_of(r[10]);
    EXPECT_EQ(f.events, 1u);
    EXPECT_NE(f.json.find("\"events\":[{\"gauge\":0,\"id\":" + std::to_string(0x1015B)), std::string::npos) << f.json;
}

// A browser that joins or falls behind takes the whole frame: the state as
// the last tick's frame said it, whatever came since (the ticks after lay
// their changes on it), and the whole panel; it changes none of the ticks.
TEST(HostLive, TheWholeFrameIsTheStateTheLastTickSaidAndTheWholePanel)
{
    auto r = altimeter({"tick 17", "set pressure_setting_mb 990", "picture", "tick 17", "picture", "state"});
    ASSERT_EQ(r.size(), 9u);
    Frame whole = frame_of(r[5]), tick = frame_of(r[6]), again = frame_of(r[7]);
    EXPECT_EQ(whole.head.rfind("picture 1 ", 0), 0u) << whole.head;
    EXPECT_EQ(whole.flags, 1u);
    EXPECT_EQ(whole.events, 0u);
    EXPECT_EQ(whole.json.rfind("{\"running\":true,", 0), 0u) << whole.json.substr(0, 100);
    EXPECT_NE(whole.json.find("{\"token\":75,"), std::string::npos) << whole.json;
    EXPECT_EQ(whole.json.find("{\"token\":75,\"value\":\"990\"}"), std::string::npos) << "the set came after the tick";
    ASSERT_GE(whole.runs.size(), 5u);
    EXPECT_EQ((std::vector<uint32_t>(whole.runs.begin(), whole.runs.begin() + 5)),
              (std::vector<uint32_t>{0, 0, 157, 157, 0}));
    // the tick after it still says the set, and the picture it moved
    EXPECT_NE(tick.json.find("{\"token\":75,\"value\":\"990\"}"), std::string::npos) << tick.json;
    EXPECT_FALSE(tick.runs.empty());
    EXPECT_NE(again.json.find("{\"token\":75,\"value\":\"990\"}"), std::string::npos);
    EXPECT_EQ(again.json.find("\"events\":[{"), std::string::npos);
    EXPECT_EQ(r[8].rfind("{\"frame\":2,\"running\":true,", 0), 0u) << r[8].substr(0, 100);
}

// The rows the live host takes, as the web server reads them: every live
// row, the page's with their words' keys and ranges.
TEST(HostLive, TheRowsComeWithThePagesWordsAndRanges)
{
    int status = -1;
    auto replies = live({module("kx_altimeter")}, {"rows"}, status);
    ASSERT_EQ(replies.size(), 2u);
    const std::string &j = replies[1];
    EXPECT_EQ(j.front(), '[');
    EXPECT_NE(j.find("{\"name\":\"rate\",\"min\":1,\"max\":1,\"usage\":\"rate N\",\"page\":true,\"words\":[{\"key\":"
                     "\"rate\",\"kind\":\"whole\",\"low\":1,\"high\":1000}]}"), std::string::npos) << j;
    EXPECT_NE(j.find("\"words\":[{\"key\":\"library\",\"kind\":\"choice\",\"choices\":[\"present\",\"absent\","
                     "\"no-terminate\"]}]"), std::string::npos) << j;
    EXPECT_NE(j.find("{\"key\":\"width\",\"kind\":\"whole\",\"low\":0,\"high\":4096}"), std::string::npos) << j;
    EXPECT_NE(j.find("{\"name\":\"tick\",\"min\":1,\"max\":64,\"usage\":\"tick MS [MS]...\",\"page\":false,\"words\":"
                     "[{\"key\":\"ms\",\"kind\":\"whole\",\"low\":0,\"high\":1000}]}"), std::string::npos) << j;
    EXPECT_NE(j.find("{\"name\":\"set\",\"min\":2,\"max\":64,"), std::string::npos) << j;
    EXPECT_EQ(j.find("\"name\":\"load\""), std::string::npos) << "a script's row";
}

TEST(HostLive, ASetOfSeveralPairsIsOneLineBothWaysAndABadPairSetsNone)
{
    Step two = {{"set altitude_ft 2500 pressure_setting_mb 990"}, "set altitude_ft 2500 pressure_setting_mb 990"};
    Values last;
    same_both_ways("kx_altimeter", {two, frame()}, &last);
    EXPECT_EQ(last[token("altitude_ft")], "2500");
    EXPECT_EQ(last[token("pressure_setting_mb")], "990");

    for (const char *bad : {"set altitude_ft 2500 pressure_setting_mb x", "set altitude_ft 2500 no_such_token 1",
                            "set altitude_ft 2500 pressure_setting_mb"}) {
        kx::script::Run r("", kx::Places{});
        EXPECT_EQ(line(r, bad), kx::BROKEN) << bad;
        EXPECT_EQ(r.session.store().count(token("altitude_ft")), 0u) << bad;
        int status = -1;
        auto replies = live({module("kx_altimeter")}, {bad, "state"}, status);
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_TRUE(replies[1].rfind("error set: ", 0) == 0 || replies[1].rfind("error usage: set ", 0) == 0)
            << replies[1];
        EXPECT_EQ(value_of(replies[2], "altitude_ft"), "0") << bad;     // read by the gauge, never set
    }
}

TEST(HostLive, NamesComeFromTheHost)
{
    int status = -1;
    auto replies = live({module("kx_altimeter")}, {"names", "names now"}, status);
    ASSERT_EQ(replies.size(), 3u);
    const std::string &j = replies[1];
    EXPECT_NE(j.find("\"75\":[\"pressure_setting_mb\","), std::string::npos) << j.substr(0, 200);
    EXPECT_EQ(j.find("\"limits\""), std::string::npos) << "the bounds are the rows'";
    EXPECT_EQ(replies[2], "error usage: names");
}

TEST(HostLive, APressOutsideEveryRectangleHoldsNothing)
{
    int status = -1;
    auto replies = live({module("kx_altimeter")}, {"press -5 -5", "frame", "state", "press 20 125", "state"}, status);
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_EQ(replies[1], "ok press none");
    EXPECT_NE(replies[3].find("\"held\":null"), std::string::npos);
    EXPECT_EQ(replies[4].rfind("ok press 0 ", 0), 0u) << replies[4];
    EXPECT_NE(replies[5].find("\"held\":{\"gauge\":0,"), std::string::npos);
}

// Each rectangle's events come in the state before any press, found on
// fresh loads of the module; finding them sends nothing to the aircraft and
// logs no event.
TEST(HostLive, TheStateNamesEachRectanglesEventsBeforeAnyPress)
{
    int status = -1;
    auto replies = live({module("kx_altimeter")}, {"state", "frame", "state"}, status);
    ASSERT_EQ(replies.size(), 4u);
    const std::string down = std::to_string(0x1015C), up = std::to_string(0x1015B);
    for (const std::string &j : {replies[1], replies[3]}) {
        std::smatch m;
        static const std::regex knob("\"rect\":1,[^}]*\"events\":\\[([0-9,]*)\\]\\}.*"
                                     "\"rect\":2,[^}]*\"events\":\\[([0-9,]*)\\]\\}");
        ASSERT_TRUE(std::regex_search(j, m, knob)) << j;
        EXPECT_EQ(m[1], down) << "the knob's left half";
        EXPECT_EQ(m[2], up) << "the knob's right half";
        EXPECT_NE(j.find("\"events\":[],"), std::string::npos) << "finding them logs no event";
    }
}

// ---- the recorder ---------------------------------------------------------

/* A folder of its own under the system's temporary one, with a panel file
 * of three native modules in it. */
struct PanelFolder {
    std::filesystem::path dir;
    std::string panel;
    explicit PanelFolder(const char *name)
    {
        dir = std::filesystem::temp_directory_path() / ("kx-record-" + std::string(name) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        panel = (dir / "bench.panel").string();
        std::ofstream(panel) << "# a bench\ngauge kx_altimeter 0 0\ngauge kx_quadrant 170 0\ngauge kx_DG 300 0\n";
    }
    ~PanelFolder() { std::filesystem::remove_all(dir); }
};

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// native_places and live_panel are live_panel.h's

kx::Outcome replay(const std::string &script) { return kx::run_scenario(script, native_places(), nullptr); }

TEST(HostRecord, ASessionRecordedReplaysAndHoldsAndFailsAfterAChange)
{
    PanelFolder f("replay");
    // before the recording: a hold, frames, a set and a gauge moved; the
    // recording starts every gauge again, so its script starts from the
    // panel as it stands and its variables
    std::vector<std::string> before = {"init", "frame 3", "press 20 125", "frame 2", "release", "frame 4",
                                       "set altitude_ft 1200", "place 1 180 4 0"};
    // recorded: a hold, a click, a drag with frames between its moves, a set,
    // the simulation's rate
    std::vector<std::string> recorded = {"frame 2", "press 20 125", "frame 5", "release", "frame 3", "press 6 125",
                                         "release", "press 174 2", "frame", "move 185 40", "frame 2", "move 200 92",
                                         "release", "set altitude_ft 2500", "rate 36", "frame 2"};
    std::vector<std::string> commands = before;
    commands.push_back("record on");
    commands.insert(commands.end(), recorded.begin(), recorded.end());
    commands.push_back("record off");
    commands.push_back("record on");
    commands.push_back("frame");
    commands.push_back("record off");
    auto replies = live_panel(f.panel, commands);
    ASSERT_EQ(replies.size(), 1 + commands.size()) << replies[0];
    for (size_t i = 1; i < replies.size(); i++)
        ASSERT_EQ(replies[i].rfind("ok ", 0), 0u) << commands[i - 1] << ": " << replies[i];
    size_t off = 1 + before.size() + 1 + recorded.size();
    EXPECT_EQ(replies[off - recorded.size() - 1], "ok record on");
    std::string first = (f.dir / "bench-recorded-1.txt").string(), second = (f.dir / "bench-recorded-2.txt").string();
    EXPECT_EQ(replies[off], "ok record " + first);
    EXPECT_EQ(replies.back(), "ok record " + second);     // the first is not written over

    std::string script = read_file(first);
    // what the knob and the levers sent, and what moved, are checked
    EXPECT_NE(script.find("expect event altimeter_pressure_up 0\n"), std::string::npos) << script;
    EXPECT_NE(script.find("\nset altitude_ft 2500\n"), std::string::npos) << script;
    EXPECT_NE(script.find("gauge kx_quadrant\n"), std::string::npos) << script;
    EXPECT_NE(script.find("expect value "), std::string::npos) << script;
    EXPECT_NE(script.find("\n# recorded\nframe 2\npress 20 125\n"), std::string::npos) << script;
    // the recorded part alone, from the panel as it stood: the moved quadrant
    // where it was moved to, the altitude as it was set
    EXPECT_EQ(script.find("frame 4"), std::string::npos) << script;
    EXPECT_NE(script.find("\npanel-lines \"gauge kx_altimeter 0 0\" \"gauge kx_quadrant 180 4\" \"gauge kx_DG 300 0\"\n"
                          "init\n# recorded\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find(" altitude_ft 1200 "), std::string::npos) << script;
    EXPECT_EQ(replay(first), kx::PASSED) << script;
    // it carries its panel: it replays from another folder
    std::filesystem::path away = f.dir / "elsewhere";
    std::filesystem::create_directories(away);
    std::filesystem::copy_file(first, away / "copy.txt");
    EXPECT_EQ(replay((away / "copy.txt").string()), kx::PASSED);
    EXPECT_EQ(replay(second), kx::PASSED) << read_file(second);

    // a value set differently before the end, and one more repeat of the
    // knob, and the replay no longer holds
    size_t end = script.find("# what the panel shows at the end");
    ASSERT_NE(end, std::string::npos);
    for (const char *change : {"set altitude_ft 2501\nframe 2\n", "press 20 125\nrelease\n"}) {
        std::string changed = script.substr(0, end) + change + script.substr(end);
        std::string path = (f.dir / "changed.txt").string();
        std::ofstream(path) << changed;
        EXPECT_EQ(replay(path), kx::FAILED) << change;
    }
}

// A recording asked for its picture expects it, a PNG beside the script;
// a picture changed by a pixel fails the replay with the difference drawn
// beside it, and a tolerance of changed pixels lets it pass again.
TEST(HostRecord, ThePictureIsExpectedExactlyOrWithinChangedPixels)
{
    PanelFolder f("picture");
    auto replies = live_panel(f.panel, {"init", "frame 2", "record on", "press 20 125", "release", "frame 3",
                                        "record off picture"});
    std::string script = (f.dir / "bench-recorded-1.txt").string(), png = (f.dir / "bench-recorded-1.png").string();
    ASSERT_EQ(replies.back(), "ok record " + script);
    std::string text = read_file(script);
    EXPECT_NE(text.find("\nexpect picture bench-recorded-1.png\n"), std::string::npos) << text;
    EXPECT_EQ(replay(script), kx::PASSED) << text;

    // one pixel of the expected picture made another colour
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    std::string why;
    ASSERT_TRUE(kx::read_png(png, 4096, w, h, pixels, why)) << why;
    pixels[static_cast<size_t>(5 * w + 7)] ^= 0x00FFFFFFu;
    std::vector<uint8_t> bytes = kx::encode_png(w, h, pixels.data(), pixels.size());
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(replay(script), kx::FAILED);
    std::string said = testing::internal::GetCapturedStdout();
    std::string diff = (f.dir / "bench-recorded-1-diff.png").string();
    EXPECT_NE(said.find("1 pixels differ (at most 0), within 7,5 to 7,5; the difference in red: " + diff),
              std::string::npos)
        << said;
    int32_t dw = 0, dh = 0;
    std::vector<uint32_t> red;
    ASSERT_TRUE(kx::read_png(diff, 4096, dw, dh, red, why)) << why;
    EXPECT_EQ(dw, w);
    EXPECT_EQ(red[static_cast<size_t>(5 * w + 7)], 0xFFFF0000u);
    EXPECT_NE(red[0], 0xFFFF0000u);

    // within a tolerance of one changed pixel it holds
    std::string tolerant = (f.dir / "tolerant.txt").string();
    std::ofstream(tolerant) << std::regex_replace(text, std::regex("expect picture bench-recorded-1.png"),
                                                  "expect picture bench-recorded-1.png 1");
    EXPECT_EQ(replay(tolerant), kx::PASSED);
}

TEST(HostRecord, WhatCannotBeReplayedIsRefused)
{
    PanelFolder f("refused");
    struct Case {
        std::vector<std::string> commands;
        std::string last;               // the last reply
    } cases[] = {
        {{"record off"}, "error record: not recording (record on first)"},
        {{"record on", "record on"}, "error record: already recording"},
        {{"record on", "place 1 170 0 0"}, "error place: recording; the gauges stay where they are until record off"},
        {{"record on", "reload 2", "record off"},
         "error record: this recording cannot be replayed by a script: gauge 2 was reloaded alone (the recording "
         "ends, and nothing is written)"},
        {{"record on", "record off sideways"}, "error record: record off [picture], not 'sideways'"},
        // whatever happened before, a recording starts
        {{"place 1 180 0 0", "record on"}, "ok record on"},
        {{"reload 0", "record on"}, "ok record on"},
        {{"record on", "reload 2", "record off", "record on"}, "ok record on"},
    };
    for (const Case &c : cases) {
        auto replies = live_panel(f.panel, c.commands);
        ASSERT_EQ(replies.size(), 1 + c.commands.size()) << c.commands[0];
        EXPECT_EQ(replies.back(), c.last) << c.commands[0];
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir / "bench-recorded-1.txt"));
    int status = -1;
    auto replies = live({module("kx_altimeter")}, {"record on"}, status);
    EXPECT_EQ(replies.back(), "error record: no panel file (the panel was given as modules), so nowhere to write the script");
}

/* The live host on a panel file in a thread of its own, talked to through
 * pipes, so that the test can change files between its commands. */
struct LiveThread {
    std::FILE *to = nullptr, *from = nullptr;
    std::thread host;
    explicit LiveThread(const std::string &panel)
    {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        to = ::fdopen(in[1], "w");
        from = ::fdopen(out[0], "r");
        host = std::thread([panel, in, out] {
            std::FILE *i = ::fdopen(in[0], "r"), *o = ::fdopen(out[1], "w");
            kx::run_live({"--panel", panel}, native_places(), i, o);
            std::fclose(i);
            std::fclose(o);
        });
        EXPECT_EQ(next().rfind("ok live", 0), 0u);
    }
    ~LiveThread()
    {
        std::fclose(to);
        host.join();
        std::fclose(from);
    }
    /* The next reply: its line, or a state's JSON. */
    std::string next()
    {
        char line[4096];
        if (std::fgets(line, sizeof line, from) == nullptr)
            return "";
        std::string r(line);
        r.pop_back();
        unsigned long frame = 0, bytes = 0;
        if (std::sscanf(r.c_str(), "state %lu", &bytes) == 1) {
            r.assign(bytes, '\0');
            EXPECT_EQ(std::fread(r.data(), 1, bytes, from), bytes);
        } else if (std::sscanf(r.c_str(), "tick %lu %lu", &frame, &bytes) == 2) {
            std::string body(bytes, '\0');
            EXPECT_EQ(std::fread(body.data(), 1, bytes, from), bytes);
            r = "tick " + std::to_string(frame);
        }
        return r;
    }
    std::string ask(const std::string &command)
    {
        std::fprintf(to, "%s\n", command.c_str());
        std::fflush(to);
        return next();
    }
};

TEST(HostRecord, AReloadReadsThePanelFileAgainAndKeepsTheVariables)
{
    PanelFolder f("reload");
    std::string recorded = (f.dir / "bench-recorded-1.txt").string();
    {
        LiveThread live(f.panel);
        EXPECT_EQ(live.ask("init"), "ok init");
        EXPECT_EQ(live.ask("record on"), "ok record on");
        EXPECT_EQ(live.ask("load kx_DG"), "error 'load' is a script's command, not the live host's");
        EXPECT_EQ(live.ask("press 20 125"), "ok press 0 2");
        EXPECT_EQ(live.ask("release"), "ok release");
        EXPECT_EQ(live.ask("frame"), "ok frame 1");
        // the file loses the gyro and moves the quadrant; a file that no longer
        // reads leaves the panel as it was
        std::ofstream(f.panel) << "gauge kx_altimeter 0 0\ngauge kx_quadrant 170 9 width 100 oops\n";
        EXPECT_EQ(live.ask("reload").rfind("error reload: " + f.panel + ":2: ", 0), 0u);
        EXPECT_NE(live.ask("state").find("\"module\":\"kx_DG\""), std::string::npos);
        std::ofstream(f.panel) << "# shorter\ngauge kx_altimeter 0 0\ngauge kx_quadrant 180 9\n";
        EXPECT_EQ(live.ask("reload"), "ok reload");
        std::string state = live.ask("state");
        EXPECT_EQ(state.find("\"module\":\"kx_DG\""), std::string::npos) << state;
        EXPECT_NE(state.find("\"module\":\"kx_quadrant\",\"gauge\":\"kx_quadrant\""), std::string::npos) << state;
        EXPECT_NE(state.find("\"x\":180,\"y\":9"), std::string::npos) << state;
        // the knob's millibar stays, and the reload is in the recording
        EXPECT_NE(state.find("{\"token\":75,\"value\":\"1014\"}"), std::string::npos) << state;
        EXPECT_EQ(live.ask("frame 2"), "ok frame 3");
        EXPECT_EQ(live.ask("record off"), "ok record " + recorded);
    }   // the live host ends, and frees the modules for the replay
    std::string script = read_file(recorded);
    size_t kill = script.find("# recorded\npress 20 125\nrelease\nframe\nkill\n");
    EXPECT_NE(kill, std::string::npos) << script;
    EXPECT_NE(script.find("\npanel-lines \"gauge kx_altimeter 0 0\" \"gauge kx_quadrant 180 9\"\ninit\nframe 2\n", kill),
              std::string::npos)
        << script;
    EXPECT_EQ(replay(recorded), kx::PASSED) << script;
}

}

namespace {

TEST(HostLive, ABadPanelFileOrModuleIsNamedAsRenderNamesIt)
{
    PanelFolder f("bad");
    struct Case {
        const char *text;
        std::string said;               // after "error live: <panel file>"
    } cases[] = {
        {"gauge kx_altimeter 0 0\ngauge kx_altimetr 200 0\n",
         ":2: kx_altimetr: no such file (nearest: kx_altimeter, kx_ASI, kx_probe)"},
        {"gauge kx_altimeter 0 0\ngauge kx_altimeter 200 0\n",
         ":2: kx_altimeter is on the panel already (line 1); a module can be on a panel once"},
        {"gauge kx_altimeter 0\n", ":1: gauge needs a module and a position: gauge MODULE X Y [width W]"},
    };
    for (const Case &c : cases) {
        std::ofstream(f.panel) << c.text;
        std::FILE *in = std::tmpfile(), *out = std::tmpfile();
        EXPECT_EQ(kx::run_live({"--panel", f.panel}, native_places(), in, out), kx::BROKEN);
        std::rewind(out);
        char line[4096] = "";
        EXPECT_NE(std::fgets(line, sizeof line, out), nullptr);
        EXPECT_EQ(std::string(line).rfind("error live: " + f.panel + c.said, 0), 0u) << line;
        std::fclose(in);
        std::fclose(out);
    }
}

}

namespace {

TEST(HostRecord, TicksOfRealTimeAndAHeldKnobUnderThemReplayExactly)
{
    PanelFolder f("ticks");
    std::string recorded = (f.dir / "bench-recorded-1.txt").string();
    {
        LiveThread live(f.panel);
        EXPECT_EQ(live.ask("init"), "ok init");
        EXPECT_EQ(live.ask("tick 16"), "tick 1");
        EXPECT_EQ(live.ask("record on"), "ok record on");
        // the knob held for 0.9 s of ticks of uneven length: the press, then
        // the repeats after the delay
        EXPECT_EQ(live.ask("press 20 125"), "ok press 0 2");
        int frame = 1;
        for (int ms : {17, 33, 16, 100, 250, 16, 17, 300, 151})
            EXPECT_EQ(live.ask("tick " + std::to_string(ms)), "tick " + std::to_string(++frame));
        EXPECT_EQ(live.ask("release"), "ok release");
        EXPECT_EQ(live.ask("tick 40"), "tick " + std::to_string(++frame));
        EXPECT_EQ(live.ask("record off"), "ok record " + recorded);
    }
    std::string script = read_file(recorded);
    // consecutive ticks are one line
    EXPECT_NE(script.find("\n# recorded\npress 20 125\ntick 17 33 16 100 250 16 17 300 151\nrelease\ntick 40\n"),
              std::string::npos)
        << script;
    // more than the press's one call, fewer than one a tick
    size_t calls = 0;
    for (size_t at = 0; (at = script.find("expect event altimeter_pressure_up 0", at)) != std::string::npos; at++)
        calls++;
    EXPECT_GT(calls, 1u) << script;
    EXPECT_LT(calls, 9u) << script;
    EXPECT_EQ(replay(recorded), kx::PASSED) << script;
}

}
