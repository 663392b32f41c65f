// Reading and rewriting panel files; see panel_file.h.
#include "panel_file.h"

#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

struct Token {
    size_t at, end;                     // byte offsets in the line
};

bool is_space(char c) { return c == ' ' || c == '\t'; }

bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

namespace {

/* A whole number lo..hi written in decimal digits only. */
bool number(std::string_view word, int32_t lo, int32_t hi, int32_t &out)
{
    if (word.empty() || word.size() > 9)
        return false;
    int64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

/* One line being read: its text without the line end, its words. */
struct Line {
    std::string_view text;
    std::vector<Token> words;

    std::string_view word(size_t k) const { return text.substr(words[k].at, words[k].end - words[k].at); }
    // word k is there and is not the start of a comment
    bool field(size_t k) const { return k < words.size() && text[words[k].at] != '#'; }
};

class Parser {
public:
    Parser(const std::string &name, PanelFile &out, std::string &error) : name_(name), out_(out), error_(error) {}

    bool fail(size_t line, const std::string &fault)
    {
        error_ = name_ + ":" + std::to_string(line + 1) + ": " + fault;
        return false;
    }

    /* Checks the bytes of line `n` and splits it into words. */
    bool scan(size_t n, std::string_view text, size_t from, Line &line)
    {
        if (text.size() - from > PANEL_MAX_LINE)
            return fail(n, "line longer than " + std::to_string(PANEL_MAX_LINE) + " bytes");
        for (size_t i = from; i < text.size(); i++) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == 0)
                return fail(n, "NUL byte at column " + std::to_string(i + 1));
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return fail(n, "control character " + quoted(text.substr(i, 1)) + " at column " +
                                   std::to_string(i + 1));
        }
        line.text = text;
        for (size_t i = from; i < text.size();) {
            if (is_space(text[i])) {
                i++;
                continue;
            }
            size_t at = i;
            while (i < text.size() && !is_space(text[i]))
                i++;
            line.words.push_back({at, i});
        }
        return true;
    }

    /* Nothing but a comment may follow word k-1. */
    bool end(size_t n, const Line &line, size_t k)
    {
        if (line.field(k))
            return fail(n, "unexpected " + quoted(line.word(k)) + "; a comment starts with #");
        return true;
    }

    bool gauge(size_t n, const Line &line)
    {
        if (!line.field(1) || !line.field(2) || !line.field(3))
            return fail(n, "gauge needs a module and a position: gauge MODULE X Y [width W]");
        PanelGauge g;
        g.line = n;
        std::string_view module = line.word(1);
        bool name_ok = !module.empty() && module.size() <= PANEL_MAX_NAME;
        for (char c : module)
            name_ok = name_ok && is_name_char(c);
        if (!name_ok)
            return fail(n, "module name " + quoted(module) + " is not 1 to " + std::to_string(PANEL_MAX_NAME) +
                               " letters, digits and _");
        g.module = module;
        if (!number(line.word(2), 0, PANEL_MAX_SIZE - 1, g.x))
            return fail(n, "x " + quoted(line.word(2)) + " is not a whole number from 0 to " +
                               std::to_string(PANEL_MAX_SIZE - 1));
        if (!number(line.word(3), 0, PANEL_MAX_SIZE - 1, g.y))
            return fail(n, "y " + quoted(line.word(3)) + " is not a whole number from 0 to " +
                               std::to_string(PANEL_MAX_SIZE - 1));
        g.x_at = line.words[2].at, g.x_end = line.words[2].end;
        g.y_at = line.words[3].at, g.y_end = line.words[3].end;
        size_t k = 4;
        if (line.field(k) && line.word(k) == "width") {
            if (!line.field(k + 1))
                return fail(n, "width needs a number of pixels: width W");
            if (!number(line.word(k + 1), 1, GAUGE_MAX_WIDTH, g.width))
                return fail(n, "width " + quoted(line.word(k + 1)) + " is not a whole number from 1 to " +
                                   std::to_string(GAUGE_MAX_WIDTH));
            g.width_at = line.words[k + 1].at, g.width_end = line.words[k + 1].end;
            k += 2;
        }
        if (!end(n, line, k))
            return false;
        for (const PanelGauge &other : out_.gauges)
            if (same_name(other.module, g.module))
                return fail(n, g.module + " is on the panel already (line " + std::to_string(other.line + 1) +
                                   "); " + MODULE_ONCE);
        if (out_.gauges.size() == PANEL_MAX_GAUGES)
            return fail(n, "more than " + std::to_string(PANEL_MAX_GAUGES) + " gauges");
        out_.gauges.push_back(g);
        return true;
    }

    bool size(size_t n, const Line &line)
    {
        if (size_line_ != 0)
            return fail(n, "a second size line; the first is line " + std::to_string(size_line_));
        if (!line.field(1) || !line.field(2))
            return fail(n, "size needs a width and a height: size W H");
        const char *what[] = {"width", "height"};
        int32_t *into[] = {&out_.width, &out_.height};
        for (size_t i = 0; i < 2; i++)
            if (!number(line.word(1 + i), 1, PANEL_MAX_SIZE, *into[i]))
                return fail(n, std::string("panel ") + what[i] + " " + quoted(line.word(1 + i)) +
                                   " is not a whole number from 1 to " + std::to_string(PANEL_MAX_SIZE));
        if (!end(n, line, 3))
            return false;
        out_.has_size = true;
        size_line_ = n + 1;
        return true;
    }

    bool background(size_t n, const Line &line)
    {
        if (background_line_ != 0)
            return fail(n, "a second background line; the first is line " + std::to_string(background_line_));
        // the colour itself starts with #
        if (line.words.size() < 2)
            return fail(n, "background needs a colour: background #rrggbb");
        std::string_view colour = line.word(1);
        uint32_t rgb = 0;
        bool ok = colour.size() == 7 && colour[0] == '#';
        for (size_t i = 1; ok && i < 7; i++) {
            int d = hex_digit(colour[i]);
            ok = d >= 0;
            rgb = rgb << 4 | static_cast<uint32_t>(d);
        }
        if (!ok)
            return fail(n, "colour " + quoted(colour) + " is not #rrggbb");
        if (!end(n, line, 2))
            return false;
        out_.background = 0xFF000000u | rgb;
        background_line_ = n + 1;
        return true;
    }

    bool statement(size_t n, const Line &line)
    {
        if (line.words.empty() || !line.field(0))
            return true;
        std::string_view word = line.word(0);
        if (word == "gauge")
            return gauge(n, line);
        if (word == "size")
            return size(n, line);
        if (word == "background")
            return background(n, line);
        return fail(n, "unknown statement " + quoted(word) + "; a line is gauge, size, background or a # comment");
    }

    /* Every gauge's top-left lies on a panel whose size is given. */
    bool inside()
    {
        if (!out_.has_size)
            return true;
        for (const PanelGauge &g : out_.gauges)
            if (g.x >= out_.width || g.y >= out_.height)
                return fail(g.line, g.module + " at " + std::to_string(g.x) + " " + std::to_string(g.y) +
                                        " is outside the panel of " + std::to_string(out_.width) + " x " +
                                        std::to_string(out_.height));
        return true;
    }

private:
    const std::string &name_;
    PanelFile &out_;
    std::string &error_;
    size_t size_line_ = 0, background_line_ = 0;    // line numbers, 0 before one is read
};

}

bool parse_panel(std::string_view text, const std::string &name, PanelFile &out, std::string &error)
{
    PanelFile panel;
    panel.name = name;
    if (text.size() > PANEL_MAX_FILE) {
        error = name + ": larger than " + std::to_string(PANEL_MAX_FILE) + " bytes";
        return false;
    }
    Parser parser(name, panel, error);
    for (size_t at = 0, n = 0; at < text.size(); n++) {
        size_t nl = text.find('\n', at);
        size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
        panel.lines.emplace_back(text.substr(at, next - at));
        std::string_view body = text.substr(at, next - at);
        if (!body.empty() && body.back() == '\n') {
            body.remove_suffix(1);
            if (!body.empty() && body.back() == '\r')
                body.remove_suffix(1);
        }
        size_t from = n == 0 && body.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
        Line line;
        if (!parser.scan(n, body, from, line) || !parser.statement(n, line))
            return false;
        at = next;
    }
    if (!parser.inside())
        return false;
    if (panel.gauges.empty()) {
        error = name + ": no gauge line; a panel holds at least one gauge";
        return false;
    }
    out = std::move(panel);
    return true;
}

bool read_panel(const std::string &path, PanelFile &out, std::string &error)
{
    std::string text, why;
    if (!read_file(path, PANEL_MAX_FILE, text, why)) {
        error = path + ": " + why;
        return false;
    }
    // more than the limit is refused by the parser
    return parse_panel(text, path, out, error);
}

std::string panel_text(const PanelFile &panel)
{
    std::string text;
    for (const std::string &line : panel.lines)
        text += line;
    return text;
}

bool place_gauge(PanelFile &panel, size_t index, int32_t x, int32_t y, int32_t width, std::string &error)
{
    if (index >= panel.gauges.size()) {
        error = panel.name + ": no gauge " + std::to_string(index) + "; the panel has " +
                std::to_string(panel.gauges.size());
        return false;
    }
    const PanelGauge &g = panel.gauges[index];
    const std::string &old = panel.lines[g.line];
    std::string line = old.substr(0, g.x_at) + std::to_string(x) + old.substr(g.x_end, g.y_at - g.x_end) +
                       std::to_string(y);
    if (g.width_end != 0 && width != 0)
        line += old.substr(g.y_end, g.width_at - g.y_end) + std::to_string(width) + old.substr(g.width_end);
    else if (g.width_end != 0)
        line += old.substr(g.width_end);
    else if (width != 0)
        line += " width " + std::to_string(width) + old.substr(g.y_end);
    else
        line += old.substr(g.y_end);

    std::vector<std::string> lines = panel.lines;
    lines[g.line] = std::move(line);
    std::string text;
    for (const std::string &l : lines)
        text += l;
    PanelFile moved;
    if (!parse_panel(text, panel.name, moved, error))
        return false;
    panel = std::move(moved);
    return true;
}

}
