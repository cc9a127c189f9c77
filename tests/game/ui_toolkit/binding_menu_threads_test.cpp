// The binding menu and registrations from other threads: the game thread attaches a menu to the
// registry and keeps laying it out and making the menu calls left for it while eight threads
// register, replace and remove bindings; the menu changes only on the game thread, and once the
// threads are done it lists every binding left, under its thread's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"

namespace {

class MenuThreads : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00307d48(0, 0, 0, 0, sp());
        ASSERT_NE(binding_registry(), 0u);
        const u32 m = lo32(f_0027e8e8(sizeof(BindingMenu), 0, 0, 0, sp()));
        ASSERT_NE(m, 0u);
        f_00310e8c(m, 0, 0, 0, sp());
        shared_make_owning(held, m, gaddr(vt_MenuNodeBlock), sp());
    }
    void TearDown() override {
        f_00307c94(0, 0, 0, 0, sp());
        shared_release(held, sp());
    }
    static u32 sp() { return ktest::gsp(); }
    static void add(const std::u16string& name, u32 tsp) {
        static u8 flag;
        WString n;
        wstring_from(n, name, tsp);
        f_003144a8(gaddr(&n), gaddr(&flag), 0, 0, tsp);
        wstring_free(n, tsp);
    }
    u32 menu() { return held.obj; }
    // The paths of the items on the page of `path`.
    std::vector<std::u16string> page(const std::u16string& path) {
        std::vector<std::u16string> out;
        WString p;
        wstring_from(p, path, sp());
        u32 found[2];
        f_0030fe2c(gaddr(found), menu() + offsetof(BindingMenu, pages), gaddr(&p), 0, sp());
        wstring_free(p, sp());
        if (found[0] == 0xFFFFFFFFu) return out;
        const u32 pg = ref<PathMapNode>(found[0]).value.ptr.obj;
        const auto& c = ref<UiWidget>(pg).children;
        for (u32 a = c.begin; a != c.end; a += sizeof(SharedSlot))
            out.push_back(wstring_text(ref<UiWidget>(ref<SharedSlot>(a).ptr.obj).name));
        return out;
    }

    SharedPtr held{0, 0};
};

static std::u16string name_of(int thread, int i) {
    return u"t" + std::u16string(1, char16_t(u'0' + thread)) + u"/" +
           std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(u'0' + i / 26));
}

TEST_F(MenuThreads, RegistrationsFromEightThreadsWhileTheMenuIsUsed) {
    add(u"before", sp());
    f_0030787c(binding_registry(), gaddr(&held), 0, 0, sp());  // attached on this thread
    EXPECT_EQ(page(u""), (std::vector<std::u16string>{u"before"})) << "the earlier binding is replayed";

    constexpr int THREADS = 8, NAMES = 40;
    std::atomic<int> running{THREADS};
    std::vector<std::thread> threads;
    std::vector<std::vector<u8>> stacks(THREADS, std::vector<u8>(256 << 10));
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([t, &stacks, &running] {
            const u32 tsp = (gaddr(stacks[t].data()) + u32(stacks[t].size()) - 256) & ~15u;
            for (int i = 0; i < NAMES; i++) {
                add(name_of(t, i), tsp);
                add(u"shared", tsp);
                if (i % 10 == 9) {
                    WString n;
                    wstring_from(n, name_of(t, 0), tsp);
                    f_0030830c(binding_registry(), gaddr(&n), 0, 0, tsp);
                    wstring_free(n, tsp);
                }
            }
            running--;
        });
    // The game thread meanwhile: the calls left for it, then a layout of the menu.
    UiSizeEvent size{gaddr(vt_UiSizeEvent), UI_EVENT_SIZE, 320, 240};
    int rounds = 0;
    while (running > 0 || rounds < 3) {
        binding_menu_calls_drain(sp());
        vcall(menu(), UiNodeSlot::HandleEvent, gaddr(&size), 0, 0, sp());
        rounds++;
    }
    for (auto& th : threads) th.join();
    binding_menu_calls_drain(sp());

    std::vector<std::u16string> root = page(u"");
    std::sort(root.begin(), root.end());
    std::vector<std::u16string> expected = {u"before", u"shared"};
    for (int t = 0; t < THREADS; t++) expected.push_back(u"t" + std::u16string(1, char16_t(u'0' + t)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(root, expected);
    for (int t = 0; t < THREADS; t++) {
        std::vector<std::u16string> want;
        for (int i = 1; i < NAMES; i++) want.push_back(name_of(t, i));
        EXPECT_EQ(page(u"t" + std::u16string(1, char16_t(u'0' + t))), want) << t;
    }
}

}  // namespace
