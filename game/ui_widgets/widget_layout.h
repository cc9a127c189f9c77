// The widget base of the widget factory's classes (88 bytes, bound to one named UI element), the
// 12-byte element reference, and the widget table's slot map. From slot 10 on the meaning depends
// on the branch: buttons and the contents of panels use the same slots for other operations.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

constexpr u32 WIDGET_BASE_SIZE = 88;
constexpr u32 WIDGET_NOTIFY_FLAG = 4;  // byte: tell the listener about named events
constexpr u32 WIDGET_LISTENER = 8;     // raw pointer

// A reference to a UI element: {element, control block, unused}.
using ElementRef = SharedSlot;
static_assert(sizeof(ElementRef) == 12);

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
