// The camera and control hand-over of the scripted states.
#include "game/behaviour/scripted_camera.h"

#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_state_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

namespace scripted {

namespace {

constexpr u32 kTuningCameraIn = 404, kTuningCameraOut = 405;

// Borrows the raw object from the world's shared pointer without taking a reference; callers must
// test it for zero.
u32 camera_of(u32 state) {
    return ref<GameWorld>(ref<Entity>(beh::owner_of(state)).world).gameCamera.ptr.obj;
}

// The player is the state's current target, looked up on each call; without one, nothing is locked
// or unlocked.
void lock_player(u32 state, bool on, u32 sp) {
    if (const u32 player = lo32(f_0015fdb4(state, 0, 0, 0, sp)))
        f_001977d8(player, PLAYER_ALL_LOCKS, on ? 1 : 0, 0, sp);
}

// tuning_word is an index, not the value: 404 goes through tuning_int and its result is what the
// camera receives.
void switch_camera(u32 camera, u32 preset, u32 tuning_word, u32 sp) {
    f_0003ddb4(camera, preset, u32(cst::tuning_int(tuning_word, sp)), 0, sp);
}

}  // namespace

void take_camera(u32 state, u32 node, u32 sp) {
    if (const u32 camera = camera_of(state)) {
        SharedPtr preset{};
        f_0003d858(gaddr(&preset), camera, SEQUENCE_CAMERA_PRESET, 0, sp);
        // Set before the switch, so the preset already holds its node when the camera changes over
        // to it.
        if (preset.obj) f_000404c4(preset.obj, node, 0, 0, sp);
        switch_camera(camera, SEQUENCE_CAMERA_PRESET, kTuningCameraIn, sp);
        lock_player(state, true, sp);
        shared_release(preset, sp);
        return;
    }
    // Without a camera the locks still apply, matching give_camera_back, which lifts them either
    // way.
    lock_player(state, true, sp);
}

void give_camera_back(u32 state, u32 sp) {
    if (const u32 camera = camera_of(state))
        switch_camera(camera, SEQUENCE_RETURN_PRESET, kTuningCameraOut, sp);
    lock_player(state, false, sp);
}

void play_by_name(u32 player, const char16_t* clip, u32 flags, u32 sp) {
    if (!player) return;
    cu::LocalText c(clip, sp);
    f_00054594(player, c.addr(), flags, 0, sp);
}

}  // namespace scripted
