// Player A's service: queued entries started once their source describes itself (and not before,
// nor while every release slot is in use), entries failed by their description or decoder, timed
// silences, finished blocks handed back in order, a changed playback value passed on once, the
// idle player giving its graph back, and the walk over a list of players.
#include <cmath>
#include <limits>

#include "../engine_test_util.h"
#include "game/audio/players/player_nodes.h"

using namespace enginetest;

namespace {

// Player fields.
constexpr u32 kValueGiven = 140;
// The service compares this with the value at 140. When they differ it passes this one to the
// sources and copies it there, so the next service stays quiet.
constexpr u32 kValueWanted = 144;
constexpr u32 kSlotWordB = 260;
// One byte for each of the 20 release slots: 0 is free, 1 is holding a block, 3 is finished and
// ready to go back to its source. The slot's entry index sits at the same position in the array at
// 460.
constexpr u32 kSlotState = 420;
constexpr u32 kSlotEntry = 460;
constexpr u32 kReturnWhenIdle = 483;
// The slots form a ring of 20. This counts the free ones, so 20 means empty and 0 means full; the
// byte at 490 is the next slot to fill and the byte at 491 the next to hand back, both wrapping
// from 19 to 0.
constexpr u32 kFreeSlots = 489;
constexpr u32 kNextSlot = 490;
constexpr u32 kNextToFree = 491;
// Entry fields.
constexpr u32 kSource = 8;
constexpr u32 kDecoder = 12;
// Reads 0 once a decoder has been made, and 255 for a failed entry or a timed silence, neither of
// which has one.
constexpr u32 kResult = 16;
constexpr u32 kTypeId = 32;
constexpr u32 kDecoderSize = 44;
// Companion fields.
constexpr u32 kCoSlots = 40;
constexpr u32 kCoList = 48;
constexpr u32 kCoBytes = 60;
constexpr u32 kCoWaiting = 70;
constexpr u32 kCoNextStart = 72;
// Exclusive end of the walk that passes on a changed playback value. The walk begins at the next
// entry to start and wraps after entry 3.
constexpr u32 kCoWalkEnd = 73;
constexpr u32 kCoRecycle = 74;

constexpr u32 kTestTypeId = 0x54535431;

// A source with scripted answers; every call is logged.
struct Call {
    // slot is the index of the operation in the source's table; a and b hold its further
    // arguments, or 0 where the operation logs none.
    u32 slot, source, a, b;
    bool operator==(const Call&) const = default;
};
std::vector<Call>& calls() {
    static std::vector<Call> log;
    return log;
}
// The vtable word must stay first, since the object's own address is what the player receives as
// its source. Results steer the service: describe answers 0 for described, 1 for not yet, and 5
// stands for failure; next data answers 1 for wait, 3 for a block, 2 for a request to continue;
// continue answers 0 to go on, 1 to wait, and 7 stands for failure.
struct Source {
    u32 vtable;
    u32 describe_result = 0;
    // In order: the word kept in the entry at +8, decoder type id, rate, frame count, the word
    // kept in the source record at +8, and channel count.
    u32 description[6] = {0x77, kTestTypeId, fbits(22050.0f), 5000, 9, 2};
    u32 data_result = 1;
    // Word 0 is the value kept in the release slot and word 3 its byte count, which is also added
    // to the bytes outstanding in the source record.
    u32 data[8] = {0xAB, 0, 0, 100, 50, 0, 0, 0};
    u32 continue_result = 1;
    Source();
    u32 addr() { return gaddr(this); }
};
uint64_t op_describe(u32 s, u32 rec, u32, u32, u32) {
    calls().push_back({3, s, 0, 0});
    auto* src = ptr<Source>(s);
    // The record is filled in on success alone, so a source that is not ready leaves the caller's
    // memory as it was.
    if (src->describe_result == 0) std::memcpy(ptr<void>(rec), src->description, 24);
    return ret(src->describe_result);
}
uint64_t op_continue(u32 s, u32 rec, u32, u32, u32) {
    calls().push_back({4, s, 0, 0});
    // The continue operation fills 24 bytes where next data fills 32; copying the longer form here
    // would write past the part this operation is scripted to fill.
    std::memcpy(ptr<void>(rec), ptr<Source>(s)->data, 24);
    return ret(ptr<Source>(s)->continue_result);
}
uint64_t op_next_data(u32 s, u32 rec, u32, u32, u32) {
    calls().push_back({5, s, 0, 0});
    std::memcpy(ptr<void>(rec), ptr<Source>(s)->data, 32);
    return ret(ptr<Source>(s)->data_result);
}
uint64_t op_release(u32 s, u32 value, u32 slot, u32, u32) {
    calls().push_back({6, s, value, slot});
    return ret(0);
}
uint64_t op_value(u32 s, u32 value, u32, u32, u32) {
    calls().push_back({7, s, value, 0});
    return ret(0);
}
uint64_t op_failed(u32 s, u32 descriptor, u32 channels, u32, u32) {
    calls().push_back({10, s, descriptor, channels});
    return ret(0);
}
// Fills the table positions that have no script. Logging 99 makes an unexpected operation show up
// as a mismatch in the call lists.
uint64_t op_unused(u32 s, u32, u32, u32, u32) {
    calls().push_back({99, s, 0, 0});
    return ret(0);
}
Source::Source() {
    // Static because a source stores just the address of the table. All sources share it, and each
    // construction writes the same entries again.
    static u32 table[11];
    const u32 unused = stub_of("test_source_unused", op_unused);
    for (auto& t : table) t = unused;
    table[3] = stub_of("test_source_describe", op_describe);
    table[4] = stub_of("test_source_continue", op_continue);
    table[5] = stub_of("test_source_next_data", op_next_data);
    table[6] = stub_of("test_source_release", op_release);
    table[7] = stub_of("test_source_value", op_value);
    table[10] = stub_of("test_source_failed", op_failed);
    vtable = gaddr(table);
}

// A decoder type of the test: its instances keep a two-record ring of 32-byte records where the
// segment-start operation hands them each block (the record base at +44).
uint64_t test_size(u32, u32, u32, u32, u32) { return ret(256); }
// The two 32-byte records take bytes 128 to 191 of the instance, inside the 256 bytes that
// test_size asks for.
uint64_t test_initialise(u32 inst, u32, u32, u32, u32) {
    store32(inst + 44, inst + 128);
    return ret(1);
}

// A player assembled by hand from raw memory: the node, its companion, four entries with a 24-byte
// source record each, and 20 release slots of 24 bytes. The constructor wires these together and
// registers the test's decoder type, so a test has to set just the fields its case is about.
struct Player {
    CountingAllocator alloc;
    u32 engine;
    alignas(16) u8 node[1024] = {};
    alignas(8) u8 companion[128] = {};
    alignas(8) u8 records[24 * 4] = {};
    alignas(8) u8 slots[24 * 20] = {};
    alignas(8) u8 graph[128] = {};
    u32 descriptor[7];
    std::vector<u32> decoders;

    Player() {
        // The log outlives a test, so each new player starts it afresh; calls made before a Player
        // is constructed are lost.
        calls().clear();
        engine = make_engine(alloc);
        store32(n() + kInstEngine, engine);
        store32(n() + kPaGraph, gaddr(graph));
        store32(gaddr(graph) + kGraphEngine, engine);
        store32(n() + kPaCompanion, co());
        store32(co() + kCoSources, gaddr(records));
        store32(co() + kCoSlots, gaddr(slots));
        ref<u8>(n() + kPaEntryCount) = 4;
        ref<u8>(n() + kPaFadeCount) = 2;
        ref<u8>(n() + kFreeSlots) = 20;
        const u32 list = lo32(f_002ebea0(engine, 0, 0, 0, gsp()));
        descriptor[0] = stub_of("test_type_size", test_size);
        descriptor[1] = stub_of("test_type_initialise", test_initialise);
        descriptor[2] = descriptor[3] = 0;
        // The list links through word 4 of the descriptor, with the type id right after it and the
        // operations before it. The type is pushed at the front: word 4 takes the old head, the
        // head becomes the address of word 4, and the count at +8 goes up by one.
        descriptor[4] = load32(list);
        descriptor[5] = kTestTypeId;
        descriptor[6] = 0;
        store32(list, gaddr(&descriptor[4]));
        store32(list + 8, load32(list + 8) + 1);
    }
    ~Player() {
        // Decoders left in the entries are destroyed here, while the engine and its allocator
        // still exist. Failed, recycled and silent entries hold 0 and are skipped.
        for (u32 i = 0; i < 4; i++)
            if (const u32 d = load32(entry(i) + kDecoder)) f_002c2508(d, 0, 0, 0, gsp());
    }
    u32 n() { return gaddr(node); }
    u32 co() { return gaddr(companion); }
    u32 entry(u32 i) { return pa_entry(n(), i); }
    u32 record(u32 i) { return gaddr(records) + 24 * i; }
    u32 slot(u32 s) { return gaddr(slots) + 24 * s; }
    // Entries have to be queued in index order from the start cursor, which is 0 in a new player.
    // A null source leaves 0 in the record, which makes the entry a timed silence. The waiting
    // count must go up together with the state.
    void queue(u32 i, Source* s) {
        ref<u8>(entry(i) + kEntryState) = 1;
        store32(record(i), s ? s->addr() : 0);
        ref<u8>(co() + kCoWaiting) += 1;
    }
    void service() { f_002ecc78(n(), 0, 0, 0, gsp()); }
};

TEST(PlayerAService, AnEntryStartsOnceItsSourceIsDescribedAndHasData) {
    ensure_environment();
    Player p;
    Source a, b;
    a.describe_result = 1;
    b.describe_result = 1;
    p.queue(0, &a);
    p.queue(1, &b);
    p.service();
    EXPECT_EQ(calls(), (std::vector<Call>{{3, a.addr(), 0, 0}})) << "the loop waits for the first entry";
    EXPECT_EQ(ref<u8>(p.entry(0) + kEntryState), 1);
    EXPECT_EQ(ref<u8>(p.co() + kCoWaiting), 2);
    // Described, but no data yet: the decoder is made and the entry waits for data.
    calls().clear();
    a.describe_result = 0;
    p.service();
    EXPECT_EQ(calls(), (std::vector<Call>{{3, a.addr(), 0, 0}, {5, a.addr(), 0, 0}}));
    const u32 e = p.entry(0);
    EXPECT_EQ(ref<u8>(e + kEntryState), 2);
    EXPECT_NE(load32(e + kDecoder), 0u);
    // The decoder keeps the player's address as its owner at +20, and the entry keeps the low 16
    // bits of the decoder's word at +36.
    EXPECT_EQ(load32(load32(e + kDecoder) + 20), p.n());
    EXPECT_EQ(load16(e + kResult), 0);
    EXPECT_EQ(load16(e + kDecoderSize), load32(load32(e + kDecoder) + 36) & 0xFFFF);
    EXPECT_EQ(load32(e + kSource), 0x77u);
    EXPECT_EQ(ref<float>(e + kPaeRate), 22050.0f);
    EXPECT_EQ(load32(e + kPaeFrames), 5000u);
    EXPECT_EQ(load32(e + kTypeId), kTestTypeId);
    EXPECT_EQ(ref<u8>(e + kEntryChannels), 2);
    EXPECT_EQ(load32(p.record(0) + 8), 9u);
    EXPECT_EQ(ref<u8>(p.co() + kCoNextStart), 0);
    // Its first block goes to the next release slot, and the next entry's turn comes.
    calls().clear();
    a.data_result = 3;
    p.service();
    // Entry 0 is already described, so it is asked for data alone. Its block completes the start,
    // and the same service goes on to entry 1, whose source still answers not yet.
    EXPECT_EQ(calls(), (std::vector<Call>{{5, a.addr(), 0, 0}, {3, b.addr(), 0, 0}}));
    EXPECT_EQ(ref<u8>(e + kEntryState), 3);
    EXPECT_EQ(ref<u8>(p.n() + kSlotState), 1);
    EXPECT_EQ(ref<u8>(p.n() + kSlotEntry), 0);
    EXPECT_EQ(ref<u8>(p.n() + kFreeSlots), 19);
    EXPECT_EQ(load32(p.slot(0)), 0xABu);
    EXPECT_EQ(load32(p.slot(0) + 12), 100u);
    EXPECT_EQ(load32(p.record(0) + 4), 100u) << "bytes outstanding";
    EXPECT_EQ(ref<u8>(p.co() + kCoNextStart), 1);
    EXPECT_EQ(ref<u8>(p.co() + kCoWaiting), 1);
    EXPECT_EQ(load32(p.co() + kCoBytes), 0u);
}

TEST(PlayerAService, ADescriptionTheDecoderCannotServeFailsTheEntry) {
    ensure_environment();
    const float kNan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        u32 describe_result, type_id, channels;
        float rate;
        // started means that a decoder is made and the entry waits for data. failed_call means
        // that the source described itself but the description was refused, which the source is
        // told through operation 10.
        bool started, failed_call;
    } cases[] = {
        {"described", 0, kTestTypeId, 2, 22050.0f, true, false},
        {"rate not a number", 0, kTestTypeId, 1, kNan, true, false},
        {"a failed description", 5, kTestTypeId, 2, 22050.0f, false, false},
        {"more channels than the player has", 0, kTestTypeId, 3, 22050.0f, false, true},
        {"no channel", 0, kTestTypeId, 0, 22050.0f, false, true},
        {"a rate below the lowest", 0, kTestTypeId, 2, 10.0f, false, true},
        {"a rate above the highest", 0, kTestTypeId, 2, 1.0e6f, false, true},
        {"a type that is not listed", 0, 0x1234, 2, 22050.0f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Player p;
        Source s;
        s.describe_result = c.describe_result;
        s.description[1] = c.type_id;
        s.description[2] = fbits(c.rate);
        s.description[5] = c.channels;
        p.queue(0, &s);
        p.service();
        const u32 e = p.entry(0);
        if (c.started) {
            EXPECT_EQ(ref<u8>(e + kEntryState), 2);
            EXPECT_NE(load32(e + kDecoder), 0u);
            continue;
        }
        // A failed entry ends in state 3 like one that has started, and the cursor moves past it,
        // so it does not hold up the entries behind it. No release slot is taken: all 20 stay
        // free.
        EXPECT_EQ(ref<u8>(e + kEntryState), 3);
        EXPECT_EQ(ref<u8>(p.co() + kCoNextStart), 1);
        EXPECT_EQ(ref<u8>(p.co() + kCoWaiting), 0);
        EXPECT_EQ(ref<u8>(p.n() + kFreeSlots), 20);
        if (!c.failed_call) continue;
        EXPECT_EQ(load32(e + kDecoder), 0u);
        EXPECT_EQ(load16(e + kResult), 255);
        EXPECT_EQ(ref<u8>(e + kEntryChannels), 1);
        EXPECT_EQ(load32(e + kPaeFrames), 0u);
        EXPECT_EQ(load32(p.record(0)), 0u) << "the source is let go";
        // Operation 10 carries the descriptor found for the type id, so an unlisted type gives 0.
        // The channel count is the one the source described, though the entry itself is set to 1.
        const u32 descriptor = c.type_id == kTestTypeId ? gaddr(p.descriptor) : 0;
        EXPECT_EQ(calls().back(), (Call{10, s.addr(), descriptor, c.channels}));
    }
}

TEST(PlayerAService, ATimedSilenceStartsWithoutASource) {
    ensure_environment();
    Player p;
    p.queue(0, nullptr);
    // The entry's first double is the length of the silence. 0.5 becomes 22050 frames, 44100 to
    // the unit, and is then set back to 0 so that it is not counted twice.
    ref<double>(p.entry(0)) = 0.5;
    // The last of the 20 slots, so that taking it has to wrap the cursor to 0.
    ref<u8>(p.n() + kNextSlot) = 19;
    p.service();
    const u32 e = p.entry(0);
    EXPECT_EQ(ref<u8>(e + kEntryState), 3);
    EXPECT_EQ(load32(e + kPaeFrames), 22050u);
    EXPECT_EQ(ref<double>(e), 0.0);
    EXPECT_EQ(load16(e + kResult), 255);
    EXPECT_EQ(ref<u8>(e + kEntryChannels), 1);
    EXPECT_EQ(load32(p.record(0) + 8), 1u);
    EXPECT_EQ(ref<u8>(p.n() + kSlotState + 19), 1);
    EXPECT_EQ(load32(p.n() + kSlotWordB + 4 * 19), 22050u);
    EXPECT_EQ(ref<u8>(p.n() + kNextSlot), 0) << "the release slots wrap";
    EXPECT_EQ(ref<u8>(p.co() + kCoWaiting), 0);
    EXPECT_TRUE(calls().empty());
}

TEST(PlayerAService, NoEntryStartsWhileEveryReleaseSlotIsInUse) {
    ensure_environment();
    Player p;
    Source s;
    p.queue(0, &s);
    // With no slot for its first block the entry is not even asked for its description, and it
    // stays queued in state 1.
    ref<u8>(p.n() + kFreeSlots) = 0;
    p.service();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(ref<u8>(p.entry(0) + kEntryState), 1);
}

TEST(PlayerAService, ASourceThatAsksToContinueRecordsItsBlockFirst) {
    ensure_environment();
    Player p;
    Source s;
    // Next data answers that the source wants to continue, and continue answers 0, to go on. The
    // block has to be in slot 4 by then, while the entry stays in state 2.
    s.data_result = 2;
    s.continue_result = 0;
    p.queue(0, &s);
    ref<u8>(p.n() + kNextSlot) = 4;
    // The source keeps asking to continue: the loop still ends.
    p.service();
    EXPECT_EQ(load32(p.slot(4)), 0xABu);
    EXPECT_EQ(load32(p.slot(4) + 12), 100u);
    EXPECT_EQ(ref<u8>(p.co() + 75), 1);
    EXPECT_EQ(ref<u8>(p.entry(0) + kEntryState), 2);
    // Continue answering "wait" leaves the loop; another answer fails the entry.
    calls().clear();
    s.continue_result = 1;
    p.service();
    EXPECT_EQ(calls(), (std::vector<Call>{{5, s.addr(), 0, 0}, {4, s.addr(), 0, 0}}));
    // Neither 0 nor 1, so the entry fails: it moves to state 3 and leaves the waiting count.
    s.continue_result = 7;
    p.service();
    EXPECT_EQ(ref<u8>(p.entry(0) + kEntryState), 3);
    EXPECT_EQ(ref<u8>(p.co() + kCoWaiting), 0);
}

TEST(PlayerAService, FinishedBlocksGoBackToTheirSourcesInOrder) {
    ensure_environment();
    Player p;
    Source a, b;
    store32(p.record(1), a.addr());
    store32(p.record(2), b.addr());
    store32(p.record(1) + 4, 1000);
    store32(p.record(2) + 4, 1000);
    const struct {
        // Listed in ring order from slot 19. The first three are finished and go back; slot 2 is
        // still in use and stops the walk. Entry 1 gets back 100 and 300 of its 1000 bytes,
        // leaving 600, and entry 2 gets back 200, leaving 800.
        u32 slot, state, entry, value, bytes;
    } slots[] = {{19, 3, 1, 0x19, 100}, {0, 3, 2, 0x20, 200}, {1, 3, 1, 0x21, 300}, {2, 1, 2, 0x22, 400}};
    for (const auto& s : slots) {
        ref<u8>(p.n() + kSlotState + s.slot) = u8(s.state);
        ref<u8>(p.n() + kSlotEntry + s.slot) = u8(s.entry);
        store32(p.slot(s.slot), s.value);
        store32(p.slot(s.slot) + 12, s.bytes);
    }
    // Four of the 20 slots are taken; handing back three brings the free count to 19.
    ref<u8>(p.n() + kFreeSlots) = 16;
    ref<u8>(p.n() + kNextToFree) = 19;
    p.service();
    EXPECT_EQ(calls(),
              (std::vector<Call>{{6, a.addr(), 0x19, 19}, {6, b.addr(), 0x20, 0}, {6, a.addr(), 0x21, 1}}));
    EXPECT_EQ(ref<u8>(p.n() + kNextToFree), 2);
    EXPECT_EQ(ref<u8>(p.n() + kFreeSlots), 19);
    EXPECT_EQ(load32(p.record(1) + 4), 600u);
    EXPECT_EQ(load32(p.record(2) + 4), 800u);
    EXPECT_EQ(load32(p.slot(19)), 0u);
    EXPECT_EQ(ref<u8>(p.n() + kSlotState + 2), 1) << "a block still in use stays";
    EXPECT_EQ(load32(p.slot(2)), 0x22u);
}

TEST(PlayerAService, AChangedPlaybackValueReachesTheEntriesStillToComeOnce) {
    ensure_environment();
    Player p;
    Source s[4];
    // All four entries have a source, so entries 1 and 2 staying silent shows the bounds of the
    // walk: it starts at 3, wraps to 0 and stops before 1.
    for (u32 i = 0; i < 4; i++) store32(p.record(i), s[i].addr());
    ref<u8>(p.co() + kCoNextStart) = 3;
    ref<u8>(p.co() + kCoWalkEnd) = 1;
    ref<float>(p.n() + kValueGiven) = 1.0f;
    ref<float>(p.n() + kValueWanted) = 0.5f;
    p.service();
    const u32 v = fbits(0.5f);
    EXPECT_EQ(calls(), (std::vector<Call>{{7, s[3].addr(), v, 0}, {7, s[0].addr(), v, 0}}));
    EXPECT_EQ(ref<float>(p.n() + kValueGiven), 0.5f);
    calls().clear();
    p.service();
    EXPECT_TRUE(calls().empty());
}

TEST(PlayerAService, AnIdlePlayerGivesItsGraphBackAndClaimsItsCompanion) {
    ensure_environment();
    for (bool give_back : {false, true}) {
        SCOPED_TRACE(give_back);
        Player p;
        alignas(8) u8 list[32] = {};
        alignas(8) u8 other[8] = {};
        // The companion heads a list, with another record after it.
        store32(gaddr(list) + 28, p.co());
        store32(p.co(), gaddr(other));
        store32(p.co() + 4, 0);
        // A junk back link: once the companion has left the list this record is the head, and its
        // back link must have been cleared.
        store32(gaddr(other) + 4, 0xDEAD);
        store32(p.co() + kCoList, gaddr(list));
        ref<float>(p.co() + kCoLastId) = 42.0f;
        ref<u8>(p.n() + kReturnWhenIdle) = give_back;
        ref<u8>(p.n() + kPaFinished) = 1;
        ref<float>(gaddr(p.graph) + kGraphTail) = 3.0f;
        p.service();
        // The last id moves from the companion to the player whether or not the graph is given
        // back.
        EXPECT_EQ(ref<float>(p.n() + kPaId), 42.0f);
        if (!give_back) {
            EXPECT_EQ(ref<u8>(gaddr(p.graph) + kGraphState), 0);
            EXPECT_EQ(load32(gaddr(list) + 28), p.co());
            continue;
        }
        EXPECT_EQ(ref<u8>(gaddr(p.graph) + kGraphState), 1);
        // The engine's finishing list links graphs through a field inside them, so the head is the
        // address of that field, not of the graph. The graph's end takes its tail value, 3.
        EXPECT_EQ(load32(p.engine + kEngFinishing), gaddr(p.graph) + kGraphLink);
        EXPECT_EQ(ref<float>(gaddr(p.graph) + kGraphEnd), 3.0f);
        EXPECT_EQ(load32(gaddr(list) + 28), gaddr(other));
        EXPECT_EQ(load32(gaddr(other) + 4), 0u);
        EXPECT_EQ(load32(p.co()), 0u);
        // Outside the list, the companion's back link word holds the player that claimed it.
        EXPECT_EQ(load32(p.co() + 4), p.n());
        EXPECT_EQ(ref<u8>(p.n() + kPaFinished), 0);
        // Claimed once: the next idle block leaves the list alone.
        store32(gaddr(list) + 28, 0x1111);
        p.service();
        EXPECT_EQ(load32(gaddr(list) + 28), 0x1111u);
    }
}

// Finished entries are recycled from the recycle cursor, in order, up to the first entry that
// has not finished: each loses its decoder and its segment source, the ring slots it played are
// freed, and the player publishes the end of the last one recycled.
TEST(PlayerAService, FinishedEntriesAreRecycled) {
    ensure_environment();
    Player p;
    Source src;
    const u32 list = lo32(f_002ebea0(p.engine, 0, 0, 0, gsp()));
    const float ends[4] = {9.0f, 1.0f, 5.0f, 6.0f};
    for (u32 i = 0; i < 4; i++) ref<float>(p.entry(i) + 20) = ends[i];
    for (u32 i : {2u, 3u}) {
        ref<u8>(p.entry(i) + kEntryState) = 4;
        // The engine is passed as a stack argument. The StackArgs temporary lives until the end of
        // this full expression, so its words are still in place during the call.
        const u32 d = lo32(f_002c464c(list, gaddr(p.descriptor), 2, 2, StackArgs(gsp(), {p.engine}).sp));
        ASSERT_NE(d, 0u);
        store32(p.entry(i) + kDecoder, d);
        store32(p.record(i), src.addr());
        // More than the 100 bytes in the entry's slot, so the 0 expected later shows that
        // recycling clears the count and does not merely subtract the slot's bytes.
        store32(p.record(i) + 4, 500);
    }
    ref<u8>(p.entry(0) + kEntryState) = 2;  // still playing: the walk stops there
    ref<u8>(p.co() + kCoRecycle) = 2;
    ref<u8>(p.co() + 69) = 1;  // free entries
    // Ring slots 0 to 2 hold blocks of entries 2, 3 and 0; three slots are taken.
    const u8 slot_states[3] = {1, 2, 1}, owners[3] = {2, 3, 0};
    for (u32 k = 0; k < 3; k++) {
        ref<u8>(p.n() + kSlotState + k) = slot_states[k];
        ref<u8>(p.n() + kSlotEntry + k) = owners[k];
        store32(p.slot(k), 0xAAA0 + k);
        store32(p.slot(k) + 12, 100);
    }
    ref<u8>(p.n() + kFreeSlots) = 17;
    // Taken once both decoders exist, so destroying them must bring the count down by exactly two.
    const int live = p.alloc.live;
    calls().clear();
    p.service();

    EXPECT_EQ(p.alloc.live, live - 2) << "both decoders destroyed";
    for (u32 i : {2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ref<u8>(p.entry(i) + kEntryState), 0);
        EXPECT_EQ(load32(p.entry(i) + kDecoder), 0u);
        EXPECT_EQ(load32(p.record(i)), 0u) << "the segment source is let go";
        EXPECT_EQ(load32(p.record(i) + 4), 0u);
    }
    // One call of operation 10 for each recycled entry, with no descriptor and no channels. The
    // blocks in the freed slots are not handed back through operation 6.
    const std::vector<Call> released = {{10, src.addr(), 0, 0}, {10, src.addr(), 0, 0}};
    EXPECT_EQ(calls(), released);
    EXPECT_EQ(ref<u8>(p.entry(0) + kEntryState), 2);
    EXPECT_EQ(ref<u8>(p.co() + kCoRecycle), 0) << "the cursor wrapped and waits at entry 0";
    EXPECT_EQ(ref<u8>(p.co() + 69), 3);
    EXPECT_EQ(ref<float>(p.n() + 152), 6.0f) << "the end of the last entry recycled";
    // The slots of the recycled entries are free again; entry 0's block stays.
    for (u32 k = 0; k < 2; k++) {
        EXPECT_EQ(ref<u8>(p.n() + kSlotState + k), 0) << k;
        EXPECT_EQ(load32(p.slot(k)), 0u) << k;
    }
    EXPECT_EQ(ref<u8>(p.n() + kSlotState + 2), 1);
    EXPECT_EQ(load32(p.slot(2)), 0xAAA2u);
    // Slots 0 and 1 are free, so the cursor rests on slot 2, which holds entry 0's block, and the
    // free count goes from 17 to 19.
    EXPECT_EQ(ref<u8>(p.n() + kNextToFree), 2);
    EXPECT_EQ(ref<u8>(p.n() + kFreeSlots), 19);
}

TEST(PlayerAService, TheWalkServicesEveryPlayerAndTimesIt) {
    ensure_environment();
    for (bool timing : {true, false}) {
        SCOPED_TRACE(timing);
        Player a, b;
        ref<float>(a.co() + kCoLastId) = 1.0f;
        ref<float>(b.co() + kCoLastId) = 2.0f;
        alignas(8) u8 nodes[2][72] = {};
        alignas(8) u8 owner[32] = {};
        // The owner's list head is at +28. Each node has its next link at +0, its player at +8 and
        // its service time at +64; the owner's word at +20 receives the sum.
        store32(gaddr(owner) + 28, gaddr(nodes[0]));
        store32(gaddr(nodes[0]), gaddr(nodes[1]));
        store32(gaddr(nodes[0]) + 8, a.n());
        store32(gaddr(nodes[1]) + 8, b.n());
        // Preset to a non-zero value, so that with timing off the zeros must come from the walk
        // and not from the initial memory.
        store32(gaddr(nodes[0]) + 64, 0xFFFF);
        store32(gaddr(nodes[1]) + 64, 0xFFFF);
        // The timing mask is read from the bridge's engine, not from the engines the two players
        // were built with. With 2 in it the times come out as 0, yet both players are still
        // serviced.
        const u32 e = g_audio_track_bridge.engine;
        store32(e + kEngTimingMask, timing ? 0 : 2);
        store32(gaddr(owner) + 20, 0xFFFF);
        f_002eced8(gaddr(owner), 0, 0, 0, gsp());
        EXPECT_EQ(ref<float>(a.n() + kPaId), 1.0f);
        EXPECT_EQ(ref<float>(b.n() + kPaId), 2.0f);
        const u32 t0 = load32(gaddr(nodes[0]) + 64), t1 = load32(gaddr(nodes[1]) + 64);
        EXPECT_EQ(load32(gaddr(owner) + 20), t0 + t1);
        if (!timing) {
            EXPECT_EQ(t0, 0u);
            EXPECT_EQ(t1, 0u);
        } else {
            // A loose upper bound of ten seconds that catches a garbage time without depending on
            // how fast the machine is.
            EXPECT_LT(t0, 10000000u) << "microseconds of one service";
        }
    }
}

}  // namespace
