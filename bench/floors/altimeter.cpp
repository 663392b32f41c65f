/*
 * floor_altimeter: the altimeter's shape with nothing inside it.
 *
 * The chain of kinds of kx_altimeter (static image, two moving images,
 * three needles), no module variables and no hooks, under the template's
 * own service routine; every value callback returns 0.0.  A frame of this
 * module is the least any gauge of that shape can cost: the floor the
 * altimeter's frame is measured against.
 */
#include "module.h"

namespace {

extern ELEMENT_STATIC_IMAGE floor_background;
extern ELEMENT_MOVING_IMAGE floor_strip_1;
extern ELEMENT_MOVING_IMAGE floor_strip_2;
extern ELEMENT_NEEDLE       floor_needle_1;
extern ELEMENT_NEEDLE       floor_needle_2;
extern ELEMENT_NEEDLE       floor_needle_3;

CHAIN(floor_background, floor_strip_1);
CHAIN(floor_strip_1, floor_strip_2);
CHAIN(floor_strip_2, floor_needle_1);
CHAIN(floor_needle_1, floor_needle_2);
CHAIN(floor_needle_2, floor_needle_3);
CHAIN_END(floor_needle_3);

constinit ELEMENT_STATIC_IMAGE floor_background = {
    .header = ELEMENT(ELEMENT_TYPE_STATIC_IMAGE, 0x0100, 0, 0, 0, 0, floor_background),
};

double KXCALL floor_strip_1_x(ELEMENT_MOVING_IMAGE *) { return 0.0; }
double KXCALL floor_strip_1_y(ELEMENT_MOVING_IMAGE *) { return 0.0; }
double KXCALL floor_strip_2_x(ELEMENT_MOVING_IMAGE *) { return 0.0; }
double KXCALL floor_strip_2_y(ELEMENT_MOVING_IMAGE *) { return 0.0; }

constinit ELEMENT_MOVING_IMAGE floor_strip_1 = {
    .header = ELEMENT(ELEMENT_TYPE_MOVING_IMAGE, 0x1400, 0, 0, 0, 0, floor_strip_1),
    .source_var_y = {.id = 75}, .update_x_cb = floor_strip_1_x, .update_y_cb = floor_strip_1_y,
};
constinit ELEMENT_MOVING_IMAGE floor_strip_2 = {
    .header = ELEMENT(ELEMENT_TYPE_MOVING_IMAGE, 0x1600, 0, 0, 0, 0, floor_strip_2),
    .source_var_y = {.id = 75}, .update_x_cb = floor_strip_2_x, .update_y_cb = floor_strip_2_y,
};

double KXCALL floor_needle_1_value(ELEMENT_NEEDLE *) { return 0.0; }
double KXCALL floor_needle_2_value(ELEMENT_NEEDLE *) { return 0.0; }
double KXCALL floor_needle_3_value(ELEMENT_NEEDLE *) { return 0.0; }

constinit ELEMENT_NEEDLE floor_needle_1 = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x1100, 0, 0, 0, 0, floor_needle_1),
    .source_var = {.id = 74}, .update_cb = floor_needle_1_value,
};
constinit ELEMENT_NEEDLE floor_needle_2 = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x1200, 0, 0, 0, 0, floor_needle_2),
    .source_var = {.id = 74}, .update_cb = floor_needle_2_value,
};
constinit ELEMENT_NEEDLE floor_needle_3 = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x1300, 0, 0, 0, 0, floor_needle_3),
    .source_var = {.id = 74}, .update_cb = floor_needle_3_value,
};

const MOUSERECT floor_mouse[] = {MOUSE_PARENT, MOUSE_END_PARENT, MOUSE_END};

}

constinit const GAUGE_LOGIC gauge_logic = {};

GAUGE_MODULE(floor_altimeter, floor_background, floor_mouse);
