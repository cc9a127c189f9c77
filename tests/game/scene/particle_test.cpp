// Particle effects: definitions written as record packages load into the expected emitter entries,
// shapes and styles (scaled where the scale applies, tracks and appearance built); emitters the
// effect cannot run and tracks without their values are refused; and an effect mesh with a seeded
// generator writes the hand-computed quads into its shared vertex buffer over a few frames.
#include <cmath>
#include <functional>

#include "game/docs/record_types.h"
#include "game/scene/counted_arrays.h"
#include "game/scene/particle_types.h"
#include "scene_test_util.h"
#include "tools/record_package_writer.h"

using namespace scenetest;
using recpack::Field;

namespace {

constexpr u32 K1 = recpack::KIND_VALUE, KV = recpack::KIND_VALUES, KR = recpack::KIND_REFS;
constexpr u32 TB = recpack::T_BOOL, TU = recpack::T_U32, TS = recpack::T_S32, TF = recpack::T_F32,
              TSTR = recpack::T_STRING;

// ---- a small effect document ----

// Makes instance data at least `n` bytes long (the fixed part of its class).
void pad(recpack::Data& d, u32 n) {
    if (d.bytes.size() < n) d.bytes.resize(n);
}

// Class indexes (1-based) of the effect package.
enum { C_EFFECT = 1, C_EMITTER, C_SHAPE, C_STYLE, C_COLOUR, C_RECT, C_ROTATION, C_SIZE_PAIR, C_KEY, C_RKEY };

struct EffectDoc {
    recpack::Package p;
    EffectDoc() {
        p.classes = {
            {0, 0, "Effect", 8, {{"emitters", KR, 0, 0}}},
            {0,
             0,
             "Emitter",
             24,
             {{"kind", K1, TU, 0}, {"count", K1, TU, 4}, {"shape", KR, 0, 8}, {"style", KR, 0, 16}}},
            {0,
             0,
             "EmitterShape",
             52,
             {{"rate", K1, TF, 0},
              {"radius", K1, TF, 4},
              {"speed", K1, TF, 8},
              {"speedVariance", K1, TF, 12},
              {"cone", K1, TF, 16},
              {"coneVariance", K1, TF, 20},
              {"acceleration", KV, TF, 24},
              {"spread", K1, TF, 32},
              {"spreadVariance", K1, TF, 36},
              {"oneShot", K1, TB, 40},
              {"burst", K1, TF, 44}}},
            {0,
             0,
             "ParticleStyle",
             64,
             {{"lifetime", K1, TF, 0},
              {"lifetimeVariance", K1, TF, 4},
              {"relativeTime", K1, TB, 8},
              {"depthSort", K1, TB, 9},
              {"depthWrite", K1, TB, 10},
              {"angle", K1, TF, 12},
              {"angleVariance", K1, TF, 16},
              {"fadeMode", K1, TU, 20},
              {"fadeSpeed", K1, TF, 24},
              {"spin", K1, TF, 28},
              {"blending", K1, TU, 32},
              {"depthOffset", K1, TF, 36},
              {"layer", K1, TS, 40},
              {"tracks", KR, 0, 44},
              {"texture", K1, TSTR, 52}}},
            {0, 0, "ColourTrack", 12, {{"keyframes", KR, 0, 0}, {"interpolate", K1, TB, 8}}},
            {0, 0, "RectangleTrack", 12, {{"keyframes", KR, 0, 0}, {"interpolate", K1, TB, 8}}},
            {0, 0, "RotationTrack", 12, {{"keyframes", KR, 0, 0}, {"interpolate", K1, TB, 8}}},
            {0, 0, "SizePairTrack", 12, {{"keyframes", KR, 0, 0}, {"interpolate", K1, TB, 8}}},
            {0,
             0,
             "Key",
             32,
             {{"time", K1, TU, 0},
              {"red", K1, TF, 4},
              {"green", K1, TF, 8},
              {"blue", K1, TF, 12},
              {"alpha", K1, TF, 16},
              {"value", K1, TF, 20},
              {"width", K1, TF, 24},
              {"height", K1, TF, 28}}},
            {0, 0, "RectKey", 12, {{"time", K1, TU, 0}, {"rectangle", KV, TF, 4}}},
        };
    }
    // Adds an instance, returning its 1-based index.
    u32 add(u32 cls, recpack::Data d) {
        p.instances.push_back({cls, 0, d});
        return u32(p.instances.size());
    }
    // A reference list at `offset` of `d` whose entries follow the fixed part at `relative`.
    static void refs(recpack::Data& d, u32 offset, u32 fixed, u32 relative, std::vector<u32> to) {
        d.array(offset, relative, u32(to.size()));
        for (size_t i = 0; i < to.size(); i++) d.u32(fixed + relative + 4 * u32(i), to[i]);
    }
    u32 shape(float accel_count = 3, float one_shot = 0, float rate = 2.0f) {
        recpack::Data d;
        d.f32(0, rate);
        d.f32(4, 0.0f);
        d.f32(8, 3.0f);
        d.f32(12, 0.0f);
        d.f32(16, 40.0f);  // replaced by the spread pair
        d.f32(20, 5.0f);
        d.f32(32, 0.0f);
        d.f32(36, 0.0f);
        d.u8(40, u8(one_shot));
        d.f32(44, 3.7f);
        const u32 n = u32(accel_count);
        d.array(24, 0, n);
        const float acc[3] = {0.0f, -10.0f, 1.0f};
        for (u32 i = 0; i < n; i++) d.f32(52 + 4 * i, acc[i % 3]);
        pad(d, 52);
        return add(C_SHAPE, d);
    }
    u32 key(u32 time, std::vector<float> values) {
        recpack::Data d;
        d.u32(0, time);
        for (size_t i = 0; i < values.size() && i < 7; i++) d.f32(4 + 4 * u32(i), values[i]);
        pad(d, 32);
        return add(C_KEY, d);
    }
    u32 rect_key(u32 time, std::vector<float> values) {
        recpack::Data d;
        d.u32(0, time);
        d.array(4, 0, u32(values.size()));
        for (size_t i = 0; i < values.size(); i++) d.f32(12 + 4 * u32(i), values[i]);
        pad(d, 12);
        return add(C_RKEY, d);
    }
    u32 track(u32 cls, std::vector<u32> keys, bool interpolate = true) {
        recpack::Data d;
        refs(d, 0, 12, 0, keys);
        d.u8(8, interpolate ? 1 : 0);
        pad(d, 12);
        return add(cls, d);
    }
    u32 style(std::vector<u32> tracks, u32 fade_mode = 2) {
        recpack::Data d;
        d.f32(0, 1.0f);
        d.f32(4, 0.0f);
        d.u8(8, 1);
        d.u8(9, 0);
        d.u8(10, 1);
        d.f32(12, 0.0f);
        d.f32(16, 0.0f);
        d.u32(20, fade_mode);
        d.f32(24, 4.0f);
        d.f32(28, 0.25f);
        d.u32(32, 65);
        d.f32(36, 1.5f);
        d.s32(40, 3);
        refs(d, 44, 64, 0, tracks);
        d.u32(52, 0);
        pad(d, 64);
        return add(C_STYLE, d);
    }
    u32 emitter(u32 kind, u32 count, std::vector<u32> shapes, std::vector<u32> styles) {
        recpack::Data d;
        d.u32(0, kind);
        d.u32(4, count);
        refs(d, 8, 24, 0, shapes);
        refs(d, 16, 24, 4 * u32(shapes.size()), styles);
        pad(d, 24);
        return add(C_EMITTER, d);
    }
    u32 effect(std::vector<u32> emitters) {
        recpack::Data d;
        refs(d, 0, 8, 0, emitters);
        pad(d, 8);
        const u32 i = add(C_EFFECT, d);
        p.roots = {{"effect", i}};
        return i;
    }
};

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
