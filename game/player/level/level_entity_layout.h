// Layouts and class ids of the small level entities: effect entities, the spawner, the linked
// entity, physics props and level collision. Each derives from Entity and adds its fields after
// the 372-byte base.
#pragma once

#include <cstddef>

#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/entity_layout.h"

// Class ids answered by IsA, beside the entity root's.
constexpr u32 SPAWNER_CLASS_ID = 882032;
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
