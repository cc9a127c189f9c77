// The broken lockable door: its two leaves become dynamic bodies that slide between their closed
// points (the leaf centres of the door model) and their open points (each leaf moved outward by
// its own width along the split axis), slamming shut and springing open again. A closing leaf
// that touches something reopens at once; touching the player kills the player.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"

using ent::E;

namespace {

// Tuning: the break parameters of the two split axes and the slow-motion speed factor.
constexpr u32 kTuningBreakAxisX = 3400;
constexpr u32 kTuningBreakAxisY = 3416;
constexpr u32 kTuningSlowFactor = 3432;
// The door's constants.
constexpr float kSplit = 0.5f;  // the split point along the axis, and the centre of a box
constexpr float kLeafMass = 100.0f;
constexpr float kNormalFactor = 1.0f;
constexpr float kStallSpeed = 0.05f;
constexpr float kSlamDistance = 10.0f;
constexpr float kClosedEnd = 0.0f;  // progress at the closed point
constexpr float kOpenEnd = 1.0f;    // progress at the open point
constexpr float kFatalAmount = 64000.0f;
constexpr u32 kFatalFlag = 4;
constexpr u32 kHitRecordSize = 112;
constexpr s32 kLeafGroup = 16, kLeafMask = 0xFEE0;
constexpr u32 kOpenClipOptions = 16;
constexpr u32 kReplayOptions = 48;
constexpr s32 kPlayerType = 1;
// Names searched in the door's name for its split axis, the leaf clips and the slam sounds.
constexpr char16_t kAxisXName[] = u"_x";
constexpr char16_t kAxisYName[] = u"_y";
constexpr char16_t kLeavesOpenClip[] = u"leaves_open";
constexpr char16_t kLeavesCloseClip[] = u"leaves_close";
constexpr const char16_t* kSlamSound[2] = {u"door_slam_a", u"door_slam_b"};

LockableDoor& D(u32 e) { return ref<LockableDoor>(e); }

struct V3 {
    float x, y, z;
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
};
V3 v3(const Vec4& v) { return {v.x, v.y, v.z}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(V3 a) {
    const float n = std::sqrt(dot(a, a));
    return n > 0 ? V3{a.x / n, a.y / n, a.z / n} : V3{0, 0, 0};
}

u32 leaf_body(u32 self, int i) { return D(self).leafBody[i].ptr.obj; }

u32 model_player(u32 self) {
    const u32 holder = E(self).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}

void play_on_model(u32 self, const char16_t* clip, u32 options, u32 sp) {
    const u32 player = model_player(self);
    if (!player) return;
    cu::LocalText t(clip, sp);
    f_00054594(player, t.addr(), options, 0, sp);
}

float slow_factor(u32 self, u32 sp) {
    return (E(self).flags & EF_SLOW_MOTION) ? ent::tuning(kTuningSlowFactor, sp) : kNormalFactor;
}

// Sends both leaves from `from` toward `to` at a speed drawn from [lo, hi]; when `place` is set
// each body first stands at its `from` point.
void drive(u32 self, const Vec4* from, const Vec4* to, float lo, float hi, bool place, u32 sp) {
    LockableDoor& d = D(self);
    const float speed = asf(lo32(f_00230b98(fbits(lo), fbits(hi), 0, 0, sp)));
    const float factor = slow_factor(self, sp);
    for (int i = 0; i < 2; i++) {
        const V3 dir = unit(sub(v3(to[i]), v3(from[i])));
        d.leafVelocity[i] = {dir.x * speed, dir.y * speed, dir.z * speed, 0};
        const u32 body = leaf_body(self, i);
        if (!body) continue;
        if (place) {
            GuestVector at{{from[i].x, from[i].y, from[i].z, 0}};
            body_set_origin(body, gaddr(&at));
        }
        GuestVector v{
            {d.leafVelocity[i].x * factor, d.leafVelocity[i].y * factor, d.leafVelocity[i].z * factor, 0}};
        body_set_linear_velocity(body, gaddr(&v));
    }
}

}  // namespace

// Open the leaves (door, teleport): toward their open points.
GUEST_FN(f_00121e3c) {
    const u32 self = r0;
    LockableDoor& d = D(self);
    drive(self, d.closedPoint, d.openPoint, d.breakSpeeds[0], d.breakSpeeds[1], (r1 & 0xFF) != 0, sp);
    play_on_model(self, kLeavesOpenClip, kOpenClipOptions, sp);
    d.leavesOpening = 1;
    return ret(self);
}

// Close the leaves (door): each from its open point toward its closed point.
GUEST_FN(f_00121b28) {
    const u32 self = r0;
    LockableDoor& d = D(self);
    drive(self, d.openPoint, d.closedPoint, d.breakSpeeds[2], d.breakSpeeds[3], true, sp);
    play_on_model(self, kLeavesCloseClip, kOpenClipOptions, sp);
    d.leavesOpening = 0;
    return ret(self);
}

// Leaf driver (door, elapsed): turns at either end and shows the progress on the door model. The
// progress is the leaf's position between its points, 0 at the closed and 1 at the open point:
// the product of the two offsets is divided by the travel's squared length, since unscaled it
// grows with the square of the leaf's width and no fixed end value could mark the open point.
GUEST_FN(f_00122294) {
    const u32 self = r0;
    LockableDoor& d = D(self);
    for (int i = 0; i < 2; i++) {
        const u32 body = leaf_body(self, i);
        if (!body) continue;
        GuestVector origin{};
        body_origin(body, gaddr(&origin));
        const V3 span = sub(v3(d.openPoint[i]), v3(d.closedPoint[i]));
        const float length2 = dot(span, span);
        float x =
            length2 > 0
                ? dot(span, sub({origin.v[0], origin.v[1], origin.v[2]}, v3(d.closedPoint[i]))) / length2
                : kClosedEnd;
        if (x < kClosedEnd) {
            if (!d.leavesOpening) {
                f_00121e3c(self, 1, 0, 0, sp);
                const u32 world = E(self).world;
                const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
                if (player) {
                    const GuestVector a = ent::position(player, sp), b = ent::position(self, sp);
                    const V3 gap = sub({a.v[0], a.v[1], a.v[2]}, {b.v[0], b.v[1], b.v[2]});
                    if (std::sqrt(dot(gap, gap)) < kSlamDistance) {
                        cu::LocalText name(kSlamSound[i], sp);
                        f_0017e1e8(self, name.addr(), 0, 1, sp);
                    }
                }
            }
            x = kClosedEnd;
        } else if (x > kOpenEnd) {
            if (d.leavesOpening) f_00121b28(self, 0, 0, 0, sp);
            x = kOpenEnd;
        }
        const float progress = d.leavesOpening ? x : kOpenEnd - x;
        d.leafProgress = progress;
        if (const u32 player = model_player(self)) {
            // The player may replace its current clip name while it replays it: play a copy.
            WString clip{};
            cu::wstr_copy(clip, player + ANIM_PLAYER_CURRENT_CLIP, sp);
            f_00054594(player, gaddr(&clip), kReplayOptions, 0, sp);
            cu::wstr_free(clip, sp);
            const float frames =
                float(ref<s32>(player + ANIM_PLAYER_CLIP_END) - ref<s32>(player + ANIM_PLAYER_CLIP_START)) *
                progress;
            f_00053d3c(player, u32(arm_f2iz(frames)), 0, 0, sp);
        }
    }
    return ret(self);
}

// Leaf contact (door, point, the leaf's owner record, the other body's owner record).
GUEST_FN(f_001226e4) {
    const u32 self = r0, own = r2, other = r3;
    LockableDoor& d = D(self);
    if (d.state != DoorState::Broken || d.leavesOpening || !other) return ret(0);
    const u32 o = lo32(f_001a35a0(other, 0, 0, 0, sp));
    if (!o) return ret(0);
    const u32 world = E(self).world;
    const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
    const u32 touched = own ? ref<BodyOwnerRecord>(own).word8 : 0;
    const bool refuses = lo32(vcall(o, EntitySlot::ContactQuery, 0, 0, 0, sp)) & 0xFF;
    const bool held = player && o == lo32(f_00187540(player, 0, 0, 0, sp));
    if (!refuses && !held && touched && (touched == leaf_body(self, 0) || touched == leaf_body(self, 1))) {
        f_00121e3c(self, 0, 0, 0, sp);
        f_00122294(self, 0, 0, 0, sp);
    }
    if (!(E(self).flags & EF_SLOW_MOTION) && s32(E(o).typeId) == kPlayerType) d.fatalLeaves = 1;
    return ret(0);
}

// Builds the two leaves (door, split axis: 0 = x, 1 = y).
GUEST_FN(f_00122794) {
    const u32 self = r0;
    const int v = r1 == 1 ? 1 : 0;
    LockableDoor& d = D(self);
    const u32 world = E(self).world;
    if (!d.nodeDoor || !world) return ret(self);
    GuestVector lo{}, hi{};
    f_00058b94(gaddr(&lo), gaddr(&hi), d.nodeDoor, d.nodeDoor, sp);
    const float split = lo.v[v] + (hi.v[v] - lo.v[v]) * kSplit;
    V3 mins[2] = {{lo.v[0], lo.v[1], lo.v[2]}, {lo.v[0], lo.v[1], lo.v[2]}};
    V3 maxs[2] = {{hi.v[0], hi.v[1], hi.v[2]}, {hi.v[0], hi.v[1], hi.v[2]}};
    maxs[0][v] = split;
    mins[1][v] = split;
    V3 closed[2], open[2];
    for (int i = 0; i < 2; i++) {
        closed[i] = {(mins[i].x + maxs[i].x) * kSplit, (mins[i].y + maxs[i].y) * kSplit,
                     (mins[i].z + maxs[i].z) * kSplit};
        open[i] = closed[i];
    }
    open[0][v] -= split - lo.v[v];
    open[1][v] += hi.v[v] - split;
    // The points are in the door part's own coordinates, which the model draws from the model's
    // origin: the body's pose taken back through the centre-of-mass offset (the body itself sits
    // at the part's box centre), so the leaves' bodies stand where the leaves are drawn.
    GuestTransform t = ent::identity();
    if (const u32 b = E(self).body.ptr.obj) {
        GuestTransform pose = ent::identity();
        body_transform(b, gaddr(&pose));
        t = ent::product(pose, reinterpret_cast<const GuestTransform&>(E(self).comOffset));
    }
    auto place = [&](V3 p) {
        Vec4 w{};
        w.x = t.rows[0][0] * p.x + t.rows[0][1] * p.y + t.rows[0][2] * p.z + t.origin[0];
        w.y = t.rows[1][0] * p.x + t.rows[1][1] * p.y + t.rows[1][2] * p.z + t.origin[1];
        w.z = t.rows[2][0] * p.x + t.rows[2][1] * p.y + t.rows[2][2] * p.z + t.origin[2];
        w.w = 1.0f;
        return w;
    };
    const u32 physics = ref<GameWorld>(world).physicsWorld;
    for (int i = 0; i < 2; i++) {
        d.closedPoint[i] = place(closed[i]);
        d.openPoint[i] = place(open[i]);
        GuestVector half{{(maxs[i].x - mins[i].x) * kSplit, (maxs[i].y - mins[i].y) * kSplit,
                          (maxs[i].z - mins[i].z) * kSplit, 0}};
        SharedPtr shape{}, body{};
        f_001a6c38(gaddr(&shape), gaddr(&half), BOX_PLAIN, 0, sp);
        ent::shared_replace(d.leafShape[i].ptr, shape, sp);
        f_001a3e08(gaddr(&body), 0, 0, 0, sp);
        ent::shared_replace(d.leafBody[i].ptr, body, sp);
        const u32 b = body.obj;
        if (!b) continue;
        const u32 s = shape.obj ? ref<ShapeHandle>(shape.obj).shape.ptr.obj : 0;
        if (s) body_set_shape(b, s);
        GuestVector inertia{};
        if (s) shape_local_inertia(s, kLeafMass, gaddr(&inertia));
        f_0026ab74(b, fbits(kLeafMass), gaddr(&inertia), 0, sp);
        // The leaf's owner record names the door (so that the contact hook delivers the leaf's
        // contacts to it) and the leaf body itself in its third word.
        if (const u32 rec = body_owner_record(b)) ref<BodyOwnerRecord>(rec) = {0, self, b};
        GuestTransform pose = t;
        pose.origin[0] = d.closedPoint[i].x, pose.origin[1] = d.closedPoint[i].y,
        pose.origin[2] = d.closedPoint[i].z;
        body_set_transform(b, gaddr(&pose));
        // The leaves move only as they are driven.
        GuestVector none{};
        body_set_gravity(b, gaddr(&none));
        if (physics) world_add_body(physics, b, kLeafGroup, kLeafMask);
    }
    f_00121e3c(self, 1, 0, 0, sp);
    return ret(self);
}

// Break (door): the leaves split along the axis the door's name gives; then state 7.
GUEST_FN(f_00123a0c) {
    const u32 self = r0;
    LockableDoor& d = D(self);
    if (d.nodeDoor) f_00059548(d.nodeDoor, 0, 0, 0, sp);
    const u32 name = gaddr(&E(self).name);
    s32 variant = -1;
    u32 params = 0;
    {
        cu::LocalText x(kAxisXName, sp);
        if (s32(lo32(f_001213f0(name, x.addr(), 0, 0, sp))) != -1) variant = 0, params = kTuningBreakAxisX;
    }
    if (variant < 0) {
        cu::LocalText y(kAxisYName, sp);
        if (s32(lo32(f_001213f0(name, y.addr(), 0, 0, sp))) != -1) variant = 1, params = kTuningBreakAxisY;
    }
    if (variant >= 0 && d.state != DoorState::Broken) {
        for (u32 i = 0; i < 4; i++) d.breakSpeeds[i] = ent::tuning(params + 4 * i, sp);
        f_00122794(self, u32(variant), 0, 0, sp);
    }
    f_00123404(self, DoorState::Broken, 0, 0, sp);
    return ret(self);
}

// Enter slow motion (door, time, argument): a broken door's leaves slow down first.
GUEST_FN(f_00121450) {
    const u32 self = r0;
    if (D(self).state == DoorState::Broken && !(E(self).flags & EF_SLOW_MOTION)) {
        const float f = ent::tuning(kTuningSlowFactor, sp);
        for (int i = 0; i < 2; i++) {
            const u32 b = leaf_body(self, i);
            if (!b) continue;
            GuestVector v{};
            body_linear_velocity(b, gaddr(&v));
            for (int k = 0; k < 3; k++) v.v[k] *= f;
            v.v[3] = 0;
            body_set_linear_velocity(b, gaddr(&v));
        }
    }
    return f_0017b87c(self, r1, r2, r3, sp);
}

// Leave slow motion (door): a broken door's leaves get back their own velocities.
GUEST_FN(f_001233b4) {
    const u32 self = r0;
    f_0017ea9c(self, 0, 0, 0, sp);
    if (D(self).state != DoorState::Broken) return ret(self);
    for (int i = 0; i < 2; i++) {
        const u32 b = leaf_body(self, i);
        if (!b) continue;
        const Vec4& u = D(self).leafVelocity[i];
        GuestVector v{{u.x, u.y, u.z, 0}};
        body_set_linear_velocity(b, gaddr(&v));
    }
    return ret(self);
}

void door::release_leaves(u32 self, u32 sp) {
    LockableDoor& d = D(self);
    const u32 world = E(self).world;
    const u32 physics = world ? ref<GameWorld>(world).physicsWorld : 0;
    for (auto& s : d.leafBody) {
        const u32 body = s.ptr.obj;
        if (!body) continue;
        if (d.state == DoorState::Broken && physics) world_remove_body(physics, body);
        // The leaf's owner record was made for the door; the body's block leaves it alone.
        const u32 rec = body_owner_record(body);
        body_set_owner_record(body, 0);
        ent::free_object(rec, sp);
    }
}

void door::body_pose(u32 self, u32 out) {
    ref<GuestTransform>(out) = ent::identity();
    if (const u32 b = E(self).body.ptr.obj) body_transform(b, out);
}

void door::broken_update(u32 self, u32 sp) {
    f_00121050(self, 0, 0, 0, sp);
    if (!(E(self).flags & EF_SLOW_MOTION)) {
        for (int i = 0; i < 2; i++) {
            const u32 b = leaf_body(self, i);
            if (!b) continue;
            GuestVector v{};
            body_linear_velocity(b, gaddr(&v));
            if (std::sqrt(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]) < kStallSpeed)
                f_00121e3c(self, 0, 0, 0, sp);
        }
    }
    for (int i = 0; i < 2; i++)
        if (const u32 b = leaf_body(self, i)) f_0023cb3c(b, 0, 0, 0, sp);
    if (!D(self).fatalLeaves) return;
    const u32 world = E(self).world;
    const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
    if (!player) return;
    alignas(8) u8 hit[kHitRecordSize] = {};
    f_0011e078(gaddr(hit), self, fbits(kFatalAmount), kFatalFlag, sp);
    if (!(lo32(vcall(player, EntitySlot::DirectHit, gaddr(hit), 0, 0, sp)) & 0xFF))
        vcall(player, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp);
}
