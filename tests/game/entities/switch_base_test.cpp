// The switch base on the fixture world: its class test, the state setter and the operations it
// runs, the time counted by the update, and the load of the activation from a real save
// document.
#include <string>
#include <vector>

#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"

using namespace enttest;

namespace {

// Calls of the state operations: {slot, r1, r2}.
std::vector<std::tuple<u32, u32, u32>> g_calls;
uint64_t op_show(u32, u32 a, u32 b, u32, u32) {
    g_calls.push_back({95, a, b});
    return ret(0);
}
uint64_t op_activate(u32, u32 a, u32 b, u32, u32) {
    g_calls.push_back({96, a, b});
    return ret(0);
}
uint64_t op_arm(u32, u32 a, u32 b, u32, u32) {
    g_calls.push_back({97, a, b});
    return ret(0);
}

// A switch base constructed on the world, with recording state operations.
struct SwitchRig {
    TestWorld w;
    u32 table[SWITCH_PRIMARY_SLOTS] = {};
    u32 e = 0;
    SwitchRig() {
        e = gaddr(std::calloc(1, sizeof(SwitchBase)));
        f_001342f8(e, w.addr(), 16, 0, sp());
        std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), sizeof table);
        table[95] = ktest::stub_of("switch_test_show", op_show);
        table[96] = ktest::stub_of("switch_test_activate", op_activate);
        table[97] = ktest::stub_of("switch_test_arm", op_arm);
        ref<Entity>(e).vtable = gaddr(table);
        g_calls.clear();
    }
    ~SwitchRig() {
        f_00134280(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    SwitchBase& s() { return ref<SwitchBase>(e); }
};

TEST(SwitchBase, ConstructionAndClassTest) {
    SwitchRig r;
    EXPECT_EQ(r.s().state, SWITCH_ARMED);
    EXPECT_EQ(r.s().stateTime, 0);
    const struct {
        u32 id, answer;
    } ids[] = {{SWITCH_BASE_CLASS_ID, 1},
               {SWITCH_BASE_CLASS_ID - 12, 1},
               {ENTITY_CLASS_ID, 1},
               {SWITCH_BASE_CLASS_ID + 1, 0},
               {TAP_SWITCH_CLASS_ID, 0}};
    for (const auto& row : ids) EXPECT_EQ(lo32(vcall(r.e, EntitySlot::IsA, row.id, 0, 0, sp())), row.answer);
    EXPECT_EQ(f_001341c0(4, 5, 6, 0, sp()), ret(4, 5));
}

// Every state change restarts the counter; arm and activate run their operations each time,
// other values store the state and call nothing.
TEST(SwitchBase, SetStateRunsTheStateOperation) {
    SwitchRig r;
    const struct {
        s32 state;
        std::vector<std::tuple<u32, u32, u32>> calls;
    } table[] = {
        {SWITCH_ACTIVATED, {{96, 1, 0}}},
        {SWITCH_ACTIVATED, {{96, 1, 0}}},
        {SWITCH_ARMED, {{97, 0, 0}}},
        {2, {}},
        {-1, {}},
    };
    for (const auto& row : table) {
        g_calls.clear();
        r.s().stateTime = 77;
        f_001341c4(r.e, u32(row.state), 0, 0, sp());
        EXPECT_EQ(r.s().state, row.state);
        EXPECT_EQ(r.s().stateTime, 0);
        EXPECT_EQ(g_calls, row.calls) << row.state;
    }
}

TEST(SwitchBase, UpdateCountsTheTimeInTheState) {
    SwitchRig r;
    vcall(r.e, EntitySlot::Update, 16, 0, 0, sp());
    vcall(r.e, EntitySlot::Update, 25, 0, 0, sp());
    EXPECT_EQ(r.s().stateTime, 41);
    f_001341c4(r.e, 1, 0, 0, sp());
    vcall(r.e, EntitySlot::Update, 3, 0, 0, sp());
    EXPECT_EQ(r.s().stateTime, 3);
}

// Load shows the activated state only for a stored true; false, no member and no record leave
// the switch armed without calls; the state itself is not changed by the load.
TEST(SwitchBase, LoadShowsAStoredActivation) {
    const struct {
        const char* what;
        int stored;  // -1 no record, 0 false, 1 true, 2 a record without the member
        bool shown;
    } table[] = {{"true", 1, true}, {"false", 0, false}, {"no member", 2, false}, {"no record", -1, false}};
    for (const auto& row : table) {
        SwitchRig r;
        TestSaveSlot slot;
        r.w.game().saveSlot.ptr.obj = slot.addr();
        Placement p;
        p.name(u"lever");
        ref<Entity>(r.e).placement.ptr.obj = p.addr();
        if (row.stored == 0 || row.stored == 1)
            ent::save_flag(r.e, SWITCH_ACTIVATED_KEY, row.stored == 1, sp());
        if (row.stored == 2) slot.record(u"lever", true);
        vcall(r.e, EntitySlot::Load, 0, 0, 0, sp());
        EXPECT_EQ(g_calls.size(), row.shown ? 1u : 0u) << row.what;
        if (row.shown) EXPECT_EQ(std::get<0>(g_calls[0]), 95u);
        EXPECT_EQ(r.s().state, SWITCH_ARMED) << row.what;
        ref<Entity>(r.e).placement.ptr.obj = 0;
        r.w.game().saveSlot.ptr.obj = 0;
    }
}

}  // namespace
