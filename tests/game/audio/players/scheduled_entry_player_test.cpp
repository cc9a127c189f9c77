// The scheduled-entry player's construction with its play record and the engine's pool, the
// release of queued entries with their decoders and ring slots, the reset (finishing the graph
// when the queue ran empty, attaching a detached record), the final release, and the
// single-decoder player's reset command.
#include "../engine_test_util.h"
#include "game/audio/players/player_nodes.h"

extern u32 dt_pcm16_big[7];

using namespace enginetest;

namespace {

constexpr u32 kPoolKey = 0x504C5250;

// A decoder type the tests create instances of: 16-bit samples, an id of its own.
struct TestDecoderType {
    u32 words[7];
    TestDecoderType() {
        std::memcpy(words, dt_pcm16_big, sizeof(words));
        words[4] = 0;
        words[5] = 0x54455354;
    }
    u32 addr() { return gaddr(words); }
};

// Counts the calls of vtable slot 10 of segment sources.
int g_source_releases = 0;
uint64_t source_release(u32, u32, u32, u32, u32) {
    g_source_releases++;
    return ret(0);
}

struct Fixture {
    CountingAllocator alloc;
    u32 engine;
    TestDecoderType decoder_type;
    alignas(8) uint8_t graph[128] = {};
    std::vector<uint8_t*> blocks;

    Fixture() {
        engine = make_engine(alloc);
        store32(g() + kGraphEngine, engine);
        ref<float>(g() + kGraphPriority) = 0.75f;
    }
    ~Fixture() {
        for (auto* b : blocks) std::free(b);
    }
    u32 g() { return gaddr(graph); }
    // A placed, unconstructed player instance of `channels` channels.
    u32 instance(u8 channels = 2) {
        auto* b = static_cast<uint8_t*>(std::aligned_alloc(16, 16384));
        std::memset(b, 0, 16384);
        blocks.push_back(b);
        const u32 p = gaddr(b);
        store32(p + kInstEngine, engine);
        store32(p + kInstGraph, g());
        ref<u8>(p + kInstChannels) = channels;
        return p;
    }
    u32 construct(u32 p, u32 params = 0) {
        // A descriptor without runtime parameters.
        static const u32 descriptor[16] = {};
        return lo32(f_002cd634(p, params, gaddr(descriptor), 0, sp()));
    }
    u32 decoder() {
        StackArgs st(sp(), {engine});
        return lo32(f_002c464c(0, decoder_type.addr(), 2, 20, st.sp));
    }
    u32 services() { return load32(engine + kEngServices); }
    int pool_entries() {
        int count = 0;
        for (u32 k = 0; k < 16; k++) count += load32(services() + 4 * k) == kPoolKey ? 1 : 0;
        return count;
    }
};

u32 rec_of(u32 p) { return load32(p + kPaCompanion); }

TEST(ScheduledEntryPlayer, ConstructionBuildsRecordAndSharesOnePool) {
    Fixture f;
    const u32 before = load32(f.engine + kEngCallbackLists + 32 + 24);  // list B nodes in use
    const u32 p = f.instance(2);
    alignas(8) u32 params[2] = {300, 0};
    ASSERT_EQ(f.construct(p, gaddr(params)), 1u);
    const u32 r = rec_of(p);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(r % 8, 0u);
    const u32 n = ref<u8>(p + kPaEntryCount);
    EXPECT_EQ(n, 255u);  // a length of 300 is limited to 255
    EXPECT_EQ(ref<u8>(p + kPaFadeCount), 2);
    EXPECT_EQ(ref<u8>(p + 489), 20);
    EXPECT_EQ(ref<float>(p + 140), 0.75f);
    EXPECT_EQ(ref<float>(p + 148), ref<float>(f.engine + kEngRate));
    EXPECT_EQ(load32(r + 4), p);
    EXPECT_EQ(load32(r + 8), p);
    EXPECT_EQ(load32(r + 40), r + 80);
    EXPECT_EQ(load32(r + 44), r + 560);
    EXPECT_EQ(load32(r + 52), r + 560 + 24 * n);
    EXPECT_EQ(ref<u8>(r + 69), n);
    for (u32 i : {0u, 100u, 254u}) {
        EXPECT_EQ(ref<u8>(pa_entry(p, i) + kEntryState), 0);
        EXPECT_EQ(load32(pa_entry(p, i) + 16), 255u);
    }
    // The whole queue lies inside the extent the size function reports.
    alignas(8) u32 entry[3] = {gaddr(params), 0, 2};
    EXPECT_LE(pa_entry(p, n - 1) + 48 - p, lo32(f_002ccde0(gaddr(entry), 0, 0, 0, sp())));

    // A second player without parameter values takes the default length and the same pool.
    const u32 q = f.instance(1);
    ASSERT_EQ(f.construct(q), 1u);
    EXPECT_EQ(ref<u8>(q + kPaEntryCount), 4);
    EXPECT_EQ(load32(rec_of(q) + 48), load32(r + 48));
    EXPECT_EQ(f.pool_entries(), 1);
    EXPECT_EQ(load32(f.engine + kEngCallbackLists + 32 + 24), before + 1);
}

TEST(ScheduledEntryPlayer, ConstructionFailuresLeaveNoRecordAndNoPool) {
    // The pool's allocation, its callback registration's node, and the play record fail in turn.
    for (int step = 0; step < 3; step++) {
        SCOPED_TRACE(step);
        Fixture f;
        if (step == 2) {
            ASSERT_NE(lo32(f_002cd530(f.engine, 0, 0, 0, sp())), 0u);
        }
        const int live = f.alloc.live;
        const u32 p = f.instance();
        store32(p + kPaCompanion, 0xDEADBEEF);
        f.alloc.fail_at = f.alloc.calls + (step == 1 ? 1 : 0);
        EXPECT_EQ(f.construct(p), 0u);
        EXPECT_EQ(rec_of(p), 0u);
        EXPECT_EQ(f.pool_entries(), step == 2 ? 1 : 0);
        EXPECT_EQ(f.alloc.live, live);
        // The pre-destroy operation of a failed player has nothing to release.
        f_002d0370(p, 0, 0, 0, sp());
        EXPECT_EQ(f.alloc.live, live);
    }
}

// A constructed player of n entries with entries queued and ring slots taken.
struct Queued : Fixture {
    u32 p = 0, r = 0;
    u32 source_vtable[12] = {};
    u32 source_object = 0;
    explicit Queued(u32 n = 4) {
        p = instance(2);
        alignas(8) u32 params[2] = {n, 0};
        construct(p, gaddr(params));
        r = rec_of(p);
        for (u32& w : source_vtable) w = img(0x002a721c);
        source_vtable[10] = stub_of("test_source_release", source_release);
        source_object = gaddr(source_vtable);
    }
    u32 e(u32 i) { return pa_entry(p, i); }
    u32 source(u32 i) { return load32(r + 44) + 24 * i; }
    u32 slot_record(u32 k) { return load32(r + 40) + 24 * k; }
    void queue(u32 i, u8 state, float end, bool with_decoder) {
        ref<u8>(e(i) + kEntryState) = state;
        ref<float>(e(i) + 20) = end;
        if (with_decoder) store32(e(i) + 12, decoder());
        store32(source(i), gaddr(&source_object));
    }
    void take_slot(u32 k, u32 entry, u8 state, u32 bytes) {
        ref<u8>(p + 420 + k) = state;
        ref<u8>(p + 460 + k) = u8(entry);
        store32(slot_record(k), 0x1234);
        store32(slot_record(k) + 12, bytes);
        store32(source(entry) + 4, load32(source(entry) + 4) + bytes);
        ref<u8>(p + 489) -= 1;
    }
};

TEST(ScheduledEntryPlayer, ReleaseAtCursorFreesSlotsUpToItsEnd) {
    Queued q;
    q.queue(0, 4, 1.0f, true);
    q.queue(1, 2, 2.0f, false);
    const int live = q.alloc.live;
    q.take_slot(0, 0, 3, 100);
    q.take_slot(1, 0, 2, 100);
    q.take_slot(2, 1, 1, 50);
    ref<u8>(q.r + 69) = 2;
    ref<u8>(q.p + 492) = 1;
    g_source_releases = 0;
    f_002c2594(q.p, 0, 0, 0, sp());
    EXPECT_EQ(q.alloc.live, live - 1);  // the decoder instance
    EXPECT_EQ(load32(q.e(0) + 12), 0u);
    EXPECT_EQ(ref<u8>(q.e(0) + kEntryState), 0);
    // Slot 1 (entry 0, end 1.0) is done and freed with slot 0; slot 2 of entry 1 stays.
    EXPECT_EQ(ref<u8>(q.p + 420), 0);
    EXPECT_EQ(ref<u8>(q.p + 421), 0);
    EXPECT_EQ(ref<u8>(q.p + 422), 1);
    EXPECT_EQ(ref<u8>(q.p + 491), 2);
    EXPECT_EQ(ref<u8>(q.p + 492), 2);
    EXPECT_EQ(ref<u8>(q.p + 489), 19);
    EXPECT_EQ(load32(q.slot_record(0)), 0u);
    EXPECT_EQ(load32(q.source(1) + 4), 50u);
    EXPECT_EQ(load32(q.source(0)), 0u);
    EXPECT_EQ(load32(q.source(0) + 4), 0u);
    EXPECT_EQ(g_source_releases, 1);
    EXPECT_EQ(ref<float>(q.p + 152), 1.0f);
    EXPECT_EQ(ref<u8>(q.r + 69), 3);
    EXPECT_EQ(ref<u8>(q.r + 74), 1);
}

TEST(ScheduledEntryPlayer, ResetReleasesQueueAndFinishesRunningGraph) {
    Queued q;
    // Three entries from the release cursor 1 on: the head (1), then 2 and 3.
    ref<u8>(q.r + 74) = 1;
    ref<u8>(q.r + 72) = 1;
    ref<u8>(q.r + 70) = 3;
    ref<u8>(q.r + 69) = 1;
    ref<u8>(q.p + kPaCurrent) = 1;
    q.queue(1, 2, 1.0f, true);
    q.queue(2, 1, 2.0f, true);
    q.queue(3, 1, 3.0f, true);
    const int live = q.alloc.live;
    ref<u8>(q.p + 491) = 5;
    ref<u8>(q.p + 492) = 5;
    q.take_slot(5, 1, 2, 64);
    q.take_slot(6, 2, 1, 64);
    // A slot left behind by entry 0, released long ago: its source holds nothing.
    q.take_slot(9, 0, 1, 32);
    store32(q.source(0) + 4, 0);
    ref<u8>(q.p + 490) = 7;
    ref<u8>(q.p + 483) = 1;
    ref<u8>(q.p + 485) = 1;
    ref<float>(q.p + kInstTailShare) = 0.0f;
    ref<float>(q.g() + kGraphTail) = 100.0f;
    ref<u8>(q.g() + kGraphState) = kRunning;

    // The control operation posts the reset command.
    f_002b111c(q.p, 3, 0, 0, sp());
    const u32 cmd = load32(q.engine + kEngineCommandBase);
    ASSERT_EQ(load32(q.engine + kEngineCommandUsed), 8u);
    ASSERT_EQ(load32(cmd), img(0x002d03f8));
    ASSERT_EQ(load32(cmd + 4), q.p);
    EXPECT_EQ(lo32(f_002d03f8(cmd, 0, 0, 0, sp())), 8u);

    EXPECT_EQ(q.alloc.live, live - 3);
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(ref<u8>(q.e(i) + kEntryState), 0);
        EXPECT_EQ(load32(q.e(i) + 12), 0u);
    }
    EXPECT_EQ(ref<u8>(q.r + 69), 4);
    EXPECT_EQ(ref<u8>(q.r + 70), 0);
    for (u32 at : {72u, 73u, 74u}) EXPECT_EQ(ref<u8>(q.r + at), 0);
    EXPECT_EQ(ref<u8>(q.p + 489), 20);
    for (u32 k = 0; k < 20; k++) EXPECT_EQ(ref<u8>(q.p + 420 + k), 0) << k;
    for (u32 at : {490u, 491u, 492u}) EXPECT_EQ(ref<u8>(q.p + at), 0);
    EXPECT_EQ(load32(q.source(1) + 4), 0u);
    EXPECT_EQ(load32(q.source(2) + 4), 0u);
    EXPECT_EQ(load32(q.source(0) + 4), 0u);
    EXPECT_EQ(load32(q.slot_record(9)), 0u);
    // The ramp-out of the last samples lengthens the graph's tail before it finishes.
    EXPECT_EQ(ref<u8>(q.p + 486), 16);
    EXPECT_EQ(ref<float>(q.g() + kGraphTail), 116.0f);
    EXPECT_EQ(ref<u8>(q.g() + kGraphState), kFinishing);
    EXPECT_EQ(ref<float>(q.g() + kGraphEnd), 116.0f);
    EXPECT_EQ(load32(q.engine + kEngFinishing), q.g() + kGraphLink);
}

TEST(ScheduledEntryPlayer, ResetAttachesOnlyDetachedRecords) {
    Queued a;
    // A second player on the same engine.
    const u32 p2 = a.instance(2);
    ASSERT_EQ(a.construct(p2), 1u);
    const u32 r1 = a.r, r2 = rec_of(p2), pool = load32(r1 + 48);
    alignas(8) u32 cmd[2] = {0, a.p};
    f_002c3370(gaddr(cmd), 0, 0, 0, sp());
    cmd[1] = p2;
    f_002c3370(gaddr(cmd), 0, 0, 0, sp());
    ASSERT_EQ(load32(pool + 28), r2);
    ASSERT_EQ(load32(r2), r1);
    ASSERT_EQ(load32(r1 + 4), r2);

    f_002d01ac(a.p, 0, 0, 0, sp());
    EXPECT_EQ(load32(pool + 28), r2);
    EXPECT_EQ(load32(r2), 0u);
    EXPECT_EQ(load32(r2 + 4), 0u);
    EXPECT_EQ(load32(r1), 0u);
    EXPECT_EQ(load32(r1 + 4), a.p);
    EXPECT_EQ(ref<u8>(a.p + 482), 0);

    // Resetting the attached player again leaves the pool's list as it is.
    f_002d036c(a.p, 0, 0, 0, sp());
    EXPECT_EQ(load32(pool + 28), r2);
    // The head of the list is attached too.
    f_002d01ac(p2, 0, 0, 0, sp());
    EXPECT_EQ(load32(pool + 28), 0u);
    EXPECT_EQ(load32(r2 + 4), p2);
}

TEST(ScheduledEntryPlayer, FinalReleaseReturnsEveryBlockOnce) {
    Fixture f;
    const u32 pool = lo32(f_002cd530(f.engine, 0, 0, 0, sp()));
    ASSERT_NE(pool, 0u);
    const int live = f.alloc.live;
    const u32 p = f.instance();
    ASSERT_EQ(f.construct(p), 1u);
    store32(pa_entry(p, 0) + 12, f.decoder());
    ref<u8>(pa_entry(p, 0) + kEntryState) = 2;
    alignas(8) u32 cmd[2] = {0, p};
    f_002c3370(gaddr(cmd), 0, 0, 0, sp());  // detached when released
    f_002d0370(p, 0, 0, 0, sp());
    EXPECT_EQ(f.alloc.live, live);
    EXPECT_EQ(load32(pool + 28), 0u);
    f_002d0370(p, 0, 0, 0, sp());
    EXPECT_EQ(f.alloc.live, live);
}

TEST(ScheduledEntryPlayer, EmptyQueueLengthIsHarmless) {
    Fixture f;
    const u32 p = f.instance();
    alignas(8) u32 params[2] = {0, 0};
    ASSERT_EQ(f.construct(p, gaddr(params)), 1u);
    EXPECT_EQ(ref<u8>(p + kPaEntryCount), 0);
    f_002c2594(p, 0, 0, 0, sp());
    f_002d01ac(p, 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(p + 489), 20);
    f_002d0370(p, 0, 0, 0, sp());
    EXPECT_EQ(rec_of(p), 0u);
}

TEST(ScheduledEntryPlayer, SingleDecoderPlayerResetEmptiesQueue) {
    Fixture f;
    const int live = f.alloc.live;
    const u32 p = f.instance();
    alignas(8) u32 nodes[4][4] = {};
    for (u32 k = 0; k < 4; k++) store32(gaddr(nodes[k]) + 12, k < 3 ? gaddr(nodes[k + 1]) : 0);
    store32(p + 340, gaddr(nodes[0]));
    store32(p + 344, gaddr(nodes[3]));
    store32(p + 348, f.decoder());
    for (u32 at : {352u, 356u, 360u, 364u}) store32(p + at, 0x11111111);
    for (u32 k = 0; k < 20; k++) {
        store32(p + 96 + 12 * k, 0x2222);
        ref<u8>(p + 96 + 12 * k + 9) = 1;
    }
    ref<u8>(p + 383) = 7;
    ref<u8>(p + 384) = 3;
    alignas(8) u32 cmd[2] = {0, p};
    EXPECT_EQ(lo32(f_002c2838(gaddr(cmd), 0, 0, 0, sp())), 8u);
    EXPECT_EQ(f.alloc.live, live);
    EXPECT_EQ(load32(p + 340), 0u);
    EXPECT_EQ(load32(p + 344), 0u);
    for (auto& node : nodes) EXPECT_EQ(node[3], 0u);
    for (u32 at : {348u, 352u, 356u, 364u}) EXPECT_EQ(load32(p + at), 0u);
    EXPECT_EQ(ref<u8>(p + 362), 4);
    EXPECT_EQ(ref<u8>(p + 382), 16);
    EXPECT_EQ(ref<u8>(p + 383), 0);
    EXPECT_EQ(ref<u8>(p + 384), 0);
    for (u32 k = 0; k < 20; k++) {
        EXPECT_EQ(load32(p + 96 + 12 * k), 0u);
        EXPECT_EQ(ref<u8>(p + 96 + 12 * k + 9), 0);
    }
}

}  // namespace
