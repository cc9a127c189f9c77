// Transformable: an Object3D with translation, scale, orientation (a quaternion) and an optional
// general matrix, composed lazily into C = T R S M; it also receives and blends the animated
// translation, scale and orientation of its tracks, and embeds the node's world transform.
#include "game/scene/scene_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_Transformable, f_0036bebc, f_0036c810, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0036c034, f_0036bd5c, f_0036beb8, f_0036c87c, f_0036c6f0, f_0036946c, f_003682bc, f_003688cc,
            f_0036ba80, f_0036ba8c, f_003682c4, f_003682cc);

namespace {

constexpr float ZERO = 0.0f;
constexpr float ONE = 1.0f;
// Orientation components travel as integers scaled by 2^16 when an object is copied.
constexpr float QUATERNION_TO_INT = 65536.0f;
constexpr float INT_TO_QUATERNION = 1.0f / 65536.0f;

Transformable& tf(u32 a) { return ref<Transformable>(a); }

// Stores n components when any differs (NaN always differs); true when stored.
bool store_changed(float* field, const float* value, int n) {
    bool same = true;
    for (int i = 0; i < n; i++)
        if (!(field[i] == value[i])) same = false;
    if (same) return false;
    for (int i = 0; i < n; i++) field[i] = value[i];
    return true;
}

void set_components(u32 object, float* field, const float* value, int n) {
    if (store_changed(field, value, n)) tf(object).composite_valid = 0;
}

float square_root(float x, u32 sp) {
    float r = __builtin_sqrtf(x);
    if (r != r) r = asf(lo32(imp_sqrtf(fbits(x), 0, 0, 0, sp)));
    return r;
}

void init_fields(u32 a, u32 sp) {
    Transformable& t = tf(a);
    for (int i = 0; i < 3; i++) {
        t.translation[i] = ZERO;
        t.scale[i] = ONE;
        t.anim_translation[i] = ZERO;
        t.anim_scale[i] = ZERO;
    }
    for (int i = 0; i < 4; i++) {
        t.orientation[i] = ZERO;
        t.anim_orientation[i] = ZERO;
    }
    t.orientation[3] = ONE;
    t.translation_animated = t.scale_animated = t.orientation_animated = 0;
    t.general = 0;
    f_0036b780(gaddr(&t.composite), 0, 0, 0, sp);
    t.composite_valid = 0;
    f_0036b780(gaddr(&t.world), 0, 0, 0, sp);
}

u64 construct(u32 a, u32 sp) {
    f_00368844(a, 0, 0, 0, sp);
    tf(a).base.vtable = gaddr(vt_Transformable);
    init_fields(a, sp);
    return ret(a);
}

u64 destroy(u32 a, u32 sp) {
    Transformable& t = tf(a);
    t.base.vtable = gaddr(vt_Transformable);
    scene::release(t.general, sp);
    t.general = 0;
    f_0036f3c0(gaddr(&t.world), 0, 0, 0, sp);
    f_0036f3c0(gaddr(&t.composite), 0, 0, 0, sp);
    return f_00369238(a, 0, 0, 0, sp);
}

}  // namespace

GUEST_FN(f_0036c078) { return construct(r0, sp); }
GUEST_FN(f_0036bf84) { return construct(r0, sp); }

// factory
GUEST_FN(f_0036c034) {
    const u32 a = scene::allocate_object(sizeof(Transformable), sp);
    if (!a) return ret(0);
    return construct(a, sp);
}

GUEST_FN(f_0036bf20) { return destroy(r0, sp); }
GUEST_FN(f_0036bebc) { return destroy(r0, sp); }
GUEST_FN(f_0036c810) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

GUEST_FN(f_0036ba80) { return ret(u32(CLASS_TRANSFORMABLE)); }
GUEST_FN(f_0036ba8c) {
    const s32 id = s32(r1);
    if (id == CLASS_TRANSFORMABLE) return ret(1);
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}

// ---- getters and setters ----

GUEST_FN(f_0036bac8) {
    for (int i = 0; i < 3; i++) ref<float>(r1 + 4 * i) = tf(r0).translation[i];
    return ret(r0);
}
GUEST_FN(f_0036bae4) {
    for (int i = 0; i < 3; i++) ref<float>(r1 + 4 * i) = tf(r0).scale[i];
    return ret(r0);
}
GUEST_FN(f_0036bb00) {
    for (int i = 0; i < 4; i++) ref<float>(r1 + 4 * i) = tf(r0).orientation[i];
    return ret(r0);
}

// setTranslation (object, x, y, z)
GUEST_FN(f_0036bc00) {
    const float v[3] = {asf(r1), asf(r2), asf(r3)};
    set_components(r0, tf(r0).translation, v, 3);
    return ret(r0);
}

// setScale (object, x, y, z)
GUEST_FN(f_0036bb94) {
    const float v[3] = {asf(r1), asf(r2), asf(r3)};
    set_components(r0, tf(r0).scale, v, 3);
    return ret(r0);
}

// setOrientation by quaternion (object, x, y, z; w on the stack)
GUEST_FN(f_0036bb24) {
    const float q[4] = {asf(r1), asf(r2), asf(r3), asf(stack_arg(sp, 0))};
    set_components(r0, tf(r0).orientation, q, 4);
    return ret(r0);
}

// setOrientation by angle and axis (object, degrees, ax, ay; az on the stack)
GUEST_FN(f_0036c128) {
    float q[4];
    f_0036b6f8(r1, r2, r3, stack_arg(sp, 0), StackArgs(sp, {gaddr(q)}).sp);
    set_components(r0, tf(r0).orientation, q, 4);
    return ret(r0);
}

// setOrientation by integer quaternion (object, x, y, z; w on the stack): scaled, normalised
GUEST_FN(f_0036bc6c) {
    const s32 in[4] = {s32(r1), s32(r2), s32(r3), s32(stack_arg(sp, 0))};
    float q[4];
    for (int i = 0; i < 4; i++) q[i] = float(in[i]) * INT_TO_QUATERNION;
    const float length = square_root(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], sp);
    const float inv = ONE / length;
    for (int i = 0; i < 4; i++) q[i] = q[i] * inv;
    set_components(r0, tf(r0).orientation, q, 4);
    return ret(r0);
}

// setTransform (object, Transform or null)
GUEST_FN(f_0036c4e4) {
    Transformable& t = tf(r0);
    if (!r1) {
        scene::release(t.general, sp);
        t.general = 0;
    } else if (t.general) {
        for (int i = 0; i < 16; i++) ref<Transform>(t.general).m[i] = ref<Transform>(r1).m[i];
    } else {
        const u32 m = scene::allocate_object(sizeof(Transform), sp);
        if (m) {
            f_0036b9d4(m, r1, 0, 0, sp);
            scene::add_ref(m, sp);
            t.general = m;
        }
    }
    t.composite_valid = 0;
    return ret(r0);
}

// setTransform from an array (object, float[16] column-major)
GUEST_FN(f_0036c5f4) {
    Transformable& t = tf(r0);
    if (!t.general) {
        const u32 m = scene::allocate_object(sizeof(Transform), sp);
        if (!m) return ret(r0);
        f_0036b780(m, 0, 0, 0, sp);
        scene::add_ref(m, sp);
        t.general = m;
    }
    for (int i = 0; i < 16; i++) ref<Transform>(t.general).m[i] = ref<float>(r1 + 4 * i);
    t.composite_valid = 0;
    return ret(r0);
}

// getTransform (object, Transform out): the general matrix, or the identity
GUEST_FN(f_0036c44c) {
    const Transformable& t = tf(r0);
    if (t.general)
        for (int i = 0; i < 16; i++) ref<Transform>(r1).m[i] = ref<Transform>(t.general).m[i];
    else
        f_0036c1c4(r1, 0, 0, 0, sp);
    return ret(r0);
}

// update composite: C = T R S M when not valid
GUEST_FN(f_0036c218) {
    Transformable& t = tf(r0);
    if (t.composite_valid) return ret(r0);
    const u32 c = gaddr(&t.composite);
    f_0036c1c4(c, 0, 0, 0, sp);
    if (!(t.translation[0] == ZERO && t.translation[1] == ZERO && t.translation[2] == ZERO))
        f_0036b4d8(c, fbits(t.translation[0]), fbits(t.translation[1]), fbits(t.translation[2]), sp);
    if (!(t.orientation[0] == ZERO && t.orientation[1] == ZERO && t.orientation[2] == ZERO &&
          t.orientation[3] == ONE))
        f_0036b898(c, gaddr(t.orientation), 0, 0, sp);
    if (!(t.scale[0] == ONE && t.scale[1] == ONE && t.scale[2] == ONE))
        f_0036b7bc(c, fbits(t.scale[0]), fbits(t.scale[1]), fbits(t.scale[2]), sp);
    if (t.general) f_0036b7b0(c, t.general, 0, 0, sp);
    t.composite_valid = 1;
    return ret(r0);
}

// getCompositeTransform (object, Transform out)
GUEST_FN(f_0036c398) {
    f_0036c218(r0, 0, 0, 0, sp);
    for (int i = 0; i < 16; i++) ref<Transform>(r1).m[i] = tf(r0).composite.m[i];
    return ret(r0);
}

// postMultiply by composite (object, target): target := target x C
GUEST_FN(f_0036c42c) {
    f_0036c218(r0, 0, 0, 0, sp);
    f_0036b7b0(r1, gaddr(&tf(r0).composite), 0, 0, sp);
    return ret(r0);
}

// ---- animation ----

// update property (object, property, values): accumulates translation, scale and orientation
GUEST_FN(f_0036bd5c) {
    f_003682bc(r0, r1, r2, 0, sp);
    Transformable& t = tf(r0);
    if (!r2) return ret(r0);
    const float* v = ptr<float>(r2);
    switch (s32(r1)) {
        case PROPERTY_TRANSLATION:
            t.translation_animated = 1;
            for (int i = 0; i < 3; i++) t.anim_translation[i] += v[i];
            break;
        case PROPERTY_SCALE:
            t.scale_animated = 1;
            for (int i = 0; i < 3; i++) t.anim_scale[i] += v[i];
            break;
        case PROPERTY_ORIENTATION: {
            t.orientation_animated = 1;
            const float* s = t.anim_orientation;
            const float d = s[0] * v[0] + s[1] * v[1] + s[2] * v[2] + s[3] * v[3];
            // Opposite quaternions stand for one rotation: keep them from cancelling.
            if (d < ZERO)
                for (int i = 0; i < 4; i++) t.anim_orientation[i] -= v[i];
            else
                for (int i = 0; i < 4; i++) t.anim_orientation[i] += v[i];
            break;
        }
        default:
            break;
    }
    return ret(r0);
}

// update property, fixed-point form: nothing of its own
GUEST_FN(f_0036beb8) { return f_003682c0(r0, r1, r2, r3, sp); }

// animation done (object, time, extra): applies and clears the sums
GUEST_FN(f_0036c87c) {
    f_003682b8(r0, r1, r2, 0, sp);
    Transformable& t = tf(r0);
    if (t.translation_animated) set_components(r0, t.translation, t.anim_translation, 3);
    if (t.scale_animated) set_components(r0, t.scale, t.anim_scale, 3);
    if (t.orientation_animated) {
        const float* q = t.anim_orientation;
        if (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] != ZERO)
            set_components(r0, t.orientation, t.anim_orientation, 4);
    }
    for (int i = 0; i < 3; i++) t.anim_translation[i] = t.anim_scale[i] = ZERO;
    for (int i = 0; i < 4; i++) t.anim_orientation[i] = ZERO;
    t.translation_animated = t.scale_animated = t.orientation_animated = 0;
    return ret(r0);
}

// copy into (source, copy, context)
GUEST_FN(f_0036c6f0) {
    f_00369510(r0, r1, r2, 0, sp);
    const Transformable& s = tf(r0);
    const u32 d = r1;
    f_0036bc00(d, fbits(s.translation[0]), fbits(s.translation[1]), fbits(s.translation[2]), sp);
    f_0036bb94(d, fbits(s.scale[0]), fbits(s.scale[1]), fbits(s.scale[2]), sp);
    s32 q[4];
    for (int i = 0; i < 4; i++) q[i] = arm_f2iz(s.orientation[i] * QUATERNION_TO_INT);
    f_0036bc6c(d, u32(q[0]), u32(q[1]), u32(q[2]), StackArgs(sp, {u32(q[3])}).sp);
    f_0036c4e4(d, s.general, 0, 0, sp);
    return ret(r0);
}
