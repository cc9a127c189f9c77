// Object3D: the base of every scene object: animation tracks, user id, name, user parameters and
// the animation switch; class identification; and the three object-graph walks: animate (tracks
// of an object and of everything it references), duplicate (copy a graph once per object, with
// references inside the copy remapped) and find (by user id or by name).
#include "game/scene/scene_types.h"
#include "game/system/containers/ordered_map.h"
#include "guest_data.h"

GUEST_TABLE(vt_Object3D, f_00369170, f_0036921c, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            0,  // create empty: every concrete class has its own
            f_003682bc, f_003682c0, f_003682b8, f_00369510, f_0036946c, f_003682bc, f_003688cc, 0, 0,
            f_003682c4, f_003682cc);

namespace {

constexpr float MAX_LOAD = 1.0f;
constexpr float GROWTH = 2.0f;

Object3D& obj(u32 a) { return ref<Object3D>(a); }

// ---- the track vector ----

u32 track_count(const Object3D& o) { return (o.tracks.end - o.tracks.begin) / 4; }
u32 track_at(const Object3D& o, u32 i) { return ref<u32>(o.tracks.begin + 4 * i); }

// ---- the user parameter table ----

bool id_less(u32 a, u32 b) { return ref<s32>(a) < ref<s32>(b); }

// A handle leaves its ring; the last one of a ring frees the payload (bytes, then the record).
void drop_handle(u32 handle, u32 sp) {
    auto& h = ref<ParameterValueHandle>(handle);
    if (h.next != handle) {
        ref<ParameterValueHandle>(h.prev).next = h.next;
        ref<ParameterValueHandle>(h.next).prev = h.prev;
    } else if (h.payload) {
        scene::global_delete(ref<WordVector>(h.payload).begin, sp);
        scene::global_delete(h.payload, sp);
    }
    h.next = h.prev = handle;
    h.payload = 0;
}

// A handle joins the ring of another and shares its payload.
void join_ring(u32 handle, u32 member) {
    auto& h = ref<ParameterValueHandle>(handle);
    auto& m = ref<ParameterValueHandle>(member);
    h.payload = m.payload;
    h.prev = member;
    h.next = m.next;
    ref<ParameterValueHandle>(m.next).prev = handle;
    m.next = handle;
}

// ---- the duplicate context's map ----

CopyMap& copies(u32 context) { return ref<DuplicateContext>(context).copies; }

void init_context(DuplicateContext& c) {
    c.fixups = {0, 0, 0, 0};
    CopyMap& m = c.copies;
    m.unused = 0;
    m.single_bucket[0] = 0;
    m.single_bucket[1] = 0xFFFFFFFFu;
    m.buckets = gaddr(m.single_bucket);
    m.bucket_count = 1;
    m.element_count = 0;
    m.policy = {MAX_LOAD, GROWTH, 0};
}

u32 lookup_copy(u32 context, u32 key) {
    const CopyMap& m = copies(context);
    for (u32 n = ref<u32>(m.buckets + 4 * (key % m.bucket_count)); n; n = ref<CopyMapNode>(n).next)
        if (ref<CopyMapNode>(n).key == key) return n;
    return 0;
}

void record_copy(u32 context, u32 key, u32 value, u32 sp) {
    u32 pair[2] = {key, value};
    const u32 n = lo32(f_00368678(gaddr(&copies(context)), gaddr(pair), 0, 0, sp));
    ref<CopyMapNode>(n).value = value;
}

// ---- get references ----

// Writes `value` at `index` of a reference array when the array has storage and room.
void put_reference(u32 array, u32 index, u32 value) {
    const auto& a = ref<ReferenceArray>(array);
    if (!a.storage) return;
    const u32 elements = ref<u32>(a.storage + 8);
    if (!elements || index >= u32(a.length)) return;
    ref<u32>(elements + 4 * index) = value;
}

}  // namespace

// ---- construction and destruction ----

// construct
GUEST_FN(f_00368844) {
    f_0036f3e8(r0, 0, 0, 0, sp);
    Object3D& o = obj(r0);
    o.vtable = gaddr(vt_Object3D);
    o.tracks = {0, 0, 0, 0};
    o.user_id = 0;
    o.spare = 0;
    o.animation_enabled = 1;
    f_00348210(gaddr(o.name.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&o.name), 0, 0, 0, sp);
    o.user_params = 0;
    return ret(r0);
}

// destroy (base part): parameters, name, tracks, then the EngineObject part
GUEST_FN(f_00369238) {
    Object3D& o = obj(r0);
    o.vtable = gaddr(vt_Object3D);
    if (o.user_params) {
        f_003687b4(o.user_params, ref<OrderedMapWords>(o.user_params).parent, 0, 0, sp);
        scene::global_delete(o.user_params, sp);
        o.user_params = 0;
    }
    if (o.name.cap_end - o.name.begin > 2 && o.name.begin) {
        f_00348290(gaddr(o.name.alloc), o.name.begin, (o.name.cap_end - o.name.begin) & ~1u, 0, sp);
        o.name.begin = o.name.end = o.name.cap_end = 0;
    }
    for (u32 at = o.tracks.begin; at != o.tracks.end; at += 4)
        if (ref<u32>(at)) scene::release(ref<u32>(at), sp);
    scene::global_delete(o.tracks.begin, sp);
    o.tracks = {0, 0, 0, 0};
    return f_0036f3c0(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00369170) { return f_00369238(r0, 0, 0, 0, sp); }
GUEST_FN(f_0036921c) {
    f_00369170(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// ---- small operations of the table ----

// update property (float form): nothing. It answers the unlimited validity, so that the same
// operation also stands as the animate-references of classes that reference nothing.
GUEST_FN(f_003682bc) { return ret(u32(VALIDITY_UNLIMITED)); }
// update property (fixed-point form): nothing
GUEST_FN(f_003682c0) { return ret(r0); }
// animation done: nothing
GUEST_FN(f_003682b8) { return ret(r0); }
GUEST_FN(f_003682c4) { return ret(r1); }
GUEST_FN(f_003682cc) { return ret(ref<u32>(r0)); }

// ---- tracks ----

// add animation track (object, track or null): appended with one reference
GUEST_FN(f_00368b8c) {
    Object3D& o = obj(r0);
    u32 track = r1;
    if (o.tracks.end != o.tracks.cap) {
        scene::add_ref(track, sp);
        ref<u32>(o.tracks.end) = track;
        o.tracks.end += 4;
    } else {
        f_00368938(gaddr(&o.tracks), o.tracks.end, gaddr(&track), 0, sp);
    }
    return ret(r0);
}

// growth of the counted track vector (vector, position, address of the reference): twice the
// count, one when empty; elements copied with addRef, the old ones released
GUEST_FN(f_00368938) {
    auto& v = ref<WordVector>(r0);
    const u32 value = ref<u32>(r2);
    const u32 n = (v.end - v.begin) / 4;
    const u32 capacity = n == 0 ? 1 : 2 * n;
    const u32 fresh = lo32(f_00368648(capacity * 4, 0, 0, 0, sp));
    u32 out = fresh;
    auto put = [&](u32 p) {
        scene::add_ref(p, sp);
        ref<u32>(out) = p;
        out += 4;
    };
    for (u32 at = v.begin; at != r1; at += 4) put(ref<u32>(at));
    put(value);
    for (u32 at = r1; at != v.end; at += 4) put(ref<u32>(at));
    for (u32 at = v.begin; at != v.end; at += 4) scene::release(ref<u32>(at), sp);
    scene::global_delete(v.begin, sp);
    v.begin = fresh;
    v.end = out;
    v.cap = fresh + capacity * 4;
    return ret(r0);
}

// global new of a size
GUEST_FN(f_00368648) { return ret(scene::global_new(r0, sp)); }

// get references (object, reference array): the number of tracks; with a non-empty array the
// tracks (nulls included) are written in order, never past the array's length
GUEST_FN(f_003688cc) {
    const Object3D& o = obj(r0);
    const u32 n = track_count(o);
    if (ref<ReferenceArray>(r1).length != 0)
        for (u32 i = 0; i < n; i++) put_reference(r1, i, track_at(o, i));
    return ret(n);
}

// ---- animate ----

GUEST_FN(f_00368574) {
    Object3D& o = obj(r0);
    if (!o.animation_enabled) return ret(0);
    const u32 validity = lo32(vcall(r0, SLOT_ANIMATE_REFERENCES, r1, r2, 0, sp));
    for (u32 i = track_count(o); i-- > 0;) {
        const u32 track = track_at(o, i);
        if (!track) continue;
        const u32 controller = ref<AnimationTrack>(track).controller;
        if (!controller) continue;
        // The weight's bit pattern: bits 29 and 30 both clear means zero (or below 2^-63).
        if ((fbits(ref<AnimationController>(controller).weight) & 0x60000000u) == 0) continue;
        const u32 values = lo32(f_00360334(track, r1, 0, 0, sp));
        const u32 block = ref<CountedArray>(values).block;
        const u32 elements = block ? ref<ArrayBlock>(block).data : 0;
        vcall(r0, SLOT_UPDATE_PROPERTY, u32(ref<AnimationTrack>(track).property), elements, 0, sp);
    }
    vcall(r0, SLOT_ANIMATION_DONE, r1, r2, 0, sp);
    return ret(validity);
}

// ---- duplicate ----

// duplicate (object, context or null): the copy, with count 0
GUEST_FN(f_00368efc) {
    const u32 context = r1;
    if (context) {
        const u32 node = lookup_copy(context, r0);
        if (node) return ret(ref<CopyMapNode>(node).value);
        const u32 copy = lo32(vcall(r0, SLOT_CREATE_EMPTY, 0, 0, 0, sp));
        record_copy(context, r0, copy, sp);
        vcall(r0, SLOT_COPY_INTO, copy, context, 0, sp);
        const WordVector& fix = ref<DuplicateContext>(context).fixups;
        for (u32 at = fix.begin; at != fix.end; at += 4)
            if (ref<u32>(ref<u32>(at)) == r0) ref<u32>(ref<u32>(at)) = copy;
        return ret(copy);
    }
    const u32 copy = lo32(vcall(r0, SLOT_CREATE_EMPTY, 0, 0, 0, sp));
    DuplicateContext fresh;
    init_context(fresh);
    record_copy(gaddr(&fresh), r0, copy, sp);
    vcall(r0, SLOT_COPY_INTO, copy, gaddr(&fresh), 0, sp);
    f_00368408(gaddr(&fresh), 0, 0, 0, sp);
    return ret(copy);
}

// copy into (object, copy, context): user id, name and shared tracks
GUEST_FN(f_00369510) {
    if (r0 == r1) return ret(r0);
    const Object3D& src = obj(r0);
    Object3D& dst = obj(r1);
    dst.user_id = src.user_id;
    f_000470b0(gaddr(&dst.name), src.name.begin, src.name.end, 0, sp);
    for (u32 i = 0; i < track_count(src); i++) f_00368b8c(r1, track_at(src, i), 0, 0, sp);
    return ret(r0);
}

// hash map insert (map, address of {key, value}): the node for the key, made when absent
GUEST_FN(f_00368678) {
    CopyMap& m = ref<CopyMap>(r0);
    const u32 key = ref<u32>(r1);
    for (u32 n = ref<u32>(m.buckets + 4 * (key % m.bucket_count)); n; n = ref<CopyMapNode>(n).next)
        if (ref<CopyMapNode>(n).key == key) return ret(n, 0);
    struct {
        u8 grow;
        u8 pad[3];
        u32 count;
    } answer{};
    f_00293584(gaddr(&answer), gaddr(&m.policy), m.bucket_count, m.element_count, StackArgs(sp, {1}).sp);
    if (answer.grow) f_0036849c(r0, answer.count, 0, 0, sp);
    const u32 node = scene::global_new(sizeof(CopyMapNode), sp);
    const u32 bucket = m.buckets + 4 * (key % m.bucket_count);
    ref<CopyMapNode>(node) = {key, ref<u32>(r1 + 4), ref<u32>(bucket)};
    ref<u32>(bucket) = node;
    m.element_count++;
    return ret(node, 1);
}

// rehash (map, bucket count): a -1 sentinel follows the last bucket
GUEST_FN(f_0036849c) {
    CopyMap& m = ref<CopyMap>(r0);
    const u32 count = r1;
    const u32 fresh = scene::global_new(4 * (count + 1), sp);
    for (u32 i = 0; i < count; i++) ref<u32>(fresh + 4 * i) = 0;
    ref<u32>(fresh + 4 * count) = 0xFFFFFFFFu;
    for (u32 b = 0; b < m.bucket_count; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 next = ref<CopyMapNode>(n).next;
            const u32 slot = fresh + 4 * (ref<CopyMapNode>(n).key % count);
            ref<CopyMapNode>(n).next = ref<u32>(slot);
            ref<u32>(slot) = n;
            n = next;
        }
    }
    if (m.buckets != gaddr(m.single_bucket)) scene::global_delete(m.buckets, sp);
    m.buckets = fresh;
    m.bucket_count = count;
    return ret(r0);
}

// destroy a duplicate context: map nodes, bucket array (unless the single one), fixup storage
GUEST_FN(f_00368408) {
    auto& c = ref<DuplicateContext>(r0);
    CopyMap& m = c.copies;
    for (u32 b = 0; b < m.bucket_count; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 next = ref<CopyMapNode>(n).next;
            scene::global_delete(n, sp);
            n = next;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    if (m.buckets != gaddr(m.single_bucket)) scene::global_delete(m.buckets, sp);
    m.buckets = gaddr(m.single_bucket);
    m.bucket_count = 1;
    m.element_count = 0;
    scene::global_delete(c.fixups.begin, sp);
    c.fixups = {0, 0, 0, 0};
    return ret(r0);
}

// ---- find ----

namespace {
bool name_equals(const SceneWString& name, u32 begin, u32 end) {
    const u32 n = name.end - name.begin;
    return n == end - begin && (n == 0 || std::memcmp(ptr<void>(name.begin), ptr<void>(begin), n) == 0);
}
}  // namespace

// find by user id (object, id)
GUEST_FN(f_003692e4) {
    if (obj(r0).user_id == s32(r1)) return ret(r0);
    FindQuery q{};
    q.id = s32(r1);
    f_00348210(gaddr(q.name.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&q.name), 0, 0, 0, sp);
    vcall(r0, SLOT_FIND_IN_REFERENCES, gaddr(&q), 0, 0, sp);
    f_00048dc4(gaddr(&q.name), 0, 0, 0, sp);
    return ret(q.result);
}

// find by name (object, name begin, name end)
GUEST_FN(f_00369398) {
    if (name_equals(obj(r0).name, r1, r2)) return ret(r0);
    FindQuery q{};
    q.id = -1;
    f_00348210(gaddr(q.name.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&q.name), r1, r2, 0, sp);
    vcall(r0, SLOT_FIND_IN_REFERENCES, gaddr(&q), 0, 0, sp);
    f_00048dc4(gaddr(&q.name), 0, 0, 0, sp);
    return ret(q.result);
}

// find in references (object, query): the tracks, last to first
GUEST_FN(f_0036946c) {
    const Object3D& o = obj(r0);
    auto& q = ref<FindQuery>(r1);
    for (u32 i = track_count(o); i-- > 0 && !q.result;) {
        const u32 track = track_at(o, i);
        if (!track) continue;
        q.result = q.id == -1 ? lo32(f_00369398(track, q.name.begin, q.name.end, 0, sp))
                              : lo32(f_003692e4(track, u32(q.id), 0, 0, sp));
    }
    return ret(r0);
}

// ---- user parameters ----

// table find (result, table, address of id): the entry, or the table's end
GUEST_FN(f_003682d4) {
    ref<u32>(r0) = omap::find(r1, r2, id_less);
    return ret(r0);
}

// destroy a table subtree (table, node): every node's handle dropped, the node freed
GUEST_FN(f_003687b4) {
    u32 n = r1;
    while (n) {
        auto& node = ref<UserParameterNode>(n);
        f_003687b4(r0, node.right, 0, 0, sp);
        const u32 left = node.left;
        drop_handle(gaddr(&node.handle), sp);
        scene::global_delete(n, sp);
        n = left;
    }
    return ret(r0);
}

// node creation (address of id, handle to join): a node from global new
GUEST_FN(f_00368c1c) {
    const u32 n = scene::global_new(sizeof(UserParameterNode), sp);
    auto& node = ref<UserParameterNode>(n);
    node.right = node.left = node.parent = 0;
    node.colour = 0;
    node.id = ref<s32>(r0);
    const u32 handle = gaddr(&node.handle);
    ref<ParameterValueHandle>(handle) = {handle, handle, 0};
    if (r1) join_ring(handle, r1);
    return ret(n);
}

// unique insertion (table, address of id, handle): the existing node or a new one
GUEST_FN(f_00368cf0) {
    const omap::Position at = omap::locate_unique(r0, r1, id_less);
    if (at.found) return ret(at.node, 0);
    const bool left = omap::goes_left(r0, at.node, r1, id_less);
    const u32 n = lo32(f_00368c1c(r1, r2, 0, 0, sp));
    omap::link(r0, left, n, at.node);
    return ret(n, 1);
}

// set user parameter (object, id, handle): an id already present keeps its value
GUEST_FN(f_00368db8) {
    Object3D& o = obj(r0);
    if (!o.user_params) {
        const u32 table = scene::allocate_object(sizeof(OrderedMapWords), sp);
        if (!table) return ret(r0);
        ref<OrderedMapWords>(table) = {};
        omap::reset(table);
        o.user_params = table;
    }
    s32 id = s32(r1);
    f_00368cf0(o.user_params, gaddr(&id), r2, 0, sp);
    return ret(r0);
}

// get user parameter (result handle, object, id): shares the entry's payload, or a fresh empty one
GUEST_FN(f_00368338) {
    const Object3D& o = obj(r1);
    auto& h = ref<ParameterValueHandle>(r0);
    h = {r0, r0, 0};
    if (o.user_params) {
        s32 id = s32(r2);
        u32 found = 0;
        f_003682d4(gaddr(&found), o.user_params, gaddr(&id), 0, sp);
        if (found != omap::anchor(o.user_params)) {
            join_ring(r0, gaddr(&ref<UserParameterNode>(found).handle));
            return ret(r0);
        }
    }
    const u32 payload = scene::allocate_object(16, sp);
    if (payload) ref<WordVector>(payload) = {0, 0, 0, 0};
    h.payload = payload;
    return ret(r0);
}
