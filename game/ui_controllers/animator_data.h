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
