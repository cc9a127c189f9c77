// The choice binding: the two ordered choice arrays (growth, order of UTF-16 texts, first entry of
// a key kept), the label of a value with its fallback, the display text from the getter or the
// bound text, set-from-text, the editor rows' callback (invoke, clone, move, destroy, a member
// operation through the table), construction and destruction, and the editor's widgets.
#include "game/shell/choice_binding.h"

#include <string>
#include <utility>
#include <vector>

#include "app_ops_test_util.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/ui_node_layout.h"

using namespace apptest;

namespace {

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

std::u16string text_of(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2);
}

// A string the game's helpers own.
struct GString {
    WString s{};
    explicit GString(const std::u16string& t) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    }
    ~GString() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
};

// The value the getter answers and the values the setter received.
std::u16string g_value;
std::vector<std::u16string> g_set;

uint64_t getter_invoke(u32 result, u32, u32, u32, u32 sp) {
    auto& w = ref<WString>(result);
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp);
    f_0003dbb0(result, gaddr(g_value.data()), gaddr(g_value.data() + g_value.size()), 0, sp);
    return ret(result);
}
uint64_t setter_invoke(u32, u32 text, u32, u32, u32) {
    g_set.push_back(text_of(ref<WString>(text)));
    return ret(0);
}

// Plain-data holders whose invokers are the two above.
CallbackHolder plain_holder(uint64_t (*invoke)(u32, u32, u32, u32, u32), const char* name) {
    static u32 tables[2][2];
    u32* t = tables[invoke == getter_invoke ? 0 : 1];
    t[1] = ktest::stub_of(name, invoke);
    return CallbackHolder{gaddr(t) | 1, {0, 0, 0}};
}

class Choices : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        saved_allocator = g_default_allocator;
        g_default_allocator = alloc.addr();
        g_value.clear();
        g_set.clear();
        getter = plain_holder(getter_invoke, "choice_getter");
        setter = plain_holder(setter_invoke, "choice_setter");
        f_000ba220(addr(), gaddr(&getter), gaddr(&setter), 0, sp());
    }
    void TearDown() override {
        f_000ba5a8(addr(), 0, 0, 0, sp());
        g_default_allocator = saved_allocator;
    }
    u32 addr() { return gaddr(&b); }

    void add(const std::u16string& label, const std::u16string& value) {
        GString l(label), v(value);
        f_000bd5f8(addr(), l.addr(), v.addr(), 0, sp());
    }
    static Pairs pairs(const ChoiceArray& a) {
        Pairs out;
        for (u32 p = a.begin; p != a.end; p += sizeof(ChoiceEntry))
            out.push_back({text_of(ref<ChoiceEntry>(p).first), text_of(ref<ChoiceEntry>(p).second)});
        return out;
    }
    std::u16string label_of(const std::u16string& value) {
        GString v(value);
        WString out{};
        f_000bf304(gaddr(&out), addr(), v.addr(), 0, sp());
        std::u16string t = text_of(out);
        f_00048dc4(gaddr(&out), 0, 0, 0, sp());
        return t;
    }
    std::u16string display_text() {
        WString out{};
        f_000bf47c(gaddr(&out), addr(), 0, 0, sp());
        std::u16string t = text_of(out);
        f_00048dc4(gaddr(&out), 0, 0, 0, sp());
        return t;
    }

    ktest::CountingAllocator alloc;  // the default allocator of the strings
    u32 saved_allocator = 0;
    CallbackHolder getter{}, setter{};
    ChoiceBinding b{};
};

TEST_F(Choices, ArraysStayOrderedAndGrowByDoubling) {
    // Insertions at the end with room, in the middle with room (the tail shifts) and into full
    // arrays (regrowth) all keep value order.
    const std::vector<std::u16string> values = {u"5", u"1", u"3", u"2", u"4"};
    const std::vector<u32> capacity = {1, 2, 4, 4, 8};
    for (size_t i = 0; i < values.size(); i++) {
        add(u"L" + values[i], values[i]);
        EXPECT_EQ((b.byValue.cap - b.byValue.begin) / sizeof(ChoiceEntry), capacity[i]) << i;
    }
    EXPECT_EQ(pairs(b.byValue),
              (Pairs{{u"1", u"L1"}, {u"2", u"L2"}, {u"3", u"L3"}, {u"4", u"L4"}, {u"5", u"L5"}}));
    EXPECT_EQ(pairs(b.byLabel),
              (Pairs{{u"L1", u"1"}, {u"L2", u"2"}, {u"L3", u"3"}, {u"L4", u"4"}, {u"L5", u"5"}}));
}

TEST_F(Choices, EachArrayKeepsTheFirstEntryOfAKey) {
    add(u"one", u"1");
    add(u"uno", u"1");  // same value: ignored in the value array, a new label in the label array
    add(u"one", u"9");  // same label: a new value, the label array keeps "one" -> "1"
    EXPECT_EQ(pairs(b.byValue), (Pairs{{u"1", u"one"}, {u"9", u"one"}}));
    EXPECT_EQ(pairs(b.byLabel), (Pairs{{u"one", u"1"}, {u"uno", u"1"}}));
}

TEST_F(Choices, TextsOrderByUnsignedUnitsWithTheShorterFirst) {
    for (const char16_t* v : {u"b", u"\u00e9", u"ab", u"a", u"\uffff", u"B"}) add(u"x", v);
    Pairs got = pairs(b.byValue);
    std::vector<std::u16string> order;
    for (auto& p : got) order.push_back(p.first);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"B", u"a", u"ab", u"b", u"\u00e9", u"\uffff"}));
}

TEST_F(Choices, TheLabelOfAValueOrTheFallback) {
    add(u"Low", u"lo");
    add(u"High", u"hi");
    EXPECT_EQ(label_of(u"lo"), u"Low");
    EXPECT_EQ(label_of(u"hi"), u"High");
    int i = 0;
    for (const char16_t* missing : {u"", u"l", u"lox", u"mid", u"zzz"})
        EXPECT_EQ(label_of(missing), std::u16string(kChoiceFallbackLabel)) << "case " << i++;
}

TEST_F(Choices, TheDisplayTextIsTheLabelOfTheCurrentValue) {
    add(u"Easy", u"0");
    add(u"Hard", u"1");
    g_value = u"1";
    EXPECT_EQ(display_text(), u"Hard");
    g_value = u"7";
    EXPECT_EQ(display_text(), std::u16string(kChoiceFallbackLabel));
    GString bound(u"0");  // a bound text replaces the getter
    b.boundText = bound.addr();
    EXPECT_EQ(display_text(), u"Easy");
    b.boundText = 0;
}

TEST_F(Choices, SetFromTextGoesToTheSetterOrTheBoundText) {
    GString t(u"abc");
    f_000bcd74(addr(), t.addr(), 0, 0, sp());
    EXPECT_EQ(g_set, (std::vector<std::u16string>{u"abc"}));

    GString bound(u"old");
    b.boundText = bound.addr();
    f_000bcd74(addr(), t.addr(), 0, 0, sp());
    EXPECT_EQ(text_of(bound.s), u"abc");
    f_000bcd74(addr(), bound.addr(), 0, 0, sp());  // the same string: nothing to do
    EXPECT_EQ(text_of(bound.s), u"abc");
    EXPECT_EQ(g_set.size(), 1u);
    b.boundText = 0;
}

TEST_F(Choices, TheRowCallbackSetsItsValueAndSurvivesCloneMoveAndDestroy) {
    GString value(u"v2");
    CallbackHolder row{};
    f_000ba860(gaddr(&row), img(guest_addr_of(f_000bcd74)), 0, addr(), StackArgs(sp(), {value.addr()}).sp);
    ASSERT_EQ(row.manager, gaddr(vt_ChoiceRowCallback));
    const u32 manager = vt_ChoiceRowCallback[0], invoker = vt_ChoiceRowCallback[1];

    CallbackHolder clone{}, moved{};
    call_ind(manager, gaddr(&row.storage), gaddr(&clone.storage), CALLBACK_CLONE, 0, sp());
    ASSERT_NE(clone.storage[0], 0u);
    EXPECT_NE(clone.storage[0], row.storage[0]);
    call_ind(manager, gaddr(&row.storage), gaddr(&row.storage), CALLBACK_DESTROY, 0, sp());
    EXPECT_EQ(row.storage[0], 0u);

    call_ind(invoker, gaddr(&clone.storage), 0, 0, 0, sp());  // the clone has its own copy
    EXPECT_EQ(g_set, (std::vector<std::u16string>{u"v2"}));

    call_ind(manager, gaddr(&clone.storage), gaddr(&moved.storage), CALLBACK_MOVE, 0, sp());
    EXPECT_EQ(clone.storage[0], 0u);
    const u32 kept = moved.storage[0];
    for (u32 op : {3u, 4u}) call_ind(manager, gaddr(&moved.storage), gaddr(&moved.storage), op, 0, sp());
    EXPECT_EQ(moved.storage[0], kept);
    call_ind(invoker, gaddr(&moved.storage), 0, 0, 0, sp());
    EXPECT_EQ(g_set.size(), 2u);
    call_ind(manager, gaddr(&moved.storage), gaddr(&moved.storage), CALLBACK_DESTROY, 0, sp());
}

TEST_F(Choices, AnOddAdjustmentCallsTheOperationThroughTheObjectsTable) {
    GString value(u"through the table");
    CallbackHolder row{};
    f_000ba860(gaddr(&row), 4 * BINDING_SLOT_SET_TEXT, 1, addr(), StackArgs(sp(), {value.addr()}).sp);
    call_ind(vt_ChoiceRowCallback[1], gaddr(&row.storage), 0, 0, 0, sp());
    EXPECT_EQ(g_set, (std::vector<std::u16string>{u"through the table"}));
    call_ind(vt_ChoiceRowCallback[0], gaddr(&row.storage), gaddr(&row.storage), CALLBACK_DESTROY, 0, sp());
}

TEST_F(Choices, ConstructionClonesManagedCallbacksAndDestructionEmptiesThem) {
    GString value(u"w");
    CallbackHolder managed{};
    f_000ba860(gaddr(&managed), img(guest_addr_of(f_000bcd74)), 0, addr(),
               StackArgs(sp(), {value.addr()}).sp);
    ChoiceBinding other{};
    f_000ba220(gaddr(&other), gaddr(&getter), gaddr(&managed), 0, sp());
    EXPECT_EQ(other.vtable, gaddr(vt_ChoiceBinding));
    EXPECT_EQ(other.boundText, 0u);
    EXPECT_EQ(other.getter.manager, getter.manager);
    EXPECT_EQ(other.setter.manager, managed.manager);
    EXPECT_NE(other.setter.storage[0], managed.storage[0]);  // a clone, not the same record
    EXPECT_EQ(other.byValue.begin, 0u);
    EXPECT_EQ(other.byLabel.end, 0u);

    f_000bd5f8(gaddr(&other), value.addr(), value.addr(), 0, sp());
    f_000ba5a8(gaddr(&other), 0, 0, 0, sp());
    EXPECT_EQ(other.getter.manager, 0u);
    EXPECT_EQ(other.setter.manager, 0u);
    // The original still works after the clone's destruction.
    call_ind(vt_ChoiceRowCallback[1], gaddr(&managed.storage), 0, 0, 0, sp());
    EXPECT_EQ(g_set, (std::vector<std::u16string>{u"w"}));
    call_ind(vt_ChoiceRowCallback[0], gaddr(&managed.storage), gaddr(&managed.storage), CALLBACK_DESTROY, 0,
             sp());
}

TEST_F(Choices, TheDeletingDestructorFreesEveryChoiceString) {
    const int live = alloc.live;
    const u32 obj = lo32(f_0027e8e8(sizeof(ChoiceBinding), 0, 0, 0, sp()));
    f_000ba220(obj, gaddr(&getter), gaddr(&setter), 0, sp());
    {
        GString x(u"x"), y(u"y"), z(u"z");
        for (u32 v : {x.addr(), y.addr(), z.addr()}) f_000bd5f8(obj, x.addr(), v, 0, sp());
    }
    EXPECT_GT(alloc.live, live);
    EXPECT_EQ(lo32(f_000ba680(obj, 0, 0, 0, sp())), obj);
    EXPECT_EQ(alloc.live, live);
}

// Create and register puts the binding into the registry under its name; the result keeps a
// reference of its own.
TEST_F(Choices, CreateAndRegisterAddsTheBindingToTheRegistry) {
    GString name(u"options/quality");
    expect_returns([&] {
        f_00307d48(0, 0, 0, 0, sp());
        SharedPtr result{0, 0};
        f_000ba34c(gaddr(&result), name.addr(), gaddr(&getter), gaddr(&setter), sp());
        const auto& reg = ref<UiBindingRegistry>(binding_registry());
        if (reg.end - reg.begin != sizeof(BindingEntry)) std::_Exit(4);
        const auto& e = ref<BindingEntry>(reg.begin);
        if (text_of(e.name) != u"options/quality") std::_Exit(5);
        if (e.binding.ptr.obj != result.obj || ref<u32>(result.ctrl + 4) != 2) std::_Exit(6);
        if (ref<u32>(result.obj) != gaddr(vt_ChoiceBinding)) std::_Exit(7);
        std::_Exit(0);
    });
}

// The editor is a list holding one panel named "choices" with a row per choice. Its widgets are
// made through the default allocator and their bindings go with the global delete, so the test
// runs it on the game's own heap rather than on the counting allocator.
TEST_F(Choices, TheEditorListsOneRowPerChoice) {
    add(u"Low", u"0");
    add(u"High", u"2");
    if (!saved_allocator) f_0027e72c(0, 0, 0, 0, sp());
    g_default_allocator = saved_allocator ? saved_allocator : g_default_allocator;
    SharedPtr result{0, 0};
    f_000baad8(gaddr(&result), addr(), 0, 0, sp());
    ASSERT_NE(result.obj, 0u);
    const auto& list = ref<UiWidget>(result.obj);
    ASSERT_EQ(list.children.end - list.children.begin, sizeof(SharedSlot));
    const u32 panel = ref<SharedSlot>(list.children.begin).ptr.obj;
    ASSERT_NE(panel, 0u);
    EXPECT_EQ(text_of(ref<UiWidget>(panel).name), u"choices");
    EXPECT_EQ(ref<UiWidget>(panel).node.parent, result.obj);
    const auto& rows = ref<UiWidget>(panel).children;
    ASSERT_EQ(rows.end - rows.begin, 2 * sizeof(SharedSlot));
    for (u32 a = rows.begin; a != rows.end; a += sizeof(SharedSlot))
        EXPECT_EQ(ref<UiNode>(ref<SharedSlot>(a).ptr.obj).parent, panel);
    SharedPtr panel_ref{0, 0};
    shared_copy(panel_ref, ref<SharedSlot>(list.children.begin).ptr);
    shared_release(result, sp());
    EXPECT_EQ(ref<u32>(panel_ref.ctrl + 4), 1u) << "the list let go of its panel";
    shared_release(panel_ref, sp());
    g_default_allocator = alloc.addr();
}

}  // namespace
