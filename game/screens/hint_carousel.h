// The hint carousel (108 bytes): one localised hint at a time in a rectangle of the loading
// screen; swipes slide the current hint out to one side and the next one in from the other.
#pragma once

#include <cstddef>

#include "game/controls/controls_layout.h"
#include "game/core/sync_types.h"
#include "guest.h"

constexpr u32 HINT_CAROUSEL_SIZE = 108;

// Slide phases.
enum : s32 {
    HINT_ENTERING_FROM_RIGHT = 0,
    HINT_ENTERING_FROM_LEFT = 1,
    HINT_AT_REST = 2,
    HINT_LEAVING_TO_RIGHT = 3,
    HINT_LEAVING_TO_LEFT = 4,
};

struct HintCarousel {
    u32 vtable;
    SharedSlot font;                  // +4
    u32 keysBegin, keysEnd, keysCap;  // +16 WString elements, global heap storage
    u32 unused28;
    s32 index;                // +32 current hint
    s32 phase;                // +36
    float offset;             // +40 horizontal offset of the text from its rest position
    s32 x, y, width, height;  // +44 the rectangle; the width is also the slide distance
    u32 alignment[2];         // +60
    HandlerChain chain;       // +68 swipe recognisers and touch tracker
    u8 latch;                 // +104 a swipe was recognised since the last press
    u8 pad[3];
};
static_assert(offsetof(HintCarousel, keysBegin) == 16 && offsetof(HintCarousel, index) == 32 &&
              offsetof(HintCarousel, x) == 44 && offsetof(HintCarousel, alignment) == 60 &&
              offsetof(HintCarousel, chain) == 68 && offsetof(HintCarousel, latch) == 104 &&
              sizeof(HintCarousel) == HINT_CAROUSEL_SIZE);

// Texts of the carousel shared with the writers of the stand-in assets: the hint key format
// (one number, counting from 1) and the language tag that takes the smaller font.
extern const char16_t kHintKeyFormat[];
extern const char16_t kHintSmallFontLanguage[];
extern u32 vt_HintCarousel[];
// Slide speeds in pixels per millisecond (left is negative) and the rest offset.
constexpr float kHintLeftRate = -1.0f;
constexpr float kHintRightRate = 1.0f;
constexpr float kHintRestOffset = 0.0f;
constexpr u32 TUNING_HINT_COUNT = 979;
