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

extern const Name name_rows[];
extern const size_t name_row_count;

namespace {

// Only this much of an unknown name counts, so that a line of garbage
// costs no more than a name.
constexpr size_t COMPARED = 64;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lowered(std::string_view s)
{
    std::string out(s.substr(0, COMPARED));
    for (char &c : out)
        c = lower(c);
    return out;
}

}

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

const Name *find_number(Kind kind, uint32_t number)
{
    for (const Name &n : all_names())
        if (n.kind == kind && n.number == number)
            return &n;
    return nullptr;
}

size_t edit_distance(std::string_view a, std::string_view b)
{
    // Three rows of the optimal string alignment table: before last, last, this.
    std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        last[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::vector<const Name *> nearest_names(std::string_view unknown, size_t count, std::optional<Kind> kind)
{
    std::string key = lowered(unknown);
    std::vector<std::string_view> words;
    for (size_t at = 0; at < key.size();) {
        size_t end = key.find_first_of("_- .", at);
        if (end == std::string::npos)
            end = key.size();
        if (end > at)
            words.push_back(std::string_view(key).substr(at, end - at));
        at = end + 1;
    }
    struct Ranked {
        bool contains;          // the whole key is in the name
        size_t words;           // how many of its words are
        size_t distance;
        const Name *name;
    };
    std::vector<Ranked> ranked;
    for (const Name &n : all_names()) {
        if (kind && n.kind != *kind)
            continue;
        std::string_view name = n.name;
        bool contains = !key.empty() && name.find(key) != std::string_view::npos;
        size_t held = 0;
        for (std::string_view w : words)
            held += name.find(w) != std::string_view::npos;
        // a name holding the key is as far from it as it is longer
        size_t distance = contains ? name.size() - key.size() : edit_distance(key, name);
        ranked.push_back({contains, held, distance, &n});
    }
    // stable: ties stay in table order
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.contains != b.contains)
            return a.contains;
        if (a.words != b.words)
            return a.words > b.words;
        return a.distance < b.distance;
    });
    std::vector<const Name *> out;
    for (size_t i = 0; i < ranked.size() && i < count; i++)
        out.push_back(ranked[i].name);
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
    if (std::strtod(buf, nullptr) != v)
        std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}
