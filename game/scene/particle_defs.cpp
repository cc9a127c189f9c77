// Particle effect definitions read from data documents: the effect (a list of emitter entries),
// the particle style of an emitter (lifetime, angles, keyframe tracks and appearance with its
// textures) and its emitter shape (rate, speeds, cone, spawn radius, acceleration, one-shot).
//
// Documents are outside input: an emitter whose kind has no particle class, or whose shape or
// style is missing, is left out of the effect; a rectangle track with a keyframe of fewer than
// four values is left out of the style; an acceleration of fewer than three values is none.
#include <cmath>

#include "game/core/sync_types.h"
#include "game/docs/record_types.h"
#include "game/scene/m3g_loader.h"
#include "game/scene/particle_types.h"
#include "guest_data.h"

// Turns records of a data document into guest objects: build_def walks the emitter records and,
// for each, has read_shape and read_style build the two halves, which append_entry then stores in
// the effect. read_style in turn builds keyframe sequences with build_track and an appearance with
// build_appearance and load_image. The builders return an address, or 0 when the object could not
// be made, and they add no reference to what they return, so the caller has to take one. The scale
// argument multiplies speeds, acceleration, sizes, fade speed and the depth offset. Record lists
// and strings have no destructors here and are freed by hand, while the destroy steps drop the
// references that building stored.
GUEST_TABLE(vt_ParticleEffectDef, f_0032cd0c, f_0032d7bc, f_0036f5d8, f_0036f5f4);
GUEST_TABLE(vt_ParticleStyle, f_0032d8ec, f_0032d998, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394);
GUEST_TABLE(vt_EmitterShape, f_0032d82c, f_0032d888, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0036c034, f_0036bd5c, f_0036beb8, f_0036c87c, f_0036c6f0, f_0036946c, f_003682bc, f_003688cc,
            f_0036ba80, f_0036ba8c, f_003682c4, f_003682cc);

namespace {

// ---- the texts documents use ----

// A key or type name as the document reader takes it: a WString over constant text.
struct DocText {
    const char16_t* text;
    WString s{};
    u32 addr() {
        // The view is built on the first call and reused after that, so the address returned for a
        // key stays the same.
        if (!s.begin) {
            u32 n = 0;
            while (text[n]) n++;
            const u32 b = gaddr(text);
            // End excludes the terminator and capacity includes it. For "shape", n is 5, so end is
            // b + 10 and capacity b + 12, at two bytes a character.
            s = {b, b + 2 * n, b + 2 * n + 2, {0, 0}};
        }
        return gaddr(&s);
    }
};

DocText kEmitters{u"emitters"}, kEmitterType{u"Emitter"}, kKind{u"kind"}, kCount{u"count"};
DocText kShape{u"shape"}, kShapeType{u"EmitterShape"}, kStyle{u"style"}, kStyleType{u"ParticleStyle"};
// shape fields
DocText kRate{u"rate"}, kRadius{u"radius"}, kSpeed{u"speed"}, kSpeedVariance{u"speedVariance"};
DocText kCone{u"cone"}, kConeVariance{u"coneVariance"}, kAcceleration{u"acceleration"};
DocText kSpread{u"spread"}, kSpreadVariance{u"spreadVariance"}, kOneShot{u"oneShot"}, kBurst{u"burst"};
// style fields
DocText kLifetime{u"lifetime"}, kLifetimeVariance{u"lifetimeVariance"}, kRelativeTime{u"relativeTime"};
DocText kAngle{u"angle"}, kAngleVariance{u"angleVariance"}, kDepthSort{u"depthSort"};
DocText kFadeMode{u"fadeMode"}, kFadeSpeed{u"fadeSpeed"}, kSpin{u"spin"};
DocText kDepthWrite{u"depthWrite"}, kBlending{u"blending"}, kDepthTest{u"depthTest"};
DocText kDepthOffset{u"depthOffset"}, kLayer{u"layer"}, kTexture0{u"texture"}, kTexture1{u"detailTexture"};
DocText kTracks{u"tracks"}, kKeyframes{u"keyframes"}, kInterpolate{u"interpolate"}, kTime{u"time"};
// track types and keyframe fields
DocText kColourTrack{u"ColourTrack"}, kRectangleTrack{u"RectangleTrack"}, kRotationTrack{u"RotationTrack"};
DocText kSizeTrack{u"SizeTrack"}, kSizePairTrack{u"SizePairTrack"};
DocText kRed{u"red"}, kGreen{u"green"}, kBlue{u"blue"}, kAlpha{u"alpha"}, kRectangle{u"rectangle"};
DocText kValue{u"value"}, kWidth{u"width"}, kHeight{u"height"};
// texture folders: unit 0 and unit 1, each through the loader cache and loaded directly
DocText kTexturePrefix0{u"particles/"}, kTexturePrefix0Direct{u"particles/"};
DocText kTexturePrefix1{u"particles/detail/"}, kTexturePrefix1Direct{u"particles/detail/"};

// ---- constants ----

constexpr float LIFETIME_UNIT = 1000.0f;  // document seconds to clock milliseconds
constexpr float STYLE_DEFAULT_LIFETIME = 1000.0f;
constexpr float STYLE_DEFAULT_VARIANCE = 0.0f;
constexpr float STYLE_DEFAULT_ANGLE = 0.0f;
constexpr float SHAPE_K1 = 0.0f, SHAPE_K2 = 1.0f, SHAPE_K3 = 0.0f, SHAPE_K4 = 0.0f;

constexpr u32 ARRAY_KIND_VALUES = 3, TYPE_F32 = 11;
constexpr s32 BLEND_DEFAULT_WRAP_CLAMP = 240, WRAP_REPEAT = 241, FILTER_LINEAR = 209, TEXTURE_MODULATE = 227;
constexpr s32 FOG_MODE_NONE = -1;

ParticleEffectDef& def(u32 a) { return ref<ParticleEffectDef>(a); }
ParticleStyle& style(u32 a) { return ref<ParticleStyle>(a); }
EmitterShape& shape(u32 a) { return ref<EmitterShape>(a); }

// ---- reader calls ----

float read_f32(u32 h, DocText& k, u32 sp) { return asf(lo32(f_00340978(h, k.addr(), 0, 0, sp))); }
// The default travels as its bit pattern because the reader takes it in an integer argument, and
// the result comes back as float bits in the low word.
float read_f32_or(u32 h, DocText& k, float dflt, u32 sp) {
    return asf(lo32(f_003409e0(h, k.addr(), fbits(dflt), 0, sp)));
}
u32 read_u32(u32 h, DocText& k, u32 sp) { return lo32(f_003407fc(h, k.addr(), 0, 0, sp)); }
s32 read_s32_or(u32 h, DocText& k, s32 dflt, u32 sp) {
    return s32(lo32(f_003407bc(h, k.addr(), u32(dflt), 0, sp)));
}
u8 read_bool(u32 h, DocText& k, u32 sp) { return u8(lo32(f_003408cc(h, k.addr(), 0, 0, sp))); }
u8 read_bool_or(u32 h, DocText& k, u8 dflt, u32 sp) { return u8(lo32(f_00340938(h, k.addr(), dflt, 0, sp))); }

// A vector of record handles the reader filled; each handle holds a use of the document.
struct HandleList {
    RecVector v{};
    u32 count() const { return (v.end - v.begin) / sizeof(RecordHandle); }
    u32 at(u32 i) const { return v.begin + i * sizeof(RecordHandle); }
    // Gives back the document use behind each handle before deleting the block that stores the
    // handles. Clearing the vector afterwards makes count() 0 and a second call harmless.
    void free(u32 sp) {
        for (u32 e = v.begin; e != v.end; e += sizeof(RecordHandle)) {
            const auto& h = ref<RecordHandle>(e);
            SharedPtr s{h.package, h.ctrl};
            shared_release(s, sp);
        }
        if (v.begin) scene::global_delete(v.begin, sp);
        v = {};
    }
};

// With a type, the reader is asked for records of that type only. A null type takes the unfiltered
// call, used for tracks and keyframes; track_kind sorts the mixed tracks later.
void records_of(HandleList& out, u32 h, DocText& key, DocText* type, u32 sp) {
    if (type)
        f_003429dc(gaddr(&out.v), h, key.addr(), type->addr(), sp);
    else
        f_00342c14(gaddr(&out.v), h, key.addr(), 0, sp);
}

// The float array under `key`: its element count, and the elements read into `dst` when it has
// at least `wanted` of them (nothing read otherwise).
u32 read_floats(u32 h, DocText& key, float* dst, u32 wanted, u32 sp) {
    RecordArrayView view{};
    f_0034065c(gaddr(&view), h, 0, key.addr(), StackArgs(sp, {ARRAY_KIND_VALUES, TYPE_F32}).sp);
    if (view.count >= wanted && wanted) f_0034110c(h, gaddr(&view), gaddr(dst), wanted, sp);
    return view.count;
}

void free_string(WString& w, u32 sp) { f_00048dc4(gaddr(&w), 0, 0, 0, sp); }
void empty_string(WString& w, u32 sp) {
    f_00348210(gaddr(w.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&w), 0, 0, 0, sp);
}

// Float to unsigned as the ARM conversion does it: not a number and non-positive give 0, values
// from 2^32 saturate.
u32 to_unsigned(float x) {
    // Written as a negated comparison so that not-a-number, which fails every ordered comparison,
    // lands here too. A plain cast of such values, or of those past the range, is undefined in
    // C++. Fractions are cut: 12.7 gives 12 and 0.9 gives 0.
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

// ---- destroy steps ----

u64 destroy_def(u32 a, u32 sp) {
    auto& d = def(a);
    d.base.vtable = gaddr(vt_ParticleEffectDef);
    for (u32 e = d.entries_begin; e != d.entries_end; e += sizeof(EmitterEntry)) {
        scene::release(ref<EmitterEntry>(e).shape, sp);
        scene::release(ref<EmitterEntry>(e).style, sp);
    }
    if (d.entries_begin) scene::global_delete(d.entries_begin, sp);
    d.entries_begin = d.entries_end = d.entries_cap = 0;
    return f_0036f598(a, 0, 0, 0, sp);
}

// Drops the five tracks and the appearance that read_style stored, then both strings. Fields are
// zeroed as they are released so that nothing later in the destroy chain finds a stale address. A
// new counted field has to be added here as well.
u64 destroy_style(u32 a, u32 sp) {
    auto& s = style(a);
    s.base.vtable = gaddr(vt_ParticleStyle);
    for (u32* track :
         {&s.rectangle_track, &s.second_colour_track, &s.colour_track, &s.rotation_track, &s.size_track}) {
        scene::release(*track, sp);
        *track = 0;
    }
    scene::release(s.appearance, sp);
    s.appearance = 0;
    free_string(s.second_name, sp);
    free_string(s.first_name, sp);
    return f_0036f3c0(a, 0, 0, 0, sp);
}

u64 destroy_shape(u32 a, u32 sp) {
    shape(a).base.base.vtable = gaddr(vt_EmitterShape);
    // A null argument makes the setter free the acceleration block. This has to come before the
    // base destroy step, while the field can still be read.
    f_0037f768(a, 0, 0, 0, sp);
    free_string(shape(a).name, sp);
    return f_0036bf20(a, 0, 0, 0, sp);
}

// Appends an entry (the definition's vector grows by doubling), adding a reference to both.
bool append_entry(u32 d_addr, const EmitterEntry& e, u32 sp) {
    auto& d = def(d_addr);
    if (d.entries_end == d.entries_cap) {
        const u32 n = (d.entries_end - d.entries_begin) / sizeof(EmitterEntry);
        // Capacity runs 1, 2, 4, 8: an empty vector needs the special case because doubling 0
        // would stay 0.
        const u32 cap = n ? 2 * n : 1;
        const u32 block = scene::global_new(cap * sizeof(EmitterEntry), sp);
        if (!block) return false;
        // Entries move as plain values and their references move with them, so no counts change
        // and the old block is deleted without releasing anything.
        for (u32 i = 0; i < n; i++)
            ref<EmitterEntry>(block + i * sizeof(EmitterEntry)) =
                ref<EmitterEntry>(d.entries_begin + i * sizeof(EmitterEntry));
        if (d.entries_begin) scene::global_delete(d.entries_begin, sp);
        d.entries_begin = block;
        d.entries_end = block + n * sizeof(EmitterEntry);
        d.entries_cap = block + cap * sizeof(EmitterEntry);
    }
    // Both references are taken before the entry becomes visible through entries_end; destroy_def
    // later releases exactly these two.
    scene::add_ref(e.style, sp);
    scene::add_ref(e.shape, sp);
    ref<EmitterEntry>(d.entries_end) = e;
    d.entries_end += sizeof(EmitterEntry);
    return true;
}

// ---- tracks ----

enum TrackKind { TRACK_COLOUR, TRACK_RECTANGLE, TRACK_ROTATION, TRACK_SIZE, TRACK_SIZE_PAIR, TRACK_NONE };

TrackKind track_kind(u32 track_handle, u32 sp) {
    const u32 x = ref<RecordHandle>(track_handle).instance;
    // A handle may carry no instance, or an instance without a class. Both count as an unknown
    // track, which read_style passes over.
    if (!x || !ref<RecordInstance>(x).record_class) return TRACK_NONE;
    const auto& name = ref<WString>(record_class_name(ref<RecordInstance>(x).record_class, sp));
    DocText* names[] = {&kColourTrack, &kRectangleTrack, &kRotationTrack, &kSizeTrack, &kSizePairTrack};
    for (int k = 0; k < 5; k++)
        if (record_key_equal(name, ref<WString>(names[k]->addr()))) return TrackKind(k);
    return TRACK_NONE;
}

// The values of one keyframe of a track kind; false when the keyframe cannot give them.
bool keyframe_values(u32 h, TrackKind kind, float scale, float out[4], u32 sp) {
    switch (kind) {
        case TRACK_COLOUR:
            out[0] = read_f32(h, kRed, sp);
            out[1] = read_f32(h, kGreen, sp);
            out[2] = read_f32(h, kBlue, sp);
            out[3] = read_f32(h, kAlpha, sp);
            return true;
        case TRACK_RECTANGLE:
            // Longer arrays are accepted and their first four values used. This is the one known
            // kind that can refuse a keyframe.
            return read_floats(h, kRectangle, out, 4, sp) >= 4;
        case TRACK_ROTATION:
            // The sign is turned: a document value of 90 is stored as -90.
            out[0] = -read_f32(h, kValue, sp);
            return true;
        case TRACK_SIZE:
            out[0] = scale * read_f32(h, kValue, sp);
            return true;
        case TRACK_SIZE_PAIR:
            out[0] = scale * read_f32(h, kWidth, sp);
            out[1] = scale * read_f32(h, kHeight, sp);
            return true;
        default:
            return false;
    }
}

// A keyframe sequence built from a track record, or 0 when the track is refused or cannot be
// allocated.
u32 build_track(u32 track, TrackKind kind, float scale, u32 sp) {
    // Floats per keyframe, indexed by TrackKind up to TRACK_SIZE_PAIR. There is no element for
    // TRACK_NONE, so callers must filter that kind out first, as read_style does.
    static constexpr s32 components[] = {4, 4, 1, 1, 2};
    HandleList keys;
    records_of(keys, track, kKeyframes, nullptr, sp);
    const u8 interpolate = read_bool(track, kInterpolate, sp);
    const u32 n = keys.count();
    u32 seq = scene::allocate_object(sizeof(KeyframeSequence), sp);
    if (seq) {
        f_00365210(seq, n, u32(components[kind]),
                   u32(interpolate == 1 ? INTERPOLATION_LINEAR : INTERPOLATION_STEP), sp);
        f_00364d58(seq, u32(REPEAT_CONSTANT), 0, 0, sp);
        for (u32 i = 0; i < n; i++) {
            // Always four floats, enough for the widest kind, whatever number of components the
            // sequence was made with.
            float values[4] = {0, 0, 0, 0};
            const u32 k = keys.at(i);
            if (!keyframe_values(k, kind, scale, values, sp)) {
                // A keyframe without its values makes the whole track unusable.
                vcall(seq, SLOT_DESTROY_FREE, 0, 0, 0, sp);
                // The sequence was destroyed and freed directly, as nothing holds a reference to
                // it yet. Zeroing the variable and leaving the loop keeps later keyframes from
                // being written into freed memory, and the list is still freed below.
                seq = 0;
                break;
            }
            // The time is passed on as the document has it; unlike the lifetimes of the style it
            // is not multiplied by LIFETIME_UNIT.
            const u32 time = read_u32(k, kTime, sp);
            f_00364fc4(seq, i, time, gaddr(values), sp);
        }
    }
    keys.free(sp);
    return seq;
}

// ---- appearance ----

// The first object of a texture file when it is an image, with one reference added; 0 otherwise.
u32 load_image(DocText& prefix, DocText& direct_prefix, const WString& name, u32 cache, u32 sp) {
    WString path{};
    WordVector objects{0, 0, 0, 0};
    if (cache) {
        f_0005cb1c(gaddr(&path), prefix.addr(), gaddr(&name), 0, sp);
        f_0032bda4(gaddr(&objects), cache, gaddr(&path), 0, sp);
    } else {
        f_0005cb1c(gaddr(&path), direct_prefix.addr(), gaddr(&name), 0, sp);
        f_00365a2c(gaddr(&objects), gaddr(&path), 0, 0, sp);
    }
    u32 image = 0;
    if (objects.end != objects.begin) {
        // Only the first object of the file is looked at; an image further down the list is not
        // found.
        const u32 first = ref<u32>(objects.begin);
        if (first && scene::is_a(first, CLASS_IMAGE2D, sp)) {
            image = first;
            // Taken before the object list is let go just below, since the list may hold the only
            // other reference to the image.
            scene::add_ref(image, sp);
        }
    }
    m3g::release_references(gaddr(&objects), sp);
    free_string(path, sp);
    return image;
}

// A texture on the image (LINEAR filtering), or 0.
u32 make_texture(u32 image, u32 sp) {
    const u32 t = scene::allocate_object(sizeof(Texture2D), sp);
    if (!t) return 0;
    f_0036b2e0(t, image, 0, 0, sp);
    f_0036b0fc(t, u32(FILTER_LINEAR), u32(FILTER_LINEAR), 0, sp);
    return t;
}

struct Compositing {
    u8 depth_write;
    u32 blending;
    u8 depth_test;
    float depth_offset_units;
    s32 layer;
};

// A compositing mode or fog that cannot be allocated is skipped and the appearance is still
// returned; only a missing appearance gives 0.
u32 build_appearance(const Compositing& c, float scale, u32 sp) {
    const u32 app = scene::allocate_object(sizeof(Appearance), sp);
    if (!app) return 0;
    f_00360df8(app, 0, 0, 0, sp);
    if (const u32 cm = scene::allocate_object(sizeof(CompositingMode), sp)) {
        f_00361f90(cm, 0, 0, 0, sp);
        f_00361630(app, cm, 0, 0, sp);
        f_00361e98(cm, c.blending, 0, 0, sp);
        f_00361ee8(cm, c.depth_write, 0, 0, sp);
        f_00361ef0(cm, c.depth_test, 0, 0, sp);
        // The offset has a factor of 0 and uses units alone, scaled like the lengths: 2 units at
        // scale 0.5 give 1.
        f_00361ef8(cm, fbits(0.0f), fbits(scale * c.depth_offset_units), 0, sp);
    }
    f_00361490(app, u32(c.layer), 0, 0, sp);
    if (const u32 fog = scene::allocate_object(sizeof(Fog), sp)) {
        f_003621e8(fog, 0, 0, 0, sp);
        f_003621b8(fog, u32(FOG_MODE_NONE), 0, 0, sp);
        f_00360c60(app, fog, 0, 0, sp);
    }
    return app;
}

// ---- the builders ----

u32 read_shape(u32 h, float scale, u32 sp) {
    // The object comes back already constructed, so its acceleration field is null and the setter
    // further down can test it.
    const u32 a = lo32(f_0032d0b0(0, 0, 0, 0, sp));
    if (!a) return 0;
    auto& s = shape(a);
    s.emission_rate = read_f32(h, kRate, sp);
    s.spawn_radius = read_f32_or(h, kRadius, 0.0f, sp);
    const float speed = scale * read_f32(h, kSpeed, sp);
    const float speed_variance = scale * read_f32(h, kSpeedVariance, sp);
    s.speed_base = speed;
    s.speed_variance = speed_variance;
    s.cone_angle_base = read_f32(h, kCone, sp);
    s.cone_angle_variance = read_f32(h, kConeVariance, sp);
    float acceleration[3] = {0, 0, 0};
    // Fewer than three values give no acceleration.
    if (read_floats(h, kAcceleration, acceleration, 3, sp) >= 3 &&
        !(acceleration[0] == 0.0f && acceleration[1] == 0.0f && acceleration[2] == 0.0f)) {
        // Scaling happens only for a vector that is not all zero. {0, -10, 0} at scale 0.5 is
        // stored as {0, -5, 0}; {0, 0, 0} makes no block and the field stays null.
        for (float& v : acceleration) v *= scale;
        f_0037f768(a, gaddr(acceleration), 0, 0, sp);
    }
    s.cone_angle_base = read_f32(h, kSpread, sp);
    s.cone_angle_variance = read_f32(h, kSpreadVariance, sp);
    s.one_shot = read_bool(h, kOneShot, sp);
    s.initial_burst = to_unsigned(read_f32(h, kBurst, sp));
    return a;
}

// Builds one style with its tracks and textures. A track, texture or whole appearance that cannot
// be made is left out and the style is still returned; 0 means only that the style itself could
// not be allocated.
u32 read_style(u32 h, float scale, u32 clamp, u32 cache, u32 sp) {
    const u32 a = scene::allocate_object(sizeof(ParticleStyle), sp);
    if (!a) return 0;
    // Must run before any field is set: it nulls the track and appearance fields that the counted
    // stores below replace.
    f_0032d354(a, 0, 0, 0, sp);
    auto& s = style(a);
    // 1.5 in the document becomes 1500.
    s.lifetime_base = LIFETIME_UNIT * read_f32(h, kLifetime, sp);
    s.lifetime_variance = LIFETIME_UNIT * read_f32(h, kLifetimeVariance, sp);
    s.relative_time = read_bool(h, kRelativeTime, sp);
    s.initial_angle_base = read_f32(h, kAngle, sp);
    s.initial_angle_variance = read_f32(h, kAngleVariance, sp);
    s.depth_sort = read_bool(h, kDepthSort, sp);
    s.speed_fade_mode = read_u32(h, kFadeMode, sp);
    s.fade_speed = scale * read_f32(h, kFadeSpeed, sp);
    const float spin = read_f32(h, kSpin, sp);
    Compositing c{};
    c.depth_write = read_bool(h, kDepthWrite, sp);
    c.blending = read_u32(h, kBlending, sp);
    // Depth testing is on unless the document turns it off, the one flag here with a default of 1.
    c.depth_test = read_bool_or(h, kDepthTest, 1, sp);
    c.depth_offset_units = read_f32_or(h, kDepthOffset, 0.0f, sp);
    c.layer = read_s32_or(h, kLayer, 0, sp);
    WString texture0{}, texture1{};
    f_00340a20(gaddr(&texture0), h, kTexture0.addr(), 0, sp);
    f_00340a20(gaddr(&texture1), h, kTexture1.addr(), 0, sp);

    HandleList tracks;
    records_of(tracks, h, kTracks, nullptr, sp);
    bool have_colour = false;
    for (u32 i = 0; i < tracks.count(); i++) {
        const TrackKind kind = track_kind(tracks.at(i), sp);
        if (kind == TRACK_NONE) continue;
        const u32 seq = build_track(tracks.at(i), kind, scale, sp);
        if (!seq) continue;
        u32* field = nullptr;
        switch (kind) {
            case TRACK_COLOUR:
                // The first colour track that builds goes to colour_track and the next to
                // second_colour_track; a third would replace the second. The flag is set only
                // after a successful build, so a refused track does not use up the first place.
                field = have_colour ? &s.second_colour_track : &s.colour_track;
                have_colour = true;
                break;
            case TRACK_RECTANGLE:
                field = &s.rectangle_track;
                break;
            case TRACK_ROTATION:
                field = &s.rotation_track;
                // The spin value takes effect only with a rotation track; without one the 0 from
                // construction stays.
                s.rotation_speed_variance = spin;
                break;
            default:
                // Single sizes and width and height pairs share this field, so the last such track
                // in the document wins. The component count of the sequence, 1 or 2, tells them
                // apart.
                field = &s.size_track;
                break;
        }
        scene::counted_store(*field, seq, sp);
    }
    tracks.free(sp);

    const u32 app = build_appearance(c, scale, sp);
    // Worked out before the first texture is made, because the wrapping of unit 0 depends on
    // whether a detail texture is named, even if that texture later fails to load.
    const bool second_texture = texture1.end != texture1.begin;
    if (app && texture0.end != texture0.begin) {
        if (const u32 image = load_image(kTexturePrefix0, kTexturePrefix0Direct, texture0, cache, sp)) {
            if (const u32 t = make_texture(image, sp)) {
                // Clamping needs the clamp flag and no detail texture. Flag 1 without a detail
                // name gives 240; flag 1 with one, or flag 0, gives 241.
                const s32 wrap = clamp && !second_texture ? BLEND_DEFAULT_WRAP_CLAMP : WRAP_REPEAT;
                f_0036b0f0(t, u32(wrap), u32(wrap), 0, sp);
                f_00360c90(app, 0, t, 0, sp);
            }
            // Pairs with the reference load_image added, and runs whether or not the texture could
            // be made.
            scene::release(image, sp);
        }
    }
    if (app && second_texture) {
        if (const u32 image = load_image(kTexturePrefix1, kTexturePrefix1Direct, texture1, cache, sp)) {
            if (const u32 t = make_texture(image, sp)) {
                f_0036b0f0(t, u32(BLEND_DEFAULT_WRAP_CLAMP), u32(BLEND_DEFAULT_WRAP_CLAMP), 0, sp);
                f_0036b0e8(t, u32(TEXTURE_MODULATE), 0, 0, sp);
                f_00360c90(app, 1, t, 0, sp);
            }
            scene::release(image, sp);
        }
    }
    scene::counted_store(s.appearance, app, sp);
    free_string(texture1, sp);
    free_string(texture0, sp);
    return a;
}

// The first record of the array under `key` filtered by `type`, built by `build`; 0 when the
// array has no such record.
template <typename Build>
u32 first_built(u32 h, DocText& key, DocText& type, Build build, u32 sp) {
    HandleList list;
    records_of(list, h, key, &type, sp);
    // Later records of the type are ignored. The build runs while the list still holds its
    // handles, because they keep the document in use while it is read.
    const u32 obj = list.count() ? build(list.at(0)) : 0;
    list.free(sp);
    return obj;
}

u32 build_def(u32 h, float scale, u32 cache, u32 sp) {
    HandleList emitters;
    records_of(emitters, h, kEmitters, &kEmitterType, sp);
    const u32 d = scene::allocate_object(sizeof(ParticleEffectDef), sp);
    if (!d) {
        emitters.free(sp);
        return 0;
    }
    // Clearing comes first: done after the base construction it would wipe what that step wrote.
    // The empty vector it leaves is what append_entry and destroy_def expect.
    def(d) = {};
    f_0036f578(d, 0, 0, 0, sp);
    def(d).base.vtable = gaddr(vt_ParticleEffectDef);
    for (u32 i = 0; i < emitters.count(); i++) {
        const u32 e = emitters.at(i);
        const u32 kind = read_u32(e, kKind, sp);
        const u32 count = read_u32(e, kCount, sp);
        const u32 sh = first_built(
            e, kShape, kShapeType, [&](u32 r) { return read_shape(r, scale, sp); }, sp);
        const u32 st = first_built(
            e, kStyle, kStyleType, [&](u32 r) { return read_style(r, scale, 0, cache, sp); }, sp);
        // Emitters the effect cannot run are left out: no particle class for the kind, no
        // shape or style, or more slots than a buffer may hold.
        const bool usable = particles::kind_known(kind) && sh && st && count <= MAX_PARTICLES_PER_EMITTER;
        // The builders added no reference, so one is held across the append. A kept object goes to
        // 2 with append_entry's own reference and back to 1 below; one that was refused, or whose
        // append failed, loses its last reference there and does not leak.
        scene::add_ref(sh, sp);
        scene::add_ref(st, sp);
        if (usable) append_entry(d, EmitterEntry{count, kind, st, sh}, sp);
        scene::release(sh, sp);
        scene::release(st, sp);
    }
    emitters.free(sp);
    return d;
}

}  // namespace

// ==== ParticleEffectDef ====

// build effect definition (record handle, scale bits, loader cache or null, ignored)
GUEST_FN(f_00330b4c) { return ret(build_def(r0, asf(r1), r2, sp)); }

GUEST_FN(f_0032cd0c) { return destroy_def(r0, sp); }
// The object is freed last, since the destroy step still reads its fields. The style and shape
// pairs below follow the same pattern.
GUEST_FN(f_0032d7bc) {
    destroy_def(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// ==== ParticleStyle ====

// read particle style (record handle, scale bits, clamp flag, loader cache or null)
GUEST_FN(f_0032e58c) { return ret(read_style(r0, asf(r1), r2, r3, sp)); }

// construct
GUEST_FN(f_0032d354) {
    f_0036f3e8(r0, 0, 0, 0, sp);
    auto& s = style(r0);
    s.base.vtable = gaddr(vt_ParticleStyle);
    empty_string(s.first_name, sp);
    empty_string(s.second_name, sp);
    s.appearance = 0;
    s.lifetime_base = STYLE_DEFAULT_LIFETIME;
    s.lifetime_variance = STYLE_DEFAULT_VARIANCE;
    s.initial_angle_base = s.initial_angle_variance = s.rotation_speed_variance = STYLE_DEFAULT_ANGLE;
    s.depth_sort = 0;
    s.relative_time = 1;
    // Plain stores, not counted ones: a field under construction holds no earlier reference to
    // drop.
    s.size_track = s.rotation_track = s.colour_track = s.second_colour_track = s.rectangle_track = 0;
    return ret(r0);
}

GUEST_FN(f_0032d8ec) { return destroy_style(r0, sp); }
GUEST_FN(f_0032d998) {
    destroy_style(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// ==== EmitterShape ====

// read emitter shape (record handle, scale bits)
GUEST_FN(f_0032dbe4) { return ret(read_shape(r0, asf(r1), sp)); }

// construct
GUEST_FN(f_0032cff8) {
    f_0036c078(r0, 0, 0, 0, sp);
    auto& s = shape(r0);
    s.base.base.vtable = gaddr(vt_EmitterShape);
    empty_string(s.name, sp);
    s.emission_rate = SHAPE_K2;
    s.speed_base = SHAPE_K2;
    s.speed_variance = SHAPE_K4;
    s.spawn_radius = SHAPE_K1;
    // Null is what tells the acceleration setter to allocate a block instead of writing into an
    // existing one.
    s.acceleration = 0;
    s.cone_angle_base = s.cone_angle_variance = SHAPE_K3;
    s.one_shot = 0;
    s.initial_burst = 0;
    return ret(r0);
}

// create
GUEST_FN(f_0032d0b0) {
    const u32 a = scene::allocate_object(sizeof(EmitterShape), sp);
    if (!a) return ret(0);
    return f_0032cff8(a, 0, 0, 0, sp);
}

// set acceleration (shape, three floats or null): null frees the block
GUEST_FN(f_0037f768) {
    auto& s = shape(r0);
    const u32 allocator = scene::default_allocator(sp);
    if (!r1) {
        // The size given here must match the 16 bytes asked for below: a count word and three
        // floats.
        if (s.acceleration) gallocator_free(allocator, s.acceleration, 16, sp);
        s.acceleration = 0;  // no dangling block
        return ret(r0);
    }
    if (!s.acceleration) {
        s.acceleration = gallocator_allocate(allocator, 16, 0, 0, sp);
        // On a failed allocation the field stays null, which reads as no acceleration.
        if (!s.acceleration) return ret(r0);
        store32(s.acceleration, 3);
    }
    // A block from an earlier call is reused and overwritten. The floats sit at offsets 4, 8 and
    // 12, behind the count of 3 at offset 0.
    for (u32 i = 0; i < 3; i++) ref<float>(s.acceleration + 4 + 4 * i) = ref<float>(r1 + 4 * i);
    return ret(r0);
}

GUEST_FN(f_0032d82c) { return destroy_shape(r0, sp); }
GUEST_FN(f_0032d888) {
    destroy_shape(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
