// The encounter panel (type 20): a hotspot that takes part in a creature encounter. The
// creature's behaviour makes it ready, arms and disarms it, and can move the player when the
// player stands near the panel's anchor; while armed the player may tap it, which plays a sound
// and sends the level's first type-24 creature a message. Three nodes of the placement model
// show its state: an indicator group taking one of two tuning values and two alternative nodes.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The hotspot's operations with the panel's build, update, clip end and tap reaction.
GUEST_TABLE(vt_EncounterPanel, f_0011ff00, f_0011ffc0, f_00125a78, f_0011fa60, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_00120020, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_0017cbe0, f_0017dfdc, f_0011fed0, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_0011fdac, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_0011fdc0,
            f_00178008);
GUEST_TABLE(vt_EncounterPanelMotionState, f_0011fef8, f_0011ffb8, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_EncounterPanelPointEvents, f_00137bcc);
GUEST_TABLE(vt_EncounterPanelIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_EncounterPanel) / 4 == HOTSPOT_PRIMARY_SLOTS);

namespace {

constexpr s32 kRest = 0, kReady = 1, kArmed = 2, kDisarmed = 3, kPressed = 4;
// Tuning: the marker range, the indicator values while armed and otherwise.
constexpr u32 kTuningRange = 3372;
constexpr u32 kTuningArmed = 3380;
constexpr u32 kTuningIdle = 3384;
// The creature the tap calls, and the message it sends.
constexpr u32 kCreatureType = 24;
constexpr u32 kPressedMessage = 14;
constexpr u32 kMessageWords = 4;
// The player is moved when it stands strictly within this distance of the anchor (or of the
// anchor mirrored across the panel along x), by these offsets.
constexpr float kMoveRange = 4.0f;
constexpr float kOffsetY = 0.0f, kOffsetNear = 1.0f, kOffsetMirrored = -1.0f;

constexpr char16_t kIndicatorNode[] = u"indicator";
constexpr char16_t kShownNode[] = u"panel_on";
constexpr char16_t kRestNode[] = u"panel_off";
constexpr char16_t kHiddenNode[] = u"editor_only";
constexpr char16_t kReadyClip[] = u"ready";
constexpr char16_t kTapSound[] = u"panel_press";

EncounterPanel& N(u32 e) { return ref<EncounterPanel>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_EncounterPanel, vt_EncounterPanelMotionState, vt_EncounterPanelPointEvents,
                        vt_EncounterPanelIntervalEvents);
}

void indicate(u32 self, u32 tuning_offset, u32 sp) {
    if (const u32 indicator = N(self).indicator)
        f_00058cf4(indicator, scripted::tuning_word(tuning_offset, sp), 0, 0, sp);
}

// The looks of states 0, 2 to 4: markers, the alternative nodes, the indicator value.
void look(u32 self, bool markers, bool shown, bool rest, u32 tuning_offset, u32 sp) {
    EncounterPanel& n = N(self);
    n.hotspot.markersEnabled = markers ? 1 : 0;
    scripted::show(n.shownNode, shown, sp);
    scripted::show(n.restNode, rest, sp);
    indicate(self, tuning_offset, sp);
}

// The pressed message to the level's first type-24 creature, when there is one.
void tell_creature(u32 self, u32 sp) {
    const u32 world = E(self).world;
    if (!world) return;
    SharedPtr creature{};
    f_0021dafc(gaddr(&creature), world, kCreatureType, 0, sp);
    if (creature.obj) {
        u32 message[kMessageWords] = {kPressedMessage, 0, 0, 0};
        f_0016c7f4(creature.obj, gaddr(message), 0, 0, sp);
    }
    shared_release(creature, sp);
}

void move_player(u32 player, const GuestVector& p, float dx, u32 sp) {
    GuestVector to{{p.v[0] + dx, p.v[1] + kOffsetY, p.v[2] + kOffsetNear, kOffsetY}};
    f_00189378(player, gaddr(&to), 0, 0, sp);
}

}  // namespace

// Constructor (object, world, type id, word) -> object: no nodes, the body kept out of the world.
GUEST_FN(f_0011ff58) {
    const u32 self = r0;
    f_00126384(self, r1, r2, r3, sp);
    EncounterPanel& n = N(self);
    n.restNode = 0;
    store_vtables(self);
    n.indicator = 0;
    n.shownNode = 0;
    f_00178014(self, EF_BODY_NOT_ADDED, 1, 0, sp);
    return ret(self);
}

// Destructors with their adjusting entries: the three nodes released, then the hotspot's.
GUEST_FN(f_0011ff00) {
    const u32 self = r0;
    store_vtables(self);
    EncounterPanel& n = N(self);
    scripted::release_node(n.restNode, sp);
    scripted::release_node(n.shownNode, sp);
    scripted::release_node(n.indicator, sp);
    return f_001270c4(self, 0, 0, 0, sp);
}
GUEST_FN(f_0011fef8) { return f_0011ff00(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0011ffc0) { return ent::destroy_and_free(f_0011ff00, r0, sp); }
GUEST_FN(f_0011ffb8) { return f_0011ffc0(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own id, the hotspot's and the entity's.
GUEST_FN(f_0011fa60) {
    const u32 id = r1;
    return ret(id == ENCOUNTER_PANEL_CLASS_ID || id == ENCOUNTER_PANEL_CLASS_ID + 4 || id == ENTITY_CLASS_ID
                   ? 1
                   : 0);
}

// Build (object, placement object): markers at the tuning range, the model's collision, touch
// handler and markers, its three nodes, the editor node hidden, then at rest.
GUEST_FN(f_00120020) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    EncounterPanel& n = N(self);
    n.hotspot.range = ent::tuning(kTuningRange, sp);
    const u32 model = scripted::placement_model(self);
    if (model) vcall(self, EntitySlot::ModelNodeSet, model, 1, 0, sp);
    f_001269fc(self, 0, 0, 0, sp);
    f_001278a4(self, model, 0, 0, sp);
    scripted::store_node(n.indicator, scripted::find_in_model(self, kIndicatorNode, 0, sp), sp);
    scripted::store_node(n.shownNode, scripted::find_in_model(self, kShownNode, 0, sp), sp);
    scripted::store_node(n.restNode, scripted::find_in_model(self, kRestNode, 0, sp), sp);
    scripted::show(scripted::find_in_model(self, kHiddenNode, 0, sp), false, sp);
    f_0011fc20(self, u32(kRest), 0, 0, sp);
    return ret(self);
}

// Per-frame update (object, dt, word): the hotspot's and slot 45.
GUEST_FN(f_0011fed0) {
    f_001261e8(r0, r1, r2, r3, sp);
    vcall(r0, EntitySlot::StationOperation, r1, r2, r3, sp);
    return ret(r0);
}

// Tap reaction (object): an armed panel plays its sound and is pressed.
GUEST_FN(f_0011fdc0) {
    const u32 self = r0;
    if (N(self).state != kArmed) return ret(self);
    cu::LocalText sound(kTapSound, sp);
    f_0017e1e8(self, sound.addr(), 0, 1, sp);
    f_0011fc20(self, u32(kPressed), 0, 0, sp);
    return ret(self);
}

// Set state (object, state).
GUEST_FN(f_0011fc20) {
    const u32 self = r0;
    const s32 s = s32(r1);
    N(self).state = s;
    switch (s) {
        case kRest:
            look(self, false, false, true, kTuningIdle, sp);
            if (const u32 model = scripted::placement_model(self)) f_00368574(model, 0, 0, 0, sp);
            break;
        case kReady:
            vcall(self, EntitySlot::PlayClip, gaddr(kReadyClip), 0, 0, sp);
            break;
        case kArmed:
        case kDisarmed:
            look(self, s == kArmed, true, false, kTuningArmed, sp);
            break;
        case kPressed:
            look(self, false, false, false, kTuningIdle, sp);
            tell_creature(self, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// The creature behaviour's calls: ready, arm, disarm.
GUEST_FN(f_0011fd7c) { return f_0011fc20(r0, u32(kReady), 0, 0, sp); }
GUEST_FN(f_0011fd74) { return f_0011fc20(r0, u32(kArmed), 0, 0, sp); }
GUEST_FN(f_0011fd6c) { return f_0011fc20(r0, u32(kDisarmed), 0, 0, sp); }

// Clip ended (object): the ready clip's end disarms.
GUEST_FN(f_0011fdac) {
    if (N(r0).state == kReady) f_0011fc20(r0, u32(kDisarmed), 0, 0, sp);
    return ret(r0);
}

// Move the player near the anchor (object): a player strictly within range of the anchor, or of
// the anchor mirrored across the panel along x, is moved by the offsets.
GUEST_FN(f_0011fa9c) {
    const u32 self = r0;
    const ObjectVector& anchors = N(self).hotspot.anchors;
    if (anchors.begin == anchors.end || !ref<u32>(anchors.begin)) return ret(self);
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return ret(self);
    GuestVector a{};
    f_00058254(gaddr(&a), ref<u32>(anchors.begin), 0, 0, sp);
    const GuestVector p = ent::position(player, sp);
    const GuestVector e = ent::position(self, sp);
    if (lo32(f_0017a738(gaddr(&p), gaddr(&a), fbits(kMoveRange), 0, sp)) & 0xFF) {
        move_player(player, p, kOffsetNear, sp);
        return ret(self);
    }
    GuestVector b = a;
    b.v[0] = e.v[0] - a.v[0];
    if (lo32(f_0017a738(gaddr(&p), gaddr(&b), fbits(kMoveRange), 0, sp)) & 0xFF)
        move_player(player, p, kOffsetMirrored, sp);
    return ret(self);
}
