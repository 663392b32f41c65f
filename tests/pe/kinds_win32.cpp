// kinds.h as the panel host reads records with it: after <windows.h>, for
// the 32-bit target, with the host's warnings as errors.  Built, not run:
// the build fails when the table stops fitting the host.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "kinds.h"

static_assert(element_kind(ELEMENT_TYPE_SPRITE)->size == 240, "the 32-bit sprite record");
static_assert(element_kind(ELEMENT_TYPE_NEEDLE)->axes[0].source_var == 64, "the 32-bit needle's source variable");

// One axis read as the host's frame reads it: the callback's value, or the
// source variable as it stands when there is no callback.
double kx_axis_value(ELEMENT_HEADER *record, const ELEMENT_AXIS &axis)
{
    const ELEMENT_KIND *kind = element_kind(record->element_type);
    if (kind == nullptr)
        return 0.0;
    return axis_callback(record, axis) != nullptr ? axis_call(record, *kind, axis) : axis_var(record, axis).var_value.n;
}
