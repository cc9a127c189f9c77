// The UI manager and its name maps: the singleton, the key hash against a reference computed
// here, get-or-insert of layouts and styles, insertion of existing keys, rehash, clearing, the
// language refresh, and the attribute readers of the loader.
#include <cstring>
#include <string>

#include "game/docs/types.h"
#include "game/ui_toolkit/elements/ui_document_keys.h"
#include "ui_element_test_util.h"

using namespace uitest;

namespace {

// The manager is one object for the whole process: other tests of this program may have put
// layouts and styles into it, so each test here starts from an empty layout map and font table.
class UiManagerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        f_0031cbe0(layouts(), 0, 0, 0, s());
        f_003177bc(manager() + offsetof(UiManager, fonts), 0, 0, 0, s());
    }
    u32 manager() { return lo32(f_00321dd8(0, 0, 0, 0, s())); }
    u32 layouts() { return manager() + offsetof(UiManager, layouts); }
    u32 colours() { return manager() + offsetof(UiManager, colours); }
    u32 styles() { return manager() + offsetof(UiManager, fonts) + offsetof(UiFontTable, styles); }
};

// The hash as the maps define it, computed independently.
u32 reference_hash(const std::u16string& key) {
    u32 h = 2166136261u;
    for (char16_t c : key) {
        if (!c) break;
        h = (h * 16777619u) ^ (u32(c) & 0xFF);
    }
    return h;
}

// The manager as the process first makes it (its colours have no way back to empty).
TEST_F(UiManagerTest, OneManagerWithEmptyMaps) {
    if (!cvtest::first_in_process()) return;
    const u32 m = manager();
    ASSERT_NE(m, 0u);
    EXPECT_EQ(manager(), m);
    const auto& x = ref<UiManager>(m);
    EXPECT_EQ(x.defaultColour, 0xFFFFFFFFu);
    EXPECT_GE(x.layouts.bucketCount, 1u);
    EXPECT_EQ(x.layouts.size, 0u);
    EXPECT_EQ(x.colours.size, 0u);
    EXPECT_EQ(x.fonts.styles.size, 0u);
}

TEST_F(UiManagerTest, KeysHashOnTheLowByteAndCompareInFull) {
    for (const std::u16string& k :
         {std::u16string(u"title"), std::u16string(u"\u0141a"), std::u16string(u"")}) {
        WString w = text(k);
        EXPECT_EQ(uielem::name_hash(w), reference_hash(k));
        free_text(w);
    }
    // Two keys that differ only above the low byte of a unit share a hash and stay two entries;
    // a key with a zero unit hashes up to it and compares over its whole length.
    const std::u16string keys[] = {u"\u0141x", u"\u0041x", std::u16string(u"ab\0cd", 5),
                                   std::u16string(u"ab\0ef", 5)};
    for (const auto& k : keys) {
        WString w = text(k);
        struct {
            WString key;
            u32 colour;
        } pair{w, u32(k.size() + k[0])};
        UiMapInsert r{};
        f_0031d314(gaddr(&r), colours(), gaddr(&pair), 0, s());
        EXPECT_EQ(r.inserted, 1) << "each key is its own entry";
        free_text(w);
    }
    for (const auto& k : keys) {
        WString w = text(k);
        UiMapPos p{};
        f_0031d244(gaddr(&p), colours(), gaddr(&w), 0, s());
        ASSERT_NE(p.bucket, ref<UiNameMap>(colours()).buckets + 4 * ref<UiNameMap>(colours()).bucketCount);
        EXPECT_EQ(ref<UiColourNode>(p.node).colour, u32(k.size() + k[0]));
        free_text(w);
    }
    WString w = text(keys[0]);
    struct {
        WString key;
        u32 colour;
    } again{w, 1};
    UiMapInsert r{};
    f_0031d314(gaddr(&r), colours(), gaddr(&again), 0, s());
    EXPECT_EQ(r.inserted, 0);
    EXPECT_EQ(ref<UiColourNode>(r.pos.node).colour, u32(keys[0].size() + keys[0][0]))
        << "the old colour stays";
    free_text(w);
}

TEST_F(UiManagerTest, RehashKeepsEveryEntryAndTheEndMarker) {
    std::vector<std::u16string> names;
    for (int i = 0; i < 200; i++)
        names.push_back(u"layout" + std::u16string(1, char16_t('A' + i % 26)) + char16_t('a' + i / 26));
    for (const auto& n : names) {
        WString w = text(n);
        ASSERT_NE(lo32(f_0031de10(layouts(), gaddr(&w), 0, 0, s())), 0u);
        free_text(w);
    }
    const auto& m = ref<UiNameMap>(layouts());
    EXPECT_EQ(m.size, 200u);
    EXPECT_GT(m.bucketCount, 100u);
    EXPECT_EQ(ref<u32>(m.buckets + 4 * m.bucketCount), 0xFFFFFFFFu);
    for (const auto& n : names) {
        WString w = text(n);
        UiMapPos p{};
        f_0031d174(gaddr(&p), layouts(), gaddr(&w), 0, s());
        EXPECT_NE(p.bucket, m.buckets + 4 * m.bucketCount) << std::string(n.begin(), n.end());
        free_text(w);
    }
    f_0031cbe0(layouts(), 0, 0, 0, s());
    EXPECT_EQ(m.size, 0u);
    EXPECT_GT(m.bucketCount, 100u) << "emptying keeps the buckets";
}

TEST_F(UiManagerTest, AMissingLayoutNameIsInsertedOnceWithAnEmptyPointer) {
    WString w = text(u"nowhere");
    const u32 before = ref<UiNameMap>(layouts()).size;
    for (int i = 0; i < 2; i++) {
        SharedPtr r{0, 0};
        f_0031df7c(gaddr(&r), manager(), gaddr(&w), 0, s());
        EXPECT_EQ(r.obj, 0u);
        EXPECT_NE(r.ctrl, 0u);
        release(r);
        EXPECT_EQ(ref<UiNameMap>(layouts()).size, before + 1);
    }
    // A stored layout comes back as a counted copy.
    SharedPtr l = new_layout(u"stored");
    WString name = text(u"stored");
    uielem::assign_shared(ref<SharedPtr>(lo32(f_0031de10(layouts(), gaddr(&name), 0, 0, s()))), l, s());
    SharedPtr r{0, 0};
    f_0031df7c(gaddr(&r), manager(), gaddr(&name), 0, s());
    EXPECT_EQ(r.obj, l.obj);
    EXPECT_EQ(uses(l), 3);
    release(r);
    release(l);
    free_text(name);
    free_text(w);
}

TEST_F(UiManagerTest, StylesAreLookedUpOrInsertedWithDefaults) {
    WString w = text(u"heading");
    const u32 first = lo32(f_0031caf4(manager(), gaddr(&w), 0, 0, s()));
    const u32 second = lo32(f_0031caf4(manager(), gaddr(&w), 0, 0, s()));
    EXPECT_EQ(first, second);
    EXPECT_EQ(ref<UiNameMap>(styles()).size, 1u);
    const auto& st = ref<UiTextStyle>(first);
    EXPECT_EQ(st.font.ptr.obj, 0u);
    EXPECT_EQ(st.colour, 0xFFFFFFFFu);
    EXPECT_EQ(st.shadowColour, 0xFFFFFFFFu);
    EXPECT_EQ(st.shadowX, uidata::kDefaultShadowOffset);
    EXPECT_EQ(lo32(f_00317614(first, 0, 0, 0, s())), 0u);
    EXPECT_EQ(lo32(f_0031760c(first, 0, 0, 0, s())), first + 24);
    const u32 buckets = ref<UiNameMap>(styles()).bucketCount;
    f_003177bc(manager() + offsetof(UiManager, fonts), 0, 0, 0, s());
    EXPECT_EQ(ref<UiNameMap>(styles()).size, 0u);
    EXPECT_EQ(ref<UiNameMap>(styles()).bucketCount, buckets);
    f_0031caf4(manager(), gaddr(&w), 0, 0, s());
    EXPECT_EQ(ref<UiNameMap>(styles()).size, 1u) << "the kept buckets serve the next insertion";
    free_text(w);
}

// The refresh after a language change reaches a layout that only a container shows: one that is
// an entry of the map as well, and one that is not (a widget's own copy of its container's
// layout, as a page's button has its label in), also when two containers show it.
TEST_F(UiManagerTest, LanguageRefreshMarksTextsOfEveryStoredLayoutAndWhatItShows) {
    SharedPtr child = new_layout(u"child"), top = new_layout(u"top"), copy = new_layout(u"copy");
    const u32 inner = add(child, Kind::Text, u"inner");
    const u32 outer = add(top, Kind::TextKey, u"outer");
    const u32 label = add(copy, Kind::TextKey, u"label");
    SharedPtr box = container(child), own = container(copy), again = container(copy);
    append(top, box);
    append(top, own);
    append(child, again);
    for (auto [name, l] : {std::pair{u"child", child}, {u"top", top}}) {
        WString w = text(name);
        uielem::assign_shared(ref<SharedPtr>(lo32(f_0031de10(layouts(), gaddr(&w), 0, 0, s()))), l, s());
        free_text(w);
    }
    uielem::text(inner).dirty = uielem::text(outer).dirty = uielem::text(label).dirty = 0;
    f_0031d6f8(manager(), 0, 0, 0, s());
    EXPECT_EQ(uielem::text(inner).dirty, 1);
    EXPECT_EQ(uielem::text(outer).dirty, 1);
    EXPECT_EQ(uielem::text(label).dirty, 1) << "the text of a layout only a container holds";
    for (SharedPtr* p : {&again, &own, &box, &copy, &top, &child}) release(*p);
    f_0031cbe0(layouts(), 0, 0, 0, s());
}

TEST_F(UiManagerTest, KeywordReadersOfTheLoader) {
    struct Case {
        std::u16string text;
        u32 h, v, c;
    };
    const Case cases[] = {
        {u"", 0, 0, 0},
        {u"centre middle", 1, 2, 0},
        {u"right bottom", 2, 1, 0},
        {u"left baseline", 0, 3, 0},
        {u"upper", 0, 0, 2},
        {u"lower upper", 0, 0, 2},  // C1 is tested first
        {u"lower", 0, 0, 3},
        {u"none", 0, 0, 1},
        {u"centreright", 1, 0, 0},
    };
    for (const Case& c : cases) {
        WString w = text(c.text);
        EXPECT_EQ(lo32(f_0031dd40(0, gaddr(&w), 0, 0, s())), c.h)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(lo32(f_0031db40(0, gaddr(&w), 0, 0, s())), c.v)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(lo32(f_0031dc30(0, gaddr(&w), 0, 0, s())), c.c)
            << std::string(c.text.begin(), c.text.end());
        free_text(w);
    }
    WString w = text(u"abcabc");
    EXPECT_EQ(s32(lo32(f_0031cb80(gaddr(&w), gaddr(u"ca"), 2, 0, s()))), 2);
    EXPECT_EQ(s32(lo32(f_0031cb80(gaddr(&w), gaddr(u"abcabcx"), 7, 0, s()))), -1) << "longer than the string";
    EXPECT_EQ(s32(lo32(f_0031d680(gaddr(&w), gaddr(u"cab"), 0, 0, s()))), 2);
    EXPECT_EQ(s32(lo32(f_0031d680(gaddr(&w), gaddr(u"x"), 0, 0, s()))), -1);
    free_text(w);
    const DocCursor invalid{0, -1, -1, 0};
    const u8 fallback = 7;
    WString key = text(u"visible");
    EXPECT_EQ(lo32(f_0031cafc(gaddr(&invalid), gaddr(&key), gaddr(&fallback), 0, s())), 7u);
    free_text(key);
}

}  // namespace
