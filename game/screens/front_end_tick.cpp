// The front-end menu's frame tick: the game start, the page clock and the pop-up layer, the
// scroll arrows, the scene and phase timers, the online list's request status, the ticker line,
// and the text formatting they use.
#include <algorithm>
#include <string>

#include "game/core/log_types.h"
#include "game/core/types.h"
#include "game/net/request_record.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace FrontEnd;
using namespace MenuNames;

constexpr u32 EVENT_ELAPSED = 8;
constexpr u32 LAYOUT_NAME = 16;
constexpr u32 CURRENT_LAYOUT = Screen + 116;  // the screen's current layout
constexpr u32 PLAYER_FLAGS = 44;
constexpr u32 PLAYER_BACKWARDS = 4, PLAYER_STATUS_SHOWN = 8;
constexpr u32 TEXT_SCROLL_SLOT = 6;
constexpr u32 LIST_CHOSEN_TEXT_SLOT = 7;
constexpr s32 CLOSING_PHASE = 3, CLOSING_HOLD_MS = 200;
constexpr s32 KERNEL_WAIT_MS = 2555;
constexpr u32 KERNEL_READY_WORD = 1;
constexpr u32 FADE_IN = 1, FADE_IN_MS = 500;
constexpr s32 POPUP_BUSY = 3;
constexpr float kTickerSpeed = 0.06f;  // pixels per millisecond
constexpr s32 REQUEST_FAILED_STATE = 1, REQUEST_FINISHED_STATE = 2;

template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}

u32 popups(u32 s) { return s + Popups; }
void give_panel(u32 s, u32 sp) { f_001d3a90(popups(s), s + Transition, 0, 0, sp); }

SharedPtr find_widget(u32 s, const char16_t* name, u32 sp) {
    return screens::find_screen_widget(s + Screen, name, sp);
}

void set_shown(u32 widget, u32 shown, u32 sp) {
    f_000dca04(widget, shown, 0, 0, sp);
    f_000d6a10(widget, shown, 0, 0, sp);
}

// An arrow follows its scroll test: shown while the list can scroll that way, hidden otherwise.
// The hide is not guarded by the test as the show is: an arrow shown once would otherwise stay
// up at the end of the list, pointing where nothing more can be scrolled to.
void follow(u32 arrow, bool can_scroll, u32 sp) {
    const bool shown = ref<screens::WidgetBase>(arrow).enabled != 0;
    if (can_scroll && !shown) set_shown(arrow, 1, sp);
    if (!can_scroll && shown) set_shown(arrow, 0, sp);
}

void options_arrows(u32 s, u32 sp) {
    SharedPtr found = find_widget(s, kOptionsList, sp), list{0, 0};
    f_000c9ccc(gaddr(&list), gaddr(&found), 0, 0, sp);
    shared_release(found, sp);
    if (list.obj) {
        SharedPtr up = find_widget(s, kOptionsUpArrow, sp), down = find_widget(s, kOptionsDownArrow, sp);
        if (up.obj && down.obj) {
            follow(up.obj, lo32(f_000da4f4(list.obj, 0, 0, 0, sp)) & 0xFF, sp);
            follow(down.obj, lo32(f_000da44c(list.obj, 0, 0, 0, sp)) & 0xFF, sp);
        }
        shared_release(down, sp);
        shared_release(up, sp);
    }
    shared_release(list, sp);
}

void hide_page_arrows(u32 s, u32 sp) {
    for (const char16_t* name : {kPageUpArrow, kPageDownArrow}) {
        SharedPtr arrow = find_widget(s, name, sp);
        if (arrow.obj) set_shown(arrow.obj, 0, sp);
        shared_release(arrow, sp);
    }
}

bool scene_held(u32 s) {
    const u32 player = at<u32>(s, ScenePlayer);
    return at<s32>(s, Phase) == CLOSING_PHASE && at<s32>(s, PhaseTime) <= CLOSING_HOLD_MS && player &&
           (ref<u32>(player + PLAYER_FLAGS) & PLAYER_BACKWARDS);
}

const TickerItem& ticker_item(u32 s, s32 i) {
    return ref<TickerItem>(at<ObjectVector>(s, Ticker).begin + u32(i) * sizeof(TickerItem));
}

void show_popup_text(u32 s, WString& text, u32 sp) {
    f_001d507c(popups(s), gaddr(&text), 0, 0, sp);
    give_panel(s, sp);
}

}  // namespace

// Formatting (result, template, text): the template with its placeholder 0 replaced by the text.
GUEST_FN(f_000cb3c4) {
    const WString& tmpl = ref<WString>(r1);
    const WString& text = ref<WString>(r2);
    screens::copy_wstring(ref<WString>(r0), tmpl, sp);
    alignas(8) Placeholder p{};
    f_00348a4c(gaddr(&p), r1, 0, 0, sp);
    if (p.position >= 0) {
        // The placeholder's length is cut at the end of the template.
        auto units = [](const WString& w) {
            return std::u16string(ptr<char16_t>(w.begin), (w.end - w.begin) / 2);
        };
        const std::u16string t = units(tmpl);
        const size_t from = std::min<size_t>(size_t(p.position), t.size());
        const size_t length = std::min<size_t>(size_t(p.length), t.size() - from);
        const std::u16string joined = t.substr(0, from) + units(text) + t.substr(from + length);
        f_000470b0(r0, gaddr(joined.data()), gaddr(joined.data() + joined.size()), 0, sp);
    }
    screens::free_wstring(p.format, sp);
    return ret(r0);
}

// Ticker line (state, elapsed ms): on the main menu's layout the text element shows one item
// at a time, scrolling it out and then taking the next.
GUEST_FN(f_000cc0f8) {
    const u32 s = r0, t = r1;
    const u32 layout = at<SharedPtr>(s, CURRENT_LAYOUT).obj;
    if (!layout || !screens::same_text(ref<WString>(layout + LAYOUT_NAME), kMainMenuLayout)) return ret(s);
    SharedPtr found{0, 0};
    f_0031b02c(gaddr(&found), layout, gaddr(kTickerElement), 0, sp);
    SharedPtr element = screens::cast_element(found, UiType::Text, sp);
    shared_release(found, sp);
    if (const u32 e = element.obj) {
        const auto& items = at<ObjectVector>(s, Ticker);
        const u32 count = (items.end - items.begin) / sizeof(TickerItem);
        s32& index = at<s32>(s, TickerIndex);
        const bool start = index == -1 && count > 0;
        const bool changed = at<u8>(s, TickerChanged) && count > 0;
        if (start || changed) {
            if (start) index = 0;
            if (u32(index) >= count) index = 0;
            at<u8>(s, TickerChanged) = 0;
            f_0032222c(e, gaddr(&ticker_item(s, index).text), 0, 0, sp);
            ref<UiTextBase>(e).scrollMode = SCROLL_OUT_LEFT;
            ref<UiElement>(e).visible = 1;
            f_00315aa0(e, 0, 0, 0, sp);
        } else {
            vcall(e, TEXT_SCROLL_SLOT, fbits(float(s32(t)) * kTickerSpeed), 0, 0, sp);
            if (ref<UiTextBase>(e).scrollMode == SCROLL_OUT_LEFT_DONE && count > 0) {
                index = s32((u32(index < 0 ? -1 : index) + 1) % count);
                f_0032222c(e, gaddr(&ticker_item(s, index).text), 0, 0, sp);
            }
        }
    }
    shared_release(element, sp);
    return ret(s);
}

// Request status of the online list (state): the busy pop-up while it runs, then its outcome.
GUEST_FN(f_000cb4e4) {
    const u32 s = r0;
    const u32 player = at<u32>(s, ScenePlayer);
    if (!player || !(ref<u32>(player + PLAYER_FLAGS) & PLAYER_STATUS_SHOWN)) return ret(s);
    const u32 record = lo32(f_00048e00(0, 0, 0, 0, sp));
    auto& status = ref<RequestRecord>(record);
    if (status.state > REQUEST_FINISHED_STATE) {
        if (at<s32>(s, PopupKind) != POPUP_BUSY) f_001d4e30(popups(s), 0, 0, 0, sp);
        return ret(s);
    }
    if (at<s32>(s, PopupKind) == POPUP_BUSY) f_001d3d50(popups(s), 0, 0, 0, sp);
    if (status.state == REQUEST_FAILED_STATE) {
        WString text{};
        f_000491c4(gaddr(&text), u32(status.errorCode), 0, 0, sp);
        show_popup_text(s, text, sp);
        screens::free_wstring(text, sp);
        f_00048f58(record, 0, 0, 0, sp);
    } else if (status.state == REQUEST_FINISHED_STATE) {
        if (status.delivered) {
            const u32 model = at<u32>(s, ListModel);
            const u32 chosen =
                model ? lo32(vcall(model, LIST_CHOSEN_TEXT_SLOT, u32(at<s32>(s, ListChoice)), 0, 0, sp)) : 0;
            WString none = screens::make_wstring(u"", sp);
            WString tmpl = screens::localised(kMsgListDone, sp), text{};
            f_000cb3c4(gaddr(&text), gaddr(&tmpl), chosen ? chosen : gaddr(&none), 0, sp);
            show_popup_text(s, text, sp);
            for (WString* w : {&text, &tmpl, &none}) screens::free_wstring(*w, sp);
            f_000c7b60(s, 0, 0, 0, sp);
        } else if (status.listChanged) {
            f_000c7b60(s, 0, 0, 0, sp);
            status.listChanged = 0;
        }
        f_00048eec(record, 0, 0, 0, sp);
    }
    return ret(s);
}

// Frame tick (state, tick event): always consumed.
GUEST_FN(f_000d5cc8) {
    const u32 s = r0;
    const u32 t = ref<u32>(r1 + EVENT_ELAPSED);
    const s32 page = at<s32>(s, Page);
    if (page == 31 && at<u8>(s, CallbackFlag)) {
        at<s32>(s, Phase) = 0;
        f_000d1698(s, 7, 0, 0, sp);
        f_000c3910(s, FADE_IN, FADE_IN_MS, 0, sp);
    }
    at<s32>(s, PageTime) += s32(t);
    f_001d3e28(popups(s), t, 0, 0, sp);
    if (at<u8>(s, StartGame)) {
        const s32 now = at<s32>(s, Page);
        if (now == 15 || now == 16)
            f_00209d6c(lo32(f_00207ee8(0, 0, 0, 0, sp)), now == 16 ? 1 : 0, 0, 0, sp);
        else if (now == 17)
            f_0020b8d0(lo32(f_00207ee8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
        return ret(1);
    }
    const s32 now = at<s32>(s, Page);
    // The password does not outlive its form.
    if (now != 24) screens::wipe_text(at<WString>(s, Password));
    if (now == 3) {
        if (at<s32>(s, PageTime) > KERNEL_WAIT_MS) f_003707a4(0, 0, KERNEL_READY_WORD, 0, sp);
    } else if (now == 20) {
        options_arrows(s, sp);
    } else {
        hide_page_arrows(s, sp);
    }
    if (!scene_held(s)) f_000d269c(s, t, 0, 0, sp);
    f_000d4b84(s, t, 0, 0, sp);
    const s32 after = at<s32>(s, Page);
    if (after == 32) {
        f_000cb4e4(s, 0, 0, 0, sp);
    } else if (after == 24) {
        f_000d5840(s, 0, 0, 0, sp);
    } else if (at<SharedPtr>(s, AccountWidgetA).obj) {
        f_000adc54(s + AccountWidgetA, 0, 0, 0, sp);
        f_000adc54(s + AccountWidgetB, 0, 0, 0, sp);
    }
    f_000cc0f8(s, t, 0, 0, sp);
    f_000c87cc(s, 0, 0, 0, sp);
    return ret(1);
}
