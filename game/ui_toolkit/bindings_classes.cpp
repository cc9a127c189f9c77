// The binding classes (a boolean property, a property with a numeric range, an action) and the
// registration functions that make one, own it by a shared pointer and add it to the registry:
// over a byte, integer or float variable given by its address, or over given callbacks.
#include <cstdio>

#include "game/core/kernel_types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "guest_data.h"
#include "protos.h"

// Boolean property: text width, value text, menu element (flips the value), load and store of
// the value, destructors; the last slot is the shared empty operation of binding classes.
GUEST_TABLE(vt_PropertyBinding, f_0037c78c, f_0037c9ac, f_0037c8ec, f_0037c6b8, f_0037c87c, f_0037c520,
            f_0037c69c, f_0037c698);
// Ranged property: the same interface; the menu element is a slider.
GUEST_TABLE(vt_RangedPropertyBinding, f_00314ed8, f_003152ec, f_00314fe4, f_00314c58, f_00314be8, f_00314e18,
            f_00314ebc, f_003155bc);
// Action: no width, no value text of its own, no value to load or store; the menu element runs it.
GUEST_TABLE(vt_ActionBinding, f_003155ac, f_003154f4, f_00315458, f_003153d4, f_003155b4, f_00315374,
            f_00315544, f_003155c4);

static_assert(BindingSlot::Count == 7);

namespace {

// Owns a new binding by a shared pointer and adds it to the registry under the name; the local
// pointer goes again afterwards. Without a registry nothing is made.
void register_binding(u32 name, u32 binding, u32 block_vtable, u32 sp) {
    SharedPtr held{0, 0};
    shared_make_owning(held, binding, block_vtable, sp);
    f_003085a0(binding_registry(), name, gaddr(&held), 0, sp);
    shared_release(held, sp);
}

bool registry_present(u32 name) {
    if (binding_registry()) return true;
    std::string text;
    for (char16_t c : wstring_text(ref<WString>(name))) text += c < 0x80 ? char(c) : '?';
    std::fprintf(stderr, "[BINDINGS] no registry: registration ignored name=%s\n", text.c_str());
    return false;
}

u64 register_property(u32 name, const CallbackHolder& getter, const CallbackHolder& setter, u32 sp) {
    if (!registry_present(name)) return ret(0);
    u32 obj = default_allocate(sizeof(PropertyBinding), sp);
    if (obj) obj = lo32(f_0037c5c4(obj, gaddr(&getter), gaddr(&setter), 0, sp));
    if (obj) register_binding(name, obj, gaddr(vt_PropertyBindingBlock), sp);
    return ret(0);
}

u64 register_ranged(u32 name, const CallbackHolder& getter, const CallbackHolder& setter, float minimum,
                    float maximum, u32 sp) {
    if (!registry_present(name)) return ret(0);
    u32 obj = default_allocate(sizeof(RangedPropertyBinding), sp);
    if (obj)
        obj = lo32(f_00314d28(obj, gaddr(&getter), gaddr(&setter), fbits(minimum),
                              StackArgs(sp, {fbits(maximum)}).sp));
    if (obj) register_binding(name, obj, gaddr(vt_RangedBindingBlock), sp);
    return ret(0);
}

}  // namespace

// ---- constructors and destructors ----

// PropertyBinding (this, getter, setter).
GUEST_FN(f_0037c5c4) {
    auto& b = ref<PropertyBinding>(r0);
    b.vtable = gaddr(vt_PropertyBinding);
    callback_copy(b.getter, ref<CallbackHolder>(r1), sp);
    callback_copy(b.setter, ref<CallbackHolder>(r2), sp);
    return ret(r0);
}

// RangedPropertyBinding (this, getter, setter, minimum; stack: maximum).
GUEST_FN(f_00314d28) {
    auto& b = ref<RangedPropertyBinding>(r0);
    b.vtable = gaddr(vt_RangedPropertyBinding);
    callback_copy(b.getter, ref<CallbackHolder>(r1), sp);
    callback_copy(b.setter, ref<CallbackHolder>(r2), sp);
    b.minimum = asf(r3);
    b.maximum = asf(stack_arg(sp, 0));
    return ret(r0);
}

// ActionBinding (this, callback).
GUEST_FN(f_003153dc) {
    auto& b = ref<ActionBinding>(r0);
    b.vtable = gaddr(vt_ActionBinding);
    callback_copy(b.callback, ref<CallbackHolder>(r1), sp);
    return ret(r0);
}

// PropertyBinding destructor: the setter, then the getter.
GUEST_FN(f_0037c520) {
    auto& b = ref<PropertyBinding>(r0);
    b.vtable = gaddr(vt_PropertyBinding);
    callback_destroy(b.setter, sp);
    callback_destroy(b.getter, sp);
    return ret(r0);
}
GUEST_FN(f_0037c69c) {
    f_0037c520(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The empty operation of the binding classes.
GUEST_FN(f_0037c698) { return ret(r0, r1); }

// ---- registration ----

// Boolean property over a byte variable (name, address).
GUEST_FN(f_003144a8) {
    return register_property(r0, plain_callback(gaddr(vt_AccessorByteGet), r1),
                             plain_callback(gaddr(vt_AccessorByteSet), r1), sp);
}

// Boolean property over given callbacks (name, getter, setter).
GUEST_FN(f_00314690) { return register_property(r0, ref<CallbackHolder>(r1), ref<CallbackHolder>(r2), sp); }

// Ranged property over an integer variable shown as a float (name, address, minimum, maximum as
// integers).
GUEST_FN(f_003142a4) {
    return register_ranged(r0, plain_callback(gaddr(vt_AccessorIntAsFloatGet), r1),
                           plain_callback(gaddr(vt_AccessorIntAsFloatSet), r1), float(s32(r2)),
                           float(s32(r3)), sp);
}

// Ranged property over given callbacks (name, getter, setter, minimum; stack: maximum).
GUEST_FN(f_00314798) {
    return register_ranged(r0, ref<CallbackHolder>(r1), ref<CallbackHolder>(r2), asf(r3),
                           asf(stack_arg(sp, 0)), sp);
}

// Ranged property over a float variable (name, address, minimum, maximum as floats).
GUEST_FN(f_003148b0) {
    return register_ranged(r0, plain_callback(gaddr(vt_AccessorWordGet), r1),
                           plain_callback(gaddr(vt_AccessorWordSet), r1), asf(r2), asf(r3), sp);
}

// Action over a given callback (name, callback).
GUEST_FN(f_003141a4) {
    if (!registry_present(r0)) return ret(0);
    u32 obj = default_allocate(sizeof(ActionBinding), sp);
    if (obj) obj = lo32(f_003153dc(obj, r1, 0, 0, sp));
    if (obj) register_binding(r0, obj, gaddr(vt_ActionBindingBlock), sp);
    return ret(0);
}
