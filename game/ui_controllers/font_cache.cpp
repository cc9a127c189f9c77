// The font cache: built on first use under the static guard and destroyed at exit; a font chain
// per point size, made once and shared with every caller; the default fonts prepared by the
// application's deferred start-up step.
#include "game/ui_controllers/font_cache.h"

#include <cstdio>
#include <cstdlib>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

constexpr u32 FONT_SET_FALLBACK = 15;  // font: the next font of its fallback chain

struct GuardedCache {
    u32 guard;
    FontCache cache;
};
GuardedCache g_fonts;

FontCache& cache_at(u32 a) { return ref<FontCache>(a); }
u32 size_map(u32 cache) { return cache + offsetof(FontCache, fontsBySize); }
FontCacheNode& node_at(u32 n) { return ref<FontCacheNode>(n); }

bool size_less(u32 a, u32 b) { return ref<float>(a) < ref<float>(b); }

// A font of the chain for a font text.
SharedPtr make_font(const char16_t* spec, float size, u32 sp) {
    WString s{};
    wstring_from(s, spec, sp);
    SharedPtr font{0, 0};
    f_0037277c(gaddr(&font), gaddr(&s), fbits(size), 0, sp);
    wstring_free(s, sp);
    return font;
}

// `font` gets `next` as its fallback (the font takes its own copy).
void attach(const SharedPtr& font, const SharedPtr& next, u32 sp) {
    if (!font.obj) return;
    SharedPtr copy;
    shared_copy(copy, next);
    vcall(font.obj, FONT_SET_FALLBACK, gaddr(&copy), 0, 0, sp);
    shared_release(copy, sp);
}

// The map's entry of a size, made with an empty font when missing.
u32 entry_of(u32 cache, float size, u32 sp) {
    const u32 map = size_map(cache);
    const omap::Position pos = omap::locate_unique(map, gaddr(&size), size_less);
    if (pos.found) return pos.node;
    const bool left = omap::goes_left(map, pos.node, gaddr(&size), size_less);
    const u32 n = lo32(f_0027e7c4(sizeof(FontCacheNode), 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (!n) {
        std::fprintf(stderr, "!! out of memory: font cache\n");
        std::exit(3);
    }
    node_at(n) = {};
    node_at(n).size = size;
    node_at(n).font.ptr = empty_shared(sp);
    omap::link(map, left, n, pos.node);
    return n;
}

void destroy(u32 cache, u32 sp) {
    const u32 map = size_map(cache);
    for (u32 n = omap::begin(map); n != omap::anchor(map);) {
        const u32 following = omap::next(n);
        shared_release(node_at(n).font.ptr, sp);
        global_free(n, sp);
        n = following;
    }
    omap::reset(map);
    f_001ce0c0(cache + offsetof(FontCache, defaultFont), 0, 0, 0, sp);
}

}  // namespace

GUEST_TABLE(vt_FontCache, f_001ce354, f_001ce3c4);

// The cache (): built on the first call, destroyed at exit.
GUEST_FN(f_001ce43c) {
    const u32 self = gaddr(&g_fonts.cache);
    if (!(__atomic_load_n(&g_fonts.guard, __ATOMIC_ACQUIRE) & 1) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_fonts.guard), 0, 0, 0, sp))) {
        auto& c = g_fonts.cache;
        c.vtable = gaddr(vt_FontCache);
        omap::reset(size_map(self));
        c.defaultFont = {empty_shared(sp), 0};
        imp___cxa_guard_release(gaddr(&g_fonts.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(self, vt_FontCache[0], data_object("__dso_handle"), 0, sp);
    }
    return ret(self);
}

// GetFont (cache, size bits): the address of the size's chain, made on the first request. Sizes
// are keys as they are: every distinct float value has a chain of its own.
GUEST_FN(f_001ce884) {
    const float size = asf(r1);
    const u32 map = size_map(r0);
    const u32 found = omap::find(map, gaddr(&size), size_less);
    if (found != omap::anchor(map)) return ret(found + offsetof(FontCacheNode, font));
    SharedPtr chain{0, 0};
    f_001ce554(gaddr(&chain), fbits(size), 0, 0, sp);
    const u32 n = entry_of(r0, size, sp);
    assign_shared(node_at(n).font.ptr, chain, sp);
    shared_release(chain, sp);
    return ret(n + offsetof(FontCacheNode, font));
}

// CreateFontChain (result, size bits): the primary font with its two fallbacks linked behind it.
GUEST_FN(f_001ce554) {
    const float size = asf(r1);
    SharedPtr& primary = ref<SharedPtr>(r0);
    primary = make_font(fontcache::kPrimarySpec, size, sp);
    SharedPtr first = make_font(fontcache::kFirstFallbackSpec, size, sp);
    SharedPtr second = make_font(fontcache::kSecondFallbackSpec, size, sp);
    attach(primary, first, sp);
    attach(first, second, sp);
    shared_release(second, sp);
    shared_release(first, sp);
    return ret(r0);
}

// PrepareDefaultFonts (cache): the 16-point chain as the default font, and the 12-point chain.
GUEST_FN(f_001ce968) {
    auto& c = cache_at(r0);
    const u32 e = lo32(f_001ce884(r0, fbits(fontcache::kDefaultSize), 0, 0, sp));
    assign_shared(c.defaultFont.ptr, ref<SharedPtr>(e), sp);
    const u32 small = lo32(f_001ce884(r0, fbits(fontcache::kSmallSize), 0, 0, sp));
    SharedPtr copy;
    shared_copy(copy, ref<SharedPtr>(small));
    shared_release(copy, sp);
    return ret(r0);
}

// Destructors (cache): every chain and the default font let go; the deleting form frees the cache.
GUEST_FN(f_001ce354) {
    destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001ce3c4) {
    destroy(r0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// ResetDefaultFont (pointer): a held object is swapped for a fresh empty pointer and let go.
GUEST_FN(f_001ce0c0) {
    SharedPtr& p = ref<SharedPtr>(r0);
    if (!p.obj) return ret(r0);
    SharedPtr old = p;
    p = empty_shared(sp);
    shared_release(old, sp);
    return ret(r0);
}

// Two small operations of the same unit: arguments unchanged, and the teardown of the object
// owned through the fifth word.
GUEST_FN(f_001cdbe0) { return ret(r0, r1); }
GUEST_FN(f_001cdbe4) { return f_001e2b9c(r0, 0, 0, 0, sp); }
