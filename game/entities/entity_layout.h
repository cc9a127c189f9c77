// The layout every game entity shares: the Entity base object (372 bytes), its flag word, its
// class ids, and the slot maps of its vtable group (primary table, motion-state interface) and
// of the hotspot and trigger-zone bases. Every family of entities and every caller that reaches
// an entity's slot uses these names; no translated code names a bare slot number.
//
// Shared-pointer members take 12 bytes (SharedSlot): the pair and a word nobody reads.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// Four-float vector (4-byte aligned in these objects).
struct Vec4 {
    float x, y, z, w;
};
static_assert(sizeof(Vec4) == 16);

// Bullet-layout transform: three basis rows (x, y, z, pad) then the origin.
struct Transform16 {
    float m[16];
};
static_assert(sizeof(Transform16) == 64);

struct Entity {
    u32 vtable;                     // +0 primary table (group + 8)
    u32 motionStateVtable;          // +4 Bullet motion-state interface (group + 376)
    u32 pointEventVtable;           // +8 point-event listener (group + 400)
    u32 intervalEventVtable;        // +12 interval-event listener (group + 412)
    u32 world;                      // +16 owning GameWorld
    WString name;                   // +20
    u32 typeId;                     // +40
    SharedSlot placement;           // +44 PlacementDescription
    u32 timeA;                      // +56
    SharedSlot owner;               // +60 Entity
    u32 flags;                      // +72 EF_* bits
    SharedSlot model;               // +76 ModelHolder
    SharedSlot body;                // +88 physics rigid body
    SharedSlot shape;               // +100 collision shape
    Transform16 comOffset;          // +112
    Transform16 graphicsTransform;  // +176
    Vec4 groundNormal;              // +240
    s32 groundValue;                // +256
    u32 target;                     // +260 Entity
    Vec4 targetPosition;            // +264
    s32 collisionGroup;             // +280
    s32 collisionMask;              // +284
    s32 probeMask;                  // +288
    u32 ragdoll;                    // +292 owned RagdollRig, or 0
    u32 pathFollower;               // +296
    s32 slowMotionTime;             // +300
    s32 markerTime;                 // +304
    SharedSlot attachedModel;       // +308 ModelHolder of the marker model
    SharedSlot sound;               // +320 SoundHandle of the looping sound
    WString soundName;              // +332
    s32 timeB;                      // +352
    s32 stateValue;                 // +356 (-1 at construction)
    u32 tintColour;                 // +360 0xAARRGGBB
    u32 tintOwner;                  // +364
    s32 nestCount;                  // +368
};
static_assert(offsetof(Entity, motionStateVtable) == 4 && offsetof(Entity, pointEventVtable) == 8 &&
              offsetof(Entity, intervalEventVtable) == 12 && offsetof(Entity, world) == 16);
static_assert(offsetof(Entity, name) == 20 && offsetof(Entity, typeId) == 40 &&
              offsetof(Entity, placement) == 44 && offsetof(Entity, timeA) == 56 &&
              offsetof(Entity, owner) == 60 && offsetof(Entity, flags) == 72);
static_assert(offsetof(Entity, model) == 76 && offsetof(Entity, body) == 88 &&
              offsetof(Entity, shape) == 100 && offsetof(Entity, comOffset) == 112 &&
              offsetof(Entity, graphicsTransform) == 176);
static_assert(offsetof(Entity, groundNormal) == 240 && offsetof(Entity, groundValue) == 256 &&
              offsetof(Entity, target) == 260 && offsetof(Entity, targetPosition) == 264);
static_assert(offsetof(Entity, collisionGroup) == 280 && offsetof(Entity, collisionMask) == 284 &&
              offsetof(Entity, probeMask) == 288 && offsetof(Entity, ragdoll) == 292 &&
              offsetof(Entity, pathFollower) == 296 && offsetof(Entity, slowMotionTime) == 300 &&
              offsetof(Entity, markerTime) == 304);
static_assert(offsetof(Entity, attachedModel) == 308 && offsetof(Entity, sound) == 320 &&
              offsetof(Entity, soundName) == 332 && offsetof(Entity, timeB) == 352 &&
              offsetof(Entity, stateValue) == 356 && offsetof(Entity, tintColour) == 360 &&
              offsetof(Entity, tintOwner) == 364 && offsetof(Entity, nestCount) == 368);
static_assert(sizeof(Entity) == 372);

// Offsets of the four tables inside an entity class's vtable group.
// The placement description's model: the copy of its template the level scene placed.
constexpr u32 PLACEMENT_MODEL = 8;
constexpr u32 ENTITY_GROUP_PRIMARY = 8;
constexpr u32 ENTITY_GROUP_MOTION_STATE = 376;
constexpr u32 ENTITY_GROUP_POINT_EVENTS = 400;
constexpr u32 ENTITY_GROUP_INTERVAL_EVENTS = 412;
constexpr u32 ENTITY_PRIMARY_SLOTS = 90;
constexpr u32 ENTITY_INITIAL_FLAGS = 0x100000;

// Flag word (+72).
constexpr u32 EF_REMOVED = 0x1;
constexpr u32 EF_IN_WORLD = 0x2;
constexpr u32 EF_VISIBLE = 0x4;
constexpr u32 EF_HIDDEN = 0x8;
constexpr u32 EF_NEAR = 0x10;
constexpr u32 EF_BODY_OUT = 0x20;
constexpr u32 EF_NO_UPDATE = 0x40;
constexpr u32 EF_UPDATE_NEAR_ONLY = 0x80;
constexpr u32 EF_NO_BODY = 0x100;
constexpr u32 EF_BODY_NOT_ADDED = 0x200;
constexpr u32 EF_GRAPHICS_FROM_BODY = 0x400;
constexpr u32 EF_NO_MODEL = 0x800;
constexpr u32 EF_OWN_APPEARANCE = 0x1000;
constexpr u32 EF_POST_UPDATE = 0x2000;
constexpr u32 EF_LIST_C = 0x4000;
constexpr u32 EF_LIST_D = 0x8000;
constexpr u32 EF_ACTOR = 0x10000;
constexpr u32 EF_SLOW_MOTION = 0x20000;
constexpr u32 EF_GROUNDED = 0x40000;
constexpr u32 EF_NO_PROBE = 0x80000;
constexpr u32 EF_PROBE_DUE = 0x100000;
constexpr u32 EF_ANIMATED = 0x200000;
constexpr u32 EF_AWAKE = 0x400000;
constexpr u32 EF_BEHAVIOUR_MARK = 0x800000;
constexpr u32 EF_BODY_PINNED = 0x1000000;
constexpr u32 EF_RESTART_CLIP = 0x2000000;
constexpr u32 EF_NO_ROOT_MOTION = 0x4000000;
constexpr u32 EF_SAVE_PENDING = 0x8000000;
constexpr u32 EF_PERSISTENT = 0x10000000;
constexpr u32 EF_MOVED = 0x20000000;
constexpr u32 EF_AREA_HIT = 0x40000000;

// Class ids answered by IsA: the base's; a class's own id is the base's plus its index.
constexpr u32 ENTITY_CLASS_ID = 882000;
// The entity group (members join it by the group name of their placement) and the type-50 zone.
constexpr u32 ENTITY_GROUP_CLASS_ID = 882030;
constexpr u32 ZONE_CLASS_ID = 882004;

// Primary table slots (slot = byte offset / 4). Slots not named here are open: they hold the
// library's shared small operations.
namespace EntitySlot {
enum : u32 {
    Destructor = 0,
    DeletingDestructor = 1,
    HandleEvent = 2,     // (this, event record, word)
    IsA = 3,             // (this, class id) -> bool
    KindCode = 4,        // (this) -> int
    IsAlive = 5,         // (this) -> bool; slot 68 answers the same
    ContactQuery = 6,    // (this) -> bool; true stops the contact wake-up
    CarryQuery = 7,      // (this, ...) -> bool
    SpawnModeQuery = 9,  // (this, 3) -> bool
    BoolQuery12 = 12,    // (this, word) -> bool; meaning per class (slow-motion exit, usable)
    Interactable = 16,   // (this) -> bool; true for interactables
    PlayerMayUse = 23,
    Build = 24,              // (this, placement object)
    Load = 25,               // (this)
    AfterLoad = 26,          // (this): every entity, once a saved level has been restored
    SaveState = 27,          // (this): write the entity's state into its saved record
    ModelNodeSet = 31,       // (this, node, 1)
    Remove = 32,             // (this, ...)
    Update = 33,             // (this, dt ms)
    UpdateActive = 34,       // (this, dt ms)
    PostPhysicsUpdate = 35,  // (this, dt ms)
    AnimationStepped = 38,
    ClipForEvent = 43,       // (this, a, b) -> UTF-16 clip name or 0
    PlayClip = 44,           // (this, UTF-16 clip name, flags)
    StationOperation = 45,   // meaning per class
    GroundValue = 47,        // (this) -> int
    GetBody = 48,            // (this) -> rigid body or 0
    GetPosition = 49,        // (this) -> pointer to 4 floats
    SetLinearVelocity = 50,  // (this, pointer to 4 floats)
    MotionStateGet = 55,
    SetMotionTransform = 56,  // (this, pointer to a 64-byte transform)
    Bounds = 58,              // (result box in r0, receiver in r1)
    Radius = 59,              // (this) -> float
    TargetMoved = 60,         // (this, displacement)
    SetGravity = 61,          // (this, pointer to 4 floats)
    TakeHit = 65,             // (this, HitRecord, word)
    HitFallback = 66,         // (this, HitRecord, arg)
    BodyHit = 68,             // (this, ...) -> bool: the alive query; area hits pass a HitRecord copy
    BoneHittable = 69,        // (this, bone index) -> bool
    BoneExcluded = 70,        // (this, bone index) -> bool
    DirectHit = 71,           // (this, HitRecord, 0) -> bool
    SlowMotionAllowed = 77,   // (this, time, arg) -> bool
    SpecialHit = 78,          // (this, value, arg)
    SlowMotionEnded = 79,     // (this, dt, arg)
    SlowMotionContinues = 80,
    SlowMotionChanged = 81,  // (this, 1 or 0)
    MarkerPoint = 82,        // (output record, this)
    MarkerScale = 83,        // (this) -> float
    StateChanged = 84,       // (this, value, arg)
    ComputeState = 85,       // (this, force, arg) -> int
    NestingChanged = 86,     // (this, 1 or 0, new count)
    NamedEvent = 87,         // (this, sender, event name WString): the world's broadcast
    PlacementEventA = 88,    // (this, event text)
    PlacementEventB = 89,    // (this, event text)
    Count = 90,
};
}  // namespace EntitySlot

// Motion-state interface (+4): this-adjusting thunks into the primary implementations.
namespace MotionStateSlot {
enum : u32 {
    Destructor = 0,
    DeletingDestructor = 1,
    GetWorldTransform = 2,
    SetWorldTransform = 3,
    Count = 4
};
}

// Slots the hotspot base adds after the entity's; its marker fields lie beyond the base object.
namespace HotspotSlot {
enum : u32 {
    TouchArea = 90,  // (result SharedPtr, this)
    MarkerActive = 91,
    TapHandling = 92,  // also called by the world after the physics step when EF_MOVED is set
    TapReaction = 93,
    Slot94 = 94,
    VariantQuery = 95,
    Activate = 96,
    Arm = 97,
};
}
constexpr u32 HOTSPOT_MARKER_DEPTH = 384;  // float sort key
constexpr u32 HOTSPOT_MARKER_HANDLER = 388;

// The trigger zone (base of the sound emitter) adds its enter and exit actions.
namespace TriggerZoneSlot {
enum : u32 { Enter = 90, Exit = 91, Count = 92 };
}
