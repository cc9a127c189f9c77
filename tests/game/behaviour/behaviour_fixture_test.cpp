// The program's operations the behaviour fixture calls, kept out of its header.
#include "behaviour_fixture.h"

#include "protos.h"

namespace btest::ops {

// Each wrapper hands its four argument words and the stack pointer on unchanged and returns the
// full 64-bit result, so what a word means is settled by the fixture's call, such as a state in r1
// for a push.
u64 machine_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_001609bc(r0, r1, r2, r3, sp); }
// The fixture skips this when its machine is 0, so a derived scene can delete the machine early
// and zero the field without a double delete.
u64 machine_delete(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00160b10(r0, r1, r2, r3, sp); }
u64 clear_definition_table(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_0004cfa8(r0, r1, r2, r3, sp); }
u64 state_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00160340(r0, r1, r2, r3, sp); }
// The state address is in the low 32 bits; the fixture's top() drops the rest.
u64 machine_current(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_001609f4(r0, r1, r2, r3, sp); }
u64 record_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00161344(r0, r1, r2, r3, sp); }
u64 machine_apply(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00160b68(r0, r1, r2, r3, sp); }
u64 machine_update(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00161160(r0, r1, r2, r3, sp); }
u64 machine_event(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00161078(r0, r1, r2, r3, sp); }
u64 machine_push(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00161224(r0, r1, r2, r3, sp); }
u64 state_destroy_base(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_0015ffc0(r0, r1, r2, r3, sp); }
u64 state_register(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_0015fef0(r0, r1, r2, r3, sp); }
// Runs before the script's covered hook, so a request set there comes after it.
u64 state_clear_transition(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_001605c4(r0, r1, r2, r3, sp); }
u64 state_base_resume(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00160204(r0, r1, r2, r3, sp); }
// Used by t_resume only when base_resume is off.
u64 state_reactivate(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00160700(r0, r1, r2, r3, sp); }
u64 state_base_event(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_0015fc74(r0, r1, r2, r3, sp); }

}  // namespace btest::ops
