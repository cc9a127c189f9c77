// Saving and loading the profile: every save writes the profile document (a clone, so that what
// the root no longer reaches is dropped) and then the progress document; the start-up's load
// reads the profile (or its backup), the unlock definitions and the saved progress, and only
// then writes the defaults of a fresh profile, so that a missing or damaged profile can never
// cost the progress an earlier run saved. A profile that came from its backup or was made anew
// takes the save slots' in-use marks from the slot files and is stored at once.
#include <cstdio>

#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/gamedata/save_files.h"
#include "protos.h"

using namespace profilekeys;

namespace {

ProfileStore& store_at(u32 s) { return ref<ProfileStore>(s); }

// The store's document becomes `next` (the old one is released).
void install(ProfileStore& s, const SharedPtr& next, u32 sp) {
    if (next.obj == s.profileDocument.ptr.obj) return;
    g_save_busy = 1;
    SharedPtr old = s.profileDocument.ptr;
    ps::share(s.profileDocument.ptr, next);
    f_001adbd0(gaddr(&old), 0, 0, 0, sp);
    g_save_busy = 0;
}

// Whether slot `index`'s progress file (or its backup) holds a game in progress, read by a
// slot of its own so that the store's slot keeps its document; 0 no, 1 yes, -1 when no whole
// progress file is there.
s32 slot_holds_progress(u32 store, u32 index, u32 sp) {
    const u32 slot = ref<SlotEntry>(lo32(f_001b57c8(store, index, 0, 0, sp))).ptr.obj;
    const u32 probe = slot ? ps::alloc_object(sizeof(SaveSlot), sp) : 0;
    if (!probe) return -1;
    f_001b52e0(probe, slot + offsetof(SaveSlot, name), 0, 0, sp);
    s32 holds = -1;
    if (lo32(f_001b41fc(probe, 0, 0, 0, sp)) & 0xFF)
        holds = s32(lo32(f_001b06cc(probe, 0, 0, 0, sp))) == SAVE_PROGRESS;
    f_001ae248(probe, 0, 0, 0, sp);
    ps::free_object(probe, sp);
    return holds;
}

// A profile read from its backup (one save behind) or made anew does not know what the slot
// files hold: each slot whose progress file is whole takes its in-use mark from it (in use when
// it holds a game in progress, so the menu shows its level and time and continues it). Answers
// whether a mark changed (each change is saved).
bool recover_slot_marks(u32 store, u32 sp) {
    bool changed = false;
    const u32 slots = (store_at(store).slots.end - store_at(store).slots.begin) / sizeof(SlotEntry);
    for (u32 i = 0; i < slots; i++) {
        const s32 holds = slot_holds_progress(store, i, sp);
        if (holds < 0 || holds == s32(lo32(f_001b95fc(store, i, 0, 0, sp)) & 0xFF)) continue;
        std::fprintf(stderr, "[SAVE] recovered slot=%u in_use=%d from its progress file\n", i, holds);
        f_001bd4cc(store, i, u32(holds), 0, sp);
        changed = true;
    }
    return changed;
}

bool write_progress(u32 store, u32 sp) {
    WString path{};
    ps::make_text(path, kProgressPath, sp);
    const bool ok =
        (lo32(f_001fe110(store + offsetof(ProfileStore, unlocks), gaddr(&path), 0, 0, sp)) & 0xFF) != 0;
    ps::free_text(path, sp);
    return ok;
}

}  // namespace

// Save (store, path; 0 for the store's own): the profile document, then the progress. Answers
// 1 when both files were written (a failed write is reported with its file). Before the
// start-up has loaded the profile there is nothing to save: writing then would replace the
// player's files with empty ones.
GUEST_FN(f_001bb934) {
    ProfileStore& s = store_at(r0);
    const u32 path = r1 ? r1 : r0 + offsetof(ProfileStore, filePath);
    f_001bb3c0(0, 0, 0, 0, sp);
    if (!s.profileDocument.ptr.obj) {
        std::fprintf(stderr, "[SAVE] skipped: the profile is not loaded yet\n");
        return ret(0);
    }
    g_save_busy = 1;
    SharedPtr extra{};
    ps::share(extra, s.profileDocument.ptr);
    SharedPtr clone{};
    f_001adfd0(gaddr(&clone), gaddr(&extra), 0, 0, sp);
    if (clone.obj) install(s, clone, sp);
    f_001adbd0(gaddr(&clone), 0, 0, 0, sp);
    f_001adbd0(gaddr(&extra), 0, 0, 0, sp);
    g_save_busy = 1;
    const bool profile = s.profileDocument.ptr.obj && savefiles::write(s.profileDocument.ptr.obj, path, sp);
    g_save_busy = 0;
    const bool progress = write_progress(r0, sp);
    return ret(profile && progress ? 1 : 0);
}

// Load at start-up (store, path; 0 for the store's own).
GUEST_FN(f_001be5f0) {
    ProfileStore& s = store_at(r0);
    f_001bb3c0(0, 0, 0, 0, sp);
    if (r1 && r1 != r0 + offsetof(ProfileStore, filePath)) ps::assign_text(s.filePath, ref<WString>(r1), sp);
    savefiles::Source from = savefiles::Source::File;
    SharedPtr loaded = ps::own_document(savefiles::load(gaddr(&s.filePath), sp, &from), sp);
    const bool fresh = !loaded.obj || !ref<u8>(loaded.obj);
    if (!fresh) {
        install(s, loaded, sp);
    } else {
        SharedPtr empty = ps::own_document(ps::new_empty_document(sp), sp);
        install(s, empty, sp);
        f_001adbd0(gaddr(&empty), 0, 0, 0, sp);
    }
    const u32 unlocks = r0 + offsetof(ProfileStore, unlocks);
    WString path{};
    ps::make_text(path, kUnlockDefinitionsPath, sp);
    f_00203080(unlocks, gaddr(&path), 0, 0, sp);
    ps::free_text(path, sp);
    ps::make_text(path, kProgressPath, sp);
    f_00203bd4(unlocks, gaddr(&path), 0, 0, sp);
    ps::free_text(path, sp);
    if (fresh) {
        f_001be4ac(r0, 0, 0, 0, sp);
        f_001bb934(r0, r0 + offsetof(ProfileStore, filePath), 0, 0, sp);
    }
    // The recovered profile is stored at once: the next start reads it, not the damaged file.
    if (from != savefiles::Source::File && !recover_slot_marks(r0, sp) && from == savefiles::Source::Backup)
        f_001bb934(r0, r0 + offsetof(ProfileStore, filePath), 0, 0, sp);
    const u8 front_end = u8(lo32(f_001b93c0(r0, 0, 0, 0, sp)));
    ps::write_bool(ps::root_of(s.profileDocument.ptr.obj, sp), kLastFrontEnd, front_end, sp);
    f_001adbd0(gaddr(&loaded), 0, 0, 0, sp);
    return ret(r0);
}
