/*
 * panelhost.exe: the panel host's command line.
 *
 *   panelhost.exe [--dist DIR] run [--strict] [--junit FILE] FILE...  each scenario in a process of its own
 *   panelhost.exe [--dist DIR] render MODULE [TOKEN=VALUE]... [--frames N] [--hotspots] -o FILE.png
 *   panelhost.exe [--dist DIR] render --panel FILE [TOKEN=VALUE]... [--frames N] [--hotspots] -o FILE.png
 *   panelhost.exe [--dist DIR] dump MODULE
 *   panelhost.exe [--dist DIR] export --panel FILE
 *   panelhost.exe [--dist DIR] sweep MODULE|--panel FILE --token T --from A --to B --steps N [--animate] -o FILE.png
 *   panelhost.exe [--dist DIR] animate MODULE --flight FILE [--rate N] [--every N] [--fps N] [--frames N] -o FILE.png
 *   panelhost.exe [--dist DIR] animate --panel FILE --flight FILE [--rate N] [--every N] [--fps N] [--frames N] -o FILE.png
 *   panelhost.exe [--dist DIR] live --panel FILE  commands on stdin, replies on stdout (live.h):
 *   panelhost.exe [--dist DIR] live MODULE...     a panel's gauges, the aircraft on, or modules
 *   panelhost.exe commands                        the scenario language's commands
 *
 * tools/panelhost runs it under Wine and explains the commands
 * (tools/panelhost --help).  Exit status: 0 all held, 1 an expectation
 * failed, 2 the host could not do what it was asked, and nothing else.
 *
 * The program given a command is the runner: it loads no module itself but
 * runs each script, render and dump in a host process of its own (the same
 * program with --report HANDLE and --one FILE or the command), which
 * follows its work in memory the two share.  So a module that ends that
 * process or crashes it cannot pass for a host that reported success: the
 * runner reports it with the step it was in.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "aircraft.h"
#include "apng.h"
#include "dump.h"
#include "files.h"
#include "frame_loop.h"
#include "live.h"
#include "core.h"
#include "panel_host.h"
#include "process.h"
#include "read_tokens.h"
#include "render.h"
#include "session.h"
#include "scenario.h"

namespace {

using kx::BROKEN;
using kx::PASSED;

const char USAGE[] =
    "usage: panelhost.exe [--dist DIR] run [--strict] [--junit FILE] FILE...\n"
    "       panelhost.exe [--dist DIR] render MODULE [TOKEN=VALUE]... [--frames N] [--hotspots] -o FILE.png\n"
    "       panelhost.exe [--dist DIR] render --panel FILE [TOKEN=VALUE]... [--frames N] [--hotspots] -o FILE.png\n"
    "       panelhost.exe [--dist DIR] dump MODULE\n"
    "       panelhost.exe [--dist DIR] export --panel FILE\n"
    "       panelhost.exe [--dist DIR] sweep MODULE|--panel FILE --token T --from A --to B --steps N\n"
    "                 [TOKEN=VALUE]... [--columns N | --animate [--fps N]] -o FILE.png\n"
    "       panelhost.exe [--dist DIR] animate MODULE --flight FILE [--rate N] [--every N] [--fps N] [--frames N] -o FILE.png\n"
    "       panelhost.exe [--dist DIR] animate --panel FILE --flight FILE [--rate N] [--every N] [--fps N] [--frames N] -o FILE.png\n"
    "       panelhost.exe [--dist DIR] live --panel FILE\n"
    "       panelhost.exe [--dist DIR] live MODULE...\n"
    "       panelhost.exe commands\n"
    "(tools/panelhost --help tells more)\n";

std::string quoted(const std::string &s)
{
    if (!s.empty() && s.find_first_of(" \t\"") == std::string::npos)
        return s;
    std::string q = "\"";
    size_t slashes = 0;
    for (char c : s) {
        if (c == '\\') {
            slashes++;
            continue;
        }
        q.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, '\\');
    return q + "\"";
}

/* Memory the runner shares with the host it starts, where that host
 * follows its work (kx::Progress).  The handle is inherited. */
struct Shared {
    HANDLE mapping = nullptr;
    kx::Progress *progress = nullptr;

    bool make()
    {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, sizeof(kx::Progress), nullptr);
        if (mapping != nullptr)
            progress = static_cast<kx::Progress *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(kx::Progress)));
        return progress != nullptr;
    }
    ~Shared()
    {
        if (progress != nullptr)
            UnmapViewOfFile(progress);
        if (mapping != nullptr)
            CloseHandle(mapping);
    }
};

/* Runs one script, render or dump in a host process of its own, which
 * follows its work in `shared`: its outcome when it ended with its own
 * report; otherwise one line, `where` and the step it ended in, and
 * BROKEN.  A module can end the process (its exit status then says
 * nothing), crash it, or leave it having reported one outcome and exiting
 * with another. */
int run_child(const std::vector<std::string> &args, const kx::Places &places, Shared &shared,
              const std::string &where)
{
    wchar_t self[32768];
    DWORD n = GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
    if (n == 0 || n >= sizeof self / sizeof self[0]) {
        std::printf("panelhost: cannot find its own program file\n");
        return BROKEN;
    }
    std::string line = quoted(kx::to_utf8(self, n)) + " --dist " + quoted(places.dist) + " --report " +
                       std::to_string(reinterpret_cast<uintptr_t>(shared.mapping));
    for (const std::string &a : args)
        line += " " + quoted(a);
    std::wstring cmd;
    if (!kx::to_wide(line, cmd)) {
        std::printf("%s: an argument is not UTF-8\n", where.c_str());
        return BROKEN;
    }
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    kx::Progress &p = *shared.progress;
    p.reported = -1;
    kx::note(&p, 0, "starting");
    std::fflush(stdout);
    if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("%s: cannot start a host\n", where.c_str());
        return BROKEN;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = BROKEN;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    kx::Progress seen = p;
    seen.step[sizeof seen.step - 1] = '\0';
    if (seen.reported >= PASSED && seen.reported <= BROKEN && code == static_cast<DWORD>(seen.reported))
        return seen.reported;
    std::string at = where + (seen.line > 0 ? ":" + std::to_string(seen.line) : std::string());
    char status[64];
    if (code >= 0xC0000000ul)
        std::snprintf(status, sizeof status, "exception 0x%08lX", static_cast<unsigned long>(code));
    else
        std::snprintf(status, sizeof status, "exit status %lu", static_cast<unsigned long>(code));
    if (seen.reported >= 0)
        std::printf("%s: the host reported outcome %d, then ended with %s\n", at.c_str(),
                    static_cast<int>(seen.reported), status);
    else
        std::printf("%s: the host %s without its report while %s (%s)\n", at.c_str(),
                    code >= 0xC0000000ul ? "died" : "ended", seen.step, status);
    return BROKEN;
}

/* Each file in a fresh host process, so every script starts from a process
 * that has never loaded a module or GaugeSound; the first that does not
 * pass ends the run with its outcome. */
/* Text for XML, its markup characters and any control character escaped. */
std::string xml_text(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c < 0x20 && c != '\n' && c != '\t')
            out += "?";
        else
            out += static_cast<char>(c);
    }
    return out;
}

/* One script's result for a build server. */
struct CaseResult {
    std::string file;
    int outcome;
    std::string said;                   // the host's report, or what the runner saw of its end
    double seconds;
};

/* The results as JUnit XML: one test case a script, a failure with the line
 * that failed and what it saw, an error for a script the host could not run. */
std::string junit_xml(const std::vector<CaseResult> &results)
{
    int failures = 0, errors = 0;
    double total = 0;
    std::string cases;
    for (const CaseResult &c : results) {
        total += c.seconds;
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", c.seconds);
        cases += "  <testcase classname=\"panelhost.run\" name=\"" + xml_text(c.file) + "\" time=\"" + time + "\"";
        if (c.outcome == PASSED) {
            cases += "/>\n";
            continue;
        }
        const char *kind = c.outcome == kx::FAILED ? "failure" : "error";
        (c.outcome == kx::FAILED ? failures : errors)++;
        cases += ">\n    <" + std::string(kind) + " message=\"" + xml_text(c.said) + "\">" + xml_text(c.said) + "</" +
                 kind + ">\n  </testcase>\n";
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", total);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"panelhost run\" tests=\"" +
           std::to_string(results.size()) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
           std::to_string(errors) + "\" time=\"" + time + "\">\n" + cases + "</testsuite>\n";
}

/* Each file in a fresh host process; without `junit` the first that does
 * not pass ends the run with its outcome, with it every file runs and the
 * results are written there, the run's outcome the worst of them. */
int run_files(const std::vector<std::string> &files, bool strict, const std::string &junit, const kx::Places &places,
              Shared &shared)
{
    std::vector<CaseResult> results;
    int worst = PASSED;
    for (const std::string &file : files) {
        std::vector<std::string> one = {"--one", file};
        if (strict)
            one.insert(one.begin() + 1, "--strict");
        shared.progress->said[0] = '\0';
        auto start = std::chrono::steady_clock::now();
        int outcome = run_child(one, places, shared, kx::excerpt(kx::shown(file), 400));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (junit.empty()) {
            if (outcome != PASSED)
                return outcome;
            continue;
        }
        kx::Progress &p = *shared.progress;
        p.said[sizeof p.said - 1] = '\0';
        // a script that cannot be read is said on the run's output alone
        std::string said = p.said[0] != '\0' ? std::string(p.said)
                                              : kx::shown(file) + ": ended with outcome " + std::to_string(outcome) +
                                                    " before its report (the run's output says why)";
        results.push_back({kx::shown(file), outcome, said, seconds});
        worst = std::max(worst, outcome);
    }
    if (!junit.empty()) {
        std::string why;
        if (!kx::write_file(junit, junit_xml(results), why)) {
            std::printf("panelhost run: cannot write %s: %s\n", kx::excerpt(kx::shown(junit), 400).c_str(), why.c_str());
            return BROKEN;
        }
    }
    return worst;
}

/* A render's TOKEN=VALUE, the token by name or number, added to `values`;
 * false, having said why, when it is none. */
bool token_value(const std::string &a, std::vector<std::pair<uint32_t, double>> &values)
{
    size_t eq = a.find('=');
    uint32_t token;
    double v;
    std::string error;
    if (!kx::resolve_token(a.substr(0, eq), token, error)) {
        std::printf("panelhost render: %s\n", error.c_str());
        return false;
    }
    if (token == 0 || !kx::read_value(a.substr(eq + 1), v)) {
        std::printf("panelhost render: not TOKEN=VALUE (a token other than 0): %s\n", kx::excerpt(a).c_str());
        return false;
    }
    values.push_back({token, v});
    return true;
}

/* The warning for each value set that no gauge of the panel reads. */
void warn_unread(const std::vector<std::pair<uint32_t, double>> &values, kx::Panel &panel)
{
    kx::ReadTokens read;
    for (size_t i = 0; i < panel.size(); i++)
        kx::add_read_tokens(panel.gauge(i), read);
    for (auto [token, v] : values)
        if (std::string warning = kx::unread_warning(token, read); !warning.empty())
            std::printf("panelhost render: %s\n", warning.c_str());
}

/* What a render or an animation shows: a module alone (a panel of that
 * one gauge) as its gauge renders, see-through where it draws nothing, as
 * the previews are; a panel file's gauges as the panel picture. */
void picture(kx::Session &session, bool module, bool hotspots, kx::Image &out)
{
    if (module)
        kx::render(session.panel().gauge(0), out, hotspots);
    else
        session.draw(out, hotspots);
}

/* A render's life once its variables are set: pre-initialise, the frames,
 * the warning for values no gauge reads (after the frames, when the
 * modules have looked up their own variables), the picture, pre-kill and
 * free, then the PNG written.  `what` names it in the progress notes. */
int render_session(kx::Session &session, const std::vector<std::pair<uint32_t, double>> &values, uint32_t frames,
                   bool module, bool hotspots, const std::string &what, const std::string &out,
                   kx::Progress *progress)
{
    kx::note(progress, 0, "calling pre-initialise of " + what);
    session.service(PANEL_SERVICE_PRE_INITIALIZE);
    kx::note(progress, 0, "running frames of " + what);
    for (uint32_t i = 0; i < frames; i++)
        session.frame();
    warn_unread(values, session.panel());
    kx::note(progress, 0, "drawing " + what);
    kx::Image image;
    picture(session, module, hotspots, image);
    kx::note(progress, 0, "calling pre-kill of " + what);
    session.service(PANEL_SERVICE_PRE_KILL);
    kx::note(progress, 0, "freeing " + what);
    session.close();
    std::string why;
    if (!kx::write_png(image, out, why)) {
        std::printf("panelhost render: cannot write %s: %s\n", kx::excerpt(kx::shown(out), 400).c_str(), why.c_str());
        return BROKEN;
    }
    return PASSED;
}

int render_module(const std::vector<std::string> &args, const kx::Places &places, kx::Progress *progress)
{
    using kx::excerpt;
    std::string module, out;
    uint32_t frames = 1;
    bool hotspots = false;
    std::vector<std::pair<uint32_t, double>> values;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        if (a == "-o" && i + 1 < args.size()) {
            out = args[++i];
        } else if (a == "--frames" && i + 1 < args.size()) {
            if (!kx::read_token(args[++i], frames)) {
                std::printf("panelhost render: not a number of frames: %s\n", excerpt(args[i]).c_str());
                return BROKEN;
            }
            if (frames > kx::MAX_COUNT) {
                std::printf("panelhost render: more frames than the %lu one render runs: %s\n",
                            static_cast<unsigned long>(kx::MAX_COUNT), excerpt(args[i]).c_str());
                return BROKEN;
            }
        } else if (a == "--hotspots") {
            hotspots = true;
        } else if (a.find('=') != std::string::npos && !module.empty()) {
            if (!token_value(a, values))
                return BROKEN;
        } else if (module.empty()) {
            module = a;
        } else {
            std::printf("panelhost render: what is %s?\n%s", excerpt(a).c_str(), USAGE);
            return BROKEN;
        }
    }
    if (module.empty() || out.empty()) {
        std::printf("%s", USAGE);
        return BROKEN;
    }

    // the aircraft off: the values are the ones given
    kx::Session session;
    std::string why;
    std::string path = kx::module_path(module, places, "");
    std::string name = excerpt(kx::shown(path), 400);
    kx::note(progress, 0, "loading " + name);
    if (!session.open_module(path, why)) {
        std::printf("panelhost render: %s: %s\n", name.c_str(), why.c_str());
        return BROKEN;
    }
    for (auto [token, v] : values)
        session.set(token, v);
    return render_session(session, values, frames, true, hotspots, name, out, progress);
}

/* The panel picture: every gauge of the panel file loaded, the variables
 * set, pre-initialised and run N frames together, drawn, then killed and
 * freed. */
int render_panel(const std::vector<std::string> &args, const kx::Places &places, kx::Progress *progress)
{
    using kx::excerpt;
    std::string file, out;
    uint32_t frames = 1;
    bool hotspots = false;
    std::vector<std::pair<uint32_t, double>> values;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        if (a == "--panel" && i + 1 < args.size() && file.empty()) {
            file = args[++i];
        } else if (a == "--hotspots") {
            hotspots = true;
        } else if (a == "-o" && i + 1 < args.size()) {
            out = args[++i];
        } else if (a == "--frames" && i + 1 < args.size()) {
            if (!kx::read_token(args[++i], frames) || frames > kx::MAX_COUNT) {
                std::printf("panelhost render: not a number of frames up to %lu: %s\n",
                            static_cast<unsigned long>(kx::MAX_COUNT), excerpt(args[i]).c_str());
                return BROKEN;
            }
        } else if (a.find('=') != std::string::npos && !file.empty()) {
            if (!token_value(a, values))
                return BROKEN;
        } else {
            std::printf("panelhost render: what is %s?\n%s", excerpt(a).c_str(), USAGE);
            return BROKEN;
        }
    }
    if (file.empty() || out.empty()) {
        std::printf("%s", USAGE);
        return BROKEN;
    }
    // the aircraft off: the values are the ones given
    kx::Session session;
    std::string why;
    std::string name = excerpt(kx::shown(file), 400);
    kx::note(progress, 0, "loading the panel " + name);
    auto module_file = [&places](const std::string &module) { return kx::module_path(module, places, ""); };
    if (!session.open_panel(file, module_file, why)) {
        std::printf("panelhost render: %s\n", excerpt(kx::shown(why), 400).c_str());
        return BROKEN;
    }
    for (auto [token, v] : values)
        session.store()[token] = v;
    return render_session(session, values, frames, false, hotspots, "the panel " + name, out, progress);
}

/* The simulator's panel configuration lines of a panel file: one gauge a
 * line, gaugeNN=MODULE!GAUGE, then its left and top pixel and its width
 * and height as the panel draws it, in the file's order. */
int export_panel(const std::vector<std::string> &args, const kx::Places &places, kx::Progress *progress)
{
    if (args.size() != 2 || args[0] != "--panel") {
        std::printf("%s", USAGE);
        return BROKEN;
    }
    kx::Session session;
    std::string why;
    std::string name = kx::excerpt(kx::shown(args[1]), 400);
    kx::note(progress, 0, "loading the panel " + name);
    auto module_file = [&places](const std::string &module) { return kx::module_path(module, places, ""); };
    if (!session.open_panel(args[1], module_file, why)) {
        std::printf("panelhost export: %s\n", kx::excerpt(kx::shown(why), 400).c_str());
        return BROKEN;
    }
    const kx::Panel &panel = session.panel();
    const kx::PanelLayout &layout = panel.layout();
    std::string out;
    for (size_t i = 0; i < panel.size(); i++) {
        const kx::Gauge &g = panel.gauge(i);
        const kx::GaugeArea &a = layout.gauges[i];
        std::string gauge = g.header != nullptr && g.header->gauge_name != nullptr ? g.header->gauge_name : panel.named(i);
        char line[512];
        std::snprintf(line, sizeof line, "gauge%02u=%s!%s, %d, %d, %d, %d\n", static_cast<unsigned>(i),
                      panel.named(i).c_str(), gauge.c_str(), static_cast<int>(a.x), static_cast<int>(a.y),
                      static_cast<int>(a.width), static_cast<int>(a.height));
        out += line;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return PASSED;
}

int dump_module(const std::vector<std::string> &args, const kx::Places &places, kx::Progress *progress)
{
    if (args.size() != 1) {
        std::printf("%s", USAGE);
        return BROKEN;
    }
    std::string why;
    std::string path = kx::module_path(args[0], places, "");
    std::string name = kx::excerpt(kx::shown(path), 400);
    // what its mouse functions send and its pre-update looks up, each on a
    // fresh load, before the load the dump reads
    kx::note(progress, 0, "calling each mouse function of " + name + " on a fresh load");
    kx::Probe probe;
    auto load = [&](kx::Gauge &g, std::string &reason) { return g.load(path, reason); };
    if (!kx::probe(load, probe, why)) {
        std::printf("panelhost dump: %s: %s\n", name.c_str(), why.c_str());
        return BROKEN;
    }
    kx::note(progress, 0, "loading " + name);
    kx::Session session;
    if (!session.open_module(path, why)) {
        std::printf("panelhost dump: %s: %s\n", name.c_str(), why.c_str());
        return BROKEN;
    }
    kx::note(progress, 0, "reading " + name);
    std::string text = kx::dump(session.panel().gauge(0), probe);
    kx::note(progress, 0, "freeing " + name);
    session.close();
    std::fputs(text.c_str(), stdout);
    return PASSED;
}

/* A flight played with the simulation on, on one gauge or on every gauge
 * of a panel file (one store, one clock), into an animated PNG: the
 * pre-initialise, then each frame the aircraft's turn (the events sent,
 * the clock, the flight) and the gauges' frame, and a picture (the
 * gauge's, or the panel's) after the first frame and then after every
 * `--every N` frames (1 unless given).  So the first picture is the flight
 * at its first frame, as a still render of those values after one frame
 * draws it.  --frames N counts pictures; without it the animation lasts
 * the flight. */
/* The module alone, or the panel file's gauges, into `session`, `name`
 * saying which; false, having said why as `panelhost COMMAND`, when it
 * does not load. */
bool open_subject(kx::Session &session, const std::string &module, const std::string &panel_file,
                  const kx::Places &places, kx::Progress *progress, const char *command, std::string &name)
{
    std::string why;
    if (panel_file.empty()) {
        std::string path = kx::module_path(module, places, "");
        name = kx::excerpt(kx::shown(path), 400);
        kx::note(progress, 0, "loading " + name);
        if (session.open_module(path, why))
            return true;
        std::printf("panelhost %s: %s: %s\n", command, name.c_str(), why.c_str());
        return false;
    }
    name = "the panel " + kx::excerpt(kx::shown(panel_file), 400);
    kx::note(progress, 0, "loading " + name);
    auto module_file = [&places](const std::string &m) { return kx::module_path(m, places, ""); };
    if (session.open_panel(panel_file, module_file, why))
        return true;
    std::printf("panelhost %s: %s\n", command, kx::excerpt(kx::shown(why), 400).c_str());
    return false;
}

int animate(const std::vector<std::string> &args, const kx::Places &places, kx::Progress *progress)
{
    using kx::excerpt;
    std::string module, panel_file, out, flight;
    uint32_t frames = 0, rate = kx::DEFAULT_RATE, fps = 0, every = 1;
    bool frames_given = false;
    auto number = [&](size_t i, uint32_t most, uint32_t &n, const char *what) {
        if (!kx::read_token(args[i], n) || n == 0 || n > most) {
            std::printf("panelhost animate: not a %s (1 to %lu): %s\n", what, static_cast<unsigned long>(most),
                        excerpt(args[i]).c_str());
            return false;
        }
        return true;
    };
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        bool more = i + 1 < args.size();
        if (a == "-o" && more) {
            out = args[++i];
        } else if (a == "--flight" && more) {
            flight = args[++i];
        } else if (a == "--panel" && more && module.empty() && panel_file.empty()) {
            panel_file = args[++i];
        } else if (a == "--frames" && more) {
            if (!number(++i, kx::MAX_APNG_FRAMES, frames, "number of frames"))
                return BROKEN;
            frames_given = true;
        } else if (a == "--rate" && more) {
            if (!number(++i, kx::MAX_RATE, rate, "rate in frames a second"))
                return BROKEN;
        } else if (a == "--fps" && more) {
            if (!number(++i, 65535, fps, "speed in frames a second"))
                return BROKEN;
        } else if (a == "--every" && more) {
            if (!number(++i, kx::MAX_RATE, every, "number of frames a picture"))
                return BROKEN;
        } else if (module.empty() && panel_file.empty() && !a.empty() && a[0] != '-') {
            module = a;
        } else {
            std::printf("panelhost animate: what is %s?\n%s", excerpt(a).c_str(), USAGE);
            return BROKEN;
        }
    }
    if ((module.empty() && panel_file.empty()) || out.empty() || flight.empty()) {
        std::printf("%s", USAGE);
        return BROKEN;
    }

    kx::Session session;
    kx::Aircraft &aircraft = session.aircraft();
    std::string why;
    aircraft.set_rate(rate);
    if (!aircraft.fly(flight, "", why)) {
        std::printf("panelhost animate: %s\n", why.c_str());
        return BROKEN;
    }
    // the frames run: the first picture's one, then `every` for each other
    uint64_t run = frames_given ? 1 + static_cast<uint64_t>(frames - 1) * every
                                : std::max<uint64_t>(aircraft.flight_frames(), 1);
    if (run > kx::MAX_COUNT) {
        std::printf("panelhost animate: %llu frames, more than the %lu one command runs (%s)\n",
                    static_cast<unsigned long long>(run), static_cast<unsigned long>(kx::MAX_COUNT),
                    frames_given ? "--frames N pictures, one every --every frames"
                                 : "the flight at its rate; give --frames or a lower --rate");
        return BROKEN;
    }
    if (!frames_given)
        frames = static_cast<uint32_t>(std::max<uint64_t>((run + every - 1) / every, 1));
    // one gauge, or the panel's, in the one session
    std::string name;
    if (!open_subject(session, module, panel_file, places, progress, "animate", name))
        return BROKEN;

    kx::note(progress, 0, "calling pre-initialise of " + name);
    session.service(PANEL_SERVICE_PRE_INITIALIZE);
    kx::ApngWriter apng;
    kx::Image image;
    for (uint32_t i = 0; i < frames; i++) {
        kx::note(progress, 0, "frame " + std::to_string(i + 1) + " of " + name);
        // the picture after the first frame, then one every `every` frames
        for (uint32_t k = 0; k < (i == 0 ? 1 : every); k++)
            session.frame();
        picture(session, panel_file.empty(), false, image);
        if ((i == 0 && !apng.begin(image.width, image.height, fps != 0 ? fps : rate, why)) || !apng.add(image, why)) {
            std::printf("panelhost animate: %s\n", why.c_str());
            return BROKEN;
        }
    }
    kx::note(progress, 0, "calling pre-kill of " + name);
    session.service(PANEL_SERVICE_PRE_KILL);
    kx::note(progress, 0, "freeing " + name);
    session.close();
    if (!apng.finish(out, why)) {
        std::printf("panelhost animate: cannot write %s: %s\n", excerpt(kx::shown(out), 400).c_str(), why.c_str());
        return BROKEN;
    }
    return PASSED;
}

/* One token over a range: the gauge or the panel drawn at N values of it
 * evenly from FROM to TO, one frame each in one session, as a contact sheet
 * (the pictures left to right in rows, 4 pixels apart) or an animated PNG. */
int sweep(const std::vector<std::string> &args, const kx::Places &places, kx::Progress *progress)
{
    using kx::excerpt;
    std::string module, panel_file, out, token_word;
    double from = 0, to = 0;
    bool have_from = false, have_to = false, animated = false;
    uint32_t steps = 0, fps = 10, columns = 0;
    std::vector<std::pair<uint32_t, double>> values;
    auto fail = [](const std::string &why) {
        std::printf("panelhost sweep: %s\n", why.c_str());
        return BROKEN;
    };
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        bool more = i + 1 < args.size();
        if (a == "-o" && more) {
            out = args[++i];
        } else if (a == "--panel" && more && module.empty() && panel_file.empty()) {
            panel_file = args[++i];
        } else if (a == "--token" && more) {
            token_word = args[++i];
        } else if ((a == "--from" || a == "--to") && more) {
            double &v = a == "--from" ? from : to;
            if (!kx::read_finite(args[++i], v))
                return fail("not a finite number: " + excerpt(args[i]));
            (a == "--from" ? have_from : have_to) = true;
        } else if ((a == "--steps" || a == "--fps" || a == "--columns") && more) {
            uint32_t &n = a == "--steps" ? steps : a == "--fps" ? fps : columns;
            uint32_t most = a == "--steps" ? 1000 : a == "--fps" ? 65535 : 1000;
            if (!kx::read_token(args[++i], n) || n == 0 || n > most)
                return fail(a.substr(2) + " is 1 to " + std::to_string(most) + ", not " + excerpt(args[i]));
        } else if (a == "--animate") {
            animated = true;
        } else if (a.find('=') != std::string::npos && (!module.empty() || !panel_file.empty())) {
            if (!token_value(a, values))
                return BROKEN;
        } else if (module.empty() && panel_file.empty() && !a.empty() && a[0] != '-') {
            module = a;
        } else {
            std::printf("panelhost sweep: what is %s?\n%s", excerpt(a).c_str(), USAGE);
            return BROKEN;
        }
    }
    if ((module.empty() && panel_file.empty()) || out.empty() || token_word.empty() || !have_from || !have_to ||
        steps == 0) {
        std::printf("%s", USAGE);
        return BROKEN;
    }
    uint32_t token;
    std::string why;
    if (!kx::resolve_token(token_word, token, why) || token == 0)
        return fail(token == 0 && why.empty() ? "token 0 is no variable" : why);

    kx::Session session;
    std::string name;
    if (!open_subject(session, module, panel_file, places, progress, "sweep", name))
        return BROKEN;
    for (auto [t, v] : values)
        session.set(t, v);
    session.set(token, from);
    session.service(PANEL_SERVICE_PRE_INITIALIZE);
    std::vector<kx::Image> pictures;
    for (uint32_t k = 0; k < steps; k++) {
        double v = steps == 1 ? from : from + (to - from) * k / (steps - 1);
        kx::note(progress, 0, "step " + std::to_string(k + 1) + " of " + name);
        session.set(token, v);
        session.frame();
        pictures.emplace_back();
        picture(session, panel_file.empty(), false, pictures.back());
    }
    // a token no gauge reads draws the same picture at every step
    kx::ReadTokens read;
    for (size_t i = 0; i < session.panel().size(); i++)
        kx::add_read_tokens(session.panel().gauge(i), read);
    if (std::string warning = kx::unread_warning(token, read); !warning.empty())
        std::printf("panelhost sweep: %s\n", warning.c_str());
    session.service(PANEL_SERVICE_PRE_KILL);
    session.close();

    const int32_t w = pictures[0].width, h = pictures[0].height;
    if (animated) {
        kx::ApngWriter apng;
        if (!apng.begin(w, h, fps, why))
            return fail(why);
        for (const kx::Image &p : pictures)
            if (!apng.add(p, why))
                return fail(why);
        if (!apng.finish(out, why))
            return fail("cannot write " + excerpt(kx::shown(out), 400) + ": " + why);
        return PASSED;
    }
    constexpr int32_t GAP = 4;
    uint32_t across = columns != 0 ? std::min(columns, steps) : 1;
    while (columns == 0 && across * across < steps)
        across++;
    uint32_t down = (steps + across - 1) / across;
    kx::Image sheet;
    sheet.width = static_cast<int32_t>(across) * (w + GAP) - GAP;
    sheet.height = static_cast<int32_t>(down) * (h + GAP) - GAP;
    if (sheet.width > kx::MAX_APNG_SIDE || sheet.height > kx::MAX_APNG_SIDE)
        return fail("a sheet of " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height) +
                    " pixels, more than " + std::to_string(kx::MAX_APNG_SIDE) + " a side; fewer --steps or --columns");
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height), 0);
    for (uint32_t k = 0; k < steps; k++) {
        int32_t x0 = static_cast<int32_t>(k % across) * (w + GAP), y0 = static_cast<int32_t>(k / across) * (h + GAP);
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                sheet.pixels[static_cast<size_t>(y0 + y) * static_cast<size_t>(sheet.width) + static_cast<size_t>(x0 + x)] =
                    pictures[k].at(x, y);
    }
    if (!kx::write_png(sheet, out, why))
        return fail("cannot write " + excerpt(kx::shown(out), 400) + ": " + why);
    return PASSED;
}

/* Where a host started by a runner follows its work, null in the runner. */
kx::Progress *progress = nullptr;

/* A host started by a runner ends quietly on a crash, with the exception's
 * code as its exit status, rather than in the system's debugger. */
LONG WINAPI crashed(EXCEPTION_POINTERS *)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

int host(std::vector<std::string> args)
{
    kx::Places places;
    places.dist = "dist";
    if (args.size() >= 2 && args[0] == "--dist") {
        places.dist = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    // --report HANDLE: started by a runner, whose memory this follows its work in
    if (args.size() >= 2 && args[0] == "--report") {
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        SetUnhandledExceptionFilter(crashed);
        HANDLE mapping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(args[1].c_str(), nullptr, 10)));
        progress = static_cast<kx::Progress *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(kx::Progress)));
        if (progress == nullptr) {
            std::printf("panelhost: cannot see its runner's memory\n");
            return BROKEN;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        std::printf("%s", USAGE);
        return BROKEN;
    }

    // The scenario language's help, from the table its scripts are read by.
    if (args.size() == 1 && args[0] == "commands") {
        std::fputs(kx::commands_help().c_str(), stdout);
        return PASSED;
    }

    // As on a complete installation, the search finds GaugeSound (the
    // version that reports TerminateSounds) until a script says otherwise.
    std::string why;
    if (!kx::choose_sound(kx::Sound::present, why)) {
        std::printf("panelhost: %s\n", why.c_str());
        return BROKEN;
    }

    std::string command = args[0];
    args.erase(args.begin());
    // run [--strict] FILE..., and each file's host: --one [--strict] FILE
    bool strict = (command == "run" || command == "--one") && !args.empty() && args[0] == "--strict";
    if (strict)
        args.erase(args.begin());
    // run [--strict] [--junit FILE] FILE...: the results for a build server too
    std::string junit;
    if (command == "run" && args.size() >= 2 && args[0] == "--junit") {
        junit = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    bool known = (command == "run" && !args.empty()) || (command == "--one" && args.size() == 1) ||
                 command == "render" || command == "dump" || command == "animate" || command == "live" ||
                 command == "export" || command == "sweep";
    if (!known) {
        std::printf("%s", USAGE);
        return BROKEN;
    }
    // The live host answers commands on its standard input as they come.
    if (command == "live") {
        _setmode(_fileno(stdin), _O_BINARY);
        return kx::run_live(args, places);
    }
    // The runner: every script, render and dump in a host of its own.
    if (progress == nullptr && command != "--one") {
        Shared shared;
        if (!shared.make()) {
            std::printf("panelhost: cannot make memory to share with its hosts\n");
            return BROKEN;
        }
        if (command == "run")
            return run_files(args, strict, junit, places, shared);
        args.insert(args.begin(), command);
        return run_child(args, places, shared, "panelhost " + command);
    }
    // a module that does not return, or crashes the host, is told in one
    // line naming it and the call, status 2, as the runner's report
    kx::watch_calls([] {
        if (progress != nullptr)
            progress->reported = BROKEN;
    });
    if (command == "--one")
        return kx::run_scenario(args[0], places, progress, strict);
    if (command == "render" && !args.empty() && args[0] == "--panel")
        return render_panel(args, places, progress);
    if (command == "render")
        return render_module(args, places, progress);
    if (command == "animate")
        return animate(args, places, progress);
    if (command == "export")
        return export_panel(args, places, progress);
    if (command == "sweep")
        return sweep(args, places, progress);
    return dump_module(args, places, progress);
}

}

int main()
{
    // plain \n lines, as the terminal and the diff on the other side of Wine expect
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    setvbuf(stdout, nullptr, _IONBF, 0);
    // Whatever goes wrong in the host itself is one line and status 2.
    int outcome = BROKEN;
    try {
        outcome = host(kx::command_line());
    } catch (const std::bad_alloc &) {
        std::printf("panelhost: out of memory\n");
    } catch (const std::exception &e) {
        std::printf("panelhost: %s\n", kx::excerpt(e.what(), 200).c_str());
    } catch (...) {
        std::printf("panelhost: an unknown failure\n");
    }
    if (progress != nullptr)
        progress->reported = outcome;
    return outcome;
}
