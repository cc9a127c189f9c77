// Render targets and their renderbuffers made by the renderer's factories, with and without
// framebuffer objects; data buffers and the three byte orders; transform nodes.
#include <cmath>
#include <cstring>

#include "renderer3d_test_util.h"

using namespace r3test;
using scenetest::drop;

namespace {

// Checks render targets through their fields and the recorded GL calls, then data buffers and
// transform nodes through memory and results alone. The two helpers call the renderer's factories,
// which write a shared pointer into the caller's variable. A test gives each one back with
// shared_release, and attaching a buffer to a target adds a second owner while it stays attached.
class Targets : public RendererTest {
protected:
    SharedPtr make_target() {
        SharedPtr t{};
        f_00376180(gaddr(&t), rend(), 0, 0, sp());
        return t;
    }
    // Both kinds are 64 x 32, so a target that took its size from a buffer can be told from one
    // sized by the 16 x 8 texture. The depth factory takes one more word, 0 here, before the
    // sample count.
    SharedPtr make_buffer(bool depth, u32 samples) {
        SharedPtr b{};
        if (depth)
            f_00378808(gaddr(&b), rend(), 64, 32, StackArgs(sp(), {0, samples}).sp);
        else
            f_00375fe0(gaddr(&b), rend(), 64, 32, StackArgs(sp(), {samples}).sp);
        return b;
    }
};

TEST_F(Targets, AttachmentsRestoreTheBindingAndFollowTheColourSurface) {
    FakeProvider provider(true);
    // A value other than 0 shows that the earlier binding is put back, and not just framebuffer 0.
    cache_.framebuffer_binding = 3;  // the platform's framebuffer
    SharedPtr t1 = make_target(), t2 = make_target();
    RenderTarget& a = ref<RenderTarget>(t1.obj);
    EXPECT_EQ(a.supported, 1);
    EXPECT_NE(a.framebuffer, ref<RenderTarget>(t2.obj).framebuffer);
    SharedPtr colour = make_buffer(false, 1);
    auto lines = take_lines();
    EXPECT_EQ(only(lines, {"glRenderbufferStorage"}).size(), 1u);
    f_0038aed8(t1.obj, gaddr(&colour), 0, 0, sp());
    lines = take_lines();
    EXPECT_EQ(lines.front(), "glBindFramebufferEXT(36160, " + std::to_string(a.framebuffer) + ")");
    EXPECT_EQ(lines.back(), "glBindFramebufferEXT(36160, 3)");
    EXPECT_EQ(only(lines, {"glFramebufferRenderbuffer"}).size(), 1u);
    // One owner is the test's variable and the other is the target.
    EXPECT_EQ(ref<SharedControlBlock>(colour.ctrl).use_count, 2u);
    // A texture replaces the colour buffer; a depth buffer then keeps the texture's size.
    const u32 img = held(f_00363888(scene::allocate_object(sizeof(Image2D), sp()), 99, 16, 8, sp()));
    const u32 tex = held(f_0036b2e0(scene::allocate_object(sizeof(Texture2D), sp()), img, 0, 0, sp()));
    f_0038b218(t1.obj, gaddr(&tex), 0, 0, sp());
    EXPECT_EQ(a.colour_buffer.obj, 0u);
    EXPECT_EQ(ref<SharedControlBlock>(colour.ctrl).use_count, 1u);
    EXPECT_EQ(a.width, 16);
    EXPECT_EQ(a.height, 8);
    SharedPtr depth = make_buffer(true, 4);  // multisampled: the cache stores nothing for it
    f_0038b52c(t1.obj, gaddr(&depth), 0, 0, sp());
    // The depth buffer is 64 wide, but the attached texture goes on deciding the size.
    EXPECT_EQ(a.width, 16);
    take_lines();
    EXPECT_EQ(lo32(f_0038b46c(t1.obj, 0, 0, 0, sp())), 0u);  // the recording GL reports 0
    lines = take_lines();
    // The earlier binding has to come back even when the status check does not succeed.
    EXPECT_EQ(lines.back(), "glBindFramebufferEXT(36160, 3)");
    // A colour buffer drops the texture again.
    f_0038aed8(t1.obj, gaddr(&colour), 0, 0, sp());
    EXPECT_EQ(a.texture, 0u);
    // Only the test's own reference is left, so the target has released the texture it held.
    EXPECT_EQ(scenetest::refs(tex), 1);
    // Resolving into nothing calls nothing; into another target binds both.
    take_lines();
    u32 none = 0, other = t2.obj;
    f_0038ad68(t1.obj, gaddr(&none), 0, 0, sp());
    EXPECT_TRUE(take_lines().empty());
    f_0038ad68(t1.obj, gaddr(&other), 0, 0, sp());
    EXPECT_EQ(take_lines().size(), 2u);
    for (SharedPtr* p : {&t1, &t2, &colour, &depth}) shared_release(*p, sp());
    // Two framebuffers and two renderbuffers make four deletions, so each object is deleted once
    // although colour and depth had two owners.
    EXPECT_EQ(only(take_lines(), {"glDeleteFramebuffers", "glDeleteRenderbuffers"}).size(), 4u);
    drop(tex);
    drop(img);
}

TEST_F(Targets, WithoutFramebufferObjectsOnlyTheTextureIsRecorded) {
    FakeProvider provider(false);
    SharedPtr t = make_target();
    RenderTarget& a = ref<RenderTarget>(t.obj);
    EXPECT_EQ(a.framebuffer, 0u);
    SharedPtr colour = make_buffer(false, 1);
    take_lines();
    // 5 matches neither the buffers nor the texture, so a write by the two attach calls below
    // would show.
    a.width = a.height = 5;
    f_0038aed8(t.obj, gaddr(&colour), 0, 0, sp());
    f_0038b52c(t.obj, gaddr(&colour), 0, 0, sp());
    EXPECT_EQ(a.width, 5);
    const u32 img = held(f_00363888(scene::allocate_object(sizeof(Image2D), sp()), 99, 16, 8, sp()));
    const u32 tex = held(f_0036b2e0(scene::allocate_object(sizeof(Texture2D), sp()), img, 0, 0, sp()));
    f_0038b218(t.obj, gaddr(&tex), 0, 0, sp());
    EXPECT_EQ(a.texture, tex);
    EXPECT_EQ(a.width, 16);
    EXPECT_EQ(lo32(f_0038b46c(t.obj, 0, 0, 0, sp())), 1u);
    // Covers everything since the record was last emptied: without framebuffer objects, attaching
    // and checking make no GL call at all.
    EXPECT_TRUE(take_lines().empty());
    shared_release(t, sp());
    shared_release(colour, sp());
    drop(tex);
    drop(img);
}

// ---- data buffers ----

TEST(DataBuffers, ByteOrdersAndHeapStorage) {
    scenetest::ensure_environment();
    f_00387d1c(0, 0, 0, 0, sp());  // the byte orders' initialiser (repeating it changes nothing)
    ASSERT_NE(g_little_endian_order, 0u);
    const u32 b = lo32(f_00387bf8(8, 0, 0, 0, sp()));
    ASSERT_NE(b, 0u);
    scene::add_ref(b, sp());
    HeapByteDataBuffer& h = ref<HeapByteDataBuffer>(b);
    EXPECT_EQ(h.base.base.capacity, 8);
    EXPECT_EQ(h.base.base.limit, 8);
    EXPECT_EQ(h.base.base.mark, -1);
    // The length is kept in the four bytes just before the data, so h.data is not the start of its
    // allocation.
    EXPECT_EQ(ref<u32>(h.data - 4), 8u);
    EXPECT_EQ(lo32(vcall(b, BUFFER_SLOT_DATA, 0, 0, 0, sp())), h.data);
    const u8 bytes[8] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0};
    std::memcpy(ptr<void>(h.data), bytes, 8);
    struct Case {
        u32 order;
        u32 first, second;
    };
    // The bytes 01 02 03 04 read as 0x04030201 when the lowest comes first and as 0x01020304 when
    // the highest does. The native order must agree with the little-endian one.
    const Case cases[] = {{g_little_endian_order, 0x04030201, 0xD0C0B0A0},
                          {g_big_endian_order, 0x01020304, 0xA0B0C0D0},
                          {g_native_order, 0x04030201, 0xD0C0B0A0}};
    for (const Case& c : cases) {
        h.base.order = c.order;
        f_00387a7c(b, 8, 0, 0, sp());
        // The last round left the position at 8, so it goes back to 0 here. Each read below then
        // moves it on by 4.
        f_00387a84(b, 0, 0, 0, sp());
        EXPECT_EQ(h.base.base.position, 0);
        EXPECT_EQ(lo32(f_00387dd4(b, 0, 0, 0, sp())), c.first);
        EXPECT_EQ(lo32(f_00387dd4(b, 0, 0, 0, sp())), c.second);
        EXPECT_EQ(h.base.base.position, 8);
        // put then get round trip
        vcall(c.order, BYTE_ORDER_SLOT_PUT, h.data, 0x11223344, 0, sp());
        EXPECT_EQ(lo32(vcall(c.order, BYTE_ORDER_SLOT_GET, h.data, 0, 0, sp())), 0x11223344u);
        // The put overwrote the first four bytes, which the next order has to read again.
        std::memcpy(ptr<void>(h.data), bytes, 8);
    }
    scene::release(b, sp());
    const u32 empty = lo32(f_00387bf8(0, 0, 0, 0, sp()));
    EXPECT_EQ(ref<HeapByteDataBuffer>(empty).base.base.capacity, 0);
    // Even an empty buffer has a data address with a length word before it.
    EXPECT_EQ(ref<u32>(ref<HeapByteDataBuffer>(empty).data - 4), 0u);
    scene::add_ref(empty, sp());
    scene::release(empty, sp());
    // A plain DataBuffer has limit 0.
    DataBuffer plain{};
    f_00387ae8(gaddr(&plain), 12, 0, 0, sp());
    EXPECT_EQ(plain.limit, 0);
    EXPECT_EQ(plain.capacity, 12);
}

// ---- transform nodes ----

TEST(TransformNodes, LocalMatrixAndLazyRebuilds) {
    scenetest::ensure_environment();
    TransformNode n{};
    n.translation[0] = 1, n.translation[1] = 2, n.translation[2] = 3;
    n.scale[0] = 2, n.scale[1] = 3, n.scale[2] = 4;
    const double s = std::sqrt(0.5);
    // A quaternion holds the sine and cosine of half the angle, and for 90 degrees both are the
    // root of 0.5.
    n.rotation[2] = float(s), n.rotation[3] = float(s);  // 90 degrees about z
    n.local_dirty = n.world_dirty = 1;
    const float* m = ptr<float>(lo32(f_0038b8f4(gaddr(&n), 0, 0, 0, sp())));
    using namespace scenetest;
    // Scale applies first, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), then (0,
    // 2, 0), then (1, 4, 3).
    EXPECT_TRUE(near(m, mul(mul(translation(1, 2, 3), quaternion(0, 0, s, s)), scaling(2, 3, 4))));
    EXPECT_EQ(n.world_dirty, 0);
    // Local changes without worldDirty are not seen until the next updateWorld.
    n.translation[0] = 9;
    n.local_dirty = 1;
    f_0038b8f4(gaddr(&n), 0, 0, 0, sp());
    // Element 12 is the x translation. It keeps the old 1, because the getter looks at
    // world_dirty, which the first call cleared.
    EXPECT_FLOAT_EQ(n.world_matrix[12], 1);
    f_0038b7c4(gaddr(&n), 0, 0, 0, sp());
    EXPECT_FLOAT_EQ(n.world_matrix[12], 9);
    // An absolute node ignores its parent.
    TransformNode parent{};
    parent.world_dirty = 1;
    n.parent = gaddr(&parent);
    n.absolute = 1;
    n.world_dirty = 1;
    f_0038b8f4(gaddr(&n), 0, 0, 0, sp());
    EXPECT_FLOAT_EQ(n.world_matrix[12], 9);
    // The parent's flag is still set, so its matrix was not even rebuilt, let alone multiplied in.
    EXPECT_EQ(parent.world_dirty, 1);
}

}  // namespace
