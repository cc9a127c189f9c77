// The program's operations the behaviour scene calls, kept out of its header.
#include "behaviour_scene.h"

#include "protos.h"

namespace btest::sceneops {

// Thin forwarders that give nine of the program's numbered routines readable names, so a scene can
// build, link and tear down its objects without including protos.h. Each passes its four register
// words and the stack pointer through unchanged and hands back the full 64-bit result. They check
// nothing and keep no state, so argument meaning, object lifetime and call order stay with the
// caller.
u64 world_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_000c4038(r0, r1, r2, r3, sp); }
u64 world_destruct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_000c4264(r0, r1, r2, r3, sp); }
u64 machine_delete(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_00160b10(r0, r1, r2, r3, sp); }
u64 slots_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_0011ebe0(r0, r1, r2, r3, sp); }
u64 slots_bind(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_0011e764(r0, r1, r2, r3, sp); }
u64 slots_destruct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_0011ec18(r0, r1, r2, r3, sp); }
u64 follower_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_0011ecdc(r0, r1, r2, r3, sp); }
u64 follower_destruct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_0011f680(r0, r1, r2, r3, sp); }
u64 graph_clear(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_001a1280(r0, r1, r2, r3, sp); }
u64 graph_add_node(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_001a19a0(r0, r1, r2, r3, sp); }
u64 graph_add_link(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) { return f_001a2730(r0, r1, r2, r3, sp); }

}  // namespace btest::sceneops
