// The runner of the counted-ownership tables: each row copies a counted handle into a second
// owner and releases it there. The handle is a counted-reference wrapper around a recording
// object, so that its disposal shows as the object's slot 2 (the wrapper gives back its reference).
// The copy raises the count, the first owner's release leaves the object alive, and the second
// owner's release disposes of it once.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel_test_util.h"

namespace ktest {

struct CountedRow {
    std::string name;
    // Makes the second owner from the handle at `h`, in the zeroed 64-byte block `o` (global new)
    // or in memory of its own; answers the address of the second owner's handle.
    std::function<u32(u32 o, u32 h)> copy;
    // Releases the second owner (`w`: the address the copy answered).
    std::function<void(u32 o, u32 w)> release;
    bool frees_owner = false;  // the release frees `o` too
};

inline void expect_counted_rows(const std::vector<CountedRow>& rows) {
    for (const CountedRow& row : rows) {
        SCOPED_TRACE(row.name);
        clear_calls();
        FakeObject counted("counted");
        const u32 p = counted.addr();
        SharedPtr h{};
        f_00372604(gaddr(&h), gaddr(&p), 1, 0, gsp());
        ASSERT_NE(h.ctrl, 0u);
        const u32 ctrl = h.ctrl;
        // Owners that free themselves (deleting destructors) live on the heap.
        const u32 o = lo32(f_0027e8e8(4 * 16, 0, 0, 0, gsp()));
        std::memset(ptr<void>(o), 0, 4 * 16);
        const s32 before = ref<s32>(ctrl + 4);
        const u32 w = row.copy(o, gaddr(&h));
        EXPECT_EQ(ref<SharedPtr>(w).obj, h.obj);
        EXPECT_EQ(ref<s32>(ctrl + 4), before + 1) << "the copy counts";
        shared_release(h, gsp());
        EXPECT_TRUE(calls_of(counted.addr(), 2).empty()) << "the second owner still holds it";
        row.release(o, w);
        EXPECT_EQ(calls_of(counted.addr(), 2).size(), 1u) << "disposed once, at the last release";
        if (!row.frees_owner) f_0027e660(o, 0, 0, 0, gsp());
    }
}

}  // namespace ktest
