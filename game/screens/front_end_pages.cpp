// The front-end menu's pages: entering a page (the report of the change, the page's layout and
// the background clip, the page's own values and requests), the page layouts handed to the
// transitions, the background clips, and what follows when a page's clip has run out.
#include "game/audio/sound/sound_manager.h"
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

// Moves the menu from page to page and decides what follows when a page's background clip ends.
// f_000d1698 records the new page id, restarts the page clock, reports the change, then chooses
// layout and clip by page. Layouts reach the transitions through f_000d1584 or f_000d15fc, and
// clips reach the scene's player through f_000c77e0. The scene update calls f_000d23d4 once that
// player stops, and this enters a further page, starts an idle clip or raises StartGame.
// Everything is kept in the state block at byte offsets from its address. Page must still hold the
// old id when f_000d1698 starts, because the report and several clip choices depend on it.
constexpr u32 SERVICES_REQUEST = 9, SERVICES_REPORT = 11, SERVICES_IDLE = 17;
constexpr u32 LIST_PAGE_REQUEST = 40000;
constexpr u32 REPORT_CODE = 50014, REPORT_KIND = 15;
constexpr u32 FADE_OUT = 0, FADE_OUT_MS = 500;
// Page 7 is the main menu; f_000d23d4 stores this id in Word916 when it sends the player to page
// 6.
constexpr s32 ASK_RETURN_PAGE = 7;

// Report names of the pages that have one (7 to 14 and 20 to 32).
constexpr const char16_t* kReportNames[33] = {
    nullptr,    nullptr,    nullptr,        nullptr,    nullptr,        nullptr,    nullptr,
    u"main",    u"slots",   u"delete",      u"choices", u"page_11",     u"page_12", u"page_13",
    u"page_14", nullptr,    nullptr,        nullptr,    nullptr,        nullptr,    u"options",
    u"extras",  u"unlocks", u"milestones",  u"account", u"more",        u"info_a",  u"info_b",
    u"info_c",  u"info_d",  u"info_toggle", u"leaving", u"online_list",
};

// Page layout keys (null: the page shows no layout of its own).
constexpr const char16_t* kLayouts[33] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    u"menu_notice",
    u"menu_intro",
    kMainMenuLayout,
    kSlotsLayout,
    kDeleteLayout,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    kOptionsLayout,
    u"menu_extras",
    screens::WidgetNames::kUnlocksPage,
    u"menu_milestones",
    u"menu_account",
    u"menu_more",
    u"menu_info_a",
    u"menu_info_b",
    u"menu_info_c",
    u"menu_info_d",
    u"menu_info_toggle",
    nullptr,
    u"menu_online_list",
};

// Background clips.
constexpr char16_t kClipTitle[] = u"title";
constexpr char16_t kClipAsk[] = u"ask";
constexpr char16_t kClipTitleBack[] = u"title";
constexpr char16_t kClipCredits[] = u"credits";
constexpr char16_t kClipNotice[] = u"notice";
constexpr char16_t kClipIntro[] = u"intro";
// The five names A to E repeat the forward clips that lead to those sections. hub_clip returns
// them with the backwards flag set, so leaving the slots for the main menu plays "to_slots" again
// in the other direction.
constexpr char16_t kClipFromSlots[] = u"to_slots";      // A
constexpr char16_t kClipFromOptions[] = u"to_options";  // B
constexpr char16_t kClipFromExtras[] = u"to_extras";    // C
constexpr char16_t kClipFromMore[] = u"to_more";        // D
constexpr char16_t kClipFromList[] = u"to_list";        // E
constexpr char16_t kClipHub[] = u"to_main";
constexpr char16_t kClipStart[] = u"start_game";
constexpr char16_t kClipOptions[] = u"to_options";
constexpr char16_t kClipExtrasFromHub[] = u"to_extras";
constexpr char16_t kClipExtras[] = u"extras_again";
constexpr char16_t kClipMoreFromHub[] = u"to_more";
constexpr char16_t kClipMore[] = u"more_again";
constexpr char16_t kClipList[] = u"to_list";
constexpr char16_t kClipSlots[] = u"to_slots";
// Idle clips played when a page's clip has run out.
constexpr char16_t kIdleHub[] = u"idle_main";
constexpr char16_t kIdleSlots[] = u"idle_slots";
constexpr char16_t kIdleOptions[] = u"idle_options";
constexpr char16_t kIdleExtras[] = u"idle_extras";
constexpr char16_t kIdleMore[] = u"idle_more";
constexpr char16_t kIdleList[] = u"idle_list";
// Message keys of pages 2 and 4.
constexpr char16_t kAskMessage[] = u"MENU_ASK";
constexpr char16_t kCreditsMessage[] = u"MENU_CREDITS";

// The offset counts bytes from the state's address, and the result is a live reference into guest
// memory, so a write through it changes the state directly.
template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}

u32 store(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }
// Only the low byte of the getter's result counts: a result of 0x100 reads as false.
bool profile_flag(fn_t getter, u32 sp) { return lo32(getter(store(sp), 0, 0, 0, sp)) & 0xFF; }

// The key is a temporary guest string, released as soon as f_000d1584 returns, so its address is
// good for that call only.
void layout(u32 s, const char16_t* key, u32 sp) {
    WString k = screens::make_wstring(key, sp);
    f_000d1584(s, gaddr(&k), 0, 0, sp);
    screens::free_wstring(k, sp);
}
void no_layout(u32 s, u32 sp) { f_000d15fc(s, 0, 0, 0, sp); }
void clip(u32 s, const char16_t* name, bool backwards, u32 sp) {
    WString n = screens::make_wstring(name, sp);
    f_000c77e0(s, gaddr(&n), backwards ? 1 : 0, 0, sp);
    screens::free_wstring(n, sp);
}
// The text is looked up by key first and then handed to the pop-up layer embedded in the state at
// Popups, not to the page's own layout.
void message(u32 s, const char16_t* key, u32 sp) {
    WString t = screens::localised(key, sp);
    f_001d4f8c(s + Popups, gaddr(&t), 0, 0, sp);
    screens::free_wstring(t, sp);
}

// Empties the string without giving up its storage: the end moves back to the beginning and a
// terminator is written there. A string that is already empty is left untouched, so nothing is
// written through its begin pointer.
void empty_field(u32 s, u32 offset) {
    auto& w = at<WString>(s, offset);
    if (w.end == w.begin) return;
    w.end = w.begin;
    ref<u16>(w.begin) = 0;
}

// Fills the option page's working values from the sound manager and the profile store. It runs at
// each entry of page 20, so whatever these fields held from an earlier visit is overwritten.
void load_draft(u32 s, u32 sp) {
    const u32 sound = lo32(f_001c97e8(0, 0, 0, 0, sp));
    at<u32>(s, 464) = lo32(f_001c8694(sound, gaddr(sound::kMusicCategory), 0, 0, sp));
    at<u32>(s, 468) = lo32(f_001c8694(sound, gaddr(sound::kEffectsCategory), 0, 0, sp));
    // The local string receives the value, is copied into Text472, and is then released; the state
    // keeps its own copy.
    WString language{};
    f_001b6504(gaddr(&language), store(sp), 0, 0, sp);
    uielem::wstring_assign(at<WString>(s, Text472), language, sp);
    screens::free_wstring(language, sp);
    at<u8>(s, 492) = u8(lo32(f_001b7ed8(store(sp), 0, 0, 0, sp)));
    at<u8>(s, 493) = u8(lo32(f_001b81dc(store(sp), 0, 0, 0, sp)));
    at<u8>(s, 494) = u8(lo32(f_001b8f48(store(sp), 0, 0, 0, sp)));
    at<u32>(s, 496) = lo32(f_001b747c(store(sp), 0, 0, 0, sp));
    at<u8>(s, 500) = u8(lo32(f_001b8d0c(store(sp), 0, 0, 0, sp)));
    at<u8>(s, 501) = u8(lo32(f_001b8ad0(store(sp), 0, 0, 0, sp)));
    at<u32>(s, 504) = lo32(f_001b7240(store(sp), 0, 0, 0, sp));
}

// Sends a change only when both pages have a report name. Going from 7 to 20 reports "main" and
// "options"; going from 1 to 7 reports nothing, because page 1 has no name.
void report(s32 from, s32 to, u32 sp) {
    const u32 old_name = lo32(f_000c6ae4(u32(from), 0, 0, 0, sp));
    const u32 new_name = lo32(f_000c6ae4(u32(to), 0, 0, 0, sp));
    if (!old_name || !new_name) return;
    const u32 services = lo32(f_000a0d5c(0, 0, 0, 0, sp));
    WString a = screens::make_wstring(ptr<char16_t>(old_name), sp);
    WString b = screens::make_wstring(ptr<char16_t>(new_name), sp);
    // The old name travels in the last register argument and the new one on the stack, each
    // preceded by REPORT_KIND. Both strings must stay alive until the call returns.
    vcall(services, SERVICES_REPORT, REPORT_CODE, REPORT_KIND, gaddr(&a),
          StackArgs(sp, {REPORT_KIND, gaddr(&b)}).sp);
    screens::free_wstring(b, sp);
    screens::free_wstring(a, sp);
}

// Picks the clip for arriving at the main menu from the page being left. From page 23 it gives
// "to_extras" backwards; a page outside the listed ranges, such as 1 or 9, gives "to_main"
// forwards.
const char16_t* hub_clip(s32 from, bool& backwards) {
    backwards = true;
    if (from == 8 || (from >= 12 && from <= 14)) return kClipFromSlots;
    if (from == 20) return kClipFromOptions;
    if (from >= 21 && from <= 24) return kClipFromExtras;
    if (from >= 25 && from <= 29) return kClipFromMore;
    if (from == 32) return kClipFromList;
    backwards = false;
    return kClipHub;
}

}  // namespace

// Report name of a page (page id, word passed back).
GUEST_FN(f_000c6ae4) {
    // The signed range check keeps ids such as 0, -1 or 33 from indexing the table. They give 0,
    // as do pages whose entry is null, and report takes 0 as "nothing to send".
    const s32 page = s32(r0);
    const char16_t* name = page >= 1 && page <= 32 ? kReportNames[page] : nullptr;
    return ret(name ? gaddr(name) : 0, r1);
}

// Page layout by key (state, key): the UI manager's layout (possibly none) to the transitions.
GUEST_FN(f_000d1584) {
    // The lookup may leave this reference empty, and it is passed on all the same. The local
    // reference is released once the transitions have been given it.
    SharedPtr found{0, 0};
    f_0031df7c(gaddr(&found), lo32(f_00321dd8(0, 0, 0, 0, sp)), r1, 0, sp);
    f_000d0678(r0, gaddr(&found), 0, 0, sp);
    shared_release(found, sp);
    return ret(r0);
}

// No page layout (state): the layout closes as usual.
GUEST_FN(f_000d15fc) {
    SharedPtr none = screens::empty_element(sp);
    f_000d0678(r0, gaddr(&none), 0, 0, sp);
    shared_release(none, sp);
    return ret(r0);
}

// Background clip (state, clip name, backwards flag).
GUEST_FN(f_000c77e0) {
    // Without a scene player the request is dropped, so pages can be entered even when the scene
    // has no animation. The direction is set before the clip is named.
    const u32 player = at<u32>(r0, ScenePlayer);
    if (!player) return ret(r0);
    f_0005189c(player, r2 ? 1 : 0, 0, 0, sp);
    f_00054594(player, r1, 0, 0, sp);
    return ret(r0);
}

// Enter a page (state, page id).
GUEST_FN(f_000d1698) {
    const u32 s = r0;
    const s32 to = s32(r1);
    // The old id has to be read before Page is overwritten; report and the clip choices for pages
    // 7, 8, 21 and 25 use it.
    const s32 from = at<s32>(s, Page);
    if (from == 32) at<u32>(s, Word508) = 0;
    // The scene update compares PageTime with the elapsed time to recognise a page's first update,
    // so each entry has to restart it from zero.
    at<s32>(s, PageTime) = 0;
    at<s32>(s, Page) = to;
    // Page 0 is the constructor's value, meaning no page has been entered yet, so the first entry
    // has no change to report.
    if (from != 0) report(from, to, sp);
    const char16_t* key = to >= 1 && to <= 32 ? kLayouts[to] : nullptr;
    switch (to) {
        case 1:
            no_layout(s, sp);
            clip(s, kClipTitle, false, sp);
            break;
        case 2:
            no_layout(s, sp);
            clip(s, kClipAsk, false, sp);
            message(s, kAskMessage, sp);
            break;
        case 3:
            no_layout(s, sp);
            clip(s, kClipTitleBack, true, sp);
            break;
        case 4:
            clip(s, kClipCredits, false, sp);
            message(s, kCreditsMessage, sp);
            break;
        case 5:
        case 6:
            clip(s, to == 5 ? kClipNotice : kClipIntro, false, sp);
            layout(s, key, sp);
            break;
        case 7: {
            // Raised on each arrival at the main menu, just as a ticker delivery raises it.
            at<u8>(s, TickerChanged) = 1;
            layout(s, key, sp);
            bool backwards = false;
            const char16_t* name = hub_clip(from, backwards);
            clip(s, name, backwards, sp);
            break;
        }
        case 8:
            // Back from the delete question or the new game's choices: the camera is already at
            // the slots, so only the layout changes.
            if (from == 7) clip(s, kClipSlots, false, sp);
            layout(s, key, sp);
            break;
        case 10:
            // The table has no entry for page 10, because its layout depends on a profile flag
            // read at the moment of entry.
            layout(s, profile_flag(f_001b8658, sp) ? kChoicesLayoutStory : kChoicesLayout, sp);
            break;
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
            no_layout(s, sp);
            clip(s, kClipStart, false, sp);
            break;
        case 20:
            // The draft is loaded before the layout is requested, so the values are in place by
            // the time the layout is handed over.
            load_draft(s, sp);
            layout(s, key, sp);
            clip(s, kClipOptions, false, sp);
            break;
        case 21:
        case 25:
            layout(s, key, sp);
            // Arriving from the main menu plays the travelling clip. Arriving from elsewhere, for
            // example from 22 back to 21, plays the "again" clip instead.
            if (to == 21)
                clip(s, from == 7 ? kClipExtrasFromHub : kClipExtras, false, sp);
            else
                clip(s, from == 7 ? kClipMoreFromHub : kClipMore, false, sp);
            break;
        case 24:
            // Both account fields start blank at every visit. The password goes through wipe_text
            // rather than the plain emptying used for the address, which clears only the first
            // unit.
            empty_field(s, Email);
            screens::wipe_text(at<WString>(s, Password));
            layout(s, key, sp);
            break;
        case 9:
        case 22:
        case 23:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
            layout(s, key, sp);
            break;
        case 31:
            at<u8>(s, CallbackFlag) = 0;
            no_layout(s, sp);
            f_000c3910(s, FADE_OUT, FADE_OUT_MS, 0, sp);
            break;
        case 32: {
            vcall(lo32(f_000a0d5c(0, 0, 0, 0, sp)), SERVICES_REQUEST, LIST_PAGE_REQUEST, 0, 0, sp);
            layout(s, key, sp);
            clip(s, kClipList, false, sp);
            const u32 record = lo32(f_00048e00(0, 0, 0, 0, sp));
            // The request goes out before the record is looked at. A record already marked as
            // changed is handled through the state at once; otherwise f_0004a1cc is called on the
            // record.
            if (ref<RequestRecord>(record).listChanged)
                f_000c7b60(s, 0, 0, 0, sp);
            else
                f_0004a1cc(record, 0, 0, 0, sp);
            break;
        }
        default:
            break;
    }
    return ret(s);
}

// The background clip has run out (state): the page's own continuation.
GUEST_FN(f_000d23d4) {
    const u32 s = r0;
    switch (at<s32>(s, Page)) {
        case 1:
            // The first matching case wins: page 5 needs the first flag set and the second clear,
            // page 6 needs the third flag, and page 7 is the rest. Each branch enters a page,
            // which replaces the one whose clip ended.
            if (profile_flag(f_001b8658, sp) && !profile_flag(f_001b9184, sp)) {
                f_000d1698(s, 5, 0, 0, sp);
            } else if (profile_flag(f_001b841c, sp)) {
                f_000d1698(s, 6, 0, 0, sp);
                at<s32>(s, Word916) = ASK_RETURN_PAGE;
            } else {
                f_000d1698(s, 7, 0, 0, sp);
            }
            break;
        case 7: {
            // If the idle clip runs out in turn, the scene update comes back here, so the clip is
            // started again and the tag is sent again.
            clip(s, kIdleHub, false, sp);
            WString tag{};
            f_001bb330(gaddr(&tag), store(sp), 0, 0, sp);
            vcall(lo32(f_000a0d5c(0, 0, 0, 0, sp)), SERVICES_IDLE, gaddr(&tag), 0, 0, sp);
            screens::free_wstring(tag, sp);
            break;
        }
        case 8:
            clip(s, kIdleSlots, false, sp);
            break;
        case 20:
            clip(s, kIdleOptions, false, sp);
            break;
        case 21:
            clip(s, kIdleExtras, false, sp);
            break;
        case 25:
            clip(s, kIdleMore, false, sp);
            break;
        case 32:
            clip(s, kIdleList, false, sp);
            break;
        case 15:
        case 16:
        case 17:
        case 19:
            // Only a flag is raised here; the page stays as it is. Page 18 plays the same start
            // clip but takes the default branch, so its clip's end does not raise the flag.
            at<u8>(s, StartGame) = 1;
            break;
        default:
            break;
    }
    return ret(s);
}
