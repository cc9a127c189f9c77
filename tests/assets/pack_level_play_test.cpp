// The stand-in pack's first level played in-process: the start-up and the frame loop run on the
// stand-in library in a child process (on a thread with the game thread's stack), and once the
// frames are done the child reads the game world the play state holds and prints it: the state
// stack, the play mode, the world's entities and the player's position. A test may then drive the
// world itself (its named events, its zones, its timed events) and print what follows.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "game/camera/utility_support.h"
#include "game/camera/view/camera_layout.h"
#include "game/docs/doc_files.h"
#include "game/entities/entity_layout.h"
#include "game/entities/items/pickup_item_layout.h"
#include "game/gamedata/inventory_layout.h"
#include "game/player/player_layout.h"
#include "game/player/player_support.h"
#include "game/render/file_streams.h"
#include "game/scene/scene_types.h"
#include "game/screens/button_sounds.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "jvm/jmethods.h"
#include "jvm/jobjects.h"
#include "level_play.h"
#include "pack_files.h"
#include "protos.h"
#include "run_end.h"
#include "startup.h"
#include "tools/level_docs_writer.h"
#include "track_capture.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;

// The zone operations the world calls: the enter action.
constexpr u32 ZONE_ENTER_SLOT = 90;
// The frames a run takes for the start's fade panels to run out: the frames of a headless run take
// well under a millisecond each.
constexpr int FRAMES_TO_PLAY = 20000;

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
// overlay are gone, the level is being played, the world's clock runs and the player stands at
// the start point: its model's foot (the entity's node) and the bottom of its capsule body rest
// on the floor's top, and it has neither sunk into the floor nor slid away under the physics step.
TEST(PackLevelPlay, ScriptedTapsTakeTheStartIntoPlay) {
    cvtest::TempDir dir;
    const cvtest::RunResult r =
        play(dir.file("userdata"), FRAMES_TO_PLAY, {{"CV_CLICKS", taps(FRAMES_TO_PLAY)}}, [](u32 world) {
            const u32 player = ref<GameWorld>(world).target.ptr.obj;
            if (!player) return;
            const float* node = ref<Entity>(player).graphicsTransform.m + 12;
            const float height = pl::tuning_float(TUNING_PLAYER_HEIGHT, g_sp0);
            std::printf("[stands] node %.4f %.4f %.4f height %.4f\n", node[0], node[1], node[2], height);
        });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[mode] " + std::to_string(PLAYING) + "\n"), std::string::npos) << r.out;
    EXPECT_GT(elapsed(r.out), 1000) << r.out;
    {
        const size_t at = r.out.find("[stands] ");
        ASSERT_NE(at, std::string::npos) << r.out;
        float node[3], height = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + 9, "node %f %f %f height %f", &node[0], &node[1], &node[2],
                              &height),
                  4);
        const float floor_top = sl::FLOOR.y1;
        EXPECT_GT(height, 1.0f) << "a player of a person's height\n" << r.out;
        EXPECT_NEAR(node[1], floor_top, 0.05f) << r.out;
        EXPECT_NEAR(node[0], sl::START.x, 0.05f) << r.out;
        EXPECT_NEAR(node[2], sl::START.z, 0.05f) << r.out;
        // The body (the entity's position) is the capsule's centre: half the height above the floor.
        const Vec body = player_at(r.out);
        EXPECT_NEAR(body.y - 0.5f * height, floor_top, 0.05f) << r.out;
        EXPECT_NEAR(body.x, sl::START.x, 0.05f) << r.out;
        EXPECT_NEAR(body.z, sl::START.z, 0.05f) << r.out;
    }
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

// The theme the level registry names for the level.
const std::string kLevelTheme = leveldocs::standin_levels().front().texts[7] + ".aiff";

// The level's sounds reach the audio track: the level taken into play by taps and played on, frame
// by frame on the game clock, each frame waiting for the game's output to hand over what its time
// made due; the stream the output handed to the track is kept as it was handed, whatever a
// device's thread did with it. The level's music is heard, and the level's sound emitter plays
// over it: its tone (no other sound of the pack has its pitch) is heard, each time for no longer
// than its sample.
TEST(PackLevelPlay, TheLevelsSoundsReachTheAudioTrack) {
    // The frames played once the level is in play: five seconds of the game's time, ten times the
    // emitter's delay.
    constexpr int PLAYED = 5000 / packtest::kScriptedStepMs;
    cvtest::TempDir dir;
    const std::string track = dir.file("track.raw");
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [&](Driver& d) {
        trackcapture::OutputTap::install();
        d.after_frame = trackcapture::OutputTap::keep_pace;
        if (!d.into_play()) std::printf("[stopped] play did not begin\n");
        d.steps(PLAYED);
        if (!trackcapture::OutputTap::save(track)) std::printf("[stopped] the stream was not saved\n");
        host_lifecycle(0);  // the program's exit, as the front end's quit calls it
        cv_java_audio_shutdown(g_sp0);
        std::printf("[ended]\n");
    });
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_NE(r.err.find("[AUDIO_OPEN] "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[ended]"), std::string::npos) << r.out;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    const trackcapture::Sample emitted = trackcapture::pack_sample(sl::EMITTER_SOUND + ".aiff");
    ASSERT_GT(emitted.hz, 0.0);
    // The level's start plays the level's music (its theme, as the level registry names it), heard
    // by its opening note; the emitter's tone is heard over it, in runs of windows no longer than
    // its sample and a window.
    const std::vector<int16_t> left = trackcapture::left_channel(track);
    ASSERT_FALSE(left.empty()) << "the track carried no sound";
    const double music_hz = trackcapture::pack_sample(sl::LEVEL_MUSIC + ".aiff").hz;
    const double theme_hz = trackcapture::pack_sample(kLevelTheme).hz;
    EXPECT_FALSE(trackcapture::heard_at(left, music_hz).empty() &&
                 trackcapture::heard_at(left, theme_hz).empty())
        << "the level's music is heard";
    for (const soundbank::Sound& sound : standin_assets::sounds())
        for (const std::string& variant : sound.variants)
            if (variant != sl::EMITTER_SOUND + ".aiff")
                ASSERT_GT(std::fabs(trackcapture::pack_sample(variant).hz - emitted.hz), 0.02 * emitted.hz)
                    << variant << ": the emitter's pitch is its own";
    const std::vector<size_t> at = trackcapture::heard_at(left, emitted.hz);
    ASSERT_FALSE(at.empty()) << "the emitter's sound is heard";
    const double longest = emitted.seconds + double(trackcapture::kWindow) / trackcapture::kTrackRate;
    for (size_t i = 0, first = at[0]; i < at.size(); i++) {
        const bool run_ends = i + 1 == at.size() || at[i + 1] > at[i] + trackcapture::kHop;
        if (!run_ends) continue;
        EXPECT_LE(double(at[i] - first) / trackcapture::kTrackRate, longest) << "the run from " << first;
        if (i + 1 < at.size()) first = at[i + 1];
    }
}

// The player entering the checkpoint zone: its link names the checkpoint of the hall, the world's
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

// The frames that reach the checkpoint, on the game's thread, flush nothing themselves: the
// checkpoint's stores (the profile, the profile's progress and the slot's progress) are flushed
// by the storing thread, and are in place once it is done. The flushes are witnessed by the
// hook the program's runs preload, linked into this test program (each fsync with its thread).
TEST(PackLevelPlay, TheCheckpointsFramesLeaveTheFlushesToTheStoringThread) {
    cvtest::TempDir dir;
    const std::string files = dir.file("userdata") + "/files/", calls = dir.file("calls.log");
    const cvtest::RunResult r = play(dir.file("userdata"), 120, {{"STORE_CALLS_LOG", calls}}, [&](u32 world) {
        runend::claim_game_thread();
        // The log's lines from here on are the checkpoint's.
        const std::string mark = "mark " + std::to_string(::syscall(SYS_gettid)) + "\n";
        const int log = ::open(calls.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        EXPECT_EQ(::write(log, mark.data(), mark.size()), ssize_t(mark.size()));
        ::close(log);
        vcall(entity_named(world, sl::CHECKPOINT_NODE), ZONE_ENTER_SLOT, 0, 0, 0, g_sp0);
        for (int i = 0; i < 3; i++) f_00229f5c(world, 16, 0, 0, g_sp0);
        std::printf("[finished] %d\n", wait_for_handed_stores(runend::STORE_WAIT_S));
        for (const char* f : {"profile.sav", "progress.sav", "slot0.progress.sav"}) {
            const std::string text = cvtest::read_text(files + f);
            std::printf("[whole] %s %d\n", f,
                        doc_is_whole_file(std::vector<u8>(text.begin(), text.end()), g_sp0));
        }
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[finished] 1\n"), std::string::npos) << r.out;
    std::istringstream log(cvtest::read_text(calls));
    long game = -1;
    std::map<std::string, int> elsewhere;
    int on_game = 0;
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        std::string tid, what, path;
        words >> tid >> what >> path;
        if (tid == "mark") game = std::stol(what);
        if (game == -1 || what != "fsync") continue;
        if (std::stol(tid) == game)
            on_game++;
        else
            elsewhere[path.substr(path.rfind('/') + 1)]++;
    }
    ASSERT_NE(game, -1) << cvtest::read_text(calls);
    EXPECT_EQ(on_game, 0) << cvtest::read_text(calls);
    for (const char* f : {"profile.sav.saving", "progress.sav.saving", "slot0.progress.sav.saving", "files"})
        EXPECT_GE(elsewhere[f], 1) << f << "\n" << cvtest::read_text(calls);
    for (const char* f : {"profile.sav", "progress.sav", "slot0.progress.sav"})
        EXPECT_NE(r.out.find(std::string("[whole] ") + f + " 1\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The movement keys walk the player and the look input turns it: the front end's keyboard play
// (the movement finger on the left of the touch screen, the look finger on its right) reaches the
// move stick and the turn drag of the play screen; the player's body walks along its heading
// while the key is held and stands still once it is let go; a turn changes the heading in place;
// the next walk follows the new heading. The walk runs at the forward speed of the tuning in
// units per second of the world's clock (a held key keeps the player out of its slow view),
// whatever the length of a frame: the run is played on the fixed game clock at a short and at a
// device-like step. The player is first turned to face straight down the hall (the start faces
// it already); each walk lasts as long on the world's clock at every step, short of the hall's
// walls.
TEST(PackLevelPlayDriven, MovementKeysWalkThePlayerAndTheLookInputTurnsIt) {
    // A walk's length on the world's clock, and the part of it before the player cruises.
    constexpr int WALK_MS = 1500, CRUISE_FROM_MS = 300;
    for (const int step : {2, 16}) {
        SCOPED_TRACE("a step of " + std::to_string(step) + " ms");
        cvtest::TempDir dir;
        const cvtest::RunResult r = play_driven(
            dir.file("userdata"),
            [step](Driver& d) {
                if (!d.into_play()) return;
                const u32 world = d.world();
                // The screen the game was told about headless.
                front_set_drawable(854, 480, 854, 480);
                const auto frames_for = [step](int ms) { return ms / step; };
                // Past the first frames of a walk the player cruises: its position and the world's
                // clock there and at the walk's end give the speed.
                auto walk = [&](const char* cruise) {
                    pc_key_event(SDL_SCANCODE_W, true);
                    const int frames = frames_for(WALK_MS), from = frames_for(CRUISE_FROM_MS);
                    for (int i = 0; i < frames; i++) {
                        front_end_frame(d);
                        if (i == from || i == frames - 1) {
                            const At a = player_position(world);
                            std::printf("[%s %s] %.5f %.5f %d\n", cruise, i == from ? "from" : "to", a.x, a.z,
                                        ref<GameWorld>(world).elapsedTime);
                        }
                    }
                    pc_key_event(SDL_SCANCODE_W, false);
                    // The next physics steps stop the body.
                    for (int i = 0; i < frames_for(320); i++) front_end_frame(d);
                };
                auto print = [&](const char* tag) {
                    const At a = player_position(world);
                    const Heading h = heading(world);
                    std::printf("[%s] %.4f %.4f %.4f heading %.4f %.4f\n", tag, a.x, a.y, a.z, h.x, h.z);
                };
                std::printf("[tuned speed] %.4f\n", pl::tuning_float(TUNING_LOOK_SPEED_FORWARD, g_sp0));
                // Down the hall.
                for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) front_end_frame(d, 1);
                for (int i = 0; i < frames_for(500); i++) front_end_frame(d);
                print("start");
                walk("cruise1");
                print("walked");
                for (int i = 0; i < frames_for(600); i++) front_end_frame(d);
                print("rested");
                for (int i = 0; i < 40; i++) front_end_frame(d, 8);
                for (int i = 0; i < frames_for(800); i++) front_end_frame(d);
                print("turned");
                walk("cruise2");
                print("walked again");
            },
            {{"CV_FIXED_STEP_MS", std::to_string(step)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
        auto read = [&](const std::string& tag, At& a, Heading& h) {
            const size_t at = r.out.find("[" + tag + "] ");
            return at != std::string::npos &&
                   std::sscanf(r.out.c_str() + at + tag.size() + 3, "%f %f %f heading %f %f", &a.x, &a.y,
                               &a.z, &h.x, &h.z) == 5;
        };
        At start, walked, rested, turned, again;
        Heading h0, h1, h2, h3, h4;
        ASSERT_TRUE(read("start", start, h0)) << r.out;
        ASSERT_TRUE(read("walked", walked, h1) && read("rested", rested, h2) && read("turned", turned, h3) &&
                    read("walked again", again, h4))
            << r.out;
        // The first walk: along the heading, at the height it stood.
        const float along = (walked.x - start.x) * h0.x + (walked.z - start.z) * h0.z;
        const float across = (walked.x - start.x) * h0.z - (walked.z - start.z) * h0.x;
        EXPECT_GT(along, 0.3f) << r.out;
        EXPECT_LT(std::fabs(across), 0.05f * along) << r.out;
        EXPECT_NEAR(walked.y, start.y, 0.01f) << r.out;
        // Let go, the player stands; the turn leaves it where it stands.
        EXPECT_NEAR(rested.x, walked.x, 0.01f);
        EXPECT_NEAR(rested.z, walked.z, 0.01f);
        EXPECT_NEAR(turned.x, rested.x, 0.01f);
        EXPECT_NEAR(turned.z, rested.z, 0.01f);
        const float turn = std::acos(std::clamp(h2.x * h3.x + h2.z * h3.z, -1.0f, 1.0f));
        EXPECT_GT(turn, 0.35f) << "the heading turned " << turn << " rad\n" << r.out;
        // The second walk follows the new heading.
        const float dx = again.x - turned.x, dz = again.z - turned.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        EXPECT_GT(length, 0.3f) << r.out;
        EXPECT_GT(dx * h3.x + dz * h3.z, 0.95f * length) << r.out;
        // Both walks at the tuned speed. The physics steps at 60 Hz, so the positions move on in
        // steps of a sixtieth of a second: over the cruise a step more or less stays within 2%.
        float tuned = 0;
        ASSERT_TRUE(read_line(r.out, "tuned speed", &tuned, 1)) << r.out;
        EXPECT_GT(tuned, 1.0f);
        for (const char* cruise : {"cruise1", "cruise2"}) {
            float from[3], to[3];
            ASSERT_TRUE(read_line(r.out, std::string(cruise) + " from", from, 3) &&
                        read_line(r.out, std::string(cruise) + " to", to, 3))
                << r.out;
            const float seconds = (to[2] - from[2]) / 1000.0f;
            ASSERT_GT(seconds, 0.5f) << cruise << "\n" << r.out;
            const float speed = std::hypot(to[0] - from[0], to[1] - from[1]) / seconds;
            EXPECT_NEAR(speed, tuned, 0.03f * tuned) << cruise << " over " << seconds << " s\n" << r.out;
        }
    }
}

}  // namespace

namespace {

// A player that has been hurt is held by the walls as before: the hurt state's end frees the
// body's linear motion again (the physics step keeps it out of the walls), so a walk into the wall
// behind the start (the player turned to it first) stops at the wall, at a short and at a
// device-like step.
TEST(PackLevelPlayDriven, AHurtPlayerIsStillHeldByTheWalls) {
    constexpr s32 HURT = 7, FREE = 0;
    for (const int step : {2, 16}) {
        SCOPED_TRACE("a step of " + std::to_string(step) + " ms");
        cvtest::TempDir dir;
        const cvtest::RunResult r = play_driven(
            dir.file("userdata"),
            [step](Driver& d) {
                if (!d.into_play()) return;
                const u32 world = d.world();
                front_set_drawable(854, 480, 854, 480);
                const u32 player = ref<GameWorld>(world).target.ptr.obj;
                // Turned to the wall behind the start (the start faces down the hall).
                for (int k = 0; k < 3000 && heading(world).z < 0.9995f; k++) front_end_frame(d, 1);
                for (int i = 0; i < 500 / step; i++) front_end_frame(d);
                f_001925f4(player, u32(HURT), 0, 0, g_sp0);
                front_end_frame(d);
                f_001925f4(player, u32(FREE), 0, 0, g_sp0);
                // Two seconds of the world's clock toward the wall 1.5 units ahead.
                pc_key_event(SDL_SCANCODE_W, true);
                for (int i = 0; i < 2000 / step; i++) front_end_frame(d);
                pc_key_event(SDL_SCANCODE_W, false);
                front_end_frame(d);
                const At a = player_position(world);
                const Heading h = heading(world);
                std::printf("[walked] %.4f %.4f %.4f heading %.4f %.4f\n", a.x, a.y, a.z, h.x, h.z);
            },
            {{"CV_FIXED_STEP_MS", std::to_string(step)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
        float walked[5] = {};
        ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("[walked] "), "[walked] %f %f %f heading %f %f",
                              &walked[0], &walked[1], &walked[2], &walked[3], &walked[4]),
                  5)
            << r.out;
        ASSERT_GT(walked[4], 0.99f) << "the player faces the wall behind the start\n" << r.out;
        EXPECT_GT(walked[2], 1.0f) << "the player walked up to the wall\n" << r.out;
        EXPECT_LE(walked[2], float(sl::BACK_WALL.z0)) << "the wall holds the player\n" << r.out;
    }
}

// Two taps on the movement side of the screen, a moment apart: the player's animation runs out
// and the player hears of its stop (an operation of its own table that does nothing), and the
// level plays on.
TEST(PackLevelPlayDriven, TapsOnTheMovementSidePlayOn) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        for (int tap = 0; tap < 2; tap++) {
            host_pointer_id(0, 0, 427, 240);
            d.steps(2);
            host_pointer_id(2, 0, 427, 240);
            d.steps(300);
        }
        d.steps(500);
        std::printf("[played] mode=%d\n", d.mode());
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[played] mode=" + std::to_string(PLAYING) + "\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The play camera follows the locator of the player's model: it stands behind the player, above
// its eyes (the locator's height over its feet, the capsule's bottom), and looks along the
// player's heading, before and after a turn.
TEST(PackLevelPlayDriven, ThePlayCameraLooksAlongThePlayersHeadingFromBehind) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        front_set_drawable(854, 480, 854, 480);
        auto print = [&](const char* tag) {
            const GameCamera& c = ref<GameCamera>(ref<GameWorld>(world).gameCamera.ptr.obj);
            const At a = player_position(world);
            const Heading h = heading(world);
            const float feet = a.y - 0.5f * pl::tuning_float(TUNING_PLAYER_HEIGHT, g_sp0);
            std::printf(
                "[%s] feet %.4f player %.4f %.4f %.4f heading %.4f %.4f eye %.4f %.4f %.4f target %.4f %.4f "
                "%.4f\n",
                tag, feet, a.x, a.y, a.z, h.x, h.z, c.view.eye.x, c.view.eye.y, c.view.eye.z, c.view.target.x,
                c.view.target.y, c.view.target.z);
        };
        print("before");
        const GameCamera& c = ref<GameCamera>(ref<GameWorld>(world).gameCamera.ptr.obj);
        std::printf("[projection] near %.4f far %.4f fov %.4f\n", c.nearDistance, c.farDistance,
                    c.fieldOfView);
        for (int i = 0; i < 40; i++) front_end_frame(d, 8);
        for (int i = 0; i < 50; i++) front_end_frame(d);
        print("after");
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // The projection shows the level: a near plane well inside the player's reach, a far plane
    // past the level's far end seen from the start, a field of view in degrees a person's eye has.
    {
        const size_t at = r.out.find("[projection] ");
        ASSERT_NE(at, std::string::npos) << r.out;
        float near = 0, far = 0, fov = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + 13, "near %f far %f fov %f", &near, &far, &fov), 3)
            << r.out;
        EXPECT_GT(near, 0.0f) << r.out;
        EXPECT_LT(near, 0.5f) << r.out;
        EXPECT_GT(far, std::fabs(sl::FLOOR.z0 - sl::START.z) + 2.0f) << r.out;
        EXPECT_GT(fov, 30.0f) << r.out;
        EXPECT_LT(fov, 100.0f) << r.out;
    }
    for (const std::string tag : {"before", "after"}) {
        SCOPED_TRACE(tag);
        const size_t at = r.out.find("[" + tag + "] ");
        ASSERT_NE(at, std::string::npos) << r.out;
        float feet, p[3], h[2], eye[3], target[3];
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + tag.size() + 3,
                              "feet %f player %f %f %f heading %f %f eye %f %f %f target %f %f %f", &feet,
                              &p[0], &p[1], &p[2], &h[0], &h[1], &eye[0], &eye[1], &eye[2], &target[0],
                              &target[1], &target[2]),
                  12)
            << r.out;
        const float lx = target[0] - eye[0], lz = target[2] - eye[2];
        const float look = std::sqrt(lx * lx + lz * lz);
        ASSERT_GT(look, 0.5f) << r.out;
        EXPECT_GT((lx * h[0] + lz * h[1]) / look, 0.95f) << "the camera looks along the heading\n" << r.out;
        EXPECT_LT((eye[0] - p[0]) * h[0] + (eye[2] - p[2]) * h[1], -1.0f) << "the eye stands behind\n"
                                                                          << r.out;
        EXPECT_GT(eye[1], feet + sl::CAMERA_FOLLOW_HEIGHT) << r.out;
    }
}

}  // namespace

namespace {

// The door waits for its switch: it is placed locked (its label names the switch's event), the
// switch's tap reaction activates the switch, whose link reaches the door through the world's
// timed events, and the door's lock is released.
TEST(PackLevelPlay, TheSwitchsLinkUnlocksTheDoor) {
    constexpr u32 TAP_REACTION_SLOT = 93, DOOR_LOCKED = 492, DOOR_STATE = 484;
    cvtest::TempDir dir;
    const cvtest::RunResult r = play(dir.file("userdata"), 120, {}, [&](u32 world) {
        const u32 door = entity_named(world, sl::DOOR_NODE), lever = entity_named(world, sl::SWITCH_NODE);
        if (!door || !lever) return;
        std::printf("[door] locked=%d state=%d\n", ref<u8>(door + DOOR_LOCKED), ref<s32>(door + DOOR_STATE));
        for (int i = 0; i < 3; i++) f_00229f5c(world, 16, 0, 0, g_sp0);
        std::printf("[door] locked=%d before the switch\n", ref<u8>(door + DOOR_LOCKED));
        vcall(lever, TAP_REACTION_SLOT, 0, 0, 0, g_sp0);
        for (int i = 0; i < 3; i++) f_00229f5c(world, 16, 0, 0, g_sp0);
        std::printf("[door] locked=%d after the switch\n", ref<u8>(door + DOOR_LOCKED));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[door] locked=1 state=0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[door] locked=1 before the switch\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[door] locked=0 after the switch\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The fire button on the right of the screen (a tap outside the fire circle): with the pistol in
// hand (given as its pick-up gives it: the item grant of weapon kind 0, which selects its slot),
// the first tap raises the weapon to aim, each further tap fires one round: the player enters the
// firing state, leaves it when its clip ends, and the loaded count falls by one per shot.
TEST(PackLevelPlayDriven, TheFireButtonRaisesThePistolThenFiresARoundPerTap) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 player = ref<GameWorld>(d.world()).target.ptr.obj;
        const Player& p = ref<Player>(player);
        PlayerItem pistol{0, 0, 1, 0};
        const u32 taken = lo32(f_001938f4(player, gaddr(&pistol), 0, 0, g_sp0));
        std::printf("[granted] %u slot=%d\n", taken, p.currentSlot);
        d.steps(100);
        // The play camera's view while the pistol is raised and fired: finite, and upright (the
        // cosine of its up vector with the world's up).
        const CameraView& view = ref<GameCamera>(ref<GameWorld>(d.world()).gameCamera.ptr.obj).view;
        float upright = 1;
        bool finite = true;
        auto watch = [&] {
            const float n = std::sqrt(view.up.x * view.up.x + view.up.y * view.up.y + view.up.z * view.up.z);
            finite = finite &&
                     std::isfinite(view.eye.x + view.eye.y + view.eye.z + view.target.x + view.target.y +
                                   view.target.z) &&
                     n > 0;
            if (n > 0) upright = std::min(upright, view.up.y / n);
        };
        for (int tap = 0; tap < 3; tap++) {
            host_pointer_id(0, 2, 780, 420);
            d.steps(2);
            host_pointer_id(2, 2, 780, 420);
            // A round's firing state lasts until its clip ends.
            int fired = 0;
            for (int i = 0; i < 400 || (fired && p.state != 0 && i < 5000); i++) {
                d.step();
                watch();
                if (p.state == 3) fired = 1;
            }
            const u32 weapon = p.currentSlot >= 0 && p.currentSlot < 4 ? p.slots[p.currentSlot] : 0;
            std::printf("[tap %d] aim=%d state=%d loaded=%d fired=%d\n", tap, p.aimMode, p.state,
                        weapon ? s32(lo32(vcall(weapon, WeaponSlot::GetAmmo, 0, 0, 0, g_sp0))) : -1, fired);
        }
        // The raised pistol's view a while later: it stays behind the player.
        for (int i = 0; i < 600; i++) {
            d.step();
            watch();
        }
        std::printf("[view] finite %d upright %.3f\n", finite ? 1 : 0, upright);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[granted] 1 slot=0\n"), std::string::npos) << r.out;
    int aim[3], state[3], loaded[3], fired[3];
    for (int tap = 0; tap < 3; tap++) {
        const std::string tag = "[tap " + std::to_string(tap) + "] ";
        const size_t at = r.out.find(tag);
        ASSERT_NE(at, std::string::npos) << r.out;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + tag.size(), "aim=%d state=%d loaded=%d fired=%d",
                              &aim[tap], &state[tap], &loaded[tap], &fired[tap]),
                  4);
    }
    EXPECT_EQ(aim[0], 1) << "the first tap raises the weapon\n" << r.out;
    EXPECT_GT(loaded[0], 1) << r.out;
    EXPECT_EQ(fired[0], 0) << r.out;
    EXPECT_EQ(fired[1], 1) << "the round puts the player in its firing state\n" << r.out;
    EXPECT_EQ(state[1], 0) << "and the end of its clip back at the ready\n" << r.out;
    EXPECT_EQ(loaded[1], loaded[0] - 1) << r.out;
    EXPECT_EQ(loaded[2], loaded[1] - 1) << r.out;
    int finite = 0;
    float upright = 0;
    const size_t view_at = r.out.find("[view] ");
    ASSERT_NE(view_at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + view_at, "[view] finite %d upright %f", &finite, &upright), 2)
        << r.out;
    EXPECT_EQ(finite, 1) << "the raised pistol's view stays a view\n" << r.out;
    EXPECT_GT(upright, 0.9f) << "the raised pistol's view does not roll\n" << r.out;
}

}  // namespace

namespace {

// The relic taken: a tap on its card while the card shows puts the relic in the player's
// inventory, and the pick-up leaves the level (taken, its record gone). The card shows by
// itself once the player stands near: its panel is drawn into its texture by the play state's
// draw, and the card takes that texture.
TEST(PackLevelPlay, TappingTheRelicsCardPutsTheRelicInTheInventory) {
    constexpr u32 TAP_REACTION_SLOT = 93;
    constexpr int RELIC = 15;
    constexpr int CARD_FRAMES = 150000;
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [&](Driver& d) {
        if (!d.into_play(40000, 0)) return;
        const u32 world = d.world();
        const u32 relic = entity_named(world, sl::PICKUP_NODE);
        if (!relic) return;
        std::printf("[before] %s\n", inventory_of(world).c_str());
        // A tap on a hidden card is refused.
        vcall(relic, TAP_REACTION_SLOT, 0, 0, 0, g_sp0);
        std::printf("[hidden] %s\n", inventory_of(world).c_str());
        // Turned down the hall (toward -z, where the relic lies) the player walks up to it until
        // its card shows.
        const u32 card = ref<PickupItem>(relic).cardMesh;
        front_set_drawable(854, 480, 854, 480);
        for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) front_end_frame(d, 1);
        pc_key_event(SDL_SCANCODE_W, true);
        for (int i = 0; card && !ref<Node>(card).rendering_enabled && i < CARD_FRAMES; i++)
            front_end_frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        front_end_frame(d);
        const u32 app = card ? lo32(f_00365b30(card, 0, 0, 0, g_sp0)) : 0;
        const u32 texture = app ? lo32(f_00360810(app, 0, 0, 0, g_sp0)) : 0;
        const u32 image = texture ? lo32(f_0036b0b8(texture, 0, 0, 0, g_sp0)) : 0;
        std::printf("[card] shown=%d textured=%d size=%dx%d\n",
                    card ? int(ref<Node>(card).rendering_enabled) : -1, texture != 0,
                    image ? ref<Image2D>(image).width : 0, image ? ref<Image2D>(image).height : 0);
        vcall(relic, TAP_REACTION_SLOT, 0, 0, 0, g_sp0);
        std::printf("[taken] %s state=%d\n", inventory_of(world).c_str(), ref<PickupItem>(relic).state);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    const std::string held = std::to_string(RELIC) + ":1 ";
    ASSERT_NE(r.out.find("[before] "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[before] " + held), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[hidden] " + held), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[card] shown=1 textured=1 size=256x256\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[taken] " + held + " state=" + std::to_string(PickupState::Taken) + "\n"),
              std::string::npos)
        << r.out;
}

}  // namespace

namespace {

// The number of creatures of the level's type in the world.
int creatures_of(u32 world) {
    int n = 0;
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj) n += ref<Entity>(e).typeId == sl::TYPE_CREATURE;
    return n;
}

// Turned down the hall (toward -z) and walking on, the player comes within the spawner's
// activation radius and its creature comes out: one creature of the level's type, spawned while
// the world keeps count of its creatures, with the player within the radius.
TEST(PackLevelPlayDriven, WalkingDownTheHallBringsTheSpawnersCreatureOut) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        front_set_drawable(854, 480, 854, 480);
        for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) front_end_frame(d, 1);
        for (int i = 0; i < 30; i++) front_end_frame(d);
        std::printf("[before] creatures=%d\n", creatures_of(world));
        pc_key_event(SDL_SCANCODE_W, true);
        for (int i = 0; i < 150000 && creatures_of(world) == 0; i++) front_end_frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        for (int i = 0; i < 100; i++) front_end_frame(d);
        const At a = player_position(world);
        std::printf("[met] creatures=%d player %.3f %.3f %.3f\n", creatures_of(world), a.x, a.y, a.z);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[before] creatures=0\n"), std::string::npos) << r.out;
    const size_t at = r.out.find("[met] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    int n = 0;
    At p{};
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + 6, "creatures=%d player %f %f %f", &n, &p.x, &p.y, &p.z), 4);
    EXPECT_EQ(n, 1) << r.out;
    const float dx = p.x - sl::SPAWNER.x, dy = p.y - sl::SPAWNER.y, dz = p.z - sl::SPAWNER.z;
    EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), sl::SPAWNER_ACTIVATION_RADIUS + 0.1f) << r.out;
    EXPECT_LT(p.z, sl::START.z) << "the player walked down the hall\n" << r.out;
}

}  // namespace
