// The pause menu of the played level as the player reaches it: with the back key (the front end's
// Escape, the platform's key code 4 with the back keys' extra value), which goes through the
// keyboard module and the application's key handler to the in-game controller; and with taps on
// the HUD's buttons where the pack's HUD layout puts them, through the play state's input entry to
// the HUD's widgets, whose named events the controller acts on, and on the buttons of the question
// its prompt shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "game/controls/ingame/ingame_layout.h"
#include "game/screens/front_end_layout.h"
#include "game/shell/state_types.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "level_play.h"
#include "pack_files.h"
#include "tools/standin_hud.h"

extern u32 vt_FrontEndMenuState[];

using namespace levelplay;

extern FILE* glogf;  // the GL call log

namespace {

namespace sh = standin_hud;

constexpr int KEY_BACK = 4, BACK_EXTRA = 1;
// Frames after a tap: a button reports its click once it has been held for its minimum press
// time, which the driven frames' clock (a millisecond or so a frame here) reaches in a few
// hundred frames; then the panels it moves.
constexpr int TAP_FRAMES = 400;

u32 controller_of(u32 world) {
    const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
    return player ? lo32(f_0017c790(player, 0, 0, 0, g_sp0)) : 0;
}
s32 controller_mode(u32 world) {
    const u32 c = controller_of(world);
    return c ? ref<InGameController>(c).mode : -1;
}

// The back key scripted at the driver's next frame, as CV_KEYS gives it (down, then up two
// frames later), and 30 frames more.
void press_back(Driver& d) {
    const std::string key = std::to_string(d.frame + 1) + ":" + std::to_string(KEY_BACK) + ":" +
                            std::to_string(BACK_EXTRA);
    setenv("CV_KEYS", key.c_str(), 1);
    d.steps(30);
    levelplay::end_script("CV_KEYS");
}

// The play state's display in pixels, where the scripted taps land.
struct Display {
    int w, h;
};
Display display() {
    const u32 play = play_state();
    return {s32(ref<u32>(play + 4)), s32(ref<u32>(play + 8))};
}

// A tap at the pixel (x, y) in the driver's next frame, then the frames it takes.
void tap_at(Driver& d, int x, int y) {
    setenv("CV_CLICKS", (std::to_string(d.frame + 1) + ":" + std::to_string(x) + ":" + std::to_string(y)).c_str(), 1);
    d.steps(TAP_FRAMES);
    levelplay::end_script("CV_CLICKS");
}
// A tap on a button of the pack's HUD, offset by (dx, dy) layout units from its centre (a layout
// unit is the display's pixel over the screen scale the HUD is laid out in).
void tap(Driver& d, const sh::Button& b, float dx = 0, float dy = 0) {
    const Display s = display();
    const float scale = asf(lo32(f_00206910(0, 0, 0, 0, g_sp0)));
    tap_at(d, int(b.ax * float(s.w) + dx * scale), int(b.ay * float(s.h) + dy * scale));
}
sh::Button hud_button(const char16_t* name) {
    for (const sh::Button& b : sh::hud_buttons())
        if (std::u16string(b.name) == name) return b;
    return {name, "", "", -1, -1};
}
sh::Button question_button(const char16_t* name) {
    for (const sh::Button& b : sh::question_buttons())
        if (std::u16string(b.name) == name) return b;
    return {name, "", "", -1, -1};
}

const ScreenController& prompt_of(u32 c) {
    return ref<ScreenController>(c + offsetof(InGameController, promptController));
}

// The text the prompt's question shows, or "none".
std::string question_text(u32 world) {
    const u32 c = controller_of(world);
    const ScreenController& p = prompt_of(c);
    const u32 list = p.screen.root.ptr.obj;
    if (!list) return "none";
    const u32 e = lo32(f_0031a22c(list, gaddr(overlay::kTitleText), 0, 0, g_sp0));
    return e ? narrow(e + offsetof(UiTextElement, text)) : "none";
}

// Frames until the question has come in (the pause menu's panel leaves first, then the question
// enters), as a player waits to read it; false when it did not within `limit` frames.
bool question_shown(Driver& d, u32 c, int limit = 3000) {
    const u32 prompt = c + offsetof(InGameController, promptController);
    for (int i = 0; i < limit; i++) {
        if (prompt_of(c).kind != 0 && !(lo32(f_001d3b48(prompt, 0, 0, 0, g_sp0)) & 0xFF)) return true;
        d.step();
    }
    return false;
}

// The front-end menu state on the state stack, or 0.
u32 front_end() {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
    for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
        if (const u32 state = ref<SharedPtr>(a).obj; state && ref<u32>(state) == gaddr(vt_FrontEndMenuState))
            return state;
    return 0;
}
// The front-end menu's main page.
constexpr s32 PAGE_MAIN = 7;
s32 menu_page() {
    const u32 s = front_end();
    return s ? ref<s32>(s + FrontEnd::Page) : -1;
}

}  // namespace

// In play the back key opens the pause menu; in the pause menu it resumes play.
TEST(PackPauseMenu, TheBackKeyOpensThePauseMenuAndClosesItAgain) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return (void)std::printf("[stopped] no level\n");
        const u32 world = d.world();
        std::printf("[playing] %d\n", controller_mode(world));
        press_back(d);
        std::printf("[back] %d\n", controller_mode(world));
        press_back(d);
        std::printf("[back again] %d\n", controller_mode(world));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("[playing] " + std::to_string(ControllerMode::Play) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[back] " + std::to_string(ControllerMode::Pause) + "\n"), std::string::npos)
        << "the back key opens the pause menu\n"
        << r.out;
    EXPECT_NE(r.out.find("[back again] " + std::to_string(ControllerMode::Play) + "\n"), std::string::npos)
        << "the back key in the pause menu resumes play\n"
        << r.out;
}

// The HUD's buttons answer inside their rectangles and not beside them: the menu button opens the
// weapon panel, whose pause button opens the pause menu (the world's clock holds while it is
// open), whose resume returns to play. The pause menu's buttons answer only while it is open.
TEST(PackPauseMenu, TheHudsButtonsAnswerAtTheirRectangles) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return (void)std::printf("[stopped] no level\n");
        const u32 world = d.world();
        const float hw = sh::kButtonHalfWidth, hh = sh::kButtonHalfHeight;
        // Each button's touch rectangle as its widget resolves it, in layout units, against the
        // one the pack's description gives (the resolved corners are whole units).
        const Display screen = display();
        const float scale = asf(lo32(f_00206910(0, 0, 0, 0, g_sp0)));
        const float wu = float(screen.w) / scale, hu = float(screen.h) / scale;
        for (const sh::Button& b : sh::hud_buttons()) {
            const u32 w = controller_hud_widget(controller_of(world), b.name, g_sp0);
            float r[4] = {0, 0, 0, 0};
            if (w) f_000db62c(gaddr(r), w, 0, 0, g_sp0);
            const float x = b.ax * wu - hw, y = b.ay * hu - hh;
            const bool placed = w && std::fabs(r[0] - x) <= 1.5f && std::fabs(r[1] - y) <= 1.5f &&
                                std::fabs(r[2] - 2 * hw) <= 1.5f && std::fabs(r[3] - 2 * hh) <= 1.5f;
            std::printf("[rect] %s %s %.1f %.1f %.1f %.1f\n", b.label.c_str(), placed ? "placed" : "misplaced", r[0],
                        r[1], r[2], r[3]);
        }
        struct Step {
            const char* what;
            const char16_t* button;
            float dx, dy;
        } steps[] = {
            {"quit in play", hud::kQuitButton, 0, 0},
            {"beside menu", hud::kMenuButton, hw + 12, 0},
            {"below menu", hud::kMenuButton, 0, hh + 30},
            {"menu corner", hud::kMenuButton, hw - 4, -(hh - 4)},
            {"beside pause", hud::kWeaponPauseButton, hw + 12, 0},
            {"pause", hud::kWeaponPauseButton, -(hw - 4), hh - 4},
            {"beside resume", hud::kResumeButton, -(hw + 12), 0},
            {"resume", hud::kResumeButton, 0, 0},
        };
        // After each tap: the mode, and whether the world's clock runs over the next frames.
        for (const Step& s : steps) {
            tap(d, hud_button(s.button), s.dx, s.dy);
            const s32 clock = ref<GameWorld>(world).elapsedTime;
            d.steps(30);
            std::printf("[%s] %d %s\n", s.what, controller_mode(world),
                        ref<GameWorld>(world).elapsedTime == clock ? "held" : "ran");
        }
    });
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    for (const sh::Button& b : sh::hud_buttons())
        EXPECT_NE(r.out.find("[rect] " + b.label + " placed "), std::string::npos) << b.label << "\n" << r.out;
    using M = std::string;
    const M play = std::to_string(ControllerMode::Play), weapons = std::to_string(ControllerMode::WeaponSelect),
            pause = std::to_string(ControllerMode::Pause);
    for (const M& line : {"[quit in play] " + play + " ran", "[beside menu] " + play + " ran", "[below menu] " + play + " ran",
                          "[menu corner] " + weapons + " ran", "[beside pause] " + weapons + " ran",
                          "[pause] " + pause + " held", "[beside resume] " + pause + " held",
                          "[resume] " + play + " ran"})
        EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
}

// The pause menu's quit asks its question; no returns to the pause menu, and yes after a second
// quit leaves the level for the front-end menu: the level's world is gone and the profile stays
// readable.
TEST(PackPauseMenu, QuitAsksAndYesLeavesTheLevelForTheMenu) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const cvtest::RunResult r = play_driven(data, [](Driver& d) {
        if (!d.into_play()) return (void)std::printf("[stopped] no level\n");
        const u32 world = d.world();
        const u32 c = controller_of(world);
        const Display screen = display();
        tap(d, hud_button(hud::kMenuButton));
        tap(d, hud_button(hud::kWeaponPauseButton));
        std::printf("[pause] %d\n", controller_mode(world));
        tap(d, hud_button(hud::kQuitButton));
        const bool shown = question_shown(d, c);
        std::printf("[quit] %d kind=%d shown=%d text=%s\n", controller_mode(world), prompt_of(c).kind, shown,
                    question_text(world).c_str());
        tap(d, question_button(overlay::kNoButton));
        // The answer waits for the question to leave before the mode goes on.
        for (int i = 0; i < 3000 && controller_mode(world) == ControllerMode::Prompt; i++) d.step();
        std::printf("[no] %d kind=%d\n", controller_mode(world), prompt_of(c).kind);
        tap(d, hud_button(hud::kQuitButton));
        std::printf("[quit again] %d shown=%d\n", controller_mode(world), question_shown(d, c));
        tap(d, question_button(overlay::kYesButton));
        for (int i = 0; i < 20000 && !(menu_page() == PAGE_MAIN && !played_world()); i++) {
            // The menu's start panels wait for a tap, as at the program's start.
            if (i % 500 == 499) tap_at(d, screen.w / 2, screen.h / 5);
            d.step();
        }
        std::printf("[left] page=%d world=%s\n", menu_page(), played_world() ? "kept" : "gone");
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[pause] " + std::to_string(ControllerMode::Pause) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[quit] " + std::to_string(ControllerMode::ConfirmC) + " kind=2 shown=1 text=Quit to the menu?\n"),
              std::string::npos)
        << "the quit asks its question\n"
        << r.out;
    EXPECT_NE(r.out.find("[no] " + std::to_string(ControllerMode::Pause) + " kind=0\n"), std::string::npos)
        << "no closes the question and returns to the pause menu\n"
        << r.out;
    EXPECT_NE(r.out.find("[quit again] " + std::to_string(ControllerMode::ConfirmC) + " shown=1\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[left] page=" + std::to_string(PAGE_MAIN) + " world=gone\n"), std::string::npos)
        << "yes leaves the level for the menu's main page\n"
        << r.out;
    // The profile the level leaves is read again by the next start as it was stored.
    const std::string profile = cvtest::read_text(data + "/files/profile.sav");
    EXPECT_FALSE(profile.empty());
    const cvtest::RunResult again = play_driven(data, [](Driver& d) { std::printf("[again] %d\n", d.into_play()); });
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("[again] 1\n"), std::string::npos) << again.out;
    EXPECT_EQ(again.err.find("[SAVE] damaged"), std::string::npos) << again.err;
    EXPECT_EQ(cvtest::read_text(data + "/files/profile.sav").empty(), false);
}

namespace {

// The index counts of a frame's indexed draws, in order: a drawn button is its area (6 indices,
// drawn together with the quads before it when they share the renderer's state), then its label's
// quads (6 a character).
std::vector<int> draws_of(const std::string& frame) {
    std::vector<int> out;
    std::istringstream in(frame);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("glDrawElements(4, ", 0) == 0) out.push_back(std::stoi(line.substr(18)));
    return out;
}
bool contains_run(const std::vector<int>& all, const std::vector<int>& sub) {
    for (size_t i = 0; i + sub.size() <= all.size(); i++)
        if (std::equal(sub.begin(), sub.end(), all.begin() + long(i))) return true;
    return false;
}
std::string listed(const std::vector<int>& v) {
    std::string out;
    for (int n : v) out += " " + std::to_string(n);
    return out;
}

// Each HUD button's element as "label:shown" (its rendering enabled) for the report, after the
// length of the GL log so far (its frames drawn until then).
void report_shown(const char* what, Driver& d) {
    const u32 c = controller_of(d.world());
    std::fflush(glogf);
    // One write for the whole line: the audio thread's lines go to the same output.
    std::string line = "[" + std::string(what) + "] log=" + std::to_string(std::ftell(glogf)) +
                       " mode=" + std::to_string(controller_mode(d.world()));
    for (const sh::Button& b : sh::hud_buttons()) {
        const u32 w = controller_hud_widget(c, b.name, g_sp0);
        const u32 e = w ? ref<WidgetBase>(w).container.ptr.obj : 0;
        line += " " + b.label + ":" + std::to_string(e ? int(ref<UiElement>(e).visible) : -1);
    }
    std::printf("%s\n", line.c_str());
}

// The last frame the GL log holds with draws by the report `what`, or "".
std::string frame_at(const std::string& log, const std::string& out, const std::string& what) {
    const size_t at = out.find("[" + what + "] log=");
    if (at == std::string::npos) return "";
    const long end = std::atol(out.c_str() + at + what.size() + 7);
    const std::vector<std::string> frames = packtest::frames_of(log.substr(0, size_t(end)));
    for (size_t i = frames.size(); i-- > 0;)
        if (frames[i].find("glDrawElements(") != std::string::npos) return frames[i];
    return "";
}

}  // namespace

// What the HUD shows: the set-up hides every element of the HUD's root and play shows none of the
// HUD's buttons again, so none is drawn (they still answer taps); the pause menu's action panel
// shows its four buttons after the first (retry, restart, settings, quit), which its frames draw
// as their area and label, and leaves the menu, the weapon panel's and the resume buttons hidden.
TEST(PackPauseMenu, ThePauseMenuDrawsItsActionButtonsAndPlayShowsNone) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const cvtest::RunResult r = play_driven(data, [](Driver& d) {
        if (!d.into_play()) return (void)std::printf("[stopped] no level\n");
        d.steps(60);
        report_shown("play", d);
        tap(d, hud_button(hud::kMenuButton));
        tap(d, hud_button(hud::kWeaponPauseButton));
        d.steps(60);
        report_shown("pause", d);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    // "label:shown" of each HUD button in the layout's order (menu, pause, close, resume, retry,
    // restart, settings, quit), as the report writes them.
    auto states = [](const std::vector<int>& shown) {
        std::string out;
        size_t i = 0;
        for (const sh::Button& b : sh::hud_buttons())
            out += (i ? " " : "") + b.label + ":" + std::to_string(i < shown.size() ? shown[i] : -1), i++;
        return out;
    };
    const std::string hidden_all = states({0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_NE(r.out.find("mode=" + std::to_string(ControllerMode::Play) + " " + hidden_all + "\n"),
              std::string::npos)
        << "in play no HUD button is shown\n"
        << r.out;
    EXPECT_NE(r.out.find("mode=" + std::to_string(ControllerMode::Pause) + " " +
                         states({0, 0, 0, 0, 1, 1, 1, 1}) + "\n"),
              std::string::npos)
        << "the pause menu shows its four action buttons\n"
        << r.out;

    const std::string log = cvtest::read_text(data + ".gl.log");
    const std::string play = frame_at(log, r.out, "play"), pause = frame_at(log, r.out, "pause");
    ASSERT_FALSE(play.empty()) << r.out;
    ASSERT_FALSE(pause.empty()) << r.out;
    const std::vector<int> in_play = draws_of(play), in_pause = draws_of(pause);
    // The pause menu's four shown buttons in the layout's order: each label, then the next
    // button's area.
    std::vector<int> shown;
    for (const sh::Button& b : sh::hud_buttons()) {
        const std::u16string n(b.name);
        if (n != hud::kRetryButton && n != hud::kRestartButton && n != hud::kSettingsButton &&
            n != hud::kQuitButton)
            continue;
        if (!shown.empty()) shown.push_back(6);
        shown.push_back(int(6 * b.label.size()));
    }
    EXPECT_TRUE(contains_run(in_pause, shown))
        << "the pause menu's frame:" << listed(in_pause) << "\nwanted:" << listed(shown);
    EXPECT_FALSE(contains_run(in_play, shown)) << "the play frame:" << listed(in_play);
    // Restart's and settings' labels have sizes no other text of the play frame has.
    for (const char16_t* name : {hud::kRestartButton, hud::kSettingsButton}) {
        const int size = int(6 * hud_button(name).label.size());
        EXPECT_EQ(std::count(in_play.begin(), in_play.end(), size), 0) << size << " in" << listed(in_play);
    }
}
