// A ragdoll part record: its initial values and the test whether a body belongs to it.
#include "game/behaviour/ragdoll_layout.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "protos.h"

namespace {

// A new part takes hits with full weight.
constexpr float kWeight = 1.0f;
constexpr float kFactor = 0.5f;
// Tuning byte copied into each new part.
constexpr u32 kTuningPartFlag = 3765;

}  // namespace

// Constructor (part) -> part.
GUEST_FN(f_0011293c) {
    RagdollPart& p = ref<RagdollPart>(r0);
    p.weight = kWeight;
    p.factor = kFactor;
    p.weightAgain = kWeight;
    p.active = 1;
    p.tuningFlag = ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + kTuningPartFlag);
    for (u32& b : p.bodies) b = 0;
    p.bodyCount = 0;
    for (u32& w : p.words) w = 0;
    p.word52 = 0;
    p.nameA = WString{};
    cu::wstr_empty(p.nameA, sp);
    p.nameB = WString{};
    cu::wstr_empty(p.nameB, sp);
    return ret(r0);
}

// Membership (part, body) -> 1 when the body is one of the part's first `bodyCount` entries.
GUEST_FN(f_001128f0) {
    const RagdollPart& p = ref<RagdollPart>(r0);
    for (s32 i = 0; i < p.bodyCount && i < 4; i++)
        if (p.bodies[i] == r1) return ret(1);
    return ret(0);
}
