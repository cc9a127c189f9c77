// The projectile type classes: their class ids, the fields the 65/66 class adds, and the model,
// clip and node names the classes load (model writers use the same names).
#pragma once

#include <cstddef>

#include "game/creatures/projectiles/projectile_layout.h"

// The class of types 65 and 66 (472 bytes).
struct SpawningShot {
    Projectile base;
    u8 spawnedFlag;  // +468 the type-77 entity has been spawned
    u8 pad[3];
};
static_assert(offsetof(SpawningShot, spawnedFlag) == 468 && sizeof(SpawningShot) == 472);

// Class id offsets from PROJECTILE_CLASS_ID, by class.
constexpr u32 SHOT_CLASS_65 = 1, SHOT_CLASS_64 = 2, SHOT_CLASS_59 = 4, SHOT_CLASS_61 = 5, SHOT_CLASS_60 = 6,
              SHOT_CLASS_63 = 7, SHOT_CLASS_58 = 8, SHOT_CLASS_57 = 9;

// The effect entity the 65/66 shots leave behind.
constexpr u32 SHOT_SPAWNED_TYPE = 77;

namespace shot_names {
constexpr char16_t model_57[] = u"shot_57", model_59[] = u"shot_59", model_60[] = u"shot_60",
                   model_61[] = u"shot_61", model_63[] = u"shot_63", model_64[] = u"shot_64",
                   model_65[] = u"shot_65", model_66[] = u"shot_66";
constexpr char16_t clip_61[] = u"shot_61_fly", clip_64[] = u"shot_64_fly", clip_65[] = u"shot_65_fly",
                   clip_66[] = u"shot_66_fly";
// The model node the 62/63 shots spin.
constexpr char16_t spin_node_63[] = u"shot_63_spin";
}  // namespace shot_names

// The Entity operation the 58, 64 and 65/66 shots hand their visual update to.
namespace ShotSlot {
enum : u32 {
    UpdatePresentation = 74,  // (this, a, b)
};
}  // namespace ShotSlot
