// Layouts and the search of elements by name: the draw passes (threshold, invisible elements, an
// element that changes the layout while it draws), visibility, reset, deep copy, the search order
// through containers, the search's index through changes of the tree, the typed searches and
// their wrappers, the opacity push-down and the dirty marking of text elements.
#include <functional>
#include <vector>

#include "ui_element_test_util.h"

using namespace uitest;

namespace {

class UiLayouts : public UiTest {};

// A plain element whose draw records its name and runs a hook.
std::vector<std::u16string> g_drawn;
std::function<void(u32)> g_on_draw;
uint64_t recording_draw(u32 e, u32, u32, u32, u32) {
    g_drawn.push_back(str(uielem::el(e).name));
    if (g_on_draw) g_on_draw(e);
    return 0;
}

// A copy of the plain element table with its draw slot replaced.
u32 recording_table() {
    static u32 table[UiElementSlot::Count];
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        for (u32 i = 0; i < UiElementSlot::Count; i++) table[i] = vt_UiPlainElement[i];
        table[UiElementSlot::Draw] = ktest::stub_of("recording_draw", recording_draw);
        built_for = ktest::load_generation();
    }
    return gaddr(table);
}

u32 add_recording(const SharedPtr& layout, const std::u16string& name) {
    const u32 e = add(layout, Kind::Plain, name);
    uielem::el(e).vtable = recording_table();
    return e;
}

void draw(const SharedPtr& layout) { f_003198d8(layout.obj, 0, 0, 0, StackArgs(sp(), {0, 0, 0, 255}).sp); }

TEST_F(UiLayouts, DrawPassSkipsInvisibleElementsAndFadedLayouts) {
    SharedPtr l = new_layout();
    add_recording(l, u"a");
    const u32 b = add_recording(l, u"b");
    add_recording(l, u"c");
    uielem::el(b).visible = 0;
    g_drawn.clear();
    draw(l);
    EXPECT_EQ(g_drawn, (std::vector<std::u16string>{u"a", u"c"}));
    for (auto [opacity, drawn] :
         {std::pair{uidata::kDrawThreshold, true}, {uidata::kDrawThreshold * 0.99f, false}, {NAN, true}}) {
        uielem::layout(l.obj).opacity = opacity;
        g_drawn.clear();
        draw(l);
        EXPECT_EQ(!g_drawn.empty(), drawn) << opacity;
    }
    release(l);
}

// An element that empties its layout while it draws: the pass keeps its own counted copies, so
// every element present when it began is offered and none is read after it was freed. Short
// layouts and long ones (beyond what a pass holds in place) alike.
TEST_F(UiLayouts, ADrawThatChangesTheLayoutDoesNotDisturbThePass) {
    for (const int n : {3, 16, 17, 40}) {
        SCOPED_TRACE(n);
        SharedPtr l = new_layout();
        std::vector<std::u16string> names;
        for (int i = 0; i < n; i++) {
            const std::string a = "e" + std::to_string(i);
            names.emplace_back(a.begin(), a.end());
            add_recording(l, names.back());
        }
        g_on_draw = [&](u32 e) {
            if (str(uielem::el(e).name) != u"e0") return;
            auto& x = uielem::layout(l.obj);
            for (u32 a = x.begin; a != x.end; a += sizeof(SharedSlot))
                shared_release(ref<SharedSlot>(a).ptr, sp());
            x.end = x.begin;
            add(l, Kind::Plain, u"late");
        };
        g_drawn.clear();
        draw(l);
        g_on_draw = nullptr;
        EXPECT_EQ(g_drawn, names);
        EXPECT_EQ(count(l), 1u);
        // The next pass sees the layout as it is now.
        add_recording(l, u"after");
        g_drawn.clear();
        draw(l);
        EXPECT_EQ(g_drawn, (std::vector<std::u16string>{u"after"}));
        release(l);
    }
}

TEST_F(UiLayouts, VisibilityResetAndDeepCopy) {
    SharedPtr inner = new_layout(u"inner");
    const u32 deep = add(inner, Kind::Visual, u"deep");
    SharedPtr l = new_layout(u"outer");
    const u32 a = add(l, Kind::Rect, u"a");
    SharedPtr box = container(inner);
    append(l, box);
    f_003198b0(l.obj, 0, 0, 0, s());
    EXPECT_EQ(uielem::el(a).visible, 0);
    EXPECT_EQ(uielem::el(deep).visible, 1) << "nested layouts keep their elements' visibility";
    uielem::layout(l.obj).opacity = 0.3f;
    f_00319a34(l.obj, 0, 0, 0, s());
    EXPECT_EQ(uielem::el(a).visible, 1) << "reset reaches hidden elements too";
    EXPECT_EQ(uielem::layout(l.obj).opacity, uidata::kResetOpacity);

    SharedPtr copy{0, 0};
    uielem::layout(l.obj).opacity = 0.6f;
    f_00319f38(gaddr(&copy), l.obj, 0, 0, s());
    ASSERT_NE(copy.obj, 0u);
    EXPECT_EQ(str(uielem::layout(copy.obj).name), u"outer");
    EXPECT_EQ(uielem::layout(copy.obj).opacity, 0.6f);
    ASSERT_EQ(count(copy), 2u);
    EXPECT_NE(at(copy, 0), a) << "elements are cloned";
    // The copied container holds the layout the source's container held; the source container a
    // fresh copy of it: changing one tree leaves the other alone.
    const u32 source_box = at(l, 1), copied_box = at(copy, 1);
    EXPECT_EQ(ref<UiContainer>(copied_box).layout.ptr.obj, inner.obj);
    EXPECT_NE(ref<UiContainer>(source_box).layout.ptr.obj, inner.obj);
    release(box);
    release(copy);
    release(l);
    release(inner);
}

TEST_F(UiLayouts, DeepCopyOfElementsWithoutClonesIsEmpty) {
    SharedPtr l = new_layout(u"bases");
    add(l, Kind::ImageBase, u"x");  // the image base has no clone of its own: it answers no object
    SharedPtr copy{0, 0};
    f_00319f38(gaddr(&copy), l.obj, 0, 0, s());
    EXPECT_EQ(count(copy), 0u);
    EXPECT_EQ(str(uielem::layout(copy.obj).name), u"bases");
    release(copy);
    release(l);
}

// ---- search ----

SharedPtr find_any(const SharedPtr& l, const char16_t* name) {
    SharedPtr r{0, 0};
    f_0031b550(gaddr(&r), l.obj, gaddr(name), 0, sp());
    return r;
}

TEST_F(UiLayouts, SearchTakesDirectElementsFirstThenContainersInOrder) {
    // outer: visual "A", container 1 -> {container 1b -> {"B" deep}}, container 2 -> {"B", text "A"}
    SharedPtr deep = new_layout(u"deep"), one = new_layout(u"one"), two = new_layout(u"two"),
              outer = new_layout();
    const u32 b_deep = add(deep, Kind::Plain, u"B");
    SharedPtr one_b = container(deep);
    append(one, one_b);
    const u32 b_two = add(two, Kind::Plain, u"B");
    const u32 text_a = add(two, Kind::Text, u"A");
    const u32 visual_a = add(outer, Kind::Visual, u"A");
    SharedPtr c1 = container(one, u"c1"), c2 = container(two, u"c2");
    append(outer, c1);
    append(outer, c2);

    SharedPtr r = find_any(outer, u"A");
    EXPECT_EQ(r.obj, visual_a) << "direct elements win";
    EXPECT_EQ(uses(r), 2) << "the result is a counted copy";
    release(r);
    r = find_any(outer, u"B");
    EXPECT_EQ(r.obj, b_deep) << "the first container's subtree first, whatever its depth";
    release(r);
    EXPECT_EQ(lo32(f_0031a22c(outer.obj, gaddr(u"A"), 0, 0, s())), text_a)
        << "a wrong type never ends the search";
    EXPECT_EQ(lo32(f_0031a690(outer.obj, gaddr(u"A"), 0, 0, s())), visual_a);
    for (const char16_t* miss : {u"AB", u"a", u""}) {
        r = find_any(outer, miss);
        EXPECT_EQ(r.obj, 0u);
        EXPECT_NE(r.ctrl, 0u) << "an empty result has a live control block";
        EXPECT_EQ(uses(r), 1);
        release(r);
    }
    SharedPtr typed{0, 0};
    f_0031c07c(gaddr(&typed), outer.obj, gaddr(u"c2"), 0, s());
    EXPECT_EQ(typed.obj, c2.obj);
    release(typed);
    (void)b_two;
    for (SharedPtr* p : {&c1, &c2, &one_b, &outer, &one, &two, &deep}) release(*p);
}

// From its second search on, a layout's searches are answered from an index: every change the
// toolkit makes to the tree (and slots cut by hand) shows in the next answer as in a walk.
TEST_F(UiLayouts, SearchFollowsEveryChangeOfTheTree) {
    SharedPtr inner = new_layout(u"inner"), outer = new_layout(u"outer");
    const u32 a = add(outer, Kind::Rect, u"A");
    const u32 deep_a = add(inner, Kind::Rect, u"A");
    SharedPtr box = container(inner, u"box");
    append(outer, box);
    // Each name is looked up twice: the first search after a change walks, the next one makes
    // the index and answers from it.
    auto find = [&](const char16_t* n) {
        const u32 walked = lo32(f_0031a690(outer.obj, gaddr(n), 0, 0, s()));
        const u32 indexed = lo32(f_0031a690(outer.obj, gaddr(n), 0, 0, s()));
        const u32 again = lo32(f_0031a690(outer.obj, gaddr(n), 0, 0, s()));
        const std::u16string wide(n);
        EXPECT_EQ(indexed, walked) << std::string(wide.begin(), wide.end());
        EXPECT_EQ(again, walked) << std::string(wide.begin(), wide.end());
        return again;
    };
    EXPECT_EQ(find(u"A"), a);
    EXPECT_EQ(find(u"B"), 0u);

    set_name(a, u"B");
    EXPECT_EQ(find(u"B"), a);
    EXPECT_EQ(find(u"A"), deep_a) << "a renamed element leaves its old name to the next in order";

    const u32 nested_c = add(inner, Kind::Rect, u"C");
    EXPECT_EQ(find(u"C"), nested_c) << "an element put into a container's layout";
    const u32 direct_c = add(outer, Kind::Rect, u"C");
    EXPECT_EQ(find(u"C"), direct_c) << "a direct element comes before the containers' subtrees";

    f_00315d14(uielem::layout(outer.obj).begin + 2 * sizeof(SharedSlot), 0, 0, 0, s());
    EXPECT_EQ(find(u"C"), nested_c) << "an emptied slot";

    SharedPtr target{a, 0};
    f_003172fc(nested_c, gaddr(&target), 0, 0, s());
    EXPECT_EQ(find(u"C"), a) << "a copy of an element's state takes its name too";
    EXPECT_EQ(find(u"B"), 0u);

    f_00323244(box.obj, 0, 0, 0, s());
    const u32 copied_a = find(u"A");
    EXPECT_NE(copied_a, 0u);
    EXPECT_NE(copied_a, deep_a) << "the container now shows a deep copy of its layout";
    EXPECT_EQ(str(uielem::el(copied_a).name), u"A");

    // Slots cut off by hand, without the toolkit: the last two (the container, the emptied slot).
    auto& l = uielem::layout(outer.obj);
    ASSERT_EQ(count(outer), 3u);
    std::vector<SharedPtr> gone;
    for (u32 i = 1; i < 3; i++) gone.push_back(ref<SharedSlot>(l.begin + i * sizeof(SharedSlot)).ptr);
    l.end = l.begin + sizeof(SharedSlot);
    EXPECT_EQ(find(u"A"), 0u);
    for (SharedPtr& p : gone) release(p);

    // A container that shows its own layout again: a direct element is still found.
    SharedPtr loop = container(outer, u"loop");
    append(outer, loop);
    EXPECT_EQ(find(u"C"), a);
    for (SharedPtr* p : {&loop, &box, &outer, &inner}) release(*p);
}

TEST_F(UiLayouts, SearchAndChangeWrappers) {
    SharedPtr l = new_layout();
    const u32 v = add(l, Kind::Visual, u"bar");
    const u32 t = add(l, Kind::Text, u"label");
    add_point(v, 10, 20);
    add_point(v, 30, 25);
    WString name = text(u"bar"), label = text(u"label"), hello = text(u"hello");
    f_0031aaf4(l.obj, gaddr(&name), 0x40, 0, s());
    EXPECT_EQ(uielem::vis(v).colour >> 24, 0x40u);
    f_0031b71c(l.obj, gaddr(&name), 0, 0, s());
    EXPECT_EQ(uielem::el(v).visible, 0);
    f_0031b5b8(l.obj, gaddr(u"bar"), fbits(2.0f), 0, s());
    f_0031b624(l.obj, gaddr(u"bar"), fbits(0.5f), 0, s());
    EXPECT_EQ(uielem::el(v).scaleY, 2.0f);
    EXPECT_EQ(uielem::el(v).rotation, 0.5f);
    EXPECT_EQ(uielem::el(v).transform, 1);
    f_0031a66c(l.obj, gaddr(u"label"), gaddr(&hello), 0, s());
    EXPECT_EQ(str(ref<UiTextElement>(t).text), u"hello");
    EXPECT_EQ(lo32(f_0031a66c(l.obj, gaddr(u"none"), gaddr(&hello), 0, s())), 0u);
    float rect[4] = {1, 1, 1, 1};
    f_0031b680(gaddr(rect), l.obj, gaddr(u"bar"), 0, StackArgs(s(), {0, fbits(100), fbits(100)}).sp);
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{10, 20, 20, 5}));
    f_0031b680(gaddr(rect), l.obj, gaddr(u"none"), 0, StackArgs(s(), {0, fbits(100), fbits(100)}).sp);
    for (float w : rect) EXPECT_EQ(w, uidata::kNotFoundRect);
    free_text(name);
    free_text(label);
    free_text(hello);
    release(l);
}

// The push-down answers an element's class from what its type test said before: a block that holds
// a rectangle and later a container is walked as what it holds now, and a type test bound outside
// the image is asked on every walk.
bool g_claims_visual = true;
uint64_t changing_is_a(u32, u32 type, u32, u32, u32) {
    return ret(type == UiType::Element || (g_claims_visual && type == UiType::Visual) ? 1 : 0);
}
TEST_F(UiLayouts, OpacityPushDownFollowsWhatEachElementIsNow) {
    SharedPtr outer = new_layout(u"outer"), inner = new_layout(u"inner");
    const u32 child = add(inner, Kind::Rect, u"child");
    const u32 block =
        uielem::allocate(UI_CONTAINER_SIZE > UI_VISUAL_SIZE ? UI_CONTAINER_SIZE : UI_VISUAL_SIZE, s());
    f_0037d418(block, 0, 0, 0, s());
    SharedPtr swap = held(block);
    append(outer, swap);
    f_0031b770(outer.obj, fbits(0.25f), 0, 0, s());
    EXPECT_EQ(uielem::vis(block).opacity, 0.25f);
    vcall(block, UiElementSlot::Destructor, 0, 0, 0, s());
    f_00322ecc(block, gaddr(&inner), 0, 0, s());
    f_0031b770(outer.obj, fbits(0.5f), 0, 0, s());
    EXPECT_EQ(uielem::vis(child).opacity, 0.5f);
    EXPECT_EQ(ref<UiContainer>(block).layout.ptr.ctrl, inner.ctrl);  // not written as an opacity

    static u32 table[UiElementSlot::Count];
    for (u32 i = 0; i < UiElementSlot::Count; i++) table[i] = vt_UiPlainElement[i];
    table[UiElementSlot::IsA] = ktest::stub_of("changing_is_a", changing_is_a);
    const u32 odd = add(outer, Kind::Rect, u"odd");
    uielem::el(odd).vtable = gaddr(table);
    g_claims_visual = true;
    f_0031b770(outer.obj, fbits(0.75f), 0, 0, s());
    EXPECT_EQ(uielem::vis(odd).opacity, 0.75f);
    g_claims_visual = false;
    f_0031b770(outer.obj, fbits(0.125f), 0, 0, s());
    EXPECT_EQ(uielem::vis(odd).opacity, 0.75f);
    uielem::el(odd).vtable = gaddr(vt_UiRectElement);
    release(swap);
    release(outer);
    release(inner);
}

TEST_F(UiLayouts, OpacityPushDownAndDirtyMarkingReachNestedLayouts) {
    SharedPtr inner = new_layout(u"inner"), outer = new_layout(u"outer");
    const u32 image = add(inner, Kind::Image, u"img");
    const u32 text_in = add(inner, Kind::Text, u"t");
    const u32 text_out = add(outer, Kind::TextKey, u"k");
    SharedPtr box = container(inner);
    append(outer, box);
    f_0031b770(outer.obj, fbits(0.25f), 0, 0, s());
    EXPECT_EQ(uielem::layout(outer.obj).opacity, 0.25f);
    EXPECT_EQ(uielem::layout(inner.obj).opacity, 0.25f);
    EXPECT_EQ(uielem::vis(image).opacity, 0.25f);
    EXPECT_EQ(uielem::vis(text_in).opacity, 0.25f);
    for (u32 t : {text_in, text_out}) uielem::text(t).dirty = 0;
    f_0031c090(outer.obj, 0, 0, 0, s());
    EXPECT_EQ(uielem::text(text_in).dirty, 1);
    EXPECT_EQ(uielem::text(text_out).dirty, 1);
    release(box);
    release(outer);
    release(inner);
}

}  // namespace
