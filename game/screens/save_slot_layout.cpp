// The save-slot panel's construction: a button whose two groups (one per visual state) hold the
// same named slot elements and texts, the first also the level picture's frame. A layout that
// lacks a group leaves that group's slots empty.
#include "game/core/types.h"
#include "game/screens/save_slot_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens::WidgetNames {
namespace S = saveslotnames;
const char16_t* const kSlotGroup1 = S::kGroupOn;
const char16_t* const kSlotGroup2 = S::kGroupOff;
const char16_t* const kSlotEmpty = S::kEmpty;
const char16_t* const kSlotSpecial = S::kSpecial;
const char16_t* const kSlotTitle = S::kTitle;
const char16_t* const kSlotKind = S::kKind;
const char16_t* const kSlotTime = S::kTime;
const char16_t* const kSlotLevel = S::kLevel;
const char16_t* const kSlotFrame = S::kFrame;
const char16_t* const kSlotPressSound = S::kPressSound;
const char16_t* const kSlotReleaseSound = S::kReleaseSound;
const char16_t* const kSlotToggleSound = S::kToggleSound;
}  // namespace screens::WidgetNames

namespace {

using namespace screens;
namespace N = screens::WidgetNames;

constexpr u32 ROOT = 56;
// These two offsets are declared again in save_slot_panel.cpp, which reads and writes the same
// fields, so both files must change together.
constexpr u32 HAS_SAVE = 392, KIND = 396;
constexpr u32 PRESS = 124, RELEASE = 144, TOGGLE = 164;
constexpr u32 TEXT_CHANGED = 184;

// Moves `value` into the slot at `offset` without touching its reference count. The caller's
// variable is left holding an empty pointer, so releasing it afterwards does not drop the stored
// reference.
void put(u32 w, u32 offset, SharedPtr& value, u32 sp) {
    SharedPtr& slot = ref<SharedPtr>(w + offset);
    SharedPtr old = slot;
    slot = value;
    // The old pointer is released last, when the slot already holds its new value.
    value = uielem::empty_shared(sp);
    shared_release(old, sp);
}

// Returns a reference the caller must release. A null container gives an empty pointer, which is
// how a missing group leaves its slots empty; type 0 skips the cast and returns the element as
// found.
SharedPtr below(u32 container, const char16_t* name, u32 type, u32 sp) {
    if (!container) return uielem::empty_shared(sp);
    SharedPtr found = find_below(container, name, sp);
    if (!type) return found;
    SharedPtr typed = cast_element(found, type, sp);
    // The cast result is held separately, so the untyped reference from the search is given up
    // here.
    shared_release(found, sp);
    return typed;
}

// The group's six named children, in the order of their slots.
void bind_group(u32 w, u32 group, u32 empty_at, u32 special_at, u32 title_at, u32 kind_at, u32 time_at,
                u32 level_at, u32 sp) {
    SharedPtr e = below(group, N::kSlotEmpty, 0, sp), s = below(group, N::kSlotSpecial, 0, sp);
    SharedPtr t = below(group, N::kSlotTitle, UiType::Text, sp),
              k = below(group, N::kSlotKind, UiType::Text, sp);
    SharedPtr p = below(group, N::kSlotTime, UiType::Text, sp),
              l = below(group, N::kSlotLevel, UiType::Text, sp);
    put(w, empty_at, e, sp);
    put(w, special_at, s, sp);
    put(w, title_at, t, sp);
    put(w, kind_at, k, sp);
    put(w, time_at, p, sp);
    put(w, level_at, l, sp);
    for (SharedPtr* x : {&e, &s, &t, &k, &p, &l}) shared_release(*x, sp);
}

// Every text-like direct child of the group is marked changed.
void mark_texts(u32 group, u32 sp) {
    if (!group) return;
    const u32 list = ref<UiContainer>(group).layout.ptr.obj;
    if (!list) return;
    const auto& l = ref<UiLayout>(list);
    // The entries are SharedSlot sized, 12 bytes, with the pointer at the start; entries without
    // an object are skipped.
    for (u32 a = l.begin; a < l.end; a += sizeof(SharedSlot))
        if (const u32 child = ref<SharedPtr>(a).obj)
            if (lo32(vcall(child, 0, UiType::TextBase, 0, 0, sp)) & 0xFF) ref<u8>(child + TEXT_CHANGED) = 1;
}

// Hands the name's character range to the string field at `offset`, then frees the temporary
// string.
void sound(u32 w, u32 offset, const char16_t* name, u32 sp) {
    WString s = make_wstring(name, sp);
    f_000470b0(w + offset, s.begin, s.end, 0, sp);
    free_wstring(s, sp);
}

}  // namespace

// DualGroupScreen constructor (storage, name, ancestors or null, bound element).
GUEST_FN(f_000ef2b8) {
    const u32 w = r0;
    f_000e7614(w, r1, r2, r3, sp);
    ref<u32>(w) = gaddr(vt_DualGroupScreen);
    // Fills 17 slots 12 bytes apart, 188 to 380, ending just before HAS_SAVE at 392. This must
    // come before the first put, which releases whatever the slot held.
    for (u32 o = 188; o <= 380; o += sizeof(SharedSlot)) ref<SharedPtr>(w + o) = uielem::empty_shared(sp);
    ref<u8>(w + HAS_SAVE) = 0;
    // Refresh reapplies the state once before it stores the slot's kind, so that first pass reads
    // this 0, a valid index into the kind texts.
    ref<s32>(w + KIND) = 0;
    const u32 root = ref<SharedPtr>(w + ROOT).obj;
    SharedPtr g1 = below(root, N::kSlotGroup1, UiType::Container, sp);
    SharedPtr g2 = below(root, N::kSlotGroup2, UiType::Container, sp);
    SharedPtr c1, c2;
    // The panel's slots get their own references because put empties its argument, while g1 and g2
    // are still needed for the lookups below.
    shared_copy(c1, g1);
    shared_copy(c2, g2);
    put(w, 188, c1, sp);
    put(w, 200, c2, sp);
    shared_release(c1, sp);
    shared_release(c2, sp);
    SharedPtr frame = below(g1.obj, N::kSlotFrame, 0, sp);
    put(w, 356, frame, sp);
    shared_release(frame, sp);
    // The offsets follow bind_group's parameter order, not address order: title is 248 and kind
    // 236 here, 320 and 308 in the second group.
    bind_group(w, g1.obj, 212, 224, 248, 236, 260, 272, sp);
    bind_group(w, g2.obj, 284, 296, 320, 308, 332, 344, sp);
    mark_texts(g2.obj, sp);
    mark_texts(g1.obj, sp);
    sound(w, PRESS, N::kSlotPressSound, sp);
    sound(w, RELEASE, N::kSlotReleaseSound, sp);
    sound(w, TOGGLE, N::kSlotToggleSound, sp);
    shared_release(g1, sp);
    shared_release(g2, sp);
    return ret(w);
}
