// Stateless stream probes: the Layer III header parser, the MPEG audio and container probes,
// the packet length prefix and the search for the frame boundary belonging to a byte offset.
#include "guest.h"
#include "protos.h"

namespace {

// Sampling rates (Hz) at 30 + rate index; Layer III bitrates (kbit/s) of MPEG-2 and 2.5 at
// 34 + index and of MPEG-1 at 49 + index.
constexpr u16 kRates[64] = {
    0,  0,   0,   0,   0,   0, 0,  0,  0,     0,     0,     0,  0,  0,   0,   0,   0,   0,   0,   0,   0,  0,
    0,  0,   0,   0,   0,   0, 0,  0,  44100, 48000, 32000, 0,  0,  8,   16,  24,  32,  40,  48,  56,  64, 80,
    96, 112, 128, 144, 160, 0, 32, 40, 48,    56,    64,    80, 96, 112, 128, 160, 192, 224, 256, 320,
};

// Top three bytes: the tag that opens an MPEG audio file ("ID3").
constexpr u32 kStreamMarker = 0x49443300;
// The container's signature words at offsets 0 and 8 ("FORM", "AIFF").
constexpr u32 kContainerWord0 = 0x464F524D;
constexpr u32 kContainerWord8 = 0x41494646;

constexpr u32 kSync = 0xFFE00000;

u32 be32(u32 a) {
    u32 v = 0;
    f_002a7268(gaddr(&v), a, 4, 0, 0);
    return v;
}

bool synced(u32 h) { return (h & kSync) == kSync; }

u32 frame_length(u32 h) { return lo32(f_002b256c(h, 0, 0, 0, 0)); }

struct FrameInfo {
    u32 bitrate, version, length, samples, rate, channels, crc;
};
static_assert(sizeof(FrameInfo) == 28);

}  // namespace

// Layer III header h (r0) into the frame information record r1 (or 0): the frame length in
// bytes, or 0 for a header that is not acceptable.
GUEST_FN(f_002b256c) {
    const u32 h = r0;
    const u32 version = (h >> 19) & 3, layer = (h >> 17) & 3, b = (h >> 12) & 15, s = (h >> 10) & 3;
    if (layer != 1 || b == 0 || b == 15 || version == 1 || s == 3) return ret(0);
    u32 rate = kRates[30 + s];
    const u32 bitrate = version == 3 ? kRates[49 + b] : kRates[34 + b];
    u32 length, samples;
    if (version == 3) {
        length = 144000 * bitrate / rate;
        samples = 1152;
    } else {
        rate >>= version == 2 ? 1 : 2;
        length = 144000 * bitrate / rate / 2;
        samples = 576;
    }
    length += (h >> 9) & 1;
    if (r1) {
        auto& info = ref<FrameInfo>(r1);
        info = {bitrate,
                version,
                length,
                samples,
                rate,
                ((h >> 6) & 3) == 3 ? 1u : 2u,
                ((h >> 16) & 1) ? 0u : 1u};
    }
    return ret(length);
}

// MPEG audio probe over r1 bytes at r0: 0 recognised, -1 undecided, -2 not this format.
GUEST_FN(f_002b26b8) {
    const u32 data = r0, size = r1;
    if (size <= 4) return ret(u32(-1));
    const u32 window = size < 4096 ? size : 4096;
    const u32 last = window - 4;  // the last position whose four bytes are inside
    auto header_at = [&](u32 pos) -> u32 {
        if (pos > last) return 0;
        const u32 h = be32(data + pos);
        return synced(h) ? frame_length(h) : 0;
    };
    for (u32 pos = 0; pos <= last; pos++) {
        if ((be32(data + pos) & 0xFFFFFF00u) == kStreamMarker) return ret(0);
        const u32 l1 = header_at(pos);
        if (!l1) continue;
        const u32 l2 = header_at(pos + l1);
        if (!l2) continue;
        if (header_at(pos + l1 + l2)) return ret(0);
    }
    return ret(window == 4096 ? u32(-2) : u32(-1));
}

// Container probe over r1 bytes at r0: 0 recognised, -1 too short, -2 not this format.
GUEST_FN(f_002b24f8) {
    if (r1 < 12) return ret(u32(-1));
    return ret(be32(r0) == kContainerWord0 && be32(r0 + 8) == kContainerWord8 ? 0 : u32(-2));
}

// Packet length prefix of r1 bytes at r0; the length goes through the third stacked word.
GUEST_FN(f_002b18a4) {
    if (r1 < 8) return ret(0);
    const u32 w = be32(r0), length = w & 0x7FFFFFFF;
    if (r1 < length) return ret(0);
    store32(stack_arg(sp, 2), length);
    return ret(w >> 31 ? 2 : 1);
}

// Frame boundary for target offset r3 in r2 bytes at r1; stored through the first stacked word.
GUEST_FN(f_002b2850) {
    const u32 b = r1, c = r2, d = r3;
    if (c <= 4) return ret(0);
    auto header_len = [&](u32 at) -> u32 {
        if (at + 4 > b + c) return 0;
        const u32 h = be32(at);
        return synced(h) ? frame_length(h) : 0;
    };
    u32 h = b;
    if (header_len(b)) {
        const u32 limit = b + (d < c - 3 ? d : c - 3);
        while (true) {
            const u32 s = h + header_len(h);
            if (s <= limit) {
                if (!header_len(s)) break;
                h = s;
                if (s == limit) break;
            } else {
                if (s == b + c) h = s;
                break;
            }
        }
    }
    const u32 lead = h - b;
    u32 extra = 0;
    if (c > 1442) {
        const u32 bound = b + (2 * d < c - 1443 ? 2 * d : c - 1443);
        u32 m = h;
        for (; m < bound; m++) {
            const u32 l = header_len(m);
            if (!l) continue;
            if (m + l < b + c - 3 && header_len(m + l)) break;
        }
        extra = m > h ? m - h : 0;
    }
    store32(stack_arg(sp, 0), lead + extra);
    return ret(lead + extra ? 1 : 0);
}
