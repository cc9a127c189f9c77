// Bus sends and the bus return: the gain decision (ramps, fades when the graph stops or falls
// silent, a restart at the target after a disconnected block), the route-mixed send against the
// channel-count conversion kernel, the range send's channel runs, and the return's hand-over,
// silence, pending tails and clearing.
#include <cmath>
#include <vector>

#include "../effects_test_util.h"

using namespace fxtest;

namespace {

// A bus of v channels with its lock.
struct Bus {
    u32 v;
    std::vector<uint8_t> raw;
    u32 at;
    explicit Bus(u32 channels) : v(channels), raw(connection_lock_offset(channels) + 64 + 32) {
        at = (gaddr(raw.data()) + 31) & ~31u;
        f_002941a8(at + connection_lock_offset(v), 0, 0, 0, gsp());
    }
    float* channel(u32 k) { return ptr<float>(at + 1024 * k); }
    u32& counter() { return ref<u32>(at + 1024 * v); }
    float& pending(u32 k) { return ref<float>(at + 1024 * v + 4 + 4 * k); }
};

struct Graph {
    alignas(16) uint8_t bytes[128] = {};
    u32 addr() { return gaddr(bytes); }
    void set(u8 request, u8 output, u8 root = 0) {
        bytes[kGraphRequest] = request;
        bytes[kGraphOutputFlag] = output;
        bytes[kGraphRoot] = root;
    }
};

// A send instance: the route-mixed one keeps its port at +64, the range one at +88.
struct Send {
    alignas(16) uint8_t bytes[512] = {};
    u32 port, gain_at, restart_at, faded_at;
    Send(bool range, Graph& g, Bus& bus, u32 incoming) {
        port = addr() + (range ? 88 : 64);
        gain_at = range ? 156 : 132;
        restart_at = range ? 160 : 136;
        faded_at = range ? 161 : 137;
        store32(addr() + kInstGraph, g.addr());
        bytes[kInstInputChannels] = u8(incoming);
        store32(port + kPortInput, 0x5000);  // connected
        store32(port + kPortBuffer, bus.at);
        ref<u8>(port + kPortChannels) = u8(bus.v);
    }
    u32 addr() { return gaddr(bytes); }
    float& current() { return ref<float>(addr() + gain_at); }
    float& target() { return ref<float>(addr() + 56); }
    u8& restart() { return bytes[restart_at]; }
    u8& faded() { return bytes[faded_at]; }
};

float source(u32 c, u32 i) { return float(std::sin(0.05 * i + c)) * (1.0f + 0.5f * c); }

void fill(Context& ctx, u32 channels) {
    for (u32 c = 0; c < channels; c++)
        for (u32 i = 0; i < 256; i++) ctx.in(c)[i] = source(c, i);
}

// The send gain at frame j of a block: g + j * step over the first 64 frames, then held.
float gain_at(float g, float step, u32 j) { return g + float(j < 64 ? j : 64) * step; }

TEST(BusSends, TheRouteMixedSendAddsTheConversionOfItsBlock) {
    audiotest::ensure_environment();
    const struct { u32 incoming, v; } layouts[] = {{2, 2}, {1, 2}, {6, 2}, {2, 6}, {8, 4}, {4, 1}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.incoming << " into " << l.v);
        Graph g;
        Bus bus(l.v);
        for (u32 k = 0; k < l.v; k++)
            for (u32 i = 0; i < 256; i++) bus.channel(k)[i] = 0.25f;  // an earlier send's sum
        Send s(false, g, bus, l.incoming);
        s.current() = s.target() = 0.7f;
        Context ctx;
        fill(ctx, l.incoming);
        const u32 in_record = load32(ctx.addr() + kCtxInput);
        EXPECT_EQ(f_002d1030(s.addr(), ctx.addr(), 0, 0, gsp()), 1u);
        EXPECT_EQ(load32(ctx.addr() + kCtxInput), in_record) << "the block passes on";
        // The reference: the conversion kernel into planes of the bus's count.
        std::vector<float> planes(8 * 256);
        u32 src[8], dst[8];
        for (u32 k = 0; k < 8; k++) src[k] = gaddr(ctx.in(k)), dst[k] = gaddr(&planes[256 * k]);
        StackArgs st(gsp(), {256});
        f_002ba9c8(gaddr(dst), gaddr(src), l.v, l.incoming, st.sp);
        for (u32 k = 0; k < l.v; k++)
            for (u32 i = 0; i < 256; i++)
                ASSERT_NEAR(bus.channel(k)[i], 0.25f + planes[256 * k + i] * 0.7f, 2e-6) << k << " " << i;
        EXPECT_EQ(bus.counter(), 1u);
        EXPECT_EQ(ref<u8>(s.port + kPortByte22), 1u) << "written";
        EXPECT_EQ(ref<u8>(s.port + kPortByte21), 0u) << "released";
        for (u32 k = 0; k < l.incoming; k++)
            EXPECT_FLOAT_EQ(ref<float>(s.addr() + 100 + 4 * k), source(k, 255) * 0.7f) << "level " << k;
    }
}

// The gain decision over the graph's state: K first block, O output flag, Q last state request,
// F faded flag. What reaches the bus shows the kind of send.
TEST(BusSends, TheGainFollowsTheGraphsState) {
    audiotest::ensure_environment();
    enum Kind { nothing, ramp, fade_out, fade_in };
    const struct {
        bool first;
        u8 output, request, faded;
        Kind kind;
        u8 faded_after;
    } cases[] = {
        {false, 0, 2, 0, ramp, 0},     {true, 0, 2, 0, ramp, 0},  // K: starts at the target
        {false, 1, 2, 0, fade_out, 1}, {true, 1, 2, 0, nothing, 1},   {false, 1, 1, 1, fade_out, 1},
        {false, 1, 2, 1, nothing, 1},  {false, 0, 1, 0, fade_out, 0}, {true, 0, 1, 0, nothing, 0},
        {false, 0, 3, 0, fade_in, 0},  {false, 0, 2, 1, fade_in, 0},  {false, 0, 0, 1, nothing, 0},
        {false, 0, 0, 0, ramp, 0},
    };
    for (bool range : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (range ? "range" : "route-mixed") << " K" << c.first << " O" << int(c.output)
                         << " Q" << int(c.request) << " F" << int(c.faded));
            Graph g;
            g.set(c.request, c.output);
            Bus bus(1);
            Send s(range, g, bus, 1);
            if (range) store32(s.addr() + 80, 1);  // one channel from source 0 into bus channel 0
            s.current() = 0.2f;
            s.target() = 0.6f;
            s.faded() = c.faded;
            Context ctx;
            for (u32 i = 0; i < 256; i++) ctx.in(0)[i] = 1.0f;
            call_ind(img(range ? 0x002dfe4c : 0x002d1030), s.addr(), ctx.addr(), c.first ? 1 : 0, 0, gsp());
            EXPECT_EQ(s.faded(), c.faded_after);
            const float* b = bus.channel(0);
            switch (c.kind) {
                case nothing:
                    EXPECT_EQ(bus.counter(), 0u);
                    for (u32 i = 0; i < 256; i++) ASSERT_EQ(b[i], 0.0f) << i;
                    break;
                case ramp: {
                    const float start = c.first ? 0.6f : 0.2f;
                    for (u32 i = 0; i < 256; i++)
                        ASSERT_NEAR(b[i], gain_at(start, (0.6f - start) / 64.0f, i), 1e-6) << i;
                    break;
                }
                case fade_out:
                    EXPECT_FLOAT_EQ(b[0], 0.2f);
                    EXPECT_NEAR(b[32], 0.1f, 1e-6);
                    for (u32 i = 64; i < 256; i++) ASSERT_NEAR(b[i], 0.0f, 1e-6) << i;
                    break;
                case fade_in:
                    EXPECT_EQ(b[0], 0.0f);
                    EXPECT_NEAR(b[32], 0.3f, 1e-6);
                    for (u32 i = 64; i < 256; i++) ASSERT_NEAR(b[i], 0.6f, 1e-6) << i;
                    break;
            }
            if (c.kind != nothing) {
                EXPECT_EQ(s.current(), 0.6f) << "the target after a send";
                EXPECT_EQ(bus.counter(), 1u);
            }
        }
    }
}

// Without a connection nothing is sent and the next connected block starts at the target.
TEST(BusSends, ADisconnectedSendRestartsAtItsTarget) {
    audiotest::ensure_environment();
    Graph g;
    Bus bus(1);
    Send s(false, g, bus, 1);
    s.current() = 0.1f;
    s.target() = 0.9f;
    store32(s.port + kPortInput, 0);
    Context ctx;
    for (u32 i = 0; i < 256; i++) ctx.in(0)[i] = 1.0f;
    f_002d1030(s.addr(), ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(bus.counter(), 0u);
    EXPECT_EQ(s.restart(), 1u);
    store32(s.port + kPortInput, 0x5000);
    f_002d1030(s.addr(), ctx.addr(), 0, 0, gsp());
    EXPECT_EQ(s.restart(), 0u);
    for (u32 i = 0; i < 256; i++) ASSERT_EQ(bus.channel(0)[i], 0.9f) << "constant at the target " << i;
}

// The range send clamps its run to the block's and the bus's channels; a first bus channel past
// the bus sends nothing.
TEST(BusSends, TheRangeSendClampsItsRun) {
    audiotest::ensure_environment();
    const struct {
        u32 incoming, v, from, to, count;
        u32 sent_from, sent_to, sent;
    } cases[] = {{4, 4, 1, 2, 8, 1, 2, 2},
                 {2, 6, 0, 3, 2, 0, 3, 2},
                 {2, 2, 5, 0, 2, 2, 0, 0},
                 {2, 2, 0, 7, 1, 0, 2, 0},
                 {3, 8, 2, 6, 4, 2, 6, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to << " count " << c.count);
        Graph g;
        Bus bus(c.v);
        Send s(true, g, bus, c.incoming);
        store32(s.addr() + 64, c.from);
        store32(s.addr() + 72, c.to);
        store32(s.addr() + 80, c.count);
        s.current() = s.target() = 0.5f;
        Context ctx;
        fill(ctx, c.incoming);
        f_002dfe4c(s.addr(), ctx.addr(), 0, 0, gsp());
        EXPECT_EQ(bus.counter(), c.sent ? 1u : 0u);
        for (u32 k = 0; k < c.v; k++) {
            const bool hit = k >= c.sent_to && k < c.sent_to + c.sent;
            for (u32 i = 0; i < 256; i++) {
                const float want = hit ? source(c.sent_from + k - c.sent_to, i) * 0.5f : 0.0f;
                ASSERT_EQ(bus.channel(k)[i], want) << k << " " << i;
            }
            if (hit)
                EXPECT_EQ(ref<float>(s.addr() + 124 + 4 * k),
                          source(c.sent_from + k - c.sent_to, 255) * 0.5f);
        }
    }
}

struct Return {
    alignas(16) uint8_t bytes[256] = {};
    Return(Graph& g, Bus& bus, u32 channels) {
        store32(addr() + kInstGraph, g.addr());
        bytes[kInstChannels] = u8(channels);
        store32(addr() + 68, bus.at);
        bytes[72] = u8(bus.v);
    }
    u32 addr() { return gaddr(bytes); }
};

// Two sends in one period add up; the return hands on the sum and leaves the bus cleared.
TEST(BusReturn, HandsOnThePeriodsSumAndClearsTheBus) {
    audiotest::ensure_environment();
    Graph g;
    Bus bus(2);
    Send a(false, g, bus, 2), b(true, g, bus, 2);
    a.current() = a.target() = 1.0f;
    b.current() = b.target() = 0.5f;
    store32(b.addr() + 80, 2);
    Context sa, sb;
    fill(sa, 2);
    fill(sb, 2);
    f_002d1030(a.addr(), sa.addr(), 0, 0, gsp());
    f_002dfe4c(b.addr(), sb.addr(), 0, 0, gsp());
    EXPECT_EQ(bus.counter(), 2u);
    Graph own;
    Return r(own, bus, 2);
    Context ctx;
    const u32 second = load32(ctx.addr() + kCtxOutput);
    EXPECT_EQ(f_002e3944(r.addr(), ctx.addr(), 0, 0, gsp()), 1u);
    EXPECT_EQ(load32(ctx.addr() + kCtxInput), second) << "records swapped";
    for (u32 k = 0; k < 2; k++)
        for (u32 i = 0; i < 256; i++) ASSERT_FLOAT_EQ(ctx.in(k)[i], source(k, i) * 1.5f) << k << " " << i;
    for (u32 i = 0; i < 2 * 256; i++) ASSERT_EQ(ref<float>(bus.at + 4 * i), 0.0f) << i;
    EXPECT_EQ(bus.counter(), 0u);
    EXPECT_EQ(r.bytes[73], 0u);
}

// A bus no send reached: the root graph's return yields silence, any other yields 0 and leaves
// the records alone. A return with more channels than its bus fills the rest with silence.
TEST(BusReturn, AnEmptyBusIsSilenceOnlyForTheRoot) {
    audiotest::ensure_environment();
    for (u8 root : {0, 1}) {
        Graph own;
        own.set(0, 0, root);
        Bus bus(1);
        Return r(own, bus, 2);
        Context ctx;
        const u32 first = load32(ctx.addr() + kCtxInput);
        for (u32 k = 0; k < 8; k++)
            for (u32 i = 0; i < 256; i++)
                ptr<float>(channel_of(load32(ctx.addr() + kCtxOutput), k))[i] = 9.0f;
        EXPECT_EQ(f_002e3944(r.addr(), ctx.addr(), 0, 0, gsp()), root ? 1u : 0u);
        EXPECT_EQ(load32(ctx.addr() + kCtxInput) == first, root == 0);
        if (root)
            for (u32 k = 0; k < 2; k++)
                for (u32 i = 0; i < 256; i++) ASSERT_EQ(ctx.in(k)[i], 0.0f) << k << " " << i;
        EXPECT_EQ(r.bytes[73], 0u);
    }
    Graph own;
    Bus bus(1);
    Return r(own, bus, 2);
    bus.counter() = 1;
    for (u32 i = 0; i < 256; i++) bus.channel(0)[i] = 0.5f;
    Context ctx;
    for (u32 k = 0; k < 2; k++)
        for (u32 i = 0; i < 256; i++) ptr<float>(channel_of(load32(ctx.addr() + kCtxOutput), k))[i] = 9.0f;
    EXPECT_EQ(f_002e3944(r.addr(), ctx.addr(), 0, 0, gsp()), 1u);
    for (u32 i = 0; i < 256; i++) {
        ASSERT_EQ(ctx.in(0)[i], 0.5f) << i;
        ASSERT_EQ(ctx.in(1)[i], 0.0f) << "past the bus's channels " << i;
    }
}

// Pending tails (bit 31 of the counter) fade into the first 16 samples once and are consumed.
TEST(BusReturn, PendingTailsFadeInOnce) {
    audiotest::ensure_environment();
    Graph own;
    own.set(0, 0, 1);
    Bus bus(2);
    Return r(own, bus, 2);
    bus.counter() = 0x80000000u;
    bus.pending(0) = 0.8f;
    bus.pending(1) = -0.4f;
    for (int round = 0; round < 2; round++) {
        Context ctx;
        EXPECT_EQ(f_002e3944(r.addr(), ctx.addr(), 0, 0, gsp()), 1u);
        for (u32 j = 0; j < 256; j++) {
            const float fade = j < 16 ? 1.0f - float(j) / 16.0f : 0.0f;
            ASSERT_FLOAT_EQ(ctx.in(0)[j], round == 0 ? 0.8f * fade : 0.0f) << j;
            ASSERT_FLOAT_EQ(ctx.in(1)[j], round == 0 ? -0.4f * fade : 0.0f) << j;
        }
        EXPECT_EQ(bus.counter(), 0u);
        EXPECT_EQ(bus.pending(0), 0.0f);
        EXPECT_EQ(bus.pending(1), 0.0f);
    }
}

}  // namespace
