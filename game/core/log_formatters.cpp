// Log formatters: each turns an event into one text line. LogFormatter adds optional prefixes and
// the report's location above its threshold; LineFormatter ends the text with a line feed and
// adds the location of severe reports; TaggedLineFormatter formats the label and the text with
// its format literal and adds a suffix.
#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

// Slots: counting, 2 destructor, 3 deleting destructor, 4 query, 5 format, 6 set name (on the
// name string), 7 name, 8 copy. The second table's slot 3 is the LogFormatter's own prefix.
GUEST_TABLE(vt_LogFormatter, f_0029570c, f_00295720, f_00297984, f_00299cc4, f_002956d8, f_0029a804,
            f_00296cac, f_00295774, f_0029892c);
GUEST_TABLE(vt_LogFormatter2, f_0029797c, f_00299cbc, f_00295628, f_00295a34);
GUEST_TABLE(vt_LineFormatter, f_002957b0, f_002957c4, f_0029785c, f_00299d9c, f_0029577c, f_0029a6cc,
            f_00297bc0, f_00295774, f_00298ca4);
GUEST_TABLE(vt_LineFormatter2, f_00297854, f_00299d94);
GUEST_TABLE(vt_TaggedLineFormatter, f_002957b0, f_002957c4, f_00299e78, f_00299b98, f_00296c74, f_002999ec,
            f_00297bc0, f_00295774, f_00298ca4);
GUEST_TABLE(vt_TaggedLineFormatter2, f_00299e70, f_00299b90);

namespace {
constexpr char k_location_format[] = "%s(%d): %s\n";
constexpr char k_tagged_format[] = "[%s] %s";
constexpr char k_blank[] = " ";
constexpr char k_line_feed[] = "\n";
constexpr char k_empty[] = "";
constexpr char k_log_formatter_tag[] = "LogFormatter";
constexpr char k_line_formatter_tag[] = "LineFormatter";
constexpr u32 CLOCK_DIVISOR = 1000;  // processor clock ticks per time-base unit

u32 name_of(u32 f) { return f + offsetof(LineFormatter, name); }

void free_bytes(u32 s, u32 sp) {
    InlineBytes<16>& b = ref<InlineBytes<16>>(s);
    if (b.begin != b.inline_addr) f_0027e644(b.begin, 0, 0, 0, sp);
    b.begin = b.end = b.inline_addr;
}

u32 text_len(u32 text, u32 sp) { return lo32(f_0028df94(text, 0, 0, 0, sp)); }

void append_text(u32 s, u32 text, u32 sp) {
    if (text) f_00297a10(s, text, text + text_len(text, sp), 0, sp);
}

bool ends_with_line_feed(u32 s) {
    const InlineBytes<16>& b = ref<InlineBytes<16>>(s);
    return b.end != b.begin && ref<char>(b.end - 1) == '\n';
}

void append_location(u32 s, u32 report, u32 sp) {
    u32 loc = lo32(vcall(report, 7, 0, 0, 0, sp));
    StackArgs out(sp, {ref<u32>(loc + 8)});
    f_002999b4(s, gaddr(k_location_format), ref<u32>(loc), ref<u32>(loc + 4), out.sp);
}

s32 severity_of(u32 report, u32 sp) { return s32(lo32(vcall(report, 5, 0, 0, 0, sp))); }

// Common start of the formatters: tables, allocator, count, name.
void construct_common(u32 f, u32 name, u32 alloc, u32 vt, u32 vt2, u32 name_size, u32 sp) {
    LineFormatter& l = ref<LineFormatter>(f);
    l.vtable = vt;
    l.vtable2 = vt2;
    l.allocator = alloc ? alloc : lo32(f_0027e560(0, 0, 0, 0, sp));
    l.count = 0;
    inline_bytes_init(name_of(f), name_size);
    f_00297bc0(name_of(f), name ? name : gaddr(k_empty), 0, 0, sp);
}
}  // namespace

// ---- LogFormatter ----

// Construct (memory, name, allocator or null).
GUEST_FN(f_00297c74) {
    LogFormatter& f = ref<LogFormatter>(r0);
    construct_common(r0, r1, r2, gaddr(vt_LogFormatter), gaddr(vt_LogFormatter2), sizeof f.name.storage, sp);
    f.flags = 0;
    f.threshold = 100;
    f.word = 0;
    f.time_base = u64(lo32(imp_clock(0, 0, 0, 0, sp)) / CLOCK_DIVISOR);
    inline_bytes_init(r0 + offsetof(LogFormatter, line), sizeof f.line.storage);
    return ret(r0);
}

// Copy: same name, flags and threshold, through the same allocator.
GUEST_FN(f_0029892c) {
    LogFormatter& f = ref<LogFormatter>(r0);
    u32 copy = lo32(f_002988cc(sizeof(LogFormatter), f.allocator, gaddr(k_log_formatter_tag), 0, sp));
    if (!copy) return 0;
    f_00297c74(copy, f.name.begin, f.allocator, 0, sp);
    ref<LogFormatter>(copy).flags = f.flags;
    ref<LogFormatter>(copy).threshold = f.threshold;
    return ret(copy);
}

// Format (formatter, event): the text itself below the threshold without flags, otherwise a
// line with the prefixes, a line end and, at or above the threshold, the location.
GUEST_FN(f_0029a804) {
    LogFormatter& f = ref<LogFormatter>(r0);
    const u32 line = r0 + offsetof(LogFormatter, line);
    u32 text = lo32(vcall(r1, 4, 0, 0, 0, sp));
    u32 report = ref<LogEvent>(r1).report;
    s32 severity = severity_of(report, sp);
    if (f.flags == 0 && severity < f.threshold) return ret(text);
    f.line.end = f.line.begin;
    ref<char>(f.line.begin) = 0;
    if (f.flags & FORMAT_LABEL_PREFIX) {
        append_text(line, lo32(vcall(report, 6, 0, 0, 0, sp)), sp);
        append_text(line, gaddr(k_blank), sp);
    }
    if (f.flags & FORMAT_OWN_PREFIX) {
        u32 prefix = lo32(vcall(r0 + 4, 3, 0, 0, 0, sp));
        append_text(line, prefix, sp);
        append_text(line, gaddr(k_blank), sp);
    }
    append_text(line, text, sp);
    if (!ends_with_line_feed(line)) append_text(line, gaddr(k_line_feed), sp);
    if (severity >= f.threshold) append_location(line, report, sp);
    return ret(f.line.begin);
}

// Destroy: the line and the name.
GUEST_FN(f_00297984) {
    LogFormatter& f = ref<LogFormatter>(r0);
    f.vtable = gaddr(vt_LogFormatter);
    f.vtable2 = gaddr(vt_LogFormatter2);
    free_bytes(r0 + offsetof(LogFormatter, line), sp);
    free_bytes(name_of(r0), sp);
    return ret(r0);
}
GUEST_FN(f_0029797c) { return f_00297984(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00299cc4) {
    f_00297984(r0, 0, 0, 0, sp);
    f_00297d70(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00299cbc) { return f_00299cc4(r0 - 4, 0, 0, 0, sp); }

// ---- LineFormatter ----

// Construct (memory, name, allocator or null): the name and an empty line.
GUEST_FN(f_002989c8) {
    LineFormatter& f = ref<LineFormatter>(r0);
    construct_common(r0, r1, r2, gaddr(vt_LineFormatter), gaddr(vt_LineFormatter2), sizeof f.name.storage,
                     sp);
    inline_bytes_init(r0 + offsetof(LineFormatter, line), sizeof f.line.storage);
    return ret(r0);
}
GUEST_FN(f_00298d24) { return f_002989c8(r0, r1, r2, r3, sp); }

// Copy: a new LineFormatter with the same name, through the same allocator.
GUEST_FN(f_00298ca4) {
    LineFormatter& f = ref<LineFormatter>(r0);
    u32 copy = lo32(f_002988cc(sizeof(LineFormatter), f.allocator, gaddr(k_line_formatter_tag), 0, sp));
    if (!copy) return 0;
    return f_002989c8(copy, f.name.begin, f.allocator, 0, sp);
}

// Format (formatter, event): the text with exactly one line end, and the location of reports
// above severity 99.
GUEST_FN(f_0029a6cc) {
    LineFormatter& f = ref<LineFormatter>(r0);
    const u32 line = r0 + offsetof(LineFormatter, line);
    u32 text = lo32(vcall(r1, 4, 0, 0, 0, sp));
    u32 report = ref<LogEvent>(r1).report;
    f_00297bc0(line, text ? text : gaddr(k_empty), 0, 0, sp);
    if (!ends_with_line_feed(line)) append_text(line, gaddr(k_line_feed), sp);
    if (severity_of(report, sp) > 99) append_location(line, report, sp);
    return ret(f.line.begin);
}

// Destroy: the line and the name.
GUEST_FN(f_002978ec) {
    free_bytes(r0 + offsetof(LineFormatter, line), sp);
    free_bytes(name_of(r0), sp);
    return ret(r0);
}
GUEST_FN(f_0029785c) {
    LineFormatter& f = ref<LineFormatter>(r0);
    f.vtable = gaddr(vt_LineFormatter);
    f.vtable2 = gaddr(vt_LineFormatter2);
    return f_002978ec(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00297854) { return f_0029785c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00299d9c) {
    f_0029785c(r0, 0, 0, 0, sp);
    f_00297d70(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00299d94) { return f_00299d9c(r0 - 4, 0, 0, 0, sp); }

// ---- TaggedLineFormatter ----

// Format (formatter, event): the format literal over (label, text), without its final line
// feed, then the suffix.
GUEST_FN(f_002999ec) {
    TaggedLineFormatter& f = ref<TaggedLineFormatter>(r0);
    const u32 line = r0 + offsetof(TaggedLineFormatter, line2);
    u32 text = lo32(vcall(r1, 4, 0, 0, 0, sp));
    u32 label = lo32(vcall(ref<LogEvent>(r1).report, 6, 0, 0, 0, sp));
    f.line2.end = f.line2.begin;
    ref<char>(f.line2.begin) = 0;
    StackArgs out(sp, {0});
    f_002999b4(line, gaddr(k_tagged_format), label, text, out.sp);
    if (ends_with_line_feed(line)) {
        f.line2.end--;
        ref<char>(f.line2.end) = 0;
    }
    if (f.suffix) append_text(line, f.suffix, sp);
    return ret(f.line2.begin);
}

// Destroy: the second line, then as a LineFormatter.
GUEST_FN(f_00299e78) {
    TaggedLineFormatter& f = ref<TaggedLineFormatter>(r0);
    f.base.vtable = gaddr(vt_TaggedLineFormatter);
    f.base.vtable2 = gaddr(vt_TaggedLineFormatter2);
    free_bytes(r0 + offsetof(TaggedLineFormatter, line2), sp);
    return f_0029785c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00299e70) { return f_00299e78(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00299b98) {
    f_00299e78(r0, 0, 0, 0, sp);
    f_00297d70(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00299b90) { return f_00299b98(r0 - 4, 0, 0, 0, sp); }
