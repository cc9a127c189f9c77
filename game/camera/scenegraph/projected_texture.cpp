// The projected texture of the player: a private copy of a texture put on texture unit 1 of the
// affected meshes, whose coordinates come from the meshes' normals, and whose own transform is
// recomputed from two matrices every update so that the coordinates land on the texture.
#include "game/camera/scenegraph/search_predicates.h"
#include "game/scene/counted_arrays.h"
#include "guest_data.h"

namespace {

struct ProjectedTexture {
    u32 vtable;
    u32 objects_begin, objects_end, objects_cap;  // counted scene objects
    u32 texture;                                  // counted Texture2D, or null
};
static_assert(sizeof(ProjectedTexture) == 20);

constexpr s32 BLEND_FUNC_ADD = 224, WRAP_CLAMP = 240, FILTER_NEAREST = 210, FILTER_LINEAR = 209;
constexpr u32 USAGE_TEXTURE_COORDINATES = 2;
constexpr float NORMAL_SCALE = 1.0f / 127.0f;  // signed byte normals to unit length
constexpr float NORMAL_BIAS = 0.0f;
constexpr float PROJECTOR_ZERO = 0.0f, PROJECTOR_Z = 0.0f, PROJECTOR_W = 1.0f;
constexpr float ROW_ZERO = 0.0f;
constexpr float HALF = 0.5f;

ProjectedTexture& pt(u32 a) { return ref<ProjectedTexture>(a); }

void set_texture(ProjectedTexture& p, u32 texture, u32 sp) { scene::counted_store(p.texture, texture, sp); }

// The submesh's appearance replaced by a private copy carrying the projected texture on unit 1.
void private_appearance(ProjectedTexture& p, u32 submesh, u32 sp) {
    const u32 app = submesh ? ref<Submesh>(submesh).appearance : 0;
    if (!app) return;
    scene::add_ref(app, sp);
    const u32 clone = lo32(f_00368efc(app, 0, 0, 0, sp));
    scene::add_ref(clone, sp);
    if (clone) {
        f_00360c90(clone, 1, p.texture, 0, sp);
        f_0036aebc(submesh, clone, 0, 0, sp);
    }
    scene::release(clone, sp);
    scene::release(app, sp);
}

// Texture coordinates of unit 1 from a mesh's signed byte normals; false when it has none.
bool coordinates_from_normals(u32 vb, u32 sp) {
    const u32 normals = ref<VertexBuffer>(vb).normals;
    if (!normals) return false;
    const VertexArray& n = ref<VertexArray>(normals);
    if (n.component_type != COMPONENT_BYTE || n.component_count != 3) return false;
    const s32 count = n.vertex_count;
    CountedArray values{};
    f_00057128(gaddr(&values), u32(3 * count), 0, 0, sp);
    const u32 data = scene::counted_data(gaddr(&values));
    const u32 coords = data ? cu::alloc_object(sizeof(VertexArray), sp) : 0;
    if (coords) {
        f_0036d990(normals, 0, u32(count), gaddr(&values), sp);
        for (s32 i = 0; i < 3 * count; i++)
            ptr<float>(data)[i] = ptr<float>(data)[i] * NORMAL_SCALE + NORMAL_BIAS;
        f_0036e0d0(coords, u32(count), 3, u32(COMPONENT_FLOAT), sp);
        scene::add_ref(coords, sp);
        f_0036dc6c(coords, 0, u32(count), gaddr(&values), sp);
        f_0036e9b8(vb, 0, 0, 0, sp);
        const float bias[3] = {NORMAL_BIAS, NORMAL_BIAS, NORMAL_BIAS};
        f_0036ebd8(vb, 1, coords, fbits(1.0f), StackArgs(sp, {gaddr(bias)}).sp);
        ref<VertexArray>(coords).unused = USAGE_TEXTURE_COORDINATES;
        scene::release(coords, sp);
    }
    f_000572bc(gaddr(&values), 0, 0, 0, sp);
    return true;
}

void destroy(u32 a, u32 sp) {
    ProjectedTexture& p = pt(a);
    set_texture(p, 0, sp);
    for (u32 at = p.objects_begin; at != p.objects_end; at += 4) scene::release(ref<u32>(at), sp);
    if (p.objects_begin) cu::global_delete(p.objects_begin, sp);
    p.objects_begin = p.objects_end = p.objects_cap = 0;
}

}  // namespace

extern u32 vt_ProjectedTexture[];
GUEST_TABLE(vt_ProjectedTexture, f_0005734c, f_000573c4);
extern u32 vt_CountedValue[];
extern u32 vt_CountedHandle[];
GUEST_TABLE(vt_CountedValue, f_00056b48, f_00056c48);
GUEST_TABLE(vt_CountedHandle, f_00056bf0, f_00056c18);

// construct (record)
GUEST_FN(f_00056b20) {
    pt(r0) = {gaddr(vt_ProjectedTexture), 0, 0, 0, 0};
    return ret(r0);
}

// destroy and destroy-and-free (record)
GUEST_FN(f_0005734c) {
    destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_000573c4) {
    destroy(r0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// set up (record, vector of counted meshes, texture source, with appearances)
GUEST_FN(f_00057444) {
    ProjectedTexture& p = pt(r0);
    const u32 source = ref<u32>(r2);
    const u32 copy = source ? lo32(f_00368efc(source, 0, 0, 0, sp)) : 0;
    set_texture(p, copy, sp);
    if (!copy) return ret(r0);
    f_0036b0e8(copy, BLEND_FUNC_ADD, 0, 0, sp);
    f_0036b0f0(copy, WRAP_CLAMP, WRAP_CLAMP, 0, sp);
    f_0036b0fc(copy, FILTER_NEAREST, FILTER_LINEAR, 0, sp);
    const u32 begin = ref<u32>(r1), end = ref<u32>(r1 + 4);
    for (u32 at = begin; at != end; at += 4) {
        const u32 mesh = ref<u32>(at);
        const u32 old_vb = mesh ? lo32(f_00365b64(mesh, 0, 0, 0, sp)) : 0;
        const u32 vb = old_vb ? lo32(f_00368efc(old_vb, 0, 0, 0, sp)) : 0;
        if (vb) f_00366498(mesh, vb, 0, 0, sp);
        if (!vb || !coordinates_from_normals(vb, sp)) {
            set_texture(p, 0, sp);
            return ret(r0);
        }
        if (r3 & 0xFF) f_00056e34(r0, at, 0, 0, sp);
    }
    return ret(r0);
}

// private appearance for one submesh (record, address of the submesh reference)
GUEST_FN(f_000570ac) {
    private_appearance(pt(r0), ref<u32>(r1), sp);
    return ret(r0);
}

// the same for every submesh of a mesh (record, address of the mesh reference)
GUEST_FN(f_00056e34) {
    const u32 mesh = ref<u32>(r1);
    if (!mesh) return ret(r0);
    const u32 n = scenegraph::submesh_count(mesh, sp);
    for (u32 i = 0; i < n; i++) private_appearance(pt(r0), scenegraph::submesh_at(mesh, i), sp);
    return ret(r0);
}

// update (record, a, b): the texture's transform from the two matrices
GUEST_FN(f_00056ed4) {
    ProjectedTexture& p = pt(r0);
    if (!p.texture) return ret(r0);
    const float* a = ptr<float>(r1);
    const float* b = ptr<float>(r2);
    const float projector[16] = {
        b[0],       b[1],           b[2],           PROJECTOR_ZERO, b[4],
        b[5],       b[6],           PROJECTOR_ZERO, b[8],           b[9],
        b[10],      PROJECTOR_ZERO, a[12],          b[13],          a[14] + PROJECTOR_Z,
        PROJECTOR_W};
    float inverse[16], t[16];
    f_00056634(gaddr(inverse), gaddr(projector), 0, 0, sp);
    for (int i = 0; i < 16; i++) t[i] = a[i];
    f_00056c78(r0, gaddr(t), gaddr(inverse), 0, sp);
    f_0036c5f4(p.texture, gaddr(t), 0, 0, sp);
    return ret(r0);
}

// texture matrix (record, in/out matrix, inverse projector)
GUEST_FN(f_00056c78) {
    float m[16];
    f_00056a48(gaddr(m), r1, r2, 0, sp);
    Transform scale;
    f_0036b780(gaddr(&scale), 0, 0, 0, sp);
    for (int i = 0; i < 16; i++) scale.m[i] = m[i];
    f_0036b7bc(gaddr(&scale), fbits(HALF), fbits(HALF), fbits(HALF), sp);
    for (int i = 0; i < 16; i++) m[i] = scale.m[i];
    f_0036f3c0(gaddr(&scale), 0, 0, 0, sp);
    // rows: row r is elements r, 4 + r, 8 + r, 12 + r
    for (int c = 0; c < 3; c++) m[4 * c + 1] = m[4 * c + 2];
    for (int c = 0; c < 4; c++) m[4 * c + 2] = ROW_ZERO;
    m[12] = HALF;
    m[13] = HALF;
    for (int i = 0; i < 16; i++) ptr<float>(r1)[i] = m[i];
    return ret(r1);
}

// destructors of two small counted classes
GUEST_FN(f_00056b48) { return f_0036f3c0(r0, 0, 0, 0, sp); }
GUEST_FN(f_00056c48) {
    f_0036f3c0(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00056bf0) { return f_0036f5b8(r0, 0, 0, 0, sp); }
GUEST_FN(f_00056c18) {
    f_0036f5b8(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}
