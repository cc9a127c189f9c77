// The zone culler of a level, built from named nodes: the scanner turns every node the level
// places into a record and, by the tags in its name, into an object, a portal, a zone or a plain
// record; the build merges nested zones, applies the level's zone-control descriptions, links
// portals to zones, adds automatic portals where zones overlap and places the remaining records.
//
// A level's scene is outside input: a zone without the bounds child its tag asks for keeps the
// bounds of its own subtree, and portals dropped from their role and zones merged away are freed.
#include "game/camera/culling/cull_containers.h"
#include "game/camera/culling/cull_tags.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

using namespace cull;

// Library margins: portals are thickened by the first along their thinnest axis before they are
// linked; zones are enlarged by the second on every axis to find where they overlap.
constexpr float kPortalMargin = 0.5f;
constexpr float kOverlapMargin = 0.25f;

constexpr u32 PLACE_CENTRE = 0;
constexpr u32 PLACE_OVERLAP = 1;
constexpr u32 PASS_INITIAL = 0;
constexpr u32 PASS_LATE = 1;

// Level node description fields: its parameter block of three texts.
constexpr u32 DESCRIPTION_PARAMETERS = 288;
constexpr u32 PARAMETER_KIND = 0, PARAMETER_FIRST = 20, PARAMETER_SECOND = 40;

ZoneCuller& culler_at(u32 c) { return ref<ZoneCuller>(c); }
CullRecord& rec(u32 r) { return ref<CullRecord>(r); }
CullZone& zone_at(u32 z) { return ref<CullZone>(z); }
u32 box_of(u32 record) { return record + offsetof(CullRecord, box); }
u32 zone_box(u32 zone) { return box_of(zone_at(zone).record); }

u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }
u32 allocate(u32 size, u32 sp) { return gallocator_aligned(default_allocator(sp), size, 0, 0, 4, 0, sp); }
void release(u32 block, u32 sp) {
    if (block) gallocator_free(default_allocator(sp), block, 0, sp);
}

template <unsigned N>
bool holds(u32 text, const char16_t (&tag)[N], u32 sp) {
    return s32(lo32(f_00043ce0(text, gaddr(tag), N - 1, 0, sp))) >= 0;
}
template <unsigned N>
bool equals(u32 text, const char16_t (&literal)[N]) {
    const auto& w = ref<WString>(text);
    if (wstring_length(w) != N - 1) return false;
    for (unsigned i = 0; i < N - 1; i++)
        if (ref<u16>(w.begin + 2 * i) != literal[i]) return false;
    return true;
}
bool same_text(const WString& a, const WString& b, u32 sp) {
    return lo32(f_000522cc(gaddr(&a), gaddr(&b), 0, 0, sp)) != 0;
}

u32 box_test(u32 a, u32 b, u32 sp) { return lo32(f_00041e30(a, b, 0, 0, sp)); }

// The bounds of a node's subtree in the frame of `reference`; a subtree without meshes gives the
// point box at the node's origin.
void subtree_box_in(u32 box, u32 node, u32 reference, u32 sp) {
    GuestTransform t;
    f_0005c330(gaddr(&t), node, reference, 0, sp);
    Vec4 lo{0, 0, 0, 0}, hi{0, 0, 0, 0};
    f_00058b94(gaddr(&lo), gaddr(&hi), node, node, sp);
    Vec4 out_lo, out_hi;
    f_00041f1c(gaddr(&lo), gaddr(&hi), gaddr(&t), gaddr(&out_lo), StackArgs(sp, {gaddr(&out_hi)}).sp);
    f_000421f8(box, gaddr(&out_lo), gaddr(&out_hi), 0, sp);
}

// A named descendant of a node, or 0.
template <unsigned N>
u32 find_child(u32 node, const char16_t (&name)[N], u32 sp) {
    WString text{};
    f_00348210(gaddr(&text.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&text), gaddr(name), gaddr(name) + 2 * (N - 1), 0, sp);
    const u32 found = lo32(f_00058e54(gaddr(&text), node, 0, 0, sp));
    f_00048dc4(gaddr(&text), 0, 0, 0, sp);
    return found;
}

// The zone's box from the bounds children its tags ask for, in the frame of the zone node's
// parent; with a child missing the zone keeps the bounds of its own subtree.
void set_zone_box(u32 zone, u32 tags, u32 sp) {
    const u32 record = zone_at(zone).record;
    const u32 node = rec(record).node;
    if (!node) return;
    const u32 parent = ref<Node>(node).parent;
    if (holds(tags, culltags::kSingleBounds, sp)) {
        if (const u32 child = find_child(node, culltags::kBoundsChild, sp))
            subtree_box_in(box_of(record), child, parent, sp);
    } else if (holds(tags, culltags::kPairedBounds, sp)) {
        const u32 a = find_child(node, culltags::kBoundsChildA, sp);
        const u32 b = find_child(node, culltags::kBoundsChildB, sp);
        if (a && b) {
            BoundingBox first, second;
            subtree_box_in(gaddr(&first), a, parent, sp);
            subtree_box_in(gaddr(&second), b, parent, sp);
            f_00042078(gaddr(&first), gaddr(&second), 0, 0, sp);
            f_000421f8(box_of(record), gaddr(&first.min), gaddr(&first.max), 0, sp);
        }
    }
}

// Places the unzoned records in centre mode; those a zone takes leave the list.
void replace_unzoned(u32 culler, u32 mode, u32 search, u32 sp, bool* took_any = nullptr) {
    auto& unzoned = culler_at(culler).unzoned;
    for (u32 n = unzoned.first; n != gaddr(&unzoned);) {
        const u32 next = node_at(n).next;
        const u32 record = node_at(n).value;
        if (lo32(f_000457a0(culler, record, mode, search, sp))) {
            list_unlink(n);
            heap_delete(n, sp);
            if (took_any) *took_any = true;
        }
        n = next;
    }
}

void free_zone(u32 zone, u32 sp) {
    auto& z = zone_at(zone);
    list_clear(z.members, sp);
    list_clear(z.extensions, sp);
    vec_free(z.portals, sp);
    vec_free(z.entities, sp);
    release(zone, sp);
}

void free_record(u32 record, u32 sp) {
    f_00048dc4(record + offsetof(CullRecord, name), 0, 0, 0, sp);
    release(record, sp);
}

// Removes zone `index` from the zone vector, keeping the order of the others.
void erase_zone_keep_order(ObjectVector& zones, u32 index) {
    const u32 at = zones.begin + 4 * index;
    std::memmove(ptr<void>(at), ptr<void>(at + 4), zones.end - at - 4);
    zones.end -= 4;
}

// Merges nested zones until a whole scan merges nothing; a zone merged away is freed.
void merge_nested_zones(u32 culler, u32 sp) {
    for (bool merged = true; merged;) {
        merged = false;
        auto& zones = culler_at(culler).zones;
        for (u32 i = 0; i < vec_count(zones) && !merged; i++)
            for (u32 j = 0; j < vec_count(zones) && !merged; j++) {
                if (i == j) continue;
                const u32 zi = vec_at(zones, i), zj = vec_at(zones, j);
                if (box_test(zone_box(zi), zone_box(zj), sp) == BOX_INSIDE) {
                    f_00046474(zi, zj, 0, 0, sp);
                    erase_zone_keep_order(culler_at(culler).zones, j);
                    free_zone(zj, sp);
                    merged = true;
                } else if (box_test(zone_box(zj), zone_box(zi), sp) == BOX_INSIDE) {
                    f_00046474(zj, zi, 0, 0, sp);
                    erase_zone_keep_order(culler_at(culler).zones, i);
                    free_zone(zi, sp);
                    merged = true;
                }
            }
    }
}

// Links every named portal to the first two zones its thickened box touches; a portal touching
// fewer becomes an unzoned object and is freed.
void link_named_portals(u32 culler, u32 sp) {
    auto& portals = culler_at(culler).portals;
    for (u32 k = 0; k < vec_count(portals);) {
        const u32 portal = vec_at(portals, k);
        const u32 record = ref<CullPortal>(portal).record;
        BoundingBox thick;
        f_00042794(gaddr(&thick), box_of(record), fbits(kPortalMargin), 1, sp);
        u32 found[2] = {0, 0};
        u32 count = 0;
        const auto& zones = culler_at(culler).zones;
        for (u32 i = 0; i < vec_count(zones) && count < 2; i++)
            if (box_test(zone_box(vec_at(zones, i)), gaddr(&thick), sp) != BOX_OUTSIDE)
                found[count++] = vec_at(zones, i);
        if (count == 2) {
            f_000433fc(portal, found[0], found[1], 0, sp);
            k++;
            continue;
        }
        auto& c = culler_at(culler);
        if (!list_contains(c.unzoned, record)) list_append(c.unzoned, record, sp);
        vec_remove_swap(culler_at(culler).portals, k);
        release(portal, sp);
    }
}

// An open automatic portal wherever two zones not yet joined overlap (enlarged), unless one lies
// strictly inside the other.
void add_automatic_portals(u32 culler, u32 sp) {
    for (u32 i = 0; i < vec_count(culler_at(culler).zones); i++) {
        const u32 z = vec_at(culler_at(culler).zones, i);
        BoundingBox ze;
        f_00042794(gaddr(&ze), zone_box(z), fbits(kOverlapMargin), 0, sp);
        for (u32 j = 0; j < vec_count(culler_at(culler).zones); j++) {
            const u32 w = vec_at(culler_at(culler).zones, j);
            if (w == z || lo32(f_000460d0(z, w, 0, 0, sp))) continue;
            BoundingBox we;
            f_00042794(gaddr(&we), zone_box(w), fbits(kOverlapMargin), 0, sp);
            if (box_test(gaddr(&ze), gaddr(&we), sp) != BOX_CROSSING) continue;
            BoundingBox opening;
            f_000422fc(gaddr(&opening), gaddr(&ze), gaddr(&we), 0, sp);
            const u32 portal = allocate(sizeof(CullPortal), sp);
            if (!portal) continue;
            f_00043428(portal, gaddr(&opening), z, w, sp);
            vec_append(culler_at(culler).portals, portal, sp);
            if (const u32 record = ref<CullPortal>(portal).record)
                list_append(culler_at(culler).records, record, sp);
        }
    }
}

// Zone-control pass (culler, mode: initial or late).
void zone_control_pass(u32 culler, u32 mode, u32 sp) {
    auto& controls = culler_at(culler).controls;
    for (u32 n = controls.first; n != gaddr(&controls); n = ref<ControlListNode>(n).next) {
        const u32 description = ref<ControlListNode>(n).description.ptr.obj;
        if (!description) continue;
        const u32 params = ref<u32>(description + DESCRIPTION_PARAMETERS);
        if (!params) continue;
        const u32 kind = params + PARAMETER_KIND, first = params + PARAMETER_FIRST,
                  second = params + PARAMETER_SECOND;
        if (equals(kind, culltags::kAttachKind)) {
            if (mode == PASS_LATE && !holds(first, culltags::kAttachFilter, sp)) continue;
            u32 found = 0;
            list_each(culler_at(culler).records, [&](u32 r) {
                if (!found && rec(r).node && same_text(rec(r).name, ref<WString>(first), sp)) found = r;
            });
            if (!found) continue;
            const u32 zone = lo32(f_00044180(culler, second, 0, 0, sp));
            if (!zone) continue;
            f_000463bc(zone, found, 0, 0, sp);
            list_remove_first(culler_at(culler).unzoned, found, sp);
        } else if (equals(kind, culltags::kMergeKind) && mode == PASS_INITIAL) {
            const u32 from = lo32(f_00044180(culler, first, 0, 0, sp));
            const u32 into = lo32(f_00044180(culler, second, 0, 0, sp));
            if (!from || !into || from == into) continue;
            f_00046474(into, from, 0, 0, sp);
            auto& zones = culler_at(culler).zones;
            for (u32 i = 0; i < vec_count(zones); i++)
                if (vec_at(zones, i) == from) {
                    vec_remove_swap(zones, i);
                    free_zone(from, sp);
                    break;
                }
        }
    }
}

}  // namespace

// Empty culler (culler memory).
GUEST_FN(f_000434ac) {
    auto& c = culler_at(r0);
    c.world = 0;
    c.portals = c.zones = c.dynamicEntities = {0, 0, 0, 0};
    c.currentZone = 0;
    c.built = 0;
    for (PointerList* l : {&c.unzoned, &c.records, &c.controls, &c.switchGroup, &c.fadeGroup}) list_init(*l);
    return ret(r0);
}

GUEST_FN(f_00043528) {
    culler_at(r0).world = r1;
    return ret(r0);
}

// Scanner (culler, tag text, record name, node) -> the new record, or 0 for an ignored node.
GUEST_FN(f_00045ab4) {
    const u32 culler = r0, tags = r1, name = r2, node = r3;
    if (holds(tags, culltags::kIgnore1, sp) || holds(tags, culltags::kIgnore2, sp) ||
        holds(tags, culltags::kIgnore3, sp))
        return ret(0);
    const u32 record = allocate(sizeof(CullRecord), sp);
    if (!record) return ret(0);
    f_0004313c(record, node, name, 0, sp);

    const bool object = (holds(tags, culltags::kObject1, sp) && !holds(tags, culltags::kObject1Veto, sp)) ||
                        holds(tags, culltags::kObject2, sp) || holds(tags, culltags::kObject3, sp) ||
                        holds(tags, culltags::kObject4, sp);
    if (object) {
        f_000457a0(culler, record, PLACE_CENTRE, 0, sp);
        if (holds(tags, culltags::kSwitchGroup, sp)) {
            list_append(culler_at(culler).switchGroup, record, sp);
            rec(record).hidden = 1;
        }
        if (holds(tags, culltags::kFadeGroup, sp)) {
            list_append(culler_at(culler).fadeGroup, record, sp);
            rec(record).hidden = 1;
        }
    } else if (holds(tags, culltags::kPortal, sp) && !holds(tags, culltags::kPortalVeto, sp)) {
        const u32 portal = allocate(sizeof(CullPortal), sp);
        if (portal) {
            f_00043344(portal, record, 0, 0, sp);
            vec_append(culler_at(culler).portals, portal, sp);
            if (holds(tags, culltags::kOpen1, sp) || holds(tags, culltags::kOpen2, sp))
                ref<CullPortal>(portal).open = 1;
        }
    } else if (holds(tags, culltags::kZone1, sp) || holds(tags, culltags::kZone2, sp)) {
        const u32 zone = allocate(sizeof(CullZone), sp);
        if (zone) {
            f_00045f98(zone, record, 0, 0, sp);
            vec_append(culler_at(culler).zones, zone, sp);
            set_zone_box(zone, tags, sp);
            replace_unzoned(culler, PLACE_CENTRE, 0, sp);
        }
    }
    list_append(culler_at(culler).records, record, sp);
    return ret(record);
}

// Placement (culler, record, mode, search-members flag) -> 1 when a zone took the record; else the
// record waits in the unzoned list.
GUEST_FN(f_000457a0) {
    const u32 culler = r0, record = r1, mode = r2;
    const bool search = (r3 & 0xFF) != 0;
    bool taken = false;
    const auto& zones = culler_at(culler).zones;
    for (u32 i = 0; i < vec_count(zones); i++) {
        const u32 zone = vec_at(zones, i);
        bool takes;
        if (mode == PLACE_CENTRE) {
            takes = lo32(f_00041db8(zone_box(zone), box_of(record) + offsetof(BoundingBox, centre), 0, 0,
                                    sp)) == BOX_INSIDE;
        } else {
            takes = box_test(zone_box(zone), box_of(record), sp) != BOX_OUTSIDE;
            if (!takes && search) {
                const auto& members = zone_at(zone).members;
                for (u32 n = members.first; n != gaddr(&members) && !takes; n = node_at(n).next)
                    takes = box_test(box_of(node_at(n).value), box_of(record), sp) != BOX_OUTSIDE;
            }
        }
        if (takes) {
            f_000463bc(zone, record, 0, 0, sp);
            taken = true;
        }
    }
    if (taken) return ret(1);
    auto& unzoned = culler_at(culler).unzoned;
    if (!list_contains(unzoned, record)) list_append(unzoned, record, sp);
    return ret(0);
}

// Build (culler).
GUEST_FN(f_00045998) {
    const u32 culler = r0;
    if (culler_at(culler).built) {
        zone_control_pass(culler, PASS_LATE, sp);
        return ret(culler);
    }
    merge_nested_zones(culler, sp);
    zone_control_pass(culler, PASS_INITIAL, sp);
    link_named_portals(culler, sp);
    add_automatic_portals(culler, sp);
    for (bool took = true; took && !list_empty(culler_at(culler).unzoned);) {
        took = false;
        replace_unzoned(culler, PLACE_OVERLAP, 1, sp, &took);
    }
    const auto& portals = culler_at(culler).portals;
    for (u32 k = 0; k < vec_count(portals); k++) f_000433a8(vec_at(portals, k), 0, 0, 0, sp);
    culler_at(culler).built = 1;
    return ret(culler);
}

// Zone-control pass (culler, mode).
GUEST_FN(f_00044390) {
    zone_control_pass(r0, r1, sp);
    return ret(r0);
}

// Zone-control description (culler, shared pointer of a level node description): a counted copy
// joins the list.
GUEST_FN(f_00044880) {
    const u32 n = heap_new(sizeof(ControlListNode), sp);
    if (!n) return ret(r0);
    auto& node = ref<ControlListNode>(n);
    shared_copy(node.description.ptr, ref<SharedPtr>(r1));
    node.description.unused = 0;
    list_link_before(gaddr(&culler_at(r0).controls), n);
    return ret(r0);
}

// Remove a record (culler, record): out of every list and zone, then freed.
GUEST_FN(f_0004508c) {
    auto& c = culler_at(r0);
    list_remove(c.records, r1, sp);
    list_remove(culler_at(r0).unzoned, r1, sp);
    list_remove(culler_at(r0).switchGroup, r1, sp);
    list_remove(culler_at(r0).fadeGroup, r1, sp);
    const auto& zones = culler_at(r0).zones;
    for (u32 i = 0; i < vec_count(zones); i++) f_00046150(vec_at(zones, i), r1, 0, 0, sp);
    free_record(r1, sp);
    return ret(r0);
}

// Zone by name (culler, name) -> the zone whose own record has the name, else the owning zone of
// the first record of that name, else 0.
GUEST_FN(f_00044180) {
    const auto& name = ref<WString>(r1);
    const auto& zones = culler_at(r0).zones;
    for (u32 i = 0; i < vec_count(zones); i++)
        if (same_text(rec(zone_at(vec_at(zones, i)).record).name, name, sp)) return ret(vec_at(zones, i));
    const auto& records = culler_at(r0).records;
    for (u32 n = records.first; n != gaddr(&records); n = node_at(n).next)
        if (same_text(rec(node_at(n).value).name, name, sp)) return ret(rec(node_at(n).value).zone);
    return ret(0);
}

// First half of the destruction (culler): portals, zones and records freed, the culler back to
// unbuilt.
GUEST_FN(f_00043d80) {
    auto& c = culler_at(r0);
    for (u32 i = 0; i < vec_count(c.portals); i++) release(vec_at(c.portals, i), sp);
    for (u32 i = 0; i < vec_count(culler_at(r0).zones); i++) free_zone(vec_at(culler_at(r0).zones, i), sp);
    list_each(culler_at(r0).records, [&](u32 record) { free_record(record, sp); });
    auto& k = culler_at(r0);
    for (PointerList* l : {&k.records, &k.unzoned, &k.switchGroup, &k.fadeGroup}) list_clear(*l, sp);
    k.portals.end = k.portals.begin;
    k.zones.end = k.zones.begin;
    k.currentZone = 0;
    k.built = 0;
    return ret(r0);
}

// Destruction (culler).
GUEST_FN(f_00044250) {
    f_00043d80(r0, 0, 0, 0, sp);
    auto& controls = culler_at(r0).controls;
    for (u32 n = controls.first; n != gaddr(&controls);) {
        const u32 next = ref<ControlListNode>(n).next;
        shared_release(ref<ControlListNode>(n).description.ptr, sp);
        heap_delete(n, sp);
        n = next;
    }
    auto& c = culler_at(r0);
    c.controls.first = c.controls.last = gaddr(&c.controls);
    vec_free(c.portals, sp);
    vec_free(c.zones, sp);
    vec_free(c.dynamicEntities, sp);
    return ret(r0);
}
