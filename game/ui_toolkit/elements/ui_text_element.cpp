// The text element (type 377009): a text the program sets, handed to the text drawing as the
// element's source text; setting a different text marks the element dirty and restarts its
// scrolling.
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {
// The text a reset leaves.
const char16_t kResetText[] = u"";

UiTextElement& te(u32 a) { return ref<UiTextElement>(a); }
}  // namespace

GUEST_TABLE(vt_UiTextElement, f_00321f14, f_00321fcc, f_003220a4, f_00316584, f_00316b68, f_00315b28,
            f_003159fc, f_003222bc, f_003170a8, f_00316b64, f_00316b64, f_003224b8, f_00317498, f_003155cc,
            f_00315600, f_003221c0, f_00322184, f_00316b9c, f_003224c0);

GUEST_FN(f_00321f14) {
    return ret(r1 == UiType::Element || r1 == UiType::Visual || r1 == UiType::TextBase || r1 == UiType::Text
                   ? 1
                   : 0);
}

// Constructor (element): the text base, then an empty text.
GUEST_FN(f_00321f64) {
    f_00315de8(r0, r1, r2, r3, sp);
    te(r0).base.visual.base.vtable = gaddr(vt_UiTextElement);
    wstring_init(te(r0).text, sp);
    return ret(r0);
}

// Destructor and deleting form.
GUEST_FN(f_00321fcc) {
    te(r0).base.visual.base.vtable = gaddr(vt_UiTextElement);
    wstring_free(te(r0).text, sp);
    return f_00315ec4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003220a4) {
    f_00321fcc(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Source text (result WString, element): a copy of the text with its allocator words.
GUEST_FN(f_00322184) {
    wstring_copy(ref<WString>(r0), te(r1).text, sp);
    return ret(r0);
}

// Reset (element, a, b): the base reset, then the reset text (the dirty byte is left alone).
GUEST_FN(f_003221c0) {
    f_00317240(r0, r1, r2, 0, sp);
    const u32 t = gaddr(kResetText);
    f_000470b0(r0 + offsetof(UiTextElement, text), t, t + 2 * text_length(t), 0, sp);
    return ret(r0);
}

// Set text (element, WString): the same text only restarts a finished scroll; another text is
// taken, marks the element dirty and restarts the scroll.
GUEST_FN(f_0032222c) {
    auto& e = te(r0);
    const WString& t = ref<WString>(r1);
    if (wstring_equal(e.text, t)) {
        if (e.base.scrollMode == SCROLL_OUT_LEFT_DONE || e.base.scrollMode == SCROLL_UP_DONE)
            f_00315aa0(r0, 0, 0, 0, sp);
        return ret(r0);
    }
    wstring_assign(e.text, t, sp);
    e.base.dirty = 1;
    f_00315aa0(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Clone (result slot, element): a new text element with the text base state and the text; it is
// dirty from its constructor.
GUEST_FN(f_003222bc) {
    const u32 n = allocate(UI_TEXT_SIZE, sp);
    if (n) {
        f_00315de8(n, 0, 0, 0, sp);
        te(n).base.visual.base.vtable = gaddr(vt_UiTextElement);
        wstring_init(te(n).text, sp);
    }
    SharedPtr result = owning_shared(n, sp);
    if (n) {
        f_00316000(r1, gaddr(&result), 0, 0, sp);
        wstring_assign(te(n).text, te(r1).text, sp);
    }
    ref<SharedPtr>(r0) = result;
    return ret(r0);
}

// The class's two operations that answer 0.
GUEST_FN(f_003224b8) { return ret(0); }
GUEST_FN(f_003224c0) { return ret(0); }
