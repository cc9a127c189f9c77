// Faults seen on screen in the played level, checked on the program's GL call log.
#include <sstream>
#include <string>
#include <vector>

#include "pack_files.h"
#include "test_support.h"

namespace {

// A frame's calls, each frame from the window's framebuffer bound to the next binding.
std::vector<std::string> frames_of(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line == "glBindFramebufferEXT(36160, 0)") out.emplace_back();
        if (!out.empty()) out.back() += line + "\n";
    }
    return out;
}

// The draws of a frame made with the depth test on (the 3D scene, not the 2D HUD pass after it),
// split by whether they write depth and whether the first texture unit is on.
struct SceneDraws {
    int depth_writing = 0;
    int untextured_without_depth_writes = 0;
};
SceneDraws scene_draws(const std::string& frame) {
    SceneDraws d;
    bool depth_test = false, depth_write = true, texture0 = false, unit0 = true;
    std::istringstream in(frame);
    for (std::string line; std::getline(in, line);) {
        if (line == "glEnable(2929)") depth_test = true;
        if (line == "glDisable(2929)") depth_test = false;
        if (line == "glDepthMask(0)") depth_write = false;
        if (line == "glDepthMask(1)") depth_write = true;
        if (line.rfind("glActiveTexture(", 0) == 0) unit0 = line == "glActiveTexture(33984)";
        if (unit0 && line == "glEnable(3553)") texture0 = true;
        if (unit0 && line == "glDisable(3553)") texture0 = false;
        if (line.rfind("glDrawElements(", 0) != 0 && line.rfind("glDrawArrays(", 0) != 0) continue;
        if (!depth_test) continue;
        if (depth_write)
            d.depth_writing++;
        else if (!texture0)
            d.untextured_without_depth_writes++;
    }
    return d;
}

// The start taps its way into the first level (as the level tests do) at the profile's default
// brightness: the level's geometry is drawn in every late frame, and nothing untextured is drawn
// over it with depth writes off (the world's brightness overlay at its neutral setting draws
// nothing).
TEST(PackScreenFaults, ThePlayedLevelDrawsNoUntexturedQuadOverItsGeometry) {
    constexpr int FRAMES = 2400, CHECKED = 150;
    cvtest::TempDir dir;
    const std::string log = dir.file("gl.log");
    std::string taps;
    for (int f = 500; f < FRAMES; f += 500) taps += (taps.empty() ? "" : ",") + std::to_string(f) + ":400:240";
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(FRAMES),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        "CV_CLICKS=" + taps,
        "CV_GLLOG=" + log,
    };
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, 240, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> frames = frames_of(cvtest::read_text(log));
    ASSERT_EQ(int(frames.size()), FRAMES);
    for (int f = FRAMES - CHECKED; f < FRAMES; f++) {
        const SceneDraws d = scene_draws(frames[size_t(f)]);
        EXPECT_GE(d.depth_writing, 10) << "the level's geometry, frame " << f + 1;
        EXPECT_EQ(d.untextured_without_depth_writes, 0) << "frame " << f + 1;
    }
}

}  // namespace
