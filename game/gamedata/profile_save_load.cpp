// Saving and loading the profile: every save writes the profile document (a clone, so that what
// the root no longer reaches is dropped) and then the progress document; the start-up's load
// reads the profile (or its backup), the unlock definitions and the saved progress, and only
// then writes the defaults of a fresh profile, so that a missing or damaged profile can never
// cost the progress an earlier run saved. A profile that lacks values a first start writes (one
// cut short after the first start's first store, by a kill or a folder out of room) gets the
// first start's value for each, and a language that is missing or not one of the list the
// default language: read as it is, it would draw every text as its key. The save slots' in-use
// marks are then taken from the slot files; a profile that changed by either, or that came from
// its backup, is stored at once.
#include <cstdio>
#include <string>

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

// ---- values a first start writes ----

enum class Kind { Float, Int, Bool };

// The first start's values (the format number and the default settings) that do not depend on
// the language, with the value it writes.
struct FirstValue {
    const char16_t* key;
    Kind kind;
    float value;
};
constexpr FirstValue kFirstValues[] = {
    {kFormatNumber, Kind::Float, kFormatNumberValue},
    {kIntegerDefault, Kind::Int, 0},
    {kVibration, Kind::Bool, 1},
    {kCameraShake, Kind::Bool, 0},
    {kControlScheme, Kind::Int, 0},
    {kMusicVolume, Kind::Float, kDefaultMusicVolume},
    {kEffectsVolume, Kind::Float, kDefaultEffectsVolume},
    {kBrightness, Kind::Float, kDefaultBrightness},
    {kInvertLook, Kind::Bool, 0},
    {kAutoAim, Kind::Bool, 0},
};

std::string utf8_of(const char16_t* literal) {
    WString s{};
    s.begin = gaddr(literal);
    s.end = s.begin + 2 * ps::literal_units(literal);
    return ps::narrow(s);
}

std::string number_text(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// The stored language when it is one of the list, else the default language (the one a first
// start chooses) stored in its place; `mended` then names it.
void mend_language(u32 store, const DocCursor& root, std::string& mended, u32 sp) {
    WString stored{};
    f_001b6504(gaddr(&stored), store, 0, 0, sp);
    const bool listed = s32(lo32(f_001b5fc4(store, gaddr(&stored), 0, 0, sp))) != -1;
    if (!listed) {
        const std::string was = !ps::has_member(root, kLanguage, sp) ? ""
                                : stored.begin == stored.end ? " (in place of a value that is no language)"
                                                             : " (in place of \"" + ps::narrow(stored) +
                                                                   "\", not a language of the list)";
        WString key{};
        f_001b666c(gaddr(&key), store, 0, 0, sp);
        ps::write_text(root, kLanguage, key, sp);
        mended += utf8_of(kLanguage) + "=" + ps::narrow(key) + was;
        ps::free_text(key, sp);
    }
    ps::free_text(stored, sp);
}

// Gives each value a first start writes that the loaded profile lacks the first start's value;
// answers what was mended ("language=en, brightness=0.5"), empty when nothing was.
std::string mend_first_values(u32 store, u32 sp) {
    const DocCursor root = ps::root_of(store_at(store).profileDocument.ptr.obj, sp);
    std::string mended;
    const auto add = [&](const char16_t* key, const std::string& value) {
        mended += (mended.empty() ? "" : ", ") + utf8_of(key) + "=" + value;
    };
    mend_language(store, root, mended, sp);
    for (const FirstValue& v : kFirstValues) {
        if (ps::has_member(root, v.key, sp)) continue;
        switch (v.kind) {
            case Kind::Float:
                ps::write_float(root, v.key, v.value, sp);
                break;
            case Kind::Int:
                ps::write_int(root, v.key, s32(v.value), sp);
                break;
            case Kind::Bool:
                ps::write_bool(root, v.key, v.value != 0 ? 1 : 0, sp);
                break;
        }
        add(v.key, number_text(v.value));
    }
    // Subtitles start off for the languages of one tag, as the defaults set them.
    if (!ps::has_member(root, kSubtitles, sp)) {
        WString stored{};
        f_001b6504(gaddr(&stored), store, 0, 0, sp);
        const u32 entry =
            lo32(f_001b9c64(store + offsetof(ProfileStore, languages), gaddr(&stored), 0, 0, sp));
        ps::free_text(stored, sp);
        const bool on = !(entry && ps::is_text(ref<LanguageEntry>(entry).tag, kNoSubtitlesTag));
        ps::write_bool(root, kSubtitles, on ? 1 : 0, sp);
        add(kSubtitles, on ? "1" : "0");
    }
    return mended;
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
    const std::string mended = fresh ? "" : mend_first_values(r0, sp);
    if (!mended.empty())
        std::fprintf(stderr, "[SAVE] profile file=%s lacked what a first start writes; mended: %s\n",
                     savefiles::host_name(gaddr(&s.filePath), sp).c_str(), mended.c_str());
    // The slot files decide the in-use marks on every start (a profile one store behind, or one
    // read from its backup or made anew, does not know what they hold); a recovered or mended
    // profile is stored at once: the next start reads it, not the damaged or lacking file.
    if (!slotfiles::mend_marks(r0, sp) && (from == savefiles::Source::Backup || !mended.empty()))
        f_001bb934(r0, r0 + offsetof(ProfileStore, filePath), 0, 0, sp);
    const u8 front_end = u8(lo32(f_001b93c0(r0, 0, 0, 0, sp)));
    ps::write_bool(ps::root_of(s.profileDocument.ptr.obj, sp), kLastFrontEnd, front_end, sp);
    f_001adbd0(gaddr(&loaded), 0, 0, 0, sp);
    return ret(r0);
}
