// The play state's modes: switching modes with their fades and music, the result screen, the
// result menus' notifications, the follow-up after a fade-out (next level, retry, restart, quit,
// the player-lost interlude), the restart of a level and the entry points of the other states.
#include "game/camera/utility_support.h"
#include "game/core/types.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/level_registry_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/world_support.h"
#include "guest_data.h"
#include "protos.h"

// The plain-copy member factory call of the screens (result, storage, layout, element).
extern u32 vt_ControllerFactoryCall[];

const char16_t kResultScreenKey[] = u"result";
const char16_t kResultScreenKeyKind3[] = u"result_menu";
const char16_t kResultLabelKey[] = u"result_title";
const char16_t kResultLabelText[] = u"level_complete";
const char16_t kMenu4Quit[] = u"quit";
const char16_t kMenu4Retry[] = u"retry";
const char16_t kMenu6Quit[] = u"quit";
const char16_t kMenu6Retry[] = u"retry";
const char16_t kMenu6Continue[] = u"continue";
const char16_t kMenu6QuitB[] = u"quit_b";
const char16_t kMenu6QuitC[] = u"quit_c";
const char16_t kNoAlternativeMarker[] = u"none";

// The owning block of the play state's result overlay after a restart (0 destructor, 1 deleting
// destructor, 2 dispose).
GUEST_TABLE(vt_PlayStateOverlayBlock, f_000b5364, f_000b53c8, f_000b5368);

u32 g_play_layout_item_default[6];

namespace {

using namespace PlayStateField;

constexpr u32 FADE_MS = 1000;
constexpr float kRevealStart = 0.0f;
constexpr u32 LEVEL_KIND_SPECIAL = 3;
constexpr u32 LEVEL_MODE_KIND = 4;
constexpr u32 CONTROLLER_HUD_TEXTURE = 456;
constexpr u32 SCREEN_ENTRY_TEXT = 144;
constexpr u32 COUNTED_ADD_REF = 3;
constexpr u32 INTERLUDE_MODE = 4;
constexpr u32 OUTCOME_RETRY = 2, OUTCOME_RESTART = 3;

template <class T>
T& at(u32 state, u32 offset) {
    return ref<T>(state + offset);
}
u32 world_of(u32 s) { return at<u32>(s, PLAY_STATE_WORLD); }
u32 level_kind(u32 s, u32 sp) {
    const u32 world = world_of(s);
    const u32 level_mode = world ? ref<GameWorld>(world).levelMode.ptr.obj : 0;
    return level_mode ? lo32(vcall(level_mode, LEVEL_MODE_KIND, 0, 0, 0, sp)) : 0;
}
u32 music(u32 sp) { return lo32(f_001c67dc(0, 0, 0, 0, sp)); }
u32 tracker(u32 sp) { return lo32(f_001cef0c(0, 0, 0, 0, sp)); }
u32 app(u32 sp) { return lo32(f_00207ee8(0, 0, 0, 0, sp)); }
u32 profile(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }

bool equals(const WString& a, const WString& b) {
    const u32 n = a.end - a.begin;
    if (n != b.end - b.begin) return false;
    for (u32 i = 0; i < n; i += 2)
        if (ref<u16>(a.begin + i) != ref<u16>(b.begin + i)) return false;
    return true;
}
bool equals(const WString& a, const char16_t* b) {
    const u32 n = (a.end - a.begin) / 2;
    for (u32 i = 0; i < n; ++i)
        if (!b[i] || ref<u16>(a.begin + 2 * i) != b[i]) return false;
    return b[n] == 0;
}

void fade_out(u32 s, u32 sp) { f_000c3910(s, 0, FADE_MS, 0, sp); }

void build_result_screen(u32 s, u32 sp) {
    WString key = screens::make_wstring(
        level_kind(s, sp) == LEVEL_KIND_SPECIAL ? kResultScreenKeyKind3 : kResultScreenKey, sp);
    SharedPtr layout{0, 0};
    f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    screens::free_wstring(key, sp);
    const SharedPtr& hud = at<SharedPtr>(s, PLAY_STATE_CONTROLLER + CONTROLLER_HUD_TEXTURE);
    f_000c738c(s + HudTexture, gaddr(&hud), 0, 0, sp);
    f_001ed328(s + HudScreen, u32(ref<AppState>(s).width), u32(ref<AppState>(s).height), 0, sp);
    // The factory: the play state's CreateHudWidget bound to this state, in a plain-copy holder
    // that calls it with the hidden result first.
    CallbackHolder factory{gaddr(vt_ControllerFactoryCall) | CALLBACK_PLAIN, {0, 0, 0}}, action{0, {0, 0, 0}};
    f_000b1fc0(gaddr(factory.storage), img(guest_addr_of(f_000b37dc)), 0, s, sp);
    // The screen's widgets tell this state about their named events (the result menu's choices).
    f_001ee0d4(s + HudScreen, gaddr(&layout), gaddr(&factory), gaddr(&action), StackArgs(sp, {s}).sp);
    callback_destroy(action, sp);
    callback_destroy(factory, sp);
    shared_release(layout, sp);
    WString entry_key = screens::make_wstring(kResultLabelKey, sp);
    SharedPtr entry{0, 0};
    f_001ed730(gaddr(&entry), s + HudScreen, gaddr(&entry_key), 0, sp);
    screens::free_wstring(entry_key, sp);
    if (entry.obj) {
        WString label = screens::make_wstring(kResultLabelText, sp);
        uielem::wstring_assign(ref<WString>(entry.obj + SCREEN_ENTRY_TEXT), label, sp);
        screens::free_wstring(label, sp);
    }
    shared_release(entry, sp);
}

// Level completed: the next level, the alternative set, or the end of the game. A level whose
// data did not load (it played empty) records nothing and goes back to the menu.
void level_completed(u32 s, u32 sp) {
    const u32 world = world_of(s);
    if (!world) return;
    if (!world::level_was_read(ref<GameWorld>(world))) {
        f_000b2468(s, 0, 0, 0, sp);
        return;
    }
    const u32 slot = ref<GameWorld>(world).saveSlot.ptr.obj;
    const u32 registry = lo32(f_00107bd8(0, 0, 0, 0, sp));
    const WString& current = ref<GameWorld>(world).levelName;
    const s32 index = s32(lo32(f_00107e8c(registry, gaddr(&current), 0, 0, sp)));
    const auto& records = ref<NamedRegistry>(registry).records;
    const u32 count = (records.end - records.begin) / sizeof(SharedSlot);
    if (index < 0 || u32(index) >= count || !slot) {
        // A level the registry does not know has no next level: back to the menu.
        f_000b2468(s, 0, 0, 0, sp);
        return;
    }
    const u32 record = ref<u32>(records.begin + u32(index) * sizeof(SharedSlot));
    // A damaged registry may name no following level at all: that is the campaign's end too.
    const WString& named = ref<LevelRecord>(record).followingLevel;
    cu::LocalText none(levelkeys::kNoFollowingLevel, sp);
    const WString& next = named.end == named.begin ? none.s : named;
    if (ref<SaveSlot>(slot).gameFlagB && !equals(next, kNoAlternativeMarker)) {
        f_00209bf8(app(sp), 0, 0, 0, sp);
        return;
    }
    f_001b4d6c(slot, gaddr(&next), 0, 0, sp);
    if (!equals(next, levelkeys::kNoFollowingLevel)) {
        f_00208e88(app(sp), gaddr(&next), 0, 0, sp);
        return;
    }
    f_001b46a8(slot, world, 0, 0, sp);
    if (equals(current, levelkeys::kFinalLevel)) {
        if (!(lo32(f_001b8658(profile(sp), 0, 0, 0, sp)) & 0xFF)) f_001bd164(profile(sp), 0, 0, 0, sp);
        if (!(lo32(f_001b04a0(slot, 0, 0, 0, sp)) & 0xFF)) f_001bd028(profile(sp), 0, 0, 0, sp);
    }
    f_000b2468(s, 0, 0, 0, sp);
}

}  // namespace

// SetPlayMode (state, mode).
GUEST_FN(f_000b417c) {
    const u32 s = r0;
    const s32 mode = s32(r1);
    at<s32>(s, PLAY_STATE_MODE) = mode;
    at<s32>(s, ModeTime) = 0;
    switch (mode) {
        case 1:
            f_000c3910(s, 1, FADE_MS, 0, sp);
            break;
        case 3:
            build_result_screen(s, sp);
            break;
        case 4:
        case 5:
            at<float>(s, Reveal) = kRevealStart;
            break;
        case 7:
        case 12:
        case 13:
            fade_out(s, sp);
            f_001c693c(music(sp), 0, 0, 0, sp);
            break;
        case 8:
            fade_out(s, sp);
            f_001c6b00(music(sp), 0, 0, 0, sp);
            break;
        case 9:
        case 10:
            fade_out(s, sp);
            f_001c674c(music(sp), 0, 0, 0, sp);
            break;
        case 11:
            fade_out(s, sp);
            break;
        default:
            break;
    }
    return ret(r0);
}

GUEST_FN(f_000b4758) { return f_000b417c(r0, 2, 0, 0, sp); }
GUEST_FN(f_000b48d0) { return f_000b417c(r0, 11, 0, 0, sp); }
GUEST_FN(f_000b48d8) { return f_000b417c(r0, 10, 0, 0, sp); }
GUEST_FN(f_000b48e0) { return f_000b417c(r0, 9, 0, 0, sp); }
GUEST_FN(f_000b48e8) { return f_000b417c(r0, 7, 0, 0, sp); }

// OnNotification (state, kind-1009 event): the result menus' choices.
GUEST_FN(f_000b4760) {
    const u32 s = r0;
    const WString& name = ref<WString>(r1 + 8);
    const s32 mode = at<s32>(s, PLAY_STATE_MODE);
    struct Choice {
        const char16_t* name;
        s32 mode;
    };
    static const Choice menu4[] = {{kMenu4Quit, 7}, {kMenu4Retry, 9}};
    static const Choice menu6[] = {
        {kMenu6Quit, 7}, {kMenu6Retry, 9}, {kMenu6Continue, 9}, {kMenu6QuitB, 12}, {kMenu6QuitC, 13}};
    if (mode == 4) {
        for (const Choice& c : menu4)
            if (equals(name, c.name)) {
                f_000b417c(s, u32(c.mode), 0, 0, sp);
                return ret(1);
            }
        return ret(0);
    }
    if (mode == 6) {
        for (const Choice& c : menu6)
            if (equals(name, c.name)) {
                f_000b417c(s, u32(c.mode), 0, 0, sp);
                return ret(1);
            }
        // Any other notification in this menu leaves the level without being consumed.
        f_000b417c(s, 7, 0, 0, sp);
        return ret(0);
    }
    return ret(0);
}

// BecameActive (state, kind-7 event): a 2D camera for the display, then mode 0.
GUEST_FN(f_000b4d60) {
    const u32 s = r0;
    const u32 a = app(sp);
    const u32 display = a ? ref<GameApplication>(a).base.render.ptr.obj : 0;
    if (display) {
        const u32 record = lo32(vcall(display, RENDER_VIEW_RECORD, 0, 0, 0, sp));
        if (record && ref<SharedPtr>(record).obj) {
            const auto& view = ref<StateContextView>(ref<SharedPtr>(record).obj);
            u32 camera = 0;
            f_002311ac(gaddr(&camera), u32(view.width), u32(view.height), 0, sp);
            u32& held = at<u32>(s, 20);
            if (camera != held) {
                if (camera) vcall(camera, COUNTED_ADD_REF, 0, 0, 0, sp);
                const u32 old = held;
                held = camera;
                if (old) f_0003da64(old, 0, 0, 0, sp);
            }
            if (camera) f_0003da64(camera, 0, 0, 0, sp);
        }
    }
    f_000b417c(s, 0, 0, 0, sp);
    return ret(1);
}

// AfterFadeOut (state): report the outcome, then go where the mode leads.
GUEST_FN(f_000b5070) {
    const u32 s = r0;
    const s32 mode = at<s32>(s, PLAY_STATE_MODE);
    if (mode < 7 || mode > 13) return ret(r0);
    switch (mode) {
        case 7:
        case 12:
        case 13:
            f_001d0170(tracker(sp), 0, 0, 0, sp);
            break;
        case 8:
            f_001d0200(tracker(sp), 0, 0, 0, sp);
            break;
        case 9:
            f_001cf11c(tracker(sp), OUTCOME_RETRY, 0, 0, sp);
            break;
        case 10:
            f_001cf11c(tracker(sp), OUTCOME_RESTART, 0, 0, sp);
            break;
        default:
            break;
    }
    const u32 world = world_of(s);
    const u32 slot = world ? ref<GameWorld>(world).saveSlot.ptr.obj : 0;
    switch (mode) {
        case 7:
        case 12:
        case 13:
            if (level_kind(s, sp) != LEVEL_KIND_SPECIAL) f_000b2468(s, 0, 0, 0, sp);
            return ret(r0);
        case 8:
            level_completed(s, sp);
            return ret(r0);
        case 9:
            if (slot && (lo32(f_001b41fc(slot, 0, 0, 0, sp)) & 0xFF)) {
                WString saved{};
                f_001aeb70(gaddr(&saved), slot, 0, 0, sp);
                const bool same = equals(saved, ref<GameWorld>(world).levelName);
                f_00048dc4(gaddr(&saved), 0, 0, 0, sp);
                if (same) {
                    f_000b4e98(s, 1, 0, 0, sp);
                    return ret(r0);
                }
            }
            [[fallthrough]];
        case 10:
            if (slot) {
                if (level_kind(s, sp) == LEVEL_KIND_SPECIAL)
                    f_001b41fc(slot, 0, 0, 0, sp);
                else
                    f_001b4324(slot, 0, 0, 0, sp);
            }
            f_000b4e98(s, 0, 0, 0, sp);
            return ret(r0);
        case 11:
            f_0020b6d0(app(sp), INTERLUDE_MODE, 0, 0, sp);
            return ret(r0);
        default:
            return ret(r0);
    }
}

// Restart (state, variant): the controller, the HUD screen, the result overlay and the effects
// reset, the world restored, and the level faded in again.
GUEST_FN(f_000b4e98) {
    const u32 s = r0;
    const u32 controller = s + PLAY_STATE_CONTROLLER;
    f_0006ad3c(controller, 0, 0, 0, sp);
    f_0006990c(controller, 0, 0, 0, sp);
    f_00069f7c(controller, 1, 0, 0, sp);
    f_001edb9c(s + HudScreen, 0, 0, 0, sp);
    auto& overlay = at<SharedPtr>(s, ResultOverlay);
    if (overlay.obj) {
        SharedPtr old = overlay;
        overlay = screens::own_widget(0, sp);
        if (overlay.ctrl) ref<u32>(overlay.ctrl) = gaddr(vt_PlayStateOverlayBlock);
        shared_release(old, sp);
    }
    const auto& pool = at<ObjectVector>(s, EffectPool);
    for (u32 a = pool.begin; a != pool.end; a += sizeof(SharedSlot))
        if (const u32 e = ref<SharedPtr>(a).obj) f_001cea44(e, 0, 0, 0, sp);
    const u32 world = world_of(s);
    if (world) {
        (r1 == 1 ? f_00229684 : f_00229e30)(world, 0, 0, 0, sp);
        f_00076434(controller, world, gaddr(&ref<GameWorld>(world).saveSlot.ptr), 0, sp);
    }
    return f_000b417c(s, 1, 0, 0, sp);
}

GUEST_FN(f_000b5068) { return f_000b4e98(r0, 1, 0, 0, sp); }

// StartLevelPlay (state): the outcome tracker hears of the level, its music plays, it fades in.
GUEST_FN(f_000b4e58) {
    const u32 s = r0;
    if (const u32 world = world_of(s)) {
        auto& w = ref<GameWorld>(world);
        f_001cf4dc(tracker(sp), gaddr(&w.levelName), w.saveSlot.ptr.obj, 0, sp);
        f_001c6be0(music(sp), gaddr(&w.levelName), 0, 0, sp);
    }
    return f_000b417c(s, 1, 0, 0, sp);
}

// ResumePlayer (state, r1, r2): the player back into play, then the fade-in.
GUEST_FN(f_000b4e34) {
    const u32 s = r0;
    if (const u32 world = world_of(s))
        if (const u32 player = ref<GameWorld>(world).target.ptr.obj) f_001932cc(player, r1, r2, 0, sp);
    return f_000b417c(s, 1, 0, 0, sp);
}

// Small operations of the play state's unit.
GUEST_FN(f_000b5350) { return ret(r0, r1); }
GUEST_FN(f_000b5354) { return ret(1); }
GUEST_FN(f_000b535c) { return ret(ref<u32>(r0)); }
GUEST_FN(f_000b5364) { return ret(r0, r1); }
GUEST_FN(f_000b5368) { return screens::dispose_held(r0, 2, sp); }
GUEST_FN(f_000b5398) {
    screens::set_layout_item_default(g_play_layout_item_default);
    return ret(r0);
}
GUEST_FN(f_000b53c8) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

GUEST_INIT(f_000b5398);
