// The tokens a loaded gauge reads, for the host's warning on a token that
// no loaded gauge reads; see read_tokens.h.
#include "read_tokens.h"
#include "files.h"

#include "kinds.h"

namespace kx {

namespace {

/* The module's name as the table of names lists it: the file's name
 * without its folder and extension. */
std::string module_name(const std::string &file)
{
    std::string name = file_name(file);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool listed(const char *gauges, const std::string &module)
{
    std::string list = std::string(",") + gauges + ",";
    return !module.empty() && list.find("," + module + ",") != std::string::npos;
}

}

void add_element_tokens(const Gauge &g, ReadTokens &read)
{
    for (const Element &e : g.elements) {
        const ELEMENT_KIND *kind = element_kind(e.kind);
        for (size_t a = 0; kind != nullptr && a < kind->axis_count; a++)
            read.insert(axis_var(e.record, kind->axes[a]).id);
    }
    read.erase(0);
}

void add_read_tokens(const Gauge &g, ReadTokens &read)
{
    add_element_tokens(g, read);
    read.insert(g.looked_up.begin(), g.looked_up.end());
    std::string module = module_name(g.file_name);
    for (const Name &row : all_names())
        if (row.kind == Kind::token && listed(row.gauges, module))
            read.insert(row.number);
    read.erase(0);
}

}
