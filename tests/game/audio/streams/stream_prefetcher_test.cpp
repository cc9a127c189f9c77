// The stream prefetcher over the audio file layer: streams delivered to a reader in order with
// no gap or repeat under a slow backend (cut by a parse callback, or whole at the end of the
// data), the alignment skip, queueing again from the same file, handle generations and stale
// handles, closing and cancelling, a parse callback that never cuts, and the packet source
// that reads container packets from the prefetcher.
#include "../audio_files_test_util.h"

using namespace fstest;
using namespace audiostream;

namespace {

constexpr u32 kRecords = PrefetchRig::kRecords;

// Cuts blocks of `g_cut_size` bytes while that many are unparsed; 0 never cuts.
std::atomic<s32> g_cut_size{1000};
uint64_t fixed_cutter(u32, u32 unparsed, u32, u32, u32 sp) {
    const s32 k = g_cut_size.load();
    if (k <= 0 || s32(unparsed) < k) return ret(0);
    ref<s32>(stack_arg(sp, 2)) = k;
    return ret(1);
}

std::atomic<int> g_hook_sleep_us{0};
uint64_t slow_hook(u32, u32, u32, u32, u32) {
    if (int us = g_hook_sleep_us.load()) std::this_thread::sleep_for(std::chrono::microseconds(us));
    return ret(1);
}

struct Fixture : PrefetchRig {
    Fixture(u32 buffer_size, s32 chunk, bool with_filter)
        : PrefetchRig(buffer_size, s32(buffer_size / 4), chunk, "fstest_fixed_cutter", fixed_cutter,
                      with_filter) {
        g_read_hook = stub_of("fstest_slow_hook", slow_hook);
    }
    ~Fixture() {
        settle();
        g_read_hook = 0;
    }

    u32 open_at(const std::string& name, u64 offset) {
        return lo32(f_00303264(rd(), gaddr(name.c_str()), lo32(offset), hi32(offset),
                               StackArgs(gsp(), {0, 0, 0}).sp));
    }
    u32 again_at(u64 offset) {
        return lo32(f_00303298(rd(), 0, lo32(offset), hi32(offset), StackArgs(gsp(), {0, 0, 0}).sp));
    }
    s32 state_of(u32 handle) { return s32(lo32(f_00302cf0(rd(), handle, 0, 0, gsp()))); }
    s32 buffered(u32 handle) { return s32(lo32(f_00302ca4(rd(), handle, 0, 0, gsp()))); }

    // Takes and releases blocks until the request's data is over; returns the bytes in order.
    std::vector<u8> drain(u32 handle, std::vector<u32>* sizes = nullptr) {
        std::vector<u8> got;
        for (int idle = 0; idle < 20000;) {
            const u32 view = lo32(f_00301c40(rd(), 0, 0, 0, gsp()));
            if (!view) {
                const s32 st = state_of(handle);
                if ((st == kFinished || st == kCancelledReq || st == kFree) && buffered(handle) == 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                idle++;
                continue;
            }
            const auto& b = ref<Block>(view - kBlockView);
            EXPECT_EQ(b.handle, handle);
            EXPECT_EQ(b.state, 1);
            const u8* data = ptr<u8>(b.data);
            got.insert(got.end(), data, data + b.size);
            if (sizes) sizes->push_back(u32(b.size));
            f_00302bf8(rd(), view, 0, 0, gsp());
        }
        return got;
    }
};

TEST(StreamPrefetcher, DeliversStreamsInOrderUnderASlowBackend) {
    const auto bytes = pattern_bytes(150000, 11);
    struct Case {
        u64 offset;
        int sleep_us;
        bool filter;
    } cases[] = {{0, 300, true}, {6, 0, true}, {3, 300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " filter " << c.filter);
        Fixture f(c.filter ? 16384 : 160000, 4096, c.filter);
        f.layer.put("stream.bin", bytes);
        g_cut_size = 1000;
        g_hook_sleep_us = c.sleep_us;
        const std::string name = f.layer.path("stream.bin");
        const u32 handle = f.open_at(name, c.offset);
        ASSERT_NE(handle, 0u);
        std::vector<u32> sizes;
        const auto got = f.drain(handle, &sizes);
        ASSERT_EQ(got.size(), bytes.size() - c.offset);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + long(c.offset)));
        EXPECT_EQ(f.state_of(handle), kFinished);
        EXPECT_EQ(f.p.buffered, 0);
        if (!c.filter) EXPECT_EQ(sizes.size(), 1u);  // the whole data at its end
        if (c.filter) EXPECT_GT(sizes.size(), 100u);
        // The next part of the same file, queued from the current source.
        const u32 next = f.again_at(140000);
        ASSERT_NE(next, 0u);
        const auto tail = f.drain(next);
        ASSERT_EQ(tail.size(), bytes.size() - 140000);
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.begin() + 140000));
        g_hook_sleep_us = 0;
    }
}

TEST(StreamPrefetcher, HandlesGenerationsAndStaleness) {
    Fixture f(8192, 1024, true);
    f.p.state = kBusy;  // nothing is read: requests stay queued
    g_generation = 0xFFFFFF00u;
    const u32 first = f.open_at("a", 0);
    EXPECT_EQ(first & ~0xFFu, 0x100u);  // the generation after -256 is 256, never 0
    EXPECT_EQ(first & 0xFF, 0u);
    EXPECT_EQ(f.state_of(first), kQueued);
    const u32 second = f.open_at("b", 0);
    EXPECT_EQ(second, 0x200u | 1);
    // Closing a queued request frees its record at once; the reused record has a new handle.
    f_00302d30(f.rd(), first, 0, 0, gsp());
    EXPECT_EQ(f.state_of(first), kFree);
    const u32 third = f.open_at("c", 0);
    EXPECT_EQ(third & 0xFF, 0u);
    EXPECT_NE(third, first);
    EXPECT_EQ(f.state_of(first), kFree);
    EXPECT_EQ(f.buffered(first), 0);
    EXPECT_EQ(f.state_of(third), kQueued);
    // All records taken: no handle.
    for (u32 k = 0; k < kRecords - 2; k++) EXPECT_NE(f.open_at("x", 0), 0u);
    EXPECT_EQ(f.open_at("y", 0), 0u);
    // Cancel all with only queued requests frees them all.
    f.p.state = kIdle;
    f_00302f04(f.rd(), 0, 0, 0, gsp());
    EXPECT_EQ(f.state_of(second), kFree);
    EXPECT_EQ(f.state_of(third), kFree);
    EXPECT_EQ(f.p.oldest, 0u);
    EXPECT_EQ(f.p.newest, 0u);
    u32 free_count = 0;
    for (u32 r = f.p.free_records; r; r = ref<Request>(r).newer) free_count++;
    EXPECT_EQ(free_count, kRecords);
    EXPECT_EQ(f.p.state, kIdle);
}

TEST(StreamPrefetcher, CloseReleasesBlocksAndCancelAllFlushes) {
    const auto bytes = pattern_bytes(60000, 12);
    Fixture f(65536, 4096, true);
    f.layer.put("c.bin", bytes);
    g_cut_size = 500;
    const std::string name = f.layer.path("c.bin");
    const u32 handle = f.open_at(name, 0);
    ASSERT_NE(handle, 0u);
    // Wait until the whole file is cut (it fits the buffer).
    for (int i = 0; i < 10000 && f.state_of(handle) != kFinished; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(f.state_of(handle), kFinished);
    EXPECT_EQ(f.buffered(handle), 60000);
    EXPECT_EQ(f.reader.pending, 60000);
    // Take one block, then close: every block not taken is released on the request's behalf.
    const u32 view = lo32(f_00301c40(f.rd(), 0, 0, 0, gsp()));
    ASSERT_NE(view, 0u);
    f_00302d30(f.rd(), handle, 0, 0, gsp());
    EXPECT_EQ(f.state_of(handle), kCancelledReq);
    EXPECT_EQ(f.reader.pending, 0);
    EXPECT_EQ(f.reader.current, gaddr(f.p.blocks));
    EXPECT_EQ(f.p.buffered, 500);  // only the taken block is still counted
    EXPECT_EQ(f_00301c40(f.rd(), 0, 0, 0, gsp()), 0u);
    f_00302bf8(f.rd(), view, 0, 0, gsp());
    EXPECT_EQ(f.p.buffered, 0);
    // A second stream, then cancel all: no pending bytes, every block released.
    const u32 next = f.again_at(0);
    ASSERT_NE(next, 0u);
    for (int i = 0; i < 10000 && f.reader.pending == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    f_00302f04(f.rd(), 0, 0, 0, gsp());
    EXPECT_EQ(f.reader.pending, 0);
    EXPECT_EQ(f_00301c40(f.rd(), 0, 0, 0, gsp()), 0u);
    for (u32 b = f.p.blocks[0]; b != gaddr(f.p.blocks); b = ref<Block>(b).next)
        EXPECT_EQ(ref<Block>(b).state, 2);
}

TEST(StreamPrefetcher, AParseCallbackThatNeverCutsEndsTheRequest) {
    const auto bytes = pattern_bytes(100000, 13);
    Fixture f(16384, 4096, true);
    f.layer.put("n.bin", bytes);
    g_cut_size = 0;
    const std::string name = f.layer.path("n.bin");
    const u32 handle = f.open_at(name, 0);
    ASSERT_NE(handle, 0u);
    for (int i = 0; i < 10000 && (f.state_of(handle) != kFinished || f.p.state != kIdle); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(f.state_of(handle), kFinished);
    EXPECT_EQ(f.p.state, kIdle);  // not left waiting for room that never comes
    EXPECT_EQ(f.reader.pending, 0);
    // The prefetcher goes on with the next request.
    g_cut_size = 1000;
    const u32 next = f.again_at(99000);
    const auto tail = f.drain(next);
    ASSERT_EQ(tail.size(), 1000u);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.begin() + 99000));
}

// A request that starts past the end of its file, at an unaligned offset: the read from the
// aligned position returns fewer bytes than the skip in front of the wanted one. Nothing is
// delivered, no byte is parsed beyond the data, and the next request reads its stream whole.
TEST(StreamPrefetcher, AStartPastTheEndDeliversNothingAndSpoilsNoLaterStream) {
    const auto bytes = pattern_bytes(1002, 14);
    Fixture f(16384, 4096, true);
    f.layer.put("short.bin", bytes);
    g_cut_size = 100;
    const u32 past = f.open_at(f.layer.path("short.bin"), 1003);
    ASSERT_NE(past, 0u);
    EXPECT_TRUE(f.drain(past).empty());
    EXPECT_EQ(f.state_of(past), kFinished);
    EXPECT_EQ(f.p.file_position, 1003u) << "the bytes read in front of it do not move it";
    EXPECT_LE(f.p.parse_pos, f.p.data_end);
    g_cut_size = 1002;
    const auto whole = f.drain(f.again_at(0));
    EXPECT_EQ(whole, bytes);
}

int g_source_closed = 0;
uint64_t source_closed(u32, u32, u32, u32, u32) {
    g_source_closed++;
    return ret(0);
}

TEST(StreamPacketSource, DeliversDataPacketsInOrderAndCloses) {
    Fixture f(16384, 4096, true);
    f.p.default_callback = stub_of("fstest_container_packet_cutter", container_packet_cutter);
    // A container: header, data packets of varied sizes, a skip packet, a torn-off copy of a
    // packet's header, and the end packet.
    std::vector<u8> file;
    std::vector<std::vector<u8>> payloads;
    std::vector<u32> frames;
    auto add = [&](char tag, const std::vector<u8>& body, u32 count) {
        const u32 length = u32(body.size()) + (tag == 'D' ? 8 : 4);
        file.push_back(u8(tag));
        file.push_back(u8(length >> 16));
        file.push_back(u8(length >> 8));
        file.push_back(u8(length));
        if (tag == 'D')
            for (int k = 3; k >= 0; k--) file.push_back(u8(count >> (8 * k)));
        file.insert(file.end(), body.begin(), body.end());
    };
    add('H', std::vector<u8>(8, 1), 0);
    for (u32 k = 0; k < 40; k++) {
        payloads.push_back(pattern_bytes(100 + 37 * k, k));
        frames.push_back(640 + k);
        add('D', payloads.back(), frames.back());
        if (k == 20) add('U', std::vector<u8>(30, 2), 0);
    }
    add('E', {}, 0);
    f.layer.put("sound.pkt", file);

    u32 pool[16] = {};
    u32 stream_ref[8] = {};
    ref<u16>(gaddr(stream_ref) + 24) = 1;
    static u32 vtable[1];
    vtable[0] = stub_of("fstest_source_closed", source_closed);
    alignas(8) u8 source[128] = {};
    const u32 src = gaddr(source);
    store32(src, gaddr(vtable));
    store32(src + 52, gaddr(pool));
    store32(src + 56, f.rd());
    store32(src + 60, gaddr(stream_ref));
    store32(src + 84, u32(-1));
    const std::string name = f.layer.path("sound.pkt");
    store32(src + 64, f.open_at(name, 0));
    ASSERT_NE(load32(src + 64), 0u);
    ref<s8>(src + 108) = 1;
    ref<u8>(src + 109) = 1;

    size_t next = 0;
    for (int i = 0; i < 20000; i++) {
        u32 rec[5] = {};
        const u32 r = lo32(f_002cb6b8(src, gaddr(rec), 0, 0, gsp()));
        if (r == 2) break;
        if (r == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ASSERT_LT(next, payloads.size());
        EXPECT_EQ(rec[4], frames[next]);
        ASSERT_EQ(rec[3], payloads[next].size());
        EXPECT_TRUE(std::equal(payloads[next].begin(), payloads[next].end(), ptr<u8>(rec[2]))) << next;
        f_002b3c44(src, rec[0], 0, 0, gsp());
        next++;
    }
    EXPECT_EQ(next, payloads.size());
    EXPECT_EQ(ref<u8>(src + 117), 1);
    EXPECT_EQ(s32(load32(src + 80)), -1);  // the loop start value
    u32 buffered = 99;
    u8 ended = 0;
    f_002b359c(src, gaddr(&buffered), gaddr(&ended), 0, gsp());
    EXPECT_EQ(buffered, 0u);
    EXPECT_EQ(ended, 1);
    g_source_closed = 0;
    f_002c7074(src, 0, 0, 0, gsp());
    EXPECT_EQ(g_source_closed, 1);
    EXPECT_EQ(load32(src + 60), 0u);
    EXPECT_EQ(pool[13], 1u);  // the last user of the stream released it
    // Without a stream: nothing buffered, ended.
    f_002b359c(src, gaddr(&buffered), gaddr(&ended), 0, gsp());
    EXPECT_EQ(buffered, 0u);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(lo32(f_002cb6b8(src, gaddr(pool), 0, 0, gsp())), 2u);
}

std::vector<std::pair<u32, u32>> g_underruns;
uint64_t underrun(u32 reader, u32 user, u32, u32, u32) {
    g_underruns.push_back({reader, user});
    return ret(0);
}

TEST(StreamPrefetcher, UrgentFlagHysteresisAndTheUnderrunWarning) {
    Fixture f(16384, 4096, true);
    auto& p = f.p;
    // An active request with bytes in the buffer; the prefetcher is between operations.
    const u32 rec = gaddr(&f.records[0]);
    p.free_records = ref<Request>(rec).newer;
    f.records[0].state = kActive;
    f.records[0].callback = p.default_callback;
    p.oldest = p.current = p.newest = rec;
    p.state = kBusy;
    p.low_water = 4096;
    p.underrun_percent = 10;
    p.underrun_callback = stub_of("fstest_underrun", underrun);
    p.underrun_user = 0x55;
    p.flags |= kFlagHalfFull;
    g_underruns.clear();
    auto release = [&](s32 n) { f_003020c8(gaddr(&p), u32(n), 0, 0, gsp()); };
    p.buffered = 5000;
    release(1000);  // crosses below the low-water mark: urgent
    EXPECT_EQ(p.urgent, 1);
    EXPECT_EQ(p.buffered, 4000);
    release(2500);  // further down: still urgent, no warning yet (24 percent before)
    EXPECT_EQ(p.urgent, 1);
    EXPECT_TRUE(g_underruns.empty());
    release(100);  // 9 percent before the release: the warning, once
    ASSERT_EQ(g_underruns.size(), 1u);
    EXPECT_EQ(g_underruns[0], std::make_pair(f.rd(), 0x55u));
    EXPECT_EQ(p.flags & kFlagHalfFull, 0u);
    release(100);
    EXPECT_EQ(g_underruns.size(), 1u);  // not again until the buffer was half full
    // Cutting brings the total back to the mark: the flag goes down there, not before.
    g_cut_size = 1000;
    p.parse_pos = p.buffer_start;
    p.data_end = p.buffer_start + 4000;
    p.flags |= kFlagParsing;
    p.parse_stop = 1500;
    EXPECT_EQ(p.buffered, 1300);
    f_00301d34(gaddr(&p), 0, 0, 0, gsp());  // cuts 3000 (stops below the stop threshold)
    EXPECT_EQ(p.buffered, 4300);
    EXPECT_EQ(p.urgent, 0);
    EXPECT_EQ(f.reader.pending, 3000);
    p.state = kIdle;
}

}  // namespace
