// Mesh: a Node with a VertexBuffer and a list of Submesh objects (an index buffer drawn with an
// Appearance, switchable and animatable), an RGBA colour, and the merged draw list that joins
// the enabled submeshes sharing one appearance into one index buffer.
#include <algorithm>

#include "game/scene/scene_types.h"
#include "guest_data.h"

// Keeps a mesh's submesh slots and derives from them the list that is drawn. Changing an
// appearance or index buffer through its setter reaches the mesh by the submesh's uncounted owner
// address and marks the merged list stale. The list is rebuilt when the drawable count is asked
// for (f_00366bb8) or on demand (f_00366864), while f_00365c2c only reads it, so a caller asks for
// the count first and then fetches by index. Search, reference listing and copying run the base
// routine first and then go on to the objects held here.
GUEST_TABLE(vt_Mesh, f_00366280, f_00366324, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_0032ca64,
            f_00365da0, f_00365cbc, f_0036c87c, f_00367198, f_00365fd8, f_00366340, f_003660c8, f_0032c910,
            f_0032c918, f_003674bc, f_00365cb4, f_0032c968, f_0032c978, f_00366bb8, f_00365c2c);

// Virtual calls pick a function by its position, so an entry may be replaced but not moved. The
// shared entries stand at the same positions as in the Mesh table.
GUEST_TABLE(vt_Submesh, f_0036ad60, f_0036af6c, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_0036aefc,
            f_0036ac38, f_0036abfc, f_003682b8, f_0036afbc, f_0036ade8, f_0036ac78, f_0036acfc, f_0036ab9c,
            f_0036aba4, f_003682c4, f_003682cc);

namespace {

constexpr float COLOUR_DEFAULT = 1.0f;
constexpr float BYTE_SCALE = 1.0f / 255.0f;
// Integer key values are 16.16 fixed point: 32768 becomes 0.5 and 65536 becomes 1.0.
constexpr float FIXED_SCALE = 1.0f / 65536.0f;
constexpr float ALPHA_DEFAULT = 1.0f;
constexpr float COLOUR_FACTOR = 255.0f;
constexpr float VISIBLE_AT = 0.5f;

Mesh& mesh(u32 a) { return ref<Mesh>(a); }
Submesh& sub(u32 a) { return ref<Submesh>(a); }

u32 count_of(const WordVector& v, u32 element) { return (v.end - v.begin) / element; }
// The index is not checked: it has to lie below the submesh count. The reference points into the
// vector's storage, so it goes stale once the vector grows.
u32& submesh_slot(u32 m, s32 i) { return ref<u32>(mesh(m).submeshes.begin + 4 * u32(i)); }
u32 submesh_at(u32 m, s32 i) { return submesh_slot(m, i); }

// Only raises a flag, so many changes in a row cost one rebuild. A submesh that belongs to no mesh
// has owner 0 and marks nothing.
void mark_dirty(u32 owner) {
    if (owner) mesh(owner).merged_dirty = 1;
}

// Makes room for `n` more bytes at the end of a vector (twice the bytes in use, at least `n`).
void reserve_more(WordVector& v, u32 n, u32 sp) {
    if (v.cap - v.end >= n) return;
    const u32 used = v.end - v.begin;
    // Doubling keeps repeated appends cheap, and the second term covers an empty vector or a large
    // request: 12 bytes in use and 4 more give 24, 0 in use and 8 more give 8.
    const u32 bytes = std::max(2 * used, used + n);
    const u32 fresh = scene::global_new(bytes, sp);
    // The references move as plain words, so no count changes. The copy goes in steps of 4 bytes,
    // which needs a vector whose elements are whole words.
    for (u32 i = 0; i < used; i += 4) ref<u32>(fresh + i) = ref<u32>(v.begin + i);
    if (v.begin) scene::global_delete(v.begin, sp);
    v.begin = fresh;
    v.end = fresh + used;
    v.cap = fresh + bytes;
}

// Gives back the two references each entry holds but keeps the storage, so the next rebuild can
// fill it without allocating.
void clear_merged(Mesh& m, u32 sp) {
    for (u32 at = m.merged.begin; at != m.merged.end; at += 8) {
        scene::release(ref<MergedEntry>(at).appearance, sp);
        scene::release(ref<MergedEntry>(at).index_buffer, sp);
    }
    m.merged.end = m.merged.begin;
}

// Groups by appearance in submesh order. With (A, i1), (B, i2), (A, i3) the result is (A, i1
// joined with i3), (B, i2), so i3 is now drawn before i2.
void rebuild_merged(u32 a, u32 sp) {
    Mesh& m = mesh(a);
    clear_merged(m, sp);
    m.merged_dirty = 0;
    for (u32 i = 0; i < count_of(m.submeshes, 4); i++) {
        const u32 s = submesh_at(a, s32(i));
        if (!s || !sub(s).enabled || !sub(s).appearance || !sub(s).index_buffer) continue;
        bool absorbed = false;
        for (u32 at = m.merged.begin; at != m.merged.end && !absorbed; at += 8) {
            MergedEntry& e = ref<MergedEntry>(at);
            // Appearances are compared by address: two separate objects with equal settings stay
            // in separate entries.
            if (e.appearance != sub(s).appearance) continue;
            u32 combined = 0;
            f_0037eb94(gaddr(&combined), gaddr(&e.index_buffer), gaddr(&sub(s).index_buffer), 0, sp);
            // A zero result means this pair was not joined. The search goes on to later entries
            // with the same appearance, and if none takes the submesh it gets an entry of its own.
            if (!combined) continue;
            scene::counted_store(e.index_buffer, combined, sp);
            scene::release(combined, sp);  // the merge's own reference
            absorbed = true;
        }
        if (absorbed) continue;
        reserve_more(m.merged, 8, sp);
        // The entry below is written as plain words, so its two references are counted by hand
        // here; clear_merged gives them back.
        scene::add_ref(sub(s).appearance, sp);
        scene::add_ref(sub(s).index_buffer, sp);
        ref<MergedEntry>(m.merged.end) = {sub(s).appearance, sub(s).index_buffer};
        m.merged.end += 8;
    }
}

// Stores a submesh (counted) into slot i; the owner link and the dirty mark follow.
void set_submesh(u32 a, s32 i, u32 s, u32 sp) {
    scene::counted_store(submesh_slot(a, i), s, sp);
    if (s) {
        // The owner is a plain address without a count, since a counted link back would keep mesh
        // and submesh alive through each other.
        sub(s).owner = a;
        mesh(a).merged_dirty = 1;
    }
}

void set_submesh_count(u32 a, s32 count, u32 sp) {
    Mesh& m = mesh(a);
    const s32 old = s32(count_of(m.submeshes, 4));
    if (count < 0) count = 0;
    if (count < old) {
        // The dropped slots are released before the end moves back, and the storage stays for
        // later growth.
        for (s32 i = count; i < old; i++) scene::release(submesh_at(a, i), sp);
        m.submeshes.end = m.submeshes.begin + 4 * u32(count);
        return;
    }
    reserve_more(m.submeshes, 4 * u32(count - old), sp);
    // The new slots are zeroed and inside the vector before any is filled, so the counted store
    // finds an empty slot and not leftover memory.
    for (s32 i = old; i < count; i++) {
        ref<u32>(m.submeshes.end) = 0;
        m.submeshes.end += 4;
    }
    for (s32 i = old; i < count; i++) {
        // Growth fills the slots with fresh default submeshes. If an allocation fails, the slot
        // stays 0, which is why the loops over submeshes test for it.
        const u32 s = lo32(f_0036aefc(0, 0, 0, 0, sp));
        if (s) set_submesh(a, i, s, sp);
    }
}

void construct(u32 a, u32 sp) {
    // The base constructor has to run first: the vtable and fields set below are this class's own
    // and go on top of its work.
    f_00367818(a, 0, 0, 0, sp);
    Mesh& m = mesh(a);
    m.base.base.base.vtable = gaddr(vt_Mesh);
    for (float& c : m.colour) c = COLOUR_DEFAULT;
    m.merged_dirty = 1;
    m.merge_submeshes = 1;
    m.merged = {};
    m.vertex_buffer = 0;
    m.submeshes = {};
    m.flag_a = 1;
    m.flag_b = 0;
}

u64 destroy(u32 a, u32 sp) {
    Mesh& m = mesh(a);
    m.base.base.base.vtable = gaddr(vt_Mesh);
    // The field is emptied before the release, so anything the release sets off no longer finds
    // the old buffer in this mesh.
    const u32 vbuf = m.vertex_buffer;
    m.vertex_buffer = 0;
    scene::release(vbuf, sp);
    for (u32 at = m.submeshes.begin; at != m.submeshes.end; at += 4) scene::release(ref<u32>(at), sp);
    if (m.submeshes.begin) scene::global_delete(m.submeshes.begin, sp);
    m.submeshes = {};
    clear_merged(m, sp);
    if (m.merged.begin) scene::global_delete(m.merged.begin, sp);
    m.merged = {};
    return f_00368028(a, 0, 0, 0, sp);
}

// An id of -1 selects the search by name, so an object whose user id is -1 cannot be looked up by
// that id.
u32 find_in(u32 object, const FindQuery& q, u32 sp) {
    return q.id == -1 ? lo32(f_00369398(object, q.name.begin, q.name.end, 0, sp))
                      : lo32(f_003692e4(object, u32(q.id), 0, 0, sp));
}

// The index goes up even when nothing could be stored, so the caller still learns the full number:
// with room for 2 and 3 references, two are written and 3 comes back.
u32 put(u32 array, u32 index, u32 object) {
    const auto& a = ref<ReferenceArray>(array);
    const u32 elements = a.storage ? ref<u32>(a.storage + 8) : 0;
    if (elements && index < u32(a.length)) ref<u32>(elements + 4 * index) = object;
    return index + 1;
}

// The comparison is signed, and the shorter validity wins: 400 followed by 250 leaves 250.
s32 animate_min(u32 object, s32 validity, u32 r1, u32 r2, u32 sp) {
    return std::min(validity, s32(lo32(f_00368574(object, r1, r2, 0, sp))));
}

s32 tracks_validity(u32 a, u32 r1, u32 r2, u32 sp) {
    const Object3D& o = ref<Object3D>(a);
    s32 validity = VALIDITY_UNLIMITED;
    // Goes from the last track to the first, so the first track in the list is handled last.
    // Without tracks the validity stays unlimited.
    for (u32 at = o.tracks.end; at != o.tracks.begin;) {
        at -= 4;
        if (const u32 t = ref<u32>(at)) validity = animate_min(t, validity, r1, r2, sp);
    }
    return validity;
}

// ---- Submesh ----

void construct_submesh(u32 a, u32 sp) {
    f_00368844(a, 0, 0, 0, sp);
    Submesh& s = sub(a);
    s.base.vtable = gaddr(vt_Submesh);
    s.appearance = s.index_buffer = s.owner = 0;
    s.enabled = 1;
}

u64 destroy_submesh(u32 a, u32 sp) {
    Submesh& s = sub(a);
    s.base.vtable = gaddr(vt_Submesh);
    for (u32* field : {&s.index_buffer, &s.appearance}) {
        const u32 old = *field;
        *field = 0;
        scene::release(old, sp);
    }
    return f_00369238(a, 0, 0, 0, sp);
}

}  // namespace

// ---- Mesh: construction ----

GUEST_FN(f_00365e08) {
    construct(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00365e7c) {
    construct(r0, sp);
    return ret(r0);
}
// Starts with the given number of default submeshes; a negative number counts as zero.
GUEST_FN(f_0036739c) {
    construct(r0, sp);
    set_submesh_count(r0, s32(r1), sp);
    return ret(r0);
}
// construct with one submesh (vertex buffer, index buffer, appearance)
GUEST_FN(f_003672c8) {
    construct(r0, sp);
    // Takes a reference of its own on the vertex buffer; the caller keeps the one it has.
    scene::counted_store(mesh(r0).vertex_buffer, r1, sp);
    set_submesh_count(r0, 1, sp);
    if (const u32 s = submesh_at(r0, 0)) {
        // Through the submesh's setters, so both objects are counted and the mesh is marked
        // through the owner link that set_submesh_count has just made.
        f_0036ae7c(s, r2, 0, 0, sp);
        f_0036aebc(s, r3, 0, 0, sp);
    }
    return ret(r0);
}
// Returns 0 when no memory is left. No reference is taken here: that is up to whoever stores the
// object.
GUEST_FN(f_0032ca64) {
    const u32 a = scene::allocate_object(sizeof(Mesh), sp);
    if (a) construct(a, sp);
    return ret(a);
}
GUEST_FN(f_00366280) { return destroy(r0, sp); }
GUEST_FN(f_003663f4) { return destroy(r0, sp); }
// Unlike the two entries above, this one also frees the object's memory, so the address returned
// must not be used as an object.
GUEST_FN(f_00366324) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0032c910) { return ret(u32(CLASS_MESH)); }
GUEST_FN(f_0032c918) {
    const s32 id = s32(r1);
    if (id == CLASS_MESH || id == CLASS_NODE || id == CLASS_TRANSFORMABLE) return ret(1);
    // The last test lets a class with an id of its own answer yes to that id without replacing
    // this function.
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}
GUEST_FN(f_0032c968) { return ret(mesh(r0).flag_b); }
GUEST_FN(f_0032c978) {
    mesh(r0).flag_b = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00365cb4) { return ret(ref<u32>(r0)); }

// ---- Mesh: submeshes ----

GUEST_FN(f_00365b30) { return ret(sub(submesh_at(r0, s32(r1))).appearance); }
GUEST_FN(f_00365b40) { return ret(sub(submesh_at(r0, s32(r1))).index_buffer); }
GUEST_FN(f_00365b50) { return ret(count_of(mesh(r0).submeshes, 4)); }
GUEST_FN(f_00365b64) { return ret(mesh(r0).vertex_buffer); }
// The merged list holds only appearances and index buffers, so a new vertex buffer does not make
// it stale.
GUEST_FN(f_00366498) {
    scene::counted_store(mesh(r0).vertex_buffer, r1, sp);
    return ret(r0);
}
GUEST_FN(f_00365f20) { return f_0036aebc(submesh_at(r0, s32(r1)), r2, 0, 0, sp); }
GUEST_FN(f_00365df8) { return f_0036aebc(submesh_at(r0, s32(r1)), r2, 0, 0, sp); }
GUEST_FN(f_00365de8) { return f_0036ae7c(submesh_at(r0, s32(r1)), r2, 0, 0, sp); }
// set submesh (index, address of a Submesh reference)
GUEST_FN(f_003664c8) {
    set_submesh(r0, s32(r1), ref<u32>(r2), sp);
    return ret(r0);
}
// remove submesh (address of a Submesh reference): every entry holding it
GUEST_FN(f_0036619c) {
    // Copied out first, because r1 may point at a slot of this very list, which the loop
    // overwrites.
    const u32 s = ref<u32>(r1);
    WordVector& v = mesh(r0).submeshes;
    // Closes the gaps in place and keeps the order: removing A from A, B, A, C releases A twice
    // and leaves B, C.
    u32 out = v.begin;
    for (u32 at = v.begin; at != v.end; at += 4) {
        const u32 e = ref<u32>(at);
        if (e == s) {
            scene::release(e, sp);
            continue;
        }
        ref<u32>(out) = e;
        out += 4;
    }
    v.end = out;
    // Writes to the submesh after the list has released it, so the caller's own reference must
    // still keep it alive.
    if (s) sub(s).owner = 0;
    mesh(r0).merged_dirty = 1;
    return ret(r0);
}
GUEST_FN(f_003670a0) {
    set_submesh_count(r0, s32(r1), sp);
    return ret(r0);
}

// ---- Mesh: colour ----

GUEST_FN(f_00365b6c) {
    Mesh& m = mesh(r0);
    // The packed form is 0xAARRGGBB: 0x80FF0000 gives red 1.0, green and blue 0 and alpha 128/255,
    // about 0.502.
    m.colour[0] = float((r1 >> 16) & 0xFF) * BYTE_SCALE;
    m.colour[1] = float((r1 >> 8) & 0xFF) * BYTE_SCALE;
    m.colour[2] = float(r1 & 0xFF) * BYTE_SCALE;
    m.colour[3] = float(r1 >> 24) * BYTE_SCALE;
    return ret(r0);
}
GUEST_FN(f_00365bd0) {
    const Mesh& m = mesh(r0);
    s32 c[4];
    // The conversion cuts off the fraction, so 0.5 becomes 127.5 and then 127. Components need to
    // lie within 0 to 1 for each to stay in its own eight bits below.
    for (int i = 0; i < 4; i++) c[i] = arm_f2iz(m.colour[i] * COLOUR_FACTOR);
    return ret(u32(c[1] << 8) | u32(c[0] << 16) | u32(c[2]) | u32(c[3] << 24));
}

// ---- Mesh: drawing ----

GUEST_FN(f_00366864) {
    rebuild_merged(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00366bb8) {
    Mesh& m = mesh(r0);
    // Without merging, this is the number of slots, empty and disabled ones included; f_00365c2c
    // returns 0 for those.
    if (!m.merge_submeshes) return ret(count_of(m.submeshes, 4));
    if (m.merged_dirty) rebuild_merged(r0, sp);
    return ret(count_of(m.merged, 8));
}
// drawable submesh (index, out index buffer, out appearance)
GUEST_FN(f_00365c2c) {
    const Mesh& m = mesh(r0);
    if (m.merge_submeshes) {
        // Reads the list as it stands. The index must come from a count asked for after the last
        // change. Both results are handed out without adding a reference.
        const MergedEntry& e = ref<MergedEntry>(m.merged.begin + 8 * r1);
        ref<u32>(r2) = e.index_buffer;
        ref<u32>(r3) = e.appearance;
        // Disabled submeshes never enter the merged list, so an entry needs no further test.
        return ret(1);
    }
    const u32 s = submesh_at(r0, s32(r1));
    if (!s || !sub(s).appearance || !sub(s).index_buffer) return ret(0);
    ref<u32>(r2) = sub(s).index_buffer;
    ref<u32>(r3) = sub(s).appearance;
    // For a disabled submesh both outputs are filled in, yet the result is 0, so the caller must
    // go by the result.
    return ret(sub(s).enabled);
}

// ---- Mesh: animation, search, references, copies ----

GUEST_FN(f_00365da0) {
    f_003676bc(r0, r1, r2, 0, sp);
    if (s32(r1) == PROPERTY_COLOR)
        for (int i = 0; i < 4; i++) mesh(r0).colour[i] = ref<float>(r2 + 4 * u32(i));
    return ret(r0);
}
GUEST_FN(f_00365cbc) {
    f_0036765c(r0, r1, r2, 0, sp);
    if (s32(r1) != PROPERTY_COLOR) return ret(r0);
    // The key value carries its component count at offset 8 and its array at offset 12, whose
    // elements start at the address held at offset 8 of that array.
    const s32 components = ref<s32>(r2 + 8);
    const u32 array = ref<u32>(r2 + 12);
    const u32 data = array ? ref<u32>(array + 8) : 0;
    if (!data || components < 3) return ret(r0);
    Mesh& m = mesh(r0);
    for (int i = 0; i < 3; i++) m.colour[i] = float(ref<s32>(data + 4 * u32(i))) * FIXED_SCALE;
    // A three-component colour has no alpha and becomes opaque.
    m.colour[3] = components == 4 ? float(ref<s32>(data + 12)) * FIXED_SCALE : ALPHA_DEFAULT;
    return ret(r0);
}
GUEST_FN(f_00366340) {
    if (!ref<Object3D>(r0).animation_enabled) return ret(0);
    s32 validity = tracks_validity(r0, r1, r2, sp);
    const WordVector& v = mesh(r0).submeshes;
    for (u32 at = v.begin; at != v.end; at += 4)
        if (const u32 s = ref<u32>(at)) validity = animate_min(s, validity, r1, r2, sp);
    return ret(u32(validity));
}
GUEST_FN(f_00365fd8) {
    f_0036946c(r0, r1, 0, 0, sp);
    // The first hit wins: the base search, then the vertex buffer, then the submeshes in slot
    // order, each tried only while the result is still 0.
    auto& q = ref<FindQuery>(r1);
    if (!q.result && mesh(r0).vertex_buffer) q.result = find_in(mesh(r0).vertex_buffer, q, sp);
    const WordVector& v = mesh(r0).submeshes;
    for (u32 at = v.begin; at != v.end && !q.result; at += 4)
        if (const u32 s = ref<u32>(at)) q.result = find_in(s, q, sp);
    return ret(r0);
}
GUEST_FN(f_003660c8) {
    // The base part writes its references first and returns the next free index, from which the
    // submeshes carry on. Empty slots take up no place.
    u32 index = lo32(f_003688cc(r0, r1, 0, 0, sp));
    const WordVector& v = mesh(r0).submeshes;
    for (u32 at = v.begin; at != v.end; at += 4)
        if (const u32 s = ref<u32>(at)) index = put(r1, index, s);
    return ret(put(r1, index, mesh(r0).vertex_buffer));
}
GUEST_FN(f_00367198) {
    f_00367ac8(r0, r1, r2, 0, sp);
    const Mesh& s = mesh(r0);
    set_submesh_count(r1, s32(count_of(s.submeshes, 4)), sp);
    // Read and written through virtual calls, so a class that replaces these two functions has its
    // own versions used.
    vcall(r1, SLOT_MESH_SET_FLAG_B, lo32(vcall(r0, SLOT_MESH_FLAG_B, 0, 0, 0, sp)), 0, 0, sp);
    // The copy shares the vertex buffer with the source and only adds a reference.
    if (s.vertex_buffer) scene::counted_store(mesh(r1).vertex_buffer, s.vertex_buffer, sp);
    for (u32 i = 0; i < count_of(s.submeshes, 4); i++) {
        const u32 from = submesh_at(r0, s32(i));
        if (!from) continue;
        // The copy gets submesh objects of its own in place of the default ones just made, and
        // set_submesh makes the copy their owner.
        set_submesh(r1, s32(i), lo32(f_00368efc(from, r2, 0, 0, sp)), sp);
    }
    mesh(r1).flag_a = s.flag_a;
    return ret(r0);
}

// ---- Submesh ----

GUEST_FN(f_0036ada8) {
    construct_submesh(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036aefc) {
    const u32 a = scene::allocate_object(sizeof(Submesh), sp);
    if (a) construct_submesh(a, sp);
    return ret(a);
}
GUEST_FN(f_0036ad60) { return destroy_submesh(r0, sp); }
GUEST_FN(f_0036af6c) {
    destroy_submesh(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036ab9c) { return ret(u32(CLASS_SUBMESH)); }
GUEST_FN(f_0036aba4) {
    if (s32(r1) == CLASS_SUBMESH) return ret(1);
    return ret(s32(r1) == scene::class_id(r0, sp) ? 1 : 0);
}
GUEST_FN(f_0036aebc) {
    // Stored before the mark, and the mark is needed because the merged list groups by appearance.
    scene::counted_store(sub(r0).appearance, r1, sp);
    mark_dirty(sub(r0).owner);
    return ret(r0);
}
GUEST_FN(f_0036ae7c) {
    scene::counted_store(sub(r0).index_buffer, r1, sp);
    mark_dirty(sub(r0).owner);
    return ret(r0);
}
GUEST_FN(f_0036abd8) {
    Submesh& s = sub(r0);
    // Setting the value it already has leaves the merged list valid and saves a rebuild.
    if (s.enabled != u8(r1)) {
        s.enabled = u8(r1);
        mark_dirty(s.owner);
    }
    return ret(r0);
}
GUEST_FN(f_0036ac38) {
    f_003682bc(r0, r1, r2, 0, sp);
    // Visibility arrives as a float and switches at one half: 0.5 enables, 0.49 disables.
    if (s32(r1) == PROPERTY_VISIBILITY) sub(r0).enabled = ref<float>(r2) >= VISIBLE_AT ? 1 : 0;
    return ret(r0);
}
GUEST_FN(f_0036abfc) {
    f_003682c0(r0, r1, r2, 0, sp);
    if (s32(r1) != PROPERTY_VISIBILITY) return ret(r0);
    const u32 array = ref<u32>(r2 + 12);
    const u32 data = array ? ref<u32>(array + 8) : 0;
    // For integer keys anything but zero enables. A key without data or components leaves the
    // switch as it was.
    if (data && ref<s32>(r2 + 8) > 0) sub(r0).enabled = ref<s32>(data) != 0 ? 1 : 0;
    return ret(r0);
}
GUEST_FN(f_0036ac78) {
    if (!ref<Object3D>(r0).animation_enabled) return ret(0);
    s32 validity = tracks_validity(r0, r1, r2, sp);
    if (const u32 a = sub(r0).appearance) validity = animate_min(a, validity, r1, r2, sp);
    return ret(u32(validity));
}
GUEST_FN(f_0036ade8) {
    f_0036946c(r0, r1, 0, 0, sp);
    auto& q = ref<FindQuery>(r1);
    // The index buffer is searched before the appearance, and the appearance only if nothing has
    // been found yet.
    for (u32 object : {sub(r0).index_buffer, sub(r0).appearance})
        if (!q.result && object) q.result = find_in(object, q, sp);
    return ret(r0);
}
GUEST_FN(f_0036acfc) {
    u32 index = lo32(f_003688cc(r0, r1, 0, 0, sp));
    for (u32 object : {sub(r0).index_buffer, sub(r0).appearance})
        if (object) index = put(r1, index, object);
    return ret(index);
}
GUEST_FN(f_0036afbc) {
    f_00369510(r0, r1, r2, 0, sp);
    // The copy shares both objects with the source. Going through the setters counts the
    // references and marks the mesh that owns the copy, if there is one.
    f_0036aebc(r1, sub(r0).appearance, 0, 0, sp);
    f_0036ae7c(r1, sub(r0).index_buffer, 0, 0, sp);
    f_0036abd8(r1, sub(r0).enabled, 0, 0, sp);
    return ret(r0);
}
