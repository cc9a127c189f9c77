// The static collider: the collision meshes below its placement node become its shape and are
// hidden (with a parent group that holds only them), the level's collision filter; the hide-only
// parameter hides one named child, leaves the body out and removes the collider; a body falling
// onto the collider's floor mesh comes to rest on it.
#include "../camera/camera_test_util.h"
#include "../render/renderer3d_test_util.h"
#include "game/scene/scene_types.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

bool shown(u32 node) { return ref<Node>(node).rendering_enabled != 0; }

struct Collider {
    TestWorld w;
    Placement p;
    Trigger t;
    u32 root = 0;
    Collider() : t(w, f_001c1830, sizeof(Entity), 99, EntitySlot::Count) {
        scenetest::ensure_environment();
        root = camtest::group(u"level");
        std::memcpy(p.block + 8, &root, 4);
        ref<Entity>(t.e).placement.ptr.obj = p.addr();
    }
    void build() {
        calls().clear();
        vcall(t.e, EntitySlot::Build, 0, 0, 0, sp());
    }
};

TEST(StaticCollider, CollisionMeshesBecomeItsShapeAndAreHidden) {
    Collider c;
    const u32 look = camtest::appearance(u"collision"), paint = camtest::appearance(u"paint");
    const u32 alone = camtest::group(u"alone"), shared = camtest::group(u"shared");
    const u32 wall = camtest::mesh(u"wall", {look}), floor = camtest::mesh(u"floor", {look}),
              crate = camtest::mesh(u"crate", {paint});
    camtest::add(alone, wall);
    camtest::add(shared, floor);
    camtest::add(shared, crate);
    camtest::add(c.root, alone);
    camtest::add(c.root, shared);
    c.build();
    EXPECT_FALSE(shown(wall));
    EXPECT_FALSE(shown(floor));
    EXPECT_TRUE(shown(crate));
    EXPECT_FALSE(shown(alone));  // it held only the collision mesh
    EXPECT_TRUE(shown(shared));
    EXPECT_NE(ref<Entity>(c.t.e).shape.ptr.obj, 0u);
    EXPECT_EQ(ref<Entity>(c.t.e).collisionGroup, 1);
    EXPECT_EQ(ref<Entity>(c.t.e).collisionMask, 0xFEE0);
    EXPECT_EQ(count(c.t.e, EntitySlot::Remove), 0u);
    EXPECT_EQ(lo32(vcall(c.t.e, EntitySlot::IsA, STATIC_COLLIDER_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(c.t.e, EntitySlot::KindCode, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(c.t.e, EntitySlot::GroundValue, 0, 0, 0, sp())), 2u);
}

// No matching mesh, or a parameter other than the hide-only one: the collider path still sets
// its shape and filter.
TEST(StaticCollider, WithoutMeshesTheFilterIsStillSet) {
    Collider c;
    Record r(u"collider", u"hidden");
    c.t.place(c.p, r);
    std::memcpy(c.p.block + 8, &c.root, 4);
    c.build();
    EXPECT_EQ(ref<Entity>(c.t.e).collisionGroup, 1);
    EXPECT_EQ(ref<Entity>(c.t.e).collisionMask, 0xFEE0);
    EXPECT_EQ(ref<Entity>(c.t.e).flags & EF_NO_BODY, 0u);
}

TEST(StaticCollider, HideOnlyHidesItsChildAndLeaves) {
    Collider c;
    Record r(u"collider", u"hide");
    c.t.place(c.p, r);
    std::memcpy(c.p.block + 8, &c.root, 4);
    const u32 child = camtest::node(u"collision_hide"), other = camtest::node(u"other");
    camtest::add(c.root, child);
    camtest::add(c.root, other);
    c.build();
    EXPECT_FALSE(shown(child));
    EXPECT_TRUE(shown(other));
    EXPECT_NE(ref<Entity>(c.t.e).flags & EF_NO_BODY, 0u);
    EXPECT_EQ(count(c.t.e, EntitySlot::Remove), 1u);
    // Without the named child it still leaves.
    Collider d;
    d.t.place(d.p, r);
    std::memcpy(d.p.block + 8, &d.root, 4);
    d.build();
    EXPECT_EQ(count(d.t.e, EntitySlot::Remove), 1u);
}

// An index buffer of a triangle list.
u32 triangles(const std::vector<s32>& indices) {
    const u32 ib = scene::allocate_object(sizeof(IndexBuffer), sp());
    CountedArray table{};
    scene::construct_counted(gaddr(&table), gaddr(vt_CountedIntArray), u32(indices.size()), 4, sp());
    for (size_t i = 0; i < indices.size(); i++) ref<s32>(scene::counted_data(gaddr(&table)) + 4 * u32(i)) = indices[i];
    f_00364b5c(ib, u32(PRIMITIVE_TRIANGLES), u32(indices.size() / 3), gaddr(&table), sp());
    f_0005bc9c(gaddr(&table), 0, 0, 0, sp());
    scene::add_ref(ib, sp());
    return ib;
}

// A level floor (one quad of collision geometry, 10 x 10 at y = 0) built into the collider stops a
// box falling onto it; without the collider the same box falls through where the floor would be.
TEST(StaticCollider, ItsFloorStopsAFallingBody) {
    for (bool with_floor : {true, false}) {
        SCOPED_TRACE(with_floor);
        Collider c;
        const u32 look = camtest::appearance(u"collision");
        const u32 positions =
            r3test::float_array(4, 3, {-5, 0, -5, 5, 0, -5, -5, 0, 5, 5, 0, 5});
        const u32 floor = r3test::mesh(r3test::vertex_buffer(positions), triangles({0, 1, 2, 2, 1, 3}), look);
        scenetest::set_name(floor, u"floor");
        if (with_floor) camtest::add(c.root, floor);
        c.build();
        // Both bodies enter the physics world with their filters, as the level's spawning adds
        // them; the box is in a group the level's filter collides with.
        const Entity& collider = ref<Entity>(c.t.e);
        ASSERT_NE(collider.body.ptr.obj, 0u);
        world_add_body(c.w.physics(), collider.body.ptr.obj, collider.collisionGroup, collider.collisionMask);
        const u32 box = c.w.built();
        c.w.solid(box, 0.5f, 1.0f);
        const GuestTransform start = at(1, 3, -1);
        body_set_transform(ref<Entity>(box).body.ptr.obj, gaddr(&start));
        world_add_body(c.w.physics(), ref<Entity>(box).body.ptr.obj, 0x20, -1);
        c.w.step(180);
        GuestVector p{};
        body_origin(ref<Entity>(box).body.ptr.obj, gaddr(&p));
        if (with_floor) {
            EXPECT_NEAR(p.v[1], 0.5f, 0.05f) << "resting on the floor";
            // It may tip and slide a little on landing, but stays well inside the floor.
            EXPECT_NEAR(p.v[0], 1.0f, 0.5f);
            EXPECT_NEAR(p.v[2], -1.0f, 0.5f);
        } else {
            EXPECT_LT(p.v[1], -10.0f) << "nothing to stop it";
        }
    }
}

}  // namespace
