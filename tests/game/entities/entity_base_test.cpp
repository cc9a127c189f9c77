// The entity base on the fixture world: the constructed state, Build over the no-model and
// no-body flags, Build twice, the destructor's release order, removal and the owner reference.
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <string>

#include "entity_fixture.h"
#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/core/types.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"

using namespace enttest;

namespace {

const SharedControlBlock& block_of(const SharedSlot& m) { return ref<SharedControlBlock>(m.ptr.ctrl); }

std::vector<const SharedSlot*> members(const Entity& e) {
    return {&e.placement, &e.owner, &e.model, &e.body, &e.shape, &e.attachedModel, &e.sound};
}

TEST(EntityBase, ConstructedEntityHoldsEmptyMembersAndItsDefaults) {
    TestWorld w;
    const u32 id = w.entity(42);
    const Entity& e = ref<Entity>(id);
    EXPECT_EQ(e.world, w.addr());
    EXPECT_EQ(e.typeId, 42u);
    EXPECT_EQ(e.flags, 0x100000u);
    EXPECT_EQ(e.stateValue, -1);
    EXPECT_EQ(e.tintColour, 0xFFFFFFFFu);
    EXPECT_EQ(wstring_length(e.name), 0u);
    EXPECT_EQ(wstring_length(e.soundName), 0u);
    EXPECT_EQ(e.groundNormal.x, 0.0f);
    EXPECT_EQ(e.groundNormal.y, 1.0f);
    EXPECT_EQ(e.groundNormal.z, 0.0f);
    EXPECT_EQ(e.targetPosition.x, 0.0f);
    for (const SharedSlot* m : members(e)) {
        EXPECT_EQ(m->ptr.obj, 0u);
        ASSERT_NE(m->ptr.ctrl, 0u);
        EXPECT_EQ(block_of(*m).use_count, 1u);
        EXPECT_EQ(block_of(*m).weak_count, 1u);
        EXPECT_EQ(block_of(*m).size, 16);
        EXPECT_EQ(block_of(*m).flag, 0);
    }
    // The four tables of the group, each its own.
    EXPECT_NE(e.vtable, 0u);
    EXPECT_NE(e.motionStateVtable, e.vtable);
    // The class test of the base answers for the entity id only.
    EXPECT_EQ(lo32(vcall(id, EntitySlot::IsA, ENTITY_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(id, EntitySlot::IsA, ENTITY_CLASS_ID + 11, 0, 0, sp())), 0u);
}

// Build sets visible and near, identity transforms and probe mask 1 in every case; the holder
// and the body follow the flags.
TEST(EntityBase, BuildFollowsTheNoModelAndNoBodyFlags) {
    const struct {
        u32 flags;
        bool model, body;
    } rows[] = {{0, true, true},
                {EF_NO_MODEL, false, true},
                {EF_NO_BODY, true, false},
                {EF_NO_MODEL | EF_NO_BODY, false, false}};
    for (const auto& row : rows) {
        TestWorld w;
        const u32 id = w.built(row.flags);
        const Entity& e = ref<Entity>(id);
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(e.flags, 0x100000u | row.flags | EF_VISIBLE | EF_NEAR);
        EXPECT_EQ(e.probeMask, 1);
        EXPECT_EQ(difference(bt(e.comOffset), btTransform::getIdentity()), 0.0f);
        EXPECT_EQ(difference(bt(e.graphicsTransform), btTransform::getIdentity()), 0.0f);
        EXPECT_EQ(e.model.ptr.obj != 0, row.model);
        EXPECT_EQ(e.body.ptr.obj != 0, row.body);
        if (row.model) {
            // An owning block that disposes of the holder; the holder has its own node.
            EXPECT_EQ(block_of(e.model).size, 20);
            EXPECT_EQ(block_of(e.model).flag, 0x80);
            EXPECT_NE(ref<ModelHolder>(e.model.ptr.obj).node, 0u);
        }
        if (row.body) {
            const u32 b = e.body.ptr.obj;
            EXPECT_EQ(block_of(e.body).flag, 0x80);
            const u32 tag = body_owner_record(b);
            ASSERT_NE(tag, 0u);
            EXPECT_EQ(load32(tag), 0u);
            EXPECT_EQ(load32(tag + 4), id);
            EXPECT_EQ(load32(tag + 8), 0u);
            EXPECT_EQ(body_guest_motion_state(b), id + 4);
            EXPECT_TRUE(body_collision_flags(b) & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            EXPECT_GT(body_of(b)->getCcdMotionThreshold(), 0.0f);
            EXPECT_GT(body_of(b)->getCcdSweptSphereRadius(), 0.0f);
            EXPECT_EQ(body_inverse_mass(b), 0.0f);
        }
    }
}

// A second Build replaces the holder and the body and lets go of the old ones.
TEST(EntityBase, BuildTwiceReleasesTheOldHolderAndBody) {
    TestWorld w;
    const u32 id = w.built();
    Entity& e = ref<Entity>(id);
    SharedPtr old_model{}, old_body{};
    shared_copy(old_model, e.model.ptr);
    shared_copy(old_body, e.body.ptr);
    gallocator_free(g_default_allocator, body_owner_record(old_body.obj), 0, sp());  // the world's to free
    f_0017f5f8(id, 0, 0, 0, sp());
    EXPECT_NE(e.model.ptr.obj, old_model.obj);
    EXPECT_NE(e.body.ptr.obj, old_body.obj);
    EXPECT_EQ(ref<SharedControlBlock>(old_model.ctrl).use_count, 1u);
    EXPECT_EQ(ref<SharedControlBlock>(old_body.ctrl).use_count, 1u);
    // The last release destroys the old holder: its model node loses the holder's reference.
    const u32 node = ref<ModelHolder>(old_model.obj).node;
    scene::add_ref(node, sp());
    const s32 before = ref<RefCountedWords>(node).count;
    shared_release(old_model, sp());
    EXPECT_EQ(ref<RefCountedWords>(node).count, before - 1);
    scene::release(node, sp());
    shared_release(old_body, sp());
}

// The destructor clears the owner first, then releases sound, marker model, shape, body, model
// and placement in that order.
TEST(EntityBase, DestructorReleasesMembersInOrder) {
    TestWorld w;
    const u32 id = w.entity();
    Entity& e = ref<Entity>(id);
    ktest::FakeObject owner("owner"), sound("sound"), marker("marker"), shape("shape"), body("body"),
        model("model"), placement("placement");
    const std::pair<SharedSlot*, ktest::FakeObject*> held[] = {
        {&e.owner, &owner}, {&e.sound, &sound}, {&e.attachedModel, &marker}, {&e.shape, &shape},
        {&e.body, &body},   {&e.model, &model}, {&e.placement, &placement}};
    for (auto [slot, fake] : held) {
        shared_release(slot->ptr, sp());
        slot->ptr = cu::shared_plain(fake->addr(), sp());
    }
    ktest::clear_calls();
    f_00180648(id, 0, 0, 0, sp());
    std::vector<u32> order;
    for (const auto& c : ktest::calls())
        if (c.slot == 1) order.push_back(c.obj);
    std::vector<u32> expected;
    for (auto [slot, fake] : held) expected.push_back(fake->addr());
    EXPECT_EQ(order, expected);
    // Constructed again so that the fixture can destroy it.
    f_0017d198(id, w.addr(), 7, 0, sp());
}

// A rig is destroyed (by the creature code) right after the owner is cleared.
TEST(EntityBase, DestructorHandsTheRagdollToItsDestructor) {
    const auto r = cvtest::run_in_child([] {
        static TestWorld w;
        const u32 id = w.entity();
        const u32 rig = cu::alloc_object(64, sp());  // an empty rig: the teardown only resets it
        std::memset(ptr<void>(rig), 0, 64);
        ref<u32>(rig) = id;
        ref<Entity>(id).ragdoll = rig;
        f_00180648(id, 0, 0, 0, sp());
        std::exit(ref<Entity>(id).ragdoll == 0 ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

// Removal: once only; the model is hidden, the marker model detached, the looping sound ended,
// and the entity handed to the world, which queues it until its next sweep.
const Entity* g_removed = nullptr;
u32 g_marker_node = 0;
ktest::FakeObject* g_sound = nullptr;
void report_removal() {
    const Entity& e = *g_removed;
    const u32 node = ref<ModelHolder>(e.model.ptr.obj).node;
    std::printf("removed=%d shown=%d marker_parent=%d sound_deleted=%d sound_empty=%d\n",
                e.flags & EF_REMOVED ? 1 : 0, ref<Node>(node).rendering_enabled,
                ref<Node>(g_marker_node).parent != 0 ? 1 : 0, int(ktest::calls_of(g_sound->addr(), 1).size()),
                e.sound.ptr.obj == 0 ? 1 : 0);
    std::fflush(stdout);
}

TEST(EntityBase, RemoveHidesDetachesEndsTheSoundAndHandsOverToTheWorld) {
    const auto r = cvtest::run_in_child([] {
        static TestWorld w;
        const u32 id = w.built(EF_NO_BODY);
        Entity& e = ref<Entity>(id);
        // A marker model hanging under the entity's model node.
        const u32 marker = cu::alloc_object(sizeof(ModelHolder), sp());
        f_000599d4(marker, 0, 0, 0, sp());
        shared_release(e.attachedModel.ptr, sp());
        e.attachedModel.ptr = cu::shared_plain(marker, sp());
        g_marker_node = ref<ModelHolder>(marker).node;
        f_0036280c(ref<ModelHolder>(e.model.ptr.obj).node, g_marker_node, 0, 0, sp());
        static ktest::FakeObject sound("sound");
        g_sound = &sound;
        shared_release(e.sound.ptr, sp());
        e.sound.ptr = cu::shared_plain(sound.addr(), sp());
        g_removed = &e;
        ktest::clear_calls();
        f_0017dfdc(id, 0, 0, 0, sp());
        report_removal();
        // The world holds the entity's removal until its next sweep.
        std::printf("queued=%d", w.queued(id));
        w.sweep();
        std::printf(" after the sweep=%d\n", w.queued(id));
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "removed=1 shown=0 marker_parent=0 sound_deleted=1 sound_empty=1\n"
              "queued=1 after the sweep=0\n");
}

TEST(EntityBase, SecondRemoveDoesNothing) {
    TestWorld w;
    const u32 id = w.built(EF_NO_BODY);
    ref<Entity>(id).flags |= EF_REMOVED;
    const u32 node = ref<ModelHolder>(ref<Entity>(id).model.ptr.obj).node;
    f_0017dfdc(id, 0, 0, 0, sp());  // would stop at the world's removal
    EXPECT_EQ(ref<Node>(node).rendering_enabled, 1);
}

// Owner: none replaces a held owner (which is released); an entity goes through the world's
// shared reference, so that only listed entities can own.
TEST(EntityBase, OwnerNoneReleasesTheOldOwner) {
    TestWorld w;
    const u32 id = w.entity();
    Entity& e = ref<Entity>(id);
    ktest::FakeObject owner("owner");
    shared_release(e.owner.ptr, sp());
    e.owner.ptr = cu::shared_plain(owner.addr(), sp());
    ktest::clear_calls();
    f_0017c39c(id, 0, 0, 0, sp());
    EXPECT_EQ(e.owner.ptr.obj, 0u);
    EXPECT_EQ(ktest::calls_of(owner.addr(), 1).size(), 1u);
    EXPECT_EQ(block_of(e.owner).use_count, 1u);
}

// The owner shares the entry of the world's entity list; an entity that is not listed makes it
// none and gives the share back.
TEST(EntityBase, OwnerEntityComesFromTheWorldsList) {
    TestWorld w;
    const u32 a = w.entity(), listed = w.entity(), stranger = w.entity();
    w.list(listed);
    const SharedSlot& entry = cu::slot_at(w.game().allEntities, 0);
    Entity& e = ref<Entity>(a);

    f_0017c39c(a, listed, 0, 0, sp());
    EXPECT_EQ(e.owner.ptr.obj, listed);
    EXPECT_EQ(e.owner.ptr.ctrl, entry.ptr.ctrl);
    EXPECT_EQ(block_of(entry).use_count, 2u);

    f_0017c39c(a, stranger, 0, 0, sp());
    EXPECT_EQ(e.owner.ptr.obj, 0u);
    EXPECT_NE(e.owner.ptr.ctrl, entry.ptr.ctrl);
    EXPECT_EQ(block_of(entry).use_count, 1u);
}

}  // namespace

// Every entity class's primary table (those holding the base's motion-transform operation at its
// slot) answers the body, the position and the velocity, the three queries the world asks of
// every entity when it assigns zones, the save of its state, the notification a restore from a
// save gives every entity once the saved ones are spawned, and the four questions a projectile
// or a melee sweep asks of whatever it strikes: an empty slot there stops any caller.
TEST(EntityBase, EveryEntityClassTableAnswersWhatTheWorldAsksOfEveryEntity) {
    constexpr u32 kZoneExclusionQuery = 10;  // asked by the zone assignment beside 6 and 7
    constexpr u32 kSaveState = 27;           // asked by the world's save
    constexpr u32 kAfterLoad = 26;           // told by the world's restore from a save
    constexpr u32 kStruckQueries[] = {72, 73, 75, 76};
    u32 classes = 0;
    std::string empty;
    for (const GuestTable* t = guest_tables(); t; t = t->next) {
        if (t->count < EntitySlot::Count || t->words[EntitySlot::SetMotionTransform].fn != f_0017bf90)
            continue;
        classes++;
        for (u32 slot :
             {u32(EntitySlot::GetBody), u32(EntitySlot::GetPosition), u32(EntitySlot::SetLinearVelocity),
              u32(EntitySlot::ContactQuery), u32(EntitySlot::CarryQuery), kZoneExclusionQuery, kSaveState,
              kAfterLoad, kStruckQueries[0], kStruckQueries[1], kStruckQueries[2], kStruckQueries[3]})
            if (!t->words[slot].fn) empty += std::string(t->name) + " slot " + std::to_string(slot) + "\n";
    }
    EXPECT_GT(classes, 1u) << "the entity classes' tables are registered";
    EXPECT_EQ(empty, "");
}
