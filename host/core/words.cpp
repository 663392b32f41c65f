// Words, their quoting and numbers; see words.h.
#include "words.h"

#include <cmath>
#include <cstdlib>

namespace kx {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string column(size_t i) { return " at column " + std::to_string(i + 1); }

}

bool split_words(std::string_view line, Hash hash, std::vector<Word> &out, std::string &why)
{
    out.clear();
    for (size_t i = 0; i < line.size();) {
        if (blank(line[i])) {
            i++;
            continue;
        }
        if (hash == Hash::comment && line[i] == '#')
            break;
        Word w;
        w.at = i;
        if (line[i] == '"') {
            w.quoted = true;
            for (i++;; i++) {
                if (i >= line.size()) {
                    why = "a quote not closed" + column(w.at);
                    return false;
                }
                char c = line[i];
                if (c == '"')
                    break;
                if (c == '\\') {
                    if (i + 1 >= line.size() || (line[i + 1] != '"' && line[i + 1] != '\\')) {
                        why = "a backslash in quotes that is not \\\" or \\\\" + column(i);
                        return false;
                    }
                    c = line[++i];
                }
                w.text += c;
            }
            i++;
            if (i < line.size() && !blank(line[i]) && !(hash == Hash::comment && line[i] == '#')) {
                why = "a quoted word runs into the next" + column(i);
                return false;
            }
        } else {
            while (i < line.size() && !blank(line[i]) && !(hash == Hash::comment && line[i] == '#')) {
                if (line[i] == '"') {
                    why = "a quote inside a word (quote the whole word)" + column(i);
                    return false;
                }
                w.text += line[i++];
            }
        }
        w.end = i;
        out.push_back(std::move(w));
    }
    return true;
}

std::vector<std::string> texts(const std::vector<Word> &words)
{
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const Word &w : words)
        out.push_back(w.text);
    return out;
}

std::string quote_word(std::string_view word)
{
    if (!word.empty() && word.find_first_of(" \t\"#") == std::string_view::npos)
        return std::string(word);
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string join_words(const std::vector<std::string> &words)
{
    std::string out;
    for (size_t i = 0; i < words.size(); i++) {
        if (i > 0)
            out += ' ';
        out += quote_word(words[i]);
    }
    return out;
}

std::string_view skip_bom(std::string_view text)
{
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

bool read_integer(std::string_view s, long long &out)
{
    size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    bool negative = !s.empty() && s[0] == '-';
    unsigned base = 10;
    if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size() || s.size() - i > 16)
        return false;
    long long v = 0;
    for (; i < s.size(); i++) {
        char c = s[i];
        unsigned d = c >= '0' && c <= '9'                 ? static_cast<unsigned>(c - '0')
                   : base == 16 && c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                   : base == 16 && c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                        : 99;
        if (d >= base)
            return false;
        v = v * base + d;
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    out = negative ? -v : v;
    return true;
}

bool read_token(std::string_view s, uint32_t &out)
{
    long long v;
    if (!read_integer(s, v) || v < 0)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool read_value(std::string_view s, double &out)
{
    if (s == "nan" || s == "+nan" || s == "-nan") {
        out = std::nan("");
        return true;
    }
    long long v;
    if (read_integer(s, v)) {
        out = v == 0 && s[0] == '-' ? -0.0 : static_cast<double>(v);
        return true;
    }
    if (s.empty() || s.find_first_of("xX") != std::string_view::npos)
        return false;
    std::string copy(s);
    char *end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size();
}

bool read_decimal(std::string_view s, int32_t lo, int32_t hi, int32_t &out)
{
    long long v;
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string_view::npos ||
        !read_integer(s, v) || v < lo || v > hi)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool read_finite(std::string_view s, double &out)
{
    double v;
    if (s.empty() || s.size() > 40 || s.find_first_not_of("0123456789+-.eE") != std::string_view::npos ||
        !read_value(s, v) || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

}
