// The world's entity lists: the flush of requested removals, removal of all entities (with and
// without the keep test), the handle lookups, and a removal request up to the flush.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "../scene/scene_test_util.h"
#include "game/world/physics/body_adapter.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

class EntityLists : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        // The call log outlives a single test, and entities_called must see only the calls made by
        // the current one.
        entity_calls().clear();
    }
    BareWorld w;
};

// Puts `f` into the lists the way a spawn would for the given memberships.
void enter(BareWorld& w, FakeEntity& f, bool update, bool late, bool scene, bool linked) {
    // Every entity gets its counted entry in allEntities; the four switches only add uncounted
    // addresses to the other lists, which is why that one entry decides the entity's lifetime.
    w.own(f);
    GameWorld& g = *w.g;
    if (update) world::ptr_push(g.updateEntities, f.addr(), sp());
    if (late) world::ptr_push(g.lateUpdateEntities, f.addr(), sp());
    if (scene) world::ptr_push(g.sceneEntities, f.addr(), sp());
    if (linked) {
        // A node is three words: next, previous, entity. The list is circular, with the two words
        // in the world acting as its head, so an empty list has the head as its own tail and
        // linking needs no special case.
        const u32 node = cu::global_new(12, sp()), head = gaddr(g.flag8000Entities),
                  tail = g.flag8000Entities[1];
        ref<u32>(node) = head, ref<u32>(node + 4) = tail, ref<u32>(node + 8) = f.addr();
        // The old tail's next word is set through the saved address before the head's back link
        // moves on. With an empty list, tail is the head, and this write fills
        // flag8000Entities[0].
        ref<u32>(tail) = node, g.flag8000Entities[1] = node;
    }
}

std::vector<u32> linked(const GameWorld& g) {
    std::vector<u32> out;
    const u32 head = gaddr(g.flag8000Entities);
    // The walk ends on coming back to the head, not on a null, and uses the next words only; a
    // broken previous word would go unnoticed here.
    for (u32 n = g.flag8000Entities[0]; n != head; n = ref<u32>(n)) out.push_back(ref<u32>(n + 8));
    return out;
}

TEST_F(EntityLists, FlushDropsEachPendingEntityFromEveryListOnce) {
    FakeEntity a, b, c;
    enter(w, a, true, true, true, true);
    // b is missing from the late list and c from the scene list, so the flush also meets a list
    // that lacks the entity being dropped.
    enter(w, b, true, false, true, true);
    enter(w, c, true, true, false, true);
    GameWorld& g = *w.g;
    // b twice in one frame, and an entity the world never held.
    FakeEntity stranger;
    for (u32 e : {b.addr(), stranger.addr(), b.addr()}) world::ptr_push(g.pendingRemovals, e, sp());
    f_00224aac(w.addr(), 0, 0, 0, sp());

    EXPECT_EQ(w.entities(), (std::vector<u32>{a.addr(), c.addr()})) << "order kept";
    EXPECT_EQ(BareWorld::pointers(g.updateEntities), (std::vector<u32>{a.addr(), c.addr()}));
    EXPECT_EQ(BareWorld::pointers(g.sceneEntities), (std::vector<u32>{a.addr()}));
    EXPECT_EQ(BareWorld::pointers(g.lateUpdateEntities), (std::vector<u32>{a.addr(), c.addr()}));
    EXPECT_EQ(linked(g), (std::vector<u32>{a.addr(), c.addr()}));
    EXPECT_EQ(ref<u32>(g.flag8000Entities[1] + 8), c.addr()) << "the back links stay whole";
    EXPECT_EQ(world::ptr_count(g.pendingRemovals), 0u);
    // The second request for b finds no entry any more; releasing again would delete it twice.
    EXPECT_EQ(b.deleted, 1) << "its one entry was the last reference";
    EXPECT_EQ(a.deleted + c.deleted, 0);
    // The remaining entries still hold one reference each.
    for (u32 i = 0; i < 2; i++) EXPECT_EQ(use_count(cu::slot_at(g.allEntities, i).ptr.ctrl), 1);
}

TEST_F(EntityLists, RemovingAllVisitsOnlyTheEntitiesCountedAtTheStart) {
    FakeEntity a, b, late;
    for (FakeEntity* f : {&a, &b, &late}) f->world = w.addr();
    enter(w, a, true, false, false, false);
    enter(w, b, true, false, false, false);
    // a's removal makes a new entity join the world.
    a.hook = [&](u32 slot, u32, u32, u32) -> u64 {
        // late joins at the end of allEntities while the removal is still running. A loop that
        // read the size anew each round would reach it and remove it too.
        if (slot == EntitySlot::Remove) w.own(late);
        return ~0ull;
    };
    f_002250d4(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(entities_called(EntitySlot::Remove), (std::vector<u32>{a.addr(), b.addr()}));
    // a and b are already unlisted on return, so this call carries the removal through to the
    // lists, unlike f_002257f0, which leaves the entity listed until a flush.
    EXPECT_EQ(w.entities(), (std::vector<u32>{late.addr()}));
    EXPECT_EQ(a.deleted + b.deleted, 2);
    EXPECT_TRUE(BareWorld::pointers(w.g->updateEntities).empty());
}

TEST_F(EntityLists, RemovingTheUnkeptAsksTheKeepTest) {
    FakeEntity kept, gone;
    // An answer of 1 keeps the entity; gone is left without one and is removed.
    kept.answers[EntitySlot::ContactQuery] = 1;
    for (FakeEntity* f : {&kept, &gone}) f->world = w.addr(), enter(w, *f, false, false, false, false);
    f_00224e84(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.entities(), (std::vector<u32>{kept.addr()}));
    EXPECT_EQ(entities_called(EntitySlot::Remove), (std::vector<u32>{gone.addr()}));

    gone.answers[EntitySlot::ContactQuery] = 1;  // every one kept: nothing changes
    // Without this, gone's removal from the first pass would still be in the log and fail the last
    // check.
    entity_calls().clear();
    f_00224e84(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.entities(), (std::vector<u32>{kept.addr()}));
    EXPECT_TRUE(entities_called(EntitySlot::Remove).empty());
}

TEST_F(EntityLists, HandleOfAnEntityIsACountedCopyOrEmpty) {
    FakeEntity a, b;
    enter(w, a, false, false, false, false);
    enter(w, b, false, false, false, false);
    SharedPtr h{};
    f_00224750(gaddr(&h), w.addr(), b.addr(), 0, sp());
    EXPECT_EQ(h.obj, b.addr());
    EXPECT_EQ(h.ctrl, cu::slot_at(w.g->allEntities, 1).ptr.ctrl);
    EXPECT_EQ(use_count(h.ctrl), 2);
    // h serves as the output again below, so its share of b is given back first and does not stay
    // counted.
    shared_release(h, sp());
    FakeEntity stranger;
    f_00224750(gaddr(&h), w.addr(), stranger.addr(), 0, sp());
    EXPECT_TRUE(is_empty_handle(h));
    shared_release(h, sp());
}

TEST_F(EntityLists, NearestOfATypeKeepsTheEarlierOnATieAndNeverTakesANaN) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    FakeEntity far(7), tie_first(7), tie_second(7), other_type(8), lost(7);
    far.at(10, 0, 0);
    // This one and the next both lie 3 from the origin. The first is listed earlier, so it wins
    // only if a later entity must be strictly nearer to replace the best so far.
    tie_first.at(0, 3, 0);
    tie_second.at(0, -3, 0);
    other_type.at(0, 0, 0);
    // A NaN coordinate makes the distance NaN, and comparisons with NaN are false, so a plain
    // "less than" test never picks this entity.
    lost.at(NaN, 0, 0);
    for (FakeEntity* f : {&far, &tie_first, &tie_second, &other_type, &lost})
        enter(w, *f, false, false, false, false);
    auto nearest = [&](u32 type, float x, float y, float z) {
        SharedPtr h{};
        // Handle, world, type and x fill the four register arguments; y and z follow on the guest
        // stack as raw float bits.
        StackArgs st(sp(), {fbits(y), fbits(z)});
        f_002248c8(gaddr(&h), w.addr(), type, fbits(x), st.sp);
        const u32 e = h.obj;
        if (!e) EXPECT_TRUE(is_empty_handle(h));
        shared_release(h, sp());
        return e;
    };
    EXPECT_EQ(nearest(7, 0, 0, 0), tie_first.addr());
    // From (9, 0, 0) far is 1 away and the tied pair about 9.5, so the choice follows the point
    // and not the list order.
    EXPECT_EQ(nearest(7, 9, 0, 0), far.addr());
    // The only entity of type 8 is about 87 away and is still found: the search has no distance
    // limit.
    EXPECT_EQ(nearest(8, 50, 50, 50), other_type.addr());
    EXPECT_EQ(nearest(99, 0, 0, 0), 0u);
}

TEST_F(EntityLists, ARemovalRequestTakesTheEntityOutOfSceneAndPhysicsAndTheFlushOutOfTheLists) {
    // A host world with the entity's body in it, and its node in a group.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The Bullet world keeps pointers to the dispatcher, broadphase, solver and configuration, so
    // they are declared before it and destroyed after it.
    btDiscreteDynamicsWorld physics(&dispatcher, &broadphase, &solver, &config);
    btSphereShape shape(1);
    btRigidBody body(0, nullptr, &shape);
    physics.addRigidBody(&body);
    // The removal request frees the record behind the body's user pointer, so it has to come from
    // the matching allocator and not from the stack.
    const u32 record = cu::alloc_object(12, sp());
    body.setUserPointer(ptr<void>(record));
    w.g->physicsWorld = gaddr(&physics);

    const u32 group = scenetest::new_group(), node = scenetest::new_node();
    // The node needs a parent at the start, or the check that it left its group would pass without
    // any work done.
    f_0036280c(group, node, 0, 0, sp());
    // The request finds the scene node through the model's third word.
    u32 model[3] = {0, 0, node};

    FakeEntity player;
    player.e.model.ptr.obj = gaddr(model);
    player.e.body.ptr.obj = gaddr(&body);
    SharedPtr held = w.own(player);
    // The target's share brings the count to 2. The request must give it back, or the flush would
    // drop the list entry without deleting player.
    shared_copy(w.g->target.ptr, held);

    f_002257f0(w.addr(), player.addr(), 0, 0, sp());
    const SharedPtr& t = w.g->target.ptr;
    EXPECT_EQ(t.obj, 0u);
    EXPECT_TRUE(t.ctrl && ref<u8>(t.ctrl + 12) == 20) << "the target is a fresh empty owner";
    EXPECT_EQ(ref<Node>(node).parent, 0u) << "the node left its group";
    EXPECT_EQ(physics.getNumCollisionObjects(), 0);
    EXPECT_EQ(body.getUserPointer(), nullptr) << "the owner record was freed";
    // The entity is still listed, its removal queued until the next flush.
    EXPECT_EQ(w.entities(), (std::vector<u32>{player.addr()}));
    EXPECT_EQ(BareWorld::pointers(w.g->pendingRemovals), (std::vector<u32>{player.addr()}));
    EXPECT_EQ(player.deleted, 0);

    f_00224aac(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.entities(), std::vector<u32>{});
    EXPECT_EQ(world::ptr_count(w.g->pendingRemovals), 0u);
    EXPECT_EQ(player.deleted, 1) << "the list's entry was the last reference";
    physics.removeRigidBody(&body);
    scenetest::drop(node);
    scenetest::drop(group);
}

// The lookup by record name compares each listed entity's persistent key (here its own name):
// the first match answers a share of its entry; no match, or an empty world, an empty handle.
TEST_F(EntityLists, LookupByRecordNameAsksEachEntityForItsName) {
    FakeEntity a, b, c;
    const std::pair<FakeEntity*, const char16_t*> named[] = {
        {&a, u"crate_1"}, {&b, u"lamp_2"}, {&c, u"lamp_2"}};
    std::map<u32, u32> block;
    for (auto [f, name] : named) {
        cu::wstr_literal(f->e.name, name, sp());
        // The block is remembered along with the entity, so the lookup can be shown to share the
        // world's entry; an equal object address alone would not prove that.
        block[f->addr()] = w.own(*f).ctrl;
    }
    const struct {
        const char16_t* name;
        // b and c have the same name and b is listed first, so b is expected. "lamp" only begins a
        // listed name and finds nothing: whole names are compared.
        u32 found;
    } rows[] = {{u"lamp_2", b.addr()}, {u"crate_1", a.addr()}, {u"lamp", 0}, {u"", 0}};
    for (const auto& row : rows) {
        cu::LocalText key(row.name, sp());
        SharedPtr h{};
        f_0021e900(gaddr(&h), w.addr(), key.addr(), 0, sp());
        if (row.found) {
            EXPECT_EQ(h.obj, row.found);
            EXPECT_EQ(h.ctrl, block[row.found]);
            EXPECT_EQ(use_count(h.ctrl), 2);
        } else {
            EXPECT_TRUE(is_empty_handle(h));
        }
        shared_release(h, sp());
    }
    // An empty world answers an empty handle without asking anything.
    BareWorld empty;
    WString name{};
    SharedPtr h{};
    f_0021e900(gaddr(&h), empty.addr(), gaddr(&name), 0, sp());
    EXPECT_TRUE(is_empty_handle(h));
    shared_release(h, sp());
}

}  // namespace
