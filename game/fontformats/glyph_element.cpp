// Release of a glyph outline element: its point block and instruction bytes go back to the memory
// handler's work blocks when they are those blocks, everything else is freed.
#include "game/fonts/scaler_types.h"

namespace {

// Gives a block back: the work block of slot i is marked available, any other block is freed.
void give_back(u32 memory, u32 block, int slot, u32 sp) {
    if (!block) return;
    ScalerMemory& m = ref<ScalerMemory>(memory);
    if (block == m.workBlock[slot])
        m.workAvailable[slot] = 1;
    else
        scaler::tracked_free(memory, block, sp);
}

}  // namespace

GUEST_FN(f_003fc5ec) {
    if (!r0) return ret(0);
    const GlyphElement e = ref<GlyphElement>(r0);
    const u32 memory = e.memory;
    give_back(memory, e.scaledX, WORK_POINTS, sp);
    if (e.contourFirst && e.contourFirst != r0 + offsetof(GlyphElement, inlineContours))
        scaler::tracked_free(memory, e.contourFirst, sp);
    give_back(memory, e.instructions, WORK_INSTRUCTIONS, sp);
    scaler::tracked_free(memory, e.componentWords, sp);
    give_back(memory, r0, WORK_ELEMENT, sp);
    return ret(0);
}
