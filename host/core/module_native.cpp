// The native back end of the panel core; see module_native.h.
#include "module_native.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "files.h"
#include "words.h"

namespace kx {

namespace {

// Opens a shared library with dlopen, works out the address range its segments cover and reads the
// resource script into a map from bitmap id to file. The constructor does this once, and inside(),
// symbol() and bitmap() then answer from what it stored. A failed open leaves handle_ null and a
// reason in problem_, so ok() has to be checked before the module is used, as open_module does.
struct Span {
    uintptr_t base;
    uintptr_t begin, end;
};

/* The span of the loaded segments of the object loaded at `base`. */
int find_span(struct dl_phdr_info *info, size_t, void *data)
{
    Span &s = *static_cast<Span *>(data);
    // The callback runs for one loaded object after another; returning 0 moves on to the next,
    // anything else ends the walk.
    if (info->dlpi_addr != s.base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        uintptr_t from = info->dlpi_addr + ph.p_vaddr, to = from + ph.p_memsz;
        // A zero begin means no segment yet. Segments at 0x1000 (0x200 bytes) and 0x3000 (0x100
        // bytes) give 0x1000 to 0x3100, gap included.
        s.begin = s.begin == 0 ? from : std::min(s.begin, from);
        s.end = std::max(s.end, to);
    }
    return s.begin != 0;
}

}

NativeModule::NativeModule(const std::string &library, const std::string &resources, const std::string &root)
    : path_(library)
{
    if (dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        problem_ = "it is still loaded: its state would not be fresh";
        return;
    }
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *e = dlerror();
        problem_ = std::string("cannot load it (") + (e ? e : "?") + ")";
        return;
    }
    struct link_map *map = nullptr;
    Span span = {0, 0, 0};
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        span.base = map->l_addr;
        dl_iterate_phdr(find_span, &span);
    }
    begin_ = span.begin;
    end_ = span.end;
    if (resources.empty())
        return;
    // ID BITMAP "FILE" lines of the resource script
    std::string text, why;
    if (!read_file(resources, 1u << 20, text, why))
        return;
    std::string_view all = skip_bom(text);
    for (size_t at = 0; at < all.size();) {
        size_t stop = std::min(all.find('\n', at), all.size());
        std::string_view line = all.substr(at, stop - at);
        at = stop + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::vector<Word> words;
        uint32_t id;
        if (!split_words(line, Hash::letter, words, why) || words.size() < 3 || words[1].text != "BITMAP" ||
            !words[2].quoted || words[2].text.empty() || !read_token(words[0].text, id))
            continue;
        bitmaps_[id] = in_folder(words[2].text, root);
    }
}

NativeModule::~NativeModule()
{
    if (handle_ == nullptr)
        return;
    dlclose(handle_);
    if (dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr)
        std::fprintf(stderr, "%s stayed loaded after dlclose\n", path_.c_str());
}

bool NativeModule::inside(const void *p, size_t size) const
{
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    // Comparing size with the room left avoids overflow in at + size. With an end of 0x3100,
    // address 0x30F0 allows at most 0x10 bytes.
    return at >= begin_ && at <= end_ && size <= end_ - at;
}

void *NativeModule::symbol(const char *name) const
{
    return dlsym(handle_, name);
}

/* A bitmap file is its file header (14 bytes) and the resource's bytes. */
bool NativeModule::bitmap(uint32_t id, Bitmap &out, std::string &why) const
{
    auto it = bitmaps_.find(id);
    if (it == bitmaps_.end()) {
        why = "no such bitmap resource";
        return false;
    }
    std::string bytes;
    constexpr size_t FILE_HEADER = 14;
    if (!read_file(it->second, 64u << 20, bytes, why) || bytes.size() <= FILE_HEADER) {
        why = "cannot read " + it->second;
        return false;
    }
    return decode_dib(reinterpret_cast<const uint8_t *>(bytes.data()) + FILE_HEADER, bytes.size() - FILE_HEADER, out,
                      why);
}

std::unique_ptr<LoadedModule> open_module(const std::string &path, std::string &why)
{
    // the resource script beside the library, when there is one
    std::string script = path;
    if (script.size() > 3 && script.compare(script.size() - 3, 3, ".so") == 0)
        script.resize(script.size() - 3);
    script += ".rc";
    std::string folder = folder_of(script);
    auto m = std::make_unique<NativeModule>(path, may_exist(script) ? script : "", folder.empty() ? "." : folder);
    if (!m->ok()) {
        why = m->problem();
        return nullptr;
    }
    return m;
}

}
