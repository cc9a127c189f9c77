// The player held by a creature (state 9): the start of the hold, the per-frame handler of its
// phases (approach or turn, the two-clip struggle, the push-and-pull timeline, the closing clips)
// and the release that returns the player to free control or ends it.
#include <cmath>

#include "game/camera/animation/animation_types.h"
#include "game/camera/utility_support.h"
#include "game/creatures/creature_layout.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// The hold's clip rate: the current clip's playing time is stretched over the hold's duration.
constexpr float kRateConstant = 1.0f;
// Milliseconds to seconds: the pitch rate and the damage rates are per second.
constexpr float kTimeScale = 0.001f;
// The struggle's noise: the first counter's weight and base, then the other three weights.
constexpr float kNoiseWeight[4] = {0.15f, 0.08f, 0.04f, 0.02f};
constexpr float kNoiseBase = -0.075f;
constexpr float kBlendLow = 0.0f, kBlendHigh = 1.0f;
constexpr s32 kNoiseLow[4] = {500, 250, 125, 62}, kNoiseHigh[4] = {2000, 1000, 500, 250};
constexpr s32 kNoiseCurve = 10;
// The push-and-pull position (a fraction of the timeline) at which the player breaks free or
// is overcome.
constexpr float kPushHigh = 0.9f, kPushLow = 0.1f;
constexpr char16_t kTimelineFirst[] = u"held_push";
constexpr char16_t kTimelineSecond[] = u"held_pull";
constexpr u32 kTimelineFlags = 48;
constexpr s32 kGrabHitKind = 9;
constexpr u32 kHitNoHurt = 0x800;
constexpr float kApproachSpeed = 1.0f;
constexpr u32 kReleaseView = 2;
constexpr u32 kNoticeCode = 1202, kNoticeKind = 15, kSinkRecord = 11;
constexpr char16_t kOvercomeNotice[] = u"player_overcome";
constexpr char16_t kCrushedNotice[] = u"player_crushed";
// The health the player ends with, as the other ends leave it.
constexpr float kEndHealth = 0.0f;
constexpr s32 kNotHeld = -1;

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
void set_state(u32 self, s32 state, u32 sp) { f_001925f4(self, u32(state), 0, 0, sp); }
void grab_phase(u32 self, s32 phase, u32 sp) { f_0018ad0c(self, u32(phase), 0, 0, sp); }
Vec4 position(u32 e, u32 sp) { return ref<Vec4>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp))); }

u32 model_player(u32 e) {
    const u32 holder = ref<Entity>(e).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}
bool playing(u32 anim) { return anim && (ref<AnimationPlayer>(anim).flags & PLAYER_PLAYING); }

u32 creature(const Player& p) { return p.grabbingCreature.ptr.obj; }
bool variant(const Player& p, u32 sp) {
    const u32 c = creature(p);
    return c && yes(vcall(c, HoldCreatureOp::PushQuery, 0, 0, 0, sp));
}

void pitch_to_rest(Player& p, s32 elapsed, u32 sp) {
    const float step = float(elapsed) * kTimeScale * pl::tuning_float(TUNING_HOLD_PITCH_RATE, sp);
    if (std::fabs(p.viewPitch) <= step)
        p.viewPitch = 0.0f;
    else
        p.viewPitch += p.viewPitch > 0.0f ? -step : step;
}

// The turn toward the creature by the grab record's turn step; true when faced.
bool face_creature(u32 self, const Player& p, s32 elapsed, u32 sp) {
    const u32 c = creature(p);
    if (!c) return true;
    const Vec4 there = position(c, sp);
    return yes(f_0017c218(self, u32(elapsed), fbits(p.grabRecord[5]), gaddr(&there), sp));
}

// Both animation players have come to rest and the view is level.
bool settled(u32 self, const Player& p) {
    const u32 c = creature(p);
    return !playing(model_player(self)) && !(c && playing(model_player(c))) && p.viewPitch == 0.0f;
}

// Damage of the hold this frame, from the creature, without a hurt reaction.
void hold_damage(u32 self, const Player& p, s32 elapsed, float rate, u32 sp) {
    alignas(8) u8 hit[112] = {};
    f_0011de28(gaddr(hit), 0, 0, 0, sp);
    f_0011e2a8(gaddr(hit), creature(p), fbits(float(elapsed) * rate * kTimeScale), 0, sp);
    vcall(self, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp);
}

float eased(TimeCounter& c, u32 sp) { return asf(lo32(f_00055744(gaddr(&c), 0, 0, 0, sp))); }

float noise(Player& p, s32 elapsed, u32 sp) {
    float n = 0.0f;
    for (int i = 0; i < 4; i++) {
        TimeCounter& c = p.grabCounters[i];
        f_00054a68(gaddr(&c), u32(elapsed), 0, 0, sp);
        if (c.flags & TIMER_RUNNING) {
            n += eased(c, sp) * kNoiseWeight[i] + (i == 0 ? kNoiseBase : 0.0f);
        } else {
            const u32 d = lo32(f_00230b70(u32(kNoiseLow[i]), u32(kNoiseHigh[i]), 0, 0, sp));
            f_00054a18(gaddr(&c), d, u32(kNoiseCurve), 0, sp);
            if (i == 0) n = kBlendLow;
        }
    }
    return n;
}

void blend_on(u32 anim, u32 a, u32 b, float k, s32 elapsed, u32 sp) {
    if (!anim) return;
    f_00053e64(anim, a, b, fbits(k), sp);
    f_00051b14(anim, u32(elapsed), 0, 0, sp);
}

void struggle(u32 self, Player& p, s32 elapsed, u32 sp) {
    const bool v = variant(p, sp);
    const s32 duration = pl::tuning_int(v ? TUNING_STRUGGLE_TIME_B : TUNING_STRUGGLE_TIME_A, sp);
    if (p.grabTime > duration) {
        grab_phase(self, 2, sp);
        return;
    }
    float k = duration > 0 ? float(p.grabTime) / float(duration) : kBlendHigh;
    k = std::fmin(std::fmax(k + noise(p, elapsed, sp), kBlendLow), kBlendHigh);
    f_0018a05c(self, 1, 0, 0, sp);
    if (const u32 c = creature(p)) {
        const u32 a = lo32(vcall(c, HoldCreatureOp::StruggleClipA, 0, 0, 0, sp));
        const u32 b = lo32(vcall(c, HoldCreatureOp::StruggleClipB, 0, 0, 0, sp));
        blend_on(model_player(self), a, b, k, elapsed, sp);
        blend_on(model_player(c), a, b, k, elapsed, sp);
        if (const u32 own = p.animationPlayer.ptr.obj) {
            f_0018a05c(self, 0, 0, 0, sp);
            blend_on(own, a, b, k, elapsed, sp);
        }
    }
    hold_damage(self, p, elapsed,
                pl::tuning_float(v ? TUNING_STRUGGLE_DAMAGE_B : TUNING_STRUGGLE_DAMAGE_A, sp), sp);
}

void timeline_on(u32 anim, u32 clip, s32 offset, u32 sp) {
    if (!anim) return;
    f_00054594(anim, clip, kTimelineFlags, 0, sp);
    f_00051b14(anim, u32(offset), 0, 0, sp);
}

s32 saturate(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

void push_and_pull(u32 self, Player& p, s32 elapsed, u32 sp) {
    const u32 anim = model_player(self);
    cu::LocalText first(kTimelineFirst, sp), second(kTimelineSecond, sp);
    const s32 length_a = anim ? s32(lo32(f_000519cc(anim, first.addr(), 0, 0, sp))) : 0;
    const s32 length_b = anim ? s32(lo32(f_000519cc(anim, second.addr(), 0, 0, sp))) : 0;
    const s32 total = length_a + length_b;
    if (p.grabIndex == -1) p.grabIndex = length_b;
    s32 position;
    if (s32(p.grabWord) > 0) {
        p.grabWord = u32(s32(p.grabWord) - elapsed);
        position = p.grabIndex + elapsed;
    } else {
        position = p.grabIndex - elapsed;
    }
    p.grabIndex = position;
    // Without timeline clips there is nothing to push against: the player is overcome.
    if (total <= 0) {
        grab_phase(self, 6, sp);
        return;
    }
    const float r = float(position) / float(total);
    if (r > kPushHigh) {
        grab_phase(self, 7, sp);
        return;
    }
    if (r < kPushLow) {
        grab_phase(self, 6, sp);
        return;
    }
    const s32 e = saturate(float(total) * r);
    const bool on_second = e <= length_b;
    const u32 clip = on_second ? second.addr() : first.addr();
    const s32 offset = on_second ? length_b - e : e - length_b;
    f_0018a05c(self, 1, 0, 0, sp);
    timeline_on(anim, clip, offset, sp);
    if (const u32 c = creature(p)) timeline_on(model_player(c), clip, offset, sp);
    if (const u32 own = p.animationPlayer.ptr.obj) {
        f_0018a05c(self, 0, 0, 0, sp);
        timeline_on(own, clip, offset, sp);
    }
    const bool v = variant(p, sp);
    hold_damage(self, p, elapsed, pl::tuning_float(v ? TUNING_PUSH_DAMAGE_B : TUNING_PUSH_DAMAGE_A, sp), sp);
}

void notice(const char16_t* text, u32 sp) {
    const u32 sink = lo32(f_000a0d5c(0, 0, 0, 0, sp));
    if (!sink) return;
    cu::LocalText name(text, sp);
    vcall(sink, kSinkRecord, kNoticeCode, kNoticeKind, name.addr(), StackArgs(sp, {0}).sp);
}

}  // namespace

// Start of the hold (player, creature, grab point, duration float ms).
GUEST_FN(f_00195e50) {
    const u32 self = r0, grabber = r1, point = r2;
    const float duration = asf(r3);
    Player& p = P(self);
    GameWorld& w = ref<GameWorld>(p.entity.world);
    const s32 index = s32(lo32(f_0021cf6c(p.entity.world, grabber, 0, 0, sp)));
    const SharedSlot* entry = index >= 0 ? &cu::slot_at(w.allEntities, u32(index)) : nullptr;
    if (entry && entry->ptr.obj && yes(vcall(entry->ptr.obj, EntitySlot::IsA, GRABBING_CLASS_ID, 0, 0, sp)))
        cu::shared_assign(p.grabbingCreature.ptr, entry->ptr, sp);
    else
        cu::shared_reset(p.grabbingCreature.ptr, sp);
    if (const u32 c = lo32(f_0017c790(self, 0, 0, 0, sp))) f_000741c0(c, 0, 0, 0, sp);
    p.savedAimMode = p.aimMode;
    const Vec4 target = ref<Vec4>(point);
    s32 first;
    switch (ref<Entity>(grabber).typeId) {
        case 29:
        case 30:
            p.grabRecord[0] = target.x, p.grabRecord[1] = target.y, p.grabRecord[2] = target.z;
            p.grabRecord[3] = target.w;
            p.grabRecord[4] = kApproachSpeed;
            p.grabRecord[5] = pl::tuning_float(TUNING_HOLD_TURN_FLOOR, sp);
            first = 4;
            break;
        case 34:
        case 35:
        case 36: {
            const Vec4 here = position(self, sp);
            const float dx = target.x - here.x, dy = target.y - here.y, dz = target.z - here.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            p.grabRecord[0] = target.x, p.grabRecord[1] = target.y, p.grabRecord[2] = target.z;
            p.grabRecord[3] = target.w;
            // A hold without a positive duration (a grabber whose clip has no running time)
            // approaches and turns at the floors rather than at an infinite speed.
            const bool timed = duration > 0.0f;
            p.grabRecord[4] = std::fmax(pl::tuning_float(TUNING_HOLD_SPEED_FLOOR, sp), timed ? d / duration : 0.0f);
            const Vec4 there = position(grabber, sp);
            const float h =
                asf(lo32(f_0017adb8(gaddr(&p.entity.graphicsTransform), gaddr(&there), 0, 0, sp)));
            p.grabRecord[5] = std::fmax(pl::tuning_float(TUNING_HOLD_TURN_FLOOR, sp), timed ? h / duration : 0.0f);
            first = 0;
            break;
        }
        default:
            return ret(self);
    }
    set_state(self, 9, sp);
    grab_phase(self, first, sp);
    const u32 anim = model_player(self);
    const float length = anim ? float(s32(lo32(f_000518d0(anim, 0, 0, 0, sp)))) : 0.0f;
    // Without a positive duration the clip keeps the rate it plays at.
    if (duration > 0.0f) vcall(self, PlayerOp::Rate, fbits(length * kRateConstant / duration), 0, 0, sp);
    return ret(self);
}

// Hold handler (player, elapsed ms): state 9.
GUEST_FN(f_00197b24) {
    const u32 self = r0;
    const s32 elapsed = s32(r1);
    Player& p = P(self);
    if (p.grabKind < 0 || p.grabKind > 9) return ret(self);
    p.grabTime += elapsed;
    switch (p.grabKind) {
        case 0:
        case 4: {
            vcall(self, PlayerEntityOp::ClipTime, u32(elapsed), 0, 0, sp);
            pitch_to_rest(p, elapsed, sp);
            bool arrived = true;
            if (p.grabKind == 0) {
                const Vec4 point{p.grabRecord[0], p.grabRecord[1], p.grabRecord[2], p.grabRecord[3]};
                StackArgs out(sp, {0});
                arrived = yes(f_0017bca0(self, u32(elapsed), fbits(p.grabRecord[4]), gaddr(&point), out.sp));
            }
            const bool faced = face_creature(self, p, elapsed, sp);
            if (arrived && faced && settled(self, p)) grab_phase(self, p.grabKind == 0 ? 1 : 5, sp);
            break;
        }
        case 1:
            struggle(self, p, elapsed, sp);
            break;
        case 5:
            push_and_pull(self, p, elapsed, sp);
            break;
        case 7:
            vcall(self, PlayerEntityOp::ClipTime, u32(elapsed), 0, 0, sp);
            if (playing(model_player(self))) {
                const bool v = variant(p, sp);
                hold_damage(self, p, elapsed,
                            pl::tuning_float(v ? TUNING_PUSH_DAMAGE_B : TUNING_PUSH_DAMAGE_A, sp), sp);
            } else {
                grab_phase(self, 8, sp);
            }
            break;
        default:  // 2, 3, 6, 8, 9: the closing clip, then the release
            vcall(self, PlayerEntityOp::ClipTime, u32(elapsed), 0, 0, sp);
            if (playing(model_player(self))) {
                if (p.grabKind == 9) f_0017d9e0(self, u32(elapsed), 9, 0, sp);
            } else {
                f_00197934(self, 0, 0, 0, sp);
            }
            break;
    }
    return ret(self);
}

// Release (player): back to free control, or the end after the phases that overcome the player.
GUEST_FN(f_00197934) {
    const u32 self = r0;
    Player& p = P(self);
    if (p.grabKind == kNotHeld) return ret(self);
    const s32 k = p.grabKind;
    p.grabKind = kNotHeld;
    vcall(self, PlayerOp::Rate, fbits(1.0f), 0, 0, sp);
    p.controlLocks = 0;
    if (k == 2) {
        notice(kOvercomeNotice, sp);
        f_0019691c(self, 5, 0, 0, sp);
    } else if (k == 6 || k == 8) {
        notice(kCrushedNotice, sp);
        p.health = kEndHealth;
        p.deathCause = 6;
        set_state(self, 26, sp);
    } else {
        if (const u32 camera = ref<GameWorld>(p.entity.world).gameCamera.ptr.obj)
            f_0003ddb4(camera, kReleaseView, u32(pl::tuning_int(TUNING_RELEASE_VIEW_TIME, sp)), 0, sp);
        if (p.savedAimMode) f_00187e54(self, 1, 0, 0, sp);
        if (const u32 c = lo32(f_0017c790(self, 0, 0, 0, sp))) {
            f_00074290(c, 0, 0, 0, sp);
            f_000742a4(c, 0, 0, 0, sp);
        }
        if (p.meterEmpty)
            f_00196934(self, 2, 0, 0, sp);
        else
            set_state(self, 0, sp);
    }
    f_00189cac(self, 0, 0, 0, sp);
    return ret(self);
}

// Grabbing creature reset (player): an empty reference replaces a held one.
GUEST_FN(f_00189cac) {
    Player& p = P(r0);
    if (p.grabbingCreature.ptr.obj) cu::shared_reset(p.grabbingCreature.ptr, sp);
    return ret(r0);
}
