// The streamed sound container shared by the stream players: the bit-packed stream header and
// its parse, the stream information of a resident sound, the shared stream reference's release,
// and leaving the engine's callback lists (unregistration, node return and the plug-in
// operations that only stop their callback).
#include "game/audio/streams/stream_container.h"

#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Most-significant-bit-first reader over guest bytes.
struct BitReader {
    u32 base;
    u32 bit = 0;
    u32 read(u32 n) {
        u32 v = 0;
        for (u32 k = 0; k < n; k++, bit++)
            v = (v << 1) | ((ref<u8>(base + (bit >> 3)) >> (7 - (bit & 7))) & 1);
        return v;
    }
};

// The engine's callback lists and their nodes and registrations.
struct CallbackList {
    u32 first_block, last_block, block_count;
    u32 free_head;      // +12
    u32 active_head;    // +16
    u32 inactive_head;  // +20
    u32 in_use;         // +24
    u32 allocated;
};
static_assert(sizeof(CallbackList) == 32);
struct Node {
    u32 next, prev, owner;
    u8 active;
    u8 pad[3];
};
struct Registration {
    u32 node, callback, user, word12, word16, word20;
    u8 list_index;
};
static_assert(offsetof(Registration, list_index) == 24);
constexpr u8 kNotRegistered = 3;

constexpr u32 kEngineCalling = 216;
constexpr u32 kEngineDeferredIndex = 220;
constexpr u32 kEngineDeferredNode = 224;

// Resident sound fields.
constexpr u32 kSoundView = 4;
constexpr u32 kSoundOffset = 28;
constexpr u32 kSoundWord = 48;
constexpr u32 kSoundLoopStart = 60;
constexpr u32 kSoundLoopOffset = 64;
// Reader view fields (cached pointer, slot, nesting count).
constexpr u32 kViewFront = 0;
constexpr u32 kViewSlot = 4;
constexpr u32 kViewNesting = 10;

// StreamRef fields.
constexpr u32 kRefReader = 20;
constexpr u32 kRefUsers = 24;
constexpr u32 kRefOpen = 26;
constexpr u32 kPoolReleased = 52;

u32 instance_engine(u32 inst) { return load32(inst + kInstEngine); }
u32 list_a(u32 inst) { return instance_engine(inst) + kEngCallbackLists; }

void engine_free(u32 inst, u32 block, u32 sp) {
    if (block) gallocator_free(load32(instance_engine(inst) + 28), block, 0, sp);
}

}  // namespace

namespace audio {
// Decoder plug-in type ids by codec kind 0 to 9. Every one names a built-in decoder type whose
// produce operation the segment-fed players call (the Speex codec decodes through its vtable
// and is not among them).
const u32 g_stream_decoder_type_ids[10] = {
    kDecoderPcmU8,    kDecoderPcmS8,   kDecoderAdpcm,   kDecoderMp3,     kDecoderPcm16Little,
    kDecoderPcm16Big, kDecoderPacket0, kDecoderPacket1, kDecoderPacket2, kDecoderPcm24Little};
}  // namespace audio

// Header parse (record, header or its 'H' packet) -> header length in bytes.
GUEST_FN(f_002e4cbc) {
    auto& h = ref<StreamHeaderRecord>(r0);
    u32 at = r1;
    if (ref<u8>(at) == 'H') at += 4;
    BitReader bits{at};
    h.version = bits.read(4);
    h.codec_kind = bits.read(4);
    h.channels = bits.read(6) + 1;
    h.rate = float(bits.read(18));
    h.storage = bits.read(2);
    const bool loop = bits.read(1) != 0;
    h.frames = bits.read(29);
    h.loop_start = loop ? s32(bits.read(32)) : -1;
    h.resident = h.storage == 2 ? bits.read(32) : 0;
    h.loop_offset = 0;
    if (loop && (h.storage == 1 || (h.storage == 2 && h.loop_start >= s32(h.resident))))
        h.loop_offset = bits.read(32);
    h.after = at + bits.bit / 8;
    return ret(bits.bit / 8);
}

// Stream information of a resident sound (sound, 24-byte record) -> 0, or 2 without a header.
GUEST_FN(f_002e5538) {
    const u32 view = r0 + kSoundView;
    auto& nesting = ref<u16>(view + kViewNesting);
    const u32 slot = load32(view + kViewSlot);
    if (nesting == 0 && slot) f_002c51dc(slot, view, 0, 0, sp);
    nesting = u16(nesting + 1);
    const u32 data = load32(view + kViewFront) + load32(r0 + kSoundOffset);
    u32 result = 2;
    if (ref<u8>(data) == 'H') {
        StreamHeaderRecord h{};
        f_002e4cbc(gaddr(&h), data, 0, 0, sp);
        store32(r1 + 0, load32(r0 + kSoundWord));
        store32(r1 + 4, h.codec_kind <= 9 ? g_stream_decoder_type_ids[h.codec_kind] : 0);
        ref<float>(r1 + 8) = h.rate;
        store32(r1 + 12, h.frames);
        store32(r1 + 16, 0);
        store32(r1 + 20, h.channels);
        store32(r0 + kSoundLoopStart, u32(h.loop_start));
        store32(r0 + kSoundLoopOffset, h.loop_offset);
        result = 0;
    }
    nesting = u16(nesting - 1);
    if (nesting == 0 && slot) f_002b3328(slot, 0, 0, 0, sp);
    return ret(result);
}

// Release a stream reference (pool, StreamRef).
GUEST_FN(f_002b969c) {
    auto& users = ref<u16>(r1 + kRefUsers);
    if (users == 0) return ret(0);
    users = u16(users - 1);
    if (users == 0) {
        if (const u32 reader = load32(r1 + kRefReader)) f_00302f04(reader, 0, 0, 0, sp);
        ref<u8>(r1 + kRefOpen) = 0;
        store32(r0 + kPoolReleased, load32(r0 + kPoolReleased) + 1);
    }
    return ret(0);
}

// Node return (list, node): off the active or inactive list, onto the free list.
GUEST_FN(f_002c4c84) {
    auto& list = ref<CallbackList>(r0);
    auto& n = ref<Node>(r1);
    u32& head = n.active ? list.active_head : list.inactive_head;
    if (head == r1) head = n.next;
    if (n.prev) ref<Node>(n.prev).next = n.next;
    if (n.next) ref<Node>(n.next).prev = n.prev;
    n.prev = 0;
    n.next = list.free_head;
    list.free_head = r1;
    list.in_use -= 1;
    return ret(0);
}

// Unregister (list A of the engine, registration).
GUEST_FN(f_002d4674) {
    const u32 engine = r0 - kEngCallbackLists;
    auto& reg = ref<Registration>(r1);
    if (load32(engine + kEngineCalling) == r1) {
        store32(engine + kEngineDeferredIndex, reg.list_index);
        const u32 node = reg.node;
        reg.node = 0;
        if (node) ref<Node>(node).owner = 0;
        store32(engine + kEngineDeferredNode, node);
    } else if (reg.list_index != kNotRegistered) {
        const u32 node = reg.node;
        reg.node = 0;
        if (node && reg.list_index < 2) {
            ref<Node>(node).owner = 0;
            f_002c4c84(r0 + sizeof(CallbackList) * reg.list_index, node, 0, 0, sp);
        }
    }
    reg.word16 = 0;
    reg.list_index = kNotRegistered;
    return ret(0);
}

// Callback stop of a node whose registration is at +64, when its byte +93 is 1.
GUEST_FN(f_002d4ac0) {
    if (ref<u8>(r0 + 93) != 1) return ret(0);
    ref<u8>(r0 + kInstRegistrationCount) = 0;
    store32(r0 + kInstRegistrations, 0);
    return f_002d4674(list_a(r0), r0 + 64, 0, 0, sp);
}

// Callback stop of a node whose registration is at +64, when its byte +113 is 1.
GUEST_FN(f_002d4b44) {
    if (ref<u8>(r0 + 113) != 1) return ret(0);
    return f_002d4674(list_a(r0), r0 + 64, 0, 0, sp);
}

namespace {
// The stop of a node with its registration at +52, guarded by its words +100 and +150.
void stop_registered_at_52(u32 inst, u32 sp) {
    if (load32(inst + 100) == 0) return;
    store32(inst + 100, 0);
    if (ref<u8>(inst + 150)) {
        store32(inst + kInstRegistrations, 0);
        ref<u8>(inst + kInstRegistrationCount) = 0;
        f_002d4674(list_a(inst), inst + 52, 0, 0, sp);
        ref<u8>(inst + 150) = 0;
    }
    store32(inst + 80, 0);
}
}  // namespace

// Command handler {handler, instance}: stops the instance's callback; returns the record size.
GUEST_FN(f_002d4aec) {
    stop_registered_at_52(load32(r0 + 4), sp);
    return ret(8);
}

// The same stop on the instance itself, then its buffer at +144 is freed.
GUEST_FN(f_002d4e8c) {
    stop_registered_at_52(r0, sp);
    engine_free(r0, load32(r0 + 144), sp);
    store32(r0 + 144, 0);
    return ret(0);
}

// Destroy of the single-decoder player: its decoder, its callback, its buffer.
GUEST_FN(f_002d4084) {
    if (const u32 decoder = load32(r0 + 348)) {
        f_002c2508(decoder, 0, 0, 0, sp);
        store32(r0 + 348, 0);
    }
    store32(r0 + kInstRegistrations, 0);
    ref<u8>(r0 + kInstRegistrationCount) = 0;
    if (ref<u8>(r0 + 385)) f_002d4674(list_a(r0), r0 + 64, 0, 0, sp);
    engine_free(r0, load32(r0 + 92), sp);
    store32(r0 + 92, 0);
    return ret(0);
}
