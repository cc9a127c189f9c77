// The data document object: construction (from a path, from a stream, empty), destruction, the
// loader that turns a file image into record pools, the writer, and saving to a path. Also the
// heap allocation and the empty map node that an empty document starts with, and the erasure of
// the copy cache that destruction begins with.
//
// A file is outside input: every length is checked against the bytes that remain before it is
// used, and a malformed file fails the load cleanly. A save builds the whole file in memory; on a
// disk it writes it beside the target and replaces the target only with a whole file, keeping the
// previous file as the backup only when it is a whole document file itself; elsewhere it puts the
// previous contents back when writing fails.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/sync_types.h"
#include "game/docs/doc_files.h"
#include "game/docs/doc_pools.h"
#include "game/docs/types.h"
#include "game/render/file_streams.h"
#include "game/system/containers/byte_vector.h"
#include "game/system/files/whole_files.h"
#include "game/system/text/string_types.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "outside_files.h"
#include "protos.h"
#include "startup_timing.h"

namespace {

constexpr const u8 (&kMagic)[4] = DOC_MAGIC;
constexpr const u8 (&kTagTypes)[4] = DOC_TAG_TYPES;
constexpr const u8 (&kTagMembers)[4] = DOC_TAG_MEMBERS;
constexpr const u8 (&kTagArrays)[4] = DOC_TAG_ARRAYS;
constexpr const u8 (&kTagNodes)[4] = DOC_TAG_NODES;
constexpr const u8 (&kTagHeap)[4] = DOC_TAG_HEAP;
constexpr const u8 (&kTagKeys)[4] = DOC_TAG_KEYS;
constexpr const u8 (&kTagNames)[4] = DOC_TAG_NAMES;
constexpr const char16_t (&kReservedKey)[2] = DOC_RESERVED_KEY;
constexpr char kKeyAllocatorName[] = "DocKey";

constexpr u32 CHUNK_ALIGN = 4;
constexpr u8 NEW_RECORD_FILL = 0xCD;

// Stream slots: 2 size, 3 read, 4 tell, 5 seek. StreamWriter slots: 2 write, 3 flush, 4 tell,
// 5 seek. File-system slots: 2 open for reading, 3 open for writing.
constexpr u32 STREAM_SIZE = 2, STREAM_READ = 3, STREAM_TELL = 4, STREAM_SEEK = 5;
constexpr u32 WRITER_WRITE = 2, WRITER_FLUSH = 3, WRITER_TELL = 4, WRITER_SEEK = 5;
constexpr u32 FS_OPEN_READ = 2, FS_OPEN_WRITE = 3;
constexpr u32 SEEK_CURRENT = 1;

DataDocument& doc(u32 d) { return ref<DataDocument>(d); }

u32 roundup(u32 value, u32 multiple) { return value + (multiple - value % multiple) % multiple; }

u32 hash_bytes(u32 h, u32 data, u32 n) {
    for (u32 i = 0; i < n; i++) h = (h * DOC_HASH_PRIME) ^ ref<u8>(data + i);
    return h;
}

// ---- channels ----

void trace(u32 sp) { f_00339e90(0, 0, 0, 0, sp); }
void error(u32 sp) { f_00339fd8(0, 0, 0, 0, sp); }
void access(u32 sp) { f_0033ad58(0, 0, 0, 0, sp); }

// What the current load on this thread found wrong first (null while nothing was).
thread_local const char* t_load_fault;

// A load failure: noted (the first one counts) and sent to the error channel; answers 0.
u32 fail(const char* what, u32 sp) {
    if (!t_load_fault) t_load_fault = what;
    error(sp);
    return 0;
}

// ---- growth storage (global operator new) ----

// Makes room for `bytes` in a {begin, end, capacity end} vector; new storage starts zeroed.
bool reserve_bytes(u32& begin, u32& end, u32& cap, u32 bytes, u32 sp) {
    if (cap - begin >= bytes) return true;
    const u32 used = end - begin;
    u32 size = (cap - begin) ? 2 * (cap - begin) : 16;
    if (size < bytes) size = bytes;
    const u32 fresh = lo32(f_0027e8e8(size, 0, 0, 0, sp));
    if (!fresh) return false;
    std::memset(ptr<void>(fresh), 0, size);
    if (used) std::memcpy(ptr<void>(fresh), ptr<void>(begin), used);
    f_0027e660(begin, 0, 0, 0, sp);
    begin = fresh;
    end = fresh + used;
    cap = fresh + size;
    return true;
}

// Sets a pool's growth part to `bytes` bytes.
bool resize_growth(DocPool& p, u32 bytes, u32 sp) {
    if (!reserve_bytes(p.growth_begin, p.growth_end, p.growth_cap, bytes, sp)) return false;
    p.growth_end = p.growth_begin + bytes;
    return true;
}

// Appends one record of `size` bytes, filled; answers its index, -1 when storage ran out.
s32 append_record(DocPool& p, u32 size, u32 sp) {
    const u32 n = u32(p.growth_count) + 1;
    if (!resize_growth(p, n * size, sp)) return -1;
    std::memset(ptr<void>(p.growth_begin + (n - 1) * size), NEW_RECORD_FILL, size);
    p.growth_count = s32(n);
    return p.count + s32(n) - 1;
}

void free_growth(DocPool& p, u32 sp) {
    f_0027e660(p.growth_begin, 0, 0, 0, sp);
    p.growth_begin = p.growth_end = p.growth_cap = 0;
}

// ---- key and name tables ----

u32 key_count(const DataDocument& d) { return (d.keys.end - d.keys.begin) / sizeof(WString); }

// Moves a made string into the key table (the table takes its buffer).
bool push_key(DataDocument& d, const WString& k, u32 sp) {
    const u32 need = d.keys.end - d.keys.begin + sizeof(WString);
    if (!reserve_bytes(d.keys.begin, d.keys.end, d.keys.cap, need, sp)) return false;
    ref<WString>(d.keys.end) = k;
    d.keys.end += sizeof(WString);
    return true;
}

void make_key(WString& k, u32 begin, u32 end, u32 sp) {
    k = {};
    f_00348210(gaddr(&k.alloc), gaddr(kKeyAllocatorName), 0, 0, sp);
    f_0003dbb0(gaddr(&k), begin, end, 0, sp);
}

void push_owned_key(DataDocument& d, u32 begin, u32 end, u32 sp) {
    WString k;
    make_key(k, begin, end, sp);
    if (!push_key(d, k, sp)) f_00048dc4(gaddr(&k), 0, 0, 0, sp);
}

void push_reserved_key(DataDocument& d, u32 sp) {
    push_owned_key(d, gaddr(kReservedKey), gaddr(kReservedKey) + 2 * (sizeof kReservedKey / 2 - 1), sp);
}

// A key from UTF-8 bytes; text that is not UTF-8 gives an empty key.
void push_utf8_key(DataDocument& d, u32 text, u32 n, u32 sp) {
    const s32 units = s32(lo32(f_0028cc88(0, text, 0, n, sp)));
    std::u16string wide(units > 0 ? size_t(units) + 1 : 1, u'\0');
    if (units > 0) f_0028cc88(gaddr(wide.data()), text, u32(units) + 1, n, sp);
    const u32 begin = gaddr(wide.data());
    push_owned_key(d, begin, begin + 2 * u32(units > 0 ? units : 0), sp);
}

void clear_keys(DataDocument& d, u32 sp) {
    for (u32 k = d.keys.begin; k < d.keys.end; k += sizeof(WString)) f_00048dc4(k, 0, 0, 0, sp);
    d.keys.end = d.keys.begin;
}

bool push_name(DataDocument& d, u32 name, u32 sp) {
    const u32 need = d.names.end - d.names.begin + 4;
    if (!reserve_bytes(d.names.begin, d.names.end, d.names.cap, need, sp)) return false;
    store32(d.names.end, name);
    d.names.end += 4;
    return true;
}

// ---- construction ----

void construct_common(u32 d) {
    DataDocument& x = doc(d);
    doc_register(d);
    x.loaded = 0;
    x.image.begin = x.image.end = x.image.cap = 0;
    for (DocPool* p : {&x.types, &x.members, &x.arrays, &x.nodes, &x.heap}) {
        p->base = p->growth_begin = p->growth_end = p->growth_cap = 0;
        p->count = p->growth_count = 0;
    }
    x.keys.begin = x.keys.end = x.keys.cap = 0;
    x.key_lookup = gaddr(&x.keys);
    for (s32& c : x.key_cache) c = -1;
    x.names.begin = x.names.end = x.names.cap = 0;
    // Copy cache: an empty tree whose header points at itself.
    const u32 header = gaddr(&x.copy_cache[1]);
    x.copy_cache[1] = x.copy_cache[2] = header;
    x.copy_cache[3] = 0;
    x.copy_cache[4] = 0;
    x.copy_cache[5] = 0;
}

// ---- loading ----

// Reads the rest of a stream into the image; false when storage ran out.
bool read_exact(u32 view, void* out, u32 n, u32 sp) {
    return lo32(vcall(view, STREAM_READ, gaddr(out), n, 0, sp)) == n;
}

void load_records(DocPool& p, u32 payload, u32 count) {
    p.base = payload;
    p.count = s32(count);
    p.growth_begin = p.growth_end = p.growth_cap = 0;
    p.growth_count = 0;
}

// The string list of a key or name chunk: count, then {u32 length, bytes}. Each entry is handed
// to `take` (text, length); false when the list is cut short.
template <class Take>
bool walk_list(u32 payload, u32 length, Take take) {
    u32 at = 0;
    auto word = [&](u32& v) {
        if (length - at < 4) return false;
        v = load32(payload + at);
        at += 4;
        return true;
    };
    u32 count;
    if (!word(count)) return false;
    for (s32 i = 0; i < s32(count); i++) {
        u32 n;
        if (!word(n)) return false;
        if (n > length - at) return false;  // a text running past the payload
        take(payload + at, n);
        at += n;
    }
    return true;
}

// ---- writing ----

// Where the writer's bytes go: a guest StreamWriter, or memory.
struct Sink {
    virtual u32 write(u32 data, u32 count, u32 sp) = 0;
    virtual ~Sink() = default;
};

struct BinaryWriter {
    u32 vtable;
    u32 writer;
};

struct StreamSink : Sink {
    BinaryWriter w;
    explicit StreamSink(u32 writer);
    u32 write(u32 data, u32 count, u32 sp) override {
        return lo32(f_003363e8(gaddr(&w), data, count, 0, sp));
    }
};

struct MemorySink : Sink {
    std::vector<u8> bytes;
    u32 write(u32 data, u32 count, u32) override {
        bytes.insert(bytes.end(), ptr<u8>(data), ptr<u8>(data) + count);
        return count;
    }
};

bool write_word(Sink& s, u32 value, u32 sp) { return s.write(gaddr(&value), 4, sp) == 4; }

struct Part {
    u32 data;
    u32 length;
};

bool write_chunk(Sink& s, const u8 (&tag)[4], Part first, Part second, u32 sp) {
    const u32 length = first.length + second.length;
    const u32 hash =
        hash_bytes(hash_bytes(DOC_HASH_BASIS, first.data, first.length), second.data, second.length);
    bool ok = s.write(gaddr(tag), 4, sp) == 4;
    ok = write_word(s, length, sp) && ok;
    ok = write_word(s, hash, sp) && ok;
    trace(sp);
    if (first.length) ok = s.write(first.data, first.length, sp) == first.length && ok;
    if (second.length) ok = s.write(second.data, second.length, sp) == second.length && ok;
    const u8 zero = 0;
    for (u32 n = length; n % CHUNK_ALIGN; n++) s.write(gaddr(&zero), 1, sp);
    if (!ok) error(sp);
    return ok;
}

// A pool's chunk: its loaded records, then its whole growth records.
bool write_pool(Sink& s, const u8 (&tag)[4], const DocPool& p, u32 size, u32 sp) {
    const u32 grown = (p.growth_end - p.growth_begin) / size * size;
    return write_chunk(s, tag, {p.base, u32(p.count) * size}, {p.growth_begin, grown}, sp);
}

// Appends bytes to a string-list buffer through the heap allocation.
void buffer_append(u32 buffer, const void* data, u32 n, u32 sp) {
    const u32 offset = lo32(f_0033884c(buffer, n, 1, 0, sp));
    const DocPool& b = ref<DocPool>(buffer);
    if (n && b.growth_end - b.growth_begin >= offset + n)
        std::memcpy(ptr<void>(b.growth_begin + offset), data, n);
}

void buffer_word(u32 buffer, u32 v, u32 sp) { buffer_append(buffer, &v, 4, sp); }

bool write_document(u32 d, Sink& s, u32 sp) {
    DataDocument& x = doc(d);
    bool ok = s.write(gaddr(kMagic), 4, sp) == 4;
    ok = write_word(s, DOC_FILE_VERSION, sp) && ok;
    DocPool keys{}, names{};
    f_0033a320(d, gaddr(&keys), 0, 0, sp);
    f_0033a124(d, gaddr(&names), 0, 0, sp);
    // The heap's growth part is padded to whole words (zero bytes).
    const u32 used = u32(x.heap.growth_count), padded = roundup(used, CHUNK_ALIGN);
    if (padded != used && resize_growth(x.heap, padded, sp)) {
        std::memset(ptr<void>(x.heap.growth_begin + used), 0, padded - used);
        x.heap.growth_count = s32(padded);
    }
    ok = write_pool(s, kTagTypes, x.types, sizeof(DocStructType), sp) && ok;
    ok = write_pool(s, kTagMembers, x.members, sizeof(DocMember), sp) && ok;
    ok = write_pool(s, kTagArrays, x.arrays, sizeof(DocNamedArray), sp) && ok;
    ok = write_pool(s, kTagNodes, x.nodes, 4, sp) && ok;
    ok = write_chunk(s, kTagHeap, {x.heap.base, u32(x.heap.count)},
                     {x.heap.growth_begin, x.heap.growth_end - x.heap.growth_begin}, sp) &&
         ok;
    ok = write_chunk(s, kTagKeys, {0, 0}, {keys.growth_begin, keys.growth_end - keys.growth_begin}, sp) && ok;
    ok = write_chunk(s, kTagNames, {0, 0}, {names.growth_begin, names.growth_end - names.growth_begin}, sp) &&
         ok;
    if (!ok) error(sp);
    free_growth(keys, sp);
    free_growth(names, sp);
    return ok;
}

// ---- saving ----

u32 file_system(u32 sp) { return lo32(f_0035df54(0, 0, 0, 0, sp)); }

// Opens a path through the file-system service; the stream is null when there is none.
SharedPtr open_path(u32 slot, u32 path, u32 sp) {
    SharedPtr result{0, 0};
    const u32 fs = file_system(sp);
    call_ind(load32(load32(fs) + 4 * slot), gaddr(&result), fs, path, 0, sp);
    return result;
}

// The current contents of a file, when it can be read (a file larger than any whole document is
// not read).
bool read_file(u32 path, std::vector<u8>& out, u32 sp) {
    SharedPtr s = open_path(FS_OPEN_READ, path, sp);
    bool ok = false;
    if (s.obj && read_stream_length(s.obj, sp) <= wholefile::DOCUMENT_LIMIT) {
        DocVector image{};
        ok = lo32(f_0034d644(s.obj, gaddr(&image), 0, 0, sp)) != 0xFFFFFFFFu;
        if (ok) out.assign(ptr<u8>(image.begin), ptr<u8>(image.begin) + (image.end - image.begin));
        f_0027e660(image.begin, 0, 0, 0, sp);
    }
    f_0033661c(gaddr(&s), 0, 0, 0, sp);
    return ok;
}

// Writes bytes as the whole new contents of a file; false when no stream came or a write fell
// short. A save stream is committed here, so that a failed rename counts as a failed write; the
// file it replaces becomes the backup when `keep_backup` is set. `in_place` tells whether the
// stream wrote into the file itself (then a failed write may have damaged it).
bool write_file(u32 path, const std::vector<u8>& bytes, bool keep_backup, bool& in_place, u32 sp) {
    SharedPtr s = open_path(FS_OPEN_WRITE, path, sp);
    bool ok = false;
    in_place = true;
    if (s.obj) {
        const u32 n = u32(bytes.size());
        ok = n == 0 || lo32(vcall(s.obj, WRITER_WRITE, gaddr(bytes.data()), n, 0, sp)) == n;
        const int committed = file_stream_commit(s.obj, keep_backup && ok, sp);
        if (committed >= 0) {
            in_place = false;
            ok = ok && committed == 1;
        }
    }
    f_0033661c(gaddr(&s), 0, 0, 0, sp);
    return ok;
}

// Whether file bytes load as a document (its magic, version, chunks and hashes hold).
bool loads_as_document(const std::vector<u8>& bytes, u32 sp) {
    if (bytes.empty()) return false;
    alignas(8) DataDocument scratch{};
    u32 view[4];
    f_003529ac(gaddr(view), gaddr(bytes.data()), u32(bytes.size()), 0, sp);
    f_0033b350(gaddr(&scratch), gaddr(view), 0, 0, sp);
    const bool good = scratch.loaded != 0;
    f_0033757c(gaddr(&scratch), 0, 0, 0, sp);
    return good;
}

// Whether the bytes hold the magic, the written version and all seven chunks, each ending within
// the file (nothing is left after the last).
bool holds_every_chunk(const std::vector<u8>& b) {
    if (b.size() < 8 || std::memcmp(b.data(), kMagic, 4) != 0) return false;
    u32 version = 0;
    std::memcpy(&version, &b[4], 4);
    if (version != DOC_FILE_VERSION) return false;
    const u8* const tags[] = {kTagTypes, kTagMembers, kTagArrays, kTagNodes, kTagHeap, kTagKeys, kTagNames};
    bool seen[7] = {};
    for (size_t at = 8; at < b.size();) {
        if (b.size() - at < 12) return false;
        u32 length = 0;
        std::memcpy(&length, &b[at + 4], 4);
        if (length > b.size() - at - 12) return false;
        for (u32 i = 0; i < 7; i++)
            if (std::memcmp(&b[at], tags[i], 4) == 0) seen[i] = true;
        at += 12 + size_t(length) + (CHUNK_ALIGN - length % CHUNK_ALIGN) % CHUNK_ALIGN;
    }
    return std::all_of(std::begin(seen), std::end(seen), [](bool s) { return s; });
}

// ---- copy cache ----

constexpr u32 TREE_RIGHT = 0, TREE_LEFT = 4, CACHE_VALUE = 20;

}  // namespace

bool doc_is_whole_file(const std::vector<u8>& bytes, u32 sp) {
    return holds_every_chunk(bytes) && loads_as_document(bytes, sp);
}

// Growth storage shared with the building operations.
bool doc_resize_growth(DocPool& p, u32 bytes, u32 sp) { return resize_growth(p, bytes, sp); }
s32 doc_append_records(DocPool& p, u32 size, u32 n, u32 sp) {
    const u64 want = (u64(u32(p.growth_count)) + n) * size;
    if (n == 0 || want > 0x7FFFFFFFu || !resize_growth(p, u32(want), sp)) return -1;
    const u32 first = u32(p.growth_count);
    std::memset(ptr<void>(p.growth_begin + first * size), NEW_RECORD_FILL, n * size);
    p.growth_count = s32(first + n);
    return p.count + s32(first);
}

// StreamBinaryWriter: {table, StreamWriter}; write, flush, tell and seek forward to the writer.
GUEST_TABLE(vt_StreamBinaryWriter, f_003363e8, f_0033643c, f_00336404, f_00336420);

StreamSink::StreamSink(u32 writer) : w{gaddr(vt_StreamBinaryWriter), writer} {}

GUEST_FN(f_003363e8) { return vcall(ref<BinaryWriter>(r0).writer, WRITER_WRITE, r1, r2, 0, sp); }
GUEST_FN(f_00336404) { return vcall(ref<BinaryWriter>(r0).writer, WRITER_TELL, r1, r2, 0, sp); }
GUEST_FN(f_00336420) { return vcall(ref<BinaryWriter>(r0).writer, WRITER_SEEK, r1, r2, 0, sp); }
GUEST_FN(f_0033643c) { return vcall(ref<BinaryWriter>(r0).writer, WRITER_FLUSH, r1, r2, 0, sp); }

// Round up (value, multiple).
GUEST_FN(f_00336458) { return ret(r1 ? roundup(r0, r1) : r0); }

// Release of a shared pointer to a StreamWriter.
GUEST_FN(f_0033661c) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// ---- construction and destruction ----

// Construct from a path (document, path): opened through the file-system service.
GUEST_FN(f_0033b44c) {
    const startup_timing::Scope timed(startup_timing::Documents);
    construct_common(r0);
    SharedPtr s = open_path(FS_OPEN_READ, r1, sp);
    if (s.obj) {
        doc(r0).loaded = u8(lo32(f_0033b208(r0, s.obj, 0, 0, sp)));
        // A file that is there but does not read whole is named (a missing one shows as a miss).
        if (t_load_fault) cv_report_damaged_file(read_stream_path(s.obj, r1).c_str(), t_load_fault);
    } else {
        access(sp);
        doc(r0).loaded = 0;
    }
    f_0033661c(gaddr(&s), 0, 0, 0, sp);
    return ret(r0);
}

// Construct from a stream (document, stream).
GUEST_FN(f_0033b350) {
    construct_common(r0);
    doc(r0).loaded = u8(lo32(f_0033b208(r0, r1, 0, 0, sp)));
    return ret(r0);
}

// Construct empty (document): key 0, name 0 and a root map node, built in memory.
GUEST_FN(f_00339194) {
    construct_common(r0);
    DataDocument& x = doc(r0);
    x.loaded = 1;
    push_reserved_key(x, sp);
    push_name(x, 0, sp);
    DocCursor root{};
    f_00339088(gaddr(&root), r0, 0, 0, sp);
    return ret(r0);
}

// Destructor (document): copy cache, names, keys, the pools' growth storage, the image.
GUEST_FN(f_0033757c) {
    DataDocument& x = doc(r0);
    const u32 header = gaddr(&x.copy_cache[1]);
    f_00336ca4(gaddr(&x.copy_cache[0]), x.copy_cache[3], 0, 0, sp);
    x.copy_cache[1] = x.copy_cache[2] = header;
    x.copy_cache[3] = 0;
    x.copy_cache[5] = 0;
    f_0027e660(x.names.begin, 0, 0, 0, sp);
    x.names.begin = x.names.end = x.names.cap = 0;
    clear_keys(x, sp);
    f_0027e660(x.keys.begin, 0, 0, 0, sp);
    x.keys.begin = x.keys.end = x.keys.cap = 0;
    for (DocPool* p : {&x.heap, &x.nodes, &x.arrays, &x.members, &x.types}) free_growth(*p, sp);
    f_0027e660(x.image.begin, 0, 0, 0, sp);
    x.image.begin = x.image.end = x.image.cap = 0;
    doc_unregister(r0);
    return ret(r0);
}

// Copy-cache subtree erase (cache, subtree root): right subtree, the node's SharedPtr, the node,
// then the left subtree.
GUEST_FN(f_00336ca4) {
    for (u32 n = r1; n;) {
        f_00336ca4(r0, load32(n + TREE_RIGHT), 0, 0, sp);
        const u32 left = load32(n + TREE_LEFT);
        shared_release(ref<SharedPtr>(n + CACHE_VALUE), sp);
        f_0027e660(n, 0, 0, 0, sp);
        n = left;
    }
    return ret(0);
}

// ---- loading ----

// Loader (document, stream): 1 when the whole image read as a document.
GUEST_FN(f_0033b208) {
    DataDocument& x = doc(r0);
    t_load_fault = nullptr;
    // A file larger than any whole document is refused unread.
    if (read_stream_length(r1, sp) > wholefile::DOCUMENT_LIMIT) return ret(fail(wholefile::TOO_LARGE, sp));
    // The rest of the stream becomes the image; a stream of known size that delivers less is a
    // failure (the reader answers -1 then).
    if (lo32(f_0034d644(r1, gaddr(&x.image), 0, 0, sp)) == 0xFFFFFFFFu) return ret(fail("unreadable", sp));
    u32 view[4];
    f_003529ac(gaddr(view), x.image.begin, x.image.end - x.image.begin, 0, sp);
    const u32 v = gaddr(view);
    u8 magic[4];
    if (x.image.end == x.image.begin) return ret(fail("empty", sp));
    if (!read_exact(v, magic, 4, sp)) return ret(fail("cut-short", sp));
    if (std::memcmp(magic, kMagic, 4) != 0) return ret(fail("not-a-document", sp));
    u32 version;
    if (!read_exact(v, &version, 4, sp)) return ret(fail("cut-short", sp));
    trace(sp);
    const u32 length = x.image.end - x.image.begin;
    while (lo32(vcall(v, STREAM_TELL, 0, 0, 0, sp)) != length) {
        if (!lo32(f_0033aea4(r0, v, 0, 0, sp))) return ret(fail("bad-chunk", sp));
    }
    // The root: a file without a node table has no document in it.
    if (x.nodes.count + x.nodes.growth_count <= 0) return ret(fail("no-node-table", sp));
    if ((load32(lo32(f_00336518(r0, 0, 0, 0, sp))) & 7) != NODE_MAP) {
        fail("root-not-a-map", sp);  // accepted all the same
    }
    trace(sp);
    return ret(1);
}

// Chunk reader (document, view over the image): 1 when one chunk was read.
GUEST_FN(f_0033aea4) {
    DataDocument& x = doc(r0);
    u8 tag[4];
    u32 length, stored;
    if (!read_exact(r1, tag, 4, sp) || !read_exact(r1, &length, 4, sp))
        return ret(fail("chunk-cut-short", sp));
    const u32 size = lo32(vcall(r1, STREAM_SIZE, 0, 0, 0, sp));
    const u32 position = lo32(vcall(r1, STREAM_TELL, 0, 0, 0, sp));
    const u32 remaining = size >= position ? size - position : 0;
    if (remaining < 4 || length > remaining - 4) return ret(fail("chunk-longer-than-file", sp));
    if (!read_exact(r1, &stored, 4, sp)) return ret(fail("chunk-cut-short", sp));
    trace(sp);
    const u32 payload = x.image.begin + lo32(vcall(r1, STREAM_TELL, 0, 0, 0, sp));
    if (hash_bytes(DOC_HASH_BASIS, payload, length) != stored) return ret(fail("chunk-hash-mismatch", sp));
    auto is = [&](const u8(&t)[4]) { return std::memcmp(tag, t, 4) == 0; };
    if (is(kTagTypes))
        load_records(x.types, payload, length / sizeof(DocStructType));
    else if (is(kTagMembers))
        load_records(x.members, payload, length / sizeof(DocMember));
    else if (is(kTagArrays))
        load_records(x.arrays, payload, length / sizeof(DocNamedArray));
    else if (is(kTagNodes))
        load_records(x.nodes, payload, length / 4);
    else if (is(kTagHeap))
        load_records(x.heap, payload, length);
    else if (is(kTagKeys))
        f_003384cc(r0, payload, length, 0, sp);
    else if (is(kTagNames))
        f_00336f14(r0, payload, length, 0, sp);
    else
        access(sp);  // unknown chunks are skipped
    vcall(r1, STREAM_SEEK, roundup(length, CHUNK_ALIGN), SEEK_CURRENT, 0, sp);
    return ret(1);
}

// Key chunk (document, payload, length): replaces the key table; 0 when the list is cut short
// (the keys before the cut stay).
GUEST_FN(f_003384cc) {
    DataDocument& x = doc(r0);
    for (s32& c : x.key_cache) c = -1;
    clear_keys(x, sp);
    push_reserved_key(x, sp);
    const bool whole = walk_list(r1, r2, [&](u32 text, u32 n) { push_utf8_key(x, text, n, sp); });
    return ret(whole ? 1 : 0);
}

// Name chunk (document, payload, length): replaces the name table with interned names.
GUEST_FN(f_00336f14) {
    DataDocument& x = doc(r0);
    x.names.end = x.names.begin;
    push_name(x, 0, sp);
    const bool whole = walk_list(r1, r2, [&](u32 text, u32 n) {
        std::string name(ptr<char>(text), n);
        u32 interned = 0;
        f_00357ee8(gaddr(&interned), gaddr(name.c_str()), 0, 0, sp);
        push_name(x, interned, sp);
    });
    return ret(whole ? 1 : 0);
}

// ---- writing ----

// Writer (document, StreamWriter): 1 when every write succeeded.
GUEST_FN(f_0033a970) {
    StreamSink s(r1);
    return ret(write_document(r0, s, sp) ? 1 : 0);
}

// Chunk writer (document, StreamWriter, tag, first part; stack: first length, second part,
// second length): 1 when the chunk was written whole.
GUEST_FN(f_0033a744) {
    StreamSink s(r1);
    const u8(&tag)[4] = *ptr<const u8[4]>(r2);
    return ret(write_chunk(s, tag, {r3, stack_arg(sp, 0)}, {stack_arg(sp, 1), stack_arg(sp, 2)}, sp) ? 1 : 0);
}

// Key list (document, buffer): keys 1 .. count - 1 as UTF-8.
GUEST_FN(f_0033a320) {
    const DataDocument& x = doc(r0);
    const u32 n = key_count(x);
    if (n == 0) {
        error(sp);
    } else {
        const WString& k0 = ref<WString>(x.keys.begin);
        const u32 reserved = sizeof kReservedKey / 2 - 1;
        if (wstring_length(k0) != reserved ||
            std::memcmp(ptr<void>(k0.begin), kReservedKey, 2 * reserved) != 0)
            error(sp);
    }
    buffer_word(r1, n - 1, sp);  // 0xFFFFFFFF for an empty table: the reader reads no entry
    for (u32 i = 1; i < n; i++) {
        const WString& k = ref<WString>(x.keys.begin + i * sizeof(WString));
        const u32 units = wstring_length(k);
        const u32 bytes = lo32(f_0028cb70(0, k.begin, 0, units, sp));
        ByteVector text{};
        f_0034d9cc(gaddr(&text), gaddr(&k), 0, 0, sp);
        buffer_word(r1, bytes, sp);
        // A conversion that came short (no storage, or a key with a zero unit inside) is padded
        // with zero bytes, so the entry still holds the length it announces.
        const u32 have = std::min(text.end - text.begin, bytes);
        if (have) buffer_append(r1, ptr<void>(text.begin), have, sp);
        if (have < bytes) {
            const std::vector<u8> zeros(bytes - have, 0);
            buffer_append(r1, zeros.data(), bytes - have, sp);
        }
        if (text.begin && text.begin != gaddr(g_empty_bytes)) f_0027e660(text.begin, 0, 0, 0, sp);
    }
    return ret(0);
}

// Name list (document, buffer): names 1 .. count - 1 with their strlen lengths.
GUEST_FN(f_0033a124) {
    const DataDocument& x = doc(r0);
    const u32 n = (x.names.end - x.names.begin) / 4;
    if (n == 0 || load32(x.names.begin) != 0) error(sp);
    buffer_word(r1, n - 1, sp);  // 0xFFFFFFFF for an empty table: the reader reads no entry
    for (u32 i = 1; i < n; i++) {
        const u32 name = load32(x.names.begin + 4 * i);
        const u32 bytes = name ? u32(std::strlen(ptr<char>(name))) : 0;
        buffer_word(r1, bytes, sp);
        if (bytes) buffer_append(r1, ptr<void>(name), bytes, sp);
    }
    return ret(0);
}

// Save (document, path): 1 when the document was written to the path. The file is built in
// memory first. On a disk it is written beside its target, which it replaces only once it is
// whole and synced; the file it replaces is kept as the backup only when it is a whole document
// file (a damaged or cut one never takes the backup's place). Where a file is written in place, a
// failed write puts the previous contents back.
GUEST_FN(f_0033ac90) {
    MemorySink built;
    if (!write_document(r0, built, sp)) {
        error(sp);
        return ret(0);
    }
    std::vector<u8> previous;
    const bool had_previous = read_file(r1, previous, sp);
    const bool keep_backup = had_previous && doc_is_whole_file(previous, sp);
    bool in_place = true;
    if (write_file(r1, built.bytes, keep_backup, in_place, sp)) return ret(1);
    error(sp);
    bool unused = true;
    if (had_previous && in_place) write_file(r1, previous, false, unused, sp);
    return ret(0);
}

// ---- building ----

// Heap allocation (heap, size, alignment, header offset): the offset of a new block placed so that
// offset + header offset is a multiple of the alignment. One padding, taken against the whole heap,
// serves both the offset and the reserved bytes, so the reservation always covers the block.
GUEST_FN(f_0033884c) {
    DocPool& h = ref<DocPool>(r0);
    const u32 a = r2 ? r2 : 1;
    const u32 loaded = u32(h.count), used = u32(h.growth_count);
    const u32 pad = (a - (loaded + used + r3) % a) % a;
    const u32 grown = used + pad + r1;
    if (pad + r1 != 0 && resize_growth(h, grown, sp)) {
        std::memset(ptr<void>(h.growth_begin + used), NEW_RECORD_FILL, grown - used);
        h.growth_count = s32(grown);
    }
    return ret(loaded + used + pad);
}

// New map node (result cursor, document): {document, node, -1, 0} of an empty map node.
GUEST_FN(f_00339088) {
    DataDocument& x = doc(r1);
    const s32 node = append_record(x.nodes, 4, sp);
    auto& c = ref<DocCursor>(r0);
    c = {r1, node, -1, 0};
    if (node < 0) return ret(r0);
    const u32 offset = lo32(f_0033884c(gaddr(&x.heap), 4, 2, 0, sp));
    store32(lo32(f_00336518(r1, u32(node), 0, 0, sp)), (offset << 3) | NODE_MAP);
    const u32 data = lo32(f_0033656c(r1, lo32(f_00336518(r1, u32(node), 0, 0, sp)), 0, 0, sp));
    store16(data, u16(0));
    store16(data + 2, u16(4));
    return ret(r0);
}
