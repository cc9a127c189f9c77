// The pulse event trigger (type 85): a timed event with music, sounds and a world tint that fades
// in, pulses while the event runs and fades out, waiting for its linked interactables or a named
// stop event. The spawn command trigger (type 86): started by a named event, it activates its
// linked interactables and, when one is used, sends the entity it holds to a target.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/entities/triggers/trigger_support.h"
#include "guest_data.h"
#include "protos.h"

// Type 85: the named event (88, 89), the tint steps on 91, start 93 and running 94.
GUEST_TABLE(vt_PulseEvent, f_001c3d20, f_001c3e30, f_00137b98, f_00177fe0, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001c4498, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_001c4394, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0, f_00137bcc,
            f_0017f9a8, f_001c41dc, f_001c41dc, f_001c28a8, f_001c3cfc, f_001c28b0, f_001c438c, f_001c3c08);
GUEST_TABLE(vt_PulseEventMotionState, f_001c3d18, f_001c3e28, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_PulseEventPointEvents, f_00137bcc);
GUEST_TABLE(vt_PulseEventIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// Type 86: the use callback bound on 90, the link resolution once the level exists (26).
GUEST_TABLE(vt_SpawnCommand, f_001c4818, f_001c4a10, f_00137b98, f_00177fe0, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c4b0c, f_0017fcf8, f_001c476c, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001c4b8c, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_001c4b24, f_001c4b24, f_001c4a54, f_001c28ac, f_001c28b0, f_001c4768,
            f_001c28a0);
GUEST_TABLE(vt_SpawnCommandMotionState, f_001c4810, f_001c4a08, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SpawnCommandPointEvents, f_00137bcc);
GUEST_TABLE(vt_SpawnCommandIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// The use-callback kind of type 86: {manager, invoker}.
GUEST_TABLE(vt_SpawnCommandUseCallback, f_001c4700, f_001c473c);

static_assert(sizeof(vt_PulseEvent) / 4 == SequenceSlot::Count);
static_assert(sizeof(vt_SpawnCommand) / 4 == SequenceSlot::Count);

namespace {

constexpr u32 kPulseFlags = EF_NO_BODY | EF_NO_MODEL;
constexpr u32 kCommandFlags = EF_BODY_NOT_ADDED | EF_NO_MODEL;
constexpr u32 kEventBit = 32;
// Parameter texts: a tint with the alarm colours or the pulse colours, a stop by named event.
constexpr char16_t kAlarm[] = u"alarm";
constexpr char16_t kPulse[] = u"pulse";
constexpr char16_t kStopByEvent[] = u"stop";
constexpr char16_t kAlarmColours[] = u"alarm";
// The stop event's name is the trigger's name followed by this.
constexpr char16_t kStopSuffix[] = u"_stop";
constexpr char16_t kStartSound[] = u"event_start";
constexpr char16_t kEndSound[] = u"event_end";
constexpr char16_t kStoppedLinks[] = u"on_stop";
constexpr char16_t kDoneLinks[] = u"on_done";
// The event sounds play at no position of their own.
constexpr float kSoundPosition = 0.0f;
// Tuning words of the tint: durations d0..d3 then colours c0..c3.
constexpr u32 kAlarmTint = 3608, kPulseTint = 3640;
// Spawn commands: go to the target entity, or to this trigger's position.
constexpr char16_t kGoToTarget[] = u"goto_target";
constexpr char16_t kGoHere[] = u"goto_here";
constexpr u32 kCommandedClass = CREATURE_BASE_CLASS_ID;
constexpr u32 kCommandedByte = 428;
constexpr u32 kGoToTargetSlot = 126, kGoToPointSlot = 127;
// The entities a spawn command names as its target.
constexpr u32 kTargetClass = HOTSPOT_CLASS_ID;

PulseEventTrigger& P(u32 e) { return ref<PulseEventTrigger>(e); }
SpawnCommandTrigger& C(u32 e) { return ref<SpawnCommandTrigger>(e); }

void tint(u32 self, s32 duration, s32 curve, u32 from, u32 to, bool loop, u32 sp) {
    StackArgs a(sp, {to, loop ? 1u : 0u});
    f_001c29c8(self, u32(duration), u32(curve), from, a.sp);
}

void sound(const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    GuestVector at{{kSoundPosition, kSoundPosition, kSoundPosition, kSoundPosition}};
    f_001c9ac0(n.addr(), gaddr(&at), 0, 0, sp);
}

bool starts_with(u32 text, const char16_t* literal, u32 sp) {
    cu::LocalText l(literal, sp);
    return trig::find(text, l.s.begin, cu::wstr_units(l.s)) == 0;
}
bool contains(u32 text, const char16_t* literal, u32 sp) {
    cu::LocalText l(literal, sp);
    return trig::find(text, l.s.begin, cu::wstr_units(l.s)) >= 0;
}

void store(u32 self, bool pulse) {
    ent::install_tables(self, pulse ? vt_PulseEvent : vt_SpawnCommand,
                        pulse ? vt_PulseEventMotionState : vt_SpawnCommandMotionState,
                        pulse ? vt_PulseEventPointEvents : vt_SpawnCommandPointEvents,
                        pulse ? vt_PulseEventIntervalEvents : vt_SpawnCommandIntervalEvents);
}

}  // namespace

// ---- the pulse event ----

// Running (trigger).
GUEST_FN(f_001c3c08) { return ret(P(r0).state != 0 ? 1 : 0); }

// SetTint (trigger, tint state): the fade of the state; 7 gives the world its own tint back.
GUEST_FN(f_001c3c18) {
    const u32 self = r0;
    PulseEventTrigger& p = P(self);
    const s32 t = s32(r1);
    p.tintState = t;
    const s32* d = p.durations;
    const u32* c = p.colours;
    switch (t) {
        case 1:
            tint(self, d[1], 2, c[1], c[1], false, sp);
            break;
        case 2:
            tint(self, d[2], 2, c[1], c[2], false, sp);
            break;
        case 3:
            tint(self, d[3], 10, c[2], c[3], true, sp);
            break;
        case 4:
            tint(self, d[2], 2, c[2], c[1], false, sp);
            break;
        case 5:
            tint(self, d[1], 2, c[1], c[1], false, sp);
            break;
        case 6:
            tint(self, d[0], 2, c[1], c[0], false, sp);
            break;
        case 7:
            f_0021b6dc(p.base.base.world, 0, 0, 0, sp);
            break;
        default:
            tint(self, d[0], 2, c[0], c[1], false, sp);
            break;
    }
    return ret(self);
}

// Tint fade finished: the next tint state. The way out and in.
GUEST_FN(f_001c3cfc) { return f_001c3c18(r0, u32(P(r0).tintState + 1), 0, 0, sp); }
GUEST_FN(f_001c3d08) { return f_001c3c18(r0, 4, 0, 0, sp); }
GUEST_FN(f_001c3d10) { return f_001c3c18(r0, 0, 0, 0, sp); }

// Destructors.
GUEST_FN(f_001c3d20) {
    store(r0, true);
    return f_001c2bb8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c3d18) { return f_001c3d20(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c3e30) { return ent::destroy_and_free(f_001c3d20, r0, sp); }
GUEST_FN(f_001c3e28) { return f_001c3e30(r0 - 4, 0, 0, 0, sp); }

// Constructor (object, world, type id, word): tint enabled, nothing to fade yet.
GUEST_FN(f_001c3d5c) {
    const u32 self = r0;
    f_001c2bf4(self, r1, r2, r3, sp);
    store(self, true);
    PulseEventTrigger& p = P(self);
    p.state = p.stateTime = 0;
    p.tintEnabled = 1;
    p.stopByEvent = 0;
    p.tintState = 7;
    for (int i = 0; i < 4; i++) p.durations[i] = 0, p.colours[i] = 0;
    trig::flags(self, kPulseFlags, true, sp);
    return ret(self);
}

// Find (text, literal units, count) -> position of the first occurrence, or -1.
GUEST_FN(f_001c3dc8) { return ret(u32(trig::find(r0, r1, r2))); }

// SetState (trigger, state): entry actions of states 1, 2, 4 and 5.
GUEST_FN(f_001c3e74) {
    const u32 self = r0;
    PulseEventTrigger& p = P(self);
    const s32 s = s32(r1);
    p.stateTime = 0;
    p.state = s;
    switch (s) {
        case 1:
            f_001c2c58(self, 1, 0, 0, sp);
            if (p.tintEnabled) {
                trig::world_bits(self, kEventBit, true, sp);
                f_001c3d10(self, 0, 0, 0, sp);
                sound(kStartSound, sp);
            }
            f_001c2f00(self, 0, 0, 0, sp);
            break;
        case 2:
            f_001c2dc4(self, 2, 0, 0, sp);
            break;
        case 4:
            scripted::register_links(self, kStoppedLinks, sp);
            if (p.tintEnabled) {
                trig::world_bits(self, kEventBit, false, sp);
                f_001c3d08(self, 0, 0, 0, sp);
                sound(kEndSound, sp);
            }
            f_001c2f3c(self, 0, 0, 0, sp);
            break;
        case 5:
            f_001c2c58(self, 0, 0, 0, sp);
            f_0017fb08(self, 0, 0, 0, sp);
            scripted::register_links(self, kDoneLinks, sp);
            f_0017863c(self, 0, 0, 0, sp);
            vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Named event (trigger, sender, name): the start by name, and with a stop by event, the stop event
// of a running trigger.
GUEST_FN(f_001c41dc) {
    const u32 self = r0;
    f_001c2f68(self, r1, r2, r3, sp);
    const u32 record = trig::record(self);
    if (!P(self).stopByEvent || !record) return ret(self);
    WString stop{};
    cu::wstr_copy(stop, record, sp);
    const u32 begin = gaddr(kStopSuffix);
    f_00046f84(gaddr(&stop), begin, begin + 2 * (sizeof kStopSuffix / 2 - 1), 0, sp);
    const bool match = r2 && cu::wstr_equal(r2, gaddr(&stop), sp);
    cu::wstr_free(stop, sp);
    if (match && (lo32(vcall(self, SequenceSlot::IsActive, 0, 0, 0, sp)) & 0xFF))
        f_001c3e74(self, 3, 0, 0, sp);
    return ret(self);
}

// Start.
GUEST_FN(f_001c438c) { return f_001c3e74(r0, 1, 0, 0, sp); }

// Update (trigger, dt).
GUEST_FN(f_001c4394) {
    const u32 self = r0, dt = r1;
    PulseEventTrigger& p = P(self);
    f_001c2b6c(self, dt, 0, 0, sp);
    p.stateTime += s32(dt);
    if (p.tintEnabled) f_001c29fc(self, dt, 0, 0, sp);
    const u32 record = trig::record(self);
    if (!record) return ret(self);
    const TriggerRecord& r = trig::rec(record);
    switch (p.state) {
        case 1:
            if (p.stateTime > r.firstTime) f_001c3e74(self, 2, 0, 0, sp);
            break;
        case 2:
            if (!p.stopByEvent && !(lo32(f_001c2d10(self, 0, 0, 0, sp)) & 0xFF))
                f_001c3e74(self, 3, 0, 0, sp);
            break;
        case 3:
            if (p.stateTime > r.secondTime) f_001c3e74(self, 4, 0, 0, sp);
            break;
        case 4:
            if (!(p.tintEnabled && (p.base.tint.flags & TIMER_RUNNING))) f_001c3e74(self, 5, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Build (trigger, placement object): tint, stop mode and tint colours from the parameter text.
GUEST_FN(f_001c4498) {
    const u32 self = r0;
    f_001c2b70(self, r1, r2, r3, sp);
    PulseEventTrigger& p = P(self);
    const u32 record = trig::record(self);
    if (!record) trig::report_missing(self, "trigger");
    const u32 param = record ? record + offsetof(TriggerRecord, param) : 0;
    p.tintEnabled = param && (starts_with(param, kAlarm, sp) || starts_with(param, kPulse, sp)) ? 1 : 0;
    p.stopByEvent = param && contains(param, kStopByEvent, sp) ? 1 : 0;
    const u32 from = param && starts_with(param, kAlarmColours, sp) ? kAlarmTint : kPulseTint;
    for (u32 i = 0; i < 4; i++) {
        p.durations[i] = s32(scripted::tuning_word(from + 4 * i, sp));
        p.colours[i] = scripted::tuning_word(from + 16 + 4 * i, sp);
    }
    return f_001c3e74(self, 0, 0, 0, sp);
}

// ---- the spawn command ----

// Link resolution (trigger): the last linked entity of the target class is the target.
GUEST_FN(f_001c476c) {
    const u32 self = r0;
    const u32 record = trig::record(self);
    if (!record) return ret(self);
    trig::each_world_entity(self, [&](u32 e) {
        if (trig::linked(e, record, sp) && (lo32(vcall(e, EntitySlot::IsA, kTargetClass, 0, 0, sp)) & 0xFF))
            C(self).target = e;
        return true;
    });
    return ret(self);
}

// Empty operation.
GUEST_FN(f_001c4768) { return ret(r0, r1); }

// Destructors.
GUEST_FN(f_001c4818) {
    store(r0, false);
    return f_001c2bb8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c4810) { return f_001c4818(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c4a10) { return ent::destroy_and_free(f_001c4818, r0, sp); }
GUEST_FN(f_001c4a08) { return f_001c4a10(r0 - 4, 0, 0, 0, sp); }

// Constructor (object, world, type id, word).
GUEST_FN(f_001c4854) {
    const u32 self = r0;
    f_001c2bf4(self, r1, r2, r3, sp);
    store(self, false);
    C(self).state = 0;
    C(self).target = 0;
    trig::flags(self, kCommandFlags, true, sp);
    return ret(self);
}

// Use callback (trigger, interactable, argument): the held entity of the commanded class that
// agrees is marked and sent to the target (one that has left the world counts as none) or to
// this trigger; the callback removes itself.
GUEST_FN(f_001c48b0) {
    const u32 self = r0, interactable = r1, argument = r2;
    const u32 held = ref<u32>(interactable + INTERACTABLE_HELD);
    if (held && (lo32(vcall(held, EntitySlot::BoolQuery12, interactable, argument, 0, sp)) & 0xFF) &&
        (lo32(vcall(held, EntitySlot::IsA, kCommandedClass, 0, 0, sp)) & 0xFF)) {
        ref<u8>(held + kCommandedByte) = 1;
        const u32 record = trig::record(self);
        const u32 param = record ? record + offsetof(TriggerRecord, param) : 0;
        const u32 target = ent::live(C(self).target);
        if (param && trig::is(param, kGoToTarget, sp)) {
            vcall(held, kGoToTargetSlot, target, 0, 0, sp);
        } else if (param && trig::is(param, kGoHere, sp)) {
            const GuestVector at = ent::position(self, sp);
            StackArgs a(sp, {fbits(at.v[2]), fbits(at.v[3])});
            vcall(held, kGoToPointSlot, target, fbits(at.v[0]), fbits(at.v[1]), a.sp);
        }
    }
    trig::bind_use(interactable, 0, 0, 0, sp);
    return ret(self);
}

// Linked interactable activated (trigger, interactable, on): it gets the use callback.
GUEST_FN(f_001c4a54) {
    trig::bind_use(r1, gaddr(vt_SpawnCommandUseCallback), img(guest_addr_of(f_001c48b0)), r0, sp);
    return ret(r0);
}

// Build (trigger, placement object): idle.
GUEST_FN(f_001c4b0c) {
    const u32 self = r0;
    f_001c2b70(self, r1, r2, r3, sp);
    if (!trig::record(self)) trig::report_missing(self, "trigger");
    C(self).state = 0;
    return ret(self);
}

// Named event (trigger, sender, name): only an idle trigger starts, by its own name.
GUEST_FN(f_001c4b24) {
    const u32 self = r0;
    if (C(self).state != 0 || !trig::names(trig::record(self), r2, sp)) return ret(self);
    C(self).state = 1;
    f_001c2dc4(self, 1, 0, 0, sp);
    f_001c2f00(self, 0, 0, 0, sp);
    return ret(self);
}

// Update (trigger, dt): once no linked interactable is active the trigger is done; the
// interactables it bound lose their callback, which names this trigger.
GUEST_FN(f_001c4b8c) {
    const u32 self = r0;
    f_001c2b6c(self, r1, r2, r3, sp);
    if (C(self).state == 1 && !(lo32(f_001c2d10(self, 0, 0, 0, sp)) & 0xFF)) {
        C(self).state = 2;
        f_001c2f3c(self, 0, 0, 0, sp);
        if (const u32 record = trig::record(self)) trig::unbind_linked(self, record, sp);
        trig::finish(self, sp);
    }
    return ret(self);
}
