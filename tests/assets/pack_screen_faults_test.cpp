// Faults seen on screen in the played level, checked on the program's GL call log.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../game/gamedata/profile_test_util.h"
#include "game/screens/front_end_names.h"
#include "game/shell/app_frame.h"
#include "pack_files.h"
#include "test_support.h"
#include "tools/standin_menu.h"

namespace {

using packtest::frames_of;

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
    for (int f = 500; f < FRAMES; f += 500)
        taps += (taps.empty() ? "" : ",") + std::to_string(f) + ":400:240";
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(FRAMES),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        "CV_CLICKS=" + taps,
        "CV_GLLOG=" + log,
    };
    const cvtest::RunResult r = packtest::run_scripted(env, 240, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> frames = frames_of(cvtest::read_text(log));
    ASSERT_EQ(int(frames.size()), FRAMES);
    for (int f = FRAMES - CHECKED; f < FRAMES; f++) {
        const SceneDraws d = scene_draws(frames[size_t(f)]);
        EXPECT_GE(d.depth_writing, 10) << "the level's geometry, frame " << f + 1;
        EXPECT_EQ(d.untextured_without_depth_writes, 0) << "frame " << f + 1;
    }
}

// The music row's left arrow held for a while on the options page lowers the music volume by the
// time it was held (a twelve-hundredth a millisecond), and the page's way back saves it; the profile's
// music volume starts at full.
TEST(PackScreenFaults, HoldingAVolumeArrowMovesTheVolumeByTheTimeHeld) {
    constexpr int FRAME_MS = 16, OPEN = 900, HOLD = 1100, HELD_FRAMES = 10, BACK = 1250, FRAMES = 1400;
    using namespace standin_menu;
    // The run's taps: the menu's buttons in an 800 x 480 frame, the option rows in layout units
    // of 1.5 pixels on the 854 x 480 display (as the menu run tests place them).
    const auto button = [](const char16_t* name) {
        for (const Page& p : pages())
            for (const Button& b : p.buttons)
                if (std::u16string(b.name) == name)
                    return std::to_string(int(b.ax * 800)) + ":" + std::to_string(int(b.ay * 480));
        ADD_FAILURE() << "no such button";
        return std::string("0:0");
    };
    // (The music row is on the list's first page, the one the page opens on.)
    const UnitPoint left =
        option_row_point(OptionPanelNames::kMusicVolume, kRowLeftArrowStart, kRowLeftArrowEnd, 854 / 1.5f);
    const std::string arrow = std::to_string(int(1.5f * left.x)) + ":" + std::to_string(int(1.5f * left.y));
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(FRAMES),
        "CV_FRAME_MS=" + std::to_string(FRAME_MS),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + data,
        "SDL_AUDIODRIVER=dummy",
        std::string("CV_DEVICE=") + kFrontEndDevice,
        "CV_CLICKS=20:400:240," + std::to_string(OPEN) + ":" + button(MenuNames::kMainOptions) + "," +
            std::to_string(BACK) + ":" + button(MenuNames::kOptionsBack),
        "CV_DRAGS=" + std::to_string(HOLD) + ":" + std::to_string(HOLD + HELD_FRAMES) + ":" + arrow + ":" +
            arrow,
    };
    const cvtest::RunResult r = packtest::run_scripted(env, 240, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const cvtest::RunResult saved = pftest::run_checked([&] {
        pftest::mount(data + "/files", u"root");
        pftest::mount(std::string(CV_ASSET_PACK) + "/data", u"data");
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, pftest::sp()));
        f_001be5f0(store, 0, 0, 0, pftest::sp());
        std::printf("music %.4f\n", asf(lo32(f_001b76b8(store, 0, 0, 0, pftest::sp()))));
    });
    ASSERT_EQ(saved.status, 0) << saved.err;
    const size_t at = saved.out.find("music ");
    ASSERT_NE(at, std::string::npos) << saved.out;
    const float music = std::strtof(saved.out.c_str() + at + 6, nullptr);
    // The hold lowered the volume by at least what its frames' nominal time stands for (the UI's
    // ticks carry the time that passed, more on a busy machine, down to the slider's floor).
    const float nominal_ms = float(HELD_FRAMES * FRAME_MS);
    EXPECT_LT(music, 1.0f - nominal_ms / 1200.0f) << saved.out;
}

}  // namespace
