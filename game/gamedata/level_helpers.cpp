// Helpers of the game-data units: strings, member reads, owning shared pointers and slot lists.
#include "game/gamedata/level_helpers.h"

#include <cstring>

#include "game/core/kernel_types.h"
#include "game/docs/doc_cursors.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace gd {

namespace {

// An empty pointer's block: use 1, weak 1, size 16, no object to dispose of. Its last release
// frees it without calling any of its slots.
struct EmptyBlock {
    // The fields add up to 16 bytes: table word at 0, counts at 4 and 8, size byte at 12, flags at
    // 13, padding at 14.
    u32 vtable;
    s32 use, weak;
    u8 size, flags;
    u16 pad;
};
static_assert(sizeof(EmptyBlock) == 16);

}  // namespace

// The table of the blocks of empty pointers made here (no slot is ever called through it).
GUEST_TABLE(vt_EmptySharedControl, f_0010339c, f_001033fc, f_001033a0);

u32 default_allocator(u32 sp) { return lo32(f_00350930(0, 0, 0, 0, sp)); }

// The call takes more arguments than fit in registers, so the rest go through StackArgs. That
// temporary lives until the whole expression ends, which keeps its stack pointer valid during the
// call.
u32 allocate(u32 size, u32 sp) {
    return lo32(vcall(default_allocator(sp), ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
}

void free_block(u32 block, u32 sp) { f_0027e660(block, 0, 0, 0, sp); }

// Whatever s held is not freed, so s must be raw storage or an already freed string. A null range
// gives the empty text.
void empty_string(WString& s, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), 0, 0, 0, sp);
}

// Counts 16-bit units up to the terminator, not bytes. The text must not be null.
u32 length(const char16_t* text) {
    u32 n = 0;
    while (text[n]) n++;
    return n;
}

void make_string(WString& s, const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + length(text)), 0, sp);
}

// begin and end are guest byte addresses, so a range of 5 units spans 10 bytes. The old content of
// s is not released; use assign for a string that is already built.
void make_range(WString& s, u32 begin, u32 end, const WString& alloc_from, u32 sp) {
    s.alloc[0] = alloc_from.alloc[0];
    s.alloc[1] = alloc_from.alloc[1];
    f_0003dbb0(gaddr(&s), begin, end, 0, sp);
}

void copy_string(WString& dst, const WString& src, u32 sp) { make_range(dst, src.begin, src.end, src, sp); }

void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

void assign(WString& s, u32 begin, u32 end, u32 sp) { f_000470b0(gaddr(&s), begin, end, 0, sp); }
void assign(WString& s, const char16_t* text, u32 sp) {
    assign(s, gaddr(text), gaddr(text + length(text)), sp);
}

// Unit by unit, so that a mismatch ends the comparison before the literal's length is known.
bool equals(const WString& s, const char16_t* text) {
    const u32 n = wstring_length(s);
    for (u32 i = 0; i < n; i++)
        if (text[i] == 0 || ref<u16>(s.begin + 2 * i) != text[i]) return false;
    // Rejects a literal that goes on after the string: "abc" against the literal "abcd" passes the
    // loop, then finds 'd' at index 3.
    return text[n] == 0;
}
bool equals(const WString& a, const WString& b) {
    const u32 n = wstring_length(a);
    // The lengths are compared first, so memcmp never reads past the shorter text.
    return wstring_length(b) == n && std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), 2 * n) == 0;
}

Key::Key(const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s_.alloc), 0, 0, 0, sp);
    s_.begin = gaddr(text);
    s_.end = s_.begin + 2 * length(text);
    // The capacity counts the terminator: a 4-unit literal ends at begin + 8 and has its capacity
    // end at begin + 10.
    s_.cap_end = s_.end + 2;
}

// ---- document reads ----

u32 member_slot(const DocCursor& c, u32 key, u32 pair[2], u32 sp) {
    // Cleared before the cursor check, so the pair is defined even on the early return.
    pair[0] = pair[1] = 0;
    if (!valid(c)) return 0;
    return doc_member_slot(gaddr(&c), key, pair, sp);
}

DocText::DocText(const DocCursor& c, u32 sp) : in_place_(doc_type_name_key(gaddr(&c), sp)), sp_(sp) {
    if (in_place_) return;
    DocHandle h{};
    f_0033be50(gaddr(&h), gaddr(&c), 0, 0, sp);
    f_00343680(gaddr(&copy_), gaddr(&h), 0, 0, sp);
}

// An invalid cursor skips the lookup and still goes through read_text, so copy_ is a built string
// whenever in_place_ is 0. The destructor relies on this.
DocText::DocText(const DocCursor& c, const char16_t* key, u32 sp) : sp_(sp) {
    if (valid(c)) {
        Key k(key, sp);
        in_place_ = doc_member_key_in_place(gaddr(&c), k.addr(), sp);
    }
    if (!in_place_) read_text(copy_, c, key, sp);
}

DocText::~DocText() {
    if (!in_place_) free_string(copy_, sp_);
}

namespace {

// One typed read of a member's slot (reader: f_003439f4, f_00343adc or f_00343c24).
template <class T>
T typed_read(fn_t reader, const DocCursor& c, u32 key, T fallback, u32 sp) {
    u32 pair[2];
    const u32 slot = member_slot(c, key, pair, sp);
    if (!slot) return fallback;
    T value{};
    StackArgs st(sp, {gaddr(pair), gaddr(&value)});
    // Just the low byte of the reader's result tells success. On failure the fallback is returned,
    // even if value was written.
    if (!(lo32(reader(c.document, u32(c.node), c.offset, slot, st.sp)) & 0xFF)) return fallback;
    return value;
}

}  // namespace

s32 read_int(const DocCursor& c, u32 key, s32 fallback, u32 sp) {
    return typed_read(f_003439f4, c, key, fallback, sp);
}
float read_float(const DocCursor& c, u32 key, float fallback, u32 sp) {
    return typed_read(f_00343adc, c, key, fallback, sp);
}
bool read_bool(const DocCursor& c, u32 key, bool fallback, u32 sp) {
    // Read as u8, so the reader gets a one-byte target, and any nonzero byte becomes true.
    return typed_read<u8>(f_00343c24, c, key, fallback ? 1 : 0, sp) != 0;
}
s32 read_int(const DocCursor& c, const char16_t* key, s32 fallback, u32 sp) {
    Key k(key, sp);
    return read_int(c, k.addr(), fallback, sp);
}
float read_float(const DocCursor& c, const char16_t* key, float fallback, u32 sp) {
    Key k(key, sp);
    return read_float(c, k.addr(), fallback, sp);
}
bool read_bool(const DocCursor& c, const char16_t* key, bool fallback, u32 sp) {
    Key k(key, sp);
    return read_bool(c, k.addr(), fallback, sp);
}

void read_text(WString& out, const DocCursor& c, const char16_t* key, u32 sp) {
    WString fallback{};
    empty_string(fallback, sp);
    Key k(key, sp);
    f_0009b5f4(gaddr(&out), gaddr(&c), k.addr(), gaddr(&fallback), sp);
    free_string(fallback, sp);
}

DocCursor child(const DocCursor& c, const char16_t* key, u32 sp) {
    // Node -1 makes the result fail valid(), so lookups can be chained: a child of a missing child
    // is again missing, and numeric reads from it give their fallbacks.
    DocCursor out{c.document, -1, -1, 0};
    if (!valid(c)) return out;
    Key k(key, sp);
    f_0033d24c(gaddr(&out), gaddr(&c), k.addr(), 0, sp);
    return out;
}

DocValueRef child_array(const DocCursor& c, const char16_t* key, u32 sp) {
    DocValueRef out{c.document, -1, 0, 0, 0};
    if (!valid(c)) return out;
    Key k(key, sp);
    f_0033d1bc(gaddr(&out), gaddr(&c), k.addr(), 0, sp);
    return out;
}

u32 element_count(const DocValueRef& a, u32 sp) { return lo32(f_00335950(gaddr(&a), 0, 0, 0, sp)); }

// The index is passed by address and is not checked here; callers keep it below element_count.
DocCursor element(const DocValueRef& a, u32 index, u32 sp) {
    DocCursor out{};
    f_0033d378(gaddr(&out), gaddr(&a), gaddr(&index), 0, sp);
    return out;
}

// ---- shared pointers and lists ----

void own(SharedPtr& p, u32 obj, u32 control_table, u32 sp) {
    make_shared_handle(gaddr(&p), obj, control_table, sp);
}

// Every empty pointer made here shares one block whose counts never come near 0: it holds no
// object, is never freed, and its copies and releases only move its counts.
void make_empty(SharedPtr& p, u32 sp) {
    // The counts start at 1073741824, about midway between 0 and the s32 maximum, leaving room for
    // drift in both directions.
    static EmptyBlock shared = {0, 1 << 30, 1 << 30, sizeof(EmptyBlock), 0, 0};
    shared.vtable = gaddr(vt_EmptySharedControl);
    p = {0, gaddr(&shared)};
    atomic_inc(gaddr(&shared.use));
    atomic_inc(gaddr(&shared.weak));
}

// The slot already holds the new pair when the old one is released, so code run by that release
// does not find the old object there. No count is raised for p, so the caller must not release p
// afterwards.
void replace(SharedPtr& slot, const SharedPtr& p, u32 sp) {
    SharedPtr old = slot;
    slot = p;
    shared_release(old, sp);
}

void reserve(ObjectVector& v, u32 n, u32 size, u32 sp) {
    const u32 used = v.end - v.begin;
    if ((v.cap_end - v.begin) / size >= n) return;
    const u32 fresh = lo32(f_0027e7c4(n * size, 0, 0, 0, sp));
    // On failure the list is left untouched; append_slot notices this because end still equals
    // cap_end.
    if (!fresh) return;
    // Entries move as plain bytes and the old block is freed without releasing them, so owner
    // counts stay the same.
    if (used) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), used);
    if (v.begin) free_block(v.begin, sp);
    v.begin = fresh;
    v.end = fresh + used;
    v.cap_end = fresh + n * size;
}

// p must not refer to an entry of v itself, because growing frees the old storage before p is
// copied.
void append_slot(ObjectVector& v, const SharedPtr& p, u32 sp) {
    if (v.end == v.cap_end) {
        const u32 n = slot_count(v);
        // Capacity goes 1, 2, 4, 8: adding a fifth entry to a full list of 4 reserves 8 slots, or
        // 96 bytes.
        reserve(v, n ? 2 * n : 1, sizeof(SharedSlot), sp);
        if (v.end == v.cap_end) return;  // out of memory: the entry is not added
    }
    auto& s = ref<SharedSlot>(v.end);
    shared_copy(s.ptr, p);
    s.unused = 0;
    v.end += sizeof(SharedSlot);
}

void release_slots(ObjectVector& v, u32 sp) {
    for (u32 e = v.begin; e < v.end; e += sizeof(SharedSlot)) shared_release(ref<SharedSlot>(e).ptr, sp);
    v.end = v.begin;
}

// Entries are not released here, so release_slots has to come first. The zeroed words leave a list
// that can be appended to again.
void free_list(ObjectVector& v, u32 sp) {
    if (v.begin) free_block(v.begin, sp);
    v.begin = v.end = v.cap_end = 0;
}

// destroy must only tear down the members, since the storage is freed right after it. With the
// word cleared, a second call does nothing to the object.
u64 dispose_held(u32 block, void (*destroy)(u32, u32), u32 sp) {
    if (const u32 object = ref<u32>(block + 16)) {
        destroy(object, sp);
        free_block(object, sp);
    }
    ref<u32>(block + 16) = 0;
    return ret(block);
}

u32 control_table(u32 (&table)[3], const char* name, fn_t dispose) {
    table[0] = guest_word_value(GuestWord(f_00103394));
    table[1] = guest_word_value(GuestWord(f_001033d4));
    // Stub words lie 4 bytes apart, so region + 12 is index 3. An address below the region wraps
    // to a huge index and fails the range test, which must come before g_stub_fns is read.
    const u32 index = (table[2] - g_stub_region) / 4;
    if (table[2] == 0 || index >= nstubs || g_stub_fns[index] != dispose) table[2] = make_stub(name, dispose);
    // The caller's own array is the table, so it must outlive every control block that points to
    // it.
    return gaddr(table);
}

}  // namespace gd
