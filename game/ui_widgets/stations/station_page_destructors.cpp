// Destruction of the upgrade station's page widgets: each class releases its own members from the
// highest offset down, then its base part (the button's, then the widget base's).
#include <initializer_list>

#include "game/ui_widgets/stations/station_page_widgets.h"
#include "protos.h"

namespace {

using Offsets = std::initializer_list<u32>;

// Text-element references, released with the text elements' release.
void release_texts(u32 w, Offsets offsets, u32 sp) {
    for (u32 o : offsets) f_00068e48(w + o, 0, 0, 0, sp);
}

uint64_t deleting(fn_t complete, u32 w, u32 sp) {
    complete(w, 0, 0, 0, sp);
    f_0027e660(w, 0, 0, 0, sp);
    return ret(w);
}

}  // namespace

// Stat row: the value and the label.
GUEST_FN(f_000930c0) {
    ref<u32>(r0) = gaddr(vt_StatRow);
    release_texts(r0, {offsetof(StatRow, value), offsetof(StatRow, label)}, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000936d4) { return deleting(f_000930c0, r0, sp); }

// Count label: its text.
GUEST_FN(f_00093174) {
    ref<u32>(r0) = gaddr(vt_CountLabel);
    release_texts(r0, {offsetof(CountLabel, text)}, sp);
    return f_000e127c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00093790) { return deleting(f_00093174, r0, sp); }

// Classes without members of their own (the kind icon among them): the widget base part.
GUEST_FN(f_000932e4) { return f_000e127c(r0, 0, 0, 0, sp); }
GUEST_FN(f_00093974) { return f_000e127c(r0, 0, 0, 0, sp); }
GUEST_FN(f_00093844) { return deleting(f_000932e4, r0, sp); }
GUEST_FN(f_000938dc) { return deleting(f_00093974, r0, sp); }
