// Scaler face sizing, metrics, kerning and glyph rendering: the transform and size operations
// that derive the face's 17-float metrics block from the scaler instance, kerning from the font's
// pair table, lock-and-render of one glyph (slot 22) with its release (slot 23), cached glyph
// metrics (slot 14) and the copy of the metrics block (slot 13).
#include "game/fonts/scaler_types.h"
#include "game/text/glyph_canvas.h"
#include "game/text/text_internal.h"

using namespace textengine;

namespace {

ScalerFace& face_at(u32 f) { return ref<ScalerFace>(f); }
// The address is computed from the face's source, so it names a lock only while the face has one.
u32 source_lock(u32 face) { return face_at(face).source + offsetof(FontSource, lock); }
u32 error_word(u32 face) { return face + offsetof(ScalerFace, error); }

// Float to signed 32-bit: truncation, NaN 0, saturation.
s32 to_s32(float v) {
    // The tests come before the cast because converting a NaN or an out-of-range float to an
    // integer is undefined in C++. 2147483648.0f is exactly 2^31, the first value too large.
    if (v != v) return 0;
    if (v >= 2147483648.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

// -2.0 survives the round trip and is whole; 2.5 comes back as 2 and is not. A NaN compares
// unequal, so it is not whole either.
bool is_whole(float v) { return v == float(to_s32(v)); }

// Needs the instance's line metrics for the current transform, so it runs after the scaler has
// accepted one, with the source lock held.
void fill_metrics(ScalerFace& f, ScalerInstance& inst) {
    float* m = f.base.metrics;
    const float F = textlit::FIXED_TO_PIXELS, R = textlit::LINE_INCREMENT, H = textlit::HANG_FACTOR;
    const LineMetrics& lh = inst.horizontalLines;
    // Only a placeholder when the call comes through Set size, which puts the size here
    // afterwards.
    m[0] = textlit::METRICS_ENTRY0;
    m[1] = float(f.base.desc.fixedPitch);
    m[2] = float(lh.advanceMax.x) * F;
    const float ia = float(lh.ascender.y), ig = float(lh.lineGap.y);
    m[4] = ia * F;
    // The sign is corrected in the instance itself, before id is read through lh below. From here
    // on a descender is zero or negative, and later calls find it already corrected.
    if (inst.horizontalLines.descender.y > 0)
        inst.horizontalLines.descender.y = -inst.horizontalLines.descender.y;
    const float id = float(lh.descender.y);
    m[5] = id * F;
    m[6] = ig * F;
    m[7] = (ia + ig) * F;
    // Subtracting the negative descender adds its depth: ascender 12, gap 1 and descender -3 give
    // a line height of 16.
    m[8] = (ia + ig - id) * F;
    // A fractional ascender-plus-gap or descender makes the line taller by one increment; when
    // both are whole the height stays exact.
    if (!(is_whole(m[7]) && is_whole(m[5]))) m[8] += R;
    m[9] = m[4] * H;
    m[10] = m[4];
    m[11] = float(lh.underlinePosition.y) * F;
    const float under = float(lh.underlineThickness.x) * F;
    // The drawn thickness is never below R, but m[15] below is placed from the unclamped value.
    const float t = under > R ? under : R;
    m[12] = m[14] = m[16] = t;
    m[13] = m[4] * H;
    m[15] = under * H + m[4] + R;
    const s32 vertical = inst.verticalLines.advanceMax.y;
    // Falls back to the line height when there is no positive vertical advance, so it has to
    // follow the adjustment of m[8].
    m[3] = inst.horizontalLines.present && vertical > 0 ? float(vertical) * F : m[8];
    // 0 tells slot 13 that the block just rebuilt still lacks the painter's adjustment. Each new
    // transform therefore makes that adjustment due again.
    f.noEffect = f.base.desc.effectKind == 0 ? 1 : 0;
}

// Reads what the last render left in the instance, so it must run before the glyph is released.
void metrics_from_instance(const ScalerInstance& inst, textengine::GlyphMetrics& g) {
    g.width = float(s32(inst.width));
    g.height = float(s32(inst.rows));
    g.left = float(inst.left) * textlit::BEARING_TO_PIXELS;
    g.top = float(inst.top) * textlit::BEARING_TO_PIXELS;
    g.advance = float(inst.advance.x) * textlit::ADVANCE_TO_PIXELS;
}

u32 records(u32 face) { return face + offsetof(ScalerFace, glyphRecords); }

bool glyph_equal(u32 node, u32 key) { return ref<u16>(node) == u16(key); }
// Answers the address of the map's node, or 0 when the glyph has no record. A node starts with the
// glyph number, and its metrics begin at byte 4.
u32 find_record(u32 face, u16 glyph) {
    return map_find(records(face), GLYPH_RECORD_SHAPE, glyph, glyph_equal, glyph);
}

// Builds the 24-byte map value: the glyph number, two zero bytes, then five floats from byte 4,
// where the readers of find_record's result expect them.
void insert_record(u32 face, u16 glyph, const textengine::GlyphMetrics& g, u32 sp) {
    u8 value[24] = {};
    ref<u16>(gaddr(value)) = glyph;
    std::memcpy(value + 4, &g, sizeof g);
    u8 result[12];
    f_003934e0(gaddr(result), records(face), gaddr(value), 0, sp);
}

// Answers the scaler's error, 0 on success, or -1 when the face has no instance. After a non-zero
// answer the caller must not use an instance pointer it took earlier.
s32 render(u32 face, u32 glyph, s32 dx, s32 dy, u32 sp) {
    ScalerFace& f = face_at(face);
    const u32 mode = f.base.desc.depth == 1 ? 3 : 0;
    f.error = 0;
    if (!f.instance) return -1;
    f_003e157c(f.instance, glyph, u32(dx), u32(dy), StackArgs(sp, {mode, 139, error_word(face)}).sp);
    // Copied before scaler_failed handles the error, so the caller gets the code whatever that
    // does to the field.
    const s32 err = f.error;
    scaler_failed(face);
    return err;
}

void release_glyph(u32 face, u32 sp) {
    ScalerFace& f = face_at(face);
    if (!f.instance) return;
    f_003df308(f.instance, 1, error_word(face), 0, sp);
    scaler_failed(face);
}

// The painted path's canvas set-up: lock, ownership, allocators of the three canvases.
void take_canvases(u32 face, u32 sp) {
    // Returns with the canvas lock held. Slot 22 keeps it so that the bitmap stays valid until
    // slot 23; slot 14 drops it itself.
    GlyphCanvasSet& c = glyph_canvases();
    lock(gaddr(&c.lock), sp);
    c.owner = face;
    const u32 allocator = face_at(face).base.allocator;
    // The three canvases change allocator together, so testing the first is enough. Old pixels go
    // back through the allocator recorded beside them, before the new one replaces it.
    if (ref<u32>(gaddr(c.canvases) + 20) != allocator) {
        for (u32 k = 0; k < 3; k++) {
            const u32 canvas = gaddr(c.canvases) + 24 * k;
            const u32 old = ref<u32>(canvas + 20);
            if (old && ref<u32>(canvas)) release_block(old, ref<u32>(canvas), 0, sp);
            std::memset(ptr<void>(canvas), 0, 24);
            ref<u32>(canvas + 20) = allocator;
        }
    }
}

}  // namespace

// Set transform (slot 20): face, a, b, c; [sp] d.
GUEST_FN(f_0038f6a4) {
    ScalerFace& f = face_at(r0);
    if (!f.source) return ret(0);
    LockGuard guard(source_lock(r0), sp);
    if (!f.instance) return ret(0);
    const float M = textlit::MATRIX_FACTOR;
    // The four floats become fixed-point integers; to_s32 saturates, so a huge scale cannot wrap
    // to the opposite sign.
    s32 matrix[4] = {to_s32(asf(r1) * M), to_s32(asf(r2) * M), to_s32(asf(r3) * M),
                     to_s32(asf(stack_arg(sp, 0)) * M)};
    f.error = 0;
    f_003e1c78(f.instance, 1, u32(s32(f.pixelSize)), u32(s32(f.pixelSize)),
               StackArgs(sp, {gaddr(matrix), 1, error_word(r0)}).sp);
    // On failure the metrics block is left with its previous contents.
    if (scaler_failed(r0)) return ret(0);
    fill_metrics(f, ref<ScalerInstance>(f.instance));
    return ret(1);
}
// Passes its own sp on, so the fourth matrix value is still found on the stack.
GUEST_FN(f_0038f924) { return f_0038f6a4(r0, r1, r2, r3, sp); }

// Set size (slot 21): face, size.
GUEST_FN(f_0038f2ec) {
    ScalerFace& f = face_at(r0);
    if (!f.source) return ret(0);
    LockGuard guard(source_lock(r0), sp);
    // The size goes in as a and d with b and c zero, a uniform scale. Slot 20 takes the same
    // source lock again, so this relies on the lock letting its owner re-enter.
    const u32 ok = lo32(vcall(r0, 20, r1, 0, 0, StackArgs(sp, {r1}).sp));
    if (ok) {
        // Must follow slot 20, whose fill_metrics resets entry 0. A failed transform leaves the
        // recorded size unchanged.
        f.base.metrics[0] = asf(r1);
        f.base.desc.size = asf(r1);
    }
    return ret(ok);
}

// Kerning: face, first, second, {x, y} out; [sp] flags (bit 0: swapped).
GUEST_FN(f_0038f928) {
    ScalerFace& f = face_at(r0);
    float* out = ptr<float>(r3);
    // Set before any test, so each path that answers 0 still leaves defined values for the caller.
    out[0] = out[1] = textlit::NO_KERNING;
    if (!f.source) return ret(0);
    LockGuard guard(source_lock(r0), sp);
    if (!f.instance) return ret(0);
    const ScalerInstance& inst = ref<ScalerInstance>(f.instance);
    // Entry 1 is the fixed-pitch flag as a float; fixed-pitch faces are not kerned.
    if (!inst.font || !ref<ScalerFont>(inst.font).kerning || f.base.metrics[1] == 1.0f) return ret(0);
    u32 first = r1 & 0xFFFF, second = r2 & 0xFFFF;
    // With the flag set, glyphs 65 and 86 are looked up as the pair 86, 65.
    if (stack_arg(sp, 0) & 1) std::swap(first, second);
    s16 value = 0, unused = 0;
    f_003eca38(inst.font, first, second, gaddr(&value), StackArgs(sp, {gaddr(&unused)}).sp);
    if (value == 0) return ret(0);
    s32 v[2] = {0, 0};
    f_003df598(f.instance, u32(s32(value)), gaddr(&v[0]), gaddr(&v[1]), sp);
    out[0] = float(v[0]) * textlit::KERN_TO_PIXELS;
    out[1] = float(v[1]) * textlit::KERN_TO_PIXELS;
    return ret(1);
}

// Kerning of a face that keeps no kerning data.
GUEST_FN(f_0038de48) {
    ref<float>(r3) = ref<float>(r3 + 4) = textlit::NO_KERNING;
    return ret(0);
}

// Glyph metrics from the instance after a render: face, five floats out.
GUEST_FN(f_0038dcf8) {
    metrics_from_instance(ref<ScalerInstance>(face_at(r0).instance), ref<textengine::GlyphMetrics>(r1));
    return ret(r0);
}

// Release a rendered glyph (slot 23).
GUEST_FN(f_0038fc00) {
    ScalerFace& f = face_at(r0);
    GlyphCanvasSet& c = glyph_canvases();
    lock(gaddr(&c.lock), sp);
    // When slot 22 painted an effect, this face still holds the canvas lock and the lock above was
    // a re-entry. The owner then matches, and the second unlock below gives up the hold taken by
    // take_canvases.
    const u32 owner = c.owner;
    unlock(gaddr(&c.lock), sp);
    if (owner == r0) {
        c.owner = 0;
        unlock(gaddr(&c.lock), sp);
    }
    // The instance is gone if the render failed; the source lock taken by slot 22 must still be
    // given up in the last step.
    if (f.instance) release_glyph(r0, sp);
    return f_00288aa4(source_lock(r0), 0, 0, 0, sp);
}

// Lock and render (slot 22): face, bitmap pointer out, glyph; [sp] x and [sp+4] y pen offsets.
GUEST_FN(f_003a1b50) {
    ScalerFace& f = face_at(r0);
    if (!f.source) return ret(0);
    // Stays held on each return of 1, because the bitmap may point into scaler memory. The caller
    // must then call slot 23; a return of 0 leaves nothing locked.
    lock(source_lock(r0), sp);
    if (!f.instance) {
        unlock(source_lock(r0), sp);
        return ret(0);
    }
    // One bitmap per face: the caller gets its address, and the next render of this face
    // overwrites it.
    GlyphBitmap& b = f.bitmap;
    const u16 glyph = u16(r2);
    const u32 plain_format = f.base.desc.depth == 1 ? 8 : 1;
    if (glyph == GLYPH_IGNORABLE) {
        b.format = plain_format;
        b.pixels = 0;
        b.width = b.rows = b.stride = 0;
        // Makes the record if it is missing, so that the copy below has a node to read.
        if (!find_record(r0, glyph)) {
            textengine::GlyphMetrics g;
            g.width = g.height = g.left = g.top = g.advance = textlit::EMPTY_GLYPH_METRIC;
            insert_record(r0, glyph, g, sp);
        }
        std::memcpy(&b.metrics, ptr<void>(find_record(r0, glyph) + 4), sizeof(textengine::GlyphMetrics));
        ref<u32>(r1) = r0 + offsetof(ScalerFace, bitmap);
        return ret(1);
    }
    if (f.base.desc.effectKind) {
        if (!f.effectBuilt) f_0039d644(r0, 0, 0, 0, sp);
        take_canvases(r0, sp);
        const GlyphCanvasSet& c = glyph_canvases();
        const u32 painter = f.painter;
        // Canvases are 24 bytes apart and the second holds the colour pixels. Within one, word 0
        // is the pixel address, byte 4 the width in pixels, byte 12 the row stride and byte 20 the
        // allocator.
        const u32 colour = gaddr(c.canvases) + 24;
        b.format = 32;
        if (painter) {
            f_0039bfec(painter, r0, glyph, 0, sp);
            // The painter's result: the box of drawn pixels (768) and the glyph's metrics (788).
            const s32 x0 = ref<s32>(painter + 768), y0 = ref<s32>(painter + 772),
                      x1 = ref<s32>(painter + 776), y1 = ref<s32>(painter + 780);
            std::memcpy(&b.metrics, ptr<void>(painter + 788), sizeof(textengine::GlyphMetrics));
            b.width = u32(x1 - x0);
            b.rows = u32(y1 - y0);
            // Points into the shared canvas without copying. With a canvas 64 pixels wide and a
            // box starting at 3, 2, the offset is 4 * (3 + 64 * 2) = 524 bytes.
            b.pixels = ref<u32>(colour) + 4 * u32(x0 + s32(ref<u32>(colour + 4)) * y0);
        }
        b.stride = ref<u32>(colour + 12);
        // Without a painter, or with canvases that hold no pixels, the glyph is empty.
        if (!painter || !b.width || !b.rows || !ref<u32>(colour)) {
            b.width = b.rows = 0;
            b.pixels = 0;
        }
        if (!painter)
            b.metrics = {textlit::EMPTY_GLYPH_METRIC, textlit::EMPTY_GLYPH_METRIC,
                         textlit::EMPTY_GLYPH_METRIC, textlit::EMPTY_GLYPH_METRIC,
                         textlit::EMPTY_GLYPH_METRIC};
        if (!find_record(r0, glyph)) insert_record(r0, glyph, b.metrics, sp);
        ref<u32>(r1) = r0 + offsetof(ScalerFace, bitmap);
        return ret(1);
    }
    const auto offset = [](u32 bits) -> s32 {
        const float v = asf(bits);
        if (v == 0.0f) return 0;
        // The fraction is dropped and the result kept in a signed byte, so the offset is exact
        // only while the scaled value lies between -128 and 127.
        return s32(s8(to_s32(v * textlit::PEN_TO_SCALER)));
    };
    const s32 err = render(r0, glyph, offset(stack_arg(sp, 0)), offset(stack_arg(sp, 1)), sp);
    b.format = plain_format;
    if (err == 0) {
        const ScalerInstance& inst = ref<ScalerInstance>(f.instance);
        f.renderCount++;
        b.width = inst.width;
        b.rows = inst.rows;
        b.stride = inst.rowBytes;
        // Still the instance's own memory, valid until slot 23 releases the glyph.
        b.pixels = inst.bitmap;
        metrics_from_instance(inst, b.metrics);
        if (!find_record(r0, glyph)) insert_record(r0, glyph, b.metrics, sp);
    } else {
        // After a scaler error the instance and its buffers are gone: an empty bitmap with empty
        // metrics, nothing cached.
        b.width = b.rows = b.stride = 0;
        b.pixels = 0;
        b.metrics = {textlit::EMPTY_GLYPH_METRIC, textlit::EMPTY_GLYPH_METRIC, textlit::EMPTY_GLYPH_METRIC,
                     textlit::EMPTY_GLYPH_METRIC, textlit::EMPTY_GLYPH_METRIC};
    }
    ref<u32>(r1) = r0 + offsetof(ScalerFace, bitmap);
    // Also the answer after a scaler error, so callers see an empty bitmap and still owe the
    // release.
    return ret(1);
}

// Glyph metrics (slot 14): face, glyph, 20-byte record out.
GUEST_FN(f_0039e5e0) {
    ScalerFace& f = face_at(r0);
    if (!f.source) return ret(0);
    LockGuard guard(source_lock(r0), sp);
    const u16 glyph = u16(r1);
    // A cached glyph is answered without rendering, even when the face no longer has an instance.
    if (const u32 n = find_record(r0, glyph)) {
        std::memcpy(ptr<void>(r2), ptr<void>(n + 4), sizeof(textengine::GlyphMetrics));
        return ret(1);
    }
    f.renderCount++;
    if (f.base.desc.effectKind) {
        if (!f.effectBuilt) f_0039d644(r0, 0, 0, 0, sp);
        take_canvases(r0, sp);
        if (f.painter) f_0039bfec(f.painter, r0, glyph, 0, sp);
        GlyphCanvasSet& c = glyph_canvases();
        // Only the metrics are wanted here, so the canvases are freed for other faces at once. The
        // result read below is in the face's own painter block, which the source lock still
        // covers.
        c.owner = 0;
        unlock(gaddr(&c.lock), sp);
        textengine::GlyphMetrics g{textlit::EMPTY_GLYPH_METRIC, textlit::EMPTY_GLYPH_METRIC,
                                   textlit::EMPTY_GLYPH_METRIC, textlit::EMPTY_GLYPH_METRIC,
                                   textlit::EMPTY_GLYPH_METRIC};
        if (f.painter) std::memcpy(&g, ptr<void>(f.painter + 788), sizeof g);
        // Without a painter the empty metrics are cached too, and later calls answer them from the
        // record.
        insert_record(r0, glyph, g, sp);
        std::memcpy(ptr<void>(r2), &g, sizeof g);
        return ret(1);
    }
    if (!f.instance) return ret(0);
    s32 err;
    if (f.base.desc.depth != 1) {
        render(r0, glyph, 0, 0, sp);
        release_glyph(r0, sp);
        // Only this second error counts. If the first render failed and the instance went with it,
        // render answers -1 here.
        err = render(r0, glyph, 0, 0, sp);
    } else {
        err = render(r0, glyph, 0, 0, sp);
    }
    // The error is tested first because the instance may be gone after a failure and must not be
    // read.
    if (err != 0 || !ref<ScalerInstance>(f.instance).horizontalLines.present) return ret(0);
    const ScalerInstance& inst = ref<ScalerInstance>(f.instance);
    textengine::GlyphMetrics g;
    metrics_from_instance(inst, g);
    insert_record(r0, glyph, g, sp);
    std::memcpy(ptr<void>(r2), &g, sizeof g);
    release_glyph(r0, sp);
    return ret(1);
}

// Copy the metrics block (slot 13): face, 68-byte destination, r2 passed on.
GUEST_FN(f_0039dbfc) {
    ScalerFace& f = face_at(r0);
    // Slot 11 answers 0 until the face is open, and then nothing is copied.
    if (!lo32(vcall(r0, 11, r1, r2, 0, sp))) return ret(0);
    if (f.base.desc.effectKind && !f.noEffect) {
        LockGuard guard(source_lock(r0), sp);
        if (!f.effectBuilt) f_0039d644(r0, 0, 0, 0, sp);
        f_0038d940(f.painter, r0 + offsetof(FontFace, metrics), 0, 0, sp);
        // The painter is handed the stored block itself, so the flag keeps a second copy from
        // applying the adjustment twice. fill_metrics clears it when it rebuilds the block of a
        // face with an effect.
        f.noEffect = 1;
    }
    std::memcpy(ptr<void>(r1), f.base.metrics, sizeof f.base.metrics);
    return ret(1);
}
