// Sound objects: the factory's choice, constructor fields and slot holds, release with its
// listeners, the resident packet reader over skip, data, header and end packets (frame marks,
// restarts, malformed lengths), and the hand-off of stream data through format probes.
#include "../audio_test_util.h"

using namespace audiotest;

namespace {

struct Description {
    u32 w[11] = {};
    u8 own_file = 0, own_name = 0;
    u8 pad[2] = {};
    u32 addr() { return gaddr(this); }
};
static_assert(offsetof(Description, own_file) == 44);

struct Slot {
    u32 w[16] = {};
    s32 holders() const { return s32(w[7]); }
    u32 addr() { return gaddr(this); }
};

// An Allocator with plain allocation (slot 2) and free (slot 4) that counts what it frees.
struct PlainAllocator {
    u32 vtable = 0;
    std::vector<u32> frees;
    static uint64_t allocate(u32, u32 size, u32, u32, u32) {
        return ret(gaddr(std::malloc(size ? size : 1)));
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        ptr<PlainAllocator>(self)->frees.push_back(block);
        std::free(ptr<void>(block));
        return ret(0);
    }
    PlainAllocator() {
        static u32 table[5];
        table[0] = table[1] = table[2] = table[3] = stub_of("test_sound_alloc", allocate);
        table[4] = stub_of("test_sound_free", release);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

struct Engine {
    u32 w[8] = {};
    PlainAllocator alloc;
    Engine() { w[7] = alloc.addr(); }
    u32 addr() { return gaddr(w); }
};

std::vector<u8> packet(char tag, u32 length, u32 frames = 0) {
    std::vector<u8> p(length < 4 ? 4 : length, 0x5A);
    p[0] = u8(tag);
    p[1] = u8(length >> 16), p[2] = u8(length >> 8), p[3] = u8(length);
    if (tag == 'D' && length >= 8)
        p[4] = u8(frames >> 24), p[5] = u8(frames >> 16), p[6] = u8(frames >> 8), p[7] = u8(frames);
    return p;
}

TEST(SoundObjects, FactoryConstructorsAndRelease) {
    ensure_environment();
    static std::vector<u32> called;
    Engine engine;
    alignas(8) u8 memory[128];
    Description d;
    // Neither resident data nor a file name: nothing.
    EXPECT_EQ(lo32(f_002c617c(d.addr(), engine.addr(), 0, gaddr(memory), sp())), 0u);
    d.w[8] = gaddr("");
    EXPECT_EQ(lo32(f_002c617c(d.addr(), engine.addr(), 0, gaddr(memory), sp())), 0u);
    // A streamed sound with its own copies of the names.
    Slot second;
    d.w[8] = gaddr("music/theme.snd");
    d.w[9] = gaddr("theme");
    d.w[6] = second.addr();
    d.w[10] = 0x1234;
    d.own_file = d.own_name = 1;
    ASSERT_EQ(lo32(f_002c617c(d.addr(), engine.addr(), 0, gaddr(memory), sp())), gaddr(memory));
    EXPECT_STREQ(ptr<char>(load32(gaddr(memory) + 48)), "music/theme.snd");
    EXPECT_NE(load32(gaddr(memory) + 48), d.w[8]);
    EXPECT_STREQ(ptr<char>(load32(gaddr(memory) + 44)), "theme");
    EXPECT_EQ(load32(gaddr(memory) + 76), 0x1234u);
    EXPECT_EQ(s32(load32(gaddr(memory) + 84)), -1);
    EXPECT_EQ(second.holders(), 1);
    f_002b3500(gaddr(memory), 0, 0, 0, sp());
    EXPECT_EQ(second.holders(), 0);
    // A resident sound: both slots held; release calls the listeners, frees the name copy and
    // runs the destructor, which gives the holds back.
    Slot data;
    d.w[4] = data.addr();
    d.w[5] = 40;
    ASSERT_EQ(lo32(f_002c617c(d.addr(), engine.addr(), 0, gaddr(memory), sp())), gaddr(memory));
    const u32 s = gaddr(memory);
    EXPECT_EQ(load32(s + 28), 40u);
    EXPECT_EQ(ref<u8>(s + 89), 1);
    EXPECT_EQ(s32(load32(s + 60)), -1);
    EXPECT_EQ(data.holders(), 1);
    EXPECT_EQ(second.holders(), 1);
    EXPECT_EQ(load16(s + 4 + 8), 255);
    called.clear();
    auto listener = [](u32 node, u32 a, u32, u32, u32) -> uint64_t {
        called.push_back(node);
        called.push_back(a);
        EXPECT_EQ(load32(node), 0u);
        return ret(0);
    };
    u32 nodes[2][2] = {{0, stub_of("test_sound_listener", listener)},
                       {0, stub_of("test_sound_listener", listener)}};
    nodes[0][0] = gaddr(nodes[1]);
    store32(s + 36, gaddr(nodes[0]));
    const size_t frees = engine.alloc.frees.size();
    f_002c5f80(s, 77, 0, 0, sp());
    EXPECT_EQ(called, (std::vector<u32>{gaddr(nodes[0]), 77, gaddr(nodes[1]), 77}));
    EXPECT_EQ(load32(s + 36), 0u);
    EXPECT_EQ(load32(s + 48), 0u);
    EXPECT_EQ(engine.alloc.frees.size(), frees + 1);
    EXPECT_EQ(data.holders(), 0);
    EXPECT_EQ(second.holders(), 0);
}

struct Resident {
    Engine engine;  // constructed after the environment: the tests call ensure_environment first
    Slot dummy;
    Description d;
    alignas(8) u8 memory[128];
    std::vector<u8> block;
    u32 s = 0;
    explicit Resident(const std::vector<std::vector<u8>>& packets) {
        block.assign(16, 0);
        for (const auto& p : packets) block.insert(block.end(), p.begin(), p.end());
        d.w[4] = dummy.addr();
        d.w[5] = 16;
        s = lo32(f_002c617c(d.addr(), engine.addr(), 0, gaddr(memory), sp()));
        // The data view's slot is set up by the caller's own bracket here: no slot, a front.
        store32(s + 4, gaddr(block.data()));
        store32(s + 8, 0);
        ref<u8>(s + 89) = 0;
    }
    ~Resident() { f_002b34b4(s, 0, 0, 0, sp()); }
    u32 read(u32* rec) { return lo32(f_002e454c(s, gaddr(rec), 0, 0, sp())); }
};

TEST(SoundObjects, ResidentPacketReader) {
    ensure_environment();
    Resident r({packet('U', 6), packet('U', 4), packet('D', 20, 1000), packet('D', 12, 500), packet('Q', 8),
                packet('E', 4)});
    u32 rec[5] = {};
    store32(r.s + 60, 1500);  // finished once 1500 frames are delivered
    store32(r.s + 64, 10);
    EXPECT_EQ(r.read(rec), 0u);  // both skip packets passed over in one call
    EXPECT_EQ(rec[1], r.s + 4);
    EXPECT_EQ(rec[2], 16u + 10 + 8);
    EXPECT_EQ(rec[3], 12u);
    EXPECT_EQ(rec[4], 1000u);
    EXPECT_EQ(r.read(rec), 0u);
    EXPECT_EQ(rec[4], 500u);
    EXPECT_EQ(ref<u8>(r.s + 89), 1);  // exactly at the frame mark
    EXPECT_EQ(r.read(rec), 2u);
    // Past the mark the sound goes on; an unknown tag changes nothing; the end packet restarts.
    ref<u8>(r.s + 89) = 0;
    store32(r.s + 52, 10);
    store32(r.s + 56, 0);
    store32(r.s + 60, 900);
    EXPECT_EQ(r.read(rec), 0u);
    EXPECT_EQ(ref<u8>(r.s + 89), 0);
    EXPECT_EQ(r.read(rec), 0u);
    EXPECT_EQ(r.read(rec), 1u);
    EXPECT_EQ(r.read(rec), 1u);
    store32(r.s + 52, load32(r.s + 52) + 8);  // step over the unknown packet
    EXPECT_EQ(r.read(rec), 2u);
    EXPECT_EQ(load32(r.s + 56), 900u);
    EXPECT_EQ(load32(r.s + 52), 10u);
    EXPECT_EQ(ref<u8>(r.s + 89), 1);
    // With the no-restart byte the end packet finishes at position -1.
    ref<u8>(r.s + 89) = 0;
    ref<u8>(r.s + 88) = 1;
    store32(r.s + 52, 10 + 20 + 12 + 8);
    EXPECT_EQ(r.read(rec), 2u);
    EXPECT_EQ(s32(load32(r.s + 52)), -1);
}

TEST(SoundObjects, HeaderPacketsAndMalformedLengths) {
    ensure_environment();
    Resident r({packet('H', 12), packet('D', 3), packet('U', 0)});
    u32 rec[5] = {};
    store32(r.s + 56, 77);
    EXPECT_EQ(r.read(rec), 2u);  // a header packet resets the count
    EXPECT_EQ(load32(r.s + 56), 0u);
    EXPECT_EQ(load32(r.s + 52), 12u);
    // A data packet shorter than its header ends the sound instead of reading a frame count.
    EXPECT_EQ(r.read(rec), 2u);
    EXPECT_EQ(ref<u8>(r.s + 89), 1);
    EXPECT_EQ(s32(load32(r.s + 52)), -1);
    // A skip packet of length 0 would never be stepped over: it ends the sound too.
    ref<u8>(r.s + 89) = 0;
    store32(r.s + 52, 12 + 4);
    EXPECT_EQ(r.read(rec), 2u);
    EXPECT_EQ(ref<u8>(r.s + 89), 1);
}

// Probes and consumers of the hand-off tests.
u32 g_accept_from = 0;  // probes accept data starting with this byte
u32 g_consume = 0;      // the consumer takes this many bytes
uint64_t probe(u32 data, u32, u32, u32, u32) { return ret(ref<u8>(data) == g_accept_from ? 0 : 1); }
uint64_t consumer(u32 user, u32, u32 count, u32 context, u32 sp) {
    EXPECT_EQ(user, 0xAAu);
    EXPECT_EQ(context, 0xCCu);
    store32(stack_arg(sp, 0), std::min(g_consume, count));
    return ret(0);
}

TEST(SoundObjects, HandOffThroughProbes) {
    ensure_environment();
    u32 node[3] = {0, stub_of("test_handoff_probe", probe), stub_of("test_handoff_consumer", consumer)};
    u32 list[3] = {0, gaddr(node), 100};  // first node, minimum byte count
    u32 rec[17] = {};
    rec[5] = gaddr(list);
    rec[6] = 0xAA;
    rec[16] = 0xCC;
    std::vector<u8> data(300, 7);
    u32 consumed = 99;
    auto step = [&](u32 n) {
        return lo32(
            f_002b3398(gaddr(data.data()), n, 0, gaddr(rec), StackArgs(sp(), {0, 0, gaddr(&consumed)}).sp));
    };
    g_accept_from = 1;
    EXPECT_EQ(step(50), 0u);  // no probe accepts and fewer bytes than the minimum
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(step(150), 2u);  // at least the minimum: everything consumed, the stream ends
    EXPECT_EQ(consumed, 150u);
    g_accept_from = 7;
    g_consume = 40;
    EXPECT_EQ(step(100), 0u);
    EXPECT_EQ(consumed, 40u);
    EXPECT_EQ(rec[8], gaddr(node));
    EXPECT_EQ(rec[2], node[2]);
    // Limited: the count is clamped to the bytes still accepted, which end the stream.
    ref<u8>(gaddr(rec) + 52) = 1;
    rec[14] = 60;
    g_consume = 100;
    EXPECT_EQ(step(100), 2u);
    EXPECT_EQ(consumed, 60u);
    EXPECT_EQ(rec[14], 0u);
}

}  // namespace
