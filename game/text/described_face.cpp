// Text-described faces (kind 4): a face read from one text file of "name: value" lines with its
// description, metric values, glyph metrics, character map and binary glyph shape blocks, read
// without the font scaler; the glyph shapes are handed out by the face's render operation.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "game/system/containers/ordered_map.h"
#include "game/text/described_fonts.h"
#include "game/text/text_internal.h"
#include "guest_data.h"

using namespace textengine;

// Slots the class leaves open answer 0. The face's render hands out its bitmap with the face lock
// already released (see f_00399424), so the release slot has nothing left to do.
GUEST_TABLE(vt_DescribedFace, f_00392f4c, f_0039a584, f_0026d178, f_0038f268, f_0038f560, f_0026d178,
            f_0026d178, f_0026d178, f_0026d178, f_0038ddb4, f_0026d178, f_0038dddc, f_0038ddec, f_0038de0c,
            f_0039b618, f_00395e18, f_00395ab0, f_0039aae0, f_0038de48, f_0026d178, f_0026d178, f_0026d178,
            f_00399424, f_0026d178, f_0026d178, f_003a2ebc);

namespace {

constexpr u32 CURVE_RECORD = 24;
// The longest binary value a description may carry: its length field has eight digits.
constexpr s32 BINARY_LIMIT = 99999999;

DescribedFace& face_at(u32 f) { return ref<DescribedFace>(f); }
u32 face_lock(u32 f) { return f + offsetof(DescribedFace, lock); }
u32 metrics_map(u32 f) { return f + offsetof(DescribedFace, glyphMetrics); }
u32 images_map(u32 f) { return f + offsetof(DescribedFace, glyphImages); }
u32 char_map(u32 f) { return f + offsetof(DescribedFace, charmap); }

const NodeShape IMAGE_SHAPE = {sizeof(GlyphImageNode), offsetof(GlyphImageNode, next),
                               [](u32 n) { return u32(ref<u16>(n)); }};

bool u16_equal(u32 node, u32 key) { return ref<u16>(node) == u16(key); }
u32 find_image_node(u32 f, u16 glyph) {
    return map_find(images_map(f), IMAGE_SHAPE, glyph, u16_equal, glyph);
}
u32 find_metrics_node(u32 f, u16 glyph) {
    return map_find(metrics_map(f), GLYPH_RECORD_SHAPE, glyph, u16_equal, glyph);
}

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

// Coverage rows of the glyph each face drew last, kept until the face's next render or its end:
// the face's record has no room for them.
std::mutex g_coverage_lock;
std::unordered_map<u32, std::vector<u8>> g_coverage;

std::vector<u8>& coverage_of(u32 f) {
    std::lock_guard<std::mutex> hold(g_coverage_lock);
    return g_coverage[f];
}
void forget_coverage(u32 f) {
    std::lock_guard<std::mutex> hold(g_coverage_lock);
    g_coverage.erase(f);
}

// ---- byte strings and element vectors ----

u32 block_alloc(u32 allocator, u32 size, u32 sp) {
    return allocator ? alloc(allocator, size, sp) : lo32(f_0027e8e8(size, 0, 0, 0, sp));
}
void block_free(u32 allocator, u32 block, u32 size, u32 sp) {
    if (!block) return;
    if (allocator)
        release_block(allocator, block, size, sp);
    else
        f_0027e660(block, 0, 0, 0, sp);
}

// Makes room for `units` elements of `size` bytes plus a zero element; false when memory ran out.
bool vector_reserve(ElementVector& v, u32 units, u32 size, u32 sp) {
    const u32 have = v.begin ? (v.capEnd - v.begin) / size : 0;
    if (units + 1 <= have) return true;
    if (u64(units) + 1 > 0x7FFFFFFFull / size) return false;
    u32 want = have * 2 > units + 1 ? have * 2 : units + 1;
    if (u64(want) * size > 0x7FFFFFFFull) want = units + 1;
    const u32 block = block_alloc(v.allocator, want * size, sp);
    if (!block) return false;
    const u32 used = v.end - v.begin;
    if (v.begin) {
        std::memcpy(ptr<void>(block), ptr<void>(v.begin), used);
        block_free(v.allocator, v.begin, v.capEnd - v.begin, sp);
    }
    v.begin = block;
    v.end = block + used;
    v.capEnd = block + want * size;
    return true;
}

void vector_free(ElementVector& v, u32 sp) {
    block_free(v.allocator, v.begin, v.capEnd - v.begin, sp);
    v.begin = v.end = v.capEnd = 0;
}

// ---- glyph shapes ----

void free_shape(u32 allocator, u32 shape, u32 sp) {
    if (!shape) return;
    GlyphShape& s = ref<GlyphShape>(shape);
    vector_free(s.curves, sp);
    vector_free(s.values, sp);
    release_block(allocator, shape, sizeof(GlyphShape), sp);
}

u32 big_endian32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

// A shape block: "shape<glyph>: <records> <values>,<records x 24 bytes><values x 2 bytes>".
void read_shape(u32 f, const char* line, u32 length, const describe::Attribute& a, u32 sp) {
    DescribedFace& face = face_at(f);
    if (face.property301) return;
    const u16 glyph = u16(std::strtoul(line + 5, nullptr, 10));
    unsigned records = 0, values = 0;
    if (std::sscanf(a.value, fontvocab::SHAPE_HEADER, &records, &values) != 2) return;
    const char* comma = static_cast<const char*>(std::memchr(a.value, ',', u32(a.end - a.value)));
    if (!comma) return;
    const u8* data = reinterpret_cast<const u8*>(comma + 1);
    const u64 available = u64(reinterpret_cast<const u8*>(line + length) - data);
    const u64 needed = records ? u64(records) * CURVE_RECORD + u64(values) * 2 : 0;
    if (needed > available) return;  // a block shorter than its header says is skipped

    u32 shape = alloc(face.allocator, sizeof(GlyphShape), sp);
    if (shape) {
        f_00391728(shape, 0, 0, 0, sp);
        GlyphShape& s = ref<GlyphShape>(shape);
        if (records) {
            if (!vector_reserve(s.curves, records, CURVE_RECORD, sp) ||
                !vector_reserve(s.values, values, 2, sp)) {
                free_shape(face.allocator, shape, sp);
                return;
            }
            for (u32 i = 0; i < records * 6; i++)
                ref<u32>(s.curves.begin + 4 * i) = big_endian32(data + 4 * i);
            s.curves.end = s.curves.begin + records * CURVE_RECORD;
            const u8* v = data + u64(records) * CURVE_RECORD;
            for (u32 i = 0; i < values; i++)
                ref<u16>(s.values.begin + 2 * i) = u16(v[2 * i] << 8 | v[2 * i + 1]);
            s.values.end = s.values.begin + 2 * values;
        }
    }
    GlyphImageNode value{glyph, 0, shape, 0};
    u8 result[12];
    f_003932b4(gaddr(result), images_map(f), gaddr(&value), 0, sp);
    const u32 node = ref<u32>(gaddr(result));
    if (!node) {
        free_shape(face.allocator, shape, sp);
        return;
    }
    GlyphImageNode& n = ref<GlyphImageNode>(node);
    if (!ref<u8>(gaddr(result) + 8) && n.shape != shape) free_shape(face.allocator, n.shape, sp);
    n.shape = shape;
}

// ---- lists ----

struct ListContext {
    u32 face;
    u32 sp;
};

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

void metric_item(const char* text, void* c) {
    const ListContext& ctx = *static_cast<ListContext*>(c);
    unsigned glyph = 0;
    GlyphMetrics m{};
    if (std::sscanf(text, fontvocab::METRIC_ITEM, &glyph, &m.width, &m.height, &m.left, &m.top, &m.advance) !=
        6)
        return;
    GlyphRecordNode value{u16(glyph), 0, m, 0};
    u8 result[12];
    f_003934e0(gaddr(result), metrics_map(ctx.face), gaddr(&value), 0, ctx.sp);
    if (const u32 node = ref<u32>(gaddr(result))) ref<GlyphRecordNode>(node).record = m;
}

enum class List { NONE, METRICS, CHARS };

List read_list(List which, u32 f, const char* begin, const char* end, u32 sp) {
    ListContext ctx{f, sp};
    const bool more = describe::each_item(begin, end, which == List::CHARS ? char_item : metric_item, &ctx);
    return more ? which : List::NONE;
}

// ---- byte strings ----

ByteString& bytes_at(u32 s) { return ref<ByteString>(s); }

}  // namespace

// Append n copies of a byte to a byte string: string, count, byte. Answers the string, or 0 when
// its storage could not grow (the string is then unchanged).
GUEST_FN(f_0039892c) {
    ByteString& s = bytes_at(r0);
    ElementVector v{s.begin, s.end, s.capEnd, s.allocator};
    const u32 used = s.begin ? s.end - s.begin : 0;
    if (u64(used) + r1 > u64(BINARY_LIMIT) + 1) return ret(0);
    if (!vector_reserve(v, used + r1, 1, sp)) return ret(0);
    std::memset(ptr<void>(v.begin + used), int(r2 & 0xFF), r1);
    s.begin = v.begin;
    s.capEnd = v.capEnd;
    s.end = v.begin + used + r1;
    ref<u8>(s.end) = 0;
    return ret(r0);
}

// Resize a byte string: string, length. Cuts it, or extends it with zero bytes; 0 when its storage
// could not grow.
GUEST_FN(f_003989d8) {
    ByteString& s = bytes_at(r0);
    const u32 used = s.begin ? s.end - s.begin : 0;
    if (r1 <= used) {
        if (s.begin) {
            s.end = s.begin + r1;
            ref<u8>(s.end) = 0;
        }
        return ret(r0);
    }
    return f_0039892c(r0, r1 - used, 0, 0, sp);
}

// Line reader: byte string, Stream. A line ends at LF, or at CR whose next byte is dropped. A
// line starting with TAB is a binary value: 8 bytes of decimal length n, then n bytes. Answers the
// bytes stored, -2 at the end of the Stream, or -1 for a read error or a binary value whose length
// field is damaged or longer than the Stream.
GUEST_FN(f_003985fc) {
    const u32 s = r0, stream = r1;
    f_003989d8(s, 0, 0, 0, sp);
    u8 c = 0;
    if (lo32(vcall(stream, 13, gaddr(&c), 1, 0, sp)) != 1) return ret(u32(-2));
    if (c == u8(fontvocab::BINARY_MARK)) {
        char digits[fontvocab::BINARY_LENGTH_DIGITS + 1] = {};
        if (lo32(vcall(stream, 13, gaddr(digits), fontvocab::BINARY_LENGTH_DIGITS, 0, sp)) !=
            fontvocab::BINARY_LENGTH_DIGITS)
            return ret(u32(-1));
        const char* p = digits;
        while (*p == ' ') p++;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        s32 n = 0;
        for (; *p >= '0' && *p <= '9'; p++) n = n * 10 + (*p - '0');
        if (negative) return ret(u32(-1));
        const u32 remaining = lo32(vcall(stream, 12, 0, 0, 0, sp));
        if (u32(n) > remaining) return ret(u32(-1));
        if (!lo32(f_003989d8(s, u32(n), 0, 0, sp))) return ret(u32(-1));
        if (n && lo32(vcall(stream, 13, bytes_at(s).begin, u32(n), 0, sp)) != u32(n)) return ret(u32(-1));
        return ret(u32(n));
    }
    u32 stored = 0;
    while (true) {
        if (c == '\n') break;
        if (c == '\r') {
            u8 dropped = 0;
            vcall(stream, 13, gaddr(&dropped), 1, 0, sp);
            break;
        }
        if (!lo32(f_0039892c(s, 1, c, 0, sp))) return ret(u32(-1));
        stored++;
        if (lo32(vcall(stream, 13, gaddr(&c), 1, 0, sp)) != 1) break;
    }
    return ret(stored);
}

// Constructor: face, allocator or 0.
GUEST_FN(f_00397548) {
    DescribedFace& f = face_at(r0);
    std::memset(&f, 0, sizeof f);
    f.vtable = gaddr(vt_DescribedFace);
    f.allocator = r1 ? r1 : default_allocator(sp);
    default_description(f.desc);
    f.bitmap.format = 8;
    heap_map_init(metrics_map(r0), f.allocator);
    heap_map_init(images_map(r0), f.allocator);
    omap::reset(char_map(r0));
    f.charmap.allocator = f.allocator;
    f_002941a8(face_lock(r0), 0, 0, 0, sp);
    return ret(r0);
}

// GlyphShape initialiser.
GUEST_FN(f_00391728) {
    GlyphShape& s = ref<GlyphShape>(r0);
    std::memset(&s, 0, sizeof s);
    s.curves.allocator = s.values.allocator = default_allocator(sp);
    return ret(r0);
}

// Set allocator.
GUEST_FN(f_0038dda0) {
    DescribedFace& f = face_at(r0);
    f.allocator = r1;
    f.glyphMetrics.alloc[0] = r1;
    f.glyphImages.alloc[0] = r1;
    f.charmap.allocator = r1;
    return ret(r0);
}

// Set property (slot 9): id 301 stores whether glyph shapes are left out.
GUEST_FN(f_0038ddb4) {
    if (r1 == 301) face_at(r0).property301 = r2 != 0;
    return ret(r0);
}

GUEST_FN(f_0038dddc) { return ret(KIND_DESCRIBED); }

GUEST_FN(f_0038ddec) {
    std::memcpy(ptr<void>(r1), &face_at(r0).desc, sizeof(FaceDescription));
    return ret(1);
}

GUEST_FN(f_0038de0c) {
    std::memcpy(ptr<void>(r1), face_at(r0).metrics, sizeof face_at(r0).metrics);
    return ret(1);
}

// Set glyph image: face, glyph, value (a GlyphShape or another image the caller keeps).
GUEST_FN(f_0039939c) {
    LockGuard guard(face_lock(r0), sp);
    if (const u32 node = find_image_node(r0, u16(r1))) ref<GlyphImageNode>(node).shape = r2;
    return ret(r0);
}

// Glyph metrics (slot 14): face, glyph, 20-byte destination.
GUEST_FN(f_0039b618) {
    const u32 node = find_metrics_node(r0, u16(r1));
    if (!node) return ret(0);
    std::memcpy(ptr<void>(r2), &ref<GlyphRecordNode>(node).record, sizeof(GlyphMetrics));
    return ret(1);
}

// Render glyph (slot 22): face, address of a bitmap-record pointer, glyph. The record gets the
// glyph's metrics and its coverage rows: the face's own curve shapes are filled into rows of the
// face (valid until its next render), images set from outside (property 301) are the caller's
// coverage bytes, rows packed. A shape without a drawable meaning leaves the record without
// pixels: the glyph keeps its metrics and advance and draws nothing. The face lock is released
// before returning; the face's release slot has no unlock of its own.
GUEST_FN(f_00399424) {
    LockGuard guard(face_lock(r0), sp);
    const u32 node = find_image_node(r0, u16(r2));
    if (!node || !ref<GlyphImageNode>(node).shape) return ret(0);
    const u32 image = ref<GlyphImageNode>(node).shape;
    GlyphBitmap& b = face_at(r0).bitmap;
    b.metrics = {};
    vcall(r0, 14, r2 & 0xFFFF, gaddr(&b.metrics), 0, sp);
    b.width = describe::float_to_unsigned(b.metrics.width);
    b.rows = describe::float_to_unsigned(b.metrics.height);
    b.stride = b.width;
    b.format = 8;
    if (face_at(r0).property301) {
        b.pixels = image;
    } else {
        std::vector<u8>& rows = coverage_of(r0);
        if (describe::shape_coverage(image, b.metrics, b.width, b.rows, rows, sp)) {
            b.pixels = gaddr(rows.data());
        } else {
            b.pixels = 0;
            b.format = BITMAP_CURVES;
        }
    }
    ref<u32>(r1) = r0 + offsetof(DescribedFace, bitmap);
    return ret(1);
}

// Clear the glyph images: frees every GlyphShape unless the images belong to someone else
// (property 301); the emptied nodes then hold 0.
GUEST_FN(f_003915d4) {
    LockGuard guard(face_lock(r0), sp);
    DescribedFace& f = face_at(r0);
    if (f.property301) return ret(1);
    map_each(images_map(r0), IMAGE_SHAPE, [&](u32 n) {
        free_shape(f.allocator, ref<GlyphImageNode>(n).shape, sp);
        ref<GlyphImageNode>(n).shape = 0;
    });
    return ret(1);
}

// Destructor.
GUEST_FN(f_00392f4c) {
    DescribedFace& f = face_at(r0);
    f.vtable = gaddr(vt_DescribedFace);
    f_003915d4(r0, 0, 0, 0, sp);
    f_00294254(face_lock(r0), 0, 0, 0, sp);
    f_00392ea8(images_map(r0), 0, 0, 0, sp);
    f_00392e04(metrics_map(r0), 0, 0, 0, sp);
    describe::tree_clear(char_map(r0), sizeof(CharNode), sp);
    forget_coverage(r0);
    return ret(r0);
}

GUEST_FN(f_0039a584) {
    f_00392f4c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Read the description (slot 25): face, Stream. 1 when the file gave a character map and glyph
// metrics.
GUEST_FN(f_003a2ebc) {
    const u32 f = r0, stream = r1;
    LockGuard guard(face_lock(f), sp);
    const u32 position = lo32(vcall(stream, 10, 0, 0, 0, sp));
    ByteString line{0, 0, 0, face_at(f).allocator};
    const u32 s = gaddr(&line);
    List continuing = List::NONE;
    while (true) {
        const s32 n = s32(lo32(f_003985fc(s, stream, 0, 0, sp)));
        if (n == -2 || n == -1) break;
        const char* text = line.begin ? ptr<const char>(line.begin) : "";
        if (continuing != List::NONE) {
            continuing = read_list(continuing, f, text, text + n, sp);
            continue;
        }
        describe::Attribute a;
        if (!describe::split_line(text, u32(n), a)) continue;
        DescribedFace& face = face_at(f);
        const int common = describe::common_index(a.name);
        if (common >= 0) {
            describe::apply_common(common, a.value, face.desc, &face.metrics[2], &face.metrics[1]);
        } else if (describe::name_is(a.name, fontvocab::GLYPHS) ||
                   describe::name_is(a.name, fontvocab::CHARS)) {
            const List which = describe::name_is(a.name, fontvocab::GLYPHS) ? List::METRICS : List::CHARS;
            if (const char* items = describe::list_items(a.value, a.end))
                continuing = read_list(which, f, items, a.end, sp);
        } else if (n >= 5 && std::memcmp(text, fontvocab::SHAPE, 5) == 0) {
            read_shape(f, text, u32(n), a, sp);
        }
    }
    DescribedFace& face = face_at(f);
    u32 result = 0;
    if (face.charmap.count && face.glyphMetrics.elementCount) {
        f_0039ed58(f, 0, 0, 0, sp);
        const HashMap& m = face.glyphMetrics;
        for (u32 b = 0; b < m.bucketCount; b++)
            if (const u32 n = ref<u32>(m.buckets + 4 * b)) {
                face.substitute = ref<u16>(n);
                break;
            }
        const u16 low_line = 0x5F;
        vcall(f, 15, gaddr(&low_line), 1, f + offsetof(DescribedFace, substitute),
              StackArgs(sp, {0, 2, 0}).sp);
        GlyphRecordNode empty{GLYPH_IGNORABLE, 0, {}, 0};
        u8 inserted[12];
        f_003934e0(gaddr(inserted), metrics_map(f), gaddr(&empty), 0, sp);
        result = 1;
    }
    vcall(stream, 11, position, 0, 0, sp);
    if (line.begin) release_block(line.allocator, line.begin, line.capEnd - line.begin, sp);
    return ret(result);
}

// Open from a path: face, UTF-16 path, word passed to the open.
GUEST_FN(f_0038f620) {
    const u32 allocator = face_at(r0).allocator;
    // The file's last release frees it with global delete, so it comes from global new.
    const u32 file = lo32(f_0027e8e8(172, 0, 0, 0, sp));
    if (!file) return ret(0);
    f_0027b2c8(file, r1, 0, 0, sp);
    ref<u32>(file + 168) = allocator;
    stream_retain(file, sp);
    // A file that does not open is not handed to the reader.
    const u32 result = lo32(vcall(file, 20, 1, 6, 1, sp)) ? lo32(vcall(r0, 25, file, r2, 0, sp)) : 0;
    stream_release(file, sp);
    return ret(result);
}
