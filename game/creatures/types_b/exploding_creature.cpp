// The exploding creature (types 27 and 28): four parts of which part 3 is explosive. A hit on it
// of the right kind sets off one explosion: an effect entity, an area hit on everything around
// and the creature's death. Also its part queries, names, states, voice reactions and set-up.
#include <cstdio>

#include "game/behaviour/behaviour_support.h"
#include "game/camera/animation_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/types_b/types_b_support.h"
#include "game/world/physics/physics_records.h"
#include "guest_data.h"
#include "protos.h"

using ctb::C;
using ctb::E;

GUEST_TABLE(vt_ExplodingCreature, f_001688cc, f_0016894c, f_00137b98, f_001685b4, f_0016860c, f_0016e488,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_001685f8, f_00137bd0, f_00137bd0,
            f_0016c6d0, f_0016c6d0, f_00137b98, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_001686ac, f_00179154,
            f_00137b98, f_00137b98, f_00168e8c, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_0016c6d0, f_00137bcc, f_0017dfdc, f_00168834, f_00137bcc, f_00137bcc, f_00168744, f_00168714,
            f_00137bcc, f_0016d158, f_0016d100, f_0016d0a8, f_0016cfb8, f_00137b98, f_0017b808, f_00169570,
            f_0016cff0, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00168774, f_001791a8, f_00168774, f_0016c9b8, f_0016c6d0,
            f_00137b98, f_00137b98, f_0016da18, f_00169530, f_00137bcc, f_0016d46c, f_0016e488, f_00137b98,
            f_00137b98, f_0016c8e8, f_00137b98, f_00137b98, f_001689b4, f_00137b98, f_00137b98, f_00137bd0,
            f_0016d068, f_0016d028, f_0016c6d0, f_0016c6d0, f_00137bcc, f_00137b98, f_00173d64, f_00173d64,
            f_00137bcc, f_0017f9a8, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016c6d0,
            f_0016861c, f_00168624, f_00137b98, f_00137b98, f_00137b98, f_0016c6d0, f_0016c6d0, f_00168784,
            f_00168614, f_00137b98, f_001685f0, f_001687d0, f_00137b98, f_00168c30, f_00168a0c, f_00168ab0,
            f_00168b70, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0016862c, f_0016863c,
            f_0016864c, f_0016865c, f_0016866c, f_0016867c, f_0016868c, f_0016869c, f_001686c8);
// The first two entries expect the address of the part at offset 4 and correct it before
// destroying the object.
GUEST_TABLE(vt_ExplodingCreatureMotionState, f_001688c4, f_00168944, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_ExplodingCreaturePointEvents, f_00137bcc);
GUEST_TABLE(vt_ExplodingCreatureIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

ExplodingCreature& X(u32 self) { return ref<ExplodingCreature>(self); }

// Tuning words.
constexpr u32 kWordLength = 414, kWordRadius = 415, kWordMass = 416, kWordProbeFlag = 417,
              kWordProbeValue = 418;
constexpr u32 kWordPairA = 611, kWordPairA2 = 612, kWordPairB = 621, kWordPairB2 = 622;
constexpr u32 kWordSense = 825, kWordReach = 834;
// Both are handed on as raw words when the area hit is filled in, not converted to floats first.
constexpr u32 kWordExplosionAmount = 434, kWordExplosionRadius = 437;

// Game data of the class.
constexpr char16_t kModel[] = u"t27_model";
constexpr char16_t kMotionNode[] = u"t27_root";
constexpr char16_t kTextureVariant[] = u"t27_skin_b";
constexpr char16_t kTexture[] = u"t27_skin_a";
constexpr char16_t kVoice01[] = u"t27_voice01", kVoice02[] = u"t27_voice02", kVoice04[] = u"t27_voice04",
                   kVoice08[] = u"t27_voice08", kVoice10[] = u"t27_voice10", kVoice20[] = u"t27_voice20",
                   kVoice40[] = u"t27_voice40", kVoice80[] = u"t27_voice80";
constexpr char16_t kIdleClip[] = u"t27_idle";
constexpr char16_t kMoveClip[] = u"t27_walk", kMoveClipHurt[] = u"t27_walk_hurt";
constexpr char16_t kRunClip[] = u"t27_run", kRunClipHurt[] = u"t27_run_hurt";
constexpr char16_t kTurnClipA[] = u"t27_turn_l", kTurnClipB[] = u"t27_turn_r";
constexpr char16_t kTurnClipHurtA[] = u"t27_turn_l_hurt", kTurnClipHurtB[] = u"t27_turn_r_hurt";
// The reaction clips of voice events 2, 4 and 5.
constexpr char16_t kReactClip2[] = u"t27_react_a", kReactClip4[] = u"t27_react_b",
                   kReactClip5[] = u"t27_react_c";
constexpr char16_t kBlastNode[] = u"t27_blast";
constexpr char16_t kBlastSound[] = u"t27_explode";
constexpr float kTurnThreshold = 0.95f;
constexpr float kMotionFactor = 0.5f;
constexpr float kBlastPush = 4.0f;
constexpr u32 kBlastType = 79;
constexpr u32 kExplosivePart = 3;
// Makes the frame update call f_0016c9a8 right after the behaviour update.
constexpr bool kBehaviourHook = true;

bool alive(u32 self, u32 part, u32 sp) { return ctb::part_intact(self, part, sp); }
u32 voice(const char16_t* name) { return gaddr(name); }

// Points the object's four tables at this class. It runs after the base constructor, and again at
// the start of destruction so that virtual calls made there still reach this class.
void install(u32 self) {
    Entity& e = E(self);
    e.vtable = gaddr(vt_ExplodingCreature);
    e.motionStateVtable = gaddr(vt_ExplodingCreatureMotionState);
    e.pointEventVtable = gaddr(vt_ExplodingCreaturePointEvents);
    e.intervalEventVtable = gaddr(vt_ExplodingCreatureIntervalEvents);
}

// The blast node below the model root, or 0 (a model without it is reported once).
u32 blast_node(u32 self, u32 sp) {
    const u32 holder = E(self).model.ptr.obj;
    // Without a model there is no root to search from, and the function returns 0 just as it does
    // when the name is not found.
    const u32 root = holder ? ref<ModelHolder>(holder).node : 0;
    u32 node = 0;
    if (root) {
        cu::LocalText name(kBlastNode, sp);
        node = lo32(f_00058e54(name.addr(), root, 0, 0, sp));
    }
    // The flag is shared by all creatures of the class, so the message appears once per run and
    // not once per creature or explosion.
    static bool reported = false;
    if (!node && !reported) {
        reported = true;
        std::fprintf(stderr, "[CREATURE] missing_node=t27_blast\n");
    }
    return node;
}

}  // namespace

// ---- construction and destruction ----

GUEST_FN(f_00168908) {
    // The exploded flag is not touched here; set-up clears it before the first state is pushed.
    f_0016ccd4(r0, r1, r2, r3, sp);
    install(r0);
    return ret(r0);
}
GUEST_FN(f_001688cc) {
    install(r0);
    return f_0016cec8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0016894c) {
    // The object is torn down first and its memory given back second; r0 is returned only as a
    // value and must not be used as an object afterwards.
    f_001688cc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
// Callers arrive with the address of the part 4 bytes into the object, so it is moved back before
// the real destructor runs.
GUEST_FN(f_001688c4) { return f_001688cc(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00168944) { return f_0016894c(r0 - 4, 0, 0, 0, sp); }

// ---- fixed answers ----

GUEST_FN(f_001685b4) {
    return ret(r1 == EXPLODING_CLASS_ID || r1 == CREATURE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}
GUEST_FN(f_001685f0) { return ret(1); }
// The only answer here that separates the two types, since the class query below gives 27 for
// both.
GUEST_FN(f_001685f8) { return ret(E(r0).typeId == 28 ? 1 : 0); }
GUEST_FN(f_0016860c) { return ret(27); }
GUEST_FN(f_00168614) { return ret(u32(-1)); }
GUEST_FN(f_0016861c) { return ret(0); }
// The number of parts; the part queries therefore use the indices 0 to 3.
GUEST_FN(f_00168624) { return ret(4); }
GUEST_FN(f_001686c8) { return ret(7); }
// Only the low byte of the answer is meaningful, so the rest of the register is masked off before
// it is passed on.
GUEST_FN(f_001686ac) { return ret(lo32(vcall(r0, EntitySlot::IsAlive, r1, r2, 0, sp)) & 0xFF); }
GUEST_FN(f_0016862c) { return ret(voice(kVoice01)); }
GUEST_FN(f_0016863c) { return ret(voice(kVoice02)); }
GUEST_FN(f_0016864c) { return ret(voice(kVoice04)); }
GUEST_FN(f_0016865c) { return ret(voice(kVoice08)); }
GUEST_FN(f_0016866c) { return ret(voice(kVoice10)); }
GUEST_FN(f_0016867c) { return ret(voice(kVoice20)); }
GUEST_FN(f_0016868c) { return ret(voice(kVoice40)); }
GUEST_FN(f_0016869c) { return ret(voice(kVoice80)); }
GUEST_FN(f_00168774) { return retf(ctb::tuning_float(kWordRadius, sp)); }
// The first word belongs to the plain type and the second to the variant; pair_word picks between
// them from the creature.
GUEST_FN(f_00168744) { return ret(ctb::pair_word(r0, kWordPairA, kWordPairA2, sp)); }
GUEST_FN(f_00168714) { return ret(ctb::pair_word(r0, kWordPairB, kWordPairB2, sp)); }
GUEST_FN(f_001689b4) {
    const u32 self = r0;
    // The tuning word is passed on unconverted because the slot takes the float's bit pattern.
    vcall(self, CreatureSlot::SetSense, ctb::tuning_word(kWordSense, sp), 0, 0, sp);
    // Reach is set only while part 1 is intact, the same part that decides between the normal and
    // hurt clips.
    if (alive(self, 1, sp)) vcall(self, CreatureSlot::SetReach, ctb::tuning_word(kWordReach, sp), 0, 0, sp);
    return ret(self);
}

// ---- part queries ----

GUEST_FN(f_001686d0) { return ret(alive(r0, 3, sp) ? 1 : 0); }
GUEST_FN(f_001686f0) { return ret(!alive(r0, 1, sp) ? 1 : 0); }
GUEST_FN(f_00168990) { return ret(alive(r0, 1, sp) ? 1 : 0); }
// The gate for the hurt creature: it must be alive and have lost part 1 before the general attack
// gate is asked.
GUEST_FN(f_00168e2c) {
    const u32 self = r0;
    if (!(lo32(vcall(self, EntitySlot::IsAlive, r1, r2, 0, sp)) & 0xFF)) return ret(0);
    if (alive(self, 1, sp)) return ret(0);
    return ret(lo32(vcall(self, CreatureSlot::AttackGateA, 0, 0, 0, sp)) & 0xFF ? 1 : 0);
}
// Ready to explode.
GUEST_FN(f_00169a70) {
    const u32 self = r0;
    // An explosion happens once, so after it the answer stays 0 whatever the parts say.
    if (X(self).exploded) return ret(0);
    if (!(lo32(f_0016d9a0(self, 0, 0, 0, sp)) & 0xFF)) return ret(0);
    // With part 3 intact only part 0 is needed besides. With part 3 lost, parts 2, 1 and 0 must
    // all be intact: losing 3 and 2 gives 0, losing 3 alone still gives 1.
    const bool p3 = alive(self, 3, sp);
    if (!p3 && !alive(self, 2, sp)) return ret(0);
    if (!p3 && !alive(self, 1, sp)) return ret(0);
    return ret(alive(self, 0, sp) ? 1 : 0);
}

// ---- names (result string in r0, the creature in r1) ----

GUEST_FN(f_00168a0c) {
    ctb::new_name(r0, kIdleClip, sp);
    return ret(r0);
}
GUEST_FN(f_00168ab0) {
    // The string is built at r0, so the part is asked of the creature in r1. Losing part 1
    // switches to the hurt clip.
    ctb::new_name(r0, alive(r1, 1, sp) ? kMoveClip : kMoveClipHurt, sp);
    return ret(r0);
}
GUEST_FN(f_00168b70) {
    ctb::new_name(r0, alive(r1, 1, sp) ? kRunClip : kRunClipHurt, sp);
    return ret(r0);
}

// ---- behaviour states (none is pushed here) ----

GUEST_FN(f_00168784) { return ret(ctb::make_state(r0, f_001470d4, 0, 0, 0, sp)); }
// The builder function is passed along, and make_state supplies the block and the creature's
// machine; r1 to r3 go through unchanged.
GUEST_FN(f_001687d0) { return ret(ctb::make_state(r0, f_00146d68, r1, r2, r3, sp)); }
GUEST_FN(f_00168c30) {
    const u32 self = r0, target = r1;
    // One sample of part 1 decides both clips, so left and right cannot come from different sets.
    const bool whole = alive(self, 1, sp);
    cu::LocalText a(whole ? kTurnClipA : kTurnClipHurtA, sp), b(whole ? kTurnClipB : kTurnClipHurtB, sp);
    const u32 state = ctb::alloc_state(sp);
    // With no block the result is 0 and nothing is built; pushing the state is left to the caller.
    if (state)
        f_0014d808(state, C(self).behaviour, a.addr(), b.addr(),
                   StackArgs(sp, {target, fbits(kTurnThreshold)}).sp);
    return ret(state);
}

// Voice events (source, code): the voice, then a reaction clip for codes 2, 4 and 5 that goes
// back to a fresh root state.
GUEST_FN(f_00169570) {
    const u32 self = r0;
    f_0016d398(self, r1, r2, 0, sp);
    const s32 code = s32(r2);
    // Other codes give no clip and end after the base reaction, leaving the running states alone.
    const char16_t* clip = code == 2   ? kReactClip2
                           : code == 4 ? kReactClip4
                           : code == 5 ? kReactClip5
                                       : nullptr;
    if (!clip) return ret(self);
    // The current states are cleared only once a reaction is certain, since the new one brings its
    // own root state to return to.
    f_0016c940(self, 0, 0, 0, sp);
    const u32 root = ctb::make_state(self, f_001470d4, 0, 0, 0, sp);
    const u32 reaction = ctb::alloc_state(sp);
    if (reaction) {
        cu::LocalText name(clip, sp);
        f_0014eba8(reaction, C(self).behaviour, name.addr(), 0, sp);
        // Queues the root state behind the clip, which hands it over to the reaction; it must not
        // be pushed or destroyed separately afterwards.
        f_0014e978(reaction, root, 0, 0, sp);
        ctb::push_state(self, reaction, sp);
    } else if (root) {
        // Without a reaction nobody would take over the root state that was just built, so it is
        // destroyed here to avoid a leak.
        beh::destroy_state(root, sp);
    }
    return ret(self);
}

// ---- hits and the explosion ----

GUEST_FN(f_00169530) {
    const HitRecord& h = ref<HitRecord>(r1);
    // Part 3 must be the one hit. An explosion then counts on any body, other hits only on bodies
    // 4 and 5 and not if they are area effects. A player hit on part 3 with body 2 therefore takes
    // the ordinary path.
    const bool explodes = h.part == s32(kExplosivePart) &&
                          (h.event_type == HIT_KIND_EXPLOSION || ((h.body_index == 4 || h.body_index == 5) &&
                                                                  h.event_type != HIT_KIND_AREA_EFFECT));
    if (explodes) {
        // The explosion replaces the ordinary hit handling entirely, and the caller gets 0.
        f_00169294(r0, 0, 0, 0, sp);
        return ret(0);
    }
    return f_0016da18(r0, r1, r2, r3, sp);
}

// Runs the whole explosion at most once per creature: part 3, the blast at its node, the sound and
// finally the creature's own death.
GUEST_FN(f_00169294) {
    const u32 self = r0;
    ExplodingCreature& x = X(self);
    if (x.exploded) return ret(self);
    // Part 3 is dealt with through the rig, so this is skipped when there is none.
    if (E(self).ragdoll) f_0017915c(self, kExplosivePart, 0, 0, sp);
    // Both the effect and the area hit need a position from this node. A model without it still
    // plays the sound and dies, but harms nothing around it.
    if (const u32 node = blast_node(self, sp)) {
        GuestVector at{}, axis{};
        f_00058254(gaddr(&at), node, 0, 0, sp);
        f_0017ea40(gaddr(&axis), self, 0, 0, sp);
        SharedPtr blast{};
        f_002262cc(gaddr(&blast), E(self).world, kBlastType, gaddr(&at), StackArgs(sp, {gaddr(&axis)}).sp);
        // The effect entity is not needed again here, so the local reference is dropped straight
        // away.
        shared_release(blast, sp);
        HitRecord hit{};
        // The record is first brought to its default state and then filled with the source,
        // centre, radius, push and amount; the last two travel on the guest stack.
        f_0011de28(gaddr(&hit), 0, 0, 0, sp);
        f_0011e0d0(gaddr(&hit), self, gaddr(&at), ctb::tuning_word(kWordExplosionRadius, sp),
                   StackArgs(sp, {fbits(kBlastPush), ctb::tuning_word(kWordExplosionAmount, sp)}).sp);
        f_0017ab80(self, gaddr(&hit), 0, 0, sp);
    }
    {
        cu::LocalText sound(kBlastSound, sp);
        f_001c9edc(sound.addr(), 0, 0, 0, sp);
    }
    // A creature for which f_0016d9a0 already answers no is not sent through Die again.
    if (lo32(f_0016d9a0(self, 0, 0, 0, sp)) & 0xFF) vcall(self, CreatureSlot::Die, 0, 0, 0, sp);
    x.exploded = 1;
    return ret(self);
}

// ---- frame and set-up ----

GUEST_FN(f_00168834) {
    const u32 self = r0;
    f_0016e8b8(self, r1, 0, 0, sp);
    // The base update may have removed the creature, in which case the probe, behaviour and pose
    // steps must not run.
    if (E(self).flags & EF_REMOVED) return ret(self);
    f_0017ff84(self, ctb::tuning_word(kWordLength, sp), ctb::tuning_word(kWordProbeValue, sp),
               ctb::tuning_byte(kWordProbeFlag, sp) ? 1 : 0, sp);
    f_0016c7d0(self, r1, 0, 0, sp);
    if (kBehaviourHook) f_0016c9a8(self, 0, 0, 0, sp);
    // Comes last so that the rig follows the pose as the behaviour has left it in this frame.
    ctb::follow_pose(self, sp);
    return ret(self);
}

GUEST_FN(f_00168e8c) {
    const u32 self = r0;
    // The base set-up runs first, because the model holder read next is used for the model and for
    // the motion node.
    f_0017f5f8(self, r1, r2, r3, sp);
    const u32 holder = E(self).model.ptr.obj;
    if (holder) {
        cu::LocalText name(kModel, sp);
        f_0005f200(holder, name.addr(), 2, 0, sp);
    }
    ctb::set_texture(self, ctb::is_variant(self, sp) ? kTextureVariant : kTexture, sp);
    if (holder)
        if (const u32 player = ref<ModelHolder>(holder).player.ptr.obj)
            f_0005399c(player, gaddr(kMotionNode), 0, 0, sp);
    f_0017d0d4(self, 1, 0, 0, sp);
    // The helper builds the capsule and sets its mass; the factor places the motion offset at half
    // the length, so a length of 2 gives 1.
    ctb::capsule_body(self, ctb::tuning_float(kWordLength, sp), ctb::tuning_float(kWordRadius, sp),
                      ctb::tuning_float(kWordMass, sp), kMotionFactor, sp);
    ctb::build_rig(self, sp);
    // Cleared before the first state is pushed, so that state already finds a creature that can
    // explode.
    X(self).exploded = 0;
    ctb::reset_and_push(self, f_001470d4, sp);
    return ret(self);
}
