// The player's guide ribbon: eight cross-sections (sixteen vertices, fourteen triangles) of an
// additively blended, textured strip hung below the level's scene root. It starts at a named
// point of the player's model, drops to the floor below it and follows the player's path; it is
// shown, fades out, is rebuilt each frame while shown and shifted when the player is moved.
#include <cmath>

#include "game/behaviour/navigation_layout.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/guide_ribbon_layout.h"
#include "game/player/player_asset_names.h"
#include "game/scene/counted_arrays.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

// Library data: the model node and the local point the ribbon starts from, the probe's reach
// above and below it, the scale, half-width and straightness threshold of the cross-sections,
// the texture image and coordinates, the fade's bounds and the scale of the new-path test.
constexpr char16_t kStartNode[] = u"guide_origin";
constexpr float kLocalA = 0.0f, kLocalB = 0.0f;  // the local point (a, b, b)
constexpr float kProbeBelow = 5.0f;              // c
constexpr float kScale = 1.0f;                   // C1
constexpr float kHalfWidth = 0.25f;              // C2
constexpr float kStraight = 0.95f;               // C3
constexpr const auto& kImage = playerassets::kGuideRibbonImage;
constexpr float kT0 = 0.0f, kT1 = 0.5f, kT2 = 1.0f;
constexpr float kFadeLow = 0.0f, kFadeHigh = 1.0f;
constexpr float kPathScale = 1.0f;  // K
constexpr u8 kRed = 32, kGreen = 160, kBlue = 160, kAlpha = 255;
constexpr s32 kSegments = 7, kVertices = 16;
constexpr u32 kIndices = 42, kTriangles = 14;
constexpr s32 BLEND_ALPHA_ADD = 65, CULL_NONE = 162, RIBBON_LAYER = 50;
// Tuning: the lift of each path node along its normal, the start's extra lift, the fade time.
constexpr u32 kTuningNodeLift = 721, kTuningStartLift = 722, kTuningFadeTime = 726;

GuideRibbon& R(u32 r) { return ref<GuideRibbon>(r); }
u32 tuning(u32 sp) { return lo32(f_0022f7b8(0, 0, 0, 0, sp)); }
float tuning_float(u32 n, u32 sp) { return ref<float>(tuning(sp) + 4 * n); }
s32 tuning_int(u32 n, u32 sp) { return ref<s32>(tuning(sp) + 4 * n); }

btVector3 v3(u32 addr) { return btVector3(ref<float>(addr), ref<float>(addr + 4), ref<float>(addr + 8)); }
btVector3 v3(const Vec4& v) { return btVector3(v.x, v.y, v.z); }
Vec4 v4(const btVector3& v) { return {v.x(), v.y(), v.z(), 0.0f}; }
btVector3 unit(const btVector3& v) { return v / v.length(); }

u32 make(u32 size, uint64_t (*construct)(u32, u32, u32, u32, u32), u32 sp) {
    const u32 o = cu::alloc_object(size, sp);
    if (o) construct(o, 0, 0, 0, sp);
    return o;
}

// Path entries of the follower's circular list, after its sentinel.
u32 nth_entry(u32 list, u32 n) {
    u32 e = ref<ListEntry>(list).next;
    for (u32 i = 1; i < n && e != list; i++) e = ref<ListEntry>(e).next;
    return e == list ? 0 : e;
}
u32 node_of(u32 entry) { return ref<ListEntry>(entry).item; }
btVector3 node_position(u32 node) { return v3(ref<NavNode>(node).position); }
btVector3 node_normal(u32 node) { return v3(ref<NavNode>(node).up); }
btVector3 lifted(u32 node, float lift) { return node_position(node) + node_normal(node) * lift; }

void put(float* out, s32 section, const btVector3& plus, const btVector3& minus) {
    float* p = out + 6 * section;
    p[0] = plus.x(), p[1] = plus.y(), p[2] = plus.z();
    p[3] = minus.x(), p[4] = minus.y(), p[5] = minus.z();
}

// The closest point on the line a..b to the line c..d; the point where the two lines are parallel.
btVector3 closest(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d, u32 sp) {
    const btVector3 d1 = b - a, d2 = d - c;
    if (d1.cross(d2).length2() <= 0.0f) return b;
    GuestVector pa{{a.x(), a.y(), a.z(), 0}}, pb{{b.x(), b.y(), b.z(), 0}}, pc{{c.x(), c.y(), c.z(), 0}},
        pd{{d.x(), d.y(), d.z(), 0}}, on_first{}, on_second{};
    f_00231204(gaddr(&pa), gaddr(&pb), gaddr(&pc), gaddr(&pd),
               StackArgs(sp, {gaddr(&on_first), gaddr(&on_second)}).sp);
    return btVector3(on_first.v[0], on_first.v[1], on_first.v[2]);
}

// Computes the positions into a temporary array and copies them into the ribbon's array.
template <typename Fill>
void rebuild(u32 ribbon, Fill fill, u32 sp) {
    GuideRibbon& g = R(ribbon);
    CountedArray temporary{};
    f_00057128(gaddr(&temporary), u32(3 * g.vertexCount), 0, 0, sp);
    if (const u32 data = scene::counted_data(gaddr(&temporary))) {
        fill(data);
        if (g.positions) f_0036dc6c(g.positions, 0, u32(g.vertexCount), gaddr(&temporary), sp);
    }
    f_0005bc9c(gaddr(&temporary), 0, 0, 0, sp);
}

}  // namespace

// Quad indices (ignored, out indices, count): groups of six, two triangles per quad, until at
// least `count` are written.
GUEST_FN(f_0010cfcc) {
    const u32 out = r1;
    const s32 count = s32(r2);
    for (s32 g = 0, written = 0; written < count; g++, written += 6) {
        const s32 k = 2 * g;
        const s32 six[6] = {k, k + 1, k + 2, k + 1, k + 2, k + 3};
        for (int i = 0; i < 6; i++) ref<s32>(out + 4 * u32(written + i)) = six[i];
    }
    return ret(r0);
}

// Constructor (ribbon storage, world): the mesh built hidden below a group of the level's scene.
GUEST_FN(f_0010d1c4) {
    const u32 self = r0, world = r1;
    GuideRibbon& g = R(self);
    cu::shared_empty(g.holder.ptr, sp);
    g.holder.unused = 0;
    g.active = 0;
    g.fadeTimer = -1;
    g.mesh = g.positions = 0;
    ent::shared_replace(g.holder.ptr, ent::new_holder(sp), sp);
    const u32 holder = g.holder.ptr.obj;
    const u32 group = holder ? ref<SceneHolder>(holder).node : 0;
    const u32 root = world ? ref<GameWorld>(world).sceneWorld : 0;
    if (group && root) f_0036280c(root, group, 0, 0, sp);
    // Appearance: alpha-added, no depth writing, no culling, layer 50, the ribbon's texture.
    const u32 mode = make(sizeof(CompositingMode), f_00361f90, sp);
    const u32 poly = make(sizeof(PolygonMode), f_003696cc, sp);
    const u32 app = make(sizeof(Appearance), f_00360df8, sp);
    if (mode) {
        f_00361e98(mode, BLEND_ALPHA_ADD, 0, 0, sp);
        f_00361ef8(mode, fbits(0.0f), fbits(0.0f), 0, sp);
        f_00361ee8(mode, 0, 0, 0, sp);
    }
    if (poly) f_00369640(poly, CULL_NONE, 0, 0, sp);
    if (app) {
        f_00361490(app, RIBBON_LAYER, 0, 0, sp);
        u32 texture = 0;
        {
            cu::LocalText image(kImage, sp);
            f_00061d58(gaddr(&texture), lo32(f_0006030c(0, 0, 0, 0, sp)), image.addr(), 0, sp);
        }
        if (texture) {
            f_00360c90(app, 0, texture, 0, sp);
            scene::release(texture, sp);
        }
        f_00361630(app, mode, 0, 0, sp);
        f_00361498(app, poly, 0, 0, sp);
    }
    g.segmentCount = kSegments;
    g.vertexCount = kVertices;
    CountedArray indices{};
    f_0010d0b0(gaddr(&indices), kIndices, 0, 0, sp);
    // Vertex arrays: colours, texture coordinates and positions of the sixteen vertices.
    u8 colours[4 * kVertices];
    u32 uv[2 * kVertices], zeros[3 * kVertices] = {};
    for (s32 v = 0; v < kVertices; v++) {
        colours[4 * v] = kRed, colours[4 * v + 1] = kGreen, colours[4 * v + 2] = kBlue,
                    colours[4 * v + 3] = kAlpha;
        uv[2 * v] = fbits(kT1);
        uv[2 * v + 1] = fbits(v % 2 ? kT2 : kT0);
    }
    const u32 colour_array = cu::alloc_object(sizeof(VertexArray), sp);
    if (colour_array) {
        f_0036e0d0(colour_array, kVertices, 4, u32(COMPONENT_BYTE), sp);
        f_0036d324(colour_array, 0, kVertices, gaddr(colours), sp);
    }
    const u32 uv_array = cu::alloc_object(sizeof(VertexArray), sp);
    if (uv_array) {
        f_0036e0d0(uv_array, kVertices, 2, u32(COMPONENT_FLOAT), sp);
        f_0036d470(uv_array, 0, kVertices, gaddr(uv), sp);
    }
    const u32 positions = cu::alloc_object(sizeof(VertexArray), sp);
    if (positions) {
        f_0036e0d0(positions, kVertices, 3, u32(COMPONENT_FLOAT), sp);
        f_0036d470(positions, 0, kVertices, gaddr(zeros), sp);
    }
    scene::counted_store(g.positions, positions, sp);
    const u32 ib = cu::alloc_object(sizeof(IndexBuffer), sp);
    if (const u32 data = scene::counted_data(gaddr(&indices))) {
        f_0010cfcc(0, data, kIndices, 0, sp);
        if (ib) f_00364b5c(ib, u32(PRIMITIVE_TRIANGLES), kTriangles, gaddr(&indices), sp);
    }
    const u32 vb = make(sizeof(VertexBuffer), f_0036e464, sp);
    if (vb) {
        if (positions) f_0036ea98(vb, positions, fbits(1.0f), 0, StackArgs(sp, {0}).sp);
        if (uv_array) f_0036ebd8(vb, 0, uv_array, fbits(1.0f), StackArgs(sp, {0}).sp);
        if (colour_array) f_0036e8d8(vb, colour_array, 0, 0, sp);
    }
    // A ribbon whose parts could not all be made has no mesh: it is never drawn.
    const bool complete = mode && poly && app && ib && vb && positions && uv_array && colour_array;
    const u32 mesh = complete ? cu::alloc_object(sizeof(Mesh), sp) : 0;
    if (mesh) {
        f_003672c8(mesh, vb, ib, app, sp);
        scene::counted_store(g.mesh, mesh, sp);
        f_003674c0(mesh, 0, 0, 0, sp);
        if (group) f_0036280c(group, mesh, 0, 0, sp);
    } else {
        for (u32 o : {mode, poly, app, ib, vb, uv_array, colour_array}) {
            scene::add_ref(o, sp);
            scene::release(o, sp);
        }
    }
    f_0005bc9c(gaddr(&indices), 0, 0, 0, sp);
    return ret(self);
}

// Destructor (ribbon): the group leaves the scene; the arrays, the mesh and the holder go.
GUEST_FN(f_0010d06c) {
    GuideRibbon& g = R(r0);
    if (const u32 holder = g.holder.ptr.obj)
        if (const u32 group = ref<SceneHolder>(holder).node) f_000590c4(group, 0, 0, 0, sp);
    if (g.positions) scene::release(g.positions, sp);
    g.positions = 0;
    if (g.mesh) scene::release(g.mesh, sp);
    g.mesh = 0;
    f_00065754(gaddr(&g.holder.ptr), 0, 0, 0, sp);
    return ret(r0);
}

// Show (ribbon).
GUEST_FN(f_0010d038) {
    GuideRibbon& g = R(r0);
    g.active = 1;
    if (g.mesh) {
        f_003674c0(g.mesh, 1, 0, 0, sp);
        f_00367498(g.mesh, fbits(1.0f), 0, 0, sp);
    }
    g.fadeTimer = -1;
    return ret(r0);
}

// Start the fade (ribbon): only a shown ribbon fades.
GUEST_FN(f_0010d014) {
    GuideRibbon& g = R(r0);
    if (g.active) g.fadeTimer = tuning_int(kTuningFadeTime, sp);
    return ret(r0);
}

// Positions (ribbon, out floats, direction, start point; stack: rise, up, path list): two
// cross-sections of the start frame, then one per path node from the second on, corners
// mitred, and the rest repeating the last plain pair.
GUEST_FN(f_0010d93c) {
    const u32 self = r0, out_addr = r1;
    const GuideRibbon& g = R(self);
    float* out = ptr<float>(out_addr);
    btVector3 d = v3(r2);
    const btVector3 p0 = v3(r3), rise = v3(stack_arg(sp, 0)), up = v3(stack_arg(sp, 1));
    const u32 list = stack_arg(sp, 2);
    const u32 second = nth_entry(list, 2);
    if (second) d = unit(node_position(node_of(second)) - p0) * kScale;
    const btVector3 n = unit(up.cross(d)) * kScale;
    put(out, 0, p0 + n * kHalfWidth + rise, p0 - n * kHalfWidth + rise);
    put(out, 1, p0 + n * kHalfWidth, p0 - n * kHalfWidth);
    s32 written = 2;
    btVector3 last_plus = p0 + n * kHalfWidth, last_minus = p0 - n * kHalfWidth;
    if (second) {
        btVector3 prev = p0;
        for (u32 e = second; e && e != list && written < g.segmentCount;) {
            const float lift = tuning_float(kTuningNodeLift, sp);
            const u32 node = node_of(e);
            const btVector3 p = lifted(node, lift);
            const btVector3 dn = unit(p - prev);
            const btVector3 w = node_normal(node).cross(dn) * kHalfWidth;
            last_plus = p + w, last_minus = p - w;
            const u32 next = ref<ListEntry>(e).next;
            if (next == list) {
                put(out, written++, p + w, p - w);
                break;
            }
            const u32 m = node_of(next);
            const btVector3 pm = lifted(m, lift);
            const btVector3 en = unit(pm - p);
            const btVector3 a = node_normal(m).dot(en) > kStraight ? -dn : node_normal(m);
            const btVector3 wn = unit(a.cross(en)) * kHalfWidth;
            if (en.dot(dn) > kStraight)
                put(out, written, p + w, p - w);
            else
                put(out, written, closest(prev + w, p + w, p + wn, pm + wn, sp),
                    closest(prev - w, p - w, p - wn, pm - wn, sp));
            prev = p;
            written++;
            e = next;
        }
    }
    for (; written < g.vertexCount / 2; written++) put(out, written, last_plus, last_minus);
    return ret(self);
}

// Start frame and positions (ribbon, out floats, player, path list).
GUEST_FN(f_0010df8c) {
    const u32 self = r0, out = r1, player = r2, list = r3;
    GuideRibbon& g = R(self);
    // A model without the start node starts the ribbon at the player's position.
    GuestTransform node{};
    for (int i = 0; i < 3; i++) node.rows[i][i] = 1.0f;
    node.origin[0] = std::nanf("");
    const u32 holder = ref<Entity>(player).model.ptr.obj;
    if (holder) {
        cu::LocalText name(kStartNode, sp);
        f_0005c6d0(gaddr(&node), holder, name.addr(), 0, sp);
    }
    if (std::isnan(node.origin[0])) {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) node.rows[i][j] = i == j ? 1.0f : 0.0f;
        const GuestVector at = ent::position(player, sp);
        for (int i = 0; i < 3; i++) node.origin[i] = at.v[i];
    }
    const auto& m = node.rows;
    const btVector3 x(m[0][0] * kLocalA + m[0][1] * kLocalB + m[0][2] * kLocalB + node.origin[0],
                      m[1][0] * kLocalA + m[1][1] * kLocalB + m[1][2] * kLocalB + node.origin[1],
                      m[2][0] * kLocalA + m[2][1] * kLocalB + m[2][2] * kLocalB + node.origin[2]);
    GuestVector up{{0, 1, 0, 0}}, forward{{0, 0, 1, 0}};
    f_0017ea40(gaddr(&up), player, 0, 0, sp);
    f_0017e868(gaddr(&forward), player, 0, 0, sp);
    GuestVector at{{x.x(), x.y(), x.z(), 0}}, ground = at;
    if (const u32 world = ref<Entity>(player).world)
        f_0021cee8(gaddr(&ground), world, gaddr(&at), gaddr(&up),
                   StackArgs(sp, {fbits(kLocalB), fbits(kProbeBelow)}).sp);
    const btVector3 u = v3(gaddr(&up));
    const float lift = tuning_float(kTuningStartLift, sp) + tuning_float(kTuningNodeLift, sp);
    const btVector3 p0 = v3(gaddr(&ground)) + u * lift;
    g.direction = v4(v3(gaddr(&forward)));
    g.startPoint = v4(p0);
    g.rise = v4(x - p0);
    g.up = v4(u);
    return f_0010d93c(self, out, gaddr(&g.direction), gaddr(&g.startPoint),
                      StackArgs(sp, {gaddr(&g.rise), gaddr(&g.up), list}).sp);
}

// Per-frame update (ribbon, elapsed, player, path list): a fade runs down the alpha; a shown
// ribbon is rebuilt from the player's pose and path.
GUEST_FN(f_0010e5c4) {
    const u32 self = r0, player = r2, list = r3;
    const s32 elapsed = s32(r1);
    GuideRibbon& g = R(self);
    if (!g.active) return ret(self);
    if (g.fadeTimer > 0) {
        const s32 total = tuning_int(kTuningFadeTime, sp);
        float ratio = float(g.fadeTimer) / float(total);
        ratio = ratio < 0 ? kFadeLow : ratio > kFadeHigh ? kFadeHigh : ratio;
        if (g.mesh) f_00367498(g.mesh, fbits(ratio), 0, 0, sp);
        const s32 left = g.fadeTimer - elapsed;
        if (left <= 0) {
            g.fadeTimer = -1;
            g.active = 0;
            if (g.mesh) f_003674c0(g.mesh, 0, 0, 0, sp);
        } else {
            g.fadeTimer = left;
        }
        return ret(self);
    }
    rebuild(
        self, [&](u32 data) { f_0010df8c(self, data, player, list, sp); }, sp);
    if (g.mesh) f_003674c0(g.mesh, 1, 0, 0, sp);
    return ret(self);
}

// New path (ribbon, player, path list): a second node the player has already passed is dropped;
// the ribbon is rebuilt and stays hidden until the next update.
GUEST_FN(f_0010e380) {
    const u32 self = r0, player = r1, list = r2;
    GuideRibbon& g = R(self);
    const u32 second = nth_entry(list, 2), third = nth_entry(list, 3);
    if (second && third) {
        const btVector3 p = v3(lo32(vcall(player, EntitySlot::GetPosition, 0, 0, 0, sp)));
        const btVector3 d1 = unit(node_position(node_of(second)) - p) * kPathScale;
        const btVector3 d2 = unit(node_position(node_of(third)) - p) * kPathScale;
        if (d1.dot(d2) < 0) {
            ListEntry& e = ref<ListEntry>(second);
            ref<ListEntry>(e.prev).next = e.next;
            ref<ListEntry>(e.next).prev = e.prev;
            cu::global_delete(second, sp);
        }
    }
    rebuild(
        self, [&](u32 data) { f_0010df8c(self, data, player, list, sp); }, sp);
    if (g.mesh) f_003674c0(g.mesh, 0, 0, 0, sp);
    return ret(self);
}

// Displacement (ribbon, offset, path list): the start point moves by the offset and the ribbon
// is laid again from its stored frame.
GUEST_FN(f_0010e23c) {
    const u32 self = r0, offset = r1, list = r2;
    GuideRibbon& g = R(self);
    g.startPoint.x += ref<float>(offset);
    g.startPoint.y += ref<float>(offset + 4);
    g.startPoint.z += ref<float>(offset + 8);
    rebuild(
        self,
        [&](u32 data) {
            f_0010d93c(self, data, gaddr(&g.direction), gaddr(&g.startPoint),
                       StackArgs(sp, {gaddr(&g.rise), gaddr(&g.up), list}).sp);
        },
        sp);
    return ret(self);
}
