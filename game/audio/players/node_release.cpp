// Release operations of the voice node family: free the node's memory blocks and, when the
// node is registered in one of the engine's voice-limit lists, take its list element out (or
// hand it to the engine when that element is the one being played).
#include <algorithm>

#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Voice list groups of the engine: {free elements, list of flagged elements, list of the
// others, count} at +160 + 32 g; the element being played and its hand-back words.
constexpr u32 kEngVoiceGroups = 160;
constexpr u32 kVoiceGroupSize = 32;
constexpr u32 kVoiceGroupCount = 3;
constexpr u32 kEngPlayingElement = 216;
constexpr u32 kEngPlayingGroup = 220;
constexpr u32 kEngHandedBack = 224;
constexpr u8 kNotListed = 3;

// List element: +0 next, +4 previous, +8 owning node, +12 flag choosing the list.
struct VoiceElement {
    u32 next;
    u32 prev;
    u32 owner;
    u32 flagged;
};

struct Layout {
    u32 registered;  // byte
    u32 element;     // word holding the element
    u32 group;       // byte
    u32 cleared;     // word cleared at the end
};

void free_block(u32 allocator, u32 at, u32 extra_words, u32 sp) {
    const u32 block = load32(at);
    if (block == 0) return;
    gallocator_free(allocator, block, 0, sp);
    for (u32 k = 0; k <= extra_words; k++) store32(at + 4 * k, 0);
}

void unlink_element(u32 group, u32 e) {
    auto& el = ref<VoiceElement>(e);
    const u32 head = group + (el.flagged ? 4 : 8);
    if (load32(head) == e) store32(head, el.next);
    if (el.prev) ref<VoiceElement>(el.prev).next = el.next;
    if (el.next) ref<VoiceElement>(el.next).prev = el.prev;
    el.next = load32(group);
    el.prev = 0;
    store32(group, e);
    store32(group + 12, load32(group + 12) - 1);
}

void release_registration(u32 node, u32 engine, const Layout& l) {
    if (ref<u8>(node + l.registered)) {
        store32(node + kInstRegistrations, 0);
        ref<u8>(node + kInstRegistrationCount) = 0;
        const u32 element = load32(node + l.element);
        const u8 g = ref<u8>(node + l.group);
        if (load32(engine + kEngPlayingElement) == node + l.element) {
            // Being played: the engine disposes of the element when it has finished with it.
            store32(engine + kEngPlayingGroup, g);
            store32(node + l.element, 0);
            if (element) ref<VoiceElement>(element).owner = 0;
            store32(engine + kEngHandedBack, element);
        } else if (g < kVoiceGroupCount) {
            store32(node + l.element, 0);
            if (element) {
                ref<VoiceElement>(element).owner = 0;
                unlink_element(engine + kEngVoiceGroups + kVoiceGroupSize * g, element);
            }
        }
    }
    store32(node + l.cleared, 0);
    ref<u8>(node + l.group) = kNotListed;
}

u32 own_engine(u32 node) { return load32(node + kInstEngine); }
u32 current_engine() { return g_audio_track_bridge.engine; }

}  // namespace

GUEST_FN(f_002eb1ac) {
    const u32 e = own_engine(r0);
    free_block(load32(e + kEngAllocator), r0 + 312, 0, sp);
    release_registration(r0, e, {656, 360, 384, 376});
    return ret(r0);
}

GUEST_FN(f_002eb648) {
    const u32 e = own_engine(r0);
    free_block(load32(e + kEngAllocator), r0 + 304, 0, sp);
    release_registration(r0, e, {444, 352, 376, 368});
    return ret(r0);
}

GUEST_FN(f_002eb90c) {
    const u32 e = own_engine(r0);
    free_block(load32(e + kEngAllocator), r0 + 296, 0, sp);
    release_registration(r0, e, {432, 344, 368, 360});
    return ret(r0);
}

GUEST_FN(f_002eb798) {
    const u32 e = current_engine();
    free_block(load32(e + kEngAllocator), r0 + 108, 3, sp);
    release_registration(r0, e, {196, 168, 192, 184});
    return ret(r0);
}

// Node with six fixed 60-byte block records and a counted run of them from +152; the run ends
// where the fixed records begin.
GUEST_FN(f_002eb2fc) {
    constexpr u32 kRecordSize = 60, kFixed = 708, kRun = 152;
    constexpr u32 kRunRoom = (kFixed - kRun) / kRecordSize;
    const u32 e = current_engine();
    const u32 allocator = load32(e + kEngAllocator);
    for (u32 k = 0; k < 6; k++) free_block(allocator, r0 + kFixed + kRecordSize * k, 3, sp);
    const u32 run = std::min<u32>(ref<u8>(r0 + 1097), kRunRoom);
    for (u32 k = 0; k < run; k++) free_block(allocator, r0 + kRun + kRecordSize * k, 3, sp);
    release_registration(r0, e, {1098, 332, 356, 348});
    return ret(r0);
}
