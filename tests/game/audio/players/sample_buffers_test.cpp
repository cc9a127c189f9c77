// Sample buffers: taking new content as a descriptor, refusing when not ready, free lists;
// node commands run through the engine's command loop: start/stop and the named-bus list.
#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Stands in for a buffer object in memory, reached by byte offset. It starts zeroed, so a field
// the test does not set reads as 0, and the 8-byte alignment covers word access at the offsets
// used here.
struct Buffer {
    alignas(8) uint8_t bytes[128] = {};
    u32 a() { return gaddr(bytes); }
    void word(u32 off, u32 v) { store32(a() + off, v); }
};

struct Desc {
    u32 w[7];
    // The fill pattern separates a word the call wrote as 0 from one it never touched.
    Desc() { std::fill(w, w + 7, 0xEEEEEEEEu); }
    u32 a() { return gaddr(w); }
};

TEST(SampleBuffers, BufferATakeHandsOutNewContentOnce) {
    ensure_environment();
    Buffer b;
    u32 bound[4] = {};
    // Word 60 and byte 108 must both be nonzero for the take to succeed; with either at zero it
    // answers 2.
    b.word(60, gaddr(bound));
    ref<u8>(b.a() + 108) = 1;
    ref<u8>(b.a() + 118) = 1;
    ref<u8>(b.a() + 117) = 1;
    b.word(28, 100);
    // The size handed out is the sum of words 28 and 92: 100 + 20 = 120.
    b.word(92, 20);
    b.word(96, 3);
    b.word(100, 4);
    b.word(104, 5);
    b.word(112, 6);
    b.word(80, 77);
    Desc d;
    EXPECT_EQ(lo32(f_002b2a68(b.a(), d.a(), 0, 0, sp())), 0u);
    EXPECT_EQ(d.w[0], b.a() + 16);
    EXPECT_EQ(d.w[1], 120u);
    EXPECT_EQ(d.w[2], 3u);
    EXPECT_EQ(d.w[3], 77u);
    EXPECT_EQ(d.w[4], 4u);
    EXPECT_EQ(d.w[5], 5u);
    EXPECT_EQ(d.w[6], 6u);
    // Taking clears both flag bytes, which is why a second take reports no content.
    EXPECT_EQ(ref<u8>(b.a() + 118), 0);
    EXPECT_EQ(ref<u8>(b.a() + 117), 0);

    // The second take finds nothing new but still reports word 80.
    b.word(80, 78);
    Desc d2;
    EXPECT_EQ(lo32(f_002b2a68(b.a(), d2.a(), 0, 0, sp())), 0u);
    EXPECT_EQ(d2.w[0], 0u);
    EXPECT_EQ(d2.w[1], 0u);
    EXPECT_EQ(d2.w[3], 78u);
    EXPECT_EQ(d2.w[6], 0u);
}

TEST(SampleBuffers, TakeRefusesUnreadyBuffers) {
    ensure_environment();
    u32 bound[4] = {};
    // Each case leaves exactly one of the two preconditions unmet, so neither check can hide the
    // loss of the other.
    struct Case {
        u32 bound;
        u8 ready;
    } cases[] = {{0, 1}, {gaddr(bound), 0}};
    for (const auto& c : cases) {
        Buffer b;
        b.word(60, c.bound);
        ref<u8>(b.a() + 108) = c.ready;
        ref<u8>(b.a() + 118) = 1;
        ref<u8>(b.a() + 117) = 1;
        Desc d;
        EXPECT_EQ(lo32(f_002b2a68(b.a(), d.a(), 0, 0, sp())), 2u);
        // A refused take writes nothing to the descriptor and keeps the flags set, so the pending
        // content is still there for a later take.
        EXPECT_EQ(d.w[0], 0xEEEEEEEEu);
        EXPECT_EQ(d.w[3], 0xEEEEEEEEu);
        EXPECT_EQ(ref<u8>(b.a() + 118), 1);
        EXPECT_EQ(ref<u8>(b.a() + 117), 1);
    }
    // Buffer B without a handle.
    Buffer b;
    b.word(52, 0xFFFFFFFFu);
    ref<u8>(b.a() + 90) = 1;
    ref<u8>(b.a() + 89) = 1;
    Desc d;
    EXPECT_EQ(lo32(f_002b2b58(b.a(), d.a(), 0, 0, sp())), 2u);
    EXPECT_EQ(d.w[0], 0xEEEEEEEEu);
    EXPECT_EQ(ref<u8>(b.a() + 90), 1);
    EXPECT_EQ(ref<u8>(b.a() + 89), 1);
}

TEST(SampleBuffers, BufferBTakeUsesItsOwnWords) {
    ensure_environment();
    Buffer b;
    // Zero counts as a valid handle here; the value that means none is 0xFFFFFFFF, unlike word 60
    // of the other buffer, where zero means unbound.
    b.word(52, 0);
    b.word(32, 1000);
    b.word(68, 24);
    b.word(72, 7);
    b.word(76, 8);
    b.word(80, 9);
    b.word(84, 10);
    b.word(56, 55);
    ref<u8>(b.a() + 90) = 1;
    ref<u8>(b.a() + 89) = 1;
    Desc d;
    EXPECT_EQ(lo32(f_002b2b58(b.a(), d.a(), 0, 0, sp())), 0u);
    // Size is word 32 plus word 68, 1000 + 24 = 1024, and the fourth word comes from word 56
    // instead of word 80.
    const u32 want[7] = {b.a() + 16, 1024, 7, 55, 8, 9, 10};
    for (int k = 0; k < 7; k++) EXPECT_EQ(d.w[k], want[k]) << "word " << 4 * k;
    EXPECT_EQ(ref<u8>(b.a() + 90), 0);
    EXPECT_EQ(ref<u8>(b.a() + 89), 0);
}

TEST(SampleBuffers, SmallMembers) {
    ensure_environment();
    Buffer b;
    b.word(80, 1000);
    b.word(104, 300);
    b.word(84, 200);
    // One 64-bit result carries two values: the low half matches 1000 + 300 - 200 = 1100, the high
    // half is word 80 unchanged.
    const uint64_t end = f_002b2450(b.a(), 0, 0, 0, sp());
    EXPECT_EQ(lo32(end), 1100u);
    EXPECT_EQ(hi32(end), 1000u);

    u32 listener_target[4] = {};
    // Word 60 is still zero from the buffer's construction, so an unchecked write would go to
    // address 8.
    f_002b2b20(b.a(), 0x1234, 0, 0, sp());  // nothing bound: nothing written
    b.word(60, gaddr(listener_target));
    f_002b2b20(b.a(), 0x1234, 0, 0, sp());
    EXPECT_EQ(listener_target[2], 0x1234u);

    f_002b2b30(b.a(), 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(b.a() + 116), 1);
    f_002b2c04(b.a(), 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(b.a() + 88), 1);

    // Starting at 9 makes both possible answers, 0 and 1, visible as writes.
    u8 flag = 9;
    u32 word = 9;
    EXPECT_EQ(lo32(f_002b2b3c(0, gaddr(&flag), 0, 0, sp())), 0u);
    EXPECT_EQ(flag, 0);
    flag = 9;
    EXPECT_EQ(lo32(f_002b2c28(0, gaddr(&flag), 0, 0, sp())), 0u);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(lo32(f_002b2c10(0x55, gaddr(&word), gaddr(&flag), 0, sp())), 0x55u);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(flag, 1);

    // The fourth argument replaces word 80, so this has to come after the check above that relies
    // on its value of 1000.
    EXPECT_EQ(lo32(f_002b1898(b.a(), 0, 0, 0xABCD, sp())), 0u);
    EXPECT_EQ(load32(b.a() + 80), 0xABCDu);
}

TEST(SampleBuffers, FreeListsPushAtTheHead) {
    ensure_environment();
    using Push = uint64_t (*)(u32, u32, u32, u32, u32);
    const std::pair<Push, u32> lists[] = {{f_002b2b48, 32u}, {f_002b2c34, 36u}};
    for (auto [push, head] : lists) {
        Buffer b;
        // The first word of a block is its link. The junk value shows that the push overwrites it:
        // block1 gets the empty head's 0, block2 gets block1's address.
        u32 block1[2] = {0xFFFF, 0}, block2[2] = {0xFFFF, 0};
        push(b.a(), gaddr(block1), 0, 0, sp());
        push(b.a(), gaddr(block2), 0, 0, sp());
        EXPECT_EQ(load32(b.a() + head), gaddr(block2));
        EXPECT_EQ(block2[0], gaddr(block1));
        EXPECT_EQ(block1[0], 0u);
    }
}

struct Target {
    alignas(8) uint8_t bytes[192] = {};
    u32 a() { return gaddr(bytes); }
};

TEST(SampleBuffers, StartAndStopCommandsRunInTheCommandLoop) {
    ensure_environment();
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    Target t;
    const double when = 12.5;
    const uint64_t bits = dbits(when);
    // A record starts with the address of its command function, then the target; the double
    // follows as two words, low half first.
    post(e, {img(0x002b1868), t.a(), lo32(bits), hi32(bits)});
    update(e);
    EXPECT_EQ(ref<u8>(t.a() + 76), 1);
    EXPECT_EQ(ref<double>(t.a() + 56), when);
    // Two records in one batch: the loop steps over each by its answered size.
    Target u;
    // If this 8-byte record answered a wrong size, the loop would miss the start of the next one
    // and u's flag would stay 0.
    post(e, {img(0x002b1884), t.a()});
    post(e, {img(0x002b1868), u.a(), lo32(bits), hi32(bits)});
    update(e);
    EXPECT_EQ(ref<u8>(t.a() + 76), 0);
    EXPECT_EQ(ref<u8>(u.a() + 76), 1);
}

TEST(SampleBuffers, NodesJoinTheNamedBusListThroughPostedCommands) {
    ensure_environment();
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    // The list head is a global that outlives this test, so it is saved here and put back at the
    // end. An ASSERT in between would return early and skip that.
    const u32 saved_head = g_named_bus_head;
    g_named_bus_head = 0;
    Target first, second;
    for (Target* t : {&first, &second}) {
        store32(t->a() + kInstEngine, e);
        // Junk in both link words proves that joining sets them, even to 0.
        store32(t->a() + 88, 0xDEAD);
        store32(t->a() + 92, 0xBEEF);
    }
    f_002b9678(e, 0, 0, 0, gsp());
    EXPECT_EQ(lo32(f_002b2074(first.a(), 0, 0, 0, sp())), first.a());
    f_002b9654(e, 0, 0, 0, gsp());
    EXPECT_EQ(g_named_bus_head, 0u);  // nothing happens before the update runs the command
    update(e);
    // The list links point at offset 88 inside a node, not at its start; word 88 is the next link
    // and word 92 the previous one.
    EXPECT_EQ(g_named_bus_head, first.a() + 88);
    EXPECT_EQ(load32(first.a() + 88), 0u);
    EXPECT_EQ(load32(first.a() + 92), 0u);
    EXPECT_EQ(ref<u8>(first.a() + 160), 1);

    f_002b9678(e, 0, 0, 0, gsp());
    f_002b2074(second.a(), 0, 0, 0, sp());
    // Pushing a node that is already the head would otherwise make its next link point at itself.
    f_002b2074(second.a(), 0, 0, 0, sp());  // a repeated request keeps the list a chain
    f_002b9654(e, 0, 0, 0, gsp());
    update(e);
    EXPECT_EQ(g_named_bus_head, second.a() + 88);
    EXPECT_EQ(load32(second.a() + 88), first.a() + 88);
    EXPECT_EQ(load32(second.a() + 92), 0u);
    EXPECT_EQ(load32(first.a() + 92), second.a() + 88);
    EXPECT_EQ(load32(first.a() + 88), 0u);
    g_named_bus_head = saved_head;
}

TEST(SampleBuffers, PostingIntoAFullCommandBufferIsRefused) {
    ensure_environment();
    CountingAllocator alloc;
    const u32 e = make_engine(alloc, 16);
    Target t;
    store32(t.a() + kInstEngine, e);
    store32(e + kEngineCommandUsed, 12);  // 4 bytes left: an 8-byte record does not fit
    f_002b2074(t.a(), 0, 0, 0, sp());
    EXPECT_EQ(load32(e + kEngineCommandUsed), 12u);
    // Now 8 + 8 = 16 fills the buffer exactly, which is accepted; the earlier 12 + 8 = 20 exceeded
    // it.
    store32(e + kEngineCommandUsed, 8);
    f_002b2074(t.a(), 0, 0, 0, sp());
    EXPECT_EQ(load32(e + kEngineCommandUsed), 16u);
    EXPECT_EQ(load32(load32(e + kEngineCommandBase) + 8), img(0x002b1bac));
    EXPECT_EQ(load32(load32(e + kEngineCommandBase) + 12), t.a());
    // Drops the posted record unrun, as it refers to a target that ends with this test.
    store32(e + kEngineCommandUsed, 0);
}

}  // namespace
