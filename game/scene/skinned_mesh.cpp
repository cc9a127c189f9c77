// SkinnedMesh: a Mesh deformed by a skeleton Group of bone nodes below it, through a matrix
// palette: one bone binding (bone and rest transform) and one skinning matrix per palette entry.
#include <cstring>

#include "game/scene/scene_types.h"
#include "guest_data.h"

// Keeps two parallel palettes in guest memory, bone bindings and skinning matrices, linked by
// index. Setting the bone count empties and rebuilds both; bones are then bound one at a time, and
// an update pass turns the bindings into matrices. The skeleton is held as a separate counted
// reference, so the validity, find and reference queries combine the base answer with the
// skeleton's. Copying duplicates the skeleton and points the new bindings at the matching
// duplicated nodes.
GUEST_TABLE(vt_SkinnedMesh, f_00369918, f_003699f4, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0036ab1c, f_00365da0, f_00365cbc, f_0036c87c, f_0036aa84, f_0036987c, f_0036983c, f_003698d0,
            f_003697bc, f_003697c4, f_003674bc, f_00365cb4, f_0032c968, f_0032c978, f_00366bb8, f_00365c2c);

namespace {

SkinnedMesh& sm(u32 a) { return ref<SkinnedMesh>(a); }

u32 binding_count(const SkinnedMesh& m) { return (m.bindings.end - m.bindings.begin) / sizeof(BoneBinding); }
BoneBinding& binding(const SkinnedMesh& m, u32 i) {
    return ref<BoneBinding>(m.bindings.begin + i * sizeof(BoneBinding));
}
u32 matrix_at(const SkinnedMesh& m, u32 i) { return m.matrices.begin + i * sizeof(Transform); }
u32 matrix_count(const SkinnedMesh& m) { return (m.matrices.end - m.matrices.begin) / sizeof(Transform); }

// Ends every element but keeps both storage blocks, so a later reserve can reuse them. The end
// pointers drop only after each loop, because the counts are computed from them.
void clear_bones(u32 a, u32 sp) {
    SkinnedMesh& m = sm(a);
    for (u32 i = 0; i < binding_count(m); i++) {
        BoneBinding& b = binding(m, i);
        f_0036f3c0(gaddr(&b.rest), 0, 0, 0, sp);
        const u32 bone = b.bone;
        // The slot is emptied before the release, so nothing that runs during it can find the old
        // bone here.
        b.bone = 0;
        scene::release(bone, sp);
    }
    m.bindings.end = m.bindings.begin;
    for (u32 i = 0; i < matrix_count(m); i++) vcall(matrix_at(m, i), 0, 0, 0, 0, sp);
    m.matrices.end = m.matrices.begin;
}

// Room for `n` elements of `size` bytes in an empty vector.
void reserve(WordVector& v, u32 n, u32 size, u32 sp) {
    if (v.cap - v.begin >= n * size) return;
    // The old block is freed without moving its elements, so callers must have ended them first,
    // as set_bone_count does through clear_bones.
    if (v.begin) scene::global_delete(v.begin, sp);
    v.begin = v.end = n ? scene::global_new(n * size, sp) : 0;
    v.cap = v.begin + n * size;
}

// Existing bindings are lost even when the count stays the same. Going from 3 bones to 2 clears
// all three, keeps the larger blocks and builds two unbound entries; zero or a negative count
// leaves both palettes empty.
void set_bone_count(u32 a, s32 count, u32 sp) {
    clear_bones(a, sp);
    if (count <= 0) return;
    SkinnedMesh& m = sm(a);
    reserve(m.bindings, u32(count), sizeof(BoneBinding), sp);
    reserve(m.matrices, u32(count), sizeof(Transform), sp);
    for (s32 i = 0; i < count; i++) {
        BoneBinding& b = ref<BoneBinding>(m.bindings.end);
        b.bone = 0;
        f_0036b780(gaddr(&b.rest), 0, 0, 0, sp);
        // Each end moves on only after its element is built, so the counts never cover raw memory.
        m.bindings.end += sizeof(BoneBinding);
        f_0036b780(m.matrices.end, 0, 0, 0, sp);
        m.matrices.end += sizeof(Transform);
    }
}

void construct(u32 a, u32 sp) {
    f_00365e7c(a, 0, 0, 0, sp);
    SkinnedMesh& m = sm(a);
    m.base.base.base.base.vtable = gaddr(vt_SkinnedMesh);
    m.skeleton = 0;
    // Zero begin pointers mark the vectors as having no storage; reserve and destroy test for that
    // before deleting.
    m.bindings = {};
    m.matrices = {};
    m.spare[0] = m.spare[1] = 0;
}

u64 destroy(u32 a, u32 sp) {
    SkinnedMesh& m = sm(a);
    m.base.base.base.base.vtable = gaddr(vt_SkinnedMesh);
    for (u32* field : {&m.skeleton, &m.spare[0], &m.spare[1]}) {
        const u32 old = *field;
        *field = 0;
        scene::release(old, sp);
    }
    // Bindings hold their own counted references to bones, apart from the skeleton's, so they must
    // be released while the storage still exists.
    clear_bones(a, sp);
    if (m.matrices.begin) scene::global_delete(m.matrices.begin, sp);
    if (m.bindings.begin) scene::global_delete(m.bindings.begin, sp);
    m.matrices = {};
    m.bindings = {};
    return f_003663f4(a, 0, 0, 0, sp);
}

// Copies the sixteen floats only. The target keeps its own vtable and reference count, which a
// whole-object copy would overwrite.
void copy_elements(Transform& to, const Transform& from) { std::memcpy(to.m, from.m, sizeof to.m); }

}  // namespace

GUEST_FN(f_00369a10) {
    construct(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036ab1c) {
    const u32 a = scene::allocate_object(sizeof(SkinnedMesh), sp);
    if (a) construct(a, sp);
    return ret(a);
}
GUEST_FN(f_00369918) { return destroy(r0, sp); }
GUEST_FN(f_003699f4) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003697bc) { return ret(u32(CLASS_SKINNED_MESH)); }
GUEST_FN(f_003697c4) {
    const s32 id = s32(r1);
    if (id == CLASS_SKINNED_MESH || id == CLASS_MESH || id == CLASS_NODE || id == CLASS_TRANSFORMABLE)
        return ret(1);
    // Ids outside the constants above still match when they equal the id the object itself
    // reports.
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}

// setSkeleton (group or null): the skeleton hangs below the mesh
GUEST_FN(f_00369bdc) {
    scene::counted_store(sm(r0).skeleton, r1, sp);
    if (r1) f_00367474(r1, r0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0036a594) {
    set_bone_count(r0, s32(r1), sp);
    return ret(r0);
}
// set bone (index, address of the bone reference): 1 when the rest transform was taken
GUEST_FN(f_00369c18) {
    // The index is used unchecked: it must be below the count last set through f_0036a594.
    BoneBinding& b = binding(sm(r0), r1);
    const u32 bone = ref<u32>(r2);
    if (bone != b.bone) scene::counted_store(b.bone, bone, sp);
    // A null bone unbinds the entry and leaves its rest transform as it was.
    if (!bone) return ret(0);
    return ret(lo32(f_00367d28(r0, bone, gaddr(&b.rest), 0, sp)));
}

// update skinning matrices: inverse(mesh world) x bone world x rest, per binding
GUEST_FN(f_00369a90) {
    const SkinnedMesh& m = sm(r0);
    Transform w;
    // The inverse is made in a local copy, so the mesh's own world transform stays unchanged.
    // World transforms are read as stored here, so they must be current before this call.
    f_0036b9d4(gaddr(&w), gaddr(&m.base.base.base.world), 0, 0, sp);
    f_0036b934(gaddr(&w), 0, 0, 0, sp);
    for (u32 i = 0; i < binding_count(m) && i < matrix_count(m); i++) {
        Transform& out = ref<Transform>(matrix_at(m, i));
        const BoneBinding& b = binding(m, i);
        if (!b.bone) {
            f_0036c1c4(gaddr(&out), 0, 0, 0, sp);  // an unbound entry moves nothing
            continue;
        }
        copy_elements(out, w);
        // Products multiply on the right, so a vertex meets rest first, then bone world, then the
        // inverse mesh world. With translations along x only, mesh at 5, rest -2 and bone now at 9
        // give -5 + 9 - 2 = 2.
        f_0036b7b0(gaddr(&out), gaddr(&ref<Transformable>(b.bone).world), 0, 0, sp);
        f_0036b7b0(gaddr(&out), gaddr(&b.rest), 0, 0, sp);
    }
    f_0036f3c0(gaddr(&w), 0, 0, 0, sp);
    // Returns the address of the vector itself, which the mesh still owns; a later change of bone
    // count can replace its storage.
    return ret(gaddr(&sm(r0).matrices));
}

GUEST_FN(f_0036982c) {
    const u32 vb = sm(r0).base.vertex_buffer;
    return vb ? f_0036e298(vb, 0, 0, 0, sp) : ret(0);
}
GUEST_FN(f_0036981c) {
    const u32 vb = sm(r0).base.vertex_buffer;
    return vb ? f_0036e2a0(vb, 0, 0, 0, sp) : ret(0);
}

// Yields the smaller of the mesh's and the skeleton's validity: 40 and 15 give 15. Disabled
// animation returns 0 without asking the skeleton.
GUEST_FN(f_0036983c) {
    if (!ref<Object3D>(r0).animation_enabled) return ret(0);
    s32 validity = s32(lo32(f_00366340(r0, r1, r2, 0, sp)));
    if (const u32 s = sm(r0).skeleton) {
        const s32 v = s32(lo32(f_00368574(s, r1, r2, 0, sp)));
        if (v < validity) validity = v;
    }
    return ret(u32(validity));
}
GUEST_FN(f_0036987c) {
    f_00365fd8(r0, r1, 0, 0, sp);
    auto& q = ref<FindQuery>(r1);
    // A result found by the base search wins. Otherwise the skeleton is searched by name when the
    // id is -1, and by id in other cases.
    if (const u32 s = sm(r0).skeleton; s && !q.result)
        q.result = q.id == -1 ? lo32(f_00369398(s, q.name.begin, q.name.end, 0, sp))
                              : lo32(f_003692e4(s, u32(q.id), 0, 0, sp));
    return ret(r0);
}
GUEST_FN(f_003698d0) {
    u32 index = lo32(f_003660c8(r0, r1, 0, 0, sp));
    const u32 s = sm(r0).skeleton;
    if (!s) return ret(index);
    const auto& a = ref<ReferenceArray>(r1);
    const u32 elements = a.storage ? ref<u32>(a.storage + 8) : 0;
    // The skeleton is counted even when it can't be stored. If the base returns 2 and the array
    // has length 2, nothing is written and the result is 3.
    if (elements && index < u32(a.length)) ref<u32>(elements + 4 * index) = s;
    return ret(index + 1);
}

// construct a bone binding as a copy (binding, source binding)
GUEST_FN(f_00369c8c) {
    BoneBinding& b = ref<BoneBinding>(r0);
    const BoneBinding& s = ref<BoneBinding>(r1);
    // The target is treated as raw memory, so the bone field must be null before the counted store
    // replaces it.
    b.bone = 0;
    scene::counted_store(b.bone, s.bone, sp);
    f_0036b780(gaddr(&b.rest), 0, 0, 0, sp);
    copy_elements(b.rest, s.rest);
    return ret(r0);
}

// remap bones (copy, source node, copy node, source bindings vector)
GUEST_FN(f_0036a8ac) {
    const u32 copy = r0, from = r1, to = r2, source = r3;
    const WordVector& v = ref<WordVector>(source);
    for (u32 at = v.begin; at != v.end; at += sizeof(BoneBinding)) {
        const BoneBinding& s = ref<BoneBinding>(at);
        if (s.bone != from) continue;
        const u32 i = (at - v.begin) / sizeof(BoneBinding);
        // Entries beyond the copy's palette are skipped, so its bone count has to be set before
        // this walk.
        if (i < binding_count(sm(copy))) {
            BoneBinding& d = binding(sm(copy), i);
            scene::counted_store(d.bone, to, sp);
            copy_elements(d.rest, s.rest);
        }
        break;
    }
    if (from && to && scene::is_a(from, CLASS_GROUP, sp)) {
        const Group& g = ref<Group>(from);
        const Group& h = ref<Group>(to);
        const u32 n = (g.children_end - g.children_begin) / 4;
        // Children are paired by position, so the duplicate must keep the source's child order.
        // Three children against two compare just two pairs.
        for (u32 j = 0; j < n && h.children_begin + 4 * j < h.children_end; j++)
            f_0036a8ac(copy, ref<u32>(g.children_begin + 4 * j), ref<u32>(h.children_begin + 4 * j), source,
                       sp);
    }
    return ret(copy);
}

// copy into (mesh, copy, context)
GUEST_FN(f_0036aa84) {
    f_00367198(r0, r1, r2, 0, sp);
    const u32 skeleton = sm(r0).skeleton;
    const u32 dup = skeleton ? lo32(f_00368efc(skeleton, r2, 0, 0, sp)) : 0;
    scene::counted_store(sm(r1).skeleton, dup, sp);
    if (dup) f_00367474(dup, r1, 0, 0, sp);
    set_bone_count(r1, s32(binding_count(sm(r0))), sp);
    // Bindings whose bone isn't reached from the skeleton stay unbound in the copy, and the update
    // gives them identity matrices.
    f_0036a8ac(r1, skeleton, dup, gaddr(&sm(r0).bindings), sp);
    return ret(r0);
}
