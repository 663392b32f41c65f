/*
 * kx_quadrant: the engine control quadrant.
 *
 * A face see-through but for three vertical slots, with a knob riding up
 * each: the black throttle grip, the blue propeller knob and the red
 * mixture knob, each lifted by its lever's token.  Three drag boxes side
 * by side in the top-left corner, not over the knobs, set each lever from
 * the pointer's row.
 *
 * The chain runs face, then the three sliders from the left.  Each slider
 * follows its lever's token on its vertical axis and nothing on its
 * horizontal one, through standard callbacks; each box's drag function
 * sends its lever's event.  The gauge never moves a knob itself, and it
 * has no module variables and no logic of its own.
 */
#include "module.h"

namespace {

/* The tokens it reads and the events it sends, named as in host/names.tsv. */
constexpr UINT32 THROTTLE_LEVER  = 128;
constexpr UINT32 PROPELLER_LEVER = 129;
constexpr UINT32 MIXTURE_LEVER   = 130;

constexpr UINT32 THROTTLE_LEVER_SET  = 0x100E5;
constexpr UINT32 PROPELLER_LEVER_SET = 0x100E7;
constexpr UINT32 MIXTURE_LEVER_SET   = 0x100ED;

/* The elements, in drawing order; the mixture knob lies on top. */
extern ELEMENT_STATIC_IMAGE quad_background;
extern ELEMENT_SLIDER       quad_throttle_lever;
extern ELEMENT_SLIDER       quad_propeller_lever;
extern ELEMENT_SLIDER       quad_mixture_lever;

/* The chain: each element's child list names the next element, and each
 * element has a failure list of its own that holds only the end record. */
ELEMENT_HEADER *const quad_background_next[]          = {&quad_throttle_lever.header, nullptr};
const FAILURE_RECORD  quad_background_failures[]      = {{0, 0, 0}};
ELEMENT_HEADER *const quad_throttle_lever_next[]      = {&quad_propeller_lever.header, nullptr};
const FAILURE_RECORD  quad_throttle_lever_failures[]  = {{0, 0, 0}};
ELEMENT_HEADER *const quad_propeller_lever_next[]     = {&quad_mixture_lever.header, nullptr};
const FAILURE_RECORD  quad_propeller_lever_failures[] = {{0, 0, 0}};
const FAILURE_RECORD  quad_mixture_lever_failures[]   = {{0, 0, 0}};

/* Pixels per unit of lever position, upwards: exactly -174/16384 for the
 * throttle and the propeller, so that 16384 lifts them 174 pixels.  The
 * mixture's is a value of its own, close to -174/16392 but not equal to
 * it: 16384 lifts its knob about 173.92 pixels.  Its literal reads as the
 * double 0xBF85BD4856F52179 exactly, and the assertion pins that pattern,
 * so that a tidier literal (a fraction, fewer digits) cannot move the knob. */
constexpr double LEVER_SCALE   = -0.0106201171875;
constexpr double MIXTURE_SCALE = -0.0106149341142021;
static_assert(LEVER_SCALE * 16384.0 == -174.0);
static_assert(__builtin_bit_cast(unsigned long long, MIXTURE_SCALE) == 0xBF85BD4856F52179ull);

/* The face: three grey slots with their grooves; the rest shows the panel. */
constinit ELEMENT_STATIC_IMAGE quad_background = {
    .header = element_head(ELEMENT_TYPE_STATIC_IMAGE, 0x1900, {0, 0}, {0, 0},
                           quad_background_next, quad_background_failures),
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
    .header = element_head(ELEMENT_TYPE_SLIDER, 0x2000, {0, 153}, {0, 0},
                           quad_throttle_lever_next, quad_throttle_lever_failures),
    .source_var_x = {.id = NO_VARIABLE}, .scale_x = 0.0,
    .source_var_y = {.id = THROTTLE_LEVER}, .scale_y = LEVER_SCALE,
    .update_x_cb = quad_throttle_lever_x, .update_y_cb = quad_throttle_lever_y,
};
constinit ELEMENT_SLIDER quad_propeller_lever = {
    .header = element_head(ELEMENT_TYPE_SLIDER, 0x2100, {140, 156}, {0, 0},
                           quad_propeller_lever_next, quad_propeller_lever_failures),
    .source_var_x = {.id = NO_VARIABLE}, .scale_x = 0.0,
    .source_var_y = {.id = PROPELLER_LEVER}, .scale_y = LEVER_SCALE,
    .update_x_cb = quad_propeller_lever_x, .update_y_cb = quad_propeller_lever_y,
};
constinit ELEMENT_SLIDER quad_mixture_lever = {
    .header = element_head(ELEMENT_TYPE_SLIDER, 0x2200, {213, 157}, {0, 0},
                           nullptr, quad_mixture_lever_failures),
    .source_var_x = {.id = NO_VARIABLE}, .scale_x = 0.0,
    .source_var_y = {.id = MIXTURE_LEVER}, .scale_y = MIXTURE_SCALE,
    .update_x_cb = quad_mixture_lever_x, .update_y_cb = quad_mixture_lever_y,
};

/* The value for row y is worked in unsigned 32-bit arithmetic, which is the
 * machine's two's-complement arithmetic without the signed overflow: any y
 * the host passes wraps exactly as the 32-bit formula does, and nothing is
 * limited.  Top row 16300; a height of 100 is the full travel. */
BOOL32 KXCALL quad_throttle_drag(PIXPOINT *p, FLAGS32) { return mouse_event(THROTTLE_LEVER_SET, 16300u - 326u * (UINT32)p->y); }
BOOL32 KXCALL quad_propeller_drag(PIXPOINT *p, FLAGS32) { return mouse_event(PROPELLER_LEVER_SET, 163u * (100u - (UINT32)p->y)); }
BOOL32 KXCALL quad_mixture_drag(PIXPOINT *p, FLAGS32) { return mouse_event(MIXTURE_LEVER_SET, 163u * (100u - (UINT32)p->y)); }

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
