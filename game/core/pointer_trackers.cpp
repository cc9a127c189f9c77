// Objects that hang on the kernel's cached services: pointer trackers (one record per active
// pointer, turned into pointer events for their listener), the display setup (configures the
// display module and registers as a pointer tracker), the timed sampler of the type-100 module,
// and the constructor of the scene engine's seeded random source.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/render/render3d_types.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_PointerEvent[];
extern u32 vt_CountBlock[];

// The display setup whose device renderers are made for (0 until one has a device).
u32 g_display_setup;

namespace {

constexpr u32 KIND_DOWN = 1, KIND_MOVE = 2, KIND_UP = 3, KIND_CANCEL = 4;
// The display resource the display setup asks the display module for.
constexpr char kDisplayResourceName[] = "DefaultDisplay";
// Low word of the random source's seed scramble.
constexpr u32 kSeedScrambleLow = 0xDEECE66Du;

// The named display resource and the object made from it, as the display setup last set them.
u32 g_display_resource;
u32 g_display_resource_object;

PointerTracker& tracker_at(u32 a) { return ref<PointerTracker>(a); }
u32 record_count(const PointerTracker& t) {
    return (t.records.end - t.records.begin) / sizeof(PointerRecord);
}
PointerRecord& record(const PointerTracker& t, u32 i) {
    return ref<PointerRecord>(t.records.begin + i * sizeof(PointerRecord));
}

// Float to integer toward zero: 0 for NaN, saturated at the 32-bit limits.
s32 truncate(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return 0x7FFFFFFF;
    if (f <= -2147483648.0f) return s32(0x80000000u);
    return s32(f);
}

void send(const PointerTracker& t, u32 kind, const PointerRecord& r, u32 sp) {
    if (!t.listener) return;
    PointerEvent e{gaddr(vt_PointerEvent), kind, truncate(r.x), truncate(r.y), r.slot, r.id};
    if (t.converter) f_00352ae8(t.converter, gaddr(&e.x), gaddr(&e.y), 0, sp);
    vcall(t.listener, 2, gaddr(&e), 0, 0, sp);
}

void erase(PointerTracker& t, u32 i) {
    const u32 at = t.records.begin + i * sizeof(PointerRecord);
    std::memmove(ptr<void>(at), ptr<void>(at + sizeof(PointerRecord)),
                 t.records.end - at - sizeof(PointerRecord));
    t.records.end -= sizeof(PointerRecord);
}

void destroy_tracker(u32 r0, u32 vtable, u32 sp) {
    auto& t = tracker_at(r0);
    t.vtable = vtable;
    f_003709d8(r0, lo32(f_00370c34(0, 0, 0, 0, sp)), 0, 0, sp);
    if (t.records.begin) f_0027e660(t.records.begin, 0, 0, 0, sp);
    t.records = {0, 0, 0};
}

u64 pointer_at(u32 tracker, u32 kind, u32 id, u32 x, u32 y, u32 sp) {
    const u32 rec = lo32(f_003745bc(tracker, id, x, y, sp));
    send(tracker_at(tracker), kind, ref<PointerRecord>(rec), sp);
    return ret(tracker);
}

u64 clock_now_ms(u32 sp) { return f_003732a8(lo32(f_00373780(0, 0, 0, 0, sp)), 0, 0, 0, sp); }

}  // namespace

// Tables: pointer events, trackers, the display setup and its shared holder. Trackers are touch
// listeners of the type-1000 module: 2 began, 3 moved, 4 cancelled, 5 ended.
// An event is built on the stack for each notification; a listener that keeps it (the message
// queue the display setup is built over) asks it, through slot 2, for a shared copy on the heap,
// which the copy's deleting destructor frees.
GUEST_TABLE(vt_PointerEvent, f_00288408, f_00374a10, f_00374a20);
GUEST_TABLE(vt_PointerTracker, f_0037484c, f_003749e4, f_0037475c, f_003746b0, f_003742dc, f_003748d8,
            f_003741fc, f_003741f4);
GUEST_TABLE(vt_DisplaySetup, f_00374808, f_003741c4, f_0037475c, f_003746b0, f_003742dc, f_003748d8,
            f_003741fc, f_003741f4);
// The display setup's shared holder: destructors, then the attach-complete operation the framework
// application calls once it has taken the holder (nothing to do for the holder itself).
GUEST_TABLE(vt_DisplaySetupHolder, f_00372fec, f_00373014, f_0028a710);
GUEST_TABLE(vt_DisplaySetupControl, f_00372c48, f_00372ce0, f_00372c4c);
// Timed sampler: 0 destructor, 1 deleting destructor, 2 set rate, 3 forward, 4 notification;
// its listener interface (word 1) receives the type-100 module's notifications.
GUEST_TABLE(vt_TimedSampler, f_0036fbc4, f_0036fc30, f_0036fa0c, f_0036f9e0, f_0036f878);
GUEST_TABLE(vt_TimedSamplerListener, f_0036fbbc, f_0036fc28, f_0036f870);

// ---- pointer trackers ----

// Construct (tracker, listener): registered with the type-1000 module.
GUEST_FN(f_00374890) {
    auto& t = tracker_at(r0);
    t.vtable = gaddr(vt_PointerTracker);
    t.records = {0, 0, 0};
    t.listener = r1;
    t.converter = 0;
    f_00371e50(r0, lo32(f_00370c34(0, 0, 0, 0, sp)), 0, 0, sp);
    return ret(r0);
}

// Destructors (tracker); the deleting forms free it.
GUEST_FN(f_0037484c) {
    destroy_tracker(r0, gaddr(vt_PointerTracker), sp);
    return ret(r0);
}
GUEST_FN(f_0037419c) { return f_0037484c(r0, 0, 0, 0, sp); }
GUEST_FN(f_00374808) {
    destroy_tracker(r0, gaddr(vt_DisplaySetup), sp);
    return ret(r0);
}
GUEST_FN(f_003749e4) {
    f_0037484c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003741c4) {
    f_00374808(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Grow and insert record (record list, position, record): a full list grows to one record when
// empty, else to twice its count.
GUEST_FN(f_00374408) {
    auto& l = ref<WordArray>(r0);
    const PointerRecord value = ref<PointerRecord>(r2);
    const u32 index = (r1 - l.begin) / sizeof(PointerRecord);
    const u32 count = (l.end - l.begin) / sizeof(PointerRecord);
    if (l.end == l.cap) {
        const u32 capacity = count ? 2 * count : 1;
        u32 fresh = lo32(f_0027e8e8(capacity * sizeof(PointerRecord), 0, 0, 0, sp));
        if (count) {  // an empty list has no storage yet
            std::memcpy(ptr<void>(fresh), ptr<void>(l.begin), index * sizeof(PointerRecord));
            std::memcpy(ptr<void>(fresh + (index + 1) * sizeof(PointerRecord)),
                        ptr<void>(l.begin + index * sizeof(PointerRecord)),
                        (count - index) * sizeof(PointerRecord));
        }
        if (l.begin) f_0027e660(l.begin, 0, 0, 0, sp);
        l.begin = fresh;
        l.cap = fresh + capacity * sizeof(PointerRecord);
    } else {
        const u32 at = l.begin + index * sizeof(PointerRecord);
        std::memmove(ptr<void>(at + sizeof(PointerRecord)), ptr<void>(at), l.end - at);
    }
    ref<PointerRecord>(l.begin + index * sizeof(PointerRecord)) = value;
    l.end = l.begin + (count + 1) * sizeof(PointerRecord);
    return ret(l.begin + index * sizeof(PointerRecord));
}

// Find or add record (tracker, id, x, y): the record of the id, its position updated; a new one
// takes the lowest slot no other record holds.
GUEST_FN(f_003745bc) {
    auto& t = tracker_at(r0);
    const float x = asf(r2), y = asf(r3);
    const u32 n = record_count(t);
    for (u32 i = 0; i < n; i++) {
        PointerRecord& r = record(t, i);
        if (r.id == r1) {
            r.x = x;
            r.y = y;
            return ret(gaddr(&r));
        }
    }
    s32 slot = 0;
    for (bool taken = true; taken; slot += taken) {
        taken = false;
        for (u32 i = 0; i < n && !taken; i++) taken = record(t, i).slot == slot;
    }
    PointerRecord fresh{x, y, slot, r1};
    return f_00374408(gaddr(&t.records), t.records.end, gaddr(&fresh), 0, sp);
}

// Pointer down / move (tracker, ignored, id, x; stack: y).
GUEST_FN(f_0037475c) { return pointer_at(r0, KIND_DOWN, r2, r3, stack_arg(sp, 0), sp); }
GUEST_FN(f_003746b0) { return pointer_at(r0, KIND_MOVE, r2, r3, stack_arg(sp, 0), sp); }

// Pointer up (tracker, ignored, id): the record of the id is reported and erased.
GUEST_FN(f_003748d8) {
    auto& t = tracker_at(r0);
    for (u32 i = 0; i < record_count(t); i++) {
        if (record(t, i).id != r2) continue;
        const PointerRecord r = record(t, i);
        send(t, KIND_UP, r, sp);
        erase(tracker_at(r0), i);
        break;
    }
    return ret(r0);
}

// Pointer cancel (tracker, ignored, id): the record of the id, or the first record.
GUEST_FN(f_003742dc) {
    auto& t = tracker_at(r0);
    const u32 n = record_count(t);
    if (n == 0) return ret(r0);
    u32 index = 0;
    for (u32 i = 0; i < n; i++)
        if (record(t, i).id == r2) {
            index = i;
            break;
        }
    const PointerRecord r = record(t, index);
    send(t, KIND_CANCEL, r, sp);
    erase(tracker_at(r0), index);
    return ret(r0);
}

// Cancel all (tracker): every record reported cancelled in order, then the list emptied.
GUEST_FN(f_003741fc) {
    auto& t = tracker_at(r0);
    for (u32 i = 0; i < record_count(t); i++) send(t, KIND_CANCEL, record(t, i), sp);
    tracker_at(r0).records.end = tracker_at(r0).records.begin;
    return ret(r0);
}
GUEST_FN(f_00372dc0) { return f_003741fc(ref<u32>(r0 + 4), 0, 0, 0, sp); }

// Set converter (tracker, converter).
GUEST_FN(f_003741f4) {
    tracker_at(r0).converter = r1;
    return ret(r0);
}

// ---- display setup ----

// Construct (object, ignored, listener).
GUEST_FN(f_00374070) {
    auto& d = ref<DisplaySetup>(r0);
    f_00374890(r0, r2, 0, 0, sp);
    d.tracker.vtable = gaddr(vt_DisplaySetup);
    d.word7 = d.word8 = d.word9 = d.word10 = 0;
    d.ready = 1;
    d.resource_object = 0;
    const u32 display = lo32(f_00370d04(0, 0, 0, 0, sp));
    const bool level =
        display && lo32(vcall(display, 12, 5, 0, 0, sp)) && lo32(vcall(display, 13, 5, 0, 0, sp));
    if (level) {
        const u32 provider = lo32(f_00348200(0, 0, 0, 0, sp));
        f_00370ec4(lo32(vcall(provider, 6, 0, 0, 0, sp)), 0, 0, 0, sp);
        if (lo32(vcall(display, 16, 2, 0, 0, sp))) {
            g_display_resource = lo32(vcall(display, 19, gaddr(kDisplayResourceName), 0, 0, sp));
            d.resource_object = lo32(f_00375944(g_display_resource, 0, 0, 0, sp));
            d.word9 = d.word10 = 1;
            const u32 engine = lo32(f_00371018(0, 0, 0, 0, sp));
            f_0038c338(engine, lo32(f_0036fd50(0, 0, 0, 0, sp)), g_display_resource, 33, sp);
        } else {
            vcall(display, 14, 0, 0, 0, sp);
            d.ready = 0;
        }
    } else {
        d.ready = 0;
    }
    g_display_resource_object = d.resource_object;
    g_display_setup = d.resource_object ? r0 : 0;
    // The deferred texture release list deletes its names through this device.
    g_texture_release_list.device = d.resource_object;
    return ret(r0);
}

// Create (handle, listener): the display setup in a six-word holder, shared.
GUEST_FN(f_00372dd0) {
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    auto alloc4 = [&](u32 size) {
        return lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
    };
    u32 setup = alloc4(sizeof(DisplaySetup));
    if (setup) f_00374070(setup, 0, r1, 0, sp);
    u32 holder = alloc4(24);
    if (holder) {
        ref<u32>(holder) = gaddr(vt_DisplaySetupHolder);
        ref<u32>(holder + 4) = setup;
        ref<u32>(holder + 8) = 0;
        u32 count = lo32(f_0027e8e8(16, 0, 0, 0, sp));
        if (count) {
            ref<u32>(count) = gaddr(vt_CountBlock);
            ref<u32>(count + 4) = 1;
            ref<u32>(count + 8) = 1;
            ref<u32>(count + 12) = 0x0010;
        }
        ref<u32>(holder + 12) = count;
        ref<u32>(holder + 20) = 0;
    }
    make_shared_handle(r0, holder, gaddr(vt_DisplaySetupControl), sp);
    return ret(r0);
}

// ---- random source ----

// Construct (source): the scene engine's base, then the seed scramble of the clock.
GUEST_FN(f_0036f4e0) {
    f_0036f3e8(r0, 0, 0, 0, sp);
    ref<u32>(r0) = gaddr(vt_RandomGenerator);
    const u64 now = clock_now_ms(sp);
    ref<u32>(r0 + 8) = lo32(now) ^ kSeedScrambleLow;
    ref<u32>(r0 + 12) = (hi32(now) ^ 5) & 0xFFFF;
    return ret(r0);
}

// ---- timed sampler ----

namespace {
TimedSampler& sampler_at(u32 a) { return ref<TimedSampler>(a); }
}  // namespace

// Set rate (sampler, rate): registered with the type-100 module exactly while the rate is not 0.
GUEST_FN(f_0036fa0c) {
    auto& s = sampler_at(r0);
    const u32 iface = gaddr(&s.iface);
    if (asf(r1) == 0.0f) {
        if (s.registered) {
            f_00371ae8(iface, 0, 0, 0, sp);
            sampler_at(r0).registered = 0;
        }
        return ret(r0);
    }
    const u32 module = lo32(f_00370bb4(0, 0, 0, 0, sp));
    if (module) vcall(module, 12, r1, 0, 0, sp);
    if (!sampler_at(r0).registered) {
        sampler_at(r0).previous_ms = clock_now_ms(sp);
        f_00371798(iface, 0, 0, 0, sp);
        sampler_at(r0).registered = 1;
    }
    return ret(r0);
}

// Notification (sampler, source, a, b; stack: value), as the type-100 module calls its listeners
// (source interface, x, y; z on the stack): the interval since the previous notification and the
// three values recorded in the bounded history (the oldest record dropped when full).
GUEST_FN(f_0036f878) {
    auto& s = sampler_at(r0);
    const u64 now = clock_now_ms(sp);
    if (s.history) {
        u32 index;
        if (s.count < s.capacity) {
            index = s.count++;
        } else {
            if (s.count > 1)
                std::memmove(ptr<void>(s.history), ptr<void>(s.history + sizeof(SampleRecord)),
                             (s.count - 1) * sizeof(SampleRecord));
            index = s.count ? s.count - 1 : 0;
        }
        if (s.capacity) {
            auto& rec = ref<SampleRecord>(s.history + index * sizeof(SampleRecord));
            const s64 interval = s64(now - s.previous_ms);
            rec.interval = interval > 0 ? u32(interval) : 1;
            rec.a = r2;
            rec.b = r3;
            rec.value = stack_arg(sp, 0);
        }
    }
    s.previous_ms = now;
    return ret(r0);
}
GUEST_FN(f_0036f870) { return f_0036f878(r0 - 4, r1, r2, r3, sp); }

namespace {
void free_history(TimedSampler& s, u32 sp) {
    if (s.history) vcall(lo32(f_0036fd50(0, 0, 0, 0, sp)), ALLOC_SLOT_FREE, s.history - 4, 0, 0, sp);
    s.history = 0;
    s.capacity = s.count = 0;
}
}  // namespace

// A fresh history of `capacity` records from the default allocator (the word before the records
// holds the capacity); 0 or a negative capacity, or an allocation refused, leaves none.
void sampler_set_queue(u32 sampler, s32 capacity, u32 sp) {
    free_history(sampler_at(sampler), sp);
    if (capacity <= 0 || u32(capacity) > (0xFFFFFFFFu - 4) / sizeof(SampleRecord)) return;
    const u32 bytes = 4 + u32(capacity) * sizeof(SampleRecord);
    const u32 block =
        lo32(vcall(lo32(f_0036fd50(0, 0, 0, 0, sp)), ALLOC_SLOT_ALIGNED, bytes, 0, 0, StackArgs(sp, {4, 0}).sp));
    if (!block) return;
    ref<u32>(block) = u32(capacity);
    auto& s = sampler_at(sampler);
    s.history = block + 4;
    s.capacity = u32(capacity);
    s.count = 0;
}

// Hands out the oldest records, at most `max`, into `out` and drops them from the history; the
// number handed out.
u32 sampler_read_queue(u32 sampler, s32 max, u32 out) {
    auto& s = sampler_at(sampler);
    if (!s.history || max <= 0 || !out) return 0;
    const u32 n = std::min(s.count, u32(max));
    if (!n) return 0;
    std::memcpy(ptr<void>(out), ptr<void>(s.history), n * sizeof(SampleRecord));
    std::memmove(ptr<void>(s.history), ptr<void>(s.history + n * sizeof(SampleRecord)),
                 (s.count - n) * sizeof(SampleRecord));
    s.count -= n;
    return n;
}

// Forward (sampler, a, b): type-100 module operation 11 while registered.
GUEST_FN(f_0036f9e0) {
    if (!sampler_at(r0).registered) return ret(0);
    const u32 module = lo32(f_00370bb4(0, 0, 0, 0, sp));
    return module ? vcall(module, 11, r1, r2, 0, sp) : ret(0);
}

// Destructor (sampler): unregistered, history freed, shared handle released.
GUEST_FN(f_0036fbc4) {
    auto& s = sampler_at(r0);
    s.vtable = gaddr(vt_TimedSampler);
    s.iface = gaddr(vt_TimedSamplerListener);
    f_00371ae8(gaddr(&s.iface), 0, 0, 0, sp);
    if (sampler_at(r0).history) {
        vcall(lo32(f_0036fd50(0, 0, 0, 0, sp)), ALLOC_SLOT_FREE, sampler_at(r0).history - 4, 0, 0, sp);
        sampler_at(r0).history = 0;
    }
    release_shared_ptr(gaddr(&sampler_at(r0).shared), sp);
    return ret(r0);
}
GUEST_FN(f_0036fbbc) { return f_0036fbc4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0036fc30) {
    f_0036fbc4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0036fc28) { return f_0036fc30(r0 - 4, 0, 0, 0, sp); }

// Deleting destructor of a pointer event's heap copy.
GUEST_FN(f_00374a10) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Shared copy (result shared pointer, event): a heap copy of the event under a fresh control
// block; an empty pointer when the heap refuses either.
GUEST_FN(f_00374a20) {
    SharedPtr& out = ref<SharedPtr>(r0);
    out = {0, 0};
    const u32 copy = lo32(f_0027e8e8(sizeof(PointerEvent), 0, 0, 0, sp));
    if (!copy) return ret(r0);
    ref<PointerEvent>(copy) = ref<PointerEvent>(r1);
    const SharedPtr held = render::owning_shared(copy, sp);
    if (held.ctrl)
        out = held;
    else
        f_0027e660(copy, 0, 0, 0, sp);
    return ret(r0);
}
