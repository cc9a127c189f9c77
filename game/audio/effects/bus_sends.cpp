// Bus sends and the bus return: a send adds its block into a shared bus (256-frame float
// channels, a sender counter and pending tail values, guarded by the bus's embedded lock) with a
// gain that ramps to its target and fades when its graph stops or falls silent; the return in
// the bus's own graph hands the summed channels on once per period and clears the bus.
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/audio/kernels/routes.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr float kRampFactor = 1.0f / 64.0f;  // a ramp or fade spans the first 64 frames
constexpr float kSilenceGain = 0.0f;
constexpr float kFadeOutFactor = -1.0f / 64.0f;
constexpr u32 kRampFrames = 64;
constexpr u32 kSendersPending = 0x80000000u;
// Pending tail values fade linearly into the first 16 samples of the next returned block.
constexpr u32 kTailSamples = 16;
constexpr float tail_fade(u32 j) { return 1.0f - float(j) / float(kTailSamples); }
constexpr float kPendingTailEmpty = 0.0f;

// A bus of v channels: channel data, then the sender counter and v pending tail values.
u32 bus_counter(u32 bus, u32 v) { return bus + 1024 * v; }
u32 bus_lock(u32 bus, u32 v) { return bus + connection_lock_offset(v); }

// The gain of one send over a block: g + j * step for frames 0..63, then held.
struct SendGain {
    float start, step;
    bool ramp;
    float at(u32 j) const { return start + float(j < kRampFrames ? j : kRampFrames) * step; }
    float reached() const { return ramp ? at(kRampFrames) : start; }
};

// Adds src x route gain x send gain into dst over one block.
void add_block(float* dst, const float* src, float route_gain, const SendGain& g, u32 sp) {
    if (!g.ramp) {
        f_002add88(gaddr(dst), gaddr(src), fbits(route_gain * g.start), kBlockFrames, sp);
        return;
    }
    for (u32 j = 0; j < kBlockFrames; j++) dst[j] += src[j] * (route_gain * g.at(j));
}

enum class Send { none, ramp, fade_out, fade_in };

// Fields of one send type.
struct SendLayout {
    u32 port;  // its port record (connection, bus, bus channels, holding and written flags)
    u32 current_gain, restart, faded;
};
constexpr SendLayout kRouteMixed = {64, 132, 136, 137};
constexpr SendLayout kRange = {88, 156, 160, 161};

// The gain decision shared by both sends (K = first-block flag).
Send decide(u32 inst, const SendLayout& l, bool first_block) {
    auto& current = ref<float>(inst + l.current_gain);
    const float target = ref<float>(inst + 56);
    if (first_block || ref<u8>(inst + l.restart)) {
        current = target;
        ref<u8>(inst + l.restart) = 0;
    }
    if (load32(inst + l.port + kPortInput) == 0) {
        ref<u8>(inst + l.restart) = 1;
        return Send::none;
    }
    const u32 graph = load32(inst + kInstGraph);
    const u8 request = ref<u8>(graph + kGraphRequest);
    auto& faded = ref<u8>(inst + l.faded);
    const Send fade_out = first_block ? Send::none : Send::fade_out;
    if (ref<u8>(graph + kGraphOutputFlag)) {
        if (!faded) {
            faded = 1;
            return fade_out;
        }
        return request == 1 ? fade_out : Send::none;
    }
    bool was_faded = false;
    if (faded) {
        faded = 0;
        was_faded = true;
    }
    if (request == 1) return fade_out;
    if (request == 3 || (request != 0 && was_faded)) return Send::fade_in;
    if (request == 0 && was_faded) return Send::none;
    return Send::ramp;
}

SendGain route_mixed_gain(Send s, float c, float t) {
    switch (s) {
        case Send::fade_out:
            return {c, (kSilenceGain - c) * kRampFactor, true};
        case Send::fade_in:
            return {kSilenceGain, (t - kSilenceGain) * kRampFactor, true};
        default:
            return c == t ? SendGain{c, 0.0f, false} : SendGain{c, (t - c) * kRampFactor, true};
    }
}

SendGain range_gain(Send s, float c, float t) {
    switch (s) {
        case Send::fade_out:
            return {c, c * kFadeOutFactor, true};
        case Send::fade_in:
            return {kSilenceGain, t * kRampFactor, true};
        default:
            return c == t ? SendGain{c, 0.0f, false} : SendGain{c, (t - c) * kRampFactor, true};
    }
}

// A send holds the bus's lock while it adds into it, marks its port busy and counts itself in
// the period's sends; leaving lets the lock go and clears the busy mark.
void enter_bus(u32 port, u32 bus, u32 v, u32 sp) {
    f_00288a54(bus_lock(bus, v), 0, 0, 0, sp);
    ref<u8>(port + kPortByte21) = 1;
    store32(bus_counter(bus, v), load32(bus_counter(bus, v)) + 1);
    ref<u8>(port + kPortByte22) = 1;
}
void leave_bus(u32 port, u32 bus, u32 v, u32 sp) {
    f_00288aa4(bus_lock(bus, v), 0, 0, 0, sp);
    ref<u8>(port + kPortByte21) = 0;
}

}  // namespace

// Route-mixed send (instance r0, render context r1, first-block flag r2): the incoming channels
// go into the bus through the channel-count conversion's routes.
GUEST_FN(f_002d1030) {
    const u32 inst = r0, ctx = r1;
    const Send s = decide(inst, kRouteMixed, r2 != 0);
    if (s == Send::none) return ret(1);
    auto& current = ref<float>(inst + kRouteMixed.current_gain);
    const float target = ref<float>(inst + 56);
    const SendGain g = route_mixed_gain(s, current, target);
    const u32 port = inst + kRouteMixed.port;
    const u32 bus = load32(port + kPortBuffer), v = ref<u8>(port + kPortChannels);
    const u32 incoming = ref<u8>(inst + kInstInputChannels);
    const u32 in = load32(ctx + kCtxInput);
    enter_bus(port, bus, v, sp);
    Route routes[kMaxRoutes];
    const u32 n = conversion_routes(incoming, v, routes);
    for (u32 k = 0; k < n; k++)
        add_block(ptr<float>(bus + 1024 * routes[k].to), ptr<float>(channel_of(in, routes[k].from)),
                  routes[k].gain, g, sp);
    for (u32 k = 0; k < incoming && k < 8; k++)
        ref<float>(inst + 100 + 4 * k) = ptr<float>(channel_of(in, k))[kBlockFrames - 1] * g.reached();
    leave_bus(port, bus, v, sp);
    current = target;
    return ret(1);
}

// Range send (instance r0, render context r1, first-block flag r2): a run of incoming channels
// goes into a run of bus channels.
GUEST_FN(f_002dfe4c) {
    const u32 inst = r0, ctx = r1;
    const Send s = decide(inst, kRange, r2 != 0);
    if (s == Send::none) return ret(1);
    auto& current = ref<float>(inst + kRange.current_gain);
    const float target = ref<float>(inst + 56);
    const u32 port = inst + kRange.port;
    const u32 bus = load32(port + kPortBuffer), v = ref<u8>(port + kPortChannels);
    const u32 incoming = ref<u8>(inst + kInstInputChannels);
    const u32 u = load32(inst + 64) < incoming ? load32(inst + 64) : incoming;
    const u32 first = load32(inst + 72) < v ? load32(inst + 72) : v;
    u32 n = load32(inst + 80);
    if (v - first < n) n = v - first;
    if (incoming - u < n) n = incoming - u;
    if (n == 0) return ret(1);
    const SendGain g = range_gain(s, current, target);
    const u32 in = load32(ctx + kCtxInput);
    enter_bus(port, bus, v, sp);
    for (u32 i = 0; i < n; i++) {
        const float* src = ptr<float>(channel_of(in, u + i));
        add_block(ptr<float>(bus + 1024 * (first + i)), src, 1.0f, g, sp);
        if (first + i < 8) ref<float>(inst + 124 + 4 * (first + i)) = src[kBlockFrames - 1] * g.reached();
    }
    leave_bus(port, bus, v, sp);
    current = target;
    return ret(1);
}

// Bus return (instance r0, render context r1): the period's sum becomes the block, pending tails
// fade into its first 16 samples, and the bus is cleared for the next period. Answers 0 when no
// send reached the bus and the graph is not the processing order's root.
GUEST_FN(f_002e3944) {
    const u32 inst = r0, ctx = r1;
    const u32 bus = load32(inst + 68), v = ref<u8>(inst + 72);
    const u32 c = ref<u8>(inst + kInstChannels);
    // The return hands on at most the bus's channels; any further channel of its own is silent.
    const u32 shared = c < v ? c : v;
    f_00288a54(bus_lock(bus, v), 0, 0, 0, sp);
    ref<u8>(inst + 73) = 1;
    const u32 counter = bus_counter(bus, v);
    const u32 senders = load32(counter);
    if (senders != 0 && senders != kSendersPending) {
        swap_records(ctx);
        const u32 out = load32(ctx + kCtxInput);
        for (u32 k = 0; k < c; k++) {
            if (k < shared)
                std::memcpy(ptr<void>(channel_of(out, k)), ptr<void>(bus + 1024 * k), 1024);
            else
                std::memset(ptr<void>(channel_of(out, k)), 0, 1024);
        }
    } else {
        if (senders == 0 && ref<u8>(load32(inst + kInstGraph) + kGraphRoot) != 1) {
            f_00288aa4(bus_lock(bus, v), 0, 0, 0, sp);
            ref<u8>(inst + 73) = 0;
            return ret(0);
        }
        swap_records(ctx);
        const u32 out = load32(ctx + kCtxInput);
        for (u32 k = 0; k < c; k++) std::memset(ptr<void>(channel_of(out, k)), 0, 1024);
    }
    if (senders & kSendersPending) {
        const u32 out = load32(ctx + kCtxInput);
        for (u32 k = 0; k < shared; k++) {
            auto& pending = ref<float>(counter + 4 + 4 * k);
            float* o = ptr<float>(channel_of(out, k));
            for (u32 j = 0; j < kTailSamples; j++) o[j] += pending * tail_fade(j);
            pending = kPendingTailEmpty;
        }
        for (u32 k = 0; k < v; k++) ref<float>(counter + 4 + 4 * k) = kPendingTailEmpty;
        store32(counter, load32(counter) & ~kSendersPending);
    }
    std::memset(ptr<void>(bus), 0, 1024 * v);
    store32(counter, load32(counter) & kSendersPending);
    f_00288aa4(bus_lock(bus, v), 0, 0, 0, sp);
    ref<u8>(inst + 73) = 0;
    return ret(1);
}
