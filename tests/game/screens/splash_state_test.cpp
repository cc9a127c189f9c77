// The splash: what its construction sets up (background clears, camera for the display, the
// loaded object), the calls of its draw, its reset of a shared pointer and its teardown.
#include "game/screens/splash_state.h"

// Runs the splash state's functions on a plain word buffer and checks the fields they leave and
// the calls they make. The fixture builds the state anew in each test, then one further function
// is called on it by address. Fake objects take the place of the context or the cameras and log
// calls by slot number, so a test can count them without a real display. The call log is shared,
// which is why it is cleared once setup is done.
extern u32 vt_OrthoCameraState[];

#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "screen_test_util.h"

using namespace screentest;
using ktest::FakeObject;

namespace {

class SplashTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The allocator is global and may exist from an earlier test, so it is made only when
        // absent.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        ktest::clear_calls();
    }
    // The 11 words are filled with 0xCDCDCDCD first, so a field the constructor skips cannot pass
    // for zero. Each call replaces the buffer, so take addr() again afterwards.
    u32 build(u32 name_flag) {
        state = std::vector<u32>(11, 0xCDCDCDCD);
        f_000adfc4(addr(), name_flag, 0, 0, sp());
        return addr();
    }
    u32 addr() { return gaddr(state.data()); }
    SplashState& s() { return ref<SplashState>(addr()); }
    FakeApp app{800, 480};
    std::vector<u32> state;
};

TEST_F(SplashTest, ConstructionMakesTheBackgroundTheCameraAndLoadsTheObject) {
    build(1);
    EXPECT_EQ(s().base.vtable, gaddr(vt_SplashState));
    EXPECT_EQ(s().base.descriptor, gaddr(kSplashStateName));
    ASSERT_NE(s().background, 0u);
    const auto& b = ref<Background>(s().background);
    EXPECT_EQ(b.colour_clear, 1);
    EXPECT_EQ(b.depth_clear, 1);
    EXPECT_NE(s().camera, 0u) << "made at once for the display";
    EXPECT_NE(s().object.ptr.obj, 0u) << "the loader's set, without pictures in this run";
    build(0);
    EXPECT_EQ(s().base.descriptor, 0u) << "no name without the flag";
}

TEST_F(SplashTest, DrawClearsThroughTheBackgroundAndSelectsTheCameraFirst) {
    build(1);
    FakeObject context("context");
    const u32 held = context.addr();  // states draw through the address of the context word
    f_000adbe4(addr(), gaddr(&held), 0x77, 0, sp());
    const auto background = ktest::calls_of(context.addr(), 13);
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0].a, s().background);
    EXPECT_EQ(background[0].b, 0x77u) << "the caller's argument goes along";
    const auto camera = ktest::calls_of(context.addr(), 18);
    ASSERT_EQ(camera.size(), 1u);
    EXPECT_EQ(camera[0].a, s().camera);
}

TEST_F(SplashTest, ResetGivesAFreshEmptyOwningBlockAndLeavesEmptyPointersAlone) {
    build(1);
    SharedPtr p{0, 0};
    f_000adc54(gaddr(&p), 0, 0, 0, sp());
    EXPECT_EQ(p.ctrl, 0u) << "an empty pointer is left alone";
    u32 object[4] = {0};
    SharedPtr held = uielem::empty_shared(sp());
    const u32 old_block = held.ctrl;
    held.obj = gaddr(object);
    // With a count of 2, the release inside the reset leaves 1 and the old block can still be read
    // below.
    ref<SharedControlBlock>(old_block).use_count = 2;  // someone else still holds it
    ref<SharedControlBlock>(old_block).weak_count = 2;
    f_000adc54(gaddr(&held), 0, 0, 0, sp());
    EXPECT_EQ(held.obj, 0u);
    ASSERT_NE(held.ctrl, old_block);
    EXPECT_EQ(ref<SharedControlBlock>(held.ctrl).size, 20);
    EXPECT_NE(ref<SharedControlBlock>(held.ctrl).flag & 0x80, 0);
    // The word after the 16-byte header is the owned object; zero means the new block owns nothing
    // yet.
    EXPECT_EQ(ref<u32>(held.ctrl + 16), 0u);
    EXPECT_EQ(ref<SharedControlBlock>(old_block).use_count, 1u) << "the old reference was released";
}

TEST_F(SplashTest, DestructorReleasesItsObjectsAndEndsOnTheCameraStateTable) {
    build(1);
    FakeObject camera("camera"), base_camera("base camera");
    u32 table_at_release = 0;
    // The hook reads the table word in the middle of the destructor, at the moment slot 2 of the
    // base camera is called.
    base_camera.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == 2) table_at_release = s().base.vtable;
        return ret(0);
    };
    s().camera = camera.addr();
    s().baseCamera = base_camera.addr();
    f_000add28(addr(), 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(camera.addr(), 2).size(), 1u);
    EXPECT_EQ(table_at_release, gaddr(vt_OrthoCameraState));
}

}  // namespace

namespace {
TEST_F(SplashTest, WithoutThePictureDraw2DDrawsNothing) {
    build(1);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp()));
    FakeObject context("context");
    const u32 word = context.addr();
    f_00356370(renderer, gaddr(&word), 0, 0, sp());
    // Taken after the context is handed over, so only vertices added by the state's own draw would
    // change it.
    const u32 before = ref<Renderer2D>(renderer).vertex_count;
    f_000addb0(addr(), renderer, 0, 0, sp());
    EXPECT_EQ(ref<Renderer2D>(renderer).vertex_count, before);
    f_00354ec8(renderer, 0, 0, 0, sp());
}
}  // namespace
