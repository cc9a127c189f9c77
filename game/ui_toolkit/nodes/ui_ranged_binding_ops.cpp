// Operations of the ranged property binding (a float with a minimum and a maximum, read and
// written through a getter and a setter) and of the action binding: loading and storing the value
// in a data document, the value's text and its width, the menu element the binding menu opens
// (a slider, or for an action the action run once), destruction, and the registration of a float
// variable with a range made from its value.
//
// Document values are outside input: a stored value outside the range is clamped into it and a
// value that is not a number is refused (the setter gets the current value). A registered range
// is ordered and never empty.
#include <cmath>
#include <utility>

#include "game/docs/types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uinode;

namespace {

constexpr u32 SLIDER_SIZE = 136;
constexpr u32 FONT_MEASURE = 9;
constexpr float kMinimumFactor = 0.0f;  // K
constexpr float kTextMargin = 8.0f;
const char16_t kSliderName[] = u"value";
const char16_t kValueFormat[] = u"%.2f";
const char16_t kSampleText[] = u"-000.00";

RangedPropertyBinding& rb(u32 a) { return ref<RangedPropertyBinding>(a); }

float get(const RangedPropertyBinding& b, u32 sp) {
    return asf(lo32(callback_invoke(b.getter, 0, 0, 0, sp)));
}
void set(const RangedPropertyBinding& b, float v, u32 sp) { callback_invoke(b.setter, fbits(v), 0, 0, sp); }

u64 destroy_ranged(u32 b, u32 sp) {
    callback_destroy(rb(b).setter, sp);
    callback_destroy(rb(b).getter, sp);
    return ret(b);
}
u64 destroy_action(u32 b, u32 sp) {
    callback_destroy(ref<ActionBinding>(b).callback, sp);
    return ret(b);
}

}  // namespace

// Load value (binding, section cursor, full name): the stored value, clamped into the range,
// else the current value, handed to the setter.
GUEST_FN(f_00314c58) {
    const auto& c = ref<DocCursor>(r1);
    if (!c.document || c.node == -1) return ret(r0);
    const auto& b = rb(r0);
    float v = get(b, sp);
    u32 type[2] = {0, 0};
    f_0033bdb8(gaddr(type), r1, r2, 0, sp);
    if (type[0]) {
        const u32 at = lo32(f_0033bd4c(r1, r2, 0, 0, sp));
        float stored = 0.0f;
        if (at &&
            lo32(f_00343adc(c.document, u32(c.node), 0, at,
                            StackArgs(sp, {gaddr(type), gaddr(&stored)}).sp)) &&
            !std::isnan(stored)) {
            const float lo = b.minimum < b.maximum ? b.minimum : b.maximum;
            const float hi = b.minimum < b.maximum ? b.maximum : b.minimum;
            v = stored < lo ? lo : (stored > hi ? hi : stored);
        }
    }
    set(b, v, sp);
    return ret(r0);
}

// Store value (binding, section cursor, member name): the getter's value into the member, which
// is made with the type a float value gets there.
GUEST_FN(f_00314be8) {
    float v = get(rb(r0), sp);
    u32 type[2] = {0, 0};
    f_0018a274(gaddr(type), r1, r2, gaddr(&v), sp);
    const u32 at = lo32(f_0033bc80(r1, r2, gaddr(type), 0, sp));
    if (at) f_0034478c(ref<DocCursor>(r1).document, at, gaddr(type), gaddr(&v), sp);
    return ret(r0);
}

// Menu element (result slot, binding): a slider over the range showing the current value; moving
// it calls the binding's setter.
GUEST_FN(f_00314fe4) {
    const auto& b = rb(r1);
    WString name;
    uielem::wstring_from(name, kSliderName, sp);
    u32 slider = uielem::allocate(SLIDER_SIZE, sp);
    if (slider) slider = lo32(f_00346ab8(slider, gaddr(&name), fbits(b.minimum), fbits(b.maximum), sp));
    SharedPtr held = uielem::owning_shared(slider, sp, gaddr(vt_UiOwningBlock));
    uielem::wstring_free(name, sp);
    if (slider) {
        ref<UiSlider>(slider).value = get(b, sp);
        CallbackHolder copy;
        callback_copy(copy, b.setter, sp);
        f_000d7dbc(slider + offsetof(UiSlider, valueChanged), gaddr(&copy), 0, 0, sp);
        callback_destroy(copy, sp);
    }
    ref<SharedPtr>(r0) = held;
    return ret(r0);
}

// Value text (result WString, binding): the getter's value formatted.
GUEST_FN(f_003152ec) {
    auto& out = ref<WString>(r0);
    uielem::wstring_init(out, sp);
    const u64 d = dbits(double(get(rb(r1), sp)));
    f_0009e314(r0, gaddr(kValueFormat), lo32(d), hi32(d), sp);
    return ret(r0);
}

// Text width (binding): the default font's extent of the sample text plus the margin.
GUEST_FN(f_00314ed8) {
    const u32 font = ref<SharedPtr>(lo32(f_0030ebe8(0, 0, 0, 0, sp))).obj;
    WString sample;
    uielem::wstring_from(sample, kSampleText, sp);
    float box[4] = {0, 0, 0, 0};
    if (font) call_ind(uielem::slot_of(font, FONT_MEASURE), gaddr(box), font, gaddr(&sample), 0, sp);
    uielem::wstring_free(sample, sp);
    return ret(u32(arm_f2iz(box[2] + kTextMargin)));
}

// Destructors of the ranged binding (setter, then getter) and their deleting form.
GUEST_FN(f_00314e18) { return destroy_ranged(r0, sp); }
GUEST_FN(f_00314ebc) {
    destroy_ranged(r0, sp);
    uielem::global_free(r0, sp);
    return ret(r0);
}

// Action menu element (result slot, binding, word): the action runs; nothing opens.
GUEST_FN(f_00315458) {
    callback_invoke(ref<ActionBinding>(r1).callback, r1, r2, 0, sp);
    ref<SharedPtr>(r0) = uielem::empty_shared(sp);
    return ret(r0);
}
// Action value text (result WString): empty.
GUEST_FN(f_003154f4) {
    uielem::wstring_init(ref<WString>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_00315374) { return destroy_action(r0, sp); }
GUEST_FN(f_00315544) {
    destroy_action(r0, sp);
    uielem::global_free(r0, sp);
    return ret(r0);
}

// Operations of the group that take no action and answer 0.
GUEST_FN(f_003153d4) { return ret(0); }
GUEST_FN(f_003155ac) { return ret(0); }
GUEST_FN(f_003155b4) { return ret(0); }
GUEST_FN(f_003155bc) { return ret(0); }
GUEST_FN(f_003155c4) { return ret(0); }

// Registration of a float variable (name, address of the variable) with the range [K v, 2 v],
// ordered; an empty range (a zero value) becomes one unit wide, a value that is not finite [0, 1].
GUEST_FN(f_00314aa8) {
    const float v = ref<float>(r1);
    float lo = kMinimumFactor * v, hi = 2.0f * v;
    if (lo > hi) std::swap(lo, hi);
    if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0.0f, hi = 1.0f;
    if (!(lo < hi)) hi = lo + 1.0f;
    return f_003148b0(r0, r1, fbits(lo), fbits(hi), sp);
}
