// The glyph atlas: rendered glyph images packed into square pages (fixed-width columns on the
// left, rows on the right), a table from (owner, glyph) to the page and texture rectangle that
// holds it, use counting, page addition, reset and destruction. The GL variant's page stores and
// uploads are in glyph_atlas_gl.cpp.
#include "game/text/glyph_atlas.h"

#include "guest_data.h"

using namespace textengine;

// Slots: 0 destructor, 1 deleting destructor, 7 store, 8 remove owner, 10/11 page store (none in
// the base), 14 add page, 16 clear area, 17 find room, 18/19 map/unmap (none in the base), 20 copy
// into page, 21 pixel transfer, 24 pack, 25 clear page image.
#define ATLAS_SLOTS(dtor, deleting, create_store, destroy_store, map, unmap)                                 \
    dtor, deleting, f_0026d178, f_0026d178, f_0026d178, f_0026d178, f_0026d178, f_0039392c, f_00391ebc,      \
        f_0026d178, create_store, destroy_store, f_0026d178, f_0026d178, f_003998a4, f_0026d178, f_0038f34c, \
        f_00392a68, map, unmap, f_0038f448, f_0039ad00, f_0026d178, f_0026d178, f_0038d01c, f_0038d1b4
GUEST_TABLE(vt_GlyphAtlas,
            ATLAS_SLOTS(f_0039814c, f_00398130, f_0026d178, f_0026d178, f_0026d178, f_0026d178));
// The atlas whose pages are plain memory buffers (always mapped).
GUEST_TABLE(vt_MemoryGlyphAtlas,
            ATLAS_SLOTS(f_00398028, f_00398130, f_0038d228, f_0038d294, f_0026d178, f_0026d178));
GUEST_TABLE(vt_GlGlyphAtlas,
            ATLAS_SLOTS(f_0038c900, f_0038cc94, f_0038c7a0, f_0038c858, f_0038cbfc, f_0038c928));
// Two further atlas classes that differ from the base only in their destructors here.
GUEST_TABLE(vt_GlyphAtlasKindA,
            ATLAS_SLOTS(f_00398254, f_003982a8, f_0026d178, f_0026d178, f_0026d178, f_0026d178));
GUEST_TABLE(vt_GlyphAtlasKindB,
            ATLAS_SLOTS(f_00398280, f_003982d8, f_0026d178, f_0026d178, f_0026d178, f_0026d178));

namespace textengine {

namespace {

constexpr s32 DEFAULT_MAX_PAGES = 4, DEFAULT_PAGE_SIZE = 512, DEFAULT_PAGE_FORMAT = PIXELS_BC2,
              DEFAULT_COLUMNS = 8, DEFAULT_PADDING = 1, MIN_PAGE_SIZE = 64;
constexpr s32 DEFAULT_COLUMN_WIDTHS[DEFAULT_COLUMNS] = {4, 8, 12, 12, 16, 16, 20, 20};
constexpr u32 SETTING_COLUMNS = 99, SETTING_FIRST_WIDTH = 100;

s32 align4(s32 v) { return (v + 3) & ~3; }

// Sum of the atlas's fixed column widths (their low bytes).
s32 column_span(const GlyphAtlas& a) {
    s32 x = 0;
    for (s32 i = 0; i < a.columnCount && i < s32(ATLAS_MAX_COLUMNS); i++) x += u8(a.columnWidth[i]);
    return x;
}

// Frees every glyph node and empties the buckets (the bucket array stays).
void free_glyph_nodes(u32 atlas, u32 sp) {
    HashMap& m = ref<HashMap>(atlas + offsetof(GlyphAtlas, glyphs));
    for (u32 b = 0; b < m.bucketCount; b++) {
        for (u32 n = ref<u32>(m.buckets + 4 * b); n;) {
            const u32 next = ref<AtlasNode>(n).next;
            release_block(m.alloc[0], n, sizeof(AtlasNode), sp);
            n = next;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.elementCount = 0;
}

// Unlinks and frees every node that `drop` accepts.
template <class Drop>
void remove_nodes(u32 atlas, Drop drop, u32 sp) {
    HashMap& m = ref<HashMap>(atlas + offsetof(GlyphAtlas, glyphs));
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 link = m.buckets + 4 * b;
        while (const u32 n = ref<u32>(link)) {
            if (drop(ref<AtlasNode>(n))) {
                ref<u32>(link) = ref<AtlasNode>(n).next;
                release_block(m.alloc[0], n, sizeof(AtlasNode), sp);
                m.elementCount--;
            } else {
                link = n + offsetof(AtlasNode, next);
            }
        }
    }
}

// Appends a page pointer to the page list, growing it through the atlas's allocator.
bool append_page(u32 atlas, u32 page, u32 sp) {
    GlyphAtlas& a = ref<GlyphAtlas>(atlas);
    if (a.pagesEnd == a.pagesCap) {
        const u32 used = a.pagesEnd - a.pagesBegin;
        const u32 bytes = used ? 2 * used : 16;
        const u32 fresh = alloc(a.allocator, bytes, sp);
        if (!fresh) return false;
        std::memcpy(ptr<void>(fresh), ptr<void>(a.pagesBegin), used);
        if (a.pagesBegin != a.pagesInline)
            release_block(a.allocator, a.pagesBegin, a.pagesCap - a.pagesBegin, sp);
        a.pagesBegin = fresh;
        a.pagesEnd = fresh + used;
        a.pagesCap = fresh + bytes;
    }
    ref<u32>(a.pagesEnd) = page;
    a.pagesEnd += 4;
    return true;
}

// The new atlas page's packing state: columns and their widths from the atlas, an empty free area.
void lay_out_page(const GlyphAtlas& a, AtlasPage& p) {
    p.generation = 1;
    p.usable = 1;
    p.rowX = p.rowY = p.rowHeight = 0;
    const s32 columns = std::min<s32>(std::max<s32>(a.columnCount, 0), ATLAS_MAX_COLUMNS);
    p.columnCount = u8(columns);
    for (s32 i = 0; i < columns; i++) p.columnWidth[i] = u8(a.columnWidth[i]);
    p.rowX = column_span(a);
}

}  // namespace

u32 page_count(u32 atlas) {
    const GlyphAtlas& a = ref<GlyphAtlas>(atlas);
    return (a.pagesEnd - a.pagesBegin) / 4;
}

u32 page_at(u32 atlas, u32 index) {
    return index < page_count(atlas) ? ref<u32>(ref<GlyphAtlas>(atlas).pagesBegin + 4 * index) : 0;
}

}  // namespace textengine

// Base constructor: atlas, Allocator or 0 (the module's current allocator then).
GUEST_FN(f_00393b2c) {
    std::memset(ptr<void>(r0), 0, sizeof(GlyphAtlas));
    GlyphAtlas& a = ref<GlyphAtlas>(r0);
    a.vtable = gaddr(vt_GlyphAtlas);
    a.allocator = r1 ? r1 : current_allocator();
    heap_map_init(r0 + offsetof(GlyphAtlas, glyphs), a.allocator);
    a.pagesBegin = a.pagesEnd = a.pagesInline = r0 + offsetof(GlyphAtlas, pageRoom);
    a.pagesCap = a.pagesBegin + sizeof a.pageRoom;
    a.maxPages = DEFAULT_MAX_PAGES;
    a.pageSize = DEFAULT_PAGE_SIZE;
    a.pageFormat = DEFAULT_PAGE_FORMAT;
    a.columnCount = DEFAULT_COLUMNS;
    for (s32 i = 0; i < DEFAULT_COLUMNS; i++) a.columnWidth[i] = DEFAULT_COLUMN_WIDTHS[i];
    a.padding = DEFAULT_PADDING;
    f_002941a8(r0 + offsetof(GlyphAtlas, lock), 0, 0, 0, sp);
    return ret(r0);
}

// Allocator of pages, stores and glyph nodes.
GUEST_FN(f_0038cf90) {
    ref<GlyphAtlas>(r0).allocator = r1;
    ref<GlyphAtlas>(r0).glyphs.alloc[0] = r1;
    return ret(r0);
}

// Settings: 0 page size, 1 page format, 2 pages may be added, 3 (kept), 4 padding (not below 0),
// 99 number of fixed columns, 100 + i width of column i. Ids outside the atlas's storage (and a
// column count it cannot hold) are refused.
GUEST_FN(f_0038cf9c) {
    GlyphAtlas& a = ref<GlyphAtlas>(r0);
    const s32 value = s32(r2);
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    switch (r1) {
        case 0:
            a.pageSize = value;
            break;
        case 1:
            a.pageFormat = value;
            break;
        case 2:
            a.addPages = u8(value);
            break;
        case 3:
            a.setting3 = u8(value);
            break;
        case 4:
            a.padding = std::max(value, 0);
            break;
        case SETTING_COLUMNS:
            if (value >= 0 && value <= s32(ATLAS_MAX_COLUMNS)) a.columnCount = value;
            break;
        default:
            if (r1 >= SETTING_FIRST_WIDTH && r1 < SETTING_FIRST_WIDTH + ATLAS_MAX_COLUMNS)
                a.columnWidth[r1 - SETTING_FIRST_WIDTH] = value;
            break;
    }
    return ret(r0);
}

// Take a use: atlas, maximum pages, pages to create. The first use sets the maximum and creates
// the pages. Answers the use count after the call.
GUEST_FN(f_0038f290) {
    GlyphAtlas& a = ref<GlyphAtlas>(r0);
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    const s32 before = ref_inc(r0 + offsetof(GlyphAtlas, uses));
    if (before == 0) {
        a.maxPages = s32(r1);
        for (s32 i = 0; i < s32(r2); i++) vcall(r0, ATLAS_ADD_PAGE, 0, 0, 0, sp);
    }
    return ret(u32(before + 1));
}

// Drop a use: the last one frees every glyph and gives every page's store and reference back.
// Answers the use count after the call (an atlas without uses stays at 0).
GUEST_FN(f_00390db4) {
    GlyphAtlas& a = ref<GlyphAtlas>(r0);
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    if (a.uses <= 0) return ret(0);
    const s32 before = ref_dec(r0 + offsetof(GlyphAtlas, uses));
    if (before == 1) {
        free_glyph_nodes(r0, sp);
        for (u32 i = 0; i < page_count(r0); i++) {
            const u32 page = page_at(r0, i);
            vcall(r0, ATLAS_DESTROY_STORE, page, 0, 0, sp);
            vcall(page, 3, 0, 0, 0, sp);
        }
        a.pagesEnd = a.pagesBegin;
    }
    return ret(u32(before - 1));
}

// Page list: count, page at an index (0 outside).
GUEST_FN(f_00392a38) {
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    return ret(page_count(r0));
}
GUEST_FN(f_00392a4c) {
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    return ret(page_at(r0, r1));
}

// Look up: atlas, owner, glyph, 20-byte entry out. Answers 1 when found.
GUEST_FN(f_00392360) {
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    gl_atlas_flush(r0, sp);
    const AtlasNode key{r1, u16(r2), 0, {}, 0};
    const u32 h = ATLAS_SHAPE.hash(gaddr(&key));
    const u32 node = map_find(
        r0 + offsetof(GlyphAtlas, glyphs), ATLAS_SHAPE, h,
        [](u32 n, u32 k) {
            return ref<AtlasNode>(n).owner == ref<u32>(k) && ref<AtlasNode>(n).glyph == ref<u16>(k + 4);
        },
        gaddr(&key));
    if (!node) return ret(0);
    ref<AtlasEntry>(r3) = ref<AtlasNode>(node).entry;
    return ret(1);
}

// Store: atlas, owner, glyph, 20-byte entry; the entry replaces any earlier one of the key.
GUEST_FN(f_0039392c) {
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    const AtlasNode key{r1, u16(r2), 0, {}, 0};
    const u32 value = lo32(f_0039386c(r0 + offsetof(GlyphAtlas, glyphs), gaddr(&key), 0, 0, sp));
    ref<AtlasEntry>(value) = ref<AtlasEntry>(r3);
    return ret(1);
}

// Remove every glyph of one owner (a face that goes away).
GUEST_FN(f_00391ebc) {
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    remove_nodes(
        r0, [owner = r1](const AtlasNode& n) { return n.owner == owner; }, sp);
    return ret(0);
}

// Insert a bitmap: atlas, owner, glyph, source pixels; stack: width, height, source pitch, source
// format, 20-byte entry out. Finds room, maps the page when needed, copies the pixels and records
// the glyph; the page stays mapped for the caller to unmap. Answers 1 when placed.
GUEST_FN(f_0039396c) {
    const u32 width = ref<u32>(sp), height = ref<u32>(sp + 4), pitch = ref<u32>(sp + 8),
              format = ref<u32>(sp + 12), out = ref<u32>(sp + 16);
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    s32 x = 0, y = 0;
    const u32 page =
        lo32(vcall(r0, ATLAS_FIND_ROOM, width, height, gaddr(&x), StackArgs(sp, {gaddr(&y)}).sp));
    if (!page) return ret(0);
    if (!ref<AtlasPage>(page).pixels && !lo32(vcall(r0, ATLAS_MAP, page, 0, 0, sp))) return ret(0);
    const u32 copied = lo32(
        vcall(r0, ATLAS_COPY, page, u32(x), u32(y), StackArgs(sp, {r3, width, height, pitch, format}).sp));
    if (!copied) return ret(0);
    const AtlasNode key{r1, u16(r2), 0, {}, 0};
    const u32 value = lo32(f_0039386c(r0 + offsetof(GlyphAtlas, glyphs), gaddr(&key), 0, 0, sp));
    const float s = ref<AtlasPage>(page).scale;
    const AtlasEntry e{page, float(x) * s, float(y) * s, float(x + s32(width)) * s,
                       float(y + s32(height)) * s};
    ref<AtlasEntry>(value) = e;
    if (out) ref<AtlasEntry>(out) = e;
    return ret(1);
}

// Find room: atlas, width, height, x out; stack: y out. The first usable page that takes the
// rectangle; otherwise a page added (when allowed) and the search run once more. Answers the page
// or 0.
GUEST_FN(f_00392a68) {
    GlyphAtlas& a = ref<GlyphAtlas>(r0);
    const u32 y_out = ref<u32>(sp);
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    for (u32 i = 0; i < page_count(r0); i++) {
        const u32 page = page_at(r0, i);
        if (!ref<AtlasPage>(page).usable) continue;
        if (lo32(vcall(r0, ATLAS_PACK, r1, r2, page, StackArgs(sp, {r3, y_out}).sp))) return ret(page);
    }
    if (a.addPages && s32(page_count(r0)) < a.maxPages && !a.findGuard &&
        lo32(vcall(r0, ATLAS_ADD_PAGE, 0, 0, 0, sp))) {
        a.findGuard = 1;
        const u32 page = lo32(vcall(r0, ATLAS_FIND_ROOM, r1, r2, r3, StackArgs(sp, {y_out}).sp));
        a.findGuard = 0;
        return ret(page);
    }
    return ret(0);
}

// Pack a rectangle into one page: atlas, width, height, page; stack: x out, y out. Answers 1 when
// placed.
GUEST_FN(f_0038d01c) {
    const GlyphAtlas& a = ref<GlyphAtlas>(r0);
    AtlasPage& p = ref<AtlasPage>(r3);
    const s32 w = s32(r1), h = s32(r2), size = p.size, pad = a.padding;
    s32& x_out = ref<s32>(ref<u32>(sp));
    s32& y_out = ref<s32>(ref<u32>(sp + 4));
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    s32 x = 0;
    const s32 columns = std::min<s32>(p.columnCount, ATLAS_MAX_COLUMNS);
    for (s32 i = 0; i < columns; i++) {
        const s32 cw = p.columnWidth[i];
        if (cw > w && size - p.columnY[i] > h) {
            x_out = x;
            y_out = p.columnY[i];
            p.columnY[i] = align4(p.columnY[i] + h + pad);
            return ret(1);
        }
        x += cw;
    }
    const s32 free_x = x;
    if (free_x >= size || w > size - free_x) return ret(0);
    if (p.rowY + h > size) return ret(0);
    if (p.rowX + w > size) {
        p.rowX = free_x;
        p.rowY = align4(p.rowY + p.rowHeight + pad);
        p.rowHeight = 0;
        if (p.rowY + h > size) return ret(0);
    }
    x_out = p.rowX;
    y_out = p.rowY;
    p.rowX = align4(p.rowX + w + pad);
    p.rowHeight = std::max(p.rowHeight, h);
    return ret(1);
}

// Add a page: atlas, page or 0 (a new one then, while below the maximum). The atlas keeps one
// reference to each listed page. A page without a store gets size, format and a store; a page the
// atlas made gets its packing state and a cleared image. A page handed in keeps its own pixels:
// the atlas never packs glyphs into it. Answers the page or 0.
GUEST_FN(f_003998a4) {
    GlyphAtlas& a = ref<GlyphAtlas>(r0);
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    for (u32 i = 0; i < page_count(r0); i++)
        if (page_at(r0, i) == r1 && r1) return ret(r1);
    u32 page = r1;
    const bool made = page == 0;
    if (made) {
        if (s32(page_count(r0)) >= a.maxPages) return ret(0);
        page = alloc(a.allocator, sizeof(AtlasPage), sp);
        if (!page) return ret(0);
        f_00391774(page, 0, 0, 0, sp);
        vcall(page, 2, 0, 0, 0, sp);
        ref<AtlasPage>(page).allocator = a.allocator;
    } else {
        vcall(page, 2, 0, 0, 0, sp);
    }
    AtlasPage& p = ref<AtlasPage>(page);
    bool made_store = false;
    if (!p.store) {
        if (p.size == 0)
            p.size = a.pageSize;
        else if (p.size < MIN_PAGE_SIZE)
            p.size = MIN_PAGE_SIZE;
        if (p.format == 0) p.format = a.pageFormat;
        p.store = lo32(vcall(r0, ATLAS_CREATE_STORE, page, 0, 0, sp));
        made_store = true;
        if (!p.store) {
            vcall(page, 3, 0, 0, 0, sp);
            return ret(0);
        }
    }
    if (p.size > 0) p.scale = textlit::PAGE_SCALE / float(p.size);
    if (made) {
        lay_out_page(a, p);
        vcall(r0, ATLAS_CLEAR_PAGE, page, 0, 0, sp);
    } else {
        p.generation = 1;
        p.usable = 0;
    }
    if (!append_page(r0, page, sp)) {
        if (made_store) vcall(r0, ATLAS_DESTROY_STORE, page, 0, 0, sp);
        vcall(page, 3, 0, 0, 0, sp);
        return ret(0);
    }
    return ret(page);
}

// Reset a page: its image cleared, its glyphs dropped from the table, its packing state emptied
// and its generation advanced. Answers 1.
GUEST_FN(f_003921a0) {
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    vcall(r0, ATLAS_CLEAR_PAGE, r1, 0, 0, sp);
    remove_nodes(
        r0, [page = r1](const AtlasNode& n) { return n.entry.page == page; }, sp);
    AtlasPage& p = ref<AtlasPage>(r1);
    p.rowX = p.rowY = p.rowHeight = 0;
    std::memset(p.columnY, 0, sizeof p.columnY);
    s32 x = 0;
    for (s32 i = 0; i < std::min<s32>(p.columnCount, ATLAS_MAX_COLUMNS); i++) x += p.columnWidth[i];
    p.rowX = x;
    p.generation++;
    return ret(1);
}

// Clear a whole page image: map, clear, unmap. Answers the unmap's answer, or 0 when the page
// could not be mapped.
GUEST_FN(f_0038d1b4) {
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    if (!lo32(vcall(r0, ATLAS_MAP, r1, 0, 0, sp))) return ret(0);
    const AtlasPage& p = ref<AtlasPage>(r1);
    vcall(r0, ATLAS_CLEAR_AREA, p.pixels, u32(p.size), u32(p.pitch), StackArgs(sp, {u32(p.format)}).sp);
    return vcall(r0, ATLAS_UNMAP, r1, 0, 0, sp);
}

// Clear an area: atlas, pixels, edge n, pitch; stack: format. Block pages get transparent white
// blocks, the other formats zero bytes.
GUEST_FN(f_0038f34c) {
    const s32 n = s32(r2), pitch = s32(r3), format = s32(ref<u32>(sp));
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    if (n <= 0) return ret(0);
    switch (format) {
        case PIXELS_BC2: {
            const s32 blocks = (n + 3) / 4;
            for (s32 br = 0; br < blocks; br++)
                for (s32 bc = 0; bc < blocks; bc++) {
                    const u32 b = r1 + u32(br * pitch) + u32(16 * bc);
                    ref<u32>(b) = 0;
                    ref<u32>(b + 4) = 0;
                    ref<u32>(b + 8) = 0xFFFFFFFFu;
                    ref<u32>(b + 12) = 0;
                }
            break;
        }
        case PIXELS_COVERAGE:
            for (s32 r = 0; r < n; r++) std::memset(ptr<void>(r1 + u32(r * pitch)), 0, u32(n));
            break;
        case PIXELS_ALPHA_HIGH:
        case PIXELS_ALPHA_LOW:
            for (s32 r = 0; r < n; r++) std::memset(ptr<void>(r1 + u32(r * pitch)), 0, 4 * u32(n));
            break;
        default:
            break;
    }
    return ret(0);
}

// Copy a glyph bitmap into a mapped page: atlas, page, x, y; stack: source pixels, width, height,
// source pitch, source format. Answers 0 when the page is not mapped.
GUEST_FN(f_0038f448) {
    LockGuard guard(r0 + offsetof(GlyphAtlas, lock), sp);
    const AtlasPage& p = ref<AtlasPage>(r1);
    if (!p.pixels) return ret(0);
    vcall(r0, ATLAS_TRANSFER, p.pixels, r2, r3,
          StackArgs(sp, {u32(p.pitch), u32(p.format), ref<u32>(sp), ref<u32>(sp + 4), ref<u32>(sp + 8),
                         ref<u32>(sp + 12), ref<u32>(sp + 16)})
              .sp);
    return ret(1);
}

// Base destructor: a use still held is dropped (glyphs and pages go), then the lock, the page
// list's storage, any glyph node left and the bucket array.
namespace {
void destroy_atlas(u32 atlas, u32 sp) {
    GlyphAtlas& a = ref<GlyphAtlas>(atlas);
    if (a.uses > 0) {
        a.uses = 1;
        f_00390db4(atlas, 0, 0, 0, sp);
    }
    f_00294254(atlas + offsetof(GlyphAtlas, lock), 0, 0, 0, sp);
    if (a.pagesBegin != a.pagesInline)
        release_block(a.allocator, a.pagesBegin, a.pagesCap - a.pagesBegin, sp);
    a.pagesBegin = a.pagesEnd = a.pagesInline;
    a.pagesCap = a.pagesInline + sizeof a.pageRoom;
    free_glyph_nodes(atlas, sp);
    HashMap& m = a.glyphs;
    if (m.bucketCount > 1) release_block(m.alloc[0], m.buckets, 4 * m.bucketCount + 4, sp);
    heap_map_init(atlas + offsetof(GlyphAtlas, glyphs), m.alloc[0]);
}
}  // namespace

GUEST_FN(f_0039814c) {
    ref<GlyphAtlas>(r0).vtable = gaddr(vt_GlyphAtlas);
    destroy_atlas(r0, sp);
    return ret(r0);
}
namespace {
// The base destructor under a subclass's table, and the same followed by operator delete.
u64 destroy_as(u32 atlas, u32* table, u32 sp) {
    ref<GlyphAtlas>(atlas).vtable = gaddr(table);
    f_0039814c(atlas, 0, 0, 0, sp);
    return ret(atlas);
}
u64 destroy_and_free(fn_t destroy, u32 atlas, u32 sp) {
    destroy(atlas, 0, 0, 0, sp);
    f_0027e660(atlas, 0, 0, 0, sp);
    return ret(atlas);
}
}  // namespace

// The memory atlas's destructor, and its deleting form.
GUEST_FN(f_00398028) { return destroy_as(r0, vt_MemoryGlyphAtlas, sp); }
GUEST_FN(f_00398130) { return destroy_and_free(f_00398028, r0, sp); }

// Destructors of the two further atlas classes, and their deleting forms.
GUEST_FN(f_00398254) { return destroy_as(r0, vt_GlyphAtlasKindA, sp); }
GUEST_FN(f_003982a8) { return destroy_and_free(f_00398254, r0, sp); }
GUEST_FN(f_00398280) { return destroy_as(r0, vt_GlyphAtlasKindB, sp); }
GUEST_FN(f_003982d8) { return destroy_and_free(f_00398280, r0, sp); }
