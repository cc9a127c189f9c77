// The profile getters: settings and flags read from the profile document under fixed keys, each
// with the result it gives when the member is missing (a member that is there but does not
// convert reads as 0); the current save slot and its entry, the per-slot flags, the named flags,
// the records and the key list of the root, and the names of the named flags by id.
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/system/text/wstring_view.h"
#include "protos.h"

using namespace profilekeys;

namespace {

ProfileStore& store_at(u32 s) { return ref<ProfileStore>(s); }

// The root of the store's profile document (node -1 before the document is there).
DocCursor root(u32 store, u32 sp) { return ps::root_of(store_at(store).profileDocument.ptr.obj, sp); }

u32 slot_count(u32 store) {
    const ProfileStore& s = store_at(store);
    return (s.slots.end - s.slots.begin) / sizeof(SlotEntry);
}

u64 float_getter(u32 store, const char16_t* key, float absent, u32 sp) {
    const DocCursor r = root(store, sp);
    // One key, read in place, serves both the test and the read.
    WString k = wstring_view_of(key, sp);
    if (!ps::has_member(r, gaddr(&k), sp)) return retf(absent);
    return retf(ps::read_float(r, gaddr(&k), 0.0f, sp));
}
u64 int_getter(u32 store, const char16_t* key, s32 absent, u32 sp) {
    const DocCursor r = root(store, sp);
    WString k = wstring_view_of(key, sp);
    if (!ps::has_member(r, gaddr(&k), sp)) return ret(u32(absent));
    return ret(u32(ps::read_int(r, gaddr(&k), 0, sp)));
}
u64 bool_getter(u32 store, u32 key, bool absent, u32 sp) {
    const DocCursor r = root(store, sp);
    if (!ps::has_member(r, key, sp)) return ret(absent ? 1 : 0);
    return ret(ps::read_bool(r, key, false, sp) ? 1 : 0);
}
u64 bool_getter(u32 store, const char16_t* key, bool absent, u32 sp) {
    ps::Key k(key, sp);
    return bool_getter(store, k.addr(), absent, sp);
}

// The name group of a named-flag id.
u32 flag_group(s32 id) {
    const s32 c = kFlagIdBase;
    if (id <= c) {
        if (id >= c - 3) return 3;
        if (id < c - 11) return 0;
        if (id <= c - 8) return 1;
        return 2;
    }
    if (id > 827285) return 0;
    if (id >= 827282) return 6;
    if (id >= 827278) return 5;
    if (id >= 827258 && id <= 827261) return 4;
    return 0;
}

}  // namespace

// ---- typed settings ----

GUEST_FN(f_001b6d28) { return float_getter(r0, kBrightness, 0.0f, sp); }
GUEST_FN(f_001b6f64) { return float_getter(r0, kEffectsVolume, 1.0f, sp); }
GUEST_FN(f_001b7240) { return int_getter(r0, kControlScheme, 0, sp); }
GUEST_FN(f_001b747c) { return float_getter(r0, kLookSpeed, 1.0f, sp); }
GUEST_FN(f_001b76b8) { return float_getter(r0, kMusicVolume, 1.0f, sp); }

// Current save slot (store): the stored index, or -1 for none; an index that names no slot of
// the store (an edited or damaged profile) reads as none as well.
GUEST_FN(f_001b78f4) {
    const s32 i = s32(lo32(int_getter(r0, kCurrentSlot, -1, sp)));
    return ret(i >= 0 && u32(i) < slot_count(r0) ? u32(i) : u32(-1));
}

// Subtitles (store): when missing, on unless the stored language is the one without them.
GUEST_FN(f_001b7ed8) {
    WString language{};
    f_001b6504(gaddr(&language), r0, 0, 0, sp);
    const bool absent = !ps::is_text(language, kNoSubtitlesLanguage);
    ps::free_text(language, sp);
    return bool_getter(r0, kSubtitles, absent, sp);
}

GUEST_FN(f_001b81dc) { return bool_getter(r0, kVibration, true, sp); }
GUEST_FN(f_001b841c) { return bool_getter(r0, kCreditsSeen, false, sp); }
GUEST_FN(f_001b8658) { return bool_getter(r0, kStoryDone, false, sp); }
GUEST_FN(f_001b8894) { return bool_getter(r0, kHintShown, false, sp); }
GUEST_FN(f_001b8ad0) { return bool_getter(r0, kInvertLook, false, sp); }
GUEST_FN(f_001b8d0c) { return bool_getter(r0, kAutoAim, false, sp); }
GUEST_FN(f_001b8f48) { return bool_getter(r0, kLeftHanded, false, sp); }
// The front end's notice of a won game has been taken: the menu opens on it once.
GUEST_FN(f_001b9184) { return bool_getter(r0, kNoticeSeen, false, sp); }
GUEST_FN(f_001b93c0) { return bool_getter(r0, kFrontEndFirst, false, sp); }

// ---- the current slot ----

// Set the current slot (store, index): stored without saving.
GUEST_FN(f_001b63e4) {
    ps::write_int(root(r0, sp), kCurrentSlot, s32(r1), sp);
    return ret(r0);
}

// Stored language key (result, store): empty when missing.
GUEST_FN(f_001b6504) {
    ps::read_text(ref<WString>(r0), root(r1, sp), kLanguage, sp);
    return ret(r0);
}

// Current slot entry (store): the entry of the current slot; the first slot's when none is
// chosen.
GUEST_FN(f_001b7b30) {
    const s32 i = s32(lo32(f_001b78f4(r0, 0, 0, 0, sp)));
    return ret(store_at(r0).slots.begin + sizeof(SlotEntry) * u32(i < 0 ? 0 : i));
}

// Slot-in-use flag (store, slot number).
GUEST_FN(f_001b95fc) {
    WString key{};
    ps::format_text(key, kSlotInUseFormat, s32(r1), sp);
    const u64 result = bool_getter(r0, gaddr(&key), false, sp);
    ps::free_text(key, sp);
    return result;
}

// Named flag (store, name): the flag of the name's node in the named-flags node; nothing is
// made when the node or the name is missing.
GUEST_FN(f_001b9924) {
    const DocCursor r = root(r0, sp);
    if (!ps::has_member(r, kNamedFlags, sp)) return ret(0);
    const DocCursor flags = ps::child(r, kNamedFlags, sp);
    if (!ps::has_member(flags, r1, sp)) return ret(0);
    const DocCursor named = ps::child(flags, r1, sp);
    return ret(ps::read_bool(named, kNamedFlag, false, sp) ? 1 : 0);
}

// Record cursor (result, store, name): the named child of the records node, or a cleared cursor.
GUEST_FN(f_001b6724) {
    const DocCursor r = root(r1, sp);
    if (ps::has_member(r, kRecords, sp)) {
        const DocCursor records = ps::child(r, kRecords, sp);
        ref<DocCursor>(r0) = ps::child(records, r2, sp);
    } else {
        f_0033bc30(r0, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Key list text (result, store, index): the key at the index of the root's record list, or an
// empty text (also for an index past the list).
GUEST_FN(f_001b6918) {
    const DocCursor r = root(r1, sp);
    if (!ps::has_member(r, kRecordList, sp)) {
        ps::make_text(ref<WString>(r0), u"", sp);
        return ret(r0);
    }
    const DocCursor list = ps::child(r, kRecordList, sp);
    if (r2 >= lo32(f_0033bef0(gaddr(&list), 0, 0, 0, sp))) {
        ps::make_text(ref<WString>(r0), u"", sp);
        return ret(r0);
    }
    DocCursor element{0, -1, -1, 0};
    f_0033bf5c(gaddr(&element), gaddr(&list), r2, 0, sp);
    f_0033bbb8(r0, gaddr(&element), 0, 0, sp);
    return ret(r0);
}

// Key list count (store).
GUEST_FN(f_001b6b4c) {
    const DocCursor r = root(r0, sp);
    if (!ps::has_member(r, kRecordList, sp)) return ret(0);
    const DocCursor list = ps::child(r, kRecordList, sp);
    return ret(lo32(f_0033bef0(gaddr(&list), 0, 0, 0, sp)));
}

// ---- named flags by id ----

GUEST_FN(f_001b57d8) { return ret(gaddr(kFlagNames[flag_group(s32(r0))]), r1); }

// Prefix test (id): whether the id's name begins with the prefix.
GUEST_FN(f_001b7b4c) {
    WString name{};
    ps::make_text(name, kFlagNames[flag_group(s32(r0))], sp);
    const u32 n = ps::literal_units(kFlagPrefix);
    bool match = wstring_length(name) >= n;
    for (u32 i = 0; match && i < n; i++) match = ref<u16>(name.begin + 2 * i) == kFlagPrefix[i];
    ps::free_text(name, sp);
    return ret(match ? 1 : 0);
}
