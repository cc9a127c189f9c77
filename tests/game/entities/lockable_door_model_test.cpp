// The broken lockable door built from the stand-in pack's door model (two leaves side by side and
// the clips that slide them apart): the break makes the two leaf bodies from the model's door part
// and, wherever the bodies are along their way between shut and open, the leaf driver poses the
// model's leaves the same fraction of the way, opening and closing. What the screen shows of a
// broken door and where its bodies are agree.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../render/memory_file_provider.h"
#include "../scene/m3g_test_util.h"
#include "entity_fixture.h"
#include "game/camera/animation_layout.h"
#include "game/entities/entity_support.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/world/physics/body_adapter.h"
#include "hotspot_fixture.h"
#include "tools/door_model_writer.h"

namespace {

using enttest::sp;
namespace dm = doormodel;

float& tuning_float(u32 offset) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + offset); }

u32 named(u32 root, const std::string& name) {
    const std::u16string w(name.begin(), name.end());
    cu::LocalText t(w.c_str(), sp());
    return lo32(f_00058e54(t.addr(), root, 1, 0, sp()));
}

// The translation of `node` in the coordinates of `from`.
std::array<float, 3> offset_in(u32 node, u32 from) {
    Transform q{};
    f_0036b780(gaddr(&q), 0, 0, 0, sp());
    f_00367d28(node, from, gaddr(&q), 0, sp());
    const std::array<float, 3> o{q.m[12], q.m[13], q.m[14]};
    f_0036f3c0(gaddr(&q), 0, 0, 0, sp());
    return o;
}

TEST(LockableDoorModel, TheBrokenDoorsLeavesOnTheModelFollowItsLeafBodies) {
    enttest::TestWorld w;
    for (u32 at = 3400; at <= 3412; at += 4) tuning_float(at) = 2.0f;  // the break's leaf speeds
    m3gtest::Loader loader;
    std::vector<u32> roots = m3gtest::read_bytes(loader, dm::model());
    u32 model = 0;
    for (u32 r : roots)
        if (named(r, dm::PART_NODE)) model = r;
    ASSERT_NE(model, 0u);
    cvtest::TempDir dir;
    cvtest::write_bytes(dir.file("door_anim.dat"), dm::clips());
    const std::string path = memfiles::mount(dir.path(), sp()) + "/door_anim.dat";
    const std::u16string wpath(path.begin(), path.end());
    f_0004c30c(0, 0, 0, 0, sp());  // the start-up's empty cache of animation definitions
    SharedPtr clips{0, 0};
    {
        cu::LocalText p(wpath.c_str(), sp());
        f_00051310(gaddr(&clips), p.addr(), 0, 0, sp());
    }
    ASSERT_NE(clips.obj, 0u);

    // A door named for a split along x, built from the model, its holder bound to the clips.
    const u32 door = gaddr(std::calloc(1, LOCKABLE_DOOR_SIZE));
    f_00121598(door, w.addr(), 11, 0, sp());
    auto table = hottest::test_table(door);
    Entity& e = ref<Entity>(door);
    enttest::Placement placement;
    ref<u32>(placement.addr() + 8) = model;
    e.placement.ptr.obj = placement.addr();
    vcall(door, EntitySlot::Build, 0, 0, 0, sp());
    const u32 holder = e.model.ptr.obj;
    ASSERT_NE(holder, 0u);
    f_0005aaac(holder, gaddr(&clips), ref<ModelHolder>(holder).node, 0, sp());
    cu::LocalText name(u"door_x", sp());
    cu::wstr_assign(e.name, name.addr(), sp());
    LockableDoor& d = ref<LockableDoor>(door);
    ASSERT_NE(d.nodeDoor, 0u);
    const u32 leaves[2] = {named(d.nodeDoor, dm::LEAF_A), named(d.nodeDoor, dm::LEAF_B)};
    ASSERT_NE(leaves[0], 0u);
    ASSERT_NE(leaves[1], 0u);

    f_00123a0c(door, 0, 0, 0, sp());
    ASSERT_EQ(d.state, DoorState::Broken);
    // Shut, each leaf's body stands at the centre of the leaf the model draws (the door part's
    // place in the world: its body's pose less the centre-of-mass offset).
    GuestTransform pose = ent::identity();
    body_transform(e.body.ptr.obj, gaddr(&pose));
    const GuestTransform model_origin = ent::product(pose, reinterpret_cast<const GuestTransform&>(e.comOffset));
    for (int i = 0; i < 2; i++) {
        const dm::Box b = dm::leaf_box(dm::Options{}, i == 1);
        const float c[3] = {0.5f * float(b.x0 + b.x1), 0.5f * float(b.y0 + b.y1), 0.5f * float(b.z0 + b.z1)};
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

    e.placement.ptr.obj = 0;
    f_001212f0(door, 0, 0, 0, sp());
    std::free(ptr<void>(door));
    for (u32 r : roots) scenetest::drop(r);
    shared_release(clips, sp());
}

}  // namespace
