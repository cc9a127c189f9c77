// The physics prop's life cycle on the fixture world: the starting values of a constructed prop,
// the class test, the struck-entity handle released by the destructor, and the classes built on
// the prop (socket item, explosive object) that the factory now hands back constructed.
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "hotspot_fixture.h"

using namespace enttest;

namespace {

constexpr u32 kPropSize = 564;

TEST(PhysicsPropBase, ConstructionSetsTheStartingValues) {
    ktest::ensure_loaded();
    TestWorld w;
    for (fn_t ctor : {f_0013520c, f_00135320}) {
        const u32 e = gaddr(std::calloc(1, kPropSize));
        ctor(e, w.addr(), 7, 0, sp());
        EXPECT_EQ(ref<Entity>(e).typeId, 7u);
        const struct {
            u32 offset;
            u32 value;
        } bytes[] = {{484, 0}, {536, 1}, {537, 0}, {538, 1}, {539, 0}, {540, 1}, {556, 0}};
        for (const auto& b : bytes) EXPECT_EQ(ref<u8>(e + b.offset), b.value) << b.offset;
        EXPECT_EQ(ref<s32>(e + 552), 0);
        EXPECT_EQ(ref<s32>(e + 560), 500);
        EXPECT_EQ(ref<float>(e + 544), ref<float>(e + 548)) << "both grab bounds start alike";
        EXPECT_EQ(ref<SharedPtr>(e + 488).obj, 0u);
        EXPECT_NE(ref<SharedPtr>(e + 488).ctrl, 0u) << "an empty handle with its own block";
        hottest::stand_in_group_table(e);
        f_00134974(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
}

TEST(PhysicsPropBase, ClassTestAnswersForThePropTheHotspotAndTheEntity) {
    const struct {
        u32 id, answer;
    } rows[] = {{882024, 1}, {882011, 1}, {882000, 1}, {882010, 0}, {882017, 0}, {882023, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_0013458c(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

// The entity struck while flying is held by the prop; destroying the prop lets it go.
TEST(PhysicsPropBase, DestructorReleasesTheStruckEntity) {
    TestWorld w;
    const u32 e = gaddr(std::calloc(1, kPropSize));
    f_00135320(e, w.addr(), 7, 0, sp());
    hottest::stand_in_group_table(e);
    ktest::FakeObject struck("struck");
    shared_release(ref<SharedPtr>(e + 488), sp());
    ref<SharedPtr>(e + 488) = cu::shared_owning(struck.addr(), ent::object_block_table(), sp());
    ktest::clear_calls();
    f_001349bc(e, 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(struck.addr(), EntitySlot::DeletingDestructor).size(), 1u);
    std::free(ptr<void>(e));
}

// The classes on the prop: the factory hands back objects that answer their own id and the
// prop's, and run their own destructors.
TEST(PhysicsPropBase, SubclassesComeConstructedFromTheFactory) {
    const struct { u32 type, classId; } rows[] = {{7, 882024}, {72, 882017}, {73, 882017}, {75, 882010}};
    TestWorld w;
    for (const auto& row : rows) {
        const u32 e = lo32(f_00179264(w.addr(), row.type, 0, 0, sp()));
        ASSERT_NE(e, 0u) << row.type;
        EXPECT_EQ(ref<Entity>(e).typeId, row.type);
        for (u32 id : {row.classId, 882024u, u32(HOTSPOT_CLASS_ID), u32(ENTITY_CLASS_ID)})
            EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, id, 0, 0, sp())) & 0xFF, 1u) << row.type << " " << id;
        hottest::stand_in_group_table(e);
        vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
    }
}

}  // namespace
