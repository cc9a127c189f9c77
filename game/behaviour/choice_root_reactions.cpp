// The hit reactions of the flying creatures (types 31 and 32) and of the leaping creatures (types
// 34 to 36), both built on the hit-reaction base: each picks its reaction clip from the hit's
// kind, its direction code and the body parts the creature has left. After some clips the
// flyer's reaction freezes two named parts of its model when the clip ends; the leaper's
// reaction answers the base's two hit questions itself.
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/scene/scene_types.h"
#include "protos.h"

using namespace beh;

namespace {

// ---- texts ----
// The flyer's clips: the default, then by (severing hit, parts 2 and 4) and direction.
constexpr char16_t kFlyerDefault[] = u"flyer_react";
constexpr char16_t kFlyerSeverDamaged[] = u"flyer_react_sever_damaged";
constexpr char16_t kFlyerSeverFront[] = u"flyer_react_sever_front";
constexpr char16_t kFlyerSeverLeft[] = u"flyer_react_sever_left";
constexpr char16_t kFlyerSeverRight[] = u"flyer_react_sever_right";
constexpr char16_t kFlyerSeverSide[] = u"flyer_react_sever_side";
constexpr char16_t kFlyerHitDamaged[] = u"flyer_react_hit_damaged";
constexpr char16_t kFlyerHitBack[] = u"flyer_react_hit_back";
constexpr char16_t kFlyerHitSide[] = u"flyer_react_hit_side";
constexpr char16_t kFlyerHitCall[] = u"flyer_react_hit_call";
constexpr char16_t kFlyerHitFront[] = u"flyer_react_hit_front";
// The two model parts the freezing clips leave still.
constexpr char16_t kFrozenPartA[] = u"wing_left", kFrozenPartB[] = u"wing_right";
// The leaper's clips: severing hits with part 2 or 4 lost and with both (by direction 3, 5, 1,
// other), then ordinary hits damaged and by direction 2, 4, other.
constexpr const char16_t* kLeaperSeverDamaged[] = {
    u"leaper_react_sever_damaged_3", u"leaper_react_sever_damaged_5", u"leaper_react_sever_damaged_1",
    u"leaper_react_sever_damaged"};
constexpr const char16_t* kLeaperSever[] = {u"leaper_react_sever_3", u"leaper_react_sever_5",
                                            u"leaper_react_sever_1", u"leaper_react_sever"};
constexpr char16_t kLeaperHitDamaged[] = u"leaper_react_hit_damaged";
constexpr char16_t kLeaperHitLeft[] = u"leaper_react_hit_2", kLeaperHitRight[] = u"leaper_react_hit_4",
                   kLeaperHit[] = u"leaper_react_hit";

constexpr u32 kReactionClipFlags = 16;
// The hit value the leaper's reaction never consumes.
constexpr u32 kUnconsumedHitValue = 4;

bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

ReactionState31& R31(u32 state) { return ref<ReactionState31>(state); }
const CueState& cue(u32 state) { return ref<CueState>(state); }

// The flyer's clip for a reaction; the freeze and the creature's call where the clip asks.
const char16_t* flyer_clip(u32 state, u32 sp) {
    const u32 owner = owner_of(state);
    const bool damaged = yes(f_0016eb04(owner, 0, 0, 0, sp));
    const u32 direction = u32(cue(state).direction);
    if (cue(state).typeIsOne) {
        if (damaged) return kFlyerSeverDamaged;
        switch (direction) {
            case 0:
                R31(state).freezeNodesAtEnd = 1;
                return kFlyerSeverFront;
            case 1:
                return kFlyerSeverLeft;
            case 3:
                return kFlyerSeverRight;
            case 2:
            case 4:
                return kFlyerSeverSide;
            default:
                return kFlyerDefault;
        }
    }
    if (damaged) return kFlyerHitDamaged;
    switch (direction) {
        case 3:
        case 4:
            return kFlyerHitBack;
        case 1:
        case 2:
            return kFlyerHitSide;
        case 0:
            if (cue(state).third != 1) return kFlyerHitFront;
            f_0016fbb0(owner, 0, 0, 0, sp);
            R31(state).freezeNodesAtEnd = 1;
            return kFlyerHitCall;
        default:
            return kFlyerDefault;
    }
}

// Switches off the animation of a named node below the owner's model; a model without the node
// keeps animating.
void freeze_node(u32 state, const char16_t* name, u32 sp) {
    const u32 holder = cst::owner_entity(state).model.ptr.obj;
    if (!holder) return;
    cu::LocalText n(name, sp);
    if (const u32 node = lo32(f_0005984c(holder, n.addr(), 1, 0, sp)))
        ref<Object3D>(node).animation_enabled = 0;
}

// The leaper's clip for a reaction.
const char16_t* leaper_clip(u32 state, u32 sp) {
    const u32 owner = owner_of(state);
    const s32 direction = cue(state).direction;
    if (cue(state).typeIsOne) {
        const char16_t* const* row = yes(f_001705a4(owner, 0, 0, 0, sp)) ? kLeaperSeverDamaged : kLeaperSever;
        return row[direction == 3 ? 0 : direction == 5 ? 1 : direction == 1 ? 2 : 3];
    }
    if (yes(f_00170510(owner, 0, 0, 0, sp))) return kLeaperHitDamaged;
    return direction == 2 ? kLeaperHitLeft : direction == 4 ? kLeaperHitRight : kLeaperHit;
}

ClassTables g_flyer, g_leaper;

}  // namespace

// ---- ReactionState31 ----

// Constructor (state, machine, type is one, direction; third on the stack).
GUEST_FN(f_00155eec) {
    f_0014bf24(r0, r1, r2, r3, sp);
    install_over(r0, g_flyer,
                 {{StateSlot::OnClipFinished, f_00155f80},
                  {StateSlot::Destructor, f_00155eac},
                  {StateSlot::DeletingDestructor, f_00155f38},
                  {StateSlot::Enter, f_0015617c},
                  {REACTION_QUIET_SLOT, f_00156480}});
    R31(r0).freezeNodesAtEnd = 0;
    return ret(r0);
}

GUEST_FN(f_00155eac) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_00155f38) { return cst::plain_delete(r0, 0, 0, 0, sp); }

// Enter (state): the base's entry, then the reaction clip.
GUEST_FN(f_0015617c) {
    f_0014becc(r0, 0, 0, 0, sp);
    cst::play_named(r0, flyer_clip(r0, sp), kReactionClipFlags, sp);
    return ret(0);
}

// OnClipFinished (state, player, flag 8, reversed): the two parts frozen where the clip asked,
// then the base's pop.
GUEST_FN(f_00155f80) {
    if (R31(r0).freezeNodesAtEnd) {
        R31(r0).freezeNodesAtEnd = 0;
        freeze_node(r0, kFrozenPartA, sp);
        freeze_node(r0, kFrozenPartB, sp);
    }
    return f_0014bfac(r0, r1, r2, r3, sp);
}

GUEST_FN(f_00156480) { return ret(0); }

// ---- ReactionState34 ----

// Constructor (state, machine, type is one, direction; third on the stack).
GUEST_FN(f_00157dac) {
    f_0014bf24(r0, r1, r2, r3, sp);
    install_over(r0, g_leaper,
                 {{StateSlot::Destructor, f_00157d6c},
                  {StateSlot::DeletingDestructor, f_00157df0},
                  {StateSlot::Enter, f_00157e38},
                  {CUE_ANSWER_SLOT_B, f_00157d2c},
                  {CUE_ANSWER_SLOT_A, f_00157d34},
                  {REACTION_QUIET_SLOT, f_00158194}});
    return ret(r0);
}

GUEST_FN(f_00157d6c) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_00157df0) { return cst::plain_delete(r0, 0, 0, 0, sp); }

// Enter (state): the base's entry, then the reaction clip.
GUEST_FN(f_00157e38) {
    f_0014becc(r0, 0, 0, 0, sp);
    cst::play_named(r0, leaper_clip(r0, sp), kReactionClipFlags, sp);
    return ret(0);
}

// A type-2 event during the reaction is not dealt with here (the creature responds to it).
GUEST_FN(f_00157d2c) { return ret(0); }

// A hit (state, value) during a severing reaction from the side is dealt with, except one of
// value 4.
GUEST_FN(f_00157d34) {
    const CueState& c = cue(r0);
    return ret(r1 != kUnconsumedHitValue && c.typeIsOne && (c.direction == 2 || c.direction == 4) ? 1 : 0);
}

GUEST_FN(f_00158194) { return ret(0); }
