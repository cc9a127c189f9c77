// The model viewer state: the toolbar regions, the browse and submesh cycles, touches and taps,
// the tick handed to the viewer's own entry, the member callbacks and their managers, the clip
// name sort, the identity-pattern statics, and the constructor, destructor and tick paths up to
// the first call into a later subsystem.
#include <algorithm>
#include <cmath>

#include "game/scene/scene_types.h"
#include "model_viewer_test_util.h"

using namespace viewertest;
using apptest::report_check;

namespace {

// ---- pure cycles ----

TEST(ModelViewerLogic, TapRegionsOfTheToolbarBelongToTheRegionOnTheirLeft) {
    // The pairs sit on both sides of each boundary: 50 is the last x of region 0 and 51 the first
    // of region 1. Past 370, and left of 0, the answer is -1.
    const struct {
        s32 x;
        int region;
    } cases[] = {{0, 0},   {50, 0},  {51, 1},  {100, 1}, {101, 2}, {170, 2}, {171, 3},  {220, 3},
                 {221, 4}, {270, 4}, {271, 5}, {320, 5}, {321, 6}, {370, 6}, {371, -1}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(viewer_toolbar_region(c.x), c.region) << c.x;
}

// Each result is fed back as the next position, so five steps over three clips cover the four
// stops (0, 1, 2 and -1 for none) and one wrap.
TEST(ModelViewerLogic, BrowsingPassesThroughNoneBetweenTheLastAndTheFirstClip) {
    s32 p = -1;
    std::vector<s32> seen;
    for (int i = 0; i < 5; i++) seen.push_back(p = viewer_browse_step(p, 3, true));
    EXPECT_EQ(seen, (std::vector<s32>{0, 1, 2, -1, 0}));
    p = -1;
    seen.clear();
    for (int i = 0; i < 5; i++) seen.push_back(p = viewer_browse_step(p, 3, false));
    EXPECT_EQ(seen, (std::vector<s32>{2, 1, 0, -1, 2}));
    // No clips: both directions stay at none.
    EXPECT_EQ(viewer_browse_step(-1, 0, true), -1);
    EXPECT_EQ(viewer_browse_step(-1, 0, false), -1);
}

TEST(ModelViewerLogic, SubmeshSelectionCyclesThroughAllAndStaysInRange) {
    s32 s = -1;
    std::vector<s32> seen;
    for (int i = 0; i < 5; i++) seen.push_back(s = viewer_submesh_step(s, 3, true));
    EXPECT_EQ(seen, (std::vector<s32>{0, 1, 2, -1, 0}));
    s = -1;
    seen.clear();
    for (int i = 0; i < 5; i++) seen.push_back(s = viewer_submesh_step(s, 3, false));
    EXPECT_EQ(seen, (std::vector<s32>{2, 1, 0, -1, 2}));
    EXPECT_EQ(viewer_submesh_step(-1, 0, true), -1);
    EXPECT_EQ(viewer_submesh_step(-1, 0, false), -1);
    // A selection left over from a mesh with more submeshes never goes out of range.
    EXPECT_EQ(viewer_submesh_step(7, 3, true), -1);
    // Forward from 7 steps past the end of three submeshes and gives -1. Backward gives the last
    // valid index, 2, and not 6.
    EXPECT_EQ(viewer_submesh_step(7, 3, false), 2);
}

// ---- notifications ----

uint64_t recording_tick(u32 r0, u32 r1, u32 r2, u32 r3, u32) {
    // The log keeps the viewer as the object and the notification's address as the first argument.
    // The returned 1 is what the tick test then expects from the note handler.
    std::lock_guard<std::mutex> g(ktest::calls_lock());
    ktest::calls().push_back({r0, VIEWER_SLOT_TICK, r1, r2, r3, 0});
    return ret(1);
}

// A toolbar callback that records its region (kept in its first storage word).
uint64_t recording_region(u32 storage, u32, u32, u32, u32) {
    std::lock_guard<std::mutex> g(ktest::calls_lock());
    // Object 0 with slot 99 is the key that regions_run looks up, and the region index travels as
    // the first argument.
    ktest::calls().push_back({0, 99, ref<u32>(storage), 0, 0, 0});
    return ret(0);
}

// Puts recorders in place of the viewer's tick and the toolbar entries' invokers, so the tests see
// which one a notification reaches without running the real operations.
class ViewerNotify : public ViewerTest {
protected:
    void SetUp() override {
        // The base must run first: it copies the viewer's table, which would overwrite the
        // recorder, and saves the real toolbar entries that TearDown puts back.
        ViewerTest::SetUp();
        table[VIEWER_SLOT_TICK] = ktest::stub_of("viewer_tick", recording_tick);
        region_table[1] = ktest::stub_of("viewer_region", recording_region);
        for (u32 i = 0; i < TOOLBAR_REGIONS; i++) {
            // The manager word is a table address with its low bit set, and the invoker is that
            // table's second word. The first storage word carries the index that recording_region
            // reads through its storage argument.
            g_viewer_toolbar[i] = CallbackHolder{gaddr(region_table) | 1, {i, 0, 0}};
        }
    }
    u8 note(s32 code, s32 x = 0, s32 y = 0, s32 id = 0) {
        // The notification is a member so that its address stays valid after the call and can be
        // compared with the recorded one. The cast keeps the low byte of the answer.
        n = {0, code, u32(x), u32(y), u32(id)};
        return u8(viewer_handle_note(addr(), gaddr(&n), sp()));
    }
    std::vector<u32> regions_run() {
        std::vector<u32> out;
        for (const auto& c : ktest::calls_of(0, 99)) out.push_back(c.a);
        return out;
    }
    struct {
        u32 name;
        s32 code;
        u32 x, y, id;
    } n{};
    u32 region_table[2] = {};
};

TEST_F(ViewerNotify, OneFingerDragsAndASecondFingerIsIgnored) {
    EXPECT_EQ(note(NOTE_TOUCH_DOWN, 10, 20, 3), 1);
    EXPECT_EQ(state().activeTouch, 3);
    EXPECT_EQ(state().lastX, 10);
    EXPECT_EQ(state().curY, 20);
    // The second finger's touch is still answered with 1, but neither the active id nor the
    // position changes.
    EXPECT_EQ(note(NOTE_TOUCH_DOWN, 99, 99, 4), 1);  // second finger
    EXPECT_EQ(state().activeTouch, 3);
    EXPECT_EQ(note(NOTE_TOUCH_MOVE, 77, 77, 4), 1);
    EXPECT_EQ(state().curX, 10);
    EXPECT_EQ(note(NOTE_TOUCH_MOVE, 30, 25, 3), 1);
    EXPECT_EQ(state().curX, 30);
    EXPECT_EQ(state().curY, 25);
    EXPECT_EQ(state().lastX, 10);  // the tick moves the last position
    EXPECT_EQ(note(NOTE_TOUCH_UP, 0, 0, 4), 1);
    EXPECT_EQ(state().activeTouch, 3);
    EXPECT_EQ(note(NOTE_TOUCH_CANCEL, 0, 0, 3), 1);
    EXPECT_EQ(state().activeTouch, -1);
    // Finger 4 was ignored while finger 3 was down. After the cancel the active id is -1 again, so
    // the same finger can now start a drag.
    EXPECT_EQ(note(NOTE_TOUCH_DOWN, 5, 6, 4), 1);
    EXPECT_EQ(note(NOTE_TOUCH_UP, 0, 0, 4), 1);
    EXPECT_EQ(state().activeTouch, -1);
}

TEST_F(ViewerNotify, TheFrameTickRunsTheViewersOwnTickAndOtherCodesAreNotConsumed) {
    EXPECT_EQ(note(NOTE_TICK, 16), 1);
    auto calls = ktest::calls_of(addr(), VIEWER_SLOT_TICK);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a, gaddr(&n));
    for (s32 code : {0, 5, 7, 9, 1002, 1009}) EXPECT_EQ(note(code, 1, 1, 1), 0) << code;
    // These codes carried touch id 1, so a code wrongly taken for a touch down would have left 1
    // here.
    EXPECT_EQ(state().activeTouch, -1);
}

TEST_F(ViewerNotify, TapsInTheBottomBandRunTheRegionsToolbarEntryWhileAClipIsCurrent) {
    state().currentClip = 2;
    const struct {
        s32 x;
        u32 region;
    } cases[] = {{0, 0}, {50, 0}, {100, 1}, {170, 2}, {220, 3}, {270, 4}, {320, 5}, {370, 6}};
    for (const auto& c : cases) {
        ktest::clear_calls();
        EXPECT_EQ(note(NOTE_TAP, c.x, 300), 1);
        EXPECT_EQ(regions_run(), std::vector<u32>{c.region}) << c.x;
    }
    ktest::clear_calls();
    // The fixture's display is 320 high, so y from 270 to 320 lies in the band with both ends
    // included. x = 60 falls in region 1, hence two entries of 1.
    for (s32 y : {320 - 50, 320}) {
        note(NOTE_TAP, 60, y);
    }
    EXPECT_EQ(regions_run(), (std::vector<u32>{1, 1}));
}

TEST_F(ViewerNotify, TapsOutsideTheToolbarRunNoEntry) {
    state().currentClip = 2;
    note(NOTE_TAP, 371, 300);      // right of the last region
    // x = 10 belongs to region 0, so the y value alone keeps this tap and the next from running an
    // entry.
    note(NOTE_TAP, 10, 320 - 51);  // above the band
    note(NOTE_TAP, 10, 321);       // below the display
    state().currentClip = -1;
    note(NOTE_TAP, 10, 300);  // no current clip
    state().currentClip = 2;
    state().instanceMode = 0;
    // The tap is still consumed in this mode, although no toolbar entry runs.
    EXPECT_EQ(note(NOTE_TAP, 10, 300), 1);  // material mode
    EXPECT_TRUE(regions_run().empty());
    EXPECT_EQ(state().browsePosition, -1);
}

TEST_F(ViewerNotify, AnEmptiedToolbarEntryRunsNothing) {
    state().currentClip = 0;
    // A default holder has a zero manager word, which marks it as empty. x = 200 lies in region 3
    // (171 to 220), so the tap does reach this entry.
    g_viewer_toolbar[3] = CallbackHolder{};
    EXPECT_EQ(note(NOTE_TAP, 200, 300), 1);
    EXPECT_TRUE(regions_run().empty());
}

// ---- toolbar operations without an instance ----

TEST_F(ViewerTest, ToggleTurnsAnyOtherValueOff) {
    // The 7 tells a test against zero from a bit flip: flipping the low bit would give 6, while
    // the toggle gives 0.
    const struct { u8 before, after; } cases[] = {{0, 1}, {1, 0}, {7, 0}};
    for (const auto& c : cases) {
        state().playing = c.before;
        f_000b8a08(addr(), 0, 0, 0, sp());
        EXPECT_EQ(state().playing, c.after) << int(c.before);
    }
}

TEST_F(ViewerTest, WithoutAnInstanceTheToolbarAndBrowsingDoNothing) {
    // Starting from a real selection makes the reset visible; from -1 the check would pass even if
    // the call did nothing.
    state().selectedSubmesh = 2;
    f_000bf078(addr(), 0, 0, 0, sp());
    EXPECT_EQ(state().selectedSubmesh, -1);
    state().selectedSubmesh = 1;
    f_000bf1bc(addr(), 0, 0, 0, sp());
    EXPECT_EQ(state().selectedSubmesh, -1);
    for (auto fn : {f_000b9670, f_000b96a8, f_000b96e0, f_000b9718}) fn(addr(), 0, 0, 0, sp());
    f_000bda54(addr(), 1, 0, 0, sp());
    EXPECT_EQ(state().browsePosition, -1);
    EXPECT_EQ(state().currentClip, -1);
}

// ---- member callbacks ----

uint64_t recording_manager(u32 src, u32 dst, u32 op, u32, u32) {
    std::lock_guard<std::mutex> g(ktest::calls_lock());
    ktest::calls().push_back({0, 98, src, dst, op, 0});
    return ret(0);
}

TEST_F(ViewerTest, AssignedMemberCallbackRunsOnTheViewerUntilItIsDestroyed) {
    // The table address is stored without the low bit, so replacing the holder's content has to go
    // through the manager in the first word. The second word, the invoker, is not needed here.
    u32 old_table[2] = {ktest::stub_of("viewer_manager", recording_manager), 0};
    CallbackHolder h{gaddr(old_table), {0x1234, 0, 0}};
    f_000ba478(gaddr(&h), guest_word_value(GuestWord(f_000b8a08)), 0, addr(), sp());
    // The old content was moved out and destroyed through its manager, once.
    auto ops = ktest::calls_of(0, 98);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().c, CALLBACK_DESTROY);
    // Other operations, such as moves between holders, may appear in the log, so only the destroys
    // are counted. A second one would mean the old content was released twice.
    EXPECT_EQ(
        std::count_if(ops.begin(), ops.end(), [](const ktest::Call& c) { return c.c == CALLBACK_DESTROY; }),
        1);
    EXPECT_EQ(h.manager, gaddr(vt_ViewerCall0) | 1);
    EXPECT_EQ(h.storage[2], addr());

    // The low bit is a flag and not part of the address, so it is cleared before the invoker is
    // read from the table's second word, 4 bytes in.
    const u32 invoker = ref<u32>((h.manager & ~1u) + 4);
    state().playing = 1;
    call_ind(invoker, gaddr(&h.storage), 0, 0, 0, sp());
    EXPECT_EQ(state().playing, 0);
    // The callback checks for the viewer when it is invoked. The first call left playing at 0, so
    // another toggle would make it 1; staying at 0 shows that nothing ran.
    viewer_set_alive(addr(), false);  // the viewer is gone: its callbacks do nothing
    call_ind(invoker, gaddr(&h.storage), 0, 0, 0, sp());
    EXPECT_EQ(state().playing, 0);
}

TEST(ModelViewerCallbacks, ManagersCopyTheThreeWordsOnCloneAndMoveOnly) {
    ktest::ensure_loaded();
    for (auto manager : {f_000b8af8, f_000b8b34, f_000b8b9c}) {
        for (u32 op : {0u, 1u, 2u, 3u}) {
            // The destination starts with 9s so that an untouched word can be told from a copied
            // one. Operations 0 and 1 must give 1 and 3 in the checked words, while 2 and 3 must
            // leave the 9s.
            u32 src[3] = {1, 2, 3}, dst[3] = {9, 9, 9};
            manager(gaddr(src), gaddr(dst), op, 0, apptest::sp());
            const bool copied = op <= 1;
            EXPECT_EQ(dst[0], copied ? 1u : 9u) << op;
            EXPECT_EQ(dst[2], copied ? 3u : 9u) << op;
        }
    }
}

// ---- clip names ----

struct NameList {
    // A node of a circular, doubly linked list in the layout the sort works on: the two links
    // first, then the string. The head is a node too, whose name stays empty and which marks the
    // end of the walk.
    struct Node {
        u32 next, prev;
        WString name;
    };
    Node head{};
    // Owns the nodes and keeps them in creation order. The sort changes links and not this vector,
    // so nodes[i] still means the i-th name given, and the destructor does not depend on the
    // links.
    std::vector<Node*> nodes;
    explicit NameList(std::initializer_list<const char16_t*> names) {
        head.next = head.prev = gaddr(&head);
        for (const char16_t* t : names) {
            auto* n = new Node{};
            viewer_make_string(n->name, t, apptest::sp());
            n->prev = head.prev;
            n->next = gaddr(&head);
            // The old last node is found through head.prev, so this must come before head.prev is
            // overwritten. In an empty list head.prev is the head itself, and the same line then
            // sets head.next.
            ref<Node>(head.prev).next = gaddr(n);
            head.prev = gaddr(n);
            nodes.push_back(n);
        }
    }
    ~NameList() {
        for (Node* n : nodes) {
            viewer_free_string(gaddr(&n->name), apptest::sp());
            delete n;
        }
    }
    // Follows the forward links alone, so a wrong backward link does not show in the result and
    // has to be checked separately.
    std::vector<Node*> order() {
        std::vector<Node*> out;
        for (u32 p = head.next; p != gaddr(&head); p = ref<Node>(p).next) out.push_back(ptr<Node>(p));
        return out;
    }
};

TEST(ModelViewerLogic, ClipNamesSortByUnitsAndEqualNamesKeepTheirOrder) {
    // Declared before the lists, so it is destroyed after them and their strings are freed while
    // the counting allocator is still the default one.
    HeapScope heap;
    NameList list{u"walk", u"Run", u"idle", u"walk", u"", u"idle2", u"\u00e9"};
    f_000bcaac(gaddr(&list.head), 0, 0, 0, apptest::sp());
    auto order = list.order();
    ASSERT_EQ(order.size(), 7u);
    std::vector<std::u16string> names;
    for (auto* n : order) names.push_back(text_of(n->name));
    // Code units are compared without regard to language: 'R' (0x52) comes before 'i' (0x69), and
    // U+00E9 after 'w' (0x77). The empty name comes first, and a prefix such as "idle" precedes
    // "idle2".
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"", u"Run", u"idle", u"idle2", u"walk", u"walk", u"\u00e9"}));
    EXPECT_EQ(order[4], list.nodes[0]);  // the first "walk" stays first
    EXPECT_EQ(order[5], list.nodes[3]);
    // The backward links agree.
    EXPECT_EQ(list.head.prev, gaddr(order.back()));
    EXPECT_EQ(order[1]->prev, gaddr(order[0]));

    // An empty list is a head linked to itself. The sort must leave it so, since order() stops on
    // coming back to the head.
    NameList empty{};
    f_000bcaac(gaddr(&empty.head), 0, 0, 0, apptest::sp());
    EXPECT_TRUE(empty.order().empty());
}

// ---- statics ----

TEST(ModelViewerStatics, IdentityPatternMatricesAreBuiltOnce) {
    ktest::ensure_loaded();
    const u32 m = lo32(f_000b9750(0, 0, 0, 0, apptest::sp()));
    // Getting the same address again shows that the second call returns the existing matrix and
    // does not make another.
    EXPECT_EQ(lo32(f_000b9750(0, 0, 0, 0, apptest::sp())), m);
    // Three rows of four floats, stored row by row: row 1, column 1 is float 5, at byte 20, and
    // holds 1.
    for (u32 row = 0; row < 3; row++)
        for (u32 col = 0; col < 4; col++)
            EXPECT_EQ(ref<float>(m + 4 * (row * 4 + col)), row == col ? 1.0f : 0.0f) << row << col;
    const u32 m16 = lo32(f_000b97e4(0, 0, 0, 0, apptest::sp()));
    EXPECT_EQ(lo32(f_000b97e4(0, 0, 0, 0, apptest::sp())), m16);
    for (u32 i = 0; i < 12; i++) EXPECT_EQ(ref<float>(m16 + 4 * i), ref<float>(m + 4 * i));
    // The tail words are the placement's translation: the world spawns at the origin here.
    for (u32 i = 12; i < 16; i++) EXPECT_EQ(ref<float>(m16 + 4 * i), 0.0f);
}

// ---- paths into later subsystems ----

TEST_F(ViewerTest, ConstructorSetsTheFieldsBeforeTheTouchState) {
    // The fixture hands over zeroed memory with some fields set. The fill wipes that, so a 0 or
    // 4.0 found later was written by the constructor.
    std::memset(mem, 0xAB, sizeof mem);
    apptest::expect_runs_through([&] {
        // The report is installed before the constructor is called, because the fields are checked
        // from there and not after a return.
        apptest::exit_report() = [&] {
            const auto& v = state();
            report_check(v.base.vtable == gaddr(vt_ModelViewerState), "table");
            report_check(v.base.width == 0 && v.base.owner == 0 && v.base.descriptor != 0, "base");
            report_check(v.camera == 0 && v.world == 0, "camera and world");
            report_check(v.yaw == 4.0f && v.distance == 4.0f, "initial view");
            report_check(v.activeTouch == -1, "no touch");
        };
        f_000bcdb4(addr(), 0, 0, 0, sp());
    });
}

TEST_F(ViewerTest, DestructorWithoutAWorldReachesTheTouchStateAndForgetsTheViewer) {
    apptest::expect_runs_through([&] {
        apptest::exit_report() = [&] {
            // SetUp marked this address as alive, so a false answer here comes from the
            // destructor.
            report_check(!viewer_alive(addr()), "viewer still alive");
            report_check(state().modelCache.root == 0 && state().materialCache.root == 0, "caches");
        };
        f_000ba69c(addr(), 0, 0, 0, sp());
    });
}

TEST_F(ViewerTest, TickWithASceneAndNothingShownAnswersOne) {
    ktest::FakeObject world("world");
    state().world = world.addr();
    Notification tick{0, NOTE_TICK, {16, 0}};
    EXPECT_EQ(lo32(f_000bc284(addr(), gaddr(&tick), 0, 0, sp())) & 0xFF, 1u);
    state().instanceMode = 0;
    EXPECT_EQ(lo32(f_000bc284(addr(), gaddr(&tick), 0, 0, sp())) & 0xFF, 1u);
    // The tick carried 16, but with no material object set the material time does not advance.
    EXPECT_EQ(state().materialTime, 0);
    EXPECT_TRUE(ktest::calls_of(world.addr()).empty());
    // The state holds the bare address of a local fake, so it is cleared before the fake goes out
    // of scope.
    state().world = 0;
}

TEST_F(ViewerTest, FirstTickBuildsTheWorldFirst) {
    // The world exists before the application's render object is asked for the display's view:
    // the child ends there.
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        f_00307d48(0, 0, 0, 0, sp());  // the registry keeps the list bindings
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
        static ktest::FakeObject render("render");
        render.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            // Status 7 is given here alone, so the test passes only if the tick asks for the view
            // record. The world must already be set by then and answer 22 from slot 14; the null
            // check keeps the call from running on address 0.
            if (slot == RENDER_VIEW_RECORD) {
                const u32 world = state().world;
                std::exit(world != 0 && lo32(vcall(world, 14, 0, 0, 0, sp())) == 22 ? 7 : 1);
            }
            return 0;
        };
        ref<GameApplication>(app).base.render.ptr.obj = render.addr();
        Notification tick{0, NOTE_TICK, {16, 0}};
        f_000bc284(addr(), gaddr(&tick), 0, 0, sp());
    });
    EXPECT_EQ(r.status, 7) << r.err;
}

TEST_F(ViewerTest, TickTurnsTheShownInstanceByTheDragSinceTheLastTick) {
    ktest::FakeObject world("world");
    // A zeroed instance in which just the node pointer is filled in. The offset is in bytes, so it
    // is divided by 4 to index words.
    u32 instance[MODEL_INSTANCE_SIZE / 4] = {};
    u8 node[400] = {};
    instance[MODEL_INSTANCE_NODE / 4] = gaddr(node);
    state().world = world.addr();
    state().instance.ptr.obj = gaddr(instance);
    state().activeTouch = 1;
    state().lastX = 100;
    state().curX = 140;  // 40 pixels right
    state().lastY = 50;
    state().curY = 30;  // 20 pixels up
    Notification tick{0, NOTE_TICK, {16, 0}};
    f_000bc284(addr(), gaddr(&tick), 0, 0, sp());
    // Half a degree for each pixel: 40 pixels take the yaw from 4 to 24.
    EXPECT_NEAR(state().yaw, 4.0f + 40 * 0.5f, 1e-5f);
    // Dragging up increases the distance: y falls from 50 to 30, and 20 * 0.01 takes it from 4 to
    // 4.2.
    EXPECT_NEAR(state().distance, 4.0f + 20 * 0.01f, 1e-5f);
    // The last position catches up with the current one, so the next tick does not apply the same
    // drag again.
    EXPECT_EQ(state().lastX, 140);
    EXPECT_EQ(state().lastY, 30);
    // the shown node is turned about the vertical axis by the yaw
    const float* q = ref<Transformable>(gaddr(node)).orientation;
    // A quaternion stores half the angle, hence degrees times pi / 360: a yaw of 24 gives the sine
    // and cosine of 12 degrees, about 0.208 and 0.978.
    EXPECT_NEAR(q[1], std::sin(state().yaw * 3.14159265f / 360.0f), 1e-5f);
    EXPECT_NEAR(q[3], std::cos(state().yaw * 3.14159265f / 360.0f), 1e-5f);
    state().world = 0;
    state().instance.ptr.obj = 0;
}

TEST_F(ViewerTest, InMaterialModeTheTickTurnsTheMaterialObject) {
    // The material: a zeroed object (animation off, no particles alive, no vertex buffer) whose
    // animated list holds one emitter without particles. The tick advances the material time,
    // turns it, checks its particles and restarts the emitters, and returns.
    ktest::FakeObject world("world");
    alignas(8) static u8 material[512] = {};
    const u32 emitter = lo32(f_0032c590(0, 0, 0, 0, sp()));
    ASSERT_NE(emitter, 0u);
    alignas(4) static u32 animated[1];
    animated[0] = emitter;
    // The list is a begin and an end address. The end lies one word after the begin, so it holds
    // exactly one emitter.
    store32(gaddr(material) + MATERIAL_ANIMATIONS, gaddr(animated));
    store32(gaddr(material) + MATERIAL_ANIMATIONS + 4, gaddr(animated) + 4);
    state().world = world.addr();
    state().instanceMode = 0;
    state().materialObject = gaddr(material);
    state().materialTime = 100;
    state().activeTouch = -1;
    apptest::expect_returns([&] {
        Notification tick{0, NOTE_TICK, {16, 0}};
        f_000bc284(addr(), gaddr(&tick), 0, 0, sp());
        // The time must go from 100 to 116 with a tick of 16. Otherwise the process ends with
        // status 9, and the body does not return as expected.
        if (state().materialTime != 116) std::_Exit(9);
    });
}

TEST_F(ViewerTest, DrawRendersOnlyOnceTheWorldExists) {
    ktest::FakeObject drawing("drawing");
    // The draw entry takes the address of a word that holds the object's address, not the object
    // itself. The fixture leaves the world at 0, so the drawing object must receive no calls.
    u32 drawing_member = drawing.addr();
    f_000bf640(addr(), gaddr(&drawing_member), 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(drawing.addr()).empty());
}

class ViewerEntry : public apptest::GameAppOps {};

TEST_F(ViewerEntry, TheApplicationsOperationConstructsANewViewerBeforeReplacingTheBase) {
    const u32 before = g().baseState.ptr.obj;
    apptest::expect_runs_through([&] {
        ref<StateStack>(rig.stack.addr()).context.ptr = rig.view;  // the states take their size from it
        apptest::exit_report() = [&] {
            // Both conditions are needed: a base that was merely cleared would also differ from
            // the old one.
            report_check(g().baseState.ptr.obj != before && g().baseState.ptr.obj != 0, "base not replaced");
        };
        f_00208520(rig.app(), 0, 0, 0, sp());
    });
}

}  // namespace
