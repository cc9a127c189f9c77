// Per-frame culling of a built zone culler: every record is hidden, the zone that holds the
// viewpoint is found, and from it a walk through open portals shows every record, portal and
// dynamic entity whose box meets the camera's view volume. Between frames dynamic entities are
// registered and followed from zone to zone, portals are found at points, and the fade and switch
// groups are shown or hidden by the world.
#include "game/camera/culling/zone_culling.h"

#include "game/camera/culling/cull_containers.h"
#include "game/camera/view/camera_layout.h"
#include "game/camera/view/viewport.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

u8 g_cull_entity_tracking = 1;
u8 g_cull_entity_culling = 1;
u8 g_cull_zone_debug = 0;

namespace {

using namespace cull;

// Library constants: the viewpoint lies this many tuning distances along the player's second
// axis (behind it), with this w; the view volume's first screen corner; the portal margin.
constexpr float kViewpointFactor = -1.0f;
constexpr float kViewpointW = 1.0f;
constexpr float kScreenCorner = 0.0f;
constexpr float kPortalMargin = 0.5f;

constexpr u32 TUNING_VIEWPOINT_DISTANCE = 24;

// A radius no box set from corners has: the entity's bounds operation left the box alone.
constexpr float kNoBounds = -1.0f;

// Entity flag bits the culler reads and writes.
constexpr u32 ENTITY_NEVER_SHOWN = EF_HIDDEN;           // never shown by the zone walk
constexpr u32 ENTITY_SHOWN = EF_VISIBLE;                // shown by culling this frame
constexpr u32 ENTITY_MOVED = EF_AWAKE;                  // its zone is to be found again
constexpr u32 ENTITY_ALWAYS_SHOWN = EF_BEHAVIOUR_MARK;  // shown whatever the culling

ZoneCuller& culler_at(u32 c) { return ref<ZoneCuller>(c); }
CullRecord& rec(u32 r) { return ref<CullRecord>(r); }
CullZone& zone_at(u32 z) { return ref<CullZone>(z); }
u32 box_of(u32 record) { return record + offsetof(CullRecord, box); }

bool record_visible(u32 record) { return record_state(rec(record)) != 0; }
void show(u32 record, u32 sp) { f_00042f1c(record, 1, 0, 0, sp); }
u32 classify(u32 frustum, u32 box, bool pretest, u32 sp) {
    return lo32(f_000428bc(frustum, box, pretest ? 1 : 0, 0, sp));
}

// The scene node of an entity (its model holder's node), or 0.
u32 entity_node(u32 entity) {
    const u32 holder = ref<Entity>(entity).model.ptr.obj;
    return holder ? ref<u32>(holder + 8) : 0;
}

// Shows the record when it is neither shown nor kept out and its box meets the volume.
void show_if_seen(u32 record, u32 frustum, u32 sp) {
    if (rec(record).hidden || record_visible(record)) return;
    if (classify(frustum, box_of(record), true, sp) != BOX_OUTSIDE) show(record, sp);
}

void apply_group(PointerList& group, u32 hidden, u32 alpha, u32 sp) {
    list_each(group, [&](u32 record) {
        rec(record).hidden = u8(hidden);
        if (rec(record).node) f_00058da4(rec(record).node, alpha, 0, 0, sp);
    });
}

}  // namespace

void zone_culler_walk(u32 culler, u32 camera_holder, const Vec4& viewpoint, u32 sp) {
    const u32 zone = lo32(f_00044d10(culler, culler_at(culler).currentZone, gaddr(&viewpoint), 0, sp));
    culler_at(culler).currentZone = zone;
    if (!zone) return;
    ViewFrustum frustum;
    f_00043534(gaddr(&frustum), culler, camera_holder, culler_at(culler).world, sp);
    f_00043844(culler, camera_holder, zone, gaddr(&frustum), sp);
    list_each(culler_at(culler).unzoned, [&](u32 record) { show_if_seen(record, gaddr(&frustum), sp); });
}

// Per-frame update (culler, the world's camera holder).
GUEST_FN(f_00044f0c) {
    const u32 culler = r0;
    list_each(culler_at(culler).records, [&](u32 record) { f_00042f1c(record, 0, 0, 0, sp); });
    f_00044e04(culler, 0, 0, 0, sp);
    const u32 world = culler_at(culler).world;
    const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
    if (!player) {
        culler_at(culler).currentZone = 0;
        return ret(culler);
    }
    const Vec4 position = ref<Vec4>(lo32(vcall(player, EntitySlot::GetPosition, 0, 0, 0, sp)));
    Vec4 axis;
    f_0017ea40(gaddr(&axis), player, 0, 0, sp);
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
    const float back = ref<float>(tuning + TUNING_VIEWPOINT_DISTANCE) * kViewpointFactor;
    const Vec4 viewpoint{position.x + axis.x * back, position.y + axis.y * back, position.z + axis.z * back,
                         kViewpointW};
    zone_culler_walk(culler, r1, viewpoint, sp);
    return ret(culler);
}

// The empty operation the world calls after the update.
GUEST_FN(f_00043530) { return ret(r0); }

// View volume (frustum memory, culler, camera holder, world): the camera's frustum for the whole
// screen.
GUEST_FN(f_00043534) {
    const float w = viewport_width(sp), h = viewport_height(sp);
    const float first[4] = {kScreenCorner, kScreenCorner, 0, 0};
    const float second[4] = {w, h, 0, 0};
    return f_00042580(r0, ref<u32>(r2), gaddr(first), gaddr(second), sp);
}

// Walk from a zone (culler, camera holder, zone, frustum).
GUEST_FN(f_00043844) {
    const u32 culler = r0, holder = r1, zone = r2, frustum = r3;
    const u32 own = zone_at(zone).record;
    if (rec(own).hidden || record_visible(own)) return ret(culler);
    show(own, sp);
    list_each(zone_at(zone).members, [&](u32 record) { show_if_seen(record, frustum, sp); });
    if (g_cull_entity_culling) {
        const auto& entities = zone_at(zone).entities;
        for (u32 i = 0; i < vec_count(entities); i++) {
            const u32 entity = vec_at(entities, i);
            const u32 node = entity_node(entity);
            if ((ref<Entity>(entity).flags & ENTITY_NEVER_SHOWN) || !node ||
                ref<Node>(node).rendering_enabled)
                continue;
            // An entity that gives no bounds (one without a body) leaves the box as it was: it is
            // then seen when its position is, as a box of that single point.
            BoundingBox box{};
            box.radius = kNoBounds;
            call_ind(ref<u32>(ref<u32>(entity) + 4 * EntitySlot::Bounds), gaddr(&box), entity, 0, 0, sp);
            if (box.radius == kNoBounds) {
                const u32 position = lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, sp));
                f_000422e8(gaddr(&box), position, position, 0, sp);
            }
            if (classify(frustum, gaddr(&box), true, sp) == BOX_OUTSIDE) continue;
            f_003674c0(node, 1, 0, 0, sp);
            f_00178014(entity, ENTITY_SHOWN, 1, 0, sp);
        }
    }
    const auto& portals = zone_at(zone).portals;
    for (u32 i = 0; i < vec_count(portals); i++) {
        const auto& portal = ref<CullPortal>(vec_at(portals, i));
        const u32 record = portal.record;
        if (!record || rec(record).hidden || record_visible(record)) continue;
        if (classify(frustum, box_of(record), false, sp) == BOX_OUTSIDE) continue;
        show(record, sp);
        if (portal.open) {
            const u32 behind = portal.zoneA == zone ? portal.zoneB : portal.zoneA;
            if (behind) f_00043844(culler, holder, behind, frustum, sp);
        }
    }
    if (g_cull_zone_debug) f_00041f18(frustum, 0, 0, 0, sp);
    return ret(culler);
}

// Zone that holds a point (culler, start zone or 0, point) -> the zone or 0.
GUEST_FN(f_00044d10) {
    const u32 culler = r0, start = r1, point = r2;
    if (start) {
        if (lo32(f_00041db8(box_of(zone_at(start).record), point, 0, 0, sp)) == BOX_INSIDE) return ret(start);
        ObjectVector neighbours{0, 0, 0, 0};
        f_000466fc(start, gaddr(&neighbours), 1, 0, sp);
        u32 found = 0;
        for (u32 i = 0; i < vec_count(neighbours) && !found; i++)
            if (lo32(f_00046074(vec_at(neighbours, i), point, 0, 0, sp))) found = vec_at(neighbours, i);
        vec_free(neighbours, sp);
        if (found) return ret(found);
    }
    const auto& zones = culler_at(culler).zones;
    for (u32 i = 0; i < vec_count(zones); i++)
        if (lo32(f_00046074(vec_at(zones, i), point, 0, 0, sp))) return ret(vec_at(zones, i));
    return ret(0);
}

// Dynamic entities (culler): each is shown or not as its always-shown bit says, and an entity that
// moved, or has no zone yet, is put into the zone that now holds it.
GUEST_FN(f_00044e04) {
    if (!g_cull_entity_tracking) return ret(r0);
    const u32 culler = r0;
    for (u32 i = 0; i < vec_count(culler_at(culler).dynamicEntities, sizeof(DynamicEntity)); i++) {
        auto pair = [&]() -> DynamicEntity& {
            return ref<DynamicEntity>(culler_at(culler).dynamicEntities.begin + i * sizeof(DynamicEntity));
        };
        const u32 entity = pair().entity;
        const u32 always = (ref<Entity>(entity).flags & ENTITY_ALWAYS_SHOWN) ? 1 : 0;
        if (const u32 node = entity_node(entity)) f_003674c0(node, always, 0, 0, sp);
        f_00178014(entity, ENTITY_SHOWN, always, 0, sp);
        if (pair().zone && !(ref<Entity>(entity).flags & ENTITY_MOVED)) continue;
        f_00178014(entity, ENTITY_MOVED, 0, 0, sp);
        const u32 position = lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, sp));
        const u32 zone = lo32(f_00044d10(culler, culler_at(culler).currentZone, position, 0, sp));
        if (!zone || zone == pair().zone) continue;
        if (pair().zone) f_00045fd4(pair().zone, entity, 0, 0, sp);
        f_00046374(zone, entity, 0, 0, sp);
        pair().zone = zone;
    }
    return ret(culler);
}

// Register a dynamic entity (culler, entity).
GUEST_FN(f_00043c84) {
    const DynamicEntity pair{r1, 0};
    vec_append_bytes(culler_at(r0).dynamicEntities, &pair, sizeof pair, sp);
    return ret(r0);
}

// Unregister (culler, entity): out of its zone and out of the list; an unknown entity changes
// nothing.
GUEST_FN(f_0004379c) {
    auto& v = culler_at(r0).dynamicEntities;
    for (u32 i = 0; i < vec_count(v, sizeof(DynamicEntity)); i++) {
        const auto pair = ref<DynamicEntity>(v.begin + i * sizeof(DynamicEntity));
        if (pair.entity != r1) continue;
        if (pair.zone) f_00045fd4(pair.zone, r1, 0, 0, sp);
        vec_remove_swap(culler_at(r0).dynamicEntities, i, sizeof(DynamicEntity));
        break;
    }
    return ret(r0);
}

// Portal at a point (culler, point) -> the first portal whose thickened box holds it, or 0.
GUEST_FN(f_00043720) {
    const auto& portals = culler_at(r0).portals;
    for (u32 i = 0; i < vec_count(portals); i++) {
        const u32 portal = vec_at(portals, i);
        BoundingBox thick;
        f_00042794(gaddr(&thick), box_of(ref<CullPortal>(portal).record), fbits(kPortalMargin), 1, sp);
        if (lo32(f_00041db8(gaddr(&thick), r1, 0, 0, sp)) == BOX_INSIDE) return ret(portal);
    }
    return ret(0);
}

// Fade group and switch group (culler, hidden byte, alpha).
GUEST_FN(f_00043d40) {
    apply_group(culler_at(r0).fadeGroup, r1 & 0xFF, r2, sp);
    return ret(r0);
}
GUEST_FN(f_00043fd8) {
    apply_group(culler_at(r0).switchGroup, r1 & 0xFF, r2, sp);
    return ret(r0);
}
