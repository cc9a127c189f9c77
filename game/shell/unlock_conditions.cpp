// Unlock conditions: a counter threshold and a test of flag bytes, each unlocking one entry of
// the unlock table when it holds. An unlock sets the entry's flag, queues the entry on the unlock
// announcer and saves the profile.
#include "game/shell/unlock_conditions.h"

#include "game/core/sync_types.h"
#include "protos.h"

namespace {

// The announcer's queue is a block deque whose back block is full when cur is its last slot.
constexpr u32 ANNOUNCER_QUEUE = 92;

void announce(u32 entry, u32 sp) {
    SharedPtr announcer{0, 0};
    f_00202338(gaddr(&announcer), 0, 0, 0, sp);
    // After shut-down the announcer is gone: the unlock is kept and saved but not shown.
    if (!announcer.obj) {
        f_001fc5e4(gaddr(&announcer), 0, 0, 0, sp);
        return;
    }
    auto& queue = ref<BlockDeque>(announcer.obj + ANNOUNCER_QUEUE);
    if (queue.back.cur != queue.back.last - 4) {
        ref<u32>(queue.back.cur) = entry;
        queue.back.cur += 4;
    } else {
        u32 value = entry;
        f_001fd64c(gaddr(&queue), gaddr(&value), 0, 0, sp);
    }
    f_001fc5e4(gaddr(&announcer), 0, 0, 0, sp);
}

void save_profile(u32 sp) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    f_001bb934(store, store + PROFILE_STORE_PATH, 0, 0, sp);
}

void unlock(u32 entry, u32 sp) {
    u8& flag = ref<u8>(entry + UNLOCK_ENTRY_UNLOCKED);
    if (flag) return;
    flag = 1;
    announce(entry, sp);
    save_profile(sp);
}

// Whether a flag row holds: any byte equal to 1 for column -1, else a non-zero byte at the
// column. A row index or column outside the table (bad definition data) never holds.
bool flag_row_holds(const FlagCondition& c) {
    const auto& rows = ref<FlagRowVector>(c.rows);
    const u32 count = (rows.end - rows.begin) / sizeof(FlagRow);
    if (c.row < 0 || u32(c.row) >= count) return false;
    const auto& row = ref<FlagRow>(rows.begin + u32(c.row) * sizeof(FlagRow));
    if (c.column == -1) {
        for (u32 b = row.begin; b < row.end; b++)
            if (ref<u8>(b) == 1) return true;
        return false;
    }
    if (c.column < 0 || u32(c.column) >= row.end - row.begin) return false;
    return ref<u8>(row.begin + u32(c.column)) != 0;
}

}  // namespace

// Threshold check (condition, two values for the counter query).
GUEST_FN(f_00205224) {
    const auto& c = ref<ThresholdCondition>(r0);
    const s32 value = s32(lo32(vcall(r0, CONDITION_SLOT_VALUE, r1, r2, 0, sp)));
    if (value >= c.threshold) unlock(c.entry, sp);
    return ret(r0);
}

// Flag check (condition).
GUEST_FN(f_002052c8) {
    const auto& c = ref<FlagCondition>(r0);
    if (flag_row_holds(c)) unlock(c.entry, sp);
    return ret(r0);
}
