// Touch picking: the stable sort of the touch-target list, the ring step under the display height
// and the reanimated-touch scaling, the eligibility rules and the order of probes.
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "../../core/kernel_test_util.h"
#include "../../world/world_test_util.h"
#include "front/screen_size.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/core/kernel_types.h"
#include "game/entities/entity_layout.h"
#include "game/world/game_world_layout.h"

namespace {

using worldtest::sp;

// Builds a touch-target list by hand, sends taps to the picker and checks which handlers are
// asked, in what order and at which points. Fake entities carry just the fields and table slots
// that picking uses, and fake handlers record or accept the probes. The list is circular with its
// head inside the world, so a test that starts over has to drop the entities and nodes and also
// close the head on itself. Display height, output height and an environment variable steer the
// probe distance, and the fixture controls all three.
constexpr u32 FILTER_CLASS = 882041;

// An entity with the fields picking reads; its three queries answer from the record.
struct PickEntity {
    // The paddings place flags at 72 and key at 384, with handler right behind at 388. The bools
    // come after these, so the stubs' answers do not disturb the fields being read.
    u32 vtable;
    u8 before[68];
    u32 flags;  // +72
    u8 middle[308];
    float key;    // +384
    u32 handler;  // +388
    bool touchable = true, alternate = false, filtered = false;
};
static_assert(offsetof(PickEntity, flags) == 72 && offsetof(PickEntity, key) == 384);

uint64_t is_touchable(u32 e, u32, u32, u32, u32) { return ptr<PickEntity>(e)->touchable; }
uint64_t is_alternate(u32 e, u32, u32, u32, u32) { return ptr<PickEntity>(e)->alternate; }
uint64_t is_a(u32 e, u32 id, u32, u32, u32) { return id == FILTER_CLASS && ptr<PickEntity>(e)->filtered; }
uint64_t nothing(u32 r0, u32, u32, u32, u32) { return r0; }

u32 entity_vtable() {
    static u32 table[24];
    // Starts at a value meant to differ from the first load generation, so the first call fills
    // the table. A later change of generation fills it again with newly obtained stubs.
    static u32 built = ~0u;
    if (built != ktest::load_generation()) {
        // Fills every slot before the three answers are put in; the other way round it would
        // overwrite them.
        for (u32& s : table) s = ktest::stub_of("pick_nothing", nothing);
        table[EntitySlot::IsA] = ktest::stub_of("pick_is_a", is_a);
        table[18] = ktest::stub_of("pick_touchable", is_touchable);
        table[19] = ktest::stub_of("pick_alternate", is_alternate);
        built = ktest::load_generation();
    }
    return gaddr(table);
}

// The list head is only the two link words inside the world. It can be read as a Node for next and
// prev, but it has no entity, so walks stop on reaching it.
struct Node {
    u32 next, prev, entity;
};

class PickingTest : public ::testing::Test {
protected:
    void SetUp() override {
        worldtest::ensure_environment();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        k->world = w.addr();
        head = gaddr(w.g->flag8000Entities);
        // An empty list is a head whose two links point to itself; add() relies on this for its
        // first node.
        w.g->flag8000Entities[0] = w.g->flag8000Entities[1] = head;
        saved_h = cv_touch_output_h;
        saved_display = g_kernel.display_b;
        g_kernel.display_b = 480;
        // A value inherited from the shell would change the probe distances, so each test starts
        // with the variable unset.
        unsetenv("CV_REANIMATED_TOUCH");
        ktest::clear_calls();
    }
    void TearDown() override {
        cv_touch_output_h = saved_h;
        g_kernel.display_b = saved_display;
        unsetenv("CV_REANIMATED_TOUCH");
        std::free(k);
    }
    // Appends an entity at the list's end.
    PickEntity& add(float key, ktest::FakeObject* handler) {
        // Held by pointer, so the returned reference stays valid while the vector grows, until
        // entities is cleared.
        auto* e = new PickEntity{};
        e->vtable = entity_vtable();
        e->flags = EF_NEAR;
        e->key = key;
        e->handler = handler ? handler->addr() : 0;
        entities.emplace_back(e);
        // Reads the old tail before it is replaced below. On an empty list that tail is the head,
        // so the next write sets the head's forward link.
        auto* n = new Node{head, w.g->flag8000Entities[1], gaddr(e)};
        nodes.emplace_back(n);
        ref<Node>(n->prev).next = gaddr(n);
        w.g->flag8000Entities[1] = gaddr(n);
        return *e;
    }
    std::vector<u32> order() {
        std::vector<u32> v;

        for (u32 n = ref<Node>(head).next; n != head; n = ref<Node>(n).next) v.push_back(ref<Node>(n).entity);
        return v;
    }
    bool pick(s32 x, s32 y, s32 mode) {
        TapEventRecord tap{0, EVENT_TAP, x, y, 0, 0};
        return lo32(f_0006a908(gaddr(k), gaddr(&tap), u32(mode), 0, sp())) & 0xFF;
    }
    worldtest::BareWorld w;
    InGameController* k = nullptr;
    u32 head = 0;
    u32 saved_h = 0, saved_display = 0;
    std::vector<std::unique_ptr<PickEntity>> entities;
    std::vector<std::unique_ptr<Node>> nodes;
};

TEST_F(PickingTest, TheSortIsStableAndANaNKeyNeverCountsAsSmaller) {
    PickEntity& a = add(3.0f, nullptr);
    PickEntity& b = add(1.0f, nullptr);
    PickEntity& c = add(3.0f, nullptr);
    PickEntity& e = add(-2.0f, nullptr);
    PickEntity& f = add(1.0f, nullptr);
    // The keys 3, 1, 3, -2, 1 become -2, 1, 1, 3, 3, with b still before f and a still before c.
    f_0006a6a0(head, 0, 0, 0, sp());
    const std::vector<u32> expected = {gaddr(&e), gaddr(&b), gaddr(&f), gaddr(&a), gaddr(&c)};
    EXPECT_EQ(order(), expected);
    // The back links agree with the forward order.
    u32 back = head;
    for (u32 n = ref<Node>(head).next; n != head; n = ref<Node>(n).next) {
        EXPECT_EQ(ref<Node>(n).prev, back);
        back = n;
    }
    EXPECT_EQ(ref<Node>(head).prev, back);
    f_0006a6a0(head, 0, 0, 0, sp());
    EXPECT_EQ(order(), expected) << "sorting again keeps the order of equal keys";

    // Next to a NaN key nothing moves: neither side counts as smaller.
    for (bool nan_first : {true, false}) {
        entities.clear();
        nodes.clear();
        // The nodes were just freed, so the head must be closed on itself before add() writes
        // through the tail link.
        w.g->flag8000Entities[0] = w.g->flag8000Entities[1] = head;
        PickEntity& x = add(nan_first ? std::nanf("") : 1.0f, nullptr);
        PickEntity& y = add(nan_first ? 1.0f : std::nanf(""), nullptr);
        f_0006a6a0(head, 0, 0, 0, sp());
        EXPECT_EQ(order(), (std::vector<u32>{gaddr(&x), gaddr(&y)})) << nan_first;
    }
}

// The ring step: the handler accepts only a probe exactly 3 steps to the left of the point,
// which ring 3 reaches at half a turn.
TEST_F(PickingTest, TheRingStepFollowsTheDisplayHeightAndTheReanimatedScaling) {
    const u32 height = lo32(f_00370f0c(0, 0, 0, 0, sp()));
    const float base = float(height >> 4);
    // The factor is the output height over 480, held between 1 and 3: 720 gives 1.5 and 1080 gives
    // 2.25, while 240 is raised to 1 and 4.5 for 2160 is cut to 3. Unset, empty and "0" all leave
    // it at 1.
    struct Case {
        const char* env;
        u32 output_h;
        float factor;
    } cases[] = {{nullptr, 2160, 1.0f}, {"", 2160, 1.0f},   {"0", 2160, 1.0f}, {"1", 240, 1.0f},
                 {"1", 720, 1.5f},      {"1", 1080, 2.25f}, {"1", 2160, 3.0f}};
    for (const Case& t : cases) {
        if (t.env)
            setenv("CV_REANIMATED_TOUCH", t.env, 1);
        else
            unsetenv("CV_REANIMATED_TOUCH");
        cv_touch_output_h = t.output_h;
        // Probe 8 of ring 3: half a turn, three ring steps.
        const double angle = double(float(8) * (6.28318530718f / 16.0f));
        // The hook compares exactly, so the mix of float and double matters. With a height of 480
        // and factor 1.5 the radius is 135 and the target x 365. The float angle lies slightly
        // above half a turn, so its sine is just below 0 and y truncates to 299, not 300.
        const double radius = double(3.0f * (t.factor * base));
        const s32 target_x = arm_d2iz(500.0 + std::cos(angle) * radius);
        const s32 target_y = arm_d2iz(300.0 + std::sin(angle) * radius);
        ASSERT_LT(target_x, 500 - 2 * s32(base));
        std::vector<std::pair<s32, s32>> seen;
        ktest::FakeObject handler("handler");
        handler.hook = [&](u32 slot, u32 event, u32, u32, u32) -> u64 {
            const auto& probe = ref<TapEventRecord>(event);
            seen.push_back({probe.x, probe.y});
            return slot == 2 && probe.x == target_x && probe.y == target_y;
        };
        // The handler lives for one round only, so the previous entity, which still holds the old
        // handler's address, has to go before the next pick.
        entities.clear();
        nodes.clear();
        w.g->flag8000Entities[0] = w.g->flag8000Entities[1] = head;
        add(0.0f, &handler);
        EXPECT_TRUE(pick(500, 300, 0)) << (t.env ? t.env : "unset") << " " << t.output_h;
        // Rings 0 to 2 (1, 4 and 8 probes), then probes 0 to 8 of ring 3.
        EXPECT_EQ(seen.size(), 1u + 4u + 8u + 9u) << t.output_h;
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0], std::make_pair(500, 300)) << "ring 0 is the point itself";
    }
}

TEST_F(PickingTest, OnlyNearVisibleTouchableEntitiesOfTheModesClassWithAHandlerAreAsked) {
    ktest::FakeObject h("handler");
    h.answers[2] = 1;
    // Either of the two touch queries is enough, but near, not hidden and a handler are all
    // required. Mode 1 takes only entities of the filter class; modes 0, 2 and -1 refuse them.
    struct Case {
        bool touchable, alternate;
        u32 flags;
        bool filtered;
        bool with_handler;
        s32 mode;
        bool picked;
    } cases[] = {
        {true, false, EF_NEAR, false, true, 0, true},
        {false, true, EF_NEAR, false, true, 0, true},
        {false, false, EF_NEAR, false, true, 0, false},
        {true, false, 0, false, true, 0, false},
        {true, false, EF_NEAR | EF_HIDDEN, false, true, 0, false},
        {true, false, EF_NEAR, true, true, 0, false},
        {true, false, EF_NEAR, true, true, 2, false},
        {true, false, EF_NEAR, true, true, -1, false},
        {true, false, EF_NEAR, true, true, 1, true},
        {true, false, EF_NEAR, false, true, 1, false},
        {true, false, EF_NEAR, false, false, 0, false},
    };
    for (const Case& t : cases) {
        entities.clear();
        nodes.clear();
        w.g->flag8000Entities[0] = w.g->flag8000Entities[1] = head;
        PickEntity& e = add(0.0f, t.with_handler ? &h : nullptr);
        e.touchable = t.touchable;
        e.alternate = t.alternate;
        e.flags = t.flags;
        e.filtered = t.filtered;
        ktest::clear_calls();
        EXPECT_EQ(pick(10, 10, t.mode), t.picked) << &t - cases;
        if (!t.picked) EXPECT_TRUE(ktest::calls_of(h.addr()).empty()) << &t - cases;
    }
}

TEST_F(PickingTest, EachProbeAsksTheSmallestKeyFirstAndTheFirstAcceptanceEnds) {
    std::vector<std::string> asked;
    ktest::FakeObject late("late"), early("early"), never("never");
    late.hook = [&](u32, u32 event, u32, u32, u32) -> u64 {
        asked.push_back("late");
        return ref<TapEventRecord>(event).x != 0;  // accepts the first probe off the point
    };
    early.hook = [&](u32, u32, u32, u32, u32) -> u64 {
        asked.push_back("early");
        return 0;
    };
    never.hook = [&](u32, u32, u32, u32, u32) -> u64 {
        asked.push_back("never");
        return 0;
    };
    // Added out of key order, so the expected sequence also shows that picking sorts the list. On
    // the point itself all three refuse; at the next probe late accepts, and never is not asked
    // again.
    add(5.0f, &late);
    add(-1.0f, &early);
    add(9.0f, &never);
    EXPECT_TRUE(pick(0, 0, 0));
    const std::vector<std::string> expected = {"early", "late", "never", "early", "late"};
    EXPECT_EQ(asked, expected);
}

TEST_F(PickingTest, NothingAcceptingMeansEveryProbeAndFalse) {
    ktest::FakeObject h("handler");
    add(0.0f, &h);
    EXPECT_FALSE(pick(100, 100, 0));
    // 509 is the point itself plus seven rings that double from 4 to 256 probes: 1 + 4 + 8 + 16 +
    // 32 + 64 + 128 + 256.
    EXPECT_EQ(ktest::calls_of(h.addr(), 2).size(), 509u);
    k->world = 0;
    EXPECT_FALSE(pick(100, 100, 0)) << "without a world nothing is picked";
}

}  // namespace
