// The screen base: the named-widget map (insertion, replacement, growth, lookup, clearing), the
// factory call through member callbacks (direct and virtual, with object adjustment), drawing of
// the layout and the widgets, opacity, size, and the paths that reach the handler chain.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "../shell/child_stop.h"
#include "game/controls/controls_layout.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/world/screen_scale.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

// A screen set up as the constructor does, except for its handler chain, which is left zero.
void open_screen(Screen& s) {
    s = {};
    s.vtable = gaddr(vt_Screen);
    auto& m = ref<UiNameMap>(gaddr(&s) + SCREEN_WIDGET_MAP);
    m.buckets = gaddr(g_ui_empty_buckets);
    m.bucketCount = 1;
    m.policy = {uidata::kMaxLoad, uidata::kGrowth, 0};
    s.slotA.ptr = uielem::empty_shared(sp());
    s.root.ptr = uielem::empty_shared(sp());
}

UiNameMap& map_of(Screen& s) { return ref<UiNameMap>(gaddr(&s) + SCREEN_WIDGET_MAP); }

// A fake widget held by a pointer that owns it.
SharedPtr hold(ktest::FakeObject& w) {
    return uielem::owning_shared(w.addr(), sp(), gaddr(vt_OwnedObjectBlock));
}

// map[name] := widget (through the index operation).
void put(Screen& s, const std::u16string& name, const SharedPtr& w) {
    WString key = uitest::text(name);
    const u32 slot = lo32(f_001edf68(gaddr(&s) + SCREEN_WIDGET_MAP, gaddr(&key), 0, 0, sp()));
    uielem::assign_shared(ref<SharedPtr>(slot), w, sp());
    uitest::free_text(key);
}
SharedPtr find(Screen& s, const std::u16string& name) {
    WString key = uitest::text(name);
    SharedPtr out{0, 0};
    f_001ed730(gaddr(&out), gaddr(&s), gaddr(&key), 0, sp());
    uitest::free_text(key);
    return out;
}
void append(Screen& s, const SharedPtr& w) {
    ASSERT_TRUE(uielem::insert_shared_slot(gaddr(&s.entries), s.entries.end, w, sp()));
}
// The screen's storage released as its destructor does, without the handler chain.
void close_screen(Screen& s) {
    shared_release(s.root.ptr, sp());
    shared_release(s.slotA.ptr, sp());
    for (u32 a = s.entries.begin; a != s.entries.end; a += sizeof(SharedSlot))
        shared_release(ref<SharedSlot>(a).ptr, sp());
    uielem::global_free(s.entries.begin, sp());
    f_001ed3d4(gaddr(&s) + SCREEN_WIDGET_MAP, 0, 0, 0, sp());
    if (map_of(s).bucketCount != 1) uielem::global_free(map_of(s).buckets, sp());
}

class ScreenTest : public testing::Test {
protected:
    void SetUp() override {
        environment();
        ktest::clear_calls();
        open_screen(s);
    }
    void TearDown() override { close_screen(s); }
    Screen s{};
    // Widgets that the screen may still hold when the test body ends.
    ktest::FakeObject a{"a"}, b{"b"}, renderer{"renderer"};
};

TEST_F(ScreenTest, WidgetMapKeepsOneWidgetPerNameAndGrowsByRehash) {
    std::vector<ktest::FakeObject> widgets(40);
    for (int i = 0; i < 40; i++) {
        SharedPtr w = hold(widgets[i]);
        put(s, u"w" + std::u16string(1, char16_t('A' + i)), w);
        uitest::release(w);
    }
    EXPECT_EQ(map_of(s).size, 40u);
    EXPECT_GE(map_of(s).bucketCount, 40u);  // load factor at most 1
    for (int i = 0; i < 40; i++) {
        SharedPtr got = find(s, u"w" + std::u16string(1, char16_t('A' + i)));
        EXPECT_EQ(got.obj, widgets[i].addr()) << i;
        EXPECT_EQ(uitest::uses(got), 2);  // the map's and ours
        uitest::release(got);
    }
    // Each node lies in the bucket of its hash.
    const auto& m = map_of(s);
    for (u32 b = 0; b < m.bucketCount; b++)
        for (u32 n = ref<u32>(m.buckets + 4 * b); n; n = ref<WidgetMapNode>(n).next)
            EXPECT_EQ(uielem::bucket_of(uielem::name_hash(ref<WidgetMapNode>(n).key), m.bucketCount), b);
    // A later widget of the same name replaces the earlier one, which is released.
    ktest::FakeObject later;
    SharedPtr w = hold(later);
    put(s, u"wA", w);
    uitest::release(w);
    EXPECT_EQ(map_of(s).size, 40u);
    EXPECT_EQ(ktest::calls_of(widgets[0].addr(), 1).size(), 1u);  // deleted
    SharedPtr got = find(s, u"wA");
    EXPECT_EQ(got.obj, later.addr());
    uitest::release(got);
    // Clearing frees every node and keeps the buckets.
    const u32 buckets = m.bucketCount;
    f_001ed3d4(gaddr(&s) + SCREEN_WIDGET_MAP, 0, 0, 0, sp());
    EXPECT_EQ(map_of(s).size, 0u);
    EXPECT_EQ(map_of(s).bucketCount, buckets);
    EXPECT_EQ(ktest::calls_of(later.addr(), 1).size(), 1u);
}

TEST_F(ScreenTest, MissingWidgetIsANullObjectWithItsOwnBlock) {
    SharedPtr none = find(s, u"nothing");
    EXPECT_EQ(none.obj, 0u);
    ASSERT_NE(none.ctrl, 0u);
    EXPECT_EQ(uitest::uses(none), 1);
    EXPECT_EQ(uitest::weaks(none), 1);
    uitest::release(none);
    // The shared one-bucket array of an empty map is searched safely too.
    WString key = uitest::text(u"x");
    EXPECT_EQ(lo32(f_001ed50c(gaddr(&s) + SCREEN_WIDGET_MAP, 0, gaddr(&key), 0, sp())), 0u);
    EXPECT_EQ(lo32(f_001ed50c(gaddr(&s) + SCREEN_WIDGET_MAP, 5, gaddr(&key), 0, sp())), 0u);
    uitest::free_text(key);
}

// ---- the factory through member callbacks ----

struct FactoryCall {
    u32 result, object, layout, element;
};
std::vector<FactoryCall>& factory_calls() {
    static std::vector<FactoryCall> v;
    return v;
}
ktest::FakeObject* g_made = nullptr;
uint64_t factory_member(u32 result, u32 object, u32 layout, u32 element, u32) {
    factory_calls().push_back({result, object, layout, element});
    ref<SharedPtr>(result) = g_made ? hold(*g_made) : uielem::empty_shared(sp());
    return ret(result);
}

TEST_F(ScreenTest, FactoryCallReachesTheBoundMemberDirectlyOrThroughTheTable) {
    const u32 member = ktest::stub_of("test_factory_member", factory_member);
    // An object whose table holds the member in slot 3, reached through an adjustment of 8 bytes.
    u32 table[4] = {0, 0, 0, member};
    u32 object[4] = {0, 0, gaddr(table), 0};
    struct Case {
        const char* what;
        u32 function, adjustment, expect_object;
    };
    const Case cases[] = {
        {"direct, no adjustment", member, 0, gaddr(object)},
        {"direct, adjusted", member, 16, gaddr(object) + 8},
        {"virtual, adjusted", 12, 17, gaddr(object) + 8},
    };
    using Build = uint64_t (*)(u32, u32, u32, u32, u32);
    const Build builds[] = {f_001d0578, f_001d2070, f_001d375c};
    const Build pairs[] = {f_001d0568, f_001d2060, f_001d374c};
    ktest::FakeObject widget;
    g_made = &widget;
    for (int k = 0; k < 3; k++)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            factory_calls().clear();
            u32 pair[2] = {};
            pairs[k](gaddr(pair), c.function, c.adjustment, 0, sp());
            CallbackHolder h{};
            builds[k](gaddr(&h), gaddr(pair), gaddr(object), 0, sp());
            EXPECT_EQ(h.manager & 1, 1u);  // plain copy
            // A clone through the manager copies the three words.
            CallbackHolder copy{};
            call_ind(ref<u32>(h.manager & ~1u), gaddr(h.storage), gaddr(copy.storage), 0, 0, sp());
            EXPECT_EQ(copy.storage[0], c.function);
            EXPECT_EQ(copy.storage[1], c.adjustment);
            EXPECT_EQ(copy.storage[2], gaddr(object));
            SharedPtr layout{1, 2}, element{3, 4}, result{0, 0};
            f_001ed0e4(gaddr(&result), gaddr(&h), gaddr(&layout), gaddr(&element), sp());
            ASSERT_EQ(factory_calls().size(), 1u);
            EXPECT_EQ(factory_calls()[0].object, c.expect_object);
            EXPECT_EQ(factory_calls()[0].layout, gaddr(&layout));
            EXPECT_EQ(factory_calls()[0].element, gaddr(&element));
            EXPECT_EQ(result.obj, widget.addr());
            uitest::release(result);
        }
    g_made = nullptr;
    // An empty holder makes no widget.
    CallbackHolder empty{};
    SharedPtr result{0, 0};
    f_001ed0e4(gaddr(&result), gaddr(&empty), 0, 0, sp());
    EXPECT_EQ(result.obj, 0u);
    EXPECT_NE(result.ctrl, 0u);
    uitest::release(result);
}

TEST_F(ScreenTest, ControllerWrapsARawWidgetIntoAnOwningPointer) {
    auto* w = new ktest::FakeObject("raw");
    SharedPtr p{0, 0};
    f_001d3838(gaddr(&p), w->addr(), 0, 0, sp());
    EXPECT_EQ(p.obj, w->addr());
    EXPECT_EQ(uitest::uses(p), 1);
    uitest::release(p);
    EXPECT_EQ(ktest::calls_of(w->addr(), 1).size(), 1u);  // deleted through its deleting destructor
    delete w;
    for (auto make_empty : {f_001d0618, f_001d2110}) {
        SharedPtr e{0, 0};
        make_empty(gaddr(&e), 0, 0, 0, sp());
        EXPECT_EQ(e.obj, 0u);
        EXPECT_EQ(uitest::uses(e), 1);
        uitest::release(e);
    }
}

// ---- drawing and opacity ----

TEST_F(ScreenTest, DrawShowsTheLayoutThenTheWidgetsFromLastToFirst) {
    s.width = 320;
    s.height = 200;
    SharedPtr wa = hold(a), wb = hold(b);
    append(s, wa);
    append(s, wb);
    // Without a layout nothing is drawn, widgets neither.
    f_001edcb0(gaddr(&s), renderer.addr(), 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(a.addr()).empty());
    SharedPtr layout = uitest::new_layout();
    uielem::assign_shared(s.root.ptr, layout, sp());
    ktest::clear_calls();
    f_001edcb0(gaddr(&s), renderer.addr(), 0, 0, sp());
    std::vector<u32> order;
    for (const ktest::Call& c : ktest::calls())
        if (c.slot == 7) order.push_back(c.obj);
    EXPECT_EQ(order, (std::vector<u32>{b.addr(), a.addr()}));
    const auto draws = ktest::calls_of(a.addr(), 7);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].a, renderer.addr());
    EXPECT_EQ(draws[0].b, gaddr(&s) + SCREEN_DRAW_PARAM);
    EXPECT_EQ(asf(draws[0].c), 0.0f);
    uitest::release(layout);
    uitest::release(wa);
    uitest::release(wb);
}

TEST_F(ScreenTest, OpacityReachesTheLayoutTreeAndOnlyTheNamedWidgets) {
    ktest::FakeObject& named = a;
    ktest::FakeObject& listed = b;
    SharedPtr wn = hold(named), wl = hold(listed);
    put(s, u"n", wn);
    append(s, wn);
    append(s, wl);  // in the list only: a same-name duplicate the map let go of
    f_001ed02c(gaddr(&s), fbits(0.25f), 0, 0, sp());  // no layout: widgets still told
    SharedPtr layout = uitest::new_layout();
    uielem::assign_shared(s.root.ptr, layout, sp());
    f_001ed02c(gaddr(&s), fbits(0.5f), 0, 0, sp());
    EXPECT_FLOAT_EQ(uielem::layout(layout.obj).opacity, 0.5f);
    const auto calls = ktest::calls_of(named.addr(), 9);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FLOAT_EQ(asf(calls[0].a), 0.25f);
    EXPECT_FLOAT_EQ(asf(calls[1].a), 0.5f);
    EXPECT_TRUE(ktest::calls_of(listed.addr(), 9).empty());
    uitest::release(layout);
    uitest::release(wn);
    uitest::release(wl);
}

TEST_F(ScreenTest, SetSizeKeepsLayoutUnitsAndOneCamera) {
    const float scale = asf(lo32(f_0021b350(fbits(1000.0f), 0, 0, 0, sp()))) / 1000.0f;
    f_001ed328(gaddr(&s), 800, 480, 0, sp());
    EXPECT_EQ(s.width, arm_f2iz(800.0f * scale));
    EXPECT_EQ(s.height, arm_f2iz(480.0f * scale));
    const u32 first = ref<u32>(gaddr(&s) + SCREEN_CAMERA);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(scenetest::refs(first), 1);  // the screen's reference only
    f_001ed328(gaddr(&s), 640, 360, 0, sp());
    const u32 second = ref<u32>(gaddr(&s) + SCREEN_CAMERA);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(scenetest::refs(second), 1);
    f_0003da64(second, 0, 0, 0, sp());
    ref<u32>(gaddr(&s) + SCREEN_CAMERA) = 0;
}

// ---- binding a layout ----

// Widgets the naming factory made, one per element it accepted, in call order.
std::vector<std::unique_ptr<ktest::FakeObject>>& made_widgets() {
    static std::vector<std::unique_ptr<ktest::FakeObject>> v;
    return v;
}
// Makes a widget named like the element; an element named "skip" gets none.
uint64_t naming_factory(u32 result, u32, u32, u32 element, u32) {
    const std::u16string n = uitest::str(uielem::el(ref<SharedPtr>(element).obj).name);
    if (n == u"skip") {
        ref<SharedPtr>(result) = uielem::empty_shared(sp());
        return ret(result);
    }
    made_widgets().push_back(std::make_unique<ktest::FakeObject>(std::string(n.begin(), n.end())));
    ref<SharedPtr>(result) = hold(*made_widgets().back());
    return ret(result);
}
std::vector<u32>& notified() {
    static std::vector<u32> v;
    return v;
}
uint64_t notify_nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
uint64_t notify_invoke(u32, u32 widget, u32, u32, u32) {
    notified().push_back(ref<SharedPtr>(widget).obj);
    return ret(0);
}

TEST(ScreenLayout, SetLayoutPlacesOwnsChainsAndNotifiesTheMappedWidgetsInBucketOrder) {
    environment();
    ktest::clear_calls();
    alignas(8) Screen s{};
    f_001ed810(gaddr(&s), 0, 0, 0, sp());
    s.width = 320;
    s.height = 200;
    SharedPtr layout = uitest::new_layout();
    const char16_t* const names[] = {u"a", u"b", u"skip", u"c", u"a", u"d", u"e", u"f"};
    for (const char16_t* n : names) uitest::add(layout, uitest::Kind::Plain, n);

    u32 pair[2] = {};
    f_001d374c(gaddr(pair), ktest::stub_of("test_naming_factory", naming_factory), 0, 0, sp());
    CallbackHolder factory{};
    f_001d375c(gaddr(&factory), gaddr(pair), gaddr(&s), 0, sp());
    static u32 notify_table[2];
    notify_table[0] = ktest::stub_of("test_notify_nothing", notify_nothing);
    notify_table[1] = ktest::stub_of("test_notify_invoke", notify_invoke);
    CallbackHolder notify{gaddr(notify_table) | 1u, {0, 0, 0}};
    constexpr u32 kOwner = 0x5eed0042u;
    notified().clear();
    f_001ee0d4(gaddr(&s), gaddr(&layout), gaddr(&factory), gaddr(&notify), StackArgs(sp(), {kOwner}).sp);

    // The list holds every widget made, the earlier "a" too; the map the later one.
    ASSERT_EQ(made_widgets().size(), 7u);
    std::vector<u32> listed;
    for (u32 e = s.entries.begin; e != s.entries.end; e += sizeof(SharedSlot))
        listed.push_back(ref<SharedSlot>(e).ptr.obj);
    std::vector<u32> all;
    for (auto& w : made_widgets()) all.push_back(w->addr());
    EXPECT_EQ(listed, all);
    ktest::FakeObject& first_a = *made_widgets()[0];
    SharedPtr a = find(s, u"a");
    EXPECT_EQ(a.obj, made_widgets()[3]->addr());
    uitest::release(a);

    // The map's widgets in bucket order, each chain from its head.
    const auto& m = map_of(s);
    ASSERT_GT(m.bucketCount, 1u);  // enough names to spread over several buckets
    std::vector<u32> mapped;
    for (u32 b = 0; b < m.bucketCount; b++)
        for (u32 n = ref<u32>(m.buckets + 4 * b); n; n = ref<WidgetMapNode>(n).next)
            mapped.push_back(ref<WidgetMapNode>(n).widget.ptr.obj);
    ASSERT_EQ(mapped.size(), 6u);
    // The names are chosen so that bucket order is not layout order: the order checks below tell
    // the two apart.
    const std::vector<u32> in_layout_order = {all[3], all[1], all[2], all[4], all[5], all[6]};
    ASSERT_NE(mapped, in_layout_order);
    std::vector<u32> placed;
    for (const ktest::Call& c : ktest::calls())
        if (c.slot == 5) {
            placed.push_back(c.obj);
            EXPECT_EQ(asf(c.a), 0.0f);
            EXPECT_EQ(asf(c.b), 0.0f);
            EXPECT_EQ(asf(c.c), 320.0f);
            EXPECT_EQ(asf(c.d), 200.0f);
        }
    EXPECT_EQ(placed, mapped);
    EXPECT_EQ(notified(), mapped);
    const auto& chain = ref<HandlerChain>(gaddr(&s) + SCREEN_HANDLERS);
    std::vector<u32> chained;
    for (u32 e = chain.begin; e != chain.end; e += sizeof(SharedSlot))
        chained.push_back(ref<SharedSlot>(e).ptr.obj);
    EXPECT_EQ(chained, mapped);
    for (auto& w : made_widgets()) EXPECT_EQ(w->words[1], w.get() == &first_a ? 0u : kOwner) << w->name;

    // Touches reach the handlers in chain order until one consumes; phases 1-4 in layout units.
    const float saved_scale = g_screen_scale.scale;
    g_screen_scale.scale = 2.0f;
    struct Touch {
        u32 phase;
        s32 x, y;  // as the handlers see them
    };
    const Touch touches[] = {{1, 50, -20}, {2, 50, -20},  {3, 50, -20},
                             {4, 50, -20}, {0, 101, -41}, {7, 101, -41}};
    // Each handler keeps a copy of what it was offered (the converted event lives for the call only).
    struct Offer {
        u32 handler, at;
        UiTouchEvent event;
    };
    std::vector<Offer> offers;
    u32 consumer = mapped[2];
    for (u32 w : mapped) {
        ktest::FakeObject& f = *ptr<ktest::FakeObject>(w);
        f.hook = [&offers, &consumer, w](u32 slot, u32 event, u32, u32, u32) -> u64 {
            if (slot != 2) return ret(0);
            offers.push_back({w, event, ref<UiTouchEvent>(event)});
            return ret(w == consumer ? 1 : 0);
        };
    }
    std::set<u32> tables;
    for (const Touch& t : touches) {
        SCOPED_TRACE(t.phase);
        offers.clear();
        UiTouchEvent e{0x1234, t.phase, 101, -41, 9, 0x40000000u};
        EXPECT_EQ(lo32(f_001ed17c(gaddr(&s), gaddr(&e), 0, 0, sp())), 1u);
        std::vector<u32> offered;
        for (const Offer& o : offers) {
            offered.push_back(o.handler);
            EXPECT_EQ(o.event.phase, t.phase);
            EXPECT_EQ(o.event.x, t.x);
            EXPECT_EQ(o.event.y, t.y);
            EXPECT_EQ(o.event.pointer, 9u);
            EXPECT_EQ(o.event.flags, 0x40000000u);
            if (t.phase >= 1 && t.phase <= 4)
                tables.insert(o.event.vtable);
            else
                EXPECT_EQ(o.at, gaddr(&e));  // passed as received
        }
        EXPECT_EQ(offered, std::vector<u32>(mapped.begin(), mapped.begin() + 3));
    }
    EXPECT_EQ(tables.size(), 4u);  // one event class per phase
    EXPECT_EQ(tables.count(0x1234u), 0u);
    consumer = 0;  // nobody consumes: every handler is offered the touch
    offers.clear();
    UiTouchEvent unheard{0, 1, 0, 0, 0, 0};
    EXPECT_EQ(lo32(f_001ed17c(gaddr(&s), gaddr(&unheard), 0, 0, sp())), 0u);
    EXPECT_EQ(offers.size(), mapped.size());
    for (u32 w : mapped) ptr<ktest::FakeObject>(w)->hook = nullptr;
    g_screen_scale.scale = saved_scale;

    // An empty layout leaves no widgets, no handlers and no layout.
    SharedPtr none{0, 0};
    f_001ee0d4(gaddr(&s), gaddr(&none), gaddr(&factory), gaddr(&notify), StackArgs(sp(), {kOwner}).sp);
    EXPECT_EQ(s.entries.begin, s.entries.end);
    EXPECT_EQ(map_of(s).size, 0u);
    EXPECT_EQ(chain.begin, chain.end);
    EXPECT_EQ(s.root.ptr.obj, 0u);
    f_001ed978(gaddr(&s), 0, 0, 0, sp());
    uitest::release(layout);
    made_widgets().clear();
}

// ---- paths through the handler chain ----

TEST(ScreenChain, ConstructionClearAndTouchRunThroughTheHandlerChain) {
    environment();
    auto r = childstop::run([] {
        alignas(8) static Screen s;
        s.width = 7;
        f_001ed810(gaddr(&s), 0, 0, 0, sp());
    });
    EXPECT_EQ(r.status, 0) << "f_0007a688" << r.err;
    r = childstop::run([] {
        static Screen s;
        open_screen(s);
        SharedPtr none{0, 0};
        CallbackHolder factory{}, notify{};
        f_001ee0d4(gaddr(&s), gaddr(&none), gaddr(&factory), gaddr(&notify), StackArgs(sp(), {0}).sp);
    });
    EXPECT_EQ(r.status, 0) << "f_0007a7a0" << r.err;
    r = childstop::run([] {
        static Screen s;
        open_screen(s);
        UiTouchEvent e{0, 1, 100, 50, 0, 0};
        f_001ed17c(gaddr(&s), gaddr(&e), 0, 0, sp());
    });
    EXPECT_EQ(r.status, 0) << "f_0007ac60" << r.err;
}

// The screen's owners offer it events through its table's event slot: a touch nothing takes is
// not consumed, one a widget of the chain takes is.
TEST(ScreenChain, TheTablesEventSlotOffersTheTouchToTheWidgets) {
    environment();
    const auto r = childstop::run([] {
        alignas(8) static Screen s;
        f_001ed810(gaddr(&s), 0, 0, 0, sp());
        UiTouchEvent e{0, 1, 100, 50, 0, 0};
        const u32 alone = lo32(vcall(gaddr(&s), 2, gaddr(&e), 0, 0, sp())) & 0xFF;
        static ktest::FakeObject w;
        w.answers[2] = 1;
        SharedPtr held = hold(w);
        f_0007ab3c(gaddr(&s) + SCREEN_HANDLERS, gaddr(&held), 0, 0, sp());
        const u32 taken = lo32(vcall(gaddr(&s), 2, gaddr(&e), 0, 0, sp())) & 0xFF;
        std::printf("alone=%u taken=%u\n", alone, taken);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "alone=0 taken=1\n") << r.err;
}

}  // namespace
