// The static collider (type 99): at build it gathers the collision meshes below its placement's
// scene node into one static collision shape, hides them and takes the level's collision group;
// its parameter text can instead make it hide one named child and go without a body.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/triggers/trigger_support.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

// Slot 4 (kind) answers 1, slot 47 (ground value) answers 2.
GUEST_TABLE(vt_StaticCollider, f_001c17f4, f_001c1888, f_00137b98, f_001c17b0, f_001c17e4, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c18cc, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_0017a8d0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001c17dc, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc);
// The destructor entries here are called with the address of the part that holds this table, 4
// bytes into the object, so both are forwarders that step back before running the main ones.
GUEST_TABLE(vt_StaticColliderMotionState, f_001c17ec, f_001c1880, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_StaticColliderPointEvents, f_00137bcc);
GUEST_TABLE(vt_StaticColliderIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

// Virtual calls pick an entry by its EntitySlot number, so the table must have exactly one entry
// per slot, in slot order. This checks the count only; a swapped pair would still compile.
static_assert(sizeof(vt_StaticCollider) / 4 == EntitySlot::Count);

namespace {

constexpr u32 kClassFlags = EF_NO_UPDATE | EF_NO_MODEL;
constexpr u32 kPlacementNode = 8;
constexpr char16_t kHideOnly[] = u"hide";
constexpr char16_t kHiddenChild[] = u"collision_hide";
// Meshes with a submesh appearance of this name are collision geometry.
constexpr char16_t kCollisionAppearance[] = u"collision";
// The mask leaves out bits 0 to 4 and bit 8, so bit 0, the collider's own group, is not in it.
constexpr s32 kGroup = 1, kMask = 0xFEE0;

// The constructor calls this after the base constructor and the destructor calls it before the
// base teardown, so this class's tables are in place in between.
void store_vtables(u32 e) {
    ent::install_tables(e, vt_StaticCollider, vt_StaticColliderMotionState, vt_StaticColliderPointEvents,
                        vt_StaticColliderIntervalEvents);
}

bool is_single_child_group(u32 node, u32 sp) {
    // The zero test must come first, because the lines below read through the address.
    if (!node || !scene::is_a(node, CLASS_GROUP, sp)) return false;
    const Group& g = ref<Group>(node);
    // Child entries are 4-byte guest addresses, so a difference of 4 bytes means one child; two
    // children give 8 and an empty group 0.
    return g.children_end - g.children_begin == 4;
}

}  // namespace

GUEST_FN(f_001c17b0) { return ret(r1 == STATIC_COLLIDER_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
GUEST_FN(f_001c17dc) { return ret(2); }
GUEST_FN(f_001c17e4) { return ret(1); }

GUEST_FN(f_001c17f4) {
    store_vtables(r0);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c17ec) { return f_001c17f4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c1888) { return ent::destroy_and_free(f_001c17f4, r0, sp); }
GUEST_FN(f_001c1880) { return f_001c1888(r0 - 4, 0, 0, 0, sp); }

// Constructor (object, world, type id, word).
GUEST_FN(f_001c1830) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    f_00178014(self, kClassFlags, 1, 0, sp);
    return ret(self);
}

// Build (collider, placement object).
GUEST_FN(f_001c18cc) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    const u32 placement = ref<Entity>(self).placement.ptr.obj;
    // Without a placement the root is 0: both name searches are skipped, but the normal path still
    // runs with an empty mesh list.
    const u32 root = placement ? ref<u32>(placement + kPlacementNode) : 0;
    const u32 record = trig::record(self);
    if (record && trig::is(record + offsetof(TriggerRecord, param), kHideOnly, sp)) {
        if (root) {
            cu::LocalText name(kHiddenChild, sp);
            if (const u32 child = lo32(f_00058e54(name.addr(), root, 1, 0, sp)))
                f_003674c0(child, 0, 0, 0, sp);
        }
        // This path is taken even when no child was found. It returns before the mesh search, so
        // no collision meshes are hidden here and the group and mask below are not set.
        f_00178014(self, EF_NO_BODY, 1, 0, sp);
        vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
        return ret(self);
    }
    // A growable array of 4-byte node addresses. This method must release each entry and free the
    // storage before it returns.
    struct {
        u32 begin, end, cap;
    } nodes{};
    if (root) {
        cu::LocalText name(kCollisionAppearance, sp);
        f_00058ab0(gaddr(&nodes), root, name.addr(), 0, sp);
    }
    SharedPtr shape{};
    f_001a5df4(gaddr(&shape), gaddr(&nodes), root, 0, sp);
    f_00178598(self, gaddr(&shape), 0, 0, sp);
    shared_release(shape, sp);
    for (u32 at = nodes.begin; at != nodes.end; at += 4) {
        const u32 mesh = ref<u32>(at);
        f_003674c0(mesh, 0, 0, 0, sp);
        const u32 parent = ref<Node>(mesh).parent;
        // A group that holds nothing but this mesh is hidden with it, which can include the root
        // itself. A group with other children stays as it is, so that they are not hidden too.
        if (is_single_child_group(parent, sp)) f_003674c0(parent, 0, 0, 0, sp);
    }
    ref<Entity>(self).collisionGroup = kGroup;
    ref<Entity>(self).collisionMask = kMask;
    // The references are given up only after the last use of the meshes and their parents above.
    for (u32 at = nodes.begin; at != nodes.end; at += 4) scene::release(ref<u32>(at), sp);
    // An empty search can leave begin at 0, and then there is no storage to free.
    if (nodes.begin) f_0027e644(nodes.begin, 0, 0, 0, sp);
    return ret(self);
}
