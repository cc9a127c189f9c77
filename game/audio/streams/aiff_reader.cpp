// The AIFF reader of the audio engine: the 80-bit extended to double conversion, the header
// parser that finds the format and the first sample frame within the first 4096 bytes, and the
// two read steps that parse the header and then hand out whole frames.
#include <cfloat>
#include <cmath>

#include "guest.h"
#include "protos.h"

namespace {

// Literals of the reader: chunk identifiers as big-endian words, the highest accepted rate, the
// rate reported for a refused header and the sample format codes by width (the engine's
// big-endian 24-bit, signed 8-bit and big-endian 16-bit PCM decoders).
constexpr u32 kFormId = 0x464F524D;  // "FORM"
constexpr u32 kCommId = 0x434F4D4D;  // "COMM"
constexpr u32 kSsndId = 0x53534E44;  // "SSND"
constexpr float kMaxRate = 192000.0f;
constexpr float kRefusedRate = 0.0f;
constexpr u32 kFormat24 = 0;
constexpr u32 kFormat8 = 3;
constexpr u32 kFormat16 = 4;

constexpr s32 kHeaderLimit = 4096;

struct AiffReader {
    u32 frames_left;
    u8 state;  // 0 header not parsed, 1 handing out frames, 2 finished or refused
    u8 channels;
    u8 bits;
    u8 first_done;
};
static_assert(sizeof(AiffReader) == 8);

struct AiffFormat {
    float rate;
    u32 format;
    u32 channels;
    s32 frames;
};

u32 be32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }
u16 be16(const u8* p) { return u16((p[0] << 8) | p[1]); }

double extended_to_double(const u8* p) {
    const s32 exponent = ((p[0] & 0x7F) << 8) | p[1];
    const u32 hi = be32(p + 2), lo = be32(p + 6);
    double d;
    if (exponent == 0 && hi == 0 && lo == 0) {
        d = 0.0;
    } else if (exponent == 0x7FFF) {
        d = DBL_MAX;
    } else {
        const double two31 = 2147483648.0;
        const double upper = double(s32(hi - 0x80000000u)) + two31;
        const double lower = double(s32(lo - 0x80000000u)) + two31;
        d = std::ldexp(upper, exponent - 16414) + std::ldexp(lower, exponent - 16446);
    }
    return (p[0] & 0x80) ? -d : d;
}

struct Header {
    float rate = 0;
    u32 frames = 0, channels = 0, bits = 0;
};

// Header parse over n bytes: the first frame's offset, 0 when more bytes are needed, -1 when
// refused. `out` is written only from a complete, valid common chunk.
s32 parse_header(const u8* p, u32 n, Header* out) {
    if (n < 8) return 0;
    const s64 size = n;
    s64 s = 0;
    bool have_frames = false;
    while (size - s >= 8) {
        const u32 id = be32(p + s);
        const u32 chunk = be32(p + s + 4);
        if (id == kFormId) {
            if (size - s < 12) return 0;
            if (s > 4084) return -1;
            s += 12;
        } else if (id == kCommId) {
            if (size - s < 26) return 0;
            const u32 channels = be16(p + s + 8);
            const u32 frames = be32(p + s + 10);
            const u32 bits = be16(p + s + 14);
            const double rate = extended_to_double(p + s + 16);
            // A rate beyond float's range is refused before it is narrowed.
            if (!(std::fabs(rate) <= double(FLT_MAX))) return -1;
            const float rate_f = float(rate);
            if (!(rate_f > 0.0f) || rate_f > kMaxRate) return -1;
            if (bits < 1 || bits > 32 || channels < 1 || channels > 64) return -1;
            out->rate = rate_f;
            out->frames = frames;
            out->channels = channels;
            out->bits = bits;
            have_frames = frames != 0;
            s += 26;
            if (s > kHeaderLimit) return -1;
        } else if (id == kSsndId) {
            if (size - s < 16) return 0;
            const u32 offset = be32(p + s + 8);
            if (offset > u32(kHeaderLimit)) return -1;
            const s64 start = s + 16 + offset;
            if (start > size) return 0;
            return have_frames ? s32(start) : -1;
        } else {
            if (chunk > u32(kHeaderLimit)) return -1;
            s += 8 + chunk;
            if (s > kHeaderLimit) return -1;
        }
    }
    return 0;
}

u32 format_code(u32 bits) { return bits == 16 ? kFormat16 : bits == 24 ? kFormat24 : kFormat8; }

}  // namespace

// 80-bit IEEE extended (big-endian bytes at r0) to double.
GUEST_FN(f_002b4df0) { return retd(extended_to_double(ptr<u8>(r0))); }

// Header parse: r0 bytes, r1 count; r2 rate (float), r3 frames; stack: channels, bits. Null
// outputs are skipped.
GUEST_FN(f_002b4f08) {
    Header h;
    const s32 result = parse_header(ptr<u8>(r0), r1, &h);
    if (h.channels != 0) {
        if (r2) ref<float>(r2) = h.rate;
        if (r3) ref<u32>(r3) = h.frames;
        if (stack_arg(sp, 0)) ref<u32>(stack_arg(sp, 0)) = h.channels;
        if (stack_arg(sp, 1)) ref<u32>(stack_arg(sp, 1)) = h.bits;
    }
    return ret(u32(result));
}

// Delivering read step: r0 reader, r1 block, r2 length, r3 frames pointer out; stack: byte
// count out, frame count out, first-block flag, format record.
GUEST_FN(f_002b5174) {
    auto& rd = ref<AiffReader>(r0);
    const u32 out_bytes = stack_arg(sp, 0), out_frames = stack_arg(sp, 1), out_first = stack_arg(sp, 2);
    auto& fmt = ref<AiffFormat>(stack_arg(sp, 3));
    auto clear = [&] {
        store32(r3, 0);
        store32(out_bytes, 0);
        store32(out_frames, 0);
        ref<u8>(out_first) = 0;
    };
    if (rd.state == 0) {
        Header h;
        const s32 result = parse_header(ptr<u8>(r1), r2, &h);
        if (result > 0 && u32(result) == r2 && (h.bits == 8 || h.bits == 16 || h.bits == 24)) {
            rd.state = 1;
            rd.frames_left = h.frames;
            rd.channels = u8(h.channels);
            rd.bits = u8(h.bits);
            fmt = {h.rate, format_code(h.bits), h.channels, s32(h.frames)};
            return ret(1);
        }
        rd.state = 2;
        fmt = {kRefusedRate, 0, 0, -1};
        clear();
        return ret(0);
    }
    if (rd.state == 1) {
        const u32 frame_bytes = u32(rd.channels) * (rd.bits / 8);
        u32 frames = frame_bytes ? r2 / frame_bytes : 0;
        if (frames > rd.frames_left) frames = rd.frames_left;
        if (frames > 0) {
            ref<u8>(out_first) = rd.first_done ? 0 : 1;
            rd.first_done = 1;
            store32(r3, r1);
            store32(out_bytes, frames * frame_bytes);
            store32(out_frames, frames);
            rd.frames_left -= frames;
        } else {
            clear();
        }
        if (rd.frames_left == 0) rd.state = 2;
        return ret(0);
    }
    clear();
    return ret(0);
}

// Consuming read step: r0 reader, r1 block, r2 bytes available, r3 bytes wanted; stack: bytes
// consumed out. 0 need more, 1 consumed with more to come, 2 finished or refused.
GUEST_FN(f_002b5334) {
    auto& rd = ref<AiffReader>(r0);
    u32& consumed = ref<u32>(stack_arg(sp, 0));
    if (rd.state == 0) {
        Header h;
        const s32 result = parse_header(ptr<u8>(r1), r2, &h);
        if (result == 0) return ret(0);
        if (result < 0) {
            rd.state = 2;
            consumed = r2;
            return ret(2);
        }
        rd.state = 1;
        rd.frames_left = h.frames;
        rd.channels = u8(h.channels);
        rd.bits = u8(h.bits);
        consumed = u32(result);
        if (h.bits == 8 || h.bits == 16 || h.bits == 24) return ret(1);
        rd.state = 2;
        return ret(2);
    }
    if (rd.state == 1) {
        const u32 frame_bytes = u32(rd.channels) * (rd.bits / 8);
        u32 frames = frame_bytes ? (r2 < r3 ? r2 : r3) / frame_bytes : 0;
        if (frames > rd.frames_left) frames = rd.frames_left;
        if (frames == 0) return ret(0);
        consumed = frames * frame_bytes;
        rd.frames_left -= frames;
        if (rd.frames_left == 0) {
            rd.state = 2;
            return ret(2);
        }
        return ret(1);
    }
    consumed = r2;
    return ret(2);
}
