// The node tree: child notifications and their order, removal and replacement, the search for a
// descendant, the snapshot visit, dispatch and bubbling; change batches (colour and rectangle
// tracks, restart, completion, zero duration) and their playback; the transform node's drawing;
// the drawable node's colour through a running batch; the screen state's root and size.
#include <cstring>
#include <functional>
#include <vector>

#include "../render/render2d_test_util.h"
#include "frame_stats.h"
#include "game/shell/app_types.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "ui_element_test_util.h"

using namespace uitest;

namespace {

// Events a node's slot 2 received: its code and the child's object.
struct Seen {
    u32 node, code, child;
    bool operator==(const Seen&) const = default;
};
// One log for all recording nodes, in order of arrival, so a test can check the sequence across
// several nodes. The UiNodes fixture empties it before each test; the drawing tests clear it
// themselves.
std::vector<Seen> g_seen;
// The answer a recording node gives to an event. While it is empty every event counts as not
// handled, and the recorder returns 0.
std::function<bool(u32 node, u32 event)> g_handles;
uint64_t record_event(u32 node, u32 event, u32, u32, u32) {
    // The code is the event's second word. The third word is read as a child only for codes 15
    // (child added) and 16 (child removed); other codes log 0, so expected entries do not depend
    // on it.
    const u32 code = ref<u32>(event + 4);
    g_seen.push_back({node, code, code == 15 || code == 16 ? ref<u32>(event + 8) : 0});
    return ret(g_handles && g_handles(node, event) ? 1 : 0);
}

// A table of group nodes whose event handler records. The second table's dispatch records as
// well; the third's dispatches with the node first.
u32 recording_group_table(int kind = 0) {
    // Static, because each node keeps the address of its table in its first word. They are filled
    // again when the load generation changes, since the copied entries and stubs belong to one
    // load.
    static u32 tables[3][13];
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        for (auto& table : tables) {
            // All thirteen slots start as the real group node's, so apart from the replaced
            // entries a recording node behaves like an ordinary group.
            for (int i = 0; i < 13; i++) table[i] = vt_UiGroupNode[i];
            table[UiNodeSlot::HandleEvent] = ktest::stub_of("record_event", record_event);
        }
        // With the recorder in the dispatch slot too, an event sent through dispatch is logged
        // directly at this node, whatever its children are.
        tables[1][UiNodeSlot::Dispatch] = tables[1][UiNodeSlot::HandleEvent];
        tables[2][UiNodeSlot::Dispatch] = guest_word_value(GuestWord(f_003345b0));
        built_for = ktest::load_generation();
    }
    return gaddr(tables[kind]);
}

// Makes a group without children, held by one reference that the test must release. The table word
// is stored after the initialiser has run, so the recording table is the one that stays.
SharedPtr new_group() {
    const u32 g = uielem::allocate(sizeof(UiGroupNode), sp());
    f_003348f4(g, 0, 0, 0, sp());
    ref<UiGroupNode>(g).children = {0, 0, 0, 0};
    ref<u32>(g) = recording_group_table();
    return uielem::owning_shared(g, sp(), gaddr(vt_UiOwningBlock));
}
// Lists the child objects in slot order, duplicates included, without taking references. Slots are
// 12 bytes apart, and equal begin and end words, as in a new group, give an empty list.
std::vector<u32> children(const SharedPtr& g) {
    std::vector<u32> out;
    const auto& v = ref<UiGroupNode>(g.obj).children;
    for (u32 a = v.begin; a != v.end; a += 12) out.push_back(ref<SharedSlot>(a).ptr.obj);
    return out;
}
u32 parent(const SharedPtr& n) { return ref<UiNode>(n.obj).parent; }

class UiNodes : public UiTest {
protected:
    // The handler must be dropped between tests: the lambdas capture locals of a test body by
    // reference, and those are gone when that test ends.
    void SetUp() override {
        UiTest::SetUp();
        g_seen.clear();
        g_handles = nullptr;
    }
};

// The dispose operations of the toolkit's control blocks clear the object word at +16 and touch
// nothing else of the block or before it: an owning block's calls the held object's deleting
// destructor with its two arguments, a plain block's frees its block, the static slider track's
// lets go without destroying.
TEST_F(UiNodes, ControlBlockDisposalsClearTheirObjectWordAlone) {
    using Fn = uint64_t (*)(u32, u32, u32, u32, u32);
    // What the control block holds: a fake object that logs its calls, or a plain 24-byte heap
    // block that has no table to call through.
    enum Held { OBJECT, BLOCK };
    const struct {
        const char* what;
        Fn dispose;
        Held held;
        size_t deletes;  // calls of the held object's slot 1
    } rows[] = {
        {"the owning block", f_00380838, OBJECT, 1},
        {"the second owner", f_00380868, OBJECT, 1},
        {"the static track's block", f_00380cb0, OBJECT, 0},
        {"a plain block", f_00315b2c, BLOCK, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ktest::FakeObject object("held");
        u32 words[12];
        // Each word gets its own value, so a stray write shows up with its index. The block starts
        // at word 4, which leaves words 0 to 3 as the guard before it and puts its object word, at
        // +16, at index 4 + 4 = 8.
        for (u32 i = 0; i < 12; i++) words[i] = 0xA5A50000u + i;
        const u32 block = gaddr(&words[4]);
        // Counted before the plain row allocates its block, so an equal count at the end means
        // that the dispose call gave the block back.
        const u32 before = game_heap_use().blocks;
        const u32 held = row.held == OBJECT ? object.addr() : lo32(f_0027e8e8(24, 0, 0, 0, sp()));
        ref<u32>(block + 16) = held;
        ktest::clear_calls();
        // 7 and 9 are only markers: they must arrive unchanged as the two arguments of the held
        // object's slot 1.
        row.dispose(block, 7, 9, 0, sp());
        EXPECT_EQ(ref<u32>(block + 16), 0u);
        for (u32 i = 0; i < 12; i++)
            if (i != 8) EXPECT_EQ(words[i], 0xA5A50000u + i) << "word " << i;
        const auto deletes = ktest::calls_of(object.addr(), 1);
        ASSERT_EQ(deletes.size(), row.deletes);
        if (row.deletes) EXPECT_EQ(deletes[0].a, 7u);
        if (row.deletes) EXPECT_EQ(deletes[0].b, 9u);
        EXPECT_EQ(game_heap_use().blocks, before) << "the plain block freed";
    }
}

TEST_F(UiNodes, ChildrenComeAndGoWithNotifications) {
    SharedPtr g = new_group(), a = new_group(), b = new_group();
    f_00333ff0(g.obj, gaddr(&a), 0, 0, s());
    f_00333ff0(g.obj, gaddr(&b), 0, 0, s());
    // The same node may be added twice. It then fills two slots, each with its own reference, and
    // each addition sends its own notification.
    f_00333ff0(g.obj, gaddr(&a), 0, 0, s());
    EXPECT_EQ(children(g), (std::vector<u32>{a.obj, b.obj, a.obj}));
    EXPECT_EQ(parent(a), g.obj);
    EXPECT_EQ(uses(a), 3) << "two slots and the test";
    // One removal takes out every slot of the node: a's use count falls from 3 to 1, yet only a
    // single event 16 is sent.
    f_00333764(g.obj, gaddr(&a), 0, 0, s());
    EXPECT_EQ(children(g), (std::vector<u32>{b.obj}));
    EXPECT_EQ(parent(a), 0u);
    EXPECT_EQ(uses(a), 1);
    const std::vector<Seen> want = {
        {g.obj, 15, a.obj}, {g.obj, 15, b.obj}, {g.obj, 15, a.obj}, {g.obj, 16, a.obj}};
    EXPECT_EQ(g_seen, want);

    // A node that is not a child keeps the parent it has elsewhere.
    SharedPtr other = new_group();
    f_00333ff0(other.obj, gaddr(&a), 0, 0, s());
    f_00333764(g.obj, gaddr(&a), 0, 0, s());
    EXPECT_EQ(parent(a), other.obj);
    EXPECT_EQ(children(g), (std::vector<u32>{b.obj}));

    g_seen.clear();
    // Replacing a child by itself must let the old one go before taking the new one. In the
    // opposite order the parent word set for the new child would be cleared again, and b would end
    // without a parent.
    f_003335ac(g.obj, gaddr(&b), gaddr(&b), 0, s());
    EXPECT_EQ(children(g), (std::vector<u32>{b.obj}));
    EXPECT_EQ(parent(b), g.obj);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{g.obj, 16, b.obj}, {g.obj, 15, b.obj}}));
    SharedPtr c = new_group();
    f_003335ac(g.obj, gaddr(&b), gaddr(&c), 0, s());
    EXPECT_EQ(children(g), (std::vector<u32>{c.obj}));
    EXPECT_EQ(parent(b), 0u);
    EXPECT_EQ(parent(c), g.obj);
    for (SharedPtr* p : {&g, &other, &a, &b, &c}) release(*p);
}

// Predicates and visitors: callbacks whose invoker is a host function.
std::function<u64(u32 slot, u32 word)> g_invoke;
uint64_t invoke_stub(u32, u32 slot, u32 word, u32, u32) { return g_invoke(slot, word); }
// Operations 0 and 1 copy the twelve bytes of callback storage when there is a destination. Any
// other operation does nothing, which is enough because the storage here owns nothing.
uint64_t manager_stub(u32 src, u32 dst, u32 op, u32, u32) {
    if ((op == 0 || op == 1) && dst) std::memcpy(ptr<void>(dst), ptr<void>(src), 12);
    return 0;
}
CallbackHolder host_callback() {
    // All holders share this table and end up in g_invoke, so assigning a new function to g_invoke
    // also changes what an existing holder does.
    static u32 table[2];
    table[0] = ktest::stub_of("manager_stub", manager_stub);
    table[1] = ktest::stub_of("invoke_stub", invoke_stub);
    return {gaddr(table), {0, 0, 0}};
}

TEST_F(UiNodes, FindIsDepthFirstAndTheSnapshotVisitSurvivesRemoval) {
    SharedPtr root = new_group(), a = new_group(), a1 = new_group(), b = new_group();
    f_00333ff0(root.obj, gaddr(&a), 0, 0, s());
    f_00333ff0(a.obj, gaddr(&a1), 0, 0, s());
    f_00333ff0(root.obj, gaddr(&b), 0, 0, s());
    std::vector<u32> asked;
    // Both a1 and b match, which tells the two search orders apart: a breadth-first search would
    // ask a, then b, and return b. The root itself is not asked.
    g_invoke = [&](u32 slot, u32) -> u64 {
        const u32 n = ref<SharedSlot>(slot).ptr.obj;
        asked.push_back(n);
        return n == a1.obj || n == b.obj;
    };
    CallbackHolder pred = host_callback();
    SharedPtr found{0, 0};
    f_00333380(gaddr(&found), root.obj, gaddr(&pred), 0, s());
    EXPECT_EQ(found.obj, a1.obj);
    EXPECT_EQ(asked, (std::vector<u32>{a.obj, a1.obj})) << "pre-order, stopping at the first match";
    release(found);
    g_invoke = [](u32, u32) -> u64 { return 0; };
    // A search without a match still writes a control block beside the null object, so the empty
    // result has to be released as well.
    f_00333380(gaddr(&found), root.obj, gaddr(&pred), 0, s());
    EXPECT_EQ(found.obj, 0u);
    EXPECT_NE(found.ctrl, 0u);
    release(found);

    // A visitor that removes the current child still reaches every child of the start.
    std::vector<u32> visited;
    g_invoke = [&](u32 slot, u32 word) -> u64 {
        visited.push_back(ref<SharedSlot>(slot).ptr.obj);
        EXPECT_EQ(word, 0x55u);
        // Removing the child during the visit shortens the live list. An index walk over that list
        // would miss b, which moves to slot 0 when a leaves. The nested a1 is not visited, as only
        // direct children are.
        f_00333764(root.obj, slot, 0, 0, s());
        return 0;
    };
    CallbackHolder visitor = host_callback();
    f_00334248(root.obj, gaddr(&visitor), 0x55, 0, s());
    EXPECT_EQ(visited, (std::vector<u32>{a.obj, b.obj}));
    EXPECT_TRUE(children(root).empty());
    // More children than the snapshot keeps inside the call.
    std::vector<SharedPtr> many;
    for (int i = 0; i < 20; i++) {
        many.push_back(new_group());
        // The address of the vector's element is needed only during the call. The tree keeps its
        // own reference, so a later growth of the vector may move the element.
        f_00333ff0(root.obj, gaddr(&many.back()), 0, 0, s());
    }
    visited.clear();
    f_00334248(root.obj, gaddr(&visitor), 0x55, 0, s());
    EXPECT_EQ(visited.size(), 20u);
    for (SharedPtr& p : many) release(p);
    for (SharedPtr* p : {&root, &a, &a1, &b}) release(*p);
}

TEST_F(UiNodes, DispatchAndBubbling) {
    SharedPtr root = new_group(), a = new_group(), b = new_group();
    f_00333ff0(root.obj, gaddr(&a), 0, 0, s());
    f_00333ff0(a.obj, gaddr(&b), 0, 0, s());
    g_seen.clear();
    u32 event[4] = {0, 42, 0, 0};
    // Only the root accepts, so b and a each answer 0 and the event climbs on through the parent
    // links; the final 1 comes from the root.
    g_handles = [&](u32 node, u32) { return node == root.obj; };
    EXPECT_EQ(lo32(f_00334940(b.obj, gaddr(event), 0, 0, s())), 1u);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{b.obj, 42, 0}, {a.obj, 42, 0}, {root.obj, 42, 0}}));
    g_seen.clear();
    g_handles = nullptr;
    EXPECT_EQ(lo32(f_00334940(root.obj, gaddr(event), 0, 0, s())), 0u);
    EXPECT_EQ(g_seen.size(), 1u) << "a node without a parent asks only itself";
    g_seen.clear();
    ref<UiNode>(root.obj).enabled = 0;
    EXPECT_EQ(lo32(f_003345b0(root.obj, gaddr(event), 0, 0, s())), 0u);
    EXPECT_TRUE(g_seen.empty()) << "a disabled node does not ask its own handler";
    ref<UiNode>(root.obj).enabled = 1;
    // Only a accepts now, so a result of 1 from the root's dispatch shows that a child's answer is
    // passed back up.
    ref<u32>(a.obj) = recording_group_table(2);  // a child that asks itself first
    g_handles = [&](u32 node, u32) { return node == a.obj; };
    EXPECT_EQ(lo32(f_003345b0(root.obj, gaddr(event), 0, 0, s())), 1u);
    for (SharedPtr* p : {&root, &a, &b}) release(*p);
}

// ---- change batches ----

uint64_t easing_identity(u32, u32 progress, u32, u32, u32) { return ret(progress); }
int g_completions = 0;
uint64_t completion(u32, u32, u32, u32, u32) {
    g_completions++;
    return 0;
}

// Makes a batch without tracks. Whoever owns it must run f_00334804 on it first and free its
// memory afterwards.
u32 new_batch(float duration) {
    const u32 b = uielem::allocate(sizeof(UiChangeBatch), sp());
    std::memset(ptr<void>(b), 0, sizeof(UiChangeBatch));
    auto& x = ref<UiChangeBatch>(b);
    // Static, because the batch's two callbacks keep the addresses of these tables for as long as
    // the batch lives.
    static u32 easing[2], done[2];
    easing[0] = done[0] = ktest::stub_of("manager_stub", manager_stub);
    easing[1] = ktest::stub_of("easing_identity", easing_identity);
    done[1] = ktest::stub_of("completion", completion);
    x.easing = {gaddr(easing) | 1, {0, 0, 0}};
    x.completion = {gaddr(done) | 1, {0, 0, 0}};
    x.duration = duration;
    x.elapsed = 0;
    return b;
}

TEST_F(UiNodes, TracksMoveFromStartToEndAndRestartFromTheTarget) {
    const u32 b = new_batch(1.0f);
    u32 colour = 0xFF000000;
    const u32 red = 0xFFFF0000;
    s32 rect[4] = {0, 0, 10, 10};
    const s32 to[4] = {10, 20, 30, 40};
    ASSERT_NE(lo32(f_00334e44(b, gaddr(&colour), gaddr(&red), 0, s())), 0u);
    ASSERT_NE(lo32(f_0033550c(b, gaddr(rect), gaddr(to), 0, s())), 0u);
    EXPECT_EQ(colour, 0xFF000000u) << "the target waits for the batch";
    // The start values are taken from the targets here, so this call comes before the first step.
    f_0033462c(b, 0, 0, 0, s());
    // Half of the one-second duration: red goes from 0 to 255 and reaches 127.5, stored as 0x7F.
    // The rectangle's last value goes from 10 to 40 and reaches 25.
    f_003346f8(b, fbits(0.5f), 0, 0, s());
    EXPECT_EQ(colour, 0xFF7F0000u) << "127.5 truncated, equal channels unchanged";
    EXPECT_EQ(std::vector<s32>(rect, rect + 4), (std::vector<s32>{5, 10, 20, 25}));
    colour = 0xFF0000FF;  // the target changed: a restart starts from here
    f_0033462c(b, 0, 0, 0, s());
    // The marker replaces the 0.5 already elapsed. The next step of 0.5 then lands half way, not
    // at the end: red rises to 0x7F while blue falls from 0xFF to 0x7F.
    EXPECT_EQ(ref<UiChangeBatch>(b).elapsed, kBatchRestart);
    f_003346f8(b, fbits(0.5f), 0, 0, s());
    EXPECT_EQ(colour, 0xFF7F007Fu);
    g_completions = 0;
    // Goes straight to the end values, whatever time has elapsed, and reports completion once.
    f_003347bc(b, 0, 0, 0, s());
    EXPECT_EQ(colour, red);
    EXPECT_EQ(g_completions, 1);
    // Two tracks on one target: the later one shows.
    const u32 blue = 0xFF0000FF;
    // The earlier track to red is still in the batch and also writes this colour. Blue wins
    // because tracks are applied in the order they were added.
    f_00334e44(b, gaddr(&colour), gaddr(&blue), 0, s());
    f_003347bc(b, 0, 0, 0, s());
    EXPECT_EQ(colour, blue);
    f_00334804(b, 0, 0, 0, s());
    uielem::global_free(b, s());
}

TEST_F(UiNodes, AZeroLengthBatchEndsAtItsEndValues) {
    const u32 b = new_batch(0.0f);
    u32 colour = 0xFF000000;
    const u32 white = 0xFFFFFFFF;
    f_00334e44(b, gaddr(&colour), gaddr(&white), 0, s());
    // Elapsed time over duration would be 0 / 0 here, which is not a number, so the end colour has
    // to come out without relying on that quotient.
    f_003347bc(b, 0, 0, 0, s());
    EXPECT_EQ(colour, white);
    f_00334804(b, 0, 0, 0, s());
    uielem::global_free(b, s());
}

// The owning block of a batch: disposing runs the batch's destructor and frees it.
uint64_t block_noop(u32 r0, u32, u32, u32, u32) { return ret(r0); }
uint64_t batch_dispose(u32 block, u32, u32, u32, u32) {
    if (const u32 b = ref<u32>(block + 16)) {
        f_00334804(b, 0, 0, 0, sp());
        uielem::global_free(b, sp());
    }
    // Cleared after the batch is freed, so a second dispose of the same block finds 0 and does
    // nothing.
    ref<u32>(block + 16) = 0;
    return ret(block);
}
u32 vt_UiBatchTestBlock() {
    static u32 table[3];
    table[0] = table[1] = ktest::stub_of("block_noop", block_noop);
    table[2] = ktest::stub_of("batch_dispose", batch_dispose);
    return gaddr(table);
}

// A node with a batch list of the given batches (each held by an owning pointer).
struct Queue {
    u32 list;
    // Plain addresses for the tests to look at, without references. They are valid only while the
    // list still holds the batches.
    std::vector<u32> batches;
};
Queue queue_of(std::vector<float> durations, bool loop) {
    Queue q;
    q.list = uielem::allocate(UI_BATCH_LIST_SIZE, sp());
    auto& l = ref<UiBatchList>(q.list);
    // The list is circular and is its own end marker: when empty, both ends point at the list
    // itself.
    l.first = l.last = q.list;
    l.loop = loop;
    l.stopped = 0;
    for (float d : durations) {
        const u32 b = new_batch(d);
        q.batches.push_back(b);
        const u32 link = uielem::allocate(sizeof(UiBatchLink), sp());
        auto& k = ref<UiBatchLink>(link);
        k.batch.ptr = uielem::owning_shared(b, sp(), vt_UiBatchTestBlock());
        k.next = q.list;
        k.prev = l.last;
        // For the first batch l.last is still the list, so this write goes through the list's own
        // address and sets its first link. It relies on first and last lying where a link has next
        // and prev.
        ref<UiBatchLink>(l.last).next = link;
        l.last = link;
    }
    return q;
}
std::vector<u32> order(const Queue& q) {
    std::vector<u32> out;
    // The walk ends on coming back to the list's own address; there is no null link.
    for (u32 k = ref<UiBatchList>(q.list).first; k != q.list; k = ref<UiBatchLink>(k).next)
        out.push_back(ref<UiBatchLink>(k).batch.ptr.obj);
    return out;
}

TEST_F(UiNodes, PlaybackAdvancesFinishesAndLoops) {
    Queue q = queue_of({1.0f, 1.0f}, false);
    auto& first = ref<UiChangeBatch>(q.batches[0]);
    auto& second = ref<UiChangeBatch>(q.batches[1]);
    first.elapsed = 0.2f;
    f_0037f804(q.list, fbits(0.0f), 0, 0, s());
    ref<UiBatchList>(q.list).stopped = 1;
    f_0037f804(q.list, fbits(0.5f), 0, 0, s());
    EXPECT_EQ(first.elapsed, 0.2f) << "a zero step and a stopped list change nothing";
    ref<UiBatchList>(q.list).stopped = 0;
    f_0037f804(q.list, fbits(0.5f), 0, 0, s());
    EXPECT_FLOAT_EQ(first.elapsed, 0.7f);
    // A value other than the restart marker, so the later check can only pass if the second batch
    // was really restarted.
    second.elapsed = 0.9f;
    g_completions = 0;
    // The first batch goes from 0.7 to 1.7, past its length of 1.0, so it completes and leaves the
    // list. The surplus 0.7 is not passed on to the second. The list held the finished batch's
    // reference, so it is not read after this.
    f_0037f804(q.list, fbits(1.0f), 0, 0, s());
    EXPECT_EQ(g_completions, 1);
    EXPECT_EQ(order(q), (std::vector<u32>{q.batches[1]}));
    EXPECT_EQ(second.elapsed, kBatchRestart) << "the next batch restarts";

    Queue looping = queue_of({0.5f}, true);
    // 0.6 exceeds the length of 0.5, so the batch finishes in one step and is put back in the
    // list, marked to restart.
    f_0037f804(looping.list, fbits(0.6f), 0, 0, s());
    EXPECT_EQ(order(looping), (std::vector<u32>{looping.batches[0]})) << "a looping batch comes back";
    EXPECT_EQ(ref<UiChangeBatch>(looping.batches[0]).elapsed, kBatchRestart);
    // Node destruction frees the list with its batches.
    for (u32 list : {q.list, looping.list}) {
        const u32 node = uielem::allocate(16, s());
        f_003348f4(node, 0, 0, 0, s());
        // From here the node owns the list, and destroying the node is what disposes of the
        // batches still in it.
        ref<UiNode>(node).changeBatches = list;
        f_00334d1c(node, 0, 0, 0, s());
    }
}

// ---- drawing nodes and screen states ----

class UiNodeDrawing : public r2dtest::Renderer2DTest {};

TEST_F(UiNodeDrawing, TransformNodeDrawsItsChildrenInsideItsTransform) {
    const u32 t = uielem::allocate(UI_TRANSFORM_NODE_SIZE, sp());
    f_0037fbfc(t, 0, 0, 0, sp());
    // This reference owns the transform node, which in turn keeps its own reference to the child
    // added below. The test's two references can therefore be released in either order.
    SharedPtr root = uielem::owning_shared(t, sp(), gaddr(vt_UiOwningBlock));
    // A drawable child: its draw applies its colour to the renderer.
    const u32 d = uielem::allocate(sizeof(UiDrawNode), sp());
    f_00334e00(d, 0, 0, 0, sp());
    ref<UiDrawNode>(d).colour = 0xFF112233;
    SharedPtr child = uielem::owning_shared(d, sp(), gaddr(vt_UiOwningBlock));
    f_00333ff0(t, gaddr(&child), 0, 0, sp());
    auto& tn = ref<UiTransformNode>(t);
    tn.translateX = 5;
    tn.scaleX = 2;
    const u32 matrices = matrix_count();
    f_0037faf0(t, r, 0, 0, sp());
    EXPECT_EQ(state().colour, 0xFF112233u) << "the child drew";
    EXPECT_EQ(matrix_count(), matrices) << "the matrix is popped again";
    // Reset first, so that a draw by the disabled node would show up as the child's colour again.
    state().colour = 0;
    ref<UiNode>(t).enabled = 0;
    f_0037faf0(t, r, 0, 0, sp());
    EXPECT_EQ(state().colour, 0u) << "a disabled node draws nothing";
    release(child);
    release(root);
}

TEST_F(UiNodeDrawing, ColourChangesThroughTheRunningBatch) {
    const u32 d = uielem::allocate(sizeof(UiDrawNode), sp());
    f_00334e00(d, 0, 0, 0, sp());
    const u32 grey = 0xFF808080;
    f_00334ee8(d, gaddr(&grey), 0, 0, sp());
    EXPECT_EQ(ref<UiDrawNode>(d).colour, grey) << "without batches at once";
    Queue q = queue_of({1.0f}, false);
    // With a batch in the list, setting a colour adds a track to it and leaves the node's colour
    // as it was until time passes.
    ref<UiNode>(d).changeBatches = q.list;
    const u32 black = 0xFF000000;
    f_00334ee8(d, gaddr(&black), 0, 0, sp());
    EXPECT_EQ(ref<UiDrawNode>(d).colour, grey);
    s32 step = 500;
    // The step is a whole number of milliseconds, while the batch counts seconds: 500 becomes 0.5
    // of 1.0, and each channel falls from 0x80 to 0x40. Alpha is equal at both ends and stays
    // 0xFF.
    f_00334a90(d, gaddr(&step), 0, 0, sp());
    EXPECT_EQ(ref<UiDrawNode>(d).colour, 0xFF404040u) << "half way after 500 ms";
    f_00334d1c(d, 0, 0, 0, sp());
}

TEST_F(UiNodeDrawing, ScreenStateSendsItsRootTheSize) {
    // This local hides the fixture's state() function for the rest of the test.
    const u32 state = uielem::allocate(40, sp());
    f_003351a8(state, 0, 0, 0, sp());
    auto& st = ref<UiScreenState>(state);
    ASSERT_NE(st.root.ptr.obj, 0u);
    // The screen state starts with a transform node of its own as root, which the group set below
    // replaces.
    EXPECT_EQ(ref<u32>(st.root.ptr.obj), gaddr(vt_UiTransformNode));
    st.width = 320;
    st.height = 200;
    SharedPtr g = new_group();
    g_seen.clear();
    g_handles = nullptr;
    // The size event goes through the root's dispatch slot, so the table whose dispatch records is
    // needed to see it.
    ref<u32>(g.obj) = recording_group_table(1);
    f_00335040(state, gaddr(&g), 0, 0, sp());
    f_00335040(state, gaddr(&g), 0, 0, sp());
    EXPECT_EQ(st.root.ptr.obj, g.obj);
    ASSERT_EQ(g_seen.size(), 2u) << "the size goes to the root every time";
    EXPECT_EQ(g_seen[0].code, UI_EVENT_SIZE);
    EXPECT_EQ(uses(g), 2) << "setting the same root again takes no second reference";
    // The teardown drops the root's reference but leaves the state's memory, which the test frees
    // afterwards.
    f_003350ec(state, 0, 0, 0, sp());
    EXPECT_EQ(uses(g), 1);
    release(g);
    uielem::global_free(state, sp());
}

// A state built on the screen state (the application's top node state) lets its base part go in
// its teardown: the root it was given is released with it.
TEST_F(UiNodeDrawing, ADerivedStatesTeardownReleasesTheScreenStatesRoot) {
    const u32 state = uielem::allocate(sizeof(TopNodeState), sp());
    f_00350934(state, 0, 0, 0, sp());
    SharedPtr g = new_group();
    g_seen.clear();
    g_handles = nullptr;
    ref<u32>(g.obj) = recording_group_table(1);
    f_00335040(state, gaddr(&g), 0, 0, sp());
    ASSERT_EQ(uses(g), 2);
    f_003513fc(state, 0, 0, 0, sp());
    EXPECT_EQ(uses(g), 1) << "the root went with the base part";
    // The state's memory can still be read here, because the teardown does not free it; that
    // happens at the end of the test.
    EXPECT_EQ(ref<UiScreenState>(state).root.ptr.obj, 0u);
    release(g);
    uielem::global_free(state, sp());
}

}  // namespace
