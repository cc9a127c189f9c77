// The unlockables screen's detail area: the list's layout selects its first row and shows that
// row's entry, a row's click shows its entry, and showing an entry fills the description text
// and, once everything the entry depends on is unlocked, its picture.
#include <string>

#include "game/core/types.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace screens;

constexpr u32 LIST_OWNER = 88, LIST_ROWS = 92;
constexpr u32 ROW_LIST = 188, ROW_ENTRY = 348;
constexpr u32 ROW_STATE = 100, ROW_TIMER = 104, ROW_POINTER = 112;
constexpr u32 SCREEN_SCENE = 188, SCREEN_PICTURE = 200, SCREEN_TEXT = 212, SCREEN_ENTRY = 224;
constexpr u32 ENTRY_NAME = 16;
constexpr u32 SET_BOUNDS_SLOT = 5, SET_STATE_SLOT = 8;
constexpr s32 ROW_SELECTED = 4;

void show_entry(u32 screen, const SharedPtr& entry, u32 sp) {
    SharedPtr copy;
    shared_copy(copy, entry);
    f_000e3df4(screen, gaddr(&copy), 0, 0, sp);
    shared_release(copy, sp);
}

void clear_picture(u32 s, u32 sp) {
    SharedPtr old = ref<SharedPtr>(s + SCREEN_PICTURE);
    ref<SharedPtr>(s + SCREEN_PICTURE) = uielem::empty_shared(sp);
    shared_release(old, sp);
}

void set_detail_text(u32 s, const WString& text, u32 sp) {
    if (const u32 e = ref<SharedPtr>(s + SCREEN_TEXT).obj) f_0032222c(e, gaddr(&text), 0, 0, sp);
}

}  // namespace

// List SetBounds (list, x, y, width; height on the stack): every row gets the bounds, the first
// row is selected and its entry shown. A list without rows only passes nothing on.
GUEST_FN(f_000e4074) {
    const u32 list = r0;
    const auto& rows = ref<ObjectVector>(list + LIST_ROWS);
    for (u32 a = rows.begin; a < rows.end; a += sizeof(SharedSlot))
        if (const u32 row = ref<SharedPtr>(a).obj)
            vcall(row, SET_BOUNDS_SLOT, r1, r2, r3, StackArgs(sp, {stack_arg(sp, 0)}).sp);
    if (rows.begin == rows.end) return ret(list);
    const u32 first = ref<SharedPtr>(rows.begin).obj;
    if (!first) return ret(list);
    ref<s32>(first + ROW_STATE) = ROW_SELECTED;
    ref<s32>(first + ROW_TIMER) = 0;
    ref<s32>(first + ROW_POINTER) = -1;
    vcall(first, SET_STATE_SLOT, 1, u32(-1), 0, sp);
    if (const u32 screen = ref<u32>(list + LIST_OWNER))
        show_entry(screen, ref<SharedPtr>(first + ROW_ENTRY), sp);
    return ret(list);
}

// Row click (row): its entry on the screen that owns its list.
GUEST_FN(f_000e3fec) {
    const u32 list = ref<u32>(r0 + ROW_LIST);
    const u32 screen = list ? ref<u32>(list + LIST_OWNER) : 0;
    if (screen) show_entry(screen, ref<SharedPtr>(r0 + ROW_ENTRY), sp);
    return ret(r0);
}

// Show entry (screen, entry).
GUEST_FN(f_000e3df4) {
    const u32 s = r0;
    const SharedPtr& given = ref<SharedPtr>(r1);
    SharedPtr& shown = ref<SharedPtr>(s + SCREEN_ENTRY);
    if (given.obj != shown.obj || given.ctrl != shown.ctrl) {
        SharedPtr old = shown;
        shared_copy(shown, given);
        shared_release(old, sp);
    }
    const u32 entry = shown.obj;
    if (!entry) {
        WString none = make_wstring(WidgetNames::kUnlockNoEntry, sp);
        set_detail_text(s, none, sp);
        free_wstring(none, sp);
        clear_picture(s, sp);
        return ret(s);
    }
    WString text{};
    f_002035cc(gaddr(&text), entry, 0, 0, sp);
    set_detail_text(s, text, sp);
    free_wstring(text, sp);
    if (!(lo32(f_00202fe0(entry, 0, 0, 0, sp)) & 0xFF)) {
        clear_picture(s, sp);
        return ret(s);
    }
    const WString& name = ref<WString>(entry + ENTRY_NAME);
    std::u16string picture(WidgetNames::kUnlockPicturePrefix);
    picture.append(ptr<char16_t>(name.begin), (name.end - name.begin) / 2);
    picture.append(WidgetNames::kUnlockPictureSuffix);
    WString pname{};
    uielem::wstring_from(pname, picture.c_str(), sp);
    SharedPtr found{0, 0};
    const u32 scene = ref<SharedPtr>(s + SCREEN_SCENE).obj;
    if (scene)
        f_0035a77c(gaddr(&found), scene, gaddr(&pname), 0, sp);  // the scene object is the frame set
    else
        found = uielem::empty_shared(sp);
    free_wstring(pname, sp);
    SharedPtr old = ref<SharedPtr>(s + SCREEN_PICTURE);
    ref<SharedPtr>(s + SCREEN_PICTURE) = found;
    shared_release(old, sp);
    return ret(s);
}
