/*
 * kx_altimeter: the altimeter.
 *
 * A 157 by 157 dial numbered 0 to 9 with three needles on one pivot, all
 * driven by the indicated altitude (token 74): ten-thousands, thousands and
 * hundreds, the long hundreds needle on top.  The pressure setting in
 * millibars (token 75) slides two strips behind two windows, millibars at
 * 9 o'clock and inches of mercury at 3 o'clock, over one range and scale.
 * The knob at the lower left lowers (left half) and raises (right half) the
 * setting; the simulation answers through token 75.
 *
 * Every callback hands its source variable to the host unchanged and every
 * knob half sends one event per call, so the file is the chain of six
 * elements in drawing order, their needle tables and the mouse table.  The
 * altimeter has no module variables and no logic of its own.
 */
#include "module.h"

namespace {

/* The elements, in drawing order. */
extern ELEMENT_STATIC_IMAGE alt_background;
extern ELEMENT_MOVING_IMAGE alt_millibar_strip;
extern ELEMENT_MOVING_IMAGE alt_inch_strip;
extern ELEMENT_NEEDLE       alt_ten_thousands_needle;
extern ELEMENT_NEEDLE       alt_thousands_needle;
extern ELEMENT_NEEDLE       alt_hundreds_needle;

CHAIN(alt_background, alt_millibar_strip);
CHAIN(alt_millibar_strip, alt_inch_strip);
CHAIN(alt_inch_strip, alt_ten_thousands_needle);
CHAIN(alt_ten_thousands_needle, alt_thousands_needle);
CHAIN(alt_thousands_needle, alt_hundreds_needle);
CHAIN_END(alt_hundreds_needle);

/* The face: dial, bezel, hatched patch, ENCODING and the setting knob. */
constinit ELEMENT_STATIC_IMAGE alt_background = {
    .header = ELEMENT(ELEMENT_TYPE_STATIC_IMAGE, 0x0100, 0, 0, 0, 0, alt_background),
};

double KXCALL alt_millibar_strip_x(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_x); }
double KXCALL alt_millibar_strip_y(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_y); }
double KXCALL alt_inch_strip_x(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_x); }
double KXCALL alt_inch_strip_y(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_y); }

/* The two setting windows: the strips slide vertically, one setting and one
 * range for both, although the right one is lettered in inches. */
constinit ELEMENT_MOVING_IMAGE alt_millibar_strip = {
    .header = ELEMENT(ELEMENT_TYPE_MOVING_IMAGE, 0x1400, 26, 68, 0, 0, alt_millibar_strip),
    .source_var_x = {.id = 0}, .min_x = 0.0, .max_x = 0.0,
    .source_var_y = {.id = 75}, .min_y = 949.0, .max_y = 1071.0,
    .update_x_cb = alt_millibar_strip_x, .update_y_cb = alt_millibar_strip_y,
};
constinit ELEMENT_MOVING_IMAGE alt_inch_strip = {
    .header = ELEMENT(ELEMENT_TYPE_MOVING_IMAGE, 0x1600, 114, 68, 0, 0, alt_inch_strip),
    .source_var_x = {.id = 0}, .min_x = 0.0, .max_x = 0.0,
    .source_var_y = {.id = 75}, .min_y = 949.0, .max_y = 1071.0,
    .update_x_cb = alt_inch_strip_x, .update_y_cb = alt_inch_strip_y,
};

double KXCALL alt_ten_thousands_needle_value(ELEMENT_NEEDLE *e) { return standard_value(e->source_var); }
double KXCALL alt_thousands_needle_value(ELEMENT_NEEDLE *e) { return standard_value(e->source_var); }
double KXCALL alt_hundreds_needle_value(ELEMENT_NEEDLE *e) { return standard_value(e->source_var); }

/* Needle tables: straight up at 0, straight down at half a turn. */
constinit NONLINEARITY alt_ten_thousands_table[] = {
    {.pt = {79, 18}, .value = 0.0},
    {.pt = {79, 142}, .value = 50000.0},
};
constinit NONLINEARITY alt_thousands_table[] = {
    {.pt = {79, 17}, .value = 0.0},
    {.pt = {79, 142}, .value = 5000.0},
};
constinit NONLINEARITY alt_hundreds_table[] = {
    {.pt = {79, 17}, .value = 0.0},
    {.pt = {79, 144}, .value = 500.0},
};

/* The three altitude needles about the dial centre (79,79). */
constinit ELEMENT_NEEDLE alt_ten_thousands_needle = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x1100, 79, 79, 5, 7, alt_ten_thousands_needle),
    .source_var = {.id = 74}, .update_cb = alt_ten_thousands_needle_value,
    .nonlinearity = alt_ten_thousands_table, .nonlinearity_table_size = 2,
};
constinit ELEMENT_NEEDLE alt_thousands_needle = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x1200, 79, 79, 17, 8, alt_thousands_needle),
    .source_var = {.id = 74}, .update_cb = alt_thousands_needle_value,
    .nonlinearity = alt_thousands_table, .nonlinearity_table_size = 2,
};
constinit ELEMENT_NEEDLE alt_hundreds_needle = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x1300, 79, 79, 29, 5, alt_hundreds_needle),
    .source_var = {.id = 74}, .update_cb = alt_hundreds_needle_value,
    .nonlinearity = alt_hundreds_table, .nonlinearity_table_size = 2,
};

BOOL32 KXCALL alt_knob_down(PIXPOINT *, FLAGS32) { return event_button(0x1015C); }
BOOL32 KXCALL alt_knob_up(PIXPOINT *, FLAGS32) { return event_button(0x1015B); }

/* The setting knob's two halves, repeating while held; column 13 between
 * them is left uncovered. */
const MOUSERECT alt_mouse[] = {
    MOUSE_PARENT,
    MOUSE_CHILD(0, 113, 13, 25, CURSOR_DOWNARROW, MOUSE_LEFTSINGLE | MOUSE_REPEAT, alt_knob_down),
    MOUSE_CHILD(14, 113, 13, 25, CURSOR_UPARROW, MOUSE_LEFTSINGLE | MOUSE_REPEAT, alt_knob_up),
    MOUSE_END_PARENT,
    MOUSE_END,
};

}

/* No module variables, no pre-update logic, no first-draw initialisation. */
constinit const GAUGE_LOGIC gauge_logic = {};

GAUGE_MODULE(kx_altimeter, alt_background, alt_mouse);
