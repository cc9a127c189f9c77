// The elements of the visibility system: records (a named scene node, or a bare box, with its
// bounds and visible state), portals (openings between two zones) and zones (a volume with its
// member records, its portals and the dynamic entities inside it).
#include "game/camera/culling/cull_containers.h"
#include "game/camera/culling/cull_tags.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

using namespace cull;

// Library constants of the corner points: c1, c2 and c3.
constexpr float kC1 = 0.0f;
constexpr float kC2 = 1.0f;
constexpr float kC3 = 1.0f;

CullRecord& rec(u32 r) { return ref<CullRecord>(r); }
CullZone& zone_at(u32 z) { return ref<CullZone>(z); }
CullPortal& portal_at(u32 p) { return ref<CullPortal>(p); }

bool holds(const WString& text, const char16_t* tag, u32 length, u32 sp) {
    return s32(lo32(f_00043ce0(gaddr(&text), gaddr(tag), length, 0, sp))) >= 0;
}

u32 allocate_record(u32 sp) {
    return gallocator_aligned(lo32(f_0036fd50(0, 0, 0, 0, sp)), sizeof(CullRecord), 0, 0, 4, 0, sp);
}

void empty_name(WString& w, u32 sp) {
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp);
    w.begin = w.end = wstring_empty_addr();
    w.cap_end = w.begin + 2;
}

u32 other_side(const CullPortal& p, u32 zone) { return p.zoneA == zone ? p.zoneB : p.zoneA; }

}  // namespace

// ---- records ----

// Record from a node (record memory, node, name) -> record: the bounds of the node's subtree in
// its parent's frame; a node whose own name begins with the corner tag gets three more points.
GUEST_FN(f_0004313c) {
    auto& r = rec(r0);
    r.zone = 0;
    const auto& name = ref<WString>(r2);
    r.name = {0, 0, 0, {name.alloc[0], name.alloc[1]}};
    f_0003dbb0(gaddr(&r.name), name.begin, name.end, 0, sp);
    f_000423e8(r0 + offsetof(CullRecord, box), r1, 0, 0, sp);
    auto& k = rec(r0);
    k.visible = 0;
    k.hidden = 0;
    k.node = r1;
    const auto& own = ref<WString>(r1 + offsetof(Object3D, name));
    if (s32(lo32(f_00043ce0(gaddr(&own), gaddr(culltags::kCorner), culltags::length(culltags::kCorner), 0,
                            sp))) == 0) {
        GuestTransform t;
        f_0005c330(gaddr(&t), r1, ref<Node>(r1).parent, 0, sp);
        auto rot = [&](float x, float y, float z) {
            return Vec4{t.rows[0][0] * x + t.rows[0][1] * y + t.rows[0][2] * z,
                        t.rows[1][0] * x + t.rows[1][1] * y + t.rows[1][2] * z,
                        t.rows[2][0] * x + t.rows[2][1] * y + t.rows[2][2] * z, kC1};
        };
        const Vec4 a = rot(kC1 * kC2, kC1 * kC2, kC2);
        const Vec4 b = rot(kC3, kC1 * kC3, kC1 * kC3);
        const Vec4 points[3] = {{a.x + t.origin[0], a.y + t.origin[1], a.z + t.origin[2], kC1},
                                {b.x + t.origin[0], b.y + t.origin[1], b.z + t.origin[2], kC1},
                                {t.origin[0] - b.x, t.origin[1] - b.y, t.origin[2] - b.z, kC1}};
        for (const Vec4& p : points) f_00042138(r0 + offsetof(CullRecord, box), gaddr(&p), 0, 0, sp);
    }
    return ret(r0);
}

// Record from a box (record memory, box) -> record: no name, no node.
GUEST_FN(f_00042f88) {
    auto& r = rec(r0);
    r.zone = 0;
    empty_name(r.name, sp);
    r.box = ref<BoundingBox>(r1);
    r.node = 0;
    r.visible = 0;
    r.hidden = 0;
    return ret(r0);
}

// Visible state (record): the node's rendering switch, or the record's own byte.
GUEST_FN(f_00042e38) { return ret(record_state(rec(r0))); }
GUEST_FN(f_00042f1c) {
    auto& r = rec(r0);
    if (r.node)
        f_003674c0(r.node, r1 & 0xFF, 0, 0, sp);
    else
        r.visible = u8(r1);
    return ret(r0);
}

GUEST_FN(f_00042f34) {
    f_00042078(r0 + offsetof(CullRecord, box), r1, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00042f3c) {
    f_00042138(r0 + offsetof(CullRecord, box), r1, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00042f44) {
    f_000421f8(r0 + offsetof(CullRecord, box), r1, r2, 0, sp);
    return ret(r0);
}

// Find a tag (text, UTF-16 literal, length) -> index or -1.
GUEST_FN(f_00043010) { return f_00043ce0(r0, r1, r2, 0, sp); }

// Extension test (record): 1 when the name holds the extension tag and not its exclusion.
GUEST_FN(f_00043070) {
    const auto& name = rec(r0).name;
    if (holds(name, culltags::kExtensionExclusion, culltags::length(culltags::kExtensionExclusion), sp))
        return ret(0);
    return ret(holds(name, culltags::kExtension, culltags::length(culltags::kExtension), sp) ? 1 : 0);
}

// ---- portals ----

// Closed portal (portal memory, record) -> portal.
GUEST_FN(f_00043344) {
    portal_at(r0) = {0, {0, 0, 0}, r1, 0, 0};
    return ret(r0);
}

// Automatic portal (portal memory, box, zone A, zone B) -> portal: open, with a record of its own.
GUEST_FN(f_00043428) {
    const u32 record = allocate_record(sp);
    if (record) f_00042f88(record, r1, 0, 0, sp);
    portal_at(r0) = {1, {0, 0, 0}, record, r2, r3};
    vec_append(zone_at(r2).portals, r0, sp);
    vec_append(zone_at(r3).portals, r0, sp);
    return ret(r0);
}

GUEST_FN(f_0004335c) {
    portal_at(r0).open = u8(r1);
    return ret(r0);
}

// Other side (portal, zone).
GUEST_FN(f_00043364) { return ret(other_side(portal_at(r0), r1)); }

// Link (portal, zone A, zone B).
GUEST_FN(f_000433fc) {
    portal_at(r0).zoneA = r1;
    portal_at(r0).zoneB = r2;
    vec_append(zone_at(r1).portals, r0, sp);
    vec_append(zone_at(r2).portals, r0, sp);
    return ret(r0);
}

// Grow both zones' boxes to the portal's centre (portal) -> 1, or 0 without two zones.
GUEST_FN(f_000433a8) {
    const auto& p = portal_at(r0);
    if (!p.zoneA || !p.zoneB) return ret(0);
    const Vec4 centre = rec(p.record).box.centre;
    f_00042f3c(zone_at(p.zoneA).record, gaddr(&centre), 0, 0, sp);
    f_00042f3c(zone_at(portal_at(r0).zoneB).record, gaddr(&centre), 0, 0, sp);
    return ret(1);
}

// ---- zones ----

// Zone (zone memory, record) -> zone.
GUEST_FN(f_00045f98) {
    auto& z = zone_at(r0);
    z.record = r1;
    list_init(z.members);
    list_init(z.extensions);
    z.portals = {0, 0, 0, 0};
    z.entities = {0, 0, 0, 0};
    return ret(r0);
}

// Add a member (zone, record).
GUEST_FN(f_000463bc) {
    list_append(zone_at(r0).members, r1, sp);
    rec(r1).zone = r0;
    if (lo32(f_00043070(r1, 0, 0, 0, sp))) list_append(zone_at(r0).extensions, r1, sp);
    return ret(r0);
}

// Remove a member (zone, record): every node of it; it no longer names this zone as its own.
GUEST_FN(f_00046150) {
    list_remove(zone_at(r0).members, r1, sp);
    list_remove(zone_at(r0).extensions, r1, sp);
    if (rec(r1).zone == r0) rec(r1).zone = 0;
    return ret(r0);
}

// Point test (zone, point) -> 1 inside the zone's box or an extension record's box.
GUEST_FN(f_00046074) {
    const u32 box = zone_at(r0).record + offsetof(CullRecord, box);
    if (lo32(f_00041db8(box, r1, 0, 0, sp)) == BOX_INSIDE) return ret(1);
    const auto& ext = zone_at(r0).extensions;
    for (u32 n = ext.first; n != gaddr(&ext); n = node_at(n).next)
        if (lo32(f_00041db8(node_at(n).value + offsetof(CullRecord, box), r1, 0, 0, sp)) == BOX_INSIDE)
            return ret(1);
    return ret(0);
}

// Joined (zone, other zone) -> 1 when a portal of the zone leads to the other.
GUEST_FN(f_000460d0) {
    const auto& v = zone_at(r0).portals;
    for (u32 i = 0; i < vec_count(v); i++)
        if (other_side(portal_at(vec_at(v, i)), r0) == r1) return ret(1);
    return ret(0);
}

// Neighbours (zone, output vector, open-only flag): the zone behind each portal, in order.
GUEST_FN(f_000466fc) {
    auto& out = ref<ObjectVector>(r1);
    out.end = out.begin;
    const auto& v = zone_at(r0).portals;
    vec_reserve(out, vec_count(v), 4, sp);
    for (u32 i = 0; i < vec_count(zone_at(r0).portals); i++) {
        const auto& p = portal_at(vec_at(zone_at(r0).portals, i));
        if ((r2 & 0xFF) && !p.open) continue;
        vec_append(out, other_side(p, r0), sp);
    }
    return ret(r1);
}

GUEST_FN(f_0004621c) {
    vec_append(zone_at(r0).portals, r1, sp);
    return ret(r0);
}

// Entities inside the zone: append / remove the first occurrence.
GUEST_FN(f_00046374) {
    vec_append(zone_at(r0).entities, r1, sp);
    return ret(r0);
}
GUEST_FN(f_00045fd4) {
    auto& v = zone_at(r0).entities;
    for (u32 i = 0; i < vec_count(v); i++)
        if (vec_at(v, i) == r1) {
            vec_remove_swap(v, i);
            break;
        }
    return ret(r0);
}

// Merge zone B into zone A (zone A, zone B): B's record and members join A, A's box takes in B's.
GUEST_FN(f_00046474) {
    const u32 a = r0, b = r1;
    const u32 b_record = zone_at(b).record;
    f_000463bc(a, b_record, 0, 0, sp);
    f_00042f34(zone_at(a).record, b_record + offsetof(CullRecord, box), 0, 0, sp);
    rec(b_record).zone = a;
    list_each(zone_at(b).members, [&](u32 r) { rec(r).zone = a; });
    if (a != b) {
        list_merge(zone_at(a).members, zone_at(b).members);
        list_merge(zone_at(a).extensions, zone_at(b).extensions);
    }
    return ret(a);
}

// Small operations of the zone code's tables.
GUEST_FN(f_00046808) { return ret(r0); }
GUEST_FN(f_0004680c) { return ret(0); }
GUEST_FN(f_00046814) { return ret(0); }
GUEST_FN(f_0004681c) { return ret(0); }
