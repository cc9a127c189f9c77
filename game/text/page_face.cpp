// Page-described faces (kind 1): a text description of glyph rectangles on image pages, with
// kerning pairs and the character map, read without the font scaler. The face keeps its glyph
// table and pages; a page target (the engine's glyph atlas) receives the glyph rectangles and
// builds the pages' textures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/system/containers/ordered_map.h"
#include "game/system/files/platform_file.h"
#include "game/system/streams/io_stream.h"
#include "game/text/described_fonts.h"
#include "game/text/text_internal.h"
#include "guest_data.h"

using namespace textengine;

// The pages of page-described faces are atlas pages; their table lives with the atlas pages.
extern u32 vt_DescribedPage[4];

// Slots the class leaves open answer 0; the render hands its bitmap out with the lock released, so
// the release slot has nothing to do.
GUEST_TABLE(vt_PageFace, f_0039830c, f_00398418, f_0026d178, f_0038f268, f_0038f560, f_0026d178, f_0026d178,
            f_0026d178, f_0026d178, f_0038cf2c, f_0038cf74, f_0038cd68, f_0038cd80, f_0038cdb4, f_00395a18,
            f_0039682c, f_003964c4, f_0039abf0, f_0038ee94, f_0026d178, f_0026d178, f_0026d178, f_00392068,
            f_0026d178, f_0038cf5c, f_003a65fc, f_0038cd70, f_0038cd78, f_0039253c, f_00392550, f_003a12e0,
            f_0026d178, f_0039256c);
// A page of a page-described face: the atlas page's reference counting and destructors.

namespace {

// Page indices live in a signed byte of the glyph record: pages beyond it are never used.
constexpr u32 MAX_PAGES = 128;
constexpr u32 LINE_BUFFER = 512;

PageFace& face_at(u32 f) { return ref<PageFace>(f); }
u32 face_lock(u32 f) { return f + offsetof(PageFace, lock); }
u32 glyph_table(u32 f) { return f + offsetof(PageFace, glyphs); }
u32 kerning_map(u32 f) { return f + offsetof(PageFace, kerning); }
u32 char_map(u32 f) { return f + offsetof(PageFace, charmap); }
u32 page_vector(u32 f) { return f + offsetof(PageFace, pagesBegin); }

const NodeShape PAGE_GLYPH_SHAPE = {sizeof(PageGlyph), offsetof(PageGlyph, next),
                                    [](u32 n) { return u32(ref<u16>(n)); }};
bool u16_equal(u32 node, u32 key) { return ref<u16>(node) == u16(key); }
u32 find_glyph(u32 f, u16 code) { return map_find(glyph_table(f), PAGE_GLYPH_SHAPE, code, u16_equal, code); }

u32 page_count(u32 f) { return (face_at(f).pagesEnd - face_at(f).pagesBegin) / 4; }
// The page a glyph record names, or 0 when its index names no page.
u32 page_of(u32 f, const PageGlyph& g) {
    const s32 index = place_page(g.place);
    if (index < 0 || u32(index) >= page_count(f)) return 0;
    return ref<u32>(face_at(f).pagesBegin + 4 * u32(index));
}
float page_scale(u32 page) { return ref<float>(page + page_at::SCALE); }

void default_description(FaceDescription& d) {
    std::memset(&d, 0, sizeof d);
    d.size = textlit::DEFAULT_SIZE;
    d.weight = textlit::DEFAULT_WEIGHT;
    d.fourth = textlit::UNIT;
    d.effect1 = d.effect2 = textlit::UNIT;
    d.textColour = 0xFFFFFFFFu;
    d.effectColour = 0xFF000000u;
    d.effectWord = -1;
}

// ---- lists ----

struct ListContext {
    u32 face;
    u32 sp;
};

void glyph_item(const char* text, void* c) {
    const ListContext& ctx = *static_cast<ListContext*>(c);
    unsigned code = 0;
    int page = 0, x = 0, y = 0;
    GlyphMetrics m{};
    if (std::sscanf(text, fontvocab::PAGE_GLYPH_ITEM, &code, &page, &x, &y, &m.width, &m.height, &m.left,
                    &m.top, &m.advance) != 9)
        return;
    PageGlyph g{u16(code), 0, m, make_place(page, x, y), 0};
    u8 result[12];
    f_00393080(gaddr(result), glyph_table(ctx.face), gaddr(&g), 0, ctx.sp);
}

void kerning_item(const char* text, void* c) {
    const ListContext& ctx = *static_cast<ListContext*>(c);
    unsigned first = 0, second = 0;
    float x = 0, y = 0;
    if (std::sscanf(text, fontvocab::KERNING_ITEM, &first, &second, &x, &y) != 4) return;
    const u16 key[2] = {u16(first), u16(second)};
    const u32 node = describe::tree_insert_unique(kerning_map(ctx.face), gaddr(key), describe::pair_less,
                                                  sizeof(KerningNode), ctx.sp);
    if (!node) return;
    KerningNode& k = ref<KerningNode>(node);
    k.first = key[0];
    k.second = key[1];
    k.x = x;
    k.y = y;
}

void char_item(const char* text, void* c) {
    const ListContext& ctx = *static_cast<ListContext*>(c);
    unsigned code = 0, glyph = 0;
    if (std::sscanf(text, fontvocab::CHAR_ITEM, &code, &glyph) != 2) return;
    const u16 key = u16(code);
    const u32 node = describe::tree_insert_unique(char_map(ctx.face), gaddr(&key), describe::char_less,
                                                  sizeof(CharNode), ctx.sp);
    if (!node) return;
    ref<CharNode>(node).code = key;
    ref<CharNode>(node).glyph = u16(glyph);
}

enum class List { NONE, GLYPHS, KERNING, CHARS };

List read_list(List which, u32 f, const char* begin, const char* end, u32 sp) {
    ListContext ctx{f, sp};
    void (*item)(const char*, void*) = which == List::GLYPHS    ? glyph_item
                                       : which == List::KERNING ? kerning_item
                                                                : char_item;
    return describe::each_item(begin, end, item, &ctx) ? which : List::NONE;
}

// A page line: "page...: <number> <size> <word> <image file name>".
void read_page(u32 f, const describe::Attribute& a, u32 sp) {
    PageFace& face = face_at(f);
    const u32 page = alloc(face.base.allocator, DESCRIBED_PAGE_SIZE, sp);
    if (!page) return;
    f_0039192c(page, 0, 0, 0, sp);
    vcall(page, 2, 0, 0, 0, sp);
    ref<u32>(page + page_at::ALLOCATOR) = face.base.allocator;
    unsigned size = 0;
    std::sscanf(a.value, fontvocab::PAGE_SIZE_ITEM, &size);
    ref<u32>(page + page_at::SIZE) = size;
    ref<float>(page + page_at::SCALE) = fontvocab::PAGE_SCALE_UNIT / float(size);
    const char* p = a.value;
    for (u32 blanks = 0; p < a.end && *p && blanks < 3; p++)
        if (*p == ' ') blanks++;
    for (; p < a.end && *p; p++) f_003a54bc(page + page_at::NAME, u8(*p), 0, 0, sp);
    u32 value = page;
    f_003a1398(page_vector(f), face.pagesEnd, gaddr(&value), 0, sp);
}

// ---- vectors of the face ----

// Storage of a page vector: heap blocks through global new, or the face's inline room.
void vector_storage_free(u32 vector, u32 sp) {
    const u32 begin = ref<u32>(vector), room = ref<u32>(vector + 12);
    if (begin && begin != room) f_0027e660(begin, 0, 0, 0, sp);
}

bool vector_grow(u32 vector, u32 words, u32 sp) {
    const u32 begin = ref<u32>(vector), end = ref<u32>(vector + 4), cap = ref<u32>(vector + 8);
    if (words <= (cap - begin) / 4) return true;
    const u32 have = (cap - begin) / 4;
    const u32 want = words > 2 * have ? words : 2 * have;
    const u32 block = lo32(f_0027e8e8(4 * want, 0, 0, 0, sp));
    if (!block) return false;
    std::memcpy(ptr<void>(block), ptr<void>(begin), end - begin);
    vector_storage_free(vector, sp);
    ref<u32>(vector) = block;
    ref<u32>(vector + 4) = block + (end - begin);
    ref<u32>(vector + 8) = block + 4 * want;
    return true;
}

void release_pages(u32 f, u32 sp) {
    PageFace& face = face_at(f);
    for (u32 p = face.pagesBegin; p < face.pagesEnd; p += 4)
        if (const u32 page = ref<u32>(p)) vcall(page, 3, 0, 0, 0, sp);
    face.pagesEnd = face.pagesBegin;
}

}  // namespace

// Append one unit to an inline UTF-16 string {begin, end, capacity end, word, inline buffer}.
GUEST_FN(f_003a54bc) {
    const u32 begin = ref<u32>(r0), end = ref<u32>(r0 + 4), cap = ref<u32>(r0 + 8);
    if (end + 2 >= cap) {
        const u32 units = (cap - begin) / 2;
        const u32 want = units * 2 > 8 ? units * 2 : 8;
        const u32 block = lo32(f_0027e8e8(2 * want, 0, 0, 0, sp));
        if (!block) return ret(r0);
        std::memcpy(ptr<void>(block), ptr<void>(begin), end - begin);
        if (begin != ref<u32>(r0 + 16)) f_0027e660(begin, 0, 0, 0, sp);
        ref<u32>(r0) = block;
        ref<u32>(r0 + 4) = block + (end - begin);
        ref<u32>(r0 + 8) = block + 2 * want;
    }
    const u32 e = ref<u32>(r0 + 4);
    ref<u16>(e) = u16(r1);
    ref<u16>(e + 2) = 0;
    ref<u32>(r0 + 4) = e + 2;
    return ret(r0);
}

// Insert into a pointer vector: vector, position, address of the pointer. Answers the position
// of the new element, or 0 when the storage could not grow.
GUEST_FN(f_003a1398) {
    const u32 index = (r1 - ref<u32>(r0)) / 4;
    const u32 count = (ref<u32>(r0 + 4) - ref<u32>(r0)) / 4;
    if (index > count || !vector_grow(r0, count + 1, sp)) return ret(0);
    const u32 at = ref<u32>(r0) + 4 * index;
    std::memmove(ptr<void>(at + 4), ptr<void>(at), 4 * (count - index));
    ref<u32>(at) = ref<u32>(r2);
    ref<u32>(r0 + 4) += 4;
    return ret(at);
}

// Resize a word vector: vector, count; new words are 0. Answers 0 when the storage could not grow.
GUEST_FN(f_003a128c) {
    const u32 count = (ref<u32>(r0 + 4) - ref<u32>(r0)) / 4;
    if (r1 > count) {
        if (r1 > 0x0FFFFFFF || !vector_grow(r0, r1, sp)) return ret(0);
        std::memset(ptr<void>(ref<u32>(r0) + 4 * count), 0, 4 * (r1 - count));
    }
    ref<u32>(r0 + 4) = ref<u32>(r0) + 4 * r1;
    return ret(r0);
}

// DescribedPage constructor: the atlas page's construction, then the page's own fields.
GUEST_FN(f_0039192c) {
    f_00391850(r0, r1, 0, 0, sp);
    ref<u32>(r0) = gaddr(vt_DescribedPage);
    std::memset(ptr<void>(r0 + page_at::ALLOCATOR), 0, DESCRIBED_PAGE_SIZE - page_at::ALLOCATOR);
    const u32 name = r0 + page_at::NAME, buffer = r0 + page_at::NAME_INLINE;
    ref<u32>(name) = ref<u32>(name + 4) = buffer;
    ref<u32>(name + 8) = buffer + 2 * page_at::NAME_INLINE_UNITS;
    ref<u32>(name + 16) = buffer;
    return ret(r0);
}

// Constructor: face, allocator or 0.
GUEST_FN(f_003976fc) {
    PageFace& f = face_at(r0);
    std::memset(&f, 0, sizeof f);
    f.base.vtable = gaddr(vt_PageFace);
    f.base.allocator = r1 ? r1 : default_allocator(sp);
    default_description(f.base.desc);
    heap_map_init(glyph_table(r0), f.base.allocator);
    omap::reset(kerning_map(r0));
    f.kerning.allocator = f.base.allocator;
    f.pagesBegin = f.pagesEnd = r0 + offsetof(PageFace, pageRoom);
    f.pagesCap = f.pagesBegin + sizeof f.pageRoom;
    f.pagesReserved[0] = f.pagesBegin;
    omap::reset(char_map(r0));
    f.charmap.allocator = f.base.allocator;
    f.property7 = 1;
    f_002941a8(face_lock(r0), 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_0038cd54) {
    PageFace& f = face_at(r0);
    f.base.allocator = r1;
    f.glyphs.alloc[0] = r1;
    f.kerning.allocator = r1;
    f.charmap.allocator = r1;
    return ret(r0);
}

// Set property (slot 9): 6 loads the page images through the target, 7 is kept.
GUEST_FN(f_0038cf2c) {
    if (r1 == 6) face_at(r0).property6 = r2 != 0;
    if (r1 == 7) face_at(r0).property7 = r2 != 0;
    return ret(r0);
}

GUEST_FN(f_0038cd68) { return ret(KIND_PAGE); }

GUEST_FN(f_0038cd80) {
    const PageFace& f = face_at(r0);
    if (!f.base.desc.family[0]) return ret(0);
    std::memcpy(ptr<void>(r1), &f.base.desc, sizeof(FaceDescription));
    return ret(1);
}

GUEST_FN(f_0038cdb4) {
    const PageFace& f = face_at(r0);
    if (!f.base.desc.family[0]) return ret(0);
    std::memcpy(ptr<void>(r1), f.base.metrics, sizeof f.base.metrics);
    return ret(1);
}

GUEST_FN(f_0038cd70) { return ret(face_at(r0).target); }
GUEST_FN(f_0038cd78) {
    face_at(r0).target = r1;
    return ret(r0);
}

// Pixel format of the first page, 32 without pages.
GUEST_FN(f_0038cf74) {
    if (!page_count(r0)) return ret(32);
    const u32 page = ref<u32>(face_at(r0).pagesBegin);
    return ret(page ? ref<u32>(page + page_at::FORMAT) : 32);
}

// Page store: face, page index, store word, format.
GUEST_FN(f_0038f4e4) {
    LockGuard guard(face_lock(r0), sp);
    if (r1 >= page_count(r0)) return ret(0);
    const u32 page = ref<u32>(face_at(r0).pagesBegin + 4 * r1);
    if (!page) return ret(0);
    ref<u32>(page + page_at::STORE) = r2;
    ref<u32>(page + page_at::FORMAT) = r3;
    if (const u32 target = face_at(r0).target) vcall(target, 14, page, 1, 0, sp);
    return ret(1);
}

// A synchronisation point: takes and releases the face lock.
GUEST_FN(f_0038f544) {
    lock(face_lock(r0), sp);
    unlock(face_lock(r0), sp);
    return ret(r0);
}

// Clear: the name, glyphs, kerning pairs, characters and pages go.
GUEST_FN(f_003914b0) {
    LockGuard guard(face_lock(r0), sp);
    face_at(r0).base.desc.family[0] = 0;
    map_clear(glyph_table(r0), PAGE_GLYPH_SHAPE, false, nullptr, sp);
    describe::tree_clear(kerning_map(r0), sizeof(KerningNode), sp);
    describe::tree_clear(char_map(r0), sizeof(CharNode), sp);
    release_pages(r0, sp);
    return ret(1);
}

// Glyph metrics (slot 14): face, glyph code, 20-byte destination.
GUEST_FN(f_00395a18) {
    const u32 node = find_glyph(r0, u16(r1));
    if (!node) return ret(0);
    std::memcpy(ptr<void>(r2), &ref<PageGlyph>(node).metrics, sizeof(GlyphMetrics));
    return ret(1);
}

// Lock and render (slot 22): face, address of a GlyphBitmap pointer, glyph code. The pixels point
// into the page's image; a glyph whose page or image is not there, or whose rectangle leaves the
// page, gets an empty bitmap with its metrics.
GUEST_FN(f_00392068) {
    LockGuard guard(face_lock(r0), sp);
    const u32 node = find_glyph(r0, u16(r2));
    if (!node) return ret(0);
    const PageGlyph& g = ref<PageGlyph>(node);
    GlyphBitmap& b = face_at(r0).bitmap;
    vcall(r0, 14, r2 & 0xFFFF, gaddr(&b.metrics), 0, sp);
    b.width = describe::float_to_unsigned(b.metrics.width);
    b.rows = describe::float_to_unsigned(b.metrics.height);
    const s32 l = describe::float_to_signed(b.metrics.left), t = describe::float_to_signed(b.metrics.top);
    b.pixels = 0;
    b.format = 32;
    b.stride = 0;
    if (const u32 page = page_of(r0, g)) {
        const u32 size = ref<u32>(page + page_at::SIZE);
        b.format = ref<u32>(page + page_at::FORMAT);
        b.stride = 4 * size;
        const s64 x = s64(place_x(g.place)) + l, y = s64(place_y(g.place)) - t;
        const u64 words = (ref<u32>(page + page_at::PIXELS_END) - ref<u32>(page + page_at::PIXELS_BEGIN)) / 4;
        const bool inside = x >= 0 && y >= 0 && x + s64(b.width) <= s64(size) && y + s64(b.rows) <= s64(size);
        if (inside && words >= u64(size) * size && ref<u32>(page + page_at::PIXELS_BEGIN))
            b.pixels = ref<u32>(page + page_at::PIXELS_BEGIN) + u32(4 * (u64(x) + u64(y) * size));
    }
    if (!b.pixels) b.width = b.rows = 0;
    ref<u32>(r1) = r0 + offsetof(PageFace, bitmap);
    return ret(1);
}

// Texture coordinates: face, glyph code, destination {page, left, top, right, bottom}.
GUEST_FN(f_00392410) {
    LockGuard guard(face_lock(r0), sp);
    const u32 node = find_glyph(r0, u16(r1));
    if (!node) return ret(0);
    const PageGlyph& g = ref<PageGlyph>(node);
    const u32 page = page_of(r0, g);
    if (!page) return ret(0);
    const float s = fontvocab::PAGE_SCALE_UNIT / float(ref<u32>(page + page_at::SIZE));
    const s32 l = describe::float_to_signed(g.metrics.left), t = describe::float_to_signed(g.metrics.top);
    const float left = s * float(place_x(g.place) + l), top = s * float(place_y(g.place) - t);
    ref<u32>(r2) = page;
    ref<float>(r2 + 4) = left;
    ref<float>(r2 + 8) = top;
    ref<float>(r2 + 12) = g.metrics.width * s + left;
    ref<float>(r2 + 16) = g.metrics.height * s + top;
    return ret(1);
}

GUEST_FN(f_0039253c) { return ret(page_count(r0)); }
GUEST_FN(f_00392550) { return ret(r1 < page_count(r0) ? ref<u32>(face_at(r0).pagesBegin + 4 * r1) : 0); }

// Load page (slot 32): face, page image Stream, page index.
GUEST_FN(f_0039256c) {
    LockGuard guard(face_lock(r0), sp);
    if (r2 >= page_count(r0)) return ret(0);
    const u32 page = ref<u32>(face_at(r0).pagesBegin + 4 * r2);
    if (!page) return ret(0);
    ref<u32>(page + page_at::FORMAT) = 32;
    ref<u32>(page + page_at::STORE) = 0;
    const PageFace& f = face_at(r0);
    if (!f.property6 || !f.target) return ret(1);
    ref<u32>(page + page_at::IMAGE_STREAM) = r1;
    const u32 store = lo32(vcall(f.target, 10, page, 0, 0, sp));
    ref<u32>(page + page_at::IMAGE_STREAM) = 0;
    ref<u32>(page + page_at::STORE) = store;
    if (!store) return ret(0);
    return ret(lo32(vcall(f.target, 14, page, 1, 0, sp)) ? 1 : 0);
}

// Set page: face, page index, page object.
GUEST_FN(f_003a12e0) {
    LockGuard guard(face_lock(r0), sp);
    if (r1 >= MAX_PAGES) return ret(r0);
    if (r1 >= page_count(r0) && !lo32(f_003a128c(page_vector(r0), r1 + 1, 0, 0, sp))) return ret(r0);
    if (r2) vcall(r2, 2, 0, 0, 0, sp);
    const u32 slot = face_at(r0).pagesBegin + 4 * r1;
    if (const u32 old = ref<u32>(slot)) vcall(old, 3, 0, 0, 0, sp);
    ref<u32>(slot) = r2;
    if (const u32 target = face_at(r0).target)
        if (r2) vcall(target, 14, r2, 1, 0, sp);
    return ret(r0);
}

// Publish the glyphs: every glyph's page rectangle goes to the page target.
GUEST_FN(f_0038cde8) {
    const u32 target = face_at(r0).target;
    if (!target) return ret(0);
    map_each(glyph_table(r0), PAGE_GLYPH_SHAPE, [&](u32 n) {
        const PageGlyph& g = ref<PageGlyph>(n);
        const u32 page = page_of(r0, g);
        if (!page) return;
        const float s = page_scale(page);
        const float x = float(place_x(g.place)), y = float(place_y(g.place));
        struct {
            u32 page;
            float left, top, right, bottom;
        } entry{page, (x + g.metrics.left) * s, (y - g.metrics.top) * s,
                (x + g.metrics.left + g.metrics.width) * s, (y - g.metrics.top + g.metrics.height) * s};
        vcall(target, 7, r0, g.code, gaddr(&entry), sp);
    });
    return ret(r0);
}

// Parse the description: face, Stream. Always 1.
GUEST_FN(f_003a5540) {
    const u32 f = r0, stream = r1;
    char buffer[LINE_BUFFER];
    List continuing = List::NONE;
    while (true) {
        const s32 n = s32(lo32(f_0026c7d8(stream, gaddr(buffer), LINE_BUFFER, 0, sp)));
        if (n < 0) break;
        const u32 length = u32(n) < LINE_BUFFER - 1 ? u32(n) : LINE_BUFFER - 1;
        if (continuing != List::NONE) {
            continuing = read_list(continuing, f, buffer, buffer + length, sp);
            continue;
        }
        describe::Attribute a;
        if (!describe::split_line(buffer, length, a)) continue;
        PageFace& face = face_at(f);
        const int common = describe::common_index(a.name);
        if (common >= 0) {
            describe::apply_common(common, a.value, face.base.desc, &face.base.metrics[2],
                                   &face.base.metrics[1]);
            continue;
        }
        List which = List::NONE;
        if (describe::name_is(a.name, fontvocab::GLYPHS))
            which = List::GLYPHS;
        else if (describe::name_is(a.name, fontvocab::KERNING))
            which = List::KERNING;
        else if (describe::name_is(a.name, fontvocab::CHARS))
            which = List::CHARS;
        if (which != List::NONE) {
            if (const char* items = describe::list_items(a.value, a.end))
                continuing = read_list(which, f, items, a.end, sp);
        } else if (std::strncmp(buffer, fontvocab::PAGE, sizeof fontvocab::PAGE - 1) == 0) {
            read_page(f, a, sp);
        }
    }
    return ret(1);
}

// Load the description (slot 25): face, array of Streams (the description, then one per page),
// count.
GUEST_FN(f_003a65fc) {
    LockGuard guard(face_lock(r0), sp);
    if (face_at(r0).glyphs.elementCount) return ret(1);
    if (!r2 || !ref<u32>(r1)) {
        vcall(r0, 8, r1, r2, 0, sp);
        return ret(0);
    }
    f_003a5540(r0, ref<u32>(r1), 0, 0, sp);
    for (u32 i = 1; i < r2; i++) {
        if (!lo32(vcall(r0, 32, ref<u32>(r1 + 4 * i), i - 1, 0, sp))) {
            vcall(r0, 8, r1, r2, 0, sp);
            return ret(0);
        }
    }
    PageGlyph empty{GLYPH_IGNORABLE, 0, {}, 0, 0};
    u8 result[12];
    f_00393080(gaddr(result), glyph_table(r0), gaddr(&empty), 0, sp);
    f_0039ed58(r0, 0, 0, 0, sp);
    f_0038cde8(r0, 0, 0, 0, sp);
    return ret(1);
}

// Destructor.
GUEST_FN(f_0039830c) {
    PageFace& f = face_at(r0);
    f.base.vtable = gaddr(vt_PageFace);
    f_003914b0(r0, 0, 0, 0, sp);
    vector_storage_free(page_vector(r0), sp);
    f.pagesBegin = f.pagesEnd = f.pagesReserved[0];
    f_00294254(face_lock(r0), 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_00398418) {
    f_0039830c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- page images ----

namespace {

constexpr u32 kPathUnits = 1024;  // the most of the description's directory that is kept
constexpr u32 kFileObjectSize = 172;
constexpr u32 kFileAllocator = 168;
constexpr u32 kOpenRead = 1, kOpenExisting = 6, kShareRead = 1;
constexpr u32 kFaceSlotPageCount = 28, kFaceSlotPage = 29, kFaceSlotLoadPage = 32;

std::u16string page_name(u32 page) {
    const u32 begin = ref<u32>(page + page_at::NAME), end = ref<u32>(page + page_at::NAME + 4);
    return end > begin ? std::u16string(ptr<char16_t>(begin), (end - begin) / 2) : std::u16string();
}

// The directory of a file stream's path, up to and including its last separator.
std::u16string directory_of(u32 stream, u32 sp) {
    std::u16string path(kPathUnits + 1, u'\0');
    const u32 units = lo32(vcall(stream, io_slot::PATH_WIDE, gaddr(path.data()), kPathUnits, 0, sp));
    path.resize(std::min(units, kPathUnits));
    const size_t cut = path.find_last_of(u'/');
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// Opens the file for reading and hands it to the face's page load as page `index`.
void load_page_file(u32 face, u32 index, const std::u16string& path, u32 sp) {
    // The file's last release frees it with global delete, so it comes from global new.
    const u32 file = lo32(f_0027e8e8(kFileObjectSize, 0, 0, 0, sp));
    if (!file) return;
    f_0027b2c8(file, gaddr(path.c_str()), 0, 0, sp);
    ref<u32>(file + kFileAllocator) = face_at(face).base.allocator;
    stream_retain(file, sp);
    if (lo32(vcall(file, io_slot::OPEN, kOpenRead, kOpenExisting, kShareRead, StackArgs(sp, {0}).sp)))
        vcall(face, kFaceSlotLoadPage, file, index, 0, sp);
    stream_release(file, sp);
}

}  // namespace

void textengine::load_page_images(u32 face, u32 stream, u32 sp) {
    const u32 count = lo32(vcall(face, kFaceSlotPageCount, 0, 0, 0, sp));
    if (!count) return;
    std::u16string directory;
    const u32 first = lo32(vcall(face, kFaceSlotPage, 0, 0, 0, sp));
    if (stream && first && lo32(vcall(stream, io_slot::TYPE_ID, 0, 0, 0, sp)) == TYPE_ID_PLATFORM_FILE &&
        page_name(first).find(u'/') == std::u16string::npos)
        directory = directory_of(stream, sp);
    for (u32 i = 0; i < count; i++)
        if (const u32 page = lo32(vcall(face, kFaceSlotPage, i, 0, 0, sp)))
            load_page_file(face, i, directory + page_name(page), sp);
}
