// cvpc_native on the front-end device with the stand-in pack, headless with the GL call log: the
// splash sequence, its notice, then the front-end menu drawn over its 3D scene. The splash's last
// panel waits for a touch (a device's "tap to go on"); one scripted tap gives it. Frames are paced
// to a window's rate so that the timed screens pass in the frames a device would take. Every
// frame after the first draws; the menu, once shown, stays for the last 600 frames, each with the
// main menu's buttons and labels as the pack's layout and texts describe them; no level starts
// and the run ends cleanly. Asked for, the run reports its start-up time up to the first menu
// frame by phase.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/screens/front_end_names.h"
#include "game/shell/app_frame.h"
#include "pack_files.h"
#include "tools/standin_menu.h"
#include "track_capture.h"
#include "tools/standin_ui_document.h"
#include "xvfb.h"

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

// Each button of a page is drawn once a frame: its area followed by its label. The answer names
// every label size whose (area, label) pairs in the frame differ from the page's count of buttons
// with labels of that size ("" when they all match).
std::string buttons_not_drawn_once(const std::vector<int>& draws, const std::string& layout) {
    std::map<int, int> want, seen;
    for (const standin_menu::Page& p : standin_menu::pages())
        if (p.layout == layout)
            for (const standin_menu::Button& b : p.buttons) want[text_indices(b.label)]++;
    for (size_t i = 0; i + 1 < draws.size(); i++)
        if (draws[i] == 6 && want.count(draws[i + 1])) seen[draws[i + 1]]++;
    std::string out;
    for (const auto& [size, n] : want)
        if (seen[size] != n)
            out += " label of " + std::to_string(size) + " indices: " + std::to_string(seen[size]) + " draws for " +
                   std::to_string(n) + " buttons;";
    return out;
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
    // The sound engine's master graph ends in the output device, whose start sets the mixer
    // rendering: the track takes its blocks for the whole run (about 24 s of frames at 48 kHz).
    const size_t close = r.err.find("[AUDIO_CLOSE] samples=");
    ASSERT_NE(close, std::string::npos) << r.err;
    const unsigned long long samples = std::strtoull(r.err.c_str() + close + 22, nullptr, 10);
    EXPECT_GT(samples, 48000ull * 2 * 10) << r.err.substr(close, 60);
    // The menu's music, the only sound of an idle menu, played whole and once: every sample of its
    // frames at the track's rate on both channels is heard (but the few at its zero crossings).
    const size_t nonzero_at = r.err.find(" nonzero=", close);
    ASSERT_NE(nonzero_at, std::string::npos) << r.err.substr(close, 60);
    const double nonzero = double(std::strtoull(r.err.c_str() + nonzero_at + 9, nullptr, 10));
    const double music = 2 * trackcapture::kTrackRate *
                         trackcapture::pack_sample(std::string(standin_menu::kMusicTrack) + ".aiff").seconds;
    EXPECT_GT(nonzero, 0.97 * music) << r.err.substr(close, 60);
    EXPECT_LE(nonzero, music + 4) << r.err.substr(close, 60);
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
    const std::string main = standin_assets::narrow(MenuNames::kMainMenuLayout);
    for (size_t i = size_t(first); i < frames.size(); i += 53)
        EXPECT_EQ(buttons_not_drawn_once(draw_sizes(frames[i]), main), "") << "frame " << i + 1;
    // The 3D scene behind the menu: the background clears and the cube is drawn in every menu frame.
    for (size_t i = size_t(first); i < frames.size(); i += 97) {
        EXPECT_NE(frames[i].find("glClear("), std::string::npos) << i + 1;
        EXPECT_EQ(draw_sizes(frames[i]).front(), 36) << i + 1;
    }
}

// What a page of the pack draws once it is open: its caption (with the title style's shadow) or,
// on the main menu, the title, then each button's area followed by its label.
std::vector<int> page_draws(const std::string& layout) {
    if (layout == standin_assets::narrow(MenuNames::kMainMenuLayout)) return main_menu_draws();
    std::vector<int> out;
    for (const standin_menu::Page& p : standin_menu::pages()) {
        if (p.layout != layout) continue;
        if (!p.title.empty()) out.push_back(2 * text_indices(p.title));
        for (const standin_menu::Button& b : p.buttons) out.insert(out.end(), {6, text_indices(b.label)});
    }
    return out;
}

// The centre of a page's button in the run's 800 x 480 display, as "x:y".
std::string tap_on(const std::string& layout, const char16_t* name) {
    for (const standin_menu::Page& p : standin_menu::pages())
        for (const standin_menu::Button& b : p.buttons)
            if (p.layout == layout && std::u16string(b.name) == name)
                return std::to_string(int(b.ax * 800)) + ":" + std::to_string(int(b.ay * 480));
    ADD_FAILURE() << "no such button";
    return "0:0";
}

// Taps on the menu's buttons open their pages: options from the main menu, back to the main
// menu, then the save slots; each page is drawn as the pack describes it once its move is over.
// The track of the first seconds at the front-end menu, as the disk driver wrote it: the music the
// front end starts, heard on both sides for the length of the pack's music sample and at its pitch
// (the sample is resampled to the track's rate, not sped up). A machine too busy to keep the
// device fed cuts the sound with a silent gap where the track ran dry; its parts then add up to it.
TEST(PackMenuRun, TheMenusMusicIsHeardAtItsPitchForItsLength) {
    cvtest::TempDir dir;
    const std::string track = dir.file("track.raw");
    std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",           "CV_FRAMES=300",
        "CV_FRAME_MS=" + std::to_string(FRAME_MS), "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),         std::string("CV_DEVICE=") + kFrontEndDevice,
        "CV_GLLOG=" + dir.file("gl.log"),
    };
    for (const std::string& e : trackcapture::disk_driver(track)) env.push_back(e);
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, 240, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("[AUDIO_OPEN] driver=disk"), std::string::npos) << r.err;
    const trackcapture::Sample music =
        trackcapture::pack_sample(std::string(standin_menu::kMusicTrack) + ".aiff");
    ASSERT_GT(music.hz, 0.0);
    const std::vector<trackcapture::Heard> heard = trackcapture::sounds_heard(track);
    ASSERT_FALSE(heard.empty()) << "the track carried no sound";
    constexpr size_t PITCHED = 1000;  // frames enough to tell the pitch from the zero crossings
    size_t frames = 0, pitched = 0;
    for (const trackcapture::Heard& h : heard) {
        SCOPED_TRACE(h.first);
        frames += h.frames;
        EXPECT_TRUE(h.both_sides);
        if (h.frames < PITCHED) continue;
        pitched++;
        EXPECT_NEAR(h.hz, music.hz, 0.02 * music.hz);
    }
    EXPECT_GT(pitched, 0u);
    EXPECT_NEAR(double(frames) / trackcapture::kTrackRate, music.seconds, 0.01);
}

TEST(PackMenuRun, TapsOnTheMenusButtonsOpenTheirPages) {
    using namespace MenuNames;
    const std::string main = standin_assets::narrow(kMainMenuLayout), options = standin_assets::narrow(kOptionsLayout),
                      slots = standin_assets::narrow(kSlotsLayout);
    struct Step {
        int frame;
        std::string tap;   // where the tap lands
        std::string page;  // the page drawn in the frames before the next step's tap
    };
    const std::vector<Step> steps = {
        {900, tap_on(main, kMainOptions), options},
        {1100, tap_on(options, kOptionsBack), main},
        {1300, tap_on(main, kMainPlay), slots},
    };
    constexpr int RUN_FRAMES = 1500, SETTLE = 60;
    std::string clicks = std::to_string(TAP_FRAME) + ":400:240";
    for (const Step& s : steps) clicks += "," + std::to_string(s.frame) + ":" + s.tap;
    cvtest::TempDir dir;
    const std::string log = dir.file("gl.log");
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(RUN_FRAMES),
        "CV_FRAME_MS=" + std::to_string(FRAME_MS),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        std::string("CV_DEVICE=") + kFrontEndDevice,
        "CV_CLICKS=" + clicks,
        "CV_GLLOG=" + log,
    };
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, 240, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    const std::vector<std::string> frames = frames_of(cvtest::read_text(log));
    ASSERT_EQ(int(frames.size()), RUN_FRAMES);
    // The main menu is up before the first tap.
    EXPECT_TRUE(contains_run(draw_sizes(frames[size_t(steps[0].frame - 2)]), page_draws(main)));
    for (size_t k = 0; k < steps.size(); k++) {
        const int until = k + 1 < steps.size() ? steps[k + 1].frame : RUN_FRAMES;
        const std::vector<int> want = page_draws(steps[k].page);
        SCOPED_TRACE(steps[k].page);
        // Still the page before while the tap is down; the new page once its move is over.
        EXPECT_FALSE(contains_run(draw_sizes(frames[size_t(steps[k].frame)]), want));
        for (int f = steps[k].frame + SETTLE * 2; f < until; f += 7) {
            EXPECT_TRUE(contains_run(draw_sizes(frames[size_t(f)]), want)) << "frame " << f + 1;
            EXPECT_EQ(buttons_not_drawn_once(draw_sizes(frames[size_t(f)]), steps[k].page), "")
                << "frame " << f + 1;
        }
    }
}

}  // namespace

namespace {

// A binary PPM screenshot (P6, 8 bits), rows from the top.
struct Shot {
    int width = 0, height = 0;
    std::string rgb;
    const uint8_t* at(int x, int y) const { return reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * (y * width + x); }
};
Shot read_shot(const std::string& path) {
    Shot s;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> s.width >> s.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || s.width <= 0 || s.height <= 0) return {};
    s.rgb.resize(size_t(3 * s.width * s.height));
    in.read(s.rgb.data(), std::streamsize(s.rgb.size()));
    if (in.gcount() != std::streamsize(s.rgb.size())) return {};
    return s;
}

struct Box {
    int x0, y0, x1, y1;  // pixels, end exclusive
};

bool near(const uint8_t* p, uint32_t argb, int tolerance = 24) {
    const int c[3] = {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
    for (int i = 0; i < 3; i++)
        if (std::abs(int(p[i]) - c[i]) > tolerance) return false;
    return true;
}

// The share of a box's pixels near a colour.
double share(const Shot& s, const Box& b, uint32_t argb, int tolerance = 24) {
    int hit = 0, all = 0;
    for (int y = std::max(0, b.y0); y < std::min(s.height, b.y1); y++)
        for (int x = std::max(0, b.x0); x < std::min(s.width, b.x1); x++, all++)
            if (near(s.at(x, y), argb, tolerance)) hit++;
    return all ? double(hit) / all : 0.0;
}

// A point of the layout (offset in layout units, anchor as a share of the screen) in pixels:
// layout units are pixels over the screen scale, the shorter side of the display over 320.
struct Frame {
    int width, height;
    double scale() const { return std::min(width, height) / 320.0; }
    int x(float offset, float anchor) const { return int(offset * scale() + anchor * width); }
    int y(float offset, float anchor) const { return int(offset * scale() + anchor * height); }
};

Box button_box(const Frame& f, const standin_menu::Button& b) {
    using standin_menu::kButtonHalfHeight;
    using standin_menu::kButtonHalfWidth;
    return {f.x(-kButtonHalfWidth, b.ax), f.y(-kButtonHalfHeight, b.ay), f.x(kButtonHalfWidth, b.ax),
            f.y(kButtonHalfHeight, b.ay)};
}

uint32_t colour_at(const Shot& s, int x, int y) {
    const uint8_t* p = s.at(x, y);
    return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
bool near_black(uint32_t argb) { return (argb & 0xFFFFFF) == 0; }

// Shrinks a box by `d` pixels on every side (the edges are left to the rasteriser).
Box inset(const Box& b, int d) { return {b.x0 + d, b.y0 + d, b.x1 - d, b.y1 - d}; }

}  // namespace

// In a window under Xvfb with SDL's dummy audio driver: a screenshot of the splash while its logo
// panel holds and one of the menu at rest, each checked against what the pack's layouts put where,
// both kept as artefacts.
TEST(PackMenuRun, SplashAndMenuScreenshotsInAWindow) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("800x600x24")) << "Xvfb did not start";
    constexpr int W = 720, H = 480, SHOT_EVERY = 100, SPLASH_SHOT = 100, WINDOW_FRAMES = 1200;
    cvtest::TempDir dir;
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(WINDOW_FRAMES),
        "CV_FRAME_MS=" + std::to_string(FRAME_MS),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        std::string("CV_DEVICE=") + kFrontEndDevice,
        "CV_CLICKS=" + std::to_string(TAP_FRAME) + ":400:240",
        "DISPLAY=" + xvfb.display(),
        "CV_WINDOW=1",
        "SDL_VIDEODRIVER=x11",
        "CV_WIDTH=" + std::to_string(W),
        "CV_HEIGHT=" + std::to_string(H),
        "CV_SHOT_EVERY=" + std::to_string(SHOT_EVERY),
        "CV_SHOT_DIR=" + dir.path(),
    };
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, 240, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("ran frames"), std::string::npos);
    auto shot_path = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%05d.ppm", n);
        return dir.path() + name;
    };
    mkdir(CV_ARTEFACT_DIR, 0755);
    const Frame f{W, H};

    // The splash's logo panel: its layout's full-screen panel covers the screen in one colour, and
    // the title (in the text colour its item names) lies in the title's box and nowhere else.
    const Shot splash = read_shot(shot_path(SPLASH_SHOT));
    ASSERT_EQ(splash.width, W) << "no splash screenshot";
    keep_artefact("pack_menu_splash.ppm", cvtest::read_text(shot_path(SPLASH_SHOT)));
    const Box title{0, f.y(0, 0.3f), W, f.y(0, 0.5f)};
    EXPECT_GT(share(splash, title, standin_ui::kText, 8), 0.01) << "no title text in the splash's title box";
    const uint32_t panel = colour_at(splash, 2, 2);
    EXPECT_FALSE(near_black(panel));
    EXPECT_GT(share(splash, {0, 0, W, title.y0}, panel, 4) + share(splash, {0, title.y1, W, H}, panel, 4), 1.98)
        << "the splash panel's colour outside the title's box";
    EXPECT_EQ(share(splash, {0, 0, W, title.y0}, standin_ui::kText, 8), 0.0);

    // The menu at rest (the last screenshot): every main-menu button's rectangle holds the button
    // colour of the document (its label in the text colour over it), the title's box holds title-coloured
    // pixels, and the margins beside the buttons show the scene's black background.
    const int last = WINDOW_FRAMES / SHOT_EVERY * SHOT_EVERY;
    const Shot menu = read_shot(shot_path(last));
    ASSERT_EQ(menu.width, W) << "no menu screenshot";
    keep_artefact("pack_menu_main.ppm", cvtest::read_text(shot_path(last)));
    for (const standin_menu::Page& p : standin_menu::pages()) {
        if (p.layout != standin_assets::narrow(MenuNames::kMainMenuLayout)) continue;
        for (const standin_menu::Button& b : p.buttons) {
            const Box box = inset(button_box(f, b), 2);
            // The rectangle's fill: one colour from its left end to its right end, not the scene's.
            const uint32_t fill_colour = colour_at(menu, box.x0 + 1, (box.y0 + box.y1) / 2);
            EXPECT_FALSE(near_black(fill_colour)) << standin_assets::narrow(b.name);
            // ... and it is the colour the document names for buttons, red and blue in place.
            EXPECT_TRUE(near(menu.at(box.x0 + 1, (box.y0 + box.y1) / 2), standin_menu::kButton, 8))
                << standin_assets::narrow(b.name) << " shows " << std::hex << fill_colour;
            EXPECT_TRUE(near(menu.at(box.x1 - 2, (box.y0 + box.y1) / 2), fill_colour, 4)) << standin_assets::narrow(b.name);
            const double fill = share(menu, box, fill_colour, 4), label = share(menu, box, standin_ui::kText, 64);
            EXPECT_GT(fill, 0.6) << standin_assets::narrow(b.name);
            EXPECT_GT(label, 0.01) << standin_assets::narrow(b.name) << " has no label";
            EXPECT_GT(fill + label, 0.85) << standin_assets::narrow(b.name);
            // Black on both sides of the button, away from the scene's cube in the middle.
            const Box row = button_box(f, b);
            EXPECT_GT(share(menu, {0, row.y0, W / 8, row.y1}, 0xFF000000u, 8), 0.99) << standin_assets::narrow(b.name);
            EXPECT_GT(share(menu, {W - W / 8, row.y0, W, row.y1}, 0xFF000000u, 8), 0.99)
                << standin_assets::narrow(b.name);
        }
    }
    const Box menu_title{0, f.y(0, standin_menu::kTitleTop), W, f.y(0, standin_menu::kTitleBottom)};
    EXPECT_GT(share(menu, menu_title, standin_ui::kText, 8), 0.01) << "no title text in the menu's title box";
    // Beside the title, away from the cube, only the background.
    EXPECT_GT(share(menu, {0, menu_title.y0, W / 8, menu_title.y1}, 0xFF000000u, 8), 0.99);
}
