// Collecting searches: every node of a subtree that a selection rule picks, gathered into a
// vector of counted node pointers by the scene-graph search (skeletons included). Each collecting
// test appends its node with a reference and answers 0, so that the whole subtree is visited.
#include "game/camera/scenegraph/search_predicates.h"
#include "guest_data.h"

GUEST_TABLE(vt_CollectNameSuffix, f_0005d80c, f_000582d0, f_000585d8);
GUEST_TABLE(vt_CollectNamePrefix, f_0005d99c, f_000582d4, f_000585ec);
GUEST_TABLE(vt_CollectEveryNode, f_0005d914, f_000582d8, f_00058600);
GUEST_TABLE(vt_CollectMeshesByAppearance, f_0005dca4, f_000583e8, f_00058614);

namespace {

struct NodeVector {
    u32 begin, end, cap;
};

struct Collector {
    u32 vtable;
    u32 out;    // NodeVector
    u32 text;   // WString, or null
    u32 extra;  // the text's length (suffixes) or the mode byte (appearances)
};

Collector& collector(u32 a) { return ref<Collector>(a); }

void append(u32 predicate, u32 node, u32 sp) {
    NodeVector& v = ref<NodeVector>(collector(predicate).out);
    u32 value = node;
    f_00052528(gaddr(&v), v.end, gaddr(&value), 0, sp);
}

const WString& name_of(u32 object) { return ref<WString>(object + offsetof(Object3D, name)); }

// Index of the first occurrence of the text in the string, -1 when absent.
s32 first_index(const WString& s, const WString& text, u32 sp) {
    return s32(lo32(f_0005913c(gaddr(&s), text.begin, wstring_length(text), 0, sp)));
}

// Empties the vector (releasing its elements, keeping its storage) and runs one collecting search.
u32 collect(u32 out, Collector c, u32 root, u32 sp) {
    NodeVector& v = ref<NodeVector>(out);
    for (u32 at = v.begin; at != v.end; at += 4) scene::release(ref<u32>(at), sp);
    v.end = v.begin;
    c.out = out;
    return u32(run_search(gaddr(&c), root, 1, sp));
}

}  // namespace

// names that end with the text
GUEST_FN(f_0005d80c) {
    if (!r1) return ret(0);
    const Collector& c = collector(r0);
    const WString& name = name_of(r1);
    const WString& text = ref<WString>(c.text);
    const s32 n = s32(wstring_length(name)), k = s32(wstring_length(text));
    // A text longer than the name cannot end it (its "not found" position would otherwise equal
    // the name's length minus the text's when the text is one unit longer).
    if (k > n) return ret(0);
    s32 position;
    if (k == 0) {
        position = n;
    } else {
        const u32 at = lo32(f_00058314(name.begin, name.end, text.begin, text.end, sp));
        position = at == name.end ? -1 : s32((at - name.begin) / 2);
    }
    if (position == n - s32(c.extra)) append(r0, r1, sp);
    return ret(0);
}

// names that start with the text
GUEST_FN(f_0005d99c) {
    if (r1 && first_index(name_of(r1), ref<WString>(collector(r0).text), sp) == 0) append(r0, r1, sp);
    return ret(0);
}

// every node, a null one included
GUEST_FN(f_0005d914) {
    append(r0, r1, sp);
    return ret(0);
}

// meshes with a submesh appearance named (mode 0) or starting with (mode 1) the text; every
// mesh for a null text
GUEST_FN(f_0005dca4) {
    if (!r1 || !scenegraph::is_class(r1, CLASS_MESH, sp)) return ret(0);
    const Collector& c = collector(r0);
    if (!c.text) {
        append(r0, r1, sp);
        return ret(0);
    }
    const u8 mode = u8(c.extra);
    const u32 n = scenegraph::submesh_count(r1, sp);
    for (u32 i = 0; i < n; i++) {
        const u32 a = scenegraph::appearance_at(r1, i, sp);
        if (!a) continue;
        const bool match = mode == 0 ? cu::wstr_equal(gaddr(&name_of(a)), c.text, sp)
                                     : first_index(name_of(a), ref<WString>(c.text), sp) == 0;
        if (match) {
            append(r0, r1, sp);
            break;
        }
    }
    return ret(0);
}

// collectors (out vector, root, ...) -> the search result
GUEST_FN(f_000588e8) {
    return ret(collect(r0, {gaddr(vt_CollectNameSuffix), 0, r2, wstring_length(ref<WString>(r2))}, r1, sp));
}
GUEST_FN(f_00058968) { return ret(collect(r0, {gaddr(vt_CollectNamePrefix), 0, r2, 0}, r1, sp)); }
GUEST_FN(f_000589d4) { return ret(collect(r0, {gaddr(vt_CollectEveryNode), 0, 0, 0}, r1, sp)); }
GUEST_FN(f_00058a3c) { return ret(collect(r0, {gaddr(vt_CollectMeshesByAppearance), 0, r2, 1}, r1, sp)); }
GUEST_FN(f_00058ab0) { return ret(collect(r0, {gaddr(vt_CollectMeshesByAppearance), 0, r2, 0}, r1, sp)); }
GUEST_FN(f_00058b24) { return ret(collect(r0, {gaddr(vt_CollectMeshesByAppearance), 0, 0, 0}, r1, sp)); }
