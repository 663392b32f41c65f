/*
 * Turns one fuzz input into a run of host operations on a gauge module and stops at the first
 * answer that differs from the expected one. Input decodes the bytes, Session::step picks an
 * operation from them, and service, value and mouse carry it out on the module. The expected
 * answer comes from the target's tables, its Model and a SoundModel, which are moved along in step
 * with the module. Values set for tokens go to both the module and the store, but reach the
 * model's variables only at the next PRE_UPDATE. Recorded events and lookups are taken and
 * compared after these calls, so none carry over into a later check.
 */
#include "harness.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>

#include "journal.h"
#include "kernel_double.h"
#include "kinds.h"

namespace fuzz {

// Drops the fraction and holds the result within 32 bits, with NaN as 0. The tests come first
// because casting NaN or an out-of-range double to an integer is undefined.
int32_t trunc32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0)
        return INT32_MAX;
    // The lower bound is one further out than INT32_MIN because the fraction is dropped:
    // -2147483648.5 still truncates to -2147483648, which fits.
    if (v <= -2147483649.0)
        return INT32_MIN;
    return static_cast<int32_t>(std::trunc(v));
}

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The values a simulation variable should never hold and still may.
const double awkward[] = {
    0.0,           -0.0,          nan,           -nan,
    inf,           -inf,          DBL_TRUE_MIN,  -DBL_TRUE_MIN,
    DBL_MAX,       -DBL_MAX,      2147483647.5,  2147483648.0,
    -2147483648.5, -2147483649.0, 4294967296.0,  0.5,
    -0.5,          0x1p63,        -1e15,
};
constexpr unsigned AWKWARD = std::size(awkward);

// Reads the input front to back. Past the end it gives zero bytes, so an operation begun on the
// last byte still completes.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= uint32_t{byte()} << (8 * i);
        return v;
    }
    uint64_t u64() { return u32() | uint64_t{u32()} << 32; }
    int16_t i16()
    {
        // The low byte is read in its own statement because the operands of | may be evaluated in
        // either order.
        const unsigned low = byte();
        return static_cast<int16_t>(low | unsigned{byte()} << 8);
    }
    int8_t i8() { return static_cast<int8_t>(byte()); }

    double value()
    {
        // With 19 awkward values the modulus is 23: bytes 0 to 18 pick one of them, 19 a small
        // whole number, 20 a 16-bit one, 21 one with a fraction, 22 any bit pattern.
        unsigned kind = byte() % (AWKWARD + 4);
        if (kind < AWKWARD)
            return awkward[kind];
        switch (kind - AWKWARD) {
        case 0: return i8();
        case 1: return i16();
        case 2: {
            // The whole part is read before the fraction. Bytes 2, 0 and 128 give 2 + 128/256 =
            // 2.5.
            const double whole = i16();
            return whole + byte() / 256.0;
        }
        default: return std::bit_cast<double>(u64());
        }
    }
    SINT32 coordinate(SINT32 extent)
    {
        switch (byte() % 3) {
        // An extent of 0 or less counts as 1, which keeps the modulus from being zero. The other
        // two cases may fall outside the box on purpose of the test: negative, or any 32-bit
        // value.
        case 0: return byte() % std::max(extent, 1);
        case 1: return i8();
        default: return static_cast<SINT32>(u32());
        }
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

bool same(double a, double b)
{
    // Comparing bits tells 0.0 from -0.0, which == would not, while any two NaNs count as equal
    // whatever their sign or payload.
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

std::string text(const Events &events)
{
    std::string s = "{";
    for (const Event &e : events) {
        char one[40];
        std::snprintf(one, sizeof one, " 0x%X %" PRId32, e.id, static_cast<int32_t>(e.value));
        s += one;
    }
    return s + " }";
}

// The sound binding as the template's service routine keeps it, and the
// kernel double's answers to it.  Beside the module, an outside holder
// takes and gives back references of its own.
struct SoundModel {
    kernel::Sound search = kernel::Sound::absent;
    bool bound = false;  // the module has the library's handle
    int module = 0;      // references the module holds: 0 or 1
    int outside = 0;     // references the outside holder holds
    int terminated = 0;

    int references() const { return module + outside; }
    // A library that somebody still holds is already loaded, so it is found even when the search
    // would now answer absent.
    bool loadable() const { return search != kernel::Sound::absent || references() > 0; }

    // Sets the module's count to 1 instead of adding to it, so callers must come here only while
    // the module holds no reference.
    void load()
    {
        bound = loadable();
        module = bound ? 1 : 0;
    }
    void initialize()
    {
        if (module == 0)
            load();
    }
    // When only the outside holder has a reference, the module gets the handle but no reference:
    // bound is true and module stays 0. It then has nothing to free in kill.
    void rebind()
    {
        if (references() > 0)
            bound = true;
        else
            load();
    }
    // Rebinds first, so a kill without an earlier initialize can still load the library, count one
    // terminate call and end with no reference held.
    void kill()
    {
        rebind();
        if (bound && search != kernel::Sound::no_terminate)
            terminated++;
        bound = false;
        module = 0;
    }
    bool outside_load()
    {
        if (!loadable())
            return false;
        outside++;
        return true;
    }
};

class Session {
public:
    // The variables start at zero, so a draw before any update hands zeros to first_draw. A target
    // without make_model gets the plain Model.
    explicit Session(const Target &target, bool trace)
        : trace_(trace), target_(target), module_(target.module),
          model_(target.make_model ? target.make_model() : std::make_unique<Model>()),
          vars_(target.module_vars.size(), 0.0)
    {
    }

    // Reads at least one byte, which is what makes the loop in run end.
    void step(Input &in)
    {
        op_++;
        journal::take();
        switch (in.byte() % 8) {
        case 0: {
            static const SINT32 ids[] = {PANEL_SERVICE_PRE_INITIALIZE, PANEL_SERVICE_PRE_UPDATE,
                                         PANEL_SERVICE_PRE_DRAW, PANEL_SERVICE_PRE_KILL};
            // Picks 0 to 3 take a known id; 4 takes any 32-bit id, which may happen to be a known
            // one and is then checked as such.
            unsigned pick = in.byte() % 5;
            service(pick < 4 ? ids[pick] : static_cast<SINT32>(in.u32()));
            break;
        }
        case 1: {
            UINT32 token = pick_token(in);
            set(token, in.value());
            break;
        }
        case 2: frame(1); break;
        case 3: values(); break;
        case 4: {
            const auto &rects = module_.rects();
            size_t r = in.byte() % rects.size();
            const PIXBOX &box = rects[r]->relative_box;
            // The point goes straight to the rectangle's function without a hit test, so it may
            // lie outside the box. Case 5 goes through the hit test instead.
            SINT32 x = in.coordinate(box.w);
            SINT32 y = in.coordinate(box.h);
            FLAGS32 flags;
            switch (in.byte() % 4) {
            case 0: flags = rects[r]->mouse_flags; break;
            case 1: flags = 0; break;
            case 2: flags = 0xFFFFFFFFu; break;
            default: flags = in.u32(); break;
            }
            mouse(r, {x, y}, flags);
            break;
        }
        case 5: {
            int64_t x = in.i16(), y = in.i16();
            click(x, y);
            break;
        }
        case 6: sound(in.byte() % 5); break;
        default: {
            UINT32 token = pick_token(in);
            double start = in.value();
            double delta = in.i8() / 2.0;
            uint8_t count = in.byte();
            // A ramp long enough to move counters and sums. A count byte of 70 gives 70 % 32 + 1 =
            // 7 frames of 70 / 32 % 4 + 1 = 3 updates each.
            for (int f = 0; f < count % 32 + 1; f++) {
                set(token, start + f * delta);
                frame(count / 32 % 4 + 1);
            }
            break;
        }
        }
    }

    // What the host does last: the gauge is killed.
    void finish()
    {
        op_++;
        service(PANEL_SERVICE_PRE_KILL);
    }

private:
    // The format is argument 2 because the hidden this pointer is argument 1. The abort is what
    // the fuzzer reports as a crash.
    [[gnu::format(printf, 2, 3)]] [[noreturn]] void fail(const char *format, ...) const
    {
        std::fprintf(stderr, "\n%s: check failed at operation %zu: ", target_.module, op_);
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::fputc('\n', stderr);
        std::abort();
    }

    UINT32 pick_token(Input &in)
    {
        // One choice beyond the list stands for any 32-bit token: with three tokens, a byte of 3
        // reads the token from the input.
        size_t k = in.byte() % (target_.tokens.size() + 1);
        return k < target_.tokens.size() ? target_.tokens[k] : in.u32();
    }

    void set(UINT32 token, double v)
    {
        if (trace_)
            std::fprintf(stderr, "%zu set %" PRIu32 " %.17g\n", op_, token, v);
        store_.values[token] = v;
        module_.set(token, v);
    }

    // The search's answer, or the outside holder's load or free.
    void sound(unsigned pick)
    {
        static const kernel::Sound modes[] = {kernel::Sound::absent, kernel::Sound::present,
                                              kernel::Sound::no_terminate};
        if (pick < 3) {
            sound_.search = modes[pick];
            if (trace_)
                std::fprintf(stderr, "%zu sound %d\n", op_, static_cast<int>(sound_.search));
            // Changes only what later searches find; references already held stay as they are.
            kernel::make_sound(sound_.search);
            return;
        }
        if (pick == 3) {
            if (trace_)
                std::fprintf(stderr, "%zu outside holder loads\n", op_);
            const bool expected = sound_.outside_load();
            if (kernel::outside_load() != expected)
                fail("the outside holder's load %s", expected ? "failed" : "succeeded");
        } else {
            // Freeing with nothing held would be the harness's own bad free, which check_sound
            // would report.
            if (sound_.outside == 0)
                return;
            if (trace_)
                std::fprintf(stderr, "%zu outside holder frees\n", op_);
            sound_.outside--;
            kernel::outside_free();
        }
        check_sound("the outside holder");
    }

    // Values are read between the updates and the draw, so in a session's first frame they are
    // checked before first_draw has run.
    void frame(int updates)
    {
        for (int u = 0; u < updates; u++)
            service(PANEL_SERVICE_PRE_UPDATE);
        values();
        service(PANEL_SERVICE_PRE_DRAW);
    }

    void service(SINT32 id)
    {
        journal::take();
        module_.service(id);
        Events expected;
        std::vector<UINT32> lookups;
        switch (id) {
        case PANEL_SERVICE_PRE_INITIALIZE:
            sound_.initialize();
            break;
        case PANEL_SERVICE_PRE_UPDATE:
            sound_.rebind();
            // The model's variables are refreshed before its pre_update, so that it works on the
            // same values as the module did.
            for (size_t i = 0; i < vars_.size(); i++)
                vars_[i] = store_[target_.module_vars[i]];
            lookups = target_.module_vars;
            model_->pre_update(vars_, expected);
            break;
        case PANEL_SERVICE_PRE_DRAW:
            // Runs once per session, even if the gauge is killed and initialized again, with the
            // variables as the last update left them.
            if (!drawn_)
                model_->first_draw(vars_);
            drawn_ = true;
            break;
        case PANEL_SERVICE_PRE_KILL:
            sound_.kill();
            break;
        default:
            if (!journal::take().empty())
                fail("service id %" PRId32 " made a call", id);
            break;
        }
        // Printed before the checks, so a trace shows the expected events of the step that fails.
        if (trace_)
            std::fprintf(stderr, "%zu service %" PRId32 " %s\n", op_, id, text(expected).c_str());
        // For ids other than PRE_UPDATE the expected list is empty, so a lookup there fails too.
        if (module_.take_lookups() != lookups)
            fail("service %" PRId32 " did not refresh the module variables in list order, once each", id);
        expect_events(expected, "service");
        char what[24];
        std::snprintf(what, sizeof what, "service %" PRId32, id);
        check_sound(what);
    }

    void check_sound(const char *what) const
    {
        // The module's share is counted apart from the total: a module that gave back the outside
        // holder's reference shows here as a bad free.
        const kernel::Share mine = kernel::share(module_.holder());
        if (mine.bad_frees != 0)
            fail("%s: the module called FreeLibrary %d times holding no reference of its own (%d taken, %d given back)",
                 what, mine.bad_frees, mine.taken, mine.given_back);
        if (kernel::bad_frees() != 0)
            fail("%s: a library was freed by a holder that does not hold it", what);
        if (mine.held() != sound_.module)
            fail("%s: the module holds %d references on the sound library, %d expected", what, mine.held(),
                 sound_.module);
        if (kernel::references() != sound_.references())
            fail("%s: %d references on the sound library, %d expected", what, kernel::references(),
                 sound_.references());
        if (kernel::terminate_calls() != sound_.terminated)
            fail("%s: %d TerminateSounds calls, %d expected", what, kernel::terminate_calls(), sound_.terminated);
    }

    void values()
    {
        const auto &chain = module_.elements();
        // Starts at 1, so the head of the chain is not read; elements whose type has no kind are
        // passed over.
        for (size_t i = 1; i < chain.size(); i++)
            if (const ELEMENT_KIND *kind = element_kind(chain[i]->element_type))
                for (const ELEMENT_AXIS &axis : *kind)
                    value(i, axis.name[0]);
    }

    void value(size_t element, char axis)
    {
        // A standard axis overrides the model's answer. An axis that neither covers is a failure,
        // so a target must account for all the axes read.
        std::optional<double> expected = model_->value(element, axis, store_, vars_);
        for (const StandardAxis &s : target_.standard_axes) {
            if (s.element == element && s.axis == axis)
                expected = store_[s.token];
        }
        if (!expected)
            fail("no expectation for element %zu axis %c", element, axis);
        double got = module_.value(element, axis);
        if (trace_)
            std::fprintf(stderr, "%zu   element %zu %c = %.17g\n", op_, element, axis, got);
        if (!same(got, *expected))
            fail("element %zu axis %c returned %a, expected %a", element, axis, got, *expected);
        // A value callback may use only what was refreshed earlier; looking up a variable itself
        // is a failure.
        if (!module_.take_lookups().empty())
            fail("element %zu axis %c called lookup_var", element, axis);
        expect_events({}, "value callback");
    }

    void mouse(size_t rect, PIXPOINT p, FLAGS32 flags)
    {
        Events expected;
        // A non-zero entry means one event with value 0 wherever the click lands; 0 leaves the
        // answer to the model. The at() throws if the table has fewer entries than the module has
        // rectangles.
        if (target_.buttons.at(rect) != 0)
            expected.push_back({target_.buttons[rect], 0});
        else if (!model_->mouse(rect, p, flags, expected))
            fail("no expectation for rectangle %zu", rect);
        BOOL32 result = module_.mouse(rect, p.x, p.y, flags);
        if (trace_)
            std::fprintf(stderr, "%zu mouse %zu (%" PRId32 ", %" PRId32 ") 0x%X %s\n", op_, rect, p.x, p.y,
                         flags, text(expected).c_str());
        if (result != 0)
            fail("rectangle %zu returned %" PRId32, rect, result);
        expect_events(expected, "mouse function");
        if (!module_.take_lookups().empty())
            fail("rectangle %zu called lookup_var", rect);
    }

    void click(int64_t x, int64_t y)
    {
        const auto &rects = module_.rects();
        for (size_t r = 0; r < rects.size(); r++) {
            const PIXBOX &b = rects[r]->relative_box;
            // The far edges are excluded and the sums are made in 64 bits so they cannot overflow.
            // A box at x 10 of width 20 takes 10 to 29, and 29 is passed on as 19. The first box
            // that contains the point gets the click.
            if (x >= b.x && x < int64_t{b.x} + b.w && y >= b.y && y < int64_t{b.y} + b.h) {
                mouse(r, {static_cast<SINT32>(x - b.x), static_cast<SINT32>(y - b.y)}, rects[r]->mouse_flags);
                return;
            }
        }
    }

    void expect_events(const Events &expected, const char *what)
    {
        Events got = module_.take_events();
        for (const Event &e : got) {
            if (std::find(target_.events.begin(), target_.events.end(), e.id) == target_.events.end())
                fail("%s sent 0x%X, which is not the module's", what, e.id);
            // The count lasts for the whole session, which loads the module once, so a kill and a
            // new initialize do not reset it.
            if (std::find(target_.once_per_load.begin(), target_.once_per_load.end(), e.id) !=
                    target_.once_per_load.end() && ++once_sent_[e.id] > 1)
                fail("%s sent 0x%X a second time in one module load", what, e.id);
        }
        // Number, order and values must all agree.
        if (got != expected)
            fail("%s sent %s, expected %s", what, text(got).c_str(), text(expected).c_str());
    }

    const bool trace_;
    // Held by reference, so the target must outlive the session.
    const Target &target_;
    GaugeModule module_;
    std::unique_ptr<Model> model_;
    Store store_;
    Vars vars_;
    SoundModel sound_;
    bool drawn_ = false;
    std::map<UINT32, int> once_sent_;
    size_t op_ = 0;
};

}

int run(const Target &target, const uint8_t *data, size_t size)
{
    // The kernel double's state outlasts a run, so it is reset before the module loads, to the
    // same search answer SoundModel starts with.
    kernel::reset(kernel::Sound::absent);
    journal::take();
    {
        // KX_FUZZ_TRACE=1 prints every call and its answer, to read an input.
        static const bool trace = std::getenv("KX_FUZZ_TRACE") != nullptr;
        Session session(target, trace);
        Input in(data, size);
        while (in.more())
            session.step(in);
        // An empty input comes straight here, so the kill is checked for it too.
        session.finish();
    }
    // The session has ended with its scope, so this also drops anything recorded while the module
    // was being destroyed.
    journal::take();
    return 0;
}

}
