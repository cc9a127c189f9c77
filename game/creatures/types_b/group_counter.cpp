// The group counter of the type-33 creatures one spawner brings in: the live count, the group
// sound when a member dies (at most once per interval of the application clock), the unlock
// when the last member of a closed group dies, and the free by whichever side lets go last.
#include "game/creatures/types_b/types_b_support.h"
#include "game/gamedata/profile_layout.h"
#include "game/shell/app_types.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

constexpr char16_t kGroupSound[] = u"group_member_down";
constexpr char16_t kGroupUnlock[] = u"group_cleared";

GroupCounter& G(u32 record) { return ref<GroupCounter>(record); }

// The application clock: the frame timer's current time (its low word), 0 without an application.
u32 clock_now(u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    if (!app) return 0;
    return u32(ref<FrameworkApplication>(app).timer.last_time);
}

void free_record(u32 record, u32 sp) { gallocator_free(cu::default_allocator(sp), record, 0, sp); }

}  // namespace

// Initialise (record).
GUEST_FN(f_001730b8) {
    GroupCounter& g = G(r0);
    g.liveCount = 0;
    g.ownerHolds = 1;
    g.closed = 0;
    g.unlockSuppressed = 0;
    g.lastSoundTime = clock_now(sp);
    return ret(r0);
}

// AddMember (record).
GUEST_FN(f_00172e04) {
    G(r0).liveCount++;
    return ret(r0);
}

// ReleaseByOwner (record): the record goes at once when no member is left.
GUEST_FN(f_00172ff4) {
    GroupCounter& g = G(r0);
    g.ownerHolds = 0;
    g.closed = 1;
    if (g.liveCount <= 0) free_record(r0, sp);
    return ret(0);
}

// MemberGone (record, member).
GUEST_FN(f_00173a24) {
    const u32 record = r0, member = r1;
    GroupCounter& g = G(record);
    const GuestVector at = ref<GuestVector>(lo32(vcall(member, EntitySlot::GetPosition, 0, 0, 0, sp)));
    // A count already at 0 is not taken below it: the record then ends with this member.
    if (g.liveCount > 0) g.liveCount--;
    const u32 now = clock_now(sp);
    if (now - g.lastSoundTime > GROUP_SOUND_INTERVAL) {
        cu::LocalText sound(kGroupSound, sp);
        f_001c9ac0(sound.addr(), gaddr(&at), 0, 0, sp);
        g.lastSoundTime = now;
    }
    if (g.liveCount != 0) return ret(0);
    if (g.closed && !g.unlockSuppressed)
        if (const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp))) {
            cu::LocalText name(kGroupUnlock, sp);
            f_002034a0(store + offsetof(ProfileStore, unlocks), name.addr(), 0, 0, sp);
        }
    if (!g.ownerHolds) free_record(record, sp);
    return ret(0);
}
