// The entity touch forwarder: the stable sort of the world's touch list, the order and the
// conditions under which entities are offered an event, and an entity leaving the list while
// the event is being offered.
#include <cmath>

#include "game/entities/entity_layout.h"
#include "game/world/game_world_layout.h"
#include "touch_test_util.h"

using namespace touchtest;

namespace {

// An entity: two query slots answering the bytes at +200 and +204, a recorded call log.
struct Ent {
    alignas(8) u8 bytes[400] = {};
    u32 node[3] = {};
    u32 addr() { return gaddr(bytes); }
};
std::vector<std::pair<u32, u32>> g_queries;  // entity, slot

uint64_t query18(u32 e, u32, u32, u32, u32) {
    g_queries.push_back({e, 18});
    return ref<u8>(e + 200);
}
uint64_t query19(u32 e, u32, u32, u32, u32) {
    g_queries.push_back({e, 19});
    return ref<u8>(e + 204);
}

u32 entity_vtable() {
    static u32 table[20];
    table[18] = ktest::stub_of("query18", query18);
    table[19] = ktest::stub_of("query19", query19);
    return gaddr(table);
}

struct World {
    alignas(8) u8 bytes[sizeof(GameWorld)] = {};
    std::vector<Ent*> ents;
    u32 head() { return gaddr(bytes) + offsetof(GameWorld, flag8000Entities); }
    World() { ref<u32>(head()) = ref<u32>(head() + 4) = head(); }
    void add(Ent& e, float key, u32 flags, u32 handler, bool a, bool b) {
        ref<u32>(e.addr()) = entity_vtable();
        ref<float>(e.addr() + HOTSPOT_MARKER_DEPTH) = key;
        ref<u32>(e.addr() + 72) = flags;
        ref<u32>(e.addr() + HOTSPOT_MARKER_HANDLER) = handler;
        ref<u8>(e.addr() + 200) = a;
        ref<u8>(e.addr() + 204) = b;
        const u32 n = gaddr(e.node), last = ref<u32>(head() + 4);
        e.node[0] = head();
        e.node[1] = last;
        e.node[2] = e.addr();
        ref<u32>(last) = n;
        ref<u32>(head() + 4) = n;
    }
    std::vector<u32> order() {
        std::vector<u32> out;
        for (u32 n = ref<u32>(head()); n != head(); n = ref<u32>(n)) {
            out.push_back(ref<u32>(n + 8));
            EXPECT_EQ(ref<u32>(ref<u32>(n) + 4), n);  // links consistent both ways
        }
        return out;
    }
};

struct Forwarder {
    alignas(8) u8 obj[44] = {};
    Forwarder(u32 world) {
        f_00082160(addr(), 0, 0, 0, sp());
        vcall(addr(), 4, world, 0, 0, sp());  // set world
    }
    ~Forwarder() { vcall(addr(), HANDLER_DESTROY, 0, 0, 0, sp()); }
    u32 addr() { return gaddr(obj); }
    bool handle(u32 event) { return (lo32(vcall(addr(), HANDLER_HANDLE, event, 0, 0, sp())) & 0xFF) != 0; }
};

}  // namespace

TEST(EntityTouchForwarder, SortIsStableAndAscending) {
    ensure_environment();
    const float nan = std::nanf("");
    struct Case {
        std::vector<float> keys;
        std::vector<int> expected;  // indices in sorted order
    } cases[] = {
        {{}, {}},
        {{1}, {0}},
        {{3, 1, 2}, {1, 2, 0}},
        {{2, 1, 2, 1, 0}, {4, 1, 3, 0, 2}},
        {{5, 4, 3, 2, 1, 0, -1}, {6, 5, 4, 3, 2, 1, 0}},
        {{nan, 1, 0}, {0, 2, 1}},  // a NaN key never moves ahead: it stays first here
    };
    for (const Case& c : cases) {
        World w;
        std::vector<Ent> ents(c.keys.size());
        for (size_t i = 0; i < ents.size(); i++) w.add(ents[i], c.keys[i], 0, 0, false, false);
        u32 temp[4];
        f_00081d98(w.head(), gaddr(temp), 0, 0, sp());
        std::vector<u32> expected;
        for (int i : c.expected) expected.push_back(ents[i].addr());
        EXPECT_EQ(w.order(), expected) << c.keys.size();
    }
}

TEST(EntityTouchForwarder, OffersInKeyOrderToEntitiesThatQualify) {
    ensure_environment();
    Receiver h1, h2, h3;
    World w;
    Ent a, b, c, d;
    w.add(a, 3.0f, EF_NEAR, h1.addr(), false, true);             // last in key order
    w.add(b, 1.0f, EF_NEAR | EF_HIDDEN, h2.addr(), true, true);  // hidden: never offered
    w.add(c, 2.0f, EF_NEAR, h3.addr(), true, false);             // only slot 18 says yes
    w.add(d, 0.0f, 0, h2.addr(), true, true);                    // not near
    Forwarder f(gaddr(w.bytes));
    TouchPointEvent tap{0, TOUCH_TAP, 1, 2, 0, 0};
    EXPECT_FALSE(f.handle(gaddr(&tap)));
    EXPECT_TRUE(h2.got.empty());
    EXPECT_EQ(h3.got.size(), 1u);
    EXPECT_EQ(h1.got.size(), 1u);
    EXPECT_EQ(w.order(), (std::vector<u32>{d.addr(), b.addr(), c.addr(), a.addr()}));

    // Disabled: only slot 19 counts, so c is skipped.
    ref<u8>(f.addr() + 4) = 0;
    h1.got.clear();
    h3.got.clear();
    f.handle(gaddr(&tap));
    EXPECT_TRUE(h3.got.empty());
    EXPECT_EQ(h1.got.size(), 1u);

    // A consuming entity ends the walk: later entities are not even asked.
    ref<u8>(f.addr() + 4) = 1;
    h3.consume = true;
    g_queries.clear();
    EXPECT_TRUE(f.handle(gaddr(&tap)));
    for (const auto& q : g_queries) EXPECT_NE(q.first, a.addr());
}

TEST(EntityTouchForwarder, EmptyListOrNoWorldConsumesNothing) {
    ensure_environment();
    World w;
    Forwarder f(gaddr(w.bytes));
    TouchTickEvent t = tick(1);
    EXPECT_FALSE(f.handle(gaddr(&t)));
    Forwarder none(0);
    EXPECT_FALSE(none.handle(gaddr(&t)));
}

TEST(EntityTouchForwarder, EntityTakenOutOfTheListDuringTheWalkIsNotAsked) {
    ensure_environment();
    World w;
    Ent a, b;
    Receiver ha, hb;
    w.add(a, 0.0f, EF_NEAR, ha.addr(), true, true);
    w.add(b, 1.0f, EF_NEAR, hb.addr(), true, true);
    ha.obj.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == HANDLER_HANDLE) {  // a's handler removes b from the world's list
            ref<u32>(b.node[1]) = b.node[0];
            ref<u32>(b.node[0] + 4) = b.node[1];
            ha.got.push_back({});
        }
        return 0;
    };
    Forwarder f(gaddr(w.bytes));
    TouchTickEvent t = tick(1);
    EXPECT_FALSE(f.handle(gaddr(&t)));
    EXPECT_EQ(ha.got.size(), 1u);
    EXPECT_TRUE(hb.got.empty());
}
