// The shared records of the online request manager: 8-bit texts, byte buffers, the ordered text
// map, request descriptions and response events, each owned through a shared pointer whose
// control block disposes of it. Counts change atomically: a description is made on the login
// thread and handed to the game thread. Buffers and maps may hold a password or a token, so their
// bytes are wiped before they are freed.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/net/online/online_types.h"
#include "game/shell/app_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace net;

// Owning control blocks: 0 destructor (nothing to do), 1 deleting destructor, 2 dispose.
GUEST_TABLE(vt_OnlineRequestControl, f_0036fe34, f_0027e660, f_001a8040);
GUEST_TABLE(vt_ResponseEventControl, f_0036fe34, f_0027e660, f_001a85dc);
GUEST_TABLE(vt_ByteBufferControl, f_0036fe34, f_0027e660, f_001a8870);
GUEST_TABLE(vt_TextMapControl, f_0036fe34, f_0027e660, f_001aaf5c);

// The one buffer every empty text points at.
alignas(4) char g_empty_text[4] = {0, 0, 0, 0};

u32 heap_new(u32 size, u32 sp) { return lo32(f_0027e7c4(size, 0, 0, 0, sp)); }
void heap_delete(u32 block, u32 sp) {
    if (block) f_0027e660(block, 0, 0, 0, sp);
}

void own(SharedPtr& p, u32 obj, u32 vtable, u32 sp) {
    p.obj = obj;
    p.ctrl = heap_new(sizeof(OwningControlBlock), sp);
    if (p.ctrl) ref<OwningControlBlock>(p.ctrl) = {vtable, 1, 1, CONTROL_OWNING, 0, obj};
}

void copy_slot(SharedSlot& dst, const SharedPtr& src) {
    shared_copy(dst.ptr, src);
    dst.unused = 0;
}

bool key_less(u32 a, u32 b) {
    const ByteString& x = ref<ByteString>(a);
    const ByteString& y = ref<ByteString>(b);
    const u32 lx = text_length(x), ly = text_length(y);
    const int c = std::memcmp(ptr<void>(x.begin), ptr<void>(y.begin), lx < ly ? lx : ly);
    return c < 0 || (c == 0 && lx < ly);
}

void destroy_map_nodes(u32 n, u32 sp) {
    while (n) {
        TextMapNode& node = ref<TextMapNode>(n);
        destroy_map_nodes(node.links.right, sp);
        const u32 left = node.links.left;
        text_wipe(node.key, sp);
        text_wipe(node.value, sp);
        heap_delete(n, sp);
        n = left;
    }
}

u64 release(u32 p, u32 sp) {
    shared_release(ref<SharedPtr>(p), sp);
    return ret(p);
}

}  // namespace

namespace net {

void text_init(ByteString& s) { s = {gaddr(g_empty_text), gaddr(g_empty_text), gaddr(g_empty_text) + 1}; }

void text_free(ByteString& s, u32 sp) {
    if (s.cap - s.begin > 1) heap_delete(s.begin, sp);
    text_init(s);
}

void text_wipe(ByteString& s, u32 sp) {
    if (s.cap - s.begin > 1) std::memset(ptr<void>(s.begin), 0, s.cap - s.begin);
    text_free(s, sp);
}

void text_assign(ByteString& s, const char* bytes, u32 length, u32 sp) {
    if (s.cap - s.begin < length + 1 || s.cap - s.begin <= 1) {
        if (length == 0) {
            text_free(s, sp);
            return;
        }
        const u32 block = heap_new(length + 1, sp);
        if (!block) return;
        text_free(s, sp);
        s = {block, block, block + length + 1};
    }
    std::memmove(ptr<void>(s.begin), bytes, length);
    s.end = s.begin + length;
    ref<u8>(s.end) = 0;
}

void text_append(ByteString& s, const char* bytes, u32 length, u32 sp) {
    const u32 have = text_length(s);
    if (have + length + 1 > s.cap - s.begin) {
        u32 want = 2 * (s.cap - s.begin);
        if (want < have + length + 1) want = have + length + 1;
        const u32 block = heap_new(want, sp);
        if (!block) return;
        std::memcpy(ptr<void>(block), ptr<void>(s.begin), have);
        if (s.cap - s.begin > 1) {
            std::memset(ptr<void>(s.begin), 0, have);
            heap_delete(s.begin, sp);
        }
        s = {block, block + have, block + want};
    }
    std::memcpy(ptr<void>(s.end), bytes, length);
    s.end += length;
    ref<u8>(s.end) = 0;
}

u32 default_allocate(u32 size, u32 sp) {
    const u32 alloc = lo32(f_00206c44(0, 0, 0, 0, sp));
    const u32 block = gallocator_aligned(alloc, size, 0, 0, 4, 0, sp);
    if (block) std::memset(ptr<void>(block), 0, size);
    return block;
}

void default_free(u32 block, u32 size, u32 sp) {
    if (!block) return;
    const u32 alloc = lo32(f_00206c44(0, 0, 0, 0, sp));
    vcall(alloc, ALLOC_SLOT_FREE, block, size, 0, sp);
}

void make_buffer(SharedPtr& out, u32 sp) {
    own(out, default_allocate(sizeof(ByteBuffer), sp), gaddr(vt_ByteBufferControl), sp);
}

void buffer_append(u32 buffer, const u8* bytes, u32 n, u32 sp) {
    ByteBuffer& b = ref<ByteBuffer>(buffer);
    for (u32 i = 0; i < n; i++) {
        if (b.end == b.cap) {
            const u32 size = b.cap - b.begin;
            const u32 grown = size ? 2 * size : 1;
            const u32 block = heap_new(grown, sp);
            if (!block) return;
            if (size) {
                std::memcpy(ptr<void>(block), ptr<void>(b.begin), size);
                std::memset(ptr<void>(b.begin), 0, size);
                heap_delete(b.begin, sp);
            }
            b = {block, block + size, block + grown};
        }
        ref<u8>(b.end++) = bytes[i];
    }
}

void make_text_map(SharedPtr& out, u32 sp) {
    const u32 m = default_allocate(sizeof(TextMap), sp);
    if (m) f_001aa8a4(m, 0, 0, 0, sp);
    f_001aa8cc(gaddr(&out), m, 0, 0, sp);
}

void text_map_insert(u32 map, const char* key, u32 key_len, const char* value, u32 value_len, u32 sp) {
    if (!map) return;
    ByteString k;
    text_init(k);
    text_assign(k, key, key_len, sp);
    const omap::Position at = omap::locate_unique(map, gaddr(&k), key_less);
    if (at.found) {
        text_free(k, sp);
        return;
    }
    const u32 n = heap_new(sizeof(TextMapNode), sp);
    if (!n) {
        text_free(k, sp);
        return;
    }
    TextMapNode& node = ref<TextMapNode>(n);
    std::memset(&node, 0, sizeof node);
    node.key = k;
    text_init(node.value);
    text_assign(node.value, value, value_len, sp);
    omap::link(map, omap::goes_left(map, at.node, gaddr(&node.key), key_less), n, at.node);
}

void text_map_insert(u32 map, const char* key, const char* value, u32 sp) {
    text_map_insert(map, key, u32(std::strlen(key)), value, u32(std::strlen(value)), sp);
}

void make_request(SharedPtr& out, u32 handler, s32 kind, const char* url, const SharedPtr& header_map,
                  const SharedPtr& body, u32 sp) {
    SharedPtr none{0, 0};
    const u32 r = default_allocate(sizeof(OnlineRequest), sp);
    if (r)
        f_001ab558(r, u32(kind), handler, gaddr(url),
                   StackArgs(sp, {gaddr(&header_map), gaddr(&body), gaddr(&none)}).sp);
    f_001aaa84(gaddr(&out), r, 0, 0, sp);
}

}  // namespace net

// Construct request description (memory, kind, handler, URL text; stack: header map, body and
// attachment shared pointers).
GUEST_FN(f_001ab558) {
    OnlineRequest& r = ref<OnlineRequest>(r0);
    std::memset(&r, 0, sizeof r);
    r.handler = r2;
    r.kind = s32(r1);
    text_init(r.url);
    const u32 len = r3 ? lo32(imp_strlen(r3, 0, 0, 0, sp)) : 0;
    text_assign(ref<OnlineRequest>(r0).url, ptr<const char>(r3), len, sp);
    copy_slot(ref<OnlineRequest>(r0).headerMap, ref<SharedPtr>(stack_arg(sp, 0)));
    copy_slot(ref<OnlineRequest>(r0).body, ref<SharedPtr>(stack_arg(sp, 1)));
    copy_slot(ref<OnlineRequest>(r0).attachment, ref<SharedPtr>(stack_arg(sp, 2)));
    return ret(r0);
}

// Make request shared pointer (memory, description or null).
GUEST_FN(f_001aaa84) {
    own(ref<SharedPtr>(r0), r1, gaddr(vt_OnlineRequestControl), sp);
    return ret(r0);
}

// Make event shared pointer (memory, event).
GUEST_FN(f_001a7628) {
    own(ref<SharedPtr>(r0), r1, gaddr(vt_ResponseEventControl), sp);
    return ret(r0);
}

// Make map shared pointer (memory, map).
GUEST_FN(f_001aa8cc) {
    own(ref<SharedPtr>(r0), r1, gaddr(vt_TextMapControl), sp);
    return ret(r0);
}

// Make empty shared pointers (memory): the body and the attachment kinds.
GUEST_FN(f_001aa974) {
    ref<SharedPtr>(r0) = {0, 0};
    return ret(r0);
}
GUEST_FN(f_001aa9fc) {
    ref<SharedPtr>(r0) = {0, 0};
    return ret(r0);
}

// Copy response body (memory, manager, pending record).
GUEST_FN(f_001a75e0) {
    ref<SharedPtr>(r0) = {0, 0};
    shared_copy(ref<SharedPtr>(r0), ref<PendingRequest>(r2).responseBody.ptr);
    return ret(r0);
}

// Init map (memory): an empty map.
GUEST_FN(f_001aa8a4) {
    std::memset(ptr<void>(r0), 0, sizeof(TextMap));
    omap::reset(r0);
    return ret(r0);
}

// Releases (pointer to a shared pointer): one reference less; the last one disposes.
GUEST_FN(f_001a80ac) { return release(r0, sp); }
GUEST_FN(f_001a8368) { return release(r0, sp); }
GUEST_FN(f_001a8170) { return release(r0, sp); }
GUEST_FN(f_001a7874) { return release(r0, sp); }
GUEST_FN(f_001a8f40) { return release(r0, sp); }
GUEST_FN(f_001a7f54) { return release(r0, sp); }

// Attachment release (pointer to a shared pointer): the last use calls the object's virtual
// operation 0 and frees it through the default allocator.
GUEST_FN(f_001a7784) {
    SharedPtr& p = ref<SharedPtr>(r0);
    const u32 ctrl = p.ctrl;
    if (!ctrl) return ret(r0);
    const bool disposes = ref<OwningControlBlock>(ctrl).size_flags & 0x8000;
    if (atomic_dec(ctrl + offsetof(OwningControlBlock, use)) == 1) {
        if (disposes) {
            vcall(ctrl, 2, 0, 0, 0, sp);
        } else if (p.obj) {
            vcall(p.obj, 0, 0, 0, 0, sp);
            default_free(p.obj, 0, sp);
        }
    }
    if (atomic_dec(ctrl + offsetof(OwningControlBlock, weak)) == 1) {
        if (disposes) vcall(ctrl, 0, 0, 0, 0, sp);
        f_0027e660(ctrl, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Request block dispose (control block): the description goes.
GUEST_FN(f_001a8040) {
    if (const u32 r = ref<OwningControlBlock>(r0).object) f_001ab11c(r, 0, 0, 0, sp);
    ref<OwningControlBlock>(r0).object = 0;
    return ret(r0);
}

// Request description dispose (description): attachment, body, header map, URL, the record.
GUEST_FN(f_001ab11c) {
    OnlineRequest& r = ref<OnlineRequest>(r0);
    f_001a7784(gaddr(&r.attachment.ptr), 0, 0, 0, sp);
    f_001a7874(gaddr(&ref<OnlineRequest>(r0).body.ptr), 0, 0, 0, sp);
    f_001a7f54(gaddr(&ref<OnlineRequest>(r0).headerMap.ptr), 0, 0, 0, sp);
    text_free(ref<OnlineRequest>(r0).url, sp);
    default_free(r0, sizeof(OnlineRequest), sp);
    return 0;
}

// Event block dispose (control block): body, request, the record.
GUEST_FN(f_001a85dc) {
    if (const u32 e = ref<OwningControlBlock>(r0).object) {
        f_001a7874(gaddr(&ref<ResponseEvent>(e).body.ptr), 0, 0, 0, sp);
        f_001a80ac(gaddr(&ref<ResponseEvent>(e).request.ptr), 0, 0, 0, sp);
        default_free(e, sizeof(ResponseEvent), sp);
    }
    ref<OwningControlBlock>(r0).object = 0;
    return ret(r0);
}

// Byte buffer block dispose (control block): the storage (wiped) and the record.
GUEST_FN(f_001a8870) {
    if (const u32 b = ref<OwningControlBlock>(r0).object) {
        ByteBuffer& x = ref<ByteBuffer>(b);
        if (x.begin) {
            std::memset(ptr<void>(x.begin), 0, x.cap - x.begin);
            heap_delete(x.begin, sp);
        }
        default_free(b, sizeof(ByteBuffer), sp);
    }
    ref<OwningControlBlock>(r0).object = 0;
    return ret(r0);
}

// Text map block dispose (control block): every entry (wiped) and the map.
GUEST_FN(f_001aaf5c) {
    if (const u32 m = ref<OwningControlBlock>(r0).object) {
        destroy_map_nodes(omap::root(m), sp);
        default_free(m, sizeof(TextMap), sp);
    }
    ref<OwningControlBlock>(r0).object = 0;
    return ret(r0);
}
