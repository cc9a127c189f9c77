// The binding menu's containers and small pieces: the path map (hash of the key's low bytes, keys
// told apart by their bytes, growth leaving the shared array alone, find, index, destroy), the
// run search, the page-name string, slots owning new objects, the static path lists and their
// release, and the host's back callback (member calls direct and through the vtable).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"

namespace {

class MenuPaths : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        map = {0, gaddr(shared), 1, 0, {1.0f, 2.0f, 0}, 0};
    }
    void TearDown() override { f_0030f25c(gaddr(&map), 0, 0, 0, sp()); }
    static u32 sp() { return ktest::gsp(); }

    // Index of a key (the value slot), the key given as text.
    u32 index(const std::u16string& key) {
        WString k;
        wstring_from(k, key, sp());
        const u32 slot = lo32(f_00310d20(gaddr(&map), gaddr(&k), 0, 0, sp()));
        wstring_free(k, sp());
        return slot;
    }
    u32 find(const std::u16string& key) {
        WString k;
        wstring_from(k, key, sp());
        u32 r[2];
        f_0030fe2c(gaddr(r), gaddr(&map), gaddr(&k), 0, sp());
        wstring_free(k, sp());
        return r[0];
    }

    u32 shared[2] = {0, 0xFFFFFFFFu};
    PathMap map{};
};

TEST_F(MenuPaths, KeysFindTheirSlotsAcrossGrowth) {
    const std::vector<std::u16string> keys = {u"", u"a", u"a/b", u"ab", u"\u0161", u"a", u"x/y/z"};
    std::vector<u32> slots;
    for (const auto& k : keys) slots.push_back(index(k));
    EXPECT_EQ(slots[1], slots[5]) << "the same key, the same slot";
    EXPECT_EQ(map.count, 6u);
    EXPECT_NE(map.buckets, gaddr(shared)) << "the first insertion leaves the shared array";
    EXPECT_EQ(shared[0], 0u);
    EXPECT_EQ(ref<u32>(map.buckets + 4 * map.bucket_count), 0xFFFFFFFFu) << "the end marker";
    for (size_t i = 0; i < keys.size(); i++) {
        const u32 node = find(keys[i]);
        ASSERT_NE(node, 0xFFFFFFFFu) << i;
        EXPECT_EQ(node + offsetof(PathMapNode, value), slots[i]);
        EXPECT_EQ(ref<SharedPtr>(slots[i]).obj, 0u) << "an inserted value is empty";
        EXPECT_NE(ref<SharedPtr>(slots[i]).ctrl, 0u);
    }
    EXPECT_EQ(find(u"b"), 0xFFFFFFFFu) << "an absent key gives the end marker, never a node";
    // u"\u0161" and u"a" share the low byte 0x61 and so the hash; their bytes tell them apart.
    EXPECT_NE(find(u"\u0161"), find(u"a"));
    // The empty key hashes to the basis: it still finds its own node.
    EXPECT_EQ(find(u""), slots[0] - offsetof(PathMapNode, value));
}

TEST_F(MenuPaths, ValuesAreReleasedWithTheMap) {
    ktest::FakeObject page("page");
    const u32 slot = index(u"a");
    SharedPtr held{0, 0};
    shared_make_owning(held, page.addr(), gaddr(vt_MenuNodeBlock), sp());
    SharedPtr old = ref<SharedPtr>(slot);
    ref<SharedPtr>(slot) = held;  // the map holds the page's only reference
    shared_release(old, sp());
    ktest::clear_calls();
    f_0030f25c(gaddr(&map), 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(page.addr(), 1).size(), 1u) << "the page's deleting destructor, once";
    EXPECT_EQ(map.count, 0u);
    map = {0, gaddr(shared), 1, 0, {1.0f, 2.0f, 0}, 0};
}

TEST_F(MenuPaths, RunSearchAndThePageNameString) {
    struct Case {
        std::u16string text, run;
        s32 at;
    } cases[] = {{u"", u"", 0},      {u"abc", u"", 0},    {u"abc", u"bc", 1},
                 {u"abc", u"x", -1}, {u"ab", u"abc", -1}, {u"", u"a", -1}};
    for (const Case& c : cases) {
        WString t;
        wstring_from(t, c.text, sp());
        EXPECT_EQ(s32(lo32(f_0030f144(gaddr(&t), gaddr(c.run.data()), u32(c.run.size()), 0, sp()))), c.at);
        wstring_free(t, sp());
    }
    WString name{};
    f_00313cfc(gaddr(&name), gaddr(kMenuPageName), 0, 0, sp());
    EXPECT_EQ(name.begin, wstring_empty_addr()) << "an empty literal is the shared empty buffer";
    EXPECT_EQ(name.cap_end, name.begin + 2);
}

TEST_F(MenuPaths, SlotsOwnNewObjectsAndHoldersLetGo) {
    ktest::FakeObject first("first"), second("second");
    SharedSlot slot{};
    shared_make_empty(slot.ptr, sp());
    f_0030ef50(gaddr(&slot), first.addr(), 0, 0, sp());
    const u32 block = slot.ptr.ctrl;
    EXPECT_EQ(slot.ptr.obj, first.addr());
    EXPECT_EQ(ref<u8>(block + 13) & 0x80, 0x80);
    f_0030f948(gaddr(&slot), first.addr(), 0, 0, sp());
    EXPECT_EQ(slot.ptr.ctrl, block) << "nothing when the slot already holds the object";
    ktest::clear_calls();
    f_0030fa20(gaddr(&slot), second.addr(), 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(first.addr(), 1).size(), 1u) << "the previous object disposed of";
    EXPECT_EQ(slot.ptr.obj, second.addr());

    // A holder's pointer becomes an owning null; the old object goes.
    u32 holder[6] = {0, 0, 0, slot.ptr.obj, slot.ptr.ctrl, 0};
    ktest::clear_calls();
    f_0030faf8(gaddr(holder), 0, 0, 0, sp());
    EXPECT_EQ(holder[3], 0u);
    EXPECT_NE(holder[4], 0u);
    EXPECT_EQ(ktest::calls_of(second.addr(), 1).size(), 1u);
    const u32 null_block = holder[4];
    f_0030faf8(gaddr(holder), 0, 0, 0, sp());
    EXPECT_EQ(holder[4], null_block) << "nothing when it is already null";
    shared_release(ref<SharedPtr>(gaddr(&holder[3])), sp());
}

TEST_F(MenuPaths, PathListsAndTheirRelease) {
    // The menu's filter list is empty.
    const u32 filter = lo32(f_0030f740(0, 0, 0, 0, sp()));
    ASSERT_NE(filter, 0u);
    EXPECT_EQ(ref<ObjectVector>(filter).begin, ref<ObjectVector>(filter).end);
    EXPECT_EQ(lo32(f_0030f740(0, 0, 0, 0, sp())), filter) << "made once";
    // The host's list grows its empty vector to hold the one root path (an empty text).
    const u32 host = lo32(f_003109b4(0, 0, 0, 0, sp()));
    ASSERT_NE(host, 0u);
    const auto& paths = ref<ObjectVector>(host);
    ASSERT_EQ(paths.end - paths.begin, sizeof(WString));
    EXPECT_EQ(wstring_length(ref<WString>(paths.begin)), 0u);
    EXPECT_EQ(lo32(f_003109b4(0, 0, 0, 0, sp())), host) << "made once";

    // A vector of two paths released through its slot: the vector and its entries are freed.
    const u32 vector = default_allocate(sizeof(ObjectVector), sp());
    const u32 entries = lo32(f_0027e8e8(2 * sizeof(WString), 0, 0, 0, sp()));
    wstring_from(ref<WString>(entries), u"one/two", sp());
    wstring_from(ref<WString>(entries + sizeof(WString)), u"three", sp());
    ref<ObjectVector>(vector) = {entries, entries + 2 * sizeof(WString), entries + 2 * sizeof(WString), 0};
    SharedPtr p{0, 0};
    shared_make_owning(p, vector, gaddr(vt_PathListBlock), sp());
    f_0030fc40(gaddr(&p), 0, 0, 0, sp());  // under the sanitizers, nothing is left behind
    EXPECT_EQ(f_0030f12c(5, 0, 0, 0, sp()), pair64(binding_registry(), 5)) << "the registry and the argument";
}

// The host's back callback: a heap member call with a boolean argument. Adjustment 8 calls the
// function on the object plus 4; adjustment 9 calls the function the object's vtable holds at
// the function word's offset, on the object plus 4.
TEST_F(MenuPaths, HostMemberCallsAdjustTheObject) {
    static u32 seen[3];
    auto direct = [](u32 r0, u32 r1, u32, u32, u32) -> uint64_t {
        seen[0] = r0, seen[1] = r1, seen[2] = 1;
        return 0;
    };
    auto virtual_one = [](u32 r0, u32 r1, u32, u32, u32) -> uint64_t {
        seen[0] = r0, seen[1] = r1, seen[2] = 2;
        return 0;
    };
    const u32 function = ktest::stub_of("test_host_member", +direct);
    u32 table[8] = {};
    table[5] = ktest::stub_of("test_host_virtual", +virtual_one);
    alignas(8) u32 object[4] = {0, gaddr(table), 0, 0};  // the object at +4 has a vtable
    struct BoolCall {
        u32 function, adjustment, object;
        u8 argument;
    };
    for (u32 adjustment : {8u, 9u}) {
        seen[0] = seen[1] = seen[2] = 0;
        BoolCall call{};
        f_00313720(gaddr(&call), adjustment == 8 ? function : 4 * 5, adjustment, gaddr(object), sp());
        EXPECT_EQ(call.argument, 0);
        const u32 block = lo32(f_0027e8e8(16, 0, 0, 0, sp()));
        std::memcpy(ptr<void>(block), &call, 16);
        u32 storage[3] = {block, 0, 0}, copy[3] = {};
        f_003136ac(gaddr(storage), gaddr(copy), CallbackOp::Clone, 0, sp());
        ASSERT_NE(copy[0], block);
        f_003134b4(gaddr(copy), 0, 0, 0, sp());
        EXPECT_EQ(seen[2], adjustment == 8 ? 1u : 2u) << "direct, or slot 5 of the object at +4";
        EXPECT_EQ(seen[0], gaddr(object) + 4);
        EXPECT_EQ(seen[1], 0u) << "the argument false";
        f_003136ac(gaddr(copy), gaddr(copy), CallbackOp::Destroy, 0, sp());
        f_003136ac(gaddr(storage), gaddr(storage), CallbackOp::Destroy, 0, sp());
        EXPECT_EQ(copy[0], 0u);
        EXPECT_EQ(storage[0], 0u);
    }
}

}  // namespace
