// The XML reader object: construction, reset and destruction, the error word, the string arena
// in which every name and text of an event is assembled, the token vector, and the table of
// named entities (a hash map from names to replacement texts).
#include <cstring>

#include "game/docs/xml_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

constexpr char kReaderTag[] = "XmlReader";
constexpr char kArenaTag[] = "XmlStringArena";
constexpr u32 DEFAULT_CHUNK = 4096;
constexpr u32 CHUNK_HEADER = 12;
constexpr float kMaxLoad = 1.0f;
constexpr float kGrowth = 2.0f;
constexpr u32 FNV_BASIS = 0x811C9DC5u;
constexpr u32 FNV_PRIME = 0x01000193u;

// The five predefined entities: names and replacement texts.
constexpr char kLt[] = "lt", kGt[] = "gt", kAmp[] = "amp", kApos[] = "apos", kQuot[] = "quot";
constexpr char kLtText[] = "<", kGtText[] = ">", kAmpText[] = "&", kAposText[] = "'", kQuotText[] = "\"";
const char* const kPredefined[10] = {kLt,      kLtText, kGt,       kGtText, kAmp,
                                     kAmpText, kApos,   kAposText, kQuot,   kQuotText};

// The one-bucket array every fresh entity table starts with; never freed, never written.
u32 g_one_bucket[2] = {0, 0xFFFFFFFFu};

XmlStringArena& arena_of(u32 r) { return xml::reader(r).arena; }
u32 reader_of_arena(u32 arena) { return arena - offsetof(XmlReader, arena); }

u32 hash_name(u32 name) {
    u32 h = FNV_BASIS;
    for (const u8* p = ptr<u8>(name); *p; p++) h = (h * FNV_PRIME) ^ *p;
    return h;
}

u32 alloc_ref(const AllocatorRef& a, u32 bytes, u32 sp) {
    return lo32(vcall(a.allocator, ALLOC_SLOT_ALLOCATE, bytes, 0, a.flags, sp));
}
void free_ref(const AllocatorRef& a, u32 block, u32 bytes, u32 sp) {
    vcall(a.allocator, ALLOC_SLOT_FREE, block, bytes, 0, sp);
}

void free_chunk(u32 r, u32 chunk, u32 sp) {
    auto& x = xml::reader(r);
    x.arena_bytes -= ref<XmlArenaChunk>(chunk).end - chunk;
    vcall(x.arena.allocator, ALLOC_SLOT_FREE, chunk, 0, 0, sp);
}

// Frees every chunk newer than `keep` (which stays the newest) and answers its end.
void free_newer(u32 r, u32 keep, u32 sp) {
    auto& a = arena_of(r);
    while (a.chunk && a.chunk != keep) {
        const u32 prev = ref<XmlArenaChunk>(a.chunk).prev;
        free_chunk(r, a.chunk, sp);
        a.chunk = prev;
    }
    a.cap_end = a.chunk ? ref<XmlArenaChunk>(a.chunk).end : 0;
}

u32 oldest_chunk(u32 r) {
    u32 c = arena_of(r).chunk;
    while (c && ref<XmlArenaChunk>(c).prev) c = ref<XmlArenaChunk>(c).prev;
    return c;
}

// Back to the oldest chunk's data start, every newer chunk freed.
void rewind_all(u32 r, u32 sp) {
    auto& a = arena_of(r);
    const u32 oldest = oldest_chunk(r);
    free_newer(r, oldest, sp);
    a.token = a.cursor = oldest ? ref<XmlArenaChunk>(oldest).data : 0;
}

// The newest chunk whose data range holds `at` (both ends included), or 0.
u32 chunk_holding(u32 r, u32 at) {
    for (u32 c = arena_of(r).chunk; c; c = ref<XmlArenaChunk>(c).prev)
        if (at >= ref<XmlArenaChunk>(c).data && at <= ref<XmlArenaChunk>(c).end) return c;
    return 0;
}

// Entity table.
XmlEntityTable& table_of(u32 r) { return xml::reader(r).entities; }

struct FindResult {
    u32 entry;
    u32 bucket;
};
struct InsertResult {
    u32 entry;
    u32 bucket;
    u8 inserted;
    u8 pad[3];
};
static_assert(sizeof(InsertResult) == 12);

FindResult find_entity(u32 table, u32 name) {
    auto& t = ref<XmlEntityTable>(table);
    const u32 bucket = t.buckets + 4 * (hash_name(name) % t.bucket_count);
    for (u32 e = ref<u32>(bucket); e; e = ref<XmlEntityEntry>(e).next)
        if (std::strcmp(ptr<char>(ref<XmlEntityEntry>(e).name), ptr<char>(name)) == 0) return {e, bucket};
    const u32 end = t.buckets + 4 * t.bucket_count;
    return {ref<u32>(end), end};
}

bool is_predefined(u32 r, u32 text) {
    for (u32 w : xml::reader(r).predefined)
        if (w == text) return true;
    return false;
}

// Frees every entry (and the names and texts that are not predefined) and empties the buckets.
void clear_entities(u32 r, u32 sp) {
    auto& t = table_of(r);
    for (u32 b = 0; b < t.bucket_count; b++) {
        u32 e = ref<u32>(t.buckets + 4 * b);
        while (e) {
            const auto entry = ref<XmlEntityEntry>(e);
            if (!is_predefined(r, entry.name)) xml::release(r, entry.name, sp);
            if (!is_predefined(r, entry.text)) xml::release(r, entry.text, sp);
            free_ref(t.alloc, e, sizeof(XmlEntityEntry), sp);
            e = entry.next;
        }
        if (t.buckets != gaddr(g_one_bucket)) ref<u32>(t.buckets + 4 * b) = 0;
    }
    t.count = 0;
}

}  // namespace

// ---- errors and storage ----

void xml::fail(u32 r, u32 error) {
    if (reader(r).error == 0) reader(r).error = error;
}

u32 xml::allocate(u32 r, u32 bytes, u32 sp) {
    return lo32(vcall(reader(r).allocator, ALLOC_SLOT_ALLOCATE, bytes, gaddr(kReaderTag), 0, sp));
}

void xml::release(u32 r, u32 block, u32 sp) {
    if (block) vcall(reader(r).allocator, ALLOC_SLOT_FREE, block, 0, 0, sp);
}

u32 xml::copy_text(u32 r, u32 text, u32 sp) {
    const u32 n = u32(std::strlen(ptr<char>(text)));
    const u32 copy = allocate(r, n + 1, sp);
    if (copy) std::memcpy(ptr<void>(copy), ptr<void>(text), n + 1);
    return copy;
}

// ---- string arena ----

bool xml::room(u32 r, u32 n, u32 sp) {
    auto& a = arena_of(r);
    const u32 p = a.cursor - a.token;
    if (n > XML_MAX_TOKEN_BYTES || p + n > XML_MAX_TOKEN_BYTES) {
        fail(r, XML_ERR_TOO_LARGE);
        return false;
    }
    u32 size = a.chunk_size;
    while (size < n + p + CHUNK_HEADER && size < 0x80000000u) size *= 2;
    if (reader(r).arena_bytes + size > XML_MAX_ARENA_BYTES) {
        fail(r, XML_ERR_TOO_LARGE);
        return false;
    }
    const u32 chunk = lo32(vcall(a.allocator, ALLOC_SLOT_ALLOCATE, size, gaddr(kArenaTag), 0, sp));
    if (!chunk) {
        fail(r, XML_ERR_MEMORY);
        return false;
    }
    reader(r).arena_bytes += size;
    ref<XmlArenaChunk>(chunk) = {a.chunk, chunk + CHUNK_HEADER, chunk + size};
    a.chunk = chunk;
    if (p) std::memmove(ptr<void>(chunk + CHUNK_HEADER), ptr<void>(a.token), p);
    a.token = chunk + CHUNK_HEADER;
    a.cursor = a.token + p;
    a.cap_end = chunk + size;
    return true;
}

bool xml::put_byte(u32 r, u32 byte, u32 sp) {
    auto& a = arena_of(r);
    if (a.cap_end - a.cursor < 1 && !room(r, 1, sp)) return false;
    ref<u8>(a.cursor++) = u8(byte);
    return true;
}

bool xml::put_bytes(u32 r, u32 text, u32 n, u32 sp) {
    auto& a = arena_of(r);
    if (a.cap_end - a.cursor < n && !room(r, n, sp)) return false;
    std::memcpy(ptr<void>(a.cursor), ptr<void>(text), n);
    a.cursor += n;
    return true;
}

bool xml::put_char(u32 r, u32 c, u32 sp) {
    u8 b[4];
    u32 n;
    if (c <= 0x7F) {
        auto& a = arena_of(r);
        if (a.cap_end != a.cursor) {  // the common case
            ref<u8>(a.cursor++) = u8(c);
            return true;
        }
        b[0] = u8(c);
        n = 1;
    } else if (c <= 0x7FF) {
        b[0] = u8(0xC0 | c >> 6), b[1] = u8(0x80 | (c & 0x3F)), n = 2;
    } else if (c <= 0xFFFF) {
        b[0] = u8(0xE0 | c >> 12), b[1] = u8(0x80 | (c >> 6 & 0x3F)), b[2] = u8(0x80 | (c & 0x3F)), n = 3;
    } else if (c > 0x1FFFFF) {
        b[0] = 0xEF, b[1] = 0xBF, b[2] = 0xBD, n = 3;
    } else {
        b[0] = u8(0xF0 | c >> 18), b[1] = u8(0x80 | (c >> 12 & 0x3F)), b[2] = u8(0x80 | (c >> 6 & 0x3F));
        b[3] = u8(0x80 | (c & 0x3F)), n = 4;
    }
    return put_bytes(r, gaddr(b), n, sp);
}

u32 xml::finish(u32 r, u32* length, u32 sp) {
    auto& a = arena_of(r);
    if (a.cap_end - a.cursor < 1 && !room(r, 1, sp)) return 0;
    ref<u8>(a.cursor) = 0;
    if (length) *length = a.cursor - a.token;
    const u32 token = a.token;
    a.token = a.cursor = a.cursor + 1;
    return token;
}

void xml::rewind(u32 r, u32 sp) {
    auto& a = arena_of(r);
    if (!a.mark) {
        rewind_all(r, sp);
        return;
    }
    const u32 at = a.mark + sizeof(XmlArenaMark);
    const u32 chunk = chunk_holding(r, at);
    if (!chunk) return;
    free_newer(r, chunk, sp);
    a.token = a.cursor = at;
}

void xml::roll_back(u32 r, u32 sp) {
    auto& a = arena_of(r);
    if (!a.mark) return;
    const XmlArenaMark m = ref<XmlArenaMark>(a.mark);
    a.mark = m.prev;
    const u32 chunk = chunk_holding(r, m.cursor);
    if (!chunk) return;
    a.token = m.token;
    a.cursor = m.cursor;
    free_newer(r, chunk, sp);
}

// ---- token vector ----

bool xml::push_token(u32 r, u32 token, u32 sp) {
    if (token_count(r) >= XML_MAX_TOKENS) {
        fail(r, XML_ERR_TOO_LARGE);
        return false;
    }
    u32 value = token;
    auto& v = reader(r).tokens;
    if (!lo32(f_002a4100(gaddr(&v), v.end, gaddr(&value), 0, sp))) {
        fail(r, XML_ERR_MEMORY);
        return false;
    }
    return true;
}

void xml::clear_tokens(u32 r) { reader(r).tokens.end = reader(r).tokens.begin; }
u32 xml::token_count(u32 r) { return (reader(r).tokens.end - reader(r).tokens.begin) / 4; }
u32 xml::token_at(u32 r, u32 i) { return ref<u32>(reader(r).tokens.begin + 4 * i); }

u32 xml::lookup_entity(u32 r, u32 name, u32 sp) {
    FindResult found{};
    u32 word = name;
    f_002a19d4(gaddr(&found), gaddr(&reader(r).entities), gaddr(&word), 0, sp);
    const auto& t = reader(r).entities;
    if (found.bucket == t.buckets + 4 * t.bucket_count) return 0;
    return ref<XmlEntityEntry>(found.entry).text;
}

// ---- lifecycle ----

// Construct (reader storage, Allocator or 0, chunk size or 0).
GUEST_FN(f_002a3fd8) {
    auto& x = xml::reader(r0);
    std::memset(&x, 0, sizeof x);
    const u32 allocator = r1 ? r1 : lo32(f_0027e560(0, 0, 0, 0, sp));
    x.allocator = allocator;
    x.entities.buckets = gaddr(g_one_bucket);
    x.entities.bucket_count = 1;
    x.entities.policy = {kMaxLoad, kGrowth, 0};
    x.entities.alloc = {allocator, 0};
    x.declaration_flag = 1;
    x.arena.allocator = allocator;
    x.arena.chunk_size = r2 ? r2 : DEFAULT_CHUNK;
    x.tokens.alloc = {allocator, 0};
    f_002a3ca0(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Set-up shared by construction and reset: token room, the predefined entities.
GUEST_FN(f_002a3ca0) {
    auto& x = xml::reader(r0);
    auto& v = x.tokens;
    if (v.cap - v.begin < 64) {
        const u32 block = lo32(f_002a26e8(gaddr(&v.alloc), 64, 0, 0, sp));
        if (block) {
            const u32 used = v.end - v.begin;
            if (used) std::memcpy(ptr<void>(block), ptr<void>(v.begin), used);
            if (v.begin) free_ref(v.alloc, v.begin, v.cap - v.begin, sp);
            v.begin = block;
            v.end = block + used;
            v.cap = block + 64;
        }
    }
    for (int i = 0; i < 10; i++) x.predefined[i] = gaddr(kPredefined[i]);
    for (int i = 0; i < 10; i += 2) {
        InsertResult result{};
        u32 pair[2] = {x.predefined[i], x.predefined[i + 1]};
        f_002a2b08(gaddr(&result), gaddr(&x.entities), gaddr(pair), 0, sp);
        if (!result.inserted && result.entry) ref<XmlEntityEntry>(result.entry).text = pair[1];
    }
    return ret(r0);
}

// Reset to the state after construction, keeping the reader's storage.
GUEST_FN(f_002a4264) {
    auto& x = xml::reader(r0);
    x.error = 0;
    x.depth = 0;
    while (x.top) f_002a1714(r0, 0, 0, 0, sp);
    x.source_depth = 0;
    x.position_source = 0;
    while (x.bindings) {
        const u32 b = x.bindings;
        x.bindings = ref<XmlPrefixBinding>(b).next;
        xml::free_binding(r0, b, sp);
    }
    x.default_binding = x.tag_binding = 0;
    while (x.registry) {
        const auto rec = ref<XmlPrefixRegistration>(x.registry);
        if (rec.owned) {
            xml::release(r0, rec.uri, sp);
            xml::release(r0, rec.prefix, sp);
        }
        xml::release(r0, x.registry, sp);
        x.registry = rec.next;
    }
    clear_entities(r0, sp);
    x.declaration_flag = 1;
    xml::release(r0, x.pending_entity, sp);
    x.pending_entity = 0;
    x.lookahead = 0;
    x.context = 0;
    x.event = 0;
    x.empty_element = x.cdata = 0;
    x.event_name = x.event_text = x.event_length = 0;
    x.arena.mark = 0;
    rewind_all(r0, sp);
    xml::clear_tokens(r0);
    x.line = 1;
    x.column = 0;
    x.offset = 0;
    x.doctype_name = x.system_literal = x.public_literal = 0;
    f_002a3ca0(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Destroy: reset, then free the token storage, the arena and the entity table.
GUEST_FN(f_002a45fc) {
    f_002a4264(r0, 0, 0, 0, sp);
    auto& x = xml::reader(r0);
    auto& v = x.tokens;
    if (v.begin) free_ref(v.alloc, v.begin, v.cap - v.begin, sp);
    v.begin = v.end = v.cap = 0;
    free_newer(r0, 0, sp);
    x.arena.token = x.arena.cursor = 0;
    clear_entities(r0, sp);
    auto& t = x.entities;
    if (t.buckets != gaddr(g_one_bucket)) free_ref(t.alloc, t.buckets, 4 * (t.bucket_count + 1), sp);
    t.buckets = gaddr(g_one_bucket);
    t.bucket_count = 1;
    return ret(r0);
}

// ---- arena entry points ----

// Make room (arena, bytes needed): answers 1, or 0 with the reader's error recorded.
GUEST_FN(f_002a1af0) { return ret(xml::room(reader_of_arena(r0), r1, sp) ? 1 : 0); }

// Append three bytes (arena, b0, b1, b2).
GUEST_FN(f_002a1b8c) {
    const u32 r = reader_of_arena(r0);
    auto& a = arena_of(r);
    if (a.cap_end - a.cursor < 3 && !xml::room(r, 3, sp)) return ret(0);
    ref<u8>(a.cursor) = u8(r1);
    ref<u8>(a.cursor + 1) = u8(r2);
    ref<u8>(a.cursor + 2) = u8(r3);
    a.cursor += 3;
    return ret(1);
}

// Append a code point in UTF-8 (arena, code point).
GUEST_FN(f_002a1bf0) { return ret(xml::put_char(reader_of_arena(r0), r1, sp) ? 1 : 0); }

// Finish the token (reader, address for the length or 0) -> token start, or 0 when the arena
// could not grow.
GUEST_FN(f_002a3208) {
    u32 length = 0;
    const u32 token = xml::finish(r0, &length, sp);
    if (token && r1) ref<u32>(r1) = length;
    return ret(token);
}

// Pop the newest mark and roll back to it (arena).
GUEST_FN(f_002a1920) {
    xml::roll_back(reader_of_arena(r0), sp);
    return ret(0);
}

// ---- token vector entry points ----

// Append (vector, address of the value): answers 1, or 0 when it could not grow.
GUEST_FN(f_002a4228) { return f_002a4100(r0, ref<WordVector>(r0).end, r1, 0, sp); }

// Insert before a position (vector, position, address of the value): answers 1, or 0 when the
// vector could not grow (nothing changes then).
GUEST_FN(f_002a4100) {
    auto& v = ref<WordVector>(r0);
    const u32 value = ref<u32>(r2);
    if (v.end == v.cap) {
        const u32 size = v.end - v.begin;
        if (size > 0x7FFFFFFFu) return ret(0);
        const u32 bytes = size ? 2 * size : 4;
        const u32 block = lo32(f_002a26e8(gaddr(&v.alloc), bytes, 0, 0, sp));
        if (!block) return ret(0);
        const u32 before = r1 - v.begin, after = v.end - r1;
        if (before) std::memcpy(ptr<void>(block), ptr<void>(v.begin), before);
        ref<u32>(block + before) = value;
        if (after) std::memcpy(ptr<void>(block + before + 4), ptr<void>(r1), after);
        if (v.begin) free_ref(v.alloc, v.begin, v.cap - v.begin, sp);
        v.begin = block;
        v.end = block + size + 4;
        v.cap = block + bytes;
        return ret(1);
    }
    std::memmove(ptr<void>(r1 + 4), ptr<void>(r1), v.end - r1);
    ref<u32>(r1) = value;
    v.end += 4;
    return ret(1);
}

// Number of entries (vector).
GUEST_FN(f_002a19c0) { return ret((ref<WordVector>(r0).end - ref<WordVector>(r0).begin) / 4); }

// Allocate through an AllocatorRef (reference, size).
GUEST_FN(f_002a26e8) { return ret(alloc_ref(ref<AllocatorRef>(r0), r1, sp)); }

// ---- entity table entry points ----

// Find (result pair, table, address of the name word) -> {entry, bucket address}, or the end.
GUEST_FN(f_002a19d4) {
    ref<FindResult>(r0) = find_entity(r1, ref<u32>(r2));
    return ret(r0);
}

// Insert when absent (result, table, address of {name, text}) -> {entry, bucket, inserted}.
// An entry that cannot be allocated gives {0, 0, 0}.
GUEST_FN(f_002a2b08) {
    auto& out = ref<InsertResult>(r0);
    auto& t = ref<XmlEntityTable>(r1);
    const u32 name = ref<u32>(r2), text = ref<u32>(r2 + 4);
    out = {};
    const FindResult found = find_entity(r1, name);
    if (found.bucket != t.buckets + 4 * t.bucket_count) {
        out.entry = found.entry;
        out.bucket = found.bucket;
        return ret(r0);
    }
    struct {
        u8 grow;
        u8 pad[3];
        u32 count;
    } policy{};
    StackArgs more(sp, {1});
    f_00293584(gaddr(&policy), gaddr(&t.policy), t.bucket_count, t.count, more.sp);
    if (policy.grow) f_002a29e8(r1, policy.count, 0, 0, sp);
    if (t.buckets == gaddr(g_one_bucket)) return ret(r0);  // the first growth failed
    const u32 entry = alloc_ref(t.alloc, sizeof(XmlEntityEntry), sp);
    if (!entry) return ret(r0);
    const u32 bucket = t.buckets + 4 * (hash_name(name) % t.bucket_count);
    ref<XmlEntityEntry>(entry) = {name, text, ref<u32>(bucket)};
    ref<u32>(bucket) = entry;
    t.count++;
    out.entry = entry;
    out.bucket = bucket;
    out.inserted = 1;
    return ret(r0);
}

// Rehash (table, new bucket count): answers 1, or 0 when the new array could not be allocated
// (the table is unchanged then).
GUEST_FN(f_002a29e8) {
    auto& t = ref<XmlEntityTable>(r0);
    if (r1 == 0 || r1 >= 0x3FFFFFFFu) return ret(0);
    const u32 fresh = alloc_ref(t.alloc, 4 * (r1 + 1), sp);
    if (!fresh) return ret(0);
    std::memset(ptr<void>(fresh), 0, 4 * r1);
    ref<u32>(fresh + 4 * r1) = 0xFFFFFFFFu;
    for (u32 b = 0; b < t.bucket_count; b++) {
        u32 e = ref<u32>(t.buckets + 4 * b);
        while (e) {
            auto& entry = ref<XmlEntityEntry>(e);
            const u32 next = entry.next;
            const u32 bucket = fresh + 4 * (hash_name(entry.name) % r1);
            entry.next = ref<u32>(bucket);
            ref<u32>(bucket) = e;
            e = next;
        }
    }
    if (t.bucket_count > 1) free_ref(t.alloc, t.buckets, 4 * (t.bucket_count + 1), sp);
    t.buckets = fresh;
    t.bucket_count = r1;
    return ret(1);
}

// ---- statics ----

AllocByteString g_xml_empty_string;

// The 8-bit string destructor that runs at exit for the shared empty value.
GUEST_FN(f_002a2cc0) {
    auto& s = ref<AllocByteString>(r0);
    if (s.cap - s.begin > 1)
        vcall(s.alloc.allocator, ALLOC_SLOT_FREE, s.begin, s.cap - s.begin, s.alloc.flags, sp);
    return ret(r0);
}

// Static set-up: the shared empty value.
GUEST_FN(f_002a2940) {
    auto& s = g_xml_empty_string;
    s.begin = s.end = gaddr(g_empty_bytes);
    s.cap = s.begin + 1;
    s.alloc = {0, 0};
    imp___aeabi_atexit(gaddr(&s), guest_word_value(GuestWord(f_002a2cc0)), data_object("__dso_handle"), 0,
                       sp);
    return ret(0);
}
GUEST_INIT(f_002a2940);
