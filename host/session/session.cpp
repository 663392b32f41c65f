// A panel session; see session.h.
#include "session.h"

namespace kx {

Session::Session()
{
    // a module alone is its gauge before it loads too: what is set and read
    // goes to the one store, what it sends to the aircraft
    panel_.alone().share(store_);
    panel_.sent = [this](size_t gauge, const std::vector<Event> &sent) { to_aircraft(gauge, sent); };
    panel_.alone().after_call = [this](const std::vector<Event> &sent) { to_aircraft(0, sent); };
}

void Session::to_aircraft(size_t gauge, const std::vector<Event> &sent)
{
    aircraft_.after_call(sent);
    if (heard)
        heard(gauge, panel_.gauge(gauge).calling_record(), sent);
}

bool Session::open_module(const std::string &path, std::string &why) { return panel_.load_module(path, store_, why); }

bool Session::open_panel(const std::string &path, const Panel::ModuleFile &module_file, std::string &why)
{
    return panel_.load(path, module_file, store_, why);
}

void Session::close() { panel_.unload(); }

void Session::set(uint32_t token, double value)
{
    // through the gauge, whose store every gauge shares
    panel_.alone().set(token, value);
}

Panel::Pressed Session::press(int32_t x, int32_t y)
{
    hold_.pressed();
    return panel_.press(x, y);
}

}
