/*
 * floor_control_quadrant: the control quadrant's shape with nothing inside it.
 *
 * The chain of kinds of kx_quadrant (static image, three sliders), no
 * module variables and no hooks, under the template's own service routine;
 * every value callback returns 0.0.  The floor of the quadrant's frame.
 */
#include "module.h"

namespace {

extern ELEMENT_STATIC_IMAGE floor_background;
extern ELEMENT_SLIDER       floor_slider_1;
extern ELEMENT_SLIDER       floor_slider_2;
extern ELEMENT_SLIDER       floor_slider_3;

CHAIN(floor_background, floor_slider_1);
CHAIN(floor_slider_1, floor_slider_2);
CHAIN(floor_slider_2, floor_slider_3);
CHAIN_END(floor_slider_3);

constinit ELEMENT_STATIC_IMAGE floor_background = {
    .header = ELEMENT(ELEMENT_TYPE_STATIC_IMAGE, 0x1900, 0, 0, 0, 0, floor_background),
};

double KXCALL floor_slider_1_x(ELEMENT_SLIDER *) { return 0.0; }
double KXCALL floor_slider_1_y(ELEMENT_SLIDER *) { return 0.0; }
double KXCALL floor_slider_2_x(ELEMENT_SLIDER *) { return 0.0; }
double KXCALL floor_slider_2_y(ELEMENT_SLIDER *) { return 0.0; }
double KXCALL floor_slider_3_x(ELEMENT_SLIDER *) { return 0.0; }
double KXCALL floor_slider_3_y(ELEMENT_SLIDER *) { return 0.0; }

constinit ELEMENT_SLIDER floor_slider_1 = {
    .header = ELEMENT(ELEMENT_TYPE_SLIDER, 0x2000, 0, 0, 0, 0, floor_slider_1),
    .source_var_y = {.id = 128}, .update_x_cb = floor_slider_1_x, .update_y_cb = floor_slider_1_y,
};
constinit ELEMENT_SLIDER floor_slider_2 = {
    .header = ELEMENT(ELEMENT_TYPE_SLIDER, 0x2100, 0, 0, 0, 0, floor_slider_2),
    .source_var_y = {.id = 129}, .update_x_cb = floor_slider_2_x, .update_y_cb = floor_slider_2_y,
};
constinit ELEMENT_SLIDER floor_slider_3 = {
    .header = ELEMENT(ELEMENT_TYPE_SLIDER, 0x2200, 0, 0, 0, 0, floor_slider_3),
    .source_var_y = {.id = 130}, .update_x_cb = floor_slider_3_x, .update_y_cb = floor_slider_3_y,
};

const MOUSERECT floor_mouse[] = {MOUSE_PARENT, MOUSE_END_PARENT, MOUSE_END};

}

constinit const GAUGE_LOGIC gauge_logic = {};

GAUGE_MODULE(floor_control_quadrant, floor_background, floor_mouse);
