// The in-game controller object: construction, attaching to a level's world, the touch capture
// operations, leaving the weapon panel and opening the pause menu.
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/entity_layout.h"
#include "game/ui_controllers/hint_panel.h"
#include "game/ui_controllers/timed_panels.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

// The screens the controller embeds fill their rooms exactly.
static_assert(sizeof(HintPanel) == TIP_SCREEN_SIZE && offsetof(HintPanel, phase) == TIP_SCREEN_ACTIVITY);
static_assert(sizeof(TimedPanelA) == OBJECT_MESSAGE_SCREEN_SIZE &&
              sizeof(TimedPanelB) == WORLD_MESSAGE_SCREEN_SIZE);
static_assert(sizeof(BannerScreen) == SUBTITLE_SCREEN_SIZE);
static_assert(offsetof(TimedPanelA, state) == MESSAGE_SCREEN_STATE &&
              offsetof(BannerScreen, state) == MESSAGE_SCREEN_STATE);

// The click played when the weapon panel closes by a capture or a tap.
const char16_t kControllerClickSound[] = u"ui_click";
// The four named properties the controller registers: two over its own HUD bytes, two over the
// profile store's look settings.
const char16_t kPropertyAltHud[] = u"hud_alt_layout";
const char16_t kPropertyHudFlag[] = u"hud_flag";
const char16_t kPropertyInvertLook[] = u"invert_look";
const char16_t kPropertyAutoAim[] = u"auto_aim";
// The profile store's getter and setter of the two look settings, in property order.
GUEST_TABLE(g_controller_profile_properties, f_001b8ad0, f_001bc2c0, f_001b8d0c, f_001bc3f0);

// The controller's own table: its two destructors, then the event entry through which the widgets
// of its HUD and popup, whose listener it is, report their named events.
GUEST_TABLE(vt_InGameController, f_0006f2a8, f_0006f4c8, f_0006ab98);

namespace {

constexpr s32 HUD_FADE_MS = 500;
constexpr s32 HUD_FADE_CURVE = 10;
constexpr u32 TUNING_MARKER_SPIN = 810 * 4;
constexpr float kMarkerPulseWindow = 250.0f, kMarkerPulseStart = 1.0f;
constexpr float kBannerFadeWindow = 1000.0f, kBannerFadeStart = 0.0f;
constexpr s32 COUNTER_PANEL_HIDDEN = 4;
constexpr u32 ALL_PANELS = 15;
constexpr u32 TYPE_HOLDER_A = 68, TYPE_HOLDER_B = 69;

InGameController& C(u32 a) { return ref<InGameController>(a); }
u32 field(u32 c, const void* f) { return c + u32(reinterpret_cast<const u8*>(f) - ptr<u8>(c)); }

void change_mode(u32 c, s32 mode, u32 sp) { f_00072e24(c, u32(mode), 0, 0, sp); }
void reset_gesture(u32 c, u32 sp) { f_0007ce24(c + offsetof(InGameController, touchLook), 0, 0, 0, sp); }

void play_click(u32 sp) {
    WString name;
    cu::wstr_literal(name, kControllerClickSound, sp);
    f_001c9edc(gaddr(&name), 0, 0, 0, sp);
    cu::wstr_free(name, sp);
}

void empty(SharedSlot& s, u32 sp) {
    cu::shared_empty(s.ptr, sp);
    s.unused = 0;
}

void register_property(const char16_t* text, CallbackHolder getter, CallbackHolder setter, u32 sp) {
    WString name;
    cu::wstr_literal(name, text, sp);
    f_00314690(gaddr(&name), gaddr(&getter), gaddr(&setter), 0, sp);
    callback_destroy(setter, sp);
    callback_destroy(getter, sp);
    cu::wstr_free(name, sp);
}

// A plain holder calling a profile-store function with the store as its first argument.
CallbackHolder profile_call(u32 function) {
    return CallbackHolder{gaddr(vt_CallbackFunction) | CALLBACK_PLAIN, {function, 0, 0}};
}

void register_properties(u32 c, u32 sp) {
    InGameController& k = C(c);
    register_property(kPropertyAltHud, plain_callback(gaddr(vt_AccessorByteGet), field(c, &k.altHudLayout)),
                      plain_callback(gaddr(vt_AccessorByteSet), field(c, &k.altHudLayout)), sp);
    register_property(kPropertyHudFlag, plain_callback(gaddr(vt_AccessorByteGet), field(c, &k.hudFlagD)),
                      plain_callback(gaddr(vt_AccessorByteSet), field(c, &k.hudFlagD)), sp);
    register_property(kPropertyInvertLook, profile_call(g_controller_profile_properties[0]),
                      profile_call(g_controller_profile_properties[1]), sp);
    register_property(kPropertyAutoAim, profile_call(g_controller_profile_properties[2]),
                      profile_call(g_controller_profile_properties[3]), sp);
}

}  // namespace

// Constructor (controller).
GUEST_FN(f_0006f84c) {
    const u32 c = r0;
    InGameController& k = C(c);
    k.vtable = gaddr(vt_InGameController);
    k.world = k.playState = k.hudScene = 0;
    f_00081c54(c + offsetof(InGameController, touchLook), 0, 0, 0, sp);
    f_0007a688(c + offsetof(InGameController, handlers), 0, 0, 0, sp);
    f_001d3f74(c + offsetof(InGameController, promptController), 0, 0, 0, sp);

    empty(k.hudAssets, sp);
    empty(k.hudTexture0, sp);
    k.overlayFade = {0, 0, 0, 0};
    k.overlayHold = 0;
    empty(k.hudTexture1, sp);
    k.hudFade = k.hudFade2 = {0, 0, 0, 0};
    k.hudFlagA = k.hudFlagB = k.hudFlagC = 0;
    for (SharedSlot* s : {&k.hudLayout, &k.hudTexture2, &k.hudTexture3, &k.hudTexture4}) empty(*s, sp);
    k.markerSpin = {0, 0, 0, 0};
    f_000650f8(field(c, &k.markerPulse), 0, fbits(kMarkerPulseWindow), fbits(kMarkerPulseStart), sp);

    k.mode = k.modeTime = 0;
    // Mode 14 entered without a prompt ends at once towards this mode: play, not a leftover word.
    k.savedMode = ControllerMode::Play;
    k.captureMode = 0;
    k.captureFlag = 0;
    k.capturedObject = 0;
    f_001ed810(c + offsetof(InGameController, overlayWidgets), 0, 0, 0, sp);
    k.weaponButtonsFlag = 0;
    k.weaponButtons = {0, 0, 0, 0};

    f_001db1bc(c + offsetof(InGameController, tipScreen), 0, 0, 0, sp);
    f_001d10c8(c + offsetof(InGameController, objectMessageScreen), 0, 0, 0, sp);
    f_001d2a94(c + offsetof(InGameController, worldMessageScreen), 0, 0, 0, sp);
    f_001d71cc(c + offsetof(InGameController, subtitleScreen), 0, 0, 0, sp);

    k.playTime = 0;
    k.unnamed = 0;
    f_000650f8(field(c, &k.bannerFade), 0, fbits(kBannerFadeWindow), fbits(kBannerFadeStart), sp);
    k.bannerTime = 0;
    cu::wstr_empty(k.bannerText, sp);
    k.bannerQueue = {0, 0, 0, 0};
    k.subtitleRecord = k.subtitleLayout = 0;
    k.counterPanelState = COUNTER_PANEL_HIDDEN;
    k.counterPanelFade = {0, 0, 0, 0};
    k.counterValue = 0;
    k.hudPanelMask = ALL_PANELS;

    for (SharedSlot& s : k.panelState) empty(s, sp);
    for (SharedSlot* s : {&k.weaponPanelState, &k.actionPanelState, &k.confirmPanelState, &k.hudRoot})
        empty(*s, sp);
    f_001ed810(c + offsetof(InGameController, hudWidgets), 0, 0, 0, sp);
    empty(k.weaponLabel, sp);
    empty(k.actionLabel, sp);
    k.popupState = 0;
    for (SharedSlot* s : {&k.popupContent, &k.pendingPopupContent, &k.popupScreen}) empty(*s, sp);
    k.hudFlagD = 0;
    k.altHudLayout = 0;

    f_00054a18(field(c, &k.hudFade), HUD_FADE_MS, HUD_FADE_CURVE, 0, sp);
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
    f_00054a18(field(c, &k.markerSpin), ref<u32>(tuning + TUNING_MARKER_SPIN), 0, TIMER_LOOPING, sp);

    register_properties(c, sp);
    f_001c888c(lo32(f_001c97e8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    return ret(c);
}

namespace {
void release(SharedSlot& s, u32 sp) { shared_release(s.ptr, sp); }
void destroy_embedded(u32 object, u32 sp) { vcall(object, 0, 0, 0, 0, sp); }
}  // namespace

// Destructor (controller): everything the constructor and the set-up made, in reverse order.
GUEST_FN(f_0006f2a8) {
    const u32 c = r0;
    InGameController& k = C(c);
    k.vtable = gaddr(vt_InGameController);
    for (SharedSlot* s :
         {&k.popupScreen, &k.pendingPopupContent, &k.popupContent, &k.actionLabel, &k.weaponLabel})
        release(*s, sp);
    f_001ed978(c + offsetof(InGameController, hudWidgets), 0, 0, 0, sp);
    release(k.hudRoot, sp);
    for (SharedSlot* s : {&k.confirmPanelState, &k.actionPanelState, &k.weaponPanelState, &k.panelState[3],
                          &k.panelState[2], &k.panelState[1], &k.panelState[0]})
        release(*s, sp);

    ObjectVector& q = k.bannerQueue;
    for (u32 e = q.begin; e < q.end; e += sizeof(BannerEntry)) cu::wstr_free(ref<BannerEntry>(e).text, sp);
    if (q.begin) cu::global_delete(q.begin, sp);
    q = {0, 0, 0, 0};
    cu::wstr_free(k.bannerText, sp);
    k.subtitleRecord = 0;
    controller_drop_subtitle_layout(c, sp);
    f_00064e14(field(c, &k.bannerFade), 0, 0, 0, sp);

    destroy_embedded(c + offsetof(InGameController, subtitleScreen), sp);
    destroy_embedded(c + offsetof(InGameController, worldMessageScreen), sp);
    destroy_embedded(c + offsetof(InGameController, tipScreen), sp);
    destroy_embedded(c + offsetof(InGameController, objectMessageScreen), sp);

    ObjectVector& b = k.weaponButtons;
    for (u32 e = b.begin; e < b.end; e += sizeof(WeaponButtonEntry))
        release(ref<WeaponButtonEntry>(e).widget, sp);
    if (b.begin) cu::global_delete(b.begin, sp);
    b = {0, 0, 0, 0};
    f_001ed978(c + offsetof(InGameController, overlayWidgets), 0, 0, 0, sp);
    f_00064e14(field(c, &k.markerPulse), 0, 0, 0, sp);

    for (SharedSlot* s : {&k.hudTexture4, &k.hudTexture3, &k.hudTexture2, &k.hudLayout, &k.hudTexture1,
                          &k.hudTexture0, &k.hudAssets})
        release(*s, sp);
    f_001d3a58(c + offsetof(InGameController, promptController), 0, 0, 0, sp);
    f_0007ab9c(c + offsetof(InGameController, handlers), 0, 0, 0, sp);
    f_000816bc(c + offsetof(InGameController, touchLook), 0, 0, 0, sp);
    const u32 scene_object = k.hudScene;
    k.hudScene = 0;
    if (scene_object) f_0003da64(scene_object, 0, 0, 0, sp);
    return ret(c);
}

// Deleting destructor (controller).
GUEST_FN(f_0006f4c8) {
    f_0006f2a8(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// Attach (controller, world): a level starts or restarts.
GUEST_FN(f_00076434) {
    const u32 c = r0;
    InGameController& k = C(c);
    k.world = r1;
    change_mode(c, ControllerMode::Play, sp);
    k.capturedObject = 0;
    k.captureMode = Capture::None;
    const u32 look = c + offsetof(InGameController, touchLook);
    f_000816f4(look, k.world, 0, 0, sp);
    const u32 profile = lo32(f_001bb50c(0, 0, 0, 0, sp));
    f_0007d5ec(look, u32(s32(s8(lo32(f_001b8894(profile, 0, 0, 0, sp))))), 0, 0, sp);
    f_000816a0(look, lo32(f_001b8d0c(profile, 0, 0, 0, sp)) & 0xFF, 0, 0, sp);
    f_001d7984(c + offsetof(InGameController, tipScreen), 0, 0, 0, sp);
    const u32 s = lo32(f_001b7240(profile, 0, 0, 0, sp));
    const u32 scheme = s <= 1 ? 1 - s : 0;
    f_0007d358(look, scheme, 0, 0, sp);
    const u32 player = ref<GameWorld>(k.world).target.ptr.obj;
    if (player) f_001872b8(player, scheme, 0, 0, sp);
    return ret(c);
}

// Capture by an object (controller, object, value).
GUEST_FN(f_000763dc) {
    C(r0).capturedObject = r1;
    C(r0).captureMode = Capture::Object;
    reset_gesture(r0, sp);
    return ret(r0);
}

// Stores a capture mode (controller, mode).
GUEST_FN(f_00074234) {
    InGameController& k = C(r0);
    const s32 m = s32(r1);
    k.captureMode = m;
    if (m == Capture::PlayerTouch || m == Capture::Object)
        reset_gesture(r0, sp);
    else if (m == Capture::PlayerAction && k.mode == ControllerMode::WeaponSelect)
        change_mode(r0, ControllerMode::Play, sp);
    return ret(r0);
}

// Release by an object (controller, object): only the object that holds the capture.
GUEST_FN(f_0007426c) {
    InGameController& k = C(r0);
    if (k.captureMode != Capture::Object || k.capturedObject != r1) return ret(r0);
    k.capturedObject = 0;
    return f_00074234(r0, 0, 0, 0, sp);
}

// End of the player's touch capture.
GUEST_FN(f_00074290) {
    if (C(r0).captureMode != Capture::PlayerTouch) return ret(r0);
    return f_00074234(r0, 0, 0, 0, sp);
}

// End of the player's action capture.
GUEST_FN(f_000742a4) {
    if (C(r0).captureMode != Capture::PlayerAction) return ret(r0);
    return f_00074234(r0, 0, 0, 0, sp);
}

namespace {
u64 begin_action_capture(u32 c, u8 flag, u32 sp) {
    InGameController& k = C(c);
    k.captureFlag = flag;
    k.captureMode = Capture::PlayerAction;
    if (k.mode == ControllerMode::WeaponSelect) change_mode(c, ControllerMode::Play, sp);
    return ret(c);
}
}  // namespace

GUEST_FN(f_000763f0) { return begin_action_capture(r0, 1, sp); }
GUEST_FN(f_00076414) { return begin_action_capture(r0, 0, sp); }

// Begin the player's touch capture (controller, value); an open weapon panel closes with a click.
GUEST_FN(f_000764dc) {
    InGameController& k = C(r0);
    if (k.mode == ControllerMode::WeaponSelect) {
        play_click(sp);
        change_mode(r0, ControllerMode::Play, sp);
    }
    k.captureMode = Capture::PlayerTouch;
    reset_gesture(r0, sp);
    return ret(r0);
}

// Leaves the weapon panel with a click.
GUEST_FN(f_000741c0) {
    if (C(r0).mode != ControllerMode::WeaponSelect) return ret(r0);
    play_click(sp);
    change_mode(r0, ControllerMode::Play, sp);
    return ret(r0);
}

// Opens the pause menu unless a menu is already open or a holder entity has the touch.
GUEST_FN(f_000742b8) {
    InGameController& k = C(r0);
    if (controller_menu_like(k.mode)) return ret(r0);
    if (k.capturedObject) {
        const u32 type = ref<Entity>(k.capturedObject).typeId;
        if (type == TYPE_HOLDER_A || type == TYPE_HOLDER_B) return ret(r0);
    }
    const bool hud = (lo32(f_0006a110(r0, 0, 0, 0, sp)) & 0xFF) != 0;
    change_mode(r0, hud ? ControllerMode::Pause : ControllerMode::PauseReduced, sp);
    return ret(r0);
}
