// The unlockables screen and its list: one row per unlockable entry of the profile store, each on
// its own clone of the list's template row, titled with the entry's title once everything it
// depends on is unlocked (else with the locked caption) and marked locked or unlocked; the screen
// hosts the list, binds the detail text (whose anchoring depends on the chosen language tag) and
// loads the scene object that owns the detail pictures.
#include "game/core/types.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens {
// The list stacks its rows like a radio group and lays them out through the detail display.
GUEST_TABLE(vt_UnlockEntryList, f_000e231c, f_000e23cc, f_000e0480, f_000d6a00, f_000d6694, f_000e4074,
            f_000d6a04, f_000dc848, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);

// The detail text's unadjusted anchor, kept by the first screen: negative until then.
float g_unlock_detail_anchor = -1.0f;

}  // namespace screens

namespace {

using namespace screens;
namespace N = screens::WidgetNames;

constexpr u32 LIST_OWNER = 88, LIST_ROWS = 92;
constexpr u32 ROW_SIZE = 360, ROW_OWNER = 188, ROW_ENTRY = 348, TOGGLE = 108;
constexpr u32 STORE_ENTRIES = 156;
constexpr u32 LIST_SIZE = 108;
constexpr u32 SCREEN_ELEMENT = 176, SCREEN_SCENE = 188, SCREEN_PICTURE = 200, SCREEN_TEXT = 212,
              SCREEN_ENTRY = 224, HOSTED = 124;
constexpr u32 ELEMENT_CLONE_SLOT = 7, ELEMENT_FLOAT36 = 36, ELEMENT_BYTE40 = 40;

SharedSlot& slot(u32 w, u32 offset) { return ref<SharedSlot>(w + offset); }

// The descendant of a name below a container element (empty below none).
SharedPtr below(u32 container, const char16_t* name, u32 sp) { return find_below(container, name, sp); }

SharedPtr as_text(SharedPtr& found, u32 sp) {
    SharedPtr text{0, 0};
    f_0006b8fc(gaddr(&text), gaddr(&found), 0, 0, sp);
    return text;
}

// Under the group's slot (as a container): each name to its slot, the first one cast to text.
void bind_group(u32 row, u32 group, const char16_t* title, u32 title_slot, const char16_t* a, u32 a_slot,
                const char16_t* b, u32 b_slot, u32 sp) {
    SharedPtr box = cast_element(slot(row, group).ptr, UiType::Container, sp);
    if (!box.obj) note_missing(ref<WidgetBase>(row).name, title);
    SharedPtr found = below(box.obj, title, sp);
    SharedPtr text = as_text(found, sp);
    release_element(found, sp);
    take_into(slot(row, title_slot), text, sp);
    SharedPtr first = below(box.obj, a, sp);
    take_into(slot(row, a_slot), first, sp);
    SharedPtr second = below(box.obj, b, sp);
    take_into(slot(row, b_slot), second, sp);
    release_element(box, sp);
}

void set_text(u32 w, u32 offset, const WString& text, u32 sp) {
    if (const u32 e = slot(w, offset).ptr.obj) f_0032222c(e, gaddr(&text), 0, 0, sp);
}

}  // namespace

// UnlockEntryRow constructor (storage, name, ancestors, bound clone; stack: the owning list, the
// store's record of the entry).
GUEST_FN(f_000ebdd8) {
    const u32 row = r0, list = stack_arg(sp, 0), record = stack_arg(sp, 1);
    f_000e7614(row, r1, r2, r3, sp);
    ref<u32>(row) = gaddr(vt_UnlockEntryRow);
    ref<u32>(row + ROW_OWNER) = list;
    for (u32 o = 192; o <= 336; o += sizeof(SharedSlot)) {
        if (o == 216 || o == 264 || o == 336)
            f_0006b874(row + o, 0, 0, 0, sp);
        else
            make_empty(slot(row, o), sp);
    }
    shared_copy(ref<SharedPtr>(row + ROW_ENTRY), ref<SharedPtr>(record));
    bind_named(row, slot(row, 192), N::kUnlockGroupA, sp);
    bind_named(row, slot(row, 204), N::kUnlockGroupB, sp);
    bind_named(row, slot(row, 252), N::kUnlockGroupC, sp);
    bind_named(row, slot(row, 300), N::kUnlockGroupD, sp);
    bind_group(row, 204, N::kUnlockBTitle, 216, N::kUnlockBLocked, 228, N::kUnlockBUnlocked, 240, sp);
    bind_group(row, 252, N::kUnlockCTitle, 264, N::kUnlockC1, 276, N::kUnlockC2, 288, sp);
    bind_group(row, 300, N::kUnlockDTitle, 336, N::kUnlockD1, 312, N::kUnlockD2, 324, sp);

    const u32 entry = ref<SharedPtr>(row + ROW_ENTRY).obj;
    WString title{};
    if (entry && (lo32(f_00202fe0(entry, 0, 0, 0, sp)) & 0xFF))
        f_00200fac(gaddr(&title), entry, 0, 0, sp);
    else
        title = localised(N::kUnlockLockedKey, sp);
    for (u32 o : {216u, 264u, 336u}) set_text(row, o, title, sp);
    free_wstring(title, sp);
    if (const u32 bound = ref<WidgetBase>(row).container.ptr.obj) ref<UiElement>(bound).visible = 0;
    if (entry) f_000dbf28(row, 0, 0, 0, sp);
    ref<u8>(row + TOGGLE) = 1;
    return ret(row);
}

// UnlockEntryList constructor (storage, name, ancestors, bound element; stack: the owner
// screen): one row per entry of the profile store, in the store's order.
GUEST_FN(f_000ecaec) {
    const u32 list = r0, chain = r2;
    f_000e2bcc(list, r1, r2, r3, sp);
    ref<u32>(list) = gaddr(vt_UnlockEntryList);
    ref<u32>(list + LIST_OWNER) = stack_arg(sp, 0);
    ref<ObjectVector>(list + LIST_ROWS) = {};
    SharedPtr templ = find_in_widget(list, N::kUnlockTemplateRow, sp);
    if (!templ.obj) {
        note_missing(ref<WidgetBase>(list).name, N::kUnlockTemplateRow);
        release_element(templ, sp);
        return ret(list);
    }
    ref<UiElement>(templ.obj).visible = 0;
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    const u32 begin = ref<u32>(store + STORE_ENTRIES), end = ref<u32>(store + STORE_ENTRIES + 4);
    for (u32 record = begin; record < end; record += sizeof(SharedSlot)) {
        SharedPtr clone{0, 0};
        call_ind(uielem::slot_of(templ.obj, ELEMENT_CLONE_SLOT), gaddr(&clone), templ.obj, 0, 0, sp);
        SharedPtr box = cast_element(clone, UiType::Container, sp);
        if (box.obj)
            if (const u32 children = ref<UiContainer>(box.obj).layout.ptr.obj) {
                f_0031b770(children, fbits(1.0f), 0, 0, sp);
                f_003198b0(children, 1, 0, 0, sp);
            }
        WString name = make_wstring(N::kUnlockRowName, sp);
        const u32 row = allocate_widget(ROW_SIZE, sp);
        if (row) f_000ebdd8(row, gaddr(&name), chain, gaddr(&clone), StackArgs(sp, {list, record}).sp);
        SharedPtr owned = own_widget(row, sp);
        free_wstring(name, sp);
        f_000dbfcc(list + LIST_ROWS, ref<u32>(list + LIST_ROWS + 4), gaddr(&owned), 0, sp);
        shared_release(owned, sp);
        release_element(box, sp);
        release_element(clone, sp);
    }
    release_element(templ, sp);
    return ret(list);
}

// UnlockablesScreen constructor (storage, name, ancestors or null, bound element).
GUEST_FN(f_000ecfe0) {
    const u32 s = r0, chain = r2;
    f_000e993c(s, r1, r2, r3, sp);
    ref<u32>(s) = gaddr(vt_UnlockablesScreen);
    for (u32 o : {SCREEN_ELEMENT, SCREEN_SCENE, SCREEN_PICTURE, SCREEN_TEXT, SCREEN_ENTRY})
        make_empty(slot(s, o), sp);

    SharedPtr element = find_in_widget(s, N::kUnlockablesList, sp);
    WString name = make_wstring(N::kUnlockablesListName, sp);
    const u32 list = allocate_widget(LIST_SIZE, sp);
    if (list) f_000ecaec(list, gaddr(&name), chain, gaddr(&element), StackArgs(sp, {s}).sp);
    SharedPtr owned = own_widget(list, sp);
    take_into(slot(s, HOSTED), owned, sp);
    free_wstring(name, sp);
    release_element(element, sp);

    SharedPtr group_found = find_in_widget(s, N::kUnlockablesDetailGroup, sp);
    SharedPtr group = cast_element(group_found, UiType::Container, sp);
    release_element(group_found, sp);
    SharedPtr detail = below(group.obj, N::kUnlockablesDetailText, sp);
    {
        SharedPtr copy;
        shared_copy(copy, detail);
        SharedPtr text = as_text(copy, sp);
        release_element(copy, sp);
        take_into(slot(s, SCREEN_TEXT), text, sp);
    }
    // The detail text's anchoring: the cached anchor, moved for two language tags. A layout
    // without the text or without its layout points is left as it is.
    const u32 e = detail.obj;
    const bool placed = e && ref<UiElement>(e).points.end != ref<UiElement>(e).points.begin;
    if (!placed) note_missing(ref<WidgetBase>(s).name, N::kUnlockablesDetailText);
    if (placed) {
        if (g_unlock_detail_anchor < 0.0f) g_unlock_detail_anchor = asf(lo32(f_00316b90(e, 0, 0, 0, sp)));
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
        WString tag{};
        f_001bb330(gaddr(&tag), store, 0, 0, sp);
        bool adjusted = lo32(f_000474b4(gaddr(&tag), gaddr(N::kUnlockablesTagA), 0, 0, sp)) & 0xFF;
        free_wstring(tag, sp);
        if (!adjusted) {
            f_001bb330(gaddr(&tag), store, 0, 0, sp);
            adjusted = lo32(f_000474b4(gaddr(&tag), gaddr(N::kUnlockablesTagB), 0, 0, sp)) & 0xFF;
            free_wstring(tag, sp);
        }
        const u32 shift_x = lo32(f_00316b84(e, 0, 0, 0, sp));
        if (adjusted) {
            ref<u8>(e + ELEMENT_BYTE40) = 1;
            ref<float>(e + ELEMENT_FLOAT36) = kUnlockDetailFloat;
            f_00317040(e, shift_x, fbits(kUnlockAnchorOffset + g_unlock_detail_anchor), 0, sp);
        } else {
            f_00317040(e, shift_x, fbits(g_unlock_detail_anchor), 0, sp);
        }
    }
    release_element(detail, sp);
    release_element(group, sp);

    bind_named(s, slot(s, SCREEN_ELEMENT), N::kUnlockablesElement, sp);
    WString scene_name = make_wstring(N::kUnlockablesScene, sp);
    SharedPtr scene{0, 0};
    f_0035c844(gaddr(&scene), gaddr(&scene_name), 0, 0, sp);
    take_into(slot(s, SCREEN_SCENE), scene, sp);
    free_wstring(scene_name, sp);
    return ret(s);
}
