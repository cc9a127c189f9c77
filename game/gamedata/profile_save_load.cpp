// Saving and loading the profile: every save writes the profile document (a clone, so that what
// the root no longer reaches is dropped) and then the progress document; the start-up's load
// reads the profile (or its backup), the unlock definitions and the saved progress, and only
// then writes the defaults of a fresh profile, so that a missing or damaged profile can never
// cost the progress an earlier run saved. The save slots' in-use marks are then taken from the
// slot files; a profile that changed by it, or that came from its backup, is stored at once.
#include <cstdio>

#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/gamedata/save_files.h"
#include "game/gamedata/slot_files.h"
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
    // The slot files decide the in-use marks on every start (a profile one store behind, or one
    // read from its backup or made anew, does not know what they hold); a recovered profile is
    // stored at once: the next start reads it, not the damaged file.
    if (!slotfiles::mend_marks(r0, sp) && from == savefiles::Source::Backup)
        f_001bb934(r0, r0 + offsetof(ProfileStore, filePath), 0, 0, sp);
    const u8 front_end = u8(lo32(f_001b93c0(r0, 0, 0, 0, sp)));
    ps::write_bool(ps::root_of(s.profileDocument.ptr.obj, sp), kLastFrontEnd, front_end, sp);
    f_001adbd0(gaddr(&loaded), 0, 0, 0, sp);
    return ret(r0);
}
