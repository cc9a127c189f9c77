// The player's hit operation (scaled damage, the hit blink, then knock-back, the hurt reaction
// or the end) and the knock-back request that steps through state 8.
#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// The hit record fields the player reads and marks.
constexpr u32 kHitSource = 0, kHitKind = 84, kHitAmount = 100, kHitFlags = 104;
constexpr u32 kHitApplied = 0x2000, kHitFatal = 0x8000, kHitNoHurt = 0x800;
// The mask is 0x1C: any of the three bits asks for a knock-back, and 0x4 alone gives the plain
// variant 0.
constexpr u32 kHitKnockFar = 0x8, kHitKnockUp = 0x10, kHitKnockBack = 0x4 | kHitKnockFar | kHitKnockUp;
// The only hit kind that reaches a player in state 9; other hits are dropped before any damage.
constexpr s32 kGrabHitKind = 9;
constexpr u32 kWeakType = 61, kPushingType = 24;
constexpr s32 kBlinkDuration = 2000;
// The far knock-back's direction is built with this in its height, its last word and beside each
// offset; at zero it is the level direction at right angles to the line from the pusher.
constexpr float kKnockBackC = 0.0f;
constexpr u32 kNoticeCode = 1202, kNoticeKind = 15, kSinkRecord = 11;
constexpr char16_t kDamageSetting[] = u"damage_reduced";
constexpr char16_t kHurtSound[] = u"player_hurt";
constexpr char16_t kDeathSound[] = u"player_death";
constexpr char16_t kHeldDeathSound[] = u"player_death_held";
constexpr char16_t kKnockSound[] = u"player_knockback";
constexpr char16_t kKnockFarSound[] = u"player_knockback_far";

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
bool alive(u32 self, u32 sp) { return yes(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp)); }
void set_state(u32 self, s32 state, u32 sp) { f_001925f4(self, u32(state), 0, 0, sp); }
void sound(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText text(name, sp);
    f_0017e1e8(self, text.addr(), 0, 0, sp);
}
void mark(u32 hit, u32 bits, u32 sp) { f_0011e300(hit, bits, 1, 0, sp); }

// The factors multiply, so their order doesn't matter. If the setting and the source type each
// gave 0.5, a hit of 20 would come out as 5. A zero source skips the type factor.
float scaled_damage(const Player& p, u32 source, float damage, u32 sp) {
    cu::LocalText key(kDamageSetting, sp);
    if (yes(f_001b9924(lo32(f_001bb50c(0, 0, 0, 0, sp)), key.addr(), 0, 0, sp)))
        damage *= pl::tuning_float(TUNING_DAMAGE_PROFILE, sp);
    // The higher level is tested first, so its factor replaces the lower one instead of adding to
    // it.
    if (p.modelLevel >= pl::tuning_int(TUNING_DAMAGE_LEVEL_2, sp))
        damage *= pl::tuning_float(TUNING_DAMAGE_FACTOR_2, sp);
    else if (p.modelLevel >= pl::tuning_int(TUNING_DAMAGE_LEVEL_1, sp))
        damage *= pl::tuning_float(TUNING_DAMAGE_FACTOR_1, sp);
    if (source && ref<Entity>(source).typeId == kWeakType)
        damage *= pl::tuning_float(TUNING_TYPE61_FACTOR, sp);
    return damage;
}

// Without a save slot the result is 0, which matches no mode factor in the hit operation and
// leaves the damage unchanged.
s32 level_mode(const Player& p, u32 sp) {
    const u32 slot = ref<GameWorld>(p.entity.world).saveSlot.ptr.obj;
    return slot ? s32(lo32(f_001afbcc(slot, 0, 0, 0, sp))) : 0;
}

// The type name of what caused the fatal hit goes to the event sink.
void record_cause(u32 source, u32 sp) {
    // Reads source without a test, so the caller must pass a nonzero one. An owned source is
    // reported under its owner's type.
    const u32 owner = ref<Entity>(source).owner.ptr.obj;
    const u32 type = ref<Entity>(owner ? owner : source).typeId;
    const u32 sink = lo32(f_000a0d5c(0, 0, 0, 0, sp));
    // Leaves before the string is built, so there is nothing to free on this path.
    if (!sink) return;
    WString name{};
    cu::wstr_literal(name, u"", sp);
    f_0018433c(gaddr(&name), type, 0, 0, sp);
    vcall(sink, kSinkRecord, kNoticeCode, kNoticeKind, gaddr(&name), StackArgs(sp, {0}).sp);
    cu::wstr_free(name, sp);
}

}  // namespace

// Hit operation (player, hit record).
GUEST_FN(f_00197320) {
    const u32 self = r0, hit = r1;
    Player& p = P(self);
    const u32 source = load32(hit + kHitSource);
    const s32 kind = ref<s32>(hit + kHitKind);
    if ((p.state == 9 && kind != kGrabHitKind) || source == self || !alive(self, sp)) return ret(self);
    const bool weak = source && ref<Entity>(source).typeId == kWeakType;
    // Returns before the hit is marked, so an ignored hit doesn't carry kHitApplied.
    if (weak && !pl::tuning_byte(TUNING_TYPE61_HARMS, sp)) return ret(self);
    float damage = scaled_damage(p, source, ref<float>(hit + kHitAmount), sp);
    const s32 mode = level_mode(p, sp);
    if (mode == 1 || mode == 3)
        damage *= pl::tuning_float(TUNING_DAMAGE_MODE_1_3, sp);
    else if (mode == 2)
        damage *= pl::tuning_float(TUNING_DAMAGE_MODE_2, sp);
    // SetHealth clamps the result, so health 10 less damage 25 is stored as 0, not -15. The zero
    // third argument lets the warnings sound.
    f_0018edd4(self, fbits(p.health - damage), 0, 0, sp);
    mark(hit, kHitApplied, sp);
    f_00054a18(gaddr(&p.hitBlink), u32(kBlinkDuration), 0, 0, sp);
    const u32 flags = load32(hit + kHitFlags);
    // Knock-back is decided before the second alive test, so such a hit goes to state 8 whatever
    // health is left and is not marked fatal here.
    if ((flags & kHitKnockBack) && !(weak && !pl::tuning_byte(TUNING_TYPE61_KNOCKS, sp))) {
        f_001957dc(self, 0, 0, 0, sp);
        // Far wins when both bits are set: 0x18 gives 1, 0x10 gives 2 and 0x4 gives 0.
        const s32 v = (flags & kHitKnockFar) ? 1 : (flags & kHitKnockUp) ? 2 : 0;
        f_00196758(self, u32(v), 0, 0, sp);
        return ret(self);
    }
    if (alive(self, sp)) {
        // The health is already lowered and the blink started; only the reaction and its sound are
        // skipped.
        if (flags & kHitNoHurt) return ret(self);
        // The sound plays even when f_00187abc refuses the change to state 7.
        if (yes(f_00187abc(self, 0, 0, 0, sp))) set_state(self, 7, sp);
        sound(self, kHurtSound, sp);
        return ret(self);
    }
    mark(hit, kHitFatal, sp);
    if (source) record_cause(source, sp);
    if (kind != kGrabHitKind) {
        f_00196934(self, 0, 0, 0, sp);
        sound(self, kDeathSound, sp);
    } else if (p.state == 10) {
        f_00196934(self, 4, 0, 0, sp);
        sound(self, kHeldDeathSound, sp);
    } else if (p.state == 9 && (p.grabKind == 1 || p.grabKind == 5 || p.grabKind == 7)) {
        // The losing phase is the next number: 1 to 2, 5 to 6, 7 to 8. The hold handler then plays
        // its closing clip and releases the player, so the end is not requested here. In other
        // phases the last branch requests it at once.
        f_0018ad0c(self, u32(p.grabKind + 1), 0, 0, sp);
    } else {
        f_00196934(self, 0, 0, 0, sp);
    }
    return ret(self);
}

// Knock-back request (player, variant).
GUEST_FN(f_00196758) {
    const u32 self = r0;
    const s32 v = s32(r1);
    Player& p = P(self);
    p.knockBackVariant = v;
    // Variants outside -1 to 2 are stored but change no state.
    if (v == -1) {
        set_state(self, 0, sp);
    } else if (v == 0) {
        sound(self, kKnockSound, sp);
        set_state(self, 8, sp);
    } else if (v == 1 || v == 2) {
        sound(self, kKnockFarSound, sp);
        SharedPtr found{};
        f_0021dafc(gaddr(&found), p.entity.world, kPushingType, 1, sp);
        if (const u32 e = found.obj) {
            const Vec4 here = ref<Vec4>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp)));
            const Vec4 there = ref<Vec4>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)));
            const float dx = here.x - there.x, dz = here.z - there.z;
            const float c = kKnockBackC;
            // With the player 3 along x and 4 along z from the pusher, this gives (4, 0, -3, 0);
            // variant 2 turns it to (-4, 0, 3, 0). It isn't normalised: its length is the level
            // distance, here 5.
            Vec4 d{dz, dx * c - dz * c, c - dx, c};
            if (v == 2) d = {-d.x, -d.y, -d.z, d.w};
            p.entryDirection = d;
        } else {
            // Without a pusher there is no line to take a direction from, so the request becomes
            // the plain knock-back and entryDirection keeps its old value.
            p.knockBackVariant = 0;
        }
        // Comes last so that the variant and direction are settled before state 8 is entered.
        set_state(self, 8, sp);
        // Runs whether or not a pusher was found, and after the last use of the entity.
        shared_release(found, sp);
    }
    return ret(self);
}
