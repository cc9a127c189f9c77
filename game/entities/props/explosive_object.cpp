// The explosive object (type 75): a physics prop that the first qualifying hit arms and that
// explodes on its next update: an area hit around it, a type-78 entity spawned in its place with
// a sound, the object marked done and removed. A player hit with a new shot id is reported to the
// world's level object.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The physics prop's table with the explosive's own operations: slot 4 answers its kind, slot
// 65 takes hits, slots 95 to 97 are the prop's query, arm and spare operation.
GUEST_TABLE(vt_ExplosiveObject, f_00125698, f_00125998, f_00125a78, f_0012558c, f_00125580, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_00125670, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_0017dfdc, f_00125968, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_001255f8, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00178004,
            f_00178008, f_001255d4, f_001255e4, f_00125588);
GUEST_TABLE(vt_ExplosiveObjectMotionState, f_00125690, f_00125990, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_ExplosiveObjectPointEvents, f_00137bcc);
GUEST_TABLE(vt_ExplosiveObjectIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

constexpr u32 kClassId = 882010;
constexpr u32 kPropClassId = 882024;
constexpr u32 kPropSlots = 98;
// Prop bytes the explosive sets or answers.
constexpr u32 kPropByte536 = 536;
constexpr u32 kPropByte538 = 538;
constexpr u32 kPropByte539 = 539;
// Own fields.
constexpr u32 kArmed = 564;
constexpr u32 kLastShot = 568;
constexpr s32 kKind = 7;
// Hit record fields: the source, the kind, the shot id; kinds that never arm the object.
constexpr u32 kHitSource = 0;
constexpr u32 kHitKind = 84;
constexpr u32 kHitShot = 108;
constexpr s32 kIgnoredKindA = 5;
constexpr s32 kIgnoredKindB = 6;
constexpr u32 kHitRecordSize = 112;
// The level object's slot that hears of a new player shot.
constexpr u32 kShotReportSlot = 4;
// The explosion: tuning of its area hit, the type spawned in its place and that entity's sound.
constexpr u32 kTuningAmount = 3496;
constexpr u32 kTuningRadius = 3504;
constexpr u32 kTuningForce = 3500;
constexpr u32 kBlastType = 78;
constexpr char16_t kBlastSound[] = u"explosion";

static_assert(sizeof(vt_ExplosiveObject) / 4 == kPropSlots);

void store_vtables(Entity& e) {
    ent::install_tables(gaddr(&e), vt_ExplosiveObject, vt_ExplosiveObjectMotionState,
                        vt_ExplosiveObjectPointEvents, vt_ExplosiveObjectIntervalEvents);
}

}  // namespace

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_001256d4) {
    f_00135320(r0, r1, r2, r3, sp);
    store_vtables(E(r0));
    ref<u8>(r0 + kArmed) = 0;
    ref<s32>(r0 + kLastShot) = -1;
    return ret(r0);
}

// Destructor and deleting destructor, with their adjusting entries.
GUEST_FN(f_00125698) {
    store_vtables(E(r0));
    return f_001349bc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00125690) { return f_00125698(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00125998) { return ent::destroy_and_free(f_00125698, r0, sp); }
GUEST_FN(f_00125990) { return f_00125998(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own, the prop's, the hotspot's and the entity's ids.
GUEST_FN(f_0012558c) {
    const u32 id = r1;
    return ret(id == kClassId || id == kPropClassId || id == HOTSPOT_CLASS_ID || id == ENTITY_CLASS_ID ? 1
                                                                                                       : 0);
}

// Build (object, placement object): the prop's build, then its two bytes.
GUEST_FN(f_00125670) {
    f_00135d68(r0, r1, r2, r3, sp);
    ref<u8>(r0 + kPropByte536) = 1;
    ref<u8>(r0 + kPropByte538) = 0;
    return ret(r0);
}

// Per-frame update (object, dt): the prop's, then the explosion once armed.
GUEST_FN(f_00125968) {
    f_00134a04(r0, r1, r2, r3, sp);
    if (ref<u8>(r0 + kArmed)) f_00125720(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Hit (object, hit record): any hit but its own and those of kinds 5 and 6 arms the object; a
// player hit with a new shot id goes to the world's level object with the previous id.
GUEST_FN(f_001255f8) {
    const u32 self = r0, hit = r1;
    const u32 source = ref<u32>(hit + kHitSource);
    const s32 kind = ref<s32>(hit + kHitKind);
    if (source == self || kind == kIgnoredKindA || kind == kIgnoredKindB) return ret(self);
    ref<u8>(self + kArmed) = 1;
    const u32 world = E(self).world;
    if (!world || source == 0 || source != ref<GameWorld>(world).target.ptr.obj) return ret(self);
    const s32 shot = ref<s32>(hit + kHitShot);
    const s32 previous = ref<s32>(self + kLastShot);
    if (shot == previous) return ret(self);
    ref<s32>(self + kLastShot) = shot;
    if (const u32 level = ref<GameWorld>(world).levelMode.ptr.obj)
        vcall(level, kShotReportSlot, u32(previous), world, 0, sp);
    return ret(self);
}

// Arm (object).
GUEST_FN(f_001255e4) {
    ref<u8>(r0 + kArmed) = 1;
    return ret(r0);
}

// The prop's byte +539, sign-extended.
GUEST_FN(f_001255d4) { return ret(u32(s32(ref<s8>(r0 + kPropByte539)))); }

// The kind (7).
GUEST_FN(f_00125580) { return ret(u32(kKind)); }

// Does nothing.
GUEST_FN(f_00125588) { return ret(r0, r1); }

// Explosion (object): done in the record, let go by the player, an area hit, the blast entity
// with its sound, and the object removed.
GUEST_FN(f_00125720) {
    const u32 self = r0;
    f_0017fb08(self, 0, 0, 0, sp);
    if (const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp)))
        if (lo32(f_00187540(player, 0, 0, 0, sp)) == self) f_0018f1c4(player, 0, 0, 0, sp);
    alignas(8) u8 hit[kHitRecordSize] = {};
    f_0011de28(gaddr(hit), 0, 0, 0, sp);
    const u32 at = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
    f_0011e0d0(gaddr(hit), self, at, ref<u32>(tuning + kTuningAmount),
               StackArgs(sp, {ref<u32>(tuning + kTuningRadius), ref<u32>(tuning + kTuningForce)}).sp);
    f_0017ab80(self, gaddr(hit), 0, 0, sp);
    GuestVector where = ent::position(self, sp), axis{};
    f_0017ea40(gaddr(&axis), self, 0, 0, sp);
    SharedPtr blast{};
    f_002262cc(gaddr(&blast), E(self).world, kBlastType, gaddr(&where), StackArgs(sp, {gaddr(&axis)}).sp);
    if (blast.obj) {
        cu::LocalText sound(kBlastSound, sp);
        f_0017e1e8(blast.obj, sound.addr(), 0, 1, sp);
    }
    vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
    shared_release(blast, sp);
    return ret(self);
}
