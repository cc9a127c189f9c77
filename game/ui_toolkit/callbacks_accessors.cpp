// Field-address accessors: the callables that read or write one variable through its address
// (the getters and setters of the named bindings over a byte, a word or an integer shown as a
// float), and the operations of the control blocks that own bindings and the menu's objects.
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/callbacks.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_AccessorByteGet, f_00313f14, f_00313f34);
GUEST_TABLE(vt_AccessorByteSet, f_00313f40, f_00313f60);
GUEST_TABLE(vt_AccessorWordGet, f_00313f6c, f_00313f8c);
GUEST_TABLE(vt_AccessorWordSet, f_00313f98, f_00313fb8);
GUEST_TABLE(vt_AccessorIntAsFloatGet, f_00313fc4, f_00313fe4);
GUEST_TABLE(vt_AccessorIntAsFloatSet, f_00313ff8, f_00314018);

// Control blocks that own a binding: dispose is the binding's deleting destructor (slot 6).
GUEST_TABLE(vt_PropertyBindingBlock, f_0031402c, f_00314098, f_00314034, f_00314030);
GUEST_TABLE(vt_RangedBindingBlock, f_00314094, f_003140ac, f_00314064, f_00314030);
GUEST_TABLE(vt_ActionBindingBlock, f_0031402c, f_00314098, f_00314034, f_00314030);
// Control block that owns a node of the menu: dispose is the node's deleting destructor (slot 1).
GUEST_TABLE(vt_MenuNodeBlock, f_00314ac8, f_00314b00, f_00314acc, f_00314afc);

namespace {

// Clone and move copy the variable's address to a destination that exists; destroy does nothing.
u64 copy_address(u32 source, u32 destination, u32 op) {
    if ((op == CallbackOp::Clone || op == CallbackOp::Move) && destination)
        ref<u32>(destination) = ref<u32>(source);
    return ret(0);
}

// The variable whose address storage word 0 holds.
template <class T>
T& variable(u32 storage) {
    return ref<T>(ref<u32>(storage));
}

// Dispose of the object at +16 of a control block through one of its slots.
u64 dispose_through(u32 block, u32 slot, u32 sp) {
    if (const u32 object = ref<u32>(block + BLOCK_OBJECT_OFFSET)) vcall(object, slot, 0, 0, 0, sp);
    ref<u32>(block + BLOCK_OBJECT_OFFSET) = 0;
    return ret(block);
}

}  // namespace

GUEST_FN(f_00313f14) { return copy_address(r0, r1, r2); }
GUEST_FN(f_00313f40) { return copy_address(r0, r1, r2); }
GUEST_FN(f_00313f6c) { return copy_address(r0, r1, r2); }
GUEST_FN(f_00313f98) { return copy_address(r0, r1, r2); }
GUEST_FN(f_00313fc4) { return copy_address(r0, r1, r2); }
GUEST_FN(f_00313ff8) { return copy_address(r0, r1, r2); }

// Byte variable: read sign-extended, written from the low byte of the value.
GUEST_FN(f_00313f34) { return ret(u32(s32(variable<s8>(r0)))); }
GUEST_FN(f_00313f60) {
    variable<u8>(r0) = u8(r1);
    return ret(0);
}
// 32-bit variable.
GUEST_FN(f_00313f8c) { return ret(variable<u32>(r0)); }
GUEST_FN(f_00313fb8) {
    variable<u32>(r0) = r1;
    return ret(0);
}
// Integer variable shown as a float: read converted, written with the saturating conversion.
GUEST_FN(f_00313fe4) { return retf(float(variable<s32>(r0))); }
GUEST_FN(f_00314018) {
    variable<s32>(r0) = arm_f2iz(asf(r1));
    return ret(0);
}

// Disposes of the binding a block owns (deleting destructor, slot 6).
GUEST_FN(f_00314034) { return dispose_through(r0, BindingSlot::DeletingDestructor, sp); }
GUEST_FN(f_00314064) { return dispose_through(r0, BindingSlot::DeletingDestructor, sp); }
// Disposes of the node a block owns (deleting destructor, slot 1).
GUEST_FN(f_00314acc) { return dispose_through(r0, 1, sp); }

// Deleting destructors of the block kinds.
GUEST_FN(f_00314098) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003140ac) { return f_00314098(r0, 0, 0, 0, sp); }
GUEST_FN(f_00314b00) { return f_00314098(r0, 0, 0, 0, sp); }

// Empty operations of the block kinds.
GUEST_FN(f_0031402c) { return ret(r0, r1); }
GUEST_FN(f_00314030) { return ret(r0, r1); }
GUEST_FN(f_00314094) { return ret(r0, r1); }
GUEST_FN(f_00314ac8) { return ret(r0, r1); }
GUEST_FN(f_00314afc) { return ret(r0, r1); }
