// VertexBuffer: the vertex arrays one mesh draws from (positions with scale and bias, colours,
// normals, two texture coordinate sets with scale and bias), a default colour, and the vertex
// count of the set, kept up to date whenever an array changes.
#include "game/scene/word_slots.h"
#include "guest_data.h"

// Gathers the arrays of one mesh and keeps a vertex count in step with them. The setters for
// positions, colours, normals and texture coordinates act only while mutable_ is set; they swap
// the held reference and then let update_vertex_count take the count from the first array present.
// Each texture coordinate set lives in its own heap record, which holds a reference to its array
// plus scale and bias. Copying goes through the same setters, and destroy drops the references and
// frees the records before the slot array itself is torn down.
GUEST_TABLE(vt_VertexBuffer, f_0036e650, f_0036e788, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0036e820, f_003682bc, f_003682c0, f_003682b8, f_0036ee14, f_0036946c, f_003682bc, f_003688cc,
            f_0036e1c0, f_0036e1c8, f_003682c4, f_003682cc);

GUEST_TABLE(vt_TexCoordSetArray, f_0036e5c0, f_0036e604, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0036e544);

// The first entry only releases the array, while the second also frees the record's memory.
// destroy_record relies on that split, as it frees the memory itself.
GUEST_TABLE(vt_TexCoordSet, f_0036e2a8, f_0036e2d4);

namespace {

constexpr float ONE = 1.0f;
constexpr float ZERO = 0.0f;

VertexBuffer& vb(u32 a) { return ref<VertexBuffer>(a); }

// Gives the address of the slot so callers can replace the record in it, or 0 for an index outside
// the fixed number of sets.
u32 set_slot(u32 a, s32 index) {
    if (index < 0 || index >= VERTEX_BUFFER_TEX_SETS) return 0;
    return scene::word_slot(vb(a).tex_coords, index);
}
u32 set_record(u32 a, s32 index) {
    const u32 slot = set_slot(a, index);
    return slot ? ref<u32>(slot) : 0;
}
// An empty slot and a bad index both give 0, so update_vertex_count can probe sets without
// checking first.
u32 set_array(u32 a, s32 index) {
    const u32 record = set_record(a, index);
    return record ? ref<TexCoordSet>(record).array : 0;
}

s32 count_of(u32 array) { return ref<VertexArray>(array).vertex_count; }

// Takes the count from the first non-null array in the listed order and does not compare the
// others. With no positions but 24 colours the count becomes 24; with none of them it is 0. The
// fourth array and the skin arrays have no influence.
void update_vertex_count(u32 a) {
    const VertexBuffer& b = vb(a);
    for (u32 array : {b.positions, b.colours, b.normals, set_array(a, 0), set_array(a, 1)})
        if (array) {
            vb(a).vertex_count = count_of(array);
            return;
        }
    vb(a).vertex_count = 0;
}

// Runs the record's own destructor to drop its array reference, then returns the memory to the
// default allocator that set_tex_coords took it from.
void destroy_record(u32 record, u32 sp) {
    if (!record) return;
    vcall(record, 0, 0, 0, 0, sp);
    gallocator_free(scene::default_allocator(sp), record, 0, sp);
}

// An immutable buffer ignores the whole call, scale and bias included. A null bias stores zeros
// instead of keeping the previous values.
void set_positions(u32 a, u32 array, float scale, u32 bias, u32 sp) {
    VertexBuffer& b = vb(a);
    if (!b.mutable_) return;
    scene::counted_store(b.positions, array, sp);
    b.position_scale = scale;
    for (int i = 0; i < 3; i++) b.position_bias[i] = bias ? ref<float>(bias + 4 * u32(i)) : ZERO;
    update_vertex_count(a);
}

// Replaces a set's record as a whole instead of editing it; a null array just empties the slot. If
// the record cannot be allocated the slot also ends up empty, and the old record still goes.
void set_tex_coords(u32 a, s32 index, u32 array, float scale, u32 bias, u32 sp) {
    const u32 slot = set_slot(a, index);
    if (!slot || !vb(a).mutable_) return;
    const u32 old = ref<u32>(slot);
    u32 record = 0;
    if (array) {
        record = gallocator_aligned(scene::default_allocator(sp), sizeof(TexCoordSet), 0, 0, 4, 0, sp);
        if (record) {
            TexCoordSet& r = ref<TexCoordSet>(record);
            r.vtable = gaddr(vt_TexCoordSet);
            // The reference is taken before the old record is destroyed below, so setting the
            // array that is already held never drops its last reference in between.
            scene::add_ref(array, sp);
            r.array = array;
            r.scale = scale;
            r.bias[0] = bias ? ref<float>(bias) : ZERO;
            r.bias[1] = bias ? ref<float>(bias + 4) : ZERO;
        }
    }
    // The slot is switched first, so it never points at a record being destroyed.
    ref<u32>(slot) = record;
    destroy_record(old, sp);
    update_vertex_count(a);
}

// Returns 0 for an array with no block or fewer than `minimum` entries, and the setters turn that
// into a zero bias.
u32 bias_of(u32 array, s32 minimum) {
    const CountedArray& c = ref<CountedArray>(array);
    if (!c.block || c.count < minimum) return 0;
    return ref<ArrayBlock>(c.block).data;
}

// Fills out as scale, two bias values and a zero, since a set has only two bias components. For a
// missing set it returns 0 and leaves `out` as it was.
u32 get_tex_coords(u32 a, s32 index, u32 out) {
    const u32 record = set_record(a, index);
    if (!record) return 0;
    const TexCoordSet& r = ref<TexCoordSet>(record);
    if (out) {
        ref<float>(out) = r.scale;
        ref<float>(out + 4) = r.bias[0];
        ref<float>(out + 8) = r.bias[1];
        ref<float>(out + 12) = ZERO;
    }
    return r.array;
}

// Starts with no arrays, an identity transform (scale 1, bias 0) and mutable_ set, so the gated
// setters work at once. The slots come up zero-filled, which set_tex_coords needs because it
// destroys whatever record it finds in a slot.
void construct(u32 a, u32 sp) {
    f_00368844(a, 0, 0, 0, sp);
    VertexBuffer& b = vb(a);
    b.base.vtable = gaddr(vt_VertexBuffer);
    b.vertex_count = 0;
    b.default_colour = 0xFFFFFFFFu;
    b.positions = 0;
    b.position_scale = ONE;
    for (float& x : b.position_bias) x = ZERO;
    b.colours = b.normals = b.fourth = 0;
    scene::construct_word_slots(gaddr(&b.tex_coords), gaddr(vt_TexCoordSetArray), VERTEX_BUFFER_TEX_SETS, sp);
    b.skin_a = b.skin_b = 0;
    b.mutable_ = 1;
    b.storage = 0;
    b.normals_used = 0;
}

// Clears the field before releasing, so code that runs during the release finds null there and not
// a dropped reference.
void release_field(u32& field, u32 sp) {
    const u32 old = field;
    field = 0;
    scene::release(old, sp);
}

void destroy_set_array(u32 array, u32 sp) {
    ref<CountedArray>(array).vtable = gaddr(vt_TexCoordSetArray);
    scene::clear_word_slots(array, sp);
    f_0036f3c0(array, 0, 0, 0, sp);
}

u64 destroy(u32 a, u32 sp) {
    VertexBuffer& b = vb(a);
    b.base.vtable = gaddr(vt_VertexBuffer);
    release_field(b.positions, sp);
    release_field(b.normals, sp);
    release_field(b.colours, sp);
    release_field(b.fourth, sp);
    // The slots hold plain record pointers, so each record is destroyed here, and its slot zeroed,
    // before destroy_set_array clears the array.
    for (s32 i = 0; i < b.tex_coords.count; i++)
        if (const u32 slot = scene::word_slot(b.tex_coords, i)) {
            const u32 record = ref<u32>(slot);
            ref<u32>(slot) = 0;
            destroy_record(record, sp);
        }
    release_field(b.skin_a, sp);
    release_field(b.skin_b, sp);
    // The storage pointer lies 4 bytes past the start of its allocation, hence the step back.
    if (b.storage) {
        gallocator_free(scene::default_allocator(sp), b.storage - 4, 0, sp);
        b.storage = 0;
    }
    destroy_set_array(gaddr(&b.tex_coords), sp);
    return f_00369238(a, 0, 0, 0, sp);
}

}  // namespace

GUEST_FN(f_0036e464) {
    construct(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036e820) {
    const u32 a = scene::allocate_object(sizeof(VertexBuffer), sp);
    if (a) construct(a, sp);
    return ret(a);
}
GUEST_FN(f_0036e650) { return destroy(r0, sp); }
GUEST_FN(f_0036e788) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036e1c0) { return ret(u32(CLASS_VERTEX_BUFFER)); }
GUEST_FN(f_0036e1c8) {
    if (s32(r1) == CLASS_VERTEX_BUFFER) return ret(1);
    return ret(s32(r1) == scene::class_id(r0, sp) ? 1 : 0);
}

// getPositions (float[4] out or null): scale and bias; returns the positions
GUEST_FN(f_0036e1fc) {
    // Scale goes to the first float and the three bias values follow; they are written even when
    // no positions are set.
    const VertexBuffer& b = vb(r0);
    if (r1) {
        ref<float>(r1) = b.position_scale;
        for (int i = 0; i < 3; i++) ref<float>(r1 + 4 + 4 * u32(i)) = b.position_bias[i];
    }
    return ret(b.positions);
}
GUEST_FN(f_0036e308) {
    // An array without a block becomes a null output, so the positions are still returned but no
    // scale or bias is written.
    const CountedArray& c = ref<CountedArray>(r1);
    return f_0036e1fc(r0, c.block ? ref<ArrayBlock>(c.block).data : 0, 0, 0, sp);
}
// setPositions (array, scale; bias pointer on the stack)
GUEST_FN(f_0036ea98) {
    set_positions(r0, r1, asf(r2), ref<u32>(sp), sp);
    return ret(r0);
}
GUEST_FN(f_0036ebb4) {
    const u32 bias = ref<u32>(sp);
    // Both a null bias array and an empty one end up as a zero bias.
    set_positions(r0, r1, asf(r2), bias ? bias_of(bias, 1) : 0, sp);
    return ret(r0);
}
GUEST_FN(f_0036e8d8) {
    if (vb(r0).mutable_) {
        scene::counted_store(vb(r0).colours, r1, sp);
        update_vertex_count(r0);
    }
    return ret(r0);
}
GUEST_FN(f_0036e9b8) {
    if (vb(r0).mutable_) {
        scene::counted_store(vb(r0).normals, r1, sp);
        update_vertex_count(r0);
    }
    return ret(r0);
}

// getTexCoords (index, float[4] out or null)
GUEST_FN(f_0036e22c) { return ret(get_tex_coords(r0, s32(r1), r2)); }
GUEST_FN(f_0036e7a4) {
    const CountedArray& c = ref<CountedArray>(r2);
    return ret(get_tex_coords(r0, s32(r1), c.block ? ref<ArrayBlock>(c.block).data : 0));
}
// setTexCoords (index, array, scale; bias pointer on the stack)
GUEST_FN(f_0036ebd8) {
    set_tex_coords(r0, s32(r1), r2, asf(r3), ref<u32>(sp), sp);
    return ret(r0);
}
GUEST_FN(f_0036edcc) {
    const u32 bias = ref<u32>(sp);
    set_tex_coords(r0, s32(r1), r2, asf(r3), bias ? bias_of(bias, 1) : 0, sp);
    return ret(r0);
}

GUEST_FN(f_0036e290) {
    // Not gated by mutable_, unlike the array setters, and it leaves the vertex count alone.
    vb(r0).default_colour = r1;
    return ret(r0);
}
// set the skin arrays (A, B): a null argument keeps the held one
GUEST_FN(f_0036e4ec) {
    // Skin arrays can be replaced even when mutable_ is clear, and they do not affect the vertex
    // count.
    if (r1) scene::counted_store(vb(r0).skin_a, r1, sp);
    if (r2) scene::counted_store(vb(r0).skin_b, r2, sp);
    return ret(r0);
}
GUEST_FN(f_0036e298) { return ret(vb(r0).skin_a); }
GUEST_FN(f_0036e2a0) { return ret(vb(r0).skin_b); }

// ---- texture coordinate records and their array ----

GUEST_FN(f_0036e2a8) {
    TexCoordSet& r = ref<TexCoordSet>(r0);
    r.vtable = gaddr(vt_TexCoordSet);
    // Leaves the record's memory in place for the caller to free, and the cleared field makes a
    // second run find nothing to release.
    release_field(r.array, sp);
    return ret(r0);
}
GUEST_FN(f_0036e2d4) {
    f_0036e2a8(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036e348) {
    scene::construct_word_slots(r0, gaddr(vt_TexCoordSetArray), VERTEX_BUFFER_TEX_SETS, sp);
    return ret(r0);
}
GUEST_FN(f_0036e544) {
    scene::clear_word_slots(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036e5c0) {
    destroy_set_array(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036e604) {
    destroy_set_array(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// copy into (source, copy, context)
GUEST_FN(f_0036ee14) {
    // The common object state is copied first by the function that the VertexArray table lists
    // directly in this position.
    f_00369510(r0, r1, r2, 0, sp);
    const VertexBuffer& s = vb(r0);
    VertexBuffer& d = vb(r1);
    d.default_colour = s.default_colour;
    float bias[3] = {s.position_bias[0], s.position_bias[1], s.position_bias[2]};
    // Goes through the setter, so an immutable destination keeps its own positions. The arrays
    // themselves are not duplicated: both buffers refer to the same ones afterwards.
    set_positions(r1, s.positions, s.position_scale, gaddr(bias), sp);
    if (d.mutable_) {
        scene::counted_store(d.colours, s.colours, sp);
        update_vertex_count(r1);
        scene::counted_store(d.normals, s.normals, sp);
        update_vertex_count(r1);
    }
    // Stored outside the mutable_ check, so this array is copied in either case.
    scene::counted_store(d.fourth, s.fourth, sp);
    update_vertex_count(r1);
    for (s32 i = 0; i < VERTEX_BUFFER_TEX_SETS; i++) {
        const u32 record = set_record(r0, i);
        if (!record) {
            // A set missing in the source is emptied in the copy as well, so no earlier texture
            // coordinates remain there.
            set_tex_coords(r1, i, 0, ZERO, 0, sp);
            continue;
        }
        const TexCoordSet& r = ref<TexCoordSet>(record);
        float st[2] = {r.bias[0], r.bias[1]};
        // Builds a separate record for the copy that shares the array, so later scale or bias
        // changes in one buffer do not reach the other.
        set_tex_coords(r1, i, r.array, r.scale, gaddr(st), sp);
    }
    // Because null arguments are skipped, a skin array absent from the source leaves the one the
    // copy already holds.
    f_0036e4ec(r1, s.skin_a, s.skin_b, 0, sp);
    return ret(r0);
}
