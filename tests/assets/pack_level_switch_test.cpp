// The stand-in pack's tap switch on its played level: its state shows on its indicator lamp only.
// The switch colours the appearances of its lamp's meshes with the state's value (armed, then
// activated); the level's floor, walls and door keep their own colours in the frames drawn before
// and after the tap, as the GL call log shows them. In a window, played by SDL events alone, the
// switch's plate and its lamp are seen where it stands, and the lamp changes colour when its marker
// is clicked.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/camera/scenegraph/search_predicates.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/scene/scene_types.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "person_input.h"
#include "xvfb.h"

extern FILE* glogf;  // the GL call log

namespace {

namespace sl = standin_level;
using namespace levelplay;
using namespace levelroad;

struct Rgb {
    float r, g, b;
};
Rgb rgb_of(uint32_t rgba) {
    return {float((rgba >> 24) & 255) / 255, float((rgba >> 16) & 255) / 255, float((rgba >> 8) & 255) / 255};
}
bool near(const Rgb& a, const Rgb& b) {
    return std::fabs(a.r - b.r) < 1e-3f && std::fabs(a.g - b.g) < 1e-3f && std::fabs(a.b - b.b) < 1e-3f;
}

// The current colour (the last glColor4f) of every draw call of one frame of the driver.
std::vector<Rgb> drawn_colours(Driver& d) {
    std::fflush(glogf);
    const long from = std::ftell(glogf);
    d.step();
    std::fflush(glogf);
    const long to = std::ftell(glogf);
    std::string text(size_t(to - from), '\0');
    if (FILE* in = std::fopen(gl_log_of(std::getenv("CV_DATA")).c_str(), "r")) {
        std::fseek(in, from, SEEK_SET);
        text.resize(std::fread(text.data(), 1, text.size(), in));
        std::fclose(in);
    }
    std::vector<Rgb> out;
    Rgb current{1, 1, 1};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("glColor4f(", 0) == 0)
            std::sscanf(line.c_str(), "glColor4f(%f, %f, %f", &current.r, &current.g, &current.b);
        else if (line.rfind("glDraw", 0) == 0)
            out.push_back(current);
    }
    return out;
}

// "wall W floor F door D": whether each part of the level was drawn in its own colour.
std::string own_colours(const std::vector<Rgb>& drawn) {
    auto seen = [&](uint32_t rgba) {
        for (const Rgb& c : drawn)
            if (near(c, rgb_of(rgba))) return 1;
        return 0;
    };
    return "wall " + std::to_string(seen(sl::WALL_RGBA)) + " floor " + std::to_string(seen(sl::FLOOR_RGBA)) +
           " door " + std::to_string(seen(sl::DOOR_RGBA)) + " switch " +
           std::to_string(seen(sl::SWITCH_RGBA));
}

// The appearance colour of the lamp below the switch's indicator node, packed as 0xRRGGBB.
uint32_t lamp_colour(u32 lever) {
    const u32 indicator = ref<TapSwitch>(lever).indicator;
    const std::u16string name = u"indicator_lamp";
    cu::LocalText t(name.c_str(), g_sp0);
    const u32 lamp = indicator ? lo32(f_00058e54(t.addr(), indicator, 1, 0, g_sp0)) : 0;
    const u32 a = lamp ? scenegraph::appearance_at(lamp, 0, g_sp0) : 0;
    if (!a) return 0xFFFFFFFFu;
    const float* c = ref<Appearance>(a).colour;
    auto byte = [](float v) { return uint32_t(std::lround(v * 255)); };
    return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

TEST(PackLevelSwitch, ItsStateColoursItsLampAndLeavesTheLevelInItsOwnColours) {
    const auto r = play_driven(cvtest::TempDir().path(), [](Driver& d) {
        if (!d.into_play()) return (void)std::puts("[not in play]");
        const u32 world = d.world();
        front_set_drawable(854, 480, 854, 480);
        for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) front_end_frame(d, 1);
        const u32 lever = entity_named(world, sl::SWITCH_NODE);
        if (!lever || !walk_until(
                          d, [&] { return marker_shown(lever); }, 100000))
            return (void)std::puts("[no switch marker]");
        d.steps(30);
        const uint32_t armed = lamp_colour(lever);
        std::printf("[armed] %s\n", own_colours(drawn_colours(d)).c_str());
        tap_marker(d, lever, 200);
        const uint32_t activated = lamp_colour(lever);
        std::printf("[activated] %s\n", own_colours(drawn_colours(d)).c_str());
        std::printf("[lamp] %06x %06x changed %d\n", armed, activated, armed != activated);
    });
    const std::string& out = r.out;
    ASSERT_NE(out.find("[lamp]"), std::string::npos) << "the switch was not reached\n" << out;
    EXPECT_NE(out.find("[armed] wall 1 floor 1 door 1 switch 1"), std::string::npos)
        << "the armed switch is not drawn, or its colour reached the level's parts\n"
        << out;
    EXPECT_NE(out.find("[activated] wall 1 floor 1 door 1 switch 1"), std::string::npos)
        << "the activated switch is not drawn, or its colour reached the level's parts\n"
        << out;
    EXPECT_NE(out.find("changed 1"), std::string::npos) << "the lamp does not show the switch's state\n"
                                                        << out;
}

// Whether the hotspot's marker is drawn in the frame: shown, and faded in past the point where
// the HUD draws its icon.
bool marker_drawn(u32 hotspot) {
    const float v = asf(lo32(f_00064bd4(hotspot + offsetof(HotspotEntity, visibility), 0, 0, 0, g_sp0)));
    return marker_shown(hotspot) && v > 0.01f;
}

// Walked straight down the hall from the start (W alone, the view as play gives it), along the
// middle or along the line of either pick-up beside it (the rounds on the left, the pistol on the
// right), the player passes the switch: its marker is drawn inside the view, clear of its edges, for
// long enough to be seen and clicked, not only at the view's edge as the player draws level with it.
TEST(PackLevelSwitch, ItsMarkerShowsWellInsideTheViewToAPlayerWhoWalksDownTheHall) {
    // The marker's place is in the screen's units, which the HUD lays out for 854 x 480.
    constexpr int W = 854, H = 480;
    const auto r = play_driven(cvtest::TempDir().path(), [](Driver& d) {
        if (!d.into_play()) return (void)std::puts("[not in play]");
        const u32 world = d.world();
        front_set_drawable(W, H, W, H);
        const u32 lever = entity_named(world, sl::SWITCH_NODE);
        if (!lever) return (void)std::puts("[no switch]");
        // The creature let out as the player passes the switch would end the later walks.
        for (const float line : {sl::AMMO_PICKUP.x, 0.0f, sl::WEAPON_PICKUP.x}) {
            if (!step_to(d, line, 0, 0.05f)) return (void)std::printf("[not at] %.1f\n", double(line));
            for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) front_end_frame(d, 1);
            int inside = 0;
            pc_key_event(SDL_SCANCODE_W, true);
            for (int i = 0; i < 20000 && player_position(world).z > float(sl::DOOR.z) + 1.6f; i++) {
                front_end_frame(d);
                take_out_of_level(world, sl::TYPE_CREATURE);
                const Marker m = marker_of(lever);
                inside += marker_drawn(lever) && m.x >= W / 10 && m.x <= W - W / 10 && m.y >= H / 10 &&
                          m.y <= H - H / 10;
            }
            pc_key_event(SDL_SCANCODE_W, false);
            std::printf("[line %.0f] inside %d\n", double(line), inside * packtest::kScriptedStepMs);
        }
    });
    for (const float line : {sl::AMMO_PICKUP.x, 0.0f, sl::WEAPON_PICKUP.x}) {
        SCOPED_TRACE(line);
        char tag[32];
        std::snprintf(tag, sizeof tag, "line %.0f", double(line));
        int inside = -1;
        ASSERT_EQ(std::sscanf(line_of(r.out, tag).c_str(), "inside %d", &inside), 1) << r.out;
        // Four tenths of a second of the game's time at least, two dozen frames of a window (the
        // marker at the plate's corner showed for a tenth and a half along the pistol's line).
        EXPECT_GE(inside, 400) << r.out;
    }
}

// ---- in a window ----

// The switch's plate and its lamp above it, as the level's scene places them at the switch: each a
// square of one unit facing the hall's start. The plate is looked at in its lower left quarter,
// clear of the marker over its middle.
constexpr sl::Point PLATE{sl::SWITCH.x + 0.25f, sl::SWITCH.y + 0.25f, sl::SWITCH.z},
    LAMP{sl::SWITCH.x + 0.5f, sl::SWITCH.y + 1.5f, sl::SWITCH.z};

// The mean colour of the frame just drawn in a square of `half` pixels around a point of the world,
// "R G B" (0 to 255), or "-1 -1 -1" off the window.
std::string seen_at(u32 world, const sl::Point& p, int half) {
    const Pixel at = project(world, p.x, p.y, p.z);
    if (!at.ok || at.x < half || at.y < half || at.x >= float(g_w - half) || at.y >= float(g_h - half))
        return "-1 -1 -1";
    const std::vector<uint8_t> rgb = personinput::frame_pixels();
    long sum[3] = {0, 0, 0}, n = 0;
    for (int y = int(at.y) - half; y <= int(at.y) + half; y++)
        for (int x = int(at.x) - half; x <= int(at.x) + half; x++, n++)
            for (int c = 0; c < 3; c++)
                sum[c] += rgb[(size_t(g_h - 1 - y) * size_t(g_w) + size_t(x)) * 3 + size_t(c)];
    return std::to_string(sum[0] / n) + " " + std::to_string(sum[1] / n) + " " + std::to_string(sum[2] / n);
}

struct Rgb8 {
    int r = -1, g = -1, b = -1;
};
Rgb8 rgb_line(const std::string& out, const std::string& tag) {
    Rgb8 c;
    std::sscanf(line_of(out, tag).c_str(), "%d %d %d", &c.r, &c.g, &c.b);
    return c;
}

// In a 1280x720 window: into play by clicks, turned to the switch by the captured mouse, walked
// up to it with W until its marker shows, its plate and lamp looked at (the screenshot's pixels
// where they stand), its marker clicked, and its lamp looked at again.
TEST(PackLevelSwitch, APersonSeesTheSwitchAndItsLampChangeInAWindow) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    using namespace personinput;
    const cvtest::RunResult r =
        play_in_window(dir.file("userdata"), xvfb.display(), {1280, 720}, [&](Driver& d) {
            if (!into_play(d)) return (void)std::puts("[not in play]");
            const u32 world = d.world();
            const u32 lever = entity_named(world, sl::SWITCH_NODE);
            if (!lever) return (void)std::puts("[no switch]");
            toggle_mouse_look(d);
            turn_toward(d, PLATE);
            toggle_mouse_look(d);
            key(SDL_SCANCODE_W, true);
            for (int i = 0; i < 20000 && !marker_shown(lever); i++) frame(d);
            key(SDL_SCANCODE_W, false);
            frames(d, 30);
            if (!marker_shown(lever)) return (void)std::puts("[no switch marker]");
            toggle_mouse_look(d);
            turn_toward(d, PLATE);
            toggle_mouse_look(d);
            frames(d, 30);
            std::printf("[plate] %s\n", seen_at(world, PLATE, 4).c_str());
            std::printf("[lamp armed] %s\n", seen_at(world, LAMP, 4).c_str());
            personinput::shot(dir.path(), "pack_level_switch", "armed", {1280, 720});
            if (!click_marker(d, lever)) return (void)std::puts("[switch marker gone]");
            frames(d, 200);
            std::printf("[state] %d\n", ref<TapSwitch>(lever).base.state);
            std::printf("[lamp activated] %s\n", seen_at(world, LAMP, 4).c_str());
            personinput::shot(dir.path(), "pack_level_switch", "activated", {1280, 720});
        });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("[lamp activated]"), std::string::npos) << "the switch was not reached and used\n"
                                                                 << r.out;
    EXPECT_NE(r.out.find("[state] 1"), std::string::npos) << "the click did not use the switch\n" << r.out;
    // The plate in the switch's own colour as the light dims it (its channels in their
    // proportions), not the wall or the floor behind it.
    const Rgb8 plate = rgb_line(r.out, "plate");
    const Rgb own = rgb_of(sl::SWITCH_RGBA);
    const float lit = float(plate.r) / (255 * own.r);
    EXPECT_GT(lit, 0.5f) << r.out;
    EXPECT_LT(lit, 1.1f) << r.out;
    EXPECT_NEAR(plate.g, lit * 255 * own.g, 20) << r.out;
    EXPECT_NEAR(plate.b, lit * 255 * own.b, 20) << r.out;
    // The lamp drawn (not the clear colour) and in another colour once the switch is used.
    const Rgb8 armed = rgb_line(r.out, "lamp armed"), used = rgb_line(r.out, "lamp activated");
    EXPECT_GT(armed.r + armed.g + armed.b, 60) << r.out;
    EXPECT_GT(std::abs(armed.r - used.r) + std::abs(armed.g - used.g) + std::abs(armed.b - used.b), 90)
        << "the lamp does not change where a person sees it\n"
        << r.out;
}

}  // namespace
