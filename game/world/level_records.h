// Records the level's scene set-up keeps in the world's lists and the environment update reads
// and writes every frame. Each is owned by a counted entry of its list.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

// A screen marker's position and fade state (32 bytes).
struct LevelMarker {
    float position[4];  // +0 relative to the scene root
    u8 shown;           // +16
    u8 pad17[3];
    s32 fadeTime;  // +20 milliseconds
    float ratio;   // +24 fade time over the fade duration
    u32 area;      // +28 raw SceneArea, may be null
};
static_assert(offsetof(LevelMarker, fadeTime) == 20 && offsetof(LevelMarker, area) == 28);
static_assert(sizeof(LevelMarker) == 32);

// A marker with a direction (44 bytes).
struct OrientedMarker {
    u32 area;  // +0 raw SceneArea
    u32 node;  // +4 counted, only when kept
    u8 keep;   // +8
    u8 pad9[3];
    float position[4];  // +12
    float axis[4];      // +28
};
static_assert(offsetof(OrientedMarker, position) == 12 && offsetof(OrientedMarker, axis) == 28);
static_assert(sizeof(OrientedMarker) == 44);

// A point that glows towards the camera (40 bytes).
struct FacingPoint {
    float position[4];  // +0
    float axis[4];      // +16
    float intensity;    // +32
    u8 side;            // +36
    u8 pad37[3];
};
static_assert(offsetof(FacingPoint, intensity) == 32 && sizeof(FacingPoint) == 40);

// A node that flickers (16 bytes).
struct FlickerNode {
    u32 node;     // +0 counted
    s32 elapsed;  // +4 milliseconds
    s32 period;   // +8 milliseconds
    u8 off;       // +12
    u8 pad13[3];
};
static_assert(offsetof(FlickerNode, off) == 12 && sizeof(FlickerNode) == 16);

// A mesh that fades with the target's distance (76 bytes). The transform is three rotation rows
// of four floats, then the position.
struct ProximityFade {
    u32 mesh;      // +0 counted
    float alpha;   // +4
    u8 nearKind;   // +8
    u8 pointKind;  // +9
    u8 pad10[2];
    float rotation[3][4];  // +12
    float position[4];     // +60
};
static_assert(offsetof(ProximityFade, rotation) == 12 && offsetof(ProximityFade, position) == 60);
static_assert(sizeof(ProximityFade) == 76);

// A scrolling texture (12 bytes).
struct TextureScroll {
    u32 texture;   // +0 counted Transformable
    float uSpeed;  // +4
    float vSpeed;  // +8
};
static_assert(sizeof(TextureScroll) == 12);

// A point of the level that creatures and the player look up (84 bytes). The transform is three
// rotation rows of four floats, then the position.
struct LevelPoint {
    s32 kind;              // +0 one bit: 2, 4, 8, 16, 32 or 64
    float rotation[3][4];  // +4
    float position[4];     // +52
    u32 model;             // +68 raw root of the placed model
    SharedSlot player;     // +72 animation player, kinds 16 and 32 only
};
static_assert(offsetof(LevelPoint, position) == 52 && offsetof(LevelPoint, model) == 68);
static_assert(offsetof(LevelPoint, player) == 72 && sizeof(LevelPoint) == 84);

// A node animated while its area is visible (8 bytes).
struct AreaAnimation {
    u32 area;  // +0 raw SceneArea, may be null
    u32 node;  // +4 counted
};
static_assert(sizeof(AreaAnimation) == 8);

namespace level_records {

// How a record's control block disposes of it: every record is freed; those with a counted scene
// reference release it first.
// Level points hold a shared handle instead; static body records hold the body (whose owner
// record goes with it) and its shape's holder.
enum class Owns { Nothing, CountedAt0, CountedAt4, HandleAt72, StaticBody };

// A zeroed record from the default allocator, or 0.
u32 allocate(u32 size, u32 sp);
// Appends the record to a list of counted entries under a new control block of its kind. A record
// that cannot be owned or appended is disposed of at once; false then.
bool append(ObjectVector& list, u32 record, Owns owns, u32 sp);
// The record under a new control block of its kind; a record that cannot be owned is disposed of
// at once and the handle is empty (no control block).
SharedPtr own(u32 record, Owns owns, u32 sp);

}  // namespace level_records
