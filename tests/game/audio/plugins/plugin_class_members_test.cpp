// Small members of the plug-in classes: size callbacks from node descriptions, constant sizes,
// the construct callback, in-place constructors, empty operations and deleting destructors.
#include "game/audio/plugins/plugin_class_members.h"

#include <cmath>
#include <limits>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// A node description with its own creation arguments (ParamValues: payload word, tag word).
struct Description {
    alignas(8) u32 args[8] = {};
    // Word 0 takes the address of args, word 2 takes the channel count, and word 1 stays zero in
    // these tests.
    u32 desc[3] = {};
    // desc[0] points into this same object, so a copied or moved Description would still refer to
    // the old one's args; build it where it is used.
    Description(u8 channels) {
        desc[0] = gaddr(args);
        desc[2] = channels;
    }
    // k must be below 4, since args holds four payload and tag pairs. The word is stored as raw
    // bits, so a float has to go through fbits first; the tag is the same either way.
    void payload(u32 k, u32 word) {
        args[2 * k] = word;
        args[2 * k + 1] = 0x7FF7FFF0u;
    }
    u32 a() { return gaddr(desc); }
};

// Model of the expected size, with e the bytes of all channels' delay frames. Two channels and 0
// frames give e = 0, raised to 8; 8 + 407 = 415 rounds down to 408, and 8 + 408 = 416.
u32 delay_size(u32 channels, u32 frames) {
    u32 e = 4 * channels * frames;
    if (e == 0) e = 4 * channels;
    // e counts twice: once as it is, and once inside e + 400 rounded up to a multiple of 8.
    return e + ((e + 407) & ~7u);
}

TEST(PluginClassMembers, DelayNodeSizeFollowsTheLongestDelay) {
    ensure_environment();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        u8 channels;
        float seconds;
        u32 frames;
    } cases[] = {
        {2, 0.0f, 0},   // no delay: one frame's worth
        {2, -3.0f, 0},  // negative: 0 frames
        {1, nan, 0},    // not a number: 0 frames
        {2, 0.25f, u32(0.25f * kDelayFramesPerSecond + kDelayFramesBias)},
        {6, 1.0f, u32(1.0f * kDelayFramesPerSecond + kDelayFramesBias)},
    };
    for (const auto& c : cases) {
        Description d(c.channels);
        d.payload(1, fbits(c.seconds));
        EXPECT_EQ(lo32(f_002b1fe0(d.a(), 0x77, 0, 0, sp())), delay_size(c.channels, c.frames))
            << int(c.channels) << " channels, " << c.seconds << " s";
        EXPECT_EQ(hi32(f_002b1fe0(d.a(), 0x77, 0, 0, sp())), 0x77u);
    }
    Description two(2);
    two.payload(1, fbits(0.0f));
    // A literal here pins the result independently of delay_size, which could otherwise share a
    // mistake with the code under test.
    EXPECT_EQ(lo32(f_002b1fe0(two.a(), 0, 0, 0, sp())), 416u);
}

TEST(PluginClassMembers, OutputMaskNodeSizeCountsTheLowFourBits) {
    ensure_environment();
    // The size is 128 plus the number of set bits among bits 0 to 3. Mask 5 has two, giving 130;
    // 16 has none there, giving 128; 0xFFFFFFF8 keeps only bit 3, giving 129.
    const std::pair<u32, u32> cases[] = {{0, 128},  {1, 129},  {5, 130},
                                         {15, 132}, {16, 128}, {0xFFFFFFF8u, 129}};
    for (auto [mask, size] : cases) {
        Description d(2);
        d.payload(0, mask);
        EXPECT_EQ(lo32(f_002b246c(d.a(), 0, 0, 0, sp())), size) << mask;
    }
}

TEST(PluginClassMembers, ConstantSizesKeepR1) {
    ensure_environment();
    const std::pair<uint64_t (*)(u32, u32, u32, u32, u32), u32> cases[] = {
        {f_002b1860, 88}, {f_002b1fa0, 52}, {f_002b1fd8, 440}, {f_002b1fd0, 1}, {f_002b24f0, 1}};
    for (auto [fn, size] : cases) {
        // The two arguments differ so that a result that mixed up r0 and r1 would show: the size
        // replaces r0 in the low half, while r1 comes back in the high half.
        const uint64_t r = fn(0x1111, 0x2222, 0, 0, sp());
        EXPECT_EQ(lo32(r), size);
        EXPECT_EQ(hi32(r), 0x2222u);
    }
}

TEST(PluginClassMembers, ConstructCallbackSetsTheClassTable) {
    ensure_environment();
    EXPECT_EQ(lo32(f_002b1fa8(0, 0, 0, 0, sp())), 1u);  // no instance: nothing written
    // The 0x55 in the second word is a guard: the callback may write the first word only.
    u32 inst[4] = {0, 0x55, 0, 0};
    EXPECT_EQ(lo32(f_002b1fa8(gaddr(inst), 0, 0, 0, sp())), 1u);
    EXPECT_NE(inst[0], 0u);
    EXPECT_EQ(inst[1], 0x55u);
    // The table's slots are callable operations.
    const uint64_t r = call_ind(load32(inst[0]), 0x10, 0x20, 0, 0, sp());
    EXPECT_EQ(lo32(r), 0x10u);
    EXPECT_EQ(hi32(r), 0x20u);
}

TEST(PluginClassMembers, InPlaceConstructorsClearTheirTwoWords) {
    ensure_environment();
    const std::pair<uint64_t (*)(u32, u32, u32, u32, u32), u32> cases[] = {
        {f_002b2c48, 72},  {f_002b2c70, 352}, {f_002b2ca0, 60},  {f_002b2cd0, 72}, {f_002b2cf8, 72},
        {f_002b2d38, 208}, {f_002b2d80, 360}, {f_002b2db0, 368}, {f_002b2de0, 60}, {f_002b2e04, 88}};
    std::vector<u32> tables;
    for (auto [ctor, cleared] : cases) {
        // 400 bytes of filler cover the largest case, whose cleared words lie at offsets 368 and
        // 372, and make any stray write visible.
        std::vector<u32> obj(100, 0xAAAAAAAAu);
        const u32 a = gaddr(obj.data());
        const uint64_t r = ctor(a, 0x99, 0, 0, sp());
        EXPECT_EQ(lo32(r), a);
        EXPECT_EQ(hi32(r), 0u);
        for (u32 w = 1; w < 100; w++) {
            // Offset 72, for example, means that words 18 and 19 become zero. Word 0 is left out
            // of the loop because it receives the table address.
            const bool zero = w == cleared / 4 || w == cleared / 4 + 1;
            EXPECT_EQ(obj[w], zero ? 0u : 0xAAAAAAAAu) << "offset " << 4 * w << " of class at " << cleared;
        }
        tables.push_back(obj[0]);
    }
    // Sorting puts equal table addresses next to each other, which is what adjacent_find needs to
    // detect a shared table.
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(std::adjacent_find(tables.begin(), tables.end()), tables.end())
        << "each class has its own table";
}

TEST(PluginClassMembers, EmptyOperationsKeepTheirArguments) {
    ensure_environment();
    for (auto fn :
         {f_002b1fcc, f_002b2468, f_002b2a64, f_002b2c00, f_002b2c24, f_002b2d5c, f_002b2e28, f_002b2e7c}) {
        const uint64_t r = fn(0x1234, 0x5678, 1, 2, sp());
        EXPECT_EQ(lo32(r), 0x1234u);
        EXPECT_EQ(hi32(r), 0x5678u);
    }
}

TEST(PluginClassMembers, DeletingDestructorsFreeThroughTheGlobalDelete) {
    ensure_environment();
    for (auto dtor : {f_002b2e80, f_002b2fac, f_002b327c}) {
        // The destructor frees its object, so the block has to come from the matching global new.
        // Afterwards only the returned address is compared; the memory is not read again.
        const u32 object = lo32(f_0027e7c4(64, 0, 0, 0, args({0, 0})));  // global named new
        ASSERT_NE(object, 0u);
        EXPECT_EQ(lo32(dtor(object, 0, 0, 0, sp())), object);
    }
}

using Fn = uint64_t (*)(u32, u32, u32, u32, u32);

TEST(PluginClassMembers, ByteCountsPerChannelAndFromArguments) {
    ensure_environment();
    struct Case {
        Fn fn;
        u32 per_channel, base;
    } per_channel[] = {{f_002aef28, 256, 248}, {f_002aff9c, 256, 232}, {f_002b0134, 256, 232},
                       {f_002b014c, 1, 56},    {f_002b0218, 4, 392},   {f_002b0bf4, 24, 96},
                       {f_002b0c08, 32, 264}};
    for (u32 c : {1u, 2u, 6u}) {
        Description d(static_cast<u8>(c));
        for (const auto& k : per_channel) {
            const uint64_t r = k.fn(d.a(), 0x31, 0, 0, sp());
            // For f_002b0bf4 with 6 channels this is 24 * 6 + 96 = 240.
            EXPECT_EQ(lo32(r), k.per_channel * c + k.base) << c << " channels";
            EXPECT_EQ(hi32(r), 0x31u);
        }
    }
    Description d(3);
    d.payload(0, 0);
    EXPECT_EQ(lo32(f_002aef40(d.a(), 0, 0, 0, sp())), 2704u);
    EXPECT_EQ(lo32(f_002af9cc(d.a(), 0, 0, 0, sp())), 288u);
    EXPECT_EQ(lo32(f_002afff4(d.a(), 0, 0, 0, sp())), 424u);
    // With payload 1, f_002aef40 grows by 2048 over its size for 0, f_002af9cc starts to depend on
    // the 3 channels (1064 bytes), and f_002afff4 gives 72 * 1 + 424 = 496.
    d.payload(0, 1);
    EXPECT_EQ(lo32(f_002aef40(d.a(), 0, 0, 0, sp())), 4752u);
    EXPECT_EQ(lo32(f_002af9cc(d.a(), 0, 0, 0, sp())), 256u * 3 + 296);
    EXPECT_EQ(lo32(f_002afff4(d.a(), 0, 0, 0, sp())), 496u);
    // Payload 4 takes f_002af9cc back to its size for 0, so that size does not simply grow with
    // the value, whereas f_002afff4 stays linear: 712.
    d.payload(0, 4);
    EXPECT_EQ(lo32(f_002af9cc(d.a(), 0, 0, 0, sp())), 288u);
    EXPECT_EQ(lo32(f_002afff4(d.a(), 0, 0, 0, sp())), 72u * 4 + 424);
    // With a null argument pointer the size equals the one for payload 1, not the one for payload
    // 0.
    u32 no_args[3] = {0, 0, 2};
    EXPECT_EQ(lo32(f_002afff4(gaddr(no_args), 0, 0, 0, sp())), 496u);
    uint8_t capture[40] = {};
    capture[36] = 3;
    EXPECT_EQ(lo32(f_002ac7f8(gaddr(capture), 0, 0, 0, sp())), 30720u);
}

TEST(PluginClassMembers, FixedByteCounts) {
    ensure_environment();
    const std::pair<Fn, u32> cases[] = {
        {f_002ac004, 164}, {f_002ac808, 0},   {f_002ac810, 544}, {f_002ae324, 72},  {f_002ae32c, 224},
        {f_002ae334, 224}, {f_002ae33c, 776}, {f_002ae344, 144}, {f_002ae34c, 52},  {f_002aef0c, 100},
        {f_002aef38, 232}, {f_002af888, 664}, {f_002af890, 264}, {f_002af898, 660}, {f_002af8bc, 200},
        {f_002af8d4, 64},  {f_002af9bc, 264}, {f_002af9c4, 448}, {f_002afa34, 136}, {f_002affac, 240},
        {f_002affb4, 56},  {f_002affc4, 64},  {f_002affd4, 712}, {f_002b012c, 240}, {f_002b0144, 240},
        {f_002b01f8, 160}, {f_002b0200, 152}, {f_002b0b80, 96},  {f_002b0bc0, 248}, {f_002b0c28, 1112},
        {f_002b0e3c, 168}, {f_002b0e54, 352}, {f_002affbc, 1},   {f_002affcc, 1},   {f_002affdc, 1},
        {f_002b0124, 1},   {f_002b0bb8, 1}};
    // The argument pointer is null and there are four channels; the sizes below must come out
    // without any creation arguments.
    u32 desc[3] = {0, 0, 4};
    for (auto [fn, n] : cases) {
        const uint64_t r = fn(gaddr(desc), 0x42, 0, 0, sp());
        EXPECT_EQ(lo32(r), n);
        EXPECT_EQ(hi32(r), 0x42u);
    }
    // These three return their fourth argument in the low word.
    for (Fn fn : {f_002b01f0, f_002b0bb0, f_002b0bec}) EXPECT_EQ(lo32(fn(1, 2, 3, 0x99, sp())), 0x99u);
    // Comparing with ret(1, 2) checks both halves at once: r0 and r1 come back untouched.
    for (Fn fn : {f_002ac00c, f_002ac7f4, f_002aef24}) EXPECT_EQ(fn(1, 2, 3, 4, sp()), ret(1, 2));
}

TEST(PluginClassMembers, QueriesAreDifferencesOfTwoWords) {
    ensure_environment();
    const std::tuple<Fn, u32, u32> cases[] = {
        {f_002ae354, 96, 100}, {f_002aef14, 68, 72}, {f_002af8c4, 184, 188}, {f_002affe4, 216, 220},
        {f_002b0208, 80, 84},  {f_002b0b88, 80, 84}, {f_002b0c18, 348, 352}, {f_002b0e44, 68, 72}};
    for (auto [fn, a, b] : cases) {
        std::vector<u32> node(100, 0);
        node[a / 4] = 50;
        node[b / 4] = 80;
        // The second word is subtracted from the first, 50 - 80, and the negative result wraps as
        // an unsigned word.
        EXPECT_EQ(lo32(fn(gaddr(node.data()), 0, 0, 0, sp())), u32(-30)) << a;
    }
    u32 record[20] = {};
    record[16] = 0x777;
    std::vector<u32> node(40, 0);
    // This query takes two loads: the node's word at 136 gives the record, and the record's word
    // at offset 64 is the result.
    node[136 / 4] = gaddr(record);
    EXPECT_EQ(lo32(f_002b0e5c(gaddr(node.data()), 0, 0, 0, sp())), 0x777u);
}

TEST(PluginClassMembers, ChannelMapConstructorStoresOneBytePerChannel) {
    ensure_environment();
    alignas(16) uint8_t node[128];
    // Both alignments of the instance are tried, because the map starts at the next 8-byte
    // boundary from a + 56: at distance 56 for offset 0, and at 60 for offset 4.
    for (u32 offset : {0u, 4u}) {
        std::memset(node, 0xCC, sizeof node);
        const u32 a = gaddr(node) + offset;
        // The channel count must be in the instance before the call, as the constructor is handed
        // only the argument array.
        ref<u8>(a + kInstChannels) = 3;
        Description d(3);
        // Only the low byte of an argument is kept, so 0x105 is stored as 5.
        d.payload(0, 0x105);
        d.payload(1, 2);
        d.payload(2, 7);
        EXPECT_EQ(lo32(f_002b0158(a, gaddr(d.args), 0, 0, sp())), 1u);
        const u32 map = (a + 56 + 7) & ~7u;
        EXPECT_EQ(load16(a + 52), map - a);
        EXPECT_EQ(ref<u8>(map), 5);
        EXPECT_EQ(ref<u8>(map + 1), 2);
        EXPECT_EQ(ref<u8>(map + 2), 7);
        // The byte after the third channel keeps its filler, so exactly three entries were
        // written.
        EXPECT_EQ(ref<u8>(map + 3), 0xCC);
        EXPECT_NE(load32(a), 0xCCCCCCCCu);
    }
    EXPECT_EQ(lo32(f_002b0158(0, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_002b0bc8(0, 0, 0, 0, sp())), 1u);
    u32 obj[2] = {0, 0};
    EXPECT_EQ(lo32(f_002b0bc8(gaddr(obj), 0, 0, 0, sp())), 1u);
    EXPECT_NE(obj[0], 0u);
    u32 init[4] = {};
    f_002abff4(gaddr(init), 0, 0, 0, sp());
    EXPECT_EQ(asf(init[2]), kNodeWord8Initial);
}

}  // namespace

namespace {

TEST(PluginClassMembers, TheOutputDeviceTypeRecordRegistersAndHoldsTheDevice) {
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    // The bridge is global and outlives this test's engine, so the last line clears the pointer
    // again.
    g_audio_track_bridge.engine = e;
    f_002ce930(e, 0, 0, 0, gsp());
    const u32 reg = load32(e + kEngPluginRegistry);
    const u32 type = lo32(f_002b0b98(0, 5, 0, 0, gsp()));
    EXPECT_EQ(hi32(f_002b0b98(0, 5, 0, 0, gsp())), 5u);
    EXPECT_EQ(lo32(f_002dc1f8(reg, type, 0, 0, gsp())), type);
    EXPECT_EQ(lo32(f_002ae21c(reg, 0x4F555450, 0, 0, gsp())), type) << "found by its id";
    // Registering the same record again returns it and must leave the count at 1.
    EXPECT_EQ(lo32(f_002dc1f8(reg, type, 0, 0, gsp())), type);
    EXPECT_EQ(load32(reg + 8), 1u) << "registered once";
    // Its creation defaults are the device's configuration record: linear kernel, filter on.
    alignas(8) u32 config[4] = {9, 9, 9, 9};
    // The record was filled with 9s, so the zero expected in word 0 has to be written by the call.
    f_002adff0(0, type, gaddr(config), 0, gsp());
    EXPECT_EQ(config[0], 0u);
    EXPECT_EQ(config[2], 1u);
    // The state holds the device's work area (semaphore and pump handle) at a 16-byte boundary.
    u32 desc[3] = {0, type, 2};
    const u32 size = lo32(call_ind(load32(type + 4), gaddr(desc), 1, type, 0, gsp()));
    // The bound works out as (407 rounded down to 400) - 16 + 276 = 660 bytes.
    EXPECT_GE(size, ((16 + 391) & ~7u) - 16 + 276);
    EXPECT_EQ(load32(type + 8), img(0x002df7a8)) << "the device's initialisation constructs it";
    EXPECT_EQ(load32(load32(type + 12) + 8), img(0x002e4914)) << "its render step is the device's processing";
    EXPECT_GT(ref<u8>(type + kTypeKind), 3u) << "never a graph's main node";
    g_audio_track_bridge.engine = 0;
}

}  // namespace
