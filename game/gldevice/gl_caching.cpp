// The caching GL device (kind 4): construction over a function-table backend and a shadow of the
// GL state, destruction, listeners, restore into a new GL context and snapshots, and the GL
// entry points that translate texture and buffer names or keep their contents.
//
// Texture and buffer names the device hands out are addresses of its handles. A name it did not
// hand out is never dereferenced: binding one is refused (nothing recorded or forwarded), and the
// delete and is-calls skip it. Unit, clip plane and light indexes outside the shadow's arrays
// record nothing and are still forwarded.
#include <cstring>

#include "game/gldevice/gl_caching_internal.h"
#include "guest_data.h"

namespace {

constexpr u32 GL_TEXTURE0 = 0x84C0;
constexpr u32 GL_ARRAY_BUFFER = 0x8892;
constexpr u32 GL_ELEMENT_ARRAY_BUFFER = 0x8893;

u32 listeners_head(u32 device) { return device + offsetof(GlCachingDevice, listeners_next); }

u32 textures_head(u32 device) { return cache_at(device).shadow + offsetof(GlShadowState, textures); }
u32 buffers_head(u32 device) { return cache_at(device).shadow + offsetof(GlShadowState, buffers); }

// A name the caller passed, as the GL name to forward; `known` is false for a name the device did
// not make while it keeps contents.
u32 texture_gl_name(u32 device, u32 name, bool& known) {
    known = true;
    if (!name || !cache_keeps(device, SHADOW_TEXTURE_CONTENTS)) return name;
    known = list_holds(textures_head(device), name);
    return known ? ref<TextureHandle>(name).name : 0;
}
u32 buffer_gl_name(u32 device, u32 name, bool& known) {
    known = true;
    if (!name || !cache_keeps(device, SHADOW_BUFFER_CONTENTS)) return name;
    known = list_holds(buffers_head(device), name);
    return known ? ref<BufferHandle>(name).name : 0;
}

// The contents record of the texture bound on the active unit, or 0.
u32 bound_texture_contents(u32 device) {
    if (!cache_keeps(device, SHADOW_TEXTURE_CONTENTS)) return 0;
    const u32 unit = cache_active_unit(device);
    const u32 handle = unit ? ref<ShadowTextureUnit>(unit).bound_texture : 0;
    return handle ? ref<TextureHandle>(handle).contents.obj : 0;
}

u32 bound_buffer(u32 device, u32 target) {
    const auto& s = cache_shadow(device);
    if (target == GL_ARRAY_BUFFER) return s.bound_array_buffer;
    if (target == GL_ELEMENT_ARRAY_BUFFER) return s.bound_element_array_buffer;
    return 0;
}

// GL's enum from a float parameter: 0 for NaN and values not above 0, saturating above.
u32 float_enum(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return 0xFFFFFFFF;
    return u32(v);
}

}  // namespace

void cache_notify(u32 device, u32 code, u32 amount, u32 sp) {
    // The next node is taken first: a listener may detach itself while it is told.
    const u32 head = listeners_head(device);
    for (u32 n = ref<ListHead>(head).next; n != head;) {
        const u32 next = ref<ListNode>(n).next;
        vcall(ref<ListNode>(n).value, LISTENER_SLOT_EVENT, code, amount, 0, sp);
        n = next;
    }
}

u32 cache_unit(u32 device, u32 unit_enum) {
    if (!cache_at(device).shadow) return 0;
    return ptr_array_get(cache_shadow(device).texture_units, unit_enum - GL_TEXTURE0);
}
u32 cache_active_unit(u32 device) {
    return cache_at(device).shadow ? cache_unit(device, cache_shadow(device).active_texture) : 0;
}
u32 cache_client_active_unit(u32 device) {
    return cache_at(device).shadow ? cache_unit(device, cache_shadow(device).client_active_texture) : 0;
}

u32 cache_current_stack(u32 device, u32* matrix_query) {
    if (!cache_keeps(device, SHADOW_MATRIX_STACKS)) return 0;
    const auto& s = cache_shadow(device);
    switch (s.matrix_mode) {
        case 0x1700:
            *matrix_query = 0x0BA6;
            return s.modelview_stack;
        case 0x1701:
            *matrix_query = 0x0BA7;
            return s.projection_stack;
        case 0x1702: {
            *matrix_query = 0x0BA8;
            const u32 unit = cache_active_unit(device);
            return unit ? ref<ShadowTextureUnit>(unit).texture_matrix : 0;
        }
        default:
            return 0;
    }
}

// ---- lifetime and control ----

// Construct (device memory, allocator).
GUEST_FN(f_003dcad0) {
    auto& d = cache_at(r0);
    d.parts = {gaddr(vt_GlCachingDevice), gaddr(vt_GlCachingDeviceControl), gaddr(vt_GlCachingDeviceGl)};
    list_init(listeners_head(r0));
    d.inner = 0;
    d.shadow = 0;
    d.allocator = r1;
    d.unused = 0;
    d.texture_count = 0;
    d.buffer_count = 0;
    const u32 inner = gallocator_aligned(r1, sizeof(GlFunctionTableBackend), 0, 0, 4, 0, sp);
    if (!inner) return ret(r0);  // a device without a backend forwards nothing
    f_003cc37c(inner, 0, 0, 0, sp);
    cache_at(r0).inner = inner;
    s32 limits[3] = {};
    const u32 names[3] = {0x0D32, 0x0D31, 0x84E2};
    for (u32 i = 0; i < 3; i++) cache_inner(r0, GLOP_glGetIntegerv, names[i], gaddr(&limits[i]), 0, sp);
    auto count = [](s32 v) { return v < 0 ? 0u : u32(v); };
    const u32 shadow = gallocator_aligned(r1, SHADOW_ALLOC_SIZE, 0, 0, 4, 0, sp);
    if (shadow) {
        StackArgs st(sp, {count(limits[2])});
        f_003dc954(shadow, r1, count(limits[0]), count(limits[1]), st.sp);
        f_003d5d68(shadow, 0, 0, 0, sp);
        cache_at(r0).shadow = shadow;
        f_003d7bf4(shadow, inner + GL_IFACE_OFFSET, 0, 0, sp);
    }
    return ret(r0);
}

// Destructor (device).
GUEST_FN(f_003ddcdc) {
    auto& d = cache_at(r0);
    d.parts = {gaddr(vt_GlCachingDevice), gaddr(vt_GlCachingDeviceControl), gaddr(vt_GlCachingDeviceGl)};
    if (const u32 shadow = d.shadow) {
        f_003ddc38(shadow, 0, 0, 0, sp);
        gallocator_free(cache_at(r0).allocator, shadow, 0, sp);
        cache_at(r0).shadow = 0;
    }
    if (const u32 inner = cache_at(r0).inner) {
        vcall(inner, 0, 0, 0, 0, sp);
        gallocator_free(cache_at(r0).allocator, inner, 0, sp);
        cache_at(r0).inner = 0;
    }
    const u32 head = listeners_head(r0);
    while (!list_empty(head)) list_unlink(ref<ListHead>(head).next, sp);
    return ret(r0);
}

// Deleting destructor (device).
GUEST_FN(f_003dddb0) {
    f_003ddcdc(r0, 0, 0, 0, sp);
    shadow_heap_free(r0, sp);
    return ret(r0);
}

// Attach a listener (device, listener) -> its node.
GUEST_FN(f_003d6590) { return ret(list_append(listeners_head(r0), r1, sp)); }

// Detach a listener (device, listener): every node of it goes.
GUEST_FN(f_003cf104) {
    const u32 head = listeners_head(r0);
    for (u32 n = ref<ListHead>(head).next; n != head;) {
        const u32 next = ref<ListNode>(n).next;
        if (ref<ListNode>(n).value == r1) list_unlink(n, sp);
        n = next;
    }
    return ret(r0);
}

namespace {
// New GL names for every handle of a list, in list order.
void rename_handles(u32 device, u32 head, GlOp gen, u32 sp) {
    u32 n = 0;
    for (u32 node = ref<ListHead>(head).next; node != head; node = ref<ListNode>(node).next) n++;
    const u32 allocator = cache_at(device).allocator;
    const u32 block = gallocator_aligned(allocator, 4 + 4 * n, 0, 0, 4, 0, sp);
    if (!block) return;
    ref<u32>(block) = n;
    std::memset(ptr<void>(block + 4), 0, 4 * n);
    cache_inner(device, gen, n, block + 4, 0, sp);
    u32 i = 0;
    for (u32 node = ref<ListHead>(head).next; node != head; node = ref<ListNode>(node).next, i++)
        if (const u32 handle = ref<ListNode>(node).value)
            ref<TextureHandle>(handle).name = ref<u32>(block + 4 + 4 * i);
    gallocator_free(allocator, block, 0, sp);
}
}  // namespace

// Restore (device): new GL names for every texture and buffer, then the whole shadow re-applied.
GUEST_FN(f_003d91f8) {
    if (!cache_at(r0).inner || !cache_at(r0).shadow) return ret(r0);
    if (cache_keeps(r0, SHADOW_TEXTURE_CONTENTS))
        rename_handles(r0, textures_head(r0), GLOP_glGenTextures, sp);
    if (cache_keeps(r0, SHADOW_BUFFER_CONTENTS)) rename_handles(r0, buffers_head(r0), GLOP_glGenBuffers, sp);
    f_003d7bf4(cache_at(r0).shadow, cache_at(r0).inner + GL_IFACE_OFFSET, 0, 0, sp);
    return ret(r0);
}

// Snapshot (device, destination shadow): the parts the destination's mask asks for.
GUEST_FN(f_003dea80) {
    if (cache_at(r0).shadow && r1) f_003dddcc(r1, cache_at(r0).shadow, shadow_at(r1).part_mask, 0, sp);
    return ret(r0);
}

// QueryInterface (device, name, extra): the control and GlInterface parts by name; any other
// name is the inner backend's to answer.
GUEST_FN(f_003cf01c) {
    if (r1) {
        const char* n = ptr<const char>(r1);
        if (std::strcmp(n, kGlAuxInterfaceName) == 0) return ret(r0 + GL_AUX_OFFSET);
        if (std::strcmp(n, kGlInterfaceName) == 0) return ret(r0 + GL_IFACE_OFFSET);
    }
    const u32 inner = cache_at(r0).inner;
    return inner ? vcall(inner, GL_DEVICE_SLOT_QUERY, r1, r2, 0, sp) : ret(0);
}

// ---- capabilities ----

namespace {
void record_capability(u32 device, u32 cap, u8 on) {
    if (!cache_at(device).shadow) return;
    auto& s = cache_shadow(device);
    if (cap - 0x3000 < ptr_array_count(s.clip_planes)) {
        if (const u32 p = ptr_array_at(s.clip_planes, cap - 0x3000)) ref<ShadowClipPlane>(p).enabled = on;
        return;
    }
    if (cap - 0x4000 < ptr_array_count(s.lights)) {
        if (const u32 p = ptr_array_at(s.lights, cap - 0x4000)) ref<ShadowLight>(p).enabled = on;
        return;
    }
    const int i = shadow_cap_index(cap);
    if (i >= 0) s.caps[i] = on;
}
}  // namespace

// glEnable, glDisable (device, capability).
GUEST_FN(f_003d7504) {
    cache_forward(r0, GLOP_glEnable, EVENT_ENABLE, r1, r2, r3, sp);
    record_capability(r0, r1, 1);
    return ret(0);
}
GUEST_FN(f_003d7880) {
    cache_forward(r0, GLOP_glDisable, EVENT_ENABLE, r1, r2, r3, sp);
    record_capability(r0, r1, 0);
    return ret(0);
}

// ---- binding ----

// glBindTexture (device, target, name).
GUEST_FN(f_003d4a14) {
    bool known = true;
    const u32 gl_name = texture_gl_name(r0, r2, known);
    if (!known) return ret(0);
    if (const u32 unit = cache_active_unit(r0)) ref<ShadowTextureUnit>(unit).bound_texture = r2;
    cache_inner(r0, GLOP_glBindTexture, r1, gl_name, 0, sp);
    cache_notify(r0, EVENT_BIND_TEXTURE, 1, sp);
    return ret(0);
}

// glBindBuffer (device, target, name).
GUEST_FN(f_003d4ac8) {
    bool known = true;
    const u32 gl_name = buffer_gl_name(r0, r2, known);
    if (!known) return ret(0);
    if (cache_at(r0).shadow) {
        auto& s = cache_shadow(r0);
        if (r1 == GL_ARRAY_BUFFER) s.bound_array_buffer = r2;
        if (r1 == GL_ELEMENT_ARRAY_BUFFER) s.bound_element_array_buffer = r2;
    }
    cache_inner(r0, GLOP_glBindBuffer, r1, gl_name, 0, sp);
    cache_notify(r0, EVENT_BIND_BUFFER, 1, sp);
    return ret(0);
}

// glIsTexture, glIsBuffer (device, name): a name the device did not make is no texture or buffer.
GUEST_FN(f_003cd488) {
    bool known = true;
    const u32 gl_name = texture_gl_name(r0, r1, known);
    if (!known) return ret(0);
    return cache_inner(r0, GLOP_glIsTexture, gl_name, 0, 0, sp);
}
GUEST_FN(f_003cd3e0) {
    bool known = true;
    const u32 gl_name = buffer_gl_name(r0, r1, known);
    if (!known) return ret(0);
    return cache_inner(r0, GLOP_glIsBuffer, gl_name, 0, 0, sp);
}

// ---- texture and buffer objects ----

// glGenTextures (device, n, names): GL names first, then one handle each in their place.
GUEST_FN(f_003d5284) {
    const s32 n = s32(r1);
    cache_inner(r0, GLOP_glGenTextures, r1, r2, 0, sp);
    if (cache_keeps(r0, SHADOW_TEXTURE_CONTENTS) && n > 0 && r2) {
        const u32 allocator = cache_at(r0).allocator;
        for (s32 i = 0; i < n; i++) {
            const u32 slot = r2 + 4 * u32(i);
            const u32 handle = shadow_record_alloc(allocator, sizeof(TextureHandle), sp);
            const u32 texture = shadow_heap_alloc(sizeof(ShadowTexture), sp);
            if (!handle || !texture || !list_append(textures_head(r0), handle, sp)) {
                // Out of memory: the caller gets 0 for this name, and the GL name is let go.
                cache_inner(r0, GLOP_glDeleteTextures, 1, slot, 0, sp);
                shadow_record_free(allocator, handle, sp);
                shadow_heap_free(texture, sp);
                ref<u32>(slot) = 0;
                continue;
            }
            std::memset(ptr<void>(texture), 0, sizeof(ShadowTexture));
            auto& t = ref<ShadowTexture>(texture);
            t.vtable = gaddr(vt_ShadowTexture);
            t.allocator = allocator;
            t.mag_filter = 0x2601;
            t.min_filter = 0x2702;
            t.wrap_s = t.wrap_t = 0x2901;
            list_init(texture + offsetof(ShadowTexture, images));
            ref<TextureHandle>(handle).name = ref<u32>(slot);
            f_003ceca0(handle + offsetof(TextureHandle, contents), texture, 0, 0, sp);
            ref<u32>(slot) = handle;
        }
    }
    cache_notify(r0, EVENT_TEXTURES_MADE, r1, sp);
    cache_at(r0).texture_count += n;
    return ret(0);
}

namespace {
// Every unit (and the default binding) that holds the handle lets go of it, as GL does when a
// bound texture is deleted.
void unbind_texture_everywhere(u32 device, u32 handle) {
    const auto& s = cache_shadow(device);
    for (u32 i = 0; i < ptr_array_count(s.texture_units); i++)
        if (const u32 u = ptr_array_at(s.texture_units, i))
            if (ref<ShadowTextureUnit>(u).bound_texture == handle)
                ref<ShadowTextureUnit>(u).bound_texture = 0;
}
void unlink_all(u32 head, u32 value, u32 sp) {
    for (u32 n = ref<ListHead>(head).next; n != head;) {
        const u32 next = ref<ListNode>(n).next;
        if (ref<ListNode>(n).value == value) list_unlink(n, sp);
        n = next;
    }
}
}  // namespace

// glDeleteTextures (device, n, names).
GUEST_FN(f_003d7330) {
    // While contents are kept only the device's own handles count as deleted.
    s32 n = s32(r1);
    if (!cache_keeps(r0, SHADOW_TEXTURE_CONTENTS)) {
        cache_inner(r0, GLOP_glDeleteTextures, r1, r2, 0, sp);
    } else {
        const s32 asked = r2 ? n : 0;
        n = 0;
        for (s32 i = 0; i < asked; i++) {
            const u32 handle = ref<u32>(r2 + 4 * u32(i));
            if (!list_holds(textures_head(r0), handle)) continue;
            n++;
            unlink_all(textures_head(r0), handle, sp);
            u32 gl_name = ref<TextureHandle>(handle).name;
            cache_inner(r0, GLOP_glDeleteTextures, 1, gaddr(&gl_name), 0, sp);
            const u32 texture = ref<TextureHandle>(handle).contents.obj;
            cache_notify(r0, EVENT_TEXTURE_BYTES_RELEASED,
                         texture ? lo32(f_003d6f94(texture, u32(-1), 0, 0, sp)) : 0, sp);
            unbind_texture_everywhere(r0, handle);
            texture_handle_release(handle, sp);
            shadow_record_free(cache_at(r0).allocator, handle, sp);
        }
    }
    cache_notify(r0, EVENT_TEXTURES_DELETED, u32(n), sp);
    cache_at(r0).texture_count -= n;
    return ret(0);
}

// glGenBuffers (device, n, names).
GUEST_FN(f_003dd58c) {
    const s32 n = s32(r1);
    cache_inner(r0, GLOP_glGenBuffers, r1, r2, 0, sp);
    if (cache_keeps(r0, SHADOW_BUFFER_CONTENTS) && n > 0 && r2) {
        const u32 allocator = cache_at(r0).allocator;
        for (s32 i = 0; i < n; i++) {
            const u32 slot = r2 + 4 * u32(i);
            const u32 handle = shadow_record_alloc(allocator, sizeof(BufferHandle), sp);
            const u32 buffer = shadow_record_alloc(allocator, sizeof(ShadowBuffer), sp);
            if (!handle || !buffer || !list_append(buffers_head(r0), handle, sp)) {
                cache_inner(r0, GLOP_glDeleteBuffers, 1, slot, 0, sp);
                shadow_record_free(allocator, handle, sp);
                shadow_record_free(allocator, buffer, sp);
                ref<u32>(slot) = 0;
                continue;
            }
            ref<ShadowBuffer>(buffer).allocator = allocator;
            ref<BufferHandle>(handle).name = ref<u32>(slot);
            f_003dd4ac(handle + offsetof(BufferHandle, contents), buffer, 0, 0, sp);
            ref<u32>(slot) = handle;
        }
    }
    cache_notify(r0, EVENT_BUFFERS_MADE, r1, sp);
    cache_at(r0).buffer_count += n;
    return ret(0);
}

// glDeleteBuffers (device, n, names).
GUEST_FN(f_003dd780) {
    s32 n = s32(r1);
    if (!cache_keeps(r0, SHADOW_BUFFER_CONTENTS)) {
        cache_inner(r0, GLOP_glDeleteBuffers, r1, r2, 0, sp);
    } else {
        const s32 asked = r2 ? n : 0;
        n = 0;
        for (s32 i = 0; i < asked; i++) {
            const u32 handle = ref<u32>(r2 + 4 * u32(i));
            if (!list_holds(buffers_head(r0), handle)) continue;
            n++;
            unlink_all(buffers_head(r0), handle, sp);
            u32 gl_name = ref<BufferHandle>(handle).name;
            cache_inner(r0, GLOP_glDeleteBuffers, 1, gaddr(&gl_name), 0, sp);
            const u32 buffer = ref<BufferHandle>(handle).contents.obj;
            cache_notify(r0, EVENT_BUFFER_BYTES_RELEASED, buffer ? ref<ShadowBuffer>(buffer).size : 0, sp);
            auto& s = cache_shadow(r0);
            if (s.bound_array_buffer == handle) s.bound_array_buffer = 0;
            if (s.bound_element_array_buffer == handle) s.bound_element_array_buffer = 0;
            buffer_handle_release(handle, sp);
            shadow_record_free(cache_at(r0).allocator, handle, sp);
        }
    }
    cache_notify(r0, EVENT_BUFFERS_DELETED, u32(n), sp);
    cache_at(r0).buffer_count -= n;
    return ret(0);
}

// glBufferData (device, target, size; stack: data, usage... as GL: target, size, data, usage).
GUEST_FN(f_003d5bf4) {
    const u32 usage = stack_arg(sp, 0);
    if (cache_keeps(r0, SHADOW_BUFFER_CONTENTS)) {
        const u32 handle = bound_buffer(r0, r1);
        const u32 buffer = handle ? ref<BufferHandle>(handle).contents.obj : 0;
        if (buffer) {
            cache_notify(r0, EVENT_BUFFER_BYTES_RELEASED, ref<ShadowBuffer>(buffer).size, sp);
            f_003d5b68(buffer, r2, r3, usage, sp);
            cache_notify(r0, EVENT_BUFFER_BYTES_STORED, ref<ShadowBuffer>(buffer).size, sp);
        }
    }
    cache_inner(r0, GLOP_glBufferData, r1, r2, r3, sp);
    return ret(0);
}

// glTexImage2D (device, target, level, internal format; stack: width, height, border, format,
// type, pixels).
GUEST_FN(f_003dd0c8) {
    if (const u32 texture = bound_texture_contents(r0)) {
        const s32 level = s32(r2);
        const u32 width = stack_arg(sp, 0), height = stack_arg(sp, 1), format = stack_arg(sp, 3),
                  type = stack_arg(sp, 4), pixels = stack_arg(sp, 5);
        cache_notify(r0, EVENT_TEXTURE_BYTES_RELEASED,
                     lo32(f_003d6f94(texture, level == 0 ? u32(-1) : r2, 0, 0, sp)), sp);
        StackArgs st(sp, {format, type, pixels, u32(cache_shadow(r0).unpack_alignment)});
        f_003dce54(texture, r2, width, height, st.sp);
        cache_notify(r0, EVENT_TEXTURE_BYTES_STORED, lo32(f_003d6f94(texture, r2, 0, 0, sp)), sp);
    }
    cache_forward(r0, GLOP_glTexImage2D, EVENT_TEXTURE_UPLOAD, r1, r2, r3, sp);
    return ret(0);
}

// glCompressedTexImage2D (device, target, level, internal format; stack: width, height, border,
// image size, data).
GUEST_FN(f_003d7190) {
    if (const u32 texture = bound_texture_contents(r0)) {
        const s32 level = s32(r2);
        cache_notify(r0, EVENT_TEXTURE_BYTES_RELEASED,
                     lo32(f_003d6f94(texture, level == 0 ? u32(-1) : r2, 0, 0, sp)), sp);
        StackArgs st(sp, {stack_arg(sp, 1), stack_arg(sp, 3), stack_arg(sp, 4)});
        f_003d65ec(texture, r2, r3, stack_arg(sp, 0), st.sp);
        cache_notify(r0, EVENT_TEXTURE_BYTES_STORED, lo32(f_003d6f94(texture, r2, 0, 0, sp)), sp);
    }
    cache_forward(r0, GLOP_glCompressedTexImage2D, EVENT_TEXTURE_UPLOAD, r1, r2, r3, sp);
    return ret(0);
}

// glCompressedTexSubImage2D (device, target, level, x; stack: y, width, height, format, image
// size, data).
GUEST_FN(f_003d6484) {
    const u32 texture = bound_texture_contents(r0);
    if (texture && ref<ShadowTexture>(texture).kind == TEXTURE_STORED_COMPRESSED) {
        StackArgs st(
            sp, {stack_arg(sp, 1), stack_arg(sp, 2), stack_arg(sp, 3), stack_arg(sp, 4), stack_arg(sp, 5)});
        f_003d6378(texture, r2, r3, stack_arg(sp, 0), st.sp);
    }
    cache_forward(r0, GLOP_glCompressedTexSubImage2D, EVENT_TEXTURE_UPLOAD, r1, r2, r3, sp);
    return ret(0);
}

// ---- texture parameters and environment ----

// glTexParameteri (device, target, pname, value): into the bound texture's record, or the
// parameters of the default texture.
GUEST_FN(f_003d4b88) {
    if (cache_at(r0).shadow) {
        u32* params = cache_shadow(r0).default_texture_params;
        if (cache_keeps(r0, SHADOW_TEXTURE_UNITS))
            if (const u32 texture = bound_texture_contents(r0))
                params = &ref<ShadowTexture>(texture).mag_filter;
        for (u32 i = 0; i < SHADOW_TEX_PARAMS; i++)
            if (kShadowTexParams[i] == r2) params[i] = r3;
    }
    return cache_forward(r0, GLOP_glTexParameteri, EVENT_STATE, r1, r2, r3, sp);
}

namespace {
// One texture environment value of the active unit; `values` holds one float (four for the
// colour through the vector form).
void record_tex_env(u32 device, u32 target, u32 pname, const float* values, bool vector) {
    const u32 unit = cache_active_unit(device);
    if (!unit || !values) return;
    auto& u = ref<ShadowTextureUnit>(unit);
    if (target == 0x8861) {
        if (pname == 0x8862) u.coord_replace = u8(float_enum(values[0]));
        return;
    }
    if (target != 0x2300) return;
    const u32 e = float_enum(values[0]);
    switch (pname) {
        case 0x0D1C:
            u.alpha_scale = values[0];
            break;
        case 0x8573:
            u.rgb_scale = values[0];
            break;
        case 0x2201:
            if (vector) std::memcpy(u.env_color, values, 16);
            break;
        case 0x2200:
            u.env_mode = e;
            break;
        case 0x8571:
            u.combine_rgb = e;
            break;
        case 0x8572:
            u.combine_alpha = e;
            break;
        case 0x8580:
        case 0x8581:
        case 0x8582:
            u.source_rgb[pname - 0x8580] = e;
            break;
        case 0x8588:
        case 0x8589:
        case 0x858A:
            u.source_alpha[pname - 0x8588] = e;
            break;
        case 0x8590:
        case 0x8591:
        case 0x8592:
            u.operand_rgb[pname - 0x8590] = e;
            break;
        case 0x8598:
        case 0x8599:
        case 0x859A:
            u.operand_alpha[pname - 0x8598] = e;
            break;
        default:
            break;
    }
}
}  // namespace

// glTexEnvf (device, target, pname, value) and glTexEnvfv (device, target, pname, values).
GUEST_FN(f_003d4ce4) {
    const float v = asf(r3);
    record_tex_env(r0, r1, r2, &v, false);
    return cache_forward(r0, GLOP_glTexEnvf, EVENT_STATE, r1, r2, r3, sp);
}
GUEST_FN(f_003d4f94) {
    if (r3) record_tex_env(r0, r1, r2, ptr<const float>(r3), true);
    return cache_forward(r0, GLOP_glTexEnvfv, EVENT_STATE, r1, r2, r3, sp);
}

// The other texture parameter entry points go through glTexParameteri with an integer value.
GUEST_FN(f_003cd084) { return f_003d4b88(r0, r1, r2, u32(arm_f2iz(asf(r3))), sp); }
GUEST_FN(f_003cd0ac) { return f_003d4b88(r0, r1, r2, r3 ? u32(arm_f2iz(ref<float>(r3))) : 0, sp); }
GUEST_FN(f_003cd5ac) { return f_003d4b88(r0, r1, r2, r3 ? ref<u32>(r3) : 0, sp); }
GUEST_FN(f_003cd5cc) { return f_003d4b88(r0, r1, r2, r3, sp); }
GUEST_FN(f_003cd5e8) { return f_003d4b88(r0, r1, r2, r3 ? ref<u32>(r3) : 0, sp); }

// glMultiTexCoord4f (device, unit, s, t; stack: r, q).
GUEST_FN(f_003d68d4) {
    if (const u32 unit = cache_unit(r0, r1)) {
        float* c = ref<ShadowTextureUnit>(unit).current_tex_coord;
        c[0] = asf(r2);
        c[1] = asf(r3);
        c[2] = asf(stack_arg(sp, 0));
        c[3] = asf(stack_arg(sp, 1));
    }
    return cache_forward(r0, GLOP_glMultiTexCoord4f, EVENT_STATE, r1, r2, r3, sp);
}

// ---- matrices, hints, pixel store ----

// glPopMatrix (device): the recorded stack loses its top while it holds two or more.
GUEST_FN(f_003dd27c) {
    cache_inner(r0, GLOP_glPopMatrix, 0, 0, 0, sp);
    u32 query = 0;
    if (const u32 stack = cache_current_stack(r0, &query)) {
        const u32 head = stack + offsetof(MatrixStack, entries);
        const u32 top = ref<ListHead>(head).next;
        if (top != head && ref<ListNode>(top).next != head) {
            counted_block_free(ref<MatrixStack>(stack).allocator, ref<ListNode>(top).value, sp);
            list_unlink(top, sp);
        }
    }
    cache_notify(r0, EVENT_MATRIX, 1, sp);
    return ret(0);
}

// glHint (device, target, mode).
GUEST_FN(f_003cd338) {
    if (cache_at(r0).shadow)
        for (u32 i = 0; i < SHADOW_HINTS; i++)
            if (kShadowHints[i] == r1) cache_shadow(r0).hints[i] = r2;
    return cache_pass(r0, GLOP_glHint, r1, r2, r3, sp);
}

// glPixelStorei (device, pname, value).
GUEST_FN(f_003cd50c) {
    if (cache_at(r0).shadow) {
        if (r1 == 0x0CF5) cache_shadow(r0).unpack_alignment = s32(r2);
        if (r1 == 0x0D05) cache_shadow(r0).pack_alignment = s32(r2);
    }
    return cache_pass(r0, GLOP_glPixelStorei, r1, r2, r3, sp);
}

// ---- the counting listener ----

// Its destructors do nothing; the third operation takes the events.
GUEST_TABLE(vt_GlCallCounters, f_003ccb5c, f_003ccb5c, f_003ceae4);

// onDeviceEvent (counters, code, amount): adds the amount to the code's counter unless paused.
GUEST_FN(f_003ceae4) {
    auto& c = ref<GlCallCounters>(r0);
    if (!c.paused && r1 < GL_EVENT_CODES) c.counters[r1] += s32(r2);
    return ret(r0);
}
