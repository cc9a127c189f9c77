// Recorded roads played back: the shipped road (docs/road.txt, recorded in a window under Xvfb
// while a person drove the program with the X server's own input, on the host's clock) replays the
// same from the menu up to the first level's fight; a window run recorded on the host's clock
// replays headless frame for frame, as its draw log shows.
//
// The game's fight behind the door does not yet play the same in every run of one input (the
// clicks on the fire area raise the pistol at the first, second or third click, and the creature's
// blows land some frames apart), so the road wins in most of its replays but not in all: its win
// has no test here until the fight plays the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sanitizer.h"
#include "test_support.h"
#include "xvfb.h"

namespace {

const std::string kRoad = std::string(CV_SOURCE_DIR) + "/docs/road.txt";
const int kSeconds = cvtest::kSanitizerBuild ? 3000 : 600;

// The settings of a played-back or recorded run on the stand-in pack, its saves in a folder of its
// own (a new game wants one without saves).
std::vector<std::string> run_env(const cvtest::TempDir& dir, const std::string& name) {
    return {"CV_STEPS=create,surface,frame",
            "CV_ASSETS=" CV_ASSET_PACK,
            "CV_DATA=" + dir.file(name + "_saves"),
            "CV_DRAW_LOG=" + dir.file(name + ".draw"),
            "CV_QUIET_JAVA=1",
            "CV_AUDIO=0",
            "SDL_AUDIODRIVER=dummy"};
}

// The draw log's lines, but for the blit of an off-screen card that a window's driver makes and the
// GL call log does not (an image of half a pixel at the origin): what the game drew, frame by frame.
std::vector<std::string> drawn(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.find(" image 0.0 0.0 0.5 0.5 ") == std::string::npos) out.push_back(line);
    return out;
}

// The shipped road, headless, twice up to the frame before the door's panel is tapped and the fight
// begins: the menu's new game, the level's start, the pick-ups, the checkpoint and the switch,
// drawn the same frame for frame.
TEST(PackRoad, TheShippedRoadReplaysTheSameUpToTheFight) {
    constexpr int kUpToTheFight = 5200;
    cvtest::TempDir dir;
    std::vector<std::vector<std::string>> drawings;
    for (const char* name : {"first", "second"}) {
        std::vector<std::string> env = run_env(dir, name);
        env.insert(env.end(),
                   {"CV_REPLAY=" + kRoad, "CV_GLLOG=0", "CV_FRAMES=" + std::to_string(kUpToTheFight)});
        const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, kSeconds, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        drawings.push_back(drawn(dir.file(std::string(name) + ".draw")));
    }
    const std::vector<std::string>&a = drawings[0], &b = drawings[1];
    ASSERT_FALSE(a.empty());
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    EXPECT_TRUE(differ.first == a.end() && differ.second == b.end())
        << "the first line the two replays' draw logs differ in:\n"
        << (differ.first == a.end() ? "(end)" : *differ.first) << "\n"
        << (differ.second == b.end() ? "(end)" : *differ.second);
    bool checkpoint = false;
    for (const std::string& l : a)
        checkpoint = checkpoint || l.find(" Checkpoint reached.") != std::string::npos;
    EXPECT_TRUE(checkpoint) << "the road did not reach the checkpoint before the door";
}

// A run in a window on the host's clock (its frames paced by the loop, the game's time following
// the host's), driven by the window's own input (the scripts push SDL events as a person's hand
// makes them: the clicks through the direct start's panels and loading screen, then a walk), is
// recorded; its recording played back headless draws every frame as the recorded run drew it.
TEST(PackRoad, ARunRecordedOnTheHostsClockReplaysHeadlessFrameForFrame) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1280x720x24")) << "Xvfb did not start";
    cvtest::TempDir dir;
    const std::string recording = dir.file("recorded.txt");
    std::vector<std::string> recorded = run_env(dir, "recorded");
    std::string clicks;
    for (int f = 100; f <= 700; f += 200)
        clicks += (clicks.empty() ? "" : ",") + std::to_string(f) + ":" + std::to_string(f + 2) +
                  ":640:360:640:360";
    recorded.insert(recorded.end(),
                    {"CV_FRAMES=1200", "CV_WINDOW=1", "SDL_VIDEODRIVER=x11", "DISPLAY=" + xvfb.display(),
                     "CV_MOUSE_DRAGS=" + clicks, "CV_KEY_HOLDS=850:1000:W,1000:1060:D,1100:1100:Escape",
                     "CV_RECORD=" + recording});
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, recorded, kSeconds, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[RECORD] file=" + recording + " frames=1200"), std::string::npos) << r.err;
    const std::string text = cvtest::read_text(recording);
    EXPECT_NE(text.find("\nCV_KEY_HOLDS=1100:1100:Escape\n"), std::string::npos) << text;
    std::vector<std::string> replayed = run_env(dir, "replayed");
    replayed.insert(replayed.end(), {"CV_REPLAY=" + recording, "CV_GLLOG=" + dir.file("gl.log")});
    const cvtest::RunResult p = cvtest::run_program({CV_STANDIN_PATH}, replayed, kSeconds, dir.path());
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<std::string> a = drawn(dir.file("recorded.draw")), b = drawn(dir.file("replayed.draw"));
    ASSERT_FALSE(a.empty());
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    EXPECT_TRUE(differ.first == a.end() && differ.second == b.end())
        << "the first line the recorded and the replayed run's draw logs differ in:\n"
        << (differ.first == a.end() ? "(end)" : *differ.first) << "\n"
        << (differ.second == b.end() ? "(end)" : *differ.second);
}

}  // namespace
