// The stand-in pack's tap switch on its played level: its state shows on its indicator lamp only.
// The switch colours the appearances of its lamp's meshes with the state's value (armed, then
// activated); the level's floor, walls and door keep their own colours in the frames drawn before
// and after the tap, as the GL call log shows them.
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
           " door " + std::to_string(seen(sl::DOOR_RGBA));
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
    EXPECT_NE(out.find("[armed] wall 1 floor 1 door 1"), std::string::npos)
        << "the armed switch's colour reached the level's parts\n"
        << out;
    EXPECT_NE(out.find("[activated] wall 1 floor 1 door 1"), std::string::npos)
        << "the activated switch's colour reached the level's parts\n"
        << out;
    EXPECT_NE(out.find("changed 1"), std::string::npos) << "the lamp does not show the switch's state\n"
                                                        << out;
}

}  // namespace
