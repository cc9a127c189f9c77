// Value bindings: both name tables kept sorted and unique (first name and first value win), their
// growth, the text of named and unnamed values, a variable that wins over the getter, the choice
// menu's one item per value in value order, and creation into the registry.
#include <string>
#include <vector>

#include "game/ui_controllers/screen_parts.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

struct Entry24 {
    u32 w[6];
};

class ValueBindings : public testing::Test {
protected:
    void SetUp() override {
        environment();
        ktest::clear_calls();  // calls an earlier test's fake objects at the same addresses received
        b = uielem::allocate(76, sp());
        CallbackHolder none{};
        f_0020d5dc(b, gaddr(&none), gaddr(&none), 0, sp());
    }
    void TearDown() override { f_0020ecdc(b, 0, 0, 0, sp()); }
    void add(s32 value, const std::u16string& text) {
        WString t = uitest::text(text);
        f_00213e54(b, gaddr(&t), gaddr(&value), 0, sp());
        uitest::free_text(t);
    }
    std::vector<s32> values() {
        std::vector<s32> out;
        for (u32 e = ref<u32>(b + 44); e != ref<u32>(b + 48); e += 24) out.push_back(ref<s32>(e));
        return out;
    }
    std::vector<std::u16string> names() {
        std::vector<std::u16string> out;
        for (u32 e = ref<u32>(b + 60); e != ref<u32>(b + 64); e += 24)
            out.push_back(uitest::str(ref<WString>(e)));
        return out;
    }
    u32 capacity() { return (ref<u32>(b + 52) - ref<u32>(b + 44)) / 24; }
    std::u16string text_of(s32 v) {
        WString out{};
        f_0020e2d4(gaddr(&out), b, gaddr(&v), 0, sp());
        std::u16string s = uitest::str(out);
        uitest::free_text(out);
        return s;
    }
    u32 b = 0;
};

TEST_F(ValueBindings, TablesStaySortedUniqueAndGrowByDoubling) {
    const std::vector<u32> caps_expected = {1, 2, 4, 4, 8};
    const std::pair<s32, const char16_t*> adds[] = {
        {34, u"b"}, {35, u"c"}, {36, u"d"}, {29, u"a"}, {-5, u"neg"}};
    for (size_t i = 0; i < 5; i++) {
        add(adds[i].first, adds[i].second);
        EXPECT_EQ(capacity(), caps_expected[i]) << i;
    }
    EXPECT_EQ(values(), (std::vector<s32>{-5, 29, 34, 35, 36}));
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"neg"}));
    // The same value again keeps its first text; its new text still enters the other table.
    add(34, u"again");
    EXPECT_EQ(values().size(), 5u);
    EXPECT_EQ(text_of(34), u"b");
    EXPECT_EQ(names().size(), 6u);
    // Texts of named, missing and outlying values.
    EXPECT_EQ(text_of(-5), u"neg");
    EXPECT_EQ(text_of(30), u"?");
    EXPECT_EQ(text_of(100), u"?");
    EXPECT_EQ(text_of(-100), u"?");
}

TEST_F(ValueBindings, TheVariableWinsOverTheGetter) {
    add(2, u"two");
    add(3, u"three");
    s32 variable = 3;
    ref<u32>(b + 4) = gaddr(&variable);
    ktest::FakeObject never("getter");
    // A getter that would answer something else if it were called.
    ref<CallbackHolder>(b + 12) = {never.vtable | 1u, {0, 0, 0}};
    WString out{};
    f_0020e3dc(gaddr(&out), b, 0, 0, sp());
    EXPECT_EQ(uitest::str(out), u"three");
    uitest::free_text(out);
    EXPECT_TRUE(ktest::calls_of(never.addr()).empty());
    ref<CallbackHolder>(b + 12) = {};
    ref<u32>(b + 4) = 0;
}

// A font whose measure records where it was asked to write and for which font and text.
struct MeasureSeen {
    u32 box = 0, font = 0;
    std::u16string text;
};
MeasureSeen g_measure_seen;
uint64_t recording_measure(u32 r0, u32 r1, u32 r2, u32, u32) {
    g_measure_seen = {r0, r1, uitest::str(ref<WString>(r2))};
    ref<float>(r0 + 8) = 41.75f;  // the width word of the box
    return ret(r0);
}

TEST_F(ValueBindings, MeasureAsksTheFontForTheBoxOfTheCurrentText) {
    add(7, u"seven");
    s32 variable = 7;
    ref<u32>(b + 4) = gaddr(&variable);
    static u32 table[10];
    table[9] = ktest::stub_of("test_value_font_measure", recording_measure);
    u32 font[4] = {gaddr(table), 0x11111111, 0x22222222, 0x33333333};
    SharedPtr& shared_font = ref<SharedPtr>(lo32(f_0030ebe8(0, 0, 0, 0, sp())));
    const SharedPtr kept = shared_font;
    shared_font = {gaddr(font), 0};
    g_measure_seen = {};
    const s32 measured = s32(lo32(f_0020e434(b, 0, 0, 0, sp())));
    shared_font = kept;
    ref<u32>(b + 4) = 0;
    EXPECT_EQ(g_measure_seen.font, gaddr(font));
    EXPECT_NE(g_measure_seen.box, gaddr(font));
    EXPECT_EQ(g_measure_seen.text, u"seven");
    EXPECT_EQ(font[0], gaddr(table));  // the font object is left alone
    EXPECT_EQ(font[2], 0x22222222u);
    EXPECT_EQ(measured, 49);  // 41.75 plus the padding of 8, toward zero
}

TEST_F(ValueBindings, ChoiceMenuListsOneItemPerValueInValueOrder) {
    for (s32 v : {34, 35, 36, 29}) add(v, u"v" + std::u16string(1, char16_t('0' + v % 10)));
    SharedPtr panel{0, 0};
    f_0020e5fc(gaddr(&panel), b, 0, 0, sp());
    ASSERT_NE(panel.obj, 0u);
    const auto& pc = ref<UiWidget>(panel.obj).children;
    ASSERT_EQ((pc.end - pc.begin) / 12, 1u);
    const u32 list = ref<SharedSlot>(pc.begin).ptr.obj;
    const auto& items = ref<UiWidget>(list).children;
    std::vector<std::u16string> labels;
    for (u32 a = items.begin; a != items.end; a += 12)
        labels.push_back(uitest::str(ref<BindingMenuItem>(ref<SharedSlot>(a).ptr.obj).label));
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"v9", u"v4", u"v5", u"v6"}));
    // Each item's action sets its value through the binding.
    s32 variable = 0;
    ref<u32>(b + 4) = gaddr(&variable);
    const auto& item = ref<BindingMenuItem>(ref<SharedSlot>(items.begin + 12).ptr.obj);
    const auto& action = ref<ActionBinding>(item.binding.ptr.obj);
    const CallbackHolder& h = action.callback;
    call_ind(ref<u32>((h.manager & ~1u) + 4), gaddr(h.storage), 0, 0, 0, sp());
    EXPECT_EQ(variable, 34);
    ref<u32>(b + 4) = 0;
    uitest::release(panel);
}

TEST(ValueBindingRegistry, CreatedBindingsAreInTheRegistryBeforeTheirNames) {
    environment();
    f_00307d48(0, 0, 0, 0, sp());
    ASSERT_NE(binding_registry(), 0u);
    WString name = uitest::text(u"debug/mode");
    CallbackHolder none{};
    SharedPtr held{0, 0};
    f_0020e4d0(gaddr(&held), gaddr(&name), gaddr(&none), gaddr(&none), sp());
    uitest::free_text(name);
    ASSERT_NE(held.obj, 0u);
    EXPECT_EQ(ref<u32>(held.obj), gaddr(vt_ValueBinding));
    EXPECT_EQ(uitest::uses(held), 2);  // ours and the registry's
    const auto& reg = ref<UiBindingRegistry>(binding_registry());
    bool found = false;
    for (u32 e = reg.begin; e < reg.end; e += sizeof(BindingEntry))
        if (ref<BindingEntry>(e).binding.ptr.obj == held.obj) found = true;
    EXPECT_TRUE(found);
    uitest::release(held);
    f_00307c94(0, 0, 0, 0, sp());
}

}  // namespace
