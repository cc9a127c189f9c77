// The moving platform (types 12 and 14): a lift or a car that carries the player between its
// stops. Type 12 travels vertically at a constant speed between type-13 stops; type 14 travels
// along x between type-15 stops, eases in and out, waits for the stop's gate to close and moves
// the navigation nodes on its deck. A platform whose model has its own barrier closes it before
// leaving, lets its light pulse out on arrival and opens it again.
#include <cmath>

#include "game/camera/culling/culling_layout.h"
#include "game/camera/utility_support.h"
#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 30, which the build calls with 1, is the empty operation that the prop and item tables
// hold there (no class of this table overrides it). Slot 6 (contact), 7 (carries) and 16 answer
// true; slot 26 collects the stops once the level's entities exist; slot 32 hands the owned
// object back; slot 33 is the hotspot's update and slot 34 the platform's own step; slot 58 the
// widened bounds; slot 95 the variant query and slot 96 the refresh. Slots 84 and 85 (the state
// value's change and computation) are the empty operations: the platform's state value comes
// from its light pulse.
GUEST_TABLE(vt_MovingPlatform, f_00128410, f_001284a4, f_00125a78, f_00127e24, f_00137b98, f_00137b98,
            f_00127e60, f_00127e68, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00127e84, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_0012a82c, f_0012b328, f_00129ad0, f_0017fc70, f_00137b98, f_00137b98,
            f_00137bcc, f_0017cbe0, f_001282b0, f_001281e4, f_0012a184, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001281e8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127f9c, f_00125dc4, f_0012992c,
            f_00178008, f_00127e70, f_00128ac8);
GUEST_TABLE(vt_MovingPlatformMotionState, f_00128408, f_0012849c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_MovingPlatformPointEvents, f_00137bcc);
GUEST_TABLE(vt_MovingPlatformIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// The animation listener at +484: destructor slots, then the clip-end notification.
GUEST_TABLE(vt_MovingPlatformListener, 0, 0, f_00129f84);

namespace {

constexpr u32 kClassId = 882012;
constexpr u32 kSlots = 97;
// A table entry's position is its slot number, so one entry too many or too few would shift every
// later slot. This check turns such a slip into a compile error.
static_assert(sizeof(vt_MovingPlatform) / 4 == kSlots);
constexpr u32 kVariantType = 14;
constexpr u32 kStopType = 13, kVariantStopType = 15;

// A guest vector of 4-byte pointers. The fields are byte addresses, so the element count is (end -
// begin) / 4, and an empty vector that owns no storage has all three at 0.
struct PtrVector {
    u32 begin, end, cap;
};

// Mirrors the object's layout in guest memory, where fields are reached by byte offset. The pad
// members hold the offsets in place: a 12-byte vector at +572 and one pad word put `current` at
// +588.
struct MovingPlatform {
    HotspotEntity base;
    // The animation player is given the address of this field as its listener, so a notification
    // arrives with self + 484 and has to be moved back by 484.
    u32 listenerVtable;   // +484
    // 0 rests at a stop; 1 waits for the light pulse to stop running; 2 opens the platform's own
    // barrier or waits for the stop's gate to close; 3 closes the own barrier; 4 travels without
    // the player's camera setting; 5 travels with it. f_00129364 makes the changes, because each
    // entry has side effects.
    s32 state;            // +488
    // The travelling state, 4 or 5, to enter once the barrier's closing clip has ended. The send
    // writes it before it enters state 3.
    s32 afterBarrier;     // +492
    // Milliseconds spent in the current state: each entry zeroes it and each step adds its elapsed
    // time.
    s32 stateTime;        // +496
    // Raised on entering state 4 or 5 and cleared by the first travelling step, so the departure
    // sound plays once per journey.
    u8 departurePending;  // +500
    u8 pad0[3];
    // This and the five node fields below may be 0 when the model has no such node, so they are
    // tested before use.
    u32 lampNode;   // +504
    u32 nodeB;      // +508
    u32 upNode;     // +512
    u32 downNode;   // +516
    u32 readyNode;  // +520
    u32 busyNode;   // +524
    // While set, taps and calls from stops are refused. The send f_001297ec does not test it, so
    // its other callers can still start a journey.
    u8 locked;      // +528
    u8 pad1[3];
    // Position of the stop being travelled to, copied on entering state 4 or 5. An index outside
    // the list leaves the old value in place.
    Vec4 target;             // +532
    // Built from the collision meshes alone; it leaves the deck open to walk on and off.
    SharedSlot restShape;    // +548
    // Built from the collision meshes and the barrier meshes together, for the times when the deck
    // has to be closed.
    SharedSlot travelShape;  // +560
    // Stop entities in ascending order along the travel axis. The save stores an index into this
    // list, so a change in the ordering would change what existing saves mean.
    PtrVector stops;         // +572
    u32 pad2;
    // Index of the stop where the platform rests or to which it is heading. It is -1 when no stop
    // was found at the platform's position.
    s32 current;      // +588
    // Index of the stop being left; equal to `current` at rest. The pair gives the direction:
    // previous 0 and current 2 means upwards.
    s32 previous;     // +592
    // Links and nodes point into the world's navigation graph. The platform owns the arrays but
    // not the elements.
    PtrVector links;  // +596
    u32 pad3;
    PtrVector nodes;  // +612
    u32 pad4;
    // 0 when there is none. Each step copies the platform's bounds into it, and the removal hands
    // it back to the world.
    u32 owned;       // +628
    // Set by the build when a direct child of the model's root is named exactly "barrier". It
    // selects the states that open and close a barrier and the light pulse.
    u8 special;      // +632
    u8 barrierOpen;  // +633
    u8 pad5[2];
    TimeCounter pulse;  // +636
};
// A field added or resized without adjusting its neighbours fails here instead of silently moving
// the ones behind it.
static_assert(offsetof(MovingPlatform, listenerVtable) == 484 && offsetof(MovingPlatform, locked) == 528 &&
              offsetof(MovingPlatform, target) == 532 && offsetof(MovingPlatform, restShape) == 548 &&
              offsetof(MovingPlatform, travelShape) == 560 && offsetof(MovingPlatform, stops) == 572 &&
              offsetof(MovingPlatform, current) == 588 && offsetof(MovingPlatform, links) == 596 &&
              offsetof(MovingPlatform, nodes) == 612 && offsetof(MovingPlatform, owned) == 628 &&
              offsetof(MovingPlatform, special) == 632 && offsetof(MovingPlatform, pulse) == 636 &&
              sizeof(MovingPlatform) == 652);

// Stop fields: its platform and its closed gate.
constexpr u32 kStopOwner = 508;
// A nonzero byte at this offset tells a waiting platform that it may leave.
constexpr u32 kStopGateClosed = 512;
// Navigation records: a node's position, a link's ends and enabled byte.
constexpr u32 kNodePosition = 40;
constexpr u32 kLinkEnabled = 8;
// The animation player's listener word.
constexpr u32 kPlayerListener = 120;
// A nonzero word here in the placement record makes the platform start locked.
constexpr u32 kPlacementLocked = 248;

// Tuning record.
constexpr u32 kTuningReady = 3380, kTuningBusy = 3384, kTuningRange = 3552, kTuningSpeed = 3556;
constexpr u32 kTuningPulsePeriod = 3560, kTuningPulseBase = 3564;
// Used by type 14 alone; type 12 takes the constant kTuningSpeed.
constexpr u32 kTuningTopSpeed = 3568, kTuningEaseDistance = 3572, kTuningMinSpeed = 3576;
constexpr u32 kTuningCameraIdle = 508, kTuningCameraCarrying = 509;

// Library data of the class.
constexpr float kInitialTarget = 0.0f;
constexpr float kBoundsSide = 0.0f, kBoundsAbove = 2.5f, kBoundsBelow = -0.5f;
constexpr float kFacingScale = 1.0f, kFacingMin = 0.0f;
constexpr float kPulseTop = 1.0f, kPulseScale = 255.0f;
// The wide tolerance decides which stops belong to the platform's line of travel, the narrow one
// whether the platform stands at a stop.
constexpr float kAlignTolerance = 0.5f, kStopTolerance = 0.1f;
constexpr float kDeckNodeW = 1.0f;
// The move's arrival distance: 0 makes the move step the body itself each frame (a distance
// would only set a velocity, which the library does not apply to the platform's massless body).
constexpr float kArriveDistance = 0.0f;
constexpr float kNearbyDistance = 2.0f;
constexpr s32 kPulseCurve = 14;
constexpr u32 kClipFlags = 16;
// Has to exceed the length of both barrier clips, otherwise the jump to the final pose would end
// partway.
constexpr s32 kBarrierSkipMs = 10000;

constexpr char16_t kAnimatedName[] = u"platform_animated";
constexpr char16_t kLampName[] = u"platform_lamp";
constexpr char16_t kNodeBName[] = u"platform_wheels";
constexpr char16_t kUpName[] = u"platform_up";
constexpr char16_t kDownName[] = u"platform_down";
constexpr char16_t kReadyName[] = u"platform_ready";
constexpr char16_t kBusyName[] = u"platform_busy";
constexpr char16_t kCollisionName[] = u"platform_collision";
constexpr char16_t kBarrierName[] = u"platform_barrier";
constexpr char16_t kSpecialName[] = u"barrier";
constexpr char16_t kLinkName[] = u"on_move";
constexpr char16_t kBarrierOpenClip[] = u"barrier_open";
constexpr char16_t kBarrierCloseClip[] = u"barrier_close";
constexpr char16_t kArrivalSound[] = u"lift_arrive";
constexpr char16_t kVariantArrivalSound[] = u"car_arrive";
constexpr char16_t kVariantSettleSound[] = u"car_settle";
constexpr char16_t kSettleSound[] = u"lift_settle";
constexpr char16_t kVariantTravelSound[] = u"car_travel";
constexpr char16_t kTravelSound[] = u"lift_travel";
constexpr char16_t kVariantDepartSound[] = u"car_depart";
constexpr char16_t kDepartSound[] = u"lift_depart";
constexpr char16_t kBarrierOpenSound[] = u"barrier_open";
constexpr char16_t kBarrierCloseSound[] = u"barrier_close";
constexpr char16_t kAutoLevelA[] = u"level_lift_a";
constexpr char16_t kAutoLevelB[] = u"level_lift_b";
// Keys of the platform's saved record, shared by the writers and the load. A changed text would
// leave the values in existing saves unread.
constexpr char16_t kIndexKey[] = u"stop";
constexpr char16_t kLockKey[] = u"locked";
constexpr char16_t kBarrierKey[] = u"barrier";
constexpr char16_t kMovingKey[] = u"moving";

MovingPlatform& P(u32 e) { return ref<MovingPlatform>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_MovingPlatform, vt_MovingPlatformMotionState, vt_MovingPlatformPointEvents,
                        vt_MovingPlatformIntervalEvents);
    P(e).listenerVtable = gaddr(vt_MovingPlatformListener);
}

// The answer is a boolean in the low byte, so the rest of the returned word is masked off.
bool variant(u32 e, u32 sp) { return lo32(vcall(e, HotspotSlot::VariantQuery, 0, 0, 0, sp)) & 0xFF; }
// State 2 counts as moving, so the stop and the navigation links are already off while a gate
// closes. States 1 and 3 do not count.
bool moving_state(s32 s) { return s == 2 || s == 4 || s == 5; }
bool busy(u32 e) { return P(e).locked || E(e).nestCount > 0; }
u32 stop_count(u32 e) { return (P(e).stops.end - P(e).stops.begin) / 4; }
// Does no range check: the index must come from a loop over stop_count or have passed valid_stop.
u32 stop_at(u32 e, s32 i) { return ref<u32>(P(e).stops.begin + 4 * u32(i)); }
// Covers the -1 that the position search gives when it finds no stop, as well as a saved index
// beyond the list.
bool valid_stop(u32 e, s32 i) { return i >= 0 && u32(i) < stop_count(e); }

void set_shape(u32 e, SharedPtr& shape, u32 sp) { f_00178598(e, gaddr(&shape), 0, 0, sp); }

// A travelling platform moves its body itself, step by step. The library moves a static body
// only where it is put and lets what rests on it fall asleep or sink through; as a kinematic
// body that never sleeps, it hands its motion to what it carries.
void move_as_kinematic(u32 e) {
    const u32 body = E(e).body.ptr.obj;
    if (!body) return;
    // The flag is added to those already set, so the body's other collision flags survive.
    body_set_collision_flags(body, body_collision_flags(body) | btCollisionObject::CF_KINEMATIC_OBJECT);
    body_force_activation_state(body, DISABLE_DEACTIVATION);
}

u32 find(u32 model, const char16_t* name, u32 sp) {
    if (!model) return 0;
    cu::LocalText n(name, sp);
    return lo32(f_00058e54(n.addr(), model, 0, 0, sp));
}

// The clip name goes over as a bare UTF-16 address, unlike the sound and node names, which are
// wrapped in a string object first.
void play_clip(u32 e, const char16_t* name, u32 sp) {
    vcall(e, EntitySlot::PlayClip, gaddr(name), kClipFlags, 0, sp);
}
void play_sound(u32 e, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    f_0017e1e8(e, n.addr(), 0, 0, sp);
}
// Passes just the name, with no entity or position, so the sound is not tied to the place where
// the platform is.
void listener_sound(const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    f_001c9edc(gaddr(&n.s), 0, 0, 0, sp);
}
// Keeps a looping sound going: starts it again, as the entity's own current sound, when none
// plays.
void keep_sound(u32 e, const char16_t* name, u32 sp) {
    // The travelling states come through here on each step; without the test for a sound still
    // playing, the loop would start anew every frame.
    const u32 h = E(e).sound.ptr.obj;
    if (h && (lo32(f_001c6c68(h, 0, 0, 0, sp)) & 0xFF)) return;
    cu::LocalText n(name, sp);
    f_0017e1e8(e, n.addr(), 0, 1, sp);
}

u32 tuning_word(u32 offset, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }
// The byte is signed and set_camera widens it with its sign, so a stored 0xFF reaches the camera
// as -1 and not as 255.
s8 tuning_byte(u32 offset, u32 sp) { return ref<s8>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

void set_camera(u32 e, u32 tuning_offset, u32 sp) {
    const u32 world = E(e).world;
    if (const u32 camera = world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0)
        f_0003cdac(camera, u32(s32(tuning_byte(tuning_offset, sp))), 0, 0, sp);
}

// The persistent record (created on demand), or an invalid cursor when the world keeps no save.
DocCursor record(u32 e, bool create, u32 sp) {
    DocCursor c{0, -1, -1, 0};
    const u32 world = E(e).world;
    if (!world || !ref<GameWorld>(world).saveSlot.ptr.obj) return c;
    f_0017fbdc(gaddr(&c), e, create ? 1 : 0, 0, sp);
    return c;
}

// Creates the record when needed. Without a save slot the cursor is invalid and the call does
// nothing, so callers need not check first.
void save_bool(u32 e, const char16_t* key, bool value, u32 sp) {
    DocCursor c = record(e, true, sp);
    if (!gd::valid(c)) return;
    cu::LocalText k(key, sp);
    const u8 byte = value ? 1 : 0;
    f_00128634(gaddr(&c), k.addr(), gaddr(&byte), 0, sp);
}

Vec4 position(u32 e, u32 sp) {
    const GuestVector g = ent::position(e, sp);
    return {g.v[0], g.v[1], g.v[2], g.v[3]};
}

// Four words, two corners and a last word: 16 + 16 + 16 + 4 = 52 bytes. The corners' addresses go
// straight to the navigation queries, so their places within the box matter.
struct Box {
    u32 words[4];
    Vec4 lo, hi;
    u32 tail;
};
static_assert(sizeof(Box) == 52);

// Called through the table by hand because the result's address goes first and the object second,
// while vcall puts the object first.
Box bounds(u32 e, u32 sp) {
    Box b{};
    call_ind(ref<u32>(ref<u32>(e) + 4 * EntitySlot::Bounds), gaddr(&b), e, 0, 0, sp);
    return b;
}

// Also zeroes the fields, so the vector can be filled again or freed a second time without
// touching the old storage.
void vector_free(PtrVector& v, u32 sp) {
    if (v.begin) cu::global_delete(v.begin, sp);
    v = {};
}

}  // namespace

// ---- construction ----

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_00128694) {
    f_00126384(r0, r1, r2, r3, sp);
    const u32 self = r0;
    // Comes after the base constructor, so that this class's tables are the ones that stay in the
    // object.
    store_vtables(self);
    MovingPlatform& p = P(self);
    p.state = 0;
    p.stateTime = 0;
    p.departurePending = 0;
    p.lampNode = p.nodeB = p.upNode = p.downNode = p.readyNode = p.busyNode = 0;
    p.locked = 0;
    // A real target is written on departure; until then the move has nothing to aim for.
    p.target = {kInitialTarget, kInitialTarget, kInitialTarget, kInitialTarget};
    // Both shapes start as valid empty pointers, because the build replaces each one only when the
    // model has meshes for it.
    ent::shared_empty(p.restShape.ptr, sp);
    ent::shared_empty(p.travelShape.ptr, sp);
    p.stops = p.links = p.nodes = {};
    p.current = p.previous = 0;
    p.owned = 0;
    p.special = p.barrierOpen = 0;
    f_00054a00(self + offsetof(MovingPlatform, pulse), 0, 0, 0, sp);
    return ret(self);
}

// Destructor: the vectors' storage (not their elements), the two shapes, then the hotspot's.
GUEST_FN(f_00128410) {
    const u32 self = r0;
    // Puts this class's tables back first, so that virtual calls made during the teardown resolve
    // to this class.
    store_vtables(self);
    MovingPlatform& p = P(self);
    vector_free(p.nodes, sp);
    vector_free(p.links, sp);
    vector_free(p.stops, sp);
    f_0011339c(self + offsetof(MovingPlatform, travelShape), 0, 0, 0, sp);
    f_0011339c(self + offsetof(MovingPlatform, restShape), 0, 0, 0, sp);
    return f_001270c4(self, 0, 0, 0, sp);
}
GUEST_FN(f_001284a4) { return ent::destroy_and_free(f_00128410, r0, sp); }
// Entry through the motion-state base, which lies 4 bytes into the object; the subtraction
// recovers the platform's own address.
GUEST_FN(f_00128408) { return f_00128410(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0012849c) { return f_001284a4(r0 - 4, 0, 0, 0, sp); }

// ---- small answers ----

GUEST_FN(f_00127e24) { return ret(r1 == kClassId || r1 == kClassId - 1 || r1 == ENTITY_CLASS_ID ? 1 : 0); }
GUEST_FN(f_00127e70) { return ret(E(r0).typeId == kVariantType ? 1 : 0); }
GUEST_FN(f_00127e60) { return ret(1); }
GUEST_FN(f_00127e68) { return ret(1); }
GUEST_FN(f_00127e84) { return ret(1); }
// Moving: closing the gate or travelling.
GUEST_FN(f_00127e8c) { return ret(moving_state(P(r0).state) ? 1 : 0); }

// ---- generic vector instances ----

// Insert (vector, position, pointer to the value) -> the inserted element's address.
GUEST_FN(f_00128844) {
    PtrVector& v = ref<PtrVector>(r0);
    // Read before anything moves: growth frees the old block and the shift overwrites elements,
    // and the pointer may refer to either.
    const u32 value = ref<u32>(r2);
    u32 at = r1;
    if (v.end == v.cap) {
        const u32 n = (v.end - v.begin) / 4;
        // Capacity goes 1, 2, 4, 8 and so on. Inserting at index 1 of a full vector of two takes a
        // 16-byte block, copies both elements and moves the second one up.
        const u32 grown = n ? 2 * n : 1;
        const u32 block = cu::global_new(grown * 4, sp);
        // The position is turned into an index while the old `begin` still holds, then back into
        // an address in the new block.
        const u32 index = (at - v.begin) / 4;
        for (u32 i = 0; i < n; i++) ref<u32>(block + 4 * i) = ref<u32>(v.begin + 4 * i);
        if (v.begin) cu::global_delete(v.begin, sp);
        v.begin = block;
        v.end = block + 4 * n;
        v.cap = block + 4 * grown;
        at = block + 4 * index;
    }
    // Runs from the end downwards; going upwards would copy the first moved element over all those
    // after it.
    for (u32 q = v.end; q > at; q -= 4) ref<u32>(q) = ref<u32>(q - 4);
    ref<u32>(at) = value;
    v.end += 4;
    return ret(at);
}

namespace {
// Copies bare addresses without counting references, so it suits vectors that do not own their
// elements.
void assign_plain(u32 dst, u32 src, u32 sp) {
    PtrVector& d = ref<PtrVector>(dst);
    const PtrVector& s = ref<PtrVector>(src);
    if (dst == src) return;
    const u32 n = (s.end - s.begin) / 4;
    // Existing storage is reused when it is large enough. Otherwise the old block is freed without
    // copying it, since its whole content is about to be replaced.
    if (n > (d.cap - d.begin) / 4) {
        const u32 block = n ? cu::global_new(n * 4, sp) : 0;
        if (d.begin) cu::global_delete(d.begin, sp);
        d.begin = block;
        d.cap = block + 4 * n;
    }
    for (u32 i = 0; i < n; i++) ref<u32>(d.begin + 4 * i) = ref<u32>(s.begin + 4 * i);
    d.end = d.begin + 4 * n;
}
}  // namespace

// Assignment of a vector of plain pointers (destination, source) -> destination.
GUEST_FN(f_00128d5c) {
    assign_plain(r0, r1, sp);
    return ret(r0);
}
GUEST_FN(f_00129248) {
    assign_plain(r0, r1, sp);
    return ret(r0);
}

// Insertion of a range of counted pointers (vector, position, first, last): each copy gains a
// reference through its slot 3.
GUEST_FN(f_00128e78) {
    const u32 vec = r0;
    u32 at = r1;
    // The source range must lie outside the destination vector, because an insertion may free the
    // destination's block while the loop still reads from it.
    for (u32 q = r2; q != r3; q += 4) {
        const u32 obj = ref<u32>(q);
        // The copy's reference is taken here, so whoever owns the destination must release each
        // non-null element later.
        if (obj) vcall(obj, 3, 0, 0, 0, sp);
        u32 value = obj;
        // Continues from the returned address, not from the old one, because growth may have moved
        // the storage. The + 4 keeps the source order.
        at = lo32(f_00128844(vec, at, gaddr(&value), 0, sp)) + 4;
    }
    return ret(vec);
}

// Store a boolean in a record (record cursor, key, pointer to the byte).
GUEST_FN(f_00128634) {
    u32 type[2] = {};
    f_001115c8(gaddr(type), r0, r1, 0, sp);
    const u32 storage = lo32(f_0033bc80(r0, r1, gaddr(type), 0, sp));
    // Passes the address of the caller's byte, which therefore has to stay alive until this
    // returns. Nothing is written when no storage was obtained.
    if (storage) f_00344ae8(ref<DocCursor>(r0).document, storage, gaddr(type), r2, sp);
    return ret(r0);
}

// ---- stops, links and indicators ----

// Index of the stop at the platform's position, -1 when none.
GUEST_FN(f_001282e0) {
    const u32 self = r0;
    const Vec4 p = position(self, sp);
    for (u32 i = 0; i < stop_count(self); i++) {
        const Vec4 s = position(stop_at(self, s32(i)), sp);
        // All three axes must be closer than 0.1. For a platform at height 4.0, a stop at 4.05
        // matches and one at 4.2 does not.
        if (std::fabs(s.x - p.x) < kStopTolerance && std::fabs(s.y - p.y) < kStopTolerance &&
            std::fabs(s.z - p.z) < kStopTolerance)
            return ret(i);
    }
    return ret(u32(-1));
}

// Refresh the stops and the links: the current stop while standing still, and only the shortest
// link (the one between the deck and that stop) enabled.
GUEST_FN(f_001284c0) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    // Read once for the whole refresh, so p.state must already hold the new state when this is
    // called.
    const bool moving = moving_state(p.state);
    for (u32 k = 0; k < stop_count(self); k++)
        f_0012bee4(stop_at(self, s32(k)), s32(k) == p.current && !moving ? 1 : 0, 0, 0, sp);
    u32 best = 0;
    float best_length = 0;
    for (u32 at = p.links.begin; at != p.links.end; at += 4) {
        const u32 link = ref<u32>(at);
        // Every link is switched off first and the winner is switched on after the loop, so a
        // moving platform ends with none enabled.
        ref<u8>(link + kLinkEnabled) = 0;
        if (moving) continue;
        const Vec4& a = ref<Vec4>(ref<u32>(link) + kNodePosition);
        const Vec4& b = ref<Vec4>(ref<u32>(link + 4) + kNodePosition);
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        // Squared lengths order the links just as real lengths do, so no root is needed. Of two
        // equally short links the first one stays.
        const float l = dx * dx + dy * dy + dz * dz;
        if (!best || l < best_length) {
            best = link;
            best_length = l;
        }
    }
    if (best) ref<u8>(best + kLinkEnabled) = 1;
    return ret(self);
}

// Refresh the direction, ready and busy indicators, the lamp, the stops and the links.
GUEST_FN(f_00128974) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    // At rest both indices agree and the arrows show where the platform could go: with three
    // stops, index 0 lights up alone, index 1 both and index 2 down alone. In transit from 2 to 0,
    // previous is greater and only down is lit.
    const s32 n = s32(stop_count(self)), i = p.current, prev = p.previous;
    if (p.upNode) f_003674c0(p.upNode, prev < i || (prev == i && i < n - 1) ? 1 : 0, 0, 0, sp);
    if (p.downNode) f_003674c0(p.downNode, prev > i || (prev == i && i > 0) ? 1 : 0, 0, 0, sp);
    // An unlocked platform in transit lights neither the ready nor the busy node, though its lamp
    // takes the busy colour.
    const bool b = busy(self);
    if (p.readyNode) f_003674c0(p.readyNode, !b && !moving_state(p.state) ? 1 : 0, 0, 0, sp);
    if (p.busyNode) f_003674c0(p.busyNode, b ? 1 : 0, 0, 0, sp);
    if (p.lampNode)
        f_00058cf4(p.lampNode, tuning_word(b || moving_state(p.state) ? kTuningBusy : kTuningReady, sp), 0, 0,
                   sp);
    f_001284c0(self, 0, 0, 0, sp);
    return ret(self);
}
GUEST_FN(f_00128ac8) { return f_00128974(r0, r1, r2, r3, sp); }

// Lock and unlock: saved, and a refresh when the lock changes.
namespace {
void set_lock(u32 self, bool lock, u32 sp) {
    // Saved even when the lock does not change, so the record also states a lock that came from
    // the placement. The refresh is kept for a real change.
    save_bool(self, kLockKey, lock, sp);
    if (bool(P(self).locked) != lock) {
        P(self).locked = lock ? 1 : 0;
        f_00128974(self, 0, 0, 0, sp);
    }
}
}  // namespace
GUEST_FN(f_00128acc) {
    set_lock(r0, true, sp);
    return ret(r0);
}
GUEST_FN(f_00128c14) {
    set_lock(r0, false, sp);
    return ret(r0);
}

// Set the barrier (platform, open): its shape and its clip's final pose at once.
GUEST_FN(f_00127f24) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    const bool open = (r1 & 0xFF) != 0;
    p.barrierOpen = open ? 1 : 0;
    // Open takes the shape without the barrier, closed the one with it, so collision matches the
    // pose shown.
    set_shape(self, open ? p.restShape.ptr : p.travelShape.ptr, sp);
    play_clip(self, open ? kBarrierOpenClip : kBarrierCloseClip, sp);
    const u32 holder = E(self).model.ptr.obj;
    // Plays the clip forward by ten seconds in one go. A clip end reported meanwhile has no effect
    // in state 0, since the listener acts in states 2 and 3.
    if (const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0)
        f_00053d3c(player, u32(kBarrierSkipMs), 0, 0, sp);
    return ret(self);
}

// Move the deck's navigation nodes (platform, pointer to the displacement).
GUEST_FN(f_00127eb0) {
    const u32 self = r0;
    const Vec4 d = ref<Vec4>(r1);
    // The nodes belong to the world's graph and are moved in place, so a path across the deck
    // follows the platform.
    for (u32 at = P(self).nodes.begin; at != P(self).nodes.end; at += 4) {
        Vec4& n = ref<Vec4>(ref<u32>(at) + kNodePosition);
        n.x += d.x;
        n.y += d.y;
        n.z += d.z;
        n.w = kDeckNodeW;
    }
    return ret(self);
}

// ---- states ----

// Enter a state (platform, state).
GUEST_FN(f_00129364) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    // The old state is kept, because leaving a journey and arriving in state 0 both depend on
    // where the platform came from.
    const s32 s = s32(r1), o = p.state;
    const u32 pulse = self + offsetof(MovingPlatform, pulse);
    if (o == 4) f_00054a38(pulse, 0, 0, 0, sp);
    if (o == 5) {
        set_camera(self, kTuningCameraIdle, sp);
        f_00054a38(pulse, 0, 0, 0, sp);
    }
    // Every change of state hides the markers; the step shows them again once the platform rests
    // in state 0.
    p.base.markersEnabled = 0;
    // Set before the switch, because the refreshes called there decide from p.state what to light
    // and enable.
    p.state = s;
    p.stateTime = 0;
    const bool var = variant(self, sp);
    switch (s) {
        case 0:
            // A closed barrier keeps the shape that includes it. Without this test, the build's
            // entry into state 0 would let the player walk through the barrier.
            if (!(p.special && !p.barrierOpen)) set_shape(self, p.restShape.ptr, sp);
            f_00128974(self, 0, 0, 0, sp);
            // The first entry, made by the build from state 0, is no arrival: it plays no sound
            // and writes no save.
            if (o == 1 || o == 2 || o == 4 || o == 5) {
                play_sound(self, var ? kVariantArrivalSound : kArrivalSound, sp);
                DocCursor c = record(self, true, sp);
                // The index is saved on arrival and not on departure, so a save made in transit
                // still names the stop that was left. The load relies on this to repeat the
                // journey.
                if (gd::valid(c)) ps::write_int(c, kIndexKey, p.current, sp);
                if (var) save_bool(self, kMovingKey, false, sp);
            }
            break;
        case 1:
            f_0017e100(self, 0, 0, 0, sp);
            break;
        case 2:
            if (p.special) {
                listener_sound(kBarrierOpenSound, sp);
                play_clip(self, kBarrierOpenClip, sp);
            } else {
                // Addresses the stop being left, which is `previous` by now because the send has
                // already swapped the indices. The step then polls that stop's gate byte.
                if (valid_stop(self, p.previous)) f_0012bc84(stop_at(self, p.previous), 0, 0, 0, sp);
                set_shape(self, p.travelShape.ptr, sp);
            }
            break;
        case 3:
            // The barrier blocks from the first frame of its clip, so nobody can step off while it
            // is still closing.
            set_shape(self, p.travelShape.ptr, sp);
            listener_sound(kBarrierCloseSound, sp);
            play_clip(self, kBarrierCloseClip, sp);
            break;
        case 4:
        case 5:
            // The pulse loops for the length of the journey; the change of state that ends the
            // journey also acts on it.
            if (p.special)
                f_00054a18(pulse, tuning_word(kTuningPulsePeriod, sp), u32(kPulseCurve), TIMER_LOOPING, sp);
            p.departurePending = 1;
            set_shape(self, p.travelShape.ptr, sp);
            move_as_kinematic(self);
            if (s == 5) set_camera(self, kTuningCameraCarrying, sp);
            // The target is fixed here for the whole journey, so the current index must be set
            // before this state is entered.
            if (valid_stop(self, p.current)) p.target = position(stop_at(self, p.current), sp);
            f_00128974(self, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Send to a stop (platform, index, carrying): ignored for the current target and for an index
// outside the list.
GUEST_FN(f_001297ec) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    const s32 i = s32(r1);
    const bool carrying = (r2 & 0xFF) != 0;
    // A platform asked to go where it already is, or is already heading, keeps its state and gives
    // no sound.
    if (i == p.current || !valid_stop(self, i)) return ret(self);
    p.previous = p.current;
    p.current = i;
    // A type-14 platform has to wait for an open gate. The state that waits goes on to state 5 in
    // every case, whatever `carrying` says.
    if (variant(self, sp) && valid_stop(self, p.previous) &&
        !ref<u8>(stop_at(self, p.previous) + kStopGateClosed)) {
        f_00129364(self, 2, 0, 0, sp);
        return ret(self);
    }
    const s32 t = carrying ? 5 : 4;
    if (p.special) {
        // Stored before the change of state, because the end of the closing clip reads it to know
        // which journey to start.
        p.afterBarrier = t;
        // An open barrier has to close first, through state 3; a closed one lets the platform
        // leave at once.
        f_00129364(self, u32(p.barrierOpen ? 3 : t), 0, 0, sp);
    } else {
        f_00129364(self, u32(t), 0, 0, sp);
    }
    return ret(self);
}

// Called by a stop (platform, stop) -> whether the platform comes.
GUEST_FN(f_001298a0) {
    const u32 self = r0;
    if (busy(self)) return ret(0);
    for (u32 k = 0; k < stop_count(self); k++) {
        if (stop_at(self, s32(k)) != r1) continue;
        // Already there or on the way: the stop gets 0, the same answer as for a locked platform
        // or an unknown stop.
        if (s32(k) == P(self).current) return ret(0);
        f_001297ec(self, k, 0, 0, sp);
        return ret(1);
    }
    return ret(0);
}

// Tap reaction: to the next stop, carrying the player.
GUEST_FN(f_0012992c) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    // The test for stops also protects the remainder below from a division by zero.
    if (p.state != 0 || busy(self) || !stop_count(self)) return ret(self);
    if (variant(self, sp)) {
        // Saved before departure, so a save made during the journey tells the load to start it
        // again. Arrival sets it back to false.
        save_bool(self, kMovingKey, true, sp);
        cu::LocalText link(kLinkName, sp);
        SharedPtr none{};
        ent::shared_empty(none, sp);
        f_0017d5f0(self, link.addr(), gaddr(&none), 0, sp);
        shared_release(none, sp);
    }
    // Past the last stop it wraps round: with three stops, 2 goes to 0. An index of -1 also gives
    // 0, so a platform that started away from its stops heads for the first.
    f_001297ec(self, u32(p.current + 1) % stop_count(self), 1, 0, sp);
    return ret(self);
}

// Clip end of the listener at +484 (listener, ...).
GUEST_FN(f_00129f8c) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    // The state tells which clip has ended: 3 plays the closing one and 2 the opening one. In
    // other states the notification is ignored.
    if (p.state == 3) {
        save_bool(self, kBarrierKey, false, sp);
        p.barrierOpen = 0;
        set_shape(self, p.restShape.ptr, sp);
        // The barrier is recorded as closed before this, so the journey begins with matching state
        // and save.
        f_00129364(self, u32(p.afterBarrier), 0, 0, sp);
    } else if (p.state == 2) {
        save_bool(self, kBarrierKey, true, sp);
        p.barrierOpen = 1;
        // State 0 comes after barrierOpen is set, because its entry chooses the open shape by that
        // flag.
        f_00129364(self, 0, 0, 0, sp);
        // An opened barrier ends the platform's service: the lock refuses taps and calls until it
        // is lifted. The entry into state 0 has already refreshed the indicators as unlocked,
        // hence the second refresh.
        if (!p.locked) {
            p.locked = 1;
            f_00128974(self, 0, 0, 0, sp);
        }
    }
    return ret(self);
}
GUEST_FN(f_00129f84) { return f_00129f8c(r0 - 484, r1, r2, r3, sp); }

// ---- lifecycle ----

// Build (platform, placement object).
GUEST_FN(f_0012a82c) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    MovingPlatform& p = P(self);
    f_00178014(self, EF_UPDATE_NEAR_ONLY, 1, 0, sp);
    p.base.range = ent::tuning(kTuningRange, sp);
    const u32 placement = E(self).placement.ptr.obj;
    if (placement && ref<u32>(placement + kPlacementLocked)) p.locked = 1;
    vcall(self, 30, 1, 0, 0, sp);
    const u32 holder = E(self).model.ptr.obj;
    const u32 root = holder ? ref<ModelHolder>(holder).node : 0;
    u32 model = 0;
    if (root && scene::is_a(root, CLASS_GROUP, sp)) {
        const Group& g = ref<Group>(root);
        if (g.children_end != g.children_begin) model = ref<u32>(g.children_begin);
    }
    // Held until the end of the build, because nodes are taken out of the model further down while
    // it is still in use.
    if (model) scene::add_ref(model, sp);
    if (const u32 animated = find(model, kAnimatedName, sp)) {
        // `holder` cannot be 0 here: a node was found, so there was a model, and the model came
        // from the holder.
        const u32 player = ref<ModelHolder>(holder).player.ptr.obj;
        if (player) {
            u32 reference = animated;
            f_00053284(player, gaddr(&reference), holder + offsetof(ModelHolder, definition), 0, sp);
            // From here on the player reports clip ends to f_00129f84; without this the platform
            // would never leave state 3.
            ref<u32>(player + kPlayerListener) = self + offsetof(MovingPlatform, listenerVtable);
        }
    }
    p.lampNode = find(model, kLampName, sp);
    p.nodeB = find(model, kNodeBName, sp);
    p.upNode = find(model, kUpName, sp);
    p.downNode = find(model, kDownName, sp);
    p.readyNode = find(model, kReadyName, sp);
    p.busyNode = find(model, kBusyName, sp);
    f_001269fc(self, 0, 0, 0, sp);
    f_001278a4(self, model, 0, 0, sp);

    PtrVector rest{}, barrier{};
    if (model) {
        cu::LocalText m(kCollisionName, sp), b(kBarrierName, sp);
        f_00058ab0(gaddr(&rest), model, m.addr(), 0, sp);
        f_00058ab0(gaddr(&barrier), model, b.addr(), 0, sp);
    }
    // Appends the collision meshes to the barrier's, so this list becomes the full travel set.
    // `rest` keeps its own references to the same meshes.
    f_00128e78(gaddr(&barrier), barrier.end, rest.begin, rest.end, sp);
    // The shape builder wants at least one mesh.
    if (rest.end != rest.begin) {
        SharedPtr shape{};
        u32 list[2] = {rest.begin, rest.end};
        f_001a5df4(gaddr(&shape), gaddr(list), model, 0, sp);
        ent::shared_replace(p.restShape.ptr, shape, sp);
    }
    if (barrier.end != barrier.begin) {
        SharedPtr shape{};
        u32 list[2] = {barrier.begin, barrier.end};
        f_001a5df4(gaddr(&shape), gaddr(list), model, 0, sp);
        ent::shared_replace(p.travelShape.ptr, shape, sp);
    }
    // The closed shape is the starting point; the entry into state 0 below swaps it for the open
    // one unless the model has a barrier.
    set_shape(self, p.travelShape.ptr, sp);
    E(self).collisionGroup = 1;
    E(self).collisionMask = 0xFEE0;
    // The collision geometry (the barrier's and the deck's, both in the travel set) is not drawn.
    const u32 collision_count = (barrier.end - barrier.begin) / 4;
    for (u32 k = 0; k < collision_count; k++) {
        const u32 n = ref<u32>(barrier.begin + 4 * k);
        // Read before the node is taken out, so that the parent can still be reached and taken out
        // too if that left it without children.
        const u32 parent = ref<u32>(n + offsetof(Node, parent));
        f_000590c4(n, 0, 0, 0, sp);
        if (parent && scene::is_a(parent, CLASS_GROUP, sp)) {
            const Group& g = ref<Group>(parent);
            if (g.children_end == g.children_begin) f_000590c4(parent, 0, 0, 0, sp);
        }
    }
    if (root && scene::is_a(root, CLASS_GROUP, sp)) {
        const Group& g = ref<Group>(root);
        for (u32 at = g.children_begin; at != g.children_end; at += 4)
            if (const u32 child = ref<u32>(at)) {
                const SceneWString& name = ref<Object3D>(child).name;
                const u32 n = gd::length(kSpecialName);
                // Lengths are compared first, in 2-byte characters, so "barrier_open" does not
                // match. Both length and letters have to agree.
                bool same = (name.end - name.begin) / 2 == n;
                for (u32 k = 0; same && k < n; k++)
                    same = ref<char16_t>(name.begin + 2 * k) == kSpecialName[k];
                if (same) p.special = 1;
            }
    }
    // Must follow the search above, because the entry into state 0 reads `special` to choose the
    // shape.
    f_00129364(self, 0, 0, 0, sp);
    // Each list drops its own references. With two collision meshes and one barrier mesh, `rest`
    // releases two and `barrier` three, the two shared meshes being counted once in each.
    for (u32 at = rest.begin; at != rest.end; at += 4) scene::release(ref<u32>(at), sp);
    for (u32 at = barrier.begin; at != barrier.end; at += 4) scene::release(ref<u32>(at), sp);
    if (rest.begin) cu::global_delete(rest.begin, sp);
    if (barrier.begin) cu::global_delete(barrier.begin, sp);
    if (model) scene::release(model, sp);
    return ret(self);
}

// Collect the stops once the level's entities exist, then the navigation links and nodes.
GUEST_FN(f_00129ad0) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    const u32 world = E(self).world;
    if (!world) return ret(self);
    const bool var = variant(self, sp);
    const u32 stop_type = var ? kVariantStopType : kStopType;
    const Vec4 at = position(self, sp);
    const ObjectVector& list = ref<GameWorld>(world).allEntities;
    // The list's entries are 12 bytes each, with the entity's address in the first word.
    for (u32 q = list.begin; q != list.end; q += 12) {
        const u32 s = ref<u32>(q);
        if (!s || E(s).typeId != stop_type) continue;
        const Vec4 sp_ = position(s, sp);
        // A stop must match on the two axes the platform does not travel along. For a lift at x
        // 10, a stop at x 10.3 is taken and one at 10.6 is not, whatever its height.
        const bool aligned =
            var ? std::fabs(sp_.y - at.y) < kAlignTolerance && std::fabs(sp_.z - at.z) < kAlignTolerance
                : std::fabs(sp_.x - at.x) < kAlignTolerance && std::fabs(sp_.z - at.z) < kAlignTolerance;
        if (!aligned) continue;
        const float key = var ? sp_.x : sp_.y;
        u32 pos = p.stops.begin;
        // Finds the first stop that lies further along and inserts before it. Heights met in the
        // order 0, 6, 3 end up as 0, 3, 6; equal ones keep the order of the entity list.
        for (; pos != p.stops.end; pos += 4) {
            const Vec4 o = position(ref<u32>(pos), sp);
            if ((var ? o.x : o.y) > key) break;
        }
        u32 value = s;
        f_00128844(self + offsetof(MovingPlatform, stops), pos, gaddr(&value), 0, sp);
        ref<u32>(s + kStopOwner) = self;
    }
    // Needs the complete, sorted list, as an index found earlier could be shifted by a later
    // insertion.
    if (stop_count(self)) p.current = p.previous = s32(lo32(f_001282e0(self, 0, 0, 0, sp)));
    Box b = bounds(self, sp);
    const u32 graph = world + offsetof(GameWorld, navGraph);
    PtrVector found{};
    f_001a1b5c(gaddr(&found), graph, gaddr(&b.lo), gaddr(&b.hi), sp);
    // The result is copied, then freed and zeroed, so that `found` can take the second query.
    assign_plain(self + offsetof(MovingPlatform, links), gaddr(&found), sp);
    vector_free(found, sp);
    f_001a1f08(gaddr(&found), graph, gaddr(&b.lo), gaddr(&b.hi), sp);
    assign_plain(self + offsetof(MovingPlatform, nodes), gaddr(&found), sp);
    vector_free(found, sp);
    f_00128974(self, 0, 0, 0, sp);
    if (!p.special) return ret(self);
    b = bounds(self, sp);
    if (const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp))) {
        const u32 pp = lo32(vcall(player, EntitySlot::GetPosition, 0, 0, 0, sp));
        // A player already on the deck would be shut in by the closed barrier, so it is set open
        // at once, and the automatic departure below is skipped.
        if (lo32(f_00041db8(gaddr(&b), pp, 0, 0, sp)) == BOX_INSIDE) {
            f_00127f24(self, 1, 0, 0, sp);
            return ret(self);
        }
    }
    const WString& level = ref<GameWorld>(world).levelName;
    if (gd::equals(level, kAutoLevelA) || gd::equals(level, kAutoLevelB)) {
        // In these two levels the platform sets off by itself for the stop at index 1, carrying
        // the player, as long as the save holds no record of it.
        if (!gd::valid(record(self, false, sp))) f_001297ec(self, 1, 1, 0, sp);
    }
    return ret(self);
}

// Per-frame update: the hotspot's.
GUEST_FN(f_001281e4) { return f_001261e8(r0, r1, r2, r3, sp); }

// Per-frame step (platform, elapsed ms).
GUEST_FN(f_0012a184) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    const s32 dt = s32(r1);
    p.stateTime += dt;
    const u32 holder = E(self).model.ptr.obj;
    // A clip end reported during this call changes p.state before the switch below reads it.
    if (const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0)
        f_00053d3c(player, r1, 0, 0, sp);
    const u32 world = E(self).world;
    const s32 now = world ? ref<GameWorld>(world).elapsedTime : 0;
    if (p.lampNode) f_00368574(p.lampNode, u32(now), 0, 0, sp);
    if (p.nodeB) f_00368574(p.nodeB, u32(now), 0, 0, sp);

    const u32 pulse = self + offsetof(MovingPlatform, pulse);
    if (p.pulse.flags & TIMER_RUNNING) {
        f_00054a68(pulse, r1, 0, 0, sp);
        const float e = asf(lo32(f_00055744(pulse, 0, 0, 0, sp)));
        const float b = ent::tuning(kTuningPulseBase, sp);
        // Brightness runs from the base to full. With a base of 0.5 and a curve value of 0.5 it is
        // 0.75 * 255 = 191.25, so 191, and the grey is 0xFFBFBFBF.
        const float lf = ((kPulseTop - b) * e + b) * kPulseScale;
        // Written as a negated comparison so that a value that is not a number also becomes 0
        // instead of reaching the integer conversion.
        const u32 l = !(lf > 0) ? 0 : lf >= 255.0f ? 255 : u32(lf);
        Vec4 at = position(self, sp);
        const u32 light = lo32(f_0021b700(world, gaddr(&at), 0, 0, sp));
        const u32 grey = 0xFF000000u | l << 16 | l << 8 | l;
        f_0017824c(self, lo32(f_002308c8(light, grey, 0, 0, sp)), 0, 0, sp);
    } else {
        f_0017d0d4(self, 0, 0, 0, sp);
    }
    const bool var = variant(self, sp);
    switch (p.state) {
        case 0: {
            const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
            // Recomputed on every step: the markers need a free platform and a player whose ground
            // value equals the platform's.
            p.base.markersEnabled =
                !busy(self) && player &&
                        E(player).groundValue == s32(lo32(vcall(self, EntitySlot::GroundValue, 0, 0, 0, sp)))
                    ? 1
                    : 0;
            break;
        }
        case 1:
            // The settling sound lasts as long as the pulse runs; after that the barrier opens
            // through state 2.
            if (p.pulse.flags & TIMER_RUNNING)
                keep_sound(self, var ? kVariantSettleSound : kSettleSound, sp);
            else
                f_00129364(self, 2, 0, 0, sp);
            break;
        case 2:
            // A type-12 platform with its own barrier is left out here: it leaves state 2 when the
            // opening clip ends.
            if ((!p.special || var) && valid_stop(self, p.previous) &&
                ref<u8>(stop_at(self, p.previous) + kStopGateClosed))
                f_00129364(self, 5, 0, 0, sp);
            break;
        case 4:
        case 5: {
            keep_sound(self, var ? kVariantTravelSound : kTravelSound, sp);
            if (p.departurePending) {
                cu::LocalText n(var ? kVariantDepartSound : kDepartSound, sp);
                Vec4 at = position(self, sp);
                f_001c9ac0(gaddr(&n.s), gaddr(&at), 0, 0, sp);
                p.departurePending = 0;
            }
            // Taken before the move, because both the easing and the displacement of the deck
            // nodes are measured from it.
            const Vec4 from = position(self, sp);
            float v;
            if (var) {
                v = ent::tuning(kTuningTopSpeed, sp);
                const float d = ent::tuning(kTuningEaseDistance, sp);
                auto dist = [&](const Vec4& q) {
                    const float dx = q.x - from.x, dy = q.y - from.y, dz = q.z - from.z;
                    return std::sqrt(dx * dx + dy * dy + dz * dz);
                };
                auto ease = [&](float x) { return asf(lo32(f_00054bb0(fbits(x), 0, 0, 0, sp))); };
                if (d > 0 && valid_stop(self, p.previous)) {
                    const float a = dist(position(stop_at(self, p.previous), sp));
                    // Slows the start. With an ease distance of 4, a platform 1 unit from its last
                    // stop gets the top speed times the eased value of 0.25; beyond 4 units it is
                    // not slowed.
                    if (!(a > d)) v *= ease(a / d);
                }
                const float c = dist(p.target);
                // Slows the end in the same way. Between stops closer than the ease distance both
                // factors apply at once.
                if (d > 0 && !(c > d)) v *= ease(c / d);
                // The floor keeps the platform moving where the easing gives next to nothing, as
                // at the very start, where the distance from the last stop is 0.
                v = std::max(v, ent::tuning(kTuningMinSpeed, sp));
            } else {
                v = ent::tuning(kTuningSpeed, sp);
            }
            const bool arrived = lo32(f_0017bca0(self, r1, fbits(v), self + offsetof(MovingPlatform, target),
                                                 StackArgs(sp, {fbits(kArriveDistance)}).sp)) &
                                 0xFF;
            if (arrived) {
                // Made equal before the change of state, so that the refresh there shows the
                // directions of a platform at rest.
                p.previous = p.current;
                f_00129364(self, p.special && !var ? 1 : 0, 0, 0, sp);
            }
            if (var) {
                const Vec4 to = position(self, sp);
                // The real displacement is used and not speed times time, so the nodes stay on the
                // deck even when the last step is cut short at the stop.
                const Vec4 d{to.x - from.x, to.y - from.y, to.z - from.z, 0};
                f_00127eb0(self, gaddr(&d), 0, 0, sp);
            }
            f_0017802c(self, 0, 0, 0, sp);
            break;
        }
        default:
            break;
    }
    if (p.owned) {
        const Box b = bounds(self, sp);
        // Thirteen words are the 52 bytes of a Box, copied to offset 24 of the owned object so
        // that it follows the platform.
        for (u32 k = 0; k < 13; k++) ref<u32>(p.owned + 24 + 4 * k) = ref<u32>(gaddr(&b) + 4 * k);
    }
    return ret(self);
}

// Bounds (result box, platform): the entity's, widened above and below the platform.
GUEST_FN(f_001281e8) {
    const u32 box = r0, self = r1;
    // Fills the box first; the two points then extend it. For a platform at height 3 they lie at
    // 5.5 and 2.5, with no widening to the sides.
    f_001791a8(box, self, 0, 0, sp);
    const Vec4 at = position(self, sp);
    const Vec4 a{at.x + kBoundsSide, at.y + kBoundsAbove, at.z + kBoundsSide, 0};
    const Vec4 b{at.x + kBoundsSide, at.y + kBoundsBelow, at.z + kBoundsSide, 0};
    f_00042138(box, gaddr(&a), 0, 0, sp);
    f_00042138(box, gaddr(&b), 0, 0, sp);
    return ret(box);
}

// Removal: the owned object goes back to the world once, then the entity's removal.
GUEST_FN(f_001282b0) {
    const u32 self = r0;
    if (const u32 o = P(self).owned) {
        f_0021cb04(E(self).world, o, 0, 0, sp);
        // Cleared so that a second removal cannot hand the same object back again.
        P(self).owned = 0;
    }
    // The stops no longer point at a removed platform.
    for (u32 k = 0; k < stop_count(self); k++)
        if (ref<u32>(stop_at(self, s32(k)) + kStopOwner) == self)
            ref<u32>(stop_at(self, s32(k)) + kStopOwner) = 0;
    return f_0017dfdc(self, r1, r2, r3, sp);
}

// Marker activity test (platform, marker transform).
GUEST_FN(f_00127f9c) {
    const u32 self = r0;
    MovingPlatform& p = P(self);
    if (!p.special) return f_00127b94(r0, r1, r2, r3, sp);
    if (!p.base.markersEnabled) return ret(0);
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return ret(0);
    const float* m = ptr<float>(r1);
    // Elements 12 to 14 of the marker's transform are its position.
    const Vec4 t{m[12], m[13], m[14], 0};
    const Vec4 pp = position(player, sp);
    const float dx = pp.x - t.x, dy = pp.y - t.y, dz = pp.z - t.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A distance of 0 is refused because the direction below divides by it.
    if (!(d < p.base.range) || !(d > 0)) return ret(0);
    Vec4 axis{};
    f_0017e868(gaddr(&axis), self, 0, 0, sp);
    const float k = kFacingScale / d;
    // The player has to stand on the side the axis points to. With the axis along z, a player 2
    // units ahead gives 0.5 * 2 = 1 and passes; 2 units behind gives -1 and fails.
    if (!(k * (dx * axis.x + dy * axis.y + dz * axis.z) > kFacingMin)) return ret(0);
    if (p.base.needsSight && !(lo32(f_0017e8d0(player, gaddr(&t), 0, 0, StackArgs(sp, {7u}).sp)) & 0xFF))
        return ret(0);
    PtrVector found{};
    f_002215fc(E(self).world, gaddr(&found), 0, 0, sp);
    bool blocked = false;
    for (u32 at = found.begin; at != found.end && !blocked; at += 4) {
        const u32 e = ref<u32>(at);
        if (!e || !(lo32(vcall(e, EntitySlot::BoolQuery12, 0, 0, 0, sp)) & 0xFF) ||
            !(lo32(vcall(e, EntitySlot::BodyHit, 0, 0, 0, sp)) & 0xFF))
            continue;
        const Vec4 here = position(self, sp);
        // One entity close to the platform is enough to hide the marker. The loop ends through the
        // flag and not by a return, so the list is still freed.
        blocked = lo32(f_0017ca20(e, gaddr(&here), fbits(kNearbyDistance), 0, sp)) & 0xFF;
    }
    vector_free(found, sp);
    return ret(blocked ? 0 : 1);
}

// Load: the stop index, the lock, the barrier and a journey the save left unfinished.
GUEST_FN(f_0012b328) {
    const u32 self = r0;
    f_0017fcf8(self, 0, 0, 0, sp);
    MovingPlatform& p = P(self);
    const DocCursor c = record(self, false, sp);
    if (gd::valid(c)) {
        cu::LocalText ik(kIndexKey, sp);
        if (lo32(f_0033be6c(gaddr(&c), ik.addr(), 0, 0, sp)) & 0xFF) {
            // Both indices are set, so the platform counts as resting there. This relies on the
            // stops having been collected: with an empty list the index is stored but the platform
            // is not moved.
            p.current = p.previous = gd::read_int(c, kIndexKey, 0, sp);
            if (valid_stop(self, p.current)) {
                const Vec4 at = position(stop_at(self, p.current), sp);
                if (const u32 body = E(self).body.ptr.obj) {
                    const GuestVector origin{{at.x, at.y, at.z, at.w}};
                    body_set_origin(body, gaddr(&origin));
                    f_0017802c(self, 0, 0, 0, sp);
                    f_0017b4c0(self, 0, 0, 0, sp);
                }
            }
        }
        bool v = false;
        // `v` counts only when the key was found, so a record without a lock leaves the
        // placement's lock in force.
        if (ent::saved_member(self, kLockKey, v, sp) && v != bool(p.locked)) {
            p.locked = v ? 1 : 0;
            f_00128974(self, 0, 0, 0, sp);
        }
        // Sets shape and pose directly, with no state change, so loading neither plays the
        // barrier's sound nor locks the platform.
        if (p.special && ent::saved_member(self, kBarrierKey, v, sp)) f_00127f24(self, v ? 1 : 0, 0, 0, sp);
        // Has to come after the index is restored, as the next stop is worked out from it. A save
        // with stop 0 and a journey under way puts the platform at 0 and sends it to 1 again.
        if (variant(self, sp) && ent::saved_member(self, kMovingKey, v, sp) && v && stop_count(self))
            f_001297ec(self, u32(p.current + 1) % stop_count(self), 1, 0, sp);
        f_00128974(self, 0, 0, 0, sp);
    }
    return ret(self);
}
