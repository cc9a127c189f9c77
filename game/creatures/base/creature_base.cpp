// The creature base: an entity with an owned state machine and path follower, a per-creature
// clip speed, the reaction guard's clocks, a voice served from eight request bits, and the
// forwarders that turn entity notifications into behaviour events. The concrete creature classes
// build on it; their own operations fill the creature slots of the table.
#include <string_view>

#include "game/audio/sound/sound_manager.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/behaviour/navigation_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/creature_names.h"
#include "game/entities/entity_support.h"
#include "game/entities/entity_type_names.h"
#include "game/gamedata/tuning_layout.h"
#include "game/world/physics/physics_records.h"
#include "guest_data.h"
#include "protos.h"

// Vtable group of the base class. The creature slots (90 onward) belong to the concrete classes;
// the base answers 0 there, or does nothing where a slot is a notification.
GUEST_TABLE(vt_Creature, f_0016cbc0, f_0016ccb8, f_00137b98, f_0016c6a4, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137bd0, f_0016c6d0,
            f_0016c6d0, f_00137b98, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_00137b98, f_00179154, f_00137b98,
            f_00137b98, f_0017f5f8, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_0016c6d0,
            f_00137bcc, f_0017dfdc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_0016d158, f_0016d100, f_0016d0a8, f_0016cfb8, f_00137b98, f_00137b98, f_0016d398, f_0016cff0,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_0016c9b8, f_0016c6d0, f_00137b98,
            f_00137b98, f_0016da18, f_0016da18, f_00137bcc, f_0016d46c, f_00137b98, f_00137b98, f_00137b98,
            f_0016c8e8, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_0016d068,
            f_0016d028, f_0016c6d0, f_0016c6d0, f_00137bcc, f_00137b98, f_0016c6d0, f_00137b98, f_00137bcc,
            f_0017f9a8, f_0016c6d0, f_0016c6d0, f_00137b98, f_00137b98, f_0016c6d0, f_0016c6d0, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0016c6d0, f_0016c6d0, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98);
GUEST_TABLE(vt_CreatureMotionState, f_0016cbb8, f_0016ccb0, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_CreaturePointEvents, f_00137bcc);
GUEST_TABLE(vt_CreatureIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(u32(CreatureEntitySlot::IsVariant) == u32(BehaviourEntitySlot::IsSecondVariant) &&
              u32(CreatureEntitySlot::IsPartIntact) == u32(BehaviourEntitySlot::TestPartIndex));
static_assert(offsetof(Creature, clipSpeed) == CREATURE_CLIP_SPEED);

namespace {

// The clip speed of types 24 to 26, and the range the other types draw theirs from.
constexpr float kClipSpeed = 1.0f, kClipSpeedLow = 0.85f, kClipSpeedHigh = 1.15f;
// A positional sound record: its slot word, then its name string.
constexpr u32 kSoundRecordName = 4;
// Threat signals: the world's per-frame state-mask bits that the HUD reads (in view 0x10, in path
// 0x4 alive or 0x8 dead), and the tuning words of the two tests.
constexpr u32 kSignalInView = 0x10, kSignalInPathAlive = 0x4, kSignalInPathDead = 0x8;
constexpr u32 kTuningSenseValue = 4 * 825, kTuningWeakPointView = 4 * 835;
// The entity yes/no query SignalInPath asks first.
constexpr u32 kPathQuerySlot = BehaviourEntitySlot::IsAttackable;

Creature& C(u32 c) { return ref<Creature>(c); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 machine(u32 c) { return C(c).behaviour; }
u32 current_state(u32 c, u32 sp) { return machine(c) ? lo32(f_001609f4(machine(c), 0, 0, 0, sp)) : 0; }

void install(u32 c) {
    ent::install_tables(c, vt_Creature, vt_CreatureMotionState, vt_CreaturePointEvents,
                        vt_CreatureIntervalEvents);
}

// The current state's name equals `name` (false without a machine or a state).
bool in_state(u32 c, const char16_t* name, u32 sp) {
    if (!machine(c)) return false;
    // A state whose class answers a recorded literal: compared in place, no name is built.
    if (const u32 state = current_state(c, sp)) {
        const u32 op = ref<u32>(ref<BehaviourState>(state).vtable + 4 * StateSlot::GetName);
        if (const char16_t* literal = beh::name_literal(op)) return std::u16string_view(literal) == name;
    }
    WString current{};
    f_00160a00(gaddr(&current), machine(c), 0, 0, sp);
    const bool same = beh::name_is(gaddr(&current), name);
    cu::wstr_free(current, sp);
    return same;
}

// Posts a behaviour event with no argument, or with one.
void post(u32 c, s32 code, u32 argument, u32 sp) {
    BehaviourEvent e{code, argument, 0};
    f_0016c7f4(c, gaddr(&e), 0, 0, sp);
}
// The object a tagged reference resolves to, or 0.
u32 resolve(u32 tag, u32 sp) { return tag ? lo32(f_001a35a0(tag, 0, 0, 0, sp)) : 0; }
void post_resolved(u32 c, s32 code, u32 tag, u32 sp) {
    if (const u32 object = resolve(tag, sp)) post(c, code, object, sp);
}

// A block of `size` bytes from the default allocator, or 0.
u32 make(u32 size, u32 sp) { return cu::alloc_object(size, sp); }
void destroy_owned(u32 object, u32 destructor_slot, u32 sp) {
    vcall(object, destructor_slot, 0, 0, 0, sp);
    ent::free_object(object, sp);
}

float tuning(u32 offset, u32 sp) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

// The eight voice requests in their order of priority, with the operation that names each.
struct VoiceRequest {
    u32 bit, slot;
};
constexpr VoiceRequest kVoiceOrder[] = {
    {VOICE_40, CreatureSlot::VoiceName40}, {VOICE_20, CreatureSlot::VoiceName20},
    {VOICE_01, CreatureSlot::VoiceName01}, {VOICE_02, CreatureSlot::VoiceName02},
    {VOICE_04, CreatureSlot::VoiceName04}, {VOICE_08, CreatureSlot::VoiceName08},
    {VOICE_10, CreatureSlot::VoiceName10}, {VOICE_80, CreatureSlot::VoiceName80},
};

bool voice_playing(const Creature& c, u32 sp) {
    return c.voice.ptr.obj && yes(f_001c6c68(c.voice.ptr.obj, 0, 0, 0, sp));
}

}  // namespace

// ---- construction and destruction ----

// Constructor (creature, world, type id).
GUEST_FN(f_0016ccd4) {
    const u32 self = r0, type = r2;
    f_0017d198(self, r1, type, 0, sp);
    install(self);
    Creature& c = C(self);
    c.clipSpeed = kClipSpeed;
    c.activated = 0;
    c.behaviour = c.presetState = 0;
    c.reactionStateTimeMs = c.reactionBlockMs = 0;
    c.reactionBlocked = 0;
    c.clearedWord = 0;
    c.voiceRequests = 0;
    c.voice = SharedSlot{};
    cu::shared_empty(C(self).voice.ptr, sp);
    c.spareFlag = 0;
    c.lastHitId = -1;
    c.inactive = 0;
    f_00178014(self, CREATURE_ENTITY_FLAGS, 1, 0, sp);
    if (type != 24 && type != 25 && type != 26)
        C(self).clipSpeed = asf(lo32(f_00230b98(fbits(kClipSpeedLow), fbits(kClipSpeedHigh), 0, 0, sp)));
    for (u8& b : C(self).weaponKindCounted) b = 0;

    u32 follower = make(sizeof(PathFollower), sp);
    if (follower) f_0011ecdc(follower, self, 0, 0, sp);
    C(self).base.pathFollower = follower;

    u32 controller = make(sizeof(StateMachine), sp);
    if (controller) f_001609bc(controller, self, 0, 0, sp);
    C(self).behaviour = controller;
    if (type == 24) return ret(self);

    u32 preset = make(sizeof(CreatureRootState), sp);
    if (preset) f_0014c2c4(preset, C(self).behaviour, 0, 0, sp);
    C(self).presetState = preset;
    return ret(self);
}

// Base destructor (creature): the owned states, machine and follower go, the voice is released,
// then the entity.
GUEST_FN(f_0016cec8) {
    const u32 self = r0;
    install(self);
    if (const u32 preset = C(self).presetState) destroy_owned(preset, StateSlot::Destructor, sp);
    C(self).presetState = 0;
    if (const u32 controller = C(self).behaviour) destroy_owned(controller, StateMachineSlot::Destructor, sp);
    C(self).behaviour = 0;
    if (const u32 follower = C(self).base.pathFollower) {
        f_0011f680(follower, 0, 0, 0, sp);
        ent::free_object(follower, sp);
    }
    C(self).base.pathFollower = 0;
    shared_release(C(self).voice.ptr, sp);
    C(self).voice.ptr = SharedPtr{};
    return f_00180648(self, 0, 0, 0, sp);
}
GUEST_FN(f_0016cbc0) { return f_0016cec8(r0, 0, 0, 0, sp); }
GUEST_FN(f_0016ccb8) { return ent::destroy_and_free(f_0016cbc0, r0, sp); }
GUEST_FN(f_0016cbb8) { return f_0016cbc0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0016ccb0) { return f_0016ccb8(r0 - 4, 0, 0, 0, sp); }

// ---- queries ----

// IsA (creature, class id).
GUEST_FN(f_0016c6a4) { return ret(r1 == CREATURE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// CanBeEngaged (creature): in play and not under an area effect.
GUEST_FN(f_0016c6d4) { return ret(!C(r0).inactive && !(C(r0).base.flags & EF_SLOW_MOTION) ? 1 : 0); }

// Nothing (answers its arguments).
GUEST_FN(f_0016c6d0) { return ret(r0, r1); }

// AnyOtherPartIntact (creature): some part other than the root part is intact.
GUEST_FN(f_0016c6f4) {
    const s32 root = s32(lo32(vcall(r0, CreatureSlot::RootPartIndex, 0, 0, 0, sp)));
    const s32 n = s32(lo32(vcall(r0, CreatureSlot::PartCount, 0, 0, 0, sp)));
    for (s32 i = 0; i < n; i++) {
        if (i == root) continue;
        if (yes(vcall(r0, CreatureEntitySlot::IsPartIntact, u32(i), 0, 0, sp))) return ret(1);
    }
    return ret(0);
}

// AllPartsIntact (creature).
GUEST_FN(f_0016c768) {
    const s32 n = s32(lo32(vcall(r0, CreatureSlot::PartCount, 0, 0, 0, sp)));
    for (s32 i = 0; i < n; i++)
        if (!yes(vcall(r0, CreatureEntitySlot::IsPartIntact, u32(i), 0, 0, sp))) return ret(0);
    return ret(1);
}

// Takes the preset state (creature): the caller owns it from now on.
GUEST_FN(f_0016c818) {
    const u32 preset = C(r0).presetState;
    C(r0).presetState = 0;
    return ret(preset);
}

// The first word of an object.
GUEST_FN(f_0016c83c) { return ret(ref<u32>(r0)); }

// NotInGuardedState (creature).
GUEST_FN(f_0016d9a0) {
    if (!machine(r0)) return ret(1);
    return ret(in_state(r0, creature_names::kGuardedState, sp) ? 0 : 1);
}

// CreatureTypeName (out string, entity): the level data's name of types 24 to 36, a formatted
// text for any other type.
GUEST_FN(f_0016d608) {
    WString& out = ref<WString>(r0);
    const s32 type = s32(ref<Entity>(r1).typeId);
    if (type >= 24 && type <= 36) {
        for (const auto& t : entity_types::kFirstBlock) {
            if (t.id != type) continue;
            cu::wstr_literal(out, t.name, sp);
            return ret(r0);
        }
    }
    cu::wstr_empty(out, sp);
    f_0009e314(r0, gaddr(creature_names::kUnknownTypeFormat), u32(type), 0, sp);
    return ret(r0);
}

// ---- the state machine ----

// PostBehaviourEvent (creature, event record, argument).
GUEST_FN(f_0016c7f4) {
    if (const u32 m = machine(r0)) vcall(m, StateMachineSlot::HandleEvent, r1, r2, 0, sp);
    return ret(r0);
}

// UpdateBehaviour (creature, dt, word).
GUEST_FN(f_0016c7d0) {
    if (const u32 m = machine(r0)) vcall(m, StateMachineSlot::Update, r1, r2, 0, sp);
    return ret(r0);
}

// The machine's empty hook (creature, word).
GUEST_FN(f_0016c9a8) {
    if (const u32 m = machine(r0)) f_00160a28(m, r1, 0, 0, sp);
    return ret(r0);
}

// ResetBehaviour (creature): every state goes; a creature without a machine gets one.
GUEST_FN(f_0016c940) {
    const u32 self = r0;
    if (const u32 m = machine(self)) {
        f_00160a2c(m, 0, 0, 0, sp);
        return ret(self);
    }
    const u32 controller = make(sizeof(StateMachine), sp);
    if (controller) f_001609bc(controller, self, 0, 0, sp);
    C(self).behaviour = controller;
    return ret(self);
}

// Push-away (creature, point, word): the entity is pushed, then the current state hears of it.
GUEST_FN(f_0016c9b8) {
    const u32 self = r0, point = r1, word = r2;
    f_0017b6dc(self, point, word, r3, sp);
    if (const u32 state = current_state(self, sp)) vcall(state, StateSlot::OnPushedAway, point, word, 0, sp);
    return ret(self);
}

// ---- entity notifications that become behaviour events ----

GUEST_FN(f_0016d068) {
    const u64 r = f_0017b87c(r0, r1, r2, r3, sp);
    post(r0, CreatureEvent::AreaEffect, 0, sp);
    return r;
}
GUEST_FN(f_0016d028) {
    f_0017ea9c(r0, 0, 0, 0, sp);
    post(r0, CreatureEvent::AreaEffectEnded, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0016d100) {
    f_0017d114(r0, r1, r2, r3, sp);
    post_resolved(r0, CreatureEvent::OfferedEvent, r3, sp);
    return ret(r0);
}
GUEST_FN(f_0016d0a8) {
    f_001780c8(r0, r1, r2, r3, sp);
    post_resolved(r0, CreatureEvent::ContactB, r1, sp);
    return ret(r0);
}
GUEST_FN(f_0016d158) {
    f_001780c4(r0, r1, r2, r3, sp);
    post_resolved(r0, CreatureEvent::ContactA, r1, sp);
    return ret(r0);
}
GUEST_FN(f_0016cfb8) {
    post(r0, CreatureEvent::Response, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0016cff0) {
    post(r0, CreatureEvent::Order, 0, sp);
    return ret(r0);
}

// ---- per-frame update ----

// Base update (creature, dt ms): time step, state value, the class's hook, the voice, then the
// reaction guard's clocks.
GUEST_FN(f_0016e8b8) {
    const u32 self = r0;
    const s32 dt = s32(r1);
    f_0017a8d0(self, r1, 0, 0, sp);
    f_0017d0d4(self, 0, 0, 0, sp);
    vcall(self, CreatureSlot::PerFrameHook, 0, 0, 0, sp);
    f_0016e490(self, 0, 0, 0, sp);
    Creature& c = C(self);
    if (in_state(self, creature_names::kReactionState, sp)) {
        c.reactionStateTimeMs = s32(u32(c.reactionStateTimeMs) + u32(dt));
        return ret(self);
    }
    const s32 left = s32(u32(c.reactionStateTimeMs) - u32(dt));
    c.reactionStateTimeMs = left < 0 ? 0 : left;
    if (c.reactionBlocked) {
        const s32 block = s32(u32(c.reactionBlockMs) - u32(dt));
        if (block < 0) {
            c.reactionBlocked = 0;
            c.reactionBlockMs = 0;
        } else {
            c.reactionBlockMs = block;
        }
    }
    return ret(self);
}

// ---- voice ----

// RequestVoice (creature, bits).
GUEST_FN(f_0016c82c) {
    C(r0).voiceRequests |= r1;
    return ret(r0);
}

// IsAlive (creature): while its root part is intact; a creature without a ragdoll rig (one body
// shape) while it is not removed. (The hit handling asks it before and after the damage: the
// change from alive to not alive is the killing hit.)
GUEST_FN(f_0016e488) {
    const Entity& e = ref<Entity>(r0);
    if (!e.ragdoll) return ret((e.flags & EF_REMOVED) ? 0 : 1);
    const u32 root = lo32(vcall(r0, CreatureSlot::RootPartIndex, 0, 0, 0, sp));
    return ret((lo32(vcall(r0, CreatureEntitySlot::IsPartIntact, root, 0, 0, sp)) & 0xFF) ? 1 : 0);
}

// ServeVoiceRequests (creature): the first request in priority order plays; the voice follows
// the creature; every request of the frame is then dropped.
GUEST_FN(f_0016e490) {
    const u32 self = r0;
    for (const VoiceRequest& v : kVoiceOrder) {
        if (!(C(self).voiceRequests & v.bit)) continue;
        WString name{};
        cu::wstr_literal(name, ptr<char16_t>(lo32(vcall(self, v.slot, 0, 0, 0, sp))), sp);
        f_0016d1b0(self, gaddr(&name), 0, 0, sp);
        cu::wstr_free(name, sp);
        break;
    }
    if (voice_playing(C(self), sp)) {
        const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
        f_001c6d48(C(self).voice.ptr.obj, where, 0, 0, sp);
    }
    C(self).voiceRequests = 0;
    return ret(self);
}

// PlayVoice (creature, name): the same voice goes on; another one stops and the new one starts
// at the creature's position. The silent name plays nothing.
GUEST_FN(f_0016d1b0) {
    const u32 self = r0, name = r1;
    {
        cu::LocalText silent(creature_names::kSilentVoice, sp);
        if (cu::wstr_equal(name, silent.addr(), sp)) return ret(self);
    }
    if (voice_playing(C(self), sp)) {
        if (cu::wstr_equal(C(self).voice.ptr.obj + kSoundRecordName, name, sp)) return ret(self);
        f_001c6c4c(C(self).voice.ptr.obj, 0, 0, 0, sp);
    }
    const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
    const u32 record = make(sound::kSoundHandleBytes, sp);
    if (record) f_001c6e00(record, name, where, 0, sp);
    SharedPtr fresh = ent::shared_owning(record, sound::sound_handle_block_table(), sp);
    if (fresh.obj != C(self).voice.ptr.obj) {
        SharedPtr old = C(self).voice.ptr;
        shared_copy(C(self).voice.ptr, fresh);
        shared_release(old, sp);
    }
    shared_release(fresh, sp);
    if (record) f_001c6c74(record, 0, 0, 0, sp);
    return ret(self);
}

// PlayVoiceEvent (creature, source, code): the entity's notification, then the first voice name
// once at the creature's position.
GUEST_FN(f_0016d398) {
    const u32 self = r0;
    f_00178008(self, r1, r2, 0, sp);
    WString name{};
    cu::wstr_literal(name, ptr<char16_t>(lo32(vcall(self, CreatureSlot::VoiceName01, 0, 0, 0, sp))), sp);
    f_0017e1e8(self, gaddr(&name), 0, 0, sp);
    cu::wstr_free(name, sp);
    return ret(self);
}

// ---- activation and threat signals ----

// One-time activation (creature).
GUEST_FN(f_0016d46c) {
    const u32 self = r0;
    if (C(self).activated) return ret(self);
    const u32 chance = lo32(f_00178c14(self, 0, 0, 0, sp));
    f_0017c788(self, chance, 0, 0, sp);
    C(self).activated = 1;
    {
        cu::LocalText link(creature_names::kActivationLink, sp);
        SharedPtr found{};
        f_0017d5f0(self, link.addr(), gaddr(&found), 0, sp);
        shared_release(found, sp);
    }
    f_0017863c(self, 0, 0, 0, sp);
    vcall(self, CreatureSlot::ActivationDone, 0, 0, 0, sp);
    return ret(self);
}

// SignalInView (creature, range): a living creature in play within range of the target, in
// its view, raises world bit 0x10.
GUEST_FN(f_0016c9fc) {
    const u32 self = r0;
    const float range = asf(r1);
    if (!yes(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp)) || C(self).inactive) return ret(0);
    const u32 target = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!target) return ret(0);
    if (!yes(f_0017a7e8(self, target, fbits(range * range), 0, sp))) return ret(0);
    const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
    if (!yes(f_0017e3d4(target, where, fbits(tuning(kTuningWeakPointView, sp)), 0, sp))) return ret(0);
    f_0021b798(C(self).base.world, kSignalInView, 0, 0, sp);
    return ret(1);
}

// SignalInPath (creature): a creature near the target's line ahead raises bit 0x4 (alive) or 0x8.
GUEST_FN(f_0016caa8) {
    const u32 self = r0;
    if (!yes(vcall(self, kPathQuerySlot, 0, 0, 0, sp)) || C(self).inactive) return ret(0);
    const u32 target = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!target) return ret(0);
    GuestVector ahead{}, axes{}, projected{};
    f_0018a0e4(gaddr(&ahead), target, 0, 0, sp);
    f_0017ea40(gaddr(&axes), target, 0, 0, sp);
    const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
    f_002306f8(gaddr(&projected), where, gaddr(&axes), gaddr(&ahead), sp);
    float d2 = 0.0f;
    for (int k = 0; k < 3; k++) d2 += (projected.v[k] - ahead.v[k]) * (projected.v[k] - ahead.v[k]);
    const float limit = tuning(kTuningSenseValue, sp);
    const float d = cu::c_sqrtf(d2, sp);
    if (!(d < limit)) return ret(0);
    const bool alive = yes(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp));
    f_0021b798(C(self).base.world, alive ? kSignalInPathAlive : kSignalInPathDead, 0, 0, sp);
    return ret(1);
}
