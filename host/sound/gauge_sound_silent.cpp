/*
 * GaugeSound without "TerminateSounds": it loads and unloads like the real
 * library, but a module that looks the entry point up finds nothing.  Its
 * one entry point has another name, so the library is a real one.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" {

__declspec(dllexport) int __stdcall SoundVersion(void)
{
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

}
