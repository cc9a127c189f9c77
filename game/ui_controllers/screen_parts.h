// The parts of a screen that its units share: views of the handler chain, the named-widget map
// and the camera words inside the screen, the map's node, the tables of the screen and of the
// control block that owns a screen object, and the three-word member callbacks that screens bind
// into callback holders.
#pragma once

#include <cstddef>

#include "game/ui_controllers/screen_layout.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"

// A node of the named-widget map: the element name, the widget and the next node of its bucket.
struct WidgetMapNode {
    WString key;
    SharedSlot widget;  // +20
    u32 next;           // +32
};
static_assert(offsetof(WidgetMapNode, widget) == 20 && offsetof(WidgetMapNode, next) == 32 &&
              sizeof(WidgetMapNode) == 36);

// Offsets inside a screen.
constexpr u32 SCREEN_HANDLERS = 12;    // the handler chain
constexpr u32 SCREEN_WIDGET_MAP = 48;  // the named-widget map
constexpr u32 SCREEN_WIDGET_LIST = 80;
constexpr u32 SCREEN_CAMERA = 96;       // counted camera or null
constexpr u32 SCREEN_TUNING = 100;      // float
constexpr u32 SCREEN_DRAW_PARAM = 104;  // SharedPtr passed to every draw
constexpr u32 SCREEN_LAYOUT = 116;      // SharedPtr to the bound element list
static_assert(offsetof(Screen, namedWidgets) == SCREEN_WIDGET_MAP &&
              offsetof(Screen, entries) == SCREEN_WIDGET_LIST &&
              offsetof(Screen, slotA) == SCREEN_DRAW_PARAM && offsetof(Screen, root) == SCREEN_LAYOUT);

// The value a new screen keeps in its tuning word.
constexpr float kScreenTuning = 1.0f;

namespace ScreenSlot {
enum : u32 { Destructor = 0, DeletingDestructor = 1 };
}

extern u32 vt_Screen[];
extern u32 vt_ScreenController[];
extern u32 vt_ValueBinding[];
// {manage, invoke} of a member call of three words kept in place that calls target().
extern u32 vt_AppMemberCall[];
// A 20-byte control block that owns the object in its fifth word and disposes of it through the
// object's deleting destructor.
extern u32 vt_OwnedObjectBlock[];

// The three words of a member callback: the member function (or, with bit 0 of the adjustment
// set, its byte offset in the object's table), the adjustment (twice the object offset, plus the
// virtual bit) and the object.
struct MemberCallback {
    u32 function;
    u32 adjustment;
    u32 object;
};
static_assert(sizeof(MemberCallback) == 12);

// A value binding as its constructor, its set-value operation and the registrations see it: the
// variable (null when the value goes through the functors), one word, the getter and setter and
// the two name tables {begin, end, capacity end, allocator word}.
struct ValueBindingWords {
    u32 vtable;
    u32 variable;           // +4
    u32 unset;              // +8
    CallbackHolder getter;  // +12
    CallbackHolder setter;  // +28
    u32 valueNames[4];      // +44
    u32 nameValues[4];      // +60
};
static_assert(offsetof(ValueBindingWords, setter) == 28 && offsetof(ValueBindingWords, nameValues) == 60 &&
              sizeof(ValueBindingWords) == 76);

namespace screens {

inline Screen& screen(u32 a) { return ref<Screen>(a); }
inline UiNameMap& widget_map(u32 s) { return ref<UiNameMap>(s + SCREEN_WIDGET_MAP); }
inline SharedPtr& layout_of(u32 s) { return ref<SharedPtr>(s + SCREEN_LAYOUT); }

// A shared pointer that owns `object` through a fresh owning block (null object allowed).
SharedPtr owned_shared(u32 object, u32 sp);
// The object a member callback calls and the code address it calls there.
struct MemberTarget {
    u32 object;
    u32 code;
};
MemberTarget member_target(const MemberCallback& c);
// Ends the run with a fatal out-of-memory line naming what could not be allocated.
[[noreturn]] void out_of_memory(const char* what);

}  // namespace screens
