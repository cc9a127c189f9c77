// Scripted world objects: the cinematic that drives the camera from its model's animation, the
// set piece that takes the player along, the tap switches, the persistent prop and the encounter
// panel. Each extends the entity base (or the hotspot base) with the fields below.
#pragma once

#include <cstddef>

#include "game/entities/entity_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"

// Class ids of the classes here that derive from the entity base directly.
constexpr u32 CUTSCENE_CLASS_ID = 882001;
constexpr u32 PLAYER_SEQUENCE_CLASS_ID = 882002;
constexpr u32 PERSISTENT_PROP_CLASS_ID = 882003;

// ---- the cinematic (type 103) ----

constexpr s32 CUTSCENE_SETUP = 0, CUTSCENE_PLAYING = 1, CUTSCENE_CLOSING = 2, CUTSCENE_FINISHED = 3;

struct CutsceneEntity {
    Entity base;
    s32 mode;           // +372
    u32 cameraNode;     // +376 node of the loaded model the camera follows
    u32 reserved;       // +380
    s32 viewCount;      // +384 updates of the first value pair since it was last applied
    float viewFirst;    // +388
    float viewSecond;   // +392
    s32 envCount;       // +396 updates of the second value pair
    float envFirst;     // +400
    float envSecond;    // +404
    SharedPtr overlay;  // +408 UI layout of the captions
    u32 spare;          // +416
};
static_assert(offsetof(CutsceneEntity, mode) == 372 && offsetof(CutsceneEntity, cameraNode) == 376 &&
              offsetof(CutsceneEntity, viewCount) == 384 && offsetof(CutsceneEntity, envCount) == 396 &&
              offsetof(CutsceneEntity, overlay) == 408);
static_assert(sizeof(CutsceneEntity) == 420);

// ---- the player set piece (type 104) ----

struct PlayerSequenceEntity {
    Entity base;
    s32 mode;  // +372: 0 waiting, 1 started, 2 finished
};
static_assert(sizeof(PlayerSequenceEntity) == 376);
