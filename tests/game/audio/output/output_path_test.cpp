// The output path on SDL's dummy audio driver: the ring write, the PCM pump handing periods to the
// emulated audio track (checked frame by frame through a tap on the JNI write call), underrun,
// pause and resume, pump start and stop; the blocks-due count of timer mode; and release and
// suspend of the engine, with and without a live mixer thread.
#include <cmath>

#include "../output_path_test_util.h"
#include "game/audio/sound/sound_manager.h"
#include "game_clock.h"

using namespace outputpath;

namespace {

// ---- ring write ----

TEST_F(OutputPath, RingWriteCopiesWrapsAndNeverExceedsTheFreeRoom) {
    open(false);
    f_002b8f24(dev, 0, 0, 0, gsp());  // the pump stays out of the ring
    ASSERT_TRUE(wait_until([&] { return g_stops == 1; }));
    const u32 cap = capacity();
    ASSERT_GT(cap, 300u);
    auto* ring = ptr<int16_t>(load32(dev + kDevRing));
    struct Case {
        u32 write_pos, available, staged, n;
        u32 written, write_after;
    } cases[] = {
        {0, 0, 100, 100, 100, 100},        // plain
        {cap - 100, 0, 100, 100, 100, 0},  // exactly to the end: no second part
        {cap - 40, 0, 100, 100, 100, 60},  // wraps
        {10, cap - 30, 100, 100, 30, 40},  // only the free room
        {10, 0, 50, 100, 50, 60},          // only what is staged
        {10, cap, 100, 100, 0, 10},        // full ring
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "write " << c.write_pos << " n " << c.n);
        std::fill(ring, ring + 2 * cap + 2 * kPumpPeriod, int16_t(-1));
        store32(dev + kDevWritePos, c.write_pos);
        store32(dev + kDevAvailable, c.available);
        stage(1000, c.staged);
        f_002b6444(dev, c.n, 0, 0, gsp());
        EXPECT_EQ(load32(dev + kDevAvailable), c.available + c.written);
        EXPECT_EQ(load32(dev + kDevWritePos), c.write_after);
        EXPECT_EQ(load32(dev + kDevStaged), c.staged - c.written);
        EXPECT_EQ(load32(dev + kDevMixRead), c.staged == c.written ? 0u : c.written);
        for (u32 i = 0; i < c.written; i++) {
            const u32 at = (c.write_pos + i) % cap;
            ASSERT_EQ(ring[2 * at], left_of(1000 + i)) << i;
            ASSERT_EQ(ring[2 * at + 1], right_of(1000 + i)) << i;
        }
        const u32 after = (c.write_pos + c.written) % cap;
        if (c.written < cap) EXPECT_EQ(ring[2 * after], -1) << "wrote past the count";
        EXPECT_EQ(ring[2 * cap], -1) << "the overflow room is the pump's";
    }
}

// ---- pump ----

// The test's stand-in for the mixer thread: stages frames in chunks of varying size and writes
// what the ring has room for, waking on the device's semaphore.
struct Writer {
    u32 dev;
    std::atomic<u32> next{0};
    std::atomic<u32> limit{0};  // frames to produce before pausing
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit Writer(u32 d) : dev(d) {}
    void start(OutputPath* t) {
        thread = std::thread([this, t] {
            u32 seed = 12345;
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const u32 room = load32(dev + kDevCapacity) - ring_available(dev);
                if (room == 0 || next >= limit) continue;
                seed = seed * 1664525u + 1013904223u;
                u32 n = std::min({1 + (seed >> 8) % 257, room, u32(limit - next)});
                t->stage(next, n);
                f_002b6444(dev, n, 0, 0, gsp());
                next += n;
            }
        });
    }
    ~Writer() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

TEST_F(OutputPath, PeriodsReachTheTrackInOrderWithoutGapOrRepeat) {
    open(false);
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 1);
    EXPECT_EQ(load16(dev + kDevPeriod), kPumpPeriod);
    store32(track_bridge() + kBrOutputState, 1);
    Writer w(dev);
    w.limit = 24 * kPumpPeriod + 100;
    w.start(this);
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= 2 * 24 * kPumpPeriod; }));
    // Underrun: the writer has stopped short of a period; the pump hands nothing more over.
    ASSERT_TRUE(wait_until([&] { return w.next == w.limit; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tapped_samples(), 2u * 24 * kPumpPeriod);
    w.limit = 40 * kPumpPeriod;
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= 2 * 40 * kPumpPeriod; }));
    {
        std::lock_guard<std::mutex> lk(g_tap_lock);
        EXPECT_TRUE(frames_continue(g_tapped, 0, 0));
        EXPECT_EQ(g_tapped.size(), 2u * 40 * kPumpPeriod);
    }
    EXPECT_EQ(g_plays, 1);
    EXPECT_TRUE(wait_until([&] { return cv_audio_samples == 2u * 40 * kPumpPeriod; }))  // and on to SDL
        << cv_audio_samples;

    // A second start is a no-op; a stop while the output plays leaves the pump running.
    const u32 handle = load32(load32(dev + kDevPumpHandle));
    f_002b8e88(dev, 0, 0, 0, gsp());
    EXPECT_EQ(load32(load32(dev + kDevPumpHandle)), handle);
    f_002b8f24(dev, 0, 0, 0, gsp());
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 1);

    // Stopped output: stop joins the pump, which stops the track and detaches once.
    store32(track_bridge() + kBrOutputState, 0);
    f_002b8f24(dev, 0, 0, 0, gsp());
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 0);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(g_detaches, 1);
    w.stop = true;
}

// On the fixed game clock the pump hands a period for every period's worth of game time and no
// more, however much real time passes: one at its start, then those due as the frames go by.
TEST_F(OutputPath, OnTheFixedGameClockPeriodsFollowTheGamesTime) {
    struct Step {
        ~Step() { game_clock::set_step_ms(0); }
    } back_on_the_host_clock;
    game_clock::set_step_ms(16);
    open(false);
    store32(track_bridge() + kBrOutputState, 1);
    Writer w(dev);
    w.limit = 200 * kPumpPeriod;
    w.start(this);
    const double period_ms = 1000.0 * kPumpPeriod / ref<float>(dev + kDevRate);
    auto periods = [] { return tapped_samples() / (2 * kPumpPeriod); };
    ASSERT_TRUE(wait_until([&] { return periods() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(periods(), 1u) << "no game time has passed";
    int total = 0;
    for (const int frames : {30, 7}) {
        total += frames;
        for (int i = 0; i < frames; i++) game_clock::frame();
        const size_t due = 1 + size_t(std::floor(total * 16 / period_ms));
        ASSERT_TRUE(wait_until([&] { return periods() >= due; })) << periods();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(periods(), due) << "after " << total << " frames";
    }
    std::lock_guard<std::mutex> lk(g_tap_lock);
    EXPECT_TRUE(frames_continue(g_tapped, 0, 0));
}

TEST_F(OutputPath, WhileHaltedPeriodsAreConsumedButNotDeliveredAndResumeContinues) {
    open(false);
    store32(track_bridge() + kBrOutputState, 2);
    Writer w(dev);
    w.limit = 8 * kPumpPeriod;
    w.start(this);
    // Halted: the ring drains at the pump's pace and nothing reaches the track.
    ASSERT_TRUE(wait_until([&] { return w.next == w.limit && ring_available(dev) == 0; }));
    EXPECT_EQ(tapped_samples(), 0u);
    // Playing again: delivery starts with the first frame written after the switch.
    store32(track_bridge() + kBrOutputState, 1);
    const u32 resume_at = w.next;
    w.limit = resume_at + 8 * kPumpPeriod;
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= 2 * 8 * kPumpPeriod; }));
    std::lock_guard<std::mutex> lk(g_tap_lock);
    EXPECT_TRUE(frames_continue(g_tapped, 0, resume_at));
}

// Output resets while the pump hands periods to the track (this thread plays the mixer: it fills
// the ring and runs the resets, as the mixer thread runs them in its command batch): a reset
// empties the ring between two periods, never under one, so the count shared with the pump never
// goes below zero (it would read as more frames than the ring holds).
TEST_F(OutputPath, OutputResetsWhileThePumpDeliversKeepTheCountWithinTheRing) {
    open(false);
    store32(track_bridge() + kBrOutputState, 1);
    u32 next = 0;
    for (u32 round = 0; round < 40; round++) {
        ASSERT_LE(ring_available(dev), capacity()) << "round " << round;
        for (u32 room; (room = capacity() - ring_available(dev)) > 0;) {
            const u32 n = std::min(room, 256u);
            stage(next, n);
            f_002b6444(dev, n, 0, 0, gsp());
            next += n;
        }
        const size_t before = tapped_samples();
        ASSERT_TRUE(wait_until([&] { return tapped_samples() > before; }));
        set_bridge_word(kBrOutputState, 0);
        f_002ca4f0(dev, 0, 0, 0, gsp());
        ASSERT_EQ(bridge_word(kBrOutputState), 1u);
    }
    set_bridge_word(kBrOutputState, 0);
    f_002b8f24(dev, 0, 0, 0, gsp());
    EXPECT_LE(ring_available(dev), capacity());
}

// ---- close and release ----

TEST_F(OutputPath, CloseStopsThePumpAndReturnsEveryBuffer) {
    const int before = alloc.live;
    open(false);
    EXPECT_GT(alloc.live, before);
    EXPECT_EQ(ref<u8>(track_bridge() + kBrRunning), 1);
    f_002c1de0(dev, 0, 0, 0, gsp());
    EXPECT_EQ(ref<u8>(track_bridge() + kBrRunning), 0);
    EXPECT_EQ(alloc.live, before);
    EXPECT_EQ(load32(dev + kDevMix), 0u);
    EXPECT_EQ(load32(dev + kDevRingRaw), 0u);
    EXPECT_TRUE(wait_until([&] { return g_stops == 1 && g_detaches == 1; }));
}

// A device made by a graph gets its operations from initialisation: its control answers, and
// the graph's teardown closes it (the pump is joined, the buffers go back).
TEST_F(OutputPath, AGraphsTeardownClosesTheDeviceThroughTheOperationsInitialisationInstalls) {
    store32(dev + kInstVtable, 0);  // as the instance placement leaves it
    open(false);
    ASSERT_NE(load32(dev + kInstVtable), 0u);
    alignas(8) u32 query[8] = {1};
    vcall(dev, 1, 0, gaddr(query), 0, gsp());
    EXPECT_EQ(query[4], 16u);

    NodeTypes types;
    f_002b9678(e, 0, 0, 0, gsp());
    const u32 g = make_graph(e, {{types.gain.addr(), 1}});
    store32(g + kGraphNodes, dev);
    f_002d1458(g, 0, 0, 0, gsp());
    f_002b9654(e, 0, 0, 0, gsp());
    EXPECT_EQ(ref<u8>(track_bridge() + kBrRunning), 0);
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 0);
    EXPECT_EQ(load32(dev + kDevMix), 0u);
    EXPECT_EQ(load32(dev + kDevRingRaw), 0u);
    EXPECT_TRUE(wait_until([&] { return g_stops >= 1 && g_detaches >= 1; }));
}

// Teardown calls of the release test: (engine, object, key) in order.
std::vector<std::array<u32, 3>> g_teardowns;
uint64_t record_teardown(u32 engine, u32 object, u32 key, u32, u32) {
    g_teardowns.push_back({engine, object, key});
    return 0;
}

TEST(EngineRelease, WithoutADeviceEverythingIsReleasedAtOnce) {
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    NodeTypes types;
    make_graph(e, {{types.source.addr(), 1}});
    update(e);
    make_graph(e, {{types.gain.addr(), 1}});  // activation still queued
    f_002c23b0(e, 0, 0, 0, gsp());            // a service with its own block
    const u32 cb = stub_of("test_record_teardown", record_teardown);
    f_002aecb0(e, 0x11, 0xA1, cb, gsp());
    f_002aecb0(e, 0x22, 0xA2, cb, gsp());
    f_002aecb0(e, 0x33, 0xA3, cb, gsp());
    g_teardowns.clear();
    f_002dd9a8(e, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, 0);
    ASSERT_EQ(g_teardowns.size(), 3u);
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ(g_teardowns[k][0], e);
        EXPECT_EQ(g_teardowns[k][1], 0xA1 + k);
        EXPECT_EQ(g_teardowns[k][2], 0x11 * (k + 1));
    }
    EXPECT_EQ(g_audio_track_bridge.engine, 0u);
}

TEST_F(OutputPath, ReleaseWithALiveMixerThreadDrainsAndFreesEverything) {
    open(true);
    store32(track_bridge() + kBrOutputState, 0);  // idle: the mixer only runs updates
    // The device sits at the end of the master graph: its teardown closes it.
    NodeTypes types;
    f_002b9678(e, 0, 0, 0, gsp());
    const u32 master = make_graph(e, {{types.gain.addr(), 1}});
    store32(master + kGraphNodes, dev);
    f_002b9654(e, 0, 0, 0, gsp());
    ASSERT_TRUE(wait_until([&] { return load16(e + kEngActiveCount) == 1; })) << "the mixer runs no updates";
    // A parameter posted from this thread runs on the mixer thread.
    alignas(8) static u32 values[2][2];
    values[0][0] = 0;
    f_002b9678(e, 0, 0, 0, gsp());
    const u32 g = make_graph(e, {{types.gain.addr(), 1}});
    store32(graph_node(g, 0) + kInstParams, gaddr(values));
    f_002ae170(graph_node(g, 0), 0, 77, 0, gsp());
    f_002b9654(e, 0, 0, 0, gsp());
    ASSERT_TRUE(wait_until([&] { return values[0][0] == 77; }));

    testing::internal::CaptureStderr();
    f_002dd9a8(e, 0, 0, 0, gsp());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("did not stop"), std::string::npos) << log;
    EXPECT_EQ(alloc.live, 0);
    EXPECT_EQ(ref<u8>(track_bridge() + kBrRunning), 0);
    EXPECT_TRUE(wait_until([&] { return g_stops == 1; }));
    e = 0;
}

TEST_F(OutputPath, ReleaseAndSuspendReturnWhenTheMixerThreadIsGone) {
    open(false);                       // no mixer thread at all
    ref<u8>(dev + kDevTimerMode) = 0;  // a ring-mode device whose mixer thread is gone
    store32(track_bridge() + kBrOutputState, 1);
    testing::internal::CaptureStderr();
    f_002dd77c(dev, 0, 0, 0, gsp());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("suspend: no update"), std::string::npos) << log;
    // The suspend request was posted for the audio side all the same.
    EXPECT_EQ(load32(e + kEngineCommandUsed), 8u);

    store32(track_bridge() + kBrOutputState, 0);
    f_002b8f24(dev, 0, 0, 0, gsp());
    store32(e + kEngDevice, dev);
    testing::internal::CaptureStderr();
    f_002dd9a8(e, 0, 0, 0, gsp());
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("did not stop"), std::string::npos) << log;
    EXPECT_EQ(g_audio_track_bridge.engine, 0u);
}

TEST_F(OutputPath, SuspendOfAStoppedOutputDoesNothing) {
    open(false);
    store32(track_bridge() + kBrOutputState, 0);
    const u32 used = load32(e + kEngineCommandUsed);
    f_002dd77c(dev, 0, 0, 0, gsp());
    EXPECT_EQ(load32(e + kEngineCommandUsed), used);
}

// The application's pause and resume reach the output device's pump through the sound bridge:
// paused, the pump is joined (the track stops); resumed, it runs again on the same device.
TEST_F(OutputPath, TheApplicationsPauseAndResumeStopAndRestartTheDevicesPump) {
    open(false);
    store32(track_bridge() + kBrOutputState, 0);
    ASSERT_TRUE(wait_until([&] { return g_plays >= 1; }));
    sound::SoundBridge& bridge = sound::g_sound_bridge;
    const sound::SoundBridge saved = bridge;
    bridge.engine = e;
    bridge.output_node = dev;
    bridge.ready = 1;
    bridge.suspended = 0;
    const u8 engine_byte = ref<u8>(e + kDevPumpRunning);

    int stops = g_stops;
    f_001c8bb0(0, 0, 0, 0, gsp());
    EXPECT_EQ(bridge.suspended, 1);
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 0);
    EXPECT_GT(g_stops, stops);  // the device's pump was joined: the track stopped

    const int plays = g_plays;
    f_001c8bb4(0, 0, 0, 0, gsp());
    EXPECT_EQ(bridge.suspended, 0);
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 1);
    EXPECT_TRUE(wait_until([&] { return g_plays > plays; }));
    // The engine block is not taken for a device.
    EXPECT_EQ(ref<u8>(e + kDevPumpRunning), engine_byte);

    stops = g_stops;
    f_002b8f24(dev, 0, 0, 0, gsp());
    EXPECT_GT(g_stops, stops);
    bridge = saved;
}

// A bridge started without an output node (its master graph gave none) is paused and resumed
// like any other: nothing is asked of a node it does not have.
TEST_F(OutputPath, PauseAndResumeOfABridgeWithoutAnOutputNode) {
    open(false);
    sound::SoundBridge& bridge = sound::g_sound_bridge;
    const sound::SoundBridge saved = bridge;
    bridge.engine = e;
    bridge.output_node = 0;
    bridge.ready = 1;
    bridge.suspended = 0;
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        for (int i = 0; i < 2; i++) {
            f_001c8bb0(0, 0, 0, 0, gsp());
            if (bridge.suspended != 1) std::_Exit(10);
            f_001c8bb4(0, 0, 0, 0, gsp());
            if (bridge.suspended != 0) std::_Exit(11);
        }
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    bridge = saved;
}

// The bridge's shutdown of a suspended output releases the engine and leaves no output node,
// master graph or suspension behind: a resume afterwards reaches nothing.
TEST_F(OutputPath, ShutdownOfASuspendedBridgeLeavesNoOutputBehind) {
    open(false);
    store32(track_bridge() + kBrOutputState, 0);
    ASSERT_TRUE(wait_until([&] { return g_plays >= 1; }));
    sound::SoundBridge& bridge = sound::g_sound_bridge;
    const sound::SoundBridge saved = bridge;
    bridge.mode = 1;  // no active voice list
    bridge.engine = e;
    bridge.output_node = dev;
    bridge.master = 0;
    bridge.scheduler = 0;
    bridge.ready = 1;
    bridge.suspended = 0;
    f_001c8bb0(0, 0, 0, 0, gsp());
    ASSERT_EQ(bridge.suspended, 1);

    testing::internal::CaptureStderr();
    f_001c8498(0, 0, 0, 0, gsp());
    testing::internal::GetCapturedStderr();
    f_002b8f24(dev, 0, 0, 0, gsp());  // the shutdown restarted the pump to drain: stop it again
    e = 0;
    EXPECT_EQ(bridge.engine, 0u);
    EXPECT_EQ(bridge.ready, 0);
    EXPECT_EQ(bridge.output_node, 0u);
    EXPECT_EQ(bridge.master, 0u);
    EXPECT_EQ(bridge.suspended, 0);

    const int plays = g_plays;
    f_001c8bb4(0, 0, 0, 0, gsp());
    f_001c8bb0(0, 0, 0, 0, gsp());
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 0);
    EXPECT_EQ(g_plays, plays);
    bridge = saved;
}

// The bridge's start on the built-in types alone: the master graph gets the master bus as node 0
// (the engine's master input) and the output device as node 1, the output starts, and the track
// receives the mixer's blocks (silence, no voice being connected) until the shutdown.
TEST_F(OutputPath, TheBridgeStartMakesTheMasterGraphAndTheTrackPlaysItsOutput) {
    sound::SoundBridge& bridge = sound::g_sound_bridge;
    const sound::SoundBridge saved = bridge;
    bridge = {};
    testing::internal::CaptureStderr();
    const u32 engine = lo32(f_001c8254(alloc.addr(), 1, 0, 0, gsp()));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(engine, 0u) << log;
    EXPECT_EQ(bridge.ready, 1);
    ASSERT_NE(bridge.master, 0u) << log;
    const u32 master_node = graph_node(bridge.master, 0);
    ASSERT_NE(master_node, 0u);
    EXPECT_EQ(load32(load32(master_node + kInstType) + kTypeId), sound::kMasterTypeId);
    EXPECT_EQ(lo32(f_002aed60(engine, 0, 0, 0, gsp())), master_node);
    ASSERT_NE(bridge.output_node, 0u);
    EXPECT_EQ(bridge.output_node, graph_node(bridge.master, 1));
    EXPECT_EQ(load32(load32(bridge.output_node + kInstType) + kTypeId), sound::kOutputTypeId);
    EXPECT_TRUE(wait_until([&] { return g_plays >= 1 && tapped_samples() >= 4 * kPumpPeriod; }))
        << "plays " << g_plays << ", samples " << tapped_samples() << "\n"
        << log;
    testing::internal::CaptureStderr();
    f_001c8498(0, 0, 0, 0, gsp());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bridge.engine, 0u);
    EXPECT_EQ(bridge.master, 0u);
    bridge = saved;
}

// ---- timer mode ----

TEST_F(OutputPath, BlocksDueFollowTheTargetAndTheBlocksInFlight) {
    open(false);
    f_002b8f24(dev, 0, 0, 0, gsp());
    store32(track_bridge() + kBrOutputState, 0);
    f_002b8f24(dev, 0, 0, 0, gsp());
    ref<float>(dev + kDevRatio) = 1.0f;
    auto& in_flight = ref<s32>(load32(dev + kDevInFlight));
    struct Case {
        u32 state, available;
        s32 target, in_flight;
        u32 due;
    } cases[] = {
        {1, 0, 600, 0, 3},     {1, 0, 600, 2, 1},   {1, 0, 600, 5, 0}, {1, 0, 20000, 0, 63},
        {1, 0, 20000, 10, 53}, {1, 700, 600, 0, 1}, {0, 0, 600, 0, 0}, {2, 0, 600, 13, 50},
    };
    for (const auto& c : cases) {
        store32(track_bridge() + kBrOutputState, c.state);
        store32(dev + kDevAvailable, c.available);
        in_flight = c.in_flight;
        EXPECT_EQ(lo32(f_002cbda8(dev, u32(c.target), 0, 0, gsp())), c.due)
            << c.state << " " << c.available << " " << c.target << " " << c.in_flight;
    }
    store32(track_bridge() + kBrOutputState, 0);
}

}  // namespace

namespace {

// ---- the whole path: graph rendering on the mixer thread, device, ring, pump, track ----

// A source node that renders the test's frame sequence (counter at +64), as floats that convert
// to exactly those 16-bit values.
uint64_t frames_request(u32, u32, u32, u32 wanted, u32) { return ret(wanted); }
uint64_t frames_render(u32 inst, u32 ctx, u32, u32, u32) {
    const u32 in = load32(ctx + kCtxInput);
    const u32 first = load32(inst + kCounter);
    for (u32 i = 0; i < 256; i++) {
        ref<float>(channel_of(in, 0) + 4 * i) = float(left_of(first + i)) / 32768.0f;
        ref<float>(channel_of(in, 1) + 4 * i) = float(right_of(first + i)) / 32768.0f;
    }
    store32(inst + kCounter, first + 256);
    store32(ctx + kCtxFrames, 256);
    ref<u8>(ctx + kCtxChannels) = 2;
    return ret(1);
}

TEST_F(OutputPath, RenderedBlocksReachTheTrackFrameForFrame) {
    // A synchronous job system runs each block's tasks on the mixer thread.
    CountingAllocator job_alloc;
    f_003a6d24(job_alloc.addr(), 0, 0, 0, gsp());
    alignas(8) static u8 cfg[72], sys[32];
    f_003a8d58(gaddr(cfg), 0, 0, 0, gsp());
    cfg[5] = 1;  // synchronous
    f_003a7218(gaddr(sys), 0, 0, 0, gsp());
    ASSERT_NE(lo32(f_003a7388(gaddr(sys), gaddr(cfg), 0, 0, gsp())), 0u);
    store32(e + 72, gaddr(sys));
    ref<u8>(e + 328) = 1;  // blocks go through the job system
    store32(e + 332, 0);

    // The device's job records, as the work-block set-up leaves them for four jobs: taken from the
    // engine's allocator, as the device's close gives them back there once its mixer has stopped.
    static u8 stats[4 * 16];
    const u32 jobs = gallocator_aligned(alloc.addr(), 4 * 56, 0, 0, 8, 0, gsp());
    ASSERT_NE(jobs, 0u);
    std::memset(ptr<void>(jobs), 0, 4 * 56);
    TestType source{0x5352, 1, stub_of("test_frames_request", frames_request),
                    stub_of("test_frames_render", frames_render), 0};
    TestType output{0x4F55, 8, 0, img(0x002e4914), 0};
    store32(dev + kInstType, output.addr());

    open(true);
    store32(dev + kDevOwned, jobs);
    store32(dev + kDevStats, gaddr(stats));
    store16(dev + kDevJobCapacity, 4);
    EXPECT_EQ(load32(dev + kDevCapacity), 1024u);

    f_002b9678(e, 0, 0, 0, gsp());
    const u32 master = make_graph(e, {{source.addr(), 2}, {output.addr(), 2}});
    store32(graph_node(master, 0) + kCounter, 0);
    store32(master + kGraphNodes + 4, dev);
    store32(dev + kInstGraph, master);
    ref<u8>(dev + kInstInputChannels) = 2;
    ref<u8>(dev + kInstChannels) = 2;
    f_002b9654(e, 0, 0, 0, gsp());
    store32(track_bridge() + kBrOutputState, 1);

    const size_t want = 2 * 32 * kPumpPeriod;
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= want; }));
    {
        std::lock_guard<std::mutex> lk(g_tap_lock);
        EXPECT_TRUE(frames_continue(g_tapped, 0, 0));
    }
    // The mixer refills the ring behind the pump's last period.
    EXPECT_TRUE(wait_until([&] { return load32(graph_node(master, 0) + kCounter) > u32(want / 2); }));

    f_002c1de0(dev, 0, 0, 0, gsp());
    EXPECT_EQ(load32(e + kEngDevice), 0u) << "the mixer thread left its loop";
    EXPECT_EQ(g_stops, 1);
    f_002dd9a8(e, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, 0);
    f_003a745c(gaddr(sys), 0, 0, 0, gsp());
    e = 0;
}

}  // namespace

namespace {

// ---- partition of the graph order into jobs ----

struct Partition {
    std::vector<std::array<u32, 3>> jobs;  // {first, count, level}
};

Partition partition(const std::vector<u32>& levels, u32 workers, u32 threshold) {
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    CountingAllocator job_alloc;
    f_003a6d24(job_alloc.addr(), 0, 0, 0, gsp());
    alignas(8) static u8 cfg[72], sys[32];
    f_003a8d58(gaddr(cfg), 0, 0, 0, gsp());
    cfg[5] = 1;
    f_003a7218(gaddr(sys), 0, 0, 0, gsp());
    f_003a7388(gaddr(sys), gaddr(cfg), 0, 0, gsp());
    std::vector<std::array<u32, 32>> graphs(levels.size());
    std::vector<u32> order(2 * levels.size());
    for (size_t k = 0; k < levels.size(); k++) {
        store32(gaddr(graphs[k].data()) + kGraphStage, levels[k]);
        order[2 * k] = gaddr(graphs[k].data());
    }
    store32(e + kEngActive, gaddr(order.data()));
    static u8 dev[512], jobs[16 * 56], stats[16 * 16];
    std::memset(dev, 0, sizeof dev);
    const u32 d = gaddr(dev);
    store32(d + kInstEngine, e);
    store32(d + kDevOwned, gaddr(jobs));
    store32(d + kDevStats, gaddr(stats));
    store16(d + kDevJobCapacity, 16);
    store32(d + kDevContexts, workers);
    store32(d + kDevParallelMin, threshold);
    store32(d + kDevLevels, *std::max_element(levels.begin(), levels.end()) + 1);
    u32 start[3], end[3];
    StackArgs st(gsp(), {gaddr(start), gaddr(end)});
    f_002e86e0(d, u32(levels.size()), 1, gaddr(sys), st.sp);
    Partition p;
    for (u32 j = 0; j < load16(d + kDevJobCount); j++) {
        const u32 job = gaddr(jobs) + 56 * j;
        p.jobs.push_back({load16(job + 42), load16(job + 40), load16(job + 44)});
        EXPECT_EQ(load32(job + 12), gaddr(stats) + 16 * j);
    }
    EXPECT_NE(start[1], 0u) << "a start task";
    g_audio_track_bridge.engine = 0;
    return p;
}

using Jobs = std::vector<std::array<u32, 3>>;

TEST(BlockJobs, LevelsSplitOverWorkersOrMergeBelowTheThreshold) {
    audiotest::ensure_environment();
    // Seven nodes of one level over three workers: 3, 2, 2.
    EXPECT_EQ(partition({0, 0, 0, 0, 0, 0, 0}, 3, 2).jobs, (Jobs{{0, 3, 0}, {3, 2, 0}, {5, 2, 0}}));
    // Two nodes over four workers: two jobs of one.
    EXPECT_EQ(partition({0, 0}, 4, 2).jobs, (Jobs{{0, 1, 0}, {1, 1, 0}}));
    // Every level below the threshold: one job with the first node's level.
    EXPECT_EQ(partition({0, 1, 1, 2}, 3, 4).jobs, (Jobs{{0, 4, 0}}));
    // A small level waits in the serial group until a large one closes it.
    EXPECT_EQ(partition({0, 1, 1, 1, 2}, 2, 2).jobs, (Jobs{{0, 1, 0}, {1, 2, 1}, {3, 1, 1}, {4, 1, 2}}));
    // A threshold of 0 never groups; an empty level is skipped.
    EXPECT_EQ(partition({0, 2}, 1, 0).jobs, (Jobs{{0, 1, 0}, {1, 1, 2}}));
}

}  // namespace
