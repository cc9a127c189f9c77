// The packet stream player: a queue of slots, each a streamed sound whose container packets are
// read through the stream prefetcher. The header packet fills the slot, 'E' packets loop back to
// the loop packet or end the sound, a 4096-byte-per-channel ring gates how far ahead data packets
// are taken, and slots play one after the other. The game side posts commands through the
// control operation; everything else runs in the engine update.
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/audio/players/stream_players.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/audio/streams/stream_container.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using namespace audio;

// 0 pre-destroy operation (the destroy), 3 destructor, 4 deleting destructor.
GUEST_TABLE(vt_packet_stream_player, f_002d4c64, f_002a721c, f_002a721c, f_002a721c, f_002a721c);

namespace {

const TypeDefaults kPacketPlayerType{4};  // slot count

// Most packets one take looks at before it gives up until the next update.
constexpr u32 kMaxPacketsPerTake = 256;
// Bytes of a container packet's own header: tag and 24-bit length.
constexpr u32 kPacketHeader = 4;
// Longest stream header: 8 fixed bytes and three optional words.
constexpr u32 kLongestHeader = 20;

u32 engine_of(u32 inst) { return load32(inst + kInstEngine); }
u32 voice_of(u32 inst) { return load32(inst + kInstGraph); }
u32 slot_count(u32 inst) { return ref<u8>(inst + kPsSlotCount); }
u8& ring_state(u32 inst) { return ref<u8>(inst + kPsRingState); }

void store_double(u32 addr, double d) { std::memcpy(ptr<void>(addr), &d, 8); }

// Double to 64-bit integer as the library's run-time routine: toward zero, NaN 0, saturating.
s64 d2lz(double x) {
    if (x != x) return 0;
    if (x >= 9223372036854775808.0) return 0x7FFFFFFFFFFFFFFFll;
    if (x <= -9223372036854775808.0) return s64(0x8000000000000000ull);
    return s64(x);
}

void clear_markers(u32 inst) {
    for (u32 k = 0; k < 8; k++) {
        store32(inst + kPsMarkerFlags + 4 * k, 0);
        store32(inst + kPsMarkerValues + 4 * k, u32(-1));
    }
}

// Posts a read of the slot's file at the container offset plus `delta`; the handle or 0.
u32 post_read(u32 inst, u32 slot, s32 delta, u32 sp) {
    const u64 at = u64(d2lz(ref<double>(slot + kSlotOffset) + double(delta)));
    StackArgs st(sp, {0, inst, 0});
    return lo32(f_00303264(load32(slot + kSlotReader), load32(slot + kSlotName), lo32(at), hi32(at), st.sp));
}

// Stores a parsed header into the slot; `limit` bounds the bytes that may be read after it.
void store_header(u32 inst, u32 i, u32 header, u32 limit, u32 sp) {
    const u32 slot = ps_slot(inst, i);
    if (header == 0) {
        store32(slot + kSlotFrames, kNoHeaderFrames);
        store32(slot + kSlotResident, 0);
        ref<float>(slot + kSlotRate) = kNoHeaderRate;
        ref<u8>(slot + kSlotCodec) = kCodecUnknown;
        ref<u8>(slot + kSlotStorage) = 1;
        ref<u8>(slot + kSlotChannels) = 0;
        store32(slot + kSlotLoopStart, u32(-1));
        store32(slot + kSlotLoopOffset, 0);
        return;
    }
    StreamHeaderRecord h{};
    f_002e4cbc(gaddr(&h), header, 0, 0, sp);
    ref<u8>(slot + kSlotCodec) = u8(h.codec_kind);
    ref<float>(slot + kSlotRate) = h.rate;
    store32(slot + kSlotFrames, h.frames);
    store32(slot + kSlotLoopStart, u32(h.loop_start));
    store32(slot + kSlotLoopOffset, h.loop_offset);
    ref<u8>(slot + kSlotStorage) = u8(h.storage);
    ref<u8>(slot + kSlotChannels) = u8(h.channels);
    if (h.storage == 0 && h.version < 2) store32(slot + kSlotResident, h.after + 8);
    if (h.storage == 1) {
        store32(slot + kSlotResident, 0);
        ref<u8>(slot + kSlotNibble) = h.after < limit ? u8(ref<u8>(h.after) >> 4) : 0;
    }
}

// True when the header packet `data` of `count` bytes holds a whole stream header.
bool header_fits(u32 data, u32 count, u32 sp) {
    if (count < kPacketHeader + 8 || ref<u8>(data) != 'H') return false;
    u8 copy[kPacketHeader + kLongestHeader] = {};
    std::memcpy(copy, ptr<void>(data), count < sizeof copy ? count : sizeof copy);
    StreamHeaderRecord h{};
    const u32 length = lo32(f_002e4cbc(gaddr(&h), gaddr(copy), 0, 0, sp));
    return kPacketHeader + length <= count;
}

struct Packet {
    u32 data = 0, count = 0, request = 0;
};

Packet next_packet(u32 inst, u32 i, u32 sp) {
    Packet p;
    StackArgs st(sp, {gaddr(&p.request)});
    f_002b3c4c(inst, i, gaddr(&p.data), gaddr(&p.count), st.sp);
    return p;
}

// True when no packet of the slot's stream can still arrive: it has no reader, or nothing is
// pending and its read request has finished, closed or failed with nothing left to take.
bool stream_is_over(u32 slot, u32 sp) {
    const u32 reader = load32(slot + kSlotReader), handle = load32(slot + kSlotHandle);
    if (reader == 0) return true;
    if (lo32(f_00301bec(reader, 0, 0, 0, sp)) != 0) return false;
    const s32 hs = sres(f_00302cf0(reader, handle, 0, 0, sp));
    if (hs == 0) return handle != 0;
    return (hs == 3 || hs == 4) && lo32(f_00302ca4(reader, handle, 0, 0, sp)) == 0;
}

void hand_back(u32 slot, u32 request, u32 sp) { f_00302bf8(load32(slot + kSlotReader), request, 0, 0, sp); }

// Room for one more packet in the ring of the feeding slot.
bool ring_has_room(u32 inst) {
    const s64 r = load32(inst + kPsRingRead), w = load32(inst + kPsRingWrite), s = load32(inst + kPsRingSize);
    if (r > w) return r - w > kRingPacketRoom;
    return w + kRingPacketRoom < s || r > w + kRingPacketRoom - s;
}

// Clears the free part of every channel's ring region after the end of a stream.
void clear_ring_tail(u32 inst, u32 channels) {
    const u32 ring = load32(inst + kPsRing);
    const u32 r = load32(inst + kPsRingRead), w = load32(inst + kPsRingWrite), s = load32(inst + kPsRingSize);
    // The ring holds a region for each of the instance's channels; positions lie inside it.
    if (ring == 0 || r > s || w > s) return;
    if (channels > ref<u8>(inst + kPsChannels)) channels = ref<u8>(inst + kPsChannels);
    if (channels > kRingClearChannels) channels = kRingClearChannels;
    for (u32 c = 0; c < channels; c++) {
        u8* region = ptr<u8>(ring + c * s);
        if (w > r) {
            std::memset(region + w, 0, s - w);
            std::memset(region, 0, r);
        } else {
            std::memset(region + w, 0, r - w);
        }
    }
}

// Play command {handler, instance, +16 double: the container's byte offset in its file,
// +28 stream pool id, +32 u16 record size, +34 1: the sound finishes the voice, +36 play id,
// +40 the file name}. Fills the slot the write index (+301) addresses when it is free: the
// header is read later from the stream's first packet, the name is copied to the heap, the
// slot takes a stream reference of the pool and the first read is posted. A play that finds
// its slot busy, or that cannot open its stream, leaves the slot free and holds nothing.
uint64_t play_command(u32 c, u32, u32, u32, u32 sp) {
    const u32 inst = load32(c + 4), size = load16(c + 32);
    const float id = ref<float>(c + 36);
    if (const u32 pending = load32(inst + kPsPlaysPosted)) store32(inst + kPsPlaysPosted, pending - 1);
    ref<float>(inst + kPsIdUpper) = id;
    const u32 n = slot_count(inst), i = ref<u8>(inst + kPsByte301);
    if (i >= n) return ret(size);
    const u32 slot = ps_slot(inst, i);
    if (ref<u8>(slot + kSlotState) != kSlotFree) return ret(size);
    const u32 name_room = size > 40 ? size - 40 : 0;
    const u32 length = name_room ? u32(strnlen(ptr<char>(c + 40), name_room)) : 0;
    // Nothing can be read without a name, nor from a name that the record cut off.
    if (length == 0 || length == name_room) return ret(size);
    const u32 allocator = load32(engine_of(inst) + kEngAllocator);
    const u32 name = gallocator_aligned(allocator, length + 1, 0, 0, 16, 0, sp);
    if (name == 0) return ret(size);
    std::memcpy(ptr<void>(name), ptr<void>(c + 40), length + 1);
    std::memset(ptr<void>(slot), 0, kSlotSize);
    store_header(inst, i, 0, 0, sp);
    std::memcpy(ptr<void>(slot + kSlotOffset), ptr<void>(c + 16), 8);
    ref<float>(slot + kSlotId) = id;
    ref<u8>(slot + kSlotFinishesVoice) = ref<u8>(c + 34);
    store32(slot + kSlotName, name);
    const u32 voice = voice_of(inst);
    const u32 priority = voice ? load32(voice + kGraphPriority) : 0;
    const u32 pool = lo32(f_002aea48(load32(c + 28), 0, 0, 0, sp));
    const u32 stream = pool ? lo32(f_002aeaa0(pool, priority, no_operation(), inst, sp)) : 0;
    const u32 reader = stream ? load32(stream + 20) : 0;
    store32(slot + kSlotPool, pool);
    store32(slot + kSlotStream, stream);
    store32(slot + kSlotReader, reader);
    const u32 handle = reader ? post_read(inst, slot, 0, sp) : 0;
    if (handle == 0) {
        if (stream) f_002b969c(pool, stream, 0, 0, sp);
        gallocator_free(allocator, name, 0, sp);
        std::memset(ptr<void>(slot), 0, kSlotSize);
        return ret(size);
    }
    store32(slot + kSlotHandle, handle);
    ref<u8>(slot + kSlotState) = kSlotQueued;
    ref<float>(inst + kPsIdLower) = id;
    ref<u8>(inst + kPsByte301) = u8(i + 1 < n ? i + 1 : 0);
    return ret(size);
}

}  // namespace

namespace audio {
u32 packet_play_command_address() {
    static const u32 a = make_stub("packet_player_play", play_command);
    return a;
}
}  // namespace audio

// Construct (instance, creation parameters or 0) -> 1, or 0 without a callback node.
GUEST_FN(f_002d4778) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);
    store32(inst + kInstVtable, gaddr(vt_packet_stream_player));
    init_registration(inst + kPsRegistration, no_operation());
    init_runtime_params(inst, 56, load32(inst + kInstType));
    ref<u8>(inst + kPsRegistered) = 0;
    const CreationParams p(r1, kPacketPlayerType.addr(), sp);
    const u32 n = p.word(0) & 0xFF;
    ref<u8>(inst + kPsSlotCount) = u8(n);
    store32(inst + kPsSlots, inst + round8(inst, kPsSlotArea));
    for (u32 i = 0; i < n; i++) std::memset(ptr<void>(ps_slot(inst, i)), 0, kSlotSize);
    const float rate = engine_rate(inst);
    ref<float>(inst + kPsPlayId) = kStreamIdStart;
    store_double(inst + kPsPosition, 0.0);
    store_double(inst + kPsLength, 0.0);
    store32(inst + kPsRing, 0);
    clear_markers(inst);
    ref<u8>(inst + kPsChannels) = u8(channels_of(inst));
    ref<u8>(inst + kPsByte301) = 0;
    ref<u8>(inst + kPsCurrent) = 0;
    ref<u8>(inst + kPsFirstParam) = u8(runtime_word(inst, 0));
    ref<u8>(inst + kPsFeeding) = 0;
    ring_state(inst) = kRingIdle;
    for (u32 at : {kPsLastId, kPsIdUpper, kPsIdLower, kPsCurrentId}) ref<float>(inst + at) = kStreamIdStart;
    ref<float>(inst + kPsCurrentRate) = rate;
    for (u32 k = 0; k < 3; k++) store32(inst + kPsParamCopiesA + 4 * k, load32(inst + 64 + 8 * k));
    for (u32 k = 0; k < 7; k++) store32(inst + kPsParamCopiesB + 4 * k, load32(inst + 88 + 8 * k));
    ref<float>(inst + kPsEngineRate) = rate;
    store_double(inst + kPsCurrentLength, 0.0);
    for (u32 at : {kPsFramesPlayed, kPsPlaysPosted, kPsRingRead, kPsRingWrite}) store32(inst + at, 0);
    store32(inst + kPsRingSize, kRingBytesPerChannel);
    if (!register_callback(inst, inst + kPsRegistration, kListB, code_address(f_002e5240), no_operation(),
                           sp))
        return ret(0);
    ref<u8>(inst + kPsRegistered) = 1;
    return ret(1);
}

// Control (instance, code, request record), on the game side under the engine lock.
GUEST_FN(f_002b3658) {
    const u32 inst = r0, req = r2;
    const u32 engine = engine_of(inst);
    switch (r1) {
        case 0: {
            float& id = ref<float>(inst + kPsLastId);
            id += kStreamIdStep;
            if (!(id < kStreamIdLimit)) id = kStreamIdStep;
            ref<float>(req + 16) = id;
            const u32 name = load32(req + 40);
            const u32 length = name ? u32(strnlen(ptr<char>(name), 0xFFFF - 44)) : 0;
            const u32 size = name ? (44 + length) & ~3u : 44;
            const u32 c = command_reserve(engine, size);
            // A refused command is not counted: the count stands for commands the update will run.
            if (c == 0) return ret(0);
            store32(inst + kPsPlaysPosted, load32(inst + kPsPlaysPosted) + 1);
            store32(c, packet_play_command_address());
            store32(c + 4, inst);
            store32(c + 8, load32(req + 24));
            store32(c + 16, load32(req + 32));
            store32(c + 20, load32(req + 36));
            store32(c + 24, load32(req + 0));
            store32(c + 28, load32(req + 48));
            store16(c + 32, u16(size));
            ref<u8>(c + 34) = ref<u8>(req + 8);
            ref<float>(c + 36) = id;
            if (name) {
                std::memcpy(ptr<void>(c + 40), ptr<void>(name), length);
                ref<u8>(c + 40 + length) = 0;
            } else {
                ref<u8>(c + 40) = 0;
            }
            return ret(1);
        }
        case 1: {
            const u32 c = command_reserve(engine, 8);
            if (c == 0) return ret(0);
            store32(c, code_address(f_002ce91c));
            store32(c + 4, inst);
            return ret(1);
        }
        case 2: {
            const float t = ref<float>(req + 0), current = ref<float>(inst + kPsPlayId);
            u8 done = 0;
            if (t < current)
                done = 1;
            else if (t == current ||
                     (t > ref<float>(inst + kPsIdLower) && !(t > ref<float>(inst + kPsIdUpper))))
                done = ref<double>(inst + kPsLength) == 0.0 ? 1 : 0;
            ref<u8>(req + 8) = done;
            return ret(1);
        }
        case 3: {
            const float t = ref<float>(req + 0);
            for (u32 i = 0; i < slot_count(inst); i++) {
                const u32 slot = ps_slot(inst, i);
                const u8 state = ref<u8>(slot + kSlotState);
                if (ref<float>(slot + kSlotId) != t || (state != kSlotPlaying && state != kSlotFeeding))
                    continue;
                const u8 storage = ref<u8>(slot + kSlotStorage);
                if (storage == 0) {
                    store32(req + 8, 0);
                    ref<u8>(req + 16) = 1;
                    return ret(1);
                }
                if (storage != 1) continue;
                const u32 reader = load32(slot + kSlotReader), handle = load32(slot + kSlotHandle);
                u32 bytes = load32(slot + kSlotBytes);
                u8 ended = 1;  // a slot without a reader has no data to come
                if (reader) {
                    bytes += lo32(f_00302ca4(reader, handle, 0, 0, sp));
                    const s32 hs = sres(f_00302cf0(reader, handle, 0, 0, sp));
                    const s32 ms = sres(f_00301bf4(reader, 0, 0, 0, sp));
                    ended = (hs == 3 || hs == 4 || ms == 2 || ms == 0) ? 1 : 0;
                }
                store32(req + 8, bytes);
                ref<u8>(req + 16) = ended;
                return ret(1);
            }
            store32(req + 8, 0);
            ref<u8>(req + 16) = 0;
            return ret(1);
        }
        case 4: {
            const u32 c = command_reserve(engine, 16);
            if (c == 0) return ret(0);
            store32(c, code_address(f_002b00ac));
            store32(c + 4, inst);
            store32(c + 8, load32(req + 0));
            store32(c + 12, load32(req + 8));
            return ret(1);
        }
        default:
            return ret(0);
    }
}

// Stop command {handler, instance}: the current slot asks to stop; the update ends the voice.
GUEST_FN(f_002ce91c) {
    const u32 inst = load32(r0 + 4);
    if (slot_count(inst) != 0)
        ref<u8>(ps_slot(inst, ref<u8>(inst + kPsCurrent)) + kSlotState) = kSlotStopRequested;
    return ret(8);
}

// Next packet (instance, slot index, where the data pointer goes, where the byte count goes;
// stack: where the request goes). Data packets and a first header packet are returned; skip
// packets are handed back; an end packet loops back or ends the stream.
GUEST_FN(f_002b3c4c) {
    const u32 inst = r0, slot = ps_slot(inst, r1);
    const u32 out_data = r2, out_count = r3, out_request = stack_arg(sp, 0);
    auto clear = [&] {
        store32(out_request, 0);
        store32(out_data, 0);
        store32(out_count, 0);
    };
    const u32 reader = load32(slot + kSlotReader);
    for (u32 taken = 0; taken < kMaxPacketsPerTake; taken++) {
        const u32 req = reader ? lo32(f_00301c40(reader, 0, 0, 0, sp)) : 0;
        if (req == 0) {
            clear();
            return ret(0);
        }
        const u32 data = load32(req + 8), count = load32(req + 4);
        store32(out_request, req);
        store32(out_data, data);
        store32(out_count, count);
        const u8 tag = count >= kPacketHeader ? ref<u8>(data) : 0;
        if (tag == 'D') {
            ring_state(inst) = kRingData;
            return ret(0);
        }
        if (tag == 'H' && ref<u8>(slot + kSlotChannels) == 0) return ret(0);
        hand_back(slot, req, sp);
        if (tag == 'H' || tag == 'U') continue;
        clear();
        if (tag != 'E') return ret(0);
        // A stream without loop, or whose loop read cannot be queued, has ended.
        if (s32(load32(slot + kSlotLoopStart)) < 0 ||
            post_read(inst, slot, s32(load32(slot + kSlotLoopOffset)), sp) == 0) {
            ring_state(inst) = kRingEnded;
            return ret(0);
        }
    }
    clear();
    return ret(0);
}

// Ring service (instance) -> 1 when a packet of the feeding slot was consumed.
GUEST_FN(f_002b4058) {
    const u32 inst = r0;
    const u32 feeding = ref<u8>(inst + kPsFeeding);
    if (feeding >= slot_count(inst)) return ret(0);
    const u32 slot = ps_slot(inst, feeding);
    if (load32(slot + kSlotStream) == 0) return ret(0);
    if (!ring_has_room(inst)) return ret(0);
    const Packet p = next_packet(inst, feeding, sp);
    u32 consumed = 0;
    if (p.request) {
        hand_back(slot, p.request, sp);
        consumed = 1;
    }
    const u32 r = load32(inst + kPsRingRead), w = load32(inst + kPsRingWrite), s = load32(inst + kPsRingSize);
    const u32 filled = w > r ? w - r : w - r + s;
    if (filled <= kRingPacketRoom - 1 && ring_state(inst) == kRingData) {
        clear_ring_tail(inst, ref<u8>(slot + kSlotChannels));
        ring_state(inst) = kRingCleared;
    }
    return ret(consumed);
}

// Store a header into a slot (instance, slot index, header or 0).
GUEST_FN(f_002e4f44) {
    store_header(r0, r1, r2, 0xFFFFFFFFu, sp);
    return ret(0);
}

// Start or continue a slot (instance, slot index) -> 1 to go on with the next slot, 0 to stop
// for this update.
GUEST_FN(f_002e5034) {
    const u32 inst = r0, i = r1, slot = ps_slot(inst, i);
    u8& state = ref<u8>(slot + kSlotState);
    if (ref<u8>(slot + kSlotStorage) != 1) {
        state = kSlotPlaying;
        return ret(1);
    }
    if (ring_state(inst) == kRingData) return ret(0);
    if (ref<u8>(slot + kSlotCodec) == kCodecUnknown) {
        const u8 ring_before = ring_state(inst);
        const Packet p = next_packet(inst, i, sp);
        if (p.request == 0) {
            if (stream_is_over(slot, sp)) state = kSlotFinished;
            return ret(state == kSlotFinished ? 1 : 0);
        }
        if (!header_fits(p.data, p.count, sp)) {
            // A stream that does not start with a whole header cannot be played.
            hand_back(slot, p.request, sp);
            ring_state(inst) = ring_before;
            state = kSlotFinished;
            return ret(1);
        }
        store_header(inst, i, p.data, p.data + p.count, sp);
        if (ref<u8>(slot + kSlotStorage) == 0) {
            hand_back(slot, p.request, sp);
            state = kSlotFinished;
            return ret(1);
        }
        if (s32(load32(slot + kSlotLoopStart)) >= 0) {
            const s32 loop = s32(load32(slot + kSlotLoopOffset));
            post_read(inst, slot, loop, sp);
            post_read(inst, slot, loop, sp);
        }
        hand_back(slot, p.request, sp);
    }
    if (ring_state(inst) == kRingEnded) {
        const u32 feeding = ref<u8>(inst + kPsFeeding);
        const u32 f = feeding < slot_count(inst) ? ps_slot(inst, feeding) : 0;
        if (f && ref<u8>(f + kSlotChannels) == ref<u8>(slot + kSlotChannels) &&
            ref<float>(f + kSlotRate) == ref<float>(slot + kSlotRate) &&
            ref<u8>(f + kSlotStorage) == ref<u8>(slot + kSlotStorage) &&
            ref<u8>(f + kSlotCodec) == ref<u8>(slot + kSlotCodec)) {
            ref<u8>(inst + kPsFeeding) = u8(i);
            if (lo32(f_002b4058(inst, 0, 0, 0, sp)) == 0) return ret(0);
            state = kSlotFeeding;
            if (ring_state(inst) != kRingIdle) return ret(1);
        } else {
            ring_state(inst) = kRingIdle;
        }
    }
    if (ring_state(inst) != kRingIdle) return ret(1);
    ref<u8>(inst + kPsFeeding) = u8(i);
    store32(inst + kPsRingWrite, 0);
    if (lo32(f_002b4058(inst, 0, 0, 0, sp)) == 0) return ret(0);
    state = kSlotPlaying;
    return ret(1);
}

namespace {

// The slot that playing moves on to after slot k of n: the next one, or, when slots that were
// released out of turn lie free in between, the first one after them that still holds a sound
// (a free current slot would leave every later one unheard). With none left, the next one.
u32 next_current(u32 inst, u32 k, u32 n) {
    const u32 next = k + 1 < n ? k + 1 : 0;
    for (u32 j = next, step = 0; step + 1 < n; step++, j = j + 1 < n ? j + 1 : 0)
        if (ref<u8>(ps_slot(inst, j) + kSlotState) != kSlotFree) return j;
    return next;
}

}  // namespace

// Update (instance): the type's processing operation, run once per engine update.
GUEST_FN(f_002e5240) {
    const u32 inst = r0, voice = voice_of(inst), n = slot_count(inst);
    auto current_slot = [&] { return ps_slot(inst, ref<u8>(inst + kPsCurrent)); };
    if (n != 0) {
        if (voice && ref<u8>(voice + kGraphState) == kFinished) {
            if (ref<u8>(current_slot() + kSlotState) != kSlotFree) f_002ce7dc(inst, 0, 0, 0, sp);
            return ret(0);
        }
        if (ref<u8>(current_slot() + kSlotState) == kSlotStopRequested) {
            const u32 stopping = current_slot();
            f_002ce7dc(inst, 0, 0, 0, sp);
            if (voice) f_002ce58c(voice, kEndStopped, 0, 0, sp);
            ref<u8>(stopping + kSlotState) = kSlotFree;
        } else if (ref<u8>(current_slot() + kSlotState) != kSlotFree) {
            const u8 ring = ring_state(inst);
            if (ring == kRingData || ring == kRingCleared) f_002b4058(inst, 0, 0, 0, sp);
            if (ref<u8>(current_slot() + kSlotState) != kSlotFree) {
                u32 k = ref<u8>(inst + kPsCurrent);
                for (u32 step = 0; step < n; step++, k = k + 1 < n ? k + 1 : 0) {
                    const u32 slot = ps_slot(inst, k);
                    if (const u32 stream = load32(slot + kSlotStream); stream && voice)
                        store32(stream + 8, load32(voice + kGraphPriority));
                    const u8 state = ref<u8>(slot + kSlotState);
                    if (state == kSlotQueued) {
                        if (lo32(f_002e5034(inst, k, 0, 0, sp)) == 0) break;
                    } else if (state == kSlotFinished) {
                        f_002ce70c(inst, k, 0, 0, sp);
                        ref<u8>(slot + kSlotState) = kSlotFree;
                        // Only the end of the current slot moves playing on to the next one.
                        if (k != ref<u8>(inst + kPsCurrent)) continue;
                        const u32 next = next_current(inst, k, n);
                        ref<u8>(inst + kPsCurrent) = u8(next);
                        const u32 c = ps_slot(inst, next);
                        store32(inst + kPsCurrentId, load32(c + kSlotId));
                        if (load32(inst + kPsMarkerFlags) != 0 && ref<u8>(c + kSlotState) == kSlotFeeding &&
                            ref<u8>(c + kSlotStorage) == 1) {
                            const float rate = ref<float>(c + kSlotRate);
                            ref<float>(inst + kPsCurrentRate) = rate;
                            store_double(inst + kPsCurrentLength,
                                         double(float(load32(c + kSlotFrames)) / rate));
                        } else {
                            clear_markers(inst);
                            if (ring_state(inst) == kRingEnded) ring_state(inst) = kRingIdle;
                            store32(inst + kPsFramesPlayed, 0);
                            store32(inst + kPsRingRead, 0);
                        }
                    }
                }
            }
        } else if (load32(inst + kPsPlaysPosted) == 0) {
            store32(inst + kPsCurrentId, load32(inst + kPsLastId));
        }
    } else if (load32(inst + kPsPlaysPosted) == 0) {
        store32(inst + kPsCurrentId, load32(inst + kPsLastId));
    }
    store32(inst + kPsPlayId, load32(inst + kPsCurrentId));
    store_double(inst + kPsPosition,
                 double(load32(inst + kPsFramesPlayed)) / double(ref<float>(inst + kPsCurrentRate)));
    std::memcpy(ptr<void>(inst + kPsLength), ptr<void>(inst + kPsCurrentLength), 8);
    return ret(0);
}

// Release a slot (instance, slot index): its stream, its name copy; a slot that carries the
// voice ends it.
GUEST_FN(f_002ce70c) {
    const u32 inst = r0, slot = ps_slot(inst, r1);
    if (const u32 stream = load32(slot + kSlotStream)) f_002b969c(load32(slot + kSlotPool), stream, 0, 0, sp);
    if (const u32 name = load32(slot + kSlotName))
        gallocator_free(load32(engine_of(inst) + kEngAllocator), name, 0, sp);
    if (ref<u8>(slot + kSlotFinishesVoice) == 1) {
        if (const u32 voice = voice_of(inst)) f_002ce58c(voice, kEndPlayedOut, 0, 0, sp);
        store32(inst + kPsPlayId, load32(inst + kPsLastId));
        store32(inst + kPsCurrentId, load32(inst + kPsLastId));
    }
    std::memset(ptr<void>(slot), 0, kSlotSize);
    return ret(0);
}

// Stop all (instance): every slot that holds a sound is released, from the current one on. A
// slot released out of turn leaves a free slot between queued ones; the walk goes past it so
// that no later slot keeps its name copy and stream reference.
GUEST_FN(f_002ce7dc) {
    const u32 inst = r0, n = slot_count(inst);
    u32 k = ref<u8>(inst + kPsCurrent);
    if (k >= n) k = 0;
    for (u32 step = 0; step < n; step++, k = k + 1 < n ? k + 1 : 0)
        if (ref<u8>(ps_slot(inst, k) + kSlotState) != kSlotFree) f_002ce70c(inst, k, 0, 0, sp);
    clear_markers(inst);
    // The ring follows the released slots' packets, which are gone: it starts over even when no
    // ring buffer was ever attached (a stale state would hold every later start).
    store32(inst + kPsRingWrite, 0);
    store32(inst + kPsRingRead, 0);
    ring_state(inst) = kRingIdle;
    store32(inst + kPsFramesPlayed, 0);
    ref<u8>(inst + kPsCurrent) = 0;
    ref<u8>(inst + kPsByte301) = 0;
    return ret(0);
}

// Destroy (instance): its callback, every slot, the ring buffer.
GUEST_FN(f_002d4c64) {
    const u32 inst = r0;
    if (ref<u8>(inst + kPsRegistered) == 1) {
        f_002d4674(engine_of(inst) + kEngCallbackLists, inst + kPsRegistration, 0, 0, sp);
        ref<u8>(inst + kPsRegistered) = 0;
    }
    clear_markers(inst);
    f_002ce7dc(inst, 0, 0, 0, sp);
    if (const u32 ring = load32(inst + kPsRing))
        gallocator_free(load32(engine_of(inst) + kEngAllocator), ring, 0, sp);
    store32(inst + kPsRing, 0);
    return ret(0);
}
