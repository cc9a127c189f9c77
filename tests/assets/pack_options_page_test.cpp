// The options page of the stand-in pack as a player sees it, headless on the front-end device with
// the 2D draw log: every language the page offers shows its name and the page's texts in it (no
// text without its entry in that language's table), and each slider's fill covers its value's
// share of the track, also after a tap moves it; and the music slider leaves the effects' level and
// the gains the mixer holds for them as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "draw_log.h"
#include "game/audio/engine/engine.h"
#include "game/audio/sound/sound_manager.h"
#include "game/gamedata/profile_keys.h"
#include "game/screens/button_sounds.h"
#include "game/screens/front_end_names.h"
#include "game/screens/option_panel_names.h"
#include "level_play.h"
#include "pack_files.h"
#include "tools/standin_assets.h"
#include "tools/standin_menu.h"

namespace {

namespace sm = standin_menu;

constexpr int FRAME_MS = 16, SPLASH_TAP = 20, OPEN = 900;

using namespace drawlogtest;

// Where a row of the list lies while its page is shown, in layout units (the run's 854 x 480
// screen, 1.5 pixels a unit).
sm::RowBox row_box(const char16_t* name) {
    const sm::RowBox r = sm::option_row_box(name, 854.0f / 1.5f);
    if (r.page < 0) ADD_FAILURE() << "no such row";
    return r;
}
// A tap at the middle of a part of a row (shares of its width), as "x:y" in screen pixels.
std::string tap_in_row(const char16_t* name, float x0, float x1) {
    const sm::RowBox r = row_box(name);
    return std::to_string(int(1.5f * (r.left + r.width * (x0 + x1) / 2))) + ":" +
           std::to_string(int(1.5f * (r.top + r.height / 2)));
}
std::string tap_on_options() {
    for (const sm::Page& p : sm::pages())
        for (const sm::Button& b : p.buttons)
            if (std::u16string(b.name) == MenuNames::kMainOptions)
                return std::to_string(int(b.ax * 854)) + ":" + std::to_string(int(b.ay * 480));
    return "0:0";
}

// A headless run of the front end through the options page and the given taps and drags, with its
// draw log.
std::vector<Drawn> run_options(const std::string& taps, int frames, const std::string& drags = "") {
    cvtest::TempDir dir;
    const std::string log = dir.file("draw.log");
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(frames),
        "CV_FRAME_MS=" + std::to_string(FRAME_MS),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        "CV_DEVICE=cvpc",
        "CV_GLLOG=" + dir.file("gl.log"),
        "CV_DRAW_LOG=" + log,
        "CV_CLICKS=" + std::to_string(SPLASH_TAP) + ":400:240," + std::to_string(OPEN) + ":" +
            tap_on_options() + taps,
        "CV_DRAGS=" + drags,
    };
    const cvtest::RunResult r = packtest::run_scripted(env, 300, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return read_log(log);
}

// On the language's page, the language arrow steps through every language the page offers and
// back to the first: each shows its name in the row, every caption and choice of the page in a
// text of that language's table (none drawn as its key between markers) and the page's rows in
// their places.
TEST(PackOptionsPage, EveryLanguageShowsItsNameAndTheTextsOfItsTable) {
    constexpr int STEP = 120, TURN = OPEN + 200, FIRST = TURN + 250;
    const size_t n = std::size(profilekeys::kLanguages);
    const std::string arrow =
        tap_in_row(OptionPanelNames::kLanguage, sm::kRowRightArrowStart, sm::kRowRightArrowEnd);
    std::string taps;
    for (size_t i = 0; i < n; i++) taps += "," + std::to_string(FIRST + int(i) * STEP) + ":" + arrow;
    const int frames = FIRST + int(n) * STEP + 60;
    const std::vector<Drawn> all = run_options(
        taps, frames, packtest::page_turns(TURN, row_box(OptionPanelNames::kLanguage).page, 854, 480));
    const sm::RowBox lang = row_box(OptionPanelNames::kLanguage);
    for (size_t i = 0; i <= n; i++) {
        const int frame = FIRST + int(i) * STEP - 5;  // before the next tap, after the last one
        const profilekeys::Language& l = profilekeys::kLanguages[i % n];
        const std::string name = standin_assets::language_name(l);
        const std::vector<Drawn> f = of_frame(all, frame);
        SCOPED_TRACE(name + " at frame " + std::to_string(frame));
        bool shown = false;
        for (const Drawn& d : f) {
            if (d.kind != "text") continue;
            EXPECT_EQ(d.text.find("##"), std::string::npos) << d.text;
            const float mid = (d.y0 + d.y1) / 2;
            if (d.text == name && mid > lang.top && mid < lang.top + lang.height) shown = true;
        }
        EXPECT_TRUE(shown) << texts(f);
        // Each caption in the language's own text: the page shows a language as soon as it is chosen.
        for (const sm::OptionRow& r : sm::option_rows()) {
            std::string want;
            for (const standin_assets::TextEntry& t : standin_assets::texts(l))
                if (t.key == r.caption_key) want = t.text;
            bool caption = false;
            for (const Drawn& d : f) caption = caption || (d.kind == "text" && d.text == want);
            EXPECT_TRUE(caption) << want << ":" << texts(f);
        }
    }
}

// The fill of a slider's track, in the frame: its share of the track (-1 when none is drawn).
float fill_share(const std::vector<Drawn>& frame, const char16_t* row) {
    const sm::RowBox r = row_box(row);
    const float track0 = r.left + r.width * sm::kRowLeftArrowEnd,
                track1 = r.left + r.width * sm::kRowValueEnd;
    for (const Drawn& d : frame) {
        const float mid = (d.y0 + d.y1) / 2;
        if (d.kind == "fill" && d.colour == word(sm::kSliderFill) && std::fabs(d.x0 - track0) < 2.5f &&
            mid > r.top && mid < r.top + r.height)
            return (d.x1 - d.x0) / (track1 - track0);
    }
    return -1;
}

// Each slider's fill covers its value's share of its track: the defaults (music 0.8, effects 1,
// brightness 0.5), then a tap a quarter along the music track moves its fill there.
TEST(PackOptionsPage, EachSlidersFillShowsItsValue) {
    constexpr int TAP = OPEN + 200, END = TAP + 150;
    constexpr float SHARE = 0.25f;
    const float at = sm::kRowLeftArrowEnd + SHARE * (sm::kRowValueEnd - sm::kRowLeftArrowEnd);
    const std::vector<Drawn> all = run_options(
        "," + std::to_string(TAP) + ":" + tap_in_row(OptionPanelNames::kMusicVolume, at, at), END);
    const std::vector<Drawn> before = of_frame(all, TAP - 5), after = of_frame(all, END - 5);
    // Within a unit of the track's 136.
    constexpr float NEAR = 1.5f / 136;
    EXPECT_NEAR(fill_share(before, OptionPanelNames::kMusicVolume), profilekeys::kDefaultMusicVolume, NEAR);
    EXPECT_NEAR(fill_share(before, OptionPanelNames::kEffectsVolume), profilekeys::kDefaultEffectsVolume,
                NEAR);
    EXPECT_NEAR(fill_share(before, OptionPanelNames::kBrightness), profilekeys::kDefaultBrightness, NEAR);
    EXPECT_NEAR(fill_share(after, OptionPanelNames::kMusicVolume), SHARE, 2 * NEAR);
    EXPECT_NEAR(fill_share(after, OptionPanelNames::kEffectsVolume), profilekeys::kDefaultEffectsVolume,
                NEAR);
}

// A sideways drag across the list turns its page wherever on a row it starts, a slider's track
// included, and sets no slider; only a drag that starts on a slider's thumb (its fill's end) sets
// the slider, and the page stays.
TEST(PackOptionsPage, ADragAcrossTheListTurnsItsPageAndAThumbsDragSetsItsSlider) {
    constexpr int DRAG = OPEN + 200, END = DRAG + 250;
    const auto across = [](const char16_t* row, float from, float to) {
        const sm::RowBox r = row_box(row);
        const int y = int(1.5f * (r.top + r.height / 2));
        return std::to_string(DRAG) + ":" + std::to_string(DRAG + 30) + ":" + std::to_string(int(from)) +
               ":" + std::to_string(y) + ":" + std::to_string(int(to)) + ":" + std::to_string(y);
    };
    // A slider's thumb, in screen pixels.
    const auto thumb = [](const char16_t* row, float value) {
        const sm::RowBox r = row_box(row);
        return 1.5f * (r.left +
                       r.width * (sm::kRowLeftArrowEnd + value * (sm::kRowValueEnd - sm::kRowLeftArrowEnd)));
    };
    const float effects = profilekeys::kDefaultEffectsVolume, music = profilekeys::kDefaultMusicVolume;
    const float music_to = sm::kRowLeftArrowEnd + 0.3f * (sm::kRowValueEnd - sm::kRowLeftArrowEnd);
    const float music_to_px = 1.5f * (row_box(OptionPanelNames::kMusicVolume).left +
                                      row_box(OptionPanelNames::kMusicVolume).width * music_to);
    struct Case {
        const char* what;
        std::string drag;
        const char* page;
        float music, effects;
    };
    const std::vector<Case> cases = {
        {"across the effects' track", across(OptionPanelNames::kEffectsVolume, 0.7f * 854, 0.3f * 854), "2/3",
         music, effects},
        {"across the music's caption and track",
         across(OptionPanelNames::kMusicVolume, 0.62f * 854, 0.2f * 854), "2/3", music, effects},
        {"from the music's thumb",
         across(OptionPanelNames::kMusicVolume, thumb(OptionPanelNames::kMusicVolume, music), music_to_px),
         "1/3", 0.3f, effects},
    };
    // A page turned is turned back by a drag the other way between the first two rows, so that the
    // sliders show again.
    const int between = int(sm::kPageTurnY * 480 / 320.0f);
    const std::string back = "," + std::to_string(DRAG + 100) + ":" + std::to_string(DRAG + 130) + ":" +
                             std::to_string(int(sm::kPageTurnTo * 854)) + ":" + std::to_string(between) +
                             ":" + std::to_string(int(sm::kPageTurnFrom * 854)) + ":" +
                             std::to_string(between);
    // (A scripted drag's last move falls a frame's step short of its end.)
    constexpr float NEAR = 0.04f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool turned = std::string(c.page) != "1/3";
        const std::vector<Drawn> all = run_options("", END, c.drag + (turned ? back : ""));
        const std::vector<Drawn> turn = of_frame(all, DRAG + 95), after = of_frame(all, END - 5);
        bool page = false, first = false;
        for (const Drawn& d : turn) page = page || (d.kind == "text" && d.text == c.page);
        for (const Drawn& d : after) first = first || (d.kind == "text" && d.text == "1/3");
        EXPECT_TRUE(page) << texts(turn);
        EXPECT_TRUE(first) << texts(after);
        EXPECT_NEAR(fill_share(after, OptionPanelNames::kMusicVolume), c.music, NEAR);
        EXPECT_NEAR(fill_share(after, OptionPanelNames::kEffectsVolume), c.effects, NEAR);
    }
}

// The gain the mixer applies to a slot's voice: its gain node's first parameter, as the mixer
// thread's command batches set it.
float mixer_gain(u32 voice) {
    const u32 gain_node = load32(voice + audio::kGraphNodes + 4 * sound::kVoiceGain);
    return ref<float>(load32(gain_node + audio::kInstParams));
}
// Until the mixer has run two command batches after this call, so every command posted before it
// has been applied (a batch that had already begun is followed by a whole one).
void mixer_caught_up() {
    const u32 engine = sound::g_sound_bridge.engine;
    if (!engine) return;
    const u32 seen = load32(engine + audio::kEngUpdateCounter);
    for (int i = 0; i < 60000 && load32(engine + audio::kEngUpdateCounter) - seen < 2; i++) usleep(500);
}

// A button's press sound, as every button plays it.
void press_sound() {
    WString name{};
    f_00348210(gaddr(&name.alloc), 0, 0, 0, g_sp0);
    const std::u16string text = screens::WidgetNames::kPressSound;
    f_0003dbb0(gaddr(&name), gaddr(text.data()), gaddr(text.data() + text.size()), 0, g_sp0);
    f_001c9edc(gaddr(&name), 0, 0, 0, g_sp0);
    f_00048dc4(gaddr(&name), 0, 0, 0, g_sp0);
}

// A tap on the music track moves the music from its 0.8 to about 0.41: the sound manager's effects
// level and the stored effects value stay the effects' full level, and a button's press sound
// played then has the gain in the mixer that the full level gives it.
TEST(PackOptionsPage, TheMusicSliderLeavesTheEffectsLevelAndTheirGains) {
    constexpr int TAP = OPEN + 200, END = TAP + 20;
    constexpr float SHARE = 0.41f;
    const float at = sm::kRowLeftArrowEnd + SHARE * (sm::kRowValueEnd - sm::kRowLeftArrowEnd);
    cvtest::TempDir dir;
    const std::string clicks = std::to_string(SPLASH_TAP) + ":400:240," + std::to_string(OPEN) + ":" +
                               tap_on_options() + "," + std::to_string(TAP) + ":" +
                               tap_in_row(OptionPanelNames::kMusicVolume, at, at);
    const cvtest::RunResult r = levelplay::play_driven(
        dir.file("userdata"),
        [&](levelplay::Driver& d) {
            setenv("CV_CLICKS", clicks.c_str(), 1);
            const u32 m = sound::manager(g_sp0);
            const sound::SoundManager& sm = ref<sound::SoundManager>(m);
            while (d.frame < END) d.step();
            levelplay::end_script("CV_CLICKS");
            press_sound();
            mixer_caught_up();
            for (s32 i = 0; i <= sound::last_slot(); i++)
                if (sm.slot_entry[i] && sm.slot_voice[i])
                    std::printf("[gain] slot=%d %.4f\n", i, mixer_gain(sm.slot_voice[i]));
            const u32 store = lo32(f_001bb50c(0, 0, 0, 0, g_sp0));
            auto level = [&](const char* category) {
                return asf(lo32(f_001c8694(m, gaddr(category), 0, 0, g_sp0)));
            };
            std::printf("[levels] music=%.4f effects=%.4f stored_music=%.4f stored_effects=%.4f\n",
                        level(sound::kMusicCategory), level(sound::kEffectsCategory),
                        asf(lo32(f_001b76b8(store, 0, 0, 0, g_sp0))),
                        asf(lo32(f_001b6f64(store, 0, 0, 0, g_sp0))));
        },
        {{"CV_DEVICE", "cvpc"}, {"CV_FIXED_STEP_MS", std::to_string(FRAME_MS)}, {"CV_QUIET_JAVA", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    float music = 0, effects = 0, stored_music = 0, stored_effects = 0;
    const size_t l = r.out.find("[levels] ");
    ASSERT_NE(l, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + l, "[levels] music=%f effects=%f stored_music=%f stored_effects=%f",
                          &music, &effects, &stored_music, &stored_effects),
              4)
        << r.out;
    EXPECT_NEAR(music, SHARE, 0.02f) << "the tap moved the music";
    EXPECT_NEAR(stored_music, music, 1e-6f);
    EXPECT_EQ(effects, profilekeys::kDefaultEffectsVolume) << r.out;
    EXPECT_EQ(stored_effects, profilekeys::kDefaultEffectsVolume) << r.out;
    int played = 0;
    for (size_t g = r.out.find("[gain] "); g != std::string::npos; g = r.out.find("[gain] ", g + 1)) {
        int slot = -1;
        float gain = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + g, "[gain] slot=%d %f", &slot, &gain), 2) << r.out;
        EXPECT_FLOAT_EQ(gain, profilekeys::kDefaultEffectsVolume * sound::kSlotVolumeFactor)
            << "slot " << slot;
        played++;
    }
    EXPECT_GT(played, 0) << "the press sound plays\n" << r.out;
}

}  // namespace
