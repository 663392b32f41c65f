/*
 * The element kinds, one row a kind: what a program that reads a gauge
 * definition must know of each record to walk it, check it and run it.
 *
 * A row gives the kind's number (ELEMENT_HEADER.element_type), its name,
 * the size of its record and its axes.  An axis is one value the host asks
 * the element for: its source variable (a MODULE_VAR inside the record)
 * and its update callback, both given by their offset in the record, so
 * that a reader can look at them without knowing the record's type.  The
 * axes are named "value" (the one axis of a needle or an icon), "x", "y"
 * and "rotation"; scripts and tests know them by their first letter.
 *
 * The host, the test support, the bench and the fuzz harness loop over a
 * kind's axes instead of switching on the kind; a new kind is one row
 * here.  What an axis's value means (an angle through the needle table,
 * an offset through a scale or a range, an image) stays with the host.
 *
 * Nothing here is part of a module: the modules never include this file.
 */
#ifndef KX_KINDS_H
#define KX_KINDS_H

#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "gauge.h"

struct ELEMENT_AXIS {
    const char *name;        /* "value", "x", "y" or "rotation" */
    size_t      source_var;  /* offset of its MODULE_VAR in the record */
    size_t      update_cb;   /* offset of its update callback in the record */
};

struct ELEMENT_KIND {
    UINT32       type;       /* ELEMENT_HEADER.element_type */
    const char  *name;
    size_t       size;       /* of the kind's whole record */
    UINT32       axis_count;
    ELEMENT_AXIS axes[3];
    /* Calls the callback that stands at an axis's offset, as the record's
     * own type; the callback must not be null. */
    double     (*call)(ELEMENT_HEADER *record, size_t update_cb);

    /* for (const ELEMENT_AXIS &axis : kind): the kind's axes in order */
    constexpr const ELEMENT_AXIS *begin() const { return axes; }
    constexpr const ELEMENT_AXIS *end() const { return axes + axis_count; }
};

/* A kind's callbacks take the kind's own record, so each kind has its own
 * caller. */
template <class Record>
double element_call(ELEMENT_HEADER *record, size_t update_cb)
{
    typedef double (KXCALL *UPDATE_CALLBACK)(Record *);
    UPDATE_CALLBACK callback = *reinterpret_cast<UPDATE_CALLBACK *>(reinterpret_cast<char *>(record) + update_cb);
    return callback(reinterpret_cast<Record *>(record));
}

constexpr UINT32 kind_axis_count(std::initializer_list<ELEMENT_AXIS> axes)
{
    return static_cast<UINT32>(axes.size());
}

#define KX_KIND(type, name, record, ...) \
    {(type), (name), sizeof(record), kind_axis_count({__VA_ARGS__}), {__VA_ARGS__}, element_call<record>}
#define KX_AXIS(record, name, source_var, update_cb) \
    {(name), offsetof(record, source_var), offsetof(record, update_cb)}

inline constexpr ELEMENT_KIND ELEMENT_KINDS[] = {
    /*      type                       name            record, then its axes: name, source variable, callback */
    KX_KIND(ELEMENT_TYPE_STATIC_IMAGE, "static image", ELEMENT_STATIC_IMAGE),
    KX_KIND(ELEMENT_TYPE_NEEDLE,       "needle",       ELEMENT_NEEDLE,
            KX_AXIS(ELEMENT_NEEDLE, "value", source_var, update_cb)),
    KX_KIND(ELEMENT_TYPE_SLIDER,       "slider",       ELEMENT_SLIDER,
            KX_AXIS(ELEMENT_SLIDER, "x", source_var_x, update_x_cb),
            KX_AXIS(ELEMENT_SLIDER, "y", source_var_y, update_y_cb)),
    KX_KIND(ELEMENT_TYPE_ICON,         "icon",         ELEMENT_ICON,
            KX_AXIS(ELEMENT_ICON, "value", source_var, update_cb)),
    KX_KIND(ELEMENT_TYPE_MOVING_IMAGE, "moving image", ELEMENT_MOVING_IMAGE,
            KX_AXIS(ELEMENT_MOVING_IMAGE, "x", source_var_x, update_x_cb),
            KX_AXIS(ELEMENT_MOVING_IMAGE, "y", source_var_y, update_y_cb)),
    KX_KIND(ELEMENT_TYPE_SPRITE,       "sprite",       ELEMENT_SPRITE,
            KX_AXIS(ELEMENT_SPRITE, "x", source_var_x, update_x_cb),
            KX_AXIS(ELEMENT_SPRITE, "y", source_var_y, update_y_cb),
            KX_AXIS(ELEMENT_SPRITE, "rotation", source_var_0, update_0_cb)),
};

#undef KX_KIND
#undef KX_AXIS

/* The row of an element type, or null for a type that is no kind. */
constexpr const ELEMENT_KIND *element_kind(UINT32 type)
{
    for (const ELEMENT_KIND &k : ELEMENT_KINDS)
        if (k.type == type)
            return &k;
    return nullptr;
}

/* An axis of a record of its kind: its source variable, its callback's
 * address (null when it has none), and its value through the callback. */
inline MODULE_VAR &axis_var(ELEMENT_HEADER *record, const ELEMENT_AXIS &axis)
{
    return *reinterpret_cast<MODULE_VAR *>(reinterpret_cast<char *>(record) + axis.source_var);
}
inline const MODULE_VAR &axis_var(const ELEMENT_HEADER *record, const ELEMENT_AXIS &axis)
{
    return *reinterpret_cast<const MODULE_VAR *>(reinterpret_cast<const char *>(record) + axis.source_var);
}
inline const void *axis_callback(const ELEMENT_HEADER *record, const ELEMENT_AXIS &axis)
{
    /* A pointer to a function of any kind's callback type, read as the
     * bits it is made of. */
    const void *address;
    static_assert(sizeof address == sizeof(NEEDLE_UPDATE_CALLBACK), "callbacks are plain pointers");
    memcpy(&address, reinterpret_cast<const char *>(record) + axis.update_cb, sizeof address);
    return address;
}
inline double axis_call(ELEMENT_HEADER *record, const ELEMENT_KIND &kind, const ELEMENT_AXIS &axis)
{
    return kind.call(record, axis.update_cb);
}

#endif
