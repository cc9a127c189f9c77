// The opening of a level after the first as a player meets it: the level before ends in its end
// zone, the next level's loading screen waits for a tap, and once the level is played its start's
// message shows on the band, whether the player tapped the loading screen at once or after a while.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "draw_log.h"
#include "level_road.h"
#include "tools/standin_hud.h"
#include "tools/standin_small_levels.h"
#include "zone_entry.h"

namespace {

using namespace levelplay;
using namespace drawlogtest;
namespace sl = standin_level;

// The frames the loading screen of the next level is left waiting before the tap: at once, and a
// minute of the game's clock.
class PackLevelOpening : public testing::TestWithParam<int> {};

TEST_P(PackLevelOpening, TheSecondLevelShowsItsStartsMessageOnTheBandOnceItIsPlayed) {
    const int wait = GetParam();
    cvtest::TempDir dir;
    const std::string log = dir.file("draw.log");
    const cvtest::RunResult r =
        play_driven(dir.file("userdata"),
                    [wait](Driver& d) {
                        if (!d.into_play()) return (void)std::printf("[stopped] no play\n");
                        const u32 first = d.world();
                        const std::string name = narrow(first + WORLD_LEVEL_NAME);
                        zoneentry::enter_zone(d, first, sl::END_NODE, sl::END_ZONE);
                        const auto next = [&] {
                            const u32 w = d.world();
                            return w && d.mode() == PLAYING && narrow(w + WORLD_LEVEL_NAME) != name;
                        };
                        int waited = 0;
                        for (int i = 0; i < 100000 && !next(); i++) {
                            if (d.mode() == 0 && waited++ == wait) {
                                setenv("CV_CLICKS", (std::to_string(d.frame + 1) + ":400:240").c_str(), 1);
                                waited = 0;
                            }
                            d.step();
                        }
                        levelplay::end_script("CV_CLICKS");
                        if (!next()) return (void)std::printf("[stopped] no next level\n");
                        std::printf("[played] %s %u\n", narrow(d.world() + WORLD_LEVEL_NAME).c_str(),
                                    unsigned(g_frame_counter));
                        d.steps(2000);
                        std::printf("[end] %u\n", unsigned(g_frame_counter));
                    },
                    {{"CV_DRAW_LOG", log}});
    ASSERT_EQ(r.status, 0) << r.err;
    char level[32] = {};
    unsigned played = 0, end = 0;
    ASSERT_EQ(std::sscanf(levelroad::line_of(r.out, "played").c_str(), "%31s %u", level, &played), 2)
        << r.out;
    ASSERT_EQ(std::sscanf(levelroad::line_of(r.out, "end").c_str(), "%u", &end), 1) << r.out;
    const standin_small_level::Room* room = standin_small_level::room_of(level);
    ASSERT_TRUE(room) << level;
    // The frames from the level's play on that show the room's message in the band.
    int first = -1, shown = 0;
    for (const Drawn& d : read_log(log))
        if (d.frame >= int(played) && d.kind == "text" && d.text == room->goal &&
            d.mid_y() > standin_hud::kMessageTop * 320 && d.mid_y() < standin_hud::kMessageBottom * 320) {
            if (first < 0) first = d.frame;
            shown++;
        }
    std::printf("played %u first %d shown %d\n", played, first, shown);
    EXPECT_GE(first, 0) << "the band's message after the level is played";
    EXPECT_LT(first, int(played) + 120) << "the band's message as the level opens";
}

INSTANTIATE_TEST_SUITE_P(Tap, PackLevelOpening, testing::Values(30, 30000));

}  // namespace
