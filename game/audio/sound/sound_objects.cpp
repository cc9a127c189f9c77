// Sound objects: the factory that makes a resident or a streamed sound from a sound
// description, their constructors, destructors and release, the packet reader that walks a
// resident sound's container packets, and the hand-off of raw stream data to the consumer that
// a format probe chooses.
#include <cstring>

#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Sound description.
constexpr u32 kDescWord8 = 8;
constexpr u32 kDescWord12 = 12;
constexpr u32 kDescSlot = 16;
constexpr u32 kDescOffset = 20;
constexpr u32 kDescSecondSlot = 24;
constexpr u32 kDescWord28 = 28;
constexpr u32 kDescFileName = 32;
constexpr u32 kDescName = 36;
constexpr u32 kDescWord40 = 40;
constexpr u32 kDescOwnFileName = 44;
constexpr u32 kDescOwnName = 45;

// SlotReaderView: cached front pointer, slot, sequence, nesting.
struct SlotReaderView {
    u32 front;
    u32 slot;
    u16 sequence;
    // Count of holds open on this view. Only the change from 0 to 1 and the change back to 0 reach
    // the slot, through view_hold and view_release.
    u16 nesting;
};
// ResidentSound depends on this size: a view at +4 ends at 16, where the second starts, and that
// one ends at 28.
static_assert(sizeof(SlotReaderView) == 12);
constexpr u16 kNoSequence = 255;
constexpr u32 kSlotHolders = 28;

// Resident sound.
struct ResidentSound {
    u32 vtable;             // +0
    SlotReaderView data;    // +4
    SlotReaderView second;  // +16
    u32 offset;             // +28
    u32 word32;             // +32
    u32 listeners;          // +36
    u32 allocator;          // +40
    u32 word44;             // +44
    u32 name;               // +48
    // Byte position of the next packet, counted from offset; -1 once the sound has ended without a
    // restart.
    s32 packet;             // +52
    u32 delivered;          // +56
    // Frame total at which the sound finishes, and also the total it resumes from on a restart. A
    // negative value means no mark.
    s32 frame_mark;         // +60
    s32 restart_packet;     // +64
    u32 words68[4];         // +68
    u32 word84;             // +84
    u8 no_restart;          // +88
    // Starts as 1; while it is set the packet reader returns 2 without touching the data.
    u8 finished;            // +89
    u8 byte90;              // +90
    u8 owns_name;           // +91
};
static_assert(offsetof(ResidentSound, name) == 48 && offsetof(ResidentSound, word84) == 84);
static_assert(offsetof(ResidentSound, owns_name) == 91 && sizeof(ResidentSound) == 92);

// Streamed sound.
struct StreamedSound {
    u32 vtable;             // +0
    u32 word4;              // +4
    u32 word8, word12;      // +8, +12
    SlotReaderView second;  // +16
    u32 word28;             // +28
    u32 word32;             // +32
    u32 allocator;          // +36
    u32 word40;             // +40
    u32 name;               // +44
    u32 file_name;          // +48
    u32 words52[6];         // +52..+72
    u32 word76;             // +76
    u32 word80;             // +80
    s32 word84;             // +84
    u8 bytes88[24];         // +88..+111
    u32 word112;            // +112
    u8 byte116;             // +116
    u8 byte117;             // +117
    u8 byte118;             // +118
    u8 owns_file_name;      // +119
    u8 owns_name;           // +120
    u8 pad[3];
};
static_assert(offsetof(StreamedSound, file_name) == 48 && offsetof(StreamedSound, word84) == 84);
static_assert(offsetof(StreamedSound, owns_file_name) == 119 && sizeof(StreamedSound) == 124);

constexpr char kResidentNameTag[] = "ResidentSoundName";
constexpr char kStreamedNameTag[] = "StreamedSoundName";
constexpr char kStreamedFileTag[] = "StreamedSoundFile";

constexpr u32 kEngineAllocator = 28;

void hold_slot(u32 slot) {
    if (slot) __atomic_add_fetch(ptr<s32>(slot + kSlotHolders), 1, __ATOMIC_SEQ_CST);
}
void drop_slot(u32 slot) {
    if (slot) __atomic_sub_fetch(ptr<s32>(slot + kSlotHolders), 1, __ATOMIC_SEQ_CST);
}

// Overwrites the view without dropping a slot it may already hold, so it is meant for fresh memory
// only. The hold taken here is given back by the destructor's drop_slot.
void init_view(SlotReaderView& v, u32 slot) {
    v = SlotReaderView{};
    v.slot = slot;
    v.sequence = kNoSequence;
    hold_slot(slot);
}

// A copy of a text through the allocator's slot 2, or 0.
u32 copy_of(u32 allocator, u32 text, const char* tag, u32 sp) {
    if (!text || !allocator) return 0;
    // The count includes the closing NUL, so a 5-character name asks for 6 bytes.
    const u32 n = u32(std::strlen(ptr<char>(text))) + 1;
    const u32 copy = lo32(vcall(allocator, 2, n, gaddr(tag), 0, sp));
    if (copy) std::memcpy(ptr<void>(copy), ptr<void>(text), n);
    return copy;
}

void view_hold(u32 view, u32 sp) {
    auto& v = ref<SlotReaderView>(view);
    if (v.nesting == 0 && v.slot) f_002c51dc(v.slot, view, 0, 0, sp);
    // Raised even when the slot is 0, so that view_release stays balanced for an empty view.
    v.nesting = u16(v.nesting + 1);
}
void view_release(u32 view, u32 sp) {
    auto& v = ref<SlotReaderView>(view);
    v.nesting = u16(v.nesting - 1);
    if (v.nesting == 0 && v.slot) f_002b3328(v.slot, 0, 0, 0, sp);
}

// Big-endian whatever the host's byte order: bytes 00 01 2C give 300.
u32 be24(u32 a) { return (u32(ref<u8>(a)) << 16) | (u32(ref<u8>(a + 1)) << 8) | ref<u8>(a + 2); }
u32 be32(u32 a) { return (be24(a) << 8) | ref<u8>(a + 3); }

}  // namespace

// Class vtables: 0 destructor, 1 release.
GUEST_TABLE(vt_ResidentSound, f_002b34b4, f_002c5f80);
GUEST_TABLE(vt_StreamedSound, f_002b3500, f_002b3500);

// Factory (description, engine, unused, memory or 0) -> the object or 0.
GUEST_FN(f_002c617c) {
    const u32 desc = r0;
    // Either value alone makes the sound resident, so a zero offset is valid as long as a slot is
    // given. Only a description with neither is treated as streamed, and that one needs a
    // non-empty file name.
    if (load32(desc + kDescOffset) == 0 && load32(desc + kDescSlot) == 0) {
        const u32 file = load32(desc + kDescFileName);
        if (!file || !ref<char>(file)) return ret(0);
        // The caller supplies the memory; with 0 nothing is built and the result is 0.
        if (r3) f_002b9e1c(r3, r1, desc, 0, sp);
        return ret(r3);
    }
    if (r3) f_002c600c(r3, r1, desc, 0, sp);
    return ret(r3);
}

// Resident sound constructor (memory, engine, description).
GUEST_FN(f_002c600c) {
    auto& s = ref<ResidentSound>(r0);
    const u32 desc = r2;
    s = ResidentSound{};
    s.vtable = gaddr(vt_ResidentSound);
    s.offset = load32(desc + kDescOffset);
    s.word32 = load32(desc + kDescWord28);
    s.allocator = load32(r1 + kEngineAllocator);
    s.name = load32(desc + kDescName);
    // A negative mark also fails the test at an 'E' packet, so a new sound does not restart.
    s.frame_mark = -1;
    s.finished = 1;
    s.owns_name = ref<u8>(desc + kDescOwnName);
    init_view(s.data, load32(desc + kDescSlot));
    init_view(s.second, load32(desc + kDescSecondSlot));
    // Without the flag the sound keeps the description's own pointer, and release leaves that text
    // alone. If the copy fails, name becomes 0 and release has nothing to free.
    if (s.owns_name && s.name) s.name = copy_of(s.allocator, s.name, kResidentNameTag, sp);
    return ret(r0);
}

// Streamed sound constructor (memory, engine, description).
GUEST_FN(f_002b9e1c) {
    auto& s = ref<StreamedSound>(r0);
    const u32 desc = r2;
    s = StreamedSound{};
    s.vtable = gaddr(vt_StreamedSound);
    s.word8 = load32(desc + kDescWord8);
    s.word12 = load32(desc + kDescWord12);
    s.word28 = load32(desc + kDescWord28);
    s.allocator = load32(r1 + kEngineAllocator);
    s.name = load32(desc + kDescName);
    s.file_name = load32(desc + kDescFileName);
    s.word76 = load32(desc + kDescWord40);
    s.word84 = -1;
    s.byte117 = 1;
    s.owns_file_name = ref<u8>(desc + kDescOwnFileName);
    s.owns_name = ref<u8>(desc + kDescOwnName);
    if (s.owns_file_name) s.file_name = copy_of(s.allocator, s.file_name, kStreamedFileTag, sp);
    if (s.owns_name && s.name) s.name = copy_of(s.allocator, s.name, kStreamedNameTag, sp);
    init_view(s.second, load32(desc + kDescSecondSlot));
    return ret(r0);
}

// Resident sound destructor (object): the slot holds are given back.
GUEST_FN(f_002b34b4) {
    auto& s = ref<ResidentSound>(r0);
    s.vtable = gaddr(vt_ResidentSound);
    drop_slot(s.second.slot);
    drop_slot(s.data.slot);
    // The object's memory is not freed here, since it came from the factory's caller.
    return ret(r0);
}

// Streamed sound destructor (object).
GUEST_FN(f_002b3500) {
    auto& s = ref<StreamedSound>(r0);
    s.vtable = gaddr(vt_StreamedSound);
    drop_slot(s.second.slot);
    return ret(r0);
}

// Resident sound release (object, two words for the listeners).
GUEST_FN(f_002c5f80) {
    auto& s = ref<ResidentSound>(r0);
    u32 node = s.listeners;
    // The list is detached before the walk, so a listener that looks at the sound during its call
    // finds the list empty.
    s.listeners = 0;
    while (node) {
        // Read before the call, because the node is unlinked next and may be gone or reused once
        // its listener has run.
        const u32 next = load32(node);
        store32(node, 0);
        call_ind(load32(node + 4), node, r1, r2, 0, sp);
        node = next;
    }
    if (s.name && s.owns_name) {
        vcall(s.allocator, 4, s.name, 0, 0, sp);
        s.name = 0;
    }
    // Runs last, through the object's own table, because the name and allocator fields are still
    // needed above.
    vcall(r0, 0, 0, 0, 0, sp);
    return ret(r0);
}

// Resident packet reader (sound, request record) -> 0 data packet, 1 unknown tag, 2 finished.
GUEST_FN(f_002e454c) {
    auto& s = ref<ResidentSound>(r0);
    if (s.finished) return ret(2);
    const u32 view = r0 + offsetof(ResidentSound, data);
    view_hold(view, sp);
    // Stands for an unknown tag. The position does not move then, so the next call meets the same
    // packet again.
    u32 result = 1;
    for (;;) {
        // Worked out anew on each pass because a 'U' packet moves the position; front is read only
        // while the view is held.
        const u32 at = s.data.front + s.offset + u32(s.packet);
        const u8 tag = ref<u8>(at);
        // The length counts the packet's own header, so adding it to the position lands on the
        // next tag.
        const u32 length = be24(at + 1);
        // A packet too short for its own header cannot be stepped over: the sound ends there.
        if ((tag == 'U' || tag == 'D' || tag == 'H') && length < (tag == 'D' ? 8u : 4u)) {
            // A 'U' of length 0 would otherwise loop on itself for ever, and a 'D' of length 6
            // would make length - 8 wrap to a huge byte count.
            s.packet = -1;
            s.finished = 1;
            result = 2;
            break;
        }
        if (tag == 'U') {
            s.packet += s32(length);
            continue;
        }
        if (tag == 'D') {
            const u32 frames = be32(at + 4);
            auto* rec = ptr<u32>(r1);
            rec[0] = 0;
            // The record names the view and an offset from its front, not an address, and the hold
            // taken above ends before the caller sees it. With offset 64 and packet 1032 the
            // payload starts at 64 + 1032 + 8 = 1104.
            rec[1] = view;
            rec[2] = s.offset + u32(s.packet) + 8;
            rec[3] = length - 8;
            rec[4] = frames;
            s.delivered += frames;
            s.packet += s32(length);
            // Only an exact total matches, so the mark has to fall on a packet's end: with packets
            // of 1024 frames, a mark of 3072 is met after the third. That packet is still
            // delivered with 0, and the next call returns 2.
            if (s32(s.delivered) == s.frame_mark) {
                s.finished = 1;
                s.word84 = 0;
            }
            result = 0;
        } else if (tag == 'H') {
            s.word84 = 0;
            s.packet += s32(length);
            s.delivered = 0;
            // Finished stays clear, so although this call reports 2, the next one reads on behind
            // the 'H' packet with the frame total at 0.
            result = 2;
        } else if (tag == 'E') {
            if (s.frame_mark >= 0 && !s.no_restart) {
                // Position and total are rewound together to keep later comparisons with the mark
                // right. Finished is set all the same, so reading resumes only after that flag is
                // cleared.
                s.delivered = u32(s.frame_mark);
                s.word84 = 0;
                s.packet = s.restart_packet;
            } else {
                s.packet = -1;
            }
            s.finished = 1;
            result = 2;
        }
        break;
    }
    view_release(view, sp);
    return ret(result);
}

// Hand-off step (data, byte count, unused, hand-off record; stack: third word = where the bytes
// consumed are stored) -> the consumer's status, 0 before a consumer is known, 2 at the end.
GUEST_FN(f_002b3398) {
    const u32 rec = r3;
    const u32 out = stack_arg(sp, 2);
    u32 b = r1;
    // Probing happens only until a consumer function is stored in the record; later calls go
    // straight to it.
    if (load32(rec + 8) == 0) {
        const u32 list = load32(rec + 20);
        u32 chosen = 0;
        for (u32 node = list ? load32(list + 4) : 0; node; node = load32(node))
            if (lo32(call_ind(load32(node + 4), r0, b, b, rec, sp)) == 0) {
                chosen = node;
                break;
            }
        if (!chosen) {
            // No probe matched. With a list limit of 4096, 1000 bytes give status 0 with nothing
            // consumed, so the same data can be offered again with more behind it; 4096 bytes or
            // more are all counted as consumed and end the stream.
            if (list && b >= load32(list + 8)) {
                store32(out, b);
                return ret(2);
            }
            store32(out, 0);
            return ret(0);
        }
        __atomic_exchange_n(ptr<u32>(rec + 32), chosen, __ATOMIC_SEQ_CST);
        store32(rec + 8, load32(chosen + 8));
        if (load32(rec + 8) == 0) {
            store32(out, 0);
            return ret(0);
        }
    }
    const bool limited = ref<u8>(rec + 52) != 0;
    bool clamped = false;
    // Equality counts as clamped too, although b keeps its value, because this call then offers
    // the last bytes allowed.
    if (limited && b >= load32(rec + 56)) {
        b = load32(rec + 56);
        clamped = true;
    }
    u32 consumed = 0;
    const u32 status = lo32(call_ind(load32(rec + 8), load32(rec + 24), r0, b, load32(rec + 64),
                                     StackArgs(sp, {gaddr(&consumed)}).sp));
    // Keeps a consumer's excessive count from taking the remaining count below zero: under a
    // limit, b is at most that count.
    if (consumed > b) consumed = b;
    store32(rec + 56, load32(rec + 56) - consumed);
    // The stream ends when the limit is used up, or when the consumer returns 0 on the last bytes
    // allowed. With 500 remaining and 800 offered, b becomes 500; if 300 are taken with status 0,
    // the caller is still told 500 and gets 2.
    if ((limited && load32(rec + 56) == 0) || (clamped && status == 0)) {
        store32(out, b);
        return ret(2);
    }
    store32(out, consumed);
    return ret(status);
}
