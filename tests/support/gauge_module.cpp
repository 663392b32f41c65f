#include "gauge_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>

#include "journal.h"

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
    for (size_t i = 1; i < chain_.size(); i++) {
        switch (chain_[i]->element_type) {
        case ELEMENT_TYPE_SLIDER:
        case ELEMENT_TYPE_MOVING_IMAGE:
            value(i, 'x');
            value(i, 'y');
            break;
        case ELEMENT_TYPE_SPRITE:
            value(i, 'x');
            value(i, 'y');
            value(i, 'r');
            break;
        case ELEMENT_TYPE_NEEDLE:
        case ELEMENT_TYPE_ICON:
            value(i);
            break;
        default:
            break;
        }
    }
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
    switch (e->element_type) {
    case ELEMENT_TYPE_NEEDLE: {
        auto &n = *reinterpret_cast<ELEMENT_NEEDLE *>(e);
        refresh(n.source_var);
        return n.update_cb(&n);
    }
    case ELEMENT_TYPE_ICON: {
        auto &n = *reinterpret_cast<ELEMENT_ICON *>(e);
        refresh(n.source_var);
        return n.update_cb(&n);
    }
    case ELEMENT_TYPE_SLIDER: {
        auto &s = *reinterpret_cast<ELEMENT_SLIDER *>(e);
        refresh(s.source_var_x);
        refresh(s.source_var_y);
        return axis == 'x' ? s.update_x_cb(&s) : s.update_y_cb(&s);
    }
    case ELEMENT_TYPE_MOVING_IMAGE: {
        auto &m = *reinterpret_cast<ELEMENT_MOVING_IMAGE *>(e);
        refresh(m.source_var_x);
        refresh(m.source_var_y);
        return axis == 'x' ? m.update_x_cb(&m) : m.update_y_cb(&m);
    }
    case ELEMENT_TYPE_SPRITE: {
        auto &s = *reinterpret_cast<ELEMENT_SPRITE *>(e);
        refresh(s.source_var_x);
        refresh(s.source_var_y);
        refresh(s.source_var_0);
        return axis == 'x' ? s.update_x_cb(&s) : axis == 'y' ? s.update_y_cb(&s) : s.update_0_cb(&s);
    }
    default:
        fail("element " + std::to_string(i) + " has no value callback");
    }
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
