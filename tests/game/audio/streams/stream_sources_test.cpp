// Sound sources: a streamed source opened on a sound file made in the test (through the POSIX
// and the asset backend) at start times before, inside and beyond the sound, reading its header
// from the stream or from memory, keeping three reads queued for a looping sound, refusing broken
// header chunks and a taken-over slot; a memory source's seek to start times.
#include "../audio_files_test_util.h"
#include "game/audio/engine/engine.h"
#include "game/audio/streams/stream_container.h"

using namespace fstest;
using namespace audiostream;

namespace {

constexpr s32 kGroupId = 0x5354;
constexpr u32 kFramesPerBlock = 250;
constexpr u32 kBlocks = 4;
constexpr u32 kRate = 1000;
constexpr u32 kCodecKind = 4;
constexpr u32 kPacketBytes = 24;  // 'D', length, frame count, 16 payload bytes

// Packs fields most significant bit first.
struct BitWriter {
    std::vector<u8> bytes;
    u32 bit = 0;
    void put(u32 value, u32 n) {
        for (u32 k = n; k-- > 0; bit++) {
            if (bit / 8 >= bytes.size()) bytes.push_back(0);
            if ((value >> k) & 1) bytes[bit / 8] |= u8(0x80 >> (bit % 8));
        }
    }
};

void put_be(std::vector<u8>& v, u32 value, u32 bytes) {
    for (u32 k = bytes; k-- > 0;) v.push_back(u8(value >> (8 * k)));
}

// A streamed sound: in the file, its header packet and one data packet per block; in memory, a
// kind-1 seek header, the header packet and the plain seek table.
struct Sound {
    std::vector<u8> file;    // the sound at file_start
    std::vector<u8> memory;  // the resident copy
    u32 header_bytes = 0;    // header packet length
    u32 data_base = 0;       // the seek header's data base
    u32 file_start;          // where the sound starts in its file

    explicit Sound(u32 preroll, bool loop = false, u32 version = 1, u32 start = 100) : file_start(start) {
        const u32 frames = kBlocks * kFramesPerBlock;
        BitWriter w;
        w.put(version, 4);
        w.put(kCodecKind, 4);
        w.put(2 - 1, 6);
        w.put(kRate, 18);
        w.put(1, 2);
        w.put(loop, 1);
        w.put(frames, 29);
        std::vector<u8> h = {'H', 0, 0, 0};
        header_bytes = u32(4 + w.bytes.size() + (loop ? 8 : 0));
        h[3] = u8(header_bytes);
        h.insert(h.end(), w.bytes.begin(), w.bytes.end());
        if (loop) {
            put_be(h, 2 * kFramesPerBlock, 4);
            put_be(h, block_at(2), 4);
        }
        file = pattern_bytes(file_start, 3);
        file.insert(file.end(), h.begin(), h.end());
        for (u32 k = 0; k < kBlocks; k++) {
            file.push_back('D');
            put_be(file, kPacketBytes, 3);
            put_be(file, kFramesPerBlock, 4);
            for (u32 i = 0; i < 16; i++) file.push_back(u8(16 * k + i));
        }
        // Seek header: kind 1, table format 0, pre-roll, table offset, data base.
        data_base = 12 + header_bytes;
        memory = {1, 0x05};
        put_be(memory, preroll, 2);
        put_be(memory, 12 + header_bytes, 4);
        put_be(memory, data_base, 4);
        memory.insert(memory.end(), h.begin(), h.end());
        for (u32 k = 0; k < kBlocks; k++) {
            put_be(memory, 1, 4);
            put_be(memory, kPacketBytes, 4);
            put_be(memory, kFramesPerBlock, 4);
            put_be(memory, k + 1 == kBlocks, 4);
        }
    }
    u32 block_at(u32 k) const { return header_bytes + kPacketBytes * k; }
};

// The sound's copy in memory sits 8 bytes into its buffer (the source's data offset).
constexpr u32 kDataOffset = 8;

// Streamed source fields.
constexpr u32 kSrcFileStart = 8;
constexpr u32 kSrcFront = 16;
constexpr u32 kSrcDataOffset = 28;
constexpr u32 kSrcOwner = 40;
constexpr u32 kSrcInfoWord = 44;
constexpr u32 kSrcName = 48;
constexpr u32 kSrcGroup = 52;
constexpr u32 kSrcReader = 56;
constexpr u32 kSrcSlot = 60;
constexpr u32 kSrcRequests = 64;
constexpr u32 kSrcGroupId = 76;
constexpr u32 kSrcStartFrame = 80;
constexpr u32 kSrcReadAhead = 84;
constexpr u32 kSrcReadOffset = 92;
constexpr u32 kSrcSkip = 96;
constexpr u32 kSrcPreroll = 100;
constexpr u32 kSrcOutstanding = 108;
constexpr u32 kSrcNotAtEnd = 112;
constexpr u32 kSrcHeaderInMemory = 118;

// The file layer, a prefetcher whose reader cuts container packets, and a voice-limit group of
// `slots` slots sharing that reader.
struct Stream : PrefetchRig {
    alignas(8) double clock = 0.0;
    alignas(8) u8 slots[2 * 32] = {};
    alignas(8) u8 group[64] = {};
    u32 saved_groups;
    std::string name;
    std::vector<u8> memory;

    Stream(bool assets, u32 slot_count = 2)
        : PrefetchRig(65536, 16384, 4096, "fstest_container_packet_cutter", container_packet_cutter, true,
                      assets) {
        const u32 g = gaddr(group);
        store32(g + 0, gaddr(&clock));
        store32(g + 4, gaddr(slots));
        store32(g + 48, slot_count);
        store32(g + 52, slot_count);
        store32(g + 56, u32(kGroupId));
        for (u32 k = 0; k < slot_count; k++) store32(gaddr(slots) + 32 * k + 20, gaddr(&reader));
        saved_groups = audio::g_voice_limit_groups;
        audio::g_voice_limit_groups = g + 12;
    }
    ~Stream() {
        f_00302f04(gaddr(&reader), 0, 0, 0, gsp());
        settle();
        audio::g_voice_limit_groups = saved_groups;
    }

    // Writes the sound's file and keeps its memory copy; answers the name to open.
    u32 file_start = 0;
    void put(const Sound& s, bool assets) {
        file_start = s.file_start;
        memory.assign(kDataOffset, 0xAA);
        memory.insert(memory.end(), s.memory.begin(), s.memory.end());
        std::vector<u8> file = s.file;
        if (assets) {
            layer.put_asset("sound.bin", file);
            name = std::string(kAssetMount) + "sound.bin";
        } else {
            layer.put("sound.bin", file);
            name = layer.path("sound.bin");
        }
    }
    void setup_source(u8* src) {
        std::memset(src, 0, 128);
        const u32 a = gaddr(src);
        ref<u64>(a + kSrcFileStart) = file_start;
        store32(a + kSrcFront, gaddr(memory.data()));
        store32(a + kSrcDataOffset, kDataOffset);
        store32(a + kSrcInfoWord, 0x1234);
        store32(a + kSrcName, gaddr(name.c_str()));
        store32(a + kSrcGroupId, u32(kGroupId));
        store32(a + kSrcReadAhead, u32(-1));
    }
    u32 rd() { return gaddr(&reader); }
    u32 free_slots() { return load32(gaddr(group) + 52); }
    // The next block of the reader (waiting for it), as bytes; empty when none comes.
    std::vector<u8> next_block() {
        for (int i = 0; i < 5000; i++) {
            const u32 view = lo32(f_00301c40(rd(), 0, 0, 0, gsp()));
            if (view) {
                const auto& b = ref<Block>(view - kBlockView);
                std::vector<u8> bytes(ptr<u8>(b.data), ptr<u8>(b.data) + b.size);
                f_00302bf8(rd(), view, 0, 0, gsp());
                return bytes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }
};

u32 open_source(u32 src, u32 owner, float priority, double start) {
    const u64 bits = dbits(start);
    return lo32(f_002eadc0(src, owner, fbits(priority), 0, StackArgs(gsp(), {lo32(bits), hi32(bits)}).sp));
}

// Describes the source, waiting while it answers "not yet"; answers the last result.
u32 describe(u32 src, u32 info) {
    u32 r = 1;
    for (int i = 0; i < 5000 && r == 1; i++) {
        r = lo32(f_002ea85c(src, info, 0, 0, gsp()));
        if (r == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return r;
}

// The block number of a data packet, or -1 when it is none.
int block_number(const std::vector<u8>& packet) {
    if (packet.size() != kPacketBytes || packet[0] != 'D') return -1;
    return packet[8] / 16;
}

TEST(StreamSources, OpenSeeksToTheBlockThatHoldsTheStartTime) {
    ensure_environment();
    struct Case {
        double start;
        u32 preroll;
        int block;  // first data block read; -1: the source closes again
        s32 skip, discard;
        bool header_in_memory, last;
    } cases[] = {
        {0.0, 0, 0, 0, 0, false, false},        // the beginning, header from the stream
        {-2.0, 0, 0, 0, 0, false, false},       // a negative time starts at the beginning
        {0.6, 0, 2, 100, 0, true, false},       // frame 600: inside the third block
        {0.27, 100, 0, 170, 100, true, false},  // the pre-roll reaches back into the first block
        {0.9995, 0, 3, 249, 0, true, true},     // the last frame
        {1.0, 0, -1, 0, 0, false, false},       // the end
        {5.0, 0, -1, 0, 0, false, false},       // beyond the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start);
        Stream s(false);
        s.put(Sound(c.preroll), false);
        alignas(8) u8 src[128];
        s.setup_source(src);
        const u32 a = gaddr(src);
        const u32 opened = open_source(a, 7, 2.0f, c.start);
        if (c.block < 0) {
            EXPECT_EQ(opened, 0u);
            EXPECT_EQ(load32(a + kSrcSlot), 0u);
            EXPECT_EQ(load32(a + kSrcReader), 0u);
            EXPECT_EQ(load32(a + kSrcGroup), 0u);
            EXPECT_EQ(s.free_slots(), 2u);
            EXPECT_EQ(ref<u8>(gaddr(s.slots) + 26), 0) << "the slot is free again";
            EXPECT_EQ(s.p.newest, 0u) << "no read was queued";
            continue;
        }
        ASSERT_EQ(opened, 1u);
        EXPECT_EQ(s.free_slots(), 1u);
        EXPECT_EQ(load32(a + kSrcReader), s.rd());
        EXPECT_EQ(load32(a + kSrcOutstanding) & 0xFF, 1u) << "no read-ahead without a loop";
        EXPECT_EQ(ref<u8>(a + kSrcHeaderInMemory), c.header_in_memory ? 1 : 0);
        EXPECT_EQ(load32(a + kSrcStartFrame), c.block * kFramesPerBlock);
        EXPECT_EQ(load32(a + kSrcSkip), u32(c.skip));
        EXPECT_EQ(load32(a + kSrcPreroll), u32(c.discard));
        EXPECT_EQ(load32(a + kSrcNotAtEnd), c.last ? 0u : 1u);
        // Decoding from the block start, skip + pre-roll lands on the wanted frame.
        if (c.start > 0) EXPECT_EQ(c.block * s32(kFramesPerBlock) + c.skip + c.discard, s32(c.start * kRate));
        u32 info[6] = {};
        ASSERT_EQ(describe(a, gaddr(info)), 0u);
        EXPECT_EQ(info[0], 0x1234u);
        EXPECT_EQ(info[1], audio::g_stream_decoder_type_ids[kCodecKind]);
        EXPECT_EQ(asf(info[2]), float(kRate));
        EXPECT_EQ(info[3], kBlocks * kFramesPerBlock);
        EXPECT_EQ(info[4], 0u);
        EXPECT_EQ(info[5], 2u);
        EXPECT_EQ(block_number(s.next_block()), c.block);
    }
}

// The asset backend reaches only its stream's current position or the start: a sound at the
// start of its asset plays from there, and a start inside it reads nothing, without a stall.
TEST(StreamSources, AnAssetSoundOpensAtItsStart) {
    ensure_environment();
    for (double start : {0.0, 0.6}) {
        SCOPED_TRACE(start);
        Stream s(true);
        s.put(Sound(0, false, 1, 0), true);
        alignas(8) u8 src[128];
        s.setup_source(src);
        const u32 a = gaddr(src);
        ASSERT_EQ(open_source(a, 7, 2.0f, start), 1u);
        u32 info[6] = {};
        ASSERT_EQ(describe(a, gaddr(info)), 0u);
        EXPECT_EQ(info[3], kBlocks * kFramesPerBlock);
        const u32 handle = load32(a + kSrcRequests);
        if (start == 0.0) {
            EXPECT_EQ(block_number(s.next_block()), 0);
            continue;
        }
        s32 state = kQueued;
        for (int i = 0; i < 5000 && (state == kQueued || state == kActive); i++) {
            state = s32(lo32(f_00302cf0(s.rd(), handle, 0, 0, gsp())));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(state, kFinished);
        EXPECT_EQ(lo32(f_00301c40(s.rd(), 0, 0, 0, gsp())), 0u) << "no bytes from elsewhere";
    }
}

TEST(StreamSources, DescribeKeepsThreeReadsQueuedForALoopingSound) {
    ensure_environment();
    Stream s(false);
    const Sound sound(0, true);
    s.put(sound, false);
    alignas(8) u8 src[128];
    s.setup_source(src);
    const u32 a = gaddr(src);
    ASSERT_EQ(open_source(a, 7, 2.0f, 0.0), 1u);
    EXPECT_EQ(ref<u8>(a + kSrcOutstanding), 1);
    u32 info[6] = {};
    ASSERT_EQ(describe(a, gaddr(info)), 0u);
    EXPECT_EQ(load32(a + kSrcReadAhead), 2 * kFramesPerBlock);
    EXPECT_EQ(ref<u8>(a + kSrcOutstanding), 3);
    const u32 h0 = load32(a + kSrcRequests), h1 = load32(a + kSrcRequests + 4),
              h2 = load32(a + kSrcRequests + 8);
    EXPECT_TRUE(h0 && h1 && h2 && h0 != h1 && h1 != h2 && h0 != h2);
    // The whole sound first, then each read-ahead from the loop's first packet.
    std::vector<int> order;
    for (int k = 0; k < 8; k++) order.push_back(block_number(s.next_block()));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 2, 3, 2, 3}));
}

TEST(StreamSources, DescribeRefusesABrokenHeaderChunkAndReleasesIt) {
    ensure_environment();
    const Sound good(0);
    struct Case {
        const char* what;
        std::vector<u8> sound;  // the file's bytes from the sound's start
    } cases[] = {
        {"a data packet first",
         std::vector<u8>(good.file.begin() + good.file_start + good.header_bytes, good.file.end())},
        {"a header longer than its block", {'H', 0, 0, 200, 0x14, 0x40, 0x03, 0xE8}},
        {"nothing at all", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s(false);
        Sound sound(0);
        sound.file.resize(sound.file_start);
        sound.file.insert(sound.file.end(), c.sound.begin(), c.sound.end());
        s.put(sound, false);
        alignas(8) u8 src[128];
        s.setup_source(src);
        const u32 a = gaddr(src);
        ASSERT_EQ(open_source(a, 7, 2.0f, 0.0), 1u);
        u32 info[6] = {};
        EXPECT_EQ(describe(a, gaddr(info)), 2u) << "no endless 'not yet'";
        EXPECT_EQ(info[3], 0u) << "the info record is left alone";
        // The refused block went back to the prefetcher.
        for (u32 b = load32(gaddr(s.p.blocks)); b != gaddr(s.p.blocks); b = ref<Block>(b).next)
            EXPECT_NE(ref<Block>(b).state, 1);
    }
}

TEST(StreamSources, ASourceWithoutItsSlotDoesNotDescribeItself) {
    ensure_environment();
    Stream s(false, 1);
    s.put(Sound(0), false);
    alignas(8) u8 quiet[128], loud[128];
    s.setup_source(quiet);
    s.setup_source(loud);
    u32 info[6] = {};
    EXPECT_EQ(lo32(f_002ea85c(gaddr(quiet), gaddr(info), 0, 0, gsp())), 2u) << "never opened";
    ASSERT_EQ(open_source(gaddr(quiet), 7, 1.0f, 0.0), 1u);
    ASSERT_EQ(open_source(gaddr(loud), 8, 5.0f, 0.0), 1u);
    EXPECT_EQ(load32(gaddr(loud) + kSrcSlot), load32(gaddr(quiet) + kSrcSlot)) << "the slot was taken over";
    EXPECT_EQ(load16(gaddr(s.slots) + 24), 2) << "both holders count";
    EXPECT_EQ(lo32(f_002ea85c(gaddr(quiet), gaddr(info), 0, 0, gsp())), 2u);
    EXPECT_EQ(describe(gaddr(loud), gaddr(info)), 0u);
    // A group that refuses (disabled) leaves the source closed.
    alignas(8) u8 third[128];
    s.setup_source(third);
    ref<u8>(gaddr(s.group) + 60) = 1;
    EXPECT_EQ(open_source(gaddr(third), 9, 9.0f, 0.0), 0u);
    EXPECT_EQ(load32(gaddr(third) + kSrcGroup), 0u);
    store32(gaddr(third) + kSrcGroupId, 0x999);
    ref<u8>(gaddr(s.group) + 60) = 0;
    EXPECT_EQ(open_source(gaddr(third), 9, 9.0f, 0.0), 0u) << "no group of that id";
}

// Memory source fields.
constexpr u32 kMemFront = 16;
constexpr u32 kMemDataOffset = 32;
constexpr u32 kMemOwnerWord = 44;
constexpr u32 kMemStartFrame = 52;
constexpr u32 kMemPayload = 56;
constexpr u32 kMemBlockOffset = 68;
constexpr u32 kMemSkip = 72;
constexpr u32 kMemPreroll = 76;
constexpr u32 kMemNotAtEnd = 84;
constexpr u32 kMemSeekPending = 90;

TEST(MemorySource, SeeksToTheBlockThatHoldsTheStartTime) {
    ensure_environment();
    struct Case {
        double start;
        u32 version;
        s32 frame;  // start frame afterwards; 77: left as it was
        s32 block, skip;
        bool last;
    } cases[] = {
        {0.0, 1, 77, 0, 0, false},    {-1.0, 1, 77, 0, 0, false}, {0.0004, 1, 77, 0, 0, false},
        {0.6, 1, 500, 2, 100, false}, {0.8, 1, 750, 3, 50, true}, {1.0, 1, -1, 0, 0, false},
        {9.0, 1, -1, 0, 0, false},    {0.6, 2, -1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " version " << c.version);
        const Sound sound(0, false, c.version);
        std::vector<u8> memory(kDataOffset, 0xAA);
        memory.insert(memory.end(), sound.memory.begin(), sound.memory.end());
        alignas(8) u8 m[96] = {};
        const u32 a = gaddr(m);
        store32(a + kMemFront, gaddr(memory.data()));
        store32(a + kMemDataOffset, kDataOffset);
        store32(a + kMemStartFrame, 77);
        const u64 bits = dbits(c.start);
        f_002ecff8(a, 0x55, 0, 0, StackArgs(gsp(), {lo32(bits), hi32(bits)}).sp);
        EXPECT_EQ(load32(a + kMemOwnerWord), 0x55u);
        EXPECT_EQ(s32(load32(a + kMemStartFrame)), c.frame);
        if (c.frame <= 0 || c.frame == 77) continue;
        EXPECT_EQ(ref<u8>(a + kMemSeekPending), 1);
        EXPECT_EQ(load32(a + kMemBlockOffset), sound.data_base + kPacketBytes * u32(c.block));
        EXPECT_EQ(load32(a + kMemPayload), gaddr(memory.data()) + kDataOffset + 12);
        EXPECT_EQ(load32(a + kMemSkip), u32(c.skip));
        EXPECT_EQ(load32(a + kMemPreroll), 0u);
        EXPECT_EQ(load32(a + kMemNotAtEnd), c.last ? 0u : 1u);
    }
}

}  // namespace
