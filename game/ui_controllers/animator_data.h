// Data of the screen animators shared by the animator units and their tests: the constants of the
// easing curve of staggered lists, and the view of the element list that the list animators keep
// right after the base members.
#pragma once

#include "guest.h"

namespace animdata {

// Easing of staggered rows: inside the open window (kEaseLow, kEaseHigh) the progress is scaled
// by kEaseInside, elsewhere (and for NaN) by kEaseOutside.
constexpr float kEaseLow = 0.0f;
constexpr float kEaseHigh = 1.0f;
constexpr float kEaseInside = 1.0f;
constexpr float kEaseOutside = 1.0f;

}  // namespace animdata

// Begin, end and capacity end of a list of 12-byte shared element slots.
struct ElementListView {
    u32 begin;
    u32 end;
    u32 cap_end;
};
static_assert(sizeof(ElementListView) == 12);

// The easing curve of the staggered lists (the function behind their easing slot).
float stagger_ease(float x);

namespace animdata {

// Ends of the opacity range.
constexpr float kOpaque = 1.0f;  // U
constexpr float kClear = 0.0f;   // Z
// The distances below are shifts of layout points: shares of the parent's width (first offsets)
// or height (second offsets).
// Slide list: the distance its containers travel along their second offset.
constexpr float kListDistance = 0.1f;
// Sliding pair: the distances of the two containers, and the part of the leaving phase in which
// the list fades out.
constexpr float kPairFirstDistance = -0.1f;
constexpr float kPairSecondDistance = 0.1f;
constexpr float kFadeOutPart = 0.25f;  // F
// Panels: first offsets of the two sliding entries when in (C) and when out (C0/A, C1/B), the
// second panel's (C2, C3), the glow ramps and the extra element's and slider's distances.
constexpr float kPanelIn = 0.0f;
constexpr float kPanelOutFirst = -0.2f;
constexpr float kPanelOutSecond = 0.2f;
constexpr float kPanel2OutFirst = -0.3f;
constexpr float kPanel2OutSecond = 0.3f;
constexpr float kGlowLeaveSlope = -1.0f;  // G: the glow falls with the leaving progress
constexpr float kGlowEnterStart = 0.5f;   // H: the glow starts rising half way in
constexpr float kGlowEnterSpan = 0.5f;    // K
constexpr float kGlowLow = 0.0f;          // Z2
constexpr float kGlowHigh = 1.0f;         // L
constexpr float kExtraDistance = 0.1f;    // E
constexpr float kSliderDistance = 0.15f;  // S

// Clamp of an opacity ramp: Z at or below 0, the value below U, else U (NaN included).
inline float clamp_unit(float v) {
    if (v <= 0.0f) return kClear;
    if (v < kOpaque) return v;
    return kOpaque;
}

// Progress of a phase: timer / duration, with a zero duration counted as finished.
inline float progress(s32 timer, s32 duration) {
    if (duration == 0) return 1.0f;
    return float(timer) / float(duration);
}

}  // namespace animdata

namespace animdata {

// Page transition: the parts of its duration given to the sliding pair (P1) and the staggered
// list (P2), the part in which the page entries move (P3) and where that part starts when
// entering (-P4); the entries' travel (Q = E = E2) and the ramp's top (W). The pair and the list
// run one after the other and share the duration, so a page is whole when its transition ends
// (and its screen takes touches): a list that ran past the end would stay part faded.
constexpr float kPagePairPart = 0.5f;
constexpr float kPageStaggerPart = 0.5f;
constexpr float kPageMovePart = 0.5f;
constexpr float kPageMoveStart = -0.5f;
constexpr float kPageTravel = 0.1f;
constexpr float kPageRampTop = 1.0f;
// Staggered list: the top of the opacity range (M), the header's rise per millisecond (R), the
// window start offset (S0), the header opacity at a crossed window end (HM), on entering (H0/H1
// for state 0/1) and at the end (HE0/HE1), and the visual elements' start values (V0/V1).
constexpr float kStaggerTop = 1.0f;
constexpr float kHeaderRise = 0.004f;
constexpr float kWindowStart = 0.0f;
constexpr float kHeaderAtWindowEnd = 1.0f;
constexpr float kHeaderEnterIn = 0.0f;
constexpr float kHeaderEnterOut = 1.0f;
constexpr float kHeaderEndIn = 1.0f;
constexpr float kHeaderEndOut = 0.0f;
constexpr float kVisualStartIn = 0.0f;
constexpr float kVisualStartOut = 1.0f;
// The header opacity a new staggered list starts with.
constexpr float kHeaderInitial = 0.0f;

}  // namespace animdata
