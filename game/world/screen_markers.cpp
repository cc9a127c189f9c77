// The game world's on-screen indicators, drawn over the 3D view once a frame: marker icons and
// the guide trail (each point's visibility decided here for the environment's fades), light
// beams that follow their nodes, and the overlays at the screen's edges.
#include <cmath>

#include "game/world/level_records.h"
#include "game/world/world_support.h"
#include "protos.h"

namespace {

using world::at;

// The marker constants: the unit, the alpha scale, the centring of an image on its point.
constexpr float A0 = 1.0f, A1 = 255.0f, A2 = -0.5f;
// The guide trail: screen centre and the ordinary cone, the wide cone of level mode kind 2, and
// where along the way from the point to the centre each image of the trail lies.
constexpr float B1 = 0.5f, B2 = 0.0f, B3 = 0.0f, B4 = 0.25f, B5 = 0.75f, B6 = 0.9f;
// Beams and edge overlays: the pooled zero, the unit, the alpha scale, the screen's middle row
// and the centring of a beam on its point.
constexpr float D0 = 0.0f, D1 = 1.0f, D2 = 255.0f, D3 = 0.5f, D4 = -0.5f;
constexpr float ALPHA_FULL = 255.0f;

// Indices into the world's levelAssets. The trail's images are not numbered in drawing order:
// guide_trail draws 3, then 5, 6, 4 and 5 again.
constexpr u32 ASSET_MARKER = 0, ASSET_EDGE = 1, ASSET_BEAM = 2, ASSET_TRAIL = 3, ASSET_TRAIL_B = 4,
              ASSET_TRAIL_A = 5, ASSET_TRAIL_C = 6;
constexpr u32 TEXTURE_WIDTH = 24, TEXTURE_HEIGHT = 28;
constexpr u32 CAMERA_POSITION = 8, CAMERA_TARGET = 24;
constexpr u32 APP_DISPLAY = 12, DISPLAY_SURFACE_SLOT = 6, SURFACE_WIDTH = 64, SURFACE_HEIGHT = 68;
constexpr u32 MODE_KIND_SLOT = 4, WIDE_CONE_KIND = 2;
constexpr u32 BLEND_MARKERS = 65;
// Byte offsets of floats in the tuning record, read through Frame::t. The two RANGE values are
// compared with squared distances, the NEAR and FAR ones with plain distances, so they are in
// different units.
constexpr u32 T_MARKER_RANGE = 960, T_MARKER_NEAR = 964, T_MARKER_FAR = 956, T_SIZE_FAR = 968,
              T_SIZE_NEAR = 972, T_MARKER_CONE = 976, T_BEAM_RANGE = 992, T_BEAM_NEAR = 984, T_BEAM_FAR = 988;

struct V3 {
    float x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 of(const float* p) { return {p[0], p[1], p[2]}; }

// What one call of f_00226540 gathers before the four passes run; they take it as const. eye4
// repeats eye with its fourth float, because the sight test reads four floats from the address it
// is given.
struct Frame {
    u32 world, r2d, camera, tuning;
    V3 eye, forward;
    float eye4[4];
    float w, h, m;
    float t(u32 offset) const { return ref<float>(tuning + offset); }
};

struct Screen {
    float x, y, depth;
};
Screen project(const Frame& f, const float* point, u32 sp) {
    float out[4] = {};  // the projection writes four floats (the fourth is a fixed offset)
    f_0003d770(gaddr(out), f.camera, gaddr(point), 0, sp);
    return {out[0], out[1], out[2]};
}

// A zero holder counts as not rendered, so an entry without an area is never visible.
bool rendered(u32 holder, u32 sp) { return holder && lo32(f_00042e38(holder, 0, 0, 0, sp)) != 0; }
bool clear_sight(const Frame& f, const float* point, u32 sp) {
    return lo32(f_0021cb94(f.world, gaddr(f.eye4), gaddr(point), 0, sp)) != 0;
}

u32 asset(const Frame& f, u32 i) { return at(f.world).levelAssets[i].ptr.obj; }
// Guest address of the slot's object word, not the object itself: the draw call is handed this
// address.
u32 asset_word(const Frame& f, u32 i) { return gaddr(&at(f.world).levelAssets[i].ptr.obj); }
float tex_w(u32 def) { return float(ref<s32>(def + TEXTURE_WIDTH)); }
float tex_h(u32 def) { return float(ref<s32>(def + TEXTURE_HEIGHT)); }

// The colour of an image: white with the alpha's low byte.
void colour(const Frame& f, float alpha, u32 sp) {
    // The shift keeps only the low eight bits of the converted alpha: 127.5 becomes 127 and gives
    // 0x7FFFFFFF, while 256 would wrap to 0. Callers have to keep the product within 0 to 255.
    f_00353d90(f.r2d, (u32(arm_f2iz(alpha)) << 24) | 0xFFFFFFu, 0, 0, sp);
}
// Takes two opposite corners, not a corner and a size; the second corner travels in the stack
// words.
void draw(const Frame& f, u32 i, float x0, float y0, float x1, float y1, u32 sp) {
    f_003570f0(f.r2d, asset_word(f, i), fbits(x0), fbits(y0), StackArgs(sp, {fbits(x1), fbits(y1)}).sp);
}
// One image in its colour, in the markers' blend mode, the saved mode set again afterwards.
void draw_blended(const Frame& f, u32 i, float alpha, float x, float y, float w, float h, u32 sp) {
    colour(f, alpha, sp);
    const u32 saved = lo32(f_00353c28(f.r2d, 0, 0, 0, sp));
    f_00353c14(f.r2d, BLEND_MARKERS, 0, 0, sp);
    draw(f, i, x, y, x + w, y + h, sp);
    f_00353c14(f.r2d, saved, 0, 0, sp);
}

// T has to match what the list holds, as the slot's object is reinterpreted without a check.
template <typename T>
T& point(const ObjectVector& v, u32 i) {
    return ref<T>(cu::slot_at(v, i).ptr.obj);
}

// The borders count as on screen. A NaN coordinate fails its comparison and so counts as off
// screen.
bool on_screen(const Frame& f, const Screen& s) {
    return s.depth >= 0 && s.x >= 0 && s.x <= f.w && s.y >= 0 && s.y <= f.h;
}

// Decides p.shown for each marker in range, then draws by p.fadeTime and p.ratio instead of by
// that flag, so a marker that has just been hidden can still be drawn while its fade runs.
void marker_icons(const Frame& f, u32 sp) {
    const ObjectVector& list = at(f.world).markers;
    const u32 def = asset(f, ASSET_MARKER);
    if (!def || cu::slot_vector_size(list) == 0) return;
    for (u32 i = 0; i < cu::slot_vector_size(list); i++) {
        LevelMarker& p = point<LevelMarker>(list, i);
        const V3 d = sub(of(p.position), f.eye);
        // Leaves before p.shown is written: a marker out of range keeps the flag it had.
        if (dot(d, d) > f.t(T_MARKER_RANGE)) continue;
        const Screen s = project(f, p.position, sp);
        bool visible = on_screen(f, s) && rendered(p.area, sp);
        if (visible && !clear_sight(f, p.position, sp)) visible = false;
        p.shown = visible ? 1 : 0;
        const float dist = std::sqrt(dot(d, d));
        // Cosine of the angle between the view direction and the way to the marker: 1 is straight
        // ahead.
        const float k = dot(scale(d, A0 / dist), f.forward);
        const float cone = f.t(T_MARKER_CONE);
        if (!(k >= cone) || p.fadeTime <= 0) continue;
        const float near = f.t(T_MARKER_NEAR), far = f.t(T_MARKER_FAR);
        // 1 closer than near, then falling linearly to 0 at far: with near 10 and far 30, a
        // distance of 20 gives 0.5. The size below runs from T_SIZE_FAR to T_SIZE_NEAR by the same
        // factor.
        const float a = dist < near ? A0 : (far - dist) / (far - near);
        const float z = f.t(T_SIZE_FAR) + a * (f.t(T_SIZE_NEAR) - f.t(T_SIZE_FAR));
        // Rescales the cosine so that the cone's edge gives 0 and straight ahead gives 1: with
        // cone 0.5 and k 0.75, g is 2 * 0.25 = 0.5.
        const float g = A0 / (A0 - cone) * (k - cone);
        const float w = z * f.m * tex_w(def), h = z * f.m * tex_h(def);
        draw_blended(f, ASSET_MARKER, g * a * p.ratio * A1, s.x + A2 * w, s.y + A2 * h, w, h, sp);
    }
}

void guide_trail(const Frame& f, u32 sp) {
    const ObjectVector& list = at(f.world).secondaryMarkers;
    if (!asset(f, ASSET_TRAIL) || cu::slot_vector_size(list) == 0) return;
    const u32 mode = at(f.world).levelMode.ptr.obj;
    const u32 kind = mode ? lo32(vcall(mode, MODE_KIND_SLOT, 0, 0, 0, sp)) : 0;
    const float cx = f.w * B1, cy = f.h * B1;
    // The limits are cosines: 0.5 accepts points up to 60 degrees off the view direction, 0 the
    // whole half-space in front.
    const float cone = kind == WIDE_CONE_KIND ? B2 : B1;
    for (u32 i = 0; i < cu::slot_vector_size(list); i++) {
        LevelMarker& p = point<LevelMarker>(list, i);
        const V3 d = sub(of(p.position), f.eye);
        const float len = std::sqrt(dot(d, d));
        const float k = dot(scale(d, A0 / len), f.forward);
        bool visible = k >= cone && rendered(p.area, sp);
        if (visible && !clear_sight(f, p.position, sp)) visible = false;
        p.shown = visible ? 1 : 0;
        if (p.fadeTime <= 0) continue;
        const Screen s = project(f, p.position, sp);
        // Only the depth is tested, so a point beyond the screen's borders still draws its trail.
        if (s.depth < 0) continue;
        colour(f, ALPHA_FULL * p.ratio, sp);
        const u32 saved = lo32(f_00353c28(f.r2d, 0, 0, 0, sp));
        f_00353c14(f.r2d, BLEND_MARKERS, 0, 0, sp);
        // The way from the point to the screen centre. On a screen 1280 wide with s.x 240, u is
        // 400, and an image at 0.25 is centred on x 340.
        const float u = cx - s.x, v = cy - s.y;
        const u32 first = asset(f, ASSET_TRAIL);
        // For the wide kind, twice the distance to the farther side, so an image centred on the
        // point spans the screen: at width 1280 and s.x 1000 it is 2000 wide, from 0 to 2000.
        const float fw = kind == WIDE_CONE_KIND ? (s.x > cx ? 2 * s.x : 2 * (f.w - s.x)) : tex_w(first) * f.m;
        const float fh = tex_h(first) * f.m;
        const float x0 = s.x + B3 * u + A2 * fw, y0 = s.y + B3 * v + A2 * fh;
        draw(f, ASSET_TRAIL, x0, y0, x0 + fw, y0 + fh, sp);
        const struct {
            u32 image;
            float along;
            bool scaled;
        } rest[] = {{ASSET_TRAIL_A, B1, false},
                    {ASSET_TRAIL_C, B4, true},
                    {ASSET_TRAIL_B, B5, false},
                    {ASSET_TRAIL_A, B6, false}};
        for (const auto& r : rest) {
            const u32 def = asset(f, r.image);
            // A missing later image is skipped alone, whereas a missing first image ends the whole
            // pass above.
            if (!def) continue;
            const float w = tex_w(def) * (r.scaled ? f.m : 1.0f), h = tex_h(def) * (r.scaled ? f.m : 1.0f);
            const float x = s.x + r.along * u + A2 * w, y = s.y + r.along * v + A2 * h;
            draw(f, r.image, x, y, x + w, y + h, sp);
        }
        f_00353c14(f.r2d, saved, 0, 0, sp);
    }
}

void light_beams(const Frame& f, u32 sp) {
    const ObjectVector& list = at(f.world).orientedMarkers;
    const u32 def = asset(f, ASSET_BEAM);
    if (!def || cu::slot_vector_size(list) == 0) return;
    // Length of the view direction's horizontal part; dividing by it makes g a horizontal unit
    // vector, so pitching the camera does not change a beam's brightness.
    const float flat = std::sqrt(f.forward.x * f.forward.x + f.forward.z * f.forward.z + D0);
    const V3 g = {f.forward.x * D1 / flat, D0 * D1 / flat, f.forward.z * D1 / flat};
    for (u32 i = 0; i < cu::slot_vector_size(list); i++) {
        OrientedMarker& p = point<OrientedMarker>(list, i);
        if (!rendered(p.area, sp)) continue;
        // Position and axis are refreshed from the node before the distance and screen tests use
        // them. Without a node, or with keep clear, the stored values stand.
        if (p.keep && p.node) {
            float m[16] = {};
            f_0005c330(gaddr(m), p.node, at(f.world).levelRoot, 0, sp);
            for (u32 c = 0; c < 4; c++) p.position[c] = m[12 + c];
            // With D0 at 0 only the last term counts, so the axis is m[2], m[6], m[10].
            for (u32 r = 0; r < 3; r++) p.axis[r] = m[4 * r] * D0 + m[4 * r + 1] * D0 + m[4 * r + 2];
            p.axis[3] = D0;
        }
        const V3 d = sub(of(p.position), f.eye);
        if (dot(d, d) > f.t(T_BEAM_RANGE)) continue;
        const Screen s = project(f, p.position, sp);
        // The row is not tested, since the beam is stretched over the screen's full height below.
        if (s.depth < 0 || s.x < 0 || s.x > f.w) continue;
        const float e = dot(of(p.axis), g);
        // Negative means the axis points against the view, towards the camera. The negated form
        // also drops NaN, which arises when the camera looks straight up or down and flat is 0.
        if (!(e < 0)) continue;
        if (!clear_sight(f, p.position, sp)) continue;
        const float dist = std::sqrt(dot(d, d));
        const float near = f.t(T_BEAM_NEAR), far = f.t(T_BEAM_FAR);
        const float a = dist < near ? D1 : (far - dist) / (far - near);
        // Twice the distance to the farther of top and bottom: at height 720 and s.y 200 it is
        // 1040, from -320 to 720.
        const float length = s.y > f.h * D3 ? 2 * s.y : 2 * (f.h - s.y);
        const float w = tex_w(def) * f.m;
        // e is negative here, so the minus makes the alpha positive: a 1 and e -0.5 give 127.5.
        draw_blended(f, ASSET_BEAM, -(a * e) * D2, s.x + D4 * w, s.y + D4 * length, w, length, sp);
    }
}

void edge_overlays(const Frame& f, u32 sp) {
    const ObjectVector& list = at(f.world).facingPoints;
    const u32 def = asset(f, ASSET_EDGE);
    if (!def || cu::slot_vector_size(list) == 0) return;
    const float h1 = tex_h(def);
    if (!(h1 > 0)) return;  // an image without height cannot be scaled to the screen
    // Keeps the image's proportions at full screen height: 128 by 512 on a 720-high screen becomes
    // 180 wide.
    const float w = tex_w(def) * (f.h / h1);
    for (u32 i = 0; i < cu::slot_vector_size(list); i++) {
        const FacingPoint& p = point<FacingPoint>(list, i);
        if (!(p.intensity > 0)) continue;
        colour(f, p.intensity * D2, sp);
        const u32 saved = lo32(f_00353c28(f.r2d, 0, 0, 0, sp));
        f_00353c14(f.r2d, BLEND_MARKERS, 0, 0, sp);
        // A set side draws at the left edge with the x corners swapped, from w back to 0;
        // otherwise the image ends at the right edge.
        if (p.side)
            draw(f, ASSET_EDGE, w, 0, D0, f.h + D0, sp);
        else
            draw(f, ASSET_EDGE, f.w - w, 0, f.w, f.h + D0, sp);
        f_00353c14(f.r2d, saved, 0, 0, sp);
    }
}

}  // namespace

// Screen markers (world, 2D renderer).
GUEST_FN(f_00226540) {
    Frame f{};
    f.world = r0;
    f.r2d = r1;
    f.camera = at(r0).gameCamera.ptr.obj;
    if (!f.camera) return ret(0);
    f.tuning = world::tuning(sp);
    for (u32 c = 0; c < 4; c++) f.eye4[c] = ref<float>(f.camera + CAMERA_POSITION + 4 * c);
    f.eye = of(f.eye4);
    const V3 target = of(ptr<float>(f.camera + CAMERA_TARGET));
    const V3 view = sub(target, f.eye);
    f.forward = scale(view, A0 / std::sqrt(dot(view, view)));

    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    SharedPtr display{};
    // Holds a reference to the display while its surface is in use; each return from here on has
    // to release it.
    shared_copy(display, ref<SharedPtr>(app + APP_DISPLAY));
    const u32 holder = display.obj ? lo32(vcall(display.obj, DISPLAY_SURFACE_SLOT, 0, 0, 0, sp)) : 0;
    const u32 surface = holder ? ref<u32>(holder) : 0;
    if (!surface) {  // no display to place the indicators on
        shared_release(display, sp);
        return ret(0);
    }
    f.w = float(ref<s32>(surface + SURFACE_WIDTH));
    f.h = float(ref<s32>(surface + SURFACE_HEIGHT));
    // The call returns the bits of a float in an integer word, hence asf rather than a conversion.
    f.m = asf(lo32(f_00206910(0, 0, 0, 0, sp)));

    marker_icons(f, sp);
    guide_trail(f, sp);
    light_beams(f, sp);
    edge_overlays(f, sp);
    shared_release(display, sp);
    return ret(0);
}
