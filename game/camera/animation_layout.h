// Layouts of the small animation and timing objects that the game objects embed: the fixed-step
// ticker with interpolation, the time counter and the model holder (a model node with its
// animation player). Only their sizes and the words other families read are fixed here; their
// operations own the rest.
#pragma once

#include <cstddef>

#include "guest.h"

struct FixedStepTicker {
    u32 words[13];
};
static_assert(sizeof(FixedStepTicker) == 52);

struct TimeCounter {
    u32 words[4];
};
static_assert(sizeof(TimeCounter) == 16);

struct ModelHolder {
    u32 vtable;
    u32 word1;
    u32 node;  // the model's scene node
    u32 words3to5[3];
    u32 animationPlayer;
    u32 rest[10];
};
static_assert(sizeof(ModelHolder) == 68);
static_assert(offsetof(ModelHolder, node) == 8 && offsetof(ModelHolder, animationPlayer) == 24);
