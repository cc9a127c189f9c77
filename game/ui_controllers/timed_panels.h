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

// The two timed panels fill the in-game controller's rooms for its object message screen (488
// bytes) and its world message screen (464): element references of 12 bytes, tracks of 60.
struct TimedPanelA {
    Screen screen;          // +0
    s32 state;              // +128
    s32 shownTime;          // +132
    SharedSlot layout;      // +136
    SharedSlot statics[2];  // +148
    u8 updated;             // +172
    SharedSlot boxes[2];    // +176 C1 (E3, E4), C2 (E1, E2)
    SharedSlot items[4];    // +200 E1 to E4
    HintTrack tracks[4];    // +248
};
static_assert(offsetof(TimedPanelA, layout) == 136 && offsetof(TimedPanelA, statics) == 148 &&
              offsetof(TimedPanelA, updated) == 172 && offsetof(TimedPanelA, boxes) == 176 &&
              offsetof(TimedPanelA, items) == 200 && offsetof(TimedPanelA, tracks) == 248 &&
              sizeof(TimedPanelA) == 488);

struct TimedPanelB {
    Screen screen;          // +0
    s32 state;              // +128
    s32 shownTime;          // +132
    SharedSlot layout;      // +136
    SharedSlot statics[1];  // +148
    u8 updated;             // +160
    SharedSlot boxes[1];    // +164
    SharedSlot items[4];    // +176
    HintTrack tracks[4];    // +224
};
static_assert(offsetof(TimedPanelB, layout) == 136 && offsetof(TimedPanelB, updated) == 160 &&
              offsetof(TimedPanelB, boxes) == 164 && offsetof(TimedPanelB, items) == 176 &&
              offsetof(TimedPanelB, tracks) == 224 && sizeof(TimedPanelB) == 464);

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
