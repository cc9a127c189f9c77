// The widget base: name and defaults, the element chain with its counts, the private copy of the
// bound container's child list, and a bound element that is not a container.
#include "screen_test_util.h"

using namespace screentest;
using screens::WidgetBase;

namespace {

// Builds widgets over small element trees and checks the chain of elements they hold, the
// reference counts and the child list. The build helper passes name, ancestors and bound element
// to the constructor by address, and each test then reads the widget's fields back. Widgets are
// not destroyed here, so their references stay counted, and tests compare against counts taken
// just before a build. The last test needs no widget: it calls the element casts and the maker of
// empty pointers directly.
class WidgetBaseTest : public UiTest {
protected:
    // A widget built on `bound` with the given ancestors (null when `ancestors` is null).
    u32 build(const std::u16string& name, const ObjectVector* ancestors, const SharedPtr& bound) {
        const u32 w = storage(sizeof(WidgetBase));
        WString n = text(name);
        f_000e2bcc(w, gaddr(&n), ancestors ? gaddr(ancestors) : 0, gaddr(&bound), s());
        // The caller's string is freed right after construction, so the name read back later must
        // be the widget's own copy.
        free_text(n);
        return w;
    }
    // The vector only borrows the slots: they must outlive it and must not be resized meanwhile.
    // End and capacity are equal, and an empty list gives begin equal to end.
    static ObjectVector vector_of(std::vector<SharedSlot>& slots) {
        const u32 b = gaddr(slots.data());
        return {b, b + u32(slots.size() * sizeof(SharedSlot)), b + u32(slots.size() * sizeof(SharedSlot)), 0};
    }
};

TEST_F(WidgetBaseTest, DefaultsNameAndChainOfOne) {
    Tree t = tree(u"panel");
    std::vector<SharedSlot> none;
    const ObjectVector empty = vector_of(none);
    // A null ancestor pointer and an empty vector must give the same chain of one.
    for (const ObjectVector* ancestors : {static_cast<const ObjectVector*>(nullptr), &empty}) {
        // Read again in every round, because the widget of the round before still holds its two
        // references.
        const s32 before = uses(t.box);
        const u32 w = build(u"options", ancestors, t.box);
        const auto& b = ref<WidgetBase>(w);
        EXPECT_EQ(b.vtable, gaddr(screens::vt_WidgetBase));
        EXPECT_EQ(b.notify, 1);
        EXPECT_EQ(b.listener, 0u);
        EXPECT_EQ(b.reserved, 0u);
        EXPECT_EQ(str(b.name), u"options");
        EXPECT_EQ(b.enabled, 1);
        EXPECT_EQ(b.last_on, 0);
        EXPECT_EQ(b.parent[0], screens::kWidgetBoundsInit);
        EXPECT_EQ(b.parent[3], screens::kWidgetBoundsInit);
        const auto c = chain(w);
        ASSERT_EQ(c.size(), 1u) << "only the bound element";
        EXPECT_EQ(c[0].obj, t.box.obj);
        EXPECT_EQ(b.container.ptr.obj, t.box.obj);
        // One reference for the chain entry and one for the root pointer.
        EXPECT_EQ(uses(t.box), before + 2);
    }
}

TEST_F(WidgetBaseTest, ChainListsAncestorsThenTheBoundElementWithCountsRaised) {
    Tree a = tree(u"a"), b = tree(u"b"), e = tree(u"e");
    std::vector<SharedSlot> slots = {{a.box, 0}, {b.box, 0}};
    const ObjectVector ancestors = vector_of(slots);
    // Counts are compared as differences, since the trees already hold references of their own.
    const s32 ua = uses(a.box), wa = weaks(a.box), ub = uses(b.box);
    const u32 w = build(u"w", &ancestors, e.box);
    const auto c = chain(w);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].obj, a.box.obj);
    EXPECT_EQ(c[1].obj, b.box.obj);
    EXPECT_EQ(c[2].obj, e.box.obj);
    EXPECT_EQ(uses(a.box), ua + 1);
    EXPECT_EQ(weaks(a.box), wa + 1);
    EXPECT_EQ(uses(b.box), ub + 1);
}

TEST_F(WidgetBaseTest, BoundContainerGetsAPrivateCopyOfItsChildren) {
    Tree t = tree(u"screen");
    // Kept as an address before the build, because the build swaps the list inside the same box
    // element.
    const u32 template_list = t.list.obj;
    add_child(t.box, Kind::Text, u"title");
    add_child(t.box, Kind::Rect, u"back");
    add_box(t.box, u"group");
    // Another holder of the template's list (a second screen built from the same layout).
    SharedPtr template_ref;
    // This extra reference keeps the first list and its children alive after the swap, so the
    // originals can still be read below.
    shared_copy(template_ref, t.list);
    std::vector<u32> originals;
    for (u32 i = 0; i < count(t.list); ++i) originals.push_back(at(t.list, i));

    const u32 w = build(u"screen", nullptr, t.box);
    const SharedPtr copy = list_of(ref<WidgetBase>(w).container.ptr.obj);
    ASSERT_NE(copy.obj, template_list) << "the child list was replaced by a copy";
    ASSERT_EQ(count(copy), originals.size());
    for (u32 i = 0; i < originals.size(); ++i) {
        EXPECT_NE(at(copy, i), originals[i]) << "child " << i << " is a clone";
        EXPECT_EQ(name_of(at(copy, i)), name_of(originals[i]));
    }
    // Hiding a child through the widget leaves the template's child visible.
    ref<UiElement>(at(copy, 0)).visible = 0;
    // A list copied by pointer alone would share its children, and hiding one would show up here.
    EXPECT_NE(ref<UiElement>(originals[0]).visible, 0);
}

TEST_F(WidgetBaseTest, NonContainerBoundElementLeavesTheRootEmpty) {
    SharedPtr text = make(Kind::Text);
    set_name(text.obj, u"lonely");
    // The missing-layout message is checked with this variable set; it is unset at the end so that
    // later tests are not affected.
    setenv("CV_VERBOSE", "1", 1);
    testing::internal::CaptureStderr();
    const u32 w = build(u"label", nullptr, text);
    const std::string err = testing::internal::GetCapturedStderr();
    const auto& b = ref<WidgetBase>(w);
    EXPECT_EQ(b.container.ptr.obj, 0u);
    EXPECT_NE(b.container.ptr.ctrl, 0u) << "an empty pointer still has its block";
    // The chain takes the bound element whatever its type; only the container pointer depends on
    // the cast.
    ASSERT_EQ(chain(w).size(), 1u);
    EXPECT_EQ(chain(w)[0].obj, text.obj);
    EXPECT_NE(err.find("[UI] layout=label missing="), std::string::npos) << err;
    // A second widget of the same name is not logged again.
    testing::internal::CaptureStderr();
    build(u"label", nullptr, text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    unsetenv("CV_VERBOSE");
}

// Each source is cast once to its own type and once to the other. A match shares the object and
// raises its count by one; a mismatch gives a null object with a control block and leaves the
// source's count as it was.
TEST_F(WidgetBaseTest, ElementCastsKeepOnlyTheAskedType) {
    Tree t = tree(u"box");
    SharedPtr text = make(Kind::Text);
    struct Case {
        SharedPtr* source;
        bool to_text;
        bool kept;
    } cases[] = {{&t.box, false, true}, {&t.box, true, false}, {&text, true, true}, {&text, false, false}};
    for (const Case& c : cases) {
        const s32 before = uses(*c.source);
        SharedPtr out{0, 0};
        (c.to_text ? f_0006b8fc : f_0006bd0c)(gaddr(&out), gaddr(c.source), 0, 0, s());
        EXPECT_EQ(out.obj, c.kept ? c.source->obj : 0u);
        EXPECT_NE(out.ctrl, 0u);
        EXPECT_EQ(uses(*c.source), before + (c.kept ? 1 : 0));
        // Drops the reference a successful cast took, or just the block of an empty result.
        release(out);
    }
    SharedPtr empty{0, 0};
    f_0006b874(gaddr(&empty), 0, 0, 0, s());
    EXPECT_EQ(empty.obj, 0u);
    ASSERT_NE(empty.ctrl, 0u);
    // A plain empty pointer has a 16-byte block with the 0x80 flag clear, so there is no
    // owned-object word behind the header.
    EXPECT_EQ(ref<SharedControlBlock>(empty.ctrl).size, 16);
    EXPECT_EQ(ref<SharedControlBlock>(empty.ctrl).flag & 0x80, 0);
}

}  // namespace
