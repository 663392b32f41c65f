/*
 * floor_<gauge>: a gauge's shape with nothing inside it, the floor that
 * make bench measures the gauge's frame against.
 *
 * FLOOR_SHAPE names the gauge's shape as frame_bench --shape read it from
 * the gauge's own module: its chain of element kinds (FLOOR_CHAIN), the
 * number of its module variables (FLOOR_VARIABLES) and which hooks it has
 * (FLOOR_PRE_UPDATE, FLOOR_FIRST_DRAW).  The floor has the same chain, as
 * many module variables and the same hooks under the template's own
 * service routine, but every value callback returns 0.0 and the hooks do
 * nothing, so a frame of it is what the shape alone costs.
 *
 * The records are built at compile time from the chain: one array per
 * kind, each element's child list naming the next element of the chain.
 */
#include <iterator>

#include "module.h"
#include FLOOR_SHAPE

namespace {

constexpr UINT32 chain[] = {FLOOR_CHAIN};
constexpr size_t ELEMENTS = std::size(chain);

/* How many elements of the chain are of a kind, and where element i
 * stands among those of its own kind. */
constexpr size_t count(UINT32 kind)
{
    size_t n = 0;
    for (UINT32 k : chain)
        n += k == kind;
    return n;
}
constexpr size_t slot(size_t i)
{
    size_t n = 0;
    for (size_t k = 0; k < i; k++)
        n += chain[k] == chain[i];
    return n;
}

template <class R, UINT32 kind> struct Records {
    typedef R Record;
    static constexpr UINT32 KIND = kind;
    Record at[count(kind) > 0 ? count(kind) : 1];  /* an unused one when there is none */
};

extern Records<ELEMENT_STATIC_IMAGE, ELEMENT_TYPE_STATIC_IMAGE> static_images;
extern Records<ELEMENT_NEEDLE, ELEMENT_TYPE_NEEDLE>             needles;
extern Records<ELEMENT_SLIDER, ELEMENT_TYPE_SLIDER>             sliders;
extern Records<ELEMENT_ICON, ELEMENT_TYPE_ICON>                 icons;
extern Records<ELEMENT_MOVING_IMAGE, ELEMENT_TYPE_MOVING_IMAGE> moving_images;
extern Records<ELEMENT_SPRITE, ELEMENT_TYPE_SPRITE>             sprites;

constexpr ELEMENT_HEADER *header(size_t i)
{
    switch (chain[i]) {
    case ELEMENT_TYPE_NEEDLE:       return &needles.at[slot(i)].header;
    case ELEMENT_TYPE_SLIDER:       return &sliders.at[slot(i)].header;
    case ELEMENT_TYPE_ICON:         return &icons.at[slot(i)].header;
    case ELEMENT_TYPE_MOVING_IMAGE: return &moving_images.at[slot(i)].header;
    case ELEMENT_TYPE_SPRITE:       return &sprites.at[slot(i)].header;
    default:                        return &static_images.at[slot(i)].header;
    }
}

struct ChildLists {
    ELEMENT_HEADER *list[ELEMENTS][2];
};
constexpr ChildLists child_lists()
{
    ChildLists c = {};
    for (size_t i = 0; i + 1 < ELEMENTS; i++)
        c.list[i][0] = header(i + 1);
    return c;
}
constinit const ChildLists children = child_lists();
const FAILURE_RECORD failures[ELEMENTS][1] = {};

template <class Record> double KXCALL zero(Record *) { return 0.0; }

/* Element i of the chain as a record of its kind, every callback 0.0. */
template <class Record> constexpr Record record(size_t i)
{
    Record r = {};
    r.header = element_head(chain[i], 0, {0, 0}, {0, 0}, i + 1 < ELEMENTS ? children.list[i] : nullptr,
                            failures[i]);
    if constexpr (requires { r.update_cb; })
        r.update_cb = zero<Record>;
    if constexpr (requires { r.update_x_cb; })
        r.update_x_cb = r.update_y_cb = zero<Record>;
    if constexpr (requires { r.update_0_cb; })
        r.update_0_cb = zero<Record>;
    return r;
}
template <class Kind> constexpr Kind records()
{
    Kind out = {};
    for (size_t i = 0; i < ELEMENTS; i++)
        if (chain[i] == Kind::KIND)
            out.at[slot(i)] = record<typename Kind::Record>(i);
    return out;
}

constinit Records<ELEMENT_STATIC_IMAGE, ELEMENT_TYPE_STATIC_IMAGE> static_images = records<decltype(static_images)>();
constinit Records<ELEMENT_NEEDLE, ELEMENT_TYPE_NEEDLE>             needles = records<decltype(needles)>();
constinit Records<ELEMENT_SLIDER, ELEMENT_TYPE_SLIDER>             sliders = records<decltype(sliders)>();
constinit Records<ELEMENT_ICON, ELEMENT_TYPE_ICON>                 icons = records<decltype(icons)>();
constinit Records<ELEMENT_MOVING_IMAGE, ELEMENT_TYPE_MOVING_IMAGE> moving_images = records<decltype(moving_images)>();
constinit Records<ELEMENT_SPRITE, ELEMENT_TYPE_SPRITE>             sprites = records<decltype(sprites)>();

const MOUSERECT floor_mouse[] = {MOUSE_PARENT, MOUSE_END_PARENT, MOUSE_END};

MODULE_VAR floor_vars[FLOOR_VARIABLES + 1];  /* one more, so that none is an array */

void floor_pre_update(void) {}
void floor_first_draw(void) {}

}

constinit const GAUGE_LOGIC gauge_logic = {
    .vars = FLOOR_VARIABLES > 0 ? floor_vars : nullptr,
    .var_count = FLOOR_VARIABLES,
    .pre_update = FLOOR_PRE_UPDATE ? floor_pre_update : nullptr,
    .first_draw = FLOOR_FIRST_DRAW ? floor_first_draw : nullptr,
};

static_assert(chain[0] == ELEMENT_TYPE_STATIC_IMAGE, "the root is a static image");
GAUGE_MODULE(floor, static_images.at[0], floor_mouse);
