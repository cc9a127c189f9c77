// The scene engine's counted random generator: a 48-bit linear congruential state (multiplier
// 0x5DEECE66D, addend 11) giving floats in [0, 1) from the top 24 bits of the state.
#include "game/scene/scene_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_RandomGenerator, f_0036f4b8, f_0036f548, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394);

namespace {
constexpr u32 MULTIPLIER_LOW = 0xDEECE66Du;  // low word; the high part is 5
constexpr float RESULT_SCALE = 1.0f / 16777216.0f;
}  // namespace

// next float (generator)
GUEST_FN(f_0036f440) {
    auto& g = ref<RandomGenerator>(r0);
    const u64 low_product = u64(g.state_low) * MULTIPLIER_LOW;
    const u64 low_sum = (low_product & 0xFFFFFFFFu) + 11;
    const u32 new_low = u32(low_sum);
    const u32 carry = u32(low_sum >> 32);
    const u32 new_high =
        (g.state_high * MULTIPLIER_LOW + 5 * g.state_low + u32(low_product >> 32) + carry) & 0xFFFFu;
    const u32 bits = (new_high << 8) | (new_low >> 24);
    g.state_low = new_low;
    g.state_high = new_high;
    return retf(float(s32(bits)) * RESULT_SCALE);
}

// destroy and its freeing variant
GUEST_FN(f_0036f4b8) {
    ref<RandomGenerator>(r0).vtable = gaddr(vt_RandomGenerator);
    return f_0036f3c0(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0036f548) {
    f_0036f4b8(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
