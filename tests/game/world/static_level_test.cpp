// The test level and the pack's first level in a real physics world: the test level's collision
// nodes become one merged level body or one body per node, the game's ray test and ray queries
// meet each level's floor and walls (and the test level's block) where its geometry puts them, the
// aim trace prints exactly 120 lines over each, and level files that are corrupted (targeted and
// seeded) load and build or are refused cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../shell/child_stop.h"
#include "static_level_util.h"
#include "tools/fixture_level_writer.h"
#include "tools/standin_level.h"

namespace {

using namespace staticlevel;
namespace fl = fixturelevel;
namespace sl = standin_level;

struct Ray {
    const char* what;
    float from[3], to[3];
    // The plane the ray must meet: axis and coordinate, and the normal's sign along that axis.
    int axis;
    float plane, normal_sign;
};

// The rays of the test level, their planes taken from the fixture's boxes.
const std::vector<Ray> kRays = {
    {"floor", {1, 10, 1}, {1, -10, 1}, 1, float(fl::GROUND.y1), 1},
    {"wall", {0, 3, 0}, {0, 3, -40}, 2, float(fl::WALL.z1), 1},
    {"block top", {5, 10, 5}, {5, -10, 5}, 1, float(fl::BLOCK.y1), 1},
    {"block side", {0, 1, 5}, {10, 1, 5}, 0, float(fl::BLOCK.x0), -1},
};

// The rays of the pack's first level (a floor between two side walls along -z), from its boxes:
// down onto the floor in the hall and in the yard, and across to each wall's inner face.
const std::vector<Ray> kPackRays = {
    {"hall floor", {1, 10, -4}, {1, -10, -4}, 1, float(sl::FLOOR.y1), 1},
    {"yard floor", {-2, 10, -20}, {-2, -10, -20}, 1, float(sl::FLOOR.y1), 1},
    {"left wall", {0, 2, -6}, {-20, 2, -6}, 0, float(sl::LEFT_WALL.x1), 1},
    {"right wall", {0, 1, -18}, {20, 1, -18}, 0, float(sl::RIGHT_WALL.x0), -1},
};

// The pack's first level's scene, as the pack's writer makes it.
m3gw::Bytes pack_level() { return sl::scene("level"); }

TEST(StaticLevel, CollisionNodesBecomeOneMergedBodyOrOneBodyEach) {
    const struct {
        bool merge;
        u32 bodies;
    } cases[] = {{true, 1}, {false, u32(fl::COLLISION_NODES)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.merge ? "merged" : "per node");
        Level level(fl::level());
        ASSERT_NE(level.root, 0u);
        level.set_up(c.merge);
        ASSERT_EQ(level.static_bodies(), c.bodies);
        EXPECT_EQ(ref<u32>(options() + OPTION_STATIC_BODIES), c.bodies);
        EXPECT_EQ(level.g->staticShape.ptr.obj != 0, c.merge);
        EXPECT_EQ(world_object_count(level.state.world), s32(c.bodies));
        for (u32 i = 0; i < c.bodies; i++) {
            const u32 body = level.static_body(i);
            EXPECT_EQ(body_of(body)->getInvMass(), 0.0f) << "static";
            EXPECT_EQ(ref<BodyOwnerRecord>(body_owner_record(body)).kind, u32(-1)) << "no owner entity";
        }
        if (!c.merge) {
            // Per node, each body sits at its box's centre: the ground's centre is (0, -0.5, 0).
            GuestVector origin{};
            body_origin(level.static_body(0), gaddr(&origin));
            EXPECT_FLOAT_EQ(origin.v[1], (fl::GROUND.y0 + fl::GROUND.y1) / 2.0f);
        }
    }
}

// Each ray meets its plane at the fraction, point and normal the level's boxes give, through the
// game's ray test, its segment query and its probe; outside the level nothing is met.
void expect_rays_meet_their_planes(const m3gw::Bytes& bytes, const std::vector<Ray>& rays) {
    for (bool merge : {true, false}) {
        Level level(bytes);
        ASSERT_NE(level.root, 0u);
        level.set_up(merge);
        ASSERT_GT(level.static_bodies(), 0u);
        for (const Ray& r : rays) {
            SCOPED_TRACE(std::string(r.what) + (merge ? " merged" : " per node"));
            const int a = r.axis;
            const float fraction = (r.from[a] - r.plane) / (r.from[a] - r.to[a]);
            float point[3], normal[3] = {0, 0, 0};
            for (int k = 0; k < 3; k++) point[k] = r.from[k] + (r.to[k] - r.from[k]) * fraction;
            normal[a] = r.normal_sign;

            const Hit h = level.ray(r.from, r.to);
            ASSERT_TRUE(h.hit);
            EXPECT_NEAR(h.fraction, fraction, 1e-4);
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(h.point[k], point[k], 1e-3) << "point " << k;
                EXPECT_NEAR(h.normal[k], normal[k], 1e-4) << "normal " << k;
            }
            // The world's queries: a segment that is not clear, with its fraction; the probe along
            // the ray's direction from its middle meets the same point.
            const GuestVector from{{r.from[0], r.from[1], r.from[2], 0}}, to{{r.to[0], r.to[1], r.to[2], 0}};
            float f = -1;
            EXPECT_EQ(lo32(f_0021c7d0(level.world(), gaddr(&from), gaddr(&to), gaddr(&f),
                                      StackArgs(sp(), {23, 0}).sp)),
                      0u);
            EXPECT_NEAR(f, fraction, 1e-4);
            GuestVector centre{}, dir{}, hit{};
            float length = 0;
            for (int k = 0; k < 3; k++) {
                centre.v[k] = (r.from[k] + r.to[k]) / 2;
                dir.v[k] = (r.from[k] - r.to[k]) / 2;
            }
            length = 1.0f;
            ASSERT_EQ(lo32(f_0021d3a8(level.world(), gaddr(&centre), gaddr(&dir), gaddr(&hit),
                                      StackArgs(sp(), {fbits(length)}).sp)),
                      1u);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(hit.v[k], point[k], 1e-3) << "probe point " << k;
        }
        // Outside the level's boxes nothing is met.
        const float out_from[3] = {30, 10, 30}, out_to[3] = {30, -10, 30};
        EXPECT_FALSE(level.ray(out_from, out_to).hit);
    }
}

TEST(StaticLevel, RaysMeetFloorWallAndBlockWhereTheGeometryPutsThem) {
    expect_rays_meet_their_planes(fl::level(), kRays);
}

TEST(StaticLevel, RaysMeetThePackLevelsFloorAndWallsWhereItsBoxesPutThem) {
    expect_rays_meet_their_planes(pack_level(), kPackRays);
}

TEST(StaticLevel, TheAimTracePrintsExactly120LinesOverTheLevel) {
    // 150 rays straight down over each level's floor, at x from -5 to 5 along a line across it
    // (the pack's level lies along -z, so its line is inside the hall).
    const struct {
        const char* what;
        m3gw::Bytes bytes;
        float z;
    } levels[] = {{"test level", fl::level(), 0}, {"pack level", pack_level(), -4}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.what);
        const auto r = childstop::run([&] {
            Level level(l.bytes);
            level.set_up(true);
            setenv("CV_AIM_DIAG", "1", 1);
            int hits = 0;
            for (int i = 0; i < 150; i++) {
                const float x = float(i % 11) - 5;
                const float from[3] = {x, 10, l.z}, to[3] = {x, -10, l.z};
                hits += level.ray(from, to).hit ? 1 : 0;
            }
            std::printf("hits=%d\n", hits);
        });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("hits=150"), std::string::npos) << r.out;
        size_t lines = 0;
        for (size_t at = 0; (at = r.err.find("[AIM_PHYSICS_WORLD_RAY] ", at)) != std::string::npos; at++)
            lines++;
        EXPECT_EQ(lines, 120u);
        EXPECT_NE(r.err.find("count=120\n"), std::string::npos);
    }
}

// The bytes of the test level with the default colour's scale of the n-th vertex buffer (the
// floor's is the first, then the ground's, the wall's and the block's) set to a float's bits.
m3gw::Bytes with_scale(int n, uint32_t bits) {
    m3gw::Bytes b = fl::level();
    const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};
    int seen = 0;
    for (size_t at = 0; at + 4 <= b.size(); at++) {
        if (std::memcmp(&b[at], one, 4) != 0) continue;
        if (seen++ == n) {
            std::memcpy(&b[at], &bits, 4);
            return b;
        }
    }
    ADD_FAILURE() << "no vertex buffer scale " << n;
    return b;
}

TEST(StaticLevelCorruption, BoxesWithoutAFiniteSizeAreLeftOutAndTheRestStands) {
    const float wall[3] = {0, 3, 0}, wall_end[3] = {0, 3, -40};
    const float floor[3] = {1, 10, 1}, floor_end[3] = {1, -10, 1};
    const struct {
        const char* what;
        uint32_t bits;
    } cases[] = {
        {"not a number", 0x7FC00000u}, {"infinite", 0x7F800000u}, {"negative infinite", 0xFF800000u}};
    for (const auto& c : cases)
        for (bool merge : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (merge ? " merged" : " per node"));
            Level level(with_scale(2, c.bits));  // the wall's positions
            testing::internal::CaptureStderr();
            level.set_up(merge);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find("[PHYSICS] bad_collision_box="), std::string::npos) << err;
            EXPECT_EQ(level.static_bodies(), merge ? 1u : u32(fl::COLLISION_NODES - 1));
            EXPECT_FALSE(level.ray(wall, wall_end).hit) << "the wall is left out";
            const Hit h = level.ray(floor, floor_end);
            ASSERT_TRUE(h.hit) << "the ground stands";
            EXPECT_NEAR(h.point[1], fl::GROUND.y1, 1e-3);
        }
    // A huge scale whose box is still finite keeps the box.
    Level level(with_scale(2, 0x7B4097CEu));  // 1e36
    level.set_up(false);
    EXPECT_EQ(level.static_bodies(), u32(fl::COLLISION_NODES));
}

TEST(StaticLevelCorruption, MeshesWithoutWholeTrianglesInsideTheirVerticesAreLeftOut) {
    const struct {
        const char* what;
        uint32_t first;
        bool submesh;
        uint8_t components;
        const char* report;  // nullptr: the mesh is kept
    } cases[] = {{"in range", 0, true, 3, nullptr},
                 {"one past", 1, true, 3, "bad_mesh_indices"},
                 {"far out", 60000, true, 3, "bad_mesh_indices"},
                 {"no first submesh", 0, false, 3, "mesh_without_geometry"},
                 {"four components a position", 0, true, 4, "bad_mesh_positions"},
                 {"two components a position", 0, true, 2, "bad_mesh_positions"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fl::Options o;
        o.floor_first_index = c.first;
        o.floor_submesh = c.submesh;
        o.floor_components = c.components;
        Level level(fl::level(o));
        const std::vector<u32> nodes = level.nodes();
        const std::vector<u32> meshes = meshes_of(nodes);
        ASSERT_EQ(meshes.size(), size_t(1 + fl::COLLISION_NODES));
        testing::internal::CaptureStderr();
        SharedPtr shape = mesh_shape({meshes.front()}, level.root);  // the floor alone
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(shape.obj, 0u);
        const u32 mesh = ref<TriangleMeshHandle>(shape.obj).mesh.ptr.obj;
        ASSERT_NE(mesh, 0u);
        EXPECT_EQ(mesh_array_part_count(mesh), c.report ? 0 : 1);
        EXPECT_EQ(ref<ShapeHandle>(shape.obj).shape.ptr.obj != 0, !c.report) << "no triangles, no shape";
        if (c.report) EXPECT_NE(err.find(c.report), std::string::npos) << err;
        shared_release(shape, sp());
        Level::release(nodes);
    }
}

// Keeps an input that failed in the artefacts folder.
void keep_input(const std::string& name, const m3gw::Bytes& b) {
    mkdir(CV_ARTEFACT_DIR, 0755);
    if (FILE* f = std::fopen((std::string(CV_ARTEFACT_DIR) + "/" + name).c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

TEST(StaticLevelCorruption, SeededMutationsOfTheLevelBuildOrAreRefusedCleanly) {
    fl::Options more;
    more.extra_boxes = {{-3, 0, -3, 3, 0, 3}, {-8, 0, 2, -6, 9, 3}};
    const m3gw::Bytes stock[] = {fl::level(), fl::level(more)};
    std::mt19937 rng(58);
    for (int n = 0; n < 160; n++) {
        m3gw::Bytes b = stock[n % 2];
        const int flips = 1 + int(rng() % 8);
        for (int k = 0; k < flips; k++) b[rng() % b.size()] = uint8_t(rng());
        if (rng() % 4 == 0) b.resize(rng() % b.size());
        const bool merge = rng() % 2 == 0;
        const auto r = cvtest::run_in_child([&] {
            Level level(b);
            std::exit(exercise(level, merge) ? 0 : 1);
        });
        const bool clean = r.status == 0;
        EXPECT_TRUE(clean) << "mutation " << n << " (status " << r.status << "): " << r.err;
        if (!clean) keep_input("static_level_mutation_" + std::to_string(n) + ".m3g", b);
    }
}

}  // namespace
