// The play state's overlay list, tint, effect pool and pause answer: list order and references
// through additions and removals, the pool's reuse and its limit of four, and what a pause does
// in each play mode.
#include "game/controls/ingame/ingame_layout.h"
#include "game/screens/play_state_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace PlayStateField;
using ktest::FakeObject;

// Drives the play state's overlay, tint, effect pool and pause functions directly on a zeroed
// block of words instead of a constructed state. Fake objects stand in for overlays and record the
// calls made on them, while their control blocks' counts show which references the lists hold.
// Each test changes the block through the functions under test or by writing fields at their
// offsets, then reads the same block back.
extern u32 vt_PanelRenderTarget[];

namespace {

class PlayOverlaysTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        // All zero words make both object lists empty (begin equals end) and every mode 0, so no
        // constructor has to run.
        state.assign(PLAY_STATE_SIZE / 4, 0);
        ktest::clear_calls();
    }
    u32 s() { return gaddr(state.data()); }
    ObjectVector& list(u32 offset) { return ref<ObjectVector>(s() + offset); }
    std::vector<u32> objects(u32 offset) {
        std::vector<u32> out;
        for (u32 a = list(offset).begin; a != list(offset).end; a += sizeof(SharedSlot))
            out.push_back(ref<SharedPtr>(a).obj);
        return out;
    }
    // A reference to a fake object with an empty-form block; it stays held by the test.
    SharedPtr held(FakeObject& o) {
        // The block starts with one use, the test's own. That use is never given back, so the
        // count cannot reach zero while the fake object, a local of the test, is still listed.
        SharedPtr p{0, 0};
        f_000c7cac(gaddr(&p), 0, 0, 0, sp());
        p.obj = o.addr();
        return p;
    }
    u32 uses(const SharedPtr& p) { return ref<SharedControlBlock>(p.ctrl).use_count; }
    void add(SharedPtr& p) { f_000b2b44(s(), gaddr(&p), 0, 0, sp()); }
    std::vector<u32> state;
};

TEST_F(PlayOverlaysTest, AddedOverlaysAreListedSharedAndToldInOrder) {
    FakeObject a("a"), b("b"), c("c");
    SharedPtr pa = held(a), pb = held(b), pc = held(c);
    for (SharedPtr* p : {&pa, &pb, &pc, &pa}) add(*p);
    EXPECT_EQ(objects(Overlays), (std::vector<u32>{a.addr(), b.addr(), c.addr(), a.addr()}))
        << "the list grows from empty through every size";
    // The pointers are plain addresses, so the difference is in bytes: room for exactly four slots
    // after four additions.
    EXPECT_EQ(list(Overlays).cap_end - list(Overlays).begin, 4 * sizeof(SharedSlot));
    // One use held by the test plus one for each of its two entries; the weak count moves in step.
    EXPECT_EQ(uses(pa), 3u);
    EXPECT_EQ(ref<SharedControlBlock>(pa.ctrl).weak_count, 3u);
    EXPECT_EQ(uses(pb), 2u);
    // Slot 2 is called once per addition, not once per object, so the twice-added overlay hears it
    // twice.
    EXPECT_EQ(ktest::calls_of(a.addr(), 2).size(), 2u);
    EXPECT_EQ(ktest::calls_of(c.addr(), 2).size(), 1u);
}

TEST_F(PlayOverlaysTest, RemovalTakesEveryEntryOfTheObjectAndKeepsTheOthersInOrder) {
    FakeObject a("a"), b("b"), c("c"), d("d"), stray("stray");
    SharedPtr pa = held(a), pb = held(b), pc = held(c), pd = held(d);
    for (SharedPtr* p : {&pa, &pb, &pc, &pb, &pd}) add(*p);
    f_000b26ec(s(), stray.addr(), 0, 0, sp());
    EXPECT_EQ(objects(Overlays).size(), 5u) << "an object that is not listed changes nothing";
    f_000b26ec(s(), b.addr(), 0, 0, sp());
    EXPECT_EQ(objects(Overlays), (std::vector<u32>{a.addr(), c.addr(), d.addr()}));
    EXPECT_EQ(uses(pb), 1u) << "both of its references were given back";
    EXPECT_EQ(uses(pa), 2u);
    EXPECT_EQ(uses(pc), 2u);
    EXPECT_EQ(uses(pd), 2u);
    // Taking the first and then the last entry leaves the middle one, which covers both ends of
    // the list.
    f_000b26ec(s(), a.addr(), 0, 0, sp());
    f_000b26ec(s(), d.addr(), 0, 0, sp());
    EXPECT_EQ(objects(Overlays), (std::vector<u32>{c.addr()}));
    EXPECT_EQ(uses(pa), 1u);
    EXPECT_EQ(uses(pd), 1u);
}

TEST_F(PlayOverlaysTest, TheTintIsStoredAsGiven) {
    f_000b1f84(s(), 0x80FF0000u, 0, 0, sp());
    EXPECT_EQ(ref<u32>(s() + Tint), 0x80FF0000u);
    // The second value has a zero top byte, so it shows that the whole word is replaced rather
    // than merged with the old one.
    f_000b1f84(s(), 0x00FFFFFFu, 0, 0, sp());
    EXPECT_EQ(ref<u32>(s() + Tint), 0x00FFFFFFu);
}

TEST_F(PlayOverlaysTest, EffectsAreReusedWhenFreeAndMadeUpToFour) {
    auto take = [&] {
        // The junk start value makes sure that a zero object seen later was written by the call.
        SharedPtr out{0xDEAD, 0xDEAD};
        f_000b2f3c(gaddr(&out), s(), 0, 0, sp());
        return out;
    };
    SharedPtr first = take();
    ASSERT_NE(first.obj, 0u) << "an empty pool makes its first object";
    EXPECT_EQ(ref<u32>(first.obj), gaddr(vt_PanelRenderTarget));
    EXPECT_EQ(ref<SharedControlBlock>(first.ctrl).size, 20);
    EXPECT_NE(ref<SharedControlBlock>(first.ctrl).flag & 0x80, 0);
    EXPECT_EQ(uses(first), 2u) << "the pool and the caller";
    EXPECT_EQ(objects(EffectPool), (std::vector<u32>{first.obj}));

    // Being free depends on the object's word at +24, not on its use count: the first object
    // already has two uses and is still lent again.
    SharedPtr again = take();
    EXPECT_EQ(again.obj, first.obj) << "a free object is shared again";
    EXPECT_EQ(uses(first), 3u);
    EXPECT_EQ(objects(EffectPool).size(), 1u);

    std::vector<SharedPtr> taken{first};
    ref<u32>(first.obj + 24) = 1;  // busy
    // Each new object is marked busy at once, otherwise the next take would return it instead of
    // growing the pool. The size goes 2, 3, 4.
    for (int i = 0; i < 3; ++i) {
        taken.push_back(take());
        ASSERT_NE(taken.back().obj, 0u) << i;
        EXPECT_EQ(objects(EffectPool).size(), size_t(i + 2));
        ref<u32>(taken.back().obj + 24) = 1;
    }
    SharedPtr none = take();
    EXPECT_EQ(none.obj, 0u) << "four busy objects: nothing to lend";
    // Even an empty result carries a control block, here of 16 bytes against 20 for a made effect.
    ASSERT_NE(none.ctrl, 0u);
    EXPECT_EQ(ref<SharedControlBlock>(none.ctrl).size, 16);
    EXPECT_EQ(objects(EffectPool).size(), 4u);

    // Index 2 is neither the first nor the last object made, so the pool has to be searched to
    // find it.
    ref<u32>(taken[2].obj + 24) = 0;
    EXPECT_EQ(take().obj, taken[2].obj) << "a finished effect is free again";
}

TEST_F(PlayOverlaysTest, APauseDefersOpensOrIsIgnoredByPlayMode) {
    struct Case {
        s32 play_mode;
        s32 controller_mode;
        bool overlay;
        bool deferred;
        s32 controller_after;
    } cases[] = {
        {1, ControllerMode::Play, false, true, ControllerMode::Play},
        {9, ControllerMode::Play, false, true, ControllerMode::Play},
        {10, ControllerMode::Play, true, true, ControllerMode::Play},
        {1, ControllerMode::SubScreen, false, false, ControllerMode::SubScreen},  // already in a modal state
        {2, ControllerMode::Play, true, false, ControllerMode::Play},             // an overlay is up
        {2, ControllerMode::Pause, false, false, ControllerMode::Pause},
        {0, ControllerMode::Play, false, false, ControllerMode::Play},
        {3, ControllerMode::Play, false, false, ControllerMode::Play},
    };
    FakeObject o("overlay");
    SharedPtr po = held(o);
    for (const Case& c : cases) {
        // Clears the request byte left by the previous row. The size is unchanged, so the block
        // stays at the same address.
        state.assign(PLAY_STATE_SIZE / 4, 0);
        ref<s32>(s() + PLAY_STATE_MODE) = c.play_mode;
        auto& controller = ref<InGameController>(s() + PLAY_STATE_CONTROLLER);
        controller.mode = c.controller_mode;
        if (c.overlay) add(po);
        f_000b2638(s(), 0, 0, 0, sp());
        EXPECT_EQ(ref<u8>(s() + PauseRequest), c.deferred ? 1 : 0) << c.play_mode << "/" << c.controller_mode;
        EXPECT_EQ(controller.mode, c.controller_after) << c.play_mode;
        // Gives the overlay's reference back before the next row zeroes the list, which would
        // otherwise forget the entry without lowering its count.
        if (c.overlay) f_000b26ec(s(), o.addr(), 0, 0, sp());
    }
}

}  // namespace
