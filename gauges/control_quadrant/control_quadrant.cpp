/*
 * kx_quadrant: the engine control quadrant.
 *
 * A 259 by 200 face, see-through but for three vertical slots, with a knob
 * riding up each: the black throttle grip (token 128), the blue propeller
 * knob (token 129) and the red mixture knob (token 130).  Each knob is a
 * slider whose horizontal axis follows nothing and whose vertical axis lifts
 * it by its token times a negative scale: 16384 raises the throttle and the
 * propeller 174 pixels, the mixture about 173.92.
 *
 * Three drag boxes side by side in the top-left corner (not over the knobs)
 * send each lever's event with a value taken from the pointer's row alone.
 * The gauge never moves a knob itself; the simulation answers through the
 * tokens.  No module variables, no logic of its own: the file is the chain
 * of four elements in drawing order and the mouse table.
 */
#include "module.h"

namespace {

/* The elements, in drawing order; the mixture knob lies on top. */
extern ELEMENT_STATIC_IMAGE quad_background;
extern ELEMENT_SLIDER       quad_throttle_lever;
extern ELEMENT_SLIDER       quad_propeller_lever;
extern ELEMENT_SLIDER       quad_mixture_lever;

CHAIN(quad_background, quad_throttle_lever);
CHAIN(quad_throttle_lever, quad_propeller_lever);
CHAIN(quad_propeller_lever, quad_mixture_lever);
CHAIN_END(quad_mixture_lever);

/* Pixels per unit of lever position, upwards: exactly -174/16384 for the
 * throttle and propeller; the mixture's is its own value, close to but not
 * -174/16392, and must keep its exact bit pattern. */
constexpr double LEVER_SCALE   = -0.0106201171875;
constexpr double MIXTURE_SCALE = -0.0106149341142021;
static_assert(LEVER_SCALE * 16384.0 == -174.0);
static_assert(__builtin_bit_cast(unsigned long long, MIXTURE_SCALE) == 0xBF85BD4856F52179ull);

/* The face: three grey slots with their grooves; the rest shows the panel. */
constinit ELEMENT_STATIC_IMAGE quad_background = {
    .header = ELEMENT(ELEMENT_TYPE_STATIC_IMAGE, 0x1900, 0, 0, 0, 0, quad_background),
};

double KXCALL quad_throttle_lever_x(ELEMENT_SLIDER *e) { return standard_value(e->source_var_x); }
double KXCALL quad_throttle_lever_y(ELEMENT_SLIDER *e) { return standard_value(e->source_var_y); }
double KXCALL quad_propeller_lever_x(ELEMENT_SLIDER *e) { return standard_value(e->source_var_x); }
double KXCALL quad_propeller_lever_y(ELEMENT_SLIDER *e) { return standard_value(e->source_var_y); }
double KXCALL quad_mixture_lever_x(ELEMENT_SLIDER *e) { return standard_value(e->source_var_x); }
double KXCALL quad_mixture_lever_y(ELEMENT_SLIDER *e) { return standard_value(e->source_var_y); }

/* The three knobs, left to right.  At 0 each stands low in its slot and
 * reaches below the face (the mixture also past its right edge). */
constinit ELEMENT_SLIDER quad_throttle_lever = {
    .header = ELEMENT(ELEMENT_TYPE_SLIDER, 0x2000, 0, 153, 0, 0, quad_throttle_lever),
    .source_var_x = {.id = 0}, .scale_x = 0.0,
    .source_var_y = {.id = 128}, .scale_y = LEVER_SCALE,
    .update_x_cb = quad_throttle_lever_x, .update_y_cb = quad_throttle_lever_y,
};
constinit ELEMENT_SLIDER quad_propeller_lever = {
    .header = ELEMENT(ELEMENT_TYPE_SLIDER, 0x2100, 140, 156, 0, 0, quad_propeller_lever),
    .source_var_x = {.id = 0}, .scale_x = 0.0,
    .source_var_y = {.id = 129}, .scale_y = LEVER_SCALE,
    .update_x_cb = quad_propeller_lever_x, .update_y_cb = quad_propeller_lever_y,
};
constinit ELEMENT_SLIDER quad_mixture_lever = {
    .header = ELEMENT(ELEMENT_TYPE_SLIDER, 0x2200, 213, 157, 0, 0, quad_mixture_lever),
    .source_var_x = {.id = 0}, .scale_x = 0.0,
    .source_var_y = {.id = 130}, .scale_y = MIXTURE_SCALE,
    .update_x_cb = quad_mixture_lever_x, .update_y_cb = quad_mixture_lever_y,
};

/* The value for row y is worked in unsigned 32-bit arithmetic, which is the
 * machine's two's-complement arithmetic without the signed overflow: any y
 * the host passes wraps exactly as the 32-bit formula does, and nothing is
 * limited.  Top row 16300; a height of 100 is the full travel. */
BOOL32 KXCALL quad_throttle_drag(PIXPOINT *p, FLAGS32) { return mouse_event(0x100E5, 16300u - 326u * (UINT32)p->y); }
BOOL32 KXCALL quad_propeller_drag(PIXPOINT *p, FLAGS32) { return mouse_event(0x100E7, 163u * (100u - (UINT32)p->y)); }
BOOL32 KXCALL quad_mixture_drag(PIXPOINT *p, FLAGS32) { return mouse_event(0x100ED, 163u * (100u - (UINT32)p->y)); }

/* The three drag boxes, throttle, propeller and mixture from the left;
 * columns 33 and 69 between them are left uncovered. */
const MOUSERECT quad_mouse[] = {
    MOUSE_PARENT,
    MOUSE_CHILD(1, 1, 32, 98, CURSOR_HAND, MOUSE_LEFTSINGLE | MOUSE_DRAG, quad_throttle_drag),
    MOUSE_CHILD(34, 1, 35, 98, CURSOR_HAND, MOUSE_LEFTSINGLE | MOUSE_DRAG, quad_propeller_drag),
    MOUSE_CHILD(70, 1, 29, 98, CURSOR_HAND, MOUSE_LEFTSINGLE | MOUSE_DRAG, quad_mixture_drag),
    MOUSE_END_PARENT,
    MOUSE_END,
};

}

/* No module variables, no pre-update logic, no first-draw initialisation. */
constinit const GAUGE_LOGIC gauge_logic = {};

GAUGE_MODULE(kx_quadrant, quad_background, quad_mouse);
