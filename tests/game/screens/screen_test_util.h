// Helpers of the screens' tests: UI trees of named elements built through the toolkit's
// constructors, widgets built on them, and reads of element chains and slots.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "../shell/child_stop.h"
#include "../ui_toolkit/ui_element_test_util.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"

namespace screentest {

using namespace uitest;

// A container named `name` whose child list holds the given elements.
struct Tree {
    SharedPtr list;
    SharedPtr box;
};
inline Tree tree(const std::u16string& name) {
    Tree t;
    t.list = new_layout(name + u"_list");
    t.box = container(t.list, name);
    release(t.list);
    t.list = ref<UiContainer>(t.box.obj).layout.ptr;
    return t;
}
// The child list of a container.
inline SharedPtr list_of(u32 box) { return ref<UiContainer>(box).layout.ptr; }
// Adds a named element of a kind to a container's child list; its address.
inline u32 add_child(u32 box, Kind k, const std::u16string& name) { return add(list_of(box), k, name); }
// Adds a named container (with an empty child list) to a container; its address.
inline u32 add_box(u32 box, const std::u16string& name) {
    Tree inner = tree(name);
    append(list_of(box), inner.box);
    release(inner.box);
    return at(list_of(box), count(list_of(box)) - 1);
}
inline u32 add_child(const SharedPtr& box, Kind k, const std::u16string& name) {
    return add_child(box.obj, k, name);
}
inline u32 add_box(const SharedPtr& box, const std::u16string& name) { return add_box(box.obj, name); }
inline std::u16string name_of(u32 element) { return str(ref<UiElement>(element).name); }

// The element entries of a widget's chain.
inline std::vector<SharedPtr> chain(u32 widget) {
    std::vector<SharedPtr> out;
    const auto& c = ref<screens::WidgetBase>(widget).chain;
    for (u32 a = c.begin; a != c.end; a += sizeof(SharedSlot)) out.push_back(ref<SharedPtr>(a));
    return out;
}

// Storage for a widget of `size` bytes on the game's heap.
inline u32 storage(u32 size) { return screens::allocate_widget(size, sp()); }

// Failures collected in a child process, printed for the parent.
struct Checks {
    std::string failed;
    void that(bool ok, const std::string& what) {
        if (!ok) failed += "FAILED: " + what + "\n";
    }
};

// Builds and checks a widget in a child process: the child must return, and every check of
// `body` must hold.
inline void expect_built(const std::function<void(Checks&)>& body) {
    const auto r = cvtest::run_in_child([&] {
        Checks c;
        body(c);
        std::fputs(c.failed.c_str(), stdout);
        std::fflush(stdout);
        std::_Exit(c.failed.empty() ? 0 : 1);
    });
    EXPECT_EQ(cvtest::untranslated_stop(r), "");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A game application whose display object answers a view record of the given size; it stands in
// for the application while it lives.
struct FakeApp {
    alignas(8) GameApplication app{};
    ktest::FakeObject display{"display"};
    StateContextView view{};
    SharedPtr view_ref{};
    alignas(8) u32 screen_layer[128] = {};  // the binding menu layer, switched off
    explicit FakeApp(s32 width, s32 height) {
        view.width = width;
        view.height = height;
        view_ref = {gaddr(&view), 0};
        display.answers[RENDER_VIEW_RECORD] = gaddr(&view_ref);
        app.base.render.ptr = {display.addr(), 0};
        app.base.screen_layer.ptr = {gaddr(screen_layer), 0};
        g_physics_hooks_installed = 1;
        g_app = gaddr(&app);
        g_app_guard = 1;
    }
    ~FakeApp() { g_app = 0, g_app_guard = 0; }
};

// The save folder mounted where the store writes the profile and the slots keep their files.
inline void mount_saves(const cvtest::TempDir& dir) {
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp());
    WString root = text(std::u16string(dir.path().begin(), dir.path().end()) + u"/"), point = text(u"root");
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
    f_0035ebdc(fs, gaddr(&backend), gaddr(&root), gaddr(&point), sp());
}

}  // namespace screentest
