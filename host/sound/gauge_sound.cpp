/*
 * GaugeSound as the panel host's tests need it: a library whose
 * TerminateSounds plays no sound and only tells the host that it was
 * called, through the function the host program exports.  The library
 * holds no reference on anything.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

typedef void (*NOTIFY)(void);

extern "C" {

__declspec(dllexport) void __stdcall TerminateSounds(void)
{
    FARPROC notify = GetProcAddress(GetModuleHandleA(nullptr), "kx_host_sound_terminated");
    if (notify != nullptr)
        reinterpret_cast<NOTIFY>(reinterpret_cast<void (*)(void)>(notify))();
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

}
