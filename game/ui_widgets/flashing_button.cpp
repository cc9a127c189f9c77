// The flashing button: one element of the button blinks along a keyframe track, optionally
// followed by a callback when the blink ends; its handler also claims the in-game controls'
// picking events that fall inside its hit area.
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "protos.h"

namespace {

constexpr u32 BLINKING = 212, TRACK = 216, TRACK_SEGMENT = 228, END_CALLBACK = 276, END_STORAGE = 280;
constexpr u32 ELEMENT = 188;

// The blink alternates between a full and a dimmed fade; stopping restores the full fade.
constexpr float kBlinkOn = 1.0f, kBlinkOff = 0.25f, kRestoredFade = 1.0f;
constexpr float kSubtreeFade = 1.0f;

// The in-game controls' touch picking and gesture events.
constexpr s32 kPickEvent = 1001, kGestureEvent = 1003;

struct Key {
    s32 time;
    float value;
};
constexpr Key kShortBlink[] = {{0, kBlinkOn},    {100, kBlinkOff}, {200, kBlinkOn},
                               {300, kBlinkOff}, {400, kBlinkOn},  {500, kBlinkOn}};
constexpr Key kLongBlink[] = {{0, kBlinkOn},   {100, kBlinkOff}, {200, kBlinkOn}, {300, kBlinkOff},
                              {400, kBlinkOn}, {500, kBlinkOff}, {600, kBlinkOn}, {1000, kBlinkOn}};

// Sets the fade of the blinking element: a visual element's own, a container's whole subtree
// (`subtree` instead of `value`); other elements keep theirs.
void set_fade(u32 w, float value, float subtree, u32 sp) {
    SharedPtr visual{}, container{};
    f_000dd414(gaddr(&visual), w + ELEMENT, 0, 0, sp);
    if (visual.obj) {
        ref<UiVisualElement>(visual.obj).opacity = value;
    } else {
        f_0006bd0c(gaddr(&container), w + ELEMENT, 0, 0, sp);
        if (container.obj)
            if (const u32 layout = ref<UiContainer>(container.obj).layout.ptr.obj)
                f_0031b770(layout, fbits(subtree), 0, 0, sp);
        f_00068f1c(gaddr(&container), 0, 0, 0, sp);
    }
    f_00068d74(gaddr(&visual), 0, 0, 0, sp);
}

template <size_t N>
void start(u32 w, const Key (&keys)[N], u32 sp) {
    ref<u8>(w + BLINKING) = 1;
    const u32 track = w + TRACK;
    f_000578e8(track, 0, 0, 0, sp);
    for (const Key& k : keys) {
        float v = k.value;
        f_00057d74(track, u32(k.time), gaddr(&v), 0, sp);
    }
    f_00057ff8(track, 0, 0, 0, sp);
    if (const u32 e = ref<u32>(w + ELEMENT)) ref<u8>(e + 84) = 1;
    set_fade(w, kBlinkOn, kSubtreeFade, sp);
}

}  // namespace

// The short blink, without an end callback (button).
GUEST_FN(f_000de980) {
    start(r0, kShortBlink, sp);
    f_000d7cc8(r0 + END_CALLBACK, 0, 0, 0, sp);
    return ret(r0);
}

// The long blink with its end callback (button, callback holder).
GUEST_FN(f_000debc4) {
    start(r0, kLongBlink, sp);
    f_000c3ca0(r0 + END_CALLBACK, r1, 0, 0, sp);
    return ret(r0);
}

// Stops the blink (button): the normal fade and the recorded look are restored; the element
// stays visible.
GUEST_FN(f_000de800) {
    ref<u8>(r0 + BLINKING) = 0;
    set_fade(r0, kRestoredFade, kSubtreeFade, sp);
    vcall(r0, WidgetSlot::SetVisual, u32(ref<WidgetBase>(r0).last_on), 0, 0, sp);
    return ret(r0);
}

// HandleEvent of the flashing button (button, event) -> consumed.
GUEST_FN(f_000e01d8) {
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    if (ref<u8>(r0 + BLINKING) && e.kind == UiEventKind::Tick) {
        if (lo32(f_00057e6c(r0 + TRACK, 0, 0, 0, sp)) & 0xFF) {
            f_000de800(r0, 0, 0, 0, sp);
            if (const u32 manager = ref<u32>(r0 + END_CALLBACK))
                call_ind(ref<u32>((manager & ~1u) + 4), r0 + END_STORAGE, 0, 0, 0, sp);
        } else {
            f_00057ed0(r0 + TRACK, r1 + offsetof(UiInputEvent, x), 0, 0, sp);
            const float v = asf(lo32(f_00057928(r0 + TRACK_SEGMENT, 0, 0, 0, sp)));
            set_fade(r0, v, v, sp);
        }
    }
    if (lo32(f_000d9be0(r0, r1, 0, 0, sp)) & 0xFF) return ret(1);
    if ((e.kind == kPickEvent || e.kind == kGestureEvent) && ref<WidgetBase>(r0).enabled) {
        const s32 x = arm_f2iz(asf(lo32(f_0021b350(fbits(float(e.x)), 0, 0, 0, sp))));
        const s32 y = arm_f2iz(asf(lo32(f_0021b350(fbits(float(e.y)), 0, 0, 0, sp))));
        return ret(lo32(vcall(r0, WidgetSlot::HitTest, u32(x), u32(y), 0, sp)) & 0xFF ? 1 : 0);
    }
    return ret(0);
}
