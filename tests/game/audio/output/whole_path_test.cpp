// The whole output path on SDL's dummy audio driver: graph instances rendered by the engine on the
// mixer thread, the output device's 16-bit mix block, the ring, the PCM pump and the Java audio
// track. A sound encoded at test time is decoded while the mixer renders, and what reaches the
// track must be the decoder's output frame for frame, through a starved pump, a halt and a pause;
// and 64 voices are started and stopped from the game thread while the mixer renders.
#include <cmath>
#include <random>

#include "../mp3_test_util.h"
#include "../output_path_test_util.h"

using namespace outputpath;

namespace {

constexpr u32 kRate = 48000;
constexpr u32 kMp3FrameBytes = 384;  // MPEG-1 layer III, 128 kbit/s at 48 kHz, never padded
constexpr u32 kMp3FrameSamples = 1152;

// ---- the stand-in sound ----

// A stereo 48 kHz WAV of `seconds`: two tones that glide, and a noise band, so that every frame
// differs from its neighbours.
void write_sound(const std::string& path, u32 seconds) {
    const u32 n = kRate * seconds;
    std::ofstream f(path, std::ios::binary);
    f.write("RIFF", 4), mp3test::put32(f, 36 + n * 4), f.write("WAVEfmt ", 8);
    mp3test::put32(f, 16), mp3test::put16(f, 1), mp3test::put16(f, 2), mp3test::put32(f, kRate);
    mp3test::put32(f, kRate * 4), mp3test::put16(f, 4), mp3test::put16(f, 16), f.write("data", 4);
    mp3test::put32(f, n * 4);
    u32 seed = 777;
    double phase[2] = {0, 0};
    for (u32 i = 0; i < n; i++) {
        const double t = double(i) / kRate;
        for (u32 c = 0; c < 2; c++) {
            phase[c] += 2 * M_PI * (300.0 + 200.0 * c + 150.0 * std::sin(0.7 * t + c)) / kRate;
            seed = seed * 1103515245u + 12345u;
            const double noise = (double((seed >> 8) & 0xFFFF) / 32768.0 - 1.0) * 0.05;
            const double v = 0.4 * std::sin(phase[c]) + noise;
            mp3test::put16(f, u32(s16(std::lround(v * 30000))));
        }
    }
}

// The sound encoded at 128 kbit/s without the encoder's tag frame: whole 384-byte frames only.
std::vector<u8> encode_sound(u32 seconds) {
    const std::string wav = mp3test::temp_dir() + "/whole_path.wav",
                      mp3 = mp3test::temp_dir() + "/whole_path.mp3";
    write_sound(wav, seconds);
    const std::string cmd = "lame --quiet -t --noreplaygain --cbr -b 128 " + wav + " " + mp3;
    std::vector<u8> data;
    if (std::system(cmd.c_str()) == 0) data = mp3test::read_file(mp3);
    std::remove(wav.c_str());
    std::remove(mp3.c_str());
    return data;
}

// The 16-bit sample the output makes of a float: scaled by 2^15, truncated toward zero, saturated.
int16_t pcm(float x) {
    const double v = std::trunc(double(x) * 32768.0);
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// The decoder's whole output, decoded ahead of the playback by a decoder of its own, as the
// interleaved 16-bit frames that the track must receive.
std::vector<int16_t> expected_pcm(const std::vector<u8>& mp3) {
    u32 failures = 0;
    const auto planes = mp3test::our_decode(mp3, 2, &failures);
    EXPECT_EQ(failures, 0u);
    std::vector<int16_t> out;
    for (size_t i = 0; i < planes[0].size(); i++)
        out.push_back(pcm(planes[0][i])), out.push_back(pcm(planes[1][i]));
    return out;
}

// ---- a voice fed by the MP3 stream decoder ----

// The stream decoder instance over one segment holding the whole sound, and the voice's pull of
// 256 frames a block from it, a decoded frame at a time. The voice can be held inside its render,
// which stalls the mixer thread as a slow decoder would.
struct DecodedVoice {
    const std::vector<u8>& mp3;
    u8* raw;
    u32 inst;
    std::vector<u8> history = std::vector<u8>(2 * 4608 + 16);
    std::vector<float> cache = std::vector<float>(2 * kMp3FrameSamples);
    u32 cached = 0, at = 0, frames_left;
    std::atomic<u32> handed{0};  // frames handed to the graph
    std::atomic<bool> hold{false}, held{false};

    static constexpr u32 kQueueAt = 2416;  // the segment queue, behind the decoder's state

    explicit DecodedVoice(const std::vector<u8>& data) : mp3(data) {
        raw = static_cast<u8*>(std::aligned_alloc(16, kQueueAt + 32));
        std::memset(raw, 0, kQueueAt + 32);
        inst = gaddr(raw);
        store32(inst + 40, kQueueAt);
        ref<u8>(inst + 50) = 2;
        ref<u8>(inst + 54) = 1;
        ref<u8>(inst + 56 + 248) = 2;
        store32(inst + 56 + 260, (gaddr(history.data()) + 15) & ~15u);
        const u32 frames = u32(mp3.size() / kMp3FrameBytes);
        frames_left = frames * kMp3FrameSamples;
        store32(inst + kQueueAt + 8, gaddr(mp3.data()));  // the data, at a fixed address
        store32(inst + kQueueAt + 20, frames_left);       // end in samples; continuity 0 resets
    }
    ~DecodedVoice() { std::free(raw); }

    void render(u32 ctx) {
        if (hold) {
            held = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            held = false;
        }
        const u32 in = load32(ctx + kCtxInput);
        float* out[2] = {ptr<float>(channel_of(in, 0)), ptr<float>(channel_of(in, 1))};
        for (u32 i = 0; i < kBlockFrames; i++) {
            if (at == cached) next_frame();
            for (u32 c = 0; c < 2; c++) out[c][i] = at < cached ? cache[kMp3FrameSamples * c + at] : 0.0f;
            if (at < cached) at++;
        }
        handed += kBlockFrames;
        store32(ctx + kCtxFrames, kBlockFrames);
        ref<u8>(ctx + kCtxChannels) = 2;
    }

    void next_frame() {
        cached = at = 0;
        if (frames_left == 0) return;  // past the end: silence (the tests stop well before)
        struct {
            u32 word0, data, word8;
            u16 word12, stride;
        } block = {0, gaddr(cache.data()), 0, 0, u16(kMp3FrameSamples)};
        cached = lo32(f_002e36f0(inst, gaddr(&block), 0, 0, gsp()));
        frames_left -= std::min(frames_left, cached);
    }
};

DecodedVoice* g_voice = nullptr;

uint64_t decoded_request(u32, u32, u32, u32 wanted, u32) { return ret(wanted); }
uint64_t decoded_render(u32, u32 ctx, u32, u32, u32) {
    g_voice->render(ctx);
    return ret(1);
}

// ---- the fixture: a synchronous job system and the device at the end of a master graph ----

class WholePath : public OutputPath {
public:
    CountingAllocator job_alloc;
    alignas(8) u8 cfg[72] = {}, sys[32] = {};
    u8 jobs[4 * 56] = {}, stats[4 * 16] = {};
    TestType output{0x4F55, 8, 0, img(0x002e4914), 0};
    u32 master = 0;

    // Opens the device with its mixer thread and puts it behind `first`, the master graph's node 0;
    // the output state stays 0 until the test starts it.
    void start(u32 first_type) {
        f_003a6d24(job_alloc.addr(), 0, 0, 0, gsp());
        f_003a8d58(gaddr(cfg), 0, 0, 0, gsp());
        cfg[5] = 1;  // synchronous: each block's tasks run on the mixer thread
        f_003a7218(gaddr(sys), 0, 0, 0, gsp());
        ASSERT_NE(lo32(f_003a7388(gaddr(sys), gaddr(cfg), 0, 0, gsp())), 0u);
        store32(e + 72, gaddr(sys));
        ref<u8>(e + 328) = 1;
        store32(e + 332, 0);
        store32(dev + kInstType, output.addr());
        open(true);
        started = true;
        // The device's job records, as the work-block set-up leaves them for four jobs.
        store32(dev + kDevOwned, gaddr(jobs));
        store32(dev + kDevStats, gaddr(stats));
        store16(dev + kDevJobCapacity, 4);

        f_002b9678(e, 0, 0, 0, gsp());
        master = make_graph(e, {{first_type, 2}, {output.addr(), 2}});
        store32(master + kGraphNodes + 4, dev);
        store32(dev + kInstGraph, master);
        ref<u8>(dev + kInstInputChannels) = 2;
        ref<u8>(dev + kInstChannels) = 2;
        f_002b9654(e, 0, 0, 0, gsp());
    }

    // Closes the device (the mixer thread leaves), releases the engine and checks that every block
    // of the engine's allocator came back. The test's own job records leave the device first (its
    // close would free them), once the stopped mixer builds no more blocks on them.
    void finish() {
        EXPECT_TRUE(mixer_took_in(0)) << "the mixer never took in the stop";
        store32(dev + kDevOwned, 0);
        f_002c1de0(dev, 0, 0, 0, gsp());
        EXPECT_EQ(load32(e + kEngDevice), 0u) << "the mixer thread left its loop";
        f_002dd9a8(e, 0, 0, 0, gsp());
        EXPECT_EQ(alloc.live, 0);
        f_003a745c(gaddr(sys), 0, 0, 0, gsp());
        e = 0;
        started = false;
    }

    // A test that stopped before its finish (a failed assertion) still closes the device, so that
    // its mixer thread leaves before the device's memory goes back and a later test's device
    // takes it.
    void TearDown() override {
        if (started) {
            set_state(0);
            mixer_took_in(0, true);
            store32(dev + kDevOwned, 0);
            testing::internal::CaptureStderr();
            f_002c1de0(dev, 0, 0, 0, gsp());
            testing::internal::GetCapturedStderr();
            f_003a745c(gaddr(sys), 0, 0, 0, gsp());
            started = false;
        }
        OutputPath::TearDown();
    }
    bool started = false;

    static void set_state(u32 state) { set_bridge_word(kBrOutputState, state); }

    // Waits until the mixer has taken in the output state `state` that the test set: it records
    // the state it saw at its next check, after the block it may have begun under the old state,
    // or it stays idle over a full ring. A quiet spell alone does not show that no block is still
    // to come, since a busy machine can hold the mixer between its check of the state and the
    // render for longer than any spell. Without the pump nothing else wakes the mixer, so it is
    // woken here as the pump wakes it.
    // A teardown after a failure (`brief`) gives up after 10 s, and its answer is not used: the
    // test has had its verdict.
    bool mixer_took_in(u32 state, bool brief = false) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        return wait_until(
            [&] {
                if (bridge_word(kBrPreviousState) == state || ring_available(dev) == capacity()) return true;
                const u32 wake = wake_semaphore(dev);
                if (s32(lo32(f_00293eb8(wake, 0, 0, 0, gsp()))) == 0) f_00293fdc(wake, 1, 0, 0, gsp());
                return brief && std::chrono::steady_clock::now() > until;
            });
    }

    // The frames the voice handed once the mixer has taken in output state `state`: in a halt or
    // a stop it hands no more.
    u32 handed_once_seen(DecodedVoice& voice, u32 state) {
        EXPECT_TRUE(mixer_took_in(state)) << "the mixer never took in output state " << state;
        return voice.handed;
    }

    // Waits until the ring holds less than a period: the pump has taken what it could, and a
    // period it was delivering has reached the track (it takes the count down after the write).
    bool ring_drained() {
        return wait_until([&] { return ring_available(dev) < kPumpPeriod; });
    }
};

// Where the `frames` frames from sample `from` on are found in the expected frames: the expected
// frame index at which they start, searched from frame `earliest` for at most `span` frames; -1
// when nowhere.
long found_at(const std::vector<int16_t>& got, size_t from, size_t frames, const std::vector<int16_t>& want,
              size_t earliest, size_t span) {
    const size_t n = 2 * frames;
    if (from + n > got.size()) return -1;
    for (size_t f = earliest; f <= earliest + span && 2 * f + n <= want.size(); f++)
        if (std::equal(got.begin() + long(from), got.begin() + long(from + n), want.begin() + long(2 * f)))
            return long(f);
    return -1;
}

// Compares the samples [from, to) with the expected frames starting at frame `first`.
::testing::AssertionResult same_frames(const std::vector<int16_t>& got, size_t from, size_t to,
                                       const std::vector<int16_t>& want, size_t first) {
    for (size_t i = from; i < to; i++) {
        const size_t w = 2 * first + (i - from);
        if (w >= want.size()) return ::testing::AssertionFailure() << "ran past the decoded sound at " << i;
        if (got[i] != want[w])
            return ::testing::AssertionFailure()
                   << "frame " << (i - from) / 2 << " channel " << (i - from) % 2 << ": got " << got[i]
                   << " want " << want[w];
    }
    return ::testing::AssertionSuccess();
}

TEST_F(WholePath, TenSecondsOfADecodedSoundReachTheTrackFrameForFrameThroughAStarvedPump) {
    const auto mp3 = encode_sound(12);
    ASSERT_FALSE(mp3.empty()) << "the MP3 encoder failed";
    ASSERT_EQ(mp3.size() % kMp3FrameBytes, 0u);
    ASSERT_EQ(mp3[0], 0xFF);
    ASSERT_EQ((mp3[2] >> 2) & 3, 1) << "not 48 kHz";
    const auto want = expected_pcm(mp3);
    ASSERT_GE(want.size(), 2u * 11 * kRate);

    DecodedVoice voice(mp3);
    g_voice = &voice;
    TestType source{0x4445, 1, stub_of("test_decoded_request", decoded_request),
                    stub_of("test_decoded_render", decoded_render), 0};
    start(source.addr());
    set_state(1);

    // After about four seconds the decoder stalls: the ring runs dry, the pump starves and the
    // track receives nothing, while the pump keeps running; then the decoder goes on.
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= 2u * 4 * kRate; }));
    voice.hold = true;
    ASSERT_TRUE(wait_until([&] { return voice.held.load(); }));
    ASSERT_TRUE(ring_drained());
    const size_t starved = tapped_samples();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tapped_samples(), starved) << "the pump handed over frames it did not have";
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 1);
    voice.hold = false;

    const size_t ten_seconds = 2u * 10 * kRate;
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= ten_seconds; }));
    set_state(0);
    f_002b8f24(dev, 0, 0, 0, gsp());  // pause: the pump leaves, stopping the track
    finish();
    g_voice = nullptr;

    std::lock_guard<std::mutex> lk(g_tap_lock);
    ASSERT_GE(g_tapped.size(), ten_seconds);
    EXPECT_TRUE(same_frames(g_tapped, 0, g_tapped.size(), want, 0));
    EXPECT_EQ(g_tapped.size() % (2 * kPumpPeriod), 0u) << "whole periods only";
    EXPECT_EQ(g_plays, 1);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(g_detaches, 1);
    // Everything handed to the track went on to SDL's device.
    EXPECT_TRUE(wait_until([&] { return cv_audio_samples >= g_tapped.size(); })) << cv_audio_samples;
}

TEST_F(WholePath, HaltAndPauseStopTheDeliveryAndResumeContinuesTheSoundWithoutRepeating) {
    const auto mp3 = encode_sound(6);
    ASSERT_FALSE(mp3.empty()) << "the MP3 encoder failed";
    const auto want = expected_pcm(mp3);
    DecodedVoice voice(mp3);
    g_voice = &voice;
    TestType source{0x4445, 1, stub_of("test_decoded_request", decoded_request),
                    stub_of("test_decoded_render", decoded_render), 0};
    start(source.addr());
    set_state(1);
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= 2u * kRate / 2; }));

    // Halted: the mixer renders nothing, the pump drains the ring at its pace without delivering.
    set_state(2);
    const u32 handed = handed_once_seen(voice, 2);
    ASSERT_TRUE(ring_drained()) << "the pump stopped consuming";
    const size_t halted_at = tapped_samples();
    const u32 held = ring_available(dev) + load32(dev + kDevStaged);  // kept across the halt
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(tapped_samples(), halted_at);
    EXPECT_EQ(voice.handed.load(), handed) << "the mixer rendered while halted";
    EXPECT_EQ(ring_available(dev) + load32(dev + kDevStaged), held);
    // Playing again: the sound goes on after the frames the pump dropped, none repeated.
    set_state(1);
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= halted_at + 2u * kRate / 2; }));

    // Paused as the application pauses: output stopped, the pump joined (the track stopped and
    // the thread detached); the device keeps its ring and the decoder stays where it was.
    set_state(0);
    f_002b8f24(dev, 0, 0, 0, gsp());
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 0);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(g_detaches, 1);
    const u32 handed_at_pause = handed_once_seen(voice, 0);
    const size_t paused_at = tapped_samples();
    const u32 kept = ring_available(dev);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(tapped_samples(), paused_at);
    EXPECT_EQ(ring_available(dev), kept);
    EXPECT_EQ(voice.handed.load(), handed_at_pause);
    // Resumed: the pump starts again (the track plays again) and the output restarts from an
    // emptied ring and mix block; the sound continues with the frames not yet rendered.
    f_002b9678(e, 0, 0, 0, gsp());
    f_002b8e88(dev, 0, 0, 0, gsp());
    f_002b9654(e, 0, 0, 0, gsp());
    f_002ca4f0(dev, 0, 0, 0, gsp());
    EXPECT_EQ(bridge_word(kBrOutputState), 1u);
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= paused_at + 2u * kRate / 2; }));
    set_state(0);
    f_002b8f24(dev, 0, 0, 0, gsp());
    finish();
    g_voice = nullptr;

    std::lock_guard<std::mutex> lk(g_tap_lock);
    EXPECT_EQ(g_plays, 2);
    EXPECT_EQ(g_stops, 2);
    EXPECT_TRUE(same_frames(g_tapped, 0, halted_at, want, 0));
    // Across the halt the sound goes on with what the ring and the mix block kept, then with the
    // first block rendered after the halt; none is repeated. The pump dropped whole periods of the
    // ring while halted (at most a ring's worth). A block whose render had begun as the halt came
    // reaches the output device in the halt, which writes nothing: that block is the one other
    // gap the halt may leave.
    const size_t after_halt = halted_at / 2;
    if (held > 0) {
        const long kept_from = found_at(g_tapped, halted_at, held, want, after_halt, kRingFrames);
        ASSERT_GE(kept_from, long(after_halt)) << "what the ring and the mix block kept did not follow the halt";
        EXPECT_EQ((size_t(kept_from) - after_halt) % kPumpPeriod, 0u) << "the pump drops whole periods";
        const size_t gap = handed - (size_t(kept_from) + held);
        EXPECT_TRUE(gap == 0 || gap == kBlockFrames) << "a gap of " << gap << " frames after the kept ones";
    } else {
        EXPECT_LE(handed - after_halt, kRingFrames + kBlockFrames);
    }
    EXPECT_TRUE(same_frames(g_tapped, halted_at + 2 * held, paused_at, want, handed));
    // The resumed output starts from an emptied ring and mix block: what they held is dropped and
    // the sound continues with the first frame rendered after the resume.
    EXPECT_TRUE(same_frames(g_tapped, paused_at, g_tapped.size(), want, handed_at_pause));
}

// The application pauses while the output is halted: the suspend renders a block itself and
// returns once the engine has run an update, although the mixer thread had been waiting for its
// next period when the halt came; the mixer goes on when the output plays again.
TEST_F(WholePath, SuspendWhileHaltedReturnsAfterAnUpdateAndTheMixerGoesOn) {
    NodeTypes types;
    start(types.source.addr());
    set_state(1);
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= 2u * 4 * kPumpPeriod; }));
    set_state(2);
    ASSERT_TRUE(ring_drained());
    const u32 updates = atomic_load32(e + kEngUpdateCounter);

    std::atomic<bool> done{false};
    testing::internal::CaptureStderr();
    std::thread suspend([&] {
        f_002dd77c(dev, 0, 0, 0, gsp());
        done = true;
    });
    if (!wait_until([&] { return done.load(); })) {
        std::fprintf(stderr, "suspend of a halted output never returned\n");
        std::abort();  // the suspending thread is stuck: nothing can be torn down
    }
    suspend.join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("no update"), std::string::npos) << log;
    EXPECT_GT(atomic_load32(e + kEngUpdateCounter), updates);

    set_state(1);
    const size_t resumed_at = tapped_samples();
    EXPECT_TRUE(wait_until([&] { return tapped_samples() >= resumed_at + 2u * 4 * kPumpPeriod; }));
    set_state(0);
    f_002b8f24(dev, 0, 0, 0, gsp());
    finish();
}

// ---- 64 voices started and stopped from the game thread ----

// The voices' nodes: a source that plays a set number of frames (kRemaining) and then finishes
// its graph, as a player does at the end of its queue, and a send into the master bus. Both are
// made by the engine's graph creation through the type's state size and construct functions.
constexpr float kVoiceLevel = 1.0f / 256.0f;

uint64_t voice_node_size(u32, u32, u32, u32, u32) { return ret(kNodeSize); }
uint64_t voice_node_construct(u32 node, u32, u32 type, u32, u32) {
    store32(node + kInstVtable, test_node_vtable());
    store32(node + kInstPorts, node + kPortsAt);
    for (u32 p = 0; p < ref<u8>(type + kTypePortCount); p++) {
        const u32 port = node + kPortsAt + kPortSize * p;
        store32(port + kPortKind, 0);
        ref<u8>(port + kPortIsOutput) = 1;
        store32(port + kPortInstanceOffset, node - port);
    }
    store32(node + kCounter, 0);
    return ret(1);
}
uint64_t voice_request(u32 inst, u32, u32, u32 wanted, u32) {
    return ret(std::min(wanted, load32(inst + kRemaining)));
}
uint64_t voice_render(u32 inst, u32 ctx, u32, u32, u32 sp) {
    const u32 left = load32(inst + kRemaining);
    if (left == 0) {
        // Dry: a running graph starts finishing, under the engine lock like every state change.
        const u32 g = load32(inst + kInstGraph), e = load32(inst + kInstEngine);
        engine_lock(e, sp);
        if (ref<u8>(g + kGraphState) == kRunning) {
            ref<float>(g + kGraphEnd) = ref<float>(g + kGraphTail);
            ref<u8>(g + kGraphState) = kFinishing;
            graph_list_push(e, kEngFinishing, g);
        }
        engine_unlock(e, sp);
        return ret(0);
    }
    const u32 n = std::min(left, kBlockFrames);
    const u32 in = load32(ctx + kCtxInput);
    for (u32 c = 0; c < 2; c++)
        for (u32 i = 0; i < n; i++) ref<float>(channel_of(in, c) + 4 * i) = kVoiceLevel;
    store32(inst + kRemaining, left - n);
    store32(inst + kCounter, load32(inst + kCounter) + n);
    store32(ctx + kCtxFrames, n);
    ref<u8>(ctx + kCtxChannels) = 2;
    return ret(1);
}

struct VoiceType {
    u32 words[16] = {};
    u32 functions[3] = {};
    VoiceType(u32 id, u8 kind, u32 request, u32 render, u8 ports) {
        words[kTypeStateSize / 4] = stub_of("test_voice_node_size", voice_node_size);
        words[kTypeConstruct / 4] = stub_of("test_voice_node_construct", voice_node_construct);
        words[kTypeFunctions / 4] = gaddr(functions);
        words[kTypeId / 4] = id;
        ptr<u8>(gaddr(words))[kTypeKind] = kind;
        ptr<u8>(gaddr(words))[kTypePortCount] = ports;
        functions[1] = request;
        functions[2] = render;
    }
    u32 addr() { return gaddr(words); }
};

// A graph description naming a node type that was never registered builds nothing and takes no
// memory; the engine goes on building graphs of known types.
TEST_F(WholePath, AGraphOfAnUnregisteredNodeTypeIsNotBuilt) {
    NodeTypes types;
    VoiceType source{0x5643, 1, stub_of("test_voice_request", voice_request),
                     stub_of("test_voice_render", voice_render), 0};
    start(types.bus.addr());
    const int before = alloc.live;
    const u32 missing[6] = {0, source.addr(), 2, 0, 0, 2};
    f_002b9678(e, 0, 0, 0, gsp());
    EXPECT_EQ(lo32(f_002d18e4(e, 255, 2, gaddr(missing), gsp())), 0u);
    f_002b9654(e, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, before);
    finish();
}

TEST_F(WholePath, SixtyFourVoicesStartAndStopFromTheGameThreadWhileTheMixerRenders) {
    NodeTypes types;  // the master bus
    VoiceType source{0x5643, 1, stub_of("test_voice_request", voice_request),
                     stub_of("test_voice_render", voice_render), 0};
    VoiceType send{0x5653, 8, 0, stub_of("test_send_render", send_render), 1};
    start(types.bus.addr());
    set_state(1);
    const u32 bus_port = instance_port(graph_node(master, 0), 0);
    ASSERT_TRUE(wait_until([&] { return tapped_samples() >= 4 * kPumpPeriod; }));
    const int baseline = alloc.live;

    constexpr u32 kVoices = 64, kRounds = 4;
    std::mt19937 random(2024);
    size_t heard = 0;
    u32 finished = 0, stopped = 0, peak = 0;
    for (u32 round = 0; round < kRounds; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        struct Voice {
            u32 graph = 0, frames = 0;
            bool stopped = false, released = false;
        };
        std::vector<Voice> voices(kVoices);
        // Start: each voice plays 1 to 40 blocks (some not a whole block); now and then the game
        // stops one that is playing.
        for (u32 v = 0; v < kVoices; v++) {
            Voice& voice = voices[v];
            voice.frames = 1 + random() % (40 * kBlockFrames);
            f_002b9678(e, 0, 0, 0, gsp());
            const u32 desc[6] = {0, source.addr(), 2, 0, send.addr(), 2};
            voice.graph = lo32(f_002d18e4(e, 255, 2, gaddr(desc), gsp()));
            if (voice.graph) {
                store32(graph_node(voice.graph, 0) + kRemaining, voice.frames);
                f_002ae9b8(instance_port(graph_node(voice.graph, 1), 0), bus_port, 0, 0, gsp());
            }
            peak = std::max<u32>(peak, load16(e + kEngActiveCount));
            f_002b9654(e, 0, 0, 0, gsp());
            ASSERT_NE(voice.graph, 0u) << v;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            if (random() % 3 == 0) {
                // Only a voice the engine has activated can be stopped (a stop request that
                // reaches the update before the activation leaves the voice running).
                Voice& victim = voices[random() % (v + 1)];
                f_002b9678(e, 0, 0, 0, gsp());
                const bool active = load32(e + kEngUpdateCounter) != load32(victim.graph + kGraphCreated);
                if (active && ref<u8>(victim.graph + kGraphState) == kRunning) {
                    f_002aedcc(victim.graph, 0, 0, 0, gsp());
                    victim.stopped = true;
                }
                f_002b9654(e, 0, 0, 0, gsp());
            }
        }
        // Every voice reports its end: finished once played out, or stopped; the game then posts
        // its release, as the sound bridge reaps its voices.
        u32 ended = 0;
        ASSERT_TRUE(wait_until(
            [&] {
                for (Voice& voice : voices) {
                    if (voice.released) continue;
                    f_002b9678(e, 0, 0, 0, gsp());
                    peak = std::max<u32>(peak, load16(e + kEngActiveCount));
                    const u8 state = ref<u8>(voice.graph + kGraphState);
                    if (state == kFinished || state == kStopped) {
                        if (state == kFinished) {
                            EXPECT_FALSE(voice.stopped) << "a stopped voice played out";
                            EXPECT_EQ(load32(voice.graph + kGraphEndReason), u32(kEndPlayedOut));
                            EXPECT_EQ(load32(graph_node(voice.graph, 0) + kCounter), voice.frames)
                                << "finished before all its frames were rendered";
                        } else {
                            EXPECT_TRUE(voice.stopped) << "a voice that was not stopped stopped";
                        }
                        (state == kFinished ? finished : stopped)++;
                        f_002aed94(voice.graph, 0, 0, 0, gsp());
                        voice.released = true;
                        ended++;
                    }
                    f_002b9654(e, 0, 0, 0, gsp());
                }
                return ended == kVoices;
            }))
            << ended << " of " << kVoices << " voices ended";
        // Once the releases have run, every block the voices took is back; the bus keeps the mix
        // buffer of its input port from its first connection on (it goes with the master graph).
        ASSERT_NE(load32(bus_port + kPortBuffer), 0u);
        EXPECT_TRUE(wait_until([&] { return alloc.live == baseline + 1; }))
            << alloc.live << " vs " << baseline << " + the bus buffer";
        EXPECT_EQ(load16(e + kEngActiveCount), 1u) << "only the master graph is active";
        // Every frame the mixer rendered for the round's voices reaches the track before it is
        // judged, however far the pump's thread is behind the mixer.
        ASSERT_TRUE(mixer_passes(dev, 0));
        std::lock_guard<std::mutex> lk(g_tap_lock);
        for (size_t i = heard; i < g_tapped.size(); i++)
            if (g_tapped[i] != 0) {
                heard = g_tapped.size();
                break;
            }
        EXPECT_EQ(heard, g_tapped.size()) << "no voice reached the track";
    }
    // Both ends were exercised, with many voices sounding at once.
    EXPECT_GT(finished, kVoices);
    EXPECT_GT(stopped, 4u);
    EXPECT_GE(peak, 16u) << "voices never overlapped";
    EXPECT_EQ(ref<u8>(dev + kDevPumpRunning), 1);
    set_state(0);
    f_002b8f24(dev, 0, 0, 0, gsp());
    finish();
}

}  // namespace
