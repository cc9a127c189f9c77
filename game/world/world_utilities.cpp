// Small operations on a world that entities and the application call: the record-number counter,
// the state mask, the end-of-level mark, the camera planes, the scene tint and the light colour
// at a point.
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;

constexpr u32 MODE_SLOT_LIGHT = 0, MODE_SLOT_NEAR = 7, MODE_SLOT_FAR = 8;
constexpr u32 NODE_TAGS_BITS = WORLD_STATE_NODE_TAGS_OFF;
constexpr u32 OPAQUE = 0xFF000000u, WHITE = 0xFFFFFFFFu, RGB = 0x00FFFFFFu;

float mode_float(const GameWorld& g, u32 slot, u32 sp) {
    const u32 mode = g.levelMode.ptr.obj;
    return mode ? asf(lo32(vcall(mode, slot, 0, 0, 0, sp))) : 0.0f;
}
u32 blend(u32 a, u32 b, float t, u32 sp) { return lo32(f_002307f4(a, b, fbits(t), 0, sp)); }

}  // namespace

// Next record number (world) -> the counter, which then grows by one.
GUEST_FN(f_0021b384) {
    GameWorld& g = at(r0);
    return ret(u32(g.nextRecordNumber++));
}

// Raise the record counter (world, n) to n when it is below.
GUEST_FN(f_0021b398) {
    GameWorld& g = at(r0);
    if (g.nextRecordNumber < s32(r1)) g.nextRecordNumber = s32(r1);
    return ret(r0);
}

// Any of the state bits set (world, bits).
GUEST_FN(f_0021b4bc) { return ret((at(r0).stateMask & r1) ? 1 : 0); }

// Set state bits (world, bits); the node-tag switch alone also switches the tagged nodes off.
GUEST_FN(f_0021b798) {
    GameWorld& g = at(r0);
    g.stateMask |= r1;
    if (r1 == NODE_TAGS_BITS) f_00043fd8(gaddr(g.nodeTagHelpers), 0, fbits(0.0f), 0, sp);
    return ret(r0);
}

// Clear state bits (world, bits); the node-tag switch alone also switches the tagged nodes on.
GUEST_FN(f_0021b774) {
    GameWorld& g = at(r0);
    g.stateMask &= ~r1;
    if (r1 == NODE_TAGS_BITS) f_00043fd8(gaddr(g.nodeTagHelpers), 1, fbits(1.0f), 0, sp);
    return ret(r0);
}

// Mark the level ended (world).
GUEST_FN(f_0021b3ac) {
    at(r0).levelEnded = 1;
    return ret(r0);
}

// Camera planes from the level mode (world).
GUEST_FN(f_0021b3b8) {
    GameWorld& g = at(r0);
    g.nearPlane = mode_float(g, MODE_SLOT_NEAR, sp);
    g.farPlane = mode_float(g, MODE_SLOT_FAR, sp);
    return ret(r0);
}

// Camera planes (world, near, far): a value that is not positive takes the level mode's.
GUEST_FN(f_0021b3f4) {
    GameWorld& g = at(r0);
    const float value = asf(r1), range = asf(r2);
    g.nearPlane = value > 0.0f ? value : mode_float(g, MODE_SLOT_NEAR, sp);
    g.farPlane = range > 0.0f ? range : mode_float(g, MODE_SLOT_FAR, sp);
    return ret(r0);
}

// Scene tint (world, colour 0xRRGGBB, amount): the tinted colour goes to the tint nodes.
GUEST_FN(f_0021b694) {
    GameWorld& g = at(r0);
    g.tintColour = (r1 & RGB) | OPAQUE;
    g.tintAmount = asf(r2);
    const u32 c = blend(WHITE, g.tintColour, world_k::TINT_BLEND_BASE - g.tintAmount, sp);
    f_00058fb8(gaddr(&g.tintNodes[0]), c, 0, 0, sp);
    return ret(r0);
}

// Tint reset (world): no tint, the level's scene back to white.
GUEST_FN(f_0021b6dc) {
    GameWorld& g = at(r0);
    g.tintAmount = world_k::TINT_START;
    g.tintColour = WHITE;
    f_00058c84(g.levelRoot, WHITE, 1, 0, sp);
    return ret(r0);
}

// Light colour at a point (world, a, b): the level mode's, tinted, and modulated by the level's
// colour when b is set.
GUEST_FN(f_0021b700) {
    const GameWorld& g = at(r0);
    const u32 mode = g.levelMode.ptr.obj;
    u32 c = mode ? lo32(vcall(mode, MODE_SLOT_LIGHT, r1, r2, 0, sp)) : WHITE;
    if (g.tintAmount != 0.0f) c = blend(c, g.tintColour, world_k::TINT_BLEND_BASE - g.tintAmount, sp);
    if (r2) c = lo32(f_002308c8(c, g.levelColour, 0, 0, sp));
    return ret(c);
}
