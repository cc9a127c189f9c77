// The sound emitter entity: a trigger zone that plays its placement's sound through a handle,
// waiting a base plus random delay before each start, starting at most the placement's repeat
// count times (0: without end), and switched off, on, re-armed and reset by its zone's triggers,
// its resets and the placement's named events.
#include "game/audio/sound/sound_emitter.h"

#include <cstdint>
#include <cstring>

#include "game/audio/sound/sound_manager.h"
#include "guest_data.h"
#include "protos.h"

using namespace sound;

namespace sound {
const char16_t kEmitterSwitchOffMode[] = u"switch_off";
const char16_t kEmitterStartEvent[] = u"sound_started";
const char16_t kEmitterEndEvent[] = u"sound_ended";
const char16_t kEmitterFinishEvent[] = u"sound_finished";
}  // namespace sound

// Vtable group. Primary slots: destructors, class test, build, load, remove, motion transform
// and the zone's enter (90) and exit (91) actions; slots left 0 are the entity operations that
// come with the entity classes. Then the motion-state, point-event and interval-event tables.
GUEST_TABLE(vt_SoundEmitter, f_001c7060, f_001c71f4, f_00137b98, f_001c6e6c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c76e8, f_0013786c, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001c75ac, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_001c70a8, f_00137bcc, f_00137bcc, f_001c7580, f_001c7550);
GUEST_TABLE(vt_SoundEmitterMotion, f_001c7058, f_001c71ec, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SoundEmitterPointEvents, f_00137bcc);
GUEST_TABLE(vt_SoundEmitterIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

constexpr u32 kZoneFlags = EF_NO_MODEL | EF_BODY_NOT_ADDED;
constexpr u16 kPlainBlock = 0x0010;
constexpr u16 kOwningBlock = 0x8014;

SoundEmitter& E(u32 e) { return ref<SoundEmitter>(e); }

u32 placement(u32 e) { return E(e).placement.ptr.obj; }

// The placement's sound record, or 0 when the placement has none.
u32 sound_record(u32 e) {
    const u32 p = placement(e);
    return p ? load32(p + kPlacementSound) : 0;
}

bool armed_by_placement(u32 e) {
    const u32 p = placement(e);
    return p && load32(p + kPlacementArmed) != 0;
}

u32 units(const char16_t* text) { return u32(std::char_traits<char16_t>::length(text)); }

bool equals(const WStringWords& s, const char16_t* text) {
    const u32 bytes = s.end - s.begin;
    return s.begin <= s.end && bytes == 2 * units(text) && std::memcmp(ptr<void>(s.begin), text, bytes) == 0;
}

bool equals(const WStringWords& a, const WStringWords& b) {
    const u32 bytes = a.end - a.begin;
    return a.begin <= a.end && b.begin <= b.end && bytes == b.end - b.begin &&
           (bytes == 0 || std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), bytes) == 0);
}

// A new control block: plain (16 bytes) or owning the handle (20 bytes); 0 when none was made.
u32 new_block(u32 handle, bool owning, u32 sp) {
    const u32 b = lo32(f_0027e7c4(owning ? 20 : 16, 0, 0, 0, sp));
    if (b == 0) return 0;
    store32(b, sound_handle_block_table());
    store32(b + 4, 1);
    store32(b + 8, 1);
    store16(b + 12, owning ? kOwningBlock : kPlainBlock);
    store16(b + 14, 0);
    if (owning) store32(b + 16, handle);
    return b;
}

// Fires the entity's placement links of a name, with an empty sender.
void fire_links(u32 e, const char16_t* name, u32 sp) {
    WStringWords key{gaddr(name), gaddr(name) + 2 * units(name), gaddr(name) + 2 * units(name), {0, 0}};
    SharedPtr sender{0, new_block(0, false, sp)};
    f_0017d5f0(e, gaddr(&key), gaddr(&sender), 0, sp);
    shared_release(sender, sp);
}

// Waiting time from the sound record: a negative base counts as 0; the sum saturates.
s32 next_delay(u32 record, u32 sp) {
    if (record == 0) return 0;
    const auto& s = ref<EmitterSound>(record);
    s64 delay = s.base_delay > 0 ? s.base_delay : 0;
    if (s.extra_delay > 0) delay += s32(lo32(f_00230b70(0, u32(s.extra_delay), 0, 0, sp)));
    return delay > INT32_MAX ? INT32_MAX : s32(delay);
}

// After a delay: another start while repeats are left (a count of 0 or below: without end).
s32 state_after_delay(u32 e) {
    const u32 record = sound_record(e);
    const s32 repeats = record ? ref<EmitterSound>(record).repeats : 0;
    if (repeats <= 0) return kEmitterPlaying;
    return repeats > E(e).starts ? kEmitterPlaying : kEmitterFinished;
}

void enter(u32 e, s32 state, u32 sp) { f_001c7244(e, u32(state), 0, 0, sp); }

// Makes the handle for the placement's sound at the entity's position; false when no handle
// could be made (nothing plays then).
bool make_handle(u32 e, u32 record, u32 sp) {
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    const u32 h = gallocator_aligned(allocator, kSoundHandleBytes, 0, 0, 4, 0, sp);
    if (h == 0) return false;
    const u32 position = lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp));
    f_001c6e00(h, record, position, 0, sp);
    const u32 block = new_block(h, true, sp);
    if (block == 0) {
        f_001c6d74(h, 0, 0, 0, sp);
        gallocator_free(allocator, h, 0, sp);
        return false;
    }
    SharedPtr old = E(e).handle.ptr;
    E(e).handle.ptr = {h, block};
    f_00065754(gaddr(&old), 0, 0, 0, sp);
    return true;
}

}  // namespace

// ---- construction and destruction ----

// Constructor (block, world, type id, 0).
GUEST_FN(f_001c711c) {
    const u32 e = r0;
    f_00137040(r0, r1, r2, r3, sp);
    SoundEmitter& m = E(e);
    m.vtables[0] = gaddr(vt_SoundEmitter);
    m.vtables[1] = gaddr(vt_SoundEmitterMotion);
    m.vtables[2] = gaddr(vt_SoundEmitterPointEvents);
    m.vtables[3] = gaddr(vt_SoundEmitterIntervalEvents);
    m.state = kEmitterOff;
    m.delay = 0;
    m.starts = 0;
    m.handle.ptr = {0, new_block(0, false, sp)};
    f_00178014(e, kZoneFlags, 1, 0, sp);
    return ret(e);
}

// Destructor: the handle goes (its sound stops), then the zone's destructor.
GUEST_FN(f_001c7060) {
    const u32 e = r0;
    SoundEmitter& m = E(e);
    m.vtables[0] = gaddr(vt_SoundEmitter);
    m.vtables[1] = gaddr(vt_SoundEmitterMotion);
    m.vtables[2] = gaddr(vt_SoundEmitterPointEvents);
    m.vtables[3] = gaddr(vt_SoundEmitterIntervalEvents);
    f_00065754(e + offsetof(SoundEmitter, handle), 0, 0, 0, sp);
    f_00136fa8(e, 0, 0, 0, sp);
    return ret(e);
}

// Deleting destructor.
GUEST_FN(f_001c71f4) {
    f_001c7060(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The two destructors entered through the motion-state table (object + 4).
GUEST_FN(f_001c7058) { return f_001c7060(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c71ec) { return f_001c71f4(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id).
GUEST_FN(f_001c6e6c) {
    const u32 id = r1;
    return ret(id == kSoundEmitterClassId || id == kSoundEmitterClassId - kEmitterBaseClassOffset ||
                       id == ENTITY_CLASS_ID
                   ? 1
                   : 0);
}

// ---- states ----

// Enters a state (emitter, state).
GUEST_FN(f_001c7244) {
    const u32 e = r0;
    const s32 state = s32(r1);
    E(e).state = state;
    E(e).delay = 0;
    switch (state) {
        case kEmitterWaiting:
            E(e).delay = next_delay(sound_record(e), sp);
            break;
        case kEmitterPlaying:
            fire_links(e, kEmitterStartEvent, sp);
            f_001c6ea8(e, 0, 0, 0, sp);
            break;
        case kEmitterFinished: {
            const u32 record = sound_record(e);
            if (record && equals(ref<EmitterSound>(record).finish, kEmitterSwitchOffMode)) {
                enter(e, kEmitterOff, sp);
                break;
            }
            f_0017fb08(e, 0, 0, 0, sp);
            fire_links(e, kEmitterFinishEvent, sp);
            vcall(e, EntitySlot::Remove, 0, 0, 0, sp);
            break;
        }
        default:
            break;
    }
    return ret(e);
}

// Starts the placement's sound at the entity's position: the handle is made at the first start
// and kept; every start counts, even one that found no free slot.
GUEST_FN(f_001c6ea8) {
    const u32 e = r0;
    const u32 record = sound_record(e);
    if (record && (E(e).handle.ptr.obj != 0 || make_handle(e, record, sp))) {
        const u32 h = E(e).handle.ptr.obj;
        f_001c6d48(h, lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)), 0, 0, sp);
        f_001c6c74(h, 0, 0, 0, sp);
    }
    if (E(e).starts < INT32_MAX) E(e).starts++;
    if (record == 0) return ret(e);
    const u32 controller = lo32(f_0017c790(0, 0, 0, 0, sp));
    f_0006d6e8(controller, record, 0, 0, sp);
    return ret(e);
}

void sound::emitter_update_step(u32 e, s32 elapsed, u32 sp) {
    SoundEmitter& m = E(e);
    switch (m.state) {
        case kEmitterArmed:
            if (m.triggered) enter(e, kEmitterWaiting, sp);
            break;
        case kEmitterPlaying: {
            const u32 h = m.handle.ptr.obj;
            if (h && lo32(f_001c6c68(h, 0, 0, 0, sp))) break;
            fire_links(e, kEmitterEndEvent, sp);
            enter(e, kEmitterWaiting, sp);
            break;
        }
        case kEmitterWaiting: {
            const s64 left = s64(m.delay) - elapsed;
            m.delay = left < INT32_MIN ? INT32_MIN : left > INT32_MAX ? INT32_MAX : s32(left);
            if (m.delay < 0) enter(e, state_after_delay(e), sp);
            break;
        }
        default:
            break;
    }
}

void sound::emitter_build_step(u32 e, u32 sp) {
    const u32 p = placement(e);
    if (p == 0 || sound_record(e) == 0) {
        enter(e, kEmitterOff, sp);  // nothing to play
        return;
    }
    if (load32(p + kPlacementVolume) != 0 || ref<float>(p + kPlacementRadius) > 0.0f)
        enter(e, kEmitterOff, sp);
    else
        enter(e, armed_by_placement(e) ? kEmitterArmed : kEmitterWaiting, sp);
}

void sound::emitter_switch_off_step(u32 e, u32 sp) {
    if (E(e).state == kEmitterPlaying || E(e).state == kEmitterWaiting) enter(e, kEmitterOff, sp);
}

void sound::emitter_switch_on_step(u32 e, u32 sp) {
    if (E(e).state == kEmitterOff) enter(e, kEmitterWaiting, sp);
}

void sound::emitter_reset_step(u32 e, u32 sp) {
    if (const u32 h = E(e).handle.ptr.obj) f_001c6c4c(h, 0, 0, 0, sp);
    enter(e, armed_by_placement(e) ? kEmitterArmed : kEmitterFinished, sp);
}

void sound::emitter_event_step(u32 e, u32 name, u32 sp) {
    const u32 record = sound_record(e);
    if (record == 0 || name == 0) return;
    const auto& s = ref<EmitterSound>(record);
    const auto& event = ref<WStringWords>(name);
    if (equals(event, s.on_event))
        vcall(e, EntitySlot::PlacementEventA, name, name, 0, sp);
    else if (equals(event, s.off_event))
        vcall(e, EntitySlot::PlacementEventB, name, name, 0, sp);
}

// ---- overrides of the zone's operations ----

// Per-frame update (emitter, elapsed).
GUEST_FN(f_001c75ac) {
    f_00137acc(r0, r1, r2, r3, sp);
    emitter_update_step(r0, s32(r1), sp);
    return ret(r0);
}

// Build (emitter, placement object): off, armed or waiting by the placement.
GUEST_FN(f_001c76e8) {
    f_00136f40(r0, r1, r2, r3, sp);
    emitter_build_step(r0, sp);
    return ret(r0);
}

// The zone's exit action: a waiting or playing emitter switches off (a playing sound plays on).
GUEST_FN(f_001c7550) {
    f_00137344(r0, r1, r2, r3, sp);
    emitter_switch_off_step(r0, sp);
    return ret(r0);
}

// The zone's enter action: an emitter that is off starts waiting.
GUEST_FN(f_001c7580) {
    f_00137524(r0, r1, r2, r3, sp);
    emitter_switch_on_step(r0, sp);
    return ret(r0);
}

// Reset: the sound stops; armed again, or finished.
GUEST_FN(f_001c7504) {
    f_001370e8(r0, r1, r2, r3, sp);
    emitter_reset_step(r0, sp);
    return ret(r0);
}

// Named event (emitter, -, event name): the placement's own two event names call slots 88 and 89.
GUEST_FN(f_001c70a8) {
    f_0017f9a8(r0, r1, r2, r3, sp);
    emitter_event_step(r0, r2, sp);
    return ret(r0);
}
