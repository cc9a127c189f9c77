// Delay storage of the modulated multi-voice delay processors: (re)allocation of the line in
// whole blocks and the re-allocation operations of the three variants, which also report the
// new line length as the instance's share of its graph's tail.
#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

const char kDelayLineTag[] = "AudioModDelay";
constexpr float kNeedBias = 0.0f;       // added to the frames asked for before rounding
constexpr float kVariantABase = 0.01f;  // variant A's fixed base delay, seconds

// ModulatedDelayState fields.
constexpr u32 kLineBuffer = 224;
constexpr u32 kLineLength = 244;
constexpr u32 kLineBytes = 248;
constexpr u32 kLineChannels = 256;

// Float to unsigned 32-bit by truncation: NaN and values not above 0 give 0, saturating.
u32 to_u32(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

struct Variant {
    u32 state, run_state, rate, capacity, length;
};
constexpr Variant kA = {72, 340, 404, 416, 420};
constexpr Variant kB = {80, 348, 412, 428, 432};
constexpr Variant kC = {88, 356, 616, 640, 644};

uint64_t reallocate(u32 inst, const Variant& v, u32 sp) {
    if (load32(inst + v.run_state) != 0) return ret(0);
    const float fs = ref<float>(inst + v.rate);
    u32 x, y;
    if (&v == &kA) {
        x = to_u32(kVariantABase * fs);
        y = to_u32(fs * ref<float>(inst + 408));
    } else if (&v == &kB) {
        x = to_u32(ref<float>(inst + 416) * fs);
        y = to_u32(fs * ref<float>(inst + 420));
    } else {
        const float wc = ref<float>(inst + 632);
        x = to_u32(ref<float>(inst + 620) * wc * fs);
        y = to_u32(fs * ref<float>(inst + 624) * wc);
    }
    const u32 need = x + 2 * y + 1;
    const u32 length = lo32(f_002b46c0(inst + v.state, need, load32(inst + kInstEngine), 0, sp));
    store32(inst + v.capacity, need);
    store32(inst + v.length, length);
    // The tail share is kept in frames, the unit in which the renderer counts the played length.
    const float tail = float(length);
    const u32 graph = load32(inst + kInstGraph);
    if (graph) ref<float>(graph + kGraphTail) += tail - ref<float>(inst + kInstTailShare);
    ref<float>(inst + kInstTailShare) = tail;
    store32(inst + v.run_state, 1);
    return ret(0);
}

}  // namespace

// Allocates the delay line of state r0 for at least r1 frames from engine r2's allocator;
// answers the line length in frames, 0 when the storage cannot be allocated.
GUEST_FN(f_002b46c0) {
    const u32 s = r0, engine = r2;
    const u32 allocator = load32(engine + kEngAllocator);
    if (load32(s + kLineBuffer)) {
        gallocator_free(allocator, load32(s + kLineBuffer), 0, sp);
        store32(s + kLineBuffer, 0);
    }
    const u32 frames = to_u32(float(r1) + kNeedBias);
    const u32 length = (frames + 255) & ~255u;
    const u32 bytes = load32(s + kLineChannels) * 4 * length;
    const u32 buffer = gallocator_aligned(allocator, bytes, gaddr(kDelayLineTag), 0, 16, 0, sp);
    store32(s + kLineBuffer, buffer);
    if (buffer == 0) return ret(0);
    store32(s + kLineBytes, bytes);
    store32(s + kLineLength, length);
    std::memset(ptr<void>(buffer), 0, bytes);
    return ret(length);
}

// Re-allocation operations of variants A, B and C (instance r0).
GUEST_FN(f_002b4798) { return reallocate(r0, kA, sp); }
GUEST_FN(f_002b482c) { return reallocate(r0, kB, sp); }
GUEST_FN(f_002b48bc) { return reallocate(r0, kC, sp); }
