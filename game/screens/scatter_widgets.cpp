// The scatter widget (ten hidden copies of a template element, each with random values and a
// random offset within the screen), the widget that starts with its element hidden, and the
// widget base with one owner word.
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using namespace screens;

namespace {

constexpr u32 SCATTER_COPIES = 10;
constexpr u32 ELEMENT_CLONE_SLOT = 7;

float random_unit(u32 sp) { return asf(lo32(f_00230c80(0, 0, 0, 0, sp))); }
float random_between(float a, float b, u32 sp) { return asf(lo32(f_00230b98(fbits(a), fbits(b), 0, 0, sp))); }

// Appends one float to a plain float array (storage from operator new; twice the size when full).
void append_float(ObjectVector& v, float value, u32 sp) {
    if (v.end == v.cap_end) {
        const u32 count = (v.end - v.begin) / 4;
        const u32 fresh_count = count ? 2 * count : 1;
        const u32 fresh = lo32(f_0027e7c4(4 * fresh_count, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
        if (!fresh) return;
        for (u32 i = 0; i < count; ++i) ref<float>(fresh + 4 * i) = ref<float>(v.begin + 4 * i);
        if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
        v.begin = fresh;
        v.end = fresh + 4 * count;
        v.cap_end = fresh + 4 * fresh_count;
    }
    ref<float>(v.end) = value;
    v.end += 4;
}

// The milliseconds the scatter runs for: its progress goes from 0 to 1 over them.
constexpr float SCATTER_RUN_MS = 1000.0f;

// HandleEvent of the scatter widget (widget, event): a tick advances the progress by its elapsed
// time, up to 1; the widget consumes nothing. Its owner waits for the progress to reach 1 (the
// result screen moves on to its menu then), so a scatter that never advanced would hold it forever.
uint64_t scatter_handle_event(u32 r0, u32 r1, u32, u32, u32) {
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    auto& s = ref<ScatterWidget>(r0);
    if (e.kind == UiEventKind::Tick && e.x > 0) {
        const float p = s.progress + float(e.x) / SCATTER_RUN_MS;
        s.progress = p < 1.0f ? p : 1.0f;
    }
    return ret(0);
}

}  // namespace

// ScatterWidget constructor (storage, name, ancestors or null, bound element).
GUEST_FN(f_000e2e70) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    auto& s = ref<ScatterWidget>(r0);
    for (ObjectVector* v : {&s.clones, &s.units, &s.values, &s.offsetsX, &s.offsetsY})
        v->begin = v->end = v->cap_end = 0;
    keep_stub(vt_ScatterWidget[WidgetSlot::HandleEvent], "scatter_handle_event", scatter_handle_event);
    s.base.vtable = gaddr(vt_ScatterWidget);
    SharedPtr templ = find_in_widget(r0, WidgetNames::kScatterTemplate, sp);
    if (!templ.obj) {
        // Nothing to copy: the widget stays empty, with its arrays of equal (zero) length.
        note_missing(s.base.name, WidgetNames::kScatterTemplate);
        s.progress = 0.0f;
        release_element(templ, sp);
        return ret(r0);
    }
    ref<UiElement>(templ.obj).visible = 0;
    for (u32 i = 0; i < SCATTER_COPIES; ++i) {
        const float unit = random_unit(sp);
        const float value = random_between(kScatterValueMin, kScatterValueMax, sp);
        SharedPtr copy{0, 0};
        call_ind(uielem::slot_of(templ.obj, ELEMENT_CLONE_SLOT), gaddr(&copy), templ.obj, 0, 0, sp);
        f_000dfed0(gaddr(&s.clones), s.clones.end, gaddr(&copy), 0, sp);
        release_element(copy, sp);
        append_float(s.units, unit, sp);
        append_float(s.values, value, sp);
        s32 width, height;
        display_size(width, height, sp);
        const float sx = float(width) * kScatterSpread, sy = float(height) * kScatterSpread;
        append_float(s.offsetsX, random_between(-sx, sx, sp), sp);
        append_float(s.offsetsY, random_between(-sy, sy, sp), sp);
    }
    s.progress = 0.0f;
    f_000df0f4(r0, fbits(0.0f), 0, 0, sp);
    release_element(templ, sp);
    return ret(r0);
}

// HiddenBoundWidget constructor: the bound element starts hidden.
GUEST_FN(f_000e2e20) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    auto& h = ref<HiddenBoundWidget>(r0);
    h.base.vtable = gaddr(vt_HiddenBoundWidget);
    f_000dd694(gaddr(&h.first.ptr), 0, 0, 0, sp);
    f_000dd694(gaddr(&h.second.ptr), 0, 0, 0, sp);
    f_000655a0(gaddr(&h.value), 0, 0, 0, sp);
    if (const u32 e = h.base.container.ptr.obj) ref<UiElement>(e).visible = 0;
    return ret(r0);
}

// The widget base with an owner word (the fifth argument, on the stack).
GUEST_FN(f_000e3238) {
    f_000e2bcc(r0, r1, r2, r3, sp);
    ref<OwnerWordWidget>(r0).owner = ref<u32>(sp);
    ref<u32>(r0) = gaddr(vt_OwnerWordWidget);
    return ret(r0);
}
