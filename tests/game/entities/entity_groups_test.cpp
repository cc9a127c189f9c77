// Entity groups: the group's members by name, the nearest one, members reporting done and the
// group firing after the last; the chain trigger's states, the order in which its interactables
// may be used, its pause and closing delay, and the next chains it arms when it finishes.
#include "../shell/child_stop.h"
#include "game/entities/entity_support.h"
#include "game/entities/groups/group_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"
#include "game/player/level/level_entity_layout.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

// Builds group and chain triggers in a TestWorld, hands them placements made by the test, and
// drives them through their virtual slots and direct calls. A trigger finds its members through
// the world's entity list and its own settings through its placement, so both must be filled in
// before the call that reads them. Results are read from the trigger's fields, from the recorded
// slot calls and from the save slot. Entities point into blocks owned by the test's structs, which
// makes the order of construction and destruction matter.
struct Saved {
    TestSaveSlot slot;
    // True only when the save has a record of that name and its gone flag is set; a missing record
    // or flag reads as false.
    bool gone(const char16_t* name) {
        DocCursor c = slot.record(name);
        return gd::valid(c) && gd::read_bool(c, ENTITY_GONE_KEY, false, sp());
    }
};

// An entity of the world list whose placement carries a group name.
struct Member {
    Placement placement;
    u32 e;
    Member(TestWorld& w, const char16_t* group, float x) {
        e = w.built();
        w.test_slots(e);
        if (group) placement.group(group);
        ref<Entity>(e).placement.ptr.obj = placement.addr();
        w.list(e);
        const GuestTransform t = at(x, 0, 0);
        body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
    }
    // The entity belongs to the world and outlives this struct, so its pointer to the placement
    // held here must be cleared first.
    ~Member() { ref<Entity>(e).placement.ptr.obj = 0; }
};

// The order of the fields matters: the trigger is made last, from the world, and destroyed first,
// while its placement and save slot still exist. Its own name, "group", is separate from "pack",
// the name it collects.
struct Group {
    TestWorld w;
    Saved saved;
    Placement p;
    Trigger t;
    Group() : t(w, f_001c4c4c, sizeof(EntityGroup), 87, EntitySlot::Count) {
        w.game().saveSlot.ptr.obj = saved.slot.addr();
        p.name(u"group");
        p.group(u"pack");
        ref<Entity>(t.e).placement.ptr.obj = p.addr();
        vcall(t.e, EntitySlot::Build, 0, 0, 0, sp());
        // Drops the calls recorded during Build, so that later counts start from zero.
        calls().clear();
    }
    u32 size() { return cu::slot_vector_size(t.as<EntityGroup>().members); }
};

TEST(EntityGroup, CollectsTheEntitiesOfItsNameAndBuildEmptiesIt) {
    Group g;
    // Names must match in full: "packs" is not "pack", and an entity without a group name is
    // skipped. The members keep the order of the world's list.
    Member a(g.w, u"pack", 1), b(g.w, u"pack", 2), c(g.w, u"packs", 3), d(g.w, nullptr, 4);
    vcall(g.t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(cu::slot_at(g.t.as<EntityGroup>().members, 0).ptr.obj, a.e);
    EXPECT_EQ(cu::slot_at(g.t.as<EntityGroup>().members, 1).ptr.obj, b.e);
    vcall(g.t.e, EntitySlot::Build, 0, 0, 0, sp());
    EXPECT_EQ(g.size(), 0u);
    EXPECT_EQ(lo32(vcall(g.t.e, EntitySlot::IsA, ENTITY_GROUP_CLASS_ID, 0, 0, sp())), 1u);
}

TEST(EntityGroup, NearestMemberWithABodyToThePlayer) {
    Group g;
    // The bodiless member at 0.5 would be the closest but does not count. Those at -1 and 1 are
    // equally far from a player at the origin, and the one listed first wins.
    Member far(g.w, u"pack", 3), near(g.w, u"pack", -1), tie(g.w, u"pack", 1), bodiless(g.w, u"pack", 0.5f);
    ref<Entity>(bodiless.e).flags |= EF_NO_BODY;
    vcall(g.t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    const u32 player = g.w.built();
    g.w.test_slots(player);
    g.w.game().target.ptr.obj = player;
    EXPECT_EQ(lo32(f_001c5088(g.t.e, 0, 0, 0, sp())), near.e);
    // The flag is set after the members were collected, so it must be read at each search; with no
    // body left the answer is 0.
    for (u32 e : {far.e, near.e, tie.e}) ref<Entity>(e).flags |= EF_NO_BODY;
    EXPECT_EQ(lo32(f_001c5088(g.t.e, 0, 0, 0, sp())), 0u);
}

TEST(EntityGroup, FiresWhenTheLastMemberIsDone) {
    Group g;
    Member a(g.w, u"pack", 1), b(g.w, u"pack", 2), stranger(g.w, u"herd", 3);
    vcall(g.t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    // A report from an entity that is not a member changes nothing, so it cannot bring the group
    // closer to firing.
    f_001c52ec(g.t.e, stranger.e, 0, 0, sp());
    EXPECT_EQ(g.size(), 2u);
    f_001c52ec(g.t.e, a.e, 0, 0, sp());
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(cu::slot_at(g.t.as<EntityGroup>().members, 0).ptr.obj, b.e);
    EXPECT_EQ(count(g.t.e, EntitySlot::Remove), 0u);
    f_001c52ec(g.t.e, b.e, 0, 0, sp());
    EXPECT_EQ(g.size(), 0u);
    EXPECT_EQ(count(g.t.e, EntitySlot::Remove), 1u);
    EXPECT_TRUE(g.saved.gone(u"group"));
}

// ---- the chain ----

// A group record of a chain.
struct ChainRecord {
    GroupRecord r{};
    ChainRecord(const char16_t* name, const char16_t* param, s32 pause, s32 close) {
        cu::wstr_literal(r.name, name, sp());
        cu::wstr_literal(r.param, param, sp());
        r.pause = pause, r.closeDelay = close;
    }
    ~ChainRecord() {
        cu::wstr_free(r.name, sp());
        cu::wstr_free(r.param, sp());
    }
};

// The placement stores the address of this struct's own record, so a Chain must stay where it was
// built. Build runs last because it reads the record: the param "start" sets the chain running at
// once.
struct Chain {
    Placement p;
    ChainRecord r;
    Trigger t;
    Chain(TestWorld& w, const char16_t* name, const char16_t* param = u"", s32 pause = 0, s32 close = 0)
        : r(name, param, pause, close), t(w, f_001c5728, sizeof(GroupChainTrigger), 88, EntitySlot::Count) {
        p.name(name);
        const u32 a = gaddr(&r.r);
        std::memcpy(p.block + PLACEMENT_GROUP_RECORD, &a, 4);
        ref<Entity>(t.e).placement.ptr.obj = p.addr();
        vcall(t.e, EntitySlot::Build, 0, 0, 0, sp());
    }
    GroupChainTrigger& c() { return t.as<GroupChainTrigger>(); }
    void update(u32 dt) { vcall(t.e, EntitySlot::Update, dt, 0, 0, sp()); }
};

// An interactable of a group with a number and an active word.
struct Numbered {
    // The placement holds only the address of this buffer, so the buffer must keep its size and
    // live as long as the entity uses it.
    std::vector<u8> record = std::vector<u8>(96, 0);
    std::unique_ptr<Linked> l;
    Numbered(TestWorld& w, const char16_t* group, s32 number, u32 active) {
        l = std::make_unique<Linked>(w, 21, nullptr, true);
        cu::wstr_literal(ref<WString>(gaddr(record.data()) + INTERACTABLE_GROUP_NAME), group, sp());
        ref<s32>(gaddr(record.data()) + INTERACTABLE_NUMBER) = number;
        const u32 a = gaddr(record.data());
        std::memcpy(l->placement.block + PLACEMENT_INTERACTABLE_RECORD, &a, 4);
        ref<u32>(l->e + 372) = active;
    }
};

TEST(GroupChainTrigger, BuildAndNamedEventStartIt) {
    TestWorld w;
    Chain running(w, u"gate", u"start"), waiting(w, u"gate2");
    EXPECT_EQ(running.c().state, CHAIN_RUNNING);
    EXPECT_EQ(waiting.c().state, CHAIN_WAITING);
    Text other(u"gate"), own(u"gate2");
    vcall(waiting.t.e, EntitySlot::PlacementEventA, 0, other.addr(), 0, sp());
    EXPECT_EQ(waiting.c().state, CHAIN_WAITING);
    // With armed set, the chain's own event takes it only to the armed state instead of straight
    // to running.
    waiting.c().armed = 1;
    vcall(waiting.t.e, EntitySlot::PlacementEventA, 0, own.addr(), 0, sp());
    EXPECT_EQ(waiting.c().state, CHAIN_ARMED);
    // Armed, it wakes (with nothing registered it registers first) and runs.
    f_001c612c(waiting.t.e, 0, 0, 0, sp());
    EXPECT_EQ(waiting.c().state, CHAIN_RUNNING);
    EXPECT_EQ(waiting.c().lowest, -1);
}

TEST(GroupChainTrigger, InteractablesGoInTheOrderOfTheirNumbers) {
    TestWorld w;
    Chain c(w, u"gate", u"start", 0, 0);
    Numbered two(w, u"gate", 2, 0), five(w, u"gate", 5, 1), five2(w, u"gate", 5, 0),
        one_done(w, u"gate", 1, 2), elsewhere(w, u"other", 0, 0);
    // Each row asks for the lowest open number at or above from. Number 1 is passed over because
    // its active word is 2, and number 0 because it belongs to another group; -1 means none is
    // left.
    const struct { s32 from, lowest; } rows[] = {{0, 2}, {3, 5}, {5, 5}, {6, -1}};
    for (const auto& row : rows)
        EXPECT_EQ(s32(lo32(f_001c5990(c.t.e, u32(row.from), 0, 0, sp()))), row.lowest);

    c.c().lowest = 5;
    // Numbers up to the current lowest may be used, not just the lowest itself.
    for (auto [n, may] : {std::pair{2, 1u}, {5, 1u}, {6, 0u}})
        EXPECT_EQ(lo32(f_001c56b0(c.t.e, u32(n), 0, 0, sp())), may);
    // Advancing with an unchanged lowest number, or a changed one without a pause, keeps running.
    c.c().lowest = 5;
    f_001c60e0(c.t.e, 3, 0, 0, sp());
    EXPECT_EQ(c.c().state, CHAIN_RUNNING);
    f_001c60e0(c.t.e, 0, 0, 0, sp());
    EXPECT_EQ(c.c().lowest, 2);
    EXPECT_EQ(c.c().state, CHAIN_RUNNING);
    c.r.r.pause = 100;
    // The search from 3 moves lowest from 2 to 5, and that change together with a pause of 100
    // stops the chain. While it pauses, even number 5 is refused.
    f_001c60e0(c.t.e, 3, 0, 0, sp());
    EXPECT_EQ(c.c().state, CHAIN_PAUSE);
    EXPECT_EQ(lo32(f_001c56b0(c.t.e, 5, 0, 0, sp())), 0u);
    // The pause ends only once more than its length has passed: 100 is not enough, 101 is.
    c.update(100);
    EXPECT_EQ(c.c().state, CHAIN_PAUSE);
    c.update(1);
    EXPECT_EQ(c.c().state, CHAIN_RUNNING);
}

// The last interactable done starts the closing delay; then the chain finishes and arms the
// waiting chains that name it (the armed kind only to state 1); a repeating chain waits again.
TEST(GroupChainTrigger, FinishArmsTheNextChains) {
    TestWorld w;
    Saved saved;
    w.game().saveSlot.ptr.obj = saved.slot.addr();
    // The param of next, armed and busy names the chain whose finish should start them. They must
    // be in the world's list to be found.
    Chain c(w, u"gate", u"start", 0, 50), next(w, u"next", u"gate"), armed(w, u"armed", u"gate"),
        busy(w, u"busy", u"gate"), unrelated(w, u"other", u"elsewhere");
    for (Chain* x : {&next, &armed, &busy, &unrelated}) w.list(x->t.e);
    armed.c().armed = 1;
    // Only a waiting chain reacts to the finish, so one in the middle of a pause must stay as it
    // is.
    busy.c().state = CHAIN_PAUSE;
    // Two interactables are counted as pending, so the first report of done leaves the chain
    // running and the second starts the closing delay of 50.
    f_001c56d4(c.t.e, 0, 0, 0, sp());
    f_001c56d4(c.t.e, 0, 0, 0, sp());
    f_001c60c4(c.t.e, 0, 0, 0, sp());
    EXPECT_EQ(c.c().state, CHAIN_RUNNING);
    f_001c60c4(c.t.e, 0, 0, 0, sp());
    EXPECT_EQ(c.c().state, CHAIN_CLOSING);
    c.update(50);
    EXPECT_EQ(c.c().state, CHAIN_CLOSING);
    calls().clear();
    c.update(1);
    EXPECT_EQ(c.c().state, CHAIN_FINISHED);
    EXPECT_EQ(count(c.t.e, EntitySlot::Remove), 1u);
    EXPECT_TRUE(saved.gone(u"gate"));
    EXPECT_EQ(next.c().state, CHAIN_RUNNING);
    EXPECT_EQ(armed.c().state, CHAIN_ARMED);
    EXPECT_EQ(busy.c().state, CHAIN_PAUSE);
    EXPECT_EQ(unrelated.c().state, CHAIN_WAITING);

    Chain again(w, u"again", u"start", 0, 0);
    // A repeating chain goes back to waiting without being removed, and its param "start" does not
    // set it running again.
    again.c().repeats = 1;
    calls().clear();
    f_001c5b94(again.t.e, CHAIN_FINISHED, 0, 0, sp());
    EXPECT_EQ(again.c().state, CHAIN_WAITING);
    EXPECT_EQ(count(again.t.e, EntitySlot::Remove), 0u);
    // The world lets go of the listed chains before they go.
    cu::slot_vector_free(w.game().allEntities, sp());
}

// Registration goes through each interactable of the group: it keeps the chain and counts as
// pending; one of another group is left alone.
TEST(GroupChainTrigger, RegistersTheInteractablesOfItsGroup) {
    TestWorld w;
    Chain c(w, u"gate", u"start");
    Numbered member(w, u"gate", 1, 0);
    Numbered other(w, u"door", 1, 0);
    vcall(c.t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    EXPECT_EQ(ref<u32>(member.l->e + offsetof(Spawner, controller)), c.t.e);
    EXPECT_EQ(ref<u32>(other.l->e + offsetof(Spawner, controller)), 0u);
    EXPECT_EQ(c.c().pending, 1);
    EXPECT_EQ(c.c().lowest, 1);
    // The interactables are destroyed before the world, so its list must let go of them first.
    cu::slot_vector_free(w.game().allEntities, sp());
}

TEST(GroupChainTrigger, NameTestAndFind) {
    TestWorld w;
    // The name must begin with "chain_": "chains" lacks the underscore and "xchain_" has it too
    // late.
    Chain a(w, u"chain_7"), b(w, u"chains"), c(w, u"xchain_");
    EXPECT_EQ(lo32(f_001c58d0(a.t.e, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_001c58d0(b.t.e, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_001c58d0(c.t.e, 0, 0, 0, sp())), 0u);
    const u32 none = w.built();
    EXPECT_EQ(lo32(f_001c58d0(none, 0, 0, 0, sp())), 0u);
    Text t(u"abcab");
    // The search gives the index of the first match, 0 here although "ab" also occurs at 3, and -1
    // when the pattern is longer than the text.
    EXPECT_EQ(s32(lo32(f_001c5798(t.addr(), gaddr(u"ab"), 2, 0, sp()))), 0);
    EXPECT_EQ(s32(lo32(f_001c5798(t.addr(), gaddr(u"ca"), 2, 0, sp()))), 2);
    EXPECT_EQ(s32(lo32(f_001c5798(t.addr(), gaddr(u"abcabc"), 6, 0, sp()))), -1);
}

}  // namespace
