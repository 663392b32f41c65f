// The nearest names; see nearest.h.
#include "nearest.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kx {

namespace {

// Only this much of an unknown name counts.
constexpr size_t COMPARED = 64;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = lower(c);
    return out;
}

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

std::vector<size_t> nearest(std::string_view unknown, const std::vector<std::string_view> &candidates, size_t count)
{
    std::string key = lowered(unknown.substr(0, COMPARED));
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
        size_t index;
    };
    std::vector<Ranked> ranked;
    for (size_t i = 0; i < candidates.size(); i++) {
        std::string name = lowered(candidates[i]);
        bool contains = !key.empty() && name.find(key) != std::string::npos;
        size_t held = 0;
        for (std::string_view w : words)
            held += name.find(w) != std::string::npos;
        // a name holding the key is as far from it as it is longer
        size_t distance = contains ? name.size() - key.size() : edit_distance(key, name);
        ranked.push_back({contains, held, distance, i});
    }
    // stable: ties stay in the candidates' order
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.contains != b.contains)
            return a.contains;
        if (a.words != b.words)
            return a.words > b.words;
        return a.distance < b.distance;
    });
    std::vector<size_t> out;
    for (size_t i = 0; i < ranked.size() && i < count; i++)
        out.push_back(ranked[i].index);
    return out;
}

}
