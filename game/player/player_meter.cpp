// The player's meter: a supply that drains while the world's bit 0x80 is set, shown by a
// three-digit display in the model with a looping warning below one fraction and a one-time
// warning through another; its phases; and the two end requests (states 25 and 26).
#include <cmath>

#include "game/audio/sound/sound_manager.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// The bit is asked of the player's world through f_0021b4bc, and the update reads it in just two
// phases: hidden, to start the fade in, and draining, to start the fade out.
constexpr u32 kWorldMeterBit = 0x80;
// Phases: hidden, fading out, draining, fading in, refilling.
enum : s32 { kHidden = 0, kFadingOut = 1, kDraining = 2, kFadingIn = 3, kRefilling = 4 };
constexpr s32 kFadeCurve = 17;
// Level units per millisecond; the level a drain below zero stops at; the refill's scale.
constexpr float kDrainRate = 0.001f;
// Exactly zero, because drain tests the clamped level with == 0.0f to find an empty meter.
constexpr float kFloorValue = 0.0f;
constexpr float kRefillScale = 0.001f;
// Shares of the maximum: the looping warning below the first, the one-time warning through the second.
constexpr float kWarningFraction = 0.25f, kCrossingFraction = 0.5f;
constexpr float kEndHealth = 0.0f;
constexpr char16_t kWarningSound[] = u"meter_warning";
constexpr char16_t kCrossingSound[] = u"meter_half";
constexpr char16_t kCrossingMessage[] = u"meter_half";
constexpr char16_t kEmptyNotice[] = u"meter_empty";
constexpr char16_t kEnterSound[] = u"meter_on";
constexpr char16_t kLeaveSound[] = u"meter_off";
constexpr char16_t kRefillSound[] = u"meter_refill";
constexpr u32 kNoticeCode = 1202, kNoticeKind = 15;
constexpr u32 kSinkRecord = 11;
constexpr u32 kHoldEndEvent = 6;

// The display: colours by level, the digits' cells on the digit sheet.
constexpr float kDigitScale = 1.0f;
// Zero does not lead the sheet: it has the cell right after 9, which falls at column 0 of row 2.
constexpr s32 kZeroColumn = 1, kZeroRow = 2;
constexpr float kCellSize = 0.25f, kRowPitch = 0.25f, kRowOrigin = 0.0f;

// The event record a creature's behaviour receives: type, two packed halves, value.
struct BehaviourEventRecord {
    s32 type;
    u32 packed;
    s32 value;
};

// The low byte alone carries a guest bool, so the upper bits of the result are masked off before
// the test.
bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
bool meter_bit(const Player& p, u32 sp) { return yes(f_0021b4bc(p.entity.world, kWorldMeterBit, 0, 0, sp)); }
float maximum(u32 self, u32 sp) { return asf(lo32(f_00187a4c(self, 0, 0, 0, sp))); }
void phase(u32 self, s32 to, u32 sp) { f_0018b49c(self, u32(to), 0, 0, sp); }
void show(u32 self, float level, float alpha, u32 sp) { f_00188514(self, fbits(level), fbits(alpha), 0, sp); }

Vec4 position(u32 self, u32 sp) { return ref<Vec4>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp))); }
void play_at(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText sound(name, sp);
    Vec4 where = position(self, sp);
    f_001c9ac0(sound.addr(), gaddr(&where), 0, 0, sp);
}
// Stops the loop but keeps the handle in meterSound, so that warning_sound can start the same one
// again later.
void stop_sound(const Player& p, u32 sp) {
    if (const u32 h = p.meterSound.ptr.obj) f_001c6c4c(h, 0, 0, 0, sp);
}

// Called on each draining update below the warning fraction. The handle is made on the first call
// and reused after that. It is started again just when f_001c6c68 answers false, and its position
// is set on every call so that the sound follows the player.
void warning_sound(Player& p, u32 self, u32 sp) {
    u32 h = p.meterSound.ptr.obj;
    if (!h) {
        h = ent::alloc_object(sound::kSoundHandleBytes, sp);
        if (!h) return;
        cu::LocalText name(kWarningSound, sp);
        f_001c6dbc(h, name.addr(), 0, 0, sp);
        SharedPtr fresh = ent::shared_owning(h, sound::sound_handle_block_table(), sp);
        // The member takes the new pointer first and the previous one is dropped afterwards, so
        // meterSound does not hold a released pointer at any point.
        SharedPtr old = p.meterSound.ptr;
        p.meterSound.ptr = fresh;
        f_00065754(gaddr(&old), 0, 0, 0, sp);
        f_001c6c74(h, 0, 0, 0, sp);
    } else if (!yes(f_001c6c68(h, 0, 0, 0, sp))) {
        f_001c6c74(h, 0, 0, 0, sp);
    }
    Vec4 where = position(self, sp);
    f_001c6d48(h, gaddr(&where), 0, 0, sp);
}

void empty_notice(u32 sp) {
    const u32 sink = lo32(f_000a0d5c(0, 0, 0, 0, sp));
    if (!sink) return;
    cu::LocalText name(kEmptyNotice, sp);
    vcall(sink, kSinkRecord, kNoticeCode, kNoticeKind, name.addr(), StackArgs(sp, {0}).sp);
}

void drain(Player& p, u32 self, s32 elapsed, u32 sp) {
    const float old = p.meterLevel;
    p.meterLevel = p.meterLevel - float(elapsed) * kDrainRate;
    if (p.meterLevel < 0.0f) p.meterLevel = kFloorValue;
    if (yes(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp))) {
        const float top = maximum(self, sp);
        if (p.meterLevel == 0.0f) {
            // In states 9 and 11 an empty meter is just noted in meterEmpty, and no end request is
            // made from here. In other states the notice goes out, the loop stops and the request
            // for state 25 carries cause 2.
            if (p.state == 9 || p.state == 11) {
                p.meterEmpty = 1;
            } else {
                empty_notice(sp);
                stop_sound(p, sp);
                f_00196934(self, 2, 0, 0, sp);
            }
        } else if (p.meterLevel < kWarningFraction * top) {
            warning_sound(p, self, sp);
        }
        // Comparing the level before and after the step makes this fire once per passage. With a
        // maximum of 60 the crossing is 30: a step from 30.01 to 29.99 fires, and the next one,
        // starting at 29.99, does not.
        const float crossing = kCrossingFraction * top;
        if (old > crossing && p.meterLevel <= crossing) {
            play_at(self, kCrossingSound, sp);
            if (const u32 c = lo32(f_0017c790(self, 0, 0, 0, sp))) {
                cu::LocalText message(kCrossingMessage, sp);
                f_0006d6e8(c, message.addr(), 0, 0, sp);
            }
        }
    }
    show(self, p.meterLevel, 1.0f, sp);
}

// The cell of a digit on the digit sheet as (u0, v0, u1, v1).
void digit_cell(u32 quad, s32 digit, u32 sp) {
    s32 column = kZeroColumn, row = kZeroRow;
    // Digits 1 to 9 fill the sheet four to a row. Digit 7 has index 6, so column 2 and row 1,
    // which gives u from 0.5 to 0.75 and v from 0.25 to 0.0; v1 is one cell less than v0.
    if (digit != 0) {
        const s32 index = digit - 1;
        column = index % 4;
        row = index / 4;
    }
    const float u0 = float(column) * kCellSize, v0 = float(row) * kRowPitch + kRowOrigin;
    const float u1 = u0 + kCellSize, v1 = v0 - kCellSize;
    f_00058848(quad, fbits(u0), fbits(v0), fbits(u1), StackArgs(sp, {fbits(v1)}).sp);
}

// Converting a float outside the s32 range, or a NaN, is undefined in C++, so those inputs are
// settled before the cast. Other values are cut towards zero: 59.98 gives 59.
s32 saturate(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return s32(v);
}

}  // namespace

// Meter update (player, elapsed ms).
GUEST_FN(f_0019699c) {
    const u32 self = r0;
    const s32 elapsed = s32(r1);
    Player& p = P(self);
    // Time is added before the phase is looked at, so the first update after a phase change
    // already counts its full elapsed time.
    p.timeInMeterPhase += elapsed;
    const s32 transition = pl::tuning_int(TUNING_METER_TRANSITION, sp);
    switch (p.meterPhase) {
        case kHidden:
            if (meter_bit(p, sp)) phase(self, kFadingIn, sp);
            break;
        case kFadingIn: {
            // The share is taken before the end test, so on the last step of the fade t can be
            // above 1 when it goes to the curve.
            const float t = float(p.timeInMeterPhase) / float(transition);
            show(self, p.meterLevel, asf(lo32(f_00055430(u32(kFadeCurve), fbits(t), 0, 0, sp))), sp);
            if (p.timeInMeterPhase > transition) phase(self, kDraining, sp);
            break;
        }
        case kFadingOut:
            show(self, p.meterLevel, 1.0f, sp);
            if (p.timeInMeterPhase > transition) phase(self, kHidden, sp);
            break;
        case kRefilling: {
            const float top = maximum(self, sp);
            // The tuning rate is in units per second: at a rate of 20, a 16 ms step adds 0.32.
            float level =
                p.meterLevel + float(elapsed) * kRefillScale * pl::tuning_float(TUNING_METER_REFILL_RATE, sp);
            // Clamping to exactly the maximum is what lets the equality test below end the phase.
            // The negated comparison also replaces a NaN level.
            if (!(level < top)) level = top;
            p.meterLevel = level;
            show(self, level, 1.0f, sp);
            if (p.meterLevel == top) phase(self, kFadingIn, sp);
            break;
        }
        case kDraining:
            if (!meter_bit(p, sp)) {
                phase(self, kFadingOut, sp);
                break;
            }
            drain(p, self, elapsed, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Set meter phase (player, phase).
GUEST_FN(f_0018b49c) {
    const u32 self = r0;
    Player& p = P(self);
    const s32 old = p.meterPhase, to = s32(r1);
    // Every phase change restarts the clock and silences the warning loop, whichever phase it
    // comes from, so phases should be changed here and not by writing meterPhase.
    p.timeInMeterPhase = 0;
    p.meterPhase = to;
    stop_sound(p, sp);
    if (to == kHidden) {
        if (p.meterGroup) f_003674c0(p.meterGroup, 0, 0, 0, sp);
        // Setting a hidden meter to hidden again makes no sound.
        if (old != kHidden) play_at(self, kLeaveSound, sp);
    } else if (to == kFadingIn && old == kHidden) {
        // Only an entry from hidden fills the meter and plays the sound. Coming from refilling,
        // the same fade in keeps the level already reached.
        p.meterLevel = maximum(self, sp);
        play_at(self, kEnterSound, sp);
    }
    return ret(self);
}

// Show meter (player, level, alpha): the colour by level and the three digits.
GUEST_FN(f_00188514) {
    const Player& p = P(r0);
    const float value = asf(r1), alpha = asf(r2);
    if (!p.meterGroup) return ret(r0);
    f_003674c0(p.meterGroup, 1, 0, 0, sp);
    // The thresholds are plain levels, not shares of the maximum. The first one is tested first,
    // so it wins when the value is below both.
    u32 colour = u32(pl::tuning_int(TUNING_METER_COLOUR_HIGH, sp));
    if (value < pl::tuning_float(TUNING_METER_THRESHOLD_1, sp))
        colour = u32(pl::tuning_int(TUNING_METER_COLOUR_LOW, sp));
    else if (value < pl::tuning_float(TUNING_METER_THRESHOLD_2, sp))
        colour = u32(pl::tuning_int(TUNING_METER_COLOUR_MIDDLE, sp));
    f_00058cf4(p.meterGroup, colour, 0, 0, sp);
    const s32 n = saturate(value * kDigitScale);
    // Units come first, and digits above the hundreds are dropped: 1234 gives 4, 3 and 2.
    const s32 digits[3] = {n % 10, (n % 100) / 10, (n % 1000) / 100};
    for (int i = 0; i < 3; i++) {
        // Entry 0 is the backing quad, so the digits use entries 1 to 3.
        const u32 quad = p.meterQuads[i + 1];
        if (!quad) continue;
        f_00367498(quad, fbits(alpha), 0, 0, sp);
        digit_cell(quad, digits[i], sp);
    }
    return ret(r0);
}

// End request to state 25 (player, cause).
GUEST_FN(f_00196934) {
    const u32 self = r0;
    Player& p = P(self);
    // A repeated request leaves the first cause in place.
    if (p.state == 25) return ret(self);
    if (r1 == 2 && p.state == 9)
        if (const u32 creature = p.grabbingCreature.ptr.obj) {
            BehaviourEventRecord event{s32(kHoldEndEvent), 0, 0};
            f_0016c7f4(creature, gaddr(&event), 0, 0, sp);
        }
    // Cause and health are written before the state change, so they already hold when state 25 is
    // entered.
    p.deathCause = s32(r1);
    p.health = kEndHealth;
    f_001925f4(self, 25, 0, 0, sp);
    return ret(self);
}

// End request to state 26 (player, cause).
GUEST_FN(f_0019691c) {
    // Unlike the request for state 25, this one has no check of the current state, so a second
    // call replaces the cause.
    Player& p = P(r0);
    p.deathCause = s32(r1);
    p.health = kEndHealth;
    return f_001925f4(r0, 26, 0, 0, sp);
}

// Refill request (player) -> true when the refill starts; only while draining.
GUEST_FN(f_0018b5d8) {
    const u32 self = r0;
    // A refusal changes nothing and plays nothing. A second request during a refill is refused
    // too, as the phase is then no longer draining.
    if (P(self).meterPhase != kDraining) return ret(0);
    cu::LocalText sound(kRefillSound, sp);
    f_001c9edc(sound.addr(), 0, 0, 0, sp);
    phase(self, kRefilling, sp);
    return ret(1);
}
