// cvpc_native on the stand-in library with the stand-in asset pack, end to end: a few frames
// headless with the GL call log, and the same in a window under Xvfb with SDL's dummy audio
// driver. Both runs must see the pack as their asset root, find every file they ask for, start the
// first level (whose fresh population saves the level's progress), set the player up for play
// with its model, weapons and meter, and play all their frames.
// The files each run opened (the asset trace) and the window's screenshot, when the run gets to
// one, are kept under the build's artefact folder.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/gamedata/profile_keys.h"
#include "game/screens/front_end_names.h"
#include "game/shell/app_frame.h"
#include "game/shell/types.h"
#include "pack_files.h"
#include "xvfb.h"

namespace {

// The progress file of the first save slot, written when the first level's population is saved.
const std::string LEVEL_PROGRESS_FILE = "files/slot0.progress.sav";

// The name ending of a model's animation definition, which the scene holder looks for beside the
// model's file and loads only when it exists.
const std::string ANIMATION_DEFINITION = "_anim.dat";

// The path of a trace line ("... path=P errno=..."), or "".
std::string traced_path(const std::string& line) {
    const size_t at = line.find(" path=");
    if (at == std::string::npos) return "";
    const size_t end = line.find(' ', at + 6);
    return line.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

// An optional lookup: the existence check of the animation definition beside a model the run
// opened. A model without one is a model without animations.
bool optional_lookup(const std::string& line, const std::string& trace) {
    if (line.find(" op=stat ") == std::string::npos) return false;
    const std::string path = traced_path(line);
    if (path.size() <= ANIMATION_DEFINITION.size() ||
        path.compare(path.size() - ANIMATION_DEFINITION.size(), std::string::npos, ANIMATION_DEFINITION) != 0)
        return false;
    // The model's file, named with or without the ".m3g" ending.
    const std::string model = path.substr(0, path.size() - ANIMATION_DEFINITION.size());
    for (const std::string& file : {model + ".m3g", model})
        if (trace.find("[GUEST_RESOURCE_OK] op=open path=" + file + " ") != std::string::npos) return true;
    return false;
}

// Files a fresh install looks for and does not have: the marker and save folder of the first
// storage choice in the game's data folder (a read-only asset folder sends the game to the Java
// files folder), and the player's saves with their spare copies.
bool expected_absent(const std::string& line, const std::string& data) {
    for (const char* end : {"assets/.readonly", "assets/save"})
        if (line.find(" path=" + data + "/" + end + " ") != std::string::npos) return true;
    for (const char16_t* save : {profilekeys::kProfilePath, profilekeys::kProgressPath}) {
        const std::string name = standin_assets::narrow(save).substr(std::string("root/").size());
        for (const std::string& file : {name, name + ".bak"})
            if (line.find("/files/" + file + " ") != std::string::npos) return true;
    }
    // The start slot's save and the slot's level progress, made when a game is first played; a
    // profile made anew looks for every slot's progress and its backup (to mark the slots in use).
    if (line.find("/files/slot0.start.sav ") != std::string::npos) return true;
    if (line.find("/" + LEVEL_PROGRESS_FILE + " ") != std::string::npos) return true;
    for (const char* slot : {"slot0", "slot1", "slot2"})
        for (const char* end : {".progress.sav ", ".progress.sav.bak "})
            if (line.find(std::string("/files/") + slot + end) != std::string::npos) return true;
    return false;
}

// The first level is set up by a loader thread while the frames go on (from frame 3 on a plain
// build here); the frame count leaves a slower build (sanitizers, emulation) the time to get there
// and play on.
constexpr int FRAMES = 600;
constexpr int SHOT_FRAME = 2;

std::vector<std::string> lines_with(const std::string& text, const std::string& tag) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(tag) != std::string::npos) out.push_back(line);
    return out;
}

void keep_artefact(const std::string& name, const std::string& text) {
    mkdir(CV_ARTEFACT_DIR, 0755);
    std::ofstream(std::string(CV_ARTEFACT_DIR) + "/" + name) << text;
}

// The images a player on a fresh profile loads when the level starts: the first variant's, the
// gauge images of the first tier, and every image that does not depend on the profile but the
// tool's gauge (the stand-in model has no appearance to show it).
std::vector<std::string> fresh_player_images() {
    using namespace playerassets;
    std::vector<std::string> out = {standin_assets::filled(kVariantImage, 1)};
    for (const char16_t* format : kGaugeTemplates)
        out.push_back(standin_assets::filled(format, kGaugeTiers[0]));
    for (const auto& pair : kRetexture) out.push_back(standin_assets::narrow(pair[1]));
    for (const char16_t* name : {kOverlayImage, kDigitImage, kMeterBackImage, kReloadMarkerImage,
                                 kGuideRibbonImage, kAimBeamImage, kToolIndicatorImage})
        out.push_back(standin_assets::narrow(name));
    return out;
}

// What every run with the pack must show; `label` names its artefacts, `data` is its user-data
// folder, `in_level` says the run goes straight into the first level (not the front-end menu).
void check_run(const cvtest::RunResult& r, const std::string& label, const std::string& data,
               bool in_level = true) {
    // The pack is the asset root.
    EXPECT_NE(r.err.find("[RESOURCE_ROOTS] apk_assets=" + std::string(CV_ASSET_PACK) + " "),
              std::string::npos)
        << r.err;

    // The start-up natives ran and the frames played on in the first level.
    EXPECT_NE(r.out.find("<< Java_com_qx_nimbus_MainActivity_NativeOnCreate returned 0\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("<< Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceChanged returned 0\n"),
              std::string::npos)
        << r.out;
    // The audio core started at "create": the library's own Init native looked up the audio
    // track's methods, and the track's output opened on SDL's dummy driver.
    const size_t created = r.out.find("<< Java_com_qx_nimbus_MainActivity_NativeOnCreate returned 0\n");
    const size_t track = r.out.find("[jni] GetMethodID android/media/AudioTrack.write ([SII)I");
    EXPECT_NE(track, std::string::npos) << r.out;
    EXPECT_GT(track, created);
    EXPECT_LT(track, r.out.find(">> Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceCreated"));
    EXPECT_NE(r.err.find("[AUDIO_OPEN] driver=dummy "), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    struct stat saved {};
    EXPECT_EQ(stat((data + "/" + LEVEL_PROGRESS_FILE).c_str(), &saved) == 0, in_level)
        << (in_level ? "the first level was not populated" : "a level started under the menu");

    // Every asset the run asked for was there: no miss, no refused asset name. The platform's
    // two configuration files are optional and looked up in the game's data folder, the save
    // folder: a fresh install has neither, and the platform keeps its defaults. So is a model's
    // animation definition, only checked for.
    const std::vector<std::string> misses = lines_with(r.err, "[GUEST_RESOURCE_MISS]");
    const std::vector<std::string> refused = lines_with(r.err, "[JAVA_ASSET_REFUSED]");
    std::string missing;
    for (const auto& l : misses)
        if (l.find(" path=" + data + "/" + kConfigFileFirst + " ") == std::string::npos &&
            l.find(" path=" + data + "/" + kConfigFileSecond + " ") == std::string::npos &&
            !expected_absent(l, data) && !optional_lookup(l, r.err))
            missing += l + "\n";
    for (const auto& l : refused) missing += l + "\n";
    // The game's own reports of a model or image it could not load.
    for (const auto& l : lines_with(r.err, "[RESOURCE] missing_")) missing += l + "\n";
    EXPECT_EQ(missing, "") << "files the run asked for and did not find";

    // The player was set up for play: its model, its weapons' and the mover's models, and the
    // images a fresh player's model, meter, markers and weapons show were read from the pack.
    std::vector<std::string> player_files;
    for (const char16_t* model : playerassets::kModels)
        player_files.push_back(standin_assets::player_model_file(model));
    for (const std::string& image : fresh_player_images())
        player_files.push_back(standin_assets::player_image_file(image));
    if (!in_level) player_files = {standin_assets::player_model_file(kFrontEndModel)};
    std::string unread;
    for (const std::string& file : player_files)
        if (r.err.find("[GUEST_RESOURCE_OK] op=open path=" + data + "/files/" + file + " ") ==
            std::string::npos)
            unread += file + "\n";
    EXPECT_EQ(unread, "") << "files of the player (or of the menu's scene) the run did not read";

    std::string opened;
    for (const char* tag : {"[GUEST_RESOURCE_", "[JAVA_ASSET_", "AssetManager.", "[JAVA_REAL_M3G_READ]"})
        for (const auto& l : lines_with(r.err + r.out, tag)) opened += l + "\n";
    keep_artefact("pack_run_" + label + ".assets.txt", opened.empty() ? "(no asset file opened)\n" : opened);
}

std::vector<std::string> pack_env(const cvtest::TempDir& dir) {
    return {"CV_STEPS=create,surface,frame",
            "CV_FRAMES=" + std::to_string(FRAMES),
            "CV_ASSETS=" CV_ASSET_PACK,
            "CV_ASSET_TRACE=1",
            "CV_DATA=" + dir.file("userdata"),
            "SDL_AUDIODRIVER=dummy",
            "CV_VERBOSE=1"};
}

TEST(PackRun, HeadlessWithTheGlCallLog) {
    cvtest::TempDir dir;
    std::vector<std::string> env = pack_env(dir);
    const std::string log = dir.file("gl.log");
    env.push_back("CV_GLLOG=" + log);
    const cvtest::RunResult r = packtest::run_scripted(env, 180, dir.path());
    check_run(r, "headless", dir.file("userdata"));
    EXPECT_EQ(r.out.find("\nwindow "), std::string::npos) << "no window without a display";
    // The splash is the first state: the first frame clears through its background.
    const std::string calls = cvtest::read_text(log);
    EXPECT_NE(calls.find("glClear"), std::string::npos) << calls;
    // Without a window the game's screen is 854 x 480, whatever the surface step was told: the
    // picture is drawn at that size, and scripted taps are in its pixels.
    EXPECT_NE(calls.find("glViewport(0, 0, 854, 480)"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("glViewport(0, 0, 1280, 720)"), std::string::npos) << calls;
    keep_artefact("pack_run_headless.gl.log", cvtest::read_text(log));
}

// Scripted keys in the first level, headless: the platform's key codes for up (move), left
// (turn), the right shoulder (fire) and the centre, each pressed for two frames once the level is
// being played and the player set up. The run plays on to its last frame.
TEST(PackRun, ScriptedKeysInTheLevelPlayOn) {
    constexpr int KEY_UP = 19, KEY_LEFT = 21, KEY_CENTER = 23, KEY_R1 = 103;
    std::string keys;
    int frame = 200;
    for (int key : {KEY_UP, KEY_UP, KEY_LEFT, KEY_R1, KEY_CENTER, KEY_R1}) {
        keys += (keys.empty() ? "" : ",") + std::to_string(frame) + ":" + std::to_string(key) + ":0";
        frame += 40;
    }
    cvtest::TempDir dir;
    std::vector<std::string> env = pack_env(dir);
    env.insert(env.end(), {"CV_GLLOG=" + dir.file("gl.log"), "CV_KEYS=" + keys});
    const cvtest::RunResult r = packtest::run_scripted(env, 180, dir.path());
    check_run(r, "keys", dir.file("userdata"));
    EXPECT_NE(r.out.find("ran frames"), std::string::npos) << r.out;
}

// Scripted taps in the first level, headless: each pointer event reaches the state stack through
// its message queue at the next frame, and the run plays on to its last frame.
TEST(PackRun, ScriptedTapsInTheLevelPlayOn) {
    std::string clicks;
    for (int i = 0; i < 6; i++)
        clicks += (clicks.empty() ? "" : ",") + std::to_string(200 + 40 * i) + ":" +
                  std::to_string(40 + 90 * i) + ":" + std::to_string(60 + 50 * (i % 4));
    cvtest::TempDir dir;
    std::vector<std::string> env = pack_env(dir);
    env.insert(env.end(), {"CV_GLLOG=" + dir.file("gl.log"), "CV_CLICKS=" + clicks});
    const cvtest::RunResult r = packtest::run_scripted(env, 180, dir.path());
    check_run(r, "taps", dir.file("userdata"));
    EXPECT_NE(r.out.find("ran frames"), std::string::npos) << r.out;
}

// On the front-end device the game opens on the front-end menu, whose scene the pack holds, and
// no level starts by itself.
TEST(PackRun, TheFrontEndDeviceOpensOnTheMenu) {
    cvtest::TempDir dir;
    std::vector<std::string> env = pack_env(dir);
    env.push_back(std::string("CV_DEVICE=") + kFrontEndDevice);
    env.push_back("CV_GLLOG=" + dir.file("gl.log"));
    const cvtest::RunResult r = packtest::run_scripted(env, 180, dir.path());
    check_run(r, "front_end", dir.file("userdata"), false);
}

TEST(PackRun, InAWindowUnderXvfbWithDummyAudio) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("800x480x24")) << "Xvfb did not start";
    cvtest::TempDir dir;
    std::vector<std::string> env = pack_env(dir);
    const std::string shot = std::string(CV_ARTEFACT_DIR) + "/pack_run_window.ppm";
    std::remove(shot.c_str());
    mkdir(CV_ARTEFACT_DIR, 0755);
    env.insert(env.end(), {"DISPLAY=" + xvfb.display(), "CV_WINDOW=1", "SDL_VIDEODRIVER=x11",
                           "CV_SHOT=" + std::to_string(SHOT_FRAME) + ":" + shot});
    const cvtest::RunResult r = packtest::run_scripted(env, 240, dir.path());
    check_run(r, "window", dir.file("userdata"));
    // The window opened with a GL context before the start-up natives ran.
    const size_t window = r.out.find("\nwindow ");
    ASSERT_NE(window, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GL_RENDERER=", window), std::string::npos);
    EXPECT_LT(window, r.out.find(">> Java_com_qx_nimbus_MainActivity_NativeOnCreate"));
    // The screenshot of frame 2, before the first level is set up, exists as a binary image file.
    EXPECT_EQ(cvtest::read_text(shot).rfind("P6\n", 0), 0u) << "no screenshot was saved before the stop";
}

}  // namespace
