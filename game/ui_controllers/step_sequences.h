// Step sequences: named timelines of named steps (the HUD reads the current step's name while a
// sequence runs), kept in one registry that a data document fills at start-up, plus a built-in
// sequence. The document's keys and the built-in names; the stand-in asset pack writes its
// sequence document with these keys.
#pragma once

#include <cstddef>

#include "game/ui_toolkit/elements/ui_element_layout.h"

struct StepSequence {
    u8 finished;       // +0
    s32 index;         // +4
    s32 remaining;     // +8 ms left in the current step
    s32 total;         // +12
    u32 names[3];      // +16 WString vector {begin, end, capacity end}
    u32 durations[3];  // +28 s32 vector
};
static_assert(offsetof(StepSequence, names) == 16 && offsetof(StepSequence, durations) == 28 &&
              sizeof(StepSequence) == 40);

// A node of the registry's map: the name, the sequence, the next node of the bucket.
struct StepSequenceNode {
    WString key;
    StepSequence sequence;  // +20
    u32 next;               // +60
};
static_assert(offsetof(StepSequenceNode, sequence) == 20 && offsetof(StepSequenceNode, next) == 60 &&
              sizeof(StepSequenceNode) == 64);

namespace steps {

inline constexpr char16_t kListKey[] = u"sequences";     // K1
inline constexpr char16_t kNameKey[] = u"name";          // K2
inline constexpr char16_t kStepsKey[] = u"steps";        // K3
inline constexpr char16_t kStepNameKey[] = u"text";      // K4
inline constexpr char16_t kDurationKey[] = u"duration";  // K5
inline constexpr char16_t kBuiltIn[] = u"intro";         // B0
inline constexpr char16_t kBuiltInStep1[] = u"caption.intro_1";
inline constexpr char16_t kBuiltInStep2[] = u"caption.intro_2";
inline constexpr s32 kBuiltInMs1 = 6800, kBuiltInMs2 = 3000;
inline constexpr u32 kSoundPadWord = 975;  // tuning word added to sound-derived durations

inline constexpr u32 kHashBasis = 2166136261u;
inline constexpr u32 kHashPrime = 16777619u;

}  // namespace steps
