// Cursors and references over a data document: the root cursor, the cursor and array reference of
// a node, array element addressing, and members found by key in map nodes and structures, with
// the node references and inline structures they hold. Documents come from outside files: every
// node index, heap offset, entry and element is checked against the pools before it is read, and
// anything that does not fit is treated as absent.
#include "game/docs/doc_cursors.h"

#include <algorithm>
#include <cstring>

#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

constexpr u32 NO_NODE = 0xFFFFFFFFu;
constexpr u32 MAP_HEADER = 4, ARRAY_HEADER = 8, STRUCT_HEADER = 2;
constexpr u32 DOC_KEY = 13;

DataDocument& doc(u32 d) { return ref<DataDocument>(d); }
s32 total(const DocPool& p) { return p.count + p.growth_count; }

// A node's data and the bytes that lie in its part of the heap from there on.
struct NodeBytes {
    u32 word = 0;  // address of the node-table word, 0 when the node does not exist
    u32 kind = 0;
    u32 data = 0;
    u32 size = 0;  // bytes of the node that may be read
    u32 stride = 0;  // an array node's element stride
};

u32 header_size(u32 kind) {
    return kind == NODE_STRUCT ? STRUCT_HEADER : kind == NODE_MAP ? MAP_HEADER : ARRAY_HEADER;
}

u32 stride_of(u32 d, u32 type, u32 extra, u32 sp) {
    const u32 pair[2] = {type, extra};
    return lo32(f_003383dc(d, gaddr(pair), 0, 0, sp));
}
u32 size_of(u32 d, u32 type, u32 extra, u32 sp) {
    const u32 pair[2] = {type, extra};
    return lo32(f_00337828(d, gaddr(pair), 0, 0, sp));
}

// The heap bytes from a node's data offset to the end of the heap part that holds it.
[[gnu::always_inline]] inline bool heap_span(const DocPool& heap, u32 offset, u32& data, u32& avail) {
    const u32 loaded = u32(std::max(heap.count, 0)), grown = u32(std::max(heap.growth_count, 0));
    if (offset < loaded) {
        data = heap.base + offset;
        avail = loaded - offset;
        return true;
    }
    if (offset - loaded < grown) {
        data = heap.growth_begin + (offset - loaded);
        avail = grown - (offset - loaded);
        return true;
    }
    return false;
}

u32 count_within(const NodeBytes& n, u32 stride);

// The readable bytes of a node: a map node up to its used length, an array node up to its last
// element, a structure node to the end of its heap part. Nodes of the unused kinds, and nodes whose
// header does not fit, do not exist.
[[gnu::always_inline]] inline NodeBytes word_bytes(u32 d, u32 word, u32 sp) {
    NodeBytes n;
    if (!word) return n;
    const u32 kind = load32(word) & 7;
    u32 data = 0, avail = 0;
    if (kind > NODE_ARRAY || !heap_span(doc(d).heap, load32(word) >> 3, data, avail)) return n;
    if (avail < header_size(kind)) return n;
    n = {word, kind, data, avail};
    if (kind == NODE_MAP) n.size = std::min<u32>(std::max<u32>(load16(data + 2), MAP_HEADER), avail);
    if (kind == NODE_ARRAY) {
        n.stride = stride_of(d, load16(data), load16(data + 2), sp);
        n.size = ARRAY_HEADER + count_within(n, n.stride) * n.stride;
    }
    return n;
}

NodeBytes node_bytes(u32 d, s32 node, u32 sp) {
    if (node < 0 || node >= total(doc(d).nodes)) return {};
    return word_bytes(d, lo32(f_00336518(d, u32(node), 0, 0, sp)), sp);
}

// The element count of an array node, limited to the elements that lie inside the heap. Elements
// without size (an unknown type) cannot be told apart: such an array holds none.
u32 count_within(const NodeBytes& n, u32 stride) {
    if (stride == 0) return 0;
    return std::min(load32(n.data + 4), (n.size - ARRAY_HEADER) / stride);
}
// The stride of an array node, found when its bytes were (from its header's type pair).
u32 array_stride(const NodeBytes& n) { return n.stride; }
u32 array_count(const NodeBytes& n) { return count_within(n, array_stride(n)); }

// A value at [at, at + size) lies inside the node.
bool inside(const NodeBytes& n, u32 at, u32 size) {
    return at >= n.data && u64(at - n.data) + size <= n.size;
}

// The value and the header of the live map entry with a key index; 0 when absent.
u32 map_member(u32 d, const NodeBytes& n, u32 key, u32& header, u32 sp) {
    u32 pos = MAP_HEADER;
    // The bounds in 32 bits: pos + 8 <= size, and offset + value size <= size without overflow.
    while (n.size >= sizeof(DocMember) && pos <= n.size - sizeof(DocMember)) {
        const auto& e = ref<DocMember>(n.data + pos);
        const u32 size = size_of(d, e.type, e.extra, sp);
        if (e.offset < pos + sizeof(DocMember) || size > n.size || e.offset > n.size - size) return 0;
        if (e.key == key) {
            header = gaddr(&e);
            return n.data + e.offset;
        }
        pos = (e.offset + size + 1) & ~1u;
    }
    return 0;
}

// The value and the member record of a structure member with a key index; 0 when absent.
u32 struct_member(u32 d, const NodeBytes& n, s32 type, u32 offset, u32 key, u32& record, u32 sp) {
    if (type < 0 || type >= total(doc(d).types)) return 0;
    const u32 rec = lo32(f_00336484(d, u32(type), 0, 0, sp));
    const u32 m = lo32(f_00336eb8(d, rec, key, 0, sp));
    if (!m) return 0;
    const auto& mr = ref<DocMember>(m);
    const u64 at = u64(n.data) + header_size(n.kind) + offset + mr.offset;
    const u32 size = size_of(d, mr.type, mr.extra, sp);
    if (at > 0xFFFFFFFFu || !inside(n, u32(at), size)) return 0;
    record = m;
    return u32(at);
}

// The member a cursor's key names: its value address and its record, or 0.
u32 find_member(const DocCursor& c, u32 key_string, u32& record, u32 sp) {
    if (!c.document || c.node < 0) return 0;
    const s32 key = s32(lo32(f_003371f0(c.document, key_string, 0, 0, sp)));
    if (key < 0) return 0;
    const NodeBytes n = node_bytes(c.document, c.node, sp);
    if (!n.word) return 0;
    if (c.type == -1) return n.kind == NODE_MAP ? map_member(c.document, n, u32(key), record, sp) : 0;
    return struct_member(c.document, n, c.type, c.offset, u32(key), record, sp);
}

void clear_cursor(u32 result, u32 d) { ref<DocCursor>(result) = {d, -1, -1, 0}; }

// The cursor a held value designates: a node reference (15) or an inline structure (16) that lies
// in `node` at `at`.
void follow_to_cursor(u32 result, u32 d, s32 node, u32 type, u32 extra, u32 at, u32 sp) {
    if (type == DOC_NODE_REF) {
        f_003374bc(result, d, load32(at), 0, sp);
    } else if (type == DOC_STRUCT) {
        const u32 offset = lo32(f_0033743c(d, u32(node), at, 0, sp));
        ref<DocCursor>(result) = {d, node, s32(extra), offset};
    }
}

}  // namespace

// Root cursor (result, document): node 0 when the document loaded.
GUEST_FN(f_003367e0) {
    ref<DocCursor>(r0) = {r1, doc(r1).loaded ? 0 : -1, -1, 0};
    return ret(r0);
}

// Cursor of a node (result, document, node index): a map node {document, node, -1, 0}, another
// node {document, node, its structure type, 0}; a node that does not exist gives node -1.
GUEST_FN(f_003374bc) {
    const NodeBytes n = node_bytes(r1, s32(r2), sp);
    if (!n.word) {
        clear_cursor(r0, r1);
        return ret(r0);
    }
    const s32 type = n.kind == NODE_MAP ? -1 : s32(load16(n.data));
    ref<DocCursor>(r0) = {r1, s32(r2), type, 0};
    return ret(r0);
}

// Offset of an address inside a node's data, counted from the end of the node's header
// (document, node index, address).
GUEST_FN(f_0033743c) {
    const NodeBytes n = node_bytes(r0, s32(r1), sp);
    if (!n.word) return ret(0);
    return ret(r2 - n.data - header_size(n.kind));
}

// Array reference of a node (reference, document, node index): element type, extra and stride
// from the node's header; -1 (or a node that does not exist) gives {document, -1, 0, 0}.
GUEST_FN(f_00335988) {
    auto& v = ref<DocValueRef>(r0);
    const NodeBytes n = node_bytes(r1, s32(r2), sp);
    if (!n.word) {
        v.document = r1;
        v.node = -1;
        v.type = v.extra = 0;
        return ret(r0);
    }
    const u32 type = load16(n.data), extra = load16(n.data + 2);
    v = {r1, s32(r2), type, extra, n.kind == NODE_ARRAY ? array_stride(n) : stride_of(r1, type, extra, sp)};
    return ret(r0);
}

// The same for array nodes only: any other node gives node -1.
GUEST_FN(f_00337660) {
    const NodeBytes n = node_bytes(r1, s32(r2), sp);
    return f_00335988(r0, r1, n.word && n.kind == NODE_ARRAY ? r2 : NO_NODE, 0, sp);
}

// Element count of an array reference: 0 without node.
GUEST_FN(f_00335950) {
    const auto& v = ref<DocValueRef>(r0);
    if (!v.document || v.node < 0) return ret(0);
    const NodeBytes n = node_bytes(v.document, v.node, sp);
    if (!n.word || n.kind != NODE_ARRAY) return ret(0);
    return ret(array_count(n));
}

// Address of an element (reference, index): 0, with the access channel fetched, for an index
// outside the array or a reference without node.
GUEST_FN(f_003359e4) {
    const auto& v = ref<DocValueRef>(r0);
    NodeBytes n;
    u32 count = 0, stride = 0;
    if (v.document && v.node >= 0) n = node_bytes(v.document, v.node, sp);
    if (n.word && n.kind == NODE_ARRAY) {
        stride = array_stride(n);
        count = count_within(n, stride);
    }
    if (s32(r1) < 0 || r1 >= count) {
        f_0033ad58(0, 0, 0, 0, sp);
        return ret(0);
    }
    return ret(n.data + ARRAY_HEADER + r1 * stride);
}

// Map entry by key index (document, map node table word, key index, header out): the value's
// address and the entry header's address stored, or 0.
GUEST_FN(f_00337ad0) {
    const NodeBytes n = word_bytes(r0, r1, sp);
    if (!n.word || n.kind != NODE_MAP) return ret(0);
    u32 header = 0;
    const u32 value = map_member(r0, n, r2, header, sp);
    if (value && r3) store32(r3, header);
    return ret(value);
}

// Structure member by key index (document, node table word, structure type, structure offset;
// stack: key index, member-record out): the value's address and the record's address stored, or 0.
GUEST_FN(f_003376bc) {
    const NodeBytes n = word_bytes(r0, r1, sp);
    if (!n.word) return ret(0);
    u32 record = 0;
    const u32 value = struct_member(r0, n, s32(r2), r3, stack_arg(sp, 0), record, sp);
    if (value && stack_arg(sp, 1)) store32(stack_arg(sp, 1), record);
    return ret(value);
}

// Type pair of the member a key names (result pair, cursor, key): {0, 0} when absent.
GUEST_FN(f_0033bdb8) {
    u32 record = 0;
    const bool found = find_member(ref<DocCursor>(r1), r2, record, sp) != 0;
    store32(r0, found ? ref<DocMember>(record).type : 0);
    store32(r0 + 4, found ? ref<DocMember>(record).extra : 0);
    return ret(r0);
}

// Value address of the member a key names (cursor, key): 0 when absent.
GUEST_FN(f_0033bd4c) {
    u32 record = 0;
    return ret(find_member(ref<DocCursor>(r0), r1, record, sp));
}

// Array reference held by a member (result reference, cursor, key): node -1 unless the member is a
// node or array reference to an array node.
GUEST_FN(f_0033d1bc) {
    const auto& c = ref<DocCursor>(r1);
    f_00335988(r0, c.document, NO_NODE, 0, sp);
    u32 record = 0;
    const u32 at = find_member(c, r2, record, sp);
    if (!at) return ret(r0);
    const u32 type = ref<DocMember>(record).type;
    if (type == DOC_NODE_REF || type == DOC_ARRAY_REF) f_00337660(r0, c.document, load32(at), 0, sp);
    return ret(r0);
}

// Cursor of what a member holds (result cursor, cursor, key): the node of a node reference or the
// inline structure; node -1 for anything else.
GUEST_FN(f_0033d24c) {
    const DocCursor c = ref<DocCursor>(r1);
    clear_cursor(r0, c.document);
    u32 record = 0;
    const u32 at = find_member(c, r2, record, sp);
    if (!at) return ret(r0);
    const auto& m = ref<DocMember>(record);
    follow_to_cursor(r0, c.document, c.node, m.type, m.extra, at, sp);
    return ret(r0);
}

// Cursor of what an array element holds (result cursor, reference, pointer to the index).
GUEST_FN(f_0033d378) {
    const DocValueRef v = ref<DocValueRef>(r1);
    clear_cursor(r0, v.document);
    const u32 at = lo32(f_003359e4(r1, ref<u32>(r2), 0, 0, sp));
    if (!at) return ret(r0);
    if (v.type == DOC_STRUCT)
        ref<DocCursor>(r0) = {v.document, v.node, s32(v.extra), ref<u32>(r2) * v.stride};
    else
        follow_to_cursor(r0, v.document, v.node, v.type, v.extra, at, sp);
    return ret(r0);
}

u32 doc_member_slot(u32 cursor, u32 key, u32 pair[2], u32 sp) {
    pair[0] = pair[1] = 0;
    u32 record = 0;
    const u32 at = find_member(ref<DocCursor>(cursor), key, record, sp);
    if (!at) return 0;
    pair[0] = ref<DocMember>(record).type;
    pair[1] = ref<DocMember>(record).extra;
    return pair[0] != 0 ? at : 0;
}

u32 doc_member_key_in_place(u32 cursor, u32 key, u32 sp) {
    u32 pair[2];
    const u32 slot = doc_member_slot(cursor, key, pair, sp);
    if (!slot || pair[0] != DOC_KEY) return 0;
    u16 id;  // a value slot of a damaged document need not be 2-aligned
    std::memcpy(&id, ptr<void>(slot), sizeof id);
    const DocVector& keys = doc(ref<DocCursor>(cursor).document).keys;
    return id < (keys.end - keys.begin) / sizeof(WString) ? keys.begin + id * sizeof(WString) : 0;
}

// Text of a key-reference member (result WString, cursor, key): the key's text when the member is
// of the key type, else the empty string.
void doc_member_key_text(u32 result, u32 cursor, u32 key, u32 sp) {
    u32 pair[2];
    const u32 slot = doc_member_slot(cursor, key, pair, sp);
    const u32 at = pair[0] == DOC_KEY ? slot : 0;
    if (at) {
        f_0033a628(result, ref<DocCursor>(cursor).document, load16(at), 0, sp);
        return;
    }
    auto& s = ref<WString>(result);
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(result, 0, 0, 0, sp);
}

// ==== cursor and reference objects ====

namespace {

// A member cursor: {document, structure type or -1, member number, map node table word or 0}.
struct DocMemberCursor {
    u32 document;
    s32 type;
    s32 number;
    u32 word;
};
static_assert(sizeof(DocMemberCursor) == 16);

// The number-th live entry header of a map node; 0 when there are fewer.
u32 live_entry(u32 d, const NodeBytes& n, s32 number, u32 sp) {
    if (number < 0) return 0;
    u32 pos = MAP_HEADER;
    s32 seen = 0;
    while (u64(pos) + sizeof(DocMember) <= n.size) {
        const auto& e = ref<DocMember>(n.data + pos);
        const u32 size = size_of(d, e.type, e.extra, sp);
        if (e.offset < pos + sizeof(DocMember) || u64(e.offset) + size > n.size) return 0;
        if (e.key != 0xFFFF && seen++ == number) return gaddr(&e);
        pos = (e.offset + size + 1) & ~1u;
    }
    return 0;
}

bool wants_extra(u32 type) { return type >= DOC_BYTES && type <= 19; }

}  // namespace

// Clear a reference to {0, -1, 0, 0, 0}; copy one; its element type pair.
GUEST_FN(f_00335738) {
    ref<DocValueRef>(r0) = {0, -1, 0, 0, 0};
    return ret(r0);
}
GUEST_FN(f_00335758) {
    ref<DocValueRef>(r0) = ref<DocValueRef>(r1);
    return ret(r0);
}
GUEST_FN(f_00335784) {
    const auto& v = ref<DocValueRef>(r1);
    store32(r0, v.type);
    store32(r0 + 4, v.extra);
    return ret(r0);
}

// Resize the array a reference names (reference, new count), unless it has that count already.
GUEST_FN(f_003358f0) {
    const auto& v = ref<DocValueRef>(r0);
    if (!v.document || v.node < 0) return ret(0);
    const NodeBytes n = node_bytes(v.document, v.node, sp);
    if (!n.word || n.kind != NODE_ARRAY) return ret(0);
    const u32 old = load32(n.data + 4);
    if (old != r1) f_00339994(v.document, n.word, r1, old, sp);
    return ret(0);
}

// Element address (forwarder).
GUEST_FN(f_00335f9c) { return f_003359e4(r0, r1, 0, 0, sp); }

// Returns its arguments unchanged.
GUEST_FN(f_0033647c) { return ret64(u64(r0) | u64(r1) << 32); }
GUEST_FN(f_00336480) { return ret64(u64(r0) | u64(r1) << 32); }
GUEST_FN(f_00336618) { return ret64(u64(r0) | u64(r1) << 32); }

// Delete a map entry (document, map node table word, entry header): the live count drops by one
// and the entry's key becomes the deleted mark.
GUEST_FN(f_003365bc) {
    const u32 data = lo32(f_0033656c(r0, r1, 0, 0, sp));
    auto& e = ref<DocMember>(r2);
    if (e.key == 0xFFFF) return ret(0);
    if (load16(data)) store16(data, u16(load16(data) - 1));
    e.key = 0xFFFF;
    return ret(0);
}

// 1 when the cursor's node is an array node (document, cursor).
GUEST_FN(f_003373f8) {
    const auto& c = ref<DocCursor>(r1);
    if (c.node < 0) return ret(0);
    const NodeBytes n = node_bytes(r0, c.node, sp);
    return ret(n.word && n.kind == NODE_ARRAY ? 1 : 0);
}

// The number-th live entry of a map node (document, table word, number, header out): 1 and the
// header's address stored, or 0.
GUEST_FN(f_003379dc) {
    const NodeBytes n = word_bytes(r0, r1, sp);
    if (!n.word || n.kind != NODE_MAP) return ret(0);
    const u32 e = live_entry(r0, n, s32(r2), sp);
    if (!e) return ret(0);
    if (r3) store32(r3, e);
    return ret(1);
}

// Member cursors: of a structure member, of a map entry, and the empty one.
GUEST_FN(f_0033baac) {
    ref<DocMemberCursor>(r0) = {r1, s32(r2), s32(r3), 0};
    return ret(r0);
}
GUEST_FN(f_0033bac0) {
    ref<DocMemberCursor>(r0) = {r1, -1, s32(r3), r2};
    return ret(r0);
}
GUEST_FN(f_0033bad0) {
    ref<DocMemberCursor>(r0) = {r1, -1, -1, 0};
    return ret(r0);
}

// The member record a member cursor names: a structure's member record, or the number-th live
// entry header of a map node; 0 when there is none.
GUEST_FN(f_0033baec) {
    const auto& m = ref<DocMemberCursor>(r0);
    if (!m.document || m.number < 0) return ret(0);
    if (m.type >= 0) {
        if (m.type >= total(doc(m.document).types)) return ret(0);
        const auto& t = ref<DocStructType>(lo32(f_00336484(m.document, u32(m.type), 0, 0, sp)));
        if (m.number >= t.member_count || t.first_member + m.number >= total(doc(m.document).members))
            return ret(0);
        return f_00336e90(m.document, gaddr(&t), u32(m.number), 0, sp);
    }
    if (!m.word) return ret(0);
    u32 header = 0;
    return ret(lo32(f_003379dc(m.document, m.word, u32(m.number), gaddr(&header), sp)) ? header : 0);
}

// Type pair of a member cursor's member ({0, 0} without member).
GUEST_FN(f_0033bb48) {
    const u32 rec = lo32(f_0033baec(r1, 0, 0, 0, sp));
    store32(r0, rec ? ref<DocMember>(rec).type : 0);
    store32(r0 + 4, rec ? ref<DocMember>(rec).extra : 0);
    return ret(r0);
}

// Key text of a member cursor's member (result WString, member cursor).
GUEST_FN(f_0033bbb8) {
    const u32 rec = lo32(f_0033baec(r1, 0, 0, 0, sp));
    const u32 d = ref<DocMemberCursor>(r1).document;
    if (rec && d) return f_0033a628(r0, d, ref<DocMember>(rec).key, 0, sp);
    auto& s = ref<WString>(r0);
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Cursors: clear, fill (cursor, document, node, structure type; stack: offset), copy.
GUEST_FN(f_0033bc30) {
    ref<DocCursor>(r0) = {0, -1, -1, 0};
    return ret(r0);
}
GUEST_FN(f_0033bc48) {
    ref<DocCursor>(r0) = {r1, s32(r2), s32(r3), stack_arg(sp, 0)};
    return ret(r0);
}
GUEST_FN(f_0033bc5c) {
    ref<DocCursor>(r0) = ref<DocCursor>(r1);
    return ret(r0);
}
// Structure-type handle of a cursor (result, cursor).
GUEST_FN(f_0033be50) {
    const auto& c = ref<DocCursor>(r1);
    ref<DocHandle>(r0) = {c.document, c.type};
    return ret(r0);
}

// Get or insert (cursor, key, type pair): the value storage of a member of that type. A structure
// cursor answers its member of that key (0 when none); a map cursor keeps a member of the same type
// (and extra, for the types that have one) and otherwise replaces or appends one.
GUEST_FN(f_0033bc80) {
    const DocCursor c = ref<DocCursor>(r0);
    if (!c.document || c.node < 0) return ret(0);
    const u32 key = lo32(f_00338420(c.document, r1, 0, 0, sp));
    const NodeBytes n = node_bytes(c.document, c.node, sp);
    if (!n.word) return ret(0);
    u32 record = 0;
    if (c.type != -1) return ret(struct_member(c.document, n, c.type, c.offset, key, record, sp));
    if (n.kind != NODE_MAP) return ret(0);
    const u32 type = ref<u32>(r2), extra = ref<u32>(r2 + 4);
    const u32 at = map_member(c.document, n, key, record, sp);
    if (at) {
        const auto& e = ref<DocMember>(record);
        if (e.type == type && (!wants_extra(type) || e.extra == extra)) return ret(at);
        f_003365bc(c.document, n.word, record, 0, sp);
    }
    return f_00339a90(c.document, n.word, key, r2, sp);
}

// Remove a map member (cursor, key): 1 when it was there.
GUEST_FN(f_0033c460) {
    const DocCursor c = ref<DocCursor>(r0);
    if (c.document && c.node >= 0 && c.type == -1) {
        const s32 key = s32(lo32(f_003371f0(c.document, r1, 0, 0, sp)));
        const NodeBytes n = node_bytes(c.document, c.node, sp);
        u32 record = 0;
        if (key >= 0 && n.word && n.kind == NODE_MAP && map_member(c.document, n, u32(key), record, sp)) {
            f_003365bc(c.document, n.word, record, 0, sp);
            return ret(1);
        }
    }
    f_00339fd8(0, 0, 0, 0, sp);
    return ret(0);
}

// Array reference held by an array element (result reference, reference, pointer to the index).
GUEST_FN(f_0033d2e8) {
    const DocValueRef v = ref<DocValueRef>(r1);
    f_00335988(r0, v.document, NO_NODE, 0, sp);
    const u32 at = lo32(f_003359e4(r1, ref<u32>(r2), 0, 0, sp));
    if (at && (v.type == DOC_NODE_REF || v.type == DOC_ARRAY_REF))
        f_00337660(r0, v.document, load32(at), 0, sp);
    return ret(r0);
}
