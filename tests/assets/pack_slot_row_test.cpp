// The slots page's row of a slot in use, as a player reads it: a direct start plays the level to
// its checkpoint (the game is stored in slot 0), then a start on the front-end device (with a
// profile made anew) opens the slots page, headless with the 2D draw log. The row names the slot, the level's
// title, the difficulty and the play time, each on one line inside the slot's box, the time as hours, minutes
// and seconds. The time stored is the game clock's time the level was played, and a level played
// again from a store goes on from the time that store holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "draw_log.h"
#include "game/controls/ingame/hud_names.h"
#include "game/gamedata/profile_keys.h"
#include "game/screens/front_end_names.h"
#include "game/screens/option_panel_names.h"
#include "game_clock.h"
#include "jvm/audio_track.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "tools/standin_assets.h"
#include "tools/standin_hud.h"
#include "tools/standin_level.h"
#include "tools/standin_menu.h"
#include "zone_entry.h"

namespace {

namespace sm = standin_menu;
namespace sl = standin_level;
using levelplay::Driver;
using zoneentry::reach_checkpoint;

using namespace drawlogtest;

TEST(PackSlotRow, ASlotInUseShowsItsLevelDifficultyAndTimeEachOnOneLineInItsBox) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const cvtest::RunResult first = levelplay::play_driven(data, [](Driver& d) {
        if (!d.into_play()) return (void)std::printf("[stopped] no play\n");
        reach_checkpoint(d, d.world());
        std::printf("[checkpoint] %s\n", levelroad::checkpoint_of(d.world()).c_str());
        host_lifecycle(0);
        cv_java_audio_shutdown(g_sp0);
    });
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_NE(first.out.find("[checkpoint] " + sl::CHECKPOINT + "\n"), std::string::npos) << first.out;

    // The slot's files say that it is in use, also to a profile made anew.
    for (const char* f : {"/files/profile.sav", "/files/profile.sav.bak"}) std::remove((data + f).c_str());
    // The slots page of the next start, from the main menu's play.
    constexpr int PLAY = 900, LOOK = 1150;
    const sm::Button* play = nullptr;
    const std::vector<sm::Page> pages = sm::pages();
    for (const sm::Page& p : pages)
        for (const sm::Button& b : p.buttons)
            if (p.layout == standin_assets::narrow(MenuNames::kMainMenuLayout) &&
                std::u16string(b.name) == MenuNames::kMainPlay)
                play = &b;
    ASSERT_TRUE(play);
    const std::string log = dir.file("draw.log");
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(LOOK + 1),
        "CV_FRAME_MS=16",
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + data,
        "SDL_AUDIODRIVER=dummy",
        "CV_DEVICE=cvpc",
        "CV_GLLOG=" + dir.file("gl.log"),
        "CV_DRAW_LOG=" + log,
        "CV_CLICKS=20:400:240," + std::to_string(PLAY) + ":" + std::to_string(int(play->ax * 854)) + ":" +
            std::to_string(int(play->ay * 480)),
    };
    const cvtest::RunResult second = packtest::run_scripted(env, 300, dir.path());
    ASSERT_EQ(second.status, 0) << second.err;

    // Slot 0's row: its box in layout units (the screen is 854 / 1.5 units wide, 320 high).
    const sm::Button* slot = nullptr;
    for (const sm::Page& p : pages)
        for (const sm::Button& b : p.buttons)
            if (std::u16string(b.name) == MenuNames::kSlot0) slot = &b;
    ASSERT_TRUE(slot);
    const float cx = slot->ax * 854 / 1.5f, cy = slot->ay * 320;
    const float x0 = cx - sm::kSlotHalfWidth, x1 = cx + sm::kSlotHalfWidth, y0 = cy - sm::kButtonHalfHeight,
                y1 = cy + sm::kButtonHalfHeight;
    std::vector<Drawn> row;
    std::string all;
    for (const Drawn& d : of_frame(read_log(log), LOOK)) {
        if (d.kind != "text") continue;
        all += " \"" + d.text + "\"";
        if ((d.y0 + d.y1) / 2 > y0 && (d.y0 + d.y1) / 2 < y1) row.push_back(d);
    }
    std::string level, kind, time;
    for (const Drawn& d : row) {
        SCOPED_TRACE(d.text);
        EXPECT_GE(d.x0, x0);
        EXPECT_LE(d.x1, x1);
        // One line: no taller than the slot's box.
        EXPECT_LE(d.y1 - d.y0, 2 * sm::kButtonHalfHeight);
        if (d.text == standin_assets::kFirstLevelTitle) level = d.text;
        if (d.text == "Easy" || d.text == "Normal" || d.text == "Hard") kind = d.text;
        if (std::regex_match(d.text, std::regex("[0-9]+:[0-5][0-9]:[0-5][0-9]"))) time = d.text;
    }
    EXPECT_FALSE(level.empty()) << all;
    EXPECT_FALSE(kind.empty()) << all;
    EXPECT_FALSE(time.empty()) << all;
}

// A won game's slot row in every language the options page offers: "Game finished" (the longest
// text of its column in some languages), the difficulty and the play time each stay on one line
// inside the slot's box. The won game is the shipped road's, replayed headless; each language is
// chosen on the options page of a start of its own over a copy of that save folder.
TEST(PackSlotRow, AWonGamesRowKeepsEachTextOnOneLineInEveryLanguage) {
    cvtest::TempDir dir;
    const std::string won = dir.file("won");
    // (On the road's own clock steps, as a player replays it.)
    const cvtest::RunResult road =
        cvtest::run_program({CV_STANDIN_PATH},
                            {"CV_STEPS=create,surface,frame", "CV_FRAMES=14585", "CV_ASSETS=" CV_ASSET_PACK,
                             "CV_DATA=" + won, "SDL_AUDIODRIVER=dummy", "CV_DEVICE=cvpc", "CV_GLLOG=0",
                             std::string("CV_REPLAY=") + CV_SOURCE_DIR + "/docs/road.txt"},
                            300, dir.path());
    ASSERT_EQ(road.status, 0) << road.err;
    // The menu's clicks in the 854 x 480 screen of a headless start, by page and button.
    const auto button = [](const std::string& page, const char16_t* name) {
        for (const sm::Page& p : sm::pages())
            for (const sm::Button& b : p.buttons)
                if (p.layout == page && std::u16string(b.name) == name)
                    return std::to_string(int(b.ax * 854)) + ":" + std::to_string(int(b.ay * 480));
        ADD_FAILURE() << "no such button";
        return std::string("0:0");
    };
    const sm::UnitPoint arrow = sm::option_row_point(OptionPanelNames::kLanguage, sm::kRowRightArrowStart,
                                                     sm::kRowRightArrowEnd, 854 / 1.5f);
    const std::string right = std::to_string(int(1.5f * arrow.x)) + ":" + std::to_string(int(1.5f * arrow.y));
    using namespace MenuNames;
    constexpr int OK = 900, OPTIONS = 1100, TURN = 1300, FIRST_ARROW = 1450, STEP = 60;
    const std::vector<sm::Page> pages = sm::pages();  // the slot's button is one of theirs
    const sm::Button* slot = nullptr;
    for (const sm::Page& p : pages)
        for (const sm::Button& b : p.buttons)
            if (std::u16string(b.name) == kSlot0) slot = &b;
    ASSERT_TRUE(slot);
    const float cx = slot->ax * 854 / 1.5f, cy = slot->ay * 320;
    for (size_t language = 0; language < std::size(profilekeys::kLanguages); language++) {
        const std::string name = standin_assets::narrow(profilekeys::kLanguages[language].key);
        SCOPED_TRACE(name);
        const std::string data = dir.file("data_" + name);
        std::filesystem::copy(
            won, data,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        const int back = FIRST_ARROW + int(language) * STEP, play = back + 200, look = play + 300;
        std::string clicks = "20:400:240," + std::to_string(OK) + ":" + button("menu_notice", kNoticeOk) +
                             "," + std::to_string(OPTIONS) + ":" +
                             button(standin_assets::narrow(kMainMenuLayout), kMainOptions);
        for (size_t i = 0; i < language; i++)
            clicks += "," + std::to_string(FIRST_ARROW + int(i) * STEP) + ":" + right;
        clicks += "," + std::to_string(back) + ":" +
                  button(standin_assets::narrow(kOptionsLayout), kOptionsBack) + "," + std::to_string(play) +
                  ":" + button(standin_assets::narrow(kMainMenuLayout), kMainPlay);
        const std::string log = dir.file("draw_" + name + ".log");
        const cvtest::RunResult r = packtest::run_scripted(
            {"CV_STEPS=create,surface,frame", "CV_FRAMES=" + std::to_string(look + 1), "CV_FRAME_MS=16",
             "CV_ASSETS=" CV_ASSET_PACK, "CV_DATA=" + data, "SDL_AUDIODRIVER=dummy", "CV_DEVICE=cvpc",
             "CV_GLLOG=" + dir.file("gl.log"), "CV_DRAW_LOG=" + log, "CV_CLICKS=" + clicks,
             "CV_DRAGS=" + packtest::page_turns(TURN, sm::option_row_box(OptionPanelNames::kLanguage, 0).page,
                                                854, 480)},
            300, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<Drawn> row;
        std::string all;
        for (const Drawn& d : of_frame(read_log(log), look)) {
            if (d.kind != "text") continue;
            all += " \"" + d.text + "\"";
            if (d.mid_y() > cy - sm::kButtonHalfHeight && d.mid_y() < cy + sm::kButtonHalfHeight)
                row.push_back(d);
        }
        // The slot's name, the finished game, its difficulty and its time.
        EXPECT_EQ(row.size(), 4u) << all;
        for (const Drawn& d : row) {
            EXPECT_GE(d.x0, cx - sm::kSlotHalfWidth) << d.text;
            EXPECT_LE(d.x1, cx + sm::kSlotHalfWidth) << d.text;
            EXPECT_LE(d.y1 - d.y0, 2 * sm::kButtonHalfHeight) << d.text << " takes more than one line";
        }
    }
}

// The level's first checkpoint shows its message when the level starts, the checkpoint past it its
// own when the player reaches its zone, each in the world message's band.
TEST(PackSlotRow, EachCheckpointShowsItsMessageWhenItBecomesCurrent) {
    cvtest::TempDir dir;
    const std::string log = dir.file("draw.log");
    const cvtest::RunResult r =
        levelplay::play_driven(dir.file("userdata"),
                               [](Driver& d) {
                                   if (!d.into_play()) return (void)std::printf("[stopped] no play\n");
                                   reach_checkpoint(d, d.world());
                                   std::printf("[reached]\n");
                                   d.steps(30);
                                   host_lifecycle(0);
                                   cv_java_audio_shutdown(g_sp0);
                               },
                               {{"CV_DRAW_LOG", log}});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("[reached]\n"), std::string::npos) << r.out;
    // The first frame that shows a message in the band (-1 when none does).
    const std::vector<standin_hud::Text> messages = standin_hud::checkpoint_messages();
    const std::vector<Drawn> all = read_log(log);
    auto first_shown = [&](const std::string& text) {
        for (const Drawn& d : all)
            if (d.kind == "text" && d.text == text && d.mid_y() > standin_hud::kMessageTop * 320 &&
                d.mid_y() < standin_hud::kMessageBottom * 320)
                return d.frame;
        return -1;
    };
    const int goal = first_shown(messages[0].text), saved = first_shown(messages[1].text);
    EXPECT_GE(goal, 0) << "the start's message";
    EXPECT_GT(saved, goal) << "the checkpoint's message, after the start's";
}

// The game clock now, in milliseconds.
int64_t game_ms() {
    const timespec t = game_clock::now(false);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Frames until the level is played again after a choice of the pause menu; false when it is not.
bool played_again(Driver& d) {
    for (int i = 0; i < 40000 && !(d.world() && d.mode() == levelplay::PLAYING); i++) d.step();
    return d.world() && d.mode() == levelplay::PLAYING;
}

// The play time a slot stores is the game clock's time the level was played: every frame's time
// counts while the level runs, none while the pause menu (a page of it, its question) is up. A
// level played again from its checkpoint or its start counts on from the time that store holds:
// the time played since is not kept.
TEST(PackSlotRow, TheStoredPlayTimeIsTheTimeTheLevelWasPlayed) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = levelplay::play_driven(dir.file("userdata"), [](Driver& d) {
        using namespace levelroad;
        if (!d.into_play()) return (void)std::printf("[stopped] no play\n");
        const u32 world = d.world();
        // Frame by frame: the game clock's time while the level is played; that time when the
        // checkpoint became current (its store), and when the slot's counter last went back (a
        // file read again).
        int64_t played = 0, last = game_ms(), at_store = -1, at_reload = -1;
        bool paused = false;
        s32 counter = slot_play_ms(world);
        d.after_frame = [&] {
            const int64_t now = game_ms();
            if (!paused) played += now - last;
            last = now;
            paused = d.world() && controller_mode(d.world()) >= ControllerMode::Pause;
            if (at_store < 0 && checkpoint_of(world) == sl::CHECKPOINT) at_store = played;
            const s32 c = d.world() ? slot_play_ms(d.world()) : counter;
            if (c < counter) at_reload = played;
            counter = c;
        };
        const int64_t start = game_ms();
        const s32 from = slot_play_ms(world);
        d.steps(1500);
        click(d, hud_button(hud::kMenuButton));
        click(d, hud_button(hud::kWeaponPauseButton));
        const int64_t pause_from = game_ms();
        d.steps(1500);
        const int64_t pause_ms = game_ms() - pause_from;
        click(d, hud_button(hud::kResumeButton));
        d.steps(500);
        reach_checkpoint(d, world);
        const s32 stored = slot_file(true).play_ms;
        std::printf("[stretch] clock %lld paused %lld played %lld stored %d\n",
                    (long long)(game_ms() - start), (long long)pause_ms, (long long)at_store, stored - from);

        // Played on past the checkpoint, then back to it; then the level from its start.
        const struct {
            const char* what;
            const char16_t* button;
            bool progress;
        } choices[] = {{"to checkpoint", hud::kRetryButton, true}, {"restart", hud::kRestartButton, false}};
        for (const auto& c : choices) {
            d.steps(1500);
            const s32 kept = slot_file(c.progress).play_ms, before = slot_play_ms(d.world());
            pause_menu_choice(d, c.button);
            if (!played_again(d)) return (void)std::printf("[stopped] not played again: %s\n", c.what);
            std::printf("[%s] dropped %d counts %d played since %lld\n", c.what, before - kept,
                        slot_play_ms(d.world()) - kept, (long long)(played - at_reload));
        }
        host_lifecycle(0);
        cv_java_audio_shutdown(g_sp0);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // The store and a file read again come inside a frame: its time is in the counter or not.
    constexpr int FRAME = packtest::kScriptedStepMs;
    long long span = 0, paused = 0, played = 0, stored = 0;
    ASSERT_EQ(std::sscanf(levelroad::line_of(r.out, "stretch").c_str(),
                          "clock %lld paused %lld played %lld stored %lld", &span, &paused, &played, &stored),
              4)
        << r.out;
    EXPECT_GE(paused, 3000) << r.out;
    EXPECT_LE(played, span - paused) << r.out;
    EXPECT_NEAR(stored, played, FRAME) << "the stored time is the time played, the pause left out\n" << r.out;
    EXPECT_GE(played, 3000 + 1000) << "the stretch's play before and after the pause\n" << r.out;
    for (const char* choice : {"to checkpoint", "restart"}) {
        long long dropped = 0, counts = 0, since = 0;
        ASSERT_EQ(std::sscanf(levelroad::line_of(r.out, choice).c_str(),
                              "dropped %lld counts %lld played since %lld", &dropped, &counts, &since),
                  3)
            << choice << "\n"
            << r.out;
        EXPECT_GE(dropped, 3000) << choice << ": the time played since that store is not kept\n" << r.out;
        EXPECT_NEAR(counts, since, FRAME) << choice << ": from the stored time on, the time played\n"
                                          << r.out;
    }
}

}  // namespace
