// Font sources and scaler faces: the reference-counted holder of a font file's bytes for the font
// scaler (with the lock that serialises scaler use), and the face whose glyphs the scaler makes:
// opening its font from a game Stream or from memory, the names, style, weight and script
// coverage learned at open, the ASCII-table variant's set-size operation, and the teardown.
#include <mutex>

#include "game/fonts/scaler_types.h"
#include "game/text/text_internal.h"
#include "guest_data.h"

using namespace textengine;

// Slots the face classes leave open answer 0 (the library's shared small operation).
GUEST_TABLE(vt_ScalerFace, f_003a0cc0, f_003a0d90, f_0026d178, f_0038f268, f_0038f560, f_0026d178, f_0026d178,
            f_0026d178, f_0026d178, f_0038dc18, f_0038dc9c, f_0038dc8c, f_0038dcc0, f_0039dbfc, f_0039e5e0,
            f_00397240, f_00396ed8, f_0038fa18, f_0038f928, f_0038f924, f_0038f6a4, f_0038f2ec, f_003a1b50,
            f_0038fc00, f_0038dd68, f_003a299c, f_003a1a8c, f_0038dd70, f_00399718);
GUEST_TABLE(vt_AsciiScalerFace, f_003a0d28, f_003a0e00, f_0026d178, f_0038f268, f_0038f560, f_0026d178,
            f_0026d178, f_0026d178, f_0026d178, f_0038dc18, f_0038dc9c, f_0038dc8c, f_0038dcc0, f_0039dbfc,
            f_0039e5e0, f_00397240, f_00396ed8, f_0038fa18, f_0038f928, f_0038f924, f_0038f6a4, f_003a0674,
            f_003a1b50, f_0038fc00, f_0038dd68, f_003a299c, f_003a1a8c, f_0038dd70, f_00399718);

// Live glyph painter parameter blocks (the painter's module owns the shared canvases they use).
s32 g_live_painter_blocks;

namespace {

constexpr u32 ASCII_RECORDS = 696;

ScalerFace& face_at(u32 f) { return ref<ScalerFace>(f); }
u32 error_word(u32 f) { return f + offsetof(ScalerFace, error); }

// Every seek and read pair on a game Stream for the scaler runs under this lock: faces of one
// registry entry each have their own source over the entry's one Stream, so their source locks
// alone would not keep the pairs of two threads apart.
std::mutex g_stream_read_lock;

void default_description(FaceDescription& d) {
    std::memset(&d, 0, sizeof d);
    d.size = textlit::DEFAULT_SIZE;
    d.weight = textlit::DEFAULT_WEIGHT;
    d.fourth = textlit::UNIT;
    d.effect1 = d.effect2 = textlit::UNIT;
    d.textColour = 0xFFFFFFFFu;
    d.effectColour = 0xFF000000u;
    d.effectWord = -1;
}

bool contains_word(u32 text, const char16_t* word) {
    return lo32(f_0038e5c4(text, gaddr(word), 0, 0, 0)) != 0;
}

// Copies the instance's last name (UTF-16 first, else 8-bit widened) into `out` of `cap` units;
// false when the instance holds neither form.
bool copy_name(const ScalerInstance& inst, u16* out, u32 cap) {
    if (inst.nameTextWide) {
        u32 n = 0;
        while (n + 1 < cap && ref<u16>(inst.nameTextWide + 2 * n)) {
            out[n] = ref<u16>(inst.nameTextWide + 2 * n);
            n++;
        }
        out[n] = 0;
        return true;
    }
    if (inst.nameText) {
        u32 n = 0;
        while (n + 1 < cap && ref<u8>(inst.nameText + n)) {
            out[n] = ref<u8>(inst.nameText + n);
            n++;
        }
        out[n] = 0;
        return true;
    }
    return false;
}

}  // namespace

// Releases one reference of a source; the last closes its stream, its scaler memory and its lock.
void release_font_source(u32 source, u32 sp) {
    if (!source) return;
    FontSource& s = ref<FontSource>(source);
    if (ref_dec(source + offsetof(FontSource, refCount)) != 1) return;
    s32 err = 0;
    if (s.stream) f_003eb298(s.stream, gaddr(&err), 0, 0, sp);
    if (s.memory) f_003f1468(s.memory, 0, 0, 0, sp);
    s.memory = 0;
    f_00294254(source + offsetof(FontSource, lock), 0, 0, 0, sp);
    release_block(s.allocator, source, 0, sp);
}

// ScalerFace constructor: block, allocator or 0.
GUEST_FN(f_003973a0) {
    ScalerFace& f = face_at(r0);
    std::memset(&f, 0, sizeof f);
    f.base.vtable = gaddr(vt_ScalerFace);
    f.base.allocator = r1 ? r1 : default_allocator(sp);
    default_description(f.base.desc);
    heap_map_init(r0 + offsetof(ScalerFace, glyphRecords), f.base.allocator);
    for (float* m = &f.bitmap.metrics.width; m <= &f.bitmap.metrics.advance; m++) *m = textlit::DEFAULT_SIZE;
    f.pixelSize = 96;
    f.property3 = 1;
    f_0029b168(r0 + offsetof(ScalerFace, layout) + LAYOUT_ARENA, 0, 0xFFFFFFFFu, 0, StackArgs(sp, {0, 0}).sp);
    ref<u32>(r0 + offsetof(ScalerFace, layout) + LAYOUT_ALLOCATOR) = f.base.allocator;
    return ret(r0);
}

// Create source: allocator, game Stream or 0, buffer, length.
GUEST_FN(f_0039dc9c) {
    const u32 source = alloc(r0, sizeof(FontSource), textlit::SOURCE_ALLOC_FLAGS, sp);
    if (!source) return ret(0);
    FontSource& s = ref<FontSource>(source);
    s.memory = s.stream = 0;
    __atomic_exchange_n(&s.lock.count, 0, __ATOMIC_SEQ_CST);
    s.lock.recursion = 0;
    s.lock.owner = 0;
    f_002941a8(source + offsetof(FontSource, lock), 0, 0, 0, sp);
    s.allocator = r0;
    __atomic_exchange_n(&s.refCount, 0, __ATOMIC_SEQ_CST);
    ref_inc(source + offsetof(FontSource, refCount));
    s32 err = 0;
    s.memory = lo32(f_003f11a0(gaddr(&err), 16, 0, 0, sp));
    if (!s.memory) return ret(source);  // the open then fails: no stream
    if (r1) {
        const u32 size = lo32(vcall(r1, 8, 0, 0, 0, sp));
        s.stream = lo32(f_003eb338(s.memory, r1, img(0x0038dbac), size, StackArgs(sp, {gaddr(&err)}).sp));
    } else {
        s.stream = lo32(f_003eb47c(s.memory, r2, r3, gaddr(&err), sp));
    }
    if (err) s.memory = s.stream = 0;  // the scaler released the memory with the error
    return ret(source);
}

// ReadCallback: game Stream, destination, offset, count.
GUEST_FN(f_0038dbac) {
    std::lock_guard<std::mutex> guard(g_stream_read_lock);
    if (!lo32(vcall(r0, 11, r2, 0, 0, sp))) return ret(u32(-1));
    return ret(lo32(vcall(r0, 13, r1, r3, 0, sp)) == r3 ? 0 : u32(-1));
}

// Open the scaler font (called with the source lock held): face, face index.
GUEST_FN(f_003a1568) {
    ScalerFace& f = face_at(r0);
    const u32 err = error_word(r0);
    if (!f.memory) f.memory = lo32(f_003f11a0(err, 96, 0, 0, sp));
    if (!f.memory || !f.source || !ref<FontSource>(f.source).stream) return ret(0);
    const u32 stream = ref<FontSource>(f.source).stream;
    if (!f.font) {
        s32 detect_error = 0;
        const u32 format = lo32(f_003def60(stream, gaddr(&detect_error), 0, 0, sp)) & 0xFFFF;
        if (detect_error) {
            // The source's stream and memory went with the error.
            ref<FontSource>(f.source).memory = ref<FontSource>(f.source).stream = 0;
            return ret(0);
        }
        if (format == 0xFFFF) return ret(0);
        f.font = lo32(f_003f0604(f.memory, format, r1, stream, StackArgs(sp, {0, 0, err}).sp));
        if (scaler_failed(r0) || !f.font) return ret(0);
    }
    if (const u32 info = ref<ScalerFont>(f.font).head) ref<u16>(info + 50) = 0;
    f.instance = lo32(f_003df5f4(f.memory, f.font, err, 0, sp));
    if (scaler_failed(r0) || !f.instance) return ret(0);
    ScalerInstance& inst = ref<ScalerInstance>(f.instance);
    ScalerFont& font = ref<ScalerFont>(inst.font);
    font.requestedPlatform = 3;
    font.requestedEncoding = 1;

    u16 full[256];
    f_003df35c(f.instance, 0x409, 4, err, sp);
    if (scaler_failed(r0) || !copy_name(inst, full, 256)) return ret(0);
    FaceDescription& d = f.base.desc;
    f_003df35c(f.instance, 0x409, 1, err, sp);
    if (scaler_failed(r0)) return ret(0);
    if (!copy_name(inst, d.family, 32)) f_0038e7b4(gaddr(d.family), gaddr(full), 32, 0, sp);
    d.size = textlit::DEFAULT_SIZE;
    const u32 info = inst.font ? ref<ScalerFont>(inst.font).head : 0;
    const u16 flags = info ? ref<u16>(info + 48) : 0;
    const u32 name = gaddr(full);
    if ((flags & 2) || contains_word(name, textlit::ITALIC_WORD))
        d.style = 2;
    else if (contains_word(name, textlit::OBLIQUE_WORD))
        d.style = 1;
    else
        d.style = 0;
    d.weight = (flags & 1) || contains_word(name, textlit::BOLD_WORD) ? textlit::BOLD_WEIGHT
                                                                      : textlit::REGULAR_WEIGHT;
    d.fourth = textlit::FOURTH_AT_OPEN;
    d.fixedPitch = inst.fixedPitch ? 1 : 0;
    d.nameWord = contains_word(name, textlit::CLASS_WORD) ? 1 : 0;
    d.depth = 0;
    inst.greyLevels8 = 1;
    f_0039ed58(r0, 0, 0, 0, sp);
    // A character map the script test could not read failed its lookups: the scaler released the
    // font with the error, and the face has no instance left to ask.
    if (scaler_failed(r0) || !f.instance) return ret(0);
    f.base.substitute = u16(f_003df0c0(f.instance, 0x5F, err, 0, sp));
    if (scaler_failed(r0)) return ret(0);
    u8 record[24] = {};
    ref<u16>(gaddr(record)) = GLYPH_IGNORABLE;
    u8 result[12];
    f_003934e0(gaddr(result), r0 + offsetof(ScalerFace, glyphRecords), gaddr(record), 0, sp);
    return ret(1);
}

// Script test: the ScriptMask from two sample characters per script.
GUEST_FN(f_0039ed58) {
    struct Row {
        u16 first, second;
        bool high;
        u32 bit;
    };
    static const Row rows[] = {
        {0x0621, 0x0641, false, 0x4},       {0x0401, 0x0414, false, 0x1000},
        {0x0909, 0x092A, false, 0x4000},    {0x0391, 0x03B8, false, 0x40000},
        {0x70A7, 0x7535, false, 0x200000},  {0xC2B9, 0xC9D1, false, 0x400000},
        {0x05D0, 0x05E2, false, 0x1000000}, {0x3061, 0x3078, false, 0x2000000},
        {0x30A4, 0x30EE, false, 0x8000000}, {0x0041, 0x007A, false, 0x40000000},
        {0x0E01, 0x0E2C, true, 0x40000},
    };
    FontFace& f = ref<FontFace>(r0);
    f.scriptLow = 1;
    f.scriptHigh = 0;
    for (const Row& row : rows) {
        if (!lo32(vcall(r0, 17, row.first, u32(-1), 0, sp))) continue;
        if (!lo32(vcall(r0, 17, row.second, u32(-1), 0, sp))) continue;
        (row.high ? f.scriptHigh : f.scriptLow) |= row.bit;
    }
    return ret(r0);
}

// Open from a game Stream: face, Stream, face index.
GUEST_FN(f_003a299c) {
    ScalerFace& f = face_at(r0);
    if (f.opened) return ret(1);
    bool ok = false;
    if (r1 && lo32(vcall(r1, 5, 0, 0, 0, sp))) {
        if (!f.source) f.source = lo32(f_0039dc9c(f.base.allocator, r1, 0, 0, sp));
        if (f.source) {
            const u32 l = f.source + offsetof(FontSource, lock);
            lock(l, sp);
            ok = lo32(f_003a1568(r0, r2, 0, 0, sp)) != 0;
            if (ok) {
                f.base.stream = r1;
                stream_retain(r1, sp);
                if (f.layoutFlag) f_003a28f8(r0 + offsetof(ScalerFace, layout), r1, 0, 0, sp);
            }
            unlock(l, sp);
        }
    }
    if (ok) {
        f.opened = 1;
        return ret(1);
    }
    vcall(r0, 8, r1, r2, 0, sp);
    f.opened = 0;
    return ret(0);
}

// Open from memory: face, buffer, length, face index (the buffer must outlive the source).
GUEST_FN(f_003a1a8c) {
    ScalerFace& f = face_at(r0);
    if (f.opened) return ret(1);
    bool ok = false;
    if (r1) {
        if (!f.source) f.source = lo32(f_0039dc9c(f.base.allocator, 0, r1, r2, sp));
        if (f.source) {
            const u32 l = f.source + offsetof(FontSource, lock);
            lock(l, sp);
            ok = lo32(f_003a1568(r0, r3, 0, 0, sp)) != 0;
            unlock(l, sp);
        }
    }
    if (ok) {
        f.opened = 1;
        return ret(1);
    }
    vcall(r0, 8, r1, r2, 0, sp);
    f.opened = 0;
    return ret(0);
}

// Set size of the ASCII-table variant: face, size; fills the records of codes 32 to 126.
GUEST_FN(f_003a0674) {
    ScalerFace& f = face_at(r0);
    if (!f.source) return ret(0);
    const u32 l = f.source + offsetof(FontSource, lock);
    lock(l, sp);
    if (!lo32(vcall(r0, 20, r1, 0, 0, StackArgs(sp, {r1}).sp))) {
        unlock(l, sp);
        return ret(0);
    }
    f.base.metrics[0] = asf(r1);
    f.base.desc.size = asf(r1);
    unlock(l, sp);
    for (u32 code = 32; code <= 126; code++) {
        u16 c = u16(code), glyph = 0;
        f_00391da8(r0, gaddr(&c), gaddr(&glyph), 0, sp);
        f_0039e5e0(r0, glyph, r0 + ASCII_RECORDS + 20 * (code - 32), code - 32, sp);
    }
    return ret(1);
}

// Close: painter, instance, font, source, scaler memory, Stream; clears the render count.
GUEST_FN(f_003a0b54) {
    ScalerFace& f = face_at(r0);
    const u32 err = error_word(r0);
    if (f.painter) {
        if (ref_dec(gaddr(&g_live_painter_blocks)) == 1) f_0039a9e0(0, 0, 0, 0, sp);
        release_block(f.base.allocator, f.painter, 0, sp);
        f.painter = 0;
    }
    if (f.instance) f_003df1ec(f.instance, err, 0, 0, sp);
    f.instance = 0;
    if (f.font) f_003f03a8(f.font, err, 0, 0, sp);
    f.font = 0;
    if (f.source) release_font_source(f.source, sp);
    f.source = 0;
    if (f.memory) f_003f1468(f.memory, 0, 0, 0, sp);
    f.memory = 0;
    if (f.base.stream) stream_release(f.base.stream, sp);
    f.base.stream = 0;
    f.renderCount = 0;
    return ret(1);
}

// Set source: face, source or 0.
GUEST_FN(f_003a14b8) {
    ScalerFace& f = face_at(r0);
    if (f.source == r1) return ret(r0);
    if (r1) ref_inc(r1 + offsetof(FontSource, refCount));
    release_font_source(f.source, sp);
    f.source = r1;
    return ret(r0);
}

namespace {
u64 destroy_face(u32 face, u32 vtable, u32 sp) {
    ref<u32>(face) = vtable;
    f_003a0b54(face, 0, 0, 0, sp);
    const u32 layout = face + offsetof(ScalerFace, layout);
    if (const u32 s = ref<u32>(layout + LAYOUT_STREAM)) stream_release(s, sp);
    ref<u32>(layout + LAYOUT_STREAM) = 0;
    f_0029bf70(layout + LAYOUT_ARENA, 0, 0, 0, sp);
    f_0029bf5c(layout + LAYOUT_ARENA, 0, 0, 0, sp);
    f_00392e04(face + offsetof(ScalerFace, glyphRecords), 0, 0, 0, sp);
    return ret(face);
}
}  // namespace

GUEST_FN(f_003a0cc0) { return destroy_face(r0, gaddr(vt_ScalerFace), sp); }
GUEST_FN(f_003a0d28) { return destroy_face(r0, gaddr(vt_AsciiScalerFace), sp); }
GUEST_FN(f_003a0d90) {
    f_003a0cc0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003a0e00) {
    f_003a0d28(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- small operations ----

// Retain: the new count.
GUEST_FN(f_0038f268) { return ret(u32(ref_inc(r0 + offsetof(FontFace, refCount)) + 1)); }

// Release: the new count; at 0 the face is destroyed and freed through its allocator.
GUEST_FN(f_0038f560) {
    const s32 count = ref_dec(r0 + offsetof(FontFace, refCount)) - 1;
    if (count == 0) {
        const u32 allocator = ref<FontFace>(r0).allocator;
        vcall(r0, 0, 0, 0, 0, sp);
        if (allocator) release_block(allocator, r0, 0, sp);
    }
    return ret(u32(count));
}

// Set allocator.
GUEST_FN(f_0038dc08) {
    ref<u32>(r0 + 4) = r1;
    ref<u32>(r0 + 244) = r1;
    ref<u32>(r0 + 668) = r1;
    return ret(r0);
}

// Set property (slot 9): id, value.
GUEST_FN(f_0038dc18) {
    ScalerFace& f = face_at(r0);
    switch (r1) {
        case 1:
            f.layoutFlag = r2 != 0;
            break;
        case 2:
            f.pixelSize = s16(r2);
            break;
        case 3:
            f.property3 = r2 != 0;
            break;
        case 4:
            f.property4 = r2 != 0;
            break;
        case 5:
            f.property5 = r2 != 0;
            break;
        default:
            break;
    }
    return ret(r0);
}

// Usable kind (slot 11): 2 when open.
GUEST_FN(f_0038dc8c) { return ret(face_at(r0).opened ? KIND_SCALER : 0); }

// Copy the description (slot 12).
GUEST_FN(f_0038dcc0) {
    if (!lo32(f_0038dc8c(r0, 0, 0, 0, sp))) return ret(0);
    std::memcpy(ptr<void>(r1), &face_at(r0).base.desc, sizeof(FaceDescription));
    return ret(1);
}

// Glyph pixel format: 32 with an effect, else 8 for grey rendering, else 1.
GUEST_FN(f_0038dc9c) {
    const FaceDescription& d = face_at(r0).base.desc;
    return ret(d.effectKind ? 32 : d.depth == 1 ? 8 : 1);
}

GUEST_FN(f_0038dd68) { return ret(fbits(face_at(r0).base.desc.size)); }
GUEST_FN(f_0038cf5c) { return ret(fbits(face_at(r0).base.desc.size)); }
GUEST_FN(f_0038de2c) { return ret(u32(face_at(r0).base.desc.style)); }
GUEST_FN(f_0038dd70) {
    face_at(r0).base.desc.depth = r1;
    return ret(r0);
}
GUEST_FN(f_0038dd78) { return ret(r0 + offsetof(ScalerFace, layout)); }

// ASCII-table variant: the record of a code 32 to 126 (else that of code 32, answering 0).
GUEST_FN(f_0038d2f4) {
    const bool inside = r1 >= 32 && r1 <= 126;
    const u32 code = inside ? r1 : 32;
    std::memcpy(ptr<void>(r2), ptr<void>(r0 + ASCII_RECORDS + 20 * (code - 32)),
                sizeof(textengine::GlyphMetrics));
    return ret(inside ? 1 : 0);
}
GUEST_FN(f_0038d374) { return ret(r1 >= 32 && r1 <= 126 ? 1 : 0); }
