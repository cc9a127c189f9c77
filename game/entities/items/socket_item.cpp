// The socket item (types 72 and 73): a physics prop the player carries with the held tool and
// puts into an item socket. Inserted it is frozen in place with its own collision filter; loose
// it falls back to its placement when it drops below the level. The inserted flag is kept in the
// item's record.
#include <cmath>
#include <cstring>

#include "game/camera/utility_support.h"
#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The physics prop's table with the item's operations: slot 17 is the contact notification,
// slots 95 to 97 the prop's query, spare operation and linear unlock.
GUEST_TABLE(vt_SocketItem, f_00130710, f_00130834, f_00125a78, f_00130510, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00130564, f_00137b98, f_00137bd0, f_00137b98, f_00137b98, f_00137b98,
            f_00048c18, f_001306d0, f_00130ab0, f_00137b98, f_0017fc70, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137bcc, f_0017dfdc, f_001305ac, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00178004, f_00178008,
            f_00130500, f_00130558, f_0013055c);
GUEST_TABLE(vt_SocketItemMotionState, f_00130708, f_0013082c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SocketItemPointEvents, f_00137bcc);
GUEST_TABLE(vt_SocketItemIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

constexpr u32 kClassId = 882017;
constexpr u32 kPropClassId = 882024;
static_assert(sizeof(vt_SocketItem) / 4 == 98);
constexpr u32 kFreeItemType = 73;
// Prop bytes: break on impact, grab line clear, grab hint, flying.
constexpr u32 kBreakOnImpact = 536;
constexpr u32 kGrabLineClear = 539;
constexpr u32 kGrabHint = 540;
constexpr u32 kFlying = 556;
constexpr u32 kInserted = 564;
// Placement: the transform and its height.
constexpr u32 kPlacementTransform = 52;
constexpr u32 kPlacementHeight = 104;
// Frozen motion, the free factor, the settle speed, the fall margin, the reset velocity.
constexpr float kFrozen = 0.0f;
constexpr float kFree = 1.0f;
constexpr float kSettleSpeed = 0.05f;
constexpr float kFallMargin = 10.0f;
constexpr float kResetVelocity = 0.0f;
constexpr s32 kInsertedGroup = 2048, kInsertedMask = 0xFDD7;
constexpr s32 kLooseGroup = 4096, kLooseMask = 0xED97;
constexpr int kActive = 1;
constexpr u32 kSettledSlot = 51;
constexpr char16_t kInsertedKey[] = u"inserted";

void store_vtables(Entity& e) {
    ent::install_tables(gaddr(&e), vt_SocketItem, vt_SocketItemMotionState, vt_SocketItemPointEvents,
                        vt_SocketItemIntervalEvents);
}

void fill(u32 body, void (*set)(u32, u32), float a, float b) {
    const GuestVector v{{a, a, a, b}};
    set(body, gaddr(&v));
}

}  // namespace

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_0013074c) {
    f_00135320(r0, r1, r2, r3, sp);
    ref<u8>(r0 + kInserted) = 0;
    store_vtables(E(r0));
    return ret(r0);
}

// Destructor and deleting destructor, with their adjusting entries.
GUEST_FN(f_00130710) {
    store_vtables(E(r0));
    return f_001349bc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00130708) { return f_00130710(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00130834) { return ent::destroy_and_free(f_00130710, r0, sp); }
GUEST_FN(f_0013082c) { return f_00130834(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id).
GUEST_FN(f_00130510) {
    const u32 id = r1;
    return ret(id == kClassId || id == kPropClassId || id == HOTSPOT_CLASS_ID || id == ENTITY_CLASS_ID ? 1
                                                                                                       : 0);
}

// The grab line is clear (byte +539).
GUEST_FN(f_00130500) { return ret(ref<u8>(r0 + kGrabLineClear)); }
GUEST_FN(f_00130558) { return ret(r0); }
// Linear motion unlocked.
GUEST_FN(f_0013055c) { return f_00178094(r0, 0, 0, 0, sp); }

// Contact (item, a, b, owner record of the other body): a flying item asks the other object's
// slot 12 and stops flying when that answers false.
GUEST_FN(f_00130564) {
    const u32 self = r0;
    const u32 base = lo32(f_001780c4(self, r1, r2, r3, sp));
    if (!ref<u8>(self + kFlying)) return ret(base);
    const u32 other = lo32(f_001a35a0(r3, 0, 0, 0, sp));
    if (!other) return ret(base);
    const u8 answer = u8(lo32(vcall(other, EntitySlot::BoolQuery12, r2, 0, 0, sp)));
    if (!answer) ref<u8>(self + kFlying) = 0;
    return ret(answer);
}

// Set inserted (item, on): saved at once; inserted items are frozen, loose ones move freely.
GUEST_FN(f_00130878) {
    const u32 self = r0;
    const bool on = (r1 & 0xFF) != 0;
    ent::save_flag(self, kInsertedKey, on, sp);
    ref<u8>(self + kInserted) = on ? 1 : 0;
    const u32 body = E(self).body.ptr.obj;
    if (on) {
        f_00178450(self, kInsertedGroup, kInsertedMask, 0, sp);
        if (body) {
            const GuestVector g{{kFrozen, kFrozen, kFrozen, kFrozen}};
            f_0026afa8(body, gaddr(&g), 0, 0, sp);
            fill(body, body_set_linear_velocity, kFrozen, kFrozen);
            fill(body, body_set_angular_velocity, kFrozen, kFrozen);
            fill(body, body_set_linear_factor, kFrozen, kFrozen);
            fill(body, body_set_angular_factor, kFrozen, kFrozen);
            f_0023cb28(body, kActive, 0, 0, sp);
        }
        if (E(self).typeId != kFreeItemType) {
            ref<u8>(self + kGrabHint) = 0;
            ref<HotspotEntity>(self).markersEnabled = 0;
            ref<u8>(self + kGrabLineClear) = 0;
        }
    } else {
        f_00178450(self, kLooseGroup, kLooseMask, 0, sp);
        if (body) {
            fill(body, body_set_linear_factor, kFree, kFrozen);
            fill(body, body_set_angular_factor, kFree, kFrozen);
        }
    }
    f_0017b4c0(self, 0, 0, 0, sp);
    return ret(self);
}

// Per-frame update (item, dt): an inserted item settles and locks; a loose one that fell below
// its placement goes back there.
GUEST_FN(f_001305ac) {
    const u32 self = r0;
    f_00134a04(self, r1, r2, r3, sp);
    const u32 body = E(self).body.ptr.obj;
    if (ref<u8>(self + kInserted)) {
        const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
        if (player && lo32(f_00187540(player, 0, 0, 0, sp)) == self) return ret(self);
        if (!body) return ret(self);
        GuestVector v{};
        body_linear_velocity(body, gaddr(&v));
        const float speed = std::sqrt(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]);
        if (kSettleSpeed > speed) {
            vcall(self, kSettledSlot, 0, 0, 0, sp);
            f_00178094(self, 1, 0, 0, sp);
        }
        return ret(self);
    }
    const u32 placement = E(self).placement.ptr.obj;
    if (!placement) return ret(self);
    const GuestVector p = ent::position(self, sp);
    if (!(ref<float>(placement + kPlacementHeight) - kFallMargin > p.v[1])) return ret(self);
    if (body) {
        fill(body, body_set_linear_velocity, kResetVelocity, kResetVelocity);
        fill(body, body_set_angular_velocity, kResetVelocity, kResetVelocity);
    }
    f_0017edf8(self, placement + kPlacementTransform, 0, 0, sp);
    f_0017802c(self, 0, 0, 0, sp);
    E(self).flags |= EF_AWAKE;
    f_0017b4c0(self, 0, 0, 0, sp);
    return ret(self);
}

// Build (item, placement object): the prop's, then never broken by impact, always updated, its
// body pinned.
GUEST_FN(f_001306d0) {
    const u32 self = r0;
    f_00135d68(self, r1, r2, r3, sp);
    ref<u8>(self + kBreakOnImpact) = 0;
    f_00178014(self, EF_UPDATE_NEAR_ONLY, 0, 0, sp);
    f_00178014(self, EF_BODY_PINNED, 1, 0, sp);
    return ret(self);
}

// Load (item): the saved transform, the saved inserted flag, and linear motion locked.
GUEST_FN(f_00130ab0) {
    const u32 self = r0;
    f_0017fcf8(self, 0, 0, 0, sp);
    if (ent::has_record(self, sp)) {
        DocCursor record{};
        f_0017fbdc(gaddr(&record), self, 0, 0, sp);
        cu::LocalText key(kInsertedKey, sp);
        if (lo32(f_0033be6c(gaddr(&record), key.addr(), 0, 0, sp)) & 0xFF)
            f_00130878(self, gd::read_bool(record, key.addr(), false, sp) ? 1 : 0, 0, 0, sp);
    }
    f_00178094(self, 1, 0, 0, sp);
    return ret(self);
}

// A string made from a literal (out WString, literal) -> out.
GUEST_FN(f_0013078c) {
    WString& s = ref<WString>(r0);
    const char16_t* text = ptr<char16_t>(r1);
    u32 n = 0;
    while (text[n]) n++;
    if (n == 0) {
        s = WString{};
        cu::wstr_empty(s, sp);
        return ret(r0);
    }
    s = WString{};
    f_00348210(r0 + offsetof(WString, alloc), 0, 0, 0, sp);
    const u32 block = lo32(f_00348298(r0 + offsetof(WString, alloc), 2 * (n + 1), 0, 0, sp));
    if (!block) {
        cu::wstr_empty(s, sp);
        return ret(r0);
    }
    std::memcpy(ptr<void>(block), text, 2 * n);
    ref<u16>(block + 2 * n) = 0;
    s.begin = block;
    s.end = block + 2 * n;
    s.cap_end = s.end + 2;
    return ret(r0);
}
