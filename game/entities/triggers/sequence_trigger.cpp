// The sequence trigger base: an entity with a world tint fade and a screen overlay fade that its
// subclasses chain into scripted sequences, the operations on the world entities linked to it
// through the level data (counted switching, activating interactables and binding their use
// callback, asking whether any is still active, taking them out), its music track, and the start
// by a named event that carries the trigger's name.
#include <cmath>

#include "game/camera/utility_support.h"
#include "game/core/limits_record.h"
#include "game/entities/entity_support.h"
#include "game/entities/triggers/trigger_support.h"
#include "game/world/world_constants.h"
#include "guest_data.h"
#include "protos.h"

// Slot 33 forwards the per-tick advance, slot 24 the entity build, 88 and 89 take named events;
// 90 to 94 are the sequence operations, which the subclasses override.
GUEST_TABLE(vt_SequenceTrigger, f_001c2b7c, f_001c2fdc, f_00137b98, f_00177fe0, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c2b70, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001c2b6c, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_001c2f68, f_001c2f68, f_001c28a8, f_001c28ac, f_001c28b0, f_001c28ac,
            f_001c28a0);
GUEST_TABLE(vt_SequenceTriggerMotionState, f_001c2b74, f_001c2fd4, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SequenceTriggerPointEvents, f_00137bcc);
GUEST_TABLE(vt_SequenceTriggerIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_SequenceTrigger) / 4 == SequenceSlot::Count);

namespace {

// The eased progress of a fade is kept within these bounds (a value that is not a number passes).
constexpr float kProgressLow = 0.0f;
constexpr float kProgressHigh = 1.0f;
// The world tint applied at full strength.
constexpr float kTintAmount = 1.0f;
// A track of this name plays nothing.
constexpr char16_t kNoTrack[] = u"none";

// The world entity list's source groups each keep a record that their initialisers fill.
struct SourceRecord {
    s32 words[6];
};
SourceRecord g_source_records[3];

SequenceTrigger& T(u32 e) { return ref<SequenceTrigger>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_SequenceTrigger, vt_SequenceTriggerMotionState, vt_SequenceTriggerPointEvents,
                        vt_SequenceTriggerIntervalEvents);
}

float clamp_progress(float t) {
    if (t < kProgressLow) return kProgressLow;
    if (t > kProgressHigh) return kProgressHigh;
    return t;
}

// One step of a fade: advances the counter; on the step that stops it, the finished slot is
// called and no colour applied; else the blend of the two colours at the eased progress.
bool step_fade(u32 self, TimeCounter& c, u32 start, u32 end, u32 done_slot, u32 dt, u32 sp, u32& colour) {
    if (!(c.flags & TIMER_RUNNING)) return false;
    if (lo32(f_00054a68(gaddr(&c), dt, 0, 0, sp)) & 0xFF) {
        vcall(self, done_slot, dt, 0, 0, sp);
        return false;
    }
    const float t = clamp_progress(asf(lo32(f_00055744(gaddr(&c), 0, 0, 0, sp))));
    colour = lo32(f_002307f4(end, start, fbits(t), 0, sp));
    return true;
}

void set_overlay(u32 colour, u32 sp) {
    if (const u32 state = lo32(f_00179250(0, 0, 0, 0, sp))) f_000b1f84(state, colour, 0, 0, sp);
}

using trig::each_world_entity;
using trig::interactable;
using trig::linked;

u32 music(u32 sp) { return lo32(f_001c67dc(0, 0, 0, 0, sp)); }

}  // namespace

// Constructor (object, world, type id, word): both fades stopped, the tint fade white to white,
// no overlay.
GUEST_FN(f_001c2bf4) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    SequenceTrigger& t = T(self);
    f_00054a00(gaddr(&t.tint), 0, 0, 0, sp);
    t.tintStart = t.tintEnd = COLOUR_WHITE;
    f_00054a00(gaddr(&t.overlay), 0, 0, 0, sp);
    t.overlayStart = t.overlayEnd = COLOUR_CLEAR;
    return ret(self);
}

// Destructors: this class's tables back, then the entity's; the adjusting entries and the
// deleting form.
GUEST_FN(f_001c2bb8) {
    store_vtables(r0);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c2b7c) { return f_001c2bb8(r0, 0, 0, 0, sp); }
GUEST_FN(f_001c2b74) { return f_001c2b7c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c2fdc) { return ent::destroy_and_free(f_001c2b7c, r0, sp); }
GUEST_FN(f_001c2fd4) { return f_001c2fdc(r0 - 4, 0, 0, 0, sp); }

// StartTintFade (trigger, duration, curve, start colour, [end colour, loop byte]).
GUEST_FN(f_001c29c8) {
    SequenceTrigger& t = T(r0);
    const u32 end = ref<u32>(sp), loop = ref<u8>(sp + 4);
    f_00054a18(gaddr(&t.tint), r1, r2, loop ? TIMER_LOOPING : 0, sp);
    t.tintStart = r3;
    t.tintEnd = end;
    return ret(r0);
}

// StepTintFade (trigger, dt): the blend becomes the world tint.
GUEST_FN(f_001c29fc) {
    const u32 self = r0;
    SequenceTrigger& t = T(self);
    u32 colour = 0;
    if (step_fade(self, t.tint, t.tintStart, t.tintEnd, SequenceSlot::TintFadeDone, r1, sp, colour))
        f_0021b694(t.base.world, colour, fbits(kTintAmount), 0, sp);
    return ret(self);
}

// StartOverlayFade (trigger, duration, curve, start colour, [end colour]): never loops.
GUEST_FN(f_001c29a0) {
    SequenceTrigger& t = T(r0);
    f_00054a18(gaddr(&t.overlay), r1, r2, 0, sp);
    t.overlayStart = r3;
    t.overlayEnd = ref<u32>(sp);
    return ret(r0);
}

// StepOverlayFade (trigger, dt): the blend becomes the play state's overlay colour.
GUEST_FN(f_001c28e4) {
    const u32 self = r0;
    SequenceTrigger& t = T(self);
    u32 colour = 0;
    if (step_fade(self, t.overlay, t.overlayStart, t.overlayEnd, SequenceSlot::OverlayFadeDone, r1, sp,
                  colour))
        set_overlay(colour, sp);
    return ret(self);
}

// ClearOverlay (trigger): no overlay; the overlay fade is left as it is.
GUEST_FN(f_001c298c) {
    set_overlay(COLOUR_CLEAR, sp);
    return ret(r0);
}

// Update and build: the entity's.
GUEST_FN(f_001c2b6c) { return f_0017a8d0(r0, r1, r2, r3, sp); }
GUEST_FN(f_001c2b70) { return f_0017f5f8(r0, r1, r2, r3, sp); }

// SwitchLinked (trigger, on): counted switch of the linked doors and platforms (types 11, 12, 14).
GUEST_FN(f_001c2c58) {
    const u32 self = r0, on = r1;
    const u32 record = trig::record(self);
    if (!record) return ret(self);
    each_world_entity(self, [&](u32 e) {
        const u32 type = ref<Entity>(e).typeId;
        if ((type == 11 || type == 12 || type == 14) && linked(e, record, sp)) f_001782cc(e, on, 0, 0, sp);
        return true;
    });
    return ret(self);
}

// ActivateLinked (trigger, on): linked interactables are activated and reported to slot 90.
GUEST_FN(f_001c2dc4) {
    const u32 self = r0, on = r1;
    const u32 record = trig::record(self);
    if (!record) return ret(self);
    each_world_entity(self, [&](u32 e) {
        if (interactable(e, sp) && linked(e, record, sp)) {
            f_0019e4b8(e, 0, 0, 0, sp);
            vcall(self, SequenceSlot::LinkedActivated, e, on, 0, sp);
        }
        return true;
    });
    return ret(self);
}

// DeactivateLinked (trigger): linked interactables and the entities they hold leave the world.
GUEST_FN(f_001c2aa4) {
    const u32 self = r0;
    const u32 record = trig::record(self);
    if (!record) return ret(self);
    each_world_entity(self, [&](u32 e) {
        if (interactable(e, sp) && linked(e, record, sp)) {
            if (const u32 held = ref<u32>(e + INTERACTABLE_HELD))
                vcall(held, EntitySlot::Remove, 0, 0, 0, sp);
            vcall(e, EntitySlot::Remove, 0, 0, 0, sp);
        }
        return true;
    });
    return ret(self);
}

// AnyLinkedActive (trigger) -> 1 when a linked interactable's active word is set.
GUEST_FN(f_001c2d10) {
    const u32 self = r0;
    const u32 record = trig::record(self);
    bool any = false;
    if (record) {
        each_world_entity(self, [&](u32 e) {
            any = interactable(e, sp) && linked(e, record, sp) && ref<u32>(e + INTERACTABLE_ACTIVE) != 0;
            return !any;
        });
    }
    return ret(any ? 1 : 0);
}

// HasTrackName (trigger, name) -> 1 unless the name is the no-track literal.
GUEST_FN(f_001c2e84) { return ret(trig::is(r1, kNoTrack, sp) ? 0 : 1); }

// PlayTrack (trigger): the record's track through the music controller (empty stops the music).
GUEST_FN(f_001c2f00) {
    const u32 record = trig::record(r0);
    if (!record) return ret(r0);
    const u32 track = record + offsetof(TriggerRecord, track);
    if (lo32(f_001c2e84(r0, track, 0, 0, sp)) & 0xFF) f_001c671c(music(sp), track, 0, 0, sp);
    return ret(r0);
}

// RestartTrack (trigger): the controller plays its own track again.
GUEST_FN(f_001c2f3c) {
    const u32 record = trig::record(r0);
    if (!record) return ret(r0);
    if (lo32(f_001c2e84(r0, record + offsetof(TriggerRecord, track), 0, 0, sp)) & 0xFF)
        f_001c674c(music(sp), 0, 0, 0, sp);
    return ret(r0);
}

// Named event (trigger, sender, name): the trigger's own name starts it unless it runs.
GUEST_FN(f_001c2f68) {
    const u32 self = r0;
    if (!trig::names(trig::record(self), r2, sp)) return ret(self);
    if (!(lo32(vcall(self, SequenceSlot::IsActive, 0, 0, 0, sp)) & 0xFF))
        vcall(self, SequenceSlot::Start, 0, 0, 0, sp);
    return ret(self);
}

// Use callback kinds of the interactables: the manager (storage, destination, operation) copies
// the three plain words on clone and move; the invoker (storage, interactable, argument) runs
// the bound member on its object.
namespace {
uint64_t manage_plain(u32 storage, u32 destination, u32 op) {
    if ((op == 0 || op == 1) && destination) {
        for (u32 i = 0; i < 3; i++) ref<u32>(destination + 4 * i) = ref<u32>(storage + 4 * i);
    }
    return ret(0);
}
uint64_t invoke_member(u32 storage, u32 a, u32 b, u32 sp) {
    const u32 function = ref<u32>(storage), adjustment = ref<u32>(storage + 4);
    const u32 object = ref<u32>(storage + 8) + (s32(adjustment) >> 1);
    const u32 target = (adjustment & 1) ? ref<u32>(ref<u32>(object) + function) : function;
    return call_ind(target, object, a, b, 0, sp);
}
}  // namespace
GUEST_FN(f_001bec50) { return manage_plain(r0, r1, r2); }
GUEST_FN(f_001bec8c) { return invoke_member(r0, r1, r2, sp); }
GUEST_FN(f_001c4700) { return manage_plain(r0, r1, r2); }
GUEST_FN(f_001c473c) { return invoke_member(r0, r1, r2, sp); }

// Static initialisers of the three source groups: their records start {0, 0, max, max, 0, 0}.
namespace {
uint64_t init_record(SourceRecord& r, u32 first) {
    write_default_limits(r.words);
    return ret(first, 2147483647u);
}
}  // namespace
GUEST_FN(f_001bf34c) { return init_record(g_source_records[0], r0); }
GUEST_FN(f_001c1cac) { return init_record(g_source_records[1], r0); }
GUEST_FN(f_001c28b4) { return init_record(g_source_records[2], r0); }
GUEST_INIT(f_001bf34c);
GUEST_INIT(f_001c1cac);
GUEST_INIT(f_001c28b4);

// Empty operations: the first answers 0, the others give back their arguments.
GUEST_FN(f_001c28a0) { return ret(0); }
GUEST_FN(f_001c28a8) { return ret(r0, r1); }
GUEST_FN(f_001c28ac) { return ret(r0, r1); }
GUEST_FN(f_001c28b0) { return ret(r0, r1); }
