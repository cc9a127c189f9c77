// Two services of the 3D scene beside the UI toolkit: the particle class whose per-particle
// operation writes one particle's quad (positions, colours, texture coordinates) into the
// effect's vertex buffer, and the merge of two index buffers over the same vertices into one.
#include "game/core/kernel_types.h"
#include "game/scene/counted_arrays.h"
#include "game/scene/particle_types.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr float RECORD_FILL = 0.0f;
// Relative ages run over this many units of the sequences' time axis.
constexpr float AGE_SCALE = 1000.0f;
constexpr float COLOUR_SCALE = 255.0f;
constexpr u32 INDEX_BUFFER_SIZE = 124;
const u8 kWhiteQuad[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
const float kFullTexture[8] = {0, 0, 1, 0, 0, 1, 1, 1};

ParticleBuffer& buffer(u32 a) { return ref<ParticleBuffer>(a); }

// A colour sequence sampled at t, as four bytes.
void sample_colour(u32 sequence, float t, u8 out[4], u32 sp) {
    float c[4] = {0, 0, 0, 0};
    f_0036557c(sequence, fbits(t), 0, gaddr(c), sp);
    for (int i = 0; i < 4; i++) out[i] = u8(arm_f2iz(c[i] * COLOUR_SCALE));
}

IndexBuffer& index_buffer(u32 a) { return ref<IndexBuffer>(a); }

// Appends the draw ranges [begin, end) of another buffer (8-byte entries, storage doubling on
// the global heap).
void append_ranges(IndexBuffer& to, u32 begin, u32 end, u32 sp) {
    for (u32 e = begin; e < end; e += 8) {
        if (to.ranges_end == to.ranges_cap) {
            const u32 bytes = to.ranges_end - to.ranges_begin;
            const u32 grown = bytes ? 2 * bytes : 8;
            const u32 storage = lo32(f_0027e8e8(grown, 0, 0, 0, sp));
            if (!storage) return;
            if (bytes) std::memcpy(ptr<void>(storage), ptr<void>(to.ranges_begin), bytes);
            if (to.ranges_begin) f_0027e660(to.ranges_begin, 0, 0, 0, sp);
            to.ranges_begin = storage;
            to.ranges_end = storage + bytes;
            to.ranges_cap = storage + grown;
        }
        std::memcpy(ptr<void>(to.ranges_end), ptr<void>(e), 8);
        to.ranges_end += 8;
    }
}

}  // namespace

// Write one particle's quad (object, quad index, particle index, first vertex; stack: vertex
// buffer, position, velocity, age, relative age, camera transform, second transform).
GUEST_FN(f_0037ed90) {
    const u32 object = r0, quad = r1, particle = r2, first = r3;
    const u32 vb = stack_arg(sp, 0), position = stack_arg(sp, 1), velocity = stack_arg(sp, 2);
    const u32 age = stack_arg(sp, 3), relative = stack_arg(sp, 4);
    const u32 camera = stack_arg(sp, 5), transform = stack_arg(sp, 6);
    const auto& style = ref<ParticleStyle>(buffer(object).style);
    const u32 v0 = first + 4 * quad;

    float size_y = 0, size_x = 0;
    vcall(object, PB_SLOT_SIZE, particle, age, relative,
          StackArgs(sp, {velocity, gaddr(&size_y), gaddr(&size_x)}).sp);
    float a[4] = {RECORD_FILL, RECORD_FILL, RECORD_FILL, RECORD_FILL};
    float b[3] = {RECORD_FILL, RECORD_FILL, RECORD_FILL};
    vcall(object, PB_SLOT_ORIENTATION, particle, age, relative,
          StackArgs(sp,
                    {gaddr(a), gaddr(b), fbits(size_x), fbits(size_y), camera, transform, position, velocity})
              .sp);
    float corners[16];  // the corners operation may fill four components per corner
    vcall(object, PB_SLOT_CORNERS, position, gaddr(corners), gaddr(a), StackArgs(sp, {gaddr(b)}).sp);
    if (const u32 positions = lo32(f_0036e1fc(vb, 0, 0, 0, sp)))
        f_0036d470(positions, v0, 4, gaddr(corners), sp);

    const float t = style.relative_time ? AGE_SCALE * asf(relative) : asf(age);
    u8 colours[16];
    if (style.colour_track) {
        u8 first_colour[4], second_colour[4];
        sample_colour(style.colour_track, t, first_colour, sp);
        if (style.second_colour_track)
            sample_colour(style.second_colour_track, t, second_colour, sp);
        else
            std::memcpy(second_colour, first_colour, 4);
        for (u32 v = 0; v < 4; v++)
            std::memcpy(colours + 4 * v, (v % 2 == 0) ? second_colour : first_colour, 4);
    } else {
        std::memcpy(colours, kWhiteQuad, 16);
    }
    if (const u32 colour_array = ref<VertexBuffer>(vb).colours)
        f_0036d324(colour_array, v0, 4, gaddr(colours), sp);

    float uv[8];
    if (style.rectangle_track) {
        float s[4] = {0, 0, 0, 0};
        f_0036557c(style.rectangle_track, fbits(t), 0, gaddr(s), sp);
        const float q[8] = {s[0], s[1], s[0] + s[2], s[1], s[0], s[1] + s[3], s[0] + s[2], s[1] + s[3]};
        std::memcpy(uv, q, sizeof uv);
    } else {
        std::memcpy(uv, kFullTexture, sizeof uv);
    }
    if (const u32 coords = lo32(f_0036e22c(vb, 0, 0, 0, sp))) f_0036d470(coords, v0, 4, gaddr(uv), sp);
    return ret(object);
}

// Destructor and deleting destructor of the particle-quad class: the base's destruction.
GUEST_FN(f_0037f188) {
    buffer(r0).base.vtable = gaddr(vt_FourthParticles);
    return f_00332c50(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0037f1d8) {
    f_0037f188(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Merge two index buffers over the same vertices (result, first buffer word, second buffer word):
// the first's indices then the second's, in one new buffer with one reference; 0 when they
// cannot be merged.
GUEST_FN(f_0037eb94) {
    auto& result = ref<u32>(r0);
    result = 0;
    const u32 a = ref<u32>(r1), b = ref<u32>(r2);
    if (!a || !b) return ret(r0);
    const IndexBuffer &A = index_buffer(a), &B = index_buffer(b);
    if (!(A.first_index < 0 && B.first_index < 0 && A.strip_lengths.count <= 0 &&
          B.strip_lengths.count <= 0 && A.primitive_type == B.primitive_type))
        return ret(r0);
    const s32 na = A.indices.count > 0 ? A.indices.count : 0, nb = B.indices.count > 0 ? B.indices.count : 0;
    CountedArray indices{};
    f_0010d0b0(gaddr(&indices), u32(na + nb), 0, 0, sp);
    const u32 to = scene::counted_data(gaddr(&indices));
    const u32 from_a = scene::counted_data(a + offsetof(IndexBuffer, indices));
    const u32 from_b = scene::counted_data(b + offsetof(IndexBuffer, indices));
    if (to) {
        for (s32 i = 0; i < na; i++) ref<u32>(to + 4 * u32(i)) = from_a ? ref<u16>(from_a + 2 * u32(i)) : 0;
        for (s32 i = 0; i < nb; i++)
            ref<u32>(to + 4 * u32(na + i)) = from_b ? ref<u16>(from_b + 2 * u32(i)) : 0;
    }
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    u32 merged = gallocator_aligned(allocator, INDEX_BUFFER_SIZE, 0, 0, 4, 0, sp);
    if (merged) {
        merged = lo32(f_00364b5c(merged, u32(A.primitive_type), u32(A.primitive_count + B.primitive_count),
                                 gaddr(&indices), sp));
        scene::add_ref(merged, sp);
        auto& m = index_buffer(merged);
        m.ranges_end = m.ranges_begin;
        append_ranges(m, A.ranges_begin, A.ranges_end, sp);
        append_ranges(m, B.ranges_begin, B.ranges_end, sp);
        result = merged;
        scene::add_ref(merged, sp);
        f_0003da64(merged, 0, 0, 0, sp);
    }
    vcall(gaddr(&indices), 0, 0, 0, 0, sp);
    return ret(r0);
}
