// Chunk file reader: reads a chunk file (four-character ids, big-endian sizes, groups of further
// chunks, a pad byte after odd data chunks) whole into a tree of ChunkNodes held by shared
// references, and answers child lookups, payload streams, sizes and property searches on it.
//
// A chunk file is outside input. Every size is checked against the bytes its enclosing group (or,
// at the top, the stream) still holds before anything is read, skipped or allocated; a chunk
// that would end past its group, nesting deeper than MAX_DEPTH and every short read fail the
// parse cleanly with an empty result. Each chunk consumes at least its header, so a parse always
// ends.
#include <cstring>

#include "game/core/log_types.h"
#include "game/core/types.h"
#include "game/render/chunk_types.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_ChunkNodeBlock[];
extern u32 vt_ChunkPlainBlock[];
extern u32 vt_ChunkReaderContext[];

namespace {

constexpr u32 STREAM_SIZE = 2, STREAM_READ = 3, STREAM_TELL = 4, STREAM_SEEK = 5;
constexpr u32 SEEK_CURRENT = 1;
constexpr u32 FS_OPEN = 2;
constexpr u32 BUFFER_SIZE = 4096;
constexpr u32 UNKNOWN = 0xFFFFFFFFu;
constexpr u32 MAX_SIZE = 0x7FFFFFF0u;  // no chunk of a 32-bit stream comes near this
constexpr u32 MAX_DEPTH = 256;         // groups inside groups
constexpr u32 GROUP_MIN = 7;           // a group holding this many bytes or fewer has no children
constexpr u32 STREAM_VIEW_SIZE = 16;
constexpr u32 CHANNEL_SIZE = 204;
constexpr u8 BLOCK_DISPOSES = 0x80;

// The five reserved ids, in the order they are tried, and the kinds they select.
constexpr u8 kGroupId[4] = {'F', 'O', 'R', 'M'};
constexpr u8 kFillerId[4] = {' ', ' ', ' ', ' '};
constexpr u8 kCollectionId[4] = {'C', 'A', 'T', ' '};
constexpr u8 kListId[4] = {'L', 'I', 'S', 'T'};
constexpr u8 kPropertiesId[4] = {'P', 'R', 'O', 'P'};
// Ids refused in any file: these three stems with a digit 1 to 9.
constexpr u8 kRefusedStems[3][3] = {{'F', 'O', 'R'}, {'L', 'I', 'S'}, {'C', 'A', 'T'}};
// The type of a property group that serves every requesting chunk.
constexpr char16_t kWildcardType[] = u"JJJJ";

constexpr char16_t kErrorLogName[] = u"ChunkReadError";
constexpr char16_t kWarningLogName[] = u"ChunkReadWarning";
constexpr char16_t kStepLogName[] = u"ChunkReadSteps";
constexpr char kChannelAllocatorName[] = "ChunkReadChannel";

u32 g_error_log = 0, g_warning_log = 0, g_step_log = 0;

// A shared reference's control block that holds and disposes of its object.
struct OwningBlock {
    SharedControlBlock block;
    u32 object;
};
static_assert(sizeof(OwningBlock) == 20);

ChunkNode& node_at(u32 n) { return ref<ChunkNode>(n); }

u32 default_allocator(u32 sp) { return lo32(f_00350930(0, 0, 0, 0, sp)); }

// ---- log channels ----

template <u32 N>
u32 channel(u32& slot, const char16_t (&name)[N], u32 enabled, u32 sp) {
    if (slot) return slot;
    WString text{};
    f_00348210(gaddr(&text.alloc), gaddr(kChannelAllocatorName), 0, 0, sp);
    f_0003dbb0(gaddr(&text), gaddr(name), gaddr(name) + 2 * (N - 1), 0, sp);
    const u32 block =
        lo32(vcall(default_allocator(sp), ALLOC_ALIGNED, CHANNEL_SIZE, 0, 0, StackArgs(sp, {4, 0}).sp));
    if (block) slot = lo32(f_00324424(block, gaddr(&text), 0, enabled, StackArgs(sp, {0}).sp));
    f_00048dc4(gaddr(&text), 0, 0, 0, sp);
    return slot;
}

// Errors and warnings are marked by fetching their channel; nothing is written to it.
void report_error(u32 sp) { f_0034c46c(0, 0, 0, 0, sp); }
void report_warning(u32 sp) { f_0034c5b4(0, 0, 0, 0, sp); }

// ---- shared references ----

// {object, a fresh control block}; an object without a block when the block cannot be made.
SharedPtr make_ref(u32 object, bool disposes, u32 sp) {
    const u32 size = disposes ? sizeof(OwningBlock) : sizeof(SharedControlBlock);
    const u32 b = lo32(f_0027e8e8(size, 0, 0, 0, sp));
    if (!b) return {object, 0};
    ref<SharedControlBlock>(b) = {gaddr(disposes ? vt_ChunkNodeBlock : vt_ChunkPlainBlock),
                                  1,
                                  1,
                                  u8(size),
                                  u8(disposes ? BLOCK_DISPOSES : 0),
                                  0};
    if (disposes) ref<OwningBlock>(b).object = object;
    return {object, b};
}

// An empty reference: no object, a control block of its own.
void put_empty(u32 out, u32 sp) { ref<SharedPtr>(out) = make_ref(0, false, sp); }

void put_copy(u32 out, const SharedPtr& from) {
    SharedPtr copy;
    shared_copy(copy, from);
    ref<SharedPtr>(out) = copy;
}

// ---- nodes ----

u32 child_count(const ChunkNode& n) { return (n.children.end - n.children.begin) / sizeof(SharedPtr); }
SharedPtr& child_ref(const ChunkNode& n, u32 i) {
    return ref<SharedPtr>(n.children.begin + i * sizeof(SharedPtr));
}
u32 child_at(const ChunkNode& n, u32 i) { return child_ref(n, i).obj; }

u32 header_length(const ChunkNode& n) {
    return n.kind == CHUNK_PROPERTIES ? CHUNK_PROPERTIES_HEADER : CHUNK_HEADER;
}

bool same_name(const WString& a, const WString& b) {
    const u32 n = wstring_length(a);
    return n == wstring_length(b) &&
           (n == 0 || std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), 2 * n) == 0);
}

template <u32 N>
bool name_is(const WString& a, const char16_t (&text)[N]) {
    return wstring_length(a) == N - 1 && std::memcmp(ptr<void>(a.begin), text, 2 * (N - 1)) == 0;
}

// A new node of `kind` with the four name bytes (text up to a zero byte); 0 when out of memory.
u32 new_node(const u8 (&name)[4], u32 size, u32 parent, s32 kind, u32 sp) {
    const u32 n =
        lo32(vcall(default_allocator(sp), ALLOC_ALIGNED, sizeof(ChunkNode), 0, 0, StackArgs(sp, {4, 0}).sp));
    if (!n) return 0;
    std::memset(ptr<void>(n), 0, sizeof(ChunkNode));
    char text[5] = {0};
    std::memcpy(text, name, 4);
    f_0034da5c(n + offsetof(ChunkNode, name), gaddr(text), 0, 0, sp);
    auto& node = node_at(n);
    node.size = size;
    node.parent = parent;
    node.kind = kind;
    f_00348210(n + offsetof(ChunkNode, children.alloc), 0, 0, 0, sp);
    return n;
}

// Destroys a node that no shared reference holds yet, and frees it.
void drop_node(u32 n, u32 sp) {
    f_0034bc9c(n, 0, 0, 0, sp);
    vcall(default_allocator(sp), ALLOC_FREE, n, sizeof(ChunkNode), 0, sp);
}

// ---- reading through the context ----

u32 ctx_size(u32 ctx, u32 sp) { return lo32(vcall(ctx, STREAM_SIZE, 0, 0, 0, sp)); }
u32 ctx_tell(u32 ctx, u32 sp) { return lo32(vcall(ctx, STREAM_TELL, 0, 0, 0, sp)); }
bool ctx_read(u32 ctx, u32 dst, u32 n, u32 sp) {
    return n == 0 || lo32(vcall(ctx, STREAM_READ, dst, n, 0, sp)) == n;
}
// Skips n bytes forward (n never exceeds MAX_SIZE + 1, so the offset stays positive).
void ctx_skip(u32 ctx, u32 n, u32 sp) {
    if (n) vcall(ctx, STREAM_SEEK, n, SEEK_CURRENT, 0, sp);
}

u32 read_be32(const u8 (&b)[4]) { return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3]; }

bool is_refused(const u8 (&id)[4]) {
    if (id[3] < '1' || id[3] > '9') return false;
    for (const auto& stem : kRefusedStems)
        if (std::memcmp(id, stem, 3) == 0) return true;
    return false;
}

// The kind an id selects; -1 for a refused id.
s32 kind_of(const u8 (&id)[4]) {
    if (std::memcmp(id, kGroupId, 4) == 0) return CHUNK_GROUP;
    if (std::memcmp(id, kFillerId, 4) == 0) return CHUNK_FILLER;
    if (std::memcmp(id, kCollectionId, 4) == 0) return CHUNK_COLLECTION;
    if (std::memcmp(id, kListId, 4) == 0) return CHUNK_LIST;
    if (std::memcmp(id, kPropertiesId, 4) == 0) return CHUNK_PROPERTIES;
    return is_refused(id) ? -1 : CHUNK_DATA;
}

// Whether a pad byte follows a chunk of this kind and size inside `room` bytes: data chunks and
// fillers of odd size, when the enclosing group still holds the byte.
bool padded(s32 kind, u32 header, u32 size, u32 room) {
    return (kind == CHUNK_DATA || kind == CHUNK_FILLER) && (size & 1) &&
           (room == UNKNOWN || u64(header) + size + 1 <= room);
}

// Appends a new node to its parent's children, held by a new shared reference; a node that
// cannot be appended is destroyed.
bool adopt(u32 parent, u32 child, u32 sp) {
    SharedPtr held = make_ref(child, true, sp);
    if (!held.ctrl) {
        drop_node(child, sp);
        return false;
    }
    auto& children = node_at(parent).children;
    const bool ok = lo32(f_0034bf8c(gaddr(&children), children.end, gaddr(&held), 0, sp)) != 0;
    shared_release(held, sp);
    return ok;
}

// Reads the children of a group of `size` payload bytes; false when one fails.
bool parse_children(u32 ctx, u32 group, u32 size, u32 sp) {
    auto& c = ref<ChunkReaderContext>(ctx);
    u32 remaining = size;
    while (remaining > GROUP_MIN) {
        const u32 room = c.room, depth = c.depth;
        c.room = remaining;
        c.depth = depth + 1;
        u8 failed = 0;
        const u32 child = lo32(f_0034c84c(ctx, group, gaddr(&failed), 0, sp));
        c.room = room;
        c.depth = depth;
        if (!child) return false;
        const auto& ch = node_at(child);
        // What the child occupied: header, payload and pad byte (a group's leftover bytes are
        // skipped with it); the parse made sure it fits.
        const u32 header = header_length(ch);
        remaining -= header + ch.size + (padded(ch.kind, header, ch.size, remaining) ? 1 : 0);
        if (ch.kind == CHUNK_FILLER)
            drop_node(child, sp);
        else if (!adopt(group, child, sp))
            return false;
    }
    // Bytes too few to hold a chunk end the group.
    ctx_skip(ctx, remaining, sp);
    return true;
}

// Fails a parse: sets the flag, marks the error and answers null.
u64 fail(u32 flag, u32 sp) {
    ref<u8>(flag) = 1;
    report_error(sp);
    return ret(0);
}

}  // namespace

// Control blocks: a node's block disposes of it through the node destructor; the plain block
// (empty references, streams) leaves its object to the object's own deleting destructor.
GUEST_TABLE(vt_ChunkNodeBlock, f_0033d4bc, f_0033d4c4, f_0033d638);
GUEST_TABLE(vt_ChunkPlainBlock, f_0033d4bc, f_0033d4c4, f_0033d4c0);
// Reader context: slots 2 to 5 forward to the stream.
GUEST_TABLE(vt_ChunkReaderContext, f_0033d4bc, f_0033d4bc, f_0034b570, f_0034b58c, f_0034b5a8, f_0034b5c4);

// Reader context forwarders (context, arguments): the stream's size, read, tell and seek.
GUEST_FN(f_0034b570) { return vcall(ref<ChunkReaderContext>(r0).stream, STREAM_SIZE, r1, r2, r3, sp); }
GUEST_FN(f_0034b58c) { return vcall(ref<ChunkReaderContext>(r0).stream, STREAM_READ, r1, r2, r3, sp); }
GUEST_FN(f_0034b5a8) { return vcall(ref<ChunkReaderContext>(r0).stream, STREAM_TELL, r1, r2, r3, sp); }
GUEST_FN(f_0034b5c4) { return vcall(ref<ChunkReaderContext>(r0).stream, STREAM_SEEK, r1, r2, r3, sp); }

// The reader's log channels (error, warning, parse steps), made on first use.
GUEST_FN(f_0034c46c) { return ret(channel(g_error_log, kErrorLogName, 1, sp)); }
GUEST_FN(f_0034c5b4) { return ret(channel(g_warning_log, kWarningLogName, 1, sp)); }
GUEST_FN(f_0034c700) { return ret(channel(g_step_log, kStepLogName, 0, sp)); }

// Payload pointer (node): 0 when the node has none.
GUEST_FN(f_0034b5e4) { return ret(node_at(r0).data); }

// Whether a name (WString) is the wildcard property type.
GUEST_FN(f_0034b648) { return ret(name_is(ref<WString>(r0), kWildcardType) ? 1 : 0); }

// Size query (node): the size field; a node that is not a data chunk adds, for each child, the
// child's size query (plus one when odd) and its header length.
GUEST_FN(f_0034b6c4) {
    const auto& n = node_at(r0);
    u32 total = n.size;
    if (n.kind != CHUNK_DATA)
        for (u32 i = 0; i < child_count(n); i++) {
            const u32 c = child_at(n, i);
            const u32 s = lo32(f_0034b6c4(c, 0, 0, 0, sp));
            total += s + (s & 1) + header_length(node_at(c));
        }
    return ret(total);
}

// First child (result, node): a new reference to it, or an empty reference.
GUEST_FN(f_0034ba7c) {
    const auto& n = node_at(r1);
    if (child_count(n))
        put_copy(r0, child_ref(n, 0));
    else
        put_empty(r0, sp);
    return ret(r0);
}

// Payload stream (result, node): a memory stream over the payload, for a group of kind 0 with
// exactly one child that is a data chunk that child's, else an empty reference. The stream reads
// the node's block in place: the tree must outlive it.
GUEST_FN(f_0034baec) {
    const auto& n = node_at(r1);
    if (n.data) {
        SharedPtr held{0, 0};
        if (const u32 view = lo32(f_0027e8e8(STREAM_VIEW_SIZE, 0, 0, 0, sp))) {
            f_003529ac(view, n.data, n.size, 0, sp);
            held = make_ref(view, false, sp);
            if (!held.ctrl) vcall(view, 1, 0, 0, 0, sp);
        }
        if (held.ctrl)
            ref<SharedPtr>(r0) = held;
        else
            put_empty(r0, sp);
        return ret(r0);
    }
    if (n.kind == CHUNK_GROUP && child_count(n) == 1 && node_at(child_at(n, 0)).kind == CHUNK_DATA)
        return f_0034baec(r0, child_at(n, 0), 0, 0, sp);
    put_empty(r0, sp);
    return ret(r0);
}

// Node destructor: frees the payload block, detaches and releases every child (a child that
// outlives this node becomes a top-level node), frees the children storage and the name.
GUEST_FN(f_0034bc9c) {
    auto& n = node_at(r0);
    if (n.data) vcall(default_allocator(sp), ALLOC_FREE, n.data - 4, n.size + 4, 0, sp);
    n.data = 0;
    for (u32 i = 0; i < child_count(n); i++) {
        SharedPtr& c = child_ref(n, i);
        if (c.obj) node_at(c.obj).parent = 0;
        shared_release(c, sp);
    }
    if (n.children.begin)
        f_00348290(r0 + offsetof(ChunkNode, children.alloc), n.children.begin,
                   n.children.cap - n.children.begin, 0, sp);
    n.children.begin = n.children.end = n.children.cap = 0;
    f_00048dc4(r0 + offsetof(ChunkNode, name), 0, 0, 0, sp);
    return ret(r0);
}

// Property search (result, node, wanted name, requesting node): from the node up through its
// parents, the first list holding a property group whose first child has the wanted name and
// whose type is the requesting node's name; failing that in a list, the last such group of the
// wildcard type; an empty reference when no list has one.
GUEST_FN(f_0034bd34) {
    const auto& wanted = ref<WString>(r2);
    for (u32 at = r1; at; at = node_at(at).parent) {
        const auto& n = node_at(at);
        if (n.kind != CHUNK_LIST) continue;
        const SharedPtr* wildcard = nullptr;
        for (u32 i = 0; i < child_count(n); i++) {
            const SharedPtr& group = child_ref(n, i);
            const auto& g = node_at(group.obj);
            if (g.kind != CHUNK_PROPERTIES || child_count(g) == 0) continue;
            if (!same_name(node_at(child_at(g, 0)).name, wanted)) continue;
            if (r3 && same_name(g.name, node_at(r3).name)) {
                put_copy(r0, group);
                return ret(r0);
            }
            if (lo32(f_0034b648(gaddr(&g.name), 0, 0, 0, sp)) & 0xFF) wildcard = &group;
        }
        if (wildcard) {
            put_copy(r0, *wildcard);
            return ret(r0);
        }
    }
    put_empty(r0, sp);
    return ret(r0);
}

// Inserts a copy of a shared reference (children vector, position, reference) before the
// position, growing the storage to one entry at first, then to twice its capacity. Answers the
// inserted entry, or 0 (vector unchanged) when the storage cannot grow.
GUEST_FN(f_0034bf8c) {
    auto& v = ref<ChunkChildren>(r0);
    const u32 entry = sizeof(SharedPtr);
    const u32 count = (v.end - v.begin) / entry;
    const u32 index = r1 >= v.begin && r1 - v.begin < count * entry ? (r1 - v.begin) / entry : count;
    if (v.end == v.cap) {
        const u32 cap = (v.cap - v.begin) / entry, grown = cap ? 2 * cap : 1;
        const u32 fresh = lo32(f_00348298(r0 + offsetof(ChunkChildren, alloc), grown * entry, 0, 0, sp));
        if (!fresh) return ret(0);
        if (count) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), count * entry);
        if (v.begin) f_00348290(r0 + offsetof(ChunkChildren, alloc), v.begin, cap * entry, 0, sp);
        v.begin = fresh;
        v.end = fresh + count * entry;
        v.cap = fresh + grown * entry;
    }
    const u32 at = v.begin + index * entry;
    std::memmove(ptr<void>(at + entry), ptr<void>(at), (count - index) * entry);
    SharedPtr copy;
    shared_copy(copy, ref<SharedPtr>(r2));
    ref<SharedPtr>(at) = copy;
    v.end += entry;
    return ret(at);
}

// Child lookup (result, node, name): a new reference to the first child with that name; else,
// for a node with a parent, the property the property search finds for the name there; else an
// empty reference.
GUEST_FN(f_0034c2f0) {
    const auto& n = node_at(r1);
    const auto& wanted = ref<WString>(r2);
    for (u32 i = 0; i < child_count(n); i++)
        if (same_name(node_at(child_at(n, i)).name, wanted)) {
            put_copy(r0, child_ref(n, i));
            return ret(r0);
        }
    if (n.parent) {
        SharedPtr found{0, 0};
        f_0034bd34(gaddr(&found), n.parent, r2, r1, sp);
        if (found.obj) {
            ref<SharedPtr>(r0) = found;
            return ret(r0);
        }
        shared_release(found, sp);
    }
    put_empty(r0, sp);
    return ret(r0);
}

// Parses one chunk (reader context, parent node or 0, error flag byte): the node, with
// everything inside it for a group; 0 with the flag set on an error. The context's room bounds
// the chunk; its depth bounds the nesting.
GUEST_FN(f_0034c84c) {
    const u32 ctx = r0, parent = r1, flag = r2;
    const auto& c = ref<ChunkReaderContext>(ctx);
    f_0034c700(0, 0, 0, 0, sp);
    if (c.depth > MAX_DEPTH) return fail(flag, sp);

    u8 id[4];
    if (!ctx_read(ctx, gaddr(id), 4, sp)) return fail(flag, sp);
    const s32 kind = kind_of(id);
    if (kind < 0) return fail(flag, sp);
    u32 header = CHUNK_HEADER;
    if (kind == CHUNK_PROPERTIES) {
        // The type takes the place of the id as the name.
        if (!ctx_read(ctx, gaddr(id), 4, sp)) return fail(flag, sp);
        header = CHUNK_PROPERTIES_HEADER;
    }
    u8 size_bytes[4] = {0, 0, 0, 0};
    const u32 size = ctx_read(ctx, gaddr(size_bytes), 4, sp) ? read_be32(size_bytes) : 0;

    // The chunk must end inside what encloses it.
    if (size > MAX_SIZE || (c.room != UNKNOWN && u64(header) + size > c.room)) return fail(flag, sp);
    const bool pad = padded(kind, header, size, c.room);

    if (kind == CHUNK_FILLER) {
        ctx_skip(ctx, size + (pad ? 1 : 0), sp);
        const u8 none[4] = {0, 0, 0, 0};
        const u32 n = new_node(none, size, parent, CHUNK_FILLER, sp);
        return n ? ret(n) : fail(flag, sp);
    }

    const s32 parent_kind = parent ? node_at(parent).kind : -1;
    if (kind == CHUNK_DATA && !parent) return fail(flag, sp);
    if (kind == CHUNK_PROPERTIES && (parent_kind != CHUNK_LIST || size <= GROUP_MIN)) return fail(flag, sp);
    if (kind == CHUNK_GROUP && parent_kind == CHUNK_GROUP) report_warning(sp);

    const u32 n = new_node(id, size, parent, kind, sp);
    if (!n) return fail(flag, sp);

    if (kind == CHUNK_DATA) {
        const u32 block =
            lo32(vcall(default_allocator(sp), ALLOC_ALIGNED, size + 4, 0, 0, StackArgs(sp, {4, 0}).sp));
        if (!block) {
            drop_node(n, sp);
            return fail(flag, sp);
        }
        store32(block, size);
        node_at(n).data = block + 4;
        if (!ctx_read(ctx, block + 4, size, sp)) {
            drop_node(n, sp);
            return fail(flag, sp);
        }
        if (pad) ctx_skip(ctx, 1, sp);
        return ret(n);
    }

    if (!parse_children(ctx, n, size, sp)) {
        drop_node(n, sp);
        return fail(flag, sp);
    }
    return ret(n);
}

// Parses the top-level chunk at the stream's position (result, shared reference to the stream):
// the tree, or an empty reference on an error. Bytes left after it draw a warning.
GUEST_FN(f_0034d04c) {
    const u32 stream = ref<SharedPtr>(r1).obj;
    ChunkReaderContext ctx{gaddr(vt_ChunkReaderContext), stream, UNKNOWN, 0};
    const u32 context = gaddr(&ctx);
    const u32 total = ctx_size(context, sp), start = ctx_tell(context, sp);
    if (total != UNKNOWN && start != UNKNOWN) ctx.room = start <= total ? total - start : 0;
    u8 failed = 0;
    const u32 root = lo32(f_0034c84c(context, 0, gaddr(&failed), 0, sp));
    if (!root || failed) {
        if (root) drop_node(root, sp);
        report_error(sp);
        put_empty(r0, sp);
        return ret(r0);
    }
    const u32 at = ctx_tell(context, sp), end = ctx_size(context, sp);
    if (at != UNKNOWN && end != UNKNOWN && end > at) report_warning(sp);
    SharedPtr held = make_ref(root, true, sp);
    if (!held.ctrl) {
        drop_node(root, sp);
        put_empty(r0, sp);
        return ret(r0);
    }
    ref<SharedPtr>(r0) = held;
    return ret(r0);
}

// Loads a chunk file (result, path WString): opened through the file system and read through a
// 4096-byte buffered stream; an empty reference when it cannot be opened or does not parse.
GUEST_FN(f_0034d240) {
    const u32 out = r0, path = r1;
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp));
    SharedPtr file{0, 0};
    if (fs) call_ind(ref<u32>(ref<u32>(fs) + 4 * FS_OPEN), gaddr(&file), fs, path, 0, sp);
    if (!file.obj) {
        report_warning(sp);
        shared_release(file, sp);
        put_empty(out, sp);
        return ret(out);
    }
    SharedPtr buffered{0, 0};
    if (const u32 b = lo32(f_0027e8e8(sizeof(BufferedStream), 0, 0, 0, sp))) {
        f_00347e48(b, gaddr(&file), BUFFER_SIZE, 0, sp);
        buffered = make_ref(b, false, sp);
        if (!buffered.ctrl) vcall(b, 1, 0, 0, 0, sp);
    }
    shared_release(file, sp);
    if (!buffered.ctrl) {
        put_empty(out, sp);
        return ret(out);
    }
    f_0034d04c(out, gaddr(&buffered), 0, 0, sp);
    shared_release(buffered, sp);
    return ret(out);
}
