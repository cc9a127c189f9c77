// The text engine object: one 13336-byte block holding the glyph atlas, the font registry and the
// style registry, with its start (scaler memory on the game Heap, the atlas's first page, the
// built-in font, the default style) and shutdown; its inline default strings; the module's
// current atlas, registry, style registry and allocator words.
#include "game/core/limits_record.h"
#include "game/text/text_internal.h"
#include "guest_data.h"

using namespace textengine;

extern u32 g_global_heap;

GUEST_TABLE(vt_TextEngine, f_0038c3ac, f_0038c47c);

namespace {
u32 g_current_allocator;
u32 g_current_atlas;
u32 g_current_styles;
// Two six-word records reached through tables of the library image; the second starts one word
// into its seven-word area.
u32 g_record_a[6];
u32 g_record_b[7];

u32 game_heap(u32 sp) {
    if (!g_global_heap) f_0027e67c(0, 0, 0, 0, sp);
    return g_global_heap;
}

TextEngine& engine(u32 e) { return ref<TextEngine>(e); }

// Appends [first, end) of `unit`-byte characters to an inline string and keeps it terminated.
void inline_append(u32 s, u32 first, u32 end, u32 unit, u32 sp) {
    if (end <= first) return;
    InlineStringHeader& h = ref<InlineStringHeader>(s);
    const u32 length = (h.end - h.begin) / unit, range = (end - first) / unit;
    const u32 capacity = (h.cap_end - h.begin) / unit - 1;
    const u32 needed = length + range;
    if (needed <= capacity) {
        std::memmove(ptr<void>(h.end), ptr<void>(first), range * unit);
        h.end += range * unit;
        std::memset(ptr<void>(h.end), 0, unit);
        return;
    }
    const u32 growth = capacity > 8 ? 2 * capacity : 8;
    const u32 n = needed > growth ? needed : growth;
    const u32 block = lo32(f_0027e7c4((n + 1) * unit, 0, 0, 0, sp));
    std::memcpy(ptr<void>(block), ptr<void>(h.begin), length * unit);
    std::memcpy(ptr<void>(block + length * unit), ptr<void>(first), range * unit);
    std::memset(ptr<void>(block + needed * unit), 0, unit);
    if (h.begin != h.inlineBuffer && h.cap_end != h.begin) f_0027e644(h.begin, 0, 0, 0, sp);
    h.begin = block;
    h.end = block + needed * unit;
    h.cap_end = block + (n + 1) * unit;
}

void inline_empty(u32 s, u32 bytes) {
    InlineStringHeader& h = ref<InlineStringHeader>(s);
    h.inlineBuffer = s + sizeof(InlineStringHeader);
    h.begin = h.end = h.inlineBuffer;
    h.cap_end = h.inlineBuffer + bytes;
    std::memset(ptr<void>(h.inlineBuffer), 0, 2);
}

void inline_free(u32 s, u32 sp) {
    InlineStringHeader& h = ref<InlineStringHeader>(s);
    if (h.begin != h.inlineBuffer && h.cap_end != h.begin) f_0027e644(h.begin, 0, 0, 0, sp);
}
}  // namespace

// Constructor.
GUEST_FN(f_0038c5e0) {
    TextEngine& t = engine(r0);
    t.vtable = gaddr(vt_TextEngine);
    t.allocator = t.gl = t.reserved = 0;
    f_0038cc58(r0 + offsetof(TextEngine, atlas), 0, 0, 0, sp);
    f_00398b78(r0 + offsetof(TextEngine, registry), 0, 0, 0, sp);
    f_00395000(r0 + offsetof(TextEngine, styles), 0, 0, 0, sp);
    const u32 s8 = r0 + offsetof(TextEngine, text8), s16 = r0 + offsetof(TextEngine, text16);
    inline_empty(s8, 64);
    f_0038c028(s8, gaddr(textlit::DEFAULT_TEXT8),
               gaddr(textlit::DEFAULT_TEXT8) + sizeof textlit::DEFAULT_TEXT8 - 1, 0, sp);
    inline_empty(s16, 128);
    f_0038c498(s16, gaddr(textlit::DEFAULT_TEXT16),
               gaddr(textlit::DEFAULT_TEXT16) + sizeof textlit::DEFAULT_TEXT16 - 2, 0, sp);
    return ret(r0);
}

// Start: engine, Allocator, GlInterface, atlas pixel format.
GUEST_FN(f_0038c338) {
    engine(r0).gl = r2;
    engine(r0).reserved = 0;
    return f_0038c214(r0, r1, r3, r3, sp);
}

// The start sequence: engine, Allocator, atlas pixel format.
GUEST_FN(f_0038c214) {
    TextEngine& t = engine(r0);
    t.reserved = 0;
    t.allocator = r1;
    f_0038ccc4(r1, 0, 0, 0, sp);
    f_003f2134(img(0x0038c390), img(0x0038c378), img(0x0038c354), 0, sp);
    ref<u32>(r0 + ATLAS_ALLOCATOR_A) = r1;
    ref<u32>(r0 + ATLAS_ALLOCATOR_B) = r1;
    if (t.gl) {
        ref<u32>(r0 + ATLAS_GL) = t.gl;
        ref<u32>(r0 + ATLAS_GL_WORD) = 0;
    }
    ref<u32>(r0 + ATLAS_FORMAT) = r2;
    const u32 atlas = r0 + offsetof(TextEngine, atlas);
    f_0038f290(atlas, 1, 1, 0, sp);
    const u32 registry = r0 + offsetof(TextEngine, registry);
    t.registry.allocator = r1;
    t.registry.effectAllocator = r1;
    f_003990bc(registry, r1, 1, 0, sp);
    t.registry.atlas = atlas;
    f_0038e690(registry, 0, 0, 0, sp);
    const u32 styles = r0 + offsetof(TextEngine, styles);
    f_0038cce0(styles, 0, 0, 0, sp);
    t.styles.allocator = r1;
    TextStyle style;
    f_00398a34(gaddr(&style), 0, 0, 0, sp);
    f_0028cb54(gaddr(style.names[0]), gaddr(textlit::DEFAULT_FAMILY), 0, 0, sp);
    style.size = textlit::DEFAULT_SIZE;
    style.rendering = 0;
    f_0039eb70(styles, 1, gaddr(&style), 0, sp);
    f_0038c764(atlas, 0, 0, 0, sp);
    return ret(0);
}

// Shutdown (only a started engine).
GUEST_FN(f_0038c1c8) {
    TextEngine& t = engine(r0);
    if (!t.gl) return ret(0);
    t.gl = 0;
    t.allocator = 0;
    f_0038e690(0, 0, 0, 0, sp);
    f_003907d4(r0 + offsetof(TextEngine, registry), 0, 0, 0, sp);
    f_0038c764(0, 0, 0, 0, sp);
    f_00390db4(r0 + offsetof(TextEngine, atlas), 0, 0, 0, sp);
    return ret(0);
}

// Destructor.
GUEST_FN(f_0038c3ac) {
    TextEngine& t = engine(r0);
    t.vtable = gaddr(vt_TextEngine);
    inline_free(r0 + offsetof(TextEngine, text16), sp);
    inline_free(r0 + offsetof(TextEngine, text8), sp);
    f_003991b0(r0 + offsetof(TextEngine, styles), 0, 0, 0, sp);
    f_0039dda4(r0 + offsetof(TextEngine, registry), 0, 0, 0, sp);
    f_0039814c(r0 + offsetof(TextEngine, atlas), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0038c47c) {
    f_0038c3ac(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

u32 textengine::current_allocator() { return g_current_allocator; }

// Module words: current allocator, glyph atlas (swap), style registry (swap).
GUEST_FN(f_0038ccc4) {
    g_current_allocator = r0;
    return ret(r0);
}
GUEST_FN(f_0038c764) {
    const u32 previous = g_current_atlas;
    g_current_atlas = r0;
    return ret(previous);
}
GUEST_FN(f_0038cce0) {
    const u32 previous = g_current_styles;
    g_current_styles = r0;
    return ret(previous);
}

// The scaler's raw memory hooks on the game Heap: reallocate, free, allocate.
GUEST_FN(f_0038c354) { return f_0029eec4(game_heap(sp), r0, r1, 0, sp); }
GUEST_FN(f_0038c378) { return f_0029ebb0(game_heap(sp), r0, 0, 0, sp); }
GUEST_FN(f_0038c390) { return f_0029e8c0(game_heap(sp), r0, 0, 0, sp); }

// Inline string appends: 8-bit and UTF-16.
GUEST_FN(f_0038c028) {
    inline_append(r0, r1, r2, 1, sp);
    return ret(r0);
}
GUEST_FN(f_0038c498) {
    inline_append(r0, r1, r2, 2, sp);
    return ret(r0);
}

// The two default limits records.
GUEST_FN(f_0038bff8) {
    write_default_limits(g_record_a);
    return ret(0);
}
GUEST_FN(f_0038c8d0) {
    write_default_limits(g_record_b + 1);
    return ret(0);
}
