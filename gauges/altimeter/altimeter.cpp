/*
 * kx_altimeter: the altimeter.
 *
 * A dial numbered 0 to 9 with three needles on one pivot, all on the
 * indicated altitude: ten-thousands, thousands and hundreds, the long
 * hundreds needle on top.  The pressure setting slides two strips behind
 * two windows, millibars at 9 o'clock and inches at 3 o'clock; the knob at
 * the lower left lowers (left half) and raises (right half) the setting.
 *
 * The chain runs face, millibar strip, inch strip, then the needles from
 * the ten-thousands up.  Every callback hands its element's own source
 * variable to the host unchanged and every knob half sends one event a
 * call; the altimeter has no module variables and no logic of its own.
 */
#include <iterator>

#include "module.h"

namespace {

constexpr UINT32 ALTITUDE_FT         = 74;
constexpr UINT32 PRESSURE_SETTING_MB = 75;

constexpr UINT32 ALTIMETER_PRESSURE_UP   = 0x1015B;
constexpr UINT32 ALTIMETER_PRESSURE_DOWN = 0x1015C;

/* The elements, in drawing order. */
extern ELEMENT_STATIC_IMAGE alt_background;
extern ELEMENT_MOVING_IMAGE alt_millibar_strip;
extern ELEMENT_MOVING_IMAGE alt_inch_strip;
extern ELEMENT_NEEDLE       alt_ten_thousands_needle;
extern ELEMENT_NEEDLE       alt_thousands_needle;
extern ELEMENT_NEEDLE       alt_hundreds_needle;

/* The chain: each element's child list names the next element, and each
 * element has a failure list of its own that holds only the end record. */
ELEMENT_HEADER *const alt_background_next[]               = {&alt_millibar_strip.header, nullptr};
const FAILURE_RECORD  alt_background_failures[]           = {{0, 0, 0}};
ELEMENT_HEADER *const alt_millibar_strip_next[]           = {&alt_inch_strip.header, nullptr};
const FAILURE_RECORD  alt_millibar_strip_failures[]       = {{0, 0, 0}};
ELEMENT_HEADER *const alt_inch_strip_next[]               = {&alt_ten_thousands_needle.header, nullptr};
const FAILURE_RECORD  alt_inch_strip_failures[]           = {{0, 0, 0}};
ELEMENT_HEADER *const alt_ten_thousands_needle_next[]     = {&alt_thousands_needle.header, nullptr};
const FAILURE_RECORD  alt_ten_thousands_needle_failures[] = {{0, 0, 0}};
ELEMENT_HEADER *const alt_thousands_needle_next[]         = {&alt_hundreds_needle.header, nullptr};
const FAILURE_RECORD  alt_thousands_needle_failures[]     = {{0, 0, 0}};
const FAILURE_RECORD  alt_hundreds_needle_failures[]      = {{0, 0, 0}};

/* The face: dial, bezel, hatched patch, ENCODING and the setting knob. */
constinit ELEMENT_STATIC_IMAGE alt_background = {
    .header = element_head(ELEMENT_TYPE_STATIC_IMAGE, 0x0100, {0, 0}, {0, 0},
                           alt_background_next, alt_background_failures),
};

double KXCALL alt_millibar_strip_x(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_x); }
double KXCALL alt_millibar_strip_y(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_y); }
double KXCALL alt_inch_strip_x(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_x); }
double KXCALL alt_inch_strip_y(ELEMENT_MOVING_IMAGE *e) { return standard_value(e->source_var_y); }

/* The two setting windows, whose strips slide vertically.  Both take the
 * millibar setting over one range, the right one too although it is
 * lettered in inches: its strip is drawn to the millibar strip's scale,
 * 3.5 rows a millibar, each inch figure where the millibars it equals
 * stand, so one value and one range place both. */
constinit ELEMENT_MOVING_IMAGE alt_millibar_strip = {
    .header = element_head(ELEMENT_TYPE_MOVING_IMAGE, 0x1400, {26, 68}, {0, 0},
                           alt_millibar_strip_next, alt_millibar_strip_failures),
    .source_var_x = {.id = NO_VARIABLE}, .min_x = 0.0, .max_x = 0.0,
    .source_var_y = {.id = PRESSURE_SETTING_MB}, .min_y = 949.0, .max_y = 1071.0,
    .update_x_cb = alt_millibar_strip_x, .update_y_cb = alt_millibar_strip_y,
};
constinit ELEMENT_MOVING_IMAGE alt_inch_strip = {
    .header = element_head(ELEMENT_TYPE_MOVING_IMAGE, 0x1600, {114, 68}, {0, 0},
                           alt_inch_strip_next, alt_inch_strip_failures),
    .source_var_x = {.id = NO_VARIABLE}, .min_x = 0.0, .max_x = 0.0,
    .source_var_y = {.id = PRESSURE_SETTING_MB}, .min_y = 949.0, .max_y = 1071.0,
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
    .header = element_head(ELEMENT_TYPE_NEEDLE, 0x1100, {79, 79}, {5, 7},
                           alt_ten_thousands_needle_next, alt_ten_thousands_needle_failures),
    .source_var = {.id = ALTITUDE_FT}, .update_cb = alt_ten_thousands_needle_value,
    .nonlinearity = alt_ten_thousands_table, .nonlinearity_table_size = std::size(alt_ten_thousands_table),
};
constinit ELEMENT_NEEDLE alt_thousands_needle = {
    .header = element_head(ELEMENT_TYPE_NEEDLE, 0x1200, {79, 79}, {17, 8},
                           alt_thousands_needle_next, alt_thousands_needle_failures),
    .source_var = {.id = ALTITUDE_FT}, .update_cb = alt_thousands_needle_value,
    .nonlinearity = alt_thousands_table, .nonlinearity_table_size = std::size(alt_thousands_table),
};
constinit ELEMENT_NEEDLE alt_hundreds_needle = {
    .header = element_head(ELEMENT_TYPE_NEEDLE, 0x1300, {79, 79}, {29, 5},
                           nullptr, alt_hundreds_needle_failures),
    .source_var = {.id = ALTITUDE_FT}, .update_cb = alt_hundreds_needle_value,
    .nonlinearity = alt_hundreds_table, .nonlinearity_table_size = std::size(alt_hundreds_table),
};

BOOL32 KXCALL alt_knob_down(PIXPOINT *, FLAGS32) { return event_button(ALTIMETER_PRESSURE_DOWN); }
BOOL32 KXCALL alt_knob_up(PIXPOINT *, FLAGS32) { return event_button(ALTIMETER_PRESSURE_UP); }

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
