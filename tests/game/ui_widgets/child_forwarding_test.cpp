// Composite widgets passing rectangles, events and slot 9 to their children; elements drawn
// with the caller's arguments and full alpha; the measurement, list and accessor routines.
#include "widget_test_util.h"

using namespace wtest;

namespace {

// A child widget (or element) whose slots record what they receive.
struct Recorder {
    // Stands in for a child at a raw address, so the layout matters: the table pointer must be the
    // first word and pad[80] must land on byte 84. The host-side vectors come after these bytes,
    // and any field added before pad would move the visible byte.
    u32 vtable = 0;
    u8 pad[84] = {};                      // the visible byte of an element is +84
    std::vector<std::vector<u32>> calls;  // {slot, r1, r2, r3, stack words...}
    // The visible byte is copied at the moment of each draw, since a caller may change it again
    // before the test can look.
    std::vector<u8> visible_when_drawn;
    u32 consume = 0;

    static Recorder& of(u32 r0) { return *ptr<Recorder>(r0); }
    // Records only the event's address and answers with consume, so a test decides per child
    // whether forwarding goes on or stops.
    static uint64_t event(u32 r0, u32 e, u32, u32, u32) {
        of(r0).calls.push_back({2, e});
        return ret(of(r0).consume);
    }
    // Takes four stack words although the callers under test are handed only three: the fourth is
    // where the alpha they add shows up. The answer 0xd1 is a marker that lets a test see the
    // child's result passed back unchanged.
    static uint64_t draw(u32 r0, u32 a, u32 b, u32 c, u32 sp) {
        of(r0).calls.push_back(
            {3, a, b, c, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), stack_arg(sp, 3)});
        of(r0).visible_when_drawn.push_back(of(r0).pad[80]);
        return ret(0xd1);
    }
    // Answers its own address plus 1, while slot 9 answers plus 2, so a returned value tells both
    // which child and which slot produced it.
    static uint64_t rect(u32 r0, u32 x, u32 y, u32 w, u32 sp) {
        of(r0).calls.push_back({5, x, y, w, stack_arg(sp, 0)});
        return ret(r0 + 1);
    }
    static uint64_t passed(u32 r0, u32 a, u32 b, u32, u32) {
        of(r0).calls.push_back({9, a, b});
        return ret(r0 + 2);
    }
    static uint64_t nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
    // All recorders share one static table. It is rebuilt when the load generation differs from
    // the one it was built for, and the start value ~0u makes the first construction build it.
    Recorder() {
        static u32 table[14];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            // Each slot gets a harmless stub first, and then the four recording slots are
            // overwritten. The order matters, because filling last would wipe out the recorders.
            for (u32& s : table) s = ktest::stub_of("recorder_nothing", nothing);
            table[2] = ktest::stub_of("recorder_event", event);
            table[3] = ktest::stub_of("recorder_draw", draw);
            table[5] = ktest::stub_of("recorder_rect", rect);
            table[9] = ktest::stub_of("recorder_passed", passed);
            built_for = ktest::load_generation();
        }
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};
static_assert(offsetof(Recorder, pad) + 80 == 84);

class ChildForwarding : public testing::Test {
protected:
    void SetUp() override { environment(); }
};

// Floats travel to the routines as their bit patterns in integer registers, so the expected values
// are compared as bits too.
u32 f(float v) { return fbits(v); }

TEST_F(ChildForwarding, SetRectReachesEachChildWithTheCallersValues) {
    struct Case {
        const char* name;
        fn_t fn;
        std::vector<u32> slots;  // member slots holding the children, or the vector's offset
        bool vector;
        u32 vector_offset;
        // Tells whether the widget also keeps the rectangle itself, besides passing it on.
        bool stores;
    };
    const std::vector<Case> cases = {
        {"pair", f_000d71b8, {88, 100}, false, 0, true},
        {"one", f_000d7514, {124}, false, 0, true},
        {"vector", f_000d75b0, {}, true, 96, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWidget w({}, 0, 0, 0, 0);
        Recorder a, b;
        std::vector<ElementRef> kids = {{{a.addr(), 0}, 0}, {{b.addr(), 0}, 0}};
        if (c.vector) {
            w.at<u32>(c.vector_offset) = gaddr(kids.data());
            // A vector is a begin word followed by an end word, the end pointing one past the last
            // of the two children.
            w.at<u32>(c.vector_offset + 4) = gaddr(kids.data() + 2);
        } else {
            for (size_t i = 0; i < c.slots.size(); ++i) w.at<u32>(c.slots[i]) = i ? b.addr() : a.addr();
        }
        // Three values fit in r1 to r3, so the height, 40, goes in the first stack word.
        const uint64_t r = c.fn(w.addr(), f(1), f(2), f(30), StackArgs(sp(), {f(40)}).sp);
        const std::vector<u32> want = {5, f(1), f(2), f(30), f(40)};
        ASSERT_EQ(a.calls.size(), 1u);
        EXPECT_EQ(a.calls[0], want);
        // With a single child, b is never attached and must stay uncalled; the expected answer is
        // then a's address plus 1.
        const bool two = c.vector || c.slots.size() == 2;
        EXPECT_EQ(b.calls.size(), two ? 1u : 0u);
        EXPECT_EQ(lo32(r), (two ? b.addr() : a.addr()) + 1);  // the last child's answer
        const float* rect = w.base().parent;
        if (c.stores)
            EXPECT_EQ((std::vector<float>{rect[0], rect[1], rect[2], rect[3]}),
                      (std::vector<float>{1, 2, 30, 40}));
        else
            EXPECT_EQ(rect[2], 0.0f);
    }
    // An empty vector answers the widget and r1.
    TestWidget w({}, 0, 0, 0, 0);
    // The 7 in r1 is an arbitrary value that must come back in the upper half of the result.
    const uint64_t r = f_000d75b0(w.addr(), 7, 0, 0, StackArgs(sp(), {0}).sp);
    EXPECT_EQ(r, ret(w.addr(), 7));
}

TEST_F(ChildForwarding, PairEventsStopAtTheFirstConsumerAndNotWhenDisabled) {
    struct Case {
        u8 enabled;
        u32 first, second;
        u32 want;
        size_t first_calls, second_calls;
    };
    // Columns follow Case: enabled, the two children's answers, the result, then the calls each
    // child gets. In {1, 0, 1, 1, 1, 1} the first child declines and the second consumes, so both
    // are called once and the result is 1. In {0, 1, 1, 0, 0, 0} both would consume, yet neither
    // is asked.
    for (const Case& c :
         std::vector<Case>{{1, 1, 1, 1, 1, 0}, {1, 0, 1, 1, 1, 1}, {1, 0, 0, 0, 1, 1}, {0, 1, 1, 0, 0, 0}}) {
        TestWidget w({}, 0, 0, 0, 0);
        w.base().enabled = c.enabled;
        Recorder a, b;
        a.consume = c.first;
        b.consume = c.second;
        w.at<u32>(88) = a.addr();
        w.at<u32>(100) = b.addr();
        UiInputEvent e{0, UiEventKind::Down, 1, 2, 0, 0};
        EXPECT_EQ(lo32(f_000d72fc(w.addr(), gaddr(&e), 0, 0, sp())), c.want);
        EXPECT_EQ(a.calls.size(), c.first_calls);
        EXPECT_EQ(b.calls.size(), c.second_calls);
    }
}

TEST_F(ChildForwarding, VectorEventsStopAtTheFirstConsumerAndTicksAddTime) {
    Recorder a, b, c;
    // The middle child consumes, so a must be called and c must not.
    b.consume = 1;
    std::vector<ElementRef> kids = {{{a.addr(), 0}, 0}, {{b.addr(), 0}, 0}, {{c.addr(), 0}, 0}};
    TestWidget w({}, 0, 0, 0, 0);
    w.at<u32>(92) = gaddr(kids.data());
    w.at<u32>(96) = gaddr(kids.data() + 3);
    // Starting from 5 shows that time is added and not just stored: 5 + 16 = 21, even though b
    // consumed the tick.
    w.at<s32>(120) = 5;
    UiInputEvent tick{0, UiEventKind::Tick, 16, 0, 0, 0};
    EXPECT_EQ(lo32(f_000d76c8(w.addr(), gaddr(&tick), 0, 0, sp())), 1u);
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(c.calls.size(), 0u);
    EXPECT_EQ(w.at<s32>(120), 21);
    // Carries 16 in the same field as the tick, so adding without checking the kind would give 37.
    UiInputEvent down{0, UiEventKind::Down, 16, 0, 0, 0};
    f_000d76c8(w.addr(), gaddr(&down), 0, 0, sp());
    EXPECT_EQ(w.at<s32>(120), 21);  // only ticks count
    // No children: not consumed, the tick still counts.
    TestWidget empty({}, 0, 0, 0, 0);
    EXPECT_EQ(lo32(f_000d76c8(empty.addr(), gaddr(&tick), 0, 0, sp())), 0u);
    EXPECT_EQ(empty.at<s32>(120), 16);
}

TEST_F(ChildForwarding, SlotNineReachesEveryChildWithBothArguments) {
    Recorder a, b;
    std::vector<ElementRef> kids = {{{a.addr(), 0}, 0}, {{b.addr(), 0}, 0}};
    // Both routines walk a vector and differ here in where its begin word lies, 92 or 96. The
    // recorders are reused, hence the clearing in each round.
    for (auto [fn, offset] : std::vector<std::pair<fn_t, u32>>{{f_000d748c, 92}, {f_000d7614, 96}}) {
        a.calls.clear();
        b.calls.clear();
        TestWidget w({}, 0, 0, 0, 0);
        w.at<u32>(offset) = gaddr(kids.data());
        w.at<u32>(offset + 4) = gaddr(kids.data() + 2);
        EXPECT_EQ(lo32(fn(w.addr(), 11, 12, 0, sp())), b.addr() + 2);
        EXPECT_EQ(a.calls, (std::vector<std::vector<u32>>{{9, 11, 12}}));
        EXPECT_EQ(b.calls, (std::vector<std::vector<u32>>{{9, 11, 12}}));
    }
    // The single child variant takes its child straight from word 124; other arguments, 3 and 4,
    // keep its record distinct from the earlier ones.
    TestWidget w({}, 0, 0, 0, 0);
    w.at<u32>(124) = a.addr();
    a.calls.clear();
    EXPECT_EQ(lo32(f_000d7470(w.addr(), 3, 4, 0, sp())), a.addr() + 2);
    EXPECT_EQ(a.calls, (std::vector<std::vector<u32>>{{9, 3, 4}}));
}

TEST_F(ChildForwarding, ElementsAreDrawnOpaqueWithTheCallersArguments) {
    Recorder e;
    TestWidget w({}, 0, 0, 0, 0);
    w.base().container.ptr.obj = e.addr();
    // Only three stack words are supplied, so the 255 expected as the last recorded value comes
    // from the routine, not from the caller.
    const u32 st = StackArgs(sp(), {21, 22, 23}).sp;
    EXPECT_EQ(lo32(f_000d773c(w.addr(), 1, 2, 3, st)), 0xd1u);
    EXPECT_EQ(e.calls, (std::vector<std::vector<u32>>{{3, 1, 2, 3, 21, 22, 23, 255}}));
    // The member element is visible only while it is drawn, also when it was visible before.
    Recorder m;
    // Starting from 1 makes the final 0 meaningful: the byte is cleared after the draw, not put
    // back to its earlier value.
    m.pad[80] = 1;
    w.at<u32>(92) = m.addr();
    f_000d7550(w.addr(), 1, 2, 3, st);
    EXPECT_EQ(m.visible_when_drawn, (std::vector<u8>{1}));
    EXPECT_EQ(m.pad[80], 0);
    EXPECT_EQ(m.calls[0], (std::vector<u32>{3, 1, 2, 3, 21, 22, 23, 255}));
}

// The element of a child run, whose recorded draws are printed at the child's exit.
Recorder* g_drawn;
// Writes to stderr because that is the text the parent gets back from the child. The null check
// keeps the exit handler from printing the draws a second time after the direct call.
void print_drawn() {
    if (!g_drawn) return;
    for (const auto& c : g_drawn->calls) {
        std::fprintf(stderr, "drawn:");
        for (u32 v : c) std::fprintf(stderr, " %u", v);
        std::fprintf(stderr, "\n");
    }
}

TEST_F(ChildForwarding, MultiLineTextDrawsItsElementThenHandsOverToItsList) {
    // Static, so the lambda can use it without a capture and the parent can work out the same
    // address that the child prints.
    alignas(8) static u8 holder[256];
    const cvtest::RunResult r = cvtest::run_in_child([] {
        // Static objects outlive the lambda, which the exit handler needs when the child ends
        // before the lambda returns.
        static Recorder e;
        static TestWidget w({}, 0, 0, 0, 0);
        std::atexit(print_drawn);  // after the statics, so that it runs before they go
        w.at<u32>(112) = e.addr();
        w.at<u32>(100) = gaddr(holder);
        g_drawn = &e;
        // The list is the on-screen keyboard, which draws through the 2D renderer.
        const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp()));
        static u32 context = 0;
        f_00356370(renderer, gaddr(&context), 0, 0, sp());
        f_000da0b8(w.addr(), renderer, 2, 3, StackArgs(sp(), {4, 5, 6}).sp);
        print_drawn();
        g_drawn = nullptr;
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("untranslated function"), std::string::npos) << r.err;
    // The element drew over the holder's record with the caller's argument and stack words.
    const std::string drawn = "drawn: 3 " + std::to_string(gaddr(holder) + 208) + " 2 3 4 5 6";
    // The text searched for ends after the third stack word; the fourth is printed as well but not
    // checked.
    EXPECT_NE(r.err.find(drawn), std::string::npos) << r.err;
}

TEST_F(ChildForwarding, ListAndRecordRoutines) {
    ElementRef refs[4] = {};
    // Begin and end words again: the answer must be 3 elements, not the distance in bytes.
    u32 v[2] = {gaddr(refs), gaddr(refs + 3)};
    EXPECT_EQ(lo32(f_000d7b8c(gaddr(v), 0, 0, 0, sp())), 3u);
    v[1] = v[0];
    EXPECT_EQ(lo32(f_000d7b8c(gaddr(v), 0, 0, 0, sp())), 0u);

    // Filled with 9 so that a word the routine leaves unwritten cannot pass for the expected 0.
    u32 out[2] = {9, 9};
    u32 set = 0x1234, unset = 0;
    f_000d7bb4(gaddr(out), gaddr(&set), 0, 0, sp());
    EXPECT_NE(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
    f_000d7bb4(gaddr(out), gaddr(&unset), 0, 0, sp());
    EXPECT_EQ(out[0], 0u);

    u32 three[3] = {};
    f_000d7c50(gaddr(three), 4, 5, 6, sp());
    EXPECT_EQ((std::vector<u32>{three[0], three[1], three[2]}), (std::vector<u32>{4, 5, 6}));
}

TEST_F(ChildForwarding, Accessors) {
    TestWidget w({}, 0, 0, 0, 0);
    // Replaces the table pointer with a recognisable value, which the three routines that answer
    // the first word must return. The routines here are called directly, not through the table.
    w.at<u32>(0) = 0xabc;
    w.at<u32>(112) = 7;
    w.at<u32>(116) = 99;
    EXPECT_EQ(lo32(f_000d76ac(w.addr(), 0, 0, 0, sp())), 1u);
    // Writes 3 to word 256, after which the query made just before changes its answer from 1 to 0.
    f_000d76bc(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.at<u32>(256), 3u);
    EXPECT_EQ(lo32(f_000d76ac(w.addr(), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_000d7780(w.addr(), 0, 0, 0, sp())), 21u);
    EXPECT_EQ(lo32(f_000d778c(w.addr(), 0, 0, 0, sp())), 99u);
    // Of the three values tried, only 1 answers 0.
    for (auto [r1, want] : std::vector<std::pair<u32, u32>>{{0, 1}, {1, 0}, {2, 1}})
        EXPECT_EQ(lo32(f_000d79b0(w.addr(), r1, 0, 0, sp())), want);
    // Clears r0 and leaves the 5 in r1.
    EXPECT_EQ(f_000d7ae4(w.addr(), 5, 0, 0, sp()), ret(0, 5));
    for (fn_t first : {f_000d7c48, f_000d7da8, f_000d7db0})
        EXPECT_EQ(lo32(first(w.addr(), 0, 0, 0, sp())), 0xabcu);
    // The empty operations leave r0 and r1 and the object as they were.
    const std::vector<u8> before(w.bytes, w.bytes + sizeof(w.bytes));
    for (fn_t empty : {f_000d7364, f_000d7650, f_000d7d58, f_000d81a0, f_000d820c, f_000d8810})
        EXPECT_EQ(empty(w.addr(), 17, 18, 19, sp()), ret(w.addr(), 17));
    EXPECT_EQ(std::vector<u8>(w.bytes, w.bytes + sizeof(w.bytes)), before);
}

}  // namespace
