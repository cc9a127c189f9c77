// Helpers of the screen framework tests: the guest environment, animators with a recording table
// over the real timer step, and shared element slots held by the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ui_toolkit/ui_element_test_util.h"
#include "game/ui_controllers/screen_layout.h"

namespace screentest {

using scenetest::sp;
using uitest::environment;

// One virtual call seen by a recording animator: slot and argument.
struct MachineCall {
    u32 slot;
    s32 arg;
    s32 timer_at_call;
};
inline std::vector<MachineCall>& machine_calls() {
    static std::vector<MachineCall> v;
    return v;
}

// Records the call, then (for the timer step and the finished test) runs the base operation.
template <u32 SLOT>
uint64_t recording_slot(u32 r0, u32 r1, u32 r2, u32 r3, u32 s) {
    machine_calls().push_back({SLOT, s32(r1), ref<ScreenStateMachine>(r0).timer});
    if (SLOT == ScreenStateMachineSlot::Update) return f_001e2ab4(r0, r1, r2, r3, s);
    if (SLOT == ScreenStateMachineSlot::Finished) return f_001e2a54(r0, r1, r2, r3, s);
    return ret(r0);
}

// A table whose Enter records, whose Update and IsFinished record and then do the base's work.
inline u32 recording_machine_table() {
    static u32 table[5];
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        table[0] = ktest::stub_of("test_machine_0", recording_slot<0>);
        table[1] = ktest::stub_of("test_machine_1", recording_slot<1>);
        table[2] = ktest::stub_of("test_machine_enter", recording_slot<2>);
        table[3] = ktest::stub_of("test_machine_update", recording_slot<3>);
        table[4] = ktest::stub_of("test_machine_finished", recording_slot<4>);
        built_for = ktest::load_generation();
    }
    return gaddr(table);
}

// A screen set up as its constructor does, except for its handler chain (left zero): the given
// table, an empty named-widget map, an empty draw parameter and layout.
inline void init_screen(Screen& s, u32 vtable) {
    s.vtable = vtable;
    auto& m = ref<UiNameMap>(gaddr(&s) + 48);
    m.buckets = gaddr(g_ui_empty_buckets);
    m.bucketCount = 1;
    m.policy = {uidata::kMaxLoad, uidata::kGrowth, 0};
    s.slotA.ptr = uielem::empty_shared(sp());
    s.root.ptr = uielem::empty_shared(sp());
}

}  // namespace screentest
