// Shared handles and the kernel unit's engine object factories (font handles, display-sized
// render targets, the GL ES renderer, renderbuffers, counted-reference wrappers), shared
// assignments, the destructors of small holder classes and one-line accessors.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/platform/allocation.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 FONT_HANDLE_SIZE = 92;
constexpr u32 DISPLAY_TARGET_SIZE = 76;
constexpr u32 RENDERBUFFER_WRAPPER_SIZE = 12;
constexpr u32 GL_RENDERBUFFER = 0x8D41;

// Control block of a handle (20 bytes): it holds the object and disposes of it.
struct ControlBlock {
    u32 vtable;
    s32 use;
    s32 weak;
    u16 size_field;
    u16 pad;
    u32 object;
};
static_assert(sizeof(ControlBlock) == 20);

// Four-word count block of holder objects.
struct CountBlock {
    u32 vtable;
    s32 use;
    s32 weak;
    u16 flags;
    u16 pad;
};
static_assert(sizeof(CountBlock) == 16);

u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }

u32 allocate_object(u32 size, u32 sp) {
    return lo32(vcall(default_allocator(sp), ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
}

void copy_counts(u32 ctrl) {
    if (!ctrl) return;
    ref<ControlBlock>(ctrl).use++;
    ref<ControlBlock>(ctrl).weak++;
}

void release_shared(u32 handle, u32 sp) { release_shared_ptr(handle, sp); }

// Assignment of a handle into two words: a copy is swapped in and the previous handle released.
void assign_shared(u32 slot, u32 source, u32 sp) {
    auto& dst = ref<SharedPtr>(slot);
    const auto& src = ref<SharedPtr>(source);
    if (src.obj == dst.obj) return;
    SharedPtr previous = dst;
    copy_counts(src.ctrl);
    dst = src;
    release_shared(gaddr(&previous), sp);
}

// Clear held callable: word 4's operation 1, then word 4 := null.
u64 clear_held(u32 r0, u32 sp) {
    const u32 held = ref<u32>(r0 + 16);
    if (held) vcall(held, 1, 0, 0, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

u64 delete_object(u32 r0, u32 sp) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

u64 buffer_holder_destroy(u32 r0, u32 sp) {
    if (ref<u32>(r0)) f_0027e660(ref<u32>(r0), 0, 0, 0, sp);
    return ret(r0);
}

}  // namespace

// Control block classes, one per kind of object: destroy, delete, dispose of the held object.
GUEST_TABLE(vt_FontHandleControl, f_00372718, f_00372a58, f_0037271c);
GUEST_TABLE(vt_WrapperControl, f_003724fc, f_00372530, f_00372500);
// The display target is a plain ScreenTransform (no table of its own): its block frees it.
GUEST_TABLE(vt_TargetControl, f_00372c48, f_00372ce0, f_00352b5c);
GUEST_TABLE(vt_RenderbufferControl, f_00373e48, f_00374038, f_00373e4c);
// The static object's block does not own its object: nothing to dispose.
GUEST_TABLE(vt_StaticObjectControl, f_00373000, f_00373014, f_00373004);
// Holder classes.
GUEST_TABLE(vt_CountBlock, f_00372fec, f_00373014, f_00373004);
// The wrapper is the glyph cache's page canvas over a counted image: its destructors give back
// the image reference the wrapper took; slot 2 answers the word holding the image (as the text
// engine's glyph drawing reads it), slots 3 to 5 the scale, prepare and clear. The clear empties
// the image: a glyph page is drawn into glyph by glyph, and its texels between and around the
// glyphs (which the glyph quads' filtering reaches) must be blank, not what the heap held before.
GUEST_TABLE(vt_CountedWrapper, f_00372544, f_003725c8, f_003724f4, f_003724e0, f_00372c7c, f_00372578);
GUEST_TABLE(vt_ImageHolder, f_00372544, f_003725c8, f_00372578);
GUEST_TABLE(vt_SlotBinderA, f_00372d70, f_00372f84, f_00372cf4);
GUEST_TABLE(vt_SlotBinderB, f_00372d98, f_00372fb4, f_00372cf4);

// A handle without a control block holds nothing and needs no release.
void release_shared_ptr(u32 handle, u32 sp) {
    if (ref<SharedPtr>(handle).ctrl) f_000559dc(handle, 0, 0, 0, sp);
}

// Shared handle construction: object word, then a disposing 20-byte control block (null when
// that allocation fails).
void make_shared_handle(u32 handle, u32 obj, u32 control_vtable, u32 sp) {
    auto& h = ref<SharedPtr>(handle);
    h.obj = obj;
    h.ctrl = 0;
    u32 block = lo32(f_0027e8e8(sizeof(ControlBlock), 0, 0, 0, sp));
    if (!block) return;
    ref<ControlBlock>(block) = {control_vtable, 1, 1, 0x8014, 0, obj};
    h.ctrl = block;
}

// ---- factories ----

// Font handle (handle, font text, second argument).
GUEST_FN(f_0037277c) {
    u32 obj = allocate_object(FONT_HANDLE_SIZE, sp);
    if (obj) obj = lo32(f_00389f50(obj, r1, r2, 0, sp));
    make_shared_handle(r0, obj, gaddr(vt_FontHandleControl), sp);
    return ret(r0);
}

// Font handle by text key (handle, key): the text provider's text for the key.
GUEST_FN(f_00372860) {
    const u32 provider = lo32(f_00348200(0, 0, 0, 0, sp));
    const u32 text = lo32(vcall(provider, 2, r1, 0, 0, sp));
    WStringWords spec;
    f_00348210(gaddr(&spec.alloc), 0, 0, 0, sp);
    u32 end = text;
    while (ref<u16>(end)) end += 2;
    f_0003dbb0(gaddr(&spec), text, end, 0, sp);
    f_0037277c(r0, gaddr(&spec), r1, 0, sp);
    if (spec.begin && spec.cap - spec.begin > 3)
        f_00348290(gaddr(&spec.alloc), spec.begin, spec.cap - spec.begin, 0, sp);
    return ret(r0);
}

// Display-sized target (handle).
GUEST_FN(f_00373388) {
    u32 obj = allocate_object(DISPLAY_TARGET_SIZE, sp);
    if (obj) {
        const u32 a = lo32(f_00370f5c(0, 0, 0, 0, sp));
        const u32 b = lo32(f_00370f0c(0, 0, 0, 0, sp));
        obj = lo32(f_00352cc4(obj, a, b, 0, sp));
    }
    make_shared_handle(r0, obj, gaddr(vt_TargetControl), sp);
    return ret(r0);
}
GUEST_FN(f_0037347c) { return f_00373388(r0, r1, r2, r3, sp); }

// Shared display-sized target (handle, source): the source's target in its words 4 and 5, else
// a new one.
GUEST_FN(f_00373964) {
    const auto& held = ref<SharedPtr>(r1 + 16);
    if (held.obj) {
        copy_counts(held.ctrl);
        ref<SharedPtr>(r0) = held;
        return ret(r0);
    }
    return f_00373388(r0, 0, 0, 0, sp);
}

// GL ES renderer (device): the renderer, or null.
GUEST_FN(f_00373eac) {
    u32 obj = allocate_object(GLES_RENDERER_SIZE, sp);
    if (!obj) return ret(0);
    return f_00379ab8(obj, 2, ref<u32>(r0 + 48), 0, sp);
}

// GL ES renderer, counted (result word, context).
GUEST_FN(f_00372cb0) {
    const u32 renderer = lo32(f_00373eac(ref<u32>(r1 + 4), 0, 0, 0, sp));
    ref<u32>(r0) = renderer;
    if (renderer) vcall(renderer, 3, 0, 0, 0, sp);
    return ret(r0);
}

// Renderbuffer (handle, device): one renderbuffer name, bound, wrapped and shared.
GUEST_FN(f_00373efc) {
    const u32 gl = ref<u32>(r1 + 48);
    u32 name = 0;
    vcall(gl, 29, 1, gaddr(&name), 0, sp);
    vcall(gl, 22, GL_RENDERBUFFER, name, 0, sp);
    u32 obj = allocate_object(RENDERBUFFER_WRAPPER_SIZE, sp);
    if (obj) obj = lo32(f_00375abc(obj, gl, name, 0, sp));
    make_shared_handle(r0, obj, gaddr(vt_RenderbufferControl), sp);
    vcall(gl, 22, GL_RENDERBUFFER, name, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00372c98) { return f_00373efc(r0, ref<u32>(r1 + 4), 0, 0, sp); }

// Counted-reference wrapper (handle, pointer to a counted object, value).
GUEST_FN(f_00372604) {
    u32 obj = allocate_object(12, sp);
    if (obj) {
        const u32 counted = ref<u32>(r1);
        if (counted) vcall(counted, 3, 0, 0, 0, sp);
        ref<u32>(obj) = gaddr(vt_CountedWrapper);
        ref<u32>(obj + 4) = counted;
        ref<u32>(obj + 8) = r2;
    }
    make_shared_handle(r0, obj, gaddr(vt_WrapperControl), sp);
    return ret(r0);
}

namespace {
// The fixed object that the static-object handle shares.
struct {
    u32 vtable;
    u32 words[3];
} g_static_shared_object;
}  // namespace

// The fixed object's own table: releasing it through its slot 1 does nothing. The object is the
// disk provider of the file-system service: slots 2 to 6 are the provider interface (read, write
// in modes 0 and 1, list, describe).
GUEST_TABLE(vt_StaticSharedObject, f_00373000, f_00373004, f_0037c0f8, f_0037bbd8, f_0037bbd8, f_0037be70,
            f_0037bae4);

// Static object as shared (handle): a block that does not dispose of the fixed object.
GUEST_FN(f_003730dc) {
    g_static_shared_object.vtable = gaddr(vt_StaticSharedObject);
    make_shared_handle(r0, gaddr(&g_static_shared_object), gaddr(vt_StaticObjectControl), sp);
    auto& h = ref<SharedPtr>(r0);
    if (h.ctrl) ref<ControlBlock>(h.ctrl).size_field = 20;
    return ret(r0);
}

// ---- other operations ----

// Flush device (device, a, b, c): pending GL names released, then GlInterface operation 2.
GUEST_FN(f_0037404c) {
    f_003759e4(r0, 0, 0, 0, sp);
    return vcall(ref<u32>(r0 + 48), 2, r1, r2, r3, sp);
}
GUEST_FN(f_00372c90) { return f_0037404c(ref<u32>(r0 + 4), r1, r2, r3, sp); }

// Shared assignment into words 4 and 5 (object, source handle).
GUEST_FN(f_00373058) {
    assign_shared(r0 + 16, r1, sp);
    return ret(r0);
}

// Shared-slot binder set (binder, source handle): the target's word 6, then words 2 and 3.
GUEST_FN(f_00372cf4) {
    ref<u32>(ref<u32>(r0 + 4) + 24) = ref<SharedPtr>(r1).obj;
    assign_shared(r0 + 8, r1, sp);
    return ret(r0);
}

// Shared-slot binder destructors.
GUEST_FN(f_00372d70) {
    ref<u32>(r0) = gaddr(vt_SlotBinderA);
    release_shared(r0 + 8, sp);
    return ret(r0);
}
GUEST_FN(f_00372d98) {
    ref<u32>(r0) = gaddr(vt_SlotBinderB);
    release_shared(r0 + 8, sp);
    return ret(r0);
}
GUEST_FN(f_00372f84) {
    f_00372d70(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}
GUEST_FN(f_00372fb4) {
    f_00372d98(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}

// Image holder clear (holder): every byte of the level-0 pixels zeroed, whatever the format's
// pixel size (a luminance-alpha or RGB page is as blank as an alpha or RGBA one).
GUEST_FN(f_00372578) {
    const u32 image = ref<u32>(r0 + 4);
    if (!image) return ret(r0);
    const u32 pixels = lo32(f_0036300c(image, 0, 0, 0, sp));
    const u32 bytes = lo32(f_00363024(image, 0, 0, 0, sp));
    if (pixels) std::memset(ptr<void>(pixels), 0, bytes);
    return ret(r0);
}

// Image holder destructors.
GUEST_FN(f_00372544) {
    ref<u32>(r0) = gaddr(vt_ImageHolder);
    if (ref<u32>(r0 + 4)) f_0003da64(ref<u32>(r0 + 4), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003725c8) {
    f_00372544(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}

// Clear held callable (object).
GUEST_FN(f_00372500) { return clear_held(r0, sp); }
GUEST_FN(f_0037271c) { return clear_held(r0, sp); }
GUEST_FN(f_0037294c) { return clear_held(r0, sp); }
GUEST_FN(f_00372c4c) { return clear_held(r0, sp); }
GUEST_FN(f_00373e4c) { return clear_held(r0, sp); }

// Buffer holder destructors (holder).
GUEST_FN(f_0036ff0c) { return buffer_holder_destroy(r0, sp); }
GUEST_FN(f_0036ff2c) { return buffer_holder_destroy(r0, sp); }
GUEST_FN(f_0036ff4c) { return buffer_holder_destroy(r0, sp); }
GUEST_FN(f_0036ff6c) { return buffer_holder_destroy(r0, sp); }
GUEST_FN(f_0036ff8c) { return buffer_holder_destroy(r0, sp); }
GUEST_FN(f_0036ffac) { return buffer_holder_destroy(r0, sp); }
GUEST_FN(f_0036ffcc) { return buffer_holder_destroy(r0, sp); }
GUEST_FN(f_0036ffec) { return buffer_holder_destroy(r0, sp); }

// Array destructor ({begin, end, capacity end}): frees owned storage (more than 3 bytes).
GUEST_FN(f_003714fc) {
    const auto& a = ref<WordArray>(r0);
    if (a.begin && a.cap - a.begin > 3) f_0027e660(a.begin, 0, 0, 0, sp);
    return ret(r0);
}

// Deleting destructors without other work.
GUEST_FN(f_00370088) { return delete_object(r0, sp); }
GUEST_FN(f_0037009c) { return delete_object(r0, sp); }
GUEST_FN(f_003700b0) { return delete_object(r0, sp); }
GUEST_FN(f_00372530) { return delete_object(r0, sp); }
GUEST_FN(f_00372934) { return delete_object(r0, sp); }
GUEST_FN(f_00372a58) { return delete_object(r0, sp); }
GUEST_FN(f_00372ce0) { return delete_object(r0, sp); }
GUEST_FN(f_00373014) { return delete_object(r0, sp); }
GUEST_FN(f_00374038) { return delete_object(r0, sp); }

// Quit (object, a, b): its operation 2, then exit with status 0.
GUEST_FN(f_003730c4) {
    vcall(r0, 2, r1, r2, 0, sp);
    return imp_exit(0, 0, 0, 0, sp);
}

// ---- accessors ----

GUEST_FN(f_003724e0) { return retf(float(s32(ref<u32>(r0 + 8)))); }
GUEST_FN(f_00372c7c) { return ret(0x3F800000u); }
GUEST_FN(f_00372fe4) { return ret(4); }
GUEST_FN(f_00372ff0) { return ret(ref<u32>(r0 + 12)); }
GUEST_FN(f_00372ff8) { return ret(ref<u32>(r0)); }
GUEST_FN(f_00373008) {
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}
GUEST_FN(f_003724f4) { return ret(r0 + 4); }
GUEST_FN(f_00372c84) { return ret(r0 + 8); }
GUEST_FN(f_00372dc8) { return f_0036fd78(r0, r1, r2, r3, sp); }
GUEST_FN(f_00372dcc) { return f_0036fd64(r0, r1, r2, r3, sp); }
GUEST_FN(f_003724f0) { return ret(r0, r1); }
GUEST_FN(f_003724fc) { return ret(r0, r1); }
GUEST_FN(f_00372718) { return ret(r0, r1); }
GUEST_FN(f_00372948) { return ret(r0, r1); }
GUEST_FN(f_00372c48) { return ret(r0, r1); }
GUEST_FN(f_00372c8c) { return ret(r0, r1); }
GUEST_FN(f_00372fec) { return ret(r0, r1); }
GUEST_FN(f_00373000) { return ret(r0, r1); }
GUEST_FN(f_00373004) { return ret(r0, r1); }
GUEST_FN(f_00373e48) { return ret(r0, r1); }
