// The ranged property binding's operations: document values clamped into the range (either way
// round) and not-a-number refused, the ranges that registering a float variable makes, the value
// text, the slider the menu opens for it, and the slider track's value for a touch height.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "../core/kernel_test_util.h"
#include "../docs/doc_builder.h"
#include "game/core/heap.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "test_support.h"

namespace {

using docs_test::DocBuilder;

constexpr u16 T_F32 = 10, T_S32 = 5, T_KEY = 13;

class RangedBinding : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00307d48(0, 0, 0, 0, sp());
        ASSERT_NE(binding_registry(), 0u);
    }
    void TearDown() override { f_00307c94(0, 0, 0, 0, sp()); }
    static u32 sp() { return ktest::gsp(); }

    // Registers `variable` as a float with the range made from its value; the binding.
    static u32 register_float(const std::u16string& name, float& variable) {
        WString n;
        wstring_from(n, name, sp());
        f_00314aa8(gaddr(&n), gaddr(&variable), 0, 0, sp());
        wstring_free(n, sp());
        const auto& reg = ref<UiBindingRegistry>(binding_registry());
        for (u32 e = reg.begin; e < reg.end; e += sizeof(BindingEntry))
            if (wstring_text(ref<BindingEntry>(e).name) == name) return ref<BindingEntry>(e).binding.ptr.obj;
        return 0;
    }
    static RangedPropertyBinding& ranged(u32 b) { return ref<RangedPropertyBinding>(b); }
    static void load(u32 b, DocCursor cursor, const std::u16string& key) {
        WString k;
        wstring_from(k, key, sp());
        f_00314c58(b, gaddr(&cursor), gaddr(&k), 0, sp());
        wstring_free(k, sp());
    }
};

// Registering a float variable: [0, 2v] ordered whatever the sign; a zero or non-finite value
// still gives a range with room in it.
TEST_F(RangedBinding, RegisteredRangesAreOrderedAndNeverEmpty) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value, lo, hi;
    } cases[] = {
        {4.0f, 0.0f, 8.0f}, {-3.0f, -6.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {inf, 0.0f, 1.0f}, {nan, 0.0f, 1.0f}};
    static float vars[5];
    for (u32 i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        vars[i] = cases[i].value;
        const u32 b = register_float(u"range/" + std::u16string(1, char16_t(u'a' + i)), vars[i]);
        ASSERT_NE(b, 0u);
        EXPECT_EQ(ranged(b).minimum, cases[i].lo);
        EXPECT_EQ(ranged(b).maximum, cases[i].hi);
    }
}

// Loading takes a stored number clamped into the range; a value that is not a number, a text or
// an absent member leaves the variable as it was; so does a range given the wrong way round.
TEST_F(RangedBinding, DocumentValuesAreClampedAndNotANumberIsRefused) {
    DocBuilder db;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const s32 root = db.map_node({
        {db.key(u"inside"), T_F32, 0, DocBuilder::u32v(fbits(3.5f))},
        {db.key(u"below"), T_F32, 0, DocBuilder::u32v(fbits(-50.0f))},
        {db.key(u"above"), T_F32, 0, DocBuilder::u32v(fbits(1e30f))},
        {db.key(u"nan"), T_F32, 0, DocBuilder::u32v(fbits(nan))},
        {db.key(u"whole"), T_S32, 0, DocBuilder::u32v(u32(7))},
        {db.key(u"text"), T_KEY, 0, DocBuilder::u16v(db.key(u"inside"))},
    });
    ASSERT_EQ(root, 0);
    alignas(8) DataDocument doc{};
    db.finish(doc);

    static float variable;
    variable = 5.0f;
    const u32 b = register_float(u"ranged/value", variable);  // [0, 10]
    ASSERT_NE(b, 0u);
    const struct {
        std::u16string key;
        float expected;
    } cases[] = {{u"inside", 3.5f}, {u"below", 0.0f}, {u"above", 10.0f}, {u"nan", 6.0f},
                 {u"whole", 7.0f},  {u"text", 6.0f},  {u"absent", 6.0f}};
    for (const auto& c : cases) {
        variable = 6.0f;
        load(b, DocCursor{gaddr(&doc), 0, -1, 0}, c.key);
        EXPECT_EQ(variable, c.expected) << std::string(c.key.begin(), c.key.end());
    }
    // The same range given as maximum below minimum clamps the same way.
    std::swap(ranged(b).minimum, ranged(b).maximum);
    for (const auto& c : {cases[1], cases[2]}) {
        variable = 6.0f;
        load(b, DocCursor{gaddr(&doc), 0, -1, 0}, c.key);
        EXPECT_EQ(variable, c.expected);
    }
    // A cursor without a node or a document changes nothing.
    variable = 6.0f;
    load(b, DocCursor{gaddr(&doc), -1, -1, 0}, u"inside");
    load(b, DocCursor{0, 0, -1, 0}, u"inside");
    EXPECT_EQ(variable, 6.0f);
}

// Storing writes the current value into the section's float member, which loading reads back.
TEST_F(RangedBinding, AStoredValueLoadsBack) {
    DocBuilder db;
    const s32 root = db.map_node({{db.key(u"kept"), T_F32, 0, DocBuilder::u32v(fbits(1.0f))}});
    ASSERT_EQ(root, 0);
    alignas(8) DataDocument doc{};
    db.finish(doc);
    static float variable;
    variable = 5.0f;
    const u32 b = register_float(u"ranged/stored", variable);  // [0, 10]
    ASSERT_NE(b, 0u);
    variable = 3.25f;
    WString k;
    wstring_from(k, u"kept", sp());
    DocCursor cursor{gaddr(&doc), 0, -1, 0};
    f_00314be8(b, gaddr(&cursor), gaddr(&k), 0, sp());
    wstring_free(k, sp());
    variable = 6.0f;
    load(b, DocCursor{gaddr(&doc), 0, -1, 0}, u"kept");
    EXPECT_EQ(variable, 3.25f);
}

// The value text has two decimals. The menu element is a slider over the range whose value
// holder is handed the setter.
TEST_F(RangedBinding, ValueTextAndTheMenusSlider) {
    static float variable;
    variable = 2.0f;
    const u32 b = register_float(u"ranged/slider", variable);  // [0, 4]
    ASSERT_NE(b, 0u);
    for (const auto& [v, t] :
         {std::pair{1.5f, u"1.50"}, std::pair{-0.25f, u"-0.25"}, std::pair{4.0f, u"4.00"}}) {
        variable = v;
        WString text{};
        f_003152ec(gaddr(&text), b, 0, 0, sp());
        EXPECT_EQ(wstring_text(text), t);
        wstring_free(text, sp());
    }
    const auto r = cvtest::run_in_child([&] {
        SharedPtr element{0, 0};
        f_00314fe4(gaddr(&element), b, 0, 0, sp());
        if (!element.obj) std::exit(5);
        // The slider's value holder (+116) holds the setter.
        if (!ref<CallbackHolder>(element.obj + 116).manager) std::exit(6);
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0) << "5: no element, 6: no setter\n" << r.err;
}

// The track turns a touch height into a value: the top of the travel is the maximum, the bottom
// the minimum; a slider without travel (no taller than the thumb) or with an empty range gives
// its minimum.
TEST_F(RangedBinding, TheSliderTrackMapsTheTouchHeightOntoTheRange) {
    const u32 slider = lo32(f_0027e8e8(sizeof(UiSlider), 0, 0, 0, sp()));
    ASSERT_NE(slider, 0u);
    WString name;
    wstring_from(name, u"value", sp());
    f_00346ab8(slider, gaddr(&name), fbits(0.0f), fbits(10.0f), sp());
    wstring_free(name, sp());
    auto& s = ref<UiSlider>(slider);
    const u32 track = s.track.ptr.obj;
    ASSERT_NE(track, 0u);
    const s32 thumb = ref<s32>(track + 28);
    ASSERT_GT(thumb, 0);
    auto value_at = [&](s32 height, s32 y) {
        s.widget.y = 100;
        s.widget.h = height;
        return asf(lo32(f_00380c2c(track, slider, 0, u32(100 + y), sp())));
    };
    const s32 travel = 4 * thumb;
    const s32 h = travel + thumb;
    EXPECT_FLOAT_EQ(value_at(h, thumb / 2), 10.0f) << "the top";
    EXPECT_FLOAT_EQ(value_at(h, thumb / 2 + travel), 0.0f) << "the bottom";
    EXPECT_FLOAT_EQ(value_at(h, thumb / 2 + travel / 4), 7.5f);
    for (s32 flat : {thumb, thumb - 1, 0}) EXPECT_EQ(value_at(flat, 3), 0.0f) << flat;
    s.maximum = s.minimum = 2.0f;
    EXPECT_EQ(value_at(h, thumb / 2), 2.0f) << "an empty range";
    vcall(slider, 1, 0, 0, 0, sp());  // the deleting destructor
}

}  // namespace
