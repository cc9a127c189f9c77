// The small button operations: the two-group toggle's click and its notification, the tween text
// panel's number, the request handlers' click and answer, and the three-number text.
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;

namespace {

class ButtonOperationsTest : public UiTest {};

// A button of `size` bytes whose notifications go to a recording listener.
u32 button(u32 size, ktest::FakeObject& listener) {
    const u32 w = storage(size);
    for (u32 i = 0; i < size; i += 4) ref<u32>(w + i) = 0;
    Tree t = tree(u"toggle");
    WString name = text(u"toggle");
    f_000e7614(w, gaddr(&name), 0, gaddr(&t.box), sp());
    free_text(name);
    for (u32 o = 192; o <= 276; o += 12) ref<SharedPtr>(w + o) = make(Kind::Rect);
    ref<u32>(w + 8) = listener.addr();
    ref<u8>(w + 4) = 1;
    return w;
}

// The notification of a click is the widget library's (not written yet): a click stops there,
// after the toggle has taken its new value and pair.
TEST_F(ButtonOperationsTest, ToggleClicksSwitchTheValueAndPairThenNotify) {
    struct Case {
        s32 before, after;
    } cases[] = {{0, 1}, {1, 0}, {7, 1}};
    for (const Case& c : cases) {
        static u32 w;
        static s32 after;
        after = c.after;
        const auto r = childstop::run(
            [&] {
                ktest::FakeObject listener("listener");
                w = button(288, listener);
                ref<s32>(w + 188) = c.before;
                f_000e3268(w, 0, 0, 0, sp());
            },
            [] {
                const u32 first = after == 1 ? 252 : 240, second = after == 1 ? 276 : 264;
                const bool shown = ref<SharedPtr>(w + 216).obj == ref<SharedPtr>(w + first).obj &&
                                   ref<SharedPtr>(w + 228).obj == ref<SharedPtr>(w + second).obj;
                std::printf("%d %s\n", ref<s32>(w + 188), shown ? "pair" : "wrong pair");
            });
        EXPECT_EQ(r.status, 0) << r.err;  // the listener is told and the click ends
        EXPECT_EQ(r.out, std::to_string(c.after) + " pair\n") << c.before;
    }
}

TEST_F(ButtonOperationsTest, NumberTextReplacesThePlaceholderOnlyWithAnElement) {
    std::vector<u32> panel(304 / 4, 0);
    const u32 p = gaddr(panel.data());
    f_000e3604(p, u32(-5), 0, 0, sp());  // no element: nothing happens
    SharedPtr t = make(Kind::Text);
    ref<SharedPtr>(p + 292) = t;
    f_000e3604(p, u32(-5), 0, 0, sp());
    EXPECT_EQ(str(ref<UiTextElement>(t.obj).text), u"-5");
    f_000e3604(p, 1234, 0, 0, sp());
    EXPECT_EQ(str(ref<UiTextElement>(t.obj).text), u"1234");
}

TEST_F(ButtonOperationsTest, RequestHandlersClickOnlyForAClickRequest) {
    struct Case {
        fn_t handler;
        u32 request;
        u32 result;
        size_t clicks;
    } cases[] = {{f_000e3748, 1, 0, 1}, {f_000e3748, 2, 1, 0}, {f_000e37c0, 1, 0, 1}, {f_000e37c0, 0, 1, 0}};
    for (const Case& c : cases) {
        ktest::FakeObject w("widget");
        ktest::clear_calls();
        EXPECT_EQ(lo32(c.handler(w.addr(), c.request, 0, 0, sp())), c.result) << c.request;
        EXPECT_EQ(ktest::calls_of(w.addr(), 12).size(), c.clicks) << c.request;
    }
}

TEST_F(ButtonOperationsTest, ThreeNumberTextFillsAllThree) {
    s32 record[5] = {0, 0, 3, -4, 12};
    WString out{};
    f_000e4c84(gaddr(&out), gaddr(record), 0, 0, sp());
    EXPECT_EQ(str(out), u"3 / -4 / 12");
}

}  // namespace
