/*
 * floor_airspeed_indicator: the airspeed indicator's shape with nothing inside it.
 *
 * The chain of kinds of kx_ASI (static image, sprite, moving image,
 * needle) and its two module variables (tokens 62 and 0), no hooks, under
 * the template's own service routine; every value callback returns 0.0.
 * The floor of the airspeed indicator's frame.
 */
#include "module.h"

namespace {

MODULE_VAR floor_vars[] = {{.id = 62}, {.id = 0}};

extern ELEMENT_STATIC_IMAGE floor_background;
extern ELEMENT_SPRITE       floor_sprite;
extern ELEMENT_MOVING_IMAGE floor_strip;
extern ELEMENT_NEEDLE       floor_needle;

CHAIN(floor_background, floor_sprite);
CHAIN(floor_sprite, floor_strip);
CHAIN(floor_strip, floor_needle);
CHAIN_END(floor_needle);

constinit ELEMENT_STATIC_IMAGE floor_background = {
    .header = ELEMENT(ELEMENT_TYPE_STATIC_IMAGE, 0x0100, 0, 0, 0, 0, floor_background),
};

double KXCALL floor_sprite_x(ELEMENT_SPRITE *) { return 0.0; }
double KXCALL floor_sprite_y(ELEMENT_SPRITE *) { return 0.0; }
double KXCALL floor_sprite_rotation(ELEMENT_SPRITE *) { return 0.0; }

constinit ELEMENT_SPRITE floor_sprite = {
    .header = ELEMENT(ELEMENT_TYPE_SPRITE, 0x1200, 0, 0, 0, 0, floor_sprite),
    .source_var_0 = {.id = 62},
    .update_x_cb = floor_sprite_x, .update_y_cb = floor_sprite_y, .update_0_cb = floor_sprite_rotation,
};

double KXCALL floor_strip_x(ELEMENT_MOVING_IMAGE *) { return 0.0; }
double KXCALL floor_strip_y(ELEMENT_MOVING_IMAGE *) { return 0.0; }

constinit ELEMENT_MOVING_IMAGE floor_strip = {
    .header = ELEMENT(ELEMENT_TYPE_MOVING_IMAGE, 0x1400, 0, 0, 0, 0, floor_strip),
    .source_var_x = {.id = 62}, .update_x_cb = floor_strip_x, .update_y_cb = floor_strip_y,
};

double KXCALL floor_needle_value(ELEMENT_NEEDLE *) { return 0.0; }

constinit ELEMENT_NEEDLE floor_needle = {
    .header = ELEMENT(ELEMENT_TYPE_NEEDLE, 0x1000, 0, 0, 0, 0, floor_needle),
    .source_var = {.id = 61}, .update_cb = floor_needle_value,
};

const MOUSERECT floor_mouse[] = {MOUSE_PARENT, MOUSE_END_PARENT, MOUSE_END};

}

constinit const GAUGE_LOGIC gauge_logic = {
    .vars = floor_vars, .var_count = sizeof floor_vars / sizeof floor_vars[0],
    .pre_update = nullptr, .first_draw = nullptr,
};

GAUGE_MODULE(floor_airspeed_indicator, floor_background, floor_mouse);
