// Long runs on the stand-in pack with seeded random scripted input: the game plays to its last frame
// without a stop, the game's memory footprint stays flat once the first level is loaded, and what
// the program holds (its heap's blocks, the host blocks of its C library's heap, its Java and
// synchronisation objects, the bytes in use in the process's heap) does not grow steadily.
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
// buffers) would come after the frame what the program holds is judged from.
constexpr int DEVICE_STEP_MS = 16;
// The first level is loaded and played well before this frame on every build.
constexpr int LEVEL_LOADED_FRAME = 2000;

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

// What the program holds at a mark, as the report gives it.
enum Holding {
    HEAP_BLOCKS,
    HEAP_BYTES,
    HOST_BLOCKS,
    HOST_BYTES,
    JAVA_OBJECTS,
    SYNC_OBJECTS,
    PROCESS_HEAP,
    HOLDINGS
};
constexpr const char* HOLDING_NAMES[HOLDINGS] = {"heap_blocks",  "heap_bytes",   "host_blocks", "host_bytes",
                                                 "java_objects", "sync_objects", "process_heap"};
// The most a holding moves per 1,000 frames with the timing of the program's other threads (the
// audio thread's blocks in flight when the mark is taken): a few blocks or objects, a page of
// bytes. Memory lost steadily raises it by more: one block lost every 200 frames does.
constexpr double THREAD_NOISE[HOLDINGS] = {4, 4096, 4, 4096, 2, 2, 4096};

struct Mark {
    int frame;
    unsigned long long high_water, resident;
    double holds[HOLDINGS];
};

// A holding's typical growth per 1,000 frames over the marks from frame `from` on: the median of
// its changes from one mark to the next (the lower one of an even count), which half of the
// intervals or more do not exceed. Memory lost steadily raises every interval, and so the median;
// what a level loads once and what play holds for a while (the seeded input's fights, another
// language's texts) raise or lower only some intervals, by whatever they hold.
double typical_growth(const std::vector<Mark>& marks, Holding h, int from) {
    std::vector<double> per_interval;
    const Mark* before = nullptr;
    for (const Mark& m : marks) {
        if (m.frame < from) continue;
        if (before)
            per_interval.push_back((m.holds[h] - before->holds[h]) * 1000.0 /
                                   double(m.frame - before->frame));
        before = &m;
    }
    if (per_interval.empty()) return 0;
    std::sort(per_interval.begin(), per_interval.end());
    return per_interval[(per_interval.size() - 1) / 2];
}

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
        Mark m{};
        if (std::sscanf(line.c_str(), "[FRAME_STATS] frames=%d", &r.frames) == 1) {
            const size_t gl = line.find(" gl_us median=");
            if (gl != std::string::npos) std::sscanf(line.c_str() + gl, " gl_us median=%lf", &r.gl_median);
            continue;
        }
        if (std::sscanf(
                line.c_str(),
                "[FRAME_STATS] memory frame=%d high_water=%llu resident=%llu heap_blocks=%lf heap_bytes=%lf "
                "host_blocks=%lf host_bytes=%lf java_objects=%lf sync_objects=%lf process_heap=%lf",
                &m.frame, &m.high_water, &m.resident, &m.holds[HEAP_BLOCKS], &m.holds[HEAP_BYTES],
                &m.holds[HOST_BLOCKS], &m.holds[HOST_BYTES], &m.holds[JAVA_OBJECTS], &m.holds[SYNC_OBJECTS],
                &m.holds[PROCESS_HEAP]) == 3 + HOLDINGS)
            r.marks.push_back(m);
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
    // What the program holds does not grow steadily once the level is played (judged over two
    // intervals or more). Over a long run, the same marks with memory lost from then on at twice
    // the threads' noise and a block, an object or 16 bytes more every 1,000 frames show as
    // memory lost, whatever the intervals hold that play changes.
    if (frames < LEVEL_LOADED_FRAME + 2000) return;
    ASSERT_GE(rep.marks.size(), 3u) << kept;
    const bool long_run = frames >= LEVEL_LOADED_FRAME + 10000;
    for (int h = 0; h < HOLDINGS; h++) {
        const Holding holding = Holding(h);
        EXPECT_LE(typical_growth(rep.marks, holding, LEVEL_LOADED_FRAME), THREAD_NOISE[h])
            << HOLDING_NAMES[h] << " grow steadily:\n"
            << kept;
        if (!long_run) continue;
        const bool bytes = holding == HEAP_BYTES || holding == HOST_BYTES || holding == PROCESS_HEAP;
        const double lost_per_frame = (2 * THREAD_NOISE[h] + (bytes ? 16 : 1)) / 1000.0;
        std::vector<Mark> leaking = rep.marks;
        for (Mark& m : leaking)
            if (m.frame > LEVEL_LOADED_FRAME)
                m.holds[h] += lost_per_frame * double(m.frame - LEVEL_LOADED_FRAME);
        EXPECT_GT(typical_growth(leaking, holding, LEVEL_LOADED_FRAME), THREAD_NOISE[h]) << HOLDING_NAMES[h];
    }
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
