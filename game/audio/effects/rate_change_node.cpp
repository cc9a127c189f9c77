// The linear rate-change node: converts a graph's block from the rate it expects to its output
// rate with linear interpolation, carrying up to six samples per channel into the next block.
#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Each channel's carried samples and its new block are joined in a scratch buffer and interpolated
// into the output record, and the unread tail goes back to the history. The sample index is local
// to a block, while the 16-bit fraction and the history count persist in the instance. A block at
// an unexpected rate is not converted: it only resets the expected rate and is labelled with the
// output rate.
constexpr u32 kExpectedRate = 72;
constexpr u32 kOutputRate = 76;
constexpr u32 kStep = 80;
constexpr u32 kFraction = 84;
constexpr u32 kHistoryOffset = 88;  // u16
constexpr u32 kWanted = 90;         // u16
constexpr u32 kHistoryCount = 92;
constexpr u32 kLookahead = 93;
constexpr u32 kHistoryFloats = 6;

}  // namespace

// Process: instance r0, render context r1.
GUEST_FN(f_002d0dcc) {
    const u32 inst = r0, ctx = r1;
    auto& block_rate = ref<float>(ctx + kCtxRate);
    if (!(block_rate == ref<float>(inst + kExpectedRate))) {
        ref<float>(inst + kExpectedRate) = block_rate;
        block_rate = ref<float>(inst + kOutputRate);
        return ret(1);
    }
    const u32 n = load32(ctx + kCtxFrames);
    const u32 saved = load32(ctx + kCtxScratch);
    const u32 work = saved;
    // 4n + 151 is 4(n + 6) + 127, which is room for six history floats plus the block, rounded up
    // to 128 bytes; 256 frames take 1152.
    store32(ctx + kCtxScratch, saved + ((4 * n + 151) & ~127u));
    const u32 h = ref<u8>(inst + kHistoryCount), l = ref<u8>(inst + kLookahead);
    const s32 available = s32(n + h) - s32(l) + 1;
    const u32 step = load32(inst + kStep);
    u32 m = 0;
    if (available > 0) {
        // With 256 new and 2 carried samples, lookahead 2, fraction 0 and step 65536, the division
        // is (257 * 65536 - 1) / 65536, giving 256 frames.
        m = step == 0
                ? 8192
                : lo32(f_00035f28(u32(available) * 65536u - load32(inst + kFraction) - 1, step, 0, 0, sp));
        if (m > load16(inst + kWanted)) m = load16(inst + kWanted);
    }
    const u32 channels = ref<u8>(inst + kInstChannels);
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    u32 fraction = 0, remaining = 0;
    for (u32 c = 0; c < channels; c++) {
        const u32 history = inst + load16(inst + kHistoryOffset) + 4 * kHistoryFloats * c;
        std::memcpy(ptr<void>(work), ptr<void>(history), 4 * h);
        std::memcpy(ptr<void>(work + 4 * h), ptr<void>(channel_of(in, c)), 4 * n);
        u32 index = 0;
        // Each channel restarts from the same stored fraction, so the instance fields are written
        // only after the loop.
        fraction = load32(inst + kFraction) << 16;
        StackArgs st(sp, {gaddr(&fraction), step});
        f_002ada08(m, work, channel_of(out, c), gaddr(&index), st.sp);
        remaining = h + n > index ? h + n - index : 0;
        if (remaining > kHistoryFloats) remaining = kHistoryFloats;
        std::memmove(ptr<void>(history), ptr<void>(work + 4 * index), 4 * remaining);
    }
    if (channels != 0) {
        ref<u8>(inst + kHistoryCount) = u8(remaining);
        store32(inst + kFraction, fraction >> 16);
    }
    swap_records(ctx);
    store32(ctx + kCtxFrames, m);
    block_rate = ref<float>(inst + kOutputRate);
    store32(ctx + kCtxScratch, saved);
    return ret(1);
}
