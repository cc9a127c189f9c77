// The player entity (type 1, 1512 bytes): the Entity base, one interface table pointer, then the
// player's members in declaration order. The weapon family's layout comes with it.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/entities/entity_layout.h"
#include "game/player/weapons/weapon_layout.h"

constexpr u32 PLAYER_WEAPON_SLOTS = 5;  // slots 0-3 hold weapons, slot 4 the tool
constexpr u32 PLAYER_TOOL_SLOT = 4;
// Equal to the slot count, so it is one past the last valid index: test for it before indexing
// slots.
constexpr s32 PLAYER_NO_SLOT = 5;
constexpr s32 PLAYER_MODEL_LEVEL_MAX = 3;

// Code reaches these members by fixed byte offset, so order and widths must not change. Pointers
// are held as u32 addresses to keep the size independent of the host's pointer width. A lone u8 is
// followed by padding: cameFromState5 at 540 leaves 541 to 543 unused before the slot at 544.
struct Player {
    Entity entity;                   // +0
    u32 interfaceVtable;             // +372
    u32 attachNode;                  // +376 counted pointer
    FixedStepTicker firstSmoother;   // +380
    u32 overlayEffect;               // +432
    u32 controlLocks;                // +436
    // State 10 moves this towards 0 by rate times elapsed seconds and stores exactly 0 once a step
    // would cross it, so it cannot swing about the rest position.
    float viewPitch;                 // +440
    Vec4 look;                       // +444
    // Stick x is stored negated and y in the third component: input (0.5, 1) becomes (-0.5, 0, 1,
    // 0). While movement is barred the old value stays, though the event still counts as used.
    Vec4 moveA;                      // +460
    Vec4 moveB;                      // +476
    u8 alternateView;                // +492
    u8 aimMode;                      // +493
    // Copied from aimMode when state 10 begins or the tool is used; hold mode -1 reads it to
    // restore aiming.
    u8 savedAimMode;                 // +494
    s32 idleTimer;                   // +496
    u8 idleFidget;                   // +500
    Vec4 entryDirection;             // +504
    u32 displayObject;               // +520
    u32 playerFlags;                 // +524
    s32 state;                       // +528
    s32 timeInState;                 // +532
    s32 previousState;               // +536
    u8 cameFromState5;               // +540
    SharedSlot animationPlayer;      // +544
    ObjectVector branchParts;        // +556
    ObjectVector otherParts;         // +572
    u32 currentClip;                 // +588
    u32 stateClip;                   // +592
    s32 deathCause;                  // +596
    s32 knockBackVariant;            // +600
    float health;                    // +604
    FixedStepTicker healthDisplay;   // +608
    TimeCounter hitBlink;            // +660
    u32 gaugeTexture;                // +676
    u32 gaugeTextures[3];            // +680
    u32 gaugeAppearance;             // +692
    u32 secondAppearance;            // +696
    ObjectVector overlayParts;       // +700
    u32 attachedAnimated;            // +716
    s32 regenerationTimer;           // +720
    u32 slots[PLAYER_WEAPON_SLOTS];  // +724
    s32 currentSlot;                 // +744
    s32 pendingSlot;                 // +748
    u8 weaponHidden;                 // +752
    // While this is non-zero, a fire press in aim mode does not reach the weapon's trigger.
    s32 weaponCountdown;             // +756
    s32 aimPhase;                    // +760
    u32 reloadMarkerNode;            // +764
    u32 aimMarkerNode;               // +768
    u32 spareWord;                   // +772
    u32 tool;                        // +776
    FixedStepTicker toolDisplay;     // +780
    u32 overlayTexture;              // +832
    u32 overlayAppearance;           // +836
    u32 markerNode;                  // +840
    s32 meterPhase;                  // +844
    s32 timeInMeterPhase;            // +848
    float meterLevel;                // +852
    u8 meterEmpty;                   // +856
    u32 meterGroup;                  // +860
    u32 meterQuads[4];               // +864
    SharedSlot meterSound;           // +880
    s32 grabKind;                    // +892
    s32 grabTime;                    // +896
    SharedSlot grabbingCreature;     // +900
    TimeCounter grabCounters[4];     // +912
    float grabRecord[6];             // +976
    s32 grabIndex;                   // +1000
    u32 grabWord;                    // +1004
    // 0 on being grabbed, 2 once no holder is left, -1 to return to state 0. At 2 new creatures
    // are refused and the step stops before its sound and damage.
    s32 holdMode;                    // +1008
    // A slot is free when its ptr.obj is 0. Attaching picks the n-th free one: with 0 and 2
    // occupied, a draw of 1 passes slot 1 and takes slot 3.
    SharedSlot holders[8];           // +1012
    // Parallel to holders; a zero node leaves the creature's transform as it was.
    u32 holderNodes[8];              // +1108
    u32 holdNode;                    // +1140
    s32 holdTimer;                   // +1144
    // Kept until holdClock stops, even if that slot has been emptied meanwhile, so check the slot
    // before using it.
    s32 holdIndex;                   // +1148
    TimeCounter holdClock;           // +1152
    s32 protectionCountdown;         // +1168
    // Contacts end the travel only at 2. The phase step stores the new value first, so a second
    // contact after the change to 3 does nothing.
    s32 movePhase;                   // +1172
    // Words 11 to 14, at +1220, are read as the direction vector. The landing ray runs against it,
    // from the position minus 100 times the vector.
    u32 moveBlock[27];               // +1176
    // A hit fraction of 0.25 puts this 25 units along the ray for a unit direction, before the
    // lift; with no hit it is the player's own position.
    Vec4 landingPoint;               // +1284
    WString sequenceName;            // +1300
    u32 sequencePlayer;              // +1320
    u8 cameraVariant;                // +1324
    u8 abilityFlag;                  // +1325
    SharedSlot inventory;            // +1328
    u32 approachObject;              // +1340
    u32 approachEntity;              // +1344
    SharedSlot effectMesh;           // +1348
    Vec4 lookAtPoint;                // +1360
    s32 modelLevel;                  // +1376 selects the model variant; raised up to PLAYER_MODEL_LEVEL_MAX
    u32 healthUpgradeLevel;          // +1380 raises the maximum health
    u32 secondUpgradeLevel;          // +1384
    u32 variantImage;                // +1388
    u8 modelFlag;                    // +1392
    ModelHolder holderObject;        // +1396
    s32 moverMode;                   // +1464
    SharedSlot moverBindingA;        // +1468
    SharedSlot moverBindingB;        // +1480
    u8 moverFlag;                    // +1492
    SharedSlot mover;                // +1496 the LinkedEntity that carries objects
    s32 collisionCountdown;          // +1508
};
static_assert(offsetof(Player, interfaceVtable) == 372 && offsetof(Player, attachNode) == 376);
// Guards the vectors' alignment too: look sits at 444, which is not a multiple of 16, so a 16-byte
// aligned Vec4 would shift what follows and fail here.
static_assert(offsetof(Player, alternateView) == 492 && offsetof(Player, entryDirection) == 504 &&
              offsetof(Player, displayObject) == 520 && offsetof(Player, playerFlags) == 524 &&
              offsetof(Player, state) == 528);
static_assert(offsetof(Player, health) == 604 && offsetof(Player, slots) == 724 &&
              offsetof(Player, currentSlot) == 744 && offsetof(Player, tool) == 776 &&
              offsetof(Player, meterPhase) == 844);
static_assert(offsetof(Player, cameraVariant) == 1324 && offsetof(Player, inventory) == 1328 &&
              offsetof(Player, modelLevel) == 1376 && offsetof(Player, healthUpgradeLevel) == 1380 &&
              offsetof(Player, holderObject) == 1396);
static_assert(offsetof(Player, moverMode) == 1464 && offsetof(Player, moverFlag) == 1492 &&
              offsetof(Player, mover) == 1496 && offsetof(Player, collisionCountdown) == 1508);
static_assert(sizeof(Player) == 1512);

// The player adds four operations after the entity's; the world calls the third for its target
// entity after the physics step when EF_MOVED is set.
namespace PlayerSlot {
// The world also asks a target entity whether it ended the level (slot 95).
enum : u32 { MovedAfterStep = 92, LevelEnded = 95, Count = 96 };
}
