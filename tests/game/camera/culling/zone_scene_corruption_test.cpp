// Level scenes are outside input: seeded variations of tagged scenes (random tag soup in the
// names, zones nested in zones, zones whose bounds children are missing, portals touching one
// zone or none) and seeded byte mutations of the stock scene each build or are refused cleanly,
// and a built culler keeps its invariants.
#include <random>

#include "../../scene/m3g_test_util.h"
#include "culling_test_util.h"
#include "tools/zone_scene_writer.h"

namespace {

using namespace culltest;

// Loads the bytes, scans every child of the world and builds.
struct Built {
    std::vector<u32> roots;
    m3gtest::Loader loader;
    std::unique_ptr<Culler> culler = std::make_unique<Culler>();
    explicit Built(const m3gw::Bytes& bytes) {
        roots = m3gtest::read_bytes(loader, bytes);
        for (u32 r : roots) {
            if (scene::class_id(r, sp()) != 22) continue;
            const auto& g = ref<Group>(r);
            for (u32 at = g.children_begin; at < g.children_end; at += 4) {
                const u32 node = ref<u32>(at);
                if (!node) continue;
                const u32 name = node + offsetof(Object3D, name);
                f_00045ab4(culler->addr(), name, name, node, sp());
            }
        }
        culler->build();
    }
    ~Built() {
        culler.reset();
        m3gtest::drop_all(roots);
    }
};

// The culler's own consistency: zones and portals are records of the culler, every portal joins
// two zones that list it, no unzoned record is a zone's member.
void expect_consistent(Culler& c) {
    const auto records = list(c.c.records);
    for (u32 z : c.zones()) EXPECT_TRUE(has(records, zone(z).record));
    for (u32 p : c.portals()) {
        EXPECT_TRUE(has(records, portal(p).record));
        ASSERT_NE(portal(p).zoneA, 0u);
        ASSERT_NE(portal(p).zoneB, 0u);
        EXPECT_TRUE(has(words(zone(portal(p).zoneA).portals), p));
        EXPECT_TRUE(has(words(zone(portal(p).zoneB).portals), p));
    }
    for (u32 r : c.unzoned())
        for (u32 z : c.zones()) EXPECT_FALSE(has(list(zone(z).members), r));
}

TEST(ZoneSceneCorruption, RandomTaggedScenesBuildConsistently) {
    scenetest::ensure_environment();
    const std::vector<std::string> tags = {
        zonescene::tag(culltags::kZone1),
        zonescene::tag(culltags::kZone2),
        zonescene::tag(culltags::kPortal),
        zonescene::tag(culltags::kPortalVeto),
        zonescene::tag(culltags::kOpen1),
        zonescene::tag(culltags::kObject1),
        zonescene::tag(culltags::kObject1Veto),
        zonescene::tag(culltags::kObject2),
        zonescene::tag(culltags::kIgnore1),
        zonescene::tag(culltags::kSingleBounds),
        zonescene::tag(culltags::kPairedBounds),
        zonescene::tag(culltags::kSwitchGroup),
        zonescene::tag(culltags::kFadeGroup),
        zonescene::tag(culltags::kExtension),
        "",
        "/set/",
        "\xff\xfe",
    };
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> coord(-40, 40), extent(0, 30), pick(0, int(tags.size()) - 1),
        count(1, 12);
    for (int scene = 0; scene < 40; scene++) {
        SCOPED_TRACE(scene);
        zonescene::Scene s;
        const int nodes = count(rng);
        for (int i = 0; i < nodes; i++) {
            const int x = coord(rng), y = coord(rng), z = coord(rng);
            const zonescene::Box b{x, y, z, x + extent(rng), y + extent(rng), z + extent(rng)};
            std::string name = "n" + std::to_string(i);
            for (int t = 0; t < 1 + i % 3; t++) name += tags[size_t(pick(rng))];
            const uint32_t mesh = s.mesh(name + "_geometry", b, 3 + uint32_t(i % 4), 0xFFFFFFFFu);
            // Some nodes are groups (zones may nest: a group of groups), some bare meshes.
            if (i % 2 == 0)
                s.place(s.group(name, {mesh}), name);
            else
                s.place(mesh, name);
        }
        {
            Built built(s.bytes());
            expect_consistent(*built.culler);
        }
    }
}

TEST(ZoneSceneCorruption, MutatedSceneBytesBuildOrAreRefusedCleanly) {
    scenetest::ensure_environment();
    const m3gw::Bytes stock = zonescene::three_zones().bytes();
    std::mt19937 rng(99);
    for (int n = 0; n < 200; n++) {
        m3gw::Bytes b = stock;
        const int flips = 1 + int(rng() % 8);
        for (int k = 0; k < flips; k++) b[rng() % b.size()] = uint8_t(rng());
        if (rng() % 4 == 0) b.resize(rng() % b.size());
        const auto r = cvtest::run_in_child([&] {
            Built built(b);
            expect_consistent(*built.culler);
            if (testing::Test::HasFailure()) std::exit(1);
        });
        EXPECT_EQ(r.status, 0) << "mutation " << n << ": " << r.err;
    }
}

}  // namespace
