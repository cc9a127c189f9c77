// The factory builds every trigger, group and collider type with its own class: the type id it was
// asked for, its class test, its flags; the deleting destructor gives the object back.
#include "game/entities/groups/group_layout.h"
#include "guest_data.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

// Type 92 is left out of the rows because its construction needs the application made before the
// world; the next test covers it.
TEST(TriggerFactory, EveryTypeIsBuiltWithItsClass) {
    const struct {
        // Rows that give ENTITY_CLASS_ID have no class id of their own to check, so for them the
        // first two class tests below ask the same question.
        u32 type, own_class, flags;
    } rows[] = {
        {83, DOOR_INTERLOCK_CLASS_ID, 0xA00},
        {84, DOOR_BREAK_RELAY_CLASS_ID, 0xA00},
        {85, ENTITY_CLASS_ID, 0x900},
        {86, ENTITY_CLASS_ID, 0xA00},
        {87, ENTITY_GROUP_CLASS_ID, 0x940},
        {88, GROUP_CHAIN_CLASS_ID, 0x900},
        {89, SPAWN_RESET_CLASS_ID, 0x940},
        {90, SPAWN_RESET_CLASS_ID, 0x940},
        {91, BLACKOUT_ACTION_CLASS_ID, 0x900},
        {93, ENTITY_CLASS_ID, 0x900},
        {94, ENTITY_CLASS_ID, 0x10200},
        {95, COUNTDOWN_TRIGGER_CLASS_ID, 0x900},
        {96, ENVIRONMENT_TRIGGER_CLASS_ID, 0x900},
        {97, ENTITY_CLASS_ID, 0x900},
        {98, ENTITY_CLASS_ID, 0x10200},
        {99, STATIC_COLLIDER_CLASS_ID, 0x840},
        {100, PANEL_TRIGGER_CLASS_ID, 0x940},
        {101, PANEL_TRIGGER_CLASS_ID, 0x940},
        {102, PLAYER_RELOCATOR_CLASS_ID, 0xA40},
    };
    TestWorld w;
    for (const auto& row : rows) {
        const u32 e = lo32(f_00179264(w.addr(), row.type, 0, 0, sp()));
        // A null result ends the whole test here, before the object is dereferenced; the rows
        // after it are not tried.
        ASSERT_NE(e, 0u) << row.type;
        EXPECT_EQ(ref<Entity>(e).typeId, row.type);
        // Only the listed bits are required and extra ones pass: for 0x940, flags of 0x950 pass,
        // while 0x900 fails because bit 0x40 is missing.
        EXPECT_EQ(ref<Entity>(e).flags & row.flags, row.flags) << row.type;
        EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, row.own_class, 0, 0, sp())), 1u) << row.type;
        EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, ENTITY_CLASS_ID, 0, 0, sp())), 1u) << row.type;
        // An id outside the table must be refused, which catches a class test that answers 1 to
        // everything.
        EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, 882099, 0, 0, sp())), 0u) << row.type;
        vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
    }
}

// The controller panel makes its panel at construction.
TEST(TriggerFactory, ControllerPanelMakesItsPanel) {
    // Locals are constructed in declaration order, so this must stay above the world.
    AppFirst app;
    TestWorld w;
    const u32 e = lo32(f_00179264(w.addr(), 92, 0, 0, sp()));
    ASSERT_NE(e, 0u);
    EXPECT_EQ(ref<Entity>(e).typeId, 92u);
    const u32 panel = ref<ControllerPanelTrigger>(e).panel.ptr.obj;
    ASSERT_NE(panel, 0u);
    // The panel's first word is its function table; the entry at index 2, byte offset 8,
    // identifies the class.
    EXPECT_EQ(ref<u32>(ref<u32>(panel) + 4 * 2), img(guest_addr_of(f_00065b74))) << "a signal overlay";
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
}

}  // namespace
