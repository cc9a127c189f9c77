// The stand-in pack's first level played in-process: the start-up and the frame loop run on the
// stand-in library in a child process, and once the frames are done the child reads the game
// world the play state holds (its entity list, the player's inventory) and prints it, so that the
// test can compare what the level's population made with what the pack's level describes.
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/entities/entity_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "pack_files.h"
#include "protos.h"
#include "startup.h"

namespace {

namespace sl = standin_level;

std::string narrow(u32 wstring) {
    const WString& w = ref<WString>(wstring);
    std::string out;
    for (u32 a = w.begin; a && a < w.end; a += 2) out.push_back(char(ref<char16_t>(a)));
    return out;
}

// The game world of the application's play state, or 0.
u32 played_world() {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    const u32 play = app ? ref<GameApplication>(app).playState.obj : 0;
    return play ? ref<u32>(play + PLAY_STATE_WORLD) : 0;
}

// Prints "[entity] TYPE NAME" for every entity of the world.
void print_entities(u32 world) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot)) {
        const u32 e = ref<SharedSlot>(at).ptr.obj;
        if (!e) continue;
        const u32 name = lo32(f_0017fa34(e, 0, 0, 0, g_sp0));
        std::printf("[entity] %u %s\n", ref<Entity>(e).typeId, narrow(name).c_str());
    }
}

void* run_frames(void*) {
    run_after_load();
    return nullptr;
}

// One run of `frames` frames with the pack in the save folder `data`, plus `env`; the child prints
// the world it ends in.
cvtest::RunResult play(const std::string& data, int frames,
                       const std::vector<std::pair<std::string, std::string>>& env = {}) {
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
            // The game thread's stack, as the program gives it.
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, 256u << 20);
            pthread_t t;
            if (pthread_create(&t, &attr, run_frames, nullptr) != 0) std::exit(2);
            pthread_join(t, nullptr);
            const u32 world = played_world();
            std::printf("[world] %s\n", world ? "played" : "none");
            if (world) print_entities(world);
        },
        240);
}

// The entities a run ended with, by type id: their persistent names.
std::map<int32_t, std::vector<std::string>> entities(const std::string& out) {
    std::map<int32_t, std::vector<std::string>> by_type;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[entity] ", 0) != 0) continue;
        std::istringstream fields(line.substr(9));
        int32_t type;
        std::string name;
        fields >> type >> name;
        by_type[type].push_back(name);
    }
    return by_type;
}

TEST(PackLevelPlay, ThePopulationMakesEveryEntityTheLevelPlaces) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play(dir.file("userdata"), 120);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("[world] played"), std::string::npos) << r.out;
    const auto made = entities(r.out);
    for (const sl::Placed& p : sl::placed_entities()) {
        const auto it = made.find(p.type);
        ASSERT_NE(it, made.end()) << "no entity of type " << p.type << " (" << p.node << ")";
        EXPECT_NE(std::find(it->second.begin(), it->second.end(), p.node), it->second.end())
            << p.node << " is not among the entities of type " << p.type;
    }
    EXPECT_EQ(made.count(1), 1u) << "one player";
    // The game reported no model or image of the level that it could not load.
    EXPECT_EQ(r.err.find("[RESOURCE] missing_"), std::string::npos) << r.err;
}

}  // namespace
