// Particle effects: definitions written as record packages load into the expected emitter entries,
// shapes and styles (scaled where the scale applies, tracks and appearance built); emitters the
// effect cannot run and tracks without their values are refused; and an effect mesh with a seeded
// generator writes the hand-computed quads into its shared vertex buffer over a few frames.
#include <algorithm>
#include <cmath>
#include <functional>

#include "game/docs/record_types.h"
#include "game/render/render3d_types.h"
#include "game/scene/counted_arrays.h"
#include "game/scene/particle_types.h"
#include "particle_test_doc.h"
#include "scene_test_util.h"
#include "tools/record_package_writer.h"

using namespace scenetest;
using namespace particletest;
using recpack::Field;

namespace {

// A package loaded from bytes, and the handle of one of its instances.
struct Loaded {
    SharedPtr package{0, 0};
    recpack::Bytes bytes;
    explicit Loaded(recpack::Bytes b) : bytes(std::move(b)) {
        u32 view[4] = {0, 0, 0, 0};
        f_003529ac(gaddr(view), gaddr(bytes.data()), u32(bytes.size()), 0, sp());
        SharedPtr stream{gaddr(view), 0}, root{0, 0};
        f_0034d04c(gaddr(&root), gaddr(&stream), 0, 0, sp());
        if (root.obj) f_00343394(gaddr(&package), gaddr(&root), 0, 0, sp());
        shared_release(root, sp());
    }
    ~Loaded() { shared_release(package, sp()); }
    RecordHandle handle(u32 index) {
        RecordHandle h{};
        f_00342608(gaddr(&h), package.obj, 0, 0, sp());
        const auto& p = ref<RecordPackage>(package.obj);
        h.instance = ref<u32>(p.instances.begin + 4 * (index - 1));
        return h;
    }
    void drop(RecordHandle& h) {
        SharedPtr s{h.package, h.ctrl};
        shared_release(s, sp());
    }
};

// The definition built from the effect record at `index` (one reference held), or 0.
u32 build(Loaded& doc, u32 index, float scale) {
    RecordHandle h = doc.handle(index);
    const u32 d = lo32(f_00330b4c(gaddr(&h), fbits(scale), 0, 0, sp()));
    doc.drop(h);
    scene::add_ref(d, sp());
    return d;
}

u32 entry_count(u32 d) {
    const auto& x = ref<ParticleEffectDef>(d);
    return (x.entries_end - x.entries_begin) / sizeof(EmitterEntry);
}
const EmitterEntry& entry(u32 d, u32 i) {
    return ref<EmitterEntry>(ref<ParticleEffectDef>(d).entries_begin + i * sizeof(EmitterEntry));
}

std::vector<float> key_values(u32 seq, s32 key) {
    const auto& k = ref<KeyframeSequence>(seq);
    std::vector<float> out;
    for (s32 i = 0; i < k.component_count; i++)
        out.push_back(ref<float>(k.values + 4 * u32(key * k.component_count + i)));
    return out;
}

class Particles : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(Particles, DefinitionLoadsIntoEffectRecords) {
    EffectDoc doc;
    const u32 colour1 = doc.track(C_COLOUR, {doc.key(0, {1, 0.5f, 0, 1}), doc.key(1000, {0, 0, 1, 0})});
    const u32 colour2 = doc.track(C_COLOUR, {doc.key(0, {0.25f, 0.25f, 0.25f, 0.25f})}, false);
    const u32 rect = doc.track(C_RECT, {doc.rect_key(0, {0.5f, 0, 0.5f, 0.5f, 9})});
    const u32 rot = doc.track(C_ROTATION, {doc.key(0, {0, 0, 0, 0, 30})});
    const u32 size = doc.track(C_SIZE_PAIR, {doc.key(500, {0, 0, 0, 0, 0, 1.0f, 2.0f})});
    const u32 shape = doc.shape();
    const u32 style = doc.style({colour1, colour2, rect, rot, size});
    doc.effect({doc.emitter(1, 20, {shape}, {style})});
    Loaded pkg(recpack::write(doc.p));
    ASSERT_NE(pkg.package.obj, 0u);
    const u32 d = build(pkg, u32(doc.p.instances.size()), 2.0f);
    ASSERT_EQ(entry_count(d), 1u);
    const EmitterEntry& e = entry(d, 0);
    EXPECT_EQ(e.particle_count, 20u);
    EXPECT_EQ(e.kind, 1u);
    EXPECT_EQ(refs(e.style), 1);
    EXPECT_EQ(refs(e.shape), 1);

    // The shape: speeds and acceleration scaled, the cone from the second pair, burst truncated.
    const auto& s = ref<EmitterShape>(e.shape);
    EXPECT_FLOAT_EQ(s.emission_rate, 2.0f);
    EXPECT_FLOAT_EQ(s.speed_base, 6.0f);
    EXPECT_FLOAT_EQ(s.cone_angle_base, 0.0f);
    EXPECT_FLOAT_EQ(s.cone_angle_variance, 0.0f);
    ASSERT_NE(s.acceleration, 0u);
    EXPECT_EQ(ref<u32>(s.acceleration), 3u);
    EXPECT_FLOAT_EQ(ref<float>(s.acceleration + 8), -20.0f);
    EXPECT_FLOAT_EQ(ref<float>(s.acceleration + 12), 2.0f);
    EXPECT_EQ(s.initial_burst, 3u);

    // The style: lifetime in clock units, fade speed scaled, tracks by kind.
    const auto& y = ref<ParticleStyle>(e.style);
    EXPECT_FLOAT_EQ(y.lifetime_base, 1000.0f);
    EXPECT_EQ(y.relative_time, 1);
    EXPECT_EQ(y.speed_fade_mode, 2u);
    EXPECT_FLOAT_EQ(y.fade_speed, 8.0f);
    EXPECT_FLOAT_EQ(y.rotation_speed_variance, 0.25f);
    ASSERT_NE(y.colour_track, 0u);
    ASSERT_NE(y.second_colour_track, 0u);
    EXPECT_EQ(ref<KeyframeSequence>(y.colour_track).keyframe_count, 2);
    EXPECT_EQ(ref<KeyframeSequence>(y.colour_track).interpolation, INTERPOLATION_LINEAR);
    EXPECT_EQ(ref<KeyframeSequence>(y.second_colour_track).interpolation, INTERPOLATION_STEP);
    EXPECT_EQ(key_values(y.colour_track, 1), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(key_values(y.rectangle_track, 0), (std::vector<float>{0.5f, 0, 0.5f, 0.5f}));
    EXPECT_EQ(key_values(y.rotation_track, 0), (std::vector<float>{-30.0f}));
    EXPECT_EQ(key_values(y.size_track, 0), (std::vector<float>{2.0f, 4.0f}));
    EXPECT_EQ(ref<s32>(ref<KeyframeSequence>(y.size_track).times), 500);

    // The appearance: blending, depth switches, offset scaled, layer, no fog.
    ASSERT_NE(y.appearance, 0u);
    const auto& app = ref<Appearance>(y.appearance);
    EXPECT_EQ(app.base.layer, 3);
    ASSERT_NE(app.base.compositing_mode, 0u);
    const auto& cm = ref<CompositingMode>(app.base.compositing_mode);
    EXPECT_EQ(cm.blending, 65);
    EXPECT_NEAR(asf(lo32(f_00361f40(app.base.compositing_mode, 0, 0, 0, sp()))), 3.0f, 1e-3);
    ASSERT_NE(app.fog, 0u);
    EXPECT_EQ(ref<Fog>(app.fog).mode, -1);
    drop(d);
}

TEST_F(Particles, EmittersAndTracksWithoutUsableDataAreRefused) {
    // Each case: one emitter entry that must be left out, or a part of it that must be.
    struct Case {
        const char* name;
        std::function<void(EffectDoc&)> make;
        u32 entries;
        bool rectangle, acceleration;
    };
    const std::vector<Case> cases = {
        {"kind without particle class",
         [](EffectDoc& d) { d.effect({d.emitter(3, 4, {d.shape()}, {d.style({})})}); }, 0, false, false},
        {"kind past the classes",
         [](EffectDoc& d) { d.effect({d.emitter(9, 4, {d.shape()}, {d.style({})})}); }, 0, false, false},
        {"no shape record", [](EffectDoc& d) { d.effect({d.emitter(0, 4, {}, {d.style({})})}); }, 0, false,
         false},
        {"no style record", [](EffectDoc& d) { d.effect({d.emitter(0, 4, {d.shape()}, {})}); }, 0, false,
         false},
        {"style array of another type",
         [](EffectDoc& d) { d.effect({d.emitter(0, 4, {d.shape()}, {d.shape()})}); }, 0, false, false},
        {"too many particles",
         [](EffectDoc& d) { d.effect({d.emitter(0, 0x40000001u, {d.shape()}, {d.style({})})}); }, 0, false,
         false},
        {"rectangle of three values",
         [](EffectDoc& d) {
             const u32 t = d.track(C_RECT, {d.rect_key(0, {0, 0, 1, 1}), d.rect_key(9, {0, 0, 1})});
             d.effect({d.emitter(0, 4, {d.shape(2)}, {d.style({t})})});
         },
         1, false, false},
        {"rectangle of four values",
         [](EffectDoc& d) {
             d.effect(
                 {d.emitter(2, 4, {d.shape()}, {d.style({d.track(C_RECT, {d.rect_key(0, {0, 0, 1, 1})})})})});
         },
         1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectDoc doc;
        c.make(doc);
        Loaded pkg(recpack::write(doc.p));
        ASSERT_NE(pkg.package.obj, 0u);
        const u32 d = build(pkg, doc.p.roots[0].instance, 1.0f);
        ASSERT_NE(d, 0u);
        ASSERT_EQ(entry_count(d), c.entries);
        if (c.entries) {
            const auto& y = ref<ParticleStyle>(entry(d, 0).style);
            EXPECT_EQ(y.rectangle_track != 0, c.rectangle);
            EXPECT_EQ(ref<EmitterShape>(entry(d, 0).shape).acceleration != 0, c.acceleration);
        }
        drop(d);
    }
}

// ---- quads of a running effect ----

// The generator's sequence, computed here: 48-bit state, multiplier 0x5DEECE66D, addend 11,
// results from the top 24 bits.
struct Lcg {
    uint64_t state;
    float next() {
        state = (state * 0x5DEECE66Dull + 11) & 0xFFFFFFFFFFFFull;
        return float(uint32_t(state >> 24)) / 16777216.0f;
    }
};

struct Quad {
    float pos[16];
    float uv[8];
    u8 colour[16];
};

Quad quad_at(u32 vb, u32 first_vertex) {
    Quad q{};
    const auto& v = ref<VertexBuffer>(vb);
    const auto& positions = ref<VertexArray>(v.positions);
    for (u32 i = 0; i < 16; i++)
        q.pos[i] = ref<float>(positions.data + u32(positions.offset) + 4 * (4 * first_vertex + i));
    const auto& colours = ref<VertexArray>(v.colours);
    for (u32 i = 0; i < 16; i++)
        q.colour[i] = ref<u8>(colours.data + u32(colours.offset) + 4 * first_vertex + i);
    const u32 coords = lo32(f_0036e22c(vb, 0, 0, 0, sp()));
    const auto& uv = ref<VertexArray>(coords);
    for (u32 i = 0; i < 8; i++) q.uv[i] = ref<float>(uv.data + u32(uv.offset) + 4 * (2 * first_vertex + i));
    return q;
}

// The four corners of a default-size (0.5) unrotated quad around a centre.
std::vector<float> corners_around(float x, float y, float z) {
    return {x + 0.5f, y + 0.5f, z, 1, x + 0.5f, y - 0.5f, z, 1,
            x - 0.5f, y + 0.5f, z, 1, x - 0.5f, y - 0.5f, z, 1};
}

TEST_F(Particles, EffectWritesSeededQuadsIntoTheSharedVertexBuffer) {
    // One camera-facing emitter of 3 slots: rate 2 per second (one particle every 500 ms), speed 3
    // straight up, lifetime 1000 ms, no tracks, no acceleration (two values only).
    EffectDoc doc;
    doc.effect({doc.emitter(0, 3, {doc.shape(2)}, {doc.style({}, 0)})});
    Loaded pkg(recpack::write(doc.p));
    const u32 d = build(pkg, doc.p.roots[0].instance, 1.0f);
    ASSERT_EQ(entry_count(d), 1u);
    const u32 mesh = held(f_0032d658(d, 0, 0, 0, sp()));
    drop(d);
    const auto& fxm = ref<ParticleEffectMesh>(mesh);
    ASSERT_EQ(fxm.emitter_count, 1u);
    const u32 emitter = ref<u32>(fxm.emitters);
    auto& gen = ref<RandomGenerator>(ref<ParticleEmitter>(emitter).generator);
    gen.state_low = 0x1234ABCDu;
    gen.state_high = 0x330Eu;
    Lcg lcg{(uint64_t(0x330Eu) << 32) | 0x1234ABCDu};
    const u32 vb = fxm.base.vertex_buffer;
    ASSERT_NE(vb, 0u);
    EXPECT_EQ(ref<VertexBuffer>(vb).vertex_count, 12);
    const u32 buffer = ref<ParticleEmitter>(emitter).buffer;
    const u32 ib = ref<ParticleBuffer>(buffer).index_buffer;
    ASSERT_NE(ib, 0u);
    LocalTransform camera;

    auto step = [&](s32 time) {
        f_0032c9c8(mesh, u32(time), 0, 0, sp());
        f_0032cd74(mesh, camera.addr(), 0, 0, sp());
    };
    // Frame at 0: the first update only starts the clocks: the budget is 0 < 500.
    step(0);
    EXPECT_EQ(ref<IndexBuffer>(ib).primitive_count, 0);
    // Frame at 500: one interval has passed; slot 0 is born. Seven draws for the spawn (lifetime,
    // three for the velocity, angle, rotation factor... with no radius no position draws), then
    // the birth time between the last update (0) and now.
    step(500);
    for (int i = 0; i < 6; i++) lcg.next();
    const float r0 = lcg.next();
    const float birth0 = (1.0f - r0) * 500.0f + r0 * 0.0f;
    const float age0 = 500.0f - birth0;
    EXPECT_EQ(ref<IndexBuffer>(ib).primitive_count, 2);
    Quad q = quad_at(vb, 0);
    const std::vector<float> want0 = corners_around(0, 3.0f * (age0 * 0.001f), 0);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(q.pos[i], want0[i], 1e-4) << i;
    const float default_uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(q.uv[i], default_uv[i]);
    for (int i = 0; i < 16; i++) EXPECT_EQ(q.colour[i], 255);

    // Frame at 1000: slot 0 moved on (still alive: its age is at most its lifetime); slot 1 born.
    step(1000);
    for (int i = 0; i < 6; i++) lcg.next();
    const float r1 = lcg.next();
    const float birth1 = (1.0f - r1) * 1000.0f + r1 * 500.0f;
    EXPECT_EQ(ref<IndexBuffer>(ib).primitive_count, 4);
    q = quad_at(vb, 0);
    const std::vector<float> moved0 = corners_around(0, 3.0f * ((1000.0f - birth0) * 0.001f), 0);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(q.pos[i], moved0[i], 1e-4) << i;
    q = quad_at(vb, 4);
    const std::vector<float> want1 = corners_around(0, 3.0f * ((1000.0f - birth1) * 0.001f), 0);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(q.pos[i], want1[i], 1e-4) << i;

    // Frame at 1600: slot 0 has outlived its 1000 ms and is killed; slot 1 is drawn first now.
    step(1600);
    EXPECT_EQ(ref<u8>(ref<ParticleBuffer>(buffer).alive), 0);
    EXPECT_EQ(f_003312a0(buffer, 0, 0, 0, sp()) & 0xFF, 1u);
    drop(mesh);
}

// An effect of one camera-facing emitter from a document, with its generator seeded.
struct RunningEffect {
    u32 mesh = 0, emitter = 0, buffer = 0, vb = 0;
    LocalTransform camera;
    explicit RunningEffect(EffectDoc& doc) {
        Loaded pkg(recpack::write(doc.p));
        const u32 d = build(pkg, doc.p.roots[0].instance, 1.0f);
        mesh = held(f_0032d658(d, 0, 0, 0, sp()));
        drop(d);
        emitter = ref<u32>(ref<ParticleEffectMesh>(mesh).emitters);
        buffer = ref<ParticleEmitter>(emitter).buffer;
        vb = ref<ParticleEffectMesh>(mesh).base.vertex_buffer;
        auto& gen = ref<RandomGenerator>(ref<ParticleEmitter>(emitter).generator);
        gen.state_low = 0x9E3779B9u;
        gen.state_high = 0x1234u;
    }
    ~RunningEffect() { drop(mesh); }
    void step(s32 time) {
        f_0032c9c8(mesh, u32(time), 0, 0, sp());
        f_0032cd74(mesh, camera.addr(), 0, 0, sp());
    }
    bool alive(u32 j) const { return ref<u8>(ref<ParticleBuffer>(buffer).alive + j) != 0; }
    bool active() const { return (lo32(f_003312a0(buffer, 0, 0, 0, sp())) & 0xFF) != 0; }
    s32 primitives() const {
        return ref<IndexBuffer>(ref<ParticleBuffer>(buffer).index_buffer).primitive_count;
    }
};

TEST_F(Particles, OneShotEmitterUsesEachSlotOnceUntilRestarted) {
    // Two slots, one particle per 500 ms, lifetimes of 1000 ms.
    EffectDoc doc;
    doc.effect({doc.emitter(0, 2, {doc.shape(2, 1, 2.0f, 0.0f)}, {doc.style({}, 0)})});
    RunningEffect fx(doc);
    fx.step(0);
    EXPECT_FALSE(fx.alive(0));
    fx.step(500);
    EXPECT_TRUE(fx.alive(0));
    EXPECT_FALSE(fx.alive(1));
    fx.step(1000);
    EXPECT_TRUE(fx.alive(1));
    EXPECT_EQ(ref<ParticleBuffer>(fx.buffer).emitted, 2);
    fx.step(1600);  // slot 0 (born by 500) has died and is not used again
    EXPECT_FALSE(fx.alive(0));
    EXPECT_TRUE(fx.active());
    fx.step(2100);
    fx.step(2600);
    EXPECT_FALSE(fx.alive(0));
    EXPECT_FALSE(fx.alive(1));
    EXPECT_FALSE(fx.active());
    EXPECT_EQ(fx.primitives(), 0);

    f_0032c4d0(fx.emitter, 0, 0, 0, sp());
    EXPECT_TRUE(fx.active());
    fx.step(3000);
    fx.step(3500);
    EXPECT_TRUE(fx.alive(0));
    EXPECT_FALSE(fx.alive(1));
}

// A steady emitter keeps its pace however long it runs: one particle per 500 ms, each living
// about a second, on three slots, stepped every 100 ms for 200 seconds. Every ten seconds after
// the first has the same number of births as the rate gives (the emission clock neither stops nor
// runs ahead), no slot is ever born twice within one step, and the live count stays within the
// slots.
TEST_F(Particles, ASteadyEmitterKeepsItsRateOverThousandsOfSteps) {
    EffectDoc doc;
    doc.effect({doc.emitter(0, 3, {doc.shape(2)}, {doc.style({}, 0)})});
    RunningEffect fx(doc);
    const auto& b = ref<ParticleBuffer>(fx.buffer);
    ASSERT_EQ(b.count, 3u);
    std::vector<float> births(3, -1.0f);
    std::vector<u32> per_window;
    u32 window = 0, most_alive = 0;
    for (s32 t = 0; t <= 200000; t += 100) {
        fx.step(t);
        u32 alive = 0;
        for (u32 j = 0; j < 3; j++) {
            if (!fx.alive(j)) continue;
            alive++;
            const float born = ref<float>(b.birth_time + 4 * j);
            if (born != births[j]) {
                births[j] = born;
                window++;
                EXPECT_LE(born, float(t)) << "born in the future at " << t;
                EXPECT_GE(born, float(t - 100)) << "born before the last step at " << t;
            }
        }
        most_alive = std::max(most_alive, alive);
        if (t > 0 && t % 10000 == 0) {
            per_window.push_back(window);
            window = 0;
        }
    }
    ASSERT_EQ(per_window.size(), 20u);
    for (size_t k = 1; k < per_window.size(); k++)
        EXPECT_EQ(per_window[k], 20u) << "births in the ten seconds up to " << (k + 1) * 10 << " s";
    EXPECT_LE(most_alive, 3u);
    EXPECT_GE(most_alive, 2u);
}

// A running effect in a scene is driven by the scene itself: animating it at a world time gives
// its emitters that time, and the render traversal entering it (the camera hook every node gets)
// steps them, so an effect that nobody steps by hand still writes its particles where it is drawn.
TEST_F(Particles, AnimateAndTheRenderTraversalRunAnEffectInTheScene) {
    EffectDoc doc;
    doc.effect({doc.emitter(0, 2, {doc.shape(2, 1, 2.0f, 0.0f)}, {doc.style({}, 0)})});
    RunningEffect fx(doc);
    const u32 group = new_group();
    f_0036280c(group, fx.mesh, 0, 0, sp());
    const u32 renderer = held(f_00385040(scene::allocate_object(sizeof(SceneRenderer), sp()), 0, 0, 0, sp()));
    const u32 queue = renderer + offsetof(SceneRenderer, queue);
    auto frame = [&](u32 time) {
        f_00368574(fx.mesh, time, 0, 0, sp());
        f_00386920(renderer, queue, group, 0, StackArgs(sp(), {~0u}).sp);
        ref<SceneRenderer>(renderer).queue.end = ref<SceneRenderer>(renderer).queue.begin;
    };
    frame(0);
    EXPECT_EQ(ref<ParticleEffectMesh>(fx.mesh).world_time, 0);
    EXPECT_FALSE(fx.alive(0));
    frame(500);
    EXPECT_EQ(ref<ParticleEffectMesh>(fx.mesh).world_time, 500);
    EXPECT_TRUE(fx.alive(0)) << "the first slot is born at 500 ms";
    EXPECT_EQ(fx.primitives(), 2);
    frame(1000);
    EXPECT_TRUE(fx.alive(1));
    EXPECT_EQ(fx.primitives(), 4);
    // A new world matrix alone (no camera yet) leaves the particles as they are.
    LocalTransform placed;
    f_0032c9d0(fx.mesh, gaddr(placed.m()), 0, 0, sp());
    EXPECT_EQ(fx.primitives(), 4);
    drop(renderer);
    drop(group);
}

TEST_F(Particles, DepthSortedEmitterWritesNearestFirst) {
    // Particles rise at 3 per second; the camera sits below them, so the younger (lower) particle
    // is nearest and takes the first quad.
    EffectDoc doc;
    doc.effect({doc.emitter(0, 2, {doc.shape(2)}, {doc.style({}, 0, 1)})});
    RunningEffect fx(doc);
    fx.camera.m()[13] = -10.0f;
    fx.step(0);
    fx.step(500);
    fx.step(1000);
    ASSERT_TRUE(fx.alive(0) && fx.alive(1));
    EXPECT_EQ(ref<ParticleBuffer>(fx.buffer).drawn_count, 2);
    EXPECT_EQ(fx.primitives(), 4);
    const float y0 = ref<float>(ref<ParticleBuffer>(fx.buffer).current_position + 4);
    const float y1 = ref<float>(ref<ParticleBuffer>(fx.buffer).current_position + 16 + 4);
    ASSERT_GT(y0, y1);
    const Quad first = quad_at(fx.vb, 0), second = quad_at(fx.vb, 4);
    EXPECT_NEAR((first.pos[1] + first.pos[13]) / 2, y1, 1e-4);
    EXPECT_NEAR((second.pos[1] + second.pos[13]) / 2, y0, 1e-4);
}

TEST_F(Particles, EffectsReleaseEverythingTheyAllocated) {
    // Definition with tracks and acceleration, an effect mesh run for a few frames, then both
    // released: the default allocator holds no more blocks than before.
    EffectDoc doc;
    const u32 colour = doc.track(C_COLOUR, {doc.key(0, {1, 1, 1, 1})});
    const u32 rect = doc.track(C_RECT, {doc.rect_key(0, {0, 0, 1, 1})});
    doc.effect({doc.emitter(0, 4, {doc.shape()}, {doc.style({colour, rect}, 2, 1)}),
                doc.emitter(2, 2, {doc.shape(3, 1)}, {doc.style({})})});
    Loaded pkg(recpack::write(doc.p));
    CountingDefault counting;
    auto run = [&] {
        const u32 d = build(pkg, doc.p.roots[0].instance, 1.0f);
        const u32 mesh = held(f_0032d658(d, 0, 0, 0, sp()));
        drop(d);
        LocalTransform camera;
        for (s32 t : {0, 500, 1000, 1700}) {
            f_0032c9c8(mesh, u32(t), 0, 0, sp());
            f_0032cd74(mesh, camera.addr(), 0, 0, sp());
        }
        const int during = counting.live();
        drop(mesh);
        return during;
    };
    run();  // the first run also makes what lives for the whole process
    const int before = counting.live();
    EXPECT_GT(run(), before);
    EXPECT_EQ(counting.live(), before);
}

TEST_F(Particles, IndexBufferHoldsTwoTrianglesPerSlot) {
    EffectDoc doc;
    doc.effect({doc.emitter(0, 2, {doc.shape()}, {doc.style({})}),
                doc.emitter(1, 1, {doc.shape()}, {doc.style({})})});
    Loaded pkg(recpack::write(doc.p));
    const u32 d = build(pkg, doc.p.roots[0].instance, 1.0f);
    const u32 mesh = held(f_0032d658(d, 0, 0, 0, sp()));
    drop(d);
    const auto& fxm = ref<ParticleEffectMesh>(mesh);
    ASSERT_EQ(fxm.emitter_count, 2u);
    EXPECT_EQ(ref<u32>(fxm.offsets + 4), 8u);
    const u32 second = ref<ParticleEmitter>(ref<u32>(fxm.emitters + 4)).buffer;
    const auto& ib = ref<IndexBuffer>(ref<ParticleBuffer>(second).index_buffer);
    const u32 data =
        scene::counted_data(ref<ParticleBuffer>(second).index_buffer + offsetof(IndexBuffer, indices));
    ASSERT_NE(data, 0u);
    const u32 want[6] = {8, 10, 9, 9, 10, 11};
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(ref<u16>(data + 2 * i), want[i]);
    EXPECT_EQ(ib.primitive_type, PRIMITIVE_TRIANGLES);
    drop(mesh);
}

}  // namespace

namespace {

// The speed fade of a particle's size: the speed over the fade speed below it, held to 0 and 1 (and
// squared in the quadratic mode); at and above the fade speed the size is whole.
TEST_F(Particles, TheSpeedFadeIsHeldToItsBoundsAtBothEnds) {
    ParticleStyle style{};
    style.fade_speed = 8;
    ParticleBuffer buffer{};
    buffer.style = gaddr(&style);
    const struct {
        u32 mode;
        float speed, size;
    } rows[] = {
        {1, 0, 0},      {1, 0.01f, 0.5f * 0.01f / 8},
        {1, 4, 0.25f},  {1, 7.999f, 0.5f * 7.999f / 8},
        {1, 8, 0.5f},   {1, 8.001f, 0.5f},
        {1, 100, 0.5f}, {2, 4, 0.5f * 0.25f},
        {2, 8, 0.5f},   {2, 0, 0},
        {0, 0, 0.5f},   {1, std::nanf(""), 0.5f},
    };
    for (const auto& r : rows) {
        style.speed_fade_mode = r.mode;
        const float velocity[3] = {r.speed, 0, 0};
        float sx = -1, sy = -1;
        f_00332044(gaddr(&buffer), 0, fbits(0), fbits(0),
                   StackArgs(sp(), {gaddr(velocity), gaddr(&sy), gaddr(&sx)}).sp);
        EXPECT_FLOAT_EQ(sx, r.size) << "mode " << r.mode << ", speed " << r.speed;
        EXPECT_FLOAT_EQ(sy, r.size) << "mode " << r.mode << ", speed " << r.speed;
    }
}

}  // namespace
