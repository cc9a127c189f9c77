// The choice overlay: a full-screen layout laid over the level before play starts that asks the
// player for one of four choices. It opens and closes its layout with a transition panel, marks
// the option buttons of the current choice, stores every choice in the current save slot, sends
// the confirmation of an option that is already stored, and once closed on request lets the play
// state start playing and leaves the stack.
#include "game/core/types.h"
#include "game/gamedata/profile_layout.h"
#include "game/screens/choice_overlay_names.h"
#include "game/screens/screen_factory.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

const char16_t kChoiceOverlayName[] = u"ChoiceOverlay";

GUEST_TABLE(vt_ChoiceOverlayState, f_000af574, f_000af9ec, f_000af4a8, f_0034dbc0, f_000af364, f_000b1b3c,
            f_00205454, f_000af558);
// The fade completions: plain member calls that have nothing to do (the panel drives the overlay).
GUEST_TABLE(vt_ChoiceOverlayFadeCall, f_000c6d04, f_000c6d40);
GUEST_TABLE(g_choice_overlay_members, f_000c6cf4, f_000c6cf4);

namespace {

namespace Field {
enum : u32 {
    Mode = 68,
    TickTotal = 72,
    Screen = 76,
    Phase = 204,
    PhaseTime = 208,
    Panel = 212,
    Texture = 224,
    Layout = 236,
    NextLayout = 248,
    Spare = 260,
    Size = 272,
};
}

enum : s32 { PHASE_CLOSED = 0, PHASE_OPENING = 1, PHASE_OPEN = 2, PHASE_CLOSING = 3 };
enum : s32 { MODE_CHOOSING = 0, MODE_CLOSING = 1 };
constexpr s32 KIND_PUSHED = 7, KIND_TICK = 10, KIND_NAMED = UiEventKind::Named;
constexpr u32 PANEL_UPDATE = 3, PANEL_DONE = 4;
constexpr u32 PANEL_SMALL = 32, PANEL_PROMPT = 72;
constexpr u32 PANEL_DURATION = 1100;
constexpr u32 SCREEN_TEXTURE = 104;
constexpr u32 CONTEXT_SLOT_CAMERA = 18, DISPLAY_CAMERA = 20;
constexpr u32 PLAY_STATE_HUD_TEXTURE = 1064;
constexpr u32 BUTTON_PRESS_SOUND = 124, BUTTON_RELEASE_SOUND = 144;
constexpr u32 EVENT_NAME = 8, EVENT_SIZE = 32;
constexpr u32 BLACK = 0xFF000000u;

// Texts of the game library for the overlay, shared with the writers of the stand-in layouts.
namespace N = choice_names;
constexpr const char16_t* kLayoutKey = N::kLayoutStoryDone;
constexpr const char16_t* kLayoutKeyAlt = N::kLayout;
constexpr const char16_t* kPromptKey = N::kPromptKey;
constexpr const char16_t* kPromptBox = N::kPromptBox;
constexpr const char16_t* kPromptInner = N::kPromptInner;
constexpr const char16_t* kPromptText = N::kPromptText;
constexpr const char16_t* kOptionEvents[4] = {N::kOption0, N::kOption1, N::kOption2, N::kOption3};
constexpr const char16_t* kOptionAgain[4] = {u"choice_option_0_again", u"choice_option_1_again",
                                             u"choice_option_2_again", u"choice_option_3_again"};
constexpr const char16_t* kPassEvent = N::kPass;
constexpr const char16_t* kCloseEvent = N::kClose;
// The buttons are found by the names of the events they send (option 3 has no button).
constexpr const char16_t* kOptionButton0 = N::kOption0;
constexpr const char16_t* kOptionButton1 = N::kOption1;
constexpr const char16_t* kOptionButton2 = N::kOption2;
constexpr const char16_t* kAcceptButton = N::kClose;
constexpr const char16_t* kLockedA = N::kLockedA;
constexpr const char16_t* kLockedB = N::kLockedB;
constexpr char16_t kLockedPress[] = u"choice_locked_press";
constexpr char16_t kLockedRelease[] = u"choice_locked_release";

template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}
s32 phase(u32 s) { return at<s32>(s, Field::Phase); }
u32 panel(u32 s) { return at<SharedPtr>(s, Field::Panel).obj; }
u32 app(u32 sp) { return lo32(f_00207ee8(0, 0, 0, 0, sp)); }
u32 store(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }

// slot := value (a new reference first, the old one released).
void assign(SharedPtr& slot, const SharedPtr& value, u32 sp) {
    if (slot.obj == value.obj && slot.ctrl == value.ctrl) return;
    SharedPtr old = slot;
    shared_copy(slot, value);
    shared_release(old, sp);
}
// slot := empty (a fresh block that holds null).
void make_empty(SharedPtr& slot, u32 sp) {
    SharedPtr none = screens::own_widget(0, sp);
    SharedPtr old = slot;
    slot = none;
    shared_release(old, sp);
}

void bind_member(u32 holder, u32 member, u32 state) {
    auto& h = ref<CallbackHolder>(holder);
    h = CallbackHolder{gaddr(vt_ChoiceOverlayFadeCall) | CALLBACK_PLAIN, {member, 0, state}};
}

// The current save slot's record, or 0.
u32 current_slot(u32 sp) {
    const u32 entry = lo32(f_001b7b30(store(sp), 0, 0, 0, sp));
    const auto& slots = ref<ProfileStore>(store(sp)).slots;
    if (entry < slots.begin || entry >= slots.end) return 0;
    return ref<SlotEntry>(entry).ptr.obj;
}

SharedPtr screen_button(u32 s, const char16_t* name, u32 sp) {
    SharedPtr found = screens::find_screen_widget(s + Field::Screen, name, sp);
    SharedPtr typed = screens::cast_widget(found, screens::WidgetTypeId::Button, sp);
    shared_release(found, sp);
    return typed;
}
void select_button(u32 s, const char16_t* name, bool on, u32 sp) {
    SharedPtr b = screen_button(s, name, sp);
    if (b.obj) f_000d6b08(b.obj, on ? 1 : 0, 0, 0, sp);
    shared_release(b, sp);
}
void enable_button(u32 s, const char16_t* name, u32 on, u32 sp) {
    SharedPtr b = screen_button(s, name, sp);
    if (b.obj) f_000d6a38(b.obj, on, 0, 0, sp);
    shared_release(b, sp);
}

// The element of a name in a child list, when it answers the type; else an empty pointer.
SharedPtr typed_in(u32 list, const char16_t* name, u32 type, u32 sp) {
    SharedPtr found{0, 0};
    f_0031b550(gaddr(&found), list, gaddr(name), 0, sp);
    SharedPtr typed = screens::cast_element(found, type, sp);
    shared_release(found, sp);
    return typed;
}

void build_panel(u32 s, u32 size, u64 (*build)(u32, u32, u32, u32, u32), u32 sp) {
    const u32 object = screens::allocate_widget(size, sp);
    if (object) build(object, s + Field::Layout, PANEL_DURATION, 0, sp);
    SharedPtr held = screens::own_widget(object, sp);
    assign(at<SharedPtr>(s, Field::Panel), held, sp);
    shared_release(held, sp);
}

// An option's event: a new choice is stored and shown; the stored one is confirmed instead.
bool option(u32 s, s32 choice, u32 sp) {
    const u32 slot = current_slot(sp);
    const s32 stored = slot ? s32(lo32(f_001afbcc(slot, 0, 0, 0, sp))) : -1;
    if (stored != choice) {
        f_000b01f4(s, u32(choice), 0, 0, sp);
        return true;
    }
    alignas(8) u32 event[EVENT_SIZE / 4] = {};
    WString name = screens::make_wstring(kOptionAgain[choice], sp);
    f_000af990(gaddr(event), gaddr(&name), 0, 0, sp);
    screens::free_wstring(name, sp);
    f_000b1b7c(s, gaddr(event), 0, 0, sp);
    f_0006eb40(gaddr(event), 0, 0, 0, sp);
    return true;
}

}  // namespace

// Construct (storage, unused, passed on, passed on).
GUEST_FN(f_000af5cc) {
    const u32 s = r0;
    f_000c3acc(s, gaddr(kChoiceOverlayName), r2, r3, sp);
    at<u32>(s, 0) = gaddr(vt_ChoiceOverlayState);
    at<s32>(s, Field::Mode) = MODE_CHOOSING;
    at<s32>(s, Field::TickTotal) = 0;
    f_001ed810(s + Field::Screen, 0, 0, 0, sp);
    at<s32>(s, Field::Phase) = PHASE_CLOSED;
    at<s32>(s, Field::PhaseTime) = 0;
    for (u32 f : {Field::Panel, Field::Texture, Field::Layout, Field::NextLayout, Field::Spare})
        f_000c7cac(s + f, 0, 0, 0, sp);
    for (u32 i = 0; i < 2; ++i) {
        alignas(8) CallbackHolder h{};
        bind_member(gaddr(&h), img(guest_addr_of(f_000c6cf4)), s);
        if (i == 0)
            f_000c3dcc(s, gaddr(&h), 0, 0, sp);
        else
            f_000c3dc4(s, gaddr(&h), 0, 0, sp);
        callback_destroy(h, sp);
    }
    return ret(s);
}

// Destructor and deleting destructor.
GUEST_FN(f_000af574) {
    const u32 s = r0;
    at<u32>(s, 0) = gaddr(vt_ChoiceOverlayState);
    for (u32 f : {Field::Spare, Field::NextLayout, Field::Layout, Field::Texture, Field::Panel})
        shared_release(at<SharedPtr>(s, f), sp);
    f_001ed978(s + Field::Screen, 0, 0, 0, sp);
    return f_000c3b0c(s, 0, 0, 0, sp);
}
GUEST_FN(f_000af9ec) {
    f_000af574(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Open (overlay).
GUEST_FN(f_000b19dc) { return f_000b1804(r0, MODE_CHOOSING, 0, 0, sp); }

// SetMode (overlay, mode).
GUEST_FN(f_000b1804) {
    const u32 s = r0;
    at<s32>(s, Field::Mode) = s32(r1);
    if (s32(r1) == MODE_CHOOSING) {
        const bool flag = lo32(f_001b8658(store(sp), 0, 0, 0, sp)) & 0xFF;
        WString key = screens::make_wstring(flag ? kLayoutKey : kLayoutKeyAlt, sp);
        SharedPtr layout{0, 0};
        f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
        screens::free_wstring(key, sp);
        f_000b170c(s, gaddr(&layout), 0, 0, sp);
        shared_release(layout, sp);
    } else if (s32(r1) == MODE_CLOSING) {
        SharedPtr none = uielem::empty_shared(sp);
        f_000b170c(s, gaddr(&none), 0, 0, sp);
        shared_release(none, sp);
    }
    return ret(s);
}

// ShowLayout (overlay, layout): shown at once when closed, else after the current one closes.
GUEST_FN(f_000b170c) {
    const u32 s = r0;
    SharedPtr given;
    shared_copy(given, ref<SharedPtr>(r1));
    if (phase(s) != PHASE_CLOSED) {
        assign(at<SharedPtr>(s, Field::NextLayout), given, sp);
        f_000b111c(s, PHASE_CLOSING, 0, 0, sp);
    } else {
        assign(at<SharedPtr>(s, Field::Layout), given, sp);
        f_000b111c(s, PHASE_OPENING, 0, 0, sp);
    }
    shared_release(given, sp);
    return ret(s);
}

// SetPhase (overlay, phase).
GUEST_FN(f_000b111c) {
    const u32 s = r0;
    at<s32>(s, Field::Phase) = s32(r1);
    at<s32>(s, Field::PhaseTime) = 0;
    switch (s32(r1)) {
        case PHASE_CLOSING:
            if (panel(s)) f_001e2a74(panel(s), 1, 0, 0, sp);
            break;
        case PHASE_OPENING:
            f_000b0f54(s, 1, 0, 0, sp);
            if (at<SharedPtr>(s, Field::Layout).obj) {
                if (at<s32>(s, Field::Mode) != MODE_CHOOSING) {
                    build_panel(s, PANEL_SMALL, f_001e5410, sp);
                } else {
                    WString key = screens::make_wstring(kPromptKey, sp);
                    WString prompt{};
                    f_00359ebc(gaddr(&prompt), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
                    screens::free_wstring(key, sp);
                    f_000afa4c(s, gaddr(&prompt), 0, 0, sp);
                    screens::free_wstring(prompt, sp);
                    build_panel(s, PANEL_PROMPT, f_001e89cc, sp);
                }
            }
            if (panel(s)) f_001e2a74(panel(s), 0, 0, 0, sp);
            break;
        case PHASE_CLOSED:
            if (panel(s)) make_empty(at<SharedPtr>(s, Field::Panel), sp);
            if (at<SharedPtr>(s, Field::Layout).obj) make_empty(at<SharedPtr>(s, Field::Layout), sp);
            if (at<SharedPtr>(s, Field::NextLayout).obj) {
                assign(at<SharedPtr>(s, Field::Layout), at<SharedPtr>(s, Field::NextLayout), sp);
                f_000b111c(s, PHASE_OPENING, 0, 0, sp);
            }
            break;
        default:
            break;
    }
    return ret(s);
}

// PhaseTimer (overlay, elapsed milliseconds).
GUEST_FN(f_000b19e4) {
    const u32 s = r0;
    at<s32>(s, Field::PhaseTime) += s32(r1);
    const s32 p = phase(s);
    if (p != PHASE_OPENING && p != PHASE_CLOSING) return ret(s);
    if (panel(s)) {
        vcall(panel(s), PANEL_UPDATE, r1, 0, 0, sp);
        if (panel(s) && !(lo32(vcall(panel(s), PANEL_DONE, 0, 0, 0, sp)) & 0xFF)) return ret(s);
    }
    f_000b111c(s, p == PHASE_OPENING ? PHASE_OPEN : PHASE_CLOSED, 0, 0, sp);
    return ret(s);
}

// OnTick (overlay, tick event).
GUEST_FN(f_000b1ad8) {
    const u32 s = r0;
    const s32 elapsed = ref<s32>(r1 + 8);
    at<s32>(s, Field::TickTotal) += elapsed;
    if (at<s32>(s, Field::Mode) == MODE_CLOSING && phase(s) == PHASE_CLOSED) {
        const u32 play = ref<SharedPtr>(lo32(f_002054ac(app(sp), 0, 0, 0, sp))).obj;
        if (play) f_000b4e58(play, 0, 0, 0, sp);
        f_002070d4(app(sp), s, 0, 0, sp);
        return ret(1);
    }
    f_000b19e4(s, u32(elapsed), 0, 0, sp);
    return ret(1);
}

// Tick (overlay, pointer to elapsed milliseconds).
GUEST_FN(f_000b1b3c) {
    alignas(8) u32 event[4] = {0, u32(KIND_TICK), ref<u32>(r1), 0};
    return f_000b1ad8(r0, gaddr(event), 0, 0, sp);
}

// HandleEvent (overlay, event, passed on).
GUEST_FN(f_000af4a8) {
    const u32 s = r0, event = r1;
    f_000c385c(s, event, r2, 0, sp);
    const s32 kind = ref<s32>(event + 4);
    // While open the screen's widgets see every event first: the touches press and release its
    // buttons, the ticks time their presses (a tap shorter than a button's shortest press is
    // clicked by a later tick). The screen answers whether a widget consumed the event.
    if (phase(s) == PHASE_OPEN && (lo32(f_001ed17c(s + Field::Screen, event, 0, 0, sp)) & 0xFF))
        return ret(1);
    switch (kind) {
        case KIND_PUSHED:
            return ret(1);
        case KIND_TICK:
            return f_000b1ad8(s, event, 0, 0, sp);
        case KIND_NAMED:
            return ret(lo32(f_000b1b7c(s, event, 0, 0, sp)) & 0xFF);
        default:
            return ret(0);
    }
}

// OnNamedEvent (overlay, named event).
GUEST_FN(f_000b1b7c) {
    const u32 s = r0;
    if (at<s32>(s, Field::Mode) != MODE_CHOOSING) return ret(0);
    const WString& name = ref<WString>(r1 + EVENT_NAME);
    for (s32 i = 0; i < 4; ++i)
        if (screens::same_text(name, kOptionEvents[i])) return ret(option(s, i, sp) ? 1 : 0);
    if (screens::same_text(name, kPassEvent)) return ret(0);
    if (screens::same_text(name, kCloseEvent)) {
        f_000b1804(s, MODE_CLOSING, 0, 0, sp);
        return ret(1);
    }
    return ret(0);
}

// Select (overlay, choice -1..3).
GUEST_FN(f_000b01f4) {
    const u32 s = r0;
    const s32 choice = s32(r1);
    if (const u32 slot = current_slot(sp)) f_001b0d3c(slot, u32(choice), 0, 0, sp);
    if (choice == -1) {
        enable_button(s, kAcceptButton, 0, sp);
        return ret(s);
    }
    select_button(s, kOptionButton2, choice == 2, sp);
    select_button(s, kOptionButton0, choice == 0, sp);
    select_button(s, kOptionButton1, choice == 1, sp);
    enable_button(s, kAcceptButton, 1, sp);
    return ret(s);
}

// Populate (overlay, passed on to the screen's reset).
GUEST_FN(f_000b0f54) {
    const u32 s = r0;
    f_001edb9c(s + Field::Screen, r1, 0, 0, sp);
    if (!at<SharedPtr>(s, Field::Layout).obj) return ret(s);
    CallbackHolder factory = screen_factory_holder();
    CallbackHolder setup{gaddr(vt_CallbackFunction) | CALLBACK_PLAIN, {img(guest_addr_of(f_000afebc)), 0, 0}};
    // The overlay listens to its widgets: a button's click comes back as a named event.
    f_001ee0d4(s + Field::Screen, s + Field::Layout, gaddr(&factory), gaddr(&setup), StackArgs(sp, {s}).sp);
    callback_destroy(setup, sp);
    callback_destroy(factory, sp);
    if (at<s32>(s, Field::Mode) == MODE_CHOOSING) f_000b01f4(s, 0, 0, 0, sp);
    return ret(s);
}

// SetPromptText (overlay, text): three names down from the current layout.
GUEST_FN(f_000afa4c) {
    const u32 s = r0;
    const u32 layout = at<SharedPtr>(s, Field::Layout).obj;
    if (!layout) return ret(s);
    SharedPtr box = typed_in(layout, kPromptBox, UiType::Container, sp);
    if (box.obj) {
        SharedPtr inner =
            typed_in(ref<UiContainer>(box.obj).layout.ptr.obj, kPromptInner, UiType::Container, sp);
        if (inner.obj) {
            SharedPtr text =
                typed_in(ref<UiContainer>(inner.obj).layout.ptr.obj, kPromptText, UiType::Text, sp);
            if (text.obj) f_0032222c(text.obj, r1, 0, 0, sp);
            shared_release(text, sp);
        }
        shared_release(inner, sp);
    }
    shared_release(box, sp);
    return ret(s);
}

// SetUpWidget (unused, widget): the two locked buttons get their sounds and start hidden and off.
GUEST_FN(f_000afebc) {
    const SharedPtr& w = ref<SharedPtr>(r1);
    if (!w.obj) return ret(r0);
    const WString& name = ref<WString>(w.obj + 16);
    if (!screens::same_text(name, kLockedA) && !screens::same_text(name, kLockedB)) return ret(r0);
    SharedPtr b = screens::cast_widget(w, screens::WidgetTypeId::Button, sp);
    if (b.obj) {
        for (auto [offset, text] :
             {std::pair{BUTTON_RELEASE_SOUND, kLockedRelease}, {BUTTON_PRESS_SOUND, kLockedPress}}) {
            WString t = screens::make_wstring(text, sp);
            f_000470b0(b.obj + offset, t.begin, t.end, 0, sp);
            screens::free_wstring(t, sp);
        }
        f_000dca04(b.obj, 0, 0, 0, sp);
        f_000d6a38(b.obj, 0, 0, 0, sp);
    }
    shared_release(b, sp);
    return ret(r0);
}

// Draw (overlay, address of the word holding the render context, as the state stack passes it):
// black, then the screen and the fade once a texture is held.
GUEST_FN(f_000af364) {
    const u32 s = r0, word = r1, context = ref<u32>(word);
    f_00206a78(app(sp), 0, 0, 0, sp);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    f_00356370(renderer, word, 0, 0, sp);
    vcall(context, CONTEXT_SLOT_CAMERA, at<u32>(s, DISPLAY_CAMERA), 0, 0, sp);
    f_00353d90(renderer, BLACK, 0, 0, sp);
    const auto& a = ref<AppState>(s);
    f_003571fc(renderer, fbits(0.0f), fbits(0.0f), fbits(float(a.width)),
               StackArgs(sp, {fbits(float(a.height))}).sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    if (!at<SharedPtr>(s, Field::Texture).obj) {
        const u32 play = ref<SharedPtr>(lo32(f_002054ac(app(sp), 0, 0, 0, sp))).obj;
        if (!play || !ref<SharedPtr>(play + PLAY_STATE_HUD_TEXTURE).obj) return ret(s);
        f_000af2f4(s + Field::Texture, play + PLAY_STATE_HUD_TEXTURE, 0, 0, sp);
        f_000c738c(s + Field::Screen + SCREEN_TEXTURE, s + Field::Texture, 0, 0, sp);
    }
    f_001edd1c(s + Field::Screen, word, 0, 0, sp);
    f_000c39c0(s, word, 0, 0, sp);
    return ret(s);
}

// Enter (overlay, display): the base's enter, then the screen takes the display's size.
GUEST_FN(f_000af558) {
    f_000c3940(r0, r1, 0, 0, sp);
    f_001ed328(r0 + Field::Screen, u32(ref<AppState>(r0).width), u32(ref<AppState>(r0).height), 0, sp);
    return ret(r0);
}

// MakeNamedEvent (record, name): kind 1009 with a copy of the name.
GUEST_FN(f_000af990) {
    f_000c9c70(r0, r1, 0, 0, sp);
    return ret(r0);
}

static_assert(Field::Size == 272);
