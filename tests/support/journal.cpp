/*
 * One process-wide list backs both functions; take() leaves it empty behind it.
 */
#include "journal.h"

#include <utility>

namespace {
std::vector<std::string> entries;
}

namespace journal {
void add(std::string entry) { entries.push_back(std::move(entry)); }
std::vector<std::string> take() { return std::exchange(entries, {}); }
}
