// A lost level of the stand-in pack: the shell's end command ends the player, the loss runs its
// course (its fade-out, the interlude, the player taken back), the level ends with the player no
// longer alive and the play state shows the result screen the pack lays out; its overlay runs out
// into the result menu, and taps on the menu's buttons where the layout puts them lead on: back to
// the front-end menu, or into the level again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "level_play.h"
#include "pack_files.h"
#include "protos.h"
#include "startup.h"
#include "tools/standin_menu.h"

namespace {

using namespace levelplay;

// The play modes of a level's end: the result overlay running, the result menu, leaving for the
// menu, retrying from the saved state.
constexpr s32 RESULT = 3, RESULT_MENU = 4, QUIT = 7, RETRY = 9;
// The destructors the state stack's states are printed by: the play state, the front-end menu.
const std::string kPlayState = "f_000b356c", kMenuState = "f_000cab94";
// The frames a step of the end may take: the frames run unpaced, well under a millisecond each,
// while the game's delays (the player's fall, the interlude, the end delay, the overlay, the
// fade-out) run on its clock.
constexpr int kFrameLimit = 400000;
// The run's display, in pixels.
constexpr float kWidth = 800, kHeight = 480;

// The centre of a result button in the display, as "x:y".
std::string tap_on(const char* name) {
    for (const standin_menu::ResultButton& b : standin_menu::result_buttons())
        if (std::string(b.name) == name)
            return std::to_string(int(b.ax * kWidth)) + ":" + std::to_string(int(b.ay * kHeight));
    ADD_FAILURE() << "no result button " << name;
    return "0:0";
}

// The states on the stack, bottom first.
std::vector<std::string> states() {
    std::vector<std::string> out;
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
    for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
        if (const u32 state = ref<SharedPtr>(a).obj) {
            char name[16];
            std::snprintf(name, sizeof name, "f_%08x", ref<u32>(ref<u32>(state)) - g_base);
            out.push_back(name);
        }
    return out;
}
std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
    return out;
}
bool holds(const std::vector<std::string>& v, const std::string& s) {
    for (const std::string& x : v)
        if (x == s) return true;
    return false;
}

// Steps frames until `done` holds or `limit` frames have passed; the frames it took, or -1.
template <class Done>
int until(Driver& d, int limit, Done done) {
    for (int i = 0; i < limit; i++) {
        if (done()) return i;
        d.step();
    }
    return done() ? limit : -1;
}

// Plays into the level, ends the player by the shell's end command and waits for the result
// menu, printing "[ended] LEVEL_ENDED" once the loss has ended the level, "[result] MODE FRAMES"
// for the result screen and the menu, then taps `button` and prints "[tapped] MODE" once the mode
// changed, then "[after] STATES" when `settled` held on the states.
void end_and_tap(Driver& d, const char* button, const std::function<bool(Driver&)>& settled) {
    if (!d.into_play()) {
        std::printf("[play] none\n");
        return;
    }
    f_002069f0(lo32(f_00207ee8(0, 0, 0, 0, g_sp0)), 0, 0, 0, g_sp0);
    const int to_result = until(d, kFrameLimit, [&] { return d.mode() == RESULT; });
    std::printf("[ended] %d\n", d.world() ? ref<GameWorld>(d.world()).levelEnded : -1);
    std::printf("[result] %d %d\n", d.mode(), to_result);
    const u32 play = play_state();
    const u32 overlay = play ? ref<u32>(play + PlayStateField::ResultOverlay) : 0;
    std::printf("[overlay] %s\n", overlay ? "made" : "none");
    const int to_menu = until(d, kFrameLimit, [&] { return d.mode() != RESULT; });
    std::printf("[menu] %d %d\n", d.mode(), to_menu);
    if (d.mode() != RESULT_MENU) return;
    // Frames on the menu first, then the tap on the button.
    d.steps(30);
    const int at = d.frame + 5;
    setenv("CV_CLICKS", (std::to_string(at) + ":" + tap_on(button)).c_str(), 1);
    const int changed = until(d, kFrameLimit, [&] { return d.mode() != RESULT_MENU; });
    levelplay::end_script("CV_CLICKS");
    std::printf("[tapped] %d %d\n", d.mode(), changed);
    const int left = until(d, kFrameLimit, [&] { return settled(d); });
    std::printf("[after] %d %s\n", left, joined(states()).c_str());
}

int printed(const std::string& out, const std::string& tag, int field) {
    const size_t at = out.find("[" + tag + "] ");
    if (at == std::string::npos) return -100;
    std::istringstream in(out.substr(at + tag.size() + 3));
    int v = -100;
    for (int i = 0; i <= field; i++) in >> v;
    return v;
}

// A lost level's end shows the pack's result screen with its overlay; the overlay runs out into the
// result menu; a tap on a button of the menu takes its choice. The first leaves the level (its
// fade-out) and the state stack ends with the front-end menu and no play state; the second
// retries: the level is faded in again and played in the same play state, no longer ended.
TEST(PackResult, TheResultMenusButtonsLeadBackToTheMenuOrIntoTheLevelAgain) {
    struct Case {
        const char* button;
        s32 chosen;
        bool to_menu;
    } cases[] = {{"quit", QUIT, true}, {"retry", RETRY, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        cvtest::TempDir dir;
        const cvtest::RunResult r = play_driven(dir.file("userdata"), [&](Driver& d) {
            end_and_tap(d, c.button, [&](Driver& dd) {
                const std::vector<std::string> s = states();
                if (c.to_menu) return holds(s, kMenuState) && !holds(s, kPlayState);
                return dd.mode() == PLAYING && dd.world() && !ref<GameWorld>(dd.world()).levelEnded;
            });
        });
        ASSERT_EQ(r.status, 0) << r.err;
        std::string lines;  // what the child printed of the level's end
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            for (const char* tag :
                 {"[play] ", "[ended] ", "[result] ", "[overlay] ", "[menu] ", "[tapped] ", "[after] "})
                if (line.rfind(tag, 0) == 0) lines += line + "\n";
        std::printf("%s", lines.c_str());
        EXPECT_NE(lines.find("[ended] 1\n"), std::string::npos) << lines;
        EXPECT_EQ(printed(lines, "result", 0), RESULT) << lines;
        EXPECT_NE(lines.find("[overlay] made\n"), std::string::npos) << lines;
        EXPECT_EQ(printed(lines, "menu", 0), RESULT_MENU) << lines;
        EXPECT_GT(printed(lines, "menu", 1), 0) << "the overlay runs for a while\n" << lines;
        EXPECT_EQ(printed(lines, "tapped", 0), c.chosen) << lines;
        EXPECT_GE(printed(lines, "after", 0), 0) << lines;
        const size_t at = lines.find("[after] ");
        ASSERT_NE(at, std::string::npos) << lines;
        const std::string after = lines.substr(at, lines.find('\n', at) - at);
        EXPECT_EQ(after.find(kMenuState) != std::string::npos, c.to_menu) << after;
        EXPECT_EQ(after.find(kPlayState) != std::string::npos, !c.to_menu) << after;
    }
}

}  // namespace
