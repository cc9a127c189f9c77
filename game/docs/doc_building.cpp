// Building documents in memory: heap blocks that grow at the end of the heap, new map, structure
// and array nodes, array resizing, map entries appended to a node, and structure types with their
// member records. Nothing loaded is moved or overwritten: pools grow at the end of their growth
// parts and a node that needs more room moves to a new block unless it is the last one.
//
// Every size is checked before it is used: a heap that would pass the 2^29 bytes a node-table word
// can address, a map node longer than its 16-bit used length, or pools past the 16-bit indexes of
// the records refuse the addition instead of writing a record that cannot be read back.
#include <cstring>

#include "game/docs/doc_pools.h"
#include "game/docs/types.h"
#include "protos.h"

namespace {

constexpr u32 ARRAY_HEADER = 8, MAP_HEADER = 4, STRUCT_HEADER = 2;
constexpr u32 U16_LIMIT = 0xFFFF;

DataDocument& doc(u32 d) { return ref<DataDocument>(d); }
s32 total(const DocPool& p) { return p.count + p.growth_count; }

u32 heap_end(const DocPool& h) { return u32(h.count) + u32(h.growth_count); }

u32 heap_address(const DocPool& h, u32 offset) {
    return offset < u32(h.count) ? h.base + offset : h.growth_begin + (offset - u32(h.count));
}

// A new heap block; false when it would pass the addressable heap or storage ran out.
bool new_block(DocPool& h, u64 size, u32 alignment, u32 header, u32& offset, u32 sp) {
    if (u64(heap_end(h)) + size + alignment + header >= DOC_HEAP_LIMIT) return false;
    offset = lo32(f_0033884c(gaddr(&h), u32(size), alignment, header, sp));
    return u64(offset) + size <= heap_end(h);
}

// Reallocates a node's block (heap, offset, old size, new size, alignment); false when it cannot.
bool move_block(DocPool& h, u32 offset, u32 old_size, u64 new_size, u32 alignment, u32& out, u32 sp) {
    if (u64(heap_end(h)) + new_size + alignment >= DOC_HEAP_LIMIT) return false;
    out = lo32(f_00339880(gaddr(&h), offset, old_size, u32(new_size), StackArgs(sp, {alignment}).sp));
    return u64(out) + new_size <= heap_end(h);
}

u32 pair_size(u32 d, u32 type, u32 extra, u32 sp) {
    const u32 pair[2] = {type, extra};
    return lo32(f_00337828(d, gaddr(pair), 0, 0, sp));
}
u32 pair_alignment(u32 d, u32 type, u32 extra, u32 sp) {
    const u32 pair[2] = {type, extra};
    return lo32(f_003380ac(d, gaddr(pair), 0, 0, sp));
}
u32 pair_stride(u32 d, u32 type, u32 extra, u32 sp) {
    const u32 pair[2] = {type, extra};
    return lo32(f_003383dc(d, gaddr(pair), 0, 0, sp));
}

u32 node_word(u32 d, s32 node, u32 sp) { return lo32(f_00336518(d, u32(node), 0, 0, sp)); }

void clear_ref(u32 result, u32 d) {
    auto& v = ref<DocValueRef>(result);
    v.document = d;
    v.node = -1;
    v.type = v.extra = 0;
}

// A new node-table word; -1 when the table is full.
s32 new_node(u32 d, u32 sp) { return doc_append_records(doc(d).nodes, 4, 1, sp); }

}  // namespace

// Heap reallocation (heap, offset, old size, new size; stack: alignment): the block itself when it
// is the last one of the growth part, else a new block holding the old bytes.
GUEST_FN(f_00339880) {
    DocPool& h = ref<DocPool>(r0);
    const u32 o = r1, c = r2, n = r3, a = stack_arg(sp, 0) ? stack_arg(sp, 0) : 1;
    if (n <= c) return ret(o);
    if (u64(o) + c == heap_end(h) && o > u32(h.count) && o % a == 0) {
        const u32 grown = u32(h.growth_count) + (n - c);
        if (!doc_resize_growth(h, grown, sp)) return ret(o);
        std::memset(ptr<void>(h.growth_begin + u32(h.growth_count)), 0, n - c);
        h.growth_count = s32(grown);
        return ret(o);
    }
    const u32 fresh = lo32(f_0033884c(r0, n, a, 0, sp));
    if (u64(fresh) + n > heap_end(h)) return ret(fresh);  // storage ran out; the caller checks
    std::memmove(ptr<void>(heap_address(h, fresh)), ptr<void>(heap_address(h, o)), c);
    return ret(fresh);
}

// New structure node (result cursor, document, structure-type handle).
GUEST_FN(f_00338920) {
    const s32 t = ref<DocHandle>(r2).index;
    auto& c = ref<DocCursor>(r0);
    c = {r1, -1, t, 0};
    const u32 rec = lo32(f_00336484(r1, u32(t), 0, 0, sp));
    if (t < 0 || t >= total(doc(r1).types)) return ret(r0);
    const u32 size = STRUCT_HEADER + lo32(f_003377c4(r1, rec, 0, 0, sp));
    u32 align = pair_alignment(r1, DOC_STRUCT, u32(t), sp);
    if (align < 2) align = 2;
    const s32 node = new_node(r1, sp);
    u32 offset = 0;
    if (node < 0) return ret(r0);
    if (!new_block(doc(r1).heap, size, align, STRUCT_HEADER, offset, sp)) {
        doc(r1).nodes.growth_count -= 1;  // the word is not used
        return ret(r0);
    }
    store32(node_word(r1, node, sp), (offset << 3) | NODE_STRUCT);
    const u32 data = heap_address(doc(r1).heap, offset);
    store16(data, u16(t));
    f_003378dc(r1, lo32(f_00336484(r1, u32(t), 0, 0, sp)), data + STRUCT_HEADER, 0, sp);
    c.node = node;
    return ret(r0);
}

// New array node (result reference, document, type pair, element count).
GUEST_FN(f_00339554) {
    const u32 type = ref<u32>(r2), extra = ref<u32>(r2 + 4);
    clear_ref(r0, r1);
    const u64 size = ARRAY_HEADER + u64(r3) * pair_stride(r1, type, extra, sp);
    const s32 node = new_node(r1, sp);
    if (node < 0) return ret(r0);
    u32 offset = 0;
    if (type > 0xFFFF || extra > 0xFFFF || !new_block(doc(r1).heap, size, 4, 0, offset, sp)) {
        doc(r1).nodes.growth_count -= 1;
        return ret(r0);
    }
    store32(node_word(r1, node, sp), (offset << 3) | NODE_ARRAY);
    const u32 data = heap_address(doc(r1).heap, offset);
    store16(data, u16(type));
    store16(data + 2, u16(extra));
    store32(data + 4, r3);
    f_003382b8(r1, data, 0, r3, sp);
    return f_00335988(r0, r1, u32(node), 0, sp);
}

// New array of inline structures (result reference, document, structure-type handle, count).
GUEST_FN(f_003396b4) {
    const u32 pair[2] = {DOC_STRUCT, u32(ref<DocHandle>(r2).index)};
    return f_00339554(r0, r1, gaddr(pair), r3, sp);
}

// Array resize (document, array node table word, new count, old count): the count comes from the
// node itself; new elements are initialised, a smaller count keeps the bytes.
GUEST_FN(f_00339994) {
    DocPool& h = doc(r0).heap;
    const u32 word = ref<u32>(r1);
    const u32 data = lo32(f_0033656c(r0, r1, 0, 0, sp));
    const u32 type = load16(data), extra = load16(data + 2), old = load32(data + 4);
    const u32 stride = pair_stride(r0, type, extra, sp);
    const u64 old_size = ARRAY_HEADER + u64(old) * stride, new_size = ARRAY_HEADER + u64(r2) * stride;
    if ((word >> 3) > heap_end(h) || old_size > heap_end(h) - (word >> 3))
        return ret(0);  // a count the node cannot hold
    u32 offset = word >> 3;
    if (!move_block(h, word >> 3, u32(old_size), new_size, 4, offset, sp)) return ret(0);
    store32(r1, (offset << 3) | (word & 7));
    const u32 at = heap_address(h, offset);
    store16(at, u16(type));
    store16(at + 2, u16(extra));
    store32(at + 4, r2);
    if (r2 > old) f_003382b8(r0, at, old, r2 - old, sp);
    return ret(0);
}

// Map entry append (document, map node table word, key index, type pair): the new value's
// address (not initialised), or 0 when the node would pass its 16-bit used length.
GUEST_FN(f_00339a90) {
    DocPool& h = doc(r0).heap;
    const u32 word = ref<u32>(r1), f = word >> 3;
    const u32 type = ref<u32>(r3), extra = ref<u32>(r3 + 4);
    const u32 data = lo32(f_0033656c(r0, r1, 0, 0, sp));
    const u32 e = load16(data + 2);
    const u32 size = pair_size(r0, type, extra, sp);
    u32 a = pair_alignment(r0, type, extra, sp);
    if (a == 0) a = 1;
    const u32 p = (f + e) % 2;
    u32 v = e + p + sizeof(DocMember);
    v += (a - (f + v) % a) % a;
    if (u64(v) + size > U16_LIMIT || type > U16_LIMIT || extra > U16_LIMIT || e < MAP_HEADER ||
        u64(f) + e > heap_end(h)) {
        f_00339fd8(0, 0, 0, 0, sp);
        return ret(0);
    }
    u32 offset = f;
    if (!move_block(h, f, e, u64(v) + size, 2, offset, sp)) {
        f_00339fd8(0, 0, 0, 0, sp);
        return ret(0);
    }
    store32(r1, (offset << 3) | (word & 7));
    const u32 at = heap_address(h, offset);
    store16(at + 2, u16(v + size));
    store16(at, u16(load16(at) + 1));
    ref<DocMember>(at + e + p) = {u16(r2), u16(type), u16(v), u16(extra)};
    return ret(at + v);
}

// New member record (document, type, extra): {key 0, type, offset 0, extra}; its index, or -1.
GUEST_FN(f_00338b64) {
    DocPool& m = doc(r0).members;
    if (total(m) >= s32(U16_LIMIT)) return ret(u32(-1));
    const s32 i = doc_append_records(m, sizeof(DocMember), 1, sp);
    if (i < 0) return ret(u32(-1));
    ref<DocMember>(lo32(f_003365f8(r0, u32(i), 0, 0, sp))) = {0, u16(r1), 0, u16(r2)};
    return ret(u32(i));
}

// New structure type (result handle, document, name key, member count): the member records are
// reserved, not written. The handle is -1 when the pools cannot take it.
GUEST_FN(f_00338c80) {
    DataDocument& x = doc(r1);
    ref<DocHandle>(r0) = {r1, -1};
    const u32 key = lo32(f_00338420(r1, r2, 0, 0, sp));
    const s32 first = total(x.members);
    if (key > U16_LIMIT || u64(first) + r3 > U16_LIMIT || total(x.types) >= s32(U16_LIMIT)) {
        f_00339fd8(0, 0, 0, 0, sp);
        return ret(r0);
    }
    if (r3 && doc_append_records(x.members, sizeof(DocMember), r3, sp) < 0) return ret(r0);
    const s32 t = doc_append_records(x.types, sizeof(DocStructType), 1, sp);
    if (t < 0) return ret(r0);
    ref<DocStructType>(lo32(f_00336484(r1, u32(t), 0, 0, sp))) = {u16(key), u16(first), u16(r3)};
    ref<DocHandle>(r0).index = t;
    return ret(r0);
}
GUEST_FN(f_00338dd8) { return f_00338c80(r0, r1, r2, 0, sp); }

// Member offset (document, member record, previous member record or 0): stored and answered.
GUEST_FN(f_00339c14) {
    auto& m = ref<DocMember>(r1);
    u32 offset = 0;
    if (r2) {
        const auto& q = ref<DocMember>(r2);
        const u32 end = q.offset + pair_size(r0, q.type, q.extra, sp);
        const u32 a = pair_alignment(r0, m.type, m.extra, sp);
        offset = a ? end + (a - end % a) % a : end;
    }
    m.offset = u16(offset);
    return ret(offset);
}

// Add a member to a structure type (document, structure-type record, type pair): its record's
// address; the key is left to the caller. A structure whose members are the last records grows in
// place; any other is copied to the end first. 0 when the member pool is full.
GUEST_FN(f_00339cac) {
    DataDocument& x = doc(r0);
    auto& s = ref<DocStructType>(r1);
    const u32 c = s.member_count;
    const s32 all = total(x.members);
    u32 first = s.first_member;
    const bool last = s32(first + c) == all && s32(first) > x.members.count;
    const u32 add = last ? 1 : c + 1;
    if (u64(all) + add > U16_LIMIT || c >= U16_LIMIT || (!last && s32(first + c) > all)) {
        f_00339fd8(0, 0, 0, 0, sp);
        return ret(0);
    }
    if (doc_append_records(x.members, sizeof(DocMember), add, sp) < 0) return ret(0);
    if (!last) {
        for (u32 i = 0; i < c; i++)
            ref<DocMember>(lo32(f_003365f8(r0, u32(all) + i, 0, 0, sp))) =
                ref<DocMember>(lo32(f_003365f8(r0, first + i, 0, 0, sp)));
        first = u32(all);
    }
    s.first_member = u16(first);
    s.member_count = u16(c + 1);
    const u32 rec = lo32(f_003365f8(r0, first + c, 0, 0, sp));
    auto& m = ref<DocMember>(rec);
    m.type = u16(ref<u32>(r2));
    m.extra = u16(ref<u32>(r2 + 4));
    f_00339c14(r0, rec, c ? lo32(f_003365f8(r0, first + c - 1, 0, 0, sp)) : 0, 0, sp);
    return ret(rec);
}
