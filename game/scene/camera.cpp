// Camera: the scene node that defines the projection a world is drawn with: a generic matrix,
// or parallel and perspective projections computed from their parameters when asked for.
#include "game/scene/scene_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_Camera, f_00361b7c, f_00361d64, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_00361dd4,
            f_003676bc, f_0036765c, f_0036c87c, f_00367ac8, f_0036946c, f_003682bc, f_003688cc, f_003618b4,
            f_003618bc, f_003674bc, f_003674d0);

namespace {

constexpr float DEFAULT_PARAMETER = 1.0f;
constexpr float K2 = 2.0f;
constexpr float KM2 = -2.0f;
constexpr float K1 = 1.0f;
constexpr float KN1 = -1.0f;
constexpr float KD = 3.14159265358979323846f / 360.0f;  // degrees to the half angle in radians

Camera& cam(u32 a) { return ref<Camera>(a); }

void set_projection(u32 a, s32 type, u32 h, u32 aspect, u32 n, u32 f) {
    Camera& c = cam(a);
    c.fov_or_height = asf(h);
    c.aspect = asf(aspect);
    c.near_distance = asf(n);
    c.far_distance = asf(f);
    c.projection_type = type;
    c.up_to_date = 0;
}

u64 destroy(u32 a, u32 sp) {
    Camera& c = cam(a);
    c.base.base.base.vtable = gaddr(vt_Camera);
    f_0036f3c0(gaddr(&c.projection), 0, 0, 0, sp);
    return f_00368028(a, 0, 0, 0, sp);
}

}  // namespace

// construct
GUEST_FN(f_00361be4) {
    f_00367818(r0, 0, 0, 0, sp);
    Camera& c = cam(r0);
    c.base.base.base.vtable = gaddr(vt_Camera);
    c.projection_type = PROJECTION_GENERIC;
    c.fov_or_height = c.aspect = c.near_distance = c.far_distance = DEFAULT_PARAMETER;
    f_0036b780(gaddr(&c.projection), 0, 0, 0, sp);
    c.up_to_date = 1;
    return ret(r0);
}

// create empty
GUEST_FN(f_00361dd4) {
    const u32 a = scene::allocate_object(sizeof(Camera), sp);
    if (!a) return ret(0);
    return f_00361be4(a, 0, 0, 0, sp);
}

GUEST_FN(f_00361b7c) { return destroy(r0, sp); }
GUEST_FN(f_00361d64) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

GUEST_FN(f_003618b4) { return ret(u32(CLASS_CAMERA)); }
GUEST_FN(f_003618bc) {
    const s32 id = s32(r1);
    if (id == CLASS_CAMERA || id == CLASS_NODE || id == CLASS_TRANSFORMABLE) return ret(1);
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}

// setPerspective (camera, fov, aspect, near; far on the stack)
GUEST_FN(f_00361964) {
    set_projection(r0, PROJECTION_PERSPECTIVE, r1, r2, r3, stack_arg(sp, 0));
    return ret(r0);
}

// setParallel (camera, height, aspect, near; far on the stack)
GUEST_FN(f_0036193c) {
    set_projection(r0, PROJECTION_PARALLEL, r1, r2, r3, stack_arg(sp, 0));
    return ret(r0);
}

// setGeneric (camera, float[16]): copied unchanged
GUEST_FN(f_00361c3c) {
    Camera& c = cam(r0);
    c.projection_type = PROJECTION_GENERIC;
    for (int i = 0; i < 16; i++) c.projection.m[i] = ref<float>(r1 + 4 * i);
    c.up_to_date = 1;
    return ret(r0);
}

// setGeneric (camera, Transform)
GUEST_FN(f_00361cd0) { return f_00361c3c(r0, gaddr(ref<Transform>(r1).m), 0, 0, sp); }

// getProjection (camera, float[4] or null): the type
GUEST_FN(f_0036190c) {
    const Camera& c = cam(r0);
    if (r1) {
        float* out = ptr<float>(r1);
        out[0] = c.fov_or_height;
        out[1] = c.aspect;
        out[2] = c.near_distance;
        out[3] = c.far_distance;
    }
    return ret(u32(c.projection_type));
}

// getProjection (camera, Transform or null): the type
GUEST_FN(f_00361ae0) {
    if (r1) {
        f_0036198c(r0, 0, 0, 0, sp);
        for (int i = 0; i < 16; i++) ref<Transform>(r1).m[i] = cam(r0).projection.m[i];
    }
    return ret(u32(cam(r0).projection_type));
}

// update projection: parallel and perspective matrices from their parameters
GUEST_FN(f_0036198c) {
    Camera& c = cam(r0);
    const float h = c.fov_or_height, a = c.aspect, n = c.near_distance, f = c.far_distance;
    float p[16] = {};  // row-major
    if (c.projection_type == PROJECTION_PARALLEL) {
        const float w = h * a;
        p[0] = K2 / w;
        p[5] = K2 / h;
        p[10] = KM2 / (f - n);
        p[11] = -(f + n) / (f - n);
        p[15] = K1;
        f_0036b5ec(gaddr(&c.projection), gaddr(p), 0, 0, sp);
    } else if (c.projection_type == PROJECTION_PERSPECTIVE) {
        const float t = asf(lo32(imp_tanf(fbits(h * KD), 0, 0, 0, sp)));
        p[0] = K1 / (t * a);
        p[5] = K1 / t;
        p[10] = -(f + n) / (f - n);
        p[11] = (n * KM2 * f) / (f - n);
        p[14] = KN1;
        f_0036b5ec(gaddr(&c.projection), gaddr(p), 0, 0, sp);
    }
    c.up_to_date = 1;
    return ret(r0);
}
