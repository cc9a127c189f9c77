// The animated set piece that takes the player along (type 104): when the start event of its
// placement arrives, the player is moved onto the set piece's body, its body is switched on and
// it starts a scripted sequence; while that runs the player asks the set piece for the
// transform of its anchor node. The set piece plays fixed clips on itself on request and on a
// named point event of its animation.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 33 is the update, slot 44 plays a clip on the model, slot 45 does nothing, slot 46 plays
// the requested clip, slot 89 answers the placement's text events.
GUEST_TABLE(vt_PlayerSequence, f_00110704, f_0011079c, f_00137b98, f_00110610, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00110bac, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001106d4, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_0011063c, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00110b74);
GUEST_TABLE(vt_PlayerSequenceMotionState, f_001106fc, f_00110794, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_PlayerSequencePointEvents, f_00110684);
GUEST_TABLE(vt_PlayerSequenceIntervalEvents, f_00110660, f_0011066c, f_00110678);

static_assert(sizeof(vt_PlayerSequence) / 4 == EntitySlot::Count);

namespace {

constexpr s32 kWaiting = 0, kStarted = 1, kFinished = 2;
// The rigid body's world transform.
constexpr u32 kBodyTransform = 4;

constexpr char16_t kModel[] = u"sequence";
constexpr char16_t kIdleClip[] = u"idle";
constexpr char16_t kRequestedClip[] = u"action";
constexpr char16_t kPointEvent[] = u"shake";
constexpr char16_t kPointEventClip[] = u"shake";
constexpr char16_t kStartEvent[] = u"sequence_start";
constexpr char16_t kPlayerSequence[] = u"ride";
constexpr char16_t kAnchorNode[] = u"anchor";
constexpr char16_t kLinkKey[] = u"on_finish";

PlayerSequenceEntity& P(u32 e) { return ref<PlayerSequenceEntity>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_PlayerSequence, vt_PlayerSequenceMotionState, vt_PlayerSequencePointEvents,
                        vt_PlayerSequenceIntervalEvents);
}

// Clips go to the play-clip operation as terminated UTF-16 text.
uint64_t play(u32 self, const char16_t* clip, u32 sp) {
    return vcall(self, EntitySlot::PlayClip, gaddr(clip), 0, 0, sp);
}

}  // namespace

// Constructor (object, world, type id, word) -> object: waiting, its body left out of the world.
GUEST_FN(f_00110740) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    P(self).mode = kWaiting;
    store_vtables(self);
    f_00178014(self, EF_BODY_NOT_ADDED, 1, 0, sp);
    return ret(self);
}

// Destructor and deleting destructor, with their adjusting entries.
GUEST_FN(f_00110704) {
    store_vtables(r0);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001106fc) { return f_00110704(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0011079c) { return ent::destroy_and_free(f_00110704, r0, sp); }
GUEST_FN(f_00110794) { return f_0011079c(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own id and the entity's.
GUEST_FN(f_00110610) { return ret(r1 == PLAYER_SEQUENCE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Build (object, placement object): the entity's, waiting, the model loaded and idling.
GUEST_FN(f_00110bac) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    f_001108e4(self, u32(kWaiting), 0, 0, sp);
    if (const u32 holder = E(self).model.ptr.obj) {
        cu::LocalText model(kModel, sp);
        f_0005f200(holder, model.addr(), 0, 0, sp);
    }
    play(self, kIdleClip, sp);
    return ret(self);
}

// Per-frame update (object, dt, word): the entity's and slot 45.
GUEST_FN(f_001106d4) {
    f_0017a8d0(r0, r1, r2, r3, sp);
    vcall(r0, EntitySlot::StationOperation, r1, r2, r3, sp);
    return ret(r0);
}

// Placement text event (object, event text): the start event starts the sequence.
GUEST_FN(f_00110b74) {
    if (!(lo32(f_000474b4(r1, gaddr(kStartEvent), 0, 0, sp)) & 0xFF)) return ret(0);
    f_001108e4(r0, u32(kStarted), 0, 0, sp);
    return ret(r0);
}

// Point event (listener, event record, player): the named event plays its clip.
GUEST_FN(f_0011068c) {
    cu::LocalText event(kPointEvent, sp);
    if (!cu::wstr_equal(r1, event.addr(), sp)) return ret(0);
    return play(r0, kPointEventClip, sp);
}
GUEST_FN(f_00110684) { return f_0011068c(r0 - 8, r1, r2, r3, sp); }

// Requested clip (object).
GUEST_FN(f_0011063c) {
    play(r0, kRequestedClip, sp);
    return ret(r0);
}

// Interval events: none are answered.
GUEST_FN(f_00110668) { return ret(r0, r1); }
GUEST_FN(f_00110674) { return ret(r0, r1); }
GUEST_FN(f_00110680) { return ret(r0, r1); }
GUEST_FN(f_00110660) { return f_00110668(r0 - 12, r1, r2, r3, sp); }
GUEST_FN(f_0011066c) { return f_00110674(r0 - 12, r1, r2, r3, sp); }
GUEST_FN(f_00110678) { return f_00110680(r0 - 12, r1, r2, r3, sp); }

// Set mode (object, mode): started moves the player onto the body and starts its sequence;
// finished tells the links, marks the set piece gone and removes it.
GUEST_FN(f_001108e4) {
    const u32 self = r0;
    const s32 mode = s32(r1);
    P(self).mode = mode;
    if (mode == kStarted) {
        const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
        const u32 body = E(self).body.ptr.obj;
        if (!player) return ret(self);
        if (body) {
            f_0017edf8(player, body + kBodyTransform, 0, 0, sp);
            f_0017802c(player, 0, 0, 0, sp);
            f_0017b4c0(player, 0, 0, 0, sp);
        }
        cu::LocalText seq(kPlayerSequence, sp);
        f_0019860c(player, seq.addr(), 0, 0, sp);
    } else if (mode == kFinished) {
        scripted::register_links(self, kLinkKey, sp);
        f_0017fb08(self, 0, 0, 0, sp);
        vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
    }
    return ret(self);
}

// Anchor transform (out, object): the anchor node of the placement model relative to the scene
// root; the identity when the placement, its model or the anchor is missing.
GUEST_FN(f_001107e0) {
    const u32 out = r0, self = r1;
    ref<GuestTransform>(out) = ent::identity();
    const u32 node = scripted::find_in_model(self, kAnchorNode, 1, sp);
    const u32 world = E(self).world;
    if (node && world) f_0005c330(out, node, ref<GameWorld>(world).sceneWorld, 0, sp);
    return ret(out);
}
