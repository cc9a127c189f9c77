// Touch regions: rectangles (half-open), circles (strict), combinations of two regions and sets
// of regions, in screen pixels. Integer arithmetic wraps as the game's does.
#include "game/camera/utility_support.h"
#include "game/controls/touch/touch_layout.h"
#include "guest_data.h"
#include "protos.h"

// Slots: 0 destructor, 1 deleting destructor, 2 contains, 3 move, 4 centre x, 5 centre y, then
// the class's own setters and getters.
GUEST_TABLE(vt_RectRegion, f_0007d3bc, f_0007dd70, f_0007d1e4, f_0007d254, f_0007d260, f_0007d270,
            f_0007d238);
// Slot 6 means different things by class: in a rectangle it places the centre, in a circle it sets
// the radius. Only slots 0 to 5 can be called without knowing the kind.
GUEST_TABLE(vt_CircleRegion, f_0007d3c0, f_0007dd84, f_0007d280, f_0007d2c4, f_0007d2d0, f_0007d2d8,
            f_0007d2e0, f_0007d2e8);
GUEST_TABLE(vt_CombinedRegion, f_0008293c, f_000829c4, f_00082778, f_000826c4, f_000826c8, f_000826d0);
GUEST_TABLE(vt_RegionSet, f_0008296c, f_000829fc, f_00082880, f_000826d8, f_000826dc, f_000826e4);

namespace {
RectRegion& rect(u32 a) { return ref<RectRegion>(a); }
CircleRegion& circle(u32 a) { return ref<CircleRegion>(a); }
// Asks through the table, so a member may itself be a combination or a set. Only the low byte of
// the answer counts. The region must not be null; callers test that first.
bool contains(u32 region, u32 x, u32 y, u32 sp) {
    return (lo32(vcall(region, REGION_CONTAINS, x, y, 0, sp)) & 0xFF) != 0;
}
}  // namespace

// ---- rectangle ----

GUEST_FN(f_0007d1e4) {
    const RectRegion& r = rect(r0);
    const s32 x = s32(r1), y = s32(r2);
    // The right and bottom edges are outside: x = 10 with width 20 accepts 10 to 29, so rectangles
    // placed edge to edge share no pixel. A width or height of zero contains nothing.
    return ret(r.head.enabled && r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height ? 1 : 0);
}
// Places the top left corner, whereas the same slot of a circle places its centre.
GUEST_FN(f_0007d254) {
    rect(r0).x = s32(r1);
    rect(r0).y = s32(r2);
    return ret(r0);
}
GUEST_FN(f_0007d238) {
    RectRegion& r = rect(r0);
    // Uses the same halving as the centre getters, so the centre reads back exactly even for odd
    // sizes: centre 100 with width 5 gives x = 98, and the getter returns 98 + 2 = 100.
    r.x = s32(r1) - (r.width >> 1);
    r.y = s32(r2) - (r.height >> 1);
    return ret(r0);
}
GUEST_FN(f_0007d260) { return ret(u32(rect(r0).x + (rect(r0).width >> 1))); }
GUEST_FN(f_0007d270) { return ret(u32(rect(r0).y + (rect(r0).height >> 1))); }

// ---- circle ----

GUEST_FN(f_0007d280) {
    const CircleRegion& c = circle(r0);
    const s32 dx = c.cx - s32(r1), dy = c.cy - s32(r2);
    // Comparing squares avoids a root. A point exactly on the rim is outside: offsets 3 and 4 with
    // radius 5 give 25 < 25, which fails. Radius 0 contains nothing.
    return ret(c.head.enabled && dx * dx + dy * dy < c.radius * c.radius ? 1 : 0);
}
GUEST_FN(f_0007d2c4) {
    circle(r0).cx = s32(r1);
    circle(r0).cy = s32(r2);
    return ret(r0);
}
GUEST_FN(f_0007d2d0) { return ret(u32(circle(r0).cx)); }
GUEST_FN(f_0007d2d8) { return ret(u32(circle(r0).cy)); }
GUEST_FN(f_0007d2e0) {
    circle(r0).radius = s32(r1);
    return ret(r0);
}
GUEST_FN(f_0007d2e8) { return ret(u32(circle(r0).radius)); }

// ---- combination of two regions ----

// Constructor (region, operation, first, second): shares both regions.
GUEST_FN(f_000826ec) {
    CombinedRegion& c = ref<CombinedRegion>(r0);
    c.head = {gaddr(vt_CombinedRegion), REGION_COMBINED, 1, {0, 0, 0}};
    c.operation = s32(r1);
    shared_copy(c.first.ptr, ref<SharedPtr>(r2));
    shared_copy(c.second.ptr, ref<SharedPtr>(r3));
    return ret(r0);
}

GUEST_FN(f_00082778) {
    const CombinedRegion& c = ref<CombinedRegion>(r0);
    const u32 a = c.first.ptr.obj, b = c.second.ptr.obj;
    // Both regions are required whatever the operation: a union with one null side contains
    // nothing, not the other side.
    if (!a || !b || !c.head.enabled) return ret(0);
    switch (c.operation) {
        case 0:
            return ret(contains(a, r1, r2, sp) || contains(b, r1, r2, sp) ? 1 : 0);
        case 1:
            return ret(contains(a, r1, r2, sp) && contains(b, r1, r2, sp) ? 1 : 0);
        case 2:
            // The second region is asked only when the first contains the point.
            return ret(contains(a, r1, r2, sp) && !contains(b, r1, r2, sp) ? 1 : 0);
        default:
            return ret(0);
    }
}

GUEST_FN(f_0008293c) {
    CombinedRegion& c = ref<CombinedRegion>(r0);
    c.head.vtable = gaddr(vt_CombinedRegion);
    shared_release(c.second.ptr, sp);
    shared_release(c.first.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_000829c4) {
    f_0008293c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- set of regions ----

// Contains: some member contains the point, asked in order.
GUEST_FN(f_00082880) {
    const RegionSet& s = ref<RegionSet>(r0);
    if (!s.head.enabled) return ret(0);
    // The walk ends on equality, so end must lie a whole number of 12-byte slots after begin. An
    // empty set contains nothing.
    for (u32 e = s.begin; e != s.end; e += sizeof(SharedSlot)) {
        const u32 region = ref<u32>(e);
        if (region && contains(region, r1, r2, sp)) return ret(1);
    }
    return ret(0);
}

GUEST_FN(f_0008296c) {
    RegionSet& s = ref<RegionSet>(r0);
    s.head.vtable = gaddr(vt_RegionSet);
    for (u32 e = s.begin; e != s.end; e += sizeof(SharedSlot)) cu::shared_release_at(e, sp);
    // The slots live in this array, so it is freed only after each has been released.
    if (s.begin) f_0027e660(s.begin, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_000829fc) {
    f_0008296c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Move and centre getters of the two composite classes: nothing to move, no centre.
GUEST_FN(f_000826c4) { return ret(r0, r1); }
GUEST_FN(f_000826c8) { return ret(0); }
GUEST_FN(f_000826d0) { return ret(0); }
GUEST_FN(f_000826d8) { return ret(r0, r1); }
GUEST_FN(f_000826dc) { return ret(0); }
GUEST_FN(f_000826e4) { return ret(0); }
