// The profile setters: each changes a setting or flag of the profile document under its fixed
// key (keeping the member's type when it can hold the value) and saves the profile and the
// progress at once. Also the default settings and the format number.
#include "game/audio/sound/sound_manager.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "protos.h"

using namespace profilekeys;

namespace {

ProfileStore& store_at(u32 s) { return ref<ProfileStore>(s); }
DocCursor root(u32 store, u32 sp) { return ps::root_of(store_at(store).profileDocument.ptr.obj, sp); }

void save(u32 store, u32 sp) { f_001bb934(store, store + offsetof(ProfileStore, filePath), 0, 0, sp); }

void set_bool(u32 store, const char16_t* key, u8 value, u32 sp) {
    ps::write_bool(root(store, sp), key, value, sp);
    save(store, sp);
}
void set_float(u32 store, const char16_t* key, float value, u32 sp) {
    ps::write_float(root(store, sp), key, value, sp);
    save(store, sp);
}

void set_category_volume(const char* category, float value, u32 sp) {
    const u32 manager = lo32(f_001c97e8(0, 0, 0, 0, sp));
    f_001c8970(manager, gaddr(category), fbits(value), 0, sp);
}

u32 slot_count(u32 store) {
    const ProfileStore& s = store_at(store);
    return (s.slots.end - s.slots.begin) / sizeof(SlotEntry);
}

}  // namespace

// Language (store, key text).
GUEST_FN(f_001bbb64) {
    ps::write_text(root(r0, sp), kLanguage, ref<WString>(r1), sp);
    save(r0, sp);
    return ret(r0);
}

// Language by position (store, position in the language list); a position past the list
// changes nothing.
GUEST_FN(f_001bbc90) {
    const u32 entry = lo32(f_001b58c8(r0, r1, 0, 0, sp));
    if (entry) f_001bbb64(r0, entry + offsetof(LanguageEntry, key), 0, 0, sp);
    return ret(r0);
}

// Named flag (store, name, flag): the named-flags node and the name's node are made when missing.
GUEST_FN(f_001bbca0) {
    const DocCursor r = root(r0, sp);
    DocCursor flags = ps::child(r, kNamedFlags, sp);
    if (!ps::valid(flags)) {
        flags = ps::new_node(r.document, sp);
        ps::write_node_ref(r, kNamedFlags, flags, sp);
    }
    DocCursor named = ps::child(flags, r1, sp);
    if (!ps::valid(named)) {
        named = ps::new_node(r.document, sp);
        ps::write_node_ref(flags, r1, named, sp);
    }
    ps::write_bool(named, kNamedFlag, u8(r2), sp);
    save(r0, sp);
    return ret(r0);
}

GUEST_FN(f_001bc060) {
    set_float(r0, kLookSpeed, asf(r1), sp);
    return ret(r0);
}
GUEST_FN(f_001bc190) {
    set_bool(r0, kHintShown, u8(r1), sp);
    return ret(r0);
}
GUEST_FN(f_001bc2c0) {
    set_bool(r0, kInvertLook, u8(r1), sp);
    return ret(r0);
}
GUEST_FN(f_001bc3f0) {
    set_bool(r0, kAutoAim, u8(r1), sp);
    return ret(r0);
}
GUEST_FN(f_001bc520) {
    set_bool(r0, kLeftHanded, u8(r1), sp);
    return ret(r0);
}
GUEST_FN(f_001bc650) {
    ps::write_int(root(r0, sp), kControlScheme, s32(r1), sp);
    save(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001bc784) {
    set_bool(r0, kSubtitles, u8(r1), sp);
    return ret(r0);
}
GUEST_FN(f_001bc8b4) {
    set_bool(r0, kVibration, u8(r1), sp);
    return ret(r0);
}
GUEST_FN(f_001bc9e4) {
    set_float(r0, kBrightness, asf(r1), sp);
    return ret(r0);
}

// Effects volume (store, volume): the sound manager's category first.
GUEST_FN(f_001bcb14) {
    set_category_volume(sound::kEffectsCategory, asf(r1), sp);
    set_float(r0, kEffectsVolume, asf(r1), sp);
    return ret(r0);
}

// Music volume (store, volume): music and ambience; the effects keep their own level.
GUEST_FN(f_001bcc5c) {
    set_category_volume(sound::kMusicCategory, asf(r1), sp);
    set_category_volume(sound::kAmbientCategory, asf(r1), sp);
    set_float(r0, kMusicVolume, asf(r1), sp);
    return ret(r0);
}

GUEST_FN(f_001bcdc0) {
    set_bool(r0, kCreditsSeen, 1, sp);
    return ret(r0);
}
GUEST_FN(f_001bcef4) {
    set_bool(r0, kFrontEndFirst, 0, sp);
    return ret(r0);
}

// Story done (store): vibration off first (a save of its own), then the flag.
GUEST_FN(f_001bd028) {
    f_001bc8b4(r0, 0, 0, 0, sp);
    set_bool(r0, kStoryDone, 1, sp);
    return ret(r0);
}

// Tutorial done (store): two flags, one save.
GUEST_FN(f_001bd164) {
    const DocCursor r = root(r0, sp);
    ps::write_bool(r, kTutorialDone, 1, sp);
    ps::write_bool(r, kHelpOn, 0, sp);
    save(r0, sp);
    return ret(r0);
}

// The notice's OK: the flag the front end's first page tests, so the notice is shown once.
GUEST_FN(f_001bd398) {
    set_bool(r0, kNoticeSeen, 1, sp);
    return ret(r0);
}

// Slot in use (store, slot number, flag).
GUEST_FN(f_001bd4cc) {
    ps::write_slot_mark(r0, s32(r1), u8(r2), sp);
    save(r0, sp);
    return ret(r0);
}

// Started once (store): the flag, and the current slot marked in use (when a slot is chosen),
// one save.
GUEST_FN(f_001bd5cc) {
    ps::write_bool(root(r0, sp), kStartedOnce, 1, sp);
    const s32 slot = s32(lo32(f_001b78f4(r0, 0, 0, 0, sp)));
    if (slot != -1) ps::write_slot_mark(r0, slot, 1, sp);
    save(r0, sp);
    return ret(r0);
}

// Free a slot (store, slot number): the slot is erased and its in-use flag cleared. A number
// that names no slot changes nothing.
GUEST_FN(f_001bd7d8) {
    if (r1 >= slot_count(r0)) return ret(r0);
    SharedPtr slot{};
    ps::share(slot, ref<SlotEntry>(lo32(f_001b57c8(r0, r1, 0, 0, sp))).ptr);
    f_001b406c(slot.obj, 0, 0, 0, sp);
    ps::write_slot_mark(r0, s32(r1), 0, sp);
    save(r0, sp);
    ps::release(slot, nullptr, sp);
    return ret(r0);
}

// Default settings (store).
GUEST_FN(f_001bd924) {
    f_001bb3c0(0, 0, 0, 0, sp);
    const DocCursor r = root(r0, sp);
    WString key{};
    f_001b666c(gaddr(&key), r0, 0, 0, sp);
    ps::write_text(r, kLanguage, key, sp);
    ps::free_text(key, sp);
    ps::write_int(r, kIntegerDefault, 0, sp);

    WString stored{};
    f_001b6504(gaddr(&stored), r0, 0, 0, sp);
    const u32 entry = lo32(f_001b9c64(r0 + offsetof(ProfileStore, languages), gaddr(&stored), 0, 0, sp));
    ps::free_text(stored, sp);
    const bool subtitles = !(entry && ps::is_text(ref<LanguageEntry>(entry).tag, kNoSubtitlesTag));
    f_001bc784(r0, subtitles ? 1 : 0, 0, 0, sp);
    f_001bc8b4(r0, 1, 0, 0, sp);

    set_bool(r0, kCameraShake, 0, sp);
    ps::write_int(root(r0, sp), kControlScheme, 0, sp);
    save(r0, sp);
    set_category_volume(sound::kMusicCategory, kDefaultMusicVolume, sp);
    set_category_volume(sound::kAmbientCategory, kDefaultMusicVolume, sp);
    set_float(r0, kMusicVolume, kDefaultMusicVolume, sp);
    set_category_volume(sound::kEffectsCategory, kDefaultEffectsVolume, sp);
    set_float(r0, kEffectsVolume, kDefaultEffectsVolume, sp);
    set_float(r0, kBrightness, kDefaultBrightness, sp);
    set_bool(r0, kInvertLook, 0, sp);
    set_bool(r0, kAutoAim, 0, sp);
    return ret(r0);
}

// Format number (store): stored and saved, then the default settings.
GUEST_FN(f_001be4ac) {
    f_001bb3c0(0, 0, 0, 0, sp);
    set_float(r0, kFormatNumber, kFormatNumberValue, sp);
    f_001bd924(r0, 0, 0, 0, sp);
    return ret(r0);
}
