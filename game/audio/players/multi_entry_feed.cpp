// The stream side of the multi-entry player: play requests from the game side become queued
// entries; each engine update starts queued entries with a decoder of their codec kind and feeds
// the decoders' segment queues with the sounds' data packets, from memory or from read requests
// of the engine's I/O layer, following loop points; twenty shared buffer slots remember which
// request backs which fed packet until the render side has consumed it, and finished entries are
// released with everything they hold.
#include <cstring>

#include "game/audio/plugins/plugin_construct.h"
#include "game/audio/streams/stream_container.h"
#include "game/audio/streams/stream_segments.h"
#include "game/core/sync_types.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

namespace {

// ---- player fields ----
constexpr u32 kVoice = 16;
constexpr u32 kOutId = 56;      // float: play id of the current entry
constexpr u32 kOutPlayed = 64;  // double: seconds played
constexpr u32 kOutLength = 72;  // double: seconds in all
constexpr u32 kRegistration = 80;
constexpr u32 kRecords = 108;
constexpr u32 kSlots = 112;
constexpr u32 kCurrentId = 436;  // float
constexpr u32 kCurrentRate = 440;
constexpr u32 kPlayed = 444;
constexpr u32 kEnd = 448;
constexpr u32 kIdCounter = 452;  // block: float counter, then the posted-commands word
constexpr u32 kPosted = 456;
constexpr u32 kLastRun = 460;     // float
constexpr u32 kLastQueued = 464;  // float
constexpr u32 kEntries = 480;     // u16 offset
constexpr u32 kFill = 483;
constexpr u32 kOldest = 484;
constexpr u32 kCurrent = 485;
constexpr u32 kCount = 486;
constexpr u32 kRampOut = 488;
constexpr u32 kRingEnd = 489;
constexpr u32 kRenderSlot = 490;
constexpr u32 kReclaim = 491;
constexpr u32 kRegistered = 492;
constexpr u32 kReleasingAll = 493;
constexpr u32 kSlotCount = 20;
constexpr u32 kFeedLimit = 8192;  // frames fed per update before feeding stops

// ---- entry (48 bytes) ----
constexpr u32 kEStart = 0;  // double
constexpr u32 kEDecoder = 8;
constexpr u32 kEId = 12;    // float
constexpr u32 kERate = 16;  // float
constexpr u32 kETotal = 20;
constexpr u32 kELoop = 24;  // s32
constexpr u32 kESkip = 28;
constexpr u32 kEFirstSkip = 32;
constexpr u32 kEBlockStart = 36;
constexpr u32 kENoDecoder = 40;  // u8
constexpr u32 kECache = 44;      // u16
constexpr u32 kEState = 46;
constexpr u32 kEChannels = 47;

enum EntryState : u8 { kFree = 0, kQueued = 1, kDecoding = 2, kAllFed = 3, kDone = 4 };

// ---- sound record (80 bytes) ----
constexpr u32 kROffset = 0;  // double
constexpr u32 kRAfter = 8;
constexpr u32 kRLoopOffset = 12;
constexpr u32 kRResident = 16;
constexpr u32 kRFed = 20;
constexpr u32 kRBytes = 24;
constexpr u32 kRName = 28;
constexpr u32 kRPool = 32;
constexpr u32 kRRef = 36;
constexpr u32 kRReader = 40;
constexpr u32 kRFirst = 44;
constexpr u32 kRPos = 48;
constexpr u32 kRLoopPos = 52;
constexpr u32 kRStartWord = 56;
constexpr u32 kRPreroll = 60;
constexpr u32 kRStartBytes = 64;
constexpr u32 kRStartByte = 68;
constexpr u32 kRCodec = 72;
constexpr u32 kRStorage = 73;
constexpr u32 kRLastSlot = 74;
constexpr u32 kRStartVoice = 75;
constexpr u32 kRVersion = 76;
constexpr u32 kRStartFlag = 77;

// ---- buffer slot (16 bytes) ----
constexpr u32 kSRequest = 0;
constexpr u32 kSReader = 4;
constexpr u32 kSConsumed = 8;
constexpr u32 kSSegment = 12;
constexpr u32 kSState = 13;
constexpr u32 kSEntry = 14;
enum SlotState : u8 { kSlotEmpty = 0, kSlotReady = 1, kSlotConsumed = 2 };

// ---- read request record of the I/O layer ----
constexpr u32 kReqBytes = 4;
constexpr u32 kReqData = 8;

// ---- play command record ----
constexpr u32 kCmdStart = 8;     // double
constexpr u32 kCmdOffset = 16;   // double
constexpr u32 kCmdSeconds = 24;  // double
constexpr u32 kCmdHeader = 32;
constexpr u32 kCmdSound = 36;
constexpr u32 kCmdGroup = 40;
constexpr u32 kCmdSize = 44;  // u16
constexpr u32 kCmdStartVoice = 46;
constexpr u32 kCmdId = 48;  // float
constexpr u32 kCmdName = 56;
constexpr u32 kCmdFixed = 60;

// Control request fields.
constexpr u32 kReqName = 40;  // the stream's file name, or 0 for none
constexpr u32 kReqPlayId = 64;
constexpr u32 kMaxNameLength = 255;  // the I/O layer keeps at most this many characters

// ---- values of the library image ----
constexpr float kIdStep = 1.0f;
constexpr float kIdLimit = 8388608.0f;
constexpr float kNoHeaderRate = 48000.0f;
constexpr double kIdleTime = 0.0;
constexpr u32 kUnknownTotal = 0x7FFFFFFF;
constexpr u32 kDecoderSlots = 20;

const char kNameTag[] = "AudioStreamName";

u32 count_of(u32 inst) { return ref<u8>(inst + kCount); }
u32 entry_at(u32 inst, u32 i) { return inst + load16(inst + kEntries) + 48 * i; }
u32 record_at(u32 inst, u32 i) { return load32(inst + kRecords) + 80 * i; }
u32 slot_at(u32 inst, u32 k) { return inst + kSlots + 16 * k; }
u32 engine_of(u32 inst) { return load32(inst + kInstEngine); }
u32 allocator_of(u32 inst) { return load32(engine_of(inst) + kEngAllocator); }
u32 cyclic_next(u32 i, u32 n) { return i + 1 >= n ? 0 : i + 1; }
u8& state_of(u32 inst, u32 i) { return ref<u8>(entry_at(inst, i) + kEState); }

u32 be32(u32 at) {
    const u8* p = ptr<u8>(at);
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}
u32 be24(u32 at) { return be32(at) & 0xFFFFFF; }

// The 40-byte record the header parse fills.
struct HeaderRecord {
    u32 version, channels;
    float rate;
    u32 frames;
    s32 loop_start;
    u32 codec_kind, storage, resident, loop_offset, after;
};
static_assert(sizeof(HeaderRecord) == 40);

// The request completion routines: the packet splitter of tagged packets, and the one that
// hands the whole rest of the data on for untagged (version 0) packets.
u32 tagged_routine() { return code_address(f_002c644c); }
u32 completion_routine(u32 rec) {
    return ref<u8>(rec + kRVersion) != 0 ? tagged_routine() : code_address(f_002c63b8);
}

// Posts a read request at the sound's base offset plus `offset`, on the named file or, without a
// name, on the reader's current stream. The handle, or 0.
u32 post_read(u32 inst, u32 rec, u32 name, u32 offset, u32 routine, u32 sp) {
    const u32 reader = load32(rec + kRReader);
    if (reader == 0) return 0;
    const int64_t at = int64_t(ref<double>(rec + kROffset) + double(offset));
    StackArgs st(sp, {routine, inst, 0});
    if (name && ref<u8>(name)) return lo32(f_00303264(reader, name, u32(at), u32(uint64_t(at) >> 32), st.sp));
    return lo32(f_00303298(reader, 0, u32(at), u32(uint64_t(at) >> 32), st.sp));
}

// Takes the buffer slot at the ring end for a resident packet.
u32 take_slot(u32 inst, u32 rec) {
    const u32 k = ref<u8>(inst + kRingEnd) < kSlotCount ? ref<u8>(inst + kRingEnd) : 0;
    ref<u8>(inst + kRingEnd) = u8(cyclic_next(k, kSlotCount));
    ref<u8>(rec + kRLastSlot) = u8(k);
    store32(slot_at(inst, k) + kSRequest, 0);
    return k;
}

bool ring_end_free(u32 inst) {
    const u32 k = ref<u8>(inst + kRingEnd);
    return k < kSlotCount && ref<u8>(slot_at(inst, k) + kSState) == kSlotEmpty;
}

// Hands the consumed slots back from the reclaim index on.
void reclaim_slots(u32 inst, u32 sp) {
    for (u32 guard = 0; guard < kSlotCount; guard++) {
        const u32 k = ref<u8>(inst + kReclaim);
        if (k >= kSlotCount) {
            ref<u8>(inst + kReclaim) = 0;
            continue;
        }
        const u32 s = slot_at(inst, k);
        if (ref<u8>(s + kSState) != kSlotConsumed) return;
        ref<u8>(s + kSState) = kSlotEmpty;
        if (const u32 request = load32(s + kSRequest)) {
            const u32 e = ref<u8>(s + kSEntry);
            if (e < count_of(inst)) {
                const u32 rec = record_at(inst, e);
                store32(rec + kRBytes, load32(rec + kRBytes) - load32(request + kReqBytes));
            }
            if (!ref<u8>(inst + kReleasingAll) && load32(s + kSReader))
                f_00302bf8(load32(s + kSReader), request, 0, 0, sp);
        }
        store32(s + kSRequest, 0);
        ref<u8>(inst + kReclaim) = u8(cyclic_next(k, kSlotCount));
    }
}

// Everything an entry holds outside the player: its stream reference and its name copy.
void drop_stream(u32 inst, u32 rec, u32 sp) {
    if (const u32 sref = load32(rec + kRRef)) f_002b969c(load32(rec + kRPool), sref, 0, 0, sp);
    store32(rec + kRRef, 0);
    store32(rec + kRReader, 0);
    if (const u32 name = load32(rec + kRName)) gallocator_free(allocator_of(inst), name, 0, sp);
    store32(rec + kRName, 0);
}

// An entry that cannot play: no frames, free again.
void drop_entry(u32 inst, u32 i, u32 sp) {
    drop_stream(inst, record_at(inst, i), sp);
    store32(entry_at(inst, i) + kETotal, 0);
    state_of(inst, i) = kFree;
}

// Start frame of a play command: seconds x rate as an integer, as the library converts it.
u32 start_frame(double seconds, float rate, bool looping, u32 storage) {
    const double x = seconds * double(rate);
    if (x != x) return 0;
    if (x >= 2147483648.0) return !looping && storage != 2 ? 0x7FFFFFFFu : 0;
    if (x <= -2147483648.0) return 0;
    const s32 v = s32(x);
    if (v < 0 || looping || storage == 2) return 0;
    return u32(v);
}

// Length of a data packet from its framing: tagged packets carry a 24-bit length after the tag,
// untagged (version 0) ones a 32-bit length with bit 31 clear.
u32 packet_length(u32 rec, u32 packet) {
    return ref<u8>(rec + kRVersion) != 0 ? be24(packet) : be32(packet) & 0x7FFFFFFFu;
}

// A packet read from a request lies inside the request's data, frame count included.
bool packet_fits(u32 rec, u32 packet, u32 bytes) {
    if (bytes < 8) return false;
    const u32 length = packet_length(rec, packet);
    return length >= 8 && length <= bytes;
}

// Feeds packet `packet` of entry i into slot k (already taken).
u32 feed(u32 inst, u32 packet, u32 i, u32 counter, u32 reset, u32 first, u32 sp) {
    StackArgs st(sp, {reset, first});
    return lo32(f_002d3154(inst, packet, i, counter, st.sp));
}

u32 take_and_feed(u32 inst, u32 i, u32 counter, u32 reset, u32 first, u32 sp) {
    StackArgs st(sp, {first});
    return lo32(f_002d3428(inst, i, counter, reset, st.sp));
}

}  // namespace

// ---- game side ----

// Control operation: r0 player, r1 operation, r2 request record.
GUEST_FN(f_002b7548) {
    const u32 inst = r0, op = r1, req = r2;
    const u32 engine = engine_of(inst);
    switch (op) {
        case 0: {
            const u32 c = command_reserve(engine, 8);
            if (c == 0) break;
            store32(c, code_address(f_002d25d8));
            store32(c + 4, inst);
            break;
        }
        case 1: {
            const float t = ref<float>(req);
            const float current = ref<float>(inst + kOutId);
            u8 finished = 0;
            if (t < current)
                finished = 1;
            else if (t == current ||
                     (t > ref<float>(inst + kLastQueued) && !(t > ref<float>(inst + kLastRun))))
                finished = ref<double>(inst + kOutLength) == 0.0 ? 1 : 0;
            ref<u8>(req + 8) = finished;
            break;
        }
        case 2: {
            const float t = ref<float>(req);
            store32(req + 8, 0);
            store32(req + 16, 0);
            for (u32 i = 0; i < count_of(inst); i++) {
                const u32 e = entry_at(inst, i);
                const u8 state = ref<u8>(e + kEState);
                if (ref<float>(e + kEId) != t || state == kFree || state == kDone) continue;
                const u32 rec = record_at(inst, i);
                const u32 storage = ref<u8>(rec + kRStorage);
                if (storage != 1 && storage != 2) {
                    store32(req + 16, 1);
                    break;
                }
                const u32 reader = load32(rec + kRReader), handle = load32(rec + kRFirst);
                u32 buffered = 0, finished = 1;
                if (reader) {
                    const bool own_stream = ref<s32>(e + kELoop) >= 0 && t == ref<float>(inst + kOutId);
                    buffered = own_stream ? lo32(f_00301bec(reader, 0, 0, 0, sp))
                                          : lo32(f_00302ca4(reader, handle, 0, 0, sp));
                    const u32 hs = lo32(f_00302cf0(reader, handle, 0, 0, sp));
                    const u32 rs = lo32(f_00301bf4(reader, 0, 0, 0, sp));
                    finished = hs == 3 || hs == 4 || rs == 2 || rs == 0 ? 1 : 0;
                }
                store32(req + 8, load32(rec + kRBytes) + buffered);
                store32(req + 16, finished);
                break;
            }
            break;
        }
        case 3: {
            // The reschedule handler reads a 24-byte record and answers 24: the record is posted
            // at that size so that the command buffer stays in step.
            const u32 c = command_reserve(engine, 24);
            if (c == 0) break;
            store32(c, code_address(f_002b18fc));
            store32(c + 4, inst);
            for (u32 k = 0; k < 3; k++) store32(c + 8 + 4 * k, load32(req + 4 * k));
            store32(c + 20, 0);
            break;
        }
        case 4: {
            const u32 name = load32(req + kReqName);
            const u32 length = name ? u32(strnlen(ptr<char>(name), kMaxNameLength + 1)) : 0;
            if (length > kMaxNameLength) break;  // no stream can be opened under such a name
            const u32 size = (kCmdFixed + length) & ~3u;
            const u32 c = command_reserve(engine, size);
            if (c == 0) break;  // refused: no id is handed out
            const u32 block = load32(inst + kIdCounter);
            float id = ref<float>(block) + kIdStep;
            if (id >= kIdLimit) id = kIdStep;
            ref<float>(block) = id;
            store32(load32(inst + kPosted), load32(load32(inst + kPosted)) + 1);
            store32(c, code_address(f_002e6028));
            store32(c + 4, inst);
            for (u32 k = 0; k < 6; k++) store32(c + 8 + 4 * k, load32(req + 4 * k));
            store32(c + kCmdHeader, load32(req + 32));
            store32(c + kCmdSound, load32(req + 36));
            store32(c + kCmdGroup, load32(req + 48));
            store16(c + kCmdSize, u16(size));
            ref<u8>(c + kCmdStartVoice) = ref<u8>(req + 56);
            ref<float>(c + kCmdId) = id;
            store32(c + 52, 0);
            if (length)
                std::memcpy(ptr<void>(c + kCmdName), ptr<void>(name), length + 1);
            else
                ref<u8>(c + kCmdName) = 0;
            ref<float>(req + kReqPlayId) = id;
            break;
        }
        default:
            break;
    }
    return ret(inst);
}

// ---- audio side ----

// Play command: queues the sound at the entry to fill. Answers the record's size.
GUEST_FN(f_002e6028) {
    const u32 c = r0;
    const u32 inst = load32(c + 4);
    const u32 size = load16(c + kCmdSize);
    const u32 posted = load32(inst + kPosted);
    if (load32(posted)) store32(posted, load32(posted) - 1);
    store32(inst + kLastRun, load32(c + kCmdId));
    const u32 n = count_of(inst);
    if (n == 0) return ret(size);
    u32 i = ref<u8>(inst + kFill);
    if (i >= n) i = 0;
    const u32 e = entry_at(inst, i), rec = record_at(inst, i);
    if (ref<u8>(e + kEState) != kFree) return ret(size);

    store32(e + kEId, load32(c + kCmdId));
    store32(e + kEDecoder, 0);
    std::memcpy(ptr<void>(e + kEStart), ptr<void>(c + kCmdStart), 8);
    store32(rec + kRReader, 0);
    std::memcpy(ptr<void>(rec + kROffset), ptr<void>(c + kCmdOffset), 8);
    ref<u8>(rec + kRStartVoice) = ref<u8>(c + kCmdStartVoice);
    for (u32 at : {kRFed, kRBytes, kRName, kRRef, kRFirst}) store32(rec + at, 0);
    store32(rec + kRPool, 0);
    ref<u8>(e + kEState) = kQueued;

    const u32 header = load32(c + kCmdHeader);
    f_002e56a4(inst, i, header, 0, sp);
    const double seconds = ref<double>(c + kCmdSeconds);
    const u32 sound = load32(c + kCmdSound);
    if (seconds > 0.0 && ref<u8>(e + kEChannels) == 0 && sound)
        f_002e56a4(inst, i, lo32(f_002ae914(sound, 0, 0, 0, sp)), 0, sp);

    const bool looping = ref<s32>(e + kELoop) >= 0;
    const u32 storage = ref<u8>(rec + kRStorage);
    const u32 frame = start_frame(seconds, ref<float>(e + kERate), looping, storage);
    if (frame >= load32(e + kETotal)) {
        drop_entry(inst, i, sp);
        return ret(size);
    }
    f_002e01e0(inst, i, sound, frame, sp);

    const u32 name = c + kCmdName;
    const bool named = ref<u8>(name) != 0;
    const u32 version = ref<u8>(rec + kRVersion);
    if ((version != 1 || named) && (storage == 1 || storage == 2)) {
        const u32 group = lo32(f_002aea48(load32(c + kCmdGroup), 0, 0, 0, sp));
        store32(rec + kRPool, group);
        const u32 voice = load32(inst + kVoice);
        const u32 priority = voice ? load32(voice + kGraphPriority) : 0;
        const u32 sref = group ? lo32(f_002aeaa0(group, priority, no_operation(), inst, sp)) : 0;
        store32(rec + kRRef, sref);
        if (sref == 0) {
            drop_entry(inst, i, sp);
            return ret(size);
        }
        store32(rec + kRReader, load32(sref + 20));
        if (looping || ref<u8>(e + kEChannels) == 0) {
            const u32 length = u32(std::strlen(ptr<char>(name)));
            const u32 copy =
                gallocator_aligned(allocator_of(inst), length + 1, gaddr(kNameTag), 0, 16, 0, sp);
            if (copy == 0) {
                drop_entry(inst, i, sp);
                return ret(size);
            }
            std::memcpy(ptr<void>(copy), ptr<void>(name), length + 1);
            store32(rec + kRName, copy);
        }
        const u32 loop_start = load32(e + kELoop), resident = load32(rec + kRResident);
        if (!(storage == 2 && looping && s32(loop_start) < s32(resident))) {
            const u32 handle =
                post_read(inst, rec, name, load32(rec + kRStartBytes), completion_routine(rec), sp);
            if (handle == 0) {  // no request could be queued: the entry would wait forever
                drop_entry(inst, i, sp);
                return ret(size);
            }
            store32(rec + kRFirst, handle);
        }
        if (looping && (storage == 1 || resident < load32(e + kETotal))) {
            for (u32 k = 0; k < 2; k++) {
                const u32 handle =
                    post_read(inst, rec, name, load32(rec + kRLoopOffset), completion_routine(rec), sp);
                if (load32(rec + kRFirst) == 0) store32(rec + kRFirst, handle);
            }
        }
    } else if (version == 1 && !named) {
        if (header == 0) {  // no data at all
            drop_entry(inst, i, sp);
            return ret(size);
        }
        store32(rec + kRPos, header + load32(rec + kRStartBytes));
        store32(rec + kRLoopPos, load32(rec + kRPos) + load32(rec + kRLoopOffset));
    }
    ref<u8>(e + kEState) = kQueued;
    ref<u8>(inst + kFill) = u8(cyclic_next(i, n));
    store32(inst + kLastQueued, load32(c + kCmdId));
    return ret(size);
}

// Header r2 (or null) of entry r1 into the entry and its record.
GUEST_FN(f_002e56a4) {
    const u32 inst = r0, i = r1, header = r2;
    const u32 e = entry_at(inst, i), rec = record_at(inst, i);
    if (header == 0) {
        ref<float>(e + kERate) = kNoHeaderRate;
        store32(e + kETotal, kUnknownTotal);
        ref<s32>(e + kELoop) = -1;
        ref<u8>(e + kEChannels) = 0;
        ref<u8>(rec + kRVersion) = 1;
        ref<u8>(rec + kRCodec) = 255;
        store32(rec + kRAfter, 0);
        ref<u8>(rec + kRStorage) = 1;
        store32(rec + kRResident, 0);
        store32(rec + kRLoopOffset, 0);
        return ret(0);
    }
    HeaderRecord h{};
    f_002e4cbc(gaddr(&h), header, 0, 0, sp);
    ref<u8>(rec + kRVersion) = u8(h.version);
    ref<u8>(rec + kRCodec) = u8(h.codec_kind);
    ref<u8>(rec + kRStorage) = u8(h.storage);
    store32(rec + kRLoopOffset, h.loop_offset);
    store32(rec + kRResident, h.resident);
    ref<u8>(e + kEChannels) = u8(h.channels);
    ref<float>(e + kERate) = h.rate;
    store32(e + kETotal, h.frames);
    ref<s32>(e + kELoop) = h.loop_start;
    store32(rec + kRAfter, h.after);
    return ret(0);
}

// Starts entry r1: its header when it comes with the data, its decoder, its first packet. r2 is
// the frame counter of the update. 1 when the entry runs.
GUEST_FN(f_002e5980) {
    const u32 inst = r0, i = r1, counter = r2;
    const u32 e = entry_at(inst, i), rec = record_at(inst, i);
    if (ref<u8>(rec + kRVersion) == 1 && ref<u8>(e + kEChannels) == 0) {
        u32 data = 0, bytes = 0, request = 0;
        StackArgs st(sp, {gaddr(&request)});
        if (lo32(f_002c61f8(inst, i, gaddr(&data), gaddr(&bytes), st.sp)) == 0) return ret(0);
        const u32 reader = load32(rec + kRReader);
        if (bytes < 8 || ref<u8>(data) != 'H') {  // the data does not begin with its header
            if (request && reader) f_00302bf8(reader, request, 0, 0, sp);
            store32(e + kETotal, 0);
            return ret(0);
        }
        f_002e56a4(inst, i, data, 0, sp);
        if (ref<s32>(e + kELoop) >= 0)
            for (u32 k = 0; k < 2; k++)
                post_read(inst, rec, load32(rec + kRName), load32(rec + kRLoopOffset), tagged_routine(), sp);
        if (request && reader) f_00302bf8(reader, request, 0, 0, sp);
    }
    const u32 engine = engine_of(inst);
    if (load32(engine + kEngDecoderRegistry) == 0)
        store32(engine + kEngDecoderRegistry, lo32(f_002c45f4(engine, 0, 0, 0, sp)));
    const u32 registry = load32(engine + kEngDecoderRegistry);
    const u32 codec = ref<u8>(rec + kRCodec);
    const u32 id = codec <= 9 ? g_stream_decoder_type_ids[codec] : 0;
    u32 type = 0;
    if (registry)
        for (u32 link = load32(registry); link != 0; link = load32(link))
            if (load32(link + 4) == id) {
                type = link - 16;
                break;
            }
    u32 decoder = 0;
    if (type) {
        StackArgs st(sp, {engine});
        decoder = lo32(f_002c464c(registry, type, ref<u8>(e + kEChannels), kDecoderSlots, st.sp));
    }
    if (decoder == 0) {
        ref<u8>(e + kENoDecoder) = 255;
        return ret(0);
    }
    store32(decoder + 20, inst);
    store32(e + kEDecoder, decoder);
    store16(e + kECache, load16(decoder + 36));
    const u32 first =
        load32(e + kEBlockStart) || load32(e + kEFirstSkip) ? 1 : (load32(rec + kRPreroll) != 0 ? 1 : 0);
    const u32 reset = ref<u8>(rec + kRStartFlag);
    const u32 storage = ref<u8>(rec + kRStorage);
    if (storage == 1) {
        const u32 result = take_and_feed(inst, i, counter, reset, first, sp);
        if (result == 0) {
            f_002c2508(decoder, 0, 0, 0, sp);
            store32(e + kEDecoder, 0);
        }
        return ret(result);
    }
    if (storage != 0 && storage != 2) {  // no such storage mode
        f_002c2508(decoder, 0, 0, 0, sp);
        store32(e + kEDecoder, 0);
        store32(e + kETotal, 0);
        return ret(0);
    }
    take_slot(inst, rec);
    const u32 packet = load32(rec + kRAfter) + load32(rec + kRStartBytes);
    store32(rec + kRPos, feed(inst, packet, i, counter, reset, first, sp));
    return ret(1);
}

// Next packet of entry r1: stores its data pointer at r2, its byte count at r3 and its read
// request (0 for resident data) at the first stack word. 1 when there is one.
GUEST_FN(f_002c61f8) {
    const u32 inst = r0, i = r1, out_data = r2, out_bytes = r3, out_request = stack_arg(sp, 0);
    const u32 e = entry_at(inst, i), rec = record_at(inst, i);
    const u32 reader = load32(rec + kRReader);
    store32(out_data, 0);
    store32(out_bytes, 0);
    store32(out_request, 0);
    bool after_end = false;  // two end packets in a row loop on nothing
    // Skipped packets are bounded: a stream that only ever skips has no data.
    for (u32 guard = 0; guard < 4096; guard++) {
        u32 data, bytes, request = 0;
        if (reader) {
            request = lo32(f_00301c40(reader, 0, 0, 0, sp));
            if (request == 0) return ret(0);
            data = load32(request + kReqData);
            bytes = load32(request + kReqBytes);
            if (bytes < 4) {  // nothing a packet could be read from
                f_00302bf8(reader, request, 0, 0, sp);
                continue;
            }
        } else {
            data = load32(rec + kRPos);
            if (data == 0) return ret(0);
            bytes = be24(data);
            const u8 tag = ref<u8>(data);
            if (tag == 'E') {
                if (after_end) return ret(0);
                after_end = true;
                store32(rec + kRPos, load32(rec + kRLoopPos));
                continue;
            }
            if (bytes < 4) return ret(0);  // a packet that would not move the read position
            store32(rec + kRPos, data + bytes);
        }
        const u8 tag = ref<u8>(data);
        const bool skip = tag == 'E' || tag == 'U' || (tag == 'H' && ref<u8>(e + kEChannels) != 0);
        if (skip) {
            if (request) f_00302bf8(reader, request, 0, 0, sp);
            continue;
        }
        after_end = false;
        store32(out_data, data);
        store32(out_bytes, bytes);
        store32(out_request, request);
        return ret(1);
    }
    return ret(0);
}

// Feeds data packet r1 of entry r2 into the decoder's segment queue through the buffer slot the
// record names; r3 the frame counter; stack byte 0 reset, stack byte 4 first feed. Answers the
// address after the packet.
GUEST_FN(f_002d3154) {
    const u32 inst = r0, packet = r1, i = r2, counter = r3;
    const u32 reset = stack_arg(sp, 0) & 0xFF, first = stack_arg(sp, 1) & 0xFF;
    const u32 e = entry_at(inst, i), rec = record_at(inst, i);
    const u32 length = packet_length(rec, packet);
    const u32 frames = length >= 8 ? be32(packet + 4) : 0;
    const u32 payload = length >= 8 ? length - 8 : 0;

    u32 k = ref<u8>(rec + kRLastSlot);
    if (k >= kSlotCount) k = 0;
    const u32 s = slot_at(inst, k);
    ref<u8>(s + kSState) = kSlotReady;
    store32(s + kSConsumed, first ? load32(e + kEFirstSkip) : 0);
    ref<u8>(s + kSEntry) = u8(i);
    store32(s + kSReader, load32(rec + kRReader));
    ref<u8>(s + kSSegment) = 0;

    const u32 decoder = load32(e + kEDecoder);
    const u32 count = decoder ? ref<u8>(decoder + kSegmentSlots) : 0;
    if (count) {
        u32 index = ref<u8>(decoder + 51);
        if (index >= count) index = 0;
        auto& seg = segment(decoder, index);
        if (seg.end == 0) {
            seg.view = 0;
            seg.word4 = 0;
            seg.data = packet + 8;
            seg.seek_table = first ? load32(rec + kRStartWord) : 0;
            seg.start = first ? load32(e + kEFirstSkip) : 0;
            seg.end = frames;
            seg.bytes = payload;
            seg.continuity = (reset ? 0u : 1u) | ((first ? u32(ref<u8>(rec + kRStartByte)) : 0u) << 8);
            if (index == ref<u8>(decoder + kCurrentSegment)) store32(decoder + 32, seg.start);
            vcall(decoder, 0, index, packet + 8, 0, sp);
            ref<u8>(decoder + 51) = u8(index + 1 >= count ? 0 : index + 1);
            ref<u8>(s + kSSegment) = u8(index);
        }
    }
    if (counter) store32(counter, load32(counter) + frames);
    store32(rec + kRFed, load32(rec + kRFed) + frames);
    return ret(packet + length);
}

// Takes entry r1's next packet and feeds it through the slot at the ring end; r2 the frame
// counter, r3 reset, stack byte first. 1 when a packet was fed.
GUEST_FN(f_002d3428) {
    const u32 inst = r0, i = r1, counter = r2, reset = r3 & 0xFF, first = stack_arg(sp, 0) & 0xFF;
    const u32 e = entry_at(inst, i), rec = record_at(inst, i);
    const u32 reader = load32(rec + kRReader), handle = load32(rec + kRFirst);
    if (ref<u8>(e + kEState) == kQueued && handle && reader &&
        lo32(f_00302cf0(reader, handle, 0, 0, sp)) == 0) {
        store32(e + kETotal, 0);
        return ret(0);
    }
    // The slot is looked at before the packet is taken, so that no packet is taken and lost.
    if (!ring_end_free(inst)) return ret(0);
    u32 data = 0, bytes = 0, request = 0;
    StackArgs st(sp, {gaddr(&request)});
    if (lo32(f_002c61f8(inst, i, gaddr(&data), gaddr(&bytes), st.sp)) == 0) return ret(0);
    if (request && !packet_fits(rec, data, bytes)) {  // a torn packet: skipped, its data handed back
        f_00302bf8(reader, request, 0, 0, sp);
        return ret(0);
    }
    const u32 k = take_slot(inst, rec);
    store32(rec + kRBytes, load32(rec + kRBytes) + bytes);
    store32(slot_at(inst, k) + kSRequest, request);
    feed(inst, data, i, counter, reset, first, sp);
    return ret(1);
}

// Feeds entry r1 at its loop point; r2 the frame counter.
GUEST_FN(f_002d3544) {
    const u32 inst = r0, i = r1, counter = r2;
    const u32 e = entry_at(inst, i), rec = record_at(inst, i);
    const u32 storage = ref<u8>(rec + kRStorage);
    if (storage == 1 || (storage == 2 && ref<s32>(e + kELoop) >= s32(load32(rec + kRResident))))
        return take_and_feed(inst, i, counter, 1, 0, sp);
    store32(rec + kRLoopPos, load32(rec + kRPos));
    take_slot(inst, rec);
    store32(rec + kRPos, feed(inst, load32(rec + kRPos), i, counter, 1, 0, sp));
    return ret(1);
}

// End of entry r1's data (its frames fed reached its total); r2 the frame counter, r3 where the
// finished flag goes. 1 when the step succeeded.
GUEST_FN(f_002d366c) {
    const u32 inst = r0, i = r1, counter = r2, finished = r3;
    const u32 e = entry_at(inst, i), rec = record_at(inst, i);
    const s32 loop = ref<s32>(e + kELoop);
    if (loop < 0) {
        ref<u8>(finished) = 1;
        return ret(1);
    }
    const u32 storage = ref<u8>(rec + kRStorage);
    const u32 resident = load32(rec + kRResident);
    switch (storage) {
        case 1: {
            const u32 name = load32(rec + kRName);
            if (!(ref<u8>(rec + kRVersion) == 1 && name == 0))
                post_read(inst, rec, name, load32(rec + kRLoopOffset), completion_routine(rec), sp);
            store32(rec + kRFed, u32(loop));
            return take_and_feed(inst, i, counter, 1, 0, sp);
        }
        case 2:
            store32(rec + kRFed, u32(loop));
            if (loop < s32(resident)) {
                if (loop == 0) store32(rec + kRLoopPos, load32(rec + kRAfter));
                take_slot(inst, rec);
                store32(rec + kRPos, feed(inst, load32(rec + kRLoopPos), i, counter, 1, 0, sp));
            }
            if (load32(e + kETotal) > resident)
                post_read(inst, rec, load32(rec + kRName), load32(rec + kRLoopOffset), tagged_routine(), sp);
            if (loop >= s32(resident)) return take_and_feed(inst, i, counter, 1, 0, sp);
            return ret(1);
        case 0:
            if (loop == 0) store32(rec + kRLoopPos, load32(rec + kRAfter));
            take_slot(inst, rec);
            store32(rec + kRFed, u32(loop));
            store32(rec + kRPos, feed(inst, load32(rec + kRLoopPos), i, counter, 1, 0, sp));
            return ret(1);
        default:  // no such storage mode: nothing more to feed
            ref<u8>(finished) = 1;
            return ret(1);
    }
}

// Per-update service of the player r0 (its callback on list B).
GUEST_FN(f_002e5c88) {
    const u32 inst = r0;
    const u32 voice = load32(inst + kVoice);
    if (voice && ref<u8>(voice + kGraphState) == 2) return ret(0);
    reclaim_slots(inst, sp);
    const u32 n = count_of(inst);
    for (u32 k = 0; k < n; k++) {
        u32 i = ref<u8>(inst + kOldest);
        if (i >= n) i = 0;
        if (state_of(inst, i) != kDone) break;
        f_002d22e0(inst, i, 0, 0, sp);
        ref<u8>(inst + kOldest) = u8(cyclic_next(i, n));
    }
    const u32 cur = ref<u8>(inst + kCurrent);
    const bool active = cur < n && state_of(inst, cur) != kFree && state_of(inst, cur) != kDone;
    if (!active) {
        ref<double>(inst + kOutPlayed) = kIdleTime;
        ref<double>(inst + kOutLength) = kIdleTime;
        if (load32(inst + kPosted) && load32(load32(inst + kPosted)) == 0 && load32(inst + kIdCounter))
            store32(inst + kCurrentId, load32(load32(inst + kIdCounter)));
        store32(inst + kOutId, load32(inst + kCurrentId));
        return ret(0);
    }
    store32(inst + kOutId, load32(inst + kCurrentId));
    const double rate = double(ref<float>(inst + kCurrentRate));
    ref<double>(inst + kOutLength) = double(load32(inst + kEnd)) / rate;
    ref<double>(inst + kOutPlayed) = double(load32(inst + kPlayed)) / rate;

    u32 fed = 0;
    const u32 counter = gaddr(&fed);
    u32 i = cur;
    for (u32 visited = 0; visited < n; visited++, i = cyclic_next(i, n)) {
        const u32 e = entry_at(inst, i), rec = record_at(inst, i);
        bool stop = false;
        // Each pass feeds a packet or ends the entry's data, so the passes are bounded too.
        for (u32 pass = 0; pass < 4 * kFeedLimit && fed <= kFeedLimit; pass++) {
            auto& state = ref<u8>(e + kEState);
            if (state == kFree || state == kDone) {
                stop = true;
                break;
            }
            if (load32(e + kETotal) == 0 || state == kAllFed) break;  // nothing (more) to feed
            if (!ring_end_free(inst)) {
                stop = true;
                break;
            }
            if (const u32 sref = load32(rec + kRRef))
                store32(sref + 8, voice ? load32(voice + kGraphPriority) : 0);
            if (state == kQueued) {
                if (lo32(f_002e5980(inst, i, counter, 0, sp)) == 0) {
                    stop = true;
                    break;
                }
                state = kDecoding;
                continue;
            }
            const u32 fed_frames = load32(rec + kRFed), total = load32(e + kETotal);
            const s32 loop = ref<s32>(e + kELoop);
            u32 ok;
            if (loop >= 0 && fed_frames == u32(loop) && fed_frames < total) {
                ok = lo32(f_002d3544(inst, i, counter, 0, sp));
            } else if (fed_frames < total) {
                ok = take_and_feed(inst, i, counter, 0, 0, sp);
            } else {
                u8 finished = 0;
                ok = lo32(f_002d366c(inst, i, counter, gaddr(&finished), sp));
                if (finished) state = kAllFed;
            }
            if (ok == 0) {
                stop = true;
                break;
            }
        }
        if (stop || fed > kFeedLimit) break;
    }
    return ret(0);
}

// Releases entry r1: its decoder, the slots it still holds, its stream reference and name; an
// entry marked for it starts its idle voice.
GUEST_FN(f_002d22e0) {
    const u32 inst = r0, i = r1;
    const u32 e = entry_at(inst, i), rec = record_at(inst, i);
    if (const u32 decoder = load32(e + kEDecoder)) {
        f_002c2508(decoder, 0, 0, 0, sp);
        store32(e + kEDecoder, 0);
    }
    for (u32 guard = 0; guard < kSlotCount; guard++) {
        const u32 k = ref<u8>(inst + kRenderSlot);
        if (k >= kSlotCount) break;
        const u32 s = slot_at(inst, k);
        if (ref<u8>(s + kSEntry) != i || ref<u8>(s + kSState) != kSlotReady) break;
        ref<u8>(s + kSState) = kSlotConsumed;
        ref<u8>(inst + kRenderSlot) = u8(cyclic_next(k, kSlotCount));
    }
    reclaim_slots(inst, sp);
    drop_stream(inst, rec, sp);
    ref<u8>(e + kEState) = kFree;
    const u32 voice = load32(inst + kVoice);
    if (ref<u8>(rec + kRStartVoice) == 1 && voice && ref<u8>(voice + kGraphState) == 0) {
        store32(voice + kGraphEnd, load32(voice + kGraphTail));
        ref<u8>(voice + kGraphState) = 1;
        graph_list_push(engine_of(inst), kEngFinishing, voice);
    }
    return ret(0);
}

// Releases every entry from the oldest on and resets the queue and the ring.
GUEST_FN(f_002d2524) {
    const u32 inst = r0;
    const u32 n = count_of(inst);
    ref<u8>(inst + kReleasingAll) = 1;
    if (load32(inst + kRecords)) {
        for (u32 k = 0; k < n; k++) {
            u32 i = ref<u8>(inst + kOldest);
            if (i >= n) i = 0;
            if (state_of(inst, i) == kFree) break;
            f_002d22e0(inst, i, 0, 0, sp);
            ref<u8>(inst + kOldest) = u8(cyclic_next(i, n));
        }
    }
    // Slots still marked belong to no entry now; their requests went with the streams.
    for (u32 k = 0; k < kSlotCount; k++) {
        store32(slot_at(inst, k) + kSRequest, 0);
        ref<u8>(slot_at(inst, k) + kSState) = kSlotEmpty;
    }
    ref<u8>(inst + kRampOut) = 16;
    for (u32 at : {kReclaim, kReleasingAll, kCurrent, kFill, kOldest, kRingEnd, kRenderSlot})
        ref<u8>(inst + at) = 0;
    store32(inst + kPlayed, 0);
    store32(inst + kEnd, 0);
    return ret(0);
}

// Stop command {handler, player}.
GUEST_FN(f_002d25d8) {
    f_002d2524(load32(r0 + 4), 0, 0, 0, sp);
    return ret(8);
}

// Destroy of the player r0: its entries, its callback and its play-id block.
GUEST_FN(f_002d4b60) {
    const u32 inst = r0;
    f_002d2524(inst, 0, 0, 0, sp);
    if (ref<u8>(inst + kRegistered) == 1) {
        ref<u8>(inst + kInstRegistrationCount) = 0;
        store32(inst + kInstRegistrations, 0);
        f_002d4674(engine_of(inst) + kEngCallbackLists, inst + kRegistration, 0, 0, sp);
        ref<u8>(inst + kRegistered) = 0;
    }
    if (const u32 block = load32(inst + kIdCounter)) gallocator_free(allocator_of(inst), block, 0, sp);
    store32(inst + kIdCounter, 0);
    store32(inst + kPosted, 0);
    store32(inst + kRecords, 0);
    return ret(0);
}
