// Start-up of the audio library's static state record: the processor-capability probe, the
// wait limits, the job-thread attribute records and the table of double constants.
#include <cstring>

#include "game/audio/engine/engine.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

namespace {

// The system text file the probe reads, the key it looks for and the token it compares.
const char kProbePath[] = "/proc/cpuinfo";
const char kProbeMode[] = "r";
const char kProbeKey[] = "Features";
const char kProbeKeySeparators[] = ":";
const char kProbeTokenSeparators[] = " \t\n";
const char kProbeExpected[] = "vfpv4";

// Table of double constants: ten doubles made exactly from the float and integer words at +0x10.
struct ConstantTable {
    u8 bytes[0x510];
};
ConstantTable g_constant_table;
constexpr u32 kConstantTargets[10] = {0x88, 0xB0, 0xD8, 0x1F0, 0x218, 0x240, 0x268, 0x498, 0x4C0, 0x4E8};
// Source words at +0x10..+0x34: the first six are floats, the last four unsigned integers.
constexpr float kConstantFloats[6] = {1.0f, 0.5f, 0.25f, 2.0f, 4.0f, 8.0f};
constexpr u32 kConstantIntegers[4] = {256, 512, 1024, 32768};
// The 64-bit value copied into the record's +96/+100.
constexpr u32 kRecordSixtyFour[2] = {0, 0};

constexpr u32 kBridgeWaitLimit = 88;
constexpr u32 kJobAttributes[4] = {200, 136, 168, 104};

}  // namespace

// The capability probe: reads the first 1024 bytes of the system file and compares the token
// after the key. The outcome sets no capability. Answers 0.
GUEST_FN(f_002b9848) {
    const u32 file = lo32(imp_fopen(gaddr(kProbePath), gaddr(kProbeMode), 0, 0, sp));
    if (file == 0) return ret(0);
    char text[1025];
    const u32 got = lo32(imp_fread(gaddr(text), 1, 1024, file, sp));
    imp_fclose(file, 0, 0, 0, sp);
    text[got <= 1024 ? got : 0] = 0;
    if (lo32(imp_strstr(gaddr(text), gaddr(kProbeKey), 0, 0, sp)) == 0) return ret(0);
    imp_strtok(gaddr(text), gaddr(kProbeKeySeparators), 0, 0, sp);
    const u32 token = lo32(imp_strtok(0, gaddr(kProbeTokenSeparators), 0, 0, sp));
    if (token != 0) imp_strcmp(token, gaddr(kProbeExpected), 0, 0, sp);  // result unused
    return ret(0);
}

// Constructs the capability record r0: clears its four bytes and runs the probe.
GUEST_FN(f_002b9940) {
    std::memset(ptr<void>(r0), 0, 4);
    f_002b9848(0, 0, 0, 0, sp);
    return ret(r0);
}

// Static initialiser of the audio state record.
GUEST_FN(f_002b9c98) {
    const u32 b = gaddr(&g_audio_track_bridge);
    f_002b9940(b, 0, 0, 0, sp);
    store32(b + kBridgeWaitLimit, 0x7FFFFFFF);
    store32(b + kBridgeWaitLimit + 4, 0x7FFFFFFF);
    std::memset(ptr<void>(b + 232), 0, 16);
    store32(b + 48, 0);
    for (u32 at : kJobAttributes) f_003a6d38(b + at, 0, 0, 0, sp);
    store32(b + 276, 0);
    u8* t = g_constant_table.bytes;
    std::memcpy(t + 0x10, kConstantFloats, sizeof kConstantFloats);
    std::memcpy(t + 0x10 + sizeof kConstantFloats, kConstantIntegers, sizeof kConstantIntegers);
    for (u32 k = 0; k < 10; k++) {
        double v;
        if (k < 6) {
            float f;
            std::memcpy(&f, t + 0x10 + 4 * k, 4);
            v = f;
        } else {
            u32 w;
            std::memcpy(&w, t + 0x10 + 4 * k, 4);
            v = w;
        }
        std::memcpy(t + kConstantTargets[k], &v, 8);
    }
    store32(b + 96, kRecordSixtyFour[0]);
    store32(b + 100, kRecordSixtyFour[1]);
    store32(b + 76, 192);
    store32(b + 84, 0);
    return ret(0);
}
GUEST_INIT(f_002b9c98);
