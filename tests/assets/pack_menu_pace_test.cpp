// The front-end menu's pace as a person clicks through it in a window under Xvfb, by SDL events
// only, on the fixed game clock: each page is drawn whole (its caption and every button's label at
// full strength, nothing of it moving) only once it takes clicks, and a click made a tenth of a
// second after that is taken. Until then the page shows that it is coming in: its buttons fade in
// one after another or slide into place, the last of them as it becomes ready.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device_names.h"
#include "draw_log.h"
#include "game/render/draw_log.h"
#include "person_input.h"

namespace {

using levelplay::Driver;
using levelroad::front_end;
using levelroad::menu_page;
using personinput::menu_frame;
namespace sm = standin_menu;

// A tenth of a second of menu frames (each a device's frame on the game clock), rounded up.
constexpr int TENTH_FRAMES = (100 + int(levelplay::FRAME_MS) - 1) / int(levelplay::FRAME_MS);

std::string folded(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The texts a page shows when it is whole: its title or caption and its buttons' labels.
std::vector<std::string> page_texts(const std::string& layout) {
    for (const sm::Page& p : sm::pages()) {
        if (p.layout != layout) continue;
        std::vector<std::string> out;
        if (layout == standin_assets::narrow(MenuNames::kMainMenuLayout))
            out.push_back(folded(sm::kMenuTitle));
        if (!p.title.empty()) out.push_back(folded(p.title));
        for (const sm::Button& b : p.buttons) out.push_back(folded(b.label));
        return out;
    }
    ADD_FAILURE() << "no page " << layout;
    return {};
}

// The draw log read as the run writes it, a frame at a time.
struct LiveLog {
    std::string path;
    std::ifstream in;
    std::string partial;
    std::map<int, std::vector<drawlogtest::Drawn>> frames;

    void read() {
        drawlog::flush();
        if (!in.is_open()) in.open(path);
        in.clear();
        for (std::string line; std::getline(in, line);) {
            if (in.eof()) {  // a line cut short: kept for the next read
                partial += line;
                break;
            }
            line = partial + line;
            partial.clear();
            std::istringstream s(line);
            drawlogtest::Drawn d;
            std::string colour;
            if (!(s >> d.frame >> d.kind >> d.x0 >> d.y0 >> d.x1 >> d.y1 >> colour)) continue;
            d.colour = uint32_t(std::strtoul(colour.c_str(), nullptr, 16));
            std::getline(s, d.text);
            if (!d.text.empty() && d.text[0] == ' ') d.text.erase(0, 1);
            frames[d.frame].push_back(d);
        }
    }
};

// The boxes in which a frame draws the texts at full strength ("" when one of them is not).
std::string full_texts(const std::vector<drawlogtest::Drawn>& frame, const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        std::string boxes;
        for (const drawlogtest::Drawn& d : frame)
            if (d.kind == "text" && folded(d.text) == t && (d.colour >> 24) == 0xFF)
                boxes += " " + std::to_string(int(d.x0)) + "," + std::to_string(int(d.y0)) + "," +
                         std::to_string(int(d.x1)) + "," + std::to_string(int(d.y1));
        if (boxes.empty()) return "";
        out += t + ":" + boxes + ";";
    }
    return out;
}

s32 menu_phase() {
    const u32 s = front_end();
    return s ? ref<s32>(s + FrontEnd::Phase) : -1;
}

constexpr s32 PHASE_OPEN = 2;

// One step of the road: on the page `layout` (id `page`), the button `name`, which leads to `next`.
struct Step {
    const char16_t* layout;
    s32 page;
    const char16_t* name;
    s32 next;
};

void road(Driver& d, const std::string& log_path) {
    using namespace MenuNames;
    LiveLog log{log_path, {}, {}, {}};
    // The splash's waiting panel takes a click anywhere.
    if (!personinput::menu_click_until(
            d, 0.25f, 0.25f, [] { return menu_page() == levelroad::PAGE_MAIN; }, 200)) {
        std::printf("[stopped] no main menu\n");
        return;
    }
    const std::vector<Step> steps = {
        {kMainMenuLayout, 7, kMainOptions, 20}, {kOptionsLayout, 20, kOptionsBack, 7},
        {kMainMenuLayout, 7, kMainPlay, 8},     {kSlotsLayout, 8, kSlot0, 8},
        {kSlotsLayout, 8, kSlotPlay, 10},       {kChoicesLayout, 10, kChoiceBack, 8},
        {kSlotsLayout, 8, kSlotBack, 7},        {kMainMenuLayout, 7, kMainExtras, 21},
        {u"menu_extras", 21, kExtrasBack, 7},
    };
    for (size_t k = 0; k < steps.size(); k++) {
        const Step& s = steps[k];
        const std::string layout = standin_assets::narrow(s.layout);
        const std::vector<std::string> texts = page_texts(layout);
        // The frames until the page is drawn whole: its texts at full strength, in the same boxes as
        // in the frame before. Each frame's menu phase is printed beside its look.
        std::string before;
        int whole = -1;
        for (int i = 0; i < 2000 && whole < 0; i++) {
            menu_frame(d);
            log.read();
            // (The frame just drawn counted the frames before it.)
            const int drawn = d.frame - 1;
            const std::string now = menu_page() == s.page ? full_texts(log.frames[drawn], texts) : "";
            std::printf("[frame] %zu %d page=%d phase=%d whole=%d\n", k, d.frame, menu_page(), menu_phase(),
                        !now.empty() && now == before);
            if (!now.empty() && now == before) whole = d.frame;
            before = now;
            log.frames.erase(drawn);
        }
        if (whole < 0) {
            std::printf("[stopped] step %zu: page %s never drawn whole\n", k, layout.c_str());
            return;
        }
        // A tenth of a second later, the click.
        for (int i = 0; i < TENTH_FRAMES; i++) menu_frame(d);
        log.read();
        log.frames.clear();
        const personinput::Share at = personinput::menu_share(s.layout, s.name);
        const int clicked = d.frame;
        personinput::menu_click(d, at.ax, at.ay);
        // Taken: the next page comes, or for a slot the slot is chosen.
        bool taken = false;
        for (int i = 0; i < 600 && !taken; i++) {
            taken = s.next != s.page ? menu_page() == s.next : ref<s32>(front_end() + FrontEnd::Slot) == 0;
            if (!taken) menu_frame(d);
        }
        std::printf("[click] %zu whole=%d clicked=%d %s\n", k, whole, clicked, taken ? "taken" : "dropped");
        if (!taken) return;
        log.read();
        log.frames.clear();
    }
    std::printf("[road done]\n");
}

TEST(PackMenuPace, APageDrawnWholeTakesAClickMadeATenthOfASecondLater) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1280x720x24"));
    cvtest::TempDir dir;
    const std::string log = dir.file("draw.log");
    const cvtest::RunResult r = personinput::play_in_window(
        dir.file("userdata"), xvfb.display(), {1280, 720}, [&](Driver& d) { road(d, log); },
        {{"CV_DEVICE", kFrontEndDevice}, {"CV_DRAW_LOG", log}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[road done]"), std::string::npos) << r.out;
    // Every click was taken, a tenth of a second after its page was drawn whole.
    int clicks = 0;
    for (size_t at = r.out.find("[click] "); at != std::string::npos; at = r.out.find("[click] ", at + 1)) {
        size_t k = 0;
        int whole = 0, clicked = 0;
        char taken[16] = {};
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "[click] %zu whole=%d clicked=%d %15s", &k, &whole,
                              &clicked, taken),
                  4);
        EXPECT_STREQ(taken, "taken") << "step " << k;
        EXPECT_EQ(clicked - whole, TENTH_FRAMES) << "step " << k;
        clicks++;
    }
    EXPECT_EQ(clicks, 9) << r.out;
    // A page is never drawn whole before it takes clicks.
    for (size_t at = r.out.find("[frame] "); at != std::string::npos; at = r.out.find("[frame] ", at + 1)) {
        size_t k = 0;
        int frame = 0, page = 0, phase = 0, whole = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "[frame] %zu %d page=%d phase=%d whole=%d", &k, &frame,
                              &page, &phase, &whole),
                  5);
        if (whole) EXPECT_EQ(phase, PHASE_OPEN) << "step " << k << " frame " << frame;
    }
}

}  // namespace
