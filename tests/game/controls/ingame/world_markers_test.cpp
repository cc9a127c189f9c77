// The world marker pass and the HUD texture lookup of the in-game controller.
#include <cstdlib>

#include "../../render/render2d_test_util.h"
#include "../../world/world_test_util.h"
#include "game/controls/ingame/ingame_layout.h"

namespace {

using worldtest::sp;

// The controller is zeroed memory that no constructor has run on, so each field a test doesn't
// set, such as the world, reads as null.
class WorldMarkers : public r2dtest::Renderer2DTest {
protected:
    void SetUp() override {
        r2dtest::Renderer2DTest::SetUp();
        worldtest::ensure_environment();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
    }
    void TearDown() override {
        std::free(k);
        r2dtest::Renderer2DTest::TearDown();
    }
    InGameController* k = nullptr;
};

// Mirrors the list links in memory: next at +0 and prev at +4, like the two words of the head, so
// the head can stand as a neighbour of the first and last node.
struct Node {
    u32 next, prev, entity;
};

TEST_F(WorldMarkers, EveryTouchTargetDrawsInListOrderAddedToTheSceneAndTheBlendModeReturns) {
    worldtest::BareWorld w;
    k->world = w.addr();
    const u32 head = gaddr(w.g->flag8000Entities);
    ktest::FakeObject a("a"), b("b");
    Node na{0, head, a.addr()}, nb{head, 0, b.addr()};
    na.next = gaddr(&nb);
    nb.prev = gaddr(&na);
    w.g->flag8000Entities[0] = gaddr(&na);
    w.g->flag8000Entities[1] = gaddr(&nb);
    // 64 differs from the 65 expected while drawing, so the later check tells a restored mode from
    // one that was left set.
    f_00353c14(r, 64, 0, 0, sp());
    std::vector<std::pair<std::string, u32>> drawn;
    for (auto* o : {&a, &b})
        o->hook = [&, o](u32 slot, u32 renderer, u32, u32, u32) -> u64 {
            // The mode is read inside the draw call, because after the pass it is back at 64.
            if (slot == 36) drawn.push_back({o->name, lo32(f_00353c28(renderer, 0, 0, 0, sp()))});
            return 0;
        };
    f_0006a1c0(gaddr(k), r, 0, 0, sp());
    const std::vector<std::pair<std::string, u32>> expected = {{"a", 65}, {"b", 65}};
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(lo32(f_00353c28(r, 0, 0, 0, sp())), 64u);
    k->world = 0;
    f_0006a1c0(gaddr(k), r, 0, 0, sp());  // no level: nothing to draw
    EXPECT_EQ(drawn.size(), 2u);
}

TEST_F(WorldMarkers, AHudTextureOfNoLoadedAssetsIsEmpty) {
    WString name{};
    cu::wstr_literal(name, u"marker", sp());
    // The object word starts non-zero, so reading 0 afterwards proves that the call wrote it.
    SharedPtr out{0x1, 0x1};
    f_0006a2a0(gaddr(&out), gaddr(k), gaddr(&name), 0, sp());
    EXPECT_EQ(out.obj, 0u);
    EXPECT_NE(out.ctrl, 0u) << "an empty reference with its own block";
    shared_release(out, sp());
    cu::wstr_free(name, sp());
}

}  // namespace
