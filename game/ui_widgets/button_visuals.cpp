// How the button classes show their looks: each look is a set of elements of the layout that are
// shown while others are hidden. The SetVisual rows differ only in the member slots they switch;
// beside them a three-state look, a two-mode look, an unlock-aware entry look, a seven-way
// indicator and the setters that put one text on several text elements.
#include <initializer_list>

#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"

namespace {

using Slots = std::initializer_list<u32>;

void show(u32 w, Slots slots) {
    for (u32 o : slots) widgetshared::set_shown(w, o, 1);
}
void hide(u32 w, Slots slots) {
    for (u32 o : slots) widgetshared::set_shown(w, o, 0);
}

void record(u32 w, u32 on) { ref<WidgetBase>(w).last_on = s32(on); }

// On-value 1 shows the `on` slots and hides the `off` slots, 0 the reverse; other values do nothing.
void switch_pair(u32 w, u32 on, Slots on_slots, Slots off_slots) {
    if (on == 1) {
        show(w, on_slots);
        hide(w, off_slots);
    } else if (on == 0) {
        hide(w, on_slots);
        show(w, off_slots);
    }
}

uint64_t plain(u32 w, u32 on, Slots on_slots, Slots off_slots) {
    switch_pair(w, on, on_slots, off_slots);
    return ret(w, on);
}
uint64_t recorded(u32 w, u32 on, Slots on_slots, Slots off_slots) {
    record(w, on);
    switch_pair(w, on, on_slots, off_slots);
    return ret(w, on);
}

// Three-state look: in each group the on art, the off art and the disabled art.
constexpr u32 FIRST_GROUP[3] = {188, 200, 212};
constexpr u32 SECOND_GROUP[3] = {224, 236, 248};

void three_state_group(u32 w, const u32 (&g)[3], int shown) {
    for (int i = 0; i < 3; ++i)
        if (i != shown) widgetshared::set_shown(w, g[i], 0);
    widgetshared::set_shown(w, g[shown], 1);
}

// Two-mode look.
constexpr u32 MODE = 340;
// Unlock-aware entry look.
constexpr u32 UNLOCK_ENTRY = 348;
constexpr u32 ENTRY_UNLOCKED = 36;
// Seven-way indicator.
constexpr u32 INDICATOR_FIRST = 292;
constexpr s32 INDICATOR_COUNT = 7;

void set_text(u32 w, u32 offset, u32 text, u32 sp) {
    if (const u32 e = ref<u32>(w + offset)) f_0032222c(e, text, 0, 0, sp);
}

}  // namespace

GUEST_FN(f_000d6b38) { return plain(r0, r1, {212}, {224}); }
GUEST_FN(f_000d6e14) { return plain(r0, r1, {188}, {200}); }
GUEST_FN(f_000d7aec) { return plain(r0, r1, {188}, {200}); }
GUEST_FN(f_000d7b3c) { return plain(r0, r1, {188}, {200}); }
GUEST_FN(f_000d795c) { return recorded(r0, r1, {188}, {200}); }
GUEST_FN(f_000d79bc) { return recorded(r0, r1, {188}, {200}); }
GUEST_FN(f_000d6e64) { return plain(r0, r1, {188, 332}, {200, 344}); }
GUEST_FN(f_000d6b88) { return recorded(r0, r1, {188, 332}, {200, 344}); }
GUEST_FN(f_000d6c1c) { return recorded(r0, r1, {188, 260}, {200, 272}); }
GUEST_FN(f_000d6cb0) { return recorded(r0, r1, {188, 212}, {200, 224}); }
GUEST_FN(f_000d77a0) { return recorded(r0, r1, {188, 292}, {200, 304}); }
GUEST_FN(f_000d6d44) { return plain(r0, r1, {188, 308, 332}, {200, 320, 344}); }

// Every value other than 1 shows the off look.
GUEST_FN(f_000d7128) {
    record(r0, r1);
    switch_pair(r0, r1 == 1 ? 1 : 0, {192, 216}, {204, 228});
    return ret(r0, r1);
}

// The four extra elements are hidden whatever the value, then the pair is switched.
GUEST_FN(f_000d7038) {
    record(r0, r1);
    hide(r0, {240, 252, 264, 276});
    switch_pair(r0, r1, {192, 216}, {204, 228});
    return ret(r0, r1);
}

// Three-state look: a disabled widget shows its disabled art whatever the value.
GUEST_FN(f_000d6ef4) {
    record(r0, r1);
    int shown;
    if (!ref<WidgetBase>(r0).enabled)
        shown = 2;
    else if (r1 == 1)
        shown = 0;
    else if (r1 == 0)
        shown = 1;
    else
        return ret(r0, r1);
    three_state_group(r0, FIRST_GROUP, shown);
    three_state_group(r0, SECOND_GROUP, shown);
    return ret(r0, r1);
}

// Two-mode look: the mode word picks which of the mode elements go with the on and the off look.
GUEST_FN(f_000d7834) {
    record(r0, r1);
    const s32 m = ref<s32>(r0 + MODE);
    if (r1 == 0) {
        hide(r0, {188});
        show(r0, {200});
        hide(r0, {292, 304});
        widgetshared::set_shown(r0, 316, m == 0);
        widgetshared::set_shown(r0, 328, m == 1);
    } else if (r1 == 1) {
        show(r0, {188});
        hide(r0, {200});
        widgetshared::set_shown(r0, 292, m == 0);
        widgetshared::set_shown(r0, 304, m == 1);
        hide(r0, {316, 328});
    }
    return ret(r0, r1);
}

// Sets the mode (widget, mode, index) and shows the current on-value again with it.
GUEST_FN(f_000d7940) {
    ref<s32>(r0 + MODE) = s32(r1);
    return vcall(r0, WidgetSlot::SetVisual, u32(ref<WidgetBase>(r0).last_on), r2, 0, sp);
}

// Unlock-aware entry look: the entry's unlocked flag and whether its dependencies are all
// unlocked pick the art. A widget without an entry shows it as locked with dependencies missing.
GUEST_FN(f_000db958) {
    const u32 w = r0;
    const u32 entry = ref<u32>(w + UNLOCK_ENTRY);
    const bool unlocked = entry && ref<u8>(entry + ENTRY_UNLOCKED);
    auto dependencies_unlocked = [&] { return entry && (lo32(f_00202fe0(entry, 0, 0, 0, sp)) & 0xFF); };
    hide(w, {300, 336});
    if (r1 == 0) {
        hide(w, {252, 264, 288, 276, 204, 216, 240, 228});
        show(w, {300, 336});
        hide(w, {324, 312});
        if (unlocked) {
            show(w, {252, 264, 288});
            hide(w, {300, 336});
        } else if (!dependencies_unlocked()) {
            show(w, {312});
        }
    } else if (r1 == 1) {
        hide(w, {252, 264});
        show(w, {204, 216});
        hide(w, {300, 336, 240, 288, 228, 276});
        if (dependencies_unlocked()) {
            if (unlocked) show(w, {240});
        } else {
            show(w, {228});
        }
    }
    return ret(w, r1);
}

// Seven-way indicator (widget, index): only the element of the index is shown; an index outside
// 0..6 hides all seven.
GUEST_FN(f_000d7a10) {
    for (s32 i = 0; i < INDICATOR_COUNT; ++i) widgetshared::set_shown(r0, INDICATOR_FIRST + 12 * i, 0);
    const s32 index = s32(r1);
    if (index >= 0 && index < INDICATOR_COUNT) widgetshared::set_shown(r0, INDICATOR_FIRST + 12 * index, 1);
    return ret(r0, r1);
}

// Text setters (widget, text): the same text on one or several text elements.
GUEST_FN(f_000d9964) {
    set_text(r0, 100, r1, sp);
    return ret(r0);
}
GUEST_FN(f_000d99bc) {
    set_text(r0, 332, r1, sp);
    set_text(r0, 344, r1, sp);
    return ret(r0);
}
GUEST_FN(f_000d996c) {
    set_text(r0, 224, r1, sp);
    set_text(r0, 236, r1, sp);
    set_text(r0, 248, r1, sp);  // a third element only some layouts have
    return ret(r0);
}
