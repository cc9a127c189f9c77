// The tap switch (type 16): a switch the player activates by tapping its marker. Its placement
// model shows the state through an indicator group (whose meshes take one of two tuning values)
// and two alternative nodes. Activating it saves the activation, tells the placement's links,
// joins the placement's group and plays a sound. The effect switch derives from it.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The switch's operations over the hotspot's: slot 25 restores a saved activation, slot 33
// counts the time in the state, slots 93 and 95 to 97 react to taps and enter the states.
GUEST_TABLE(vt_TapSwitch, f_00120554, f_001206ac, f_00125a78, f_00120470, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98, f_00137b98,
            f_00048c18, f_00120a64, f_00134344, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_0017cbe0, f_0017dfdc, f_00134208, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00120538, f_00178008,
            f_001204f8, f_0012070c, f_001204b8);
GUEST_TABLE(vt_TapSwitchMotionState, f_0012054c, f_001206a4, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_TapSwitchPointEvents, f_00137bcc);
GUEST_TABLE(vt_TapSwitchIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_TapSwitch) / 4 == SWITCH_PRIMARY_SLOTS);

namespace {

// Tuning: the marker range, the indicator values while armed and while activated.
constexpr u32 kTuningRange = 3372;
constexpr u32 kTuningArmed = 3380;
constexpr u32 kTuningActivated = 3384;

constexpr char16_t kIndicatorNode[] = u"indicator";
constexpr char16_t kArmedNode[] = u"switch_off";
constexpr char16_t kActivatedNode[] = u"switch_on";
constexpr char16_t kHiddenNode[] = u"editor_only";
constexpr char16_t kLinkKey[] = u"on_activate";
constexpr char16_t kActivationSound[] = u"switch_activate";

TapSwitch& T(u32 e) { return ref<TapSwitch>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_TapSwitch, vt_TapSwitchMotionState, vt_TapSwitchPointEvents,
                        vt_TapSwitchIntervalEvents);
}

void construct(u32 self, u32 world, u32 type, u32 word, u32 sp) {
    f_001342f8(self, world, type, word, sp);
    TapSwitch& t = T(self);
    t.activatedNode = 0;
    store_vtables(self);
    t.indicator = 0;
    t.armedNode = 0;
}

void destroy(u32 self, u32 sp) {
    store_vtables(self);
    TapSwitch& t = T(self);
    scripted::release_node(t.activatedNode, sp);
    scripted::release_node(t.armedNode, sp);
    scripted::release_node(t.indicator, sp);
    f_001342bc(self, 0, 0, 0, sp);
}

// Markers, the two alternative nodes and the indicator value of a state.
void show_state(u32 self, bool armed, u32 sp) {
    TapSwitch& t = T(self);
    t.base.hotspot.markersEnabled = armed ? 1 : 0;
    scripted::show(t.armedNode, armed, sp);
    scripted::show(t.activatedNode, !armed, sp);
    if (t.indicator)
        f_00058cf4(t.indicator, scripted::tuning_word(armed ? kTuningArmed : kTuningActivated, sp), 0, 0, sp);
}

}  // namespace

// Constructors, complete-object and base-object forms (object, world, type id, word).
GUEST_FN(f_00120604) {
    construct(r0, r1, r2, r3, sp);
    return ret(r0);
}
GUEST_FN(f_00120654) {
    construct(r0, r1, r2, r3, sp);
    return ret(r0);
}

// Destructors (complete-object, base-object, deleting) and the adjusting entries.
GUEST_FN(f_00120554) {
    destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001205ac) {
    destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001206ac) { return ent::destroy_and_free(f_00120554, r0, sp); }
GUEST_FN(f_0012054c) { return f_00120554(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001206a4) { return f_001206ac(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own id, the hotspot's, the switch base's and the entity's.
GUEST_FN(f_00120470) {
    const u32 id = r1;
    return ret(id == TAP_SWITCH_CLASS_ID || id == TAP_SWITCH_CLASS_ID + 3 || id == TAP_SWITCH_CLASS_ID + 15 ||
                       id == ENTITY_CLASS_ID
                   ? 1
                   : 0);
}

// Build (object, placement object): markers that need sight at the tuning range, the three nodes
// of the placement model, the editor-only node hidden, then armed.
GUEST_FN(f_00120a64) {
    const u32 self = r0;
    f_00134228(self, r1, r2, r3, sp);
    TapSwitch& t = T(self);
    t.base.hotspot.needsSight = 1;
    t.base.hotspot.range = ent::tuning(kTuningRange, sp);
    const u32 model = scripted::placement_model(self);
    f_001269fc(self, 0, 0, 0, sp);
    f_001278a4(self, model, 0, 0, sp);
    scripted::store_node(t.indicator, scripted::find_in_model(self, kIndicatorNode, 0, sp), sp);
    scripted::store_node(t.armedNode, scripted::find_in_model(self, kArmedNode, 0, sp), sp);
    scripted::store_node(t.activatedNode, scripted::find_in_model(self, kActivatedNode, 0, sp), sp);
    scripted::show(scripted::find_in_model(self, kHiddenNode, 0, sp), false, sp);
    f_001341c4(self, u32(SWITCH_ARMED), 0, 0, sp);
    return ret(self);
}

// Arm (object): markers on, the armed node shown, the armed indicator value.
GUEST_FN(f_001204b8) {
    show_state(r0, true, sp);
    return ret(r0);
}

// Show activated (object): markers off, the activated node shown, the activated value.
GUEST_FN(f_001204f8) {
    show_state(r0, false, sp);
    return ret(r0);
}

// Activate (object, 1, 0): the activated look, the activation saved, the links told, the group
// joined, the sound played.
GUEST_FN(f_0012070c) {
    const u32 self = r0;
    vcall(self, HotspotSlot::VariantQuery, r1, r2, 0, sp);
    ent::save_flag(self, SWITCH_ACTIVATED_KEY, true, sp);
    scripted::register_links(self, kLinkKey, sp);
    f_0017863c(self, 0, 0, 0, sp);
    cu::LocalText sound(kActivationSound, sp);
    f_0017e1e8(self, sound.addr(), 0, 1, sp);
    return ret(self);
}

// Tap reaction (object): an armed switch activates.
GUEST_FN(f_00120538) {
    if (T(r0).base.state == SWITCH_ARMED) f_001341c4(r0, u32(SWITCH_ACTIVATED), 0, 0, sp);
    return ret(r0);
}
