// A game played to its end on a save slot: from the menu's new game on slot 0, every level of the
// stand-in pack is completed by its end zone until the last one leads back to the menu, which
// opens on the won game's notice; the slot's files then hold the completed game and the rewards
// of the final level are unlocked. The slot's row says that the game is finished, play on it
// starts the game again from the first level (the finished game's files copied aside first), and
// that game quit before its first checkpoint leaves the slot finished, to be played again; the
// slots page's delete clears it. Each start runs in a child of its own on the front-end device
// over its own copy of the save folder; the menu's buttons are clicked where the pack's layouts
// put them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_keys.h"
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

// Whether the profile's unlock table has the entry unlocked.
bool unlocked(const char16_t* name) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, g_sp0));
    ps::Key key(name, g_sp0);
    const u32 found = lo32(f_00202e74(
        store + offsetof(ProfileStore, unlocks) + offsetof(UnlockTable, entries), key.addr(), 0, 0, g_sp0));
    const u32 entry = found ? ref<SharedPtr>(found).obj : 0;
    return entry && ref<UnlockEntry>(entry).unlocked;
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
            return front_end() && !played_world() && (menu_page() == PAGE_MAIN || menu_page() == PAGE_NOTICE);
        },
        60000);
    // The won game's notice, and the page after it, each taken by its OK.
    std::printf("[notice] %d\n", back && menu_page() == PAGE_NOTICE);
    if (back && menu_page() == PAGE_NOTICE)
        m.click_until(menu_button(u"menu_notice", MenuNames::kNoticeOk),
                      [] { return menu_page() != PAGE_NOTICE; });
    if (back && menu_page() == PAGE_INTRO)
        m.click_until(menu_button(u"menu_intro", MenuNames::kIntroOk),
                      [] { return menu_page() != PAGE_INTRO; });
    std::printf("[menu] %d\n", back && m.wait([] { return menu_page() == PAGE_MAIN; }, 3000));
    // The won game as the slot's two files hold it, and the final level's rewards.
    for (const bool progress : {false, true}) {
        const SlotFile f = slot_file(progress);
        std::printf("[won %s] %d %s completed %d\n", progress ? "progress" : "start", f.read, f.level.c_str(),
                    f.completed);
    }
    std::printf("[rewards] %d %d\n", unlocked(profilekeys::kRewardFast),
                unlocked(profilekeys::kRewardNoHelp));
    exit_program();
}

// From the main menu, the slots page with slot 0 chosen: the row it shows ("[TAG] ROW").
bool slot0_row(Menu& m, const char* tag = "row") {
    using namespace MenuNames;
    if (!m.click_until(menu_button(kMainMenuLayout, kMainPlay), [] { return menu_page() == PAGE_SLOTS; }))
        return false;
    m.frames(120);
    const u32 s = front_end();
    if (!m.click_until(menu_button(kSlotsLayout, kSlot0), [&] { return ref<s32>(s + FrontEnd::Slot) == 0; }))
        return false;
    m.frames(60);
    std::printf("[%s] %s\n", tag, slot_row().c_str());
    return true;
}
// A later start up to the slots page, with slot 0 chosen.
bool to_slot0(Menu& m) { return m.to_main() && slot0_row(m); }

// The slots page's Play with slot 0 chosen: the page it leads to.
s32 play_slot0(Menu& m) {
    m.click_until(menu_button(MenuNames::kSlotsLayout, MenuNames::kSlotPlay),
                  [] { return menu_page() != PAGE_SLOTS; });
    return menu_page();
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
    EXPECT_NE(first.out.find("[notice] 1\n"), std::string::npos) << "the won game's notice\n" << first.out;
    // Both files hold the game at the campaign's end, completed; reaching the final level in time
    // and without help earned both its rewards.
    const std::string end = ld::narrow(levelkeys::kNoFollowingLevel);
    for (const char* file : {"start", "progress"})
        EXPECT_NE(first.out.find(std::string("[won ") + file + "] 1 " + end + " completed 1\n"),
                  std::string::npos)
            << first.out;
    EXPECT_NE(first.out.find("[rewards] 1 1\n"), std::string::npos) << first.out;

    // The row, and play on it: the first level again, from its start, the finished game's files
    // copied aside before the new game is stored over them. That game quit before its first
    // checkpoint leaves the slot as it was: finished, and played again.
    const std::string again = copy_of(data, dir.file("again")), files = again + "/files/";
    const std::string finished = cvtest::read_text(files + "slot0.progress.sav");
    const cvtest::RunResult play = play_driven(
        again,
        [](Driver& d) {
            Menu m{d, ""};
            if (!to_slot0(m)) return (void)std::printf("[stopped] no slots page:%s\n", m.trail.c_str());
            std::printf("[play] page %d\n", play_slot0(m));
            if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
            std::printf("[again] %s %s\n", level_name().c_str(), checkpoint_of(d.world()).c_str());
            quit_level(d);
            const bool back = m.click_until(
                std::to_string(MENU_W / 2) + ":" + std::to_string(MENU_H / 5),
                [] { return menu_page() == PAGE_MAIN && !played_world(); }, 500, 20000);
            std::printf("[quit] %d\n", back);
            if (!back || !slot0_row(m, "row after quit"))
                return (void)std::printf("[stopped] no slots page:%s\n", m.trail.c_str());
            std::printf("[play after quit] page %d\n", play_slot0(m));
            exit_program();
        },
        front_end_env());
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.out.find("[row] Game finished\n"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("[play] page " + std::to_string(PAGE_PLAY_AGAIN) + "\n"), std::string::npos)
        << play.out;
    ASSERT_NE(play.out.find("[quit] 1\n"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("[row after quit] Game finished\n"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("[play after quit] page " + std::to_string(PAGE_PLAY_AGAIN) + "\n"),
              std::string::npos)
        << play.out;
    EXPECT_NE(
        play.out.find("[again] " + ld::standin_levels()[0].texts[0] + " " + sl::START_CHECKPOINT + "\n"),
        std::string::npos)
        << play.out;
    EXPECT_NE(play.err.find("[SAVE] new game replaces slot=0 kept=" + files + "slot0.start.sav.replaced," +
                            files + "slot0.progress.sav.replaced\n"),
              std::string::npos)
        << play.err;
    EXPECT_EQ(cvtest::read_text(files + "slot0.progress.sav.replaced"), finished);
    EXPECT_TRUE(cvtest::read_text(files + "slot0.progress.sav") == finished) << "the finished game is kept";

    // The next start on that folder still reads the finished game; its delete: the question, its
    // yes, and the slot is empty.
    const std::string cleared = copy_of(again, dir.file("cleared"));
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
