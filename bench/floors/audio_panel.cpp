/*
 * floor_audio_panel: the audio panel's shape with nothing inside it.
 *
 * The chain of kinds of kx_audiopanel (static image, five icons), its four
 * module variables in their order and both hooks, under the template's own
 * service routine.  The hooks do nothing and every value callback returns
 * 0.0: the floor the audio panel's frame, blink included, is measured
 * against.
 */
#include "module.h"

namespace {

MODULE_VAR floor_vars[] = {{.id = 881}, {.id = 0}, {.id = 1}, {.id = 354}};

void floor_pre_update(void) {}
void floor_first_draw(void) {}

extern ELEMENT_STATIC_IMAGE floor_background;
extern ELEMENT_ICON         floor_icon_1;
extern ELEMENT_ICON         floor_icon_2;
extern ELEMENT_ICON         floor_icon_3;
extern ELEMENT_ICON         floor_icon_4;
extern ELEMENT_ICON         floor_icon_5;

CHAIN(floor_background, floor_icon_1);
CHAIN(floor_icon_1, floor_icon_2);
CHAIN(floor_icon_2, floor_icon_3);
CHAIN(floor_icon_3, floor_icon_4);
CHAIN(floor_icon_4, floor_icon_5);
CHAIN_END(floor_icon_5);

constinit ELEMENT_STATIC_IMAGE floor_background = {
    .header = ELEMENT(ELEMENT_TYPE_STATIC_IMAGE, 0x1600, 0, 0, 0, 0, floor_background),
};

double KXCALL floor_icon_1_value(ELEMENT_ICON *) { return 0.0; }
double KXCALL floor_icon_2_value(ELEMENT_ICON *) { return 0.0; }
double KXCALL floor_icon_3_value(ELEMENT_ICON *) { return 0.0; }
double KXCALL floor_icon_4_value(ELEMENT_ICON *) { return 0.0; }
double KXCALL floor_icon_5_value(ELEMENT_ICON *) { return 0.0; }

constinit ELEMENT_ICON floor_icon_1 = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1100, 0, 0, 0, 0, floor_icon_1),
    .update_cb = floor_icon_1_value, .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 4,
};
constinit ELEMENT_ICON floor_icon_2 = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1200, 0, 0, 0, 0, floor_icon_2),
    .source_var = {.id = 877}, .update_cb = floor_icon_2_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};
constinit ELEMENT_ICON floor_icon_3 = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1300, 0, 0, 0, 0, floor_icon_3),
    .source_var = {.id = 878}, .update_cb = floor_icon_3_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};
constinit ELEMENT_ICON floor_icon_4 = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1400, 0, 0, 0, 0, floor_icon_4),
    .source_var = {.id = 880}, .update_cb = floor_icon_4_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};
constinit ELEMENT_ICON floor_icon_5 = {
    .header = ELEMENT(ELEMENT_TYPE_ICON, 0x1500, 0, 0, 0, 0, floor_icon_5),
    .source_var = {.id = 881}, .update_cb = floor_icon_5_value,
    .switch_type = ICON_SWITCH_TYPE_STEP, .switch_count = 2,
};

const MOUSERECT floor_mouse[] = {MOUSE_PARENT, MOUSE_END_PARENT, MOUSE_END};

}

constinit const GAUGE_LOGIC gauge_logic = {
    .vars = floor_vars,
    .var_count = sizeof floor_vars / sizeof floor_vars[0],
    .pre_update = floor_pre_update,
    .first_draw = floor_first_draw,
};

GAUGE_MODULE(floor_audio_panel, floor_background, floor_mouse);
