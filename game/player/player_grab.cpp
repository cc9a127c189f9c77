// The phases of the player's hold by a creature (state 9): the phase set with each phase's entry
// actions, and the hold's inputs (the button, the swipe, and the events that carry them).
#include <cmath>
#include <cstdio>

#include "game/behaviour/behaviour_layout.h"
#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

constexpr float kNormalRate = 1.0f;
constexpr u32 kViewGrabbed = 4, kViewHeld = 5, kViewBlendMs = 250;
constexpr float kOvercomeHealth = 0.0f;
// The swipe's angle in degrees and the windows that break the hold in kinds 1 and 7.
constexpr float kAngleScale = 57.29578f;
// Both bounds are exclusive, so a swipe at exactly 45 or 135 degrees leaves the hold as it is.
constexpr float kSwipeLow1 = 45.0f, kSwipeHigh1 = 135.0f;
constexpr float kSwipeLow7 = -135.0f, kSwipeHigh7 = -45.0f;
constexpr u32 kEventPush = 1001, kEventSwipe = 1007;
constexpr char16_t kSwipeEvent[] = u"swipe_window";
constexpr char16_t kGrabSound[] = u"player_grab";
constexpr char16_t kStruggleSound[] = u"player_struggle_end";
constexpr char16_t kPushSound[] = u"player_push";
constexpr char16_t kBreakSound[] = u"player_break_free";
constexpr char16_t kShoveSound[] = u"player_shove";
// Indexed by phase number. Phases 1 and 5 have no entry clip because the hold handler poses them
// anew each frame, through struggle and push_and_pull.
constexpr const char16_t* kPhaseClips[10] = {u"grab_start",  nullptr,       u"grab_lost",    u"grab_won",
                                             u"grab_turn",   nullptr,       u"grab_crushed", u"grab_pushed",
                                             u"grab_killed", u"grab_escape"};

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
u32 controller(u32 self, u32 sp) { return lo32(f_0017c790(self, 0, 0, 0, sp)); }
// Gives 0 for an entity without a model, so callers test the result before using it.
u32 model_player(u32 e) {
    const u32 holder = ref<Entity>(e).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}
Vec4 position(u32 e, u32 sp) { return ref<Vec4>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp))); }

void sound_at_player(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    f_0017e1e8(self, n.addr(), 0, 1, sp);
}
void sound_at_position(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    const Vec4 at = position(self, sp);
    f_001c9ac0(n.addr(), gaddr(&at), 0, 0, sp);
}
void clip(u32 self, s32 phase, u32 sp) {
    if (const char16_t* name = kPhaseClips[phase]) vcall(self, EntitySlot::PlayClip, gaddr(name), 0, 0, sp);
}
void view(const Player& p, u32 v, u32 sp) {
    if (const u32 c = ref<GameWorld>(p.entity.world).gameCamera.ptr.obj)
        f_0003ddb4(c, v, kViewBlendMs, 0, sp);
}

// A creature event to the grabbing creature's behaviour; without the creature the event is
// dropped (reported once).
void creature_event(const Player& p, u32 event, u32 sp) {
    // The static flag is shared by all calls, so one missing creature silences later reports too.
    // The phase change that sent the event still goes ahead.
    const u32 c = p.grabbingCreature.ptr.obj;
    if (!c) {
        static bool reported = false;
        if (!reported) std::fputs("[PLAYER] no_grabbing_creature\n", stderr);
        reported = true;
        return;
    }
    BehaviourEvent record{s32(event), 0, 0};
    f_0016c7f4(c, gaddr(&record), 0, 0, sp);
}

// Phases 3 and 9, where the player wins or escapes, pass true; the losing phases 2, 6 and 8 pass
// false. Without a controller neither call is made.
void settle_and(u32 self, bool begin, u32 sp) {
    const u32 k = controller(self, sp);
    if (!k) return;
    f_00074290(k, 0, 0, 0, sp);
    if (begin)
        f_000763f0(k, 0, 0, 0, sp);
    else
        f_00076414(k, 0, 0, 0, sp);
}

void leave_mode_one(u32 self, u32 sp) {
    if (const u32 k = controller(self, sp)) f_000741c0(k, 0, 0, 0, sp);
}

void phase(u32 self, s32 to, u32 sp) { f_0018ad0c(self, u32(to), 0, 0, sp); }

// The angle is measured from the axis of words 4 and 6 towards that of words 3 and 5. A swipe from
// (100, 50) to (200, 50) gives atan2(100, 0), or 90 degrees, which fits phase 1; the reverse gives
// -90 and fits phase 7. No movement gives 0, which fits neither window.
float swipe_angle(u32 record) {
    const s32* w = ptr<s32>(record);
    return std::atan2(float(w[5] - w[3]), float(w[6] - w[4])) * kAngleScale;
}

// False without an animation player, so a swipe can't end phase 7 then, while the button still
// can.
bool clip_has_swipe_window(u32 self, u32 sp) {
    const u32 anim = model_player(self);
    if (!anim) return false;
    cu::LocalText event(kSwipeEvent, sp);
    return yes(f_0005216c(anim, event.addr(), 0, 0, sp));
}

}  // namespace

// Phase set (player, phase): the phase and its entry actions.
GUEST_FN(f_0018ad0c) {
    const u32 self = r0;
    const s32 to = s32(r1);
    Player& p = P(self);
    // Tests the phase being left, so it must run before grabKind is overwritten. The start of the
    // hold stretches the clip of phase 0 or 4 over the hold's duration, e.g. a 1200 ms clip over
    // 600 ms plays at rate 2, and that rate must not carry into the next phase.
    if (p.grabKind == 0 || p.grabKind == 4) vcall(self, PlayerOp::Rate, fbits(kNormalRate), 0, 0, sp);
    // The hold handler adds each frame's time to this, and struggle compares it with the time
    // limit of phase 1, so every phase has to start from zero.
    p.grabTime = 0;
    p.grabKind = to;
    // The phases form two chains. Phase 0 leads to 1, which is lost to 2 or won to 3. Phase 4
    // leads to 5, which is lost to 6 or won to 7, and 7 is lost to 8 or escaped to 9. Phases 2, 3,
    // 6, 8 and 9 play their closing clip and then release the player.
    switch (to) {
        case 0:
            sound_at_player(self, kGrabSound, sp);
            clip(self, to, sp);
            view(p, kViewGrabbed, sp);
            break;
        case 1:
        case 5:
            leave_mode_one(self, sp);
            creature_event(p, 3, sp);
            // These are the three animation players that struggle blends each frame: the player's
            // model, its own animationPlayer and the creature's model. Each may be absent.
            if (to == 1) {
                if (const u32 a = model_player(self)) f_0005192c(a, 0, 0, 0, sp);
                if (const u32 own = p.animationPlayer.ptr.obj) f_0005192c(own, 0, 0, 0, sp);
                if (const u32 c = p.grabbingCreature.ptr.obj)
                    if (const u32 a = model_player(c)) f_0005192c(a, 0, 0, 0, sp);
            }
            break;
        case 2:
            settle_and(self, false, sp);
            clip(self, to, sp);
            creature_event(p, 5, sp);
            break;
        case 3:
            settle_and(self, true, sp);
            sound_at_player(self, kStruggleSound, sp);
            clip(self, to, sp);
            creature_event(p, 4, sp);
            break;
        case 4:
            sound_at_player(self, kGrabSound, sp);
            clip(self, to, sp);
            // -1 makes push_and_pull start at the length of the second clip, and a zero grabWord
            // means no push is running. With two clips of 1000 ms the position starts at 1000 of
            // 2000 and, without a push event, drops below the losing tenth after a little over 800
            // ms.
            p.grabIndex = -1;
            p.grabWord = 0;
            view(p, kViewHeld, sp);
            break;
        case 6:
        case 8:
            settle_and(self, false, sp);
            // Written directly instead of through f_0018edd4, so no health warning sounds over the
            // losing clip.
            p.health = kOvercomeHealth;
            clip(self, to, sp);
            creature_event(p, 5, sp);
            break;
        case 7:
            if (const u32 mode = ref<GameWorld>(p.entity.world).levelMode.ptr.obj)
                vcall(mode, LEVEL_MODE_PUSHED_FREE, 0, 0, 0, sp);
            clip(self, to, sp);
            creature_event(p, 4, sp);
            break;
        case 9:
            settle_and(self, true, sp);
            f_00178094(self, 0, 0, 0, sp);
            clip(self, to, sp);
            creature_event(p, 4, sp);
            break;
        // An unlisted number is still stored in grabKind, but the hold handler ignores values
        // outside 0 to 9.
        default:
            break;
    }
    return ret(self);
}

// Button input (player, button) -> true when it acted.
GUEST_FN(f_0018b104) {
    const u32 self = r0;
    const Player& p = P(self);
    // Each breakable phase answers to one button: 1 in phase 1, 0 in phase 7. Any other pairing
    // returns 0 and changes nothing.
    if (p.grabKind == 1 && r1 == 1) {
        sound_at_position(self, kPushSound, sp);
        phase(self, 3, sp);
        return ret(1);
    }
    if (p.grabKind == 7 && r1 == 0) {
        sound_at_position(self, kBreakSound, sp);
        phase(self, 9, sp);
        return ret(1);
    }
    return ret(0);
}

// Swipe input (player, event record).
GUEST_FN(f_0018b21c) {
    const u32 self = r0;
    const Player& p = P(self);
    const float a = swipe_angle(r1);
    if (p.grabKind == 1) {
        if (kSwipeLow1 < a && a < kSwipeHigh1) {
            sound_at_position(self, kShoveSound, sp);
            phase(self, 3, sp);
        }
    } else if (p.grabKind == 7) {
        // Phase 7 asks for more than phase 1: the clip must also carry the swipe event.
        if (clip_has_swipe_window(self, sp) && kSwipeLow7 < a && a < kSwipeHigh7) {
            sound_at_position(self, kBreakSound, sp);
            phase(self, 9, sp);
        }
    }
    return ret(self);
}

// Event handler (player, event record) -> true when it took the event.
GUEST_FN(f_0018b414) {
    const u32 self = r0, record = r1;
    Player& p = P(self);
    const u32 code = ref<u32>(record + 4);
    // A swipe counts as taken even when its phase or angle made it do nothing.
    if (code == kEventSwipe) {
        f_0018b21c(self, record, 0, 0, sp);
        return ret(1);
    }
    if (code == kEventPush && p.grabKind == 5) {
        const u32 c = p.grabbingCreature.ptr.obj;
        // A missing creature counts as a refusal, so the push still gets the ordinary time.
        const bool accepted = c && yes(vcall(c, HoldCreatureOp::PushQuery, record, 0, 0, sp));
        // Assigned rather than added, so repeated pushes renew the time but never stack it. While
        // it is positive, push_and_pull moves the position up instead of down.
        p.grabWord = u32(pl::tuning_int(accepted ? TUNING_PUSH_TIME_ACCEPTED : TUNING_PUSH_TIME, sp));
        return ret(1);
    }
    return ret(0);
}
