// Small routines the station screens share: appending to a string vector, the shared-pointer
// makers of the objects the stations create, the reset and the checked cast of a shared pointer,
// the invoker of the bound widget-factory callback, and the two gravity operations.
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"

namespace ws = widgetshared;

namespace {

// The gravity the stations' first gravity operation gives a body (all four lanes alike).
constexpr float kStationGravity = 0.0f;
// The checked cast accepts any widget.
constexpr u32 kCastTypeId = WidgetTypeId::Root;

uint64_t make(u32 out, u32 object, u32* table, u32 sp) {
    ref<SharedPtr>(out) = ws::make_owning(object, gaddr(table), sp);
    return ret(out);
}

// Releases of the callback's arguments: a UI element, and an element list destroyed in place.
void release_element(SharedPtr& p, u32 sp) { f_00068d74(gaddr(&p), 0, 0, 0, sp); }
void release_layout(SharedPtr& p, u32 sp) { stations::release_list(gaddr(&p), sp); }

}  // namespace

void stations::release_list(u32 p, u32 sp) {
    ws::release_with(
        p,
        [&](u32 list) {
            f_00319d74(list, 0, 0, 0, sp);
            f_0027e660(list, 0, 0, 0, sp);
        },
        sp);
}

// Append a copy (vector, string).
GUEST_FN(f_00084e40) {
    auto& v = ref<StringVector>(r0);
    if (v.end != v.cap) {
        const WString& src = ref<WString>(r1);
        auto& s = ref<WString>(v.end);
        s.alloc[0] = src.alloc[0];
        s.alloc[1] = src.alloc[1];
        f_0003dbb0(v.end, src.begin, src.end, 0, sp);
        v.end += sizeof(WString);
    } else {
        f_00084bcc(r0, v.end, r1, 0, sp);
    }
    return ret(r0);
}

// Owning shared pointers (out, object): a label button, the page transition, an upgrade tree.
GUEST_FN(f_00083aa0) { return make(r0, r1, vt_LabelButtonBlock, sp); }
GUEST_FN(f_00083b48) { return make(r0, r1, vt_PageTransitionBlock, sp); }
GUEST_FN(f_00083bf0) { return make(r0, r1, vt_UpgradeTreeBlock, sp); }

// Reset (shared pointer): a held object is let go; the pointer keeps a fresh block of its own.
GUEST_FN(f_00083c98) {
    auto& p = ref<SharedPtr>(r0);
    if (!p.obj) return ret(r0);
    SharedPtr old = p;
    p = ws::make_owning(0, gaddr(vt_StationNullBlock), sp);
    ws::release(gaddr(&old), 1, sp);
    return ret(r0);
}

// Checked cast (out, source): a copy when the source is a widget of the cast's type, else empty.
GUEST_FN(f_00084a94) {
    const auto& src = ref<SharedPtr>(r1);
    auto& out = ref<SharedPtr>(r0);
    if (!src.obj) {
        out = ws::make_empty(gaddr(vt_StationCastNullBlock), sp);
    } else if (lo32(vcall(src.obj, WidgetSlot::IsA, kCastTypeId, 0, 0, sp)) & 0xFF) {
        ws::copy(out, src);
    } else {
        out = ws::make_empty(gaddr(vt_StationCastFailedBlock), sp);
    }
    return ret(r0);
}

// Call of the bound widget-factory callback (out, callback, layout, element).
GUEST_FN(f_000834f4) {
    const u32* cb = ptr<u32>(r1);
    SharedPtr layout{}, element{};
    ws::copy(layout, ref<SharedPtr>(r2));
    ws::copy(element, ref<SharedPtr>(r3));
    f_00083440(r0, r1, cb[2], gaddr(&layout), StackArgs(sp, {gaddr(&element)}).sp);
    release_element(element, sp);
    release_layout(layout, sp);
    return ret(r0);
}

// Invocation of a bound member function (out, member-pointer pair, object, layout; stack:
// element): the object is moved by the pair's adjustment (bit 0 set: the function word is an
// offset into the object's table).
GUEST_FN(f_00083440) {
    const u32 out = r0, word = ref<u32>(r1), adjust = ref<u32>(r1 + 4);
    const u32 self = r2 + u32(s32(adjust) >> 1);
    const u32 fn = (adjust & 1) ? ref<u32>(ref<u32>(self) + word) : word;
    SharedPtr layout{}, element{};
    ws::copy(layout, ref<SharedPtr>(r3));
    ws::copy(element, ref<SharedPtr>(stack_arg(sp, 0)));
    call_ind(fn, out, self, gaddr(&layout), gaddr(&element), sp);
    release_element(element, sp);
    release_layout(layout, sp);
    return ret(out);
}

// Gravity of the entity's body: the stations' constant, or the given vector (entity, vector).
GUEST_FN(f_00083040) {
    const float g[4] = {kStationGravity, kStationGravity, kStationGravity, kStationGravity};
    if (const u32 body = ref<Entity>(r0).body.ptr.obj) f_0026afa8(body, gaddr(g), 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00083074) { return f_0017845c(r0, r1, 0, 0, sp); }
