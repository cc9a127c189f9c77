// The game world (1052 bytes): a level's entities, scene, physics glue, markers, environment and
// fog state. Translated code of every family reads it at these offsets.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// Slots of the physics world (+12) the world calls.
namespace PhysicsWorldSlot {
// These are positions in a table of functions, not byte offsets, so a caller must scale them by
// the entry size: with four-byte entries, slot 8 lies 32 bytes in.
enum : u32 { RemoveCollisionObject = 6, StepSimulation = 8, RemoveRigidBody = 18, AddRigidBody = 36 };
}

// Entry of the world's 12-byte entity list: {entity, its control block, unused word}.
using WorldEntry = SharedSlot;

// Pointers are held as u32 words, so the layout does not change with the host's pointer size.
// Inserting, resizing or reordering a field shifts what follows it, and code that reads the world
// by offset would then pick up the wrong data.
struct GameWorld {
    u32 vtable;                         // +0
    u32 word4;                          // +4
    u32 sceneWorld;                     // +8 counted M3G World
    u32 physicsWorld;                   // +12 not owned
    // A SharedSlot takes 12 bytes, which gives the steps 16, 28, 40 and 52. The first word is the
    // object and the second its control block, so a slot cannot be replaced by writing the object
    // word alone.
    SharedSlot saveSlot;                // +16
    SharedSlot levelMode;               // +28
    SharedSlot gameCamera;              // +40
    WString levelName;                  // +52
    SharedSlot levelDefinition;         // +72
    s32 populateState;                  // +84
    // Each ObjectVector header takes 16 bytes whatever its element type, so the element size is
    // not recorded here by type: this list has 12-byte entries, while timedEvents has 36-byte
    // ones. Code that walks a list must use the stride of that list.
    ObjectVector allEntities;           // +88 WorldEntry
    ObjectVector flag10000Entities;     // +104
    ObjectVector updateEntities;        // +120
    ObjectVector lateUpdateEntities;    // +136
    ObjectVector flag4000Entities;      // +152
    ObjectVector sceneEntities;         // +168
    // This is a linked list, not an ObjectVector: two link words and the allocator fill 184 to
    // 196, 12 bytes against the 16 of the lists around it.
    u32 flag8000Entities[2];            // +184 circular list head {next, previous}
    u32 flag8000Allocator;              // +192
    ObjectVector pendingRemovals;       // +196
    SharedSlot target;                  // +212 the spawned player
    s32 nextRecordNumber;               // +224
    ObjectVector checkpoints;           // +228 12-byte entries
    u32 currentCheckpoint;              // +244 not owned
    ObjectVector timedEvents;           // +248 36-byte TimedEvent
    // One byte is used and three bytes of alignment padding follow, because endedTime needs a
    // four-byte boundary: 264 + 4 = 268. The same happens after endDelayElapsed, where levelRoot
    // starts at 276.
    u8 levelEnded;                      // +264
    s32 endedTime;                      // +268
    u8 endDelayElapsed;                 // +272
    u32 levelRoot;                      // +276 counted M3G Group
    // Seven 12-byte slots make 84 bytes, so the next field starts at 280 + 84 = 364.
    SharedSlot levelAssets[7];          // +280
    s32 elapsedTime;                    // +364
    u32 nodeTagHelpers[30];             // +368
    ObjectVector markers;               // +488
    ObjectVector secondaryMarkers;      // +504
    ObjectVector orientedMarkers;       // +520
    ObjectVector facingPoints;          // +536
    ObjectVector fadeLayerNodes;        // +552
    ObjectVector flickerNodes;          // +568
    ObjectVector proximityFades;        // +584
    // A ticker takes 52 bytes (600 to 652). The two fog tickers follow the same step, from 712 to
    // 764 and on to 816.
    FixedStepTicker environmentTicker;  // +600
    float environmentValue;             // +652
    ObjectVector textureScrolls;        // +656
    ObjectVector areaAnimations;        // +672
    ObjectVector atlasAnimations;       // +688
    float fogDefaultA;                  // +704
    float fogDefaultB;                  // +708
    FixedStepTicker fogTickerA;         // +712
    FixedStepTicker fogTickerB;         // +764
    u32 fogA;                           // +816 counted M3G Fog
    u32 fogB;                           // +820
    u32 fogC;                           // +824 fixed settings
    float farPlane;                     // +828
    float nearPlane;                    // +832
    ObjectVector staticBodies;          // +836
    SharedSlot staticShape;             // +852
    u32 navGraph[6];                    // +864
    ObjectVector levelPoints;           // +888
    u32 stateMask;                      // +904
    u32 tintColour;                     // +908
    float tintAmount;                   // +912
    u32 tintNodes[6];                   // +916
    u32 word940;                        // +940
    u32 levelColour;                    // +944
    u32 fixedNames[9];                  // +948
    u32 pathNetwork[17];                // +984
};
// These checks stop the build when a named field moves. Fields that are not named are held in
// place only by the sizes of their neighbours, so their order needs care when editing.
static_assert(offsetof(GameWorld, sceneWorld) == 8 && offsetof(GameWorld, physicsWorld) == 12 &&
              offsetof(GameWorld, saveSlot) == 16 && offsetof(GameWorld, levelMode) == 28 &&
              offsetof(GameWorld, gameCamera) == 40 && offsetof(GameWorld, levelName) == 52 &&
              offsetof(GameWorld, levelDefinition) == 72 && offsetof(GameWorld, populateState) == 84);
static_assert(offsetof(GameWorld, allEntities) == 88 && offsetof(GameWorld, flag10000Entities) == 104 &&
              offsetof(GameWorld, updateEntities) == 120 && offsetof(GameWorld, lateUpdateEntities) == 136 &&
              offsetof(GameWorld, flag4000Entities) == 152 && offsetof(GameWorld, sceneEntities) == 168 &&
              offsetof(GameWorld, flag8000Entities) == 184 && offsetof(GameWorld, pendingRemovals) == 196);
static_assert(offsetof(GameWorld, target) == 212 && offsetof(GameWorld, nextRecordNumber) == 224 &&
              offsetof(GameWorld, checkpoints) == 228 && offsetof(GameWorld, currentCheckpoint) == 244 &&
              offsetof(GameWorld, timedEvents) == 248 && offsetof(GameWorld, levelEnded) == 264 &&
              offsetof(GameWorld, endedTime) == 268 && offsetof(GameWorld, endDelayElapsed) == 272);
// Only the first and last of the seven vectors from 488 to 584 are checked (488 + 6 x 16 = 584).
// The five between them have equal sizes, so swapping two of them would still compile and must be
// avoided.
static_assert(offsetof(GameWorld, levelRoot) == 276 && offsetof(GameWorld, levelAssets) == 280 &&
              offsetof(GameWorld, elapsedTime) == 364 && offsetof(GameWorld, nodeTagHelpers) == 368 &&
              offsetof(GameWorld, markers) == 488 && offsetof(GameWorld, proximityFades) == 584 &&
              offsetof(GameWorld, environmentTicker) == 600 && offsetof(GameWorld, environmentValue) == 652);
static_assert(offsetof(GameWorld, textureScrolls) == 656 && offsetof(GameWorld, atlasAnimations) == 688 &&
              offsetof(GameWorld, fogDefaultA) == 704 && offsetof(GameWorld, fogTickerA) == 712 &&
              offsetof(GameWorld, fogTickerB) == 764 && offsetof(GameWorld, fogA) == 816 &&
              offsetof(GameWorld, fogB) == 820 && offsetof(GameWorld, fogC) == 824);
static_assert(offsetof(GameWorld, farPlane) == 828 && offsetof(GameWorld, nearPlane) == 832 &&
              offsetof(GameWorld, staticBodies) == 836 && offsetof(GameWorld, staticShape) == 852 &&
              offsetof(GameWorld, navGraph) == 864 && offsetof(GameWorld, levelPoints) == 888 &&
              offsetof(GameWorld, stateMask) == 904 && offsetof(GameWorld, tintColour) == 908);
static_assert(offsetof(GameWorld, tintAmount) == 912 && offsetof(GameWorld, tintNodes) == 916 &&
              offsetof(GameWorld, levelColour) == 944 && offsetof(GameWorld, fixedNames) == 948 &&
              offsetof(GameWorld, pathNetwork) == 984);
// The size check also fixes the length of the last field: 984 + 17 x 4 = 1052.
static_assert(sizeof(GameWorld) == 1052);

// Offsets other units reach the world at.
constexpr u32 WORLD_SCENE = offsetof(GameWorld, sceneWorld);
constexpr u32 WORLD_LEVEL_NAME = offsetof(GameWorld, levelName);
constexpr u32 WORLD_ENTITIES = offsetof(GameWorld, allEntities);
// Stride of a walk over allEntities: entry i starts 12 x i bytes from the first, so the third is
// at 24. The entity is the entry's first word.
constexpr u32 WORLD_ENTITY_ENTRY_SIZE = sizeof(WorldEntry);
// The word at this offset is the target entity itself; its control block is in the next word, at
// 216.
constexpr u32 WORLD_TARGET = offsetof(GameWorld, target);
// A single raw word without a control block, so holding it does not keep the checkpoint alive, and
// it must not be released through this field.
constexpr u32 WORLD_CURRENT_CHECKPOINT = offsetof(GameWorld, currentCheckpoint);

// State-mask bits the world itself interprets.
constexpr u32 WORLD_STATE_STEPPING = 0x200;
// The three state bits are distinct, so one mask can carry them together (0x200 + 0x20 + 0x40 =
// 0x260). Test and change them bit by bit rather than comparing the whole word.
constexpr u32 WORLD_STATE_ENVIRONMENT_TARGET = 0x20;
constexpr u32 WORLD_STATE_NODE_TAGS_OFF = 0x40;

// An event an entity scheduled by name (element of the world's timed events, 36 bytes).
struct TimedEvent {
    // The slot carries a control block beside the entity, so an event is not plain data: dropping
    // one must also deal with this reference.
    SharedSlot entity;  // +0 the entity that scheduled it
    WString name;       // +12
    // Signed, so taking off a frame longer than the time left gives a negative number instead of
    // wrapping: 10 - 16 = -6.
    s32 countdown;      // +32 milliseconds
};
static_assert(offsetof(TimedEvent, name) == 12 && offsetof(TimedEvent, countdown) == 32);
static_assert(sizeof(TimedEvent) == 36);
constexpr u32 TIMED_EVENT_SIZE = sizeof(TimedEvent);
// Added to an event's start to reach its name: for the second event that is 36 + 12 = 48 bytes
// from the first.
constexpr u32 TIMED_EVENT_NAME = offsetof(TimedEvent, name);
