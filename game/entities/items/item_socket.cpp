// The item socket (type 74): a fixed receptacle that takes the socket item the player's tool
// holds once it comes within reach of the socket's anchor node, and lets it go when it is pulled
// out of reach again. The socket keeps its occupant's persistent id in its own record; putting in
// a type-72 item also tells the player and fires the socket's links.
#include "game/camera/utility_support.h"
#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/level_helpers.h"
#include "game/player/level/level_entity_layout.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

GUEST_TABLE(vt_ItemSocket, f_00130d64, f_00130e04, f_00137b98, f_00130d2c, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00130d58, f_00130e48, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_0013120c, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_ItemSocketMotionState, f_00130d5c, f_00130dfc, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_ItemSocketPointEvents, f_00137bcc);
GUEST_TABLE(vt_ItemSocketIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

constexpr u32 kClassId = 882018;
constexpr u32 kOccupant = 372;
constexpr u32 kAnchor = 376;
// The two socket item types; the second goes in and out freely.
constexpr u32 kKeyItemType = 72;
constexpr u32 kFreeItemType = 73;
// Tuning: the squared reach of the anchor.
constexpr u32 kTuningReach = 3488;
// The player's tool (its linked entity): its state (3 holding) and the point it brings the held
// entity to.
constexpr u32 kPlayerTool = 1496;
constexpr u32 kToolState = offsetof(LinkedEntity, mode);
constexpr u32 kToolHoldPoint = offsetof(LinkedEntity, targetPoint);
constexpr s32 kToolHolding = LINK_HOLDING;
// Record member of the occupant's id, the text that clears it; the anchor node; the links fired.
constexpr char16_t kOccupantKey[] = u"socket_item";
constexpr char16_t kClearedText[] = u"-";
constexpr char16_t kAnchorName[] = u"socket_anchor";
constexpr char16_t kOutputName[] = u"on_insert";
constexpr u32 kTextType = 14, kKeyType = 13;

void store_vtables(Entity& e) {
    ent::install_tables(gaddr(&e), vt_ItemSocket, vt_ItemSocketMotionState, vt_ItemSocketPointEvents,
                        vt_ItemSocketIntervalEvents);
}

bool socket_item(u32 e) {
    const u32 t = e ? E(e).typeId : 0;
    return t == kKeyItemType || t == kFreeItemType;
}

// The socket's record member of the occupant's id, created with the record when absent; 0 when
// the world keeps no save slot.
u32 occupant_member(u32 self, DocCursor& record, u32 type, u32 extra, u32 sp) {
    record = DocCursor{0, -1, -1, 0};
    const u32 world = E(self).world;
    if (!world || !ref<GameWorld>(world).saveSlot.ptr.obj) return 0;
    f_0017fbdc(gaddr(&record), self, 1, 0, sp);
    if (!gd::valid(record)) return 0;
    cu::LocalText key(kOccupantKey, sp);
    u32 pair[2] = {type, extra};
    return lo32(f_0033bc80(gaddr(&record), key.addr(), gaddr(pair), 0, sp));
}

}  // namespace

// Constructor (object, world, type id, 0) -> object: no model and no body of its own.
GUEST_FN(f_00130da0) {
    f_0017d198(r0, r1, r2, r3, sp);
    ref<u32>(r0 + kOccupant) = 0;
    ref<u32>(r0 + kAnchor) = 0;
    store_vtables(E(r0));
    f_00178014(r0, EF_NO_MODEL | EF_NO_BODY, 1, 0, sp);
    return ret(r0);
}

// Destructor and deleting destructor, with their adjusting entries.
GUEST_FN(f_00130d64) {
    store_vtables(E(r0));
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00130d5c) { return f_00130d64(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00130e04) { return ent::destroy_and_free(f_00130d64, r0, sp); }
GUEST_FN(f_00130dfc) { return f_00130e04(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id).
GUEST_FN(f_00130d2c) { return ret(r1 == kClassId || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Build: the entity's.
GUEST_FN(f_00130d58) { return f_0017f5f8(r0, r1, r2, r3, sp); }

// Anchor transform (out 16 floats, socket) -> 1 when the socket has an anchor node; the node is
// looked up once below the placed model. Without one the output is left alone.
GUEST_FN(f_001310f8) {
    const u32 out = r0, self = r1;
    u32& anchor = ref<u32>(self + kAnchor);
    if (!anchor) {
        const u32 placement = E(self).placement.ptr.obj;
        const u32 model = placement ? ref<u32>(placement + PLACEMENT_MODEL) : 0;
        if (model) {
            cu::LocalText name(kAnchorName, sp);
            anchor = lo32(f_00058e54(name.addr(), model, 0, 0, sp));
        }
    }
    if (!anchor) return ret(0);
    f_0005c1bc(out, anchor, 0, 0, sp);
    return ret(1);
}

// Per-frame update (socket, dt): takes in or lets go of the item the player's tool holds.
GUEST_FN(f_0013120c) {
    const u32 self = r0;
    f_0017a8d0(self, r1, r2, r3, sp);
    u32& occupant = ref<u32>(self + kOccupant);
    // An occupant that left the world is no longer in the socket.
    if (occupant && !ent::live(occupant)) occupant = 0;
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player || !(lo32(f_00187528(player, 0, 0, 0, sp)) & 0xFF)) return ret(self);
    const u32 held = lo32(f_00187540(player, 0, 0, 0, sp));
    if (!socket_item(held)) return ret(self);
    const u32 tool = ref<SharedSlot>(player + kPlayerTool).ptr.obj;
    if (!tool || ref<s32>(tool + kToolState) != kToolHolding) return ret(self);
    if (occupant && held != occupant) return ret(self);
    float m[16];
    if (!(lo32(f_001310f8(gaddr(m), self, 0, 0, sp)) & 0xFF)) return ret(self);
    const float* hold = ptr<float>(tool + kToolHoldPoint);
    const float dx = hold[0] - m[12], dy = hold[1] - m[13], dz = hold[2] - m[14];
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float reach = ent::tuning(kTuningReach, sp);
    DocCursor record{};
    if (occupant) {
        if (!(d2 > reach)) return ret(self);
        f_00130878(occupant, 0, 0, 0, sp);
        occupant = 0;
        if (const u32 storage = occupant_member(self, record, kTextType, 2, sp))
            store16(storage, kClearedText[0]);
        return ret(self);
    }
    if (!(d2 <= reach)) return ret(self);
    f_00130878(held, 1, 0, 0, sp);
    if (const u32 body = E(held).body.ptr.obj) {
        GuestTransform t{};
        std::memcpy(&t, m, sizeof t);
        body_set_transform(body, gaddr(&t));
    }
    occupant = held;
    if (const u32 storage = occupant_member(self, record, kKeyType, 0, sp)) {
        const u32 id = lo32(f_0017fa34(held, 1, 0, 0, sp));
        u32 pair[2] = {kKeyType, 0};
        f_00344c18(record.document, storage, gaddr(pair), id, sp);
    }
    if (E(held).typeId == kFreeItemType) return ret(self);
    f_0018f1a4(player, 0, 0, 0, sp);
    cu::LocalText output(kOutputName, sp);
    SharedPtr none{};
    ent::shared_empty(none, sp);
    f_0017d5f0(self, output.addr(), gaddr(&none), 0, sp);
    shared_release(none, sp);
    f_0017863c(self, 0, 0, 0, sp);
    return ret(self);
}

// Load (socket): the entity's, then the occupant named by the saved id, when it is a socket item
// (a saved id of any other entity is ignored).
GUEST_FN(f_00130e48) {
    const u32 self = r0;
    f_0017fcf8(self, 0, 0, 0, sp);
    if (!ent::has_record(self, sp)) return ret(self);
    DocCursor record{};
    f_0017fbdc(gaddr(&record), self, 0, 0, sp);
    cu::LocalText key(kOccupantKey, sp);
    if (!(lo32(f_0033be6c(gaddr(&record), key.addr(), 0, 0, sp)) & 0xFF)) return ret(self);
    cu::LocalText none(u"", sp);
    WString saved{};
    f_0009b5f4(gaddr(&saved), gaddr(&record), key.addr(), none.addr(), sp);
    SharedPtr found{};
    f_0021e900(gaddr(&found), E(self).world, gaddr(&saved), 0, sp);
    ref<u32>(self + kOccupant) = socket_item(found.obj) ? found.obj : 0;
    shared_release(found, sp);
    cu::wstr_free(saved, sp);
    return ret(self);
}
