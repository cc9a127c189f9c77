// The game's shared pseudo-random generator (a 192-bit state advanced by a carry-chained sum and
// an increment, answering its top word) and the small operations of its unit.
#include <cstring>

#include "game/core/kernel_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

struct RandomGenerator {
    u32 s[6];  // s[0] most significant
};
static_assert(sizeof(RandomGenerator) == 24);

// Seed words, stored in the order s0, s5, s1, s2, s3, s4.
constexpr u32 kSeed[6] = {0x2545F491u, 0x9E3779B9u, 0x7F4A7C15u, 0xF39CC060u, 0x5CEDC834u, 0x1B873593u};

u32 g_half_constants[12];

// Adds b and the carry to a; the carry out.
u32 add_carry(u32& a, u32 b, u32 carry) {
    const u64 sum = u64(a) + b + carry;
    a = u32(sum);
    return u32(sum >> 32);
}

}  // namespace

// The unit's object word: the binding registry of the UI toolkit lives here.
u32 g_unit_object;

// Next (generator): the new top word.
GUEST_FN(f_003074f8) {
    auto& g = ref<RandomGenerator>(r0);
    u32 c = add_carry(g.s[4], g.s[5], 0);
    c = add_carry(g.s[3], g.s[4], c);
    c = add_carry(g.s[2], g.s[3], c);
    c = add_carry(g.s[1], g.s[2], c);
    add_carry(g.s[0], g.s[1], c);
    for (int i = 5; i >= 0; i--)
        if (++g.s[i] != 0) break;
    return ret(g.s[0]);
}
GUEST_FN(f_00307600) { return f_003074f8(r0, r1, r2, r3, sp); }

// Seed (generator): the six constants.
GUEST_FN(f_003076c4) {
    auto& g = ref<RandomGenerator>(r0);
    g.s[0] = kSeed[0];
    g.s[5] = kSeed[1];
    g.s[1] = kSeed[2];
    g.s[2] = kSeed[3];
    g.s[3] = kSeed[4];
    g.s[4] = kSeed[5];
    return ret(r0);
}

// Half-precision conversion constants: built on the stack, copied, the stack guard checked.
GUEST_FN(f_00307604) {
    const u32 guard_addr = data_object("__stack_chk_guard");
    const u32 guard = ref<u32>(guard_addr);
    const u32 table[12] = {0xFFFF8000u, 0x00007C00u, 0x7F800000u, 0xFFFFFF90u, 0x80000000u, 0x7F800000u,
                           0x00007C00u, 0x00000070u, 0,           0,           0,           0};
    std::memcpy(g_half_constants, table, sizeof table);
    if (ref<u32>(guard_addr) != guard) imp___stack_chk_fail(0, 0, 0, 0, sp);
    return ret(0);
}
GUEST_INIT(f_00307604);

// The unit's object word.
GUEST_FN(f_00307710) { return ret(g_unit_object); }

// The unit's static initialiser: object word null, exit-time destructor registered.
GUEST_FN(f_00307764) {
    g_unit_object = 0;
    imp___aeabi_atexit(gaddr(&g_unit_object), guest_word_value(GuestWord(f_00307720)), 0, 0, sp);
    return ret(0);
}
GUEST_INIT(f_00307764);

// Clear held callable (object): word 4's operation 1, then null.
GUEST_FN(f_00307734) {
    const u32 held = ref<u32>(r0 + 16);
    if (held) {
        vcall(held, 1, 0, 0, 0, sp);
        ref<u32>(r0 + 16) = 0;
    }
    return ret(r0);
}

// Identity and read.
GUEST_FN(f_00307720) { return ret(r0, r1); }
GUEST_FN(f_00307724) { return ret(r0, r1); }
GUEST_FN(f_00307730) { return ret(r0, r1); }
GUEST_FN(f_00307728) { return ret(ref<u32>(r0)); }

// Deleting destructor (object).
GUEST_FN(f_00307794) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
