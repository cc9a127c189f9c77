// The lunge of creature types 29 and 30: with an engagement slot taken it plays its take-off,
// works out a landing point just short of the target and a flight speed from its clips' lengths,
// tells the target player, and flies the creature there. Events the creature reports move it on
// (latched to the target, holding, landing), clip ends chain its clips, and the creature's clip
// events bite, sound and release; it pops as done after landing and as failed otherwise.
//
// Without a target the lunge does not start (it pops as failed); a flight of no duration stays
// where it is rather than putting an undefined speed into the body.
#include <cmath>

#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_physics.h"
#include "game/behaviour/creature_state_support.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// Clips: take-off, flight and reach (their lengths time the flight), the latched pair, landing,
// recovery after landing.
constexpr char16_t kTakeOffClip[] = u"lunge_takeoff", kFlightClip[] = u"lunge_flight",
                   kReachClip[] = u"lunge_reach", kLatchClip[] = u"lunge_latch", kHoldClip[] = u"lunge_hold",
                   kLandClip[] = u"lunge_land", kRecoverClip[] = u"lunge_recover";
constexpr char16_t kTakeOffSound[] = u"lunge_takeoff", kBiteSound[] = u"lunge_bite";
constexpr char16_t kBiteEvent[] = u"lunge_bite", kSoundEvent[] = u"lunge_sound",
                   kReleaseEvent[] = u"lunge_release";
constexpr char16_t kNoSlot[] = u"lunge_no_slot", kDone[] = u"lunge_done", kCut[] = u"lunge_cut";
constexpr u32 kClipFlags = 16;
constexpr u32 kSlotKind = 1;
// kHoldFlag is set on entering and cleared on exit, so it spans the whole state; kGroundFlag is
// cleared when the creature latches.
constexpr u32 kHoldFlag = 0x800000, kGroundFlag = 0x80000;
// The landing point: the horizontal approach's length, how far short of the target, its fourth
// component, and the factor of the height tuning word; milliseconds to seconds.
constexpr float kApproachLength = 1.0f, kShortOfTarget = 1.0f, kLandingW = 1.0f, kHeightFactor = 1.0f;
constexpr float kSecondsPerMs = 0.001f;
constexpr float kFlightTurnLimit = 0.0f;
// The bite: its force and hit flags.
constexpr float kBiteForce = 10.0f;
constexpr u32 kBiteFlags = 6144;
// Tuning words.
constexpr u32 kTuningHeight = 6, kTuningTurnRate = 326, kTuningLandingLift = 336, kTuningSpeedCap = 748;

namespace Event {
enum : s32 { Hit = 0, HitAlt = 1, Release = 2, Latch = 3, Hold = 4, Land = 5, Cut = 12 };
}
namespace Mode {
// The numbers are not in order of progress: the usual path is Flight, Latched, Latched2, Holding,
// so 4 comes between 1 and 2. Range comparisons on the mode would therefore mislead. Landed can be
// entered from any of them.
enum : s32 { Flight = 0, Latched = 1, Holding = 2, Landed = 3, Latched2 = 4 };
}

LungeState& L(u32 state) { return ref<LungeState>(state); }
// Only the low byte of a result carries the truth value; the upper bits are masked off before the
// test.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
// The target is looked up at each use rather than stored in the state, so it can be zero in a
// later call even though the lunge started with one.
u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
u32 slots_of(u32 owner) { return gaddr(ref<GameWorld>(ref<Entity>(owner).world).pathNetwork); }
float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void play(u32 state, const char16_t* clip, u32 sp) {
    cu::LocalText c(clip, sp);
    f_0015fd60(state, c.addr(), kClipFlags, 0, sp);
}

void sound_at_owner(u32 state, u32 name, u32 sp) {
    const GuestVector at = cst::owner_position(state, sp);
    f_001c9ac0(name, gaddr(&at), 0, 0, sp);
}
void sound_text_at_owner(u32 state, const char16_t* text, u32 sp) {
    cu::LocalText s(text, sp);
    sound_at_owner(state, s.addr(), sp);
}

// The length is a frame difference before the player's time scale; the caller applies that scale.
s32 clip_length(u32 player, const char16_t* clip, u32 sp) {
    const AnimationPlayer& p = ref<AnimationPlayer>(player);
    cu::LocalText c(clip, sp);
    const ClipDefinition& d = ref<ClipDefinition>(anim::clip_or_default(p.definition.ptr.obj, c.addr(), sp));
    return d.endFrame - d.startFrame;
}

GuestVector up_of(u32 entity, u32 sp) {
    GuestVector u{};
    f_0017ea40(gaddr(&u), entity, 0, 0, sp);
    return u;
}

// Writes the stored point straight into the body's origin; without a body it does nothing.
void pin_to_landing(u32 state) {
    if (const u32 body = cst::owner_entity(state).body.ptr.obj)
        cst::body_origin_set(body, gaddr(&L(state).landingPoint));
}

// Depends on slotHeld, which is set only once entering has succeeded, so leaving after a refused
// start returns nothing.
void give_slot_back(u32 state, u32 sp) {
    if (L(state).slotHeld) f_0011e7e8(slots_of(owner_of(state)), kSlotKind, owner_of(state), 0, sp);
}

// ---- the state's operations ----

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    const u32 owner = owner_of(state);
    const u32 target = target_of(state, sp);
    // The target is tested first so that a slot is requested only when there is something to leap
    // at. The other way round, a slot could be granted and then left behind, because slotHeld is
    // still zero on this path.
    if (!target || !yes(f_0011e76c(slots_of(owner), kSlotKind, owner, 0, sp))) {
        request(state, TransitionKind::PopAlternate, 0, kNoSlot, sp);
        return ret(0);
    }
    f_0016b21c(owner, 0, 0, 0, sp);
    f_00178014(owner, kHoldFlag, 1, 0, sp);
    play(state, kTakeOffClip, sp);
    // The flight's timing from the clips' lengths at the player's time scale.
    s32 t1 = 0, total = 0;
    if (const u32 player = cst::player_of(state)) {
        const float s = ref<AnimationPlayer>(player).timeScale;
        // t1 covers take-off and flight, total adds the reach clip. With lengths 400, 600 and 500
        // at a time scale of 1, t1 is 1000 and total is 1500. The results are cut to whole
        // numbers, and without a player both stay zero.
        t1 =
            arm_f2iz(float(clip_length(player, kTakeOffClip, sp) + clip_length(player, kFlightClip, sp)) * s);
        total = arm_f2iz(float(clip_length(player, kReachClip, sp)) * s + float(t1));
    }
    f_0017c358(owner, target, 0, 0, sp);
    const GuestVector t = ref<GuestVector>(lo32(vcall(target, EntitySlot::GetPosition, 0, 0, 0, sp)));
    const GuestVector u = up_of(target, sp);
    const GuestVector o = cst::owner_position(state, sp);
    // The landing point: short of the target along the approach without its part along the
    // target's up axis, then moved along that axis.
    const float d[3] = {t.v[0] - o.v[0], t.v[1] - o.v[1], t.v[2] - o.v[2]};
    // Splits the approach into a part along the target's up axis and the rest, h. This holds only
    // if that axis has unit length.
    const float along = dot3(d, u.v);
    const float h[3] = {d[0] - along * u.v[0], d[1] - along * u.v[1], d[2] - along * u.v[2]};
    const float hl = std::sqrt(dot3(h, h));
    // When the creature is directly above or below the target, h has no length; k becomes zero,
    // which avoids the division and leaves the point with no pull-back, only the shift along the
    // up axis.
    const float k = hl > 0.0f ? kApproachLength / hl : 0.0f;
    const float lift =
        cst::tuning_float(kTuningHeight, sp) * kHeightFactor - cst::tuning_float(kTuningLandingLift, sp);
    LungeState& s = L(state);
    // A positive lift moves the point against the up axis, because it is subtracted. For a
    // creature at the origin, a target at (10, 0, 0), up (0, 1, 0) and a lift of 0.5, h is (10, 0,
    // 0), k is 0.1 and the point is (9, -0.5, 0).
    s.landingPoint = Vec4{t.v[0] - h[0] * k * kShortOfTarget - u.v[0] * lift,
                          t.v[1] - h[1] * k * kShortOfTarget - u.v[1] * lift,
                          t.v[2] - h[2] * k * kShortOfTarget - u.v[2] * lift, kLandingW};
    const float to[3] = {s.landingPoint.x - o.v[0], s.landingPoint.y - o.v[1], s.landingPoint.z - o.v[2]};
    // The speed is the straight distance over t1, not total, so the reach clip adds no flying
    // time. A distance of 9 with t1 at 1000 gives 9 per second.
    float speed = std::sqrt(dot3(to, to)) / (kSecondsPerMs * float(t1));
    // Only NaN differs from itself. It arises here as zero over zero, when t1 is zero and the
    // creature already stands on the point, and the cap would let it through since comparisons
    // with NaN are false. A real distance over zero time gives infinity instead, which the cap
    // brings down.
    if (!(speed == speed)) speed = 0.0f;
    const float cap = cst::tuning_float(kTuningSpeedCap, sp);
    if (speed > cap) speed = cap;
    L(state).flightSpeed = speed;
    // The target is given the whole time including the reach clip, in seconds: a total of 1500
    // becomes 1.5.
    f_00195e50(target, owner, gaddr(&t), fbits(float(total) * kSecondsPerMs), sp);
    L(state).slotHeld = 1;
    sound_text_at_owner(state, kTakeOffSound, sp);
    cst::node_parameters_on(state, sp);
    return ret(0);
}

uint64_t exit_state(u32 state, u32, u32, u32, u32 sp) {
    f_0015fee0(state, 0, 0, 0, sp);
    give_slot_back(state, sp);
    f_00178014(owner_of(state), kHoldFlag, 0, 0, sp);
    return ret(0);
}

uint64_t update(u32 state, u32 elapsed, u32 flag, u32, u32 sp) {
    const u32 owner = owner_of(state);
    const u32 target = target_of(state, sp);
    if (L(state).mode != Mode::Flight) {
        // Once out of flight, an owner that has no target of its own is given the state's target
        // again.
        if (!ref<Entity>(owner).target && target) f_00178054(owner, target, 0, 0, sp);
        // Repeated at every update outside flight, so whatever else moved the body in between is
        // overridden by the stored point.
        pin_to_landing(state);
    } else if (target) {
        // The course goes to the point fixed on entering, so a target that moves does not bend the
        // flight; only the facing and the up axis below follow it.
        f_0017bca0(owner, elapsed, fbits(L(state).flightSpeed), gaddr(&L(state).landingPoint),
                   StackArgs(sp, {fbits(kFlightTurnLimit)}).sp);
        f_0017c358(owner, target, 0, 0, sp);
        const GuestVector u = up_of(target, sp);
        f_0017f268(owner, elapsed, u32(cst::tuning_int(kTuningTurnRate, sp)), gaddr(&u), sp);
    }
    // Skipped in Latched alone, the stretch between the latch and the first Hold event; Latched2
    // and later modes run it again.
    if (L(state).mode != Mode::Latched) f_0015fc54(state, elapsed, flag, 0, sp);
    return ret(0);
}

void release_target(u32 state, u32 sp) {
    if (const u32 target = target_of(state, sp)) f_00197934(target, 0, 0, 0, sp);
}

uint64_t handle_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0015fc74(state, event, 0, 0, sp);
    const u32 owner = owner_of(state);
    switch (ref<BehaviourEvent>(event).type) {
        case Event::Hit:
        case Event::HitAlt:
            // The target is released before the finish, which then reports success only if the
            // mode is already Landed; a hit in flight or while holding ends as PopAlternate.
            release_target(state, sp);
            f_001537f8(state, 0, 0, 0, sp);
            break;
        case Event::Release:
            release_target(state, sp);
            break;
        case Event::Latch: {
            L(state).mode = Mode::Latched;
            f_00178014(owner, kGroundFlag, 0, 0, sp);
            // Puts the body on the exact point at once, whether the flight fell short or overshot,
            // instead of waiting for the next update.
            pin_to_landing(state);
            // The target may have gone by now; the latch still goes ahead, just without turning to
            // it or taking over its up axis.
            if (const u32 target = target_of(state, sp)) {
                f_0017c358(owner, target, 0, 0, sp);
                const GuestVector u = up_of(target, sp);
                f_0017edc0(owner, gaddr(&u), 0, 0, sp);
            }
            cst::stop_motion(state, sp);
            cst::node_parameters_on(state, sp);
            break;
        }
        case Event::Hold:
            // The same event steps twice: the first one after latching plays the latch clip, the
            // second plays the hold clip. In other modes, including Holding itself, it changes
            // nothing.
            if (L(state).mode == Mode::Latched) {
                play(state, kLatchClip, sp);
                L(state).mode = Mode::Latched2;
            } else if (L(state).mode == Mode::Latched2) {
                play(state, kHoldClip, sp);
                L(state).mode = Mode::Holding;
            }
            break;
        case Event::Land:
            play(state, kLandClip, sp);
            L(state).mode = Mode::Landed;
            break;
        case Event::Cut:
            release_target(state, sp);
            // Unlike the hit events this does not go through f_001537f8, so it ends as
            // PopAlternate even when the creature has landed.
            request(state, TransitionKind::PopAlternate, 0, kCut, sp);
            break;
        default:
            break;
    }
    return ret(0);
}

uint64_t clip_finished(u32 state, u32, u32 flag8, u32, u32 sp) {
    const s32 mode = L(state).mode;
    // With the flag set, a landed creature falls through every branch below and nothing is played.
    if (!(flag8 & 0xFF) && mode == Mode::Landed) {
        play(state, kRecoverClip, sp);
    } else if (mode == Mode::Holding) {
        // The slot goes back before the course is ended, as soon as the hold clip has run out,
        // rather than waiting for the state's exit.
        give_slot_back(state, sp);
        vcall(owner_of(state), BehaviourEntitySlot::EndCourse, 0, 0, 0, sp);
    } else if (mode == Mode::Flight) {
        // Flight mode spans three clips, so the clip now playing tells which comes next: take-off
        // leads to flight, flight to reach. Nothing follows reach; the Latch event has to move the
        // state on.
        if (cst::current_clip_is(state, kTakeOffClip, sp))
            play(state, kFlightClip, sp);
        else if (cst::current_clip_is(state, kFlightClip, sp))
            play(state, kReachClip, sp);
    }
    return ret(0);
}

uint64_t clip_event(u32 listener, u32 event, u32, u32, u32 sp) {
    // The listener address points at the interface embedded in the state, so its offset is taken
    // off to get back to the state itself.
    const u32 state = listener - STATE_CLIP_EVENT_INTERFACE;
    const u32 owner = owner_of(state);
    const u32 name = gaddr(&ref<ClipEvent>(event).name);
    if (cst::name_is(name, kBiteEvent, sp)) {
        // A yes here drops the bite entirely, with neither sound nor push.
        if (yes(f_0016acb8(owner, 0, 0, 0, sp))) return ret(0);
        sound_text_at_owner(state, kBiteSound, sp);
        const GuestVector up = cst::owner_axis(state, 1, sp);
        // The three parts are pushed in the order 1, 3, 2, each along the owner's own axis 1 with
        // the same force.
        for (u32 part : {1u, 3u, 2u})
            f_0017acd4(owner, part, gaddr(&up), fbits(kBiteForce), StackArgs(sp, {kBiteFlags}).sp);
    } else if (cst::name_is(name, kSoundEvent, sp)) {
        const u32 text = lo32(vcall(owner, CreatureSlot::GetClipEventSoundName, 0, 0, 0, sp));
        if (text) sound_text_at_owner(state, ptr<char16_t>(text), sp);
    } else if (cst::name_is(name, kReleaseEvent, sp)) {
        // These two calls happen whether or not the creature names a sound; a zero text only
        // leaves out the sound.
        f_00178c14(owner, 0, 0, 0, sp);
        f_0017c788(owner, 0, 0, 0, sp);
        const u32 text = lo32(vcall(owner, CreatureSlot::GetSecondClipEventSoundName, 0, 0, 0, sp));
        if (text) sound_text_at_owner(state, ptr<char16_t>(text), sp);
    }
    return ret(0);
}

// The landing point is an absolute position that steers the flight and is written into the body
// afterwards. If it missed the offset, the next update would drag the creature back to the old
// place. Its w is left alone.
uint64_t translate(u32 state, u32 offset, u32, u32, u32) {
    const float* d = ptr<float>(offset);
    LungeState& s = L(state);
    s.landingPoint.x += d[0], s.landingPoint.y += d[1], s.landingPoint.z += d[2];
    return ret(0);
}

uint64_t name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kLungeState, sp);
    return ret(result);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine).
GUEST_FN(f_001536d8) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::OnClipFinished, {clip_finished, "lunge_clip_finished"}},
             {StateSlot::Destructor, {cst::plain_destroy, "lunge_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "lunge_delete"}},
             {StateSlot::Enter, {enter, "lunge_enter"}},
             {StateSlot::Exit, {exit_state, "lunge_exit"}},
             {StateSlot::Update, {update, "lunge_update"}},
             {StateSlot::HandleEvent, {handle_event, "lunge_event"}},
             {StateSlot::GetName, {name, "lunge_name"}},
             {LEAP_TRANSLATE_SLOT, {translate, "lunge_translate"}},
             {CUE_ANSWER_SLOT_A, {cst::answer_yes, "lunge_yes_a"}},
             {CUE_ANSWER_SLOT_B, {cst::answer_yes, "lunge_yes_b"}},
             {EVENT_SLOT + ClipEventSlot::OnClipEvent, {clip_event, "lunge_clip_event"}}});
    // The landing point and flight speed are not set here; entering works them out before the
    // flight uses them.
    L(r0).mode = Mode::Flight;
    L(r0).slotHeld = 0;
    return ret(r0);
}

// Finish (state): done after landing, else failed.
GUEST_FN(f_001537f8) {
    // Both outcomes carry the same kDone text, so the transition kind is what tells success from
    // failure.
    request(r0, L(r0).mode == Mode::Landed ? TransitionKind::Pop : TransitionKind::PopAlternate, 0, kDone,
            sp);
    return ret(0);
}
