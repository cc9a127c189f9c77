// The stand-in asset pack as the build wrote it (CV_ASSET_PACK): its files' bytes, and scripted
// runs of the program on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tools/standin_assets.h"
#include "tools/standin_menu.h"

namespace packtest {

inline std::string pack_path(const std::string& name) { return std::string(CV_ASSET_PACK) + "/" + name; }

// The bytes of a pack file; the test fails when the build did not write it.
inline std::vector<uint8_t> pack_file(const std::string& name) {
    const std::string text = cvtest::read_text(pack_path(name));
    EXPECT_FALSE(text.empty()) << "the pack lacks " << name;
    return std::vector<uint8_t>(text.begin(), text.end());
}
inline std::vector<uint8_t> pack_file(const char16_t* name) {
    return pack_file(standin_assets::narrow(name));
}

// The CV_DRAGS entries that turn the options screen on by `pages` pages, from frame `frame` on, 60
// frames apart, on a screen of w x h pixels: drags across it between the rows of its page.
inline std::string page_turns(int frame, int pages, int w, int h) {
    namespace sm = standin_menu;
    const int y = int(sm::kPageTurnY * float(std::min(w, h)) / 320.0f);
    const std::string across = std::to_string(int(sm::kPageTurnFrom * float(w))) + ":" + std::to_string(y) +
                               ":" + std::to_string(int(sm::kPageTurnTo * float(w))) + ":" +
                               std::to_string(y);
    std::string out;
    for (int i = 0; i < pages; i++)
        out += (i ? "," : "") + std::to_string(frame + 60 * i) + ":" + std::to_string(frame + 60 * i + 30) +
               ":" + across;
    return out;
}

// A run's GL call log cut into frames: each frame starts where the window's framebuffer is bound.
inline std::vector<std::string> frames_of(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line == "glBindFramebufferEXT(36160, 0)") out.emplace_back();
        if (!out.empty()) out.back() += line + "\n";
    }
    return out;
}

// The game clock's step of a scripted run that races through its frames: every frame moves the
// game's clocks on by exactly this much (about what such a frame takes on a quiet machine), so that
// the run plays the same frame for frame at any load and in any build.
constexpr int kScriptedStepMs = 2;

// Runs cvpc_native on the stand-in library as a scripted run on the fixed game clock, then `env`:
// the step is the run's frame period when `env` paces it (CV_FRAME_MS), else kScriptedStepMs. A
// run that measures real time gives "CV_FIXED_STEP_MS=0".
inline cvtest::RunResult run_scripted(std::vector<std::string> env, int timeout_s, const std::string& cwd) {
    std::string step = std::to_string(kScriptedStepMs);
    for (const std::string& e : env)
        if (e.rfind("CV_FRAME_MS=", 0) == 0) step = e.substr(12);
    env.insert(env.begin(), "CV_FIXED_STEP_MS=" + step);
    return cvtest::run_program({CV_STANDIN_PATH}, env, timeout_s, cwd);
}

}  // namespace packtest
