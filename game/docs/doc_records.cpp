// Records of a data document: addressing a record of one of the five pools (loaded part or
// growth part) and a node's data in the heap, the key table with its hash cache, the name table,
// finding structure types and named arrays by name, and the size, alignment and stride of values
// with the initialisation of fresh structure instances and array elements.
#include <cstring>

#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

// Node header sizes of the kinds structure, map and array; the other kinds have none.
constexpr u32 kHeaderSizes[3] = {2, 4, 8};

// Value sizes of the type codes 1 to 20 (14 and 16 depend on their extra).
constexpr u32 kValueSizes[21] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 1, 4, 8, 2, 2, 0, 4, 0, 4, 4, 4, 2};

// A structure nested deeper than this is a loop in a malformed file: it counts as empty.
constexpr u32 MAX_NESTING = 32;

// Member visits one size, alignment or initialisation may make. Structures of a malformed file can
// name themselves or each other many times over, which would take exponential time within the
// nesting limit; past the budget such a structure counts as empty (sound documents stay far below).
constexpr u32 MEMBER_BUDGET = 1u << 16;
thread_local u32 t_budget = 0;
thread_local u32 t_entries = 0;
struct Budget {
    Budget() {
        if (t_entries++ == 0) t_budget = MEMBER_BUDGET;
    }
    ~Budget() { --t_entries; }
    static void refill() {
        if (t_entries == 1) t_budget = MEMBER_BUDGET;
    }
};
bool spend() {
    if (t_budget == 0) return false;
    --t_budget;
    return true;
}

// The text of a key index the table does not have.
constexpr char16_t kBadKeyText[] = u"<no key>";
constexpr char kBadKeyAllocatorName[] = "DocKeyText";

// Bytes of one entry of the name table and the other word vectors.
constexpr u32 WORD = 4;

DataDocument& doc(u32 d) { return ref<DataDocument>(d); }

u32 record(const DocPool& p, s32 i, u32 size) {
    return i < p.count ? p.base + u32(i) * size : p.growth_begin + u32(i - p.count) * size;
}
s32 total(const DocPool& p) { return p.count + p.growth_count; }
bool valid(const DocPool& p, s32 i) { return i >= 0 && i < total(p); }

u32 key_count(const DocVector& keys) { return (keys.end - keys.begin) / sizeof(WString); }

// The same 2n bytes at x and y; short runs are compared four bytes at a time in line.
[[gnu::always_inline]] inline bool same_units(const u8* x, const u8* y, u32 n) {
    const u32 bytes = 2 * n;
    u32 i = 0;
    for (; i + 4 <= bytes; i += 4) {
        u32 u, v;
        std::memcpy(&u, x + i, 4);
        std::memcpy(&v, y + i, 4);
        if (u != v) return false;
    }
    if (i == bytes) return true;
    u16 u, v;
    std::memcpy(&u, x + i, 2);
    std::memcpy(&v, y + i, 2);
    return u == v;
}

// Key a equals key b of n units (n is b's length): same length, same units. An empty key may have
// no storage at all (a null range): it equals any other empty key. A byte left over by an odd
// byte length of a is compared too.
[[gnu::always_inline]] inline bool same_key(const WString& a, const WString& b, u32 n) {
    if (wstring_length(a) != n) return false;
    if (n == 0) return true;
    const u8* x = ptr<u8>(a.begin);
    const u8* y = ptr<u8>(b.begin);
    return same_units(x, y, n) && ((a.end - a.begin) % 2 == 0 || x[2 * n] == y[2 * n]);
}

u32 bucket_of(const WString& k) {
    u32 h = DOC_HASH_BASIS;
    if (k.begin) {
        const u8* p = ptr<u8>(k.begin);
        for (u16 unit; std::memcpy(&unit, p, 2), unit != 0; p += 2) h = (h * DOC_HASH_PRIME) ^ (unit & 0xFF);
    }
    return h % KEY_CACHE_BUCKETS;
}

// The structure-type record of an index, 0 when the index is not in the pool.
u32 struct_record(u32 d, u32 index) {
    return valid(doc(d).types, s32(index)) ? record(doc(d).types, s32(index), sizeof(DocStructType)) : 0;
}

// The member records of a structure type that lie in the member pool.
u32 member_count(u32 d, const DocStructType& t) {
    const s32 members = total(doc(d).members);
    u32 n = t.member_count;
    if (s32(t.first_member) >= members) return 0;
    if (s32(t.first_member + n) > members) n = u32(members - t.first_member);
    return n;
}
const DocMember& member(u32 d, const DocStructType& t, u32 i) {
    return ref<DocMember>(record(doc(d).members, s32(t.first_member + i), sizeof(DocMember)));
}

u32 struct_size(u32 d, u32 rec, u32 depth);

u32 value_size(u32 d, u32 type, u32 extra, u32 depth) {
    if (type == DOC_BYTES) return extra;
    if (type == DOC_STRUCT) return struct_size(d, struct_record(d, extra), depth + 1);
    return type < 21 ? kValueSizes[type] : 0;
}

u32 struct_size(u32 d, u32 rec, u32 depth) {
    if (!rec || depth > MAX_NESTING || !spend()) return 0;
    const auto& t = ref<DocStructType>(rec);
    const u32 n = member_count(d, t);
    if (n == 0) return 0;
    const DocMember& last = member(d, t, n - 1);
    return last.offset + value_size(d, last.type, last.extra, depth);
}

u32 value_alignment(u32 d, u32 type, u32 extra, u32 depth) {
    if (type == DOC_BYTES) return extra < 3 ? extra : 4;
    if (type != DOC_STRUCT) return value_size(d, type, extra, depth);
    const u32 rec = struct_record(d, extra);
    if (!rec || depth > MAX_NESTING) return 0;
    const auto& t = ref<DocStructType>(rec);
    u32 a = 0;
    for (u32 i = 0; i < member_count(d, t) && spend(); i++) {
        const DocMember& m = member(d, t, i);
        const u32 ma = value_alignment(d, m.type, m.extra, depth + 1);
        if (ma > a) a = ma;
    }
    return a;
}

u32 stride(u32 size, u32 alignment) {
    // An alignment of 0 (an empty structure, an unknown type) has no padding to add.
    return alignment ? size + (alignment - size % alignment) % alignment : size;
}

void init_value(u32 d, u32 at, u32 type, u32 extra, u32 depth);

void init_struct(u32 d, u32 rec, u32 dest, u32 depth) {
    if (!rec || depth > MAX_NESTING) return;
    const auto& t = ref<DocStructType>(rec);
    for (u32 i = 0; i < member_count(d, t) && spend(); i++) {
        const DocMember& m = member(d, t, i);
        init_value(d, dest + m.offset, m.type, m.extra, depth);
    }
}

// The bytes a fresh value may be written to: the structure instance or the array element being
// initialised. Member offsets of a damaged structure type (or one laid out from it) can point past
// the instance; such members are left alone instead of writing over the next block.
thread_local u32 t_window_begin = 0, t_window_end = 0;
struct Window {
    u32 begin, end;
    Window(u32 at, u32 size) : begin(t_window_begin), end(t_window_end) {
        t_window_begin = at;
        t_window_end = at + size;
    }
    ~Window() {
        t_window_begin = begin;
        t_window_end = end;
    }
};
bool in_window(u32 at, u32 size) {
    return at >= t_window_begin && at <= t_window_end && size <= t_window_end - at;
}

void init_value(u32 d, u32 at, u32 type, u32 extra, u32 depth) {
    if (type == DOC_NODE_REF || type == DOC_ARRAY_REF) {
        if (in_window(at, 4)) store32(at, 0xFFFFFFFFu);
    } else if (type == DOC_STRUCT) {
        init_struct(d, struct_record(d, extra), at, depth + 1);
    } else {
        const u32 size = value_size(d, type, extra, depth);
        if (in_window(at, size)) std::memset(ptr<void>(at), 0, size);
    }
}

// The first record of a pool whose u16 name is the key's index: a handle {document, index or -1}.
u64 find_named(u32 result, u32 d, u32 key, const DocPool& pool, u32 size, u32 sp) {
    const s32 k = s32(lo32(f_003371f0(d, key, 0, 0, sp)));
    s32 found = -1;
    if (k >= 0)
        for (s32 i = 0; i < total(pool) && found < 0; i++)
            if (load16(record(pool, i, size)) == u32(k)) found = i;
    return f_0033b5f0(result, d, u32(found), 0, sp);
}

}  // namespace

// ---- addressing ----

// Structure-type record (document, index): 0 for -1. Two copies.
GUEST_FN(f_00336484) {
    if (s32(r1) == -1) return ret(0);
    return ret(record(doc(r0).types, s32(r1), sizeof(DocStructType)));
}
GUEST_FN(f_003364b8) { return f_00336484(r0, r1, 0, 0, sp); }
// Member record (document, index).
GUEST_FN(f_003365f8) { return ret(record(doc(r0).members, s32(r1), sizeof(DocMember))); }
// Named-array record (document, index): 0 for -1.
GUEST_FN(f_003364ec) {
    if (s32(r1) == -1) return ret(0);
    return ret(record(doc(r0).arrays, s32(r1), sizeof(DocNamedArray)));
}
// Node-table word (document, node index): its address, 0 for -1.
GUEST_FN(f_00336518) {
    if (s32(r1) == -1) return ret(0);
    return ret(record(doc(r0).nodes, s32(r1), 4));
}
// A node's data in the heap (document, pointer to its table word). Two copies.
GUEST_FN(f_0033656c) {
    const auto& heap = doc(r0).heap;
    const u32 o = load32(r1) >> 3;
    return ret(o < u32(heap.count) ? heap.base + o : heap.growth_begin + (o - u32(heap.count)));
}
GUEST_FN(f_00336544) { return f_0033656c(r0, r1, 0, 0, sp); }
// Header size of a node's kind (document, pointer to its table word).
GUEST_FN(f_00336594) {
    const u32 kind = load32(r1) & 7;
    return ret(kind < 3 ? kHeaderSizes[kind] : 0);
}
// The first u16 of a node's data (document, pointer to its table word).
GUEST_FN(f_00336e64) { return ret(load16(lo32(f_0033656c(r0, r1, 0, 0, sp)))); }

// Structure-type handle (result, document, index): an index outside the pool becomes -1.
GUEST_FN(f_0033681c) {
    auto& h = ref<DocHandle>(r0);
    h.document = r1;
    h.index = valid(doc(r1).types, s32(r2)) ? s32(r2) : -1;
    return ret(r0);
}
// A structure's member record by number (document, structure-type record, number).
GUEST_FN(f_00336e90) {
    const auto& t = ref<DocStructType>(r1);
    return f_003365f8(r0, t.first_member + r2, 0, 0, sp);
}
// A structure's member record by key index (document, structure-type record, key): 0 when none.
GUEST_FN(f_00336eb8) {
    const auto& t = ref<DocStructType>(r1);
    for (u32 i = 0; i < member_count(r0, t); i++) {
        const DocMember& m = member(r0, t, i);
        if (m.key == (r2 & 0xFFFF)) return ret(gaddr(&m));
    }
    return ret(0);
}

// ---- keys and names ----

// Key lookup (key lookup word, key WString): the key's index, -1 when the table lacks it. A hit of
// the linear search is remembered in the key's hash bucket.
GUEST_FN(f_003370f4) {
    const auto& keys = ref<DocVector>(ref<u32>(r0));
    const auto& k = ref<WString>(r1);
    const u32 units = wstring_length(k);
    s32& cached = ref<s32>(r0 + 4 + 4 * bucket_of(k));
    const u32 n = key_count(keys);
    if (cached >= 0 && u32(cached) < n &&
        same_key(ref<WString>(keys.begin + u32(cached) * sizeof(WString)), k, units))
        return ret(u32(cached));
    // Most keys of another length are passed over on their length alone.
    const WString* table = ptr<WString>(keys.begin);
    for (u32 i = 0; i < n; i++) {
        if (wstring_length(table[i]) != units) continue;
        if (same_key(table[i], k, units)) {
            cached = s32(i);
            return ret(i);
        }
    }
    return ret(u32(-1));
}
GUEST_FN(f_003371f0) { return f_003370f4(r0 + offsetof(DataDocument, key_lookup), r1, 0, 0, sp); }

// Key addition (document, key): the key's index, a copy appended when it is missing.
GUEST_FN(f_00338420) {
    const s32 found = s32(lo32(f_003371f0(r0, r1, 0, 0, sp)));
    if (found >= 0) return ret(u32(found));
    auto& keys = doc(r0).keys;
    const auto& k = ref<WString>(r1);
    if (keys.end == keys.cap) {
        f_00084bcc(gaddr(&keys), keys.end, r1, 0, sp);
    } else {
        auto& copy = ref<WString>(keys.end);
        copy.alloc[0] = k.alloc[0];
        copy.alloc[1] = k.alloc[1];
        f_0003dbb0(keys.end, k.begin, k.end, 0, sp);
        keys.end += sizeof(WString);
    }
    return ret(key_count(doc(r0).keys) - 1);
}

// Key text (result WString, document, key index): a copy with the key's allocator; an index the
// table lacks gives a fixed text.
GUEST_FN(f_0033a628) {
    const auto& keys = doc(r1).keys;
    auto& result = ref<WString>(r0);
    if (r2 < key_count(keys)) {
        const auto& k = ref<WString>(keys.begin + r2 * sizeof(WString));
        result.alloc[0] = k.alloc[0];
        result.alloc[1] = k.alloc[1];
        f_0003dbb0(r0, k.begin, k.end, 0, sp);
        return ret(r0);
    }
    f_00339fd8(0, 0, 0, 0, sp);
    f_00348210(r0 + offsetof(WString, alloc), gaddr(kBadKeyAllocatorName), 0, 0, sp);
    f_0003dbb0(r0, gaddr(kBadKeyText), gaddr(kBadKeyText) + 2 * (sizeof kBadKeyText / 2 - 1), 0, sp);
    return ret(r0);
}

// Named array and structure type by name (result handle, document, key WString).
GUEST_FN(f_003371f8) { return find_named(r0, r1, r2, doc(r1).arrays, sizeof(DocNamedArray), sp); }
GUEST_FN(f_003372a0) { return find_named(r0, r1, r2, doc(r1).types, sizeof(DocStructType), sp); }
// Handle (handle, document, index).
GUEST_FN(f_0033b5f0) {
    ref<DocHandle>(r0) = {r1, s32(r2)};
    return ret(r0);
}

// Name index (document, pointer to a name pointer): appended when the table lacks it.
GUEST_FN(f_00337348) {
    auto& names = doc(r0).names;
    const u32 name = ref<u32>(r1);
    const u32 n = (names.end - names.begin) / WORD;
    for (u32 i = 0; i < n; i++)
        if (load32(names.begin + WORD * i) == name) return ret(i);
    f_003368a8(gaddr(&names), names.end, r1, 0, sp);
    return ret(n);
}
// Name pointer (document, name index): 0 for an index the table lacks.
GUEST_FN(f_0033a5f4) {
    const auto& names = doc(r0).names;
    if (s32(r1) < 0 || r1 >= (names.end - names.begin) / WORD) {
        f_00339fd8(0, 0, 0, 0, sp);
        return ret(0);
    }
    return ret(load32(names.begin + WORD * r1));
}

// Block (allocator word, size, alignment): global operator new, aligned above 8.
GUEST_FN(f_00336844) {
    if (r2 <= 8) return f_0027e8e8(r1, 0, 0, 0, sp);
    return f_0027e768(r1, r2, 0, 0, StackArgs(sp, {0}).sp);
}

// Word vector insertion (vector, position, pointer to the word).
GUEST_FN(f_003368a8) {
    auto& v = ref<DocVector>(r0);
    const u32 at = r1;
    if (v.end == v.cap) {
        const u32 used = v.end - v.begin;
        const u32 bytes = used ? 2 * used : WORD;
        const u32 fresh = lo32(f_00336844(v.alloc, bytes, WORD, 0, sp));
        const u32 before = at - v.begin;
        // An empty vector has no storage: nothing around the new word to copy.
        if (before) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), before);
        store32(fresh + before, ref<u32>(r2));
        if (v.end != at) std::memcpy(ptr<void>(fresh + before + WORD), ptr<void>(at), v.end - at);
        f_0027e660(v.begin, 0, 0, 0, sp);
        v.begin = fresh;
        v.end = fresh + used + WORD;
        v.cap = fresh + bytes;
        return ret(0);
    }
    // A word that lies in the moved range is read from its new place.
    const u32 from = (r2 >= at && r2 < v.end) ? r2 + WORD : r2;
    std::memmove(ptr<void>(at + WORD), ptr<void>(at), v.end - at);
    store32(at, load32(from));
    v.end += WORD;
    return ret(0);
}

// ---- value layout ----

// Value size (document, type pair {type, extra}).
GUEST_FN(f_00337828) {
    const u32 type = ref<u32>(r1), extra = ref<u32>(r1 + 4);
    if (type != DOC_STRUCT) return ret(value_size(r0, type, extra, 0));  // spends no budget
    Budget b;
    return ret(value_size(r0, type, extra, 0));
}
// Structure size (document, structure-type record): last member's offset plus its size.
GUEST_FN(f_003377c4) {
    Budget b;
    return ret(struct_size(r0, r1, 0));
}
// Value alignment (document, type pair).
GUEST_FN(f_003380ac) {
    Budget b;
    return ret(value_alignment(r0, ref<u32>(r1), ref<u32>(r1 + 4), 0));
}
// Element stride (document, type pair): the size rounded up to the alignment.
GUEST_FN(f_003383dc) {
    const u32 type = ref<u32>(r1), extra = ref<u32>(r1 + 4);
    if (type != DOC_STRUCT)  // spends no budget
        return ret(stride(value_size(r0, type, extra, 0), value_alignment(r0, type, extra, 0)));
    Budget b;
    return ret(stride(value_size(r0, type, extra, 0), value_alignment(r0, type, extra, 0)));
}
// A fresh structure instance (document, structure-type record, destination): references -1,
// nested structures initialised, everything else zero.
GUEST_FN(f_003378dc) {
    Budget b;
    const Window w(r2, struct_size(r0, r1, 0));
    Budget::refill();
    init_struct(r0, r1, r2, 0);
    return ret(0);
}
// Fresh array elements (document, array node data, first element, count).
GUEST_FN(f_003382b8) {
    Budget b;
    const u32 type = load16(r1), extra = load16(r1 + 2);  // a damaged file can leave the heap unaligned
    const u32 step = stride(value_size(r0, type, extra, 0), value_alignment(r0, type, extra, 0));
    for (u32 e = r2; e < r2 + r3; e++) {
        Budget::refill();  // each element has a budget of its own
        const Window w(r1 + 8 + e * step, step);
        init_value(r0, r1 + 8 + e * step, type, extra, 0);
    }
    return ret(0);
}
// Copy out the structure a cursor names (destination, document, cursor).
GUEST_FN(f_00338194) {
    Budget b;
    const auto& c = ref<DocCursor>(r2);
    const u32 word = lo32(f_00336518(r1, u32(c.node), 0, 0, sp));
    const u32 rec = struct_record(r1, u32(c.type));
    if (!word || !rec) return ret(0);
    const u32 data = lo32(f_0033656c(r1, word, 0, 0, sp)) + lo32(f_00336594(r1, word, 0, 0, sp));
    std::memcpy(ptr<void>(r0), ptr<void>(data + c.offset), struct_size(r1, rec, 0));
    return ret(0);
}
