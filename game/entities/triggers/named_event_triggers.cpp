// Small triggers that act when a named event carries their name: a countdown on the world's
// display, the world's environment values set for a time, a player mode switched on or off, the
// world's creatures taken out, and the player moved to the trigger.
#include <set>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/entities/triggers/trigger_support.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

// Type 95.
GUEST_TABLE(vt_Countdown, f_001c0a74, f_001c0b80, f_00137b98, f_001c0934, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001c0a50, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_001c0a00, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0, f_00137bcc,
            f_0017f9a8, f_001c0b10, f_001c0b10, f_001c0960);
// The motion state is a second interface 4 bytes into the entity, so its first two slots hold the
// small forwarding destructors that take 4 off the pointer before they run the real ones.
GUEST_TABLE(vt_CountdownMotionState, f_001c0a6c, f_001c0b78, f_0017ee94, f_0017bf88);
// Type 96.
GUEST_TABLE(vt_Environment, f_001c0ce4, f_001c0e28, f_00137b98, f_001c0bc4, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c0cc0, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001c0c68, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_001c0d80, f_001c0d80, f_001c0bf0);
GUEST_TABLE(vt_EnvironmentMotionState, f_001c0cdc, f_001c0e20, f_0017ee94, f_0017bf88);
// Type 97 (a sequence trigger).
GUEST_TABLE(vt_PlayerFlag, f_001c0f78, f_001c1018, f_00137b98, f_00177fe0, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001c0f54, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_001c0f34, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0, f_00137bcc,
            f_0017f9a8, f_001c2f68, f_001c2f68, f_001c28a8, f_001c28ac, f_001c28b0, f_001c0f2c, f_001c0e6c);
GUEST_TABLE(vt_PlayerFlagMotionState, f_001c0f70, f_001c1010, f_0017ee94, f_0017bf88);
// Types 89 and 90.
GUEST_TABLE(vt_SpawnReset, f_001c376c, f_001c390c, f_00137b98, f_001c3734, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001c3760, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_0017a8d0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0, f_00137bcc,
            f_0017f9a8, f_001c37f8, f_001c37f8);
GUEST_TABLE(vt_SpawnResetMotionState, f_001c3764, f_001c3904, f_0017ee94, f_0017bf88);
// Type 102.
GUEST_TABLE(vt_PlayerRelocator, f_001c25c0, f_001c285c, f_00137b98, f_001c257c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017f5f8, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_0017a8d0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_001c2650, f_001c2650, f_001c25a8);
GUEST_TABLE(vt_PlayerRelocatorMotionState, f_001c25b8, f_001c2854, f_0017ee94, f_0017bf88);
// The five classes in these triggers share this table and the interval one below; only the primary
// and motion state tables differ from class to class.
GUEST_TABLE(vt_NamedTriggerPointEvents, f_00137bcc);
GUEST_TABLE(vt_NamedTriggerIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

// An entry is a 4-byte guest address and calls go by slot index, so an entry dropped or added in
// the middle would shift the later ones onto wrong functions. The check compares the totals only;
// two swapped entries still pass.
static_assert(sizeof(vt_Countdown) / 4 == NAMED_TRIGGER_SLOTS &&
              sizeof(vt_Environment) / 4 == NAMED_TRIGGER_SLOTS);
// The player flag has the longer sequence table, with its start at 93 and its fired answer at 94.
// The spawn reset ends at the entity slots, its named event filling the last two (88 and 89), so
// it has no running slot 90 to call.
static_assert(sizeof(vt_PlayerFlag) / 4 == SequenceSlot::Count &&
              sizeof(vt_SpawnReset) / 4 == EntitySlot::Count);
static_assert(sizeof(vt_PlayerRelocator) / 4 == NAMED_TRIGGER_SLOTS);

namespace {

// The no-update flag is left out here because the countdown and the environment measure their time
// in Update; with it set they would not end by themselves.
constexpr u32 kTimedFlags = EF_NO_BODY | EF_NO_MODEL;
constexpr u32 kResetFlags = EF_NO_UPDATE | EF_NO_BODY | EF_NO_MODEL;
// Unlike the other two sets this one does not carry the no-body flag: the absolute move reads the
// orientation from the trigger's own body.
constexpr u32 kRelocatorFlags = EF_NO_UPDATE | EF_BODY_NOT_ADDED | EF_NO_MODEL;
// The countdown display: the object at +60 of the world's camera record; its slot 2 shows (1,
// remaining ms) or hides (0, 0) the countdown.
constexpr u32 kCountdownDisplay = 60, kShowSlot = 2;
// Tuning words of the environment values.
constexpr u32 kEnvironmentFirst = 896, kEnvironmentSecond = 900;
constexpr char16_t kEnvironmentOn[] = u"on";
constexpr char16_t kEnvironmentOff[] = u"off";
constexpr char16_t kPlayerFlagOn[] = u"on";
constexpr char16_t kPlayerFlagOff[] = u"off";
constexpr u32 kResetClass = CREATURE_BASE_CLASS_ID;
constexpr u32 kResetQuerySlot = 13;
constexpr u32 kSpawnedExempt = 429;
constexpr char16_t kKeepOffset[] = u"keep_offset";
constexpr char16_t kAbsolute[] = u"absolute";
// Offsets are worked out for x, y and z only, and w is set to this, since the w of a difference of
// two points would be 0.
constexpr float kPointW = 1.0f;

TimedTrigger& T(u32 e) { return ref<TimedTrigger>(e); }

// Used by constructors and destructors alike. The motion table passed in must belong to the same
// class as the primary one, as its destructors lead back to that class.
void tables(u32 e, const u32* primary, const u32* motion) {
    ent::install_tables(e, primary, motion, vt_NamedTriggerPointEvents, vt_NamedTriggerIntervalEvents);
}

// Answers 0 both without a world and with a world that has no target, so callers need a single
// test.
u32 player_of(u32 e) {
    const u32 world = ref<Entity>(e).world;
    return world ? ref<GameWorld>(world).target.ptr.obj : 0;
}

// Each step of the chain may be 0, and then nothing is shown; the trigger's own time does not
// depend on the display and runs on regardless.
void countdown_display(u32 e, u32 on, u32 ms, u32 sp) {
    const u32 world = ref<Entity>(e).world;
    const u32 camera = world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0;
    const u32 display = camera ? ref<u32>(camera + kCountdownDisplay) : 0;
    if (display) vcall(display, kShowSlot, on, ms, 0, sp);
}

}  // namespace

// ---- countdown (type 95) ----

GUEST_FN(f_001c0934) { return ret(r1 == COUNTDOWN_TRIGGER_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
// State 2 counts as running too. A countdown that has ended therefore still answers 1, and its
// named event cannot start it a second time; only the build puts the state back to 0.
GUEST_FN(f_001c0960) { return ret(T(r0).state != 0 ? 1 : 0); }

// SetState (trigger, state): 1 shows the record's time counting down, 2 hides it and finishes.
GUEST_FN(f_001c0970) {
    const u32 self = r0;
    TimedTrigger& t = T(self);
    // The state is stored before any of the effects, so whatever the display or the finish call
    // asks of this trigger already sees the new state.
    t.state = s32(r1);
    t.stateTime = 0;
    if (t.state == 1) {
        const u32 record = trig::record(self);
        // Without a record the time is 0, and the next Update that runs in state 1 with a step of
        // 0 or more ends the countdown at once.
        t.remaining = record ? trig::rec(record).secondTime : 0;
        // The display gets the full time once, here. Update lowers only the trigger's own count
        // and sends no further values until the display is hidden.
        countdown_display(self, 1, u32(t.remaining), sp);
    } else if (t.state == 2) {
        countdown_display(self, 0, 0, sp);
        trig::finish(self, sp);
    }
    return ret(self);
}

// Update (trigger, dt).
GUEST_FN(f_001c0a00) {
    const u32 self = r0;
    TimedTrigger& t = T(self);
    // The base update comes first, with the arguments as they arrived; the state's own time is
    // added after it.
    f_0017a8d0(self, r1, r2, r3, sp);
    t.stateTime += s32(r1);
    if (t.state == 1) {
        // Counts in whole steps and drops the overshoot. With 100 ms left and steps of 40 the
        // count goes 60, 20, -20, and the third step switches to state 2, after which this branch
        // is no longer entered.
        t.remaining -= s32(r1);
        if (t.remaining <= 0) f_001c0970(self, 2, 0, 0, sp);
    }
    return ret(self);
}

// Build (trigger, placement object).
GUEST_FN(f_001c0a50) {
    // The base build takes the placement object before the record is looked up. A missing record
    // is reported but does not stop the build.
    f_0017f5f8(r0, r1, r2, r3, sp);
    if (!trig::record(r0)) trig::report_missing(r0, "trigger");
    // State 0 matches neither branch of SetState: it clears the time and leaves the trigger idle,
    // without touching the display or finishing.
    return f_001c0970(r0, 0, 0, 0, sp);
}

// Destructors.
GUEST_FN(f_001c0a74) {
    // The class's own tables go back in before the base destructor runs, so virtual calls made up
    // to that point reach this class's functions.
    tables(r0, vt_Countdown, vt_CountdownMotionState);
    return f_00180648(r0, 0, 0, 0, sp);
}
// Entered through the motion state table, where r0 points 4 bytes into the trigger; the
// subtraction gives back the start of the object that the real destructor expects.
GUEST_FN(f_001c0a6c) { return f_001c0a74(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c0b80) { return ent::destroy_and_free(f_001c0a74, r0, sp); }
GUEST_FN(f_001c0b78) { return f_001c0b80(r0 - 4, 0, 0, 0, sp); }

// Constructor (object, world, type id, word).
GUEST_FN(f_001c0ab0) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    // Must follow the base constructor, so that these tables replace whatever it installed.
    tables(self, vt_Countdown, vt_CountdownMotionState);
    // Keeps the base just constructed and zeroes the three words behind it: state, time in the
    // state and time remaining.
    T(self) = {T(self).base, 0, 0, 0};
    trig::flags(self, kTimedFlags, true, sp);
    return ret(self);
}

// Named event (trigger, sender, name): its name starts an idle countdown.
GUEST_FN(f_001c0b10) {
    const u32 self = r0;
    if (!trig::names(trig::record(self), r2, sp)) return ret(self);
    // Asked through the table, and only the low byte of the answer counts. A repeated event during
    // the countdown is ignored and does not start the time again.
    if (!(lo32(vcall(self, NAMED_TRIGGER_SLOT_RUNNING, 0, 0, 0, sp)) & 0xFF)) f_001c0970(self, 1, 0, 0, sp);
    return ret(self);
}

// ---- environment (type 96) ----

GUEST_FN(f_001c0bc4) { return ret(r1 == ENVIRONMENT_TRIGGER_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
// Also 1 after the values were restored, since state 2 is not 0. The named event below does not
// ask this, so such a trigger can set its values again.
GUEST_FN(f_001c0bf0) { return ret(T(r0).state != 0 ? 1 : 0); }

// SetState (trigger, state): 1 sets the environment values for the record's time, 2 restores the
// world's defaults.
GUEST_FN(f_001c0c00) {
    const u32 self = r0;
    TimedTrigger& t = T(self);
    t.state = s32(r1);
    t.stateTime = 0;
    const u32 world = t.base.world;
    if (t.state == 1) {
        const u32 record = trig::record(self);
        // Entering state 1 again loads the full time afresh. A time of 0, or no record, means the
        // values are held without a limit.
        t.remaining = record ? trig::rec(record).secondTime : 0;
        // Both tuning words are read each time the values are set, not kept in the trigger.
        f_0021c930(world, scripted::tuning_word(kEnvironmentFirst, sp),
                   scripted::tuning_word(kEnvironmentSecond, sp), 0, sp);
    } else if (t.state == 2) {
        // There is no finish call here, unlike in the countdown: the trigger stays in use and can
        // answer later events.
        f_0021c90c(world, 0, 0, 0, sp);
    }
    return ret(self);
}

// Update (trigger, dt): a duration of 0 keeps the values until a second event.
GUEST_FN(f_001c0c68) {
    const u32 self = r0;
    TimedTrigger& t = T(self);
    f_0017a8d0(self, r1, r2, r3, sp);
    t.stateTime += s32(r1);
    // The test for more than 0 has to come before the subtraction; otherwise a time of 0 would
    // fall below 0 on the first step and restore the defaults at once. A time of 500 with steps of
    // 200 goes 300, 100, -100 and restores on the third.
    if (t.state == 1 && t.remaining > 0) {
        t.remaining -= s32(r1);
        if (t.remaining <= 0) f_001c0c00(self, 2, 0, 0, sp);
    }
    return ret(self);
}

GUEST_FN(f_001c0cc0) {
    f_0017f5f8(r0, r1, r2, r3, sp);
    if (!trig::record(r0)) trig::report_missing(r0, "trigger");
    // Only marks the trigger idle; the world's environment values are not touched at build.
    return f_001c0c00(r0, 0, 0, 0, sp);
}

GUEST_FN(f_001c0ce4) {
    tables(r0, vt_Environment, vt_EnvironmentMotionState);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c0cdc) { return f_001c0ce4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c0e28) { return ent::destroy_and_free(f_001c0ce4, r0, sp); }
GUEST_FN(f_001c0e20) { return f_001c0e28(r0 - 4, 0, 0, 0, sp); }

GUEST_FN(f_001c0d20) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    tables(self, vt_Environment, vt_EnvironmentMotionState);
    T(self) = {T(self).base, 0, 0, 0};
    trig::flags(self, kTimedFlags, true, sp);
    return ret(self);
}

// Named event (trigger, sender, name): its name with the on text sets, with the off text restores.
GUEST_FN(f_001c0d80) {
    const u32 self = r0;
    const u32 record = trig::record(self);
    if (!trig::names(record, r2, sp)) return ret(self);
    // This is the address of the text inside the record, formed only after the name has matched. A
    // record has one such text, so a trigger either sets or restores; restoring by event takes
    // another trigger with the off text, whose state is separate. The first one's remaining time
    // still runs, and restores the defaults again at its end.
    const u32 param = record + offsetof(TriggerRecord, param);
    if (trig::is(param, kEnvironmentOn, sp))
        f_001c0c00(self, 1, 0, 0, sp);
    else if (trig::is(param, kEnvironmentOff, sp))
        f_001c0c00(self, 2, 0, 0, sp);
    return ret(self);
}

// ---- player flag (type 97) ----

namespace {
PlayerFlagTrigger& F(u32 e) { return ref<PlayerFlagTrigger>(e); }
}  // namespace

// The state stays 1 after the switch, so the trigger goes on answering that it has fired.
GUEST_FN(f_001c0e6c) { return ret(F(r0).state != 0 ? 1 : 0); }

// SetState (trigger, state): 1 switches the player's mode by the parameter text, then finishes.
GUEST_FN(f_001c0e7c) {
    const u32 self = r0;
    F(self).stateTime = 0;
    F(self).state = s32(r1);
    // Any other state, such as the 0 from the build, only clears the time and never reaches the
    // finish call.
    if (F(self).state != 1) return ret(self);
    const u32 record = trig::record(self);
    const u32 player = player_of(self);
    // Without a record or a player, or with a text that is neither on nor off, the mode stays as
    // it is, but the trigger is still finished below and its one use is spent.
    if (record && player) {
        const u32 param = record + offsetof(TriggerRecord, param);
        if (trig::is(param, kPlayerFlagOn, sp))
            f_00187c40(player, 1, 0, 0, sp);
        else if (trig::is(param, kPlayerFlagOff, sp))
            f_00187c40(player, 0, 0, 0, sp);
    }
    trig::finish(self, sp);
    return ret(self);
}

// The sequence start, slot 93. This class has no named event of its own: slots 88 and 89 hold the
// same function as in the controller panel's table, and the switch happens when start is called.
GUEST_FN(f_001c0f2c) { return f_001c0e7c(r0, 1, 0, 0, sp); }
GUEST_FN(f_001c0f34) {
    f_001c2b6c(r0, r1, r2, r3, sp);
    F(r0).stateTime += s32(r1);
    return ret(r0);
}
GUEST_FN(f_001c0f54) {
    // Build, update, constructor and destructor go through the sequence trigger's versions here,
    // not the plain entity ones used by the other classes; mixing them would leave the sequence
    // part unbuilt or not released.
    f_001c2b70(r0, r1, r2, r3, sp);
    if (!trig::record(r0)) trig::report_missing(r0, "trigger");
    return f_001c0e7c(r0, 0, 0, 0, sp);
}

GUEST_FN(f_001c0f78) {
    tables(r0, vt_PlayerFlag, vt_PlayerFlagMotionState);
    return f_001c2bb8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c0f70) { return f_001c0f78(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c1018) { return ent::destroy_and_free(f_001c0f78, r0, sp); }
GUEST_FN(f_001c1010) { return f_001c1018(r0 - 4, 0, 0, 0, sp); }

GUEST_FN(f_001c0fb4) {
    const u32 self = r0;
    f_001c2bf4(self, r1, r2, r3, sp);
    tables(self, vt_PlayerFlag, vt_PlayerFlagMotionState);
    // Cleared after the base constructor, so the trigger answers not fired even before its build
    // has run.
    F(self).state = F(self).stateTime = 0;
    trig::flags(self, kTimedFlags, true, sp);
    return ret(self);
}

// ---- spawn reset (types 89 and 90) ----

GUEST_FN(f_001c3734) { return ret(r1 == SPAWN_RESET_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
GUEST_FN(f_001c3760) {
    f_0017f5f8(r0, r1, r2, r3, sp);
    // There is no state to reset in this class; the build only adds the check for the record.
    if (!trig::record(r0)) trig::report_missing(r0, "trigger");
    return ret(r0);
}

GUEST_FN(f_001c376c) {
    tables(r0, vt_SpawnReset, vt_SpawnResetMotionState);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c3764) { return f_001c376c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c390c) { return ent::destroy_and_free(f_001c376c, r0, sp); }
GUEST_FN(f_001c3904) { return f_001c390c(r0 - 4, 0, 0, 0, sp); }

GUEST_FN(f_001c37a8) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    tables(self, vt_SpawnReset, vt_SpawnResetMotionState);
    // Nothing here needs time, so updates are off; the named event is the one thing that makes it
    // act.
    trig::flags(self, kResetFlags, true, sp);
    return ret(self);
}

// Named event (trigger, sender, name): every creature that agrees and was not spawned by a mount
// leaves the world, then the trigger.
GUEST_FN(f_001c37f8) {
    const u32 self = r0;
    if (!trig::names(trig::record(self), r2, sp)) return ret(self);
    trig::each_world_entity(self, [&](u32 e) {
        // The class test must come first: slot 13 and the byte at 429 are read as a creature's,
        // and other kinds of entity in the walk may have something else there. A creature is
        // removed only if slot 13 answers nonzero and that byte is 0.
        if ((lo32(vcall(e, EntitySlot::IsA, kResetClass, 0, 0, sp)) & 0xFF) &&
            (lo32(vcall(e, kResetQuerySlot, 0, 0, 0, sp)) & 0xFF) && ref<u8>(e + kSpawnedExempt) == 0)
            vcall(e, EntitySlot::Remove, 0, 0, 0, sp);
        // Given for every entity, removed or not, so that one that fails the tests does not end
        // the walk.
        return true;
    });
    // Comes after the walk and does not depend on its result, so the trigger is used up even when
    // no creature was removed.
    trig::finish(self, sp);
    return ret(self);
}

// ---- player relocator (type 102) ----

namespace {
// The relocator's record sits in a different place of the placement data than the one the other
// triggers get from trig::record, so the two lookups cannot be exchanged.
u32 relocator_record(u32 e) { return trig::placement_record(e, PLACEMENT_RELOCATOR_RECORD); }
}  // namespace

GUEST_FN(f_001c257c) { return ret(r1 == PLAYER_RELOCATOR_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
// Serves as the running slot. A relocator whose record has the repeat byte set never sets this,
// and so answers every event with its name.
GUEST_FN(f_001c25a8) { return ret(ref<PlayerRelocator>(r0).fired); }

GUEST_FN(f_001c25c0) {
    tables(r0, vt_PlayerRelocator, vt_PlayerRelocatorMotionState);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c25b8) { return f_001c25c0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c285c) { return ent::destroy_and_free(f_001c25c0, r0, sp); }
GUEST_FN(f_001c2854) { return f_001c285c(r0 - 4, 0, 0, 0, sp); }

GUEST_FN(f_001c25fc) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    tables(self, vt_PlayerRelocator, vt_PlayerRelocatorMotionState);
    ref<PlayerRelocator>(self).fired = 0;
    trig::flags(self, kRelocatorFlags, true, sp);
    return ret(self);
}

// Named event (trigger, sender, name): the player moves to this entity, keeping its offset from
// the sender or taking this entity's place and orientation; without its record the trigger is
// inert.
GUEST_FN(f_001c2650) {
    const u32 self = r0, sender = r1;
    const u32 record = relocator_record(self);
    if (!record) {
        // Reported on the first event only: the class has no build of its own to report it.
        static std::set<u32> reported;
        // The insert succeeds only for an address not yet in the set, so later events on the same
        // trigger return quietly.
        if (reported.insert(self).second) trig::report_missing(self, "relocator");
        return ret(self);
    }
    if (!trig::names(record, r2, sp) || (lo32(vcall(self, NAMED_TRIGGER_SLOT_RUNNING, 0, 0, 0, sp)) & 0xFF))
        return ret(self);
    // This comes before the player and the text are looked at, so a single-use trigger is spent
    // even if nobody is moved. The position and body of the trigger are read further down, so the
    // finish call must leave the entity readable until this function returns.
    if (ref<u8>(record + RELOCATOR_REPEAT) == 0) {
        ref<PlayerRelocator>(self).fired = 1;
        trig::finish(self, sp);
    }
    const u32 player = player_of(self);
    if (!player) return ret(self);
    const u32 param = record + offsetof(TriggerRecord, param);
    const GuestVector t = ent::position(self, sp);
    if (trig::is(param, kKeepOffset, sp)) {
        // The offset is measured from the sender, so without one there is nothing to keep and the
        // player stays put.
        if (!sender) return ret(self);
        const GuestVector p = ent::position(player, sp), s = ent::position(sender, sp);
        // The player lands as far from the trigger as it stood from the sender. With the player at
        // x 12, the sender at 10 and the trigger at 100, the new x is 12 - 10 + 100 = 102. Its
        // orientation is left alone.
        GuestVector to{
            {p.v[0] - s.v[0] + t.v[0], p.v[1] - s.v[1] + t.v[1], p.v[2] - s.v[2] + t.v[2], kPointW}};
        f_00189378(player, gaddr(&to), 0, 0, sp);
    } else if (trig::is(param, kAbsolute, sp)) {
        GuestVector to = t;
        f_00189378(player, gaddr(&to), 0, 0, sp);
        const u32 body = ref<Entity>(player).body.ptr.obj;
        // Orientation needs a body on both sides; if either is missing, the player has still been
        // moved but keeps the way it faces.
        if (body && ref<Entity>(self).body.ptr.obj) {
            // The pose written back starts as the player's own, read after the move, and takes
            // over just the rows from the trigger; the rest of the trigger's pose is not copied.
            GuestTransform mine = trig::body_pose(self), theirs = trig::body_pose(player);
            std::memcpy(theirs.rows, mine.rows, sizeof theirs.rows);
            body_set_transform(body, gaddr(&theirs));
        }
    }
    return ret(self);
}
