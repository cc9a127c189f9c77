// The partitioned convolution engine: storage for the frequency-domain history, work buffers,
// per-partition gains and the FFT plan; the block routine that gathers input frames, transforms
// them, multiplies the history with the stored partition spectra of up to two impulse responses
// and overlap-adds the result; and the command that installs an impulse response into a slot.
#include <cmath>
#include <cstring>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

struct ConvolutionEngine {
    u32 work;
    u32 input[2];
    u32 history;
    u32 accumulators;
    u32 output[2];
    u32 word28;
    s32 acc_stride;
    s32 layout;
    s32 partitions[2];  // slot A, slot B
    s32 history_length;
    s32 write_position;
    s32 block_samples;
    s32 partition_length;  // L
    s32 transform_length;
    s32 copy_floats;
    s32 input_stride;
    s32 entry_floats;
    s32 output_floats;
    s32 sub_blocks;
    s32 stored_values;  // E + 8
    s32 sub_block;
    s32 current_output;
    s32 current_input;
    s32 filled[2];
    s32 next_input;
    s32 next_partition;
    s32 next_output;
    s32 inputs;
    s32 outputs;
    u32 word132;
    u32 gains[2];
    s32 gain_capacity[2];
    u32 plan;
    u32 plan_size;
    u32 schedule;
    u8 started;
    u8 pad[3];
};
static_assert(offsetof(ConvolutionEngine, acc_stride) == 32 &&
              offsetof(ConvolutionEngine, history_length) == 48 &&
              offsetof(ConvolutionEngine, sub_block) == 92 && offsetof(ConvolutionEngine, inputs) == 124 &&
              offsetof(ConvolutionEngine, gains) == 136 && offsetof(ConvolutionEngine, plan) == 152 &&
              offsetof(ConvolutionEngine, schedule) == 160 && offsetof(ConvolutionEngine, started) == 164);

struct ScheduleEntry {
    s32 partitions, inputs, outputs;
};

const char kConvolutionTag[] = "AudioConvolution";

s32 ceil_div(s32 a, s32 b) { return b > 0 ? (a + b - 1) / b : 0; }

u32 alloc16(u32 bytes, u32 sp) {
    return gallocator_aligned(current_engine_allocator(), bytes, gaddr(kConvolutionTag), 0, 16, 0, sp);
}
void release(u32& block, u32 sp) {
    if (block) gallocator_free(current_engine_allocator(), block, 0, sp);
    block = 0;
}

// Plug-in instance fields of the convolution player used by the install command.
constexpr u32 kPlayedSlots = 92;    // + 52 s
constexpr u32 kLoadingSlots = 196;  // + 52 s
constexpr u32 kMaxTime = 52;
constexpr u32 kSlotStates = 56;  // + 4 s
constexpr u32 kAllocated = 88;
constexpr u32 kPerPartitionGains = 89;
constexpr u32 kActiveLengths[2] = {124, 176};
constexpr u32 kEngineRecord = 300;
constexpr u32 kCleared404 = 404;
constexpr u32 kInstInputs = 424;
constexpr u32 kInstOutputs = 428;
constexpr u32 kCleared536 = 536;

struct SlotRecord {
    u32 front;
    u32 slot;
    u16 sequence;
    u16 nesting;
    u32 data_offset;    // response offset + 48
    u32 header_offset;  // response offset + 32
    u32 header[8];
};
static_assert(sizeof(SlotRecord) == 52);

constexpr u32 kSlotUseCount = 28;
constexpr u32 kSlotControlWord = 24;
constexpr u16 kEmptySequence = 255;
constexpr s32 kLongestPartition = 65536;
constexpr s32 kLongestResponse = 1 << 24;

// Cost estimate literals.
constexpr double kCostLog = 0.69314718055994530942;  // L ln L / this = L log2 L
constexpr float kCostTransform = 1.0f;
constexpr float kCostRatio = 0.5f;
constexpr float kCostBase = 1.0f;
constexpr float kCostMac = 4.0f;
constexpr float kCostCopy = 1.0f;

void empty_slot(SlotRecord& r) {
    if (r.slot) atomic_dec(r.slot + kSlotUseCount);
    r.slot = 0;
    r.front = 0;
    r.nesting = 0;
    r.sequence = kEmptySequence;
    r.data_offset = r.header_offset = 0;
}

// Response length of loading slot s as the cost estimate and the tail see it.
float slot_length(u32 inst, u32 s) {
    const u32 state = load32(inst + kSlotStates + 4 * s);
    if (state == 3) return float(load32(inst + kActiveLengths[s]));
    if (state == 1) return float(ref<SlotRecord>(inst + kLoadingSlots + 52 * s).header[3]);
    return 0.0f;
}

}  // namespace

// AllocateConvolution: r0 engine record, r1 L, r2 history entry size, r3 response length;
// stack: the longest response. Answers 1, or 0 (nothing kept) when L is not positive or an
// allocation fails.
GUEST_FN(f_002ba754) {
    auto& e = ref<ConvolutionEngine>(r0);
    const s32 l = s32(r1), entry = s32(r2), length = s32(r3), longest = s32(stack_arg(sp, 0));
    if (l <= 0 || entry <= 0) return ret(0);
    const s32 a = ceil_div(longest, l), b = ceil_div(length, l);
    const s32 p = a > b ? a : b;
    e.history_length = p;
    e.history = alloc16(u32(entry * e.inputs * p) * 4, sp);
    const u32 stride = u32(2 * l + 17) & ~15u;
    const u32 in = u32(e.inputs), out = u32(e.outputs);
    const u32 bytes =
        ((stride * out + 2 * u32(l) * out + 2 * stride * in) * 4 + u32(l / 256) * 12 + 15) & ~15u;
    e.work = alloc16(bytes, sp);
    u32 log2 = 0;
    while ((1u << log2) < u32(2 * l)) log2++;
    const bool plan_ok = s32(lo32(f_002ba500(log2, r0 + offsetof(ConvolutionEngine, plan), 0, 0, sp))) == 0;
    if (e.history == 0 || e.work == 0 || !plan_ok) {
        release(e.history, sp);
        release(e.work, sp);
        release(e.plan, sp);
        e.history_length = 0;
        return ret(0);
    }
    return ret(1);
}

// GrowConvolutionHistory: r0 engine record, r1 L, r2 entry size, r3 response length. Keeps the
// ring order of the past frames. Answers 1, or 0 (history unchanged) when it cannot grow.
GUEST_FN(f_002b7300) {
    auto& e = ref<ConvolutionEngine>(r0);
    const s32 n = ceil_div(s32(r3), s32(r1));
    const s32 entry = s32(r2);
    if (n <= e.history_length) return ret(1);
    const u32 per = u32(entry * e.inputs) * 4;  // bytes per history position
    const u32 block = alloc16(per * u32(n), sp);
    if (block == 0) return ret(0);
    const s32 old = e.history_length, w = e.write_position;
    u8* dst = ptr<u8>(block);
    std::memset(dst, 0, per * u32(n));
    if (e.history) {
        const u8* src = ptr<u8>(e.history);
        std::memcpy(dst, src, per * u32(w));
        std::memcpy(dst + per * u32(n - (old - w)), src + per * u32(w), per * u32(old - w));
    }
    release(e.history, sp);
    e.history = block;
    e.history_length = n;
    return ret(1);
}

// GrowSlotGains: r0 engine record, r1 slot, r2 L, r3 response length. Answers 1, or 0 (array
// unchanged) when it cannot grow.
GUEST_FN(f_002b745c) {
    auto& e = ref<ConvolutionEngine>(r0);
    const u32 s = r1 & 1;
    const s32 n = ceil_div(s32(r3), s32(r2));
    if (e.gains[s] && n <= e.gain_capacity[s]) return ret(1);
    s32 cap = n > e.history_length ? n : e.history_length;
    cap = (cap + 3) & ~3;
    const u32 block = alloc16(u32(cap) * 4, sp);
    if (block == 0) return ret(0);
    float* g = ptr<float>(block);
    for (s32 k = 0; k < cap; k++) g[k] = kOne;
    if (e.gains[s]) std::memcpy(g, ptr<float>(e.gains[s]), 4 * u32(e.gain_capacity[s]));
    release(e.gains[s], sp);
    e.gains[s] = block;
    e.gain_capacity[s] = cap;
    return ret(1);
}

// FreeConvolution: r0 engine record.
GUEST_FN(f_002ca210) {
    auto& e = ref<ConvolutionEngine>(r0);
    release(e.work, sp);
    release(e.history, sp);
    release(e.plan, sp);
    release(e.gains[0], sp);
    release(e.gains[1], sp);
    e.plan_size = 0;
    e.gain_capacity[0] = e.gain_capacity[1] = 0;
    e.started = 0;
    e.sub_block = e.write_position = e.current_input = e.current_output = 0;
    e.filled[0] = e.filled[1] = e.next_input = e.next_partition = e.next_output = 0;
    e.partitions[0] = e.partitions[1] = 0;
    return ret(r0);
}

// RunConvolutionBlock: r0 engine record, r1 render context, r2 input record, r3 output record;
// stack: [1] slot A partitions, [2] slot B partitions, [5] slot A gain, [6] slot B gain, [7] the
// two per-partition gain switches.
GUEST_FN(f_002bdc74) {
    auto& e = ref<ConvolutionEngine>(r0);
    const u32 parts[2] = {stack_arg(sp, 1), stack_arg(sp, 2)};
    const float slot_gain[2] = {asf(stack_arg(sp, 5)), asf(stack_arg(sp, 6))};
    const u8* switches = ptr<u8>(stack_arg(sp, 7));
    const s32 l = e.partition_length;
    const u32 in_n = u32(e.inputs), out_n = u32(e.outputs);
    if (e.work == 0 || e.history == 0 || e.plan == 0 || l <= 0) return ret(r0);
    if (!e.started) {
        std::memset(ptr<float>(e.input[1]), 0, 4 * u32(e.input_stride) * in_n);
        std::memset(ptr<float>(e.accumulators), 0, 4 * u32(e.acc_stride) * out_n);
        std::memset(ptr<float>(e.output[0]), 0, 4 * u32(e.output_floats) * out_n);
        std::memset(ptr<float>(e.output[1]), 0, 4 * u32(e.output_floats) * out_n);
        f_002bd074(e.plan, 0, 0, 0, sp);
    }
    const s32 b = e.sub_block;
    const auto& plan = ref<ScheduleEntry>(e.schedule + 12 * u32(b));
    // Append this block to the frame being gathered.
    for (u32 c = 0; c < in_n; c++)
        std::memcpy(ptr<float>(e.input[e.current_input] + 4 * (256 * u32(b) + u32(e.input_stride) * c)),
                    ptr<float>(channel_of(r2, c)), 4 * kBlockFrames);
    // Forward transforms of the previous frame.
    const u32 previous = e.input[1 - e.current_input];
    for (s32 k = 0; k < plan.inputs && e.next_input < e.inputs; k++) {
        const u32 c = u32(e.next_input);
        const u32 buf = previous + 4 * u32(e.input_stride) * c;
        float* f = ptr<float>(buf);
        for (s32 i = l; i < e.transform_length; i++) f[i] = kZero;
        if (e.started) f_002bda4c(e.plan, buf, 0, 0, sp);
        const u32 at = e.history + 4 * u32(e.entry_floats) * (c + in_n * u32(e.write_position));
        std::memcpy(ptr<float>(at), f, 4 * u32(e.copy_floats));
        if (++e.next_input == e.inputs)
            for (u32 s = 0; s < 2; s++)
                if (e.filled[s] < e.partitions[s]) e.filled[s]++;
    }
    // Multiply-accumulate of the scheduled partitions.
    const s32 p = e.next_partition;
    const s32 most = e.filled[0] > e.filled[1] ? e.filled[0] : e.filled[1];
    const s32 end = most < p + plan.partitions ? most : p + plan.partitions;
    for (u32 o = 0; o < out_n; o++) {
        const u32 acc = e.accumulators + 4 * u32(e.acc_stride) * o;
        if (p == 0) std::memset(ptr<float>(acc), 0, 4 * u32(e.acc_stride));
        for (s32 k = p; k < end; k++) {
            s32 pos = e.write_position - k;
            if (pos < 0) pos += e.history_length;
            const u32 ch = in_n == 1 ? 0 : o;
            const u32 entry = e.history + 4 * u32(e.entry_floats) * (ch + in_n * u32(pos));
            u32 spectrum[2] = {0, 0};
            float gain[2] = {slot_gain[0], slot_gain[1]};
            for (u32 s = 0; s < 2; s++) {
                if (parts[s] == 0 || k >= e.partitions[s] || k >= e.filled[s]) continue;
                const u32 index = e.layout == 1 ? u32(k) : u32(k) * u32(e.layout) + o;
                spectrum[s] = parts[s] + 2 * u32(e.stored_values) * index;
                if (switches && switches[s] && e.gains[s] && k < e.gain_capacity[s])
                    gain[s] = slot_gain[s] * ref<float>(e.gains[s] + 4 * u32(k));
            }
            if (spectrum[0] == 0 && spectrum[1] == 0) continue;
            StackArgs st(sp, {acc, fbits(gain[0]), fbits(gain[1])});
            f_002ac91c(r0, entry, spectrum[0], spectrum[1], st.sp);
        }
    }
    e.next_partition = p + plan.partitions;
    // Inverse transforms.
    for (s32 k = 0; k < plan.outputs && e.next_output < e.outputs; k++, e.next_output++)
        f_002bd1e8(e.plan, e.accumulators + 4 * u32(e.acc_stride) * u32(e.next_output), 0, 0, sp);
    // Overlap-add at the frame's end.
    if (b == e.sub_blocks - 1) {
        const u32 other = e.output[1 - e.current_output], current = e.output[e.current_output];
        for (u32 o = 0; o < out_n; o++) {
            const float* acc = ptr<float>(e.accumulators + 4 * u32(e.acc_stride) * o);
            float* add = ptr<float>(other + 4 * u32(l) * o);
            float* keep = ptr<float>(current + 4 * u32(l) * o);
            for (s32 i = 0; i < l; i++) {
                add[i] += acc[i];
                keep[i] = acc[l + i];
            }
        }
        e.write_position = (e.write_position + 1) % (e.history_length > 0 ? e.history_length : 1);
        e.current_output = 1 - e.current_output;
        e.current_input = 1 - e.current_input;
        e.sub_block = 0;
        e.next_input = e.next_partition = e.next_output = 0;
    } else {
        e.sub_block = b + 1;
    }
    for (u32 o = 0; o < out_n; o++)
        std::memcpy(ptr<float>(channel_of(r3, o)),
                    ptr<float>(e.output[e.current_output] + 4 * (u32(l) * o + 256 * u32(e.sub_block))),
                    4 * kBlockFrames);
    e.started = 1;
    return ret(r0);
}

// InstallConvolutionResponse: command record r0 {+4 instance, +8 offset, +16 slot, +24 the
// DoubleBufferSlot of the sample data}. Answers the record's size, 32.
GUEST_FN(f_002d4f08) {
    const u32 inst = load32(r0 + 4), off = load32(r0 + 8), s = load32(r0 + 16) & 1, data = load32(r0 + 24);
    auto& slot = ref<SlotRecord>(inst + kLoadingSlots + 52 * s);
    if (slot.slot) atomic_dec(slot.slot + kSlotUseCount);
    slot.slot = data;
    slot.front = 0;
    slot.data_offset = off + 48;
    slot.sequence = kEmptySequence;
    // Hold the data while reading the header.
    if (slot.nesting == 0) f_002c51dc(data, gaddr(&slot), 0, 0, sp);
    slot.nesting++;
    for (;;) {
        const u32 c = atomic_load32(data + kSlotControlWord);
        if (!(c & 0x20000000u)) break;
        atomic_cmpxchg(c, (c & ~0x30000000u) | 0x10000000u, data + kSlotControlWord);
    }
    for (u32 i = 0; i < 8; i++) slot.header[i] = __builtin_bswap32(load32(slot.front + off + 4 * i));
    slot.header_offset = off + 32;
    if (--slot.nesting == 0) f_002b3328(data, 0, 0, 0, sp);
    empty_slot(ref<SlotRecord>(inst + kPlayedSlots + 52 * s));

    const u32 eng = inst + kEngineRecord;
    const s32 l = s32(slot.header[5]), entry = s32(slot.header[7]), length = s32(slot.header[3]);
    // A header whose partition length is not a positive multiple of the block (up to 65536), whose
    // spectra would not fit a transform of 2L, or whose length is beyond any response (about six
    // minutes), is refused: the slot stays as it was emptied.
    if (l <= 0 || l > kLongestPartition || l % 256 != 0 || entry <= 0 || entry > 2 * l + 2 || length < 0 ||
        length > kLongestResponse) {
        store32(inst + kSlotStates + 4 * s, 0);
        return ret(32);
    }
    const u32 other_state = load32(inst + kSlotStates + 4 * (1 - s));
    const float rate = ref<float>(load32(inst + kInstEngine) + kEngRate);
    if ((other_state & ~2u) != 0) {
        f_002b7300(eng, u32(l), u32(entry), u32(length), sp);
        store32(inst + kCleared404 + 4 * s, 0);
    } else {
        if (load32(inst + kSlotStates) || load32(inst + kSlotStates + 4)) {
            f_002ca210(eng, 0, 0, 0, sp);
            store32(inst + kSlotStates, 0);
            store32(inst + kSlotStates + 4, 0);
            store32(inst + kCleared536, 0);
            empty_slot(ref<SlotRecord>(inst + kPlayedSlots));
            empty_slot(ref<SlotRecord>(inst + kPlayedSlots + 52));
        }
        const s32 longest = s32(std::ceil(rate * ref<float>(inst + kMaxTime)));
        StackArgs st(sp, {u32(longest)});
        const bool ok = lo32(f_002ba754(eng, u32(l), u32(entry), u32(length), st.sp)) != 0;
        ref<u8>(inst + kAllocated) = ok ? 1 : 0;
        if (!ok) return ret(32);  // the response stays unloaded
    }
    if (ref<u8>(inst + kPerPartitionGains)) f_002b745c(eng, s, u32(l), u32(length), sp);
    store32(inst + kSlotStates + 4 * s, 1);

    // Cost estimate of one block and the graph's cost words.
    const float l0 = slot_length(inst, 0), l1 = slot_length(inst, 1);
    const float hi = l0 > l1 ? l0 : l1, lo = l0 > l1 ? l1 : l0;
    const float lf = float(l);
    const float f = float(double(lf) * std::log(double(lf)) / kCostLog);
    const float c1 = f * kCostTransform;
    const float a1 = float(load32(inst + kInstInputs)), m = float(load32(inst + kInstOutputs));
    const s32 per = l / 256;
    const float ratio = hi > 0.0f ? lo * kCostRatio / hi : 0.0f;
    const float cost =
        (a1 * c1 + c1 * m + hi * ((ratio + kCostBase) * kCostMac) * m * (float(slot.header[6]) / lf) +
         m * lf * kCostCopy) /
        float(per > 0 ? per : 1);
    const u32 graph = load32(inst + kInstGraph);
    if (graph && cost > ref<float>(graph + kGraphCost))
        for (u32 k = 0; k < 3; k++) ref<float>(graph + kGraphCost + 4 * k) = cost;
    // Latency and tail in frames.
    const float latency = float(l - 256);
    ref<float>(inst + kInstLatency) = latency;
    const float other = slot_length(inst, 1 - s);
    set_tail(inst, (float(length) > other ? float(length) : other) + latency);
    return ret(32);
}
