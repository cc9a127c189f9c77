// The compressed stream decoders: the MP3 stream decoder (one frame per call) and the packet
// stream decoder (one granule of every sub-stream per call, with PCM patches, priming and start
// drops and the packet seek), both over the instance's segment queue.
#include <cstring>

#include "game/audio/audio_types.h"
#include "game/audio/codecs/layer3_bits.h"
#include "game/audio/codecs/layer3_tables.h"
#include "game/audio/streams/stream_segments.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Mp3StreamDecoder fields.
constexpr u32 kMp3Decoder = 56;
constexpr u32 kMp3View = 2388;
constexpr u32 kMp3Position = 2392;
constexpr u32 kMp3SamplesLeft = 2396;

// PacketStreamDecoder fields.
constexpr u32 kView = 56;
constexpr u32 kPosition = 60;
constexpr u32 kDecoders = 64;
constexpr u32 kSamplesLeft = 68;
constexpr u32 kWord72 = 72;
constexpr u32 kPrimingLeft = 76;
constexpr u32 kStartLeft = 80;
constexpr u32 kBytesLeft = 84;
constexpr u32 kDecodersToReset = 88;
constexpr u32 kFirstGroup = 89;
constexpr u32 kFraming = 90;
constexpr u32 kChannels = 91;
constexpr u32 kSubStreams = 92;
constexpr u32 kDecoderSize = 268;

constexpr u32 kGranuleSamples = 576;
constexpr u32 kPriming = 1105;
constexpr u8 kPatchFlag = 0xEE;
// PCM patch samples to float.
constexpr float kPatchScale = 1.0f / 32768.0f;
// Passes of one call that may produce nothing before it gives up.
constexpr u32 kMaxEmptyPasses = 64;

struct PacketHeader {
    u32 word0;
    u32 granule_offset;
    u32 granule_bytes;
    u32 pcm_offset;
    u32 pcm_samples;
    u32 channels;
    u32 pcm_position;
    u32 type;
};
static_assert(sizeof(PacketHeader) == 32);

float* channel_of(u32 out, u32 c) {
    const auto& block = ref<AudioBlock>(out);
    return ptr<float>(block.data + 4 * block.stride * c);
}

u32 be16(const u8* p) { return (u32(p[0]) << 8) | p[1]; }
u32 be32(const u8* p) { return (be16(p) << 16) | be16(p + 2); }

}  // namespace

// MP3 stream decoder, process: r0 instance, r1 output block. Decodes one frame; returns its
// samples per channel.
GUEST_FN(f_002e36f0) {
    const u32 inst = r0, dec = inst + kMp3Decoder;
    bool start = false;
    if (s32(load32(inst + kMp3SamplesLeft)) <= 0) {
        const auto& seg = take_segment(inst);
        store32(inst + kMp3View, seg.view);
        store32(inst + kMp3Position, seg.data);
        store32(inst + kMp3SamplesLeft, seg.end);
        if ((seg.continuity & 0xFF) == 0) {
            f_002a9dfc(dec, 0, 0, 0, sp);
            start = true;
        }
    }
    const u32 view = load32(inst + kMp3View);
    const u32 frame = hold_view(view, sp) + load32(inst + kMp3Position);
    if (start) f_002c9f1c(inst, frame, 0, 0, sp);
    const u32 channels = ref<u8>(inst + kInstanceChannels);
    u32 outs[2] = {};
    for (u32 c = 0; c < channels && c < 2; c++) outs[c] = gaddr(channel_of(r1, c));
    store32(dec + layer3::kFramePointer, frame);
    const bool ok = s32(lo32(f_002e31cc(inst, gaddr(outs), 0, 0, sp))) == 0;
    // Before any header has parsed there is no frame size: one frame of silence stands in, so
    // that the stream still moves on.
    u32 samples = ref<u16>(dec + layer3::kSamplesPerFrame);
    if (samples == 0 || samples > 1152) samples = 1152;
    if (!ok)
        for (u32 c = 0; c < channels; c++) std::memset(channel_of(r1, c), 0, 4 * samples);
    release_view(view, sp);
    store32(inst + kMp3SamplesLeft, load32(inst + kMp3SamplesLeft) - samples);
    store32(inst + kMp3Position, load32(inst + kMp3Position) + ref<u16>(dec + layer3::kPayloadBytes) + 4);
    return ret(samples);
}

// One packet of one sub-stream: r0 instance, r1 packet, r2 the sub-stream's output pointers,
// r3 its Layer3Decoder; stack: produced, dropped-priming and dropped-start counts, channels.
GUEST_FN(f_002dc2f4) {
    const u32 inst = r0, packet = r1, dec = r3;
    u32& produced = ref<u32>(stack_arg(sp, 0));
    u32& dropped_priming = ref<u32>(stack_arg(sp, 1));
    u32& dropped_start = ref<u32>(stack_arg(sp, 2));
    const u32 channels = stack_arg(sp, 3) == 1 ? 1 : 2;
    const u32 framing = ref<u8>(inst + kFraming);
    const s32 bytes_left = s32(load32(inst + kBytesLeft));
    const bool bounded = bytes_left >= 0;
    float* out[2] = {ptr<float>(load32(r2)), channels == 2 ? ptr<float>(load32(r2 + 4)) : nullptr};
    dropped_priming = dropped_start = 0;
    if (bounded && bytes_left <= 0) {
        // The segment's coded bytes ended with an earlier sub-stream of the group: this one is
        // silent and reads nothing.
        for (u32 c = 0; c < channels; c++) std::memset(out[c], 0, 4 * kGranuleSamples);
        return ret(0);
    }

    // The packet's layout.
    PacketHeader h = {};
    u32 length, granule = 0, granule_limit = 0;
    if (framing == 0) {
        length = 1;
        granule = packet + 1;
        granule_limit = bounded ? (bytes_left > 1 ? u32(bytes_left) - 1 : 0) : 0;
        // Nothing after the flag byte: no granule to read (a limit of 0 would mean unbounded).
        if (bounded && bytes_left <= 1) granule = 0;
    } else {
        // A packet shorter than its own header still moves the stream on by the header; a header
        // cut by the end of the coded bytes is not read.
        const u32 least = (ref<u8>(packet) & 0x80) ? 6 : 2;
        length = bounded && u32(bytes_left) < least ? least : lo32(f_002a7d90(gaddr(&h), packet, 0, 0, sp));
        if (length < least) length = least, h.granule_offset = h.granule_bytes = h.pcm_samples = 0;
        if (h.granule_offset) granule = packet + h.granule_offset, granule_limit = h.granule_bytes;
        // A limit of 0 would mean unbounded reads: an empty granule is not decoded.
        if (h.granule_bytes == 0) granule = 0;
        // The PCM part is the sub-stream's channels, not the header's flag.
        if (h.granule_offset + h.granule_bytes + 2 * h.pcm_samples * channels > length) h.pcm_samples = 0;
    }
    // A packet reaching past the segment's coded bytes is not decoded.
    if (bounded && (length > u32(bytes_left) || (framing == 0 && bytes_left < 1))) {
        granule = 0;
        h.pcm_samples = 0;
        length = bytes_left > 0 ? u32(bytes_left) : 1;
    }

    store32(dec + layer3::kEngine, load32(inst + kInstanceEngine));
    if (granule) {
        store32(dec + layer3::kReaderNext, granule);
        store32(dec + layer3::kReaderStart, granule);
        store32(dec + layer3::kFramePointer, granule);
        store32(dec + layer3::kBitBuffer, 0);
        store32(dec + layer3::kBitCount, 0);
    }
    if (ref<u8>(inst + kDecodersToReset) > 0) {
        ref<u16>(dec + layer3::kSamplesPerFrame) = kGranuleSamples;
        ref<u8>(dec + layer3::kHistoryResets) = ref<u8>(dec + layer3::kChannels);
        ref<u8>(dec + layer3::kRingPosition) = 1;
        ref<u8>(dec + layer3::kRingPosition + 1) = 1;
        store32(dec + layer3::kBitBuffer, 0);
        store32(dec + layer3::kBitCount, 0);
        std::memset(ptr<void>(dec + layer3::kGranuleInfo), 0, layer3::kReaderNext - layer3::kGranuleInfo);
        ref<u8>(inst + kDecodersToReset)--;
    }
    u32 granule_bytes = 0;
    if (granule) {
        layer3::set_granule_limit(granule_limit);
        granule_bytes = lo32(f_002d8774(dec, r2, 0, 0, sp));
        layer3::set_granule_limit(0);
    } else {
        for (u32 c = 0; c < channels; c++) std::memset(out[c], 0, 4 * kGranuleSamples);
    }

    // Samples produced and dropped from the front.
    u32 drop = 0, zeroed = 0;
    const u32 p = h.pcm_position, c = h.pcm_samples;
    if (framing == 0) {
        produced = kGranuleSamples;
        const s32 priming = s32(load32(inst + kPrimingLeft));
        if (priming > 0) {
            drop = u32(priming) < kGranuleSamples ? u32(priming) : kGranuleSamples;
            dropped_priming = drop;
            produced -= drop;
        }
    } else {
        switch (h.type) {
            case 0:
                drop = p < kGranuleSamples ? p : kGranuleSamples;
                dropped_priming = drop;
                produced = granule ? kGranuleSamples - drop : c;
                break;
            case 1:
                produced = granule ? kGranuleSamples : c;
                break;
            case 2:
                zeroed = p;
                produced = granule ? kGranuleSamples : 2 * c;
                break;
            default:
                produced = kGranuleSamples;
                break;
        }
    }
    const s32 start_left = s32(load32(inst + kStartLeft));
    if (start_left > 0) {
        if (u32(start_left) >= produced) {
            dropped_start = produced;
            drop += produced;
            produced = 0;
        } else {
            dropped_start = u32(start_left);
            produced -= u32(start_left);
            drop += u32(start_left);
        }
    }
    if (drop > kGranuleSamples) drop = kGranuleSamples;
    if (produced > kGranuleSamples - drop) produced = kGranuleSamples - drop;

    // PCM part, kept inside the 576-sample buffer.
    auto patch = [&](const u8* src, u32 at, u32 count, bool interleaved) {
        for (u32 ch = 0; ch < channels; ch++)
            for (u32 i = 0; i < count; i++) {
                if (at + i >= kGranuleSamples) break;
                const u32 k = interleaved ? i * channels + ch : ch * count + i;
                out[ch][at + i] = float(s16(be16(src + 2 * k))) * kPatchScale;
            }
    };
    if (framing == 0) {
        length = 1 + granule_bytes;
        if (ref<u8>(packet) == kPatchFlag) {
            const u8* q = ptr<u8>(packet + length);
            const bool fits = !bounded || length + 8 <= u32(bytes_left);
            const u32 count = fits ? be32(q) : 0, at = fits ? be32(q + 4) : 0;
            length += 8;
            // The patch's samples must lie inside the coded bytes when their number is known.
            const u64 patch_bytes = u64(count) * 2 * channels;
            if (bounded && length + patch_bytes > u32(bytes_left)) {
                length = u32(bytes_left);
            } else {
                if (u64(dropped_priming) + at < kGranuleSamples)
                    patch(q + 8, dropped_priming + at, count < kGranuleSamples ? count : kGranuleSamples,
                          false);
                length += u32(patch_bytes < 0x10000000u ? patch_bytes : 0x10000000u);
            }
        }
    } else if (c > 0) {
        patch(ptr<u8>(packet + h.granule_bytes + 6), p, c, true);
    }

    if (drop && produced)
        for (u32 ch = 0; ch < channels; ch++) std::memmove(out[ch], out[ch] + drop, 4 * produced);
    if (zeroed > drop) {
        const u32 n = zeroed - drop < kGranuleSamples ? zeroed - drop : kGranuleSamples;
        for (u32 ch = 0; ch < channels; ch++) std::memset(out[ch], 0, 4 * n);
    }
    return ret(length);
}

// Packet seek to the start position at +80.
GUEST_FN(f_002e3eac) {
    const u32 inst = r0;
    const s32 s = s32(load32(inst + kStartLeft));
    if (s <= 0) return ret(r0);
    const u32 framing = ref<u8>(inst + kFraming);
    const bool first = ref<u8>(inst + kFirstGroup) != 0;
    if (!first || s > 46 || framing == 1)
        store32(inst + kPrimingLeft, 0);
    else
        store32(inst + kPrimingLeft, load32(inst + kPrimingLeft) - kGranuleSamples);
    u32 n, skipped;
    if (framing == 1 || !first) {
        n = u32(s) / kGranuleSamples;
        skipped = kGranuleSamples * n;
    } else {
        n = (u32(s) + kPriming) / kGranuleSamples;
        skipped = n >= 2 ? kGranuleSamples * n - kPriming : 0;
    }
    store32(inst + kStartLeft, u32(s) - skipped);

    const auto& seg = segment(inst, ref<u8>(inst + kCurrentSegment));
    const u32 base = hold_view(seg.view, sp);
    const u32 entries = framing == 0 ? n : (n ? (n - 1) / 10 : 0);
    u32 distance = 0;
    for (u32 k = 0; k < entries; k++) distance += be16(ptr<u8>(base + seg.seek_table + 2 * k));
    if (framing != 0) {
        const u32 groups = n - 10 * entries;
        const u32 streams = ref<u8>(inst + kSubStreams);
        const u32 data = hold_view(load32(inst + kView), sp) + load32(inst + kPosition);
        const s32 bytes = s32(load32(inst + kBytesLeft));
        for (u32 g = 0; g < groups; g++)
            for (u32 k = 0; k < streams; k++) {
                // Stop at the end of the coded bytes when it is known.
                if (bytes >= 0 && distance + 2 > u32(bytes)) break;
                const u32 len = be16(ptr<u8>(data + distance)) & 0xFFF;
                distance += len ? len : 2;
            }
        release_view(load32(inst + kView), sp);
    }
    release_view(seg.view, sp);
    // A seek past the end of known coded bytes stops at their end (the bytes left would turn
    // negative, which reads as "unknown").
    const s32 left = s32(load32(inst + kBytesLeft));
    if (left >= 0 && distance > u32(left)) distance = u32(left);
    store32(inst + kPosition, load32(inst + kPosition) + distance);
    if (left >= 0) store32(inst + kBytesLeft, u32(left) - distance);
    return ret(r0);
}

// Packet stream decoder, process: r0 instance, r1 output block (at least 576 frames). Returns
// the samples produced.
GUEST_FN(f_002e422c) {
    const u32 inst = r0;
    if (s32(load32(inst + kSamplesLeft)) <= 0) {
        const auto& seg = take_segment(inst);
        if ((seg.continuity & 0xFF) == 0) {
            ref<u8>(inst + kFirstGroup) = 1;
            ref<u8>(inst + kDecodersToReset) = ref<u8>(inst + kSubStreams);
            f_002a7d68(inst, 0, 0, 0, sp);
        }
        store32(inst + kView, seg.view);
        store32(inst + kPosition, seg.data);
        store32(inst + kBytesLeft, s32(seg.bytes) > 0 ? seg.bytes : u32(-1));
        store32(inst + kWord72, 0);
        store32(inst + kStartLeft, seg.start);
        store32(inst + kSamplesLeft, seg.end - seg.start);
        if (s32(seg.start) > 0) f_002e3eac(inst, 0, 0, 0, sp);
    }
    const u32 view = load32(inst + kView);
    const u32 base = hold_view(view, sp);
    const u32 streams = ref<u8>(inst + kSubStreams);
    const u32 channels = ref<u8>(inst + kChannels);
    u32 produced = 0, dropped_priming = 0, dropped_start = 0;
    for (u32 pass = 0; pass < kMaxEmptyPasses; pass++) {
        const s32 bytes_before = s32(load32(inst + kBytesLeft));
        if (bytes_before == 0) break;
        produced = 0;
        for (u32 k = 0; k < streams; k++) {
            const u32 n = k == channels / 2 ? 1 : 2;
            u32 outs[2] = {gaddr(channel_of(r1, 2 * k)), n == 2 ? gaddr(channel_of(r1, 2 * k + 1)) : 0};
            const u32 dec = load32(inst + kDecoders) + kDecoderSize * k;
            const u32 len = lo32(f_002dc2f4(
                inst, base + load32(inst + kPosition), gaddr(outs), dec,
                StackArgs(sp, {gaddr(&produced), gaddr(&dropped_priming), gaddr(&dropped_start), n}).sp));
            store32(inst + kPosition, load32(inst + kPosition) + len);
            const s32 left = s32(load32(inst + kBytesLeft));
            if (left >= 0) store32(inst + kBytesLeft, u32(left > s32(len) ? left - s32(len) : 0));
        }
        ref<u8>(inst + kFirstGroup) = 0;
        if (s32(load32(inst + kPrimingLeft)) > 0)
            store32(inst + kPrimingLeft, load32(inst + kPrimingLeft) - dropped_priming);
        if (s32(load32(inst + kStartLeft)) > 0)
            store32(inst + kStartLeft, load32(inst + kStartLeft) - dropped_start);
        if (produced) break;
    }
    release_view(view, sp);
    const s32 left = s32(load32(inst + kSamplesLeft));
    const u32 result = left >= 0 && produced > u32(left) ? u32(left) : produced;
    if (left >= 0) store32(inst + kSamplesLeft, u32(left) - result);
    return ret(result);
}

namespace {

// Word written at +4 of the splitter's format record (the sample format of decoded frames).
constexpr u32 kSplitterFormatWord = 1;

struct FrameInfo {
    u32 bitrate, version, length, samples, rate, channels, crc;
};

}  // namespace

// MPEG frame splitter: r0 state (+0 the format-reported flag), r1 data, r2 length, r3 where the
// start of the frames goes; stack: byte total, sample total, first-report flag byte, format
// record (rate as float, format word, channels, -1).
GUEST_FN(f_002b3e6c) {
    const u32 data = r1, length = r2;
    u32& bytes = ref<u32>(stack_arg(sp, 0));
    u32& samples = ref<u32>(stack_arg(sp, 1));
    u8& first = ref<u8>(stack_arg(sp, 2));
    const u32 format = stack_arg(sp, 3);
    store32(r3, 0);
    bytes = samples = 0;
    if (length < 4) return ret(0);
    u32 pos = 0, found = 0;
    FrameInfo first_info = {};
    while (pos + 4 <= length) {
        const u32 h = be32(ptr<u8>(data + pos));
        if ((h >> 21) != 0x7FF) break;
        FrameInfo info = {};
        const u32 n = lo32(f_002b256c(h, gaddr(&info), 0, 0, sp));
        if (n == 0 || n > length - pos) break;
        if (found++ == 0) first_info = info;
        bytes += n;
        samples += info.samples;
        pos += n;
    }
    if (found) {
        store32(r3, data);
        if (load32(r0) == 0) {
            store32(r0, 1);
            first = 1;
        } else {
            first = 0;
        }
        if (load32(format + 4) == 0) {
            ref<float>(format) = float(first_info.rate);
            store32(format + 4, kSplitterFormatWord);
            store32(format + 8, first_info.channels);
            store32(format + 12, u32(-1));
        }
    }
    if (bytes < length) store32(r0, 0);
    return ret(0);
}
