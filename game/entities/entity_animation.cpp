// An entity's animation: playing a named clip on its model, the per-frame step (slowed in slow
// motion) with the clip's root motion turned into a body velocity, the marker model shown over a
// highlighted entity and turned toward the viewpoint, and the model taken from a part of the
// placement name.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using ent::E;

namespace {

// Of the animation player.
constexpr u32 kPlayerClip = 4;
constexpr u32 kPlayerState = 44;
constexpr u32 kPlayerPlaying = 0x2;
constexpr u32 kPlayerBound = 48;
constexpr u32 kBoundEnable = 32;
constexpr u32 kPlayerMotion = 132;
constexpr u32 kPlayRestart = 0x10;

// Of the world.
constexpr u32 kAppearanceNormal = 816;
constexpr u32 kAppearanceHighlight = 824;
constexpr u32 kViewPosition = 8;
constexpr u32 kViewUp = 40;
constexpr u32 kRegistrySlot = 11;
constexpr u32 kPlacementFullName = 32;

constexpr u32 kTuningSlowAnimation = 272;

// Milliseconds to seconds of the root motion; also the squared speed from which the body wakes.
constexpr float kRootMotionK = 0.001f;
constexpr float kRootMotionZero = 0.0f;
// The speed limit, in radii per second, of the run clip of kind-34 entities.
constexpr float kRootMotionLimitK = 4.0f;
constexpr u32 kLimitedKind = 34;
constexpr char16_t kLimitedClip[] = u"run";

constexpr float kMarkerDiv = 500.0f;
constexpr float kMarkerOne = 1.0f;
constexpr u32 kMarkerGrowTime = 500;
constexpr char16_t kMarkerModel[] = u"marker";
constexpr char16_t kMarkerClip[] = u"marker_idle";
// Separates the parts of a placement name; the model node's name follows it.
constexpr char16_t kNameSep[] = u"@";

u32 holder_of(u32 e) { return E(e).model.ptr.obj; }
u32 player_of(u32 holder) { return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0; }
bool playing(u32 player) { return (load32(player + kPlayerState) & kPlayerPlaying) != 0; }

s32 saturate(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0f) return 0x7FFFFFFF;
    if (x <= -2147483648.0f) return s32(0x80000000u);
    return s32(x);
}

GuestVector rotated(u32 body, const GuestVector& v) {
    GuestTransform pose = ent::identity();
    if (body) body_transform(body, gaddr(&pose));
    GuestVector r{};
    for (int i = 0; i < 3; i++)
        r.v[i] = pose.rows[i][0] * v.v[0] + pose.rows[i][1] * v.v[1] + pose.rows[i][2] * v.v[2];
    return r;
}

float length3(const GuestVector& v) { return std::sqrt(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]); }

void set_velocity(u32 self, GuestVector v, u32 sp) {
    vcall(self, EntitySlot::SetLinearVelocity, gaddr(&v), 0, 0, sp);
}

float radius(u32 self, u32 sp) { return asf(lo32(vcall(self, EntitySlot::Radius, 0, 0, 0, sp))); }

// The appearance pass over the model (the pass holds its own reference to the appearance).
void apply_appearance(u32 holder, u32 appearance, u32 sp) {
    u32 held = appearance;
    f_0005c068(holder, gaddr(&held), 0, 0, sp);
}

}  // namespace

// Play a clip (entity, UTF-16 clip name, flags).
GUEST_FN(f_0017b808) {
    const u32 player = player_of(holder_of(r0));
    if (!player) return ret(r0);
    cu::LocalText clip(ptr<char16_t>(r1), sp);
    f_00054594(player, clip.addr(), r2, 0, sp);
    return ret(r0);
}

// Animation step (entity, dt, player, clip name or 0; stack byte: finish).
GUEST_FN(f_0017dc2c) {
    const u32 self = r0, dt = r1, player = r2, clip = r3;
    const bool finish = (load32(sp) & 0xFF) != 0;
    if (!playing(player) && !clip) return ret(self);
    Entity& e = E(self);
    if (const u32 bound = load32(player + kPlayerBound))
        ref<u8>(bound + kBoundEnable) = (e.flags & EF_VISIBLE) && !(e.flags & EF_HIDDEN) ? 1 : 0;
    u32 restart = 0;
    if (e.flags & EF_RESTART_CLIP) {
        restart = kPlayRestart;
        e.flags &= ~EF_RESTART_CLIP;
    }
    if (clip) {
        cu::LocalText name(ptr<char16_t>(clip), sp);
        if (lo32(f_00054594(player, name.addr(), restart, 0, sp)) != 0) return ret(self);
    }
    if (dt == 0) return ret(self);
    u32 step = dt;
    if (E(self).flags & EF_SLOW_MOTION) {
        const float factor = ent::tuning(kTuningSlowAnimation, sp);
        step = u32(saturate(float(s32(dt)) * factor));
    }
    f_00053d3c(player, step, 0, 0, sp);
    if (!finish) return ret(self);
    if (!(E(self).flags & EF_NO_ROOT_MOTION)) f_0017d9e0(self, dt, 0, 0, sp);
    if (!playing(player)) vcall(self, EntitySlot::AnimationStepped, 0, 0, 0, sp);
    return ret(self);
}

GUEST_FN(f_0017dd80) { return f_0017dc2c(r0, r1, r2, r3, StackArgs(sp, {1}).sp); }

// Step the model's player (entity, dt).
GUEST_FN(f_0017dee8) {
    const u32 player = player_of(holder_of(r0));
    if (!player) return ret(r0);
    return f_0017dc2c(r0, r1, player, 0, StackArgs(sp, {1}).sp);
}

// The clip of an event (entity, a, b), stepped in at once -> the clip name.
GUEST_FN(f_0017df08) {
    const u32 clip = lo32(vcall(r0, EntitySlot::ClipForEvent, r1, r2, 0, sp));
    const u32 player = player_of(holder_of(r0));
    if (clip && player) f_0017dc2c(r0, r1, player, clip, StackArgs(sp, {1}).sp);
    return ret(clip);
}

// Root motion (entity, dt): the clip's accumulated translation over dt becomes the velocity.
GUEST_FN(f_0017d9e0) {
    const u32 self = r0, dt = r1;
    const u32 player = player_of(holder_of(self));
    if (!player || !(lo32(f_0005198c(player, 0, 0, 0, sp)) & 0xFF)) return ret(self);
    GuestVector& moved = ref<GuestVector>(player + kPlayerMotion);
    // No time passed: no velocity can be had from the translation, which is kept for the next step.
    if (dt == 0) return ret(self);
    const GuestVector m = rotated(E(self).body.ptr.obj, moved);
    const float per = float(s32(dt)) * kRootMotionK;
    GuestVector v{{m.v[0] / per, m.v[1] / per, m.v[2] / per, 0}};
    const float speed2 = v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2];
    const float speed = std::sqrt(speed2);
    bool limited = false;
    if (lo32(vcall(self, EntitySlot::KindCode, 0, 0, 0, sp)) == kLimitedKind) {
        const WString& name = ref<WString>(player + kPlayerClip);
        cu::LocalText run(kLimitedClip, sp);
        limited = ent::same_text(gaddr(&name), run.addr());
    }
    if (limited && speed > radius(self, sp) * kRootMotionLimitK) {
        const float inv = 1.0f / speed;
        const float r = radius(self, sp);
        GuestVector limit{};
        for (int i = 0; i < 3; i++) limit.v[i] = v.v[i] * inv * r * kRootMotionLimitK;
        set_velocity(self, limit, sp);
    } else {
        set_velocity(self, v, sp);
    }
    if (!(speed2 < kRootMotionK)) f_0017b4c0(self, 0, 0, 0, sp);
    ref<GuestVector>(player +
                     kPlayerMotion) = {{kRootMotionZero, kRootMotionZero, kRootMotionZero, kRootMotionZero}};
    return ret(self);
}

// Marker on or off (entity, on).
GUEST_FN(f_0017ce48) {
    const u32 self = r0;
    const u32 world = E(self).world;
    GameWorld& w = ref<GameWorld>(world);
    const u32 scene = w.sceneWorld;
    if (!r1) {
        if (const u32 holder = holder_of(self))
            apply_appearance(holder,
                             E(self).flags & EF_OWN_APPEARANCE ? 0 : load32(world + kAppearanceNormal), sp);
        E(self).markerTime = 0;
        if (const u32 marker = E(self).attachedModel.ptr.obj)
            if (scene) f_00362528(scene, ref<ModelHolder>(marker).node, 0, 0, sp);
        return ret(self);
    }
    if (const u32 holder = holder_of(self))
        apply_appearance(holder, load32(world + kAppearanceHighlight), sp);
    if (!E(self).attachedModel.ptr.obj) {
        const SharedPtr fresh = ent::new_holder(sp);
        ent::shared_replace(E(self).attachedModel.ptr, fresh, sp);
        if (fresh.obj) {
            cu::LocalText name(kMarkerModel, sp);
            f_0005f200(fresh.obj, name.addr(), 0, 0, sp);
        }
    }
    const u32 marker = E(self).attachedModel.ptr.obj;
    if (!marker) return ret(self);
    if (scene && ref<ModelHolder>(marker).node) f_0036280c(scene, ref<ModelHolder>(marker).node, 0, 0, sp);
    if (const u32 player = player_of(marker)) {
        cu::LocalText clip(kMarkerClip, sp);
        f_00054594(player, clip.addr(), 0, 0, sp);
    }
    return ret(self);
}

// Marker update (entity, dt): grows in over its first half second and faces the viewpoint.
GUEST_FN(f_0017c88c) {
    const u32 self = r0, dt = r1;
    const u32 marker = E(self).attachedModel.ptr.obj;
    if (!marker) return ret(self);
    Entity& e = E(self);
    const u32 t = u32(e.markerTime) < u32(e.slowMotionTime) ? u32(e.markerTime) + dt : u32(e.slowMotionTime);
    e.markerTime = s32(t);
    const float progress = t < kMarkerGrowTime ? float(t) / kMarkerDiv : kMarkerOne;
    f_00059890(marker, fbits(progress), 0, 0, sp);
    if (const u32 player = player_of(marker)) f_00053d3c(player, dt, 0, 0, sp);
    GuestVector q{};
    call_ind(load32(E(self).vtable + 4 * EntitySlot::MarkerPoint), gaddr(&q), self, 0, 0, sp);
    const float s = asf(lo32(vcall(self, EntitySlot::MarkerScale, 0, 0, 0, sp)));
    const u32 view = ref<GameWorld>(E(self).world).gameCamera.ptr.obj;
    const u32 node = ref<ModelHolder>(marker).node;
    if (!view || !node) return ret(self);
    const GuestVector& eye0 = ref<GuestVector>(view + kViewPosition);
    GuestVector v{{eye0.v[0] - q.v[0], eye0.v[1] - q.v[1], eye0.v[2] - q.v[2], 0}};
    const float d = length3(v);
    // A marker at the viewpoint has no direction to face: its transform is left as it is.
    if (!(d > 0.0f)) return ret(self);
    const float k = kMarkerOne / d;
    GuestVector n{{v.v[0] * k, v.v[1] * k, v.v[2] * k, 0}};
    GuestVector eye{{q.v[0] + n.v[0], q.v[1] + n.v[1], q.v[2] + n.v[2], 0}};
    Transform look{};
    f_0036b780(gaddr(&look), 0, 0, 0, sp);
    f_0003e018(gaddr(&look), gaddr(&eye), gaddr(&n), view + kViewUp, sp);
    f_0036b7bc(gaddr(&look), fbits(s), fbits(s), fbits(s), sp);
    f_0036c4e4(node, gaddr(&look), 0, 0, sp);
    f_0036f3c0(gaddr(&look), 0, 0, 0, sp);
    return ret(self);
}

// The model from the placement name (entity): the node named by the part after the separator.
GUEST_FN(f_00180874) {
    const u32 self = r0;
    const u32 placement = E(self).placement.ptr.obj;
    const u32 holder = holder_of(self);
    if (!placement || !holder) return ret(self);
    const WString& full = ref<WString>(placement + kPlacementFullName);
    const u32 n = wstring_length(full);
    const char16_t* text = ptr<char16_t>(full.begin);
    const u32 sep = sizeof(kNameSep) / 2 - 1;
    u32 start = 4, count = 2;
    for (u32 p = 0; p + sep <= n; p++) {
        if (std::memcmp(text + p, kNameSep, 2 * sep) == 0) {
            start = p + 5, count = p + 3;
            break;
        }
    }
    // The cut stays inside the name: a short name gives empty parts.
    if (start > n) start = n;
    if (n == 0)
        count = 0;
    else if (count > n - 1)
        count = n - 1;
    cu::LocalText a(u"", sp), b(u"", sp);
    f_000470b0(a.addr(), full.begin + 2 * start, full.end, 0, sp);
    if (n > 0) f_000470b0(b.addr(), full.begin + 2, full.begin + 2 * (1 + count), 0, sp);
    const u32 level = ref<GameWorld>(E(self).world).levelMode.ptr.obj;
    const u32 registry = level ? lo32(vcall(level, kRegistrySlot, b.addr(), 0, 0, sp)) : 0;
    u32 x = registry ? lo32(f_00058e54(a.addr(), registry, 1, 0, sp)) : 0;
    // A name that names no model node keeps the model the entity has rather than empty it.
    if (!x) return ret(self);
    x = lo32(f_00368efc(x, 0, 0, 0, sp));
    if (!x) return ret(self);
    // The duplicate comes without a reference: this one is the one released below, so the
    // holder's own keeps the model alive.
    scene::add_ref(x, sp);
    f_00059948(holder, x, 0, 0, sp);
    vcall(self, EntitySlot::ModelNodeSet, x, 1, 0, sp);
    f_0003da64(x, 0, 0, 0, sp);
    return ret(self);
}
