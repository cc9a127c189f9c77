// The front-end menu state (924 bytes over the fade state): page and phase, the 3D scene holder,
// the screen and the pop-up layer, the page layouts and transition panels, the online ticker and
// featured lists. The offsets are shared by the units of the front end.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/screens/front_end_names.h"
#include "game/system/text/wstring.h"
#include "guest.h"

namespace FrontEnd {
enum : u32 {
    Size = 924,
    Listener = 68,  // the clip-event listener interface's table
    CreatorWord = 72,
    Page = 76,
    PageTime = 80,
    Scene = 84,  // SceneHolder: World +88, Camera +92, Background +96, SceneModel +100
    SceneCamera = 92,
    SceneBackground = 96,
    SceneModel = 100,
    SceneRoot = 108,
    ScenePlayer = 124,
    Objects = 168,  // vector of counted scene objects
    SceneTime = 184,
    Screen = 188,  // ScreenView
    Node = 316,
    Phase = 320,
    PhaseTime = 324,
    Transition = 328,
    Spare340 = 340,
    CurrentLayout = 352,
    PendingLayout = 364,
    OverlayOn = 376,
    OverlayAlpha = 380,
    OverlayColour = 384,
    Indicator = 388,
    Text400 = 400,
    Text420 = 420,
    IndicatorState = 440,
    Slot = 444,
    StartGame = 448,
    Object = 452,
    Text472 = 472,
    Word508 = 508,
    ListModel = 512,
    ListChoice = 516,
    Popups = 520,  // ScreenController; its requested kind at +648
    PopupKind = 648,
    Word684 = 684,
    TickerChanged = 688,
    TickerHasItems = 689,
    TickerIndex = 692,
    Ticker = 696,
    BannerPhase = 712,
    BannerTime = 716,
    FeaturedChanged = 720,
    FeaturedHasItems = 721,
    BannerRect = 724,
    Word740 = 740,
    Word744 = 744,
    BannerCounter = 748,
    FeaturedImage = 764,
    Featured = 768,
    Email = 784,
    Password = 804,
    Word824 = 824,
    Word828 = 828,
    AccountWidgetA = 832,
    AccountWidgetB = 844,
    CallbackFlag = 856,
    Refs = 868,  // four 12-byte shared-reference slots
    Word916 = 916,
    Word920 = 920,
};
}

constexpr u32 SCENE_HOLDER_SIZE = 84;
constexpr u32 LIST_MODEL_SIZE = 20;

struct TickerItem {
    s32 id;
    WString a, link, text, d;  // +4, +24 (a touch reports the item when set), +44 shown, +64
};
static_assert(offsetof(TickerItem, text) == 44 && sizeof(TickerItem) == 84);

struct FeaturedItem {
    s32 id;
    WString a, link;  // +4, +24
    u32 image;        // +44 counted image
    s32 word48, word52;
    WString e;  // +56
};
static_assert(offsetof(FeaturedItem, image) == 44 && offsetof(FeaturedItem, e) == 56 &&
              sizeof(FeaturedItem) == 76);

extern u32 vt_FrontEndMenuState[];
extern u32 vt_FrontEndClipListener[];
extern const char16_t kFrontEndStateName[];

namespace FrontEnd {
// Sets the caption of the state's current page again from the page's title key, in the language
// the text table holds now (front_end_transitions.cpp).
void retitle_page(u32 state, u32 sp);
}  // namespace FrontEnd
