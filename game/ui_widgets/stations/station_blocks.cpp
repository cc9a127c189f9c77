// The control blocks of the station screens' shared pointers and their one-line rows: deleting
// destructors of blocks with nothing to destroy, disposal of the held object, empty operations,
// constant answers and the blocks' tables.
#include "game/ui_widgets/stations/station_blocks.h"

#include <initializer_list>

#include "game/core/limits_record.h"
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

// ---- small operations of the station page classes ----

// Constant answers (this, word): false, true; the word comes back in r1.
GUEST_FN(f_000910d8) { return ret(0, r1); }
GUEST_FN(f_000913e0) { return ret(1, r1); }

// The end word of the category page's tab vector (page).
GUEST_FN(f_000912e4) { return ret(ref<u32>(ref<u32>(r0 + 176) + 100)); }

// Every child of the slot vector +96..+100 gets the rectangle (this, a, b, c; stack d).
GUEST_FN(f_000912f0) {
    uint64_t last = ret(r0);
    const StackArgs out(sp, {stack_arg(sp, 0)});
    for (u32 at = ref<u32>(r0 + 96); at < ref<u32>(r0 + 100); at += 12)
        if (const u32 child = ref<u32>(at)) last = vcall(child, WidgetSlot::SetRect, r1, r2, r3, out.sp);
    return last;
}

// Every child of the slot vector +96..+100 gets slot 9 with (a, b).
GUEST_FN(f_0009135c) {
    uint64_t last = ret(r0);
    for (u32 at = ref<u32>(r0 + 96); at < ref<u32>(r0 + 100); at += 12)
        if (const u32 child = ref<u32>(at)) last = vcall(child, WidgetSlot::PassedOn, r1, r2, 0, sp);
    return last;
}

// The category tab's look (tab, on): on shows +208 and +232, off shows +220 and +244; any other
// value changes nothing.
GUEST_FN(f_00091398) {
    if (r1 > 1) return ret(r0);
    auto show = [&](u32 offset, bool on) {
        if (const u32 e = ref<u32>(r0 + offset)) ref<u8>(e + 84) = on ? 1 : 0;
    };
    const bool on = r1 == 1;
    show(208, on);
    show(232, on);
    show(220, !on);
    show(244, !on);
    return ret(r0);
}

// Stores the last visual value and does nothing else (widget, value).
GUEST_FN(f_000913e8) {
    ref<WidgetBase>(r0).last_on = s32(r1);
    return ret(r0);
}

// Truth of a shared pointer as a member-pointer pair (out pair, shared pointer).
GUEST_FN(f_000913f4) {
    static const u32 kTrue = 1;
    u32* out = ptr<u32>(r0);
    out[0] = ref<SharedPtr>(r1).obj ? gaddr(&kTrue) : 0;
    out[1] = 0;
    return ret(r0);
}

// The first word of a record (pointer).
GUEST_FN(f_00091428) { return ret(ref<u32>(r0)); }
GUEST_FN(f_00091430) { return ret(ref<u32>(r0)); }

// This unit's six-word layout-item default, set at load time.
namespace {
u32 g_station_item_default[6];
}
GUEST_FN(f_00091570) {
    write_default_limits(g_station_item_default);
    return ret(r0, 0x7FFFFFFF);
}
GUEST_INIT(f_00091570);
