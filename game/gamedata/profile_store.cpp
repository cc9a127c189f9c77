// The profile store: the one process-wide object that holds the profile document, the save
// slots, the language table and the unlock table. Built on first use (with its slots and its
// default languages) in static storage; its per-frame upkeep runs the periodic unlock check and
// watches the volume; the level hand-over moves a slot's saved game on to the next level.
#include <cstdio>
#include <cstdlib>

#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_hash_map.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/gamedata/save_files.h"
#include "game/gamedata/tuning_layout.h"
#include "guest_data.h"
#include "host.h"
#include "run_end.h"
#include "protos.h"

using namespace profilekeys;

extern u32 vt_ProfileStore[2];
GUEST_TABLE(vt_ProfileStore, f_001b9864, f_001b9908);

namespace {

constexpr u32 CHANNEL_SIZE = 204;
constexpr s32 UNLOCK_CHECK_PERIOD = 1000;
constexpr s32 VOLUME_STEADY_MS = 500;
constexpr u32 GAME_WORLD_TARGET = 212;

struct GuardedStore {
    u32 guard;
    ProfileStore store;
};
GuardedStore g_profile;
u32 g_profile_channel;

ProfileStore& store_at(u32 s) { return ref<ProfileStore>(s); }

[[noreturn]] void fatal(const char* what) { runend::out_of_memory(what); }

u32 tuning_word(u32 offset, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

void build(ProfileStore& s, u32 sp) {
    const u32 self = gaddr(&s);
    s.vtable = gaddr(vt_ProfileStore);
    s.filePath = WString{};
    s.filePath.begin = s.filePath.end = wstring_empty_addr();
    s.filePath.cap_end = wstring_empty_addr() + 2;
    f_00348210(gaddr(&s.filePath.alloc), 0, 0, 0, sp);
    s.profileDocument.ptr = {0, ps::new_empty_block(sp)};
    s.lastVolume = kInitialWatchedVolume;
    gdmap::init_map(s.languages);
    s.slots = PlainVector{};
    s.steadyTime = 0;
    s.languageOrder = PlainVector{};
    f_001fc044(self + offsetof(ProfileStore, unlocks), 0, 0, 0, sp);
    s.unlockCountdown = UNLOCK_CHECK_PERIOD;
    f_001bb3c0(0, 0, 0, 0, sp);
    f_001ba0d8(self, 0, 0, 0, sp);
    f_000470b0(gaddr(&s.filePath), gaddr(kProfilePath), gaddr(kProfilePath + ps::literal_units(kProfilePath)),
               0, sp);
    for (s32 i = 0; i < s32(tuning_word(TUNING_SLOT_COUNT, sp)); i++) {
        WString name{};
        ps::format_text(name, kSlotNameFormat, i, sp);
        const u32 slot = ps::alloc_object(sizeof(SaveSlot), sp);
        // The slots' users expect every entry to hold a slot.
        if (!slot) fatal("out of memory building the save slots");
        f_001b52e0(slot, gaddr(&name), 0, 0, sp);
        SlotEntry entry{{slot, ps::new_owning_block(gaddr(ps::vt_SlotBlock), slot, sp)}, 0};
        if (!entry.ptr.ctrl) fatal("out of memory building the save slots");
        if (s.slots.end == s.slots.cap) {
            f_001b5b44(gaddr(&s.slots), s.slots.end, gaddr(&entry), 0, sp);
        } else {
            ref<SlotEntry>(s.slots.end) = SlotEntry{};
            ps::share(ref<SlotEntry>(s.slots.end).ptr, entry.ptr);
            s.slots.end += sizeof(SlotEntry);
        }
        ps::release(entry.ptr, nullptr, sp);
        ps::free_text(name, sp);
    }
}

// The number of level-flag bytes of a level, 0 for an index outside the list.
u32 level_flag_count(const UnlockTable& t, s32 level) {
    const u32 levels = (t.levelsEnd - t.levelsBegin) / sizeof(LevelFlags);
    if (level < 0 || u32(level) >= levels) return 0;
    const LevelFlags& l = ref<LevelFlags>(t.levelsBegin + u32(level) * sizeof(LevelFlags));
    return l.end - l.begin;
}

void unlock_by_literal(u32 table, const char16_t* name, u32 sp) {
    WString n{};
    ps::make_text(n, name, sp);
    f_002034a0(table, gaddr(&n), 0, 0, sp);
    ps::free_text(n, sp);
}

}  // namespace

u32 profile_store_addr() { return gaddr(&g_profile.store); }

// The store (): built on the first call.
GUEST_FN(f_001bb50c) {
    const u32 self = gaddr(&g_profile.store);
    if (!(__atomic_load_n(&g_profile.guard, __ATOMIC_ACQUIRE) & 1) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_profile.guard), 0, 0, 0, sp))) {
        build(g_profile.store, sp);
        imp___cxa_guard_release(gaddr(&g_profile.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(self, vt_ProfileStore[0], data_object("__dso_handle"), 0, sp);
    }
    return ret(self);
}

// Slot entry (store, i): the address of entry i (the caller gives a valid index).
GUEST_FN(f_001b57c8) { return ret(store_at(r0).slots.begin + sizeof(SlotEntry) * r1, r1); }

// Per-frame upkeep (store, elapsed ms): the unlock check about once a second, and the watch of
// the volume (the sound manager is told when it has stayed the same for over 500 ms).
GUEST_FN(f_001b71a0) {
    ProfileStore& s = store_at(r0);
    const s32 dt = s32(r1);
    s.unlockCountdown -= dt;
    if (s.unlockCountdown <= 0) {
        f_001fcc40(r0 + offsetof(ProfileStore, unlocks), r1, 0, 0, sp);
        s.unlockCountdown = UNLOCK_CHECK_PERIOD;
    }
    const float v = asf(lo32(f_001b6f64(r0, 0, 0, 0, sp)));
    if (!(v == s.lastVolume)) {
        s.lastVolume = v;
        s.steadyTime = 0;
        return ret(r0);
    }
    const s32 steady = s.steadyTime + dt;
    if (steady <= VOLUME_STEADY_MS) {
        s.steadyTime = steady;
        return ret(r0);
    }
    s.steadyTime = 0;
    const u32 manager = lo32(f_001c97e8(0, 0, 0, 0, sp));
    if (v > 0.0f) f_001c868c(manager, 0, 0, 0, sp);
    return ret(r0);
}

// Level hand-over (slot, next level name, world or null): the finished level is marked done
// for the slot's mode, the rewards of the final level are unlocked, the saved game moves on to
// the next level and the start file is written. True when it was written.
GUEST_FN(f_001b4d6c) {
    SaveSlot& slot = ref<SaveSlot>(r0);
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    const u32 unlocks = store + offsetof(ProfileStore, unlocks);
    f_001b0e88(0, 0, 0, 0, sp);
    WString finished{};
    f_001aeb70(gaddr(&finished), r0, 0, 0, sp);
    f_001b1288(r0, 1, 0, 0, sp);
    const s32 level = s32(lo32(f_00107e8c(lo32(f_00107bd8(0, 0, 0, 0, sp)), gaddr(&finished), 0, 0, sp)));
    const s32 mode = s32(lo32(f_001afbcc(r0, 0, 0, 0, sp)));
    // Saved texts decide the level and the mode: a level the registry does not know, or a mode
    // without a flag, marks nothing.
    if (mode >= 0 && u32(mode) < level_flag_count(ref<UnlockTable>(unlocks), level))
        f_001fc188(unlocks, u32(level), u32(mode), 0, sp);
    const WString& next = ref<WString>(r1);
    if (ps::is_text(next, levelkeys::kFinalLevel)) {
        f_001ae50c(r0, 0, 0, 0, sp);
        const s32 played = s32(lo32(f_001ae77c(r0, 0, 0, 0, sp)));
        if (played <= s32(tuning_word(TUNING_REWARD_PLAY_TIME, sp)))
            unlock_by_literal(unlocks, kRewardFast, sp);
        if (!(lo32(f_001ae628(r0, 0, 0, 0, sp)) & 0xFF)) unlock_by_literal(unlocks, kRewardNoHelp, sp);
    }
    ps::write_text(slot.saveGameNode, kGameLevel, next, sp);
    ps::write_bool(slot.saveGameNode, kGameFlagA, slot.gameFlagA, sp);
    ps::write_bool(slot.saveGameNode, kGameFlagB, slot.gameFlagB, sp);
    f_001aeccc(r0, SAVE_STARTED, 0, 0, sp);
    if (r2)
        if (const u32 player = ref<u32>(r2 + GAME_WORLD_TARGET))
            f_0018d320(player, gaddr(&slot.playerNode), 0, 0, sp);

    g_save_busy = 1;
    SharedPtr extra{};
    ps::share(extra, slot.document.ptr);
    SharedPtr clone{};
    f_001adfd0(gaddr(&clone), gaddr(&extra), 0, 0, sp);
    f_001b1d54(r0, gaddr(&clone), 0, 0, sp);
    f_001adbd0(gaddr(&clone), 0, 0, 0, sp);
    f_001adbd0(gaddr(&extra), 0, 0, 0, sp);
    const bool written = savefiles::write(slot.document.ptr.obj, gaddr(&slot.startFilePath), sp);
    g_save_busy = 0;
    ps::free_text(finished, sp);
    return ret(written ? 1 : 0);
}

// The store's log channel (): made on the first call that can allocate it.
GUEST_FN(f_001bb3c0) {
    if (g_profile_channel) return ret(g_profile_channel);
    WString name{};
    ps::make_text(name, kProfileChannel, sp);
    const u32 channel = ps::alloc_object(CHANNEL_SIZE, sp);
    if (channel)
        f_00324424(channel, gaddr(&name), lo32(f_003237a8(0, 0, 0, 0, sp)), 0, StackArgs(sp, {0}).sp);
    g_profile_channel = channel;
    ps::free_text(name, sp);
    return ret(channel);
}

// Destructor (store): the unlock table, the languages, the slots, the document, the path.
GUEST_FN(f_001b9864) {
    ProfileStore& s = store_at(r0);
    s.vtable = gaddr(vt_ProfileStore);
    f_001b9740(r0 + offsetof(ProfileStore, unlocks), 0, 0, 0, sp);
    ps::global_delete(s.languageOrder.begin, sp);
    f_001b5ea0(r0 + offsetof(ProfileStore, languages), 0, 0, 0, sp);
    for (u32 e = s.slots.begin; e < s.slots.end; e += sizeof(SlotEntry))
        ps::release(ref<SlotEntry>(e).ptr, nullptr, sp);
    ps::global_delete(s.slots.begin, sp);
    f_001adbd0(r0 + offsetof(ProfileStore, profileDocument), 0, 0, 0, sp);
    if (wstring_owns(s.filePath))
        f_00348290(gaddr(&s.filePath.alloc), s.filePath.begin, s.filePath.cap_end - s.filePath.begin, 0, sp);
    return ret(r0);
}
GUEST_FN(f_001b9908) {
    f_001b9864(r0, 0, 0, 0, sp);
    ps::global_delete(r0, sp);
    return ret(r0);
}

// Unlock-table teardown (table): the entry list, the entry map, the level flags.
GUEST_FN(f_001b9740) {
    UnlockTable& t = ref<UnlockTable>(r0);
    for (u32 e = t.listBegin; e < t.listEnd; e += sizeof(SharedSlot)) f_000e0d74(e, 0, 0, 0, sp);
    ps::global_delete(t.listBegin, sp);
    HashMap& m = t.entries;
    for (u32 i = 0; i < m.bucketCount; i++) {
        u32& head = ref<u32>(m.buckets + 4 * i);
        for (u32 n = head; n;) {
            UnlockNode& node = ref<UnlockNode>(n);
            const u32 next = node.next;
            f_000e0d74(n + offsetof(UnlockNode, value), 0, 0, 0, sp);
            ps::free_text(node.key, sp);
            ps::global_delete(n, sp);
            n = next;
        }
        head = 0;
    }
    m.elementCount = 0;
    if (m.bucketCount > 1) ps::global_delete(m.buckets, sp);
    for (u32 l = t.levelsBegin; l < t.levelsEnd; l += sizeof(LevelFlags))
        ps::global_delete(ref<LevelFlags>(l).begin, sp);
    ps::global_delete(t.levelsBegin, sp);
    return ret(r0);
}
