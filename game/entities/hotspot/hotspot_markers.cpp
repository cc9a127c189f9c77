// The hotspot's markers at play: the activity test of one marker (range, line of sight, facing,
// corridor), the per-frame marker update that projects each active marker to the screen, places
// its touch area and sets the visibility goal, the HUD draw of the marker icons, and the tap
// routing from the touch handler's event to the player or the class's own reaction.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using ent::E;

namespace {

// Direction test: the marker axis is the basis applied to (k, k, 1).
constexpr float kAxisK = 0.0f;
// Corridor test: the basis applied to (c1, c0, c0) is its width axis, to (c0, c0, c1) its depth.
constexpr float kC0 = 0.0f;
constexpr float kC1 = 1.0f;
// The depth a marker update starts from, the w of a lifted marker position.
constexpr float kFrameDepth = 1.0e9f;
constexpr float kLiftW = 1.0f;
// Visibility above which the icons are drawn; the goals of the smoothing.
constexpr float kDrawThreshold = 0.01f;
constexpr float kShown = 1.0f;
constexpr float kHidden = 0.0f;
// Filters of the line-of-sight tests: player to marker, player to entity.
constexpr u32 kMarkerSightMask = 7;
constexpr u32 kEntitySightMask = 23;
// Tuning: the lift of a usable object's markers; the HUD scale's distance range and scales.
constexpr u32 kTuningLift = 3772;
constexpr u32 kTuningScaleNear = 3744;
constexpr u32 kTuningScaleFar = 3748;
constexpr u32 kTuningDistanceMin = 3752;
constexpr u32 kTuningDistanceMax = 3756;
constexpr u32 kTuningDistanceSpan = 3760;
// The type whose markers always draw the scaled icon of the second kind.
constexpr u32 kSecondIconType = 19;
// The in-game HUD record inside the game object.
constexpr u32 kHudRecord = 608;
// Camera's view axis (three floats).
constexpr u32 kCameraAxis = 40;

HotspotEntity& H(u32 e) { return ref<HotspotEntity>(e); }

float dot3(const GuestVector& a, const GuestVector& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

bool usable(u32 e, u32 sp) { return (lo32(vcall(e, EntitySlot::PlayerMayUse, 0, 0, 0, sp)) & 0xFF) != 0; }

// The player sees the entity (from the player to it, the entity filter); false without a player.
bool player_sees(u32 e, u32 sp) {
    const u32 player = lo32(f_00177ff8(e, 0, 0, 0, sp));
    if (!player) return false;
    return (lo32(f_0017ea00(player, e, 0, 0, StackArgs(sp, {kEntitySightMask}).sp)) & 0xFF) != 0;
}

GuestVector basis_times(const GuestTransform& m, float x, float y, float z, u32 sp) {
    GuestVector v{{x, y, z, 0.0f}}, out{};
    f_001259dc(gaddr(&out), gaddr(&m), gaddr(&v), 0, sp);
    return out;
}

// The area of marker i, or 0 when the group has no such entry.
u32 area_at(u32 e, u32 i) {
    const u32 g = H(e).group.ptr.obj;
    const TouchAreaGroup& group = ref<TouchAreaGroup>(g);
    const u32 at = group.begin + i * sizeof(SharedSlot);
    return at < group.end ? ref<SharedPtr>(at).obj : 0;
}

void set_goal(u32 ticker, float v, u32 sp) { f_00064b64(ticker, fbits(v), 0, 0, sp); }
void snap(u32 ticker, float v, u32 sp) { f_00064b74(ticker, fbits(v), 0, 0, sp); }

struct Screen {
    float x, y, depth, w;
};
Screen project(u32 camera, const GuestVector& p, u32 sp) {
    Screen s{};
    f_0003d770(gaddr(&s), camera, gaddr(&p), 0, sp);
    return s;
}

}  // namespace

// Slot 91: is a marker active (object, marker transform)?
GUEST_FN(f_00127b94) {
    const u32 self = r0;
    const GuestTransform& m = ref<GuestTransform>(r1);
    const HotspotEntity& h = H(self);
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return ret(0);
    const GuestVector p = ent::position(player, sp);
    const GuestVector t{{m.origin[0], m.origin[1], m.origin[2], 0.0f}};
    const float dx = p.v[0] - t.v[0], dy = p.v[1] - t.v[1], dz = p.v[2] - t.v[2];
    if (!h.markersEnabled || !(dx * dx + dy * dy + dz * dz < h.range * h.range))
        return ret(lo32(vcall(self, EntitySlot::PlayerMayUse, r1, r2, r3, sp)) & 0xFF);
    if (h.needsSight &&
        !(lo32(f_0017e8d0(player, gaddr(&t), 0, 0, StackArgs(sp, {kMarkerSightMask}).sp)) & 0xFF))
        return ret(0);
    if (h.facingTest) {
        const GuestVector v = basis_times(m, kAxisK, kAxisK, 1.0f, sp);
        GuestVector d{};
        f_0017e868(gaddr(&d), player, 0, 0, sp);
        if (dot3(d, v) > 0.0f) return ret(0);
    }
    if (h.corridorTest) {
        const GuestVector q = ent::position(player, sp);
        const GuestVector a{{q.v[0] - t.v[0], q.v[1] - t.v[1], q.v[2] - t.v[2], 0.0f}};
        const GuestVector x = basis_times(m, kC1, kC0, kC0, sp);
        const GuestVector z = basis_times(m, kC0, kC0, kC1, sp);
        GuestVector w{};
        f_00230958(gaddr(&w), gaddr(&a), gaddr(&x), 0, sp);
        if (std::sqrt(dot3(w, w)) > h.range) return ret(0);
        return ret(dot3(a, z) < kC0 ? 0 : 1);
    }
    return ret(1);
}

// Marker update (object, elapsed time): places every active marker's area on the screen and sets
// the visibility goal.
GUEST_FN(f_00126bf4) {
    const u32 self = r0;
    const u32 dt = r1;
    HotspotEntity& h = H(self);
    const u32 ticker = self + offsetof(HotspotEntity, visibility);
    f_0017800c(self, dt, 0, 0, sp);
    f_00064d1c(ticker, dt, 0, 0, sp);
    if (!(h.base.flags & EF_VISIBLE) || !h.group.ptr.obj || !h.handler.ptr.obj) {
        snap(ticker, kHidden, sp);
        return ret(self);
    }
    const u32 camera = ref<GameWorld>(h.base.world).gameCamera.ptr.obj;
    if (!h.markersEnabled || h.anchors.end == h.anchors.begin || !camera) {
        set_goal(ticker, kHidden, sp);
        return ret(self);
    }
    h.markerDepth = kFrameDepth;
    const float* axis = ptr<float>(camera + kCameraAxis);
    const u32 root = ref<GameWorld>(h.base.world).sceneWorld;
    bool shown = false, behind = false;
    const u32 count = (h.anchors.end - h.anchors.begin) / 4;
    for (u32 i = 0; i < count; i++) {
        const u32 area = area_at(self, i);
        if (!area) break;
        ref<TouchArea>(area).active = 0;
        const u32 anchor = ref<u32>(h.anchors.begin + 4 * i);
        GuestTransform m{};
        if (anchor) {
            f_0005c330(gaddr(&m), anchor, root, 0, sp);
        } else if (const u32 body = h.base.body.ptr.obj) {
            body_transform(body, gaddr(&m));
        } else {
            continue;
        }
        if (usable(self, sp)) {
            const float lift = ent::tuning(kTuningLift, sp);
            for (int k = 0; k < 3; k++) m.origin[k] += axis[k] * lift;
            m.origin[3] = kLiftW;
        }
        if (!(lo32(vcall(self, HotspotSlot::MarkerActive, gaddr(&m), 0, 0, sp)) & 0xFF)) continue;
        const GuestVector t{{m.origin[0], m.origin[1], m.origin[2], 0.0f}};
        const Screen s = project(camera, t, sp);
        vcall(area, TouchAreaSlot::SetPosition, u32(arm_f2iz(s.x)), u32(arm_f2iz(s.y)), 0, sp);
        if (!(s.depth > 0.0f)) {
            behind = true;
            continue;
        }
        if (h.markerSize != 0.0f) {
            const GuestVector top{{t.v[0] + axis[0] * h.markerSize, t.v[1] + axis[1] * h.markerSize,
                                   t.v[2] + axis[2] * h.markerSize, 0.0f}};
            const Screen u = project(camera, top, sp);
            SharedPtr held =
                ref<SharedPtr>(ref<TouchAreaGroup>(h.group.ptr.obj).begin + i * sizeof(SharedSlot));
            f_00125ff8(self, gaddr(&held), fbits(s.y - u.y), 0, sp);
        }
        ref<TouchArea>(area).active = 1;
        shown = true;
        if (s.depth < h.markerDepth) h.markerDepth = s.depth;
    }
    if (shown && (!usable(self, sp) || player_sees(self, sp)))
        set_goal(ticker, kShown, sp);
    else if (behind)
        snap(ticker, kHidden, sp);
    else
        set_goal(ticker, kHidden, sp);
    return ret(self);
}

// HUD draw (object, drawing context): every marker's icon while the visibility is above the
// threshold; usable objects and type 19 draw an icon scaled by the player's distance.
GUEST_FN(f_00125b28) {
    const u32 self = r0;
    const u32 context = r1;
    const HotspotEntity& h = H(self);
    const float v = asf(lo32(f_00064bd4(self + offsetof(HotspotEntity, visibility), 0, 0, 0, sp)));
    if (!(v > kDrawThreshold) || !h.group.ptr.obj) return ret(self);
    const u32 hud = lo32(f_00179250(self, 0, 0, 0, sp)) + kHudRecord;
    const TouchAreaGroup& g = ref<TouchAreaGroup>(h.group.ptr.obj);
    for (u32 at = g.begin; at != g.end; at += sizeof(SharedSlot)) {
        const u32 area = ref<SharedPtr>(at).obj;
        if (!area) continue;
        const s32 ax = s32(lo32(vcall(area, TouchAreaSlot::X, 0, 0, 0, sp)));
        const s32 ay = s32(lo32(vcall(area, TouchAreaSlot::Y, 0, 0, 0, sp)));
        const u32 x = lo32(f_0021b350(fbits(float(ax)), 0, 0, 0, sp));
        const u32 y = lo32(f_0021b350(fbits(float(ay)), 0, 0, 0, sp));
        const bool second = h.base.typeId == kSecondIconType;
        if (!usable(self, sp) && !second) {
            if (h.markersEnabled) f_0006c400(hud, context, x, y, StackArgs(sp, {fbits(v)}).sp);
            continue;
        }
        const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
        if (!player) continue;
        const GuestVector a = ent::position(self, sp), b = ent::position(player, sp);
        const float dx = a.v[0] - b.v[0], dy = a.v[1] - b.v[1], dz = a.v[2] - b.v[2];
        float c = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float lo = ent::tuning(kTuningDistanceMin, sp), hi = ent::tuning(kTuningDistanceMax, sp);
        if (c < lo) c = lo;
        if (c > hi) c = hi;
        const float near = ent::tuning(kTuningScaleNear, sp), far = ent::tuning(kTuningScaleFar, sp);
        const float span = ent::tuning(kTuningDistanceSpan, sp);
        // A zero span would make the scale NaN: the icon then keeps its near scale.
        const float scale = span != 0.0f ? near + (far - near) * (c - lo) / span : near;
        const u32 st = StackArgs(sp, {fbits(v), fbits(scale)}).sp;
        if (second)
            f_0006c1d8(hud, context, x, y, st);
        else
            f_0006c2ec(hud, context, x, y, st);
    }
    return ret(self);
}

// Slot 2 (object, event record, word): the marker tap event goes to slot 92.
GUEST_FN(f_00125a78) {
    const TapEvent& ev = ref<TapEvent>(r1);
    if (ev.kind != HOTSPOT_TAP_KIND || ev.code != HOTSPOT_TAP_CODE) return ret(0);
    return ret(lo32(vcall(r0, HotspotSlot::TapHandling, r1, r2, 0, sp)) & 0xFF);
}

// Slot 92 (object, event, word): a usable object in sight is acted on by the player; otherwise
// the class's own reaction runs while the markers are enabled.
GUEST_FN(f_00125dc4) {
    const u32 self = r0;
    if (usable(self, sp) && player_sees(self, sp)) {
        f_001930e4(lo32(f_00177ff8(self, 0, 0, 0, sp)), self, 0, 0, sp);
        return ret(1);
    }
    if (H(self).markersEnabled) {
        vcall(self, HotspotSlot::TapReaction, r1, r2, 0, sp);
        return ret(1);
    }
    return ret(0);
}
