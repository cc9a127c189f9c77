// The two blackout triggers: an eight-step sequence that fades the world tint to black, works
// while the screen is dark and brings the tint back. The action form locks the player's
// controls, switches and activates its linked entities and hands the player a named action;
// the state form toggles a bit of the world state mask for the dark phase or for good.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/triggers/trigger_support.h"
#include "guest_data.h"
#include "protos.h"

// Type 91: slots 90 (bind the use callback), 91 (next state), 93 (start) and 94 (running).
GUEST_TABLE(vt_BlackoutAction, f_001bed00, f_001bf054, f_00137b98, f_001bec14, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001bf030, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001becbc, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_001c2f68, f_001c2f68, f_001bf098, f_001bf024, f_001becb8, f_001bf01c,
            f_001bec40);
GUEST_TABLE(vt_BlackoutActionMotionState, f_001becf8, f_001bf04c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_BlackoutActionPointEvents, f_00137bcc);
GUEST_TABLE(vt_BlackoutActionIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// Type 93.
GUEST_TABLE(vt_BlackoutState, f_001bfb44, f_001bfbe8, f_00137b98, f_00177fe0, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001bfa4c, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001bfa10, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_001c2f68, f_001c2f68, f_001c28a8, f_001bfa04, f_001c28b0, f_001bf9fc,
            f_001bf804);
GUEST_TABLE(vt_BlackoutStateMotionState, f_001bfb3c, f_001bfbe0, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_BlackoutStatePointEvents, f_00137bcc);
GUEST_TABLE(vt_BlackoutStateIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// The use-callback kind of type 91: {manager, invoker}.
GUEST_TABLE(vt_BlackoutUseCallback, f_001bec50, f_001bec8c);

static_assert(sizeof(vt_BlackoutAction) / 4 == SequenceSlot::Count);
static_assert(sizeof(vt_BlackoutState) / 4 == SequenceSlot::Count);

namespace {

constexpr u32 kLockBits = 0x1C;
constexpr u32 kMaskBit = 64;
constexpr u32 kClassFlags = EF_NO_BODY | EF_NO_MODEL;
// The tint held while the screen is dark.
constexpr u32 kHoldColour = 0xFF303040u;
// The action that type 91 hands over in the dark (any other name waits for the end).
constexpr char16_t kDarkAction[] = u"blackout_action";
// Type 93's parameter texts, modes 0 to 3: set or clear the bit for the dark phase, or for good.
constexpr const char16_t* kModes[] = {u"set_during", u"clear_during", u"set_after", u"clear_after"};
// The entity an interactable holds is marked used when it is of this class.
constexpr u32 kMarkedClass = CREATURE_BASE_CLASS_ID;
constexpr u32 kMarkedByte = 428;

BlackoutTrigger& B(u32 e) { return ref<BlackoutTrigger>(e); }

void tint(u32 self, s32 duration, s32 curve, u32 from, u32 to, u32 sp) {
    StackArgs a(sp, {to, 0});
    f_001c29c8(self, u32(duration), u32(curve), from, a.sp);
}

u32 hold_time(u32 self) {
    const u32 record = trig::record(self);
    return record ? u32(trig::rec(record).secondTime) : 0;
}
u32 action_name(u32 self) {
    const u32 record = trig::record(self);
    return record ? record + offsetof(TriggerRecord, action) : 0;
}

// A build that finds the sequence under way gives back what it holds: the control locks (type
// 91, states 1 to 6) and the world tint.
void release_started(u32 self, bool locks, u32 sp) {
    const s32 s = B(self).state;
    if (s < 1 || s > 7) return;
    if (locks && s <= 6) trig::lock_controls(trig::player(self, sp), kLockBits, false, sp);
    f_0021b6dc(ref<Entity>(self).world, 0, 0, 0, sp);
}

// The per-frame update both share: the time in the state, and the tint fade while started.
void update(u32 self, u32 dt, u32 sp) {
    f_001c2b6c(self, dt, 0, 0, sp);
    B(self).stateTime += s32(dt);
    if (B(self).state != 0) f_001c29fc(self, dt, 0, 0, sp);
}

}  // namespace

// ---- type 91 ----

// Class test (trigger, id).
GUEST_FN(f_001bec14) { return ret(r1 == BLACKOUT_ACTION_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
// Running (trigger).
GUEST_FN(f_001bec40) { return ret(B(r0).state != 0 ? 1 : 0); }
// Overlay fade finished: nothing.
GUEST_FN(f_001becb8) { return ret(r0, r1); }
// Update (trigger, dt).
GUEST_FN(f_001becbc) {
    update(r0, r1, sp);
    return ret(r0);
}

// Constructor (object, world, type id, word).
GUEST_FN(f_001bed3c) {
    const u32 self = r0;
    f_001c2bf4(self, r1, r2, r3, sp);
    ent::install_tables(self, vt_BlackoutAction, vt_BlackoutActionMotionState, vt_BlackoutActionPointEvents,
                        vt_BlackoutActionIntervalEvents);
    B(self).state = 0;
    B(self).stateTime = 0;
    trig::flags(self, kClassFlags, true, sp);
    return ret(self);
}

// Destructors.
GUEST_FN(f_001bed00) {
    ent::install_tables(r0, vt_BlackoutAction, vt_BlackoutActionMotionState, vt_BlackoutActionPointEvents,
                        vt_BlackoutActionIntervalEvents);
    return f_001c2bb8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001becf8) { return f_001bed00(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001bf054) { return ent::destroy_and_free(f_001bed00, r0, sp); }
GUEST_FN(f_001bf04c) { return f_001bf054(r0 - 4, 0, 0, 0, sp); }

// Is the text the dark-phase action (text) -> 1 or 0.
GUEST_FN(f_001bed98) { return ret(trig::is(r0, kDarkAction, sp) ? 1 : 0); }

// SetState (trigger, state): the entry action of states 1 to 8.
GUEST_FN(f_001bee14) {
    const u32 self = r0;
    const s32 s = s32(r1);
    B(self).state = s;
    B(self).stateTime = 0;
    const u32 player = trig::player(self, sp);
    const u32 action = action_name(self);
    const bool dark_action = action && (lo32(f_001bed98(action, 0, 0, 0, sp)) & 0xFF);
    switch (s) {
        case 1:
            f_001c2c58(self, 1, 0, 0, sp);
            trig::lock_controls(player, kLockBits, true, sp);
            f_001c2f00(self, 0, 0, 0, sp);
            tint(self, 250, 2, COLOUR_WHITE, COLOUR_BLACK, sp);
            break;
        case 2:
            f_001c2dc4(self, 1, 0, 0, sp);
            tint(self, 250, 2, COLOUR_BLACK, COLOUR_BLACK, sp);
            break;
        case 3:
            tint(self, 500, 2, COLOUR_BLACK, kHoldColour, sp);
            break;
        case 4:
            if (dark_action) trig::player_action(player, action, sp);
            tint(self, s32(hold_time(self)), 0, kHoldColour, kHoldColour, sp);
            break;
        case 5:
            tint(self, 250, 2, kHoldColour, COLOUR_BLACK, sp);
            break;
        case 6:
            f_001c2aa4(self, 0, 0, 0, sp);
            tint(self, 250, 2, COLOUR_BLACK, COLOUR_BLACK, sp);
            break;
        case 7:
            trig::lock_controls(player, kLockBits, false, sp);
            tint(self, 500, 2, COLOUR_BLACK, COLOUR_WHITE, sp);
            break;
        case 8:
            if (action && !dark_action) trig::player_action(player, action, sp);
            f_001c2c58(self, 0, 0, 0, sp);
            f_001c2f3c(self, 0, 0, 0, sp);
            trig::finish(self, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Start, tint fade finished.
GUEST_FN(f_001bf01c) { return f_001bee14(r0, 1, 0, 0, sp); }
GUEST_FN(f_001bf024) { return f_001bee14(r0, u32(B(r0).state + 1), 0, 0, sp); }

// Build (trigger, placement object): idle again.
GUEST_FN(f_001bf030) {
    const u32 self = r0;
    f_001c2b70(self, r1, r2, r3, sp);
    if (!trig::record(self)) trig::report_missing(self, "trigger");
    release_started(self, true, sp);
    return f_001bee14(self, 0, 0, 0, sp);
}

// Linked interactable activated (trigger, interactable, on): it gets the use callback.
GUEST_FN(f_001bf098) {
    trig::bind_use(r1, gaddr(vt_BlackoutUseCallback), img(guest_addr_of(f_001bf150)), r0, sp);
    return ret(r0);
}

// Use callback (trigger, interactable, argument): the held entity of the marked class that agrees
// to the use is marked; the callback removes itself.
GUEST_FN(f_001bf150) {
    const u32 self = r0, interactable = r1, argument = r2;
    if (const u32 held = ref<u32>(interactable + INTERACTABLE_HELD)) {
        if ((lo32(vcall(held, EntitySlot::BoolQuery12, interactable, argument, 0, sp)) & 0xFF) &&
            (lo32(vcall(held, EntitySlot::IsA, kMarkedClass, 0, 0, sp)) & 0xFF))
            ref<u8>(held + kMarkedByte) = 1;
    }
    trig::bind_use(interactable, 0, 0, 0, sp);
    return ret(self);
}

// ---- type 93 ----

namespace {
BlackoutStateTrigger& S(u32 e) { return ref<BlackoutStateTrigger>(e); }
}  // namespace

// Running (trigger).
GUEST_FN(f_001bf804) { return ret(B(r0).state != 0 ? 1 : 0); }

// SetState (trigger, state).
GUEST_FN(f_001bf814) {
    const u32 self = r0;
    const s32 s = s32(r1);
    B(self).state = s;
    B(self).stateTime = 0;
    const s32 m = S(self).mode;
    const bool inverted = m == 1 || m == 3, lasting = m == 2 || m == 3;
    switch (s) {
        case 1:
            f_001c2f00(self, 0, 0, 0, sp);
            f_001c2c58(self, 1, 0, 0, sp);
            tint(self, 250, 2, COLOUR_WHITE, COLOUR_BLACK, sp);
            break;
        case 2:
            trig::world_bits(self, kMaskBit, !inverted, sp);
            tint(self, 250, 2, COLOUR_BLACK, COLOUR_BLACK, sp);
            break;
        case 3:
            tint(self, 500, 2, COLOUR_BLACK, kHoldColour, sp);
            break;
        case 4:
            if (lasting) return f_001bf814(self, 8, 0, 0, sp);
            tint(self, s32(hold_time(self)), 0, kHoldColour, kHoldColour, sp);
            break;
        case 5:
            tint(self, 250, 2, kHoldColour, COLOUR_BLACK, sp);
            break;
        case 6:
            trig::world_bits(self, kMaskBit, inverted, sp);
            tint(self, 250, 2, COLOUR_BLACK, COLOUR_BLACK, sp);
            break;
        case 7:
            tint(self, 500, 2, COLOUR_BLACK, COLOUR_WHITE, sp);
            break;
        case 8:
            if (const u32 action = action_name(self)) trig::player_action(trig::player(self, sp), action, sp);
            f_001c2c58(self, 0, 0, 0, sp);
            f_001c2f3c(self, 0, 0, 0, sp);
            trig::finish(self, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Start, tint fade finished.
GUEST_FN(f_001bf9fc) { return f_001bf814(r0, 1, 0, 0, sp); }
GUEST_FN(f_001bfa04) { return f_001bf814(r0, u32(B(r0).state + 1), 0, 0, sp); }
// Update (trigger, dt).
GUEST_FN(f_001bfa10) {
    update(r0, r1, sp);
    return ret(r0);
}

// Build (trigger, placement object): the mode from the parameter text; the inverted modes start
// with the bit set.
GUEST_FN(f_001bfa4c) {
    const u32 self = r0;
    f_001c2b70(self, r1, r2, r3, sp);
    release_started(self, false, sp);
    s32 mode = 0;
    if (const u32 record = trig::record(self)) {
        const u32 param = record + offsetof(TriggerRecord, param);
        for (s32 i = 0; i < 4; i++) {
            if (trig::is(param, kModes[i], sp)) {
                mode = i;
                break;
            }
        }
    } else {
        trig::report_missing(self, "trigger");
    }
    S(self).mode = mode;
    if (mode == 1 || mode == 3) trig::world_bits(self, kMaskBit, true, sp);
    return f_001bf814(self, 0, 0, 0, sp);
}

// Constructor (object, world, type id, word).
GUEST_FN(f_001bfb80) {
    const u32 self = r0;
    f_001c2bf4(self, r1, r2, r3, sp);
    ent::install_tables(self, vt_BlackoutState, vt_BlackoutStateMotionState, vt_BlackoutStatePointEvents,
                        vt_BlackoutStateIntervalEvents);
    B(self).state = 0;
    B(self).stateTime = 0;
    S(self).mode = 0;
    trig::flags(self, kClassFlags, true, sp);
    return ret(self);
}

// Destructors.
GUEST_FN(f_001bfb44) {
    ent::install_tables(r0, vt_BlackoutState, vt_BlackoutStateMotionState, vt_BlackoutStatePointEvents,
                        vt_BlackoutStateIntervalEvents);
    return f_001c2bb8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001bfb3c) { return f_001bfb44(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001bfbe8) { return ent::destroy_and_free(f_001bfb44, r0, sp); }
GUEST_FN(f_001bfbe0) { return f_001bfbe8(r0 - 4, 0, 0, 0, sp); }
