// The M3G loader cache: root objects of loaded files by normalised path, so that every user of a
// file shares one set of scene objects; and the object model's one-call load by path, through the
// installed cache or a temporary one.
//
// Files may name other files (an Image2D's external image). A path that is being loaded further
// up the same chain is answered with no objects, so files that name each other end the chain
// instead of recursing without end.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/scene/m3g_loader.h"
#include "guest_data.h"

u32 g_m3g_loader_cache = 0;

namespace {

constexpr u32 HASH_SEED = 0x811C9DC5u;
constexpr u32 HASH_MULTIPLIER = 0x01000193u;
constexpr float CACHE_MAX_LOAD = 1.0f;
constexpr float CACHE_GROWTH = 2.0f;
constexpr u32 END_MARKER = 0xFFFFFFFFu;
constexpr u32 HOOK_DESTROY = 2;
constexpr u32 RECEIVER_TAKE_TEXTURE = 35;

// The shared bucket array of every empty cache: one empty bucket and the end marker.
u32 g_empty_buckets[2] = {0, END_MARKER};

// Paths being loaded right now, with their cache (innermost last).
std::vector<std::pair<u32, std::u16string>> g_loading;

M3gLoaderCache& cache_at(u32 c) { return ref<M3gLoaderCache>(c); }
M3gCacheNode& node_at(u32 n) { return ref<M3gCacheNode>(n); }

std::u16string units_of(const WString& w) {
    return std::u16string(ptr<char16_t>(w.begin), wstring_length(w));
}

u32 hash_of(const WString& key) {
    u32 h = HASH_SEED;
    for (u32 at = key.begin; at < key.end && ref<u16>(at) != 0; at += 2)
        h = (h * HASH_MULTIPLIER) ^ (ref<u16>(at) & 0xFF);
    return h;
}

bool same_key(const WString& a, const WString& b) {
    const u32 n = wstring_length(a);
    return n == wstring_length(b) &&
           (n == 0 || std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), 2 * n) == 0);
}

u32 bucket_of(const M3gLoaderCache& c, const WString& key) {
    return c.buckets + 4 * (hash_of(key) % c.bucket_count);
}

void free_string(WString& w, u32 sp) { f_00048dc4(gaddr(&w), 0, 0, 0, sp); }

void normalise(WString& out, u32 path, u32 sp) {
    out = {};
    f_00353854(gaddr(&out), path, 0, 0, sp);
}

bool hook_set(const CallbackHolder& h) { return h.manager != 0; }

u32 texture_of_root(u32 object, u32 sp) {
    if (!object) return 0;
    if (scene::is_a(object, CLASS_IMAGE2D, sp)) {
        if (!lo32(f_00363074(object, 0, 0, 0, sp))) return 0;
        const u32 t = scene::allocate_object(sizeof(Texture2D), sp);
        if (!t) return 0;
        f_0036b2e0(t, object, 0, 0, sp);
        scene::add_ref(t, sp);
        return t;
    }
    if (scene::is_a(object, CLASS_TEXTURE2D, sp)) {
        const u32 image = lo32(f_0036b0b8(object, 0, 0, 0, sp));
        if (!image || !lo32(f_00363074(image, 0, 0, 0, sp))) return 0;
        scene::add_ref(object, sp);
        return object;
    }
    return 0;
}

}  // namespace

// Construct (cache): empty, on the shared bucket array, no hook.
GUEST_FN(f_0032b5dc) {
    auto& c = cache_at(r0);
    c.hasher = 0;
    c.buckets = gaddr(g_empty_buckets);
    c.bucket_count = 1;
    c.entry_count = 0;
    c.policy = {CACHE_MAX_LOAD, CACHE_GROWTH, 0};
    c.allocator = 0;
    c.path_rewrite_hook = {0, {0, 0, 0}};
    return ret(r0);
}

GUEST_FN(f_0032b620) { return ret(r0, r1); }
GUEST_FN(f_0032b624) { return ret(r0, r1); }

// Rehash (cache, bucket count): every node moved by its key's hash.
GUEST_FN(f_0032b628) {
    auto& c = cache_at(r0);
    const u32 count = r1;
    const u32 fresh = scene::global_new(4 * (count + 1), sp);
    if (!fresh) return ret(r0);
    for (u32 i = 0; i < count; i++) ref<u32>(fresh + 4 * i) = 0;
    ref<u32>(fresh + 4 * count) = END_MARKER;
    for (u32 b = 0; b < c.bucket_count; b++) {
        u32 n = ref<u32>(c.buckets + 4 * b);
        while (n) {
            const u32 next = node_at(n).next;
            const u32 slot = fresh + 4 * (hash_of(node_at(n).key) % count);
            node_at(n).next = ref<u32>(slot);
            ref<u32>(slot) = n;
            n = next;
        }
    }
    if (c.buckets != gaddr(g_empty_buckets)) scene::global_delete(c.buckets, sp);
    c.buckets = fresh;
    c.bucket_count = count;
    return ret(r0);
}

// Chain search (first node, key): the node with that key, or null.
GUEST_FN(f_0032b958) {
    for (u32 n = r0; n; n = node_at(n).next)
        if (same_key(node_at(n).key, ref<WString>(r1))) return ret(n);
    return ret(0);
}

// Find (cache, key): {node, bucket slot}, or {null, the end marker's slot}.
GUEST_FN(f_0032b9bc) {
    const auto& c = cache_at(r0);
    const u32 bucket = bucket_of(c, ref<WString>(r1));
    const u32 n = lo32(f_0032b958(ref<u32>(bucket), r1, 0, 0, sp));
    return n ? ret(n, bucket) : ret(0, c.buckets + 4 * c.bucket_count);
}

// Insert (result {node, bucket slot, inserted}, cache, key, roots): a new node at the front of its
// bucket when the key is absent; the roots are copied (each object gains a reference).
GUEST_FN(f_0032ba68) {
    auto& c = cache_at(r1);
    const WString& key = ref<WString>(r2);
    u32 bucket = bucket_of(c, key);
    if (const u32 n = lo32(f_0032b958(ref<u32>(bucket), r2, 0, 0, sp))) {
        ref<u32>(r0) = n;
        ref<u32>(r0 + 4) = bucket;
        ref<u32>(r0 + 8) = 0;
        return ret(r0);
    }
    struct {
        u8 grow;
        u8 pad[3];
        u32 count;
    } answer{};
    f_00293584(gaddr(&answer), gaddr(&c.policy), c.bucket_count, c.entry_count, StackArgs(sp, {1}).sp);
    if (answer.grow) {
        f_0032b628(r1, answer.count, 0, 0, sp);
        bucket = bucket_of(c, key);
    }
    const u32 n = scene::global_new(sizeof(M3gCacheNode), sp);
    ref<u32>(r0) = n;
    ref<u32>(r0 + 4) = bucket;
    ref<u32>(r0 + 8) = n ? 1 : 0;
    if (!n) return ret(r0);
    M3gCacheNode& node = node_at(n);
    node.key = {};
    f_00348210(gaddr(&node.key.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&node.key), key.begin, key.end, 0, sp);
    node.roots = {0, 0, 0, 0};
    f_00325a50(gaddr(&node.roots), r3, 0, 0, sp);
    node.next = ref<u32>(bucket);
    ref<u32>(bucket) = n;
    c.entry_count++;
    return ret(r0);
}

// Contains (cache, path): 1 when the normalised path has an entry.
GUEST_FN(f_0032bbf4) {
    WString key;
    normalise(key, r1, sp);
    const u32 n = lo32(f_0032b9bc(r0, gaddr(&key), 0, 0, sp));
    free_string(key, sp);
    return ret(n ? 1 : 0);
}

// Remove (cache, path): the entry goes, with the cache's references to its objects.
GUEST_FN(f_0032bc68) {
    auto& c = cache_at(r0);
    WString key;
    normalise(key, r1, sp);
    const u64 found = f_0032b9bc(r0, gaddr(&key), 0, 0, sp);
    free_string(key, sp);
    const u32 n = lo32(found), bucket = hi32(found);
    if (!n) return ret(r0);
    u32* link = &ref<u32>(bucket);
    while (*link != n) link = &node_at(*link).next;
    *link = node_at(n).next;
    m3g::release_references(gaddr(&node_at(n).roots), sp);
    free_string(node_at(n).key, sp);
    scene::global_delete(n, sp);
    c.entry_count--;
    return ret(r0);
}

// Get or load (result array, cache, path): the cached roots of the normalised path, loaded and
// cached first when the path has no entry (a failed load is cached with no roots).
GUEST_FN(f_0032bda4) {
    const u32 out = r0, cache = r1;
    auto& result = ref<WordVector>(out);
    result.begin = result.end = result.cap = 0;
    WString key;
    normalise(key, r2, sp);
    u32 n = lo32(f_0032b9bc(cache, gaddr(&key), 0, 0, sp));
    if (!n) {
        const std::u16string units = units_of(key);
        const bool nested =
            std::find(g_loading.begin(), g_loading.end(), std::make_pair(cache, units)) != g_loading.end();
        if (nested) {
            m3g::touch_error(sp);  // files that name each other in a cycle
            free_string(key, sp);
            return ret(out);
        }
        M3gLoader loader;
        f_00324a6c(gaddr(&loader), cache, 0, 0, sp);
        WordVector roots{0, 0, 0, 0};
        g_loading.emplace_back(cache, units);
        f_0032b260(gaddr(&roots), gaddr(&loader), gaddr(&key), 1, sp);
        g_loading.pop_back();
        u32 inserted[3] = {};
        f_0032ba68(gaddr(inserted), cache, gaddr(&key), gaddr(&roots), sp);
        m3g::release_references(gaddr(&roots), sp);
        f_003659bc(gaddr(&loader), 0, 0, 0, sp);
        n = lo32(f_0032b9bc(cache, gaddr(&key), 0, 0, sp));
    }
    if (n) f_00325a50(out, gaddr(&node_at(n).roots), 0, 0, sp);
    free_string(key, sp);
    return ret(out);
}

// Get or load with the path-rewrite hook (result array, cache, path).
GUEST_FN(f_0032bfd0) {
    const CallbackHolder& hook = cache_at(r1).path_rewrite_hook;
    if (!hook_set(hook)) return f_0032bda4(r0, r1, r2, 0, sp);
    const WString& path = ref<WString>(r2);
    WString copy{};
    f_00348210(gaddr(&copy.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&copy), path.begin, path.end, 0, sp);
    const u32 table = hook.manager & ~1u;
    call_ind(ref<u32>(table + 4), gaddr(hook.storage), gaddr(&copy), 0, 0, sp);
    f_0032bda4(r0, r1, gaddr(&copy), 0, sp);
    free_string(copy, sp);
    return ret(r0);
}

// Hand over textures (cache, address of the receiver): every texture of every cached file, an
// Image2D with pixels as a new Texture2D on it, to the receiver's texture slot.
GUEST_FN(f_0032b73c) {
    const auto& c = cache_at(r0);
    const u32 receiver = ref<u32>(r1);
    for (u32 b = 0; b < c.bucket_count; b++)
        for (u32 n = ref<u32>(c.buckets + 4 * b); n; n = node_at(n).next) {
            const WordVector& roots = node_at(n).roots;
            for (u32 at = roots.begin; at != roots.end; at += 4) {
                u32 texture = texture_of_root(ref<u32>(at), sp);
                if (!texture) continue;
                if (receiver) vcall(receiver, RECEIVER_TAKE_TEXTURE, gaddr(&texture), 0, 0, sp);
                scene::release(texture, sp);
            }
        }
    return ret(r0);
}

// ---- load by path ----

// Free cache nodes (cache, bucket array, bucket count): every node with its key and roots.
GUEST_FN(f_003658f8) {
    for (u32 b = 0; b < r2; b++) {
        u32 n = ref<u32>(r1 + 4 * b);
        while (n) {
            const u32 next = node_at(n).next;
            m3g::release_references(gaddr(&node_at(n).roots), sp);
            free_string(node_at(n).key, sp);
            scene::global_delete(n, sp);
            n = next;
        }
        ref<u32>(r1 + 4 * b) = 0;
    }
    return ret(r0);
}

// Destroy a loader built in place: its directory, its references, its table.
GUEST_FN(f_003659bc) {
    M3gLoader& l = ref<M3gLoader>(r0);
    f_00048dc4(gaddr(&l.base_directory), 0, 0, 0, sp);
    for (u32 at = l.table.begin; at != l.table.end; at += sizeof(M3gObjectSlot))
        scene::release(ref<M3gObjectSlot>(at).object, sp);
    if (l.table.begin) scene::global_delete(l.table.begin, sp);
    l.table = {0, 0, 0, 0};
    return ret(r0);
}

// Load (result array, path): the file's roots, through the installed cache's loader context or a
// temporary cache that lives for this call only.
GUEST_FN(f_00365a2c) {
    const u32 out = r0, path = r1;
    ref<WordVector>(out).begin = ref<WordVector>(out).end = ref<WordVector>(out).cap = 0;
    M3gLoaderCache temporary;
    u32 cache = g_m3g_loader_cache;
    if (!cache) cache = lo32(f_0032b5dc(gaddr(&temporary), 0, 0, 0, sp));
    M3gLoader loader;
    f_00324a6c(gaddr(&loader), cache, 0, 0, sp);
    f_0032b260(out, gaddr(&loader), path, 1, sp);
    f_003659bc(gaddr(&loader), 0, 0, 0, sp);
    if (cache == gaddr(&temporary)) m3g::destroy_cache(cache, sp);
    return ret(out);
}

namespace m3g {

void destroy_cache(u32 cache, u32 sp) {
    auto& c = cache_at(cache);
    CallbackHolder& hook = c.path_rewrite_hook;
    if (hook.manager && !(hook.manager & 1)) {
        if (const u32 manager = ref<u32>(hook.manager))
            call_ind(manager, gaddr(hook.storage), gaddr(hook.storage), HOOK_DESTROY, 0, sp);
    }
    hook.manager = 0;
    f_003658f8(cache, c.buckets, c.bucket_count, 0, sp);
    c.entry_count = 0;
    if (c.bucket_count != 1 && c.buckets && c.buckets != gaddr(g_empty_buckets))
        scene::global_delete(c.buckets, sp);
    c.buckets = gaddr(g_empty_buckets);
    c.bucket_count = 1;
}

}  // namespace m3g
