#include "gauge_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>

#include "journal.h"
#include "kinds.h"

#ifndef KX_MODULE_DIR
#error "KX_MODULE_DIR names the folder of the native modules"
#endif

GaugeModule *GaugeModule::current_ = nullptr;

namespace {
[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what); }
}

GaugeModule::GaugeModule(const std::string &name) : path_(std::string(KX_MODULE_DIR) + "/" + name + ".so")
{
    if (dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr)
        fail(path_ + " is still loaded: its state would not be fresh");
    library_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr)
        fail(std::string("cannot load ") + dlerror());
    linkage_ = static_cast<GAUGESLINKAGE *>(dlsym(library_, "Linkage"));
    imports_ = static_cast<IMPORT_TABLE *>(dlsym(library_, "ImportTable"));
    if (linkage_ == nullptr || imports_ == nullptr)
        fail(path_ + " lacks Linkage or ImportTable");
    panels_ = {.lookup_var = lookup_var, .trigger_key_event = trigger_key_event};
    imports_->panels.fn_ptr = &panels_;

    for (ELEMENT_HEADER *e = header().elements_list[0]; e != nullptr;
         e = e->next_element ? e->next_element[0] : nullptr) {
        if (chain_.size() > 64)
            fail("the element chain does not end");
        chain_.push_back(e);
    }
    for (const MOUSERECT *r = header().mouse_rect; r && r->rect_type != MOUSE_RECT_EOL; r++) {
        if (r->rect_type == MOUSE_RECT_CHILD)
            rects_.push_back(r);
    }
}

GaugeModule::~GaugeModule()
{
    dlclose(library_);
    if (dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr)
        std::fprintf(stderr, "%s stayed loaded after dlclose\n", path_.c_str());
}

void GaugeModule::service(SINT32 id)
{
    Calling calling(this);
    header().gauge_callback(&header(), id, 0);
}

void GaugeModule::frame()
{
    update();
    for (size_t i = 1; i < chain_.size(); i++)
        if (const ELEMENT_KIND *kind = element_kind(chain_[i]->element_type))
            for (const ELEMENT_AXIS &axis : *kind)
                value(i, axis.name[0]);
    draw();
}

void GaugeModule::refresh(MODULE_VAR &var)
{
    auto it = store_.find(var.id);
    var.var_value.n = it == store_.end() ? 0.0 : it->second;
}

double GaugeModule::value(size_t i, char axis)
{
    Calling calling(this);
    ELEMENT_HEADER *e = chain_.at(i);
    const ELEMENT_KIND *kind = element_kind(e->element_type);
    if (kind == nullptr || kind->axis_count == 0)
        fail("element " + std::to_string(i) + " has no value callback");
    for (const ELEMENT_AXIS &a : *kind)
        refresh(axis_var(e, a));
    for (const ELEMENT_AXIS &a : *kind)
        if (a.name[0] == axis)
            return axis_call(e, *kind, a);
    fail("element " + std::to_string(i) + ", " + kind->name + ", has no axis '" + axis + "'");
}

const MOUSERECT *GaugeModule::hit(int x, int y) const
{
    for (const MOUSERECT *r : rects_) {
        const PIXBOX &b = r->relative_box;
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
            return r;
    }
    return nullptr;
}

bool GaugeModule::click(int x, int y, FLAGS32 flags)
{
    const MOUSERECT *r = hit(x, y);
    if (r == nullptr)
        return false;
    PIXPOINT p = {x - r->relative_box.x, y - r->relative_box.y};
    Calling calling(this);
    r->mouse_function(&p, flags);
    return true;
}

BOOL32 GaugeModule::mouse(size_t i, int x, int y, FLAGS32 flags)
{
    PIXPOINT p = {x, y};
    Calling calling(this);
    return rects_.at(i)->mouse_function(&p, flags);
}

void KXCALL GaugeModule::lookup_var(MODULE_VAR *var)
{
    journal::add("lookup_var " + std::to_string(var->id));
    current_->lookups_.push_back(var->id);
    current_->refresh(*var);
}

BOOL32 KXCALL GaugeModule::trigger_key_event(UINT32 event_id, UINT32 value)
{
    char text[64];
    std::snprintf(text, sizeof text, "trigger_key_event 0x%X %d", event_id, static_cast<int>(value));
    journal::add(text);
    current_->events_.push_back({event_id, value});
    return 1;
}
