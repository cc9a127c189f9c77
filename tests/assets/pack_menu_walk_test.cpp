// The stand-in pack's menus walked as a graph by a person in a window under Xvfb, at three window
// sizes (two 16:9, one 4:3): every input is an SDL event (mouse buttons at the buttons' places,
// held 0, 10, 30 or 120 milliseconds, and the back keys) taken by the frame loop's own dispatch,
// in-process frame by frame in a child. From every page each button and the back key are pressed,
// and the page they lead to must be live: drawn with its buttons where its layout puts them, and
// answering the next press. The front end's pages, then the pause menu with its settings, and the
// slots page with a slot in use, which continues the stored game. The child reads the game only to
// know when a page is open and to print what happened.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/screens/front_end_layout.h"
#include "level_road.h"
#include "person_input.h"

namespace {

using namespace levelroad;
using namespace personinput;
using namespace MenuNames;

constexpr s32 PAGE_OPTIONS = 20;
// The phase of a page that takes presses (opened, not moving).
constexpr s32 PHASE_OPEN = 2;

// Where the child keeps its screenshots, and the window's size (set before the child starts).
std::string g_dir;
Size g_size{0, 0};
// The screenshot of the frame just drawn, kept as an artefact, once per tag.
void keep_shot(const std::string& tag) {
    static std::vector<std::string> taken;
    for (const std::string& t : taken)
        if (t == tag) return;
    taken.push_back(tag);
    shot(g_dir, "pack_menu_walk", tag, g_size);
}

s32 menu_phase() {
    const u32 s = front_end();
    return s ? ref<s32>(s + FrontEnd::Phase) : -1;
}

const standin_menu::Button* button_of(const std::string& layout, const char16_t* name) {
    static const std::vector<standin_menu::Page> all = standin_menu::pages();
    for (const standin_menu::Page& p : all)
        for (const standin_menu::Button& b : p.buttons)
            if (p.layout == layout && std::u16string(b.name) == name) return &b;
    return nullptr;
}

// Whether a pixel of the frame just drawn (rows from the bottom up) is one of the button looks.
bool button_look(const std::vector<uint8_t>& rgb, int x, int y) {
    const uint8_t* p = rgb.data() + 3 * (size_t(g_h - 1 - y) * size_t(g_w) + size_t(x));
    for (uint32_t argb : {standin_menu::kButton, standin_menu::kButtonSelected, standin_menu::kButtonPressed})
        if (std::abs(p[0] - int(argb >> 16 & 0xFF)) <= 8 && std::abs(p[1] - int(argb >> 8 & 0xFF)) <= 8 &&
            std::abs(p[2] - int(argb & 0xFF)) <= 8)
            return true;
    return false;
}

// The menu walked in menu frames.
struct Walk {
    Driver& d;
    std::string trail;  // every step and the page it reached, for the failure messages

    // The button's place in the window's pixels (the display's, over the window's scale).
    static void place(const standin_menu::Button& b, int* x, int* y) {
        *x = int(b.ax * float(g_w) / g_sx), *y = int(b.ay * float(g_h) / g_sy);
    }
    // A press held `ms` milliseconds of menu frames at the button: 0 puts the press and the release
    // in one frame.
    void press(const standin_menu::Button& b, int ms) {
        int x = 0, y = 0;
        place(b, &x, &y);
        button(x, y, true);
        for (int held = 0; held < ms; held += int(MENU_FRAME_US / 1000)) menu_frame(d);
        button(x, y, false);
        menu_frame(d);
    }
    void key_press(SDL_Scancode code) {
        key(code, true);
        menu_frame(d);
        key(code, false);
        menu_frame(d);
    }
    // Frames until the page is open (or, for `open` false, until it is the current page).
    bool reach(s32 page, int limit = 1500) {
        for (int i = 0; i < limit; i++) {
            if (menu_page() == page && menu_phase() == PHASE_OPEN) return true;
            menu_frame(d);
        }
        return false;
    }
    // What is drawn shows every button of the page's layout where the layout puts it (a button's
    // look near its lower left corner, clear of its texts).
    bool drawn(const std::string& layout) {
        const std::vector<uint8_t> rgb = frame_pixels();
        const float unit = asf(lo32(f_0021b320(fbits(1.0f), 0, 0, 0, g_sp0)));
        for (const standin_menu::Page& p : standin_menu::pages()) {
            if (p.layout != layout) continue;
            for (const standin_menu::Button& b : p.buttons) {
                const int x = int(b.ax * float(g_w) - 0.9f * standin_menu::half_width(b) * unit),
                          y = int(b.ay * float(g_h) + 0.75f * standin_menu::kButtonHalfHeight * unit);
                if (!button_look(rgb, x, y)) {
                    const uint8_t* px = rgb.data() + 3 * (size_t(g_h - 1 - y) * size_t(g_w) + size_t(x));
                    char seen[64];
                    std::snprintf(seen, sizeof seen, " at %d,%d: %02x%02x%02x", x, y, px[0], px[1], px[2]);
                    trail += " [" + standin_assets::narrow(b.name) + " not drawn" + seen + "]";
                    return false;
                }
            }
        }
        return true;
    }
    // The open page drawn within a few frames (a slot's panel fills in its texts as it opens).
    bool shows(const std::string& layout) {
        const std::string before = trail;
        for (int i = 0; i < 30; i++, menu_frame(d)) {
            trail = before;
            if (drawn(layout)) return true;
        }
        return false;
    }
    // A step: the button pressed for `ms`, then the page it leads to open and drawn.
    bool step(const std::string& layout, const char16_t* name, int ms, s32 to, const std::string& to_layout) {
        const standin_menu::Button* b = button_of(layout, name);
        if (!b) return note(layout, name, "no such button", false);
        press(*b, ms);
        const bool ok = reach(to) && shows(to_layout);
        if (ok) keep_shot(to_layout);
        return note(layout, name, std::to_string(ms) + " ms -> " + std::to_string(menu_page()), ok);
    }
    bool back(SDL_Scancode code, s32 to, const std::string& to_layout) {
        key_press(code);
        const bool ok = reach(to) && shows(to_layout);
        return note(SDL_GetScancodeName(code), u"", "-> " + std::to_string(menu_page()), ok);
    }
    bool note(const std::string& where, const char16_t* name, const std::string& what, bool ok) {
        trail += "\n  " + where + " " + standin_assets::narrow(name) + " " + what + (ok ? "" : " FAILED");
        return ok;
    }
};

// The front end's pages: from the main menu to the slots, the choices of a new game and the
// options, each button and each back key, with presses of every length and the first press of a
// page right as it opens.
void walk_front_end(Driver& d) {
    Walk w{d, ""};
    const std::string main = standin_assets::narrow(kMainMenuLayout),
                      slots = standin_assets::narrow(kSlotsLayout),
                      choices = standin_assets::narrow(kChoicesLayout),
                      options = standin_assets::narrow(kOptionsLayout);
    // The splash's waiting panel takes a click away from the buttons.
    menu_click_until(
        d, 0.25f, 0.25f, [] { return menu_page() == PAGE_MAIN; }, 200);
    bool ok = w.reach(PAGE_MAIN) && w.shows(main);
    ok = ok && w.step(main, kMainPlay, 0, PAGE_SLOTS, slots);
    ok = ok && w.step(slots, kSlotBack, 10, PAGE_MAIN, main);
    ok = ok && w.step(main, kMainPlay, 30, PAGE_SLOTS, slots);
    ok = ok && w.back(SDL_SCANCODE_ESCAPE, PAGE_MAIN, main);
    ok = ok && w.step(main, kMainPlay, 120, PAGE_SLOTS, slots);
    // A slot chosen stays on the slots page, then its play leads to the choices (the slot is empty).
    ok = ok && w.step(slots, kSlot0, 0, PAGE_SLOTS, slots);
    ok = ok && w.step(slots, kSlotPlay, 30, PAGE_CHOICES, choices);
    ok = ok && w.step(choices, kChoice1, 10, PAGE_CHOICES, choices);
    ok = ok && w.step(choices, kChoiceBack, 0, PAGE_SLOTS, slots);
    ok = ok && w.step(slots, kSlotPlay, 120, PAGE_CHOICES, choices);
    ok = ok && w.back(SDL_SCANCODE_BACKSPACE, PAGE_SLOTS, slots);
    ok = ok && w.step(slots, kSlotPlay, 0, PAGE_CHOICES, choices);
    ok = ok && w.step(choices, kChoiceBack, 120, PAGE_SLOTS, slots);
    ok = ok && w.back(SDL_SCANCODE_Q, PAGE_MAIN, main);
    // The options: back, apply and the back key each lead back to the main menu.
    ok = ok && w.step(main, kMainOptions, 10, PAGE_OPTIONS, options);
    ok = ok && w.step(options, kOptionsBack, 30, PAGE_MAIN, main);
    ok = ok && w.step(main, kMainOptions, 0, PAGE_OPTIONS, options);
    ok = ok && w.step(options, kOptionsApply, 120, PAGE_MAIN, main);
    ok = ok && w.step(main, kMainOptions, 30, PAGE_OPTIONS, options);
    ok = ok && w.back(SDL_SCANCODE_ESCAPE, PAGE_MAIN, main);
    std::printf("[walk]%s\n[walked] %d\n", w.trail.c_str(), ok ? 1 : 0);
}

// A HUD button clicked where the HUD's layout puts it (pressed and released in one frame).
void hud_click(Driver& d, const standin_hud::Button& b) {
    const Display s = display();
    const int x = int(b.ax * float(s.w) / g_sx), y = int(b.ay * float(s.h) / g_sy);
    button(x, y, true);
    button(x, y, false);
    frame(d);
}
standin_hud::Button settings_button(const char16_t* name) {
    for (const standin_hud::Button& b : standin_hud::settings_buttons())
        if (std::u16string(b.name) == name) return b;
    return {name, "", "", -1, -1};
}

// The menus of a level: the pause menu opened by the back key, its settings (back, apply and the
// back key each return to the pause menu, which then answers again), resume, the back key closing
// the pause menu; then the checkpoint stores the game and the pause menu's quit leads to the
// main menu, whose slots page shows the slot in use and continues it.
void walk_in_play(Driver& d) {
    std::string trail;
    const auto wait_mode = [&](s32 mode, const char* what) {
        const u32 world = d.world();
        for (int i = 0; i < 4000 && controller_mode(world) != mode; i++) frame(d);
        frames(d, 100);
        const bool ok = controller_mode(world) == mode;
        trail += std::string("\n  ") + what + " -> mode " + std::to_string(controller_mode(world)) +
                 (ok ? "" : " FAILED");
        return ok;
    };
    const auto popup_open = [&](bool open, const char* what) {
        const InGameController& k = ref<InGameController>(controller_of(d.world()));
        for (int i = 0; i < 4000 && (k.popupState == 2) != open; i++) frame(d);
        frames(d, 50);
        const bool ok = (k.popupState == 2) == open;
        trail +=
            std::string("\n  ") + what + " -> popup " + std::to_string(k.popupState) + (ok ? "" : " FAILED");
        return ok;
    };
    const auto pause_key = [&] { press(d, SDL_SCANCODE_ESCAPE); };
    const s32 choices = open_slot0_in_window(d);
    const s32 started = start_new_game_in_window(d);
    trail += "\n  new game -> " + std::to_string(choices) + " " + std::to_string(started);
    bool ok = choices == PAGE_CHOICES && started == PAGE_NEW_GAME && into_play(d);
    const u32 world = d.world();
    pause_key();
    ok = ok && wait_mode(ControllerMode::Pause, "Escape");
    keep_shot("pause");
    for (int round = 0; ok && round < 3; round++) {
        hud_click(d, hud_button(hud::kSettingsButton));
        ok = ok && wait_mode(ControllerMode::Settings, "Settings") && popup_open(true, "settings open");
        keep_shot("settings");
        if (round == 0) hud_click(d, settings_button(hud::kPopupBackButton));
        if (round == 1) hud_click(d, settings_button(hud::kSettingsApplyButton));
        if (round == 2) pause_key();
        ok = ok && wait_mode(ControllerMode::Pause, round == 0 ? "Back" : round == 1 ? "Apply" : "Escape");
    }
    hud_click(d, hud_button(hud::kResumeButton));
    ok = ok && wait_mode(ControllerMode::Play, "Resume");
    pause_key();
    ok = ok && wait_mode(ControllerMode::Pause, "Escape");
    pause_key();
    ok = ok && wait_mode(ControllerMode::Play, "Escape");

    // Down the hall into the checkpoint's zone, then the pause menu's quit and its question's yes.
    key(SDL_SCANCODE_W, true);
    for (int i = 0; i < 40000 && checkpoint_of(world) != sl::CHECKPOINT; i++) frame(d);
    key(SDL_SCANCODE_W, false);
    trail += "\n  checkpoint " + checkpoint_of(world);
    pause_key();
    ok = ok && wait_mode(ControllerMode::Pause, "Escape");
    hud_click(d, hud_button(hud::kQuitButton));
    frames(d, 600);
    hud_click(d, hud_button(overlay::kYesButton));
    const bool back = menu_click_until(
        d, 0.5f, 0.2f, [] { return menu_page() == PAGE_MAIN && !played_world(); }, 500, 20000);
    trail += std::string("\n  quit -> ") + (back ? "main menu" : "FAILED");
    ok = ok && back;

    // The slots page with the slot in use: its play continues the stored game.
    Walk w{d, ""};
    const std::string main = standin_assets::narrow(kMainMenuLayout),
                      slots = standin_assets::narrow(kSlotsLayout);
    ok = ok && w.reach(PAGE_MAIN) && w.step(main, kMainPlay, 30, PAGE_SLOTS, slots);
    ok = ok && w.step(slots, kSlot0, 10, PAGE_SLOTS, slots);
    const standin_menu::Button* play = button_of(slots, kSlotPlay);
    if (play) w.press(*play, 120);
    bool continued = false;
    for (int i = 0; i < 3000 && !continued; i++, menu_frame(d)) continued = menu_page() == PAGE_CONTINUE;
    trail += w.trail + "\n  slot in use -> " + (continued ? "continued" : "FAILED");
    ok = ok && continued && into_play(d) && checkpoint_of(d.world()) == sl::CHECKPOINT;
    std::printf("[walk]%s\n[walked] %d\n", trail.c_str(), ok ? 1 : 0);
    close_window();
}

struct PackMenuWalk : ::testing::TestWithParam<Size> {
    cvtest::Xvfb xvfb;
    cvtest::TempDir dir;
    Size size = GetParam();
    void SetUp() override {
        if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(xvfb.start("1920x1080x24"));
    }
    void walk(void (*drive)(Driver&), const levelplay::Env& env) {
        g_dir = dir.path();
        g_size = size;
        const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), size, drive, env);
        const size_t at = r.out.find("[walk]");
        std::printf("%s\n", at == std::string::npos ? r.out.c_str() : r.out.substr(at).c_str());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("[walked] 1"), std::string::npos)
            << r.out.substr(at == std::string::npos ? 0 : at);
    }
};

// The front end: every button of the main menu's Play and Options, of the slots page, of the
// choices of a new game and of the options page, and each back key (Escape, Backspace, Q) where a
// Back button is shown, leads to a page that is drawn and answers the next press, whether the
// press is held 0, 10, 30 or 120 milliseconds and whether it comes right as the page opens.
TEST_P(PackMenuWalk, EveryFrontEndButtonAndBackKeyLeadsToALivePage) {
    walk(walk_front_end, {{"CV_DEVICE", kFrontEndDevice}});
}

// In a level: the pause menu and its settings answer every button and the back key, and a slot in
// use continues from the slots page.
TEST_P(PackMenuWalk, ThePauseMenuItsSettingsAndASlotInUseAnswerEveryButton) {
    walk(walk_in_play, {{"CV_DEVICE", kFrontEndDevice}});
}

std::string size_name(const ::testing::TestParamInfo<Size>& i) {
    return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
}
INSTANTIATE_TEST_SUITE_P(Window, PackMenuWalk,
                         ::testing::Values(Size{1280, 720}, Size{960, 540}, Size{1024, 768}), size_name);

}  // namespace
