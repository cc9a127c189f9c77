// Shared ownership of the widget library's objects: the release rule of every release routine
// (parametrised by how an object without an owning block is destroyed), the inline copy, and the
// makers of empty and owning shared pointers, which end the run when no control block can be had.
#pragma once

#include <functional>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "guest.h"

// The touch event classes of the widget library (down, move, up).
extern u32 vt_TouchDownEvent[];
extern u32 vt_TouchMoveEvent[];
extern u32 vt_TouchUpEvent[];

// Shared by every button row: the x of the last down or up, and whether the current touch has
// moved farther than the drag threshold from it.
struct RowDragState {
    u32 words[7];
    float last_x;  // +28
    u8 moved;      // +32
    u8 pad[3];
};
extern RowDragState g_row_drag;
// While 0, radio groups ignore releases (a tapped child keeps the look its press gave it).
extern u8 g_radio_takes_release;

namespace widgetshared {

constexpr u32 PLAIN_BLOCK_BYTES = 16;
constexpr u32 OWNING_BLOCK_BYTES = 20;
constexpr u16 PLAIN_BLOCK_WORD = 0x0010;
constexpr u16 OWNING_BLOCK_WORD = 0x8014;
constexpr u32 OWNED_OBJECT = 16;  // owning blocks: the object they dispose of
constexpr u32 BLOCK_DESTROY_SLOT = 0;
constexpr u32 BLOCK_DISPOSE_SLOT = 2;
// How the last holder destroys an object whose block does not own it: a deleting-destructor slot
// of the object, or the global operator delete for classes without a virtual destructor.
constexpr u32 DELETE_WITH_OPERATOR = 0xFFFFFFFFu;

inline bool owning(u32 block) { return ref<u8>(block + 13) & 0x80; }

// dst := src with one more use and weak count; dst's old value is not released.
inline void copy(SharedPtr& dst, const SharedPtr& src) {
    dst = src;
    ref<s32>(src.ctrl + 4)++;
    ref<s32>(src.ctrl + 8)++;
}

// Drops the holder at `p` (address of a SharedPtr); the last use disposes of the object, the
// last weak count frees the block. `destroy` destroys an object that the block does not own.
void release_with(u32 p, const std::function<void(u32 obj)>& destroy, u32 sp);
// The same with the object's deleting-destructor slot (or DELETE_WITH_OPERATOR).
void release(u32 p, u32 delete_slot, u32 sp);

// A fresh empty shared pointer {null, new plain block with `block_vtable`}.
SharedPtr make_empty(u32 block_vtable, u32 sp);
// A shared pointer owning `object` (may be null) through a new 20-byte block with `block_vtable`.
SharedPtr make_owning(u32 object, u32 block_vtable, u32 sp);

// Shows (1) or hides (0) the element whose pointer a widget holds at `offset` (its visible byte).
// A widget whose layout lacks the element holds null there: the write is skipped and the first
// miss at each offset is logged.
void set_shown(u32 widget, u32 offset, u8 shown);

// Fatal line and exit status of a failed allocation the widget code cannot go on without.
[[noreturn]] void out_of_memory(const char* what);

}  // namespace widgetshared
