// The tuning record: every field of a fresh record against the game's table (constants by
// number, equal constants equal, padding untouched), one record per process however many
// callers ask for it at once, and the release that leaves the holder empty.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "../system/platform_test_util.h"
#include "game/gamedata/tuning_constants.h"
#include "game/gamedata/tuning_layout.h"
#include "tuning_golden.h"

using ptest::sp;

namespace {

// Parses the golden text into rows of offset, kind and value, and holds them against a record that
// f_0022cbfc builds in a buffer of the test's own. The later tests go through f_0022f7b8 instead,
// which hands out the record kept in the process-wide holder, and look at the holder's control
// block as well. A change made to that shared record stays for whatever runs afterwards in the
// same process, so the test that releases it runs in a child.
struct Field {
    u32 offset;
    char kind;
    std::string value;
};

// Reading stops at the first row that does not parse, which would quietly shorten the table. The
// totals of 1166 words and 24 flags in the first test would catch that.
std::vector<Field> golden() {
    std::vector<Field> out;
    std::istringstream in(kTuningGolden);
    for (Field f; in >> f.offset >> f.kind >> f.value;) out.push_back(f);
    return out;
}

u32 expected_word(const Field& f) {
    switch (f.kind) {
        case 'K':
            return tuning::kTuningConstants[std::stoul(f.value)];
        case 'F':
            return fbits(std::stof(f.value));
        case 'I':
            return u32(std::stol(f.value));
        case 'X':
            return u32(std::stoul(f.value, nullptr, 16));
    }
    ADD_FAILURE() << "kind " << f.kind;
    return 0;
}

class Tuning : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
};

TEST_F(Tuning, AFreshRecordHoldsEveryFieldOfTheTableAndLeavesThePaddingAlone) {
    constexpr u8 FILL = 0xA5;
    // Four guard bytes stand on either side of the record, which therefore starts at index 4 of
    // the block.
    std::vector<u8> block(TUNING_SIZE + 8, FILL);
    const u32 r = gaddr(block.data() + 4);
    EXPECT_EQ(lo32(f_0022cbfc(r, 0, 0, 0, sp())), r);
    // Marks each byte some row accounts for; the bytes left unmarked are the ones that must still
    // hold FILL.
    std::vector<bool> written(TUNING_SIZE, false);
    u32 words = 0, flags = 0;
    for (const Field& f : golden()) {
        if (f.kind == 'B') {
            EXPECT_EQ(ref<u8>(r + f.offset), u8(std::stoul(f.value))) << "+" << f.offset;
            written[f.offset] = true;
            flags++;
        } else {
            EXPECT_EQ(ref<u32>(r + f.offset), expected_word(f))
                << "+" << f.offset << " " << f.kind << f.value;
            for (u32 i = 0; i < 4; i++) written[f.offset + i] = true;
            words++;
        }
    }
    EXPECT_EQ(words, 1166u);
    EXPECT_EQ(flags, 24u);
    // The bytes no field covers are the padding after a flag: they keep what the block held.
    for (u32 i = 0; i < TUNING_SIZE; i++)
        if (!written[i]) EXPECT_EQ(block[4 + i], FILL) << "padding +" << i;
    EXPECT_EQ(block[0], FILL);
    EXPECT_EQ(block[4 + TUNING_SIZE], FILL) << "nothing past the record";
}

TEST_F(Tuning, FieldsOfOneConstantShareItsValueAndDifferentConstantsDiffer) {
    std::vector<u8> block(TUNING_SIZE);
    const u32 r = gaddr(block.data());
    f_0022cbfc(r, 0, 0, 0, sp());
    // Collects the distinct values seen under each constant's number. Fields that share a constant
    // must leave exactly one value in its set.
    std::map<u32, std::set<u32>> by_constant;
    for (const Field& f : golden())
        if (f.kind == 'K') by_constant[std::stoul(f.value)].insert(ref<u32>(r + f.offset));
    EXPECT_EQ(by_constant.size(), 144u);
    // Different constants have to differ for the table test to mean anything: were two of them
    // equal, a field filled from the wrong one would still compare equal.
    std::set<u32> values;
    for (const auto& [n, seen] : by_constant) {
        EXPECT_EQ(seen.size(), 1u) << "K" << n;
        values.insert(*seen.begin());
    }
    EXPECT_EQ(values.size(), 144u) << "the stand-in constants are all different";
}

TEST_F(Tuning, TheFieldsWhoseRoleIsKnownHoldTheirValues) {
    std::vector<u8> block(TUNING_SIZE);
    const u32 r = gaddr(block.data());
    f_0022cbfc(r, 0, 0, 0, sp());
    EXPECT_EQ(ref<s32>(r + TUNING_SLOT_COUNT), 3);
    EXPECT_EQ(ref<s32>(r + TUNING_REWARD_PLAY_TIME), 7200000);
    EXPECT_EQ(ref<u8>(r + TUNING_SOUND_ON), 1);
    EXPECT_EQ(ref<s32>(r + TUNING_LANGUAGE_CLASS), 2);
    EXPECT_EQ(ref<u32>(r + TUNING_HEALTH_BASE), tuning::kTuningConstants[tuning::K_HEALTH_BASE]);
    EXPECT_EQ(ref<u32>(r + TUNING_HEALTH_STEP), tuning::kTuningConstants[tuning::K_HEALTH_STEP]);
    // The two creature tables: five {first, second} pairs each, -1 meaning none.
    const s32 a[10] = {1000, 750, -1, -1, 1000, -1, -1, -1, -1, -1};
    const s32 b[10] = {2000, 3000, -1, -1, 2000, -1, -1, -1, -1, -1};
    // The index counts words, not pairs: i = 4 is the first half of the third pair, 16 bytes into
    // the table, and holds 1000 in A and 2000 in B.
    for (u32 i = 0; i < 10; i++) {
        EXPECT_EQ(ref<s32>(r + TUNING_CREATURE_PAIRS_A + 4 * i), a[i]) << i;
        EXPECT_EQ(ref<s32>(r + TUNING_CREATURE_PAIRS_B + 4 * i), b[i]) << i;
    }
    // Three flags in one word without padding between them.
    EXPECT_EQ(ref<u32>(r + 3480), 0u);
}

TEST_F(Tuning, EveryCallGetsTheOneRecordBuiltOnTheFirst) {
    const u32 first = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    ASSERT_NE(first, 0u);
    ref<s32>(first + TUNING_LANGUAGE_CLASS) = TUNING_LANGUAGE_CLASS_ONE;  // a later build would undo this
    EXPECT_EQ(lo32(f_0022f7b8(0, 0, 0, 0, sp())), first);
    EXPECT_EQ(ref<s32>(first + TUNING_LANGUAGE_CLASS), 1);
    const TuningHolder& h = ref<TuningHolder>(tuning_holder_addr());
    EXPECT_EQ(h.record.ptr.obj, first);
    ASSERT_NE(h.record.ptr.ctrl, 0u);
    const auto& c = ref<TuningControlBlock>(h.record.ptr.ctrl);
    // Still one use after two calls: the accessor answers with the bare address and takes no
    // reference for its caller, so the only owner is the holder.
    EXPECT_EQ(c.use_count, 1);
    EXPECT_EQ(c.weak_count, 1);
    EXPECT_EQ(c.size, 20);
    EXPECT_EQ(c.flag, 0x80);
    EXPECT_EQ(c.object, first);
    EXPECT_EQ(h.word24, 0u);
    EXPECT_NE(h.next, 0u) << "on the static-object list";
}

TEST_F(Tuning, CallersThatArriveTogetherAllWaitForTheSameRecord) {
    constexpr int N = 8;
    // A starting line: each thread counts itself in and then spins until all eight have arrived,
    // so that the calls fall as close together as possible.
    std::atomic<int> ready{0};
    std::vector<u32> seen(N);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; i++)
        threads.emplace_back([&, i] {
            ready++;
            while (ready < N) {
            }
            // Each thread writes only its own element and the vector never grows, so no lock is
            // needed; the elements are read after the joins.
            seen[i] = lo32(f_0022f7b8(0, 0, 0, 0, ktest::gsp()));
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < N; i++) EXPECT_EQ(seen[i], seen[0]);
    EXPECT_NE(seen[0], 0u);
}

TEST_F(Tuning, ReleaseLeavesTheHolderEmptyOnceAndTheAccessorRefusesToAnswerNull) {
    // In a process of its own: the record stays released.
    const cvtest::RunResult r = cvtest::run_in_child([] {
        // Makes sure there is a record to release.
        f_0022f7b8(0, 0, 0, 0, sp());
        const u32 holder = tuning_holder_addr();
        const TuningHolder& h = ref<TuningHolder>(holder);
        const u32 old_block = h.record.ptr.ctrl;
        // Slot 2 is the release, and it answers with the holder it was given.
        EXPECT_EQ(lo32(vcall(holder, 2, 0, 0, 0, sp())), holder);
        EXPECT_EQ(h.record.ptr.obj, 0u);
        ASSERT_NE(h.record.ptr.ctrl, 0u);
        // The release does not zero the control pointer. It puts a new block with one use and a
        // null object in place of the old one, so an empty holder is told by its object, not by
        // its block.
        EXPECT_NE(h.record.ptr.ctrl, old_block);
        const auto& c = ref<TuningControlBlock>(h.record.ptr.ctrl);
        EXPECT_EQ(c.use_count, 1);
        EXPECT_EQ(c.weak_count, 1);
        EXPECT_EQ(c.object, 0u);
        const u32 empty = h.record.ptr.ctrl;
        f_0022f994(holder, 0, 0, 0, sp());
        EXPECT_EQ(h.record.ptr.ctrl, empty) << "a second release does nothing";
        // Neither _Exit nor an abrupt end in the accessor can be relied on to flush stdio, and the
        // parent prints this output when the status is wrong.
        std::fflush(stdout);
        // Status 1 keeps a failed expectation apart from the 3 with which the accessor's refusal
        // ends the process.
        if (testing::Test::HasFailure()) std::_Exit(1);
        // Not expected to return: the parent looks for status 3 and for the message on the error
        // stream.
        f_0022f7b8(0, 0, 0, 0, sp());
    });
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.err.find("!! the tuning record was used after its release"), std::string::npos) << r.err;
}

}  // namespace
