// Helpers of the profile store, the save slots and the unlock table (see profile_support.h).
#include "game/gamedata/profile_support.h"

#include "game/core/types.h"
#include "game/docs/doc_cursors.h"
#include "game/gamedata/profile_keys.h"
#include "guest_data.h"
#include "protos.h"

// Raised to 1 by the level hand-over f_001b4d6c before it clones the slot's document and writes
// the start file, and put back to 0 after the write.
u8 g_save_busy;

namespace ps {

// Empty and owning control blocks: 0 destructor (nothing to do), 1 deleting destructor, 2 dispose.
GUEST_TABLE(vt_EmptyBlock, f_001b58f8, f_001b5a84, f_001b58f8);
// Unlike the empty block's table, the dispose entry here is a function of its own, so a block from
// own_document needs no destroy callback when its last holder lets go.
GUEST_TABLE(vt_DocumentBlock, f_001b58f8, f_001adb10, f_001adae0);
// A slot's block disposes of the slot through its deleting destructor.
GUEST_TABLE(vt_SlotBlock, f_001b58f8, f_001b5a84, f_001b58fc);
// Blocks of objects that live as long as the process (the unlock conditions): dispose keeps them.
GUEST_TABLE(vt_PlainOwningBlock, f_001b58f8, f_001b5a84, f_001b58f8);

namespace {
constexpr u32 OBJECT_ALIGN = 4;
constexpr u32 DOCUMENT_SIZE = sizeof(DataDocument);

// Type descriptor passed by address to the document library: readers get the stored member's type
// in it, writers the type picked by a chooser.
struct TypePair {
    u32 type;
    u32 extra;
};
}  // namespace

// ---- memory ----

u32 default_allocator(u32 sp) { return lo32(f_00206c44(0, 0, 0, 0, sp)); }
// Gives 0 when there is no default allocator, so callers test the result before constructing
// anything in the block.
u32 alloc_object(u32 size, u32 sp) {
    const u32 a = default_allocator(sp);
    return a ? gallocator_aligned(a, size, 0, 0, OBJECT_ALIGN, 0, sp) : 0;
}
// The block must come from the default allocator, as alloc_object's do; blocks from global_new go
// to global_delete instead. Null is ignored.
void free_object(u32 block, u32 sp) {
    if (block) gallocator_free(default_allocator(sp), block, 0, sp);
}
u32 global_new(u32 size, u32 sp) { return lo32(f_0027e7c4(size, 0, 0, 0, sp)); }
void global_delete(u32 block, u32 sp) {
    if (block) f_0027e644(block, 0, 0, 0, sp);
}

// ---- texts ----

u32 literal_units(const char16_t* literal) {
    // Counts 16-bit units without the terminator, so literal + count is the end pointer that a
    // begin/end assignment needs: u"ab" gives 2.
    u32 n = 0;
    while (literal[n]) n++;
    return n;
}

// Constructs s without freeing an earlier text, so pass a fresh WString and hand it to free_text
// afterwards.
void make_text(WString& s, const char16_t* literal, u32 sp) {
    u32 allocator[2] = {};
    f_00348210(gaddr(allocator), 0, 0, 0, sp);
    f_000476f0(gaddr(&s), gaddr(literal), gaddr(allocator), 0, sp);
}
void copy_text(WString& dst, const WString& src, u32 sp) { f_0006077c(gaddr(&dst), gaddr(&src), 0, 0, sp); }
void assign_text(WString& dst, const WString& src, u32 sp) {
    // Skipped for self-assignment, where the source range would lie in the very buffer being
    // replaced.
    if (&dst != &src) f_000470b0(gaddr(&dst), src.begin, src.end, 0, sp);
}
void free_text(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

bool same_text(const WString& a, const WString& b) {
    // Comparing lengths first keeps the loop inside both buffers; two empty texts are equal, and
    // case matters.
    const u32 n = wstring_length(a);
    if (n != wstring_length(b)) return false;
    for (u32 i = 0; i < n; i++)
        if (ref<u16>(a.begin + 2 * i) != ref<u16>(b.begin + 2 * i)) return false;
    return true;
}
bool is_text(const WString& s, const char16_t* literal) {
    const u32 n = literal_units(literal);
    if (n != wstring_length(s)) return false;
    for (u32 i = 0; i < n; i++)
        if (ref<u16>(s.begin + 2 * i) != literal[i]) return false;
    return true;
}

void format_text(WString& s, const char16_t* format, s32 value, u32 sp) {
    // The formatter works on a constructed text, so s is made empty first; like make_text, this
    // must not be given a text that still owns storage.
    make_text(s, u"", sp);
    f_0009e314(gaddr(&s), gaddr(format), u32(value), 0, sp);
}

std::string narrow(const WString& s) {
    std::string out;
    for (u32 i = 0; i < wstring_length(s); i++) {
        // Turns each 16-bit unit into UTF-8 of one to three bytes: 0x41 stays 41, 0xE9 becomes C3
        // A9, and 0x20AC becomes E2 82 AC.
        const u32 c = ref<u16>(s.begin + 2 * i);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Scoped key text: sp is kept because the destructor takes no arguments yet needs it to free the
// text.
Key::Key(const char16_t* literal, u32 sp) : sp_(sp) { make_text(s, literal, sp); }
Key::~Key() { free_text(s, sp_); }

// ---- control blocks ----

u32 new_empty_block(u32 sp) {
    const u32 b = global_new(EMPTY_BLOCK_SIZE, sp);
    // Both counts start at 1 for the first holder. The dispose flag stays 0, so release calls
    // nothing through this table and just frees the block.
    if (b) ref<SharedControlBlock>(b) = {gaddr(vt_EmptyBlock), 1, 1, EMPTY_BLOCK_SIZE, 0, 0};
    return b;
}

u32 new_owning_block(u32 vtable, u32 object, u32 sp) {
    const u32 b = global_new(OWNING_BLOCK_SIZE, sp);
    // The new block already counts its first holder, so the caller stores it in a SharedPtr
    // without calling share. Gives 0 when the allocation fails.
    if (b) ref<OwningBlock>(b) = {vtable, 1, 1, OWNING_BLOCK_SIZE, BLOCK_DISPOSES, 0, object};
    return b;
}

// Overwrites dst without releasing it, so dst must be empty or saved elsewhere. A holder counts in
// both use_count and weak_count, which release undoes together.
void share(SharedPtr& dst, const SharedPtr& src) {
    dst = src;
    if (src.ctrl) {
        ref<OwningBlock>(src.ctrl).use_count++;
        ref<OwningBlock>(src.ctrl).weak_count++;
    }
}

void release(SharedPtr& p, void (*destroy)(u32 object, u32 sp), u32 sp) {
    const u32 b = p.ctrl;
    const u32 object = p.obj;
    // Cleared before any teardown, so code reached from the dispose call finds p already empty.
    p = {0, 0};
    if (!b) return;
    OwningBlock& c = ref<OwningBlock>(b);
    // With two holders the counts go from 2/2 to 1/1 and the object stays; with one, use_count
    // reaches 0 and teardown starts.
    if (--c.use_count > 0) {
        c.weak_count--;
        return;
    }
    const bool disposes = (c.flag & BLOCK_DISPOSES) != 0;
    // A block that disposes of its object ignores the destroy callback; for other blocks the
    // callback runs if there is both an object and a callback.
    if (disposes)
        vcall(b, BLOCK_SLOT_DISPOSE, 0, 0, 0, sp);
    else if (object && destroy)
        destroy(object, sp);
    // The holder's weak count is dropped after disposal, so the block outlives the dispose call.
    // If weak references remain, the object is gone but the block stays until they are.
    if (--c.weak_count == 0) {
        if (disposes) vcall(b, BLOCK_SLOT_DESTROY, 0, 0, 0, sp);
        global_delete(b, sp);
    }
}

void assign_shared(SharedPtr& dst, const SharedPtr& src, void (*destroy)(u32, u32), u32 sp) {
    if (dst.obj == src.obj && dst.ctrl == src.ctrl) return;
    // The new reference is taken before the old one is dropped, because src may live inside the
    // object that the release destroys.
    SharedPtr old = dst;
    share(dst, src);
    release(old, destroy, sp);
}

// ---- documents ----

u32 new_empty_document(u32 sp) {
    const u32 d = alloc_object(DOCUMENT_SIZE, sp);
    if (d) f_00339194(d, 0, 0, 0, sp);
    return d;
}
u32 new_document_from(u32 path, u32 sp) {
    const u32 d = alloc_object(DOCUMENT_SIZE, sp);
    if (d) f_0033b44c(d, path, 0, 0, sp);
    return d;
}
// A document goes back to the allocator it came from (the default one; in the game that is the
// game heap's, which global delete also frees into).
void delete_document(u32 document, u32 sp) {
    if (!document) return;
    f_0033757c(document, 0, 0, 0, sp);
    free_object(document, sp);
}
// Takes over the document: the result is its first holder, and releasing the last one disposes of
// it through the block.
SharedPtr own_document(u32 document, u32 sp) {
    return {document, new_owning_block(gaddr(vt_DocumentBlock), document, sp)};
}

DocCursor root_of(u32 document, u32 sp) {
    // A null document yields a cursor that fails valid(), so reads through it give their fallback
    // and writes do nothing.
    DocCursor c{0, -1, -1, 0};
    if (document) f_003367e0(gaddr(&c), document, 0, 0, sp);
    return c;
}
bool valid(const DocCursor& c) { return c.document != 0 && c.node != -1; }

// ---- members ----

bool has_member(const DocCursor& node, u32 key, u32 sp) {
    // The result is a bool in the low byte, hence the mask before the test.
    return valid(node) && (lo32(f_0033be6c(gaddr(&node), key, 0, 0, sp)) & 0xFF) != 0;
}

DocCursor child(const DocCursor& node, u32 key, u32 sp) {
    // Starts out invalid, so a child of an invalid node is invalid too and lookups can be chained
    // with one check at the end.
    DocCursor out{0, -1, -1, 0};
    if (valid(node)) f_0033d24c(gaddr(&out), gaddr(&node), key, 0, sp);
    return out;
}

DocValueRef array_at(const DocCursor& node, u32 key, u32 sp) {
    DocValueRef out{0, -1, 0, 0, 0};
    if (valid(node)) f_0033d1bc(gaddr(&out), gaddr(&node), key, 0, sp);
    return out;
}

namespace {

// The member's storage and type when it exists; 0 otherwise.
u32 member_storage(const DocCursor& node, u32 key, TypePair& t, u32 sp) {
    // For an invalid node t keeps the caller's zeroes; readers must check for a 0 result before
    // using it.
    if (!valid(node)) return 0;
    u32 pair[2];
    const u32 slot = doc_member_slot(gaddr(&node), key, pair, sp);
    t = {pair[0], pair[1]};
    return slot;
}

// The first four arguments go directly and the last two through the guest stack. The out address
// must suit the reader: s32 for f_003439f4, u8 for f_00343c24, float for f_00343adc.
bool convert(fn_t reader, const DocCursor& node, u32 storage, const TypePair& t, u32 out, u32 sp) {
    return (lo32(reader(node.document, u32(node.node), node.offset, storage,
                        StackArgs(sp, {gaddr(&t), out}).sp)) &
            0xFF) != 0;
}

// The storage of the member under the key with the type its kind's rule chooses.
u32 storage_for(fn_t chooser, const DocCursor& node, u32 key, u32 value, TypePair& t, u32 sp) {
    if (!valid(node)) return 0;
    t = {0, 0};
    // The chooser must run first, since the storage request below is made for the type it leaves
    // in t. Scalar and text writers pass 0 as value; reference writers pass the value's address.
    chooser(gaddr(&t), gaddr(&node), key, value, sp);
    return lo32(f_0033bc80(gaddr(&node), key, gaddr(&t), 0, sp));
}

}  // namespace

s32 read_int(const DocCursor& node, u32 key, s32 fallback, u32 sp) {
    TypePair t{};
    const u32 at = member_storage(node, key, t, sp);
    s32 v = fallback;
    // A missing member and a failed conversion both return the caller's fallback, whatever the
    // reader may have left in v.
    if (!at || !convert(f_003439f4, node, at, t, gaddr(&v), sp)) return fallback;
    return v;
}
bool read_bool(const DocCursor& node, u32 key, bool fallback, u32 sp) {
    TypePair t{};
    const u32 at = member_storage(node, key, t, sp);
    // A byte rather than a bool, as the reader writes through its address; any nonzero result
    // counts as true.
    u8 v = fallback ? 1 : 0;
    if (!at || !convert(f_00343c24, node, at, t, gaddr(&v), sp)) return fallback;
    return v != 0;
}
float read_float(const DocCursor& node, u32 key, float fallback, u32 sp) {
    TypePair t{};
    const u32 at = member_storage(node, key, t, sp);
    float v = fallback;
    if (!at || !convert(f_00343adc, node, at, t, gaddr(&v), sp)) return fallback;
    return v;
}
void read_text(WString& out, const DocCursor& node, u32 key, u32 sp) {
    WString empty{};
    make_text(empty, u"", sp);
    // Both branches fill out: an invalid node gives an empty text, and the same empty text is the
    // lookup's default.
    if (valid(node))
        f_0009b5f4(gaddr(&out), gaddr(&node), key, gaddr(&empty), sp);
    else
        copy_text(out, empty, sp);
    free_text(empty, sp);
}

void write_int(const DocCursor& node, u32 key, s32 value, u32 sp) {
    TypePair t{};
    if (const u32 at = storage_for(f_0009b4cc, node, key, 0, t, sp))
        f_003442a4(node.document, at, gaddr(&t), gaddr(&value), sp);
}
void write_bool(const DocCursor& node, u32 key, u8 value, u32 sp) {
    TypePair t{};
    if (const u32 at = storage_for(f_001115c8, node, key, 0, t, sp))
        f_00344ae8(node.document, at, gaddr(&t), gaddr(&value), sp);
}
void write_float(const DocCursor& node, u32 key, float value, u32 sp) {
    TypePair t{};
    if (const u32 at = storage_for(f_0018a274, node, key, 0, t, sp))
        f_0034478c(node.document, at, gaddr(&t), gaddr(&value), sp);
}
// True when storage was obtained and the writer reported success; the other writers drop a failure
// silently.
bool write_text(const DocCursor& node, u32 key, const WString& text, u32 sp) {
    TypePair t{};
    const u32 at = storage_for(f_0009b418, node, key, 0, t, sp);
    return at && (lo32(f_00344c18(node.document, at, gaddr(&t), gaddr(&text), sp)) & 0xFF) != 0;
}
void write_array_ref(const DocCursor& node, u32 key, const DocValueRef& value, u32 sp) {
    TypePair t{};
    if (const u32 at = storage_for(f_0009b288, node, key, gaddr(&value), t, sp))
        f_003439d4(node.document, at, gaddr(&t), gaddr(&value), sp);
}
void write_node_ref(const DocCursor& node, u32 key, const DocCursor& value, u32 sp) {
    TypePair t{};
    if (const u32 at = storage_for(f_0018a1a0, node, key, gaddr(&value), t, sp))
        f_00344bc4(node.document, at, gaddr(&t), gaddr(&value), sp);
}

// Changes the document in memory but does not save it, which lets f_001bd5cc write its flag and
// the slot mark under a single save.
void write_slot_mark(u32 store, s32 slot, u8 value, u32 sp) {
    WString key{};
    format_text(key, profilekeys::kSlotInUseFormat, slot, sp);
    write_bool(root_of(ref<ProfileStore>(store).profileDocument.ptr.obj, sp), gaddr(&key), value, sp);
    free_text(key, sp);
}

// ---- arrays and nodes ----

u32 array_count(const DocValueRef& a, u32 sp) { return lo32(f_00335950(gaddr(&a), 0, 0, 0, sp)); }

DocValueRef new_array(u32 document, u32 type, u32 count, u32 sp) {
    DocValueRef out{0, -1, 0, 0, 0};
    const TypePair t{type, 0};
    f_00339554(gaddr(&out), document, gaddr(&t), count, sp);
    return out;
}

// The node is created in the document but under no key yet; f_001bbca0 attaches it with
// write_node_ref.
DocCursor new_node(u32 document, u32 sp) {
    DocCursor out{0, -1, -1, 0};
    f_00339088(gaddr(&out), document, 0, 0, sp);
    return out;
}

}  // namespace ps
