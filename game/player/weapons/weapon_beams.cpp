// The aiming beams: one mesh of ten quads (two crossed quads per emitter) attached, hidden, to
// the weapon's model, and the per-frame update that lays each shown beam from its emitter to the
// first obstacle a weapon ray meets, narrowing or widening toward its end.
#include <cmath>

#include "game/camera/resources/resource_types.h"
#include "game/player/player_asset_names.h"
#include "game/player/weapons/weapon_rays.h"
#include "game/player/weapons/weapon_support.h"
#include "game/scene/counted_arrays.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using wpn::W;

namespace {

constexpr u32 kQuads = 10, kVertices = 4 * kQuads, kIndices = 6 * kQuads, kTriangles = 2 * kQuads;
// The first 20 vertices hold one quad per emitter and the next 20 the quads that cross them, so
// emitter 2 owns vertices 8 to 11 and 28 to 31. This fits only while kQuads is twice
// WEAPON_EMITTERS.
constexpr u32 kSecondQuads = 4 * WEAPON_EMITTERS;  // first vertex of the second quads
// Library data: the quad pattern, the beam image, the colours, the texture-coordinate values,
// the width factor, the far-end constants and the fill of a collapsed beam.
constexpr s32 kQuadPattern[6] = {0, 1, 2, 0, 2, 3};
constexpr const auto& kBeamImage = playerassets::kAimBeamImage;
constexpr u32 kRed = 32, kGreen = 160, kBlue = 160, kAlphaFaint = 64, kAlphaFull = 255;
constexpr float kTexLow = 0.0f, kTexMid = 0.5f, kTexHigh = 1.0f;
constexpr float kWidthFactor = 0.001f;                  // the beam starts a few hundredths of a unit wide
constexpr float kEndAdvance = 0.05f;                    // c0: the end moves past the hit
constexpr float kFarScale = 0.005f, kFarFactor = 1.0f;  // c1, c2
constexpr float kFarBase = 0.01f;                       // c3
constexpr float kCollapsed = 0.0f;
constexpr s32 BLEND_ALPHA_ADD = 65;
constexpr s32 CULL_NONE = 162;
constexpr s32 BEAM_LAYER = 50;

// Only for constructors that need nothing but the object's address. The result is 0 when
// allocation fails, and nobody holds a reference to a new object yet.
u32 make(u32 size, u64 (*construct)(u32, u32, u32, u32, u32), u32 sp) {
    const u32 o = cu::alloc_object(size, sp);
    if (o) construct(o, 0, 0, 0, sp);
    return o;
}

// A float vertex array of 40 vertices filled from 32-bit words (the floats' bit patterns).
u32 float_array(u32 components, const u32* words, u32 sp) {
    const u32 a = cu::alloc_object(sizeof(VertexArray), sp);
    if (!a) return 0;
    f_0036e0d0(a, kVertices, components, u32(COMPONENT_FLOAT), sp);
    f_0036d470(a, 0, kVertices, gaddr(words), sp);
    return a;
}
// A byte vertex array of 40 vertices of four components.
u32 byte_array(const u8* bytes, u32 sp) {
    const u32 a = cu::alloc_object(sizeof(VertexArray), sp);
    if (!a) return 0;
    f_0036e0d0(a, kVertices, 4, u32(COMPONENT_BYTE), sp);
    f_0036d324(a, 0, kVertices, gaddr(bytes), sp);
    return a;
}

// A part no mesh took: given a reference and dropped, so that it goes.
void discard(u32 o, u32 sp) {
    scene::add_ref(o, sp);
    scene::release(o, sp);
}

u32 index_buffer(u32 sp) {
    const u32 ib = cu::alloc_object(sizeof(IndexBuffer), sp);
    if (!ib) return 0;
    CountedArray table{};
    scene::construct_counted(gaddr(&table), gaddr(vt_CountedIntArray), s32(kIndices), 4, sp);
    // Each quad repeats the pattern four vertices further on: index 8 is entry 2 of quad 1, so 2 +
    // 4 = 6.
    if (const u32 data = scene::counted_data(gaddr(&table)))
        for (u32 k = 0; k < kIndices; k++) ref<s32>(data + 4 * k) = kQuadPattern[k % 6] + s32(4 * (k / 6));
    f_00364b5c(ib, u32(PRIMITIVE_TRIANGLES), kTriangles, gaddr(&table), sp);
    f_0005bc9c(gaddr(&table), 0, 0, 0, sp);
    return ib;
}

// Takes charge of the texture: it is either set on the appearance or discarded here, so the caller
// must not discard it again. A missing blend or polygon mode does not stop the build; a missing
// appearance does.
u32 appearance(u32 texture, u32 sp) {
    const u32 mode = make(sizeof(CompositingMode), f_00361f90, sp);
    const u32 poly = make(sizeof(PolygonMode), f_003696cc, sp);
    const u32 app = make(sizeof(Appearance), f_00360df8, sp);
    if (mode) {
        f_00361e98(mode, BLEND_ALPHA_ADD, 0, 0, sp);
        f_00361ee8(mode, 0, 0, 0, sp);
    }
    // The quads are flat and can be seen from either side, so neither face may be culled.
    if (poly) f_00369640(poly, CULL_NONE, 0, 0, sp);
    if (!app) {
        for (u32 o : {mode, poly, texture}) discard(o, sp);
        return 0;
    }
    f_00361490(app, BEAM_LAYER, 0, 0, sp);
    f_00361630(app, mode, 0, 0, sp);
    f_00361498(app, poly, 0, 0, sp);
    if (texture) f_00360c90(app, 0, texture, 0, sp);
    return app;
}

u32 beam_texture(u32 sp) {
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    u32 image = 0;
    cu::LocalText name(kBeamImage, sp);
    f_00061a9c(gaddr(&image), registry, name.addr(), 0, sp);
    u32 texture = 0;
    if (image && (texture = cu::alloc_object(sizeof(Texture2D), sp))) f_0036b2e0(texture, image, 0, 0, sp);
    // The local image reference is dropped only after the texture has been constructed from the
    // image. The result is 0 when the image or the texture could not be had.
    scene::release(image, sp);
    return texture;
}

// A zero vector comes back unchanged instead of being divided by zero. The base class answers zero
// for both beam vectors, which gives quads of no width.
btVector3 unit(const btVector3& v) {
    const float n = v.length();
    return n > 0 ? v / n : v;
}

}  // namespace

// Build the beam mesh (weapon): ten quads over 40 vertices, hidden, below the model's group.
GUEST_FN(f_001efaa0) {
    // load_model calls this once the type's model is in the holder, because the finished mesh is
    // attached below the holder's node.
    const u32 self = r0;
    Weapon& x = W(self);
    const u32 ib = index_buffer(sp);
    const u32 texture = beam_texture(sp);
    u32 zeros[3 * kVertices] = {};
    const u32 positions = float_array(3, zeros, sp);
    // The weapon keeps its own reference because the beam update rewrites this array in place.
    // That is also why the array is absent from the discard list below: the destructor releases
    // it.
    scene::counted_store(x.beamPositions, positions, sp);
    u8 colours[4 * kVertices];
    for (u32 v = 0; v < kVertices; v++) {
        // Picks vertices 1, 2, 5, 6, 9 and 10, which are one long edge of the first quad of
        // emitters 0 to 2. Those quads fade from alpha 255 to 64 across their width; all the
        // others are even.
        const bool faint = v < 12 && (v % 4 == 1 || v % 4 == 2);
        colours[4 * v] = u8(kRed), colours[4 * v + 1] = u8(kGreen), colours[4 * v + 2] = u8(kBlue);
        colours[4 * v + 3] = u8(faint ? kAlphaFaint : kAlphaFull);
    }
    const u32 colour_array = byte_array(colours, sp);
    u32 uv[2 * kVertices];
    // Despite the names, these are not the two ends of a beam. The first quad of each emitter
    // takes the image's 0 to 0.5 half and the second quad the 0.5 to 1 half; in both, the first
    // coordinate runs across the beam and the second along it.
    const float near_quad[8] = {kTexLow, kTexLow, kTexHigh, kTexLow, kTexHigh, kTexMid, kTexLow, kTexMid};
    const float far_quad[8] = {kTexLow, kTexMid, kTexHigh, kTexMid, kTexHigh, kTexHigh, kTexLow, kTexHigh};
    for (u32 q = 0; q < kQuads; q++)
        for (u32 i = 0; i < 8; i++) uv[8 * q + i] = fbits(q < kQuads / 2 ? near_quad[i] : far_quad[i]);
    const u32 uv_array = float_array(2, uv, sp);
    const u32 vb = make(sizeof(VertexBuffer), f_0036e464, sp);
    if (vb) {
        if (positions) f_0036ea98(vb, positions, fbits(1.0f), 0, StackArgs(sp, {0}).sp);
        if (colour_array) f_0036e8d8(vb, colour_array, 0, 0, sp);
        if (uv_array) f_0036ebd8(vb, 0, uv_array, fbits(1.0f), StackArgs(sp, {0}).sp);
    }
    const u32 app = appearance(texture, sp);
    // The texture is not required: without one the mesh is still built, only untextured.
    const bool complete = ib && vb && app && positions && colour_array && uv_array;
    const u32 mesh = complete ? cu::alloc_object(sizeof(Mesh), sp) : 0;
    if (!mesh) {
        // Whatever no mesh took goes; the weapon keeps no beams.
        for (u32 o : {ib, vb, app, colour_array, uv_array}) discard(o, sp);
        return ret(0);
    }
    f_003672c8(mesh, vb, ib, app, sp);
    scene::counted_store(x.beamMesh, mesh, sp);
    f_003674c0(mesh, 0, 0, 0, sp);
    const u32 holder = x.base.model.ptr.obj;
    // Without a model node the mesh stays unattached, held only by the weapon.
    if (const u32 group = holder ? ref<ModelHolder>(holder).node : 0) f_0036280c(group, mesh, 0, 0, sp);
    return ret(0);
}

// Beam update (weapon): each shown emitter's beam reaches to the first obstacle.
GUEST_FN(f_001ef3bc) {
    const u32 self = r0;
    Weapon& x = W(self);
    // Runs before any emitter transform is read, so that what a weapon type does in this hook
    // already counts for this frame's beams.
    vcall(self, WeaponSlot::PrepareFrame, 0, 0, 0, sp);
    GuestVector v{}, a{}, b{};
    vcall(self, WeaponSlot::GetAimVector, gaddr(&v), 0, 0, sp);
    vcall(self, WeaponSlot::GetBeamVectorA, gaddr(&a), 0, 0, sp);
    vcall(self, WeaponSlot::GetBeamVectorB, gaddr(&b), 0, 0, sp);
    const u32 world = x.base.world;
    const u32 scene_root = world ? ref<GameWorld>(world).sceneWorld : 0;
    // Starts uninitialised, yet all 40 vertices are uploaded at the end, so both paths of the loop
    // must write all eight vertices of their emitter.
    float pos[3 * kVertices];
    auto put = [&](u32 vertex, const btVector3& p) {
        for (int c = 0; c < 3; c++) pos[3 * vertex + c] = p[c];
    };
    for (u32 i = 0; i < WEAPON_EMITTERS; i++) {
        // The index buffer is fixed, so an emitter that is off or missing cannot be left out; its
        // vertices all go to one point and its triangles cover no area.
        if (!x.emitterNodes[i] || !x.emitterFlags[i]) {
            for (u32 k = 0; k < 4; k++) {
                for (int c = 0; c < 3; c++)
                    pos[3 * (4 * i + k) + c] = pos[3 * (kSecondQuads + 4 * i + k) + c] = kCollapsed;
            }
            continue;
        }
        GuestTransform t{};
        f_0005c330(gaddr(&t), x.emitterNodes[i], scene_root, 0, sp);
        // The aim vector is given in the emitter's own space. Normalising after the turn makes the
        // beam length below a true distance.
        const btVector3 d = unit(wpn::turned(t, v.v[0], v.v[1], v.v[2]));
        const btVector3 start(t.origin[0], t.origin[1], t.origin[2]);
        const float length = asf(lo32(vcall(self, WeaponSlot::GetBeamLength, fbits(start.x()),
                                            fbits(start.y()), fbits(start.z()), sp)));
        btVector3 end = start + d * length;
        GuestVector from{{start.x(), start.y(), start.z(), 0}}, to{{end.x(), end.y(), end.z(), 0}};
        alignas(16) WeaponRayCallbackRecord ray{};
        f_001eec34(gaddr(&ray), self, gaddr(&from), gaddr(&to), sp);
        const bool hit = ray.ray.collisionObject != 0;
        // The fraction runs from start to end: 0.25 on a beam of 40 puts the end 10 away.
        if (hit) end = start + (end - start) * ray.ray.closestHitFraction;
        GuestVector end_point{{end.x(), end.y(), end.z(), 0}};
        // Asked with the hit point itself, before the end is advanced. This is a half width, since
        // it is laid off to both sides: an answer of 30 gives 0.03, a beam 0.06 wide.
        const float h =
            asf(lo32(vcall(self, WeaponSlot::GetBeamWidth, gaddr(&end_point), 0, 0, sp))) * kWidthFactor;
        const btVector3 across_a = unit(wpn::turned(t, a.v[0], a.v[1], a.v[2]));
        const btVector3 across_b = unit(wpn::turned(t, b.v[0], b.v[1], b.v[2]));
        // A beam that meets nothing keeps the same width throughout.
        float w = h;
        if (hit) {
            end = end + d * kEndAdvance;
            const float distance = (end - start).length();
            // A hit 10 away is advanced to 10.05, giving an end half width of 10.05 * 0.005 + 0.01
            // = 0.06025. For distance 0 the formula would give kFarBase anyway; the test matters
            // for NaN.
            w = distance == 0 || std::isnan(distance) ? kFarBase
                                                      : distance * kFarScale * kFarFactor + kFarBase;
        }
        for (u32 q = 0; q < 2; q++) {
            const btVector3& across = q == 0 ? across_a : across_b;
            const u32 first = (q == 0 ? 0 : kSecondQuads) + 4 * i;
            // The corners go round the quad in the order that the index pattern, the texture
            // coordinates and the faint edge rely on; changing it means changing all three.
            put(first, start - across * h);
            put(first + 1, start + across * h);
            put(first + 2, end + across * w);
            put(first + 3, end - across * w);
        }
    }
    if (x.beamPositions) {
        u32 words[3 * kVertices];
        // The array call takes 32-bit words, so the floats are passed as bit patterns.
        for (u32 k = 0; k < 3 * kVertices; k++) words[k] = fbits(pos[k]);
        f_0036d470(x.beamPositions, 0, kVertices, gaddr(words), sp);
    }
    return ret(0);
}
