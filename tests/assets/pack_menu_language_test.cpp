// The menu's texts in the language a player chooses, as the player sees them: German chosen on the
// options page shows on the whole page at once (its caption and its buttons as well as its rows),
// the upper-cased titles keep their umlauts upper case, and the pages after it speak German too;
// and the new-game page shows its title also once the game is won (its second layout).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "draw_log.h"
#include "level_road.h"
#include "png_file.h"
#include "tools/standin_menu.h"
#include "xvfb.h"

namespace {

namespace sm = standin_menu;
using namespace drawlogtest;

constexpr int W = 1280, H = 720, FRAME_MS = 16;

// A button of the pack's menu in the window's pixels, "x:y".
std::string button(const char16_t* layout, const char16_t* name) {
    for (const sm::Page& p : sm::pages())
        for (const sm::Button& b : p.buttons)
            if (p.layout == standin_assets::narrow(layout) && std::u16string(b.name) == name)
                return std::to_string(int(b.ax * W)) + ":" + std::to_string(int(b.ay * H));
    ADD_FAILURE() << "no such button";
    return "0:0";
}
// The language row's right arrow in the window's pixels, its page shown (layout units of 720 / 320
// pixels).
std::string language_arrow() {
    const float unit = H / 320.0f;
    const sm::UnitPoint p = sm::option_row_point(OptionPanelNames::kLanguage, sm::kRowRightArrowStart,
                                                 sm::kRowRightArrowEnd, W / unit);
    return std::to_string(int(p.x * unit)) + ":" + std::to_string(int(p.y * unit));
}

// In a window: the splash's tap, Options, the drag to the language's page of the options, the
// language arrow twice (English, French, German), then the page's Back, Play, the first slot and
// Play, which leads an empty slot to the new game's choices. The frames looked at come before the
// next tap, when the page has come to rest.
TEST(PackMenuLanguage, GermanChosenOnTheOptionsPageShowsOnEveryPageAtOnceWithItsUmlautsUpperCased) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1400x800x24")) << "Xvfb did not start";
    using namespace MenuNames;
    // The frames looked at, a screenshot's period apart (the periodic screenshots fall on its
    // multiples): the options page, the slots, the choices; each tap comes after the page before
    // has come to rest.
    constexpr int SHOT_EVERY = 600, OPTIONS_SEEN = 3 * SHOT_EVERY, SLOTS_SEEN = 4 * SHOT_EVERY,
                  CHOICES_SEEN = 5 * SHOT_EVERY, END = CHOICES_SEEN + 1;
    // The drag comes once the page has opened, the arrows once it has turned the page.
    constexpr int OPTIONS = 900, TURN = OPTIONS + 200, FIRST_ARROW = TURN + 200,
                  SECOND_ARROW = FIRST_ARROW + 150, BACK = OPTIONS_SEEN + 10, PLAY = BACK + 250,
                  SLOT = SLOTS_SEEN + 10, SLOT_PLAY = SLOT + 50;
    cvtest::TempDir dir;
    const std::string log = dir.file("draw.log");
    const std::string clicks =
        "20:640:360," + std::to_string(OPTIONS) + ":" + button(kMainMenuLayout, kMainOptions) + "," +
        std::to_string(FIRST_ARROW) + ":" + language_arrow() + "," + std::to_string(SECOND_ARROW) + ":" +
        language_arrow() + "," + std::to_string(BACK) + ":" + button(kOptionsLayout, kOptionsBack) + "," +
        std::to_string(PLAY) + ":" + button(kMainMenuLayout, kMainPlay) + "," + std::to_string(SLOT) + ":" +
        button(kSlotsLayout, kSlot0) + "," + std::to_string(SLOT_PLAY) + ":" +
        button(kSlotsLayout, kSlotPlay);
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(END),
        "CV_FRAME_MS=" + std::to_string(FRAME_MS),
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        "CV_DEVICE=cvpc",
        "CV_CLICKS=" + clicks,
        "CV_DRAGS=" +
            packtest::page_turns(TURN, sm::option_row_box(OptionPanelNames::kLanguage, 0).page, W, H),
        "CV_DRAW_LOG=" + log,
        "DISPLAY=" + xvfb.display(),
        "CV_WINDOW=1",
        "SDL_VIDEODRIVER=x11",
        "CV_WIDTH=" + std::to_string(W),
        "CV_HEIGHT=" + std::to_string(H),
        "CV_SHOT_EVERY=" + std::to_string(SHOT_EVERY),
        "CV_SHOT_FROM=" + std::to_string(OPTIONS_SEEN),
        "CV_SHOT_DIR=" + dir.path(),
    };
    const cvtest::RunResult r = packtest::run_scripted(env, 300, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Drawn> all = read_log(log);
    ASSERT_FALSE(all.empty()) << "no draw log";

    struct Seen {
        int frame;
        const char* page;
        std::vector<std::string> shown, not_shown;
    };
    const Seen seen[] = {
        // The caption, the buttons and a row of the page on which the language was chosen.
        {OPTIONS_SEEN,
         "options",
         {"OPTIONEN", "Zur\u00fcck", "\u00dcbernehmen", "Sprache", "Deutsch"},
         {"OPTIONS", "Back", "Apply"}},
        // The slots' title upper-cased with its umlaut.
        {SLOTS_SEEN,
         "slots",
         {"SPIELST\u00c4NDE", "Platz 1", "L\u00f6schen"},
         {"SPIELST\u00e4NDE", "SAVED GAMES"}},
        {CHOICES_SEEN, "choices", {"NEUES SPIEL", "Leicht", "Starten"}, {"NEW GAME"}},
    };
    mkdir(CV_ARTEFACT_DIR, 0755);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.page);
        const std::vector<Drawn> f = of_frame(all, s.frame);
        for (const std::string& t : s.shown) EXPECT_TRUE(shows(f, t)) << t << ":" << texts(f);
        for (const std::string& t : s.not_shown) EXPECT_FALSE(shows(f, t)) << t << ":" << texts(f);
        // The frame as the player saw it, kept to be looked at.
        char name[32];
        std::snprintf(name, sizeof name, "/f%05d.ppm", s.frame);
        const std::string ppm = cvtest::read_text(dir.path() + name);
        ASSERT_FALSE(ppm.empty()) << "no screenshot of frame " << s.frame;
        const size_t header = ppm.find("255\n");
        ASSERT_NE(header, std::string::npos);
        const std::string rgb = ppm.substr(header + 4);
        ASSERT_EQ(rgb.size(), size_t(3 * W * H));
        // The title's box (the top quarter of the window) holds the caption's white letters.
        int white = 0;
        for (int y = int(sm::kTitleTop * H); y < int(sm::kTitleBottom * H); y++)
            for (int x = 0; x < W; x++) {
                const unsigned char* p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * W + x);
                white += p[0] > 235 && p[1] > 235 && p[2] > 235;
            }
        EXPECT_GT(white, 2000) << "the caption drawn in the title's box";
        std::ofstream(std::string(CV_ARTEFACT_DIR) + "/menu_german_" + s.page + ".png")
            << pngfile::of_rgb(W, H, rgb);
    }
}

// Once the game is won the new-game page is the choices' second layout: a player starting a new
// game then sees the page's title as before.
TEST(PackMenuLanguage, TheNewGamePageHasItsTitleAlsoOnceTheGameIsWon) {
    using namespace levelplay;
    using namespace levelroad;
    cvtest::TempDir dir;
    const std::string log = dir.file("draw.log");
    const cvtest::RunResult r = play_driven(
        dir.file("userdata"),
        [](Driver& d) {
            Menu m{d, ""};
            if (!m.to_main())
                return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
            // The game won, and its notice seen, in the profile the menu has loaded.
            const u32 store = lo32(f_001bb50c(0, 0, 0, 0, g_sp0));
            f_001bd028(store, 0, 0, 0, g_sp0);
            f_001bd398(store, 0, 0, 0, g_sp0);
            std::printf("[page] %d\n", m.open_slot0());
            m.frames(300);
            const u32 page = ref<SharedPtr>(front_end() + FrontEnd::CurrentLayout).obj;
            std::printf("[layout] %s\n", page ? narrow(page + offsetof(UiLayout, name)).c_str() : "none");
            std::printf("[seen] %u\n", unsigned(g_frame_counter));
            m.frames(200);  // (the draw log writes the frame out behind these)
        },
        {{"CV_DEVICE", "cvpc"}, {"CV_DRAW_LOG", log}});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("[page] " + std::to_string(PAGE_CHOICES) + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(line_of(r.out, "layout"), standin_assets::narrow(MenuNames::kChoicesLayoutStory)) << r.out;
    unsigned frame = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "seen").c_str(), "%u", &frame), 1) << r.out;
    // Drawn whole: a text faded out is drawn too, with no alpha.
    const auto opaque = [](const std::vector<Drawn>& frame, const std::string& text) {
        for (const Drawn& d : frame)
            if (d.kind == "text" && d.text == text && (d.colour >> 24) == 0xFF) return true;
        return false;
    };
    const std::vector<Drawn> f = of_frame(read_log(log), int(frame));
    EXPECT_TRUE(opaque(f, "NEW GAME")) << texts(f);
    EXPECT_TRUE(opaque(f, "Start")) << texts(f);
}

}  // namespace
