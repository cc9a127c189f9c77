// The glyph atlas cache of the 2D renderer: each (font, character) pair drawn once by the font
// into a shared texture page (pages grouped by format, packed by a rectangle packer, recycled when
// no glyph of theirs was used in the current 2D frame), handed out as glyph records with texture
// coordinates, placement and advance.
#include <cstring>

#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_R2DOwningBlock[];
extern u32 vt_GlyphRecordBlock[];
extern u32 vt_GlyphSlotBlock[];
extern u32 vt_GlyphPageBlock[];

namespace {

// Values of the glyph record construction.
constexpr float kV = 1.0f;     // K: v of the page's top edge
constexpr float kGrow = 0.0f;  // C: added to a scaled glyph's size
constexpr s32 DEFAULT_PAGE = 256, SCALED_PAGE = 512;
constexpr u32 FORMAT_SINGLE_LEVEL_BIT = 0x8000;
constexpr s32 WRAP_CLAMP = 240, FILTER_BASE_LEVEL = 208, FILTER_LINEAR = 209;
constexpr u32 CANVAS_SCALE = 3, CANVAS_PREPARE = 4, CANVAS_CLEAR = 5;

GlyphCache& cache(u32 c) { return ref<GlyphCache>(c); }

u32 provider(u32 sp) { return lo32(f_00348200(0, 0, 0, 0, sp)); }
bool glyph_scaling(u32 sp) {
    const u32 p = provider(sp);
    return p && (lo32(vcall(p, TEXT_GLYPH_SCALING, 0, 0, 0, sp)) & 0xFF) != 0;
}
float glyph_scale(u32 sp) { return asf(lo32(vcall(provider(sp), TEXT_GLYPH_SCALE, 0, 0, 0, sp))); }

u32 alloc_object(u32 size, u32 sp) { return scene::allocate_object(size, sp); }
void free_object(u32 obj, u32 size, u32 sp) { gallocator_free(scene::default_allocator(sp), obj, size, sp); }

void each_font(u32 node, void (*fn)(FontMapNode&, u32, u32), u32 arg, u32 sp) {
    if (!node) return;
    auto& n = ref<FontMapNode>(node);
    each_font(n.left, fn, arg, sp);
    each_font(n.right, fn, arg, sp);
    fn(n, arg, sp);
}

// Removes from a glyph tree every entry whose slot lies on `page`; returns the new subtree root.
u32 prune(u32 node, u32 page, u32& count, u32 sp) {
    if (!node) return 0;
    auto& n = ref<GlyphMapNode>(node);
    n.left = prune(n.left, page, count, sp);
    n.right = prune(n.right, page, count, sp);
    if (!n.slot.obj || ref<GlyphSlot>(n.slot.obj).page != page) return node;
    // Replace the node by the join of its subtrees (the right one hung below the left's maximum).
    u32 joined = n.left;
    if (!joined) {
        joined = n.right;
    } else if (n.right) {
        u32 m = joined;
        while (ref<GlyphMapNode>(m).right) m = ref<GlyphMapNode>(m).right;
        ref<GlyphMapNode>(m).right = n.right;
    }
    f_00349538(gaddr(&n.slot), 0, 0, 0, sp);
    r2d::heap_delete(node, sp);
    count--;
    return joined;
}

}  // namespace

// Control-block tables: slot 2 disposes of the object held in the block.
GUEST_TABLE(vt_R2DOwningBlock, f_003493a8, f_0034b620, f_0034b5f0);
GUEST_TABLE(vt_GlyphRecordBlock, f_003493ac, f_003493f0, f_003493b8);
GUEST_TABLE(vt_GlyphSlotBlock, f_003493b0, f_00349404, f_00349508);
GUEST_TABLE(vt_GlyphPageBlock, f_003493b4, f_00349418, f_00349d10);

// Empty control-block operations.
GUEST_FN(f_003493a8) { return ret(r0, r1); }
GUEST_FN(f_003493ac) { return ret(r0, r1); }
GUEST_FN(f_003493b0) { return ret(r0, r1); }
GUEST_FN(f_003493b4) { return ret(r0, r1); }
// Control-block destructors that only free the block.
GUEST_FN(f_003493f0) {
    r2d::heap_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00349404) {
    r2d::heap_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00349418) {
    r2d::heap_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0034b620) {
    r2d::heap_delete(r0, sp);
    return ret(r0);
}
// Dispose operations (block): the held object at word 4.
GUEST_FN(f_0034b5f0) {
    if (const u32 obj = ref<u32>(r0 + 16)) vcall(obj, 1, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003493b8) {
    if (const u32 rec = ref<u32>(r0 + 16)) {
        scene::release(ref<GlyphRecord>(rec).texture, sp);
        free_object(rec, sizeof(GlyphRecord), sp);
    }
    return ret(r0);
}
GUEST_FN(f_00349508) {
    if (const u32 slot = ref<u32>(r0 + 16)) {
        f_0034942c(slot + 4, 0, 0, 0, sp);
        free_object(slot, sizeof(GlyphSlot), sp);
    }
    return ret(r0);
}
GUEST_FN(f_00349d10) {
    if (const u32 page = ref<u32>(r0 + 16)) {
        auto& p = ref<GlyphPage>(page);
        f_00381380(gaddr(&p.packer), 0, 0, 0, sp);
        f_0034960c(gaddr(&p.canvas), 0, 0, 0, sp);
        scene::release(p.texture, sp);
        free_object(page, sizeof(GlyphPage), sp);
    }
    return ret(r0);
}
// Shared-reference releases: slots, records, canvases, pages.
GUEST_FN(f_00349538) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_0034942c) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_0034960c) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_0034a7c8) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// Next power of two (v): the smallest power of two not below v, 0 for 0.
GUEST_FN(f_0034d7b8) {
    u32 v = r0;
    if (v == 0) return ret(0);
    v--;
    for (u32 s = 1; s < 32; s <<= 1) v |= v >> s;
    return ret(v + 1);
}

// GlyphSlot constructor (slot, page, record shared reference).
GUEST_FN(f_0034933c) {
    auto& s = ref<GlyphSlot>(r0);
    s.page = r1;
    shared_copy(s.record, ref<SharedPtr>(r2));
    return ret(r0);
}

// Constructor (cache).
GUEST_FN(f_003496e0) {
    auto& c = cache(r0);
    std::memset(&c, 0, sizeof c);
    const s32 size = glyph_scaling(sp) ? SCALED_PAGE : DEFAULT_PAGE;
    c.min_page_width = size;
    c.min_page_height = size;
    return ret(r0);
}

// Minimum page size (cache, width, height).
GUEST_FN(f_00349370) {
    cache(r0).min_page_width = s32(r1);
    cache(r0).min_page_height = s32(r2);
    return ret(r0);
}

// Begin-frame mark (cache): no page counts as used.
GUEST_FN(f_0034937c) {
    const auto& c = cache(r0);
    for (u32 p = c.pages.begin; p < c.pages.end; p += sizeof(SharedPtr))
        if (const u32 page = ref<SharedPtr>(p).obj) ref<GlyphPage>(page).used = 0;
    return ret(r0);
}

// Flush (cache): every page emptied; pages and textures stay.
GUEST_FN(f_00349c08) {
    f_0034937c(r0, 0, 0, 0, sp);
    const auto& c = cache(r0);
    for (u32 p = c.pages.begin; p < c.pages.end; p += sizeof(SharedPtr)) f_00349978(r0, p, 0, 0, sp);
    return ret(r0);
}

// Page reset (cache, page reference).
GUEST_FN(f_00349978) {
    const u32 page = ref<SharedPtr>(r1).obj;
    if (!page) return ret(r0);
    auto& p = ref<GlyphPage>(page);
    if (p.canvas.obj) vcall(p.canvas.obj, CANVAS_CLEAR, 0, 0, 0, sp);
    f_00381380(gaddr(&p.packer), 0, 0, 0, sp);
    struct Ctx {
        u32 page;
    } ctx{page};
    each_font(
        cache(r0).fonts.root,
        [](FontMapNode& n, u32 arg, u32 sp) {
            n.glyphs.root = prune(n.glyphs.root, ref<Ctx>(arg).page, n.glyphs.count, sp);
        },
        gaddr(&ctx), sp);
    return ret(r0);
}

// GlyphPage constructor (page, texture, format, width; height, pixel scale on the stack).
GUEST_FN(f_00349c60) {
    auto& p = ref<GlyphPage>(r0);
    std::memset(&p, 0, sizeof p);
    p.format = s32(r2);
    scene::counted_store(p.texture, r1, sp);
    u32 image = r1 ? lo32(f_0036b0b8(r1, 0, 0, 0, sp)) : 0;
    f_00372604(gaddr(&p.canvas), gaddr(&image), stack_arg(sp, 1), 0, sp);
    f_003812a4(gaddr(&p.packer), r3, stack_arg(sp, 0), 0, sp);
    p.used = 0;
    if (p.canvas.obj) vcall(p.canvas.obj, CANVAS_CLEAR, 0, 0, 0, sp);
    return ret(r0);
}

// Page placement (cache, format, width, height; output rectangle on the stack) -> page.
GUEST_FN(f_0034ac10) {
    auto& c = cache(r0);
    const s32 format = s32(r1);
    const u32 w = r2, h = r3, out = stack_arg(sp, 0);
    for (u32 p = c.pages.begin; p < c.pages.end; p += sizeof(SharedPtr)) {
        const u32 page = ref<SharedPtr>(p).obj;
        if (page && ref<GlyphPage>(page).format == format &&
            lo32(f_00381278(page + offsetof(GlyphPage, packer), w, h, out, sp)))
            return ret(page);
    }
    for (u32 p = c.pages.begin; p < c.pages.end; p += sizeof(SharedPtr)) {
        const u32 page = ref<SharedPtr>(p).obj;
        if (!page || ref<GlyphPage>(page).format != format || ref<GlyphPage>(page).used) continue;
        f_00349978(r0, p, 0, 0, sp);
        if (lo32(f_00381278(page + offsetof(GlyphPage, packer), w, h, out, sp))) return ret(page);
    }
    const u32 pw = lo32(f_0034d7b8(u32(s32(w) > c.min_page_width ? s32(w) : c.min_page_width), 0, 0, 0, sp));
    const u32 ph =
        lo32(f_0034d7b8(u32(s32(h) > c.min_page_height ? s32(h) : c.min_page_height), 0, 0, 0, sp));
    const u32 services = lo32(f_00373780(0, 0, 0, 0, sp));
    // A pixel scale below 1 would make an empty page image: pages are at least 1:1.
    s32 scale = services ? arm_f2iz(asf(lo32(f_00372ff0(services, 0, 0, 0, sp)))) : 1;
    if (scale < 1) scale = 1;
    const u32 image = alloc_object(sizeof(Image2D), sp);
    if (!image) return ret(0);
    f_00363888(image, u32(format) | FORMAT_SINGLE_LEVEL_BIT, pw * u32(scale), ph * u32(scale), sp);
    const u32 texture = alloc_object(sizeof(Texture2D), sp);
    if (!texture) {
        scene::add_ref(image, sp);
        scene::release(image, sp);
        return ret(0);
    }
    f_0036b2e0(texture, image, 0, 0, sp);
    scene::add_ref(texture, sp);
    f_0036b0f0(texture, u32(WRAP_CLAMP), u32(WRAP_CLAMP), 0, sp);
    f_0036b0fc(texture, u32(FILTER_BASE_LEVEL), u32(FILTER_LINEAR), 0, sp);
    const u32 page = alloc_object(sizeof(GlyphPage), sp);
    if (page) f_00349c60(page, texture, u32(format), pw, StackArgs(sp, {ph, u32(scale)}).sp);
    scene::release(texture, sp);
    if (!page) return ret(0);
    SharedPtr held = r2d::make_shared(page, gaddr(vt_GlyphPageBlock), sp);
    const u32 n = r2d::vec_count(c.pages, sizeof(SharedPtr));
    if (!held.ctrl ||
        (c.pages.end == c.pages.cap && !r2d::vec_reserve(c.pages, sizeof(SharedPtr), n ? 2 * n : 1, sp))) {
        if (held.ctrl) shared_release(held, sp);
        return ret(0);
    }
    ref<SharedPtr>(c.pages.end) = held;
    c.pages.end += sizeof(SharedPtr);
    if (!lo32(f_00381278(page + offsetof(GlyphPage, packer), w, h, out, sp))) return ret(0);
    return ret(page);
}

// GlyphRecord constructor (record, page texture, pixel rectangle 4 floats, metrics 4 floats;
// advance, font, character on the stack).
GUEST_FN(f_00383694) {
    auto& g = ref<GlyphRecord>(r0);
    const float* px = ptr<float>(r2);
    const float* m = ptr<float>(r3);
    g.font = stack_arg(sp, 1);
    g.code = u16(stack_arg(sp, 2));
    g.offset_x = m[0];
    g.offset_y = m[1];
    g.width = m[2];
    g.height = m[3];
    g.advance = asf(stack_arg(sp, 0));
    g.texture = 0;
    scene::counted_store(g.texture, r1, sp);
    const u32 image = r1 ? lo32(f_0036b0b8(r1, 0, 0, 0, sp)) : 0;
    const float W = image ? float(s32(lo32(f_0036308c(image, 0, 0, 0, sp)))) : 1.0f;
    const float H = image ? float(s32(lo32(f_00363094(image, 0, 0, 0, sp)))) : 1.0f;
    g.u0 = px[0] / W;
    g.v0 = kV - px[1] / H;
    g.u1 = g.u0 + px[2] / W;
    g.v1 = g.v0 - px[3] / H;
    if (glyph_scaling(sp)) {
        g.advance *= glyph_scale(sp);
        g.offset_y *= glyph_scale(sp);
        g.offset_x *= glyph_scale(sp);
        g.height = glyph_scale(sp) * g.height + kGrow;
        g.width = glyph_scale(sp) * g.width + kGrow;
    }
    return ret(r0);
}

// ---- ordered maps ----

// Find in a glyph map (map, character) -> node or 0.
GUEST_FN(f_00349744) {
    u32 n = ref<GlyphMap>(r0).root;
    const u32 code = r1 & 0xFFFF;
    while (n) {
        const auto& node = ref<GlyphMapNode>(n);
        if (code == node.code) return ret(n);
        n = code < node.code ? node.left : node.right;
    }
    return ret(0);
}

// Find or insert in a glyph map (map, character) -> address of the value (a shared reference).
GUEST_FN(f_0034a180) {
    auto& map = ref<GlyphMap>(r0);
    const u32 code = r1 & 0xFFFF;
    u32* link = &map.root;
    while (*link) {
        auto& node = ref<GlyphMapNode>(*link);
        if (code == node.code) return ret(*link + offsetof(GlyphMapNode, slot));
        link = code < node.code ? &node.left : &node.right;
    }
    const u32 n = r2d::heap_new(sizeof(GlyphMapNode), sp);
    if (!n) return ret(0);
    ref<GlyphMapNode>(n) = {0, 0, code, r2d::make_empty(sp)};
    *link = n;
    map.count++;
    return ret(n + offsetof(GlyphMapNode, slot));
}

// Find or insert in the font map (map, key) -> the font's glyph map.
GUEST_FN(f_0034a5cc) {
    auto& map = ref<GlyphMap>(r0);
    const s32 key = s32(r1);
    u32* link = &map.root;
    while (*link) {
        auto& node = ref<FontMapNode>(*link);
        if (key == node.key) return ret(*link + offsetof(FontMapNode, glyphs));
        link = key < node.key ? &node.left : &node.right;
    }
    const u32 n = r2d::heap_new(sizeof(FontMapNode), sp);
    if (!n) return ret(0);
    ref<FontMapNode>(n) = {0, 0, key, {0, 0}};
    *link = n;
    map.count++;
    return ret(n + offsetof(FontMapNode, glyphs));
}

// Recursive destruction of glyph map nodes (node).
GUEST_FN(f_00349a48) {
    if (!r0) return ret(0);
    auto& n = ref<GlyphMapNode>(r0);
    f_00349a48(n.left, 0, 0, 0, sp);
    f_00349a48(n.right, 0, 0, 0, sp);
    f_00349538(gaddr(&n.slot), 0, 0, 0, sp);
    r2d::heap_delete(r0, sp);
    return ret(0);
}

// Recursive destruction of the font map (map, node).
GUEST_FN(f_00354178) {
    if (!r1) return ret(r0);
    auto& n = ref<FontMapNode>(r1);
    f_00354178(r0, n.left, 0, 0, sp);
    f_00354178(r0, n.right, 0, 0, sp);
    f_00349a48(n.glyphs.root, 0, 0, 0, sp);
    r2d::heap_delete(r1, sp);
    if (ref<GlyphMap>(r0).root == r1) ref<GlyphMap>(r0) = {0, 0};
    return ret(r0);
}

// ---- glyphs ----

// Glyph lookup (cache, glyph map, font, character) -> slot.
GUEST_FN(f_0034afc8) {
    const u32 map = r1, font = r2, code = r3 & 0xFFFF;
    if (const u32 node = lo32(f_00349744(map, code, 0, 0, sp))) {
        const u32 slot = ref<GlyphMapNode>(node).slot.obj;
        if (slot && ref<GlyphSlot>(slot).page) {
            ref<GlyphPage>(ref<GlyphSlot>(slot).page).used = 1;
            return ret(slot);
        }
    }
    const s32 pad = glyph_scaling(sp) ? 2 : 1;
    float metrics[4] = {0, 0, 0, 0};
    // The metrics come back as a four-float record: its address goes first, the font second.
    call_ind(ref<u32>(ref<u32>(font) + 4 * FONT_METRICS), gaddr(metrics), font, code, 0, sp);
    const s32 m0 = arm_f2iz(metrics[0]), m1 = arm_f2iz(metrics[1]);
    const s32 w = arm_f2iz(metrics[2]), h = arm_f2iz(metrics[3]);
    const s32 format = s32(lo32(vcall(font, FONT_PAGE_FORMAT, 0, 0, 0, sp)));
    s32 rect[4] = {0, 0, 0, 0};
    const u32 page =
        lo32(f_0034ac10(r0, u32(format), u32(w + pad), u32(h + pad), StackArgs(sp, {gaddr(rect)}).sp));
    if (!page) return ret(0);
    rect[2] -= pad;
    rect[3] -= pad;
    auto& p = ref<GlyphPage>(page);
    p.used = 1;
    const u32 canvas = p.canvas.obj;
    if (canvas) {
        vcall(canvas, CANVAS_PREPARE, 0, 0, 0, sp);
        vcall(font, FONT_DRAW_GLYPH, canvas, code, fbits(float(rect[0])),
              StackArgs(sp, {fbits(float(rect[1]))}).sp);
    }
    const float s = canvas ? asf(lo32(vcall(canvas, CANVAS_SCALE, 0, 0, 0, sp))) : 1.0f;
    float pixels[4];
    s32 dirty[4];
    for (u32 k = 0; k < 4; k++) {
        dirty[k] = arm_f2iz(float(rect[k]) * s);
        pixels[k] = float(dirty[k]);
    }
    if (const u32 image = p.texture ? lo32(f_0036b0b8(p.texture, 0, 0, 0, sp)) : 0)
        f_003630d0(image, gaddr(dirty), 0, 0, sp);
    const float advance = asf(lo32(vcall(font, FONT_ADVANCE, code, 0, 0, sp)));
    const float placed[4] = {float(m0), float(m1), float(w), float(h)};
    const u32 rec = alloc_object(sizeof(GlyphRecord), sp);
    if (!rec) return ret(0);
    f_00383694(rec, p.texture, gaddr(pixels), gaddr(placed), StackArgs(sp, {fbits(advance), font, code}).sp);
    SharedPtr record = r2d::make_shared(rec, gaddr(vt_GlyphRecordBlock), sp);
    if (!record.ctrl) {
        scene::release(ref<GlyphRecord>(rec).texture, sp);
        free_object(rec, sizeof(GlyphRecord), sp);
        return ret(0);
    }
    const u32 slot = alloc_object(sizeof(GlyphSlot), sp);
    if (slot) f_0034933c(slot, page, gaddr(&record), 0, sp);
    shared_release(record, sp);
    if (!slot) return ret(0);
    SharedPtr held = r2d::make_shared(slot, gaddr(vt_GlyphSlotBlock), sp);
    const u32 value = lo32(f_0034a180(map, code, 0, 0, sp));
    if (!held.ctrl || !value) {
        if (held.ctrl) {
            shared_release(held, sp);
        } else {
            f_0034942c(slot + 4, 0, 0, 0, sp);
            free_object(slot, sizeof(GlyphSlot), sp);
        }
        return ret(0);
    }
    r2d::assign_shared(ref<SharedPtr>(value), held, sp);
    shared_release(held, sp);
    return ret(slot);
}

namespace {
void for_each_glyph(u32 c, u32 font, u32 begin, u32 end, u32 out, u32 sp) {
    const s32 key = s32(lo32(vcall(font, FONT_KEY, 0, 0, 0, sp)));
    const u32 map = lo32(f_0034a5cc(gaddr(&cache(c).fonts), u32(key), 0, 0, sp));
    if (!map) return;
    for (u32 p = begin; p < end; p += 2) {
        const u32 slot = lo32(f_0034afc8(c, map, font, ref<u16>(p), sp));
        if (!out || !slot) continue;
        auto& v = ref<HeapVector>(out);
        const u32 n = r2d::vec_count(v, 4);
        if (v.end == v.cap && !r2d::vec_reserve(v, 4, n ? 2 * n : 1, sp)) continue;
        ref<u32>(v.end) = ref<GlyphSlot>(slot).record.obj;
        v.end += 4;
    }
}
}  // namespace

// Records of a text (cache, font, text begin, text end; output vector on the stack).
GUEST_FN(f_0034b440) {
    if (!r1) return ret(r0);
    for_each_glyph(r0, r1, r2, r3, stack_arg(sp, 0), sp);
    return ret(r0);
}

// Preload (cache, shared reference to a font, text begin, text end).
GUEST_FN(f_0034b4fc) {
    const u32 font = ref<SharedPtr>(r1).obj;
    if (font) for_each_glyph(r0, font, r2, r3, 0, sp);
    return ret(r0);
}
