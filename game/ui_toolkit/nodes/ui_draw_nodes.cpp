// The drawable node (a colour and a blend mode for the 2D renderer; its colour changes through the
// node's open change batch when there is one) and the text node (one text with a font inside a box),
// with the text node's width, glyph preparation and drawing.
#include "game/render/renderer2d_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uinode;

namespace {
UiDrawNode& dn(u32 a) { return ref<UiDrawNode>(a); }
UiTextNode& tn(u32 a) { return ref<UiTextNode>(a); }
}  // namespace

GUEST_TABLE(vt_UiDrawNode, f_00334b84, f_00334d1c, f_0028a710, f_00334800, f_0033493c, f_00334a04, f_00334a04,
            f_00334a08, f_00334da0, f_00334a04, f_00334a90, f_00334920, f_00334a04);
GUEST_TABLE(vt_UiTextNode, f_003355b8, f_00335670, f_0028a710, f_00334800, f_0033493c, f_00334a04, f_00334a04,
            f_00334a08, f_00335464, f_00335434, f_00334a90, f_00334920, f_00334a04);

// Drawable node constructor (node).
GUEST_FN(f_00334e00) {
    f_003348f4(r0, 0, 0, 0, sp);
    dn(r0).node.vtable = gaddr(vt_UiDrawNode);
    dn(r0).colour = kDrawNodeColour;
    dn(r0).blend = 0x40;
    return ret(r0);
}

// Colour and blend mode to the renderer (node, renderer).
GUEST_FN(f_00334da0) {
    f_00353d90(r1, dn(r0).colour, 0, 0, sp);
    f_00353c14(r1, u32(dn(r0).blend), 0, 0, sp);
    return ret(r0);
}

// Set colour (node, address of the colour): a track in the last open batch (restarted when it is
// also the running one, so that the track starts from the current colour), else at once.
GUEST_FN(f_00334ee8) {
    const u32 list = dn(r0).node.changeBatches;
    if (list && ref<UiBatchList>(list).first != list) {
        const auto& l = ref<UiBatchList>(list);
        const u32 last = ref<UiBatchLink>(l.last).batch.ptr.obj;
        if (last) {
            f_00334e44(last, r0 + offsetof(UiDrawNode, colour), r1, 0, sp);
            if (l.last == l.first) f_0033462c(last, 0, 0, 0, sp);
            return ret(r0);
        }
    }
    dn(r0).colour = ref<u32>(r1);
    return ret(r0);
}

// Text node constructor (node, font pointer, text, box; stack: alignment pair).
GUEST_FN(f_0033568c) {
    f_00334e00(r0, 0, 0, 0, sp);
    auto& t = tn(r0);
    t.draw.node.vtable = gaddr(vt_UiTextNode);
    shared_copy(t.font.ptr, ref<SharedPtr>(r1));
    const WString& text = ref<WString>(r2);
    uielem::wstring_copy(t.text, text, sp);
    for (int i = 0; i < 4; i++) t.box[i] = ref<s32>(r3 + 4 * i);
    const u32 alignment = stack_arg(sp, 0);
    t.alignment[0] = ref<s32>(alignment);
    t.alignment[1] = ref<s32>(alignment + 4);
    return ret(r0);
}

// Destructor and deleting form.
GUEST_FN(f_003355b8) {
    auto& t = tn(r0);
    t.draw.node.vtable = gaddr(vt_UiTextNode);
    uielem::wstring_free(t.text, sp);
    shared_release(t.font.ptr, sp);
    return f_00334b84(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00335670) {
    f_003355b8(r0, 0, 0, 0, sp);
    uielem::global_free(r0, sp);
    return ret(r0);
}

// Text width (node): the text laid out with the font within the box width, as an integer.
GUEST_FN(f_003353e4) {
    const auto& t = tn(r0);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    const u32 run = lo32(f_003553cc(renderer, gaddr(&t.text), t.font.ptr.obj, 0, sp));
    HeapVector lines{0, 0, 0, 0};
    f_00359418(gaddr(&lines), run, fbits(float(t.box[2])), 0, sp);
    const float width = asf(lo32(f_00358e14(gaddr(&lines), 0, 0, 0, sp)));
    for (u32 l = lines.begin; l < lines.end; l += sizeof(TextLine))
        r2d::vec_free(ref<TextLine>(l).glyphs, sp);
    r2d::vec_free(lines, sp);
    return ret(u32(arm_f2iz(width)));
}

// Prepare the glyphs (node, renderer): one glyph-cache entry per code unit, when enabled.
GUEST_FN(f_00335434) {
    auto& t = tn(r0);
    if (!t.draw.node.enabled) return ret(r0);
    f_0034b4fc(lo32(f_00353c34(r1, 0, 0, 0, sp)), gaddr(&t.font), t.text.begin, t.text.end, sp);
    return ret(r0);
}

// Draw (node, renderer): colour and blend, the node's font, the text in its box, when enabled.
GUEST_FN(f_00335464) {
    auto& t = tn(r0);
    if (!t.draw.node.enabled) return ret(r0);
    f_00334da0(r0, r1, 0, 0, sp);
    uielem::assign_shared(ref<Renderer2DState>(uielem::top_state(r1)).font, t.font.ptr, sp);
    f_00356b40(r1, gaddr(&t.text), gaddr(t.box), gaddr(t.alignment), sp);
    return ret(r0);
}
