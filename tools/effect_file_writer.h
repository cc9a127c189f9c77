// Writes effect definition files: record packages holding an effect record with its emitters,
// their shapes and styles, and the tracks and keyframes of the styles, in the layout the particle
// definitions read; and the whole file the effect cache loads, whose root lists its effects under
// the cache's key. The stand-in pack's effects and the particle tests use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/player/level/effect_names.h"
#include "tools/record_package_writer.h"

namespace effectfile {

constexpr uint32_t K1 = recpack::KIND_VALUE, KV = recpack::KIND_VALUES, KR = recpack::KIND_REFS;
constexpr uint32_t TB = recpack::T_BOOL, TU = recpack::T_U32, TS = recpack::T_S32, TF = recpack::T_F32,
                   TSTR = recpack::T_STRING;

// ---- a small effect document ----

// Makes instance data at least `n` bytes long (the fixed part of its class).
inline void pad(recpack::Data& d, uint32_t n) {
    if (d.bytes.size() < n) d.bytes.resize(n);
}

// Class indexes (1-based) of the effect package.
enum { C_EFFECT = 1, C_EMITTER, C_SHAPE, C_STYLE, C_COLOUR, C_RECT, C_ROTATION, C_SIZE_PAIR, C_KEY, C_RKEY };

struct EffectDoc {
    recpack::Package p;
    EffectDoc() {
        p.classes = {
            {0, 0, "Effect", 8, {{"emitters", KR, 0, 0}}},
            {0,
             0,
             "Emitter",
             24,
             {{"kind", K1, TU, 0}, {"count", K1, TU, 4}, {"shape", KR, 0, 8}, {"style", KR, 0, 16}}},
            {0,
             0,
             "EmitterShape",
             52,
             {{"rate", K1, TF, 0},
              {"radius", K1, TF, 4},
              {"speed", K1, TF, 8},
              {"speedVariance", K1, TF, 12},
              {"cone", K1, TF, 16},
              {"coneVariance", K1, TF, 20},
              {"acceleration", KV, TF, 24},
              {"spread", K1, TF, 32},
              {"spreadVariance", K1, TF, 36},
              {"oneShot", K1, TB, 40},
              {"burst", K1, TF, 44}}},
            {0,
             0,
             "ParticleStyle",
             64,
             {{"lifetime", K1, TF, 0},
              {"lifetimeVariance", K1, TF, 4},
              {"relativeTime", K1, TB, 8},
              {"depthSort", K1, TB, 9},
              {"depthWrite", K1, TB, 10},
              {"angle", K1, TF, 12},
              {"angleVariance", K1, TF, 16},
              {"fadeMode", K1, TU, 20},
              {"fadeSpeed", K1, TF, 24},
              {"spin", K1, TF, 28},
              {"blending", K1, TU, 32},
              {"depthOffset", K1, TF, 36},
              {"layer", K1, TS, 40},
              {"tracks", KR, 0, 44},
              {"texture", K1, TSTR, 52}}},
            {0, 0, "ColourTrack", 12, {{"keyframes", KR, 0, 0}, {"interpolate", K1, TB, 8}}},
            {0, 0, "RectangleTrack", 12, {{"keyframes", KR, 0, 0}, {"interpolate", K1, TB, 8}}},
            {0, 0, "RotationTrack", 12, {{"keyframes", KR, 0, 0}, {"interpolate", K1, TB, 8}}},
            {0, 0, "SizePairTrack", 12, {{"keyframes", KR, 0, 0}, {"interpolate", K1, TB, 8}}},
            {0,
             0,
             "Key",
             32,
             {{"time", K1, TU, 0},
              {"red", K1, TF, 4},
              {"green", K1, TF, 8},
              {"blue", K1, TF, 12},
              {"alpha", K1, TF, 16},
              {"value", K1, TF, 20},
              {"width", K1, TF, 24},
              {"height", K1, TF, 28}}},
            {0, 0, "RectKey", 12, {{"time", K1, TU, 0}, {"rectangle", KV, TF, 4}}},
        };
    }
    // Adds an instance, returning its 1-based index.
    uint32_t add(uint32_t cls, recpack::Data d) {
        p.instances.push_back({cls, 0, d});
        return uint32_t(p.instances.size());
    }
    // A reference list at `offset` of `d` whose entries follow the fixed part at `relative`.
    static void refs(recpack::Data& d, uint32_t offset, uint32_t fixed, uint32_t relative,
                     std::vector<uint32_t> to) {
        d.array(offset, relative, uint32_t(to.size()));
        for (size_t i = 0; i < to.size(); i++) d.u32(fixed + relative + 4 * uint32_t(i), to[i]);
    }
    uint32_t shape(float accel_count = 3, float one_shot = 0, float rate = 2.0f, float burst = 3.7f) {
        recpack::Data d;
        d.f32(0, rate);
        d.f32(4, 0.0f);
        d.f32(8, 3.0f);
        d.f32(12, 0.0f);
        d.f32(16, 40.0f);  // replaced by the spread pair
        d.f32(20, 5.0f);
        d.f32(32, 0.0f);
        d.f32(36, 0.0f);
        d.u8(40, uint8_t(one_shot));
        d.f32(44, burst);
        const uint32_t n = uint32_t(accel_count);
        d.array(24, 0, n);
        const float acc[3] = {0.0f, -10.0f, 1.0f};
        for (uint32_t i = 0; i < n; i++) d.f32(52 + 4 * i, acc[i % 3]);
        pad(d, 52);
        return add(C_SHAPE, d);
    }
    uint32_t key(uint32_t time, std::vector<float> values) {
        recpack::Data d;
        d.u32(0, time);
        for (size_t i = 0; i < values.size() && i < 7; i++) d.f32(4 + 4 * uint32_t(i), values[i]);
        pad(d, 32);
        return add(C_KEY, d);
    }
    uint32_t rect_key(uint32_t time, std::vector<float> values) {
        recpack::Data d;
        d.u32(0, time);
        d.array(4, 0, uint32_t(values.size()));
        for (size_t i = 0; i < values.size(); i++) d.f32(12 + 4 * uint32_t(i), values[i]);
        pad(d, 12);
        return add(C_RKEY, d);
    }
    uint32_t track(uint32_t cls, std::vector<uint32_t> keys, bool interpolate = true) {
        recpack::Data d;
        refs(d, 0, 12, 0, keys);
        d.u8(8, interpolate ? 1 : 0);
        pad(d, 12);
        return add(cls, d);
    }
    uint32_t style(std::vector<uint32_t> tracks, uint32_t fade_mode = 2, uint8_t depth_sort = 0) {
        recpack::Data d;
        d.f32(0, 1.0f);
        d.f32(4, 0.0f);
        d.u8(8, 1);
        d.u8(9, depth_sort);
        d.u8(10, 1);
        d.f32(12, 0.0f);
        d.f32(16, 0.0f);
        d.u32(20, fade_mode);
        d.f32(24, 4.0f);
        d.f32(28, 0.25f);
        d.u32(32, 65);
        d.f32(36, 1.5f);
        d.s32(40, 3);
        refs(d, 44, 64, 0, tracks);
        d.u32(52, 0);
        pad(d, 64);
        return add(C_STYLE, d);
    }
    uint32_t emitter(uint32_t kind, uint32_t count, std::vector<uint32_t> shapes,
                     std::vector<uint32_t> styles) {
        recpack::Data d;
        d.u32(0, kind);
        d.u32(4, count);
        refs(d, 8, 24, 0, shapes);
        refs(d, 16, 24, 4 * uint32_t(shapes.size()), styles);
        pad(d, 24);
        return add(C_EMITTER, d);
    }
    uint32_t effect(std::vector<uint32_t> emitters) {
        recpack::Data d;
        refs(d, 0, 8, 0, emitters);
        pad(d, 8);
        const uint32_t i = add(C_EFFECT, d);
        p.roots = {{"effect", i}};
        return i;
    }
};

// The class of an effect file's root: the list of its effects under the cache's key.
inline uint32_t file_class(EffectDoc& doc) {
    std::string key;
    for (const char16_t* c = fxcache::EFFECT_LIST_KEY; *c; c++) key.push_back(char(*c));
    doc.p.classes.push_back({0, 0, "EffectFile", 8, {{key, recpack::KIND_REFS, 0, 0}}});
    return uint32_t(doc.p.classes.size());
}

// The effect file of `doc` whose root lists `effects` (instances of `doc`; the first is the one
// built).
inline recpack::Bytes file(EffectDoc& doc, const std::vector<uint32_t>& effects) {
    const uint32_t cls = file_class(doc);
    recpack::Data d;
    EffectDoc::refs(d, 0, 8, 0, effects);
    pad(d, 8);
    doc.p.roots = {{"file", doc.add(cls, d)}};
    return recpack::write(doc.p);
}

}  // namespace effectfile
