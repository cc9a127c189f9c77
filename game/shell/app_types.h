// Guest layouts of the application objects: the framework application base (state stack,
// message queues, render and drawing objects, frame task), the game application derived from it,
// the top node state, and the shared-pointer helpers both units use.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// ---- shared pointers ----

// Control block of a shared pointer: 16 bytes for the null kind, 20 for the owning kind that
// holds the object and disposes of it (table: 0 destructor, 1 deleting destructor, 2 dispose).
struct OwningControlBlock {
    u32 vtable;
    s32 use;
    s32 weak;
    u16 size_flags;  // low byte the size, top bit: the block disposes of the object
    u16 pad;
    u32 object;
};
static_assert(sizeof(OwningControlBlock) == 20);

constexpr u16 CONTROL_NULL_KIND = 0x0010;
constexpr u16 CONTROL_OWNING = 0x8014;

// An empty shared pointer: null object and a fresh null-kind control block of its own (the block
// word stays 0 when its allocation fails).
void app_shared_empty(SharedPtr& p, u32 sp);
// A new owning control block for `obj` of the given class, in place of whatever `p` held (not
// released: the caller does that).
void app_shared_own(SharedPtr& p, u32 obj, u32 control_vtable, u32 sp);
// Copy: both counts of the block go up.
inline void app_shared_copy(SharedPtr& dst, const SharedPtr& src) { shared_copy(dst, src); }
// Release: both counts go down; the last use disposes of the object, the last weak count
// destroys and frees the block.
inline void app_shared_release(SharedPtr& p, u32 sp) { shared_release(p, sp); }
// Releases what `p` holds and makes it an empty shared pointer.
void app_shared_reset_empty(SharedPtr& p, u32 sp);

// ---- notifications to states and to the state stack ----

constexpr u32 STATE_NOTIFY = 2;  // notify(notification, code) of a state and of the stack
constexpr s32 NOTIFY_RESUMED = 18;
constexpr s32 NOTIFY_PAUSED = 19;
constexpr s32 NOTIFY_STARTED = 20;
constexpr s32 NOTIFY_STOPPED = 21;

// ---- framework application ----

// The platform layer's frame clock embedded in the application (a millisecond clock).
struct alignas(8) FrameTimer {
    u32 vtable;
    u32 word1;
    alignas(8) u64 last_time;
    s32 delta;
    s32 min_delta;
    s32 max_delta;
    u32 service;
};
static_assert(offsetof(FrameTimer, last_time) == 8 && sizeof(FrameTimer) == 32);

constexpr u32 APP_NAME_REFS = 7;

struct alignas(8) FrameworkApplication {
    u32 vtable;                // primary table
    u32 lifecycle_vtable;      // application-lifecycle interface
    u32 frame_vtable;          // frame interface (the frame task runs it)
    SharedSlot render;         // 12: render object
    u32 drawing;               // 24: counted drawing object; its address goes to the stack's draw
    SharedSlot frame_target;   // 28: its address goes to the drawing object's pre-draw
    SharedSlot spare;          // 40
    SharedSlot frame_task;     // 52
    u32 stack;                 // 64: owned StateStack
    SharedSlot screen_layer;   // 68: the stack's root state
    SharedSlot top_node;       // 80: the state pushed above the root
    SharedSlot queue;          // 92: the message queue (event queue) targeting the lifecycle interface
    u32 stack_queue;           // 104: owned message queue targeting the state stack
    u32 stack_queue_copy;      // 108
    FrameTimer timer;          // 112: advanced by the framework step
    u32 names[APP_NAME_REFS];  // 144: fixed name records
    s32 frame_setting;         // 172: -1, or the drawing object's frame setting
};
// Every shared-pointer member takes 12 bytes: the display object's pair at +12/+16, the drawing
// object at +24, the stack at +64 and the timer at +112 (the framework step reads those two).
static_assert(offsetof(FrameworkApplication, render) == 12 && offsetof(FrameworkApplication, drawing) == 24);
static_assert(offsetof(FrameworkApplication, frame_target) == 28 &&
              offsetof(FrameworkApplication, spare) == 40);
static_assert(offsetof(FrameworkApplication, frame_task) == 52 &&
              offsetof(FrameworkApplication, stack) == 64);
static_assert(offsetof(FrameworkApplication, screen_layer) == 68 &&
              offsetof(FrameworkApplication, top_node) == 80);
static_assert(offsetof(FrameworkApplication, queue) == 92 &&
              offsetof(FrameworkApplication, stack_queue) == 104);
static_assert(offsetof(FrameworkApplication, timer) == 112 && offsetof(FrameworkApplication, names) == 144);
static_assert(offsetof(FrameworkApplication, frame_setting) == 172 && sizeof(FrameworkApplication) == 176);

// Primary table entries that the framework calls.
constexpr u32 APP_EVENT_HANDLER = 2;  // answers the application-lifecycle interface
constexpr u32 APP_TASK_HOOK_A = 4;
constexpr u32 APP_TASK_HOOK_B = 7;
constexpr u32 APP_FRAME_HOOK = 15;
constexpr u32 APP_RENDER_FACTORY = 17;
constexpr u32 APP_ATTACH = 19;
constexpr u32 APP_PRE_INIT = 20;
constexpr u32 APP_PRIMARY_ENTRIES = 21;

// Application-lifecycle interface entries (the event queue's kinds and the kernel's relays reach
// the same positions).
constexpr u32 LIFE_CREATED = 2;
constexpr u32 LIFE_STARTED = 3;
constexpr u32 LIFE_TASK_B = 4;  // two-argument operation
constexpr u32 LIFE_RESUMED = 5;
constexpr u32 LIFE_PAUSED = 6;
constexpr u32 LIFE_TASK_A = 7;  // two-argument operation
constexpr u32 LIFE_STOPPED = 8;
constexpr u32 LIFE_DESTROYING = 9;

// Render object entries and drawing object entries used by the framework.
constexpr u32 RENDER_VIEW_RECORD = 6;  // answers the address of a SharedPtr to the view record
constexpr u32 RENDER_DRAWING = 7;      // answers the counted drawing object
constexpr u32 RENDER_RESUME = 8;
// The drawing object is the GL ES renderer: add reference, the orientation source (the view
// record, whose rotation turns the picture), frame begin (the frame's target) and end, and the
// release of every GL texture when the application pauses (the GL context goes with it); the
// frame setting is the scene renderer's draw-call budget.
constexpr u32 DRAW_ADD_REF = 3;
constexpr u32 DRAW_VIEW = 14;
constexpr u32 DRAW_PRE = 20;
constexpr u32 DRAW_POST = 21;
constexpr u32 DRAW_PAUSE = 26;
constexpr u32 DRAW_FRAME_SETTING_OFFSET = 388;  // signed word of the drawing object

// Frame task (update call) entries: B registers with the per-frame ticker, A unregisters.
constexpr u32 TASK_OP_B = 2;
constexpr u32 TASK_OP_A = 3;

extern u32 vt_FrameworkApplication[];
extern u32 vt_FrameworkApplicationLifecycle[];
extern u32 vt_FrameworkApplicationFrame[];
// Control blocks of the framework application's members.
extern u32 vt_AppEmptyControl[];
extern u32 vt_AppQueueControl[];
extern u32 vt_AppStateControl[];
// The chunk-file reader token the framework application holds while it lives.
extern u32 g_framework_token;

// The holder of the action the framework registers with the UI bindings: the library's fixed
// function bound to the process-wide holder object, with its {manager, invoker} table.
CallbackHolder framework_action_holder(u32 sp);
extern u32 vt_FrameworkActionCallback[];

// ---- top node state ----

constexpr u32 UI_NODE_BASE_SIZE = 36;

struct TopNodeState {
    u8 base[UI_NODE_BASE_SIZE];  // UI node base
    SharedSlot first;
    SharedSlot second;
    s32 value;
    SharedSlot third;
    WString text;
};
static_assert(offsetof(TopNodeState, first) == 36 && offsetof(TopNodeState, second) == 48);
static_assert(offsetof(TopNodeState, value) == 60 && offsetof(TopNodeState, third) == 64);
static_assert(offsetof(TopNodeState, text) == 76 && sizeof(TopNodeState) == 96);

// ---- game application ----

// Plain vector of WStrings (storage from operator new).
struct WStringVector {
    u32 begin;
    u32 end;
    u32 cap;
    u32 alloc;
};

struct alignas(8) GameApplication {
    FrameworkApplication base;
    u32 key_vtable;  // 176: KeyListener interface
    alignas(8) u64 lastFrameTimeMs;
    SharedSlot baseState;
    SharedSlot playState;
    SharedSlot pendingState;
    SharedSlot startupLoader;  // the loader's done byte is at STARTUP_LOADER_DONE
    SharedSlot requestManager;
    u8 textsMounted;
    WStringVector names;
    WString levelName;
    WString javaText;
};
// The offsets other units read: the play state's pair at +204/+208 (also through f_002054ac), the
// pending state at +216, the start-up loader at +228, the Java text at +292.
static_assert(offsetof(GameApplication, key_vtable) == 176 &&
              offsetof(GameApplication, lastFrameTimeMs) == 184);
static_assert(offsetof(GameApplication, baseState) == 192 && offsetof(GameApplication, playState) == 204);
static_assert(offsetof(GameApplication, playState) + offsetof(SharedPtr, ctrl) == 208);
static_assert(offsetof(GameApplication, pendingState) == 216 &&
              offsetof(GameApplication, startupLoader) == 228);
static_assert(offsetof(GameApplication, requestManager) == 240 &&
              offsetof(GameApplication, textsMounted) == 252);
static_assert(offsetof(GameApplication, names) == 256 && offsetof(GameApplication, levelName) == 272);
static_assert(offsetof(GameApplication, javaText) == 292 && sizeof(GameApplication) == 312);
constexpr u32 APP_PLAY_STATE = offsetof(GameApplication, playState);
constexpr u32 APP_JAVA_TEXT = offsetof(GameApplication, javaText);

// The one game application (made on first use, under its guard word) and the one-time physics
// hook installation that comes before it; tests that stand in an application set them.
extern u32 g_app;
extern u32 g_app_guard;
extern u8 g_physics_hooks_installed;

constexpr u32 STARTUP_LOADER_DONE = 48;

// The game application's own part of construction: its tables, then its members (every shared
// pointer empty with its own block, the strings empty, the name vector empty).
void game_application_construct_members(u32 app, u32 sp);

extern u32 vt_GameApplication[];
extern u32 vt_GameApplicationLifecycle[];
extern u32 vt_GameApplicationFrame[];
extern u32 vt_GameApplicationKeys[];
// Tables of the unit's other classes: the first frame's overlay state (primary and second
// interface) and the two small classes with one owned buffer.
extern u32 vt_AppOverlayState[];
extern u32 vt_AppOverlayStateSecond[];
extern u32 vt_AppBufferHolderA[];
extern u32 vt_AppBufferHolderB[];
// Control blocks: the RequestManager's, and one disposing class per kind of held object.
extern u32 vt_RequestManagerControl[];
extern u32 vt_AppStateHolderControl[];
constexpr u32 APP_CONTROL_KINDS = 17;
extern u32* const g_app_control_tables[APP_CONTROL_KINDS];
