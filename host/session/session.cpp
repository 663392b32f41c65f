// A panel session; see session.h.
#include "session.h"

namespace kx {

Session::Session()
{
    // The callback holds this session's address, so the session must stay where it was built;
    // deleting the copy constructor and copy assignment rules out moves as well.
    panel_.sent = [this](size_t gauge, const std::vector<Event> &sent) { to_aircraft(gauge, sent); };
}

void Session::to_aircraft(size_t gauge, const std::vector<Event> &sent)
{
    aircraft_.after_call(sent);
    if (heard)
        heard(gauge, panel_.gauge(gauge).calling_record(), sent);
}

bool Session::open_module(const std::string &path, std::string &why)
{
    size_t failed;
    // The path is both the module's name and, through a lookup that returns it unchanged, its
    // file; failed is dropped and only why reaches the caller.
    return panel_.open_modules({path}, [](const std::string &module) { return module; }, store_, why, failed);
}

bool Session::open_panel(const std::string &path, const Panel::ModuleFile &module_file, std::string &why)
{
    return panel_.load(path, module_file, store_, why);
}

void Session::close() { panel_.unload(); }

void Session::set(uint32_t token, double value)
{
    if (token != 0)
        store_[token] = value;
}

Panel::Pressed Session::press(int32_t x, int32_t y)
{
    hold_.pressed();
    return panel_.press(x, y);
}

}
