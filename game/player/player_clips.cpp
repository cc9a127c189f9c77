// The player's clips: the clip choice for its state (from the weapon it holds and fixed names),
// the named clip on both animation players, the split of the skeleton parts between the two
// players, and the sequence model attached once for the ending sequence.
#include "game/camera/animation/animation_types.h"
#include "game/player/player_asset_names.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// Above this squared length of the root motion the player counts as moving.
constexpr float kMovingThreshold = 1.0e-6f;

// Fixed clip names.
constexpr char16_t kUnarmedRun[] = u"run_unarmed";
constexpr const auto& kDirected = playerassets::kDirectedClip;
constexpr char16_t kHurtPlain[] = u"hurt";
constexpr const auto& kKnockBack = playerassets::kKnockBackClips;
constexpr char16_t kHold[3][16] = {u"held_front", u"held_back", u"held_low"};
// Indexed by the state number itself, so a name must stay at its state's position: "ability" is
// entry 14, "camera_action" entry 27. The empty entries are states whose clip is chosen another
// way; the switch reads this table only for 14 to 17, 22, 24 and 27.
constexpr char16_t kFixedState[32][20] = {
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    u"ability",
    u"look_path",
    u"look_path_hold",
    u"look_path_end",
    {},
    {},
    {},
    {},
    u"scene_two_step",
    {},
    u"scene_end",
    {},
    {},
    u"camera_action",
};
constexpr char16_t kMover[3][16] = {u"mover_idle", u"mover_carry", u"mover_reach"};
// Row is the state minus 19, column is 1 when the player has an approach entity.
constexpr char16_t kApproach[3][2][20] = {
    {u"approach", u"approach_node"}, {u"arrive", u"arrive_node"}, {u"holster", u"holster_node"}};
constexpr char16_t kEnd25[3][16] = {u"end_drained", u"end_fall", u"end_hit"};
constexpr char16_t kEnd26[6][16] = {u"death_1", u"death_2", u"death_3", u"death_4", u"death_5", u"death_6"};

constexpr char16_t kSequenceNodePattern[] = u"level%d";
constexpr char16_t kSequenceModel[] = u"sequence";
constexpr u32 kSequenceClipFlags = 48;
constexpr float kSequenceViewA = 1.0f, kSequenceViewB = -1.0f;

// Hands out the address of the text, not a copy. The chosen address is kept in the player's clip
// fields, so only text with static lifetime may be passed.
u32 name(const char16_t* text) { return gaddr(text); }

u32 model_player(const Player& p) {
    const u32 holder = p.entity.model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}

// Compares the squared length, which spares a square root: the threshold 1.0e-6 stands for a root
// motion of 0.001. A player without a model or animation player counts as standing still.
bool moving(const Player& p) {
    const u32 anim = model_player(p);
    if (!anim) return false;
    const float* m = ref<AnimationPlayer>(anim).motionDelta;
    return m[0] * m[0] + m[1] * m[1] + m[2] * m[2] > kMovingThreshold;
}

// The weapon the clips come from: the current one, else the one in slot 0.
u32 choice_weapon(const Player& p) {
    // The result can still be 0, when slot 0 is empty too; callers must test it.
    const u32 current = pl::current_weapon(p);
    return current ? current : p.slots[0];
}

// The vector holds 32-bit object addresses, hence the step of 4. Empty entries are skipped, and an
// empty vector does nothing.
void set_parts(const ObjectVector& parts, u8 value) {
    for (u32 at = parts.begin; at < parts.end; at += 4)
        if (const u32 part = load32(at)) ref<Object3D>(part).animation_enabled = value;
}

}  // namespace

// Clip choice (player) -> the clip of the current state; the state clip and the current clip.
GUEST_FN(f_00189424) {
    Player& p = P(r0);
    const u32 weapon = choice_weapon(p);
    // Without a weapon to take clips from, or with one that names no clips (the base and the
    // tool answer none), there is no clip to choose.
    const auto clip = [&](u32 k) {
        return weapon ? lo32(vcall(weapon, EntitySlot::ClipForEvent, k, 0, 0, sp)) : 0;
    };
    // Event 0 is the fallback: it survives for states the switch does not list and for cases whose
    // inner value is out of range, such as state 4 with the initial aimPhase of -1.
    u32 state_clip = clip(0);
    p.currentClip = 0;
    const bool move = moving(p);
    bool moving_rule = false;
    switch (p.state) {
        case 0:
        case 1:
            if (p.aimMode) {
                state_clip = clip(1);
                moving_rule = true;
            } else if (move) {
                p.idleFidget = 0;
                p.idleTimer = 0;
                // The unarmed run is decided by the current weapon alone, not by the slot 0
                // fallback: a player with a weapon in slot 0 but none current still runs unarmed
                // here, while the normal view takes clip 3 from that slot 0 weapon.
                if (p.alternateView)
                    state_clip = pl::current_weapon(p) ? clip(2) : name(kUnarmedRun);
                else
                    state_clip = clip(3);
            }
            break;
        case 2:
            state_clip = name(kDirected);
            break;
        case 3:
            state_clip = clip(5);
            moving_rule = true;
            break;
        case 4:
            // Phases 0, 1 and 2 map to events 7, 8 and 9.
            if (p.aimPhase >= 0 && p.aimPhase <= 2) state_clip = clip(7 + u32(p.aimPhase));
            moving_rule = true;
            break;
        case 5:
            state_clip = clip(6);
            moving_rule = true;
            break;
        case 6:
            state_clip = clip(10);
            moving_rule = true;
            break;
        case 7:
            if (p.moverMode == 2 || p.moverMode == 3)
                state_clip = clip(p.aimMode ? 11 : 12);
            else
                state_clip = name(kHurtPlain);
            break;
        case 8:
            if (p.knockBackVariant >= 0 && p.knockBackVariant <= 2)
                state_clip = name(kKnockBack[0]);
            else if (p.knockBackVariant == 3)
                state_clip = name(kKnockBack[1]);
            else if (p.knockBackVariant == 4)
                state_clip = name(kKnockBack[2]);
            break;
        case 9:
        case 11:
            // Zero means no clip; as moving_rule stays false, both clip fields end up 0.
            state_clip = 0;
            break;
        case 10:
            // Any mode other than 0 or 1, including the initial -1, takes the third name, so the
            // index stays in range.
            state_clip = name(kHold[p.holdMode == 0 ? 0 : p.holdMode == 1 ? 1 : 2]);
            break;
        case 12:
        case 29:
            // This borrows the string's own buffer, so the stored clip address is good only while
            // sequenceName keeps that buffer.
            state_clip = ref<WString>(gaddr(&p.sequenceName)).begin;
            break;
        case 13:
            state_clip = clip(13);
            break;
        case 14:
        case 15:
        case 16:
        case 17:
        case 22:
        case 24:
        case 27:
            state_clip = name(kFixedState[p.state]);
            break;
        case 18:
            state_clip = name(kMover[p.moverMode == 0 ? 0 : p.moverMode == 1 ? 1 : 2]);
            moving_rule = p.moverMode == 1;
            break;
        case 19:
        case 20:
        case 21:
            // State 20 with an approach entity gives row 1, column 1: "arrive_node".
            state_clip = name(kApproach[p.state - 19][p.approachEntity ? 1 : 0]);
            break;
        case 25:
            // Cause 1, or one above 4, has no name here and keeps the clip of event 0.
            if (p.deathCause == 0)
                state_clip = clip(15);
            else if (p.deathCause >= 2 && p.deathCause <= 4)
                state_clip = name(kEnd25[p.deathCause - 2]);
            break;
        case 26:
            if (p.deathCause == 0)
                state_clip = clip(16);
            else if (p.deathCause >= 1 && p.deathCause <= 6)
                state_clip = name(kEnd26[p.deathCause - 1]);
            break;
        case 30:
            // Equal ends cover both a null and an empty string. Only this branch calls into the
            // weapon for more than a clip name, so choosing a clip has a side effect in state 30.
            if (p.sequenceName.begin == p.sequenceName.end) {
                state_clip = clip(14);
                if (weapon) vcall(weapon, WeaponUse::Restore, fbits(0.0f), 0, 0, sp);
            } else {
                state_clip = p.sequenceName.begin;
            }
            break;
        default:
            break;
    }
    // The two results differ only for a moving player in a state that set moving_rule: in state 3
    // the state clip is event 5 and the current clip event 4. The caller gets the state clip.
    const u32 second = moving_rule && move ? clip(4) : state_clip;
    p.stateClip = state_clip;
    p.currentClip = second;
    return ret(state_clip);
}

// Named clip (player, UTF-16 name, flags): on the entity's player with the branch parts, then on
// the player's own with the other parts.
GUEST_FN(f_0018e4e8) {
    const u32 self = r0, clip = r1, flags = r2;
    Player& p = P(self);
    // The part flags are set before each clip request, so each request runs with its own half of
    // the skeleton enabled. Without a second player the function ends with the branch parts on and
    // the others off.
    set_parts(p.branchParts, 1);
    set_parts(p.otherParts, 0);
    f_0017b808(self, clip, flags, 0, sp);
    if (const u32 own = p.animationPlayer.ptr.obj) {
        // currentClip is recorded only when the player's own animation player exists.
        p.currentClip = clip;
        set_parts(p.branchParts, 0);
        set_parts(p.otherParts, 1);
        cu::LocalText text(ptr<char16_t>(clip), sp);
        f_00054594(own, text.addr(), flags, 0, sp);
    }
    return ret(self);
}

// Part split (player, show): the branch parts take `show`, the other parts its opposite.
GUEST_FN(f_0018a05c) {
    const Player& p = P(r0);
    set_parts(p.branchParts, u8(r1));
    // Values above 1 give 0 here, since 1 - r1 would wrap around: 2 would become 255.
    set_parts(p.otherParts, r1 <= 1 ? u8(1 - r1) : 0);
    return ret(r0);
}

// Sequence model (player): attached once.
GUEST_FN(f_0018f7b4) {
    const u32 self = r0;
    Player& p = P(self);
    if (p.modelFlag) return ret(self);
    if (const u32 holder = p.entity.model.ptr.obj) {
        cu::LocalText node_name(u"", sp);
        // Node numbers start at 1 while modelLevel starts at 0, so level 0 looks for "level1".
        f_0009e314(node_name.addr(), gaddr(kSequenceNodePattern), u32(p.modelLevel + 1), 0, sp);
        if (const u32 found = lo32(f_00059e34(holder, node_name.addr(), 0, 0, sp)))
            f_0036abd8(found, 0, 0, 0, sp);
    }
    const u32 own_holder = gaddr(&p.holderObject);
    cu::LocalText model(kSequenceModel, sp);
    f_0005f200(own_holder, model.addr(), 0, 0, sp);
    const GameWorld& w = ref<GameWorld>(p.entity.world);
    // The holder's node is read after the model request above, and is skipped when there is none.
    if (w.sceneWorld && p.holderObject.node) f_0036280c(w.sceneWorld, p.holderObject.node, 0, 0, sp);
    if (const u32 anim = p.holderObject.player.ptr.obj) {
        f_00054594(anim, gaddr(&p.sequenceName), kSequenceClipFlags, 0, sp);
        const u32 entity_anim = [&] {
            const u32 h = p.entity.model.ptr.obj;
            return h ? ref<ModelHolder>(h).player.ptr.obj : 0u;
        }();
        if (entity_anim) {
            const AnimationPlayer& e = ref<AnimationPlayer>(entity_anim);
            // Passes on the length of the entity player's clip, its end minus its start, after the
            // sequence clip has been requested.
            f_00053d3c(anim, u32(e.clipEnd - e.clipStart), 0, 0, sp);
        }
    }
    // Set even when no node or animation player was found, so a later call does not try again.
    p.modelFlag = 1;
    f_0021b3f4(p.entity.world, fbits(kSequenceViewA), fbits(kSequenceViewB), 1, sp);
    return ret(self);
}
