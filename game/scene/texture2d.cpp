// Texture2D: a Transformable (its composite transform is the texture matrix) that binds an
// Image2D with the texture environment: blending function and colour, wrapping and filters.
// Images without mipmap levels always get base-level filtering.
#include "game/scene/scene_types.h"
#include "guest_data.h"

// Holds a counted reference to an image together with the sampling and blending state used with
// it, on top of the transform state of its base. Changes of image go through one helper that
// stores the reference and then applies the level rule. Setting the filters and copying apply the
// rule again, since both write the level filter directly. The other setters store their arguments
// unchecked.
GUEST_TABLE(vt_Texture2D, f_0036b12c, f_0036b1c4, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_0036b254,
            f_0036bd5c, f_0036beb8, f_0036c87c, f_0036b384, f_0036946c, f_003682bc, f_003688cc, f_0036b064,
            f_0036b06c, f_003682c4, f_003682cc);

namespace {

constexpr s32 FUNC_MODULATE = 227;
constexpr s32 FILTER_BASE_LEVEL = 208;
constexpr s32 FILTER_NEAREST = 210;
constexpr s32 WRAP_REPEAT = 241;

Texture2D& tex(u32 a) { return ref<Texture2D>(a); }

// Images without mipmap levels can only be sampled at their base level.
void apply_level_rule(u32 a, u32 sp) {
    Texture2D& t = tex(a);
    // Without an image the filter is left alone. The rule works one way: the replaced value isn't
    // remembered, so attaching an image with mipmap levels later doesn't bring it back.
    if (t.image && (lo32(f_00363084(t.image, 0, 0, 0, sp)) & FORMAT_SINGLE_LEVEL))
        t.level_filter = FILTER_BASE_LEVEL;
}

void set_image(u32 a, u32 image, u32 sp) {
    // The store comes first because the rule inspects the image now attached. A null image drops
    // the reference.
    scene::counted_store(tex(a).image, image, sp);
    apply_level_rule(a, sp);
}

u64 construct(u32 a, u32 sp) {
    f_0036c078(a, 0, 0, 0, sp);
    Texture2D& t = tex(a);
    t.base.base.vtable = gaddr(vt_Texture2D);
    // Must be null before set_image runs on a new texture, as construction with an image does
    // right after this.
    t.image = 0;
    t.blend_colour = 0xFFFFFFFFu;
    t.blending = FUNC_MODULATE;
    t.image_filter = FILTER_NEAREST;
    t.level_filter = FILTER_BASE_LEVEL;
    t.wrapping_s = t.wrapping_t = WRAP_REPEAT;
    return ret(a);
}

u64 destroy(u32 a, u32 sp) {
    Texture2D& t = tex(a);
    t.base.base.vtable = gaddr(vt_Texture2D);
    const u32 old = t.image;
    t.image = 0;
    scene::release(old, sp);
    // The base destroy installs its own vtable and tears down the transforms, so the image is
    // released before it.
    return f_0036bf20(a, 0, 0, 0, sp);
}

}  // namespace

GUEST_FN(f_0036b168) { return construct(r0, sp); }
GUEST_FN(f_0036b254) {
    const u32 a = scene::allocate_object(sizeof(Texture2D), sp);
    if (!a) return ret(0);
    return construct(a, sp);
}
// construct with an image
GUEST_FN(f_0036b2e0) {
    construct(r0, sp);
    set_image(r0, r1, sp);
    return ret(r0);
}
GUEST_FN(f_0036b12c) { return destroy(r0, sp); }
GUEST_FN(f_0036b1c4) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

GUEST_FN(f_0036b064) { return ret(u32(CLASS_TEXTURE2D)); }
GUEST_FN(f_0036b06c) {
    const s32 id = s32(r1);
    if (id == CLASS_TEXTURE2D || id == CLASS_TRANSFORMABLE) return ret(1);
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}

// Hands out the stored reference without adding to its count.
GUEST_FN(f_0036b0b8) { return ret(tex(r0).image); }
GUEST_FN(f_0036b208) {
    set_image(r0, r1, sp);
    return ret(r0);
}
GUEST_FN(f_0036b0e0) {
    tex(r0).blend_colour = r1;
    return ret(r0);
}
GUEST_FN(f_0036b0b0) { return ret(u32(tex(r0).blending)); }
GUEST_FN(f_0036b0e8) {
    tex(r0).blending = s32(r1);
    return ret(r0);
}
GUEST_FN(f_0036b0c0) { return ret(u32(tex(r0).image_filter)); }
GUEST_FN(f_0036b0c8) { return ret(u32(tex(r0).level_filter)); }
// setFiltering (level filter, image filter)
GUEST_FN(f_0036b0fc) {
    tex(r0).level_filter = s32(r1);
    tex(r0).image_filter = s32(r2);
    // Asking for level filter 210 with a single-level image stores 210 and then puts back 208,
    // while the image filter keeps the requested value.
    apply_level_rule(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036b0d0) { return ret(u32(tex(r0).wrapping_s)); }
GUEST_FN(f_0036b0d8) { return ret(u32(tex(r0).wrapping_t)); }
GUEST_FN(f_0036b0f0) {
    tex(r0).wrapping_s = s32(r1);
    tex(r0).wrapping_t = s32(r2);
    return ret(r0);
}

// copy into (source, copy, context): the blend colour stays the copy's own
GUEST_FN(f_0036b384) {
    // Translation, scale, orientation and general matrix are copied here. Orientation passes
    // through integers scaled by 65536, so its components can differ slightly from the source.
    f_0036c6f0(r0, r1, r2, 0, sp);
    const Texture2D& s = tex(r0);
    Texture2D& d = tex(r1);
    // Both textures then share one image; it isn't duplicated.
    set_image(r1, s.image, sp);
    d.blending = s.blending;
    d.image_filter = s.image_filter;
    d.level_filter = s.level_filter;
    // Needed again because the assignment above may have overwritten what set_image enforced.
    apply_level_rule(r1, sp);
    d.wrapping_s = s.wrapping_s;
    d.wrapping_t = s.wrapping_t;
    return ret(r0);
}
