// Log channels: named outputs that collect characters into a 127-character line buffer and hand
// each line to a sink (another channel or the default sink); the process-wide channel list, the
// five predefined channels, and the scratch text line of the debug dump writers.
#include <cstring>

#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

// Sink interface: destructor, deleting destructor, write, put character, a further operation,
// after-write notification.
GUEST_TABLE(vt_LogChannel, f_00323c04, f_00323c9c, f_0032389c, f_00324570, f_0032382c, f_00323930);
GUEST_TABLE(vt_LogChannelStatic, f_00323bfc, f_00323c94, f_003238e8);
GUEST_TABLE(vt_LogChannelThird, f_00323bf4, f_00323c8c);
// The default sink discards what it is given.
GUEST_TABLE(vt_DefaultSink, f_00323828, f_003239d8, f_00323930);
// Exit-time destructors of the two guarded statics.
GUEST_TABLE(tbl_channel_statics_exit, f_00323930, f_00323828);

u32 g_log_channels[LOG_CHANNEL_COUNT];
ScratchLine g_scratch_line;

namespace {
struct GuardedList {
    u32 guard;
    ChannelList list;
};
struct GuardedSink {
    u32 guard;
    u32 vtable;
};
GuardedList g_channel_list;
GuardedSink g_default_sink;

const char16_t k_channel_names[LOG_CHANNEL_COUNT][8] = {u"Error", u"Warning", u"Info", u"Debug", u"Assert"};
constexpr char16_t k_binding_prefix[] = u"Log.";
constexpr char k_channel_tag[] = "LogChannel";
const char k_scratch_formats[3][8] = {"%d", "%d %d", "%s"};

constexpr u32 CHANNEL_SIZE = sizeof(LogChannel);

u32 text_end16(const char16_t* s) {
    u32 n = 0;
    while (s[n]) n++;
    return gaddr(s + n);
}

void reset_line(LogChannel& c) {
    c.line_begin = c.line_end = gaddr(c.line_storage);
    c.line_cap_end = c.line_begin + sizeof c.line_storage;
    c.line_storage[0] = 0;
}

void free_name(u32 ws, u32 sp) {
    WString& w = ref<WString>(ws);
    if (wstring_owns(w))
        f_00348290(ws + offsetof(WString, alloc), w.begin, (w.cap_end - w.begin) & ~1u, 0, sp);
}

// Object storage from the default Allocator: aligned allocate, alignment 4, offset 0.
u32 allocate_channel(u32 sp) {
    u32 alloc = lo32(f_0036fd50(0, 0, 0, 0, sp));
    StackArgs out(sp, {4, 0});
    return lo32(vcall(alloc, 3, CHANNEL_SIZE, gaddr(k_channel_tag), 0, out.sp));
}

// Formats into the scratch line at its cursor. The writers have no limit of their own, so the
// formatting is bounded by the room left: a text that does not fit ends the line like a line end.
void scratch_write(u32 fmt, std::initializer_list<u32> args, u32 sp) {
    ScratchLine& s = g_scratch_line;
    const u32 start = gaddr(s.text);
    if (s.cursor == 0) f_003246f0(0, 0, 0, 0, sp);  // no channel has reset the line yet
    u32 room = start + SCRATCH_LINE_SIZE - s.cursor;
    StackArgs va(sp, args);
    s32 n = s32(lo32(f_002912d8(s.cursor, room, fmt, va.sp, va.sp - 8)));
    if (n < 0) return;
    if (u32(n) >= room) {
        f_003246f0(0, 0, 0, 0, sp);
        return;
    }
    s.cursor += u32(n);
    if (s.cursor != start) {
        char last = ref<char>(s.cursor - 1);
        if (last == 10 || last == 13) f_003246f0(0, 0, 0, 0, sp);
    }
}
}  // namespace

// ---- trivial entries of the unit ----
GUEST_FN(f_00323828) { return ret(r0); }
GUEST_FN(f_0032382c) { return ret(r0); }
GUEST_FN(f_00323930) { return ret(r0, r1); }

// A fault in the library (a store to address 0); nothing reaches it. Ending the run with a clear
// report replaces the crash.
GUEST_FN(f_00323924) { trap_unsupported(0x323924, "store to address 0"); }

// Frees its argument through the global delete and returns it.
GUEST_FN(f_003239d8) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- channel list and default sink ----

// The channel list head, created on first use.
GUEST_FN(f_003239ec) {
    GuardedList& g = g_channel_list;
    if (!(g.guard & 1) && imp___cxa_guard_acquire(gaddr(&g.guard), 0, 0, 0, sp) != 0) {
        g.list.next = g.list.prev = gaddr(&g.list);
        g.list.initialised = 1;
        g.list.binding = 0;
        imp___cxa_guard_release(gaddr(&g.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g.list), tbl_channel_statics_exit[0], 0, 0, sp);
    }
    return ret(gaddr(&g.list));
}

// The default sink, created on first use.
GUEST_FN(f_003237a8) {
    GuardedSink& g = g_default_sink;
    if (!(g.guard & 1) && imp___cxa_guard_acquire(gaddr(&g.guard), 0, 0, 0, sp) != 0) {
        g.vtable = gaddr(vt_DefaultSink);
        imp___cxa_guard_release(gaddr(&g.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g.vtable), tbl_channel_statics_exit[1], 0, 0, sp);
    }
    return ret(gaddr(&g.vtable));
}

// ---- construction and destruction ----

// Construct (memory, name, sink or null, enabled; stack: notify after write).
GUEST_FN(f_00324424) {
    const u32 self = r0;
    LogChannel& c = ref<LogChannel>(self);
    const WString& given = ref<WString>(r1);
    f_003582a4(self + offsetof(LogChannel, static_vtable), 0, 0, 0, sp);
    c.vtable = gaddr(vt_LogChannel);
    c.static_vtable = gaddr(vt_LogChannelStatic);
    c.third_vtable = gaddr(vt_LogChannelThird);
    c.name.alloc[0] = given.alloc[0];
    c.name.alloc[1] = given.alloc[1];
    f_0003dbb0(self + offsetof(LogChannel, name), given.begin, given.end, 0, sp);
    c.enabled = u8(r3);
    c.notify = u8(stack_arg(sp, 0));
    reset_line(c);
    f_003246f0(self + offsetof(LogChannel, scratch_member), 0, 0, 0, sp);
    c.sink = r2 ? r2 : lo32(f_003237a8(0, 0, 0, 0, sp));

    const u32 list_addr = lo32(f_003239ec(0, 0, 0, 0, sp));
    ChannelList& list = ref<ChannelList>(list_addr);
    const u32 node = self + offsetof(LogChannel, list_next);
    c.list_prev = list.prev;
    c.list_next = list_addr;
    ref<u32>(list.prev) = node;
    list.prev = node;

    if (list.binding) {
        WString binding{};
        f_00323cb8(gaddr(&binding), self + offsetof(LogChannel, name), 0, 0, sp);
        f_003144a8(gaddr(&binding), self + offsetof(LogChannel, enabled), 0, 0, sp);
        free_name(gaddr(&binding), sp);
    }
    return ret(self);
}

// Construct predefined (memory, name, notify after write): enabled, default sink.
GUEST_FN(f_00323db8) {
    StackArgs out(sp, {r2});
    return f_00324424(r0, r1, 0, 1, out.sp);
}

// Destroy: unlinks from both lists and frees the name; buffered text is discarded. A channel that
// published its enabled flag withdraws it first, so nothing reaches the flag after it is gone.
GUEST_FN(f_00323c04) {
    if (ref<ChannelList>(lo32(f_003239ec(0, 0, 0, 0, sp))).binding) {
        WString binding{};
        f_00323cb8(gaddr(&binding), r0 + offsetof(LogChannel, name), 0, 0, sp);
        f_0030830c(lo32(f_00307710(0, 0, 0, 0, sp)), gaddr(&binding), 0, 0, sp);
        free_name(gaddr(&binding), sp);
    }
    LogChannel& c = ref<LogChannel>(r0);
    c.vtable = gaddr(vt_LogChannel);
    c.static_vtable = gaddr(vt_LogChannelStatic);
    c.third_vtable = gaddr(vt_LogChannelThird);
    ref<u32>(c.list_prev) = c.list_next;
    ref<u32>(c.list_next + 4) = c.list_prev;
    free_name(r0 + offsetof(LogChannel, name), sp);
    f_0035826c(r0 + offsetof(LogChannel, static_vtable), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00323bfc) { return f_00323c04(r0 - offsetof(LogChannel, static_vtable), 0, 0, 0, sp); }
GUEST_FN(f_00323bf4) { return f_00323c04(r0 - offsetof(LogChannel, third_vtable), 0, 0, 0, sp); }

// Destroy and free through the global delete.
GUEST_FN(f_00323c9c) {
    f_00323c04(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00323c94) { return f_00323c9c(r0 - offsetof(LogChannel, static_vtable), 0, 0, 0, sp); }
GUEST_FN(f_00323c8c) { return f_00323c9c(r0 - offsetof(LogChannel, third_vtable), 0, 0, 0, sp); }

// Binding name (result, channel name): the prefix followed by the name.
GUEST_FN(f_00323cb8) {
    WString& out = ref<WString>(r0);
    const WString& name = ref<WString>(r1);
    out.alloc[0] = name.alloc[0];
    out.alloc[1] = name.alloc[1];
    f_0003dbb0(r0, gaddr(k_binding_prefix), text_end16(k_binding_prefix), 0, sp);
    f_00046f84(r0, name.begin, name.end, 0, sp);
    return ret(r0);
}

// Creates the five predefined channels; the fifth notifies after every write.
GUEST_FN(f_00323ef0) {
    for (u32 i = 0; i < LOG_CHANNEL_COUNT; i++) {
        WString name{};
        f_00348210(gaddr(&name.alloc), 0, 0, 0, sp);
        f_0003dbb0(gaddr(&name), gaddr(k_channel_names[i]), text_end16(k_channel_names[i]), 0, sp);
        u32 mem = allocate_channel(sp);
        if (mem) f_00323db8(mem, gaddr(&name), i == LOG_CHANNEL_COUNT - 1 ? 1 : 0, 0, sp);
        g_log_channels[i] = mem;
        free_name(gaddr(&name), sp);
    }
    return 0;
}

// Destroys the five predefined channels and gives their memory back to the default Allocator.
GUEST_FN(f_00323a84) {
    for (u32 i = 0; i < LOG_CHANNEL_COUNT; i++) {
        u32 c = g_log_channels[i];
        if (!c) continue;
        vcall(c, 0, 0, 0, 0, sp);
        u32 alloc = lo32(f_0036fd50(0, 0, 0, 0, sp));
        vcall(alloc, 4, c, 0, 0, sp);
        g_log_channels[i] = 0;
    }
    return 0;
}

// ---- writing ----

// Write (channel, emitting channel, text, length): forwarded only while enabled.
GUEST_FN(f_0032389c) {
    LogChannel& c = ref<LogChannel>(r0);
    if (!c.enabled) return 0;
    u64 result = vcall(c.sink, 2, r1, r2, r3, sp);
    if (c.notify) vcall(r0, 5, 0, 0, 0, sp);
    return result;
}

// Emit line: the buffered text goes to the sink and the buffer empties.
GUEST_FN(f_00323830) {
    LogChannel& c = ref<LogChannel>(r0);
    u32 size = c.line_end - c.line_begin;
    vcall(c.sink, 2, r0, c.line_begin, size, sp);
    if (c.notify) vcall(r0, 5, 0, 0, 0, sp);
    if (size) {
        ref<u8>(c.line_begin) = 0;
        c.line_end = c.line_begin;
    }
    return ret(r0);
}

// Put character (channel, code): a line feed ends the line; -1 is ignored; a full buffer
// (126 characters) goes out first, without a line end.
GUEST_FN(f_00324570) {
    LogChannel& c = ref<LogChannel>(r0);
    s32 code = s32(r1);
    if (code == -1) return ret(r1);
    if (code != 10 && LOG_LINE_CAPACITY - (c.line_end - c.line_begin) <= 1) f_00323830(r0, 0, 0, 0, sp);
    ref<u8>(c.line_end) = u8(code);
    c.line_end++;
    ref<u8>(c.line_end) = 0;
    if (code == 10) f_00323830(r0, 0, 0, 0, sp);
    return ret(r1);
}

// Refresh from the StaticObject base: the channel forgets its name storage and buffered text.
GUEST_FN(f_003238e8) { return f_003238f0(r0 - offsetof(LogChannel, static_vtable), 0, 0, 0, sp); }
GUEST_FN(f_003238f0) {
    LogChannel& c = ref<LogChannel>(r0);
    c.name.begin = c.name.end = wstring_empty_addr();
    c.name.cap_end = c.name.begin + 2;
    c.line_begin = c.line_end = gaddr(c.line_storage);
    return ret(r0);
}

// ---- scratch text line ----

// Scratch reset (member): cursor to the start, the whole line cleared.
GUEST_FN(f_003246f0) {
    g_scratch_line.cursor = gaddr(g_scratch_line.text);
    std::memset(g_scratch_line.text, 0, SCRATCH_LINE_SIZE);
    return ret(r0);
}

// Scratch writers: (stream, reference to a value), (stream, two values), (stream, text, word).
GUEST_FN(f_00324720) {
    scratch_write(gaddr(k_scratch_formats[0]), {ref<u32>(r1)}, sp);
    return ret(r0);
}
GUEST_FN(f_0032478c) {
    scratch_write(gaddr(k_scratch_formats[1]), {r1, r2}, sp);
    return ret(r0);
}
GUEST_FN(f_003247f8) {
    scratch_write(gaddr(k_scratch_formats[2]), {r1, r2}, sp);
    return ret(r0);
}
