// The pickup item (616 bytes): a hotspot that carries one item value, lies in the level as a
// small sphere body and shows a floating info card while the player is near.
#pragma once

#include <cstddef>

#include "game/entities/hotspot/hotspot_layout.h"
#include "game/gamedata/inventory_layout.h"

constexpr u32 PICKUP_ITEM_CLASS_ID = 882016;
constexpr u32 PICKUP_ITEM_SIZE = 616;
constexpr u32 PICKUP_ITEM_TYPE = 67;

namespace PickupState {
enum : s32 {
    Physical = 0,  // loose: falls until its body sleeps
    Resting = 1,   // fixed in place
    Taken = 2,     // collected: the card grows away, the model fades, then it is removed
    Dormant = 3,   // present but inert until woken
};
}

// Slots the pickup fills that the hotspot's table leaves open.
namespace PickupSlot {
enum : u32 {
    TrueQuery = 5,  // answers true
    NoOp = 8,       // does nothing
    Save = 27,      // the transform, then the owner link
    Wake = 28,      // a dormant item rests
    Freeze = 51,    // (this, zero vector) after the body is fixed
};
}

struct PickupItem {
    HotspotEntity base;
    s32 state;                  // +484
    s32 stateTime;              // +488 ms in the current state
    ItemStack value;            // +492 kind +496, amount +500
    u32 modelChild;             // +508 counted: the model root's first child
    u32 cardMesh;               // +512 counted Mesh
    u32 overlay;                // +516 counted Texture2D
    float cardOffset[4];        // +520
    FixedStepTicker cardScale;  // +536
    TimeCounter flash;          // +588 refusal flash
    SharedSlot binding;         // +604 the panel render target of the card
};
static_assert(offsetof(PickupItem, state) == 484 && offsetof(PickupItem, value) == 492 &&
              offsetof(PickupItem, modelChild) == 508 && offsetof(PickupItem, cardMesh) == 512 &&
              offsetof(PickupItem, overlay) == 516 && offsetof(PickupItem, cardOffset) == 520 &&
              offsetof(PickupItem, cardScale) == 536 && offsetof(PickupItem, flash) == 588 &&
              offsetof(PickupItem, binding) == 604);
static_assert(sizeof(PickupItem) == PICKUP_ITEM_SIZE);

// The panel render target the card borrows: its size, and the item and state it keeps.
struct InfoCardBinding {
    u32 vtable;
    s32 width, height;  // +4, +8
    u32 target;         // +12
    u32 words[2];
    u32 item;   // +24 the item it renders, 0 when free
    s32 state;  // +28 0 new, 1 render requested, 2 detached, 3 rendered
};
static_assert(offsetof(InfoCardBinding, item) == 24 && sizeof(InfoCardBinding) == 32);
constexpr s32 INFO_CARD_RENDERED = 3;
