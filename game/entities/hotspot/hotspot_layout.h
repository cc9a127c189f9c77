// The hotspot entity: an entity with on-screen markers the player taps. Its object (484 bytes)
// extends the entity base with the marker state; the touch areas it creates and the touch
// handler it attaches are objects of the in-game controls, of which only the fields and slots
// the hotspot uses are named here.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/entities/entity_layout.h"

constexpr u32 HOTSPOT_CLASS_ID = 882011;
constexpr u32 HOTSPOT_PRIMARY_SLOTS = 95;
constexpr u32 HOTSPOT_SIZE = 484;
// Offsets of the tables inside a hotspot class's vtable group.
constexpr u32 HOTSPOT_GROUP_MOTION_STATE = 396;
constexpr u32 HOTSPOT_GROUP_POINT_EVENTS = 420;
constexpr u32 HOTSPOT_GROUP_INTERVAL_EVENTS = 432;
// The tap event a marker hit sends: kind and code.
constexpr s32 HOTSPOT_TAP_KIND = 1008;
constexpr s32 HOTSPOT_TAP_CODE = 16;
// The kind of touch the handler answers.
constexpr s32 HOTSPOT_TOUCH_KIND = 1001;

struct HotspotEntity {
    Entity base;
    u8 markersEnabled;  // +372
    u8 pad0[3];
    float range;      // +376 R
    u8 needsSight;    // +380 line of sight from the player to the marker
    u8 facingTest;    // +381 the player must not look along the marker's axis
    u8 corridorTest;  // +382 the player must stand in the marker's corridor
    u8 pad1;
    float markerDepth;           // +384 smallest depth of a marker shown this frame
    SharedSlot handler;          // +388 EntityTouchHandler
    ObjectVector anchors;        // +400 counted scene nodes (0: the entity itself)
    SharedSlot group;            // +416 TouchAreaGroup, one area per marker
    float markerSize;            // +428 world height sizing the markers; 0 keeps their size
    FixedStepTicker visibility;  // +432
};
static_assert(offsetof(HotspotEntity, markersEnabled) == 372 && offsetof(HotspotEntity, range) == 376);
static_assert(offsetof(HotspotEntity, needsSight) == 380 && offsetof(HotspotEntity, facingTest) == 381 &&
              offsetof(HotspotEntity, corridorTest) == 382 && offsetof(HotspotEntity, markerDepth) == 384);
static_assert(offsetof(HotspotEntity, handler) == 388 && offsetof(HotspotEntity, anchors) == 400 &&
              offsetof(HotspotEntity, group) == 416 && offsetof(HotspotEntity, markerSize) == 428 &&
              offsetof(HotspotEntity, visibility) == 432);
static_assert(sizeof(HotspotEntity) == HOTSPOT_SIZE);

// ---- touch areas of the in-game controls ----

constexpr s32 TOUCH_AREA_BOX = 1;
constexpr s32 TOUCH_AREA_CIRCLE = 2;
constexpr s32 TOUCH_AREA_GROUP = 4;

struct TouchArea {
    u32 vtable;
    s32 kind;
    u8 active;  // 1 while the marker is shown this frame
    u8 pad[3];
};
static_assert(sizeof(TouchArea) == 12);

struct CircleTouchArea {
    TouchArea head;
    s32 x, y;  // centre
    s32 size;  // +20
};
static_assert(sizeof(CircleTouchArea) == 24);

struct BoxTouchArea {
    TouchArea head;
    s32 x, y;
    s32 width;   // +20
    s32 height;  // +24
};
static_assert(sizeof(BoxTouchArea) == 28);

// Entries are 12-byte slots whose first two words hold a shared TouchArea.
struct TouchAreaGroup {
    TouchArea head;
    u32 begin, end, capEnd;  // +12
    u32 spare;
};
static_assert(offsetof(TouchAreaGroup, begin) == 12 && sizeof(TouchAreaGroup) == 28);

namespace TouchAreaSlot {
enum : u32 { Contains = 2, SetPosition = 3, X = 4, Y = 5, SetSize = 6 };
}

// The touch handler that sends the owner the tap event when a touch hits one of its areas.
struct EntityTouchHandler {
    u32 vtable;
    u8 enabled;  // +4
    u8 pad[3];
    u32 owner;  // +8
    u32 word12;
    SharedSlot area;  // +16 the area that catches touches
    s32 kind;         // +28
    s32 code;         // +32
};
static_assert(offsetof(EntityTouchHandler, owner) == 8 && offsetof(EntityTouchHandler, area) == 16 &&
              offsetof(EntityTouchHandler, kind) == 28 && sizeof(EntityTouchHandler) == 36);

// The tap event record a handler sends: {vtable, kind, code, 0}.
struct TapEvent {
    u32 vtable;
    s32 kind;
    s32 code;
    u32 word;
};

// Tables of the two area classes the hotspot creates.
extern u32 vt_CircleTouchArea[8];
extern u32 vt_TouchAreaGroup[6];
// The control block that disposes of an object made here (slot 2 deletes it through its slot 1).
extern u32 vt_HotspotOwningBlock[3];
// The hotspot's own vtable group (for subclasses that copy its tables).
extern u32 vt_HotspotEntity[HOTSPOT_PRIMARY_SLOTS];
