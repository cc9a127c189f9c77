// The profile store's language table (a hash map from key to {label, tag, key} with the order
// of addition kept beside it), the store's two vectors, and the small string and block
// routines that live beside them.
#include <cstring>

#include "game/gamedata/profile_hash_map.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

constexpr u32 NEXT = offsetof(LanguageNode, next);
constexpr u32 ENTRY = offsetof(LanguageNode, entry);
constexpr gdmap::HashConstants H = gdmap::kLanguageHash;

struct InsertResult {
    u32 node;
    u32 bucket;
    u8 inserted;
};

// The value an insert copies: the key and the entry's three texts.
struct LanguageValue {
    WString key;
    LanguageEntry entry;
};
static_assert(sizeof(LanguageValue) == 80);

HashMap& map_at(u32 m) { return ref<HashMap>(m); }
ProfileStore& store_at(u32 s) { return ref<ProfileStore>(s); }

void free_if_owned(WString& s, u32 sp) {
    if (wstring_owns(s)) f_00348290(gaddr(&s.alloc), s.begin, s.cap_end - s.begin, 0, sp);
}

// Inserts a pointer at the end of a vector (the common case in place, else through the vector's
// growth).
void push_pointer(PlainVector& v, u32 value, u32 sp) {
    if (v.end < v.cap) {
        ref<u32>(v.end) = value;
        v.end += 4;
    } else {
        f_001b6114(gaddr(&v), v.end, gaddr(&value), 0, sp);
    }
}

u32 order_count(const ProfileStore& s) { return (s.languageOrder.end - s.languageOrder.begin) / 4; }

// The three static inline strings and their registration.
InlineWString16 g_static_strings[3];

}  // namespace

// ---- the map ----

// Find (result iterator, map, key): the key's node, or the end iterator.
GUEST_FN(f_001b6044) {
    ref<HashIterator>(r0) = gdmap::find_iterator(map_at(r1), ref<WString>(r2), NEXT, H);
    return ret(r0);
}

// Insert unique (result {node, bucket, inserted}, map, value): a copy of the value unless the
// key is there; a failed allocation inserts nothing (node 0).
GUEST_FN(f_001b6224) {
    HashMap& m = map_at(r1);
    const LanguageValue& v = ref<LanguageValue>(r2);
    auto& out = ref<InsertResult>(r0);
    u32 bucket = 0;
    if (const u32 found = gdmap::find(m, v.key, NEXT, H, &bucket)) {
        out = {found, bucket, 0};
        return ret(r0);
    }
    const u32 grow = gdmap::growth(m, sp);
    const u32 node = lo32(f_001b5b14(0, sizeof(LanguageNode), 0, 0, sp));
    if (!node) {
        out = {0, bucket, 0};
        return ret(r0);
    }
    LanguageNode& n = ref<LanguageNode>(node);
    f_0006077c(gaddr(&n.key), gaddr(&v.key), 0, 0, sp);
    f_0006077c(gaddr(&n.entry.label), gaddr(&v.entry.label), 0, 0, sp);
    f_0006077c(gaddr(&n.entry.tag), gaddr(&v.entry.tag), 0, 0, sp);
    f_0006077c(gaddr(&n.entry.key), gaddr(&v.entry.key), 0, 0, sp);
    n.next = 0;
    if (grow) f_001b5970(r1, grow, 0, 0, sp);
    if (m.buckets == gdmap::empty_buckets()) {  // no bucket array could be made
        for (WString* s : {&n.entry.key, &n.entry.tag, &n.entry.label, &n.key}) free_if_owned(*s, sp);
        f_0027e644(node, 0, 0, 0, sp);
        out = {0, bucket, 0};
        return ret(r0);
    }
    out = {node, gdmap::push(m, node, NEXT, H), 1};
    return ret(r0);
}

// Rehash (map, bucket count).
GUEST_FN(f_001b5970) {
    gdmap::rehash(map_at(r0), r1, NEXT, H, sp);
    return ret(r0);
}

// Tear down (map): every node and the bucket array (the map's destruction).
GUEST_FN(f_001b5ea0) {
    HashMap& m = map_at(r0);
    for (u32 i = 0; i < m.bucketCount; i++) {
        u32& head = ref<u32>(m.buckets + 4 * i);
        for (u32 n = head; n;) {
            LanguageNode& node = ref<LanguageNode>(n);
            const u32 next = node.next;
            for (WString* s : {&node.entry.key, &node.entry.tag, &node.entry.label, &node.key})
                free_if_owned(*s, sp);
            f_0027e644(n, 0, 0, 0, sp);
            n = next;
        }
        head = 0;
    }
    m.elementCount = 0;
    if (m.bucketCount > 1) f_0027e644(m.buckets, 0, 0, 0, sp);
    return ret(r0);
}

// Get or insert (map, key): the key's entry, inserted with three empty texts when absent; 0
// when it could not be inserted.
GUEST_FN(f_001b9c64) {
    HashMap& m = map_at(r0);
    if (const u32 found = gdmap::find(m, ref<WString>(r1), NEXT, H, nullptr)) return ret(found + ENTRY);
    LanguageValue v{};
    ps::copy_text(v.key, ref<WString>(r1), sp);
    for (WString* s : {&v.entry.label, &v.entry.tag, &v.entry.key}) ps::make_text(*s, u"", sp);
    InsertResult result{};
    f_001b6224(gaddr(&result), r0, gaddr(&v), 0, sp);
    for (WString* s : {&v.entry.key, &v.entry.tag, &v.entry.label, &v.key}) ps::free_text(*s, sp);
    return ret(result.node ? result.node + ENTRY : 0);
}

// ---- the language table ----

// Add a language (store, label, tag, key): the key's entry takes the texts and is appended to
// the order list (a second time when the key was there already).
GUEST_FN(f_001b9f24) {
    ProfileStore& s = store_at(r0);
    WString label{}, tag{}, key{};
    ps::copy_text(label, ref<WString>(r1), sp);
    ps::copy_text(tag, ref<WString>(r2), sp);
    ps::copy_text(key, ref<WString>(r3), sp);
    const u32 languages = r0 + offsetof(ProfileStore, languages);
    if (const u32 e = lo32(f_001b9c64(languages, gaddr(&key), 0, 0, sp))) {
        LanguageEntry& entry = ref<LanguageEntry>(e);
        ps::assign_text(entry.label, label, sp);
        ps::assign_text(entry.tag, tag, sp);
        ps::assign_text(entry.key, key, sp);
        push_pointer(s.languageOrder, lo32(f_001b9c64(languages, gaddr(&key), 0, 0, sp)), sp);
    }
    for (WString* t : {&key, &tag, &label}) ps::free_text(*t, sp);
    return ret(r0);
}

// Default languages (store): the eight entries, in list order.
GUEST_FN(f_001ba0d8) {
    for (const profilekeys::Language& l : profilekeys::kLanguages) {
        WString label{}, tag{}, key{};
        ps::make_text(label, l.label, sp);
        ps::make_text(tag, l.tag, sp);
        ps::make_text(key, l.key, sp);
        f_001b9f24(r0, gaddr(&label), gaddr(&tag), gaddr(&key), sp);
        for (WString* t : {&key, &tag, &label}) ps::free_text(*t, sp);
    }
    return ret(r0);
}

// Chosen tag (result, store): the tag of the stored language's entry (empty for a key the table
// does not have).
GUEST_FN(f_001bb330) {
    WString key{};
    f_001b6504(gaddr(&key), r1, 0, 0, sp);
    const u32 e = lo32(f_001b9c64(r1 + offsetof(ProfileStore, languages), gaddr(&key), 0, 0, sp));
    if (e)
        ps::copy_text(ref<WString>(r0), ref<LanguageEntry>(e).tag, sp);
    else
        ps::make_text(ref<WString>(r0), u"", sp);
    ps::free_text(key, sp);
    return ret(r0);
}

// Default key (result, store): the platform's language when it is a listed key, else the
// default key.
GUEST_FN(f_001b666c) {
    WString& out = ref<WString>(r0);
    out = WString{};
    f_00348210(gaddr(&out.alloc), 0, 0, 0, sp);
    out.begin = out.end = wstring_empty_addr();
    out.cap_end = wstring_empty_addr() + 2;
    f_00373548(r0, lo32(f_00373780(0, 0, 0, 0, sp)), 0, 0, sp);
    if (s32(lo32(f_001b5fc4(r1, r0, 0, 0, sp))) != -1) return ret(r0);
    if (out.end != out.begin) {
        ref<u16>(out.begin) = 0;
        out.end = out.begin;
    }
    const char16_t* d = profilekeys::kDefaultLanguage;
    f_00046f84(r0, gaddr(d), gaddr(d + ps::literal_units(d)), 0, sp);
    return ret(r0);
}

// Index of a key (store, text): its position in the order list, or -1.
GUEST_FN(f_001b5fc4) {
    const ProfileStore& s = store_at(r0);
    const WString& text = ref<WString>(r1);
    for (u32 i = 0; i < order_count(s); i++)
        if (gdmap::same_key(ref<LanguageEntry>(ref<u32>(s.languageOrder.begin + 4 * i)).key, text))
            return ret(i);
    return ret(u32(-1));
}

// Language count (store): the number of positions the order list holds, which is what callers
// index with the next operation (the map can hold entries the list does not).
GUEST_FN(f_001b58c0) { return ret(order_count(store_at(r0))); }

// Language at (store, position): the entry, or 0 past the list's end.
GUEST_FN(f_001b58c8) {
    const ProfileStore& s = store_at(r0);
    return ret(r1 < order_count(s) ? ref<u32>(s.languageOrder.begin + 4 * r1) : 0);
}

// ---- the store's vectors ----

// Pointer vector insert (vector, position, pointer to the value).
GUEST_FN(f_001b6114) {
    PlainVector& v = ref<PlainVector>(r0);
    const u32 value = ref<u32>(r2);
    const u32 pos = r1;
    if (v.end != v.cap) {
        std::memmove(ptr<void>(pos + 4), ptr<void>(pos), v.end - pos);
        ref<u32>(pos) = value;
        v.end += 4;
        return ret(r0);
    }
    const u32 count = (v.end - v.begin) / 4;
    const u32 grown = count ? 2 * count : 1;
    const u32 storage = lo32(f_001b5b14(0, 4 * grown, 0, 0, sp));
    if (!storage) return ret(r0);
    const u32 head = pos - v.begin, tail = v.end - pos;
    if (head) std::memcpy(ptr<void>(storage), ptr<void>(v.begin), head);
    ref<u32>(storage + head) = value;
    if (tail) std::memcpy(ptr<void>(storage + head + 4), ptr<void>(pos), tail);
    if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
    v.begin = storage;
    v.end = storage + head + 4 + tail;
    v.cap = storage + 4 * grown;
    return ret(r0);
}

// Slot vector insert (vector, position, SlotEntry): copies take a reference, the old storage's
// entries are released; entries moved within the storage are reassigned.
GUEST_FN(f_001b5b44) {
    PlainVector& v = ref<PlainVector>(r0);
    SlotEntry value{};
    ps::share(value.ptr, ref<SlotEntry>(r2).ptr);
    const u32 pos = r1;
    auto release_slot = [&](SharedPtr& p) { ps::release(p, nullptr, sp); };
    if (v.end != v.cap) {
        ref<SlotEntry>(v.end) = SlotEntry{};
        for (u32 at = v.end; at > pos; at -= sizeof(SlotEntry))
            ps::assign_shared(ref<SlotEntry>(at).ptr, ref<SlotEntry>(at - sizeof(SlotEntry)).ptr, nullptr,
                              sp);
        ps::assign_shared(ref<SlotEntry>(pos).ptr, value.ptr, nullptr, sp);
        v.end += sizeof(SlotEntry);
        release_slot(value.ptr);
        return ret(r0);
    }
    const u32 count = (v.end - v.begin) / sizeof(SlotEntry);
    const u32 grown = count ? 2 * count : 1;
    const u32 storage = lo32(f_001b5b14(0, sizeof(SlotEntry) * grown, 0, 0, sp));
    if (!storage) {
        release_slot(value.ptr);
        return ret(r0);
    }
    u32 out = storage;
    auto put = [&](const SlotEntry& e) {
        ref<SlotEntry>(out) = SlotEntry{};
        ps::share(ref<SlotEntry>(out).ptr, e.ptr);
        out += sizeof(SlotEntry);
    };
    for (u32 at = v.begin; at < pos; at += sizeof(SlotEntry)) put(ref<SlotEntry>(at));
    put(value);
    for (u32 at = pos; at < v.end; at += sizeof(SlotEntry)) put(ref<SlotEntry>(at));
    for (u32 at = v.begin; at < v.end; at += sizeof(SlotEntry)) release_slot(ref<SlotEntry>(at).ptr);
    if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
    v.begin = storage;
    v.end = out;
    v.cap = storage + sizeof(SlotEntry) * grown;
    release_slot(value.ptr);
    return ret(r0);
}

// Container allocate (allocator object, bytes): global operator new.
GUEST_FN(f_001b5b14) { return f_0027e7c4(r1, 0, 0, 0, sp); }

// ---- inline strings ----

GUEST_FN(f_001b58d4) {
    InlineWString16& s = ref<InlineWString16>(r0);
    const u32 buffer = gaddr(s.storage);
    s.begin = s.end = s.storage_ptr = buffer;
    s.cap = r0 + sizeof(InlineWString16);
    s.storage[0] = 0;
    return ret(r0);
}
GUEST_FN(f_001b592c) {
    InlineWString16& s = ref<InlineWString16>(r0);
    if (s.begin && s.begin != s.storage_ptr && s.cap - s.begin >= 4) f_0027e644(s.begin, 0, 0, 0, sp);
    return ret(r0);
}

// The routine registered for the static strings' destruction.
extern u32 vt_InlineStringDestroy[1];
GUEST_TABLE(vt_InlineStringDestroy, f_001b592c);

// Static strings (): the three inline strings, each registered for destruction at exit (the
// registrations are accepted and never run).
GUEST_INIT(f_001b5a98);
GUEST_FN(f_001b5a98) {
    for (InlineWString16& s : g_static_strings) {
        f_001b58d4(gaddr(&s), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&s), vt_InlineStringDestroy[0], data_object("__dso_handle"), 0, sp);
    }
    return ret(0);
}

// ---- small operations reached through tables ----

GUEST_FN(f_001b58f8) { return ret(r0, r1); }

// Reset held object (owner, a, b): the object at owner +16 is deleted through its slot 1.
GUEST_FN(f_001b58fc) {
    const u32 object = ref<u32>(r0 + 16);
    if (object) vcall(object, 1, r1, r2, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

GUEST_FN(f_001b5a84) {
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
