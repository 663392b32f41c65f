// The live host and the scenario language over the same panel core and the
// same frame loop (host/session/frame_loop.h), natively: the same presses,
// holds, drags and sets given to the live host as its commands and to a
// script run as its lines leave every variable the same, frame by frame.
// The live host runs as it does behind the page, its commands from a file
// and its replies read back; the script runs in this process.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "aircraft.h"
#include "live.h"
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
        unsigned long bytes = 0;
        if (std::sscanf(r.c_str(), "state %lu", &bytes) == 1 || std::sscanf(r.c_str(), "names %lu", &bytes) == 1) {
            std::string body(bytes, '\0');
            EXPECT_EQ(std::fread(body.data(), 1, bytes, out), bytes);
            r = body;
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
    for (const auto &[token, v] : r.store)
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

TEST(HostLive, NamesAndBoundsComeFromTheHost)
{
    int status = -1;
    auto replies = live({module("kx_altimeter")}, {"names", "names now"}, status);
    ASSERT_EQ(replies.size(), 3u);
    const std::string &j = replies[1];
    EXPECT_NE(j.find("\"75\":[\"pressure_setting_mb\","), std::string::npos) << j.substr(0, 200);
    EXPECT_NE(j.find("\"limits\":{\"sets\":32,\"frames\":1000,\"rate\":1000,\"gauges\":32,\"place\":4095,"
                     "\"width\":4096}"), std::string::npos);
    EXPECT_EQ(replies[2], "error usage: names takes other arguments (panelhost --help)");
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

}
