// Selectors of the buttons that show each state with a pair of elements: the pair of the
// requested state becomes the current pair, and the widget's look is applied again.
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"

namespace {

struct Pair {
    u32 first, second;
};

// Copies the pair into the current slots (the assignment does nothing for the same object).
void select(u32 w, Pair from, Pair current, u32 sp) {
    f_000a5734(w + current.first, w + from.first, 0, 0, sp);
    f_000a5734(w + current.second, w + from.second, 0, 0, sp);
}

uint64_t apply(u32 w, u32 arg, u32 sp) {
    return vcall(w, WidgetSlot::SetVisual, u32(ref<WidgetBase>(w).last_on), arg, 0, sp);
}

// The states of the common selectors lie 24 bytes apart, first and second element side by side.
uint64_t select_strided(u32 w, u32 k, u32 states, u32 first, u32 stride, u32 second, Pair current, u32 arg,
                        u32 sp) {
    if (k < states) select(w, {first + stride * k, second + stride * k}, current, sp);
    return apply(w, arg, sp);
}

constexpr u32 LAST_STATE = 188;

}  // namespace

// (widget, state, word): any state other than 1 selects the second pair; the state is kept.
GUEST_FN(f_000d8b44) {
    ref<u32>(r0 + LAST_STATE) = r1;
    select(r0, r1 == 1 ? Pair{252, 276} : Pair{240, 264}, {216, 228}, sp);
    return apply(r0, r2, sp);
}

GUEST_FN(f_000d8ba4) { return select_strided(r0, r1, 5, 212, 24, 224, {332, 344}, r2, sp); }
GUEST_FN(f_000d8c6c) { return select_strided(r0, r1, 4, 212, 24, 224, {308, 320}, r2, sp); }
GUEST_FN(f_000d8d78) { return select_strided(r0, r1, 5, 212, 12, 272, {332, 344}, r2, sp); }

GUEST_FN(f_000d8d14) {
    if (r1 < 2) select(r0, r1 == 0 ? Pair{212, 236} : Pair{224, 248}, {260, 272}, sp);
    return apply(r0, r2, sp);
}

// The four states of this class lie out of order; both current elements are shown in every case
// and the current second element goes to the look in place of the caller's word.
GUEST_FN(f_000d8e40) {
    static constexpr Pair kStates[4] = {{236, 284}, {272, 320}, {248, 296}, {260, 308}};
    constexpr Pair current{332, 344};
    if (r1 < 4) select(r0, kStates[r1], current, sp);
    widgetshared::set_shown(r0, current.first, 1);
    widgetshared::set_shown(r0, current.second, 1);
    return apply(r0, ref<u32>(r0 + current.second), sp);
}
