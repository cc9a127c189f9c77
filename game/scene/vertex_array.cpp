// VertexArray: vertexCount vertices of componentCount components of one type (signed byte,
// 16-bit, 16.16 fixed point, float or half float) in one block, with packed get and set
// operations and conversion of every type to floats.
#include <cstring>

#include "game/scene/scene_types.h"
#include "guest_data.h"

// Lays out vertices of one component type in a single block and moves values in and out of it,
// either as raw elements or converted to floats. set_up records the counts and type, takes the
// block and works out the stride; the getters and setters then find each vertex through vertex_at,
// so they depend on set_up having run. The external_storage flag decides ownership: while it is
// set, neither set_up nor destroy frees the block. The guest functions at the end unpack registers
// and call these shared helpers.
GUEST_TABLE(vt_VertexArray, f_0036da30, f_0036dac4, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0036e140, f_003682bc, f_003682c0, f_003682b8, f_00369510, f_0036946c, f_003682bc, f_003688cc,
            f_0036d15c, f_0036d164, f_003682c4, f_003682cc);

namespace {

// Bytes per component and per storage element, by type - 1 (the storage is packed).
constexpr s32 COMPONENT_SIZE[5] = {1, 2, 4, 4, 2};
// vertex_size is built from COMPONENT_SIZE and divided by this table to give the stride, so the
// two tables have to agree type by type.
constexpr s32 ELEMENT_SIZE[5] = {1, 2, 4, 4, 2};
constexpr float FIXED_SCALE = 1.0f / 65536.0f;
// Half floats: positive sign, implicit one, mantissa scale, exponent bias scale.
constexpr float HALF_POSITIVE = 1.0f;
constexpr float HALF_ONE = 1.0f;
constexpr float HALF_MANTISSA = 1.0f / 1024.0f;
constexpr float HALF_BIAS = 1.0f / 32768.0f;

VertexArray& va(u32 a) { return ref<VertexArray>(a); }

bool valid_type(s32 type) { return type >= 1 && type <= 5; }
s32 element_size(s32 type) { return valid_type(type) ? ELEMENT_SIZE[type - 1] : 0; }

// The element count sits in the word before the returned address. For 4 vertices of 3 shorts, n is
// 12, the request is 12 * 2 + 4 = 28 bytes, and the caller gets raw + 4. An unknown type or a
// failed allocation gives 0.
u32 allocate_storage(s32 vertices, s32 components, s32 type, u32 sp) {
    if (!valid_type(type)) return 0;
    const u32 n = u32(vertices) * u32(components);
    const u32 raw =
        gallocator_allocate(scene::default_allocator(sp), n * u32(element_size(type)) + 4, 0, 0, sp);
    if (!raw) return 0;
    ref<u32>(raw) = n;
    return raw + 4;
}
// Steps back over the count word to reach the address the allocator handed out, so it accepts only
// pointers made by allocate_storage. An unknown type frees nothing.
void free_storage(u32 data, s32 type, u32 sp) {
    if (data && valid_type(type)) gallocator_free(scene::default_allocator(sp), data - 4, 0, sp);
}

// First element of vertex v.
u32 vertex_at(const VertexArray& v, s32 index) {
    // The stride counts elements, not bytes. With 3 shorts per vertex the stride is 3, so vertex 2
    // starts 2 * 3 * 2 = 12 bytes after data + offset.
    return v.data + u32(v.offset) + u32(index) * u32(v.stride) * u32(element_size(v.component_type));
}

// Components the unrolled copies move per vertex.
s32 unrolled(s32 components) { return components <= 2 ? 2 : components == 3 ? 3 : 4; }

// Changes the layout and, for owned storage, replaces the block without carrying the old values
// over. The old block has to go before component_type is overwritten, because free_storage checks
// the type it was allocated with. External storage keeps its data pointer and vertex_size.
void set_up(u32 a, s32 vertices, s32 components, s32 type, u32 sp) {
    VertexArray& v = va(a);
    if (!v.external_storage) {
        free_storage(v.data, v.component_type, sp);
        v.data = 0;
    }
    v.vertex_count = vertices;
    v.component_count = components;
    v.component_type = type;
    if (!v.external_storage) {
        v.data = allocate_storage(vertices, components, type, sp);
        v.vertex_size = valid_type(type) ? COMPONENT_SIZE[type - 1] * components : 0;
    }
    // Derived for external storage too, from the vertex_size already held: 12 bytes per vertex of
    // floats gives a stride of 3.
    v.stride = valid_type(type) ? v.vertex_size / ELEMENT_SIZE[type - 1] : 0;
}

void clear_fields(VertexArray& v) {
    v.vertex_count = v.component_count = v.component_type = 0;
    v.data = 0;
    v.external_storage = 0;
    v.offset = v.vertex_size = v.stride = 0;
    v.unused = 0;
}

// Zeroes data and external_storage, which set_up reads to decide whether there is an old block to
// free; it must therefore run before the first set_up.
void construct_empty(u32 a, u32 sp) {
    f_00368844(a, 0, 0, 0, sp);
    va(a).base.vtable = gaddr(vt_VertexArray);
    clear_fields(va(a));
}

u64 destroy(u32 a, u32 sp) {
    VertexArray& v = va(a);
    v.base.vtable = gaddr(vt_VertexArray);
    // Has to happen while component_type still holds the type of the block; external storage is
    // left to its owner.
    if (!v.external_storage) free_storage(v.data, v.component_type, sp);
    v.data = 0;
    return f_00369238(a, 0, 0, 0, sp);
}

// Copies raw elements without conversion. The output advances by unrolled(componentCount), so a
// one-component array still yields two elements per vertex, and `out` needs room for count times
// that number.
template <typename T>
void get_unrolled(u32 a, s32 first, s32 count, u32 out) {
    const VertexArray& v = va(a);
    const s32 n = unrolled(v.component_count);
    T* dst = ptr<T>(out);
    for (s32 i = 0; i < count; i++, dst += n)
        std::memcpy(dst, ptr<T>(vertex_at(v, first + i)), sizeof(T) * size_t(n));
}

// Copies componentCount elements per vertex from packed `in`.
void set_packed(u32 a, s32 first, s32 count, u32 in, size_t size) {
    const VertexArray& v = va(a);
    // A null source or an array without storage makes the call a no-op.
    if (!in || !v.data) return;
    // The element size comes from the entry that was called, not from component_type, so the
    // caller must pick the one matching the array. Three components of size 2 copy 6 bytes per
    // vertex.
    const size_t per = size * size_t(v.component_count);
    const u8* src = ptr<u8>(in);
    for (s32 i = 0; i < count; i++, src += per) std::memcpy(ptr<u8>(vertex_at(v, first + i)), src, per);
}

// Gives 0 for an array without a block, which get_floats and set_packed treat as nothing to do.
u32 array_data(u32 array) {
    const u32 block = ref<CountedArray>(array).block;
    return block ? ref<ArrayBlock>(block).data : 0;
}

// Rebuilds the value from its bit fields. For 0xC000 the mantissa is 0 and the exponent 16, so
// base is 1 and the result is -1 * 65536 / 32768 = -2.
float half_to_float(u16 h) {
    const u32 m = h & 0x3FFu, e = (h >> 10) & 0x1Fu;
    float base = float(m) * HALF_MANTISSA;
    if (e != 0) base += HALF_ONE;
    // The sign bit gives the sign (a factor of 1 for negative values would drop it).
    const float sign = s16(h) < 0 ? -HALF_POSITIVE : HALF_POSITIVE;
    // Subnormals share the exponent of the smallest normal numbers (2^-14).
    const u32 exponent = e == 0 ? 1 : e;
    // For the smallest subnormal, 0x0001, base is 1/1024 and the exponent is raised to 1, giving
    // 2/32768/1024 = 2^-24.
    return sign * base * float(s32(1u << exponent)) * HALF_BIAS;
}

// Writes floats tightly packed, n per vertex, and leaves `out` untouched when there is no storage.
void get_floats(u32 a, s32 first, s32 count, u32 out) {
    const VertexArray& v = va(a);
    if (!v.data || !out) return;
    float* dst = ptr<float>(out);
    const s32 type = v.component_type;
    // Fixed point and half floats produce exactly componentCount floats, while the other types
    // follow the unrolled count. Callers must size `out` for that: 10 one-component byte vertices
    // fill 20 floats.
    const s32 n =
        (type == COMPONENT_FIXED || type == COMPONENT_HALF) ? v.component_count : unrolled(v.component_count);
    for (s32 i = 0; i < count; i++) {
        const u32 at = vertex_at(v, first + i);
        for (s32 j = 0; j < n; j++, dst++) switch (type) {
                case COMPONENT_BYTE:
                    *dst = float(ref<s8>(at + u32(j)));
                    break;
                case COMPONENT_SHORT:
                    *dst = float(ref<s16>(at + 2 * u32(j)));
                    break;
                case COMPONENT_FIXED:
                    *dst = float(ref<s32>(at + 4 * u32(j))) * FIXED_SCALE;
                    break;
                case COMPONENT_FLOAT:
                    *dst = ref<float>(at + 4 * u32(j));
                    break;
                case COMPONENT_HALF:
                    *dst = half_to_float(ref<u16>(at + 2 * u32(j)));
                    break;
                default:
                    return;
            }
    }
}

}  // namespace

// construct (object, vertexCount, componentCount, componentType)
GUEST_FN(f_0036e0d0) {
    // Must come first, since set_up reads fields that only hold meaningful values once cleared.
    construct_empty(r0, sp);
    set_up(r0, s32(r1), s32(r2), s32(r3), sp);
    return ret(r0);
}
GUEST_FN(f_0036da74) {
    construct_empty(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036e140) {
    const u32 a = scene::allocate_object(sizeof(VertexArray), sp);
    if (a) construct_empty(a, sp);
    return ret(a);
}
GUEST_FN(f_0036e00c) {
    set_up(r0, s32(r1), s32(r2), s32(r3), sp);
    return ret(r0);
}
GUEST_FN(f_0036da30) { return destroy(r0, sp); }
GUEST_FN(f_0036dac4) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036d15c) { return ret(u32(CLASS_VERTEX_ARRAY)); }
GUEST_FN(f_0036d164) {
    if (s32(r1) == CLASS_VERTEX_ARRAY) return ret(1);
    return ret(s32(r1) == scene::class_id(r0, sp) ? 1 : 0);
}

GUEST_FN(f_0036d4f4) { return ret(va(r0).data + u32(va(r0).offset)); }

// get bytes / get 16-bit (first, count, out)
GUEST_FN(f_0036d198) {
    if (va(r0).data) get_unrolled<s8>(r0, s32(r1), s32(r2), r3);
    return ret(r0);
}
GUEST_FN(f_0036d258) {
    if (va(r0).data) get_unrolled<s16>(r0, s32(r1), s32(r2), r3);
    return ret(r0);
}
GUEST_FN(f_0036d610) {
    get_floats(r0, s32(r1), s32(r2), r3);
    return ret(r0);
}
GUEST_FN(f_0036d990) {
    // The counted array's length is not consulted, so it must already be large enough for the
    // floats written.
    get_floats(r0, s32(r1), s32(r2), array_data(r3));
    return ret(r0);
}

// set operations (first, count, packed source or counted array)
GUEST_FN(f_0036d324) {
    set_packed(r0, s32(r1), s32(r2), r3, 1);
    return ret(r0);
}
GUEST_FN(f_0036d470) {
    set_packed(r0, s32(r1), s32(r2), r3, 4);
    return ret(r0);
}
GUEST_FN(f_0036db10) {
    set_packed(r0, s32(r1), s32(r2), array_data(r3), 1);
    return ret(r0);
}
GUEST_FN(f_0036dcfc) {
    set_packed(r0, s32(r1), s32(r2), array_data(r3), 2);
    return ret(r0);
}
GUEST_FN(f_0036dc6c) {
    set_packed(r0, s32(r1), s32(r2), array_data(r3), 4);
    return ret(r0);
}
GUEST_FN(f_0036de9c) {
    set_packed(r0, s32(r1), s32(r2), array_data(r3), 4);
    return ret(r0);
}

// storage (vertexCount, componentCount, componentType) and its release (data, componentType)
GUEST_FN(f_0036df24) { return ret(allocate_storage(s32(r0), s32(r1), s32(r2), sp)); }
GUEST_FN(f_0036d9a0) {
    // The type must be the one given to f_0036df24, or at least a valid one, for the block to be
    // released.
    free_storage(r0, s32(r1), sp);
    return ret(0);
}
// free a count-prefixed 16-bit block (data, allocator)
GUEST_FN(f_0036d504) {
    if (r0) gallocator_free(r1, r0 - 4, 0, sp);
    return ret(0);
}
// half floats to floats (in, count, out)
GUEST_FN(f_0036d530) {
    // r1 counts single half floats rather than vertices.
    for (u32 i = 0; i < r1; i++) ref<float>(r2 + 4 * i) = half_to_float(ref<u16>(r0 + 2 * i));
    return ret(r2);
}
