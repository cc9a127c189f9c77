// Layouts of the small animation and timing objects that the game objects embed: the fixed-step
// ticker with interpolation, the time counter and the model holder (a model node with its
// animation definition and player). Their operations live in game/camera/timing/ and
// game/camera/resources/.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// A smoothing filter stepped every 30 time units: feedforward taps b over the last N inputs,
// feedback taps a over the last M outputs, and the interpolation between its last two outputs.
// The four arrays are count-prefixed blocks of the default allocator (the word before the first
// element holds the count); they exist for the kinds 0 to 2 only.
struct FixedStepTicker {
    s32 kind;  // 0 windowed average, 1 low-pass, 2 high-pass
    u32 feedback;
    u32 feedforward;
    u32 inputRing;
    u32 outputRing;
    s32 N;  // feedforward taps; -1 before set-up
    s32 M;  // feedback taps; -1 before set-up
    s32 inputPos;
    s32 outputPos;
    float previous;
    float current;
    s32 accumulator;  // time units not yet consumed by steps
    float input;
};
static_assert(sizeof(FixedStepTicker) == 52);
static_assert(offsetof(FixedStepTicker, previous) == 36 && offsetof(FixedStepTicker, input) == 48);

// The timed counter: integer time counted up to a duration, once or looping, read through an
// easing curve of the counter family.
struct TimeCounter {
    s32 elapsed;
    s32 duration;
    u32 flags;  // TIMER_RUNNING, TIMER_LOOPING, TIMER_HOLD
    s32 curve;
};
static_assert(sizeof(TimeCounter) == 16);
using TimedCounter = TimeCounter;

constexpr u32 TIMER_RUNNING = 1;
constexpr u32 TIMER_LOOPING = 2;
constexpr u32 TIMER_HOLD = 4;  // a non-looping counter counts on past its duration

// The scene holder by which a game object owns one model: its own group node, the model's
// animation definition and player, the model name and the pooled copy in use.
struct ModelHolder {
    u32 vtable;
    u32 flags;              // ModelLoadFlags of the current model; 0 when empty
    u32 node;               // counted Group; the loaded model is its only child
    SharedSlot definition;  // AnimationDefinition
    SharedSlot player;      // AnimationPlayer
    WString name;           // model name of the last successful load
    SharedSlot instance;    // pooled ModelInstance in use
};
static_assert(sizeof(ModelHolder) == 68);
static_assert(offsetof(ModelHolder, node) == 8 && offsetof(ModelHolder, definition) == 12);
static_assert(offsetof(ModelHolder, player) == 24 && offsetof(ModelHolder, name) == 36);
static_assert(offsetof(ModelHolder, instance) == 56);
using SceneHolder = ModelHolder;
