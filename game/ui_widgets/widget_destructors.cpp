// Destruction of the widget classes: every destructor releases its own members from the highest
// offset down, then runs its base's part; the widget base part releases the bound container, the
// element chain and the name. Beside them the text choice list's append and the operations of one
// owning control block type.
#include <initializer_list>

#include "game/screens/widget_classes.h"
#include "game/system/text/wstring.h"
#include "game/ui_widgets/widget_layout.h"
#include "protos.h"

namespace {

using Offsets = std::initializer_list<u32>;

void release_elements(u32 w, Offsets offsets, u32 sp) {
    for (u32 o : offsets) f_00068d74(w + o, 0, 0, 0, sp);
}
void release_texts(u32 w, Offsets offsets, u32 sp) {
    for (u32 o : offsets) f_00068e48(w + o, 0, 0, 0, sp);
}
// Element references from `high` down to `low`, 12 bytes apart.
void release_elements_down(u32 w, u32 high, u32 low, u32 sp) {
    for (u32 o = high;; o -= sizeof(ElementRef)) {
        f_00068d74(w + o, 0, 0, 0, sp);
        if (o == low) break;
    }
}
void destroy_text(u32 at, u32 sp) { f_00048dc4(at, 0, 0, 0, sp); }

void widget_base_part(u32 w, u32 sp) {
    WidgetBase& b = ref<WidgetBase>(w);
    b.vtable = gaddr(screens::vt_WidgetBase);
    f_00068f1c(w + offsetof(WidgetBase, container), 0, 0, 0, sp);
    for (u32 e = b.chain.begin; e < b.chain.end; e += sizeof(ElementRef)) f_00068d74(e, 0, 0, 0, sp);
    if (b.chain.begin) f_0027e644(b.chain.begin, 0, 0, 0, sp);
    destroy_text(w + offsetof(WidgetBase, name), sp);
}

void button_part(u32 w, u32 sp) {
    ref<u32>(w) = gaddr(screens::vt_ButtonWidget);
    destroy_text(w + offsetof(ButtonWidget, toggle_sound), sp);
    destroy_text(w + offsetof(ButtonWidget, release_sound), sp);
    destroy_text(w + offsetof(ButtonWidget, press_sound), sp);
    release_elements(w, {offsetof(ButtonWidget, main)}, sp);
    widget_base_part(w, sp);
}

uint64_t deleting(fn_t complete, u32 w, u32 sp) {
    complete(w, 0, 0, 0, sp);
    f_0027e660(w, 0, 0, 0, sp);
    return ret(w);
}

// Member sets that two classes share (their destructors do the same work).
uint64_t fourteen_elements(u32 w, u32 sp) {
    release_elements_down(w, 344, 188, sp);
    return f_000e12fc(w, 0, 0, 0, sp);
}
uint64_t three_texts_three_elements(u32 w, u32 sp) {
    release_texts(w, {248, 236, 224}, sp);
    release_elements(w, {212, 200, 188}, sp);
    return f_000e12fc(w, 0, 0, 0, sp);
}

// The button group: its callback, two elements and two arrow buttons.
constexpr u32 GROUP_CALLBACK = 140;
// The text choice: its change callback, label text and list of {value, text key} entries.
constexpr u32 CHOICE_CALLBACK = 188, CHOICE_LABEL = 176, CHOICE_LIST = 160;
constexpr u32 CHOICE_ENTRY = 24, CHOICE_TEXT = 4;

}  // namespace

// The widget base: complete and deleting destructor.
GUEST_FN(f_000e127c) { return widget_base_part(r0, sp), ret(r0); }
GUEST_FN(f_000e12e0) { return deleting(f_000e127c, r0, sp); }

// The button: base-object and complete destructor (the same steps), deleting destructor.
GUEST_FN(f_000e12fc) { return button_part(r0, sp), ret(r0); }
GUEST_FN(f_000e11d4) { return button_part(r0, sp), ret(r0); }
GUEST_FN(f_000e1260) { return deleting(f_000e11d4, r0, sp); }

// Button subclasses. Each is destroyed as a complete object of its own class, whose table the
// object already holds; their members go from the highest offset down. They store no table of
// their own first: several classes share one destructor pair here (the plain and the chain state
// button, the label toggles), and releasing the members calls nothing on the widget itself.
GUEST_FN(f_000e1388) {
    release_elements_down(r0, 344, 212, sp);
    release_texts(r0, {200, 188}, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1420) { return deleting(f_000e1388, r0, sp); }

// Two classes with fourteen element references.
GUEST_FN(f_000e143c) { return fourteen_elements(r0, sp); }
GUEST_FN(f_000e14d4) { return deleting(f_000e143c, r0, sp); }
GUEST_FN(f_000e16c4) { return fourteen_elements(r0, sp); }
GUEST_FN(f_000e175c) { return deleting(f_000e16c4, r0, sp); }

GUEST_FN(f_000e14f0) {
    release_elements_down(r0, 272, 188, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1558) { return deleting(f_000e14f0, r0, sp); }

GUEST_FN(f_000e1574) {
    release_elements_down(r0, 224, 188, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e15bc) { return deleting(f_000e1574, r0, sp); }

GUEST_FN(f_000e15d8) {
    release_texts(r0, {344, 332}, sp);
    release_elements_down(r0, 320, 188, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1670) { return deleting(f_000e15d8, r0, sp); }

GUEST_FN(f_000e168c) {
    release_elements(r0, {200, 188}, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}

// Two classes with three text and three element references.
GUEST_FN(f_000e1778) { return three_texts_three_elements(r0, sp); }
GUEST_FN(f_000e17d0) { return deleting(f_000e1778, r0, sp); }
GUEST_FN(f_000e1870) { return three_texts_three_elements(r0, sp); }
GUEST_FN(f_000e18c8) { return deleting(f_000e1870, r0, sp); }

// The word +188 of this class is not a reference.
GUEST_FN(f_000e17ec) {
    release_elements_down(r0, 276, 192, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1854) { return deleting(f_000e17ec, r0, sp); }

// The arrow button of a text choice: the choice it steps (+188) is held without a count.
GUEST_FN(f_000e18e4) {
    release_elements(r0, {228, 216, 204, 192}, sp);
    return f_000e12fc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e192c) { return deleting(f_000e18e4, r0, sp); }
// Its base-object destructor, and the complete destructors of its four subclasses, which add
// only a step timer (they too keep the table the object holds, as the destructors above do).
GUEST_FN(f_000e1948) { return f_000e18e4(r0, 0, 0, 0, sp); }
GUEST_FN(f_000e1990) { return f_000e1948(r0, 0, 0, 0, sp); }
GUEST_FN(f_000e19b8) { return f_000e1948(r0, 0, 0, 0, sp); }
GUEST_FN(f_000e19e0) { return f_000e1948(r0, 0, 0, 0, sp); }
GUEST_FN(f_000e1a08) { return f_000e1948(r0, 0, 0, 0, sp); }

// The release of a shared pointer to an arrow button (or another widget): its deleting destructor.
GUEST_FN(f_000d8efc) { return f_000c7110(r0, 0, 0, 0, sp); }

// The button group's destructor body.
GUEST_FN(f_000e0f10) {
    ref<u32>(r0) = gaddr(screens::vt_TwoButtonPanel);
    f_000d7d10(r0 + GROUP_CALLBACK, 0, 0, 0, sp);
    release_elements(r0, {124, 112}, sp);
    f_000d8efc(r0 + 100, 0, 0, 0, sp);
    f_000d8efc(r0 + 88, 0, 0, 0, sp);
    widget_base_part(r0, sp);
    return ret(r0);
}

// The button group with an extra element: complete and deleting destructor.
GUEST_FN(f_000e0fa4) {
    release_elements(r0, {156}, sp);
    return f_000e0f10(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1080) { return deleting(f_000e0fa4, r0, sp); }

// The text choice: complete and deleting destructor.
GUEST_FN(f_000e0fd4) {
    f_000d7d5c(r0 + CHOICE_CALLBACK, 0, 0, 0, sp);
    release_texts(r0, {CHOICE_LABEL}, sp);
    const u32 begin = ref<u32>(r0 + CHOICE_LIST), end = ref<u32>(r0 + CHOICE_LIST + 4);
    for (u32 e = begin; e < end; e += CHOICE_ENTRY) destroy_text(e + CHOICE_TEXT, sp);
    if (begin) f_0027e644(begin, 0, 0, 0, sp);
    return f_000e0f10(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000e1064) { return deleting(f_000e0fd4, r0, sp); }

// A widget with two element references.
GUEST_FN(f_000e10b8) {
    release_elements(r0, {100, 88}, sp);
    widget_base_part(r0, sp);
    return ret(r0);
}

// A widget with an element, a text element and a widget reference: complete and deleting.
GUEST_FN(f_000e1134) {
    f_000c7110(r0 + 112, 0, 0, 0, sp);
    release_texts(r0, {100}, sp);
    release_elements(r0, {88}, sp);
    widget_base_part(r0, sp);
    return ret(r0);
}
GUEST_FN(f_000e11b8) { return deleting(f_000e1134, r0, sp); }

// Appends a copy of a {value, text key} entry to the text choice's list (widget, entry).
GUEST_FN(f_000e0ea8) {
    auto& list = ref<ObjectVector>(r0 + CHOICE_LIST);
    if (list.end == list.cap_end) return f_000e07c4(r0 + CHOICE_LIST, list.end, r1, 0, sp), ret(r0);
    const u32 dst = list.end;
    ref<u32>(dst) = ref<u32>(r1);
    WString& d = ref<WString>(dst + CHOICE_TEXT);
    const WString& s = ref<WString>(r1 + CHOICE_TEXT);
    d.alloc[0] = s.alloc[0];
    d.alloc[1] = s.alloc[1];
    f_0003dbb0(dst + CHOICE_TEXT, s.begin, s.end, 0, sp);
    list.end += CHOICE_ENTRY;
    return ret(r0);
}

// The operations of one owning control block type: dispose deletes the held object once.
GUEST_FN(f_000adba0) {
    if (const u32 obj = ref<u32>(r0 + 16)) vcall(obj, 1, 0, 0, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}
GUEST_FN(f_000adb9c) { return ret(r0); }
GUEST_FN(f_000adbd0) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_000adb8c) { return ret(0, r1); }
GUEST_FN(f_000adb94) { return ret(0, r1); }
