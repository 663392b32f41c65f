/*
 * kx_audiopanel: the audio panel.
 *
 * A panel strip of two rows of nine keys, SPEAKER above and PHONE below,
 * a MKR section with three marker lamps at the left and a rotary selector
 * at the right.  Four key columns are live: NAV 1, NAV 2, ADF 1 and MKR
 * light both their keys by their own token, and a click anywhere on the
 * column sends its event.  The marker lamps show the marker signal in the
 * lit phase of a blink on the host's tick counter.
 *
 * The chain runs face, marker lamps, then the lit-key overlays of the four
 * columns; each overlay is an icon on its own source variable, and its
 * mouse box is a standard event button.  The lamps follow no variable:
 * their callback reads the blink state that the blink step, the pre-update
 * logic, leaves behind after the four module variables are refreshed, and
 * the first draw sets the blink up.
 */
#include <iterator>

#include "module.h"

namespace {

/* The tokens it reads and the events it sends, named as in host/names.tsv. */
constexpr UINT32 NAV1_AUDIO    = 877;
constexpr UINT32 NAV2_AUDIO    = 878;
constexpr UINT32 ADF1_AUDIO    = 880;
constexpr UINT32 MARKER_AUDIO  = 881;
constexpr UINT32 TICK_COUNT    = 1;    /* 18 ticks a second */
constexpr UINT32 MARKER_SIGNAL = 354;  /* 0 none, 1 O, 2 M, 3 A: the lamp image */

constexpr UINT32 NAV1_AUDIO_TOGGLE   = 0x10132;
constexpr UINT32 NAV2_AUDIO_TOGGLE   = 0x10133;
constexpr UINT32 ADF1_AUDIO_TOGGLE   = 0x10136;
constexpr UINT32 MARKER_AUDIO_TOGGLE = 0x103AD;

/* The blink: a period of 9 ticks, lit while fewer than 5 remain of it. */
constexpr double BLINK_PERIOD = 9.0;
constexpr double BLINK_LIT    = 5.0;

/* The four module variables, refreshed in this order at every pre-update. */
MODULE_VAR ap_vars[] = {
    {.id = MARKER_AUDIO},  /* looked up, never read */
    {.id = NO_VARIABLE},   /* looked up, never read */
    {.id = TICK_COUNT},
    {.id = MARKER_SIGNAL},
};
MODULE_VAR &tick_var = ap_vars[2];
MODULE_VAR &marker_state_var = ap_vars[3];

/* 1 in the lit phase of the blink, 0 in the dark phase. */
SINT32 blink_on;
/* The tick at which the blink renews itself; 0 until the first draw. */
SINT32 next_blink_tick;

/* The elements, in drawing order; none overlaps another. */
extern ELEMENT_STATIC_IMAGE ap_background;
extern ELEMENT_ICON         ap_marker_lamps;
extern ELEMENT_ICON         ap_nav1_keys;
extern ELEMENT_ICON         ap_nav2_keys;
extern ELEMENT_ICON         ap_adf1_keys;
extern ELEMENT_ICON         ap_mkr_keys;

/* The chain: each element's child list names the next element, and each
 * element has a failure list of its own that holds only the end record. */
ELEMENT_HEADER *const ap_background_next[]       = {&ap_marker_lamps.header, nullptr};
const FAILURE_RECORD  ap_background_failures[]   = {{0, 0, 0}};
ELEMENT_HEADER *const ap_marker_lamps_next[]     = {&ap_nav1_keys.header, nullptr};
const FAILURE_RECORD  ap_marker_lamps_failures[] = {{0, 0, 0}};
ELEMENT_HEADER *const ap_nav1_keys_next[]        = {&ap_nav2_keys.header, nullptr};
const FAILURE_RECORD  ap_nav1_keys_failures[]    = {{0, 0, 0}};
ELEMENT_HEADER *const ap_nav2_keys_next[]        = {&ap_adf1_keys.header, nullptr};
const FAILURE_RECORD  ap_nav2_keys_failures[]    = {{0, 0, 0}};
ELEMENT_HEADER *const ap_adf1_keys_next[]        = {&ap_mkr_keys.header, nullptr};
const FAILURE_RECORD  ap_adf1_keys_failures[]    = {{0, 0, 0}};
const FAILURE_RECORD  ap_mkr_keys_failures[]     = {{0, 0, 0}};

/* The face: frame, MKR section, eighteen unlit keys, labels and selector. */
constinit ELEMENT_STATIC_IMAGE ap_background = {
    .header = element_head(ELEMENT_TYPE_STATIC_IMAGE, 0x1600, {0, 0}, {0, 0},
                           ap_background_next, ap_background_failures),
};

double KXCALL ap_marker_lamps_value(ELEMENT_ICON *) { return blink_on == 1 ? standard_value(marker_state_var) : 0.0; }

/* The three marker lamps in the bare strip of the MKR section: dark, then
 * O, M and A lit. */
constinit ELEMENT_ICON ap_marker_lamps = {
    .header = element_head(ELEMENT_TYPE_ICON, 0x1100, {8, 3}, {0, 0},
                           ap_marker_lamps_next, ap_marker_lamps_failures),
    .source_var = {.id = NO_VARIABLE}, .update_cb = ap_marker_lamps_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 4,
};

double KXCALL ap_nav1_keys_value(ELEMENT_ICON *e) { return standard_value(e->source_var); }
double KXCALL ap_nav2_keys_value(ELEMENT_ICON *e) { return standard_value(e->source_var); }
double KXCALL ap_adf1_keys_value(ELEMENT_ICON *e) { return standard_value(e->source_var); }
double KXCALL ap_mkr_keys_value(ELEMENT_ICON *e) { return standard_value(e->source_var); }

/* The lit keys of the four live columns: an all-black image that lets the
 * unlit face show, then both caps of the column lit. */
constinit ELEMENT_ICON ap_nav1_keys = {
    .header = element_head(ELEMENT_TYPE_ICON, 0x1200, {204, 16}, {0, 0},
                           ap_nav1_keys_next, ap_nav1_keys_failures),
    .source_var = {.id = NAV1_AUDIO}, .update_cb = ap_nav1_keys_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};
constinit ELEMENT_ICON ap_nav2_keys = {
    .header = element_head(ELEMENT_TYPE_ICON, 0x1300, {241, 15}, {0, 0},
                           ap_nav2_keys_next, ap_nav2_keys_failures),
    .source_var = {.id = NAV2_AUDIO}, .update_cb = ap_nav2_keys_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};
constinit ELEMENT_ICON ap_adf1_keys = {
    .header = element_head(ELEMENT_TYPE_ICON, 0x1400, {350, 16}, {0, 0},
                           ap_adf1_keys_next, ap_adf1_keys_failures),
    .source_var = {.id = ADF1_AUDIO}, .update_cb = ap_adf1_keys_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};
constinit ELEMENT_ICON ap_mkr_keys = {
    .header = element_head(ELEMENT_TYPE_ICON, 0x1500, {312, 14}, {0, 0},
                           nullptr, ap_mkr_keys_failures),
    .source_var = {.id = MARKER_AUDIO}, .update_cb = ap_mkr_keys_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};

BOOL32 KXCALL ap_mkr_button(PIXPOINT *, FLAGS32) { return event_button(MARKER_AUDIO_TOGGLE); }
BOOL32 KXCALL ap_nav1_button(PIXPOINT *, FLAGS32) { return event_button(NAV1_AUDIO_TOGGLE); }
BOOL32 KXCALL ap_nav2_button(PIXPOINT *, FLAGS32) { return event_button(NAV2_AUDIO_TOGGLE); }
BOOL32 KXCALL ap_adf1_button(PIXPOINT *, FLAGS32) { return event_button(ADF1_AUDIO_TOGGLE); }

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
    next_blink_tick = truncate_i32(standard_value(tick_var) + BLINK_PERIOD);
    blink_on = 0;
}

/* Every pre-update, after the refresh: lit while fewer than 5 ticks remain
 * to the renewal, which moves 9 on when the tick meets it exactly, so
 * every 9 ticks are 4 dark and 5 lit.  Both tests use the renewal tick as
 * it stood before this step; a difference that is not a number is dark.
 * A tick that skips the renewal or carries a fraction never meets it
 * again, and the lamps stay lit; so they are, too, at any tick above -5
 * before the first draw, while the renewal tick is still 0. */
void ap_blink_step(void)
{
    const double n = next_blink_tick;
    const double t = standard_value(tick_var);
    blink_on = n - t < BLINK_LIT ? 1 : 0;
    if (n == t)
        next_blink_tick = truncate_i32(t + BLINK_PERIOD);
}

}

/* Four module variables, the blink step at pre-update, its set-up at the
 * first draw. */
constinit const GAUGE_LOGIC gauge_logic = {
    .vars = ap_vars,
    .var_count = std::size(ap_vars),
    .pre_update = ap_blink_step,
    .first_draw = ap_blink_setup,
};

GAUGE_MODULE(kx_audiopanel, ap_background, ap_mouse);
