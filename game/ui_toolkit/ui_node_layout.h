// The layouts of the UI node tree's classes: the node (16 bytes), the group node's children, the
// widget base (92 bytes: name, layout metrics, rectangle), the touch widgets (button, slider,
// scroll panel), the element base, the event records the tree passes around, and the slot maps
// of the node and widget tables.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

struct UiNode {
    u32 vtable;
    u32 parent;
    u32 changeBatches;  // list of open change batches, or 0
    u8 enabled;
};
static_assert(offsetof(UiNode, changeBatches) == 8 && offsetof(UiNode, enabled) == 12 &&
              sizeof(UiNode) == 16);

// A layout metric: fixed pixels and a stretch weight.
struct UiMetric {
    u16 fixed;
    u16 stretch;
};

struct UiWidget {
    UiNode node;            // +0
    ObjectVector children;  // +16 12-byte child slots, SharedPtr first
    UiMetric leftMargin;    // +32
    UiMetric topMargin;     // +36
    UiMetric rightMargin;   // +40
    UiMetric bottomMargin;  // +44
    UiMetric width;         // +48
    UiMetric height;        // +52
    WString name;           // +56
    s32 x, y, w, h;         // +76 rectangle
};
static_assert(offsetof(UiWidget, children) == 16 && offsetof(UiWidget, leftMargin) == 32 &&
              offsetof(UiWidget, width) == 48 && offsetof(UiWidget, height) == 52 &&
              offsetof(UiWidget, name) == 56 && offsetof(UiWidget, x) == 76 && offsetof(UiWidget, h) == 88);
static_assert(sizeof(UiWidget) == 92);

struct UiButton {
    UiWidget widget;
    s32 shownState;        // +92 0 idle, 1 pressed, 2 pressed outside, 3 released inside
    s32 requestedState;    // +96
    s32 capturedPointer;   // +100 -1: none
    CallbackHolder click;  // +104 (storage +108)
};
static_assert(offsetof(UiButton, shownState) == 92 && offsetof(UiButton, capturedPointer) == 100 &&
              offsetof(UiButton, click) == 104 && sizeof(UiButton) == 120);

struct UiSlider {
    UiWidget widget;
    float value;                  // +92
    float minimum;                // +96
    float maximum;                // +100
    SharedSlot track;             // +104 UiSliderTrack
    CallbackHolder valueChanged;  // +116 (storage +120)
    s32 capturedPointer;          // +132
};
static_assert(offsetof(UiSlider, value) == 92 && offsetof(UiSlider, track) == 104 &&
              offsetof(UiSlider, valueChanged) == 116 && offsetof(UiSlider, capturedPointer) == 132 &&
              sizeof(UiSlider) == 136);

struct UiScrollPanel {
    UiWidget widget;
    u8 horizontal;           // +92 scrolling enabled
    u8 vertical;             // +93
    s32 offsetX;             // +96
    s32 offsetY;             // +100
    s32 draggingPointer;     // +104 -1: none
    s32 lastX, lastY;        // +108
    UiMetric contentWidth;   // +116
    UiMetric contentHeight;  // +120
};
static_assert(offsetof(UiScrollPanel, horizontal) == 92 && offsetof(UiScrollPanel, offsetX) == 96 &&
              offsetof(UiScrollPanel, draggingPointer) == 104 && offsetof(UiScrollPanel, lastX) == 108 &&
              offsetof(UiScrollPanel, contentWidth) == 116 && offsetof(UiScrollPanel, contentHeight) == 120);
static_assert(sizeof(UiScrollPanel) == 124);

// Sizes of the element family (type 377000) and the box panel.
constexpr u32 UI_ELEMENT_SIZE = 108;
constexpr u32 UI_ELEMENT_TYPE = 377000;
constexpr u32 UI_BOX_PANEL_SIZE = 104;

// Event record handed to a node's event handler: its class, its code, then the payload.
constexpr u32 UI_EVENT_VIEW_SIZE = 9;
constexpr u32 UI_EVENT_CLICK = 11;          // payload: copy of the button's name
constexpr u32 UI_EVENT_VALUE_CHANGED = 12;  // payload: copy of the slider's name, the value
constexpr u32 UI_EVENT_CHILD_ADDED = 15;
constexpr u32 UI_EVENT_CHILD_REMOVED = 16;

// The record of a click or value change: the widget's name (a copy) and, for a slider, its value.
struct UiNamedEvent {
    u32 vtable;
    u32 code;
    WString name;  // +8
    float value;   // +28 (value changed only)
};
static_assert(offsetof(UiNamedEvent, code) == 4 && offsetof(UiNamedEvent, name) == 8 &&
              offsetof(UiNamedEvent, value) == 28);

struct UiTouchEvent {
    u32 vtable;
    u32 phase;  // 1 down, 2 move, 3 up, 4 cancel
    s32 x, y;
    u32 pointer;
    u32 flags;  // bit 30: the button ignores the event
};
static_assert(sizeof(UiTouchEvent) == 24);

// Slots of the node and widget tables (slot = byte offset / 4).
namespace UiNodeSlot {
enum : u32 {
    Destructor = 0,
    DeletingDestructor = 1,
    HandleEvent = 2,      // (node, event record, extra word) -> byte
    CastQuery = 3,        // (child, entry, a) -> bool: the layout's child cast
    ApplyToChildren = 6,  // (node, callback)
    FindDescendant = 7,   // (result SharedPtr, node, predicate callback)
    PassDownA = 8,        // (node, word): the draw with the renderer
    PassDownB = 9,        // (node, word)
    Update = 10,          // (node, pointer to the integer time step)
    Dispatch = 11,        // (node, event record, extra word) -> byte: touches
    VisitChildren = 12,   // (node, callback, word)
    Count = 13,
};
}
namespace UiWidgetSlot {
enum : u32 {
    Measure = 13,        // (widget, a, b)
    HitTest = 14,        // (widget, x, y) -> bool
    RectangleHook = 15,  // (widget, rectangle)
    Count = 16,
};
}
namespace UiButtonSlot {
enum : u32 { Click = 16, SetVisualState = 17, Count = 18 };
}
namespace UiSliderSlot {
enum : u32 { ValueChanged = 16, Count = 17 };
}
// UI elements answer the checked cast in slot 0.
constexpr u32 UI_ELEMENT_CAST_SLOT = 0;

// Builds the event record of a click or value change of `widget`: the event class, the code, a
// copy of the widget's name and the value; the copy is freed by ui_named_event_free.
void ui_named_event_make(UiNamedEvent& event, u32 widget, u32 code, float value, u32 sp);
void ui_named_event_free(UiNamedEvent& event, u32 sp);

// Full tables of the widget base and the scroll panel (every slot a translated function).
extern u32 vt_UiWidget[UiWidgetSlot::Count];
extern u32 vt_UiScrollPanel[UiWidgetSlot::Count];
extern u32 vt_UiNamedEvent[];
