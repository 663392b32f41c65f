/*
 * panelhost.exe: the panel host's command line.
 *
 *   panelhost.exe [--dist DIR] run FILE...       each scenario in a process of its own
 *   panelhost.exe [--dist DIR] render MODULE [TOKEN=VALUE]... [--frames N] [--hotspots] -o FILE.png
 *   panelhost.exe [--dist DIR] dump MODULE
 *   panelhost.exe [--dist DIR] live MODULE...    commands on stdin, replies on stdout (live.h)
 *
 * tools/panelhost runs it under Wine and explains the commands
 * (tools/panelhost --help).  Exit status: 0 all held, 1 an expectation
 * failed, 2 the host could not do what it was asked.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dump.h"
#include "live.h"
#include "panel.h"
#include "render.h"
#include "scenario.h"

namespace {

using kx::BROKEN;
using kx::PASSED;

const char USAGE[] =
    "usage: panelhost.exe [--dist DIR] run FILE...\n"
    "       panelhost.exe [--dist DIR] render MODULE [TOKEN=VALUE]... [--frames N] [--hotspots] -o FILE.png\n"
    "       panelhost.exe [--dist DIR] dump MODULE\n"
    "       panelhost.exe [--dist DIR] live MODULE...\n"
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

/* Each file in a fresh host process, so every script starts from a process
 * that has never loaded a module or GaugeSound; the first that does not
 * pass ends the run with its outcome. */
int run_files(const std::vector<std::string> &files, const kx::Places &places)
{
    char self[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self) {
        std::printf("panelhost: cannot find its own program file\n");
        return BROKEN;
    }
    for (const std::string &file : files) {
        std::string line = quoted(self) + " --dist " + quoted(places.dist) + " --one " + quoted(file);
        std::vector<char> cmd(line.begin(), line.end());
        cmd.push_back('\0');
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi = {};
        std::fflush(stdout);
        if (!CreateProcessA(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            std::printf("panelhost: cannot start a host for %s\n", kx::shown(file).c_str());
            return BROKEN;
        }
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = BROKEN;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (code > BROKEN) {
            std::printf("%s: the host died (exit code 0x%lX)\n", kx::shown(file).c_str(), static_cast<unsigned long>(code));
            return BROKEN;
        }
        if (code != PASSED)
            return static_cast<int>(code);
    }
    return PASSED;
}

int render_module(const std::vector<std::string> &args, const kx::Places &places)
{
    std::string module, out;
    unsigned long frames = 1;
    bool hotspots = false;
    std::vector<std::pair<uint32_t, double>> values;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        if (a == "-o" && i + 1 < args.size()) {
            out = args[++i];
        } else if (a == "--frames" && i + 1 < args.size()) {
            char *end;
            frames = std::strtoul(args[++i].c_str(), &end, 10);
            if (*end != '\0' || frames > 1000000000ul) {
                std::printf("panelhost render: not a number of frames: %s\n", args[i].c_str());
                return BROKEN;
            }
        } else if (a == "--hotspots") {
            hotspots = true;
        } else if (size_t eq = a.find('='); eq != std::string::npos && !module.empty()) {
            uint32_t token;
            double v;
            if (!kx::read_token(a.substr(0, eq), token) || token == 0 || !kx::read_value(a.substr(eq + 1), v)) {
                std::printf("panelhost render: not TOKEN=VALUE (a token other than 0): %s\n", a.c_str());
                return BROKEN;
            }
            values.push_back({token, v});
        } else if (module.empty()) {
            module = a;
        } else {
            std::printf("panelhost render: what is %s?\n%s", a.c_str(), USAGE);
            return BROKEN;
        }
    }
    if (module.empty() || out.empty()) {
        std::printf("%s", USAGE);
        return BROKEN;
    }

    kx::Panel panel;
    std::string why;
    std::string path = kx::module_path(module, places, "");
    if (!panel.load(path, why)) {
        std::printf("panelhost render: %s: %s\n", kx::shown(path).c_str(), why.c_str());
        return BROKEN;
    }
    for (auto [token, v] : values)
        panel.set(token, v);
    panel.service(PANEL_SERVICE_PRE_INITIALIZE);
    for (unsigned long i = 0; i < frames; i++)
        panel.frame();
    kx::Image image;
    kx::render(panel, image, hotspots);
    panel.service(PANEL_SERVICE_PRE_KILL);
    if (!kx::write_png(image, out, why)) {
        std::printf("panelhost render: %s\n", why.c_str());
        return BROKEN;
    }
    return PASSED;
}

int dump_module(const std::vector<std::string> &args, const kx::Places &places)
{
    if (args.size() != 1) {
        std::printf("%s", USAGE);
        return BROKEN;
    }
    kx::Panel panel;
    std::string why;
    std::string path = kx::module_path(args[0], places, "");
    if (!panel.load(path, why)) {
        std::printf("panelhost dump: %s: %s\n", kx::shown(path).c_str(), why.c_str());
        return BROKEN;
    }
    std::fputs(kx::dump(panel).c_str(), stdout);
    return PASSED;
}

}

int main(int argc, char **argv)
{
    // plain \n lines, as the terminal and the diff on the other side of Wine expect
    _setmode(_fileno(stdout), _O_BINARY);
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    kx::Places places;
    places.dist = "dist";
    if (args.size() >= 2 && args[0] == "--dist") {
        places.dist = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        std::printf("%s", USAGE);
        return BROKEN;
    }

    // As on a complete installation, the search finds GaugeSound (the
    // version that reports TerminateSounds) until a script says otherwise.
    std::string why;
    if (!kx::Panel::choose_sound(kx::Sound::present, why)) {
        std::printf("panelhost: %s\n", why.c_str());
        return BROKEN;
    }

    std::string command = args[0];
    args.erase(args.begin());
    if (command == "run" && !args.empty())
        return run_files(args, places);
    if (command == "--one" && args.size() == 1)
        return kx::run_scenario(args[0], places);
    if (command == "render")
        return render_module(args, places);
    if (command == "dump")
        return dump_module(args, places);
    if (command == "live") {
        _setmode(_fileno(stdin), _O_BINARY);
        return kx::run_live(args, places);
    }
    std::printf("%s", USAGE);
    return BROKEN;
}
