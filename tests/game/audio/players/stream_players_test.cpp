// The two file-streaming players: the packet stream player's slots, header, packet walk, loop
// and end, ring gate, commands, queries, stop and release; the bank stream player's layout,
// commands, entry query, read posting and entry release. Streams are read from real files
// through the stream prefetcher, and the player runs as the engine runs it: from its callback on
// the engine's callback list B.
#include "game/audio/players/stream_players.h"

#include <cmath>
#include <memory>
#include <thread>

#include "../audio_files_test_util.h"
#include "../plugin_test_util.h"

namespace {

using namespace audio;
using audiotest::stub_of;
using plugintest::FakeGraph;
using plugintest::ListView;
using plugintest::Params;
using plugintest::Placed;
using plugintest::TypeDesc;
namespace as = audiostream;
using audiofs::list_init;
using audiofs::list_push_back;

u32 sp() { return enginetest::gsp(); }

// ---- container fixtures ----

struct BitWriter {
    std::vector<u8> bytes;
    u32 n = 0;
    void put(u64 v, u32 width) {
        for (u32 i = width; i-- > 0; n++) {
            if (n % 8 == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= u8(0x80 >> (n % 8));
        }
    }
};

struct Header {
    u32 version = 1, codec = 3, channels = 2, rate = 22050, storage = 1, frames = 5000;
    s32 loop_start = -1;
    u32 loop_offset = 0;
    std::vector<u8> body() const {
        BitWriter w;
        w.put(version, 4);
        w.put(codec, 4);
        w.put(channels - 1, 6);
        w.put(rate, 18);
        w.put(storage, 2);
        w.put(loop_start >= 0, 1);
        w.put(frames, 29);
        if (loop_start >= 0) w.put(u32(loop_start), 32);
        if (loop_start >= 0 && storage == 1) w.put(loop_offset, 32);
        return w.bytes;
    }
};

struct Container {
    std::vector<u8> file;
    std::vector<std::vector<u8>> payloads;  // the data packets' bodies, in order
    u32 first_data = 0;                     // byte offset of the first data packet
    void add(char tag, const std::vector<u8>& body, u32 frames = 0) {
        const u32 length = u32(body.size()) + (tag == 'D' ? 8 : 4);
        file.push_back(u8(tag));
        file.push_back(u8(length >> 16));
        file.push_back(u8(length >> 8));
        file.push_back(u8(length));
        if (tag == 'D')
            for (int k = 3; k >= 0; k--) file.push_back(u8(frames >> (8 * k)));
        file.insert(file.end(), body.begin(), body.end());
    }
    // Header, `count` data packets with a skip packet after the second, then the end packet.
    static Container make(Header h, u32 count) {
        Container c;
        if (h.loop_start >= 0) {
            // The loop packet offset is known once the header's length is.
            h.loop_offset = 4 + u32(h.body().size());
        }
        c.add('H', h.body());
        c.first_data = u32(c.file.size());
        for (u32 k = 0; k < count; k++) {
            c.payloads.push_back(fstest::pattern_bytes(60 + 13 * k, k + 1));
            c.add('D', c.payloads.back(), 1152);
            if (k == 1) c.add('U', std::vector<u8>(9, 7));
        }
        c.add('E', {});
        return c;
    }
};

// A stream prefetcher with one reader over the file layer; reads are cut into packets.
struct Streams : fstest::PrefetchRig {
    Streams()
        : PrefetchRig(16384, 4096, 4096, "fstest_container_packet_cutter", fstest::container_packet_cutter) {}
};

// ---- packet stream player fixture ----

constexpr u32 kParamCount = 15;  // runtime values from +56, up to the outputs at +176

struct PacketPlayer {
    enginetest::CountingAllocator alloc;
    u32 engine = enginetest::make_engine(alloc);
    FakeGraph voice;
    TypeDesc type{{4}, std::vector<u32>(kParamCount, 0)};
    Placed inst{engine, voice.addr(), type.addr(), 2};
    // Stream references and their pool, one per slot.
    alignas(8) u32 pool[16] = {};
    alignas(8) u32 refs[4][8] = {};

    explicit PacketPlayer(u32 slots = 4) {
        store32(voice.addr() + kGraphEngine, engine);
        Params params{slots};
        EXPECT_EQ(lo32(f_002d4778(inst.block, params.addr(), 0, 0, sp())), 1u);
    }
    ~PacketPlayer() { f_002d4c64(inst.block, 0, 0, 0, sp()); }
    u32 slot(u32 i) { return ps_slot(inst.block, i); }
    u8 ring() { return inst.b(kPsRingState); }

    // Queues a streamed sound into slot i as the play command's handler does: its id, the
    // container's offset, a heap copy of the name, its stream reference and the first read.
    void queue(u32 i, Streams& s, const std::string& name, float id, bool finishes_voice = false) {
        const u32 sl = slot(i);
        std::memset(ptr<void>(sl), 0, kSlotSize);
        f_002e4f44(inst.block, i, 0, 0, sp());
        ref<double>(sl + kSlotOffset) = 0.0;
        ref<float>(sl + kSlotId) = id;
        const u32 copy = gallocator_aligned(alloc.addr(), u32(name.size() + 1), 0, 0, 16, 0, sp());
        std::memcpy(ptr<void>(copy), name.c_str(), name.size() + 1);
        store32(sl + kSlotName, copy);
        refs[i][5] = s.rd();  // +20 the reader
        ref<u16>(gaddr(refs[i]) + 24) = 1;
        store32(sl + kSlotPool, gaddr(pool));
        store32(sl + kSlotStream, gaddr(refs[i]));
        store32(sl + kSlotReader, s.rd());
        ref<u8>(sl + kSlotFinishesVoice) = finishes_voice ? 1 : 0;
        const u32 handle = lo32(f_00303264(s.rd(), copy, 0, 0, StackArgs(sp(), {0, inst.block, 0}).sp));
        ASSERT_NE(handle, 0u);
        store32(sl + kSlotHandle, handle);
        ref<u8>(sl + kSlotState) = kSlotQueued;
    }
    // One engine update's callbacks of list B.
    void update() { f_002c9040(engine + kEngCallbackLists, kListB, 0, 0, sp()); }
    // Updates until `done` holds; false when it never does.
    template <class F>
    bool update_until(F done) {
        for (int i = 0; i < 5000; i++) {
            update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    struct Taken {
        char tag;
        std::vector<u8> body;
    };
    // Next packet of slot i, waiting for the reader; the request is handed back.
    bool take(u32 i, Streams& s, Taken& out) {
        for (int k = 0; k < 5000; k++) {
            u32 data = 0, count = 0, request = 0;
            f_002b3c4c(inst.block, i, gaddr(&data), gaddr(&count), StackArgs(sp(), {gaddr(&request)}).sp);
            if (request) {
                out.tag = char(ref<u8>(data));
                const u32 skip = out.tag == 'D' ? 8 : 4;
                out.body.assign(ptr<u8>(data) + skip, ptr<u8>(data) + count);
                f_00302bf8(s.rd(), request, 0, 0, sp());
                return true;
            }
            if (ring() == kRingEnded) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST(PacketStreamPlayer, ConstructionRegistersTheUpdateAndDestroyReturnsEverything) {
    enginetest::CountingAllocator alloc;
    const u32 engine = enginetest::make_engine(alloc);
    FakeGraph voice;
    TypeDesc type{{4}, std::vector<u32>(kParamCount, 0)};
    for (u32 k = 0; k < kParamCount; k++) type.set(1 + k, 100 + k, 0);
    Params params{3};
    // A first instance grows the callback list's node pool, which the engine keeps.
    {
        Placed warm(engine, voice.addr(), type.addr(), 2);
        ASSERT_EQ(lo32(f_002d4778(warm.block, params.addr(), 0, 0, sp())), 1u);
        f_002d4c64(warm.block, 0, 0, 0, sp());
    }
    const int live = alloc.live;
    const u32 in_use = ListView(engine, kListB).in_use();
    Placed inst(engine, voice.addr(), type.addr(), 2);
    ASSERT_EQ(lo32(f_002d4778(inst.block, params.addr(), 0, 0, sp())), 1u);
    plugintest::expect_registered(engine, inst.block, inst + kPsRegistration, kListB,
                                  code_address(f_002e5240));
    EXPECT_EQ(inst.b(kPsRegistered), 1);
    EXPECT_EQ(inst.b(kPsSlotCount), 3);
    EXPECT_EQ(inst.w(kPsSlots), inst.block + 424);  // the block is 16-aligned
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(ref<u8>(ps_slot(inst.block, i) + kSlotState), 0);
    EXPECT_EQ(inst.w(kPsRingSize), 4096u);
    EXPECT_EQ(inst.f(kPsCurrentRate), 48000.0f);
    EXPECT_EQ(inst.w(kPsMarkerValues + 28), 0xFFFFFFFFu);
    EXPECT_EQ(inst.w(kPsParamCopiesA), 101u);  // the runtime values +64, +72, +80
    EXPECT_EQ(inst.w(kPsParamCopiesA + 8), 103u);
    EXPECT_EQ(inst.w(kPsParamCopiesB), 104u);  // from +88
    EXPECT_EQ(inst.b(kPsChannels), 2);
    // A ring and a name copy in a slot are given back by the destroy.
    store32(inst + kPsRing, gallocator_aligned(alloc.addr(), 2 * 4096, 0, 0, 16, 0, sp()));
    const u32 sl = ps_slot(inst.block, 1);
    store32(sl + kSlotName, gallocator_aligned(alloc.addr(), 16, 0, 0, 16, 0, sp()));
    ref<u8>(sl + kSlotState) = kSlotQueued;
    ref<u8>(inst + kPsCurrent) = 1;
    f_002d4c64(inst.block, 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, live);
    EXPECT_EQ(ListView(engine, kListB).in_use(), in_use);
    EXPECT_EQ(inst.b(kPsRegistered), 0);
    EXPECT_EQ(ref<u8>(sl + kSlotState), 0);
}

TEST(PacketStreamPlayer, PlaysAStreamPacketByPacketToItsEnd) {
    Streams s;
    Header h;
    const Container c = Container::make(h, 12);
    s.layer.put("one.pkt", c.file);
    PacketPlayer pp;
    pp.queue(0, s, s.layer.path("one.pkt"), 1.0f);
    const u32 sl = pp.slot(0);
    // The first update reads the header into the slot and starts feeding from it.
    ASSERT_TRUE(pp.update_until([&] { return ref<u8>(sl + kSlotState) != kSlotQueued; }));
    EXPECT_EQ(ref<u8>(sl + kSlotState), kSlotPlaying);
    EXPECT_EQ(ref<u8>(sl + kSlotChannels), 2);
    EXPECT_EQ(ref<u8>(sl + kSlotCodec), 3);
    EXPECT_EQ(ref<float>(sl + kSlotRate), 22050.0f);
    EXPECT_EQ(load32(sl + kSlotFrames), 5000u);
    EXPECT_EQ(s32(load32(sl + kSlotLoopStart)), -1);
    EXPECT_EQ(ref<u8>(sl + kSlotStorage), 1);
    EXPECT_EQ(pp.ring(), kRingData);
    // Every data packet is taken, in order, and the end packet ends the stream.
    ASSERT_TRUE(pp.update_until([&] { return pp.ring() == kRingEnded; }));
    EXPECT_EQ(s.p.buffered, 0);  // every request was handed back
    EXPECT_EQ(s.reader.pending, 0);
    EXPECT_EQ(pp.inst.f(kPsPlayId), 0.0f);  // no play was posted through the control
}

TEST(PacketStreamPlayer, PacketWalkSkipsAndLoopsBackToTheLoopPacket) {
    struct Case {
        bool loop;
    } cases[] = {{false}, {true}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.loop ? "looping" : "without loop");
        Streams s;
        Header h;
        h.loop_start = cs.loop ? 0 : -1;
        const Container c = Container::make(h, 5);
        s.layer.put("loop.pkt", c.file);
        PacketPlayer pp;
        pp.queue(0, s, s.layer.path("loop.pkt"), 1.0f);
        PacketPlayer::Taken t;
        ASSERT_TRUE(pp.take(0, s, t));
        ASSERT_EQ(t.tag, 'H');  // returned while the header is not read
        f_002e4f44(pp.inst.block, 0, gaddr(c.file.data()), 0, sp());
        EXPECT_EQ(load32(pp.slot(0) + kSlotLoopOffset), cs.loop ? c.first_data : 0u);
        // Two passes of the data packets when looping; one, then the end, without.
        const u32 passes = cs.loop ? 2 : 1;
        for (u32 pass = 0; pass < passes; pass++)
            for (size_t k = 0; k < c.payloads.size(); k++) {
                ASSERT_TRUE(pp.take(0, s, t)) << pass << " " << k;
                EXPECT_EQ(t.tag, 'D');
                EXPECT_EQ(t.body, c.payloads[k]) << pass << " " << k;
            }
        if (!cs.loop) {
            EXPECT_FALSE(pp.take(0, s, t));
            EXPECT_EQ(pp.ring(), kRingEnded);
        } else {
            EXPECT_NE(pp.ring(), kRingEnded);
        }
    }
}

TEST(PacketStreamPlayer, RingRoomGatesTheTakeAndTheTailIsCleared) {
    Streams s;
    const Container c = Container::make(Header{}, 40);
    s.layer.put("ring.pkt", c.file);
    PacketPlayer pp;
    pp.queue(0, s, s.layer.path("ring.pkt"), 1.0f);
    ASSERT_TRUE(pp.update_until([&] { return ref<u8>(pp.slot(0) + kSlotState) == kSlotPlaying; }));
    // A packet is ready for every case that admits one.
    auto service = [&](u32 r, u32 w) {
        store32(pp.inst + kPsRingRead, r);
        store32(pp.inst + kPsRingWrite, w);
        for (int i = 0; i < 5000; i++) {
            if (s.reader.pending > 0 || lo32(f_00301bec(s.rd(), 0, 0, 0, sp())) > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return lo32(f_002b4058(pp.inst.block, 0, 0, 0, sp()));
    };
    struct Case {
        u32 r, w, taken;
    } cases[] = {
        {0, 0, 1},        // equal positions: the whole ring is free
        {40, 2100, 0},    // 2100 + 2040 is not below 4096 and 40 is not above 44
        {100, 2100, 1},   // 100 is above 44
        {1000, 3000, 1},  // 3000 + 2040 - 4096 = 944
        {3000, 500, 1},   // read ahead of write by more than 2040
        {2000, 500, 0},   // by 1500 only
    };
    for (const auto& cs : cases) EXPECT_EQ(service(cs.r, cs.w), cs.taken) << cs.r << " " << cs.w;

    // A short fill after a data packet clears the free part of each channel's region.
    const u32 ring = gallocator_aligned(pp.alloc.addr(), 3 * 4096, 0, 0, 16, 0, sp());
    std::memset(ptr<void>(ring), 0xAA, 3 * 4096);
    store32(pp.inst + kPsRing, ring);
    ASSERT_EQ(service(100, 1000), 1u);
    ASSERT_EQ(pp.ring(), kRingCleared);
    for (u32 ch = 0; ch < 3; ch++) {
        const u8* region = ptr<u8>(ring + 4096 * ch);
        const bool cleared = ch < 2;  // the slot's two channels
        EXPECT_EQ(region[0], cleared ? 0 : 0xAA) << ch;
        EXPECT_EQ(region[99], cleared ? 0 : 0xAA) << ch;
        EXPECT_EQ(region[100], 0xAA) << ch;  // the filled part stays
        EXPECT_EQ(region[999], 0xAA) << ch;
        EXPECT_EQ(region[1000], cleared ? 0 : 0xAA) << ch;
        EXPECT_EQ(region[4095], cleared ? 0 : 0xAA) << ch;
    }
    // Without a stream reference nothing is taken.
    store32(pp.slot(0) + kSlotStream, 0);
    EXPECT_EQ(service(0, 0), 0u);
    store32(pp.slot(0) + kSlotStream, gaddr(pp.refs[0]));
}

TEST(PacketStreamPlayer, SlotsPlayInTurnAndAResidentSoundFinishesAtOnce) {
    Streams s;
    const Container first = Container::make(Header{}, 3);
    Header resident;
    resident.storage = 0;
    Container second;
    second.add('H', resident.body());
    second.add('E', {});
    s.layer.put("a.pkt", first.file);
    s.layer.put("b.pkt", second.file);
    PacketPlayer pp;
    pp.queue(0, s, s.layer.path("a.pkt"), 1.0f);
    pp.queue(1, s, s.layer.path("b.pkt"), 2.0f);
    // The first slot feeds; the second waits while a data packet is pending, then, once the
    // first stream has ended, reads its header: resident, it is finished at once.
    ASSERT_TRUE(pp.update_until([&] { return ref<u8>(pp.slot(1) + kSlotState) == kSlotFinished; }));
    EXPECT_EQ(pp.ring(), kRingEnded);
    EXPECT_EQ(pp.inst.b(kPsCurrent), 0);
    EXPECT_EQ(ref<u8>(pp.slot(0) + kSlotState), kSlotPlaying);
    // Releasing the finished second slot leaves the first one current.
    pp.update();
    EXPECT_EQ(ref<u8>(pp.slot(1) + kSlotState), kSlotFree);
    EXPECT_EQ(pp.inst.b(kPsCurrent), 0);
    EXPECT_EQ(ref<u8>(pp.slot(0) + kSlotState), kSlotPlaying);
    EXPECT_EQ(pp.pool[13], 1u);  // its stream reference was released
    // The end of the current slot moves playing on and starts the ring over.
    ref<u8>(pp.slot(0) + kSlotState) = kSlotFinished;
    store32(pp.inst + kPsFramesPlayed, 99);
    pp.update();
    EXPECT_EQ(ref<u8>(pp.slot(0) + kSlotState), kSlotFree);
    EXPECT_EQ(pp.inst.b(kPsCurrent), 1);
    EXPECT_EQ(pp.pool[13], 2u);
    EXPECT_EQ(pp.ring(), kRingIdle);
    EXPECT_EQ(pp.inst.w(kPsFramesPlayed), 0u);
    EXPECT_EQ(ref<double>(pp.inst + kPsPosition), 0.0);
}

// A resident sound between two streamed ones is released out of turn; when the first one ends,
// playing moves past the free slot to the third one instead of falling idle.
TEST(PacketStreamPlayer, PlayingMovesPastASlotReleasedOutOfTurn) {
    Streams s;
    const Container streamed = Container::make(Header{}, 3);
    Header resident;
    resident.storage = 0;
    Container second;
    second.add('H', resident.body());
    second.add('E', {});
    s.layer.put("a.pkt", streamed.file);
    s.layer.put("b.pkt", second.file);
    s.layer.put("c.pkt", streamed.file);
    PacketPlayer pp;
    pp.queue(0, s, s.layer.path("a.pkt"), 1.0f);
    pp.queue(1, s, s.layer.path("b.pkt"), 2.0f);
    pp.queue(2, s, s.layer.path("c.pkt"), 3.0f);
    ASSERT_TRUE(pp.update_until([&] { return ref<u8>(pp.slot(1) + kSlotState) == kSlotFree; }));
    ASSERT_EQ(pp.inst.b(kPsCurrent), 0);
    ASSERT_NE(ref<u8>(pp.slot(2) + kSlotState), kSlotFree);
    ref<u8>(pp.slot(0) + kSlotState) = kSlotFinished;
    pp.update();
    EXPECT_EQ(ref<u8>(pp.slot(0) + kSlotState), kSlotFree);
    EXPECT_EQ(pp.inst.b(kPsCurrent), 2);
    EXPECT_NE(ref<u8>(pp.slot(2) + kSlotState), kSlotFree);
    EXPECT_EQ(ref<float>(pp.inst + kPsPlayId), 3.0f);
    // The third sound plays on to its end and is released in turn.
    ref<u8>(pp.slot(2) + kSlotState) = kSlotFinished;
    pp.update();
    EXPECT_EQ(ref<u8>(pp.slot(2) + kSlotState), kSlotFree);
    EXPECT_EQ(pp.inst.b(kPsCurrent), 3);
    EXPECT_EQ(pp.pool[13], 3u);
}

TEST(PacketStreamPlayer, AStreamWithoutHeaderOrFileEndsItsSlot) {
    Container no_header;  // data first, no header packet
    no_header.add('D', std::vector<u8>(20, 1), 10);
    no_header.add('E', {});
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing file" : "no header");
        Streams s;
        if (!missing) s.layer.put("bad.pkt", no_header.file);
        PacketPlayer pp;
        pp.queue(0, s, s.layer.path("bad.pkt"), 1.0f);
        const bool ended = pp.update_until([&] { return ref<u8>(pp.slot(0) + kSlotState) == kSlotFinished; });
        const u32 h = load32(pp.slot(0) + kSlotHandle);
        ASSERT_TRUE(ended) << "handle state " << sres(f_00302cf0(s.rd(), h, 0, 0, sp())) << " bytes "
                           << lo32(f_00302ca4(s.rd(), h, 0, 0, sp())) << " manager " << s.p.state
                           << " pending " << s.reader.pending;
        EXPECT_EQ(pp.ring(), kRingIdle);
        EXPECT_EQ(ref<u8>(pp.slot(0) + kSlotCodec), kCodecUnknown);
    }
}

// Seeded mutations of a looping container (tags, lengths, header bits, truncation): every one
// is played for a while without a crash, a hang or a read of a packet past its bytes, and the
// player then gives back every stream request and everything it allocated.
TEST(PacketStreamPlayer, MutatedContainersPlayOrEndCleanly) {
    Header h;
    h.loop_start = 10;
    const Container base = Container::make(h, 6);
    u32 seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (u32 run = 0; run < 24; run++) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        std::vector<u8> file = base.file;
        const u32 edits = 1 + next() % 4;
        for (u32 k = 0; k < edits; k++) {
            const u32 at = next() % u32(file.size());
            switch (next() % 4) {
                case 0:
                    file[at] = u8(next());
                    break;
                case 1:
                    file[at] = "HDUEX"[next() % 5];
                    break;
                case 2:
                    file[at] ^= u8(1u << (next() % 8));
                    break;
                default:
                    file.resize(at + 1);
                    break;
            }
        }
        Streams s;
        s.layer.put("m.pkt", file);
        auto pp = std::make_unique<PacketPlayer>();
        const int live = pp->alloc.live;
        pp->queue(0, s, s.layer.path("m.pkt"), 1.0f);
        for (int i = 0; i < 60; i++) {
            pp->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const u8 state = ref<u8>(pp->slot(0) + kSlotState);
        EXPECT_LE(state, kSlotFinished);
        f_002ce7dc(pp->inst.block, 0, 0, 0, sp());
        EXPECT_EQ(pp->alloc.live, live);  // the name copy is given back with the slot
        EXPECT_EQ(pp->pool[13], 1u);
        pp.reset();
    }
}

TEST(PacketStreamPlayer, ControlPostsPlaysAndAnswersQueries) {
    PacketPlayer pp;
    const u32 e = pp.engine, inst = pp.inst.block;
    alignas(8) u8 req[64] = {};
    const u32 r = gaddr(req);
    store32(r + 0, 0x11);
    ref<u8>(r + 8) = 1;
    store32(r + 24, 0x24);
    store32(r + 32, 0x32);
    store32(r + 36, 0x36);
    store32(r + 48, 0x48);
    const char name[] = "sounds/x.pkt";  // 12 characters
    store32(r + 40, gaddr(name));
    const u32 used = load32(e + kEngineCommandUsed);
    ASSERT_EQ(lo32(f_002b3658(inst, 0, r, 0, sp())), 1u);
    const u32 c = load32(e + kEngineCommandBase) + used;
    EXPECT_EQ(load32(e + kEngineCommandUsed) - used, 56u);
    EXPECT_EQ(load32(c), packet_play_command_address());
    EXPECT_EQ(load32(c + 4), inst);
    EXPECT_EQ(load32(c + 8), 0x24u);
    EXPECT_EQ(load32(c + 16), 0x32u);
    EXPECT_EQ(load32(c + 20), 0x36u);
    EXPECT_EQ(load32(c + 24), 0x11u);
    EXPECT_EQ(load32(c + 28), 0x48u);
    EXPECT_EQ(load16(c + 32), 56);
    EXPECT_EQ(ref<u8>(c + 34), 1);
    EXPECT_EQ(ref<float>(c + 36), kStreamIdStep);
    EXPECT_STREQ(ptr<char>(c + 40), name);
    EXPECT_EQ(ref<float>(r + 16), kStreamIdStep);
    EXPECT_EQ(pp.inst.w(kPsPlaysPosted), 1u);
    // The play id restarts at the step when it would reach the limit.
    ref<float>(inst + kPsLastId) = kStreamIdLimit - kStreamIdStep;
    store32(r + 40, 0);
    f_002b3658(inst, 0, r, 0, sp());
    EXPECT_EQ(ref<float>(r + 16), kStreamIdStep);
    EXPECT_EQ(load16(load32(e + kEngineCommandBase) + used + 56 + 32), 44);
    // Stop and code 4.
    const u32 before = load32(e + kEngineCommandUsed);
    f_002b3658(inst, 1, r, 0, sp());
    f_002b3658(inst, 4, r, 0, sp());
    const u32 c1 = load32(e + kEngineCommandBase) + before;
    EXPECT_EQ(load32(c1), code_address(f_002ce91c));
    EXPECT_EQ(load32(c1 + 8), code_address(f_002b00ac));
    EXPECT_EQ(load32(c1 + 16), 0x11u);
    EXPECT_EQ(load32(c1 + 20), load32(r + 8));

    // Finished query: current id 5, bounds (2, 8].
    ref<float>(inst + kPsPlayId) = 5.0f;
    ref<float>(inst + kPsIdLower) = 2.0f;
    ref<float>(inst + kPsIdUpper) = 8.0f;
    struct Q {
        float t;
        double length;
        u8 done;
    } qs[] = {{3.0f, 1.0, 1}, {5.0f, 0.0, 1}, {5.0f, 1.0, 0}, {6.0f, 0.0, 1},
              {8.0f, 0.0, 1}, {8.5f, 0.0, 0}, {2.0f, 0.0, 1}, {1.0f, 1.0, 1}};
    for (const auto& q : qs) {
        ref<double>(inst + kPsLength) = q.length;
        ref<float>(r) = q.t;
        ref<u8>(r + 8) = 9;
        f_002b3658(inst, 2, r, 0, sp());
        EXPECT_EQ(ref<u8>(r + 8), q.done) << q.t << " " << q.length;
    }

    // Slot query: a resident playing slot, a queued one, and no match.
    const u32 s0 = pp.slot(0), s1 = pp.slot(1);
    ref<float>(s0 + kSlotId) = 7.0f;
    ref<u8>(s0 + kSlotState) = kSlotQueued;
    ref<float>(s1 + kSlotId) = 7.0f;
    ref<u8>(s1 + kSlotState) = kSlotFeeding;
    ref<u8>(s1 + kSlotStorage) = 0;
    ref<float>(r) = 7.0f;
    f_002b3658(inst, 3, r, 0, sp());
    EXPECT_EQ(load32(r + 8), 0u);
    EXPECT_EQ(ref<u8>(r + 16), 1);
    ref<u8>(s1 + kSlotStorage) = 1;  // streamed, but without a reader: all its bytes are in
    store32(s1 + kSlotBytes, 321);
    f_002b3658(inst, 3, r, 0, sp());
    EXPECT_EQ(load32(r + 8), 321u);
    EXPECT_EQ(ref<u8>(r + 16), 1);
    ref<float>(r) = 8.0f;
    f_002b3658(inst, 3, r, 0, sp());
    EXPECT_EQ(load32(r + 8), 0u);
    EXPECT_EQ(ref<u8>(r + 16), 0);
    std::memset(ptr<void>(s0), 0, kSlotSize);
    std::memset(ptr<void>(s1), 0, kSlotSize);

    // A full command buffer refuses the play: it is not counted as posted.
    enginetest::CountingAllocator small_alloc;
    const u32 small = enginetest::make_engine(small_alloc, 48);
    store32(inst + kInstEngine, small);
    store32(r + 40, gaddr(name));
    const u32 posted = pp.inst.w(kPsPlaysPosted);
    EXPECT_EQ(lo32(f_002b3658(inst, 0, r, 0, sp())), 0u);
    EXPECT_EQ(pp.inst.w(kPsPlaysPosted), posted);
    store32(inst + kInstEngine, e);
}

// A pool of shared open streams over one reader, found by its id in the process-wide list.
struct StreamPool {
    alignas(8) double clock = 0.0;
    alignas(8) u8 refs[4][32] = {};
    u32 words[16] = {};
    u32 saved = g_voice_limit_groups;
    StreamPool(u32 id, u32 reader) {
        words[0] = gaddr(&clock);
        words[1] = gaddr(refs);
        words[12] = words[13] = 4;  // references, of which free
        words[14] = id;
        for (auto& r : refs) store32(gaddr(r) + 20, reader);
        words[3] = saved;
        g_voice_limit_groups = gaddr(words) + 12;
    }
    ~StreamPool() { g_voice_limit_groups = saved; }
    u32 ref_addr(u32 k) { return gaddr(refs[k]); }
    u16 users(u32 k) { return load16(ref_addr(k) + 24); }
    u32 free_count() { return words[13]; }
};

// A play request as the game side fills it.
struct PlayRequest {
    alignas(8) u8 bytes[64] = {};
    std::string name;
    PlayRequest(const std::string& file, u32 pool, double offset, bool finishes_voice = false) : name(file) {
        ref<u8>(gaddr(bytes) + 8) = finishes_voice ? 1 : 0;
        ref<double>(gaddr(bytes) + 32) = offset;
        store32(gaddr(bytes) + 40, gaddr(name.c_str()));
        store32(gaddr(bytes) + 48, pool);
    }
    float post(u32 inst) {
        EXPECT_EQ(lo32(f_002b3658(inst, 0, gaddr(bytes), 0, sp())), 1u);
        return ref<float>(gaddr(bytes) + 16);
    }
};

// Runs the posted commands as the engine update does, without the players' callbacks.
void run_commands(u32 engine) {
    const u32 base = load32(engine + kEngineCommandBase), end = base + load32(engine + kEngineCommandUsed);
    for (u32 at = base; at < end;) at += lo32(call_ind(load32(at), at, 0, 0, 0, sp()));
    store32(engine + kEngineCommandUsed, 0);
}

constexpr u32 kPoolId = 0x5057;
constexpr u32 kJunk = 37;  // bytes in the file before the container

TEST(PacketStreamPlayer, PlaysPostedThroughTheControlAreQueuedStartedAndFedInOrder) {
    Streams s;
    const Container c = Container::make(Header{}, 6);
    std::vector<u8> file(kJunk, 0x5A);
    file.insert(file.end(), c.file.begin(), c.file.end());
    s.layer.put("p.pkt", file);
    StreamPool pool(kPoolId, s.rd());  // outlives the player, which releases into it
    PacketPlayer pp;
    ref<float>(pp.voice.addr() + kGraphPriority) = 2.5f;
    const u32 inst = pp.inst.block;
    const int live = pp.alloc.live;
    PlayRequest a(s.layer.path("p.pkt"), kPoolId, kJunk), b(s.layer.path("p.pkt"), kPoolId, kJunk, true);
    const float id_a = a.post(inst), id_b = b.post(inst);
    EXPECT_EQ(pp.inst.w(kPsPlaysPosted), 2u);
    // The engine update runs both commands, then the player: the first slot is started, or
    // waits for its header; the second stays queued behind it.
    f_002c9224(pp.engine, 0, 0, 0, sp());
    EXPECT_EQ(pp.inst.w(kPsPlaysPosted), 0u);
    EXPECT_EQ(pp.inst.b(kPsByte301), 2);
    EXPECT_EQ(pp.inst.f(kPsIdUpper), id_b);
    EXPECT_EQ(pp.inst.f(kPsIdLower), id_b);
    EXPECT_EQ(pp.alloc.live, live + 2);  // a name copy each
    const u32 s0 = pp.slot(0), s1 = pp.slot(1);
    EXPECT_NE(ref<u8>(s0 + kSlotState), kSlotFree);
    EXPECT_EQ(ref<float>(s0 + kSlotId), id_a);
    EXPECT_EQ(ref<u8>(s0 + kSlotFinishesVoice), 0);
    EXPECT_EQ(ref<u8>(s1 + kSlotState), kSlotQueued);
    EXPECT_EQ(ref<float>(s1 + kSlotId), id_b);
    EXPECT_EQ(ref<double>(s1 + kSlotOffset), double(kJunk));
    EXPECT_EQ(ref<u8>(s1 + kSlotFinishesVoice), 1);
    EXPECT_EQ(ref<u8>(s1 + kSlotCodec), kCodecUnknown);
    EXPECT_EQ(ref<u8>(s1 + kSlotChannels), 0);
    const u32 name = load32(s1 + kSlotName);
    ASSERT_NE(name, 0u);
    EXPECT_NE(name, gaddr(b.name.c_str()));
    EXPECT_STREQ(ptr<char>(name), b.name.c_str());
    // Both slots share the player's stream reference, which took the voice's priority.
    EXPECT_EQ(load32(s1 + kSlotPool), gaddr(pool.words));
    EXPECT_EQ(load32(s1 + kSlotStream), pool.ref_addr(0));
    EXPECT_EQ(load32(s0 + kSlotStream), pool.ref_addr(0));
    EXPECT_EQ(pool.users(0), 2);
    EXPECT_EQ(ref<float>(pool.ref_addr(0) + 8), 2.5f);
    EXPECT_EQ(load32(s1 + kSlotReader), s.rd());
    EXPECT_NE(load32(s1 + kSlotHandle), 0u);

    // The first slot reads its header and takes its first data packet; the rest of the
    // container's data packets follow in order from the file offset given. (No update may run
    // once it plays: each one consumes a packet.)
    auto playing = [&] { return ref<u8>(s0 + kSlotState) == kSlotPlaying; };
    ASSERT_TRUE(playing() || pp.update_until(playing));
    EXPECT_EQ(ref<u8>(s0 + kSlotChannels), 2);
    EXPECT_EQ(ref<float>(s0 + kSlotRate), 22050.0f);
    EXPECT_EQ(load32(s0 + kSlotFrames), 5000u);
    EXPECT_EQ(pp.ring(), kRingData);
    PacketPlayer::Taken t;
    for (size_t k = 1; k < c.payloads.size(); k++) {
        ASSERT_TRUE(pp.take(0, s, t)) << k;
        EXPECT_EQ(t.tag, 'D');
        EXPECT_EQ(t.body, c.payloads[k]) << k;
    }
    EXPECT_FALSE(pp.take(0, s, t));
    EXPECT_EQ(pp.ring(), kRingEnded);

    // The stop command gives back both name copies and the stream reference.
    alignas(8) u8 stop[16] = {};
    ASSERT_EQ(lo32(f_002b3658(inst, 1, gaddr(stop), 0, sp())), 1u);
    f_002c9224(pp.engine, 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(s0 + kSlotState), kSlotFree);
    EXPECT_EQ(ref<u8>(s1 + kSlotState), kSlotFree);
    EXPECT_EQ(pp.alloc.live, live);
    EXPECT_EQ(pool.users(0), 0);
    EXPECT_EQ(pool.free_count(), 4u);
    EXPECT_EQ(pp.inst.b(kPsByte301), 0);
}

TEST(PacketStreamPlayer, DestroyGivesBackQueuedPlays) {
    Streams s;
    s.layer.put("d.pkt", Container::make(Header{}, 30).file);
    StreamPool pool(kPoolId, s.rd());
    auto pp = std::make_unique<PacketPlayer>();
    const int live = pp->alloc.live;
    PlayRequest a(s.layer.path("d.pkt"), kPoolId, 0.0);
    a.post(pp->inst.block);
    a.post(pp->inst.block);
    a.post(pp->inst.block);
    f_002c9224(pp->engine, 0, 0, 0, sp());
    EXPECT_EQ(pp->alloc.live, live + 3);
    EXPECT_EQ(pool.users(0), 3);
    f_002d4c64(pp->inst.block, 0, 0, 0, sp());
    EXPECT_EQ(pp->alloc.live, live);
    EXPECT_EQ(pool.users(0), 0);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(ref<u8>(pp->slot(i) + kSlotState), kSlotFree) << i;
    pp.reset();
}

// A resident sound queued behind a playing one is finished and released out of turn, leaving a
// free slot between the playing one and a later play: stopping gives back the later one too.
TEST(PacketStreamPlayer, StopReleasesPlaysQueuedBehindAReleasedSlot) {
    Streams s;
    Header resident;
    resident.storage = 0;
    Container b;
    b.add('H', resident.body());
    b.add('E', {});
    s.layer.put("a.pkt", Container::make(Header{}, 4).file);
    s.layer.put("b.pkt", b.file);
    StreamPool pool(kPoolId, s.rd());
    PacketPlayer pp;
    const int live = pp.alloc.live;
    PlayRequest first(s.layer.path("a.pkt"), kPoolId, 0.0), second(s.layer.path("b.pkt"), kPoolId, 0.0);
    first.post(pp.inst.block);
    second.post(pp.inst.block);
    first.post(pp.inst.block);
    f_002c9224(pp.engine, 0, 0, 0, sp());
    ASSERT_TRUE(pp.update_until([&] { return ref<u8>(pp.slot(1) + kSlotState) == kSlotFinished; }));
    pp.update();
    ASSERT_EQ(ref<u8>(pp.slot(1) + kSlotState), kSlotFree);
    ASSERT_NE(ref<u8>(pp.slot(0) + kSlotState), kSlotFree);
    ASSERT_NE(ref<u8>(pp.slot(2) + kSlotState), kSlotFree);
    alignas(8) u8 stop[16] = {};
    f_002b3658(pp.inst.block, 1, gaddr(stop), 0, sp());
    f_002c9224(pp.engine, 0, 0, 0, sp());
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(ref<u8>(pp.slot(i) + kSlotState), kSlotFree) << i;
    EXPECT_EQ(pp.alloc.live, live);
    EXPECT_EQ(pool.users(0), 0);
}

// A play that finds its slot taken, or cannot open its stream, leaves the slot as it was and
// holds nothing: no name copy, no stream reference, no read.
TEST(PacketStreamPlayer, PlaysThatCannotBeQueuedHoldNothing) {
    struct Case {
        const char* what;
        bool busy, empty_name, no_reader, no_copy;
        u32 pool_id;
    } cases[] = {
        {"busy slot", true, false, false, false, kPoolId},
        {"unknown pool", false, false, false, false, kPoolId + 1},
        {"pool without reader", false, false, true, false, kPoolId},
        {"empty name", false, true, false, false, kPoolId},
        {"no memory for the name", false, false, false, true, kPoolId},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        Streams s;
        s.layer.put("r.pkt", Container::make(Header{}, 4).file);
        StreamPool pool(kPoolId, cs.no_reader ? 0 : s.rd());
        PacketPlayer pp(1);
        const u32 inst = pp.inst.block, sl = pp.slot(0);
        PlayRequest first(s.layer.path("r.pkt"), kPoolId, 0.0);
        PlayRequest second(cs.empty_name ? "" : s.layer.path("r.pkt"), cs.pool_id, 0.0);
        float queued = 0.0f;
        if (cs.busy) {
            queued = first.post(inst);
            run_commands(pp.engine);
            ASSERT_EQ(ref<u8>(sl + kSlotState), kSlotQueued);
        }
        std::vector<u8> before(ptr<u8>(sl), ptr<u8>(sl) + kSlotSize);
        const int live = pp.alloc.live;
        const u16 users = pool.users(0);
        if (cs.no_copy) pp.alloc.fail_at = pp.alloc.calls;
        const float refused = second.post(inst);
        run_commands(pp.engine);
        EXPECT_EQ(std::memcmp(before.data(), ptr<void>(sl), kSlotSize), 0);
        EXPECT_EQ(pp.alloc.live, live);
        EXPECT_EQ(pool.users(0), users);
        EXPECT_EQ(pp.inst.w(kPsPlaysPosted), 0u);
        EXPECT_EQ(pp.inst.b(kPsByte301), 0);
        EXPECT_EQ(pp.inst.f(kPsIdUpper), refused);
        EXPECT_EQ(pp.inst.f(kPsIdLower), queued);
    }
}

TEST(PacketStreamPlayer, StopCommandEndsTheVoiceAndReleasesEverySlot) {
    Streams s;
    const Container c = Container::make(Header{}, 30);
    s.layer.put("s.pkt", c.file);
    PacketPlayer pp;
    pp.queue(0, s, s.layer.path("s.pkt"), 1.0f);
    pp.queue(1, s, s.layer.path("s.pkt"), 2.0f);
    ASSERT_TRUE(pp.update_until([&] { return ref<u8>(pp.slot(0) + kSlotState) == kSlotPlaying; }));
    // The engine update runs the stop command, which marks the current slot; its callbacks
    // then stop everything and end the voice.
    alignas(8) u8 req[64] = {};
    ASSERT_EQ(lo32(f_002b3658(pp.inst.block, 1, gaddr(req), 0, sp())), 1u);
    const int live = pp.alloc.live;
    f_002c9224(pp.engine, 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(pp.voice.addr() + kGraphState), 2);
    EXPECT_EQ(load32(pp.voice.addr() + kGraphEndReason), 4u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(ref<u8>(pp.slot(i) + kSlotState), kSlotFree) << i;
    EXPECT_EQ(pp.alloc.live, live - 2);  // both name copies
    EXPECT_EQ(pp.pool[13], 2u);          // both stream references
    EXPECT_EQ(pp.ring(), kRingIdle);
    // A stopped voice does nothing more.
    pp.update();
    EXPECT_EQ(ref<u8>(pp.voice.addr() + kGraphState), 2);
}

TEST(PacketStreamPlayer, ReleasingASlotThatCarriesTheVoiceEndsIt) {
    Streams s;
    const Container c = Container::make(Header{}, 2);
    s.layer.put("v.pkt", c.file);
    PacketPlayer pp;
    ref<float>(pp.inst + kPsLastId) = 6.0f;
    pp.queue(0, s, s.layer.path("v.pkt"), 6.0f, true);
    ref<float>(pp.inst + kPsCurrentId) = 6.0f;
    f_002ce70c(pp.inst.block, 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(pp.voice.addr() + kGraphState), 2);
    EXPECT_EQ(load32(pp.voice.addr() + kGraphEndReason), 3u);
    EXPECT_EQ(pp.inst.f(kPsPlayId), 6.0f);
    const u8 zero[kSlotSize] = {};
    EXPECT_EQ(std::memcmp(ptr<void>(pp.slot(0)), zero, kSlotSize), 0);
}

// ---- bank stream player ----

struct BankPlayer {
    enginetest::CountingAllocator alloc;
    u32 engine = enginetest::make_engine(alloc);
    FakeGraph voice;
    TypeDesc type{{4}, {0, 0, 0, 0}};
    Placed inst{engine, voice.addr(), type.addr(), 2};
    u32 bank = 0;
    explicit BankPlayer(u32 entries = 3) {
        store32(voice.addr() + kGraphEngine, engine);
        Params params{entries};
        EXPECT_EQ(lo32(f_002d1ef8(inst.block, params.addr(), type.addr(), 0, sp())), 1u);
        bank = inst.w(kBsBank);
    }
    ~BankPlayer() {
        if (inst.w(kBsBank)) f_002d4d80(inst.block, 0, 0, 0, sp());
    }
};

TEST(BankStreamPlayer, ConstructionLaysOutTheBankRecordAndDestroyReturnsIt) {
    enginetest::CountingAllocator alloc;
    const u32 engine = enginetest::make_engine(alloc);
    FakeGraph voice;
    TypeDesc type{{4}, {0, 0}};
    Params params{3};
    {
        Placed warm(engine, voice.addr(), type.addr(), 2);
        ASSERT_EQ(lo32(f_002d1ef8(warm.block, params.addr(), type.addr(), 0, sp())), 1u);
        f_002d4d80(warm.block, 0, 0, 0, sp());
    }
    const int live = alloc.live;
    Placed inst(engine, voice.addr(), type.addr(), 2);
    ASSERT_EQ(lo32(f_002d1ef8(inst.block, params.addr(), type.addr(), 0, sp())), 1u);
    const u32 bank = inst.w(kBsBank);
    ASSERT_NE(bank, 0u);
    const u32 list = inst.w(kBsSharedList);
    ASSERT_NE(list, 0u);
    const u32 m = load32(list + 12);
    EXPECT_EQ(load32(bank + kBankRequests), bank + 64);
    EXPECT_EQ(load32(bank + kBankItems), bank + 64 + 80);
    EXPECT_EQ(load32(bank + kBankRecords), bank + 144 + 88 * 3);
    EXPECT_EQ(load32(bank + kBankBuffers), bank + 144 + 160 * 3);
    for (u32 j = 0; j < 3; j++) {
        const u32 rec = load32(bank + kBankRecords) + 72 * j;
        EXPECT_EQ(load32(rec + kBankRecordList), list);
        EXPECT_EQ(load32(rec + kBankRecordBufferA), bank + 144 + 160 * 3 + 2 * m * j);
        EXPECT_EQ(load32(rec + kBankRecordBufferSize), m);
    }
    EXPECT_EQ(inst.b(kBsEntryCount), 3);
    EXPECT_EQ(inst.b(kBsFloatWords), 2);
    EXPECT_EQ(ref<u8>(bank + kBankFreeEntries), 3);
    EXPECT_EQ(inst.b(kBsReleasingAll), 0);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(ref<u8>(bs_entry(inst.block, i) + kBeState), 0);
        EXPECT_EQ(load32(bs_entry(inst.block, i) + kBeWord40), 255u);
    }
    EXPECT_EQ(bs_entry(inst.block, 0), inst.block + 184 + 8);
    plugintest::expect_registered(engine, inst.block, bank + kBankRegistration, kListB,
                                  code_address(f_002ec2dc));
    EXPECT_EQ(inst.w(kInstRegistrations), bank + kBankRegistration);
    EXPECT_EQ(ref<u8>(bank + kBankRegistered), 1);
    f_002d4d80(inst.block, 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, live);
    EXPECT_EQ(inst.w(kBsBank), 0u);
    EXPECT_EQ(inst.b(kInstRegistrationCount), 0);

    // A bank record that cannot be allocated fails the construction.
    Placed failing(engine, voice.addr(), type.addr(), 2);
    alloc.fail_at = alloc.calls;
    EXPECT_EQ(lo32(f_002d1ef8(failing.block, params.addr(), type.addr(), 0, sp())), 0u);
    EXPECT_EQ(load32(failing.block + kBsBank), 0u);
    f_002d4d80(failing.block, 0, 0, 0, sp());  // a failed instance is destroyed safely
    EXPECT_EQ(alloc.live, live);
}

TEST(BankStreamPlayer, PlayPostsOnlyWithAFreeEntry) {
    BankPlayer bp;
    const u32 e = bp.engine, inst = bp.inst.block;
    alignas(8) u8 req[72] = {};
    const u32 r = gaddr(req);
    store32(r + 0, 0xA0);
    store32(r + 4, 0xA4);
    store32(r + 16, 0xB0);
    store32(r + 32, 0xC0);
    store32(r + 56, 0xD8);
    store32(r + 60, 0xDC);
    ref<u8>(r + 40) = 3;
    const char name[] = "bank.bin";  // 8 characters
    store32(r + 8, gaddr(name));
    struct Case {
        double duration;
        u32 count;
    } cases[] = {{2.75, 2}, {std::nan(""), 0}, {-1.0, 0}, {0.0, 0}, {5e9, 0xFFFFFFFFu}};
    u32 posted = 0;
    for (const auto& cs : cases) {
        ref<double>(r + 24) = cs.duration;
        ref<u8>(bp.bank + kBankFreeEntries) = 1;
        const u32 used = load32(e + kEngineCommandUsed);
        ASSERT_EQ(lo32(f_002b3934(inst, 0, r, 0, sp())), 1u);
        posted++;
        const u32 c = load32(e + kEngineCommandBase) + used;
        EXPECT_EQ(load32(e + kEngineCommandUsed) - used, 60u);
        EXPECT_EQ(load32(c), code_address(f_002e7a68));
        EXPECT_EQ(load32(c + 4), inst);
        EXPECT_EQ(load32(c + 8), 0xA0u);
        EXPECT_EQ(load32(c + 12), 0xA4u);
        EXPECT_EQ(load32(c + 16), 0xD8u);
        EXPECT_EQ(load32(c + 20), 0xDCu);
        EXPECT_EQ(load32(c + 24), 0xB0u);
        EXPECT_EQ(ref<float>(c + 28), ref<float>(r + 48));
        EXPECT_EQ(load32(c + 32), 0xC0u);
        EXPECT_EQ(load32(c + 36), cs.count) << cs.duration;
        EXPECT_EQ(load16(c + 40), 60);
        EXPECT_EQ(ref<u8>(c + 42), 3);
        EXPECT_STREQ(ptr<char>(c + 48), name);
        EXPECT_EQ(ref<u8>(bp.bank + kBankFreeEntries), 0);
    }
    EXPECT_EQ(load32(bp.bank + kBankPlaysPosted), posted);
    EXPECT_EQ(ref<float>(r + 48), 5.0f * kStreamIdStep);
    // No free entry: the id advances, nothing is posted.
    const u32 used = load32(e + kEngineCommandUsed);
    EXPECT_EQ(lo32(f_002b3934(inst, 0, r, 0, sp())), 0u);
    EXPECT_EQ(load32(e + kEngineCommandUsed), used);
    EXPECT_EQ(ref<float>(r + 48), 6.0f * kStreamIdStep);
    EXPECT_EQ(load32(bp.bank + kBankPlaysPosted), posted);
    // Stop and code 4.
    f_002b3934(inst, 1, r, 0, sp());
    f_002b3934(inst, 4, r, 0, sp());
    const u32 c = load32(e + kEngineCommandBase) + used;
    EXPECT_EQ(load32(e + kEngineCommandUsed) - used, 32u);
    EXPECT_EQ(load32(c), code_address(f_002d0a84));
    EXPECT_EQ(load32(c + 8), code_address(f_002afc58));
    EXPECT_EQ(load32(c + 16), 0xA0u);
    EXPECT_EQ(load32(c + 24), load32(r + 8));
}

TEST(BankStreamPlayer, EntryQueryAndFinishedQuery) {
    BankPlayer bp;
    const u32 inst = bp.inst.block;
    ref<float>(inst + kBsPlayId) = 4.0f;
    ref<double>(inst + kBsFinishedTime) = 1.0;
    alignas(8) u8 req[24] = {};
    const u32 r = gaddr(req);
    // Entries 0 and 2 play id 4; entry 1 id 4 but queued.
    const u8 states[3] = {3, 1, 4};
    for (u32 i = 0; i < 3; i++) {
        ref<float>(bs_entry(inst, i) + kBeId) = 4.0f;
        ref<u8>(bs_entry(inst, i) + kBeState) = states[i];
        store32(bs_item(inst, i) + kItemBytesOut, 100 + i);
    }
    struct Case {
        float t;
        u32 bytes;
        u8 done;
    } cases[] = {{3.0f, 0, 1}, {4.0f, 102, 1}, {9.0f, 0, 0}};
    for (const auto& cs : cases) {
        ref<float>(r) = cs.t;
        store32(r + 8, 77);
        ref<u8>(r + 16) = 9;
        f_002b3934(inst, 3, r, 0, sp());
        EXPECT_EQ(load32(r + 8), cs.bytes) << cs.t;  // the last matching entry: 2
        EXPECT_EQ(ref<u8>(r + 16), cs.done) << cs.t;
        f_002b3934(inst, 2, r, 0, sp());
        EXPECT_EQ(ref<u8>(r + 8), cs.t < 4.0f ? 1 : 0) << cs.t;
    }
    ref<double>(inst + kBsFinishedTime) = 0.0;
    ref<float>(r) = 4.0f;
    f_002b3934(inst, 2, r, 0, sp());
    EXPECT_EQ(ref<u8>(r + 8), 1);
    for (u32 i = 0; i < 3; i++) ref<u8>(bs_entry(inst, i) + kBeState) = 0;
}

TEST(BankStreamPlayer, ReadRequestsAndEntryRelease) {
    Streams s;
    s.layer.put("bank.bin", fstest::pattern_bytes(9000, 3));
    BankPlayer bp;
    const u32 inst = bp.inst.block, item = bs_item(inst, 1);
    const std::string name = s.layer.path("bank.bin");
    ref<double>(item + kItemOffset) = 4096.0;
    store32(item + kItemSoundOffset, 100);
    store32(item + kItemReader, s.rd());
    EXPECT_EQ(lo32(f_002b3de4(inst, gaddr(name.c_str()), 1, 0, StackArgs(sp(), {2}).sp)), 1u);
    const u32 handle = load32(item + kItemHandle);
    const u32 rec = as::record_of(s.p, handle);
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(ref<as::Request>(rec).offset, 4196u);
    EXPECT_EQ(ref<as::Request>(rec).user, load32(bp.bank + kBankRecords) + 72 * 2);
    // Indices outside the player and an item without a reader post nothing.
    EXPECT_EQ(lo32(f_002b3de4(inst, gaddr(name.c_str()), 3, 0, StackArgs(sp(), {0}).sp)), 0u);
    EXPECT_EQ(lo32(f_002b3de4(inst, gaddr(name.c_str()), 1, 0, StackArgs(sp(), {3}).sp)), 0u);
    EXPECT_EQ(lo32(f_002b3de4(inst, gaddr(name.c_str()), 0, 0, StackArgs(sp(), {0}).sp)), 0u);

    // Release of entry 1: the request records that belong to it lose their requests' bytes,
    // its name copy goes back, the entry is free again and the idle voice starts.
    const int live = bp.alloc.live;
    store32(item + kItemReader, 0);
    store32(item + kItemName, gallocator_aligned(bp.alloc.addr(), 32, 0, 0, 16, 0, sp()));
    store32(item + kItemBytesOut, 500);
    ref<u8>(item + kItemStartsVoice) = 1;
    u32 views[2][4] = {{0, 200, 0, 0}, {0, 50, 0, 0}};
    const u32 requests = load32(bp.bank + kBankRequests);
    for (u32 k : {4u, 9u}) {
        ref<u8>(inst + kBsRequestInUse + k) = 1;
        ref<u8>(inst + kBsRequestEntry + k) = 1;
    }
    ref<u8>(inst + kBsRequestEntry + 5) = 2;
    ref<u8>(inst + kBsRequestInUse + 5) = 1;
    store32(requests + 4 * 4, gaddr(views[0]));
    store32(requests + 4 * 9, gaddr(views[1]));
    store32(requests + 4 * 5, gaddr(views[1]));
    ref<u8>(bs_entry(inst, 1) + kBeState) = 3;
    ref<u8>(bp.bank + kBankFreeEntries) = 2;
    store32(bp.voice.addr() + kGraphTail, 1234);
    f_002d07f4(inst, 1, 0, 0, sp());
    EXPECT_EQ(load32(item + kItemBytesOut), 250u);
    EXPECT_EQ(load32(requests + 16), 0u);
    EXPECT_EQ(load32(requests + 36), 0u);
    EXPECT_EQ(load32(requests + 20), gaddr(views[1]));  // another entry's request stays
    EXPECT_EQ(ref<u8>(inst + kBsRequestInUse + 4), 0);
    EXPECT_EQ(ref<u8>(inst + kBsRequestInUse + 5), 1);
    EXPECT_EQ(bp.alloc.live, live);
    EXPECT_EQ(load32(item + kItemName), 0u);
    EXPECT_EQ(ref<u8>(bs_entry(inst, 1) + kBeState), 0);
    EXPECT_EQ(ref<u8>(bp.bank + kBankFreeEntries), 3);
    EXPECT_EQ(ref<u8>(bp.voice.addr() + kGraphState), 1);
    EXPECT_EQ(load32(bp.voice.addr() + kGraphEnd), 1234u);
    EXPECT_EQ(load32(bp.engine + kEngFinishing), bp.voice.addr() + kGraphLink);
    graph_list_unlink(bp.engine, kEngFinishing, bp.voice.addr());
    // A second release cannot raise the free entries above the entry count.
    f_002d07f4(inst, 1, 0, 0, sp());
    EXPECT_EQ(ref<u8>(bp.bank + kBankFreeEntries), 3);
    store32(requests + 20, 0);

    // Release all through the stop command resets the player's bytes.
    ref<u8>(inst + kBsByte178) = 3;
    ref<u8>(bs_entry(inst, 0) + kBeState) = 2;
    ref<u8>(bp.bank + kBankFreeEntries) = 2;
    const u32 command[2] = {code_address(f_002d0a84), inst};
    EXPECT_EQ(lo32(call_ind(command[0], gaddr(command), 0, 0, 0, sp())), 8u);
    EXPECT_EQ(ref<u8>(bs_entry(inst, 0) + kBeState), 0);
    EXPECT_EQ(ref<u8>(bp.bank + kBankFreeEntries), 3);
    EXPECT_EQ(ref<u8>(inst + kBsByte178), 16);
    EXPECT_EQ(ref<u8>(inst + kBsReleasingAll), 0);
}

}  // namespace
