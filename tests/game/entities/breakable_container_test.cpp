// The breakable container on the fixture world: its class test and queries, the hit it keeps
// (and the kind it ignores), the update that hands a kept hit to the break handler once, the
// contents it lets out up to the neighbours' operations, and the zero-gravity push.
#include <cstdio>
#include <string>

#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/player/player_layout.h"

extern u32 vt_BreakableContainer[99];
extern u32 vt_BreakableContainerMotionState[4];
extern u32 vt_BreakableContainerPointEvents[1];
extern u32 vt_BreakableContainerIntervalEvents[3];

using namespace enttest;

namespace {

// Calls of the break handler: the record it was given.
std::vector<u32> g_breaks;
uint64_t recording_break(u32, u32 hit, u32, u32, u32) {
    g_breaks.push_back(hit);
    return ret(0);
}

// A container as its constructor leaves it, but with an empty hit record, on a table copy that
// records breaks.
struct ContainerRig {
    TestWorld w;
    Placement placement;
    u32 player = 0;
    u32 table[99] = {};
    u32 e = 0;
    explicit ContainerRig(bool record_breaks = true) {
        e = w.entity(9);
        f_00180648(e, 0, 0, 0, sp());
        f_00135320(e, w.addr(), 9, 0, sp());
        ent::install_tables(e, vt_BreakableContainer, vt_BreakableContainerMotionState,
                            vt_BreakableContainerPointEvents, vt_BreakableContainerIntervalEvents);
        std::memcpy(table, vt_BreakableContainer, sizeof table);
        table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        if (record_breaks) table[98] = ktest::stub_of("container_test_break", recording_break);
        ref<Entity>(e).vtable = gaddr(table);
        player = w.built();
        w.test_slots(player);
        w.game().target.ptr.obj = player;
        g_breaks.clear();
    }
    ~ContainerRig() {
        w.game().target.ptr.obj = 0;
        ref<Entity>(e).placement.ptr.obj = 0;
    }
    void build() {
        SharedPtr none = ref<Entity>(e).placement.ptr;
        ref<Entity>(e).placement.ptr = {placement.addr(), 0};
        shared_release(none, sp());
        vcall(e, EntitySlot::Build, placement.addr(), 0, 0, sp());
    }
};

template <typename T>
T& at(u32 e, u32 offset) {
    return ref<T>(e + offset);
}

TEST(BreakableContainer, ClassTestAndQueries) {
    ContainerRig r;
    const struct {
        u32 id, answer;
    } ids[] = {{882022, 1}, {882024, 1}, {882011, 1}, {ENTITY_CLASS_ID, 1}, {882023, 0}};
    for (const auto& row : ids) EXPECT_EQ(lo32(vcall(r.e, EntitySlot::IsA, row.id, 0, 0, sp())), row.answer);
    const struct {
        u8 broken, line;
        u32 intact, usable;
    } rows[] = {{0, 0, 1, 0}, {0, 1, 1, 1}, {1, 1, 0, 0}, {2, 1, 0, 0}};
    for (const auto& row : rows) {
        at<u8>(r.e, 537) = row.broken;
        at<u8>(r.e, 539) = row.line;
        EXPECT_EQ(lo32(f_00133b90(r.e, 0, 0, 0, sp())), row.intact);
        EXPECT_EQ(lo32(f_00133ba0(r.e, 0, 0, 0, sp())), row.usable);
    }
}

// A hit is kept for the next update, which hands it to the break handler once; kind 5 is
// ignored and gives the player no credit. A requested break hands over the kept record as it is.
TEST(BreakableContainer, HitsAreKeptAndBreakOnce) {
    ContainerRig r;
    r.build();
    EXPECT_EQ(at<u8>(r.e, 536), 1) << "always breaks on impact";
    u8 hit[112] = {};
    for (u32 i = 0; i < 112; i++) hit[i] = u8(i);
    s32 kind = 5;
    std::memcpy(hit + 84, &kind, 4);
    vcall(r.e, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp());
    EXPECT_EQ(at<u8>(r.e, 564), 0);
    EXPECT_EQ(ref<Player>(r.player).playerFlags & 0x200, 0u);
    kind = 2;
    std::memcpy(hit + 84, &kind, 4);
    vcall(r.e, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp());
    EXPECT_EQ(at<u8>(r.e, 564), 1);
    EXPECT_EQ(ref<Player>(r.player).playerFlags & 0x200, 0x200u);
    EXPECT_EQ(std::memcmp(ptr<void>(r.e + 568), hit, 112), 0);
    vcall(r.e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(g_breaks, std::vector<u32>{r.e + 568});
    // Handled: a later update does not break again.
    at<u8>(r.e, 565) = 1;
    vcall(r.e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(g_breaks.size(), 1u);
    at<u8>(r.e, 565) = 0;
    at<u8>(r.e, 564) = 0;
    f_00133bc0(r.e, 0, 0, 0, sp());
    vcall(r.e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(g_breaks.size(), 2u);
}

// The contents: the swarm lets out three to five creatures into the world's entity list; a named
// pickup and a random one go to the item drop: the pickup is spawned into the world's entity list
// and set moving. Either way the broken container, its break handled, removes itself: the world
// queues it, and its next sweep empties the queue and leaves the contents listed.
TEST(BreakableContainer, BreakLetsOutTheContents) {
    static u32 g_e = 0;
    const struct {
        const char16_t* content;
        const char* label;
    } table[] = {{u"swarm", "swarm"}, {u"medkit", "medkit"}, {nullptr, "random"}};
    for (const auto& row : table) {
        const char16_t* content = row.content;
        const auto c = childstop::run([content] {
            ContainerRig& r = *new ContainerRig(false);
            // The random choice reads the save slot's mode.
            r.w.game().saveSlot.ptr.obj = (new TestSaveSlot)->addr();
            g_e = r.e;
            if (content) {
                static WString name{};
                cu::wstr_literal(name, content, sp());
                store32(r.placement.addr() + 300, gaddr(&name));
            }
            r.build();
            f_00133bc0(r.e, 0, 0, 0, sp());
            vcall(r.e, EntitySlot::Update, 16, 0, 0, sp());
            std::printf("handled=%d removed=%d queued=%d", at<u8>(g_e, 565),
                        (ref<Entity>(g_e).flags & EF_REMOVED) != 0, r.w.queued(g_e));
            r.w.sweep();
            const GameWorld& g = r.w.game();
            std::printf(" after the sweep=%d listed=%u\n", r.w.queued(g_e),
                        cu::slot_vector_size(g.allEntities));
        });
        SCOPED_TRACE(row.label);
        EXPECT_EQ(c.status, 0) << c.err;
        if (content && std::u16string(content) == u"swarm") {
            int handled = -1, removed = -1, queued = -1, after = -1;
            unsigned listed = 0;
            ASSERT_EQ(
                std::sscanf(c.out.c_str(), "handled=%d removed=%d queued=%d after the sweep=%d listed=%u",
                            &handled, &removed, &queued, &after, &listed),
                5)
                << c.out;
            EXPECT_EQ(handled, 1);
            EXPECT_EQ(removed, 1);
            EXPECT_EQ(queued, 1);
            EXPECT_EQ(after, 0);
            EXPECT_GE(listed, 3u) << "every creature of the swarm is in the world's list";
            EXPECT_LE(listed, 5u);
        } else
            EXPECT_EQ(c.out, "handled=1 removed=1 queued=1 after the sweep=0 listed=1\n")
                << "the pickup is in the world's list";
    }
}

// Outside zero gravity the push does nothing; inside, the body is weightless with mass 10.
TEST(BreakableContainer, ZeroGravityPush) {
    ContainerRig r;
    r.build();
    const u32 body = ref<Entity>(r.e).body.ptr.obj;
    GuestVector g{{0, -7, 0, 0}}, out{};
    body_set_gravity(body, gaddr(&g));
    f_00133d08(r.e, 0, 0, 0, sp());
    body_gravity(body, gaddr(&out));
    EXPECT_EQ(out.v[1], -7.0f);
    r.w.game().stateMask |= 1;
    f_00133d08(r.e, 0, 0, 0, sp());
    body_gravity(body, gaddr(&out));
    EXPECT_EQ(out.v[1], 0.0f);
    EXPECT_FLOAT_EQ(body_inverse_mass(body), 0.1f);
}

// The factory's container comes with its own table, nothing pending and a default hit record
// (no source, no part, body or attack identifier).
TEST(BreakableContainer, ConstructionStartsTheHitRecord) {
    TestWorld w;
    const u32 e = lo32(f_00179264(w.addr(), 9, 0, 0, sp()));
    ASSERT_NE(e, 0u);
    EXPECT_EQ(ref<Entity>(e).vtable, gaddr(vt_BreakableContainer));
    EXPECT_EQ(ref<Entity>(e).typeId, 9u);
    EXPECT_EQ(at<u8>(e, 564), 0);
    EXPECT_EQ(at<u8>(e, 565), 0);
    const HitRecord& h = at<HitRecord>(e, 568);
    EXPECT_EQ(h.source, 0u);
    EXPECT_EQ(h.part, -1);
    EXPECT_EQ(h.body_index, -1);
    EXPECT_EQ(h.hit_id, -1);
    EXPECT_EQ(h.event_type, HIT_KIND_DEFAULT);
    EXPECT_EQ(h.flags, 0u);
}

}  // namespace
