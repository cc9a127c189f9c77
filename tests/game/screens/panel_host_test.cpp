// The option panel host: its fields after construction, the panels it builds (the fourth button
// pair and the fifth choice only when the layout has their containers), and its teardown.
#include "game/core/heap.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

constexpr u32 OWNER = 88, PANELS = 92, PANELS_END = 96, WORD108 = 108, WIDTH = 112, HEIGHT = 116,
              SINCE_PREVIEW = 120;
constexpr u32 HOST_SIZE = 124, PAIR_PANEL_SIZE = 168, CHOICE_PANEL_SIZE = 204;

const char16_t* const kPairs[] = {u"option_volume_1", u"option_volume_2", u"option_slider_a"};
const char16_t kPair4[] = u"option_slider_g";
const char16_t* const kChoices[] = {u"option_language", u"option_b", u"option_c", u"option_e"};
const char16_t kChoice5[] = u"option_d";

// The host's element with a container P holding a container P for every panel name (but
// `without`).
Tree host_layout(bool pair4, bool choice5, const char16_t* without = nullptr) {
    Tree t = tree(u"host_panels");
    std::vector<const char16_t*> names(std::begin(kPairs), std::end(kPairs));
    names.insert(names.end(), std::begin(kChoices), std::end(kChoices));
    if (pair4) names.push_back(kPair4);
    if (choice5) names.push_back(kChoice5);
    for (const char16_t* n : names)
        if (!without || std::u16string(n) != without) add_box(add_box(t.box, n), n);
    return t;
}

// The default allocator, except that allocations of two sizes fail.
struct FailingSizes {
    ktest::FakeObject obj{"failing sizes allocator"};
    u32 real = g_default_allocator;
    FailingSizes(u32 size1, u32 size2) {
        obj.hook = [this, size1, size2](u32 slot, u32 a, u32 b, u32 c, u32 s) -> u64 {
            if (slot == ALLOC_SLOT_ALIGNED && (a == size1 || a == size2)) return ret(0);
            return vcall(real, slot, a, b, c, s);
        };
        g_default_allocator = obj.addr();
    }
    ~FailingSizes() { g_default_allocator = real; }
};
struct NoPanelsAllocator : FailingSizes {
    NoPanelsAllocator() : FailingSizes(PAIR_PANEL_SIZE, CHOICE_PANEL_SIZE) {}
};
// The panels are built, their buttons are not.
struct NoButtonsAllocator : FailingSizes {
    NoButtonsAllocator() : FailingSizes(240, 244) {}
};

u32 build(const Tree& t, u32 owner) {
    const u32 w = storage(HOST_SIZE);
    WString name = text(u"panel_host");
    f_000f1424(w, gaddr(&name), 0, gaddr(&t.box), StackArgs(sp(), {owner}).sp);
    free_text(name);
    return w;
}

u32 panel_count(u32 w) { return (ref<u32>(w + PANELS_END) - ref<u32>(w + PANELS)) / sizeof(SharedSlot); }
u32 panel(u32 w, u32 i) { return ref<SharedPtr>(ref<u32>(w + PANELS) + i * sizeof(SharedSlot)).obj; }

// The {value, label} records of a choice panel, as "value:label" words.
std::string records(u32 p) {
    std::string out;
    for (u32 e = ref<u32>(p + 160); e != ref<u32>(p + 164); e += 24) {
        const std::u16string label = str(ref<WString>(e + 4));
        out += (out.empty() ? "" : " ") + std::to_string(ref<s32>(e)) + ":" +
               std::string(label.begin(), label.end());
    }
    return out;
}

class PanelHostTest : public UiTest {};

// The host's fields once it is built, with every panel of a full layout.
TEST_F(PanelHostTest, TheHostSetsItsFieldsAndBuildsEveryPanel) {
    const auto r = childstop::run([] {
        ktest::FakeObject owner("options screen");
        Tree t = host_layout(true, true);
        const u32 w = build(t, owner.addr());
        std::printf("%s owner=%d since=%d panels=%u words=%u,%u,%u name=%s\n",
                    ref<u32>(w) == gaddr(screens::vt_PanelHost) ? "table" : "other",
                    ref<u32>(w + OWNER) == owner.addr(), ref<s32>(w + SINCE_PREVIEW), panel_count(w),
                    ref<u32>(w + WORD108), ref<u32>(w + WIDTH), ref<u32>(w + HEIGHT),
                    str(ref<screens::WidgetBase>(w).name) == u"panel_host" ? "ok" : "wrong");
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "table owner=1 since=600 panels=9 words=0,0,0 name=ok\n") << r.err;
}

// The panels in building order, each bound to the element inside its container with the host's
// chain and that container before it; the choice records in their order.
TEST_F(PanelHostTest, PanelsKeepTheirOrderChainsAndChoiceRecords) {
    const auto r = childstop::run([] {
        NoButtonsAllocator alloc;
        Tree t = host_layout(true, true);
        const u32 w = build(t, 0);
        const auto host_chain = chain(w);
        for (u32 i = 0; i < panel_count(w); ++i) {
            const u32 p = panel(w, i);
            const auto c = chain(p);
            bool chained = c.size() == host_chain.size() + 2;
            for (size_t k = 0; chained && k < host_chain.size(); ++k) chained = c[k].obj == host_chain[k].obj;
            const std::u16string name = str(ref<screens::WidgetBase>(p).name);
            chained = chained && name_of(c[c.size() - 2].obj) == name && name_of(c.back().obj) == name;
            const bool choice = ref<u32>(p) == gaddr(screens::vt_ChoicePanel);
            std::printf("%s %s %s%s%s\n", std::string(name.begin(), name.end()).c_str(),
                        choice ? "choice" : "pair", chained ? "chained" : "unchained", choice ? " " : "",
                        choice ? records(p).c_str() : "");
        }
        vcall(w, 1, 0, 0, 0, sp());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "option_volume_1 pair chained\n"
              "option_volume_2 pair chained\n"
              "option_slider_a pair chained\n"
              "option_slider_g pair chained\n"
              "option_language choice chained 1:MENU_OPTION_ON 0:MENU_OPTION_OFF\n"
              "option_b choice chained 1:MENU_OPTION_ON 0:MENU_OPTION_OFF\n"
              "option_c choice chained 1:MENU_OPTION_ON 0:MENU_OPTION_OFF\n"
              "option_e choice chained 0:MENU_OPTION_OFF 1:MENU_OPTION_ON\n"
              "option_d choice chained \n");
}

// With the panels' allocations failing, every panel slot is still appended (empty), so the
// number of entries shows which panels were built; the host's teardown then frees them. A layout
// that lacks a panel's containers builds the others.
TEST_F(PanelHostTest, PanelsAreBuiltOnlyWhenTheLayoutHasTheirContainers) {
    struct Case {
        bool pair4, choice5;
        const char16_t* without;
        u32 panels;
    } cases[] = {{false, false, nullptr, 7}, {true, false, nullptr, 8},  {false, true, nullptr, 8},
                 {true, true, nullptr, 9},   {true, true, kPairs[1], 8}, {false, false, kChoices[3], 6}};
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            NoPanelsAllocator alloc;
            Tree t = host_layout(c.pair4, c.choice5, c.without);
            const u32 w = build(t, 0);
            u32 empty = 0;
            for (u32 e = ref<u32>(w + PANELS); e != ref<u32>(w + PANELS_END); e += sizeof(SharedSlot))
                empty += ref<SharedPtr>(e).obj == 0 && ref<SharedPtr>(e).ctrl != 0;
            std::printf("panels=%u empty=%u since=%d\n", panel_count(w), empty, ref<s32>(w + SINCE_PREVIEW));
            vcall(w, 1, 0, 0, 0, sp());
            std::puts("freed");
        });
        const std::string want = "panels=" + std::to_string(c.panels) + " empty=" + std::to_string(c.panels) +
                                 " since=600\nfreed\n";
        EXPECT_EQ(r.out, want) << c.pair4 << c.choice5 << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// The host's event handling offers events to its panels; each tick advances the preview timer.
TEST_F(PanelHostTest, TheHostEventsReachItsPanelsAndTicksAdvanceThePreviewTimer) {
    const auto r = childstop::run([] {
        NoPanelsAllocator alloc;
        Tree t = host_layout(false, false);
        const u32 w = build(t, 0);
        UiInputEvent tick{};
        tick.kind = UiEventKind::Tick;
        tick.x = 35;
        vcall(w, 2, gaddr(&tick), 0, 0, sp());
        std::printf("since=%d\n", ref<s32>(w + SINCE_PREVIEW));
    });
    EXPECT_EQ(r.out, "since=635\n") << r.err;
}

}  // namespace
