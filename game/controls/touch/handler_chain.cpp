// Handler chains: an ordered list of shared handler references that offers each event to the
// handlers in turn until one consumes it; the chain owner, a handler that forwards to a chain of
// its own; and the event filter that turns a gesture inside its region into an action event.
#include <vector>

#include "game/camera/utility_support.h"
#include "game/controls/touch/touch_support.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_HandlerChain, f_0007ab9c, f_0007ad0c, f_0007ac60, f_0007abf4, f_0007ce40);
// Slot 4 of chain owners is their set-world operation.
GUEST_TABLE(vt_ChainOwner, f_0007cf90, f_0007d1b4, f_0007ce44, f_0007ce24, f_0007ce9c);
GUEST_TABLE(vt_EventFilter, f_0007c500, f_0007c564, f_0007c444, f_0007d3b0, f_0007d3b4);
// Control block of the chain a chain owner makes.
GUEST_TABLE(vt_HandlerChainBlock, f_0007d3b8, f_0007d3b8, f_0007ce6c);

namespace {

constexpr s32 kFilterDefaultKind = TOUCH_TAP;
constexpr s32 kFilterDefaultValue = 6;
// Word of the game world holding its target entity.
constexpr u32 WORLD_TARGET = 212;

HandlerChain& chain(u32 a) { return ref<HandlerChain>(a); }
u32 element_count(const HandlerChain& c) { return (c.end - c.begin) / sizeof(SharedSlot); }

void release_all(HandlerChain& c, u32 sp) {
    for (u32 e = c.begin; e != c.end; e += sizeof(SharedSlot)) cu::shared_release_at(e, sp);
    c.end = c.begin;
}

}  // namespace

// Constructor: the handler head, dispatching, no elements.
GUEST_FN(f_0007a688) {
    HandlerChain& c = chain(r0);
    c = {};
    c.vtable = gaddr(vt_HandlerChain);
    c.one = 1;
    c.dispatching = 1;
    return ret(r0);
}

// Append (chain, element {object, block}): a copy at the end, growing when full.
GUEST_FN(f_0007ab3c) {
    HandlerChain& c = chain(r0);
    if (c.end != c.cap) {
        SharedSlot& s = ref<SharedSlot>(c.end);
        shared_copy(s.ptr, ref<SharedPtr>(r1));
        c.end += sizeof(SharedSlot);
        return ret(0);
    }
    return f_0007a7d8(r0 + offsetof(HandlerChain, begin), c.end, r1, 0, sp);
}

// Insert with reallocation (vector, position, element): storage of twice the size (one element
// when empty); the elements are copied over around the new one and the old ones released. A
// failed allocation leaves the vector as it was.
GUEST_FN(f_0007a7d8) {
    u32& begin = ref<u32>(r0);
    u32& end = ref<u32>(r0 + 4);
    u32& cap = ref<u32>(r0 + 8);
    const u32 bytes = end - begin;
    const u32 new_bytes = bytes ? 2 * bytes : sizeof(SharedSlot);
    const u32 storage = lo32(f_0027e7c4(new_bytes, 0, 0, 0, sp));
    if (!storage) return ret(0);
    u32 out = storage;
    auto copy_in = [&](u32 from) {
        SharedSlot& s = ref<SharedSlot>(out);
        shared_copy(s.ptr, ref<SharedPtr>(from));
        s.unused = ref<SharedSlot>(from).unused;
        out += sizeof(SharedSlot);
    };
    for (u32 e = begin; e != r1; e += sizeof(SharedSlot)) copy_in(e);
    shared_copy(ref<SharedSlot>(out).ptr, ref<SharedPtr>(r2));
    ref<SharedSlot>(out).unused = 0;
    out += sizeof(SharedSlot);
    for (u32 e = r1; e != end; e += sizeof(SharedSlot)) copy_in(e);
    for (u32 e = begin; e != end; e += sizeof(SharedSlot)) cu::shared_release_at(e, sp);
    if (begin) f_0027e660(begin, 0, 0, 0, sp);
    begin = storage;
    end = out;
    cap = storage + new_bytes;
    return ret(0);
}

// Remove all: every element released; the storage stays.
GUEST_FN(f_0007a7a0) {
    release_all(chain(r0), sp);
    return ret(0);
}

// Dispatch (chain, event): each handler in order until one consumes. The handlers are held for
// the time of the walk, so a handler that empties or rebuilds the chain cannot free the ones
// still to be called; those are the ones present when the dispatch began.
GUEST_FN(f_0007ac60) {
    const HandlerChain& c = chain(r0);
    if (!c.dispatching || c.begin == c.end) return ret(0);
    std::vector<SharedPtr> held(element_count(c));
    for (u32 k = 0; k < held.size(); k++)
        shared_copy(held[k], ref<SharedPtr>(c.begin + k * sizeof(SharedSlot)));
    bool consumed = false;
    for (const SharedPtr& h : held) {
        if (!h.obj) continue;
        if (lo32(vcall(h.obj, HANDLER_HANDLE, r1, 0, 0, sp)) & 0xFF) {
            consumed = true;
            break;
        }
    }
    for (SharedPtr& h : held) shared_release(h, sp);
    return ret(consumed ? 1 : 0);
}

// Reset: every handler's reset, in order, whether or not the chain dispatches.
GUEST_FN(f_0007abf4) {
    const HandlerChain& c = chain(r0);
    std::vector<SharedPtr> held(element_count(c));
    for (u32 k = 0; k < held.size(); k++)
        shared_copy(held[k], ref<SharedPtr>(c.begin + k * sizeof(SharedSlot)));
    for (const SharedPtr& h : held)
        if (h.obj) vcall(h.obj, HANDLER_RESET, 0, 0, 0, sp);
    for (SharedPtr& h : held) shared_release(h, sp);
    return ret(0);
}

// Destructor: every element released, the storage freed.
GUEST_FN(f_0007ab9c) {
    HandlerChain& c = chain(r0);
    c.vtable = gaddr(vt_HandlerChain);
    release_all(c, sp);
    if (c.begin) f_0027e660(c.begin, 0, 0, 0, sp);
    c.begin = c.end = c.cap = 0;
    return ret(r0);
}

GUEST_FN(f_0007ad0c) {
    f_0007ab9c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- the chain owner ----

// Constructor: the handler head and a chain of its own, held through a disposing block.
GUEST_FN(f_0007cfe0) {
    ChainOwner& o = ref<ChainOwner>(r0);
    o = {};
    o.vtable = gaddr(vt_ChainOwner);
    o.enabled = 1;
    cu::shared_empty(o.chain, sp);
    const u32 c = cu::alloc_object(sizeof(HandlerChain), sp);
    if (!c) return ret(r0);  // no chain: the owner forwards nothing
    f_0007a688(c, 0, 0, 0, sp);
    SharedPtr made = cu::shared_owning(c, gaddr(vt_HandlerChainBlock), sp);
    if (!made.ctrl) {
        f_0007ad0c(c, 0, 0, 0, sp);
        return ret(r0);
    }
    SharedPtr old = o.chain;
    o.chain = made;
    shared_release(old, sp);
    return ret(r0);
}

// Handle (owner, event): the chain's dispatch.
GUEST_FN(f_0007ce44) {
    const u32 c = ref<ChainOwner>(r0).chain.obj;
    if (!c) return ret(0);
    return ret(lo32(vcall(c, HANDLER_HANDLE, r1, 0, 0, sp)) & 0xFF);
}

// Reset (owner, a, b): the chain's reset.
GUEST_FN(f_0007ce24) {
    const u32 c = ref<ChainOwner>(r0).chain.obj;
    if (!c) return ret(0);
    return vcall(c, HANDLER_RESET, r1, r2, 0, sp);
}

// Set world (owner, world): the world it serves; the chain is emptied.
GUEST_FN(f_0007ce9c) {
    ChainOwner& o = ref<ChainOwner>(r0);
    o.world = r1;
    if (o.chain.obj) f_0007a7a0(o.chain.obj, 0, 0, 0, sp);
    return ret(0);
}

// Destructors (complete and base object): the class table, then the chain pointer is released.
GUEST_FN(f_0007cf90) {
    ChainOwner& o = ref<ChainOwner>(r0);
    o.vtable = gaddr(vt_ChainOwner);
    shared_release(o.chain, sp);
    return ret(r0);
}
GUEST_FN(f_0007cfb8) { return f_0007cf90(r0, 0, 0, 0, sp); }

GUEST_FN(f_0007d1b4) {
    f_0007cf90(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- operations of the touch control scheme on its members ----

namespace {
// The object of the 12-byte member slot at `offset`.
u32 member(u32 scheme, u32 offset) { return ref<u32>(scheme + offset); }
}  // namespace

// Handle of the touch control scheme (scheme, event): a tap goes to the world's target entity
// first; everything else, and a tap it leaves, to the chain.
GUEST_FN(f_0007d66c) {
    if (touch::event_kind(r1) == TOUCH_TAP) {
        const u32 world = ref<ChainOwner>(r0).world;
        const u32 target = world ? ref<u32>(world + WORLD_TARGET) : 0;
        if (target && (lo32(vcall(target, HANDLER_HANDLE, r1, 0, 0, sp)) & 0xFF)) return ret(1);
    }
    return f_0007ce44(r0, r1, 0, 0, sp);
}

// Invert option of the look handlers (scheme, byte): the touch-look stick's +80 and the tilt-look
// stick's +40.
GUEST_FN(f_0007d2f0) {
    if (const u32 stick = member(r0, 140)) ref<u8>(stick + 80) = u8(r1);
    if (const u32 tilt = member(r0, 152)) ref<u8>(tilt + 40) = u8(r1);
    return ret(0);
}

// Enables or disables the sideways-flick trigger (scheme, byte).
GUEST_FN(f_0007d358) {
    if (const u32 trigger = member(r0, 200)) ref<u8>(trigger + 4) = u8(r1);
    return ret(0);
}

// Moves one of the three button regions (scheme, x, y) through the region's move slot.
namespace {
uint64_t move_region(u32 scheme, u32 offset, u32 x, u32 y, u32 sp) {
    const u32 region = member(scheme, offset);
    return region ? vcall(region, 3, x, y, 0, sp) : ret(0);
}
}  // namespace
GUEST_FN(f_0007d304) { return move_region(r0, 80, r1, r2, sp); }
GUEST_FN(f_0007d320) { return move_region(r0, 92, r1, r2, sp); }
GUEST_FN(f_0007d33c) { return move_region(r0, 104, r1, r2, sp); }

// ---- the event filter ----

// Constructor: reacts to taps with action value 6 until set otherwise.
GUEST_FN(f_0007c528) {
    f_0007cd4c(r0, 0, 0, 0, sp);
    ref<s32>(r0 + 28) = kFilterDefaultKind;
    ref<s32>(r0 + 32) = kFilterDefaultValue;
    ref<u32>(r0) = gaddr(vt_EventFilter);
    return ret(r0);
}

// Posts the filter's action event (filter): the receiver's answer.
GUEST_FN(f_0007c3c8) {
    const TouchHandler& h = ref<TouchHandler>(r0);
    return ret(touch::post_action(h.receiver, h.enabled, ref<s32>(r0 + 32), sp) ? 1 : 0);
}

// Handle (filter, event): an event of its kind inside its region becomes the action event; a
// two-finger tap needs both fingers inside.
GUEST_FN(f_0007c444) {
    const s32 want = ref<s32>(r0 + 28);
    const s32 kind = touch::event_kind(r1);
    if (kind != want) return ret(0);
    auto inside = [&](u32 x, u32 y) { return (lo32(f_0007cbf0(r0, x, y, 0, sp)) & 0xFF) != 0; };
    if (kind >= TOUCH_TAP && kind <= TOUCH_DOUBLE_TAP) {
        const auto& e = ref<TouchPointEvent>(r1);
        if (!inside(u32(e.x), u32(e.y))) return ret(0);
        return f_0007c3c8(r0, 0, 0, 0, sp);
    }
    if (kind == TOUCH_TWO_FINGER_TAP) {
        const auto& e = ref<TouchTwoFingerEvent>(r1);
        if (!inside(u32(e.x), u32(e.y)) || !inside(u32(e.x2), u32(e.y2))) return ret(0);
        return f_0007c3c8(r0, 0, 0, 0, sp);
    }
    return ret(0);
}

GUEST_FN(f_0007c500) {
    ref<u32>(r0) = gaddr(vt_EventFilter);
    return f_0007cd24(r0, 0, 0, 0, sp);
}

GUEST_FN(f_0007c564) {
    f_0007c500(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
