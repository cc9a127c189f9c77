// A save slot's own files as the truth of the slot (see slot_files.h).
#include "game/gamedata/slot_files.h"

#include <cstdio>
#include <string>

#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/gamedata/save_files.h"
#include "protos.h"

namespace slotfiles {

namespace {

// The difference between the two ends is in bytes, so dividing by the entry size gives the count;
// an empty list gives 0.
u32 slot_count(u32 store) {
    const ProfileStore& s = ref<ProfileStore>(store);
    return (s.slots.end - s.slots.begin) / sizeof(SlotEntry);
}

// Gives 0 for an index past the end, without making the lookup call, so callers test the result
// before they use the slot.
u32 slot_of(u32 store, u32 index, u32 sp) {
    return index < slot_count(store) ? ref<SlotEntry>(lo32(f_001b57c8(store, index, 0, 0, sp))).ptr.obj : 0;
}

}  // namespace

s32 progress_in_use(u32 store, u32 index, u32 sp) {
    const u32 slot = slot_of(store, index, sp);
    // One test covers both a missing slot and a failed allocation: either leaves the probe 0, and
    // the function returns before there is anything to release.
    const u32 probe = slot ? ps::alloc_object(sizeof(SaveSlot), sp) : 0;
    if (!probe) return -1;
    // This has to come before the load, which takes its path from the probe and not from the
    // store's slot.
    f_001b52e0(probe, slot + offsetof(SaveSlot, name), 0, 0, sp);
    savefiles::Source from = savefiles::Source::None;
    SharedPtr read =
        ps::own_document(savefiles::load(probe + offsetof(SaveSlot, progressFilePath), sp, &from), sp);
    s32 use = -1;
    // The pointer is tested first, because the second test reads the object's first byte. If
    // either is zero, the answer stays -1.
    if (read.obj && ref<u8>(read.obj)) {
        f_001b1d54(probe, gaddr(&read), 0, 0, sp);
        // A progress file written before the mark was kept holds a game when it holds progress.
        const bool stored =
            ps::read_bool(ref<SaveSlot>(probe).slotValuesNode, profilekeys::kSlotCheckpointStored, true, sp);
        // A backup read in place of a damaged file is one store behind: it tells that the slot is
        // in use, never that it is not.
        if (stored && s32(lo32(f_001b06cc(probe, 0, 0, 0, sp))) == SAVE_PROGRESS)
            use = 1;
        else if (from == savefiles::Source::File)
            use = 0;
    }
    // Every path past the allocation ends here: the document reference is released, then the
    // probe's contents, and its memory last.
    f_001adbd0(gaddr(&read), 0, 0, 0, sp);
    f_001ae248(probe, 0, 0, 0, sp);
    ps::free_object(probe, sp);
    return use;
}

void mark_checkpoint(u32 slot, bool stored, u32 sp) {
    if (!slot) return;
    ps::write_bool(ref<SaveSlot>(slot).slotValuesNode, profilekeys::kSlotCheckpointStored, stored, sp);
    // Only a true mark ends the hold; marking false leaves an existing hold in place.
    if (stored) hold_progress(slot, false, sp);
}

// The level text is read only once the completion flag is set, so a slot that is not completed
// answers false without allocating a string.
bool finished(u32 slot, u32 sp) {
    if (!slot || !(lo32(f_001aea1c(slot, 0, 0, 0, sp)) & 0xFF)) return false;
    WString level{};
    f_001aeb70(gaddr(&level), slot, 0, 0, sp);
    const bool end = ps::is_text(level, levelkeys::kNoFollowingLevel);
    ps::free_text(level, sp);
    return end;
}

// Clearing writes only where the member already exists, so a slot that was never held gains no new
// member. The slot must not be 0 here; mark_checkpoint tests that before calling.
void hold_progress(u32 slot, bool held, u32 sp) {
    const DocCursor& values = ref<SaveSlot>(slot).slotValuesNode;
    if (held || ps::has_member(values, profilekeys::kSlotProgressHeld, sp))
        ps::write_bool(values, profilekeys::kSlotProgressHeld, held, sp);
}

bool progress_held(u32 slot, u32 sp) {
    return slot &&
           ps::read_bool(ref<SaveSlot>(slot).slotValuesNode, profilekeys::kSlotProgressHeld, false, sp);
}

// An answer of -1 leaves the mark alone. If slot 0 reads 1 against a mark of 0, and slot 2 reads 0
// against 1, the text becomes "slot=0 in_use=1, slot=2 in_use=0".
bool mend_marks(u32 store, u32 sp) {
    std::string changes;
    for (u32 i = 0; i < slot_count(store); i++) {
        const s32 use = progress_in_use(store, i, sp);
        if (use < 0 || use == s32(lo32(f_001b95fc(store, i, 0, 0, sp)) & 0xFF)) continue;
        ps::write_slot_mark(store, s32(i), u8(use), sp);
        changes += (changes.empty() ? "" : ", ") + std::string("slot=") + std::to_string(i) +
                   " in_use=" + std::to_string(use);
    }
    // The text doubles as the changed flag, so the profile is stored at most once, after all marks
    // are set.
    if (changes.empty()) return false;
    std::fprintf(stderr, "[SAVE] profile mended from the slot files: %s\n", changes.c_str());
    f_001bb934(store, store + offsetof(ProfileStore, filePath), 0, 0, sp);
    return true;
}

bool keep_before_new_game(u32 store, u32 index, Road road, u32 sp) {
    const bool direct = road == Road::DirectStart;
    const u32 slot = slot_of(store, index, sp);
    // Both 0 and -1 pass here: without a game known to be in use, nothing is copied and the new
    // game may go ahead.
    if (!slot || progress_in_use(store, index, sp) != 1) return true;
    const u32 paths[2] = {slot + offsetof(SaveSlot, startFilePath),
                          slot + offsetof(SaveSlot, progressFilePath)};
    savefiles::Kept kept[2];
    for (int i = 0; i < 2; i++) {
        kept[i] = savefiles::keep_replaced(paths[i], sp);
        if (!kept[i].why.empty()) {
            // Both paths are held even when only one copy failed, so the start and progress files
            // stay a matching pair.
            for (u32 p : paths) savefiles::hold(p);
            std::fprintf(stderr,
                         direct
                             ? "[SAVE] direct start keeps slot=%u as it is: no copy of %s can be made (%s); "
                               "the game goes on without storing the slot\n"
                             : "[SAVE] new game keeps slot=%u as it is: no copy of %s can be made (%s); the "
                               "game goes on without storing the slot\n",
                         index, savefiles::host_name(paths[i], sp).c_str(), kept[i].why.c_str());
            return false;
        }
    }
    // An empty name at this point comes without a failure reason, so it prints as "(none)" and
    // does not stop the new game.
    std::fprintf(stderr,
                 direct ? "[SAVE] direct start replaces slot=%u kept=%s,%s\n"
                        : "[SAVE] new game replaces slot=%u kept=%s,%s\n",
                 index, kept[0].name.empty() ? "(none)" : kept[0].name.c_str(),
                 kept[1].name.empty() ? "(none)" : kept[1].name.c_str());
    return true;
}

}  // namespace slotfiles
