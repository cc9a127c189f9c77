// Queued-entry player nodes: fade-out tails written into mixing blocks, control requests posted
// as engine commands (and the reschedule run by the engine's command loop), the choice of the
// current entry, the published values, the new-sound request and position query, and player B's
// start delay and entry advance.
#include "game/audio/players/player_nodes.h"

#include <cmath>
#include <limits>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Ordered comparisons with a quiet NaN are false, so the rows that use it show which branch is
// taken when a comparison fails.
const float kNan = std::numeric_limits<float>::quiet_NaN();

// A player node with its companion record and a mixing context with two 8-channel blocks.
struct Player {
    CountingAllocator alloc;
    u32 engine;
    // Raw zeroed memory reached through offsets, so a test stores just the fields its path reads.
    // An entry left untouched has state 0 and no source.
    alignas(16) uint8_t node[1024] = {};
    alignas(8) uint8_t companion[128] = {};
    // One 24-byte record for each entry index, so the table has room for 8 entries. The tests use
    // a nonzero first word as a live source and the second word as the position its segment starts
    // from.
    alignas(8) uint8_t sources[24 * 8] = {};
    alignas(8) uint8_t graph[128] = {};
    // Samples are planar: within a block, channel ch starts at float 256 * ch.
    alignas(128) float planes[2][8 * 256] = {};
    ChannelRecord records[2] = {};
    std::vector<uint8_t> ctx = std::vector<uint8_t>(31000);

    // Links the parts by address: node to engine, graph and companion, companion to the source
    // table, context to the two records. These addresses point into the object itself, so a Player
    // must stay where it was built and must not be copied.
    explicit Player(u32 entries = 4, u32 fade_values = 2) {
        engine = make_engine(alloc);
        store32(n() + kInstEngine, engine);
        store32(n() + kPaGraph, gaddr(graph));
        store32(n() + kPaCompanion, gaddr(companion));
        store32(co() + kCoSources, gaddr(sources));
        ref<u8>(n() + kPaEntryCount) = u8(entries);
        ref<u8>(n() + kPaFadeCount) = u8(fade_values);
        // The 256 and the 8 repeat the dimensions of planes, so the two have to change together.
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 8, {}};
        store32(c() + kCtxInput, gaddr(&records[0]));
        store32(c() + kCtxOutput, gaddr(&records[1]));
    }
    u32 n() { return gaddr(node); }
    u32 co() { return gaddr(companion); }
    u32 c() { return gaddr(ctx.data()); }
    u32 g() { return gaddr(graph); }
    u32 entry(u32 i) { return pa_entry(n(), i); }
    // Reads block 1 directly instead of following the context, so it still finds the written
    // samples after player B's tail has made that block the input.
    float out_sample(u32 ch, u32 k) { return planes[1][256 * ch + k]; }
    // Commands posted so far, as words; the buffer is emptied.
    std::vector<u32> take_commands() {
        // The used count is in bytes, so a four-word record counts as 16. The words are copied out
        // before the count goes back to 0, because the next command is written from the base
        // again.
        const u32 base = load32(engine + kEngineCommandBase), used = load32(engine + kEngineCommandUsed);
        std::vector<u32> words(ptr<u32>(base), ptr<u32>(base) + used / 4);
        store32(engine + kEngineCommandUsed, 0);
        return words;
    }
    // Start time, rate, duration and source record are left alone, so a test that depends on them
    // stores them itself. Passing 0 for frames makes an entry that the selection cannot use.
    void set_entry(u32 i, u8 state, float id, u32 frames = 1000, u8 channels = 2) {
        const u32 e = entry(i);
        ref<u8>(e + kEntryState) = state;
        ref<float>(e + kPaeId) = id;
        store32(e + kPaeFrames, frames);
        ref<u8>(e + kEntryChannels) = channels;
    }
};

// Each channel has its own last value and falls to zero in equal steps of value / pending frames.
// Here channel 0 drops by 0.1 a frame and channel 1 rises by 0.05, so the first output frame
// already holds 0.9 and -0.45.
TEST(PlayerNodes, FadeOutTailRampsToZeroOverItsPendingFrames) {
    ensure_environment();
    Player p;
    ref<u8>(p.n() + kInstChannels) = 2;
    ref<float>(p.n() + kPaFadeValues) = 1.0f;
    ref<float>(p.n() + kPaFadeValues + 4) = -0.5f;
    ref<u8>(p.n() + kPaFadePending) = 10;
    store16(p.n() + kPaFadeBlock, 256);
    // What this node has contributed to the graph's tail so far. The call adds the new pending
    // count minus this figure to the total and then stores the new count here, so a node's share
    // is never counted twice.
    ref<float>(p.n() + kPaReported) = 10.0f;
    ref<float>(p.g() + kGraphTail) = 25.0f;
    // A marker: frames 0 to 9 must lose it and frame 10 must keep it.
    for (u32 k = 0; k < 20; k++) p.planes[1][k] = 7.0f;
    // A third argument of -1 means that the block has no sound yet. The tail then replaces the old
    // samples, which is why no 7.0 shows up in the expected values.
    f_002b15a0(p.n(), p.c(), u32(-1), 0, sp());
    float v0 = 1.0f, v1 = -0.5f;
    for (u32 k = 0; k < 10; k++) {
        // The expected ramp is built by repeated subtraction, not as 1 - k / 10, because the exact
        // comparison needs the same rounding at each step.
        v0 -= 1.0f / 10.0f;
        v1 -= -0.5f / 10.0f;
        EXPECT_EQ(p.out_sample(0, k), v0) << k;
        EXPECT_EQ(p.out_sample(1, k), v1) << k;
    }
    // Ten rounded subtractions of 0.1f need not end on exactly zero, hence the tolerance.
    EXPECT_NEAR(p.out_sample(0, 9), 0.0f, 1e-6f);
    EXPECT_EQ(p.out_sample(0, 10), 7.0f);
    EXPECT_EQ(ref<u8>(p.n() + kPaFadePending), 0);
    EXPECT_EQ(ref<float>(p.g() + kGraphTail), 15.0f);  // 25 + (0 - 10)
    EXPECT_EQ(ref<float>(p.n() + kPaReported), 0.0f);
}

TEST(PlayerNodes, FadeOutTailAcrossBlocksAndOverSound) {
    ensure_environment();
    Player p;
    ref<u8>(p.n() + kInstChannels) = 1;
    ref<float>(p.n() + kPaFadeValues) = 1.0f;
    ref<u8>(p.n() + kPaFadePending) = 8;
    // Eight frames are pending but the block takes 3, so 3 are written and 5 stay. The reported
    // count started at 0, so the graph's tail becomes 0 + (5 - 0) = 5.
    store16(p.n() + kPaFadeBlock, 3);
    // Block 1, no sound: the fade block length limits the frames written.
    f_002b15a0(p.n(), p.c(), u32(-1), 0, sp());
    EXPECT_EQ(p.out_sample(0, 0), 1.0f - 1.0f / 8);
    // The value of the last frame written is stored back as the start of the next block: 1 - 3/8 =
    // 0.625.
    EXPECT_EQ(p.out_sample(0, 2), ref<float>(p.n() + kPaFadeValues));
    EXPECT_EQ(ref<u8>(p.n() + kPaFadePending), 5);
    EXPECT_EQ(ref<float>(p.g() + kGraphTail), 5.0f);
    // Block 2, 4 frames of sound already there: the ramp goes on from where it stopped, added.
    const float v = ref<float>(p.n() + kPaFadeValues);
    for (u32 k = 0; k < 8; k++) p.planes[1][k] = 0.5f;
    // Now the third argument is the number of frames with sound, and it limits the tail: of 5
    // pending frames 4 are mixed in and 1 is left. The total becomes 5 + (1 - 5) = 1.
    f_002b15a0(p.n(), p.c(), 4, 0, sp());
    float w = v;
    for (u32 k = 0; k < 4; k++) {
        // The step is worked out again from the stored value and the frames left: 0.625 / 5 =
        // 0.125, the same slope as in the first block, so there is no kink at the boundary.
        w -= v / 5.0f;
        EXPECT_EQ(p.out_sample(0, k), 0.5f + w) << k;
    }
    EXPECT_EQ(p.out_sample(0, 4), 0.5f);
    EXPECT_EQ(ref<u8>(p.n() + kPaFadePending), 1);
    EXPECT_EQ(ref<float>(p.g() + kGraphTail), 1.0f);
    // Nothing pending: nothing written, the graph's total unchanged.
    ref<u8>(p.n() + kPaFadePending) = 0;
    p.planes[1][0] = 3.0f;
    // The correction of the total is skipped too. The last report was 1, so a correction to 0
    // pending frames would have brought the total down to 0.
    f_002b15a0(p.n(), p.c(), u32(-1), 0, sp());
    EXPECT_EQ(p.out_sample(0, 0), 3.0f);
    EXPECT_EQ(ref<float>(p.g() + kGraphTail), 1.0f);
}

// Player B does not mix its tail into a block. It writes the tail to the output record, makes that
// record the input, and sets frames, channels and rate to match, so the tail stands as a block of
// its own.
TEST(PlayerNodes, PlayerBFadeTailBecomesTheBlock) {
    ensure_environment();
    Player p;
    ref<u8>(p.n() + kInstChannels) = 2;
    // Player B keeps a 16-bit offset to its fade values, not the values themselves: 600 puts
    // channel 0 at node + 600 and channel 1 at node + 604.
    store16(p.n() + kPbFadeValues, 600);
    ref<float>(p.n() + 600) = 2.0f;
    ref<float>(p.n() + 604) = 4.0f;
    ref<u8>(p.n() + kPbFadePending) = 4;
    ref<u8>(p.n() + kPbFading) = 1;
    store16(p.n() + kPbFadeBlock, 256);
    store32(p.n() + kPbWord472, 0x1234);
    // Taken before the call, because the call exchanges the records and the address then has to
    // turn up on the input side.
    const u32 written = load32(p.c() + kCtxOutput);
    EXPECT_EQ(lo32(f_002b1a00(p.n(), p.c(), 0, 0, sp())), 1u);
    EXPECT_EQ(load32(p.c() + kCtxInput), written);
    EXPECT_EQ(load32(p.c() + kCtxFrames), 4u);
    EXPECT_EQ(ref<u8>(p.c() + kCtxChannels), 2);
    EXPECT_EQ(load32(p.c() + kCtxRate), 0x1234u);
    // Steps of 2 / 4 = 0.5 are exact in binary, so the ramp can be compared with literals and ends
    // on a true zero. Channel 1 starts at 4 and is twice channel 0 throughout.
    const float want0[4] = {1.5f, 1.0f, 0.5f, 0.0f};
    for (u32 k = 0; k < 4; k++) {
        EXPECT_EQ(p.out_sample(0, k), want0[k]);
        EXPECT_EQ(p.out_sample(1, k), 2 * want0[k]);
    }
    EXPECT_EQ(ref<u8>(p.n() + kPbFadePending), 0);
    EXPECT_EQ(ref<u8>(p.n() + kPbFading), 0);
}

// The second argument of f_002b111c selects the request. Requests that change the queue update the
// companion's counts at once and leave the node to a posted command, so the companion runs ahead
// of the node until the command loop has run.
TEST(PlayerNodes, NewSoundRequestsPostQueueOrRefusal) {
    ensure_environment();
    Player p;
    ref<u8>(p.co() + kCoFree) = 1;
    ref<u8>(p.co() + kCoInUse) = 3;
    ref<float>(p.co() + kCoLastId) = 41.0f;
    // Arguments and answers sit in 8-byte slots, so slot k is args[2 * k]. For this request slot 1
    // receives the new id.
    u32 args[8] = {fbits(2.5f), 0, 0, 0};
    f_002b111c(p.n(), 1, gaddr(args), 0, sp());
    EXPECT_EQ(asf(args[2]), 42.0f);
    EXPECT_EQ(ref<float>(p.co() + kCoLastId), 42.0f);
    EXPECT_EQ(ref<u8>(p.co() + kCoInUse), 4);
    EXPECT_EQ(ref<u8>(p.co() + kCoFree), 0);
    EXPECT_EQ(ref<u8>(p.co() + kCoHighest), 4);  // 4 entries + 1 - 1 free
    EXPECT_EQ(p.take_commands(),
              (std::vector<u32>{img(kQueueSilenceHandler), p.n(), fbits(2.5f), fbits(42.0f)}));

    // No free entry: only the refusal, and still a new id.
    f_002b111c(p.n(), 1, gaddr(args), 0, sp());
    EXPECT_EQ(asf(args[2]), 43.0f);
    EXPECT_EQ(ref<u8>(p.co() + kCoInUse), 4);
    EXPECT_EQ(p.take_commands(), (std::vector<u32>{img(kDetachHandler), p.n()}));

    // Ids: a sum equal to the limit is kept, one above it restarts at the step.
    ref<float>(p.co() + kCoLastId) = kIdLimit - kIdStep;
    // The sum reaches the limit exactly and is still handed out. The next call goes over it and
    // starts again at the step, so an id can come round a second time.
    f_002b111c(p.n(), 1, gaddr(args), 0, sp());
    EXPECT_EQ(asf(args[2]), kIdLimit);
    f_002b111c(p.n(), 1, gaddr(args), 0, sp());
    EXPECT_EQ(asf(args[2]), kIdStep);
    p.take_commands();

    // Stop and reset requests.
    f_002b111c(p.n(), 2, gaddr(args), 0, sp());
    // Requests 2 and 3 carry no value, so their records are just handler and node, and they lie in
    // the buffer in the order of the calls.
    f_002b111c(p.n(), 3, gaddr(args), 0, sp());
    f_002b111c(p.n(), 9, gaddr(args), 0, sp());  // unknown: nothing
    EXPECT_EQ(p.take_commands(),
              (std::vector<u32>{img(kEndOfQueueHandler), p.n(), img(kResetHandler), p.n()}));
}

TEST(PlayerNodes, QueriesAnswerFromTheNodeAndItsCompanion) {
    ensure_environment();
    Player p(6);
    u32 args[8] = {};
    struct Threshold {
        float node, asked;
        // The answer is 1 when the node's threshold is at or above the asked value. The two NaN
        // rows must give 0, so the comparison cannot be turned into a negated less-than.
        u8 want;
    } thresholds[] = {{2.0f, 2.0f, 1}, {2.0f, 1.0f, 1}, {2.0f, 3.0f, 0}, {kNan, 1.0f, 0}, {1.0f, kNan, 0}};
    for (const auto& t : thresholds) {
        ref<float>(p.n() + kPaThreshold) = t.node;
        args[0] = fbits(t.asked);
        // Filled with ones so that an answer of 0 has to be written; the answer is a single byte.
        args[2] = 0xFF;
        f_002b111c(p.n(), 4, gaddr(args), 0, sp());
        EXPECT_EQ(ref<u8>(gaddr(args) + 8), t.want) << t.node << " vs " << t.asked;
    }

    // Elapsed time of the current sound, less what the last block produced.
    ref<double>(p.engine + kEngTime) = 10.0;
    ref<double>(p.n() + kPaStart) = 8.0;
    store32(p.n() + kPaLastFrames, 24000);
    ref<float>(p.n() + kPaRate) = 48000.0f;
    // Output 0 holds the published id. It is above the companion's last id of 4, so the flag in
    // slot 0 is 1. With both at 5, further down, neither a time nor the flag is given.
    ref<float>(p.n() + kPaOutputs) = 5.0f;
    ref<float>(p.co() + kCoLastId) = 4.0f;
    f_002b111c(p.n(), 5, gaddr(args), 0, sp());
    EXPECT_EQ(asf(args[2]), 1.5f);
    EXPECT_EQ(ref<u8>(gaddr(args)), 1);
    // 0.1 - 0.5 is negative, so the time is replaced by the constant, while the flag still answers
    // 1.
    ref<double>(p.n() + kPaStart) = 9.9;  // elapsed below zero
    f_002b111c(p.n(), 5, gaddr(args), 0, sp());
    EXPECT_EQ(asf(args[2]), kNoElapsed);
    EXPECT_EQ(ref<u8>(gaddr(args)), 1);
    ref<float>(p.co() + kCoLastId) = 5.0f;  // not newer than the last id
    args[2] = 0x1;
    f_002b111c(p.n(), 5, gaddr(args), 0, sp());
    EXPECT_EQ(asf(args[2]), kNoElapsed);
    EXPECT_EQ(ref<u8>(gaddr(args)), 0);

    // Queue statistics.
    ref<u8>(p.co() + kCoFree) = 2;
    ref<u8>(p.co() + kCoHighest) = 5;
    // The statistics come back as floats in four slots although the counts are stored as bytes:
    // slot 1 is the 6 entries and slot 2 the 2 free ones.
    f_002b111c(p.n(), 7, gaddr(args), 0, sp());
    EXPECT_EQ(asf(args[0]), 5.0f);
    EXPECT_EQ(asf(args[2]), 6.0f);
    EXPECT_EQ(asf(args[4]), 2.0f);
    EXPECT_EQ(asf(args[6]), 5.0f);
    // Queries are answered in place and leave the command buffer empty.
    EXPECT_TRUE(p.take_commands().empty());
}

TEST(PlayerNodes, RescheduleRequestMovesTheFirstMatchingEntryInTheCommandLoop) {
    ensure_environment();
    Player p(4);
    ref<double>(p.engine + kEngTime) = 100.0;
    // Entry 0: another id; 1: the id but its source is gone; 2: the id again, live.
    p.set_entry(0, 2, 7.0f);
    p.set_entry(1, 1, 9.0f);
    p.set_entry(2, 1, 9.0f);
    // An entry's start time is the double at its beginning. 200 lies after the engine's 100, so
    // these entries have not started and may still be moved.
    for (u32 i = 0; i < 3; i++) ref<double>(p.entry(i)) = 200.0;
    store32(gaddr(p.sources) + 24 * 0, 1);
    store32(gaddr(p.sources) + 24 * 2, 1);
    u32 args[4] = {fbits(9.0f), 0, fbits(0.5f), 0};
    f_002b111c(p.n(), 8, gaddr(args), 0, sp());
    // The request itself moves nothing; the entry changes when the command loop runs the posted
    // record.
    update(p.engine);
    // The first entry of the id ends the search, even though its source is gone.
    EXPECT_EQ(ref<double>(p.entry(1)), 200.0);
    EXPECT_EQ(ref<double>(p.entry(2)), 200.0);
    EXPECT_EQ(ref<double>(p.entry(0)), 200.0);

    store32(gaddr(p.sources) + 24 * 1, 1);
    f_002b111c(p.n(), 8, gaddr(args), 0, sp());
    update(p.engine);
    // Engine time 100 plus the requested 0.5. Entry 2 has the same id and a live source, yet
    // stays, because the search is over at entry 1.
    EXPECT_EQ(ref<double>(p.entry(1)), 100.5);
    EXPECT_EQ(ref<double>(p.entry(2)), 200.0);

    // An entry that already started keeps its time.
    ref<double>(p.entry(1)) = 99.0;
    f_002b111c(p.n(), 8, gaddr(args), 0, sp());
    update(p.engine);
    EXPECT_EQ(ref<double>(p.entry(1)), 99.0);
}

TEST(PlayerNodes, PlayerBRescheduleSkipsFreeAndFinishedEntries) {
    ensure_environment();
    Player p(3);
    ref<u8>(p.n() + kPbEntryCount) = 3;
    // The ring of entries lies at this offset from the node, which is where pb_entry looks for it,
    // so it has to be stored before the entries are filled.
    store16(p.n() + kPbRing, 700);
    ref<double>(p.engine + kEngTime) = 1.0;
    // Finished, free and waiting. All three share the id, so the state alone decides which one
    // moves.
    const u8 states[3] = {4, 0, 1};
    for (u32 i = 0; i < 3; i++) {
        const u32 e = pb_entry(p.n(), i);
        ref<u8>(e + kEntryState) = states[i];
        ref<float>(e + kPbeId) = 3.0f;
        ref<double>(e) = 5.0;
    }
    const uint64_t when = dbits(2.0);
    // The record as it would lie in the command buffer: handler, node, new time with its low word
    // first, id and padding. The handler is called directly, so its own word may stay 0.
    u32 cmd[6] = {0, p.n(), lo32(when), hi32(when), fbits(3.0f), 0};
    // The answer is the record's length, 6 words of 4 bytes, which tells a command loop where the
    // next record begins.
    EXPECT_EQ(lo32(f_002b18fc(gaddr(cmd), 0, 0, 0, sp())), 24u);
    EXPECT_EQ(ref<double>(pb_entry(p.n(), 0)), 5.0);
    EXPECT_EQ(ref<double>(pb_entry(p.n(), 1)), 5.0);
    EXPECT_EQ(ref<double>(pb_entry(p.n(), 2)), 2.0);
    // With no entries there is nothing to search, but the length must still be answered.
    ref<u8>(p.n() + kPbEntryCount) = 0;
    ref<double>(pb_entry(p.n(), 2)) = 5.0;
    EXPECT_EQ(lo32(f_002b18fc(gaddr(cmd), 0, 0, 0, sp())), 24u);
    EXPECT_EQ(ref<double>(pb_entry(p.n(), 2)), 5.0);
}

TEST(PlayerNodes, EntrySelectionFinishesUnusableEntries) {
    ensure_environment();
    {
        // The current entry is not active: nothing changes.
        Player p(3);
        p.set_entry(0, 1, 1.0f);
        EXPECT_EQ(lo32(f_002b145c(p.n(), 0, 0, 0, sp())), 0u);
        EXPECT_EQ(ref<u8>(p.entry(0) + kEntryState), 1);
    }
    {
        // Entry 0 has no source: it finishes and entry 1 becomes current.
        Player p(3);
        p.set_entry(0, 2, 1.0f, 0);
        p.set_entry(1, 2, 2.0f, 500, 6);
        ref<float>(p.entry(1) + kPaeRate) = 22050.0f;
        // Old progress that has to be cleared when another entry becomes current.
        store32(p.n() + kPaPlayed, 99);
        ref<u8>(p.n() + kPaByte485) = 1;
        EXPECT_EQ(lo32(f_002b145c(p.n(), 0, 0, 0, sp())), 1u);
        EXPECT_EQ(ref<u8>(p.entry(0) + kEntryState), 4);
        EXPECT_EQ(ref<u8>(p.n() + kPaCurrent), 1);
        EXPECT_EQ(ref<u8>(p.n() + kPaFinished), 1);
        EXPECT_EQ(ref<u8>(p.n() + kPaByte485), 0);
        EXPECT_EQ(ref<float>(p.n() + kPaId), 2.0f);
        EXPECT_EQ(ref<float>(p.n() + kPaRate), 22050.0f);
        EXPECT_EQ(load32(p.n() + kPaFrames), 500u);
        EXPECT_EQ(load32(p.n() + kPaPlayed), 0u);
        EXPECT_EQ(ref<u8>(p.n() + kInstChannels), 6);
        // Already current: 0.
        EXPECT_EQ(lo32(f_002b145c(p.n(), 0, 0, 0, sp())), 0u);
    }
    {
        // State 3 needs its release slot in use for this entry; the search wraps at the ring end.
        Player p(3);
        // Offset of the release slot's record within the node. The byte at record + 420 says that
        // the slot is in use, and the one at record + 460 names the entry it feeds.
        ref<u8>(p.n() + kPaSlotRecord) = 8;
        ref<u8>(p.n() + kPaCurrent) = 2;
        p.set_entry(2, 3, 5.0f);
        p.set_entry(0, 3, 6.0f);
        ref<u8>(p.n() + 8 + 420) = 1;
        ref<u8>(p.n() + 8 + 460) = 0;  // the slot feeds entry 0, not entry 2
        // Entry 2 finishes because the slot feeds entry 0. The next index is (2 + 1) mod 3 = 0,
        // and entry 0 passes because the slot is its own.
        EXPECT_EQ(lo32(f_002b145c(p.n(), 0, 0, 0, sp())), 1u);
        EXPECT_EQ(ref<u8>(p.entry(2) + kEntryState), 4);
        EXPECT_EQ(ref<u8>(p.n() + kPaCurrent), 0);
        EXPECT_EQ(ref<float>(p.n() + kPaId), 6.0f);
    }
    {
        // A pending fade-out with another channel count holds the switch.
        Player p(2);
        ref<u8>(p.n() + kInstChannels) = 2;
        ref<u8>(p.n() + kPaFadePending) = 5;
        p.set_entry(0, 2, 1.0f, 100, 1);
        // The tail still holds two channels of values, and the switch would set the node to one.
        // The entry is not finished meanwhile, since the second call can still select it.
        EXPECT_EQ(lo32(f_002b145c(p.n(), 0, 0, 0, sp())), 0u);
        ref<u8>(p.n() + kPaFadePending) = 0;
        EXPECT_EQ(lo32(f_002b145c(p.n(), 0, 0, 0, sp())), 1u);
    }
    {
        // Every entry active but without a source: each finishes once, then the search stops.
        Player p(3);
        for (u32 i = 0; i < 3; i++) p.set_entry(i, 2, float(i), 0);
        // The current entry must be active for the search to go on, so it has to be bounded by the
        // entry count or it could circle the ring.
        EXPECT_EQ(lo32(f_002b145c(p.n(), 0, 0, 0, sp())), 0u);
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(ref<u8>(p.entry(i) + kEntryState), 4);
    }
}

TEST(PlayerNodes, PublishedValuesDescribeTheCurrentSound) {
    ensure_environment();
    auto out = [](Player& p, u32 k) { return ref<float>(p.n() + kPaOutputs + 8 * k); };
    // Some outputs are copied words and not floats, so they are compared by their bits.
    auto word = [](Player& p, u32 k) { return load32(p.n() + kPaOutputs + 8 * k); };
    Player p(2);
    p.set_entry(0, 2, 3.0f, 0, 2);
    store32(p.entry(0) + kPaeWord8, 0xAB);
    store32(p.entry(0) + kPaeWord32, 0xCD);
    ref<float>(p.entry(0) + kPaeDuration) = 9.0f;
    ref<float>(p.n() + kPaId) = 3.0f;
    ref<float>(p.n() + kPaRate) = 100.0f;
    store32(p.n() + kPaPlayed, 250);
    store32(p.n() + kPaFrames, 1000);
    // Played time is 250 / 100 = 2.5 and length 1000 / 100 = 10, which leaves 7.5 and a progress
    // of 0.25. The entry's own frame count of 0 plays no part; the node's count is used.
    f_002b1718(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(out(p, 0), 3.0f);
    EXPECT_EQ(out(p, 1), 2.5f);
    EXPECT_EQ(out(p, 2), 10.0f);
    EXPECT_EQ(out(p, 3), 7.5f);
    EXPECT_EQ(out(p, 4), 0.25f);
    EXPECT_EQ(word(p, 5), 0xABu);
    EXPECT_EQ(out(p, 6), 100.0f);
    EXPECT_EQ(word(p, 7), 0xCDu);
    EXPECT_EQ(out(p, 8), 2.0f);

    // Unknown frame count: the entry's duration is the length.
    store32(p.n() + kPaFrames, 0xFFFFFFFFu);
    f_002b1718(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(out(p, 2), 9.0f);
    EXPECT_EQ(out(p, 3), 6.5f);

    struct Odd {
        float duration;
        float out3, out4;
    } odd[] = {{0.0f, kOutUnknownLength, kOutNone},
               {-1.0f, kOutUnknownLength, kOutNone},
               {kNan, kOutNone, kOutNoProgress},
               {1.0f, kOutNone, kOutNoProgress}};  // played past the end
    for (const auto& o : odd) {
        ref<float>(p.entry(0) + kPaeDuration) = o.duration;
        f_002b1718(p.n(), 0, 0, 0, sp());
        EXPECT_EQ(out(p, 3), o.out3) << o.duration;
        EXPECT_EQ(out(p, 4), o.out4) << o.duration;
    }

    // Rate 0.
    ref<float>(p.n() + kPaRate) = 0.0f;
    f_002b1718(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(out(p, 1), kOutNone);
    EXPECT_EQ(out(p, 2), kOutUnknownLength);
    EXPECT_EQ(out(p, 3), kOutUnknownLength);
    EXPECT_EQ(word(p, 5), 0xABu);
    EXPECT_EQ(word(p, 8), 0u);

    // Another id current: idle values.
    ref<float>(p.n() + kPaId) = 4.0f;
    f_002b1718(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(out(p, 0), 4.0f + kOutIdleIdOffset);
    EXPECT_EQ(out(p, 2), kOutNone);
    EXPECT_EQ(out(p, 4), kOutNoProgress);
    EXPECT_EQ(word(p, 5), kOutIdleWord5);
    EXPECT_EQ(word(p, 7), 0u);
}

// Test source: slot 2 fills an entry (answers the count stored in the object), slot 8 answers a
// position and a flag.
struct Source {
    u32 vtable;
    u32 count = 0;
    u32 position = 0;
    u8 flag = 0;
    u32 last_data = 0, last_id = 0;
    // The fifth argument, the new id, arrives on the stack. A count of 0 tells the caller that the
    // source has nothing to play.
    static uint64_t fill(u32 self, u32, u32, u32 data, u32 sp) {
        auto* s = ptr<Source>(self);
        s->last_data = data;
        s->last_id = stack_arg(sp, 0);
        return ret(s->count);
    }
    static uint64_t where(u32 self, u32 word, u32 flag, u32, u32) {
        store32(word, ptr<Source>(self)->position);
        ref<u8>(flag) = ptr<Source>(self)->flag;
        return ret(0);
    }
    Source() {
        // One table serves all instances. Slots other than 2 and 8 stay 0, so a test must not lead
        // the code to call another one.
        static u32 table[10];
        table[2] = stub_of("test_source_fill", fill);
        table[8] = stub_of("test_source_where", where);
        vtable = gaddr(table);
    }
    u32 a() { return gaddr(this); }
};

TEST(PlayerNodes, NewSoundFromASourcePostsTheSegmentQueueCommand) {
    ensure_environment();
    Player p(4);
    Source src;
    ref<double>(p.engine + kEngTime) = 3.0;
    store32(p.co() + kCoData, 0x10000);
    ref<u8>(p.co() + kCoFirst) = 3;
    ref<u8>(p.co() + kCoInUse) = 2;
    ref<u8>(p.co() + kCoFree) = 2;
    ref<float>(p.co() + kCoLastId) = 1.0f;
    u32 args[8] = {src.a(), 0, fbits(0.5f), 0, fbits(4.0f), 0, 0};
    src.count = 7;
    // The start is engine time 3.0 plus the delay of 0.5, and both doubles travel as two words
    // each, low word first. The source is filled before the command is posted, because its count
    // goes into the record.
    f_002b111c(p.n(), 0, gaddr(args), 0, sp());
    EXPECT_EQ(asf(args[6]), 2.0f);
    EXPECT_EQ(src.last_data, 0x10000u + kEntryDataSize * 1);  // slot 3 + 2 wraps to 1
    EXPECT_EQ(src.last_id, fbits(2.0f));
    const auto cmds = p.take_commands();
    ASSERT_EQ(cmds.size(), 8u);
    EXPECT_EQ(cmds[0], img(kQueueSegmentHandler));
    EXPECT_EQ(cmds[1], p.n());
    EXPECT_EQ(asd(cmds[2], cmds[3]), 3.5);
    EXPECT_EQ(asd(cmds[4], cmds[5]), 4.0);
    EXPECT_EQ(cmds[6], 7u);
    EXPECT_EQ(cmds[7], fbits(2.0f));
    EXPECT_EQ(ref<u8>(p.co() + kCoInUse), 3);
    EXPECT_EQ(ref<u8>(p.co() + kCoFree), 1);
    // Worked out from the free count before it drops: 4 + 1 - 2 = 3.
    EXPECT_EQ(ref<u8>(p.co() + kCoHighest), 3);

    // The source has nothing: the refusal, the counts unchanged.
    src.count = 0;
    f_002b111c(p.n(), 0, gaddr(args), 0, sp());
    EXPECT_EQ(p.take_commands(), (std::vector<u32>{img(kDetachHandler), p.n()}));
    EXPECT_EQ(ref<u8>(p.co() + kCoInUse), 3);
}

TEST(PlayerNodes, PositionQueryAsksTheMatchingEntrysSource) {
    ensure_environment();
    Player p(3);
    Source src;
    src.position = 40;
    src.flag = 0;
    ref<float>(p.n() + kPaOutputs) = 5.0f;
    p.set_entry(0, 4, 6.0f);  // finished: skipped
    p.set_entry(1, 2, 6.0f);
    store32(gaddr(p.sources) + 24 * 1, src.a());
    store32(gaddr(p.sources) + 24 * 1 + 4, 2);
    u32 args[6] = {fbits(6.0f), 0xFFFF, 0, 0, 0xFF, 0};
    f_002b111c(p.n(), 6, gaddr(args), 0, sp());
    // The source answers 40 and its record starts at 2, which makes 42. Entry 0 has the same id
    // but is finished, so its missing source is not consulted.
    EXPECT_EQ(args[2], 42u);
    EXPECT_EQ(ref<u8>(gaddr(args) + 16), 0);

    store32(gaddr(p.sources) + 24 * 1, 0);  // no source: position unknown
    f_002b111c(p.n(), 6, gaddr(args), 0, sp());
    EXPECT_EQ(args[2], kUnknownPosition);
    EXPECT_EQ(ref<u8>(gaddr(args) + 16), 1);

    // Ids below the published one belong to sounds already over, so the answer is position 0 with
    // the flag set. NaN takes the same way.
    for (float k : {4.0f, kNan}) {  // below output 0, or not a number
        args[0] = fbits(k);
        args[2] = 0x55;
        f_002b111c(p.n(), 6, gaddr(args), 0, sp());
        EXPECT_EQ(args[2], 0u);
        EXPECT_EQ(ref<u8>(gaddr(args) + 16), 1);
    }
    args[0] = fbits(5.0f);  // equal to output 0: walked, no match
    f_002b111c(p.n(), 6, gaddr(args), 0, sp());
    EXPECT_EQ(args[2], 0u);
    EXPECT_EQ(ref<u8>(gaddr(args) + 16), 0);
}

TEST(PlayerNodes, PlayerBStartDelayInFrames) {
    ensure_environment();
    Player p;
    ref<float>(p.n() + kPbRateFactor) = 1.0f;
    ref<double>(p.c() + kCtxTime) = 10.0;
    ref<float>(p.c() + kCtxRateFactor) = 1000.0f;
    struct Case {
        double start;
        u32 result, frames;
    } cases[] = {{9.0, 1, 0},      {10.0, 1, 0},      {10.1, 1, 100},
                 {10.999, 1, 999}, {11.0, 0, 0xEEEE}, {12.0, 0, 0xEEEE}};
    for (const auto& c : cases) {
        u32 frames = 0xEEEE;
        const uint64_t t = dbits(c.start);
        // The start time is passed as two words and the address for the frame count goes on the
        // stack. A start 0.1 seconds ahead gives 0.1 * 1000 = 100 frames, and one already past
        // gives 0. From 11.0 on the answer is 0 and the count is not touched, which the 0xEEEE
        // shows.
        EXPECT_EQ(lo32(f_002b1980(p.n(), p.c(), lo32(t), hi32(t), args({gaddr(&frames)}))), c.result)
            << c.start;
        EXPECT_EQ(frames, c.frames) << c.start;
    }
}

TEST(PlayerNodes, PlayerBAdvanceWrapsAndTakesTheEntryWords) {
    ensure_environment();
    Player p(3);
    ref<u8>(p.n() + kPbEntryCount) = 3;
    store16(p.n() + kPbRing, 640);
    ref<u8>(p.n() + kPbCurrent) = 2;
    ref<u8>(p.n() + kPbFading) = 1;
    store32(p.n() + kPbWord444, 9);
    const u32 e0 = pb_entry(p.n(), 0);
    ref<u8>(e0 + kEntryState) = 3;
    store32(e0 + 12, 11);
    store32(e0 + 16, 12);
    store32(e0 + 20, 13);
    // The index goes from 2 to 0. Words 12, 16 and 20 of the new entry go to 436, 440 and 448,
    // while 444 and the fading flag are cleared.
    f_002b1b2c(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(p.n() + kPbCurrent), 0);
    EXPECT_EQ(load32(p.n() + kPbWord436), 11u);
    EXPECT_EQ(load32(p.n() + kPbWord440), 12u);
    EXPECT_EQ(load32(p.n() + kPbWord448), 13u);
    EXPECT_EQ(load32(p.n() + kPbWord444), 0u);
    EXPECT_EQ(ref<u8>(p.n() + kPbFading), 0);
    // A free next entry: the words stay, 448 is cleared.
    f_002b1b2c(p.n(), 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(p.n() + kPbCurrent), 1);
    EXPECT_EQ(load32(p.n() + kPbWord436), 11u);
    EXPECT_EQ(load32(p.n() + kPbWord448), 0u);
}

TEST(PlayerNodes, FadeBlockLengthSetters) {
    ensure_environment();
    Player p;
    // The length is the fourth argument and is cut to 16 bits: 0x12345 is stored as 0x2345.
    EXPECT_EQ(lo32(f_002b144c(p.n(), 0, 0, 0x12345, sp())), 0u);
    EXPECT_EQ(load16(p.n() + kPaFadeBlock), 0x2345);
    EXPECT_EQ(lo32(f_002b1b1c(p.n(), 0, 0, 0x10080, sp())), 0u);
    EXPECT_EQ(load16(p.n() + kPbFadeBlock), 0x0080);
}

}  // namespace
