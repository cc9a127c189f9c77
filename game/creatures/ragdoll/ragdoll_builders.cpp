// The per-type ragdoll builders: which bodies a creature kind has (capsules between two named
// nodes, spheres at one), their radii from the tuning record, the joints between them and the
// parts with their health values (a second set for the second type of a pair). The builders are
// one family described by tables; type 24 adds its own pose flags and collision filters.
#include <initializer_list>
#include <string>

#include "game/camera/utility_support.h"
#include "game/creatures/ragdoll/ragdoll_names.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/entities/entity_layout.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

namespace {

using ragdoll::body_at;
using ragdoll::part_at;
using ragdoll::pointer_array;

// Shortest capsule a builder makes.
constexpr float kMinCapsuleLength = 0.05f;
// Joint pivots in a capsule's own frame: (c, k x length, c), the capsule axis being local Y.
constexpr float kPivotC = 0.0f, kPivotA = 0.5f, kPivotB = -0.5f;
// Radius of body 5 of types 27 and 28.
constexpr float kType27Body5Radius = 0.08f;
// Type 24: the health of part 0 (which has no bodies) and of the inactive part 11.
constexpr float kType24Part0Health = 1000.0f, kType24Part11Health = 1000.0f;
// Type 24's blocking spheres and switched-off capsules.
constexpr s32 kBlockingGroup = 32, kBlockingMask = 50391;

struct BodyRecipe {
    bool sphere;
    s16 radius_word;  // tuning word, or -1 for the builder's constant
};
struct JointRecipe {
    u8 a, b;
};
enum class Values : u8 { Keep, Health, Set };
struct PartRecipe {
    std::initializer_list<u8> bodies;
    std::initializer_list<u8> joints;
    Values values;
    s16 word[2];  // of variant 0 and 1
    s8 severed_mode = -1;
};
struct RigRecipe {
    int family;  // the class's lowest type id (node and part names)
    std::initializer_list<BodyRecipe> bodies;
    std::initializer_list<u8> order;  // empty: index order
    std::initializer_list<u8> ask_owner;
    std::initializer_list<JointRecipe> joints;
    std::initializer_list<PartRecipe> parts;
    bool clear_first, record_lengths, pose;
};

constexpr BodyRecipe cap(s16 w) { return {false, w}; }
constexpr BodyRecipe ball(s16 w) { return {true, w}; }

const RigRecipe kType25 = {
    25,
    {cap(360), cap(360), cap(360), cap(360), cap(359), cap(359), cap(359), cap(359), cap(361), cap(362)},
    {},
    {4, 5, 6, 7},
    {{4, 5}, {6, 7}, {0, 1}, {2, 3}, {8, 9}},
    {{{8, 9}, {4}, Values::Health, {595, 602}},
     {{4, 5}, {0}, Values::Set, {596, 603}},
     {{0, 1}, {2}, Values::Set, {599, 606}},
     {{6, 7}, {1}, Values::Set, {596, 603}},
     {{2, 3}, {3}, Values::Set, {599, 606}}},
    true,
    true,
    true,
};

const RigRecipe kType27 = {
    27,
    {cap(411), cap(411), cap(411), cap(411), ball(413), cap(-1), cap(411), cap(411), cap(412), ball(411)},
    {},
    {},
    {{2, 3}, {6, 7}, {3, 4}, {3, 5}, {0, 1}},
    {{{8, 9}, {}, Values::Health, {555, 565}},
     {{0, 1}, {4}, Values::Set, {562, 572}},
     {{6, 7}, {1}, Values::Set, {559, 569}},
     {{2, 3, 5, 4}, {0, 2, 3}, Values::Set, {559, 569}, 1}},
    false,
    true,
    false,
};

const RigRecipe kType29 = {
    29,
    {cap(334), cap(334), cap(334), cap(334), cap(334), cap(334), cap(335)},
    {},
    {0, 1, 2, 3, 4, 5},
    {{0, 1}, {2, 3}, {4, 5}},
    {{{6}, {}, Values::Health, {545, 550}},
     {{0, 1}, {0}, Values::Set, {546, 551}},
     {{2, 3}, {1}, Values::Set, {546, 551}},
     {{4, 5}, {2}, Values::Set, {546, 551}}},
    true,
    true,
    true,
};

const RigRecipe kType31 = {
    31,
    {cap(447), ball(450), ball(449), cap(448), cap(448), cap(448), cap(448), cap(448), cap(448), cap(448),
     cap(448)},
    {3, 4, 7, 8, 5, 6, 9, 10, 0, 1, 2},
    {},
    {{3, 4}, {5, 6}, {7, 8}, {9, 10}},
    {{{0, 2, 1}, {}, Values::Health, {575, 585}},
     {{3, 4}, {0}, Values::Set, {579, 589}},
     {{5, 6}, {1}, Values::Set, {582, 592}},
     {{7, 8}, {2}, Values::Set, {579, 589}},
     {{9, 10}, {3}, Values::Set, {582, 592}}},
    false,
    true,
    false,
};

const RigRecipe kType34 = {
    34,
    {cap(281), cap(281), cap(281), cap(281), cap(281), cap(281), cap(281), cap(281), cap(282), ball(281)},
    {},
    {},
    {{4, 5}, {6, 7}, {0, 1}, {2, 3}},
    {{{8}, {}, Values::Health, {525, 535}},
     {{4, 5}, {0}, Values::Set, {529, 539}},
     {{0, 1}, {2}, Values::Set, {532, 542}},
     {{6, 7}, {1}, Values::Set, {529, 539}},
     {{2, 3}, {3}, Values::Set, {532, 542}},
     {{9}, {}, Values::Set, {526, 536}}},
    true,
    true,
    true,
};

// Twelve spheres and capsules, no joints, no length table: the parts carry single health words.
const RigRecipe kType24 = {
    24,
    {ball(481), ball(481), ball(481), ball(481), ball(483), ball(485), ball(485), ball(487), ball(487),
     ball(489), cap(495), cap(495)},
    {0, 1, 2, 3, 4, 5, 6, 10, 11, 7, 8, 9},
    {},
    {},
    {{{}, {}, Values::Keep, {-1, -1}},
     {{0}, {}, Values::Health, {482, 482}},
     {{1}, {}, Values::Health, {482, 482}},
     {{2}, {}, Values::Health, {482, 482}},
     {{3}, {}, Values::Health, {482, 482}},
     {{4}, {}, Values::Health, {484, 484}},
     {{5}, {}, Values::Health, {486, 486}},
     {{6}, {}, Values::Health, {486, 486}},
     {{7}, {}, Values::Health, {488, 488}},
     {{8}, {}, Values::Health, {488, 488}},
     {{9}, {}, Values::Health, {490, 490}},
     {{10, 11}, {}, Values::Keep, {-1, -1}}},
    true,
    false,
    true,
};

float tuning_float(s32 word, u32 sp) {
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
    return ref<float>(tuning + 4 * u32(word));
}

// The body one recipe describes, or 0 when the model lacks its nodes.
u32 make_body(u32 rig, int family, int index, const BodyRecipe& b, float constant_radius, u32 sp) {
    const float radius = b.radius_word >= 0 ? tuning_float(b.radius_word, sp) : constant_radius;
    if (b.sphere) {
        cu::LocalText name(ragdoll::node_name(family, index, ragdoll::NodeEnd::Sphere).c_str(), sp);
        return lo32(f_001137b4(rig, name.addr(), fbits(radius), 0, sp));
    }
    cu::LocalText a(ragdoll::node_name(family, index, ragdoll::NodeEnd::A).c_str(), sp);
    cu::LocalText z(ragdoll::node_name(family, index, ragdoll::NodeEnd::B).c_str(), sp);
    return lo32(
        f_0011386c(rig, a.addr(), z.addr(), fbits(radius), StackArgs(sp, {fbits(kMinCapsuleLength)}).sp));
}

// A joint between two bodies at their capsule ends; none when either body is missing.
u32 make_joint(u32 rig, u32 body_a, u32 body_b, u32 sp) {
    if (!body_a || !body_b) return 0;
    GuestVector pa{{kPivotC, kPivotA * ref<RagdollBody>(body_a).length, kPivotC, kPivotC}};
    GuestVector pb{{kPivotC, kPivotB * ref<RagdollBody>(body_b).length, kPivotC, kPivotC}};
    return lo32(f_00113470(rig, body_a, gaddr(&pa), body_b, StackArgs(sp, {gaddr(&pb)}).sp));
}

// The parts array: count-prefixed records, each constructed; 0 when it cannot be allocated.
u32 new_parts(u32 n, u32 sp) {
    const u32 block =
        gallocator_allocate(cu::default_allocator(sp), 4 + u32(sizeof(RagdollPart)) * n, 0, 0, sp);
    if (!block) return 0;
    ref<u32>(block) = n;
    for (u32 i = 0; i < n; i++) f_0011293c(block + 4 + u32(sizeof(RagdollPart)) * i, 0, 0, 0, sp);
    return block + 4;
}

void fill_part(RagdollRig& rig, int family, u32 index, const PartRecipe& recipe, u32 variant, u32 sp) {
    RagdollPart& p = part_at(rig, index);
    cu::LocalText name(ragdoll::part_name(family, int(index)).c_str(), sp);
    cu::LocalText label(ragdoll::label_node_name(family, int(index)).c_str(), sp);
    cu::wstr_assign(p.nameA, name.addr(), sp);
    cu::wstr_assign(p.nameB, label.addr(), sp);
    p.bodyCount = 0;
    for (u8 b : recipe.bodies)
        if (p.bodyCount < 4) p.bodies[p.bodyCount++] = b < rig.bodyCount ? ref<u32>(rig.bodies + 4 * b) : 0;
    s32 joints = 0;
    for (u8 j : recipe.joints)
        if (joints < 4)
            p.words[joints++] = rig.joints && j < rig.jointCount ? ref<u32>(rig.joints + 4 * j) : 0;
    p.word52 = u32(joints);
    const s16 word = recipe.word[variant ? 1 : 0];
    if (recipe.values == Values::Health) {
        p.weight = tuning_float(word, sp);
    } else if (recipe.values == Values::Set) {
        p.weight = tuning_float(word, sp);
        p.factor = tuning_float(word + 1, sp);
        p.weightAgain = tuning_float(word + 2, sp);
    }
    if (recipe.severed_mode >= 0) p.tuningFlag = u8(recipe.severed_mode);
}

// Type 24's own body settings: pose flags, and the filters of its blocking spheres (static, mass
// 0 and no inertia) and of its switched-off capsules.
void type24_bodies(RagdollRig& rig, u32 sp) {
    for (u32 i = 0; i < rig.bodyCount; i++) {
        RagdollBody* b = body_at(rig, i);
        if (!b) continue;
        if (i <= 9) b->poseFlags = i <= 3 ? 3 : 2;
        if (i == 7 || i == 8) {
            b->collisionGroup = kBlockingGroup;
            b->collisionMask = kBlockingMask;
            f_0011e3e0(gaddr(b), u32(kBlockingGroup), u32(kBlockingMask), 0, sp);
            GuestVector zero{};
            body_set_mass_props(b->rigidBody, 0.0f, gaddr(&zero));
        } else if (i >= 10) {
            b->collisionGroup = RAGDOLL_OFF_GROUP;
            b->collisionMask = RAGDOLL_OFF_MASK;
            f_0011e3e0(gaddr(b), u32(RAGDOLL_OFF_GROUP), u32(RAGDOLL_OFF_MASK), 0, sp);
        }
    }
}

void build(u32 r, const RigRecipe& recipe, u32 variant, u32 sp, float constant_radius = 0.0f) {
    RagdollRig& rig = ref<RagdollRig>(r);
    if (recipe.clear_first) f_001139fc(r, 0, 0, 0, sp);
    const u32 n = u32(recipe.bodies.size());
    rig.bodies = pointer_array(n, sp);
    rig.bodyCount = rig.bodies ? n : 0;
    const BodyRecipe* bodies = recipe.bodies.begin();
    auto make = [&](u32 i) {
        if (i < rig.bodyCount)
            ref<u32>(rig.bodies + 4 * i) =
                make_body(r, recipe.family, int(i), bodies[i], constant_radius, sp);
    };
    if (recipe.order.size() == 0)
        for (u32 i = 0; i < n; i++) make(i);
    else
        for (u8 i : recipe.order) make(i);
    for (u8 i : recipe.ask_owner)
        if (RagdollBody* b = i < rig.bodyCount ? body_at(rig, i) : nullptr)
            b->response = RAGDOLL_HIT_ASK_CREATURE;
    if (recipe.family == 24) type24_bodies(rig, sp);
    if (recipe.record_lengths) ragdoll::record_or_apply_lengths(rig, sp);
    if (recipe.pose) f_00113ea0(r, 0, 0, 0, sp);
    const u32 jn = u32(recipe.joints.size());
    rig.joints = pointer_array(jn, sp);
    rig.jointCount = rig.joints ? jn : 0;
    u32 j = 0;
    for (const JointRecipe& js : recipe.joints) {
        if (j < rig.jointCount) {
            const u32 a = js.a < rig.bodyCount ? ref<u32>(rig.bodies + 4 * js.a) : 0;
            const u32 b = js.b < rig.bodyCount ? ref<u32>(rig.bodies + 4 * js.b) : 0;
            ref<u32>(rig.joints + 4 * j) = make_joint(r, a, b, sp);
        }
        j++;
    }
    const u32 pn = u32(recipe.parts.size());
    rig.parts = new_parts(pn, sp);
    rig.partCount = rig.parts ? pn : 0;
    u32 k = 0;
    for (const PartRecipe& ps : recipe.parts) {
        if (k < rig.partCount) fill_part(rig, recipe.family, k, ps, variant, sp);
        k++;
    }
}

}  // namespace

// Builder of type 24 (rig, variant).
GUEST_FN(f_0011adc8) {
    build(r0, kType24, r1, sp);
    RagdollRig& rig = ref<RagdollRig>(r0);
    if (rig.partCount == 12) {
        part_at(rig, 0).weight = kType24Part0Health;
        part_at(rig, 11).weight = kType24Part11Health;
        part_at(rig, 11).active = 0;
    }
    return ret(0);
}
// Builder of types 25 and 26.
GUEST_FN(f_00116314) {
    build(r0, kType25, r1, sp);
    return ret(0);
}
// Builder of types 27 and 28.
GUEST_FN(f_00115284) {
    build(r0, kType27, r1, sp, kType27Body5Radius);
    return ret(0);
}
// Builder of types 29 and 30.
GUEST_FN(f_00117e34) {
    build(r0, kType29, r1, sp);
    return ret(0);
}
// Builder of types 31 and 32.
GUEST_FN(f_0011c6fc) {
    build(r0, kType31, r1, sp);
    return ret(0);
}
// Builder of types 34, 35 and 36.
GUEST_FN(f_0011927c) {
    build(r0, kType34, r1, sp);
    return ret(0);
}

// Build dispatch (rig) on the owner's type id; type 33 and other types keep an empty rig.
GUEST_FN(f_0011dd14) {
    const u32 type = ref<Entity>(ref<RagdollRig>(r0).owner).typeId;
    switch (type) {
        case 24:
            return f_0011adc8(r0, 0, 0, 0, sp);
        case 25:
        case 26:
            return f_00116314(r0, type == 26, 0, 0, sp);
        case 27:
        case 28:
            return f_00115284(r0, type == 28, 0, 0, sp);
        case 29:
        case 30:
            return f_00117e34(r0, type == 30, 0, 0, sp);
        case 31:
        case 32:
            return f_0011c6fc(r0, type == 32, 0, 0, sp);
        case 34:
        case 35:
        case 36:
            return f_0011927c(r0, type == 36, 0, 0, sp);
        default:
            return ret(0);
    }
}
