// Small support classes of the UI toolkit: the character case mapping through the C library's case
// table, holders that own one object at +16 (which also serve as the dispose operation of the
// toolkit's control blocks), deleting destructors of one-member classes, three classes on the
// renderer's data buffer base (two plain handle classes and a view over a byte buffer), and the
// toolkit's operations that do nothing.
#include "game/render/render3d_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

constexpr u32 SOURCE_VIEW_SIZE = 36;
constexpr u32 COUNTED_RETAIN = 3;

// The view over a byte buffer: the buffer base, then the source and the address of its data from
// the source's position on.
struct SourceView {
    DataBuffer base;
    u32 source;  // +24
    u32 data;    // +28
    u32 word32;  // +32
};
static_assert(offsetof(SourceView, source) == 24 && sizeof(SourceView) == SOURCE_VIEW_SIZE);

u64 release_held(u32 owner, u32 a, u32 b, u32 sp) {
    if (const u32 held = ref<u32>(owner + 16)) vcall(held, 1, a, b, 0, sp);
    ref<u32>(owner + 16) = 0;
    return ret(owner);
}

u64 delete_object(u32 object, u32 sp) {
    uielem::global_free(object, sp);
    return ret(object);
}

}  // namespace

extern u32 vt_HandleClassA[];
extern u32 vt_HandleClassB[];
extern u32 vt_SourceView[];
GUEST_TABLE(vt_HandleClassA, f_0038bf3c, f_0038bfb4, f_0036f5d8, f_0036f5f4);
GUEST_TABLE(vt_HandleClassB, f_0038bf64, f_0038bfb4, f_0036f5d8, f_0036f5f4);
GUEST_TABLE(vt_SourceView, f_00388080, f_00388120, f_0036f5d8, f_0036f5f4);
// The toolkit's owning control block: destroy does nothing, delete frees the block, dispose calls
// the held object's deleting destructor.
GUEST_TABLE(vt_UiOwningBlock, f_00380830, f_00380898, f_00380838);
// Elements answer their type test in slot 0 and are deleted through slot 2 (the renderer's shared
// let-go operation).
GUEST_TABLE(vt_UiElementBlock, f_00380830, f_00380898, f_00353dac);

// Case mapping (code): codes up to 255 through the C library's upper-case table (indexed from -1).
GUEST_FN(f_0038b914) {
    if (r0 > 255) return ret(r0);
    const u32 table = ref<u32>(data_object("_toupper_tab_"));
    return ret(ref<u16>(table + 2 * (r0 + 1)));
}

// Owner of an object at +16 (owner, a, b): the object's slot 1 with a and b, then +16 := 0.
GUEST_FN(f_00380838) { return release_held(r0, r1, r2, sp); }
GUEST_FN(f_00380868) { return release_held(r0, r1, r2, sp); }
// The same owner let go of its object without destroying it.
GUEST_FN(f_00380cb0) {
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}
// Owner of a plain block at +16: the block freed, +16 := 0.
GUEST_FN(f_00315b2c) {
    uielem::global_free(ref<u32>(r0 + 16), sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

// Deleting destructors of classes with nothing to destroy.
GUEST_FN(f_00380898) { return delete_object(r0, sp); }
GUEST_FN(f_003808ac) { return delete_object(r0, sp); }
GUEST_FN(f_00380cbc) { return delete_object(r0, sp); }
GUEST_FN(f_00315b48) { return delete_object(r0, sp); }

// Handle class A: destructor and deleting destructor over the data buffer base.
GUEST_FN(f_0038bf3c) {
    ref<u32>(r0) = gaddr(vt_HandleClassA);
    f_00387ac0(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0038bfb4) {
    f_0038bf3c(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}

// Handle class B (object, element count) and its destructor.
GUEST_FN(f_0038bf8c) {
    f_00387ae8(r0, r1, 0, 0, sp);
    ref<u32>(r0) = gaddr(vt_HandleClassB);
    return ret(r0);
}
GUEST_FN(f_0038bf64) {
    ref<u32>(r0) = gaddr(vt_HandleClassB);
    f_00387ac0(r0, 0, 0, 0, sp);
    return ret(r0);
}

// A view over a byte buffer (source): only for a source in the current byte order; otherwise null.
GUEST_FN(f_00387e18) {
    if (ref<ByteDataBuffer>(r0).order != g_current_byte_order) return ret(0);
    u32 view = uielem::allocate(SOURCE_VIEW_SIZE, sp);
    if (view) view = lo32(f_003880b4(view, r0, 0, 0, sp));
    return ret(view);
}

// View constructor (view, source): one element per four bytes from the source's position to its
// limit; the view keeps the source (whose retain slot it calls).
GUEST_FN(f_003880b4) {
    const auto& src = ref<DataBuffer>(r1);
    f_0038bf8c(r0, u32(s32(src.limit - src.position) >> 2), 0, 0, sp);
    auto& v = ref<SourceView>(r0);
    v.base.vtable = gaddr(vt_SourceView);
    v.source = r1;
    v.data = ref<u32>(r1 + 28) + (u32(src.position) & ~3u);
    v.word32 = 0;
    vcall(r1, COUNTED_RETAIN, 0, 0, 0, sp);
    return ret(r0);
}

// View destructor and deleting destructor: the source released, then the class B part.
GUEST_FN(f_00388080) {
    auto& v = ref<SourceView>(r0);
    v.base.vtable = gaddr(vt_SourceView);
    f_0003da64(v.source, 0, 0, 0, sp);
    return f_0038bf64(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00388120) {
    f_00388080(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}

// Operations that do nothing.
GUEST_FN(f_00380830) { return ret(r0, r1); }
GUEST_FN(f_00380834) { return ret(r0, r1); }
GUEST_FN(f_00380cac) { return ret(r0, r1); }
GUEST_FN(f_0038b938) { return ret(r0, r1); }
GUEST_FN(f_0038b93c) { return ret(r0, r1); }
GUEST_FN(f_0038bfe4) { return ret(r0, r1); }
GUEST_FN(f_0038bfe8) { return ret(r0, r1); }
GUEST_FN(f_0038bfec) { return ret(r0, r1); }
GUEST_FN(f_0038bff0) { return ret(r0, r1); }
GUEST_FN(f_0038bff4) { return ret(r0, r1); }
