// Nodes that act at scheduled times: ramp commands through the command loop, segment start and
// re-time commands, the segment player's published values, advance and fade-out, the
// buffer-queue voice's requests and chunk query, time-to-frame conversion, the listener chain
// and the hard clip.
#include "game/audio/players/scheduled_nodes.h"

#include <cmath>
#include <limits>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Drives the player nodes on zeroed byte blocks instead of real objects: a test writes fields at
// named offsets, calls a node function with 32-bit addresses and reads the fields back. Control
// operations only post words to the engine's command buffer. The handlers act later, either
// through update() or when a test passes them the captured words directly. Process steps take the
// node and a render context, read the context's input record, write its output record and then
// exchange the two, so a test must note the output address before the call.
const float kNan = std::numeric_limits<float>::quiet_NaN();

// An engine, a node and a context whose input and output records point at separate planes. The
// context holds addresses of this object's own members, so a Fixture must not be copied or moved
// once built.
struct Fixture {
    CountingAllocator alloc;
    u32 engine;
    alignas(16) uint8_t node[1024] = {};
    // Each plane holds 8 channels of 256 floats, so channel c starts at index 256 * c, which
    // matches the 256 and 8 put in the records.
    alignas(128) float planes[2][8 * 256] = {};
    ChannelRecord records[2] = {};
    std::vector<uint8_t> ctx = std::vector<uint8_t>(31000);
    Fixture() {
        engine = make_engine(alloc);
        store32(n() + kInstEngine, engine);
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 8, {}};
        store32(c() + kCtxInput, gaddr(&records[0]));
        store32(c() + kCtxOutput, gaddr(&records[1]));
    }
    u32 n() { return gaddr(node); }
    u32 c() { return gaddr(ctx.data()); }
    // The used count is in bytes, hence the division by 4. Setting it back to 0 makes the next
    // call return only what was posted since, and the returned copy can be handed to a handler by
    // address.
    std::vector<u32> take_commands() {
        const u32 base = load32(engine + kEngineCommandBase), used = load32(engine + kEngineCommandUsed);
        std::vector<u32> words(ptr<u32>(base), ptr<u32>(base) + used / 4);
        store32(engine + kEngineCommandUsed, 0);
        return words;
    }
};

// Control-operation arguments: ParamValues.
struct Args {
    alignas(8) u32 w[8] = {};
    // The double fills both words of slot 0, so time() and word(0, ...) overwrite each other.
    void time(double t) { std::memcpy(w, &t, 8); }
    // Slot k takes 8 bytes: the value in its first word and a fixed constant in its second.
    void word(u32 k, u32 v) {
        w[2 * k] = v;
        w[2 * k + 1] = 0x7FF7FFF1u;
    }
    u32 a() { return gaddr(w); }
};

TEST(ScheduledNodes, RampCommandsScheduleOrSetAtOnce) {
    ensure_environment();
    Fixture f;
    // A non-zero clock tells relative times from absolute ones: op 1 adds its 0.5 to this 10.0 and
    // gives 10.5, while op 0 below keeps its 3.0 unchanged.
    ref<double>(f.engine + kEngTime) = 10.0;
    Args a;
    a.time(0.5);
    a.word(1, fbits(2.0f));
    a.word(2, fbits(0.75f));
    a.word(3, 33);
    f_002afa3c(f.n(), 1, a.a(), 0, sp());
    // The operation has only queued a command so far; the node's fields are written when the
    // update runs it.
    update(f.engine);
    EXPECT_EQ(ref<u8>(f.n() + kRampPending), 1);
    EXPECT_EQ(ref<double>(f.n() + kRampStartTime), 10.5);
    EXPECT_EQ(ref<float>(f.n() + kRampDuration), 2.0f);
    EXPECT_EQ(ref<float>(f.n() + kRampTarget), 0.75f);
    EXPECT_EQ(load32(f.n() + kRampThird), 33u);
    EXPECT_EQ(load32(f.n() + kRampOp), 1u);

    // Op 0 takes the time as given; a zero duration sets the value and ends a pending ramp.
    a.time(3.0);
    a.word(1, fbits(0.0f));
    a.word(2, fbits(0.25f));
    // Set beforehand so that the handler's clearing of it can be seen.
    ref<u8>(f.n() + kRampByte133) = 1;
    f_002afa3c(f.n(), 0, a.a(), 0, sp());
    const auto cmd = f.take_commands();
    // Eight words: the handler first, the time as a double in words 2 and 3 with the low word
    // first, and the op in word 7.
    ASSERT_EQ(cmd.size(), 8u);
    EXPECT_EQ(cmd[0], img(kRampHandler));
    EXPECT_EQ(asd(cmd[2], cmd[3]), 3.0);
    EXPECT_EQ(cmd[7], 0u);
    // take_commands() has emptied the buffer, so the handler is run by hand on the captured words.
    f_002afae4(gaddr(cmd.data()), 0, 0, 0, sp());
    EXPECT_EQ(ref<float>(f.n() + kRampValue), 0.25f);
    for (u32 k = 0; k < 3; k++) EXPECT_EQ(ref<float>(f.n() + kRampCopies + 4 * k), 0.25f);
    EXPECT_EQ(ref<u8>(f.n() + kRampPending), 0);
    EXPECT_EQ(ref<u8>(f.n() + kRampByte133), 0);
    // Setting at once leaves the schedule alone: the start is still 10.5 from the first command,
    // not 3.0.
    EXPECT_EQ(ref<double>(f.n() + kRampStartTime), 10.5);

    f_002afa3c(f.n(), 2, a.a(), 0, sp());  // other ops post nothing
    EXPECT_TRUE(f.take_commands().empty());
}

TEST(ScheduledNodes, SegmentTableStartAndRetime) {
    ensure_environment();
    Fixture f;
    ref<double>(f.engine + kEngTime) = 4.0;
    std::vector<uint8_t> table(3 * kTableSegmentSize, 0);
    const u32 t = gaddr(table.data());
    store32(f.n() + kStSegments, t);
    ref<u8>(f.n() + kStCount) = 3;
    ref<u8>(f.n() + kStIndex) = 1;
    store32(f.n() + kStPending, 2);
    // Non-zero so that the start command's clearing of this word shows.
    store32(t + kTableSegmentSize + 52, 9);
    alignas(8) uint8_t rec[48] = {};
    const u32 r = gaddr(rec);
    // The start record holds the node at +4, a delay in seconds at +8, two words at +16 and +20
    // that are copied to the segment, and the key at +36. The handler returns the 44 stored at
    // +32.
    store32(r + 4, f.n());
    ref<float>(r + 8) = 0.5f;
    store32(r + 16, 0x16);
    store32(r + 20, 0x20);
    store16(r + 32, 44);
    ref<u8>(r + 34) = 0x34;
    store32(r + 36, fbits(7.0f));
    EXPECT_EQ(lo32(f_002b0014(r, 0, 0, 0, sp())), 44u);
    const u32 s1 = t + kTableSegmentSize;
    EXPECT_EQ(load32(f.n() + kStPending), 1u);
    EXPECT_EQ(load32(f.n() + kStLastValue), fbits(7.0f));
    EXPECT_EQ(ref<u8>(s1 + kTsKind), 4);
    // The delay is relative to the engine time: 4.0 + 0.5.
    EXPECT_EQ(ref<double>(s1), 4.5);
    EXPECT_EQ(ref<float>(s1 + kTsKey), 7.0f);
    EXPECT_EQ(load32(s1 + 8), 0x16u);
    EXPECT_EQ(load32(s1 + 12), 0x20u);
    EXPECT_EQ(ref<u8>(s1 + 43), 0x34);
    EXPECT_EQ(load32(s1 + 52), 0u);

    // A segment in use is left alone; an index beyond the table starts nothing.
    ref<float>(r + 8) = 9.0f;
    // Had the segment been taken again, its start would be 4.0 + 9.0 = 13.0. Its kind is already
    // 4, so it keeps 4.5.
    EXPECT_EQ(lo32(f_002b0014(r, 0, 0, 0, sp())), 44u);
    EXPECT_EQ(ref<double>(s1), 4.5);
    // The table has 3 entries, so 3 is the first index outside it.
    ref<u8>(f.n() + kStIndex) = 3;
    std::vector<uint8_t> before = table;
    f_002b0014(r, 0, 0, 0, sp());
    EXPECT_EQ(table, before);
    // The pending count drops even when nothing is started: three calls take it from 2 through 1
    // and 0 to a wrapped 0xFFFFFFFF.
    EXPECT_EQ(load32(f.n() + kStPending), 0xFFFFFFFFu);

    // Re-time by key: kinds 0 and 4 are skipped, the first other match moves.
    ref<u8>(t + kTsKind) = 2;
    // Entry 0 has a usable kind but the wrong key, entry 1 the right key but kind 4, and only
    // entry 2 fits on both counts.
    ref<float>(t + kTsKey) = 5.0f;
    ref<u8>(t + 2 * kTableSegmentSize + kTsKind) = 3;
    ref<float>(t + 2 * kTableSegmentSize + kTsKey) = 7.0f;
    // Node, delay and key follow the handler word; the result 16 is the size of these four words
    // in bytes.
    u32 re[4] = {0, f.n(), fbits(1.0f), fbits(7.0f)};
    EXPECT_EQ(lo32(f_002b00ac(gaddr(re), 0, 0, 0, sp())), 16u);
    EXPECT_EQ(ref<double>(s1), 4.5);  // kind 4
    // Again relative to the clock: 4.0 + 1.0.
    EXPECT_EQ(ref<double>(t + 2 * kTableSegmentSize), 5.0);
    EXPECT_EQ(ref<double>(t), 0.0);
}

// Adds the queue record and its items to the fixture. There is room for 4 items, so the segment
// count must not exceed 4.
struct SegmentPlayer : Fixture {
    alignas(8) uint8_t queue[64] = {};
    alignas(8) uint8_t items[4 * kQueueItemSize] = {};
    SegmentPlayer(u32 segments, u32 channels) {
        ref<u8>(n() + kSpSegmentCount) = u8(segments);
        ref<u8>(n() + kSpFadeCount) = u8(channels);
        // The same count goes to the node's channels and to the fade, whose start values are held
        // per channel.
        ref<u8>(n() + kInstChannels) = u8(channels);
        store32(n() + kSpQueue, gaddr(queue));
        store32(gaddr(queue) + kQueueItems, gaddr(items));
    }
    u32 seg(u32 s) { return sp_segment(n(), s); }
};

TEST(ScheduledNodes, SegmentPlayerPublishesAndAdvances) {
    ensure_environment();
    SegmentPlayer p(3, 2);
    store32(gaddr(p.queue) + kQueueFallbackId, fbits(8.0f));
    // Nothing playing.
    f_002afb70(p.n(), 0, 0, 0, sp());
    // With the current segment in state 0, the id comes from the queue's fallback and both times
    // take the no-segment value.
    EXPECT_EQ(ref<float>(p.n() + kSpOut0), 8.0f);
    EXPECT_EQ(ref<float>(p.n() + kSpId), 8.0f);
    EXPECT_EQ(ref<double>(p.n() + kSpOut1), kNoSegmentTime);
    EXPECT_EQ(ref<double>(p.n() + kSpOut2), kNoSegmentTime);

    // Segment 1 decoding, advanced to from segment 0.
    ref<u8>(p.seg(0) + kSegState) = 3;
    ref<u8>(p.seg(1) + kSegState) = 3;
    store32(p.seg(1) + kSegId, fbits(9.0f));
    ref<float>(p.seg(1) + kSegRate) = 1000.0f;
    store32(p.seg(1) + kSegSource, 4000);
    // Raised so that the advance can be seen to drop the fade values.
    ref<u8>(p.n() + kSpFadeValid) = 1;
    store32(p.n() + kSpPlayed, 77);
    // The advance marks the old segment done (5), moves to the next and, because that one is
    // decoding (3), takes over its id, rate and source length.
    f_002afefc(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(p.seg(0) + kSegState), 5);
    EXPECT_EQ(ref<u8>(p.n() + kSpCurrent), 1);
    EXPECT_EQ(ref<u8>(p.n() + kSpFadeValid), 0);
    EXPECT_EQ(load32(p.n() + kSpSource), 4000u);
    store32(p.n() + kSpPlayed, 500);
    f_002afb70(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(ref<float>(p.n() + kSpOut0), 9.0f);
    // Frames over rate: 500 / 1000 gives the position 0.5, and 4000 / 1000 the length 4.0.
    EXPECT_EQ(ref<double>(p.n() + kSpOut1), 0.5);
    EXPECT_EQ(ref<double>(p.n() + kSpOut2), 4.0);
    // Length unknown: the queue item's estimate, when it has data.
    store32(p.n() + kSpSource, 0xFFFFFFFFu);
    // The estimate belongs to item 1, the current segment's item. It is ignored until the word at
    // +40 of that item is non-zero.
    ref<double>(gaddr(p.items) + kQueueItemSize + 8) = 12.5;
    f_002afb70(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(ref<double>(p.n() + kSpOut2), kUnknownTime);
    store32(gaddr(p.items) + kQueueItemSize + 40, 100);
    f_002afb70(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(ref<double>(p.n() + kSpOut2), 12.5);
    // A zero rate allows no division, so position and length are both reported as unknown, even
    // though the item has an estimate.
    ref<float>(p.n() + kSpRate) = 0.0f;
    f_002afb70(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(ref<double>(p.n() + kSpOut1), kUnknownTime);
    EXPECT_EQ(ref<double>(p.n() + kSpOut2), kUnknownTime);

    // Advancing onto a queued segment loads nothing; the ring wraps.
    ref<u8>(p.seg(2) + kSegState) = 1;
    store32(p.seg(2) + kSegId, fbits(10.0f));
    f_002afefc(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(p.n() + kSpCurrent), 2);
    // The id stays that of segment 1, because segment 2 is only queued; the source length is
    // nevertheless reset to 0.
    EXPECT_EQ(ref<float>(p.n() + kSpId), 9.0f);
    EXPECT_EQ(load32(p.n() + kSpSource), 0u);
    f_002afefc(p.n(), 0, 0, 0, sp());
    // With three segments, the index after 2 is 0.
    EXPECT_EQ(ref<u8>(p.n() + kSpCurrent), 0);
}

TEST(ScheduledNodes, SegmentPlayerRetimeTakesTheFirstMatchOnly) {
    ensure_environment();
    SegmentPlayer p(3, 1);
    ref<double>(p.engine + kEngTime) = 5.0;
    // Segments 1 and 2 share an id, so the test can tell a walk that ends at the first match from
    // one that goes on to a movable segment.
    const float ids[3] = {1.0f, 2.0f, 2.0f};
    const u8 states[3] = {1, 5, 1};
    for (u32 s = 0; s < 3; s++) {
        ref<float>(p.seg(s) + kSegId) = ids[s];
        ref<u8>(p.seg(s) + kSegState) = states[s];
        ref<double>(p.seg(s)) = 6.0;
    }
    const uint64_t when = dbits(7.0);
    // The new start is an absolute time in words 2 and 3, low word first, and the id is in word 4.
    // The result 24 is the record's size in bytes.
    u32 cmd[6] = {0, p.n(), lo32(when), hi32(when), fbits(2.0f), 0};
    EXPECT_EQ(lo32(f_002afc58(gaddr(cmd), 0, 0, 0, sp())), 24u);
    EXPECT_EQ(ref<double>(p.seg(1)), 6.0);  // done: stays, and the walk stops there
    EXPECT_EQ(ref<double>(p.seg(2)), 6.0);
    cmd[4] = fbits(1.0f);
    f_002afc58(gaddr(cmd), 0, 0, 0, sp());
    EXPECT_EQ(ref<double>(p.seg(0)), 7.0);
    ref<double>(p.seg(0)) = 4.0;  // already started
    f_002afc58(gaddr(cmd), 0, 0, 0, sp());
    // A start of 4.0 lies before the engine time 5.0, so the command no longer moves it.
    EXPECT_EQ(ref<double>(p.seg(0)), 4.0);
    ref<double>(p.seg(0)) = 5.0;  // starting right now: still moved
    f_002afc58(gaddr(cmd), 0, 0, 0, sp());
    EXPECT_EQ(ref<double>(p.seg(0)), 7.0);
}

TEST(ScheduledNodes, FadeOutsWriteTheirTailAndHandOverTheBlock) {
    ensure_environment();
    {
        SegmentPlayer p(1, 2);
        ref<float>(p.n() + kSpFadeValues) = 1.0f;
        ref<float>(p.n() + kSpFadeValues + 4) = 0.5f;
        ref<u8>(p.n() + kSpFadeLeft) = 100;
        ref<u8>(p.n() + kSpFadeValid) = 1;
        store16(p.n() + kSpFadeBlock, 256);
        ref<float>(p.n() + kSpOutputRate) = 44100.0f;
        // Noted before the call, because the step exchanges the records and the block it wrote
        // then becomes the context's input.
        const u32 written = load32(p.c() + kCtxOutput);
        EXPECT_EQ(lo32(f_002afde4(p.n(), p.c(), 0, 0, sp())), 1u);
        EXPECT_EQ(load32(p.c() + kCtxInput), written);
        // 100 frames were left and a block holds 256, so the whole fade fits and only its own
        // length is reported.
        EXPECT_EQ(load32(p.c() + kCtxFrames), 100u);
        EXPECT_EQ(ref<u8>(p.c() + kCtxChannels), 2);
        EXPECT_EQ(ref<float>(p.c() + kCtxRate), 44100.0f);
        EXPECT_EQ(ref<u8>(p.n() + kSpFadeLeft), 0);
        EXPECT_EQ(ref<u8>(p.n() + kSpFadeValid), 0);
        // The step is the start value over the frames left. Subtracting it repeatedly reproduces
        // the node's rounding, which the exact comparison needs; the first sample is already 0.99.
        float v = 1.0f;
        for (u32 i = 0; i < 100; i++) {
            v -= 1.0f / 100;
            EXPECT_EQ(p.planes[1][i], v) << i;
        }
        EXPECT_NEAR(p.planes[1][99], 0.0f, 1e-5f);
        // Channel 1 fades from 0.5, and after 50 of 100 steps half of that remains.
        EXPECT_NEAR(p.planes[1][256 + 49], 0.25f, 1e-6f);
    }
    {
        // The voice's fade spreads over blocks of 4 frames.
        Fixture f;
        ref<u8>(f.n() + kInstChannels) = 1;
        // Unlike the segment player, the voice stores here a 16-bit offset from the node to its
        // fade values, so the float itself goes to node + 800.
        store16(f.n() + kBqFadeValues, 800);
        ref<float>(f.n() + 800) = 0.8f;
        ref<u8>(f.n() + kBqFadeLeft) = 8;
        ref<u8>(f.n() + kBqBusy) = 1;
        store16(f.n() + kBqFadeBlock, 4);
        f_002b0374(f.n(), f.c(), 0, 0, sp());
        EXPECT_EQ(load32(f.c() + kCtxFrames), 4u);
        // The step is 0.8 / 8 = 0.1, so four frames bring the value down to 0.4, with 4 frames
        // left for the next block.
        EXPECT_FLOAT_EQ(f.planes[1][3], 0.4f);
        EXPECT_EQ(ref<u8>(f.n() + kBqFadeLeft), 4);
        EXPECT_EQ(ref<u8>(f.n() + kBqBusy), 1);
        f_002b0374(f.n(), f.c(), 0, 0, sp());  // the blocks were exchanged: it writes plane 0 now
        EXPECT_NEAR(f.planes[0][3], 0.0f, 1e-6f);
        // The voice stays busy across the first block and is released only when the fade has run
        // out.
        EXPECT_EQ(ref<u8>(f.n() + kBqBusy), 0);
    }
    Fixture f;
    // The block size is kept in 16 bits, so 0x10100 is stored as 0x100.
    f_002afef0(f.n(), 0, 0, 0x10100, sp());
    f_002b0490(f.n(), 0, 0, 0x10200, sp());
    EXPECT_EQ(load16(f.n() + kSpFadeBlock), 0x100);
    EXPECT_EQ(load16(f.n() + kBqFadeBlock), 0x200);
}

TEST(ScheduledNodes, VoiceRequestsAndChunkQuery) {
    ensure_environment();
    Fixture f;
    Args a;
    a.word(0, 2);
    a.word(1, fbits(22050.0f));
    a.word(2, 1);
    f_002b0228(f.n(), 0, a.a(), 0, sp());
    f_002b0228(f.n(), 1, a.a(), 0, sp());
    a.word(0, 0x5000);
    f_002b0228(f.n(), 2, a.a(), 0, sp());
    // The requests sit in call order, with the handler and the node ahead of any arguments: 5, 2
    // and 3 words.
    EXPECT_EQ(f.take_commands(),
              (std::vector<u32>{img(kVoicePlayHandler), f.n(), 2, fbits(22050.0f), 1, img(kVoiceResetHandler),
                                f.n(), img(kVoiceChunkHandler), f.n(), 0x5000}));

    u32 chunks[3][2] = {};  // pending list: chunk 0 -> chunk 1
    store32(f.n() + kBqPending, gaddr(chunks[0]));
    // The first word of a chunk links to the next, so chunk 1 can be found only by following chunk
    // 0.
    chunks[0][0] = gaddr(chunks[1]);
    const u32 held = 0x7000, queued = 0x7100;
    // Entries are 12 bytes apart, with the chunk address first and a state byte at +9.
    store32(f.n() + kBqEntries + 12 * 5, held);
    ref<u8>(f.n() + kBqEntries + 12 * 5 + 9) = 2;
    store32(f.n() + kBqEntries + 12 * 19, queued);
    ref<u8>(f.n() + kBqEntries + 12 * 19 + 9) = 1;
    // The answer is 0 while the voice still has the chunk waiting, in the pending list or in an
    // entry of state 1. It is 1 for an entry of state 2 and for a chunk found nowhere.
    const std::pair<u32, u32> cases[] = {
        {gaddr(chunks[1]), 0}, {held, 1}, {queued, 0}, {gaddr(chunks[2]), 1}};
    for (auto [chunk, want] : cases) {
        a.word(0, chunk);
        // The query writes its answer over the first word of slot 1; the 0xEE shows that it was
        // really written.
        a.w[2] = 0xEE;
        f_002b0228(f.n(), 3, a.a(), 0, sp());
        EXPECT_EQ(a.w[2], want) << std::hex << chunk;
    }
    // The query answers during the call and posts no command.
    EXPECT_TRUE(f.take_commands().empty());
}

TEST(ScheduledNodes, TimeToFrameOffset) {
    ensure_environment();
    Fixture f;
    // With this factor and the context time 2.0, the block covers times from 2.0 up to but not
    // including 3.0. An offset is the time into the block times 48000: 0.0025 gives 120.
    ref<float>(f.n() + kSpTimeFactor) = 1.0f;
    ref<double>(f.c() + kCtxTime) = 2.0;
    ref<float>(f.c() + kCtxRateFactor) = 48000.0f;
    struct Case {
        double t;
        u32 result, offset;
    } cases[] = {{2.0, 1, 0},       {1.0, 1, 0},      {2.0025, 1, 120},
                 {2.999, 1, 47952}, {3.0, 0, 0xEEEE}, {3.5, 0, 0xEEEE}};
    for (const auto& c : cases) {
        // A time beyond the block returns 0 and must leave the caller's offset as it was, which
        // this start value makes visible.
        u32 offset = 0xEEEE;
        const uint64_t t = dbits(c.t);
        EXPECT_EQ(lo32(f_002afd64(f.n(), f.c(), lo32(t), hi32(t), args({gaddr(&offset)}))), c.result) << c.t;
        // These times have no exact binary form, so the frame may come out one off; the other
        // cases must match exactly.
        if (c.t == 2.0025 || c.t == 2.999)
            EXPECT_NEAR(double(offset), double(c.offset), 1.0) << c.t;
        else
            EXPECT_EQ(offset, c.offset) << c.t;
    }
}

TEST(ScheduledNodes, ParameterComparison) {
    ensure_environment();
    Fixture f;
    // The result is 1 when the value at +56 is greater than x, or when they are equal and the
    // double at +72 is 0. A NaN on either side gives 0.
    struct Case {
        float p, x;
        double d72;
        u32 want;
    } cases[] = {{2.0f, 1.0f, 5.0, 1}, {1.0f, 2.0f, 0.0, 0}, {2.0f, 2.0f, 0.0, 1},
                 {2.0f, 2.0f, 0.5, 0}, {kNan, 1.0f, 0.0, 0}, {1.0f, kNan, 0.0, 0}};
    for (const auto& c : cases) {
        ref<float>(f.n() + 56) = c.p;
        ref<double>(f.n() + 72) = c.d72;
        EXPECT_EQ(lo32(f_002afcdc(f.n(), fbits(c.x), 0, 0, sp())), c.want) << c.p << " " << c.x;
    }
}

// The chain reads the link and then the callback by position, so these two words must stay first
// and in this order.
struct Listener {
    u32 next = 0, callback = 0;
    // One log is shared by all listeners and outlives a test, so it is cleared before each walk
    // whose calls are counted.
    static std::vector<std::array<u32, 4>>& calls() {
        static std::vector<std::array<u32, 4>> v;
        return v;
    }
};
size_t g_refusing_call = 2;  // the listener call (1-based) that answers 0
uint64_t listener_call(u32 a, u32 b, u32 b2, u32 p, u32) {
    // The call is logged before the answer is chosen, so the log's size is this call's 1-based
    // number and a refusing number of 0 can never match.
    Listener::calls().push_back({a, b, b2, p});
    return ret(Listener::calls().size() == g_refusing_call ? 0 : 1);
}

TEST(ScheduledNodes, ListenerChainStopsAtTheFirstRefusal) {
    ensure_environment();
    Listener l[3];
    for (auto& x : l) x.callback = stub_of("test_listener", listener_call);
    l[0].next = gaddr(&l[1]);
    l[1].next = gaddr(&l[2]);
    // The head of the chain is the second word of the list.
    u32 list[2] = {0, gaddr(&l[0])};
    Listener::calls().clear();
    g_refusing_call = 2;
    // The result is the listener that refused, not the callback's answer, and the third listener
    // is never reached.
    EXPECT_EQ(lo32(f_002afd1c(gaddr(list), 11, 22, 33, sp())), gaddr(&l[1]));
    ASSERT_EQ(Listener::calls().size(), 2u);
    // The second argument reaches the callback twice, which is why 22 appears in two places.
    EXPECT_EQ(Listener::calls()[0], (std::array<u32, 4>{11, 22, 22, 33}));
    l[1].next = 0;
    Listener::calls().clear();
    g_refusing_call = 0;  // every listener answers non-zero
    u32 one[2] = {0, gaddr(&l[2])};
    EXPECT_EQ(lo32(f_002afd1c(gaddr(one), 1, 2, 3, sp())), 0u);
    EXPECT_EQ(Listener::calls().size(), 1u);
    u32 empty[2] = {0, 0};
    // An empty chain gives the same 0 as one in which no listener refuses.
    EXPECT_EQ(lo32(f_002afd1c(gaddr(empty), 1, 2, 3, sp())), 0u);
}

TEST(ScheduledNodes, HardClipLimitsToTheThreshold) {
    ensure_environment();
    Fixture f;
    ref<u8>(f.n() + kInstChannels) = 2;
    ref<float>(f.n() + 56) = 0.5f;
    const float in[5] = {0.7f, -0.9f, 0.2f, kNan, -0.5f};
    // Values beyond 0.5 take the limit with their own sign, a value exactly on it is kept, and NaN
    // passes through.
    const float want[5] = {0.5f, -0.5f, 0.2f, kNan, -0.5f};
    // Channel 1 carries the negated pattern, so each sample that meets one limit in channel 0
    // meets the opposite one here: 0.7 becomes -0.7 and is cut to -0.5.
    for (u32 c = 0; c < 2; c++)
        for (u32 k = 0; k < 256; k++) f.planes[0][256 * c + k] = in[k % 5] * (c ? -1.0f : 1.0f);
    const u32 written = load32(f.c() + kCtxOutput);
    EXPECT_EQ(lo32(f_002af8dc(f.n(), f.c(), 0, 0, sp())), 1u);
    EXPECT_EQ(load32(f.c() + kCtxInput), written);
    for (u32 c = 0; c < 2; c++)
        for (u32 k = 0; k < 256; k++) {
            const float w = want[k % 5] * (c ? -1.0f : 1.0f);
            const float got = f.planes[1][256 * c + k];
            // NaN compares unequal even to itself, so it needs its own check.
            if (std::isnan(w))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(got, w) << c << " " << k;
        }
    // At or above the enabling constant nothing happens.
    ref<float>(f.n() + 56) = kClipEnable;
    // The first run exchanged the records, so plane 1 is now the input and plane 0 the output.
    f.planes[0][0] = 1.0f;
    f.planes[1][0] = 99.0f;
    EXPECT_EQ(lo32(f_002af8dc(f.n(), f.c(), 0, 0, sp())), 1u);
    // The step still returns 1 but exchanges nothing: the input is the same record as before the
    // call.
    EXPECT_EQ(load32(f.c() + kCtxInput), written);
    EXPECT_EQ(f.planes[1][0], 99.0f);
}

}  // namespace
