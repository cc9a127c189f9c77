// Severing of a destroyed ragdoll part: a severed-part entity (type 70) is spawned with the part's
// model, takes over the part's bodies and joints (each body keeps the offsets that turn it back
// into its nodes' rotations), gets the creature's target and is thrown by the hit's push. The
// part record stays in the creature's rig without bodies and joints.
#include <btBulletDynamicsCommon.h>

#include "game/camera/utility_support.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/types_b_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

constexpr u32 kSeveredType = 70;
constexpr u32 kPlayerType = 1;
constexpr u32 kHeld = 0x20000;

// The model set of each creature class, and the variants.
constexpr char16_t kSet24[] = u"t24_parts", kSet25[] = u"t25_parts", kSet27[] = u"t27_parts",
                   kSet29[] = u"t29_parts", kSet31[] = u"t31_parts", kSet34[] = u"t34_parts",
                   kSetOther[] = u"parts";
constexpr char16_t kVariant26[] = u"variant_26", kVariant28[] = u"variant_28", kVariant30[] = u"variant_30",
                   kVariant32[] = u"variant_32", kVariant36[] = u"variant_36",
                   kVariantAltSkin[] = u"variant_alt", kVariantDefault[] = u"variant_default",
                   kVariantOther[] = u"variant_none";

const Entity& owner_of(u32 rig) { return ref<Entity>(ref<RagdollRig>(rig).owner); }

// A 16-float node matrix (basis column by column, then the position) as a basis.
btMatrix3x3 basis_of(const float* m) {
    return btMatrix3x3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
}
btMatrix3x3 node_rotation(u32 node, u32 sp) {
    alignas(16) float m[16];
    f_00230630(gaddr(m), node, 0, 0, sp);
    return basis_of(m);
}
btMatrix3x3 body_rotation(u32 rigid) {
    alignas(16) GuestTransform t{};
    body_transform(rigid, gaddr(&t));
    return transform_in(gaddr(&t)).getBasis();
}
// Three rows of four floats: the inverse of the body's rotation times the node's.
void write_offset(u32 out, u32 rigid, u32 node, u32 sp) {
    const btMatrix3x3 offset = body_rotation(rigid).transpose() * node_rotation(node, sp);
    alignas(16) GuestTransform t{};
    transform_out(gaddr(&t), btTransform(offset));
    std::memcpy(ptr<void>(out), t.rows, sizeof t.rows);
}

void clear_slots(u32 list, u32 count, u32 item) {
    for (u32 i = 0; list && i < count; i++)
        if (ref<u32>(list + 4 * i) == item) ref<u32>(list + 4 * i) = 0;
}

}  // namespace

// Model set name (out string, rig).
GUEST_FN(f_00114c20) {
    const u32 type = owner_of(r1).typeId;
    const char16_t* name = kSetOther;
    if (type == 24)
        name = kSet24;
    else if (type == 25 || type == 26)
        name = kSet25;
    else if (type == 27 || type == 28)
        name = kSet27;
    else if (type == 29 || type == 30)
        name = kSet29;
    else if (type == 31 || type == 32)
        name = kSet31;
    else if (type >= 34 && type <= 36)
        name = kSet34;
    cu::wstr_literal(ref<WString>(r0), name, sp);
    return ret(r0);
}

// Model variant name (out string, rig).
GUEST_FN(f_00114a14) {
    const u32 owner = ref<RagdollRig>(r1).owner;
    const u32 type = ref<Entity>(owner).typeId;
    const char16_t* name = kVariantOther;
    switch (type) {
        case 26:
            name = kVariant26;
            break;
        case 28:
            name = kVariant28;
            break;
        case 30:
            name = kVariant30;
            break;
        case 32:
            name = kVariant32;
            break;
        case 36:
            name = kVariant36;
            break;
        case 34:
        case 35:
            name = ref<CreatureType34>(owner).altSkin ? kVariantAltSkin : kVariantDefault;
            break;
        case 24:
        case 25:
        case 27:
        case 29:
        case 31:
            name = kVariantDefault;
            break;
        default:
            break;
    }
    cu::wstr_literal(ref<WString>(r0), name, sp);
    return ret(r0);
}

// Sever (rig, part index, push).
GUEST_FN(f_00114dec) {
    const u32 rig_addr = r0, index = r1, push = r2;
    if (!rig_addr) return ret(0);  // a creature without a rig has nothing to sever
    RagdollRig& rig = ref<RagdollRig>(rig_addr);
    if (!rig.parts || index >= rig.partCount) return ret(0);
    RagdollPart& part = ragdoll::part_at(rig, index);
    const u32 owner = rig.owner;
    const Entity& o = ref<Entity>(owner);

    SharedPtr handle{};
    f_00226380(gaddr(&handle), o.world, kSeveredType, 0, sp);
    const u32 piece = handle.obj;
    shared_release(handle, sp);
    if (!piece) return ret(0);

    const u32 joints = part.word52 > 4 ? 4 : part.word52;
    const u32 bodies = part.bodyCount < 0 ? 0 : part.bodyCount > 4 ? 4 : u32(part.bodyCount);
    f_0016a0c4(piece, joints, bodies, 0, sp);
    {
        WString set{}, variant{};
        f_00114c20(gaddr(&set), rig_addr, 0, 0, sp);
        f_00114a14(gaddr(&variant), rig_addr, 0, 0, sp);
        f_0016a1dc(piece, gaddr(&set), gaddr(&part.nameA), gaddr(&variant), sp);
        cu::wstr_free(set, sp);
        cu::wstr_free(variant, sp);
    }
    f_0016a068(piece, gaddr(&part.nameB), 0, 0, sp);
    f_00169b78(piece, part.tuningFlag, 0, 0, sp);

    for (u32 k = 0; k < bodies; k++) {
        const u32 g = part.bodies[k];
        if (!g) continue;
        RagdollBody& b = ref<RagdollBody>(g);
        if (b.rigidBody && b.nodeA) write_offset(gaddr(b.nodeOffsetA), b.rigidBody, b.nodeA, sp);
        if (k + 1 == bodies && b.nodeB && b.rigidBody && !b.nodeOffsetB) {
            const u32 block = cu::alloc_object(48, sp);
            if (block) {
                write_offset(block, b.rigidBody, b.nodeB, sp);
                b.nodeOffsetB = block;
            }
        }
        f_0016a2a0(piece, g, 0, 0, sp);
        clear_slots(rig.bodies, rig.bodyCount, g);
        part.bodies[k] = 0;
    }
    for (u32 k = 0; k < joints; k++) {
        const u32 j = part.words[k];
        if (!j) continue;
        f_0016a084(piece, j, 0, 0, sp);
        clear_slots(rig.joints, rig.jointCount, j);
        part.words[k] = 0;
    }
    part.word52 = 0;
    part.bodyCount = 0;

    if (o.flags & kHeld) vcall(piece, CreatureEntitySlot::ApplyAreaEffect, u32(o.slowMotionTime), 0, 0, sp);
    u32 target = o.target;
    if (target && ref<Entity>(target).typeId == kPlayerType) target = ref<Entity>(target).target;
    if (target) f_00178054(piece, target, 0, 0, sp);
    if (lo32(vcall(piece, SeveredPartSlot::TargetQuery, target, 0, 0, sp)) & 0xFF) {
        f_0016a04c(piece, 0, 0, 0, sp);
        if (o.typeId == 27 || o.typeId == 28) ref<u8>(piece + SEVERED_EXPLOSIVE) = index == 3 ? 1 : 0;
    }
    f_0016a4f4(piece, push, 0, 0, sp);
    vcall(piece, EntitySlot::Update, 0, 0, 0, sp);
    return ret(0);
}
