// The stand-in pack's effect files: the four effects the start-up preloads and the effect
// entities borrow by name (the muzzle flash of a shot, the impact of a round on a surface, the
// blood of a struck creature, an explosion). Each is one burst of camera-facing squares that
// fly apart, change colour and shrink or grow over their short life, then end, so that the effect
// entity showing it removes itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/player/level/effect_names.h"
#include "tools/effect_file_writer.h"

namespace standin_effects {

using Bytes = recpack::Bytes;

// How one effect looks. Sizes and speeds are in units before the scale the start-up builds the
// effect with (a half for the muzzle and the blood, a quarter for the impact, twice for the
// explosion); colours are red, green, blue and alpha from 0 to 1.
struct Look {
    const char16_t* name;
    uint32_t particles;
    float lifetime;                 // seconds
    float speed, speed_variance;    // units a second
    float spread, spread_variance;  // degrees off the emitter's axis
    float gravity;                  // downward acceleration, units a second squared
    float size_from, size_to;       // the squares' side at birth and at the end
    std::vector<float> colour_from, colour_to;
    uint32_t blending;  // the compositing mode: 64 alpha, 65 additive
};

inline const std::vector<Look>& looks() {
    static const std::vector<Look> out = {
        {fxcache::EFFECT_MUZZLE,
         6,
         0.12f,
         1.5f,
         0.5f,
         20,
         10,
         0,
         0.5f,
         0.2f,
         {1, 0.95f, 0.6f, 1},
         {1, 0.5f, 0.1f, 0},
         65},
        {fxcache::EFFECT_IMPACT,
         10,
         0.4f,
         6,
         2,
         35,
         15,
         10,
         0.8f,
         0.3f,
         {1, 1, 0.85f, 1},
         {0.6f, 0.6f, 0.6f, 0},
         65},
        {fxcache::EFFECT_BLOOD,
         12,
         0.5f,
         2.5f,
         1,
         40,
         20,
         6,
         0.3f,
         0.15f,
         {0.75f, 0.05f, 0.05f, 1},
         {0.4f, 0, 0, 0},
         64},
        {fxcache::EFFECT_EXPLOSION,
         16,
         0.8f,
         1.5f,
         0.75f,
         80,
         10,
         -0.5f,
         0.6f,
         1.2f,
         {1, 0.85f, 0.3f, 1},
         {0.5f, 0.1f, 0, 0},
         65},
    };
    return out;
}

// Keyframe times of a style's tracks, over a particle's life (the tracks are sampled at its age
// relative to its lifetime).
constexpr uint32_t TRACK_START = 0, TRACK_END = 1000;

// Field offsets of the writer's shape and style records.
constexpr uint32_t SHAPE_RATE = 0, SHAPE_SPEED = 8, SHAPE_SPEED_VARIANCE = 12, SHAPE_CONE = 16,
                   SHAPE_CONE_VARIANCE = 20, SHAPE_SPREAD = 32, SHAPE_SPREAD_VARIANCE = 36,
                   SHAPE_ONE_SHOT = 40, SHAPE_BURST = 44, SHAPE_ACCELERATION = 52;
constexpr uint32_t STYLE_LIFETIME = 0, STYLE_DEPTH_WRITE = 10, STYLE_SPIN = 28, STYLE_BLENDING = 32,
                   STYLE_DEPTH_OFFSET = 36, STYLE_LAYER = 40;

inline Bytes effect_file(const Look& look) {
    using namespace effectfile;
    EffectDoc doc;
    auto key_with = [&](uint32_t time, const std::vector<float>& colour, float size) {
        std::vector<float> values = colour;
        values.resize(4);
        values.push_back(0);                        // value (unused by both tracks)
        values.insert(values.end(), {size, size});  // width and height
        return doc.key(time, values);
    };
    const uint32_t from = key_with(TRACK_START, look.colour_from, look.size_from),
                   to = key_with(TRACK_END, look.colour_to, look.size_to);
    const uint32_t colour = doc.track(C_COLOUR, {from, to});
    const uint32_t size = doc.track(C_SIZE_PAIR, {from, to});
    // One burst: every particle slot used once within the first update, then no more.
    const uint32_t shape = doc.shape(3, 1, float(look.particles) * 4, 1);
    recpack::Data& s = doc.p.instances[shape - 1].data;
    s.f32(SHAPE_RATE, float(look.particles) * 4);
    s.f32(SHAPE_SPEED, look.speed);
    s.f32(SHAPE_SPEED_VARIANCE, look.speed_variance);
    for (const uint32_t angle : {SHAPE_CONE, SHAPE_SPREAD}) s.f32(angle, look.spread);
    for (const uint32_t variance : {SHAPE_CONE_VARIANCE, SHAPE_SPREAD_VARIANCE})
        s.f32(variance, look.spread_variance);
    s.u8(SHAPE_ONE_SHOT, 1);
    const float acceleration[3] = {0, -look.gravity, 0};
    for (uint32_t i = 0; i < 3; i++) s.f32(SHAPE_ACCELERATION + 4 * i, acceleration[i]);
    const uint32_t style = doc.style({colour, size}, 1);
    recpack::Data& st = doc.p.instances[style - 1].data;
    st.f32(STYLE_LIFETIME, look.lifetime);
    st.u8(STYLE_DEPTH_WRITE, 0);
    st.f32(STYLE_SPIN, 0.5f);
    st.u32(STYLE_BLENDING, look.blending);
    st.f32(STYLE_DEPTH_OFFSET, 0);
    // Above the models' layer (0): the render queue orders blended entries of one layer by the
    // addresses of their render state, so an effect on the models' layer could be drawn before the
    // model it bursts on and be painted over by it.
    st.s32(STYLE_LAYER, 1);
    const uint32_t emitter = doc.emitter(0, look.particles, {shape}, {style});
    return file(doc, {doc.effect({emitter})});
}

// The pack's effect files by the names the game opens them by.
inline std::vector<std::pair<std::string, Bytes>> files() {
    std::vector<std::pair<std::string, Bytes>> out;
    for (const Look& look : looks()) {
        std::string name;
        for (const char16_t* c = look.name; *c; c++) name.push_back(char(*c));
        out.push_back({name, effect_file(look)});
    }
    return out;
}

}  // namespace standin_effects
