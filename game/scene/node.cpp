// Node: the scene-graph node (a Transformable with a parent link, rendering switch, alpha factor
// and scope), the transform from one node to another along the parent chain, and the node
// extension read from model files: links to animated objects and named sets of keyframe
// sequences that drive them.
#include "game/scene/scene_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_Node, f_00368028, f_00368088, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_003677d4,
            f_003676bc, f_0036765c, f_0036c87c, f_00367ac8, f_0036946c, f_003682bc, f_003688cc, f_00367420,
            f_0036742c, f_003674bc, f_003674d0);

namespace {

constexpr float ALPHA_TO_FLOAT = 1.0f / 65536.0f;
constexpr float ALPHA_SCALE = 65536.0f;
// Added before truncation; also the visibility threshold of the float form.
constexpr float ALPHA_ADDEND = 0.5f;
constexpr float ONE = 1.0f;
constexpr float ZERO = 0.0f;

// The path of getTransformTo and the lock that guards it (one each for the whole program).
WordVector g_path;
u32 g_path_lock;

Node& node(u32 a) { return ref<Node>(a); }

u64 construct(u32 a, u32 sp) {
    f_0036c078(a, 0, 0, 0, sp);
    Node& n = node(a);
    n.base.base.vtable = gaddr(vt_Node);
    n.parent = 0;
    n.rendering_enabled = 1;
    n.alpha_factor = 0x10000;
    n.scope = 0xFFFFFFFFu;
    n.render_data = 0;
    if (!g_path_lock) {
        const u32 holder = scene::allocate_object(4, sp);
        if (holder) f_00373bf0(holder, 0, 0, 0, sp);
        g_path_lock = holder;
    }
    return ret(a);
}

u64 destroy(u32 a, u32 sp) {
    Node& n = node(a);
    n.base.base.vtable = gaddr(vt_Node);
    n.parent = 0;
    if (const u32 rd = n.render_data) {
        scene::global_delete(ref<NodeRenderData>(rd).links.begin, sp);
        f_00324d0c(gaddr(ref<NodeRenderData>(rd).named_sets), 0, 0, 0, sp);
        scene::global_delete(rd, sp);
        n.render_data = 0;
    }
    return f_0036bf20(a, 0, 0, 0, sp);
}

void path_push(u32 value, u32 sp) {
    if (g_path.end != g_path.cap) {
        ref<u32>(g_path.end) = value;
        g_path.end += 4;
    } else {
        f_003678f8(gaddr(&g_path), g_path.end, gaddr(&value), 0, sp);
    }
}

// Appends the nodes from `from` up to (not including) the one whose parent is `stop`; answers
// the last node reached (whose parent is `stop`, or the root of the chain).
u32 walk_up(u32 from, u32 stop, u32 sp) {
    u32 at = from;
    for (;;) {
        path_push(at, sp);
        const u32 parent = node(at).parent;
        if (parent == stop || !parent) return at;
        at = parent;
    }
}

const NamedSetMapNode* find_named_set(u32 a, s32 id) {
    const u32 rd = node(a).render_data;
    if (!rd) return nullptr;
    const u32 map = ref<NodeRenderData>(rd).named_sets[0];
    if (!map) return nullptr;
    const auto& m = ref<NodeNamedSetMap>(map);
    if (!m.bucket_count) return nullptr;
    for (u32 n = ref<u32>(m.buckets + 4 * (u32(id) % m.bucket_count)); n; n = ref<NamedSetMapNode>(n).next)
        if (ref<NamedSetMapNode>(n).id == id) return ptr<NamedSetMapNode>(n);
    return nullptr;
}

}  // namespace

// Static initialiser of the path vector: zeroed, its storage freed at exit.
GUEST_FN(f_003674d8) {
    g_path = {0, 0, 0, 0};
    imp___aeabi_atexit(gaddr(&g_path), guest_word_value(GuestWord(f_00367510)), 0, 0, sp);
    return ret(0);
}
GUEST_INIT(f_003674d8);

// Exit-time release of the path vector's storage.
GUEST_FN(f_00367510) {
    scene::global_delete(g_path.begin, sp);
    g_path = {0, 0, 0, 0};
    return ret(r0);
}

GUEST_FN(f_00367818) { return construct(r0, sp); }
GUEST_FN(f_00367724) { return construct(r0, sp); }

// create empty
GUEST_FN(f_003677d4) {
    const u32 a = scene::allocate_object(sizeof(Node), sp);
    if (!a) return ret(0);
    return f_00367724(a, 0, 0, 0, sp);
}

GUEST_FN(f_00368028) { return destroy(r0, sp); }
GUEST_FN(f_00367fc8) { return destroy(r0, sp); }
GUEST_FN(f_00368088) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

GUEST_FN(f_00367420) { return ret(u32(CLASS_NODE)); }
GUEST_FN(f_0036742c) {
    const s32 id = s32(r1);
    if (id == CLASS_NODE || id == CLASS_TRANSFORMABLE) return ret(1);
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}
GUEST_FN(f_003674d0) { return ret(ref<u32>(r0)); }
GUEST_FN(f_003674bc) { return ret(r1); }

// ---- plain fields ----

GUEST_FN(f_00367474) {
    node(r0).parent = r1;
    return ret(r0);
}
GUEST_FN(f_003674c0) {
    node(r0).rendering_enabled = u8(r1);
    return ret(r0);
}
GUEST_FN(f_003674c8) {
    node(r0).scope = r1;
    return ret(r0);
}
GUEST_FN(f_0036747c) { return retf(float(node(r0).alpha_factor) * ALPHA_TO_FLOAT); }
GUEST_FN(f_00367498) {
    node(r0).alpha_factor = arm_f2iz(asf(r1) * ALPHA_SCALE + ALPHA_ADDEND);
    return ret(r0);
}

// ---- animation ----

// update property, float form (node, property, values)
GUEST_FN(f_003676bc) {
    f_0036bd5c(r0, r1, r2, 0, sp);
    if (!r2) return ret(r0);
    const float v = ref<float>(r2);
    if (s32(r1) == PROPERTY_ALPHA) node(r0).alpha_factor = arm_f2iz(v * ALPHA_SCALE + ALPHA_ADDEND);
    if (s32(r1) == PROPERTY_VISIBILITY) node(r0).rendering_enabled = v >= ALPHA_ADDEND ? 1 : 0;
    return ret(r0);
}

// update property, fixed-point form (node, property, sample record)
GUEST_FN(f_0036765c) {
    f_0036beb8(r0, r1, r2, 0, sp);
    if (!r2) return ret(r0);
    const u32 array = ref<u32>(r2 + 12);
    if (!array || !ref<u32>(array + 8)) return ret(r0);
    const s32 first = ref<s32>(ref<u32>(array + 8));
    if (s32(r1) == PROPERTY_ALPHA) node(r0).alpha_factor = first;
    if (s32(r1) == PROPERTY_VISIBILITY) node(r0).rendering_enabled = first > 0x7FFF ? 1 : 0;
    return ret(r0);
}

// ---- duplication ----

// copy into (node, copy, context)
GUEST_FN(f_00367ac8) {
    f_0036c6f0(r0, r1, r2, 0, sp);
    const Node& s = node(r0);
    Node& d = node(r1);
    d.alpha_factor = s.alpha_factor;
    d.rendering_enabled = s.rendering_enabled;
    if (s.render_data) {
        f_00367530(r1, 0, 0, 0, sp);
        if (d.render_data) f_00387994(s.render_data, d.render_data, r2, 0, sp);
    }
    return ret(r0);
}

// ---- getTransformTo ----

// getTransformTo (node, target, Transform out): 1 when the nodes lie on one parent chain
GUEST_FN(f_00367d28) {
    const u32 from = r0, target = r1;
    if (!from || !target) return ret(0);
    scene::add_ref(from, sp);
    scene::add_ref(target, sp);
    if (g_path_lock) f_00373be0(g_path_lock, 0, 0, 0, sp);
    bool downward = false;
    bool found = true;
    g_path.end = g_path.begin;
    if (from != target) {
        const u32 top = walk_up(from, target, sp);
        if (node(top).parent != target) {
            g_path.end = g_path.begin;
            const u32 top2 = walk_up(target, from, sp);
            downward = true;
            if (node(top2).parent != from) {
                if (top2 == from) {
                    // The target chain ended at the node itself (never reached: the node's own
                    // walk would have found the target first).
                } else {
                    found = false;
                }
            }
        }
    }
    if (found) {
        float* m = ref<Transform>(r2).m;
        for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? ONE : ZERO;
        for (u32 at = g_path.end; at != g_path.begin;) {
            at -= 4;
            f_0036c42c(ref<u32>(at), r2, 0, 0, sp);
        }
        if (downward) f_0036b934(r2, 0, 0, 0, sp);
    }
    g_path.end = g_path.begin;
    if (g_path_lock) f_00373bd0(g_path_lock, 0, 0, 0, sp);
    vcall(from, SLOT_RELEASE_TEST, 0, 0, 0, sp);
    vcall(target, SLOT_RELEASE_TEST, 0, 0, 0, sp);
    return ret(found ? 1 : 0);
}

// path vector insert (vector, position, address of value): twice the count, one when empty
GUEST_FN(f_003678f8) {
    auto& v = ref<WordVector>(r0);
    const u32 value = ref<u32>(r2);
    const u32 n = (v.end - v.begin) / 4;
    const u32 capacity = n == 0 ? 1 : 2 * n;
    const u32 fresh = lo32(f_003678c8(capacity * 4, 0, 0, 0, sp));
    u32 out = lo32(f_00367634(v.begin, r1, fresh, 0, sp));
    ref<u32>(out) = value;
    out = lo32(f_00367634(r1, v.end, out + 4, 0, sp));
    scene::global_delete(v.begin, sp);
    v.begin = fresh;
    v.end = out;
    v.cap = fresh + capacity * 4;
    return ret(r0);
}

// global new of a size
GUEST_FN(f_003678c8) { return ret(scene::global_new(r0, sp)); }

// move a range of words (first, last, destination): the end of the destination
GUEST_FN(f_00367634) {
    const u32 n = r1 - r0;
    if (n) std::memmove(ptr<void>(r2), ptr<void>(r0), n);
    return ret(r2 + n);
}

// reserve for a vector of words (vector, count)
GUEST_FN(f_003680f0) {
    auto& v = ref<WordVector>(r0);
    if ((v.cap - v.begin) / 4 >= r1) return ret(r0);
    const u32 fresh = scene::global_new(4 * r1, sp);
    const u32 end = lo32(f_00367634(v.begin, v.end, fresh, 0, sp));
    scene::global_delete(v.begin, sp);
    v.begin = fresh;
    v.end = end;
    v.cap = fresh + 4 * r1;
    return ret(r0);
}

// ---- render data: links and named sets ----

// ensure render data (node)
GUEST_FN(f_00367530) {
    Node& n = node(r0);
    if (n.render_data) return ret(r0);
    const u32 rd = scene::allocate_object(sizeof(NodeRenderData), sp);
    if (!rd) return ret(r0);
    f_00387140(rd, 0, 0, 0, sp);
    n.render_data = rd;
    return ret(r0);
}

// set named sets (node, address of a shared reference)
GUEST_FN(f_003675bc) {
    f_00367530(r0, 0, 0, 0, sp);
    if (const u32 rd = node(r0).render_data) f_003870dc(rd, r1, 0, 0, sp);
    return ret(r0);
}

// set link (node, index, object, link value)
GUEST_FN(f_003675dc) {
    f_00367530(r0, 0, 0, 0, sp);
    u32 link[2] = {r2, r3};
    if (const u32 rd = node(r0).render_data) f_00387754(rd, r1, gaddr(link), 0, sp);
    return ret(r0);
}

// reserve links (node, count)
GUEST_FN(f_00367614) {
    f_00367530(r0, 0, 0, 0, sp);
    if (const u32 rd = node(r0).render_data) f_003873dc(rd, r1, 0, 0, sp);
    return ret(r0);
}

// named set count
GUEST_FN(f_00367a3c) {
    const u32 rd = node(r0).render_data;
    if (!rd || !ref<NodeRenderData>(rd).named_sets[0]) return ret(0);
    return ret(ref<NodeNamedSetMap>(ref<NodeRenderData>(rd).named_sets[0]).element_count);
}

// find named set (node, address of a name id): the set, or null
GUEST_FN(f_00367b2c) {
    const NamedSetMapNode* n = find_named_set(r0, ref<s32>(r1));
    return ret(n ? gaddr(&n->set) : 0);
}

// named set value (node, address of a name id)
GUEST_FN(f_00367bc0) {
    const NamedSetMapNode* n = find_named_set(r0, ref<s32>(r1));
    return ret(n ? u32(n->set.value) : 0);
}

// list named set ids (vector out, node): buckets in order, each bucket's chain
GUEST_FN(f_003681bc) {
    auto& out = ref<WordVector>(r0);
    out = {0, 0, 0, 0};
    const u32 rd = node(r1).render_data;
    if (!rd || !ref<NodeRenderData>(rd).named_sets[0]) return ret(r0);
    const auto& m = ref<NodeNamedSetMap>(ref<NodeRenderData>(rd).named_sets[0]);
    f_003680f0(r0, m.element_count, 0, 0, sp);
    for (u32 b = 0; b < m.bucket_count; b++)
        for (u32 n = ref<u32>(m.buckets + 4 * b); n; n = ref<NamedSetMapNode>(n).next) {
            if (out.end == out.cap)
                f_003680f0(r0, out.begin == out.end ? 1 : 2 * (out.end - out.begin) / 4, 0, 0, sp);
            ref<s32>(out.end) = ref<NamedSetMapNode>(n).id;
            out.end += 4;
        }
    return ret(r0);
}

// apply named set (node, address of a name id, time as float, weight as float)
GUEST_FN(f_00367bd8) {
    const NamedSetMapNode* set = find_named_set(r0, ref<s32>(r1));
    if (!set) return ret(r0);
    const WordVector& links = ref<NodeRenderData>(node(r0).render_data).links;
    const float weight = asf(r3);
    u32 link = links.begin;
    for (u32 at = set->set.objects.begin; at != set->set.objects.end && link != links.end;
         at += 4, link += 8) {
        const u32 sequence = ref<u32>(at);
        const u32 target = ref<u32>(link);
        if (!sequence || !target || !ref<Object3D>(target).animation_enabled) continue;
        const s32 n = ref<KeyframeSequence>(sequence).component_count;
        // The counted value array: in this frame for the component counts a sequence can have,
        // from the default allocator otherwise. A sample that writes nothing leaves zeros.
        s32 local[1 + MAX_KEYFRAME_COMPONENTS] = {};
        const bool small = n >= 0 && n <= MAX_KEYFRAME_COMPONENTS;
        const u32 alloc = small ? 0 : scene::default_allocator(sp);
        const u32 block = small ? gaddr(local) : gallocator_allocate(alloc, 4 * u32(n) + 4, 0, 0, sp);
        if (!block) continue;
        ref<s32>(block) = n;
        const u32 values = block + 4;
        f_0036557c(sequence, r2, 0, values, sp);
        for (s32 i = 0; i < n; i++) ref<float>(values + 4 * i) *= weight;
        vcall(target, SLOT_UPDATE_PROPERTY, ref<u32>(link + 4), values, 0, sp);
        if (!small) gallocator_free(alloc, block, 0, sp);
    }
    return ret(r0);
}

// finish links (node): slot 9 of every linked object
GUEST_FN(f_00367a70) {
    const u32 rd = node(r0).render_data;
    if (!rd) return ret(r0);
    const WordVector& links = ref<NodeRenderData>(rd).links;
    for (u32 link = links.begin; link != links.end; link += 8)
        if (const u32 target = ref<u32>(link)) vcall(target, SLOT_ANIMATION_DONE, 0, rd, 0, sp);
    return ret(r0);
}
