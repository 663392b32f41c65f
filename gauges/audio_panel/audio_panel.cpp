/*
 * kx_audiopanel: the audio panel.
 *
 * A 494 by 87 panel strip: two rows of nine keys, SPEAKER above and PHONE
 * below, a MKR section with three marker lamps at the left and a rotary
 * selector at the right.  Four key columns are live.  Each has an overlay
 * icon whose second image lights both keys of the column, picked by the
 * column's own token (NAV 1 877, NAV 2 878, ADF 1 880, MKR 881), and a
 * mouse box over the whole column whose button sends the column's event.
 * The other five columns, the selector and the switches are face only.
 *
 * The marker lamps are an icon without a source variable: their callback
 * shows the marker signal (module variable 354: 0 dark, 1 O, 2 M, 3 A) in
 * the lit phase of a blink and the dark image otherwise.  The blink runs on
 * the tick counter (module variable 1, 18 ticks a second): the first draw
 * sets the renewal tick 9 ahead; each pre-update is lit while fewer than 5
 * ticks remain to it and moves it 9 on when the tick meets it exactly, so
 * every 9 ticks are 4 dark and 5 lit.  A tick that skips the renewal count
 * or carries a fraction never meets it again, and the lamps stay lit; so
 * they are, too, at any tick above -5 until the first draw, while the
 * renewal tick is still 0.
 *
 * The file holds the module variables and the blink state, the chain of six
 * elements in drawing order, each after its callback, the mouse table after
 * its buttons, and last the blink that the service routine runs.
 */
#include "module.h"

namespace {

/* The four module variables, refreshed in this order at every pre-update;
 * only the tick counter and the marker signal are read. */
static MODULE_VAR ap_vars[] = {
    {.id = 881},
    {.id = 0},
    {.id = 1},
    {.id = 354},
};
MODULE_VAR &tick_var = ap_vars[2];
MODULE_VAR &marker_state_var = ap_vars[3];

/* 1 in the lit phase of the blink, 0 in the dark phase. */
static SINT32 blink_on;
/* The tick at which the blink renews itself; 0 until the first draw. */
static SINT32 next_blink_tick;

/* The elements, in drawing order; none overlaps another. */
extern ELEMENT_STATIC_IMAGE ap_background;
extern ELEMENT_ICON         ap_marker_lamps;
extern ELEMENT_ICON         ap_nav1_keys;
extern ELEMENT_ICON         ap_nav2_keys;
extern ELEMENT_ICON         ap_adf1_keys;
extern ELEMENT_ICON         ap_mkr_keys;

CHAIN(ap_background, ap_marker_lamps);
CHAIN(ap_marker_lamps, ap_nav1_keys);
CHAIN(ap_nav1_keys, ap_nav2_keys);
CHAIN(ap_nav2_keys, ap_adf1_keys);
CHAIN(ap_adf1_keys, ap_mkr_keys);
CHAIN_END(ap_mkr_keys);

/* The face: frame, MKR section, eighteen unlit keys, labels and selector. */
constinit ELEMENT_STATIC_IMAGE ap_background = {
    .header = ELEMENT(ELEMENT_TYPE_STATIC_IMAGE, 0x1600, 0, 0, 0, 0, ap_background),
};

double KXCALL ap_marker_lamps_value(ELEMENT_ICON *) { return blink_on == 1 ? standard_value(marker_state_var) : 0.0; }

/* The three marker lamps in the bare strip of the MKR section: dark, then
 * O, M and A lit. */
constinit ELEMENT_ICON ap_marker_lamps = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1100, 8, 3, 0, 0, ap_marker_lamps),
    .source_var = {.id = 0}, .update_cb = ap_marker_lamps_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 4,
};

double KXCALL ap_nav1_keys_value(ELEMENT_ICON *e) { return standard_value(e->source_var); }
double KXCALL ap_nav2_keys_value(ELEMENT_ICON *e) { return standard_value(e->source_var); }
double KXCALL ap_adf1_keys_value(ELEMENT_ICON *e) { return standard_value(e->source_var); }
double KXCALL ap_mkr_keys_value(ELEMENT_ICON *e) { return standard_value(e->source_var); }

/* The lit keys of the four live columns: an all-black image that lets the
 * unlit face show, then both caps of the column lit. */
constinit ELEMENT_ICON ap_nav1_keys = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1200, 204, 16, 0, 0, ap_nav1_keys),
    .source_var = {.id = 877}, .update_cb = ap_nav1_keys_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};
constinit ELEMENT_ICON ap_nav2_keys = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1300, 241, 15, 0, 0, ap_nav2_keys),
    .source_var = {.id = 878}, .update_cb = ap_nav2_keys_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};
constinit ELEMENT_ICON ap_adf1_keys = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1400, 350, 16, 0, 0, ap_adf1_keys),
    .source_var = {.id = 880}, .update_cb = ap_adf1_keys_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};
constinit ELEMENT_ICON ap_mkr_keys = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1500, 312, 14, 0, 0, ap_mkr_keys),
    .source_var = {.id = 881}, .update_cb = ap_mkr_keys_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};

BOOL32 KXCALL ap_mkr_button(PIXPOINT *, FLAGS32) { return event_button(0x103AD); }
BOOL32 KXCALL ap_nav1_button(PIXPOINT *, FLAGS32) { return event_button(0x10132); }
BOOL32 KXCALL ap_nav2_button(PIXPOINT *, FLAGS32) { return event_button(0x10133); }
BOOL32 KXCALL ap_adf1_button(PIXPOINT *, FLAGS32) { return event_button(0x10136); }

/* One box over each live column, from above its SPEAKER key to below its
 * PHONE key; a single click, not repeated while held.  Stored MKR first,
 * not in their order across the face. */
const MOUSERECT ap_mouse[] = {
    MOUSE_PARENT,
    MOUSE_CHILD(304, 10, 26, 67, CURSOR_HAND, MOUSE_LEFTSINGLE, ap_mkr_button),
    MOUSE_CHILD(195, 11, 25, 65, CURSOR_HAND, MOUSE_LEFTSINGLE, ap_nav1_button),
    MOUSE_CHILD(231, 9, 29, 68, CURSOR_HAND, MOUSE_LEFTSINGLE, ap_nav2_button),
    MOUSE_CHILD(339, 9, 28, 66, CURSOR_HAND, MOUSE_LEFTSINGLE, ap_adf1_button),
    MOUSE_END_PARENT,
    MOUSE_END,
};

/* The first draw: the lamps start dark, the renewal 9 ticks ahead.  Before
 * any pre-update the tick reads 0. */
void ap_blink_setup(void)
{
    next_blink_tick = truncate_i32(standard_value(tick_var) + 9.0);
    blink_on = 0;
}

/* Every pre-update, after the refresh.  Both tests use the renewal tick as
 * it stood before this step; a difference that is not a number is dark. */
void ap_blink_step(void)
{
    const double n = next_blink_tick;
    const double t = standard_value(tick_var);
    blink_on = n - t < 5.0 ? 1 : 0;
    if (n == t)
        next_blink_tick = truncate_i32(t + 9.0);
}

}

/* Four module variables, the blink step at pre-update, its set-up at the
 * first draw. */
constinit const GAUGE_LOGIC gauge_logic = {
    .vars = ap_vars,
    .var_count = sizeof(ap_vars) / sizeof(ap_vars[0]),
    .pre_update = ap_blink_step,
    .first_draw = ap_blink_setup,
};

GAUGE_MODULE(kx_audiopanel, ap_background, ap_mouse);
