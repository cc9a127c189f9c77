// A tagged scene from the scene writer (zones A, B and C in a row, the A-B portal open, B-C
// closed, a crate in each zone) loaded, scanned node by node and built into the zone culler: the
// records, zones and portals the tags ask for; then, seen from A through the game camera, B's
// crate reaches the GL call log and C's does not until the B-C portal opens.
#include "../../render/renderer3d_test_util.h"
#include "../../scene/m3g_test_util.h"
#include "culling_test_util.h"
#include "game/camera/culling/zone_culling.h"
#include "tools/zone_scene_writer.h"

namespace {

using namespace culltest;

class ZoneScene : public r3test::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        viewport_ = std::make_unique<viewtest::AppViewport>(320, 240);
        display_ = std::make_unique<viewtest::DisplayWords>(320, 240);
        const auto bytes = zonescene::three_zones().bytes();
        roots_ = m3gtest::read_bytes(loader_, bytes);
        for (u32 r : roots_)
            if (scene::class_id(r, sp()) == 22) world_ = r;
        ASSERT_NE(world_, 0u);
        const auto& g = ref<Group>(world_);
        for (u32 at = g.children_begin; at < g.children_end; at += 4) {
            const u32 node = ref<u32>(at);
            const auto& name = ref<WString>(node + offsetof(Object3D, name));
            records_.push_back(lo32(f_00045ab4(culler_.addr(), gaddr(&name), gaddr(&name), node, sp())));
        }
        culler_.build();
        cam_ = std::make_unique<viewtest::TestCamera>(culler_.world.addr());
        f_0003dd14(cam_->addr, fbits(320.0f / 240.0f), 0, 0, sp());
        f_0003dd7c(cam_->addr, fbits(0.5f), fbits(200.0f), 0, sp());
        viewtest::FakeRig eye;
        eye.view() = viewtest::view_of({0, 5, 28, 0}, {0, 4, 0, 0}, {0, 1, 0, 0});
        f_0003e378(cam_->addr, eye.addr(), 0, 0, sp());
        f_0036280c(world_, cam_->node(), 0, 0, sp());
        f_0036f224(world_, cam_->node(), 0, 0, sp());
        holder_ = cam_->addr;
    }
    void TearDown() override {
        if (world_ && cam_) f_00362528(world_, cam_->node(), 0, 0, sp());
        cam_.reset();
        m3gtest::drop_all(roots_);
        display_.reset();
        viewport_.reset();
        RendererTest::TearDown();
    }
    u32 named(const std::string& prefix) {
        for (u32 r : records_)
            if (r && str(rec(r).name).rfind(std::u16string(prefix.begin(), prefix.end()), 0) == 0) return r;
        return 0;
    }
    // One frame: cull from the viewpoint, then draw the world; the vertex counts of the meshes drawn.
    std::vector<u32> frame(Vec4 viewpoint) {
        cull::list_each(culler_.c.records, [](u32 r) { f_00042f1c(r, 0, 0, 0, sp()); });
        zone_culler_walk(culler_.addr(), gaddr(&holder_), viewpoint, sp());
        begin_frame();
        take_lines();
        f_00384a8c(rend(), world_, 0, 0, sp());
        std::vector<u32> counts;
        // A loaded strip is drawn as a triangle list: 3 (n - 2) indices for n vertices.
        for (const auto& l : r3test::only(take_lines(), {"glDrawElements"})) {
            u32 mode, count;
            if (std::sscanf(l.c_str(), "glDrawElements(%u, %u,", &mode, &count) == 2 && count % 3 == 0)
                counts.push_back(count / 3 + 2);
        }
        return counts;
    }

    m3gtest::Loader loader_;
    std::vector<u32> roots_, records_;
    u32 world_ = 0;
    Culler culler_;
    std::unique_ptr<viewtest::AppViewport> viewport_;
    std::unique_ptr<viewtest::DisplayWords> display_;
    std::unique_ptr<viewtest::TestCamera> cam_;
    u32 holder_ = 0;
};

TEST_F(ZoneScene, TheTagsMakeThreeZonesTwoLinkedPortalsAndAPlacedCrateEach) {
    ASSERT_EQ(records_.size(), 8u);
    for (u32 r : records_) EXPECT_NE(r, 0u);
    const auto zones = culler_.zones();
    ASSERT_EQ(zones.size(), 3u);
    const auto portals = culler_.portals();
    ASSERT_EQ(portals.size(), 2u);
    EXPECT_EQ(portal(portals[0]).open, 1) << "the A-B door carries the open tag";
    EXPECT_EQ(portal(portals[1]).open, 0);
    EXPECT_EQ(portal(portals[0]).zoneA, zones[0]);
    EXPECT_EQ(portal(portals[0]).zoneB, zones[1]);
    EXPECT_EQ(portal(portals[1]).zoneA, zones[1]);
    EXPECT_EQ(portal(portals[1]).zoneB, zones[2]);
    EXPECT_EQ(rec(named("crateA")).zone, zones[0]);
    EXPECT_EQ(rec(named("crateB")).zone, zones[1]);
    EXPECT_EQ(rec(named("crateC")).zone, zones[2]);
    EXPECT_TRUE(culler_.unzoned().empty());
    // The zone's box is its volume's, in the world's frame.
    EXPECT_EQ(rec(zone(zones[1]).record).box.min.z, -10.0f);
    EXPECT_EQ(rec(zone(zones[1]).record).box.max.z, 10.0f);
}

TEST_F(ZoneScene, FromZoneABsCrateIsDrawnAndCsOnlyOnceItsPortalOpens) {
    const Vec4 in_a{0, 5, 25, 1};
    auto drawn = frame(in_a);
    auto has_count = [&](u32 n) { return std::find(drawn.begin(), drawn.end(), n) != drawn.end(); };
    EXPECT_TRUE(has_count(zonescene::CRATE_A_VERTICES));
    EXPECT_TRUE(has_count(zonescene::CRATE_B_VERTICES)) << "behind the open portal";
    EXPECT_FALSE(has_count(zonescene::CRATE_C_VERTICES)) << "behind the closed portal";
    EXPECT_TRUE(has_count(zonescene::PORTAL_BC_VERTICES)) << "the closed door itself is drawn";

    f_0004335c(culler_.portals()[1], 1, 0, 0, sp());
    drawn = frame(in_a);
    EXPECT_TRUE(has_count(zonescene::CRATE_C_VERTICES)) << "the portal opened";
}

}  // namespace
