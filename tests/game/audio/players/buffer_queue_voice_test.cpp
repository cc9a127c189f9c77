// The decoder type list (made once, the allocation failure, registering the unit's types) and the
// buffer-queue voice: its play command, a format whose type is not listed, the queued chunks fed to
// a new decoder and played in order with their exact samples, chunks noticed as used up by the
// decoder, the published position, and nothing at all while its graph is finished.
#include <algorithm>

#include "../engine_test_util.h"
#include "game/audio/players/decoder_players.h"

using namespace enginetest;

namespace {

// Voice fields.
constexpr u32 kVoiceGraph = 16;
constexpr u32 kVoicePosition = 56;
constexpr u32 kVoiceStatus = 92;
constexpr u32 kVoiceQueue = 96;
constexpr u32 kVoiceDecoder = 348;
constexpr u32 kVoiceRate = 352;
constexpr u32 kVoiceCreation = 356;
constexpr u32 kVoiceState = 362;
constexpr u32 kVoiceChannels = 363;
constexpr u32 kVoiceFormat = 364;
constexpr u32 kVoicePlayed = 368;
constexpr u32 kVoiceCurrent = 383;

struct Voice {
    CountingAllocator alloc;
    u32 engine;
    alignas(16) u8 node[400] = {};
    alignas(8) u8 status[8] = {};
    alignas(8) u8 graph[128] = {};
    Voice() {
        engine = make_engine(alloc);
        store32(v() + kInstEngine, engine);
        store32(v() + kVoiceGraph, gaddr(graph));
        store32(v() + kVoiceStatus, gaddr(status));
    }
    ~Voice() {
        if (const u32 d = load32(v() + kVoiceDecoder)) f_002c2508(d, 0, 0, 0, gsp());
    }
    u32 v() { return gaddr(node); }
    u32 entry(u32 k) { return v() + kVoiceQueue + 12 * k; }
    u32 type_list() { return lo32(f_002ebea0(engine, 0, 0, 0, gsp())); }
    // A 16-bit PCM decoder of the engine's type list, as the voice's decoder.
    u32 make_decoder() {
        const u32 list = type_list();
        f_002c71ec(list, 0, 0, 0, gsp());
        const u32 d = lo32(f_002c464c(list, gaddr(dt_pcm16_little), 2, 20, StackArgs(gsp(), {engine}).sp));
        store32(v() + kVoiceDecoder, d);
        return d;
    }
    u32 play(u32 format, float rate, u32 channels) {
        u32 cmd[5] = {0, v(), format, fbits(rate), channels};
        return lo32(f_002ebe40(gaddr(cmd), 0, 0, 0, gsp()));
    }
    u32 update() { return lo32(f_002ebce8(v(), 0, 0, 0, gsp())); }
};

struct TypeList {
    u32 first, last, count, holder;
};

TEST(DecoderTypeList, IsMadeOnceFromTheCurrentEnginesAllocator) {
    ensure_environment();
    Voice voice;
    store32(voice.engine + kEngDecoderRegistry, 0);
    const int live = voice.alloc.live;
    const u32 list = voice.type_list();
    ASSERT_NE(list, 0u);
    EXPECT_EQ(list % 16, 0u);
    EXPECT_EQ(voice.alloc.live, live + 1);
    const auto& l = ref<TypeList>(list);
    EXPECT_EQ(l.first, 0u);
    EXPECT_EQ(l.last, 0u);
    EXPECT_EQ(l.count, 0u);
    EXPECT_EQ(l.holder, voice.engine);
    EXPECT_EQ(load32(voice.engine + kEngDecoderRegistry), list);
    EXPECT_EQ(voice.type_list(), list) << "made once";
    EXPECT_EQ(voice.alloc.live, live + 1);
    // A failed allocation answers 0 and leaves the engine without a list.
    store32(voice.engine + kEngDecoderRegistry, 0);
    voice.alloc.fail_at = voice.alloc.calls;
    EXPECT_EQ(voice.type_list(), 0u);
    EXPECT_EQ(load32(voice.engine + kEngDecoderRegistry), 0u);
    voice.alloc.release(voice.alloc.addr(), list, 0, 0, 0);
}

TEST(DecoderTypeList, RegistrationMakesThePluginRegistryAndRegistersTheUnitsTypes) {
    ensure_environment();
    Voice voice;
    // Built-in plug-in types of the test (prepared already: no parameter records), one left unset.
    alignas(8) u8 types[2][64] = {};
    for (u32 k = 0; k < 2; k++) {
        store32(gaddr(types[k]) + kTypeId, 0x7E570001u + k);
        ref<u8>(gaddr(types[k]) + kTypePrepared) = 1;
    }
    u32 saved[kBuiltInPluginTypeCount];
    std::copy(std::begin(g_builtin_plugin_types), std::end(g_builtin_plugin_types), saved);
    std::fill(std::begin(g_builtin_plugin_types), std::end(g_builtin_plugin_types), 0u);
    g_builtin_plugin_types[0] = gaddr(types[0]);
    g_builtin_plugin_types[2] = gaddr(types[1]);
    store32(voice.engine + kEngPluginRegistry, 0);
    store32(voice.engine + kEngDecoderRegistry, 0);

    const u32 list = lo32(f_002eba5c(voice.engine, 0, 0, 0, gsp()));
    const u32 registry = load32(voice.engine + kEngPluginRegistry);
    ASSERT_NE(registry, 0u) << "the plug-in registry is made when missing";
    ASSERT_NE(list, 0u);
    EXPECT_EQ(load32(voice.engine + kEngDecoderRegistry), list);
    // The plug-in types in their order, each pushed at the front.
    EXPECT_EQ(load32(registry), gaddr(types[1]) + kTypeLink);
    EXPECT_EQ(load32(gaddr(types[1]) + kTypeLink), gaddr(types[0]) + kTypeLink);
    EXPECT_EQ(load32(registry + 8), 2u);
    // The unit's decoder type is the list's only entry.
    const auto& l = ref<TypeList>(list);
    EXPECT_EQ(l.count, 1u);
    EXPECT_EQ(l.first, gaddr(dt_pcm16_little) + 16);
    EXPECT_EQ(l.last, l.first);
    EXPECT_EQ(load32(l.first), 0u);

    // A second registration finds everything listed: nothing is added twice.
    EXPECT_EQ(lo32(f_002eba5c(voice.engine, 0, 0, 0, gsp())), list);
    EXPECT_EQ(load32(voice.engine + kEngPluginRegistry), registry);
    EXPECT_EQ(load32(registry + 8), 2u);
    EXPECT_EQ(l.count, 1u);
    EXPECT_EQ(load32(l.first), 0u);
    std::copy(std::begin(saved), std::end(saved), g_builtin_plugin_types);
}

TEST(BufferQueueVoice, PlayCommandRequestsAStartWithTheNewFormat) {
    ensure_environment();
    Voice voice;
    voice.make_decoder();
    const int live = voice.alloc.live;
    ref<u8>(voice.v() + kVoiceState) = 2;
    store32(gaddr(voice.status), 12345);
    EXPECT_EQ(voice.play(3, 22050.0f, 2), 20u);
    EXPECT_EQ(load32(voice.v() + kVoiceDecoder), 0u);
    EXPECT_LT(voice.alloc.live, live) << "the earlier decoder is destroyed, not dropped";
    EXPECT_EQ(ref<u8>(voice.v() + kVoiceState), 1);
    EXPECT_EQ(ref<u8>(voice.v() + kVoiceFormat), 3);
    EXPECT_EQ(ref<float>(voice.v() + kVoiceRate), 22050.0f);
    EXPECT_EQ(ref<u8>(voice.v() + kVoiceChannels), 2);
    EXPECT_EQ(load32(gaddr(voice.status)), 0u);
    EXPECT_EQ(voice.status[4], 3);
}

TEST(BufferQueueVoice, AFormatWithoutAListedTypeLeavesTheVoiceSilent) {
    ensure_environment();
    for (u32 format : {200u, 9u}) {
        SCOPED_TRACE(format);
        Voice voice;
        voice.type_list();  // empty: not even the built-in types are listed
        voice.play(format, 44100.0f, 1);
        EXPECT_EQ(voice.update(), 0u);
        EXPECT_EQ(load32(voice.v() + kVoiceDecoder), 0u);
        EXPECT_EQ(load32(voice.v() + kVoiceCreation), 255u);
        EXPECT_EQ(ref<u8>(voice.v() + kVoiceState), 1) << "the start stays requested";
    }
}

// Sound chunks queued by the game side: 16-bit stereo frames with known samples.
struct Chunks {
    struct Node {
        u32 frames = 0, word4 = 0, data = 0, next = 0;
    };
    std::vector<std::vector<s16>> samples;
    Node nodes[3];
    explicit Chunks(std::initializer_list<u32> frames) {
        u32 k = 0, seed = 7;
        for (u32 f : frames) {
            samples.emplace_back(2 * f);
            for (auto& s : samples.back()) s = s16((seed = seed * 1103515245u + 12345u) >> 16);
            nodes[k].frames = f;
            nodes[k].data = gaddr(samples.back().data());
            if (k) nodes[k - 1].next = gaddr(&nodes[k]);
            k++;
        }
    }
    // Queued on the voice: first and last pending chunk.
    void queue_on(Voice& voice) {
        store32(voice.v() + 340, gaddr(&nodes[0]));
        store32(voice.v() + 344, gaddr(&nodes[samples.size() - 1]));
    }
};

TEST(BufferQueueVoice, ACreatedDecoderIsFedTheQueuedChunks) {
    ensure_environment();
    Voice voice;
    f_002c71ec(voice.type_list(), 0, 0, 0, gsp());
    Chunks chunks({300, 100});
    chunks.queue_on(voice);
    voice.play(0, 44100.0f, 2);
    EXPECT_EQ(load32(voice.v() + kVoiceDecoder), 0u) << "made by the update, not the play command";
    EXPECT_NE(voice.update(), 0u);
    const u32 d = load32(voice.v() + kVoiceDecoder);
    ASSERT_NE(d, 0u);
    EXPECT_EQ(load32(d + 20), voice.v()) << "the decoder knows its voice";
    EXPECT_EQ(load32(voice.v() + kVoiceCreation), 0u);
    EXPECT_EQ(load16(voice.v() + 360), u16(load32(d + 36)));
    EXPECT_EQ(ref<u8>(voice.v() + kVoiceState), 2) << "playing";
    EXPECT_EQ(ref<u8>(d + 50), 2) << "channels";
    // Both chunks left the queue for the first two entries and the decoder's first two segments.
    EXPECT_EQ(load32(voice.v() + 340), 0u);
    EXPECT_EQ(load32(voice.v() + 344), 0u);
    const u32 status = gaddr(voice.status);
    EXPECT_EQ(load32(status), 400u) << "frames queued";
    EXPECT_EQ(voice.status[5], 1) << "the entry written last";
    for (u32 k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(load32(voice.entry(k)), gaddr(&chunks.nodes[k]));
        EXPECT_EQ(load32(voice.entry(k) + 4), 0u);
        EXPECT_EQ(ref<u8>(voice.entry(k) + 8), k) << "its decoder segment";
        EXPECT_EQ(ref<u8>(voice.entry(k) + 9), 1) << "ready";
        EXPECT_EQ(chunks.nodes[k].next, 0u);
        const u32 seg = d + load32(d + 40) + 32 * k;
        EXPECT_EQ(load32(seg + 8), chunks.nodes[k].data);
        EXPECT_EQ(load32(seg + 20), chunks.nodes[k].frames);
        EXPECT_EQ(ref<u8>(seg + 28), 0) << "a new start, not a continuation";
    }
    EXPECT_EQ(ref<u8>(d + 51), 2) << "the segment written next";
    EXPECT_EQ(ref<u8>(voice.entry(2) + 9), 0);
}

TEST(BufferQueueVoice, PlaysItsChunksInOrderWithTheirExactSamples) {
    ensure_environment();
    Voice voice;
    f_002c71ec(voice.type_list(), 0, 0, 0, gsp());
    Chunks chunks({300, 100, 77});
    chunks.queue_on(voice);
    voice.play(0, 44100.0f, 2);
    voice.update();
    const u32 d = load32(voice.v() + kVoiceDecoder);
    ASSERT_NE(d, 0u);
    // Pulled in blocks that do not line up with the chunks.
    constexpr u32 kStride = 640;
    std::vector<float> planes(2 * kStride, -9.0f);
    ChannelRecord rec{voice.engine, gaddr(planes.data()), 0, 0, u16(kStride), 2, {}};
    u32 at = 0;
    for (u32 block = 0; block < 8 && at < kStride; block++) {
        const u32 got = lo32(f_002d6184(d, gaddr(&rec), 128, at, gsp()));
        if (got == 0) break;
        at += got;
    }
    ASSERT_EQ(at, 477u) << "every frame once";
    u32 frame = 0;
    for (const auto& chunk : chunks.samples)
        for (u32 i = 0; i < chunk.size() / 2; i++, frame++)
            for (u32 c = 0; c < 2; c++)
                ASSERT_EQ(planes[c * kStride + frame], float(chunk[2 * i + c]) / 32768.0f)
                    << "channel " << c << " frame " << frame;
    EXPECT_EQ(planes[477], -9.0f) << "nothing beyond the last chunk";
    EXPECT_EQ(lo32(f_002d6184(d, gaddr(&rec), 128, 0, gsp())), 0u) << "used up";
}

TEST(BufferQueueVoice, ChunksTheDecoderHasUsedUpAreFreed) {
    ensure_environment();
    Voice voice;
    const u32 d = voice.make_decoder();
    ASSERT_NE(d, 0u);
    const u32 packets = d + load32(d + 40);
    ref<u8>(voice.v() + kVoiceState) = 4;
    struct Case {
        u32 slot, first, end;
        bool current;
        u32 position;  // the decoder's play position in its current packet
        bool done;
    } cases[] = {
        {0, 0, 0, false, 0, true},       // an empty packet
        {1, 100, 100, false, 0, true},   // every sample played
        {2, 10, 100, false, 0, false},   // samples left
        {3, 0, 40, true, 40, true},      // the current packet: its play position stands for the used part
        {3, 40, 100, true, 60, false},   // the current packet, not played out
        {4, 100, 100, true, 60, false},  // the same, though its first sample reached the end
        {25, 0, 100, false, 0, true},    // a slot the decoder does not have
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " position " << c.position);
        if (c.slot < 20) {
            store32(packets + 32 * c.slot + 16, c.first);
            store32(packets + 32 * c.slot + 20, c.end);
        }
        ref<u8>(d + 53) = c.current ? u8(c.slot) : 19;
        store32(d + 32, c.position);
        store32(voice.entry(6), 0xC0DE);
        ref<u8>(voice.entry(6) + 8) = u8(c.slot);
        ref<u8>(voice.entry(6) + 9) = 2;
        store32(voice.v() + kVoicePosition, 0x12345678);
        voice.update();
        EXPECT_EQ(ref<u8>(voice.entry(6) + 9), c.done ? 0 : 2);
        EXPECT_EQ(load32(voice.entry(6)), c.done ? 0u : 0xC0DEu);
        EXPECT_EQ(ref<double>(voice.v() + kVoicePosition), 0.0) << "stopped: the idle position";
    }
}

TEST(BufferQueueVoice, PublishesItsPositionWhilePlayingAndNothingWhileItsGraphIsFinished) {
    ensure_environment();
    Voice voice;
    voice.make_decoder();
    ref<u8>(voice.v() + kVoiceState) = 2;
    ref<float>(voice.v() + kVoiceRate) = 44100.0f;
    store32(voice.v() + kVoicePlayed, 22050);
    // The current entry is busy: the queue is not advanced.
    ref<u8>(voice.v() + kVoiceCurrent) = 5;
    ref<u8>(voice.entry(5) + 9) = 1;
    EXPECT_NE(voice.update(), 0u);
    EXPECT_EQ(ref<double>(voice.v() + kVoicePosition), 0.5);
    // A finished graph: no field changes, not even a used-up chunk.
    ref<u8>(gaddr(voice.graph) + kGraphState) = 2;
    store32(voice.v() + kVoicePlayed, 44100);
    ref<u8>(voice.entry(0) + 9) = 2;
    ref<u8>(voice.entry(0) + 8) = 7;
    std::vector<u8> before(voice.node, voice.node + sizeof voice.node);
    EXPECT_EQ(voice.update(), 0u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), voice.node));
}

}  // namespace
