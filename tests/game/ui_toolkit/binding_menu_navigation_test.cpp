// The binding menu's navigation: items opened at paths make one page per folder with a folder
// item in its parent page; pages are shown by path and left by back up to the root, where back
// runs the back callback when there is one; closing a path takes its items and pages away and
// brings a page under it back; paths with empty parts make pages without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/ui_node_layout.h"

namespace {

int g_backs = 0;
uint64_t on_back(u32, u32, u32, u32, u32) {
    g_backs++;
    return ret(0);
}

class MenuNavigation : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        g_backs = 0;
        m = lo32(f_0027e8e8(sizeof(BindingMenu), 0, 0, 0, sp()));
        ASSERT_NE(m, 0u);
        f_00310e8c(m, 0, 0, 0, sp());
    }
    void TearDown() override { f_00310710(m, 0, 0, 0, sp()); }
    static u32 sp() { return ktest::gsp(); }
    BindingMenu& menu() { return ref<BindingMenu>(m); }

    void open(const std::u16string& path) {
        WString p;
        wstring_from(p, path, sp());
        SharedPtr binding{0, 0}, result{0, 0};
        shared_make_empty(binding, sp());
        f_00312a48(gaddr(&result), m, gaddr(&p), gaddr(&binding), sp());
        EXPECT_NE(result.obj, 0u) << std::string(path.begin(), path.end());
        shared_release(result, sp());
        shared_release(binding, sp());
        wstring_free(p, sp());
    }
    void show(const std::u16string& path) {
        WString p;
        wstring_from(p, path, sp());
        f_003108fc(m, gaddr(&p), 0, 0, sp());
        wstring_free(p, sp());
    }
    void close(const std::u16string& path) {
        WString p;
        wstring_from(p, path, sp());
        f_00312670(m, gaddr(&p), 0, 0, sp());
        wstring_free(p, sp());
    }
    void back() { f_003122e0(m, 0, 0, 0, sp()); }
    std::u16string current() { return wstring_text(ref<UiWidget>(menu().current_page.ptr.obj).name); }
    // The names of the current page's children (folder and binding items: their paths).
    std::vector<std::u16string> shown() {
        std::vector<std::u16string> out;
        const auto& c = ref<UiWidget>(menu().current_page.ptr.obj).children;
        for (u32 a = c.begin; a != c.end; a += sizeof(SharedSlot))
            out.push_back(wstring_text(ref<UiWidget>(ref<SharedSlot>(a).ptr.obj).name));
        return out;
    }
    u32 page_count() { return menu().pages.count; }

    u32 m = 0;
};

using Names = std::vector<std::u16string>;

TEST_F(MenuNavigation, FoldersBecomePagesAndBackClimbsToTheRoot) {
    open(u"audio/volume");
    open(u"audio/music/level");
    open(u"video");
    EXPECT_EQ(current(), u"");
    EXPECT_EQ(shown(), (Names{u"audio", u"video"}));
    EXPECT_EQ(page_count(), 3u) << "the root, audio and audio/music";

    show(u"audio");
    EXPECT_EQ(current(), u"audio");
    EXPECT_EQ(shown(), (Names{u"audio/volume", u"audio/music"}));
    show(u"audio/music");
    EXPECT_EQ(shown(), (Names{u"audio/music/level"}));
    show(u"nowhere");
    EXPECT_EQ(current(), u"audio/music") << "a path without a page changes nothing";

    back();
    EXPECT_EQ(current(), u"audio");
    back();
    EXPECT_EQ(current(), u"");
    back();  // at the root without a callback
    EXPECT_EQ(current(), u"");
    EXPECT_EQ(g_backs, 0);

    static u32 table[2];
    table[0] = 0;
    table[1] = ktest::stub_of("menu_test_back", on_back);
    CallbackHolder h{gaddr(table) | 1, {0, 0, 0}};
    f_003100d0(m, gaddr(&h), 0, 0, sp());
    back();
    EXPECT_EQ(g_backs, 1);
    EXPECT_EQ(current(), u"");
}

// Opening a path again replaces its item; closing a folder takes its items and pages away, and
// a page shown under it goes back until the page shown is no longer under it.
TEST_F(MenuNavigation, ClosingAPathTakesItsPagesAndBringsTheViewBack) {
    open(u"audio/volume");
    open(u"audio/music/level");
    open(u"audio/volume");
    open(u"audio2/x");
    show(u"audio");
    EXPECT_EQ(shown(), (Names{u"audio/music", u"audio/volume"}))
        << "the item opened again leaves its place and comes back at the end";
    show(u"audio/music");
    close(u"audio");
    EXPECT_EQ(current(), u"");
    EXPECT_EQ(shown(), (Names{u"audio2"})) << "a path that only begins with the closed one stays";
    EXPECT_EQ(page_count(), 2u);
    show(u"audio/music");
    EXPECT_EQ(current(), u"");
    close(u"");  // an empty path closes nothing
    EXPECT_EQ(page_count(), 2u);
}

// Paths with empty parts (a leading, doubled or trailing separator) still end at the root.
TEST_F(MenuNavigation, EmptyPartsOfAPathEndAtTheRoot) {
    for (const std::u16string& path :
         {std::u16string(u"/lead"), std::u16string(u"a//b"), std::u16string(u"tail/")}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        open(path);
    }
    EXPECT_EQ(current(), u"");
    show(u"a/");
    EXPECT_EQ(current(), u"a/");
    back();
    EXPECT_EQ(current(), u"a");
    back();
    EXPECT_EQ(current(), u"");
}

}  // namespace
