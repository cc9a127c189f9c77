// Guest layouts of the core runtime's logging and diagnostics framework, streams and number
// formatting: log channels, counted framework objects, reports, the registry, the trace log, the
// log manager with its outputs, filters and formatters, buffered streams and number formats.
#pragma once

#include <cstddef>

#include "game/system/containers/ordered_map.h"
#include "game/system/platform/allocation.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// ---- log channels ----

struct LogChannel {
    u32 vtable;         // sink interface
    u32 static_vtable;  // StaticObject base
    u32 static_next;    // links of the static-object list (point at word 1 of neighbours)
    u32 static_prev;
    u32 third_vtable;  // third interface (destructors)
    u32 list_next;     // links of the channel list (point at the neighbours' list_next)
    u32 list_prev;
    WString name;
    u8 enabled;
    u8 notify;       // after-write notification after every forwarded write
    u32 line_begin;  // always the inline storage
    u32 line_end;
    u32 line_cap_end;  // always the end of the inline storage
    u8 line_alloc;     // empty allocator member
    alignas(4) u8 line_storage[128];
    u8 scratch_member;  // empty member; constructing it resets the scratch line
    u32 sink;
};
static_assert(offsetof(LogChannel, static_vtable) == 4 && offsetof(LogChannel, third_vtable) == 16);
static_assert(offsetof(LogChannel, list_next) == 20 && offsetof(LogChannel, name) == 28);
static_assert(offsetof(LogChannel, enabled) == 48 && offsetof(LogChannel, notify) == 49);
static_assert(offsetof(LogChannel, line_begin) == 52 && offsetof(LogChannel, line_alloc) == 64);
static_assert(offsetof(LogChannel, line_storage) == 68 && offsetof(LogChannel, scratch_member) == 196);
static_assert(offsetof(LogChannel, sink) == 200 && sizeof(LogChannel) == 204);

constexpr u32 LOG_LINE_CAPACITY = 127;  // characters besides the terminator
constexpr u32 LOG_CHANNEL_COUNT = 5;    // predefined channels

struct ChannelList {
    u32 next;  // circular list of LogChannel::list_next links; empty: points at itself
    u32 prev;
    u8 binding;  // publish each new channel's enabled flag as a named property
    u8 initialised;
};
static_assert(sizeof(ChannelList) == 12);

constexpr u32 SCRATCH_LINE_SIZE = 32000;
struct ScratchLine {
    u32 cursor;
    char text[SCRATCH_LINE_SIZE];
};

extern u32 vt_LogChannel[];
extern u32 g_log_channels[LOG_CHANNEL_COUNT];
extern ScratchLine g_scratch_line;

// ---- counted framework objects ----

// Interface ids answered by the framework's interface queries.
constexpr u32 IID_COUNTED = 0x6B1C2A05;
constexpr u32 IID_LOG_FILTER = 0x3E7D91A2;
constexpr u32 IID_FILTER_OBJECT = 0x3E7D91A3;
constexpr u32 IID_LOG_FORMATTER = 0x51C0E7B4;
constexpr u32 IID_FORMATTER_OBJECT = 0x51C0E7B5;
constexpr u32 IID_LINE_FORMATTER = 0x51C0E7B6;
constexpr u32 IID_LOG_OUTPUT = 0x2F93D460;
constexpr u32 IID_TRACE_LOG = 0x4A8E0C31;
constexpr u32 IID_REGISTRY = 0x0C5F3A18;
constexpr u32 IID_REGISTRY_OBJECT = IID_REGISTRY + 0x1F41B940;
constexpr u32 IID_TAGGED_FORMATTER = 0x17B2E6F0;
constexpr u32 IID_TAGGED_OBJECT = IID_TAGGED_FORMATTER + 0x1F41B920;
constexpr u32 IID_LOG_MANAGER = 0x7A62F1D9;
constexpr u32 IID_MANAGER_OBJECT = IID_LOG_MANAGER - 0x1F41CB77;
constexpr u32 IID_MANAGER_SINK = 0x26D80B4E;
constexpr u32 IID_MANAGER_DISPATCH = 0x26D80B4F;  // answered with the second interface
constexpr u32 IID_REPORT = 0x0D3B7E62;
constexpr u32 IID_EVENT = 0x0D3B7E63;

// ---- diagnostics: reports, registry, trace log ----

struct DiagnosticReport {
    u32 vtable;
    u8 reported;
    u8 result_set;
    u8 undelivered;
    u32 type;
    u32 mode_mask;  // bit 0 standard output, bit 1 trace callback
    s32 severity;
    u32 label;
    u32 location[3];
    u32 result;
};
static_assert(offsetof(DiagnosticReport, type) == 8 && offsetof(DiagnosticReport, label) == 20);
static_assert(offsetof(DiagnosticReport, location) == 24 && sizeof(DiagnosticReport) == 40);

struct PointerArray {
    u32 begin, end, cap_end;
    u32 alloc;  // Allocator
    u32 alloc_word;
};
static_assert(sizeof(PointerArray) == 20);

struct DiagnosticsRegistry {
    u32 vtable;
    u32 vtable2;
    u32 owner;
    PointerArray listeners;  // not counted
    u32 mutex[2];
    s32 count;  // atomic
};
static_assert(offsetof(DiagnosticsRegistry, listeners) == 12 && offsetof(DiagnosticsRegistry, mutex) == 32);
static_assert(offsetof(DiagnosticsRegistry, count) == 40 && sizeof(DiagnosticsRegistry) == 44);

constexpr u32 TRACE_TEXT_SIZE = 2048;
struct TraceLog {
    u32 vtable;
    u32 vtable2;
    char text[TRACE_TEXT_SIZE];
    u8 busy;
    s32 count;  // atomic
    u32 mutex[2];
};
static_assert(offsetof(TraceLog, busy) == 2056 && offsetof(TraceLog, count) == 2060);
static_assert(offsetof(TraceLog, mutex) == 2064 && sizeof(TraceLog) == 2072);

struct DiagnosticsGlobals {
    u32 callback;  // TraceCallback: function(label, text, user data)
    u32 callback_user;
    u32 words[3];
    s32 infinite[2];  // the unit's TimeInfinite: the limit of every framework mutex lock
    u32 words2[4];
    u8 shut_down;
    u32 registry;  // counted
    u32 registry_alloc;
    u32 trace;  // counted
    u32 trace_alloc;
};
static_assert(offsetof(DiagnosticsGlobals, infinite) == 20 && offsetof(DiagnosticsGlobals, shut_down) == 44);
static_assert(offsetof(DiagnosticsGlobals, registry) == 48 && offsetof(DiagnosticsGlobals, trace) == 56);
static_assert(sizeof(DiagnosticsGlobals) == 64);

extern DiagnosticsGlobals g_diagnostics;

// ---- log manager ----

struct LogManager {
    u32 vtable;
    u32 vtable2;
    u32 vtable3;
    u32 allocator;
    u8 busy;
    u32 format_buffer;  // text after a 32-bit size word
    s32 format_capacity;
    u32 sequence;
    PointerArray outputs;  // counted
    u32 default_filter;
    u32 default_formatter;
    s32 count;  // atomic
    u32 mutex[2];
};
static_assert(offsetof(LogManager, allocator) == 12 && offsetof(LogManager, busy) == 16);
static_assert(offsetof(LogManager, format_buffer) == 20 && offsetof(LogManager, sequence) == 28);
static_assert(offsetof(LogManager, outputs) == 32 && offsetof(LogManager, default_filter) == 52);
static_assert(offsetof(LogManager, default_formatter) == 56 && offsetof(LogManager, count) == 60);
static_assert(offsetof(LogManager, mutex) == 64 && sizeof(LogManager) == 72);

constexpr u32 MANAGER_STACK_TEXT = 256;

struct LogEvent {
    u32 vtable;
    u32 zero;
    u32 sequence;
    u32 report;
    u32 text;
    u32 label;  // severity label
};
static_assert(sizeof(LogEvent) == 24);

// ---- outputs, filters, formatters ----

// Byte string with inline storage of N bytes.
template <u32 N>
struct InlineBytes {
    u32 begin;
    u32 end;
    u32 cap_end;
    u32 word;
    u32 inline_addr;
    char storage[N];
};
static_assert(sizeof(InlineBytes<16>) == 36 && offsetof(InlineBytes<16>, storage) == 20);

struct LogOutput {
    u32 vtable;
    u32 vtable2;
    u32 filter;     // counted
    u32 formatter;  // counted
    u8 enabled;
    s32 count;
    InlineBytes<16> name;
};
static_assert(offsetof(LogOutput, filter) == 8 && offsetof(LogOutput, enabled) == 16);
static_assert(offsetof(LogOutput, count) == 20 && offsetof(LogOutput, name) == 24 && sizeof(LogOutput) == 60);

// The kinds' added word (callback mode mask, stream object, C stream handle).
struct LogOutputWord {
    LogOutput base;
    u32 word;
};
static_assert(sizeof(LogOutputWord) == 64);

constexpr u32 PLATFORM_FILE_SIZE = 168;
struct LogFileOutput {
    LogOutput base;
    u8 file[PLATFORM_FILE_SIZE];
    u8 opened;
};
static_assert(offsetof(LogFileOutput, opened) == 228 && sizeof(LogFileOutput) == 232);

struct MapNode {
    u32 right, left, parent;
    u8 colour;  // 0 red, 1 black
    u32 key;    // owned copy of the key text (after a 4-byte size header)
    s32 value;
};
static_assert(offsetof(MapNode, key) == 16 && sizeof(MapNode) == 24);

struct ThresholdMap {
    u32 compare;
    u32 anchor_right;   // rightmost node
    u32 anchor_left;    // leftmost node
    u32 anchor_parent;  // root
    u8 anchor_colour;
    u32 size;
    u32 node_alloc;
    u32 node_alloc_word;
};
static_assert(offsetof(ThresholdMap, size) == 20 && sizeof(ThresholdMap) == 32);

struct LogFilter {
    u32 vtable;
    u32 vtable2;
    u32 allocator;
    s32 count;
    InlineBytes<16> name;
    s32 default_threshold;
    ThresholdMap thresholds;
};
static_assert(offsetof(LogFilter, name) == 16 && offsetof(LogFilter, default_threshold) == 52);
static_assert(offsetof(LogFilter, thresholds) == 56 && sizeof(LogFilter) == 88);

// Where the name string of filters and formatters lies: their set-name slots work on it.
constexpr u32 COUNTED_NAME_OFFSET = 16;

constexpr u16 FORMAT_LABEL_PREFIX = 0x10;
constexpr u16 FORMAT_OWN_PREFIX = 0x20;

struct LogFormatter {
    u32 vtable;
    u32 vtable2;
    u32 allocator;
    s32 count;
    InlineBytes<512> name;
    u16 flags;
    s32 threshold;
    u32 word;
    alignas(8) u64 time_base;
    InlineBytes<2048> line;
};
static_assert(offsetof(LogFormatter, flags) == 548 && offsetof(LogFormatter, threshold) == 552);
static_assert(offsetof(LogFormatter, time_base) == 560 && offsetof(LogFormatter, line) == 568);
static_assert(sizeof(LogFormatter) == 2640);

struct LineFormatter {
    u32 vtable;
    u32 vtable2;
    u32 allocator;
    s32 count;
    InlineBytes<2048> name;
    InlineBytes<2048> line;
};
static_assert(offsetof(LineFormatter, line) == 2084 && sizeof(LineFormatter) == 4152);

struct TaggedLineFormatter {
    LineFormatter base;
    InlineBytes<2048> line2;
    u32 suffix;
};
static_assert(offsetof(TaggedLineFormatter, suffix) == 6220 && sizeof(TaggedLineFormatter) == 6224);

extern u32 vt_LogManager[], vt_LogManager2[], vt_LogManager3[];
extern u32 vt_LogOutput[], vt_LogOutput2[];
extern u32 vt_StdoutOutput[], vt_StdoutOutput2[];
extern u32 vt_CallbackOutput[], vt_CallbackOutput2[];
extern u32 vt_StreamOutput[], vt_StreamOutput2[];
extern u32 vt_HandleOutput[], vt_HandleOutput2[];
extern u32 vt_DebugTextOutput[], vt_DebugTextOutput2[];
extern u32 vt_FileOutput[], vt_FileOutput2[];
extern u32 vt_TaggedLineFormatter[], vt_TaggedLineFormatter2[];
extern u32 vt_DiagnosticReport[];
extern u32 vt_LogEvent[];

// ---- streams ----

struct BufferedStream {
    u32 vtable;
    u32 stream;   // SharedPtr: object
    u32 control;  // SharedPtr: control block
    u32 unused0;
    u32 buf_begin;
    u32 buf_end;
    u32 buf_cap_end;
    u32 unused1;
    s32 read_index;
    s32 fill;
    s32 buf_position;  // the underlying position of the first buffered byte, -1 unknown
};
static_assert(offsetof(BufferedStream, buf_begin) == 16 && offsetof(BufferedStream, read_index) == 32);
static_assert(sizeof(BufferedStream) == 44);

struct StreamReader {
    u32 vtable;
    u32 stream;
};

extern u32 vt_BufferedStream[];
extern u32 vt_StreamReader[];

// ---- number formatting ----

struct NumberFormat {
    u16 decimal_point;
    u16 group_separator;
    u32 group_size;
    u16 hour_separator;
    u16 minute_separator;
};
static_assert(offsetof(NumberFormat, group_size) == 4 && offsetof(NumberFormat, hour_separator) == 8);
static_assert(sizeof(NumberFormat) == 12);

struct Placeholder {
    s32 position;
    s32 length;
    WString format;
};
static_assert(sizeof(Placeholder) == 28);

// A parsed duration text, handed to the duration core.
struct DurationSpec {
    u8 padding;
    s32 largest_unit;  // 0 hours, 1 minutes, 2 seconds
    s32 decimals;
};

extern NumberFormat g_number_format;

// ---- helpers shared by the framework's units ----

// Empty byte string on its own inline storage of `size` bytes.
inline void inline_bytes_init(u32 s, u32 size) {
    InlineBytes<16>& b = ref<InlineBytes<16>>(s);
    b.begin = b.end = b.inline_addr = s + offsetof(InlineBytes<16>, storage);
    b.cap_end = b.begin + size;
    b.word = 0;
    ref<char>(b.begin) = 0;
}

// Filters and formatters take a name through the set-name slot of their table; that slot is the
// name string's assign, so it is called on their name string.
inline void counted_set_name(u32 obj, u32 slot, u32 name, u32 sp) {
    call_ind(ref<u32>(ref<u32>(obj) + 4 * slot), obj + COUNTED_NAME_OFFSET, name, 0, 0, sp);
}
