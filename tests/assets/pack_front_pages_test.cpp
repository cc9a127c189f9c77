// The main menu's Extras and More, headless on the front-end device with the 2D draw log: each
// opens its page, which says what it holds under its title, and the page's Back leads back to the
// main menu.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "draw_log.h"
#include "game/screens/front_end_names.h"
#include "pack_files.h"
#include "tools/standin_assets.h"
#include "tools/standin_menu.h"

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

TEST(PackFrontPages, ExtrasAndMoreOpenTheirPagesAndLeadBack) {
    const std::string main = standin_assets::narrow(MenuNames::kMainMenuLayout);
    struct Case {
        const char16_t* button;
        std::string layout;
    };
    for (const Case& c :
         {Case{MenuNames::kMainExtras, "menu_extras"}, Case{MenuNames::kMainMore, "menu_more"}}) {
        SCOPED_TRACE(c.layout);
        const sm::Page* page = page_of(c.layout);
        ASSERT_TRUE(page);
        constexpr int OPEN = 900, BACK = 1200, END = 1450;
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
            "CV_CLICKS=20:400:240," + std::to_string(OPEN) + ":" + tap_on(main, c.button) + "," +
                std::to_string(BACK) + ":" + tap_on(c.layout, MenuNames::kBack),
        };
        const cvtest::RunResult r = packtest::run_scripted(env, 300, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Drawn> all = read_log(log);
        const std::vector<Drawn> open = of_frame(all, BACK - 5), back = of_frame(all, END - 5);
        // The title is drawn in the title style's capitals.
        std::string title;
        for (char ch : page->title) title += char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(shows(open, title)) << texts(open);
        EXPECT_TRUE(shows(open, page->note)) << texts(open);
        EXPECT_TRUE(shows(open, "Back")) << texts(open);
        EXPECT_FALSE(shows(open, "Extras")) << "still the main menu:" << texts(open);
        for (const char* label : {"Play", "Options", "Extras", "More"})
            EXPECT_TRUE(shows(back, label)) << texts(back);
    }
}

}  // namespace
