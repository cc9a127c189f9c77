// The glyph render entry, the scaler's public operation that renders one glyph of a sized instance
// into the instance's glyph result: from a PFR bitmap strike, an embedded sfnt bitmap strike, or the
// scan-converted outline, followed by the client's post-render callback and, for sub-pixel layouts,
// the conversion of the coverage samples into output values.
#include <csetjmp>
#include <cstring>

#include "game/fonts/glyph_path.h"
#include "threads.h"

namespace {

ScalerInstance& in(u32 i) { return ref<ScalerInstance>(i); }
ScalerFont& fo(u32 f) { return ref<ScalerFont>(f); }

// The embedded bitmap path; true when the glyph came from a strike (status receives the
// post-render status).
bool embedded(u32 instance, u32 code, u8 mode, u32 effective, u32& status, u32 sp) {
    // The clear comes before the early returns below, so a false result leaves zero sizes and no
    // bitmap for the outline path to start from.
    f_003df11c(instance, 1, 0, 0, sp);
    {
        ScalerInstance& i = in(instance);
        i.rows = i.width = i.rowBytes = 0;
        i.bitmap = i.extraBuffer = 0;
    }
    const u32 font = in(instance).font;
    const ScalerFont& f = fo(font);
    // A strike holds finished pixels that cannot be rotated or scaled here, so a transformed
    // instance is turned away and its glyph comes from the outline.
    if (!f.strikeSet || !in(instance).identity || !f.bitmapDataOffset) return false;
    const u32 set_addr = f.strikeSet;
    const u32 glyph = (effective & RENDER_GLYPH_INDEX) ? code : lo32(f_003f10b0(font, code, 0, 0, sp));
    const s32 required = ref<BitmapStrikeSet>(set_addr).requiredDepth;
    // The depth a strike must have: a non-zero requiredDepth wins over the mode. With
    // requiredDepth 0, mode 0 asks for 1 bit, and another mode asks for 8 or 7 bits depending on
    // greyLevels8.
    const u8 depth = required ? u8(required) : mode == 0 ? 1 : in(instance).greyLevels8 ? 8 : 7;
    const u32 slot_addr = set_addr + offsetof(BitmapStrikeSet, slot);
    const s32 px = in(instance).ppemX, py = in(instance).ppemY;
    // Tells whether the slot describes this glyph at this requested size. An imageOffset of 0
    // counts as no image, even when the key matches.
    auto located = [&]() {
        const BitmapGlyphSlot& s = ref<BitmapGlyphSlot>(slot_addr);
        return s.glyph == glyph && s.request.requestedX == px && s.request.requestedY == py &&
               s.imageOffset != 0;
    };
    bool found;
    {
        const BitmapGlyphSlot& s = ref<BitmapGlyphSlot>(slot_addr);
        // The slot is reused without a lookup only if its strike has exactly the requested size
        // and depth. After a lookup located() alone decides, so a strike of another chosen size is
        // accepted too, and is looked up again next time.
        found = located() && s.request.chosenX == s.request.requestedX &&
                s.request.chosenY == s.request.requestedY && s.strikeDepth == depth;
    }
    if (!found) {
        StackArgs a(sp, {u32(px), u32(py), slot_addr});
        f_003e411c(set_addr, f.scaleTable, f.stream, glyph, a.sp);
        found = located();
    }
    // With a required depth the slot must have come out at exactly that depth. Otherwise whatever
    // was found will do.
    const bool usable = found && (!required || ref<BitmapGlyphSlot>(slot_addr).resultDepth == u8(required));
    if (found && usable) {
        const u32 kind = required ? 255 : mode == 0 ? 0 : mode;
        // The highest sample value for the chosen depth. A required depth of 4 gives (1 << 4) - 1
        // = 15. Without one it is 1 for mode 0, 255 for 8-bit grey and 126 for 7-bit grey.
        u32 max_value = required                   ? ((1u << required) - 1) & 0xFF
                        : mode == 0                ? 1
                        : in(instance).greyLevels8 ? 255
                                                   : 126;
        if (effective & RENDER_METRICS_ONLY) max_value = 0;
        StackArgs a(sp, {fo(font).bitmapDataOffset, kind, 0, max_value, effective & ~RENDER_ROUND});
        f_003e6564(set_addr, fo(font).scaleTable, slot_addr, fo(font).stream, a.sp);
        BitmapGlyphSlot& s = ref<BitmapGlyphSlot>(slot_addr);
        ScalerInstance& i = in(instance);
        // Ownership moves from the slot to the instance. The slot's pointer must be cleared, or
        // slot and instance would both hold the same block.
        if (s.bitmap) {
            i.bitmap = s.bitmap;
            s.bitmap = 0;
            i.ownsBitmap = 1;
        } else {
            i.ownsBitmap = 0;
        }
        i.glyphIndex = glyph;
        i.bitDepth = s.resultDepth;
        if (!(effective & RENDER_METRICS_ONLY) && i.ownsBitmap && i.useCallback) {
            const u32 size = s.byteSize;
            const u32 client = lo32(call_ind(i.allocCallback, i.allocClient, size, 0, 0, sp));
            // The copy has to precede the free, which releases its source. If the client returns
            // 0, the instance simply keeps its own block and ownsBitmap stays 1.
            if (client) {
                ScalerInstance& j = in(instance);
                std::memcpy(ptr<void>(client), ptr<void>(j.bitmap), size);
                scaler::tracked_free(j.memory, j.bitmap, sp);
                in(instance).bitmap = client;
                in(instance).ownsBitmap = 0;
            }
        }
    }
    // These fields are filled even when no usable strike was found. That does no harm, because the
    // outline path writes the box, bearings and advances again.
    BitmapGlyphSlot& s = ref<BitmapGlyphSlot>(slot_addr);
    ScalerInstance& i = in(instance);
    const BigGlyphMetrics& m = s.metrics;
    i.rowBytes = s.rowBytes;
    s.rowBytes = 0;
    i.width = m.width;
    i.rows = m.height;
    i.horizontalValid = 1;
    // Strike metrics are whole pixels. Advances become 16.16, so 12 gives 786432, and bearings
    // become 26.6, so 3 gives 192.
    i.advance = i.linearAdvance = {s32(m.horiAdvance) * 65536, 0};
    i.left = m.horiBearingX * 64;
    i.top = m.horiBearingY * 64;
    i.verticalValid = 1;
    i.verticalAdvance = i.linearVerticalAdvance = {0, s32(m.vertAdvance) * 65536};
    i.verticalLeft = m.vertBearingX * 64;
    i.verticalTop = m.vertBearingY * 64;
    if (!found || !usable) return false;
    status = 0;
    // Small metrics describe one direction only, and the strike flags say which: bit 0 horizontal,
    // bit 1 vertical. Flags of 2 clear horizontalValid, keep verticalValid and pass status 0 on to
    // the post-render callback.
    if (s.smallMetrics) {
        const u8 flags = u8(s.strikeFlags);
        if (!(flags & 1)) i.horizontalValid = 0;
        if (!(flags & 2)) i.verticalValid = 0;
        status = flags & 1;
    }
    i.fromBitmapSource = 1;
    return true;
}

void render(u32 instance, u32 code, s32 off_x, s32 off_y, u8 mode, u32 flags, u32 sp) {
    const u32 memory = in(instance).memory;
    if (ref<ScalerMemory>(memory).errorSite != SCALER_SITE_HEALTHY)
        scaler::raise(memory, SCALER_HANDLER_DAMAGED, sp);
    const u32 font = in(instance).font;
    const u32 effective = flags & ~u32(fo(font).refusedFlags);
    {
        ScalerFont& f = fo(font);
        f.renderOptions[0] = effective & RENDER_HINT;
        f.renderOptions[1] = f.subtableIndex ? 0 : effective & RENDER_ROUND;
        f.renderOptions[2] = 1;
        f.renderOptions[3] = mode;
    }
    {
        ScalerInstance& i = in(instance);
        // The client's allocator is used only if no later step works on the result. A post-render
        // callback or a sub-pixel conversion, both run at the end of this function, rules it out.
        i.useCallback = (i.allocCallback && !i.postRenderCallback && !(effective & RENDER_SUBPIXEL)) ? 1 : 0;
        i.notSubpixel = (effective & RENDER_SUBPIXEL) ? 0 : 1;
    }
    u32 status = 0;
    bool done = false;
    if (fo(font).pfr && in(instance).useEmbeddedBitmaps && (effective & RENDER_BITMAP)) {
        if (lo32(f_003fe86c(instance, code, mode, effective & ~RENDER_ROUND, sp))) {
            in(instance).fromBitmapSource = 1;
            done = true;
        }
    }
    if (!done && in(instance).useEmbeddedBitmaps && (effective & RENDER_BITMAP))
        done = embedded(instance, code, mode, effective, status, sp);
    if (!done) {
        status = 0;
        ScalerInstance& i = in(instance);
        i.fromBitmapSource = 0;
        // The hinting state is prepared again only when the size differs from the one it was last
        // prepared for, and this must happen before the worker runs the glyph program.
        if (i.ppemX != i.hintedPpemX || i.ppemY != i.hintedPpemY) {
            if (const u32 state = fo(font).hintingState) {
                // Both a diagonal and an off-diagonal term must be non-zero, so plain scaling and
                // an exact quarter turn each give 0.
                const u32 rotated = ((i.xx || i.yy) && (i.xy || i.yx)) ? 1 : 0;
                f_003ebe00(state, u32(i.ppemX), u32(i.ppemY), rotated, sp);
            }
            in(instance).hintedPpemX = in(instance).ppemX;
            in(instance).hintedPpemY = in(instance).ppemY;
        }
        // The outline worker starts at depth 0. The stack order is the one f_003dff50 reads:
        // offset y, mode, flags.
        StackArgs a(sp, {u32(off_y), mode, effective & ~RENDER_ROUND});
        f_003dff50(instance, code, 0, u32(off_x), a.sp);
        in(instance).horizontalValid = 1;
        in(instance).verticalValid = 0;
    }
    if (const u32 callback = in(instance).postRenderCallback)
        call_ind(callback, instance, in(instance).postRenderClient, status, 0, sp);
    // One conversion runs at most, and the order of the tests settles which when several layout
    // flags are set: horizontal, then vertical, then plain sub-pixel.
    const u32 layout = effective & ~RENDER_ROUND;
    if (layout & RENDER_LCD_H)
        f_003e3240(instance, layout, 0, 0, sp);
    else if (layout & RENDER_LCD_V)
        f_003e298c(instance, layout, 0, 0, sp);
    else if (layout & RENDER_SUBPIXEL)
        f_003e3948(instance, 0, 0, 0, sp);
}

}  // namespace

// Render a glyph (public): instance, code, offset x, offset y (low byte, signed); [sp] mode, flags,
// error variable.
GUEST_FN(f_003e157c) {
    const u32 instance = r0, error = stack_arg(sp, 2);
    const u8 mode = u8(stack_arg(sp, 0));
    const u32 flags = u16(stack_arg(sp, 1));
    const u32 memory = ref<ScalerInstance>(instance).memory;
    if (error) ref<s32>(error) = 0;
    scaler::set_active(memory);
    // An error raised during the render jumps back to this point with a non-zero code. The locals
    // used in the branch are set before setjmp and never changed, so they still hold their values
    // after the jump. Both paths return 0, so the return value does not show a failure.
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    // Offset y is cut to its low byte and sign-extended, so 0xC0 arrives as -64, while offset x
    // keeps all its bits.
    render(instance, r1, s32(r2), s32(s8(r3)), mode, flags, sp);
    // The jump buffer refers to this frame, so it must be disarmed before returning. A later jump
    // into a finished frame would be undefined.
    scaler::disarm(memory);
    return ret(0);
}
