// Sliders and the option callbacks bound to them: the clamped value store with its announcement,
// the step buttons, the callbacks that write a changed option into the profile (and into the
// running game), the slider's touch handling and point test, and the hit tests of buttons with
// and without the tuned touch margin.
#include <cmath>
#include <cstdlib>

#include "game/ui_widgets/widget_layout.h"
#include "protos.h"

namespace {

constexpr u32 VALUE = 136, CHANGED = 140, CHANGED_STORAGE = 144;
constexpr u32 FIRST_CHILD = 88, SECOND_CHILD = 100;
constexpr u32 STEPPED_SLIDER = 188;
constexpr u32 OWNER_WORLD = 108, OWNER_CLOCK = 120;
constexpr u32 SLIDER_VALUE_SLOT = 10;

// The slider's range and the steps of its buttons.
constexpr float kSliderMin = 0.01f, kSliderMax = 1.0f;
// A step count is the time an arrow is held in milliseconds: a click as long as a person makes it
// (about 120 ms) moves the slider a tenth of its range, a hold of 1.2 s crosses it.
constexpr float kStepA = -0.1f / 120.0f, kStepB = 0.1f / 120.0f;
// The saved look speed from a slider value in [min, max].
constexpr float kLookSpeedScale = 2.0f, kLookSpeedOffset = 0.5f;
constexpr s32 kSaveInterval = 100;

// The tuning record's touch margin above and below buttons.
constexpr u32 TUNING_TOUCH_MARGIN = 492;

u32 store(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }

// A look-speed value that the save interval held back; it is written when the touch that moved
// the slider ends, so the value at release is always saved.
struct PendingSave {
    bool set;
    float value;
};
PendingSave g_pending_look_speed;

void save_look_speed(float value, u32 sp) {
    f_001bc060(store(sp), fbits(kLookSpeedScale * value + kLookSpeedOffset), 0, 0, sp);
    g_pending_look_speed.set = false;
}

// The touch on a slider's track that is going on: the slider and finger it began with, whether it
// grabbed the thumb, and where it went down (one finger works the sliders at a time).
struct TrackTouch {
    u32 slider;
    s32 pointer;
    bool grabbed;
    s32 down_x, down_y;
};
TrackTouch g_track_touch;
// How near the thumb (in the touch's units) a touch grabs it, and how far a tap's finger may move.
constexpr float kThumbReach = 16.0f;
constexpr s32 kTapReach = 9;

struct Rect4 {
    float x, y, w, h;
};
bool inside(const Rect4& r, s32 px, s32 py) {
    const float dx = float(px) - r.x, dy = float(py) - r.y;
    return dx >= 0.0f && dx < r.w && dy >= 0.0f && dy < r.h;
}

// The x on the slider's track of a value.
float track_x_of(u32 slider, float value, u32 sp) {
    Rect4 r{};
    f_000db374(gaddr(&r), slider, 0, 0, sp);
    return r.x + value * r.w;
}

uint64_t step(u32 composite, s32 count, float literal, u32 sp) {
    const u32 slider = ref<u32>(composite + STEPPED_SLIDER);
    if (!slider) return ret(0);
    const float v = float(count) * literal + ref<float>(slider + VALUE);
    return f_000d7230(slider, fbits(v), 0, 0, sp);
}

bool offer(u32 child, u32 event, u32 r2, u32 sp) {
    return child && (lo32(vcall(child, WidgetSlot::HandleEvent, event, r2, 0, sp)) & 0xFF);
}

// The margin hit test (button, x, y).
uint64_t margin_hit(u32 w, s32 px, s32 py, u32 sp) {
    Rect4 r{};
    f_000db62c(gaddr(&r), w, 0, 0, sp);
    const s32 m = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + TUNING_TOUCH_MARGIN);
    const float dx = float(px) - r.x;
    if (!(dx >= 0.0f && dx < r.w)) return ret(0);
    const float dy = float(py) - (r.y - float(m));
    return ret(dy >= 0.0f && dy < r.h + float(s32(2u * u32(m))) ? 1 : 0);
}

}  // namespace

// Stores a value (slider, value, word): clamped to the range, then the slider's own reaction to
// the requested value and the value-changed callback with the stored one.
GUEST_FN(f_000d7230) {
    const float requested = asf(r1);
    float v;
    if (!(requested < kSliderMax))
        v = kSliderMax;  // NaN too
    else if (requested <= 0.0f)
        v = kSliderMin;
    else
        v = requested;
    ref<float>(r0 + VALUE) = v;
    uint64_t result = vcall(r0, SLIDER_VALUE_SLOT, r1, r2, 0, sp);
    if (const u32 manager = ref<u32>(r0 + CHANGED))
        result = call_ind(ref<u32>((manager & ~1u) + 4), r0 + CHANGED_STORAGE, fbits(v), 0, 0, sp);
    return result;
}

// Step buttons (composite, step count): the stepped slider moves by count steps.
GUEST_FN(f_000d72b4) { return step(r0, s32(r1), kStepA, sp); }
GUEST_FN(f_000d72d8) { return step(r0, s32(r1), kStepB, sp); }

// Look speed from a slider (owner, value): saved at most once per interval while it moves.
GUEST_FN(f_000d9a4c) {
    const float value = asf(r1);
    if (ref<s32>(r0 + OWNER_CLOCK) > kSaveInterval) {
        save_look_speed(value, sp);
        ref<s32>(r0 + OWNER_CLOCK) = 0;
    } else {
        g_pending_look_speed = {true, value};
    }
    return ret(r0);
}

// Switch callbacks (owner, pointer to the value): the profile setting, and during play the
// running controller as well.
GUEST_FN(f_000d9a98) {
    const u32 on = ref<s32>(r1) == 1 ? 1 : 0;
    f_001bc3f0(store(sp), on, 0, 0, sp);
    if (!ref<u32>(r0 + OWNER_WORLD)) return ret(0);
    // Between play states there is no controller to tell; the saved setting is enough.
    const u32 controller = lo32(f_0021cb2c(r0, 0, 0, 0, sp));
    if (!controller) return ret(0);
    return f_0006a030(controller, on, 0, 0, sp);
}
GUEST_FN(f_000d9ae8) {
    const s32 value = ref<s32>(r1);
    f_001bc650(store(sp), u32(value), 0, 0, sp);
    if (!ref<u32>(r0 + OWNER_WORLD)) return ret(0);
    const u32 controller = lo32(f_0021cb2c(r0, 0, 0, 0, sp));
    if (!controller) return ret(0);
    return f_00069fd4(controller, value == 0 ? 1 : 0, 0, 0, sp);
}
GUEST_FN(f_000d9b28) { return f_001bc520(store(sp), ref<s32>(r1) == 1 ? 1 : 0, 0, 0, sp); }
GUEST_FN(f_000d9b4c) { return f_001bc8b4(store(sp), ref<s32>(r1) == 1 ? 1 : 0, 0, 0, sp); }
GUEST_FN(f_000d9b70) { return f_001bc784(store(sp), ref<s32>(r1) == 1 ? 1 : 0, 0, 0, sp); }

// Brightness (owner, value): saved, and during play handed to the world's brightness entity.
GUEST_FN(f_000d9b94) {
    f_001bc9e4(store(sp), r1, 0, 0, sp);
    const u32 world = ref<u32>(r0 + OWNER_WORLD);
    if (!world) return ret(0);
    return f_002263b0(world, r1, 0, 0, sp);
}

// Effects volume (owner, value).
GUEST_FN(f_000d9bc8) { return f_001bcb14(store(sp), r1, 0, 0, sp); }

// Point test of the slider's track (slider, x, y).
GUEST_FN(f_000df748) {
    Rect4 r{};
    f_000db374(gaddr(&r), r0, 0, 0, sp);
    return ret(inside(r, s32(r1), s32(r2)) ? 1 : 0);
}

// HandleEvent of the slider (slider, event, word): the children first, then the track. The
// sliders stand on the pages of a list that a sideways drag turns, so the track keeps a drag only
// when it starts on the thumb (the fill's end): that drag sets the value along the track until the
// finger lifts. A touch elsewhere on the track is a tap that sets the value where it lifts, unless
// the finger travelled: then it was a drag of the list, and the value stays. The end of a touch
// writes a held-back option value.
GUEST_FN(f_000df7d4) {
    if (!ref<WidgetBase>(r0).enabled) return ret(0);
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    u32 consumed = 0;
    if (offer(ref<u32>(r0 + FIRST_CHILD), r1, r2, sp) || offer(ref<u32>(r0 + SECOND_CHILD), r1, r2, sp)) {
        consumed = 1;
    } else if (e.kind == UiEventKind::Down || e.kind == UiEventKind::Move || e.kind == UiEventKind::Up) {
        const bool on_track = lo32(f_000df748(r0, u32(e.x), u32(e.y), 0, sp)) & 0xFF;
        TrackTouch& t = g_track_touch;
        const bool mine = t.slider == r0 && t.pointer == e.pointer;
        auto set_at = [&] { f_000d7230(r0, lo32(f_000db5ec(r0, u32(e.x), 0, 0, sp)), r2, 0, sp); };
        // (A finger put down anywhere ends what this slider kept of an earlier touch, one that
        // never lifted here, such as one whose page closed under it.)
        if (e.kind == UiEventKind::Down && t.slider == r0) t = {};
        if (e.kind == UiEventKind::Down && on_track) {
            const float thumb = track_x_of(r0, ref<float>(r0 + VALUE), sp);
            t = {r0, e.pointer, std::fabs(float(e.x) - thumb) <= kThumbReach, e.x, e.y};
            if (t.grabbed) set_at(), consumed = 1;
        } else if (e.kind == UiEventKind::Move && mine && t.grabbed) {
            set_at();  // past the track's ends too: the value stops at its range's end
            consumed = 1;
        } else if (e.kind == UiEventKind::Up && mine) {
            if (t.grabbed) {
                set_at();
                consumed = 1;
            } else if (on_track && std::abs(e.x - t.down_x) <= kTapReach &&
                       std::abs(e.y - t.down_y) <= kTapReach) {
                // (The release stays the list's as well, so that the few units it moved spring back.)
                set_at();
            }
            t = {};
        }
    }
    if (e.kind == UiEventKind::Up && g_pending_look_speed.set)
        save_look_speed(g_pending_look_speed.value, sp);
    return ret(consumed);
}

// HandleEvent of the slider subclass: a tick the slider left alone reaches slot 10.
GUEST_FN(f_000df8f0) {
    if (lo32(f_000df7d4(r0, r1, r2, 0, sp)) & 0xFF) return ret(1);
    if (ref<UiInputEvent>(r1).kind == UiEventKind::Tick) vcall(r0, SLIDER_VALUE_SLOT, 0, 0, 0, sp);
    return ret(0);
}

// HitTest of buttons (button, x, y): the plain rectangle, or widened by the touch margin.
GUEST_FN(f_000df940) {
    Rect4 r{};
    f_000db62c(gaddr(&r), r0, 0, 0, sp);
    return ret(inside(r, s32(r1), s32(r2)) ? 1 : 0);
}
GUEST_FN(f_000df9cc) { return margin_hit(r0, s32(r1), s32(r2), sp); }
GUEST_FN(f_000dfa7c) { return margin_hit(r0, s32(r1), s32(r2), sp); }
