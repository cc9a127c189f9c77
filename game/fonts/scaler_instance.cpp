// The scaler instance: one font face at one size and transform with room for one rendered glyph;
// its creation (with the sub-pixel colour cube), destruction, release of the current glyph and the
// scaling of font-unit distances into the instance's transform.
#include <csetjmp>
#include <cstring>

#include "game/fonts/scaler_types.h"
#include "threads.h"

namespace {

// Builds, empties and frees the record that carries one sized face and its current glyph, and
// scales distances through that record's matrix. The instance, its glyph buffers and its lent work
// blocks all hang on one memory handler. Public operations that can raise arm the handler's jump
// buffer first, so an error below them returns there and caught releases the handler with every
// block it tracks, the instance included. Destruction runs the glyph release before the handler's
// work blocks go, because the release compares the bitmap's address with the work block's.
struct CubeOverride {
    u8 a, b, c, v;
};
// Each row replaces one cell, with a, b and c as the three levels and v as the code stored. No row
// has a, b and c all equal, so those cells keep the computed value.
constexpr CubeOverride kCubeOverrides[] = {
    {0, 0, 1, 13},    {0, 0, 2, 14},     {0, 0, 3, 15},     {0, 1, 2, 14},     {0, 1, 3, 16},
    {0, 1, 4, 16},    {1, 0, 0, 17},     {1, 0, 2, 14},     {1, 0, 3, 15},     {1, 1, 0, 18},
    {1, 1, 2, 19},    {1, 1, 3, 20},     {1, 1, 4, 20},     {1, 2, 3, 20},     {1, 2, 4, 21},
    {1, 2, 5, 22},    {2, 1, 0, 23},     {2, 1, 3, 20},     {2, 1, 4, 27},     {2, 2, 0, 24},
    {2, 2, 1, 25},    {2, 2, 3, 26},     {2, 2, 4, 27},     {2, 2, 5, 27},     {2, 3, 4, 28},
    {2, 3, 5, 29},    {2, 3, 6, 30},     {2, 4, 4, 28},     {3, 2, 0, 31},     {3, 2, 1, 32},
    {3, 2, 4, 27},    {3, 3, 0, 33},     {3, 3, 1, 34},     {3, 3, 2, 35},     {3, 3, 4, 36},
    {3, 3, 5, 37},    {3, 3, 6, 38},     {3, 3, 7, 38},     {3, 4, 2, 35},     {3, 4, 5, 39},
    {3, 4, 6, 40},    {3, 4, 7, 41},     {3, 4, 8, 42},     {4, 2, 1, 32},     {4, 2, 2, 44},
    {4, 3, 0, 33},    {4, 3, 1, 43},     {4, 3, 2, 44},     {4, 3, 5, 37},     {4, 3, 6, 38},
    {4, 4, 1, 45},    {4, 4, 2, 45},     {4, 4, 3, 46},     {4, 4, 5, 47},     {4, 4, 6, 48},
    {4, 4, 7, 48},    {4, 4, 8, 58},     {4, 5, 2, 45},     {4, 5, 3, 46},     {4, 5, 6, 48},
    {4, 5, 7, 49},    {4, 5, 8, 50},     {4, 5, 9, 50},     {4, 6, 4, 56},     {4, 6, 5, 59},
    {4, 6, 6, 60},    {4, 6, 7, 49},     {5, 3, 1, 51},     {5, 3, 2, 44},     {5, 3, 3, 54},
    {5, 4, 1, 52},    {5, 4, 2, 53},     {5, 4, 3, 54},     {5, 4, 6, 48},     {5, 4, 7, 58},
    {5, 4, 8, 58},    {5, 5, 2, 55},     {5, 5, 3, 55},     {5, 5, 4, 56},     {5, 5, 6, 57},
    {5, 5, 7, 58},    {5, 5, 8, 58},     {5, 5, 9, 58},     {5, 6, 2, 55},     {5, 6, 3, 55},
    {5, 6, 4, 56},    {5, 6, 5, 59},     {5, 6, 6, 60},     {5, 6, 7, 61},     {5, 6, 8, 62},
    {5, 6, 9, 63},    {5, 6, 10, 64},    {5, 7, 5, 59},     {5, 7, 6, 60},     {5, 7, 7, 61},
    {5, 7, 8, 65},    {5, 7, 9, 66},     {5, 7, 10, 67},    {6, 4, 1, 52},     {6, 4, 2, 53},
    {6, 4, 3, 54},    {6, 4, 4, 70},     {6, 5, 2, 68},     {6, 5, 3, 69},     {6, 5, 4, 70},
    {6, 5, 7, 58},    {6, 5, 8, 58},     {6, 6, 3, 71},     {6, 6, 4, 72},     {6, 6, 5, 73},
    {6, 6, 7, 74},    {6, 6, 8, 74},     {6, 6, 9, 86},     {6, 6, 10, 86},    {6, 7, 3, 71},
    {6, 7, 4, 72},    {6, 7, 5, 73},     {6, 7, 6, 75},     {6, 7, 7, 76},     {6, 7, 8, 77},
    {6, 7, 9, 77},    {6, 7, 10, 64},    {6, 7, 11, 64},    {6, 8, 6, 75},     {6, 8, 7, 76},
    {6, 8, 8, 77},    {6, 8, 9, 78},     {6, 8, 10, 78},    {6, 8, 11, 78},    {7, 5, 2, 68},
    {7, 5, 3, 69},    {7, 5, 4, 70},     {7, 5, 5, 81},     {7, 6, 3, 79},     {7, 6, 4, 80},
    {7, 6, 5, 81},    {7, 6, 8, 85},     {7, 7, 3, 82},     {7, 7, 4, 82},     {7, 7, 5, 83},
    {7, 7, 6, 84},    {7, 7, 8, 85},     {7, 7, 9, 86},     {7, 7, 10, 86},    {7, 7, 11, 86},
    {7, 8, 4, 82},    {7, 8, 5, 83},     {7, 8, 6, 84},     {7, 8, 7, 87},     {7, 8, 8, 88},
    {7, 8, 9, 89},    {7, 8, 10, 89},    {7, 8, 11, 102},   {7, 8, 12, 102},   {7, 9, 8, 88},
    {7, 9, 9, 89},    {7, 9, 10, 102},   {7, 9, 11, 102},   {7, 9, 12, 102},   {8, 6, 3, 79},
    {8, 6, 4, 80},    {8, 6, 5, 81},     {8, 6, 6, 93},     {8, 7, 3, 90},     {8, 7, 4, 91},
    {8, 7, 5, 92},    {8, 7, 6, 93},     {8, 7, 9, 86},     {8, 7, 10, 86},    {8, 8, 4, 94},
    {8, 8, 5, 95},    {8, 8, 6, 96},     {8, 8, 7, 97},     {8, 8, 9, 98},     {8, 8, 10, 98},
    {8, 8, 11, 106},  {8, 9, 5, 95},     {8, 9, 6, 99},     {8, 9, 7, 97},     {8, 9, 8, 100},
    {8, 9, 9, 101},   {8, 9, 10, 102},   {8, 9, 11, 102},   {8, 9, 12, 102},   {8, 10, 9, 101},
    {8, 10, 10, 102}, {8, 10, 11, 102},  {8, 10, 12, 109},  {9, 7, 4, 91},     {9, 7, 5, 92},
    {9, 7, 6, 93},    {9, 7, 7, 103},    {9, 8, 4, 94},     {9, 8, 5, 95},     {9, 8, 6, 96},
    {9, 8, 7, 103},   {9, 8, 10, 106},   {9, 9, 5, 95},     {9, 9, 6, 104},    {9, 9, 7, 104},
    {9, 9, 8, 105},   {9, 9, 10, 106},   {9, 9, 11, 106},   {9, 9, 12, 114},   {9, 10, 6, 107},
    {9, 10, 7, 107},  {9, 10, 8, 105},   {9, 10, 9, 108},   {9, 10, 11, 113},  {9, 10, 12, 114},
    {9, 11, 11, 109}, {9, 11, 12, 109},  {10, 8, 5, 95},    {10, 8, 6, 103},   {10, 8, 7, 103},
    {10, 8, 8, 110},  {10, 9, 5, 95},    {10, 9, 6, 104},   {10, 9, 7, 104},   {10, 9, 8, 110},
    {10, 9, 11, 113}, {10, 9, 12, 114},  {10, 10, 6, 104},  {10, 10, 7, 111},  {10, 10, 8, 111},
    {10, 10, 9, 112}, {10, 10, 11, 113}, {10, 10, 12, 114}, {10, 11, 7, 107},  {10, 11, 12, 115},
    {11, 9, 7, 110},  {11, 9, 8, 110},   {11, 9, 9, 110},   {11, 10, 6, 111},  {11, 10, 7, 111},
    {11, 10, 8, 111}, {11, 10, 9, 112},  {11, 10, 12, 114}, {11, 11, 7, 111},  {11, 11, 8, 116},
    {11, 11, 9, 116}, {11, 11, 10, 117}, {11, 11, 12, 118}, {11, 12, 10, 117}, {11, 12, 12, 119},
    {12, 10, 8, 116}, {12, 10, 9, 116},  {12, 11, 8, 116},  {12, 11, 9, 116},  {12, 11, 10, 117},
    {12, 12, 9, 120}, {12, 12, 10, 120}, {12, 12, 11, 121},
};

// Output codes of the sub-pixel path for three sub-sample coverage levels, 0 to 12 each.
void fill_colour_cube(u8* cube) {
    // The default is a rounded weighted mean: a and b weigh 3/8 each, c weighs 1/4, and the 2
    // rounds the division by 4. Three equal levels give that level back: 12, 12, 12 is (2 + 24 +
    // 12 + 12) / 4 = 12. The last cell is (12 * 13 + 12) * 13 + 12 = 2196, which fills
    // COLOUR_CUBE_SIZE exactly.
    for (int a = 0; a < 13; a++)
        for (int b = 0; b < 13; b++)
            for (int c = 0; c < 13; c++) cube[(a * 13 + b) * 13 + c] = u8((2 + a + b + (a + b) / 2 + c) / 4);
    // This must follow the default fill, which writes every cell. Levels 0, 0, 1 first get 3 / 4 =
    // 0, then 13 from the table.
    for (const CubeOverride& o : kCubeOverrides) cube[(o.a * 13 + o.b) * 13 + o.c] = o.v;
}

// There is no null check because a failed allocation raises instead of returning. Call it only
// with an operation in progress. The zero fill must precede the field writes, and it leaves the
// glyph and name pointers at 0, which the release and destroy paths treat as nothing to free.
u32 create(u32 memory, u32 font, u32 sp) {
    const u32 i = scaler::tracked_alloc(memory, sizeof(ScalerInstance), sp);
    ScalerInstance& inst = ref<ScalerInstance>(i);
    std::memset(&inst, 0, sizeof inst);
    inst.guardHead = INSTANCE_GUARD_HEAD;
    inst.guardTail = INSTANCE_GUARD_TAIL;
    inst.memory = memory;
    inst.font = font;
    ScalerFont& f = ref<ScalerFont>(font);
    inst.faceCount = f.faceCount;
    inst.fixedPitch = f.fixedPitch;
    inst.firstChar = f.firstChar;
    inst.lastChar = f.lastChar;
    inst.largeFontClass = lo32(f_003ecbac(font, 0, 0, 0, sp)) >= 1000 ? 2 : 1;
    inst.hintedPpemX = inst.hintedPpemY = -1;
    // These two writes go to the shared font record, so creating another instance on the same font
    // resets its requested character map too.
    f.requestedPlatform = -1;
    f.requestedEncoding = 0xFFFF;
    // The PFR record of the back-end has no field for a back-pointer to the font: nothing is stored.
    fill_colour_cube(inst.colourCube);
    return i;
}

// The level selects how much goes: 0 or less drops only the outline element, 1 and up also drops
// the owned bitmap and extra buffer, and 100 and up may also give back the cached bitmap work
// block. Buffers the instance does not own keep their pointers.
void release_glyph(u32 instance, s32 level, u32 sp) {
    ScalerInstance& inst = ref<ScalerInstance>(instance);
    f_003fc5ec(inst.element, 0, 0, 0, sp);
    inst.element = 0;
    if (level <= 0) return;
    ScalerMemory& m = ref<ScalerMemory>(inst.memory);
    if (inst.bitmap && inst.ownsBitmap) {
        // A bitmap in the lent work block is only marked available again. Freeing it here would
        // leave the handler's workBlock entry pointing at released memory.
        if (inst.bitmap == m.workBlock[WORK_BITMAP])
            m.workAvailable[WORK_BITMAP] = 1;
        else
            scaler::tracked_free(inst.memory, inst.bitmap, sp);
        inst.bitmap = 0;
        // A cached block of 256 bytes or less is kept for the next glyph; one of 257 is freed.
        // Pointer and capacity are cleared together so that the next request allocates afresh.
        if (level >= 100 && m.workCapacity[WORK_BITMAP] > 256) {
            scaler::tracked_free(inst.memory, m.workBlock[WORK_BITMAP], sp);
            m.workBlock[WORK_BITMAP] = 0;
            m.workCapacity[WORK_BITMAP] = 0;
            m.workAvailable[WORK_BITMAP] = 1;
        }
    }
    if (inst.extraBuffer && inst.ownsExtraBuffer) {
        scaler::tracked_free(inst.memory, inst.extraBuffer, sp);
        inst.extraBuffer = 0;
    }
}

void destroy(u32 instance, u32 sp) {
    ScalerInstance& inst = ref<ScalerInstance>(instance);
    const u32 memory = inst.memory;
    // The check comes before anything is freed, and raise does not return, so a damaged record
    // never reaches the releases below.
    if (inst.guardHead != INSTANCE_GUARD_HEAD || inst.guardTail != INSTANCE_GUARD_TAIL)
        scaler::raise(memory, SCALER_INSTANCE_DAMAGED, sp);
    // Level 2 is enough, as the work blocks are all freed further down.
    release_glyph(instance, 2, sp);
    ScalerFont& f = ref<ScalerFont>(inst.font);
    scaler::tracked_free(memory, f.sizeBlock, sp);
    // The font record outlives the instance, so its pointer must not keep the freed address.
    f.sizeBlock = 0;
    scaler::tracked_free(memory, inst.nameText, sp);
    scaler::tracked_free(memory, inst.nameTextWide, sp);
    inst.nameText = inst.nameTextWide = 0;
    if (inst.glyphMemo) {
        // The memo holds the only address used here for firstBits, so that block goes before the
        // memo itself.
        scaler::tracked_free(memory, ref<DropoutMemo>(inst.glyphMemo).firstBits, sp);
        scaler::tracked_free(memory, inst.glyphMemo, sp);
    }
    // All seven work blocks are freed, lent or not, so no sub-stream held in one may still be in
    // use on this handler.
    f_003f13b0(memory, 0, 0, 0, sp);
    scaler::tracked_free(memory, instance, sp);
}

}  // namespace

// Create (public): memory, font, error variable -> instance or 0.
GUEST_FN(f_003df5f4) {
    const u32 memory = r0, font = r1, error = r2;
    // Without a handler there is no jump buffer to arm, so this failure is written directly to the
    // error variable.
    if (!memory) {
        if (error) ref<s32>(error) = SCALER_NO_HANDLER;
        return ret(0);
    }
    if (error) ref<s32>(error) = 0;
    scaler::set_active(memory);
    // The first pass yields 0 and runs the body; a raise comes back here with a non-zero code.
    // After caught, the handler itself is gone, so the caller must drop it and everything made
    // with it.
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    const u32 instance = create(memory, font, sp);
    // Disarming must precede the return, or a later raise would jump into a frame that no longer
    // exists.
    scaler::disarm(memory);
    return ret(instance);
}

// Destroy (public): instance, error variable.
GUEST_FN(f_003df1ec) {
    const u32 instance = r0, error = r1;
    if (!instance) return ret(0);
    // The handler's address is taken now because disarm needs it after the instance has been
    // freed.
    const u32 memory = ref<ScalerInstance>(instance).memory;
    if (error) ref<s32>(error) = 0;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    destroy(instance, sp);
    scaler::disarm(memory);
    return ret(0);
}

// Release the current glyph (public): instance, level, error variable.
GUEST_FN(f_003df308) {
    const u32 instance = r0, error = r2;
    const u32 memory = ref<ScalerInstance>(instance).memory;
    if (error) ref<s32>(error) = 0;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    release_glyph(instance, s32(r1), sp);
    scaler::disarm(memory);
    return ret(0);
}

// The inner form for use within an operation in progress. It arms nothing: setting the jump buffer
// here would replace the outer operation's return point, and an error should reach that operation.
GUEST_FN(f_003df11c) {
    release_glyph(r0, s32(r1), sp);
    return ret(0);
}

// Scale a font-unit distance: instance, distance, x out, y out (16.16).
GUEST_FN(f_003df598) {
    const ScalerInstance& inst = ref<ScalerInstance>(r0);
    // Only the low 16 bits count, read as signed, so 0xFFFF is -1.
    const s32 d = s32(s16(r1));
    // The distance becomes 16.16 before scaling: 100 units at a scaleX of 0x8000 (0.5) give
    // 0x320000, or 50.0. The multiply truncates towards zero and wraps if the result does not fit
    // 16.16.
    const s32 s = fixed::mul16(d * 65536, inst.scaleX);
    if (inst.identity) {
        ref<s32>(r2) = s;
        ref<s32>(r3) = 0;
    } else {
        // The distance is a vector along x, so only xx and yx take part. With xx 0 and yx 1.0, the
        // 50.0 above comes out as x 0, y 50.0.
        ref<s32>(r2) = fixed::mul16(inst.xx, s);
        ref<s32>(r3) = fixed::mul16(inst.yx, s);
    }
    return ret(0);
}
