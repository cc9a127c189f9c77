// Widget classes of the UI node tree: the widget base and scroll panel constructors with their
// tables, the button's click and the slider's value change (a bound callback, else a named event
// sent up the tree), destructors of two text-holding classes and of a three-level class, the
// reader of a text value from a data document, and the screen-state base of the binding menu
// host.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/docs/types.h"
#include "game/system/text/string_types.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_EmptyControlBlock[];
extern u32 vt_UiOwningBlock[];

namespace {

constexpr u32 VALUE_TYPE_TEXT = 13;
constexpr u32 CHILD_NODE_SIZE = 48;

// The element the binding menu host's screen-state base looks up.
const char16_t kContentElement[] = u"content";

u32 text_end(u32 text) {
    while (ref<u16>(text)) text += 2;
    return text;
}

void free_wstring(WStringWords& s, u32 sp) {
    if (s.begin && s.cap - s.begin > 3) f_00348290(gaddr(&s.alloc), s.begin, s.cap - s.begin, 0, sp);
}

// A set holder is invoked with its storage and one argument; otherwise the named event goes up
// the node tree from the widget, the widget's own handler first.
u64 invoke_or_send(u32 widget, const CallbackHolder& holder, u32 argument, u32 code, float value, u32 extra,
                   u32 sp) {
    if (holder.manager) {
        const u32 invoker = ref<u32>((holder.manager & ~1u) + 4);
        return call_ind(invoker, gaddr(&holder.storage), argument, 0, 0, sp);
    }
    UiNamedEvent event;
    ui_named_event_make(event, widget, code, value, sp);
    const u64 result = f_00334940(widget, gaddr(&event), extra, 0, sp);
    ui_named_event_free(event, sp);
    return result;
}

// Destructor of a class with a WString in words 2 to 6.
u64 destroy_text_holder(u32 object, u32 vtable, u32 sp) {
    ref<u32>(object) = vtable;
    free_wstring(ref<WStringWords>(object + 8), sp);
    return ret(object);
}

}  // namespace

void ui_named_event_make(UiNamedEvent& event, u32 widget, u32 code, float value, u32 sp) {
    const WString& name = ref<UiWidget>(widget).name;
    event.vtable = gaddr(vt_UiNamedEvent);
    event.code = code;
    f_00348210(gaddr(&event.name.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&event.name), name.begin, name.end, 0, sp);
    event.value = value;
}

void ui_named_event_free(UiNamedEvent& event, u32 sp) {
    free_wstring(ref<WStringWords>(gaddr(&event.name)), sp);
}

// Widget base: destructor, deleting form, the size notification, the type query (a widget, for
// the layouts), the tree's operations (apply, find, draw and second pass-down by visiting the
// children, update, touch dispatch, visit), the hit test; measure and the rectangle hook do
// nothing. Open slots: the shared small operations.
GUEST_TABLE(vt_UiWidget, f_00310540, f_00373014, f_00347b1c, f_0030eaac, f_0034fe70, f_00288408, f_003340d8,
            f_00333380, f_00333144, f_00334440, f_00334a90, f_003330ec, f_00334248, f_00288408, f_00347788,
            f_00288408);
// Scroll panel: its destructors, the scrolled draw, its touch handling, and its measure and
// arrange (the content gets the panel's rectangle).
GUEST_TABLE(vt_UiScrollPanel, f_00346630, f_00346658, f_00347b1c, f_0030eaac, f_0034fe70, f_00288408,
            f_003340d8, f_00333380, f_00345e18, f_00334440, f_00334a90, f_00345cc0, f_00334248, f_00346580,
            f_00347788, f_003462e0);
// The class of the click and value-change events (built on the sender's stack).
GUEST_TABLE(vt_UiNamedEvent, f_00288408, f_00373014);
GUEST_TABLE(vt_TextHolderA, f_0034520c, f_003451b8);
GUEST_TABLE(vt_TextHolderB, f_00346c78, f_00346c24);
GUEST_TABLE(vt_ThreeLevel, f_00347820, f_00347918);
GUEST_TABLE(vt_BindingMenuHostBase, f_00288408, f_00373014);

static_assert(UiNodeSlot::Dispatch == 11 && UiWidgetSlot::HitTest == 14 && UiWidgetSlot::Count == 16);

// Widget base constructor (widget): no children, metrics 0, an empty name, rectangle 0.
GUEST_FN(f_00346464) {
    f_003348f4(r0, 0, 0, 0, sp);
    auto& w = ref<UiWidget>(r0);
    w.node.vtable = gaddr(vt_UiWidget);
    w.children.begin = w.children.end = w.children.cap_end = 0;
    w.leftMargin = w.topMargin = w.rightMargin = w.bottomMargin = w.width = w.height = {0, 0};
    w.name.begin = w.name.end = gaddr(g_wstring_empty);
    w.name.cap_end = w.name.begin + 2;
    f_00348210(gaddr(&w.name.alloc), 0, 0, 0, sp);
    w.x = w.y = w.w = w.h = 0;
    return ret(r0);
}

// Scroll panel constructor (panel, horizontal, vertical): offsets 0, nobody dragging, no content
// metrics yet.
GUEST_FN(f_00346524) {
    f_00346464(r0, 0, 0, 0, sp);
    auto& p = ref<UiScrollPanel>(r0);
    p.widget.node.vtable = gaddr(vt_UiScrollPanel);
    p.horizontal = u8(r1);
    p.vertical = u8(r2);
    p.offsetX = p.offsetY = 0;
    p.draggingPointer = -1;
    p.contentWidth = p.contentHeight = {0, 0};
    return ret(r0);
}

// Text value from a data document (document, -, -, pointer to the entry index; stack: pointer
// to the value's type word, target text): 1 for a text value, else 0.
GUEST_FN(f_00344d98) {
    const u32 type_ptr = stack_arg(sp, 0), target = stack_arg(sp, 1);
    if (ref<u32>(type_ptr) != VALUE_TYPE_TEXT) return ret(0);
    // A value slot of a damaged document need not be 2-aligned.
    u16 key_id;
    std::memcpy(&key_id, ptr<void>(r3), sizeof key_id);
    // A key the table holds goes straight into the target; only the fixed text of a missing key
    // (and its report) needs the key text made first.
    const DocVector& keys = ref<DataDocument>(r0).keys;
    if (key_id < (keys.end - keys.begin) / sizeof(WString)) {
        const WString& k = ref<WString>(keys.begin + key_id * sizeof(WString));
        f_000470b0(target, k.begin, k.end, 0, sp);
        return ret(1);
    }
    WStringWords tmp{};
    f_00348210(gaddr(&tmp.alloc), 0, 0, 0, sp);
    f_0033a628(gaddr(&tmp), r0, key_id, type_ptr, sp);
    f_000470b0(target, tmp.begin, tmp.end, 0, sp);
    free_wstring(tmp, sp);
    return ret(1);
}

// Button click (button, a): the click callback with a, else the click event with the name.
GUEST_FN(f_003450ec) {
    const auto& b = ref<UiButton>(r0);
    return invoke_or_send(r0, b.click, r1, UI_EVENT_CLICK, 0.0f, r1, sp);
}
// Slider value changed (slider): the value callback with the value, else the value-change event
// with the name and the value.
GUEST_FN(f_00346b44) {
    const auto& s = ref<UiSlider>(r0);
    return invoke_or_send(r0, s.valueChanged, fbits(s.value), UI_EVENT_VALUE_CHANGED, s.value, 0, sp);
}

// Destructors of two classes with a WString in words 2 to 6; the deleting forms free the object.
GUEST_FN(f_0034520c) { return destroy_text_holder(r0, gaddr(vt_TextHolderA), sp); }
GUEST_FN(f_00346c78) { return destroy_text_holder(r0, gaddr(vt_TextHolderB), sp); }
GUEST_FN(f_003451b8) {
    f_0034520c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00346c24) {
    f_00346c78(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Destructor of a three-level class: the text in words 14 to 18, the shared references of the
// vector in words 4 to 6, then the circular list whose head node is word 2.
GUEST_FN(f_00347820) {
    ref<u32>(r0) = gaddr(vt_ThreeLevel);
    free_wstring(ref<WStringWords>(r0 + 56), sp);
    auto& v = ref<WordArray>(r0 + 16);
    for (u32 a = v.begin; a < v.end; a += 12) release_shared_ptr(a + 4, sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    const u32 head = ref<u32>(r0 + 8);
    if (head) {
        for (u32 n = ref<u32>(head); n != head;) {
            const u32 next = ref<u32>(n);
            release_shared_ptr(n + 8, sp);
            f_0027e660(n, 0, 0, 0, sp);
            n = next;
        }
        f_0027e660(head, 0, 0, 0, sp);
    }
    return ret(r0);
}
GUEST_FN(f_00347918) {
    f_00347820(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Screen-state base of the binding menu host (host, argument): the content element of a new
// widget style is looked up and held.
GUEST_FN(f_00346df4) {
    u32 block = lo32(f_0027e7c4(16, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (block) {
        ref<u32>(block) = gaddr(vt_EmptyControlBlock);
        ref<u32>(block + 4) = 1;
        ref<u32>(block + 8) = 1;
        ref<u32>(block + 12) = 0x10;
    }
    SharedPtr temp{0, block};
    f_0033514c(r0, gaddr(&temp), r1, 0, sp);
    release_shared_ptr(gaddr(&temp), sp);
    ref<u32>(r0) = gaddr(vt_BindingMenuHostBase);

    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    u32 child = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, CHILD_NODE_SIZE, 0, 0, StackArgs(sp, {4, 0}).sp));
    if (child) child = lo32(f_00380ae8(child, 0, 0, 0, sp));
    ref<u32>(r0 + 36) = child;
    ref<u32>(r0 + 40) = 0;
    // Without the child there is nothing to hold or to look an element up in.
    if (!child) return ret(r0);
    u32 child_block = lo32(f_0027e8e8(20, 0, 0, 0, sp));
    if (child_block) {
        // The block owns the style: its last release deletes it.
        ref<u32>(child_block) = gaddr(vt_UiOwningBlock);
        ref<u32>(child_block + 4) = 1;
        ref<u32>(child_block + 8) = 1;
        ref<u32>(child_block + 12) = 0x8014;
        ref<u32>(child_block + 16) = child;
    }
    ref<u32>(r0 + 40) = child_block;

    u32 aux[4] = {};
    f_00347178(gaddr(aux), 0, 0, 0, sp);
    WStringWords name;
    f_00348210(gaddr(&name.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&name), gaddr(kContentElement), text_end(gaddr(kContentElement)), 0, sp);
    // The style's operation 3 makes the named panel over the strategy: (result, style, strategy,
    // name).
    SharedPtr found{0, 0};
    call_ind(ref<u32>(ref<u32>(child) + 4 * 3), gaddr(&found), child, gaddr(aux), gaddr(&name), sp);
    SharedPtr copy = found;
    if (copy.ctrl) {
        ref<s32>(copy.ctrl + 4)++;
        ref<s32>(copy.ctrl + 8)++;
    }
    f_00335040(r0, gaddr(&copy), 0, 0, sp);
    release_shared_ptr(gaddr(&copy), sp);
    release_shared_ptr(gaddr(&found), sp);
    release_shared_ptr(gaddr(aux), sp);
    free_wstring(name, sp);
    return ret(r0);
}
