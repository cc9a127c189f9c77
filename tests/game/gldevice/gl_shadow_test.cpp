// The GL shadow state on its own: snapshots and copies under a part mask (and the allocators
// their records go back to), matrix stacks kept with the GL matrix operations, texture
// environment values, re-apply against a GL that reports fewer records, and the dump's exact text.
#include "game/gldevice/gl_shadow.h"

#include <cstring>

#include "game/gldevice/gl_caching.h"
#include "gl_device_test_util.h"

using gldtest::f;
using gldtest::gl_call;
using gldtest::sp;

namespace {

std::vector<std::string> g_dump;
void collect(const char* line) { g_dump.push_back(line); }

class Shadow : public gldtest::GlDeviceTest {
protected:
    void TearDown() override {
        g_gl_dump_sink = nullptr;
        EXPECT_EQ(alloc_.live, 0);
        GlDeviceTest::TearDown();
    }
    // A shadow from `alloc` with the given record counts, reset.
    u32 make(ktest::CountingAllocator& alloc, u32 planes, u32 lights, u32 units) {
        const u32 s = lo32(vcall(alloc.addr(), 3, SHADOW_ALLOC_SIZE, 0, 0, StackArgs(sp(), {4, 0}).sp));
        StackArgs st(sp(), {units});
        f_003dc954(s, alloc.addr(), planes, lights, st.sp);
        f_003d5d68(s, 0, 0, 0, sp());
        return s;
    }
    void drop(ktest::CountingAllocator& alloc, u32 s) {
        f_003ddc38(s, 0, 0, 0, sp());
        vcall(alloc.addr(), 4, s, 0, 0, sp());
    }
    ktest::CountingAllocator alloc_;
};

// One clip plane, one light and one unit after the reset, with the blend source, blending, the
// viewport, the fog mode, the plane's equation and the unit's mode changed.
const char* const kResetDump = R"(cap GL_ALPHA_TEST = GL_FALSE
cap GL_BLEND = GL_TRUE
cap GL_COLOR_LOGIC_OP = GL_FALSE
cap GL_COLOR_MATERIAL = GL_FALSE
cap GL_CULL_FACE = GL_FALSE
cap GL_DEPTH_TEST = GL_FALSE
cap GL_DITHER = GL_TRUE
cap GL_FOG = GL_FALSE
cap GL_LIGHTING = GL_FALSE
cap GL_LINE_SMOOTH = GL_FALSE
cap GL_MULTISAMPLE = GL_TRUE
cap GL_NORMALIZE = GL_FALSE
cap GL_POINT_SMOOTH = GL_FALSE
cap GL_POINT_SPRITE_OES = GL_FALSE
cap GL_POLYGON_OFFSET_FILL = GL_FALSE
cap GL_RESCALE_NORMAL = GL_FALSE
cap GL_SAMPLE_ALPHA_TO_COVERAGE = GL_FALSE
cap GL_SAMPLE_ALPHA_TO_ONE = GL_FALSE
cap GL_SAMPLE_COVERAGE = GL_FALSE
cap GL_SCISSOR_TEST = GL_FALSE
cap GL_STENCIL_TEST = GL_FALSE
cap GL_TEXTURE_2D = GL_FALSE
alpha func = GL_ALWAYS
alpha ref = 0
blend src = GL_SRC_ALPHA
blend dst = 0
cull face = GL_BACK
front face = GL_CCW
clear color = [0.0000, 0.0000, 0.0000, 0.0000]
clear depth = 1
clear stencil = 0
clip plane GL_CLIP_PLANE0 = GL_FALSE [0, 0, 0, -2.5]
current color = [1.0000, 1.0000, 1.0000, 1.0000]
color mask = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}
depth func = GL_LESS
depth mask = GL_TRUE
depth near = 0
depth far = 1
fog mode = GL_LINEAR
fog density = 1
fog start = 0
fog end = 1
fog color = [0.0000, 0.0000, 0.0000, 0.0000]
hint GL_FOG_HINT = GL_DONT_CARE
hint GL_GENERATE_MIPMAP_HINT = GL_DONT_CARE
hint GL_LINE_SMOOTH_HINT = GL_DONT_CARE
hint GL_PERSPECTIVE_CORRECTION_HINT = GL_DONT_CARE
hint GL_POINT_SMOOTH_HINT = GL_DONT_CARE
light model ambient = [0.2000, 0.2000, 0.2000, 1.0000]
light model two side = 0
line width = 1
light 0 = GL_FALSE
light ambient = [0, 0, 0, 1]
light diffuse = [1, 1, 1, 1]
light specular = [1, 1, 1, 1]
light emission = [0, 0, 0, 1]
light position = [0, 0, 1, 0]
light spot direction = [0, 0, -1]
light spot exponent = 0
light spot cutoff = 180
light constant attenuation = 1
light linear attenuation = 0
light quadratic attenuation = 0
logic op = GL_COPY
material ambient = [0.2000, 0.2000, 0.2000, 1.0000]
material diffuse = [0.8000, 0.8000, 0.8000, 1.0000]
material specular = [0.0000, 0.0000, 0.0000, 1.0000]
material emission = [0.0000, 0.0000, 0.0000, 1.0000]
material shininess = 0
matrix mode = GL_MODELVIEW
modelview matrix = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
projection matrix = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
current normal = [0, 0, 1]
pack alignment = 4
unpack alignment = 4
point size min = 0
point size max = 0
point fade threshold = 1
point distance attenuation = [1, 0, 0]
point size = 1
polygon offset factor = 0
polygon offset units = 0
sample coverage value = 1
sample coverage invert = GL_FALSE
scissor box = (0, 0, 0, 0)
scissor box set = GL_FALSE
shade model = GL_SMOOTH
stencil func = GL_ALWAYS 0 4294967295
stencil write mask = 4294967295
stencil op = GL_KEEP GL_KEEP GL_KEEP
viewport = (0, 0, 480, 320)
viewport set = GL_TRUE
vertex array = 4 GL_FLOAT 0 0x00000000
color array = 4 GL_FLOAT 0 0x00000000
normal array = GL_FLOAT 0 0x00000000
point size array = GL_FLOAT 0 0x00000000
array GL_VERTEX_ARRAY = GL_FALSE
array GL_COLOR_ARRAY = GL_FALSE
array GL_NORMAL_ARRAY = GL_FALSE
array GL_POINT_SIZE_ARRAY_OES = GL_FALSE
default texture GL_TEXTURE_MAG_FILTER = GL_LINEAR
default texture GL_TEXTURE_MIN_FILTER = GL_NEAREST_MIPMAP_LINEAR
default texture GL_TEXTURE_WRAP_S = GL_REPEAT
default texture GL_TEXTURE_WRAP_T = GL_REPEAT
default texture GL_GENERATE_MIPMAP = GL_FALSE
texture unit GL_TEXTURE0
unit bound texture = 0x00000000
unit texcoord array enabled = GL_FALSE
unit texcoord array = 4 GL_FLOAT 0 0x00000000
unit current texcoord = [0, 0, 0, 1]
unit coord replace = GL_FALSE
unit env mode = GL_REPLACE
unit env color = [0.0000, 0.0000, 0.0000, 0.0000]
unit combine rgb = GL_MODULATE
unit combine alpha = GL_MODULATE
unit rgb scale = 1
unit alpha scale = 1
unit operand rgb = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA}
unit operand alpha = {GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA}
unit source rgb = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT}
unit source alpha = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT}
unit texture matrix = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
active texture = GL_TEXTURE0
client active texture = GL_TEXTURE0
bound array buffer = 0x00000000
bound element array buffer = 0x00000000
)";

TEST_F(Shadow, DumpOfAKnownStateAsExactText) {
    const u32 s = make(alloc_, 1, 1, 1);
    auto& st = shadow_at(s);
    st.blend_src = 0x0302;
    st.caps[1] = 1;
    st.viewport_set = 1;
    st.viewport[2] = 480;
    st.viewport[3] = 320;
    st.fog_mode = 9729.0f;
    ref<ShadowClipPlane>(ptr_array_at(st.clip_planes, 0)).equation[3] = -2.5f;
    ref<ShadowTextureUnit>(ptr_array_at(st.texture_units, 0)).env_mode = 0x1E01;
    g_gl_dump_sink = collect;
    g_dump.clear();
    f_003dae78(s, 0, 0, 0, sp());
    std::string text;
    for (const auto& l : g_dump) text += l + "\n";
    EXPECT_EQ(text, kResetDump);
    // Dumping changes nothing: a second dump reads the same.
    g_dump.clear();
    f_003dae78(s, 0, 0, 0, sp());
    std::string again;
    for (const auto& l : g_dump) again += l + "\n";
    EXPECT_EQ(again, text);
    drop(alloc_, s);
}

// A copy with mask 0 takes every plain field and the material and leaves records, stacks and
// lists alone; a full copy shares the textures and copies the rest. Each shadow frees through the
// allocator its records came from.
TEST_F(Shadow, CopiesUnderAPartMaskFreeThroughTheirOwnAllocators) {
    ktest::CountingAllocator other;
    const u32 src = make(alloc_, 2, 2, 2);
    const u32 dst = make(other, 1, 1, 1);
    auto& s = shadow_at(src);
    s.blend_src = 0x0302;
    s.viewport_set = 1;
    s.viewport[2] = 64;
    ref<ShadowMaterial>(s.material).shininess = 12;
    ref<ShadowClipPlane>(ptr_array_at(s.clip_planes, 1)).equation[0] = 3;
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    f_003d6e10(s.projection_stack, gaddr(m), 0, 0, sp());
    const u32 dst_planes = shadow_at(dst).clip_planes.begin;

    f_003dddcc(dst, src, 0, 0, sp());
    auto& d = shadow_at(dst);
    EXPECT_EQ(d.part_mask, 0u);
    EXPECT_EQ(d.blend_src, 0x0302u);
    EXPECT_EQ(d.viewport[2], 64);
    EXPECT_EQ(d.allocator, other.addr());
    EXPECT_EQ(ref<ShadowMaterial>(d.material).shininess, 12.0f);
    EXPECT_NE(d.material, s.material);
    EXPECT_EQ(d.clip_planes.begin, dst_planes);
    EXPECT_EQ(ptr_array_count(d.clip_planes), 1u);
    EXPECT_EQ(matrix_stack_top(d.projection_stack) != matrix_stack_top(s.projection_stack), true);

    // A full copy: records copied, stacks in the same order, units with their stacks.
    f_003dddcc(dst, src, SHADOW_ALL_PARTS, 0, sp());
    EXPECT_EQ(d.part_mask, SHADOW_ALL_PARTS);
    EXPECT_EQ(ptr_array_count(d.clip_planes), 2u);
    EXPECT_EQ(ref<ShadowClipPlane>(ptr_array_at(d.clip_planes, 1)).equation[0], 3.0f);
    EXPECT_EQ(ptr_array_count(d.lights), 2u);
    EXPECT_EQ(ref<ShadowLight>(ptr_array_at(d.lights, 0)).diffuse[0], 1.0f);
    EXPECT_EQ(std::memcmp(ptr<void>(matrix_stack_top(d.projection_stack)), m, 64), 0);
    EXPECT_EQ(ptr_array_count(d.texture_units), 2u);
    EXPECT_NE(ref<ShadowTextureUnit>(ptr_array_at(d.texture_units, 1)).texture_matrix, 0u);
    // Units copied from the source keep the source's allocator, and go back to it.
    EXPECT_EQ(ref<ShadowTextureUnit>(ptr_array_at(d.texture_units, 0)).allocator, alloc_.addr());
    drop(other, dst);
    EXPECT_EQ(other.live, 0);
    drop(alloc_, src);
}

// A snapshot of the device shares its textures: the contents live until both let go.
class ShadowDevice : public gldtest::GlDeviceTest {
protected:
    void TearDown() override {
        EXPECT_EQ(alloc_.live, 0);
        GlDeviceTest::TearDown();
    }
    ktest::CountingAllocator alloc_;
};

TEST_F(ShadowDevice, SnapshotSharesTexturesAndMatrixStacksFollowGl) {
    gldtest::FakeDisplay disp(alloc_.addr(), 4);
    ASSERT_EQ(lo32(f_003c0134(disp.addr(), 4, 0, 0, sp())), 1u);
    const u32 dev = disp.d.gl;
    auto& dv = ref<GlCachingDevice>(dev);
    u32 tex = 0;
    u8 pixels[16] = {};
    gl_call(dev, GLOP_glGenTextures, {1, gaddr(&tex)});
    gl_call(dev, GLOP_glBindTexture, {0x0DE1, tex});
    gl_call(dev, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(pixels)});

    // Matrix stacks: push copies the top, pop keeps the last entry, texture mode uses the active
    // unit's stack only.
    auto& sh = shadow_at(dv.shadow);
    auto depth = [](u32 stack) {
        u32 n = 0;
        const u32 head = stack + offsetof(MatrixStack, entries);
        for (u32 node = ref<ListHead>(head).next; node != head; node = ref<ListNode>(node).next) n++;
        return n;
    };
    gl_call(dev, GLOP_glPopMatrix, {});
    EXPECT_EQ(depth(sh.modelview_stack), 1u);
    gl_call(dev, GLOP_glPushMatrix, {});
    gl_call(dev, GLOP_glPushMatrix, {});
    EXPECT_EQ(depth(sh.modelview_stack), 3u);
    gl_call(dev, GLOP_glPopMatrix, {});
    EXPECT_EQ(depth(sh.modelview_stack), 2u);
    gl_call(dev, GLOP_glActiveTexture, {0x84C1});
    gl_call(dev, GLOP_glMatrixMode, {0x1702});
    gl_call(dev, GLOP_glPushMatrix, {});
    const u32 unit0 = ptr_array_at(sh.texture_units, 0), unit1 = ptr_array_at(sh.texture_units, 1);
    EXPECT_EQ(depth(ref<ShadowTextureUnit>(unit0).texture_matrix), 1u);
    EXPECT_EQ(depth(ref<ShadowTextureUnit>(unit1).texture_matrix), 2u);
    EXPECT_EQ(depth(sh.projection_stack), 1u);
    // The other matrix operations take GL's current matrix into the top (the log answers zeros).
    gl_call(dev, GLOP_glTranslatef, {f(1), f(2), f(3)});
    const float zeros[16] = {};
    EXPECT_EQ(
        std::memcmp(ptr<void>(matrix_stack_top(ref<ShadowTextureUnit>(unit1).texture_matrix)), zeros, 64), 0);
    EXPECT_NE(std::memcmp(ptr<void>(matrix_stack_top(sh.modelview_stack)), zeros, 64), 0);

    // Texture environment values arrive as floats and are kept as enums.
    gl_call(dev, GLOP_glActiveTexture, {0x84C0});
    gl_call(dev, GLOP_glTexEnvf, {0x2300, 0x2200, f(8448.0f)});
    EXPECT_EQ(ref<ShadowTextureUnit>(unit0).env_mode, 0x2100u);
    gl_call(dev, GLOP_glTexEnvf, {0x2300, 0x8571, f(-3.0f)});
    EXPECT_EQ(ref<ShadowTextureUnit>(unit0).combine_rgb, 0u);
    gl_call(dev, GLOP_glTexEnvf, {0x2300, 0x8573, f(2.0f)});
    EXPECT_EQ(ref<ShadowTextureUnit>(unit0).rgb_scale, 2.0f);
    gl_call(dev, GLOP_glTexParameterf, {0x0DE1, 0x2800, f(9728.7f)});
    EXPECT_EQ(ref<ShadowTexture>(ref<TextureHandle>(tex).contents.obj).mag_filter, 0x2600u);

    // The snapshot: a shadow that keeps texture contents shares the device's texture record.
    ktest::CountingAllocator other;
    const u32 snap = lo32(vcall(other.addr(), 3, SHADOW_ALLOC_SIZE, 0, 0, StackArgs(sp(), {4, 0}).sp));
    StackArgs st(sp(), {0});
    f_003dc954(snap, other.addr(), 0, 0, st.sp);
    f_003d5d68(snap, 0, 0, 0, sp());
    vcall(dev + GL_AUX_OFFSET, GL_CONTROL_SLOT_SNAPSHOT, snap, 0, 0, sp());
    const auto& ss = shadow_at(snap);
    ASSERT_FALSE(list_empty(snap + offsetof(GlShadowState, textures)));
    const u32 copy = ref<ListNode>(ss.textures.next).value;
    EXPECT_NE(copy, tex);
    EXPECT_EQ(ref<TextureHandle>(copy).contents.obj, ref<TextureHandle>(tex).contents.obj);
    EXPECT_EQ(ref<SharedControl>(ref<TextureHandle>(tex).contents.ctrl).use_count, 2);
    // The device goes first; the snapshot still holds the texture, then frees it.
    vcall(dev, 0, 0, 0, 0, sp());
    vcall(alloc_.addr(), 4, dev, 0, 0, sp());
    EXPECT_EQ(ref<ShadowTexture>(ref<TextureHandle>(copy).contents.obj).kind, TEXTURE_STORED_LEVELS);
    f_003ddc38(snap, 0, 0, 0, sp());
    vcall(other.addr(), 4, snap, 0, 0, sp());
    EXPECT_EQ(other.live, 0);
}

}  // namespace
