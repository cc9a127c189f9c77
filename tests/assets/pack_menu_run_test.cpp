// cvpc_native on the front-end device with the stand-in pack, headless with the GL call log: the
// splash sequence, its notice, then the front-end menu drawn over its 3D scene. The splash's last
// panel waits for a touch (a device's "tap to go on"); one scripted tap gives it. Frames are paced
// to a window's rate so that the timed screens pass in the frames a device would take. Every
// frame after the first draws; the menu, once shown, stays for the last 600 frames, each with the
// main menu's buttons and labels as the pack's layout and texts describe them; no level starts
// and the run ends cleanly. Asked for, the run reports its start-up time up to the first menu
// frame by phase.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/screens/front_end_names.h"
#include "game/shell/app_frame.h"
#include "pack_files.h"
#include "tools/standin_menu.h"

namespace {

constexpr int IDLE_FRAMES = 600;
// The splash (logo, notice, the waiting panel and its fades) and the title clip take about 700
// frames at the paced rate; the rest is spent at the menu.
constexpr int FRAMES = 1500;
constexpr int FRAME_MS = 16;
constexpr int TAP_FRAME = 20;

// The GL log cut into frames: each frame starts by binding the window's framebuffer.
std::vector<std::string> frames_of(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line == "glBindFramebufferEXT(36160, 0)") out.emplace_back();
        if (!out.empty()) out.back() += line + "\n";
    }
    return out;
}

// The index counts of a frame's indexed draws, in order.
std::vector<int> draw_sizes(const std::string& frame) {
    std::vector<int> out;
    std::istringstream in(frame);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("glDrawElements(4, ", 0) == 0) out.push_back(std::stoi(line.substr(18)));
    return out;
}

// A quad per character: what one line of text of the pack draws in one call.
int text_indices(const std::string& text) { return int(6 * text.size()); }

// What a main-menu frame draws, from the pack: the title with its drop shadow (the title style has
// one), then each button's rectangle followed by its label, in the layout's order.
std::vector<int> main_menu_draws() {
    std::vector<int> out = {2 * text_indices(standin_menu::kMenuTitle)};
    for (const standin_menu::Page& p : standin_menu::pages())
        if (p.layout == standin_assets::narrow(MenuNames::kMainMenuLayout))
            for (const standin_menu::Button& b : p.buttons) out.insert(out.end(), {6, text_indices(b.label)});
    return out;
}

// Whether `sub` appears in `all` in order, one run of neighbours.
bool contains_run(const std::vector<int>& all, const std::vector<int>& sub) {
    for (size_t i = 0; i + sub.size() <= all.size(); i++)
        if (std::equal(sub.begin(), sub.end(), all.begin() + long(i))) return true;
    return false;
}

void keep_artefact(const std::string& name, const std::string& text) {
    mkdir(CV_ARTEFACT_DIR, 0755);
    std::ofstream(std::string(CV_ARTEFACT_DIR) + "/" + name) << text;
}

// The start-up report asked for with CV_TIMING: printed once, at the first menu frame, every phase
// measured and the phases adding up to the total.
void check_timing_report(const std::string& err) {
    const std::string tag = "[TIMING] first_menu_frame ";
    const size_t at = err.find(tag);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(tag, at + 1), std::string::npos) << "printed more than once";
    const std::string line = err.substr(at, err.find('\n', at) - at);
    keep_artefact("pack_menu_run_timing.txt", line + "\n");
    auto value = [&](const std::string& name) {
        const size_t p = line.find(" " + name + "=");
        return p == std::string::npos ? -1.0 : std::strtod(line.c_str() + p + name.size() + 2, nullptr);
    };
    const double total = value("total_ms");
    double sum = 0;
    for (const char* phase : {"library_ms", "documents_ms", "fonts_ms", "textures_ms", "frames_ms"}) {
        const double v = value(phase);
        EXPECT_GT(v, 0.0) << phase << " in " << line;
        sum += v;
    }
    EXPECT_NEAR(sum, total, 0.01) << line;
    // The splash waits for its tap and its timed panels: the menu comes seconds after the start.
    EXPECT_GT(total, 1000.0) << line;
}


TEST(PackMenuRun, SplashNoticeAndMenuIdleHeadless) {
    cvtest::TempDir dir;
    const std::string log = dir.file("gl.log");
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(FRAMES),
        "CV_FRAME_MS=" + std::to_string(FRAME_MS),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_ASSET_TRACE=1",
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        std::string("CV_DEVICE=") + kFrontEndDevice,
        "CV_CLICKS=" + std::to_string(TAP_FRAME) + ":400:240",
        "CV_GLLOG=" + log,
        "CV_TIMING=1",
    };
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, 240, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    check_timing_report(r.err);
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("ran frames"), std::string::npos);
    EXPECT_EQ(r.err.find("[RESOURCE] missing_"), std::string::npos) << r.err;
    // The menu's scene and the clips its pages play were read from the pack.
    for (const std::string& file : {standin_assets::player_model_file(kFrontEndModel),
                                    standin_assets::stored_at(standin_assets::narrow(assetnames::kRegistryModelDirectory) +
                                                              standin_menu::clip_file_name())})
        EXPECT_NE(r.err.find("[GUEST_RESOURCE_OK] op=open path=" + dir.file("userdata") + "/files/" + file + " "),
                  std::string::npos)
            << file;
    struct stat progress {};
    EXPECT_NE(stat(dir.file("userdata/files/slot0.progress.sav").c_str(), &progress), 0) << "a level started";

    const std::string calls = cvtest::read_text(log);
    keep_artefact("pack_menu_run_headless.gl.log", calls);
    const std::vector<std::string> frames = frames_of(calls);
    ASSERT_EQ(int(frames.size()), FRAMES);
    std::string empty;
    for (size_t i = 1; i < frames.size(); i++)
        if (draw_sizes(frames[i]).empty()) empty += " " + std::to_string(i + 1);
    EXPECT_EQ(empty, "") << "frames without a draw call";

    // The splash shows its panels first: no menu in the frames before the tap.
    const std::vector<int> menu = main_menu_draws();
    for (int i = 0; i < TAP_FRAME; i++) EXPECT_FALSE(contains_run(draw_sizes(frames[size_t(i)]), menu)) << i + 1;
    int first = -1;
    for (size_t i = 0; i < frames.size() && first < 0; i++)
        if (contains_run(draw_sizes(frames[i]), menu)) first = int(i);
    ASSERT_GE(first, 0) << "the main menu was never drawn";
    EXPECT_LE(first + IDLE_FRAMES, FRAMES) << "the menu came too late to idle " << IDLE_FRAMES << " frames";
    std::string left;
    for (size_t i = size_t(first); i < frames.size(); i++)
        if (!contains_run(draw_sizes(frames[i]), menu)) left += " " + std::to_string(i + 1);
    EXPECT_EQ(left, "") << "frames after the menu first showed without it";
    // The 3D scene behind the menu: the background clears and the cube is drawn in every menu frame.
    for (size_t i = size_t(first); i < frames.size(); i += 97) {
        EXPECT_NE(frames[i].find("glClear("), std::string::npos) << i + 1;
        EXPECT_EQ(draw_sizes(frames[i]).front(), 36) << i + 1;
    }
}

}  // namespace
