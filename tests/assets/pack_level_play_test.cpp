// The stand-in pack's first level played in-process: the start-up and the frame loop run on the
// stand-in library in a child process (on a thread with the game thread's stack), and once the
// frames are done the child reads the game world the play state holds and prints it: the state
// stack, the play mode, the world's entities and the player's position. A test may then drive the
// world itself (its named events, its zones, its timed events) and print what follows.
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/camera/utility_support.h"
#include "game/entities/entity_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "pack_files.h"
#include "protos.h"
#include "startup.h"
#include "track_capture.h"

namespace {

namespace sl = standin_level;
using Env = std::vector<std::pair<std::string, std::string>>;
using After = std::function<void(u32 world)>;

// The zone operations the world calls: the enter action.
constexpr u32 ZONE_ENTER_SLOT = 90;
// The play state's mode while the level is played (1 is its fade-in).
constexpr s32 PLAYING = 2;
// The frames a run takes for the start's fade panels to run out: the frames of a headless run take
// well under a millisecond each.
constexpr int FRAMES_TO_PLAY = 20000;

std::string narrow(u32 wstring) {
    const WString& w = ref<WString>(wstring);
    std::string out;
    for (u32 a = w.begin; a && a < w.end; a += 2) out.push_back(char(ref<char16_t>(a)));
    return out;
}

u32 play_state() {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    return app ? ref<GameApplication>(app).playState.obj : 0;
}

// Prints the state stack (bottom first, each state by its destructor), the play mode, every
// entity of the world ("[entity] TYPE NAME present|removed") and the player's position.
void print_world(u32 world) {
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

void* run_frames(void*) {
    run_after_load();
    return nullptr;
}

// One run of `frames` frames with the pack and the save folder `data`, plus `env`; the child
// prints the world it ends in, then runs `after` on it.
cvtest::RunResult play(const std::string& data, int frames, const Env& env = {},
                       const After& after = nullptr) {
    return cvtest::run_in_child(
        [&] {
            for (const char* v : {"CV_KEYS", "CV_CLICKS", "CV_WINDOW", "CV_SHOT", "CV_DEVICE", "DISPLAY"})
                unsetenv(v);
            setenv("CV_STEPS", "create,surface,frame", 1);
            setenv("CV_FRAMES", std::to_string(frames).c_str(), 1);
            setenv("CV_ASSETS", CV_ASSET_PACK, 1);
            setenv("CV_DATA", data.c_str(), 1);
            setenv("CV_GLLOG", (data + ".gl.log").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            cvtest::load_standin();
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, 256u << 20);
            pthread_t t;
            if (pthread_create(&t, &attr, run_frames, nullptr) != 0) std::exit(2);
            pthread_join(t, nullptr);
            const u32 play = play_state();
            const u32 world = play ? ref<u32>(play + PLAY_STATE_WORLD) : 0;
            std::printf("[world] %s\n", world ? "played" : "none");
            if (world) print_world(world);
            if (world && after) after(world);
            std::fflush(stdout);
        },
        240);
}

// The entities a run ended with, by type id: their names and whether they are still present.
struct Listed {
    std::string name;
    bool present;
};
std::map<int32_t, std::vector<Listed>> entities(const std::string& out) {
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

// The entity of the world with that persistent name, or 0.
u32 entity_named(u32 world, const std::string& name) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj;
            e && narrow(lo32(f_0017fa34(e, 0, 0, 0, g_sp0))) == name)
            return e;
    return 0;
}

// Taps every 500 frames over the whole run, in the middle of the screen: they skip the start's
// fade panels and leave the loading screen once the level is loaded.
std::string taps(int frames) {
    std::string out;
    for (int f = 500; f < frames; f += 500) out += (out.empty() ? "" : ",") + std::to_string(f) + ":400:240";
    return out;
}

// The level's population makes every entity the level places, each under its node's name, with
// one player, and the game reports no model or image of theirs that it could not load. A named
// event the level does not use goes to every one of them (each class's table answers it).
TEST(PackLevelPlay, ThePopulationMakesEveryEntityTheLevelPlaces) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play(dir.file("userdata"), 120, {}, [](u32 world) {
        WString name{};
        cu::wstr_literal(name, u"nothing_listens", g_sp0);
        f_0021e17c(world, 0, gaddr(&name), 0, g_sp0);
        std::printf("[broadcast] heard by all\n");
        const ObjectVector& bodies = ref<GameWorld>(world).staticBodies;
        std::printf("[static] %u\n", (bodies.end - bodies.begin) / sizeof(SharedSlot));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("[world] played"), std::string::npos) << r.out;
    const auto made = entities(r.out);
    for (const sl::Placed& p : sl::placed_entities()) {
        SCOPED_TRACE(p.node);
        const auto it = made.find(p.type);
        ASSERT_NE(it, made.end()) << "no entity of type " << p.type;
        EXPECT_TRUE(std::any_of(it->second.begin(), it->second.end(),
                                [&](const Listed& l) { return l.name == p.node && l.present; }));
    }
    ASSERT_EQ(made.count(1), 1u);
    EXPECT_EQ(made.at(1).size(), 1u) << "one player";
    EXPECT_EQ(r.err.find("[RESOURCE] missing_"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[broadcast] heard by all\n"), std::string::npos) << r.err;
    // The level geometry's collision boxes gave the level its static bodies.
    const size_t at = r.out.find("[static] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_GT(std::atoi(r.out.c_str() + at + 9), 0) << "no static collision";
    // Before the player's first tap the level waits under the start's panels.
    EXPECT_EQ(r.out.find("[mode] " + std::to_string(PLAYING) + "\n"), std::string::npos) << r.out;
}

// The player's position and the world's clock a run printed.
struct Vec {
    float x, y, z;
};
Vec player_at(const std::string& out) {
    Vec v{0, 0, 0};
    const size_t at = out.find("[player] ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at + 9, "%f %f %f", &v.x, &v.y, &v.z);
    return v;
}
int elapsed(const std::string& out) {
    const size_t at = out.find("[elapsed] ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 10);
}

// Scripted taps take the start through its fade panels, the loading screen and the choice
// overlay (the taps land on its accept button in the middle of the screen) into play: the play
// state is at the bottom of the stack, the loading screen, the companion, the panels and the
// overlay are gone, the level is being played, the world's clock runs and the player's body,
// spawned above the floor, has come down under the physics step.
TEST(PackLevelPlay, ScriptedTapsTakeTheStartIntoPlay) {
    cvtest::TempDir dir;
    const cvtest::RunResult r =
        play(dir.file("userdata"), FRAMES_TO_PLAY, {{"CV_CLICKS", taps(FRAMES_TO_PLAY)}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[mode] " + std::to_string(PLAYING) + "\n"), std::string::npos) << r.out;
    EXPECT_GT(elapsed(r.out), 1000) << r.out;
    constexpr float SPAWN_HEIGHT = 1.0f;
    EXPECT_LT(player_at(r.out).y, SPAWN_HEIGHT - 0.5f) << r.out;
    std::vector<std::string> states;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[state] ", 0) == 0) states.push_back(line.substr(8));
    // The play state's destructor at the bottom; the choice overlay was closed by a tap.
    ASSERT_GE(states.size(), 1u) << r.out;
    EXPECT_EQ(states[0], "f_000b356c");
    for (const char* gone :
         {"f_000b5af8" /* loading screen */, "f_000c183c" /* first panels */, "f_000af574" /* overlay */})
        EXPECT_EQ(std::find(states.begin(), states.end(), gone), states.end()) << gone << "\n" << r.out;
}

// The level's sounds reach the audio track: the program itself (whose audio thread the test's
// child could not start) is taken into play by the same taps, with SDL's disk driver writing the
// track. The level's sound emitter plays there, and every sound the track carried is the
// emitter's sample (no other sound of the pack has its pitch), on both sides. The frames run
// unpaced, faster than a device's, so the track may run dry inside a sound (a silent gap cuts it
// in two) and the last one may be cut by the exit: together they hold at least the sample once,
// and none is longer than it.
TEST(PackLevelPlay, TheLevelsSoundsReachTheAudioTrack) {
    cvtest::TempDir dir;
    const std::string track = dir.file("track.raw");
    std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(FRAMES_TO_PLAY),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "CV_CLICKS=" + taps(FRAMES_TO_PLAY),
        "CV_GLLOG=" + dir.file("gl.log"),
    };
    for (const std::string& e : trackcapture::disk_driver(track)) env.push_back(e);
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, 240, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("[AUDIO_OPEN] driver=disk"), std::string::npos) << r.err;
    const trackcapture::Sample emitted = trackcapture::pack_sample(sl::EMITTER_SOUND + ".aiff");
    ASSERT_GT(emitted.hz, 0.0);
    const std::vector<trackcapture::Heard> heard = trackcapture::sounds_heard(track);
    ASSERT_FALSE(heard.empty()) << "the track carried no sound";
    constexpr size_t PITCHED = 1000;  // frames enough to tell the pitch from the zero crossings
    size_t frames = 0, pitched = 0;
    for (const trackcapture::Heard& h : heard) {
        SCOPED_TRACE(h.first);
        frames += h.frames;
        EXPECT_LE(double(h.frames) / trackcapture::kTrackRate, emitted.seconds + 0.001);
        EXPECT_TRUE(h.both_sides);
        if (h.frames < PITCHED) continue;
        pitched++;
        EXPECT_NEAR(h.hz, emitted.hz, 0.02 * emitted.hz);
    }
    EXPECT_GT(pitched, 0u);
    EXPECT_GE(double(frames) / trackcapture::kTrackRate, 0.99 * emitted.seconds);
}

// The player entering the checkpoint zone: its link names the checkpoint past the door, the world's
// timed events advance the chain to it and the game is stored (the slot's progress file written
// anew); entering the end zone ends the level.
TEST(PackLevelPlay, TheCheckpointZoneAdvancesTheChainAndStoresTheGame) {
    cvtest::TempDir dir;
    const std::string progress = dir.file("userdata") + "/files/slot0.progress.sav";
    const cvtest::RunResult r = play(dir.file("userdata"), 120, {}, [&](u32 world) {
        GameWorld& g = ref<GameWorld>(world);
        const auto own_name = [&](u32 c) { return c ? narrow(ref<u32>(c + 8) + 40) : std::string("none"); };
        std::printf("[checkpoint] %s\n", own_name(g.currentCheckpoint).c_str());
        unlink(progress.c_str());
        vcall(entity_named(world, sl::CHECKPOINT_NODE), ZONE_ENTER_SLOT, 0, 0, 0, g_sp0);
        for (int i = 0; i < 3; i++) f_00229f5c(world, 16, 0, 0, g_sp0);
        struct stat st {};
        std::printf("[checkpoint] %s stored=%d\n", own_name(g.currentCheckpoint).c_str(),
                    stat(progress.c_str(), &st) == 0 && st.st_size > 0);
        vcall(entity_named(world, sl::END_NODE), ZONE_ENTER_SLOT, 0, 0, 0, g_sp0);
        std::printf("[ended] %d\n", g.levelEnded);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[checkpoint] " + sl::START_CHECKPOINT + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[checkpoint] " + sl::CHECKPOINT + " stored=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[ended] 1\n"), std::string::npos) << r.out;
}

}  // namespace
