// The shoot switch (type 17) and the covered shoot switch (type 18): switches the player
// activates with a shot. The switch shows its armed or activated node, plays a sprite effect when
// it fires, fires its links and keeps its activation across saves; while armed it tells the world
// (state bit 16) when the player could aim at it. A shot from the player's weapon in the mode of
// the switch's variant is refused. The covered form ignores hits until its cover is open and may
// start locked. Every hit is traced to standard error while the aiming trace (CV_AIM_DIAG) is on.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/entities/switches/switch_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using ent::E;

GUEST_TABLE(vt_ShootSwitch, f_00132728, f_00132830, f_00125a78, f_0013240c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00132454, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_00132e8c, f_00134344, f_00137b98, f_0017fc70, f_00137b98, f_001341c0,
            f_00137b98, f_0017cbe0, f_0017dfdc, f_00132608, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_0013264c, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00178004,
            f_00178008, f_001326f4, f_00132874, f_001326d0, f_0013245c);
GUEST_TABLE(vt_ShootSwitchMotionState, f_00132720, f_00132828, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_ShootSwitchPointEvents, f_00137bcc);
GUEST_TABLE(vt_ShootSwitchIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_CoveredShootSwitch, f_0013329c, f_0013331c, f_00125a78, f_001330d0, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00132454, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_00133360, f_00133764, f_00137b98, f_0017fc70, f_00137b98, f_001341c0,
            f_00137b98, f_0017cbe0, f_0017dfdc, f_00132608, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00133278, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00178004,
            f_00178008, f_00133428, f_00132874, f_001326d0, f_00133124);
GUEST_TABLE(vt_CoveredShootSwitchMotionState, f_00133294, f_00133314, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_CoveredShootSwitchPointEvents, f_00137bcc);
GUEST_TABLE(vt_CoveredShootSwitchIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_ShootSwitch) / 4 == SHOOT_SWITCH_PRIMARY_SLOTS &&
              sizeof(vt_CoveredShootSwitch) / 4 == SHOOT_SWITCH_PRIMARY_SLOTS);

namespace {

constexpr u32 kShowActivatedSlot = 95;
constexpr u32 kActivateSlot = 96;
constexpr u32 kEffectNodeSlot = 29;
// The player's weapon whose mode can refuse the hit, and its mode byte.
constexpr u32 kRefusingWeaponType = 51;
constexpr u32 kWeaponMode = 636;
constexpr s32 kIgnoredHitKind = 5;
constexpr u32 kHitRefused = 0x10000;
constexpr u32 kPlayerShotSwitch = 0x80;
constexpr u32 kAimHintBit = 16;
// Tuning: the height band, the distance and the view threshold of the aim hint; the markers.
constexpr u32 kTuningHeight = 3892, kTuningDistance = 3336, kTuningView = 3340, kTuningRange = 3372;
// The sight point's lean along the switch's basis, and the covered switch's marker size.
constexpr float kSightLean = 0.5f;
constexpr float kCoveredMarkerSize = 0.6f;
// The firing effect's sheet: frames, loop frame, frame time, columns, rows.
constexpr u32 kFrames = 16, kLoopFrame = 16, kFrameTime = 55, kColumns = 8, kRows = 8;

constexpr char16_t kEffectNode[] = u"shot_effect";
constexpr char16_t kEffectMesh[] = u"shot_sprite";
constexpr char16_t kActivatedNames[2][16] = {u"target_hit", u"target_hit_b"};
constexpr char16_t kArmedNames[2][16] = {u"target_armed", u"target_armed_b"};
constexpr char16_t kLinkKey[] = u"on_activate";
constexpr char16_t kCoverClips[2][16] = {u"cover_open", u"cover_open_b"};
constexpr char16_t kCoverSound[] = u"cover_open";

ShootSwitch& S(u32 e) { return ref<ShootSwitch>(e); }
CoveredShootSwitch& C(u32 e) { return ref<CoveredShootSwitch>(e); }
u32 sprite(u32 e) { return e + offsetof(ShootSwitch, sprite); }

void store_shoot_tables(u32 e) {
    ent::install_tables(e, vt_ShootSwitch, vt_ShootSwitchMotionState, vt_ShootSwitchPointEvents,
                        vt_ShootSwitchIntervalEvents);
}
void store_covered_tables(u32 e) {
    ent::install_tables(e, vt_CoveredShootSwitch, vt_CoveredShootSwitchMotionState,
                        vt_CoveredShootSwitchPointEvents, vt_CoveredShootSwitchIntervalEvents);
}

uint64_t construct_shoot(u32 self, u32 world, u32 type, u32 sp) {
    f_001342f8(self, world, type, 0, sp);
    store_shoot_tables(self);
    f_000652b8(sprite(self), 0, 0, 0, sp);
    return ret(self);
}

void trace(const char* cls, u32 self, u32 hit) {
    if (!aim_trace_on()) return;
    const u32 kind = hit ? load32(hit + HIT_KIND) : 0;
    std::fprintf(stderr, "[AIM_FUSE_HIT] %s this=%08x hit=%08x event_type=%u\n", cls, self, hit, kind);
}

u32 find(u32 model, const char16_t* name, u32 sp) {
    if (!model) return 0;
    cu::LocalText n(name, sp);
    return lo32(f_00058e54(n.addr(), model, 0, 0, sp));
}

// Float to integer, truncating and saturating; NaN gives 0.
s32 saturate(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return s32(v);
}

// The aim hint from the distance test on (step 2 of the check).
void aim_hint_from_distance(u32 self, u32 sp) {
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return;
    const float d = ent::tuning(kTuningDistance, sp);
    if (!(lo32(f_0017a7e8(self, player, fbits(d * d), 0, sp)) & 0xFF)) return;
    const GuestVector at = ent::position(self, sp);
    const u32 view = ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + kTuningView);
    if (!(lo32(f_0017e3d4(player, gaddr(&at), view, 0, sp)) & 0xFF)) return;
    const u32 body = E(self).body.ptr.obj;
    if (!body) return;
    GuestTransform t{};
    body_transform(body, gaddr(&t));
    GuestVector p{};
    for (int r = 0; r < 3; r++) p.v[r] = t.rows[r][0] + kSightLean * (t.rows[r][1] + t.rows[r][2]);
    p.v[3] = kSightLean;
    const GuestVector eye = ent::position(player, sp);
    if (lo32(f_0017d754(self, gaddr(&p), gaddr(&eye), view, sp)) & 0xFF)
        f_0021b798(E(self).world, kAimHintBit, 0, 0, sp);
}

// The cover-open clip of the switch's variant.
const char16_t* cover_clip(u32 self) { return kCoverClips[S(self).variant ? 1 : 0]; }

// The animation player of the entity's model holder, or 0.
u32 animation_player(u32 self) {
    const u32 holder = E(self).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}

// The markers after a restored lock: they show only while covered and not locked. A lock the
// save has lifted brings them back, or a switch built locked could never be tapped open again.
void markers_from_lock(u32 self) {
    C(self).base.base.hotspot.markersEnabled = C(self).covered == 1 && !C(self).locked ? 1 : 0;
}

}  // namespace

// ---- shoot switch ----

// Constructors, complete and base-object forms (object, world, type id, word) -> object.
GUEST_FN(f_001327a0) { return construct_shoot(r0, r1, r2, sp); }
GUEST_FN(f_001327e4) { return construct_shoot(r0, r1, r2, sp); }

// Destructors with their adjusting entries.
GUEST_FN(f_00132764) {
    store_shoot_tables(r0);
    return f_001342bc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00132728) { return f_00132764(r0, 0, 0, 0, sp); }
GUEST_FN(f_00132830) { return ent::destroy_and_free(f_00132728, r0, sp); }
GUEST_FN(f_00132720) { return f_00132728(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00132828) { return f_00132830(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own, the switch base's, the hotspot's and the entity's.
GUEST_FN(f_0013240c) {
    const u32 id = r1, own = SHOOT_SWITCH_CLASS_ID;
    return ret(id == own || id == own + 3 || id == own - 9 || id == ENTITY_CLASS_ID ? 1 : 0);
}

GUEST_FN(f_00132454) { return ret(1); }

// Bind state nodes (object, model): the first pair when both are there, else the second.
GUEST_FN(f_00132b08) {
    const u32 self = r0, model = r1;
    ShootSwitch& s = S(self);
    s.activatedNode = find(model, kActivatedNames[0], sp);
    s.armedNode = find(model, kArmedNames[0], sp);
    s.variant = 0;
    if (!s.activatedNode || !s.armedNode) {
        s.activatedNode = find(model, kActivatedNames[1], sp);
        s.armedNode = find(model, kArmedNames[1], sp);
        s.variant = 1;
    }
    return ret(self);
}

// Build (object, placement object): the switch base's, the effect node hidden, the effect
// sheet on its mesh, the model's collision nodes, the state nodes, then armed.
GUEST_FN(f_00132e8c) {
    const u32 self = r0;
    f_00134228(self, r1, r2, r3, sp);
    const u32 model = scripted::placement_model(self);
    const u32 node = find(model, kEffectNode, sp);
    vcall(self, kEffectNodeSlot, node, 0, 0, sp);
    scripted::show(node, false, sp);
    if (model) {
        cu::LocalText n(kEffectMesh, sp);
        if (const u32 mesh = lo32(f_00059618(n.addr(), model, 1, 0, sp)))
            f_0006541c(sprite(self), mesh, kFrames, kLoopFrame,
                       StackArgs(sp, {kFrameTime, kColumns, kRows}).sp);
    }
    vcall(self, EntitySlot::ModelNodeSet, model, 0, 0, sp);
    f_00132b08(self, model, 0, 0, sp);
    f_001341c4(self, u32(SWITCH_ARMED), 0, 0, sp);
    return ret(self);
}

// Arm (object): the armed node shown. A missing node is left alone.
GUEST_FN(f_001326d0) {
    scripted::show(S(r0).activatedNode, false, sp);
    scripted::show(S(r0).armedNode, true, sp);
    return ret(r0);
}

// Show activated (object): the activated node shown; activated.
GUEST_FN(f_001326f4) {
    scripted::show(S(r0).activatedNode, true, sp);
    scripted::show(S(r0).armedNode, false, sp);
    S(r0).base.state = SWITCH_ACTIVATED;
    return ret(r0);
}

// Activate (object, 1, 0): the activated look, the effect, the activation saved, the links
// fired and the linked record applied.
GUEST_FN(f_00132874) {
    const u32 self = r0;
    vcall(self, kShowActivatedSlot, 0, 0, 0, sp);
    f_000652e0(sprite(self), 0, 0, 0, sp);
    ent::save_flag(self, SWITCH_ACTIVATED_KEY, true, sp);
    scripted::register_links(self, kLinkKey, sp);
    f_0017863c(self, 0, 0, 0, sp);
    return ret(self);
}

// Per-frame update (object, dt): the switch base's, slot 45, the effect stepped, the aim hint.
GUEST_FN(f_00132608) {
    const u32 self = r0;
    f_00134208(self, r1, r2, r3, sp);
    vcall(self, EntitySlot::StationOperation, r1, 0, 0, sp);
    f_000652f8(sprite(self), r1, 0, 0, sp);
    vcall(self, SHOOT_SWITCH_AIM_HINT_SLOT, 0, 0, 0, sp);
    return ret(self);
}

// Aim hint (object): while armed, the player level with the switch, near, looking at it and with
// a clear sight line sets the world's aim-hint bit.
GUEST_FN(f_0013245c) {
    const u32 self = r0;
    if (S(self).base.state == SWITCH_ACTIVATED) return ret(self);
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return ret(self);
    const float dy = ent::position(player, sp).v[1] - ent::position(self, sp).v[1];
    const s32 band = saturate(dy);
    const float height = float(band == INT32_MIN ? INT32_MAX : std::abs(band));
    if (!(height < ent::tuning(kTuningHeight, sp))) return ret(self);
    aim_hint_from_distance(self, sp);
    return ret(self);
}

// Take a hit (object, hit record, sender).
GUEST_FN(f_0013264c) {
    const u32 self = r0, hit = r1;
    trace("ShootSwitch", self, hit);
    if (!hit || s32(load32(hit + HIT_KIND)) == kIgnoredHitKind || S(self).base.state == SWITCH_ACTIVATED)
        return ret(self);
    const u32 source = load32(hit + HIT_SOURCE);
    if (!source) {
        f_001341c4(self, u32(SWITCH_ACTIVATED), 0, 0, sp);
        return ret(self);
    }
    if (E(source).typeId == kRefusingWeaponType && ref<u8>(source + kWeaponMode) == S(self).variant) {
        store32(hit + HIT_FLAGS, load32(hit + HIT_FLAGS) | kHitRefused);
        return ret(self);
    }
    if (const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp)))
        f_00187574(player, kPlayerShotSwitch, 0, 0, sp);
    f_001341c4(self, u32(SWITCH_ACTIVATED), 0, 0, sp);
    return ret(self);
}

// ---- covered shoot switch ----

// Constructor (object, world, type id, word) -> object.
GUEST_FN(f_001332d8) {
    const u32 self = r0;
    f_001327e4(self, r1, 18, 0, sp);
    store_covered_tables(self);
    return ret(self);
}

// Destructors with their adjusting entries.
GUEST_FN(f_0013329c) {
    store_covered_tables(r0);
    return f_00132764(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0013331c) { return ent::destroy_and_free(f_0013329c, r0, sp); }
GUEST_FN(f_00133294) { return f_0013329c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00133314) { return f_0013331c(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own, the shoot switch's, the switch base's, the hotspot's
// and the entity's.
GUEST_FN(f_001330d0) {
    const u32 id = r1, own = COVERED_SHOOT_SWITCH_CLASS_ID;
    return ret(id == own || id == own - 1 || id == own + 2 || id == own - 10 || id == ENTITY_CLASS_ID ? 1
                                                                                                      : 0);
}

// Build (object, placement object): the shoot switch's, tappable markers facing the player,
// covered, locked by a placement event text, and the model's animation at its start.
GUEST_FN(f_00133360) {
    const u32 self = r0;
    f_00132e8c(self, r1, r2, r3, sp);
    HotspotEntity& h = C(self).base.base.hotspot;
    h.markersEnabled = 1;
    h.range = ent::tuning(kTuningRange, sp);
    h.markerSize = kCoveredMarkerSize;
    h.needsSight = 0;
    h.facingTest = 1;
    h.corridorTest = 1;
    f_001269fc(self, 0, 0, 0, sp);
    f_001278a4(self, scripted::placement_model(self), 0, 0, sp);
    C(self).covered = 1;
    const u32 p = E(self).placement.ptr.obj;
    C(self).locked = p && load32(p + 248) ? 1 : 0;
    h.markersEnabled = 1 - C(self).locked;
    if (const u32 player = animation_player(self)) f_00051b40(player, 0, 0, 0, sp);
    return ret(self);
}

// Aim hint (object): only while armed and uncovered, without the height band.
GUEST_FN(f_00133124) {
    const u32 self = r0;
    if (S(self).base.state != SWITCH_ACTIVATED && C(self).covered == 0) aim_hint_from_distance(self, sp);
    return ret(self);
}

// Take a hit (object, hit record, sender): only an uncovered switch passes it on.
GUEST_FN(f_00133278) {
    const u32 self = r0, hit = r1;
    trace("CoveredShootSwitch", self, hit);
    if (C(self).covered == 0 && hit && s32(load32(hit + HIT_KIND)) != kIgnoredHitKind)
        return f_0013264c(r0, r1, r2, r3, sp);
    return ret(self);
}

// Show activated (object): the shoot switch's, no markers, the cover open at its clip's end.
GUEST_FN(f_00133428) {
    const u32 self = r0;
    f_001326f4(self, r1, r2, r3, sp);
    C(self).base.base.hotspot.markersEnabled = 0;
    C(self).covered = 0;
    if (const u32 player = animation_player(self)) {
        cu::LocalText clip(cover_clip(self), sp);
        f_00054594(player, clip.addr(), 0, 0, sp);
        f_00051b40(player, lo32(f_000518d0(player, 0, 0, 0, sp)), 0, 0, sp);
    }
    return ret(self);
}

// Open the cover (object): the clip and the sound; the switch can now be shot.
GUEST_FN(f_00133a00) {
    const u32 self = r0;
    if (C(self).covered != 1) return ret(self);
    vcall(self, EntitySlot::PlayClip, gaddr(cover_clip(self)), 0, 0, sp);
    cu::LocalText sound(kCoverSound, sp);
    f_0017e1e8(self, sound.addr(), 0, 1, sp);
    C(self).base.base.hotspot.markersEnabled = 0;
    C(self).covered = 0;
    return ret(self);
}

// Unlock (object): the lock saved as false; markers while still covered.
GUEST_FN(f_00133608) {
    const u32 self = r0;
    if (!C(self).locked) return ret(self);
    ent::save_flag(self, SHOOT_SWITCH_LOCK_KEY, false, sp);
    C(self).locked = 0;
    C(self).base.base.hotspot.markersEnabled = C(self).covered == 1 ? 1 : 0;
    return ret(self);
}

// Load (object): the switch base's, then a saved lock.
GUEST_FN(f_00133764) {
    const u32 self = r0;
    f_00134344(self, r1, r2, r3, sp);
    bool locked = false;
    if (!ent::saved_member(self, SHOOT_SWITCH_LOCK_KEY, locked, sp)) return ret(self);
    C(self).locked = locked ? 1 : 0;
    markers_from_lock(self);
    return ret(self);
}
