// The value pair of the in-game controls that the front end sets up: a float value and a word.
#include "guest.h"
#include "protos.h"

namespace {
constexpr float kPairStartValue = 1.0f;  // the pair's first word when set up
}  // namespace

// Sets up a pair (pair): word 0 := the start value, word 1 := 0.
GUEST_FN(f_000655a0) {
    ref<float>(r0) = kPairStartValue;
    ref<u32>(r0 + 4) = 0;
    return ret(r0);
}
