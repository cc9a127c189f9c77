// The engine's shared structures: callback lists (registration, service, self-removal,
// compaction, drain), the double-buffered slot's control word, channel-count conversion and the
// selection node, the block FIR against a direct convolution, and the registries.
#include <atomic>
#include <thread>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Drives the engine's shared structures through their guest entry points and checks the raw words
// they leave in memory. The fixture builds a fresh engine over a counting allocator, so tests can
// follow block allocation and release as well as list contents. Callback tests enroll
// registrations held by the fixture, service or compact the list, and then walk its nodes. The
// slot, channel and filter tests need only the environment and set up their own slots, records or
// contexts. Plain functions registered as stubs report back through globals, which a test must set
// before the engine calls them.
class Structures : public testing::Test {
protected:
    void SetUp() override { e = make_engine(alloc); }
    u32 list(u32 index) { return e + kEngCallbackLists + 32 * index; }
    // Each registration takes 32 bytes, eight words of regs. Nodes keep these addresses, so regs
    // must not be resized while anything is enrolled.
    u32 reg_at(u32 k) { return gaddr(regs.data()) + 32 * k; }
    // The index k doubles as the callback's user value, which lets g_called show who ran and in
    // what order. A result of 0 means success.
    u32 enroll(u32 k, u32 callback, u32 index = 1) {
        return lo32(f_002cd430(e + kEngCallbackLists, reg_at(k), callback, k, args({0x55, index, 7})));
    }
    CountingAllocator alloc;
    u32 e = 0;
    std::vector<u32> regs = std::vector<u32>(8 * 200, 0);
};

// The callback is a plain function without captures, so it shares its state with the test through
// these globals.
std::vector<u32> g_called;
u32 g_remove_self = ~0u;
uint64_t callback(u32 user, u32, u32, u32, u32) {
    g_called.push_back(user);
    const u32 e = g_audio_track_bridge.engine;
    if (user == g_remove_self) {
        // During service the engine exposes the running registration here. Its first word is the
        // node and byte 24 the list index; leaving both in the removal fields asks the service
        // loop to unlink it after the callback returns.
        const u32 reg = load32(e + kEngCallbackCurrent);
        store32(e + kEngRemovalList, ref<u8>(reg + 24));
        store32(e + kEngRemovalNode, load32(reg));
    }
    return ret(0);
}

// Registrations whose node lies in the list's given block.
u32 nodes_in_block(u32 block, const std::vector<u32>& regs) {
    u32 n = 0;
    for (u32 r : regs) {
        // A block has an 8-byte header, with the node count at +4, followed by 16-byte nodes. The
        // upper bound is exclusive so that an address just past the last node is not counted.
        const u32 node = load32(r);
        n += node >= block + 8 && node < block + 8 + 16 * load32(block + 4);
    }
    return n;
}

TEST_F(Structures, CallbackListsGrowServiceCompactAndDrain) {
    g_called.clear();
    const u32 cb = stub_of("test_engine_callback", callback);
    for (u32 k = 0; k < 74; k++) ASSERT_EQ(enroll(k, cb), 0u);
    EXPECT_EQ(load32(list(1) + 8), 1u);
    EXPECT_EQ(load32(list(1) + 28), 74u) << "the first registration allocates 74 nodes";
    EXPECT_EQ(lo32(f_002c8dc4(list(1), 0, 0, 0, gsp())), 0u) << "a single block is never freed";
    ASSERT_EQ(enroll(74, cb), 0u);
    EXPECT_EQ(load32(list(1) + 8), 2u) << "the 75th registration takes a second block";
    EXPECT_EQ(load32(list(1) + 24), 75u);
    EXPECT_EQ(ref<u8>(reg_at(3) + 24), 1u);
    EXPECT_EQ(load32(reg_at(3) + 12), 0x55u);
    EXPECT_EQ(ref<u8>(reg_at(3) + 25), 7u);
    // Service: every active registration once, newest first; a callback that asks for its own
    // removal leaves the list after it returns.
    g_remove_self = 10;
    // Registration 10 still appears among the 75 calls because its removal takes effect only after
    // its callback; the list count then falls to 74.
    f_002c9040(e + kEngCallbackLists, 1, 0, 0, gsp());
    EXPECT_EQ(g_called.size(), 75u);
    EXPECT_EQ(g_called.front(), 74u);
    EXPECT_EQ(load32(list(1) + 24), 74u);
    EXPECT_EQ(load32(e + kEngCallbackCurrent), 0u);
    g_called.clear();
    g_remove_self = ~0u;
    f_002c9040(e + kEngCallbackLists, 1, 0, 0, gsp());
    EXPECT_EQ(g_called.size(), 74u);
    EXPECT_EQ(std::count(g_called.begin(), g_called.end(), 10u), 0);
    // Half the registrations inactive; compaction moves every owner out of the oldest block.
    std::vector<u32> live_regs;
    for (u32 k = 0; k < 75; k++)
        if (k != 10) live_regs.push_back(reg_at(k));
    // Without number 10 there are 74 registrations, so switching off every second one leaves 37
    // active and 37 inactive.
    for (u32 k = 0; k < live_regs.size(); k += 2)
        callback_node_set_active(list(1), load32(live_regs[k]), false);
    // The block about to go must still hold live nodes, otherwise compaction could succeed without
    // moving anything.
    const u32 oldest = load32(list(1));
    ASSERT_GT(nodes_in_block(oldest, live_regs), 0u);
    const int blocks_live = alloc.live;
    EXPECT_EQ(lo32(f_002c8dc4(list(1), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(alloc.live, blocks_live - 1);
    EXPECT_EQ(load32(list(1) + 8), 1u);
    EXPECT_EQ(load32(list(1) + 24), 74u);
    u32 active = 0, inactive = 0;
    // Active nodes hang from +16 and inactive ones from +20. The flag at +12 must agree with the
    // chain a node is on, also after the node has been moved.
    for (u32 n = load32(list(1) + 16); n; n = load32(n)) {
        active++;
        EXPECT_EQ(ref<u8>(n + 12), 1u);
    }
    for (u32 n = load32(list(1) + 20); n; n = load32(n)) {
        inactive++;
        EXPECT_EQ(ref<u8>(n + 12), 0u);
    }
    EXPECT_EQ(active, 37u);
    EXPECT_EQ(inactive, 37u);
    // Moving a node has to update both directions; a stale first word in a registration would
    // point into the freed block.
    for (u32 r : live_regs) EXPECT_EQ(load32(load32(r) + 8), r) << "nodes and owners point at each other";
    // Drain: everything detached and free.
    f_002cb350(list(1), 0, 0, 0, gsp());
    EXPECT_EQ(load32(list(1) + 24), 0u);
    EXPECT_EQ(load32(list(1) + 16), 0u);
    EXPECT_EQ(load32(list(1) + 20), 0u);
    // The registrations belong to the test and outlive their nodes, so draining must clear each
    // one's node word.
    for (u32 r : live_regs) EXPECT_EQ(load32(r), 0u);
}

TEST(DoubleBufferSlot, AcquireReleasePublishFollowTheControlWord) {
    ensure_environment();
    alignas(16) u32 slot[8] = {};
    slot[4] = 0x1000, slot[5] = 0x2000;
    const u32 s = gaddr(slot);
    alignas(4) uint8_t view[12] = {};
    store16(gaddr(view) + 8, 255);
    // Acquiring adds one reader in the low bits and the barrier 0x10000000, so 0x24000000 becomes
    // 0x34000001.
    slot[6] = 0x20000000 | 0x04000000;  // marked, publication pending
    f_002c51dc(s, gaddr(view), 0, 0, gsp());
    EXPECT_EQ(slot[6], 0x34000001u) << "a reader entering a marked slot sets the barrier";
    EXPECT_EQ(load32(gaddr(view)), 0x1000u);
    EXPECT_EQ(lo32(f_002b3290(s, 0, 0, 0, gsp())), 0xFFFFFFFFu) << "readers present";
    // This leaves 0x04000001, pending with one reader. The release drops the reader, swaps the two
    // buffer pointers, clears pending and raises the sequence held from bit 16 upwards.
    slot[6] &= ~0x30000000u;        // mark and barrier cleared by their owner
    f_002b3328(s, 0, 0, 0, gsp());  // the last reader publishes
    EXPECT_EQ(slot[4], 0x2000u);
    EXPECT_EQ(slot[5], 0x1000u);
    EXPECT_EQ(slot[6], 0x00010000u) << "sequence 1, pending and writer bits clear";
    f_002c51dc(s, gaddr(view), 0, 0, gsp());
    EXPECT_EQ(load32(gaddr(view)), 0x2000u);
    EXPECT_EQ(load16(gaddr(view) + 8), 1u);
    f_002b3328(s, 0, 0, 0, gsp());
    // None of these words has a reader, so each refusal comes from the bits alone: writer set,
    // barrier set, or nothing pending. A refused attempt must leave the word as it was.
    for (u32 blocked : {0x80000000u | 0x04000000u, 0x10000000u | 0x04000000u, 0u}) {
        slot[6] = blocked;
        EXPECT_EQ(lo32(f_002b3290(s, 0, 0, 0, gsp())), 0xFFFFFFFFu);
        EXPECT_EQ(slot[6], blocked);
    }
    // The sequence is 1023 here, and its increment must not carry into the pending bit directly
    // above it.
    slot[6] = 0x03FF0000u | 0x04000000u;
    EXPECT_EQ(lo32(f_002b3290(s, 0, 0, 0, gsp())), 0u);
    EXPECT_EQ(slot[6], 0u) << "the sequence wraps at 1024";
}

TEST(DoubleBufferSlot, ReadersNeverSeeASwapInsideAHold) {
    ensure_environment();
    // The slot and buffers are static and shared by all the threads; each reader has its own view.
    alignas(16) static u32 slot[8];
    alignas(16) static u32 buffers[2][4];
    std::memset(slot, 0, sizeof slot);
    buffers[0][0] = 0, buffers[1][0] = 1;
    slot[4] = gaddr(buffers[0]), slot[5] = gaddr(buffers[1]);
    const u32 s = gaddr(slot);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, swaps{0}, readers_done{0};
    std::vector<std::function<void()>> fns;
    for (int r = 0; r < 2; r++)
        fns.push_back([&] {
            alignas(4) uint8_t view[12] = {};
            for (int k = 0; k < 3000 && !stop; k++) {
                f_002c51dc(s, gaddr(view), 0, 0, gsp());
                const u32 front = load32(gaddr(view));
                // Rereading the front pointer many times during one hold gives a wrong swap a
                // chance to show up. Any change before the release counts as torn.
                for (int spin = 0; spin < 20; spin++)
                    if (atomic_load32(s + 16) != front) torn++;
                f_002b3328(s, 0, 0, 0, gsp());
            }
            readers_done++;
        });
    fns.push_back([&] {
        // Attempts for as long as the readers hold and read, then until one swap went through (on
        // a loaded machine the readers may hold the slot through every early attempt). The count
        // of attempts follows the readers' work, not a number of yields, each of which may give
        // the processor away for a whole time slice on a busy machine.
        for (int k = 0; (readers_done < 2 || swaps == 0) && k < 10000000; k++) {
            u32 c = atomic_load32(s + 24);
            // Pending is set only if the word is still the one just loaded. A lost race is simply
            // dropped, since the next pass loads the word again.
            if (!(c & 0x04000000u))
                __atomic_compare_exchange_n(ptr<u32>(s + 24), &c, c | 0x04000000u, false, __ATOMIC_SEQ_CST,
                                            __ATOMIC_SEQ_CST);
            // Only swaps made by this call are counted. A swap published by a reader's release is
            // not, which is why the loop may have to go on after both readers have finished.
            if (lo32(f_002b3290(s, 0, 0, 0, gsp())) == 0) swaps++;
            std::this_thread::yield();
        }
        stop = true;
    });
    cvtest::run_bounded(fns);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(swaps.load(), 0);
}

// Channel conversion of a block whose channel k holds the constant k + 1.
std::vector<float> convert(u32 d, u32 s) {
    static float src[8][16], dst[8][16];
    u32 sp_[8], dp_[8];
    for (u32 k = 0; k < 8; k++) {
        // Distinct constants reveal which sources reached an output and with what gain, while -99
        // in the destination exposes a channel that was neither written nor cleared.
        for (float& v : src[k]) v = float(k + 1);
        for (float& v : dst[k]) v = -99.0f;
        sp_[k] = gaddr(src[k]);
        dp_[k] = gaddr(dst[k]);
    }
    f_002ba9c8(gaddr(dp_), gaddr(sp_), d, s, args({16}));
    std::vector<float> out;
    // The last of the 16 frames is sampled, so a conversion that stops early is noticed.
    for (u32 k = 0; k < d; k++) out.push_back(dst[k][15]);
    return out;
}

TEST(ChannelKernels, ConversionRoutesAndFallsBackToCopyAndClear) {
    ensure_environment();
    const float h = 0.70710678118654752f;
    // Two channels to one is an average: (1 + 2) / 2 = 1.5.
    EXPECT_EQ(convert(1, 2), (std::vector<float>{1.5f}));
    EXPECT_EQ(convert(2, 1), (std::vector<float>{1, 1}));
    // The sixth source, constant 6, appears in neither sum: this route drops it.
    EXPECT_EQ(convert(2, 6), (std::vector<float>{1 + 3 * h + 4 * h, 2 + 3 * h + 5 * h}));
    // Sources 6 and 7 are folded into outputs four and five at gain h, and the eighth source moves
    // to the sixth output.
    EXPECT_EQ(convert(6, 8), (std::vector<float>{1, 2, 3, 4 + 6 * h, 5 + 7 * h, 8}));
    EXPECT_EQ(convert(4, 2), (std::vector<float>{1, 2, 0, 0})) << "surrounds nobody feeds are cleared";
    EXPECT_EQ(convert(5, 3), (std::vector<float>{1, 2, 3, 0, 0}));
    // With no mixing route for this pair, the extra source is dropped and the first two are copied
    // unchanged.
    EXPECT_EQ(convert(2, 3), (std::vector<float>{1, 2}));
}

TEST(ChannelKernels, SelectionNodeMapsChannelsAndSilencesMissingOnes) {
    ensure_environment();
    alignas(128) static float planes[2][4 * 256];
    static ChannelRecord records[2];
    std::vector<uint8_t> ctx(31000);
    const u32 c = gaddr(ctx.data());
    for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 8, {}};
    // The integer division gives the first 256 samples the value 1 and the next 256 the value 2.
    for (int k = 0; k < 2 * 256; k++) planes[0][k] = float(1 + k / 256);
    store32(c + kCtxInput, gaddr(&records[0]));
    store32(c + kCtxOutput, gaddr(&records[1]));
    store32(c + kCtxFrames, 256);
    ref<u8>(c + kCtxChannels) = 2;
    alignas(16) uint8_t inst[128] = {};
    ref<u8>(gaddr(inst) + kInstChannels) = 3;
    store16(gaddr(inst) + 52, 100);
    // The map sits at the offset stored at +52, one byte per output: output 0 takes input 1,
    // output 1 takes input 0, and output 2 asks for input 5, which a two-channel context lacks, so
    // it must be silent.
    inst[100] = 1, inst[101] = 0, inst[102] = 5;
    f_002b702c(gaddr(inst), c, 0, 0, gsp());
    // The result is handed on by making the former output record the context's input, so the next
    // node reads it from the usual place.
    EXPECT_EQ(load32(c + kCtxInput), gaddr(&records[1]));
    EXPECT_EQ(ref<u8>(c + kCtxChannels), 3u);
    EXPECT_EQ(planes[1][10], 2.0f);
    EXPECT_EQ(planes[1][256 + 10], 1.0f);
    EXPECT_EQ(planes[1][512 + 10], 0.0f);
}

TEST(ChannelKernels, BlockFirMatchesADirectConvolutionAcrossBlocks) {
    ensure_environment();
    alignas(128) static float planes[2][256];
    static ChannelRecord records[2];
    std::vector<uint8_t> ctx(31000);
    const u32 c = gaddr(ctx.data());
    alignas(8) static uint8_t record[8 + 256];
    // The 256 bytes after the header hold 64 floats of history. Zeroing them makes samples before
    // the first block count as silence, matching the reference's j <= n limit.
    std::memset(record, 0, sizeof record);
    store16(gaddr(record), 8);
    store16(gaddr(record) + 2, 256);
    store16(gaddr(record) + 4, 64);
    record[6] = 1;
    float taps[33];
    for (int k = 0; k < 33; k++) taps[k] = 0.01f * float(k + 1);
    const auto x = noise(512, 31);
    std::vector<float> got;
    for (int b = 0; b < 2; b++) {
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 8, {}};
        // Both pointers are set again for every block because the result is read back through the
        // context's input pointer, which the call may have redirected.
        store32(c + kCtxInput, gaddr(&records[0]));
        store32(c + kCtxOutput, gaddr(&records[1]));
        std::copy(x.begin() + 256 * b, x.begin() + 256 * (b + 1), planes[0]);
        f_002b6c7c(gaddr(record), c, gaddr(taps), 0, gsp());
        const float* p = ptr<float>(channel_of(load32(c + kCtxInput), 0));
        got.insert(got.end(), p, p + 256);
    }
    for (size_t n = 0; n < x.size(); n++) {
        double want = 0;
        // The 33 stored taps are one half of a symmetric 65-tap filter, centre included: j = 40
        // uses taps[24]. Sample 256 reaches back to x[192], so the second block is right only if
        // history was carried over.
        for (int j = 0; j <= 64 && j <= int(n); j++) want += double(taps[j <= 32 ? j : 64 - j]) * x[n - j];
        ASSERT_NEAR(got[n], want, 1e-5) << "sample " << n;
    }
}

TEST_F(Structures, PluginRegistryLinksADescriptorOnce) {
    f_002ce930(e, 0, 0, 0, gsp());
    const u32 reg = load32(e + kEngPluginRegistry);
    ASSERT_NE(reg, 0u);
    u32 first[16] = {}, second[16] = {};
    // Both descriptors share the id 77, so the third registration must return the first one:
    // matching goes by id, not by address.
    first[kTypeId / 4] = second[kTypeId / 4] = 77;
    ptr<u8>(gaddr(first))[kTypePrepared] = 1;  // parameter records already prepared
    EXPECT_EQ(lo32(f_002dc1f8(reg, gaddr(first), 0, 0, gsp())), gaddr(first));
    EXPECT_EQ(lo32(f_002dc1f8(reg, gaddr(first), 0, 0, gsp())), gaddr(first));
    EXPECT_EQ(lo32(f_002dc1f8(reg, gaddr(second), 0, 0, gsp())), gaddr(first));
    EXPECT_EQ(load32(reg + 8), 1u);
    // A duplicate is turned away before its parameter records are prepared, so its flag stays 0.
    EXPECT_EQ(ptr<u8>(gaddr(second))[kTypePrepared], 0u);
}

u32 g_state_size = 0;
// The callback reports alignment through the pointer and size through its return value; the test
// varies the size with g_state_size.
uint64_t decoder_size(u32, u32 align, u32, u32, u32) {
    store32(align, 8);
    return ret(g_state_size);
}
uint64_t decoder_init(u32, u32, u32, u32, u32) { return ret(1); }

TEST_F(Structures, DecoderInstancesSizeTheirBlockAndBuffer) {
    const u32 reg = lo32(f_002c45f4(e, 0, 0, 0, gsp()));
    ASSERT_NE(reg, 0u);
    u32 type[8] = {};
    type[0] = stub_of("test_decoder_size", decoder_size);
    type[1] = stub_of("test_decoder_init", decoder_init);
    type[5] = 9;
    g_state_size = 0;
    const int calls = alloc.calls;
    const u32 plain = lo32(f_002c464c(reg, gaddr(type), 1, 0, args({e})));
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(load32(plain + 36), 56u);
    // With no state and no buffered frames, one allocation is enough.
    EXPECT_EQ(alloc.calls, calls + 1);
    store16(gaddr(type) + 24, 10);
    g_state_size = 100;
    const u32 buffered = lo32(f_002c464c(reg, gaddr(type), 2, 3, args({e})));
    ASSERT_NE(buffered, 0u);
    const u32 desc = buffered + load16(buffered + 44);
    EXPECT_EQ(load16(desc + 14), 16u) << "frames rounded up to 8";
    // The 100-byte state size is rounded up to the reported alignment of 8, giving 104.
    EXPECT_EQ(load32(buffered + 40), 104u);
    EXPECT_EQ(ref<u8>(buffered + 54), 3u);
    EXPECT_EQ(load32(buffered + 28), 9u);
    const int live = alloc.live;
    // Destroying the buffered instance must return two allocations, its own block and the separate
    // sample buffer.
    f_002c2508(buffered, 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, live - 2);
}

}  // namespace
