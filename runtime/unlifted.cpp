// Entries of the library's Thumb interworking call stubs. They have no translation: reaching one
// (directly or through call_ind) ends the run with the untranslated-function report.
#include "guest.h"

// Gives each call stub listed here a body that only reports: it marks the guest registers as
// unused and hands unlifted_called the stub's address and name. The bodies share no state and
// depend on no order among themselves. They form two families in rising address order: first the
// _call_via_ stubs, one for each register from r0 to lr, then the _interwork_ stubs, which have up
// to three forms for a register.
GUEST_FN(f_00036258) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36258, "_call_via_r0");
}
// The stubs of the first family are 4 bytes apart, so register number n has the address 0x36258 +
// 4 * n; n = 1 gives 0x3625c. The address stands twice, in the function's name and in the
// argument, and both must agree or the report would name another place than the one reached.
GUEST_FN(f_0003625c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3625c, "_call_via_r1");
}
GUEST_FN(f_00036260) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36260, "_call_via_r2");
}
GUEST_FN(f_00036264) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36264, "_call_via_r3");
}
GUEST_FN(f_00036268) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36268, "_call_via_r4");
}
GUEST_FN(f_0003626c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3626c, "_call_via_r5");
}
GUEST_FN(f_00036270) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36270, "_call_via_r6");
}
GUEST_FN(f_00036274) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36274, "_call_via_r7");
}
GUEST_FN(f_00036278) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36278, "_call_via_r8");
}
GUEST_FN(f_0003627c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3627c, "_call_via_r9");
}
// From here on the registers go by their ARM aliases: sl is r10, fp r11, ip r12, sp r13 and lr
// r14. The spacing goes on unchanged: 0x36258 + 4 * 10 = 0x36280.
GUEST_FN(f_00036280) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36280, "_call_via_sl");
}
GUEST_FN(f_00036284) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36284, "_call_via_fp");
}
GUEST_FN(f_00036288) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36288, "_call_via_ip");
}
GUEST_FN(f_0003628c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3628c, "_call_via_sp");
}
// Register 14 ends the first family at 0x36258 + 4 * 14 = 0x36290. The 4-byte step must not be
// carried further: the next entry is at 0x362ac.
GUEST_FN(f_00036290) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36290, "_call_via_lr");
}
// In the second family the entries are 0x14 bytes apart and a register's group takes 3 * 0x14 =
// 0x3c bytes, so the first form for register number n is at 0x362ac + 0x3c * n.
GUEST_FN(f_000362ac) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x362ac, "_interwork_call_via_r0");
}
// Two registers appear in this name. In libgcc's naming the last one, r0, holds the call target,
// while r7 is the frame register. This form lies 0x14 past the first one of its group.
GUEST_FN(f_000362c0) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x362c0, "_interwork_r7_call_via_r0");
}
// The r11 form closes the group, 0x28 past its first entry: 0x362ac + 0x28 = 0x362d4.
GUEST_FN(f_000362d4) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x362d4, "_interwork_r11_call_via_r0");
}
GUEST_FN(f_000362e8) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x362e8, "_interwork_call_via_r1");
}
GUEST_FN(f_000362fc) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x362fc, "_interwork_r7_call_via_r1");
}
GUEST_FN(f_00036310) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36310, "_interwork_r11_call_via_r1");
}
GUEST_FN(f_00036324) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36324, "_interwork_call_via_r2");
}
GUEST_FN(f_00036338) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36338, "_interwork_r7_call_via_r2");
}
GUEST_FN(f_0003634c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3634c, "_interwork_r11_call_via_r2");
}
GUEST_FN(f_00036360) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36360, "_interwork_call_via_r3");
}
GUEST_FN(f_00036374) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36374, "_interwork_r7_call_via_r3");
}
GUEST_FN(f_00036388) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36388, "_interwork_r11_call_via_r3");
}
GUEST_FN(f_0003639c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3639c, "_interwork_call_via_r4");
}
GUEST_FN(f_000363b0) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x363b0, "_interwork_r7_call_via_r4");
}
GUEST_FN(f_000363c4) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x363c4, "_interwork_r11_call_via_r4");
}
GUEST_FN(f_000363d8) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x363d8, "_interwork_call_via_r5");
}
GUEST_FN(f_000363ec) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x363ec, "_interwork_r7_call_via_r5");
}
GUEST_FN(f_00036400) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36400, "_interwork_r11_call_via_r5");
}
GUEST_FN(f_00036414) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36414, "_interwork_call_via_r6");
}
GUEST_FN(f_00036428) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36428, "_interwork_r7_call_via_r6");
}
GUEST_FN(f_0003643c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3643c, "_interwork_r11_call_via_r6");
}
// Here r7 is the call target, not the frame register as in the _interwork_r7_ names; the two are
// easily confused.
GUEST_FN(f_00036450) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36450, "_interwork_call_via_r7");
}
GUEST_FN(f_00036464) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36464, "_interwork_r7_call_via_r7");
}
GUEST_FN(f_00036478) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36478, "_interwork_r11_call_via_r7");
}
GUEST_FN(f_0003648c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3648c, "_interwork_call_via_r8");
}
GUEST_FN(f_000364a0) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x364a0, "_interwork_r7_call_via_r8");
}
GUEST_FN(f_000364b4) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x364b4, "_interwork_r11_call_via_r8");
}
GUEST_FN(f_000364c8) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x364c8, "_interwork_call_via_r9");
}
GUEST_FN(f_000364dc) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x364dc, "_interwork_r7_call_via_r9");
}
GUEST_FN(f_000364f0) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x364f0, "_interwork_r11_call_via_r9");
}
GUEST_FN(f_00036504) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36504, "_interwork_call_via_sl");
}
GUEST_FN(f_00036518) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36518, "_interwork_r7_call_via_sl");
}
GUEST_FN(f_0003652c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3652c, "_interwork_r11_call_via_sl");
}
GUEST_FN(f_00036540) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36540, "_interwork_call_via_fp");
}
GUEST_FN(f_00036554) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36554, "_interwork_r7_call_via_fp");
}
// r11 and fp are the same register under two spellings, and the address follows the rule for n =
// 11: 0x362ac + 0x3c * 11 + 0x28 = 0x36568.
GUEST_FN(f_00036568) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36568, "_interwork_r11_call_via_fp");
}
GUEST_FN(f_0003657c) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x3657c, "_interwork_call_via_ip");
}
GUEST_FN(f_00036590) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x36590, "_interwork_r7_call_via_ip");
}
GUEST_FN(f_000365a4) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x365a4, "_interwork_r11_call_via_ip");
}
GUEST_FN(f_000365b8) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x365b8, "_interwork_call_via_sp");
}
GUEST_FN(f_000365cc) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x365cc, "_interwork_r7_call_via_sp");
}
GUEST_FN(f_000365e0) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x365e0, "_interwork_r11_call_via_sp");
}
// lr has the first form only, so the table ends at 0x362ac + 0x3c * 14 = 0x365f4, without r7 and
// r11 entries after it.
GUEST_FN(f_000365f4) {
    GUEST_UNUSED_REGS();
    unlifted_called(0x365f4, "_interwork_call_via_lr");
}
