// An entity's sounds (once at its position, or its one looping sound that it owns and can stop,
// with the HUD caption of the sound), the two named events of its placement, the recomputed
// state value, and the wake-up by a contact.
#include "game/audio/sound/sound_manager.h"
#include "game/entities/entity_support.h"
#include "game/shell/app_types.h"
#include "protos.h"

using ent::E;
using ent::same_text;

namespace {

constexpr float kZero = 0.0f;
// The play state's in-game controller.
constexpr u32 kPlayStateController = 608;
// Placement: the two event texts (pointers to WStrings, 0 when absent).
constexpr u32 kPlacementEventA = 248;
constexpr u32 kPlacementEventB = 260;

bool offers(u32 e, u32 offset, u32 event) {
    const u32 placement = E(e).placement.ptr.obj;
    if (!placement) return false;
    const u32 text = load32(placement + offset);
    return text && same_text(text, event);
}

bool keeps_asleep(u32 object, u32 sp) {
    return (lo32(vcall(object, EntitySlot::ContactQuery, 0, 0, 0, sp)) & 0xFF) != 0;
}

}  // namespace

// Play a sound (entity, name, caption flag, loop flag): once at the entity's position, or as its
// looping sound in place of the one it had.
GUEST_FN(f_0017e1e8) {
    const u32 self = r0, name = r1, caption = r2, loop = r3;
    GuestVector where{{kZero, kZero, kZero, kZero}};
    if (!(E(self).flags & EF_NO_BODY)) where = ent::position(self, sp);
    if (!loop) {
        f_001c9ac0(name, gaddr(&where), 0, 0, sp);
    } else {
        f_0017e100(self, 0, 0, 0, sp);
        const u32 h = ent::alloc_object(sound::kSoundHandleBytes, sp);
        if (h) f_001c6dbc(h, name, 0, 0, sp);
        SharedPtr fresh = ent::shared_owning(h, sound::sound_handle_block_table(), sp);
        Entity& e = E(self);
        if (fresh.obj != e.sound.ptr.obj) {
            SharedPtr old = e.sound.ptr;
            shared_copy(e.sound.ptr, fresh);
            f_00065754(gaddr(&old), 0, 0, 0, sp);
        }
        f_00065754(gaddr(&fresh), 0, 0, 0, sp);
        if (h) {
            f_001c6d48(h, gaddr(&where), 0, 0, sp);
            f_001c6c74(h, 0, 0, 0, sp);
        }
        if (name != self + offsetof(Entity, soundName)) cu::wstr_assign(E(self).soundName, name, sp);
    }
    if (caption) {
        if (const u32 controller = lo32(f_0017c790(0, 0, 0, 0, sp))) f_0006d6e8(controller, name, 0, 0, sp);
    }
    return ret(self);
}

// Stop the looping sound (entity).
GUEST_FN(f_0017e100) {
    Entity& e = E(r0);
    if (e.sound.ptr.obj) f_001c6c4c(e.sound.ptr.obj, 0, 0, 0, sp);
    if (e.sound.ptr.obj) {
        SharedPtr old = e.sound.ptr;
        e.sound.ptr = ent::shared_owning(0, sound::sound_handle_block_table(), sp);
        f_00065754(gaddr(&old), 0, 0, 0, sp);
    }
    return ret(r0);
}

// The in-game controller: the current play state's member at +608; 0 without a play state.
GUEST_FN(f_0017c790) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 state = app ? load32(app + offsetof(GameApplication, playState)) : 0;
    return ret(state ? state + kPlayStateController : 0);
}

// Offer a named event (entity, -, event name): slot 88 for the placement's first text, slot 89
// for its second.
GUEST_FN(f_0017f9a8) {
    const u32 self = r0, event = r2;
    if (offers(self, kPlacementEventA, event)) vcall(self, EntitySlot::PlacementEventA, event, event, 0, sp);
    if (offers(self, kPlacementEventB, event)) vcall(self, EntitySlot::PlacementEventB, event, event, 0, sp);
    return ret(self);
}

// Recompute the state value (entity, force, argument) and announce a change, or any value when
// forced.
GUEST_FN(f_0017d0d4) {
    const u32 self = r0;
    const s32 v = s32(lo32(vcall(self, EntitySlot::ComputeState, r1, r2, 0, sp)));
    if (r1 == 0 && v == E(self).stateValue) return ret(u32(v));
    E(self).stateValue = v;
    vcall(self, EntitySlot::StateChanged, u32(v), r2, 0, sp);
    return ret(u32(v));
}

// Contact wake-up (entity, the other body's owner record) -> the last answer asked.
GUEST_FN(f_0017d114) {
    const u32 self = r0, tag = r1;
    if (keeps_asleep(self, sp)) return ret(1);
    const u32 other = ent::tag_owner(tag);
    if (!other) return ret(0);
    if (keeps_asleep(other, sp)) return ret(1);
    Entity& e = E(self);
    e.flags |= EF_AWAKE;
    if (!(e.flags & EF_NO_PROBE)) e.flags |= EF_PROBE_DUE;
    return ret(0);
}
