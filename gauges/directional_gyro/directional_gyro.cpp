/*
 * kx_DG: the directional gyro.
 *
 * A compass card turns behind a fixed lubber line and aircraft symbol, a
 * heading bug rides the rim of the card, and two knobs sit in the lower
 * corners, the left one for the card and the right one for the bug; each
 * knob face turns with what it sets.
 *
 * The chain runs housing, card, bug, glass, card knob, bug knob.  Only the
 * bug knob follows a source variable of its own.  The card, the bug and
 * the card knob answer from the module state that the gyro update, the
 * pre-update logic, leaves behind after the nine module variables are
 * refreshed; the first draw starts the card's wait and takes the start-up
 * offset.  The four knob halves are standard event buttons, and the drift
 * sum sends the card knob's own two events.
 */
#include <iterator>

#include "module.h"

namespace {

/* The tokens it reads and the events it sends, named as in host/names.tsv. */
constexpr UINT32 HEADING_DEG      = 81;
constexpr UINT32 GYRO_DRIFT       = 85;   /* 182 units to the degree */
constexpr UINT32 HEADING_BUG_DEG  = 107;
constexpr UINT32 CLOCK_SECOND     = 5;
constexpr UINT32 GYRO_DRIFT_INPUT = 70;
constexpr UINT32 TICK_COUNT       = 1;
constexpr UINT32 DG_REFRESHED_4   = 4;
constexpr UINT32 DG_REFRESHED_83  = 83;

constexpr UINT32 GYRO_DRIFT_UP    = 0x10155;  /* the card knob, and the drift sum */
constexpr UINT32 GYRO_DRIFT_DOWN  = 0x10156;
constexpr UINT32 HEADING_BUG_UP   = 0x10157;
constexpr UINT32 HEADING_BUG_DOWN = 0x10158;
constexpr UINT32 GYRO_DRIFT_SET   = 0x101FE;  /* the start-up offset, once */

/* The module variables, refreshed in this order before every gyro update. */
MODULE_VAR dg_vars[] = {
    {.id = HEADING_DEG},
    {.id = GYRO_DRIFT},
    {.id = HEADING_BUG_DEG},
    {.id = CLOCK_SECOND},
    {.id = NO_VARIABLE},      /* looked up, never read */
    {.id = TICK_COUNT},       /* looked up, never read */
    {.id = GYRO_DRIFT_INPUT},
    {.id = DG_REFRESHED_4},   /* looked up, never read */
    {.id = DG_REFRESHED_83},  /* looked up, never read */
};
MODULE_VAR &heading_var      = dg_vars[0];
MODULE_VAR &gyro_drift_var   = dg_vars[1];
MODULE_VAR &heading_bug_var  = dg_vars[2];
MODULE_VAR &clock_second_var = dg_vars[3];
MODULE_VAR &drift_input_var  = dg_vars[6];

/* Module state, zero at load, lasting for the module load. */
SINT32 start_offset;        /* until it has been sent */
SINT32 second_count;        /* changes of the whole second since the first draw */
SINT32 previous_second;     /* whole second at the end of the last update */
SINT32 drift_accumulator;
SINT32 gyro_heading;        /* degrees, not wrapped */
SINT32 bug_difference;      /* degrees clockwise from the lubber line, not wrapped */

constexpr SINT32 DRIFT_LIMIT = 750;

/* The elements, in drawing order. */
extern ELEMENT_STATIC_IMAGE dg_background;
extern ELEMENT_NEEDLE       dg_card;
extern ELEMENT_NEEDLE       dg_bug;
extern ELEMENT_STATIC_IMAGE dg_overlay;
extern ELEMENT_NEEDLE       dg_card_knob;
extern ELEMENT_NEEDLE       dg_bug_knob;

/* The chain: each element's child list names the next element, and each
 * element has a failure list of its own that holds only the end record. */
ELEMENT_HEADER *const dg_background_next[]     = {&dg_card.header, nullptr};
const FAILURE_RECORD  dg_background_failures[] = {{0, 0, 0}};
ELEMENT_HEADER *const dg_card_next[]           = {&dg_bug.header, nullptr};
const FAILURE_RECORD  dg_card_failures[]       = {{0, 0, 0}};
ELEMENT_HEADER *const dg_bug_next[]            = {&dg_overlay.header, nullptr};
const FAILURE_RECORD  dg_bug_failures[]        = {{0, 0, 0}};
ELEMENT_HEADER *const dg_overlay_next[]        = {&dg_card_knob.header, nullptr};
const FAILURE_RECORD  dg_overlay_failures[]    = {{0, 0, 0}};
ELEMENT_HEADER *const dg_card_knob_next[]      = {&dg_bug_knob.header, nullptr};
const FAILURE_RECORD  dg_card_knob_failures[]  = {{0, 0, 0}};
const FAILURE_RECORD  dg_bug_knob_failures[]   = {{0, 0, 0}};

/* The housing and the dial with its eight index marks and centre dot. */
constinit ELEMENT_STATIC_IMAGE dg_background = {
    .header = element_head(ELEMENT_TYPE_STATIC_IMAGE, 0x2100, {0, 0}, {0, 0},
                           dg_background_next, dg_background_failures),
};

/* North until the second has changed three times after the first draw. */
double KXCALL dg_card_value(ELEMENT_NEEDLE *) { return second_count <= 2 ? 0.0 : -(double)gyro_heading; }

/* The card: one unit a degree clockwise, -90 straight up, 90 straight down;
 * minus the gyro heading puts the heading under the lubber line. */
constinit NONLINEARITY dg_card_table[] = {
    {.pt = {81, 24}, .value = -90.0},
    {.pt = {81, 140}, .value = 90.0},
};
constinit ELEMENT_NEEDLE dg_card = {
    .header = element_head(ELEMENT_TYPE_NEEDLE, 0x2200, {81, 78}, {61, 61},
                           dg_card_next, dg_card_failures),
    .source_var = {.id = NO_VARIABLE}, .update_cb = dg_card_value,
    .nonlinearity = dg_card_table, .nonlinearity_table_size = std::size(dg_card_table),
};

double KXCALL dg_bug_value(ELEMENT_NEEDLE *) { return (double)bug_difference; }

/* The bug: 0 under the lubber line, one unit a degree clockwise.  Its pivot
 * lies 46 pixels left of its bitmap, so it rides the rim of the card. */
constinit NONLINEARITY dg_bug_table[] = {
    {.pt = {81, 15}, .value = 0.0},
    {.pt = {81, 148}, .value = 180.0},
};
constinit ELEMENT_NEEDLE dg_bug = {
    .header = element_head(ELEMENT_TYPE_NEEDLE, 0x1900, {81, 78}, {-46, 9},
                           dg_bug_next, dg_bug_failures),
    .source_var = {.id = NO_VARIABLE}, .update_cb = dg_bug_value,
    .nonlinearity = dg_bug_table, .nonlinearity_table_size = std::size(dg_bug_table),
};

/* The glass: lubber line at the top and the aircraft symbol over the pivot. */
constinit ELEMENT_STATIC_IMAGE dg_overlay = {
    .header = element_head(ELEMENT_TYPE_STATIC_IMAGE, 0x2300, {0, 0}, {0, 0},
                           dg_overlay_next, dg_overlay_failures),
};

/* The left knob face turns with the drift, 30 units per table span. */
double KXCALL dg_card_knob_value(ELEMENT_NEEDLE *) { return standard_value(gyro_drift_var) / 30.0; }

constinit NONLINEARITY dg_card_knob_table[] = {
    {.pt = {19, 142}, .value = 0.0},
    {.pt = {19, 164}, .value = 30.0},
};
constinit ELEMENT_NEEDLE dg_card_knob = {
    .header = element_head(ELEMENT_TYPE_NEEDLE, 0x2000, {18, 145}, {14, 14},
                           dg_card_knob_next, dg_card_knob_failures),
    .source_var = {.id = NO_VARIABLE}, .update_cb = dg_card_knob_value,
    .nonlinearity = dg_card_knob_table, .nonlinearity_table_size = std::size(dg_card_knob_table),
};

double KXCALL dg_bug_knob_value(ELEMENT_NEEDLE *e) { return standard_value(e->source_var); }

/* The right knob face turns with the bug setting itself. */
constinit NONLINEARITY dg_bug_knob_table[] = {
    {.pt = {150, 139}, .value = 0.0},
    {.pt = {150, 164}, .value = 30.0},
};
constinit ELEMENT_NEEDLE dg_bug_knob = {
    .header = element_head(ELEMENT_TYPE_NEEDLE, 0x1800, {145, 145}, {14, 14},
                           nullptr, dg_bug_knob_failures),
    .source_var = {.id = HEADING_BUG_DEG}, .update_cb = dg_bug_knob_value,
    .nonlinearity = dg_bug_knob_table, .nonlinearity_table_size = std::size(dg_bug_knob_table),
};

BOOL32 KXCALL dg_card_knob_up(PIXPOINT *, FLAGS32) { return event_button(GYRO_DRIFT_UP); }
BOOL32 KXCALL dg_card_knob_down(PIXPOINT *, FLAGS32) { return event_button(GYRO_DRIFT_DOWN); }
BOOL32 KXCALL dg_bug_knob_down(PIXPOINT *, FLAGS32) { return event_button(HEADING_BUG_DOWN); }
BOOL32 KXCALL dg_bug_knob_up(PIXPOINT *, FLAGS32) { return event_button(HEADING_BUG_UP); }

/* The halves of the two knobs, repeating while held.  The up arrow is the
 * outer half of each knob; columns 16 and 144 between the halves are left
 * uncovered, and the first box runs three rows below the gauge. */
const MOUSERECT dg_mouse[] = {
    MOUSE_PARENT,
    MOUSE_CHILD(0, 129, 16, 37, CURSOR_UPARROW, MOUSE_LEFTSINGLE | MOUSE_REPEAT, dg_card_knob_up),
    MOUSE_CHILD(17, 129, 16, 35, CURSOR_DOWNARROW, MOUSE_LEFTSINGLE | MOUSE_REPEAT, dg_card_knob_down),
    MOUSE_CHILD(131, 129, 13, 34, CURSOR_DOWNARROW, MOUSE_LEFTSINGLE | MOUSE_REPEAT, dg_bug_knob_down),
    MOUSE_CHILD(145, 131, 14, 33, CURSOR_UPARROW, MOUSE_LEFTSINGLE | MOUSE_REPEAT, dg_bug_knob_up),
    MOUSE_END_PARENT,
    MOUSE_END,
};

/* The clock second at the first draw, spread over a full circle in steps
 * of 6: seconds 0 to 59 give -180 to 174, second 30 gives 0. */
void dg_first_draw(void)
{
    start_offset = truncate_i32(6.0 * standard_value(clock_second_var) - 180.0);
    second_count = 0;
}

/* One step of the drift sum: the input times the magnitude of its truncated
 * value, so the sign follows the input.  The magnitude is taken in double,
 * since a truncated INT32_MIN has no 32-bit magnitude. */
double drift_contribution(double input)
{
    const double t = truncate_i32(input);
    return input * (t < 0 ? -t : t) / 10000.0;
}

void dg_gyro_update(void)
{
    if (second_count == 3 && start_offset != 0) {
        send_event(GYRO_DRIFT_SET, (UINT32)start_offset);
        start_offset = 0;
    }

    /* NaN compares unequal, so it counts as a change. */
    if ((double)previous_second != standard_value(clock_second_var)) {
        /* Stops at the top rather than wrapping to a negative count, which
         * would send the card back to north. */
        if (second_count < INT32_MAX)
            second_count++;
        drift_accumulator = truncate_i32(drift_accumulator + drift_contribution(standard_value(drift_input_var)));
    }

    /* At most one event per update; whatever lay beyond the limit is dropped. */
    if (drift_accumulator > DRIFT_LIMIT) {
        send_event(GYRO_DRIFT_UP, 0);
        drift_accumulator = 0;
    }
    if (drift_accumulator < -DRIFT_LIMIT) {
        send_event(GYRO_DRIFT_DOWN, 0);
        drift_accumulator = 0;
    }

    /* Deliberately 182 drift units to the degree, a whole number, and not
     * the 65536/360 (182.04) of a binary angle: the card and its knob are
     * calibrated in it, and a drift of 65520 turns the card 360 degrees
     * where 65536/360 would give 359.  Neither angle is wrapped. */
    gyro_heading = truncate_i32(standard_value(gyro_drift_var) / 182.0 + standard_value(heading_var));
    bug_difference = truncate_i32(standard_value(heading_bug_var) - (double)gyro_heading);
    previous_second = truncate_i32(standard_value(clock_second_var));
}

}

/* The gauge's part of the service routine: the nine module variables, then
 * the gyro update at every pre-update, the set-up at the first draw. */
constinit const GAUGE_LOGIC gauge_logic = {
    .vars = dg_vars,
    .var_count = std::size(dg_vars),
    .pre_update = dg_gyro_update,
    .first_draw = dg_first_draw,
};

GAUGE_MODULE(kx_DG, dg_background, dg_mouse);
