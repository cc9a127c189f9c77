// The widget base of the widget factory's classes (88 bytes, bound to one named UI element), the
// 12-byte element reference, and the widget table's slot map. From slot 10 on the meaning depends
// on the branch: buttons and the contents of panels use the same slots for other operations.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

constexpr u32 WIDGET_BASE_SIZE = 88;
constexpr u32 WIDGET_NOTIFY_FLAG = 4;  // byte: tell the listener about named events
constexpr u32 WIDGET_LISTENER = 8;     // raw pointer

// The input record a widget's HandleEvent receives (a polymorphic record of 24 bytes).
struct UiInputEvent {
    u32 vtable;
    s32 kind;  // UiEventKind
    s32 x;     // for ticks: the time elapsed since the last tick
    s32 y;
    s32 pointer;
    u32 extra;  // copied unchanged when an event is passed on
};
static_assert(sizeof(UiInputEvent) == 24);

namespace UiEventKind {
enum : s32 { Down = 1, Move = 2, Up = 3, Cancel = 4, Tick = 10, Named = 1009 };
}

// Widget classes answer their type test (slot 4) for their own id, their bases' ids and the root.
namespace WidgetTypeId {
enum : u32 {
    Root = 444000,
    Button = 444100,
    Panel = 444200,
    ScrollBar = 444300,
    PanelContent = 444400,
    Slider = 444500,
};
}

// A reference to a UI element: {element, control block, unused}.
using ElementRef = SharedSlot;
static_assert(sizeof(ElementRef) == 12);

// The widget base (88 bytes): every widget is bound to one named element of a layout.
struct WidgetBase {
    u32 vtable;
    u8 notify;  // +4: tell the listener about named events
    u8 pad5[3];
    u32 listener;  // +8, no count
    u32 reserved;
    WString name;  // +16
    u8 enabled;    // +36
    u8 pad37[3];
    ObjectVector chain;    // +40: ElementRefs, outermost first, the bound element last
    ElementRef container;  // +56: the bound element as a container, or empty
    float parent[4];       // +68: x, y, width, height the chain is resolved in
    s32 last_on;           // +84: last on-value given to SetVisual
};
static_assert(sizeof(WidgetBase) == WIDGET_BASE_SIZE);
static_assert(offsetof(WidgetBase, name) == 16 && offsetof(WidgetBase, enabled) == 36 &&
              offsetof(WidgetBase, chain) == 40 && offsetof(WidgetBase, container) == 56 &&
              offsetof(WidgetBase, parent) == 68 && offsetof(WidgetBase, last_on) == 84);

namespace ButtonState {
enum : s32 { Idle = 0, Pressed = 1, ReleasePending = 2, Arming = 3, On = 4, Disarming = 5 };
}

// A button (188 bytes): a six-state switch with a minimum press time and three sounds.
struct ButtonWidget {
    WidgetBase base;
    ElementRef main;  // +88: a named descendant of the bound element
    s32 state;        // +100
    s32 time_in_state;
    u8 toggle;          // +108
    u8 may_switch_off;  // +109
    u8 pad110[2];
    s32 pointer;  // +112, -1 = none
    s32 press_time;
    s32 min_press_time;                        // +120
    WString press_sound;                       // +124
    WString release_sound;                     // +144
    WString toggle_sound;                      // +164
    u8 play_press, play_release, play_toggle;  // +184..+186
    u8 pass_through;                           // +187
};
static_assert(sizeof(ButtonWidget) == 188);
static_assert(offsetof(ButtonWidget, state) == 100 && offsetof(ButtonWidget, toggle) == 108 &&
              offsetof(ButtonWidget, pointer) == 112 && offsetof(ButtonWidget, min_press_time) == 120 &&
              offsetof(ButtonWidget, press_sound) == 124 && offsetof(ButtonWidget, toggle_sound) == 164 &&
              offsetof(ButtonWidget, play_press) == 184 && offsetof(ButtonWidget, pass_through) == 187);

// Shared by every scrolling panel: the y of the last down (-1000 after a release), whether the
// last release was a tap (within 9 pixels vertically of its down), and a byte every release clears.
extern s32 g_panel_last_down_y;
extern u8 g_panel_tap;
extern u8 g_panel_release_byte;

namespace WidgetSlot {
enum : u32 {
    Destructor = 0,
    DeletingDestructor = 1,
    HandleEvent = 2,  // (event) -> consumed byte
    IsA = 4,          // the checked cast of widget classes
    SetRect = 5,      // (x, y, width, stack word height)
    Draw = 7,
    SetVisual = 8,  // (on, index)
    PassedOn = 9,   // passed on by containers
    // buttons
    CanToggle = 10,  // (switching off 0 or 1) -> bool
    HitTest = 11,    // (x, y) -> bool
    OnActivate = 12,
    OnHeld = 13,  // (elapsed)
    // the content of a panel
    ContentWidth = 10,
    ContentHeight = 11,
};
}  // namespace WidgetSlot
