// Channel-level kernels of the render path: the scaled copy, channel-count conversion through
// the up- and down-mix route tables, the conversion and channel-selection nodes and the block
// FIR with per-channel history.
#include <array>

#include "game/audio/engine/engine.h"
#include "game/audio/kernels/routes.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Speaker roles of the channel layouts the route tables cover.
enum Role : u8 { kMono, kL, kR, kC, kSL, kSR, kBL, kBR, kLfe, kNone };
// The row is the channel count and the column the channel's index in the block. Rows 0, 3, 5 and 7
// hold no roles, so a count is usable only if its row is filled here and covered() accepts it.
constexpr std::array<std::array<Role, 8>, 9> kLayouts = {{
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {kMono, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {kL, kR, kNone, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {kL, kR, kSL, kSR, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {kL, kR, kC, kSL, kSR, kLfe, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {kL, kR, kC, kSL, kSR, kBL, kBR, kLfe},
}};

// Gain indices of the routes: 1, 1/sqrt(2), 1/2, 1/4.
constexpr float kRouteGains[4] = {1.0f, 0.70710678118654752f, 0.5f, 0.25f};

constexpr bool covered(u32 n) { return n == 1 || n == 2 || n == 4 || n == 6 || n == 8; }

// Index of role r in the layout of count channels, or -1 if the layout lacks it. The scan stops at
// count, so the kNone padding of a filled row is not reached.
constexpr s32 find(u32 count, Role r) {
    for (u32 k = 0; k < count; k++)
        if (kLayouts[count][k] == r) return s32(k);
    return -1;
}

// gain is an index into kRouteGains, not a factor; it has to fit the two low bits of a packed
// route.
struct RoleRoute {
    Role to;
    u8 gain;
};

// Where a source role goes in a destination layout of D channels (up to two routes).
constexpr u32 routes_for(Role r, u32 d, RoleRoute out[2]) {
    auto has = [d](Role x) { return find(d, x) >= 0; };
    // A role that both layouts have passes straight through at gain 1, so the switch sees only
    // roles the destination lacks. Equal counts therefore give one unity route per channel.
    if (has(r)) {
        out[0] = {r, 0};
        return 1;
    }
    switch (r) {
        case kMono:
            out[0] = {kL, 0};
            out[1] = {kR, 0};
            return 2;
        // Left and right are missing only from the mono layout. Each goes in at 1/2, so two
        // full-scale channels sum to no more than full scale.
        case kL:
        case kR:
            out[0] = {kMono, 2};
            return 1;
        case kC:
            if (d == 1) {
                out[0] = {kMono, 1};
                return 1;
            }
            out[0] = {kL, 1};
            out[1] = {kR, 1};
            return 2;
        case kSL:
        case kSR:
            if (d == 1) {
                out[0] = {kMono, 3};
                return 1;
            }
            out[0] = {r == kSL ? kL : kR, 1};
            return 1;
        case kBL:
        case kBR:
            if (d == 1) {
                out[0] = {kMono, 3};
                return 1;
            }
            // With 4 or 6 destinations the back channel folds into the side at 1/sqrt(2). With 2
            // there is no side either, and it goes to the front at 1/2, the product of two such
            // folds.
            if (has(kSL)) {
                out[0] = {r == kBL ? kSL : kSR, 1};
                return 1;
            }
            out[0] = {r == kBL ? kL : kR, 2};
            return 1;
        default:
            return 0;  // the LFE channel is dropped where the layout has none
    }
}

// pairs holds the first and last index into routes, both inclusive, at row (sources - 1) * 8 +
// (dests - 1). The covered pairs produce 107 routes in total, so the indices fit a byte; new
// layouts must keep them below 256.
struct RouteTables {
    u8 pairs[64][2];
    u8 routes[256];
};

constexpr RouteTables make_route_tables() {
    RouteTables t{};
    u32 n = 0;
    for (u32 s = 1; s <= 8; s++) {
        for (u32 d = 1; d <= 8; d++) {
            u8* pair = t.pairs[(s - 1) * 8 + (d - 1)];
            // Because the range is inclusive, an empty one needs first above last: 1 and 0 make
            // the readers' loops run zero times.
            pair[0] = 1;
            pair[1] = 0;
            if (!covered(s) || !covered(d)) continue;
            const u32 first = n;
            for (u32 k = 0; k < s; k++) {
                RoleRoute out[2] = {};
                const u32 m = routes_for(kLayouts[s][k], d, out);
                for (u32 j = 0; j < m; j++) {
                    const s32 to = find(d, out[j].to);
                    if (to < 0) continue;
                    // Destination in bits 5-7, source in bits 2-4, gain index in bits 0-1. For 6
                    // to 2 channels, the centre (source 2) going to the right (destination 1) at
                    // gain index 1 packs as 32 + 8 + 1 = 41.
                    t.routes[n++] = u8((u32(to) << 5) | (k << 2) | out[j].gain);
                }
            }
            if (n > first) {
                pair[0] = u8(first);
                pair[1] = u8(n - 1);
            }
        }
    }
    return t;
}

const RouteTables kRouteTables = make_route_tables();

// The gain travels as its bit pattern because the kernel takes words. The last argument, the stack
// pointer, can be 0 since f_002b6e44 reads no stack arguments.
void scaled_copy(u32 dst, u32 src, float gain, u32 n) { f_002b6e44(dst, src, fbits(gain), n, 0); }
void clear(u32 dst, u32 n) { std::memset(ptr<void>(dst), 0, 4 * n); }

}  // namespace

namespace audio {

// Unpacks the routes of one pair into out and returns their number. Each covered pair has at least
// one route, so 0 means that a count is not covered.
u32 conversion_routes(u32 sources, u32 dests, Route out[kMaxRoutes]) {
    if (!covered(sources) || !covered(dests)) return 0;
    const u8* pair = kRouteTables.pairs[(sources - 1) * 8 + (dests - 1)];
    u32 n = 0;
    for (u32 k = pair[0]; k <= pair[1] && n < kMaxRoutes; k++) {
        const u8 r = kRouteTables.routes[k];
        out[n++] = {u32(r >> 5), u32((r >> 2) & 7), kRouteGains[r & 3]};
    }
    return n;
}

}  // namespace audio

// destination r0 = source r1 x gain r2 for r3 floats.
GUEST_FN(f_002b6e44) {
    float* dst = ptr<float>(r0);
    const float* src = ptr<float>(r1);
    const float gain = asf(r2);
    for (u32 i = 0; i < r3; i++) dst[i] = src[i] * gain;
    return ret(r0, r1);
}

// Route mixing: destination pointers r0, source pointers r1, r2 destinations, r3 frames; stack:
// the pair-table entry, the route list. Destinations no route wrote are cleared.
GUEST_FN(f_002ba8a0) {
    const u32 frames = r3;
    const u8* pair = ptr<u8>(stack_arg(sp, 0));
    const u8* routes = ptr<u8>(stack_arg(sp, 1));
    // The first route to a destination overwrites whatever the buffer held, and later ones go
    // through f_002add88 to mix on top. The flags tell the two cases apart, so the result does not
    // depend on old buffer contents.
    bool written[8] = {};
    if (pair[0] <= pair[1]) {
        for (u32 k = pair[0]; k <= pair[1]; k++) {
            const u32 d = routes[k] >> 5, s = (routes[k] >> 2) & 7;
            const float g = kRouteGains[routes[k] & 3];
            const u32 dst = load32(r0 + 4 * d), src = load32(r1 + 4 * s);
            if (written[d]) {
                f_002add88(dst, src, fbits(g), frames, sp);
            } else {
                scaled_copy(dst, src, g, frames);
                written[d] = true;
            }
        }
    }
    for (u32 d = 0; d < r2 && d < 8; d++)
        if (!written[d]) clear(load32(r0 + 4 * d), frames);
    return ret(0);
}

// Channel-count conversion: destination pointers r0, source pointers r1, r2 destinations, r3
// sources; stack: frames.
GUEST_FN(f_002ba9c8) {
    const u32 d = r2, s = r3, frames = stack_arg(sp, 0);
    if (covered(d) && covered(s)) {
        // The order must match what f_002ba8a0 reads: pair entry in stack word 0, route list in
        // word 1. The frame count moves from the stack to r3.
        StackArgs st(sp, {gaddr(kRouteTables.pairs[(s - 1) * 8 + (d - 1)]), gaddr(kRouteTables.routes)});
        return f_002ba8a0(r0, r1, d, frames, st.sp);
    }
    // Counts without a layout map channel k to channel k at unity. For example, 3 to 2 drops the
    // third channel, and 2 to 5 copies two and clears three.
    const u32 copied = s < d ? s : d;
    for (u32 k = 0; k < copied; k++) scaled_copy(load32(r0 + 4 * k), load32(r1 + 4 * k), 1.0f, frames);
    for (u32 k = copied; k < d; k++) clear(load32(r0 + 4 * k), frames);
    return ret(0);
}

// Conversion node: adapts the block to the node's channel count.
GUEST_FN(f_002bab18) {
    const u32 inst = r0, ctx = r1;
    const u32 a = ref<u8>(ctx + kCtxChannels), n = ref<u8>(inst + kInstChannels);
    const u32 frames = load32(ctx + kCtxFrames);
    // A call with zero frames processes no audio but records the incoming channel count; the swap
    // and the new count below still apply to it.
    if (frames == 0) ref<u8>(inst + kInstInputChannels) = u8(a);
    if (a == n) return ret(1);
    if (frames != 0) {
        u32 src[8], dst[8];
        // The pointer arrays hold eight entries, which bounds both counts.
        const u32 sources = a < 8 ? a : 8, dests = n < 8 ? n : 8;
        for (u32 k = 0; k < sources; k++) src[k] = channel_of(load32(ctx + kCtxInput), k);
        for (u32 k = 0; k < dests; k++) dst[k] = channel_of(load32(ctx + kCtxOutput), k);
        StackArgs st(sp, {frames});
        f_002ba9c8(gaddr(dst), gaddr(src), dests, sources, st.sp);
    }
    // The converted audio is in the output record, so the records change places before the new
    // count is published. The equal-count return above wrote nothing and must not swap.
    swap_records(ctx);
    ref<u8>(ctx + kCtxChannels) = u8(n);
    return ret(1);
}

// Channel-selection node: output channel k is input channel map[k], or silence.
GUEST_FN(f_002b702c) {
    const u32 inst = r0, ctx = r1;
    const u32 a = ref<u8>(ctx + kCtxChannels), e = ref<u8>(inst + kInstChannels);
    const u32 frames = load32(ctx + kCtxFrames);
    // The map is stored at a 16-bit byte offset from the instance itself, one byte per output
    // channel.
    const u8* map = ptr<u8>(inst + load16(inst + 52));
    if (frames == 0) ref<u8>(inst + kInstInputChannels) = u8(a);
    const u32 c = a < e ? a : e;
    bool identity = true;
    for (u32 k = 0; k < c; k++) identity = identity && map[k] == k;
    if (identity) {
        const u32 in = load32(ctx + kCtxInput);
        // This path works in place: the audio stays in the input record, only channels a to e - 1
        // are silenced, and no swap follows. Surplus inputs are dropped just by lowering the
        // count.
        for (u32 k = a; k < e; k++) clear(channel_of(in, k), frames);
        ref<u8>(ctx + kCtxChannels) = u8(e);
        return ret(1);
    }
    if (frames > 0) {
        const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
        for (u32 k = 0; k < e; k++) {
            // An entry at or above the input count selects silence; 255 does so for any count, as
            // a is a byte.
            if (map[k] < a)
                scaled_copy(channel_of(out, k), channel_of(in, map[k]), 1.0f, frames);
            else
                clear(channel_of(out, k), frames);
        }
    }
    swap_records(ctx);
    ref<u8>(ctx + kCtxChannels) = u8(e);
    return ret(1);
}

// Block FIR with history: history record r0, render context r1, coefficients r2. Filters every
// channel of the 256-frame block into the second record and swaps the records.
GUEST_FN(f_002b6c7c) {
    const u32 record = r0, ctx = r1, coefficients = r2;
    const u32 storage = record + load16(record);
    const u32 m = load16(record + 4), channels = ref<u8>(record + 6);
    // The run built below takes 2m samples of the output channel, so m may be at most half a
    // block.
    if (channels != 0 && m != 0 && m <= kBlockFrames / 2) {
        const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
        // Joins the m saved samples and the first m new ones in the output channel, so the filter
        // can look back across the block boundary.
        for (u32 c = 0; c < channels; c++) {
            const u32 run = channel_of(out, c);
            std::memcpy(ptr<void>(run), ptr<void>(storage + 4 * m * c), 4 * m);
            std::memcpy(ptr<void>(run + 4 * m), ptr<void>(channel_of(in, c)), 4 * m);
        }
        // Filters in place from position m of the run down to its start. With m = 64, output n
        // lands on sample n, the oldest that tap 64 needs for output n and one that later outputs
        // no longer read.
        for (u32 c = 0; c < channels; c++) {
            const u32 run = channel_of(out, c);
            StackArgs st(sp, {m, m});
            f_002ad1b4(record, run, run + 4 * m, coefficients, st.sp);
        }
        // The rest of the block has its look-back within the input, so it is read from there
        // directly. This must follow the pass above, since it overwrites the second half of the
        // run.
        for (u32 c = 0; c < channels; c++) {
            const u32 src = channel_of(in, c), dst = channel_of(out, c);
            StackArgs st(sp, {kBlockFrames - m, m});
            f_002ad1b4(record, dst + 4 * m, src + 4 * m, coefficients, st.sp);
            // Keeps the last m unfiltered inputs for the next block, samples 192 to 255 when m =
            // 64. The old history was already copied into the run.
            std::memcpy(ptr<void>(storage + 4 * m * c), ptr<void>(src + 4 * (kBlockFrames - m)), 4 * m);
        }
    }
    swap_records(ctx);
    return ret(0);
}
