/*
 * floor_directional_gyro: the directional gyro's shape with nothing inside it.
 *
 * The chain of kinds of kx_DG (static image, two needles, static image,
 * two needles), its nine module variables in their order and both hooks,
 * under the template's own service routine.  The hooks do nothing and
 * every value callback returns 0.0, so a frame of this module is the cost
 * of the shape alone: the floor the gyro's frame, logic included, is
 * measured against.
 */
#include "module.h"

namespace {

MODULE_VAR floor_vars[] = {
    {.id = 81}, {.id = 85}, {.id = 107}, {.id = 5}, {.id = 0},
    {.id = 1}, {.id = 70}, {.id = 4}, {.id = 83},
};

void floor_pre_update(void) {}
void floor_first_draw(void) {}

extern ELEMENT_STATIC_IMAGE floor_background;
extern ELEMENT_NEEDLE       floor_needle_1;
extern ELEMENT_NEEDLE       floor_needle_2;
extern ELEMENT_STATIC_IMAGE floor_overlay;
extern ELEMENT_NEEDLE       floor_needle_3;
extern ELEMENT_NEEDLE       floor_needle_4;

CHAIN(floor_background, floor_needle_1);
CHAIN(floor_needle_1, floor_needle_2);
CHAIN(floor_needle_2, floor_overlay);
CHAIN(floor_overlay, floor_needle_3);
CHAIN(floor_needle_3, floor_needle_4);
CHAIN_END(floor_needle_4);

constinit ELEMENT_STATIC_IMAGE floor_background = {
    .header = ELEMENT(ELEMENT_TYPE_STATIC_IMAGE, 0x2100, 0, 0, 0, 0, floor_background),
};

double KXCALL floor_needle_1_value(ELEMENT_NEEDLE *) { return 0.0; }
double KXCALL floor_needle_2_value(ELEMENT_NEEDLE *) { return 0.0; }

constinit ELEMENT_NEEDLE floor_needle_1 = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x2200, 0, 0, 0, 0, floor_needle_1),
    .update_cb = floor_needle_1_value,
};
constinit ELEMENT_NEEDLE floor_needle_2 = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x1900, 0, 0, 0, 0, floor_needle_2),
    .update_cb = floor_needle_2_value,
};

constinit ELEMENT_STATIC_IMAGE floor_overlay = {
    .header = ELEMENT(ELEMENT_TYPE_STATIC_IMAGE, 0x2300, 0, 0, 0, 0, floor_overlay),
};

double KXCALL floor_needle_3_value(ELEMENT_NEEDLE *) { return 0.0; }
double KXCALL floor_needle_4_value(ELEMENT_NEEDLE *) { return 0.0; }

constinit ELEMENT_NEEDLE floor_needle_3 = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x2000, 0, 0, 0, 0, floor_needle_3),
    .update_cb = floor_needle_3_value,
};
constinit ELEMENT_NEEDLE floor_needle_4 = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x1800, 0, 0, 0, 0, floor_needle_4),
    .source_var = {.id = 107}, .update_cb = floor_needle_4_value,
};

const MOUSERECT floor_mouse[] = {MOUSE_PARENT, MOUSE_END_PARENT, MOUSE_END};

}

constinit const GAUGE_LOGIC gauge_logic = {
    .vars = floor_vars,
    .var_count = sizeof floor_vars / sizeof floor_vars[0],
    .pre_update = floor_pre_update,
    .first_draw = floor_first_draw,
};

GAUGE_MODULE(floor_directional_gyro, floor_background, floor_mouse);
