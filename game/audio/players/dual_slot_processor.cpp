// The dual-slot sample processor: two slots of sample data published by the game side through
// DoubleBufferSlots, started by taking over a pending descriptor, stopped alone or with
// everything, and mixed by the sample core with per-slot parameters re-applied on change.
#include <algorithm>
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Slot descriptor (52 bytes); its first 12 bytes are the slot's DoubleBufferReader.
struct SlotDescriptor {
    u32 front;
    u32 slot;
    u16 sequence;
    u16 readers;
    u32 offset_a;
    u32 offset_b;
    u32 words[8];  // +20 .. +48: +28 layout, +32 total length, +40 block size, +44, +48 layout
};
static_assert(sizeof(SlotDescriptor) == 52);

constexpr u32 kSlotState = 56;      // + 4 s: 0 idle, 1 start, 2 stop, 3 playing
constexpr u32 kAppliedId = 64;      // + 4 s
constexpr u32 kAppliedFirst = 72;   // + 4 s
constexpr u32 kAppliedSecond = 80;  // + 4 s
constexpr u32 kLayoutNext = 88;
constexpr u32 kParamsInUse = 89;
constexpr u32 kCurrent = 92;   // + 52 s
constexpr u32 kPending = 196;  // + 52 s
constexpr u32 kCore = 300;
constexpr u32 kBlocks = 340;    // + 4 s
constexpr u32 kCounters = 404;  // + 4 s
constexpr u32 kCoreWord472 = 472;
constexpr u32 kCoreWord480 = 480;
constexpr u32 kGameParams = 488;  // + 24 s: id, first value (+8), second value (+16)
constexpr u32 kState = 536;

constexpr u16 kRefresh = 255;
constexpr u32 kHolderCount = 28;       // of the referenced DoubleBufferSlot
constexpr float kOverlapScale = 1.0f;  // the core's overlap factor for a block of V frames, P shared

SlotDescriptor& current(u32 node, u32 s) { return ref<SlotDescriptor>(node + kCurrent + 52 * s); }
SlotDescriptor& pending(u32 node, u32 s) { return ref<SlotDescriptor>(node + kPending + 52 * s); }
s32& slot_state(u32 node, u32 s) { return ref<s32>(node + kSlotState + 4 * s); }

// Blocks of a descriptor: total length over block size, rounded up; none without a block size.
s32 block_count(const SlotDescriptor& d) {
    const s32 total = s32(d.words[3]), size = s32(d.words[5]);
    if (size == 0) return 0;
    const s32 q = total / size, r = total % size;
    return q + ((r != 0 && ((r > 0) == (size > 0))) ? 1 : 0);
}

// The core's buffer layout for blocks of V frames.
void lay_out_core(u32 node, const SlotDescriptor& d) {
    const u32 v = d.words[5], p = d.words[6];
    const u32 c1 = load32(node + 424), c2 = load32(node + 428);
    const u32 m = load32(node + kCore);
    const u32 x = (2 * v + 2 + 15) & ~15u;
    const u32 z = c1 * x * 4;
    store32(node + 356, 256);
    store32(node + 360, v);
    store32(node + 364, x);
    store32(node + 372, x);
    store32(node + 332, x);
    store32(node + 380, v);
    store32(node + 384, u32(s32(v) / 256));
    ref<float>(node + 432) = float(s32(v - p)) / float(s32(v)) * kOverlapScale;
    store32(node + 336, d.words[2]);
    store32(node + 368, d.words[7]);
    store32(node + 376, d.words[7]);
    store32(node + 388, d.words[7] + 8);
    store32(node + 328, c2 * x * 4);
    store32(node + 304, m);
    store32(node + 308, m + z);
    store32(node + 316, m + 2 * z);
    const u32 base = m + 2 * z + 4 * x * c2;
    store32(node + 320, base);
    store32(node + 324, base + 4 * v * c2);
    store32(node + 460, base + 8 * v * c2);
}

void start_slot(u32 node, u32 s) {
    SlotDescriptor& cur = current(node, s);
    SlotDescriptor& pend = pending(node, s);
    cur = pend;
    cur.sequence = kRefresh;
    pend.slot = 0;
    pend.front = 0;
    pend.offset_a = pend.offset_b = 0;
    pend.readers = 0;
    pend.sequence = kRefresh;
    ref<s32>(node + kBlocks + 4 * s) = block_count(cur);
    if (ref<u8>(node + kLayoutNext)) {
        lay_out_core(node, cur);
        ref<u8>(node + kLayoutNext) = 0;
    }
    slot_state(node, s) = 3;
    ref<s32>(node + kAppliedId + 4 * s) = -1;
}

// The descriptor lets go of its sample data.
void drop_reference(SlotDescriptor& d) {
    if (d.slot) __atomic_fetch_sub(ptr<u32>(d.slot + kHolderCount), 1, __ATOMIC_SEQ_CST);
    d.slot = 0;
    d.front = 0;
    d.readers = 0;
    d.sequence = kRefresh;
    d.offset_a = d.offset_b = 0;
}

}  // namespace

// Process: node r0, mixing context r1.
GUEST_FN(f_002e721c) {
    const u32 node = r0, ctx = r1;
    auto& state = ref<s32>(node + kState);
    // A stop takes effect on the next block, one slot at a time, A first.
    if (state == 1) {
        for (u32 s = 0; s < 2; s++) {
            if (slot_state(node, s) != 2) continue;
            slot_state(node, s) = 0;
            store32(node + kCounters + 4 * s, 0);
            store32(node + kBlocks + 4 * s, 0);
            break;
        }
    }
    const bool start_a = slot_state(node, 0) == 1, start_b = slot_state(node, 1) == 1;
    if (start_a) start_slot(node, 0);
    if (start_b) start_slot(node, 1);
    if (start_a || start_b) {
        f_002b4958(node + kCore, 0, 0, 0, sp);
        state = 1;
    } else if (state == 0) {
        const u32 in = load32(ctx + kCtxInput);
        for (u32 c = 0; c < ref<u8>(node + kInstChannels); c++)
            std::memset(ptr<void>(channel_of(in, c)), 0, 4 * kBlockFrames);
        return ret(1);
    } else if (state != 1) {
        return ret(1);
    }
    // Parameters: re-applied to the core only when they changed.
    u32 flags[2] = {0, 0};
    if (ref<u8>(node + kParamsInUse)) {
        for (u32 s = 0; s < 2; s++) {
            const s32 st = slot_state(node, s);
            const u32 game = node + kGameParams + 24 * s;
            const s32 id = ref<s32>(game);
            if ((st != 1 && st != 3) || id == 0) continue;
            const float first = ref<float>(game + 8), second = ref<float>(game + 16);
            auto& applied_id = ref<s32>(node + kAppliedId + 4 * s);
            auto& applied_first = ref<float>(node + kAppliedFirst + 4 * s);
            auto& applied_second = ref<float>(node + kAppliedSecond + 4 * s);
            if (id != applied_id || first != applied_first || second != applied_second) {
                applied_id = id;
                applied_first = first;
                applied_second = second;
                StackArgs st_args(sp, {fbits(first), fbits(second)});
                f_002ac818(node + kCore, 0, s, u32(id), st_args.sp);
            }
            flags[s] = 1;
        }
    }
    // Hold both slots' sample data while the core reads it.
    for (u32 s = 0; s < 2; s++) {
        SlotDescriptor& d = current(node, s);
        if (d.slot == 0) continue;
        if (d.readers == 0) f_002c51dc(d.slot, gaddr(&d), 0, 0, sp);
        d.readers++;
    }
    // The core takes the slots' data pointers, its two slot words and the address of the two
    // per-slot flags on the stack.
    const SlotDescriptor &a = current(node, 0), &b = current(node, 1);
    const u8 flag_bytes[2] = {u8(flags[0]), u8(flags[1])};
    StackArgs mix(sp, {load32(node + kInstEngine), a.front + a.offset_a, b.front + b.offset_a,
                       a.front + a.offset_b, b.front + b.offset_b, load32(node + kCoreWord472),
                       load32(node + kCoreWord480), gaddr(flag_bytes)});
    f_002bdc74(node + kCore, ctx, load32(ctx + kCtxInput), load32(ctx + kCtxOutput), mix.sp);
    for (u32 s = 0; s < 2; s++) {
        SlotDescriptor& d = current(node, s);
        if (d.slot == 0 || d.readers == 0) continue;
        if (--d.readers == 0) f_002b3328(d.slot, 0, 0, 0, sp);
    }
    swap_records(ctx);
    return ret(1);
}

// Stop command {handler, node, slot}: stops one slot while the other plays on, else resets all.
GUEST_FN(f_002eab70) {
    const u32 node = load32(r0 + 4);
    const s32 s = ref<s32>(r0 + 8);
    if (s == 0 || s == 1) {
        const s32 other = slot_state(node, u32(1 - s));
        if ((other == 1 || other == 3) && slot_state(node, u32(s)) != 0) {
            slot_state(node, u32(s)) = 2;
            drop_reference(current(node, u32(s)));
            drop_reference(pending(node, u32(s)));
            return ret(16);
        }
    }
    f_002ca210(node + kCore, 0, 0, 0, sp);
    ref<s32>(node + kState) = 0;
    for (u32 k = 0; k < 2; k++) {
        slot_state(node, k) = 0;
        drop_reference(current(node, k));
        drop_reference(pending(node, k));
    }
    return ret(16);
}
