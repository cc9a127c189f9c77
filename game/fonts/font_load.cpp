// Font load and unload: the ScalerFont made for one face after format detection, filled by the
// sfnt set-up or a format back-end, and everything it owns released again at unload.
#include <csetjmp>
#include <cstring>

#include "game/fonts/scaler_types.h"
#include "threads.h"

namespace {

// Both TrueType codes take the same branch in load_format, which passes the code itself on to
// f_003eee54; OpenType with CFF calls the same routine with 0 instead. A code not listed here,
// such as the -1 that detection gives for unknown data, ends in SCALER_UNSUPPORTED_FORMAT.
constexpr s16 FORMAT_TYPE1 = 1, FORMAT_TRUETYPE = 2, FORMAT_PFR = 3, FORMAT_TRUETYPE_ALT = 5,
              FORMAT_OPENTYPE_CFF = 7, FORMAT_CFF = 22;

// The query routines a font designates for its advances (code addresses of translated functions).
u32 query_hmtx() { return img(0x003ecc08); }
u32 query_header() { return img(0x003ecc18); }
u32 query_cached_source() { return img(0x003ecd10); }
u32 source_keyed_values() { return img(0x004118c8); }

// Runs the caller's optional hook, whose code address is options[1]; 0 means no hook. The hook
// receives horizontalMetrics as it stands at the call, so a format that supplies metrics must
// store them first.
void call_metrics_hook(u32 font, u32 sp) {
    ScalerFont& f = ref<ScalerFont>(font);
    if (!f.options[1]) return;
    const u32 upem = lo32(f_003ecad0(font, 0, 0, 0, sp));
    call_ind(f.options[1], f.horizontalMetrics, f.memory, u32(s32(s16(upem))),
             font + offsetof(ScalerFont, options) + 8, sp);
}

// The CFF part shared by bare CFF files and OpenType fonts with CFF outlines.
void finish_cff(u32 font, u32 sp) {
    ScalerFont& f = ref<ScalerFont>(font);
    f.glyphSource = 0;  // the CFF back-end's advances come through its own glyph loads
    f.glyphSourceContext = f.cff;
    call_metrics_hook(font, sp);
    // The character range is read out of the back-end's own record, so f.cff must already be
    // non-zero here; both callers check it first.
    f.firstChar = ref<u16>(f.cff + backend::CFF_FIRST_CHAR);
    f.lastChar = ref<u16>(f.cff + backend::CFF_LAST_CHAR);
}

// Loads the font data by format; false when the format has no loader or a back-end refuses the data
// without raising.
bool load_format(u32 font, s16 format, u32 face, u32 stream, u32 aux, u32 sp, s32& refusal) {
    ScalerFont& f = ref<ScalerFont>(font);
    const u32 memory = f.memory;
    // Preset so that every plain "return false" in the cases below reports this code; only the
    // default case replaces it.
    refusal = SCALER_READ_PAST_END;
    switch (format) {
        case FORMAT_OPENTYPE_CFF:
            f_003eee54(font, stream, face, 0, sp);
            // A font without CFF data still counts as loaded, with f.cff left at 0. A length with
            // no offset is refused. The name query later relies on cffLength too: non-zero there
            // means an OpenType wrapper, zero with f.cff set means a bare CFF file.
            if (f.cffLength == 0) return true;
            if (f.cffOffset == 0) return false;
            f.cff = lo32(f_0040ea9c(memory, stream, face, f.cffOffset, sp));
            if (!f.cff) return false;
            finish_cff(font, sp);
            return true;
        case FORMAT_TRUETYPE:
        case FORMAT_TRUETYPE_ALT:
            f_003eee54(font, stream, face, u32(s32(format)), sp);
            return true;
        case FORMAT_TYPE1:
            f.type1 = lo32(f_0040eab8(memory, stream, lo32(f_003eb234(stream, 0, 0, 0, sp)), 0, sp));
            if (!f.type1) return false;
            f.stemHinter = lo32(f_003f358c(memory, lo32(f_003ecad0(font, 0, 0, 0, sp)), 0, 0, sp));
            if (aux) {
                const u32 data = lo32(f_003eb480(aux, 0, 0, 0, sp));
                const u32 length = lo32(f_003eb234(aux, 0, 0, 0, sp));
                f.kerning = lo32(f_0040ada0(f.type1, memory, data, length, sp));
                if (f.kerning) {
                    const KernTable& k = ref<KernTable>(f.kerning);
                    // Only the first subtable decides whether the kerning is kept. With
                    // subtableCount 0, first and pairs both become 0 and the table is released.
                    const u32 first = k.subtableCount > 0 ? ref<u32>(k.subtables) : 0;
                    const u32 pairs = first ? ref<KernSubtable>(first).pairs : 0;
                    if (!pairs || ref<KernPairList>(pairs).pairCount == 0) {
                        f_003ece7c(f.kerning, 0, 0, 0, sp);
                        // Must be cleared after the release, or unload would release the same
                        // table a second time.
                        f.kerning = 0;
                    }
                }
            }
            f.glyphSource = 0;  // the Type 1 back-end's advances come through its own glyph loads
            f.glyphSourceContext = f.type1;
            call_metrics_hook(font, sp);
            f.fixedPitch = ref<u32>(f.type1 + backend::T1_FIXED_PITCH);
            return true;
        case FORMAT_CFF:
            f.cff = lo32(f_0040ea7c(memory, stream, face, 0, sp));
            if (!f.cff) return false;
            finish_cff(font, sp);
            return true;
        case FORMAT_PFR:
            f.pfr = lo32(f_00402720(memory, stream, face, 0, sp));
            if (!f.pfr) return false;
            // Ownership of the kerning and metrics moves from the PFR record to the font. The
            // record's fields are zeroed because unload releases f.kerning, f.horizontalMetrics
            // and f.pfr separately, and each block must have a single owner.
            f.kerning = ref<u32>(f.pfr + backend::PFR_KERNING);
            ref<u32>(f.pfr + backend::PFR_KERNING) = 0;
            f.horizontalMetrics = ref<u32>(f.pfr + backend::PFR_OWNED_METRICS);
            ref<u32>(f.pfr + backend::PFR_OWNED_METRICS) = 0;
            f.faceCount = ref<u32>(f.pfr + backend::PFR_LOGICAL_FONT_COUNT);
            f.firstChar = ref<u16>(f.pfr + backend::PFR_MIN_CHAR);
            f.lastChar = ref<u16>(f.pfr + backend::PFR_MAX_CHAR);
            call_metrics_hook(font, sp);
            if (!f.stemHinter)
                f.stemHinter = lo32(f_003f358c(memory, lo32(f_003ecad0(font, 0, 0, 0, sp)), 0, 0, sp));
            return true;
        default:
            refusal = SCALER_UNSUPPORTED_FORMAT;
            return false;
    }
}

// Declared ahead because load calls it to clean up after a refusal.
void unload(u32 font, u32 sp);

// The load's body inside the guarded region: the font, or 0 with the refusal code.
u32 load(u32 memory, s16 format, u32 face, u32 stream, u32 aux, u32 options, u32 sp, s32& refusal) {
    const u32 font = scaler::tracked_alloc(memory, sizeof(ScalerFont), sp);
    ScalerFont& f = ref<ScalerFont>(font);
    // Zeroing comes before any other store: unload and load_format take 0 to mean "not made",
    // which is what lets a half-filled font be unloaded after a refusal.
    std::memset(&f, 0, sizeof f);
    f.memory = memory;
    f.stream = stream;
    f.auxStream = aux;
    f.faceCount = 1;
    // -1 marks that no size is set; the Type 1 glyph load uses the sizes only when both differ
    // from -1.
    f.ppemX = f.ppemY = -1;
    f.requestedPlatform = -1;
    f.requestedEncoding = 0xFFFF;
    // Without options the zeroed copy stays, so options[1] is 0 and the metrics hook is skipped.
    if (options) std::memcpy(f.options, ptr<void>(options), sizeof f.options);
    if (!load_format(font, format, face, stream, aux, sp, refusal)) {
        // This releases the font block as well, so f must not be touched afterwards.
        unload(font, sp);  // with whatever the set-up had made before the refusal
        return 0;
    }
    // Finish.
    if (f.horizontalMetrics) {
        // Routine and context are chosen as a pair: query_hmtx goes with the metrics record,
        // query_header with the font. Changing one without the other would hand the routine the
        // wrong kind of record.
        f.metricsQuery = query_hmtx();
        f.metricsQueryContext = f.horizontalMetrics;
    } else {
        f.metricsQuery = query_header();
        f.metricsQueryContext = font;
    }
    f.glyphCount = lo32(f_003ecbac(font, 0, 0, 0, sp));
    // Glyph data format 2002 is the one the glyph loader sends to the stroke-based back-end. This
    // step has to follow the choice above, because it may replace the query pair: with horizontal
    // metrics, no backEndTableB and no glyphSource, query_hmtx gives way to query_cached_source
    // with the font as context.
    if (f.head && ref<HeadRecord>(f.head).glyphDataFormat == 2002) {
        if (f.backEndTableB) {
            f.glyphSourceContext = f.backEndTableB;
            f.glyphSource = source_keyed_values();
        } else if (!f.glyphSource && f.horizontalMetrics) {
            f.metricsQuery = query_cached_source();
            f.metricsQueryContext = font;
        }
    }
    f.halfX = f.halfY = 0x8000;
    return font;
}

// The two arrays go before the record, since their addresses are read from it.
void free_metrics(u32 memory, u32 m, u32 sp) {
    if (!m) return;
    scaler::tracked_free(memory, ref<GlyphMetrics>(m).sideBearings, sp);
    scaler::tracked_free(memory, ref<GlyphMetrics>(m).advances, sp);
    scaler::tracked_free(memory, m, sp);
}

// Releases what the font owns, nested blocks before the records that point to them and the font
// itself last, because every address comes from its fields. glyphSourceContext and
// metricsQueryContext are not released: they only repeat pointers held in other fields, or the
// font's own address.
void unload(u32 font, u32 sp) {
    ScalerFont& f = ref<ScalerFont>(font);
    const u32 m = f.memory;
    if (f.collection) {
        scaler::tracked_free(m, ref<SfntCollectionHeader>(f.collection).offsets, sp);
        scaler::tracked_free(m, f.collection, sp);
    }
    if (f.directory) f_003ecf14(f.directory, 0, 0, 0, sp);
    scaler::tracked_free(m, f.head, sp);
    scaler::tracked_free(m, f.horizontalHeader, sp);
    scaler::tracked_free(m, f.verticalHeader, sp);
    free_metrics(m, f.horizontalMetrics, sp);
    free_metrics(m, f.verticalMetrics, sp);
    scaler::tracked_free(m, f.maxProfile, sp);
    if (f.loca) {
        scaler::tracked_free(m, ref<LocaRecord>(f.loca).offsets, sp);
        scaler::tracked_free(m, f.loca, sp);
    }
    if (f.subtableIndex) {
        scaler::tracked_free(m, ref<SubtableIndex>(f.subtableIndex).segments, sp);
        scaler::tracked_free(m, f.subtableIndex, sp);
    }
    if (f.backEndTableA) f_00411924(f.backEndTableA, 0, 0, 0, sp);
    if (f.backEndTableB) f_00411938(f.backEndTableB, 0, 0, 0, sp);
    if (f.cmap) f_003ece14(f.cmap, 0, 0, 0, sp);
    if (f.kerning) f_003ece7c(f.kerning, 0, 0, 0, sp);
    if (f.type1) f_00409610(f.type1, 0, 0, 0, sp);
    if (f.cff) f_004097e0(f.cff, 0, 0, 0, sp);
    if (f.pfr) f_003fe710(f.pfr, 0, 0, 0, sp);
    if (f.strikeSet) f_003e5414(f.strikeSet, 0, 0, 0, sp);
    if (f.scaleTable) f_003e53e8(f.scaleTable, 0, 0, 0, sp);
    if (f.hintingState) f_003ebadc(f.hintingState, 0, 0, 0, sp);
    if (f.stemHinter) f_003f231c(f.stemHinter, 0, 0, 0, sp);
    scaler::tracked_free(m, f.attachedBlock, sp);
    scaler::tracked_free(m, font, sp);
}

}  // namespace

// Load (public): memory, format code, face index, stream; [sp] auxiliary stream, [sp+4] options,
// [sp+8] error variable -> font or 0.
GUEST_FN(f_003f0604) {
    const u32 memory = r0, stream = r3;
    const s16 format = s16(r1);
    const u32 face = r2;
    const u32 aux = stack_arg(sp, 0), options = stack_arg(sp, 1), error = stack_arg(sp, 2);
    // Without an error variable nothing is loaded. Both this test and the one for memory come
    // before arming, because the jump buffer is found through memory.
    if (!error) return ret(0);
    if (!memory) {
        ref<s32>(error) = SCALER_NO_HANDLER;
        return ret(0);
    }
    ref<s32>(error) = 0;
    scaler::set_active(memory);
    // setjmp gives 0 on the first pass; an error raised during the load comes back here with its
    // non-zero code, and the caller gets 0 as the font.
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    s32 refusal = 0;
    const u32 font = load(memory, format, face, stream, aux, options, sp, refusal);
    // Disarmed before returning, since the jump buffer refers to this call's frame. A refusal
    // arrives here by normal return, so its code is stored by hand rather than by caught.
    scaler::disarm(memory);
    if (!font) ref<s32>(error) = refusal;
    return ret(font);
}

// Unload: font, error variable or 0.
GUEST_FN(f_003f03a8) {
    const u32 font = r0, error = r1;
    if (!font) return ret(0);
    // With no error variable no handler is armed here, so an error raised during this unload is
    // not caught by this function.
    if (!error) {
        unload(font, sp);
        return ret(0);
    }
    // Read before the unload, because disarm still needs it once the font block is gone.
    const u32 memory = ref<ScalerFont>(font).memory;
    ref<s32>(error) = 0;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    unload(font, sp);
    scaler::disarm(memory);
    return ret(0);
}
