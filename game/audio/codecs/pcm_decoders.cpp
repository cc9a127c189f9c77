// The PCM stream decoders: 8-, 16- and 24-bit integer and 32-bit float samples in either byte
// order, and 76-byte ADPCM blocks, from the instance's segment queue into the engine's planar
// float channels. One family: segment handling, the hold on the data's reader view and the
// bookkeeping are shared; only the sample conversion differs.
#include <algorithm>
#include <cstring>

#include "game/audio/audio_types.h"
#include "game/audio/streams/stream_segments.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Decoder instance fields.
constexpr u32 kChannels = kInstanceChannels;
constexpr u32 kView = 56;
constexpr u32 kPosition = 60;
constexpr u32 kFramesLeft = 64;

constexpr u32 kAdpcmBlockBytes = 76;
constexpr u32 kAdpcmBlockFrames = 128;
// Frames of the current ADPCM block already delivered. The word lies in the 8-byte rounding of
// the 68-byte codec state, before the segment queue.
constexpr u32 kAdpcmBlockUsed = 68;

// Takes the next queued segment when the current one is used up. Returns false for an empty
// record (end 0), which carries no data to read.
bool next_segment(u32 inst, u32 frame_bytes, bool honour_start, u32* drop_blocks) {
    if (s32(load32(inst + kFramesLeft)) > 0) return true;
    const auto& seg = take_segment(inst);
    store32(inst + kView, seg.view);
    store32(inst + kPosition, seg.data);
    store32(inst + kFramesLeft, seg.end);
    if (seg.end == 0) return false;
    if (drop_blocks) {
        const u32 blocks = seg.start / kAdpcmBlockFrames;
        store32(inst + kPosition, seg.data + ref<u8>(inst + kChannels) * blocks * kAdpcmBlockBytes);
        store32(inst + kFramesLeft, seg.end - seg.start);
        *drop_blocks = seg.start - kAdpcmBlockFrames * blocks;
    } else if (honour_start && seg.start != 0) {
        store32(inst + kFramesLeft, seg.end - seg.start);
        store32(inst + kPosition, seg.data + seg.start * ref<u8>(inst + kChannels) * frame_bytes);
    }
    return true;
}

// Hold on the reader view (the outermost hold enters the slot); returns the data address.
u32 hold(u32 inst, u32 sp) { return hold_view(load32(inst + kView), sp) + load32(inst + kPosition); }

void release(u32 inst, u32 sp) { release_view(load32(inst + kView), sp); }

// The output record's channel c.
float* channel(u32 out, u32 c) {
    const auto& block = ref<AudioBlock>(out);
    return ptr<float>(block.data + 4 * block.stride * c);
}

void silence(u32 out, u32 channels, u32 count) {
    for (u32 c = 0; c < channels; c++) {
        float* dst = channel(out, c);
        for (u32 j = 0; j < count; j++) dst[j] = 0.0f;
    }
}

// The generate operation of the sample formats: r0 instance, r1 output record, r2 frames.
template <u32 Bytes, bool HonourStart, class Convert>
u64 generate(u32 inst, u32 out, u32 count, u32 sp, Convert convert) {
    const u32 n = ref<u8>(inst + kChannels);
    if (!next_segment(inst, Bytes, HonourStart, nullptr)) {
        // An empty record: silence in place of reading from nowhere.
        silence(out, n, count);
        store32(inst + kFramesLeft, load32(inst + kFramesLeft) - count);
        return ret(count);
    }
    const u8* src = ptr<u8>(hold(inst, sp));
    for (u32 c = 0; c < n; c++) {
        float* dst = channel(out, c);
        for (u32 j = 0; j < count; j++) dst[j] = convert(src + (j * n + c) * Bytes);
    }
    release(inst, sp);
    store32(inst + kFramesLeft, load32(inst + kFramesLeft) - count);
    store32(inst + kPosition, load32(inst + kPosition) + count * n * Bytes);
    return ret(count);
}

// Sample scales of the integer formats.
constexpr float kScale32 = 1.0f / 2147483648.0f;
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale8 = 1.0f / 128.0f;

float word_float(u32 w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

}  // namespace

// 24-bit signed, big-endian.
GUEST_FN(f_002dae98) {
    return generate<3, false>(r0, r1, r2, sp, [](const u8* p) {
        return float(s32((u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8))) * kScale32;
    });
}

// 24-bit signed, little-endian.
GUEST_FN(f_002db0cc) {
    return generate<3, false>(r0, r1, r2, sp, [](const u8* p) {
        return float(s32((u32(p[2]) << 24) | (u32(p[1]) << 16) | (u32(p[0]) << 8))) * kScale32;
    });
}

// 8-bit unsigned.
GUEST_FN(f_002db300) {
    return generate<1, false>(r0, r1, r2, sp, [](const u8* p) { return float(s32(p[0]) - 128) * kScale8; });
}

// 8-bit signed.
GUEST_FN(f_002db4f0) {
    return generate<1, false>(r0, r1, r2, sp, [](const u8* p) { return float(s8(p[0])) * kScale8; });
}

// 16-bit signed, big-endian.
GUEST_FN(f_002db6dc) {
    return generate<2, true>(r0, r1, r2, sp,
                             [](const u8* p) { return float(s16((p[0] << 8) | p[1])) * kScale16; });
}

// 16-bit signed, little-endian.
GUEST_FN(f_002db998) {
    return generate<2, true>(r0, r1, r2, sp,
                             [](const u8* p) { return float(s16((p[1] << 8) | p[0])) * kScale16; });
}

// 32-bit float, big-endian.
GUEST_FN(f_002dbbb4) {
    return generate<4, false>(r0, r1, r2, sp, [](const u8* p) {
        return word_float((u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]);
    });
}

// 32-bit float, little-endian.
GUEST_FN(f_002dbe20) {
    return generate<4, false>(r0, r1, r2, sp, [](const u8* p) { return word_float(load32(gaddr(p))); });
}

GUEST_FN(f_002dc00c) {
    return generate<4, false>(r0, r1, r2, sp, [](const u8* p) { return word_float(load32(gaddr(p))); });
}

// 76-byte ADPCM blocks: up to the rest of the current block of 128 frames per call, never more
// than asked. The frames before the segment's start in its first block are skipped; what a short
// request leaves of a block is kept for the next call. Returns the frames written.
GUEST_FN(f_002ddcc8) {
    const u32 inst = r0, out = r1, count = r2;
    const u32 n = ref<u8>(inst + kChannels);
    const bool fresh = s32(load32(inst + kFramesLeft)) <= 0;
    u32 drop = 0;
    if (!next_segment(inst, 0, false, &drop)) {
        const u32 k = std::min(count, kAdpcmBlockFrames);
        silence(out, n, k);
        store32(inst + kFramesLeft, load32(inst + kFramesLeft) - k);
        return ret(k);
    }
    if (fresh) store32(inst + kAdpcmBlockUsed, drop);
    const u32 used = load32(inst + kAdpcmBlockUsed);
    const u32 k = std::min(count, kAdpcmBlockFrames - used);
    if (k > 0) {
        const u32 src = hold(inst, sp);
        alignas(16) float block[kAdpcmBlockFrames];
        for (u32 c = 0; c < n; c++) {
            f_002a7974(inst, src + c * kAdpcmBlockBytes, gaddr(block), 1, sp);
            std::memcpy(channel(out, c), block + used, k * 4);
        }
        release(inst, sp);
    }
    if (used + k == kAdpcmBlockFrames) {
        store32(inst + kPosition, load32(inst + kPosition) + n * kAdpcmBlockBytes);
        store32(inst + kAdpcmBlockUsed, 0);
    } else {
        store32(inst + kAdpcmBlockUsed, used + k);
    }
    store32(inst + kFramesLeft, load32(inst + kFramesLeft) - k);
    return ret(k);
}
