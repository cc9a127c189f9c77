// Guest layouts of the node tree's own classes: the group node's children, the event records the
// tree sends, the change-batch queue of a node with its batches and tracks, the transform node
// that screen states use as their root, the drawable and text nodes, and the screen state. Also
// the tables of these classes and the callback helpers the tree's units share.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "guest.h"

// A node with children: 12-byte child slots from +16.
struct UiGroupNode {
    UiNode node;
    ObjectVector children;  // +16 begin, +20 end, +24 capacity end
};
static_assert(offsetof(UiGroupNode, children) == 16 && sizeof(UiGroupNode) == 32);

// The record of a child added (15) or removed (16): a counted copy of the child.
struct UiChildEvent {
    u32 vtable;
    u32 code;
    SharedPtr child;  // +8/+12: a record on the sender's stack, the pair without a spare word
};
static_assert(offsetof(UiChildEvent, child) == 8 && sizeof(UiChildEvent) == 16);

// The size notification (9) a screen state sends to its root.
struct UiSizeEvent {
    u32 vtable;
    u32 code;
    u32 width, height;
};
constexpr u32 UI_EVENT_SIZE = 9;

// ---- change batches ----

// The queue of a node's batches (+8 of the node): a circular doubly linked list headed by itself.
struct UiBatchList {
    u32 first;
    u32 last;
    u32 unused8;
    u8 loop;     // +12 a finished batch goes back to the end
    u8 stopped;  // +13
};
static_assert(offsetof(UiBatchList, loop) == 12 && offsetof(UiBatchList, stopped) == 13);
constexpr u32 UI_BATCH_LIST_SIZE = 16;

struct UiBatchLink {
    u32 next;
    u32 prev;
    SharedSlot batch;  // +8
};
static_assert(offsetof(UiBatchLink, batch) == 8 && sizeof(UiBatchLink) == 20);

struct UiChangeBatch {
    CallbackHolder easing;                  // progress -> eased progress (floats)
    float duration;                         // +16
    float elapsed;                          // +20
    CallbackHolder completion;              // +24, may be empty
    u32 tracksBegin, tracksEnd, tracksCap;  // +40 pointers to tracks
};
static_assert(offsetof(UiChangeBatch, duration) == 16 && offsetof(UiChangeBatch, completion) == 24 &&
              offsetof(UiChangeBatch, tracksBegin) == 40 && sizeof(UiChangeBatch) == 52);

struct UiColourTrack {
    u32 vtable;
    u32 target;  // one ARGB word
    u32 start, end;
};
static_assert(sizeof(UiColourTrack) == 16);

struct UiRectTrack {
    u32 vtable;
    u32 target;  // four 32-bit integers
    s32 start[4];
    s32 end[4];
};
static_assert(sizeof(UiRectTrack) == 40);

// Track slots.
constexpr u32 TRACK_DESTROY = 0, TRACK_APPLY = 2, TRACK_CAPTURE = 3;

// ---- nodes ----

struct UiTransformNode {
    UiGroupNode group;
    float translateX, translateY;  // +32
    float scaleX, scaleY;          // +40
    float rotation;                // +48
};
static_assert(offsetof(UiTransformNode, translateX) == 32 && offsetof(UiTransformNode, rotation) == 48 &&
              sizeof(UiTransformNode) == 52);

struct UiDrawNode {
    UiNode node;
    u32 colour;  // +16 ARGB
    s32 blend;   // +20
};
static_assert(sizeof(UiDrawNode) == 24);

struct UiTextNode {
    UiDrawNode draw;
    SharedSlot font;   // +24 FontHandle
    WString text;      // +36
    s32 box[4];        // +56 x, y, width, height
    s32 alignment[2];  // +72
};
static_assert(offsetof(UiTextNode, font) == 24 && offsetof(UiTextNode, text) == 36 &&
              offsetof(UiTextNode, box) == 56 && offsetof(UiTextNode, alignment) == 72 &&
              sizeof(UiTextNode) == 80);

// A screen state: the application state (with its camera object at +20), then the root node.
struct UiScreenState {
    u32 vtable;
    u32 width, height;  // +4, +8 the payload of the size notification
    u32 word12;
    u32 owner;        // +16
    u32 camera;       // +20 counted object
    SharedSlot root;  // +24
};
static_assert(offsetof(UiScreenState, camera) == 20 && offsetof(UiScreenState, root) == 24 &&
              sizeof(UiScreenState) == 36);

constexpr u32 UI_TRANSFORM_NODE_SIZE = 52;
// Integer time steps of the node update become float batch time through this factor (seconds).
constexpr float kNodeTimeScale = 0.001f;
constexpr float kBatchRestart = 0.0f;
constexpr float kTransformZero = 0.0f;
constexpr float kTransformOne = 1.0f;
constexpr u32 kDrawNodeColour = 0xFFFFFFFFu;
constexpr u32 UI_SNAPSHOT_INLINE = 16;

// ---- tables ----

extern u32 vt_UiNode[];
extern u32 vt_UiGroupNode[];
extern u32 vt_UiTransformNode[];
extern u32 vt_UiDrawNode[];
extern u32 vt_UiTextNode[];
extern u32 vt_UiScreenState[];
extern u32 vt_UiChildAdded[];
extern u32 vt_UiChildRemoved[];
extern u32 vt_UiSizeEvent[];
extern u32 vt_UiColourTrack[];
extern u32 vt_UiRectTrack[];
// {manager, invoker} tables of the tree's callbacks: one-word callbacks that pass their word to a
// child's slot 8 or 9, the bound member call, and the transform node's plain drawer callbacks.
extern u32 vt_UiPassDownA[2];
extern u32 vt_UiPassDownB[2];
extern u32 vt_UiMemberCall[2];
extern u32 vt_UiDrawerA[2];
extern u32 vt_UiDrawerB[2];

namespace uinode {

inline UiGroupNode& group(u32 a) { return ref<UiGroupNode>(a); }

// A bound member call of a virtual slot of the child (for the child-applying operations).
CallbackHolder member_call(u32 slot, u32 argument);

}  // namespace uinode
