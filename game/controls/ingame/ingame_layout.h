// The in-game controller (5184 bytes, embedded in the play state at +608): controller mode,
// touch capture, the HUD's textures, timers, panels, screens, banner and subtitle state, the
// touch-look part and the input handler chain. Only the offsets that other code reads are fixed
// by them (+4, +8, +16, +252, +456, +496, +664, +676, +684, +688, +836, +972, +3532, +3660, +4020,
// +4148, +4484, +4720, +4912, +4924, +4960 and the size); the rest follow in declaration order.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// Sizes of the embedded parts owned by other units.
constexpr u32 TOUCH_LOOK_SIZE = 236;    // the play screen's touch controls
constexpr u32 HANDLER_CHAIN_SIZE = 36;  // ordered input handlers
constexpr u32 PROMPT_CONTROLLER_SIZE = 164;
constexpr u32 WIDGET_PANEL_SIZE = 128;
constexpr u32 TIP_SCREEN_SIZE = 2696;
constexpr u32 OBJECT_MESSAGE_SCREEN_SIZE = 488;
constexpr u32 WORLD_MESSAGE_SCREEN_SIZE = 464;
constexpr u32 SUBTITLE_SCREEN_SIZE = 180;
// The activity (state) word of each message screen, from the screen's start.
constexpr u32 TIP_SCREEN_ACTIVITY = 136;
constexpr u32 MESSAGE_SCREEN_STATE = 128;

// One weapon-slot button: a widget and one word.
struct WeaponButtonEntry {
    SharedSlot widget;
    u32 word;
};
static_assert(sizeof(WeaponButtonEntry) == 16);

// One text waiting for the banner and the milliseconds it has left.
struct BannerEntry {
    WString text;
    s32 remaining;
};
static_assert(sizeof(BannerEntry) == 24);

struct Anchor {
    float v[4];
};

struct InGameController {
    u32 vtable;
    u32 world;      // GameWorld, not owned
    u32 playState;  // owner; screen width +4, height +8
    u32 hudScene;   // intrusively counted scene object
    u8 touchLook[TOUCH_LOOK_SIZE];
    u8 handlers[HANDLER_CHAIN_SIZE];
    float fadeLevel;
    u8 promptController[PROMPT_CONTROLLER_SIZE];
    SharedSlot hudAssets;  // also the draw context of UI drawing
    SharedSlot hudTexture0;
    TimeCounter overlayFade;
    u8 overlayHold;
    u8 pad0[3];
    SharedSlot hudTexture1;
    TimeCounter hudFade;
    TimeCounter hudFade2;
    u8 hudFlagA, hudFlagB, hudFlagC;
    u8 pad1;
    SharedSlot hudLayout;
    SharedSlot hudTexture2, hudTexture3, hudTexture4;
    TimeCounter markerSpin;
    FixedStepTicker markerPulse;
    s32 mode;
    s32 modeTime;
    s32 savedMode;
    s32 captureMode;
    u8 captureFlag;
    u8 pad2[3];
    u32 capturedObject;
    u8 overlayWidgets[WIDGET_PANEL_SIZE];
    u8 weaponButtonsFlag;
    u8 pad3[3];
    ObjectVector weaponButtons;  // WeaponButtonEntry
    u8 tipScreen[TIP_SCREEN_SIZE];
    u8 objectMessageScreen[OBJECT_MESSAGE_SCREEN_SIZE];
    u8 worldMessageScreen[WORLD_MESSAGE_SCREEN_SIZE];
    u8 subtitleScreen[SUBTITLE_SCREEN_SIZE];
    s32 playTime;
    u8 unnamed;
    u8 pad4[3];
    Anchor buttonAnchor0, buttonAnchor1, buttonAnchor2;
    FixedStepTicker bannerFade;
    s32 bannerTime;
    WString bannerText;
    ObjectVector bannerQueue;  // BannerEntry
    u32 subtitleRecord;
    u32 subtitleLayout;
    u32 subtitleGlyphBegin, subtitleGlyphEnd;
    s32 subtitleCountdown, subtitleChunkTime;
    s32 counterPanelState;  // 4 = hidden
    TimeCounter counterPanelFade;
    s32 counterValue;
    u32 hudPanelMask;
    SharedSlot panelState[4];
    SharedSlot weaponPanelState, actionPanelState, confirmPanelState;
    SharedSlot hudRoot;
    u8 hudWidgets[WIDGET_PANEL_SIZE];
    SharedSlot weaponLabel, actionLabel;
    s32 popupState;
    SharedSlot popupContent, pendingPopupContent;
    s32 popupReturnMode;
    SharedSlot popupScreen;
    float settingsVolumeA, settingsVolumeB;
    u8 settingsFlag1, settingsFlag2, settingsFlag3;
    u8 pad5;
    s32 settingsValue1, settingsValue2, settingsValue3;
    u8 settingsFlag4, settingsFlag5;
    u8 hudFlagD;
    u8 altHudLayout;
};
static_assert(offsetof(InGameController, world) == 4 && offsetof(InGameController, playState) == 8);
static_assert(offsetof(InGameController, hudScene) == 12 && offsetof(InGameController, touchLook) == 16);
static_assert(offsetof(InGameController, handlers) == 252 &&
              offsetof(InGameController, promptController) == 292);
static_assert(offsetof(InGameController, hudAssets) == 456 && offsetof(InGameController, overlayHold) == 496);
static_assert(offsetof(InGameController, markerPulse) == 612 && offsetof(InGameController, mode) == 664);
static_assert(offsetof(InGameController, captureMode) == 676 &&
              offsetof(InGameController, capturedObject) == 684);
static_assert(offsetof(InGameController, overlayWidgets) == 688 &&
              offsetof(InGameController, tipScreen) == 836);
static_assert(offsetof(InGameController, objectMessageScreen) == 3532);
static_assert(offsetof(InGameController, worldMessageScreen) == 4020);
static_assert(offsetof(InGameController, subtitleScreen) == 4484);
static_assert(offsetof(InGameController, bannerFade) == 4720);
static_assert(offsetof(InGameController, weaponPanelState) == 4912);
static_assert(offsetof(InGameController, actionPanelState) == 4924);
static_assert(offsetof(InGameController, hudWidgets) == 4960);
static_assert(sizeof(InGameController) == 5184);

// Controller modes; 2 to 14 are modal (the play state does not step the world).
namespace ControllerMode {
enum : s32 {
    Play = 0,
    WeaponSelect = 1,
    Pause = 2,
    PauseReduced = 3,
    SubScreen = 4,
    Settings = 5,
    Leaving = 6,
    ConfirmPanel = 7,
    ActionA = 8,
    ActionB = 9,
    ActionC = 10,
    ConfirmA = 11,
    ConfirmB = 12,
    ConfirmC = 13,
    Prompt = 14,
};
}

// Touch capture states.
namespace Capture {
enum : s32 { None = 0, PlayerTouch = 1, Object = 2, PlayerAction = 3 };
}

// The HUD widget of that name in the controller's widget table (not counted), or 0.
u32 controller_hud_widget(u32 controller, const char16_t* name, u32 sp);

// A callback holder that calls `function` (a code address) on the controller, with no arguments
// of its own; empty when its record cannot be allocated.
CallbackHolder controller_bound_call(u32 controller, u32 function, u32 sp);

// Rebuilds a widget panel of the controller from a layout root (address of its shared
// reference): laid out for the play view, drawn from the HUD's assets, each new widget handed to
// the controller's widget set-up.
void controller_fill_widgets(u32 controller, u32 panel, u32 root, u32 sp);

// Frees the controller's cached subtitle text layout (its lines and their glyph lists), if any.
void controller_drop_subtitle_layout(u32 controller, u32 sp);
inline bool controller_modal(s32 mode) { return mode >= 2 && mode <= 14; }
// The menu-like modes: modal modes other than 6 and 8 to 10.
inline bool controller_menu_like(s32 mode) {
    switch (mode) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
        case 11:
        case 12:
        case 13:
        case 14:
            return true;
        default:
            return false;
    }
}

extern u32 vt_InGameController[];

// Input event records: every one starts with its class word and its kind.
constexpr s32 EVENT_TAP = 1001, EVENT_ACTION = 1008, EVENT_NAMED = 1009;

struct TapEventRecord {
    u32 vtable;
    s32 kind;  // 1001
    s32 x, y;
    u32 value;
    u32 trailing;
};
static_assert(sizeof(TapEventRecord) == 24);

struct NamedEventRecord {
    u32 vtable;
    s32 kind;  // 1009
    WString name;
    u32 trailing;
};
static_assert(sizeof(NamedEventRecord) == 32);

struct ActionEventRecord {
    u32 vtable;
    s32 kind;  // 1008
    s32 action;
    u32 trailing;
};
static_assert(sizeof(ActionEventRecord) == 16);

extern u32 vt_TapEventRecord[];
extern u32 vt_NamedEventRecord[];
extern u32 vt_ActionEventRecord[];
extern const char16_t kTapTextTemplate[];

// A mesh's frame animation over a grid texture (48 bytes, a plain member of its owner).
struct FlipbookAnimator {
    u32 appearance;  // the mesh's private Appearance copy, or 0
    u32 mesh;
    s32 frameCount;
    s32 frameTime;  // ms per frame
    s32 loopFrame;
    s32 columns, rows;
    float cellU, cellV;
    u8 playing;
    u8 pad[3];
    s32 accumulator;  // -1 holds the animation still
    s32 frame;
};
static_assert(sizeof(FlipbookAnimator) == 48 && offsetof(FlipbookAnimator, cellU) == 28 &&
              offsetof(FlipbookAnimator, playing) == 36 && offsetof(FlipbookAnimator, frame) == 44);
