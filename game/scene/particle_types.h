// Guest layouts of the particle effects: effect definitions read from data documents (emitter
// entries pairing a particle style with an emitter shape), and the limits the readers apply to
// what a document may ask for.
#pragma once

#include "game/scene/scene_types.h"
#include "game/system/text/wstring.h"

struct EmitterEntry {
    u32 particle_count;
    u32 kind;   // 0 and 1 camera-facing quads, 2 and 4 the other particle classes
    u32 style;  // counted ParticleStyle
    u32 shape;  // counted EmitterShape
};
static_assert(sizeof(EmitterEntry) == 16);

struct ParticleEffectDef {
    RefCountedWords base;
    u32 entries_begin, entries_end, entries_cap;  // EmitterEntry, global new
    u32 unused;
};
static_assert(sizeof(ParticleEffectDef) == 24);

struct ParticleStyle {
    RefCountedWords base;  // EngineObject
    WString first_name;
    WString second_name;
    u32 appearance;  // counted Appearance
    float lifetime_base;
    float lifetime_variance;
    float initial_angle_base;
    float initial_angle_variance;
    float rotation_speed_variance;
    u8 depth_sort;
    u8 relative_time;
    u8 pad[2];
    u32 speed_fade_mode;  // 0 none, 2 quadratic, otherwise linear
    float fade_speed;
    u32 size_track;  // counted KeyframeSequence, 1 or 2 components
    u32 rotation_track;
    u32 colour_track;
    u32 second_colour_track;
    u32 rectangle_track;
};
static_assert(offsetof(ParticleStyle, appearance) == 48 && offsetof(ParticleStyle, speed_fade_mode) == 76);
static_assert(sizeof(ParticleStyle) == 104);

struct EmitterShape {
    Transformable base;
    WString name;
    float emission_rate;
    float speed_base;
    float speed_variance;
    float spawn_radius;
    u32 acceleration;  // block of four words {3, x, y, z}, or null
    float cone_angle_base;
    float cone_angle_variance;
    u8 one_shot;
    u8 pad[3];
    u32 initial_burst;
};
static_assert(offsetof(EmitterShape, name) == 296 && offsetof(EmitterShape, acceleration) == 332);
static_assert(sizeof(EmitterShape) == 352);

constexpr u32 EMITTER_KIND_CAMERA_FACING = 0;
constexpr u32 EMITTER_KIND_CAMERA_FACING_ALT = 1;
constexpr u32 EMITTER_KIND_SECOND = 2;
constexpr u32 EMITTER_KIND_FOURTH = 4;

// The most particle slots one emitter may have: four vertices each, and every array of a buffer
// sized from it, must stay far from 32-bit overflow.
constexpr u32 MAX_PARTICLES_PER_EMITTER = 16384;
// The most vertices of one effect: its index buffers hold 16-bit vertex numbers.
constexpr u32 MAX_EFFECT_VERTICES = 65536;

// ---- scene instances ----

struct ParticleEmitter {
    Transformable base;
    u32 kind;
    u32 buffer;     // counted ParticleBuffer, null for kinds without particles
    u32 clock;      // counted AnimationController
    u32 shape;      // counted EmitterShape
    u32 generator;  // counted RandomGenerator
    u8 emitting;
    u8 pad[3];
};
static_assert(offsetof(ParticleEmitter, kind) == 296 && sizeof(ParticleEmitter) == 320);

struct ParticleEffectMesh {
    Mesh base;
    u32 emitter_count;
    u32 emitters;  // count-prefixed block of counted ParticleEmitter references
    u32 offsets;   // count-prefixed block of first-vertex numbers
    s32 world_time;
};
static_assert(sizeof(ParticleEffectMesh) == 392);

// ---- particle buffers ----

struct ParticleSortPair {
    u32 index;
    float distance2;
};

struct ParticleBuffer {
    RefCountedWords base;
    u32 count;
    u32 style;             // counted ParticleStyle
    u32 alive;             // n bytes
    u32 lifetime;          // n f32
    u32 life_rate;         // n f32
    u32 birth_time;        // n f32
    u32 angle;             // n f32
    u32 rotation_factor;   // n f32
    u32 current_velocity;  // n x 4 f32
    u32 current_position;  // n x 4 f32
    s32 emitted;           // -1: not started
    u8 unit1_written;
    u8 pad[3];
    float time_step;
    float last_emission;
    float last_update;
    s32 drawn_count;
    u32 emitter;         // ParticleEmitter, not counted
    u32 spawn_position;  // n x 4 f32
    u32 spawn_velocity;  // n x 4 f32
    u8 spare_flag;
    u8 pad2[3];
    u32 effect_mesh;                     // ParticleEffectMesh, not counted
    u32 sort_begin, sort_end, sort_cap;  // ParticleSortPair
    u32 spare_word;
    u32 index_buffer;  // held by the submesh
};
static_assert(offsetof(ParticleBuffer, emitted) == 48 && offsetof(ParticleBuffer, emitter) == 72);
static_assert(offsetof(ParticleBuffer, effect_mesh) == 88 && sizeof(ParticleBuffer) == 112);

// Virtual slots of the particle buffer family.
constexpr u32 PB_SLOT_FINISH_FRAME = 4;
constexpr u32 PB_SLOT_VERTEX_COUNT = 5;
constexpr u32 PB_SLOT_MAKE_INDEX_BUFFER = 6;
constexpr u32 PB_SLOT_WRITE_PARTICLE = 11;
constexpr u32 PB_SLOT_KILL = 12;
constexpr u32 PB_SLOT_INIT_VERTEX_DATA = 14;
constexpr u32 PB_SLOT_CORNERS = 15;
constexpr u32 PB_SLOT_ORIENTATION = 16;
constexpr u32 PB_SLOT_SIZE = 17;
constexpr u32 PB_SLOTS = 18;

constexpr s32 CLASS_PARTICLE_EMITTER = 127;

extern u32 vt_ParticleBuffer[PB_SLOTS];
extern u32 vt_CameraFacingParticles[PB_SLOTS];
extern u32 vt_SecondParticlesBase[PB_SLOTS];
extern u32 vt_SecondParticles[PB_SLOTS];
extern u32 vt_FourthParticles[PB_SLOTS];

extern u32 vt_ParticleEffectDef[4];
extern u32 vt_ParticleStyle[6];
extern u32 vt_EmitterShape[OBJECT3D_SLOTS];

namespace particles {

// True for the emitter kinds that have a particle buffer class.
inline bool kind_known(u32 kind) {
    return kind == EMITTER_KIND_CAMERA_FACING || kind == EMITTER_KIND_CAMERA_FACING_ALT ||
           kind == EMITTER_KIND_SECOND || kind == EMITTER_KIND_FOURTH;
}

}  // namespace particles
