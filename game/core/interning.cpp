// The byte-string interning table: each distinct zero-terminated text is copied once, and every
// request for an equal text returns the same pointer, so interned names compare by pointer.
// One process-wide hash table of prime bucket counts with the program's own byte hash.
#include <cstring>

#include "game/core/kernel_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// The hash: h := B, then h := (h x M) xor c for every byte.
constexpr u32 kHashBasis = 0x811C9DC5u;
constexpr u32 kHashMultiplier = 0x01000193u;
constexpr u32 END_MARKER = 0xFFFFFFFFu;

struct InternTable {
    u32 unused;
    u32 buckets;  // bucket_count + 1 words, the last one the end marker
    u32 bucket_count;
    u32 element_count;
    HashPolicy policy;
};
static_assert(sizeof(InternTable) == 28);

struct InternNode {
    u32 key;
    s32 value;
    u32 next;
};
static_assert(sizeof(InternNode) == 12);

// The table's static block: the global pointer, the static guard, the table.
struct {
    u32 pointer;
    u32 guard;
    InternTable table;
} g_intern;

// The one-bucket array every new table starts with; never freed.
u32 g_intern_single_bucket[2] = {0, END_MARKER};

// Interning may be asked from any thread: one lock around look-up and insertion.
RecursiveLock g_intern_lock;

u32 hash(u32 text) {
    u32 h = kHashBasis;
    for (u32 a = text; ref<u8>(a); a++) h = (h * kHashMultiplier) ^ ref<u8>(a);
    return h;
}

u32& bucket_word(const InternTable& t, u32 i) { return ref<u32>(t.buckets + 4 * i); }

bool same_text(u32 a, u32 b) { return std::strcmp(ptr<char>(a), ptr<char>(b)) == 0; }

u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }

void lock(u32 sp) { f_00288a54(gaddr(&g_intern_lock), 0, 0, 0, sp); }
void unlock(u32 sp) { f_00288aa4(gaddr(&g_intern_lock), 0, 0, 0, sp); }

// Intern without the lock: find, else copy and insert.
u32 intern(u32 text, u32 sp) {
    const u32 table = g_intern.pointer;
    u32 found[2];
    f_00357878(gaddr(found), table, gaddr(&text), 0, sp);
    if (found[0] != END_MARKER) return ref<InternNode>(found[0]).key;
    const u32 length = u32(std::strlen(ptr<char>(text)));
    const u32 block = lo32(vcall(default_allocator(sp), ALLOC_SLOT_ALLOCATE, length + 5, 0, 0, sp));
    ref<u32>(block) = length + 1;
    std::memcpy(ptr<void>(block + 4), ptr<void>(text), length + 1);
    const u32 copy = block + 4;
    f_00357878(gaddr(found), table, gaddr(&copy), 0, sp);
    u32 node = found[0];
    if (node == END_MARKER) {
        u32 pair[2] = {copy, 0};
        u32 inserted[3];
        f_00357c18(gaddr(inserted), table, gaddr(pair), 0, sp);
        node = inserted[0];
    }
    ref<InternNode>(node).value = -1;
    return copy;
}

}  // namespace

// Create table: the empty table on first use (under the static guard, with Clear registered as
// its exit-time destructor), then the global pointer.
GUEST_FN(f_00357a58) {
    auto& s = g_intern;
    if (!(s.guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&s.guard), 0, 0, 0, sp))) {
        s.table = {0, gaddr(g_intern_single_bucket), 1, 0, {1.0f, 2.0f, 0}};
        imp___cxa_guard_release(gaddr(&s.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&s.table), guest_word_value(GuestWord(f_00357958)), 0, 0, sp);
    }
    s.pointer = gaddr(&s.table);
    return ret(s.pointer);
}

// Find (result pair, table, pointer to the text pointer): {node, its bucket word's address},
// or {end marker, address of the end-marker word}.
GUEST_FN(f_00357878) {
    const auto& t = ref<InternTable>(r1);
    const u32 text = ref<u32>(r2);
    const u32 i = hash(text) % t.bucket_count;
    for (u32 n = bucket_word(t, i); n; n = ref<InternNode>(n).next) {
        if (same_text(ref<InternNode>(n).key, text)) {
            ref<u32>(r0) = n;
            ref<u32>(r0 + 4) = t.buckets + 4 * i;
            return ret(r0);
        }
    }
    ref<u32>(r0) = END_MARKER;
    ref<u32>(r0 + 4) = t.buckets + 4 * t.bucket_count;
    return ret(r0);
}

// Grow (table, new bucket count): every node moves to its bucket in a new array.
GUEST_FN(f_00357b08) {
    auto& t = ref<InternTable>(r0);
    const u32 n = r1;
    const u32 fresh = lo32(f_0027e8e8(4 * (n + 1), 0, 0, 0, sp));
    for (u32 i = 0; i < n; i++) ref<u32>(fresh + 4 * i) = 0;
    ref<u32>(fresh + 4 * n) = END_MARKER;
    for (u32 i = 0; i < t.bucket_count; i++) {
        u32& head = bucket_word(t, i);
        while (head) {
            const u32 node = head;
            head = ref<InternNode>(node).next;
            u32& dest = ref<u32>(fresh + 4 * (hash(ref<InternNode>(node).key) % n));
            ref<InternNode>(node).next = dest;
            dest = node;
        }
    }
    if (t.bucket_count != 1) f_0027e660(t.buckets, 0, 0, 0, sp);
    t.buckets = fresh;
    t.bucket_count = n;
    return ret(r0);
}

// Insert (result triple, table, {text pointer, value}): {node, bucket word's address, inserted}.
GUEST_FN(f_00357c18) {
    auto& t = ref<InternTable>(r1);
    u32 found[2];
    f_00357878(gaddr(found), r1, r2, 0, sp);
    if (found[0] != END_MARKER) {
        ref<u32>(r0) = found[0];
        ref<u32>(r0 + 4) = found[1];
        ref<u8>(r0 + 8) = 0;
        return ret(r0);
    }
    struct {
        u8 grow;
        u32 count;
    } answer{};
    f_00293584(gaddr(&answer), gaddr(&t.policy), t.bucket_count, t.element_count, StackArgs(sp, {1}).sp);
    const u32 node = lo32(f_0027e8e8(sizeof(InternNode), 0, 0, 0, sp));
    ref<InternNode>(node) = {ref<u32>(r2), s32(ref<u32>(r2 + 4)), 0};
    if (answer.grow) f_00357b08(r1, answer.count, 0, 0, sp);
    const u32 i = hash(ref<InternNode>(node).key) % t.bucket_count;
    ref<InternNode>(node).next = bucket_word(t, i);
    bucket_word(t, i) = node;
    t.element_count++;
    ref<u32>(r0) = node;
    ref<u32>(r0 + 4) = t.buckets + 4 * i;
    ref<u8>(r0 + 8) = 1;
    return ret(r0);
}

// Intern (text): the interned pointer.
GUEST_FN(f_00357de4) {
    lock(sp);
    const u32 p = intern(r0, sp);
    unlock(sp);
    return ret(p);
}

// Intern into (destination word, text).
GUEST_FN(f_00357ee8) {
    ref<u32>(r0) = lo32(f_00357de4(r1, 0, 0, 0, sp));
    return ret(r0);
}

// Intern a UTF-16 name (destination word, WString-like string).
GUEST_FN(f_00357f04) {
    WordArray bytes;
    f_0034d9cc(gaddr(&bytes), r1, 0, 0, sp);
    ref<u32>(r0) = lo32(f_00357de4(bytes.begin, 0, 0, 0, sp));
    if (bytes.begin && bytes.cap - bytes.begin > 1) f_0027e644(bytes.begin, 0, 0, 0, sp);
    return ret(r0);
}

// Clear: frees every interned text and node; the bucket array stays.
GUEST_FN(f_00357958) {
    if (!g_intern.pointer) return ret(0);
    lock(sp);
    auto& t = ref<InternTable>(g_intern.pointer);
    const u32 allocator = default_allocator(sp);
    for (u32 i = 0; i < t.bucket_count; i++)
        for (u32 n = bucket_word(t, i); n; n = ref<InternNode>(n).next)
            vcall(allocator, ALLOC_SLOT_FREE, ref<InternNode>(n).key - 4, 0, 0, sp);
    for (u32 i = 0; i < t.bucket_count; i++) {
        for (u32 n = bucket_word(t, i); n;) {
            const u32 next = ref<InternNode>(n).next;
            f_0027e660(n, 0, 0, 0, sp);
            n = next;
        }
        if (t.bucket_count != 1) bucket_word(t, i) = 0;
    }
    t.element_count = 0;
    unlock(sp);
    return ret(0);
}
