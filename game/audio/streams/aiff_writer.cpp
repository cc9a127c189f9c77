// Finishing an AIFF capture: the capture writer's close rewrites the file's 82-byte header in
// place as a complete AIFF file (FORM, COMM, INST, SSND; big-endian), closes the stream and
// removes the instance's callback registration; its destroy callback closes and frees the
// sample buffer.
#include <cstdio>

#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

namespace {

// AiffCaptureWriter fields.
constexpr u32 kEngine = 12;
constexpr u32 kWord32 = 32;
constexpr u32 kChannels = 49;
constexpr u32 kByte51 = 51;
constexpr u32 kRegistration = 52;
constexpr u32 kRegistrationWord68 = 68;
constexpr u32 kRegistrationList = 76;
constexpr u32 kStream = 80;
constexpr u32 kBuffer = 84;
constexpr u32 kFrames = 88;
constexpr u32 kRate = 92;
constexpr u32 kRegistered = 97;

// The engine's first callback list.
constexpr u32 kEngineCallbackListA = 148;
constexpr u32 kNotRegistered = 3;

// Writes `width` bytes of `value` big-endian at p.
void put_be(u8* p, u32 value, u32 width) { f_002a7268(gaddr(p), gaddr(&value), width, 0, 0); }

void put_id(u8* p, const char* id) {
    for (int k = 0; k < 4; k++) p[k] = u8(id[k]);
}

// 80-bit extended form of a whole rate: exponent 16383 + e with e the highest set bit, the
// mantissa's top bit set; 0 and 1 take the exponent of 1.
void put_extended_rate(u8* p, u32 rate) {
    u32 exponent = 0x3FFF, mantissa = rate << 31;
    if (rate >= 2) {
        u32 e = 31;
        while (!(rate >> e)) e--;
        exponent = 16383 + e;
        mantissa = rate << (31 - e);
    }
    put_be(p, exponent, 2);
    put_be(p + 2, mantissa, 4);
    put_be(p + 6, 0, 4);
}

// Rewrites the header of the capture file; false when the stream reports a failure.
bool write_header(u32 stream, u32 channels, u32 frames, u32 rate, u32 sp) {
    const u32 data = frames * 2 * channels;
    u8 h[82] = {};
    put_id(h, "FORM");
    put_be(h + 4, data + 74, 4);
    put_id(h + 8, "AIFF");
    put_id(h + 12, "COMM");
    put_be(h + 16, 18, 4);
    put_be(h + 20, channels, 2);
    put_be(h + 22, frames, 4);
    put_be(h + 26, 16, 2);
    put_extended_rate(h + 28, rate);
    put_id(h + 38, "INST");
    put_be(h + 42, 20, 4);
    const u8 inst[6] = {60, 0, 0, 127, 0, 127};  // base note, detune, notes and velocities
    for (int k = 0; k < 6; k++) h[46 + k] = inst[k];
    put_id(h + 66, "SSND");
    put_be(h + 70, data + 8, 4);
    // Written piece by piece: container header, form type, common header and body, instrument
    // header and body, sound data header, offset and block size.
    const u32 pieces[][2] = {{0, 8}, {8, 4}, {12, 8}, {20, 18}, {38, 8}, {46, 20}, {66, 8}, {74, 8}};
    // Without the seek the header would land after the samples: write nothing then.
    if (s32(lo32(imp_fseek(stream, 0, SEEK_SET, 0, sp))) != 0) return false;
    bool ok = true;
    for (const auto& piece : pieces)
        ok = lo32(imp_fwrite(gaddr(h + piece[0]), 1, piece[1], stream, sp)) == piece[1] && ok;
    return ok;
}

}  // namespace

// Capture close, an engine command handler: r0 = {handler, capture instance}; returns 8.
GUEST_FN(f_002d3928) {
    const u32 inst = load32(r0 + 4);
    const u32 stream = load32(inst + kStream);
    if (stream == 0) return ret(8);
    const bool header_ok =
        write_header(stream, ref<u8>(inst + kChannels), load32(inst + kFrames), load32(inst + kRate), sp);
    const bool close_ok = s32(lo32(imp_fclose(stream, 0, 0, 0, sp))) == 0;
    store32(inst + kStream, 0);
    // The command has no result to carry a failure: say it, so that a truncated capture file is
    // not taken for a good one.
    if (!header_ok || !close_ok)
        std::fprintf(stderr, "[AIFF_CAPTURE] the capture file could not be completed (%s)\n",
                     header_ok ? "close failed" : "header write failed");
    if (ref<u8>(inst + kRegistered)) {
        store32(inst + kWord32, 0);
        ref<u8>(inst + kByte51) = 0;
        f_002d4674(load32(inst + kEngine) + kEngineCallbackListA, inst + kRegistration, 0, 0, sp);
        ref<u8>(inst + kRegistered) = 0;
        ref<u8>(inst + kRegistrationList) = kNotRegistered;
        store32(inst + kRegistrationWord68, 0);
    }
    return ret(8);
}

// Destroy callback of the capture instance: closes an open capture, then frees the buffer.
GUEST_FN(f_002d3df0) {
    const u32 record[2] = {0, r0};
    f_002d3928(gaddr(record), 0, 0, 0, sp);
    const u32 buffer = load32(r0 + kBuffer);
    if (buffer) gallocator_free(load32(load32(r0 + kEngine) + 28), buffer, 0, sp);
    return ret(r0);
}
