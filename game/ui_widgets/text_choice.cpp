// The text choice: one of a fixed list of options, stepped through with two arrow buttons, its
// localised label shown and every selection reported to its change callback.
#include <utility>

#include "game/system/text/wstring.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"

namespace {

constexpr u32 SELECTED = 156, LIST = 160, LABEL = 176, CHANGE = 188, CHANGE_STORAGE = 192;
constexpr u32 ENTRY = 24, ENTRY_TEXT = 4;
// Arrow buttons: the choice they step (no count) and the time since their last step.
constexpr u32 OWNER = 188, SINCE_STEP = 240;
constexpr s32 STEP_INTERVAL = 400;

void step(u32 arrow, s32 delta, u32 sp) {
    if (ref<s32>(arrow + SINCE_STEP) < STEP_INTERVAL) return;
    const u32 owner = ref<u32>(arrow + OWNER);
    if (owner) f_000def6c(owner, u32(ref<s32>(owner + SELECTED) + delta), 0, 0, sp);
    ref<s32>(arrow + SINCE_STEP) = 0;
}

}  // namespace

// Selects an option (choice, index); the index wraps both ways. An empty list selects nothing.
GUEST_FN(f_000def6c) {
    const u32 begin = ref<u32>(r0 + LIST), end = ref<u32>(r0 + LIST + 4);
    const u32 n = (end - begin) / ENTRY;
    if (n == 0) return ret(r0);
    s32 index = s32(r1);
    if (index < 0) index += s32(n);
    const u32 selected = hi32(f_00035fd4(u32(index), n, 0, 0, sp));
    ref<u32>(r0 + SELECTED) = selected;
    const u32 entry = begin + selected * ENTRY;
    if (const u32 manager = ref<u32>(r0 + CHANGE)) {
        const u32 table = manager & ~1u;
        call_ind(ref<u32>(table + 4), r0 + CHANGE_STORAGE, entry, ENTRY, 0, sp);
    }
    const WString& text = ref<WString>(entry + ENTRY_TEXT);
    WString key{};
    key.alloc[0] = text.alloc[0];
    key.alloc[1] = text.alloc[1];
    f_0003dbb0(gaddr(&key), text.begin, text.end, 0, sp);
    WString label{};
    f_00359ebc(gaddr(&label), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    if (const u32 e = ref<u32>(r0 + LABEL)) f_0032222c(e, gaddr(&label), 0, 0, sp);
    f_00048dc4(gaddr(&label), 0, 0, 0, sp);
    f_00048dc4(gaddr(&key), 0, 0, 0, sp);
    return ret(r0);
}

// The arrows' steps (arrow): at most one per interval, however often they run.
GUEST_FN(f_000df094) { return step(r0, 1, sp), ret(r0); }
GUEST_FN(f_000df0c4) { return step(r0, -1, sp), ret(r0); }

// The arrows' first look: the off art shown, the on art hidden.
GUEST_FN(f_000dbee0) {
    ref<WidgetBase>(r0).last_on = 0;
    for (auto [offset, shown] : {std::pair<u32, u8>{192, 0}, {204, 1}, {216, 0}, {228, 1}})
        if (ref<u32>(r0 + offset)) ref<u8>(ref<u32>(r0 + offset) + 84) = shown;
    return ret(r0, r1);
}
