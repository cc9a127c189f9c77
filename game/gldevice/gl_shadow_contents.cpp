// Contents the GL shadow keeps of textures and buffers: stored image levels and compressed
// images of a texture, a buffer's data copy, the shared pointers handles hold them through, and
// the copy of a sub-image into a stored level.
#include <cstring>

#include "game/gldevice/gl_shadow.h"
#include "guest_data.h"

GUEST_TABLE(vt_ShadowTexture, f_003d1d18, f_003d9410);

namespace {

constexpr u32 GL_UNSIGNED_BYTE = 0x1401;
constexpr u32 GL_INVALID_VALUE = 0x0501;
constexpr u32 GL_INVALID_OPERATION = 0x0502;

bool packed16(u32 type) { return type == 0x8033 || type == 0x8034 || type == 0x8363; }

// Components of the five unsized formats, 0 for any other.
u32 format_components(u32 format) {
    switch (format) {
        case 0x1906:
            return 1;  // GL_ALPHA
        case 0x1907:
            return 3;  // GL_RGB
        case 0x1908:
            return 4;  // GL_RGBA
        case 0x1909:
            return 1;  // GL_LUMINANCE
        case 0x190A:
            return 2;  // GL_LUMINANCE_ALPHA
        default:
            return 0;
    }
}

u32 level_dim(u32 size, s32 level) {
    if (level >= 32) return 1;
    const u32 d = size >> level;
    return d ? d : 1;
}

u32 level_bytes(u32 width, u32 height, u32 format, u32 type, u32 alignment, s32 level) {
    const u32 w = level_dim(width, level), h = level_dim(height, level);
    u32 row = 0;
    if (type == GL_UNSIGNED_BYTE) row = w * format_components(format);
    if (packed16(type)) row = w * 2;
    const u32 pad = alignment ? (alignment - row % alignment) % alignment : 0;
    return h * (row + pad);
}

ShadowTexture& tex_at(u32 a) { return ref<ShadowTexture>(a); }

u32 level_slots(const ShadowTexture& t) { return ptr_array_count(t.levels); }

}  // namespace

u32 shadow_bytes_per_pixel(u32 format, u32 type) {
    if (type == GL_UNSIGNED_BYTE) return format_components(format);
    return packed16(type) ? 2 : 0;
}
bool shadow_stored_type(u32 type) { return type == GL_UNSIGNED_BYTE || packed16(type); }

// Level bytes (level-0 width, height, format, type; stack: unpack alignment, level).
GUEST_FN(f_003d6ed8) { return ret(level_bytes(r0, r1, r2, r3, stack_arg(sp, 0), s32(stack_arg(sp, 1)))); }

// Free level (texture, level): the level's copy, then the slot is empty.
GUEST_FN(f_003ceb00) {
    auto& t = tex_at(r0);
    if (r1 >= level_slots(t)) return ret(r0);
    const u32 slot = t.levels.begin + 4 * r1;
    if (ref<u32>(slot) && shadow_stored_type(t.level0.type))
        counted_block_free(t.allocator, ref<u32>(slot), sp);
    ref<u32>(slot) = 0;
    return ret(r0);
}

// Clear a texture's stored contents (texture): every level and every compressed image.
GUEST_FN(f_003d1c1c) {
    for (u32 i = 0; i < level_slots(tex_at(r0)); i++) f_003ceb00(r0, i, 0, 0, sp);
    tex_at(r0).levels.end = tex_at(r0).levels.begin;
    const u32 head = r0 + offsetof(ShadowTexture, images);
    while (!list_empty(head)) {
        const u32 node = ref<ListHead>(head).next;
        if (const u32 image = ref<ListNode>(node).value) {
            const auto& im = ref<ShadowTextureImage>(image);
            counted_block_free(im.allocator, im.data, sp);
            shadow_record_free(tex_at(r0).allocator, image, sp);
        }
        list_unlink(node, sp);
    }
    return ret(r0);
}

// Texture destructor (texture): contents cleared, the levels storage freed.
GUEST_FN(f_003d1d18) {
    tex_at(r0).vtable = gaddr(vt_ShadowTexture);
    f_003d1c1c(r0, 0, 0, 0, sp);
    auto& t = tex_at(r0);
    shadow_heap_free(t.levels.begin, sp);
    t.levels = {0, 0, 0};
    return ret(r0);
}

// Texture deleting destructor (texture).
GUEST_FN(f_003d9410) {
    f_003d1d18(r0, 0, 0, 0, sp);
    shadow_heap_free(r0, sp);
    return ret(r0);
}

// Store level (texture, level, width, height; stack: format, type, pixels, unpack alignment)
// -> 1 when the level is held, 0 when it is refused: a level before level 0, at or beyond the
// slots level 0's size gives, or of another format or type than level 0.
GUEST_FN(f_003dce54) {
    const u32 format = stack_arg(sp, 0), type = stack_arg(sp, 1), pixels = stack_arg(sp, 2),
              alignment = stack_arg(sp, 3);
    const s32 level = s32(r1);
    tex_at(r0).kind = TEXTURE_STORED_LEVELS;
    if (level == 0) {
        f_003d1c1c(r0, 0, 0, 0, sp);
        auto& t = tex_at(r0);
        t.level0 = {alignment, format, r2, r3, type};
        const u32 larger = r2 > r3 ? r2 : r3;
        u32 slots = 0;
        for (u32 v = larger; v; v >>= 1) slots++;
        // The slots array on the global heap: grow it to `slots` null entries.
        const u32 cap = (t.levels.cap - t.levels.begin) / 4;
        if (slots > cap) {
            const u32 storage = shadow_heap_alloc(4 * slots, sp);
            if (!storage) return ret(0);
            shadow_heap_free(tex_at(r0).levels.begin, sp);
            tex_at(r0).levels = {storage, storage, storage + 4 * slots};
        }
        auto& t2 = tex_at(r0);
        for (u32 i = 0; i < slots; i++) ref<u32>(t2.levels.begin + 4 * i) = 0;
        t2.levels.end = t2.levels.begin + 4 * slots;
    } else {
        if (level < 0 || u32(level) >= level_slots(tex_at(r0))) return ret(0);
        // The copy's size comes from level 0's format and type: another pair would be read
        // with the wrong size, so such a level is refused.
        if (format != tex_at(r0).level0.format || type != tex_at(r0).level0.type) return ret(0);
        f_003ceb00(r0, u32(level), 0, 0, sp);
    }
    const auto& t = tex_at(r0);
    if (u32(level) >= level_slots(t)) return ret(0);
    if (!shadow_stored_type(t.level0.type)) return ret(1);
    const u32 bytes = level_bytes(t.level0.width, t.level0.height, t.level0.format, t.level0.type,
                                  t.level0.unpack_alignment, level);
    const bool shorts = packed16(t.level0.type);
    const u32 held = shorts ? bytes & ~1u : bytes;
    const u32 copy = counted_block_alloc(t.allocator, shorts ? bytes / 2 : bytes, held, sp);
    if (!copy) return ret(0);
    if (pixels)
        std::memcpy(ptr<void>(copy), ptr<void>(pixels), held);
    else
        std::memset(ptr<void>(copy), 0, held);
    ref<u32>(tex_at(r0).levels.begin + 4 * u32(level)) = copy;
    return ret(1);
}

namespace {
void append_image(u32 texture, u32 entry_kind, s32 level, u32 format, s32 x, s32 y, s32 w, s32 h, u32 size,
                  u32 data, u32 sp) {
    const u32 allocator = tex_at(texture).allocator;
    const u32 image = shadow_record_alloc(allocator, sizeof(ShadowTextureImage), sp);
    if (!image) return;
    const u32 copy = counted_block_alloc(allocator, size, size, sp);
    if (copy && data) std::memcpy(ptr<void>(copy), ptr<void>(data), size);
    ref<ShadowTextureImage>(image) = {allocator, entry_kind, level, format,          x,
                                      y,         w,          h,     copy ? size : 0, copy};
    if (!list_append(texture + offsetof(ShadowTexture, images), image, sp)) {
        counted_block_free(allocator, copy, sp);
        shadow_record_free(allocator, image, sp);
    }
}
}  // namespace

// Store compressed image (texture, level, internal format, width; stack: height, size, data):
// replaces every image and sub-image of that level.
GUEST_FN(f_003d65ec) {
    const s32 level = s32(r1);
    tex_at(r0).kind = TEXTURE_STORED_COMPRESSED;
    const u32 head = r0 + offsetof(ShadowTexture, images);
    for (u32 n = ref<ListHead>(head).next; n != head;) {
        const u32 next = ref<ListNode>(n).next;
        const u32 image = ref<ListNode>(n).value;
        if (image && ref<ShadowTextureImage>(image).level == level) {
            const auto& im = ref<ShadowTextureImage>(image);
            counted_block_free(im.allocator, im.data, sp);
            shadow_record_free(tex_at(r0).allocator, image, sp);
            list_unlink(n, sp);
        }
        n = next;
    }
    append_image(r0, IMAGE_WHOLE, level, r2, 0, 0, s32(r3), s32(stack_arg(sp, 0)), stack_arg(sp, 1),
                 stack_arg(sp, 2), sp);
    return ret(r0);
}

// Store compressed sub-image (texture, level, x, y; stack: width, height, format, size, data).
GUEST_FN(f_003d6378) {
    append_image(r0, IMAGE_SUB, s32(r1), stack_arg(sp, 2), s32(r2), s32(r3), s32(stack_arg(sp, 0)),
                 s32(stack_arg(sp, 1)), stack_arg(sp, 3), stack_arg(sp, 4), sp);
    return ret(r0);
}

// Stored bytes (texture, level or -1 for all).
GUEST_FN(f_003d6f94) {
    const auto& t = tex_at(r0);
    const s32 level = s32(r1);
    u32 total = 0;
    if (t.kind == TEXTURE_STORED_LEVELS) {
        auto bytes = [&](s32 l) {
            return level_bytes(t.level0.width, t.level0.height, t.level0.format, t.level0.type,
                               t.level0.unpack_alignment, l);
        };
        if (level >= 0) return ret(u32(level) < level_slots(t) ? bytes(level) : 0);
        for (u32 i = 0; i < level_slots(t); i++)
            if (ptr_array_at(t.levels, i)) total += bytes(s32(i));
    } else if (t.kind == TEXTURE_STORED_COMPRESSED) {
        const u32 head = r0 + offsetof(ShadowTexture, images);
        for (u32 n = ref<ListHead>(head).next; n != head; n = ref<ListNode>(n).next) {
            const auto& im = ref<ShadowTextureImage>(ref<ListNode>(n).value);
            if (im.entry_kind == IMAGE_WHOLE && (level == -1 || im.level == level)) total += im.image_size;
        }
    }
    return ret(total);
}

// Copy a sub-image into a stored level (texture, level, x, y; stack: width, height, format, type,
// pixels, unpack alignment) -> 0 when copied or when nothing is stored to copy into;
// GL_INVALID_OPERATION when format or type differ from the stored level's; GL_INVALID_VALUE when
// the rectangle does not lie inside the level. Nothing is written in either case.
GUEST_FN(f_003d95ac) {
    const s32 level = s32(r1), x = s32(r2), y = s32(r3);
    const s32 width = s32(stack_arg(sp, 0)), height = s32(stack_arg(sp, 1));
    const u32 format = stack_arg(sp, 2), type = stack_arg(sp, 3), pixels = stack_arg(sp, 4),
              alignment = stack_arg(sp, 5);
    const auto& t = tex_at(r0);
    if (level < 0 || u32(level) >= level_slots(t)) return ret(0);
    const u32 dst = ptr_array_at(t.levels, u32(level));
    if (!dst || !shadow_stored_type(t.level0.type)) return ret(0);
    if (format != t.level0.format || type != t.level0.type) return ret(GL_INVALID_OPERATION);
    const s64 level_w = level >= 32 ? 0 : s64(t.level0.width >> level);
    const s64 level_h = level_dim(t.level0.height, level);
    if (x < 0 || y < 0 || width < 0 || height < 0 || s64(x) + width > level_w || s64(y) + height > level_h)
        return ret(GL_INVALID_VALUE);
    if (!width || !height || !pixels) return ret(0);
    const u32 bpp = shadow_bytes_per_pixel(format, type);
    auto pitch = [](u32 bytes, u32 a) { return a ? (bytes + a - 1) / a * a : bytes; };
    const u32 dst_pitch = pitch(u32(level_w) * bpp, t.level0.unpack_alignment);
    const u32 src_pitch = pitch(u32(width) * bpp, alignment);
    for (s32 k = 0; k < height; k++)
        std::memcpy(ptr<void>(dst + u32(y + k) * dst_pitch + u32(x) * bpp),
                    ptr<void>(pixels + u32(k) * src_pitch), u32(width) * bpp);
    return ret(0);
}

// Set buffer data (buffer, size, data, usage): a new copy of `size` bytes (zeros without data).
GUEST_FN(f_003d5b68) {
    auto& b = ref<ShadowBuffer>(r0);
    b.size = r1;
    b.usage = r3;
    counted_block_free(b.allocator, b.data, sp);
    b.data = 0;
    const u32 copy = counted_block_alloc(b.allocator, r1, r1, sp);
    if (copy) {
        if (r2)
            std::memcpy(ptr<void>(copy), ptr<void>(r2), r1);
        else
            std::memset(ptr<void>(copy), 0, r1);
    }
    ref<ShadowBuffer>(r0).data = copy;
    return ret(r0);
}

// ---- shared pointers of the handles ----

namespace {
void shared_reset(u32 shared, u32 record, u32 sp) {
    auto& p = ref<SharedPtr>(shared);
    if (p.obj == record) return;
    const u32 control = shadow_heap_alloc(sizeof(SharedControl), sp);
    if (!control) return;
    ref<SharedControl>(control) = {1, 1, record, 0x80, {}};
    p.obj = record;
    p.ctrl = control;
}

void shared_release(u32 shared, fn_t dispose, u32 sp) {
    auto& p = ref<SharedPtr>(shared);
    const u32 control = p.ctrl;
    p = {0, 0};
    if (!control) return;
    auto& c = ref<SharedControl>(control);
    if (--c.use_count == 0 && (c.flags & 0x80)) dispose(control, 0, 0, 0, sp);
    if (--ref<SharedControl>(control).weak_count == 0) shadow_heap_free(control, sp);
}
}  // namespace

// Own a new texture record / buffer record (shared pointer, record).
GUEST_FN(f_003ceca0) {
    shared_reset(r0, r1, sp);
    return ret(r0);
}
GUEST_FN(f_003dd4ac) {
    shared_reset(r0, r1, sp);
    return ret(r0);
}
// Release one reference (shared pointer).
GUEST_FN(f_003cebcc) {
    shared_release(r0, f_003ceb9c, sp);
    return ret(r0);
}
GUEST_FN(f_003dd3b4) {
    shared_release(r0, f_003d5d10, sp);
    return ret(r0);
}
// Dispose of a texture record (control block): its deleting destructor.
GUEST_FN(f_003ceb9c) {
    auto& c = ref<SharedControl>(r0);
    if (c.object) vcall(c.object, 1, 0, 0, 0, sp);
    ref<SharedControl>(r0).object = 0;
    return ret(r0);
}
// Dispose of a buffer record (control block): the copy and the record go back to the allocator
// they came from.
GUEST_FN(f_003d5d10) {
    auto& c = ref<SharedControl>(r0);
    if (const u32 b = c.object) {
        const u32 allocator = ref<ShadowBuffer>(b).allocator;
        counted_block_free(allocator, ref<ShadowBuffer>(b).data, sp);
        shadow_record_free(allocator, b, sp);
    }
    ref<SharedControl>(r0).object = 0;
    return ret(r0);
}

void texture_handle_release(u32 handle, u32 sp) {
    f_003cebcc(handle + offsetof(TextureHandle, contents), 0, 0, 0, sp);
}
void buffer_handle_release(u32 handle, u32 sp) {
    f_003dd3b4(handle + offsetof(BufferHandle, contents), 0, 0, 0, sp);
}
