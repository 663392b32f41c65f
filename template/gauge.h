/*
 * The contract between a gauge module and the panel system (gauge header
 * version 800): the records a module fills, the service table it calls, the
 * service identifiers and the calling convention.
 *
 * A module hands the panel system a gauge header (GAUGEHDR) through its
 * exported linkage record.  The header names a root element; every element
 * record starts with an ELEMENT_HEADER whose child list names the next
 * element, so the elements form one chain in drawing order.  The mouse table
 * is a flat run of MOUSERECT records: a parent, its children, the end of the
 * parent and the end of the table.
 *
 * Every field defaults to zero, so a gauge's designated initializers name
 * only what it sets; fields marked "host" stay zero in the file and belong
 * to the panel system.  The layout is fixed for the 32-bit target and checked
 * at the bottom of this header; nothing outside this header knows it.
 */
#ifndef KX_GAUGE_H
#define KX_GAUGE_H

#include <stddef.h>
#include <stdint.h>

/* The host's calling convention: the Win32 API's own. */
#if defined(_WIN32) && !defined(_WIN64)
#define KXCALL __stdcall
#else
#define KXCALL
#endif

typedef int32_t  SINT32;
typedef uint32_t UINT32;
typedef uint32_t FLAGS32;
typedef int32_t  BOOL32;

struct GAUGEHDR;
struct ELEMENT_HEADER;

struct PIXPOINT { SINT32 x, y; };
struct PIXBOX   { SINT32 x, y, w, h; };

/* ---- services ----------------------------------------------------------- */

enum : SINT32 {
    PANEL_SERVICE_PRE_INITIALIZE = 4,
    PANEL_SERVICE_PRE_UPDATE     = 6,
    PANEL_SERVICE_PRE_DRAW       = 10,
    PANEL_SERVICE_PRE_KILL       = 12,
};

typedef void (KXCALL *GAUGE_CALLBACK)(GAUGEHDR *gauge, SINT32 service_id, UINT32 extra_data);
typedef void (KXCALL *GAUGE_ROUTINE)(GAUGEHDR *gauge);
typedef void (KXCALL *MODULE_ROUTINE)(void);

/* ---- variables ---------------------------------------------------------- */

union MODULE_VAR_VALUE {
    double      n;
    SINT32      d;
    UINT32      u;
    const void *p;
};

/* A simulation variable as the module sees it: the file sets only the token. */
enum : UINT32 { NO_VARIABLE = 0 };  /* the token of no variable */
struct MODULE_VAR {
    UINT32           id = {};         /* variable token; 0 is no variable */
    void            *var_ptr = {};    /* host */
    UINT32           var_type = {};   /* host */
    MODULE_VAR_VALUE var_value = {};  /* host: the current value, read as a double */
    MODULE_VAR_VALUE var_old = {};    /* host */
};

/* ---- element records ---------------------------------------------------- */

enum : UINT32 {
    ELEMENT_TYPE_STATIC_IMAGE = 0,
    ELEMENT_TYPE_NEEDLE       = 1,
    ELEMENT_TYPE_SLIDER       = 3,
    ELEMENT_TYPE_ICON         = 4,
    ELEMENT_TYPE_MOVING_IMAGE = 5,
    ELEMENT_TYPE_SPRITE       = 6,
};

/* Pure black is see-through; the image is drawn from the module's bitmap. */
enum : FLAGS32 { IMAGE_FLAGS = 0x83 };

enum : UINT32 { ICON_SWITCH_TYPE_STEP = 3 };

struct FAILURE_RECORD {
    UINT32 failure_key = {};
    UINT32 failure_action = {};
    UINT32 reserved = {};
};

/* One point of a needle table: the dial point the needle aims at for value. */
struct NONLINEARITY {
    PIXPOINT pt = {};
    double   value = {};
    SINT32   degrees = {};   /* host */
    SINT32   reserved = {};  /* host */
};

struct ELEMENT_HEADER {
    UINT32                 element_type = {};
    UINT32                 resource_id = {};      /* first bitmap of the element */
    PIXPOINT               position = {};
    PIXPOINT               previous_position = {};
    PIXPOINT               ofs = {};              /* needle pivot, sprite centre */
    GAUGEHDR              *gauge_header = {};
    ELEMENT_HEADER        *previous_element = {};
    ELEMENT_HEADER *const *next_element = {};     /* child list, null-terminated */
    const FAILURE_RECORD  *failure_systems = {};  /* ends with an all-zero record */
    FLAGS32                image_flags = {};
    FLAGS32                aircraft_special_instrumentation = {};
    UINT32                 reserved = {};
};

struct ELEMENT_STATIC_IMAGE {
    ELEMENT_HEADER header = {};
    void          *picture = {};      /* host */
    void          *save_buffer = {};  /* host */
};

struct ELEMENT_NEEDLE;
typedef double (KXCALL *NEEDLE_UPDATE_CALLBACK)(ELEMENT_NEEDLE *element);
struct ELEMENT_NEEDLE {
    ELEMENT_HEADER         header = {};
    MODULE_VAR             source_var = {};
    NEEDLE_UPDATE_CALLBACK update_cb = {};
    SINT32                 max_degrees_per_tick = {};
    double                 readout_goal = {};  /* host */
    double                 value = {};         /* host */
    double                 old_value = {};     /* host */
    NONLINEARITY          *nonlinearity = {};
    UINT32                 nonlinearity_table_size = {};
    SINT32                 save_degrees = {};  /* host */
    void                  *picture = {};       /* host */
};

struct ELEMENT_SLIDER;
typedef double (KXCALL *SLIDER_UPDATE_CALLBACK)(ELEMENT_SLIDER *element);
struct ELEMENT_SLIDER {
    ELEMENT_HEADER         header = {};
    MODULE_VAR             source_var_x = {};
    double                 scale_x = {};
    MODULE_VAR             source_var_y = {};
    double                 scale_y = {};
    SLIDER_UPDATE_CALLBACK update_x_cb = {};
    SLIDER_UPDATE_CALLBACK update_y_cb = {};
    double                 save_x = {};   /* host */
    double                 save_y = {};   /* host */
    void                  *picture = {};  /* host */
};

struct ELEMENT_ICON;
typedef double (KXCALL *ICON_UPDATE_CALLBACK)(ELEMENT_ICON *element);
struct ELEMENT_ICON {
    ELEMENT_HEADER       header = {};
    MODULE_VAR           source_var = {};
    ICON_UPDATE_CALLBACK update_cb = {};
    UINT32               switch_type = {};
    UINT32               switch_count = {};
    SINT32               scroll_x = {};
    SINT32               scroll_y = {};
    SINT32               save_image = {};  /* host */
    void                *pictures = {};    /* host */
};

struct ELEMENT_MOVING_IMAGE;
typedef double (KXCALL *MOVING_IMAGE_UPDATE_CALLBACK)(ELEMENT_MOVING_IMAGE *element);
struct ELEMENT_MOVING_IMAGE {
    ELEMENT_HEADER               header = {};
    MODULE_VAR                   source_var_x = {};
    double                       min_x = {};
    double                       max_x = {};
    MODULE_VAR                   source_var_y = {};
    double                       min_y = {};
    double                       max_y = {};
    MOVING_IMAGE_UPDATE_CALLBACK update_x_cb = {};
    MOVING_IMAGE_UPDATE_CALLBACK update_y_cb = {};
    double                       save_x = {};   /* host */
    double                       save_y = {};   /* host */
    void                        *picture = {};  /* host */
    void                        *mask = {};     /* host */
};

struct ELEMENT_SPRITE;
typedef double (KXCALL *SPRITE_UPDATE_CALLBACK)(ELEMENT_SPRITE *element);
struct ELEMENT_SPRITE {
    ELEMENT_HEADER         header = {};
    MODULE_VAR             source_var_x = {};
    double                 scale_x = {};
    MODULE_VAR             source_var_y = {};
    double                 scale_y = {};
    MODULE_VAR             source_var_0 = {};  /* rotation */
    double                 scale_0 = {};
    float                  texture_scale_x = {};
    float                  texture_scale_y = {};
    SPRITE_UPDATE_CALLBACK update_x_cb = {};
    SPRITE_UPDATE_CALLBACK update_y_cb = {};
    SPRITE_UPDATE_CALLBACK update_0_cb = {};
    double                 save_x = {};        /* host */
    double                 save_y = {};        /* host */
    double                 save_0 = {};        /* host */
    void                  *picture = {};       /* host */
    void                  *mask = {};          /* host */
};

/* ---- mouse table -------------------------------------------------------- */

enum : UINT32 {
    MOUSE_RECT_EOL        = 0,
    MOUSE_RECT_PARENT     = 1,
    MOUSE_RECT_CHILD      = 2,
    MOUSE_RECT_END_PARENT = 3,
};

enum : SINT32 {
    CURSOR_NONE      = -1,
    CURSOR_UPARROW   = 1,
    CURSOR_DOWNARROW = 2,
    CURSOR_HAND      = 5,
};

enum : FLAGS32 {
    MOUSE_LEFTSINGLE = 0x20000000,   /* a press of the left button */
    MOUSE_REPEAT     = 0x00200000,   /* called again while it stays down */
    MOUSE_DRAG       = 0x00800000,   /* called again while it moves held */
};

typedef BOOL32 (KXCALL *MOUSE_FUNCTION)(PIXPOINT *relative_point, FLAGS32 mouse_flags);

struct MOUSERECT {
    UINT32         rect_type = {};
    PIXBOX         relative_box = {};
    SINT32         cursor = {};
    UINT32         help_id = {};
    FLAGS32        mouse_flags = {};
    UINT32         event_id = {};
    MOUSE_FUNCTION mouse_function = {};
    void          *api_data = {};  /* extra data */
};

/* ---- gauge header and module exports ------------------------------------ */

enum : UINT32 { GAUGE_HEADER_VERSION = 800 };

struct GAUGEHDR {
    UINT32                 gauge_header_version = {};
    const char            *gauge_name = {};
    ELEMENT_HEADER *const *elements_list = {};  /* the root list */
    GAUGE_ROUTINE          query_routine = {};
    GAUGE_ROUTINE          install_routine = {};
    GAUGE_ROUTINE          initialize_routine = {};
    GAUGE_ROUTINE          update_routine = {};
    GAUGE_ROUTINE          generate_routine = {};
    GAUGE_ROUTINE          draw_routine = {};
    GAUGE_ROUTINE          kill_routine = {};
    void                  *reserved1 = {};
    UINT32                 size_x_mm = {};      /* default width */
    UINT32                 size_y_mm = {};      /* default height */
    float                  x_adjust = {};
    float                  y_adjust = {};
    void                  *reserved2 = {};
    void                  *reserved3 = {};
    PIXPOINT               position = {};       /* host */
    void                  *reserved4 = {};
    const MOUSERECT       *mouse_rect = {};
    GAUGE_CALLBACK         gauge_callback = {};
    UINT32                 user_data = {};
    const char            *parameters = {};     /* host */
    const char            *usage = {};          /* host */
    SINT32                 reserved5 = {};
    void                  *reserved6 = {};
};

enum : UINT32 {
    MODULE_ID          = 0x13,
    MODULE_VERSION     = 0x800,
    PANELS_IMPORT_ID   = 0x0F,
};

struct GAUGESLINKAGE {
    UINT32         module_id = {};
    MODULE_ROUTINE module_init = {};
    MODULE_ROUTINE module_deinit = {};
    FLAGS32        flags = {};
    UINT32         module_status = {};
    UINT32         module_version = {};
    GAUGEHDR      *gauge_header_ptr[2] = {};  /* the gauge, then null */
};

/* The panel system's service table; its address arrives in ImportTable. */
struct PANELS {
    void   (KXCALL *lookup_var)(MODULE_VAR *var) = {};
    BOOL32 (KXCALL *trigger_key_event)(UINT32 event_id, UINT32 value) = {};
};

struct IMPORT_ENTRY {
    UINT32  fn_id = {};
    PANELS *fn_ptr = {};  /* host */
};

struct IMPORT_TABLE {
    IMPORT_ENTRY panels = {};
    IMPORT_ENTRY end = {};
};

/* ---- layout of the 32-bit target ---------------------------------------- */

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void *) == 4, "32-bit target");
static_assert(sizeof(MODULE_VAR) == 32 && offsetof(MODULE_VAR, var_value) == 16, "MODULE_VAR");
static_assert(sizeof(FAILURE_RECORD) == 12, "FAILURE_RECORD");
static_assert(sizeof(NONLINEARITY) == 24 && offsetof(NONLINEARITY, value) == 8, "NONLINEARITY");
static_assert(sizeof(ELEMENT_HEADER) == 60, "ELEMENT_HEADER");
static_assert(offsetof(ELEMENT_HEADER, next_element) == 40, "ELEMENT_HEADER.next_element");
static_assert(offsetof(ELEMENT_HEADER, image_flags) == 48, "ELEMENT_HEADER.image_flags");
static_assert(offsetof(ELEMENT_NEEDLE, source_var) == 64, "ELEMENT_NEEDLE.source_var");
static_assert(offsetof(ELEMENT_NEEDLE, nonlinearity) == 128, "ELEMENT_NEEDLE.nonlinearity");
static_assert(sizeof(ELEMENT_NEEDLE) == 144, "ELEMENT_NEEDLE");
static_assert(offsetof(ELEMENT_SLIDER, scale_y) == 136, "ELEMENT_SLIDER.scale_y");
static_assert(sizeof(ELEMENT_SLIDER) == 176, "ELEMENT_SLIDER");
static_assert(offsetof(ELEMENT_ICON, switch_count) == 104, "ELEMENT_ICON.switch_count");
static_assert(sizeof(ELEMENT_ICON) == 128, "ELEMENT_ICON");
static_assert(offsetof(ELEMENT_MOVING_IMAGE, max_y) == 152, "ELEMENT_MOVING_IMAGE.max_y");
static_assert(sizeof(ELEMENT_MOVING_IMAGE) == 192, "ELEMENT_MOVING_IMAGE");
static_assert(offsetof(ELEMENT_SPRITE, texture_scale_x) == 184, "ELEMENT_SPRITE.texture_scale_x");
static_assert(sizeof(ELEMENT_SPRITE) == 240, "ELEMENT_SPRITE");
static_assert(sizeof(MOUSERECT) == 44 && offsetof(MOUSERECT, mouse_function) == 36, "MOUSERECT");
static_assert(offsetof(GAUGEHDR, size_x_mm) == 44, "GAUGEHDR.size_x_mm");
static_assert(offsetof(GAUGEHDR, mouse_rect) == 80, "GAUGEHDR.mouse_rect");
static_assert(offsetof(GAUGEHDR, gauge_callback) == 84, "GAUGEHDR.gauge_callback");
static_assert(sizeof(GAUGEHDR) == 108, "GAUGEHDR");
static_assert(sizeof(GAUGESLINKAGE) == 32, "GAUGESLINKAGE");
static_assert(sizeof(PANELS) == 8 && sizeof(IMPORT_TABLE) == 16, "PANELS, IMPORT_TABLE");
#endif

#endif
