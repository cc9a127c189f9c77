// Vertex arrays of every component type converted to floats, packed gets and sets, storage
// ownership, and vertex buffers: scale and bias, texture coordinate sets and the vertex count.
#include <cstring>
#include <vector>

#include "scene_test_util.h"

using namespace scenetest;

namespace {

// Fills guest vertex arrays with known bit patterns and reads them back as floats or packed
// values, then attaches such arrays to a vertex buffer and follows its count, scales and
// references. Arrays come from new_array and are written through data_of or the packed setter.
// Every array holds one reference for the test, which drop gives back. Where blocks are counted,
// the counter is made before the arrays and read after the last drop.
class VertexDataTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// Allocation and set-up are separate steps, and the reference is added last; the caller owns it
// and must drop it.
u32 new_array(s32 vertices, s32 components, s32 type) {
    const u32 a = scene::allocate_object(sizeof(VertexArray), sp());
    f_0036e0d0(a, u32(vertices), u32(components), u32(type), sp());
    scene::add_ref(a, sp());
    return a;
}
u32 data_of(u32 a) { return lo32(f_0036d4f4(a, 0, 0, 0, sp())); }

TEST_F(VertexDataTest, EachComponentTypeConvertsToFloats) {
    // One component type: element is its size in bytes, and raw holds each bit pattern in the low
    // bytes of a word.
    struct TypeCase {
        s32 type;
        s32 element;
        std::vector<u32> raw;  // six elements, two vertices of three components
        std::vector<float> want;
    };
    // Type 3 divides by 65536, so 0x18000 is 1.5 and 0xFFFF8000 is -0.5. Type 5 is a half float,
    // tested down to its smallest subnormal, 0x0001 = 2^-24.
    const TypeCase cases[] = {
        {1, 1, {0x80, 0, 0x7F, 5, 0xFB, 1}, {-128, 0, 127, 5, -5, 1}},
        {2, 2, {0xFFFE, 3, 0x7FFF, 0x8000, 0, 1}, {-2, 3, 32767, -32768, 0, 1}},
        {3, 4, {0x10000, 0xFFFF8000u, 0x18000, 0, 0x4000, 0xFFF00000u}, {1, -0.5f, 1.5f, 0, 0.25f, -16}},
        {4,
         4,
         {fbits(1.25f), fbits(-3), fbits(0), fbits(1e6f), fbits(-0.5f), fbits(7)},
         {1.25f, -3, 0, 1e6f, -0.5f, 7}},
        {5,
         2,
         {0x3C00, 0xC000, 0x0001, 0x7BFF, 0x3555, 0x8400},
         {1, -2, 0x1p-24f, 65504, 0.333251953125f, -0x1p-14f}},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        const u32 a = new_array(2, 3, c.type);
        const VertexArray& v = ref<VertexArray>(a);
        // The size of a vertex is in bytes but the stride is in elements: three shorts give 6 and
        // 3.
        EXPECT_EQ(v.vertex_size, 3 * c.element);
        EXPECT_EQ(v.stride, 3);
        // The word just before the data holds the element count, 2 * 3 = 6.
        EXPECT_EQ(ref<u32>(v.data - 4), 6u);
        // Copies only the low bytes of each word, which relies on little-endian order.
        for (int i = 0; i < 6; i++)
            std::memcpy(ptr<u8>(data_of(a) + u32(i * c.element)), &c.raw[i], size_t(c.element));
        float out[8] = {};
        f_0036d610(a, 0, 2, gaddr(out), sp());
        EXPECT_EQ(std::vector<float>(out, out + 6), c.want);
        drop(a);
    }
}

TEST_F(VertexDataTest, PackedGetsSetsAndStorage) {
    CountingDefault counting;
    const u32 a = new_array(3, 2, COMPONENT_BYTE);
    const s8 in[4] = {1, 2, 3, 4};
    // Writes vertices 1 and 2 only, so the read from vertex 0 below must begin with the two zeros
    // of fresh storage.
    f_0036d324(a, 1, 2, gaddr(in), sp());
    s8 out[6] = {9, 9, 9, 9, 9, 9};
    f_0036d198(a, 0, 3, gaddr(out), sp());
    EXPECT_EQ(std::vector<s8>(out, out + 6), (std::vector<s8>{0, 0, 1, 2, 3, 4}));

    const u32 b = new_array(2, 3, COMPONENT_SHORT);
    const s16 shorts[6] = {-1, 2, -3, 4, -5, 6};
    const u32 empty = new_array(0, 0, 0);
    f_0036d470(empty, 0, 0, 0, sp());  // no storage: nothing written
    EXPECT_EQ(ref<VertexArray>(empty).data, 0u);
    drop(empty);
    std::memcpy(ptr<u8>(data_of(b)), shorts, sizeof shorts);
    s16 got[6] = {};
    f_0036d258(b, 0, 2, gaddr(got), sp());
    EXPECT_EQ(std::vector<s16>(got, got + 6), std::vector<s16>(shorts, shorts + 6));

    // Set-up again replaces owned storage; external storage is never freed or replaced.
    f_0036e00c(b, 4, 4, COMPONENT_FLOAT, sp());
    // Four float components of 4 bytes each.
    EXPECT_EQ(ref<VertexArray>(b).vertex_size, 16);
    float outside[8] = {};
    VertexArray& ext = ref<VertexArray>(b);
    // Frees the owned block by hand, using the type it was made with, before the pointer is
    // replaced. Once the storage is marked external nobody else would free it, and the live count
    // at the end would not be zero.
    f_0036d9a0(ext.data, u32(ext.component_type), 0, 0, sp());
    ext.data = gaddr(outside);
    ext.external_storage = 1;
    // Two vertices of four 4-byte components need 32 bytes, exactly what the outside array holds.
    f_0036e00c(b, 2, 4, COMPONENT_FIXED, sp());
    EXPECT_EQ(ext.data, gaddr(outside));
    EXPECT_EQ(ext.component_type, COMPONENT_FIXED);
    drop(a);
    drop(b);
    EXPECT_EQ(counting.live(), 0);
}

TEST_F(VertexDataTest, BuffersKeepScaleBiasAndVertexCount) {
    CountingDefault counting;
    const u32 buf = held(f_0036e820(0, 0, 0, 0, sp()));
    const VertexBuffer& b = ref<VertexBuffer>(buf);
    EXPECT_EQ(b.vertex_count, 0);
    EXPECT_EQ(b.default_colour, 0xFFFFFFFFu);
    // The four lengths 10, 5, 3 and 7 all differ, so the vertex count shows which array decided
    // it.
    const u32 pos = new_array(10, 3, COMPONENT_SHORT);
    const u32 col = new_array(5, 4, COMPONENT_BYTE);
    const u32 nor = new_array(3, 3, COMPONENT_BYTE);
    const u32 tex = new_array(7, 2, COMPONENT_SHORT);

    // Which array sets the count: positions, colours, normals, then the coordinate sets.
    f_0036e9b8(buf, nor, 0, 0, sp());
    EXPECT_EQ(b.vertex_count, 3);
    f_0036ebd8(buf, 1, tex, f(0.5f), StackArgs(sp(), {0u}).sp);
    f_0036e8d8(buf, col, 0, 0, sp());
    EXPECT_EQ(b.vertex_count, 5);
    // Passing null detaches an array and recounts; with normals and colours gone, the 7 of the
    // coordinate set is left.
    f_0036e9b8(buf, 0, 0, 0, sp());
    f_0036e8d8(buf, 0, 0, 0, sp());
    EXPECT_EQ(b.vertex_count, 7);

    float bias[3] = {1, 2, 3};
    f_0036ea98(buf, pos, f(2.0f), 0, StackArgs(sp(), {gaddr(bias)}).sp);
    EXPECT_EQ(b.vertex_count, 10);
    float out[4] = {};
    EXPECT_EQ(lo32(f_0036e1fc(buf, gaddr(out), 0, 0, sp())), pos);
    // The scale comes first, followed by the three bias values.
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{2, 1, 2, 3}));
    // A null bias means zero, not the earlier (1, 2, 3).
    f_0036ea98(buf, pos, f(0.5f), 0, StackArgs(sp(), {0u}).sp);
    f_0036e1fc(buf, gaddr(out), 0, 0, sp());
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.5f, 0, 0, 0}));

    float st[2] = {0.25f, 0.75f};
    f_0036ebd8(buf, 1, tex, f(0.5f), StackArgs(sp(), {gaddr(st)}).sp);
    f_0036ebd8(buf, 2, tex, f(1.0f), StackArgs(sp(), {0u}).sp);  // no third set
    float tc[4] = {9, 9, 9, 9};
    // An index without a set returns 0 and leaves the output alone, hence the marker 9.
    EXPECT_EQ(lo32(f_0036e22c(buf, 2, gaddr(tc), 0, sp())), 0u);
    EXPECT_EQ(tc[0], 9.0f);
    EXPECT_EQ(lo32(f_0036e22c(buf, 1, gaddr(tc), 0, sp())), tex);
    EXPECT_EQ(std::vector<float>(tc, tc + 4), (std::vector<float>{0.5f, 0.25f, 0.75f, 0}));
    // Ours and set 1's: setting the same array again added nothing, and the refused index 2 took
    // no reference.
    EXPECT_EQ(refs(tex), 2);

    // An immutable buffer ignores the array setters but not the default colour.
    ref<VertexBuffer>(buf).mutable_ = 0;
    f_0036e9b8(buf, nor, 0, 0, sp());
    f_0036e290(buf, 0x11223344, 0, 0, sp());
    EXPECT_EQ(b.normals, 0u);
    EXPECT_EQ(b.default_colour, 0x11223344u);
    ref<VertexBuffer>(buf).mutable_ = 1;
    f_0036e4ec(buf, nor, col, 0, sp());
    // A null first argument keeps the array already there, while the second is replaced, which
    // lets go of col.
    f_0036e4ec(buf, 0, tex, 0, sp());
    EXPECT_EQ(lo32(f_0036e298(buf, 0, 0, 0, sp())), nor);
    EXPECT_EQ(lo32(f_0036e2a0(buf, 0, 0, 0, sp())), tex);

    // The duplicate shares the arrays and takes its own references to them.
    const u32 copy = held(f_00368efc(buf, 0, 0, 0, sp()));
    EXPECT_EQ(ref<VertexBuffer>(copy).vertex_count, 10);
    EXPECT_EQ(lo32(f_0036e22c(copy, 1, gaddr(tc), 0, sp())), tex);
    EXPECT_EQ(ref<VertexBuffer>(copy).default_colour, 0x11223344u);
    EXPECT_EQ(refs(tex), 5);  // buffer's set and skin, copy's set and skin, ours

    drop(copy);
    drop(buf);
    for (u32 a : {pos, col, nor, tex}) {
        EXPECT_EQ(refs(a), 1);
        drop(a);
    }
    EXPECT_EQ(counting.live(), 0);
}

}  // namespace
