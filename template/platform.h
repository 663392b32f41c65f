/*
 * The four kernel services that keep the sound library loaded.  On Windows
 * they are the system's own; the native build declares them here and the
 * tests supply a kernel double that implements them.
 */
#ifndef KX_PLATFORM_H
#define KX_PLATFORM_H

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <stdint.h>

typedef struct kx_module *HMODULE;
typedef struct kx_module *HINSTANCE;
typedef int BOOL;
typedef uint32_t DWORD;
typedef void *LPVOID;
typedef intptr_t (*FARPROC)(void);
#define WINAPI
#define TRUE 1

extern "C" {
HMODULE LoadLibraryA(const char *name);
HMODULE GetModuleHandleA(const char *name);
FARPROC GetProcAddress(HMODULE module, const char *name);
BOOL    FreeLibrary(HMODULE module);
}
#endif

#endif
