// The Win32 back end of the panel core: a .gau taken with LoadLibrary, its
// bitmaps read from its own resources; see loaded_module.h.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "files.h"
#include "loaded_module.h"
#include "process.h"

namespace kx {

namespace {

class Win32Module : public LoadedModule {
public:
    Win32Module(HMODULE m, std::string name) : module_(m), name_(std::move(name))
    {
        // The loader has checked the headers: the image runs SizeOfImage
        // bytes from the module's base.
        auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(m);
        auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(reinterpret_cast<const char *>(m) + dos->e_lfanew);
        begin_ = reinterpret_cast<uintptr_t>(m);
        end_ = begin_ + nt->OptionalHeader.SizeOfImage;
    }
    ~Win32Module() override
    {
        call_begun(name_.c_str(), "its entry routine (detach)");
        FreeLibrary(module_);
        call_done();
    }

    bool inside(const void *p, size_t size) const override
    {
        uintptr_t at = reinterpret_cast<uintptr_t>(p);
        return at >= begin_ && at <= end_ && size <= end_ - at;
    }

    void *symbol(const char *name) const override
    {
        return reinterpret_cast<void *>(GetProcAddress(module_, name));
    }

    bool bitmap(uint32_t id, Bitmap &out, std::string &why) const override
    {
        HRSRC r = FindResourceA(module_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
        if (r == nullptr) {
            why = "no such bitmap resource";
            return false;
        }
        HGLOBAL g = LoadResource(module_, r);
        const void *data = g ? LockResource(g) : nullptr;
        if (data == nullptr) {
            why = "cannot load the resource";
            return false;
        }
        return decode_dib(static_cast<const uint8_t *>(data), SizeofResource(module_, r), out, why);
    }

private:
    HMODULE module_;
    std::string name_;                  // its file's name, for the watch on its entry routine
    uintptr_t begin_ = 0, end_ = 0;     // the module as mapped
};

}

std::unique_ptr<LoadedModule> open_module(const std::string &path, std::string &why)
{
    // The system's search for a relative path starts in the folder that
    // SetDllDirectory names, not here.
    std::string full;
    std::wstring wide;
    if (!absolute_path(path, full, why))
        return nullptr;
    if (!to_wide(full, wide)) {
        why = "its path is not UTF-8";
        return nullptr;
    }
    std::string name = file_name(full);
    call_begun(name.c_str(), "its entry routine (attach)");
    HMODULE m = LoadLibraryW(wide.c_str());
    call_done();
    if (m == nullptr) {
        why = "cannot load it (" + last_error() + ")";
        return nullptr;
    }
    return std::make_unique<Win32Module>(m, name);
}

}
