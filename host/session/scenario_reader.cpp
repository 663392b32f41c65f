// Reading a scenario script and running its lines; see scenario.h and
// scenario_run.h.
#include "scenario_run.h"

#include "read_tokens.h"
#include "files.h"
#include "words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace kx {

namespace script {

// Accepts the signed 32-bit range, and in hexadecimal also the bit patterns above it, so that a
// word may be written as its unsigned form. `out` is written only on success.
bool int32(const std::string &s, int32_t &out)
{
    long long v;
    if (!read_integer(s, v) || v < -2147483648LL)
        return false;
    if (v > 2147483647LL) {
        // Only a word with an x may go past 2147483647: 0xFFFFFFFF is 4294967295, less 4294967296
        // gives -1, while the same number in decimal is refused.
        if (s.find_first_of("xX") == std::string::npos)
            return false;
        v -= 0x100000000LL;
    }
    out = static_cast<int32_t>(v);
    return true;
}

// Reads an unsigned number and holds it to a thousand million. Elements, call counts and pixel
// limits are all read through it.
bool count(const std::string &s, uint32_t &out)
{
    return read_token(s, out) && out <= 1000000000u;
}

/* Without a tolerance a value is the same double, so -0 is not 0. */
bool same(double a, double b, double tolerance)
{
    // Two NaNs count as the same value here, although == says otherwise, and a NaN does not match
    // a number under any tolerance.
    if (a != a || b != b)
        return a != a && b != b;
    // Equal values are settled before the subtraction, which also makes two equal infinities
    // match: their difference would be NaN. The sign is compared only at tolerance 0, so 0 and -0
    // match once a positive tolerance is given.
    if (a == b)
        return tolerance > 0.0 || std::signbit(a) == std::signbit(b);
    return std::fabs(a - b) <= tolerance;
}

// BROKEN means the line could not be carried out, as opposed to FAILED, where an expectation was
// tested and did not hold. The reason stays in r.why until run_scenario prints it.
Outcome broken(Run &r, const std::string &why)
{
    r.why = why;
    return BROKEN;
}

// The message tells what was found, as in "saw no event"; what was wanted is already in the script
// line that run_scenario prints before it.
Outcome failed(Run &r, const std::string &saw)
{
    r.why = "saw " + saw;
    return FAILED;
}

// Expectations return through here when they hold, which is what counts them. run_scenario uses
// the count to notice a script that tested nothing.
Outcome checked(Run &r)
{
    r.checks++;
    return PASSED;
}

/* A count of frames, repeats or steps: at most MAX_COUNT. */
Outcome repeats(Run &r, const std::string &word, const char *what, uint32_t &out)
{
    if (!read_token(word, out))
        return broken(r, std::string("not a number of ") + what + ": " + excerpt(word));
    if (out > MAX_COUNT)
        return broken(r, "more " + std::string(what) + " than the " + std::to_string(MAX_COUNT) +
                             " one command runs: " + excerpt(word));
    return PASSED;
}

/* Element E of the chain (E, or E.x, E.y, E.r), and which axis was named. */
Outcome addressed(Run &r, Gauge *&g)
{
    // `g` is cleared first, so a caller that gets BROKEN holds a null pointer and not an old one.
    // It points at the panel's own gauge, so changes made through it last.
    g = nullptr;
    if (!r.loaded())
        return broken(r, "no module is loaded");
    if (r.picked < 0)
        return broken(r, "no gauge of the panel is picked (gauge NAME)");
    g = &r.session.panel().gauge(static_cast<size_t>(r.picked));
    return PASSED;
}

// Splits "3.y" into index 3 and axis 'y', and gives axis 0 for a bare "3". `e` is set only when
// PASSED is returned, and whether the axis suits the element's kind is left to the caller.
Outcome element(Run &r, const std::string &word, Element *&e, char &axis)
{
    Gauge *g;
    if (addressed(r, g) != PASSED)
        return BROKEN;
    std::string index = word;
    axis = 0;
    size_t dot = word.find('.');
    if (dot != std::string::npos) {
        std::string a = word.substr(dot + 1);
        // Whatever follows the first dot must be exactly one of the three letters, so "1.5" is
        // refused for its axis "5" and is not read as a number.
        if (a != "x" && a != "y" && a != "r")
            return broken(r, "no axis '" + excerpt(a) + "' (x, y or r)");
        axis = a[0];
        index = word.substr(0, dot);
    }
    uint32_t i;
    if (!count(index, i))
        return broken(r, "not an element: " + excerpt(word));
    // The index is checked against the picked gauge's elements before the address is taken; valid
    // numbers start at 0.
    if (i >= g->elements.size())
        return broken(r, "no element " + index + " (the gauge has " + std::to_string(g->elements.size()) + ")");
    e = &g->elements[i];
    return PASSED;
}

/* "a needle", "an icon", as a message names an element's kind. */
std::string kind_name(uint32_t kind)
{
    const ELEMENT_KIND *k = element_kind(kind);
    if (k == nullptr)
        return "of an unknown kind";
    return std::string(std::strchr("aeiou", k->name[0]) != nullptr ? "an " : "a ") + k->name;
}

/* The slot of the kind's axis of that first letter, or -1. */
int axis_slot(const ELEMENT_KIND &kind, char letter)
{
    for (size_t i = 0; i < kind.axis_count; i++)
        if (kind.axes[i].name[0] == letter)
            return static_cast<int>(i);
    return -1;
}

// Steps the session and then samples, so the sample sees the state after the step. tick() keeps
// the same order; a command that stepped r.session directly would leave the sample out.
void frame(Run &r)
{
    r.session.frame();
    sample_flight(r);
}

void tick(Run &r, uint32_t ms)
{
    r.session.tick(ms);
    sample_flight(r);
}

Outcome token(Run &r, const std::string &word, uint32_t &out)
{
    std::string error;
    if (!resolve_token(word, out, error))
        return broken(r, error);
    return PASSED;
}

Outcome event(Run &r, const std::string &word, uint32_t &out)
{
    std::string error;
    if (!resolve_event(word, out, error))
        return broken(r, error);
    return PASSED;
}

// Prints a warning for each token that unread_warning objects to, and does not change the outcome
// of the command. It does nothing when r.live is set.
void warn_unread(Run &r, const std::vector<uint32_t> &tokens)
{
    if (r.live != nullptr)
        return;
    ReadTokens read;
    Panel &panel = r.session.panel();
    // The reads of all gauges of the panel are gathered, not just those of the picked one, before
    // a token is judged.
    for (size_t i = 0; i < panel.size(); i++)
        add_read_tokens(panel.gauge(i), read);
    for (uint32_t t : tokens)
        if (std::string warning = unread_warning(t, read); !warning.empty())
            std::printf("%s: %s\n", r.where.c_str(), warning.c_str());
}

// The caller must supply at least n words and room for n numbers. Entries before a bad word have
// already been written when it returns BROKEN.
Outcome points(Run &r, const std::vector<std::string> &a, size_t n, int32_t *out)
{
    for (size_t i = 0; i < n; i++)
        if (!int32(a[i], out[i]))
            return broken(r, "not a gauge pixel: " + excerpt(a[i]));
    return PASSED;
}

}

namespace {

using namespace script;

struct Line {
    int number;
    std::string source;                 // as written, without the comment
    std::vector<std::string> words;
};

// Matches a name of one or two words exactly, so a row such as "expect value" needs both.
// name_words is written even without a match and means something only when this returns true.
// `words` must not be empty.
bool named(const Command &c, const std::vector<std::string> &words, size_t &name_words)
{
    std::string name = c.name;
    size_t space = name.find(' ');
    if (space == std::string::npos) {
        name_words = 1;
        return words[0] == name;
    }
    name_words = 2;
    return words.size() >= 2 && words[0] == name.substr(0, space) && words[1] == name.substr(space + 1);
}

}

// Searches both tables in order and returns the first match. name_words tells the caller how many
// leading words to remove before the arguments: 2 for "expect value 3 1.5".
const Command *script::find_command(const Args &words, size_t &name_words)
{
    for (const Commands *table : {&COMMANDS, &EXPECTATIONS})
        for (const Command &c : *table)
            if (named(c, words, name_words))
                return &c;
    return nullptr;
}

namespace {

/* A row's usage in a column of its own, the text beside it or below a long one. */
void help_row(const Command &c, std::string &out)
{
    constexpr size_t INDENT = 4, COLUMN = 27;
    std::string line = std::string(INDENT, ' ') + c.usage;
    // At least one space must separate the usage from the text. With an indent of 4, a usage of 22
    // characters still fits in the 27 columns, and one of 23 gets a line of its own.
    if (line.size() + 1 > COLUMN) {
        out += line + "\n";
        line.clear();
    }
    line.resize(COLUMN, ' ');
    for (const char *text = c.help; *text != '\0';) {
        const char *end = std::strchr(text, '\n');
        size_t n = end == nullptr ? std::strlen(text) : static_cast<size_t>(end - text);
        out += line + std::string(text, n) + "\n";
        line.assign(COLUMN, ' ');
        // The newline is skipped only if there was one; at the end of the text the pointer stops
        // on the terminator, which ends the loop.
        text += n + (end != nullptr);
    }
}

}

/* Where a row is taken, as the help and the docs say it. */
const char *where_taken(const Command &c)
{
    // Returns one of three fixed strings. commands_help groups the rows by comparing with these
    // exact strings, so changing one here alone would drop its rows from the help.
    unsigned both = SCRIPT | LIVE;
    return (c.where & both) == both ? "script, live" : (c.where & LIVE) ? "live" : "script";
}

std::string commands_help()
{
    std::string out;
    for (const char *where : {"script, live", "script", "live"}) {
        out += std::string(out.empty() ? "" : "\n") + "  " +
               (std::strcmp(where, "script") == 0 ? "in scripts only"
                : std::strcmp(where, "live") == 0 ? "on the live host only"
                                                  : "in scripts and on the live host") +
               ":\n";
        for (const Command &c : COMMANDS)
            if (std::strcmp(where_taken(c), where) == 0)
                help_row(c, out);
    }
    out += "\n  expectations, in scripts:\n";
    for (const Command &c : EXPECTATIONS)
        help_row(c, out);
    return out;
}

std::string markdown_row(const std::string &usage, const std::string &where, const std::string &help)
{
    // A bar would end the table cell, so "loaded|unloaded" is written with a backslash before the
    // bar. Line breaks in the help become spaces because a row must stay on one line.
    auto cell = [](std::string s) {
        std::string out;
        for (char c : s) {
            if (c == '|')
                out += '\\';
            out += c == '\n' ? ' ' : c;
        }
        return out;
    };
    // An empty `where` leaves the whole column out, not an empty cell, to match the two-column
    // heading of the expectations table.
    return "| `" + cell(usage) + "` | " + (where.empty() ? "" : cell(where) + " | ") + cell(help) + " |\n";
}

std::string commands_markdown(int table)
{
    if (table != 0) {
        std::string out = "| expectation | what it checks |\n| --- | --- |\n";
        for (const Command &c : EXPECTATIONS)
            out += markdown_row(c.usage, "", c.help);
        return out;
    }
    std::string out = "| command | where | what it does |\n| --- | --- | --- |\n";
    for (const Command &c : COMMANDS)
        out += markdown_row(c.usage, where_taken(c), c.help);
    return out;
}


// Does nothing without a progress record. A step longer than the fixed buffer is cut to leave room
// for the terminator.
void note(Progress *progress, int32_t line, const std::string &step)
{
    if (progress == nullptr)
        return;
    progress->line = line;
    size_t n = std::min(step.size(), sizeof progress->step - 1);
    std::memcpy(progress->step, step.data(), n);
    progress->step[n] = '\0';
}


std::string module_path(const std::string &name, const Places &places, const std::string &base)
{
    // A slash or a .gau ending makes the name a path, taken from `base`; otherwise it is a bare
    // name looked up in places.dist with the platform's extension added. The name ".gau" alone, at
    // 4 characters, is not long enough to count as a path.
    bool is_path = name.find_first_of("\\/") != std::string::npos ||
                   (name.size() > 4 && name.compare(name.size() - 4, 4, ".gau") == 0);
#ifdef _WIN32
    const char *extension = ".gau";
#else
    const char *extension = ".so";      // the native build of the module
#endif
    return is_path ? in_folder(name, base) : in_folder(name + extension, places.dist);
}

namespace {

/* Every line of the script's text, its commands found and their words
 * counted; false with "NAME:LINE: cannot read: ..." in `error`. */
bool parse_script(std::string_view text, const std::string &name, std::vector<Line> &lines,
                  std::vector<const Command *> &commands, std::string &error)
{
    // a byte order mark before the first line, as editors write
    text = skip_bom(text);
    size_t at = 0;
    for (int number = 1; at < text.size(); number++) {
        // Without a final newline, find gives npos and min turns it into the end of the text. A
        // newline at the very end starts no further line, while blank lines do advance the number.
        size_t stop = std::min(text.find('\n', at), text.size());
        std::string source(text.substr(at, stop - at));
        at = stop + 1;
        auto refuse = [&](const std::string &why) {
            error = name + ":" + std::to_string(number) + ": cannot read: " + why;
            return false;
        };
        // a NUL would end the word there for everything the host hands it to
        if (size_t nul = source.find('\0'); nul != std::string::npos)
            return refuse("a NUL byte at column " + std::to_string(nul + 1));
        // The carriage return of a CRLF ending has to go before the control character test, which
        // would refuse it. One elsewhere in the line is still refused.
        if (!source.empty() && source.back() == '\r')
            source.pop_back();
        // nor may a byte the messages would quote end their line or move a
        // terminal's cursor
        for (size_t i = 0; i < source.size(); i++) {
            // The conversion to unsigned matters where char is signed: the bytes of UTF-8 text
            // above 0x7F would be negative and be taken for control characters.
            unsigned char c = static_cast<unsigned char>(source[i]);
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return refuse("control character " + quoted(source.substr(i, 1)) + " at column " +
                              std::to_string(i + 1));
        }
        std::vector<Word> split;
        std::string why;
        if (!split_words(source, Hash::comment, split, why))
            return refuse(why);
        if (split.empty())
            continue;
        // The source kept for messages runs from the first word to the end of the last, so
        // indentation and a trailing comment are left out.
        Line line{number, source.substr(split.front().at, split.back().end - split.front().at), texts(split)};
        size_t name_words = 0;
        const Command *c = find_command(line.words, name_words);
        if (c == nullptr) {
            bool two = line.words[0] == "expect" && line.words.size() > 1;
            return refuse("no command '" + (two ? "expect " + excerpt(line.words[1]) : excerpt(line.words[0])) + "'");
        }
        if ((c->where & SCRIPT) == 0)
            return refuse("'" + std::string(c->name) + "' is the live host's command, not a script's");
        // With the name removed, index 0 is the first argument in each command's handler: "expect
        // value 2.x 10" leaves "2.x" and "10".
        line.words.erase(line.words.begin(), line.words.begin() + static_cast<long>(name_words));
        size_t n = line.words.size();
        // A negative max_args means no upper limit, as for "expect lookups". The refusal shows the
        // usage, and this check is what lets handlers index their required arguments directly.
        if (n < static_cast<size_t>(c->min_args) || (c->max_args >= 0 && n > static_cast<size_t>(c->max_args)))
            return refuse(c->usage);
        // The two lists grow together, so commands[i] is the command of lines[i]; run_scenario
        // depends on that.
        lines.push_back(std::move(line));
        commands.push_back(c);
    }
    return true;
}

/* The script's file read and parsed, or the line that says why not, printed. */
bool read_script(const std::string &file, std::vector<Line> &lines, std::vector<const Command *> &commands)
{
    std::string name = excerpt(shown(file), SHOWN_PATH);
    std::string text, why;
    bool read = read_file(file, MAX_SCRIPT_BYTES, text, why);
    // A read can succeed and still return more than the limit, so the size is tested apart and
    // given its own reason.
    if (read && text.size() > MAX_SCRIPT_BYTES)
        why = "longer than the " + std::to_string(MAX_SCRIPT_BYTES) + " bytes a script may have";
    if (!read || text.size() > MAX_SCRIPT_BYTES) {
        std::printf("%s: cannot read the file: %s\n", name.c_str(), why.c_str());
        return false;
    }
    if (!parse_script(text, name, lines, commands, why)) {
        std::printf("%s\n", why.c_str());
        return false;
    }
    return true;
}

}

// Parses a script held in memory without running it, under the same size limit as a file.
// `commands` is set only on success, and the error is returned, not printed.
bool check_script(std::string_view text, const std::string &name, size_t &commands, std::string &error)
{
    std::vector<Line> lines;
    std::vector<const Command *> found;
    if (text.size() > script::MAX_SCRIPT_BYTES) {
        error = name + ": longer than the " + std::to_string(script::MAX_SCRIPT_BYTES) + " bytes a script may have";
        return false;
    }
    if (!parse_script(text, name, lines, found, error))
        return false;
    commands = found.size();
    return true;
}

// Parses the whole script, then runs its commands in order on one Run until one does not pass. The
// result is the outcome of that line, or PASSED when the end is reached.
Outcome run_scenario(const std::string &file, const Places &places, Progress *progress, bool strict)
{
    const std::string name = excerpt(shown(file), SHOWN_PATH);
    note(progress, 0, "reading the script");
    // Read every line first: a script that cannot be read does nothing.
    std::vector<Line> lines;
    std::vector<const Command *> commands;
    try {
        if (!read_script(file, lines, commands))
            return BROKEN;
    } catch (const std::bad_alloc &) {
        std::printf("%s: cannot read: out of memory\n", name.c_str());
        return BROKEN;
    }

    Run r(folder_of(file), places);
    // The report comes once nothing of the module can run any more.
    auto report = [&](const std::string &text, Outcome o) {
        // The line number is kept while the step changes, so progress still names the script line
        // during close(). The text is printed and copied to `said` only after that.
        note(progress, progress != nullptr ? progress->line : 0, "freeing the module before the report");
        r.session.close();
        std::printf("%s\n", text.c_str());
        if (progress != nullptr) {
            size_t n = std::min(text.size(), sizeof progress->said - 1);
            std::memcpy(progress->said, text.data(), n);
            progress->said[n] = '\0';
        }
        return o;
    };
    for (size_t i = 0; i < lines.size(); i++) {
        const Line &line = lines[i];
        const Command &c = *commands[i];
        const std::string shown_line = excerpt(line.source, SHOWN_LINE);
        note(progress, line.number, "running '" + shown_line + "'");
        r.where = name + ":" + std::to_string(line.number);
        r.why.clear();
        Outcome o;
        try {
            // Rows marked MODULE are refused here when nothing is loaded, before their handler
            // runs. Handlers without the mark have to test for what they need themselves.
            o = ((c.where & MODULE) && !r.loaded()) ? broken(r, "no module is loaded") : c.run(r, line.words);
        } catch (const std::bad_alloc &) {
            o = broken(r, "out of memory");
        } catch (const std::exception &e) {
            // An exception from a handler becomes a BROKEN outcome, so it is reported with its
            // line and the module is still closed through report().
            o = broken(r, std::string("the host failed: ") + e.what());
        }
        if (o == PASSED)
            continue;
        std::string at = name + ":" + std::to_string(line.number) + ": ";
        if (o == FAILED)
            return report(at + shown_line + ": " + r.why, FAILED);
        return report(at + "cannot run '" + shown_line + "': " + r.why, BROKEN);
    }
    // a script that checks nothing must not pass for one whose checks held
    if (r.checks == 0 && strict)
        return report(name + ": ran no expectation, so it checks nothing (--strict)", BROKEN);
    Outcome o = report("ok " + name + " (" + std::to_string(r.checks) + " expectations)", PASSED);
    if (r.checks == 0)
        std::fprintf(stderr, "%s: warning: ran no expectation, so it checks nothing\n", name.c_str());
    return o;
}

}
