// The close-combat attack: one clip played once from construction, an engagement slot held from
// Enter to Exit, and clip events that drive it: a strike event tests whether the blow reaches the
// target (by distance and angle from a reference frame, or along the creature's limbs by ray
// tests), a hit hands a hit record to the target and plays the creature's hit sound, and the end
// event pops with Pop after a hit and PopAlternate after a miss. Two attacks replace only the
// strike (a projectile attack) or the hit (an attack that detonates its creature).
//
// A clip that ends without its end event ends the attack the same way, so that an attack clip
// lacking the event does not keep its slot for ever. A limb is tested with at most four
// segments, and only bones the rig has.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/behaviour/attack_support.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/camera/animation/animation_types.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/world_support.h"
#include "protos.h"

using namespace beh;

namespace {

// ---- texts ----
constexpr char16_t kStrikePrefix[] = u"strike";  // a strike event's name begins with it
constexpr char16_t kEndEvent[] = u"attack_end";
constexpr char16_t kHitRange[] = u"hit";            // the range in which the limbs are tested
constexpr char16_t kFrameNode[] = u"strike_frame";  // the strike tests' reference node
constexpr char16_t kLaunchNode[] = u"muzzle";
constexpr char16_t kProjectileClip[] = u"attack_fire";
constexpr char16_t kDetonateClipA[] = u"attack_detonate_a";
constexpr char16_t kDetonateClipB[] = u"attack_detonate_b";
// Clip-name parts that choose the extra limb segment of types 31 and 34.
constexpr char16_t kSwipeClipPart[] = u"swipe";
constexpr char16_t kBiteClipPart[] = u"bite";

// ---- numbers ----
// A strike event's angle text is in degrees.
constexpr float kAngleTextScale = 0.017453292f;
constexpr size_t kAngleTextMax = 63;
// The w of limb segment points; the half-length of a body's segment is its length times this.
constexpr float kPointW = 1.0f;
constexpr float kHalfLength = 0.5f;
// Half-lengths of the extra segments of types 31 and 34.
constexpr float kExtraSwipe31 = 0.6f, kExtraOther31 = 0.6f, kExtraBite34 = 0.7f, kExtraSwipe34 = 0.8f;
// The steps between the previous and the current limb segments (j × step, j = 0..4).
constexpr float kSweepStep = 0.25f;
constexpr int kSweepSteps = 5;
// The projectile's launch point along the launch node's forward and up axes, the aim's rotation
// axis, the offset added to the direction and the direction's length.
constexpr float kLaunchForward = 0.5f, kLaunchUp = 0.0f;
constexpr float kAimAxis[3] = {0.0f, 1.0f, 0.0f};
constexpr float kAimOffset[3] = {0.0f, 0.0f, 0.0f};
constexpr float kAimLength = 1.0f;
// The detonating attack's damage word.
constexpr float kDetonationDamage = 0.0f;

constexpr u32 kTypeSwiper = 31, kTypeBiter = 34;

AttackState& A(u32 state) { return ref<AttackState>(state); }

u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }

bool inactive_owner(u32 state) { return ref<u8>(owner_of(state) + CREATURE_INACTIVE) != 0; }

u32 slots_of(u32 state) { return gaddr(ref<GameWorld>(ref<Entity>(owner_of(state)).world).pathNetwork); }

std::u16string text_of(const WString& s) { return std::u16string(ptr<char16_t>(s.begin), wstring_length(s)); }

Vec4 position(u32 entity, u32 sp) {
    return ref<Vec4>(lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

void request(u32 state, s32 kind, const char16_t* name, u32 sp) {
    set_request(gaddr(&S(state).pending), kind, 0, name, sp);
}

// ---- limb segments ----

struct Segment {
    Vec4 start, end;
};

// The segment along a rigid body's y axis (its capsule's axis) through its origin, `half`
// either side.
Segment body_segment(u32 rigid_body, float half) {
    const GuestTransform t = rigid_frame(rigid_body);
    const float dx = t.rows[0][1] * half, dy = t.rows[1][1] * half, dz = t.rows[2][1] * half;
    const float* o = t.origin;
    return {{o[0] + dx, o[1] + dy, o[2] + dz, kPointW}, {o[0] - dx, o[1] - dy, o[2] - dz, kPointW}};
}

// The first body of a rig bone, or 0 when the rig has no such bone or it has no body.
u32 first_body_of(const RagdollRig& rig, u32 rig_addr, s32 bone, u32 sp) {
    if (bone < 0 || u32(bone) >= rig.partCount) return 0;
    const RagdollPart& part = ref<RagdollPart>(lo32(f_00112c24(rig_addr, u32(bone), 0, 0, sp)));
    if (part.bodyCount < 1 || !part.bodies[0]) return 0;
    return ref<RagdollBody>(part.bodies[0]).rigidBody;
}

// The current clip name of the owner's player.
std::u16string owner_clip(u32 state, u32 sp) {
    const u32 player = lo32(f_0015fd2c(state, 0, 0, 0, sp));
    return player ? text_of(ref<AnimationPlayer>(player).currentClip) : std::u16string();
}

// The extra segment of types 31 and 34: a bone and half-length from the clip and the probe.
bool extra_bone(u32 type, const std::u16string& clip, s32 probe_bone, s32& bone, float& half) {
    const bool swipe = clip.find(kSwipeClipPart) != std::u16string::npos;
    if (type == kTypeSwiper) {
        if (swipe || probe_bone == 3)
            bone = 8, half = kExtraSwipe31;
        else
            bone = 4, half = kExtraOther31;
        return true;
    }
    if (type != kTypeBiter) return false;
    if (clip.find(kBiteClipPart) != std::u16string::npos)
        bone = probe_bone == 1 ? 5 : 7, half = kExtraBite34;
    else if (swipe)
        bone = 7, half = kExtraSwipe34;
    else
        bone = 5, half = kExtraBite34;
    return true;
}

// The probe's current segments: one per body of its bone, then the extra one; four at most.
u32 current_segments(u32 state, const LimbProbe& probe, u32 rig_addr, Segment* out, u32 sp) {
    const RagdollRig& rig = ref<RagdollRig>(rig_addr);
    const RagdollPart& part = ref<RagdollPart>(lo32(f_00112c24(rig_addr, u32(probe.bone), 0, 0, sp)));
    u32 n = 0;
    const s32 count = part.bodyCount < 0 ? 0 : part.bodyCount > 4 ? 4 : part.bodyCount;
    for (s32 i = 0; i < count && n < LIMB_PROBE_SEGMENTS; i++) {
        const u32 body = part.bodies[i];
        if (!body || !ref<RagdollBody>(body).rigidBody) continue;
        const RagdollBody& b = ref<RagdollBody>(body);
        out[n++] = body_segment(b.rigidBody, b.length * kHalfLength);
    }
    const u32 type = lo32(vcall(owner_of(state), EntitySlot::KindCode, 0, 0, 0, sp));
    s32 bone = -1;
    float half = 0;
    if (n < LIMB_PROBE_SEGMENTS && extra_bone(type, owner_clip(state, sp), probe.bone, bone, half))
        if (const u32 body = first_body_of(rig, rig_addr, bone, sp)) out[n++] = body_segment(body, half);
    return n;
}

bool ray_hits(u32 state, u32 target, const Vec4& a, const Vec4& b, u32 sp) {
    return (lo32(f_00148728(state, target, gaddr(&a), gaddr(&b), sp)) & 0xFF) != 0;
}

Vec4 between(const Vec4& a, const Vec4& b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
}

bool limb_probe_test(u32 state, u32 probe_addr, u32 sp) {
    LimbProbe& probe = ref<LimbProbe>(probe_addr);
    const u32 rig = ref<Entity>(owner_of(state)).ragdoll;
    if (probe.bone < 0 || !rig) return false;
    if (!(lo32(f_00112bf0(rig, u32(probe.bone), 0, 0, sp)) & 0xFF)) return false;
    const u32 target = target_of(state, sp);
    Segment seg[LIMB_PROBE_SEGMENTS];
    const u32 n = current_segments(state, probe, rig, seg, sp);
    bool hit = false;
    if (target) {
        for (u32 i = 0; i < n && !hit; i++) hit = ray_hits(state, target, seg[i].start, seg[i].end, sp);
        for (u32 i = 0; i < n && !hit && probe.valid; i++)
            for (int j = 0; j < kSweepSteps && !hit; j++) {
                const float f = float(j) * kSweepStep;
                hit = ray_hits(state, target, between(probe.points[2 * i], seg[i].start, f),
                               between(probe.points[2 * i + 1], seg[i].end, f), sp);
            }
    }
    Vec4 points[2 * LIMB_PROBE_SEGMENTS];
    for (u32 i = 0; i < n; i++) points[2 * i] = seg[i].start, points[2 * i + 1] = seg[i].end;
    f_00148480(probe_addr, gaddr(points), 2 * n, 0, sp);
    return hit;
}

// ---- strikes and hits ----

float angle_of(const WString& name, float fallback) {
    const std::u16string t = text_of(name);
    const size_t colon = t.find(u':');
    if (colon == std::u16string::npos) return fallback;
    char digits[kAngleTextMax + 1];
    size_t n = 0;
    for (size_t i = colon + 1; i < t.size() && n < kAngleTextMax; i++) {
        if (t[i] < u'+' || t[i] > u'z') break;
        digits[n++] = char(t[i]);
    }
    digits[n] = 0;
    return float(std::strtod(digits, nullptr)) * kAngleTextScale;
}

bool starts_with(const WString& name, const char16_t* prefix) { return text_of(name).rfind(prefix, 0) == 0; }

// The strike tests' frame: the reference node when the model has it enabled, else the body.
GuestTransform strike_frame(u32 state, u32 sp) {
    const u32 owner = owner_of(state);
    const u32 holder = ref<Entity>(owner).model.ptr.obj;
    cu::LocalText name(kFrameNode, sp);
    const u32 node = holder ? lo32(f_0005984c(holder, gaddr(&name.s), 0, 0, sp)) : 0;
    if (node && ref<Node>(node).rendering_enabled) {
        GuestTransform t{};
        f_0005c330(gaddr(&t), node, ref<GameWorld>(ref<Entity>(owner).world).sceneWorld, 0, sp);
        return t;
    }
    return body_frame(owner);
}

uint64_t strike(u32 state, u32 event_name, u32, u32, u32 sp) {
    AttackState& a = A(state);
    if (a.limbProbes[0].bone >= 0 || a.limbProbes[1].bone >= 0) {
        f_00149504(state, 0, 0, 0, sp);
        return ret(0);
    }
    const u32 target = target_of(state, sp);
    if (!target) return ret(0);
    const float angle = angle_of(ref<WString>(event_name), a.strikeAngle);
    GuestTransform frame = strike_frame(state, sp);
    const Vec4 at = position(target, sp);
    const bool reach = lo32(f_0017a738(gaddr(frame.origin), gaddr(&at), fbits(A(state).reach), 0, sp)) & 0xFF;
    if (!reach) return ret(0);
    if (!(lo32(f_0017afd8(gaddr(&frame), gaddr(&at), fbits(angle), 0, sp)) & 0xFF)) return ret(0);
    vcall(state, AttackSlot::OnHitLanded, event_name, 0, 0, sp);
    return ret(0);
}

uint64_t hit_landed(u32 state, u32, u32, u32, u32 sp) {
    const u32 target = target_of(state, sp);
    // A target that is no longer alive (the player lost, its body on the ground behind the result
    // screen) takes no further blows and hears none.
    const bool alive = target && (lo32(vcall(target, EntitySlot::IsAlive, 0, 0, 0, sp)) & 0xFF);
    if (!inactive_owner(state) && alive) {
        const u32 owner = owner_of(state);
        HitRecord record{};
        f_0011de28(gaddr(&record), 0, 0, 0, sp);
        f_0011de9c(gaddr(&record), owner, fbits(A(state).damage), 0, sp);
        vcall(target, EntitySlot::TakeHit, gaddr(&record), 0, 0, sp);
        const u32 sound = lo32(vcall(owner, CreatureSlot::GetHitSoundName, 0, 0, 0, sp));
        if (sound) {
            cu::LocalText name(ptr<char16_t>(sound), sp);
            const Vec4 where = position(target_of(state, sp), sp);
            f_001c9ac0(gaddr(&name.s), gaddr(&where), 0, 0, sp);
        }
    }
    A(state).hitLanded = 1;
    return ret(0);
}

uint64_t attack_end(u32 state, u32, u32, u32, u32 sp) {
    if (A(state).hitLanded)
        request(state, TransitionKind::Pop, bnames::kAttackHit, sp);
    else
        request(state, TransitionKind::PopAlternate, bnames::kAttackMissed, sp);
    return ret(0);
}

// ---- the state's operations ----

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    const u32 owner = owner_of(state);
    if (!inactive_owner(state) &&
        !(lo32(f_0011e76c(slots_of(state), u32(A(state).slotKind), owner, 0, sp)) & 0xFF)) {
        request(state, TransitionKind::PopAlternate, bnames::kAttackNoSlot, sp);
        return ret(0);
    }
    f_0016c82c(owner, SIGNAL_ATTACK, 0, 0, sp);
    vcall(owner, BehaviourEntitySlot::StopMotion, 0, 0, 0, sp);
    f_00178094(owner, 1, 0, 0, sp);
    A(state).slotHeld = 1;
    return ret(0);
}

uint64_t exit_state(u32 state, u32, u32, u32, u32 sp) {
    f_0015fee0(state, 0, 0, 0, sp);
    if (A(state).slotHeld && !inactive_owner(state)) {
        f_0011e7e8(slots_of(state), u32(A(state).slotKind), owner_of(state), 0, sp);
        A(state).slotHeld = 0;
    }
    return ret(0);
}

}  // namespace

// Update (attack, elapsed ms, flag): the owner's default step; while the hit range lasts and
// nothing has hit, the limb probes.
GUEST_FN(f_0014999c) {
    const u32 state = r0;
    f_0015fc54(state, r1, r2, 0, sp);
    const u32 player = lo32(f_0015fd2c(state, 0, 0, 0, sp));
    if (!player || A(state).hitLanded) return ret(0);
    cu::LocalText range(kHitRange, sp);
    if (lo32(f_0005216c(player, gaddr(&range.s), 0, 0, sp)) & 0xFF) f_00149504(state, 0, 0, 0, sp);
    return ret(0);
}

namespace {

// The clip ended: without the end event the attack ends all the same.
uint64_t clip_finished(u32 state, u32, u32, u32, u32 sp) {
    if (S(state).pending.kind == TransitionKind::None) vcall(state, AttackSlot::OnAttackEnd, 0, 0, 0, sp);
    return ret(0);
}

// Reached through the clip-event interface: the interface pointer leads back to the state.
uint64_t clip_event(u32 listener, u32 event, u32, u32, u32 sp) {
    const u32 state = listener - STATE_CLIP_EVENT_INTERFACE;
    const WString& name = ref<ClipEvent>(event).name;
    if (starts_with(name, kStrikePrefix) && !A(state).hitLanded) {
        vcall(state, AttackSlot::OnStrikeEvent, gaddr(&name), 0, 0, sp);
        return ret(0);
    }
    if (text_of(name) == kEndEvent) vcall(state, AttackSlot::OnAttackEnd, 0, 0, 0, sp);
    return ret(0);
}

uint64_t name_attack(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kAttackState, sp);
    return ret(result);
}
uint64_t name_projectile(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kProjectileAttackState, sp);
    return ret(result);
}
uint64_t name_detonating(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kDetonatingAttackState, sp);
    return ret(result);
}

void install_attack_tables(u32 state);

uint64_t destroy(u32 state, u32, u32, u32, u32 sp) {
    install_attack_tables(state);
    return f_0015ffc0(state, 0, 0, 0, sp);
}
uint64_t destroy_and_delete(u32 state, u32, u32, u32, u32 sp) {
    destroy(state, 0, 0, 0, sp);
    cu::global_delete(state, sp);
    return ret(state);
}

constexpr u32 kOwnSlots = u32(AttackSlot::Count) - u32(StateSlot::Count);

// The tables of an attack class: the state tables, and the primary table extended by the
// attack's own three operations.
struct AttackTables {
    ClassTables base;
    u32 primary[AttackSlot::Count];
    u32 stubs[kOwnSlots];
};

void install_class(u32 state, AttackTables& t, fn_t get_name, const Slot& on_strike, const Slot& on_hit) {
    install(state, t.base,
            {{StateSlot::OnClipFinished, {clip_finished, "attack_clip_finished"}},
             {StateSlot::Destructor, {destroy, "attack_destroy"}},
             {StateSlot::DeletingDestructor, {destroy_and_delete, "attack_delete"}},
             {StateSlot::Enter, {enter, "attack_enter"}},
             {StateSlot::Exit, {exit_state, "attack_exit"}},
             {StateSlot::Update, {f_0014999c}},
             {StateSlot::GetName, {get_name, "attack_name"}},
             {EVENT_SLOT + ClipEventSlot::OnClipEvent, {clip_event, "attack_clip_event"}}});
    std::memcpy(t.primary, t.base.primary, sizeof t.base.primary);
    const Slot extra[] = {on_strike, on_hit, Slot(attack_end, "attack_end")};
    for (u32 i = 0; i < kOwnSlots; i++) fill_slot(t.primary[StateSlot::Count + i], t.stubs[i], extra[i]);
    S(state).vtable = gaddr(t.primary);
}

AttackTables g_attack, g_projectile, g_detonating;

void install_attack_tables(u32 state) {
    install_class(state, g_attack, name_attack, Slot(strike, "attack_strike"),
                  Slot(hit_landed, "attack_hit"));
}

void construct(u32 state, u32 machine, u32 clip, float reach, const AttackParams& params, u32 sp) {
    f_00160340(state, machine, 0, 0, sp);
    install_attack_tables(state);
    AttackState& a = A(state);
    for (LimbProbe& p : a.limbProbes) {
        p.valid = 0;
        p.bone = -1;
    }
    a.reach = reach;
    a.strikeAngle = params.strikeAngle;
    a.damage = params.damage;
    a.slotKind = params.slotKind;
    a.hitLanded = 0;
    a.slotHeld = 0;
    f_0015fd60(state, clip, ATTACK_CLIP_FLAGS, 1, sp);
    A(state).limbProbes[0].bone = params.bone0;
    A(state).limbProbes[1].bone = params.bone1;
}

// ---- the projectile attack's aim ----

Vec4 rotated(const Vec4& v, const float* axis, float angle, u32 sp) {
    // Rodrigues' rotation about a unit axis.
    const float c = cu::c_cosf(angle, sp), s = cu::c_sinf(angle, sp);
    const float kx = axis[0], ky = axis[1], kz = axis[2];
    const float d = kx * v.x + ky * v.y + kz * v.z;
    const float cx = ky * v.z - kz * v.y, cy = kz * v.x - kx * v.z, cz = kx * v.y - ky * v.x;
    return {v.x * c + cx * s + kx * d * (1 - c), v.y * c + cy * s + ky * d * (1 - c),
            v.z * c + cz * s + kz * d * (1 - c), 0};
}

void spawn(u32 state, u32 type, const Vec4& at, const Vec4& direction, bool projectile, u32 sp) {
    const u32 owner = owner_of(state);
    SharedPtr made{0, 0};
    f_00226218(gaddr(&made), ref<Entity>(owner).world, type, gaddr(&at),
               StackArgs(sp, {gaddr(&direction)}).sp);
    if (projectile && made.obj) {
        f_00174fec(made.obj, owner, type, 0, sp);
        f_0017c39c(made.obj, owner, 0, 0, sp);
    }
    if (made.ctrl) shared_release(made, sp);
}

}  // namespace

// AttackState constructor, complete object (attack, machine, clip name, reach; stack: params).
GUEST_FN(f_00148688) {
    construct(r0, r1, r2, asf(r3), ref<AttackParams>(stack_arg(sp, 0)), sp);
    return ret(r0);
}

// AttackState constructor, base object: the same steps.
GUEST_FN(f_001485e8) { return f_00148688(r0, r1, r2, r3, sp); }

// ProjectileAttackState constructor (attack, machine).
GUEST_FN(f_00142354) {
    const AttackParams params{0.0f, 0.0f, 2, -1, -1};
    cu::LocalText clip(kProjectileClip, sp);
    construct(r0, r1, gaddr(&clip.s), 0.0f, params, sp);
    install_class(r0, g_projectile, name_projectile, Slot(f_00141ee4), Slot(hit_landed, "attack_hit"));
    return ret(r0);
}

// DetonatingAttackState constructor (attack, machine, variant).
GUEST_FN(f_00146bcc) {
    const AttackParams params{world::tuning_float(4 * TUNING_DETONATION_ANGLE, sp), kDetonationDamage, 0, 3,
                              -1};
    cu::LocalText clip((r2 & 0xFF) ? kDetonateClipA : kDetonateClipB, sp);
    construct(r0, r1, gaddr(&clip.s), world::tuning_float(4 * TUNING_DETONATION_REACH, sp), params, sp);
    install_class(r0, g_detonating, name_detonating, Slot(strike, "attack_strike"), Slot(f_00146ab0));
    return ret(r0);
}

// ProjectileAttackState OnStrikeEvent (attack, event name): fires a projectile toward the target
// within the aim limit, with its launch effect.
GUEST_FN(f_00141ee4) {
    const u32 state = r0;
    const u32 owner = owner_of(state);
    const u32 target = target_of(state, sp);
    GuestTransform frame = body_frame(owner);
    const u32 holder = ref<Entity>(owner).model.ptr.obj;
    GuestTransform launch = frame;
    if (holder) {
        cu::LocalText name(kLaunchNode, sp);
        f_0005c400(gaddr(&launch), holder, gaddr(&name.s), 0, sp);
    }
    // Forward (z) and up (y) axes of the launch node: its basis columns.
    const Vec4 at{launch.origin[0] + launch.rows[0][2] * kLaunchForward + launch.rows[0][1] * kLaunchUp,
                  launch.origin[1] + launch.rows[1][2] * kLaunchForward + launch.rows[1][1] * kLaunchUp,
                  launch.origin[2] + launch.rows[2][2] * kLaunchForward + launch.rows[2][1] * kLaunchUp,
                  1.0f};
    float heading = 0.0f;
    if (target) {
        const Vec4 goal = position(target, sp);
        heading = asf(lo32(f_0017adb8(gaddr(&frame), gaddr(&goal), 0, 0, sp)));
    }
    const float cosine = world::tuning_float(4 * TUNING_AIM_LIMIT_COSINE, sp);
    const float limit = asf(lo32(imp_acosf(fbits(cosine), 0, 0, 0, sp)));
    if (heading < -limit)
        heading = -limit;
    else if (heading > limit)
        heading = limit;
    Vec4 forward{};
    f_0017e868(gaddr(&forward), owner, 0, 0, sp);
    Vec4 d = rotated(forward, kAimAxis, heading, sp);
    d.x += kAimOffset[0], d.y += kAimOffset[1], d.z += kAimOffset[2];
    const float length = cu::c_sqrtf(d.x * d.x + d.y * d.y + d.z * d.z, sp);
    if (length > 0.0f) {
        const float k = kAimLength / length;
        d.x *= k, d.y *= k, d.z *= k;
    }
    spawn(state, ATTACK_PROJECTILE_TYPE, at, d, true, sp);
    spawn(state, ATTACK_LAUNCH_EFFECT_TYPE, at, d, false, sp);
    return ret(0);
}

// DetonatingAttackState OnHitLanded (attack, reason): the creature detonates; the attack gives
// way to the creature's event response unless something else is pending.
GUEST_FN(f_00146ab0) {
    f_00169294(owner_of(r0), 0, 0, 0, sp);
    if (S(r0).pending.kind == TransitionKind::None) vcall(r0, StateSlot::RespondToEvent, 0, 0, 0, sp);
    return ret(0);
}

// RunLimbProbes (attack) -> bool: probe 0, then probe 1; a hit lands with the limb reason.
GUEST_FN(f_00149504) {
    AttackState& a = A(r0);
    bool hit = limb_probe_test(r0, gaddr(&a.limbProbes[0]), sp);
    if (!hit) hit = limb_probe_test(r0, gaddr(&A(r0).limbProbes[1]), sp);
    if (hit) {
        cu::LocalText reason(bnames::kAttackLimbHit, sp);
        vcall(r0, AttackSlot::OnHitLanded, gaddr(&reason.s), 0, 0, sp);
    }
    return ret(hit ? 1 : 0);
}

// LimbProbeTest (attack, probe) -> bool.
GUEST_FN(f_00148ec4) { return ret(limb_probe_test(r0, r1, sp) ? 1 : 0); }

// LimbProbe store (probe, points, count): at most the probe's eight points.
GUEST_FN(f_00148480) {
    LimbProbe& p = ref<LimbProbe>(r0);
    const u32 n = r2 > 2 * LIMB_PROBE_SEGMENTS ? 2 * LIMB_PROBE_SEGMENTS : r2;
    if (n) std::memmove(p.points, ptr<void>(r1), n * sizeof(Vec4));
    p.valid = 1;
    return ret(r0);
}
