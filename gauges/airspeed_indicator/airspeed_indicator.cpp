/*
 * kx_ASI: the airspeed indicator.
 *
 * A dial lettered 40 to 160 knots with one airspeed needle.  The ring
 * setting turns a second airspeed ring, seen through a window along the
 * bottom of the dial, and slides a strip of figures sideways in a window at
 * the top; the knob at the lower right lowers (left half) and raises
 * (right half) the setting.
 *
 * The chain runs face, ring (a sprite turning on the setting), strip (a
 * moving image on the same setting), needle.  Every callback hands its
 * element's own source variable to the host unchanged and every knob half
 * sends one event a call.  The two module variables are refreshed at every
 * update and read by no code; the indicator has no logic of its own.
 */
#include <iterator>

#include "module.h"

namespace {

/* The tokens it reads and the events it sends, named as in host/names.tsv. */
constexpr UINT32 AIRSPEED_KT           = 61;
constexpr UINT32 AIRSPEED_RING_SETTING = 62;

constexpr UINT32 AIRSPEED_RING_UP   = 0x1015D;
constexpr UINT32 AIRSPEED_RING_DOWN = 0x1015E;

/* The module variables, refreshed in this order at every pre-update.  No
 * code reads them: the elements read their own source variables. */
constinit MODULE_VAR asi_vars[] = {
    {.id = AIRSPEED_RING_SETTING},
    {.id = NO_VARIABLE},
};
[[maybe_unused]] MODULE_VAR &ring_setting_var = asi_vars[0];

/* The elements, in drawing order. */
extern ELEMENT_STATIC_IMAGE asi_background;
extern ELEMENT_SPRITE       asi_ring;
extern ELEMENT_MOVING_IMAGE asi_strip;
extern ELEMENT_NEEDLE       asi_needle;

/* The chain: each element's child list names the next element, and each
 * element has a failure list of its own that holds only the end record. */
ELEMENT_HEADER *const asi_background_next[]     = {&asi_ring.header, nullptr};
const FAILURE_RECORD  asi_background_failures[] = {{0, 0, 0}};
ELEMENT_HEADER *const asi_ring_next[]           = {&asi_strip.header, nullptr};
const FAILURE_RECORD  asi_ring_failures[]       = {{0, 0, 0}};
ELEMENT_HEADER *const asi_strip_next[]          = {&asi_needle.header, nullptr};
const FAILURE_RECORD  asi_strip_failures[]      = {{0, 0, 0}};
const FAILURE_RECORD  asi_needle_failures[]     = {{0, 0, 0}};

/* The face: dial and arcs, the strip's scale, the band under the ring
 * window and the setting knob. */
constinit ELEMENT_STATIC_IMAGE asi_background = {
    .header = element_head(ELEMENT_TYPE_STATIC_IMAGE, 0x0100, {0, 0}, {0, 0},
                           asi_background_next, asi_background_failures),
};

double KXCALL asi_ring_x(ELEMENT_SPRITE *e) { return standard_value(e->source_var_x); }
double KXCALL asi_ring_y(ELEMENT_SPRITE *e) { return standard_value(e->source_var_y); }
double KXCALL asi_ring_rotation(ELEMENT_SPRITE *e) { return standard_value(e->source_var_0); }

/* The airspeed ring behind its bottom window: it turns with the setting
 * about its own centre, which is the dial centre, and never shifts. */
constinit ELEMENT_SPRITE asi_ring = {
    .header = element_head(ELEMENT_TYPE_SPRITE, 0x1200, {0, 0}, {78, 78},
                           asi_ring_next, asi_ring_failures),
    .source_var_x = {.id = NO_VARIABLE}, .scale_x = 0.0,
    .source_var_y = {.id = NO_VARIABLE}, .scale_y = 0.0,
    .source_var_0 = {.id = AIRSPEED_RING_SETTING}, .scale_0 = 1.0,
    .texture_scale_x = 1.0f, .texture_scale_y = 1.0f,
    .update_x_cb = asi_ring_x, .update_y_cb = asi_ring_y, .update_0_cb = asi_ring_rotation,
};

double KXCALL asi_strip_x(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_x); }
double KXCALL asi_strip_y(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_y); }

/* The strip of figures in the top window, sliding sideways only. */
constinit ELEMENT_MOVING_IMAGE asi_strip = {
    .header = element_head(ELEMENT_TYPE_MOVING_IMAGE, 0x1400, {56, 14}, {0, 0},
                           asi_strip_next, asi_strip_failures),
    .source_var_x = {.id = AIRSPEED_RING_SETTING}, .min_x = -17.0, .max_x = 120.0,
    .source_var_y = {.id = NO_VARIABLE}, .min_y = 0.0, .max_y = 0.0,
    .update_x_cb = asi_strip_x, .update_y_cb = asi_strip_y,
};

double KXCALL asi_needle_value(ELEMENT_NEEDLE *e) { return standard_value(e->source_var); }

/* Needle table: straight up at 0, then the dial points of 40 to 140 knots.
 * It has no point at 60 and none beyond 140, though the dial reads to 160. */
constinit NONLINEARITY asi_needle_table[] = {
    {.pt = {78, 26}, .value = 0.0},
    {.pt = {106, 32}, .value = 40.0},
    {.pt = {128, 97}, .value = 80.0},
    {.pt = {91, 131}, .value = 100.0},
    {.pt = {48, 117}, .value = 120.0},
    {.pt = {29, 83}, .value = 140.0},
};

/* The airspeed needle on top, about the dial centre. */
constinit ELEMENT_NEEDLE asi_needle = {
    .header = element_head(ELEMENT_TYPE_NEEDLE, 0x1100, {78, 78}, {26, 8},
                           nullptr, asi_needle_failures),
    .source_var = {.id = AIRSPEED_KT}, .update_cb = asi_needle_value,
    .nonlinearity = asi_needle_table, .nonlinearity_table_size = std::size(asi_needle_table),
};

BOOL32 KXCALL asi_knob_down(PIXPOINT *, FLAGS32) { return event_button(AIRSPEED_RING_DOWN); }
BOOL32 KXCALL asi_knob_up(PIXPOINT *, FLAGS32) { return event_button(AIRSPEED_RING_UP); }

/* The setting knob's two halves, repeating while held; they meet at column
 * 132 with no gap between them. */
const MOUSERECT asi_mouse[] = {
    MOUSE_PARENT,
    MOUSE_CHILD(119, 125, 13, 28, CURSOR_DOWNARROW, MOUSE_LEFTSINGLE | MOUSE_REPEAT, asi_knob_down),
    MOUSE_CHILD(132, 125, 13, 28, CURSOR_UPARROW, MOUSE_LEFTSINGLE | MOUSE_REPEAT, asi_knob_up),
    MOUSE_END_PARENT,
    MOUSE_END,
};

}

/* Two module variables, ring setting first; no pre-update logic, no
 * first-draw initialisation. */
constinit const GAUGE_LOGIC gauge_logic = {
    .vars = asi_vars, .var_count = std::size(asi_vars),
    .pre_update = nullptr, .first_draw = nullptr,
};

GAUGE_MODULE(kx_ASI, asi_background, asi_mouse);
