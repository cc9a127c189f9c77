// The broken lockable door built from the stand-in pack's door model (two leaves side by side and
// the clips that slide them apart): the break makes the two leaf bodies from the model's door part
// and, wherever the bodies are along their way between shut and open, the leaf driver poses the
// model's leaves the same fraction of the way, opening and closing. What the screen shows of a
// broken door and where its bodies are agree.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "door_model_fixture.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"

namespace {

using enttest::sp;
namespace dm = doormodel;

float& tuning_float(u32 offset) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + offset); }

// The translation of `node` in the coordinates of `from`.
std::array<float, 3> offset_in(u32 node, u32 from) {
    Transform q{};
    f_0036b780(gaddr(&q), 0, 0, 0, sp());
    f_00367d28(node, from, gaddr(&q), 0, sp());
    const std::array<float, 3> o{q.m[12], q.m[13], q.m[14]};
    f_0036f3c0(gaddr(&q), 0, 0, 0, sp());
    return o;
}

// The door's body collides through the mesh of the model's collision quad (found by the quad's
// appearance), not through the bounds of its flat leaves, which have no depth.
TEST(LockableDoorModel, TheDoorCollidesThroughItsCollisionQuad) {
    enttest::TestWorld w;
    enttest::ModelDoor model_door(w);
    ASSERT_TRUE(model_door.ok()) << "the door found no part with two leaves";
    const u32 body = model_door.entity().body.ptr.obj;
    ASSERT_NE(body, 0u);
    EXPECT_EQ(collision_object_of(body)->getCollisionShape()->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
}

TEST(LockableDoorModel, TheBrokenDoorsLeavesOnTheModelFollowItsLeafBodies) {
    enttest::TestWorld w;
    for (u32 at = 3400; at <= 3412; at += 4) tuning_float(at) = 2.0f;  // the break's leaf speeds
    // A door named for a split along x, built from the door model, its holder bound to the clips.
    enttest::ModelDoor model_door(w);
    ASSERT_TRUE(model_door.ok()) << "the door found no part with two leaves";
    const u32 door = model_door.addr();
    Entity& e = model_door.entity();
    cu::LocalText name(u"door_x", sp());
    cu::wstr_assign(e.name, name.addr(), sp());
    LockableDoor& d = model_door.d();
    const u32 leaves[2] = {model_door.leaf(0), model_door.leaf(1)};

    f_00123a0c(door, 0, 0, 0, sp());
    ASSERT_EQ(d.state, DoorState::Broken);
    // Shut, each leaf's body stands at the centre of the leaf the model draws (the door part's
    // place in the world: its body's pose less the centre-of-mass offset).
    GuestTransform pose = ent::identity();
    body_transform(e.body.ptr.obj, gaddr(&pose));
    const GuestTransform model_origin = ent::product(pose, reinterpret_cast<const GuestTransform&>(e.comOffset));
    for (int i = 0; i < 2; i++) {
        const dm::Box b = dm::leaf_box(dm::Options{}, i == 1);
        // (The model draws its leaves a little in front of the doorway's plane.)
        const float c[3] = {0.5f * float(b.x0 + b.x1), 0.5f * float(b.y0 + b.y1),
                            0.5f * float(b.z0 + b.z1) + dm::Options{}.leaf_lift};
        const auto o = offset_in(leaves[i], d.nodeDoor);
        float drawn[3];
        for (int r = 0; r < 3; r++)
            drawn[r] = model_origin.rows[r][0] * (c[0] + o[0]) + model_origin.rows[r][1] * (c[1] + o[1]) +
                       model_origin.rows[r][2] * (c[2] + o[2]) + model_origin.origin[r];
        GuestVector at{};
        body_origin(d.leafBody[i].ptr.obj, gaddr(&at));
        for (int r = 0; r < 3; r++) EXPECT_NEAR(at.v[r], drawn[r], 1e-3f) << "leaf " << i << ", axis " << r;
    }
    const float width = float(dm::leaf_width(dm::Options{}));
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(d.leafBody[i].ptr.obj, 0u) << i;
        // The leaf's way runs along x by its width, outward.
        EXPECT_NEAR(d.openPoint[i].x - d.closedPoint[i].x, i ? width : -width, 1e-4f) << i;
        EXPECT_NEAR(d.openPoint[i].y, d.closedPoint[i].y, 1e-4f) << i;
    }

    // Bodies a fraction f of the way from shut to open, while opening and while closing: the
    // model's leaves the same fraction of the way from their shut places.
    const struct {
        bool opening;
        float f;
    } rows[] = {{true, 0.25f}, {true, 0.5f}, {true, 0.9f}, {false, 0.75f}, {false, 0.4f}, {false, 0.1f}};
    for (const auto& row : rows) {
        if (row.opening)
            f_00121e3c(door, 0, 0, 0, sp());
        else
            f_00121b28(door, 0, 0, 0, sp());
        for (int i = 0; i < 2; i++) {
            const Vec4 &p = d.closedPoint[i], &q = d.openPoint[i];
            GuestVector at{{p.x + (q.x - p.x) * row.f, p.y, p.z, 0}};
            body_set_origin(d.leafBody[i].ptr.obj, gaddr(&at));
        }
        f_00122294(door, 0, 0, 0, sp());
        EXPECT_EQ(d.leavesOpening, row.opening ? 1 : 0) << row.f;
        for (int i = 0; i < 2; i++) {
            const auto o = offset_in(leaves[i], d.nodeDoor);
            EXPECT_NEAR(o[0], (i ? width : -width) * row.f, 0.02f * width)
                << (row.opening ? "opening" : "closing") << " at " << row.f << ", leaf " << i;
            EXPECT_NEAR(o[1], 0.0f, 1e-3f);
        }
    }

}

}  // namespace
