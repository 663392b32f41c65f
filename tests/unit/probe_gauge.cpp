/*
 * kx_probe: a gauge made only to watch the template's service routine.
 *
 * Three module variables (tokens 7, 0, 3); its pre-update logic reports the
 * value of the first through event 0x7001, its first-draw initialisation
 * the value of the third through event 0x7002, so a test reads from the
 * journal when each ran and what it saw.
 */
#include <iterator>

#include "module.h"

namespace {

const FAILURE_RECORD probe_background_failures[] = {{0, 0, 0}};

constinit ELEMENT_STATIC_IMAGE probe_background = {
    .header = element_head(ELEMENT_TYPE_STATIC_IMAGE, 0x0100, {0, 0}, {0, 0}, nullptr, probe_background_failures),
};

const MOUSERECT probe_mouse[] = {MOUSE_PARENT, MOUSE_END_PARENT, MOUSE_END};

MODULE_VAR probe_vars[] = {{.id = 7}, {.id = 0}, {.id = 3}};

void probe_pre_update(void) { send_event(0x7001, static_cast<UINT32>(truncate_i32(probe_vars[0].var_value.n))); }
void probe_first_draw(void) { send_event(0x7002, static_cast<UINT32>(truncate_i32(probe_vars[2].var_value.n))); }

}

constinit const GAUGE_LOGIC gauge_logic = {
    .vars = probe_vars, .var_count = std::size(probe_vars), .pre_update = probe_pre_update, .first_draw = probe_first_draw,
};

GAUGE_MODULE(kx_probe, probe_background, probe_mouse);
