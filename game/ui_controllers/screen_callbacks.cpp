// The member callbacks with which the timed panels, the screen controller, the banner and the
// hint panel bind their widget factories into callback holders: the {function, adjustment} pair, the
// plain-copy holder, its manager and invoke operations, the empty results of the factories, the small
// operations of the holders' tables, and the static limit records of the two timed-panel units.
#include <climits>

#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "protos.h"

using namespace screens;

namespace {

constexpr u32 CALLBACK_CLONE = 0;
constexpr u32 CALLBACK_MOVE = 1;

// The {function, adjustment} pair of a member function.
struct MemberPair {
    u32 function;
    u32 adjustment;
};

void store_pair(u32 dst, u32 function, u32 adjustment) { ref<MemberPair>(dst) = {function, adjustment}; }

// holder := the plain-copy callback {pair, object} of the class's table.
void build(u32 holder, u32 table, u32 pair, u32 object) {
    auto& h = ref<CallbackHolder>(holder);
    const auto& p = ref<MemberPair>(pair);
    h.manager = table | 1u;
    ref<MemberCallback>(gaddr(h.storage)) = {p.function, p.adjustment, object};
}

// Clone and move copy the three words; destroying a plain copy has nothing to free.
void manage(u32 source, u32 destination, u32 op) {
    if (op == CALLBACK_CLONE || op == CALLBACK_MOVE)
        ref<MemberCallback>(destination) = ref<MemberCallback>(source);
}

// The factory call (result, storage, layout, element): the bound member function with the hidden
// result first, then the object and the two pointers.
u64 call_member(u32 result, u32 storage, u32 layout, u32 element, u32 sp) {
    const MemberTarget t = member_target(ref<MemberCallback>(storage));
    call_ind(t.code, result, t.object, layout, element, sp);
    return ret(result);
}

// The factory call of the banner and the hint panel (result, storage, layout, element): the member
// function gets counted copies of the two pointers, released after the call.
u64 call_member_with_copies(u32 result, u32 storage, u32 layout, u32 element, u32 sp) {
    SharedPtr layout_copy, element_copy;
    shared_copy(layout_copy, ref<SharedPtr>(layout));
    shared_copy(element_copy, ref<SharedPtr>(element));
    const MemberTarget t = member_target(ref<MemberCallback>(storage));
    call_ind(t.code, result, t.object, gaddr(&layout_copy), gaddr(&element_copy), sp);
    shared_release(element_copy, sp);
    shared_release(layout_copy, sp);
    return ret(result);
}

// A limit record: lowest and highest corners start at 0 and at the largest value.
struct LimitRecord {
    s32 words[6];
};
LimitRecord g_panel_limits_a;
LimitRecord g_panel_limits_b;
LimitRecord g_banner_limits;
LimitRecord g_hint_limits;
void reset_limits(LimitRecord& r) { r = {{0, 0, INT_MAX, INT_MAX, 0, 0}}; }

}  // namespace

GUEST_TABLE(vt_TimedPanelAFactoryCall, f_001d05ac, f_001d06a0);
GUEST_TABLE(vt_TimedPanelBFactoryCall, f_001d20a4, f_001d2198);
GUEST_TABLE(vt_ControllerFactoryCall, f_001d3790, f_001d3908);
GUEST_TABLE(vt_BannerFactoryCall, f_001d6f0c, f_001d70b4);
GUEST_TABLE(vt_HintPanelFactoryCall, f_001d79d4, f_001d7bcc);

// {function, adjustment} pairs (destination, function, adjustment).
GUEST_FN(f_001d0568) {
    store_pair(r0, r1, r2);
    return ret(r0);
}
GUEST_FN(f_001d2060) {
    store_pair(r0, r1, r2);
    return ret(r0);
}
GUEST_FN(f_001d374c) {
    store_pair(r0, r1, r2);
    return ret(r0);
}
GUEST_FN(f_001d6ec8) {
    store_pair(r0, r1, r2);
    return ret(r0);
}
GUEST_FN(f_001d7990) {
    store_pair(r0, r1, r2);
    return ret(r0);
}

// Builds (holder, pair, object).
GUEST_FN(f_001d0578) {
    build(r0, gaddr(vt_TimedPanelAFactoryCall), r1, r2);
    return ret(r0);
}
GUEST_FN(f_001d2070) {
    build(r0, gaddr(vt_TimedPanelBFactoryCall), r1, r2);
    return ret(r0);
}
GUEST_FN(f_001d375c) {
    build(r0, gaddr(vt_ControllerFactoryCall), r1, r2);
    return ret(r0);
}
GUEST_FN(f_001d6ed8) {
    build(r0, gaddr(vt_BannerFactoryCall), r1, r2);
    return ret(r0);
}
GUEST_FN(f_001d79a0) {
    build(r0, gaddr(vt_HintPanelFactoryCall), r1, r2);
    return ret(r0);
}

// Managers (source storage, destination storage, operation).
GUEST_FN(f_001d05ac) {
    manage(r0, r1, r2);
    return ret(r1);
}
GUEST_FN(f_001d20a4) {
    manage(r0, r1, r2);
    return ret(r1);
}
GUEST_FN(f_001d3790) {
    manage(r0, r1, r2);
    return ret(r1);
}
GUEST_FN(f_001d6f0c) {
    manage(r0, r1, r2);
    return ret(r1);
}
GUEST_FN(f_001d79d4) {
    manage(r0, r1, r2);
    return ret(r1);
}

// Invoke operations of the tables (result, storage, layout, element) and their call steps.
GUEST_FN(f_001d06a0) { return f_001d0754(r0, r1, r2, r3, sp); }
GUEST_FN(f_001d0754) { return call_member(r0, r1, r2, r3, sp); }
GUEST_FN(f_001d2198) { return f_001d224c(r0, r1, r2, r3, sp); }
GUEST_FN(f_001d224c) { return call_member(r0, r1, r2, r3, sp); }
GUEST_FN(f_001d3908) { return f_001d39bc(r0, r1, r2, r3, sp); }
GUEST_FN(f_001d39bc) { return call_member(r0, r1, r2, r3, sp); }
GUEST_FN(f_001d70b4) { return f_001d7000(r0, r1, r2, r3, sp); }
GUEST_FN(f_001d7000) { return call_member_with_copies(r0, r1, r2, r3, sp); }
GUEST_FN(f_001d7bcc) { return f_001d7b18(r0, r1, r2, r3, sp); }
GUEST_FN(f_001d7b18) { return call_member_with_copies(r0, r1, r2, r3, sp); }

// Empty factory results (result).
GUEST_FN(f_001d0618) {
    ref<SharedPtr>(r0) = uielem::empty_shared(sp);
    return ret(r0);
}
GUEST_FN(f_001d2110) {
    ref<SharedPtr>(r0) = uielem::empty_shared(sp);
    return ret(r0);
}
// The banner's widget factory is its empty maker: the banner makes no widgets.
GUEST_FN(f_001d6f78) {
    ref<SharedPtr>(r0) = uielem::empty_shared(sp);
    return ret(r0);
}
GUEST_FN(f_001d7a40) {
    ref<SharedPtr>(r0) = uielem::empty_shared(sp);
    return ret(r0);
}
// A raw widget wrapped into a pointer that owns it (result, widget).
GUEST_FN(f_001d3838) {
    ref<SharedPtr>(r0) = owned_shared(r1, sp);
    return ret(r0);
}

// Empty operations.
GUEST_FN(f_001d37cc) { return ret(r0, r1); }
GUEST_FN(f_001d37d0) { return ret(r0, r1); }
GUEST_FN(f_001d3834) { return ret(r0, r1); }

// Teardown of a callable kept in a holder's fifth word.
GUEST_FN(f_001d37d4) { return f_001e2b9c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001d3804) { return f_001e2b9c(r0, 0, 0, 0, sp); }

// Deleting destructors of classes without members of their own.
GUEST_FN(f_001d38e0) { return f_001e2bfc(r0, 0, 0, 0, sp); }
GUEST_FN(f_001d38f4) { return f_001e2bfc(r0, 0, 0, 0, sp); }

// The static limit records of the two timed-panel units.
GUEST_FN(f_001d05e8) {
    reset_limits(g_panel_limits_a);
    return ret(r0);
}
GUEST_FN(f_001d20e0) {
    reset_limits(g_panel_limits_b);
    return ret(r0);
}
// The static limit records of the banner and hint panel units.
GUEST_FN(f_001d6f48) {
    reset_limits(g_banner_limits);
    return ret(r0);
}
GUEST_FN(f_001d7a10) {
    reset_limits(g_hint_limits);
    return ret(r0);
}
GUEST_INIT(f_001d05e8);
GUEST_INIT(f_001d20e0);
GUEST_INIT(f_001d6f48);
GUEST_INIT(f_001d7a10);
