// Small vector helpers of the camera and rig code: rigid transforms in the physics library's
// layout (three basis rows, then the origin) applied to points and directions, and the finiteness
// test that keeps non-numbers out of a view.
#pragma once

#include <cmath>

#include "game/camera/view/camera_layout.h"
#include "game/world/physics/physics_records.h"

namespace camview {

inline float dot3(const float* row, float x, float y, float z) {
    return row[0] * x + row[1] * y + row[2] * z;
}

// The transform's basis applied to a direction.
inline Vec4 apply_direction(const GuestTransform& t, float x, float y, float z, float w) {
    return {dot3(t.rows[0], x, y, z), dot3(t.rows[1], x, y, z), dot3(t.rows[2], x, y, z), w};
}
// The transform applied to a point.
inline Vec4 apply_point(const GuestTransform& t, float x, float y, float z, float w) {
    Vec4 v = apply_direction(t, x, y, z, w);
    v.x += t.origin[0];
    v.y += t.origin[1];
    v.z += t.origin[2];
    return v;
}

inline bool finite3(const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite_view(const CameraView& v) { return finite3(v.eye) && finite3(v.target) && finite3(v.up); }

}  // namespace camview
