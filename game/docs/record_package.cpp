// The record package: a chunk file of six named chunks (header, strings, classes, layouts,
// instances, roots) validated by its hashes and loaded into a package of classes, field layouts
// and instances over one block of field bytes, held by shared references.
//
// A package file is outside input: every count, length, name index and instance range is
// checked against the bytes present before it is used, and a malformed package fails the load
// (an empty reference) instead of reading past a chunk, the string table or the data block.
#include <cstring>

#include "game/core/log_types.h"
#include "game/docs/record_types.h"
#include "game/docs/types.h"
#include "guest_data.h"
#include "protos.h"

// Names and literals of the package format (the writer of stand-in packages uses the same).
constexpr char16_t kChunkHeader[] = u"RPHD";
constexpr char16_t kChunkStrings[] = u"RSTR";
constexpr char16_t kChunkClasses[] = u"RCLS";
constexpr char16_t kChunkLayouts[] = u"RLAY";
constexpr char16_t kChunkInstances[] = u"RINS";
constexpr char16_t kChunkRoots[] = u"RROT";
constexpr u32 RECORD_MAGIC = 0x4B505243u;  // "CRPK"

namespace {

constexpr char16_t kDefaultClassName[] = u"Record";
constexpr char16_t kDataLogName[] = u"RecordData";
constexpr char16_t kFormatLogName[] = u"RecordFormat";
constexpr char16_t kTraceLogName[] = u"RecordTrace";
constexpr char kChannelAllocatorName[] = "RecordChannel";
constexpr u32 CHANNEL_SIZE = 204;
constexpr u32 ALLOC_SLOT_PLAIN = 2, ALLOC_SLOT_ALIGNED = 3, ALLOC_SLOT_FREE = 4;
constexpr u32 STREAM_SIZE = 2, STREAM_READ = 3, STREAM_TELL = 4, STREAM_SEEK = 5;
constexpr u32 SEEK_START = 0, SEEK_CURRENT = 1;
constexpr u32 DESCRIPTOR_CHECK = 5, DESCRIPTOR_NAME = 6;
constexpr u32 NATIVE_RESOLVE = 3;
constexpr u32 REGISTRY_CLASSES = 40;  // the registry's map from native class id to descriptor
constexpr u32 VERSION_MAJOR = 1, VERSION_MINOR = 0;
constexpr u32 HEADER_CLASS_WORDS = 4;  // id, name, fixed size, field count (check word optional)
constexpr u32 FIELD_WORDS = 4;
constexpr u32 LAYOUT_WORDS = 3;
constexpr u32 INSTANCE_WORDS = 4;
constexpr u32 ROOT_WORDS = 2;
constexpr u32 BLOCK_OWNING = 20;
constexpr u8 BLOCK_DISPOSES = 0x80;
constexpr u32 kResolveLiteral = 0;  // passed to a native object's resolve operation

u32 g_data_log = 0, g_format_log = 0, g_trace_log = 0;
u16 g_empty_name_units[1] = {0};
WString g_empty_name{};
u32 g_empty_name_guard = 0;

// ---- log channels ----

template <u32 N>
u32 channel(u32& slot, const char16_t (&name)[N], u32 enabled, u32 sp) {
    if (slot) return slot;
    WString text{};
    f_00348210(gaddr(&text.alloc), gaddr(kChannelAllocatorName), 0, 0, sp);
    f_0003dbb0(gaddr(&text), gaddr(name), gaddr(name) + 2 * (N - 1), 0, sp);
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    const u32 block =
        lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, CHANNEL_SIZE, 0, 0, StackArgs(sp, {4, 0}).sp));
    if (block) slot = lo32(f_00324424(block, gaddr(&text), 0, enabled, StackArgs(sp, {0}).sp));
    f_00048dc4(gaddr(&text), 0, 0, 0, sp);
    return slot;
}

void data_log(u32 sp) { f_0033f86c(0, 0, 0, 0, sp); }
void format_log(u32 sp) { f_0033f938(0, 0, 0, 0, sp); }
void trace_log(u32 sp) { f_0033fa44(0, 0, 0, 0, sp); }

// ---- strings ----

template <u32 N>
void literal(WString& s, const char16_t (&text)[N], u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text) + 2 * (N - 1), 0, sp);
}
void drop_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

RecordPackage& pkg(u32 p) { return ref<RecordPackage>(p); }

u32 string_count(const RecordPackage& p) { return (p.strings.end - p.strings.begin) / sizeof(RecVector); }

// The UTF-16 name of a string table entry into an unconstructed WString; false for an index
// outside the table.
bool table_name(u32 package, u32 index, WString& out, u32 sp) {
    const auto& p = pkg(package);
    if (index >= string_count(p)) return false;
    f_00348210(gaddr(&out.alloc), 0, 0, 0, sp);
    f_0034da5c(gaddr(&out), ref<RecVector>(p.strings.begin + index * sizeof(RecVector)).begin, 0, 0, sp);
    return true;
}

// ---- chunks and streams ----

// A chunk of the root by name, held in `out` (an empty reference when absent).
template <u32 N>
void find_chunk(SharedPtr& out, u32 root_ref, const char16_t (&name)[N], u32 sp) {
    WString key{};
    literal(key, name, sp);
    out = {0, 0};
    const u32 root = ref<SharedPtr>(root_ref).obj;
    if (root) f_0034c2f0(gaddr(&out), root, gaddr(&key), 0, sp);
    drop_string(key, sp);
}

// A chunk's payload as a memory stream.
void open_chunk(SharedPtr& stream, const SharedPtr& chunk, u32 sp) {
    stream = {0, 0};
    if (chunk.obj) f_0034baec(gaddr(&stream), chunk.obj, 0, 0, sp);
}

// Reads through a chunk's stream with the bytes that remain known, so that no count read from
// the file can make the loader read or allocate more than the chunk holds.
// Its first two words are the loaders' stream adapter {table, stream}.
struct ChunkReader {
    u32 vtable;
    u32 stream;
    bool ok = true;

    u32 size(u32 sp) const { return lo32(vcall(stream, STREAM_SIZE, 0, 0, 0, sp)); }
    u32 tell(u32 sp) const { return lo32(vcall(stream, STREAM_TELL, 0, 0, 0, sp)); }
    u32 left(u32 sp) const {
        const u32 s = size(sp), t = tell(sp);
        return s == 0xFFFFFFFFu || t == 0xFFFFFFFFu || t > s ? 0 : s - t;
    }
    u32 word(u32 sp) {
        u32 v = 0;
        if (ok && !(lo32(f_0033d490(stream, gaddr(&v), 0, 0, sp)) & 0xFF)) ok = false;
        return ok ? v : 0;
    }
    u8 byte(u32 sp) {
        u8 v = 0;
        if (ok && lo32(vcall(stream, STREAM_READ, gaddr(&v), 1, 0, sp)) != 1) ok = false;
        return ok ? v : 0;
    }
    bool bytes(u32 dst, u32 n, u32 sp) {
        if (ok && n && lo32(vcall(stream, STREAM_READ, dst, n, 0, sp)) != n) ok = false;
        return ok;
    }
    // A count of records of at least `record` bytes each: refused when the chunk cannot hold them.
    u32 count(u32 record, u32 sp) {
        const u32 n = word(sp);
        if (ok && u64(n) * record > left(sp)) ok = false;
        return ok ? n : 0;
    }
};

// ---- records ----

u32 push_pointer(RecVector& v, u32 value, u32 sp) {
    f_0033ebdc(gaddr(&v), v.end, gaddr(&value), 0, sp);
    return value;
}

u32 class_by_index(u32 package, u32 index, u32 sp) { return lo32(f_0033dabc(package, index, 0, 0, sp)); }

void destroy_class(u32 c, u32 sp) {
    auto& rc = ref<RecordClass>(c);
    if (rc.fields.begin) f_0027e660(rc.fields.begin, 0, 0, 0, sp);
    f_0033d95c(c + offsetof(RecordClass, index), 0, 0, 0, sp);
    drop_string(rc.name, sp);
    record_free(c, sizeof(RecordClass), sp);
}

void destroy_layout(u32 l, u32 sp) {
    f_0033d8ac(l, 0, 0, 0, sp);
    record_free(l, sizeof(RecordLayout), sp);
}

// Reads one class field or layout field {name index, kind, type, offset} and its name.
bool read_field(ChunkReader& in, u32 package, WString& name, RecordClassField& f, u32 sp) {
    const u32 name_index = in.word(sp);
    f.kind = in.word(sp);
    f.type = in.word(sp);
    f.offset = in.word(sp);
    if (!in.ok) return false;
    if (!table_name(package, name_index, name, sp)) {
        in.ok = false;
        return false;
    }
    return true;
}

// Sets the value of `name` in a name-to-index or name-to-class map, inserting it when absent.
void set_word(u32 map, u32 insert_fn, const WString& name, u32 value, u32 sp) {
    struct {
        WString key;
        u32 value;
    } pair{name, 0};
    RecInserted at{};
    if (insert_fn == 0)
        f_0033fec4(gaddr(&at), map, gaddr(&pair), 0, sp);
    else
        f_00340074(gaddr(&at), map, gaddr(&pair), 0, sp);
    if (at.node) ref<RecWordNode>(at.node).value = value;
}

void set_field(u32 map, const WString& name, const RecordFieldInfo& info, u32 sp) {
    struct {
        WString key;
        RecordFieldInfo value;
    } pair{name, {}};
    RecInserted at{};
    f_0033fb10(gaddr(&at), map, gaddr(&pair), 0, sp);
    if (at.node) ref<RecFieldNode>(at.node).value = info;
}

// Hashes a content chunk's payload (the hash takes the address of the reference to the chunk).
u32 chunk_hash(const SharedPtr& chunk, u32 sp) { return lo32(f_0033d6cc(gaddr(&chunk), 0, 0, 0, sp)); }

}  // namespace

// The stream adapter's table, and the base tables a torn-down instance's stream and adapter get.
GUEST_TABLE(vt_RecStreamBase, f_0033d4bc, f_0033d4c4);
// The order pending instances are resolved in.
GUEST_TABLE(vt_RecInstanceOrder, f_0033d42c);

// ==== log channels ====

GUEST_FN(f_0033f86c) { return ret(channel(g_data_log, kDataLogName, 1, sp)); }
GUEST_FN(f_0033f938) { return ret(channel(g_format_log, kFormatLogName, 1, sp)); }
GUEST_FN(f_0033fa44) { return ret(channel(g_trace_log, kTraceLogName, 0, sp)); }

// ==== validation ====

// Validate (root reference, same): six chunks present, magic, version 1.0, five payload hashes.
GUEST_FN(f_00340abc) {
    trace_log(sp);
    SharedPtr chunks[6];
    find_chunk(chunks[0], r1, kChunkHeader, sp);
    find_chunk(chunks[1], r1, kChunkStrings, sp);
    find_chunk(chunks[2], r1, kChunkClasses, sp);
    find_chunk(chunks[3], r1, kChunkLayouts, sp);
    find_chunk(chunks[4], r1, kChunkInstances, sp);
    find_chunk(chunks[5], r1, kChunkRoots, sp);
    bool valid = true;
    for (auto& c : chunks) valid = valid && c.obj != 0;
    SharedPtr header{0, 0};
    if (!valid) {
        format_log(sp);
    } else {
        open_chunk(header, chunks[0], sp);
        ChunkReader in{gaddr(vt_StreamReader), header.obj};
        if (!in.stream) in.ok = false;
        const u32 magic = in.word(sp);
        u16 version[2] = {0xFFFF, 0xFFFF};
        if (!in.ok || magic != RECORD_MAGIC) {
            format_log(sp);
            valid = false;
        } else if (!in.bytes(gaddr(version), 4, sp) || version[0] != VERSION_MAJOR ||
                   version[1] != VERSION_MINOR) {
            format_log(sp);
            valid = false;
        } else {
            u32 stored[5];
            for (u32& h : stored) h = in.word(sp);
            // roots, strings, layouts, instances, classes
            const u32 order[5] = {5, 1, 3, 4, 2};
            for (u32 i = 0; valid && i < 5; i++) {
                if (!in.ok || chunk_hash(chunks[order[i]], sp) != stored[i]) {
                    data_log(sp);
                    valid = false;
                }
            }
            if (valid) trace_log(sp);
        }
    }
    shared_release(header, sp);
    for (auto& c : chunks) shared_release(c, sp);
    return ret(valid ? 1 : 0);
}

// ==== loading ====

// Strings (package, strings chunk reference): entry 0 empty, then the chunk's strings.
GUEST_FN(f_0033f5dc) {
    auto& p = pkg(r0);
    RecVector entry{0, 0, 0, 0};
    const u8 zero = 0;
    auto append = [&](u32 text, u32 n) {
        f_0033f444(gaddr(&p.strings), p.strings.end, gaddr(&entry), 0, sp);
        auto& e = ref<RecVector>(p.strings.end - sizeof(RecVector));
        e.begin = lo32(f_0033e85c(0, n + 1, 1, 0, sp));
        e.end = e.cap = e.begin + n + 1;
        if (n) std::memcpy(ptr<void>(e.begin), ptr<void>(text), n);
        ref<u8>(e.begin + n) = 0;
    };
    append(gaddr(&zero), 0);
    SharedPtr stream{0, 0};
    open_chunk(stream, ref<SharedPtr>(r1), sp);
    bool ok = true;
    if (stream.obj) {
        ChunkReader in{gaddr(vt_StreamReader), stream.obj};
        const u32 n = in.count(4, sp);
        for (u32 i = 0; in.ok && i < n; i++) {
            const u32 length = in.word(sp);
            if (!in.ok || length > in.left(sp)) {
                in.ok = false;
                break;
            }
            f_0033f444(gaddr(&p.strings), p.strings.end, gaddr(&entry), 0, sp);
            auto& e = ref<RecVector>(p.strings.end - sizeof(RecVector));
            e.begin = lo32(f_0033e85c(0, length + 1, 1, 0, sp));
            e.end = e.cap = e.begin + length + 1;
            in.bytes(e.begin, length, sp);
            ref<u8>(e.begin + length) = 0;
        }
        ok = in.ok;
    }
    shared_release(stream, sp);
    if (!ok) format_log(sp);
    return ret(ok ? 1 : 0);
}

// One class (class to construct, package, stream adapter).
GUEST_FN(f_00341794) {
    auto& c = ref<RecordClass>(r0);
    std::memset(&c, 0, sizeof(c));
    f_00348210(gaddr(&c.name.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&c.name), 0, 0, 0, sp);
    record_map_init(c.index);
    ChunkReader& in = ref<ChunkReader>(r2);
    const u32 id = in.word(sp);
    if (id) {
        u32 node = 0;
        const u32 registry = lo32(f_0033d728(0, 0, 0, 0, sp));
        f_0033d668(gaddr(&node), registry + REGISTRY_CLASSES, gaddr(&id), 0, sp);
        c.descriptor = node && node != registry + REGISTRY_CLASSES + 4 ? ref<RecTreeNode>(node).value : 0;
        const u32 check = in.word(sp);
        if (in.ok && c.descriptor && lo32(vcall(c.descriptor, DESCRIPTOR_CHECK, 0, 0, 0, sp)) != check) {
            WString copy{};
            const auto& name = ref<WString>(lo32(vcall(c.descriptor, DESCRIPTOR_NAME, 0, 0, 0, sp)));
            copy.alloc[0] = name.alloc[0];
            copy.alloc[1] = name.alloc[1];
            f_0003dbb0(gaddr(&copy), name.begin, name.end, 0, sp);
            format_log(sp);
            drop_string(copy, sp);
        }
    }
    const u32 name_index = in.word(sp);
    if (!in.ok) return ret(r0);
    WString name{};
    if (name_index == 0) {
        literal(name, kDefaultClassName, sp);
    } else if (!table_name(r1, name_index, name, sp)) {
        in.ok = false;
        return ret(r0);
    }
    drop_string(c.name, sp);
    c.name = name;
    c.fixed_size = in.word(sp);
    c.field_count = in.count(FIELD_WORDS * 4, sp);
    trace_log(sp);
    for (u32 i = 0; in.ok && i < c.field_count; i++) {
        WString field_name{};
        RecordClassField f{};
        if (!read_field(in, r1, field_name, f, sp)) break;
        const u32 index = (c.fields.end - c.fields.begin) / sizeof(RecordClassField);
        set_word(r0 + offsetof(RecordClass, index), 0, field_name, index, sp);
        f_0033f00c(gaddr(&c.fields), c.fields.end, gaddr(&f), 0, sp);
        drop_string(field_name, sp);
        trace_log(sp);
    }
    return ret(r0);
}

// Classes (package): read the classes chunk the package holds, then let it go.
GUEST_FN(f_00341da8) {
    auto& p = pkg(r0);
    SharedPtr stream{0, 0};
    open_chunk(stream, p.classes_chunk, sp);
    ChunkReader in{gaddr(vt_StreamReader), stream.obj};
    if (!in.stream) in.ok = false;
    const u32 count = in.word(sp);
    trace_log(sp);
    if (in.ok && !(count & 0x80000000u) && u64(count) * HEADER_CLASS_WORDS * 4 > in.left(sp)) in.ok = false;
    for (u32 i = 0; in.ok && !(count & 0x80000000u) && i < count; i++) {
        const u32 c = record_allocate(sizeof(RecordClass), sp);
        f_00341794(c, r0, gaddr(&in), 0, sp);
        push_pointer(p.classes, c, sp);
        if (!in.ok) break;
        const auto& name = ref<WString>(record_class_name(c, sp));
        set_word(r0 + offsetof(RecordPackage, class_names), 0, name, c, sp);
    }
    f_0033f370(r0 + offsetof(RecordPackage, classes_chunk), 0, 0, 0, sp);
    shared_release(stream, sp);
    if (!in.ok) format_log(sp);
    return ret(in.ok ? 1 : 0);
}

// One layout (layout to construct, package, stream adapter).
GUEST_FN(f_00341194) {
    auto& l = ref<RecordLayout>(r0);
    std::memset(&l, 0, sizeof(l));
    record_map_init(l.fields);
    ChunkReader& in = ref<ChunkReader>(r2);
    l.class_index = in.word(sp);
    const u32 c = in.ok ? class_by_index(r1, l.class_index, sp) : 0;
    l.fixed_size = in.word(sp);
    l.record_class = c;
    const u32 own = in.count(FIELD_WORDS * 4, sp);
    for (u32 i = 0; in.ok && i < own; i++) {
        WString name{};
        RecordClassField f{};
        if (!read_field(in, r1, name, f, sp)) break;
        set_field(r0, name, {f.offset, f.kind, f.type, FIELD_OWN}, sp);
        drop_string(name, sp);
    }
    if (!in.ok || !c) return ret(r0);
    const auto& rc = ref<RecordClass>(c);
    const u32 n = (rc.fields.end - rc.fields.begin) / sizeof(RecordClassField);
    for (u32 i = 0; in.ok && i < n; i++) {
        const u8 flags = in.byte(sp);
        if (!in.ok || flags == 0) continue;
        const auto& entry = ref<RecordClassField>(rc.fields.begin + i * sizeof(RecordClassField));
        RecordFieldInfo value{entry.offset, entry.kind, entry.type, flags};
        if (flags & 1) {
            value.flags = FIELD_ABSENT;
        } else {
            if (flags & 2) value.offset = in.word(sp);
            if (flags & 4) {
                value.kind = in.word(sp);
                value.type = in.word(sp);
            }
        }
        if (!in.ok) break;
        const auto& name = ref<WString>(lo32(f_00340224(c, i, 0, 0, sp)));
        set_field(r0, name, value, sp);
    }
    return ret(r0);
}

// Layouts (package, layouts chunk reference).
GUEST_FN(f_00341658) {
    auto& p = pkg(r0);
    SharedPtr stream{0, 0};
    open_chunk(stream, ref<SharedPtr>(r1), sp);
    bool ok = true;
    if (stream.obj) {
        ChunkReader in{gaddr(vt_StreamReader), stream.obj};
        const u32 count = in.count(LAYOUT_WORDS * 4, sp);
        for (u32 i = 0; in.ok && i < count; i++) {
            const u32 l = record_allocate(sizeof(RecordLayout), sp);
            f_00341194(l, r0, gaddr(&in), 0, sp);
            push_pointer(p.layouts, l, sp);
        }
        ok = in.ok;
    }
    shared_release(stream, sp);
    if (!ok) format_log(sp);
    return ret(ok ? 1 : 0);
}

// Layout by 1-based index (package, index): 0 for index 0 or past the layouts.
GUEST_FN(f_0033fa04) {
    const auto& p = pkg(r0);
    if (r1 == 0) return ret(0);
    const u32 n = (p.layouts.end - p.layouts.begin) / 4;
    if (r1 > n) {
        format_log(sp);
        return ret(0);
    }
    return ret(ref<u32>(p.layouts.begin + 4 * (r1 - 1)));
}

// Instance constructor (instance, package, class index, data offset; stack: data size, layout).
GUEST_FN(f_0033e688) {
    auto& x = ref<RecordInstance>(r0);
    std::memset(&x, 0, sizeof(x));
    const auto& p = pkg(r1);
    x.data_offset = r3;
    x.data_size = stack_arg(sp, 0);
    x.class_index = r2;
    x.package = r1;
    x.record_class = class_by_index(r1, r2, sp);
    x.layout = stack_arg(sp, 1);
    f_003529ac(r0 + offsetof(RecordInstance, stream), p.data + x.data_offset, x.data_size, 0, sp);
    x.adapter = {gaddr(vt_StreamReader), r0 + offsetof(RecordInstance, stream)};
    record_tree_init(x.set);
    x.priority = 0;
    f_0033e600(r0 + offsetof(RecordInstance, native), 0, 0, 0, sp);
    x.resolved = 0;
    return ret(r0);
}

// Instances (package): the data block in one read, then one instance per header.
GUEST_FN(f_00342de0) {
    auto& p = pkg(r0);
    SharedPtr stream{0, 0};
    open_chunk(stream, p.instances_chunk, sp);
    ChunkReader in{gaddr(vt_StreamReader), stream.obj};
    bool ok = in.stream != 0;
    const u32 size = ok ? in.size(sp) : 0xFFFFFFFFu;
    const u32 at = ok ? in.tell(sp) : 0xFFFFFFFFu;
    if (size == 0xFFFFFFFFu || at == 0xFFFFFFFFu) {
        format_log(sp);
        ok = false;
    }
    const u32 n = ok ? in.word(sp) : 0;
    trace_log(sp);
    // The headers and the count must lie inside the chunk: S - 16 N - 4 is the data block.
    if (ok && (!in.ok || size < 4 || u64(n) * INSTANCE_WORDS * 4 > size - 4)) {
        format_log(sp);
        ok = false;
    }
    const u32 block_length = ok ? size - 4 - n * INSTANCE_WORDS * 4 : 0;
    if (ok) {
        vcall(in.stream, STREAM_SEEK, n * INSTANCE_WORDS * 4, SEEK_CURRENT, 0, sp);
        const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
        const u32 block = lo32(vcall(allocator, ALLOC_SLOT_PLAIN, block_length + 4, 0, 0, sp));
        if (!block) {
            ok = false;
        } else {
            store32(block, block_length);
            p.data = block + 4;
            ok = in.bytes(p.data, block_length, sp);
        }
    }
    if (ok) {
        vcall(in.stream, STREAM_SEEK, 4, SEEK_START, 0, sp);
        for (u32 i = 0; ok && i < n; i++) {
            const u32 class_index = in.word(sp);
            const u32 offset = in.word(sp);
            const u32 data_size = in.word(sp);
            const u32 layout_index = in.word(sp);
            trace_log(sp);
            // An instance's bytes must lie inside the data block.
            if (!in.ok || u64(offset) + data_size > block_length) {
                format_log(sp);
                ok = false;
                break;
            }
            const u32 layout = lo32(f_0033fa04(r0, layout_index, 0, 0, sp));
            const u32 x = record_allocate(sizeof(RecordInstance), sp);
            f_0033e688(x, r0, class_index, offset, StackArgs(sp, {data_size, layout}).sp);
            push_pointer(p.instances, x, sp);
        }
    }
    f_0033f370(r0 + offsetof(RecordPackage, instances_chunk), 0, 0, 0, sp);
    shared_release(stream, sp);
    return ret(ok ? 1 : 0);
}

// Roots (package, roots chunk reference): name to instance index, the later entry winning.
GUEST_FN(f_0034035c) {
    SharedPtr stream{0, 0};
    open_chunk(stream, ref<SharedPtr>(r1), sp);
    ChunkReader in{gaddr(vt_StreamReader), stream.obj};
    if (!in.stream) in.ok = false;
    const u32 count = in.count(ROOT_WORDS * 4, sp);
    for (u32 i = 0; in.ok && i < count; i++) {
        const u32 name_index = in.word(sp);
        const u32 instance = in.word(sp);
        WString name{};
        if (!in.ok || !table_name(r0, name_index, name, sp)) {
            in.ok = false;
            break;
        }
        set_word(r0 + offsetof(RecordPackage, roots), 1, name, instance, sp);
        drop_string(name, sp);
    }
    shared_release(stream, sp);
    if (!in.ok) format_log(sp);
    return ret(in.ok ? 1 : 0);
}

// Load (package, root reference): every content chunk in order, stopping at the first failure.
GUEST_FN(f_00343084) {
    auto& p = pkg(r0);
    SharedPtr chunk{0, 0};
    find_chunk(chunk, r1, kChunkClasses, sp);
    shared_release(p.classes_chunk, sp);
    p.classes_chunk = chunk;
    find_chunk(chunk, r1, kChunkInstances, sp);
    shared_release(p.instances_chunk, sp);
    p.instances_chunk = chunk;

    find_chunk(chunk, r1, kChunkStrings, sp);
    bool ok = lo32(f_0033f5dc(r0, gaddr(&chunk), 0, 0, sp)) & 0xFF;
    shared_release(chunk, sp);
    ok = ok && (lo32(f_00341da8(r0, 0, 0, 0, sp)) & 0xFF);
    if (ok) {
        find_chunk(chunk, r1, kChunkLayouts, sp);
        ok = lo32(f_00341658(r0, gaddr(&chunk), 0, 0, sp)) & 0xFF;
        shared_release(chunk, sp);
    }
    ok = ok && (lo32(f_00342de0(r0, 0, 0, 0, sp)) & 0xFF);
    if (ok) {
        find_chunk(chunk, r1, kChunkRoots, sp);
        ok = lo32(f_0034035c(r0, gaddr(&chunk), 0, 0, sp)) & 0xFF;
        shared_release(chunk, sp);
    }
    return ret(ok ? 1 : 0);
}

// Create (result reference, root reference): a loaded package, or an empty reference.
GUEST_FN(f_00343394) {
    if (!(lo32(f_00340abc(r1, r1, 0, 0, sp)) & 0xFF)) {
        f_0033e74c(r0, 0, 0, 0, sp);
        return ret(r0);
    }
    const u32 package = record_allocate(sizeof(RecordPackage), sp);
    auto& p = pkg(package);
    std::memset(&p, 0, sizeof(p));
    p.state = 0;
    f_0033e7d4(package + offsetof(RecordPackage, classes_chunk), 0, 0, 0, sp);
    f_0033e7d4(package + offsetof(RecordPackage, instances_chunk), 0, 0, 0, sp);
    record_map_init(p.class_names);
    record_map_init(p.roots);
    record_tree_init(p.pending);
    record_tree_init(p.natives);
    p.self = {0, 0};
    p.state = 1;
    if (!(lo32(f_00343084(package, r1, 0, 0, sp)) & 0xFF)) {
        format_log(sp);
        RecOwningBlock holder{{0, 0, 0, 0, 0, 0}, package};
        f_00342db0(gaddr(&holder), 0, 0, 0, sp);
        f_0033e74c(r0, 0, 0, 0, sp);
        return ret(r0);
    }
    const u32 block = lo32(f_0027e7c4(BLOCK_OWNING, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    ref<RecOwningBlock>(block) = {{gaddr(vt_RecPackageBlock), 1, 2, BLOCK_OWNING, BLOCK_DISPOSES, 0},
                                  package};
    p.self = {package, block};
    ref<SharedPtr>(r0) = {package, block};
    return ret(r0);
}

// ==== names, pending instances, teardown ====

// Name of a class field by index (class, index): the first map node with that index, else a
// shared empty name.
GUEST_FN(f_00340224) {
    const auto& map = ref<RecordClass>(r0).index;
    for (u32 i = 0; i < map.bucket_count; i++)
        for (u32 n = ref<u32>(map.buckets + 4 * i); n; n = ref<RecWordNode>(n).next)
            if (ref<RecWordNode>(n).value == r1) return ret(n);
    data_log(sp);
    if (!(g_empty_name_guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g_empty_name_guard), 0, 0, 0, sp))) {
        literal(g_empty_name, u"", sp);
        imp___cxa_guard_release(gaddr(&g_empty_name_guard), 0, 0, 0, sp);
    }
    (void)g_empty_name_units;
    return ret(gaddr(&g_empty_name));
}

// Resolve pending instances (package): highest priority first, each once.
GUEST_FN(f_00342034) {
    auto& p = pkg(r0);
    if (p.resolving) return ret(r0);
    p.resolving = 1;
    RecVector collected{0, 0, 0, 0};
    const u32 header = r0 + offsetof(RecordPackage, pending) + offsetof(RecTree, header);
    for (u32 n = p.pending.header.left; n && n != header; n = lo32(f_002933ec(n, 0, 0, 0, sp))) {
        const u32 x = ref<RecTreeNode>(n).value;
        if (x && !ref<RecordInstance>(x).resolved)
            f_0033ee14(gaddr(&collected), collected.end, gaddr(&x), 0, sp);
    }
    const u32 count = (collected.end - collected.begin) / 4;
    if (count > 1) imp_qsort(collected.begin, count, 4, vt_RecInstanceOrder[0], sp);
    for (u32 i = 0; i < count; i++) {
        const u32 x = ref<u32>(collected.begin + 4 * i);
        auto& inst = ref<RecordInstance>(x);
        const u32 key = inst.native.obj;
        const u32 k =
            ref<u32>(lo32(f_0033eb40(r0 + offsetof(RecordPackage, natives), gaddr(&key), 0, 0, sp)));
        RecordHandle handle{};
        f_0033f298(gaddr(&handle), r0 + offsetof(RecordPackage, self), 0, 0, sp);
        const u32 n = (p.instances.end - p.instances.begin) / 4;
        handle.instance = k >= 1 && k <= n ? ref<u32>(p.instances.begin + 4 * (k - 1)) : 0;
        inst.resolved = 1;
        if (inst.native.obj) vcall(inst.native.obj, NATIVE_RESOLVE, gaddr(&handle), kResolveLiteral, 0, sp);
        SharedPtr held{handle.package, handle.ctrl};
        shared_release(held, sp);
    }
    if (collected.begin) f_0027e660(collected.begin, 0, 0, 0, sp);
    p.resolving = 0;
    return ret(r0);
}

// Instance teardown (instance).
GUEST_FN(f_0033f814) {
    auto& x = ref<RecordInstance>(r0);
    f_0033d4ec(r0 + offsetof(RecordInstance, native), 0, 0, 0, sp);
    if (x.vec_begin) f_0027e660(x.vec_begin, 0, 0, 0, sp);
    f_0033dc50(r0 + offsetof(RecordInstance, set), 0, 0, 0, sp);
    x.stream.vtable = gaddr(vt_RecStreamBase);
    x.adapter.vtable = gaddr(vt_RecStreamBase);
    return ret(r0);
}

// Destroy the package's contents (package).
GUEST_FN(f_003423a8) {
    auto& p = pkg(r0);
    f_00342034(r0, 0, 0, 0, sp);
    for (u32 e = p.classes.begin; e != p.classes.end; e += 4) destroy_class(ref<u32>(e), sp);
    for (u32 e = p.instances.begin; e != p.instances.end; e += 4) {
        f_0033f814(ref<u32>(e), 0, 0, 0, sp);
        record_free(ref<u32>(e), sizeof(RecordInstance), sp);
    }
    for (u32 e = p.layouts.begin; e != p.layouts.end; e += 4) destroy_layout(ref<u32>(e), sp);
    if (p.data) {
        const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
        vcall(allocator, ALLOC_SLOT_FREE, p.data - 4, ref<u32>(p.data - 4) + 4, 0, sp);
        p.data = 0;
    }
    if (p.self.ctrl) {
        auto& b = ref<SharedControlBlock>(p.self.ctrl);
        if (--b.weak_count == 0) {
            vcall(p.self.ctrl, 0, 0, 0, 0, sp);
            f_0027e660(p.self.ctrl, 0, 0, 0, sp);
        }
        p.self = {0, 0};
    }
    for (u32 e = p.strings.begin; e != p.strings.end; e += sizeof(RecVector))
        if (ref<RecVector>(e).begin) f_0027e660(ref<RecVector>(e).begin, 0, 0, 0, sp);
    if (p.strings.begin) f_0027e660(p.strings.begin, 0, 0, 0, sp);
    f_0033daec(r0 + offsetof(RecordPackage, natives), 0, 0, 0, sp);
    f_0033df18(r0 + offsetof(RecordPackage, pending), 0, 0, 0, sp);
    f_0033d95c(r0 + offsetof(RecordPackage, roots), 0, 0, 0, sp);
    f_0033da0c(r0 + offsetof(RecordPackage, class_names), 0, 0, 0, sp);
    for (u32 v : {p.layouts.begin, p.instances.begin, p.classes.begin})
        if (v) f_0027e660(v, 0, 0, 0, sp);
    p.layouts = p.instances = p.classes = {0, 0, 0, 0};
    p.strings = {0, 0, 0, 0};
    shared_release(p.instances_chunk, sp);
    shared_release(p.classes_chunk, sp);
    return ret(r0);
}

// Dispose of the package (its control block).
GUEST_FN(f_00342db0) {
    auto& b = ref<RecOwningBlock>(r0);
    if (b.object) {
        f_003423a8(b.object, 0, 0, 0, sp);
        f_0027e660(b.object, 0, 0, 0, sp);
    }
    b.object = 0;
    return ret(r0);
}
