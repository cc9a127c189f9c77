// Particle buffers: the per-particle state of one emitter (fixed arrays sized once), emission at
// the shape's rate, motion with the optional acceleration, and the writers that put each living
// particle as a quad of four vertices (positions, colours, texture coordinates) into the effect's
// shared vertex buffer, nearest first when the style asks for depth sorting.
//
// Times are the emitter clock's milliseconds; speeds and accelerations are per second.
#include <cmath>

#include "game/core/sync_types.h"
#include "game/scene/particle_types.h"
#include "guest_data.h"

// Slot positions are fixed, because the calls in this file pick entries by slot number. The tables
// below keep this order and differ in their destructors, and the velocity-aligned ones also in the
// write, orientation and size entries.
GUEST_TABLE(vt_ParticleBuffer, f_00332a70, f_00331d94, f_0036f5d8, f_0036f5f4, f_0033130c, f_00331db0,
            f_00332ca8, f_003311e0, f_003311fc, f_003311f4, f_00331210, f_00332288, f_00331244, f_00331218,
            f_00331fac, f_00331dbc, f_003325ac, f_00332044);
GUEST_TABLE(vt_CameraFacingParticles, f_00332c28, f_00332c78, f_0036f5d8, f_0036f5f4, f_0033130c, f_00331db0,
            f_00332ca8, f_003311e0, f_003311fc, f_003311f4, f_00331210, f_00332288, f_00331244, f_00331218,
            f_00331fac, f_00331dbc, f_003325ac, f_00332044);
// The classes of kinds 2 and 4 orient their quads along the particle's velocity.
GUEST_TABLE(vt_SecondParticlesBase, f_00332c50, f_00331d94, f_0036f5d8, f_0036f5f4, f_0033130c, f_00331db0,
            f_00332ca8, f_003311e0, f_003311fc, f_003311f4, f_00331210, f_0037ed90, f_00331244, f_00331218,
            f_00331fac, f_00331dbc, f_0037f2c8, f_0037f208);
GUEST_TABLE(vt_SecondParticles, f_0037f4f8, f_0037f548, f_0036f5d8, f_0036f5f4, f_0033130c, f_00331db0,
            f_00332ca8, f_003311e0, f_003311fc, f_003311f4, f_00331210, f_0037ed90, f_00331244, f_00331218,
            f_00331fac, f_00331dbc, f_0037f2c8, f_0037f208);
GUEST_TABLE(vt_FourthParticles, f_0037f188, f_0037f1d8, f_0036f5d8, f_0036f5f4, f_0033130c, f_00331db0,
            f_00332ca8, f_003311e0, f_003311fc, f_003311f4, f_00331210, f_0037ed90, f_00331244, f_00331218,
            f_00331fac, f_00331dbc, f_0037f2c8, f_0037f208);
// The update hands this single entry to the sort as its comparison function.
GUEST_TABLE(vt_ParticleSortOrder, f_0033121c);

namespace {

// ---- constants ----

constexpr float UNIT = 1.0f;              // u: the random spreads and the relative lifetime
// Must stay 1: the weights of now and the last update, 1 - r and r, have to add up to 1 for the
// birth to fall between them.
constexpr float BIRTH_SPREAD = 1.0f;      // k1: a birth lies between the last update and now
// A rate of 50 gives an interval of 1000 / 50 = 20 ms between particles.
constexpr float EMISSION_UNIT = 1000.0f;  // Q: rates are particles per second
constexpr float STEP_SCALE = 0.001f;      // W: the time step in seconds
constexpr float AGE_SCALE = 0.001f;       // T: ages in seconds for the motion
// With relative times, a particle a quarter through its life samples its tracks at 250.
constexpr float TRACK_LENGTH = 1000.0f;   // C: one life on the tracks' time axis
constexpr float COLOUR_SCALE = 255.0f;    // V
// Emission needs interval <= budget, and 1000 <= 0 fails, so a zero rate emits nothing; the paused
// pair below fails the same test with 1 <= 0.
constexpr float NO_RATE_BUDGET = 0.0f;    // Z: with interval Q, no particle
constexpr float PAUSED_BUDGET = 0.0f, PAUSED_INTERVAL = 1.0f;
constexpr float AZIMUTH_HALF_RANGE = 180.0f;                // H, degrees
constexpr double SPHERE_ANGLE = M_PI;                       // K
// Centres the draw on zero, so draws from 0 to 1 give angles from -pi/2 to pi/2.
constexpr float POLAR_OFFSET = 0.5f;                        // h
constexpr float POSITION_ORIGIN = 0.0f, POSITION_W = 1.0f;  // p0, w0
constexpr float VECTOR_FILL = 0.0f;                         // z
// The upper bound is also the numerator when the velocity-aligned writer normalises its axes, so
// another value would change quad sizes too.
constexpr float FADE_UPPER = 1.0f, FADE_LOWER = 0.0f;       // k and the lower fade bound
constexpr float DEGREES_HALF_TURN = 180.0f;                 // R1
constexpr double RADIANS_HALF_TURN = M_PI;                  // R2
// Sizes are half extents, as corners lie at centre plus or minus each axis; 0.5 gives a quad one
// unit wide.
constexpr float DEFAULT_SIZE = 0.5f;
constexpr float START_TIME = 0.0f;
constexpr float DIRECTION_W = 0.0f;
constexpr float SORT_FILL = 0.0f;

const u8 kDefaultColours[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255};
// Corner order is shared by the corner writer, the index pattern and these coordinates: u grows
// from corner 0 to 1, v from corner 0 to 2. Changing one means changing the others.
const float kDefaultTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
const float kUnit1TexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
const float kFixedQuad[16] = {-0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 0, 1, -0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1};

ParticleBuffer& pb(u32 a) { return ref<ParticleBuffer>(a); }
const ParticleStyle& style_of(const ParticleBuffer& b) { return ref<ParticleStyle>(b.style); }
// Arrays are guest addresses, so elements are found by byte offset: 4 bytes for a scalar, 16 for a
// vector. Neither accessor checks the index.
float& f_at(u32 array, u32 i) { return ref<float>(array + 4 * i); }
float* vec_at(u32 array, u32 i) { return ptr<float>(array + 16 * i); }

// Guest calls carry floats as raw bits in the low result word, hence the asf and fbits conversions
// here and in the host wrappers.
float random(u32 generator, u32 sp) { return asf(lo32(f_0036f440(generator, 0, 0, 0, sp))); }
float host_sin(float x, u32 sp) { return asf(lo32(imp_sinf(fbits(x), 0, 0, 0, sp))); }
float host_cos(float x, u32 sp) { return asf(lo32(imp_cosf(fbits(x), 0, 0, 0, sp))); }
float host_sqrt(float x, u32 sp) { return asf(lo32(imp_sqrtf(fbits(x), 0, 0, 0, sp))); }

// ---- arrays with their element count in front ----

u32 allocate_array(u32 count, u32 element_size, u32 sp) {
    // The extra 4 bytes hold the count; callers get the address just past it, or 0 when the
    // allocation fails. The contents are not cleared.
    const u32 block = gallocator_allocate(scene::default_allocator(sp), 4 + count * element_size, 0, 0, sp);
    if (!block) return 0;
    store32(block, count);
    return block + 4;
}
void free_array(u32& data, u32 element_size, u32 sp) {
    // Zero means no array and is skipped. Clearing the caller's field afterwards makes a repeated
    // call do nothing.
    if (data)
        gallocator_free(scene::default_allocator(sp), data - 4, 4 + ref<u32>(data - 4) * element_size, sp);
    data = 0;
}

u64 destroy_buffer(u32 a, u32 vtable, u32 sp) {
    auto& b = pb(a);
    // Sets the table of the class being destroyed before its members go, so virtual calls during
    // teardown resolve to that class.
    b.base.vtable = vtable;
    free_array(b.alive, 1, sp);
    free_array(b.birth_time, 4, sp);
    free_array(b.lifetime, 4, sp);
    free_array(b.life_rate, 4, sp);
    free_array(b.spawn_position, 16, sp);
    free_array(b.spawn_velocity, 16, sp);
    free_array(b.current_position, 16, sp);
    free_array(b.current_velocity, 16, sp);
    free_array(b.rotation_factor, 4, sp);
    free_array(b.angle, 4, sp);
    // The sort storage came from global_new, not allocate_array, so it has no count in front and
    // goes back through global_delete.
    if (b.sort_begin) scene::global_delete(b.sort_begin, sp);
    b.sort_begin = b.sort_end = b.sort_cap = 0;
    scene::release(b.style, sp);
    b.style = 0;
    return f_0036f598(a, 0, 0, 0, sp);
}

u64 destroy_and_free(u32 a, u32 vtable, u32 sp) {
    // Members must go before the object's own storage. The returned address is just a value
    // afterwards and must not be dereferenced.
    destroy_buffer(a, vtable, sp);
    scene::global_delete(a, sp);
    return ret(a);
}

// The keyframe time of a particle: its normalised age on the tracks' axis, or its age.
float track_time(const ParticleBuffer& b, float age, float normalised_age) {
    return style_of(b).relative_time == 1 ? TRACK_LENGTH * normalised_age : age;
}

float sample1(u32 seq, float t, u32 sp) { return asf(lo32(f_003658cc(seq, fbits(t), 0, 0, sp))); }
void sample(u32 seq, float t, float out[4], u32 sp) { f_0036557c(seq, fbits(t), 0, gaddr(out), sp); }

float length3(const float* v, u32 sp) { return host_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], sp); }

// The speed fade factor of a speed s: s / F below the fade speed F, clamped to the bounds.
float fade_factor(const ParticleStyle& y, float s) {
    float f = UNIT;
    // Passing this test with a speed of zero or more means the fade speed is above zero, so the
    // division is defined. With a fade speed of 4 and a speed of 1 the factor is 0.25, or 0.0625
    // in mode 2; at or above the fade speed it stays 1.
    if (y.fade_speed > s) {
        f = s / y.fade_speed;
        if (f > FADE_UPPER) f = FADE_UPPER;
        if (!(f > 0.0f)) f = FADE_LOWER;
        if (y.speed_fade_mode == 2) f = f * f;
    }
    return f;
}

// The rotation track turns the particle by its sample times its factor and the time step.
void advance_angle(ParticleBuffer& b, u32 j, float t, u32 sp) {
    // The angle is accumulated state, unlike the other sampled values: each call adds a further
    // step, so how often a frame calls this affects the turning speed. Without a track the angle
    // keeps its spawn value.
    const auto& y = style_of(b);
    if (y.rotation_track)
        f_at(b.angle, j) += sample1(y.rotation_track, t, sp) * f_at(b.rotation_factor, j) * b.time_step;
}

void write_particle(u32 a, u32 k, u32 j, u32 o, u32 vb, u32 position, u32 velocity, float age, float norm,
                    u32 B, u32 D, u32 sp) {
    auto& b = pb(a);
    const auto& y = style_of(b);
    // k is the draw slot and j the particle's array index. Draw slots are packed, so dead
    // particles leave no gaps: first vertex 100 and slot 3 start at vertex 112.
    const u32 v0 = o + 4 * k;
    float size_x = 0, size_y = 0;
    // Size has to come first, because the orientation call takes both sizes by value. The out
    // pointers are passed y before x.
    vcall(a, PB_SLOT_SIZE, j, fbits(age), fbits(norm),
          StackArgs(sp, {velocity, gaddr(&size_y), gaddr(&size_x)}).sp);
    // The zero fill matters: the camera-facing writer sets just the first two components, and the
    // velocity-aligned one leaves va[3] alone.
    float va[4] = {VECTOR_FILL, VECTOR_FILL, VECTOR_FILL, VECTOR_FILL};
    float vb_[4] = {VECTOR_FILL, VECTOR_FILL, VECTOR_FILL, VECTOR_FILL};
    vcall(a, PB_SLOT_ORIENTATION, j, fbits(age), fbits(norm),
          StackArgs(sp, {gaddr(va), gaddr(vb_), fbits(size_x), fbits(size_y), B, D, position, velocity}).sp);
    float corners[16];
    vcall(a, PB_SLOT_CORNERS, position, gaddr(corners), gaddr(va), StackArgs(sp, {gaddr(vb_)}).sp);
    const u32 positions = lo32(f_0036e1fc(vb, 0, 0, 0, sp));
    if (positions) f_0036d470(positions, v0, 4, gaddr(corners), sp);

    const float t = track_time(b, age, norm);
    u8 colours[16];
    // One sample colours all four vertices. Scaling by 255 drops the fraction, so 0.5 becomes 127;
    // without a track the particle is opaque white.
    if (y.colour_track) {
        float c[4] = {0, 0, 0, 0};
        sample(y.colour_track, t, c, sp);
        for (u32 v = 0; v < 4; v++)
            for (u32 i = 0; i < 4; i++) colours[4 * v + i] = u8(arm_f2iz(c[i] * COLOUR_SCALE));
    } else {
        for (u32 i = 0; i < 16; i++) colours[i] = kDefaultColours[i];
    }
    if (const u32 colour_array = ref<VertexBuffer>(vb).colours)
        f_0036d324(colour_array, v0, 4, gaddr(colours), sp);

    float uv[8];
    // The sample is read as left, top, width, height: (0.25, 0.5, 0.25, 0.25) gives corners (0.25,
    // 0.5), (0.5, 0.5), (0.25, 0.75) and (0.5, 0.75).
    if (y.rectangle_track) {
        float s[4] = {0, 0, 0, 0};
        sample(y.rectangle_track, t, s, sp);
        const float quad[8] = {s[0], s[1], s[0] + s[2], s[1], s[0], s[1] + s[3], s[0] + s[2], s[1] + s[3]};
        for (int i = 0; i < 8; i++) uv[i] = quad[i];
    } else {
        for (int i = 0; i < 8; i++) uv[i] = kDefaultTexCoords[i];
    }
    const u32 coords = lo32(f_0036e22c(vb, 0, 0, 0, sp));
    if (coords) f_0036d470(coords, v0, 4, gaddr(uv), sp);
}

}  // namespace

// ==== construction and destruction ====

// construct base (object, particle count, style or null, emitter)
GUEST_FN(f_00332dec) {
    const u32 a = r0, n = r1;
    f_0036f578(a, 0, 0, 0, sp);
    auto& b = pb(a);
    // Set after the base constructor has run; the derived constructors below replace it in turn
    // once this one returns.
    b.base.vtable = gaddr(vt_ParticleBuffer);
    b.last_emission = b.last_update = START_TIME;
    b.emitter = r3;
    b.sort_begin = b.sort_end = b.sort_cap = 0;
    b.count = n;
    // Zeroed before the counted store, so that the store does not find leftover memory in the
    // field.
    b.style = 0;
    scene::counted_store(b.style, r2, sp);
    // Just the alive flags are given a start value. The other arrays hold nothing meaningful until
    // a particle is spawned, so they must not be read for a dead slot.
    b.alive = allocate_array(n, 1, sp);
    if (b.alive)
        for (u32 i = 0; i < n; i++) ref<u8>(b.alive + i) = 0;
    b.lifetime = allocate_array(n, 4, sp);
    b.life_rate = allocate_array(n, 4, sp);
    b.birth_time = allocate_array(n, 4, sp);
    b.angle = allocate_array(n, 4, sp);
    b.rotation_factor = allocate_array(n, 4, sp);
    b.current_velocity = allocate_array(4 * n, 4, sp);
    b.current_position = allocate_array(4 * n, 4, sp);
    b.spawn_position = allocate_array(4 * n, 4, sp);
    b.spawn_velocity = allocate_array(4 * n, 4, sp);
    b.drawn_count = 0;
    b.unit1_written = 0;
    b.spare_flag = 0;
    b.effect_mesh = 0;
    b.index_buffer = 0;
    // Marks that no update has run yet; the first update replaces it with 0.
    b.emitted = -1;
    // A buffer whose arrays could not all be made holds no slots.
    for (u32 arr : {b.alive, b.lifetime, b.life_rate, b.birth_time, b.angle, b.rotation_factor,
                    b.current_velocity, b.current_position, b.spawn_position, b.spawn_velocity})
        if (!arr && n) b.count = 0;
    // Runs after the count may have dropped to 0. One pair per slot is enough, since a particle
    // adds at most one pair per update. If this allocation fails, sort_begin stays 0 and the
    // update draws unsorted.
    if (r2 && ref<ParticleStyle>(r2).depth_sort == 1 && b.count) {
        const u32 block = scene::global_new(b.count * sizeof(ParticleSortPair), sp);
        if (block) {
            for (u32 i = 0; i < b.count; i++) ref<ParticleSortPair>(block + 8 * i) = {0, SORT_FILL};
            b.sort_begin = block;
            b.sort_end = b.sort_cap = block + 8 * b.count;
        }
    }
    return ret(a);
}

// camera-facing (kinds 0 and 1)
GUEST_FN(f_0033309c) {
    f_00332dec(r0, r1, r2, r3, sp);
    pb(r0).base.vtable = gaddr(vt_CameraFacingParticles);
    return ret(r0);
}
// the base of kinds 2 and 4, kind 2, kind 4
GUEST_FN(f_003330c4) {
    f_00332dec(r0, r1, r2, r3, sp);
    pb(r0).base.vtable = gaddr(vt_SecondParticlesBase);
    return ret(r0);
}
GUEST_FN(f_0037f520) {
    f_003330c4(r0, r1, r2, r3, sp);
    pb(r0).base.vtable = gaddr(vt_SecondParticles);
    return ret(r0);
}
GUEST_FN(f_0037f1b0) {
    f_003330c4(r0, r1, r2, r3, sp);
    pb(r0).base.vtable = gaddr(vt_FourthParticles);
    return ret(r0);
}

GUEST_FN(f_00332a70) { return destroy_buffer(r0, gaddr(vt_ParticleBuffer), sp); }
GUEST_FN(f_00331be8) { return destroy_buffer(r0, gaddr(vt_ParticleBuffer), sp); }
GUEST_FN(f_00331d94) { return destroy_and_free(r0, gaddr(vt_ParticleBuffer), sp); }
GUEST_FN(f_00332c28) { return destroy_buffer(r0, gaddr(vt_CameraFacingParticles), sp); }
GUEST_FN(f_00332c78) { return destroy_and_free(r0, gaddr(vt_CameraFacingParticles), sp); }
GUEST_FN(f_00332c50) { return destroy_buffer(r0, gaddr(vt_SecondParticlesBase), sp); }
GUEST_FN(f_0037f4f8) { return destroy_buffer(r0, gaddr(vt_SecondParticles), sp); }
GUEST_FN(f_0037f548) { return destroy_and_free(r0, gaddr(vt_SecondParticles), sp); }

// ==== small operations ====

GUEST_FN(f_0033130c) {
    // Two triangles per particle, in step with the 2 * n the index buffer is made with: 3 written
    // particles pass on 6.
    if (const u32 ib = pb(r0).index_buffer) f_0036440c(ib, 2 * r1, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00331db0) { return ret(4 * pb(r0).count); }
GUEST_FN(f_003311e0) { return ret(pb(r0).style && style_of(pb(r0)).colour_track ? 1 : 0); }
GUEST_FN(f_003311fc) { return ret(pb(r0).style && style_of(pb(r0)).rectangle_track ? 1 : 0); }
GUEST_FN(f_003311f4) { return ret(0); }
GUEST_FN(f_00331210) { return ret(0); }
GUEST_FN(f_00331218) { return ret(r0, r1); }

// kill particle (buffer, particle index, …)
GUEST_FN(f_00331244) {
    // An index out of range is ignored. Clearing the flag is enough to free the slot; its old
    // values stay until the next spawn overwrites them.
    if (r1 < pb(r0).count) ref<u8>(pb(r0).alive + r1) = 0;
    return ret(r0);
}

// kill every particle (buffer, two arguments passed on)
GUEST_FN(f_00331254) {
    // Goes through the table rather than clearing flags directly, so a class with its own kill
    // entry is respected.
    for (u32 j = 0; j < pb(r0).count; j++) vcall(r0, PB_SLOT_KILL, j, r1, r2, sp);
    return ret(r0);
}

// sort order (pair, pair): ascending squared distance
GUEST_FN(f_0033121c) {
    // Squared distances order the same way as distances, which saves the square root. The -1 is
    // returned as its 32-bit pattern, which the sort reads as a signed int.
    const float d = ref<ParticleSortPair>(r0).distance2 - ref<ParticleSortPair>(r1).distance2;
    if (d > 0.0f) return ret(1);
    if (d < 0.0f) return ret(u32(-1));
    return ret(0);
}

// corners (buffer, centre, 16 f32 out, a; b on the stack)
GUEST_FN(f_00331dbc) {
    const float* c = ptr<float>(r1);
    float* out = ptr<float>(r2);
    const float* a = ptr<float>(r3);
    const float* b = ptr<float>(stack_arg(sp, 0));
    // a runs from the lower edge to the upper, b from left to right. Centre (10, 5), a = (0, 1)
    // and b = (2, 0) give (8, 6), (12, 6), (8, 4) and (12, 4).
    for (int i = 0; i < 4; i++) {
        out[i] = c[i] + a[i] - b[i];
        out[4 + i] = c[i] + a[i] + b[i];
        out[8 + i] = c[i] - a[i] - b[i];
        out[12 + i] = c[i] - a[i] + b[i];
    }
    return ret(r0);
}

// make index buffer (buffer, first vertex): two triangles per slot
GUEST_FN(f_00332ca8) {
    const u32 n = pb(r0).count, o = r1;
    CountedArray holder{};
    f_0010d0b0(gaddr(&holder), 6 * n, 0, 0, sp);
    const u32 block = holder.block;
    if (block && ref<ArrayBlock>(block).data) {
        const u32 data = ref<ArrayBlock>(block).data;
        for (u32 k = 0; k < n; k++) {
            const u32 q = o + 4 * k;
            // Both triangles share the edge q + 1, q + 2 and wind the same way. Slot 1 with first
            // vertex 0 gives 4, 6, 5 and 5, 6, 7.
            const u32 idx[6] = {q, q + 2, q + 1, q + 1, q + 2, q + 3};
            for (u32 i = 0; i < 6; i++) store32(data + 4 * (6 * k + i), idx[i]);
        }
    }
    u32 ib = scene::allocate_object(sizeof(IndexBuffer), sp);
    if (ib) f_00364b5c(ib, u32(PRIMITIVE_TRIANGLES), 2 * n, gaddr(&holder), sp);
    // The local holder is destroyed only after the index buffer has been built from it. The result
    // is 0 if the index buffer object could not be allocated.
    vcall(gaddr(&holder), SLOT_DESTROY, 0, 0, 0, sp);
    return ret(ib);
}

// init vertex data (buffer, first vertex, vertex buffer): the fixed unit-1 coordinates
GUEST_FN(f_00331fac) {
    auto& b = pb(r0);
    const u32 coords = lo32(f_0036e22c(r2, 1, 0, 0, sp));
    if (!coords) return ret(r0);
    b.unit1_written = 1;
    // These coordinates do not depend on the particle, so the whole slot range is filled here and
    // the per-frame writer touches unit 0 alone.
    for (u32 k = 0; k < b.count; k++) f_0036d470(coords, r1 + 4 * k, 4, gaddr(kUnit1TexCoords), sp);
    return ret(r0);
}

// write fixed quad (buffer, draw slot, first vertex, vertex buffer)
GUEST_FN(f_00331f44) {
    const u32 positions = lo32(f_0036e1fc(r3, 0, 0, 0, sp));
    if (positions) f_0036d470(positions, r2 + 4 * r1, 4, gaddr(kFixedQuad), sp);
    return ret(r0);
}

// ==== emission ====

// random position (shape, generator, four-f32 out)
GUEST_FN(f_0037f678) {
    const auto& s = ref<EmitterShape>(r0);
    float* p = ptr<float>(r2);
    p[0] = p[1] = p[2] = POSITION_ORIGIN;
    p[3] = POSITION_W;
    // A radius of zero or less leaves the point at the origin and draws nothing from the
    // generator. Otherwise three draws are taken, for theta, phi and distance; their order decides
    // which number each one gets.
    if (s.spawn_radius > 0.0f) {
        const float theta = float(2.0 * double(random(r1, sp)) * SPHERE_ANGLE);
        const float phi = float(double(random(r1, sp) - POLAR_OFFSET) * SPHERE_ANGLE);
        const float d = random(r1, sp) * s.spawn_radius;
        const float ct = host_cos(theta, sp), st = host_sin(theta, sp), sphi = host_sin(phi, sp);
        p[0] = ct * sphi * d;
        p[1] = st * sphi * d;
        p[2] = ct * d;
    }
    return ret(r0);
}

// random velocity (shape, generator, four-f32 out)
GUEST_FN(f_0037f578) {
    const auto& s = ref<EmitterShape>(r0);
    float* v = ptr<float>(r2);
    // The base is the lowest speed, not the middle: base 2 and variance 3 give 2 to 5. The cone
    // angle below spreads to both sides of its base instead.
    const float speed = random(r1, sp) * s.speed_variance + s.speed_base;
    v[0] = 0;
    v[1] = speed;
    v[2] = 0;
    v[3] = 0;
    const float cone = (2 * random(r1, sp) - UNIT) * s.cone_angle_variance + s.cone_angle_base;
    const float azimuth = (2 * random(r1, sp) - UNIT) * AZIMUTH_HALF_RANGE;
    Transform r{};
    f_0036b780(gaddr(&r), 0, 0, 0, sp);
    // The vector starts along +y, so a turn about y alone would not move it. The cone turn about x
    // tilts it, and the azimuth spreads that tilt around the axis.
    f_0036b828(gaddr(&r), fbits(azimuth), fbits(0.0f), fbits(UNIT), StackArgs(sp, {fbits(0.0f)}).sp);
    f_0036b828(gaddr(&r), fbits(cone), fbits(UNIT), fbits(0.0f), StackArgs(sp, {fbits(0.0f)}).sp);
    f_0036b580(gaddr(&r), r2, 0, 0, sp);
    f_0036f3c0(gaddr(&r), 0, 0, 0, sp);
    return ret(r0);
}

// spawn (buffer, particle index, emitter)
GUEST_FN(f_00331318) {
    auto& b = pb(r0);
    const u32 j = r1;
    const auto& e = ref<ParticleEmitter>(r2);
    const auto& y = style_of(b);
    const u32 g = e.generator;
    float life = (2 * random(g, sp) - UNIT) * y.lifetime_variance + y.lifetime_base;
    // At least 1 ms, so the reciprocal below stays finite. A life of 800 ms gives a rate of
    // 0.00125, and rate times age reaches 1 when the life ends.
    if (life < UNIT) life = UNIT;
    f_at(b.lifetime, j) = life;
    f_at(b.life_rate, j) = UNIT / life;

    float p[4], v[4];
    f_0037f678(e.shape, g, gaddr(p), 0, sp);
    f_0037f578(e.shape, g, gaddr(v), 0, sp);
    Transform composite{};
    f_0036b780(gaddr(&composite), 0, 0, 0, sp);
    // The emitter's transform is applied once, at spawn, so moving the emitter later does not drag
    // living particles along.
    f_0036c398(r2, gaddr(&composite), 0, 0, sp);
    f_0036b580(gaddr(&composite), gaddr(p), 0, 0, sp);
    f_0036b588(gaddr(&composite), gaddr(v), 0, 0, sp);
    f_0036f3c0(gaddr(&composite), 0, 0, 0, sp);
    if (b.effect_mesh && (lo32(vcall(b.effect_mesh, SLOT_MESH_FLAG_B, 0, 0, 0, sp)) & 0xFF) == 1) {
        // Position gets a fourth component of 1 and velocity 0 before the mesh's world transform,
        // the usual split between points, which translation moves, and directions, which it does
        // not.
        p[3] = UNIT;
        v[3] = DIRECTION_W;
        const u32 world = b.effect_mesh + offsetof(Transformable, world);
        f_0036b580(world, gaddr(p), 0, 0, sp);
        f_0036b588(world, gaddr(v), 0, 0, sp);
    }
    const double degrees =
        double((2 * random(g, sp) - UNIT) * y.initial_angle_variance + y.initial_angle_base);
    // Angles are styled in degrees but kept in radians for the sine and cosine: 90 becomes about
    // 1.571.
    f_at(b.angle, j) = float(degrees / double(DEGREES_HALF_TURN) * RADIANS_HALF_TURN);
    f_at(b.rotation_factor, j) = (2 * random(g, sp) - UNIT) * y.rotation_speed_variance + UNIT;
    for (int i = 0; i < 4; i++) {
        vec_at(b.spawn_position, j)[i] = p[i];
        vec_at(b.spawn_velocity, j)[i] = v[i];
    }
    // The birth time is not set here; the caller must store it before the particle's age is next
    // computed.
    ref<u8>(b.alive + j) = 1;
    return ret(r0);
}

// update (buffer, now, first vertex, vertex buffer; stack: A, B, D, emitter)
GUEST_FN(f_00331520) {
    const u32 a = r0, o = r2, vb = r3;
    auto& b = pb(a);
    const float now = asf(r1);
    const u32 A = stack_arg(sp, 0), B = stack_arg(sp, 1), D = stack_arg(sp, 2), E = stack_arg(sp, 3);
    const auto& e = ref<ParticleEmitter>(E);
    const auto& s = ref<EmitterShape>(e.shape);
    if (b.emitted == -1) {
        // Puts the last emission in the future so the first elapsed time is the whole burst: burst
        // 2 gives 2000 ms, and at rate 10, with 100 ms intervals, that allows 20 particles. The
        // absolute value below is what makes this work.
        if (s.one_shot) b.last_emission = now + float(s.initial_burst) * EMISSION_UNIT;
        b.last_update = now;
        b.emitted = 0;
    }
    float budget, interval;
    if (e.emitting && s.emission_rate > 0.0f) {
        const float elapsed = std::fabs(now - b.last_emission);
        interval = EMISSION_UNIT / s.emission_rate;
        budget = elapsed;
        // Moved only once a full interval has passed, so slow rates build up over frames: at 100
        // ms intervals and 16 ms frames, the seventh frame emits.
        if (elapsed >= interval) b.last_emission = now;
    } else if (e.emitting) {
        interval = EMISSION_UNIT;
        budget = NO_RATE_BUDGET;
    } else {
        // Keeps up with the clock during a pause, so resuming does not release a backlog.
        b.last_emission = now;
        budget = PAUSED_BUDGET;
        interval = PAUSED_INTERVAL;
    }
    b.time_step = (now - b.last_update) * STEP_SCALE;
    float acc[3] = {0, 0, 0};
    const bool accelerated = s.acceleration != 0;
    if (accelerated) {
        // The three components start 4 bytes into the acceleration object.
        for (int i = 0; i < 3; i++) acc[i] = ref<float>(s.acceleration + 4 + 4 * i);
        f_0036b588(A, gaddr(acc), 0, 0, sp);
    }
    const bool depth_sort = style_of(b).depth_sort == 1 && b.sort_begin;
    u32 written = 0, sorted = 0;
    for (u32 j = 0; j < b.count; j++) {
        float age;
        if (ref<u8>(b.alive + j)) {
            age = now - f_at(b.birth_time, j);
            // A negative age means the clock went backwards, and such a particle is dropped as
            // well. Its slot can be refilled at the next update at the earliest.
            if (age > f_at(b.lifetime, j) || age < 0.0f) {
                vcall(a, PB_SLOT_KILL, j, o, vb, sp);
                continue;
            }
        } else {
            // A one-shot emitter uses each slot once: with 5 emitted, slots 0 to 4 stay closed
            // even after their particles die.
            if (s.one_shot && (b.emitted > s32(j) || !(interval <= budget))) continue;
            if (!s.one_shot && !(interval <= budget)) continue;
            f_00331318(a, j, E, 0, sp);
            const float r = random(e.generator, sp);
            // Spreads births over the frame so they do not start in clumps: last update 1000, now
            // 1016 and r = 0.25 give 1012.
            f_at(b.birth_time, j) = (BIRTH_SPREAD - r) * now + r * b.last_update;
            if (s.one_shot) b.emitted += 1;
            budget -= interval;
            age = now - f_at(b.birth_time, j);
        }
        const float t = age * AGE_SCALE;
        float* pos = vec_at(b.current_position, j);
        float* vel = vec_at(b.current_velocity, j);
        const float* sp0 = vec_at(b.spawn_position, j);
        const float* sv0 = vec_at(b.spawn_velocity, j);
        // Motion is worked out afresh from the spawn state and the age, not added up frame by
        // frame, so rounding errors do not pile up.
        for (int i = 0; i < 4; i++) {
            pos[i] = sv0[i] * t + sp0[i];
            vel[i] = sv0[i];
        }
        if (accelerated)
            for (int i = 0; i < 3; i++) {
                pos[i] += acc[i] * (t * t);
                vel[i] += acc[i] * t;
            }
        if (depth_sort) {
            float c[3] = {0, 0, 0};
            f_0036b4bc(B, gaddr(&c[0]), gaddr(&c[1]), gaddr(&c[2]), sp);
            const float dx = c[0] - pos[0], dy = c[1] - pos[1], dz = c[2] - pos[2];
            // Writing waits until the order is known, since the draw slot decides the vertices.
            // The position and velocity stay in their arrays for the second pass.
            ref<ParticleSortPair>(b.sort_begin + 8 * sorted) = {j, dx * dx + dy * dy + dz * dz};
            sorted++;
        } else {
            write_particle(a, written, j, o, vb, gaddr(pos), gaddr(vel), age, f_at(b.life_rate, j) * age, B,
                           D, sp);
            written++;
        }
    }
    if (depth_sort) {
        if (sorted > 1)
            imp_qsort(b.sort_begin, sorted, sizeof(ParticleSortPair), vt_ParticleSortOrder[0], sp);
        for (u32 k = 0; k < sorted; k++) {
            const u32 j = ref<ParticleSortPair>(b.sort_begin + 8 * k).index;
            const float age = now - f_at(b.birth_time, j);
            write_particle(a, k, j, o, vb, gaddr(vec_at(b.current_position, j)),
                           gaddr(vec_at(b.current_velocity, j)), age, f_at(b.life_rate, j) * age, B, D, sp);
        }
        b.drawn_count = s32(sorted);
        vcall(a, PB_SLOT_FINISH_FRAME, sorted, 0, 0, sp);
    } else {
        vcall(a, PB_SLOT_FINISH_FRAME, written, 0, 0, sp);
    }
    // Has to come last: the time step and the birth times above need the previous update's time.
    b.last_update = now;
    return ret(a);
}

// ==== writers ====

// write particle, camera-facing (buffer, draw slot, particle index, first vertex; stack: vertex
// buffer, position, velocity, age, normalised age, B, D)
GUEST_FN(f_00332288) {
    // Unpacks the guest arguments only. The update calls write_particle directly and not through
    // this entry.
    write_particle(r0, r1, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2),
                   asf(stack_arg(sp, 3)), asf(stack_arg(sp, 4)), stack_arg(sp, 5), stack_arg(sp, 6), sp);
    return ret(r0);
}

// size with rotation and speed fade (buffer, index, age, normalised age; stack: velocity,
// size y out, size x out)
GUEST_FN(f_00332044) {
    auto& b = pb(r0);
    const auto& y = style_of(b);
    const u32 j = r1;
    const float t = track_time(b, asf(r2), asf(r3));
    float sx = DEFAULT_SIZE, sy = DEFAULT_SIZE;
    if (y.size_track) {
        // A two-component track sizes x and y separately; otherwise one value serves both.
        if (ref<KeyframeSequence>(y.size_track).component_count == 2) {
            float v[4] = {0, 0, 0, 0};
            sample(y.size_track, t, v, sp);
            sx = v[0];
            sy = v[1];
        } else {
            sx = sy = sample1(y.size_track, t, sp);
        }
    }
    advance_angle(b, j, t, sp);
    if (y.speed_fade_mode != 0) {
        const float f = fade_factor(y, length3(ptr<float>(stack_arg(sp, 0)), sp));
        sx *= f;
        sy *= f;
    }
    ref<float>(stack_arg(sp, 1)) = sy;
    ref<float>(stack_arg(sp, 2)) = sx;
    return ret(r0);
}

// size only (same arguments)
GUEST_FN(f_0037f208) {
    const auto& b = pb(r0);
    const auto& y = style_of(b);
    const float t = track_time(b, asf(r2), asf(r3));
    // Negative on purpose for its partner: the velocity-aligned orientation multiplies by -sx and
    // -sy, which makes the extents positive again. The speed fade is left to that method too.
    float sx = -DEFAULT_SIZE, sy = -DEFAULT_SIZE;
    if (y.size_track) {
        float v[4] = {0, 0, 0, 0};
        sample(y.size_track, t, v, sp);
        const bool pair = ref<KeyframeSequence>(y.size_track).component_count == 2;
        sx = -v[0];
        sy = -(pair ? v[1] : v[0]);
    }
    ref<float>(stack_arg(sp, 1)) = sy;
    ref<float>(stack_arg(sp, 2)) = sx;
    return ret(r0);
}

// camera-facing orientation (buffer, index, age, normalised age; stack: a out, b out, size x,
// size y, B, D, position, velocity)
GUEST_FN(f_003325ac) {
    auto& b = pb(r0);
    const u32 j = r1;
    advance_angle(b, j, track_time(b, asf(r2), asf(r3)), sp);
    float* va = ptr<float>(stack_arg(sp, 0));
    float* vb = ptr<float>(stack_arg(sp, 1));
    const float sx = asf(stack_arg(sp, 2)), sy = asf(stack_arg(sp, 3));
    const u32 B = stack_arg(sp, 4);
    const float theta = f_at(b.angle, j);
    const float c = host_cos(theta, sp), s = host_sin(theta, sp);
    // The two axes stay perpendicular at every angle. At angle 0, a = (sy, 0) and b = (0, -sx); a
    // quarter turn gives a = (0, -sy) and b = (-sx, 0).
    va[0] = sy * c;
    va[1] = -sy * s;
    vb[0] = -sx * s;
    vb[1] = -sx * c;
    // Turns the flat axes by B; without it the quad stays in the xy plane.
    if (B) {
        f_0036b580(B, gaddr(va), 0, 0, sp);
        f_0036b580(B, gaddr(vb), 0, 0, sp);
    }
    return ret(r0);
}

// velocity-aligned orientation (same arguments)
GUEST_FN(f_0037f2c8) {
    const auto& b = pb(r0);
    const auto& y = style_of(b);
    float* va = ptr<float>(stack_arg(sp, 0));
    float* vb = ptr<float>(stack_arg(sp, 1));
    float sx = asf(stack_arg(sp, 2)), sy = asf(stack_arg(sp, 3));
    const u32 B = stack_arg(sp, 4);
    const float* pos = ptr<float>(stack_arg(sp, 6));
    const float* vel = ptr<float>(stack_arg(sp, 7));
    float c[3] = {0, 0, 0};
    if (B) f_0036b4bc(B, gaddr(&c[0]), gaddr(&c[1]), gaddr(&c[2]), sp);
    for (int i = 0; i < 3; i++) va[i] = vel[i];
    const float x = pos[0] - c[0], yy = pos[1] - c[1], z = pos[2] - c[2];
    // The cross product of the line from the viewpoint and the velocity, so b is at right angles
    // to both and the quad shows its width to the viewer. View (0, 0, -5) and velocity (1, 0, 0)
    // give (0, -5, 0).
    vb[0] = yy * va[2] - z * va[1];
    vb[1] = z * va[0] - x * va[2];
    vb[2] = x * va[1] - yy * va[0];
    vb[3] = DIRECTION_W;
    // Taken before va is normalised, because the fade below needs the real speed.
    const float s = length3(va, sp);
    // s == s rejects NaN. A particle at rest keeps zero axes, so its four corners fall together at
    // its centre.
    if (s == s && s != 0.0f)
        for (int i = 0; i < 3; i++) va[i] *= FADE_UPPER / s;
    const float lb = length3(vb, sp);
    if (lb == lb && lb != 0.0f)
        for (int i = 0; i < 3; i++) vb[i] *= FADE_UPPER / lb;
    if (y.speed_fade_mode != 0) {
        const float f = fade_factor(y, s);
        sx *= f;
        sy *= f;
    }
    for (int i = 0; i < 3; i++) {
        // sy stretches the quad along its travel and sx across it; the default of -0.5 becomes a
        // half extent of 0.5.
        va[i] *= -sy;
        vb[i] *= -sx;
    }
    return ret(r0);
}
