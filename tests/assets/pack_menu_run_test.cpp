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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../game/gamedata/profile_test_util.h"
#include "front/input.h"
#include "game/screens/front_end_names.h"
#include "game/screens/option_panel_names.h"
#include "game/shell/app_frame.h"
#include "level_play.h"
#include "pack_files.h"
#include "png_file.h"
#include "tools/standin_menu.h"
#include "tools/standin_ui_document.h"
#include "track_capture.h"
#include "xvfb.h"

namespace {

constexpr int IDLE_FRAMES = 600;
// The splash (logo, notice, the waiting panel and its fades) and the title clip take about 700
// frames at the paced rate; the rest is spent at the menu.
constexpr int FRAMES = 1500;
constexpr int FRAME_MS = 16;
constexpr int TAP_FRAME = 20;
// The frames from a tap on a menu button to the next page drawn whole and taking taps: the press's
// hold (200 ms), the page before closing and the new one opening (1.1 s each), and a few more.
constexpr int PAGE_MOVE_FRAMES = (200 + 1100 + 1100) / FRAME_MS + 10;

using packtest::frames_of;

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

// The text a button of a page draws after its fill: its label, and for a save slot without a
// saved game the "empty" beside it (one run of glyphs).
std::string button_text(const standin_menu::Button& b) {
    return standin_menu::is_slot(b) ? b.label + standin_menu::kSlotEmptyText : b.label;
}

// Whether `sub` appears in `all` in order, one run of neighbours.
bool contains_run(const std::vector<int>& all, const std::vector<int>& sub) {
    for (size_t i = 0; i + sub.size() <= all.size(); i++)
        if (std::equal(sub.begin(), sub.end(), all.begin() + long(i))) return true;
    return false;
}

// Each button of a page is drawn once a frame: its fill followed by its label. The answer names
// every label size whose (area, label) pairs in the frame differ from the page's count of buttons
// with labels of that size ("" when they all match).
// A frame's draws with whether each samples a texture (a text's glyphs do, a plain fill does not).
struct Draw {
    int size;
    bool textured;
};
std::vector<Draw> textured_draws(const std::string& frame) {
    std::vector<Draw> out;
    bool textured = false;
    std::istringstream in(frame);
    for (std::string line; std::getline(in, line);) {
        if (line == "glEnable(3553)") textured = true;
        if (line == "glDisable(3553)") textured = false;
        if (line.rfind("glDrawElements(4, ", 0) == 0) out.push_back({std::stoi(line.substr(18)), textured});
    }
    return out;
}

std::string buttons_not_drawn_once(const std::string& frame, const std::string& layout) {
    std::map<int, int> want, seen;
    for (const standin_menu::Page& p : standin_menu::pages())
        if (p.layout == layout)
            for (const standin_menu::Button& b : p.buttons) want[text_indices(button_text(b))]++;
    // A button: its plain fill, then its label's glyphs.
    const std::vector<Draw> draws = textured_draws(frame);
    for (size_t i = 0; i + 1 < draws.size(); i++)
        if ((draws[i].size == 6 || draws[i].size == 12) && !draws[i].textured && draws[i + 1].textured &&
            want.count(draws[i + 1].size))
            seen[draws[i + 1].size]++;
    std::string out;
    for (const auto& [size, n] : want)
        if (seen[size] != n)
            out += " label of " + std::to_string(size) + " indices: " + std::to_string(seen[size]) +
                   " draws for " + std::to_string(n) + " buttons;";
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
    const cvtest::RunResult r = packtest::run_scripted(env, 240, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    check_timing_report(r.err);
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("ran frames"), std::string::npos);
    EXPECT_EQ(r.err.find("[RESOURCE] missing_"), std::string::npos) << r.err;
    // The sound engine's master graph ends in the output device, whose start sets the mixer
    // rendering: the game hands the track its blocks for the whole run (about 24 s of frames at
    // 48 kHz). On the fixed game clock the track drops what finds its queue full, as it does when
    // the device's thread falls behind on a busy machine; what it dropped was handed over too, so
    // what the game handed is what it queued and what it dropped.
    const size_t close = r.err.find("[AUDIO_CLOSE] samples=");
    ASSERT_NE(close, std::string::npos) << r.err;
    const std::string line = r.err.substr(close, r.err.find('\n', close) - close);
    auto field = [&](const std::string& name) {
        const size_t at = line.find(" " + name + "=");
        EXPECT_NE(at, std::string::npos) << name << " in " << line;
        return at == std::string::npos
                   ? 0.0
                   : double(std::strtoull(line.c_str() + at + name.size() + 2, nullptr, 10));
    };
    const double handed = field("samples") + field("dropped");
    EXPECT_GT(handed, 48000.0 * 2 * 10) << line;
    // The menu's music, the only sound of an idle menu, played whole and once: every sample of its
    // frames at the track's rate on both channels is handed to the track (but the few at its zero
    // crossings), queued or dropped.
    const double nonzero = field("nonzero") + field("dropped_nonzero");
    const double music = 2 * trackcapture::kTrackRate *
                         trackcapture::pack_sample(std::string(standin_menu::kMusicTrack) + ".aiff").seconds;
    EXPECT_LE(nonzero, music + 4) << line;
    // The menu's scene and the clips its pages play were read from the pack.
    for (const std::string& file :
         {standin_assets::player_model_file(kFrontEndModel),
          standin_assets::stored_at(standin_assets::narrow(assetnames::kRegistryModelDirectory) +
                                    standin_menu::clip_file_name())})
        EXPECT_NE(
            r.err.find("[GUEST_RESOURCE_OK] op=open path=" + dir.file("userdata") + "/files/" + file + " "),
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
    for (int i = 0; i < TAP_FRAME; i++)
        EXPECT_FALSE(contains_run(draw_sizes(frames[size_t(i)]), menu)) << i + 1;
    int first = -1;
    for (size_t i = 0; i < frames.size() && first < 0; i++)
        if (contains_run(draw_sizes(frames[i]), menu)) first = int(i);
    ASSERT_GE(first, 0) << "the main menu was never drawn";
    EXPECT_LE(first + IDLE_FRAMES, FRAMES) << "the menu came too late to idle " << IDLE_FRAMES << " frames";
    // The music started as the front end opened, before its first frame: it is heard from then on,
    // to its end or the run's (a piece longer than the run is cut by the exit).
    const double samples_from_menu = handed - 2 * trackcapture::kTrackRate * (first + 1) * FRAME_MS / 1000.0;
    EXPECT_GT(nonzero, 0.97 * std::min(music, samples_from_menu)) << line;
    std::string left;
    for (size_t i = size_t(first); i < frames.size(); i++)
        if (!contains_run(draw_sizes(frames[i]), menu)) left += " " + std::to_string(i + 1);
    EXPECT_EQ(left, "") << "frames after the menu first showed without it";
    const std::string main = standin_assets::narrow(MenuNames::kMainMenuLayout);
    for (size_t i = size_t(first); i < frames.size(); i += 53)
        EXPECT_EQ(buttons_not_drawn_once(frames[i], main), "") << "frame " << i + 1;
    // The 3D scene behind the menu: the background clears and the cube is drawn in every menu frame.
    for (size_t i = size_t(first); i < frames.size(); i += 97) {
        EXPECT_NE(frames[i].find("glClear("), std::string::npos) << i + 1;
        EXPECT_EQ(draw_sizes(frames[i]).front(), 36) << i + 1;
    }
}

// The indices of a button's fill: its area, and over it in the same batch the idle look of its
// state (the slots page's three buttons and the choices' ways back and on show one: their pages give them a
// state).
int button_fill(const std::string& layout, const standin_menu::Button& b) {
    using namespace MenuNames;
    const bool state = (layout == standin_assets::narrow(kSlotsLayout) &&
                        (std::u16string(b.name) == kSlotBack || std::u16string(b.name) == kSlotPlay ||
                         std::u16string(b.name) == kSlotDelete)) ||
                       (layout == standin_assets::narrow(kChoicesLayout) &&
                        (std::u16string(b.name) == kChoiceBack || std::u16string(b.name) == kChoiceStart));
    return state ? 12 : 6;
}

// What a page of the pack draws once it is open: its caption (with the title style's shadow) or,
// on the main menu, the title, then each button's fill followed by its label.
std::vector<int> page_draws(const std::string& layout) {
    if (layout == standin_assets::narrow(MenuNames::kMainMenuLayout)) return main_menu_draws();
    std::vector<int> out;
    for (const standin_menu::Page& p : standin_menu::pages()) {
        if (p.layout != layout) continue;
        if (!p.title.empty()) out.push_back(2 * text_indices(p.title));
        for (const standin_menu::Button& b : p.buttons)
            out.insert(out.end(), {button_fill(layout, b), text_indices(button_text(b))});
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

// Plays `frames` frames of a device's length (the game in a child, on the fixed game clock, with
// `env`), each frame waiting for the game's output to hand over what its time made due, and saves
// the stream the output handed to the track to `path` (as the disk driver writes a track). The
// child prints "[ended]" once the program has exited, "[stopped]" when the stream was not saved.
cvtest::RunResult game_stream(const std::string& data, const std::string& path, int frames,
                              const levelplay::Env& env) {
    return levelplay::play_driven(
        data,
        [&](levelplay::Driver& d) {
            trackcapture::OutputTap::install();
            d.after_frame = trackcapture::OutputTap::keep_pace;
            for (int i = 0; i < frames; i++) d.device_step();
            if (!trackcapture::OutputTap::save(path)) std::printf("[stopped] the stream was not saved\n");
            host_lifecycle(0);  // the program's exit, as the front end's quit calls it
            cv_java_audio_shutdown(g_sp0);
            std::printf("[ended]\n");
        },
        env);
}

// The stream the game handed to the audio track in its first seconds at the front end, kept as it
// was handed (the game played frame by frame in a child, on the fixed game clock, each frame waiting
// for the output to hand over what its time made due): the music the front end starts, heard on
// both sides at its pitch (the sample is resampled to the track's rate, not sped up: its opening
// bar, the key's note alone, keeps the note's pitch) and for its length, or to the run's end if the
// run is the shorter. The stream is the game's own: no device's thread, fast or slow, leaves a gap
// in it or moves a sound in it.
TEST(PackMenuRun, TheMenusMusicIsHeardAtItsPitchForItsLength) {
    constexpr int RUN_FRAMES = 300;
    cvtest::TempDir dir;
    const std::string track = dir.file("track.raw");
    const cvtest::RunResult r =
        game_stream(dir.file("userdata"), track, RUN_FRAMES, {{"CV_DEVICE", kFrontEndDevice}});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_NE(r.err.find("[AUDIO_OPEN] "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[ended]"), std::string::npos) << r.out;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    const trackcapture::Sample music =
        trackcapture::pack_sample(std::string(standin_menu::kMusicTrack) + ".aiff");
    ASSERT_GT(music.hz, 0.0);
    const std::vector<trackcapture::Heard> heard = trackcapture::sounds_heard(track);
    ASSERT_FALSE(heard.empty()) << "the track carried no sound";
    constexpr size_t PITCHED = 1000;  // frames enough to tell the pitch from the zero crossings
    const size_t opening = size_t(music.pitched_seconds * trackcapture::kTrackRate);
    // The parts joined, without runs of silence (a tone's own zero samples come one or two at a
    // time at its crossings), carry the music's opening at its pitch; each part of the opening
    // long enough to tell its pitch alone carries it too.
    const std::vector<int16_t> left = trackcapture::left_channel(track);
    std::vector<int16_t> joined;
    constexpr size_t DRY = 8;  // zero frames in a row that are a gap, not a crossing
    size_t frames = 0;
    for (const trackcapture::Heard& h : heard) {
        SCOPED_TRACE(h.first);
        frames += h.frames;
        EXPECT_TRUE(h.both_sides);
        const size_t opening_before = joined.size();
        for (size_t i = h.first, zeros = 0; i < h.first + h.frames && i < left.size(); i++) {
            zeros = left[i] == 0 ? zeros + 1 : 0;
            if (zeros == DRY)
                joined.resize(joined.size() - (DRY - 1));
            else if (zeros < DRY)
                joined.push_back(left[i]);
        }
        if (h.frames >= PITCHED && joined.size() <= opening && opening_before < opening)
            EXPECT_NEAR(h.hz, music.hz, 0.02 * music.hz);
    }
    ASSERT_GT(std::min(joined.size(), opening), PITCHED) << "too little of the music heard to tell its pitch";
    EXPECT_NEAR(
        trackcapture::frequency(joined, 0, std::min(joined.size(), opening), trackcapture::kTrackRate),
        music.hz, 0.02 * music.hz)
        << "the music's parts joined, " << heard.size() << " of them";
    const double heard_seconds = double(joined.size()) / trackcapture::kTrackRate;
    EXPECT_LE(heard_seconds, music.seconds + 0.01)
        << "the music heard for its length (" << frames << " frames with the gaps inside its parts)";
    const size_t heard_to = heard.back().first + heard.back().frames;
    if (heard_seconds < music.seconds - 0.01)
        EXPECT_GT(heard_to + size_t(trackcapture::kTrackRate / 2), left.size())
            << "a piece longer than the run is heard to the run's end";
}

// A menu button held down and let go, in the stream the game handed to the track (kept as the
// music's test keeps it): the button's press sound is heard when the finger comes down and its
// release sound when it is lifted, each at its pack sample's pitch and for its length, after the
// menu's music and in that order.
TEST(PackMenuRun, AMenuButtonsPressAndReleaseSoundsReachTheTrack) {
    constexpr int PRESS = 900, RELEASE = 940, RUN_FRAMES = 1000;
    cvtest::TempDir dir;
    const std::string track = dir.file("track.raw");
    const std::string at =
        tap_on(standin_assets::narrow(MenuNames::kMainMenuLayout), MenuNames::kMainOptions);
    const cvtest::RunResult r = game_stream(
        dir.file("userdata"), track, RUN_FRAMES,
        {{"CV_DEVICE", kFrontEndDevice},
         {"CV_CLICKS", std::to_string(TAP_FRAME) + ":400:240"},
         {"CV_DRAGS", std::to_string(PRESS) + ":" + std::to_string(RELEASE) + ":" + at + ":" + at}});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_NE(r.err.find("[AUDIO_OPEN] "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[ended]"), std::string::npos) << r.out;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    const trackcapture::Sample music = trackcapture::pack_sample(std::string(standin_menu::kMusicTrack) +
                                                                 ".aiff"),
                               press = trackcapture::pack_sample(standin_menu::kButtonPress + ".aiff"),
                               release = trackcapture::pack_sample(standin_menu::kButtonRelease + ".aiff");
    // The music plays on under the touches, so each sound is looked for by its tone in the track's
    // windows: the music by its opening note, the press and the release by theirs.
    const std::vector<int16_t> left = trackcapture::left_channel(track);
    struct Tone {
        const char* what;
        trackcapture::Sample sample;
        std::vector<size_t> at;
    };
    Tone tones[] = {{"the music", music, {}}, {"the press", press, {}}, {"the release", release, {}}};
    std::string listing;
    for (Tone& t : tones) {
        t.at = trackcapture::heard_at(left, t.sample.hz);
        listing += std::string(t.what) + ":";
        for (size_t i = 0; i < t.at.size() && i < 40; i++) listing += " " + std::to_string(t.at[i]);
        listing += "\n";
        ASSERT_FALSE(t.at.empty()) << t.what << " not heard\n" << listing;
    }
    const size_t m = tones[0].at.front(), p = tones[1].at.front(), q = tones[2].at.front();
    EXPECT_LT(m, p) << listing;
    EXPECT_LT(p, q) << listing;
    // The finger was held for 40 frames of 16 ms: the release comes well after the press.
    EXPECT_GT(double(q - p) / trackcapture::kTrackRate, 0.3) << listing;
    // Each heard at most for its sample's length: its windows in a row from the first end within
    // the sample's length and a window.
    for (const Tone& t : {tones[1], tones[2]}) {
        size_t last = t.at.front();
        for (size_t w : t.at)
            if (w <= last + trackcapture::kHop) last = w;
        EXPECT_LE(double(last - t.at.front()) / trackcapture::kTrackRate,
                  t.sample.seconds + double(trackcapture::kWindow) / trackcapture::kTrackRate)
            << t.what << "\n"
            << listing;
    }
}

// Taps on the menu's buttons open their pages: options from the main menu, back to the main
// menu, then the save slots; each page is drawn as the pack describes it once its move is over.
TEST(PackMenuRun, TapsOnTheMenusButtonsOpenTheirPages) {
    using namespace MenuNames;
    const std::string main = standin_assets::narrow(kMainMenuLayout),
                      options = standin_assets::narrow(kOptionsLayout),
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
    constexpr int RUN_FRAMES = 1500;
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
    const cvtest::RunResult r = packtest::run_scripted(env, 240, dir.path());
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
        for (int f = steps[k].frame + PAGE_MOVE_FRAMES; f < until; f += 7) {
            EXPECT_TRUE(contains_run(draw_sizes(frames[size_t(f)]), want)) << "frame " << f + 1;
            EXPECT_EQ(buttons_not_drawn_once(frames[size_t(f)], steps[k].page), "") << "frame " << f + 1;
        }
    }
}

// The centre of a part of an option row (x from `x0` to `x1`, shares of the row) in the run's
// 854 x 480 display (layout units are pixels over 1.5), its page shown, as "x:y".
std::string tap_on_option(const char16_t* name, float x0, float x1) {
    const standin_menu::UnitPoint p = standin_menu::option_row_point(name, x0, x1, 854 / 1.5f);
    return std::to_string(int(1.5f * p.x)) + ":" + std::to_string(int(1.5f * p.y));
}

// One headless run from the start through the given taps (after the splash's), with its GL log.
struct MenuRun {
    cvtest::RunResult result;
    std::vector<std::string> frames;
};
MenuRun run_menu(const std::string& data, const std::string& taps, int frames,
                 const std::string& drags = "") {
    cvtest::TempDir dir;
    const std::string log = dir.file("gl.log");
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(frames),
        "CV_FRAME_MS=" + std::to_string(FRAME_MS),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + data,
        "SDL_AUDIODRIVER=dummy",
        std::string("CV_DEVICE=") + kFrontEndDevice,
        "CV_CLICKS=" + std::to_string(TAP_FRAME) + ":400:240," + taps,
        "CV_DRAGS=" + drags,
        "CV_GLLOG=" + log,
    };
    MenuRun r;
    r.result = packtest::run_scripted(env, 240, dir.path());
    r.frames = frames_of(cvtest::read_text(log));
    return r;
}

// The draws of a frame of a run (empty past its end).
std::vector<int> draws_of(const MenuRun& r, int frame) {
    return size_t(frame) < r.frames.size() ? draw_sizes(r.frames[size_t(frame)]) : std::vector<int>{};
}

// The differences between two frames' draws, as "index:before>after" (or the sizes when the
// counts differ).
std::string draw_changes(const std::vector<int>& before, const std::vector<int>& after) {
    if (before.size() != after.size())
        return "counts " + std::to_string(before.size()) + ">" + std::to_string(after.size());
    std::string out;
    for (size_t i = 0; i < before.size(); i++)
        if (before[i] != after[i])
            out += " " + std::to_string(i) + ":" + std::to_string(before[i]) + ">" + std::to_string(after[i]);
    return out;
}

// Options changed through the menu are saved and read at the next start. The first start opens
// the options page, taps the music row's track a quarter of the way along, turns the page to the
// subtitles' page, taps the subtitles row's right arrow (its choice steps from on to off) and goes
// back to the main menu; the profile it saved holds subtitles off and the music volume at a
// quarter (the other settings as they were), and the second start's options page, turned to the
// same page, shows the subtitles choice as the first start left it.
TEST(PackMenuRun, AnOptionChangedOnItsPageIsSavedAndReadAtTheNextStart) {
    using namespace MenuNames;
    namespace sm = standin_menu;
    const std::string main = standin_assets::narrow(kMainMenuLayout),
                      options = standin_assets::narrow(kOptionsLayout);
    // A page turn's drag and its move take about 90 frames.
    constexpr int TURN_FRAMES = 120;
    constexpr int OPEN = 900, MUSIC = OPEN + PAGE_MOVE_FRAMES + 20, TURN = MUSIC + 50,
                  CHANGE = TURN + TURN_FRAMES + 30, BACK = CHANGE + 100,
                  FIRST_FRAMES = BACK + PAGE_MOVE_FRAMES + 20, SECOND_TURN = OPEN + PAGE_MOVE_FRAMES + 20,
                  SECOND_FRAMES = SECOND_TURN + TURN_FRAMES + 30;
    ASSERT_EQ(sm::option_row_box(OptionPanelNames::kMusicVolume, 0).page, 0);
    const int subtitles_page = sm::option_row_box(OptionPanelNames::kSubtitles, 0).page;
    constexpr float MUSIC_SHARE = 0.25f;
    const float track_at = sm::kRowLeftArrowEnd + MUSIC_SHARE * (sm::kRowValueEnd - sm::kRowLeftArrowEnd);
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const MenuRun first = run_menu(
        data,
        std::to_string(OPEN) + ":" + tap_on(main, kMainOptions) + "," + std::to_string(MUSIC) + ":" +
            tap_on_option(OptionPanelNames::kMusicVolume, track_at, track_at) + "," + std::to_string(CHANGE) +
            ":" +
            tap_on_option(OptionPanelNames::kSubtitles, sm::kRowRightArrowStart, sm::kRowRightArrowEnd) +
            "," + std::to_string(BACK) + ":" + tap_on(options, kOptionsBack),
        FIRST_FRAMES, packtest::page_turns(TURN, subtitles_page, 854, 480));
    ASSERT_EQ(first.result.status, 0) << first.result.err;
    EXPECT_EQ(first.result.err.find("!! "), std::string::npos) << first.result.err;
    ASSERT_EQ(int(first.frames.size()), FIRST_FRAMES);

    // The options page at rest on its first page before the music's tap and, turned, before the
    // subtitles' tap: drawn alike in every frame (its pages stay put).
    const std::vector<int> opened = draws_of(first, MUSIC - 1), before = draws_of(first, CHANGE - 10);
    EXPECT_TRUE(contains_run(before, page_draws(options)));
    for (int f = OPEN + PAGE_MOVE_FRAMES; f < MUSIC; f += 5)
        EXPECT_EQ(draw_changes(draws_of(first, f), opened), "") << f + 1;
    for (int f = TURN + TURN_FRAMES; f < CHANGE; f += 5)
        EXPECT_EQ(draw_changes(draws_of(first, f), before), "") << f + 1;
    // After the tap one line of text changes: the choice's label from "On" to "Off".
    const std::vector<int> after = draws_of(first, BACK - 10);
    const int longer = text_indices(standin_menu::kOptionOff) - text_indices(standin_menu::kOptionOn);
    const std::string changes = draw_changes(before, after);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), ':'), 1) << changes;
    const size_t colon = changes.find(':'), arrow = changes.find('>');
    if (colon != std::string::npos && arrow != std::string::npos)
        EXPECT_EQ(std::stoi(changes.substr(arrow + 1)) - std::stoi(changes.substr(colon + 1)), longer)
            << changes;
    // Back at the main menu.
    EXPECT_TRUE(contains_run(draws_of(first, FIRST_FRAMES - 10), page_draws(main)));

    // The saved profile, read as the start-up reads it.
    pftest::run_checked([&] {
        pftest::mount(data + "/files", u"root");
        pftest::mount(std::string(CV_ASSET_PACK) + "/data", u"data");
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, pftest::sp()));
        f_001be5f0(store, 0, 0, 0, pftest::sp());
        EXPECT_EQ(lo32(f_001b7ed8(store, 0, 0, 0, pftest::sp())) & 0xFF, 0u) << "subtitles";
        EXPECT_EQ(lo32(f_001b81dc(store, 0, 0, 0, pftest::sp())) & 0xFF, 1u) << "vibration";
        EXPECT_EQ(lo32(f_001b7240(store, 0, 0, 0, pftest::sp())), 0u) << "control scheme";
        // A tap lands within a unit of the track's 136.
        EXPECT_NEAR(asf(lo32(f_001b76b8(store, 0, 0, 0, pftest::sp()))), MUSIC_SHARE, 0.02f)
            << "music volume";
        EXPECT_EQ(asf(lo32(f_001b6f64(store, 0, 0, 0, pftest::sp()))), 1.0f) << "effects volume";
    });

    // The next start shows the option as the first one left it.
    const MenuRun second =
        run_menu(data, std::to_string(OPEN) + ":" + tap_on(main, kMainOptions), SECOND_FRAMES,
                 packtest::page_turns(SECOND_TURN, subtitles_page, 854, 480));
    ASSERT_EQ(second.result.status, 0) << second.result.err;
    EXPECT_EQ(draw_changes(after, draws_of(second, SECOND_FRAMES - 10)), "");
}

}  // namespace

namespace {

// A binary PPM screenshot (P6, 8 bits), rows from the top.
struct Shot {
    int width = 0, height = 0;
    std::string rgb;
    const uint8_t* at(int x, int y) const {
        return reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * (y * width + x);
    }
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
    const float half = standin_menu::half_width(b);
    return {f.x(-half, b.ax), f.y(-kButtonHalfHeight, b.ay), f.x(half, b.ax), f.y(kButtonHalfHeight, b.ay)};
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
    const cvtest::RunResult r = packtest::run_scripted(env, 240, dir.path());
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
    // ... the colour the document names for it, its channels in place.
    EXPECT_TRUE(near(splash.at(2, 2), standin_ui::kPanel, 4))
        << "the splash panel shows " << std::hex << panel;
    EXPECT_GT(share(splash, {0, 0, W, title.y0}, panel, 4) + share(splash, {0, title.y1, W, H}, panel, 4),
              1.98)
        << "the splash panel's colour outside the title's box";
    EXPECT_EQ(share(splash, {0, 0, W, title.y0}, standin_ui::kText, 8), 0.0);

    // The menu at rest (the last screenshot): every main-menu button's rectangle holds the button
    // colour of the document (its label in the text colour over it), the title's box holds title-coloured
    // pixels, and the margins beside the buttons show the scene's black background.
    const int last = WINDOW_FRAMES / SHOT_EVERY * SHOT_EVERY;
    const Shot menu = read_shot(shot_path(last));
    ASSERT_EQ(menu.width, W) << "no menu screenshot";
    keep_artefact("pack_menu_main.ppm", cvtest::read_text(shot_path(last)));
    // The README's picture of the menu (docs/menu.png is this file).
    keep_artefact("menu.png", pngfile::of_rgb(menu.width, menu.height, menu.rgb));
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
            EXPECT_TRUE(near(menu.at(box.x1 - 2, (box.y0 + box.y1) / 2), fill_colour, 4))
                << standin_assets::narrow(b.name);
            const double fill = share(menu, box, fill_colour, 4),
                         label = share(menu, box, standin_ui::kText, 64);
            EXPECT_GT(fill, 0.6) << standin_assets::narrow(b.name);
            EXPECT_GT(label, 0.01) << standin_assets::narrow(b.name) << " has no label";
            EXPECT_GT(fill + label, 0.85) << standin_assets::narrow(b.name);
            // Black on both sides of the button, away from the scene's cube in the middle.
            const Box row = button_box(f, b);
            EXPECT_GT(share(menu, {0, row.y0, W / 8, row.y1}, 0xFF000000u, 8), 0.99)
                << standin_assets::narrow(b.name);
            EXPECT_GT(share(menu, {W - W / 8, row.y0, W, row.y1}, 0xFF000000u, 8), 0.99)
                << standin_assets::narrow(b.name);
        }
    }
    const Box menu_title{0, f.y(0, standin_menu::kTitleTop), W, f.y(0, standin_menu::kTitleBottom)};
    EXPECT_GT(share(menu, menu_title, standin_ui::kText, 8), 0.01) << "no title text in the menu's title box";
    // The title stands on the notice's dark panel across the screen: beside the title, away from
    // the cube, that panel over the black background, and only the background past its ends.
    const uint32_t a = standin_menu::kNoticePanelArgb >> 24;
    auto over_black = [&](int shift) {
        return (((standin_menu::kNoticePanelArgb >> shift) & 0xFF) * a / 255) << shift;
    };
    const uint32_t title_panel = 0xFF000000u | over_black(16) | over_black(8) | over_black(0);
    const int panel_x0 = int(W * standin_menu::kNoticePanelLeft) + 2;
    const Box beside{panel_x0, f.y(0, standin_menu::kTitleTop + standin_menu::kTitlePanelInset) + 2, W / 8,
                     f.y(0, standin_menu::kTitleBottom - standin_menu::kTitlePanelInset) - 2};
    EXPECT_GT(share(menu, beside, title_panel, 4), 0.99) << "no dark panel beside the title";
    EXPECT_GT(share(menu, {0, menu_title.y0, panel_x0 - 4, menu_title.y1}, 0xFF000000u, 8), 0.99);
}

namespace {

double mean_of(const Shot& s) {
    double sum = 0;
    for (unsigned char c : s.rgb) sum += c;
    return s.rgb.empty() ? 0.0 : sum / double(s.rgb.size());
}

// The share of a shot's pixels that are the `settled` shot's pixels scaled by k (a fade of black
// over it by 1 - k), each channel within `tolerance`.
double scaled_share(const Shot& s, const Shot& settled, double k, int tolerance) {
    size_t hit = 0;
    for (size_t i = 0; i < s.rgb.size(); i++)
        if (std::abs(double(uint8_t(s.rgb[i])) - k * double(uint8_t(settled.rgb[i]))) <= tolerance) hit++;
    return s.rgb.empty() ? 0.0 : double(hit) / double(s.rgb.size());
}

// Whether every button of a page of the pack is filled on the shot (its label over the fill).
void expect_page_buttons(const Shot& shot, const Frame& f, const std::string& layout) {
    for (const standin_menu::Page& p : standin_menu::pages()) {
        if (p.layout != layout) continue;
        for (const standin_menu::Button& b : p.buttons) {
            const Box box = inset(button_box(f, b), 2);
            const uint32_t fill_colour = colour_at(shot, box.x0 + 1, (box.y0 + box.y1) / 2);
            EXPECT_FALSE(near_black(fill_colour)) << layout << " " << standin_assets::narrow(b.name);
            EXPECT_GT(share(shot, box, fill_colour, 4), 0.5)
                << layout << " " << standin_assets::narrow(b.name);
            EXPECT_GT(share(shot, box, standin_ui::kText, 64), 0.01)
                << layout << " " << standin_assets::narrow(b.name) << " has no label";
        }
    }
}

}  // namespace

// In a window under Xvfb, taps walk from the main menu into the first level: play opens the save
// slots, a tap picks the first (empty) slot and play takes it to the choices of a new game, a
// choice and start begin the game, and a tap on the loading screen goes on to the level, which
// fades in from black. Screenshots of the choices, the loading screen and the fade are checked
// (the page's buttons filled and labelled; a fade's screenshot the settled level's pixels darkened
// by one common factor, which grows from shot to shot) and kept.
TEST(PackMenuRun, TapsWalkFromTheMenuIntoTheLevelsFadeInInAWindow) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1024x768x24")) << "Xvfb did not start";
    using namespace MenuNames;
    // The front-end device's screen, where the taps land as in the headless runs. The choices
    // page is shot once; from its start on a shot every 5 frames (on a busy machine the fade-in's
    // second takes few frames).
    constexpr int W = 854, H = 480, SHOT_EVERY = 5, WINDOW_FRAMES = 2400;
    constexpr int PLAY = 900, SLOT = 1100, SLOT_PLAY = 1300, CHOICE = 1500, START = 1700, LOADING_TAP = 2100;
    constexpr int SHOT_FROM = START;
    // The loading screen takes taps once the level is built, which takes longer on a busy
    // machine: taps follow the first until well into the level.
    constexpr int LOADING_TAPS = 5, LOADING_TAP_EVERY = 100;
    const std::string main = standin_assets::narrow(kMainMenuLayout),
                      slots = standin_assets::narrow(kSlotsLayout),
                      choices = standin_assets::narrow(kChoicesLayout);
    // The taps in the display's pixels.
    auto at = [](const std::string& layout, const char16_t* name) {
        for (const standin_menu::Page& p : standin_menu::pages())
            for (const standin_menu::Button& b : p.buttons)
                if (p.layout == layout && std::u16string(b.name) == name)
                    return std::to_string(int(b.ax * W)) + ":" + std::to_string(int(b.ay * H));
        ADD_FAILURE() << "no such button";
        return std::string("0:0");
    };
    std::string clicks = std::to_string(TAP_FRAME) + ":200:120," + std::to_string(PLAY) + ":" +
                         at(main, kMainPlay) + "," + std::to_string(SLOT) + ":" + at(slots, kSlot0) + "," +
                         std::to_string(SLOT_PLAY) + ":" + at(slots, kSlotPlay) + "," +
                         std::to_string(CHOICE) + ":" + at(choices, kChoice0) + "," + std::to_string(START) +
                         ":" + at(choices, kChoiceStart);
    for (int i = 0; i < LOADING_TAPS; i++)
        clicks += "," + std::to_string(LOADING_TAP + i * LOADING_TAP_EVERY) + ":" + std::to_string(W / 2) +
                  ":" + std::to_string(H / 2);
    cvtest::TempDir dir;
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(WINDOW_FRAMES),
        "CV_FRAME_MS=" + std::to_string(FRAME_MS),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        std::string("CV_DEVICE=") + kFrontEndDevice,
        "CV_CLICKS=" + clicks,
        "DISPLAY=" + xvfb.display(),
        "CV_WINDOW=1",
        "SDL_VIDEODRIVER=x11",
        "CV_WIDTH=" + std::to_string(W),
        "CV_HEIGHT=" + std::to_string(H),
        "CV_SHOT_EVERY=" + std::to_string(SHOT_EVERY),
        "CV_SHOT_FROM=" + std::to_string(SHOT_FROM),
        "CV_SHOT=" + std::to_string(START - SHOT_EVERY) + ":" + dir.file("choices.ppm"),
        "CV_SHOT_DIR=" + dir.path(),
    };
    const cvtest::RunResult r = packtest::run_scripted(env, 300, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    struct stat progress {};
    EXPECT_EQ(stat(dir.file("userdata/files/slot0.progress.sav").c_str(), &progress), 0)
        << "no level started";
    auto shot_path = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%05d.ppm", n);
        return dir.path() + name;
    };
    auto keep = [&](int n, const std::string& name) { keep_artefact(name, cvtest::read_text(shot_path(n))); };
    const Frame f{W, H};

    // The choices page (the slots page led to it), shot just before the tap that leaves it.
    const Shot choices_page = read_shot(dir.file("choices.ppm"));
    ASSERT_EQ(choices_page.width, W);
    keep_artefact("pack_walk_choices.ppm", cvtest::read_text(dir.file("choices.ppm")));
    expect_page_buttons(choices_page, f, choices);
    // From the start on: the loading screen, then the fade, the shots that are the settled level
    // darkened by one factor k, 0 < k < 1, growing from shot to shot. How many frames the loading
    // takes depends on the machine's load; the shots tell the phases apart.
    const int last = WINDOW_FRAMES / SHOT_EVERY * SHOT_EVERY;
    const Shot settled = read_shot(shot_path(last));
    ASSERT_EQ(settled.width, W);
    keep(last, "pack_walk_level.ppm");
    const double settled_mean = mean_of(settled);
    ASSERT_GT(settled_mean, 8.0) << "the level shows nothing";
    std::vector<double> fades;
    std::string seen;  // each shot's k and share, for the failure message
    int loading_shot = 0;
    Shot previous;
    for (int n = SHOT_FROM / SHOT_EVERY * SHOT_EVERY + SHOT_EVERY; n < last; n += SHOT_EVERY) {
        const Shot s = read_shot(shot_path(n));
        if (s.width != W) continue;
        const double k = mean_of(s) / settled_mean;
        const double scaled = scaled_share(s, settled, k, 6);
        if (scaled < 0.99) {
            // The last shot of another look before the fade that is the same as the one before
            // it: the loading screen waiting for its tap (its panels fade in and out around it).
            if (fades.empty() && previous.rgb == s.rgb) loading_shot = n;
            previous = s;
            continue;
        }
        if (k <= 0.02 || k >= 0.98) continue;
        seen += " " + std::to_string(n) + ":" + std::to_string(k);
        if (fades.empty()) keep(n, "pack_walk_fade_in.ppm");
        fades.push_back(k);
    }
    ASSERT_GE(fades.size(), 2u) << "no fade-in between the loading screen and the level:" << seen;
    // The loading screen before it: neither a menu page nor black.
    ASSERT_GT(loading_shot, 0) << "the level showed at once";
    const Shot loading = read_shot(shot_path(loading_shot));
    keep(loading_shot, "pack_walk_loading.ppm");
    EXPECT_GT(mean_of(loading), 8.0) << "the loading screen is black";
    EXPECT_LT(share(loading, inset(button_box(f, standin_menu::pages()[0].buttons[0]), 2),
                    standin_menu::kButton, 4),
              0.5)
        << "a menu page under the loading screen";
    for (size_t i = 1; i < fades.size(); i++) EXPECT_GT(fades[i], fades[i - 1]) << "the fade went back";
}
