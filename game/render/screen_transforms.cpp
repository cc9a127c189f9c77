// Screen transforms and the 2D camera: the logical screen (turned by a quarter or half turn
// from the display when asked) with the matrix that maps display points onto it, the matrix
// helpers it is built from, and the application state base whose orthographic camera maps the
// logical pixel rectangle (y downward) onto the clip volume.
#include <cmath>

#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_ScreenTransformBlock[];
extern u32 vt_OrthoCameraState[];

GUEST_TABLE(vt_ScreenTransformBlock, f_00352b58, f_00352b78, f_00352b5c);
// The state base's table with the camera state's destructors and notification.
GUEST_TABLE(vt_OrthoCameraState, f_003575bc, f_00357834, 0, f_0034dbc0, f_0034dc34, 0, 0, f_003576a4);

// identity (float[16])
GUEST_FN(f_00352b8c) {
    float* m = ptr<float>(r0);
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return ret(r0);
}

// ---- screen transforms ----

namespace {

// Values of the screen transforms' constant pool.
constexpr float kQuarterTurn = -1.5707963267948966f;     // rotation 90
constexpr float kHalfTurn = 3.14159265358979323846f;     // rotation 180
constexpr float kBackQuarterTurn = 1.5707963267948966f;  // rotation -90
constexpr float kTranslationZ = 0.0f;
constexpr float kPointZ = 0.0f, kPointW = 1.0f;
constexpr float kE = 1.0f, kC = 0.0f, kC2 = -1.0f, kC3 = 0.0f;

// m := m x (translation(tx, ty) x rotation(angle)).
void turn(float* m, float tx, float ty, float angle, u32 sp) {
    float t[16], r[16];
    const float offset[3] = {tx, ty, kTranslationZ};
    f_00352be0(gaddr(t), gaddr(offset), 0, 0, sp);
    f_00352c40(gaddr(r), fbits(angle), 0, 0, sp);
    f_00230f80(gaddr(m), gaddr(t), 0, 0, sp);
    f_00230f80(gaddr(m), gaddr(r), 0, 0, sp);
}

}  // namespace

// translation (float[16], pointer to x, y, z)
GUEST_FN(f_00352be0) {
    f_00352b8c(r0, 0, 0, 0, sp);
    const float* v = ptr<float>(r1);
    float* m = ptr<float>(r0);
    m[12] = v[0];
    m[13] = v[1];
    m[14] = v[2];
    return ret(r0);
}

// rotation about z (float[16], angle in radians)
GUEST_FN(f_00352c40) {
    float* m = ptr<float>(r0);
    const float a = asf(r1);
    const float c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 16; i++) m[i] = 0.0f;
    m[0] = m[5] = c;
    m[1] = s;
    m[4] = -s;
    m[10] = m[15] = 1.0f;
    return ret(r0);
}

// ScreenTransform constructor (transform, display width, display height, rotation)
GUEST_FN(f_00352cc4) {
    auto& t = ref<ScreenTransform>(r0);
    const s32 w = s32(r1), h = s32(r2), rotation = s32(r3);
    f_00352b8c(gaddr(t.matrix), 0, 0, 0, sp);
    t.rotation = rotation;
    t.width = w;
    t.height = h;
    switch (rotation) {
        case 90:
            t.width = h, t.height = w;
            turn(t.matrix, 0.0f, float(w), kQuarterTurn, sp);
            break;
        case 180:
            turn(t.matrix, float(w), float(h), kHalfTurn, sp);
            break;
        case -90:
            t.width = h, t.height = w;
            turn(t.matrix, float(h), 0.0f, kBackQuarterTurn, sp);
            break;
        default:
            break;
    }
    return ret(r0);
}

// Maps an integer point (transform, pointer to x, pointer to y).
GUEST_FN(f_00352ae8) {
    const auto& t = ref<ScreenTransform>(r0);
    const float x = float(ref<s32>(r1)), y = float(ref<s32>(r2));
    const float* m = t.matrix;
    const float ox = m[0] * x + m[4] * y + m[8] * kPointZ + m[12] * kPointW;
    const float oy = m[1] * x + m[5] * y + m[9] * kPointZ + m[13] * kPointW;
    ref<s32>(r1) = arm_f2iz(ox);
    ref<s32>(r2) = arm_f2iz(oy);
    return ret(r0);
}

// Makes a shared ScreenTransform for a display size (out shared reference, width, height).
GUEST_FN(f_00352e48) {
    const u32 obj = scene::allocate_object(sizeof(ScreenTransform), sp);
    const s32 w = s32(r1), h = s32(r2);
    if (obj) f_00352cc4(obj, r1, r2, w <= h ? 0 : 90, sp);
    SharedPtr held = r2d::make_shared(obj, gaddr(vt_ScreenTransformBlock), sp);
    if (!held.ctrl && obj) {
        gallocator_free(scene::default_allocator(sp), obj, sizeof(ScreenTransform), sp);
        held = r2d::make_empty(sp);
    }
    ref<SharedPtr>(r0) = held;
    return ret(r0);
}

// Dispose of a shared ScreenTransform (block).
GUEST_FN(f_00352b5c) {
    if (const u32 obj = ref<u32>(r0 + 16))
        gallocator_free(scene::default_allocator(sp), obj, sizeof(ScreenTransform), sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

// ---- the 2D camera state ----

// Constructor (state, owner).
GUEST_FN(f_00357674) {
    f_0034db90(r0, r1, 0, 0, sp);
    ref<OrthoCameraState>(r0).vtable = gaddr(vt_OrthoCameraState);
    ref<OrthoCameraState>(r0).camera = 0;
    return ret(r0);
}

// Destructor (state): the camera, then the base part.
GUEST_FN(f_003575bc) {
    auto& s = ref<OrthoCameraState>(r0);
    s.vtable = gaddr(vt_OrthoCameraState);
    scene::release(s.camera, sp);
    s.camera = 0;
    return f_0034dbbc(r0, 0, 0, 0, sp);
}

// Deleting destructor (state).
GUEST_FN(f_00357834) {
    f_003575bc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Notification with a new screen transform (state, pointer to the transform word, a, b): the
// base notification, then a new orthographic camera over the logical screen.
GUEST_FN(f_003576a4) {
    f_0034dbc4(r0, r1, r2, r3, sp);
    const u32 transform = ref<u32>(r1);
    if (!transform) return ret(r0);
    const auto& t = ref<ScreenTransform>(transform);
    const float w = float(t.width), h = float(t.height);
    float p[16] = {};
    p[0] = 2 * kE / w;
    p[5] = 2 * kE / h;
    p[10] = kC2;
    p[15] = kE;
    p[12] = -(w + kC) * kE / w;
    p[13] = -(h + kC) * kE / h;
    p[14] = kC3;
    float d[16] = {};
    d[0] = kE, d[5] = kC2, d[10] = kE, d[15] = kE;
    f_00230f80(gaddr(d), gaddr(p), 0, 0, sp);
    auto& s = ref<OrthoCameraState>(r0);
    scene::release(s.camera, sp);
    s.camera = 0;
    const u32 camera = scene::allocate_object(sizeof(Camera), sp);
    if (!camera) return ret(r0);
    f_00361be4(camera, 0, 0, 0, sp);
    scene::add_ref(camera, sp);
    s.camera = camera;
    f_00361c3c(camera, gaddr(d), 0, 0, sp);
    return ret(r0);
}
