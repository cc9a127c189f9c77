// The screen family: the screen (128 bytes, its named-widget table and root), the screen
// controller built on it (164 bytes: kind, owner, elapsed time, overlay and page animators) and
// the controller's small state machine (32 bytes).
//
// Other names of the screen: screen page, screen view, widget panel. Of the fade animator:
// transition panel.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

struct Screen {
    u32 vtable;            // +0
    s32 width;             // +4
    s32 height;            // +8
    u32 words3to11[9];     // +12
    u32 namedWidgets[8];   // +48 hash of named widgets
    ObjectVector entries;  // +80 12-byte entries
    u32 word96[2];         // +96
    SharedSlot slotA;      // +104
    SharedSlot root;       // +116
};
static_assert(offsetof(Screen, width) == 4 && offsetof(Screen, height) == 8 &&
              offsetof(Screen, namedWidgets) == 48 && offsetof(Screen, entries) == 80 &&
              offsetof(Screen, slotA) == 104 && offsetof(Screen, root) == 116);
static_assert(sizeof(Screen) == 128);

struct ScreenController {
    Screen screen;               // +0
    s32 kind;                    // +128
    u32 owner;                   // +132
    s32 elapsed;                 // +136
    SharedSlot overlayAnimator;  // +140
    SharedSlot pageAnimator;     // +152
};
static_assert(offsetof(ScreenController, kind) == 128 && offsetof(ScreenController, owner) == 132 &&
              offsetof(ScreenController, elapsed) == 136 &&
              offsetof(ScreenController, overlayAnimator) == 140 &&
              offsetof(ScreenController, pageAnimator) == 152);
static_assert(sizeof(ScreenController) == 164);

// Overlay kinds of the overlay animator (callers only tell them apart).
constexpr s32 SCREEN_OVERLAY_KIND_A = 1;
constexpr s32 SCREEN_OVERLAY_KIND_B = 2;

struct ScreenStateMachine {
    u32 vtable;       // +0
    s32 state;        // +4
    SharedSlot root;  // +8
    s32 duration;     // +20
    s32 timer;        // +24
    u8 running;       // +28
};
static_assert(offsetof(ScreenStateMachine, state) == 4 && offsetof(ScreenStateMachine, root) == 8 &&
              offsetof(ScreenStateMachine, duration) == 20 && offsetof(ScreenStateMachine, timer) == 24 &&
              offsetof(ScreenStateMachine, running) == 28);
static_assert(sizeof(ScreenStateMachine) == 32);

namespace ScreenStateMachineSlot {
enum : u32 { EnterState = 2, Update = 3, Finished = 4 };
}
