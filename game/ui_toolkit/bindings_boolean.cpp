// The boolean property's operations: its value loaded from and stored into a data document, the
// menu action that flips it, its value text and the width of its value column. A stored number
// is true unless it is zero (a NaN is not zero, so it is true).
#include "game/core/kernel_types.h"
#include "game/docs/types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/widget_default_font.h"
#include "guest_data.h"
#include "protos.h"

namespace {

const char16_t kTrueText[] = u"on";
const char16_t kFalseText[] = u"off";
// The widest value text: the column is measured with it.
const char16_t kSampleText[] = u"off";
constexpr float VALUE_MARGIN = 10.0f;
constexpr u32 FONT_MEASURE_SLOT = 9;

// The record the static initialiser fills: constants in words 0, 2 and 3, -1 in word 1.
u32 g_static_record[4];
constexpr u32 STATIC_RECORD_WORDS[3] = {0, 0, 0};

PropertyBinding& binding_at(u32 a) { return ref<PropertyBinding>(a); }

bool current_value(u32 binding, u32 a, u32 b, u32 sp) {
    return (lo32(callback_invoke(binding_at(binding).getter, a, b, 0, sp)) & 0xFF) != 0;
}
void set_value(u32 binding, bool v, u32 sp) {
    callback_invoke(binding_at(binding).setter, v ? 1 : 0, 0, 0, sp);
}

// The document's value of `key` under the cursor as a boolean: false when the member is absent
// or not a number.
bool document_value(const DocCursor& cursor, u32 key, bool& v, u32 sp) {
    u32 info[2] = {0, 0};
    f_0033bdb8(gaddr(info), gaddr(&cursor), key, 0, sp);
    if (!info[0]) return false;
    const u32 at = lo32(f_0033bd4c(gaddr(&cursor), key, 0, 0, sp));
    if (!at) return false;
    u8 b = 0;
    if (!lo32(f_00343c24(cursor.document, u32(cursor.node), info[1], at,
                         StackArgs(sp, {gaddr(info), gaddr(&b)}).sp)))
        return false;
    v = b != 0;
    return true;
}

}  // namespace

// Load value (binding, section cursor, full name): the setter gets the document's value, or the
// current value when the document has none.
GUEST_FN(f_0037c6b8) {
    const auto& cursor = ref<DocCursor>(r1);
    if (!cursor.document || cursor.node == -1) return ret(0);
    bool v = current_value(r0, r1, r2, sp);
    document_value(cursor, r2, v, sp);
    set_value(r0, v, sp);
    return ret(0);
}

// Store value (binding, section cursor, member name): the value into the member, which is made
// with the type the document's rules choose.
GUEST_FN(f_0037c87c) {
    const u8 v = current_value(r0, 0, 0, sp) ? 1 : 0;
    u32 type[2] = {0, 0};
    f_001115c8(gaddr(type), r1, r2, gaddr(&v), sp);
    const u32 at = lo32(f_0033bc80(r1, r2, gaddr(type), 0, sp));
    if (at) f_00344ae8(ref<DocCursor>(r1).document, at, gaddr(type), gaddr(&v), sp);
    return ret(0);
}

// Menu element (result SharedPtr, binding, tag): the value flips; nothing is opened.
GUEST_FN(f_0037c8ec) {
    set_value(r1, !current_value(r1, 0, 0, sp), sp);
    shared_make_empty(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// Value text (result WString, binding).
GUEST_FN(f_0037c9ac) {
    wstring_from(ref<WString>(r0), current_value(r1, 0, 0, sp) ? kTrueText : kFalseText, sp);
    return ret(r0);
}

// Width of the value column (binding): the sample text's width in the default font plus a margin.
GUEST_FN(f_0037c78c) {
    const u32 font = default_ui_font(sp);
    if (!font) return ret(0);
    WString sample;
    wstring_from(sample, kSampleText, sp);
    float box[4] = {};
    call_ind(ref<u32>(ref<u32>(font) + 4 * FONT_MEASURE_SLOT), gaddr(box), font, gaddr(&sample), 0, sp);
    wstring_free(sample, sp);
    return ret(u32(arm_f2iz(box[2] + VALUE_MARGIN)));
}

// Start-up initialiser of the group's static record.
GUEST_FN(f_0037ca64) {
    g_static_record[0] = STATIC_RECORD_WORDS[0];
    g_static_record[1] = 0xFFFFFFFFu;
    g_static_record[2] = STATIC_RECORD_WORDS[1];
    g_static_record[3] = STATIC_RECORD_WORDS[2];
    return ret(0);
}
GUEST_INIT(f_0037ca64);
