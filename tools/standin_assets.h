// The stand-in asset pack: what it holds and the bytes of each of its files, built with the
// writers of this folder. `write_pack` writes the whole pack into a folder; the pack's tests read
// each file back through the game's own readers and compare with what is described here.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/audio/sound/sound_bank_names.h"
#include "game/docs/text_table_keys.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_keys.h"
#include "game/player/player_asset_names.h"
#include "game/screens/front_end_names.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/pulsing_prompt_names.h"
#include "game/screens/unlock_screen_names.h"
#include "game/shell/asset_names.h"
#include "game/shell/named_objects.h"
#include "game/shell/pack_paths.h"
#include "game/world/world_constants.h"
#include "tools/doc_writer.h"
#include "tools/image_frames_writer.h"
#include "tools/level_docs_writer.h"
#include "tools/m3g_writer.h"
#include "tools/record_package_writer.h"
#include "tools/sound_bank_writer.h"
#include "tools/standin_choice_overlay.h"
#include "tools/standin_effects.h"
#include "tools/standin_hud.h"
#include "tools/standin_level.h"
#include "tools/standin_menu.h"
#include "tools/standin_music.h"
#include "tools/standin_pickups.h"
#include "tools/standin_small_levels.h"
#include "tools/standin_translations.h"
#include "tools/standin_ui_document.h"
#include "tools/standin_unlocks.h"
#include "tools/unlock_definitions_writer.h"

namespace standin_assets {

using Bytes = std::vector<uint8_t>;

using assetnames::narrow;
using assetnames::stored_at;

// ---- the text table ----

// UTF-8 bytes of a UTF-16 text of the basic plane (the text table's keys and texts are UTF-8).
inline std::string utf8(const char16_t* s) {
    std::string out;
    for (; *s; ++s) {
        const unsigned c = *s;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The name the options page shows for a language: its own name where the pack's fonts have its
// letters, else its name in English (the fonts hold Latin, Greek and Cyrillic only).
inline std::string language_name(const profilekeys::Language& l) {
    static const std::pair<const char16_t*, const char*> kLatinNames[] = {
        {u"ja", "Japanese"}, {u"ko", "Korean"}, {u"zh", "Chinese"}};
    for (const auto& [key, name] : kLatinNames)
        if (std::u16string(l.key) == key) return name;
    return utf8(l.label);
}

// The folder of a language's text table, as the start-up mounts it for the chosen language.
inline std::string text_folder(const profilekeys::Language& l) { return "text_" + narrow(l.key); }

// The title of the played first level.
constexpr const char* kFirstLevelTitle = "The hall";

struct TextEntry {
    std::string key, text;
};
inline std::vector<TextEntry> texts() {
    std::vector<TextEntry> out = {
        {narrow(assetnames::kNoticeTextKey),
         "This is the stand-in game library with its stand-in assets. The game itself and its assets are "
         "not part of this build."},
        {standin_ui::kSplashTitleKey, standin_ui::kSplashTitle},
        {standin_ui::kPackTitleKey, standin_ui::kPackTitle},
        {standin_ui::kTapHintKey, standin_ui::kTapHint},
        {narrow(pulsingprompt::kTextKey), "Tap to start"},
        {"viewer_title", "Model viewer"},
    };
    // Every level of the registry by its title key: the first level's title, then the rooms'.
    for (const leveldocs::Level& l : leveldocs::standin_levels()) {
        const standin_small_level::Room* room = standin_small_level::room_of(l.texts[0]);
        out.push_back({l.texts[2], room ? room->title : kFirstLevelTitle});
    }
    // The rooms' start messages.
    for (const standin_small_level::Room& r : standin_small_level::rooms())
        out.push_back({standin_small_level::goal_key(r), r.goal});
    // The options page's language choice shows each language's own name through the table.
    for (const profilekeys::Language& l : profilekeys::kLanguages)
        out.push_back({utf8(l.label), language_name(l)});
    for (const standin_menu::Text& t : standin_menu::texts()) out.push_back({t.key, t.text});
    for (const standin_choice::Text& t : standin_choice::texts()) out.push_back({t.key, t.text});
    for (const standin_menu::Text& t : standin_menu::result_texts()) out.push_back({t.key, t.text});
    for (const standin_hud::Text& t : standin_hud::texts()) out.push_back({t.key, t.text});
    for (const standin_pickups::Text& t : standin_pickups::texts()) out.push_back({t.key, t.text});
    for (const standin_unlocks::Text& t : standin_unlocks::texts()) out.push_back({t.key, t.text});
    return out;
}

// The texts of a language's table: the English texts translated, the languages' names as they
// are (the options page names each language in its own name). A text without its translation
// stays English.
inline std::vector<TextEntry> texts(const profilekeys::Language& language) {
    namespace tr = standin_translations;
    std::vector<TextEntry> out = texts();
    const int column = tr::column_of(narrow(language.key));
    if (column < 0) return out;
    for (TextEntry& e : out)
        if (const tr::Translation* t = tr::translation_of(e.text)) e.text = t->texts[size_t(column)];
    return out;
}

inline Bytes text_document(const profilekeys::Language& language = profilekeys::kLanguages[0]) {
    using docwriter::Writer;
    Writer w;
    const uint16_t entry = w.struct_type("Entry", {{narrow(texttablekeys::kIdKey), docwriter::KEY},
                                                   {narrow(texttablekeys::kTextKey), docwriter::KEY}});
    std::vector<docwriter::Value> elements;
    for (const TextEntry& e : texts(language))
        elements.push_back(w.inline_struct(entry, {w.key_ref(e.key), w.key_ref(e.text)}));
    const int32_t array = w.array_node(docwriter::STRUCT, entry, elements);
    const int32_t table = w.map_node({{narrow(texttablekeys::kEntriesKey), Writer::array(array)}});
    w.set_root({{narrow(texttablekeys::kTablesKey), Writer::node(table)}});
    return w.file();
}

// A document whose root map is empty: the step definitions of the stand-in, which has no
// screen-layer steps.
inline Bytes empty_document() { return docwriter::Writer().file(); }

// ---- images and models ----

struct Image {
    std::string name;
    uint32_t width, height;
    Bytes rgba;
};

// A picture of the pack's display parts as an image.
inline Image picture_of(const standin_player::Picture& p) { return {p.name, p.width, p.height, p.rgba}; }

// The splash image: a vertical gradient from dark blue to teal with a light band across the
// middle; the notice image: dark grey with a lighter frame.
inline Image splash_image() {
    Image im{"splash", 64, 32, {}};
    for (uint32_t y = 0; y < im.height; y++)
        for (uint32_t x = 0; x < im.width; x++) {
            const bool band = y >= 14 && y < 18;
            im.rgba.insert(im.rgba.end(), {uint8_t(band ? 230 : 16), uint8_t(band ? 230 : 40 + 4 * y),
                                           uint8_t(band ? 230 : 96 + 2 * y), 255});
        }
    return im;
}
inline Image notice_image() {
    Image im{"notice_background", 32, 16, {}};
    for (uint32_t y = 0; y < im.height; y++)
        for (uint32_t x = 0; x < im.width; x++) {
            const bool frame = x == 0 || y == 0 || x == im.width - 1 || y == im.height - 1;
            const uint8_t v = frame ? 200 : 48;
            im.rgba.insert(im.rgba.end(), {v, v, v, 255});
        }
    return im;
}

constexpr uint8_t RGBA_FORMAT = 100;

// Adds one textured quad (or, without an image, a cube of coloured vertices) to the file as a mesh
// named "mesh", reaching `size` units from its middle; returns the mesh's object index.
inline uint32_t add_mesh(m3gw::File& file, const Image* image, float size = 1.0f) {
    using namespace m3gw;
    std::vector<uint32_t> textures;
    if (image) {
        m3gw::Object3D named;
        named.name(image->name);
        const uint32_t img = file.add(
            T_IMAGE, m3gw::image(named, RGBA_FORMAT, false, image->width, image->height, {}, image->rgba));
        textures.push_back(file.add(T_TEXTURE, texture({}, {}, img, 0xFFFFFF, 228, 241, 241, 208, 210)));
    }
    const uint32_t comp =
        file.add(T_COMPOSITING, compositing({}, true, true, true, false, 64, 0.0f, 0.0f, 0.0f));
    const uint32_t poly = file.add(T_POLYGON, polygon({}, 160, 165, 168, false, false, true));
    const uint32_t app = file.add(T_APPEARANCE, appearance({}, 0, comp, 0, poly, 0, textures));

    std::vector<uint32_t> pos, col, tc, indices, lengths;
    int16_t vertices;
    if (image) {
        vertices = 4;
        const int16_t corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& c : corners) {
            pos.insert(pos.end(), {uint32_t(uint16_t(c[0])), uint32_t(uint16_t(c[1])), 0});
            for (float v : {c[0] < 0 ? 0.0f : 1.0f, c[1] < 0 ? 1.0f : 0.0f}) {
                uint32_t wv;
                std::memcpy(&wv, &v, 4);
                tc.push_back(wv);
            }
        }
        indices = {0, 1, 2, 3};
        lengths = {4};
    } else {
        vertices = 8;
        for (int i = 0; i < 8; i++) {
            for (int axis = 0; axis < 3; axis++)
                pos.push_back(uint32_t(uint16_t(int16_t((i >> axis) & 1 ? 1 : -1))));
            col.insert(col.end(), {uint32_t((i & 1) * 255), uint32_t(((i >> 1) & 1) * 255),
                                   uint32_t(((i >> 2) & 1) * 255), 255});
        }
        // Two strips around the cube: the four sides, then the bottom and the top.
        indices = {0, 1, 2, 3, 6, 7, 4, 5, 0, 1, 2, 0, 6, 4, 3, 1, 7, 5};
        lengths = {10, 4, 4};
    }
    const uint32_t positions = file.add(T_VERTEX_ARRAY, vertex_array({}, 2, 3, vertices, pos));
    const uint32_t colours =
        col.empty() ? 0 : file.add(T_VERTEX_ARRAY, vertex_array({}, 1, 4, vertices, col));
    std::vector<m3gw::TexCoords> sets;
    if (!tc.empty())
        sets.push_back({file.add(T_VERTEX_ARRAY, vertex_array({}, 4, 2, vertices, tc)), {0, 0, 0}, 1});
    const uint32_t vb = file.add(
        T_VERTEX_BUFFER, vertex_buffer({}, 0xFFFFFFFFu, positions, {0, 0, 0}, size, 0, colours, sets));
    const uint32_t st = file.add(T_STRIPS, strips({}, 130, 0, indices, lengths));
    const uint32_t sub = file.add(T_SUBMESH, submesh({}, st, app));
    m3gw::NodeRecord m;
    m.object.name("mesh");
    return file.add(T_MESH, mesh(m, vb, {sub}));
}

// A world with a camera and the mesh of `add_mesh` under a group. The world's name is `name`.
inline Bytes model(const std::string& name, const Image* image) {
    using namespace m3gw;
    m3gw::File file;
    const uint32_t me = add_mesh(file, image);
    const uint32_t grp = file.add(T_GROUP, group({}, {me}));
    m3gw::NodeRecord cam;
    cam.transform.component = true;
    cam.transform.translation = {0, 0, 4};
    const uint32_t camera = file.add(T_CAMERA, camera_perspective(cam, 50, 60.0f, 1.5f, 0.1f, 100.0f));
    m3gw::NodeRecord w;
    w.object.name(name);
    file.add(T_WORLD, world(w, {camera, grp}, camera, 0));
    return file.bytes();
}

// A model that scene holders attach below their own nodes: a group named `name` as the file's
// only root (the class the model loader accepts for a root), holding the coloured cube (`size`
// units from its middle to its faces).
inline Bytes pooled_model(const std::string& name, float size = 1.0f) {
    m3gw::File file;
    const uint32_t me = add_mesh(file, nullptr, size);
    m3gw::NodeRecord g;
    g.object.name(name);
    file.add(m3gw::T_GROUP, m3gw::group(g, {me}));
    return file.bytes();
}

// The spawner's creature's model: a group named for the node its animation runs from, holding the
// creature's skinned body and the rig's named nodes, each a group at its own place. Its clips move
// two things over the creature's one timeline: the arms' elbows and hands swing forward for an
// attack's blow and back, and the body falls to its side with the death's clip, about its bottom
// edge on that side, to lie on the floor.
inline Bytes creature_model() {
    m3gw::File file;
    namespace sp = standin_player;
    namespace sl = standin_level;
    using m3gw::Key;
    const std::vector<sl::ClipSpan> spans = sl::creature_clip_spans();
    const uint32_t controller = file.add(m3gw::T_CONTROLLER, m3gw::controller({}, 1.0f, 1.0f, 0, 0, 0.0f, 0));
    const uint32_t end = doormodel::frame_time(spans.back().end);
    constexpr uint8_t LINEAR = 176, SLERP = 177, CONSTANT = 192;
    constexpr uint32_t ORIENTATION = 268, TRANSLATION = 275;
    auto track = [&](uint8_t interpolation, uint32_t components, uint32_t property,
                     const std::vector<Key>& keys) {
        const uint32_t sequence =
            file.add(m3gw::T_KEYFRAMES, m3gw::keyframes({}, interpolation, CONSTANT, end, 0,
                                                        uint32_t(keys.size() - 1), components, keys));
        return file.add(m3gw::T_TRACK, m3gw::track({}, sequence, controller, property));
    };
    // The body shows the first skin until the creature gives it the skin of its kind.
    const uint32_t skin = sp::add_texture(
        file, sp::skin_picture(standin_level::CREATURE_SKINS[0], sp::SKIN_A_DARK, sp::SKIN_A_LIGHT),
        sp::WRAP_CLAMP, sp::FILTER_NEAREST);
    const uint32_t box = sp::add_box(file, sp::CREATURE_BODY, sp::CREATURE_BOX_LOW, sp::CREATURE_BOX_HIGH,
                                     skin, {0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 1.0f, 1.0f});
    m3gw::NodeRecord fall;
    fall.object.name(sl::CREATURE_FALL_NODE);
    {
        const sl::ClipSpan& death = spans.back();
        const float pivot = sp::CREATURE_BOX_HIGH[0];
        std::vector<Key> turn = {{0, {0, 0, 0, 1}}}, shift = {{0, {0, 0, 0}}};
        constexpr int STEPS = 4;
        for (int k = 0; k <= STEPS; k++) {
            const float a = -float(M_PI) / 2 * float(k) / STEPS;
            const uint32_t t =
                doormodel::frame_time(uint16_t(death.start + sl::CREATURE_DEATH_FRAMES * k / STEPS));
            turn.push_back({t, {0, 0, std::sin(a / 2), std::cos(a / 2)}});
            shift.push_back({t, {pivot - pivot * std::cos(a), -pivot * std::sin(a), 0}});
        }
        fall.object.tracks = {track(SLERP, 4, ORIENTATION, turn), track(LINEAR, 3, TRANSLATION, shift)};
    }
    std::vector<uint32_t> kids = {file.add(m3gw::T_GROUP, m3gw::group(fall, {box}))};
    const std::vector<standin_level::RigNode> nodes = standin_level::creature_rig_nodes();
    for (size_t i = 0; i < nodes.size(); i++) {
        const standin_level::RigNode& n = nodes[i];
        m3gw::NodeRecord r;
        r.object.name(n.name);
        r.transform.component = true;
        r.transform.translation = n.at;
        const int body = int(i / 2), arm = body - sl::CREATURE_FIRST_ARM_BODY;
        if (arm >= 0 && arm < int(sl::CREATURE_ARM_SWING.size())) {
            const sl::RigBone& out = sl::CREATURE_ARM_SWING[size_t(arm)];
            const std::array<float, 3>& swung = i % 2 ? out.b : out.a;
            const std::vector<float> rest(n.at.begin(), n.at.end()), swing(swung.begin(), swung.end());
            std::vector<Key> keys = {{0, rest}};
            for (const sl::ClipSpan& c : spans) {
                if (!sl::is_attack_clip(c.name)) continue;
                keys.push_back({doormodel::frame_time(uint16_t(c.start + sl::CREATURE_SWING_START)), rest});
                keys.push_back(
                    {doormodel::frame_time(uint16_t(c.start + sl::CREATURE_HIT_RANGE_START)), swing});
                keys.push_back(
                    {doormodel::frame_time(uint16_t(c.start + sl::CREATURE_HIT_RANGE_END)), swing});
                keys.push_back({doormodel::frame_time(uint16_t(c.start + sl::CREATURE_SWING_BACK)), rest});
            }
            keys.push_back({end, rest});
            r.object.tracks = {track(LINEAR, 3, TRANSLATION, keys)};
        }
        kids.push_back(file.add(m3gw::T_GROUP, m3gw::group(r, {})));
    }
    m3gw::NodeRecord g;
    g.object.name(standin_level::CREATURE_MOTION_NODE);
    file.add(m3gw::T_GROUP, m3gw::group(g, kids));
    return file.bytes();
}

// An image file: the image as the file's only object, with frame definitions when given.
inline Bytes image_file(const Image& image, const std::vector<framesw::Frame>& frames = {}) {
    m3gw::File file;
    m3gw::Object3D named;
    named.name(image.name);
    if (!frames.empty())
        named.parameters.push_back({framesw::FRAMES_PARAMETER, framesw::definitions(frames)});
    file.add(m3gw::T_IMAGE,
             m3gw::image(named, RGBA_FORMAT, false, image.width, image.height, {}, image.rgba));
    return file.bytes();
}

// The name of a file without its extension.
inline std::string stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

// The pooled models the start-up registers, by the file the registry reads for each.
inline std::string pooled_model_file(const NamedPool& pool) {
    return stored_at(narrow(assetnames::kRegistryModelDirectory) + narrow(pool.name));
}

// The images the start-up prepares: 8 by 8 pixels of one colour each, by their place in the
// list, with a lighter diagonal. They lie under the registry's image folder that is a root the
// start-up mounts.
inline Image prepared_image(size_t index) {
    const std::string file = narrow(kPreparedImages[index]);
    Image im{stem(file), 8, 8, {}};
    const uint8_t r = uint8_t(40 + 30 * index), g = uint8_t(200 - 25 * index), b = uint8_t(90 + 20 * index);
    for (uint32_t y = 0; y < im.height; y++)
        for (uint32_t x = 0; x < im.width; x++) {
            const bool diagonal = x == y;
            im.rgba.insert(im.rgba.end(), {uint8_t(diagonal ? 255 : r), uint8_t(diagonal ? 255 : g),
                                           uint8_t(diagonal ? 255 : b), 255});
        }
    return im;
}
// The first prepared image is the HUD's: white, so that the play screen's markers show in the
// colour they are drawn in, and carrying the frames of the rotating marker and the two scaled
// markers, each covering the whole image, under the names the HUD looks up. The HUD draws its
// markers at a small share of their frame's size, so the image is large.
constexpr size_t HUD_IMAGE = 0;
constexpr uint32_t HUD_IMAGE_SIZE = 256;
inline const std::vector<std::string> HUD_MARKER_FRAMES = {"hud_marker_spin", "hud_marker_b", "hud_marker_a"};
inline Image hud_image() {
    Image im{stem(narrow(kPreparedImages[HUD_IMAGE])), HUD_IMAGE_SIZE, HUD_IMAGE_SIZE, {}};
    for (uint32_t i = 0; i < im.width * im.height; i++) im.rgba.insert(im.rgba.end(), {255, 255, 255, 255});
    return im;
}
// The HUD file's two further images: the crosshair of the overlay the play screen shows in its
// middle while the player could raise a weapon (a ring with a dot, where a raised pistol points),
// and the icon of the context indicator (a diamond).
inline const std::string HUD_OVERLAY_FRAME = "hud_overlay", HUD_INDICATOR_FRAME = "hud_indicator";
constexpr uint32_t HUD_OVERLAY_SIZE = 128, HUD_INDICATOR_SIZE = 64;
inline Image hud_overlay_image() {
    Image im{"hud_crosshair", HUD_OVERLAY_SIZE, HUD_OVERLAY_SIZE, {}};
    const float c = float(HUD_OVERLAY_SIZE) / 2 - 0.5f;
    for (uint32_t y = 0; y < im.height; y++)
        for (uint32_t x = 0; x < im.width; x++) {
            const float r = std::hypot(float(x) - c, float(y) - c);
            const bool on = (r >= 40 && r <= 44) || r <= 4;
            im.rgba.insert(im.rgba.end(), {255, 255, 255, uint8_t(on ? 255 : 0)});
        }
    return im;
}
inline Image hud_indicator_image() {
    Image im{"hud_diamond", HUD_INDICATOR_SIZE, HUD_INDICATOR_SIZE, {}};
    const float c = float(HUD_INDICATOR_SIZE) / 2 - 0.5f;
    for (uint32_t y = 0; y < im.height; y++)
        for (uint32_t x = 0; x < im.width; x++) {
            const bool on = std::fabs(float(x) - c) + std::fabs(float(y) - c) <= c;
            im.rgba.insert(im.rgba.end(), {255, 255, 255, uint8_t(on ? 255 : 0)});
        }
    return im;
}
inline Bytes prepared_image_bytes(size_t index) {
    if (index != HUD_IMAGE) return image_file(prepared_image(index));
    const Image im = hud_image(), overlay = hud_overlay_image(), indicator = hud_indicator_image();
    std::vector<framesw::Frame> frames;
    for (const std::string& name : HUD_MARKER_FRAMES)
        frames.push_back({name, 0, int32_t(im.width), int32_t(im.height), true});
    frames.push_back({HUD_OVERLAY_FRAME, 1, int32_t(overlay.width), int32_t(overlay.height), true});
    frames.push_back({HUD_INDICATOR_FRAME, 2, int32_t(indicator.width), int32_t(indicator.height), true});
    m3gw::File file;
    bool first = true;
    for (const Image* image : {&im, &overlay, &indicator}) {
        m3gw::Object3D named;
        named.name(image->name);
        if (first) named.parameters.push_back({framesw::FRAMES_PARAMETER, framesw::definitions(frames)});
        first = false;
        file.add(m3gw::T_IMAGE,
                 m3gw::image(named, RGBA_FORMAT, false, image->width, image->height, {}, image->rgba));
    }
    return file.bytes();
}
inline std::string prepared_image_file(size_t index) {
    return stored_at(narrow(assetnames::kRegistryImageFallbackDirectory) + narrow(kPreparedImages[index]));
}

inline std::string model_file() { return narrow(assetnames::kModelDir) + "/standin_cube.m3g"; }

// ---- the unlock announcer's panel ----

// The announcer's file: its panel's image, 64 by 16 pixels of dark blue with a light frame, and an
// icon for each of the pack's entries, with the frame definitions the image loader reads from the
// first object's parameter 500: one frame per image, the panel's under the name the announcer looks
// up for its first-draw texture hand-over, each icon's under the name the announcer makes of its
// entry's name. The unlocks page's pictures are the same icons, under the names its detail looks
// up.
inline Image panel_image() {
    Image im{"unlock_panel", 64, 16, {}};
    for (uint32_t y = 0; y < im.height; y++)
        for (uint32_t x = 0; x < im.width; x++) {
            const bool frame = x == 0 || y == 0 || x == im.width - 1 || y == im.height - 1;
            im.rgba.insert(im.rgba.end(), {uint8_t(frame ? 220 : 20), uint8_t(frame ? 220 : 30),
                                           uint8_t(frame ? 220 : 70), 230});
        }
    return im;
}
// The file of `images`, each image's frame under the name beside it, covering the whole image (a
// frame without its rectangles would draw one texel of its image's corner).
inline Bytes framed_images_file(const std::vector<std::pair<Image, std::string>>& images) {
    std::vector<framesw::Frame> frames;
    for (size_t i = 0; i < images.size(); i++)
        frames.push_back({images[i].second, int32_t(i), int32_t(images[i].first.width),
                          int32_t(images[i].first.height), true});
    m3gw::File file;
    for (size_t i = 0; i < images.size(); i++) {
        m3gw::Object3D named;
        named.name(images[i].first.name);
        if (i == 0) named.parameters.push_back({framesw::FRAMES_PARAMETER, framesw::definitions(frames)});
        const Image& im = images[i].first;
        file.add(m3gw::T_IMAGE, m3gw::image(named, RGBA_FORMAT, false, im.width, im.height, {}, im.rgba));
    }
    return file.bytes();
}
// The icons of the pack's entries, each under the frame name `name_of` gives its entry's name.
template <class NameOf>
inline std::vector<std::pair<Image, std::string>> entry_icons(NameOf name_of) {
    namespace su = standin_unlocks;
    std::vector<std::pair<Image, std::string>> out;
    const std::vector<unlockdefs::Definition> defs = unlockdefs::standin_definitions();
    const std::vector<uint32_t> colours = su::icon_colours();
    for (size_t i = 0; i < defs.size(); i++)
        out.push_back({Image{"icon_" + std::to_string(i), su::kIconPixels, su::kIconPixels,
                             su::icon_rgba(colours[i % colours.size()])},
                       name_of(defs[i].name)});
    return out;
}
inline Bytes panel_file() {
    std::vector<std::pair<Image, std::string>> images = {
        {panel_image(), narrow(profilekeys::kNotifierTexture)}};
    for (auto& icon : entry_icons(standin_unlocks::icon_name)) images.push_back(std::move(icon));
    return framed_images_file(images);
}
inline Bytes unlock_pictures_file() {
    namespace W = screens::WidgetNames;
    return framed_images_file(entry_icons([](const std::string& name) {
        return narrow(W::kUnlockPicturePrefix) + name + narrow(W::kUnlockPictureSuffix);
    }));
}

// ---- the levels' own files ----

// Where the level loader reads a level's data document: its folder in front of the record's
// document name. (The level writer's own folder constant names another place; the pack follows
// the loader.)
inline std::string level_data_folder() { return stored_at(narrow(world_k::DEFINITION_FOLDER)); }

// A level's scene model, read through the resource registry's model folder: a group named after
// the scene holding the coloured cube, the root the model loader accepts.
inline std::string level_scene_file(const leveldocs::Level& level) {
    return stored_at(narrow(assetnames::kRegistryModelDirectory) + level.texts[4]);
}

// A level's sound definitions: the document named by the scene file up to its first ".". The
// stand-in's levels have no sounds of their own, so each list is an empty document.
inline std::string level_sound_file(const leveldocs::Level& level) {
    const std::string& scene = level.texts[4];
    return stored_at(narrow(levelkeys::kSoundDocumentPrefix) + scene.substr(0, scene.find('.')) +
                     narrow(levelkeys::kSoundDocumentSuffix));
}

// ---- the player's files ----

// A name format of the player's files with its one number filled in.
inline std::string filled(const char16_t* format, int n) {
    std::string s = narrow(format);
    const size_t at = s.find("{0}");
    return at == std::string::npos ? s : s.replace(at, 3, std::to_string(n));
}

// Every image the player, its weapons and its tool fetch by name: the variant images, the
// gauge images of every tier, the overlay, retexture, meter and marker images, the beam and
// the tool indicator.
inline std::vector<std::string> player_image_names() {
    using namespace playerassets;
    std::vector<std::string> out;
    for (int v = 1; v <= kVariantCount; v++) out.push_back(filled(kVariantImage, v));
    for (int32_t tier : kGaugeTiers)
        for (const char16_t* format : kGaugeTemplates) out.push_back(filled(format, tier));
    for (const auto& pair : kRetexture) out.push_back(narrow(pair[1]));
    for (const char16_t* name : {kOverlayImage, kToolImage, kDigitImage, kMeterBackImage, kReloadMarkerImage,
                                 kGuideRibbonImage, kAimBeamImage, kToolIndicatorImage})
        out.push_back(narrow(name));
    return out;
}

// A player image: 8 by 8 pixels, one colour by its place in the list, with a light frame.
inline Image player_image(size_t index) {
    const std::string name = player_image_names()[index];
    Image im{stem(name), 8, 8, {}};
    const uint8_t r = uint8_t(60 + 37 * index), g = uint8_t(180 - 23 * index), b = uint8_t(50 + 53 * index);
    for (uint32_t y = 0; y < im.height; y++)
        for (uint32_t x = 0; x < im.width; x++) {
            const bool frame = x == 0 || y == 0 || x == im.width - 1 || y == im.height - 1;
            im.rgba.insert(im.rgba.end(), {uint8_t(frame ? 240 : r), uint8_t(frame ? 240 : g),
                                           uint8_t(frame ? 240 : b), 255});
        }
    return im;
}
// The player images that show something of their own: the gauge of every tier in the colour of
// its band, the aiming beam and the reload marker's ring; the others are plain.
inline Image player_picture(size_t index) {
    using namespace playerassets;
    const Image plain = player_image(index);
    const std::string name = player_image_names()[index];
    for (int32_t tier : kGaugeTiers)
        for (size_t band = 0; band < std::size(kGaugeTemplates); band++)
            if (name == filled(kGaugeTemplates[band], tier))
                return picture_of(
                    standin_player::gauge_picture(plain.name, standin_player::kGaugeColours[band]));
    if (name == narrow(kAimBeamImage)) return picture_of(standin_player::beam_picture(plain.name));
    if (name == narrow(kReloadMarkerImage)) return picture_of(standin_player::ring_picture(plain.name));
    return plain;
}
// Where the registry finds a named image, or a named model (the player's, the front end's).
inline std::string player_image_file(const std::string& name) {
    return stored_at(narrow(assetnames::kRegistryImageFallbackDirectory) + name);
}
inline std::string player_model_file(const char16_t* name) {
    return stored_at(narrow(assetnames::kRegistryModelDirectory) + narrow(name));
}

// ---- the material package of the model viewer ----

struct Material {
    std::string label;
    uint32_t colour;
    float shininess;
};
inline Material material() { return {"standin grey", 0xFF808080u, 16.0f}; }
inline std::string material_file() { return narrow(assetnames::kMaterialDir) + "/standin.rpk"; }
inline std::string material_root() { return "standin"; }

inline Bytes material_package() {
    recpack::Package p;
    const Material m = material();
    p.classes.push_back({0,
                         0,
                         "Material",
                         12,
                         {{"colour", recpack::KIND_VALUE, recpack::T_U32, 0},
                          {"shininess", recpack::KIND_VALUE, recpack::T_F32, 4},
                          {"label", recpack::KIND_VALUE, recpack::T_STRING, 8}}});
    recpack::Instance inst{1, 0, {}};
    inst.data.u32(0, m.colour);
    inst.data.f32(4, m.shininess);
    inst.data.u32(8, p.str(m.label));
    p.instances.push_back(inst);
    p.roots.push_back({material_root(), 1});
    return recpack::write(p);
}

// ---- sounds ----

constexpr uint32_t SAMPLE_RATE = 22050;

// The theme of every level, as the level registry names them.
inline std::vector<std::string> level_themes() {
    std::vector<std::string> out;
    for (const leveldocs::Level& l : leveldocs::standin_levels()) out.push_back(l.texts[7]);
    return out;
}

// The sounds the start-up names, each with one tone as its variant; the first gets a second one.
inline std::vector<soundbank::Sound> sounds() {
    std::vector<soundbank::Sound> out;
    for (const auto& name : assetnames::kSoundNames) {
        soundbank::Sound s;
        s.name = narrow(name);
        s.mode = 0;
        s.variants = {s.name + ".aiff"};
        out.push_back(s);
    }
    out[0].variants.push_back(out[0].name + "_2.aiff");
    // The played level's own sounds.
    for (const std::string& name : standin_level::LEVEL_SOUNDS) {
        soundbank::Sound s;
        s.name = name;
        s.mode = 0;
        s.variants = {name + ".aiff"};
        out.push_back(s);
    }
    for (const soundbank::Sound& s : standin_menu::sounds()) out.push_back(s);
    // The sounds of the level's actions and its music, after the others (whose pitches stay as
    // they were).
    std::vector<std::string> played = standin_level::ACTION_SOUNDS;
    played.push_back(standin_level::LEVEL_MUSIC);
    // The pistol's reload, its empty click and its cue, after those.
    for (const std::string& name : standin_level::PISTOL_SOUNDS) played.push_back(name);
    // The door's closing and shut, after those.
    for (const std::string& name : standin_level::DOOR_CLOSING_SOUNDS) played.push_back(name);
    // The themes of the levels after the first, the options page's arrows and its music volume's
    // preview, after those.
    for (const std::string& name : level_themes())
        if (name != standin_level::LEVEL_MUSIC) played.push_back(name);
    for (const char16_t* name :
         {OptionPanelNames::kPairFirstPress, OptionPanelNames::kPairFirstRelease,
          OptionPanelNames::kPairSecondPress, OptionPanelNames::kPairSecondRelease,
          OptionPanelNames::kChoiceFirstRelease, OptionPanelNames::kChoiceSecondRelease,
          OptionPanelNames::kVolumePreviewSound})
        played.push_back(narrow(name));
    for (const std::string& name : played) {
        soundbank::Sound s;
        s.name = name;
        s.mode = 0;
        s.variants = {name + ".aiff"};
        out.push_back(s);
    }
    return out;
}
inline std::string sample_path(const std::string& variant) {
    return std::string(sound::kSampleFolder) + variant;
}
// The music: the menu's piece and the levels' themes (standin_music.h).
inline std::vector<standin_music::Piece> music() {
    return standin_music::pieces(standin_menu::kMusicTrack, level_themes());
}
inline const standin_music::Piece* piece_of(const std::string& sound) {
    static const std::vector<standin_music::Piece> all = music();
    for (const standin_music::Piece& p : all)
        if (p.name == sound) return &p;
    return nullptr;
}
// Every variant's sound: a tone of a pitch by its place in the list, or the music of its name.
inline std::vector<std::pair<std::string, Bytes>> samples() {
    std::vector<std::pair<std::string, Bytes>> out;
    float hz = 440.0f;
    for (const soundbank::Sound& s : sounds())
        for (const std::string& v : s.variants) {
            if (const standin_music::Piece* p = piece_of(s.name))
                out.push_back({v, soundbank::aiff(standin_music::kRate, 1,
                                                  standin_music::render(*p, standin_music::kRate))});
            else
                out.push_back({v, soundbank::aiff(SAMPLE_RATE, 1, soundbank::tone(SAMPLE_RATE, hz, 0.15f))});
            hz *= 1.12246f;
        }
    return out;
}

// ---- the played first level ----

// The first level's data document and scene, which make it a level to play.
inline std::vector<std::pair<std::string, Bytes>> played_level_files() {
    const leveldocs::Level first = leveldocs::standin_levels()[0];
    std::vector<std::pair<std::string, Bytes>> out = {
        {level_data_folder() + first.texts[3], standin_level::data_document()},
        {level_scene_file(first), standin_level::scene(stem(first.texts[4]))}};
    for (const std::string& name : standin_level::ENTITY_MODELS)
        out.push_back({stored_at(narrow(assetnames::kRegistryModelDirectory) + name),
                       name == "t25_model"               ? creature_model()
                       : name == standin_pickups::kModel ? pooled_model(name, standin_pickups::kModelHalfSize)
                                                         : pooled_model(name)});
    for (size_t i = 0; i < standin_level::ENTITY_IMAGES.size(); i++) {
        Image im = player_image(i);
        im.name = standin_level::ENTITY_IMAGES[i];
        if (im.name == standin_pickups::kOverlayImage)
            im = {im.name, standin_pickups::kOverlaySize, standin_pickups::kOverlaySize,
                  standin_pickups::overlay_rgba()};
        out.push_back({player_image_file(im.name), image_file(im)});
    }
    // The creature's two skins, which the creature fetches by name for its body.
    namespace sp = standin_player;
    for (const auto& [name, dark, light] :
         {std::tuple{standin_level::CREATURE_SKINS[0], sp::SKIN_A_DARK, sp::SKIN_A_LIGHT},
          std::tuple{standin_level::CREATURE_SKINS[1], sp::SKIN_B_DARK, sp::SKIN_B_LIGHT}})
        out.push_back({player_image_file(name), image_file(picture_of(sp::skin_picture(name, dark, light)))});
    // The level's clip definition beside its scene: the door's clips, which the door placed from
    // the scene's template plays on its part through the level's definition.
    out.push_back(
        {stored_at(narrow(assetnames::kRegistryModelDirectory) + stem(first.texts[4]) + "_anim.dat"),
         doormodel::clips()});
    return out;
}

// The rooms of the levels after the first: each level's data document and scene.
inline std::vector<std::pair<std::string, Bytes>> room_level_files() {
    std::vector<std::pair<std::string, Bytes>> out;
    for (const leveldocs::Level& level : leveldocs::standin_levels())
        if (const standin_small_level::Room* room = standin_small_level::room_of(level.texts[0])) {
            out.push_back({level_data_folder() + level.texts[3], standin_small_level::data_document(*room)});
            out.push_back({level_scene_file(level), standin_small_level::scene(*room, stem(level.texts[4]))});
        }
    return out;
}

// Puts a file in place of the one of the same path in the list.
inline void replace_file(std::vector<std::pair<std::string, Bytes>>& files,
                         std::pair<std::string, Bytes> file) {
    for (auto& f : files)
        if (f.first == file.first) {
            f.second = std::move(file.second);
            return;
        }
    files.push_back(std::move(file));
}

// ---- the pack ----

// Every file of the pack (the fonts aside) by its path under the pack's folder.
inline std::vector<std::pair<std::string, Bytes>> files() {
    std::vector<std::pair<std::string, Bytes>> out = {
        {stored_at(assetnames::kStepDefinitions), empty_document()},
        {stored_at(assetnames::kUiDocument), uidocw::write(standin_ui::document())},
        {stored_at(profilekeys::kUnlockDefinitionsPath),
         unlockdefs::document(unlockdefs::standin_definitions())},
    };
    // Every language the options page offers has its text table, each with its own texts.
    for (const profilekeys::Language& l : profilekeys::kLanguages)
        out.push_back({text_folder(l) + "/" + narrow(assetnames::kTextFile), text_document(l)});
    for (auto& level :
         leveldocs::standin_files(stored_at(assetnames::kLevelRegistryDocument), level_data_folder()))
        out.push_back(std::move(level));
    for (const leveldocs::Level& level : leveldocs::standin_levels()) {
        out.push_back({level_scene_file(level), pooled_model(stem(level.texts[4]))});
        out.push_back({level_sound_file(level), empty_document()});
    }
    for (auto& file : played_level_files()) replace_file(out, std::move(file));
    for (auto& file : room_level_files()) replace_file(out, std::move(file));
    out.push_back({stored_at(profilekeys::kNotifierAsset), panel_file()});
    out.push_back({stored_at(screens::WidgetNames::kUnlockablesScene), unlock_pictures_file()});
    const Image notice = notice_image(), splash = splash_image();
    out.push_back({narrow(assetnames::kNoticeLayoutFile), model("notice", &notice)});
    out.push_back({narrow(assetnames::kSplashImageFile), model("splash", &splash)});
    out.push_back({model_file(), model("standin_cube", nullptr)});
    for (const NamedPool& pool : kStartupPools)
        out.push_back({pooled_model_file(pool), pooled_model(stem(narrow(pool.name)))});
    for (size_t i = 0; i < std::size(kPreparedImages); i++)
        out.push_back({prepared_image_file(i), prepared_image_bytes(i)});
    // The front-end menu's scene, through the registry's model folder.
    out.push_back({player_model_file(kFrontEndModel),
                   standin_menu::scene_model([](m3gw::File& f) { return add_mesh(f, nullptr); })});
    out.push_back({stored_at(narrow(assetnames::kRegistryModelDirectory) + standin_menu::clip_file_name()),
                   standin_menu::clip_definition()});
    for (const char16_t* name : playerassets::kModels)
        out.push_back({player_model_file(name),
                       name == playerassets::kModelName
                           ? standin_level::player_model(stem(narrow(name)),
                                                         [](m3gw::File& f) { return add_mesh(f, nullptr); })
                       : name == playerassets::kWeapon51Model
                           ? standin_level::weapon_model(stem(narrow(name)),
                                                         [](m3gw::File& f) { return add_mesh(f, nullptr); })
                           : pooled_model(stem(narrow(name)))});
    // The player's clips beside its model.
    out.push_back({stored_at(narrow(assetnames::kRegistryModelDirectory) +
                             stem(narrow(playerassets::kModelName)) + "_anim.dat"),
                   standin_level::player_clips()});
    // The spawner's creature's clips beside its model.
    out.push_back({stored_at(narrow(assetnames::kRegistryModelDirectory) + standin_level::CREATURE_CLIP_FILE),
                   standin_level::creature_clips()});
    const std::vector<std::string> images = player_image_names();
    for (size_t i = 0; i < images.size(); i++)
        out.push_back({player_image_file(images[i]), image_file(player_picture(i))});
    // The pistol's clips beside its model.
    out.push_back({stored_at(narrow(assetnames::kRegistryModelDirectory) +
                             narrow(playerassets::kWeapon51Model) + "_anim.dat"),
                   standin_player::pistol_clip_definition()});
    out.push_back({material_file(), material_package()});
    out.push_back({sound::kBankFileName, soundbank::write(sounds())});
    for (auto& [name, bytes] : samples()) out.push_back({sample_path(name), std::move(bytes)});
    for (auto& [name, bytes] : standin_effects::files()) out.push_back({stored_at(name), std::move(bytes)});
    return out;
}

// The font files of the pack, copied from the stand-in font folder.
inline std::vector<std::string> font_files() { return {"standin_sans.ttf", "standin_sans.ttc"}; }

}  // namespace standin_assets
