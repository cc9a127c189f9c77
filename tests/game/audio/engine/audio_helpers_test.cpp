// Low-level audio helpers: list unlinking, variable-length engine commands, samples left in a
// codec packet, byte-reversing copies and the lane-wise allpass step against its recurrence.
#include "../audio_test_util.h"
#include "game/audio/audio_constants.h"
#include "game/audio/audio_types.h"

using namespace audiotest;
using audio::ListLink;

namespace {

// Calls five low-level helpers on operands that live in host arrays and are passed as guest
// addresses through gaddr, then compares the memory and the returned words with expected values.
// The fixture runs ensure_environment before each test, ahead of the first helper call. Operands
// past the fourth travel through args, and results come back in the low or high half of a 64-bit
// return. Guard values around the outputs show where a helper stopped writing.
class AudioHelpers : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// Removes the middle, first and last link in turn. The head is passed by address because removing
// the first link has to rewrite it.
TEST_F(AudioHelpers, UnlinkKeepsTheListConsistent) {
    ListLink a{}, b{}, c{};
    u32 head = gaddr(&a);
    a.next = gaddr(&b), b.prev = gaddr(&a), b.next = gaddr(&c), c.prev = gaddr(&b);
    f_002a7160(gaddr(&head), gaddr(&b), 0, 0, sp());
    EXPECT_EQ(head, gaddr(&a));
    EXPECT_EQ(a.next, gaddr(&c));
    EXPECT_EQ(c.prev, gaddr(&a));
    EXPECT_EQ(b.next, gaddr(&c));  // own links untouched
    f_002a7160(gaddr(&head), gaddr(&a), 0, 0, sp());
    EXPECT_EQ(head, gaddr(&c));
    EXPECT_EQ(c.prev, 0u);
    f_002a7160(gaddr(&head), gaddr(&c), 0, 0, sp());
    EXPECT_EQ(head, 0u);
}

TEST_F(AudioHelpers, CommandsAppendAtTheUsedMark) {
    std::vector<u32> engine(80, 0), buffer(16, 0xEEEEEEEE);
    engine[audio::kEngineCommandBase / 4] = gaddr(buffer.data());
    // The mark counts bytes, not words: 4 makes writing start at buffer[1], and two words plus one
    // pair add 16, giving 20.
    engine[audio::kEngineCommandUsed / 4] = 4;
    const u32 pairs[2] = {0x11, 0x22};
    auto r = f_002a7194(gaddr(engine.data()), 0xAAAA, 0xBBBB, 1, args({gaddr(pairs)}));
    EXPECT_EQ(hi32(r), gaddr(pairs) + 8);
    EXPECT_EQ(engine[audio::kEngineCommandUsed / 4], 20u);
    EXPECT_EQ(buffer[0], 0xEEEEEEEEu);
    EXPECT_EQ(std::vector<u32>(buffer.begin() + 1, buffer.begin() + 5),
              (std::vector<u32>{0xAAAA, 0xBBBB, 0x11, 0x22}));
    // With no pairs only the two leading words are appended, so the mark goes from 20 to 28. The
    // high half then holds the first of those words instead of an advanced pair pointer.
    r = f_002a7194(gaddr(engine.data()), 0xCCCC, 0xDDDD, 0, args({gaddr(pairs)}));
    EXPECT_EQ(hi32(r), 0xCCCCu);
    EXPECT_EQ(engine[audio::kEngineCommandUsed / 4], 28u);
    EXPECT_EQ(buffer[5], 0xCCCCu);
    EXPECT_EQ(buffer[6], 0xDDDDu);
    EXPECT_EQ(buffer[7], 0xEEEEEEEEu);
}

TEST_F(AudioHelpers, SamplesLeftInAQueuedPacket) {
    std::vector<u8> inst(64 + 3 * 32, 0);
    const u32 base = gaddr(inst.data());
    store32(base + audio::kCodecQueueOffset, 64);
    store32(base + audio::kCodecPlayPosition, 30);
    inst[audio::kCodecCurrentPacket] = 1;
    auto packet = [&](u32 i) -> audio::CodecPacket& { return ref<audio::CodecPacket>(base + 64 + 32 * i); };
    packet(0) = {{}, 10, 100, {}};
    packet(1) = {{}, 10, 100, {}};
    packet(2) = {{}, 10, 0, {}};
    // The current packet counts from the play position, 100 - 30 = 70, while another counts from
    // its own start, 100 - 10 = 90. A zero end answers 0 rather than wrapping below zero.
    const struct { u32 index, left; } table[] = {{0, 90}, {1, 70}, {2, 0}};
    for (const auto& row : table)
        EXPECT_EQ(lo32(f_002a71e4(base, row.index, 0, 0, sp())), row.left) << row.index;
    store32(base + audio::kCodecPlayPosition, 101);  // unsigned subtraction
    EXPECT_EQ(lo32(f_002a71e4(base, 1, 0, 0, sp())), 0xFFFFFFFFu);
}

TEST_F(AudioHelpers, ByteReversingCopies) {
    const u8 src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        u32 width;
        std::vector<u8> expected;
    } table[] = {
        {1, {1, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {2, {2, 1, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {3, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {4, {4, 3, 2, 1, 0xAA, 0xAA, 0xAA, 0xAA}},
        {8, {8, 7, 6, 5, 4, 3, 2, 1}},
        {16, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
    };
    // Widths 3 and 16 must copy nothing at all, and the 0xAA fill shows that no byte beyond the
    // width is touched.
    for (const auto& row : table) {
        std::vector<u8> dst(8, 0xAA);
        f_002a7268(gaddr(dst.data()), gaddr(src), row.width, 0, sp());
        EXPECT_EQ(dst, row.expected) << row.width;
    }
}

TEST_F(AudioHelpers, AllpassStepFollowsTheLatticeRecurrence) {
    // Eleven is not a multiple of four, so a four-lane loop must also handle a remainder of three.
    const u32 n = 11;
    const auto x = noise(n, 1), s = noise(n, 2);
    const float a = 0.37f, b = -1.25f;
    for (u32 accumulate : {0u, 1u}) {
        std::vector<float> v(n + 1, 9.0f), y(n + 1, 0.5f);
        f_002ab944(n, fb(a), fb(b), gaddr(x.data()),
                   args({gaddr(s.data()), gaddr(v.data()), gaddr(y.data()), accumulate}));
        for (u32 i = 0; i < n; i++) {
            // Results are compared exactly, so the order of operations matters: the bias is added
            // after the subtraction, and the biased value feeds the output.
            const float vi = (x[i] - s[i] * a) + audio::kFilterBias;
            const float u = (a * vi + s[i]) * b;
            EXPECT_EQ(v[i], vi) << i;
            EXPECT_EQ(y[i], accumulate ? 0.5f + u : u) << i;
        }
        EXPECT_EQ(v[n], 9.0f);
        EXPECT_EQ(y[n], 0.5f);
    }
    // The count is signed: -3 must write nothing instead of being read as a huge unsigned length.
    for (s32 count : {0, -3}) {
        std::vector<float> v(4, 9.0f), y(4, 9.0f);
        f_002ab944(u32(count), fb(a), fb(b), gaddr(x.data()),
                   args({gaddr(s.data()), gaddr(v.data()), gaddr(y.data()), 0}));
        EXPECT_EQ(v, std::vector<float>(4, 9.0f));
        EXPECT_EQ(y, std::vector<float>(4, 9.0f));
    }
}

}  // namespace
