// The two timed HUD panels: screens that show texts from the text table for a while, with a
// 400 ms appear and a 500 ms hide animation on four tracks. Panel A has two static elements, two
// texts and two containers; panel B one of each. Their layouts, the names inside them and the
// values of their animations; the stand-in asset pack writes the panel layouts with these names.
#pragma once

#include <cstddef>

#include "game/ui_controllers/hint_panel.h"

namespace TimedState {
enum : s32 { Idle = 0, Appearing = 1, Shown = 2, Hiding = 3 };
}

struct TimedPanelA {
    Screen screen;         // +0
    s32 state;             // +128
    s32 shownTime;         // +132
    SharedPtr layout;      // +136
    SharedPtr statics[2];  // +144
    u8 updated;            // +160
    SharedPtr boxes[2];    // +164 C1 (E3, E4), C2 (E1, E2)
    SharedPtr items[4];    // +180 E1 to E4
    HintTrack tracks[4];   // +212
};
static_assert(offsetof(TimedPanelA, layout) == 136 && offsetof(TimedPanelA, updated) == 160 &&
              offsetof(TimedPanelA, boxes) == 164 && offsetof(TimedPanelA, items) == 180 &&
              offsetof(TimedPanelA, tracks) == 212 && sizeof(TimedPanelA) == 436);

struct TimedPanelB {
    Screen screen;         // +0
    s32 state;             // +128
    s32 shownTime;         // +132
    SharedPtr layout;      // +136
    SharedPtr statics[1];  // +144
    u8 updated;            // +152
    SharedPtr boxes[1];    // +156
    SharedPtr items[4];    // +164
    HintTrack tracks[4];   // +196
};
static_assert(offsetof(TimedPanelB, updated) == 152 && offsetof(TimedPanelB, boxes) == 156 &&
              offsetof(TimedPanelB, items) == 164 && offsetof(TimedPanelB, tracks) == 196 &&
              sizeof(TimedPanelB) == 420);

extern u32 vt_TimedPanelA[];
extern u32 vt_TimedPanelB[];

namespace timed {

inline constexpr char16_t kLayoutA[] = u"hud_message_object";
inline constexpr char16_t kLayoutB[] = u"hud_message_world";
inline constexpr const char16_t* kStatics[2] = {u"static_1", u"static_2"};
inline constexpr const char16_t* kTexts[2] = {u"text_1", u"text_2"};
// A: C1 holds E3 and E4, C2 holds E1 and E2; B's one container holds all four.
inline constexpr const char16_t* kBoxes[2] = {u"box_1", u"box_2"};
inline constexpr const char16_t* kItems[4] = {u"item_1", u"item_2", u"item_3", u"item_4"};

inline constexpr s32 kAppearMs = 400, kAppearMidMs = 200;
inline constexpr s32 kHideMs = 500, kHideHoldMs = 300;
inline constexpr u32 kDisplayWordA = 982, kDisplayWordB = 983;

// The values of one panel's animation.
struct Values {
    float p1, p2, p3, p4, r, v;  // appear keys
    float h0, h1, h2, h3;        // hide keys
};
inline constexpr Values kValuesA = {-240.0f, 16.0f, 240.0f, -16.0f, 0.0f, 1.0f, 0.0f, -240.0f, 240.0f, 1.0f};
inline constexpr Values kValuesB = {-240.0f, 0.0f, 240.0f, 0.0f, 0.0f, 1.0f, 0.0f, -240.0f, 240.0f, 1.0f};
inline constexpr float kTrackStart = 0.0f;
inline constexpr float kStaticShown = 1.0f, kStaticAnimating = 0.0f;
// Draw: A's E1 and E2 layout words (the first is 0), and the fifth transform value of E3 and E4.
inline constexpr float kDrawWordE1 = 0.0f, kDrawWordE2 = 0.0f;
inline constexpr float kDrawScale = 1.0f;

}  // namespace timed
