// The creature classes' shared helpers.
#include "game/creatures/creature_support.h"

#include "game/camera/utility_support.h"
#include "game/gamedata/profile_layout.h"
#include "protos.h"

namespace creature {

// The index counts 4-byte words, so index 3 reads byte 12 of the record; callers must keep it
// inside the record.
float tuning_float(u32 index, u32 sp) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * index); }
u32 tuning_word(u32 index, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * index); }

u64 name_out(u32 out, const char16_t* text, u32 sp) {
    cu::wstr_literal(ref<WString>(out), text, sp);
    return ret(out);
}

// The size is fixed, so a state class that outgrows it needs the constant raised first.
u32 state_block(u32 sp) { return cu::alloc_object(CREATURE_STATE_BYTES, sp); }

void push_state(u32 c, u32 state, u32 sp) {
    const u32 machine = ref<Creature>(c).behaviour;
    if (state && machine) f_00161224(machine, state, 0, 0, sp);
}

void unlock(const char16_t* name, u32 sp) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    // Test before adding the offset: a zero store would otherwise give a small non-zero table
    // address.
    if (!store) return;
    cu::LocalText n(name, sp);
    f_002034a0(store + u32(offsetof(ProfileStore, unlocks)), n.addr(), 0, 0, sp);
}

}  // namespace creature
