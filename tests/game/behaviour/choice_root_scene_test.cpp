// The helpers of the root choice-state scene that call operations of the program.
#include "choice_root_scene.h"

#include <vector>

#include "game/world/random_draws.h"
#include "protos.h"

namespace choice {

// Runs the program's own operations on states given by address: names are read into a WString,
// copied out and freed, and a resume is called through the state's slot table.
std::u16string name_of(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    const std::u16string out = btest::units(n);
    cu::wstr_free(n, sp());
    return out;
}

void resume(u32 st, const char16_t* popped, s32 kind) {
    cu::LocalText name(popped, sp());
    vcall(st, StateSlot::Resume, gaddr(&name.s), u32(kind), 0, sp());
}

std::u16string pending_name(u32 st) {
    const u32 next = pending_state(st);
    return next ? name_of(next) : std::u16string();
}

bool steer_draws(std::initializer_list<std::function<bool(float)>> tests) {
    const std::vector<std::function<bool(float)>> want(tests);
    // Tries starts 1 to 199999, one draw per test; for below(0.5) then at_least(0.5), draws of 0.3
    // and 0.7 pass.
    for (u32 start = 1; start < 200000; start++) {
        g_float_draw_state = start;
        bool all = true;
        for (const auto& t : want)
            if (!t(asf(lo32(f_00230c80(0, 0, 0, 0, sp()))))) {
                all = false;
                break;
            }
        if (all) {
            // The trial draws moved the generator on, so the start is set again.
            g_float_draw_state = start;
            return true;
        }
    }
    return false;
}

u32& tuning_word(u32 n) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * n); }

}  // namespace choice
