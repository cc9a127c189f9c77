// The game's simplest random numbers: a linear congruential generator reduced to a range, its
// seeding, and a multiplicative generator that yields a double. The state word is the caller's.
#include "guest.h"
#include "protos.h"

namespace {
constexpr u32 LCG_MULTIPLIER = 1103515245u;
constexpr u32 LCG_INCREMENT = 12345u;
constexpr u32 LCG_DEFAULT_SEED = 1u;
constexpr u32 MUL_MULTIPLIER = 69069u;
// Maps the signed 32-bit state onto (0, 1).
constexpr float MUL_SCALE = 2.3283064e-10f;  // 2^-32
constexpr double MUL_OFFSET = 0.5;

u32 processor_time(u32 sp) { return lo32(imp_clock(0, 0, 0, 0, sp)); }
}  // namespace

// Linear step (address of the state, n): a value in [0, n), with n in r1.
GUEST_FN(f_0028fc70) {
    u32& state = ref<u32>(r0);
    const u64 p = u64(state) * LCG_MULTIPLIER + LCG_INCREMENT;
    state = u32(p);
    const u32 output = u32(p >> 16);
    return ret(u32((u64(output) * r1) >> 32), r1);
}

// Seeding (address of the state, seed): -1 takes the processor time, 0 the default seed.
GUEST_FN(f_0028fcac) {
    const u32 seed = r1 == 0xFFFFFFFFu ? processor_time(sp) : r1 == 0 ? LCG_DEFAULT_SEED : r1;
    ref<u32>(r0) = seed;
    return ret(seed);
}

// Multiplicative step (address of the state): a double; a state of 0 is first taken from the
// processor time.
GUEST_FN(f_0028fce0) {
    u32& state = ref<u32>(r0);
    if (state == 0) state = processor_time(sp);
    state *= MUL_MULTIPLIER;
    return retd(double(float(s32(state)) * MUL_SCALE) + MUL_OFFSET);
}
