// The display module (module type 400): receives the surface and frame events, keeps the surface
// size, the orientation and the GL ES API level, owns the game's one GlInterface and tells its
// display and surface listeners about changes. The platform subclass (android_display.cpp)
// supplies the platform entries of its tables.
#include <cstring>

#include "game/core/limits_record.h"
#include "game/shell/display_types.h"
#include "game/system/platform/platform_events.h"
#include "guest_data.h"
#include "protos.h"

u8 g_text_format_empty[4];

namespace {

s32 g_display_limits[6];

// The raw events the module subscribes to, in order.
constexpr u32 kDisplayEvents[] = {DISPLAY_EVENT_SURFACE_CHANGED, DISPLAY_EVENT_SURFACE_CREATED,
                                  DISPLAY_EVENT_40005,           DISPLAY_EVENT_DRAW_FRAME,
                                  DISPLAY_EVENT_SURFACE_B,       DISPLAY_EVENT_SURFACE_A};

DisplayModule& display_at(u32 a) { return ref<DisplayModule>(a); }
u32 iface_of(u32 display) { return display + DISPLAY_IFACE_OFFSET; }
u32 display_list(u32 display) { return gaddr(&display_at(display).display_listeners); }
u32 surface_list(u32 display) { return gaddr(&display_at(display).surface_listeners); }

void empty_list(ListenerList& l, u32 vtable, u32 sp) {
    l = {vtable, 0, 0, 0, lo32(f_0027e560(0, 0, 0, 0, sp)), 0, 0};
}

// Appends a listener unless it is null or already present.
void add_listener(u32 list, u32 listener, fn_t insert, u32 sp) {
    if (!listener) return;
    auto& l = ref<ListenerList>(list);
    for (u32 a = l.begin; a != l.end; a += 4)
        if (ref<u32>(a) == listener) return;
    if (l.end != l.cap) {
        ref<u32>(l.end) = listener;
        l.end += 4;
        return;
    }
    u32 value = listener;
    insert(list, l.end, gaddr(&value), 0, sp);
}

// Insertion with growth (list, position, address of the value): a full array doubles in bytes
// (4 bytes when empty); the old array is freed with its capacity. Without memory nothing changes.
void insert_grow(u32 list, u32 position, u32 value_addr, u32 sp) {
    auto& l = ref<ListenerList>(list);
    const u32 value = ref<u32>(value_addr);
    const u32 before = position - l.begin, after = l.end - position;
    if (l.end != l.cap) {
        std::memmove(ptr<void>(position + 4), ptr<void>(position), after);
        ref<u32>(position) = value;
        l.end += 4;
        return;
    }
    const u32 old_bytes = l.cap - l.begin;
    const u32 bytes = old_bytes ? 2 * old_bytes : 4;
    const u32 fresh = lo32(f_003c02b0(list, bytes, 0, 0, sp));
    if (!fresh) return;  // no memory: the list stays as it was
    auto& g = ref<ListenerList>(list);
    if (before) std::memcpy(ptr<void>(fresh), ptr<void>(g.begin), before);
    ref<u32>(fresh + before) = value;
    if (after) std::memcpy(ptr<void>(fresh + before + 4), ptr<void>(position), after);
    if (g.begin) vcall(g.allocator, ALLOC_SLOT_FREE, g.begin, old_bytes, 0, sp);
    g.begin = fresh;
    g.end = fresh + before + 4 + after;
    g.cap = fresh + bytes;
}

// Calls `slot` of every listener with three words, by index: the bounds are re-read after every
// call, since a listener may add or remove listeners.
void notify3(u32 list, u32 slot, u32 a, u32 b, u32 c, u32 sp) {
    for (u32 i = 0;; i++) {
        const auto& l = ref<ListenerList>(list);
        if (i >= (l.end - l.begin) / 4) break;
        const u32 listener = ref<u32>(l.begin + 4 * i);
        if (listener) vcall(listener, slot, a, b, c, sp);
    }
}

// Sends a framework notification at once with a counted event on the stack.
void send_note(u32 display, u32 id, u32 first, u32 second, u32 sp) {
    const auto& d = display_at(display);
    if (!d.bus) return;
    PlatformEvent e;
    f_002807a0(gaddr(&e), d.allocator, 0, 0, sp);
    e.payload[0] = first;
    e.payload[1] = second;
    vcall(d.bus, BUS_SLOT_SEND, id, gaddr(&e), 0, sp);
}

// ---- text formatting ----

TextFormatBuffer& text_at(u32 a) { return ref<TextFormatBuffer>(a); }
bool on_shared_empty(const TextFormatBuffer& b) { return b.begin == gaddr(g_text_format_empty); }

// Cuts or grows the text to m bytes; false when the storage could not grow.
bool resize_text(u32 buf, u32 m, u32 sp) {
    auto& b = text_at(buf);
    const u32 len = b.end - b.begin;
    if (m < len) {
        b.end = b.begin + m;
        ref<u8>(b.end) = 0;
    } else if (m > len) {
        f_003c02d4(buf, m - len, 0, 0, sp);
    }
    return text_at(buf).end - text_at(buf).begin == m;
}

s32 format_into(u32 buf, u32 old, u32 room, u32 format, u32 list, u32 sp) {
    return s32(lo32(f_002316e4(text_at(buf).begin + old, room, format, list, sp)));
}

// A non-negative answer of the formatter after `room` bytes at `old`: the end when the text fit,
// else the text grown to what the formatter needs and formatted once more.
void place_text(u32 buf, u32 old, s32 n, u32 room, u32 format, u32 list, u32 sp) {
    if (u32(n) < room || n == 0) {  // an empty text needs nothing, not even on the shared empty text
        text_at(buf).end = text_at(buf).begin + old + u32(n);
        return;
    }
    if (!resize_text(buf, old + u32(n), sp)) return;
    const s32 r = format_into(buf, old, u32(n) + 1, format, list, sp);
    if (r >= 0) text_at(buf).end = text_at(buf).begin + old + (r < n ? u32(r) : u32(n));
}

// The formatter could not tell the length it needs: ever larger texts until it succeeds.
void retry_text(u32 buf, u32 old, u32 format, u32 list, u32 sp) {
    u32 total = 2 * old < 7 ? 7 : 2 * old;
    if (total > TEXT_FORMAT_MAX) return;
    for (;;) {
        if (!resize_text(buf, total, sp)) return;
        const u32 room = total - old + 1;
        s32 r = format_into(buf, old, room, format, list, sp);
        if (r == s32(total - old)) {
            if (!resize_text(buf, total + 1, sp)) return;
            r = format_into(buf, old, room + 1, format, list, sp);
            if (r >= 0) return place_text(buf, old, r, room + 1, format, list, sp);
        } else if (r >= 0) {
            return place_text(buf, old, r, room, format, list, sp);
        }
        total *= 2;
        if (total >= TEXT_FORMAT_MAX) return;
    }
}

u32 own(u32 display, u32 slot, u32 a = 0, u32 b = 0, u32 sp = 0) {
    return lo32(vcall(display, slot, a, b, 0, sp));
}

}  // namespace

// Tables of the base display: the module, its public interface (word 1) and its event handler
// base (word 8). The platform entries answer "nothing supported" here.
GUEST_TABLE(vt_DisplayModule, f_003c17d4, f_003c16d8, f_003c1098, f_003c0368, f_003c0024, f_003c0120,
            f_003c010c, f_003c00bc, f_003c00c4, f_003c00cc, f_003c00d4, f_003c0034, f_003c0058, f_003c007c,
            f_003c00a0, f_003c1010, f_003bfdc4, f_003c0e58, f_003bff68, f_003bfe28, f_003c696c, f_003c69b4,
            f_003bfd64, f_003bfd6c, f_003bfe9c, f_003bfef4, f_003bff2c, f_003bff34, f_003bfd74, f_003bfd7c,
            f_003bfdb4, f_003bff80, f_003bffa8, f_003bff54, f_003c075c, f_003c0748, f_003c0798, f_003c0134,
            f_003bfd8c, f_003c08f4, f_003bff68, f_003bfd7c, f_003bfd7c, f_003bff34, f_003bfd74, f_003c08cc,
            f_003c075c, f_003c0588, f_003bfd9c, f_003bfda4, f_003bfd98);
GUEST_TABLE(vt_DisplayModuleIface, f_003c002c, f_003c0050, f_003c0074, f_003c0098, f_003c17cc, f_003c16d0,
            f_003bfd84, f_003bfd90, f_003c1008, f_003bfdbc, f_003c0e50, f_003bfe20, f_003bff70, f_003c6964,
            f_003c69ac, f_003bfe84, f_003c012c, f_003bfe8c, f_003bfe94, f_003bfeec, f_003bff20, f_003bff3c,
            f_003bff44, f_003bff4c, f_003bff78, f_003bffb0, f_003bffb8, f_003bfdac, f_003c0790, f_003c0580,
            f_003bffc0, f_003bff28);
GUEST_TABLE(vt_DisplayModuleListener, f_003c17c4, f_003c16c8, f_003c0bd4);
// The two listener lists' own tables (destructor, deleting destructor).
GUEST_TABLE(vt_DisplayListenerList, f_003c0634, f_003c1594);
GUEST_TABLE(vt_SurfaceListenerList, f_003c09f8, f_003c1530);

// ---- construction, init, deinit, destruction ----

// Constructor (display): both lists empty on the default allocator, every field at its start value.
GUEST_FN(f_003c048c) {
    auto& d = display_at(r0);
    d.vtable = gaddr(vt_DisplayModule);
    d.iface = gaddr(vt_DisplayModuleIface);
    d.allocator = d.descriptor = d.context = d.registry = d.bus = 0;
    imp___atomic_swap(0, gaddr(&d.refcount), 0, 0, sp);
    d.listener_vtable = gaddr(vt_DisplayModuleListener);
    empty_list(d.display_listeners, gaddr(vt_DisplayListenerList), sp);
    empty_list(display_at(r0).surface_listeners, gaddr(vt_SurfaceListenerList), sp);
    auto& e = display_at(r0);
    e.api_level = e.gl_kind = 0;
    e.gl = 0;
    e.width = e.height = e.orientation = 0;
    e.surface_word = 0;
    e.flag = 1;
    return ret(r0);
}

// Init (display, context, module descriptor, allocator): subscribes the six display events, then
// reads the size.
GUEST_FN(f_003c1098) {
    f_003bffc4(r0, r1, r2, r3, sp);
    auto& d = display_at(r0);
    d.display_listeners.allocator = r3;
    d.surface_listeners.allocator = r3;
    for (u32 id : kDisplayEvents)
        vcall(display_at(r0).bus, BUS_SLOT_SUBSCRIBE, r0 + DISPLAY_LISTENER_OFFSET, id, 0,
              StackArgs(sp, {0}).sp);
    vcall(r0, DISPLAY_OWN_REFRESH_SIZE, 0, 0, 0, sp);
    return ret(r0);
}

// Deinit (display): unsubscribes, drops the GL interface and the API level, clears the base.
GUEST_FN(f_003c0368) {
    if (const u32 bus = display_at(r0).bus)
        for (u32 id : kDisplayEvents)
            vcall(bus, BUS_SLOT_UNSUBSCRIBE, r0 + DISPLAY_LISTENER_OFFSET, id, u32(BUS_ANY_PRIORITY), sp);
    vcall(r0, DISPLAY_OWN_DESTROY_GL, 0, 0, 0, sp);
    vcall(r0, DISPLAY_OWN_RESET_API_LEVEL, 0, 0, 0, sp);
    return f_003c0008(r0, 0, 0, 0, sp);
}

// Destructors (display): the surface list, then the display list; the complete form restores
// the base tables first.
GUEST_FN(f_003c15f8) {
    f_003c09f8(surface_list(r0), 0, 0, 0, sp);
    f_003c0634(display_list(r0), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c17d4) {
    auto& d = display_at(r0);
    d.vtable = gaddr(vt_DisplayModule);
    d.iface = gaddr(vt_DisplayModuleIface);
    d.listener_vtable = gaddr(vt_DisplayModuleListener);
    return f_003c15f8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003c17c4) { return f_003c17d4(r0 - DISPLAY_LISTENER_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_003c17cc) { return f_003c17d4(r0 - DISPLAY_IFACE_OFFSET, 0, 0, 0, sp); }

// Deleting destructors: the same, then global delete.
GUEST_FN(f_003c16d8) {
    f_003c17d4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c16c8) { return f_003c16d8(r0 - DISPLAY_LISTENER_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_003c16d0) { return f_003c16d8(r0 - DISPLAY_IFACE_OFFSET, 0, 0, 0, sp); }

// Frees the object without further work.
GUEST_FN(f_003c0588) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c0580) { return f_003c0588(r0 - DISPLAY_IFACE_OFFSET, 0, 0, 0, sp); }

// ---- event handler ----

// Event handler (display, id, event or 0): 1 for every id. The size and surface-created events
// need their record; one without it is ignored.
GUEST_FN(f_003c0bdc) {
    const auto& d = display_at(r0);
    const PlatformEvent* e = r2 ? ptr<PlatformEvent>(r2) : nullptr;
    switch (r1) {
        case DISPLAY_EVENT_SURFACE_CHANGED:
            if (e) vcall(r0, DISPLAY_OWN_SET_SIZE, e->payload[0], e->payload[1], 0, sp);
            break;
        case DISPLAY_EVENT_SURFACE_CREATED:
            if (e) vcall(r0, DISPLAY_OWN_SURFACE_CREATED, e->payload[0], r2, 0, sp);
            break;
        case DISPLAY_EVENT_40005:
            if (d.gl_kind == 4 && d.gl) vcall(d.gl, GL_SLOT_CONTROL_40005, r1, r2, 0, sp);
            break;
        case DISPLAY_EVENT_DRAW_FRAME:
            if (d.gl_kind == 3 && d.gl) vcall(d.gl, GL_SLOT_RESTORE, r1, r2, 0, sp);
            if (d.gl_kind == 4 && d.gl) vcall(d.gl, GL_SLOT_CONTROL_60005, r1, r2, 0, sp);
            break;
        case DISPLAY_EVENT_SURFACE_B:
            if (e && u32(e->value) == r0) f_003c0b14(r0, 0, 0, 0, sp);
            break;
        case DISPLAY_EVENT_SURFACE_A:
            if (e && u32(e->value) == r0) f_003c0a54(r0, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(1);
}
GUEST_FN(f_003c0bd4) { return f_003c0bdc(r0 - DISPLAY_LISTENER_OFFSET, r1, r2, r3, sp); }

// ---- getters and small answers ----

GUEST_FN(f_003bfd64) { return ret(u32(display_at(r0).api_level)); }
GUEST_FN(f_003bfd6c) { return ret(u32(display_at(r0).gl_kind)); }
GUEST_FN(f_003bfd74) { return ret(u32(display_at(r0).height)); }
GUEST_FN(f_003bff44) { return ret(u32(display_at(r0 - DISPLAY_IFACE_OFFSET).height)); }
GUEST_FN(f_003bfd7c) { return ret(u32(display_at(r0).orientation)); }
GUEST_FN(f_003bfdac) { return ret(u32(display_at(r0 - DISPLAY_IFACE_OFFSET).orientation)); }
GUEST_FN(f_003bfdb4) { return ret(display_at(r0).surface_word); }
GUEST_FN(f_003bff2c) { return ret(display_at(r0).gl); }
GUEST_FN(f_003bff34) { return ret(u32(display_at(r0).width)); }
GUEST_FN(f_003bff3c) { return ret(u32(display_at(r0 - DISPLAY_IFACE_OFFSET).width)); }
GUEST_FN(f_003bfe84) { return ret(u32(display_at(r0 - DISPLAY_IFACE_OFFSET).api_level)); }
GUEST_FN(f_003bfe8c) { return ret(u32(display_at(r0 - DISPLAY_IFACE_OFFSET).gl_kind)); }

// Dots per inch (display, x out, y out) of a display without a platform answer.
GUEST_FN(f_003bff54) {
    ref<float>(r1) = DISPLAY_DEFAULT_DPI;
    ref<float>(r2) = DISPLAY_DEFAULT_DPI;
    return ret(r0);
}
GUEST_FN(f_003bff4c) { return f_003bff54(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }

GUEST_FN(f_003bff68) { return ret(0); }
GUEST_FN(f_003bff70) { return ret(0); }
GUEST_FN(f_003bffa8) { return ret(DISPLAY_ORIENTATION_BITS); }
GUEST_FN(f_003bffb0) { return ret(DISPLAY_ORIENTATION_BITS); }
GUEST_FN(f_003bfd9c) { return ret(1); }
GUEST_FN(f_003bfda4) { return ret(1); }

// Orientation-mask test (display, bits): 1 when every bit is in the supported mask.
GUEST_FN(f_003bff80) {
    const u32 mask = own(r0, DISPLAY_OWN_ORIENTATION_MASK, 0, 0, sp);
    return ret((r1 & ~mask) == 0 ? 1 : 0);
}
GUEST_FN(f_003bff78) { return f_003bff80(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }

// Casts: interface to primary, and the identities.
GUEST_FN(f_003bfd84) { return ret(r0 - DISPLAY_IFACE_OFFSET); }
GUEST_FN(f_003bfd90) { return ret(r0 - DISPLAY_IFACE_OFFSET); }
GUEST_FN(f_003bff20) { return ret(r0 - DISPLAY_IFACE_OFFSET); }
GUEST_FN(f_003bffb8) { return ret(r0 - DISPLAY_IFACE_OFFSET); }
GUEST_FN(f_003bfd8c) { return ret(r0, r1); }
GUEST_FN(f_003bfd98) { return ret(r0, r1); }
GUEST_FN(f_003bff28) { return ret(r0, r1); }
GUEST_FN(f_003bffc0) { return ret(r0, r1); }

// ---- size, orientation and surface notifications ----

// Set size (display, width, height).
GUEST_FN(f_003c08cc) {
    auto& d = display_at(r0);
    if (d.width == s32(r1) && d.height == s32(r2)) return ret(r0);
    d.width = s32(r1);
    d.height = s32(r2);
    return f_003c0808(r0, 0, 0, 0, sp);
}

// Refresh size (display): the platform's size, stored and announced when it changed.
GUEST_FN(f_003c08f4) {
    vcall(r0, DISPLAY_OWN_SIZE_REFRESH_PREP, 1, 0, 0, sp);
    const s32 w = s32(own(r0, DISPLAY_OWN_NATURAL_WIDTH, 0, 0, sp));
    const s32 h = s32(own(r0, DISPLAY_OWN_NATURAL_HEIGHT, 0, 0, sp));
    auto& d = display_at(r0);
    if (d.width == w && d.height == h) return ret(r0);
    d.width = w;
    d.height = h;
    return f_003c0808(r0, 0, 0, 0, sp);
}

// Set orientation (display, value).
GUEST_FN(f_003c0748) {
    auto& d = display_at(r0);
    if (d.orientation == s32(r1)) return ret(r0);
    d.orientation = s32(r1);
    return f_003c0690(r0, 0, 0, 0, sp);
}

// Refresh orientation (display, arguments for the platform entry).
GUEST_FN(f_003c075c) {
    const u32 value = own(r0, DISPLAY_OWN_PLATFORM_ORIENTATION, r1, r2, sp);
    return f_003c0748(r0, value, 0, 0, sp);
}

// Orientation request (display, orientation, argument): 0 when the orientation is not allowed.
GUEST_FN(f_003c0798) {
    if (!own(r0, DISPLAY_OWN_ORIENTATION_ALLOWED, r1, r2, sp)) return ret(0);
    const u32 platform = own(r0, DISPLAY_OWN_REQUEST_TO_PLATFORM, r1, r2, sp);
    vcall(r0, DISPLAY_OWN_APPLY_ORIENTATION, platform, 0, 0, sp);
    f_003c0748(r0, r1, 0, 0, sp);
    return ret(1);
}
GUEST_FN(f_003c0790) { return f_003c0798(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }

// Size notification: 0x105 with (width, height), then DisplayListener entry 2.
GUEST_FN(f_003c0808) {
    const auto& d = display_at(r0);
    const u32 w = u32(d.width), h = u32(d.height);
    send_note(r0, DISPLAY_NOTE_SIZE, w, h, sp);
    notify3(display_list(r0), DISPLAY_LISTENER_SIZE, iface_of(r0), w, h, sp);
    f_003c059c(display_list(r0), 0, 0, 0, sp);
    return ret(r0);
}

// Orientation notification: (orientation), then DisplayListener entry 3.
GUEST_FN(f_003c0690) {
    const u32 o = u32(display_at(r0).orientation);
    send_note(r0, DISPLAY_NOTE_ORIENTATION, o, 0, sp);
    notify3(display_list(r0), DISPLAY_LISTENER_ORIENTATION, iface_of(r0), o, 0, sp);
    f_003c059c(display_list(r0), 0, 0, 0, sp);
    return ret(r0);
}

// Surface notifications A and B: (width, height), then SurfaceListener entry 3 or 2.
GUEST_FN(f_003c0a54) {
    const auto& d = display_at(r0);
    send_note(r0, DISPLAY_NOTE_SURFACE_A, u32(d.width), u32(d.height), sp);
    notify3(surface_list(r0), SURFACE_LISTENER_A, iface_of(r0), display_at(r0).surface_word, 0, sp);
    f_003c0960(surface_list(r0), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c0b14) {
    const auto& d = display_at(r0);
    send_note(r0, DISPLAY_NOTE_SURFACE_B, u32(d.width), u32(d.height), sp);
    notify3(surface_list(r0), SURFACE_LISTENER_B, iface_of(r0), display_at(r0).surface_word, 0, sp);
    f_003c0960(surface_list(r0), 0, 0, 0, sp);
    return ret(r0);
}

// ---- listener management ----

// Add a DisplayListener / SurfaceListener (display, listener) unless null or present.
GUEST_FN(f_003c1010) {
    add_listener(display_list(r0), r1, f_003c0ee0, sp);
    return ret(r0);
}
GUEST_FN(f_003c1008) { return f_003c1010(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003c0e58) {
    add_listener(surface_list(r0), r1, f_003c0d28, sp);
    return ret(r0);
}
GUEST_FN(f_003c0e50) { return f_003c0e58(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }

// Remove (display, listener): the entry is nulled until the next compaction.
GUEST_FN(f_003bfdc4) {
    if (r1) listener_list_remove(display_list(r0), r1);
    return ret(r0);
}
GUEST_FN(f_003bfdbc) { return f_003bfdc4(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003bfe28) {
    if (r1) listener_list_remove(surface_list(r0), r1);
    return ret(r0);
}
GUEST_FN(f_003bfe20) { return f_003bfe28(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }

// Insertion with growth (list, position, address of the value).
GUEST_FN(f_003c0ee0) {
    insert_grow(r0, r1, r2, sp);
    return ret(r0);
}
GUEST_FN(f_003c0d28) {
    insert_grow(r0, r1, r2, sp);
    return ret(r0);
}

// Array allocation (list, bytes) through the list's allocator.
GUEST_FN(f_003c02b0) {
    return ret(lo32(vcall(ref<ListenerList>(r0).allocator, ALLOC_SLOT_ALLOCATE, r1, 0, 0, sp)));
}

// Compaction (list).
GUEST_FN(f_003c059c) {
    listener_list_compact(r0);
    return ret(r0);
}
GUEST_FN(f_003c0960) {
    listener_list_compact(r0);
    return ret(r0);
}

// List destructors (list): compaction, then the array freed; the deleting forms free the list.
GUEST_FN(f_003c0634) {
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003c09f8) {
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003c1594) {
    f_003c0634(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c1530) {
    f_003c09f8(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- GL interface ----

// Destroy the GL interface (display): its entry 0, freed through the allocator, kind cleared.
GUEST_FN(f_003bfe9c) {
    auto& d = display_at(r0);
    if (!d.gl) return ret(r0);
    const u32 gl = d.gl;
    vcall(gl, GL_SLOT_DESTROY, 0, 0, 0, sp);
    vcall(display_at(r0).allocator, ALLOC_SLOT_FREE, gl, 0, 0, sp);
    display_at(r0).gl_kind = 0;
    display_at(r0).gl = 0;
    return ret(r0);
}
GUEST_FN(f_003bfe94) { return f_003bfe9c(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }

// Forward to the GL interface's entry 2 (display, a, b); 0 without an interface.
GUEST_FN(f_003bfef4) {
    const u32 gl = display_at(r0).gl;
    return gl ? vcall(gl, GL_SLOT_QUERY, r1, r2, 0, sp) : ret(0);
}
GUEST_FN(f_003bfeec) { return f_003bfef4(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }

// ---- text formatting ----

void text_format_init(TextFormatBuffer& b, char* storage, u32 size) {
    b.begin = b.end = b.first = gaddr(storage);
    b.cap = b.begin + size;
    storage[0] = 0;
}

void text_format_free(TextFormatBuffer& b, u32 sp) {
    if (b.begin != b.first && !on_shared_empty(b)) f_0027e660(b.begin, 0, 0, 0, sp);
    b.begin = b.end = b.cap = b.first = gaddr(g_text_format_empty);
}

// Grow the text by n zero bytes (buffer, n), keeping it zero-terminated; new storage doubles the
// old capacity or takes what is needed, whichever is more.
GUEST_FN(f_003c02d4) {
    auto& b = text_at(r0);
    const u32 len = b.end - b.begin;
    const u32 need = len + r1 + 1;
    const u32 capacity = on_shared_empty(b) ? 0 : b.cap - b.begin;
    if (capacity < need) {
        const u32 bytes = 2 * capacity > need ? 2 * capacity : need;
        const u32 fresh = lo32(f_0027e8e8(bytes, 0, 0, 0, sp));
        if (!fresh) return ret(r0);
        auto& g = text_at(r0);
        if (len) std::memcpy(ptr<void>(fresh), ptr<void>(g.begin), len);
        if (!on_shared_empty(g) && g.begin != g.first) f_0027e660(g.begin, 0, 0, 0, sp);
        g.begin = fresh;
        g.end = fresh + len;
        g.cap = fresh + bytes;
    }
    auto& t = text_at(r0);
    std::memset(ptr<void>(t.end), 0, r1 + 1);
    t.end += r1;
    return ret(r0);
}

// Append formatted text (buffer, format, argument list).
GUEST_FN(f_003c11f4) {
    const auto& b = text_at(r0);
    const u32 old = b.end - b.begin;
    const u32 room = on_shared_empty(b) ? 0 : b.cap - b.end;
    const s32 n = s32(lo32(f_002316e4(b.end, room, r1, r2, sp)));
    if (n >= 0)
        place_text(r0, old, n, room, r1, r2, sp);
    else
        retry_text(r0, old, r1, r2, sp);
    return ret(r0);
}

// Format (buffer, format, arguments from r2): the text emptied, then the formatted text appended.
GUEST_FN(f_003c1430) {
    const u32 list = sp - 8;
    ref<u32>(list) = r2;
    ref<u32>(list + 4) = r3;
    auto& b = text_at(r0);
    b.end = b.begin;
    if (!on_shared_empty(b)) ref<u8>(b.end) = 0;
    return f_003c11f4(r0, r1, list, 0, list - 8);
}

// ---- the source's static initialiser ----

GUEST_FN(f_003c00dc) {
    write_default_limits(g_display_limits);
    return ret(0);
}
GUEST_INIT(f_003c00dc);
