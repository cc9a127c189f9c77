// Helpers of the scene engine tests: the guest environment with its default allocator, object
// creation and release, a default allocator that counts live blocks (for leak checks), and a
// double-precision reference for matrices.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/scene/scene_types.h"
#include "protos.h"

namespace scenetest {

inline u32 sp() { return ktest::gsp(); }
inline u32 f(float v) { return fbits(v); }
inline float fr(u64 r) { return asf(lo32(r)); }

// The stand-in image loaded, the global heap and the default allocator in place, and the
// process-wide node lock made (it lives for the whole run).
inline void ensure_environment() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    static bool node_lock = false;
    if (!node_lock) {
        u32 n = lo32(f_003677d4(0, 0, 0, 0, sp()));
        scene::add_ref(n, sp());
        scene::release(n, sp());
        node_lock = true;
    }
}

inline s32 refs(u32 obj) { return ref<RefCountedWords>(obj).count; }

// A new object from a create-empty (or factory) operation, holding one reference.
inline u32 held(u64 created) {
    const u32 obj = lo32(created);
    EXPECT_NE(obj, 0u);
    scene::add_ref(obj, sp());
    return obj;
}
inline bool drop(u32 obj) { return scene::release(obj, sp()); }

inline u32 new_node() { return held(f_003677d4(0, 0, 0, 0, sp())); }
inline u32 new_group() { return held(f_003628a4(0, 0, 0, 0, sp())); }
inline u32 new_world() { return held(f_0036f2d0(0, 0, 0, 0, sp())); }
inline u32 new_camera() { return held(f_00361dd4(0, 0, 0, 0, sp())); }

// A keyframe sequence of `keys` keys and `components` components (float values).
inline u32 new_sequence(s32 keys, s32 components, s32 interpolation) {
    const u32 k = scene::allocate_object(sizeof(KeyframeSequence), sp());
    f_00365210(k, u32(keys), u32(components), u32(interpolation), sp());
    scene::add_ref(k, sp());
    return k;
}
inline void set_key(u32 k, s32 index, s32 time, std::initializer_list<float> values) {
    float v[9] = {};
    int i = 0;
    for (float x : values)
        if (i < 9) v[i++] = x;
    f_00364fc4(k, u32(index), u32(time), gaddr(v), sp());
}

inline u32 new_controller(float weight) {
    const u32 c = held(f_0036026c(0, 0, 0, 0, sp()));
    ref<AnimationController>(c).weight = weight;
    return c;
}
inline u32 new_track(u32 sequence, u32 controller, s32 property) {
    const u32 t = held(f_003604c0(0, 0, 0, 0, sp()));
    f_00360598(t, sequence, 0, 0, sp());
    f_00360420(t, controller, 0, 0, sp());
    f_0036032c(t, u32(property), 0, 0, sp());
    return t;
}

inline void set_name(u32 obj, const std::u16string& name) {
    auto& n = ref<Object3D>(obj).name;
    f_000470b0(gaddr(&n), gaddr(name.data()), gaddr(name.data() + name.size()), 0, sp());
}

// The default allocator swapped for one that counts live blocks, for the lifetime of the object.
struct CountingDefault {
    ktest::CountingAllocator alloc;
    u32 saved;
    CountingDefault() : saved(g_default_allocator) { g_default_allocator = alloc.addr(); }
    ~CountingDefault() { g_default_allocator = saved; }
    int live() const { return alloc.live.load(); }
};

// ---- reference matrices (column-major, double precision) ----

using Mat = std::array<double, 16>;

inline Mat identity() {
    Mat m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}
inline Mat mul(const Mat& a, const Mat& b) {
    Mat out{};
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            double s = 0;
            for (int k = 0; k < 4; k++) s += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = s;
        }
    return out;
}
inline Mat translation(double x, double y, double z) {
    Mat m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}
inline Mat scaling(double x, double y, double z) {
    Mat m = identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}
// Rotation by `degrees` about a unit axis (Rodrigues).
inline Mat rotation(double degrees, double x, double y, double z) {
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    Mat m = identity();
    m[0] = t * x * x + c;
    m[1] = t * x * y + s * z;
    m[2] = t * x * z - s * y;
    m[4] = t * x * y - s * z;
    m[5] = t * y * y + c;
    m[6] = t * y * z + s * x;
    m[8] = t * x * z + s * y;
    m[9] = t * y * z - s * x;
    m[10] = t * z * z + c;
    return m;
}
// Rotation of a unit quaternion (x, y, z, w).
inline Mat quaternion(double x, double y, double z, double w) {
    const double len = std::sqrt(x * x + y * y + z * z + w * w);
    const double angle = 2 * std::acos(w / len) * 180.0 / M_PI;
    const double s = std::sqrt(x * x + y * y + z * z);
    if (s == 0) return identity();
    return rotation(angle, x / s, y / s, z / s);
}

inline ::testing::AssertionResult near(const float* got, const Mat& want, double tol = 1e-5) {
    for (int i = 0; i < 16; i++)
        if (!(std::fabs(double(got[i]) - want[i]) <= tol * (1 + std::fabs(want[i]))))
            return ::testing::AssertionFailure()
                   << "element " << i << ": got " << got[i] << ", want " << want[i];
    return ::testing::AssertionSuccess();
}

// A Transform on the host stack (EngineObject-based value), identity after construction.
struct LocalTransform {
    Transform t;
    LocalTransform() { f_0036b780(gaddr(&t), 0, 0, 0, sp()); }
    ~LocalTransform() { f_0036f3c0(gaddr(&t), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&t); }
    float* m() { return t.m; }
};

}  // namespace scenetest
