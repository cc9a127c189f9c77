// The fade overlay on the fixture world: construction and build (two white quads in the model
// group, half way), the progress bands (dark, light on the first quad, then the second), the
// owner's take-over and release, and the camera placement that waits for a shown quad.
#include <cmath>
#include <string>

#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/zones/zone_layout.h"
#include "game/scene/scene_types.h"

using namespace enttest;

namespace {

FadeOverlay& O(u32 e) { return ref<FadeOverlay>(e); }

// Alpha byte, RGB and shown of a quad.
std::string look(u32 quad) {
    const Mesh& m = ref<Mesh>(quad);
    char text[48];
    std::snprintf(text, sizeof text, "%ld/%06lx/%d", std::lround(m.colour[3] * 255),
                  (std::lround(m.colour[0] * 255) << 16) | (std::lround(m.colour[1] * 255) << 8) |
                      std::lround(m.colour[2] * 255),
                  ref<Node>(quad).rendering_enabled);
    return text;
}

u32 overlay(TestWorld& w) {
    const u32 e = lo32(f_00179264(w.addr(), 110, 0, 0, sp()));
    vcall(e, EntitySlot::Build, 0, 0, 0, sp());
    return e;
}

TEST(FadeOverlay, ConstructionAndBuild) {
    TestWorld w;
    const u32 e = overlay(w);
    EXPECT_EQ(ref<Entity>(e).flags & 0x5240u, 0x5240u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, FADE_OVERLAY_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, TRIGGER_ZONE_CLASS_ID, 0, 0, sp())), 0u);
    ASSERT_NE(O(e).first, 0u);
    ASSERT_NE(O(e).second, 0u);
    EXPECT_EQ(O(e).light, 0xFFFFFFu);
    const u32 group = ref<ModelHolder>(ref<Entity>(e).model.ptr.obj).node;
    EXPECT_EQ(ref<Node>(O(e).first).parent, group);
    EXPECT_EQ(ref<Node>(O(e).second).parent, group);
    // Half way is x = 0, the neutral look: neither quad is drawn, so the opaque white they were
    // made with never covers the view.
    EXPECT_EQ(look(O(e).first), "255/ffffff/0");
    EXPECT_EQ(look(O(e).second), "255/ffffff/0");
}

TEST(FadeOverlay, ProgressBands) {
    TestWorld w;
    const u32 e = overlay(w);
    O(e).dark = 0x102030;
    const struct {
        float progress;
        const char *first, *second;
    } table[] = {
        {0.0f, "255/102030/1", "255/ffffff/0"},   // x = -1: fully dark
        {0.25f, "127/102030/1", "255/ffffff/0"},  // x = -0.5, truncated
        // Lightening lays at most a quarter of white over the view per quad.
        {0.75f, "31/ffffff/1", "255/ffffff/0"},  // x = 0.5: the first quad lightens
        {1.0f, "0/ffffff/1", "0/ffffff/1"},      // x = 1: the second quad starts
        {1.5f, "0/ffffff/1", "63/ffffff/1"},     // x = 2
    };
    for (const auto& row : table) {
        f_0013613c(e, fbits(row.progress), 0, 0, sp());
        EXPECT_EQ(look(O(e).first), row.first) << row.progress;
        EXPECT_EQ(look(O(e).second), row.second) << row.progress;
    }
    // NaN changes nothing; x = 0 hides both quads, whatever band came before.
    f_0013613c(e, fbits(std::nanf("")), 0, 0, sp());
    EXPECT_EQ(look(O(e).first), "0/ffffff/1");
    EXPECT_EQ(look(O(e).second), "63/ffffff/1");
    for (float before : {0.25f, 1.5f}) {
        f_0013613c(e, fbits(before), 0, 0, sp());
        f_0013613c(e, fbits(0.5f), 0, 0, sp());
        EXPECT_EQ(look(O(e).first).back(), '0') << before;
        EXPECT_EQ(look(O(e).second).back(), '0') << before;
    }
}

TEST(FadeOverlay, OwnerTakesOverAndReleases) {
    TestWorld w;
    const u32 e = overlay(w);
    const u32 owner = w.entity(108), other = w.entity(108);
    f_00136268(e, owner, fbits(0.0f), 0, sp());
    EXPECT_EQ(O(e).owner, owner);
    f_0013624c(e, other, 0, 0, sp());
    EXPECT_EQ(O(e).owner, owner) << "another entity cannot release it";
    EXPECT_EQ(look(O(e).first), "255/000000/1");
    f_0013624c(e, owner, 0, 0, sp());
    EXPECT_EQ(O(e).owner, 0u);
    EXPECT_EQ(look(O(e).first), "255/000000/1") << "progress 0 is full dark";
}

// With the first quad hidden the model group is not moved; the layer reaches both quads.
TEST(FadeOverlay, CameraPlacementWaitsForAShownQuadAndLayers) {
    TestWorld w;
    const u32 e = overlay(w);
    f_003674c0(O(e).first, 0, 0, 0, sp());
    vcall(e, 36, 0, 0, 0, sp());  // no camera needed while hidden
    f_00136104(e, 7, 0, 0, sp());
    for (u32 quad : {O(e).first, O(e).second}) {
        const u32 appearance = lo32(f_00365b30(quad, 0, 0, 0, sp()));
        ASSERT_NE(appearance, 0u);
        EXPECT_EQ(ref<AppearanceBase>(appearance).layer, 7);
    }
}

}  // namespace
