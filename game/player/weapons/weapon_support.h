// Helpers the weapon classes share: typed access to a weapon, the tuning record's words, the
// world's target entity, the player's ammunition stock, the entity's position and the
// CV_AIM_DIAG switch of the weapons' trace lines.
#pragma once

#include <cstdlib>

#include "game/player/weapons/weapon_layout.h"
#include "game/world/physics/physics_records.h"
#include "guest.h"
#include "runtime/settings.h"

namespace wpn {

inline Weapon& W(u32 w) { return ref<Weapon>(w); }

// The weapons' trace lines, on with the CV_AIM_DIAG switch.
inline bool aim_trace() { return setting_on("CV_AIM_DIAG"); }

// Word n (bytes 4n..4n+3) and byte n of the tuning record.
u32 tuning_word(u32 n, u32 sp);
inline float tuning_float(u32 n, u32 sp) { return asf(tuning_word(n, sp)); }
u8 tuning_byte(u32 n, u32 sp);

// A weapon type's shot counter read, then advanced by one: its value numbers the shot. Once at
// the largest value it stays there rather than wrapping into negative numbers (a projectile's shot
// number is -1 until a shot sets it).
inline s32 next_shot_number(s32& counter) {
    const s32 s = counter;
    if (counter != 0x7FFFFFFF) counter = s + 1;
    return s;
}

// The world's target entity (the player) of an entity, or 0.
u32 target_of(u32 entity, u32 sp);
// The player's stock of an ammunition item id: the inventory's count under the key, 0 without
// a player or inventory.
s32 stock_of(u32 weapon, u32 item, u32 sp);

// The entity's position (its position operation), copied.
GuestVector position_of(u32 entity, u32 sp);
// Plays a named sound at the entity's position.
void sound_at(u32 entity, const char16_t* name, u32 sp);

// Float to unsigned integer as the ARM code converts: NaN and values not above 0 give 0, values
// at or above 2^32 saturate, others truncate toward zero.
inline u32 f2u_sat(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

// A vector of model coordinates turned by a transform's basis rows: (R0 . a, R1 . a, R2 . a).
inline btVector3 turned(const GuestTransform& t, float x, float y, float z) {
    const auto& r = t.rows;
    return btVector3(r[0][0] * x + r[0][1] * y + r[0][2] * z, r[1][0] * x + r[1][1] * y + r[1][2] * z,
                     r[2][0] * x + r[2][1] * y + r[2][2] * z);
}

// Replaces placeholder `index` of a string ({0} or {0:format} for 0) by the value formatted as an
// integer or as a number (float bits); a string without it is left as it is.
void fill_placeholder(u32 string, u32 value, bool integer, u32 sp, u32 index = 0);

// The reset's model step of a weapon type (weapon, the type's model name, its load mode, the
// reset's two words). A type with models of its own loads them in `extra`, run after the weapon
// model's named children are bound and before the aiming beams are built.
void load_model(u32 self, const char16_t* name, u32 mode, u32 r1, u32 r2, u32 sp,
                void (*extra)(u32 self, u32 sp) = nullptr);

// The model step of a type's node binding, run once while the animation node is unbound: the
// base's nodes, then the animation node (counted) and the type node (plain) found by name below
// the model holder. Answers the holder, or 0 when the step did not run or there is no holder.
u32 bind_nodes(u32 self, const char16_t* anim, const char16_t* type_node, u32 sp);

// The scene root of the weapon's world (0 outside a world).
u32 scene_root(u32 w);

// Plays a named clip through the entity's play-clip operation (value 0).
void play_clip(u32 w, const char16_t* clip, u32 sp);

// Shows or hides the aiming-beam mesh (when the weapon has one).
void beams_shown(u32 w, bool on, u32 sp);

// Spawns an entity of a type at a transform into the weapon's world; a projectile gets the
// weapon as its owner and the shot number, then `dress` (while the spawn's reference is held).
// Answers the projectile, 0 when the spawn made none (or an entity that is no projectile).
u32 launch(u32 w, u32 type, const GuestTransform& at, s32 shot, u32 sp,
           void (*dress)(u32 w, u32 projectile, u32 sp) = nullptr);

// Sets the flag of the current save record that a weapon's first shot sets.
void mark_shot_in_save(u32 sp);

// A virtual boolean answer (low byte of the result).
inline bool ask(u32 obj, u32 slot, u32 a = 0, u32 b = 0, u32 sp = 0) {
    return (lo32(vcall(obj, slot, a, b, 0, sp)) & 0xFF) != 0;
}

}  // namespace wpn
