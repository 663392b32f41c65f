// Names in the host's input under the fuzzer: the words of the input (split
// at blanks and line ends, as every reader of the host splits its lines)
// resolved as tokens and as events, and the nearest names of each.  A word
// resolves just when it is a name of that kind or a number the host takes,
// to that row's number or to the number; any other word gives one
// printable line, bounded however long the word.  The nearest names are at most as many as
// asked, of the kind asked, none twice, a name itself first; the edit
// distance they rank by is 0 exactly between words equal but for case, the
// same both ways, and at most the longer word's length.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft.h"
#include "reader_checks.h"

namespace {

using fuzz::check;

constexpr size_t MOST = 300;    // bytes in a message: a long word is cut at 40
// words of an input looked at: a word that no name is costs its nearest
// names, a few hundred microseconds under the sanitizers
constexpr size_t WORDS = 4;
constexpr size_t COMPARED = 64; // bytes of two words whose distance is checked

void check_resolve(std::string_view word, kx::Kind kind)
{
    const char *shown = kind == kx::Kind::token ? "token" : "event";
    std::string w(word.substr(0, 80));
    uint32_t number = 0xDEADBEEF;
    std::string error;
    bool resolved = kx::resolve(word, kind, number, error);

    long long v = -1;
    bool numeric = !word.empty() && ((word[0] >= '0' && word[0] <= '9') || word[0] == '-' || word[0] == '+');
    bool is_number = numeric && kx::read_integer(word, v) && v >= 0 && v <= 0xFFFFFFFFLL;
    const kx::Name *row = numeric ? nullptr : kx::find_name(word);
    bool is_name = row != nullptr && row->kind == kind;
    check(resolved == (is_number || is_name), "%s %s %s", w.c_str(), resolved ? "resolved" : "refused", shown);
    if (resolved) {
        check(error.empty(), "%s resolved with a message: %s", w.c_str(), error.c_str());
        uint32_t want = is_number ? static_cast<uint32_t>(v) : row->number;
        check(number == want, "%s resolved as %s %u, not %u", w.c_str(), shown, number, want);
        std::string back = kind == kx::Kind::token ? kx::shown_token(number) : kx::shown_event(number);
        check(!is_name || back.find(std::string("(") + row->name + ")") != std::string::npos,
              "%s %u shown as %s", shown, number, back.c_str());
        return;
    }
    check(!error.empty() && error.size() <= MOST && fuzz::is_printable(error),
          "%s refused as a %s with the message: %.400s", w.c_str(), shown, error.c_str());
}

void check_nearest(std::string_view word, kx::Kind kind, size_t count)
{
    std::vector<const kx::Name *> nearest = kx::nearest_names(word, count, kind);
    size_t of_kind = 0;
    for (const kx::Name &n : kx::all_names())
        of_kind += n.kind == kind;
    check(nearest.size() == std::min(count, of_kind), "%zu nearest names, %zu asked of %zu", nearest.size(), count,
          of_kind);
    for (size_t i = 0; i < nearest.size(); i++) {
        check(nearest[i]->kind == kind, "a nearest name of the other kind: %s", nearest[i]->name);
        for (size_t j = 0; j < i; j++)
            check(nearest[i] != nearest[j], "%s among the nearest twice", nearest[i]->name);
    }
    const kx::Name *row = kx::find_name(word);
    check(count == 0 || row == nullptr || row->kind != kind || nearest[0] == row,
          "the nearest name to %s is %s", row ? row->name : "", nearest.empty() ? "" : nearest[0]->name);
}

void check_distance(std::string_view a, std::string_view b)
{
    a = a.substr(0, COMPARED), b = b.substr(0, COMPARED);
    size_t ab = kx::edit_distance(a, b), ba = kx::edit_distance(b, a);
    check(ab == ba, "the distance is %zu one way and %zu the other", ab, ba);
    check(ab <= std::max(a.size(), b.size()), "a distance of %zu between words of %zu and %zu bytes", ab, a.size(),
          b.size());
    check((ab == 0) == fuzz::same_but_case(a, b), "a distance of %zu between %.64s and %.64s", ab,
          std::string(a).c_str(), std::string(b).c_str());
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string_view> words;
    for (size_t at = 0; at < text.size() && words.size() < WORDS;) {
        size_t end = text.find_first_of(" \t\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    for (size_t i = 0; i < words.size(); i++) {
        check_resolve(words[i], kx::Kind::token);
        check_resolve(words[i], kx::Kind::event);
        check_nearest(words[i], i % 2 == 0 ? kx::Kind::token : kx::Kind::event, (words[i].size() + i) % 5);
        check_distance(words[i], words[(i + 1) % words.size()]);
    }
    check_resolve("", kx::Kind::token);
    return 0;
}
