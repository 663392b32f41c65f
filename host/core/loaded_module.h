/*
 * A gauge module as it is loaded into the process, seen through the three
 * things the panel core asks of it: where its image lies, its exported
 * symbols by name and its bitmaps by resource id.  The Win32 back end
 * (module_win32.cpp) takes a .gau with LoadLibrary and reads its resources;
 * the native one (module_native.h) opens a native build of the same sources
 * with dlopen and reads the bitmaps its resource script names.
 *
 * The back end is also told of every call the core makes into the module's
 * code and of what the module does through the service table during it, so
 * that a test back end can say whose calls they are (tests/support) and the
 * bench can count what they cost (bench/frame_bench.cpp).  A back end may
 * also make token 0 a variable like any other.
 */
#ifndef KX_HOST_LOADED_MODULE_H
#define KX_HOST_LOADED_MODULE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "bitmap.h"

namespace kx {

class LoadedModule {
public:
    virtual ~LoadedModule() = default;

    /* Whether the `size` bytes at `p` lie in the module's image. */
    virtual bool inside(const void *p, size_t size) const = 0;
    /* The exported symbol, or null. */
    virtual void *symbol(const char *name) const = 0;
    /* Bitmap resource `id` (1 to 0xFFFF) decoded, or false with the reason. */
    virtual bool bitmap(uint32_t id, Bitmap &out, std::string &why) const = 0;

    /* Around each call into the module's code, in pairs. */
    virtual void entering() {}
    virtual void left() {}
    /* What the module did through the service table during a call. */
    virtual void looked_up(uint32_t) {}
    virtual void sent(uint32_t, uint32_t) {}

    /* Whether token 0 is a variable like any other, set and read through
     * the store.  To the panel it is none and reads 0; a test's back end
     * makes it one, so that a callback that reads a variable not its own
     * shows. */
    virtual bool zero_is_variable() const { return false; }
};

/* Opens the module at `path` with the build's own back end (Win32 in the
 * host); null with the reason when it cannot. */
std::unique_ptr<LoadedModule> open_module(const std::string &path, std::string &why);

}

#endif
