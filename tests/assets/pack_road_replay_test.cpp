// Recorded roads played back: the shipped road (docs/road.txt, recorded in a window under Xvfb
// while a person drove the program with the X server's own input, on the host's clock) replays the
// same from the menu up to the first level's fight, and wins the stand-in game from a new game the
// same in every replay, headless and in a window; a window run recorded on the host's clock replays
// headless frame for frame, as its draw log shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sanitizer.h"
#include "test_support.h"
#include "tools/standin_menu.h"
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

// The first frame that draws the won game's notice, or -1.
int won_at(const std::vector<std::string>& lines) {
    const std::string won = " " + standin_menu::notice_texts()[0].second;
    for (const std::string& l : lines)
        if (l.find(" text ") != std::string::npos && l.size() > won.size() &&
            l.compare(l.size() - won.size(), won.size(), won) == 0)
            return std::atoi(l.c_str());
    return -1;
}

// The frames a recording holds (its CV_FRAMES line).
int recorded_frames(const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("CV_FRAMES=", 0) == 0) return std::atoi(line.c_str() + 10);
    return -1;
}

std::string last_line(const std::string& out) {
    const size_t end = out.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const size_t begin = out.rfind('\n', end);
    return out.substr(begin == std::string::npos ? 0 : begin + 1,
                      end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

// Where two draw logs first differ, or nothing when they are the same.
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (differ.first == a.end() && differ.second == b.end()) return "";
    return (differ.first == a.end() ? "(end)" : *differ.first) + "\n" +
           (differ.second == b.end() ? "(end)" : *differ.second);
}

// The shipped road played back whole, headless or (with `window`) in one: the run's draw log.
std::vector<std::string> replay_road(const cvtest::TempDir& dir, const std::string& name,
                                     const std::vector<std::string>& window = {}) {
    std::vector<std::string> env = run_env(dir, name);
    env.insert(env.end(), {"CV_REPLAY=" + kRoad, "CV_GLLOG=0"});
    env.insert(env.end(), window.begin(), window.end());
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, kSeconds, dir.path());
    EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << name << "\n" << r.err;
    if (!window.empty())
        EXPECT_EQ(r.err.find("[WINDOW] "), std::string::npos) << "the window did not open\n" << r.err;
    EXPECT_EQ(last_line(r.out), "run ended normally after " + std::to_string(recorded_frames(kRoad)) +
                                    " frames (exit status 0)")
        << name;
    return drawn(dir.file(name + ".draw"));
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

// The shipped road, headless, played back twice whole: from the menu's new game through the three
// levels to the won game's notice before the recording's end, every frame drawn the same in both.
TEST(PackRoad, TheShippedRoadWinsTheGameTheSameInEveryHeadlessReplay) {
    cvtest::TempDir dir;
    const int frames = recorded_frames(kRoad);
    ASSERT_GT(frames, 0);
    const std::vector<std::string> first = replay_road(dir, "first"), second = replay_road(dir, "second");
    const int won = won_at(first);
    EXPECT_GT(won, 0) << "the road did not win the game; its last drawing:\n"
                      << (first.empty() ? "(none)" : first.back());
    EXPECT_LT(won, frames);
    EXPECT_EQ(first_difference(first, second), "") << "the first line the two replays' draw logs differ in";
}

// The shipped road in a window under Xvfb (presented without waiting for the display) wins the
// game as the headless replay does: every frame drawn the same.
TEST(PackRoad, TheShippedRoadWinsTheGameInAWindowAsItDoesHeadless) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1280x720x24")) << "Xvfb did not start";
    cvtest::TempDir dir;
    const std::vector<std::string> headless = replay_road(dir, "headless");
    const std::vector<std::string> window = replay_road(
        dir, "window", {"CV_WINDOW=1", "CV_NOVSYNC=1", "SDL_VIDEODRIVER=x11", "DISPLAY=" + xvfb.display()});
    EXPECT_GT(won_at(window), 0) << "the road did not win the game in the window";
    EXPECT_EQ(first_difference(headless, window), "")
        << "the first line the headless and the window replay's draw logs differ in";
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
