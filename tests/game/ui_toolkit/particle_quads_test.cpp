// Particle quads: what the per-particle operation hands to the particle's own size, orientation
// and corner operations and what it writes into the vertex buffer (positions, colours from one or
// two colour sequences or the static table, texture rectangles); and the merge of two index
// buffers (indices in order, the cases that cannot be merged).
#include <gtest/gtest.h>

#include <vector>

#include "../core/kernel_test_util.h"
#include "../scene/scene_test_util.h"
#include "game/scene/counted_arrays.h"
#include "game/scene/particle_types.h"

using namespace scenetest;

namespace {

class ParticleQuads : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// The reference taken here belongs to the caller and has to be dropped, as ~Fixture does. `type`
// is the component storage type; the readers below rely on 4 bytes a component for COMPONENT_FLOAT
// and 1 for COMPONENT_BYTE.
u32 new_array(s32 vertices, s32 components, s32 type) {
    const u32 a = scene::allocate_object(sizeof(VertexArray), sp());
    f_0036e0d0(a, u32(vertices), u32(components), u32(type), sp());
    scene::add_ref(a, sp());
    return a;
}
// A one-key sequence of four components.
u32 constant_sequence(std::initializer_list<float> v) {
    const u32 k = new_sequence(1, 4, INTERPOLATION_STEP);
    set_key(k, 0, 0, v);
    // Runs after the key is written. The two indices after the sequence go up to its last key: 0,
    // 0 here for one key, 0, 1 for the two-key ramp further down. With a single stepped key the
    // sampled value does not depend on the age a test passes.
    f_00364d68(k, 0, 0, 0, sp());
    return k;
}

struct Fixture {
    u32 vb, positions, colours, coords;
    // Zero-initialised, so a fresh fixture has no colour or rectangle track and relative_time is
    // off. A test switches each feature on by storing a sequence here; the fixture takes no
    // reference, so the test drops its sequences itself.
    alignas(8) ParticleStyle style{};
    ktest::FakeObject particle{"particle"};
    std::vector<ktest::Call> calls;
    Fixture() {
        vb = held(f_0036e820(0, 0, 0, 0, sp()));
        // Twelve vertices are three quads. write() fills vertices 4 + 1 * 4 = 8 to 11, the last
        // four, so the quad ends exactly at the end of each array.
        positions = new_array(12, 3, COMPONENT_FLOAT);
        colours = new_array(12, 4, COMPONENT_BYTE);
        coords = new_array(12, 2, COMPONENT_FLOAT);
        // A zero bias and a factor of 1.0 let the stored floats be compared directly with the
        // corner values.
        float bias[3] = {0, 0, 0};
        f_0036ea98(vb, positions, fbits(1.0f), 0, StackArgs(sp(), {gaddr(bias)}).sp);
        f_0036e8d8(vb, colours, 0, 0, sp());
        f_0036ebd8(vb, 0, coords, fbits(1.0f), StackArgs(sp(), {0u}).sp);
        particle.words[2] = gaddr(&style);  // +12: the effect definition
        // Stands in for the particle's own operations. The size results go out through two
        // addresses on the stack, the twelve corner floats to the address in b; other slots,
        // orientation among them, write nothing and return 0. The corner values 0.5 to 11.5 all
        // differ, so a swapped or skipped component shows. The hook captures `this` and the
        // particle holds the address of style, so a Fixture must not be copied or moved.
        particle.hook = [this](u32 slot, u32 a, u32 b, u32 c, u32 s) -> u64 {
            if (slot == PB_SLOT_SIZE) {
                ref<float>(stack_arg(s, 1)) = 2.0f;  // size y
                ref<float>(stack_arg(s, 2)) = 3.0f;  // size x
            } else if (slot == PB_SLOT_CORNERS) {
                for (u32 i = 0; i < 12; i++) ref<float>(b + 4 * i) = float(i) + 0.5f;
            }
            return 0;
        };
    }
    ~Fixture() {
        for (u32 o : {positions, colours, coords, vb}) drop(o);
    }
    // Writes particle 7 as quad 1 after the first vertex 4; the stack words carry recognisable values.
    void write(float age, float relative) {
        // Without this, calls_of would also return the calls of an earlier write, and the checks
        // for exactly one call would fail.
        ktest::clear_calls();
        // Register arguments: quad 1, particle 7, first vertex 4. Of the stack words the tests
        // follow 0x1001, which must reach the corner operation, and 0x1002, which must reach the
        // size operation; they are markers, not addresses of data. Age and relative age travel as
        // float bits.
        f_0037ed90(particle.addr(), 1, 7, 4,
                   StackArgs(sp(), {vb, 0x1001, 0x1002, fbits(age), fbits(relative), 0x1005, 0x1006}).sp);
    }
    // n values of an array from vertex `first` on, read from its storage.
    static u32 at(u32 array, u32 first, u32 element) {
        // `element` is the size of one component in bytes and the vertices are taken as tightly
        // packed. Vertex 8 lies 8 * 3 * 4 = 96 bytes in for the positions, 8 * 4 * 1 = 32 for the
        // colours and 8 * 2 * 4 = 64 for the coordinates, each after the array's own offset.
        const auto& v = ref<VertexArray>(array);
        return v.data + u32(v.offset) + first * u32(v.component_count) * element;
    }
    // n counts components, not vertices: a quad is 12 floats of positions but 8 of coordinates.
    std::vector<float> floats(u32 array, u32 first, u32 n) {
        const float* p = ptr<float>(at(array, first, 4));
        return std::vector<float>(p, p + n);
    }
    // Sixteen bytes are the four colour components of one quad's four vertices.
    std::vector<u8> bytes(u32 first) {
        const u8* p = ptr<u8>(at(colours, first, 1));
        return std::vector<u8>(p, p + 16);
    }
};

TEST_F(ParticleQuads, TheQuadComesFromTheParticlesOperationsAndSequences) {
    Fixture f;
    const u32 red = constant_sequence({1, 0, 0, 1}), blue = constant_sequence({0, 0, 1, 0.5f});
    const u32 rect = constant_sequence({0.25f, 0.5f, 0.5f, 0.25f});
    f.style.colour_track = red;
    f.style.second_colour_track = blue;
    f.style.rectangle_track = rect;
    // Vertex 7 is the last one before the quad. Filling it with -9 exposes a write that starts too
    // early.
    float* before = ptr<float>(Fixture::at(f.positions, 7, 4));
    for (int i = 0; i < 3; i++) before[i] = -9.0f;
    f.write(40.0f, 0.5f);

    const auto size = ktest::calls_of(f.particle.addr(), PB_SLOT_SIZE);
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0].a, 7u) << "the particle index";
    EXPECT_EQ(asf(size[0].b), 40.0f);
    EXPECT_EQ(asf(size[0].c), 0.5f);
    EXPECT_EQ(size[0].d, 0x1002u) << "the velocity first on the stack";
    const auto orient = ktest::calls_of(f.particle.addr(), PB_SLOT_ORIENTATION);
    ASSERT_EQ(orient.size(), 1u);
    EXPECT_EQ(orient[0].a, 7u);
    const auto corners = ktest::calls_of(f.particle.addr(), PB_SLOT_CORNERS);
    ASSERT_EQ(corners.size(), 1u);
    EXPECT_EQ(corners[0].a, 0x1001u) << "the corners around the position";

    // Vertices 8 to 11 (first vertex 4, quad 1): the corners, two colours alternating, the
    // texture rectangle's corners.
    std::vector<float> want_pos;
    for (u32 i = 0; i < 12; i++) want_pos.push_back(float(i) + 0.5f);
    EXPECT_EQ(f.floats(f.positions, 8, 12), want_pos);
    // Components are scaled by 255 and cut, not rounded: the alpha of 0.5 gives 127.5 and is
    // stored as 127.
    const std::vector<u8> second = {0, 0, 255, 127}, first = {255, 0, 0, 255};
    std::vector<u8> want_colours;
    // The conditional names one of the two vectors and makes no copy, so begin and end belong to
    // the same object.
    for (int v = 0; v < 4; v++)
        want_colours.insert(want_colours.end(), (v % 2 == 0 ? second : first).begin(),
                            (v % 2 == 0 ? second : first).end());
    EXPECT_EQ(f.bytes(8), want_colours) << "vertices 0 and 2 take the second colour";
    // The rectangle is x, y, width, height: x runs from 0.25 to 0.25 + 0.5 = 0.75 and y from 0.5
    // to 0.5 + 0.25 = 0.75. The corners come row by row, x changing first.
    EXPECT_EQ(f.floats(f.coords, 8, 8),
              (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f, 0.25f, 0.75f, 0.75f, 0.75f}));
    EXPECT_EQ(f.floats(f.positions, 7, 3), (std::vector<float>{-9, -9, -9}))
        << "the vertex before is untouched";
    for (u32 k : {red, blue, rect}) drop(k);
}

TEST_F(ParticleQuads, WithoutSequencesTheStaticTablesAndTheRelativeAgeSamples) {
    Fixture f;
    // The style is still all zero here, so neither colours nor coordinates have a sequence to
    // sample.
    f.write(10.0f, 0.25f);
    EXPECT_EQ(f.bytes(8), std::vector<u8>(16, 255)) << "the static colour table";
    EXPECT_EQ(f.floats(f.coords, 8, 8), (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));

    // One colour sequence only: all four vertices take it; sampled at the age, or at the scaled
    // relative age when the definition says so.
    const u32 ramp = new_sequence(2, 4, INTERPOLATION_LINEAR);
    // The ramp rises from 0 at time 0 to 1 at time 1000, so a stored byte tells which time was
    // sampled. Age 100 gives 0.1, stored as 25; the relative age 0.5 lands halfway up and gives
    // 127. Both writes pass the same ages, so only relative_time can cause the change.
    set_key(ramp, 0, 0, {0, 0, 0, 0});
    set_key(ramp, 1, 1000, {1, 1, 1, 1});
    f_00364d68(ramp, 0, 1, 0, sp());
    f.style.colour_track = ramp;
    f.write(100.0f, 0.5f);
    EXPECT_EQ(f.bytes(8), std::vector<u8>(16, u8(arm_f2iz(0.1f * 255.0f))));
    f.style.relative_time = 1;
    f.write(100.0f, 0.5f);
    EXPECT_EQ(f.bytes(8), std::vector<u8>(16, u8(arm_f2iz(0.5f * 255.0f))));
    drop(ramp);
}

// Builds a triangle list: the size of `indices` should be a multiple of 3, since the primitive
// count is size / 3. The values go in as 32-bit words but indices_of reads them back as 16-bit
// ones, so they have to fit in 16 bits.
u32 index_buffer(std::vector<u32> indices, s32 type = 8) {
    CountedArray ints{};
    f_0010d0b0(gaddr(&ints), u32(indices.size()), 0, 0, sp());
    for (size_t i = 0; i < indices.size(); i++)
        ref<u32>(scene::counted_data(gaddr(&ints)) + 4 * u32(i)) = indices[i];
    const u32 b = scene::allocate_object(sizeof(IndexBuffer), sp());
    f_00364b5c(b, u32(type), u32(indices.size() / 3), gaddr(&ints), sp());
    scene::add_ref(b, sp());
    // The buffer has been built from the temporary array by now; this call on the array's first
    // virtual operation must not move before the construction.
    vcall(gaddr(&ints), 0, 0, 0, 0, sp());
    return b;
}
std::vector<u32> indices_of(u32 b) {
    std::vector<u32> out;
    const auto& ib = ref<IndexBuffer>(b);
    const u32 data = scene::counted_data(b + offsetof(IndexBuffer, indices));
    for (s32 i = 0; i < ib.indices.count; i++) out.push_back(ref<u16>(data + 2 * u32(i)));
    return out;
}

TEST_F(ParticleQuads, IndexBuffersOverTheSameVerticesMergeInOrder) {
    const u32 a = index_buffer({0, 1, 2, 2, 1, 3}), b = index_buffer({7, 8, 9});
    u32 merged = 0;
    // The function takes the addresses of the variables that hold the buffers, not the buffers,
    // and writes its result through the first one. The second buffer's 7, 8, 9 must not be shifted
    // by the first's vertex count, because both index the same vertices.
    f_0037eb94(gaddr(&merged), gaddr(&a), gaddr(&b), 0, sp());
    ASSERT_NE(merged, 0u);
    EXPECT_EQ(indices_of(merged), (std::vector<u32>{0, 1, 2, 2, 1, 3, 7, 8, 9}))
        << "the second's unchanged after the first's";
    EXPECT_EQ(ref<IndexBuffer>(merged).primitive_count, 3);
    EXPECT_EQ(ref<IndexBuffer>(merged).primitive_type, 8);
    EXPECT_EQ(refs(merged), 1) << "one reference, for the result";
    EXPECT_EQ(indices_of(b), (std::vector<u32>{7, 8, 9}));

    const u32 other = index_buffer({4, 5, 6}, 9);
    // A non-zero start value proves that the refusal writes 0 and does not just leave the result
    // alone.
    u32 none = 0x1234;
    f_0037eb94(gaddr(&none), gaddr(&a), gaddr(&other), 0, sp());
    EXPECT_EQ(none, 0u) << "another primitive type is never merged";
    for (u32 o : {a, b, other, merged}) drop(o);
}

}  // namespace
