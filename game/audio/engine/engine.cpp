// The AudioEngine object: creation with its locks, command buffer, active array and service
// table; output rate selection; the engine lock; aligned allocation through an Allocator; and
// the engine's shared list service.
#include "game/audio/engine/engine.h"

#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace audio {
const char kEngineTag[] = "AudioEngine";
}

namespace {

u32 bridge() { return gaddr(&g_audio_track_bridge); }

// Bridge fields of the output-rate table.
constexpr u32 kBridgeRequestedRate = 20;
constexpr u32 kBridgeRateCount = 57;
constexpr u32 kBridgeDeriveFlag = 58;
constexpr u32 kBridgeRate = 60;
constexpr u32 kBridgeRatesReady = 64;

struct EngineSharedList {
    u32 engine;
    u32 head;
    u32 largest20;
    u32 largest24;
    u32 word16;
};
static_assert(sizeof(EngineSharedList) == 20);

void construct_lock(u32 lock) {
    atomic_swap(0, lock);
    store32(lock + 4, 0);
    store32(lock + 8, 0);
    store32(lock + 12, 0);
    f_002941a8(lock, 0, 0, 0, 0);
}

}  // namespace

// Creates an engine over Allocator r0 with a command buffer of r1 bytes; 0 when any allocation
// fails (everything allocated so far is freed again).
GUEST_FN(f_002dce70) {
    const u32 allocator = r0, buffer_size = r1;
    const u32 e = gallocator_aligned(allocator, kEngineSize, gaddr(kEngineTag), 1, 128, 0, sp);
    if (e == 0) return ret(0);
    std::memset(ptr<void>(e + 8), 0, 20);
    std::memset(ptr<void>(e + kEngCallbackLists), 0, 64);
    store32(e + kEngRemovalNode, 0);
    ref<float>(e + kEngCallbackDuration) = kBlockDurationNumerator;
    g_audio_track_bridge.engine = e;
    store32(e + kEngAllocator, allocator);
    store32(e + 32, 0);
    store32(e + 36, 0);
    store32(e + kEngineCommandBase, 0);
    store32(e + kEngActive, 0);

    construct_lock(e + kEngLock);
    construct_lock(e + kEngUpdateLock);
    store32(e + kEngLockPtr, e + kEngLock);
    store32(e + kEngUpdateLockPtr, e + kEngUpdateLock);
    store32(e + 124, e + 384);
    store32(e + 128, e + 392);
    store32(e + 80, e + 400);
    store32(e + 84, e + 432);

    std::memset(ptr<void>(e + 339), 1, 7);
    ref<double>(e + kEngTime) = kInitialEngineTime;
    ref<float>(e + kEngTimingScale) = kTimingScale;
    ref<float>(e + kEngLoadLimit) = kLoadLimit;
    store32(e + kEngChannelCapacity, 64);
    store32(e + 296, 0);
    store32(e + kEngMasterBus, 0);
    store32(e + kEngPluginRegistry, 0);
    std::memset(ptr<void>(e + 264), 0, 24);

    u32 command_buffer = 0, services = 0;
    const u32 active = gallocator_aligned(allocator, 8, gaddr(kEngineTag), 1, 16, 0, sp);
    store32(e + kEngActive, active);
    if (active != 0) {
        store16(e + kEngActiveCount, 0);
        store16(e + kEngOrderChanged, 0);
        store16(e + kEngActiveCapacity, 0);
        store32(e + kEngInitialActive, 32);
        store32(e + kEngOrderFirst, 0);
        store32(e + kEngOrderHead, 0);
        store32(e + kEngStartChain, 0);
        store32(e + kEngMostActive, 0);
        store32(e + kEngUpdateCounter, 1);
        store32(e + kEngineCommandUsed, 0);
        store32(e + kEngCommandHighWater, 0);
        store32(e + kEngCommandCapacity, buffer_size);
        command_buffer = gallocator_aligned(allocator, buffer_size, gaddr(kEngineTag), 1, 4, 0, sp);
        store32(e + kEngineCommandBase, command_buffer);
    }
    if (command_buffer != 0) {
        ref<u8>(e + 89) = 0;
        ref<u8>(e + 329) = 0;
        ref<u8>(e + 88) = 0;
        ref<u8>(e + 328) = 0;
        store32(e + kEngDecoderRegistry, 0);
        store32(e + 56, 0);
        store32(e + 68, 0);
        store32(e + 72, 0);
        store32(e + 76, 0);
        store32(e + 100, 1);
        store32(e + 332, 1);
        ref<u8>(e + 330) = 1;

        const u32 b = bridge();
        if (ref<u8>(b + kBridgeRatesReady) == 0) {
            ref<float>(b + kBridgeRate) = float(ref<s32>(b + kBridgeRequestedRate));
            ref<u8>(b + kBridgeRateCount) = 1;
            ref<u8>(b + kBridgeDeriveFlag) = 1;
            ref<u8>(b + kBridgeRatesReady) = 1;
        }
        const u32 rate_bits = load32(b + 56 + 4 * ref<u8>(b + kBridgeRateCount));
        f_002dcc4c(e, rate_bits, 0, 0, sp);
        ref<float>(e + 96) = kLatencySecond;
        ref<float>(e + 92) = kLatencyFirst;
        services = gallocator_aligned(allocator, 192, gaddr(kEngineTag), 1, 32, 0, sp);
        store32(e + kEngServices, services);
    }
    if (services == 0) {
        if (command_buffer) gallocator_free(allocator, command_buffer, 0, sp);
        if (active) gallocator_free(allocator, active, 0, sp);
        if (g_audio_track_bridge.engine == e) g_audio_track_bridge.engine = 0;
        gallocator_free(allocator, e, 0, sp);
        return ret(0);
    }
    std::memset(ptr<void>(services), 0, 192);
    store32(e + 304, 0x8000);
    store32(e + 300, 16);
    store32(e + kEngTimingMask, 0xFFFFFFFFu);
    store32(e + kEngDevice, 0);
    store32(e + kEngLockCallback, 0);
    store32(e + kEngUnlockCallback, 0);
    store32(e + 104, 0);
    ref<u8>(e + 338) = 0;
    store32(e + 60, 0);
    return ret(e);
}

// Selects output rate r1 (float bits) while no graph instance is active. Only the bridge
// table's own rate is ever requested; it is accepted when positive.
GUEST_FN(f_002dcc4c) {
    const u32 e = r0;
    if (load16(e + kEngActiveCount) != 0) return ret(e);
    const float rate = asf(r1);
    const float table_rate = ref<float>(bridge() + kBridgeRate);
    if (rate == table_rate && rate > 0.0f) {
        ref<float>(e + kEngRate) = rate;
        const float duration = kBlockDurationNumerator / rate;
        ref<float>(e + kEngBlockDuration) = duration;
        ref<float>(e + kEngCallbackDuration) = duration;
    }
    return ret(e);
}

// Takes the engine lock: the installed lock callback, else the engine's recursive lock.
GUEST_FN(f_002b9678) {
    const u32 callback = load32(r0 + kEngLockCallback);
    if (callback) {
        call_ind(callback, r0, r1, r2, r3, sp);
        return ret(0);
    }
    return f_00288a54(load32(r0 + kEngLockPtr), r1, r2, r3, sp);
}

// Releases the engine lock.
GUEST_FN(f_002b9654) {
    const u32 callback = load32(r0 + kEngUnlockCallback);
    if (callback) {
        call_ind(callback, r0, r1, r2, r3, sp);
        return ret(0);
    }
    return f_00288aa4(load32(r0 + kEngLockPtr), r1, r2, r3, sp);
}

// Allocates r0 bytes aligned to r1 from Allocator r2 (no tag, flags 0).
GUEST_FN(f_002ba4c4) { return ret(gallocator_aligned(r2, r0, 0, 0, r1, 0, sp)); }

// The engine's shared list service: found in the service table, or created and registered.
GUEST_FN(f_002c23b0) {
    const u32 e = r0;
    const u32 table = load32(e + kEngServices);
    for (u32 k = 0; k < 16; k++) {
        const u32 key = load32(table + 4 * k);
        if (key == 0) break;
        if (key == kSharedListKey && load32(table + 64 + 4 * k) != 0) return ret(load32(table + 64 + 4 * k));
    }
    const u32 object = lo32(f_002ba4c4(20, 16, load32(e + kEngAllocator), 0, sp));
    if (object == 0) return ret(0);
    StackArgs st(sp, {});
    if (s32(lo32(f_002aecb0(e, kSharedListKey, object, img(0x002c24a8), st.sp))) != 0) {
        gallocator_free(load32(e + kEngAllocator), object, 0, sp);
        return ret(0);
    }
    auto& list = ref<EngineSharedList>(object);
    list.engine = e;
    list.head = list.largest20 = list.largest24 = 0;
    atomic_swap(0, object + 16);
    return ret(object);
}

// Adds a copy of the 28-byte record r1 to shared list r0 unless a record with the same word +16
// is present. 0 when added or present, -1 when the copy cannot be allocated.
GUEST_FN(f_002b71f0) {
    auto& list = ref<EngineSharedList>(r0);
    const u32 allocator = load32(list.engine + kEngAllocator);
    const u32 copy = gallocator_aligned(allocator, 28, gaddr(kEngineTag), 1, 16, 0, sp);
    if (copy == 0) return ret(0xFFFFFFFFu);
    std::memcpy(ptr<void>(copy), ptr<void>(r1), 28);
    store32(copy, 0);
    if (load32(r1 + 20) > list.largest20) list.largest20 = load32(r1 + 20);
    if (load32(r1 + 24) > list.largest24) list.largest24 = load32(r1 + 24);
    u32 last = 0;
    for (u32 rec = list.head; rec != 0; rec = load32(rec)) {
        if (load32(rec + 16) == load32(copy + 16)) {
            gallocator_free(allocator, copy, 0, sp);
            return ret(0);
        }
        last = rec;
    }
    if (last)
        store32(last, copy);
    else
        list.head = copy;
    return ret(0);
}

// Destroys shared list r1 of engine r0: every record, then the object.
GUEST_FN(f_002c24a8) {
    const u32 allocator = load32(r0 + kEngAllocator);
    auto& list = ref<EngineSharedList>(r1);
    for (u32 rec = list.head; rec != 0;) {
        const u32 next = load32(rec);
        gallocator_free(allocator, rec, 0, sp);
        rec = next;
    }
    list.head = 0;
    gallocator_free(allocator, r1, 0, sp);
    return ret(0);
}

// Calls virtual slot 5 of object r0 with the other arguments, then frees the object through the
// allocator of its engine (word +4).
GUEST_FN(f_002c2474) {
    const u32 engine = load32(r0 + 4);
    vcall(r0, 5, r1, r2, r3, sp);
    gallocator_free(load32(engine + kEngAllocator), r0, 0, sp);
    return ret(0);
}
