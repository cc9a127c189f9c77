// Pages before play, headless with the 2D draw log: the main menu's Extras and More each open
// their page, which says what it holds under its title, and the page's Back leads back to the main
// menu, also when the menu scene's animation is damaged or missing; the choice overlay of a direct
// start marks the chosen option, and a tap moves the mark; the choices of a new game keep the
// chosen one marked when it is clicked again.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "draw_log.h"
#include "game/screens/front_end_names.h"
#include "pack_files.h"
#include "tools/standin_assets.h"
#include "tools/standin_choice_overlay.h"
#include "tools/standin_menu.h"
#include "tools/standin_ui_document.h"

namespace {

namespace sm = standin_menu;
using namespace drawlogtest;

// A button of a page as "x:y" in the run's 854 x 480 screen.
std::string tap_on(const std::string& layout, const char16_t* name) {
    for (const sm::Page& p : sm::pages())
        for (const sm::Button& b : p.buttons)
            if (p.layout == layout && std::u16string(b.name) == name)
                return std::to_string(int(b.ax * 854)) + ":" + std::to_string(int(b.ay * 480));
    ADD_FAILURE() << "no such button";
    return "0:0";
}
const sm::Page* page_of(const std::string& layout) {
    static const std::vector<sm::Page> all = sm::pages();
    for (const sm::Page& p : all)
        if (p.layout == layout) return &p;
    return nullptr;
}

constexpr int OPEN = 900, BACK = 1200, END = 1450;

// A headless run of the front end on `pack` that opens the main menu's `button` page at OPEN and
// goes back with the page's Back at BACK; its draw log.
std::vector<Drawn> open_and_go_back(const std::string& pack, const char16_t* button,
                                    const std::string& layout, cvtest::RunResult& r) {
    const std::string main = standin_assets::narrow(MenuNames::kMainMenuLayout);
    cvtest::TempDir dir;
    const std::string log = dir.file("draw.log");
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(END),
        "CV_FRAME_MS=16",
        "CV_ASSETS=" + pack,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        "CV_DEVICE=cvpc",
        "CV_GLLOG=" + dir.file("gl.log"),
        "CV_DRAW_LOG=" + log,
        "CV_CLICKS=20:400:240," + std::to_string(OPEN) + ":" + tap_on(main, button) + "," +
            std::to_string(BACK) + ":" + tap_on(layout, MenuNames::kBack),
    };
    r = packtest::run_scripted(env, 300, dir.path());
    return read_log(log);
}

// A page's title as it is drawn: in the title style's capitals.
std::string drawn_title(const sm::Page& page) {
    std::string title;
    for (char ch : page.title) title += char(std::toupper(static_cast<unsigned char>(ch)));
    return title;
}

bool shows_main_menu(const std::vector<Drawn>& frame) {
    for (const char* label : {"Play", "Options", "Extras", "More"})
        if (!shows(frame, label)) return false;
    return true;
}

TEST(PackFrontPages, ExtrasAndMoreOpenTheirPagesAndLeadBack) {
    struct Case {
        const char16_t* button;
        std::string layout;
    };
    for (const Case& c :
         {Case{MenuNames::kMainExtras, "menu_extras"}, Case{MenuNames::kMainMore, "menu_more"}}) {
        SCOPED_TRACE(c.layout);
        const sm::Page* page = page_of(c.layout);
        ASSERT_TRUE(page);
        cvtest::RunResult r;
        const std::vector<Drawn> all = open_and_go_back(CV_ASSET_PACK, c.button, c.layout, r);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Drawn> open = of_frame(all, BACK - 5), back = of_frame(all, END - 5);
        EXPECT_TRUE(shows(open, drawn_title(*page))) << texts(open);
        EXPECT_TRUE(shows(open, page->note)) << texts(open);
        EXPECT_TRUE(shows(open, "Back")) << texts(open);
        EXPECT_FALSE(shows(open, "Extras")) << "still the main menu:" << texts(open);
        EXPECT_TRUE(shows_main_menu(back)) << texts(back);
    }
}

// Without the menu scene's animation (its file damaged or missing), the menu's pages come as they
// do with it, and lead on from one to the next: the damaged file is named once.
TEST(PackFrontPages, TheMenuGoesOnWithoutItsAnimation) {
    // Where the menu's scene looks for it, as the pack stores it.
    const std::string file = standin_assets::stored_at(
        standin_assets::narrow(assetnames::kRegistryModelDirectory) + standin_menu::clip_file_name());
    const sm::Page* extras = page_of("menu_extras");
    ASSERT_TRUE(extras);
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "damaged");
        cvtest::TempDir dir;
        const std::string pack = dir.file("pack");
        std::filesystem::copy(CV_ASSET_PACK, pack, std::filesystem::copy_options::recursive);
        const std::string path = pack + "/" + file;
        if (missing) {
            ASSERT_TRUE(std::filesystem::remove(path)) << path;
        } else {
            std::vector<uint8_t> bytes = packtest::pack_file(file);
            ASSERT_GT(bytes.size(), 100u);
            bytes[100] ^= 0xFF;
            cvtest::write_bytes(path, bytes);
        }
        cvtest::RunResult r;
        const std::vector<Drawn> all = open_and_go_back(pack, MenuNames::kMainExtras, "menu_extras", r);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(shows_main_menu(of_frame(all, OPEN - 5))) << texts(of_frame(all, OPEN - 5));
        EXPECT_TRUE(shows(of_frame(all, BACK - 5), drawn_title(*extras))) << texts(of_frame(all, BACK - 5));
        EXPECT_TRUE(shows_main_menu(of_frame(all, END - 5))) << texts(of_frame(all, END - 5));
        const std::string line = "[RESOURCE] damaged_file=" + file + " reason=not-an-animation-definition\n";
        const size_t at = r.err.find(line);
        EXPECT_EQ(at != std::string::npos, !missing) << r.err;
        if (at != std::string::npos) EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "named twice";
    }
}

// The fill colour of each option of the choice overlay in a frame, left to right (0 when not drawn).
std::vector<uint32_t> option_looks(const std::vector<Drawn>& frame) {
    namespace sc = standin_choice;
    std::vector<uint32_t> out;
    for (float centre : sc::kOptionCentres) {
        const float x0 = centre * 854 / 1.5f - sc::kOptionHalfWidth,
                    y0 = sc::kOptionRow * 320 - sc::kOptionHalfHeight;
        uint32_t look = 0;
        for (const Drawn& d : frame)
            if (d.kind == "fill" && std::fabs(d.x0 - x0) < 1.5f && std::fabs(d.y0 - y0) < 1.5f &&
                d.colour >> 24 == 0xFF)
                look = d.colour;  // the last one drawn, over the shade under it
        out.push_back(look);
    }
    return out;
}

TEST(PackFrontPages, TheChoiceOverlayMarksTheChosenOption) {
    namespace sc = standin_choice;
    constexpr int SHOWN = 650, TAP = 700, END = 860;
    cvtest::TempDir dir;
    const std::string log = dir.file("draw.log");
    const std::string second =
        std::to_string(int(sc::kOptionCentres[1] * 854)) + ":" + std::to_string(int(sc::kOptionRow * 480));
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(END),
        "CV_FRAME_MS=16",
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        "CV_GLLOG=" + dir.file("gl.log"),
        "CV_DRAW_LOG=" + log,
        "CV_CLICKS=499:427:240," + std::to_string(TAP) + ":" + second,
    };
    const cvtest::RunResult r = packtest::run_scripted(env, 300, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Drawn> all = read_log(log);
    const uint32_t on = word(standin_ui::kAccent), off = word(standin_ui::kPanel);
    // The slot's stored choice (the first) is marked when the overlay opens; the tap marks the second.
    EXPECT_EQ(option_looks(of_frame(all, SHOWN)), (std::vector<uint32_t>{on, off, off}));
    EXPECT_EQ(option_looks(of_frame(all, END - 5)), (std::vector<uint32_t>{off, on, off}));
}

}  // namespace

namespace {

// Whether each choice of a new game shows its selected look in a frame, top to bottom.
std::vector<bool> choices_marked(const std::vector<Drawn>& frame) {
    std::vector<bool> out;
    for (const sm::Button& b : page_of(standin_assets::narrow(MenuNames::kChoicesLayout))->buttons) {
        if (!sm::is_choice(b)) continue;
        const float y0 = b.ay * 320 - sm::kButtonHalfHeight;
        uint32_t look = 0;
        for (const Drawn& d : frame)
            if (d.kind == "fill" && std::fabs(d.y0 - y0) < 1.5f && d.colour >> 24 == 0xFF) look = d.colour;
        out.push_back(look == word(sm::kButtonSelected));
    }
    return out;
}

}  // namespace

// The choices of a new game mark the chosen one: the slot's (the second, Normal) when the page
// opens, also after two clicks on it; a click on another moves the mark there.
TEST(PackFrontPages, TheChosenDifficultyStaysMarkedWhenItIsClickedAgain) {
    using namespace MenuNames;
    const std::string main = standin_assets::narrow(kMainMenuLayout),
                      slots = standin_assets::narrow(kSlotsLayout),
                      choices = standin_assets::narrow(kChoicesLayout);
    constexpr int PLAY = 900, SLOT = 1100, GO = 1150, AGAIN = 1350, AGAIN_TOO = 1450, OTHER = 1550,
                  END = 1660;
    cvtest::TempDir dir;
    const std::string log = dir.file("draw.log");
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",
        "CV_FRAMES=" + std::to_string(END),
        "CV_FRAME_MS=16",
        "CV_ASSETS=" CV_ASSET_PACK,
        "CV_DATA=" + dir.file("userdata"),
        "SDL_AUDIODRIVER=dummy",
        "CV_DEVICE=cvpc",
        "CV_GLLOG=" + dir.file("gl.log"),
        "CV_DRAW_LOG=" + log,
        "CV_CLICKS=20:400:240," + std::to_string(PLAY) + ":" + tap_on(main, kMainPlay) + "," +
            std::to_string(SLOT) + ":" + tap_on(slots, kSlot0) + "," + std::to_string(GO) + ":" +
            tap_on(slots, kSlotPlay) + "," + std::to_string(AGAIN) + ":" + tap_on(choices, kChoice0) + "," +
            std::to_string(AGAIN_TOO) + ":" + tap_on(choices, kChoice0) + "," + std::to_string(OTHER) + ":" +
            tap_on(choices, kChoice1),
    };
    const cvtest::RunResult r = packtest::run_scripted(env, 300, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Drawn> all = read_log(log);
    // Easy, Normal, Hard.
    const std::vector<bool> normal = {false, true, false}, hard = {false, false, true};
    EXPECT_EQ(choices_marked(of_frame(all, AGAIN - 10)), normal) << texts(of_frame(all, AGAIN - 10));
    EXPECT_EQ(choices_marked(of_frame(all, AGAIN_TOO - 10)), normal);
    EXPECT_EQ(choices_marked(of_frame(all, OTHER - 10)), normal);
    EXPECT_EQ(choices_marked(of_frame(all, END - 5)), hard);
}
