// The animated hazard (type 112): construction, destruction and reset. The reset finds the eight
// flipbook meshes of its model by numbered names and starts each at its own slightly different
// frame time, and finds the node it acts from; its class test, update and destructor body live
// with the entity family.
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/entity_support.h"
#include "game/player/level/level_entity_layout.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

extern u32 vt_SpinningHazard[];
extern u32 vt_SpinningHazardMotionState[];
extern u32 vt_SpinningHazardPointEvents[];
extern u32 vt_SpinningHazardIntervalEvents[];

namespace {

constexpr s32 kFrames = 24, kColumns = 8, kRows = 8;
constexpr u32 kFrameTimeLow = 35, kFrameTimeHigh = 45;

HazardEntity& H(u32 e) { return ref<HazardEntity>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_SpinningHazard, vt_SpinningHazardMotionState, vt_SpinningHazardPointEvents,
                        vt_SpinningHazardIntervalEvents);
}

}  // namespace

// Constructor (hazard, world, 112, 0) -> hazard: eight idle flipbooks, no action node yet.
GUEST_FN(f_00184818) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    HazardEntity& h = H(self);
    for (FlipbookAnimator& f : h.flipbooks) {
        f = {};
        f_000652b8(gaddr(&f), 0, 0, 0, sp);
    }
    h.actionNode = 0;
    h.actionTimer = 0;
    h.base.flags |= EF_BODY_NOT_ADDED;
    return ret(self);
}

// Deleting destructor, and the destructor's two entries through the second interface.
GUEST_FN(f_001848b8) { return ent::destroy_and_free(f_001847dc, r0, sp); }
GUEST_FN(f_001848b0) { return f_001848b8(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001847d4) { return f_001847dc(r0 - 4, 0, 0, 0, sp); }

// Reset (hazard, placement object, ...): the entity's reset and the model from the placement;
// then every flipbook mesh found starts running, and the action node is looked up.
GUEST_FN(f_001848fc) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    vcall(self, LEVEL_PROP_MODEL_SLOT, r1, r2, r3, sp);
    const u32 holder = E(self).model.ptr.obj;
    if (!holder) return ret(self);
    for (u32 k = 1; k <= HAZARD_FLIPBOOKS; k++) {
        WString name{};
        cu::wstr_empty(name, sp);
        f_0009e314(gaddr(&name), gaddr(HAZARD_MESH_FORMAT), k, 0, sp);
        const u32 mesh = lo32(f_000596c8(holder, gaddr(&name), 0, 0, sp));
        cu::wstr_free(name, sp);
        if (!mesh) continue;
        const u32 time = lo32(f_00230b70(kFrameTimeLow, kFrameTimeHigh, 0, 0, sp));
        const u32 book = gaddr(&H(self).flipbooks[k - 1]);
        f_000654e0(book, mesh, u32(kFrames), time, StackArgs(sp, {u32(kColumns), u32(kRows)}).sp);
        f_000652e0(book, 0, 0, 0, sp);
    }
    cu::LocalText node(HAZARD_ACTION_NODE, sp);
    H(self).actionNode = lo32(f_0005984c(holder, node.addr(), 0, 0, sp));
    return ret(self);
}
