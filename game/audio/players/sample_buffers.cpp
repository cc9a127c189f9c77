// Small operations of the two sample-buffer classes (taking a descriptor of new content, free
// lists of released blocks, request flags), the start/stop and bus-list node commands, the
// command that links a node into the named-bus list, and a word setter of a node type.
//
// A take fills a 28-byte descriptor that tells a player where the samples are: word 0 the
// buffer's DoubleBufferReader (buffer + 16), or 0 when nothing is new; word 4 the data offset
// from the reader's cached pointer; words 8, 16, 20, 24 further words of the buffer; word 12 is
// filled in every case.
#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kReaderOffset = 16;

// Sample buffer A.
constexpr u32 kABase = 28;
constexpr u32 kAFreeList = 32;
constexpr u32 kABound = 60;
constexpr u32 kAWord80 = 80;
constexpr u32 kAWord84 = 84;
constexpr u32 kAData = 92;
constexpr u32 kAWord96 = 96;
constexpr u32 kAWord100 = 100;
constexpr u32 kAWord104 = 104;
constexpr u32 kAReady = 108;
constexpr u32 kAWord112 = 112;
constexpr u32 kARequest = 116;
constexpr u32 kATaken = 117;
constexpr u32 kANew = 118;

// Sample buffer B.
constexpr u32 kBBase = 32;
constexpr u32 kBFreeList = 36;
constexpr u32 kBHandle = 52;
constexpr u32 kBWord56 = 56;
constexpr u32 kBData = 68;
constexpr u32 kBWord72 = 72;
constexpr u32 kBWord76 = 76;
constexpr u32 kBWord80 = 80;
constexpr u32 kBWord84 = 84;
constexpr u32 kBRequest = 88;
constexpr u32 kBTaken = 89;
constexpr u32 kBNew = 90;

// Words of the node commands.
constexpr u32 kTargetStartTime = 56;  // double
constexpr u32 kTargetRunning = 76;
constexpr u32 kTargetBusLink = 88;  // {next, previous}
constexpr u32 kTargetOnBusList = 160;

struct Descriptor {
    u32 reader;
    u32 offset;
    u32 word8;
    u32 word12;
    u32 word16;
    u32 word20;
    u32 word24;
};
static_assert(sizeof(Descriptor) == 28);

// The descriptor of a take: the content when the new-content flag was set, else all zero.
void fill_descriptor(Descriptor& d, u32 buffer, u8& fresh, u32 offset, u32 w8, u32 w16, u32 w20, u32 w24) {
    if (fresh) {
        fresh = 0;
        d.reader = buffer + kReaderOffset;
        d.offset = offset;
        d.word8 = w8;
        d.word16 = w16;
        d.word20 = w20;
        d.word24 = w24;
    } else {
        d.reader = d.offset = d.word8 = d.word16 = d.word20 = d.word24 = 0;
    }
}

void push_free(u32 head_addr, u32 block) {
    store32(block, load32(head_addr));
    store32(head_addr, block);
}

}  // namespace

// Buffer A: the end of its content (word 80 + word 104 - word 84), with word 80 in r1.
GUEST_FN(f_002b2450) {
    const u32 b = r0;
    return ret(load32(b + kAWord80) + load32(b + kAWord104) - load32(b + kAWord84), load32(b + kAWord80));
}

// Buffer A r0: takes the new content into descriptor r1; 2 when the buffer is not ready.
GUEST_FN(f_002b2a68) {
    const u32 b = r0;
    if (load32(b + kABound) == 0 || ref<u8>(b + kAReady) == 0) return ret(2);
    auto& d = ref<Descriptor>(r1);
    fill_descriptor(d, b, ref<u8>(b + kANew), load32(b + kAData) + load32(b + kABase), load32(b + kAWord96),
                    load32(b + kAWord100), load32(b + kAWord104), load32(b + kAWord112));
    d.word12 = load32(b + kAWord80);
    ref<u8>(b + kATaken) = 0;
    return ret(0);
}

// Buffer A r0: hands listener r1 to the bound object.
GUEST_FN(f_002b2b20) {
    const u32 bound = load32(r0 + kABound);
    if (bound) store32(bound + 8, r1);
    return ret(r0, r1);
}

// Buffer A r0: asks for new content.
GUEST_FN(f_002b2b30) {
    ref<u8>(r0 + kARequest) = 1;
    return ret(r0, r1);
}

// Clears the byte at r1.
GUEST_FN(f_002b2b3c) {
    ref<u8>(r1) = 0;
    return ret(0);
}

// Buffer A r0: takes back block r1 onto its free list.
GUEST_FN(f_002b2b48) {
    push_free(r0 + kAFreeList, r1);
    return ret(r0, r1);
}

// Buffer B r0: takes the new content into descriptor r1; 2 when the buffer has no handle.
GUEST_FN(f_002b2b58) {
    const u32 b = r0;
    if (ref<s32>(b + kBHandle) < 0) return ret(2);
    auto& d = ref<Descriptor>(r1);
    fill_descriptor(d, b, ref<u8>(b + kBNew), load32(b + kBData) + load32(b + kBBase), load32(b + kBWord72),
                    load32(b + kBWord76), load32(b + kBWord80), load32(b + kBWord84));
    d.word12 = load32(b + kBWord56);
    ref<u8>(b + kBTaken) = 0;
    return ret(0);
}

// Buffer B r0: asks for new content.
GUEST_FN(f_002b2c04) {
    ref<u8>(r0 + kBRequest) = 1;
    return ret(r0, r1);
}

// Word at r1 = 0 and byte at r2 = 1.
GUEST_FN(f_002b2c10) {
    store32(r1, 0);
    ref<u8>(r2) = 1;
    return ret(r0, r1);
}

// Clears the byte at r1.
GUEST_FN(f_002b2c28) {
    ref<u8>(r1) = 0;
    return ret(0);
}

// Buffer B r0: takes back block r1 onto its free list.
GUEST_FN(f_002b2c34) {
    push_free(r0 + kBFreeList, r1);
    return ret(r0, r1);
}

// Start command {handler, target, double time}: the target runs from that time.
GUEST_FN(f_002b1868) {
    const u32 target = load32(r0 + 4);
    ref<u8>(target + kTargetRunning) = 1;
    std::memcpy(ptr<void>(target + kTargetStartTime), ptr<void>(r0 + 8), 8);
    return ret(16);
}

// Stop command {handler, target}.
GUEST_FN(f_002b1884) {
    ref<u8>(load32(r0 + 4) + kTargetRunning) = 0;
    return ret(8);
}

// Bus-list command {handler, target}: links the target at the front of the named-bus list. A
// target already listed stays where it is (linking it twice would close the list into a loop).
GUEST_FN(f_002b1bac) {
    const u32 target = load32(r0 + 4);
    if (ref<u8>(target + kTargetOnBusList)) return ret(8);
    const u32 node = target + kTargetBusLink;
    const u32 old = g_named_bus_head;
    store32(node, old);
    store32(node + 4, 0);
    if (old) store32(old + 4, node);
    g_named_bus_head = node;
    ref<u8>(target + kTargetOnBusList) = 1;
    return ret(8);
}

// Node r0: posts the bus-list command for it to its engine; answers the node. A full command
// buffer refuses the record (the node then stays off the list).
GUEST_FN(f_002b2074) {
    const u32 node = r0;
    const u32 command = command_reserve(load32(node + kInstEngine), 8);
    if (command) {
        store32(command, img(0x002b1bac));
        store32(command + 4, node);
    }
    return ret(node);
}

// Stores r3 as word 80 of object r0.
GUEST_FN(f_002b1898) {
    store32(r0 + 80, r3);
    return ret(0);
}
