// Every screen of the stand-in pack's front end and of its level, walked as a person walks them:
// in a window under Xvfb, in-process frame by frame in a child, by taps and the back key. Each
// screen is checked from what the 2D renderer drew in its frame (the draw log: every filled
// rectangle and every text with its box and colour): no text drawn holds "##"; no two boxes
// overlap unless one lies inside the other, and no box is drawn over boxes drawn before it (but
// a screen's background over the screens below); every page of the options (in the front end and
// in the pause menu's settings) shows its own rows, each with its caption and its value, and no
// part of another page's, under its page mark just above them; a page's title is drawn over what
// lies under it; the main menu's title and its buttons stand inside the menu's scene; the selected
// entry of the save slots and of a new game's choices has the selected look and the others not.
// The walks run at a 16:9 and a 4:3 window. A screenshot of each screen is kept as an artefact.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "front/screenshot.h"
#include "game/render/draw_log.h"
#include "game/shell/app_frame.h"
#include "game/world/game_world_layout.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "tools/standin_choice_overlay.h"
#include "tools/standin_hud.h"
#include "tools/standin_menu.h"
#include "tools/standin_ui_document.h"
#include "xvfb.h"

using namespace levelplay;

namespace {

// The window of the walk (set before its child starts), and the screen in layout units (the
// shorter side is 320 of them), where the draw log's boxes are.
struct Window {
    int w, h;
    float scale() const { return float(std::min(w, h)) / 320.0f; }
    float units_w() const { return float(w) / scale(); }
    std::string name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
Window g_walk_win{1280, 720};
void PrintTo(const Window& w, std::ostream* os) { *os << w.name(); }
constexpr float kUnitsH = 320.0f;
// A box reaching this close to another counts as touching it, not as overlapping (the
// rasteriser's and the glyphs' half units).
constexpr float kSlack = 1.5f;
constexpr int KEY_BACK = 4, BACK_EXTRA = 1;
// The walk plays on the fixed game clock (each frame one step of it), so every wait below is a
// number of frames of game time: a page's fades and moves take as many frames at any load and in
// any build.
constexpr int frames_of_ms(int ms) { return ms / packtest::kScriptedStepMs; }
// Frames to wait at most for a screen, and the frames its draws must stay the same to count as
// settled (its moves are over).
constexpr int kScreenFrames = frames_of_ms(40000), kSettledFrames = 40;
// The time a page is given after it has settled before it is taken as shown and tapped: its
// fades (a second at most) are over and it takes taps.
constexpr int kPageFrames = frames_of_ms(1500);
// The time a tap is given to become a button's click (it shows its pressed look until then).
constexpr int kClickFrames = frames_of_ms(800);
// The time the next page is given to come after a tap, and the taps tried while the page tapped
// stays on the screen (a tap can only be lost, never late, on the fixed clock: this is a margin).
constexpr int kAnswerFrames = frames_of_ms(8000), kTries = 3;

// ---- the draw log ----

struct Drawn {
    unsigned frame = 0;
    std::string kind;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t colour = 0;
    std::string text;
    unsigned alpha() const { return colour >> 24; }
    bool inside(const Drawn& o) const {
        return x0 >= o.x0 - kSlack && y0 >= o.y0 - kSlack && x1 <= o.x1 + kSlack && y1 <= o.y1 + kSlack;
    }
    bool overlaps(const Drawn& o) const {
        return std::min(x1, o.x1) - std::max(x0, o.x0) > kSlack &&
               std::min(y1, o.y1) - std::max(y0, o.y0) > kSlack;
    }
    std::string str() const {
        char b[160];
        std::snprintf(b, sizeof b, "%s [%.0f %.0f %.0f %.0f] %08x", kind.c_str(), x0, y0, x1, y1, colour);
        return b + (text.empty() ? "" : " \"" + text + "\"");
    }
};

bool parse(const std::string& line, Drawn& d) {
    std::istringstream in(line);
    std::string colour;
    if (!(in >> d.frame >> d.kind >> d.x0 >> d.y0 >> d.x1 >> d.y1 >> colour)) return false;
    char* end = nullptr;
    d.colour = uint32_t(std::strtoul(colour.c_str(), &end, 16));
    if (colour.empty() || *end) return false;
    std::getline(in, d.text);
    if (!d.text.empty() && d.text[0] == ' ') d.text.erase(0, 1);
    return true;
}

// The records of frame `frame` in the log text.
std::vector<Drawn> frame_of(const std::string& log, unsigned frame) {
    std::vector<Drawn> out;
    std::istringstream in(log);
    const std::string prefix = std::to_string(frame) + " ";
    for (std::string line; std::getline(in, line);) {
        Drawn d;
        if (line.rfind(prefix, 0) == 0 && parse(line, d)) out.push_back(d);
    }
    return out;
}

// Whether a box covers the whole screen (in layout units or in pixels).
bool whole_screen(const Drawn& d) {
    return d.x0 <= kSlack && d.y0 <= kSlack && d.x1 >= g_walk_win.units_w() - 2 * kSlack &&
           d.y1 >= kUnitsH - 2 * kSlack;
}

// What a person sees of a frame: the texts and filled rectangles that are not (nearly)
// transparent, the screens under a later screen's opaque background left out, and a text's drop
// shadow (the same text drawn just before it, a few units off) taken as part of it.
std::vector<Drawn> visible(const std::vector<Drawn>& all) {
    std::vector<Drawn> out;
    for (const Drawn& d : all) {
        if ((d.kind != "fill" && d.kind != "text") || d.alpha() < 0x20) continue;
        if (d.kind == "text" && !out.empty() && out.back().kind == "text" && out.back().text == d.text &&
            std::fabs(out.back().x0 - d.x0) <= 3 && std::fabs(out.back().y0 - d.y0) <= 3)
            out.pop_back();
        if (d.kind == "fill" && whole_screen(d) && d.alpha() >= 0x80) out.clear();
        out.push_back(d);
    }
    return out;
}

bool same_box(const Drawn& a, const Drawn& b) { return a.inside(b) && b.inside(a); }

// What is wrong with a screen's frame ("" when nothing is).
std::string faults_of(const std::vector<Drawn>& frame) {
    const std::vector<Drawn> v = visible(frame);
    std::string out;
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i].text.find("##") != std::string::npos) out += "  raw text key: " + v[i].str() + "\n";
        for (size_t j = 0; j < i; j++) {
            const Drawn &a = v[j], &b = v[i];  // a drawn first
            if (!a.overlaps(b) || b.inside(a) || whole_screen(b)) continue;
            if (!a.inside(b)) {
                out += "  " + a.str() + " and " + b.str() + " overlap\n";
                continue;
            }
            // A box over what was drawn before it inside it: another look of an element drawn
            // before (a box of the same extent came first), or a fault.
            bool look = false;
            for (size_t k = 0; k < i && !look; k++) look = v[k].kind == "fill" && same_box(v[k], b);
            if (!look) out += "  " + b.str() + " drawn over " + a.str() + "\n";
        }
    }
    return out;
}

// Whether a text was drawn, whatever the case its style gave it.
bool same_letters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
bool has_text(const std::vector<Drawn>& v, const std::string& text) {
    for (const Drawn& d : v)
        if (d.kind == "text" && same_letters(d.text, text)) return true;
    return false;
}
std::string texts_of(const std::vector<Drawn>& v) {
    std::string out;
    for (const Drawn& d : v)
        if (d.kind == "text") out += " \"" + d.text + "\"";
    return out;
}

// The renderer's word of a pack colour (red in the lowest byte).
uint32_t renderer_word(uint32_t argb) { return uidocw::loaded_colour(argb); }

// ---- the walk, in the child ----

// The child's log as it grows: after each frame the lines of that frame.
struct LogTail {
    std::string path;
    std::ifstream in;
    std::vector<Drawn> last;
    unsigned last_frame = 0;
    std::string partial;
    void read() {
        if (!drawlog::on()) return;
        drawlog::flush();
        if (!in.is_open()) in.open(path);
        in.clear();
        for (std::string line; std::getline(in, line);) {
            // A line the writer has not finished yet is read again whole the next time.
            if (in.eof()) {
                partial += line;
                break;
            }
            line = partial + line;
            partial.clear();
            Drawn d;
            if (!parse(line, d)) continue;
            if (d.frame != last_frame) last.clear(), last_frame = d.frame;
            last.push_back(d);
        }
    }
};

// The boxes of a frame and their colours (without the alpha a pulsing prompt changes), to tell
// when a screen has settled.
std::string shape(const std::vector<Drawn>& v) {
    std::string out;
    for (const Drawn& d : v) {
        char b[96];
        std::snprintf(b, sizeof b, "%s %.0f %.0f %.0f %.0f %06x|", d.kind.c_str(), d.x0, d.y0, d.x1, d.y1,
                      d.colour & 0xFFFFFFu);
        out += b + d.text;
    }
    return out;
}

// What a step of the walk waits for in the drawn frame.
using Ready = std::function<bool(const std::vector<Drawn>&)>;
Ready showing(const std::string& text) {
    return [text](const std::vector<Drawn>& v) { return has_text(v, text); };
}

Ready both(const Ready& a, const Ready& b) {
    return [a, b](const std::vector<Drawn>& v) { return a(v) && b(v); };
}
// Whether the front-end menu's page has opened: the page is drawn while its opening waits for the
// menu's scene, but takes taps only once it is open.
constexpr s32 MENU_PAGE_OPEN = 2;
bool menu_open(const std::vector<Drawn>&) {
    const u32 s = levelroad::front_end();
    return s && ref<s32>(s + FrontEnd::Phase) == MENU_PAGE_OPEN;
}

struct Walker {
    Driver& d;
    LogTail log;
    std::string dir;

    void frame() {
        d.step();
        log.read();
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) frame();
    }
    // Frames until the drawn frame shows `ready` and stays the same for a while; false when it
    // never does.
    bool settle(const Ready& ready) {
        std::string before;
        int same = 0;
        for (int i = 0; i < kScreenFrames; i++) {
            frame();
            const std::vector<Drawn> v = visible(log.last);
            if (!ready(v)) {
                same = 0;
                continue;
            }
            const std::string now = shape(v);
            same = now == before ? same + 1 : 0;
            before = now;
            if (same >= kSettledFrames) return true;
        }
        return false;
    }
    // The screen now: its screenshot and the frame it was drawn in, as "[screen] NAME FRAME PATH".
    void screen(const std::string& name) {
        const std::string path = dir + "/" + name + ".ppm";
        sdl_shot(path.c_str());
        std::printf("[screen] %s %u %s\n", name.c_str(), log.last_frame, path.c_str());
        std::fflush(stdout);
    }
    void missed(const std::string& name, const std::string& why) {
        std::printf("[missed] %s (%s) at frame %d, after:%s\n", name.c_str(), why.c_str(), d.frame,
                    texts_of(visible(log.last)).c_str());
        std::fflush(stdout);
    }
    // The page `name` once it shows `ready`, has settled and has had its time: its screenshot.
    bool show(const std::string& name, const Ready& ready) {
        if (!settle(ready)) return missed(name, "never settled"), false;
        frames(kPageFrames);
        if (!ready(visible(log.last))) return missed(name, "went away"), false;
        screen(name);
        return true;
    }
    // `act` (a tap or a key) on the page shown until the drawn frame shows `next`: it is done
    // again only while the page it was done on (`here`) is still there, the next page not come.
    // False, with a line naming the page that never came, when it does not come.
    bool go(const std::string& name, const std::function<void()>& act, const Ready& here, const Ready& next) {
        int tries = 0;
        while (tries < kTries) {
            act();
            tries++;
            for (int i = 0; i < kAnswerFrames; i++) {
                if (next(visible(log.last))) return true;
                frame();
            }
            if (!here(visible(log.last))) break;
        }
        if (next(visible(log.last))) return true;
        missed(name, "did not come after " + std::to_string(tries) + " tries of " +
                         std::to_string(kAnswerFrames) + " frames");
        return false;
    }
    // A tap at a share of the window, in the next frame, and the time the button takes to report
    // its click.
    void tap(float ax, float ay) {
        const std::string at = std::to_string(d.frame + 1) + ":" +
                               std::to_string(int(ax * float(g_walk_win.w))) + ":" +
                               std::to_string(int(ay * float(g_walk_win.h)));
        setenv("CV_CLICKS", at.c_str(), 1);
        frames(5);
        levelplay::end_script("CV_CLICKS");
        frames(kClickFrames);
    }
    // The drag that turns the options screen to its next page.
    void turn_page() {
        setenv("CV_DRAGS", packtest::page_turns(d.frame + 1, 1, g_walk_win.w, g_walk_win.h).c_str(), 1);
        frames(40);
        levelplay::end_script("CV_DRAGS");
    }
    void back_key() {
        const std::string key =
            std::to_string(d.frame + 1) + ":" + std::to_string(KEY_BACK) + ":" + std::to_string(BACK_EXTRA);
        setenv("CV_KEYS", key.c_str(), 1);
        frames(5);
        levelplay::end_script("CV_KEYS");
    }
};

// The note a page of the menu shows under its title.
std::string note_of(const std::string& layout) {
    for (const standin_menu::Page& p : standin_menu::pages())
        if (p.layout == layout) return p.note;
    return "";
}

// A copy: the pages are made anew by each call.
standin_menu::Button menu_button(const std::string& layout, const char16_t* name) {
    for (const standin_menu::Page& p : standin_menu::pages())
        for (const standin_menu::Button& b : p.buttons)
            if (p.layout == layout && std::u16string(b.name) == name) return b;
    return standin_menu::Button{u"", "", "", -1, -1};
}

// The fill of the drawn frame that holds the centre of a menu button (in layout units), no wider
// than a save slot's row (the screen's panels are).
const Drawn* fill_at(const std::vector<Drawn>& v, const standin_menu::Button& b) {
    const float x = b.ax * g_walk_win.units_w(), y = b.ay * kUnitsH;
    const Drawn* found = nullptr;
    for (const Drawn& d : v)
        if (d.kind == "fill" && d.x0 <= x && x <= d.x1 && d.y0 <= y && y <= d.y1 &&
            d.x1 - d.x0 <= 2 * standin_menu::kSlotHalfWidth + kSlack)
            found = &d;  // the last drawn, the one on top
    return found;
}

// Whether the list entry `name` of a page has the selected look.
Ready marked(const std::string& layout, const char16_t* name) {
    const standin_menu::Button b = menu_button(layout, name);
    const uint32_t selected = renderer_word(standin_menu::kButtonSelected);
    return [b, selected](const std::vector<Drawn>& v) {
        const Drawn* f = fill_at(v, b);
        return f && f->colour == selected;
    };
}

// The front end: the splash's two pages, the main menu, the options, the save slots before and
// after a slot is picked, and the choices of a new game before and after one is picked. (The
// loading screen and the choice overlay come in the walk of a direct start.)
void walk_front_end(Walker& w) {
    using namespace MenuNames;
    namespace sm = standin_menu;
    const std::string main = sm::narrow(kMainMenuLayout), options = sm::narrow(kOptionsLayout),
                      slots = sm::narrow(kSlotsLayout), choices = sm::narrow(kChoicesLayout);
    auto tap = [&](const std::string& layout, const char16_t* name) {
        const sm::Button b = menu_button(layout, name);
        return [&w, b] { w.tap(b.ax, b.ay); };
    };
    auto tap_middle = [&w] { w.tap(0.5f, 0.5f); };
    auto turn = [&w] { w.turn_page(); };
    // A page of the menu: what it shows, once it is open.
    auto page = [](const Ready& r) { return both(r, menu_open); };
    const Ready on_options_2 = page(showing("2/3")), on_options_3 = page(showing("3/3")),
                on_extras = page(showing(note_of("menu_extras"))),
                on_more = page(showing(note_of("menu_more")));
    const Ready on_splash = showing(standin_ui::kTapHint),
                on_menu = page(both(showing("Extras"), showing("More"))),
                on_options = page(showing(sm::option_rows().back().caption)),
                on_slots = page(showing(sm::kSlotEmptyText)), slot_picked = page(marked(slots, kSlot1)),
                on_choices = page(showing("Normal")), choice_picked = page(marked(choices, kChoice1));
    if (!w.show("splash_logo", showing(standin_ui::kSplashTitle))) return;
    if (!w.show("splash_pack", on_splash)) return;
    if (!w.go("menu", tap_middle, on_splash, on_menu) || !w.show("menu", on_menu)) return;
    if (!w.go("options", tap(main, kMainOptions), on_menu, on_options) || !w.show("options", on_options))
        return;
    if (!w.go("options_2", turn, on_options, on_options_2) || !w.show("options_2", on_options_2)) return;
    if (!w.go("options_3", turn, on_options_2, on_options_3) || !w.show("options_3", on_options_3)) return;
    // Back to the main menu from each page: after the options, Extras and More.
    const auto back_to_menu = [&](const std::string& from, const Ready& here) {
        if (!w.go("menu again", tap(from, kBack), here, on_menu) || !w.settle(on_menu))
            return w.missed("menu again", "never settled"), false;
        w.frames(kPageFrames);
        return true;
    };
    if (!back_to_menu(options, on_options_3)) return;
    if (!w.go("extras", tap(main, kMainExtras), on_menu, on_extras) || !w.show("extras", on_extras)) return;
    if (!back_to_menu("menu_extras", on_extras)) return;
    if (!w.go("more", tap(main, kMainMore), on_menu, on_more) || !w.show("more", on_more)) return;
    if (!back_to_menu("menu_more", on_more)) return;
    if (!w.go("slots", tap(main, kMainPlay), on_menu, on_slots) || !w.show("slots", on_slots)) return;
    if (!w.go("slot_selected", tap(slots, kSlot1), on_slots, slot_picked) ||
        !w.show("slot_selected", slot_picked))
        return;
    if (!w.go("choices", tap(slots, kSlotPlay), slot_picked, on_choices) || !w.show("choices", on_choices))
        return;
    if (!w.go("choice_selected", tap(choices, kChoice1), on_choices, choice_picked)) return;
    w.show("choice_selected", choice_picked);
}

// A direct start into the level: the loading screen, the choice overlay, play, the pause menu,
// its settings' three pages and the pause menu after their Back, its question, the pause menu
// again after "no", and a lost level's end with its result screen.
void walk_level(Walker& w) {
    namespace sh = standin_hud;
    auto tap_middle = [&w] { w.tap(0.5f, 0.5f); };
    auto hud_tap = [&w](const std::vector<sh::Button>& buttons, const char16_t* name) {
        return [&w, buttons, name] {
            for (const sh::Button& b : buttons)
                if (std::u16string(b.name) == name) w.tap(b.ax, b.ay);
        };
    };
    std::string question;
    for (const sh::Text& t : sh::questions())
        if (t.key == sh::narrow(hud::kQuitQuestion)) question = t.text;
    const Ready on_loading = showing("Tap to start"),
                on_choice = showing(standin_choice::texts().back().text), on_pause = showing("Quit"),
                on_question = showing(question);
    const Ready playing = [&w](const std::vector<Drawn>&) { return w.d.world() && w.d.mode() == PLAYING; };
    const Ready anything = [](const std::vector<Drawn>&) { return true; };
    auto pause_again = [&](const std::vector<Drawn>& v) { return on_pause(v) && !on_question(v); };
    // (The settings are known by their Apply, not by their title, which a check below looks at.)
    const Ready on_settings = both(showing("Apply"), showing("1/3")),
                on_settings_2 = both(showing("Apply"), showing("2/3")),
                on_settings_3 = both(showing("Apply"), showing("3/3"));
    auto turn = [&w] { w.turn_page(); };
    auto after_settings = [&](const std::vector<Drawn>& v) { return on_pause(v) && !on_settings_3(v); };
    if (!w.show("start_loading", on_loading)) return;
    if (!w.go("choice_overlay", tap_middle, on_loading, on_choice) || !w.show("choice_overlay", on_choice))
        return;
    // The accept button in the middle.
    if (!w.go("play", tap_middle, on_choice, playing) || !w.show("play", anything)) return;
    if (!w.go(
            "pause", [&w] { w.back_key(); }, anything, on_pause) ||
        !w.show("pause", on_pause))
        return;
    if (!w.go("settings", hud_tap(sh::hud_buttons(), hud::kSettingsButton), on_pause, on_settings) ||
        !w.show("settings", on_settings))
        return;
    if (!w.go("settings_2", turn, on_settings, on_settings_2) || !w.show("settings_2", on_settings_2)) return;
    if (!w.go("settings_3", turn, on_settings_2, on_settings_3) || !w.show("settings_3", on_settings_3))
        return;
    if (!w.go("pause_after_settings", hud_tap(sh::settings_buttons(), hud::kPopupBackButton), on_settings_3,
              after_settings) ||
        !w.show("pause_after_settings", after_settings))
        return;
    if (!w.go("pause_question", hud_tap(sh::hud_buttons(), hud::kQuitButton), on_pause, on_question) ||
        !w.show("pause_question", on_question))
        return;
    if (!w.go("pause_again", hud_tap(sh::question_buttons(), overlay::kNoButton), on_question, pause_again) ||
        !w.show("pause_again", pause_again))
        return;
    w.back_key();
    w.frames(400);
    // A lost level's end: the shell's end command ends the player, and the loss runs its course to
    // the result (a level completed goes on to the next level instead).
    f_002069f0(lo32(f_00207ee8(0, 0, 0, 0, g_sp0)), 0, 0, 0, g_sp0);
    std::string result;
    for (const standin_menu::Text& t : standin_menu::result_texts())
        if (t.key == standin_menu::kResultTitleKey) result = t.text;
    w.show("result", showing(result));
}

// One walk in a window in a child: the screens it reached, by name, with their frames' draws
// and screenshots (kept as artefacts under the walk's name).
struct WalkedScreen {
    std::string name;
    std::vector<Drawn> drawn;
    std::string shot;
};
struct Walk {
    cvtest::RunResult run;
    std::vector<WalkedScreen> screens;
    const WalkedScreen* find(const std::string& name) const {
        for (const WalkedScreen& s : screens)
            if (s.name == name) return &s;
        return nullptr;
    }
};

Walk walk_in_a_window(const std::string& device, const std::function<void(Walker&)>& walk) {
    Walk out;
    cvtest::Xvfb xvfb;
    if (!xvfb.start("1280x800x24")) {
        ADD_FAILURE() << "Xvfb did not start";
        return out;
    }
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata"), log = dir.file("draw.log");
    Env env = {{"DISPLAY", xvfb.display()},
               {"CV_WINDOW", "1"},
               {"SDL_VIDEODRIVER", "x11"},
               {"CV_WIDTH", std::to_string(g_walk_win.w)},
               {"CV_HEIGHT", std::to_string(g_walk_win.h)},
               {"CV_DRAW_LOG", log}};
    if (!device.empty()) env.push_back({"CV_DEVICE", device});
    out.run = cvtest::run_in_child(
        [&] {
            set_run_environment("create,surface", data, env);
            unsetenv("CV_GLLOG");
            cvtest::load_standin();
            on_game_stack([&] {
                run_after_load();
                Driver d;
                Walker w{d, LogTail{log, {}, {}, 0, {}}, dir.path()};
                walk(w);
            });
            std::fflush(stdout);
        },
        CHILD_SECONDS);
    const std::string text = cvtest::read_text(log);
    std::istringstream in(out.run.out);
    mkdir(CV_ARTEFACT_DIR, 0755);
    for (std::string line; std::getline(in, line);) {
        char name[64], path[512];
        unsigned frame = 0;
        // The line may follow another thread's unfinished one.
        const size_t at = line.find("[screen] ");
        if (at == std::string::npos ||
            std::sscanf(line.c_str() + at, "[screen] %63s %u %511s", name, &frame, path) != 3)
            continue;
        WalkedScreen s{name, frame_of(text, frame), cvtest::read_text(path)};
        std::ofstream(
            std::string(CV_ARTEFACT_DIR) + "/pack_walk_screen_" + g_walk_win.name() + "_" + name + ".ppm",
            std::ios::binary)
            << s.shot;
        out.screens.push_back(std::move(s));
    }
    return out;
}

// The red, green and blue of a screenshot's pixel as 0xRRGGBB (~0 when the shot does not read).
uint32_t pixel_at(const std::string& ppm, int x, int y) {
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    const size_t at = size_t(in.tellg()) + 3 * (size_t(y) * size_t(w) + size_t(x));
    if (magic != "P6" || maxval != 255 || x >= w || y >= h || !in || at + 3 > ppm.size()) return ~0u;
    const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(ppm[at + i])); };
    return byte(0) << 16 | byte(1) << 8 | byte(2);
}

void expect_screens(const Walk& w, const std::vector<std::string>& names) {
    std::istringstream in(w.run.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("[screen] ") != std::string::npos || line.find("[missed] ") != std::string::npos)
            std::printf("%s\n", line.c_str());
    ASSERT_EQ(w.run.status, 0) << w.run.err;
    EXPECT_EQ(w.run.err.find("!! "), std::string::npos) << w.run.err;
    EXPECT_EQ(w.run.out.find("[missed]"), std::string::npos) << w.run.out;
    for (const std::string& n : names) {
        const WalkedScreen* s = w.find(n);
        if (!s) {
            ADD_FAILURE() << "the walk did not reach " << n;
            continue;
        }
        EXPECT_FALSE(s->drawn.empty()) << n << " drew nothing";
        EXPECT_GT(s->shot.size(), size_t(g_walk_win.w * g_walk_win.h)) << n << " has no screenshot";
        EXPECT_EQ(faults_of(s->drawn), "") << n << ":" << texts_of(visible(s->drawn));
    }
}

// Which of a page's list entries show the selected look: the names of those that do.
std::string selected_entries(const std::vector<Drawn>& drawn, const std::string& layout,
                             const std::vector<const char16_t*>& names) {
    const std::vector<Drawn> v = visible(drawn);
    std::string out;
    for (const char16_t* n : names) {
        const Drawn* f = fill_at(v, menu_button(layout, n));
        if (!f) out += " (no fill at " + standin_menu::narrow(n) + ")";
        if (f && f->colour == renderer_word(standin_menu::kButtonSelected))
            out += " " + standin_menu::narrow(n);
    }
    return out;
}

// What is wrong with a page of the options list as a frame shows it ("" when nothing is): the
// page (0 to 2) has rows, each with its caption and, to its right on its line, its value inside
// the screen; no row of another page shows a caption or an arrow on the screen; and the page
// mark ("2/3") is drawn inside the screen over the middle of the list, just above the page's
// first row (closer to it than a row is high).
std::string options_page_faults(const std::vector<Drawn>& frame, int page) {
    namespace sm = standin_menu;
    const std::vector<Drawn> v = visible(frame);
    const float screen_w = g_walk_win.units_w();
    const auto on_screen = [&](const Drawn& d) { return d.x1 > kSlack && d.x0 < screen_w - kSlack; };
    std::string out;
    float first_top = kUnitsH;
    for (const sm::OptionRow& r : sm::option_rows()) {
        const sm::RowBox box = sm::option_row_box(r.name, screen_w);
        const Drawn* caption = nullptr;
        for (const Drawn& d : v)
            if (d.kind == "text" && same_letters(d.text, r.caption) && on_screen(d)) caption = &d;
        if (r.page != page) {
            if (caption) out += "  " + r.caption + " of page " + std::to_string(r.page + 1) + " shown\n";
            continue;
        }
        first_top = std::min(first_top, box.top);
        if (!caption) {
            out += "  no caption " + r.caption + "\n";
            continue;
        }
        const float mid = (caption->y0 + caption->y1) / 2;
        bool value = false;
        for (const Drawn& d : v)
            if (d.x0 > caption->x1 && d.x1 < screen_w && d.y0 < mid && mid < d.y1 &&
                (r.choice ? d.kind == "text" : d.kind == "fill"))
                value = true;
        if (!value) out += "  " + r.caption + " has no value beside it\n";
    }
    // The arrows on the screen, each box once (an arrow draws its looks over each other): two a
    // row of the page.
    std::vector<const Drawn*> arrows;
    for (const Drawn& d : v) {
        if (d.kind != "fill" || d.colour != renderer_word(sm::kButton) || !on_screen(d) ||
            d.y1 < sm::kListTop || d.y0 > sm::kListBottom)
            continue;
        bool again = false;
        for (const Drawn* a : arrows) again = again || same_box(*a, d);
        if (!again) arrows.push_back(&d);
    }
    size_t rows = 0;
    for (const sm::OptionRow& r : sm::option_rows()) rows += r.page == page;
    if (rows == 0) out += "  the pack puts no row on page " + std::to_string(page + 1) + "\n";
    if (arrows.size() != 2 * rows) {
        out += "  " + std::to_string(arrows.size()) + " arrows on the screen for " + std::to_string(rows) +
               " rows:";
        for (const Drawn* a : arrows) out += " " + a->str();
        out += "\n";
    }
    const std::string mark = std::to_string(page + 1) + "/3";
    const Drawn* shown = nullptr;
    for (const Drawn& d : v)
        if (d.kind == "text" && d.text == mark) shown = &d;
    if (!shown) return out + "  no page mark " + mark + "\n";
    if (std::fabs((shown->x0 + shown->x1) / 2 - screen_w / 2) > 4 || !on_screen(*shown))
        out += "  the page mark is not over the list's middle: " + shown->str() + "\n";
    if (shown->y1 > first_top || first_top - shown->y1 > sm::kRowHeight)
        out += "  the page mark is not just above the first row (at " + std::to_string(first_top) +
               "): " + shown->str() + "\n";
    return out;
}

// Whether the last drawing of a title in a frame lies under a fill drawn after it (the title then
// shows dimmed or hidden).
bool title_covered(const std::vector<Drawn>& frame, const std::string& title) {
    size_t at = frame.size();
    for (size_t i = 0; i < frame.size(); i++)
        if (frame[i].kind == "text" && same_letters(frame[i].text, title)) at = i;
    if (at == frame.size()) return true;
    for (size_t i = at + 1; i < frame.size(); i++)
        if (frame[i].kind == "fill" && frame[i].alpha() >= 0x20 && frame[at].inside(frame[i])) return true;
    return false;
}

// Whether a screenshot's pixel shows the menu's scene rather than its black background.
bool scene_at(const std::string& ppm, float x_units, float y_units) {
    const uint32_t rgb = pixel_at(ppm, int(x_units * g_walk_win.scale()), int(y_units * g_walk_win.scale()));
    return rgb != ~0u && ((rgb >> 16 & 0xFF) > 24 || (rgb >> 8 & 0xFF) > 24 || (rgb & 0xFF) > 24);
}

}  // namespace

// The detector itself on small frames: a raw key, a box over others, two boxes across each other
// are faults; a label inside its button, a shadowed text, a button's second look over its first
// and a screen's background over the screen below are not.
TEST(PackScreenWalk, TheDrawnFrameChecksTellFaultsFromLayouts) {
    auto rec = [](const std::string& kind, float x0, float y0, float x1, float y1, uint32_t c,
                  const std::string& t = "") {
        Drawn d;
        d.kind = kind, d.x0 = x0, d.y0 = y0, d.x1 = x1, d.y1 = y1, d.colour = c, d.text = t;
        return d;
    };
    const Drawn button = rec("fill", 10, 10, 110, 40, 0xFFA85F2E),
                label = rec("text", 40, 18, 80, 32, ~0u, "Play");
    struct Case {
        const char* what;
        std::vector<Drawn> frame;
        bool fault;
    } cases[] = {
        {"label on its button", {button, label}, false},
        {"shadowed label", {button, rec("text", 42, 20, 82, 34, 0x80000000, "Play"), label}, false},
        {"raw key", {button, rec("text", 40, 18, 80, 32, ~0u, "##play##")}, true},
        {"a screen's background over the screen below",
         {button, label, rec("fill", 0, 0, g_walk_win.units_w(), kUnitsH, 0xFF000000),
          rec("text", 40, 18, 80, 32, ~0u, "Tap")},
         false},
        {"a box over a button", {button, label, rec("fill", 0, 0, 300, 60, 0xE0403020)}, true},
        {"a button's second look over its first",
         {button, label, rec("fill", 10, 10, 110, 40, 0xFF403020), label},
         false},
        {"box over one of two buttons",
         {button, label, rec("fill", 200, 10, 300, 40, 0xFFA85F2E), rec("fill", 0, 0, 150, 60, 0xE0403020)},
         true},
        {"buttons across each other", {button, rec("fill", 100, 30, 200, 60, 0xFFA85F2E)}, true},
        {"text past its button", {button, rec("text", 90, 18, 130, 32, ~0u, "Options")}, true},
        {"faded box over a button",
         {button, label, rec("fill", 200, 10, 300, 40, 0xFFA85F2E), rec("fill", 0, 0, 150, 60, 0x00403020)},
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!faults_of(c.frame).empty(), c.fault) << c.what << "\n" << faults_of(c.frame);
}

// The walks at each window size: 16:9 and 4:3.
struct PackScreenWalkAt : ::testing::TestWithParam<Window> {
    void SetUp() override {
        if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
        g_walk_win = GetParam();
    }
};

// The front end walked from the splash through the main menu, the options' three pages, Extras,
// More, the save slots and the choices of a new game.
TEST_P(PackScreenWalkAt, EveryFrontEndScreenIsCompleteAndReadable) {
    using namespace MenuNames;
    namespace sm = standin_menu;
    const Walk w = walk_in_a_window(kFrontEndDevice, walk_front_end);
    expect_screens(w, {"splash_logo", "splash_pack", "menu", "options", "options_2", "options_3", "extras",
                       "more", "slots", "slot_selected", "choices", "choice_selected"});
    // The two splash pages differ; the second shows the pack's notice.
    const WalkedScreen *logo = w.find("splash_logo"), *pack = w.find("splash_pack");
    if (logo && pack) {
        EXPECT_NE(texts_of(visible(logo->drawn)), texts_of(visible(pack->drawn)));
        std::string notice;
        for (const standin_assets::TextEntry& e : standin_assets::texts())
            if (e.key == standin_assets::narrow(assetnames::kNoticeTextKey)) notice = e.text;
        EXPECT_TRUE(has_text(visible(pack->drawn), notice)) << texts_of(visible(pack->drawn));
    }
    // Both pages' panel in the colour the document names for it: the renderer's word of the
    // stored colour in the draw log, and its red, green and blue on the screen.
    for (const WalkedScreen* s : {logo, pack}) {
        if (!s) continue;
        const std::vector<Drawn> v = visible(s->drawn);
        const Drawn* panel = nullptr;
        for (const Drawn& d : v)
            if (d.kind == "fill" && whole_screen(d)) panel = &d;  // the last, over the black
        if (!panel) {
            ADD_FAILURE() << s->name << " has no panel:" << texts_of(v);
            continue;
        }
        EXPECT_EQ(panel->colour, renderer_word(standin_ui::kPanel)) << s->name << ": " << panel->str();
        EXPECT_EQ(pixel_at(s->shot, 2, 2), standin_ui::kPanel & 0xFFFFFFu)
            << s->name << " shows " << std::hex << pixel_at(s->shot, 2, 2);
    }
    // The main menu's title and its buttons stand inside the menu's scene: the scene lies above
    // the title's letters and below the last button.
    if (const WalkedScreen* s = w.find("menu")) {
        const std::vector<Drawn> v = visible(s->drawn);
        const Drawn* title = nullptr;
        for (const Drawn& d : v)
            if (d.kind == "text" && same_letters(d.text, sm::kMenuTitle)) title = &d;
        const sm::Button last = menu_button(sm::narrow(kMainMenuLayout), kMainMore);
        const float middle = g_walk_win.units_w() / 2;
        if (!title)
            ADD_FAILURE() << "no title:" << texts_of(v);
        else
            EXPECT_TRUE(scene_at(s->shot, middle, title->y0 - 3)) << "above the title " << title->str();
        EXPECT_TRUE(scene_at(s->shot, middle, last.ay * kUnitsH + sm::kButtonHalfHeight + 3))
            << "below " << last.label;
    }
    // Each page of the options shows its own rows under its mark, and the page's title over
    // what lies under it.
    const char* const option_pages[] = {"options", "options_2", "options_3"};
    for (int page = 0; page < 3; page++)
        if (const WalkedScreen* s = w.find(option_pages[page])) {
            EXPECT_EQ(options_page_faults(s->drawn, page), "")
                << s->name << ":" << texts_of(visible(s->drawn));
            EXPECT_FALSE(title_covered(s->drawn, "Options")) << s->name;
        }
    // The picked slot and the picked choice have the selected look, the others not.
    if (const WalkedScreen* s = w.find("slot_selected"))
        EXPECT_EQ(selected_entries(s->drawn, standin_menu::narrow(kSlotsLayout), {kSlot0, kSlot1, kSlot2}),
                  " " + standin_menu::narrow(kSlot1));
    if (const WalkedScreen* s = w.find("choice_selected"))
        EXPECT_EQ(
            selected_entries(s->drawn, standin_menu::narrow(kChoicesLayout), {kChoice0, kChoice1, kChoice2}),
            " " + standin_menu::narrow(kChoice1));
}

// A direct start into the level: its loading screen, the choice overlay, play, the pause menu,
// its settings' three pages, its question, and the result screen of a lost level's end.
TEST_P(PackScreenWalkAt, EveryLevelScreenIsCompleteAndReadable) {
    const Walk w = walk_in_a_window("", walk_level);
    expect_screens(w, {"start_loading", "choice_overlay", "play", "pause", "settings", "settings_2",
                       "settings_3", "pause_after_settings", "pause_question", "pause_again", "result"});
    // The question comes alone: the pause menu's buttons have gone before it.
    if (const WalkedScreen* s = w.find("pause_question"))
        for (const standin_hud::Button& b : standin_hud::hud_buttons())
            EXPECT_FALSE(has_text(visible(s->drawn), b.label)) << b.label << " under the question";
    // Each page of the settings shows its own rows under its mark, and the settings' title over
    // the list's frame.
    const char* const settings_pages[] = {"settings", "settings_2", "settings_3"};
    for (int page = 0; page < 3; page++)
        if (const WalkedScreen* s = w.find(settings_pages[page])) {
            EXPECT_EQ(options_page_faults(s->drawn, page), "")
                << s->name << ":" << texts_of(visible(s->drawn));
            EXPECT_FALSE(title_covered(s->drawn, standin_hud::kSettingsTitle)) << s->name;
        }
}

INSTANTIATE_TEST_SUITE_P(Window, PackScreenWalkAt, ::testing::Values(Window{1280, 720}, Window{1024, 768}),
                         [](const ::testing::TestParamInfo<Window>& i) { return i.param.name(); });
