/*
 * The native back end of the panel core: the native build of a module's
 * sources (NAME.so), opened with dlopen, its image the span of its loaded
 * segments, its bitmaps the files its resource script names
 * ("ID BITMAP "resources/..."" lines, read from the source tree, or
 * whole paths).  The native tests load the shipped gauges through it;
 * open_module(PATH) takes NAME.rc beside NAME.so as the resource script,
 * its paths from that folder, when there is one.
 */
#ifndef KX_HOST_MODULE_NATIVE_H
#define KX_HOST_MODULE_NATIVE_H

#include <map>
#include <string>

#include "loaded_module.h"

namespace kx {

class NativeModule : public LoadedModule {
public:
    /* Opens `library` afresh: a library already loaded is refused, since
     * its state would not be fresh.  `resources` is the module's resource
     * script and `root` the folder its paths start from; with no script the
     * module has no bitmaps.  ok() tells whether it opened, problem() why
     * not. */
    NativeModule(const std::string &library, const std::string &resources = "", const std::string &root = "");
    ~NativeModule() override;

    bool ok() const { return handle_ != nullptr; }
    const std::string &problem() const { return problem_; }

    bool inside(const void *p, size_t size) const override;
    void *symbol(const char *name) const override;
    bool bitmap(uint32_t id, Bitmap &out, std::string &why) const override;

private:
    std::string path_;
    void *handle_ = nullptr;
    uintptr_t begin_ = 0, end_ = 0;
    std::map<uint32_t, std::string> bitmaps_;  // resource id to file
    std::string problem_;
};

}

#endif
