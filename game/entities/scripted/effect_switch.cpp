// The effect switch (type 105): a tap switch whose model carries ten numbered effect meshes
// animated as sprite sheets, started by numbered point events of its animation, and a glow node
// that pulses from the moment the switch shows its activated look. Markers, state, activation,
// saving and links are the tap switch's.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The tap switch's operations with the effect switch's build, update (sprites and glow), text
// event offer (slot 87, the entity's) and activated look.
GUEST_TABLE(vt_EffectSwitch, f_00110e64, f_00110f04, f_00125a78, f_00110cc0, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_0011106c, f_00134344, f_00137b98, f_0017fc70, f_00137b98, f_00110d14,
            f_00137b98, f_0017cbe0, f_0017dfdc, f_00110dc4, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_00110dc0, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00120538,
            f_00178008, f_00110d3c, f_0012070c, f_001204b8);
GUEST_TABLE(vt_EffectSwitchMotionState, f_00110e5c, f_00110efc, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_EffectSwitchPointEvents, f_00110f48);
GUEST_TABLE(vt_EffectSwitchIntervalEvents, f_00110d18, f_00110d24, f_00110d30);

static_assert(sizeof(vt_EffectSwitch) / 4 == SWITCH_PRIMARY_SLOTS);

namespace {

// Tuning: the armed indicator value, applied to the whole model at build.
constexpr u32 kTuningArmed = 3380;
// Sprite sheets: 8 columns by 16 rows, 80 ms a frame, looping from frame 0; the first effect
// runs the whole sheet, the others 56 frames.
constexpr u32 kFirstFrames = 128, kOtherFrames = 56, kLoopFrame = 0, kFrameTime = 80;
constexpr u32 kColumns = 8, kRows = 16;
// Glow: a looping counter of 500 ms on easing curve 10.
constexpr u32 kGlowDuration = 500, kGlowCurve = 10, kGlowLooping = 2;
// The colour word given to the glow at build, and the additive colour of the activated model.
constexpr u32 kGlowValue = 0xFFFFFFFF;
constexpr u32 kActivatedValue = 0x00404040;

constexpr char16_t kEffectMeshFormat[] = u"effect%d";
constexpr char16_t kEffectEventFormat[] = u"fx_%d";
constexpr char16_t kGlowNode[] = u"glow";
constexpr char16_t kBuildClip[] = u"idle";
constexpr char16_t kActivationClip[] = u"activate";

EffectSwitch& X(u32 e) { return ref<EffectSwitch>(e); }
u32 sprite(u32 e, u32 i) { return e + offsetof(EffectSwitch, sprites) + SPRITE_RECORD_SIZE * i; }
u32 counter(u32 e) { return e + offsetof(EffectSwitch, glowCounter); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_EffectSwitch, vt_EffectSwitchMotionState, vt_EffectSwitchPointEvents,
                        vt_EffectSwitchIntervalEvents);
}

// A name formatted with one number.
struct Numbered {
    cu::LocalText text;
    Numbered(const char16_t* format, u32 n, u32 sp) : text(u"", sp) {
        f_0009e314(text.addr(), gaddr(format), n, 0, sp);
    }
};

// Clips go to the play-clip operation as terminated UTF-16 text.
void play(u32 self, const char16_t* clip, u32 sp) {
    vcall(self, EntitySlot::PlayClip, gaddr(clip), 0, 0, sp);
}

}  // namespace

// Constructor (object, world, type id, word) -> object: the tap switch's, sprites and the glow
// counter cleared.
GUEST_FN(f_00110ea0) {
    const u32 self = r0;
    f_00120654(self, r1, r2, r3, sp);
    store_vtables(self);
    for (u32 i = 0; i < EFFECT_SPRITES; i++) f_000652b8(sprite(self, i), 0, 0, 0, sp);
    f_00054a00(counter(self), 0, 0, 0, sp);
    return ret(self);
}

// Destructors with their adjusting entries.
GUEST_FN(f_00110e64) {
    store_vtables(r0);
    return f_001205ac(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00110e5c) { return f_00110e64(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00110f04) { return ent::destroy_and_free(f_00110e64, r0, sp); }
GUEST_FN(f_00110efc) { return f_00110f04(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own id, the tap switch's, the hotspot's, the switch
// base's and the entity's.
GUEST_FN(f_00110cc0) {
    const u32 id = r1;
    const u32 own = EFFECT_SWITCH_CLASS_ID;
    return ret(id == own || id == own + 3 || id == own + 6 || id == own + 18 || id == ENTITY_CLASS_ID ? 1
                                                                                                      : 0);
}

// Build (object, placement object): the tap switch's, the ten effect sheets set up and stopped,
// the armed value over the model, the glow found, hidden and coloured, then the idle clip.
GUEST_FN(f_0011106c) {
    const u32 self = r0;
    f_00120a64(self, r1, r2, r3, sp);
    const u32 model = scripted::placement_model(self);
    for (u32 i = 0; i < EFFECT_SPRITES; i++) {
        Numbered name(kEffectMeshFormat, i + 1, sp);
        const u32 mesh = model ? lo32(f_00059618(name.text.addr(), model, 1, 0, sp)) : 0;
        if (mesh)
            f_0006541c(sprite(self, i), mesh, i == 0 ? kFirstFrames : kOtherFrames, kLoopFrame,
                       StackArgs(sp, {kFrameTime, kColumns, kRows}).sp);
        f_000652ec(sprite(self, i), 0, 0, 0, sp);
    }
    if (model) f_00058cbc(model, scripted::tuning_word(kTuningArmed, sp), 0, 0, sp);
    const u32 glow = scripted::find_in_model(self, kGlowNode, 1, sp);
    X(self).glow = glow;
    // Without a glow node there is nothing to hide, colour or build the collision from.
    if (glow) {
        scripted::show(glow, false, sp);
        f_00058cf4(glow, kGlowValue, 0, 0, sp);
        vcall(self, EntitySlot::ModelNodeSet, glow, 0, 0, sp);
    }
    play(self, kBuildClip, sp);
    return ret(self);
}

// Show activated (object, ...): the tap switch's look, the glow pulsing, the activation clip,
// the activation colour over the model and neither alternative node shown.
GUEST_FN(f_00110d3c) {
    const u32 self = r0;
    f_001204f8(self, r1, r2, r3, sp);
    f_00054a18(counter(self), kGlowDuration, kGlowCurve, kGlowLooping, sp);
    play(self, kActivationClip, sp);
    if (const u32 model = scripted::placement_model(self)) f_00058cbc(model, kActivatedValue, 0, 0, sp);
    scripted::show(X(self).base.armedNode, false, sp);
    scripted::show(X(self).base.activatedNode, false, sp);
    return ret(self);
}

// Per-frame update (object, dt, word): the switch's, the sheets stepped, the glow hidden while
// its counter is stopped and otherwise advanced, shown and faded by its eased value.
GUEST_FN(f_00110dc4) {
    const u32 self = r0, dt = r1;
    f_00134208(self, r1, r2, r3, sp);
    vcall(self, EntitySlot::StationOperation, r1, r2, r3, sp);
    for (u32 i = 0; i < EFFECT_SPRITES; i++) f_000652f8(sprite(self, i), dt, 0, 0, sp);
    const u32 glow = X(self).glow;
    if (!(X(self).glowCounter[2] & 1)) {
        scripted::show(glow, false, sp);
        return ret(self);
    }
    f_00054a68(counter(self), dt, 0, 0, sp);
    scripted::show(glow, true, sp);
    const u32 eased = lo32(f_00055744(counter(self), 0, 0, 0, sp));
    if (glow) f_00058da4(glow, eased, 0, 0, sp);
    return ret(self);
}

// Point event (listener, event record, player): a numbered effect event starts its sheet.
GUEST_FN(f_00110f50) {
    const u32 self = r0;
    for (u32 n = 1; n <= EFFECT_SPRITES; n++) {
        Numbered name(kEffectEventFormat, n, sp);
        if (cu::wstr_equal(r1, name.text.addr(), sp)) f_000652e0(sprite(self, n - 1), 0, 0, 0, sp);
    }
    return ret(self);
}
GUEST_FN(f_00110f48) { return f_00110f50(r0 - 8, r1, r2, r3, sp); }

// Text event (object, ...): the entity's.
GUEST_FN(f_00110dc0) { return f_0017f9a8(r0, r1, r2, r3, sp); }

// Interval events and a spare operation: none do anything.
GUEST_FN(f_00110d20) { return ret(r0, r1); }
GUEST_FN(f_00110d2c) { return ret(r0, r1); }
GUEST_FN(f_00110d38) { return ret(r0, r1); }
GUEST_FN(f_00110d18) { return f_00110d20(r0 - 12, r1, r2, r3, sp); }
GUEST_FN(f_00110d24) { return f_00110d2c(r0 - 12, r1, r2, r3, sp); }
GUEST_FN(f_00110d30) { return f_00110d38(r0 - 12, r1, r2, r3, sp); }
GUEST_FN(f_00110d14) { return ret(r0, r1); }
