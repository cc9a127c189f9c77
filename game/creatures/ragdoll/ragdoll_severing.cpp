// Severing of a destroyed ragdoll part: a severed-part entity (type 70) is spawned, shows the
// part's own model, and takes over the part's bodies and joints, which it then simulates as a
// free piece thrown by the hit's push. The creature's rig keeps the part record without them.
#include <cstddef>

#include "game/creatures/creature_layout.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/severed/severed_part_layout.h"
#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

// The model set of each creature class, and the variant of each type.
constexpr char16_t kSet24[] = u"severed_heavy", kSet25[] = u"severed_runner", kSet27[] = u"severed_crawler",
                   kSet29[] = u"severed_spitter", kSet31[] = u"severed_flyer", kSet34[] = u"severed_swarm",
                   kSetOther[] = u"severed_generic";
constexpr char16_t kVariantDefault[] = u"default", kVariant26[] = u"armoured", kVariant28[] = u"armoured",
                   kVariant30[] = u"armoured", kVariant32[] = u"armoured", kVariant36[] = u"small",
                   kVariantAltSkin[] = u"alt_skin", kVariantOther[] = u"generic";
// The type 34-36 class's alternative-texture byte, the first of its own fields.
constexpr u32 kAltSkin = sizeof(Creature);
constexpr u32 kPlayerType = 1;
constexpr u32 kExplosivePart = 3;

u32 owner_type(u32 rig) {
    const u32 owner = ref<RagdollRig>(rig).owner;
    return owner ? ref<Entity>(owner).typeId : 0;
}

// Rotation rows of a Bullet body's basis, and of a node's stored transform.
struct Rows {
    float m[3][3];
};
Rows body_rows(u32 body) {
    Rows r{};
    for (int i = 0; i < 3; i++) {
        GuestVector row{};
        body_basis_row(body, i, gaddr(&row));
        for (int j = 0; j < 3; j++) r.m[i][j] = row.v[j];
    }
    return r;
}
Rows node_rows(u32 node, u32 sp) {
    float m[16] = {};
    f_00230630(gaddr(m), node, 0, 0, sp);
    Rows r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r.m[i][j] = m[4 * j + i];
    return r;
}
// inverse(b) x n, written as three rows of four floats.
void offset_into(float* out, const Rows& b, const Rows& n) {
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            float s = 0.0f;
            for (int k = 0; k < 3; k++) s += b.m[k][i] * n.m[k][j];
            out[4 * i + j] = s;
        }
        out[4 * i + 3] = 0.0f;
    }
}

// Clears every slot of a count-prefixed pointer array that holds `p`.
void clear_slots(u32 array, u32 n, u32 p) {
    for (u32 i = 0; array && i < n; i++)
        if (ref<u32>(array + 4 * i) == p) ref<u32>(array + 4 * i) = 0;
}

}  // namespace

// Model set name (out string, rig).
GUEST_FN(f_00114c20) {
    const u32 t = owner_type(r1);
    const char16_t* name = kSetOther;
    if (t == 24) name = kSet24;
    if (t == 25 || t == 26) name = kSet25;
    if (t == 27 || t == 28) name = kSet27;
    if (t == 29 || t == 30) name = kSet29;
    if (t == 31 || t == 32) name = kSet31;
    if (t >= 34 && t <= 36) name = kSet34;
    cu::wstr_literal(ref<WString>(r0), name, sp);
    return ret(r0);
}

// Model variant name (out string, rig).
GUEST_FN(f_00114a14) {
    const u32 t = owner_type(r1);
    const u32 owner = ref<RagdollRig>(r1).owner;
    const char16_t* name = kVariantOther;
    switch (t) {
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
            name = ref<u8>(owner + kAltSkin) ? kVariantAltSkin : kVariantDefault;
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
    const u32 rig = r0, index = r1, push = r2;
    if (!rig) return ret(0);  // an entity without a rig has nothing to sever
    RagdollRig& R = ref<RagdollRig>(rig);
    const u32 owner = R.owner;
    if (!owner || !R.parts || index >= R.partCount) return ret(0);
    SharedSlot spawned{};
    f_00226380(gaddr(&spawned), ref<Entity>(owner).world, SEVERED_PART_TYPE, 0, sp);
    const u32 piece = spawned.ptr.obj;
    f_00065634(gaddr(&spawned), 0, 0, 0, sp);
    if (!piece) return ret(0);
    RagdollPart& P = ragdoll::part_at(R, index);
    const u32 bodies = u32(P.bodyCount > 4 ? 4 : P.bodyCount), joints = P.word52 > 4 ? 4 : P.word52;
    vcall(piece, SeveredSlot::RigSetup, joints, bodies, 0, sp);

    WString set{}, variant{};
    f_00114c20(gaddr(&set), rig, 0, 0, sp);
    f_00114a14(gaddr(&variant), rig, 0, 0, sp);
    f_0016a1dc(piece, gaddr(&set), gaddr(&P.nameA), gaddr(&variant), sp);
    cu::wstr_free(set, sp);
    cu::wstr_free(variant, sp);
    f_0016a068(piece, gaddr(&P.nameB), 0, 0, sp);
    f_00169b78(piece, P.tuningFlag, 0, 0, sp);

    for (u32 k = 0; k < bodies; k++) {
        const u32 g = P.bodies[k];
        if (!g) continue;
        RagdollBody& G = ref<RagdollBody>(g);
        if (G.rigidBody && G.nodeA) {
            const Rows b = body_rows(G.rigidBody);
            offset_into(G.nodeOffsetA, b, node_rows(G.nodeA, sp));
            if (k + 1 == bodies && G.nodeB) {
                const u32 block = cu::alloc_object(48, sp);
                if (block) {
                    if (G.nodeOffsetB) gallocator_free(cu::default_allocator(sp), G.nodeOffsetB, 0, sp);
                    offset_into(ptr<float>(block), b, node_rows(G.nodeB, sp));
                    G.nodeOffsetB = block;
                }
            }
        }
        f_0016a2a0(piece, g, 0, 0, sp);
        clear_slots(R.bodies, R.bodyCount, g);
        P.bodies[k] = 0;
    }
    for (u32 k = 0; k < joints; k++) {
        const u32 j = P.words[k];
        if (!j) continue;
        f_0016a084(piece, j, 0, 0, sp);
        clear_slots(R.joints, R.jointCount, j);
        P.words[k] = 0;
    }
    P.word52 = 0;
    P.bodyCount = 0;

    const Entity& o = ref<Entity>(owner);
    if (o.flags & EF_SLOW_MOTION) vcall(piece, EntitySlot::SpecialHit, u32(o.slowMotionTime), 0, 0, sp);
    u32 target = o.target;
    if (target && ref<Entity>(target).typeId == kPlayerType) target = ref<Entity>(target).target;
    if (target) f_00178054(piece, target, 0, 0, sp);
    if (lo32(vcall(piece, SeveredSlot::ImpactQuery, target, 0, 0, sp)) & 0xFF) {
        f_0016a04c(piece, 0, 0, 0, sp);
        if (o.typeId == 27 || o.typeId == 28)
            ref<u8>(piece + severed::kExplosive) = index == kExplosivePart ? 1 : 0;
    }
    f_0016a4f4(piece, push, 0, 0, sp);
    vcall(piece, EntitySlot::Update, 0, 0, 0, sp);
    return ret(piece);
}
