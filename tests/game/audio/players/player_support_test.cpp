// Support operations of players and effects: the two resampling stages' request functions, the
// feeding of queued buffers into a decoder, the wake-up of a callback registration, the PCM
// tap's delivery, the name, block-clear and buffer-queue commands, the device's job arrays, the
// convolution schedule, the serial render task, the registration of the built-in types and the
// voice player object's destructor.
#include <array>
#include <cmath>

#include "../engine_test_util.h"
#include "game/audio/output/output_device.h"
#include "game/audio/players/decoder_players.h"
#include "game/audio/players/scheduled_nodes.h"
#include "game/audio/plugins/builtin_types.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/audio/sound/sound_manager.h"
#include "host.h"

// The last test compares the destroyed object's first word with this table, which shows that the
// base part of the destructor has run.
extern uint32_t vt_voice_player_base[];

using namespace enginetest;

namespace {

// Gives each test a fresh engine on a counting allocator. The engine's own allocations are already
// counted when a test begins, so tests compare alloc.live with a figure taken at their start and
// not with 0.
class PlayerSupport : public testing::Test {
protected:
    void SetUp() override {
        e = make_engine(alloc);
        ASSERT_NE(e, 0u);
        g_audio_track_bridge.engine = e;
    }
    // The bridge is global, so it must not go on pointing at an engine whose allocator dies with
    // this fixture.
    void TearDown() override { g_audio_track_bridge.engine = 0; }
    // The records posted to the command buffer since `from` bytes.
    u32 posted(u32 from) { return load32(e + 40) + from; }
    u32 used() { return load32(e + 240); }
    CountingAllocator alloc;
    u32 e = 0;
};

// ---- request functions ----

struct StageLayout {
    uint64_t (*fn)(u32, u32, u32, u32, u32);
    u32 factor, effective, last, in_rate, out_rate, step, fraction, frames, history, lookahead;
};

TEST_F(PlayerSupport, RequestFunctionsOfBothStages) {
    const StageLayout stages[] = {{f_002d3efc, 200, 220, 224, 228, 232, 236, 240, 254, 256, 257},
                                  {f_002d3fc0, 56, 64, 68, 72, 76, 80, 84, 90, 92, 93}};
    // The ratio is in * factor / 48000, limited to 4, and step holds it in 16.16 fixed point, so
    // 0.5 becomes 0x8000. The result is the whole part of wanted * step + fraction, plus
    // lookahead, minus history, not below 0. First row: 256 + 1 - 2 = 255. Last row: 3 * 0x4000 +
    // 0xFFFF = 0x1BFFF, whole part 1, then 1 + 1 - 1 = 1.
    const struct {
        float in, factor;
        u32 fraction, wanted, history, lookahead;
        u32 step;
        float effective;
        u32 result;
    } cases[] = {
        {48000, 1.0f, 0, 256, 2, 1, 0x10000, 1.0f, 255},            // one to one
        {48000, 0.5f, 0x8000, 256, 0, 0, 0x8000, 0.5f, 128},        // half speed, half a frame carried
        {48000, 5.0f, 0, 256, 1, 2, 0x40000, 4.0f, 1025},           // above four: limited
        {48000, 1.0f, 0, 0, 3, 0, 0x10000, 1.0f, 0},                // the history covers it: 0
        {48000, std::nanf(""), 0, 100, 0, 0, 0, std::nanf(""), 0},  // NaN ratio: step 0
        {12000, 1.0f, 0xFFFF, 3, 1, 1, 0x4000, 0.25f, 1},           // 3 x 0.25 + carry: one frame
    };
    for (const auto& s : stages)
        for (const auto& c : cases) {
            std::vector<u8> inst(320), ctx(32768);
            const u32 i = gaddr(inst.data()), x = gaddr(ctx.data());
            ref<float>(i + s.in_rate) = c.in;
            ref<float>(i + s.out_rate) = 48000.0f;
            ref<float>(i + s.factor) = c.factor;
            store32(i + s.fraction, c.fraction);
            ref<u8>(i + s.history) = u8(c.history);
            ref<u8>(i + s.lookahead) = u8(c.lookahead);
            // Not 1, so that the test can tell a multiplied factor from one that is merely
            // overwritten.
            ref<float>(x + kCtxRateFactor) = 2.0f;
            const u32 r = lo32(s.fn(i, x, 0, c.wanted, gsp()));
            const std::string at = "stage " + std::to_string(s.factor) + " in " + std::to_string(c.in);
            EXPECT_EQ(r, c.result) << at;
            EXPECT_EQ(load32(i + s.step), c.step) << at;
            // False for NaN alone, which equals nothing and could not be compared here.
            if (c.effective == c.effective) {
                EXPECT_EQ(ref<float>(i + s.effective), c.effective) << at;
                EXPECT_EQ(ref<float>(x + kCtxRateFactor), 2.0f * c.effective) << at;
            }
            EXPECT_EQ(load16(i + s.frames), c.wanted) << at;
            // The same ratio again keeps the step as it is.
            store32(i + s.step, 0x12345);
            s.fn(i, x, 0, c.wanted, gsp());
            // A NaN ratio never equals the stored one, so that row cannot take the shortcut and is
            // left out.
            if (c.factor == c.factor) EXPECT_EQ(load32(i + s.step), 0x12345u) << at;
        }
}

// ---- feeding queued buffers ----

struct Fed {
    alignas(16) std::array<u8, 512> player{};
    alignas(16) std::array<u8, 64 + 32 * 3> decoder{};
    std::array<u8, 8> status{};
    // Word 3 of each node links to the next, so the array is both the storage and the list.
    std::array<std::array<u32, 4>, 4> nodes{};  // frames, -, data, next
    std::vector<std::array<u32, 3>> slot0_calls;
    u32 vtable[1];
    u32 p() { return gaddr(player.data()); }
    u32 d() { return gaddr(decoder.data()); }
    static uint64_t notify(u32 dec, u32 seg, u32 slot, u32, u32) {
        // The stub is a plain function without captures, so it finds its test object through the
        // head's last word, which the constructor filled with this.
        auto* self = ptr<Fed>(load32(dec + 60));
        self->slot0_calls.push_back({dec, seg, slot});
        return ret(0);
    }
    Fed() {
        vtable[0] = stub_of("test_decoder_notify", notify);
        store32(d(), gaddr(vtable));
        // The distance from the decoder to its first segment, equal to the size of the head above.
        store32(d() + kDecQueue, 64);
        ref<u8>(d() + kDecSegmentCount) = 3;
        store32(d() + 60, gaddr(this));
        store32(p() + kSdDecoder, d());
        store32(p() + kSdStatus, gaddr(status.data()));
    }
    // Appends at the tail. The code under test has to clear the tail together with the head once
    // the queue is drained, or the next buffer would be linked to a node already fed. Data
    // addresses are made up from k, nonzero and distinct.
    void queue(u32 k, u32 frames) {
        nodes[k] = {frames, 0, 0x1000u * (k + 1), 0};
        const u32 node = gaddr(nodes[k].data());
        if (load32(p() + kSdQueueTail))
            store32(load32(p() + kSdQueueTail) + 12, node);
        else
            store32(p() + kSdQueueHead, node);
        store32(p() + kSdQueueTail, node);
    }
    u32 seg(u32 k) { return decoder_segment(d(), k); }
};

TEST_F(PlayerSupport, FeedingMovesQueuedBuffersIntoSlotsAndDecoderSegments) {
    // Starts at the last of 20 ring slots and at segment 2 of 3, so both indices wrap in one call:
    // buffer 0 goes to slot 19 and segment 2, buffer 1 to slot 0, where it finds segment 0
    // occupied.
    Fed f;
    ref<u8>(f.p() + kSdRingEnd) = 19;
    ref<u8>(f.d() + kDecWriteIndex) = 2;
    ref<u8>(f.d() + kDecCurrent) = 2;
    store32(f.d() + kDecPosition, 99);
    // A nonzero end sample marks a segment as still in use.
    store32(f.seg(0) + kSegEndSample, 7);  // still busy
    f.queue(0, 300);
    f.queue(1, 100);
    EXPECT_EQ(lo32(f_002bfa6c(f.p(), 1, 0, 0, gsp())), 1u);
    EXPECT_EQ(load32(f.p() + kSdQueueHead), 0u);
    EXPECT_EQ(load32(f.p() + kSdQueueTail), 0u);
    EXPECT_EQ(ref<u8>(f.p() + kSdRingEnd), 1u) << "19 wraps to 0";
    EXPECT_EQ(load32(sd_slot(f.p(), 19)), gaddr(f.nodes[0].data()));
    EXPECT_EQ(ref<u8>(sd_slot(f.p(), 19) + 9), kSlotReady);
    EXPECT_EQ(ref<u8>(sd_slot(f.p(), 19) + 8), 2u);
    EXPECT_EQ(load32(f.seg(2) + 8), 0x1000u);
    EXPECT_EQ(load32(f.seg(2) + kSegEndSample), 300u);
    EXPECT_EQ(ref<u8>(f.seg(2) + kSegContinuity), 0u) << "flag 1 restarts the decoder";
    EXPECT_EQ(load32(f.d() + kDecPosition), 0u) << "the current segment's position starts at its start";
    EXPECT_EQ(ref<u8>(sd_slot(f.p(), 0) + 8), 0u) << "segment 0 was busy";
    EXPECT_EQ(load32(f.seg(0) + kSegEndSample), 7u) << "and is left alone";
    // Moved from 2 to 0 by the first buffer and held there by the busy segment, so segment 0 is
    // tried again next time and the order of the buffers is kept.
    EXPECT_EQ(ref<u8>(f.d() + kDecWriteIndex), 0u);
    // The status total counts the frames of both buffers, 300 + 100, although just one has reached
    // a decoder segment.
    EXPECT_EQ(load32(gaddr(f.status.data())), 400u);
    EXPECT_EQ(f.status[5], 0u);
    // The decoder is told about a buffer only when it gets a segment, so the second one causes no
    // call.
    ASSERT_EQ(f.slot0_calls.size(), 1u);
    EXPECT_EQ(f.slot0_calls[0], (std::array<u32, 3>{f.d(), 2, 19}));

    // With the slot at the ring end still ready nothing is fed.
    f.queue(2, 50);
    // Slot 19 was left ready by the first call, and a ready slot must not be overwritten.
    ref<u8>(f.p() + kSdRingEnd) = 19;
    EXPECT_EQ(lo32(f_002bfa6c(f.p(), 0, 0, 0, gsp())), 0u);
    EXPECT_EQ(load32(f.p() + kSdQueueHead), gaddr(f.nodes[2].data()));
    // Without a decoder the buffers stay queued.
    ref<u8>(f.p() + kSdRingEnd) = 5;
    store32(f.p() + kSdDecoder, 0);
    EXPECT_EQ(lo32(f_002bfa6c(f.p(), 0, 0, 0, gsp())), 0u);
    store32(f.p() + kSdDecoder, f.d());
    EXPECT_EQ(lo32(f_002bfa6c(f.p(), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(ref<u8>(f.seg(0) + kSegContinuity), 0u) << "segment 0 is still busy";
    // Frees the segment that the write index still points to, so buffer 3 goes there, this time as
    // a continuation because the flag is 0.
    store32(f.seg(0) + kSegEndSample, 0);
    f.queue(3, 60);
    EXPECT_EQ(lo32(f_002bfa6c(f.p(), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(ref<u8>(f.seg(0) + kSegContinuity), 1u) << "flag 0 continues the decoder";
}

// ---- registration wake-up ----

TEST_F(PlayerSupport, MessageZeroWakesTheRegistrationAndAsksTheVoice) {
    std::vector<u8> raw(256);
    const u32 inst = gaddr(raw.data());
    std::array<u8, 128> graph{};
    store32(inst + kInstEngine, e);
    store32(inst + kInstGraph, gaddr(graph.data()));
    store32(gaddr(graph.data()) + kGraphEngine, e);
    init_registration(inst + 64, no_operation());
    ASSERT_TRUE(register_callback(inst, inst + 64, kListB, no_operation(), no_operation(), gsp()));
    const u32 list = callback_list(e, kListB), node = load32(inst + 64);
    // Takes the registration off the active chain first, since a fresh one is already active and
    // the wake-up would have nothing to show.
    f_002c634c(list, inst + 64, 0, 0, gsp());
    ASSERT_EQ(load32(node + 12), 0u);
    u32 value[2] = {0, 0};
    f_002d3e38(inst, 1, gaddr(value), 0, gsp());
    EXPECT_EQ(load32(node + 12), 0u) << "only message 0 acts";
    value[0] = 1;
    // A value other than 0 or 1, so that the answer is seen to be written.
    ref<u8>(inst + 92) = 7;
    f_002d3e38(inst, 0, gaddr(value), 0, gsp());
    EXPECT_EQ(load32(node + 12), 1u);
    EXPECT_EQ(load32(list + 16), node) << "at the head of the active chain";
    EXPECT_EQ(ref<u8>(inst + 92), 1u) << "the running voice's answer";
    // Once active it stays where it is.
    f_002d3e38(inst, 0, gaddr(value), 0, gsp());
    EXPECT_EQ(load32(list + 16), node);
}

// ---- PCM tap ----

struct TapCall {
    u32 buffer, bytes, user, extra;
    std::vector<u8> seen;
};
// Global because the stub is a lambda without captures; the test clears it before use.
std::vector<TapCall> g_tap_calls;

TEST_F(PlayerSupport, TheTapDeliversWhatWasWrittenOrAFullBufferOfSilence) {
    std::vector<u8> raw(256), dest(64, 0xAB);
    const u32 tap = gaddr(raw.data());
    store32(tap + 100, stub_of("test_tap_deliver", [](u32 b, u32 n, u32 u, u32 x, u32) -> uint64_t {
                g_tap_calls.push_back({b, n, u, x, std::vector<u8>(ptr<u8>(b), ptr<u8>(b) + n)});
                return ret(0);
            }));
    store32(tap + 104, 0x55);
    store32(tap + 128, 64);
    store32(tap + 144, gaddr(dest.data()));
    // 12 of the 64 bytes have been written. The first call delivers these 12 and sets the count
    // back to 0. The second finds 0, clears the buffer and delivers all 64 bytes, so the receiver
    // keeps getting data when nothing was written.
    store32(tap + 132, 12);
    g_tap_calls.clear();
    f_002b4018(tap, 0, 0, 9, gsp());
    f_002b4018(tap, 0, 0, 10, gsp());
    ASSERT_EQ(g_tap_calls.size(), 2u);
    EXPECT_EQ(g_tap_calls[0].bytes, 12u);
    EXPECT_EQ(g_tap_calls[0].seen, std::vector<u8>(12, 0xAB));
    EXPECT_EQ(g_tap_calls[0].user, 0x55u);
    EXPECT_EQ(g_tap_calls[0].extra, 9u);
    EXPECT_EQ(g_tap_calls[1].bytes, 64u);
    EXPECT_EQ(g_tap_calls[1].seen, std::vector<u8>(64, 0));
    EXPECT_EQ(load32(tap + 132), 0u);
}

// ---- commands ----

TEST_F(PlayerSupport, NameCommandsCarryTheTerminatedNameInAWholeWordRecord) {
    std::vector<u8> raw(256);
    const u32 inst = gaddr(raw.data());
    store32(inst + kInstEngine, e);
    const char* name = "bus";
    // The parameter is the address of a word that holds the name's address, hence the extra
    // variable.
    u32 name_ptr = gaddr(name);
    f_002b3538(inst, 1, gaddr(&name_ptr), 0, gsp());
    EXPECT_EQ(used(), 0u) << "only parameter 0 has a name";
    // The size is a 12-byte head plus the name and its terminator, rounded up to 4: "bus" gives 12
    // + 4 = 16 and "echo" gives 12 + 5 = 17, so 20. The record carries its own size, because a
    // reader could not step over it otherwise.
    const struct {
        const char* name;
        u32 size;
    } cases[] = {{"", 16}, {"bus", 16}, {"echo", 20}, {"reverb-long", 24}};
    u32 at = 0;
    for (const auto& c : cases) {
        name_ptr = gaddr(c.name);
        f_002b3538(inst, 0, gaddr(&name_ptr), 0, gsp());
        const u32 rec = posted(at);
        EXPECT_EQ(load32(rec), img(0x002ce440)) << c.name;
        EXPECT_EQ(load32(rec + 4), inst);
        EXPECT_EQ(load32(rec + 8), c.size) << c.name;
        EXPECT_STREQ(ptr<char>(rec + 12), c.name);
        // Records lie back to back, so the next one starts where this one's rounded size ends.
        at += c.size;
        EXPECT_EQ(used(), at);
    }
}

TEST_F(PlayerSupport, BlockClearAndBufferQueueCommands) {
    std::vector<u8> raw(1024, 0x11);
    // The vector's start is not promised to be on 16 bytes, so the device begins at the next such
    // address inside it.
    const u32 dev = (gaddr(raw.data()) + 15) & ~15u;
    store16(dev + kDevWorkOffset, 400);
    u32 rec[4] = {0, dev, 0, 0};
    EXPECT_EQ(lo32(f_002b4218(gaddr(rec), 0, 0, 0, gsp())), 16u);
    // The cleared range is 256 bytes from the work offset, 400 to 655. The 0x11 on either side
    // shows that it neither starts early nor runs over.
    EXPECT_EQ(ref<u8>(dev + 399), 0x11u);
    for (u32 k = 0; k < 256; k++) ASSERT_EQ(ref<u8>(dev + 400 + k), 0u);
    EXPECT_EQ(ref<u8>(dev + 656), 0x11u);

    store32(dev + kInstEngine, e);
    u32 args[2] = {0xC0FFEE, 0};
    f_002b04d0(dev, 1, gaddr(args), 0, gsp());
    f_002b04d0(dev, 0, gaddr(args), 0, gsp());
    // A two-word reset record and a three-word chunk record: 8 + 12 bytes.
    EXPECT_EQ(used(), 20u);
    EXPECT_EQ(load32(posted(0)), img(kVoiceResetHandler));
    EXPECT_EQ(load32(posted(4)), dev);
    EXPECT_EQ(load32(posted(8)), img(kVoiceChunkHandler));
    EXPECT_EQ(load32(posted(12)), dev);
    EXPECT_EQ(load32(posted(16)), 0xC0FFEEu);
}

// ---- job arrays ----

TEST_F(PlayerSupport, JobArraysAreSizedForTheWorkersAndReplaceTheOldOnes) {
    std::vector<u8> raw(512);
    const u32 dev = gaddr(raw.data());
    store32(dev + kInstEngine, e);
    store32(dev + kDevContexts, 3);
    // Taken after the engine exists, so the checks below count the device's arrays alone.
    const int base = alloc.live;
    ref<u8>(dev + kDevUseJobs) = 1;
    ASSERT_EQ(lo32(f_002b43f0(dev, 2, 0, 0, gsp())), 1u);
    // Each of the 3 contexts gets 6 records, which makes the 18 below. Both arrays share one
    // allocation, with the statistics on the next 16-byte boundary after the records.
    EXPECT_EQ(load16(dev + kDevJobCapacity), 6u);
    const u32 jobs = load32(dev + kDevOwned);
    EXPECT_EQ(jobs % 16, 0u);
    EXPECT_EQ(load32(dev + kDevStats), (jobs + 56 * 18 + 15) & ~15u)
        << "18 job records, then their statistics";
    EXPECT_EQ(alloc.live, base + 1);
    ref<u8>(dev + kDevUseJobs) = 0;
    // With jobs off the worker count of 9 has no effect: there is room for one record, and its 56
    // bytes round up to 64.
    ASSERT_EQ(lo32(f_002b43f0(dev, 9, 0, 0, gsp())), 1u);
    EXPECT_EQ(load16(dev + kDevJobCapacity), 1u);
    EXPECT_EQ(load32(dev + kDevStats), load32(dev + kDevOwned) + 64);
    EXPECT_EQ(alloc.live, base + 1) << "the old arrays were freed";
    // Makes the very next allocation fail. The old arrays are released before the new ones are
    // requested, so the live count falls back to the base.
    alloc.fail_at = alloc.calls;
    EXPECT_EQ(lo32(f_002b43f0(dev, 0, 0, 0, gsp())), 0u);
    EXPECT_EQ(alloc.live, base);
    // A failed allocation keeps no pointer to the freed arrays: the next call frees nothing twice.
    EXPECT_EQ(load32(dev + kDevOwned), 0u);
    EXPECT_EQ(load32(dev + kDevStats), 0u);
    ASSERT_EQ(lo32(f_002b43f0(dev, 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(alloc.live, base + 1);
}

// ---- convolution schedule ----

TEST_F(PlayerSupport, TheScheduleSpreadsEveryTransformAndPartitionOnceInOrder) {
    const struct {
        s32 sub_blocks, inputs, outputs, slot_a, slot_b, length;
    } cases[] = {
        {1, 2, 2, 8, 0, 256}, {4, 2, 2, 16, 8, 1024}, {8, 1, 2, 3, 40, 2048}, {16, 2, 1, 64, 64, 4096}};
    for (const auto& c : cases) {
        std::array<u8, 256> ce{};
        // Three numbers per sub-block: partitions, forward transforms and inverse transforms. The
        // -5 would fail the check for negative values if an entry were left unwritten.
        std::vector<s32> schedule(3 * c.sub_blocks, -5);
        const u32 x = gaddr(ce.data());
        store32(x + 40, u32(c.slot_a));
        store32(x + 44, u32(c.slot_b));
        store32(x + 60, u32(c.length));
        store32(x + 84, u32(c.sub_blocks));
        store32(x + 124, u32(c.inputs));
        store32(x + 128, u32(c.outputs));
        store32(x + 160, gaddr(schedule.data()));
        f_002b4958(x, 0, 0, 0, gsp());
        s32 partitions = 0, forward = 0, inverse = 0;
        // The two slot counts share the schedule, so the larger one sets how many partitions have
        // to be covered.
        const s32 most = std::max(c.slot_a, c.slot_b);
        for (s32 j = 0; j < c.sub_blocks; j++) {
            const s32 p = schedule[3 * j], f = schedule[3 * j + 1], i = schedule[3 * j + 2];
            ASSERT_GE(std::min({p, f, i}), 0);
            // A partition needs the frame's transforms, an inverse transform every partition.
            if (p > 0) EXPECT_EQ(forward + f, c.inputs) << j;
            if (i > 0) EXPECT_EQ(partitions + p, most) << j;
            partitions += p, forward += f, inverse += i;
        }
        EXPECT_EQ(partitions, most);
        EXPECT_EQ(forward, c.inputs);
        EXPECT_EQ(inverse, c.outputs);
        // With few sub-blocks the last one may have to do everything; with a single one it must.
        // So the limit is checked from 8 upward.
        if (c.sub_blocks >= 8) EXPECT_LT(schedule[3 * (c.sub_blocks - 1)], most) << "the work is spread";
    }
}

// ---- serial render task ----

TEST_F(PlayerSupport, TheSerialTaskFillsOneJobRecordAndMakesTwoTasks) {
    CountingAllocator job_alloc;
    f_003a6d24(job_alloc.addr(), 0, 0, 0, gsp());
    // Static, so the memory outlives the test body along with whatever still refers to it.
    alignas(8) static u8 cfg[72], sys[32];
    f_003a8d58(gaddr(cfg), 0, 0, 0, gsp());
    cfg[5] = 1;
    f_003a7218(gaddr(sys), 0, 0, 0, gsp());
    f_003a7388(gaddr(sys), gaddr(cfg), 0, 0, gsp());
    std::vector<u8> raw(512);
    const u32 dev = gaddr(raw.data());
    store32(dev + kInstEngine, e);
    // The task writes into the job array, so the array has to exist first. Room for one record is
    // enough here.
    ASSERT_EQ(lo32(f_002b43f0(dev, 0, 0, 0, gsp())), 1u);
    // Each field gets a value of its own, so that two exchanged copies would be noticed.
    for (u32 at : {204u, 208u, 220u, 224u}) store32(dev + at, at * 3);
    u32 start[3] = {}, end[3] = {};
    // The addresses for the two new tasks are the fifth and sixth arguments and therefore go on
    // the stack.
    StackArgs st(gsp(), {gaddr(start), gaddr(end)});
    f_002d7c94(dev, 5, 1, gaddr(sys), st.sp);
    const u32 task = load32(dev + kDevOwned);
    EXPECT_EQ(load32(task + 8), load32(e + kEngActive));
    EXPECT_EQ(load32(task + 12), load32(dev + kDevStats));
    EXPECT_EQ(load32(task + 16), 204u * 3);
    EXPECT_EQ(load32(task + 20), 208u * 3);
    EXPECT_EQ(load32(task + 24), 220u * 3);
    EXPECT_EQ(load32(task + 28), 224u * 3);
    EXPECT_EQ(ref<float>(task + 32), ref<float>(e + kEngRate));
    EXPECT_EQ(load32(task + 36), load32(e + kEngChannelCapacity));
    EXPECT_EQ(load16(task + 40), 5u);
    EXPECT_EQ(load16(task + 42), 0u);
    EXPECT_EQ(load16(dev + kDevJobCount), 1u);
    EXPECT_NE(lo32(f_003a6f20(gaddr(start), 0, 0, 0, gsp())), 0u) << "a start task";
    EXPECT_NE(lo32(f_003a6f20(gaddr(end), 0, 0, 0, gsp())), 0u) << "a render task";
    g_audio_track_bridge.engine = 0;
}

// ---- built-in types ----

TEST_F(PlayerSupport, BuiltInTypesAreRegisteredOnceInTheirOrder) {
    f_002ce930(e, 0, 0, 0, gsp());
    const u32 reg = load32(e + kEngPluginRegistry);
    ASSERT_NE(reg, 0u);
    // The first and the third share id 7, to show that the earlier entry in the list wins.
    TestType a{7, 8, 0, 0, 0}, b{9, 8, 0, 0, 0}, again{7, 8, 0, 0, 0};
    u32 saved[kBuiltInPluginTypeCount];
    // The list is global and is put back at the end, because other tests in the process register
    // the real types.
    std::copy(std::begin(g_builtin_plugin_types), std::end(g_builtin_plugin_types), saved);
    for (u32& t : g_builtin_plugin_types) t = 0;
    g_builtin_plugin_types[0] = a.addr();
    g_builtin_plugin_types[1] = b.addr();
    g_builtin_plugin_types[2] = again.addr();
    // Whatever an earlier registration of this process reported missing is reported afresh.
    bool said[kBuiltInPluginTypeCount];
    std::copy(std::begin(g_builtin_type_missing_said), std::end(g_builtin_type_missing_said), said);
    std::fill(std::begin(g_builtin_type_missing_said), std::end(g_builtin_type_missing_said), false);
    // The missing ones are noted in the platform-call trace, not on standard error.
    std::FILE* const saved_trace = trace_f;
    trace_f = std::tmpfile();
    ASSERT_NE(trace_f, nullptr);
    testing::internal::CaptureStderr();
    f_002d9ed8(reg, 0, 0, 0, gsp());
    // The second run must neither link the types again nor repeat the message about a missing one.
    f_002d9ed8(reg, 0, 0, 0, gsp());
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("builtin_type"), std::string::npos);
    std::string err(4096, '\0');
    std::rewind(trace_f);
    err.resize(std::fread(err.data(), 1, err.size(), trace_f));
    std::fclose(trace_f);
    trace_f = saved_trace;
    EXPECT_EQ(load32(reg + 8), 2u);
    // The registry points at the link field inside a type and not at its start, so the offset has
    // to be added before comparing.
    EXPECT_EQ(load32(reg), b.addr() + kTypeLink) << "the last one registered is first";
    EXPECT_EQ(load32(reg + 4), a.addr() + kTypeLink);
    EXPECT_EQ(load32(again.addr() + kTypeLink), 0u) << "the second type of id 7 stays out";
    EXPECT_EQ(ref<u8>(a.addr() + kTypePrepared), 1u);
    // Slots 0 to 2 are filled by this test, so slot 3 is the first empty one.
    EXPECT_NE(err.find("[AUDIO] builtin_type=3 missing"), std::string::npos) << err;
    EXPECT_EQ(err.find("builtin_type=3", err.find("builtin_type=3") + 1), std::string::npos) << "said once";
    std::copy(std::begin(saved), std::end(saved), g_builtin_plugin_types);
    // A slot stays marked if it was reported either before this test or during it, so later
    // registrations do not report it again.
    for (u32 k = 0; k < kBuiltInPluginTypeCount; k++) g_builtin_type_missing_said[k] |= said[k];
}

// The records the host builds for the built-in list: each is found by its id once registered,
// with its kind, its counts, its port and its prepared defaults, and its state size function
// answers the bytes its construct function writes.
TEST_F(PlayerSupport, HostBuiltTypesAreRegisteredWithTheirRecords) {
    f_002ce930(e, 0, 0, 0, gsp());
    const u32 reg = load32(e + kEngPluginRegistry);
    ASSERT_NE(reg, 0u);
    ASSERT_EQ(g_builtin_plugin_types[kBuiltInMaster], builtin_plugin_type_record(kBuiltInMaster));
    ASSERT_EQ(g_builtin_plugin_types[kBuiltInOutput], builtin_plugin_type_record(kBuiltInOutput));
    // Captured and dropped, to keep messages about missing types out of the test's output.
    testing::internal::CaptureStderr();
    f_002d9ed8(reg, 0, 0, 0, gsp());
    testing::internal::GetCapturedStderr();
    const struct Case {
        u32 slot, id;
        u8 kind, creation, runtime, ports;
        s32 port_kind;  // -1: no port
        u32 state_bytes;
        std::vector<u32> creation_low_words;  // payload word of each prepared default
    } cases[] = {
        {kBuiltInMaster, sound::kMasterTypeId, 1, 1, 0, 1, 1, 88, {0}},
        {kBuiltInOutput, sound::kOutputTypeId, 8, 2, 0, 0, -1, 660, {0, 1}},
        // A voice's nodes: the player (the graph's main node), two pass-through nodes, the pause
        // switch with its integer, the panner (front, rear, normalisation mode 1, side) and the
        // send, whose one port is an output.
        {kBuiltInVoiceFirst + 0, sound::kPlayerTypeId, 1, 0, 0, 0, -1, 88, {}},
        {kBuiltInVoiceFirst + 1, sound::kVoiceProcessAId, 8, 0, 0, 0, -1, 56, {}},
        {kBuiltInVoiceFirst + 2, sound::kVoiceProcessBId, 8, 0, 0, 0, -1, 56, {}},
        {kBuiltInVoiceFirst + 3, sound::kPauseSwitchTypeId, 8, 0, 1, 0, -1, 96, {}},
        {kBuiltInVoiceFirst + 4, sound::kPannerTypeId, 8, 4, 11, 0, -1, 776, {0, 0, 1, 0}},
        {kBuiltInVoiceFirst + 5, sound::kGainTypeId, 8, 0, 1, 1, 0, 144, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // Looked up by id and then compared with the list's slot, so a record with the right
        // contents under a wrong id fails here.
        const u32 type = lo32(f_002ae21c(reg, c.id, 0, 0, gsp()));
        ASSERT_EQ(type, g_builtin_plugin_types[c.slot]);
        EXPECT_EQ(ref<u8>(type + kTypeKind), c.kind);
        EXPECT_EQ(ref<u8>(type + kTypeFirstBlock), c.creation);
        EXPECT_EQ(ref<u8>(type + kTypeSecondBlock), c.runtime);
        EXPECT_EQ(ref<u8>(type + kTypePortCount), c.ports);
        EXPECT_EQ(ref<u8>(type + kTypePrepared), 1u);
        // Types without a port are skipped, since their port table has nothing to read.
        if (c.port_kind >= 0) EXPECT_EQ(load32(load32(type + kTypePortTable) + 4), u32(c.port_kind));
        u32 entry[3] = {0, type, 2};
        EXPECT_EQ(lo32(call_ind(load32(type + kTypeStateSize), gaddr(entry), 0, 0, 0, gsp())), c.state_bytes);
        EXPECT_NE(load32(type + kTypeConstruct), 0u);
        // The defaults are written in 8-byte slots, so creation argument k is args[2 * k].
        alignas(8) u32 args[8] = {};
        f_002adff0(0, type, gaddr(args), 0, gsp());
        for (size_t k = 0; k < c.creation_low_words.size(); k++)
            EXPECT_EQ(args[2 * k] & 0xFF, c.creation_low_words[k]) << "creation argument " << k;
    }
    // The master bus built in a block of its state size: its input port and the bus behind it
    // lie inside the block, and nothing is written past it.
    const u32 master = g_builtin_plugin_types[kBuiltInMaster];
    // 88 bytes is the state size checked above, and the 16 behind it are a guard that must keep
    // its pattern.
    alignas(16) u8 block[88 + 16];
    std::memset(block, 0xA5, sizeof block);
    const u32 inst = gaddr(block);
    // Only the first 56 bytes are cleared. The rest keeps 0xA5, so the construct function has to
    // set up its own state there and cannot rely on zeros.
    std::memset(block, 0, 56);
    store32(inst + kInstEngine, e);
    store32(inst + kInstType, master);
    ref<u8>(inst + kInstChannels) = 2;
    u32 entry[3] = {0, master, 2};
    ASSERT_EQ(lo32(call_ind(load32(master + kTypeConstruct), inst, 0, master, gaddr(entry), gsp())), 1u);
    EXPECT_EQ(load32(inst + kInstPorts), inst + 52);
    EXPECT_NE(load32(inst + 68), 0u) << "the bus exists before any send is connected";
    EXPECT_EQ(ref<u8>(inst + 72), 2u) << "the bus has the node's channels";
    EXPECT_EQ(load32(inst + 52 + kPortKind), 1u) << "an input";
    for (u32 k = 88; k < sizeof block; k++) EXPECT_EQ(block[k], 0xA5) << k;
    // Ends the node's life: the bus is released and its pointer cleared. This has to come before
    // the block and the engine go away.
    f_002c59c0(inst, 0, 0, 0, gsp());
    EXPECT_EQ(load32(inst + 68), 0u);

    // A second registration adds neither again.
    const u32 count = load32(reg + 8);
    testing::internal::CaptureStderr();
    f_002d9ed8(reg, 0, 0, 0, gsp());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(load32(reg + 8), count);
}

// ---- voice player destructor ----

TEST_F(PlayerSupport, TheVoicePlayerDestructorReturnsItsBuffers) {
    // Filled with 0x77 so that the fields the destructor clears stand out from the ones it must
    // leave alone.
    std::vector<u8> raw(1100, 0x77);
    const u32 obj = gaddr(raw.data());
    const int base = alloc.live;
    // Each offset begins a group of four words whose first is the buffer. The group at 708 holds 0
    // and shows that an unused one is accepted, so 8 buffers are live and not 9.
    for (u32 at : {1008u, 948u, 888u, 828u, 768u, 708u, 272u, 212u, 152u})  // 708 never allocated
        store32(obj + at,
                at == 708 ? 0 : gallocator_aligned(load32(e + kEngAllocator), 32, 0, 0, 16, 0, gsp()));
    EXPECT_EQ(alloc.live, base + 8);
    f_002bf770(obj, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, base);
    for (u32 at : {1008u, 948u, 888u, 828u, 768u, 708u, 272u, 212u, 152u})
        for (u32 k = 0; k < 4; k++) EXPECT_EQ(load32(obj + at + 4 * k), 0u) << at;
    // Just past the group at 272, which ends at byte 287, so the clearing has kept to its fields.
    EXPECT_EQ(ref<u8>(obj + 300), 0x77u);
    EXPECT_EQ(load32(obj), gaddr(vt_voice_player_base));
}

}  // namespace
