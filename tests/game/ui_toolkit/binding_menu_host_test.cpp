// The binding menu host as the shell builds it, with what the shell registers: the state stack's
// action and the host's back callback. Switched on, the host's menu lists the registered
// bindings; an item clicked in the menu runs its binding (the action, a boolean flipped), and
// back at the root runs the host's back callback, which switches the host off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/shell/state_types.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"

extern u32 vt_StackActionCallback[];

namespace {

using Names = std::vector<std::u16string>;

class MenuHost : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00307d48(0, 0, 0, 0, sp());
        ASSERT_NE(binding_registry(), 0u);
    }
    void TearDown() override { f_00307c94(0, 0, 0, 0, sp()); }
    static u32 sp() { return ktest::gsp(); }

    u32 menu() { return ref<SharedPtr>(host + HOST_MENU_OFFSET).obj; }
    u8 enabled() { return ref<u8>(host + HOST_ENABLED_OFFSET); }
    BindingMenu& m() { return ref<BindingMenu>(menu()); }
    std::u16string current() { return wstring_text(ref<UiWidget>(m().current_page.ptr.obj).name); }
    // The items of the page shown, by path.
    std::vector<u32> items() {
        std::vector<u32> out;
        const auto& c = ref<UiWidget>(m().current_page.ptr.obj).children;
        for (u32 a = c.begin; a != c.end; a += sizeof(SharedSlot)) out.push_back(ref<SharedSlot>(a).ptr.obj);
        return out;
    }
    Names shown() {
        Names out;
        for (u32 i : items()) out.push_back(wstring_text(ref<UiWidget>(i).name));
        return out;
    }
    u32 item(const std::u16string& path) {
        for (u32 i : items())
            if (wstring_text(ref<UiWidget>(i).name) == path) return i;
        ADD_FAILURE() << "no item " << std::string(path.begin(), path.end());
        return 0;
    }
    std::u16string value_text(u32 item) {
        const u32 binding = ref<BindingMenuItem>(item).binding.ptr.obj;
        WString v{};
        call_ind(ref<u32>(ref<u32>(binding) + 4 * BindingSlot::ValueText), gaddr(&v), binding, 0, 0, sp());
        std::u16string t = wstring_text(v);
        wstring_free(v, sp());
        return t;
    }
    void click_item(const std::u16string& path) { f_003131b8(item(path), 0, 0, 0, sp()); }
    void click_title() { f_003450ec(m().title_button.ptr.obj, 0, 0, 0, sp()); }

    u32 host = 0;
};

// Read before the process has its default UI font (made once, when a text provider exists): the
// rows are measured without one.
TEST_F(MenuHost, TheShellsRegistrationsRunThroughTheMenu) {
    if (!cvtest::first_in_process()) return;
    // What the shell registers before the menu exists: the state stack's action, and a switch.
    const u32 stack = lo32(f_0027e8e8(sizeof(StateStack), 0, 0, 0, sp()));
    f_0034e03c(stack, 0, 0, 0, sp());
    static u8 flag = 0;
    {
        WString n;
        wstring_from(n, u"debug/flag", sp());
        f_003144a8(gaddr(&n), gaddr(&flag), 0, 0, sp());
        wstring_free(n, sp());
    }
    host = lo32(f_0027e8e8(BINDING_MENU_HOST_SIZE, 0, 0, 0, sp()));
    f_00313b00(host, 0, 0, 0, sp());
    EXPECT_EQ(enabled(), 0);
    EXPECT_EQ(menu(), 0u) << "no menu before the host is first switched on";

    f_00313a18(host, 1, 0, 0, sp());
    ASSERT_EQ(enabled(), 1);
    ASSERT_NE(menu(), 0u);
    SharedPtr target{0, 0};
    f_0030797c(gaddr(&target), binding_registry() + offsetof(UiBindingRegistry, target), 0, 0, sp());
    EXPECT_EQ(target.obj, menu()) << "the menu is the registry's target";
    shared_release(target, sp());
    EXPECT_EQ(current(), u"");
    EXPECT_EQ(shown(), (Names{u"stateStack.findRoot", u"debug"})) << "the registrations are replayed";

    // A size change lays the menu out from its measured rows: without a font each row is the
    // item's room high, stacked from the page's top and as wide as the page.
    UiSizeEvent screen{gaddr(vt_UiSizeEvent), UI_EVENT_SIZE, 320, 240};
    vcall(menu(), UiNodeSlot::HandleEvent, gaddr(&screen), 0, 0, sp());
    const UiWidget& page = ref<UiWidget>(m().current_page.ptr.obj);
    s32 top = page.y;
    for (u32 i : items()) {
        const UiWidget& w = ref<UiWidget>(i);
        const std::u16string name = wstring_text(w.name);
        EXPECT_EQ((std::vector<s32>{w.x, w.y, w.w, w.h}), (std::vector<s32>{page.x, top, page.w, 50}))
            << std::string(name.begin(), name.end());
        top += w.h;
    }
    EXPECT_GT(page.w, 0);

    // The stack's item holds the shell's callback; clicked, the action runs and opens nothing.
    const auto& action =
        ref<ActionBinding>(ref<BindingMenuItem>(item(u"stateStack.findRoot")).binding.ptr.obj);
    EXPECT_EQ(action.callback.manager & ~1u, gaddr(vt_StackActionCallback));
    EXPECT_EQ(action.callback.storage[2], stack) << "bound to the stack that registered it";
    click_item(u"stateStack.findRoot");
    EXPECT_EQ(m().overlay.ptr.obj, 0u);
    EXPECT_EQ(current(), u"");

    // The folder item opens its page; the switch flips at each click and its value text follows.
    click_item(u"debug");
    EXPECT_EQ(current(), u"debug");
    EXPECT_EQ(value_text(item(u"debug/flag")), u"off");
    click_item(u"debug/flag");
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(value_text(item(u"debug/flag")), u"on");
    click_item(u"debug/flag");
    EXPECT_EQ(flag, 0);

    // Back climbs to the root; back at the root is the host's own callback: the host goes off and
    // takes no touches, and the menu it comes back with is the same one.
    click_title();
    EXPECT_EQ(current(), u"");
    EXPECT_EQ(enabled(), 1);
    click_title();
    EXPECT_EQ(enabled(), 0);
    UiSizeEvent size{gaddr(vt_UiSizeEvent), UI_EVENT_SIZE, 320, 240};
    EXPECT_EQ(lo32(f_003135cc(host, gaddr(&size), 0, 0, sp())), 0u);
    const u32 first = menu();
    f_00313a18(host, 1, 0, 0, sp());
    EXPECT_EQ(enabled(), 1);
    EXPECT_EQ(menu(), first);
    EXPECT_EQ(current(), u"");

    // The host's destruction lets the menu go (its own slot and the root's): the registry's target
    // goes with it.
    f_00313c48(host, 0, 0, 0, sp());
    host = 0;
    SharedPtr gone{0, 0};
    f_0030797c(gaddr(&gone), binding_registry() + offsetof(UiBindingRegistry, target), 0, 0, sp());
    EXPECT_EQ(gone.obj, 0u) << "the menu outlived its host";
    shared_release(gone, sp());
}

// A host never switched on gives back at its destruction every block it holds, the block at +68
// included: the heap holds what it held before the host was made.
TEST_F(MenuHost, DestructionGivesBackEveryBlockTheHostHolds) {
    constexpr u32 kHostBlock = 68;  // the one word of the host's own its destructor frees
    auto make = [] {
        const u32 h = lo32(f_0027e8e8(BINDING_MENU_HOST_SIZE, 0, 0, 0, sp()));
        f_00313b00(h, 0, 0, 0, sp());
        return h;
    };
    f_00313c48(make(), 0, 0, 0, sp());  // the first host makes what the screen states share
    Heap& heap = ref<Heap>(g_global_heap);
    const heap::Usage before = heap::usage(heap, sp());
    host = make();
    ref<u32>(host + kHostBlock) = lo32(f_0027e8e8(24, 0, 0, 0, sp()));
    f_00313c48(host, 0, 0, 0, sp());
    host = 0;
    const heap::Usage after = heap::usage(heap, sp());
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
}

// A host switched on builds its menu with a page of items; its destruction gives back every block
// of them: the items, their labels and bindings' references, the pages and the menu. The bytes are
// counted on the global heap as the process starts it: on a heap that earlier tests cut up, a
// block may come from a free chunk a little larger than it needs.
TEST_F(MenuHost, ASwitchedOnHostGivesBackItsMenuAtItsDestruction) {
    if (!cvtest::first_in_process()) return;
    static u8 flag = 0;
    WString n;
    wstring_from(n, u"debug/flag", sp());
    f_003144a8(gaddr(&n), gaddr(&flag), 0, 0, sp());
    wstring_free(n, sp());
    auto make = [] {
        const u32 h = lo32(f_0027e8e8(BINDING_MENU_HOST_SIZE, 0, 0, 0, sp()));
        f_00313b00(h, 0, 0, 0, sp());
        return h;
    };
    // The first host switched on makes what the screen states and the menus share (the static
    // path lists among them).
    const u32 first = make();
    f_00313a18(first, 1, 0, 0, sp());
    f_00313c48(first, 0, 0, 0, sp());
    Heap& heap = ref<Heap>(g_global_heap);
    const heap::Usage before = heap::usage(heap, sp());
    host = make();
    f_00313a18(host, 1, 0, 0, sp());
    ASSERT_NE(menu(), 0u);
    ASSERT_FALSE(items().empty());
    f_00313c48(host, 0, 0, 0, sp());
    host = 0;
    const heap::Usage after = heap::usage(heap, sp());
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
}

}  // namespace
