// The collision probe of the player-node rig: the line (or a swept sphere) from the player to the
// wanted eye is tested against the physics world, and a hit pulls the eye towards the player.
#pragma once

#include "game/camera/view/camera_layout.h"
#include "game/world/physics/physics_records.h"

// Collision filter of the probe.
constexpr s32 CAMERA_PROBE_GROUP = 0x400;
constexpr s32 CAMERA_PROBE_MASK = 0x37;

struct CameraProbeSettings {
    bool sweep;         // a sphere sweep instead of a ray
    float radius;       // of the swept sphere
    float minFraction;  // the eye keeps at least this share of the way from the start
};

// The probe's settings from the tuning record: sweep or ray, the sphere's radius, the kept share.
CameraProbeSettings camera_probe_settings(u32 sp);

// The eye that the probe leaves: `wanted` itself when nothing lies between `start` and `wanted`,
// else the point at the hit's share of the way (at least `minFraction`). The sweep moves from the
// pose (start_basis rows, start) to (end_basis rows, wanted).
Vec4 camera_probe(u32 physics_world, const Vec4& start, const Vec4& wanted, const GuestTransform& start_basis,
                  const GuestTransform& end_basis, const CameraProbeSettings& settings, u32 sp);
