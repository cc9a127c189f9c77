// Guest layouts of the application state stack: the notification record handed to notify
// operations, the state base every application state derives from, and the stack itself.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

// The record a notify operation receives by address; the payload words are used by the codes
// that carry them.
struct Notification {
    u32 name;  // UTF-16 name text
    s32 code;
    u32 payload[2];
};
static_assert(sizeof(Notification) == 16);

// Notification codes.
constexpr s32 NOTE_BECAME_TOP = 5;     // the state is now the top state
constexpr s32 NOTE_LEAVING_TOP = 6;    // the state is about to stop being the top state
constexpr s32 NOTE_ADDED = 7;          // the state was added to the stack
constexpr s32 NOTE_REMOVED = 8;        // the state was removed from the stack
constexpr s32 NOTE_VIEW_SIZE = 9;      // payload: width, height
constexpr s32 NOTE_TICK = 10;          // payload: elapsed milliseconds
constexpr s32 NOTE_RESUMED = 18;       // the application resumed
constexpr s32 NOTE_PAUSED = 19;        // the application paused
constexpr s32 NOTE_LIFECYCLE_20 = 20;  // further lifecycle notifications
constexpr s32 NOTE_LIFECYCLE_21 = 21;
constexpr s32 NOTE_COMMAND = 1009;  // a named command; the name carries it

// The base of every application state.
struct AppState {
    u32 vtable;
    s32 width;  // 0 until the state enters a stack context
    s32 height;
    u32 owner;  // the StateStack holding the state; 0 while on no stack
    u32 descriptor;
};
static_assert(sizeof(AppState) == 20);
static_assert(offsetof(AppState, owner) == 12 && offsetof(AppState, descriptor) == 16);

// Virtual operations of a state, by table entry.
constexpr u32 STATE_SLOT_DESTROY = 0;
constexpr u32 STATE_SLOT_DELETE = 1;
constexpr u32 STATE_SLOT_NOTIFY = 2;  // (notification, code) -> consumed
constexpr u32 STATE_SLOT_UPDATE = 3;  // (first, second)
constexpr u32 STATE_SLOT_DRAW = 4;    // (first, second)
constexpr u32 STATE_SLOT_TICK = 5;    // (pointer to elapsed ms, second) -> states below are skipped
constexpr u32 STATE_SLOT_OPAQUE = 6;  // () -> states below are neither updated, ticked, drawn nor notified
constexpr u32 STATE_SLOT_ENTER = 7;   // (context shared pointer, entry)

// The view record a state takes its size from when it enters: a 4x4 matrix, then the size.
struct StateContextView {
    u32 matrix[16];
    s32 width;
    s32 height;
    s32 rotation;
};
static_assert(offsetof(StateContextView, width) == 64 && sizeof(StateContextView) == 76);

// One element of the stack's vectors: a shared pointer to the state, a plain pair (the vectors are
// the stack's own; the members of the stack itself take 12 bytes each).
using StateEntry = SharedPtr;

struct StateVector {
    u32 begin;
    u32 end;
    u32 cap;
    u32 allocator;  // unused: the storage comes from global new and delete
};
static_assert(sizeof(StateVector) == 16);

struct StateStack {
    u32 vtable;
    StateVector states;  // bottom first
    StateVector active;  // the states that are updated, ticked, drawn and notified, bottom first
    u8 dirty;            // 1: the active list is rebuilt at the next dispatch
    u8 pad[3];
    SharedSlot root;     // the state of the first push on top
    SharedSlot context;  // the view record states take their size from
};
static_assert(offsetof(StateStack, active) == 20 && offsetof(StateStack, dirty) == 36);
static_assert(offsetof(StateStack, root) == 40 && offsetof(StateStack, context) == 52);
static_assert(sizeof(StateStack) == 64);

// Operations of the stack, by table entry (notify sits where a state's notify sits).
constexpr u32 STACK_SLOT_DESTROY = 0;
constexpr u32 STACK_SLOT_DELETE = 1;
constexpr u32 STACK_SLOT_NOTIFY = 2;
constexpr u32 STACK_SLOT_TICK = 3;

// Inserts the entry's state beneath every other state of the stack (owner set, entered, told it
// was added; code 5 when it is the top).
void state_stack_insert_bottom(u32 stack, u32 entry_addr, u32 sp);

extern u32 vt_StateStack[];
extern u32 vt_AppState[];
