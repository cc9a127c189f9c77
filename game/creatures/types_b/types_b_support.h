// Helpers the creature classes of types 25-28 and 33-36 share: typed views, tuning words, part
// and variant queries through the class's own table, names handed out as new strings, state
// blocks, and the capsule body every walking class of them gets at set-up.
#pragma once

#include <cmath>

#include "game/camera/utility_support.h"
#include "game/creatures/types_b_layout.h"
#include "guest.h"

namespace ctb {

inline Creature& C(u32 self) { return ref<Creature>(self); }
inline Entity& E(u32 self) { return ref<Entity>(self); }

// Tuning word `word` of the level's TuningConfig.
u32 tuning_word(u32 word, u32 sp);
inline float tuning_float(u32 word, u32 sp) { return asf(tuning_word(word, sp)); }
// The first byte of a tuning word.
inline u8 tuning_byte(u32 word, u32 sp) { return u8(tuning_word(word, sp) & 0xFF); }

// The class's own answers (through its table, as the behaviour states see them).
bool part_intact(u32 self, u32 part, u32 sp);
bool is_variant(u32 self, u32 sp);
// The class's pair value: the second when the creature is the variant type.
inline u32 pair_word(u32 self, u32 first_word, u32 second_word, u32 sp) {
    return tuning_word(is_variant(self, sp) ? second_word : first_word, sp);
}

// A new string holding `text` at `out` (a by-value result).
void new_name(u32 out, const char16_t* text, u32 sp);

// Room for any behaviour state class built on a creature's controller.
constexpr u32 STATE_BLOCK_SIZE = 256;
// A state block from the default allocator, or 0.
u32 alloc_state(u32 sp);

// The set-up's model steps: the model by name into the model holder (with the animation's
// root-motion node bound to its player), and a named texture on the model.
void load_model(u32 self, const char16_t* model, const char16_t* anim_node, u32 sp);
void set_texture(u32 self, const char16_t* texture, u32 sp);

// The set-up's body step: a capsule shape of the length and radius as the entity's shape, the
// body's mass with zero inertia, no damping, linear factor zero, and the motion words
// (0, length x motion_factor, 0, 0).
void capsule_body(u32 self, float length, float radius, float mass, float motion_factor, u32 sp);

// The body step of the classes that stand upright: a capsule shape of the height and radius as
// the entity's shape, the mass with zero inertia, no damping, angular factor zero (physics does
// not turn the body), deactivation disabled, and the motion words (0, height x motion_factor,
// 0, 0).
void upright_capsule_body(u32 self, float height, float radius, float mass, float motion_factor, u32 sp);

// The collision filter of creature bodies.
constexpr s32 CREATURE_GROUP = 128, CREATURE_MASK = 6399;

// A rig built for the creature into its rig slot (0 there when the allocation failed; a rig
// of an earlier set-up is torn down first), then the creature collision filter.
void build_rig(u32 self, u32 sp);

// Resets the behaviour controller, then builds a state with `ctor`(state, controller) on it and
// pushes it (nothing is pushed when the state cannot be allocated).
void reset_and_push(u32 self, fn_t ctor, u32 sp);
// Pushes a state on the controller (a null state is not pushed).
void push_state(u32 self, u32 state, u32 sp);

// A state block constructed by `ctor`(state, controller, a, b, c), or 0.
u32 make_state(u32 self, fn_t ctor, u32 a, u32 b, u32 c, u32 sp);

// The pose following of the creature's rig (with the scene graph's positions).
void follow_pose(u32 self, u32 sp);

// Three-float vectors of the surface and edge geometry.
struct V3 {
    float x, y, z;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
// The vector scaled to `unit`; false (and the vector untouched) when it is shorter than `epsilon`
// (no direction: the caller keeps what it had).
inline bool normalise(V3& a, float unit, float epsilon) {
    const float l = length(a);
    if (!(l > epsilon)) return false;
    a = a * (unit / l);
    return true;
}

}  // namespace ctb
