// Values derived from a level's record by fixed rules: its base scene name, tint colour, sound
// definition document, shared resource name, and what the count entries of the next level add to
// or remove from those of the current one. A name without a record gives the neutral answer (an
// empty name, white, no count entries) instead of reading a record that does not exist.
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/level_registry_layout.h"
#include "protos.h"

using namespace levelkeys;

namespace {

constexpr u16 DOT = u'.';
constexpr u32 TINT_DEFAULT = 0xFFFFFFFFu;
constexpr u32 kTints[9] = {0xFFFFF4E0u, 0xFFE0FFF5u, 0xFFDDF1FFu, 0xFFD9EEFFu, 0xFFDDFFF8u,
                           0xFFD7FFF3u, 0xFFABF4FFu, 0xFFDEFFDDu, 0xFFFEF6FFu};

// Caller-owned list of count entries: {begin, end, capacity end} on the global heap.
struct EntryList {
    u32 begin, end, cap;
};

u32 find_record(u32 registry, u32 name, u32 sp) {
    const s32 at = s32(lo32(f_00107e8c(registry, name, 0, 0, sp)));
    return at < 0 ? 0 : gd::slot_object(ref<NamedRegistry>(registry).records, u32(at));
}

bool contains(const WString& text, const char16_t* part) {
    const u32 found = lo32(f_00042e54(text.begin, text.end, gaddr(part), gaddr(part + gd::length(part)), 0));
    return found != text.end || gd::length(part) == 0;
}

// ---- count entries ----

bool same_entry(const LevelCountEntry& a, const LevelCountEntry& b) {
    return gd::equals(a.firstName, b.firstName) && gd::equals(a.secondName, b.secondName);
}

void empty_list(EntryList& l, u32 sp) {
    for (u32 e = l.begin; e < l.end; e += sizeof(LevelCountEntry)) {
        gd::free_string(ref<LevelCountEntry>(e).firstName, sp);
        gd::free_string(ref<LevelCountEntry>(e).secondName, sp);
    }
    l.end = l.begin;
}

// Appends {names of q, count, flags of q}; a full list doubles (one entry when empty).
void append(EntryList& l, const LevelCountEntry& q, s32 count, u32 sp) {
    if (l.end == l.cap) {
        const u32 n = (l.end - l.begin) / sizeof(LevelCountEntry), grown = n ? 2 * n : 1;
        const u32 fresh = lo32(f_0027e7c4(grown * sizeof(LevelCountEntry), 0, 0, 0, sp));
        if (!fresh) return;
        for (u32 i = 0; i < n; i++)
            ref<LevelCountEntry>(fresh + 48 * i) = ref<LevelCountEntry>(l.begin + 48 * i);
        if (l.begin) gd::free_block(l.begin, sp);
        l.begin = fresh;
        l.end = fresh + n * sizeof(LevelCountEntry);
        l.cap = fresh + grown * sizeof(LevelCountEntry);
    }
    auto& e = ref<LevelCountEntry>(l.end);
    gd::copy_string(e.firstName, q.firstName, sp);
    gd::copy_string(e.secondName, q.secondName, sp);
    e.count = count;
    e.flags = q.flags;
    l.end += sizeof(LevelCountEntry);
}

struct Entries {
    u32 begin = 0, end = 0;
    explicit Entries(u32 record) {
        if (!record) return;
        begin = ref<LevelRecord>(record).countEntries.begin;
        end = ref<LevelRecord>(record).countEntries.end;
    }
    // The first entry that is the same entry as q; 0 when none.
    u32 find(const LevelCountEntry& q) const {
        for (u32 e = begin; e < end; e += sizeof(LevelCountEntry))
            if (same_entry(ref<LevelCountEntry>(e), q)) return e;
        return 0;
    }
};

}  // namespace

// Base scene name (result string, registry, level name): the scene file up to its first "."; empty
// when the scene file is empty or starts with ".".
GUEST_FN(f_00108034) {
    auto& out = ref<WString>(r0);
    const u32 record = find_record(r1, r2, sp);
    if (!record) {
        gd::empty_string(out, sp);
        return ret(r0);
    }
    const WString& s = ref<LevelRecord>(record).sceneFile;
    u32 end = s.begin;
    if (s.begin != s.end && ref<u16>(s.begin) != DOT) {
        end = s.begin + 2;
        while (end != s.end && ref<u16>(end) != DOT) end += 2;
    }
    gd::make_range(out, s.begin, end, s, sp);
    return ret(r0);
}

// Tint colour (registry, level name): the colour of the first fixed scene name equal to the base
// scene name, white for none.
GUEST_FN(f_001080f4) {
    WString base{};
    f_00108034(gaddr(&base), r0, r1, 0, sp);
    u32 tint = TINT_DEFAULT;
    for (u32 i = 0; i < 9; i++)
        if (gd::equals(base, kTintScenes[i])) {
            tint = kTints[i];
            break;
        }
    gd::free_string(base, sp);
    return ret(tint);
}

// Sound definition document name (result, registry, level name): prefix, base scene name, suffix.
// (A base scene name holds no "." at all, so the name stays in the prefix's folder.)
GUEST_FN(f_00109158) {
    WString base{}, head{};
    f_00108034(gaddr(&base), r1, r2, 0, sp);
    f_0005cbd8(gaddr(&head), gaddr(kSoundDocumentPrefix), gaddr(&base), 0, sp);
    f_0005ca3c(r0, gaddr(&head), gaddr(kSoundDocumentSuffix), 0, sp);
    gd::free_string(head, sp);
    gd::free_string(base, sp);
    return ret(r0);
}

// Shared resource name (result, registry, level name): a fixed name when the base scene name holds
// one of the two marks, else prefix, base scene name, suffix.
GUEST_FN(f_0010c078) {
    WString base{};
    f_00108034(gaddr(&base), r1, r2, 0, sp);
    if (contains(base, kResourceMarks[0])) {
        gd::make_string(ref<WString>(r0), kResourceFixed[0], sp);
    } else if (contains(base, kResourceMarks[1])) {
        gd::make_string(ref<WString>(r0), kResourceFixed[1], sp);
    } else {
        WString head{};
        f_0005cbd8(gaddr(&head), gaddr(kResourcePrefix), gaddr(&base), 0, sp);
        f_0005ca3c(r0, gaddr(&head), gaddr(kResourceSuffix), 0, sp);
        gd::free_string(head, sp);
    }
    gd::free_string(base, sp);
    return ret(r0);
}

// Count-entry difference (registry, current level A, next level B, addition list; stack: removal
// list): what B needs beyond A, and what A holds that B needs less of or not at all.
GUEST_FN(f_0010c5ec) {
    auto& added = ref<EntryList>(r3);
    auto& removed = ref<EntryList>(stack_arg(sp, 0));
    empty_list(added, sp);
    empty_list(removed, sp);
    const WString& a_name = ref<WString>(r1);
    const WString& b_name = ref<WString>(r2);
    const Entries a(wstring_length(a_name) ? find_record(r0, r1, sp) : 0);
    const Entries b(wstring_length(b_name) ? find_record(r0, r2, sp) : 0);
    if (wstring_length(a_name) == 0) {
        for (u32 q = b.begin; q < b.end; q += sizeof(LevelCountEntry))
            append(added, ref<LevelCountEntry>(q), ref<LevelCountEntry>(q).count, sp);
        return 0;
    }
    if (wstring_length(b_name) == 0) {
        for (u32 r = a.begin; r < a.end; r += sizeof(LevelCountEntry))
            append(removed, ref<LevelCountEntry>(r), ref<LevelCountEntry>(r).count, sp);
        return 0;
    }
    for (u32 q = b.begin; q < b.end; q += sizeof(LevelCountEntry)) {
        const auto& next = ref<LevelCountEntry>(q);
        const u32 match = a.find(next);
        if (!match)
            append(added, next, next.count, sp);
        else if (ref<LevelCountEntry>(match).count < next.count)
            append(added, next, next.count - ref<LevelCountEntry>(match).count, sp);
        else
            append(removed, next, ref<LevelCountEntry>(match).count - next.count, sp);
    }
    for (u32 r = a.begin; r < a.end; r += sizeof(LevelCountEntry))
        if (!b.find(ref<LevelCountEntry>(r)))
            append(removed, ref<LevelCountEntry>(r), ref<LevelCountEntry>(r).count, sp);
    return 0;
}
