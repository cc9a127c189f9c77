// The axis-aligned bounding box of the visibility system: set from two corners in any order,
// grown by boxes and points around a kept centre, intersected, tested against points and boxes,
// enlarged by a margin (on every axis or on the thinnest only), carried through a rigid transform
// and made from the meshes of a scene subtree.
#include <cmath>

#include "game/camera/culling/culling_layout.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

// Library constants: the half factor, the centre's w, the cap of the thinnest-axis choice, the
// margin (and w) of transformed corners, and the w of an intersection's corners.
constexpr float kHalf = 0.5f;
constexpr float kCentreW = 1.0f;
constexpr float kThinAxisCap = 1000.0f;
constexpr float kCornerMargin = 0.0f;
constexpr float kIntersectionW = 0.0f;

BoundingBox& box_at(u32 a) { return ref<BoundingBox>(a); }
float* xyz(Vec4& v) { return &v.x; }
const float* xyz(const Vec4& v) { return &v.x; }

float radius_of(const BoundingBox& b) {
    const float dx = b.max.x - b.centre.x, dy = b.max.y - b.centre.y, dz = b.max.z - b.centre.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void set_from_corners(BoundingBox& b, const Vec4& a, const Vec4& c) {
    b.min = a;
    b.max = c;
    float* lo = xyz(b.min);
    float* hi = xyz(b.max);
    for (int i = 0; i < 3; i++)
        if (lo[i] > hi[i]) {
            const float t = lo[i];
            lo[i] = hi[i];
            hi[i] = t;
        }
    b.centre = {(b.min.x + b.max.x) * kHalf, (b.min.y + b.max.y) * kHalf, (b.min.z + b.max.z) * kHalf,
                kCentreW};
    b.radius = radius_of(b);
}

// Grows the box to [lo, hi] (a comparison with a non-number keeps the box's own value); the
// centre stays.
void grow(BoundingBox& b, const Vec4& lo, const Vec4& hi) {
    float* mn = xyz(b.min);
    float* mx = xyz(b.max);
    for (int i = 0; i < 3; i++) {
        if (xyz(lo)[i] < mn[i]) mn[i] = xyz(lo)[i];
        if (xyz(hi)[i] > mx[i]) mx[i] = xyz(hi)[i];
    }
    b.radius = radius_of(b);
}

}  // namespace

// Set from corners (box, corner a, corner b) -> box.
GUEST_FN(f_000421f8) {
    const Vec4 a = ref<Vec4>(r1), b = ref<Vec4>(r2);
    set_from_corners(box_at(r0), a, b);
    return ret(r0);
}
GUEST_FN(f_000422e8) {
    f_000421f8(r0, r1, r2, 0, sp);
    return ret(r0);
}

// Grow by box (box, other box).
GUEST_FN(f_00042078) {
    const BoundingBox o = box_at(r1);
    grow(box_at(r0), o.min, o.max);
    return ret(r0);
}

// Grow by point (box, point).
GUEST_FN(f_00042138) {
    const Vec4 p = ref<Vec4>(r1);
    grow(box_at(r0), p, p);
    return ret(r0);
}

// Intersection (box, box a, box b): where the boxes do not overlap on an axis, the gap between
// them becomes that axis's extent.
GUEST_FN(f_000422fc) {
    const BoundingBox a = box_at(r1), b = box_at(r2);
    Vec4 lo{}, hi{};
    for (int i = 0; i < 3; i++) {
        xyz(lo)[i] = xyz(b.min)[i] > xyz(a.min)[i] ? xyz(b.min)[i] : xyz(a.min)[i];
        xyz(hi)[i] = xyz(b.max)[i] < xyz(a.max)[i] ? xyz(b.max)[i] : xyz(a.max)[i];
    }
    lo.w = hi.w = kIntersectionW;
    set_from_corners(box_at(r0), lo, hi);
    return ret(r0);
}

// Point test (box, point) -> 0 inside (bounds included), 2 outside.
GUEST_FN(f_00041db8) {
    const auto& b = box_at(r0);
    const auto& p = ref<Vec4>(r1);
    const bool inside = b.min.x <= p.x && p.x <= b.max.x && b.min.y <= p.y && p.y <= b.max.y &&
                        b.min.z <= p.z && p.z <= b.max.z;
    return ret(inside ? BOX_INSIDE : BOX_OUTSIDE);
}

// Box test (box a, box b) -> 2 disjoint, 0 b strictly inside a, 1 otherwise.
GUEST_FN(f_00041e30) {
    const auto& a = box_at(r0);
    const auto& b = box_at(r1);
    for (int i = 0; i < 3; i++)
        if (xyz(a.min)[i] > xyz(b.max)[i] || xyz(a.max)[i] < xyz(b.min)[i]) return ret(BOX_OUTSIDE);
    for (int i = 0; i < 3; i++)
        if (!(xyz(a.min)[i] < xyz(b.min)[i] && xyz(b.max)[i] < xyz(a.max)[i])) return ret(BOX_CROSSING);
    return ret(BOX_INSIDE);
}

// Enlarge (out box, box, margin, thinnest-axis flag): every axis, or only the thinnest one (an
// axis longer than the cap counts as the cap).
GUEST_FN(f_00042794) {
    const BoundingBox s = box_at(r1);
    const float m = asf(r2);
    Vec4 lo = s.min, hi = s.max;
    if (!(r3 & 0xFF)) {
        for (int i = 0; i < 3; i++) {
            xyz(lo)[i] -= m;
            xyz(hi)[i] += m;
        }
    } else {
        const float ex = hi.x - lo.x, ey = hi.y - lo.y, ez = hi.z - lo.z;
        float k = ex < kThinAxisCap ? ex : kThinAxisCap;
        int axis = 0;
        if (ey < k) {
            axis = 1;
            k = ey;
        }
        if (ez < k) axis = 2;
        xyz(lo)[axis] -= m;
        xyz(hi)[axis] += m;
    }
    set_from_corners(box_at(r0), lo, hi);
    return ret(r0);
}

// Transform corners (min, max, rigid transform, out min; stack: out max): the box's centre goes
// through the transform and its half extents through the absolute basis.
GUEST_FN(f_00041f1c) {
    const Vec4 lo = ref<Vec4>(r0), hi = ref<Vec4>(r1);
    const auto& t = ref<GuestTransform>(r2);
    float half[3], mid[3], centre[3], extent[3];
    for (int i = 0; i < 3; i++) {
        half[i] = (xyz(hi)[i] - xyz(lo)[i]) * kHalf + kCornerMargin;
        mid[i] = (xyz(hi)[i] + xyz(lo)[i]) * kHalf;
    }
    for (int i = 0; i < 3; i++) {
        const float* row = t.rows[i];
        centre[i] = row[0] * mid[0] + row[1] * mid[1] + row[2] * mid[2] + t.origin[i];
        extent[i] = std::fabs(row[0]) * half[0] + std::fabs(row[1]) * half[1] + std::fabs(row[2]) * half[2];
    }
    auto& out_min = ref<Vec4>(r3);
    auto& out_max = ref<Vec4>(stack_arg(sp, 0));
    out_min = {centre[0] - extent[0], centre[1] - extent[1], centre[2] - extent[2], kCornerMargin};
    out_max = {centre[0] + extent[0], centre[1] + extent[1], centre[2] + extent[2], kCornerMargin};
    return ret(r0);
}

// Subtree box (box, node) -> box: the meshes below the node, in the frame of the node's parent.
// A subtree without meshes gives the point box at the node's origin.
GUEST_FN(f_000423e8) {
    auto& b = box_at(r0);
    GuestTransform t;
    f_0005c330(gaddr(&t), r1, ref<u32>(r1 + 296), 0, sp);
    b.min = {0, 0, 0, kCornerMargin};
    b.max = {0, 0, 0, kCornerMargin};
    f_00058b94(r0 + offsetof(BoundingBox, min), r0 + offsetof(BoundingBox, max), r1, r1, sp);
    Vec4 lo, hi;
    f_00041f1c(r0 + offsetof(BoundingBox, min), r0 + offsetof(BoundingBox, max), gaddr(&t), gaddr(&lo),
               StackArgs(sp, {gaddr(&hi)}).sp);
    set_from_corners(box_at(r0), lo, hi);
    return ret(r0);
}

// An empty operation of the debug branch of the culler (returns its arguments).
GUEST_FN(f_00041f18) { return ret(r0, r1); }
