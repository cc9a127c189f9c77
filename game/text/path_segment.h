// A path segment: one cubic curve (or a straight piece) with its current parameter and a cached
// position and tangent angle; plus the literal values its operations take from the library image.
#pragma once

#include <cstddef>

#include "guest.h"

namespace textengine {

struct PathSegment {
    u32 vtable;
    float points[8];  // P0..P3 as x, y pairs
    float length;     // 36, of a straight segment
    u8 straight;      // 40
    u8 pad[3];
    float t;      // 44
    float base;   // 48
    float x, y;   // 52, cached position at t
    float angle;  // 60, cached tangent angle (radians) or the marker
};
static_assert(offsetof(PathSegment, length) == 36 && offsetof(PathSegment, straight) == 40);
static_assert(offsetof(PathSegment, t) == 44 && offsetof(PathSegment, x) == 52);
static_assert(sizeof(PathSegment) == 64);

// Virtual slots other operations call.
constexpr u32 PATH_SET_PARAMETER_SLOT = 3, PATH_MOVE_SLOT = 5;

}  // namespace textengine

namespace textlit {
// Arc-length search: start parameter, step (640 steps cover the curve), the fraction of a step the
// answer moves back inside the step that reached the distance, and the most steps taken.
constexpr float PATH_START = 0.0f;
constexpr float PATH_STEP = 1.0f / 640.0f;
constexpr float PATH_STEP_BACK = 0.5f;
constexpr u32 PATH_STEPS = 640;
// Cached angle meaning "not computed yet" (outside the range of atan2).
constexpr float PATH_ANGLE_UNSET = 1000.0f;
}  // namespace textlit
