// The font cache: one chain per point size (its fallbacks linked behind the primary font), every
// distinct size its own entry, the default fonts prepared once, and fonts that callers keep while
// the entry changes.
#include "game/ui_controllers/font_cache.h"

#include <cmath>
#include <memory>

#include "../text/text_engine_fixture.h"
#include "game/text/types.h"
#include "screen_test_util.h"

using namespace screentest;
using textengine::FontHandle;

namespace {

class Fonts : public testing::Test {
protected:
    void SetUp() override {
        environment();
        engine = std::make_unique<ttest::Engine>();
        cache = lo32(f_001ce43c(0, 0, 0, 0, sp()));
    }
    u32 get(float size) { return lo32(f_001ce884(cache, fbits(size), 0, 0, sp())); }
    u32 entries() { return ref<FontCache>(cache).fontsBySize.size; }
    u32 cache = 0;
    std::unique_ptr<ttest::Engine> engine;
};

TEST_F(Fonts, OneChainPerSizeWithItsFallbacksBehindThePrimary) {
    EXPECT_EQ(lo32(f_001ce43c(0, 0, 0, 0, sp())), cache);  // one instance
    const u32 before = entries();
    const u32 e = get(14.0f);
    const SharedPtr& font = ref<SharedPtr>(e);
    ASSERT_NE(font.obj, 0u);
    EXPECT_EQ(get(14.0f), e);
    EXPECT_EQ(entries(), before + 1);
    // The chain: primary -> first fallback -> second fallback -> none.
    const auto& primary = ref<FontHandle>(font.obj);
    ASSERT_NE(primary.fallback, 0u);
    const auto& first = ref<FontHandle>(primary.fallback);
    ASSERT_NE(first.fallback, 0u);
    EXPECT_EQ(ref<FontHandle>(first.fallback).fallback, 0u);
    EXPECT_EQ(uitest::uses(font), 1);  // the cache's reference only
    // Another size is another chain, however close to the first: sizes are compared exactly.
    const u32 other = get(14.5f);
    EXPECT_NE(other, e);
    EXPECT_NE(ref<SharedPtr>(other).obj, font.obj);
    const u32 near = get(14.0f + 1.0f / 256);
    EXPECT_NE(near, e);
    EXPECT_NE(ref<SharedPtr>(near).obj, font.obj);
    EXPECT_EQ(get(14.0f + 1.0f / 256), near);
    EXPECT_EQ(entries(), before + 3);
    // A size that is not a number is neither less nor greater than the first entry: it is served
    // by that entry and adds none.
    EXPECT_EQ(get(std::nanf("")),
              omap::begin(cache + offsetof(FontCache, fontsBySize)) + offsetof(FontCacheNode, font));
    EXPECT_EQ(entries(), before + 3);
    // Entries stay in ascending size order.
    const u32 map = cache + offsetof(FontCache, fontsBySize);
    float last = -1e30f;
    for (u32 n = omap::begin(map); n != omap::anchor(map); n = omap::next(n)) {
        EXPECT_LT(last, ref<FontCacheNode>(n).size);
        last = ref<FontCacheNode>(n).size;
    }
}

TEST_F(Fonts, DefaultFontsArePreparedOnce) {
    f_001ce968(cache, 0, 0, 0, sp());
    const u32 n = entries();
    const SharedPtr def = ref<FontCache>(cache).defaultFont.ptr;
    ASSERT_NE(def.obj, 0u);
    EXPECT_EQ(def.obj, ref<SharedPtr>(get(16.0f)).obj);
    f_001ce968(cache, 0, 0, 0, sp());
    EXPECT_EQ(entries(), n);
    EXPECT_EQ(ref<FontCache>(cache).defaultFont.ptr.obj, def.obj);
    EXPECT_NE(ref<SharedPtr>(get(12.0f)).obj, 0u);
    EXPECT_EQ(entries(), n);  // the 12-point chain was made by the preparation
}

TEST_F(Fonts, ACallersCopyOutlivesTheEntrysChange) {
    SharedPtr kept;
    shared_copy(kept, ref<SharedPtr>(get(21.0f)));
    SharedPtr& entry = ref<SharedPtr>(get(21.0f));
    SharedPtr fresh = uielem::empty_shared(sp());
    uielem::assign_shared(entry, fresh, sp());  // the entry now holds nothing
    uitest::release(fresh);
    EXPECT_EQ(uitest::uses(kept), 1);
    EXPECT_NE(ref<FontHandle>(kept.obj).fallback, 0u);  // still a whole font
    // The default-font reset lets the old font go and leaves a fresh empty pointer.
    f_001ce0c0(gaddr(&kept), 0, 0, 0, sp());
    EXPECT_EQ(kept.obj, 0u);
    EXPECT_EQ(uitest::uses(kept), 1);
    uitest::release(kept);
}

}  // namespace
