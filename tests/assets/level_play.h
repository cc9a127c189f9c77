// Playing the stand-in pack's first level in-process, in a child process: the start-up runs on a
// thread with the game thread's stack, then either the headless frame loop (`play`) or a test's own
// frame driver (`play_driven`), which plays each frame as the headless loop does: the frame's
// scripted keys, clicks and drags (CV_KEYS, CV_CLICKS, CV_DRAGS), a due accelerometer sample, then
// the update and draw natives. Every run plays on the fixed game clock (CV_FIXED_STEP_MS, a step
// of packtest::kScriptedStepMs a frame), so that it does the same frame for frame at any load and
// in any build; a test that measures real time sets it to 0 in its environment. Readers of the
// world the play state holds and of the lines a child printed go with them.
#pragma once

#include <SDL2/SDL.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "front/accel.h"
#include "front/pc_input.h"
#include "game/entities/entity_layout.h"
#include "game/gamedata/inventory_layout.h"
#include "game/player/player_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/world/game_world_layout.h"
#include "game_clock.h"
#include "host.h"
#include "jvm/jmethods.h"
#include "jvm/jobjects.h"
#include "pack_files.h"
#include "protos.h"
#include "sanitizer.h"
#include "scripted_input.h"
#include "startup.h"
#include "time_limit.h"

namespace levelplay {

using Env = std::vector<std::pair<std::string, std::string>>;

// The play state's mode while the level is played (1 is its fade-in).
constexpr s32 PLAYING = 2;
// The milliseconds a driven frame stands for on the accelerometer's clock.
constexpr uint64_t FRAME_MS = 16;
// The seconds a child may take (a guard against a hung child): the children's whole share of the
// limit, scaled with it (the sanitizer build, which runs every frame many times slower, has a
// longer reference limit). The guard ends before the test's own limit, so that what the child
// printed is reported.
constexpr int CHILD_SECONDS = int(cvtest::kChildShare * cvtest::kGuardReferenceSeconds);

inline std::string narrow(u32 wstring) {
    const WString& w = ref<WString>(wstring);
    std::string out;
    for (u32 a = w.begin; a && a < w.end; a += 2) out.push_back(char(ref<char16_t>(a)));
    return out;
}

inline u32 play_state() {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    return app ? ref<GameApplication>(app).playState.ptr.obj : 0;
}

inline u32 played_world() {
    const u32 play = play_state();
    return play ? ref<u32>(play + PLAY_STATE_WORLD) : 0;
}

// The scripted inputs and devices a child must not inherit from the test's environment.
inline void clear_inherited_input() {
    for (const char* v : {"CV_KEYS", "CV_CLICKS", "CV_DRAGS", "CV_WINDOW", "CV_SHOT", "CV_DEVICE", "DISPLAY",
                          "CV_ACCEL_DEVICE", "CV_ACCEL_MATRIX"})
        unsetenv(v);
}

// Where a run's GL log goes: inside the save folder when it is already there (a test's temporary
// folder, removed with it), else beside it ("<data>.gl.log", inside the test's folder).
inline std::string gl_log_of(const std::string& data) {
    struct stat st {};
    return stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? data + "/gl.log" : data + ".gl.log";
}

// The value of an `env` entry that unsets its variable (a run without CV_DATA or HOME).
inline const std::string UNSET = std::string("\x01unset");

// The pack, the save folder `data` and its GL log, the dummy audio driver, the fixed game clock,
// then `env`.
inline void set_run_environment(const std::string& steps, const std::string& data, const Env& env) {
    clear_inherited_input();
    setenv("CV_STEPS", steps.c_str(), 1);
    setenv("CV_FIXED_STEP_MS", std::to_string(packtest::kScriptedStepMs).c_str(), 1);
    setenv("CV_ASSETS", CV_ASSET_PACK, 1);
    setenv("CV_DATA", data.c_str(), 1);
    setenv("CV_GLLOG", gl_log_of(data).c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const auto& [k, v] : env)
        if (v == UNSET)
            unsetenv(k.c_str());
        else
            setenv(k.c_str(), v.c_str(), 1);
    // The scripts a test sets while the game runs exist from the start (empty: nothing scripted)
    // and are emptied rather than removed (`end_script`): adding a variable grows the environment
    // into a new block and frees the old one while SDL's and the audio's threads may be reading
    // it (a thread that starts reads its hints there).
    for (const char* v : {"CV_KEYS", "CV_CLICKS", "CV_DRAGS"}) setenv(v, "", 0);
}

// Ends a script set while the game runs (see `set_run_environment`).
inline void end_script(const char* name) { setenv(name, "", 1); }

// Runs `body` on a thread with the game thread's stack and waits for it.
inline void on_game_stack(const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256u << 20);
    pthread_t t;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        std::fflush(stdout);
        return nullptr;
    };
    if (pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&body)) != 0) std::exit(2);
    pthread_join(t, nullptr);
}

// Prints the state stack (bottom first, each state by its destructor), the play mode, every
// entity of the world ("[entity] TYPE NAME present|removed"), the world's clock and the player's
// position.
inline void print_world(u32 world) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
    for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
        if (const u32 state = ref<SharedPtr>(a).obj)
            std::printf("[state] f_%08x\n", ref<u32>(ref<u32>(state)) - g_base);
    std::printf("[mode] %d\n", ref<s32>(play_state() + PLAY_STATE_MODE));
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot)) {
        const u32 e = ref<SharedSlot>(at).ptr.obj;
        if (!e) continue;
        const u32 name = lo32(f_0017fa34(e, 0, 0, 0, g_sp0));
        std::printf("[entity] %u %s %s\n", ref<Entity>(e).typeId, narrow(name).c_str(),
                    ref<Entity>(e).flags & EF_REMOVED ? "removed" : "present");
    }
    std::printf("[elapsed] %d\n", ref<GameWorld>(world).elapsedTime);
    if (const u32 player = ref<GameWorld>(world).target.ptr.obj) {
        const float* at = ptr<float>(lo32(vcall(player, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
        std::printf("[player] %.3f %.3f %.3f\n", at[0], at[1], at[2]);
    }
}

using After = std::function<void(u32 world)>;

// One run of `frames` frames of the headless loop with the pack and the save folder `data`, plus
// `env`; the child prints the world it ends in ("[world] played|none", then `print_world`), then
// runs `after` on it.
inline cvtest::RunResult play(const std::string& data, int frames, const Env& env = {},
                              const After& after = nullptr) {
    return cvtest::run_in_child(
        [&] {
            set_run_environment("create,surface,frame", data, env);
            setenv("CV_FRAMES", std::to_string(frames).c_str(), 1);
            cvtest::load_standin();
            on_game_stack([] { run_after_load(); });
            const u32 world = played_world();
            std::printf("[world] %s\n", world ? "played" : "none");
            if (world) print_world(world);
            if (world && after) after(world);
            std::fflush(stdout);
        },
        CHILD_SECONDS);
}

// A run the test plays frame by frame as the headless loop does.
struct Driver {
    u32 update = find_export("Java_com_qx_nimbus_MainActivity_NativeOnUpdate");
    u32 draw = find_export("Java_com_qx_nimbus_AndroidRenderer_NativeOnDrawFrame");
    u32 renderer = new_obj(K_OBJECT, "com/qx/nimbus/AndroidRenderer", nullptr, 0);
    int frame = 0;
    // Runs after every frame, when set (a test that watches each frame, a road that waits for the
    // game's output to keep up).
    std::function<void()> after_frame;

    void step() {
        frame++;
        game_clock::frame();
        script_play_keys_clicks(frame);
        cv_accel_deliver(uint64_t(frame) * FRAME_MS);
        if (update) call_java_native(update, g_activity, "", 0, nullptr, g_sp0);
        call_ind(draw, gaddr(g_env_obj), renderer, 0, 0, g_sp0);
        g_frame_counter = g_frame_counter + 1;
        if (after_frame) after_frame();
    }
    void steps(int k) {
        for (int i = 0; i < k; i++) step();
    }
    // A frame as long as a device's (FRAME_MS) on the game clock, for screens whose timed moves
    // are tuned to it (the menus).
    void device_step() {
        for (uint64_t ms = packtest::kScriptedStepMs; ms < FRAME_MS; ms += packtest::kScriptedStepMs)
            game_clock::frame();
        step();
    }
    u32 world() const { return played_world(); }
    s32 mode() const {
        const u32 play = play_state();
        return play ? ref<s32>(play + PLAY_STATE_MODE) : -1;
    }
    // Scripted taps in the middle of the screen every 500 frames until the level is played (the
    // start's panels, the loading screen and the choice overlay each wait for one), then `settle`
    // frames more; false when play did not begin within `limit` frames.
    bool into_play(int limit = 40000, int settle = 200) {
        std::string taps;
        for (int f = 500; f < limit; f += 500)
            taps += (taps.empty() ? "" : ",") + std::to_string(f) + ":400:240";
        setenv("CV_CLICKS", taps.c_str(), 1);
        while (frame < limit && !(world() && mode() == PLAYING)) step();
        end_script("CV_CLICKS");
        if (!(world() && mode() == PLAYING)) return false;
        steps(settle);
        return true;
    }
};
using Drive = std::function<void(Driver&)>;

// The start-up (without the frame loop) in a child on a thread with the game thread's stack,
// then `drive`.
inline cvtest::RunResult play_driven(const std::string& data, const Drive& drive, const Env& env = {}) {
    return cvtest::run_in_child(
        [&] {
            set_run_environment("create,surface", data, env);
            cvtest::load_standin();
            on_game_stack([&] {
                run_after_load();
                Driver d;
                drive(d);
            });
            std::fflush(stdout);
        },
        CHILD_SECONDS);
}

// One frame of a window's keyboard and look input as the front end plays it: the held movement
// keys become the movement finger, `look_dx` the look finger's drag (the mouse look or the right
// stick), then the frame.
inline void front_end_frame(Driver& d, float look_dx = 0) {
    float vx, vy;
    pc_keyboard_vector(pc_w, pc_a, pc_s, pc_d, &vx, &vy);
    pc_frame(vx, vy, look_dx, 0, look_dx != 0);
    d.step();
}

// The inventory's stacks ("TYPE:COUNT ...") of the world's player.
inline std::string inventory_of(u32 world) {
    const u32 player = ref<GameWorld>(world).target.ptr.obj;
    const u32 inventory = player ? ref<Player>(player).inventory.ptr.obj : 0;
    if (!inventory) return "none";
    std::string out;
    const Inventory& inv = ref<Inventory>(inventory);
    for (u32 a = inv.stacks.begin; a < inv.stacks.end; a += sizeof(ItemStack))
        out += std::to_string(ref<ItemStack>(a).type) + ":" + std::to_string(ref<ItemStack>(a).count) + " ";
    return out;
}

struct At {
    float x, y, z;
};
// The player's position (its body's centre) now.
inline At player_position(u32 world) {
    const u32 player = ref<GameWorld>(world).target.ptr.obj;
    if (!player) return {0, 0, 0};
    const float* at = ptr<float>(lo32(vcall(player, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
    return {at[0], at[1], at[2]};
}

// Holds the movement keys toward the point (forward or back, right or left; the player faces down
// the hall, +x on its right) until it is within `reach` on each axis; false when it does not get
// there. The player gets there without turning.
inline bool step_to(Driver& d, float tx, float tz, float reach, int limit = 20000) {
    const u32 world = d.world();
    for (int i = 0; i < limit; i++) {
        const At a = player_position(world);
        const bool ahead = a.z > tz + reach, behind = a.z < tz - reach,
                   left = a.x<tx - reach, right = a.x> tx + reach;
        if (!ahead && !behind && !left && !right) break;
        pc_key_event(SDL_SCANCODE_W, ahead);
        pc_key_event(SDL_SCANCODE_S, behind);
        pc_key_event(SDL_SCANCODE_D, left);
        pc_key_event(SDL_SCANCODE_A, right);
        front_end_frame(d);
    }
    for (SDL_Scancode k : {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_A})
        pc_key_event(k, false);
    front_end_frame(d);
    const At a = player_position(world);
    return std::fabs(a.x - tx) <= 2 * reach && std::fabs(a.z - tz) <= 2 * reach;
}

// Takes every entity of a type out of the level (a test that walks past the creature for another
// purpose takes it out first).
inline void take_out_of_level(u32 world, int32_t type) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && s32(ref<Entity>(e).typeId) == type)
            vcall(e, EntitySlot::Remove, 0, 0, 0, g_sp0);
}

// The player's heading: the horizontal part of its transform's basis applied to +z (the basis is
// stored row by row, as the physics library keeps it).
struct Heading {
    float x, z;
};
inline Heading heading(u32 world) {
    const float* m = ref<Entity>(ref<GameWorld>(world).target.ptr.obj).graphicsTransform.m;
    const float len = std::sqrt(m[2] * m[2] + m[10] * m[10]);
    return {m[2] / len, m[10] / len};
}

// The entity of the world with that persistent name, or 0.
inline u32 entity_named(u32 world, const std::string& name) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj;
            e && narrow(lo32(f_0017fa34(e, 0, 0, 0, g_sp0))) == name)
            return e;
    return 0;
}

// The entities a run printed, by type id: their names and whether they are still present.
struct Listed {
    std::string name;
    bool present;
};
inline std::map<int32_t, std::vector<Listed>> entities(const std::string& out) {
    std::map<int32_t, std::vector<Listed>> by_type;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[entity] ", 0) != 0) continue;
        std::istringstream fields(line.substr(9));
        int32_t type;
        std::string name, state;
        fields >> type >> name >> state;
        if (state.empty()) std::swap(name, state);  // an entity without a name
        by_type[type].push_back({name, state == "present"});
    }
    return by_type;
}

// A line "[tag] v0 v1 ..." the child printed, read back into `v`; false when missing or short.
inline bool read_line(const std::string& out, const std::string& tag, float* v, int n) {
    const size_t at = out.find("[" + tag + "] ");
    if (at == std::string::npos) return false;
    const char* p = out.c_str() + at + tag.size() + 3;
    for (int i = 0; i < n; i++) {
        char* end;
        v[i] = std::strtof(p, &end);
        if (end == p) return false;
        p = end;
    }
    return true;
}

// Taps every 500 frames over the whole run, in the middle of the screen: they skip the start's
// fade panels and leave the loading screen once the level is loaded.
inline std::string taps(int frames) {
    std::string out;
    for (int f = 500; f < frames; f += 500) out += (out.empty() ? "" : ",") + std::to_string(f) + ":400:240";
    return out;
}

}  // namespace levelplay
