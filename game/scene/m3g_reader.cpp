// The M3G file reader: the loader and its object table, loading a file by path through the file
// system, the identifier check, the section and object loops, object references by index, the
// Object3D prefix every record shares and the node extension block of this system's files.
//
// Every loop of the reader ends at the end of the data: a short read fails the input, the object
// loop stops at the first failed record (whose references do not count against the roots), a section shorter
// than its own header ends the file, and a record or section always ends past its start, so reading always
// moves forward.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/core/log_types.h"
#include "game/core/types.h"
#include "game/render/file_streams.h"
#include "game/scene/counted_arrays.h"
#include "game/scene/m3g_loader.h"
#include "guest_data.h"
#include "outside_files.h"

extern u32 vt_M3gPlainBlock[];
GUEST_TABLE(vt_M3gPlainBlock, f_0033d4bc, f_0033d4c4, f_0033d4c0);

namespace {

constexpr u32 IDENTIFIER_SIZE = 12;
// The M3G standard's file identifier, then this system's own.
constexpr u8 kIdentifiers[2][IDENTIFIER_SIZE] = {
    {0xAB, 0x4A, 0x53, 0x52, 0x31, 0x38, 0x34, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A},
    {0xAB, 0x43, 0x56, 0x4D, 0x33, 0x47, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A},
};
constexpr u32 INITIAL_SLOTS = 30;
constexpr u32 SEEK_FROM_END = 2;
constexpr u32 SECTION_HEADER = 9;
constexpr u32 SECTION_MINIMUM = 13;  // header and checksum
constexpr u32 FS_OPEN = 2;
constexpr u32 BUFFER_SIZE = 4096;
constexpr u32 CHANNEL_SIZE = 204;
constexpr u32 PARAMETER_NAME = 0;
// Counts past what any file of a 32-bit process can hold refuse the record.
constexpr u32 MAX_UNKNOWN_SIZE_BYTES = 0x10000000u;

constexpr char16_t kErrorLogName[] = u"M3gLoadError";
constexpr char16_t kWarningLogName[] = u"M3gLoadWarning";
constexpr char16_t kInfoLogName[] = u"M3gLoadInfo";
constexpr char kChannelAllocatorName[] = "M3gLoadChannel";

u32 g_error_log = 0, g_warning_log = 0, g_info_log = 0;

template <u32 N>
u32 channel(u32& slot, const char16_t (&name)[N], u32 enabled, u32 sp) {
    if (slot) return slot;
    WString text{};
    f_00348210(gaddr(&text.alloc), gaddr(kChannelAllocatorName), 0, 0, sp);
    f_0003dbb0(gaddr(&text), gaddr(name), gaddr(name) + 2 * (N - 1), 0, sp);
    const u32 block = gallocator_aligned(scene::default_allocator(sp), CHANNEL_SIZE, 0, 0, 4, 0, sp);
    if (block) slot = lo32(f_00324424(block, gaddr(&text), 0, enabled, StackArgs(sp, {0}).sp));
    f_00048dc4(gaddr(&text), 0, 0, 0, sp);
    return slot;
}

M3gLoader& loader_at(u32 a) { return ref<M3gLoader>(a); }

// Slots whose root flag the record being read has cleared, {loader, slot index}: a record that
// fails is not part of the file, so the objects it referred to stay roots.
thread_local std::vector<std::pair<u32, u32>>* t_unrooted = nullptr;
M3gInput& input(u32 in) { return ref<M3gInput>(in); }

// What the file being read on this thread was found to have wrong first (null while nothing).
thread_local const char* t_file_fault = nullptr;
void note_fault(const char* what) {
    if (!t_file_fault) t_file_fault = what;
}

u32 slot_count(const M3gLoader& l) { return (l.table.end - l.table.begin) / sizeof(M3gObjectSlot); }

void clear_table(M3gLoader& l, u32 sp) {
    for (u32 at = l.table.begin; at != l.table.end; at += sizeof(M3gObjectSlot))
        scene::release(ref<M3gObjectSlot>(at).object, sp);
    l.table.end = l.table.begin;
}

void append_slot(u32 loader, u8 root, u32 object, u32 sp) {
    M3gObjectSlot slot{root, {0, 0, 0}, object};
    f_00325498(loader, gaddr(&slot), 0, 0, sp);
}

void make_wstring(WString& w, const char16_t* begin, const char16_t* end, u32 sp) {
    w = {};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&w), gaddr(begin), gaddr(end), 0, sp);
}

// A {begin, end, capacity end} array of counted references, copied into `out`.
void copy_references(u32 out, u32 from, u32 sp) { f_00325a50(out, from, 0, 0, sp); }

void skip_bytes(u32 in, u32 n, u32 sp) {
    u8 scratch[256];
    while (n && !m3g::failed(in)) {
        const u32 step = n < sizeof scratch ? n : sizeof scratch;
        m3g::read(in, gaddr(scratch), step, sp);
        n -= step;
    }
}

// The position of the end of the data (seek to the end, tell, seek back), or unknown when the
// stream has no positions.
u32 data_end(u32 in, u32 sp) {
    const s32 at = s32(m3g::tell(in, sp));
    if (at < 0) return M3G_SIZE_UNKNOWN;
    vcall(in, m3g::STREAM_SEEK, 0, SEEK_FROM_END, 0, sp);
    const s32 end = s32(m3g::tell(in, sp));
    vcall(in, m3g::STREAM_SEEK, u32(at), m3g::SEEK_FROM_START, 0, sp);
    return end < at ? M3G_SIZE_UNKNOWN : u32(end);
}

void read_header(u32 in, u32 sp) {
    skip_bytes(in, 2 + 1 + 4 + 4, sp);
    while (!m3g::failed(in) && m3g::byte(in, sp) != 0) {
    }
}

}  // namespace

// ---- field reads ----

namespace m3g {

bool failed(u32 in) { return input(in).failed != 0; }

bool read(u32 in, u32 dst, u32 n, u32 sp) {
    M3gInput& i = input(in);
    if (i.failed) {
        if (n) std::memset(ptr<u8>(dst), 0, n);
        return false;
    }
    if (n == 0) return true;
    const s32 got = s32(lo32(f_00324884(in, dst, n, 0, sp)));
    if (got == s32(n)) return true;
    i.failed = 1;
    std::memset(ptr<u8>(dst), 0, n);
    return false;
}

u8 byte(u32 in, u32 sp) {
    u8 v = 0;
    read(in, gaddr(&v), 1, sp);
    return v;
}
bool boolean(u32 in, u32 sp) { return byte(in, sp) != 0; }
u16 u16le(u32 in, u32 sp) {
    u8 b[2] = {};
    read(in, gaddr(b), 2, sp);
    return u16(b[0] | b[1] << 8);
}
u32 u32le(u32 in, u32 sp) {
    u8 b[4] = {};
    read(in, gaddr(b), 4, sp);
    return u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
}
float f32(u32 in, u32 sp) { return asf(u32le(in, sp)); }

u32 tell(u32 in, u32 sp) { return lo32(vcall(in, STREAM_TELL, 0, 0, 0, sp)); }

bool fits(u32 in, s64 count, u32 size, u32 sp) {
    M3gInput& i = input(in);
    if (i.failed) return false;
    if (count <= 0) return true;
    const u64 bytes = u64(count) * size;
    u64 room = MAX_UNKNOWN_SIZE_BYTES;
    if (i.size != M3G_SIZE_UNKNOWN) {
        const u32 at = tell(in, sp);
        room = at <= i.size ? i.size - at : 0;
    }
    if (bytes <= room) return true;
    i.failed = 1;
    return false;
}

u32 resolve(u32 loader, u32 index, s32 expected, u32 sp) {
    M3gLoader& l = loader_at(loader);
    if (index >= slot_count(l)) return 0;
    M3gObjectSlot& s = ref<M3gObjectSlot>(l.table.begin + index * sizeof(M3gObjectSlot));
    if (!s.object || (expected != ANY_CLASS && !scene::is_a(s.object, expected, sp))) return 0;
    if (s.root && t_unrooted) t_unrooted->push_back({loader, index});
    s.root = 0;
    return s.object;
}

u32 read_reference(u32 loader, u32 in, s32 expected, u32 sp) {
    const u32 index = u32le(in, sp);
    return failed(in) ? 0 : resolve(loader, index, expected, sp);
}

u32 create(u32 size, u64 (*construct)(u32, u32, u32, u32, u32), u32 sp) {
    const u32 a = scene::allocate_object(size, sp);
    if (!a) return 0;
    construct(a, 0, 0, 0, sp);
    scene::add_ref(a, sp);
    return a;
}

void touch_error(u32 sp) { f_00326568(0, 0, 0, 0, sp); }
void touch_warning(u32 sp) { f_003266b0(0, 0, 0, 0, sp); }
void touch_info(u32 sp) { f_003267fc(0, 0, 0, 0, sp); }

bool external_name_allowed(const WString& base, const std::u16string& name) {
    if (name.empty() || name[0] == u'/' || name[0] == u'\\') return false;
    // depth below the tree's top directory (the first component of the base directory)
    const std::u16string b(ptr<char16_t>(base.begin), wstring_length(base));
    s32 depth = -1;
    size_t at = 0;
    auto step = [&depth](const std::u16string& part) {
        if (part.empty() || part == u".") return true;
        depth += part == u".." ? -1 : 1;
        return depth >= 0;
    };
    while (at <= b.size()) {
        const size_t slash = b.find(u'/', at);
        const size_t end = slash == std::u16string::npos ? b.size() : slash;
        if (!step(b.substr(at, end - at))) depth = -1;
        at = end + 1;
    }
    if (depth < 0) depth = 0;  // a base at the top of the tree: nothing above to climb to
    at = 0;
    while (at <= name.size()) {
        const size_t slash = name.find_first_of(u"/\\", at);
        const size_t end = slash == std::u16string::npos ? name.size() : slash;
        if (!step(name.substr(at, end - at))) return false;
        at = end + 1;
    }
    return true;
}

}  // namespace m3g

// ---- log channels ----

GUEST_FN(f_00326568) { return ret(channel(g_error_log, kErrorLogName, 1, sp)); }
GUEST_FN(f_003266b0) { return ret(channel(g_warning_log, kWarningLogName, 1, sp)); }
GUEST_FN(f_003267fc) { return ret(channel(g_info_log, kInfoLogName, 0, sp)); }

// ---- the loader ----

// Initialise (loader, cache): empty table, the cache kept (not owned), external images followed.
GUEST_FN(f_00324a6c) {
    M3gLoader& l = loader_at(r0);
    l.table = {0, 0, 0, 0};
    l.cache = r1;
    make_wstring(l.base_directory, nullptr, nullptr, sp);
    l.resolve_external_images = 1;
    return ret(r0);
}

// Load (result array, loader, path WString, resolve external images): the file's root objects;
// empty when the file cannot be opened or is not an M3G file. Roots without a name are named
// after the path.
GUEST_FN(f_0032b260) {
    const u32 out = r0, loader = r1, path = r2, resolve = r3;
    ref<WordVector>(out).begin = ref<WordVector>(out).end = ref<WordVector>(out).cap = 0;
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp));
    SharedPtr file{0, 0};
    if (fs) call_ind(ref<u32>(ref<u32>(fs) + 4 * FS_OPEN), gaddr(&file), fs, path, 0, sp);
    if (!file.obj) {
        m3g::touch_warning(sp);
        shared_release(file, sp);
        return ret(out);
    }
    m3g::touch_info(sp);
    SharedPtr buffered{0, 0};
    // global new: the stream's deleting destructor gives it back through global delete
    const u32 b = scene::global_new(sizeof(BufferedStream), sp);
    if (b) {
        f_00347e48(b, gaddr(&file), BUFFER_SIZE, 0, sp);
        const u32 block = scene::global_new(sizeof(SharedControlBlock), sp);
        if (block) {
            ref<SharedControlBlock>(block) = {gaddr(vt_M3gPlainBlock), 1, 1, 16, 0, 0};
            buffered = {b, block};
        } else {
            vcall(b, 1, 0, 0, 0, sp);
        }
    }
    if (buffered.obj) {
        WString directory{};
        f_003536e8(gaddr(&directory), path, 0, 0, sp);
        WordVector roots{0, 0, 0, 0};
        const char* const outer = t_file_fault;  // an external image's file is read inside a record
        t_file_fault = nullptr;
        f_0032aed4(gaddr(&roots), loader, gaddr(&buffered), gaddr(&directory), StackArgs(sp, {resolve}).sp);
        // A file that is there but does not read whole is named; what it held up to the fault
        // is kept.
        if (t_file_fault) cv_report_damaged_file(read_stream_path(file.obj, path).c_str(), t_file_fault);
        t_file_fault = outer;
        const WString& p = ref<WString>(path);
        for (u32 at = roots.begin; at != roots.end; at += 4) {
            Object3D& o = ref<Object3D>(ref<u32>(at));
            if (o.name.begin == o.name.end) f_000470b0(gaddr(&o.name), p.begin, p.end, 0, sp);
        }
        copy_references(out, gaddr(&roots), sp);
        m3g::release_references(gaddr(&roots), sp);
        f_00048dc4(gaddr(&directory), 0, 0, 0, sp);
        shared_release(buffered, sp);
    }
    shared_release(file, sp);
    return ret(out);
}

// Read file (result array, loader, address of the buffered stream's shared pointer, base
// directory; stack: resolve external images): identifier, sections, roots.
GUEST_FN(f_0032aed4) {
    const u32 out = r0, loader = r1;
    M3gLoader& l = loader_at(loader);
    auto& result = ref<WordVector>(out);
    result.begin = result.end = result.cap = 0;
    l.resolve_external_images = u8(stack_arg(sp, 0));
    const WString& directory = ref<WString>(r3);
    f_000470b0(gaddr(&l.base_directory), directory.begin, directory.end, 0, sp);
    clear_table(l, sp);

    M3gInput in{{gaddr(vt_StreamReader), ref<SharedPtr>(r2).obj}, M3G_SIZE_UNKNOWN, 0, {0, 0, 0}};
    const u32 stream = gaddr(&in);
    in.size = data_end(stream, sp);
    u8 id[IDENTIFIER_SIZE] = {};
    m3g::read(stream, gaddr(id), IDENTIFIER_SIZE, sp);
    if (in.failed || (std::memcmp(id, kIdentifiers[0], IDENTIFIER_SIZE) != 0 &&
                      std::memcmp(id, kIdentifiers[1], IDENTIFIER_SIZE) != 0)) {
        note_fault(in.size == 0 ? "empty" : in.failed ? "cut-short" : "not-an-m3g-file");
        m3g::touch_error(sp);
        return ret(out);
    }
    const u32 cap = (l.table.cap - l.table.begin) / sizeof(M3gObjectSlot);
    if (cap < INITIAL_SLOTS) {
        const u32 fresh = lo32(f_00324bac(INITIAL_SLOTS * sizeof(M3gObjectSlot), 4, 0, 0, sp));
        if (fresh) {
            if (l.table.begin) scene::global_delete(l.table.begin, sp);
            l.table.begin = l.table.end = fresh;
            l.table.cap = fresh + INITIAL_SLOTS * sizeof(M3gObjectSlot);
        }
    }
    append_slot(loader, 0, 0, sp);
    while (lo32(f_0032ad98(loader, stream, 0, 0, sp))) {
    }
    for (u32 at = l.table.begin; at != l.table.end; at += sizeof(M3gObjectSlot)) {
        const M3gObjectSlot& s = ref<M3gObjectSlot>(at);
        if (s.root && s.object) m3g::append_reference(out, s.object, sp);
    }
    return ret(out);
}

// Read section (loader, stream): 1 when a section was read, 0 at the end of the file or at a
// section that cannot be read.
GUEST_FN(f_0032ad98) {
    const u32 loader = r0, stream = r1;
    const u32 start = m3g::tell(stream, sp);
    m3g::touch_info(sp);
    u8 scheme = 0;
    if (!m3g::read(stream, gaddr(&scheme), 1, sp)) return ret(0);
    if (scheme != 0) {
        note_fault("unknown-section-scheme");
        m3g::touch_error(sp);
        return ret(0);
    }
    const u32 total = m3g::u32le(stream, sp);
    m3g::u32le(stream, sp);  // uncompressed length
    if (m3g::failed(stream)) {
        note_fault("cut-short");
        return ret(0);
    }
    if (total < SECTION_MINIMUM) {
        note_fault("section-shorter-than-its-header");
        m3g::touch_error(sp);
        return ret(0);
    }
    const s64 end = s64(start) + total;
    do {
        if (!lo32(f_0032a4c4(loader, stream, 0, 0, sp)) || m3g::failed(stream)) {
            note_fault("bad-record");
            return ret(0);
        }
    } while (s64(m3g::tell(stream, sp)) < end - 4);
    m3g::u32le(stream, sp);  // checksum, not verified
    if (m3g::failed(stream)) {
        note_fault("cut-short");
        return ret(0);
    }
    if (s64(m3g::tell(stream, sp)) != end) {
        note_fault("section-length-mismatch");
        m3g::touch_warning(sp);
        if (end > 0xFFFFFFFFll) return ret(0);
        vcall(stream, m3g::STREAM_SEEK, u32(end), m3g::SEEK_FROM_START, 0, sp);
    }
    return ret(1);
}

// Read object (loader, stream): one record into the next slot. 1, or 0 when the data ended
// inside the record (nothing is appended then).
GUEST_FN(f_0032a4c4) {
    const u32 loader = r0, stream = r1;
    const u32 type = m3g::byte(stream, sp);
    const u32 length = m3g::u32le(stream, sp);
    if (m3g::failed(stream)) {
        note_fault("cut-short");
        return ret(0);
    }
    const u32 start = m3g::tell(stream, sp);
    m3g::touch_info(sp);
    u32 object = 0;
    std::vector<std::pair<u32, u32>> unrooted;
    auto* const outer = t_unrooted;  // an external image's file is read inside this record
    t_unrooted = &unrooted;
    if (type == 0)
        read_header(stream, sp);
    else
        object = lo32(m3g::read_record_object(type, loader, stream, sp));
    t_unrooted = outer;
    if (m3g::failed(stream)) {
        // A record that claims more than the file holds was cut; one that fails inside the file
        // holds something its reader refused.
        const M3gInput& in = input(stream);
        note_fault(in.size != M3G_SIZE_UNKNOWN && u64(start) + length > in.size ? "cut-short" : "bad-record");
        scene::release(object, sp);
        for (const auto& [owner, index] : unrooted) {
            const M3gLoader& l = loader_at(owner);
            if (index < slot_count(l))
                ref<M3gObjectSlot>(l.table.begin + index * sizeof(M3gObjectSlot)).root = 1;
        }
        return ret(0);
    }
    append_slot(loader, object ? 1 : 0, object, sp);
    scene::release(object, sp);
    const u64 end = u64(start) + length;
    const M3gInput& in = input(stream);
    if (end > 0xFFFFFFFFull || (in.size != M3G_SIZE_UNKNOWN && end > in.size)) {
        note_fault("record-longer-than-file");
        m3g::touch_warning(sp);
        input(stream).failed = 1;  // the record claims more than the file holds
        return ret(0);
    }
    if (m3g::tell(stream, sp) != u32(end)) {
        m3g::touch_warning(sp);
        vcall(stream, m3g::STREAM_SEEK, u32(end), m3g::SEEK_FROM_START, 0, sp);
    }
    return ret(1);
}

// Read the Object3D prefix (loader, address of the counted object, stream).
GUEST_FN(f_00326948) {
    const u32 loader = r0, object = ref<u32>(r1), in = r2;
    Object3D& o = ref<Object3D>(object);
    o.user_id = s32(m3g::u32le(in, sp));
    const s32 tracks = s32(m3g::u32le(in, sp));
    if (!m3g::fits(in, tracks, 4, sp)) return ret(0);
    for (s32 i = 0; i < tracks && !m3g::failed(in); i++)
        f_00368b8c(object, m3g::read_reference(loader, in, CLASS_ANIMATION_TRACK, sp), 0, 0, sp);
    const s32 parameters = s32(m3g::u32le(in, sp));
    if (!m3g::fits(in, parameters, 8, sp)) return ret(0);
    for (s32 i = 0; i < parameters && !m3g::failed(in); i++) {
        const u32 id = m3g::u32le(in, sp);
        const u32 length = m3g::u32le(in, sp);
        if (!m3g::fits(in, length, 1, sp)) break;
        if (id != PARAMETER_NAME) {
            const u32 bytes = length ? scene::global_new(length, sp) : 0;
            const u32 payload = scene::global_new(16, sp);
            if ((length && !bytes) || !payload) {
                scene::global_delete(bytes, sp);
                scene::global_delete(payload, sp);
                skip_bytes(in, length, sp);
                continue;
            }
            m3g::read(in, bytes, length, sp);
            ref<WordVector>(payload) = {bytes, bytes + length, bytes + length, 0};
            ParameterValueHandle handle{};
            const u32 h = gaddr(&handle);
            handle = {h, h, payload};
            f_00368db8(object, id, h, 0, sp);
            // this handle leaves the ring; the payload stays with the table's handle
            auto& own = ref<ParameterValueHandle>(h);
            if (own.next != h) {
                ref<ParameterValueHandle>(own.prev).next = own.next;
                ref<ParameterValueHandle>(own.next).prev = own.prev;
            } else {
                scene::global_delete(bytes, sp);
                scene::global_delete(payload, sp);
            }
        } else {
            const u32 alloc = scene::default_allocator(sp);
            const u32 block = gallocator_allocate(alloc, length + 5, 0, 0, sp);
            if (!block) {
                skip_bytes(in, length, sp);
                continue;
            }
            ref<u32>(block) = length;
            m3g::read(in, block + 4, length, sp);
            ref<u8>(block + 4 + length) = 0;
            WString name{};
            f_0034da5c(gaddr(&name), block + 4, 0, 0, sp);
            f_000470b0(gaddr(&o.name), name.begin, name.end, 0, sp);
            f_00048dc4(gaddr(&name), 0, 0, 0, sp);
            m3g::touch_info(sp);
            gallocator_free(alloc, block, 0, sp);
        }
    }
    return ret(0);
}

// Read the node extension block (loader, address of the counted node, stream): links, then the
// named sets, handed to the node.
GUEST_FN(f_00326048) {
    const u32 loader = r0, node = ref<u32>(r1), in = r2;
    const s32 links = s16(m3g::u16le(in, sp));
    if (!m3g::fits(in, links, 8, sp)) return ret(0);
    f_00367614(node, u32(links > 0 ? links : 0), 0, 0, sp);
    for (s32 i = 0; i < links && !m3g::failed(in); i++) {
        const u32 value = m3g::u32le(in, sp);
        const u32 object = m3g::read_reference(loader, in, m3g::ANY_CLASS, sp);
        f_003675dc(node, u32(i), object, value, sp);
    }
    SharedPtr map = m3g::new_named_set_map(sp);
    f_003675bc(node, gaddr(&map), 0, 0, sp);
    const s32 sets = s16(m3g::u16le(in, sp));
    if (m3g::fits(in, sets, 2 + 4 + 1 + 2, sp)) {
        for (s32 k = 0; k < sets && !m3g::failed(in); k++) {
            NodeNamedSet set{};
            f_0035fa9c(gaddr(&set), 0, 0, 0, sp);
            const s32 length = s16(m3g::u16le(in, sp));
            const u32 n = length > 0 ? u32(length) : 0;
            const u32 alloc = scene::default_allocator(sp);
            const u32 block = gallocator_allocate(alloc, n + 5, 0, 0, sp);
            u32 id = 0;
            if (block) {
                ref<u32>(block) = n + 1;
                m3g::read(in, block + 4, n, sp);
                ref<u8>(block + 4 + n) = 0;
                f_00357ee8(gaddr(&id), block + 4, 0, 0, sp);
                gallocator_free(alloc, block, 0, sp);
            } else {
                skip_bytes(in, n, sp);
            }
            set.value = s32(m3g::u32le(in, sp));
            set.kind = s8(m3g::byte(in, sp));
            const s32 count = s16(m3g::u16le(in, sp));
            if (m3g::fits(in, count, 4, sp) && count > 0) {
                f_0035fbb4(gaddr(&set), u32(count), 0, 0, sp);
                for (s32 j = 0; j < count && !m3g::failed(in); j++)
                    f_0036008c(gaddr(&set), u32(j),
                               m3g::read_reference(loader, in, CLASS_KEYFRAME_SEQUENCE, sp), 0, sp);
            }
            const u32 entry =
                map.obj && !m3g::failed(in) ? lo32(f_00325918(map.obj, gaddr(&id), 0, 0, sp)) : 0;
            if (entry) {
                auto& e = ref<NodeNamedSet>(entry);
                std::swap(e.objects, set.objects);
                e.kind = set.kind;
                e.value = set.value;
            }
            for (u32 at = set.objects.begin; at != set.objects.end; at += 4) scene::release(ref<u32>(at), sp);
            if (set.objects.begin) scene::global_delete(set.objects.begin, sp);
        }
    }
    shared_release(map, sp);
    return ret(0);
}
