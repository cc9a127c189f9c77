// Block-level operations on the render context's channel records: a delay of whole 256-frame
// blocks, the mono collector with its sampled level sum, and the packing of a block into
// interleaved big-endian 16-bit samples for the capture writer.
#include <cmath>
#include <cstring>

#include "game/audio/audio_constants.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

namespace {

// Render context.
constexpr u32 kScratchPointer = 64;
constexpr u32 kInputRecord = 30860;
constexpr u32 kOutputRecord = 30864;
constexpr u32 kScratchBytes = 4096;

// Channel-buffer record: +4 the sample buffer, +14 the stride of one channel in samples.
float* channel(u32 record, u32 c) { return ptr<float>(load32(record + 4) + 4 * ref<u16>(record + 14) * c); }

constexpr u32 kFrames = 256;

// Instance fields.
constexpr u32 kChannels = 49;
constexpr u32 kDelaySlots = 424;
constexpr u32 kDelayCurrent = 528;
constexpr u32 kDelayCount = 532;
constexpr u32 kSlotCount = 336;
constexpr u32 kLevelSum = 372;
constexpr u32 kWriteBuffer = 460;
constexpr u32 kWriteOffset = 472;
constexpr u32 kSlotFrames = 484;
constexpr u32 kLevelInterval = 624;
constexpr u32 kAdvance = 644;
constexpr u32 kCurrentSlot = 651;
constexpr u32 kCaptureStream = 80;
constexpr u32 kCaptureBuffer = 84;
constexpr u32 kCaptureReady = 96;

// Capture conversion: above kUpper packs as 32767, below kLower as -32767, else x * scale.
constexpr float kUpper = 32767.0f / 32768.0f;
constexpr float kLower = -32767.0f / 32768.0f;

}  // namespace

// Block delay: r0 instance, r1 render context.
GUEST_FN(f_002b67b4) {
    const u32 inst = r0, ctx = r1;
    const u32 channels = ref<u8>(inst + kChannels);
    const u32 slots = load32(inst + kDelayCount);
    u32 s = load32(inst + kDelayCurrent);
    if (slots == 0) return ret(r0);
    if (s >= slots) s = 0;
    const u32 current = load32(ctx + kInputRecord), second = load32(ctx + kOutputRecord);
    float* storage = ptr<float>(load32(inst + kDelaySlots));
    for (u32 c = 0; c < channels; c++) {
        float* slot = storage + kFrames * (c + channels * s);
        std::memcpy(channel(second, c), slot, 4 * kFrames);
        std::memcpy(slot, channel(current, c), 4 * kFrames);
    }
    store32(inst + kDelayCurrent, s + 1 < slots ? s + 1 : 0);
    store32(ctx + kInputRecord, second);
    store32(ctx + kOutputRecord, current);
    return ret(r0);
}

// Mono collector: r0 instance, r1 render context, r2 the two buffers. Returns frames per slot.
GUEST_FN(f_002b65c4) {
    const u32 inst = r0, ctx = r1;
    const u32 channels = ref<u8>(inst + kChannels);
    const u32 n = load32(inst + kSlotFrames);
    const u32 k = ref<u8>(inst + kCurrentSlot);
    const u32 b = load32(inst + kWriteBuffer) & 1;
    float* buffers[2] = {ptr<float>(load32(r2)), ptr<float>(load32(r2 + 4))};
    const u32 offset = load32(inst + kWriteOffset);
    const u32 record = load32(ctx + kInputRecord);
    const u32 interval = load32(inst + kLevelInterval);
    float* dst = buffers[b] + offset + n * k;
    for (u32 c = 0; c < channels; c++) {
        const float* src = channel(record, c);
        for (u32 i = 0; i < n; i++) {
            dst[i] = c == 0 ? src[i] : dst[i] + src[i];
            // A zero interval samples every frame (the remainder by zero is 0).
            if (c + 1 == channels && (interval ? i % interval : 0) == 0) {
                float& level = ref<float>(inst + kLevelSum);
                level += dst[i] < 0 ? -dst[i] : dst[i];
            }
        }
    }
    std::memmove(buffers[1 - b] + n * k, dst, 4 * n);
    if (ref<u8>(inst + kAdvance)) {
        const float count = ref<float>(inst + kSlotCount);
        const u32 slots = u32(arm_f2iz(std::ceil(count) > 0 ? std::ceil(count) : 0.0f));
        ref<u8>(inst + kCurrentSlot) = u8(k + 1 < slots ? k + 1 : 0);
    }
    return ret(n);
}

// Capture packing: r0 the capture instance, r1 render context. Returns 1.
GUEST_FN(f_002b68a4) {
    const u32 inst = r0, ctx = r1;
    if (load32(inst + kCaptureStream) == 0) return ret(1);
    // The scratch holds 4096 bytes: at most eight channels of 256 samples.
    u32 channels = ref<u8>(inst + kChannels);
    if (channels > kScratchBytes / (2 * kFrames)) channels = kScratchBytes / (2 * kFrames);
    const u32 scratch = load32(ctx + kScratchPointer);
    store32(ctx + kScratchPointer, scratch + kScratchBytes);
    const u32 record = load32(ctx + kInputRecord);
    for (u32 c = 0; c < channels; c++) {
        const float* src = channel(record, c);
        for (u32 i = 0; i < kFrames; i++) {
            const float x = src[i];
            const s16 v = x > kUpper   ? s16(32767)
                          : x < kLower ? s16(-32767)
                                       : s16(arm_f2iz(x * audio::kOutputScale));
            u16 le = u16(v);
            f_002a7268(scratch + 2 * (c + channels * i), gaddr(&le), 2, 0, sp);
        }
    }
    std::memcpy(ptr<void>(load32(inst + kCaptureBuffer)), ptr<void>(scratch), channels * 2 * kFrames);
    store32(ctx + kScratchPointer, scratch);
    ref<u8>(inst + kCaptureReady) = 1;
    return ret(1);
}
