// Image2D: a pixel image with a format code, a size and a chain of mipmap levels (each a
// count-prefixed byte block), level size rules for the format codes 96-125, pixel import with a
// box filter, palette expansion, level copies, and the dirty rectangle the renderer uploads from.
#include "game/scene/image2d.h"

#include <algorithm>
#include <cstring>

#include "guest_data.h"

GUEST_TABLE(vt_Image2D, f_003642e8, f_0036436c, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_003632e8,
            f_003682bc, f_003682c0, f_003682b8, f_0036332c, f_0036946c, f_003682bc, f_003688cc, f_00362970,
            f_00362978, f_003682c4, f_003682cc);

namespace {

constexpr u32 OWNER_SLOT_IMAGE_GONE = 36;
constexpr s32 COMPRESSED_FIRST = 110;
constexpr u32 COMPRESSED_MASK = 0xFC6B;  // over code - 110
constexpr s32 MAX_LEVELS = 32;

// Bits per pixel of the codes 96-125.
constexpr s8 BITS_PER_PIXEL[30] = {
    8,  8,  16, 24, 32, 16,                  // 96-101: alpha, luminance, luminance-alpha, RGB, RGBA, 5-6-5
    16, 16, 16, 32, 32, 8,  16, 24,          // 102-109
    4,  4,  8,  8,  16, 8,  4,  16, 16, 32,  // 110-119
    4,  8,  2,  2,  4,  4,                   // 120-125
};
// Per-format flag of the codes 110-125: 1 when level 0 is always allocated (never adopted).
constexpr s8 FORMAT_FLAG[16] = {1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1};

Image2D& im(u32 a) { return ref<Image2D>(a); }

bool in_range(s32 code) { return code >= FORMAT_FIRST && code <= FORMAT_LAST; }
s32 bits_of(s32 code) { return in_range(code) ? BITS_PER_PIXEL[code - FORMAT_FIRST] : 0; }
bool is_compressed(s32 code) {
    const s32 i = code - COMPRESSED_FIRST;
    return i >= 0 && i < 16 && ((COMPRESSED_MASK >> i) & 1);
}
bool raw_copied(s32 code) { return is_compressed(code) && code != 122 && code != 123; }
s32 minimum_size(s32 code) {
    switch (code) {
        case 110:
        case 111:
        case 116:
        case 120:
            return 8;
        case 113:
        case 115:
        case 121:
            return 16;
        case 122:
        case 123:
        case 124:
        case 125:
            return 32;
        default:
            return 0;
    }
}

s32 level_size(s32 code, s32 w, s32 h) {
    if (!in_range(code)) return 0;
    const s32 size = s32(u32(w) * u32(h) * u32(bits_of(code)) + 7u) / 8;
    return std::max(size, minimum_size(code));
}

s32 dimension(s32 d, s32 k) {
    if (k >= 32) return 1;
    return std::max(d >> k, 1);
}

s32 level_count_for(s32 code, s32 w, s32 h) {
    if (!is_compressed(code)) return 1;
    if (w <= 0 && h <= 0) return 0;
    s32 l = 1;
    while (l < MAX_LEVELS - 1 && !(s64(w) < (s64(1) << l) && s64(h) < (s64(1) << l))) l++;
    return l;
}

s32 code_of(const Image2D& i) { return s32(i.format & 0xFF); }

// Count-prefixed blocks from the default Allocator.
u32 allocate_block(s32 count, u32 element_size, u32 sp) {
    if (count < 0) count = 0;
    const u32 raw =
        gallocator_allocate(scene::default_allocator(sp), u32(count) * element_size + 4, 0, 0, sp);
    if (!raw) return 0;
    ref<s32>(raw) = count;
    return raw + 4;
}
void free_block(u32 data, u32 sp) {
    if (data) gallocator_free(scene::default_allocator(sp), data - 4, 0, sp);
}
s32 block_count(u32 data) { return data ? ref<s32>(data - 4) : 0; }

u32& level_entry(Image2D& i, s32 k) { return ref<u32>(i.levels + 4 * u32(k)); }

// Index of the table entry level k uses, or -1 without a table.
s32 entry_index(const Image2D& i, s32 k) {
    if (!i.levels || i.allocated_levels <= 0) return -1;
    return std::min(k, i.allocated_levels - 1);
}

// The target block of level k, allocated when missing (never written through null); 0 on failure.
u32 target_level(u32 a, s32 k, u32 sp) {
    Image2D& i = im(a);
    const s32 e = entry_index(i, k);
    if (e < 0) return 0;
    u32& entry = level_entry(i, e);
    if (!entry && i.owns_storage)
        entry = allocate_block(level_size(code_of(i), dimension(i.width, e), dimension(i.height, e)), 1, sp);
    return entry;
}

void set_dirty(Image2D& i, s32 x, s32 y, s32 w, s32 h) {
    i.dirty[0] = x;
    i.dirty[1] = y;
    i.dirty[2] = w;
    i.dirty[3] = h;
}
void mark_imported(Image2D& i) {
    set_dirty(i, 0, 0, i.width, i.height);
    i.pixels_pending = 0;
}

void free_storage(u32 a, u32 sp) {
    Image2D& i = im(a);
    if (!i.owns_storage) return;
    if (i.levels) {
        const s32 n = block_count(i.levels);
        for (s32 k = 0; k < n; k++) {
            free_block(level_entry(i, k), sp);
            level_entry(i, k) = 0;
        }
        free_block(i.levels, sp);
        i.levels = 0;
    }
    i.allocated_levels = 0;
}

// A format value as callers pass it: an uncompressed code may come with bit 15, which the stored
// format word carries for it anyway, and is sized as the bare code. Any other value stays as it
// is (a block-compressed code with bit 15 is kept apart; outside the table a value sizes nothing).
s32 code_from_word(s32 value) {
    const s32 code = s32(u32(value) & 0xFF);
    if ((u32(value) & ~0x80FFu) == 0 && in_range(code) && !is_compressed(code)) return code;
    return value;
}

void set_storage(u32 a, s32 code, s32 w, s32 h, u32 table, bool owns) {
    code = code_from_word(code);
    Image2D& i = im(a);
    const s32 levels = level_count_for(code, w, h);
    i.format = is_compressed(code) ? u32(code) : (u32(code) | FORMAT_SINGLE_LEVEL);
    i.width = w;
    i.height = h;
    i.level_count = levels;
    i.allocated_levels = levels;
    i.bits_per_pixel = bits_of(code);
    i.levels = table;
    i.owns_storage = owns;
    set_dirty(i, 0, 0, w, h);
}

void allocate_levels(u32 a, s32 code, s32 w, s32 h, bool skip_base, u32 sp) {
    code = code_from_word(code);
    const s32 levels = level_count_for(code, w, h);
    const u32 table = allocate_block(levels, 4, sp);
    if (table) {
        std::memset(ptr<u8>(table), 0, 4 * u32(levels));
        const bool base_kept = code >= 110 && code <= 125 && FORMAT_FLAG[code - 110] != 0;
        for (s32 k = 0; k < levels; k++) {
            if (k == 0 && skip_base && !base_kept) continue;
            ref<u32>(table + 4 * u32(k)) =
                allocate_block(level_size(code, dimension(w, k), dimension(h, k)), 1, sp);
        }
    }
    set_storage(a, code, w, h, table, true);
    if (!table) im(a).allocated_levels = 0;
    im(a).pixels_pending = 1;
}

s32 pixel_bytes(s32 code) {
    switch (code) {
        case FORMAT_ALPHA:
        case FORMAT_LUMINANCE:
            return 1;
        case FORMAT_LUMINANCE_ALPHA:
            return 2;
        case FORMAT_RGB:
        case FORMAT_RGB565:
            return 3;
        case FORMAT_RGBA:
            return 4;
        default:
            return 0;
    }
}

// Box-filtered levels from level-0 source pixels of `ps` bytes, from level `first` on.
void box_filter(u32 a, const u8* src, s32 ps, s32 first, bool pack565, u32 sp) {
    Image2D& i = im(a);
    const s32 w = i.width, h = i.height;
    s32 sx = 0, sy = 0;
    for (s32 k = 0; k < i.level_count; k++) {
        if (k > 0) {
            if (dimension(w, k - 1) > 1) sx = k;
            if (dimension(h, k - 1) > 1) sy = k;
        }
        if (k < first) continue;
        const u32 block = target_level(a, k, sp);
        if (!block) continue;
        const s32 wk = dimension(w, k), hk = dimension(h, k);
        const s32 capacity = block_count(block);
        u8* out = ptr<u8>(block);
        const s32 out_ps = pack565 ? 2 : ps;
        for (s32 y = 0; y < hk; y++)
            for (s32 x = 0; x < wk; x++) {
                const s32 at = (y * wk + x) * out_ps;
                if (at + out_ps > capacity) continue;
                u32 sum[4] = {};
                for (s32 j = 0; j < (1 << sy); j++)
                    for (s32 n = 0; n < (1 << sx); n++) {
                        const u8* p =
                            src + (size_t((y << sy) + j) * size_t(w) + size_t((x << sx) + n)) * size_t(ps);
                        for (s32 c = 0; c < ps; c++) sum[c] += p[c];
                    }
                u8 px[4];
                for (s32 c = 0; c < ps; c++) px[c] = u8(sum[c] >> (sx + sy));
                if (pack565) {
                    const u16 v = u16(((px[0] & 0xF8) << 8) | ((px[1] & 0xFC) << 3) | (px[2] >> 3));
                    std::memcpy(out + at, &v, 2);
                } else {
                    std::memcpy(out + at, px, size_t(ps));
                }
            }
    }
}

// The alpha, luminance and luminance-alpha images (96-98) import like RGB and RGBA: the file
// reader hands their pixels over with the adopt flag (their format has no level flag) and keeps
// no copy of its own, so importing nothing would lose the pixels and leak the reader's block.
void import_pixels(u32 a, u32 source, bool adopt, u32 sp) {
    Image2D& i = im(a);
    const s32 code = code_of(i);
    const u8* src = ptr<u8>(source);
    if (code >= FORMAT_ALPHA && code <= FORMAT_RGBA) {
        s32 first = 0;
        const s32 e = entry_index(i, 0);
        if (adopt && e == 0) {
            u32& entry = level_entry(i, 0);
            if (entry && entry != source && i.owns_storage) free_block(entry, sp);
            entry = source;
            first = 1;
        }
        box_filter(a, src, pixel_bytes(code), first, false, sp);
    } else if (code == FORMAT_RGB565) {
        box_filter(a, src, 3, 0, true, sp);
    } else if (raw_copied(code)) {
        u32 offset = 0;
        for (s32 k = 0; k < i.level_count; k++) {
            const s32 size = level_size(code, dimension(i.width, k), dimension(i.height, k));
            const u32 block = target_level(a, k, sp);
            if (block) std::memcpy(ptr<u8>(block), src + offset, size_t(std::min(size, block_count(block))));
            if ((i.width >> std::min(k, 31)) > 8) offset += u32(size);
        }
    }
    mark_imported(i);
}

}  // namespace

namespace scene {

u32 image_source_length(u32 a) {
    const Image2D& i = im(a);
    const s32 code = code_of(i);
    const u64 pixels = u64(std::max(i.width, 0)) * u64(std::max(i.height, 0));
    if (code >= FORMAT_ALPHA && code <= FORMAT_RGB565) {
        const u64 n = pixels * u64(pixel_bytes(code));
        return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(n);
    }
    if (!raw_copied(code)) return 0;
    u32 offset = 0, end = 0;
    for (s32 k = 0; k < i.level_count; k++) {
        const s32 size = level_size(code, dimension(i.width, k), dimension(i.height, k));
        end = std::max(end, offset + u32(size));
        if ((i.width >> std::min(k, 31)) > 8) offset += u32(size);
    }
    return end;
}

bool image_import_checked(u32 a, u32 source, u32 length, bool adopt, u32 sp) {
    if (!source || length < image_source_length(a)) return false;
    f_00363a34(a, source, adopt ? 1 : 0, 0, sp);
    return true;
}

bool image_expand_palette_checked(u32 a, u32 palette, u32 indexes, u32 length, u32 sp) {
    const Image2D& i = im(a);
    const u64 pixels = u64(std::max(i.width, 0)) * u64(std::max(i.height, 0));
    if (!indexes || u64(length) < pixels) return false;
    return lo32(f_00362a88(a, palette, indexes, 0, sp)) != 0;
}

}  // namespace scene

// level size (format, width, height); second result the bits per pixel
GUEST_FN(f_003629ac) {
    const s32 code = s32(r0);
    return ret(u32(level_size(code, s32(r1), s32(r2))), u32(bits_of(code)));
}
GUEST_FN(f_00362a54) {
    const s32 code = s32(r0);
    return ret(code >= 110 && code <= 125 ? u32(s32(FORMAT_FLAG[code - 110])) : 0);
}

GUEST_FN(f_00362970) { return ret(u32(CLASS_IMAGE2D)); }
GUEST_FN(f_00362978) {
    if (s32(r1) == CLASS_IMAGE2D) return ret(1);
    return ret(s32(r1) == scene::class_id(r0, sp) ? 1 : 0);
}

GUEST_FN(f_0036309c) {
    const s32 code = code_of(im(r0));
    return ret(u32(in_range(code) ? bits_of(code) / 8 : 0));
}
GUEST_FN(f_00363084) { return ret(im(r0).format); }
GUEST_FN(f_0036308c) { return ret(u32(im(r0).width)); }
GUEST_FN(f_00363094) { return ret(u32(im(r0).height)); }
GUEST_FN(f_00363004) { return ret(u32(im(r0).level_count)); }
GUEST_FN(f_00363054) { return ret(u32(dimension(im(r0).width, s32(r1)))); }
GUEST_FN(f_00363064) { return ret(u32(dimension(im(r0).height, s32(r1)))); }
// level data (level k), clamped to the last entry; null without a level table
GUEST_FN(f_0036300c) {
    Image2D& i = im(r0);
    const s32 e = entry_index(i, std::max(s32(r1), 0));
    return ret(e < 0 ? 0 : level_entry(i, e));
}
GUEST_FN(f_00363024) {
    Image2D& i = im(r0);
    const s32 e = entry_index(i, std::max(s32(r1), 0));
    return ret(e < 0 ? 0 : u32(block_count(level_entry(i, e))));
}
GUEST_FN(f_00363074) { return ret(im(r0).levels ? 1 : 0); }

// ---- dirty rectangle ----

GUEST_FN(f_003630c8) { return ret(gaddr(im(r0).dirty)); }
// extend by a rectangle {x, y, width, height}
GUEST_FN(f_003630d0) {
    Image2D& i = im(r0);
    const s32* r = ptr<s32>(r1);
    const s32 x = std::min(i.dirty[0], r[0]), y = std::min(i.dirty[1], r[1]);
    const s32 right = std::max(s32(u32(i.dirty[0]) + u32(i.dirty[2])), s32(u32(r[0]) + u32(r[2])));
    const s32 bottom = std::max(s32(u32(i.dirty[1]) + u32(i.dirty[3])), s32(u32(r[1]) + u32(r[3])));
    set_dirty(i, x, y, s32(u32(right) - u32(x)), s32(u32(bottom) - u32(y)));
    return ret(r0);
}
GUEST_FN(f_00363148) {
    Image2D& i = im(r0);
    set_dirty(i, i.width, i.height, s32(0u - u32(i.width)), s32(0u - u32(i.height)));
    return ret(r0);
}
GUEST_FN(f_0036316c) { return ret(im(r0).dirty[2] > 0 && im(r0).dirty[3] > 0 ? 1 : 0); }

// ---- storage ----

// set format and storage (format, width, height; level table and owns flag on the stack)
GUEST_FN(f_00363368) {
    set_storage(r0, s32(r1), s32(r2), s32(r3), ref<u32>(sp), ref<u8>(sp + 4) != 0);
    return ret(r0);
}
// allocate levels (format, width, height; skip-base byte on the stack)
GUEST_FN(f_0036345c) {
    allocate_levels(r0, s32(r1), s32(r2), s32(r3), ref<u8>(sp) != 0, sp);
    return ret(r0);
}
GUEST_FN(f_00363704) {
    allocate_levels(r0, s32(r1), s32(r2), s32(r3), false, sp);
    return ret(r0);
}
GUEST_FN(f_00363190) {
    free_storage(r0, sp);
    return ret(r0);
}

// import pixels (source bytes, adopt flag)
GUEST_FN(f_00363a34) {
    import_pixels(r0, r1, (r2 & 0xFF) != 0, sp);
    return ret(r0);
}

// palette expansion (palette array, index bytes): 1 when pixels were written. An index outside the
// palette refuses the whole image.
GUEST_FN(f_00362a88) {
    Image2D& i = im(r0);
    const s32 code = code_of(i);
    if (code != FORMAT_RGB && code != FORMAT_RGBA) return ret(0);
    const s32 ps = code == FORMAT_RGB ? 3 : 4;
    const CountedArray& pal = ref<CountedArray>(r1);
    const u32 pal_data = pal.block ? ref<ArrayBlock>(pal.block).data : 0;
    const s32 entries = pal_data && pal.count > 0 ? pal.count / ps : 0;
    const s32 w = i.width, h = i.height;
    const u8* idx = ptr<u8>(r2);
    if (w <= 0 || h <= 0 || !r2) return ret(0);
    for (s32 n = 0; n < w * h; n++)
        if (idx[n] >= entries) return ret(0);
    const u8* colours = ptr<u8>(pal_data);
    for (s32 k = 0; k < i.level_count; k++) {
        const u32 block = target_level(r0, k, sp);
        if (!block) continue;
        const s32 wk = dimension(w, k), hk = dimension(h, k), box = k < 16 ? (1 << k) : 1;
        u8* out = ptr<u8>(block);
        const s32 capacity = block_count(block);
        for (s32 y = 0; y < hk; y++)
            for (s32 x = 0; x < wk; x++) {
                const s32 at = (y * wk + x) * ps;
                if (at + ps > capacity) continue;
                u32 sum[4] = {};
                for (s32 j = 0; j < box; j++)
                    for (s32 m = 0; m < box; m++) {
                        const s32 sxp = std::min(x * box + m, w - 1), syp = std::min(y * box + j, h - 1);
                        const u8* e = colours + s32(idx[syp * w + sxp]) * ps;
                        for (s32 c = 0; c < ps; c++) sum[c] += e[c];
                    }
                for (s32 c = 0; c < ps; c++) out[at + c] = u8(sum[c] >> (2 * std::min(k, 15)));
            }
    }
    mark_imported(i);
    return ret(1);
}

// copy levels from another image of the same format and size
GUEST_FN(f_00363964) {
    free_storage(r0, sp);
    Image2D& i = im(r0);
    const s32 code = code_of(i);
    allocate_levels(r0, code, i.width, i.height, false, sp);
    Image2D& other = im(r1);
    for (s32 k = 0; k < i.level_count; k++) {
        const s32 e = entry_index(other, k);
        const u32 from = e < 0 ? 0 : level_entry(other, e);
        const u32 to = target_level(r0, k, sp);
        if (!from || !to) continue;
        const s32 size = level_size(code, dimension(i.width, k), dimension(i.height, k));
        std::memcpy(ptr<u8>(to), ptr<u8>(from),
                    size_t(std::max(0, std::min({size, block_count(to), block_count(from)}))));
    }
    mark_imported(i);
    return ret(r0);
}

// ---- life cycle ----

namespace {

void construct(u32 a, u32 sp) {
    f_00368844(a, 0, 0, 0, sp);
    Image2D& i = im(a);
    i.base.vtable = gaddr(vt_Image2D);
    const u32 binding =
        gallocator_aligned(scene::default_allocator(sp), sizeof(TextureBinding), 0, 0, 4, 0, sp);
    if (binding) {
        TextureBinding& b = ref<TextureBinding>(binding);
        std::memset(b.cleared, 0, sizeof b.cleared);
        b.image = a;
        b.owner = 0;
    }
    i.binding = binding;
    i.format = 0;
    i.width = i.height = 0;
    i.pixels_pending = 1;
    i.owns_storage = 1;
    set_dirty(i, 0, 0, 0, 0);
    i.bits_per_pixel = 0;
    i.level_count = 0;
    i.levels = 0;
    i.allocated_levels = 0;
}

u64 destroy(u32 a, u32 sp) {
    Image2D& i = im(a);
    i.base.vtable = gaddr(vt_Image2D);
    free_storage(a, sp);
    if (i.binding) {
        const u32 owner = ref<TextureBinding>(i.binding).owner;
        if (owner) vcall(owner, OWNER_SLOT_IMAGE_GONE, i.binding, 0, 0, sp);
        gallocator_free(scene::default_allocator(sp), i.binding, 0, sp);
        i.binding = 0;
    }
    return f_00369238(a, 0, 0, 0, sp);
}

}  // namespace

GUEST_FN(f_0036322c) {
    construct(r0, sp);
    return ret(r0);
}
// construct with format, width, height
GUEST_FN(f_00363888) {
    construct(r0, sp);
    allocate_levels(r0, s32(r1), s32(r2), s32(r3), false, sp);
    return ret(r0);
}
GUEST_FN(f_003632e8) {
    const u32 a = scene::allocate_object(sizeof(Image2D), sp);
    if (a) construct(a, sp);
    return ret(a);
}
GUEST_FN(f_003642e8) { return destroy(r0, sp); }
GUEST_FN(f_0036436c) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// copy into (source, copy, context): format, size, pending flag and bits; no storage, no pixels
GUEST_FN(f_0036332c) {
    f_00369510(r0, r1, r2, 0, sp);
    const Image2D& s = im(r0);
    Image2D& d = im(r1);
    d.format = s.format;
    d.width = s.width;
    d.height = s.height;
    d.pixels_pending = s.pixels_pending;
    d.bits_per_pixel = s.bits_per_pixel;
    return ret(r0);
}
