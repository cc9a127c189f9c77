// Graph rendering: a render job renders its run of graph instances into its own render context,
// 256 frames per block. The nodes up to a graph's main node are driven by a pull loop that may
// assemble the block from several passes; the later nodes process the block once. Every node's
// and graph's rendering time is measured for the load check.
#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Render job record.
constexpr u32 kJobTime = 0;
// Read as a double; every graph of the job starts its context time from it.
constexpr u32 kJobEntries = 8;
// Address that receives the job's total rendering time, or 0 when nobody wants it.
constexpr u32 kJobTotalOut = 12;
// Float, in frames per unit of context time; 0 keeps the source pass from advancing that time.
constexpr u32 kJobRate = 32;
constexpr u32 kJobCount = 40;  // u16
constexpr u32 kJobFirst = 42;  // u16
constexpr u32 kJobOutputFlag = 49;

// A source pass ends the block after this many passes in a row that yield no frames.
constexpr u32 kMaxEmptyPasses = 16;

// Only the low word is kept. Callers subtract two readings as u32, so a difference stays right
// when the count wraps.
u32 clock_us(u32 category) { return lo32(f_002b95f4(category, 0, 0, 0, 0)); }

// The first word of each 8-byte table entry points to the node type's functions. Word 1 is called
// with a frame demand and answers what the node needs as input; word 2 renders.
u32 node_function(u32 table, u32 k, u32 word) { return load32(load32(table + 8 * k) + 4 * word); }

// The smaller of the context's channel count and the record's capacity, so copies and clears stay
// inside the buffers.
u32 block_channels(u32 ctx) {
    const u32 n = ref<u8>(ctx + kCtxChannels);
    const u32 capacity = ref<ChannelRecord>(load32(ctx + kCtxInput)).capacity;
    return n < capacity ? n : capacity;
}

void zero_frames(u32 record, u32 channels, u32 from, u32 frames) {
    for (u32 c = 0; c < channels; c++)
        std::memset(ptr<void>(channel_of(record, c) + 4 * from), 0, 4 * frames);
}

// The end only grows here, so a later, shorter tail cannot cut off one already promised.
void raise_end(u32 g) {
    auto& end = ref<float>(g + kGraphEnd);
    if (ref<float>(g + kGraphTail) > end) end = ref<float>(g + kGraphTail);
}

}  // namespace

// Source pass: builds 256 frames from nodes 0 .. main node of graph r3 (render context r0,
// per-node table r1). 1 when the graph produced a block, else the last render result.
GUEST_FN(f_002c2a20) {
    // The main node index must be valid: the caller skips this pass when it is 255.
    const u32 ctx = r0, table = r1, g = r3;
    const u32 m = ref<u8>(g + kGraphMainNode);
    const u32 job = load32(ctx + kCtxJob);
    const float rate = ref<float>(job + kJobRate);
    u32 produced = 0, result = 1, empty_passes = 0;
    bool assembled = false, first = true, played_out = false;
    while (produced < kBlockFrames) {
        const u32 wanted = kBlockFrames - produced;
        u32 ask = wanted;
        // Demand travels backwards from the main node. Each answer, capped at 256, becomes the
        // request to the node before it.
        for (s32 k = s32(m); k >= 0; k--) {
            const u32 inst = graph_node(g, u32(k));
            const u32 t = clock_us(kClockRender);
            const u32 answered = lo32(call_ind(node_function(table, u32(k), 1), inst, ctx,
                                               u32(k) > ref<u8>(g + kGraphPositionMark), ask, sp));
            const u32 spent = clock_us(kClockRender) - t;
            // The first pass overwrites the time left from the previous block; further passes of
            // the same block add to it.
            store32(inst + kInstTime, first ? spent : load32(inst + kInstTime) + spent);
            ask = answered < kBlockFrames ? answered : kBlockFrames;
        }
        for (u32 k = 0; k <= m; k++) {
            const u32 inst = graph_node(g, k);
            result = lo32(
                call_ind(node_function(table, k, 2), inst, ctx, k > ref<u8>(g + kGraphPositionMark), 0, sp));
            // A result of 0 means the node had nothing to give. While the tail lasts, silence is
            // put in its place and the loop goes on, so that later nodes can still ring out.
            if (result != 0) continue;
            const float end = ref<float>(g + kGraphTail) > ref<float>(g + kGraphEnd)
                                  ? ref<float>(g + kGraphTail)
                                  : ref<float>(g + kGraphEnd);
            if (ref<float>(g + kGraphPlayed) >= end) {
                ref<u8>(g + kGraphPositionMark) = 0;
                played_out = true;
                break;
            }
            ref<float>(g + kGraphPlayed) += float(wanted);
            zero_frames(load32(ctx + kCtxInput), block_channels(ctx), 0, wanted);
            store32(ctx + kCtxFrames, wanted);
        }
        if (played_out) {
            zero_frames(load32(ctx + kCtxAssembly), block_channels(ctx), produced, kBlockFrames - produced);
            assembled = true;
            break;
        }
        // A node may report more than was asked for. With 100 frames already assembled only 156
        // are taken, or the copy below would run past the channel's 256 frames.
        u32 frames = load32(ctx + kCtxFrames);
        if (frames > wanted) frames = wanted;
        // A full block from the first pass stays in the input record, which saves both copies.
        if (first && frames == kBlockFrames) {
            produced = kBlockFrames;
            ref<double>(ctx + kCtxTime) += rate != 0.0f ? double(float(frames) / rate) : 0.0;
            break;
        }
        const u32 in = load32(ctx + kCtxInput), assembly = load32(ctx + kCtxAssembly);
        for (u32 c = 0; c < block_channels(ctx); c++)
            std::memcpy(ptr<void>(channel_of(assembly, c) + 4 * produced), ptr<void>(channel_of(in, c)),
                        4 * frames);
        assembled = true;
        if (rate != 0.0f) ref<double>(ctx + kCtxTime) += double(float(frames) / rate);
        produced += frames;
        first = false;
        // Without this limit a source that keeps yielding 0 frames would hold the loop forever.
        // The sixteenth empty pass in a row fills the rest with silence, and the block still
        // counts as produced.
        if (frames == 0 && ++empty_passes >= kMaxEmptyPasses) {
            zero_frames(assembly, block_channels(ctx), produced, kBlockFrames - produced);
            break;
        }
        if (frames != 0) empty_passes = 0;
    }
    if (assembled) {
        const u32 assembly = load32(ctx + kCtxAssembly), out = load32(ctx + kCtxOutput);
        for (u32 c = 0; c < block_channels(ctx); c++)
            std::memcpy(ptr<void>(channel_of(out, c)), ptr<void>(channel_of(assembly, c)), 4 * kBlockFrames);
        swap_records(ctx);
    }
    // After several passes the count holds only the last portion, for example 156, while the later
    // nodes must see the full block.
    store32(ctx + kCtxFrames, kBlockFrames);
    // The played-out exit is taken right after a result of 0, so the caller gets 0 and leaves out
    // the nodes behind the main one.
    return ret(played_out ? result : 1);
}

// Renders the graph instances of job r1 in render context r0.
GUEST_FN(f_002c8514) {
    const u32 ctx = r0, job = r1;
    const u32 e = load32(ctx + kCtxEngine);
    const u32 t = clock_us(kClockUpdate);
    // Words 0-2 of the context hold the sample buffers and words 3-5 their records, which are
    // rebuilt for each job.
    for (u32 k = 0; k < 3; k++) {
        auto& rec = ref<ChannelRecord>(load32(ctx + 12 + 4 * k));
        rec = {};
        rec.engine = e;
        rec.data = load32(ctx + 4 * k);
        rec.position = 0;
        rec.stride = kBlockFrames;
        rec.capacity = u8(load32(e + kEngChannelCapacity));
    }
    // Rendering can exchange the records' roles, so each job sets them anew.
    store32(ctx + kCtxInput, load32(ctx + 12));
    store32(ctx + kCtxOutput, load32(ctx + 16));
    store32(ctx + kCtxAssembly, load32(ctx + 20));
    store32(ctx + kCtxJob, job);
    u32 result = 0;
    const u32 first = load16(job + kJobFirst), count = load16(job + kJobCount);
    for (u32 j = first; j < first + count; j++) {
        const u32 g = load32(load32(job + kJobEntries) + 8 * j);
        const u32 table = load32(g + kGraphNodeTable);
        const u32 y = clock_us(kClockGraph);
        ref<float>(ctx + kCtxRateFactor) = kRateFactorUnity;
        ref<u8>(g + kGraphOutputFlag) = ref<u8>(g + kGraphFlag93) != 0 ||
                                        (ref<u8>(job + kJobOutputFlag) != 0 &&
                                         ref<u8>(g + kGraphFlag94) == 0 && ref<u8>(g + kGraphFlag95) == 0);
        // The source pass advances this time, so it is set back for each graph; otherwise a graph
        // would start where the previous one ended.
        ref<double>(ctx + kCtxTime) = ref<double>(job + kJobTime);
        // 255 means that no node is a main node; the whole chain then runs in the loop below, from
        // node 0.
        const u32 main = ref<u8>(g + kGraphMainNode);
        bool render_rest = true;
        u32 start = 0;
        if (main != 255) {
            result = lo32(f_002c2a20(ctx, table, 0, g, sp));
            render_rest = result == 1;
            start = main + 1;
        }
        if (render_rest) {
            const u32 nodes = ref<u8>(g + kGraphNodeCount);
            bool all_ran = true;
            for (u32 k = start; k < nodes; k++) {
                const u32 inst = graph_node(g, k);
                const u32 t1 = clock_us(kClockRender);
                // A skipped node leaves the block and the last result as they are, but its time is
                // still recorded.
                if (ref<u8>(inst + kInstSkip) == 0) {
                    result = lo32(call_ind(node_function(table, k, 2), inst, ctx,
                                           k > ref<u8>(g + kGraphPositionMark), 0, sp));
                    if (result == 0) {
                        raise_end(g);
                        if (ref<float>(g + kGraphPlayed) >= ref<float>(g + kGraphEnd)) {
                            ref<u8>(g + kGraphPositionMark) = 0;
                            // The break bypasses the store at the end of the loop body, so the
                            // time is written here.
                            store32(inst + kInstTime, clock_us(kClockRender) - t1);
                            all_ran = false;
                            break;
                        }
                        ref<float>(g + kGraphPlayed) += kBlockLength;
                        if (ref<u8>(inst + kInstChannels) != 0)
                            zero_frames(load32(ctx + kCtxInput), block_channels(ctx), 0, kBlockFrames);
                        store32(ctx + kCtxFrames, kBlockFrames);
                    } else if (k == start) {
                        ref<float>(g + kGraphPlayed) = 0.0f;
                    }
                }
                store32(inst + kInstTime, clock_us(kClockRender) - t1);
            }
            // With the mark at the node count, k > mark is false for every node of the next block.
            // After a played-out graph it is 0, and nodes 1 and up are passed 1 again.
            if (all_ran) ref<u8>(g + kGraphPositionMark) = u8(nodes);
        }
        const u32 r = clock_us(kClockGraph) - y;
        const float rf = float(r);
        const u32 slot = load32(g + kGraphCostSlot) & 1;
        // Sums this block with the two before it, so it must run before the older one is
        // overwritten. With 100 and 110 stored and 90 now, the sum is 300; the slot then
        // alternates between the two words.
        ref<float>(g + kGraphCost) = kGraphCostK * (rf + ref<float>(g + 4) + ref<float>(g + 8));
        store32(g + kGraphRawTime, r);
        ref<float>(g + 4 + 4 * slot) = rf;
        store32(g + kGraphCostSlot, slot ^ 1);
    }
    const u32 total = clock_us(kClockUpdate) - t;
    store32(ctx + kCtxJobTime, total);
    const u32 out = load32(job + kJobTotalOut);
    if (out) store32(out, total);
    return ret(result);
}

// Job entry: prepares the job's render context, records the engine and renders the job.
GUEST_FN(f_002c8b98) {
    const u32 engine = r0, job = r1;
    const u32 ctx = load32(job + 16);
    f_002adccc(ctx, job, 0, 0, sp);
    // Must precede the render call, which reads the channel capacity through this engine.
    store32(ctx + kCtxEngine, engine);
    return f_002c8514(ctx, job, 0, 0, sp);
}
