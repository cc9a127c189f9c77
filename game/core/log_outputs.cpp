// Outputs of the log manager: the base output (name, enabled flag, counted filter and
// formatter), its is-filtered operations, and six kinds that write the formatted text to the
// game's standard output, the trace callback, a stream object, a C stream, a UTF-16 debug
// buffer or a file.
#include <cstring>

#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

// Slots: 0 add reference, 1 release, 2 destructor, 3 deleting destructor, 4 query, 5 is filtered
// (report), 6 is filtered (event), 7 emit, 8 name, 9 set enabled, 10 is enabled, 11 set name,
// 12 set filter, 13 filter, 14 set formatter, 15 formatter.
#define OUTPUT_TABLE(name, dtor, deleting, by_report, by_event, emit)                                \
    GUEST_TABLE(name, f_002958d4, f_002958e8, dtor, deleting, f_002958b0, by_report, by_event, emit, \
                f_00295800, f_00295808, f_00295810, f_00296b30, f_002980dc, f_002958a0, f_0029817c,  \
                f_002958a8)

OUTPUT_TABLE(vt_LogOutput, f_0029700c, f_00297de4, f_00295818, f_0029585c, f_00295a34);
GUEST_TABLE(vt_LogOutput2, f_00297004, f_00297ddc);
OUTPUT_TABLE(vt_StdoutOutput, f_0029713c, f_00297eb8, f_0029a030, f_00299f58, f_00295e3c);
GUEST_TABLE(vt_StdoutOutput2, f_00297134, f_00297eb0);
OUTPUT_TABLE(vt_CallbackOutput, f_00297174, f_00297e64, f_0029a100, f_0029a37c, f_0029598c);
GUEST_TABLE(vt_CallbackOutput2, f_0029716c, f_00297e5c);
OUTPUT_TABLE(vt_HandleOutput, f_002971ac, f_00297f0c, f_0029a098, f_00299fc4, f_002960b4);
GUEST_TABLE(vt_HandleOutput2, f_002971a4, f_00297f04);
OUTPUT_TABLE(vt_DebugTextOutput, f_002971e4, f_00297f60, f_0029a16c, f_0029a23c, f_0029622c);
GUEST_TABLE(vt_DebugTextOutput2, f_002971dc, f_00297f58);
OUTPUT_TABLE(vt_StreamOutput, f_0029721c, f_00298df8, f_0029a1d4, f_0029a2a8, f_00295e70);
GUEST_TABLE(vt_StreamOutput2, f_00297214, f_00298df0);
OUTPUT_TABLE(vt_FileOutput, f_00297274, f_00297fb4, f_0029a314, f_00298e64, f_00296330);
GUEST_TABLE(vt_FileOutput2, f_0029726c, f_00297fac);

namespace {
u32 g_output_flag;  // a flag word of the unit's data, 0 at load

constexpr char k_stdout_format[] = "%s";
constexpr char k_handle_format[] = "%s";
constexpr char k_callback_label[] = "Log";
constexpr u32 DEBUG_TEXT_MAX = 240;

LogOutput& O(u32 out) { return ref<LogOutput>(out); }
u32 name_addr(u32 out) { return out + offsetof(LogOutput, name); }

u32 report_mask(u32 report, u32 sp) { return lo32(vcall(report, 4, 0, 0, 0, sp)); }
u32 event_report(u32 event) { return ref<LogEvent>(event).report; }

// The filter answers only for an enabled output that has both a filter and a formatter.
u64 ask_filter(u32 out, u32 arg, bool pass, u32 slot, u32 sp) {
    LogOutput& o = O(out);
    if (!pass || !o.enabled || !o.filter || !o.formatter) return ret(1);
    return vcall(o.filter, slot, arg, o.formatter, 0, sp);
}
u64 by_report(u32 out, u32 report, bool masked, u32 sp) {
    return ask_filter(out, report, !masked || (report_mask(report, sp) & 1), 5, sp);
}
u64 by_event(u32 out, u32 event, bool masked, u32 sp) {
    return ask_filter(out, event, !masked || (report_mask(event_report(event), sp) & 1), 6, sp);
}

// The text the output's formatter makes of the event, or 0 without a formatter.
u32 formatted(u32 out, u32 event, u32 sp) {
    u32 fmt = O(out).formatter;
    return fmt ? lo32(vcall(fmt, 5, event, 0, 0, sp)) : 0;
}

void free_name(u32 out, u32 sp) {
    InlineBytes<16>& n = O(out).name;
    if (n.begin != n.inline_addr) f_0027e644(n.begin, 0, 0, 0, sp);
    n.begin = n.end = n.inline_addr;
}

u64 destroy_kind(u32 out, u32 vt, u32 vt2, u32 sp) {
    O(out).vtable = vt;
    O(out).vtable2 = vt2;
    return f_0029700c(out, 0, 0, 0, sp);
}

u64 destroy_and_free(u32 out, fn_t dtor, u32 sp) {
    dtor(out, 0, 0, 0, sp);
    f_00297d70(out, 0, 0, 0, sp);
    return ret(out);
}
}  // namespace

// ---- base ----

// Construct (memory, name): enabled, no filter, no formatter, count 0, then the name.
GUEST_FN(f_00297c10) {
    LogOutput& o = O(r0);
    o.vtable = gaddr(vt_LogOutput);
    o.vtable2 = gaddr(vt_LogOutput2);
    o.enabled = 1;
    o.filter = o.formatter = 0;
    o.count = 0;
    inline_bytes_init(name_addr(r0), sizeof o.name.storage);
    f_00296b30(r0, r1, 0, 0, sp);
    return ret(r0);
}

// Set name (output, text): the filter and formatter are told the new name.
GUEST_FN(f_00296b30) {
    LogOutput& o = O(r0);
    if (r1 != o.name.begin) f_002969b8(name_addr(r0), r1, 0, 0, sp);
    if (o.filter) counted_set_name(o.filter, 7, o.name.begin, sp);
    if (o.formatter) counted_set_name(o.formatter, 6, o.name.begin, sp);
    return ret(r0);
}

GUEST_FN(f_00295800) { return ret(O(r0).name.begin); }
GUEST_FN(f_00295808) {
    O(r0).enabled = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00295810) { return ret(O(r0).enabled); }
GUEST_FN(f_002958a0) { return ret(O(r0).filter); }
GUEST_FN(f_002958a8) { return ret(O(r0).formatter); }

// Destroy (base part): the name, then the formatter and the filter are released.
GUEST_FN(f_0029700c) {
    LogOutput& o = O(r0);
    o.vtable = gaddr(vt_LogOutput);
    o.vtable2 = gaddr(vt_LogOutput2);
    free_name(r0, sp);
    u32 formatter = o.formatter, filter = o.filter;
    o.formatter = o.filter = 0;
    if (formatter) vcall(formatter, 1, 0, 0, 0, sp);
    if (filter) vcall(filter, 1, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002970a0) { return f_0029700c(r0, 0, 0, 0, sp); }
GUEST_FN(f_00297004) { return f_0029700c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00297de4) { return destroy_and_free(r0, f_0029700c, sp); }
GUEST_FN(f_00297ddc) { return f_00297de4(r0 - 4, 0, 0, 0, sp); }

// ---- kind destructors ----
GUEST_FN(f_0029713c) { return destroy_kind(r0, gaddr(vt_StdoutOutput), gaddr(vt_StdoutOutput2), sp); }
GUEST_FN(f_00297174) { return destroy_kind(r0, gaddr(vt_CallbackOutput), gaddr(vt_CallbackOutput2), sp); }
GUEST_FN(f_002971ac) { return destroy_kind(r0, gaddr(vt_HandleOutput), gaddr(vt_HandleOutput2), sp); }
GUEST_FN(f_002971e4) { return destroy_kind(r0, gaddr(vt_DebugTextOutput), gaddr(vt_DebugTextOutput2), sp); }
// The stream kind deletes its owned object first.
GUEST_FN(f_0029721c) {
    LogOutputWord& o = ref<LogOutputWord>(r0);
    o.base.vtable = gaddr(vt_StreamOutput);
    o.base.vtable2 = gaddr(vt_StreamOutput2);
    if (o.word) vcall(o.word, 3, 0, 0, 0, sp);
    o.word = 0;
    return f_0029700c(r0, 0, 0, 0, sp);
}
// The file kind destroys its file object first.
GUEST_FN(f_00297274) {
    LogFileOutput& o = ref<LogFileOutput>(r0);
    o.base.vtable = gaddr(vt_FileOutput);
    o.base.vtable2 = gaddr(vt_FileOutput2);
    f_0027744c(gaddr(o.file), 0, 0, 0, sp);
    return f_0029700c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00297134) { return f_0029713c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0029716c) { return f_00297174(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_002971a4) { return f_002971ac(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_002971dc) { return f_002971e4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00297214) { return f_0029721c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0029726c) { return f_00297274(r0 - 4, 0, 0, 0, sp); }

GUEST_FN(f_00297eb8) { return destroy_and_free(r0, f_0029713c, sp); }
GUEST_FN(f_00297e64) { return destroy_and_free(r0, f_00297174, sp); }
GUEST_FN(f_00297f0c) { return destroy_and_free(r0, f_002971ac, sp); }
GUEST_FN(f_00297f60) { return destroy_and_free(r0, f_002971e4, sp); }
GUEST_FN(f_00298df8) { return destroy_and_free(r0, f_0029721c, sp); }
GUEST_FN(f_00297fb4) { return destroy_and_free(r0, f_00297274, sp); }
GUEST_FN(f_00297eb0) { return f_00297eb8(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00297e5c) { return f_00297e64(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00297f04) { return f_00297f0c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00297f58) { return f_00297f60(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00298df0) { return f_00298df8(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00297fac) { return f_00297fb4(r0 - 4, 0, 0, 0, sp); }

// ---- is filtered: 1 filters out, 0 passes ----
GUEST_FN(f_00295818) { return by_report(r0, r1, false, sp); }
GUEST_FN(f_0029585c) { return by_event(r0, r1, false, sp); }
GUEST_FN(f_0029a030) { return by_report(r0, r1, true, sp); }
GUEST_FN(f_0029a098) { return by_report(r0, r1, true, sp); }
GUEST_FN(f_0029a16c) { return by_report(r0, r1, true, sp); }
GUEST_FN(f_0029a1d4) { return by_report(r0, r1, true, sp); }
GUEST_FN(f_0029a314) { return by_report(r0, r1, true, sp); }
GUEST_FN(f_00299f58) { return by_event(r0, r1, true, sp); }
GUEST_FN(f_00299fc4) { return by_event(r0, r1, true, sp); }
GUEST_FN(f_0029a23c) { return by_event(r0, r1, true, sp); }
GUEST_FN(f_0029a2a8) { return by_event(r0, r1, true, sp); }
// The report's mode mask against the output's mode mask word (callback kind).
GUEST_FN(f_0029a100) {
    u32 mask = report_mask(r1, sp) & ref<LogOutputWord>(r0).word;
    return ask_filter(r0, r1, mask != 0, 5, sp);
}
GUEST_FN(f_0029a37c) {
    u32 mask = report_mask(event_report(r1), sp) & ref<LogOutputWord>(r0).word;
    return ask_filter(r0, r1, mask != 0, 6, sp);
}
// The filter is asked first; its answer counts only when bit 0 of the mask is set.
GUEST_FN(f_00298e64) {
    u64 answer = ask_filter(r0, r1, true, 6, sp);
    if (!(report_mask(event_report(r1), sp) & 1)) return ret(1);
    return answer;
}

// ---- emit (output, event, word) ----

// Standard output: the game's printf.
GUEST_FN(f_00295e3c) {
    u32 text = formatted(r0, r1, sp);
    if (text) f_00291258(gaddr(k_stdout_format), text, 0, 0, sp);
    return 0;
}

// Trace callback: (event label or the kind's label, text, user data); its answer.
GUEST_FN(f_0029598c) {
    u32 text = formatted(r0, r1, sp);
    if (!text) return 0;
    u32 label = lo32(vcall(r1, 3, 0, 0, 0, sp));
    if (!label) label = gaddr(k_callback_label);
    return call_ind(g_diagnostics.callback, label, text, g_diagnostics.callback_user, 0, sp);
}

// Stream object: its write (slot 15) with the text and its length.
GUEST_FN(f_00295e70) {
    u32 text = formatted(r0, r1, sp);
    u32 object = ref<LogOutputWord>(r0).word;
    if (text && object) vcall(object, 15, text, lo32(f_0028df94(text, 0, 0, 0, sp)), 0, sp);
    return 0;
}

// C stream handle: the game's fprintf.
GUEST_FN(f_002960b4) {
    u32 text = formatted(r0, r1, sp);
    if (text) f_00291298(ref<LogOutputWord>(r0).word, gaddr(k_handle_format), text, 0, sp);
    return 0;
}

// Debug text: the text up to its first line feed, at most 240 characters, as UTF-16.
GUEST_FN(f_0029622c) {
    u32 text = formatted(r0, r1, sp);
    if (!text) return 0;
    u16 wide[DEBUG_TEXT_MAX + 1];
    u32 len = 0;
    while (len < DEBUG_TEXT_MAX && ref<char>(text + len) && ref<char>(text + len) != '\n') len++;
    f_0028cc88(gaddr(wide), text, DEBUG_TEXT_MAX + 1, len, sp);
    return 0;
}

// File: opened (for writing, created or truncated) on the first emit only, then written.
GUEST_FN(f_00296330) {
    LogFileOutput& o = ref<LogFileOutput>(r0);
    u32 text = formatted(r0, r1, sp);
    if (!text) return 0;
    u32 file = gaddr(o.file);
    if (!o.opened) {
        o.opened = 1;
        if (lo32(f_0026c3c4(file, 0, 0, 0, sp)) == 0) f_00272ddc(file, 2, 2, 1, sp);
    }
    f_002716d0(file, text, lo32(f_0028df94(text, 0, 0, 0, sp)), 0, sp);
    return 0;
}

// ---- other entries of the unit ----

// The object's slot 6 with its own third word and the second argument.
GUEST_FN(f_00295a80) { return vcall(r0, 6, ref<u32>(r0 + 8), r1, 0, sp); }

// 4 when the unit's flag word is 1, else 1.
GUEST_FN(f_00295a3c) { return ret(g_output_flag == 1 ? 4 : 1); }
