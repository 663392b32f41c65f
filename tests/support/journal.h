// One record of every call a module makes to the world around it, in the
// order it made them: kernel services, panel services, sound library.
#pragma once
#include <string>
#include <vector>

namespace journal {
void add(std::string entry);
// Returns what has been recorded since the last take, and forgets it.
std::vector<std::string> take();
}
