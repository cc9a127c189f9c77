// The player's health (SetHealth with its two warnings, regeneration, the second maximum) and
// its mover mode, by which it drives the linked entity that reaches for and carries objects.
#include <cmath>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/tuning_layout.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// Health falls no lower than this; the warnings sound when the health ratio crosses these.
constexpr float kLowerBound = 0.0f;
constexpr float kFirstWarning = 0.25f, kSecondWarning = 0.5f;
constexpr char16_t kFirstWarningSound[] = u"player_health_critical";
constexpr char16_t kSecondWarningSound[] = u"player_health_low";
// Regeneration rates are health per second of play.
constexpr float kTimeScale = 1000.0f;
constexpr s32 kNoRegenerationMode = 3;
constexpr u32 kFlagMoverRequest = 0x4;

void warn(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText sound(name, sp);
    const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
    f_001c9ac0(sound.addr(), where, 0, 0, sp);
}

bool alive(u32 self, u32 sp) { return lo32(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp)) & 0xFF; }

float maximum(u32 self, u32 sp) { return asf(lo32(f_00187a84(self, 0, 0, 0, sp))); }

void bind(u32 self, SharedSlot& binding, u32 sp) { f_00178598(self, gaddr(&binding.ptr), 0, 0, sp); }

}  // namespace

// SetHealth (player, value, silent): clamped to the maximum and the lower bound; warnings when
// the ratio falls across a threshold.
GUEST_FN(f_0018edd4) {
    const u32 self = r0, silent = r2;
    Player& p = P(self);
    const float top = maximum(self, sp), value = asf(r1);
    float health = value;
    if (!(value < top)) health = top;  // also for a NaN value or maximum
    if (health < 0.0f) health = kLowerBound;
    if (!silent) {
        const float before = p.health / top, after = health / top;
        if (before > kFirstWarning && after <= kFirstWarning)
            warn(self, kFirstWarningSound, sp);
        else if (before > kSecondWarning && after <= kSecondWarning)
            warn(self, kSecondWarningSound, sp);
    }
    p.health = health;
    f_00064b64(gaddr(&p.healthDisplay), fbits(health), 0, 0, sp);
    return ret(self);
}

// Regeneration step (player, elapsed ms).
GUEST_FN(f_0018ef94) {
    const u32 self = r0;
    Player& p = P(self);
    p.regenerationTimer += s32(r1);
    const GameWorld& w = ref<GameWorld>(p.entity.world);
    if (const u32 slot = w.saveSlot.ptr.obj)
        if (s32(lo32(f_001afbcc(slot, 0, 0, 0, sp))) == kNoRegenerationMode) return ret(self);
    if (const u32 mode = w.levelMode.ptr.obj) vcall(mode, LEVEL_MODE_QUERY, 0, 0, 0, sp);
    if (!alive(self, sp)) return ret(self);
    if (!(maximum(self, sp) > p.health) || p.regenerationTimer <= pl::tuning_int(TUNING_REGEN_DELAY, sp))
        return ret(self);
    u32 rate = TUNING_REGEN_RATE_1;
    if (p.modelLevel >= pl::tuning_int(TUNING_REGEN_LEVEL_2, sp))
        rate = TUNING_REGEN_RATE_3;
    else if (p.modelLevel >= pl::tuning_int(TUNING_REGEN_LEVEL_1, sp))
        rate = TUNING_REGEN_RATE_2;
    const float gain = float(s32(r1)) / kTimeScale * pl::tuning_float(rate, sp);
    f_0018edd4(self, fbits(p.health + gain), 0, 0, sp);
    return ret(self);
}

// Second maximum (player) -> unsigned.
GUEST_FN(f_0018a020) {
    const Player& p = P(r0);
    const float x = pl::tuning_float(TUNING_SECOND_BASE, sp) +
                    float(p.secondUpgradeLevel) * pl::tuning_float(TUNING_SECOND_STEP, sp);
    if (std::isnan(x) || !(x > 0.0f)) return ret(0);
    if (x >= 4294967296.0f) return ret(0xFFFFFFFFu);
    return ret(u32(x));
}

// Mover mode (player, mode 0-3). A player without its mover only changes its own members.
GUEST_FN(f_0018f0ac) {
    const u32 self = r0;
    Player& p = P(self);
    const s32 mode = s32(r1);
    p.moverMode = mode;
    const u32 mover = p.mover.ptr.obj;
    switch (mode) {
        case 2:
            bind(self, p.moverBindingA, sp);
            if (mover) f_001a09dc(mover, 0, 0, 0, sp);
            f_00178014(self, EF_RESTART_CLIP, 1, 0, sp);
            if (p.savedAimMode) f_00187e54(self, 1, 0, 0, sp);
            break;
        case 3:
            bind(self, p.moverBindingA, sp);
            if (mover) f_0019ffa8(mover, 0, 0, 0, sp);
            break;
        case 1:
            bind(self, p.moverBindingB, sp);
            if (mover) f_0019ffec(mover, 0, 0, 0, sp);
            break;
        default: {
            p.savedAimMode = p.aimMode;
            Vec4 rest{0.0f, 0.0f, 0.0f, 0.0f};
            vcall(self, PlayerOp::Look, gaddr(&rest), fbits(0.0f), 0, sp);
            f_00187d24(self, 0, 0, 0, sp);
            f_00187e54(self, 0, 0, 0, sp);
            f_00178014(self, EF_RESTART_CLIP, 1, 0, sp);
            break;
        }
    }
    return ret(self);
}

// Requests of mover mode 2 (from 0 or 1) and mode 3 (from 0 or 1).
GUEST_FN(f_0018f1a4) {
    Player& p = P(r0);
    if (p.moverMode != 0 && p.moverMode != 1) return ret(r0);
    p.playerFlags |= kFlagMoverRequest;
    return f_0018f0ac(r0, 2, 0, 0, sp);
}
GUEST_FN(f_0018f1c4) {
    Player& p = P(r0);
    if (p.moverMode == 2 || p.moverMode == 3) return ret(r0);
    p.playerFlags |= kFlagMoverRequest;
    return f_0018f0ac(r0, 3, 0, 0, sp);
}

// Maximum health (player): the base plus the upgrade level's steps.
GUEST_FN(f_00187a84) {
    const Player& p = P(r0);
    const float top = pl::tuning_float(TUNING_HEALTH_BASE, sp) +
                      float(p.healthUpgradeLevel) * pl::tuning_float(TUNING_HEALTH_STEP, sp);
    return retf(top);
}
