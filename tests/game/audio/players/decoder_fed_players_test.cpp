// Players fed by decoders: the pull against small fake decoders (cache hand-out, surplus cut at a
// segment's end, segment wrap, a decoder that yields nothing, direct-mode calls that cross a
// segment), and the SingleDecoderPlayer rendered through the graph from queued buffers of 16-bit
// PCM, ADPCM blocks and an MP3 stream: the decoder's own samples in order, then silence. The
// MultiEntryPlayer and the ScheduledEntryPlayer producer over their entries and slots.
#include <vector>

#include "../engine_test_util.h"
#include "../mp3_test_util.h"
#include "game/audio/players/decoder_players.h"
#include "game/audio/players/player_nodes.h"

// Exercises the frame pull f_002d6184 and three players by writing their fields, segments and
// slots through named offsets, calling the routines and reading the fields back. The pull tests
// and the entry players read from a FakeDecoder, whose samples count upward, so a sample's value
// tells which produced frame it was. The SingleDecoderPlayer tests use the real decoder types
// instead. Their expected samples come from own_output, which calls a decoder's produce operation
// directly, while play sends the same buffers through queue, feed and render. In play the decoder
// is installed before buffers are queued, all groups are fed before the first render, and the
// decoder is destroyed after the last one.
extern uint32_t dt_pcm16_little[];
extern uint32_t dt_adpcm[];
extern uint32_t dt_mp3[];

using namespace enginetest;

namespace {

// ---- fake decoders for the pull ----

// A decoder instance laid out by hand: 4 segments at +64, a cache record at +192 over `cache`.
struct FakeDecoder {
    // Holds everything the pull reads through offsets: segments of 32 bytes from 64 up to 192,
    // then the cache record, then this object's address at 240. The block contains the addresses
    // of `cache` and of the object itself, so a FakeDecoder must not be copied or moved once
    // constructed.
    alignas(16) u8 raw[256] = {};
    std::vector<float> cache;
    u32 next_value = 0;  // the produce operation writes counting values
    u32 yield = 0;       // frames per produce call (0: as asked)
    bool cached;
    // The cache has two planes of `capacity` floats, one per channel. A test in cached mode must
    // keep `yield` within `capacity`, because produce writes that many frames per plane without
    // checking.
    FakeDecoder(bool cached_mode, u32 capacity) : cache(2 * capacity), cached(cached_mode) {
        const u32 d = addr();
        store32(d + kDecProduce, stub_of("test_fake_produce", produce));
        // The queue and cache fields hold offsets from the decoder's start, not addresses; the
        // record's data field below takes an address.
        store32(d + kDecQueue, 64);
        store16(d + kDecCache, 192);
        ref<u8>(d + kDecChannels) = 2;
        ref<u8>(d + kDecSegmentCount) = 4;
        ref<u8>(d + kDecCached) = cached_mode ? 1 : 0;
        auto& rec = ref<ChannelRecord>(d + 192);
        rec.data = gaddr(cache.data());
        rec.stride = u16(capacity);
        rec.capacity = 2;
        // The produce operation is a static function that receives only the decoder's address, so
        // it finds its C++ object through this word.
        store32(d + 240, gaddr(this));
    }
    u32 addr() { return gaddr(raw); }
    // Queues samples [start, end) as segment k. An end of 0 marks a freed segment, which is what
    // the tests look for through end_of after a segment is used up.
    void segment(u32 k, s32 start, s32 end) {
        store32(decoder_segment(addr(), k) + kSegStartSample, u32(start));
        store32(decoder_segment(addr(), k) + kSegEndSample, u32(end));
    }
    s32 end_of(u32 k) { return s32(load32(decoder_segment(addr(), k) + kSegEndSample)); }
    static uint64_t produce(u32 dec, u32 record, u32 frames, u32, u32) {
        auto* self = ptr<FakeDecoder>(load32(dec + 240));
        // A nonzero `yield` overrides the request, so the call may return more frames than were
        // asked for, as a decoder working in whole blocks does.
        const u32 n = self->yield ? self->yield : frames;
        for (u32 c = 0; c < ref<u8>(dec + kDecChannels); c++)
            for (u32 i = 0; i < n; i++)
                ref<float>(channel_of(record, c) + 4 * i) = float(self->next_value + i + 10000 * c);
        // Counts each frame produced, including any the pull later cuts off. A cut therefore shows
        // as a jump in the values: with 64 produced and 50 kept, the next segment begins at 64,
        // not 50.
        self->next_value += n;
        return ret(n);
    }
};

struct Block {
    // Filled with -1, a value the fake decoder does not write, so an untouched sample can be told
    // from a written one. `planes` must stay declared before `rec`, whose initializer takes its
    // address.
    std::vector<float> planes = std::vector<float>(2 * 256, -1.0f);
    ChannelRecord rec{0, gaddr(planes.data()), 0, 0, 256, 2, {}};
    u32 addr() { return gaddr(&rec); }
    float at(u32 c, u32 i) { return planes[256 * c + i]; }
};

// Needs only the environment, not an engine: the records here carry 0 in their engine field.
class PullDecodedFrames : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
    u32 pull(FakeDecoder& d, Block& b, u32 n) { return lo32(f_002d6184(d.addr(), b.addr(), n, 0, gsp())); }
};

// The first pull gets 64 frames and cuts them to the segment's 50; 40 go out and 10 stay cached.
// The second pull hands out those 10 (values 40 to 49), moves to segment 1 and takes 20 of a new
// batch of 64 (values 64 to 83).
TEST_F(PullDecodedFrames, CachedModeCutsTheSurplusAtTheSegmentEndAndHandsTheRestOutLater) {
    FakeDecoder d(true, 64);
    d.segment(0, 0, 50);
    d.segment(1, 5, 105);
    d.yield = 64;  // whole frames of 64, more than the first segment holds
    Block b;
    EXPECT_EQ(pull(d, b, 40), 40u);
    EXPECT_EQ(load16(d.addr() + kDecCacheLeft), 10u) << "the cut leaves 50 frames, 40 handed out";
    EXPECT_EQ(load32(d.addr() + kDecPosition), 40u);
    Block b2;
    EXPECT_EQ(pull(d, b2, 30), 30u);
    // 10 from the cache, then the segment is freed and the next one starts at its start.
    for (u32 i = 0; i < 10; i++) EXPECT_EQ(b2.at(0, i), float(40 + i));
    // The segment is freed only once its cached rest has been handed out, not when the decoder
    // produced its last frame.
    EXPECT_EQ(d.end_of(0), 0);
    EXPECT_EQ(ref<u8>(d.addr() + kDecCurrent), 1u);
    for (u32 i = 10; i < 30; i++) {
        EXPECT_EQ(b2.at(0, i), float(64 + i - 10));
        EXPECT_EQ(b2.at(1, i), float(10000 + 64 + i - 10));
    }
    EXPECT_EQ(load32(d.addr() + kDecPosition), 25u) << "start 5 plus 20 frames";
    // Still the fill value: the pull writes nothing past the 30 frames requested, though more are
    // left in the cache.
    EXPECT_EQ(b2.at(0, 30), -1.0f);
}

// Segment 3 is the last of four, so the step after it must wrap to segment 0. The step happens
// within the pull that reads the last frame, although no further frame is wanted, and the position
// is already the new segment's start of 7.
TEST_F(PullDecodedFrames, AReadEndingExactlyAtTheEndFreesTheSegmentAndWrapsTheQueue) {
    FakeDecoder d(false, 64);
    ref<u8>(d.addr() + kDecCurrent) = 3;
    d.segment(3, 0, 32);
    d.segment(0, 7, 20);
    Block b;
    EXPECT_EQ(pull(d, b, 32), 32u);
    EXPECT_EQ(d.end_of(3), 0);
    EXPECT_EQ(ref<u8>(d.addr() + kDecCurrent), 0u);
    EXPECT_EQ(load32(d.addr() + kDecPosition), 7u);
}

// Without a cache the frames go straight into the caller's record, so the part after the segment
// change has to land behind the first 10 frames. The position of 15 is 25 frames less the 10 that
// segment 0 held.
TEST_F(PullDecodedFrames, DirectCallsAcrossASegmentLandInOrder) {
    FakeDecoder d(false, 64);
    d.segment(0, 0, 10);
    d.segment(1, 0, 100);
    Block b;
    EXPECT_EQ(pull(d, b, 25), 25u);
    for (u32 i = 0; i < 25; i++) EXPECT_EQ(b.at(0, i), float(i)) << i;
    EXPECT_EQ(b.at(0, 25), -1.0f);
    EXPECT_EQ(load32(d.addr() + kDecPosition), 15u);
    // From a frame offset, at most up to the record's end.
    EXPECT_EQ(lo32(f_002d6184(d.addr(), b.addr(), 40, 236, gsp())), 20u);
    // With offset 236 in a record of 256 frames, only 20 of the 40 requested fit. They are values
    // 25 to 44, so channel 1 ends with 10044, and sample 235 just before the offset stays
    // untouched. An offset of 256 leaves no room and gives 0.
    EXPECT_EQ(b.at(0, 235), -1.0f);
    EXPECT_EQ(b.at(0, 236), 25.0f);
    EXPECT_EQ(b.at(1, 255), 10044.0f);
    EXPECT_EQ(lo32(f_002d6184(d.addr(), b.addr(), 40, 256, gsp())), 0u);
}

TEST_F(PullDecodedFrames, ADecoderThatYieldsNothingEndsThePull) {
    for (bool cached : {false, true}) {
        FakeDecoder d(cached, 64);
        d.segment(0, 0, 100);
        d.yield = 0;
        // A `yield` of 0 means "as many as asked", so a decoder that gives nothing needs a produce
        // stub of its own. The pull must stop on a result of 0 instead of asking again forever.
        store32(d.addr() + kDecProduce,
                stub_of("test_silent_produce", [](u32, u32, u32, u32, u32) -> uint64_t { return ret(0); }));
        Block b;
        EXPECT_EQ(pull(d, b, 50), 0u) << cached;
        EXPECT_EQ(d.end_of(0), 100) << "the segment stays queued";
    }
}

// ---- the SingleDecoderPlayer through the graph ----

struct Buffer {
    // Encoded bytes in the form the decoder type expects. A segment stores only their address, so
    // the Buffer must outlive the decoder that reads it.
    std::vector<u8> bytes;
    // The frames to play, which becomes the segment's end. It may be less than the bytes decode
    // to, as in the second MP3 buffer.
    u32 frames;
};

// Shared by the graph-based and the hand-built player tests. The engine's address is also put in
// the global audio track bridge, which outlives the test, so TearDown clears it before the engine
// goes away.
class DecoderPlayers : public testing::Test {
protected:
    void SetUp() override {
        e = make_engine(alloc);
        ASSERT_NE(e, 0u);
        g_audio_track_bridge.engine = e;
    }
    void TearDown() override { g_audio_track_bridge.engine = 0; }

    // A decoder of `type` with 20 segments.
    u32 make_decoder(u32 type, u32 channels) {
        // The engine is passed as a stack argument, so `st` has to stay alive across the call. The
        // caller owns the decoder and destroys it with f_002c2508.
        StackArgs st(gsp(), {e});
        return lo32(f_002c464c(0, type, channels, 20, st.sp));
    }

    // The decoder's own output for the buffers, each a segment that starts the decoder afresh
    // only when `restart` says so: produce calls into one long record, cut at each segment end.
    std::vector<std::vector<float>> own_output(u32 type, u32 channels, const std::vector<Buffer>& buffers,
                                               const std::vector<bool>& restart) {
        // Gives the reference samples, one vector per channel, without going through the pull or a
        // player. Each buffer takes its own segment, so there can be at most 20, and `restart`
        // needs one flag per buffer.
        const u32 dec = make_decoder(type, channels);
        u32 total = 0;
        for (const auto& b : buffers) total += b.frames;
        // The 2048 spare frames take what a produce call writes past the frames wanted, and the
        // sum is rounded down to a multiple of 8: 917 frames give 2972, hence 2968. The stride is
        // stored in 16 bits, which limits the total length.
        const u32 stride = (total + 2048 + 7) & ~7u;
        std::vector<float> planes(channels * stride);
        const u32 produce = load32(dec + kDecProduce);
        u32 at = 0;
        for (u32 k = 0; k < buffers.size(); k++) {
            const u32 seg = decoder_segment(dec, k);
            store32(seg + 8, gaddr(buffers[k].bytes.data()));
            store32(seg + kSegEndSample, buffers[k].frames);
            ref<u8>(seg + kSegContinuity) = restart[k] ? 0 : 1;
            for (u32 got = 0; got < buffers[k].frames;) {
                // Moving the data address by `at` frames while keeping the stride moves both
                // planes together, so each call writes directly behind the frames already kept.
                ChannelRecord view{e, gaddr(planes.data()) + 4 * at, 0, 0, u16(stride), u8(channels), {}};
                u32 r = lo32(call_ind(produce, dec, gaddr(&view), std::min(256u, buffers[k].frames - got),
                                      buffers[k].frames - got, gsp()));
                EXPECT_GT(r, 0u);
                // EXPECT_GT records the failure but does not leave the loop; without this break a
                // decoder that returns 0 would keep it running forever.
                if (r == 0) break;
                // Surplus frames are not counted, so the next call overwrites them. This is the
                // same cut at the segment's end that the pull makes.
                r = std::min(r, buffers[k].frames - got);
                got += r, at += r;
            }
        }
        f_002c2508(dec, 0, 0, 0, gsp());
        std::vector<std::vector<float>> out(channels);
        for (u32 c = 0; c < channels; c++) out[c].assign(&planes[stride * c], &planes[stride * c] + total);
        return out;
    }

    // Plays the buffers through a SingleDecoderPlayer and a capture node for `blocks` blocks.
    // The buffers are queued by the player's control operation and fed in groups: each group
    // restarts the decoder when its flag says so.
    std::vector<std::vector<float>> play(u32 type, u32 channels, const std::vector<Buffer>& buffers,
                                         const std::vector<std::pair<u32, bool>>& groups, u32 blocks) {
        // `groups` pairs a number of buffers with a restart flag and takes the buffers in order,
        // so the counts together must not exceed buffers.size(). `blocks` should cover more frames
        // than the buffers hold if the silence after them is to be checked.
        TestType player_type{200, 1, img(0x002b0490), img(0x002d70f0), 0};
        std::vector<float> seen;
        const u32 g =
            make_graph(e, {{player_type.addr(), u8(channels)}, {types.capture.addr(), u8(channels)}}, 512);
        const u32 p = graph_node(g, 0);
        EXPECT_EQ(lo32(f_002cfc14(p, 0, player_type.addr(), 0, gsp())), 1u);
        // The capture node appends to this local vector by address, so rendering has to be
        // finished before play returns.
        store32(graph_node(g, 1) + kCapture, gaddr(&seen));
        ref<float>(g + kGraphTail) = 1.0e9f;  // the voice plays on in silence after the data
        // Counts the allocator blocks that making the decoder takes, for comparison with the
        // number given back when it is destroyed.
        const int before_decoder = alloc.live;
        const u32 dec = make_decoder(type, channels);
        const int decoder_blocks = alloc.live - before_decoder;
        EXPECT_NE(dec, 0u);
        store32(p + kSdDecoder, dec);
        // The decoder is installed by hand, so the format fields that go with it are filled in
        // here too. Using the player's own rate means no rate change, which would cost a call
        // without frames, and lets the output be compared sample for sample.
        ref<float>(p + kSdDecoderRate) = ref<float>(p + kSdRate);
        ref<u8>(p + kSdDecoderChannels) = u8(channels);
        store16(p + kSdCacheSize, u16(load32(dec + 36)));
        ref<u8>(p + kSdState) = 2;
        update(e);
        u32 next = 0;
        for (const auto& [count, restart] : groups) {
            for (u32 k = 0; k < count; k++, next++) {
                // The player is given the address of this element, so the vector must not
                // reallocate while buffers are queued. Each test that calls play therefore
                // reserves room for its nodes first.
                auto& node = nodes.emplace_back();
                node.frames = buffers[next].frames;
                node.data = gaddr(buffers[next].bytes.data());
                u32 args[2] = {gaddr(&node), 0};
                f_002b04d0(p, 0, gaddr(args), 0, gsp());
            }
            update(e);
            // Passes the queued buffers on to the decoder. It is called once per group, so the
            // restart flag applies to the group and not to each buffer in it.
            EXPECT_EQ(lo32(f_002bfa6c(p, restart ? 1 : 0, 0, 0, gsp())), 1u);
        }
        for (u32 b = 0; b < blocks; b++) renderer.render(e);
        const int before_release = alloc.live;
        f_002c2508(dec, 0, 0, 0, gsp());
        // The node outlives the decoder within this engine, so its pointer is cleared along with
        // the decoder's destruction.
        store32(p + kSdDecoder, 0);
        std::vector<std::vector<float>> out(channels);
        EXPECT_EQ(seen.size(), blocks * channels * 256) << "every block reaches the capture";
        // On a short capture the channels are returned empty, which makes the size check in
        // expect_own_samples fail instead of the copy below reading past the end of `seen`.
        if (seen.size() != blocks * channels * 256) return out;
        // The capture holds 256 samples of each channel in turn for every block. With two
        // channels, block 1 of channel 1 starts at (1 * 2 + 1) * 256 = 768.
        for (u32 b = 0; b < blocks; b++)
            for (u32 c = 0; c < channels; c++)
                out[c].insert(out[c].end(), seen.begin() + (b * channels + c) * 256,
                              seen.begin() + (b * channels + c + 1) * 256);
        EXPECT_EQ(before_release - alloc.live, decoder_blocks)
            << "the decoder's blocks went back to the allocator";
        return out;
    }

    // Compares the played channels with the decoder's own samples, then silence.
    void expect_own_samples(const std::vector<std::vector<float>>& played,
                            const std::vector<std::vector<float>>& own) {
        // Samples are compared for exact equality, since both sides come from the same decoder. A
        // gap or repeat shifts everything after it, and the first frame that differs is the one
        // reported.
        for (u32 c = 0; c < own.size(); c++) {
            ASSERT_GE(played[c].size(), own[c].size());
            for (u32 i = 0; i < own[c].size(); i++)
                ASSERT_EQ(played[c][i], own[c][i]) << "channel " << c << " frame " << i;
            for (u32 i = u32(own[c].size()); i < played[c].size(); i++) ASSERT_EQ(played[c][i], 0.0f) << i;
        }
    }

    struct QueueNode {
        u32 frames = 0, word4 = 0, data = 0, next = 0;
    };
    // Holds queue nodes by value while the player keeps their addresses; see the reserve calls in
    // the tests.
    std::vector<QueueNode> nodes = std::vector<QueueNode>();
    CountingAllocator alloc;
    NodeTypes types;
    Renderer renderer;
    u32 e = 0;
};

// A fixed generator, so a seed gives the same bytes on every run. Only bits 16 to 23 of the state
// are used: seed 1 becomes 1103527590 and yields 198 as its first byte.
std::vector<u8> random_bytes(size_t n, u32 seed) {
    std::vector<u8> v(n);
    for (auto& b : v) b = u8((seed = seed * 1103515245u + 12345u) >> 16);
    return v;
}

TEST_F(DecoderPlayers, PcmBuffersPlayInOrderWithoutGapOrRepeat) {
    nodes.reserve(8);
    const std::vector<Buffer> buffers = {
        {random_bytes(300 * 4, 1), 300}, {random_bytes(100 * 4, 2), 100}, {random_bytes(517 * 4, 3), 517}};
    // No restart is asked for here although play restarts its first group: 16-bit PCM samples do
    // not depend on earlier ones, so the flag cannot change the result.
    const auto own = own_output(gaddr(dt_pcm16_little), 2, buffers, {false, false, false});
    ASSERT_EQ(own[0].size(), 917u);
    // Ties the reference itself to the input bytes. A stereo frame has 4 bytes, so bytes 2 and 3,
    // low byte first, are channel 1 of frame 0.
    EXPECT_EQ(own[1][0], float(s16(buffers[0].bytes[2] | buffers[0].bytes[3] << 8)) / 32768.0f);
    // Five blocks are 1280 frames: the 917 of the buffers, then 363 of silence. The third buffer
    // is fed as a separate group that continues the decoder.
    expect_own_samples(play(gaddr(dt_pcm16_little), 2, buffers, {{2, true}, {1, false}}, 5), own);
}

TEST_F(DecoderPlayers, AdpcmBlocksPlayInOrderWithoutGapOrRepeat) {
    nodes.reserve(8);
    // Each 76-byte mono block holds 128 frames, so 3 blocks give 384 and 2 give 256. The four
    // rendered blocks, 1024 frames, leave 384 of silence after these 640.
    const std::vector<Buffer> buffers = {{random_bytes(3 * 76, 4), 384}, {random_bytes(2 * 76, 5), 256}};
    const auto own = own_output(gaddr(dt_adpcm), 1, buffers, {false, false});
    expect_own_samples(play(gaddr(dt_adpcm), 1, buffers, {{2, true}}, 4), own);
}

TEST_F(DecoderPlayers, AnMp3StreamPlaysTheDecodersOwnSamples) {
    nodes.reserve(8);
    const auto mp3 = mp3test::encode("player", 44100, 2, "-b 128");
    ASSERT_FALSE(mp3.empty()) << "the MP3 encoder is needed";
    u32 failures = 0;
    const auto straight = mp3test::our_decode(mp3, 2, &failures, true);
    ASSERT_EQ(failures, 0u);
    // The audio frames after the tag frame, split after 6 frames; the second buffer stops 500
    // samples before its last frame ends.
    size_t pos = 0;
    std::vector<size_t> frames;
    while (pos + 4 <= mp3.size() && (mp3test::be32_at(mp3, pos) & 0xFFE00000u) == 0xFFE00000u) {
        const u32 h = mp3test::be32_at(mp3, pos);
        const u32 kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        frames.push_back(pos);
        // Length of an MPEG-1 Layer III frame at 44100 Hz: at 128 kbit/s, 18432000 / 44100 gives
        // 417 bytes, plus one when the padding bit is set.
        pos += 144000 * kbps[(h >> 12) & 15] / 44100 + ((h >> 9) & 1);
    }
    // frames[12] is used below as the end of the second buffer, so at least 13 frame starts are
    // needed.
    ASSERT_GT(frames.size(), 12u);
    const std::vector<u8> first(mp3.begin() + frames[1], mp3.begin() + frames[7]);
    const std::vector<u8> second(mp3.begin() + frames[7], mp3.begin() + frames[12]);
    const std::vector<Buffer> buffers = {{first, 6 * 1152}, {second, 5 * 1152 - 500}};
    std::vector<std::vector<float>> own(2);
    // The two buffers hold 6912 and 5260 frames, together 12172, or 11 * 1152 - 500. An MP3
    // frame's output depends on the frames before it, so the second group must continue the
    // decoder rather than restart it to match the straight decode.
    for (u32 c = 0; c < 2; c++) own[c].assign(straight[c].begin(), straight[c].begin() + 11 * 1152 - 500);
    expect_own_samples(play(gaddr(dt_mp3), 2, buffers, {{1, true}, {1, false}}, 52), own);
}

TEST_F(DecoderPlayers, WithoutAReadySlotThePlayerReportsNothingAndAsksToStop) {
    // The processing routine is called directly on the node here, with a hand-made context, so
    // that its return value and frame count can be checked after each single call.
    TestType player_type{200, 1, img(0x002b0490), img(0x002d70f0), 0};
    const u32 g = make_graph(e, {{player_type.addr(), 1}}, 512);
    const u32 p = graph_node(g, 0);
    ASSERT_EQ(lo32(f_002cfc14(p, 0, player_type.addr(), 0, gsp())), 1u);
    const u32 dec = make_decoder(gaddr(dt_pcm16_little), 1);
    store32(p + kSdDecoder, dec);
    ref<float>(p + kSdDecoderRate) = 22050.0f;
    ref<u8>(p + kSdDecoderChannels) = 1;
    ref<u8>(p + kSdState) = 2;
    std::vector<u8> ctx_raw(32768);
    std::vector<float> planes(2 * 256);
    ChannelRecord recs[2] = {{e, gaddr(planes.data()), 0, 0, 256, 1, {}},
                             {e, gaddr(&planes[256]), 0, 0, 256, 1, {}}};
    const u32 ctx = gaddr(ctx_raw.data());
    store32(ctx + kCtxInput, gaddr(&recs[0]));
    store32(ctx + kCtxOutput, gaddr(&recs[1]));
    store16(p + kSdRequested, 256);
    // A new rate costs one call without frames, in which the new format is reported.
    EXPECT_EQ(lo32(f_002d70f0(p, ctx, 0, 0, gsp())), 1u);
    EXPECT_EQ(ref<float>(ctx + kCtxRate), 22050.0f);
    EXPECT_EQ(load32(ctx + kCtxFrames), 0u);
    EXPECT_EQ(lo32(f_002d70f0(p, ctx, 0, 0, gsp())), 0u) << "frames requested, no ready slot";
    EXPECT_EQ(load32(ctx + kCtxFrames), 0u);
    // A ready slot that names a segment beyond the decoder's queue holds nothing.
    ref<u8>(sd_slot(p, 0) + 8) = 200;
    ref<u8>(sd_slot(p, 0) + 9) = kSlotReady;
    // The slot ring now ends after slot 0, which makes that slot available to the player. Its
    // segment number of 200 exceeds the decoder's 20, so the slot is marked consumed and skipped
    // without any frame being read.
    ref<u8>(p + kSdRingEnd) = 1;
    EXPECT_EQ(lo32(f_002d70f0(p, ctx, 0, 0, gsp())), 0u);
    EXPECT_EQ(ref<u8>(sd_slot(p, 0) + 9), kSlotConsumed);
    EXPECT_EQ(ref<u8>(p + kSdCurrent), 1u);
    // The current slot is empty here as in the call that returned 0. Only the request differs: a
    // player asked for no frames does not report that it has run out.
    store16(p + kSdRequested, 0);
    EXPECT_EQ(lo32(f_002d70f0(p, ctx, 0, 0, gsp())), 1u) << "nothing requested";
    f_002c2508(dec, 0, 0, 0, gsp());
}

// ---- MultiEntryPlayer and ScheduledEntryPlayer ----

// A render context with two records of `channels` planes.
struct Context {
    std::vector<u8> raw = std::vector<u8>(32768);
    std::vector<float> planes;
    ChannelRecord recs[2];
    // Both records point into `planes` and the context points to both, so a Context must not be
    // copied or moved.
    explicit Context(u32 e, u8 channels) : planes(2 * 256 * channels, -1.0f) {
        recs[0] = {e, gaddr(planes.data()), 0, 0, 256, channels, {}};
        recs[1] = {e, gaddr(&planes[256 * channels]), 0, 0, 256, channels, {}};
        store32(addr() + kCtxInput, gaddr(&recs[0]));
        store32(addr() + kCtxOutput, gaddr(&recs[1]));
        ref<float>(addr() + kCtxRateFactor) = 1.0f;
    }
    u32 addr() { return gaddr(raw.data()); }
    // Sample i of channel c of the block handed to the graph.
    float out(u32 c, u32 i) { return ref<float>(channel_of(load32(addr() + kCtxInput), c) + 4 * i); }
};

TEST_F(DecoderPlayers, MultiEntryPlayerSkipsReadsLoopsAndFinishesItsEntry) {
    std::vector<u8> node_raw(1024);
    // Rounds the address up to the next multiple of 16. This can use up to 15 of the 1024 bytes,
    // so the fields and entries must fit in what remains.
    const u32 p = (gaddr(node_raw.data()) + 15) & ~15u;
    ref<u8>(p + kInstChannels) = 1;
    store16(p + kPbRing, 512);
    // Offset within the node of the kept last samples, which is why the check near the end of the
    // test reads p + 496.
    store16(p + kMeLastOffset, 496);
    ref<u8>(p + kMeLastCount) = 1;
    ref<u8>(p + kPbEntryCount) = 2;
    ref<float>(p + kMeRate) = 48000.0f;
    FakeDecoder d(false, 256);
    d.segment(0, 0, 100);
    ref<u8>(d.addr() + kDecChannels) = 1;
    const u32 entry = pb_entry(p, 0);
    store32(entry + kPeDecoder, d.addr());
    ref<float>(entry + kPeRate) = 48000.0f;
    store32(entry + kPeEnd, 60);
    store32(entry + kPeSkip, 10);
    // All ones means no loop; with a frame number here the entry would restart instead of
    // finishing.
    store32(entry + kPeLoop, 0xFFFFFFFFu);
    ref<u8>(entry + kPeState) = 2;
    ref<u8>(entry + kPeChannels) = 1;
    // Slot 0 ready on segment 0.
    ref<u8>(p + kMeSlots + 13) = kSlotReady;
    ref<u8>(p + kMeRingEnd) = 1;
    store16(p + kMeRequested, 80);
    Context ctx(e, 1);
    EXPECT_EQ(lo32(f_002d6520(p, ctx.addr(), 0, 0, gsp())), 1u);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 80u);
    for (u32 i = 0; i < 80; i++) ASSERT_EQ(ctx.out(0, i), float(10 + i)) << "ten frames skipped";
    // The 10 skipped frames count as used in the slot along with the 80 played. The entry's end of
    // 60 does not shorten the block: all 80 frames are delivered, and only then is the entry
    // finished.
    EXPECT_EQ(load32(p + kMeSlots + 8), 90u);
    EXPECT_EQ(ref<u8>(entry + kPeState), 4u) << "80 frames played pass the end of 60 without a loop";
    EXPECT_EQ(ref<u8>(p + kPbCurrent), 1u);
    EXPECT_EQ(ref<float>(p + 496), 89.0f) << "the last sample is kept for a ramp-out";
    // The next entry is empty: nothing more.
    EXPECT_EQ(lo32(f_002d6520(p, ctx.addr(), 0, 0, gsp())), 0u);
}

TEST_F(DecoderPlayers, ScheduledProducerWaitsForItsStartThenReadsItsSlot) {
    std::vector<u8> node_raw(1024);
    const u32 p = (gaddr(node_raw.data()) + 15) & ~15u;
    ref<u8>(p + kPaFadeCount) = 1;
    ref<u8>(p + kPaEntryCount) = 2;
    ref<float>(p + kSeEntryRate) = 7.0f;
    // Turns seconds into frames. With the time at 2.0, a start at 2.5 is 500 frames away, beyond
    // the 64 requested, and gives -1. A start at 2.015625 is 15.625 frames away and gives 15.
    ref<float>(p + kSeRateFactor) = 1000.0f;
    FakeDecoder d(false, 256);
    d.segment(0, 0, 40);
    ref<u8>(d.addr() + kDecChannels) = 1;
    const u32 entry = pa_entry(p, 0);
    ref<u8>(entry + kPeState) = 2;
    ref<u8>(entry + kPeChannels) = 1;
    // This player's entry keeps a float in the field where the multi-entry player keeps a frame
    // count. It is given the same 7.0 as kSeEntryRate, so the two agree.
    ref<float>(entry + kPeEnd) = 7.0f;
    store32(entry + kPeScheduledDecoder, d.addr());
    ref<u8>(p + kSeSlotStates) = kSlotReady;
    store32(p + kSeSkipFrames, 5);
    store32(p + kSeBaseFrames, 1000);
    store16(p + kSeRequested, 64);
    Context ctx(e, 1);
    ref<double>(ctx.addr() + kCtxTime) = 2.0;
    struct Case {
        double start;
        s32 result;
    } cases[] = {{2.5, -1}, {2.015625, 15}};
    for (const auto& c : cases) {
        ref<double>(entry + kPeStart) = c.start;
        EXPECT_EQ(s32(lo32(f_002d6be8(p, ctx.addr(), 0, 0, gsp()))), c.result) << c.start;
    }
    ref<double>(entry + kPeStart) = 1.5;  // already due
    // The segment's 40 frames less the 5 skipped leave 35, fewer than the 64 requested. The
    // earlier calls that only waited have used nothing, as the samples still start at value 5.
    EXPECT_EQ(s32(lo32(f_002d6be8(p, ctx.addr(), 0, 0, gsp()))), 35);
    const u32 out = load32(ctx.addr() + kCtxOutput);
    for (u32 i = 0; i < 35; i++) ASSERT_EQ(ref<float>(channel_of(out, 0) + 4 * i), float(5 + i));
    EXPECT_EQ(ref<u8>(p + kSeSlotStates), kSlotDone) << "the segment is used up";
    EXPECT_EQ(ref<u8>(p + kSeCurrentSlot), 1u);
    // The base of 1000 plus the whole segment of 40: the skipped frames are included in the total.
    EXPECT_EQ(load32(p + kSeFrameTotal), 1040u);
    EXPECT_EQ(ref<u8>(p + kSeSlotDone), 1u);
    EXPECT_EQ(s32(lo32(f_002d6be8(p, ctx.addr(), 0, 0, gsp()))), -1) << "the next slot is empty";
}

}  // namespace

namespace {

TEST_F(DecoderPlayers, MultiEntryPlayerWaitsForTheStartAndRestartsAtItsLoopFrame) {
    std::vector<u8> node_raw(1024);
    const u32 p = (gaddr(node_raw.data()) + 15) & ~15u;
    ref<u8>(p + kInstChannels) = 1;
    store16(p + kPbRing, 512);
    store16(p + kMeLastOffset, 496);
    ref<u8>(p + kPbEntryCount) = 1;
    ref<float>(p + kMeRate) = 48000.0f;
    ref<float>(p + kPbRateFactor) = 1.0f;
    FakeDecoder d(false, 256);
    d.segment(0, 0, 1000);
    ref<u8>(d.addr() + kDecChannels) = 1;
    const u32 entry = pb_entry(p, 0);
    store32(entry + kPeDecoder, d.addr());
    ref<float>(entry + kPeRate) = 48000.0f;
    store32(entry + kPeEnd, 60);
    store32(entry + kPeLoop, 5);
    ref<u8>(entry + kPeState) = 2;
    ref<u8>(entry + kPeChannels) = 1;
    ref<u8>(p + kMeSlots + 13) = kSlotReady;
    ref<u8>(p + kMeRingEnd) = 1;
    store16(p + kMeRequested, 80);
    Context ctx(e, 1);
    // At 100 frames per second of start time, a start of 2.0 lies 200 frames ahead, outside the 80
    // requested, while 0.5 lies 50 frames ahead and falls within them.
    ref<float>(ctx.addr() + kCtxRateFactor) = 100.0f;
    // A start beyond the block: nothing, and no frames although 80 were asked for.
    ref<double>(entry + kPeStart) = 2.0;
    EXPECT_EQ(lo32(f_002d6520(p, ctx.addr(), 0, 0, gsp())), 0u);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 0u);
    // A start half way into the horizon: 50 frames of silence first.
    ref<double>(entry + kPeStart) = 0.5;
    EXPECT_EQ(lo32(f_002d6520(p, ctx.addr(), 0, 0, gsp())), 1u);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 50u);
    for (u32 i = 0; i < 50; i++) ASSERT_EQ(ctx.out(0, i), 0.0f);
    EXPECT_EQ(d.next_value, 0u) << "nothing read yet";
    // Once due, the entry reads; past its end it restarts at the loop frame.
    ref<double>(ctx.addr() + kCtxTime) = 0.75;
    EXPECT_EQ(lo32(f_002d6520(p, ctx.addr(), 0, 0, gsp())), 1u);
    // The start is cleared once it has been reached, so later calls do not wait for it again.
    EXPECT_EQ(ref<double>(entry + kPeStart), 0.0);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 80u);
    EXPECT_EQ(ctx.out(0, 79), 79.0f);
    // The played count goes to the loop frame of 5 after the block. The block itself runs straight
    // through to value 79, so the loop does not cut it at the end of 60.
    EXPECT_EQ(load32(p + kMePlayed), 5u);
    EXPECT_EQ(ref<u8>(entry + kPeState), 3u) << "still playing";
}

TEST_F(DecoderPlayers, ScheduledPlayerHandsOverItsFramesThenItsRampOut) {
    std::vector<u8> node_raw(1024), graph(128);
    const u32 p = (gaddr(node_raw.data()) + 15) & ~15u;
    store32(p + kInstGraph, gaddr(graph.data()));
    // The player copies this graph value into its own field during a call that plays frames, which
    // the check on kSeGraphValue confirms.
    ref<float>(gaddr(graph.data()) + 72) = 3.0f;
    ref<u8>(p + kInstChannels) = 1;
    ref<u8>(p + kPaFadeCount) = 1;
    ref<u8>(p + kPaEntryCount) = 1;
    ref<float>(p + kSeEntryRate) = 7.0f;
    ref<float>(p + kSeRate) = 22050.0f;
    FakeDecoder d(false, 256);
    d.segment(0, 0, 40);
    ref<u8>(d.addr() + kDecChannels) = 1;
    const u32 entry = pa_entry(p, 0);
    ref<u8>(entry + kPeState) = 2;
    ref<u8>(entry + kPeChannels) = 1;
    ref<float>(entry + kPeEnd) = 7.0f;
    store32(entry + kPeStartB, 1);  // the entry has frames
    store32(entry + kPeScheduledDecoder, d.addr());
    ref<u8>(p + kSeSlotStates) = kSlotReady;
    store32(p + kSeSkipFrames, 5);
    store16(p + kSeRequested, 64);
    Context ctx(e, 1);
    EXPECT_EQ(lo32(f_002d6fe8(p, ctx.addr(), 0, 0, gsp())), 1u);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 35u);
    EXPECT_EQ(ctx.out(0, 0), 5.0f);
    EXPECT_EQ(ref<float>(ctx.addr() + kCtxRate), 22050.0f);
    EXPECT_EQ(load32(p + kSeLastFrames), 35u);
    // Segment samples 5 to 39 were played, so 39 is the last one. It is kept because a later
    // ramp-out starts from it, when the decoder has nothing left to read.
    EXPECT_EQ(ref<float>(p + kSeLastSamples), 39.0f);
    EXPECT_EQ(ref<u8>(p + kSeLastValid), 1u);
    EXPECT_EQ(ref<float>(p + kSeGraphValue), 3.0f);
    // The slot is used up: with frames asked for and no ramp-out, the player is silent.
    EXPECT_EQ(lo32(f_002d6fe8(p, ctx.addr(), 0, 0, gsp())), 0u);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 0u);
    // A pending ramp-out is played alone: ten frames falling from the last sample to 0.
    ref<u8>(p + kSeRampOut) = 10;
    EXPECT_EQ(lo32(f_002d6fe8(p, ctx.addr(), 0, 0, gsp())), 1u);
    EXPECT_EQ(load32(ctx.addr() + kCtxFrames), 10u);
    // Ten equal steps of 3.9 lead from 39 to 0. The first ramp frame is already one step down, at
    // 35.1, so the last sample is not repeated and the tenth frame reaches 0 apart from rounding.
    EXPECT_FLOAT_EQ(ctx.out(0, 0), 39.0f - 3.9f);
    EXPECT_NEAR(ctx.out(0, 9), 0.0f, 1e-5f);
    EXPECT_EQ(ref<u8>(p + kSeRampOut), 0u);
}

}  // namespace
