// The leaf classes of the element layouts: the image base (377002, an image name with a base
// colour and crop fractions) and the sprite on it (377007, drawn at its first point with its own
// size), the coloured rectangle (377004), the plain element (377005), the area (377006, which only
// measures itself) and the text-key element (377008, whose text is a text-table key).
//
// Elements come from outside input (the UI resource document): a class that needs layout points
// draws nothing and measures nothing when the element has fewer.
#include "game/render/renderer2d_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

UiImageBase& img_at(u32 a) { return ref<UiImageBase>(a); }
UiSpriteElement& sprite(u32 a) { return ref<UiSpriteElement>(a); }
UiTextElement& keyed(u32 a) { return ref<UiTextElement>(a); }  // the key sits where the text does

u64 answer(bool b) { return ret(b ? 1 : 0); }

template <class... Ids>
bool ids(u32 id, Ids... list) {
    return ((id == u32(list)) || ...);
}

u64 destroy_visual(u32 e, u32 sp) {
    el(e).vtable = gaddr(vt_UiVisualElement);
    return f_003158b4(e, 0, 0, 0, sp);
}
u64 destroy_image_base(u32 e, u32 sp) {
    el(e).vtable = gaddr(vt_UiImageBase);
    wstring_free(img_at(e).imageName, sp);
    return destroy_visual(e, sp);
}
u64 deleting(fn_t destructor, u32 e, u32 sp) {
    destructor(e, 0, 0, 0, sp);
    global_free(e, sp);
    return ret(e);
}

// A new element of `size` bytes, built by `construct` (which also stores its table), held by a
// fresh owning pointer; a failed allocation gives a pointer whose object is null.
template <class Construct>
SharedPtr new_element(u32 size, Construct construct, u32 sp) {
    const u32 n = allocate(size, sp);
    if (n) construct(n);
    return owning_shared(n, sp);
}

// Clone of a class without fields of its own (result slot, template): a new element built by its
// constructor, then the template's state copied by the base's copy.
u64 clone_plain(u32 result, u32 source, u32 size, fn_t construct, fn_t copy, u32 sp) {
    SharedPtr made = new_element(
        size, [&](u32 n) { construct(n, 0, 0, 0, sp); }, sp);
    if (made.obj) copy(source, gaddr(&made), 0, 0, sp);
    ref<SharedPtr>(result) = made;
    return ret(result);
}

// The texture definition of an image name in the texture set that an entry points to (a counted
// pointer; no object when the set does not have it).
SharedPtr definition(u32 entry, const WString& name, u32 sp) {
    SharedPtr def{0, 0};
    const u32 set = entry ? ref<SharedPtr>(entry).obj : 0;
    f_0035a77c(gaddr(&def), set, gaddr(&name), 0, sp);
    return def;
}

void transform_about(u32 renderer, const UiElement& e, float cx, float cy, u32 sp) {
    f_00354530(renderer, fbits(cx), fbits(cy), fbits(0.0f), sp);
    f_00354610(renderer, fbits(e.rotation), 0, 0, sp);
    f_003545a0(renderer, fbits(e.scaleX), fbits(e.scaleY), fbits(1.0f), sp);
    f_00354530(renderer, fbits(-cx), fbits(-cy), fbits(0.0f), sp);
}

}  // namespace

GUEST_TABLE(vt_UiImageBase, f_0037cec8, f_0037d078, f_0037d0e0, f_00316b64, f_00316b68, f_00316b64,
            f_00316b68, f_00316b64, f_003170a8, f_00316b64, f_00316b64, f_0037cf08, f_00317498, f_003155cc,
            f_00315600, f_00317240, f_00316b64, f_0037cf88, f_0037cf10);
GUEST_TABLE(vt_UiSpriteElement, f_0037db64, f_0037e130, f_0037e0b4, f_0037dd20, f_00316b68, f_00316b64,
            f_00316b68, f_0037e1a4, f_0037dbc4, f_0037dbbc, f_0037dbb4, f_0037cf08, f_0037dc70, f_003155cc,
            f_00315600, f_00317240, f_00316b64, f_0037cf88, f_0037cf10);
GUEST_TABLE(vt_UiRectElement, f_0037d274, f_0037d2b8, f_0037d440, f_0037d2e0, f_00316b68, f_0037d2b4,
            f_00316b68, f_0037d470, f_003170a8, f_00316b64, f_00316b64, f_00316b64, f_00317498, f_003155cc,
            f_00315600, f_00317240, f_00316b64, f_00316b9c, f_00316b64);
GUEST_TABLE(vt_UiPlainElement, f_0037d60c, f_0037d640, f_0037d690, f_00316b64, f_00316b68, f_00316b64,
            f_00316b68, f_0037d6c0, f_003170a8, f_00316b64, f_00316b64, f_0037d638, f_00317498, f_003155cc,
            f_00315600, f_00317240, f_00316b64, f_00316b9c, f_00316b64);
GUEST_TABLE(vt_UiAreaElement, f_0037d85c, f_0037d948, f_0037d998, f_00316b64, f_00316b68, f_00316b64,
            f_00316b68, f_0037d9c8, f_003170a8, f_0037d8ec, f_0037d890, f_0037d888, f_00317498, f_003155cc,
            f_00315600, f_00317240, f_00316b64, f_00316b9c, f_00316b64);
GUEST_TABLE(vt_UiTextKeyElement, f_0037e358, f_0037e3a8, f_0037e480, f_00316584, f_00316b68, f_00315b28,
            f_003159fc, f_0037e658, f_003170a8, f_00316b64, f_00316b64, f_00316b64, f_00317498, f_003155cc,
            f_00315600, f_00317240, f_0037e560, f_00316b9c, f_00316b64);

// ---- type tests ----

GUEST_FN(f_0037cec8) { return answer(ids(r1, UiType::Element, UiType::Visual, UiType::ImageBase)); }
GUEST_FN(f_0037d274) { return answer(ids(r1, UiType::Element, UiType::Visual, UiType::Rect)); }
GUEST_FN(f_0037d60c) { return answer(ids(r1, UiType::Element, UiType::Plain)); }
GUEST_FN(f_0037d85c) { return answer(ids(r1, UiType::Element, UiType::Area)); }
GUEST_FN(f_0037db64) {
    return answer(ids(r1, UiType::Element, UiType::Visual, UiType::ImageBase, UiType::Sprite));
}
GUEST_FN(f_0037e358) {
    return answer(ids(r1, UiType::Element, UiType::Visual, UiType::TextBase, UiType::TextKey));
}

// Fixed answers of the classes.
GUEST_FN(f_0037cf08) { return ret(0); }
GUEST_FN(f_0037d638) { return ret(1); }
GUEST_FN(f_0037d888) { return ret(1); }
GUEST_FN(f_0037d2b4) { return ret(r0, r1); }

// ---- image base ----

// Default constructor (element): an empty name, base colour -1; the crop fractions are left.
GUEST_FN(f_0037cf18) {
    f_003157b0(r0, 0, 0, 0, sp);
    auto& i = img_at(r0);
    i.visual.base.vtable = gaddr(vt_UiImageBase);
    wstring_init(i.imageName, sp);
    i.baseColour = 0xFFFFFFFFu;
    return ret(r0);
}

// Constructor (element, image name): the name with its allocator words, base colour -1, the crop
// fractions all the default fraction.
GUEST_FN(f_0037d150) {
    f_003157b0(r0, 0, 0, 0, sp);
    auto& i = img_at(r0);
    i.visual.base.vtable = gaddr(vt_UiImageBase);
    const WString& name = ref<WString>(r1);
    wstring_copy(i.imageName, name, sp);
    i.baseColour = 0xFFFFFFFFu;
    i.u0 = i.u1 = i.v0 = i.v1 = uidata::kCropFraction;
    return ret(r0);
}

GUEST_FN(f_0037d078) { return destroy_image_base(r0, sp); }
GUEST_FN(f_0037d0e0) { return deleting(f_0037d078, r0, sp); }

// Copy into (template, target SharedPtr): the visual state, the image name, base colour and crop.
GUEST_FN(f_0037d1c8) {
    f_0031573c(r0, r1, 0, 0, sp);
    const u32 t = ref<SharedPtr>(r1).obj;
    if (!t || t == r0) return ret(r0);
    auto& d = img_at(t);
    const auto& s = img_at(r0);
    wstring_assign(d.imageName, s.imageName, sp);
    d.baseColour = s.baseColour;
    d.u0 = s.u0;
    d.u1 = s.u1;
    d.v0 = s.v0;
    d.v1 = s.v1;
    return ret(r0);
}

// Apply the base colour (element): the colour takes it.
GUEST_FN(f_0037cf10) { return f_00315660(r0, img_at(r0).baseColour, 0, 0, sp); }

// Resolving draw (element, renderer, texture-set list {begin, end}, x; stack: y, width, height,
// pass mask): the element's draw with the first set of the list that has the image.
GUEST_FN(f_0037cf88) {
    const u32 mask = stack_arg(sp, 3);
    if (!(mask & UI_PASS_IMAGES)) return ret(r0);
    const u32 begin = ref<u32>(r2), end = ref<u32>(r2 + 4);
    for (u32 entry = begin; entry < end; entry += sizeof(SharedSlot)) {
        SharedPtr def = definition(entry, img_at(r0).imageName, sp);
        const bool found = def.obj != 0;
        shared_release(def, sp);
        if (!found) continue;
        StackArgs out(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), mask});
        vcall(r0, UiElementSlot::Draw, r1, entry, r3, out.sp);
        break;
    }
    return ret(r0);
}

// ---- sprite ----

// Constructor (element, image name): the image base with the name, the default size, and the
// base colour applied.
GUEST_FN(f_0037dce0) {
    f_0037d150(r0, r1, 0, 0, sp);
    auto& s = sprite(r0);
    s.image.visual.base.vtable = gaddr(vt_UiSpriteElement);
    s.width = s.height = uidata::kSpriteSize;
    f_0037cf10(r0, 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_0037e130) { return destroy_image_base(r0, sp); }
GUEST_FN(f_0037e0b4) { return deleting(f_0037e130, r0, sp); }

GUEST_FN(f_0037e1a4) {
    SharedPtr result = new_element(
        UI_SPRITE_SIZE,
        [&](u32 n) {
            f_0037cf18(n, 0, 0, 0, sp);
            el(n).vtable = gaddr(vt_UiSpriteElement);
        },
        sp);
    if (result.obj) {
        f_0037d1c8(r1, gaddr(&result), 0, 0, sp);
        sprite(result.obj).width = sprite(r1).width;
        sprite(result.obj).height = sprite(r1).height;
    }
    ref<SharedPtr>(r0) = result;
    return ret(r0);
}

// Size queries: the sprite's own width and height.
GUEST_FN(f_0037dbbc) { return retf(sprite(r0).width); }
GUEST_FN(f_0037dbb4) { return retf(sprite(r0).height); }

// Point test (element, x, y, width; stack: height, point x, point y): within the sprite's size
// from its first point, every edge included.
GUEST_FN(f_0037dbc4) {
    const auto& e = el(r0);
    if (point_count(e) < 1) return ret(0);
    const float x0 = int_corner(point_x(point(e, 0), asf(r1), asf(r3)));
    const float y0 = int_corner(point_y(point(e, 0), asf(r2), asf(stack_arg(sp, 0))));
    const float qx = asf(stack_arg(sp, 1)), qy = asf(stack_arg(sp, 2));
    const auto& s = sprite(r0);
    return answer(x0 <= qx && qx <= x0 + s.width && y0 <= qy && qy <= y0 + s.height);
}

// Rectangle (result, element, x, y, width; stack: height): the first point and the sprite's size.
GUEST_FN(f_0037dc70) {
    auto* out = ptr<float>(r0);
    const auto& e = el(r1);
    if (point_count(e) < 1) {
        out[0] = out[1] = out[2] = out[3] = uidata::kEmptySize;
        return ret(r0);
    }
    out[0] = int_corner(point_x(point(e, 0), asf(r2), asf(stack_arg(sp, 0))));
    out[1] = int_corner(point_y(point(e, 0), asf(r3), asf(stack_arg(sp, 1))));
    out[2] = sprite(r1).width;
    out[3] = sprite(r1).height;
    return ret(r0);
}

// Draw pass (element, renderer, texture-set entry, x; stack: y, width, height, pass mask): the
// image at the first point (offset by its anchor), clipped by the element's clip object or, with
// crop set, by the crop fractions of the image's frame; turned about the pivot when the transform
// is on.
GUEST_FN(f_0037dd20) {
    const float px = asf(r3), py = asf(stack_arg(sp, 0)), pw = asf(stack_arg(sp, 1)),
                ph = asf(stack_arg(sp, 2));
    if (!(stack_arg(sp, 3) & UI_PASS_IMAGES)) return ret(r0);
    const auto& s = sprite(r0);
    const auto& e = s.image.visual.base;
    if (point_count(e) < 1) return ret(r0);
    SharedPtr def = definition(r2, s.image.imageName, sp);
    if (!def.obj) {
        shared_release(def, sp);
        return ret(r0);
    }
    const float x0 = int_corner(point_x(point(e, 0), px, pw));
    const float y0 = int_corner(point_y(point(e, 0), py, ph));
    const u32 renderer = r1;
    f_00355924(renderer, 0, 0, 0, sp);
    f_00353d90(renderer, lo32(f_0031567c(r0, 0, 0, 0, sp)), 0, 0, sp);
    f_00353c14(renderer, u32(s.image.visual.blend), 0, 0, sp);
    f_00354d28(renderer, 0, 0, 0, sp);
    if (e.clip.ptr.obj) {
        install_clip(renderer, e.clip.ptr, sp);
    } else if (e.crop) {
        const auto& f = ref<ImageFrame>(def.obj);
        const float fw = float(f.trim_width), fh = float(f.trim_height);
        const float rect[4] = {x0 + float(f.trim_x) + s.image.u0 * fw, y0 + float(f.trim_y) + s.image.v0 * fh,
                               fw * (s.image.u1 - s.image.u0), fh * (s.image.v1 - s.image.v0)};
        f_00354040(renderer, gaddr(rect), 0, 0, sp);
    }
    if (e.transform) transform_about(renderer, e, x0 + e.pivotX * s.width, y0 + e.pivotY * s.height, sp);
    f_003571bc(renderer, gaddr(&def), fbits(x0), fbits(y0), sp);
    if (e.clip.ptr.obj || e.crop) empty_slot(ref<Renderer2DState>(top_state(renderer)).filter, sp);
    f_00353c04(renderer, 0, 0, 0, sp);
    f_00354e68(renderer, 0, 0, 0, sp);
    shared_release(def, sp);
    return ret(r0);
}

// ---- rectangle ----

GUEST_FN(f_0037d418) {
    f_003157b0(r0, 0, 0, 0, sp);
    el(r0).vtable = gaddr(vt_UiRectElement);
    return ret(r0);
}
GUEST_FN(f_0037d2b8) { return destroy_visual(r0, sp); }
GUEST_FN(f_0037d440) { return deleting(f_0037d2b8, r0, sp); }
GUEST_FN(f_0037d470) { return clone_plain(r0, r1, UI_VISUAL_SIZE, f_0037d418, f_0031573c, sp); }

// Draw pass: the current texture stretched over the rectangle of the first two points, in the
// drawing colour and, as images are, with the element's blend mode: the pass's own mode adds the
// colour unweighted by its alpha, so a rectangle faded out would be drawn brighter, not fainter.
GUEST_FN(f_0037d2e0) {
    if (!(stack_arg(sp, 3) & UI_PASS_IMAGES) || point_count(el(r0)) < 2) return ret(r0);
    const Corners c =
        corners(el(r0), asf(r3), asf(stack_arg(sp, 0)), asf(stack_arg(sp, 1)), asf(stack_arg(sp, 2)));
    f_00355924(r1, 0, 0, 0, sp);
    f_00353c14(r1, u32(vis(r0).blend), 0, 0, sp);
    f_00353d90(r1, lo32(f_0031567c(r0, 0, 0, 0, sp)), 0, 0, sp);
    f_003571fc(r1, fbits(c.left), fbits(c.top), fbits(c.right), StackArgs(sp, {fbits(c.bottom)}).sp);
    f_00354e68(r1, 0, 0, 0, sp);
    return ret(r0);
}

// ---- plain element ----

GUEST_FN(f_0037d668) {
    f_00316f08(r0, 0, 0, 0, sp);
    el(r0).vtable = gaddr(vt_UiPlainElement);
    return ret(r0);
}
GUEST_FN(f_0037d640) { return f_003158b4(r0, 0, 0, 0, sp); }
GUEST_FN(f_0037d690) { return deleting(f_0037d640, r0, sp); }
GUEST_FN(f_0037d6c0) { return clone_plain(r0, r1, UI_ELEMENT_SIZE, f_0037d668, f_003172fc, sp); }

// ---- area ----

GUEST_FN(f_0037d970) {
    f_00316f08(r0, 0, 0, 0, sp);
    el(r0).vtable = gaddr(vt_UiAreaElement);
    return ret(r0);
}
GUEST_FN(f_0037d948) { return f_003158b4(r0, 0, 0, 0, sp); }
GUEST_FN(f_0037d998) { return deleting(f_0037d948, r0, sp); }
GUEST_FN(f_0037d9c8) { return clone_plain(r0, r1, UI_ELEMENT_SIZE, f_0037d970, f_003172fc, sp); }

// Width (element, x, width) and height (element, y, height): integer corner differences.
GUEST_FN(f_0037d8ec) {
    const auto& e = el(r0);
    if (point_count(e) < 2) return retf(uidata::kEmptySize);
    const float pw = asf(r2), px = asf(r1);
    return retf(float(arm_f2iz(point_x(point(e, 1), px, pw)) - arm_f2iz(point_x(point(e, 0), px, pw))));
}
GUEST_FN(f_0037d890) {
    const auto& e = el(r0);
    if (point_count(e) < 2) return retf(uidata::kEmptySize);
    const float ph = asf(r2), py = asf(r1);
    return retf(float(arm_f2iz(point_y(point(e, 1), py, ph)) - arm_f2iz(point_y(point(e, 0), py, ph))));
}

// ---- text-key element ----

GUEST_FN(f_0037e3a8) {
    el(r0).vtable = gaddr(vt_UiTextKeyElement);
    wstring_free(keyed(r0).text, sp);
    return f_00315ec4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0037e480) { return deleting(f_0037e3a8, r0, sp); }

GUEST_FN(f_0037e658) {
    SharedPtr result = new_element(
        UI_TEXT_SIZE,
        [&](u32 n) {
            f_00315de8(n, 0, 0, 0, sp);
            el(n).vtable = gaddr(vt_UiTextKeyElement);
            wstring_init(keyed(n).text, sp);
        },
        sp);
    if (result.obj) {
        f_00316000(r1, gaddr(&result), 0, 0, sp);
        wstring_assign(keyed(result.obj).text, keyed(r1).text, sp);
    }
    ref<SharedPtr>(r0) = result;
    return ret(r0);
}

// Set key (element, key): a different key is taken and marks the element dirty.
GUEST_FN(f_0037e5f0) {
    auto& e = keyed(r0);
    const WString& k = ref<WString>(r1);
    if (wstring_equal(e.text, k)) return ret(r0);
    wstring_assign(e.text, k, sp);
    e.base.dirty = 1;
    return ret(r0);
}

// Displayed text (result WString, element): the text table's text of the key (or its visible
// placeholder for a missing key).
GUEST_FN(f_0037e560) {
    const WString& k = keyed(r1).text;
    WString copy;
    wstring_copy(copy, k, sp);
    const u32 table = lo32(f_0035a2ec(0, 0, 0, 0, sp));
    f_00359ebc(r0, table, gaddr(&copy), 0, sp);
    wstring_free(copy, sp);
    return ret(r0);
}
