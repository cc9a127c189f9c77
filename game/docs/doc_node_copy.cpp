// Copying nodes between documents: object and structure nodes, arrays, inline structures, node and
// array references, keys and name-table words, with the structure types they use. Keys and
// structure types are matched in the target by their texts, never by index, and a source node
// reached twice is copied once per target through the target's copy cache.
//
// Source documents are outside input. A chain of references that leads back to a node whose copy
// is still under way, and nesting deeper than any sound document needs, end the copy of that value
// with a diagnostic and a reference to no node instead of recursing without end.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

constexpr u32 T_KEY = 13, T_NAME = 20;
constexpr u32 MAX_COPY_DEPTH = 256;
constexpr u32 INNER_VALUE = 20;

DataDocument& doc(u32 d) { return ref<DataDocument>(d); }
s32 total(const DocPool& p) { return p.count + p.growth_count; }

void report(u32 sp) { f_00339fd8(0, 0, 0, 0, sp); }

// Nesting of the copy operations on this thread; past the limit a copy stops.
thread_local u32 t_depth = 0;
struct Depth {
    bool ok;
    explicit Depth(u32 sp) : ok(t_depth < MAX_COPY_DEPTH) {
        ++t_depth;
        if (!ok) report(sp);
    }
    ~Depth() { --t_depth; }
};

// Nodes whose copy is under way: {target document, source document, source node}.
thread_local std::vector<std::tuple<u32, u32, s32>> t_in_progress;
struct InProgress {
    std::tuple<u32, u32, s32> key;
    bool ok = true;
    InProgress(u32 target, u32 source, s32 node, u32 sp) : key{target, source, node} {
        for (const auto& k : t_in_progress)
            if (k == key) ok = false;
        if (ok)
            t_in_progress.push_back(key);
        else
            report(sp);
    }
    ~InProgress() {
        if (ok) t_in_progress.pop_back();
    }
};

// ---- the copy cache ----

s32 memo_find(u32 target, u32 source, s32 node, u32 sp) {
    const u32 inner = lo32(f_00337f08(target, source, 0, 0, sp));
    if (!inner) return -1;
    u32 found = 0;
    f_00336754(gaddr(&found), inner, gaddr(&node), 0, sp);
    return found == inner + 4 ? -1 : s32(load32(found + INNER_VALUE));
}
void memo_enter(u32 target, u32 source, s32 node, s32 copied, u32 sp) {
    const u32 inner = lo32(f_00337f08(target, source, 0, 0, sp));
    if (!inner) return;
    u32 found[2] = {0, 0};
    f_00337c6c(gaddr(found), inner, gaddr(&node), 0, sp);
    store32(found[0] + INNER_VALUE, u32(copied));
}

// ---- small helpers ----

u32 struct_record(u32 d, s32 t, u32 sp) {
    if (!d || t < 0 || t >= total(doc(d).types)) return 0;
    return lo32(f_00336484(d, u32(t), 0, 0, sp));
}
bool member_ok(u32 d, u32 index) { return s32(index) < total(doc(d).members); }
DocMember member_at(u32 d, u32 index, u32 sp) { return ref<DocMember>(lo32(f_003365f8(d, index, 0, 0, sp))); }

struct Text {
    WString s{};
    u32 sp;
    explicit Text(u32 sp_) : sp(sp_) {}
    ~Text() { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }
    u32 addr() { return gaddr(&s); }
};

u32 intern(u32 d, Text& t, u32 sp) { return lo32(f_00338420(d, t.addr(), 0, 0, sp)); }

// Target structure type for a source structure type index; -1 when it names none.
s32 copy_struct_type(u32 target, u32 source, s32 type, u32 sp) {
    const DocHandle src{source, type};
    DocHandle out{target, -1};
    f_00338df0(gaddr(&out), target, gaddr(&src), 0, sp);
    return out.index;
}
// Target element type descriptor for a source descriptor index; -1 when it names none.
s32 copy_descriptor(u32 target, u32 source, u32 index, u32 sp) {
    if (!member_ok(source, index)) return -1;
    return s32(lo32(f_00338fd8(target, source, lo32(f_003365f8(source, index, 0, 0, sp)), 0, sp)));
}

u32 pair_size(u32 d, u32 type, u32 extra, u32 sp) {
    const u32 pair[2] = {type, extra};
    return lo32(f_00337828(d, gaddr(pair), 0, 0, sp));
}
bool numeric(u32 type) { return (type >= 1 && type <= 12) || type == 18 || type == 19; }

struct Pair {
    u32 type;
    u32 extra;
};
Pair type_of(u32 cursor, u32 key, u32 sp) {
    Pair p{};
    f_0033bdb8(gaddr(&p), cursor, key, 0, sp);
    return p;
}
u32 value_of(u32 cursor, u32 key, u32 sp) { return lo32(f_0033bd4c(cursor, key, 0, 0, sp)); }

// The target node of a source node or array reference held by a member (-1 for none).
s32 copy_reference(u32 target, u32 src_cursor, u32 key, bool nodes_too, u32 sp) {
    DocValueRef arr{};
    f_0033d1bc(gaddr(&arr), src_cursor, key, 0, sp);
    if (arr.node >= 0) {
        DocValueRef out{};
        f_003396e4(gaddr(&out), target, gaddr(&arr), 0, sp);
        return out.node;
    }
    if (!nodes_too) return -1;
    DocCursor c{};
    f_0033d24c(gaddr(&c), src_cursor, key, 0, sp);
    if (c.node < 0) return -1;
    DocCursor out{};
    f_003393f0(gaddr(&out), target, gaddr(&c), 0, sp);
    return out.node;
}

}  // namespace

// A. Target structure type of the same name (result handle, target document, source handle):
// found by name, or created with the source's members.
GUEST_FN(f_00338df0) {
    const DocHandle src = ref<DocHandle>(r2);
    ref<DocHandle>(r0) = {r1, -1};
    const u32 rec = struct_record(src.document, src.index, sp);
    Depth depth(sp);
    if (!rec || !depth.ok) return ret(r0);
    const DocStructType t = ref<DocStructType>(rec);
    Text name(sp);
    f_0033a628(name.addr(), src.document, t.name, 0, sp);
    const s32 key = s32(lo32(f_003371f0(r1, name.addr(), 0, 0, sp)));
    if (key >= 0) {
        for (s32 i = 0; i < total(doc(r1).types); i++) {
            if (ref<DocStructType>(lo32(f_00336484(r1, u32(i), 0, 0, sp))).name == u32(key)) {
                ref<DocHandle>(r0).index = i;
                return ret(r0);
            }
        }
    }
    // Only the source's member records that lie in its pool are copied: a damaged count claims more.
    const s32 pool = total(doc(src.document).members);
    const u32 count =
        s32(t.first_member) >= pool ? 0 : std::min<u32>(t.member_count, u32(pool - t.first_member));
    DocHandle made{r1, -1};
    f_00338c80(gaddr(&made), r1, name.addr(), count, sp);
    if (made.index >= 0) f_00343714(gaddr(&made), r2, 0, 0, sp);
    ref<DocHandle>(r0) = made;
    return ret(r0);
}

// B. Member records of a structure type (target handle, source handle): types, keys by text,
// extras translated into the target, offsets laid out again.
GUEST_FN(f_00343714) {
    const DocHandle t = ref<DocHandle>(r0), s = ref<DocHandle>(r1);
    if (t.document == s.document && t.index == s.index) return ret(0);
    const u32 srec = struct_record(s.document, s.index, sp);
    if (!srec || !struct_record(t.document, t.index, sp)) return ret(0);
    const DocStructType st = ref<DocStructType>(srec);
    for (u32 i = 0; i < st.member_count && member_ok(s.document, st.first_member + i); i++) {
        const DocMember sm = member_at(s.document, st.first_member + i, sp);
        Text k(sp);
        f_0033a628(k.addr(), s.document, sm.key, 0, sp);
        const u32 key = intern(t.document, k, sp);
        s32 extra = sm.extra;
        if (sm.type == DOC_STRUCT) extra = copy_struct_type(t.document, s.document, sm.extra, sp);
        if (sm.type == DOC_ARRAY_REF) extra = copy_descriptor(t.document, s.document, sm.extra, sp);
        // The target's records are addressed again: nested copies may have grown its pools.
        const DocStructType tt = ref<DocStructType>(struct_record(t.document, t.index, sp));
        if (i >= tt.member_count || !member_ok(t.document, tt.first_member + i)) break;
        const u32 rec = lo32(f_003365f8(t.document, tt.first_member + i, 0, 0, sp));
        ref<DocMember>(rec) = {u16(key), sm.type, 0, u16(extra)};
        f_00339c14(t.document, rec, i ? lo32(f_003365f8(t.document, tt.first_member + i - 1, 0, 0, sp)) : 0,
                   0, sp);
    }
    return ret(0);
}

// C. Element type descriptor (target document, source document, source member record): a new
// anonymous member record in the target; its index.
GUEST_FN(f_00338fd8) {
    const DocMember m = ref<DocMember>(r2);
    Depth depth(sp);
    if (!depth.ok) return ret(u32(-1));
    s32 extra = m.extra;
    if (m.type == DOC_STRUCT) extra = copy_struct_type(r0, r1, m.extra, sp);
    if (m.type == DOC_ARRAY_REF) extra = copy_descriptor(r0, r1, m.extra, sp);
    return f_00338b64(r0, m.type, u32(extra) & 0xFFFF, 0, sp);
}

// The structure type of a cursor copied into a target (target document, source cursor): its index,
// 0 for a cursor of a map node or without node.
GUEST_FN(f_00338f7c) {
    const auto& c = ref<DocCursor>(r1);
    if (!c.document || c.node < 0 || c.type == -1) return ret(0);
    return ret(u32(copy_struct_type(r0, c.document, c.type, sp)));
}

// G. The element structure type of an array of inline structures (target document, source ref).
GUEST_FN(f_00339bac) {
    const auto& v = ref<DocValueRef>(r1);
    if (v.node >= 0 && v.type == DOC_STRUCT) copy_struct_type(r0, v.document, s32(v.extra), sp);
    return ret(0);
}

// D. Node copy through the cache (result cursor, target document, source cursor).
GUEST_FN(f_003393f0) {
    const DocCursor src = ref<DocCursor>(r2);
    ref<DocCursor>(r0) = {0, -1, -1, 0};
    if (!src.document || src.node < 0) return ret(r0);
    const s32 known = memo_find(r1, src.document, src.node, sp);
    if (known >= 0) return f_003374bc(r0, r1, u32(known), 0, sp);
    InProgress busy(r1, src.document, src.node, sp);
    Depth depth(sp);
    if (!busy.ok || !depth.ok) return ret(r0);
    DocCursor made{};
    if (src.type == -1) {
        f_00339088(gaddr(&made), r1, 0, 0, sp);
    } else {
        const DocHandle h{r1, copy_struct_type(r1, src.document, src.type, sp)};
        if (h.index < 0) return ret(r0);
        f_00338920(gaddr(&made), r1, gaddr(&h), 0, sp);
    }
    if (made.node < 0) return ret(r0);
    f_0033d19c(gaddr(&made), r2, 0, 0, sp);
    memo_enter(r1, src.document, src.node, made.node, sp);
    return f_003374bc(r0, r1, u32(made.node), 0, sp);
}

// H. Array copy through the cache (result reference, target document, source reference).
GUEST_FN(f_003396e4) {
    const DocValueRef src = ref<DocValueRef>(r2);
    f_00335988(r0, r1, u32(-1), 0, sp);
    if (!src.document || src.node < 0) return ret(r0);
    const s32 known = memo_find(r1, src.document, src.node, sp);
    if (known >= 0) return f_00337660(r0, r1, u32(known), 0, sp);
    InProgress busy(r1, src.document, src.node, sp);
    Depth depth(sp);
    if (!busy.ok || !depth.ok) return ret(r0);
    s32 extra = s32(src.extra);
    if (src.type == DOC_STRUCT) extra = copy_struct_type(r1, src.document, s32(src.extra), sp);
    if (src.type == DOC_ARRAY_REF) extra = copy_descriptor(r1, src.document, src.extra, sp);
    if (extra < 0) return ret(r0);
    const u32 pair[2] = {src.type, u32(extra)};
    DocValueRef made{};
    f_00339554(gaddr(&made), r1, gaddr(pair), lo32(f_00335950(r2, 0, 0, 0, sp)), sp);
    if (made.node < 0) return ret(r0);
    f_00335798(gaddr(&made), r2, 0, 0, sp);
    f_00335a50(gaddr(&made), r2, 0, 0, sp);
    memo_enter(r1, src.document, src.node, made.node, sp);
    return f_00335988(r0, r1, u32(made.node), 0, sp);
}

// E. Pass 1 (target cursor, source cursor): every source member exists in the target with its type,
// and the structure types its references use are there.
GUEST_FN(f_0033c074) {
    const DocCursor src = ref<DocCursor>(r1);
    const DocCursor dst = ref<DocCursor>(r0);
    if (!src.document || src.node < 0 || !dst.document || dst.node < 0) return ret(0);
    Depth depth(sp);
    if (!depth.ok) return ret(0);
    const u32 n = lo32(f_0033bef0(r1, 0, 0, 0, sp));
    for (u32 i = 0; i < n; i++) {
        u32 m[4] = {};
        f_0033bf5c(gaddr(m), r1, i, 0, sp);
        Text k(sp);
        f_0033bbb8(k.addr(), gaddr(m), 0, 0, sp);
        Pair p{};
        f_0033bb48(gaddr(&p), gaddr(m), 0, 0, sp);
        const u32 source_type = p.type;
        if (dst.type == -1) {
            if (p.type == DOC_STRUCT)
                p.extra = u32(copy_struct_type(dst.document, src.document, s32(p.extra), sp));
            if (p.type == DOC_ARRAY_REF)
                p.extra = u32(copy_descriptor(dst.document, src.document, p.extra, sp));
        } else {
            p = type_of(r0, k.addr(), sp);
        }
        if (p.type == 0 || p.type > T_NAME || s32(p.extra) < 0) continue;
        f_0033bc80(r0, k.addr(), gaddr(&p), 0, sp);
        if (p.type == DOC_NODE_REF && source_type == DOC_NODE_REF) {
            DocValueRef arr{};
            f_0033d1bc(gaddr(&arr), r1, k.addr(), 0, sp);
            if (arr.node >= 0) {
                f_00339bac(dst.document, gaddr(&arr), 0, 0, sp);
            } else {
                DocCursor c{};
                f_0033d24c(gaddr(&c), r1, k.addr(), 0, sp);
                if (c.node >= 0) f_00338f7c(dst.document, gaddr(&c), 0, 0, sp);
            }
        }
        if (p.type == DOC_ARRAY_REF) {
            DocValueRef arr{};
            f_0033d1bc(gaddr(&arr), r1, k.addr(), 0, sp);
            f_00339bac(dst.document, gaddr(&arr), 0, 0, sp);
        }
    }
    return ret(0);
}

// F. Pass 2 (target cursor, source cursor): the values, by the target member's type. Target
// addresses are taken after the nested copies, which may move the target's nodes.
GUEST_FN(f_0033c5b4) {
    const DocCursor src = ref<DocCursor>(r1);
    const DocCursor dst = ref<DocCursor>(r0);
    if (!src.document || src.node < 0 || !dst.document || dst.node < 0) return ret(0);
    Depth depth(sp);
    if (!depth.ok) return ret(0);
    const u32 n = lo32(f_0033bef0(r1, 0, 0, 0, sp));
    for (u32 i = 0; i < n; i++) {
        u32 m[4] = {};
        f_0033bf5c(gaddr(m), r1, i, 0, sp);
        Text k(sp);
        f_0033bbb8(k.addr(), gaddr(m), 0, 0, sp);
        const u32 key = k.addr();
        const Pair sp_type = type_of(r1, key, sp), tp = type_of(r0, key, sp);
        const u32 from = value_of(r1, key, sp);
        if (!tp.type || !value_of(r0, key, sp) || !from) continue;
        if (tp.type == T_KEY) {
            Text text(sp);
            if (sp_type.type == T_KEY) {
                f_0033a628(text.addr(), src.document, load16(from), 0, sp);
            } else {  // the empty text
                f_00348210(gaddr(&text.s.alloc), 0, 0, 0, sp);
                f_0003dbb0(text.addr(), 0, 0, 0, sp);
            }
            const u32 id = intern(dst.document, text, sp);
            if (id <= 0xFFFF) store16(value_of(r0, key, sp), u16(id));
        } else if (tp.type == DOC_NODE_REF || tp.type == DOC_ARRAY_REF) {
            if (sp_type.type != DOC_NODE_REF && sp_type.type != DOC_ARRAY_REF) continue;
            const s32 node = copy_reference(dst.document, r1, key, tp.type == DOC_NODE_REF, sp);
            if (const u32 at = value_of(r0, key, sp)) store32(at, u32(node));
        } else if (tp.type == DOC_STRUCT) {
            if (sp_type.type != DOC_STRUCT) continue;
            DocCursor tc{}, sc{};
            f_0033d24c(gaddr(&tc), r0, key, 0, sp);
            f_0033d24c(gaddr(&sc), r1, key, 0, sp);
            f_0033c074(gaddr(&tc), gaddr(&sc), 0, 0, sp);
            f_0033c5b4(gaddr(&tc), gaddr(&sc), 0, 0, sp);
        } else if (tp.type == T_NAME) {
            if (sp_type.type != T_NAME) continue;
            const u32 word = lo32(f_0033a5f4(src.document, load16(from), 0, 0, sp));
            const u32 index = lo32(f_00337348(dst.document, gaddr(&word), 0, 0, sp));
            store16(value_of(r0, key, sp), u16(index));
        } else if (sp_type.type == tp.type && sp_type.extra == tp.extra) {
            std::memmove(ptr<void>(value_of(r0, key, sp)), ptr<void>(from),
                         pair_size(src.document, sp_type.type, sp_type.extra, sp));
        } else if (numeric(sp_type.type) && numeric(tp.type)) {
            // A same-named structure type of the target may hold the member as another number type.
            f_00344944(value_of(r0, key, sp), gaddr(&tp), from, gaddr(&sp_type), sp);
        }
    }
    return ret(0);
}

// Contents copy (target cursor, source cursor): pass 1, then pass 2.
GUEST_FN(f_0033d19c) {
    Depth depth(sp);
    if (!depth.ok) return ret(0);
    f_0033c074(r0, r1, 0, 0, sp);
    f_0033c5b4(r0, r1, 0, 0, sp);
    return ret(0);
}
