// A game played to its end on a save slot: from the menu's new game on slot 0, every level of the
// stand-in pack is completed by its end zone until the last one leads back to the menu. The
// slot's row then says that the game is finished, play on it starts the game again from the first
// level (the finished game's files copied aside first), and the slots page's delete clears it.
// Each start runs in a child of its own on the front-end device over its own copy of the save
// folder; the menu's buttons are clicked where the pack's layouts put them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "game/gamedata/profile_layout.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "tools/standin_small_levels.h"
#include "zone_entry.h"

namespace {

namespace fs = std::filesystem;
namespace ssl = standin_small_level;
namespace ld = leveldocs;
using namespace levelplay;
using namespace levelroad;
using namespace zoneentry;

Env front_end_env() { return {{"CV_DEVICE", kFrontEndDevice}}; }

// The end zone of a level: the first level's, or the one at the far end of its room.
sl::Volume end_zone(const std::string& level) {
    const ssl::Room* room = ssl::room_of(level);
    return room ? ssl::end_zone_of(*room) : sl::END_ZONE;
}

// Frames of the game until `done`, with a click in the middle of the screen every 500 frames
// while no menu is up (the loading screens wait for one); false when it did not come.
bool play_until(Menu& m, const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; i++) {
        if (done()) return true;
        if (i % 500 == 50 && !front_end())
            m.click(std::to_string(MENU_W / 2) + ":" + std::to_string(MENU_H / 2));
        m.d.step();
        usleep(2000);
    }
    levelplay::end_script("CV_CLICKS");
    return done();
}

// The first start: a new game on slot 0; the first level's checkpoint, then each level's end
// zone as soon as the level is played, until the menu comes back.
constexpr s32 PAGE_NOTICE = 5, PAGE_INTRO = 6;

void finish_the_game(Driver& d) {
    Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    std::printf("[slot] page %d\n", m.open_slot0());
    std::printf("[start] page %d\n", m.start_new_game());
    std::string last;
    const bool back = play_until(
        m,
        [&] {
            if (d.world() && d.mode() == PLAYING && level_name() != last) {
                last = level_name();
                std::printf("[level] %s\n", last.c_str());
                d.steps(200);
                if (last == ld::standin_levels()[0].texts[0]) reach_checkpoint(d, d.world());
                enter_zone(d, d.world(), sl::END_NODE, end_zone(last));
            }
            return front_end() && !played_world() &&
                   (menu_page() == PAGE_MAIN || menu_page() == PAGE_NOTICE);
        },
        60000);
    // The won game's notice, and the page after it, each taken by its OK.
    if (back && menu_page() == PAGE_NOTICE)
        m.click_until(menu_button(u"menu_notice", MenuNames::kNoticeOk), [] { return menu_page() != PAGE_NOTICE; });
    if (back && menu_page() == PAGE_INTRO)
        m.click_until(menu_button(u"menu_intro", MenuNames::kIntroOk), [] { return menu_page() != PAGE_INTRO; });
    std::printf("[menu] %d\n", back && m.wait([] { return menu_page() == PAGE_MAIN; }, 3000));
    exit_program();
}

// A later start up to the slots page, with slot 0 chosen: the row it shows.
bool to_slot0(Menu& m) {
    using namespace MenuNames;
    if (!m.to_main()) return false;
    if (!m.click_until(menu_button(kMainMenuLayout, kMainPlay), [] { return menu_page() == PAGE_SLOTS; }))
        return false;
    m.frames(120);
    const u32 s = front_end();
    if (!m.click_until(menu_button(kSlotsLayout, kSlot0), [&] { return ref<s32>(s + FrontEnd::Slot) == 0; }))
        return false;
    m.frames(60);
    std::printf("[row] %s\n", slot_row().c_str());
    return true;
}

std::string copy_of(const std::string& data, const std::string& to) {
    fs::copy(data, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return to;
}

}  // namespace

TEST(PackFinishedGame, AFinishedSlotSaysSoIsPlayedAgainFromTheFirstLevelAndCanBeDeleted) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const cvtest::RunResult first = play_driven(data, finish_the_game, front_end_env());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("!! "), std::string::npos) << first.err;
    size_t at = 0;
    for (const ld::Level& l : ld::standin_levels()) {
        at = first.out.find("[level] " + l.texts[0] + "\n", at);
        ASSERT_NE(at, std::string::npos) << "every level played in turn: " << l.texts[0] << "\n" << first.out;
    }
    ASSERT_NE(first.out.find("[menu] 1\n"), std::string::npos) << first.out;

    // The row, and play on it: the first level again, from its start, the finished game's files
    // copied aside before the new game is stored over them.
    const std::string again = copy_of(data, dir.file("again")), files = again + "/files/";
    const std::string finished = cvtest::read_text(files + "slot0.progress.sav");
    const cvtest::RunResult play = play_driven(
        again,
        [](Driver& d) {
            Menu m{d, ""};
            if (!to_slot0(m)) return (void)std::printf("[stopped] no slots page:%s\n", m.trail.c_str());
            m.click_until(menu_button(MenuNames::kSlotsLayout, MenuNames::kSlotPlay),
                          [] { return menu_page() != PAGE_SLOTS; });
            std::printf("[play] page %d\n", menu_page());
            if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
            std::printf("[again] %s %s\n", level_name().c_str(), checkpoint_of(d.world()).c_str());
        },
        front_end_env());
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.out.find("[row] Game finished\n"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("[play] page " + std::to_string(PAGE_PLAY_AGAIN) + "\n"), std::string::npos)
        << play.out;
    EXPECT_NE(
        play.out.find("[again] " + ld::standin_levels()[0].texts[0] + " " + sl::START_CHECKPOINT + "\n"),
        std::string::npos)
        << play.out;
    EXPECT_NE(play.err.find("[SAVE] new game replaces slot=0 kept=root/slot0.start.sav.replaced,"
                            "root/slot0.progress.sav.replaced\n"),
              std::string::npos)
        << play.err;
    EXPECT_EQ(cvtest::read_text(files + "slot0.progress.sav.replaced"), finished);

    // The delete: the question, its yes, and the slot is empty.
    const std::string cleared = copy_of(data, dir.file("cleared"));
    const cvtest::RunResult del = play_driven(
        cleared,
        [](Driver& d) {
            using namespace MenuNames;
            Menu m{d, ""};
            if (!to_slot0(m)) return (void)std::printf("[stopped] no slots page:%s\n", m.trail.c_str());
            const bool asked = m.click_until(menu_button(kSlotsLayout, kSlotDelete),
                                             [] { return menu_page() == PAGE_DELETE; });
            m.frames(120);
            const bool yes = m.click_until(menu_button(kDeleteLayout, kDeleteYes),
                                           [] { return menu_page() == PAGE_SLOTS; });
            m.frames(120);
            std::printf("[deleted] %d %d %s\n", asked, yes, slot_row().c_str());
        },
        front_end_env());
    ASSERT_EQ(del.status, 0) << del.err;
    EXPECT_NE(del.out.find("[row] Game finished\n"), std::string::npos) << del.out;
    EXPECT_NE(del.out.find("[deleted] 1 1 (empty)\n"), std::string::npos) << del.out;
}
