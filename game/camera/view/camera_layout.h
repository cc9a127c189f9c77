// Guest layouts of the game camera and its rigs: `GameCamera` with its eighteen rig slots, the
// rig base `CameraRig` and the rig classes, the rigs' table slots and the camera's mode numbers.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/entities/entity_layout.h"
#include "game/system/text/wstring.h"

// A rig's view, laid out like the camera's own: eye, target and up.
struct CameraView {
    Vec4 eye;
    Vec4 target;
    Vec4 up;
};
static_assert(sizeof(CameraView) == 48);

constexpr s32 CAMERA_RIG_SLOTS = 18;

struct GameCamera {
    u32 vtable;
    u32 node;  // counted M3G Camera
    CameraView view;
    s32 mode;             // the mode last requested
    SharedSlot current;   // empty while a blend runs
    SharedSlot previous;  // the rig blended from
    SharedSlot next;      // the rig blended to
    s32 elapsed;          // milliseconds
    s32 duration;
    SharedSlot rigs[CAMERA_RIG_SLOTS];
    float nearDistance;
    float farDistance;
    float aspect;
    float fieldOfView;
    float targetFieldOfView;
    float fieldOfViewRate;
};
static_assert(offsetof(GameCamera, view) == 8 && offsetof(GameCamera, mode) == 56);
static_assert(offsetof(GameCamera, current) == 60 && offsetof(GameCamera, previous) == 72);
static_assert(offsetof(GameCamera, next) == 84 && offsetof(GameCamera, elapsed) == 96);
static_assert(offsetof(GameCamera, rigs) == 104 && offsetof(GameCamera, nearDistance) == 320);
static_assert(offsetof(GameCamera, fieldOfView) == 332 && offsetof(GameCamera, fieldOfViewRate) == 340);
static_assert(sizeof(GameCamera) == 344);

// Rig slots in the camera (index into `rigs`): modes 0 and 1, the snapshot rig, the default mode
// -1, modes 2 to 9, then 10 to 15.
constexpr s32 RIG_SLOT_SNAPSHOT = 2;
constexpr s32 RIG_SLOT_DEFAULT_MODE = 3;
constexpr s32 CAMERA_MODE_DEFAULT = -1;
constexpr s32 CAMERA_MODE_LAST = 15;
constexpr s32 CAMERA_MODE_INITIAL = 2;
// The rig slot of a mode -1 .. 15, or -1 for any other number.
inline s32 rig_slot_of_mode(s32 mode) {
    if (mode == CAMERA_MODE_DEFAULT) return RIG_SLOT_DEFAULT_MODE;
    if (mode < 0 || mode > CAMERA_MODE_LAST) return -1;
    return mode <= 1 ? mode : mode + 2;
}

// ---- rigs ----

// Rig table slots.
constexpr u32 RIG_SLOT_DESTROY = 0;
constexpr u32 RIG_SLOT_DELETE = 1;
constexpr u32 RIG_SLOT_UPDATE = 3;      // (rig, time step ms)
constexpr u32 RIG_SLOT_ENTER = 4;       // (rig, camera)
constexpr u32 RIG_SLOT_EXIT = 5;        // (rig, camera, word)
constexpr u32 RIG_SLOT_MOVES_WITH = 6;  // (rig, ...) -> byte
constexpr u32 RIG_SLOT_SHIFT = 7;       // (rig, displacement, word)

struct CameraRig {
    u32 vtable;
    CameraView view;
};
static_assert(sizeof(CameraRig) == 52);

// FixedRig and HoldRig.
struct FixedRig {
    CameraRig base;
    u8 movesWithPlayer;
    u8 pad[3];
};
static_assert(sizeof(FixedRig) == 56);

struct NodeFollowRig {
    CameraRig base;
    u32 followed;  // an object whose column-major 4x4 matrix lies at its +232, or 0
};
static_assert(sizeof(NodeFollowRig) == 56);

struct WeaponAimRig {
    CameraRig base;
    u32 world;  // GameWorld; its +212 is the player
    Vec4 localEye;
    Vec4 localTarget;
    Vec4 localUp;
    u8 variant;
    u8 pad[3];
};
static_assert(offsetof(WeaponAimRig, localEye) == 56 && offsetof(WeaponAimRig, variant) == 104);
static_assert(sizeof(WeaponAimRig) == 108);

struct MoveToRig {
    CameraRig base;
    Vec4 goalTarget;
    Vec4 goalEye;
    u32 unused84[4];
    float moveSpeed;
    float turnSpeed;
    u8 active;
    u8 pad[3];
};
static_assert(offsetof(MoveToRig, goalTarget) == 52 && offsetof(MoveToRig, goalEye) == 68);
static_assert(offsetof(MoveToRig, moveSpeed) == 100 && offsetof(MoveToRig, active) == 108);
static_assert(sizeof(MoveToRig) == 112);

struct PlayerNodeRig {
    CameraRig base;
    u32 world;     // owning GameWorld: +12 its physics world, +212 the player
    WString name;  // the followed node's name
    u32 node;      // counted Node once found, else 0
    u8 probe;      // collision probe on
    u8 pitchFollow;
    u8 flipUp;
    u8 pad;
};
static_assert(offsetof(PlayerNodeRig, name) == 56 && offsetof(PlayerNodeRig, node) == 76);
static_assert(offsetof(PlayerNodeRig, probe) == 80 && offsetof(PlayerNodeRig, flipUp) == 82);
static_assert(sizeof(PlayerNodeRig) == 84);

// Sizes the camera allocates.
constexpr u32 GAME_CAMERA_SIZE = sizeof(GameCamera);
constexpr u32 M3G_CAMERA_SIZE = 412;

extern u32 vt_GameCamera[];
extern u32 vt_FixedRig[];
extern u32 vt_HoldRig[];
extern u32 vt_NodeFollowRig[];
extern u32 vt_WeaponAimRig[];
extern u32 vt_MoveToRig[];
extern u32 vt_PlayerNodeRig[];
