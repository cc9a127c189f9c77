// The GL shadow state: construction, reset, resizing of its per-plane, per-light and per-unit
// arrays, lights, material and texture-unit records, matrix stacks, the copy under a part mask,
// and clear and destroy. Texture and buffer contents live in gl_shadow_contents.cpp.
#include "game/gldevice/gl_shadow.h"

#include <cstring>

#include "game/core/sync_types.h"
#include "guest_data.h"

// Reset values GL ES 1.1 starts with.
namespace {
constexpr float ZERO = 0.0f;
constexpr float ONE = 1.0f;
constexpr float AMBIENT_LEVEL = 0.2f;
constexpr float DIFFUSE_LEVEL = 0.8f;
constexpr float FOG_MODE_VALUE = 2048.0f;  // GL_EXP
constexpr float SPOT_CUTOFF = 180.0f;
constexpr float SPOT_Z = -1.0f;
// Pushed as the first matrix of each stack made by matrix_stack_new. It is handed over as a guest
// address and copied, so the stacks never point at this array.
constexpr float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

constexpr u32 GL_LIGHT0 = 0x4000;
// Stands for any light but the first: new_light passes it to get the values without the white
// diffuse and specular colours.
constexpr u32 GL_LIGHT1 = 0x4001;
constexpr u32 GL_TEXTURE0 = 0x84C0;
constexpr u32 GL_FLOAT = 0x1406;

// Writes exactly four floats, so the target must have room for them; the three-float fields are
// set element by element instead.
void set4(float* d, float a, float b, float c, float e) {
    d[0] = a;
    d[1] = b;
    d[2] = c;
    d[3] = e;
}
}  // namespace

// The position of an enum here is the index of its flag in the shadow's caps array, as
// shadow_cap_index returns it. Reordering the table moves the flags of a state already recorded;
// GL_DITHER, for instance, is at index 6 and GL_MULTISAMPLE at 10.
const u32 kShadowCaps[SHADOW_CAPS] = {0x0BC0, 0x0BE2, 0x0BF2, 0x0B57, 0x0B44, 0x0B71, 0x0BD0, 0x0B60,
                                      0x0B50, 0x0B20, 0x809D, 0x0BA1, 0x0B10, 0x8861, 0x8037, 0x803A,
                                      0x809E, 0x809F, 0x80A0, 0x0C11, 0x0B90, 0x0DE1};
const u32 kShadowHints[SHADOW_HINTS] = {0x0C54, 0x8192, 0x0C52, 0x0C50, 0x0C51};
// Four client arrays that exist once per shadow. The texture coordinate array is not among them,
// because its enable flag is kept in each texture unit.
const u32 kShadowArrays[SHADOW_ARRAYS] = {0x8074, 0x8076, 0x8075, 0x8B9C};
// Reset fills default_texture_params in this same order, so the two lists have to change together.
const u32 kShadowTexParams[SHADOW_TEX_PARAMS] = {0x2800, 0x2801, 0x2802, 0x2803, 0x8191};

GlDumpSink g_gl_dump_sink = nullptr;

// A light's destructor does nothing beyond what freeing its memory does.
GUEST_TABLE(vt_ShadowLight, f_003ccb5c, f_003ccb5c);

// Linear search that gives the index into caps, or -1 for an enum the shadow does not track. A
// caller that cannot be sure of its enum must test for -1 before indexing.
int shadow_cap_index(u32 cap) {
    for (u32 i = 0; i < SHADOW_CAPS; i++)
        if (kShadowCaps[i] == cap) return int(i);
    return -1;
}

// ---- heap, counted blocks and lists ----

u32 shadow_heap_alloc(u32 size, u32 sp) { return lo32(f_0027e858(size, 0, 0, 0, sp)); }
// A zero block is accepted and ignored; ptr_array_resize relies on this when an array has no
// storage yet.
void shadow_heap_free(u32 block, u32 sp) {
    if (block) f_0027e660(block, 0, 0, 0, sp);
}

// Records come back zero-filled, so pointers inside a fresh record read as null until they are
// set. A null allocator gives 0, just like a failed allocation, and callers treat both alike.
u32 shadow_record_alloc(u32 allocator, u32 size, u32 sp) {
    const u32 p = allocator ? gallocator_aligned(allocator, size, 0, 0, 4, 0, sp) : 0;
    if (p) std::memset(ptr<void>(p), 0, size);
    return p;
}
void shadow_record_free(u32 allocator, u32 p, u32 sp) {
    if (p) gallocator_free(allocator, p, 0, sp);
}

// Puts the element count in a 4-byte prefix and returns the address behind it. A matrix asks for
// 16 elements in 64 bytes, so 68 bytes are allocated, and a block at 0x1000 is known to its users
// as 0x1004.
u32 counted_block_alloc(u32 allocator, u32 count, u32 bytes, u32 sp) {
    const u32 block = shadow_record_alloc(allocator, 4 + bytes, sp);
    if (!block) return 0;
    ref<u32>(block) = count;
    return block + 4;
}
// Takes the data address, not the block address, and steps back over the 4-byte count. Giving such
// an address to shadow_record_free instead would hand the allocator a pointer it did not return.
void counted_block_free(u32 allocator, u32 data, u32 sp) {
    if (data) gallocator_free(allocator, data - 4, 0, sp);
}

// Adds at the tail of a circular list whose head serves as a node without a value. Returns the
// node, or 0 with the list unchanged when no memory is left; the value then still belongs to the
// caller.
u32 list_append(u32 head, u32 value, u32 sp) {
    const u32 node = shadow_heap_alloc(sizeof(ListNode), sp);
    if (!node) return 0;
    auto& h = ref<ListHead>(head);
    ref<ListNode>(node) = {head, h.prev, value};
    ref<ListNode>(h.prev).next = node;  // the head's own next when the list is empty
    h.prev = node;
    return node;
}

// Needs no special case for the first or last node, since the neighbour is then the head itself.
// Only the node is freed: whatever its value refers to must be released by the caller, and the
// node must not be read afterwards.
void list_unlink(u32 node, u32 sp) {
    auto& n = ref<ListNode>(node);
    ref<ListNode>(n.prev).next = n.next;
    ref<ListNode>(n.next).prev = n.prev;
    shadow_heap_free(node, sp);
}

// The walk ends when it comes back to the head, so an empty list ends at once. Handle 0 is
// answered with false up front, even if a node holds 0.
bool list_holds(u32 head, u32 handle) {
    if (!handle) return false;
    for (u32 n = ref<ListHead>(head).next; n != head; n = ref<ListNode>(n).next)
        if (ref<ListNode>(n).value == handle) return true;
    return false;
}

// ---- pointer arrays ----

namespace {

// Changes the number of slots and keeps the contents of those that remain. Growth doubles the
// capacity or takes the requested count if that is larger: capacity 4 becomes 8 for a count of 5,
// but 9 for a count of 9. Shrinking just moves the end and keeps the storage, so records in the
// dropped slots must be freed beforehand. Count 0 on an empty array allocates nothing.
void ptr_array_resize(PtrArray& a, u32 count, u32 sp) {
    const u32 have = ptr_array_count(a);
    const u32 cap = (a.cap - a.begin) / 4;
    if (count > cap) {
        u32 grown = cap ? 2 * cap : 1;
        if (grown < count) grown = count;
        const u32 storage = shadow_heap_alloc(4 * grown, sp);
        // Callers must read the count back after a resize and not assume the one they asked for.
        if (!storage) return;  // the array keeps its size
        if (have) std::memcpy(ptr<void>(storage), ptr<void>(a.begin), 4 * have);
        shadow_heap_free(a.begin, sp);
        a.begin = storage;
        a.end = storage + 4 * have;
        a.cap = storage + 4 * grown;
    }
    // New slots are cleared even when the storage was large enough, because after an earlier
    // shrink it can still hold old values. Null is what resize_records takes as a slot to fill.
    for (u32 i = have; i < count; i++) ref<u32>(a.begin + 4 * i) = 0;
    a.end = a.begin + 4 * count;
}

// Frees the slot storage but not the records the slots point to, which must be gone by now. The
// zeroed fields make it a valid empty array again.
void ptr_array_release_storage(PtrArray& a, u32 sp) {
    shadow_heap_free(a.begin, sp);
    a = {0, 0, 0};
}

}  // namespace

// ---- matrix stacks ----

u32 matrix_stack_top(u32 stack) {
    if (!stack) return 0;
    const auto& k = ref<MatrixStack>(stack);
    const u32 first = k.entries.next;
    // The top is the first entry, because pushes insert at the front. An empty stack links back to
    // its own head and gives 0; otherwise the result is the address of 16 floats that the stack
    // still owns.
    return first == stack + offsetof(MatrixStack, entries) ? 0 : ref<ListNode>(first).value;
}

// Two sources of memory are involved: the matrix goes back to the allocator recorded in the stack,
// the list node to the heap. The list is left empty and usable, so the stack can be pushed to
// again.
void matrix_stack_clear(u32 stack, u32 sp) {
    const u32 head = stack + offsetof(MatrixStack, entries);
    while (!list_empty(head)) {
        const u32 node = ref<ListHead>(head).next;
        counted_block_free(ref<MatrixStack>(stack).allocator, ref<ListNode>(node).value, sp);
        list_unlink(node, sp);
    }
}

u32 matrix_stack_new(u32 allocator, u32 sp) {
    const u32 stack = shadow_record_alloc(allocator, sizeof(MatrixStack), sp);
    if (!stack) return 0;
    // The push below reads the allocator and the list head from the record, so both must be set
    // first.
    ref<MatrixStack>(stack).allocator = allocator;
    list_init(stack + offsetof(MatrixStack, entries));
    // The result is not looked at: if this push runs out of memory the caller gets an empty stack,
    // for which matrix_stack_top returns 0.
    f_003d6e10(stack, gaddr(kIdentityMatrix), 0, 0, sp);
    return stack;
}

// The allocator passed in frees the header only; the matrices use the one stored in the stack. The
// two can differ, since a copied stack takes over its source's allocator for its matrices.
void matrix_stack_delete(u32 stack, u32 allocator, u32 sp) {
    if (!stack) return;
    matrix_stack_clear(stack, sp);
    shadow_record_free(allocator, stack, sp);
}

// Push matrix (stack, 16 floats) -> 1, or 0 when no block could be had.
GUEST_FN(f_003d6e10) {
    // The 16 floats are copied into a block of the stack's own, so the caller's array need not
    // outlive the call.
    const u32 head = r0 + offsetof(MatrixStack, entries);
    const u32 m = counted_block_alloc(ref<MatrixStack>(r0).allocator, 16, 64, sp);
    if (!m) return ret(0);
    std::memcpy(ptr<void>(m), ptr<void>(r1), 64);
    const u32 node = shadow_heap_alloc(sizeof(ListNode), sp);
    if (!node) {
        // Without a node nothing would refer to the block any more, so it is given back here and
        // the stack stays as it was.
        counted_block_free(ref<MatrixStack>(r0).allocator, m, sp);
        return ret(0);
    }
    auto& h = ref<ListHead>(head);
    // Inserted right behind the head, which makes it the new top. On an empty stack h.next is the
    // head itself, so the next line sets the head's prev, and the bottom matrix stays reachable
    // from there.
    ref<ListNode>(node) = {h.next, head, m};
    ref<ListNode>(h.next).prev = node;
    h.next = node;
    return ret(1);
}

// Copy a matrix stack (new header, source): the source's matrices, bottom pushed first.
GUEST_FN(f_003dace8) {
    // The header is treated as raw memory: list_init drops whatever it held without freeing it, so
    // it must be new or already cleared.
    auto& d = ref<MatrixStack>(r0);
    d.allocator = ref<MatrixStack>(r1).allocator;
    list_init(r0 + offsetof(MatrixStack, entries));
    const u32 head = r1 + offsetof(MatrixStack, entries);
    // Runs from the bottom up through prev because each push goes on top. For a source with A at
    // the bottom and B above it, A is pushed first and B ends on top again; walking through next
    // would reverse the stack.
    for (u32 n = ref<ListHead>(head).prev; n != head; n = ref<ListNode>(n).prev)
        f_003d6e10(r0, ref<ListNode>(n).value, 0, 0, sp);
    return ret(r0);
}

namespace {
// A copy of `source` in a new header from `allocator`; 0 when out of memory.
u32 matrix_stack_copy(u32 allocator, u32 source, u32 sp) {
    // A missing source is not an error: it yields a missing copy, as an earlier failed allocation
    // would leave it.
    if (!source) return 0;
    const u32 stack = shadow_record_alloc(allocator, sizeof(MatrixStack), sp);
    if (stack) f_003dace8(stack, source, 0, 0, sp);
    return stack;
}
}  // namespace

// ---- lights and material ----

// Init light (light, light enum): GL ES 1.1's initial values; light 0 is white.
GUEST_FN(f_003cded4) {
    // Writes the state fields but not the vtable, so it can be used both on a new light and to
    // reset an existing one.
    auto& l = ref<ShadowLight>(r0);
    l.enabled = 0;
    set4(l.ambient, ZERO, ZERO, ZERO, ONE);
    // Decided by the enum passed in, not by the light's place in the array. 0x4000 gives white
    // diffuse and specular colours, 0x4001 and other values give black ones.
    if (r1 == GL_LIGHT0) {
        set4(l.diffuse, ONE, ONE, ONE, ONE);
        set4(l.specular, ONE, ONE, ONE, ONE);
    } else {
        set4(l.diffuse, ZERO, ZERO, ZERO, ONE);
        set4(l.specular, ZERO, ZERO, ZERO, ONE);
    }
    set4(l.emission_slot, ZERO, ZERO, ZERO, ONE);
    // A fourth component of 0 makes this a directional light shining along the z axis, not one at
    // a point.
    set4(l.position, ZERO, ZERO, ONE, ZERO);
    l.spot_direction[0] = ZERO;
    l.spot_direction[1] = ZERO;
    l.spot_direction[2] = SPOT_Z;
    l.spot_exponent = ZERO;
    // 180 is GL's special cutoff for light that spreads in all directions, so a fresh light is no
    // spotlight.
    l.spot_cutoff = SPOT_CUTOFF;
    l.constant_attenuation = ONE;
    l.linear_attenuation = ZERO;
    l.quadratic_attenuation = ZERO;
    return ret(r0);
}

// Set light parameter (light, pname, values): stores as many values as the parameter has.
GUEST_FN(f_003cdfa4) {
    auto& l = ref<ShadowLight>(r0);
    const float* v = ptr<const float>(r2);
    float* dst = nullptr;
    u32 n = 0;
    switch (r1) {
        case 0x1200:
            dst = l.ambient, n = 4;
            break;
        case 0x1201:
            dst = l.diffuse, n = 4;
            break;
        case 0x1202:
            dst = l.specular, n = 4;
            break;
        case 0x1600:
            dst = l.emission_slot, n = 4;
            break;
        case 0x1203:
            // Stored just as passed in; no modelview matrix is applied here.
            dst = l.position, n = 4;
            break;
        case 0x1204:
            // The direction has three components, unlike the colours and the position; copying
            // four floats would run into the field behind it.
            dst = l.spot_direction, n = 3;
            break;
        case 0x1205:
            dst = &l.spot_exponent, n = 1;
            break;
        case 0x1206:
            dst = &l.spot_cutoff, n = 1;
            break;
        case 0x1207:
            dst = &l.constant_attenuation, n = 1;
            break;
        case 0x1208:
            dst = &l.linear_attenuation, n = 1;
            break;
        case 0x1209:
            dst = &l.quadratic_attenuation, n = 1;
            break;
        default:
            break;
    }
    // An unknown parameter leaves dst null and null values leave r2 zero; in both cases the light
    // stays unchanged and no error is reported.
    if (dst && r2) std::memcpy(dst, v, 4 * n);
    return ret(r0);
}

// Set material parameter (material, pname, values); one record for both faces.
GUEST_FN(f_003ce2fc) {
    auto& m = ref<ShadowMaterial>(r0);
    // Leaves before any read through the values pointer, which the cases below use without a
    // further check.
    if (!r2) return ret(r0);
    const float* v = ptr<const float>(r2);
    switch (r1) {
        case 0x1200:
            std::memcpy(m.ambient, v, 16);
            break;
        case 0x1201:
            std::memcpy(m.diffuse, v, 16);
            break;
        case 0x1202:
            std::memcpy(m.specular, v, 16);
            break;
        case 0x1600:
            std::memcpy(m.emission, v, 16);
            break;
        case 0x1601:
            // One float is read, so the caller may pass the address of a single value; the colour
            // cases need four.
            m.shininess = v[0];
            break;
        case 0x1602:
            // This parameter sets two colours at once: the same four values go to both ambient and
            // diffuse.
            std::memcpy(m.ambient, v, 16);
            std::memcpy(m.diffuse, v, 16);
            break;
        default:
            break;
    }
    return ret(r0);
}

namespace {
// The constructor leaves the material record zero-filled, so these values appear only once Reset
// has run.
void reset_material(ShadowMaterial& m) {
    set4(m.ambient, AMBIENT_LEVEL, AMBIENT_LEVEL, AMBIENT_LEVEL, ONE);
    set4(m.diffuse, DIFFUSE_LEVEL, DIFFUSE_LEVEL, DIFFUSE_LEVEL, ONE);
    set4(m.specular, ZERO, ZERO, ZERO, ONE);
    set4(m.emission, ZERO, ZERO, ZERO, ONE);
    m.shininess = ZERO;
}
}  // namespace

// ---- texture units ----

// Reset texture unit (unit): every field but the allocator and the texture matrix stack.
GUEST_FN(f_003ce578) {
    // Since the texture matrix stack is left alone, its depth and contents survive a reset of the
    // unit.
    auto& u = ref<ShadowTextureUnit>(r0);
    u.bound_texture = 0;
    u.tex_coord_array_enabled = 0;
    u.tex_coord_array = {4, GL_FLOAT, 0, 0};
    set4(u.current_tex_coord, ZERO, ZERO, ZERO, ONE);
    u.coord_replace = 0;
    u.env_mode = 0x2100;
    set4(u.env_color, ZERO, ZERO, ZERO, ZERO);
    u.combine_rgb = u.combine_alpha = 0x2100;
    u.rgb_scale = u.alpha_scale = ONE;
    u.operand_rgb[0] = u.operand_rgb[1] = 0x0300;
    u.operand_rgb[2] = 0x0302;
    u.operand_alpha[0] = u.operand_alpha[1] = u.operand_alpha[2] = 0x0302;
    const u32 sources[3] = {0x1702, 0x8578, 0x8576};
    // RGB and alpha start with the same three sources, one for each combiner argument; the
    // operands above differ between the two in their first two entries.
    for (u32 i = 0; i < 3; i++) u.source_rgb[i] = u.source_alpha[i] = sources[i];
    return ret(r0);
}

// Copy texture unit (destination, source): every field but the allocator; the destination's
// texture matrix stack becomes a copy of the source's.
GUEST_FN(f_003dbc14) {
    auto& d = ref<ShadowTextureUnit>(r0);
    const auto& s = ref<ShadowTextureUnit>(r1);
    const u32 allocator = d.allocator;
    // Has to come before the memcpy, which overwrites the only pointer to this stack. Source and
    // destination must be different units, or the stack to be copied would be freed here.
    matrix_stack_delete(d.texture_matrix, allocator, sp);
    std::memcpy(&d, &s, sizeof d);
    d.allocator = allocator;
    // After the memcpy both units point at the source's stack. Replacing the pointer gives the
    // destination a stack of its own; otherwise both units would free the same one. Without memory
    // it becomes 0.
    d.texture_matrix = matrix_stack_copy(allocator, s.texture_matrix, sp);
    return ret(r0);
}

namespace {

// A unit goes back to the allocator it came from (a copied unit keeps its source's).
void free_unit(u32 unit, u32 sp) {
    const auto& u = ref<ShadowTextureUnit>(unit);
    // Read before the record is freed, since the allocator is stored in the record itself.
    const u32 allocator = u.allocator;
    matrix_stack_delete(u.texture_matrix, allocator, sp);
    shadow_record_free(allocator, unit, sp);
}

void free_light(u32 light, u32 allocator, u32 sp) {
    // Calls the destructor through the light's first table entry, so a light must have its vtable
    // set before it may be freed, however it was made.
    vcall(light, 0, 0, 0, 0, sp);
    shadow_record_free(allocator, light, sp);
}

u32 new_light(u32 allocator, u32 sp) {
    const u32 light = shadow_record_alloc(allocator, sizeof(ShadowLight), sp);
    if (!light) return 0;
    ref<ShadowLight>(light).vtable = gaddr(vt_ShadowLight);
    // The light's index is not known here, so even the one in slot 0 starts with black diffuse and
    // specular colours; Reset later passes the true enum.
    f_003cded4(light, GL_LIGHT1, 0, 0, sp);
    return light;
}

// Sets up only what owns memory. The remaining fields stay zero until the unit reset, f_003ce578,
// gives them GL's values. If the matrix stack cannot be made, the unit is still returned, with
// texture_matrix 0.
u32 new_unit(u32 allocator, u32 sp) {
    const u32 unit = shadow_record_alloc(allocator, sizeof(ShadowTextureUnit), sp);
    if (!unit) return 0;
    auto& u = ref<ShadowTextureUnit>(unit);
    u.allocator = allocator;
    u.bound_texture = 0;
    u.tex_coord_array.pointer = 0;
    u.texture_matrix = matrix_stack_new(allocator, sp);
    return unit;
}

enum class ArrayKind { ClipPlanes, Lights, Units };

// Frees records beyond `count`, resizes, and fills empty slots below `count` with new records.
void resize_records(u32 shadow, ArrayKind kind, u32 count, u32 sp) {
    auto& s = shadow_at(shadow);
    PtrArray& a = kind == ArrayKind::ClipPlanes ? s.clip_planes
                  : kind == ArrayKind::Lights   ? s.lights
                                                : s.texture_units;
    const u32 allocator = s.allocator;
    // Must run before the resize, which would move these slots out of reach. Going from 8 lights
    // to 2 frees the records in slots 2 to 7; count 0 frees them all.
    for (u32 i = count; i < ptr_array_count(a); i++) {
        const u32 rec = ptr_array_at(a, i);
        if (!rec) continue;
        if (kind == ArrayKind::ClipPlanes) shadow_record_free(allocator, rec, sp);
        if (kind == ArrayKind::Lights) free_light(rec, allocator, sp);
        if (kind == ArrayKind::Units) free_unit(rec, sp);
        ref<u32>(a.begin + 4 * i) = 0;
    }
    ptr_array_resize(a, count, sp);
    // Bounded by the real count, which is lower than requested if growing failed. As any null slot
    // is filled, asking for the same count again retries records that could not be allocated
    // before.
    for (u32 i = 0; i < ptr_array_count(a); i++) {
        if (ptr_array_at(a, i)) continue;
        u32 rec = 0;
        if (kind == ArrayKind::ClipPlanes) rec = shadow_record_alloc(allocator, sizeof(ShadowClipPlane), sp);
        if (kind == ArrayKind::Lights) rec = new_light(allocator, sp);
        if (kind == ArrayKind::Units) rec = new_unit(allocator, sp);
        ref<u32>(a.begin + 4 * i) = rec;
    }
}

}  // namespace

// Set clip plane count, light count, texture unit count (shadow, count).
GUEST_FN(f_003dc08c) {
    // Existing planes below the new count keep their values. Count 0 frees every record but keeps
    // the slot storage, which Clear and the copy make use of.
    resize_records(r0, ArrayKind::ClipPlanes, r1, sp);
    return ret(r0);
}
GUEST_FN(f_003dc824) {
    resize_records(r0, ArrayKind::Lights, r1, sp);
    return ret(r0);
}
GUEST_FN(f_003dc398) {
    resize_records(r0, ArrayKind::Units, r1, sp);
    return ret(r0);
}

// ---- construction, reset, clear, destroy ----

// Construct (shadow, allocator, clip planes, lights; stack: texture units).
GUEST_FN(f_003dc954) {
    const u32 units = stack_arg(sp, 0);
    // The memory is taken as raw: a shadow still in use would lose its records here. Zero is a
    // valid empty state for the pointer arrays and the stack pointers, but not for the two lists.
    std::memset(ptr<void>(r0), 0, sizeof(GlShadowState));
    auto& s = shadow_at(r0);
    s.allocator = r1;
    // An empty list has a head that points to itself, so the zeroed head must be set up before
    // anything walks it.
    list_init(r0 + offsetof(GlShadowState, textures));
    list_init(r0 + offsetof(GlShadowState, buffers));
    s.part_mask = SHADOW_ALL_PARTS;
    s.scissor_box_set = 0;
    s.viewport_set = 0;
    // The setters take the allocator from the shadow, so they must follow its assignment above.
    // Any record that cannot be allocated stays null, and the constructor returns the shadow all
    // the same.
    f_003dc08c(r0, r2, 0, 0, sp);
    f_003dc824(r0, r3, 0, 0, sp);
    f_003dc398(r0, units, 0, 0, sp);
    shadow_at(r0).material = shadow_record_alloc(r1, sizeof(ShadowMaterial), sp);
    shadow_at(r0).modelview_stack = matrix_stack_new(r1, sp);
    shadow_at(r0).projection_stack = matrix_stack_new(r1, sp);
    return ret(r0);
}

// Reset (shadow): GL ES 1.1's initial state in every field and record it keeps.
GUEST_FN(f_003d5d68) {
    // The matrix stacks, the texture and buffer lists, the part mask and the scissor and viewport
    // flags are not touched, nor do the counts of planes, lights and units change.
    auto& s = shadow_at(r0);
    std::memset(s.caps, 0, SHADOW_CAPS);
    // The index is used without a test because both enums are in kShadowCaps. Taking one out of
    // that table would make the index -1 and write in front of the array.
    s.caps[shadow_cap_index(0x0BD0)] = 1;  // GL_DITHER
    s.caps[shadow_cap_index(0x809D)] = 1;  // GL_MULTISAMPLE
    s.alpha_func = 0x0207;
    s.alpha_ref = ZERO;
    s.blend_src = 1;
    s.blend_dst = 0;
    s.cull_face_mode = 0x0405;
    s.front_face = 0x0901;
    set4(s.clear_color, ZERO, ZERO, ZERO, ZERO);
    s.clear_depth = ONE;
    s.clear_stencil = 0;
    set4(s.current_color, ONE, ONE, ONE, ONE);
    std::memset(s.color_mask, 1, 4);
    s.depth_func = 0x0201;
    s.depth_mask = 1;
    s.depth_near = ZERO;
    s.depth_far = ONE;
    s.fog_mode = FOG_MODE_VALUE;
    s.fog_density = ONE;
    s.fog_start = ZERO;
    s.fog_end = ONE;
    set4(s.fog_color, ZERO, ZERO, ZERO, ZERO);
    for (u32& h : s.hints) h = 0x1100;
    set4(s.light_model_ambient, AMBIENT_LEVEL, AMBIENT_LEVEL, AMBIENT_LEVEL, ONE);
    s.light_model_two_side = ZERO;
    s.line_width = ONE;
    s.logic_op = 0x1503;
    s.matrix_mode = 0x1700;
    s.current_normal[0] = ZERO;
    s.current_normal[1] = ZERO;
    s.current_normal[2] = ONE;
    s.pack_alignment = 4;
    s.unpack_alignment = 4;
    s.point_size_min = ZERO;
    s.point_size_max = ZERO;
    s.point_fade_threshold = ONE;
    s.point_distance_attenuation[0] = ONE;
    s.point_distance_attenuation[1] = ZERO;
    s.point_distance_attenuation[2] = ZERO;
    s.point_size = ONE;
    s.polygon_offset_factor = ZERO;
    s.polygon_offset_units = ZERO;
    s.sample_coverage_value = ONE;
    s.sample_coverage_invert = 0;
    s.shade_model = 0x1D01;
    s.stencil_func = 0x0207;
    s.stencil_ref = 0;
    s.stencil_value_mask = 0xFFFFFFFF;
    s.stencil_write_mask = 0xFFFFFFFF;
    s.stencil_fail = s.stencil_depth_fail = s.stencil_depth_pass = 0x1E00;
    s.vertex_array = {4, GL_FLOAT, 0, 0};
    s.color_array = {4, GL_FLOAT, 0, 0};
    s.normal_array = {GL_FLOAT, 0, 0};
    s.point_size_array = {GL_FLOAT, 0, 0};
    std::memset(s.array_enabled, 0, SHADOW_ARRAYS);
    // In the order of kShadowTexParams: 0x2800 starts as 0x2601, 0x2801 as 0x2702, 0x2802 and
    // 0x2803 both as 0x2901, and 0x8191 as 0.
    const u32 params[SHADOW_TEX_PARAMS] = {0x2601, 0x2702, 0x2901, 0x2901, 0};
    std::memcpy(s.default_texture_params, params, sizeof params);
    s.active_texture = GL_TEXTURE0;
    s.client_active_texture = GL_TEXTURE0;
    s.bound_array_buffer = 0;
    s.bound_element_array_buffer = 0;
    // Records a failed allocation left null are skipped.
    for (u32 i = 0; i < ptr_array_count(s.clip_planes); i++) {
        if (const u32 p = ptr_array_at(s.clip_planes, i)) {
            auto& c = ref<ShadowClipPlane>(p);
            c.enabled = 0;
            set4(c.equation, ZERO, ZERO, ZERO, ZERO);
        }
    }
    // The enum is built from the index, so slot 0 gets 0x4000 and becomes the white light, while
    // slot 3 gets 0x4003 and black colours.
    for (u32 i = 0; i < ptr_array_count(s.lights); i++)
        if (const u32 p = ptr_array_at(s.lights, i)) f_003cded4(p, GL_LIGHT0 + i, 0, 0, sp);
    if (s.material) reset_material(ref<ShadowMaterial>(s.material));
    for (u32 i = 0; i < ptr_array_count(s.texture_units); i++)
        if (const u32 p = ptr_array_at(s.texture_units, i)) f_003ce578(p, 0, 0, 0, sp);
    return ret(r0);
}

namespace {

// Takes the first node again each round, because unlinking frees the node just handled. The
// contents are released before the handle record that refers to them; a node without a handle is
// simply removed.
void release_texture_handles(u32 shadow, u32 sp) {
    const u32 head = shadow + offsetof(GlShadowState, textures);
    while (!list_empty(head)) {
        const u32 node = ref<ListHead>(head).next;
        const u32 handle = ref<ListNode>(node).value;
        if (handle) {
            texture_handle_release(handle, sp);
            shadow_record_free(shadow_at(shadow).allocator, handle, sp);
        }
        list_unlink(node, sp);
    }
}

void release_buffer_handles(u32 shadow, u32 sp) {
    const u32 head = shadow + offsetof(GlShadowState, buffers);
    while (!list_empty(head)) {
        const u32 node = ref<ListHead>(head).next;
        const u32 handle = ref<ListNode>(node).value;
        if (handle) {
            buffer_handle_release(handle, sp);
            shadow_record_free(shadow_at(shadow).allocator, handle, sp);
        }
        list_unlink(node, sp);
    }
}

}  // namespace

// Clear (shadow): frees every record, stack, handle and list node; the arrays end up empty.
GUEST_FN(f_003dd940) {
    // Count 0 frees the records while the slot storage stays for reuse; only Destroy gives that
    // back.
    f_003dc08c(r0, 0, 0, 0, sp);
    f_003dc824(r0, 0, 0, 0, sp);
    f_003dc398(r0, 0, 0, 0, sp);
    auto& s = shadow_at(r0);
    shadow_record_free(s.allocator, s.material, sp);
    // The pointers are zeroed so that clearing again, as Destroy does, finds nothing left to free.
    s.material = 0;
    matrix_stack_delete(s.modelview_stack, s.allocator, sp);
    matrix_stack_delete(s.projection_stack, s.allocator, sp);
    s.modelview_stack = s.projection_stack = 0;
    release_texture_handles(r0, sp);
    release_buffer_handles(r0, sp);
    return ret(r0);
}

// Destroy (shadow): clear, then the storage of the three arrays.
GUEST_FN(f_003ddc38) {
    // The records can be reached only through the arrays, so they must go before the storage does.
    // The memory of the shadow itself is left to the caller.
    f_003dd940(r0, 0, 0, 0, sp);
    auto& s = shadow_at(r0);
    ptr_array_release_storage(s.clip_planes, sp);
    ptr_array_release_storage(s.lights, sp);
    ptr_array_release_storage(s.texture_units, sp);
    return ret(r0);
}

// ---- copy ----

namespace {

// New handles in the destination's list sharing the source's contents.
void share_handles(u32 dst_shadow, u32 dst_head, u32 src_head, bool textures, u32 sp) {
    for (u32 n = ref<ListHead>(src_head).next; n != src_head; n = ref<ListNode>(n).next) {
        const u32 from = ref<ListNode>(n).value;
        if (!from) continue;
        // The texture type is used for buffers too, which works because both handle types have the
        // same size, as asserted below.
        const u32 handle = shadow_record_alloc(shadow_at(dst_shadow).allocator, sizeof(TextureHandle), sp);
        // Handles that cannot be allocated are left out, so the destination may end up with fewer
        // than the source.
        if (!handle) continue;
        ref<TextureHandle>(handle) = ref<TextureHandle>(from);
        if (const u32 c = ref<TextureHandle>(handle).contents.ctrl) {
            // The copied handle is one more owner of the same contents, so the counts rise before
            // it can be released again, including on the failure path below.
            ref<SharedControl>(c).use_count++;
            ref<SharedControl>(c).weak_count++;
        }
        if (list_append(dst_head, handle, sp)) continue;
        // Reached when the list node could not be allocated: the release takes back the counts
        // just added, and then the handle is freed.
        if (textures)
            texture_handle_release(handle, sp);
        else
            buffer_handle_release(handle, sp);
        shadow_record_free(shadow_at(dst_shadow).allocator, handle, sp);
    }
}

}  // namespace

static_assert(sizeof(TextureHandle) == sizeof(BufferHandle));

// Copy from (destination, source, requested mask).
GUEST_FN(f_003dddcc) {
    // Both must be constructed shadows and not the same one, since parts of the destination are
    // emptied before the source is read.
    const u32 dst = r0, src = r1;
    // A part is copied only if it is both requested and present in the source: a request of 7 on a
    // source with mask 5 gives 5. The result becomes the destination's own mask and limits later
    // copies made from it.
    const u32 mask = r2 & shadow_at(src).part_mask;
    {
        auto& d = shadow_at(dst);
        const auto& s = shadow_at(src);
        // Plain fields, in record order; records, lists and stacks follow below.
        GlShadowState keep = d;
        // Takes over every field, the source's pointers included. The assignments below put the
        // destination's own allocator, arrays, lists and stacks back; otherwise both shadows would
        // own the same records and the old ones would be lost. Parts outside the mask thus keep
        // the destination's earlier records.
        std::memcpy(&d, &s, sizeof d);
        d.allocator = keep.allocator;
        d.part_mask = mask;
        d.clip_planes = keep.clip_planes;
        d.lights = keep.lights;
        d.texture_units = keep.texture_units;
        d.textures = keep.textures;
        d.buffers = keep.buffers;
        d.material = keep.material;
        d.modelview_stack = keep.modelview_stack;
        d.projection_stack = keep.projection_stack;
    }
    const u32 allocator = shadow_at(dst).allocator;
    if (mask & SHADOW_CLIP_PLANES) {
        f_003dc08c(dst, 0, 0, 0, sp);
        const u32 n = ptr_array_count(shadow_at(src).clip_planes);
        // Resized directly and not through the setter, so that the slots stay null and are filled
        // with copies below.
        ptr_array_resize(shadow_at(dst).clip_planes, n, sp);
        for (u32 i = 0; i < ptr_array_count(shadow_at(dst).clip_planes); i++) {
            const u32 from = ptr_array_at(shadow_at(src).clip_planes, i);
            const u32 rec = shadow_record_alloc(allocator, sizeof(ShadowClipPlane), sp);
            // A null slot in the source still gives the destination a record, filled with zeros.
            if (rec && from) ref<ShadowClipPlane>(rec) = ref<ShadowClipPlane>(from);
            ref<u32>(shadow_at(dst).clip_planes.begin + 4 * i) = rec;
        }
    }
    if (mask & SHADOW_LIGHTS) {
        f_003dc824(dst, 0, 0, 0, sp);
        const u32 n = ptr_array_count(shadow_at(src).lights);
        ptr_array_resize(shadow_at(dst).lights, n, sp);
        for (u32 i = 0; i < ptr_array_count(shadow_at(dst).lights); i++) {
            const u32 from = ptr_array_at(shadow_at(src).lights, i);
            const u32 rec = shadow_record_alloc(allocator, sizeof(ShadowLight), sp);
            if (rec) {
                if (from) ref<ShadowLight>(rec) = ref<ShadowLight>(from);
                // Set even when there was no source light, because free_light calls through this
                // table.
                ref<ShadowLight>(rec).vtable = gaddr(vt_ShadowLight);
            }
            ref<u32>(shadow_at(dst).lights.begin + 4 * i) = rec;
        }
    }
    {
        auto& d = shadow_at(dst);
        // The material depends on no mask bit and is replaced on every copy. If the source has
        // none, the new record stays zero-filled.
        shadow_record_free(allocator, d.material, sp);
        d.material = shadow_record_alloc(allocator, sizeof(ShadowMaterial), sp);
        if (d.material && shadow_at(src).material)
            ref<ShadowMaterial>(d.material) = ref<ShadowMaterial>(shadow_at(src).material);
    }
    if (mask & SHADOW_MATRIX_STACKS) {
        auto& d = shadow_at(dst);
        matrix_stack_delete(d.modelview_stack, allocator, sp);
        matrix_stack_delete(d.projection_stack, allocator, sp);
        // The headers come from the destination's allocator, the matrices from the one recorded in
        // the source stack.
        shadow_at(dst).modelview_stack = matrix_stack_copy(allocator, shadow_at(src).modelview_stack, sp);
        shadow_at(dst).projection_stack = matrix_stack_copy(allocator, shadow_at(src).projection_stack, sp);
    }
    if (mask & SHADOW_TEXTURE_CONTENTS) {
        // The old handles go first, so the list holds just the source's textures afterwards and
        // not a mix of both.
        release_texture_handles(dst, sp);
        share_handles(dst, dst + offsetof(GlShadowState, textures), src + offsetof(GlShadowState, textures),
                      true, sp);
    }
    if (mask & SHADOW_TEXTURE_UNITS) {
        f_003dc398(dst, 0, 0, 0, sp);
        const u32 n = ptr_array_count(shadow_at(src).texture_units);
        ptr_array_resize(shadow_at(dst).texture_units, n, sp);
        for (u32 i = 0; i < ptr_array_count(shadow_at(dst).texture_units); i++) {
            const u32 from = ptr_array_at(shadow_at(src).texture_units, i);
            u32 rec = 0;
            if (from) {
                // The copy uses the source unit's allocator, not the destination shadow's;
                // free_unit later returns it to that same one.
                const u32 unit_allocator = ref<ShadowTextureUnit>(from).allocator;
                rec = shadow_record_alloc(unit_allocator, sizeof(ShadowTextureUnit), sp);
                if (rec) {
                    // Must be set before the copy call, which keeps the destination's allocator
                    // and draws the matrix stack header from it. The zero-filled record has no
                    // stack yet, so there is none to delete.
                    ref<ShadowTextureUnit>(rec).allocator = unit_allocator;
                    f_003dbc14(rec, from, 0, 0, sp);
                }
            }
            // Unlike planes and lights, a null unit in the source stays null in the destination.
            ref<u32>(shadow_at(dst).texture_units.begin + 4 * i) = rec;
        }
    }
    if (mask & SHADOW_BUFFER_CONTENTS) {
        release_buffer_handles(dst, sp);
        share_handles(dst, dst + offsetof(GlShadowState, buffers), src + offsetof(GlShadowState, buffers),
                      false, sp);
    }
    return ret(dst);
}
