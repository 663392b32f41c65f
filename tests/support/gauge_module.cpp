/*
 * Runs one native gauge module inside the host's panel core and records what it asks of the panel
 * system. The constructor hands core_ a Calls back end and then copies out the element chain and
 * the child rectangles, which the later calls index. Service, frame, value and mouse calls go
 * through core_, while the back end's hooks write to the journal and to the owner's logs.
 */
#include "gauge_module.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "journal.h"
#include "kinds.h"
#include "mapping.h"
#include "module_native.h"

#ifndef KX_MODULE_DIR
#error "KX_MODULE_DIR names the folder of the native modules"
#endif

namespace {
[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what); }
}

// The native back end, telling the kernel double whose calls run and
// keeping what the module does through the service table; token 0 is a
// variable like any other, so that a callback reading a variable that is
// not its own shows.
class GaugeModule::Calls : public kx::NativeModule {
public:
    Calls(GaugeModule &owner, const std::string &path) : NativeModule(path), owner_(owner) {}

    // A stack, so that a nested call hands the kernel double back to the holder before it; each
    // entering() needs its left().
    void entering() override { calls_.push_back(std::make_unique<kernel::Calls>(owner_.holder_)); }
    void left() override { calls_.pop_back(); }
    bool zero_is_variable() const override { return true; }
    void looked_up(uint32_t token) override
    {
        journal::add("lookup_var " + std::to_string(token));
        owner_.lookups_.push_back(token);
    }
    void sent(uint32_t id, uint32_t value) override
    {
        char text[64];
        // The journal shows the value signed, so 0xFFFFFFFF reads as -1; events_ keeps it
        // unsigned.
        std::snprintf(text, sizeof text, "trigger_key_event 0x%X %d", id, static_cast<int>(value));
        journal::add(text);
        owner_.events_.push_back({id, value});
    }

private:
    GaugeModule &owner_;
    std::vector<std::unique_ptr<kernel::Calls>> calls_;
};

GaugeModule::GaugeModule(const std::string &name)
{
    std::string path = std::string(KX_MODULE_DIR) + "/" + name + ".so";
    auto module = std::make_unique<Calls>(*this, path);
    // Asked before the move below, which leaves `module` empty.
    if (!module->ok())
        fail(path + ": " + module->problem());
    std::string why;
    if (!core_.load(std::move(module), name + ".so", why))
        fail(path + ": " + why);
    for (const kx::Element &e : core_.elements)
        chain_.push_back(e.record);
    // Other record types are skipped, so with a child only at records 1 and 2, child 0 is record
    // 1.
    for (size_t i = 0; i < core_.mouse_records; i++) {
        if (core_.mouse[i].rect_type == MOUSE_RECT_CHILD) {
            rects_.push_back(&core_.mouse[i]);
            rect_records_.push_back(i);
        }
    }
}

GaugeModule::~GaugeModule() = default;

void GaugeModule::service(SINT32 id)
{
    core_.service(id);
}

void GaugeModule::frame()
{
    core_.frame();
}

double GaugeModule::value(size_t i, char axis)
{
    const kx::Element &e = core_.elements.at(i);
    const ELEMENT_KIND *kind = element_kind(e.kind);
    if (kind == nullptr || kind->axis_count == 0)
        fail("element " + std::to_string(i) + " has no value callback");
    // Every axis is refreshed, not just the one asked for, before the callback runs.
    for (const ELEMENT_AXIS &a : *kind)
        core_.refresh(axis_var(e.record, a));
    for (size_t a = 0; a < kind->axis_count; a++)
        if (kind->axes[a].name[0] == axis)
            return core_.call_axis(i, a);
    fail("element " + std::to_string(i) + ", " + kind->name + ", has no axis '" + axis + "'");
}

const MOUSERECT *GaugeModule::hit(int x, int y) const
{
    int32_t i = kx::hit_test(core_.mouse, core_.mouse_records, x, y);
    return i < 0 ? nullptr : &core_.mouse[i];
}

bool GaugeModule::click(int x, int y, FLAGS32 flags)
{
    int32_t i = kx::hit_test(core_.mouse, core_.mouse_records, x, y);
    if (i < 0)
        return false;
    // The function takes a point relative to its rectangle: a click at (15, 22) in a box at (10,
    // 20) passes (5, 2).
    const PIXBOX &b = core_.mouse[i].relative_box;
    core_.call_mouse(static_cast<size_t>(i), {x - b.x, y - b.y}, flags);
    return true;
}

BOOL32 GaugeModule::mouse(size_t i, int x, int y, FLAGS32 flags)
{
    return core_.call_mouse(rect_records_.at(i), {x, y}, flags);
}
