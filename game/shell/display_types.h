// Guest layouts, table entries and event ids of the display module (module type 400) and of its
// Android subclass, which asks the Java display delegate for the default size and dpi.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "guest.h"

// The display module: the framework module's eight words, then its own.
struct DisplayModule {
    u32 vtable;
    u32 iface;  // public interface; its entries adjust to the primary pointer by 4 bytes
    u32 allocator;
    u32 descriptor;
    u32 context;
    u32 registry;
    u32 bus;
    s32 refcount;
    u32 listener_vtable;  // event handler base; its handler adjusts by 32 bytes
    ListenerList display_listeners;
    ListenerList surface_listeners;
    s32 api_level;
    s32 gl_kind;  // 0 none, else 1 to 4
    u32 gl;       // the owned GlInterface, or 0
    s32 width;
    s32 height;
    s32 orientation;  // 1, 2, 4 or 8; 0 after construction
    u32 surface_word;
    u8 flag;
    u8 pad[3];
};
static_assert(offsetof(DisplayModule, listener_vtable) == 32 &&
              offsetof(DisplayModule, display_listeners) == 36);
static_assert(offsetof(DisplayModule, surface_listeners) == 64 && offsetof(DisplayModule, api_level) == 92);
static_assert(offsetof(DisplayModule, width) == 104 && offsetof(DisplayModule, orientation) == 112);
static_assert(offsetof(DisplayModule, flag) == 120 && sizeof(DisplayModule) == 124);

// The Android display: the display module, the Java delegate and the answers read at construction.
struct AndroidDisplayModule {
    DisplayModule base;
    JavaClassRefWords java;
    u32 orientation_method;      // the integer orientation getter
    u32 set_orientation_method;  // SetStdOrientation (int)
    s32 default_width;           // word 36
    s32 default_height;          // word 37
    float dpi_x;                 // word 38
    float dpi_y;                 // word 39
};
static_assert(offsetof(AndroidDisplayModule, java) == 124);
static_assert(offsetof(AndroidDisplayModule, default_width) == 36 * 4);
static_assert(offsetof(AndroidDisplayModule, dpi_y) == 39 * 4 && sizeof(AndroidDisplayModule) == 160);

// Offsets of the secondary table pointers.
constexpr u32 DISPLAY_IFACE_OFFSET = offsetof(DisplayModule, iface);
constexpr u32 DISPLAY_LISTENER_OFFSET = offsetof(DisplayModule, listener_vtable);

// Own (primary table) entries the display calls on itself.
constexpr u32 DISPLAY_OWN_API_SUPPORTED = 18;
constexpr u32 DISPLAY_OWN_SET_API_LEVEL = 20;
constexpr u32 DISPLAY_OWN_RESET_API_LEVEL = 21;
constexpr u32 DISPLAY_OWN_DESTROY_GL = 24;
constexpr u32 DISPLAY_OWN_ORIENTATION_ALLOWED = 31;
constexpr u32 DISPLAY_OWN_ORIENTATION_MASK = 32;
constexpr u32 DISPLAY_OWN_DPI = 33;
constexpr u32 DISPLAY_OWN_SIZE_REFRESH_PREP = 34;
constexpr u32 DISPLAY_OWN_REFRESH_SIZE = 39;
constexpr u32 DISPLAY_OWN_APPLY_ORIENTATION = 40;
constexpr u32 DISPLAY_OWN_REQUEST_TO_PLATFORM = 41;
constexpr u32 DISPLAY_OWN_PLATFORM_ORIENTATION = 42;
constexpr u32 DISPLAY_OWN_NATURAL_WIDTH = 43;
constexpr u32 DISPLAY_OWN_NATURAL_HEIGHT = 44;
constexpr u32 DISPLAY_OWN_SET_SIZE = 45;
constexpr u32 DISPLAY_OWN_SURFACE_CREATED = 46;

// Public interface entries (the pointer the service registry hands out).
constexpr u32 DISPLAY_IFACE_ADD_LISTENER = 8;
constexpr u32 DISPLAY_IFACE_REMOVE_LISTENER = 9;
constexpr u32 DISPLAY_IFACE_ADD_SURFACE_LISTENER = 10;
constexpr u32 DISPLAY_IFACE_REMOVE_SURFACE_LISTENER = 11;
constexpr u32 DISPLAY_IFACE_API_SUPPORTED = 12;
constexpr u32 DISPLAY_IFACE_SET_API_LEVEL = 13;
constexpr u32 DISPLAY_IFACE_RESET_API_LEVEL = 14;
constexpr u32 DISPLAY_IFACE_API_LEVEL = 15;
constexpr u32 DISPLAY_IFACE_CREATE_GL = 16;
constexpr u32 DISPLAY_IFACE_GL_KIND = 17;
constexpr u32 DISPLAY_IFACE_DESTROY_GL = 18;
constexpr u32 DISPLAY_IFACE_QUERY_GL = 19;
constexpr u32 DISPLAY_IFACE_WIDTH = 21;
constexpr u32 DISPLAY_IFACE_HEIGHT = 22;
constexpr u32 DISPLAY_IFACE_DPI = 23;
constexpr u32 DISPLAY_IFACE_ORIENTATION_ALLOWED = 24;
constexpr u32 DISPLAY_IFACE_ORIENTATION = 27;
constexpr u32 DISPLAY_IFACE_REQUEST_ORIENTATION = 28;

// Listener entries the display calls.
constexpr u32 DISPLAY_LISTENER_SIZE = 2;         // (display interface, width, height)
constexpr u32 DISPLAY_LISTENER_ORIENTATION = 3;  // (display interface, orientation)
constexpr u32 SURFACE_LISTENER_B = 2;            // (display interface, surface word)
constexpr u32 SURFACE_LISTENER_A = 3;

// GlInterface entries the display calls.
constexpr u32 GL_SLOT_DESTROY = 0;
constexpr u32 GL_SLOT_QUERY = 2;
constexpr u32 GL_SLOT_CONTROL_40005 = 4;  // caching device (kind 4)
constexpr u32 GL_SLOT_CONTROL_60005 = 5;  // caching device (kind 4)
constexpr u32 GL_SLOT_RESTORE = 205;      // state tracker (kind 3)

// Raw display events the module subscribes to.
constexpr u32 DISPLAY_EVENT_SURFACE_CHANGED = 5;
constexpr u32 DISPLAY_EVENT_SURFACE_CREATED = 0x20005;
constexpr u32 DISPLAY_EVENT_40005 = 0x40005;
constexpr u32 DISPLAY_EVENT_DRAW_FRAME = 0x60005;
constexpr u32 DISPLAY_EVENT_SURFACE_B = 0x80005;
constexpr u32 DISPLAY_EVENT_SURFACE_A = 0xa0005;
// Framework notifications the module sends at once.
constexpr u32 DISPLAY_NOTE_SIZE = 0x105;
constexpr u32 DISPLAY_NOTE_ORIENTATION = 0x20105;
constexpr u32 DISPLAY_NOTE_SURFACE_B = 0x80105;
constexpr u32 DISPLAY_NOTE_SURFACE_A = 0xa0105;

// Orientation bits every display supports.
constexpr u32 DISPLAY_ORIENTATION_BITS = 15;
// The API level the framework asks for.
constexpr s32 DISPLAY_API_LEVEL = 5;
// Dots per inch of a display without a platform answer.
constexpr float DISPLAY_DEFAULT_DPI = 160.0f;

// The Java display delegate and its methods.
inline constexpr char kDisplayDelegateClass[] = "com/qx/nimbus/DisplayAndroidDelegate";
inline constexpr char kDisplayGetOrientation[] = "GetStdOrientation";
inline constexpr char kDisplayGetOrientationSig[] = "()I";
inline constexpr char kDisplaySetOrientation[] = "SetStdOrientation";
inline constexpr char kDisplaySetOrientationSig[] = "(I)V";
inline constexpr char kDisplayDefaultWidth[] = "GetDefaultWidth";
inline constexpr char kDisplayDefaultHeight[] = "GetDefaultHeight";
inline constexpr char kDisplayIntSig[] = "()I";
inline constexpr char kDisplayDpiX[] = "GetDpiX";
inline constexpr char kDisplayDpiY[] = "GetDpiY";
inline constexpr char kDisplayFloatSig[] = "()F";

// Growable 8-bit text that formatting appends to. `first` is the storage it started with (a
// caller's array, or the shared empty text): it is never freed; grown storage comes from global new.
struct TextFormatBuffer {
    u32 begin;
    u32 end;
    u32 cap;
    u32 first;
};
// The shared empty text an empty buffer points at; never written.
extern u8 g_text_format_empty[4];
// A buffer on the caller's array of `size` bytes, holding the empty text.
void text_format_init(TextFormatBuffer& b, char* storage, u32 size);
// Frees grown storage.
void text_format_free(TextFormatBuffer& b, u32 sp);
// The longest text formatting retries up to when the formatter cannot tell the length it needs.
constexpr u32 TEXT_FORMAT_MAX = 1u << 20;

// Tables of the base display (the Android class has its own three).
extern u32 vt_DisplayModule[];
extern u32 vt_DisplayModuleIface[];
extern u32 vt_DisplayModuleListener[];
extern u32 vt_AndroidDisplayModule[];
extern u32 vt_AndroidDisplayModuleIface[];
extern u32 vt_AndroidDisplayModuleListener[];
