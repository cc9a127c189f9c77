// The loading screen: the loading-finished call through its listener, events before and after
// loading, the animated members and the pulsing prompt.
#include <cmath>
#include <cstring>

#include "screen_test_util.h"

using namespace screentest;

extern u32 g_loading_adjust_pending;

namespace {

constexpr u32 FINISHED = 52, PROMPT = 28, MEMBERS = 108, MEMBER_VALUE = 148;
// The prompt record: its font's 12-byte slot, then the time at +12 and the pulse at +20.
constexpr u32 PROMPT_TIME = PROMPT + 12, PROMPT_PULSE = PROMPT + 20;

class LoadingScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        state.assign(156 / 4, 0);
    }
    u32 s() { return gaddr(state.data()); }
    u32 event(s32 kind, u32 payload = 0) {
        ev = {0, u32(kind), payload, 0, 0, 0, 0, 0};
        return lo32(f_000b81b0(s(), gaddr(ev.data()), 0, 0, sp()));
    }
    std::vector<u32> state, ev = std::vector<u32>(8, 0);
};

TEST_F(LoadingScreenTest, TheListenerInterfaceMarksLoadingFinished) {
    EXPECT_EQ(lo32(f_000b5be0(s() + 24, 0, 0, 0, sp())), s()) << "the state's own address comes back";
    EXPECT_EQ(ref<u8>(s() + FINISHED), 1);
    ref<u8>(s() + FINISHED) = 0;
    f_000b5be8(s(), 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(s() + FINISHED), 1);
}

TEST_F(LoadingScreenTest, BeforeLoadingTicksPassAndATouchReleaseDoesNothing) {
    EXPECT_EQ(event(3), 1u) << "consumed";
    EXPECT_EQ(event(10, 100), 0u) << "ticks go on down the stack";
    EXPECT_GT(ref<float>(s() + MEMBER_VALUE), 0.0f) << "the members move while loading";
    EXPECT_EQ(ref<s32>(s() + PROMPT_TIME), 0) << "the prompt waits for the level";
    EXPECT_EQ(event(5), 1u);
}

TEST_F(LoadingScreenTest, AfterLoadingTheTickIsConsumedAndThePromptPulses) {
    ref<u8>(s() + FINISHED) = 1;
    EXPECT_EQ(event(10, 250), 1u);
    EXPECT_EQ(ref<s32>(s() + PROMPT_TIME), 250);
    const float speed = ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * 978);
    const float expected = float((std::cos(250.0 / 1000.0 * double(speed)) + 1.0) * 0.5);
    EXPECT_FLOAT_EQ(ref<float>(s() + PROMPT_PULSE), expected);
    // The same record ticks on its own for the shell.
    f_000b60d8(s() + PROMPT, 250, 0, 0, sp());
    EXPECT_EQ(ref<s32>(s() + PROMPT_TIME), 500);
}

TEST_F(LoadingScreenTest, TheThreeMembersFollowTheMemberValue) {
    std::vector<SharedPtr> members;
    for (u32 i = 0; i < 3; ++i) {
        members.push_back(make(Kind::Rect));
        ref<SharedPtr>(s() + MEMBERS + 12 * i) = members.back();
    }
    f_000b8008(s(), 10, 0, 0, sp());
    const float m = ref<float>(s() + MEMBER_VALUE);
    EXPECT_GT(m, 0.0f);
    // The members turn (at twice, once and minus once the value); their scale is left alone.
    EXPECT_FLOAT_EQ(ref<UiElement>(members[1].obj).rotation, m);
    EXPECT_FLOAT_EQ(ref<UiElement>(members[0].obj).rotation, 2.0f * m);
    EXPECT_FLOAT_EQ(ref<UiElement>(members[2].obj).rotation, -m);
    for (const SharedPtr& e : members) {
        EXPECT_EQ(ref<UiElement>(e.obj).transform, 1);
        EXPECT_FLOAT_EQ(ref<UiElement>(e.obj).scaleX, 1.0f);
        EXPECT_FLOAT_EQ(ref<UiElement>(e.obj).scaleY, 1.0f);
    }
}

// The prompt's draw looks its text up into a string of its own: the text table is left as it was
// (no font in this rig, so nothing is drawn).
TEST_F(LoadingScreenTest, ThePromptsDrawLeavesTheTextTableAlone) {
    const u32 table = lo32(f_0035a2ec(0, 0, 0, 0, sp()));
    ASSERT_NE(table, 0u);
    const std::vector<u8> before(ptr<u8>(table), ptr<u8>(table) + 16);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp()));
    u32 alignment = 0;
    f_000b6410(s() + PROMPT, renderer, fbits(10.0f), fbits(20.0f), StackArgs(sp(), {gaddr(&alignment)}).sp);
    EXPECT_EQ(std::vector<u8>(ptr<u8>(table), ptr<u8>(table) + 16), before);
}

TEST_F(LoadingScreenTest, ConstructionTakesThePromptFontFromTheFontMap) {
    // The construction runs to its end, the prompt holding the font map's font of its size, its
    // time 0 at +40 and its white at +44.
    const auto r = childstop::run([&] {
        std::memset(ptr<u8>(s() + PROMPT), 0xCD, 24);
        f_000b6e8c(s(), 1, 0, 0, sp());
        std::printf("font=%d time=%d colour=%08x\n", ref<SharedPtr>(s() + PROMPT).obj != 0,
                    ref<s32>(s() + 40), ref<u32>(s() + 44));
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "font=1 time=0 colour=00ffffff\n");
}

// The variant's bar layout is moved by the display's first dimension at the first loading screen
// of the process only: later ones leave it where the first put it.
TEST_F(LoadingScreenTest, TheVariantsBarLayoutIsMovedOncePerProcess) {
    const auto r = childstop::run([&] {
        SharedPtr bar = new_layout(u"loading_bar");
        const u32 e = add(bar, Kind::Rect, u"bar");
        add_point(e, 10.0f, 20.0f);
        const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp()));
        WString name = text(u"loading_bar");
        const u32 slot = lo32(f_0031de10(manager + offsetof(UiManager, layouts), gaddr(&name), 0, 0, sp()));
        uielem::assign_shared(ref<SharedPtr>(slot), bar, sp());
        free_text(name);
        g_loading_adjust_pending = 1;
        const u32 points = lo32(f_00316b6c(e, 0, 0, 0, sp()));
        for (int i = 0; i < 3; i++) {
            f_000b6e8c(s(), 1, 0, 0, sp());
            std::printf("%g ", ref<float>(ref<LayoutPoints>(points).begin));
        }
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    float x[3] = {};
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%g %g %g", &x[0], &x[1], &x[2]), 3) << r.out;
    EXPECT_NE(x[0], 10.0f) << "the first screen moves it";
    EXPECT_EQ(x[1], x[0]);
    EXPECT_EQ(x[2], x[0]);
}

}  // namespace
