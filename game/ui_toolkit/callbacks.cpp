// The type-erased callable of the game: the copy, destroy and invoke protocol, the records of
// bound member calls with their heap managers and invokers, and the managers of callables kept
// as one word in the storage (a plain word, an owned word, a function pointer).
#include "game/ui_toolkit/callbacks.h"

#include "guest_data.h"
#include "protos.h"

// A heap 16-byte bound member call (one bound argument).
GUEST_TABLE(vt_CallbackBoundCall1, f_0030939c, f_00308a08);
// Heap 20-byte bound member calls (two bound arguments), one table per member-function type.
GUEST_TABLE(vt_CallbackBoundCall2A, f_0030929c, f_00308a40);
GUEST_TABLE(vt_CallbackBoundCall2B, f_0030931c, f_00308a78);
// A plain function pointer kept as one owned word.
GUEST_TABLE(vt_CallbackFunction, f_0030eae0, f_0030eb28);

void callback_copy(CallbackHolder& dst, const CallbackHolder& src, u32 sp) {
    dst.manager = src.manager;
    if (!src.manager) return;
    if (src.manager & CALLBACK_PLAIN) {
        for (int i = 0; i < 3; i++) dst.storage[i] = src.storage[i];
        return;
    }
    call_ind(callback_manager_fn(src), gaddr(src.storage), gaddr(dst.storage), CallbackOp::Clone, 0, sp);
}

void callback_destroy(CallbackHolder& h, u32 sp) {
    if (h.manager && !(h.manager & CALLBACK_PLAIN) && callback_manager_fn(h))
        call_ind(callback_manager_fn(h), gaddr(h.storage), gaddr(h.storage), CallbackOp::Destroy, 0, sp);
    h.manager = 0;
}

u64 callback_invoke(const CallbackHolder& h, u32 a, u32 b, u32 c, u32 sp) {
    return call_ind(callback_invoker_fn(h), gaddr(h.storage), a, b, c, sp);
}

namespace {

// Fills a 20-byte bound member call (record, function, adjustment, object; stack: the two
// arguments).
u64 fill_bound_call(u32 record, u32 function, u32 adjustment, u32 object, u32 sp) {
    ref<BoundMemberCall>(record) = {function, adjustment, object, stack_arg(sp, 0), stack_arg(sp, 1)};
    return ret(record);
}

// Fills a holder with a heap copy of a 20-byte bound member call given word by word. Without the
// copy the holder stays empty, so nothing can invoke a missing record.
u64 hold_bound_call(u32 holder, u32 table, u32 function, u32 adjustment, u32 object, u32 sp) {
    auto& h = ref<CallbackHolder>(holder);
    const u32 copy = lo32(f_0027e8e8(BOUND_CALL2_SIZE, 0, 0, 0, sp));
    if (!copy) {
        h.manager = 0;
        return ret(holder);
    }
    ref<BoundMemberCall>(copy) = {function, adjustment, object, stack_arg(sp, 0), stack_arg(sp, 1)};
    h.storage[0] = copy;
    h.manager = table;
    return ret(holder);
}

// Manager of a record of `size` bytes kept on the heap; storage word 0 holds its address.
u64 manage_heap_record(u32 source, u32 destination, u32 op, u32 size, u32 sp) {
    switch (op) {
        case CallbackOp::Clone: {
            const u32 copy = lo32(f_0027e8e8(size, 0, 0, 0, sp));
            if (copy) std::memcpy(ptr<void>(copy), ptr<void>(ref<u32>(source)), size);
            ref<u32>(destination) = copy;
            break;
        }
        case CallbackOp::Move:
            ref<u32>(destination) = ref<u32>(source);
            ref<u32>(source) = 0;
            break;
        case CallbackOp::Destroy:
            if (const u32 record = ref<u32>(destination)) f_0027e660(record, 0, 0, 0, sp);
            ref<u32>(destination) = 0;
            break;
        default:
            break;
    }
    return ret(0);
}

// Calls the member function of the heap record that storage word 0 points to with the record's
// bound arguments.
u64 invoke_bound_call(u32 storage, u32 argument_count, u32 sp) {
    const auto& call = ref<BoundMemberCall>(ref<u32>(storage));
    const u32 object = member_call_object(call.object, call.adjustment);
    const u32 function = member_call_function(object, call.function, call.adjustment);
    if (argument_count == 1) return call_ind(function, object, call.argument1, 0, 0, sp);
    return call_ind(function, object, call.argument1, call.argument2, 0, sp);
}

}  // namespace

// Fill a 20-byte bound member call (record, function, adjustment, object; stack: arguments).
GUEST_FN(f_003089b0) { return fill_bound_call(r0, r1, r2, r3, sp); }
GUEST_FN(f_003089d4) { return fill_bound_call(r0, r1, r2, r3, sp); }

// Fill a 2-word record (record, a, b).
GUEST_FN(f_003089f8) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    return ret(r0);
}

// Hold a bound member call (holder; the record's five words in r1..r3 and two stack words).
GUEST_FN(f_003090dc) { return hold_bound_call(r0, gaddr(vt_CallbackBoundCall2A), r1, r2, r3, sp); }
GUEST_FN(f_003091bc) { return hold_bound_call(r0, gaddr(vt_CallbackBoundCall2B), r1, r2, r3, sp); }

// Managers (source storage, destination storage, operation) of heap bound member calls.
GUEST_FN(f_0030929c) { return manage_heap_record(r0, r1, r2, BOUND_CALL2_SIZE, sp); }
GUEST_FN(f_0030931c) { return manage_heap_record(r0, r1, r2, BOUND_CALL2_SIZE, sp); }
GUEST_FN(f_0030939c) { return manage_heap_record(r0, r1, r2, BOUND_CALL1_SIZE, sp); }

// Manager of one plain word in the storage: clone and move copy it; destroy does nothing.
GUEST_FN(f_00308ab0) {
    if ((r2 == CallbackOp::Clone || r2 == CallbackOp::Move) && r1) ref<u32>(r1) = ref<u32>(r0);
    return ret(0);
}

// Manager of one owned word: clone copies it, move hands it over, destroy clears it.
GUEST_FN(f_0030eae0) {
    switch (r2) {
        case CallbackOp::Clone:
            if (r1) ref<u32>(r1) = ref<u32>(r0);
            break;
        case CallbackOp::Move:
            if (r1) ref<u32>(r1) = ref<u32>(r0);
            ref<u32>(r0) = 0;
            break;
        case CallbackOp::Destroy:
            if (r1) ref<u32>(r1) = 0;
            break;
        default:
            break;
    }
    return ret(0);
}

// Invokers (storage): the heap record's function on its object with the bound arguments.
GUEST_FN(f_00308a08) { return invoke_bound_call(r0, 1, sp); }
GUEST_FN(f_00308a40) { return invoke_bound_call(r0, 2, sp); }
GUEST_FN(f_00308a78) { return invoke_bound_call(r0, 2, sp); }

// Invoker of a function pointer (storage, a, b): function(a, a, b).
GUEST_FN(f_0030eb28) { return call_ind(ref<u32>(r0), r1, r1, r2, 0, sp); }
