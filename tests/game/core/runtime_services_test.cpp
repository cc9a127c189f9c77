// The static-object list and its refresh, the rectangle packer, the colour helpers and the small runtime
// services.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/core/colours.h"
#include "game/core/rect_packer.h"
#include "game/core/static_objects.h"
#include "game/core/static_service.h"
#include "guest_data.h"
#include "heap_check.h"
#include "host.h"
#include "test_support.h"

using namespace coretest;

namespace {

class Services : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
};

// ---- static-object list ----

std::vector<u32> walk() {
    std::vector<u32> objs;
    // The list is circular around a head link that belongs to no object, so the walk ends when it
    // comes back to the head.
    u32 head = lo32(f_00358010(0, 0, 0, 0, SP()));
    // The link sits behind the object's table word, so the object starts 4 bytes before its link.
    for (u32 l = ref<ListLink>(head).next; l != head; l = ref<ListLink>(l).next) objs.push_back(l - 4);
    return objs;
}

// The block handed out again is read on the global heap as the process starts it.
TEST_F(Services, StaticObjectsWalkNewestFirstAndUnlink) {
    // The block reuse checked at the end depends on what earlier tests did to the heap, so the
    // test does its work only when it runs first in the process.
    if (!cvtest::first_in_process()) return;
    // Other objects may already be registered, so later checks compare with this snapshot or look
    // only at the front of the list.
    std::vector<u32> before = walk();
    // These objects live in this stack frame while the list links to them. Each must be unlinked
    // before the test returns, or the list would lead into dead memory.
    StaticObject a{}, b{}, c{};
    f_003582a4(gaddr(&a), 0, 0, 0, SP());
    f_003582a4(gaddr(&b), 0, 0, 0, SP());
    f_003582a4(gaddr(&c), 0, 0, 0, SP());
    EXPECT_EQ(a.vtable, gaddr(vt_StaticObject));
    std::vector<u32> objs = walk();
    ASSERT_GE(objs.size(), 3u);
    EXPECT_EQ(std::vector<u32>(objs.begin(), objs.begin() + 3),
              (std::vector<u32>{gaddr(&c), gaddr(&b), gaddr(&a)}));
    f_0035826c(gaddr(&b), 0, 0, 0, SP());
    // Destruction leaves the base class's table in the object, as a C++ destructor chain does.
    EXPECT_EQ(b.vtable, gaddr(vt_StaticObjectBase2));
    objs = walk();
    EXPECT_EQ(std::vector<u32>(objs.begin(), objs.begin() + 2), (std::vector<u32>{gaddr(&c), gaddr(&a)}));
    f_00358234(gaddr(&c), 0, 0, 0, SP());
    f_00358234(gaddr(&a), 0, 0, 0, SP());
    EXPECT_EQ(walk(), before);
    u32 head = lo32(f_00358010(0, 0, 0, 0, SP()));
    // An empty circular list is a head whose next link points at itself.
    if (before.empty()) {
        EXPECT_EQ(ref<ListLink>(head).next, head);
    }
    // The deleting destructor frees the object with global delete.
    u32 d = lo32(f_0027e8e8(sizeof(StaticObject), 0, 0, 0, SP()));
    f_003582a4(d, 0, 0, 0, SP());
    f_003582e8(d, 0, 0, 0, SP());
    EXPECT_EQ(walk(), before);
    // The freed block is the first one handed out again (fast lists are last-in, first-out).
    u32 again = lo32(f_0027e8e8(sizeof(StaticObject), 0, 0, 0, SP()));
    // Getting the same address back shows that the deleting destructor really returned the block
    // to the heap.
    EXPECT_EQ(again, d);
    f_0027e660(again, 0, 0, 0, SP());
}

TEST_F(Services, UnitTimeConstants) {
    f_00358328(0, 0, 0, 0, SP());
    const u32 expect[6] = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(g_static_unit_time[i], expect[i]);
}

// The rendering layer's refresh walks the whole list and calls slot 2 of each object: every
// long-lived object's table has that slot and a function in it (a table ending before it would
// hand the walk whatever word follows), and the walk returns.
TEST_F(Services, TheRefreshReachesEveryLongLivedObject) {
    // The child process keeps the services made here out of the other tests, and a crash during
    // the refresh shows up as a failed status instead of ending the run.
    const cvtest::RunResult r = cvtest::run_in_child([] {
        f_00373780(0, 0, 0, 0, SP());  // the clock
        f_001c97e8(0, 0, 0, 0, SP());  // the sound manager
        f_0033d728(0, 0, 0, 0, SP());  // the document schema registry
        f_0035a2ec(0, 0, 0, 0, SP());  // the text table's registry
        for (u32 obj : walk()) {
            const GuestTable* table = nullptr;
            // Finds the registered table whose slot array is the one the object's first word
            // points at.
            for (const GuestTable* t = guest_tables(); t; t = t->next)
                if (gaddr(t->slots) == ref<u32>(obj)) table = t;
            if (!table)
                std::printf("object %#x: unregistered table\n", obj);
            else if (table->count <= 2 || !is_call_target(table->slots[2]))
                std::printf("%s: no refresh\n", table->name);
        }
        f_00358088(0, 0, 0, 0, SP());
        std::printf("refreshed\n");
        // _Exit does not flush stdio buffers, so without this the output could be lost before the
        // parent reads it.
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // Any complaint printed by the loop above makes the output differ from this single line and so
    // fails the test.
    EXPECT_EQ(r.out, "refreshed\n") << r.err;
}

// ---- rectangle packer ----

struct Rect {
    s32 x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

struct Packer {
    RectPackNode root{};
    Packer(s32 w, s32 h) {
        // The node is a plain host structure, so its table word is set by hand before the guest
        // code gives it its size.
        root.vtable = gaddr(vt_RectPackNode);
        f_003812a4(gaddr(&root), u32(w), u32(h), 0, SP());
    }
    ~Packer() { f_00381384(gaddr(&root), 0, 0, 0, SP()); }
    bool place(s32 w, s32 h, Rect& out) {
        return lo32(f_00381278(gaddr(&root), u32(w), u32(h), gaddr(&out), SP())) == 1;
    }
};

TEST_F(Services, RectPackerPlacesFirstFit) {
    Packer p(256, 256);
    Rect r{-1, -1, -1, -1};
    ASSERT_TRUE(p.place(100, 50, r));
    EXPECT_EQ(r, (Rect{0, 0, 100, 50}));
    // Placing 100x50 cuts the 256x256 root into a strip 256 wide and 50 high, and a remainder that
    // starts at y 50.
    RectPackNode& strip = ref<RectPackNode>(p.root.child1);
    EXPECT_EQ(strip.width, 256);
    EXPECT_EQ(strip.height, 50);
    EXPECT_EQ(ref<RectPackNode>(p.root.child2).y, 50);
    // 100 + 156 = 256 fills the strip exactly, so the rectangle lands beside the first one and not
    // below it.
    ASSERT_TRUE(p.place(156, 50, r));
    EXPECT_EQ(r, (Rect{100, 0, 156, 50}));
    // 50 + 206 = 256 uses up the remainder. From here on not even 1x1 fits.
    ASSERT_TRUE(p.place(256, 206, r));
    EXPECT_EQ(r, (Rect{0, 50, 256, 206}));
    Rect untouched{7, 7, 7, 7};
    EXPECT_FALSE(p.place(1, 1, untouched));
    // A refused request must leave the output rectangle as it was.
    EXPECT_EQ(untouched, (Rect{7, 7, 7, 7}));
    // After reset the same requests give the same positions.
    f_00381380(gaddr(&p.root), 0, 0, 0, SP());
    EXPECT_EQ(p.root.child1, 0u);
    EXPECT_EQ(p.root.used, 0);
    ASSERT_TRUE(p.place(100, 50, r));
    EXPECT_EQ(r, (Rect{0, 0, 100, 50}));
    ASSERT_TRUE(p.place(156, 50, r));
    EXPECT_EQ(r, (Rect{100, 0, 156, 50}));
    EXPECT_EQ(check_heap(ref<Heap>(g_global_heap)), "");
}

TEST_F(Services, RectPackerFullAndOversizedRequests) {
    Packer p(256, 256);
    Rect r{};
    // One side too large is enough for a refusal: 257 is over the width here, 300 over the height
    // below.
    EXPECT_FALSE(p.place(257, 10, r));
    EXPECT_FALSE(p.place(10, 300, r));
    ASSERT_TRUE(p.place(256, 256, r));
    EXPECT_EQ(p.root.used, 1);
    EXPECT_FALSE(p.place(1, 1, r));
    // Many small rectangles never overlap and stay inside.
    Packer q(64, 64);
    std::vector<Rect> placed;
    // Widths run from 3 to 7 and heights from 2 to 8, on average 25 units of area. The first 175
    // requests alone ask for 4375 of the 4096 available, so some must be refused, and those are
    // skipped.
    for (int i = 0; i < 200; i++) {
        Rect x{};
        if (!q.place(3 + i % 5, 2 + i % 7, x)) continue;
        EXPECT_GE(x.x, 0);
        EXPECT_LE(x.x + x.w, 64);
        EXPECT_LE(x.y + x.h, 64);
        // Two rectangles are apart when one ends at or before the start of the other on either
        // axis. Shared edges are allowed.
        for (const Rect& o : placed)
            ASSERT_TRUE(x.x + x.w <= o.x || o.x + o.w <= x.x || x.y + x.h <= o.y || o.y + o.h <= x.y);
        placed.push_back(x);
    }
    // Guards against a packer that refuses nearly everything and so passes the overlap checks
    // without being tested.
    EXPECT_GT(placed.size(), 50u);
}

// ---- colours ----

TEST_F(Services, ColourStoreAndInterpolation) {
    u32 w = 0;
    f_00347fe8(gaddr(&w), 0xFF102030, 0, 0, SP());
    // Storing swaps the red and blue bytes, 10 and 30 here, and keeps alpha and green in place.
    EXPECT_EQ(w, 0xFF302010u);
    struct Case {
        u32 a, b;
        float t;
        u32 expect;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF, 0.5f, 0xFF7F7F7F}, {0x12345678, 0x9ABCDEF0, 0.0f, 0x12345678},
        {0x12345678, 0x9ABCDEF0, 1.0f, 0x9ABCDEF0}, {0x00800000, 0x00FF0000, -2.0f, 0x00000000},
        {0x10101010, 0x20202020, 0.5f, 0x18181818}, {0x00000000, 0x00000010, 1e12f, 0x000000FF},
    };
    // Each byte is interpolated by itself and truncated: halfway from 00 to FF is 127.5, giving
    // 7F. The factor is not limited to 0..1, only the result is: 0x80 - 2 * 0x7F = -126 becomes 0,
    // where a factor clamped to 0 would have left 0x80.
    for (const Case& c : cases) {
        u32 r = lo32(f_00348008(gaddr(&c.a), gaddr(&c.b), fbits(c.t), 0, SP()));
        EXPECT_EQ(r, c.expect) << std::hex << c.a << " " << c.b << " " << c.t;
    }
    u32 nan_a = 0x10, nan_b = 0x20;
    // 0x7FC00000 is a quiet NaN. It must give a zero byte and not an arbitrary conversion result.
    EXPECT_EQ(lo32(f_00348008(gaddr(&nan_a), gaddr(&nan_b), 0x7FC00000, 0, SP())), 0u);
}

TEST_F(Services, PredefinedColourTable) {
    f_003480e0(0, 0, 0, 0, SP());
    EXPECT_EQ(g_predefined_colours[0], 0x00000000u);
    EXPECT_EQ(g_predefined_colours[1], 0xFF000000u);
    EXPECT_EQ(g_predefined_colours[5], 0xFFFFFFFFu);
    EXPECT_EQ(g_predefined_colours[6], 0xFF0000FFu);   // red, stored
    EXPECT_EQ(g_predefined_colours[10], 0xFFFF0000u);  // blue, stored
    EXPECT_EQ(g_predefined_colours[12], 0xFF000080u);
    EXPECT_EQ(g_predefined_colours[16], 0xFF800000u);
    // Reads single bytes in memory order, which checks the stored layout independently of how the
    // word is written in the lines above.
    EXPECT_EQ(ptr<u8>(gaddr(&g_predefined_colours[7]))[0], 0xFF);  // yellow: red byte first
    EXPECT_EQ(ptr<u8>(gaddr(&g_predefined_colours[7]))[2], 0x00);
}

// ---- small services ----

TEST_F(Services, StaticServiceObjectIsMadeOnce) {
    u32 o = lo32(f_0036fa90(0, 0, 0, 0, SP()));
    EXPECT_EQ(o, static_service_object_addr());
    EXPECT_EQ(lo32(f_0036fbb8(0, 0, 0, 0, SP())), o);
    StaticServiceObject& s = ref<StaticServiceObject>(o);
    EXPECT_NE(s.vtable, 0u);
    EXPECT_NE(s.vtable2, 0u);
    // The shared pointer holds no object but still owns a control block, with one use and one weak
    // reference.
    EXPECT_EQ(s.shared_obj, 0u);
    ASSERT_NE(s.shared_ctrl, 0u);
    SharedControlBlock& cb = ref<SharedControlBlock>(s.shared_ctrl);
    EXPECT_EQ(cb.use_count, 1u);
    EXPECT_EQ(cb.weak_count, 1u);
    EXPECT_EQ(cb.size, 16);
    EXPECT_EQ(cb.flag, 0);
    EXPECT_EQ(s.flag8, 0);
    u32 ctrl = s.shared_ctrl;
    // This mark shows that the second request returns the existing object untouched.
    s.word6 = 5;
    EXPECT_EQ(lo32(f_0036fa90(0, 0, 0, 0, SP())), o);
    EXPECT_EQ(s.shared_ctrl, ctrl);  // not constructed again
    EXPECT_EQ(s.word6, 5u);

    // Its service operations are callable and do nothing: a fill of ten entries fills none.
    u32 results[10] = {};
    EXPECT_EQ(lo32(vcall(o, 7, 10, gaddr(results), 0, SP())), 0u);
    EXPECT_EQ(lo32(vcall(o, 2, 0x1234, 5, 0, SP())), 0u);
    EXPECT_EQ(results[0], 0u);
}

TEST_F(Services, SmallAccessorsAndEmptyOperations) {
    u64 r = f_0036fc54(0x1234, 0, 0, 0, SP());
    EXPECT_EQ(r, pair64(0x1234, 0x7FFFFFFF));
    const u32 bounds[6] = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(g_bounds_record[i], bounds[i]);
    // Two different values make accessors that were swapped, or that read the same word, show up.
    g_display_state_word0 = 11;
    g_display_state_word1 = 22;
    EXPECT_EQ(lo32(f_0036fd64(0, 0, 0, 0, SP())), 11u);
    EXPECT_EQ(lo32(f_0036fd78(0, 0, 0, 0, SP())), 22u);
    // An empty function leaves the first two argument registers alone, so the 64-bit result is
    // simply those two arguments.
    for (fn_t f : {f_0036fd44, f_0036fd48, f_0036fd4c, f_0036fd8c, f_0036fd98})
        EXPECT_EQ(f(7, 9, 1, 2, SP()), pair64(7, 9));
    EXPECT_EQ(lo32(f_0036fd90(1000, 0, 0, 0, SP())), 956u);
}

}  // namespace
