// The stand-in pack's display parts of the player and its pistol, the things the game shows a
// player on the models themselves: the health gauge on the player's model (a bar whose texture
// slides as the health falls and changes colour by band), the pistol's three-digit round counter
// (each digit a quad showing one cell of a digit sheet, tinted by how many rounds are left), the
// grip that carries the reload marker, and the pictures these parts and the aiming beam show;
// and the pistol's clips: the ready pose with the aiming beam while it is raised, a round, and the
// reload whose event refills it from the player's stock.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/animation_definition_writer.h"
#include "tools/m3g_writer.h"

namespace standin_player {

using Bytes = std::vector<uint8_t>;

// An RGBA picture of the pack.
struct Picture {
    std::string name;
    uint32_t width, height;
    Bytes rgba;
    void put(uint32_t x, uint32_t y, std::array<uint8_t, 4> c) {
        if (x < width && y < height) std::copy(c.begin(), c.end(), rgba.begin() + 4 * (y * width + x));
    }
};
inline Picture blank(const std::string& name, uint32_t w, uint32_t h) {
    return {name, w, h, Bytes(4 * w * h, 0)};
}

// ---- the digit sheet ----

// The sheet the counter's digits show cells of: four columns and four rows of square cells, the
// digits 1 to 9 from the top left, row by row, and 0 in the second cell of the third row (where the
// weapon's counter looks for them). White seven-segment digits on a clear ground, so that the
// counter's tint colours them.
constexpr uint32_t SHEET_SIZE = 128, SHEET_CELLS = 4, CELL = SHEET_SIZE / SHEET_CELLS;
constexpr float CELL_SHARE = 1.0f / float(SHEET_CELLS);
inline std::array<uint32_t, 2> cell_of(int digit) {
    if (digit == 0) return {1, 2};
    return {uint32_t(digit - 1) % SHEET_CELLS, uint32_t(digit - 1) / SHEET_CELLS};
}
// Segments a..g of each digit (a top, b top right, c bottom right, d bottom, e bottom left, f top
// left, g middle).
inline constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
inline Picture digit_sheet(const std::string& name) {
    Picture p = blank(name, SHEET_SIZE, SHEET_SIZE);
    constexpr uint32_t x0 = 7, x1 = 24, y0 = 4, ym = 15, y1 = 27, t = 3;
    const std::array<uint8_t, 4> white{255, 255, 255, 255};
    for (int d = 0; d <= 9; d++) {
        const auto [cx, cy] = cell_of(d);
        auto bar = [&](uint32_t ax, uint32_t ay, uint32_t bx, uint32_t by) {
            for (uint32_t y = ay; y <= by; y++)
                for (uint32_t x = ax; x <= bx; x++) p.put(cx * CELL + x, cy * CELL + y, white);
        };
        const uint8_t s = kSegments[d];
        if (s & 0x01) bar(x0, y0, x1, y0 + t - 1);
        if (s & 0x02) bar(x1 - t + 1, y0, x1, ym);
        if (s & 0x04) bar(x1 - t + 1, ym, x1, y1);
        if (s & 0x08) bar(x0, y1 - t + 1, x1, y1);
        if (s & 0x10) bar(x0, ym, x0 + t - 1, y1);
        if (s & 0x20) bar(x0, y0, x0 + t - 1, ym);
        if (s & 0x40) bar(x0, ym - 1, x1, ym + 1);
    }
    return p;
}

// ---- the health gauge ----

// A gauge picture: its left half the empty part of the bar, its right half the full part in the
// band's colour. The gauge's quad shows the right half while the health is full; the game slides
// the texture by up to half its width as the health falls, so the bar empties from its right end.
inline Picture gauge_picture(const std::string& name, std::array<uint8_t, 3> rgb) {
    Picture p = blank(name, 64, 8);
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++) {
            const bool full = x >= p.width / 2, edge = y == 0 || y == p.height - 1;
            if (full)
                p.put(x, y,
                      {edge ? uint8_t(255) : rgb[0], edge ? uint8_t(255) : rgb[1],
                       edge ? uint8_t(255) : rgb[2], 255});
            else
                p.put(x, y, {40, 40, 48, 220});
        }
    return p;
}
// The colours of the three bands: above half the health, down to a quarter, below it.
inline constexpr std::array<std::array<uint8_t, 3>, 3> kGaugeColours = {
    {{60, 210, 70}, {230, 200, 40}, {230, 50, 40}}};

// The aiming beam: a white core fading out to both sides (the beam's vertices give its colour).
inline Picture beam_picture(const std::string& name) {
    Picture p = blank(name, 16, 16);
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++) {
            const float across = std::fabs(float(y) - 7.5f) / 8.0f;
            p.put(x, y, {255, 255, 255, uint8_t(255.0f * (1.0f - across))});
        }
    return p;
}
// The reload marker: a white ring (the marker's colour tints it by the pistol's state).
inline Picture ring_picture(const std::string& name) {
    Picture p = blank(name, 32, 32);
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++) {
            const float r = std::hypot(float(x) - 15.5f, float(y) - 15.5f);
            if (r >= 10.0f && r <= 15.0f) p.put(x, y, {255, 255, 255, 255});
        }
    return p;
}

// ---- textured quads ----

// M3G constants the quads use.
constexpr uint8_t RGBA_IMAGE = 100, FUNC_MODULATE = 227, WRAP_CLAMP = 240, WRAP_REPEAT = 241,
                  FILTER_BASE_LEVEL = 208, FILTER_LINEAR = 209, FILTER_NEAREST = 210, CULL_NONE = 162,
                  SHADE_SMOOTH = 165, WINDING_CCW = 168;
constexpr uint32_t BLEND_ALPHA = 64;

// A quad in its node's x-y plane, facing -z (the side the camera behind the player sees), with the
// texture's u running from `u_left` at +x to `u_right` at -x (left to right as seen from -z) and v
// from `v_top` at the top to `v_bottom` at the bottom.
struct Quad {
    std::string name, appearance;
    float x_left, x_right, y_bottom, y_top, z;
    float u_left, u_right, v_top, v_bottom;
    uint32_t colour;  // the vertex buffer's default colour, red in the top byte, alpha lowest
    int8_t layer;
    // Whether the quad writes depth: one the game draws ahead of the rest (a layer below 0) must,
    // or what lies behind it and is drawn later covers it.
    bool depth_write = false;
};

// Adds the picture as an image with a texture to the file; returns the texture's index.
inline uint32_t add_texture(m3gw::File& file, const Picture& p, uint8_t wrap, uint8_t filter) {
    m3gw::Object3D named;
    named.name(p.name);
    const uint32_t image =
        file.add(m3gw::T_IMAGE, m3gw::image(named, RGBA_IMAGE, false, p.width, p.height, {}, p.rgba));
    return file.add(m3gw::T_TEXTURE, m3gw::texture({}, {}, image, 0xFFFFFF, FUNC_MODULATE, wrap, wrap,
                                                   FILTER_BASE_LEVEL, filter));
}

inline uint32_t float_word(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

// The quad as a mesh showing the texture; returns the mesh's index.
inline uint32_t add_quad(m3gw::File& file, const Quad& q, uint32_t texture) {
    using namespace m3gw;
    // Positions in thousandths of a unit.
    auto milli = [](float v) { return uint32_t(uint16_t(int16_t(std::lround(v * 1000.0f)))); };
    const std::vector<uint32_t> pos = {
        milli(q.x_left), milli(q.y_bottom), milli(q.z), milli(q.x_right), milli(q.y_bottom), milli(q.z),
        milli(q.x_left), milli(q.y_top),    milli(q.z), milli(q.x_right), milli(q.y_top),    milli(q.z)};
    const std::vector<uint32_t> tc = {float_word(q.u_left),   float_word(q.v_bottom), float_word(q.u_right),
                                      float_word(q.v_bottom), float_word(q.u_left),   float_word(q.v_top),
                                      float_word(q.u_right),  float_word(q.v_top)};
    const uint32_t positions = file.add(T_VERTEX_ARRAY, vertex_array({}, 2, 3, 4, pos));
    const uint32_t coords = file.add(T_VERTEX_ARRAY, vertex_array({}, 4, 2, 4, tc));
    const uint32_t vb = file.add(T_VERTEX_BUFFER, vertex_buffer({}, q.colour, positions, {0, 0, 0}, 0.001f, 0,
                                                                0, {{coords, {0, 0, 0}, 1.0f}}));
    const uint32_t comp =
        file.add(T_COMPOSITING, compositing({}, true, q.depth_write, true, false, BLEND_ALPHA, 0.0f, 0, 0));
    const uint32_t poly =
        file.add(T_POLYGON, polygon({}, CULL_NONE, SHADE_SMOOTH, WINDING_CCW, false, false, true));
    m3gw::Object3D look;
    if (!q.appearance.empty()) look.name(q.appearance);
    const uint32_t app = file.add(T_APPEARANCE, appearance(look, q.layer, comp, 0, poly, 0, {texture}));
    const uint32_t strip = file.add(T_STRIPS, strips({}, 130, 0, {0, 1, 2, 3}, {4}));
    const uint32_t sub = file.add(T_SUBMESH, submesh({}, strip, app));
    m3gw::NodeRecord node;
    node.object.name(q.name);
    return file.add(T_MESH, mesh(node, vb, {sub}));
}

// A box of six quads, each showing the part of the picture given for it (the front, toward +z,
// one part, the other sides another); returns the mesh's index.
struct UvRect {
    float u0, v0, u1, v1;
};
inline uint32_t add_box(m3gw::File& file, const std::string& name, const std::array<float, 3>& lo,
                        const std::array<float, 3>& hi, uint32_t texture, UvRect front, UvRect sides) {
    using namespace m3gw;
    auto milli = [](float v) { return uint32_t(uint16_t(int16_t(std::lround(v * 1000.0f)))); };
    std::vector<uint32_t> pos, tc, indices, lengths;
    // Each face: four corners (bottom left, bottom right, top left, top right as seen from outside).
    const std::array<std::array<std::array<float, 3>, 4>, 6> faces = {{
        {{{lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]}}},  // +z
        {{{hi[0], lo[1], lo[2]}, {lo[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]}}},  // -z
        {{{hi[0], lo[1], hi[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, {hi[0], hi[1], lo[2]}}},  // +x
        {{{lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], lo[2]}, {lo[0], hi[1], hi[2]}}},  // -x
        {{{lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]}, {lo[0], hi[1], lo[2]}, {hi[0], hi[1], lo[2]}}},  // +y
        {{{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}}},  // -y
    }};
    for (size_t f = 0; f < faces.size(); f++) {
        const UvRect& r = f == 0 ? front : sides;
        const float uv[4][2] = {{r.u0, r.v1}, {r.u1, r.v1}, {r.u0, r.v0}, {r.u1, r.v0}};
        for (int k = 0; k < 4; k++) {
            for (float c : faces[f][size_t(k)]) pos.push_back(milli(c));
            tc.push_back(float_word(uv[k][0]));
            tc.push_back(float_word(uv[k][1]));
            indices.push_back(uint32_t(4 * f + size_t(k)));
        }
        lengths.push_back(4);
    }
    const uint32_t positions = file.add(T_VERTEX_ARRAY, vertex_array({}, 2, 3, 24, pos));
    const uint32_t coords = file.add(T_VERTEX_ARRAY, vertex_array({}, 4, 2, 24, tc));
    const uint32_t vb = file.add(T_VERTEX_BUFFER, vertex_buffer({}, 0xFFFFFFFFu, positions, {0, 0, 0}, 0.001f,
                                                                0, 0, {{coords, {0, 0, 0}, 1.0f}}));
    const uint32_t comp = file.add(T_COMPOSITING, compositing({}, true, true, true, false, 68, 0.0f, 0, 0));
    const uint32_t poly =
        file.add(T_POLYGON, polygon({}, CULL_NONE, SHADE_SMOOTH, WINDING_CCW, false, false, true));
    const uint32_t app = file.add(T_APPEARANCE, appearance({}, 0, comp, 0, poly, 0, {texture}));
    const uint32_t strip = file.add(T_STRIPS, strips({}, 130, 0, indices, lengths));
    const uint32_t sub = file.add(T_SUBMESH, submesh({}, strip, app));
    m3gw::NodeRecord node;
    node.object.name(name);
    return file.add(T_MESH, mesh(node, vb, {sub}));
}

// ---- the creature's skin ----

// The creature's two skins (the game names one by the creature's variant): a checker of two
// colours no other thing of the level shows, the left half of the picture with a face (two eyes
// and a mouth) for its front.
constexpr std::array<uint8_t, 3> SKIN_A_DARK{150, 40, 210}, SKIN_A_LIGHT{235, 205, 40};
constexpr std::array<uint8_t, 3> SKIN_B_DARK{40, 150, 200}, SKIN_B_LIGHT{235, 120, 40};
constexpr uint32_t SKIN_SIZE = 64, SKIN_CHECK = 8;
inline Picture skin_picture(const std::string& name, std::array<uint8_t, 3> dark,
                            std::array<uint8_t, 3> light) {
    Picture p = blank(name, SKIN_SIZE, SKIN_SIZE);
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++) {
            const bool check = ((x / SKIN_CHECK) + (y / SKIN_CHECK)) % 2 == 0;
            const auto& c = check ? dark : light;
            p.put(x, y, {c[0], c[1], c[2], 255});
        }
    // The face on the left half: two white eyes with black pupils, a black mouth.
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width / 2; x++) {
            const float left = std::hypot(float(x) - 9.5f, float(y) - 12.5f),
                        right = std::hypot(float(x) - 22.5f, float(y) - 12.5f);
            if (std::min(left, right) < 2.0f)
                p.put(x, y, {0, 0, 0, 255});
            else if (std::min(left, right) < 4.5f)
                p.put(x, y, {255, 255, 255, 255});
            if (y >= 22 && y <= 25 && x >= 8 && x <= 24) p.put(x, y, {0, 0, 0, 255});
        }
    return p;
}
// The creature's body: a box of its height standing on the model's origin, its face to +z.
constexpr std::array<float, 3> CREATURE_BOX_LOW{-0.45f, 0.0f, -0.3f}, CREATURE_BOX_HIGH{0.45f, 1.7f, 0.3f};
inline const std::string CREATURE_BODY = "t25_body";

// ---- the player's gauge ----

// The appearance the game shows the health gauge on, and its bar: upright a little above the
// player's waist, above its body (the camera behind the player looks down past it), right of the body
// as seen from behind and a little ahead of the hand, the right half of the gauge texture showing while
// the health is full. Right of the body, it is beside a pick-up's card (drawn in the level near the
// pick-up, straight ahead of a player who walks up to it) rather than across the card's bottom, nearer
// the camera. A bar half a unit wide, that far ahead, stays whole inside the view that comes
// in close behind the right shoulder while the pistol is raised, right of the pistol and clear of the
// view's bottom edge, also once that view has zoomed in all the way to the aim's field of view (as it
// does while the pistol is held raised, as in a close fight), and inside the view that a wall behind
// the player pulls in to the player's back; nearer the camera, the zoom and the wall would carry its
// bottom edge out of the window. Its left end stays well right of the body: a card is drawn where
// its item lies, nearer the camera than the gauge, and a player who walks up with the item a little
// to one side sees the card that much to that side; a fifth of a unit to the right still leaves the
// gauge whole beside it.
inline const std::string GAUGE_APPEARANCE = "gauge", GAUGE_MESH = "gauge_bar";
constexpr float GAUGE_CENTRE = -0.85f, GAUGE_HALF_WIDTH = 0.25f, GAUGE_BOTTOM = 1.14f, GAUGE_TOP = 1.26f,
                GAUGE_Z = 0.4f;
inline uint32_t add_gauge(m3gw::File& file, const Picture& empty_picture) {
    const uint32_t texture = add_texture(file, empty_picture, WRAP_CLAMP, FILTER_LINEAR);
    return add_quad(
        file,
        {GAUGE_MESH, GAUGE_APPEARANCE, GAUGE_CENTRE + GAUGE_HALF_WIDTH, GAUGE_CENTRE - GAUGE_HALF_WIDTH,
         GAUGE_BOTTOM, GAUGE_TOP, GAUGE_Z, 1.0f, 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0, true},
        texture);
}

// ---- the pistol's counter ----

// The counter's three digits (the hundreds first) side by side above the pistol's height and a
// little behind the hand, right of it as seen from behind, clear of the player's body and above the
// gauge, so that they stay clear of the line the pistol aims along; each shows the sheet's first cell
// until the game moves its texture to its digit. The play camera that a wall behind the player pulls
// in to the player's back (at the least share of its way that it keeps) looks past them on their
// left, and a counter over the body, or ahead of the hand, would be right in front of it, drawn
// several times as large as from the camera's usual place: this far back and right it is out of that
// view. Yet the view that comes in close behind the right shoulder while the pistol is raised keeps
// the last digit inside its right edge, in a window as narrow as 4:3 too, also once that view has
// zoomed in all the way.
inline const std::string DIGIT_PREFIX = "digit";
constexpr float DIGIT_WIDTH = 0.1f, DIGIT_STEP = 0.12f, DIGIT_BOTTOM = 0.28f, DIGIT_TOP = 0.43f,
                DIGIT_Z = -0.4f, COUNTER_CENTRE = -0.6f;
inline std::vector<uint32_t> add_counter(m3gw::File& file, const Picture& sheet) {
    std::vector<uint32_t> out;
    for (int i = 0; i < 3; i++) {
        const float centre =
            COUNTER_CENTRE + DIGIT_STEP * float(1 - i);  // +x is on the left seen from behind
        const uint32_t texture = add_texture(file, sheet, WRAP_REPEAT, FILTER_NEAREST);
        out.push_back(
            add_quad(file,
                     {DIGIT_PREFIX + std::to_string(i + 1), DIGIT_PREFIX + std::to_string(i + 1) + "_look",
                      centre + DIGIT_WIDTH / 2, centre - DIGIT_WIDTH / 2, DIGIT_BOTTOM, DIGIT_TOP, DIGIT_Z,
                      0.0f, CELL_SHARE, 0.0f, CELL_SHARE, 0xFFFFFFFFu, 0},
                     texture));
    }
    return out;
}

// The group the reload marker hangs from (the weapon's type node): above the pistol.
inline const std::string GRIP_NODE = "weapon51_grip";
constexpr std::array<float, 3> GRIP_AT{0.0f, 0.46f, -0.05f};

// ---- the pistol's clips ----

// The pistol's own clips (30 frames to the second), kept beside its model: the start and the
// ready pose it takes when it is raised and its raised pose, which repeat with the aiming beam shown
// all along; a round, with the beam; lowering and finishing; and the reload, whose event half-way
// refills the pistol from the player's stock (the game plays the reload at the pistol's reload
// rate, half speed: a second).
inline const std::string BEAM_RANGE = "beam", RELOAD_EVENT = "reload";
inline const std::string PISTOL_RAISED_CLIP = "weapon51_ready_raised", PISTOL_FIRE_CLIP = "weapon51_fire",
                         PISTOL_RELOAD_CLIP = "weapon51_reload";
constexpr uint16_t PISTOL_RELOAD_FRAMES = 15, PISTOL_RELOAD_EVENT_FRAME = 8;
struct PistolClip {
    std::string name;
    uint16_t frames;
    bool loop, beam;
};
inline std::vector<PistolClip> pistol_clips() {
    return {{"weapon51_start", 10, false, false},
            {"weapon51_ready", 30, true, true},
            {PISTOL_RAISED_CLIP, 30, true, true},
            {PISTOL_FIRE_CLIP, 10, false, true},
            {"weapon51_lower", 10, false, false},
            {"weapon51_finish", 10, false, false},
            {PISTOL_RELOAD_CLIP, PISTOL_RELOAD_FRAMES, false, false},
            {"weapon51_idle", 30, true, false}};
}
inline Bytes pistol_clip_definition() {
    animdef::Definition d;
    uint16_t at = 1;
    for (const PistolClip& c : pistol_clips()) {
        animdef::Clip clip;
        clip.name = c.name;
        clip.start = at;
        clip.end = uint16_t(at + c.frames);
        clip.loop = c.loop;
        if (c.beam) clip.ranges = {{BEAM_RANGE, clip.start, clip.end}};
        if (c.name == PISTOL_RELOAD_CLIP)
            clip.events = {{RELOAD_EVENT, uint16_t(clip.start + PISTOL_RELOAD_EVENT_FRAME)}};
        at = uint16_t(clip.end + 1);
        d.clips.push_back(clip);
    }
    return animdef::write(d);
}

}  // namespace standin_player
