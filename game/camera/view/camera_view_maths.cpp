// The conversions that tie the game camera to its M3G camera node and to the screen: the look-at
// that makes the node's transform from eye, target and up, the projection of a world point to
// screen pixels, and the reverse projection of a screen point onto the near side of the view.
#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "game/camera/view/camera_layout.h"
#include "game/camera/view/viewport.h"
#include "game/scene/scene_types.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "protos.h"

namespace {

// Library constants: the one and zero words, the scale h and offset o of the pixel mapping, and
// the w word of a point made from the screen.
constexpr float kOne = 1.0f;
constexpr float kZero = 0.0f;
constexpr float kHalf = 0.5f;
constexpr float kOffset = 0.0f;
constexpr float kPointW = 1.0f;

struct ViewportSize {
    float width, height;
};

// The viewport in pixels, fetched through a counted copy of the application's display service
// (its view record).
ViewportSize viewport_size(u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    SharedPtr display;
    app_shared_copy(display, ref<FrameworkApplication>(app).render.ptr);
    const u32 record = ref<u32>(lo32(vcall(display.obj, RENDER_VIEW_RECORD, 0, 0, 0, sp)));
    const ViewportSize size{float(ref<s32>(record + offsetof(StateContextView, width))),
                            float(ref<s32>(record + offsetof(StateContextView, height)))};
    app_shared_release(display, sp);
    return size;
}

void cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalise(float* v) {
    const float k = kOne / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; i++) v[i] *= k;
}

// A Transform on the host stack (valid guest memory), destroyed when it goes.
struct LocalTransform {
    Transform t;
    explicit LocalTransform(u32 sp) : sp_(sp) { f_0036b780(addr(), 0, 0, 0, sp); }
    ~LocalTransform() { f_0036f3c0(addr(), 0, 0, 0, sp_); }
    u32 addr() { return gaddr(&t); }

private:
    u32 sp_;
};

// What the world-to-screen matrix of a camera node is made from: the node, whether it has a
// parent (the view transform is the node's composite relative to it), the composite itself, and
// the projection's type, parameters and matrix. Compared bit for bit, so any change to one of
// them is seen.
struct ProjectionKey {
    u32 camera;
    u32 parent;
    float composite[16];
    s32 type;
    float parameters[4];
    float projection[16];
};

ProjectionKey key_of(u32 camera) {
    const Camera& c = ref<Camera>(camera);
    ProjectionKey k{};
    k.camera = camera;
    k.parent = c.base.parent;
    std::memcpy(k.composite, c.base.base.composite.m, sizeof k.composite);
    k.type = c.projection_type;
    k.parameters[0] = c.fov_or_height;
    k.parameters[1] = c.aspect;
    k.parameters[2] = c.near_distance;
    k.parameters[3] = c.far_distance;
    std::memcpy(k.projection, c.projection.m, sizeof k.projection);
    return k;
}

static_assert(offsetof(Camera, far_distance) == offsetof(Camera, fov_or_height) + 12);

// The bits in which a run of four floats differs from another (zero when they are the same).
inline __m128i differ4(const float* a, const float* b) {
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
}

// The bits in which two runs of sixteen floats differ.
inline __m128i differ16(const float* a, const float* b) {
    return _mm_or_si128(_mm_or_si128(differ4(a, b), differ4(a + 4, b + 4)),
                        _mm_or_si128(differ4(a + 8, b + 8), differ4(a + 12, b + 12)));
}

// Whether a key still describes a camera node, read in place: every float compared bit for bit,
// all of them at once.
bool still_matches(const ProjectionKey& k, u32 camera) {
    const Camera& c = ref<Camera>(camera);
    if (k.camera != camera || k.parent != c.base.parent || k.type != c.projection_type) return false;
    const __m128i differ = _mm_or_si128(
        differ4(k.parameters, &c.fov_or_height),
        _mm_or_si128(differ16(k.composite, c.base.base.composite.m), differ16(k.projection, c.projection.m)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF;
}

// The world-to-screen matrices of the cameras projected from last (a few, for the views that
// alternate in a frame), with the near distance read with each; the projection makes its matrix
// again only when a camera's key has changed.
struct ProjectionEntry {
    ProjectionKey key;
    Transform matrix;
    float nearDistance;
    bool used;
};
constexpr int kProjectionEntries = 4;
struct ProjectionCache {
    ProjectionEntry entries[kProjectionEntries] = {};
    int next = 0;
};
thread_local ProjectionCache t_projections;

// Makes the world-to-screen matrix of a camera node into `out` the long way: the node's view
// transform relative to its parent, inverted, behind the projection.
void make_projection(u32 camera, ProjectionEntry& out, u32 sp) {
    LocalTransform view(sp);
    f_00367d28(camera, ref<Node>(camera).parent, view.addr(), 0, sp);
    f_0036b934(view.addr(), 0, 0, 0, sp);
    LocalTransform m(sp);
    f_00361ae0(camera, m.addr(), 0, 0, sp);
    f_0036b7b0(m.addr(), view.addr(), 0, 0, sp);
    float params[4];
    f_0036190c(camera, gaddr(params), 0, 0, sp);
    std::memcpy(out.matrix.m, m.t.m, sizeof out.matrix.m);
    out.nearDistance = params[2];
}

// The entry holding the current world-to-screen matrix of a camera node.
const ProjectionEntry& projection_of(u32 camera, u32 sp) {
    // The composite the view transform is taken from is brought up to date first (the long way
    // does the same), so that the key holds what the matrix would be made from.
    if (ref<Node>(camera).parent) f_0036c218(camera, 0, 0, 0, sp);
    ProjectionCache& cache = t_projections;
    for (ProjectionEntry& e : cache.entries)
        if (e.used && still_matches(e.key, camera)) return e;
    ProjectionEntry& e = cache.entries[cache.next];
    cache.next = (cache.next + 1) % kProjectionEntries;
    if (!e.used) f_0036b780(gaddr(&e.matrix), 0, 0, 0, sp);
    e.used = false;
    make_projection(camera, e, sp);
    // Making the projection matrix brings the camera's own copy up to date: the key is taken after.
    e.key = key_of(camera);
    e.used = true;
    return e;
}

}  // namespace

float viewport_width(u32 sp) { return viewport_size(sp).width; }
float viewport_height(u32 sp) { return viewport_size(sp).height; }

// Look-at (transform, eye, target, up): the camera-to-world transform that places a node at the
// eye looking along -z towards the target, y up.
GUEST_FN(f_0003e018) {
    const float* e = ptr<float>(r1);
    const float* t = ptr<float>(r2);
    const float* u = ptr<float>(r3);
    float z[3] = {e[0] - t[0], e[1] - t[1], e[2] - t[2]};
    normalise(z);
    float x[3];
    cross(u, z, x);
    normalise(x);
    float y[3];
    cross(z, x, y);
    const float rows[16] = {x[0], x[1], x[2], kZero, y[0],  y[1],  y[2],  kZero,
                            z[0], z[1], z[2], kZero, kZero, kZero, kZero, kOne};
    f_0036b5ec(r0, gaddr(rows), 0, 0, sp);
    f_0036b4d8(r0, fbits(e[0]) ^ 0x80000000u, fbits(e[1]) ^ 0x80000000u, fbits(e[2]) ^ 0x80000000u, sp);
    f_0036b934(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Camera transform (game camera, transform): the look-at of the camera's view.
GUEST_FN(f_0003e360) {
    const auto& c = ref<GameCamera>(r0);
    return f_0003e018(r1, gaddr(&c.view.eye), gaddr(&c.view.target), gaddr(&c.view.up), sp);
}

// World to screen (out, game camera, world point).
GUEST_FN(f_0003d770) { return f_0003d574(r0, r1 + offsetof(GameCamera, node), r2, 0, sp); }

// World to screen (out, address of the M3G Camera pointer, world point in the coordinates of the
// camera's parent): pixels from the top left, y down; z is the clip z plus the near distance.
GUEST_FN(f_0003d574) {
    const float w = viewport_width(sp);
    const float h = viewport_height(sp);
    const u32 camera = ref<u32>(r1);
    const float* p = ptr<float>(r2);

    const ProjectionEntry& m = projection_of(camera, sp);
    float v[4] = {p[0], p[1], p[2], kOne};
    f_0036b548(gaddr(&m.matrix), gaddr(v), 4, 0, sp);

    const float i = kOne / v[3];
    const float nx = v[0] * i;
    const float ny = -(v[1] * i);
    float* out = ptr<float>(r0);
    out[0] = kHalf * w + kOffset + nx * w * kHalf;
    out[1] = kHalf * h + kOffset + ny * h * kHalf;
    out[2] = v[2] + m.nearDistance;
    out[3] = kOffset;
    return ret(r0);
}

// Screen to world (out, game camera, screen point of two floats): the point of the view ray
// through the screen point at the near distance used as a normalised-device depth.
GUEST_FN(f_0003e150) {
    const auto& g = ref<GameCamera>(r1);
    const float* s = ptr<float>(r2);
    const float w = viewport_width(sp);
    const float h = viewport_height(sp);
    float v[4] = {2 * s[0] / w - kOne, -(2 * s[1] / h - kOne), g.nearDistance, kOne};

    LocalTransform projection(sp);
    f_00361ae0(g.node, projection.addr(), 0, 0, sp);
    f_0036b934(projection.addr(), 0, 0, 0, sp);
    f_0036b548(projection.addr(), gaddr(v), 4, 0, sp);
    const float k = v[3];
    for (float& c : v) c /= k;
    LocalTransform to_world(sp);
    const auto& c = ref<GameCamera>(r1);
    f_0003e018(to_world.addr(), gaddr(&c.view.eye), gaddr(&c.view.target), gaddr(&c.view.up), sp);
    f_0036b548(to_world.addr(), gaddr(v), 4, 0, sp);
    float* out = ptr<float>(r0);
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
    out[3] = kPointW;
    return ret(r0);
}
