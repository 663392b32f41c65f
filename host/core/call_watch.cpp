// The watch on the calls into the modules; see process.h.  One thread of
// the host's own looks at the call under way ten times a second; the call
// itself is told by two stores, so a frame costs nothing more.
#include "process.h"

#include "gauge.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>

#include <thread>
#endif

namespace kx {

namespace {

struct Call {
    std::atomic<const char *> module{nullptr};
    std::atomic<const char *> what{nullptr};
    std::atomic<int32_t> id{-1};
    std::atomic<uint64_t> since{0};     // 1 + ms of the monotonic clock at its start; 0: no call
};

Call call;
void (*on_end)() = nullptr;
std::atomic<bool> watching{false};

uint64_t now_ms()
{
#ifdef _WIN32
    return GetTickCount64();
#else
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
#endif
}

const char *service_name(int32_t id)
{
    switch (id) {
    case PANEL_SERVICE_PRE_INITIALIZE: return " for pre-initialise (4)";
    case PANEL_SERVICE_PRE_UPDATE: return " for pre-update (6)";
    case PANEL_SERVICE_PRE_DRAW: return " for pre-draw (10)";
    case PANEL_SERVICE_PRE_KILL: return " for pre-kill (12)";
    default: return "";
    }
}

/* The line, then the process ends at once, status 2: no module's code runs
 * again (a module looping in its entry routine holds the loader's lock,
 * which an orderly exit would wait for). */
[[noreturn]] void end_with(const char *outcome)
{
    std::string line = call_line(outcome);
    if (line.empty())
        line = std::string("the host ") + outcome;
    if (on_end != nullptr)
        on_end();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 2);
#endif
    _exit(2);
}

void look()
{
    for (;;) {
#ifdef _WIN32
        Sleep(100);
#else
        usleep(100000);
#endif
        uint64_t since = call.since.load();
        if (since != 0 && now_ms() + 1 > since + CALL_LIMIT_MS) {
            char outcome[64];
            std::snprintf(outcome, sizeof outcome, "did not return within %u s", CALL_LIMIT_MS / 1000);
            end_with(outcome);
        }
    }
}

#ifdef _WIN32
std::atomic<bool> running{false};

DWORD WINAPI looking(void *)
{
    running.store(true);
    look();
    return 0;
}

LONG WINAPI crashed(EXCEPTION_POINTERS *e)
{
    char outcome[64];
    std::snprintf(outcome, sizeof outcome, "crashed (exception 0x%08lX)",
                  static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode));
    end_with(outcome);
}
#endif

}

void watch_calls(void (*ended)())
{
    on_end = ended;
    if (watching.exchange(true))
        return;
#ifdef _WIN32
    // no dialog and no debugger's register dump: the line and status 2
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(crashed);
    HANDLE t = CreateThread(nullptr, 0, looking, nullptr, 0, nullptr);
    if (t == nullptr)
        return;
    CloseHandle(t);
    // A thread starts under the loader's lock, which a module looping in
    // its entry routine holds for good: the watch runs before any module
    // loads, or it would never start.
    for (int i = 0; i < 5000 && !running.load(); i++)
        Sleep(1);
#else
    std::thread(look).detach();
#endif
}

void call_begun(const char *module, const char *what, int32_t id)
{
    call.module.store(module);
    call.what.store(what);
    call.id.store(id);
    call.since.store(now_ms() + 1);
}

void call_done()
{
    call.since.store(0);
}

std::string call_line(const char *outcome)
{
    if (call.since.load() == 0)
        return {};
    const char *module = call.module.load();
    const char *what = call.what.load();
    return std::string(module != nullptr && *module ? module : "a module") + ": " + (what ? what : "a call") +
           service_name(call.id.load()) + " " + outcome;
}

}
