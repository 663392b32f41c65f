/*
 * What the scenario reader, its commands and its expectations share: the
 * run of one script, a row of the command tables, and the helpers by which
 * a command reads its words and says how it ended.
 *
 * scenario_reader.cpp reads the script, finds each line's row and runs the
 * rows in order; scenario_commands.cpp holds the commands that act on the
 * gauge and the process, scenario_expect.cpp the expectations.  The help
 * (scenario.h) comes from the two tables.
 */
#ifndef KX_HOST_SCENARIO_RUN_H
#define KX_HOST_SCENARIO_RUN_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aircraft.h"
#include "core.h"
#include "flight.h"
#include "frame_loop.h"
#include "kinds.h"
#include "panel_host.h"
#include "process.h"
#include "render.h"
#include "scenario.h"
#include "session.h"

namespace kx::script {

/* How much of a script line, and of a path, a message quotes. */
constexpr size_t SHOWN_LINE = 80;
constexpr size_t SHOWN_PATH = 400;
/* The most samples a second of a recorded flight. */
constexpr uint32_t MAX_RECORD_RATE = 60;
/* The largest script the host reads, in bytes. */
constexpr size_t MAX_SCRIPT_BYTES = 64u << 20;

using Args = std::vector<std::string>;
class LiveView;

/* A flight being recorded from the variables (`record-flight`): sampled
 * after each frame on the aircraft's clock, RATE times a second, and
 * written whole to its file once a clock second and at its end. */
struct FlightRecording {
    std::unique_ptr<FlightWriter> writer;   // null when none is recorded
    std::string path;
    double rate = 0.0;
    double start = 0.0;                 // the clock's time at its start
    double next = 0.0;                  // the next sample, seconds from its start
    double written = 0.0;               // when the file was last written, likewise
    std::string failed;                 // why the file could not be written last
};

struct Run {
    Run(std::string script_folder, const Places &where) : folder(std::move(script_folder)), places(where) {}
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    std::string folder;                 // the script's, for the paths it names
    const Places &places;
    // The module of `load` or the gauges of `panel`, their variables and
    // the aircraft behind them, run by the one frame loop.
    Session session;
    int picked = -1;                    // the gauge that `load` or `gauge` picked
    bool drawn_alone = false;           // `load`'s gauge drawn as it renders, not on the panel
    Image last_render;
    bool rendered = false;
    int checks = 0;
    std::string why;                    // set by a command that fails or cannot run
    bool loaded_once = false;
    ProcessState before_load;           // the process as it was before the first load
    uint32_t sound_held = 0;            // references the process itself holds on GaugeSound
    std::string sound = "present";      // which GaugeSound the system finds
    bool running = false;               // the gauges were started (init) and not killed since

    bool loaded() const { return session.loaded(); }
    std::string where;                  // FILE:LINE of the line running, for its warnings
    std::vector<uint32_t> unchecked;    // tokens set before any module was loaded

    // Under the live host (live.h): the view, and what a command answers
    // there: the words after "ok" and its name (`said`), or a whole reply
    // of its own (`reply`, its header line and body); and the script line
    // that does again what it did, when that is not the line as taken.
    LiveView *live = nullptr;
    std::string said;
    std::string reply;
    std::string replay;
    FlightRecording flight_record;
};

/* One frame of the panel (frame_loop.h): the held rectangle's repeat, the
 * aircraft's turn, then every gauge's frame. */
void frame(Run &r);
/* One frame of `ms` milliseconds of real time (at most MAX_TICK_MS). */
void tick(Run &r, uint32_t ms);

/* After every frame and tick: the recorded flight's sample when one is due. */
void sample_flight(Run &r);

/* A token or an event by name or number, or BROKEN with the message. */
Outcome token(Run &r, const std::string &word, uint32_t &out);
Outcome event(Run &r, const std::string &word, uint32_t &out);

/* The one-line warning for each token no loaded gauge reads (a script's;
 * the live view has its state to show what is read). */
void warn_unread(Run &r, const std::vector<uint32_t> &tokens);

using Handler = Outcome (*)(Run &, const Args &);

/* Where a row's verb is taken, and what else the row says of it. */
enum : unsigned {
    SCRIPT = 1,                         // in a scenario script
    LIVE = 2,                           // by the live host
    MODULE = 4,                         // only once a module or a panel is loaded
    REPLAYS = 8,                        // taken live, its line is what a script does to do it again
    PAGE = 16,                          // a LIVE row the live page's messages name (rows, live.h)
};

/* One word of a PAGE row as the page's message gives it: the message's key
 * for it and what it may be.  The live host prints the rows with their
 * words (`rows`) and the web server checks a message by them. */
enum class WordKind { WHOLE, NUMBER, CHOICE, SWITCH, NAME };
struct PageWord {
    const char *key;                    // null ends a row's words
    WordKind kind;                      // WHOLE lo to hi; NUMBER a value or nan, inf, -inf; CHOICE one
                                        // of `choices` (|-separated); SWITCH true or false, as on or off;
                                        // NAME a name the front end holds a word for (a flight)
    long long lo = 0, hi = 0;
    const char *choices = nullptr;
};

struct Command {
    const char *name;                   // the first word, or "expect" and the second
    int min_args, max_args;             // words after the name; -1: any number
    const char *usage;
    unsigned where;                     // SCRIPT, LIVE or both, and MODULE, REPLAYS
    Handler run;
    const char *help;                   // what it does, in lines of the help's width
    const PageWord *words = nullptr;    // a PAGE row's words, in order
};

/* A table of rows, in the order the help lists them. */
struct Commands {
    const Command *rows;
    size_t count;
    const Command *begin() const { return rows; }
    const Command *end() const { return rows + count; }
};
extern const Commands COMMANDS;         // scenario_commands.cpp
extern const Commands EXPECTATIONS;     // scenario_expect.cpp, each named "expect" and its word

/* The row of a line's first word, or of "expect" and its second, and how
 * many words name it; null for none. */
const Command *find_command(const Args &words, size_t &name_words);

/* The live view's side of the verbs only it takes, and of a tick, which it
 * answers with what the tick changed (live.cpp). */
class LiveView {
public:
    virtual Outcome picture(Run &r, const Args &a) = 0;
    virtual Outcome state(Run &r, const Args &a) = 0;
    virtual Outcome names(Run &r, const Args &a) = 0;
    virtual Outcome reload(Run &r, const Args &a) = 0;
    virtual Outcome place(Run &r, const Args &a) = 0;
    virtual Outcome save(Run &r, const Args &a) = 0;
    virtual Outcome record(Run &r, const Args &a) = 0;
    virtual void ticked(Run &r) = 0;

protected:
    ~LiveView() = default;
};

// ---- words --------------------------------------------------------------

/* A signed 32-bit number; 0x80000000 to 0xFFFFFFFF stand for their
 * two's-complement pattern. */
bool int32(const std::string &s, int32_t &out);
/* A count of calls or an index: a token up to a thousand million. */
bool count(const std::string &s, uint32_t &out);
/* Without a tolerance a value is the same double, so -0 is not 0. */
bool same(double a, double b, double tolerance);

// ---- how a command ends -------------------------------------------------

Outcome broken(Run &r, const std::string &why);
Outcome failed(Run &r, const std::string &saw);
Outcome checked(Run &r);

/* A count of frames, repeats or steps: at most MAX_COUNT. */
Outcome repeats(Run &r, const std::string &word, const char *what, uint32_t &out);
/* The first n words as gauge pixels. */
Outcome points(Run &r, const std::vector<std::string> &a, size_t n, int32_t *out);
/* The gauge that gauge-level commands and expectations address: the
 * module of `load`, or once a panel is loaded the gauge `gauge` picked. */
Outcome addressed(Run &r, Gauge *&g);
/* Element E of the addressed gauge's chain (E, or E.x, E.y, E.r), and which axis was named. */
Outcome element(Run &r, const std::string &word, Element *&e, char &axis);
/* "a needle", "an icon", as a message names an element's kind. */
std::string kind_name(uint32_t kind);
/* What `render` writes: the module of `load` as it renders, or the
 * panel's whole picture. */
void draw(Run &r, Image &out, bool hotspots);
/* The slot of the kind's axis of that first letter, or -1. */
int axis_slot(const ELEMENT_KIND &kind, char letter);

}

#endif
