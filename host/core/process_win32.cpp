// The host's process and the sound library; see process.h.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>

#include "files.h"
#include "process.h"

#include <algorithm>

namespace kx {

namespace {

uint32_t terminations;

std::string exe_folder()
{
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    std::string folder = folder_of(to_utf8(path, n < sizeof path / sizeof path[0] ? n : 0));
    return folder.empty() ? std::string(".") : folder;
}

}

std::string last_error()
{
    DWORD code = GetLastError();
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             text, sizeof text / sizeof text[0], nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L'.'))
        n--;
    return "error " + std::to_string(code) + (n ? ": " + to_utf8(text, n) : std::string());
}

}

/* The test versions of GaugeSound call this from their TerminateSounds,
 * found through the program's own export table, so the host counts the
 * calls without holding the library itself. */
extern "C" __declspec(dllexport) void kx_host_sound_terminated(void)
{
    kx::terminations++;
}

namespace kx {

// ---- the sound library --------------------------------------------------

/* The two test libraries live in folders of their own beside the program,
 * with an empty third for none: the system's search finds GaugeSound in
 * the folder SetDllDirectory names.  The host loads it itself only when a
 * script makes the process an outside holder of it (take_sound). */
bool choose_sound(Sound which, std::string &why)
{
    const char *folder = which == Sound::present ? "present" : which == Sound::no_terminate ? "no-terminate" : "absent";
    std::string dir = in_folder(folder, in_folder("sound", exe_folder()));
    std::wstring wide;
    if (!to_wide(dir, wide) || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        why = "no folder " + dir;
        return false;
    }
    if (!SetDllDirectoryW(wide.c_str())) {
        why = "SetDllDirectory " + dir + ": " + last_error();
        return false;
    }
    return true;
}

bool take_sound(std::string &why)
{
    if (LoadLibraryW(L"GaugeSound") == nullptr) {
        why = "no GaugeSound to take: " + last_error();
        return false;
    }
    return true;
}

bool give_sound(std::string &why)
{
    HMODULE library = GetModuleHandleW(L"GaugeSound");
    if (library == nullptr || !FreeLibrary(library)) {
        why = "cannot give GaugeSound back: " + (library == nullptr ? std::string("it is not loaded") : last_error());
        return false;
    }
    return true;
}

bool sound_loaded()
{
    return GetModuleHandleW(L"GaugeSound") != nullptr;
}

uint32_t terminate_calls()
{
    return terminations;
}

// ---- the process --------------------------------------------------------

/* The modules from a snapshot of the process; the handles from the
 * system's table of open handles, since Wine's GetProcessHandleCount
 * answers 0.  The snapshot's own handle is closed before the count. */
bool process_state(ProcessState &out, std::string &why)
{
    out = {};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        why = "cannot list the process's modules (" + last_error() + ")";
        return false;
    }
    MODULEENTRY32 m = {};
    m.dwSize = sizeof m;
    for (BOOL more = Module32First(snapshot, &m); more; more = Module32Next(snapshot, &m))
        out.modules.push_back(m.szExePath);
    CloseHandle(snapshot);
    std::sort(out.modules.begin(), out.modules.end());

    struct Entry {                      // SYSTEM_HANDLE_TABLE_ENTRY_INFO
        USHORT process;
        USHORT creator;
        UCHAR type;
        UCHAR attributes;
        USHORT handle;
        PVOID object;
        ULONG access;
    };
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    typedef LONG(NTAPI * Query)(ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    const LONG TOO_SMALL = static_cast<LONG>(0xC0000004);  // STATUS_INFO_LENGTH_MISMATCH
    std::vector<char> buffer(1 << 16);
    LONG status = TOO_SMALL;
    for (int tries = 0; query != nullptr && status == TOO_SMALL && tries < 8; tries++) {
        ULONG needed = 0;
        status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);  // SystemHandleInformation
        if (status == TOO_SMALL)
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    if (query == nullptr || status != 0) {
        why = "cannot count the process's handles";
        return false;
    }
    auto *table = reinterpret_cast<const Table *>(buffer.data());
    USHORT self = static_cast<USHORT>(GetCurrentProcessId());
    for (ULONG i = 0; i < table->count; i++)
        if (table->entries[i].process == self)
            out.handles++;
    return true;
}

}
