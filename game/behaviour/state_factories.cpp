// The factories of the variant base: each builds one state of a fixed class on the calling
// state's machine (usually with its variant), performs the side effect that belongs to the move
// (the creature's mode, a sound, a hold on the target) and writes the request into the calling
// state's pending record.
#include "game/behaviour/behaviour_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

using namespace beh;

namespace {

// ---- texts ----
constexpr char16_t kModeClip1[] = u"mode_1", kModeClip2[] = u"mode_2", kModeClip3[] = u"mode_3",
                   kModeClip4[] = u"mode_4";
constexpr char16_t kHoldClipA[] = u"hold_grab", kHoldClipB[] = u"hold_slam";
constexpr char16_t kHoldSequenceA[] = u"held_grab", kHoldSequenceB[] = u"held_slam";
constexpr char16_t kModeSound3[] = u"mode_3_call", kModeSound4[] = u"mode_4_call";
constexpr char16_t kHoldSoundA[] = u"hold_grab_sound", kHoldSoundB[] = u"hold_slam_sound";
constexpr char16_t kVariantClipSound[] = u"variant_clip_sound";
constexpr char16_t kVariantClipFormat[] = u"variant_clip_%d";
constexpr char16_t kHoldNode[] = u"hold_point";
// Request names.
constexpr char16_t kFactoryPush[] = u"factory_push";
constexpr char16_t kFactoryReplace[] = u"factory_replace";
constexpr char16_t kModeRequest[] = u"mode_clip";
constexpr char16_t kHoldRequest[] = u"hold_target";
constexpr char16_t kVariantClipRequest[] = u"variant_clip";

// The hold turns the node's frame half a turn about its up axis, to face the creature.
constexpr float kHoldAxis[3] = {0.0f, 1.0f, 0.0f};
constexpr float kHoldAngle = 3.14159265f;

constexpr u32 kPlayClipStateSize = sizeof(BehaviourStateBase);

s32 variant_of(u32 state) { return ref<BehaviourStateBase>(state).variant; }

void request(u32 state, s32 kind, u32 next, const char16_t* name, u32 sp) {
    set_request(gaddr(&S(state).pending), kind, next, name, sp);
}

// A state of (machine, variant) built by its constructor, requested with the kind.
void simple(u32 state, u32 size, fn_t construct, s32 kind, u32 sp) {
    const u32 next = alloc_state(size, sp);
    if (next) construct(next, S(state).machine, u32(variant_of(state)), 0, sp);
    request(state, kind, next, kind == TransitionKind::Replace ? kFactoryReplace : kFactoryPush, sp);
}

void push_play_clip(u32 state, const char16_t* clip, s32 variant, const char16_t* name, u32 sp) {
    const u32 next = alloc_state(kPlayClipStateSize, sp);
    if (next) {
        cu::LocalText c(clip, sp);
        f_0013a6d0(next, S(state).machine, gaddr(&c.s), u32(variant), sp);
    }
    request(state, TransitionKind::Push, next, name, sp);
}

void mode_clip(u32 state, s32 mode, const char16_t* clip, u32 sp) {
    f_00163e6c(owner_of(state), u32(mode), 0, 0, sp);
    push_play_clip(state, clip, mode, kModeRequest, sp);
}

void play_at_owner(u32 state, const char16_t* sound, u32 sp) {
    cu::LocalText s(sound, sp);
    f_0017e1e8(owner_of(state), gaddr(&s.s), 0, 1, sp);
}

// The basis times a rotation about a unit axis.
void rotate_basis(GuestTransform& t, const float* k, float angle, u32 sp) {
    const float c = cu::c_cosf(angle, sp), s = cu::c_sinf(angle, sp), v = 1.0f - c;
    const float r[3][3] = {{c + k[0] * k[0] * v, k[0] * k[1] * v - k[2] * s, k[0] * k[2] * v + k[1] * s},
                           {k[1] * k[0] * v + k[2] * s, c + k[1] * k[1] * v, k[1] * k[2] * v - k[0] * s},
                           {k[2] * k[0] * v - k[1] * s, k[2] * k[1] * v + k[0] * s, c + k[2] * k[2] * v}};
    GuestTransform out = t;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out.rows[i][j] = t.rows[i][0] * r[0][j] + t.rows[i][1] * r[1][j] + t.rows[i][2] * r[2][j];
    t = out;
}

void hold_target(u32 state, u32 clip, u32 sequence, u32 sp) {
    const u32 owner = owner_of(state);
    const u32 target = lo32(f_0015fdb4(state, 0, 0, 0, sp));
    if (target) {
        GuestTransform t{};
        t.rows[0][0] = t.rows[1][1] = t.rows[2][2] = 1.0f;
        if (const u32 holder = ref<Entity>(owner).model.ptr.obj) {
            cu::LocalText node(kHoldNode, sp);
            f_0005c400(gaddr(&t), holder, gaddr(&node.s), 0, sp);
        }
        rotate_basis(t, kHoldAxis, kHoldAngle, sp);
        // Placed as a model origin: its body too, for the player's node follows its body.
        f_0017edf8(target, gaddr(&t), 0, 0, sp);
        f_0019860c(target, sequence, lo32(f_0015fd2c(state, 0, 0, 0, sp)), 0, sp);
    }
    const u32 next = alloc_state(kPlayClipStateSize, sp);
    if (next) f_0013a6d0(next, S(state).machine, clip, 4, sp);
    request(state, TransitionKind::Push, next, kHoldRequest, sp);
    f_00161dcc(owner, 1, 0, 0, sp);
}

void hold_with(u32 state, const char16_t* clip, const char16_t* sequence, u32 sp) {
    cu::LocalText c(clip, sp), q(sequence, sp);
    hold_target(state, gaddr(&c.s), gaddr(&q.s), sp);
}

}  // namespace

// ---- simple factories: (machine, variant) ----
GUEST_FN(f_001386cc) {
    simple(r0, sizeof(ExposedPartsState), f_0013cf14, TransitionKind::Push, sp);
    return ret(0);
}
GUEST_FN(f_001387f0) {
    simple(r0, sizeof(StagedCallState), f_0013f860, TransitionKind::Replace, sp);
    return ret(0);
}
GUEST_FN(f_00138914) {
    simple(r0, sizeof(BehaviourStateBase), f_0013e760, TransitionKind::Push, sp);
    return ret(0);
}
GUEST_FN(f_00138a38) {
    simple(r0, sizeof(PhasedAttackState), f_0013ba44, TransitionKind::Push, sp);
    return ret(0);
}
GUEST_FN(f_00138b5c) {
    simple(r0, sizeof(BehaviourStateBase), f_0013ecb8, TransitionKind::Push, sp);
    return ret(0);
}
GUEST_FN(f_00138c80) {
    simple(r0, sizeof(ClipCycleState), f_0013e414, TransitionKind::Push, sp);
    return ret(0);
}
GUEST_FN(f_00138da4) {
    simple(r0, sizeof(ClipCycleState), f_0013db60, TransitionKind::Push, sp);
    return ret(0);
}
GUEST_FN(f_00138ec8) {
    simple(r0, sizeof(BehaviourStateBase), f_001400d0, TransitionKind::Push, sp);
    return ret(0);
}

// ---- clip factories: the creature's mode, then a clip of that mode ----
GUEST_FN(f_00138fec) {
    mode_clip(r0, 1, kModeClip1, sp);
    return ret(0);
}
GUEST_FN(f_001391d8) {
    mode_clip(r0, 2, kModeClip2, sp);
    return ret(0);
}
GUEST_FN(f_00139b6c) {
    cu::LocalText s(kModeSound3, sp);
    f_001c9edc(gaddr(&s.s), 0, 0, 0, sp);
    mode_clip(r0, 3, kModeClip3, sp);
    return ret(0);
}
GUEST_FN(f_00139e20) {
    play_at_owner(r0, kModeSound4, sp);
    mode_clip(r0, 4, kModeClip4, sp);
    return ret(0);
}

// HoldTarget (state, clip, sequence): the target is held at the creature's hold node, facing it,
// and plays its held sequence while the creature plays the hold clip.
GUEST_FN(f_001393c4) {
    hold_target(r0, r1, r2, sp);
    return ret(0);
}

// The grab: the music fades out and a sound plays at the target.
GUEST_FN(f_00139670) {
    f_001c66ec(lo32(f_001c67dc(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    if (const u32 target = lo32(f_0015fdb4(r0, 0, 0, 0, sp))) {
        cu::LocalText s(kHoldSoundA, sp);
        f_0017e1e8(target, gaddr(&s.s), 1, 1, sp);
    }
    hold_with(r0, kHoldClipA, kHoldSequenceA, sp);
    return ret(0);
}

// The slam: a sound at the creature's position.
GUEST_FN(f_001398f0) {
    cu::LocalText s(kHoldSoundB, sp);
    const Vec4 at = ref<Vec4>(lo32(vcall(owner_of(r0), EntitySlot::GetPosition, 0, 0, 0, sp)));
    f_001c9ac0(gaddr(&s.s), gaddr(&at), 0, 0, sp);
    hold_with(r0, kHoldClipB, kHoldSequenceB, sp);
    return ret(0);
}

// PushVariantClipState (state, duration ms).
GUEST_FN(f_0013a198) {
    play_at_owner(r0, kVariantClipSound, sp);
    WString clip{};
    cu::wstr_empty(clip, sp);
    f_0009e314(gaddr(&clip), gaddr(kVariantClipFormat), u32(variant_of(r0)), 0, sp);
    const u32 next = alloc_state(sizeof(TimedClipState), sp);
    if (next) f_0013f8e8(next, S(r0).machine, gaddr(&clip), r1, StackArgs(sp, {u32(variant_of(r0))}).sp);
    cu::wstr_free(clip, sp);
    request(r0, TransitionKind::Push, next, kVariantClipRequest, sp);
    return ret(0);
}
