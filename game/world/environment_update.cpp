// The level environment's frame: world time, fog and camera planes, marker fades, facing points,
// flickering nodes, proximity fades, the fade layer, scrolling textures, area and atlas
// animations; the fade layer's value; the scrolling-texture records; the area visibility pass.
#include "game/world/environment_update.h"

#include <cmath>
#include <cstdlib>

#include "game/scene/scene_types.h"
#include "game/world/level_records.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "protos.h"

u8 g_area_culling = 1;

namespace {

using namespace world_k;
using world::at;

constexpr u32 CAMERA_POSITION = 8;  // the game camera's position: three floats
constexpr u32 MODE_CAMERA_OVERRIDE = 4;
constexpr u32 T_NEAR_INNER = 876, T_NEAR_OUTER = 880, T_INNER = 852, T_OUTER = 856;
constexpr u32 T_FAR_START = 860, T_FAR_END = 864, T_FOG_BAND = 928, T_MARKER_FADE = 980;
constexpr u32 T_FACING_INNER = 996, T_FACING_OUTER = 1000;
constexpr u32 SCROLL_UNIT = 0;

template <typename T>
T& record(const ObjectVector& v, u32 i) {
    return ref<T>(cu::slot_at(v, i).ptr.obj);
}
float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float dist2(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return dot(d, d);
}
float ticker_value(const FixedStepTicker& t, u32 sp) { return asf(lo32(f_00064bd4(gaddr(&t), 0, 0, 0, sp))); }
float larger(float a, float b) { return a > b ? a : b; }

// The alpha of a proximity fade at squared distance v.
float proximity_alpha(float v, float inner, float outer, const world_env::ProximityRamp& r) {
    if (v < inner) return FADE_HIDDEN;
    if (v < outer) return (v - inner) / (outer - inner);
    if (v < r.farStart) return FADE_SHOWN;
    if (v < r.farEnd) return ENV_FULL - (v - r.farStart) / (r.farEnd - r.farStart);
    return FADE_HIDDEN;
}

// The period of one scroll axis in milliseconds: 0 when the speed gives none.
s32 scroll_period(float speed) {
    const s64 p = arm_f2iz(SCROLL_SCALE / speed);
    return s32(p < 0 ? (-p > INT32_MAX ? INT32_MAX : -p) : p);
}
float scroll_phase(s32 time, s32 period) { return period ? float(time % period) / float(period) : ENV_ZERO; }

}  // namespace

namespace world_env {

void fade_markers(const ObjectVector& markers, s32 dt, s32 duration) {
    for (u32 i = 0; i < cu::slot_vector_size(markers); i++) {
        LevelMarker& m = record<LevelMarker>(markers, i);
        if (m.shown && m.fadeTime < duration) {
            m.fadeTime = m.fadeTime + dt < duration ? m.fadeTime + dt : duration;
        } else if (!m.shown && m.fadeTime > 0) {
            m.fadeTime = m.fadeTime - dt > 0 ? m.fadeTime - dt : 0;
        } else {
            continue;
        }
        // A duration that is not positive shows or hides at once instead of dividing by it.
        m.ratio = duration > 0 ? float(m.fadeTime) / float(duration) : (m.shown ? ENV_FULL : ENV_ZERO);
    }
}

void light_facing_points(const ObjectVector& points, const float c[3], const float f[3], const float s[3],
                         float inner, float outer) {
    for (u32 i = 0; i < cu::slot_vector_size(points); i++) {
        FacingPoint& q = record<FacingPoint>(points, i);
        const float to_camera[3] = {c[0] - q.position[0], c[1] - q.position[1], c[2] - q.position[2]};
        const float d = std::sqrt(dot(to_camera, to_camera));
        if (!(d < outer)) {
            q.intensity = ENV_ZERO;
            continue;
        }
        const float o = d <= inner ? ENV_FULL : ENV_FULL - (d - inner) * ENV_FULL / (outer - inner);
        const float v = ENV_FULL - std::fabs(dot(q.axis, f));
        q.intensity = o * v;
        q.side = dot(s, to_camera) < 0.0f ? 1 : 0;
    }
}

void flicker(const ObjectVector& nodes, s32 dt, u32 sp) {
    for (u32 i = 0; i < cu::slot_vector_size(nodes); i++) {
        SharedPtr held{};
        shared_copy(held, cu::slot_at(nodes, i).ptr);
        FlickerNode& n = ref<FlickerNode>(held.obj);
        n.elapsed += dt;
        if (n.elapsed > n.period) {
            const s32 bucket = arm_f2iz(asf(lo32(f_00230c80(0, 0, 0, 0, sp))) * FLICKER_SCALE);
            n.elapsed = 0;
            n.off = bucket <= 29 ? 1 : 0;
            n.period = bucket <= 29 ? 1200 : bucket <= 39 ? 300 : bucket <= 69 ? 200 : 100;
        }
        float brightness = ENV_ZERO;
        if (!n.off) {
            const s32 h = n.period / 2;
            if (h > 0)
                brightness =
                    n.elapsed <= h ? float(n.elapsed) / float(h) : ENV_FULL - float(n.elapsed - h) / float(h);
        }
        f_00058da4(n.node, fbits(brightness), 0, 0, sp);
        shared_release(held, sp);
    }
}

void fade_by_proximity(const ObjectVector& fades, const float p[3], const ProximityRamp& ramp, u32 sp) {
    for (u32 i = 0; i < cu::slot_vector_size(fades); i++) {
        ProximityFade& r = record<ProximityFade>(fades, i);
        float v = ramp.farEnd;
        const float d2 = dist2(p, r.position);
        if (r.pointKind) {
            v = d2 < v ? d2 : v;
        } else if (d2 < PLANAR_RADIUS2) {
            // The plane through the mesh whose normal is the mesh's local z axis.
            alignas(16) float axis[4], point[4], projected[4];
            for (int k = 0; k < 3; k++)
                axis[k] = r.rotation[k][0] * ENV_ZERO + r.rotation[k][1] * ENV_ZERO + r.rotation[k][2];
            axis[3] = point[3] = ENV_ZERO;
            for (int k = 0; k < 3; k++) point[k] = p[k];
            f_002306f8(gaddr(projected), gaddr(point), gaddr(axis), gaddr(r.position), sp);
            const float e = dist2(p, projected);
            v = e < v ? e : v;
        }
        const float inner = r.nearKind ? ramp.nearInner : ramp.inner;
        const float outer = r.nearKind ? ramp.nearOuter : ramp.outer;
        const float alpha = proximity_alpha(v, inner, outer, ramp);
        if (alpha != r.alpha) {
            f_003674c0(r.mesh, alpha > 0.0f ? 1 : 0, 0, 0, sp);
            f_00367498(r.mesh, fbits(alpha), 0, 0, sp);
            r.alpha = alpha;
        }
    }
}

void scroll_textures(const ObjectVector& scrolls, s32 time, u32 sp) {
    for (u32 i = 0; i < cu::slot_vector_size(scrolls); i++) {
        const TextureScroll& t = record<TextureScroll>(scrolls, i);
        const float x = scroll_phase(time, scroll_period(t.uSpeed));
        const float y = scroll_phase(time, scroll_period(t.vSpeed));
        f_0036bc00(t.texture, fbits(x), fbits(y), fbits(ENV_ZERO), sp);
    }
}

}  // namespace world_env

// Environment update (world, ms).
GUEST_FN(f_00223b14) {
    const u32 w = r0;
    const s32 dt = s32(r1);
    GameWorld& g = at(w);
    g.elapsedTime += dt;

    // The target's frame: its position, and the forward and side axes of its body's rotation.
    alignas(16) float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const u32 target = g.target.ptr.obj;
    if (target) {
        const float* p = ptr<float>(lo32(vcall(target, EntitySlot::GetPosition, 0, 0, 0, sp)));
        for (int k = 0; k < 4; k++) frame[12 + k] = p[k];
        if (const u32 body = world::entity(target).body.ptr.obj)
            for (int row = 0; row < 3; row++) body_basis_row(body, row, gaddr(&frame[4 * row]));
    }
    const float* p = &frame[12];
    float f[3], s[3];
    for (int k = 0; k < 3; k++) {
        const float* row = &frame[4 * k];
        f[k] = row[0] * ENV_ZERO + row[1] * ENV_ZERO + row[2];
        s[k] = row[0] + row[1] * ENV_ZERO + row[2] * ENV_ZERO;
    }
    const u32 camera = g.gameCamera.ptr.obj;
    float c[3] = {0, 0, 0};
    if (camera)
        for (int k = 0; k < 3; k++) c[k] = ref<float>(camera + CAMERA_POSITION + 4 * k);

    u32 tuning = 0;
    auto tuned = [&](u32 offset) -> u32 {
        if (!tuning) tuning = world::tuning(sp);
        return tuning + offset;
    };

    // Fog and camera planes, unless the level mode holds the camera's planes.
    const u32 mode = g.levelMode.ptr.obj;
    if (mode && lo32(vcall(mode, MODE_CAMERA_OVERRIDE, gaddr(frame), camera, 0, sp)) == 1) {
        if (camera) f_0003dd7c(camera, fbits(g.nearPlane), fbits(g.farPlane), 0, sp);
    } else {
        f_00064d1c(gaddr(&g.fogTickerA), u32(dt), 0, 0, sp);
        f_00064d1c(gaddr(&g.fogTickerB), u32(dt), 0, 0, sp);
        const float a = ticker_value(g.fogTickerA, sp), b = ticker_value(g.fogTickerB, sp);
        if (g.fogA) f_003621ac(g.fogA, fbits(a), fbits(b), 0, sp);
        const float band = ref<float>(tuned(T_FOG_BAND));
        if (g.fogB) f_003621ac(g.fogB, fbits(larger(a, b - band)), fbits(b), 0, sp);
        if (camera) f_0003dd7c(camera, fbits(g.nearPlane), fbits(larger(g.farPlane, b)), 0, sp);
    }

    const s32 marker_fade = ref<s32>(tuned(T_MARKER_FADE));
    world_env::fade_markers(g.markers, dt, marker_fade);
    world_env::fade_markers(g.secondaryMarkers, dt, marker_fade);
    world_env::light_facing_points(g.facingPoints, c, f, s, ref<float>(tuned(T_FACING_INNER)),
                                   ref<float>(tuned(T_FACING_OUTER)));
    world_env::flicker(g.flickerNodes, dt, sp);
    const world_env::ProximityRamp ramp{ref<float>(tuned(T_INNER)),      ref<float>(tuned(T_OUTER)),
                                        ref<float>(tuned(T_NEAR_INNER)), ref<float>(tuned(T_NEAR_OUTER)),
                                        ref<float>(tuned(T_FAR_START)),  ref<float>(tuned(T_FAR_END))};
    world_env::fade_by_proximity(g.proximityFades, p, ramp, sp);

    const bool shown = g.stateMask & WORLD_STATE_ENVIRONMENT_TARGET;
    f_00064b64(gaddr(&g.environmentTicker), fbits(shown ? FADE_SHOWN : FADE_HIDDEN), 0, 0, sp);
    f_00064d1c(gaddr(&g.environmentTicker), u32(dt), 0, 0, sp);
    f_0021ca04(w, 0, 0, 0, sp);

    world_env::scroll_textures(g.textureScrolls, g.elapsedTime, sp);

    // Animations of nodes whose area is visible; a record without an area is not animated.
    for (u32 i = 0; i < cu::slot_vector_size(g.areaAnimations); i++) {
        const AreaAnimation& a = record<AreaAnimation>(g.areaAnimations, i);
        if (a.area && (lo32(f_00042e38(a.area, 0, 0, 0, sp)) & 0xFF))
            f_00368574(a.node, u32(g.elapsedTime), 0, 0, sp);
    }
    for (u32 i = 0; i < cu::slot_vector_size(g.atlasAnimations); i++)
        f_000652f8(cu::slot_at(g.atlasAnimations, i).ptr.obj, u32(dt), 0, 0, sp);
    return ret(r0);
}

// Fade layer (world): the environment ticker's value, applied when it moved by more than the
// epsilon: the fade areas and the fade-layer nodes hide below it.
GUEST_FN(f_0021ca04) {
    GameWorld& g = at(r0);
    const float v = ticker_value(g.environmentTicker, sp);
    if (std::fabs(g.environmentValue - v) <= FADE_EPSILON) return ret(r0);
    const bool hidden = v < FADE_EPSILON;
    f_00043d40(gaddr(g.nodeTagHelpers), hidden ? 1 : 0, fbits(v), 0, sp);
    for (u32 i = 0; i < world::ptr_count(g.fadeLayerNodes); i++) {
        const u32 node = world::ptr_at(g.fadeLayerNodes, i);
        f_003674c0(node, hidden ? 0 : 1, 0, 0, sp);
        f_00058da4(node, fbits(v), 0, 0, sp);
    }
    g.environmentValue = v;
    return ret(r0);
}

// Scrolling texture (world, appearance name, u speed, v speed): a record for the texture of
// unit 0 of the named appearance below the level root; nothing without either.
GUEST_FN(f_00221e68) {
    GameWorld& g = at(r0);
    const u32 appearance = lo32(f_00058ddc(r1, g.levelRoot, 0, 0, sp));
    if (!appearance) return ret(r0);
    const u32 texture = lo32(f_00360810(appearance, SCROLL_UNIT, 0, 0, sp));
    if (!texture) return ret(r0);
    const u32 rec = level_records::allocate(sizeof(TextureScroll), sp);
    if (!rec) return ret(r0);
    TextureScroll& t = ref<TextureScroll>(rec);
    scene::counted_store(t.texture, texture, sp);
    t.uSpeed = asf(r2);
    t.vSpeed = asf(r3);
    level_records::append(g.textureScrolls, rec, level_records::Owns::CountedAt0, sp);
    return ret(r0);
}

// Area visibility (world): the visibility pass of the level's areas for the camera, unless the
// game switches it off or the level's kind draws every area.
GUEST_FN(f_00222aa8) {
    GameWorld& g = at(r0);
    if (!g_area_culling) return ret(r0);
    const u32 rec = world::level_record(lo32(f_00107bd8(0, 0, 0, 0, sp)), gaddr(&g.levelName), sp);
    // A level the registry does not know has no visibility pass.
    if (!rec) return ret(r0);
    cu::LocalText open(KIND_NO_AREA_CULLING, sp);
    if (cu::wstr_equal(rec + world::LEVEL_RECORD_KIND, open.addr(), sp)) return ret(r0);
    // The culler takes the world's word that points at the camera, not the camera itself.
    f_00044f0c(gaddr(g.nodeTagHelpers), gaddr(&g.gameCamera.ptr.obj), 0, 0, sp);
    f_00043530(gaddr(g.nodeTagHelpers), 0, 0, 0, sp);
    return ret(r0);
}
