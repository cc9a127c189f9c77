// The hint carousel of the loading screen: a random first hint slides in from the left; swipes
// (two recognisers on the whole screen) slide the current hint out and the next or previous one
// in. The hint keys are made from a format and the hint's number and looked up when drawn.
#include "game/screens/hint_carousel.h"

#include <cstring>

#include "game/controls/touch/touch_layout.h"
#include "game/core/types.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

// Runs a list of hint texts as a state machine driven by events. The constructor sizes the key
// vector through the resize, erase and insert functions below, fills in the keys, then hangs two
// swipe recognisers and a touch tracker on the handler chain, each with the carousel as receiver.
// The event handler offers an event to that chain first; gesture events then only change the
// phase, while tick events move the offset and, once a hint is fully out, change the index.
// Drawing reads index and offset and changes neither, so phase, offset and index must stay
// consistent between ticks.
const char16_t kHintKeyFormat[] = u"hint_%d";
const char16_t kHintSmallFontLanguage[] = u"cjk";

// Slot order matters, since virtual calls pick by position: destructor, deleting destructor,
// HandleEvent. Draw has no slot here.
GUEST_TABLE(vt_HintCarousel, f_000b61e4, f_000b626c, f_000b5e18);

namespace {

constexpr u32 KEY = sizeof(WString);
constexpr float kSmallFont = 14.0f, kFont = 16.0f;
// The recognisers' direction: along x, to the left for the first and to the right for the
// second, nothing along y and z.
constexpr float kSwipeLeft = -1.0f, kSwipeRight = 1.0f, kSwipeOff = 0.0f;
constexpr s32 GESTURE_LEFT = 17, GESTURE_RIGHT = 18;
constexpr u32 TUNING_SWIPE_THRESHOLD = 918, TUNING_SWIPE_MIN = 919, TUNING_SWIPE_MAX = 920;
constexpr s32 KIND_PRESS = 1, KIND_RELEASE = 3, KIND_TICK = 10, KIND_GESTURE = 1008;
constexpr u32 BLEND_TEXT = 64, WHITE = 0xFFFFFFFFu;

HintCarousel& hc(u32 a) { return ref<HintCarousel>(a); }
// The index counts 32-bit words, not bytes. The raw word is returned, so a caller that wants a
// float reinterprets the bits with asf.
u32 tuning_word(u32 index, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * index); }
u32 key_count(const HintCarousel& c) { return (c.keysEnd - c.keysBegin) / KEY; }

// The key vector as the three words the vector operations take.
struct KeyVector {
    u32 begin, end, cap;
};
KeyVector& keys(u32 vector) { return ref<KeyVector>(vector); }

SharedPtr owned(u32 object, u32 sp) { return screens::own_widget(object, sp); }

// One slide step of `dt` milliseconds towards `target` at `rate`; true once at or past it.
bool slide(float& offset, float target, float rate, s32 dt) {
    // The sign of the rate decides which side counts as past the target. The step is not clamped:
    // offset -10, rate 1 and dt 16 towards 0 give 6 and true, so callers overwrite the offset when
    // this returns true.
    const bool towards_lower = rate < 0.0f;
    if (towards_lower ? offset > target : offset < target) offset += float(dt) * rate;
    return towards_lower ? offset <= target : offset >= target;
}

// At most one phase change happens per tick; time left over after reaching a target is dropped,
// and the next phase starts moving on the following tick.
void advance(HintCarousel& c, s32 dt) {
    const float w = float(c.width);
    const s32 n = s32(key_count(c));
    switch (c.phase) {
        case HINT_ENTERING_FROM_RIGHT:
        case HINT_ENTERING_FROM_LEFT:
            if (slide(c.offset, 0.0f, c.phase == HINT_ENTERING_FROM_RIGHT ? kHintLeftRate : kHintRightRate,
                      dt)) {
                c.offset = kHintRestOffset;
                c.phase = HINT_AT_REST;
            }
            break;
        case HINT_LEAVING_TO_RIGHT:
            if (slide(c.offset, w, kHintRightRate, dt)) {
                // The old hint went out on the right, so the previous one starts one width to the
                // left. Index 0 wraps to n - 1, and with no hints it stays 0.
                c.offset = -w;
                c.index = c.index > 0 ? c.index - 1 : (n > 0 ? n - 1 : 0);
                c.phase = HINT_ENTERING_FROM_LEFT;
            }
            break;
        case HINT_LEAVING_TO_LEFT:
            if (slide(c.offset, -w, kHintLeftRate, dt)) {
                c.offset = w;
                // Wraps forwards: with n = 5, index 4 is followed by 0.
                c.index = c.index + 1 < n ? c.index + 1 : 0;
                c.phase = HINT_ENTERING_FROM_RIGHT;
            }
            break;
        default:
            break;
    }
}

// Moves `count` strings from `from` to `to` as raw bytes (a WString holds no pointer to itself).
void relocate(u32 to, u32 from, u32 count) {
    // Source and target overlap when a gap is opened in place, hence memmove. A zero count returns
    // early because an empty vector's addresses may be 0.
    if (count)
        std::memmove(reinterpret_cast<void*>(uintptr_t(to)), reinterpret_cast<void*>(uintptr_t(from)),
                     count * KEY);
}

void add_recogniser(u32 c, s32 gesture, float direction, const SharedPtr& area, u32 sp) {
    const u32 w = screens::allocate_widget(sizeof(SwipeRecogniser), sp);
    if (w) {
        f_0007a5ec(w, 0, 0, 0, sp);
        auto& r = ref<SwipeRecogniser>(w);
        // HandleEvent compares the code of a gesture event with these same constants.
        r.value = gesture;
        r.base.receiver = c;
        r.dirX = direction;
        r.dirY = r.dirZ = r.unused48 = kSwipeOff;
        r.threshold = asf(tuning_word(TUNING_SWIPE_THRESHOLD, sp));
        r.minLength = s32(tuning_word(TUNING_SWIPE_MIN, sp));
        r.maxLength = s32(tuning_word(TUNING_SWIPE_MAX, sp));
        shared_copy(r.base.region.ptr, area);
    }
    SharedPtr held = owned(w, sp);
    if (w) f_0007ab3c(c + offsetof(HintCarousel, chain), gaddr(&held), 0, 0, sp);
    shared_release(held, sp);
}

}  // namespace

// Construct (storage, rectangle {x, y, width, height}*, alignment pair*).
GUEST_FN(f_000b7638) {
    const u32 c = r0;
    hc(c).vtable = gaddr(vt_HintCarousel);
    f_000c7cac(c + offsetof(HintCarousel, font), 0, 0, 0, sp);
    // The resize below works out the size and free capacity from these words, and a zero begin
    // tells the insert that there is no old block to free.
    hc(c).keysBegin = hc(c).keysEnd = hc(c).keysCap = 0;
    const s32* rect = &ref<s32>(r1);
    hc(c).x = rect[0], hc(c).y = rect[1], hc(c).width = rect[2], hc(c).height = rect[3];
    hc(c).alignment[0] = ref<u32>(r2), hc(c).alignment[1] = ref<u32>(r2 + 4);
    f_0007a688(c + offsetof(HintCarousel, chain), 0, 0, 0, sp);
    hc(c).latch = 0;

    WString language{};
    f_001bb330(gaddr(&language), lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, sp);
    const bool small = lo32(f_000b6168(gaddr(&language), 0, 0, 0, sp)) & 0xFF;
    uielem::wstring_free(language, sp);
    const u32 font =
        lo32(f_001ce884(lo32(f_001ce43c(0, 0, 0, 0, sp)), fbits(small ? kSmallFont : kFont), 0, 0, sp));
    if (font && ref<SharedPtr>(font).obj != hc(c).font.ptr.obj) {
        // The old reference is kept aside and released only after the slot holds the new font.
        SharedPtr old = hc(c).font.ptr;
        shared_copy(hc(c).font.ptr, ref<SharedPtr>(font));
        shared_release(old, sp);
    }

    const u32 record = lo32(vcall(ref<GameApplication>(lo32(f_00207ee8(0, 0, 0, 0, sp))).base.render.ptr.obj,
                                  RENDER_VIEW_RECORD, 0, 0, 0, sp));
    const auto& view = ref<StateContextView>(ref<SharedPtr>(record).obj);
    const float screen_w = asf(lo32(f_0021b350(fbits(float(view.width)), 0, 0, 0, sp)));
    const float screen_h = asf(lo32(f_0021b350(fbits(float(view.height)), 0, 0, 0, sp)));

    const s32 n = s32(tuning_word(TUNING_HINT_COUNT, sp));
    const u32 vector = c + offsetof(HintCarousel, keysBegin);
    f_000b6db0(vector, u32(n > 0 ? n : 0), 0, 0, sp);
    // The second bound covers a failed allocation, which leaves the vector empty although n is
    // positive. Numbers start at 1, so element 0 gets "hint_1".
    for (s32 i = 0; i < n && u32(i) < key_count(hc(c)); ++i)
        f_0009e314(hc(c).keysBegin + KEY * u32(i), gaddr(kHintKeyFormat), u32(i + 1), 0, sp);

    hc(c).index = n > 0 ? s32(lo32(f_00230b70(0, u32(n), 0, 0, sp))) : 0;
    hc(c).phase = HINT_ENTERING_FROM_LEFT;
    // Starts exactly one width to the left: a width of 300 begins at -300 and takes 300 ms to come
    // to rest at 1 pixel per millisecond.
    hc(c).offset = -float(hc(c).width);

    const u32 region = screens::allocate_widget(sizeof(RectRegion), sp);
    if (region)
        ref<RectRegion>(region) = {
            {gaddr(vt_RectRegion), 1, 1, {}}, 0, 0, arm_f2iz(screen_w), arm_f2iz(screen_h)};
    SharedPtr area = owned(region, sp);
    add_recogniser(c, GESTURE_LEFT, kSwipeLeft, area, sp);
    add_recogniser(c, GESTURE_RIGHT, kSwipeRight, area, sp);

    const u32 t = screens::allocate_widget(sizeof(DragTracker), sp);
    if (t) {
        f_00079c60(t, 0, 0, 0, sp);
        auto& d = ref<DragTracker>(t);
        d.base.receiver = d.base.receiver2 = c;
        shared_copy(d.base.region.ptr, area);
        d.adopt = 1;
        d.detect = 0;
        d.passThrough = 1;
    }
    SharedPtr tracker = owned(t, sp);
    if (t) f_0007ab3c(c + offsetof(HintCarousel, chain), gaddr(&tracker), 0, 0, sp);
    shared_release(tracker, sp);
    // The recognisers and the tracker have taken their own references by now, so the constructor's
    // can go.
    shared_release(area, sp);
    return ret(c);
}

// HandleEvent (carousel, event) -> consumed.
GUEST_FN(f_000b5e18) {
    auto& c = hc(r0);
    // An event the chain consumes ends here and touches neither phase nor latch.
    if (lo32(f_0007ac60(r0 + offsetof(HintCarousel, chain), r1, 0, 0, sp)) & 0xFF) return ret(1);
    // The event's kind is at +4 and its argument at +8: the gesture code, or the elapsed
    // milliseconds for a tick.
    switch (ref<s32>(r1 + 4)) {
        case KIND_GESTURE: {
            const s32 code = ref<s32>(r1 + 8);
            if (code == GESTURE_LEFT) {
                // Only the phase changes, so a hint caught in mid-slide turns round where it is.
                // One leaving to the right at offset 120 becomes entering from the right and
                // slides back to 0 with the index unchanged.
                if (c.phase == HINT_ENTERING_FROM_LEFT || c.phase == HINT_AT_REST)
                    c.phase = HINT_LEAVING_TO_LEFT;
                else if (c.phase == HINT_LEAVING_TO_RIGHT)
                    c.phase = HINT_ENTERING_FROM_RIGHT;
            } else if (code == GESTURE_RIGHT) {
                if (c.phase == HINT_LEAVING_TO_LEFT)
                    c.phase = HINT_ENTERING_FROM_LEFT;
                else if (c.phase == HINT_ENTERING_FROM_RIGHT || c.phase == HINT_AT_REST)
                    c.phase = HINT_LEAVING_TO_RIGHT;
            } else {
                return ret(0);
            }
            // Set even when the swipe left the phase as it was, so the release that ends the swipe
            // is still consumed.
            c.latch = 1;
            return ret(1);
        }
        case KIND_TICK:
            advance(c, ref<s32>(r1 + 8));
            return ret(0);
        case KIND_PRESS:
            // A latch left from an earlier swipe must not swallow the release of this new press.
            c.latch = 0;
            return ret(0);
        case KIND_RELEASE:
            if (!c.latch) return ret(0);
            c.latch = 0;
            return ret(1);
        default:
            return ret(0);
    }
}

// Draw (carousel, renderer): the current hint in the rectangle moved by the slide offset. With no
// hints there is nothing to draw.
GUEST_FN(f_000b6288) {
    const auto& c = hc(r0);
    const u32 renderer = r1;
    const u32 table = lo32(f_0035a2ec(0, 0, 0, 0, sp));
    f_00353c14(renderer, BLEND_TEXT, 0, 0, sp);
    f_00353d90(renderer, WHITE, 0, 0, sp);
    // Only x follows the slide; the conversion truncates towards zero, so 19.5 becomes 19.
    const TextRect box{arm_f2iz(float(c.x) + c.offset), c.y, c.width, c.height};
    screens::use_font(renderer, c.font.ptr, sp);
    // Covers an empty vector and an index beyond the keys that could be allocated. Blend, colour
    // and font have already been set on the renderer by then.
    if (c.index < 0 || u32(c.index) >= key_count(c)) return ret(r0);
    WString text{};
    f_00359ebc(gaddr(&text), table, c.keysBegin + KEY * u32(c.index), 0, sp);
    f_00356b40(renderer, gaddr(&text), gaddr(&box), gaddr(c.alignment), sp);
    uielem::wstring_free(text, sp);
    return ret(r0);
}

// IsLanguageLiteral (WString*): whether the language takes the smaller font.
GUEST_FN(f_000b6168) { return ret(screens::same_text(ref<WString>(r0), kHintSmallFontLanguage) ? 1 : 0); }

// ResizeKeys (vector, n): shortened by erasing, lengthened with empty strings.
GUEST_FN(f_000b6db0) {
    auto& v = keys(r0);
    const u32 size = (v.end - v.begin) / KEY;
    // Shrinking from 5 to 3 erases from element 3 to the end. An equal size takes the path below,
    // where inserting 0 strings does nothing.
    if (r1 < size) return f_000b6820(r0, v.begin + KEY * r1, v.end, 0, sp);
    WString empty{};
    uielem::wstring_init(empty, sp);
    f_000b68e8(r0, v.end, r1 - size, gaddr(&empty), sp);
    uielem::wstring_free(empty, sp);
    return ret(r0);
}

// Erase (vector, first, last): the later strings move down by assignment, the vacated tail is
// freed.
GUEST_FN(f_000b6820) {
    // Erasing elements 1 and 2 of five assigns 3 and 4 to slots 1 and 2, then frees slots 3 and 4.
    // The capacity stays as it was.
    auto& v = keys(r0);
    u32 to = r1;
    for (u32 from = r2; from != v.end; from += KEY, to += KEY)
        uielem::wstring_assign(ref<WString>(to), ref<WString>(from), sp);
    for (u32 a = to; a != v.end; a += KEY) uielem::wstring_free(ref<WString>(a), sp);
    v.end = to;
    return ret(r1);
}

// Insert (vector, position, n, WString*): n copies of the string before the position.
GUEST_FN(f_000b68e8) {
    auto& v = keys(r0);
    const u32 pos = r1, n = r2;
    if (!n) return ret(r0);
    WString value{};
    screens::copy_wstring(value, ref<WString>(r3), sp);  // the string may be one of the vector's
    const u32 size = (v.end - v.begin) / KEY, tail = (v.end - pos) / KEY;
    u32 gap = pos;
    if ((v.cap - v.end) / KEY >= n) {
        // The bytes left in the gap may still mirror strings that now live further up, so they
        // must be overwritten and never freed.
        relocate(pos + KEY * n, pos, tail);
        v.end += KEY * n;
    } else {
        // Grows by the larger of size and n: 8 strings plus 3 give room for 16, 4 plus 10 give
        // room for 14.
        const u32 capacity = size + (size > n ? size : n);
        const u32 fresh = lo32(f_0027e8e8(KEY * capacity, 0, 0, 0, sp));
        // On failure the vector keeps its old block and contents, and the caller learns of it only
        // from the unchanged size.
        if (!fresh) {
            uielem::wstring_free(value, sp);
            return ret(r0);
        }
        const u32 head = (pos - v.begin) / KEY;
        relocate(fresh, v.begin, head);
        relocate(fresh + KEY * (head + n), pos, tail);
        // Only the block is freed. The strings moved out as raw bytes and still own their buffers,
        // so freeing them one by one would break the moved ones.
        if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
        gap = fresh + KEY * head;
        v.begin = fresh;
        v.end = fresh + KEY * (size + n);
        v.cap = fresh + KEY * capacity;
    }
    for (u32 i = 0; i < n; ++i) screens::copy_wstring(ref<WString>(gap + KEY * i), value, sp);
    uielem::wstring_free(value, sp);
    return ret(r0);
}

// Destructor and deleting destructor.
GUEST_FN(f_000b61e4) {
    auto& c = hc(r0);
    c.vtable = gaddr(vt_HintCarousel);
    // The chain goes first, as its handlers hold this carousel as their receiver.
    f_0007ab9c(r0 + offsetof(HintCarousel, chain), 0, 0, 0, sp);
    for (u32 a = hc(r0).keysBegin; a != hc(r0).keysEnd; a += KEY) uielem::wstring_free(ref<WString>(a), sp);
    if (hc(r0).keysBegin) f_0027e660(hc(r0).keysBegin, 0, 0, 0, sp);
    hc(r0).keysBegin = hc(r0).keysEnd = hc(r0).keysCap = 0;
    shared_release(hc(r0).font.ptr, sp);
    return ret(r0);
}

// Runs the destructor before giving back the object's own storage, so the object must come from
// the heap. The returned address is no longer usable.
GUEST_FN(f_000b626c) {
    f_000b61e4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
