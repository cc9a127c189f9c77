// Collections of the world's entities: the result is emptied first and filled with counted
// entries of the entities that pass, in list order; the checkpoint chain starts with the
// record's checkpoint.
#include "game/world/physics/physics_records.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

// The entities enter the world in the order near, frozen, far, other, so each expected list also
// checks the order in which a query walks them.
class EntityCollections : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        for (FakeEntity* f : {&near, &frozen, &far, &other}) {
            f->e.vtable = fake_entity_vtable();
            w.own(*f);
        }
        near.at(1, 0, 0);
        frozen.at(0.5f, 0, 0);
        // At 0.5 from the origin this entity would be the closest hit, so only the flag can keep
        // it out of the distance query.
        frozen.e.flags |= 0x100;
        far.at(10, 0, 0);
        other.at(0, 2, 0);
        near.e.typeId = far.e.typeId = 7;
        frozen.e.typeId = 8;
    }
    std::vector<u32> members() const {
        std::vector<u32> out;
        for (u32 i = 0; i < cu::slot_vector_size(result); i++) out.push_back(cu::slot_at(result, i).ptr.obj);
        return out;
    }
    BareWorld w;
    FakeEntity near, frozen, far, other;
    ObjectVector result{};
};

TEST_F(EntityCollections, EachQueryKeepsTheEntitiesThatPassInListOrder) {
    GuestVector point{{0, 0, 0, 0}};
    // With a limit of 3.0 around the origin, near (distance 1) and other (distance 2) pass and far
    // (distance 10) does not.
    f_00221278(w.addr(), gaddr(&result), gaddr(&point), fbits(3.0f), sp());
    EXPECT_EQ(members(), (std::vector<u32>{near.addr(), other.addr()})) << "the frozen entity is never near";
    // The block's address is kept without a use of its own; it stays readable because the world's
    // list entry still holds near.
    const u32 block = cu::slot_at(result, 0).ptr.ctrl;
    // One use belongs to the world's entry and one to the result's.
    EXPECT_EQ(use_count(block), 2) << "a counted copy";

    f_002214ec(w.addr(), gaddr(&result), 7, 0, sp());
    EXPECT_EQ(members(), (std::vector<u32>{near.addr(), far.addr()}));
    // near is in both results: its use is given back and taken again, so the count returns to 2,
    // where appending without a release would make it 3.
    EXPECT_EQ(use_count(block), 2) << "the previous entries were released";

    // Argument 0 needs only answer 12, which near and far give; argument 1 needs answer 68 as
    // well. other gives 68 alone and must stay out of both results.
    near.answers[12] = 1;
    far.answers[12] = 1;
    far.answers[68] = 1;
    other.answers[68] = 1;
    f_002215fc(w.addr(), gaddr(&result), 0, 0, sp());
    EXPECT_EQ(members(), (std::vector<u32>{near.addr(), far.addr()}));
    f_002215fc(w.addr(), gaddr(&result), 1, 0, sp());
    EXPECT_EQ(members(), (std::vector<u32>{far.addr()}));

    // The result still holds far here, so a query that returned early on an empty world without
    // clearing it would fail the check below.
    cu::slot_vector_free(w.g->allEntities, sp());
    f_002214ec(w.addr(), gaddr(&result), 7, 0, sp());
    EXPECT_TRUE(members().empty()) << "no entities, an empty result";
    cu::slot_vector_free(result, sp());
}

TEST(CheckpointChain, TheRecordsCheckpointIsMadeFirst) {
    ensure_environment();
    BareWorld w;
    u8 record[84] = {};
    const auto r = childstop::run([&] {
        f_00221c80(w.addr(), gaddr(record), 0, 0, sp());
        // std::exit would end the whole test program, so the call runs under childstop::run and
        // the answer comes back as a status: 7 for a chain with an entry, 1 for an empty one.
        std::exit(w.g->checkpoints.end != w.g->checkpoints.begin ? 7 : 1);
    });
    EXPECT_EQ(r.status, 7) << "the record's checkpoint is in the chain: " << r.err;
}

}  // namespace
