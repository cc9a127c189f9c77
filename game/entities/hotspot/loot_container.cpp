// The loot container (type 10): a hotspot the player opens once by tapping it. Opening plays its
// clip and sound, saves the opened state and releases one item of a kind chosen from its
// placement; a reload shows it open and empty.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 26 (after the level's load) is the automatic opening; slot 31 builds the collision from
// the model, slot 44 plays a clip on the model; slots 29 and 45 do nothing for a container.
GUEST_TABLE(vt_LootContainer, f_0012c7c0, f_0012c840, f_00125a78, f_0012c6a4, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_0012c708, f_0012ce18, f_0012cda8, f_0017fc70, f_00137b98, f_00178004,
            f_00137b98, f_0017cbe0, f_0017dfdc, f_0012c6e0, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_0012cda0,
            f_00178008);
GUEST_TABLE(vt_LootContainerMotionState, f_0012c7b8, f_0012c838, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_LootContainerPointEvents, f_00137bcc);
GUEST_TABLE(vt_LootContainerIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_LootContainer) / 4 == HOTSPOT_PRIMARY_SLOTS);

namespace {

constexpr u32 kClassId = 882014;
// Tuning: the marker range of a container.
constexpr u32 kTuningRange = 3364;
// Placement: the model node, the full name, the item definition (its kind name).
constexpr u32 kPlacementModel = 8;
constexpr u32 kPlacementName = 32;
constexpr u32 kPlacementDefinition = 300;
// A name containing this text holds the kind below.
constexpr char16_t kSearchText[] = u"_ammo";
constexpr s32 kSearchKind = 14;
// The item kinds a container opens by itself for.
constexpr char16_t kOpenedKey[] = u"opened";
constexpr char16_t kOpenClip[] = u"open";
constexpr char16_t kOpenSound[] = u"container_open";
constexpr char16_t kLinkName[] = u"on_open";

void store_vtables(Entity& e) {
    ent::install_tables(gaddr(&e), vt_LootContainer, vt_LootContainerMotionState, vt_LootContainerPointEvents,
                        vt_LootContainerIntervalEvents);
}

u32 placement_of(u32 e) { return E(e).placement.ptr.obj; }
u32 definition_of(u32 e) {
    const u32 p = placement_of(e);
    return p ? ref<u32>(p + kPlacementDefinition) : 0;
}
s32 definition_kind(u32 definition, u32 sp) { return s32(lo32(f_000a0798(definition, 0, 0, 0, sp))); }

bool name_has_search_text(u32 placement, u32 sp) {
    cu::LocalText text(kSearchText, sp);
    const u32 at = lo32(f_0005913c(placement + kPlacementName, text.s.begin, wstring_length(text.s), 0, sp));
    return s32(at) != -1;
}

}  // namespace

// Constructor, complete-object form (object, world, type id, 0) -> object.
GUEST_FN(f_0012c7fc) {
    f_00126384(r0, r1, r2, r3, sp);
    store_vtables(E(r0));
    return ret(r0);
}

// Destructor and deleting destructor, with their adjusting entries.
GUEST_FN(f_0012c7c0) {
    store_vtables(E(r0));
    return f_001270c4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0012c7b8) { return f_0012c7c0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0012c840) { return ent::destroy_and_free(f_0012c7c0, r0, sp); }
GUEST_FN(f_0012c838) { return f_0012c840(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): the container's, the hotspot's and the entity's ids.
GUEST_FN(f_0012c6a4) { return ret(r1 == kClassId || r1 == kClassId - 3 || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Build (object, placement object): a tappable object whose markers need sight, facing and the
// corridor; the model is set up at its first frame.
GUEST_FN(f_0012c708) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    HotspotEntity& h = ref<HotspotEntity>(self);
    h.base.collisionMask = 0xFEE0;
    h.base.collisionGroup = 16;
    f_00178014(self, EF_UPDATE_NEAR_ONLY, 1, 0, sp);
    h.range = ent::tuning(kTuningRange, sp);
    h.needsSight = h.facingTest = h.corridorTest = 1;
    const u32 placement = placement_of(self);
    const u32 model = placement ? ref<u32>(placement + kPlacementModel) : 0;
    if (model) {
        vcall(self, EntitySlot::ModelNodeSet, model, placement, 0, sp);
        f_00368574(model, 0, 0, 0, sp);
        vcall(self, 29, model, 0, 0, sp);
    }
    f_001269fc(self, 0, 0, 0, sp);
    f_001278a4(self, model, 0, 0, sp);
    return ret(self);
}

// Per-frame update (object, dt): the hotspot's, then the class's slot 45.
GUEST_FN(f_0012c6e0) {
    f_001261e8(r0, r1, r2, r3, sp);
    vcall(r0, EntitySlot::StationOperation, r1, r2, r3, sp);
    return ret(r0);
}

// Open (object, silent): markers off, the opened state saved, the clip and (unless silent) the
// sound, one item of the placement's kind released, the links told.
GUEST_FN(f_0012c884) {
    const u32 self = r0;
    const bool silent = (r1 & 0xFF) != 0;
    ref<HotspotEntity>(self).markersEnabled = 0;
    ent::save_flag(self, kOpenedKey, true, sp);
    vcall(self, EntitySlot::PlayClip, gaddr(kOpenClip), 0, 0, sp);
    if (!silent) {
        cu::LocalText sound(kOpenSound, sp);
        f_0017e1e8(self, sound.addr(), 0, 0, sp);
    }
    const u32 placement = placement_of(self);
    s32 kind;
    if (const u32 definition = definition_of(self))
        kind = definition_kind(definition, sp);
    else if (placement && name_has_search_text(placement, sp))
        kind = kSearchKind;
    else
        kind = s32(lo32(f_00178c14(self, 1, 0, 0, sp)));
    f_0017c780(self, u32(kind), 0, 0, sp);
    cu::LocalText link(kLinkName, sp);
    SharedPtr none{};
    ent::shared_empty(none, sp);
    f_0017d5f0(self, link.addr(), gaddr(&none), 0, sp);
    shared_release(none, sp);
    f_0017863c(self, 0, 0, 0, sp);
    return ret(self);
}

// Tap reaction (object): open with sound.
GUEST_FN(f_0012cda0) { return f_0012c884(r0, 0, 0, 0, sp); }

// Automatic opening (object): a container without saved state whose item is a weapon or
// equipment opens by itself, silently.
GUEST_FN(f_0012cda8) {
    const u32 self = r0;
    if (ent::has_record(self, sp)) return ret(self);
    const u32 definition = definition_of(self);
    if (!definition) return ret(self);
    if (lo32(f_0009d2d0(u32(definition_kind(definition, sp)), 0, 0, 0, sp)) & 0xFF)
        f_0012c884(self, 1, 0, 0, sp);
    return ret(self);
}

// Load (object): the entity's, then an opened container shows its final pose, markers off.
GUEST_FN(f_0012ce18) {
    const u32 self = r0;
    f_0017fcf8(self, 0, 0, 0, sp);
    if (!ent::saved_flag(self, kOpenedKey, false, sp)) return ret(self);
    ref<HotspotEntity>(self).markersEnabled = 0;
    const u32 holder = E(self).model.ptr.obj;
    const u32 player = holder ? ref<u32>(holder + 24) : 0;
    if (!player) return ret(self);
    cu::LocalText clip(kOpenClip, sp);
    f_00054594(player, clip.addr(), 0, 0, sp);
    const u32 end = lo32(f_000518d0(player, 0, 0, 0, sp));
    f_00051b40(player, end, 0, 0, sp);
    return ret(self);
}
