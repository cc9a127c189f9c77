// The log manager: the ordered list of named outputs, the default filter and formatter that new
// outputs get copies of, the dispatch of one report and its text to every output, and the printf
// entry with its growable format buffer; plus the pointer-array helpers of the framework.
#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

// Primary interface: counting, 3 deleting destructor, 4 query, 5 write, 6 printf, 7 start,
// 8 add output, 9 remove output, 10 get outputs, 11 clear, 12 find output, 13 set default
// filter, 14 set threshold, 15 set default formatter, 16 initialise defaults, 17 write.
GUEST_TABLE(vt_LogManager, f_00295e28, f_00295da4, f_00295628, f_00299904, f_00295934, f_002981d4, f_002963f4,
            f_00295a34, f_00297534, f_00296e10, f_00295c28, f_00296604, f_002960f0, f_0029808c, f_00299480,
            f_0029812c, f_00298a94, f_002981d4);
GUEST_TABLE(vt_LogManager2, f_00295e20, f_00295d9c, f_00295628, f_002998fc, f_0029592c, f_00295ba0,
            f_002981cc, f_002963ec);
GUEST_TABLE(vt_LogManager3, f_002997d0, f_002998f4);
// Event: 2 sequence, 3 severity label, 4 and 5 text.
GUEST_TABLE(vt_LogEvent, f_00295620, f_00295624, f_0029562c, f_00295634, f_0029563c, f_00295644);

namespace {
constexpr char k_severity_labels[5][8] = {"Debug", "Info", "Warning", "Error", "Fatal"};
constexpr char k_filter_name[] = "Default";
constexpr char k_formatter_name[] = "Default";
constexpr char k_stdout_name[] = "Console";
constexpr char k_callback_name[] = "Callback";
constexpr char k_filter_tag[] = "LogFilter";
constexpr char k_formatter_tag[] = "LineFormatter";
constexpr char k_output_tag[] = "LogOutput";
constexpr char k_buffer_tag[] = "LogManager buffer";

constexpr s32 FIRST_FORMAT_CAPACITY = 512;  // used when a manager starts without a capacity

LogManager& M(u32 m) { return ref<LogManager>(m); }
u32 mutex_of(u32 m) { return m + offsetof(LogManager, mutex); }
void lock(u32 m, u32 sp) { f_0029453c(mutex_of(m), gaddr(g_diagnostics.infinite), 0, 0, sp); }
void unlock(u32 m, u32 sp) { f_0029425c(mutex_of(m), 0, 0, 0, sp); }

u32 severity_label(s32 severity) {
    u32 i = severity <= 25 ? 0 : severity <= 50 ? 1 : severity <= 100 ? 2 : severity <= 150 ? 3 : 4;
    return gaddr(k_severity_labels[i]);
}

// Applies a threshold (or removes the category when it is 0) on a filter's filter interface.
void apply_threshold(u32 filter, u32 category, u32 threshold, u32 sp) {
    u32 fi = lo32(vcall(filter, 4, IID_LOG_FILTER, 0, 0, sp));
    if (!fi) return;
    if (threshold)
        f_002993e4(fi, category, threshold, 0, sp);
    else
        f_002990b4(fi, category, 0, 0, sp);
}

// Inserts a word before `position`; a full array grows to twice its entry count (1 when empty).
u32 insert_word(u32 array, u32 position, u32 value, u32 sp) {
    PointerArray& a = ref<PointerArray>(array);
    if (a.end != a.cap_end) {
        for (u32 p = a.end; p > position; p -= 4) ref<u32>(p) = ref<u32>(p - 4);
        ref<u32>(position) = value;
        a.end += 4;
        return position;
    }
    u32 count = (a.end - a.begin) / 4;
    u32 grown = count ? 2 * count : 1;
    u32 fresh = lo32(f_002965e0(array + offsetof(PointerArray, alloc), grown * 4, 0, 0, sp));
    if (!fresh) return 0;
    u32 at = fresh;
    for (u32 p = a.begin; p < position; p += 4, at += 4) ref<u32>(at) = ref<u32>(p);
    const u32 inserted = at;
    ref<u32>(at) = value;
    at += 4;
    for (u32 p = position; p < a.end; p += 4, at += 4) ref<u32>(at) = ref<u32>(p);
    if (a.begin) vcall(a.alloc, 4, a.begin, a.cap_end - a.begin, 0, sp);
    a.begin = fresh;
    a.end = at;
    a.cap_end = fresh + grown * 4;
    return inserted;
}

// Releases every output of the list (outputs stay in the storage, which empties).
void release_outputs(LogManager& m, u32 sp) {
    for (u32 p = m.outputs.begin; p < m.outputs.end; p += 4)
        if (ref<u32>(p)) vcall(ref<u32>(p), 1, 0, 0, 0, sp);
    m.outputs.end = m.outputs.begin;
}

// Output with the manager's default kind tables (base constructed, then the kind's tables).
u32 create_output(u32 m, u32 size, u32 name, u32 vt, u32 vt2, u32 sp) {
    u32 out = lo32(f_002988cc(size, M(m).allocator, gaddr(k_output_tag), 0, sp));
    if (!out) return 0;
    f_00297c10(out, name, 0, 0, sp);
    ref<LogOutput>(out).vtable = vt;
    ref<LogOutput>(out).vtable2 = vt2;
    return out;
}
}  // namespace

// ---- array helpers ----

// Allocate bytes through an allocator pair (plain allocate, flags 0).
GUEST_FN(f_002965e0) { return vcall(ref<u32>(r0), 2, r1, 0, 0, sp); }

// Sized block (allocator, size): the size in the first word, the address after it.
GUEST_FN(f_002963c0) {
    u32 block = lo32(vcall(r0, 2, r1 + 4, gaddr(k_buffer_tag), 0, sp));
    if (!block) return 0;
    ref<u32>(block) = r1;
    return ret(block + 4);
}

// Insert a counted pointer (array, position, value); references are left as they are.
GUEST_FN(f_002972b0) { return ret(insert_word(r0, r1, r2, sp)); }
// Insert a plain pointer (array, position, value).
GUEST_FN(f_0029a490) { return ret(insert_word(r0, r1, r2, sp)); }

// Releases every entry of a counted array and frees its storage.
GUEST_FN(f_00296d6c) {
    PointerArray& a = ref<PointerArray>(r0);
    for (u32 p = a.begin; p < a.end; p += 4)
        if (ref<u32>(p)) vcall(ref<u32>(p), 1, 0, 0, 0, sp);
    if (a.begin) vcall(a.alloc, 4, a.begin, (a.cap_end - a.begin) & ~3u, 0, sp);
    a.begin = a.end = a.cap_end = 0;
    return 0;
}

// ---- events ----
GUEST_FN(f_0029562c) { return ret(ref<LogEvent>(r0).sequence); }
GUEST_FN(f_00295634) { return ret(ref<LogEvent>(r0).label); }
GUEST_FN(f_0029563c) { return ret(ref<LogEvent>(r0).text); }
GUEST_FN(f_00295644) { return ret(ref<LogEvent>(r0).text); }

// ---- outputs ----

// Add output (manager, output, keep-existing flag): replaces an output of the same name unless
// told to keep it; a new output gets copies of the default formatter and filter.
GUEST_FN(f_00297534) {
    const u32 m = r0, out = r1;
    lock(m, sp);
    u32 name = lo32(vcall(out, 8, 0, 0, 0, sp));
    u32 found = 0;
    vcall(m, 12, name, gaddr(&found), 0, sp);
    if (found != out) {
        if (found && !r2) vcall(m, 9, found, 0, 0, sp);
        LogManager& mgr = M(m);
        if (!lo32(vcall(out, 15, 0, 0, 0, sp)) && mgr.default_formatter) {
            u32 copy = lo32(vcall(mgr.default_formatter, 8, 0, 0, 0, sp));
            if (copy) {
                counted_set_name(copy, 6, name, sp);
                vcall(out, 14, copy, 0, 0, sp);
            }
        }
        if (!lo32(vcall(out, 13, 0, 0, 0, sp)) && mgr.default_filter) {
            u32 copy = lo32(vcall(mgr.default_filter, 9, 0, 0, 0, sp));
            if (copy) {
                counted_set_name(copy, 7, name, sp);
                vcall(out, 12, copy, 0, 0, sp);
            }
        }
        vcall(out, 0, 0, 0, 0, sp);
        f_002972b0(m + offsetof(LogManager, outputs), mgr.outputs.end, out, 0, sp);
    }
    if (found) vcall(found, 1, 0, 0, 0, sp);
    unlock(m, sp);
    return ret(1);
}

// Remove output (manager, output): 1 when it was in the list.
GUEST_FN(f_00296e10) {
    LogManager& mgr = M(r0);
    lock(r0, sp);
    u32 removed = 0;
    for (u32 p = mgr.outputs.begin; p < mgr.outputs.end; p += 4) {
        if (ref<u32>(p) != r1) continue;
        for (u32 q = p; q + 4 < mgr.outputs.end; q += 4) ref<u32>(q) = ref<u32>(q + 4);
        mgr.outputs.end -= 4;
        vcall(r1, 1, 0, 0, 0, sp);
        removed = 1;
        break;
    }
    unlock(r0, sp);
    return ret(removed);
}

// Find output (manager, name, out pointer, index): the index-th output of that name, ignoring
// case, with a reference added.
GUEST_FN(f_002960f0) {
    LogManager& mgr = M(r0);
    lock(r0, sp);
    u32 seen = 0;
    for (u32 p = mgr.outputs.begin; p < mgr.outputs.end; p += 4) {
        u32 out = ref<u32>(p);
        if (!out) continue;
        u32 name = lo32(vcall(out, 8, 0, 0, 0, sp));
        if (lo32(f_0028ce58(name, r1, 0, 0, sp)) != 0) continue;
        if (seen++ != r3) continue;
        vcall(out, 0, 0, 0, 0, sp);
        ref<u32>(r2) = out;
        unlock(r0, sp);
        return ret(1);
    }
    ref<u32>(r2) = 0;
    unlock(r0, sp);
    return 0;
}

// Get outputs (manager, destination, capacity): copies in list order, each with a reference.
GUEST_FN(f_00295c28) {
    if (!r1) return 0;
    LogManager& mgr = M(r0);
    lock(r0, sp);
    u32 n = 0;
    for (u32 p = mgr.outputs.begin; p < mgr.outputs.end && n < r2; p += 4, n++) {
        u32 out = ref<u32>(p);
        if (out) vcall(out, 0, 0, 0, 0, sp);
        ref<u32>(r1 + 4 * n) = out;
    }
    unlock(r0, sp);
    return ret(n);
}

// Filtered by all outputs (manager, report, word): 0 as soon as one output passes the report.
GUEST_FN(f_00295ba8) {
    LogManager& mgr = M(r0);
    lock(r0, sp);
    u32 result = 1;
    for (u32 p = mgr.outputs.begin; p < mgr.outputs.end; p += 4) {
        u32 out = ref<u32>(p);
        if (out && lo32(vcall(out, 5, r1, r2, 0, sp)) == 0) {
            result = 0;
            break;
        }
    }
    unlock(r0, sp);
    return ret(result);
}
GUEST_FN(f_00295ba0) { return f_00295ba8(r0 - 4, r1, r2, r3, sp); }

// Clear outputs: every output released, the list emptied.
GUEST_FN(f_00296604) {
    lock(r0, sp);
    release_outputs(M(r0), sp);
    unlock(r0, sp);
    return 0;
}

// Set threshold (manager, output name or null, category, threshold or 0).
GUEST_FN(f_00299480) {
    const u32 m = r0, category = r2, threshold = r3;
    lock(m, sp);
    u32 result = 1;
    if (r1) {
        u32 out = 0;
        if (lo32(vcall(m, 12, r1, gaddr(&out), 0, sp))) {
            u32 filter = lo32(vcall(out, 13, 0, 0, 0, sp));
            if (filter) apply_threshold(filter, category, threshold, sp);
            vcall(out, 1, 0, 0, 0, sp);
        } else {
            result = 0;
        }
    } else {
        LogManager& mgr = M(m);
        if (mgr.default_filter) apply_threshold(mgr.default_filter, category, threshold, sp);
        for (u32 p = mgr.outputs.begin; p < mgr.outputs.end; p += 4) {
            u32 out = ref<u32>(p);
            if (!out) continue;
            u32 filter = lo32(vcall(out, 13, 0, 0, 0, sp));
            if (filter) apply_threshold(filter, category, threshold, sp);
        }
    }
    unlock(m, sp);
    return ret(result);
}

// ---- dispatch and printf ----

// Dispatch (manager, report, text): every output that does not filter the event emits it; the
// answer is the OR of their results. A dispatch re-entered from an output does nothing.
GUEST_FN(f_002981d4) {
    if (!r2) return 0;
    const u32 m = r0;
    LogManager& mgr = M(m);
    lock(m, sp);
    if (mgr.busy) {
        unlock(m, sp);
        return 0;
    }
    mgr.busy = 1;
    LogEvent event{gaddr(vt_LogEvent), 0, mgr.sequence, r1, r2, 0};
    mgr.sequence++;
    event.label = severity_label(s32(lo32(vcall(r1, 5, 0, 0, 0, sp))));
    u32 result = 0;
    for (u32 i = 0; mgr.outputs.begin + 4 * i < mgr.outputs.end; i++) {
        u32 out = ref<u32>(mgr.outputs.begin + 4 * i);
        if (!out) continue;
        if (lo32(vcall(out, 6, gaddr(&event), u32(-1), 0, sp)) == 0)
            result |= lo32(vcall(out, 7, gaddr(&event), u32(-1), 0, sp));
    }
    mgr.busy = 0;
    unlock(m, sp);
    return ret(result);
}
GUEST_FN(f_002981cc) { return f_002981d4(r0 - 4, r1, r2, r3, sp); }

// Printf (manager, report, format, argument list): short texts from a stack buffer, longer
// ones from the format buffer, which doubles until the text fits.
GUEST_FN(f_002963f4) {
    if (!r2) return 0;
    const u32 m = r0, report = r1, fmt = r2, va = r3;
    LogManager& mgr = M(m);
    lock(m, sp);
    if (mgr.busy) {
        unlock(m, sp);
        return 0;
    }
    char text[MANAGER_STACK_TEXT];
    s32 n = s32(lo32(f_002912d8(gaddr(text), MANAGER_STACK_TEXT, fmt, va, sp)));
    text[MANAGER_STACK_TEXT - 1] = 0;
    u32 result = 0;
    if (n >= 0 && n < s32(MANAGER_STACK_TEXT)) {
        result = lo32(vcall(m, 17, report, gaddr(text), 0, sp));
    } else if (n == -1) {
        // Only an existing buffer is used: nothing is written through a missing one.
        if (mgr.format_buffer && mgr.format_capacity > 0) {
            s32 again = s32(lo32(f_002912d8(mgr.format_buffer, u32(mgr.format_capacity), fmt, va, sp)));
            ref<char>(mgr.format_buffer + u32(mgr.format_capacity) - 1) = 0;
            if (again >= -1) result = lo32(vcall(m, 17, report, mgr.format_buffer, 0, sp));
        }
    } else if (n >= s32(MANAGER_STACK_TEXT)) {
        if (mgr.format_capacity <= n) {
            // A capacity of 0 starts from a fixed size, so the doubling always ends.
            s64 cap = mgr.format_capacity > 0 ? mgr.format_capacity : FIRST_FORMAT_CAPACITY;
            while (cap <= n) cap *= 2;
            if (mgr.format_buffer) vcall(mgr.allocator, 4, mgr.format_buffer - 4, 0, 0, sp);
            mgr.format_buffer = lo32(f_002963c0(mgr.allocator, u32(cap), 0, 0, sp));
            mgr.format_capacity = mgr.format_buffer ? s32(cap) : 0;
        }
        if (mgr.format_buffer) {
            s32 again = s32(lo32(f_002912d8(mgr.format_buffer, u32(mgr.format_capacity), fmt, va, sp)));
            ref<char>(mgr.format_buffer + u32(mgr.format_capacity) - 1) = 0;
            if (again >= -1) result = lo32(vcall(m, 17, report, mgr.format_buffer, 0, sp));
        }
    }
    unlock(m, sp);
    return ret(result);
}
GUEST_FN(f_002963ec) { return f_002963f4(r0 - 4, r1, r2, r3, sp); }

// ---- set-up and teardown ----

// Initialise defaults: default filter, default formatter, and the standard-output and callback
// outputs when the list is empty; then the manager's start operation.
GUEST_FN(f_00298a94) {
    const u32 m = r0;
    LogManager& mgr = M(m);
    lock(m, sp);
    if (!mgr.default_filter) {
        u32 f = lo32(f_002988cc(sizeof(LogFilter), mgr.allocator, gaddr(k_filter_tag), 0, sp));
        if (f) {
            f_00296f20(f, gaddr(k_filter_name), mgr.allocator, 0, sp);
            f_0029808c(m, f, 0, 0, sp);
        }
    }
    if (!mgr.default_formatter) {
        u32 f = lo32(f_002988cc(sizeof(LineFormatter), mgr.allocator, gaddr(k_formatter_tag), 0, sp));
        if (f) {
            f_002989c8(f, gaddr(k_formatter_name), mgr.allocator, 0, sp);
            f_0029812c(m, f, 0, 0, sp);
        }
    }
    if (mgr.outputs.begin == mgr.outputs.end) {
        u32 out = create_output(m, sizeof(LogOutput), gaddr(k_stdout_name), gaddr(vt_StdoutOutput),
                                gaddr(vt_StdoutOutput2), sp);
        if (out) vcall(m, 8, out, 0, 0, sp);
        out = create_output(m, sizeof(LogOutputWord), gaddr(k_callback_name), gaddr(vt_CallbackOutput),
                            gaddr(vt_CallbackOutput2), sp);
        if (out) {
            ref<LogOutputWord>(out).word = 2;
            vcall(m, 8, out, 0, 0, sp);
        }
    }
    vcall(m, 7, 0, 0, 0, sp);
    unlock(m, sp);
    return 0;
}

// Destroy: the format buffer, the outputs, the count and mutex, the defaults, the list storage.
GUEST_FN(f_002997e0) {
    const u32 m = r0;
    LogManager& mgr = M(m);
    mgr.vtable = gaddr(vt_LogManager);
    mgr.vtable2 = gaddr(vt_LogManager2);
    mgr.vtable3 = gaddr(vt_LogManager3);
    if (mgr.format_buffer) vcall(mgr.allocator, 4, mgr.format_buffer - 4, 0, 0, sp);
    mgr.format_buffer = 0;
    mgr.format_capacity = 0;
    lock(m, sp);
    release_outputs(mgr, sp);
    unlock(m, sp);
    imp___atomic_swap(0, m + offsetof(LogManager, count), 0, 0, sp);
    f_00294418(mutex_of(m), 0, 0, 0, sp);
    if (mgr.default_formatter) vcall(mgr.default_formatter, 1, 0, 0, 0, sp);
    if (mgr.default_filter) vcall(mgr.default_filter, 1, 0, 0, 0, sp);
    mgr.default_formatter = mgr.default_filter = 0;
    if (mgr.outputs.begin)
        vcall(mgr.outputs.alloc, 4, mgr.outputs.begin, mgr.outputs.cap_end - mgr.outputs.begin, 0, sp);
    mgr.outputs.begin = mgr.outputs.end = mgr.outputs.cap_end = 0;
    return ret(m);
}
GUEST_FN(f_002997d8) { return f_002997e0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_002997d0) { return f_002997e0(r0 - 8, 0, 0, 0, sp); }

GUEST_FN(f_00299904) {
    f_002997e0(r0, 0, 0, 0, sp);
    f_00297d70(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002998fc) { return f_00299904(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_002998f4) { return f_00299904(r0 - 8, 0, 0, 0, sp); }
