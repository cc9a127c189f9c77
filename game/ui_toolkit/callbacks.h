// The type-erased callable of the game (CallbackHolder) as host code handles it: copy, destroy
// and invoke by the one protocol every holder follows, the records of bound member calls, and the
// {manager, invoker} tables of the callable kinds this toolkit defines.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

// Manager operations (3 and 4 are accepted and do nothing).
namespace CallbackOp {
enum : u32 { Clone = 0, Move = 1, Destroy = 2 };
}

// The manager word's bit 0: the storage is plain data, copied as three words, never destroyed.
constexpr u32 CALLBACK_PLAIN = 1;

// Bound member call: an ARM member-function pointer {function word, adjustment word}, the object
// and the bound arguments (two in the 20-byte form, one in the 16-byte form).
struct BoundMemberCall {
    u32 function;
    u32 adjustment;  // object offset << 1; bit 0: the function word is an offset into the vtable
    u32 object;
    u32 argument1;
    u32 argument2;
};
static_assert(sizeof(BoundMemberCall) == 20);
constexpr u32 BOUND_CALL1_SIZE = 16;
constexpr u32 BOUND_CALL2_SIZE = 20;

// The object the member function runs on and the function itself, by the ARM rule.
// The adjustment is a signed byte offset, doubled (its low bit marks a table slot).
inline u32 member_call_object(u32 object, u32 adjustment) { return object + u32(s32(adjustment) >> 1); }
inline u32 member_call_function(u32 called_object, u32 function, u32 adjustment) {
    return (adjustment & 1) ? ref<u32>(ref<u32>(called_object) + function) : function;
}

inline u32 callback_table(const CallbackHolder& h) { return h.manager & ~CALLBACK_PLAIN; }
inline u32 callback_manager_fn(const CallbackHolder& h) { return ref<u32>(callback_table(h)); }
inline u32 callback_invoker_fn(const CallbackHolder& h) { return ref<u32>(callback_table(h) + 4); }

// dst := a copy of src (dst is taken as empty): plain data copied, else the manager's clone.
void callback_copy(CallbackHolder& dst, const CallbackHolder& src, u32 sp);
// Destroys the callable (manager operation 2 unless plain or empty) and empties the holder.
void callback_destroy(CallbackHolder& h, u32 sp);
// Invokes the callable with its storage first; the holder must not be empty.
u64 callback_invoke(const CallbackHolder& h, u32 a, u32 b, u32 c, u32 sp);
// The manager operation (clone, move, destroy) of a callable kept as a `size`-byte record on the
// heap whose address is storage word 0.
u64 manage_heap_record(u32 source, u32 destination, u32 op, u32 size, u32 sp);

// {manager, invoker} tables of the callable kinds.
extern u32 vt_CallbackBoundCall1[2];   // heap 16-byte bound member call
extern u32 vt_CallbackBoundCall2A[2];  // heap 20-byte bound member call
extern u32 vt_CallbackBoundCall2B[2];  // the same, for the second member-function type
extern u32 vt_CallbackFunction[2];     // a plain function pointer in the storage
// Field-address accessors: storage word 0 is the variable's address (plain data holders).
extern u32 vt_AccessorByteGet[2];
extern u32 vt_AccessorByteSet[2];
extern u32 vt_AccessorWordGet[2];
extern u32 vt_AccessorWordSet[2];
extern u32 vt_AccessorIntAsFloatGet[2];
extern u32 vt_AccessorIntAsFloatSet[2];

// A plain-data holder whose storage word 0 is `word`.
inline CallbackHolder plain_callback(u32 table, u32 word) {
    return CallbackHolder{table | CALLBACK_PLAIN, {word, 0, 0}};
}
