// Whether the game shows its level in play: read from the application's state stack, the play
// state's mode and its in-game controller's mode.
#include "game/screens/play_focus.h"

#include "game/camera/debug/text_overlay_state.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/world/debug_overlay.h"

extern u32 vt_UnlockNotifier[];

namespace {

// The play modes of a level in play: fading in (after its start, a retry or a restart) and played.
constexpr s32 MODE_FADING_IN = 1, MODE_PLAYING = 2;

u32 state_at(const StateVector& v, u32 i) { return ref<SharedPtr>(v.begin + i * sizeof(SharedPtr)).obj; }

// The states that lie over play and only draw: the unlock announcer's sliding panel, the screen
// text overlay and the debug overlay's lines.
bool draws_only(u32 state) {
    const u32 vtable = state ? ref<u32>(state) : 0;
    return vtable == gaddr(vt_UnlockNotifier) || vtable == gaddr(vt_TextOverlayState) ||
           vtable == gaddr(vt_DebugOverlayState);
}

// Whether the play state is the stack's top state: the states pushed on top of it lie below the
// stack's root (the first state pushed on top, with the application's resident layers from it
// up). Between the play state and the root there may only be states that draw over play; a
// loading screen, a choice, the loss's interlude take its place.
bool play_on_top(u32 stack, u32 play) {
    const StateStack& s = ref<StateStack>(stack);
    const u32 n = (s.states.end - s.states.begin) / sizeof(SharedPtr);
    u32 i = 0;
    while (i < n && state_at(s.states, i) != play) i++;
    if (i == n) return false;
    for (i++; i < n; i++) {
        const u32 state = state_at(s.states, i);
        if (state == s.root.ptr.obj) return true;
        if (!draws_only(state)) return false;
    }
    return true;
}

}  // namespace

bool game_in_play() {
    if (!g_app) return true;
    const GameApplication& app = ref<GameApplication>(g_app);
    const u32 play = app.playState.ptr.obj;
    if (!play || !app.base.stack || !play_on_top(app.base.stack, play)) return false;
    const s32 mode = ref<s32>(play + PLAY_STATE_MODE);
    if (mode != MODE_FADING_IN && mode != MODE_PLAYING) return false;
    return !controller_modal(ref<InGameController>(play + PLAY_STATE_CONTROLLER).mode);
}
