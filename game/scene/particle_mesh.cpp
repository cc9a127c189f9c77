// Particle effects in the scene: the effect mesh (a Mesh with one submesh per emitter, all
// sharing one vertex buffer the emitters rewrite every frame) and its emitters (each a
// Transformable with a particle buffer, a clock, a shape and a random generator); creation from an
// effect definition, the per-frame step, restart and the still-active test.
//
// Emitters of a kind without a particle class never reach an effect (the definition leaves them
// out); an emitter without a buffer is still skipped here, with no vertices and no index buffer.
#include "game/scene/counted_arrays.h"
#include "game/scene/particle_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_ParticleEmitter, f_0032c544, f_0032c5fc, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0032c590, f_0036bd5c, f_0036beb8, f_0036c87c, f_0036c6f0, f_0036946c, f_003682bc, f_003688cc,
            f_0032c45c, f_0032c464, f_003682c4, f_003682cc);
// The Mesh operations, then set world time, set world matrix, the per-frame step and answer 0.
// The scene drives a running effect through two of the Mesh's hooks: the end of animate (slot 9,
// with the world time the effect is animated at) sets its world time, and the camera hook that the
// render traversal calls on every node it enters (slot 16, with the camera's transform) runs its
// per-frame step, once its world transform holds its place in the scene.
GUEST_TABLE(vt_ParticleEffectMesh, f_0032d0f4, f_0032d194, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0032ca64, f_00365da0, f_00365cbc, f_0032c9c8, f_00367198, f_00365fd8, f_00366340, f_003660c8,
            f_0032c910, f_0032c918, f_0032cd74, f_00365cb4, f_0032c968, f_0032c978, f_00366bb8, f_00365c2c,
            f_0032c9c8, f_0032c9d0, f_0032cd74, f_0032c980);
// Slot 6 clears the element array, as for every counted element array.
GUEST_TABLE(vt_TemporaryEmitterArray, f_0032d5c8, f_0032d60c, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0005bc20);

namespace {

constexpr s32 CLASS_TEST_EXTRA_ID = CLASS_MESH;
constexpr u32 EMITTER_SLOT_UPDATE_WORLD = 16;  // Node's slot run after the world matrix is set

ParticleEmitter& em(u32 a) { return ref<ParticleEmitter>(a); }
ParticleEffectMesh& fx(u32 a) { return ref<ParticleEffectMesh>(a); }

u32 emitter_at(const ParticleEffectMesh& m, u32 i) { return ref<u32>(m.emitters + 4 * i); }
u32 offset_at(const ParticleEffectMesh& m, u32 i) { return ref<u32>(m.offsets + 4 * i); }

u32 allocate_words(u32 n, u32 sp) {
    const u32 block = gallocator_allocate(scene::default_allocator(sp), 4 * n + 4, 0, 0, sp);
    if (!block) return 0;
    store32(block, n);
    for (u32 i = 0; i < n; i++) store32(block + 4 + 4 * i, 0);
    return block + 4;
}
void free_words(u32& data, u32 sp) {
    if (data) gallocator_free(scene::default_allocator(sp), data - 4, 4 * ref<u32>(data - 4) + 4, sp);
    data = 0;
}

u64 destroy_emitter(u32 a, u32 sp) {
    auto& e = em(a);
    e.base.base.vtable = gaddr(vt_ParticleEmitter);
    for (u32* field : {&e.generator, &e.shape, &e.clock, &e.buffer}) {
        scene::release(*field, sp);
        *field = 0;
    }
    return f_0036bf20(a, 0, 0, 0, sp);
}

u64 destroy_mesh(u32 a, u32 sp) {
    auto& m = fx(a);
    m.base.base.base.base.vtable = gaddr(vt_ParticleEffectMesh);
    if (m.emitters)
        for (u32 i = 0; i < m.emitter_count; i++) scene::release(emitter_at(m, i), sp);
    free_words(m.emitters, sp);
    free_words(m.offsets, sp);
    m.emitter_count = 0;
    return f_003663f4(a, 0, 0, 0, sp);
}

u64 destroy_temporary(u32 a, u32 sp) {
    ref<CountedArray>(a).vtable = gaddr(vt_TemporaryEmitterArray);
    scene::clear_counted(a, sp);
    return f_0036f3c0(a, 0, 0, 0, sp);
}

// A vertex array of t vertices, or 0.
u32 new_vertex_array(u32 t, u32 components, s32 type, u32 sp) {
    const u32 va = scene::allocate_object(sizeof(VertexArray), sp);
    if (va) f_0036e0d0(va, t, components, u32(type), sp);
    return va;
}

u32 style_appearance(u32 emitter) {
    const u32 buffer = em(emitter).buffer;
    if (!buffer || !ref<ParticleBuffer>(buffer).style) return 0;
    return ref<ParticleStyle>(ref<ParticleBuffer>(buffer).style).appearance;
}

}  // namespace

// ==== emitters ====

GUEST_FN(f_0032c45c) { return ret(u32(CLASS_PARTICLE_EMITTER)); }
GUEST_FN(f_0032c464) {
    const s32 id = s32(r1);
    if (id == CLASS_PARTICLE_EMITTER || id == CLASS_TRANSFORMABLE) return ret(1);
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}
GUEST_FN(f_0032c544) { return destroy_emitter(r0, sp); }
GUEST_FN(f_0032c5fc) {
    destroy_emitter(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// create empty emitter
GUEST_FN(f_0032c590) {
    const u32 a = scene::allocate_object(sizeof(ParticleEmitter), sp);
    if (!a) return ret(0);
    f_0036c078(a, 0, 0, 0, sp);
    auto& e = em(a);
    e.base.base.vtable = gaddr(vt_ParticleEmitter);
    e.buffer = e.clock = e.shape = e.generator = 0;
    return ret(a);
}

// construct emitter (object, particle count, style, shape; kind on the stack)
GUEST_FN(f_0032c650) {
    const u32 a = r0, n = r1, style = r2, shape = r3, kind = stack_arg(sp, 0);
    f_0036c078(a, 0, 0, 0, sp);
    auto& e = em(a);
    e.base.base.vtable = gaddr(vt_ParticleEmitter);
    e.generator = 0;
    e.emitting = 1;
    e.kind = kind;
    e.buffer = e.clock = e.shape = 0;
    fn_t construct = nullptr;
    if (kind == EMITTER_KIND_CAMERA_FACING || kind == EMITTER_KIND_CAMERA_FACING_ALT) construct = f_0033309c;
    if (kind == EMITTER_KIND_SECOND) construct = f_0037f520;
    if (kind == EMITTER_KIND_FOURTH) construct = f_0037f1b0;
    if (construct) {
        const u32 buffer = scene::allocate_object(sizeof(ParticleBuffer), sp);
        if (buffer) construct(buffer, n, style, a, sp);
        scene::counted_store(e.buffer, buffer, sp);
    }
    const u32 g = gallocator_aligned(scene::default_allocator(sp), sizeof(RandomGenerator), 0, 0, 8, 0, sp);
    if (g) f_0036f4e0(g, 0, 0, 0, sp);
    scene::counted_store(e.generator, g, sp);
    scene::counted_store(e.shape, shape, sp);
    const u32 clock = scene::allocate_object(sizeof(AnimationController), sp);
    if (clock) f_003601e8(clock, 0, 0, 0, sp);
    scene::counted_store(e.clock, clock, sp);
    return ret(a);
}

// create emitter (particle count, kind, style, shape)
GUEST_FN(f_0032c8ac) {
    const u32 a = scene::allocate_object(sizeof(ParticleEmitter), sp);
    if (!a) return ret(0);
    return f_0032c650(a, r0, r2, r3, StackArgs(sp, {r1}).sp);
}

GUEST_FN(f_0032c4a8) {
    const u32 buffer = em(r0).buffer;
    return ret(buffer ? ref<ParticleBuffer>(buffer).style : 0);
}

// init vertex data (emitter, first vertex, vertex buffer)
GUEST_FN(f_0032c4b4) {
    if (const u32 buffer = em(r0).buffer) vcall(buffer, PB_SLOT_INIT_VERTEX_DATA, r1, r2, 0, sp);
    return ret(r0);
}

// restart (emitter, two arguments passed to the kill operation)
GUEST_FN(f_0032c4d0) {
    const u32 buffer = em(r0).buffer;
    if (!buffer) return ret(r0);
    f_00331254(buffer, r1, r2, 0, sp);
    ref<ParticleBuffer>(buffer).emitted = -1;
    return ret(r0);
}

// emitter update (emitter, world time, first vertex, vertex buffer; stack: A, B, D)
GUEST_FN(f_0032c4ec) {
    const auto& e = em(r0);
    if (!e.buffer || !e.clock || !e.shape || !e.generator) return ret(r0);
    const u32 time = lo32(f_00360144(e.clock, r1, 0, 0, sp));
    f_00331520(e.buffer, time, r2, r3,
               StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), r0}).sp);
    return ret(r0);
}

// emitter active (particle buffer)
GUEST_FN(f_003312a0) {
    const auto& b = ref<ParticleBuffer>(r0);
    const u32 shape = b.emitter ? em(b.emitter).shape : 0;
    if (shape && ref<EmitterShape>(shape).one_shot && b.emitted < s32(b.count)) return ret(1);
    for (u32 j = 0; j < b.count; j++)
        if (ref<u8>(b.alive + j)) return ret(1);
    return ret(0);
}

// ==== effect meshes ====

GUEST_FN(f_0032c980) { return ret(0); }
GUEST_FN(f_0032c988) {
    const s32 id = s32(r1);
    if (id == 0 || id == CLASS_TEST_EXTRA_ID) return ret(1);
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}

// set world time (effect mesh, time): also the end of animate, so the Transformable's own end
// of animation runs first.
GUEST_FN(f_0032c9c8) {
    f_0036c87c(r0, r1, r2, 0, sp);
    fx(r0).world_time = s32(r1);
    return ret(r0);
}

// set world matrix (effect mesh, 16 f32)
GUEST_FN(f_0032c9d0) {
    auto& world = ref<Transformable>(r0).world;
    for (int i = 0; i < 16; i++) world.m[i] = ref<float>(r1 + 4 * u32(i));
    vcall(r0, EMITTER_SLOT_UPDATE_WORLD, 0, 0, 0, sp);
    return ret(r0);
}

// temporary emitter array destroy
GUEST_FN(f_0032d5c8) { return destroy_temporary(r0, sp); }
GUEST_FN(f_0032d60c) {
    destroy_temporary(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// build vertex buffer (effect mesh)
GUEST_FN(f_0032caa8) {
    auto& m = fx(r0);
    u32 total = 0;
    bool unit1 = false;
    for (u32 i = 0; i < m.emitter_count; i++) {
        ref<u32>(m.offsets + 4 * i) = total;
        const u32 e = emitter_at(m, i);
        if (!e || !em(e).buffer) continue;
        total += lo32(vcall(em(e).buffer, PB_SLOT_VERTEX_COUNT, 0, 0, 0, sp));
        const u32 app = style_appearance(e);
        if (app && lo32(f_00360810(app, 1, 0, 0, sp))) unit1 = true;
    }
    const u32 vb = scene::allocate_object(sizeof(VertexBuffer), sp);
    if (!vb) return ret(r0);
    f_0036e464(vb, 0, 0, 0, sp);
    const float no_bias[3] = {0, 0, 0};
    if (const u32 positions = new_vertex_array(total, 4, COMPONENT_FLOAT, sp))
        f_0036ea98(vb, positions, fbits(1.0f), 0, StackArgs(sp, {gaddr(no_bias)}).sp);
    if (const u32 colours = new_vertex_array(total, 4, COMPONENT_BYTE, sp)) f_0036e8d8(vb, colours, 0, 0, sp);
    for (u32 unit = 0; unit < (unit1 ? 2u : 1u); unit++)
        if (const u32 coords = new_vertex_array(total, 2, COMPONENT_FLOAT, sp))
            f_0036ebd8(vb, unit, coords, fbits(1.0f), StackArgs(sp, {gaddr(no_bias)}).sp);
    f_00366498(r0, vb, 0, 0, sp);
    for (u32 i = 0; i < m.emitter_count; i++)
        if (const u32 e = emitter_at(m, i)) f_0032c4b4(e, offset_at(m, i), vb, 0, sp);
    return ret(r0);
}

// construct effect mesh (object, temporary emitter array)
GUEST_FN(f_0032d1b0) {
    const u32 a = r0;
    const s32 n_signed = ref<CountedArray>(r1).count;
    const u32 n = n_signed > 0 ? u32(n_signed) : 0;
    const u32 elements = scene::counted_data(r1);
    f_0036739c(a, n, 0, 0, sp);
    auto& m = fx(a);
    m.base.base.base.base.vtable = gaddr(vt_ParticleEffectMesh);
    m.world_time = 0;
    m.emitters = allocate_words(n, sp);
    m.offsets = allocate_words(n, sp);
    m.emitter_count = m.emitters && m.offsets && elements ? n : 0;
    for (u32 i = 0; i < m.emitter_count; i++) {
        const u32 e = ref<u32>(elements + 4 * i);
        scene::add_ref(e, sp);
        ref<u32>(m.emitters + 4 * i) = e;
        if (e && em(e).buffer) ref<ParticleBuffer>(em(e).buffer).effect_mesh = a;
    }
    f_0032caa8(a, 0, 0, 0, sp);
    for (u32 i = 0; i < m.emitter_count; i++) {
        const u32 e = emitter_at(m, i);
        if (!e || !em(e).buffer) continue;
        const u32 ib = lo32(vcall(em(e).buffer, PB_SLOT_MAKE_INDEX_BUFFER, offset_at(m, i), 0, 0, sp));
        f_00365de8(a, i, ib, 0, sp);
        ref<ParticleBuffer>(em(e).buffer).index_buffer = ib;
    }
    for (u32 i = 0; i < m.emitter_count; i++)
        if (const u32 e = emitter_at(m, i)) f_00365df8(a, i, style_appearance(e), 0, sp);
    return ret(a);
}

GUEST_FN(f_0032d0f4) { return destroy_mesh(r0, sp); }
GUEST_FN(f_0032d194) {
    destroy_mesh(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// create effect mesh (definition)
GUEST_FN(f_0032d658) {
    const auto& d = ref<ParticleEffectDef>(r0);
    const u32 n = (d.entries_end - d.entries_begin) / sizeof(EmitterEntry);
    CountedArray temporary{};
    f_0036f3e8(gaddr(&temporary), 0, 0, 0, sp);
    scene::construct_counted(gaddr(&temporary), gaddr(vt_TemporaryEmitterArray), s32(n), 4, sp);
    const u32 elements = scene::counted_data(gaddr(&temporary));
    u32 vertices = 0;
    for (u32 i = 0; i < n && elements; i++) {
        const auto& entry = ref<EmitterEntry>(d.entries_begin + i * sizeof(EmitterEntry));
        // The shared vertex buffer is drawn with 16-bit indices: emitters past its reach are left out.
        if (!particles::kind_known(entry.kind) || entry.particle_count > MAX_PARTICLES_PER_EMITTER ||
            vertices + 4 * entry.particle_count > MAX_EFFECT_VERTICES)
            continue;
        vertices += 4 * entry.particle_count;
        store32(elements + 4 * i,
                lo32(f_0032c8ac(entry.particle_count, entry.kind, entry.style, entry.shape, sp)));
    }
    const u32 a = scene::allocate_object(sizeof(ParticleEffectMesh), sp);
    if (a) f_0032d1b0(a, gaddr(&temporary), 0, 0, sp);
    // Emitters the effect mesh did not take (no mesh made) go with the array.
    for (u32 i = 0; i < n && elements && !a; i++) {
        const u32 e = ref<u32>(elements + 4 * i);
        scene::add_ref(e, sp);
        scene::release(e, sp);
    }
    destroy_temporary(gaddr(&temporary), sp);
    return ret(a);
}

// build definition and create effect mesh (record handle, scale bits, loader cache or null, -)
GUEST_FN(f_003311a8) {
    const u32 d = lo32(f_00330b4c(r0, r1, r2, r3, sp));
    if (!d) return ret(0);
    scene::add_ref(d, sp);
    const u32 a = lo32(f_0032d658(d, 0, 0, 0, sp));
    scene::release(d, sp);
    return ret(a);
}

// per-frame step (effect mesh, camera transform)
GUEST_FN(f_0032cd74) {
    const u32 a = r0, camera = r1;
    // Without a camera (the call that follows a new world matrix) there is no view to face yet.
    if (!camera) return ret(a);
    auto& m = fx(a);
    const Transform& world = ref<Transformable>(a).world;
    for (u32 i = 0; i < m.emitter_count; i++)
        if (const u32 e = emitter_at(m, i))
            for (int k = 0; k < 16; k++) ref<Transformable>(e).world.m[k] = world.m[k];
    const bool world_coordinates = (lo32(vcall(a, SLOT_MESH_FLAG_B, 0, 0, 0, sp)) & 0xFF) == 1;
    Transform M{}, A{}, B{}, D{};
    f_0036b9d4(gaddr(&M), gaddr(&world), 0, 0, sp);
    if (world_coordinates) {
        f_0036b9d4(gaddr(&A), gaddr(&M), 0, 0, sp);
        f_0036b780(gaddr(&B), 0, 0, 0, sp);
        f_0036b7b0(gaddr(&B), camera, 0, 0, sp);
    } else {
        f_0036b9d4(gaddr(&A), gaddr(&M), 0, 0, sp);
        f_0036b934(gaddr(&A), 0, 0, 0, sp);
        f_0036b9d4(gaddr(&B), gaddr(&A), 0, 0, sp);
        f_0036b7b0(gaddr(&B), camera, 0, 0, sp);
    }
    f_0036b9d4(gaddr(&D), gaddr(&B), 0, 0, sp);
    f_0036b934(gaddr(&D), 0, 0, 0, sp);
    const u32 vb = m.base.vertex_buffer;
    for (u32 i = 0; i < m.emitter_count; i++)
        if (const u32 e = emitter_at(m, i))
            f_0032c4ec(e, u32(m.world_time), offset_at(m, i), vb,
                       StackArgs(sp, {gaddr(&A), gaddr(&B), gaddr(&D)}).sp);
    for (Transform* t : {&M, &A, &B, &D}) f_0036f3c0(gaddr(t), 0, 0, 0, sp);
    return ret(a);
}
