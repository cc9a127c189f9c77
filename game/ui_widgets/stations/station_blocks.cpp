// The control blocks of the station screens' shared pointers and their one-line rows: deleting
// destructors of blocks with nothing to destroy, disposal of the held object, empty operations,
// constant answers and the blocks' tables.
#include "game/ui_widgets/stations/station_blocks.h"

#include <initializer_list>

#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace {

uint64_t delete_block(u32 block, u32 sp) {
    f_0027e660(block, 0, 0, 0, sp);
    return ret(block);
}

uint64_t dispose_held(u32 block, u32 sp) {
    if (const u32 obj = ref<u32>(block + widgetshared::OWNED_OBJECT)) vcall(obj, 1, 0, 0, 0, sp);
    ref<u32>(block + widgetshared::OWNED_OBJECT) = 0;
    return ret(block);
}

}  // namespace

// Deleting destructors of blocks whose destructor has nothing to do (block) -> block.
GUEST_FN(f_000833a0) { return delete_block(r0, sp); }
GUEST_FN(f_000833b4) { return delete_block(r0, sp); }
GUEST_FN(f_000833c8) { return delete_block(r0, sp); }
GUEST_FN(f_000833dc) { return delete_block(r0, sp); }
GUEST_FN(f_000833f0) { return delete_block(r0, sp); }
GUEST_FN(f_00083404) { return delete_block(r0, sp); }
GUEST_FN(f_00083418) { return delete_block(r0, sp); }
GUEST_FN(f_0008342c) { return delete_block(r0, sp); }
GUEST_FN(f_000915a0) { return delete_block(r0, sp); }
GUEST_FN(f_000915b4) { return delete_block(r0, sp); }
GUEST_FN(f_000915c8) { return delete_block(r0, sp); }
GUEST_FN(f_000915dc) { return delete_block(r0, sp); }
GUEST_FN(f_000915f0) { return delete_block(r0, sp); }
GUEST_FN(f_00091604) { return delete_block(r0, sp); }
GUEST_FN(f_00091618) { return delete_block(r0, sp); }
GUEST_FN(f_0009162c) { return delete_block(r0, sp); }

// Dispose of the held object of an owning block (block): its deleting destructor, then the block
// forgets it.
GUEST_FN(f_00091448) { return dispose_held(r0, sp); }
GUEST_FN(f_00091478) { return dispose_held(r0, sp); }
GUEST_FN(f_000914a8) { return dispose_held(r0, sp); }
GUEST_FN(f_000914d8) { return dispose_held(r0, sp); }
GUEST_FN(f_00091510) { return dispose_held(r0, sp); }
GUEST_FN(f_00091540) { return dispose_held(r0, sp); }

// Operations with nothing to do: their first two arguments come back unchanged.
GUEST_FN(f_00091354) { return ret(r0, r1); }
GUEST_FN(f_00091358) { return ret(r0, r1); }
GUEST_FN(f_000913dc) { return ret(r0, r1); }
GUEST_FN(f_000913f0) { return ret(r0, r1); }
GUEST_FN(f_00091438) { return ret(r0, r1); }
GUEST_FN(f_0009143c) { return ret(r0, r1); }
GUEST_FN(f_00091440) { return ret(r0, r1); }
GUEST_FN(f_00091444) { return ret(r0, r1); }
GUEST_FN(f_00091508) { return ret(r0, r1); }
GUEST_FN(f_0009150c) { return ret(r0, r1); }

// Plain (empty) blocks of the station's members: their tables are never used, each type has one.
GUEST_TABLE(vt_StationEmptyBlockA, f_00091354, f_000833a0, f_00091358);
GUEST_TABLE(vt_StationEmptyBlockB, f_000913dc, f_000833b4, f_000913f0);
GUEST_TABLE(vt_StationEmptyBlockC, f_00091438, f_000833c8, f_0009143c);
GUEST_TABLE(vt_StationCastNullBlock, f_00091440, f_000833dc, f_00091444);
GUEST_TABLE(vt_StationCastFailedBlock, f_00091508, f_000833f0, f_0009150c);
// Owning blocks: 0 destroy (nothing to release), 1 deleting destructor, 2 dispose of the object.
GUEST_TABLE(vt_LabelButtonBlock, f_00091354, f_00083404, f_00091448);
GUEST_TABLE(vt_PageTransitionBlock, f_00091358, f_00083418, f_00091478);
GUEST_TABLE(vt_UpgradeTreeBlock, f_000913dc, f_0008342c, f_000914a8);
GUEST_TABLE(vt_StationNullBlock, f_000913f0, f_000915a0, f_000914d8);

// ---- type tests of the station page classes (widget, id) -> bool in r0, the id in r1 ----

namespace {

uint64_t answers(u32 id, std::initializer_list<u32> ids) {
    for (u32 own : ids)
        if (id == own) return ret(1, id);
    return ret(id == WidgetTypeId::Root ? 1 : 0, id);
}

}  // namespace

GUEST_FN(f_000910e0) { return answers(r1, {StationWidgetId::KindIcon}); }
GUEST_FN(f_0009110c) { return answers(r1, {StationWidgetId::CountLabel}); }
GUEST_FN(f_00091138) { return answers(r1, {StationWidgetId::StatRow}); }
GUEST_FN(f_00091164) { return answers(r1, {StationWidgetId::StatPanel}); }
GUEST_FN(f_00091190) { return answers(r1, {455004}); }
GUEST_FN(f_0009127c) { return answers(r1, {455008}); }
GUEST_FN(f_000911bc) {
    return answers(r1, {StationWidgetId::UpgradeNode, StationWidgetId::UpgradeNode - 10972});
}
GUEST_FN(f_000911fc) {
    return answers(r1, {StationWidgetId::CategoryTab, StationWidgetId::CategoryTab - 10972});
}
GUEST_FN(f_0009123c) {
    return answers(r1, {StationWidgetId::CategoryPage, StationWidgetId::CategoryPage - 11006});
}
GUEST_FN(f_000912a8) {
    return answers(r1, {StationWidgetId::UpgradeTree, StationWidgetId::UpgradeTree - 11008});
}
