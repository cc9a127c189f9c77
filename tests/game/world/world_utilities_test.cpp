// Small world operations: the record counter, the state mask (the node-tag switch), the camera
// planes from values or the level mode, the scene tint and the light colour at a point.
#include <cmath>

#include "../camera/camera_test_util.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

// Each test gets its own world and level mode, so masks, planes and tints never carry over between
// tests. The call log is shared by the whole process, which is why SetUp clears it.
class WorldUtilities : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        entity_calls().clear();
        // The member's constructor already took this table, but before the environment was
        // ensured; asking again refills the slots if the load generation has changed since.
        mode.e.vtable = fake_entity_vtable();
        // Answers are plain words, so a float is stored as its bit pattern.
        mode.answers[7] = fbits(0.5f);
        mode.answers[8] = fbits(900.0f);
        w.g->levelMode.ptr = world::owning(mode.addr(), sp());
        // Empty means that both links hold the address of the first one; the zeroed world would
        // otherwise start with null links.
        const u32 head = gaddr(&w.g->tintNodes[1]);  // the empty tint set, as the world makes it
        w.g->tintNodes[1] = w.g->tintNodes[2] = head;
    }
    BareWorld w;
    FakeEntity mode;
};

TEST_F(WorldUtilities, TheRecordCounterCountsAndOnlyRises) {
    // The call returns the number from before the increment: 0 first, then 1.
    EXPECT_EQ(lo32(f_0021b384(w.addr(), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0021b384(w.addr(), 0, 0, 0, sp())), 1u);
    // The counter becomes the larger of the two as signed numbers. Compared unsigned, -4 would
    // beat 0 and -1 would replace 0, so the last two rows would fail.
    struct Case {
        s32 counter, n, expected;
    } cases[] = {{2, 5, 5}, {5, 5, 5}, {7, 3, 7}, {-4, 0, 0}, {0, -1, 0}};
    for (const Case& c : cases) {
        w.g->nextRecordNumber = c.counter;
        f_0021b398(w.addr(), u32(c.n), 0, 0, sp());
        EXPECT_EQ(w.g->nextRecordNumber, c.expected) << c.counter << " " << c.n;
    }
}

TEST_F(WorldUtilities, StateBitsAreSetTestedAndCleared) {
    // Set up before the first mask change and torn down by the last call of the test.
    f_000434ac(gaddr(w.g->nodeTagHelpers), 0, 0, 0, sp());  // the world's node-tag helpers
    f_0021b798(w.addr(), 0x41, 0, 0, sp());                 // not the node-tag switch alone
    EXPECT_EQ(w.g->stateMask, 0x41u);
    EXPECT_EQ(lo32(f_0021b4bc(w.addr(), 0x1, 0, 0, sp())), 1u);
    // 0x41 and 0x6 share no bit, so the answer is 0.
    EXPECT_EQ(lo32(f_0021b4bc(w.addr(), 0x6, 0, 0, sp())), 0u);
    f_0021b774(w.addr(), 0x1, 0, 0, sp());
    EXPECT_EQ(w.g->stateMask, 0x40u);
    // Bit 0x40 is cleared first so that the next call really switches it on, this time alone.
    f_0021b774(w.addr(), 0x40, 0, 0, sp());
    f_0021b798(w.addr(), 0x40, 0, 0, sp());
    EXPECT_EQ(w.g->stateMask, 0x40u);
    f_0021b3ac(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.g->levelEnded, 1);
    f_00044250(gaddr(w.g->nodeTagHelpers), 0, 0, 0, sp());
}

TEST_F(WorldUtilities, CameraPlanesTakeTheLevelModesValuesUnlessGivenPositiveOnes) {
    f_0021b3b8(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.g->nearPlane, 0.5f);
    EXPECT_EQ(w.g->farPlane, 900.0f);
    // Each plane is decided separately, and a fallback takes the mode's value, not the one stored
    // by the previous row. NaN is not greater than zero, so the last row gets 0.5 for near yet
    // keeps its given 10 for far.
    struct Case {
        float value, range, near_plane, far_plane;
    } cases[] = {{2.0f, 50.0f, 2.0f, 50.0f}, {0.0f, -1.0f, 0.5f, 900.0f}, {NAN, 10.0f, 0.5f, 10.0f}};
    for (const Case& c : cases) {
        f_0021b3f4(w.addr(), fbits(c.value), fbits(c.range), 0, sp());
        EXPECT_EQ(w.g->nearPlane, c.near_plane) << c.value;
        EXPECT_EQ(w.g->farPlane, c.far_plane) << c.range;
    }
}

TEST_F(WorldUtilities, TheTintColourIsOpaqueAndLightsThePoints) {
    mode.answers[0] = 0xFF808080u;
    w.g->levelColour = 0xFF00FF00u;
    EXPECT_EQ(lo32(f_0021b700(w.addr(), 3, 0, 0, sp())), 0xFF808080u) << "no tint: the level mode's colour";
    // A third argument of 1 combines the level colour with the mode's; the expected value comes
    // from the colour function itself, so this checks the operands and not the arithmetic.
    EXPECT_EQ(lo32(f_0021b700(w.addr(), 3, 1, 0, sp())),
              lo32(f_002308c8(0xFF808080u, 0xFF00FF00u, 0, 0, sp())));

    f_0021b694(w.addr(), 0x12FF0000u, fbits(1.0f), 0, sp());
    EXPECT_EQ(w.g->tintColour, 0xFFFF0000u) << "the top byte becomes opaque";
    EXPECT_EQ(w.g->tintAmount, 1.0f);
    EXPECT_EQ(lo32(f_0021b700(w.addr(), 3, 0, 0, sp())), 0xFFFF0000u) << "a full tint is the tint colour";
    // At 0.5 the result is the blend of the mode's colour and the tint, whose top byte has again
    // become 0xFF.
    f_0021b694(w.addr(), 0x00FF0000u, fbits(0.5f), 0, sp());
    EXPECT_EQ(lo32(f_0021b700(w.addr(), 3, 0, 0, sp())),
              lo32(f_002307f4(0xFF808080u, 0xFFFF0000u, fbits(0.5f), 0, sp())));

    camtest::ensure_environment();
    const u32 root = camtest::group();
    w.g->levelRoot = root;
    // The reset leaves amount 0 and opaque white, so the next query gives the mode's colour again.
    f_0021b6dc(w.addr(), 0, 0, 0, sp());
    scenetest::drop(root);
    EXPECT_EQ(w.g->tintAmount, 0.0f);
    EXPECT_EQ(w.g->tintColour, 0xFFFFFFFFu);
    EXPECT_EQ(lo32(f_0021b700(w.addr(), 3, 0, 0, sp())), 0xFF808080u);
}

// The world's pointer push: room for the least growth first, then doubling, every pointer kept.
TEST_F(WorldUtilities, PointerVectorsGrowByDoublingAndKeepEveryPointer) {
    for (const u32 least : {1u, 4u}) {
        ObjectVector v{};
        std::vector<u32> caps;
        for (u32 i = 0; i < 9; i++) {
            EXPECT_TRUE(world::ptr_push(v, 0x3000 + 4 * i, sp(), least));
            // Both ends are byte addresses, and a pointer takes four bytes.
            caps.push_back((v.cap_end - v.begin) / 4);
        }
        EXPECT_EQ(caps, least == 1 ? (std::vector<u32>{1, 2, 4, 4, 8, 8, 8, 8, 16})
                                   : (std::vector<u32>{4, 4, 4, 4, 8, 8, 8, 8, 16}))
            << least;
        // The pushed values are only compared, never followed, so they need not be real addresses.
        for (u32 i = 0; i < 9; i++) EXPECT_EQ(ref<u32>(v.begin + 4 * i), 0x3000 + 4 * i);
        cu::global_delete(v.begin, sp());
    }
    // A full vector of one grown by a push whose least growth is four: four, not two.
    ObjectVector v{};
    world::ptr_push(v, 0x3000, sp(), 1);
    world::ptr_push(v, 0x3004, sp(), 4);
    EXPECT_EQ((v.cap_end - v.begin) / 4, 4u);
    EXPECT_EQ(ref<u32>(v.begin), 0x3000u);
    cu::global_delete(v.begin, sp());
}

}  // namespace
