// The weapon class of types 55 and 56 (56 is the player's tool): one type-57 projectile per shot
// from a named node of the player's model, leaving at an event of the firing clip; ammunition
// that recharges by itself after a delay; and a small indicator mesh whose colour tells empty
// from loaded and whose alpha follows a smoothed show value. Refill time, delay, capacity and
// the stat text follow a three-way profile setting.
#include "game/player/weapons/weapon_type55.h"

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_asset_names.h"
#include "game/player/player_layout.h"
#include "game/player/weapons/weapon_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

using wpn::W;

GUEST_TABLE(vt_WeaponType55, f_001fb230, f_001fb458, f_00137b98, f_001ee4dc, f_001ee574, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001fb648, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001fbd88, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_001ee508, f_00137b98, f_001ee804, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc,
            // 90: reload, raise, lower, interrupt, trigger, finish, primary rates, has ammo
            f_001faf74, f_001fafa0, f_001fafa4, f_001fafa8, f_001faf24, f_001fafa8, f_001ee52c, f_001ee588,
            // 98: can reload, alt mode, set alt mode, field of view, aim and beam vectors, beam width
            f_001faf0c, f_001faf14, f_001ee624, f_001fb03c, f_001fafc4, f_001fafe8, f_001ee608, f_001fb048,
            // 106: set ammo, low, capacity, ammo, three stats, beam length
            f_001fb00c, f_001ee730, f_001fb0a0, f_001ee55c, f_001ee56c, f_001fb034, f_001ee5dc, f_001ee798,
            // 114: the player's seven operations before the ammunition id (the second fill fills up)
            f_001ee548, f_001fb4b0, f_001ee5d4, f_001ee62c, f_001ee664, f_001ee564, f_001faf78,
            // 121: ammunition id, aim origin, aim camera, aim direction, camera view query and view
            f_001faf04, f_001ee668, f_001faf1c, f_001ee66c, f_001ee548, f_001ee670,
            // 127: muzzle offset, prepare, frame hook, model root, pulse
            f_001ee608, f_001ee670, f_001ee508, f_001ee57c, f_001fb158,
            // 132: impact hooks, hit delivered, aim at point, name table
            f_001ee50c, f_001ee510, f_001ee514, f_001ee558, f_001ee584, f_001ee548,
            // 138: fire, mode toggle, tuning word, type query, upgrades complete, stat text
            f_001fb7e0, f_001ee514, f_001fb090, f_001ee534, f_001fb06c, f_001fba48);
GUEST_TABLE(vt_WeaponType55MotionState, f_001fb228, f_001fb450, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_WeaponType55ClipEvents, f_001fb180);
GUEST_TABLE(vt_WeaponType55IntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

static_assert(sizeof(vt_WeaponType55_words) / sizeof(vt_WeaponType55_words[0]) == WeaponSlot::Count);

// Library data: the firing event, the player's node the shot leaves from, the indicator image,
// the sounds, the fill-level bound, the indicator's show threshold, targets and height, the
// ticker's parameter, the axis answers, the aim pose's constants and the stat template.
constexpr char16_t kFireEvent[] = u"fire";
constexpr char16_t kMuzzleNode[] = u"tool_muzzle";
constexpr const auto& kIndicatorImage = playerassets::kToolIndicatorImage;
constexpr char16_t kFireSound[] = u"tool_fire";
constexpr char16_t kFullSound[] = u"tool_charged";
constexpr char16_t kTypeName[] = u"tool";
constexpr char16_t kStatTemplate[] = u"{0}";
constexpr float kFullBound = 1.0f;  // H
constexpr float kShowThreshold = 0.01f;
constexpr float kShowHidden = 0.0f, kShowShown = 1.0f;  // A, B
constexpr float kIndicatorHeight = 0.0f;
constexpr float kTickerParameter = 150.0f;
constexpr float kAxisA = 0.0f, kAxisB = 1.0f;  // (a, b, a, a)
constexpr float kSideA = 0.0f, kSideB = 1.0f;  // (b, a, a, a)
constexpr float kFieldOfView = 60.0f;
constexpr float kPoseC = 0.0f;
constexpr float kMeterTurn = 1.0f;
constexpr s32 kBlendAlphaAdd = 65;
constexpr u32 kShotType = 57;
// Tuning words: three entries each, by the setting column.
constexpr u32 kTuningStatBase = 76, kTuningStatStep = 79;
constexpr u32 kTuningCapacityBase = 82, kTuningCapacityStep = 85;
constexpr u32 kTuningRefill = 88, kTuningDelay = 91;
constexpr u32 kTuningIndicatorScale = 63;
constexpr u32 kTuningEmptyColour = 635, kTuningLoadedColour = 638;
constexpr u32 kTuningAnswer = 634;

WeaponType55& T(u32 w) { return ref<WeaponType55>(w); }

void store_vtables(u32 w) {
    ent::install_tables(w, vt_WeaponType55, vt_WeaponType55MotionState, vt_WeaponType55ClipEvents,
                        vt_WeaponType55IntervalEvents);
}

u32 capacity(u32 w, u32 sp) { return lo32(vcall(w, WeaponSlot::GetAmmoCapacity, 0, 0, 0, sp)); }
u32 ammo(u32 w, u32 sp) { return lo32(vcall(w, WeaponSlot::GetAmmo, 0, 0, 0, sp)); }

// The entry of a three-entry tuning field chosen by the profile's setting: 2 the second, 1 or 3
// the third, anything else (no save slot included) the first.
u32 column(u32 sp) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    const u32 entry = store ? lo32(f_001b7b30(store, 0, 0, 0, sp)) : 0;
    const u32 slot = entry ? load32(entry) : 0;
    const s32 value = slot ? s32(lo32(f_001afbcc(slot, 0, 0, 0, sp))) : 0;
    return value == 2 ? 1 : value == 1 || value == 3 ? 2 : 0;
}
u32 by_column(u32 word, u32 sp) { return wpn::tuning_word(word + column(sp), sp); }

// The player's model holder (the world's target entity's), or 0.
u32 player_holder(u32 w, u32 sp) {
    const u32 player = wpn::target_of(w, sp);
    return player ? ref<Entity>(player).model.ptr.obj : 0;
}

void write_vector(u32 out, float x, float y, float z, float w) { ref<Vec4>(out) = {x, y, z, w}; }

}  // namespace

// Constructor (weapon, world, type id 55 or 56, word) -> weapon.
GUEST_FN(f_001fb280) {
    const u32 self = r0;
    f_001eece4(self, r1, r2, r3, sp);
    store_vtables(self);
    WeaponType55& t = T(self);
    t.mode = t.modeTime = t.chargeTimer = 0;
    t.indicator = 0;
    f_000650f8(gaddr(&t.indicatorShow), 0, fbits(kTickerParameter), fbits(0.0f), sp);
    return ret(self);
}

// Destructor (weapon) and its other entries.
GUEST_FN(f_001fb230) {
    const u32 self = r0;
    store_vtables(self);
    WeaponType55& t = T(self);
    f_00064e14(gaddr(&t.indicatorShow), 0, 0, 0, sp);
    if (t.indicator) scene::release(t.indicator, sp);
    t.indicator = 0;
    return f_001eeb44(self, 0, 0, 0, sp);
}
GUEST_FN(f_001fb458) { return ent::destroy_and_free(f_001fb230, r0, sp); }
GUEST_FN(f_001fb228) { return f_001fb230(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001fb450) { return f_001fb458(r0 - 4, 0, 0, 0, sp); }

// Trigger (weapon, two words) -> 0 the firing clip runs, 2 empty, 3 not ready otherwise.
GUEST_FN(f_001faf24) {
    const u32 self = r0;
    if (wpn::ask(self, WeaponSlot::HasAmmo, r1, r2, sp)) {
        T(self).mode = 1;
        T(self).modeTime = 0;
        return ret(0);
    }
    return ret(ammo(self, sp) == 0 ? 2 : 3);
}

// Clip event (weapon, event name): the firing event of a running firing clip fires.
GUEST_FN(f_001fb188) {
    const u32 self = r0;
    WeaponType55& t = T(self);
    if (t.mode != 1 || !r1) return ret(0);
    cu::LocalText event(kFireEvent, sp);
    if (!cu::wstr_equal(r1, event.addr(), sp)) return ret(0);
    f_001fb7e0(self, 0, 0, 0, sp);
    t.modeTime = 0;
    t.mode = 0;
    return ret(0);
}
GUEST_FN(f_001fb180) { return f_001fb188(r0 - offsetof(Entity, pointEventVtable), r1, 0, 0, sp); }

// Cancel the firing mode (weapon) -> 1.
GUEST_FN(f_001fafa8) {
    WeaponType55& t = T(r0);
    if (t.mode == 1) {
        t.modeTime = 0;
        t.mode = 0;
    }
    return ret(1);
}

// Fire (weapon, two words): the recharge starts after the delay; one round used; a type-57
// projectile from the player's muzzle node along the aim vector. A player whose model lacks the
// node fires nothing; a spawn that yields nothing is not linked.
GUEST_FN(f_001fb7e0) {
    const u32 self = r0;
    T(self).chargeTimer = -s32(by_column(kTuningDelay, sp));
    f_001f055c(self, 0, 0, 0, sp);
    const u32 holder = player_holder(self, sp);
    if (!holder) return ret(0);
    GuestVector at{{asf(0x7FC00000u), 0, 0, 0}};
    {
        cu::LocalText node(kMuzzleNode, sp);
        f_0005c494(gaddr(&at), holder, node.addr(), 0, sp);
    }
    if (at.v[0] != at.v[0]) return ret(0);  // the node was not found
    GuestVector direction{};
    vcall(self, WeaponSlot::GetAimVector, gaddr(&direction), 0, 0, sp);
    alignas(8) SharedSlot handle[2] = {};
    f_00226218(gaddr(&handle[0]), ref<Entity>(self).world, kShotType, gaddr(&at),
               StackArgs(sp, {gaddr(&direction)}).sp);
    if (const u32 shot = handle[0].ptr.obj) f_0017c39c(shot, self, 0, 0, sp);
    wpn::sound_at(self, kFireSound, sp);
    shared_release(handle[0].ptr, sp);
    return ret(0);
}

// Frame update (weapon, step, two words): recharge while owned and not full, the indicator's
// show value and colour.
GUEST_FN(f_001fbd88) {
    const u32 self = r0;
    const s32 step = s32(r1);
    f_001ef35c(self, r1, 0, 0, sp);
    WeaponType55& t = T(self);
    Weapon& x = W(self);
    t.modeTime += step;
    if (x.completedFlag && ammo(self, sp) < capacity(self, sp)) {
        t.chargeTimer += step;
        if (t.chargeTimer >= s32(by_column(kTuningRefill, sp))) {
            t.chargeTimer = 0;
            x.ammo = x.ammo + 1;
            if (u32(x.ammo) == capacity(self, sp)) {
                cu::LocalText sound(kFullSound, sp);
                f_0017e1e8(self, sound.addr(), 0, 0, sp);
                f_001ee7a8(self, 0, 0, 0, sp);
            }
        }
    }
    f_00064d1c(gaddr(&t.indicatorShow), r1, 0, 0, sp);
    if (!t.indicator) return ret(0);
    if (!(x.pulseTimer.flags & TIMER_RUNNING)) {
        const float v = asf(lo32(f_00064bd4(gaddr(&t.indicatorShow), 0, 0, 0, sp)));
        if (v > kShowThreshold) {
            f_00367498(t.indicator, fbits(v), 0, 0, sp);
            f_003674c0(t.indicator, 1, 0, 0, sp);
        } else {
            f_003674c0(t.indicator, 0, 0, 0, sp);
        }
    }
    f_00365b6c(t.indicator, wpn::tuning_word(ammo(self, sp) ? kTuningLoadedColour : kTuningEmptyColour, sp),
               0, 0, sp);
    return ret(0);
}

// Fill level (weapon) -> float: the rounds held and the charged share of the next one. A weapon
// that holds nothing is empty, and a refill time that is not positive charges no share, so the
// gauges never read a division by zero.
GUEST_FN(f_001fbcac) {
    const u32 self = r0;
    const u32 held = capacity(self, sp);
    // A weapon that holds nothing shows an empty gauge rather than a quotient of zero by zero.
    if (held == 0) return retf(0.0f);
    const float cap = float(held);
    float l = float(ammo(self, sp)) / cap;
    const s32 charge = T(self).chargeTimer;
    const s32 refill = s32(by_column(kTuningRefill, sp));
    if (l < kFullBound && charge >= 0 && refill > 0)
        l = l + (float(charge) / float(refill)) * (kFullBound / cap);
    return retf(l);
}

// Capacity (weapon): the column's base and a step per level of track 6.
GUEST_FN(f_001fb0a0) {
    return ret(by_column(kTuningCapacityBase, sp) +
               u32(W(r0).levels[6]) * by_column(kTuningCapacityStep, sp));
}

// Store the ammunition (weapon, count), at most the capacity; fill up (weapon).
GUEST_FN(f_001fb00c) {
    const u32 cap = capacity(r0, sp);
    W(r0).ammo = s32(r1 < cap ? r1 : cap);
    return ret(0);
}
GUEST_FN(f_001faf78) { return vcall(r0, WeaponSlot::SetAmmo, capacity(r0, sp), 0, 0, sp); }

// Reset (weapon, two words): the indicator made, hung below the weapon model, hidden, scaled and
// alpha-added.
GUEST_FN(f_001fb648) {
    const u32 self = r0;
    f_001eea0c(self, r1, r2, 0, sp);
    WeaponType55& t = T(self);
    u32 made = 0;
    {
        cu::LocalText image(kIndicatorImage, sp);
        f_0005d770(gaddr(&made), image.addr(), 0, 0, sp);
    }
    scene::counted_store(t.indicator, made, sp);
    if (made) scene::release(made, sp);
    const u32 mesh = t.indicator;
    if (!mesh) return ret(0);
    const u32 holder = ref<Entity>(self).model.ptr.obj;
    if (holder && ref<SceneHolder>(holder).node) f_0036280c(ref<SceneHolder>(holder).node, mesh, 0, 0, sp);
    f_003674c0(mesh, 0, 0, 0, sp);
    f_00367498(mesh, fbits(1.0f), 0, 0, sp);
    const u32 scale = wpn::tuning_word(kTuningIndicatorScale, sp);
    f_0036bb94(mesh, scale, scale, fbits(1.0f), sp);
    f_0036bc00(mesh, fbits(0.0f), fbits(0.0f), fbits(kIndicatorHeight), sp);
    if (const u32 app = lo32(f_00365b30(mesh, 0, 0, 0, sp)))
        if (const u32 mode = ref<AppearanceBase>(app).compositing_mode)
            f_00361e98(mode, u32(kBlendAlphaAdd), 0, 0, sp);
    return ret(0);
}

// Place and show (weapon, transform, show): the entity moves; the indicator's target follows.
GUEST_FN(f_001fb120) {
    f_0017edf8(r0, r1, 0, 0, sp);
    f_00064b64(gaddr(&T(r0).indicatorShow), fbits(r2 ? kShowShown : kShowHidden), 0, 0, sp);
    return ret(0);
}

// Indicator pulse (weapon, value): shown with the value as its alpha.
GUEST_FN(f_001fb158) {
    if (const u32 mesh = T(r0).indicator) {
        f_003674c0(mesh, 1, 0, 0, sp);
        f_00367498(mesh, r1, 0, 0, sp);
    }
    return ret(0);
}

// Stat text (out string, weapon, kind): kind 5 the column's value of track 5; kind 6 the base
// text of kind 2.
GUEST_FN(f_001fba48) {
    const u32 out = r0, self = r1, kind = r2;
    if (kind == 5) {
        const u32 c = column(sp);
        const float v = wpn::tuning_float(kTuningStatBase + c, sp) +
                        float(W(self).levels[5]) * wpn::tuning_float(kTuningStatStep + c, sp);
        cu::wstr_literal(ref<WString>(out), kStatTemplate, sp);
        wpn::fill_placeholder(out, fbits(v), false, sp);
        return ret(out);
    }
    return f_001f0e7c(out, self, kind == 6 ? 2 : kind, r3, sp);
}

// Aim direction from the player's pose (out 4 floats, weapon): the forward axis turned about the
// side axis by the player's meter.
GUEST_FN(f_001fb2e4) {
    const u32 out = r0, self = r1;
    const u32 player = wpn::target_of(self, sp);
    const u32 holder = player ? ref<Entity>(player).model.ptr.obj : 0;
    const u32 node = holder ? ref<SceneHolder>(holder).node : 0;
    GuestTransform m{};
    for (int i = 0; i < 3; i++) m.rows[i][i] = 1.0f;
    if (node) f_0005c330(gaddr(&m), node, wpn::scene_root(self), 0, sp);
    const btVector3 axis = wpn::turned(m, 1.0f, kPoseC, kPoseC);
    const btVector3 v = wpn::turned(m, kPoseC, kPoseC, 1.0f);
    const float angle = player ? ref<Player>(player).meterLevel * kMeterTurn : 0.0f;
    const btVector3 d = axis.length2() > 0 ? btMatrix3x3(btQuaternion(axis.normalized(), angle)) * v : v;
    write_vector(out, d.x(), d.y(), d.z(), kPoseC);
    return ret(out);
}

// The player's muzzle node position (out 4 floats, weapon).
GUEST_FN(f_001fb554) {
    if (const u32 holder = player_holder(r1, sp)) {
        cu::LocalText node(kMuzzleNode, sp);
        f_0005c494(r0, holder, node.addr(), 0, sp);
    }
    return ret(r0);
}

// The aim vector into a vector (out, weapon, word).
GUEST_FN(f_001fb050) { return vcall(r1, WeaponSlot::GetAimVector, r0, 0, 0, sp); }

// Upgrades complete (weapon): tracks 5 and 6 at 3.
GUEST_FN(f_001fb06c) { return ret(W(r0).levels[5] == 3 && W(r0).levels[6] == 3 ? 1 : 0); }
GUEST_FN(f_001fb090) { return ret(wpn::tuning_word(kTuningAnswer, sp)); }

// The type's name (weapon, out WString).
GUEST_FN(f_001fb4b0) {
    cu::wstr_literal(ref<WString>(r1), kTypeName, sp);
    return ret(r1);
}

GUEST_FN(f_001faf04) { return ret(u32(-1)); }
GUEST_FN(f_001faf0c) { return ret(0); }
GUEST_FN(f_001faf14) { return ret(0); }
GUEST_FN(f_001fb034) { return ret(0); }
GUEST_FN(f_001faf1c) { return ret(1); }
GUEST_FN(f_001fb048) { return retf(1.0f); }
GUEST_FN(f_001fb03c) { return retf(kFieldOfView); }
GUEST_FN(f_001faf74) { return ret(0); }
GUEST_FN(f_001fafa0) { return ret(0); }
GUEST_FN(f_001fafa4) { return ret(0); }
GUEST_FN(f_001fafc4) {
    write_vector(r1, kAxisA, kAxisB, kAxisA, kAxisA);
    return ret(r1);
}
GUEST_FN(f_001fafe8) {
    write_vector(r1, kSideB, kSideA, kSideA, kSideA);
    return ret(r1);
}
