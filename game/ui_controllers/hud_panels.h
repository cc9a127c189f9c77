// The HUD overlays of the in-game controller: the banner screen (a fixed layout whose one text
// element fades in and out), the opacity fade they share and the names and fade values of the
// banner's layout. The stand-in asset pack writes the banner layout with these names.
#pragma once

#include <cstddef>

#include "game/ui_controllers/screen_layout.h"

// A float moved from `from` to `to` over `duration` ms along `curve` (0 linear).
struct FadeTween {
    u32 vtable;
    s32 curve;
    s32 elapsed;
    s32 duration;
    float from;
    float to;
};
static_assert(sizeof(FadeTween) == 24);

// Restarts a fade from its start: linear, from `from` to `to` over `duration` ms.
inline void start_fade(FadeTween& f, float from, float to, s32 duration) {
    f.from = from;
    f.to = to;
    f.duration = duration;
    f.curve = 0;
    f.elapsed = 0;
}

// Banner states.
namespace BannerState {
enum : s32 { Hidden = 0, FadingIn = 1, Shown = 2, FadingOut = 3 };
}

// The banner fills the in-game controller's 180 bytes for its subtitle screen.
struct BannerScreen {
    Screen screen;    // +0
    s32 state;        // +128
    SharedSlot root;  // +132 the banner's element list
    SharedSlot text;  // +144 its text element, empty when missing
    FadeTween fade;   // +156
};
static_assert(offsetof(BannerScreen, state) == 128 && offsetof(BannerScreen, root) == 132 &&
              offsetof(BannerScreen, text) == 144 && offsetof(BannerScreen, fade) == 156);
static_assert(sizeof(BannerScreen) == 180);

namespace banner {

inline constexpr char16_t kLayout[] = u"hud_banner";
inline constexpr char16_t kTextElement[] = u"text_banner";
// The text the banner shows until the controller draws its own over it.
inline constexpr char16_t kText[] = u" ";

inline constexpr float kRestOpacity = 0.0f;  // both ends of a new banner's fade
inline constexpr float kInFrom = 0.0f;       // f1
inline constexpr float kInTo = 1.0f;         // f2
inline constexpr float kOutFrom = 1.0f;      // f3
inline constexpr float kOutTo = 0.0f;        // f4
inline constexpr s32 kInMs = 200;
inline constexpr s32 kOutMs = 300;

}  // namespace banner

extern u32 vt_BannerScreen[];
// The table of a plain float tween (its value at a progress).
extern u32 vt_FloatTween[];
