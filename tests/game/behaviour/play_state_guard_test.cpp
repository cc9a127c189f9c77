// The play-state guard of the behaviour tests (its definitions; the test sources are globbed by this suffix).
#include "play_state_guard.h"

#include <cstddef>

#include "../camera/animation/animation_test_util.h"
#include "../core/kernel_test_util.h"
#include "game/shell/app_types.h"
#include "protos.h"

namespace btest {

NoPlayState::NoPlayState() {
    animtest::ensure_environment();
    app = lo32(f_00207ee8(0, 0, 0, 0, ktest::gsp()));
    if (!app) return;
    saved = ref<u32>(app + offsetof(GameApplication, playState));
    ref<u32>(app + offsetof(GameApplication, playState)) = 0;
}

NoPlayState::~NoPlayState() {
    if (app) ref<u32>(app + offsetof(GameApplication, playState)) = saved;
}

}  // namespace btest
