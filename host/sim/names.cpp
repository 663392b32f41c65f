// Looking up the table of names; see names.h.  The rows themselves are
// generated from host/names.tsv at build time (names_table.cpp).
#include "names.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kx {

// The extern is needed: a const at namespace scope is otherwise private to its own source file,
// and the rows are defined in another.
extern const Name name_rows[];
extern const size_t name_row_count;

std::span<const Name> all_names()
{
    return {name_rows, name_row_count};
}

const Name *find_name(std::string_view name)
{
    for (const Name &n : all_names())
        if (name == n.name)
            return &n;
    return nullptr;
}

// The kind is part of the key, so a token and an event may share a number.
const Name *find_number(Kind kind, uint32_t number)
{
    for (const Name &n : all_names())
        if (n.kind == kind && n.number == number)
            return &n;
    return nullptr;
}

std::vector<const Name *> nearest_names(std::string_view unknown, size_t count, std::optional<Kind> kind)
{
    // The two lists run in parallel, so an index that nearest() returns for a name also finds its
    // row.
    std::vector<const Name *> rows;
    std::vector<std::string_view> names;
    for (const Name &n : all_names())
        if (!kind || n.kind == *kind) {
            rows.push_back(&n);
            names.push_back(n.name);
        }
    std::vector<const Name *> out;
    for (size_t i : nearest(unknown, names, count))
        out.push_back(rows[i]);
    return out;
}

std::string number_text(double v)
{
    if (v != v)
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    // 0.1 reads back from 15 digits and prints as "0.1"; the sum 0.1 + 0.2 would print as "0.3", a
    // different double, so it gets 17 digits.
    if (std::strtod(buf, nullptr) != v)
        std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}
