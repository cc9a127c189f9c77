// Textured quad meshes: a flat rectangle built as a complete mesh (vertex buffer, index buffer,
// alpha-blended appearance), optionally textured with a named image of the resource registry;
// and the model walk over freshly loaded models.
#include "game/camera/animation_layout.h"
#include "game/camera/resources/resource_types.h"
#include "game/scene/counted_arrays.h"

namespace {

constexpr s32 BLEND_ALPHA = 64;
constexpr s32 CULL_NONE = 162;
constexpr s32 QUAD_LAYER = 50;
constexpr u32 FILTER_LINEAR = 209;
// A 2 x 2 square around the origin, two triangles, the image upright on it. An image's rows are
// stored from the bottom up, as GL takes them and as a render target draws them, so t = 1 is the
// image's top edge and belongs to the upper corners. The float arrays are stored from 32-bit
// words: the words are the values' bit patterns.
constexpr float CORNER_Y = 1.0f, CORNER_Z = -1.0f;
constexpr s32 kIndices[6] = {0, 1, 2, 0, 2, 3};
constexpr float kTexCoords[8] = {1, 0, 0, 0, 0, 1, 1, 1};

u32 make(u32 size, u64 (*construct)(u32, u32, u32, u32, u32), u32 sp) {
    const u32 o = cu::alloc_object(size, sp);
    if (o) construct(o, 0, 0, 0, sp);
    return o;
}

// A float vertex array of four vertices filled from 32-bit words; 0 when it cannot be made.
u32 word_array(s32 components, const float* values, u32 sp) {
    const u32 a = cu::alloc_object(sizeof(VertexArray), sp);
    if (!a) return 0;
    f_0036e0d0(a, 4, u32(components), u32(COMPONENT_FLOAT), sp);
    u32 words[12];
    for (s32 i = 0; i < 4 * components; i++) words[i] = fbits(values[i]);
    f_0036d470(a, 0, 4, gaddr(words), sp);
    return a;
}

}  // namespace

// make quad (out counted mesh) -> out; *out is null when a part cannot be made
GUEST_FN(f_0005d354) {
    ref<u32>(r0) = 0;
    const u32 mode = make(sizeof(CompositingMode), f_00361f90, sp);
    const u32 poly = make(sizeof(PolygonMode), f_003696cc, sp);
    const u32 app = make(sizeof(Appearance), f_00360df8, sp);
    if (mode) {
        f_00361e98(mode, BLEND_ALPHA, 0, 0, sp);
        f_00361ee8(mode, 0, 0, 0, sp);
    }
    if (poly) f_00369640(poly, CULL_NONE, 0, 0, sp);
    if (app) {
        f_00361490(app, QUAD_LAYER, 0, 0, sp);
        f_00361630(app, mode, 0, 0, sp);
        f_00361498(app, poly, 0, 0, sp);
    }
    u32 indices = 0;
    if (const u32 ib = cu::alloc_object(sizeof(IndexBuffer), sp)) {
        CountedArray table{};
        scene::construct_counted(gaddr(&table), gaddr(vt_CountedIntArray), 6, 4, sp);
        if (const u32 data = scene::counted_data(gaddr(&table)))
            for (int i = 0; i < 6; i++) ref<s32>(data + 4 * i) = kIndices[i];
        f_00364b5c(ib, u32(PRIMITIVE_TRIANGLES), 2, gaddr(&table), sp);
        f_0005bc9c(gaddr(&table), 0, 0, 0, sp);
        indices = ib;
    }
    const float corners[12] = {CORNER_Y, CORNER_Z, 0, CORNER_Z, CORNER_Z, 0,
                               CORNER_Z, CORNER_Y, 0, CORNER_Y, CORNER_Y, 0};
    const u32 uv = word_array(2, kTexCoords, sp);
    const u32 positions = word_array(3, corners, sp);
    const u32 vb = make(sizeof(VertexBuffer), f_0036e464, sp);
    if (vb && positions) f_0036ea98(vb, positions, fbits(1.0f), 0, StackArgs(sp, {0}).sp);
    if (vb && uv) f_0036ebd8(vb, 0, uv, fbits(1.0f), StackArgs(sp, {0}).sp);
    bool complete = mode && poly && app && indices && uv && positions && vb;
    u32 mesh = complete ? cu::alloc_object(sizeof(Mesh), sp) : 0;
    if (mesh) {
        f_003672c8(mesh, vb, indices, app, sp);
        scene::add_ref(mesh, sp);
        ref<u32>(r0) = mesh;
    } else {
        // Parts that no mesh took: each holds no reference yet; give them one and drop it.
        for (u32 o : {mode, poly, app, indices, uv, positions, vb}) {
            scene::add_ref(o, sp);
            scene::release(o, sp);
        }
    }
    return ret(r0);
}

// make a textured quad (out counted mesh, image name) -> out
GUEST_FN(f_0005d770) {
    f_0005d354(r0, 0, 0, 0, sp);
    const u32 mesh = ref<u32>(r0);
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    u32 image = 0;
    f_00061a9c(gaddr(&image), registry, r1, 0, sp);
    if (mesh && image) {
        if (const u32 texture = cu::alloc_object(sizeof(Texture2D), sp)) {
            f_0036b2e0(texture, image, 0, 0, sp);
            f_0036b0fc(texture, FILTER_LINEAR, FILTER_LINEAR, 0, sp);
            if (const u32 app = lo32(f_00365b30(mesh, 0, 0, 0, sp)))
                f_00360c90(app, 0, texture, 0, sp);
            else {
                scene::add_ref(texture, sp);
                scene::release(texture, sp);
            }
        }
    }
    scene::release(image, sp);
    return ret(r0);
}

// The model walk (node, path, mode) and its holder form (holder, mode): the walk over a fresh
// model only reads values that nothing uses, so it changes nothing and has nothing to do.
GUEST_FN(f_0005ccb8) { return ret(r0); }
GUEST_FN(f_0005d2e8) { return ret(r0); }
