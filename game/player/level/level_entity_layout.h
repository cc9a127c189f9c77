// Layouts and class ids of the small level entities: effect entities, the spawner, the linked
// entity, physics props and level collision. Each derives from Entity and adds its fields after
// the 372-byte base.
#pragma once

#include <cstddef>

#include "game/controls/ingame/ingame_layout.h"
#include "game/core/sync_types.h"
#include "game/entities/entity_layout.h"

// Class ids answered by IsA, beside the entity root's.
constexpr u32 SPAWNER_CLASS_ID = 882036;
constexpr u32 LINKED_ENTITY_CLASS_ID = 882033;
constexpr u32 EFFECT_ENTITY_CLASS_ID = 882034;

// Effect entities (types 76 to 82): a borrowed cache instance (76 to 79) or a model of their own
// playing one clip (80 to 82).
struct EffectEntity {
    Entity base;
    u32 instance;  // counted effect instance borrowed from the cache, a child of the model node
    WString effectName;
    u8 usesCache;
    u8 pad[3];
};
static_assert(offsetof(EffectEntity, instance) == 372 && offsetof(EffectEntity, effectName) == 376 &&
              offsetof(EffectEntity, usesCache) == 396 && sizeof(EffectEntity) == 400);

constexpr u32 EFFECT_TYPE_FIRST = 76;
constexpr u32 EFFECT_TYPE_LAST = 82;
// An effect that borrows from the cache ends at the latest after this much entity time.
constexpr s32 EFFECT_MAX_TIME = 10000;

// Level collision (types 2 to 5): the sub-kind the world's scene set-up stores.
struct LevelCollision {
    Entity base;
    s32 subKind;
};
static_assert(offsetof(LevelCollision, subKind) == 372 && sizeof(LevelCollision) == 376);

constexpr u32 LEVEL_COLLISION_TYPE_FIRST = 2;
constexpr u32 LEVEL_COLLISION_TYPE_LAST = 5;
// The collision group of types 2, 3, 4 and 5, and the mask all four use: none of the four
// groups, nor the props' group 0x10, nor 0x100.
constexpr u32 LEVEL_COLLISION_GROUPS[4] = {1, 2, 4, 8};
constexpr u32 LEVEL_COLLISION_MASK = 0xFEE0;

// Physics props (types 6 and 21) add no field. The loose prop asks for its model from its
// placement through one slot after its reset, and builds its body from a node through another
// (node, 0, dynamic flag).
constexpr u32 LEVEL_PROP_CLASS_ID = 882035;
constexpr u32 LEVEL_PROP_MODEL_SLOT = 28;
constexpr u32 LEVEL_PROP_BUILD_BODY_SLOT = 29;

// The animated hazard (type 112): eight flipbooks, the node it acts from and its action timer.
constexpr u32 HAZARD_FLIPBOOKS = 8;
constexpr char16_t HAZARD_MESH_FORMAT[] = u"flipbook%d";
constexpr char16_t HAZARD_ACTION_NODE[] = u"hazard_action";

struct HazardEntity {
    Entity base;
    FlipbookAnimator flipbooks[HAZARD_FLIPBOOKS];
    u32 actionNode;
    s32 actionTimer;
};
static_assert(offsetof(HazardEntity, flipbooks) == 372 && offsetof(HazardEntity, actionNode) == 756 &&
              offsetof(HazardEntity, actionTimer) == 760 && sizeof(HazardEntity) == 764);

// The spawner (type 37): what it spawns, how, its limits and its progress.
struct Spawner {
    Entity base;
    s32 state;       // +372 SPAWNER_* below
    s32 stateTime;   // +376 ms in the current state
    s32 spawnDelay;  // +380 ms to wait between releases (type 33)
    s32 spawnCount;  // +384
    s32 maxSpawns;   // +388
    u8 reArmable;    // +392
    u8 pad0[3];
    SharedSlot spawned;            // +396 the entity created last
    u32 groupCounter;              // +408 counter record shared by the released creatures
    s32 spawnTypeId;               // +412
    s32 positionMode;              // +416 0 nearest point, 1 own transform
    s32 waitForActivation;         // +420
    s32 entryMode;                 // +424 0..8
    u32 pointKindMask;             // +428
    s32 creatureLimit;             // +432
    s32 livingLimit;               // +436
    float activationRadiusSq;      // +440
    float searchRadius;            // +444
    float radiusCSq;               // +448
    float radiusDSq;               // +452
    s32 pollTime;                  // +456
    u32 controller;                // +460 group chain entity
    CallbackHolder spawnCallback;  // +464
    u8 completionSilenced;         // +480
    u8 pad1[3];
};
// The fields in their order, the spawned entity's pointer in 12 bytes, end at the factory's 484.
static_assert(offsetof(Spawner, state) == 372 && offsetof(Spawner, reArmable) == 392 &&
              offsetof(Spawner, spawned) == 396 && offsetof(Spawner, groupCounter) == 408);
static_assert(offsetof(Spawner, pointKindMask) == 428 && offsetof(Spawner, activationRadiusSq) == 440 &&
              offsetof(Spawner, pollTime) == 456 && offsetof(Spawner, controller) == 460);
static_assert(offsetof(Spawner, spawnCallback) == 464 && offsetof(Spawner, completionSilenced) == 480 &&
              sizeof(Spawner) == 484);

constexpr s32 SPAWNER_WAITING = 0, SPAWNER_ARMED = 1, SPAWNER_SPAWNED = 2, SPAWNER_RELEASING = 3,
              SPAWNER_FINISHED = 4;
// The spawner's placement block (+148 of its placement): spawn type name, entry-mode name, four
// radii, count, living limit, group name and wave index.
constexpr u32 SPAWNER_PLACEMENT_BLOCK = 148;
// Slot of the spawned entity's announcement (entity, spawner, entry mode): the entity's
// notification with an event code, which does nothing in the entity base and which the creatures
// answer (their voice event; the anchored creatures' entrance toward the spawner for the entry
// modes 2 to 5). Not slot 27, the entity's save into its persistent record.
constexpr u32 ENTITY_ON_SPAWNED_SLOT = u32(EntitySlot::StationOperation);
// Slot 90, one past the entity's: the spawn callback setter (spawner, CallbackHolder).
constexpr u32 SPAWNER_SET_CALLBACK_SLOT = 90;
constexpr u32 SPAWNER_SLOTS = 91;
// The entry-mode names in the order they are compared, with the modes and point kinds they set
// (a mask of 0xFFFFFFFF leaves the mask as it is).
struct SpawnerEntryName {
    const char16_t* name;
    s32 mode;
    u32 mask;
};
constexpr SpawnerEntryName SPAWNER_ENTRY_NAMES[10] = {{u"ground", 2, 2},          {u"wall", 3, 4},
                                                      {u"ceiling", 4, 8},         {u"burrow", 5, 0x10},
                                                      {u"vent", 5, 0x10},         {u"drop", 1, 0xFFFFFFFF},
                                                      {u"charge", 6, 0xFFFFFFFF}, {u"ambush", 7, 0xFFFFFFFF},
                                                      {u"patrol", 8, 0xFFFFFFFF}, {u"idle", 0, 0xFFFFFFFF}};
// Spawn-point kinds the spawner tells apart.
constexpr u32 SPAWN_POINT_GROUND = 0x2, SPAWN_POINT_WALL = 0x4, SPAWN_POINT_CEILING = 0x8,
              SPAWN_POINT_BURROW = 0x10;
constexpr float SPAWNER_INITIAL_RADIUS = 100.0f;
// The event a spawn callback hears, the links fired on completion, the clip a burrow point plays.
constexpr char16_t SPAWNER_SPAWNED_EVENT[] = u"spawned";
constexpr char16_t SPAWNER_DONE_LINKS[] = u"on_complete";
constexpr char16_t SPAWNER_POINT_CLIP[] = u"open";
// The small creature's (type 33, 440 bytes) last word: the counter record it belongs to.
constexpr u32 SMALL_CREATURE_GROUP_COUNTER = 436;

// The linked entity (type 71): a stretched model from an anchor of the player's model to the
// entity the player has taken hold of.
struct LinkedEntity {
    Entity base;
    u32 held;                 // +372 not counted; read only while the world still holds it
    u32 anchorNode;           // +376
    float anchorPosition[4];  // +380
    float targetPoint[4];     // +396
    SharedSlot sound;         // +412 the looping sound
    s32 mode;                 // +424 LINK_* below
    s32 modeTime;             // +428
    u8 mode2Flag;             // +432
    u8 pad1[3];
    float reach;       // +436
    float heldRadius;  // +440
    float heldVolume;  // +444
    u32 pad2[2];
};
// The item socket reads the held entity at +372, the mode at +424 and the point the entity is
// brought to at +396; the factory allocates 456 bytes.
static_assert(offsetof(LinkedEntity, held) == 372 && offsetof(LinkedEntity, anchorPosition) == 380 &&
              offsetof(LinkedEntity, targetPoint) == 396 && offsetof(LinkedEntity, sound) == 412 &&
              offsetof(LinkedEntity, mode) == 424 && offsetof(LinkedEntity, reach) == 436 &&
              sizeof(LinkedEntity) == 456);
constexpr s32 LINK_IDLE = 0, LINK_REACHING = 1, LINK_BRINGING = 2, LINK_HOLDING = 3;
