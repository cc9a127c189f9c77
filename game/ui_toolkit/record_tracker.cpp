// The record tracker: a process-wide static that keeps tagged records in a hash map, sorts them
// into four categories and writes reports of them into the diagnostic log (a category summary,
// tables of chosen columns, optionally grouped with a count and a total). It registers its report
// format and report actions as named bindings, and its lock serialises every registration.
//
// The lock lives as long as the tracker. Once the final report has run, the tracker is closed:
// the registry refuses further registrations (its other operations stay serialised).
#include "game/ui_toolkit/record_tracker.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/core/kernel_types.h"
#include "game/core/log_types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr float MAP_MAX_LOAD = 1.0f;
constexpr float MAP_GROWTH = 2.0f;
constexpr u32 SECOND_NODE_SIZE = 12;
constexpr u32 ALL_LOW_COLUMNS = 255;
// The log text routines receive the channel's address plus this offset (and do not use it).
constexpr u32 CHANNEL_STREAM_OFFSET = 196;
constexpr u32 INSERTION_PREFIX = 28;

// Categories by offset in the tracker: names, and the list order +120, +40, +80, +0.
const char kCategoryNames[4][12] = {"Textures", "Data", "Sounds", "Draws"};
// Keys of the category-name map with the category each names.
const char kCategoryKeys[4][12] = {"texture", "draw", "sound", "data"};
constexpr u32 kCategoryKeyTarget[4] = {0, 3, 2, 1};

// Names of the tracker's bindings.
const char16_t kFormatName[] = u"Tracker/Report as CSV";
const char16_t kSummaryName[] = u"Tracker/Summary";
const char16_t kSortKeysName[] = u"Tracker/Sort keys";
struct ReportAction {
    const char16_t* name;
    u32 flags;
    bool second_kind;  // built with the second member-function type
};
const ReportAction kReportActions[] = {
    {u"Tracker/By kind", 4, false},    {u"Tracker/By label", 16, false},
    {u"Tracker/By path", 64, false},   {u"Tracker/By path and line", 192, true},
    {u"Tracker/By amount", 32, false}, {u"Tracker/All columns", 255, true},
};
const char16_t kFinalChannelName[] = u"Tracker";

// The two literal sets of the reports, chosen by the report format byte: columns separated by
// tabs, or values separated by commas.
struct ReportLiterals {
    const char* summary_titles[5];
    const char* separator;
    const char* header_end;
    const char* line_end;
    const char* closing;
};
const ReportLiterals kLiterals[2] = {
    {{"category", "records", "bytes", "peak records", "peak bytes"}, "\t", "\n", "\n", "--\n"},
    {{"category", "records", "bytes", "peak_records", "peak_bytes"}, ",", "\n", "\n", "\n"},
};
// Column titles of the tables, in print order.
struct Column {
    u32 flag;
    const char* title;
};
const Column kColumns[] = {
    {TrackerColumn::Category, "category"}, {TrackerColumn::Kind, "kind"},
    {TrackerColumn::Key, "key"},           {TrackerColumn::Count, "count"},
    {TrackerColumn::Label, "label"},       {TrackerColumn::Amount, "amount"},
    {TrackerColumn::Path, "path"},         {TrackerColumn::Location, "line"},
    {TrackerColumn::CountLast, "count"},   {TrackerColumn::Total, "total"},
};

struct TrackerStatic {
    u32 guard;
    RecordTracker object;
    u32 address;  // what the accessor answers
};
TrackerStatic g_tracker;

u32 g_empty_buckets[2] = {0, 0xFFFFFFFFu};

struct NameMap {
    u32 word0;
    u32 buckets;
    u32 bucket_count;
    u32 count;
    HashPolicy policy;
    u32 allocator;
};
NameMap g_category_names = {0, gaddr(g_empty_buckets), 1, 0, {MAP_MAX_LOAD, MAP_GROWTH, 0}, 0};

TrackerReportTap g_tap = nullptr;

RecordTracker& tracker_at(u32 a) { return ref<RecordTracker>(a); }

void reset_map(TrackerMap& m) {
    m = {gaddr(g_empty_buckets), 1, 0, MAP_MAX_LOAD, MAP_GROWTH, 0, m.allocator};
}

// Frees every node of a map (nodes of `node_size` bytes, next link at `next_offset`) and its bucket
// array when it is its own.
void free_map(const TrackerMap& m, u32 node_size, u32 next_offset, u32 sp) {
    for (u32 b = 0; b < m.bucket_count; b++)
        for (u32 n = ref<u32>(m.buckets + 4 * b); n;) {
            const u32 next = ref<u32>(n + next_offset);
            f_00348234(0, n, node_size, 0, sp);
            n = next;
        }
    if (m.bucket_count > 1) f_00348234(0, m.buckets, 4 * m.bucket_count + 4, 0, sp);
}

// ---- report text ----

struct Writer {
    u32 stream;
    u8 format;
    u32 sp;
    const ReportLiterals& literals() const { return kLiterals[format ? 1 : 0]; }
    void text(const char* s) const {
        f_003247f8(stream, gaddr(s), format, 0, sp);
        if (g_tap) g_tap(s);
    }
    void text_at(u32 s) const {
        f_003247f8(stream, s, format, 0, sp);
        if (g_tap) g_tap(s ? ptr<const char>(s) : "(null)");
    }
    void number(const s32& value) const {
        f_00324720(stream, gaddr(&value), format, 0, sp);
        if (g_tap) g_tap(std::to_string(value).c_str());
    }
    void separator() const { text(literals().separator); }
};

Writer writer_for(u32 tracker, u32 channel, u32 sp) {
    return Writer{channel + CHANNEL_STREAM_OFFSET, tracker_at(tracker).report_format, sp};
}

// The last path component (the whole path when it has no "/").
u32 path_leaf(u32 path) {
    if (!path) return 0;
    const char* s = ptr<const char>(path);
    const char* slash = std::strrchr(s, '/');
    return slash ? gaddr(slash + 1) : path;
}

void write_field(const Writer& w, u32 flag, const TrackedRecord& r) {
    switch (flag) {
        case TrackerColumn::Category:
            w.text_at(r.category ? ref<TrackerCategory>(r.category).name : 0);
            break;
        case TrackerColumn::Kind:
            w.text_at(r.kind);
            break;
        case TrackerColumn::Key:
            w.number(reinterpret_cast<const s32&>(r.key));
            break;
        case TrackerColumn::Label:
            w.text_at(r.label);
            break;
        case TrackerColumn::Amount:
            w.number(r.amount);
            break;
        case TrackerColumn::Path:
            w.text_at(path_leaf(r.path));
            break;
        case TrackerColumn::Location:
            w.number(r.location);
            break;
        case TrackerColumn::Total:
            w.number(r.total);
            break;
        default:  // both count columns
            w.number(r.count);
            break;
    }
}

// ---- record vectors ----

struct RecordVector {
    u32 begin, end, cap_end, allocator;
    u32 size() const { return (end - begin) / sizeof(TrackedRecord); }
};

void free_records(RecordVector& v, u32 sp) {
    if (v.begin) f_00348290(gaddr(&v.allocator), v.begin, v.cap_end - v.begin, 0, sp);
    v = {};
}

// A copy of the records in a vector of exactly their size.
RecordVector exact_copy(const RecordVector& v, u32 sp) {
    RecordVector out{};
    const u32 bytes = v.end - v.begin;
    if (!bytes) return out;
    out.begin = lo32(f_0034825c(0, bytes, 0, 0, sp));
    if (!out.begin) return out;
    std::memcpy(ptr<void>(out.begin), ptr<void>(v.begin), bytes);
    out.end = out.cap_end = out.begin + bytes;
    return out;
}

void free_exact(RecordVector& v, u32 sp) {
    if (v.begin) f_00348234(0, v.begin, v.cap_end - v.begin, 0, sp);
    v = {};
}

// A bound member call of the tracker with one bound argument, kept on the heap.
CallbackHolder bound_call1(u32 function, u32 tracker, u32 argument, u32 sp) {
    CallbackHolder h{};
    const u32 record = lo32(f_0027e8e8(BOUND_CALL1_SIZE, 0, 0, 0, sp));
    if (!record) return h;
    ref<u32>(record) = function;
    ref<u32>(record + 4) = 0;
    ref<u32>(record + 8) = tracker;
    ref<u32>(record + 12) = argument;
    h.manager = gaddr(vt_CallbackBoundCall1);
    h.storage[0] = record;
    return h;
}

void register_action(const char16_t* name, const CallbackHolder& action, u32 sp) {
    WString n;
    wstring_from(n, name, sp);
    if (action.manager) f_003141a4(gaddr(&n), gaddr(&action), 0, 0, sp);
    wstring_free(n, sp);
}

// The channel the report actions write to: the predefined information channel.
u32 report_channel() { return g_log_channels[2]; }

void print_table(u32 tracker, u32 channel, const RecordVector& records, u32 flags, u32 sp) {
    RecordVector exact = exact_copy(records, sp);
    f_0030d074(tracker, channel, gaddr(&exact), flags, sp);
    free_exact(exact, sp);
}

}  // namespace

void tracker_set_report_tap(TrackerReportTap tap) { g_tap = tap; }

TrackerLock::TrackerLock(u32 sp) : tracker_(lo32(f_0030e778(0, 0, 0, 0, sp))), sp_(sp) {
    f_00373be0(tracker_ + offsetof(RecordTracker, lock), 0, 0, 0, sp_);
}
TrackerLock::~TrackerLock() { f_00373bd0(tracker_ + offsetof(RecordTracker, lock), 0, 0, 0, sp_); }

// ---- life cycle ----

// The tracker (created on first use).
GUEST_FN(f_0030e778) {
    if (!g_tracker.address) f_0030e1ac(0, 0, 0, 0, sp);
    return ret(g_tracker.address);
}

// Constructs the tracker once; every call stores its address.
GUEST_FN(f_0030e1ac) {
    if (!(g_tracker.guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g_tracker.guard), 0, 0, 0, sp))) {
        const u32 t = gaddr(&g_tracker.object);
        auto& tr = g_tracker.object;
        for (u32 i = 0; i < 4; i++) f_0037c4e4(gaddr(&tr.categories[i]), gaddr(kCategoryNames[i]), 0, 0, sp);
        reset_map(tr.records);
        reset_map(tr.second);
        tr.word160 = 1;
        tr.closed = 0;
        f_00373bf0(t + offsetof(RecordTracker, lock), 0, 0, 0, sp);
        tr.registered = 0;
        tr.report_format = 0;
        // Each of +0, +80, +40, +120 goes to the front: the list runs +120, +40, +80, +0.
        const u32 head = t + offsetof(RecordTracker, category_list);
        tr.category_list = {head, head};
        for (u32 i : {0u, 2u, 1u, 3u}) {
            const u32 c = gaddr(&tr.categories[i]);
            const u32 first = tr.category_list.next;
            ref<TrackerCategory>(c).next = first;
            ref<TrackerCategory>(c).prev = head;
            ref<ListLink>(first).prev = c;
            tr.category_list.next = c;
        }
        for (u32 i = 0; i < 4; i++) {
            const u32 key = gaddr(kCategoryKeys[i]);
            u32 entry[2] = {key, 0};
            u32 result[3] = {};
            f_00309c30(gaddr(result), gaddr(&g_category_names), gaddr(entry), 0, sp);
            if (result[0]) ref<u32>(result[0] + 4) = gaddr(&tr.categories[kCategoryKeyTarget[i]]);
        }
        imp___cxa_guard_release(gaddr(&g_tracker.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(t, guest_word_value(GuestWord(f_0030a508)), 0, 0, sp);
    }
    g_tracker.address = gaddr(&g_tracker.object);
    return ret(g_tracker.address);
}

// Destructor (tracker).
GUEST_FN(f_0030a508) {
    auto& t = tracker_at(r0);
    f_00373cb4(r0 + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    free_map(t.second, SECOND_NODE_SIZE, 8, sp);
    free_map(t.records, sizeof(TrackedRecordNode), offsetof(TrackedRecordNode, next), sp);
    for (u32 i : {3u, 2u, 1u, 0u}) f_0037c4c4(gaddr(&t.categories[i]), 0, 0, 0, sp);
    return ret(r0);
}

// Registers the tracker's bindings: the report format, the summary, six reports, the key sort.
GUEST_FN(f_0030c310) {
    const u32 t = r0;
    f_00373be0(t + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    const u32 channel = report_channel();
    WString name;
    wstring_from(name, kFormatName, sp);
    f_003144a8(gaddr(&name), t + offsetof(RecordTracker, report_format), 0, 0, sp);
    wstring_free(name, sp);

    CallbackHolder summary = bound_call1(guest_word_value(GuestWord(f_0030a0ac)), t, channel, sp);
    register_action(kSummaryName, summary, sp);
    callback_destroy(summary, sp);

    for (const ReportAction& a : kReportActions) {
        u32 record[5] = {};
        const u32 report = guest_word_value(GuestWord(f_0030df5c));
        CallbackHolder action{};
        const StackArgs args(sp, {channel, a.flags});
        if (a.second_kind) {
            f_003089d4(gaddr(record), report, 0, t, args.sp);
            f_003091bc(gaddr(&action), record[0], record[1], record[2],
                       StackArgs(sp, {record[3], record[4]}).sp);
        } else {
            f_003089b0(gaddr(record), report, 0, t, args.sp);
            f_003090dc(gaddr(&action), record[0], record[1], record[2],
                       StackArgs(sp, {record[3], record[4]}).sp);
        }
        register_action(a.name, action, sp);
        callback_destroy(action, sp);
    }

    CallbackHolder sort_keys = bound_call1(guest_word_value(GuestWord(f_0030c088)), t, channel, sp);
    register_action(kSortKeysName, sort_keys, sp);
    callback_destroy(sort_keys, sp);

    auto& tr = tracker_at(t);
    for (u32 c = tr.category_list.next; c != t + offsetof(RecordTracker, category_list);
         c = ref<TrackerCategory>(c).next)
        f_0037c49c(c, 0, 0, 0, sp);
    tr.registered = 1;
    f_00373bd0(t + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    return ret(0);
}

// Reset (tracker): the categories' blocks go, both maps are emptied.
GUEST_FN(f_00308ea0) {
    const u32 t = r0;
    auto& tr = tracker_at(t);
    f_00373be0(t + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    for (u32 c = tr.category_list.next; c != t + offsetof(RecordTracker, category_list);
         c = ref<TrackerCategory>(c).next)
        f_0037c4a0(c, 0, 0, 0, sp);
    const TrackerMap records = tr.records, second = tr.second;
    reset_map(tr.records);
    reset_map(tr.second);
    free_map(records, sizeof(TrackedRecordNode), offsetof(TrackedRecordNode, next), sp);
    free_map(second, SECOND_NODE_SIZE, 8, sp);
    f_00373bd0(t + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    return ret(0);
}

// Collect (result vector, tracker): a copy of every record, in bucket order.
GUEST_FN(f_0030b8bc) {
    auto& out = ref<RecordVector>(r0);
    out.begin = out.end = out.cap_end = 0;
    auto& tr = tracker_at(r1);
    f_00373be0(r1 + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    for (u32 b = 0; b < tr.records.bucket_count; b++)
        for (u32 n = ref<u32>(tr.records.buckets + 4 * b); n; n = ref<TrackedRecordNode>(n).next)
            f_0030b578(r0, out.end, n + offsetof(TrackedRecordNode, record), 0, sp);
    f_00373bd0(r1 + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    return ret(r0);
}

// ---- reports ----

// Category summary (tracker, channel): one line per category with its four counters.
GUEST_FN(f_0030a0ac) {
    auto& tr = tracker_at(r0);
    f_00373be0(r0 + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    const Writer w = writer_for(r0, r1, sp);
    const ReportLiterals& l = w.literals();
    for (const char* title : l.summary_titles) {
        w.text(title);
        w.separator();
    }
    w.text(l.header_end);
    for (u32 c = tr.category_list.next; c != r0 + offsetof(RecordTracker, category_list);
         c = ref<TrackerCategory>(c).next) {
        const auto& category = ref<TrackerCategory>(c);
        w.text_at(category.name);
        w.separator();
        for (const s32& counter : category.counters) {
            w.number(counter);
            w.separator();
        }
        w.text(l.line_end);
    }
    w.text(l.closing);
    f_00373bd0(r0 + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    return ret(0);
}

// Table (tracker, channel, records, flags): the selected columns of every record.
GUEST_FN(f_0030d074) {
    const Writer w = writer_for(r0, r1, sp);
    const ReportLiterals& l = w.literals();
    const u32 flags = r3 & 0xFFFF;
    for (const Column& c : kColumns)
        if (flags & c.flag) {
            w.text(c.title);
            w.separator();
        }
    w.text(l.header_end);
    const auto& v = ref<RecordVector>(r2);
    for (u32 e = v.begin; e < v.end; e += sizeof(TrackedRecord)) {
        for (const Column& c : kColumns)
            if (flags & c.flag) {
                write_field(w, c.flag, ref<TrackedRecord>(e));
                w.separator();
            }
        w.text(l.line_end);
    }
    w.text(l.closing);
    return ret(0);
}

// Sort and group (records, comparison holder): runs of records the comparison does not tell
// apart from their first become one record with the run's count and the sum of its amounts.
GUEST_FN(f_0030dd04) {
    auto& v = ref<RecordVector>(r0);
    f_0030d95c(v.begin, v.end, r1, 0, sp);
    if (v.begin == v.end) return ret(0);
    const auto& holder = ref<CallbackHolder>(r1);
    u32 kept = v.begin;  // the current run's representative
    s32 count = 1, total = ref<TrackedRecord>(kept).amount;
    auto close_run = [&]() {
        ref<TrackedRecord>(kept).count = count;
        ref<TrackedRecord>(kept).total = total;
    };
    for (u32 e = v.begin + sizeof(TrackedRecord); e < v.end; e += sizeof(TrackedRecord)) {
        if (!(lo32(callback_invoke(holder, kept, e, 0, sp)) & 0xFF)) {
            count++;
            total += ref<TrackedRecord>(e).amount;
            continue;
        }
        close_run();
        kept += sizeof(TrackedRecord);
        std::memmove(ptr<void>(kept), ptr<void>(e), offsetof(TrackedRecord, total));
        count = 1;
        total = ref<TrackedRecord>(kept).amount;
    }
    close_run();
    v.end = kept + sizeof(TrackedRecord);
    return ret(0);
}

// Flagged report (tracker, channel, flags).
GUEST_FN(f_0030df5c) {
    RecordVector records{};
    f_0030b8bc(gaddr(&records), r0, 0, 0, sp);
    const u32 flags = r2;
    const u32 m = flags & ~(TrackerColumn::Total | TrackerColumn::CountLast);
    if (m == ALL_LOW_COLUMNS) {
        f_00309890(records.begin, records.end, TrackerColumn::Amount, 0, sp);
        print_table(r0, r1, records, m, sp);
    } else {
        CallbackHolder compare = plain_callback(gaddr(vt_RecordFlagsComparison), m);
        f_0030dd04(gaddr(&records), gaddr(&compare), 0, 0, sp);
        callback_destroy(compare, sp);
        if (flags & TrackerColumn::Amount) {
            f_00309890(records.begin, records.end, TrackerColumn::Amount, 0, sp);
            print_table(r0, r1, records, m | TrackerColumn::CountLast, sp);
        } else {
            f_00309890(records.begin, records.end, TrackerColumn::Total, 0, sp);
            print_table(r0, r1, records, flags | TrackerColumn::Total | TrackerColumn::CountLast, sp);
        }
    }
    free_records(records, sp);
    return ret(0);
}

// Sort of the first category's keys as UTF-16 texts (tracker, channel); nothing is written.
GUEST_FN(f_0030c088) {
    auto& tr = tracker_at(r0);
    f_00373be0(r0 + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    const u32 first_category = r0 + 3 * sizeof(TrackerCategory);
    ObjectVector keys{};
    f_0030a640(gaddr(&keys), u32(std::max(0, tr.categories[3].counters[0])), 0, 0, sp);
    for (u32 b = 0; b < tr.records.bucket_count; b++)
        for (u32 n = ref<u32>(tr.records.buckets + 4 * b); n; n = ref<TrackedRecordNode>(n).next) {
            const auto& record = ref<TrackedRecordNode>(n).record;
            if (record.category == first_category)
                f_0030b9b4(gaddr(&keys), keys.end, n + offsetof(TrackedRecordNode, record), 0, sp);
        }
    const u32 n = (keys.end - keys.begin) / 4;
    if (n > 1) {
        u32 budget = 0;
        for (u32 k = n; k > 1; k >>= 1) budget++;
        f_0030bae4(keys.begin, keys.end, 2 * budget, 0, sp);
        if (n > INSERTION_PREFIX) {
            f_00309af4(keys.begin, keys.begin + 4 * INSERTION_PREFIX, 0, 0, sp);
            tracker_insert_texts_unguarded(keys.begin + 4 * INSERTION_PREFIX, keys.end);
        } else {
            f_00309af4(keys.begin, keys.end, 0, 0, sp);
        }
    }
    if (keys.begin) f_0027e660(keys.begin, 0, 0, 0, sp);
    f_00373bd0(r0 + offsetof(RecordTracker, lock), 0, 0, 0, sp);
    return ret(0);
}

// The final report: summary and full table into a channel of its own; then the tracker closes.
GUEST_FN(f_0030e7a4) {
    alignas(8) LogChannel channel;
    WString name;
    wstring_from(name, kFinalChannelName, sp);
    f_00324424(gaddr(&channel), gaddr(&name), lo32(f_003237a8(0, 0, 0, 0, sp)), 1, StackArgs(sp, {0}).sp);
    wstring_free(name, sp);
    const u32 t = lo32(f_0030e778(0, 0, 0, 0, sp));
    f_0030a0ac(t, gaddr(&channel), 0, 0, sp);
    RecordVector records{};
    f_0030b8bc(gaddr(&records), t, 0, 0, sp);
    f_00309890(records.begin, records.end, TrackerColumn::Amount, 0, sp);
    print_table(t, gaddr(&channel), records, ALL_LOW_COLUMNS, sp);
    free_records(records, sp);
    {
        TrackerLock lock(sp);
        tracker_at(t).closed = 1;
    }
    f_00323c04(gaddr(&channel), 0, 0, 0, sp);
    return ret(0);
}
