// The model mount trigger (type 94): on start it takes a copy of the player's model into its own,
// stands in for the player and keeps the player's pose lists in step with it; after a white flash
// it lets the player go, spawns a type-34 entity at its place, flashes again, waits for the spawned
// entity and ends. Its "physics" mode gives it a collision shape of its own, and a contact with it
// lets the player go.
#include <cmath>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/entities/triggers/trigger_support.h"
#include "game/player/player_layout.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

// Slots 17 and 18 forward to 21 (active in physics mode), 36 is the mounted pose, 42 the search of
// the state value's node, 57 takes the pose list (nothing to do here), 64 the contact release.
GUEST_TABLE(vt_ModelMount, f_001bfe0c, f_001bff74, f_00137b98, f_00177fe0, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001bfc64, f_001bfc80, f_00137b98, f_00137b98, f_001bfc2c, f_00137b98,
            f_00137b98, f_001c07ec, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_001c0650, f_00137bcc, f_00137bcc, f_001bfcac, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_001bfdc8, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00178004, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_001c0610, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0, f_00137bcc,
            f_0017f9a8, f_001c2f68, f_001c2f68, f_001c28a8, f_001c28ac, f_001c0604, f_001c05fc, f_001bfc9c);
GUEST_TABLE(vt_ModelMountMotionState, f_001bfe04, f_001bff6c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_ModelMountPointEvents, f_00137bcc);
GUEST_TABLE(vt_ModelMountIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_ModelMount) / 4 == SequenceSlot::Count);

namespace {

constexpr u32 kClassFlags = EF_ACTOR | EF_BODY_NOT_ADDED;
constexpr u32 kSpawnType = 34;
constexpr u32 kSpawnedExempt = 429;  // byte of the spawned entity: spared by spawn resets
// The other party of a contact whose kind word is this does not end the mount.
constexpr u32 kContactKind = 84;
constexpr u32 kIgnoredKind = 5;
constexpr u32 kGroupClass = 9;
constexpr u32 kMeshClass = 14;  // the copies of the player's children kept
constexpr u32 kClassSlot = 15, kAddReference = 3;
constexpr u32 kMountDistance = 3336, kMountView = 3340;  // tuning words
constexpr u32 kHeight = 24, kRadius = 28;                // tuning words of the physics shape
constexpr u32 kMountBit = 16;
constexpr float kReleaseDistance = 2.0f;
constexpr float kCentreFactor = 0.5f;  // of the shape height, the centre of mass height
constexpr float kCentreOther = 0.0f;
constexpr float kPoseW = 1.0f;
constexpr s32 kPhysicsGroup = 16, kPhysicsMask = 0xFEE0;
constexpr char16_t kPhysicsMode[] = u"physics";
constexpr char16_t kFirstNode[] = u"mount_glow_a";
constexpr char16_t kSecondNode[] = u"mount_glow_b";
constexpr char16_t kDoneLinks[] = u"on_release";
// The pad byte after the physics flag: a contact asked for the release, the next update does it.
constexpr u32 kReleasePending = 493;

ModelMountTrigger& M(u32 e) { return ref<ModelMountTrigger>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_ModelMount, vt_ModelMountMotionState, vt_ModelMountPointEvents,
                        vt_ModelMountIntervalEvents);
}

void overlay(u32 self, s32 duration, s32 curve, u32 from, u32 to, u32 sp) {
    StackArgs a(sp, {to});
    f_001c29a0(self, u32(duration), u32(curve), from, a.sp);
}

u32 holder_of(u32 e) { return ref<Entity>(e).model.ptr.obj; }
u32 node_of(u32 e) {
    const u32 h = holder_of(e);
    return h ? ref<ModelHolder>(h).node : 0;
}
u32 class_of(u32 obj, u32 sp) { return lo32(vcall(obj, kClassSlot, 0, 0, 0, sp)); }

void set_stand_in(u32 self, bool on, u32 sp) {
    if (const u32 player = trig::player(self, sp)) ref<Player>(player).displayObject = on ? self : 0;
}

void pose_player(u32 self, u32 player, u32 sp) {
    ModelMountTrigger& m = M(self);
    if (player) f_0018bc4c(player, holder_of(self), gaddr(&m.listA), gaddr(&m.listB), sp);
}

// State 1: the copy of the player's model, the node lists and the two glow nodes.
void mount(u32 self, u32 sp) {
    ModelMountTrigger& m = M(self);
    if (m.physics) {
        trig::flags(self, EF_BODY_NOT_ADDED, false, sp);
        f_001783c4(self, 0, 0, 0, sp);
    }
    const GuestTransform pose = trig::body_pose(self);
    std::memcpy(m.saved, &pose, sizeof m.saved);
    set_stand_in(self, true, sp);
    f_001c2f00(self, 0, 0, 0, sp);
    f_001c2c58(self, 1, 0, 0, sp);
    const u32 player = trig::player(self, sp);
    u32 group = player ? node_of(player) : 0;
    if (group && class_of(group, sp) == kGroupClass)
        vcall(group, kAddReference, 0, 0, 0, sp);
    else
        group = 0;
    const u32 holder = holder_of(self);
    if (holder) f_0005e520(holder, 0, 0, 0, sp);
    const u32 own = node_of(self);
    if (group && own) {
        const Group& g = ref<Group>(group);
        for (u32 c = g.children_begin; c < g.children_end; c += 4) {
            const u32 copy = lo32(f_00368efc(ref<u32>(c), 0, 0, 0, sp));
            if (!copy) continue;
            if (class_of(copy, sp) == kMeshClass) {
                vcall(copy, kAddReference, 0, 0, 0, sp);
                f_0036280c(own, copy, 0, 0, sp);
            }
            f_0003da64(copy, 0, 0, 0, sp);
        }
    }
    if (holder) {
        f_0018c150(holder, gaddr(&m.listA), gaddr(&m.listB), 0, sp);
        f_000595d4(holder, 0, 0, 0, sp);
        cu::LocalText a(kFirstNode, sp), b(kSecondNode, sp);
        m.nodeA = lo32(f_00059758(holder, a.addr(), 0, 0, sp));
        m.nodeB = lo32(f_00059758(holder, b.addr(), 0, 0, sp));
    }
    pose_player(self, player, sp);
    vcall(self, 57, gaddr(&m.listA), 0, 0, sp);
    if (group) f_0003da64(group, 0, 0, 0, sp);
}

void free_list(NodeList& l, u32 sp) {
    if (l.begin) cu::global_delete(l.begin, sp);
    l = {};
}

}  // namespace

// Active in physics mode (trigger) -> the low byte of slot 94 there, else 0.
GUEST_FN(f_001bfc2c) {
    if (!M(r0).physics) return ret(0);
    return ret(lo32(vcall(r0, SequenceSlot::IsActive, 0, 0, 0, sp)) & 0xFF);
}
// Two queries that answer what slot 21 answers.
GUEST_FN(f_001bfc64) { return ret(lo32(vcall(r0, 21, r1, r2, r3, sp)) & 0xFF); }
GUEST_FN(f_001bfc80) { return ret(lo32(vcall(r0, 21, r1, r2, r3, sp)) & 0xFF); }
// Running (trigger).
GUEST_FN(f_001bfc9c) { return ret(M(r0).state != 0 ? 1 : 0); }

// Mounted pose (trigger): while mounted, the body mirrors the player about the saved place and
// turns with the player's facing.
GUEST_FN(f_001bfcac) {
    const u32 self = r0;
    ModelMountTrigger& m = M(self);
    if (m.state != 1) return ret(self);
    const u32 player = trig::player(self, sp);
    const u32 body = m.base.base.body.ptr.obj;
    if (!player || !body) return ret(self);
    const GuestTransform p = trig::body_pose(player);
    GuestTransform t = trig::body_pose(self);
    for (int i = 0; i < 3; i++) t.origin[i] = 2 * asf(m.saved[12 + i]) - p.origin[i];
    t.origin[3] = kPoseW;
    body_set_transform(body, gaddr(&t));
    const GuestVector at = ent::position(self, sp);
    GuestVector point{{at.v[0] + p.rows[0][2], at.v[1] + p.rows[1][2], at.v[2] + p.rows[2][2], at.v[3]}};
    f_0017c334(self, gaddr(&point), 0, 0, sp);
    f_0017b4c0(self, 0, 0, 0, sp);
    f_0017802c(self, 0, 0, 0, sp);
    return ret(self);
}

// The state value's node (trigger) -> node; the glow nodes are shown untinted.
GUEST_FN(f_001bfdc8) {
    const uint64_t node = f_00178f34(r0, 0, 0, 0, sp);
    for (u32 n : {M(r0).nodeA, M(r0).nodeB})
        if (n) f_00360844(n, COLOUR_WHITE, 0, 0, sp);
    return node;
}

// Destructors: the node lists' storage, the spawned entity, then the base.
GUEST_FN(f_001bfe0c) {
    const u32 self = r0;
    store_vtables(self);
    free_list(M(self).listB, sp);
    free_list(M(self).listA, sp);
    shared_release(M(self).spawned.ptr, sp);
    return f_001c2bb8(self, 0, 0, 0, sp);
}
GUEST_FN(f_001bfe04) { return f_001bfe0c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001bff74) { return ent::destroy_and_free(f_001bfe0c, r0, sp); }
GUEST_FN(f_001bff6c) { return f_001bff74(r0 - 4, 0, 0, 0, sp); }

// Constructor (object, world, type id, word).
GUEST_FN(f_001bfe74) {
    const u32 self = r0;
    f_001c2bf4(self, r1, r2, r3, sp);
    store_vtables(self);
    ModelMountTrigger& m = M(self);
    m.state = m.stateTime = 0;
    m.physics = 0;
    m.pad[0] = 0;
    m.nodeA = m.nodeB = 0;
    m.spawned = {};
    ent::shared_empty(m.spawned.ptr, sp);
    m.listA = {};
    m.listB = {};
    trig::flags(self, kClassFlags, true, sp);
    return ret(self);
}

// SetState (trigger, state): entry actions of states 1 to 5.
GUEST_FN(f_001bffe4) {
    const u32 self = r0;
    const s32 s = s32(r1);
    ModelMountTrigger& m = M(self);
    m.stateTime = 0;
    m.state = s;
    switch (s) {
        case 1:
            mount(self, sp);
            break;
        case 2:
            overlay(self, 150, 9, COLOUR_CLEAR, COLOUR_WHITE, sp);
            break;
        case 3: {
            set_stand_in(self, false, sp);
            if (const u32 holder = holder_of(self)) f_0005e520(holder, 2, 0, 0, sp);
            m.nodeB = m.nodeA = 0;
            GuestTransform at = trig::body_pose(self);
            SharedPtr spawned{};
            f_00226160(gaddr(&spawned), m.base.base.world, kSpawnType, gaddr(&at), sp);
            ent::shared_replace(m.spawned.ptr, spawned, sp);
            if (m.spawned.ptr.obj) ref<u8>(m.spawned.ptr.obj + kSpawnedExempt) = 1;
            f_001c2f3c(self, 0, 0, 0, sp);
            f_001c2c58(self, 0, 0, 0, sp);
            overlay(self, 150, 12, COLOUR_CLEAR, COLOUR_WHITE, sp);
            break;
        }
        case 4:
            f_001c298c(self, 0, 0, 0, sp);
            break;
        case 5: {
            cu::LocalText key(kDoneLinks, sp);
            SharedPtr none{};
            ent::shared_empty(none, sp);
            f_0017d5f0(self, key.addr(), gaddr(&none), 0, sp);
            shared_release(none, sp);
            trig::finish(self, sp);
            break;
        }
        default:
            break;
    }
    return ret(self);
}

// Start, overlay fade finished.
GUEST_FN(f_001c05fc) { return f_001bffe4(r0, 1, 0, 0, sp); }
GUEST_FN(f_001c0604) { return f_001bffe4(r0, u32(M(r0).state + 1), 0, 0, sp); }

// Contact (trigger, other object, word): in physics mode a contact with anything but a kind-5
// object lets the player go. The change runs on the next update: entering state 5 takes the
// trigger out of the world, which must not happen inside the physics step.
GUEST_FN(f_001c0610) {
    const u32 self = r0, other = r1;
    if (!M(self).physics || !other || ref<u32>(other + kContactKind) == kIgnoredKind) return ret(self);
    set_stand_in(self, false, sp);
    ref<u8>(self + kReleasePending) = 1;
    return ret(self);
}

// Update (trigger, dt).
GUEST_FN(f_001c0650) {
    const u32 self = r0, dt = r1;
    ModelMountTrigger& m = M(self);
    f_001c2b6c(self, dt, 0, 0, sp);
    m.stateTime += s32(dt);
    f_0017d0d4(self, 0, 0, 0, sp);
    f_001c28e4(self, dt, 0, 0, sp);
    if (ref<u8>(self + kReleasePending)) {
        ref<u8>(self + kReleasePending) = 0;
        return f_001bffe4(self, 5, 0, 0, sp);
    }
    const u32 player = trig::player(self, sp);
    const u32 record = trig::record(self);
    switch (m.state) {
        case 1:
            if (!player) break;
            if (m.physics) {
                const u32 range = scripted::tuning_word(kMountDistance, sp);
                if (lo32(f_0017df54(self, player, range, 0, sp)) & 0xFF) {
                    // The player facing this entity within the view threshold.
                    const u32 threshold = scripted::tuning_word(kMountView, sp);
                    const GuestVector at = ent::position(self, sp);
                    if (lo32(f_0017e3d4(player, gaddr(&at), threshold, 0, sp)) & 0xFF)
                        trig::world_bits(self, kMountBit, true, sp);
                }
                pose_player(self, player, sp);
            } else if (record && trig::rec(record).secondTime != 0 &&
                       m.stateTime > trig::rec(record).secondTime) {
                return f_001bffe4(self, 2, 0, 0, sp);
            } else if (lo32(f_0017df54(self, player, fbits(kReleaseDistance), 0, sp)) & 0xFF) {
                return f_001bffe4(self, 2, 0, 0, sp);
            } else {
                pose_player(self, player, sp);
            }
            break;
        case 3:
        case 4: {
            const u32 spawned = m.spawned.ptr.obj;
            if (spawned && (lo32(vcall(spawned, EntitySlot::BodyHit, 0, 0, 0, sp)) & 0xFF) &&
                !(ref<Entity>(spawned).flags & EF_REMOVED))
                break;
            if (m.state == 3) f_001c298c(self, 0, 0, 0, sp);
            return f_001bffe4(self, 5, 0, 0, sp);
        }
        default:
            break;
    }
    return ret(self);
}

// Build (trigger, placement object): physics mode from the parameter text, with its shape, mass 0
// and its collision filter; the centre of mass from the shape height; idle.
GUEST_FN(f_001c07ec) {
    const u32 self = r0;
    f_001c2b70(self, r1, r2, r3, sp);
    ModelMountTrigger& m = M(self);
    const u32 record = trig::record(self);
    if (!record) trig::report_missing(self, "trigger");
    m.physics = record && trig::is(record + offsetof(TriggerRecord, param), kPhysicsMode, sp) ? 1 : 0;
    const float height = ent::tuning(kHeight, sp);
    if (m.physics) {
        SharedPtr shape{};
        f_001a682c(gaddr(&shape), fbits(height), scripted::tuning_word(kRadius, sp), 1, sp);
        f_00178598(self, gaddr(&shape), 0, 0, sp);
        shared_release(shape, sp);
        if (const u32 body = m.base.base.body.ptr.obj) {
            GuestVector inertia{};
            f_0026ab74(body, fbits(0.0f), gaddr(&inertia), 0, sp);
        }
        m.base.base.collisionGroup = kPhysicsGroup;
        m.base.base.collisionMask = kPhysicsMask;
    }
    float* centre = m.base.base.comOffset.m + 12;
    centre[1] = kCentreFactor * height;
    centre[0] = centre[2] = centre[3] = kCentreOther;
    return f_001bffe4(self, 0, 0, 0, sp);
}
