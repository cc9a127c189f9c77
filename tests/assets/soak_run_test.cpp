// Long runs on the stand-in pack with seeded random scripted input: the game plays to its last frame
// without a stop, the game's memory footprint stays flat once the first level is loaded (no growth
// per frame), and so does the process's resident size over the end of a long headless run.
// Headless: keys, taps and focus losses (the game pauses and resumes) over 20,000 frames; in a
// window under Xvfb: finger gestures, the controller's sticks and buttons, held keys and focus
// losses. Each run's report is kept as an artefact.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pack_files.h"
#include "sanitizer.h"
#include "xvfb.h"

namespace {

// The headless soak's frames stand for a device's frame period on the fixed game clock: the
// loading screen, its panels and the level's fade-in take their time on the game's clock, so on the
// short scripted step the level would only be played from about frame 3,000 on, and the working
// set that play first reaches (the play screen's and the level's own allocations, the sound's
// buffers) would come after the frame the resident size is measured from.
constexpr int DEVICE_STEP_MS = 16;
// The first level is loaded and played well before this frame on every build.
constexpr int LEVEL_LOADED_FRAME = 2000;
// From then on the process's resident size stays level but for a few steps where the seeded input
// first reaches something that loads once (another language's texts and their glyphs): memory lost
// each frame raises it in most of the 1,000-frame intervals (4 bytes a frame add a page to each),
// and over the last 9,000 frames it rises by less than the slack (here by at most 28 KiB).
constexpr int RESIDENT_SETTLED_FRAME = LEVEL_LOADED_FRAME;
constexpr int RESIDENT_LEVEL_FRAME = 11000;
constexpr unsigned long long RESIDENT_SLACK = 64 << 10;

struct Script {
    std::vector<std::string> env;
    int paused_frames = 0;
};

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : ",") + s;
    return out;
}

// Focus losses of 10 to 120 frames, about one per 1,500 frames, never overlapping.
void add_focus_losses(std::mt19937& rng, int frames, Script& s) {
    std::vector<std::string> losses;
    for (int at = 500 + int(rng() % 1000); at + 130 < frames; at += 900 + int(rng() % 1200)) {
        int length = 10 + int(rng() % 111);
        losses.push_back(std::to_string(at) + ":" + std::to_string(at + length));
        s.paused_frames += length;
    }
    s.env.push_back("CV_FOCUS_LOSS=" + join(losses));
}

// Keys of the platform's key table (moves, centre, fire, shoulder, tab, search) and taps anywhere
// on the 800 x 480 surface, from frame 100 on.
Script headless_script(uint32_t seed, int frames) {
    std::mt19937 rng(seed);
    const int codes[] = {19, 20, 21, 22, 23, 99, 100, 102, 103, 108, 109};
    std::vector<std::string> keys, clicks;
    for (int at = 100; at < frames - 3; at += 3 + int(rng() % 40))
        keys.push_back(std::to_string(at) + ":" + std::to_string(codes[rng() % std::size(codes)]) + ":0");
    for (int at = 100; at < frames - 3; at += 5 + int(rng() % 60))
        clicks.push_back(std::to_string(at) + ":" + std::to_string(rng() % 800) + ":" +
                         std::to_string(rng() % 480));
    Script s;
    s.env = {"CV_KEYS=" + join(keys), "CV_CLICKS=" + join(clicks)};
    add_focus_losses(rng, frames, s);
    return s;
}

// Finger gestures (one or two fingers), stick deflections with the buttons and triggers, and
// held movement keys.
Script window_script(uint32_t seed, int frames) {
    std::mt19937 rng(seed);
    std::vector<std::string> gestures, axes, buttons, holds;
    for (int at = 100; at + 40 < frames; at += 20 + int(rng() % 60)) {
        int end = at + 2 + int(rng() % 30);
        gestures.push_back(std::to_string(at) + ":" + std::to_string(end) + ":" + std::to_string(rng() % 2) +
                           ":" + std::to_string(rng() % 800) + ":" + std::to_string(rng() % 480) + ":" +
                           std::to_string(rng() % 800) + ":" + std::to_string(rng() % 480));
    }
    auto axis = [&] { return std::to_string(int(rng() % 65536) - 32768); };
    for (int at = 100; at + 60 < frames; at += 30 + int(rng() % 90))
        axes.push_back(std::to_string(at) + ":" + std::to_string(at + 5 + int(rng() % 50)) + ":" + axis() +
                       ":" + axis() + ":" + axis() + ":" + axis());
    const char* pad_buttons[] = {"a", "b", "x", "y", "leftshoulder", "rightshoulder", "start", "back"};
    for (int at = 150; at + 20 < frames; at += 40 + int(rng() % 120))
        buttons.push_back(std::to_string(at) + ":" + std::to_string(at + 2 + int(rng() % 10)) + ":" +
                          pad_buttons[rng() % std::size(pad_buttons)]);
    const char* keys[] = {"W", "A", "S", "D", "Up", "Left", "Right", "Down", "E", "F"};
    for (int at = 120; at + 40 < frames; at += 25 + int(rng() % 80))
        holds.push_back(std::to_string(at) + ":" + std::to_string(at + 3 + int(rng() % 30)) + ":" +
                        keys[rng() % std::size(keys)]);
    Script s;
    s.env = {"CV_TOUCHSCREEN=1", "CV_TOUCH_GESTURES=" + join(gestures), "CV_CONTROLLER_AXES=" + join(axes),
             "CV_CONTROLLER_BUTTONS=" + join(buttons), "CV_KEY_HOLDS=" + join(holds)};
    add_focus_losses(rng, frames, s);
    return s;
}

struct Mark {
    int frame;
    unsigned long long high_water, resident;
};

struct Report {
    int frames = -1;
    double gl_median = -1;
    std::vector<Mark> marks;
    unsigned long long end_high_water = 0, end_resident = 0;
};

Report read_report(const std::string& err) {
    Report r;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        int frame = 0;
        unsigned long long bytes = 0, resident = 0;
        if (std::sscanf(line.c_str(), "[FRAME_STATS] frames=%d", &r.frames) == 1) {
            const size_t gl = line.find(" gl_us median=");
            if (gl != std::string::npos) std::sscanf(line.c_str() + gl, " gl_us median=%lf", &r.gl_median);
            continue;
        }
        if (std::sscanf(line.c_str(), "[FRAME_STATS] memory frame=%d high_water=%llu resident=%llu", &frame,
                        &bytes, &resident) == 3)
            r.marks.push_back({frame, bytes, resident});
        else
            std::sscanf(line.c_str(), "[FRAME_STATS] memory end high_water=%llu resident=%llu",
                        &r.end_high_water, &r.end_resident);
    }
    return r;
}

void keep_artefact(const std::string& name, const std::string& text) {
    mkdir(CV_ARTEFACT_DIR, 0755);
    std::ofstream(std::string(CV_ARTEFACT_DIR) + "/" + name) << text;
}

// Runs the pack for `frames` frames with the script, and checks the run and its memory marks.
void soak(const std::string& label, int frames, const Script& script, std::vector<std::string> env,
          int timeout, bool windowed) {
    cvtest::TempDir dir;
    env.insert(env.end(), {"CV_STEPS=create,surface,frame", "CV_FRAMES=" + std::to_string(frames),
                           "CV_ASSETS=" CV_ASSET_PACK, "CV_DATA=" + dir.file("userdata"),
                           "SDL_AUDIODRIVER=dummy", "CV_FRAME_STATS=0"});
    env.insert(env.end(), script.env.begin(), script.env.end());
    const cvtest::RunResult r = packtest::run_scripted(env, timeout, dir.path());
    std::string kept;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[FRAME_STATS]", 0) == 0 || line.rfind("!! ", 0) == 0) kept += line + "\n";
    keep_artefact("soak_" + label + ".txt", "status " + std::to_string(r.status) + "\n" + kept);

    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
    EXPECT_EQ(r.err.find("!! "), std::string::npos);
    EXPECT_NE(r.out.find("ran frames"), std::string::npos);
    struct stat saved {};
    EXPECT_EQ(stat(dir.file("userdata/files/slot0.progress.sav").c_str(), &saved), 0)
        << "no level was played";

    // Every frame not paused by a focus loss was played; in a window the driver's share of each
    // frame is counted (headless there is no driver).
    const Report rep = read_report(r.err);
    EXPECT_EQ(rep.frames, frames - script.paused_frames);
    if (windowed)
        EXPECT_GT(rep.gl_median, 0.0) << kept;
    else
        EXPECT_EQ(rep.gl_median, 0.0) << kept;
    // The footprint's high-water mark once the level is loaded is the mark at the end.
    const Mark* loaded = nullptr;
    for (const Mark& m : rep.marks)
        if (m.frame == LEVEL_LOADED_FRAME) loaded = &m;
    ASSERT_NE(loaded, nullptr) << kept;
    ASSERT_GT(loaded->high_water, 0u) << kept;
    EXPECT_EQ(rep.end_high_water, loaded->high_water)
        << "the footprint grew after frame " << LEVEL_LOADED_FRAME << ":\n"
        << kept;
    // The resident size of a long headless run, natively: the sanitizers' quarantine keeps freed
    // memory resident on purpose, emulation keeps its translated code, and a window's driver its
    // caches.
    if (windowed || cvtest::kSanitizerBuild || cvtest::under_emulation() || frames < 20000) return;
    const Mark* level = nullptr;
    int intervals = 0, rises = 0;
    unsigned long long before = 0, most = rep.end_resident;
    for (const Mark& m : rep.marks) {
        if (m.frame == RESIDENT_LEVEL_FRAME) level = &m;
        if (m.frame > RESIDENT_SETTLED_FRAME) {
            ++intervals;
            rises += m.resident > before;
        }
        if (m.frame > RESIDENT_LEVEL_FRAME) most = std::max(most, m.resident);
        before = m.resident;
    }
    ASSERT_NE(level, nullptr) << kept;
    ASSERT_GT(level->resident, 0u) << kept;
    EXPECT_LE(rises, intervals / 4) << "the resident size rose in " << rises << " of " << intervals
                                    << " intervals after frame " << RESIDENT_SETTLED_FRAME << ":\n"
                                    << kept;
    EXPECT_LE(most, level->resident + RESIDENT_SLACK)
        << "the resident size grew after frame " << RESIDENT_LEVEL_FRAME << ":\n"
        << kept;
}

TEST(SoakRun, SeededKeysTapsAndFocusLossesHeadless) {
    // The sanitizer build runs a shorter soak: the same script's first 4,000 frames.
    const int frames = cvtest::kSanitizerBuild || cvtest::under_emulation() ? 4000 : 20000;
    soak("headless", frames, headless_script(20261220, frames),
         {"CV_FIXED_STEP_MS=" + std::to_string(DEVICE_STEP_MS)}, cvtest::kSanitizerBuild ? 1700 : 540, false);
}

TEST(SoakRun, SeededGesturesSticksAndHeldKeysInAWindow) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("800x480x24")) << "Xvfb did not start";
    const int frames = cvtest::kSanitizerBuild || cvtest::under_emulation() ? 2500 : 4000;
    soak("window", frames, window_script(1220, frames),
         {"DISPLAY=" + xvfb.display(), "CV_WINDOW=1", "SDL_VIDEODRIVER=x11", "CV_NOVSYNC=1"},
         cvtest::kSanitizerBuild ? 1700 : 540, true);
}

// A profile damaged between two runs (both copies: the file and the backup the writer keeps) is
// reported at the next start, kept aside, and replaced by a fresh one; the run plays its level, and
// a third start finds nothing to report.
TEST(SoakRun, ADamagedProfileIsReportedAndReplacedAtTheNextStart) {
    cvtest::TempDir dir;
    const std::vector<std::string> env = {"CV_STEPS=create,surface,frame", "CV_FRAMES=300",
                                          "CV_ASSETS=" CV_ASSET_PACK, "CV_DATA=" + dir.file("userdata"),
                                          "SDL_AUDIODRIVER=dummy"};
    const std::string profile = dir.file("userdata/files/profile.sav");
    cvtest::RunResult first = packtest::run_scripted(env, 180, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_FALSE(cvtest::read_text(profile).empty()) << "the first start wrote no profile";
    for (const std::string& file : {profile, profile + ".bak"}) {
        std::string bytes = cvtest::read_text(file);
        if (bytes.empty()) continue;
        for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = char(bytes[i] ^ 0x5A);
        cvtest::write_bytes(file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    }
    cvtest::RunResult second = packtest::run_scripted(env, 180, dir.path());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("[SAVE] damaged file="), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("!! "), std::string::npos) << second.err;
    EXPECT_NE(second.out.find("ran frames"), std::string::npos);
    cvtest::RunResult third = packtest::run_scripted(env, 180, dir.path());
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(third.err.find("[SAVE] damaged file="), std::string::npos)
        << "the damaged profile was not replaced";
}

}  // namespace
