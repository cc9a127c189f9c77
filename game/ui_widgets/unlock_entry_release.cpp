// Release of a shared pointer to an unlock-table entry: the entry's dependency names, its name
// and its condition go with it when the last holder lets go.
#include "game/gamedata/profile_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"

namespace {

// A string's buffer back to its own allocator, unless it is the shared empty buffer.
void free_buffer(const WString& s, u32 sp) {
    const u32 bytes = (s.cap_end - s.begin) & ~1u;
    if (s.begin && bytes > 2) f_00348290(gaddr(&s.alloc), s.begin, bytes, 0, sp);
}

}  // namespace

// (shared pointer to an entry)
GUEST_FN(f_000e0d74) {
    widgetshared::release_with(
        r0,
        [&](u32 obj) {
            UnlockEntry& e = ref<UnlockEntry>(obj);
            for (u32 at = e.dependencies.begin; at < e.dependencies.end; at += sizeof(WString))
                free_buffer(ref<WString>(at), sp);
            if (e.dependencies.begin) f_0027e644(e.dependencies.begin, 0, 0, 0, sp);
            f_00048dc4(obj + offsetof(UnlockEntry, name), 0, 0, 0, sp);
            f_000d9040(obj + offsetof(UnlockEntry, condition), 0, 0, 0, sp);
            f_0027e660(obj, 0, 0, 0, sp);
        },
        sp);
    return ret(r0);
}
