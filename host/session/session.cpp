// A panel session; see session.h.
#include "session.h"

namespace kx {

Session::Session()
{
    // a module alone is its gauge before it loads too: what is set and read
    // goes to the one store
    panel_.alone().share(store_);
    panel_.alone().after_call = [this](const std::vector<Event> &sent) { to_aircraft(sent); };
}

bool Session::open_module(const std::string &path, std::string &why)
{
    return panel_.load_module(path, store_, [this](const std::vector<Event> &sent) { to_aircraft(sent); }, why);
}

bool Session::open_panel(const std::string &path, const std::function<std::string(const std::string &)> &module_file,
                         std::string &why)
{
    if (!panel_.load(path, module_file, store_, why))
        return false;
    for (size_t i = 0; i < panel_.size(); i++)
        panel_.gauge(i).after_call = [this](const std::vector<Event> &sent) { to_aircraft(sent); };
    return true;
}

void Session::close() { panel_.unload(); }

void Session::set(uint32_t token, double value)
{
    // through the gauge, whose store every gauge shares
    panel_.alone().set(token, value);
}

void Session::press(int32_t x, int32_t y)
{
    hold_.pressed();
    panel_.press(x, y);
}

}
