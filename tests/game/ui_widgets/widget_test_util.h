// Helpers of the widget tests: the guest environment with the game's default allocator, objects
// whose virtual slots record their calls, control blocks whose dispose and destroy are recorded,
// and readers of shared-pointer counts.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "../ui_toolkit/ui_element_test_util.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"

namespace wtest {

using ktest::FakeObject;
using uitest::sp;

inline void environment() { uitest::environment(); }

inline s32 uses(const SharedPtr& p) { return ref<s32>(p.ctrl + 4); }
inline s32 weaks(const SharedPtr& p) { return ref<s32>(p.ctrl + 8); }
inline u16 size_word(const SharedPtr& p) { return load16(p.ctrl + 12); }

// A recorded call of a control block's own operations.
struct BlockCall {
    u32 block;
    u32 slot;
    u32 held;  // the word at +16 when the call came
};
inline std::vector<BlockCall>& block_calls() {
    static std::vector<BlockCall> v;
    return v;
}

template <u32 SLOT>
uint64_t recording_block_slot(u32 r0, u32, u32, u32, u32 sp) {
    block_calls().push_back({r0, SLOT, ref<u32>(r0 + 16)});
    if (SLOT == 2) {
        if (const u32 obj = ref<u32>(r0 + 16)) vcall(obj, 1, 0, 0, 0, sp);
        ref<u32>(r0 + 16) = 0;
    }
    return ret(r0);
}

// A table for test-made control blocks: 0 destroy and 2 dispose are recorded (dispose deletes the
// held object through its slot 1).
inline u32 recording_block_table() {
    static u32 table[3];
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        table[0] = ktest::stub_of("widget_block_destroy", recording_block_slot<0>);
        table[1] = ktest::stub_of("widget_block_other", recording_block_slot<1>);
        table[2] = ktest::stub_of("widget_block_dispose", recording_block_slot<2>);
        built_for = ktest::load_generation();
    }
    return gaddr(table);
}

// A fake object placed on the global heap, so that a release may free it with operator delete.
inline FakeObject* heap_fake(const std::string& name) {
    const u32 block = lo32(f_0027e7c4(sizeof(FakeObject), 0, 0, 0, sp()));
    return new (ptr<void>(block)) FakeObject(name);
}

}  // namespace wtest
