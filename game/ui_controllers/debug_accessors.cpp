// The accessors of the developer switches and value words of the debug options record (switches
// move their full signed byte; getters sign-extend), and the plain-function accessors of the
// global switch byte.
#include "guest_data.h"
#include "protos.h"

namespace {

// Holds one byte for the whole program, separate from any record. It has static storage, so it
// starts at 0 and the getter returns 0 until the setter at the end has run. The signed type is
// what makes that getter sign-extend, so changing it to u8 would change results for bytes of 0x80
// and above.
s8 g_global_switch;

// The byte is read as signed, widened to 32 bits and then reinterpreted as unsigned, so 0x01 gives
// 1, 0x7F gives 127 and 0xFF gives 0xFFFFFFFF. Nothing reduces the value to 0 or 1, so a caller
// may see any number from -128 to 127 in two's complement form. The record address and offset are
// used as given, with no check here.
u64 get_switch(u32 record, u32 offset) { return ret(u32(s32(ref<s8>(record + offset)))); }
// Keeps the low eight bits of the value and drops the rest: 0x1FF is stored as 0xFF and reads back
// as 0xFFFFFFFF, while 0x100 is stored as 0 and reads back as off.
u64 set_switch(u32 record, u32 offset, u32 value) {
    // The store must stay one byte wide because switches sit in adjacent bytes. A 32-bit write at
    // +12 would also overwrite the switches at +13, +14 and +15.
    ref<u8>(record + offset) = u8(value);
    // The result is the record address, not the stored value or the previous one.
    return ret(record);
}

}  // namespace

// Switch 1 (+12).
GUEST_FN(f_0020d0d0) { return get_switch(r0, 12); }
// A getter and its setter are tied together only by using the same offset literal, so a change to
// one must be made to the other. From here through switch 26 the offset is the switch number plus
// 11, for example 1 + 11 = 12 and 26 + 11 = 37.
GUEST_FN(f_0020d0c8) { return set_switch(r0, 12, r1); }

// Switch 2 (+13).
GUEST_FN(f_0020d0e0) { return get_switch(r0, 13); }
GUEST_FN(f_0020d0d8) { return set_switch(r0, 13, r1); }

// Switch 3 (+14).
GUEST_FN(f_0020d0e8) { return get_switch(r0, 14); }
// The setter has the higher function number here, the reverse of the pairs above, so the order of
// the numbers does not tell which function reads and which writes.
GUEST_FN(f_0020d0f0) { return set_switch(r0, 14, r1); }

// Switch 4 (+15).
GUEST_FN(f_0020d200) { return get_switch(r0, 15); }
GUEST_FN(f_0020d1f8) { return set_switch(r0, 15, r1); }

// Switch 5 (+16).
GUEST_FN(f_0020d210) { return get_switch(r0, 16); }
GUEST_FN(f_0020d208) { return set_switch(r0, 16, r1); }

// Switch 6 (+17).
GUEST_FN(f_0020d220) { return get_switch(r0, 17); }
GUEST_FN(f_0020d218) { return set_switch(r0, 17, r1); }

// Switch 7 (+18).
GUEST_FN(f_0020d230) { return get_switch(r0, 18); }
GUEST_FN(f_0020d228) { return set_switch(r0, 18, r1); }

// Switch 8 (+19).
GUEST_FN(f_0020d240) { return get_switch(r0, 19); }
GUEST_FN(f_0020d238) { return set_switch(r0, 19, r1); }

// Switch 9 (+20).
GUEST_FN(f_0020d250) { return get_switch(r0, 20); }
GUEST_FN(f_0020d248) { return set_switch(r0, 20, r1); }

// Switch 11 (+22).
GUEST_FN(f_0020d260) { return get_switch(r0, 22); }
GUEST_FN(f_0020d258) { return set_switch(r0, 22, r1); }

// Switch 12 (+23).
GUEST_FN(f_0020d270) { return get_switch(r0, 23); }
GUEST_FN(f_0020d268) { return set_switch(r0, 23, r1); }

// Switch 13 (+24).
GUEST_FN(f_0020d280) { return get_switch(r0, 24); }
GUEST_FN(f_0020d278) { return set_switch(r0, 24, r1); }

// Switch 14 (+25).
GUEST_FN(f_0020d290) { return get_switch(r0, 25); }
GUEST_FN(f_0020d288) { return set_switch(r0, 25, r1); }

// Switch 15 (+26).
GUEST_FN(f_0020d2a0) { return get_switch(r0, 26); }
GUEST_FN(f_0020d298) { return set_switch(r0, 26, r1); }

// Switch 16 (+27).
GUEST_FN(f_0020d2b0) { return get_switch(r0, 27); }
GUEST_FN(f_0020d2a8) { return set_switch(r0, 27, r1); }

// Switch 17 (+28).
GUEST_FN(f_0020d2c0) { return get_switch(r0, 28); }
GUEST_FN(f_0020d2b8) { return set_switch(r0, 28, r1); }

// Switch 18 (+29).
GUEST_FN(f_0020d2d0) { return get_switch(r0, 29); }
GUEST_FN(f_0020d2c8) { return set_switch(r0, 29, r1); }

// Switch 19 (+30).
GUEST_FN(f_0020d2e0) { return get_switch(r0, 30); }
GUEST_FN(f_0020d2d8) { return set_switch(r0, 30, r1); }

// Switch 20 (+31).
GUEST_FN(f_0020d2f0) { return get_switch(r0, 31); }
GUEST_FN(f_0020d2e8) { return set_switch(r0, 31, r1); }

// Switch 21 (+32).
GUEST_FN(f_0020d300) { return get_switch(r0, 32); }
GUEST_FN(f_0020d2f8) { return set_switch(r0, 32, r1); }

// Switch 22 (+33).
GUEST_FN(f_0020d310) { return get_switch(r0, 33); }
GUEST_FN(f_0020d308) { return set_switch(r0, 33, r1); }

// Switch 23 (+34).
GUEST_FN(f_0020d340) { return get_switch(r0, 34); }
GUEST_FN(f_0020d338) { return set_switch(r0, 34, r1); }

// Switch 24 (+35).
GUEST_FN(f_0020d350) { return get_switch(r0, 35); }
GUEST_FN(f_0020d348) { return set_switch(r0, 35, r1); }

// Switch 25 (+36).
GUEST_FN(f_0020d320) { return get_switch(r0, 36); }
// Function numbers do not follow the record layout either: this pair at +36 is numbered below the
// pairs at +34 and +35. Take the offset from the literal, not from the name.
GUEST_FN(f_0020d318) { return set_switch(r0, 36, r1); }

// Switch 26 (+37).
GUEST_FN(f_0020d330) { return get_switch(r0, 37); }
GUEST_FN(f_0020d328) { return set_switch(r0, 37, r1); }

// Switch 27 (+44).
GUEST_FN(f_0020d3a0) { return get_switch(r0, 44); }
// The offsets jump from +37 to +44 here, so the switch number plus 11 no longer gives the offset;
// for switches 27 to 30 it is the number plus 17.
GUEST_FN(f_0020d398) { return set_switch(r0, 44, r1); }

// Switch 28 (+45).
GUEST_FN(f_0020d3b0) { return get_switch(r0, 45); }
GUEST_FN(f_0020d3a8) { return set_switch(r0, 45, r1); }

// Switch 29 (+46).
GUEST_FN(f_0020d3c0) { return get_switch(r0, 46); }
GUEST_FN(f_0020d3b8) { return set_switch(r0, 46, r1); }

// Switch 30 (+47).
GUEST_FN(f_0020d3d0) { return get_switch(r0, 47); }
GUEST_FN(f_0020d3c8) { return set_switch(r0, 47, r1); }

// Switch 31 (+52).
GUEST_FN(f_0020d388) { return get_switch(r0, 52); }
// Another jump, from +47 to +52. Switches 31 to 42 use the number plus 21, ending at 42 + 21 = 63,
// the byte just before value word 1.
GUEST_FN(f_0020d390) { return set_switch(r0, 52, r1); }

// Switch 32 (+53).
GUEST_FN(f_0020d360) { return get_switch(r0, 53); }
GUEST_FN(f_0020d358) { return set_switch(r0, 53, r1); }

// Switch 33 (+54).
GUEST_FN(f_0020d370) { return get_switch(r0, 54); }
GUEST_FN(f_0020d368) { return set_switch(r0, 54, r1); }

// Switch 34 (+55).
GUEST_FN(f_0020d380) { return get_switch(r0, 55); }
GUEST_FN(f_0020d378) { return set_switch(r0, 55, r1); }

// Switch 35 (+56).
GUEST_FN(f_0020d418) { return get_switch(r0, 56); }
GUEST_FN(f_0020d410) { return set_switch(r0, 56, r1); }

// Switch 36 (+57).
GUEST_FN(f_0020d428) { return get_switch(r0, 57); }
GUEST_FN(f_0020d420) { return set_switch(r0, 57, r1); }

// Switch 37 (+58).
GUEST_FN(f_0020d438) { return get_switch(r0, 58); }
GUEST_FN(f_0020d430) { return set_switch(r0, 58, r1); }

// Switch 38 (+59).
GUEST_FN(f_0020d448) { return get_switch(r0, 59); }
GUEST_FN(f_0020d440) { return set_switch(r0, 59, r1); }

// Switch 39 (+60).
GUEST_FN(f_0020d458) { return get_switch(r0, 60); }
GUEST_FN(f_0020d450) { return set_switch(r0, 60, r1); }

// Switch 40 (+61).
GUEST_FN(f_0020d468) { return get_switch(r0, 61); }
GUEST_FN(f_0020d460) { return set_switch(r0, 61, r1); }

// Switch 41 (+62).
GUEST_FN(f_0020d478) { return get_switch(r0, 62); }
GUEST_FN(f_0020d470) { return set_switch(r0, 62, r1); }

// Switch 42 (+63).
GUEST_FN(f_0020d488) { return get_switch(r0, 63); }
GUEST_FN(f_0020d480) { return set_switch(r0, 63, r1); }

// Switch 43 (+72).
GUEST_FN(f_0020d3f0) { return get_switch(r0, 72); }
// This run resumes at +72, directly after the two value words, which fill +64 to +71.
GUEST_FN(f_0020d3f8) { return set_switch(r0, 72, r1); }

// Switch 44 (+73).
GUEST_FN(f_0020d400) { return get_switch(r0, 73); }
GUEST_FN(f_0020d408) { return set_switch(r0, 73, r1); }

// Switch 45 (+75).
GUEST_FN(f_0020d100) { return get_switch(r0, 75); }
GUEST_FN(f_0020d0f8) { return set_switch(r0, 75, r1); }

// Switch 46 (+144).
GUEST_FN(f_0020d110) { return get_switch(r0, 144); }
// From here to switch 60 the offset is the number plus 98, so the last one is 60 + 98 = 158.
GUEST_FN(f_0020d108) { return set_switch(r0, 144, r1); }

// Switch 47 (+145).
GUEST_FN(f_0020d120) { return get_switch(r0, 145); }
GUEST_FN(f_0020d118) { return set_switch(r0, 145, r1); }

// Switch 48 (+146).
GUEST_FN(f_0020d130) { return get_switch(r0, 146); }
GUEST_FN(f_0020d128) { return set_switch(r0, 146, r1); }

// Switch 49 (+147).
GUEST_FN(f_0020d140) { return get_switch(r0, 147); }
GUEST_FN(f_0020d138) { return set_switch(r0, 147, r1); }

// Switch 50 (+148).
GUEST_FN(f_0020d150) { return get_switch(r0, 148); }
GUEST_FN(f_0020d148) { return set_switch(r0, 148, r1); }

// Switch 51 (+149).
GUEST_FN(f_0020d160) { return get_switch(r0, 149); }
GUEST_FN(f_0020d158) { return set_switch(r0, 149, r1); }

// Switch 52 (+150).
GUEST_FN(f_0020d170) { return get_switch(r0, 150); }
GUEST_FN(f_0020d168) { return set_switch(r0, 150, r1); }

// Switch 53 (+151).
GUEST_FN(f_0020d180) { return get_switch(r0, 151); }
GUEST_FN(f_0020d178) { return set_switch(r0, 151, r1); }

// Switch 54 (+152).
GUEST_FN(f_0020d190) { return get_switch(r0, 152); }
GUEST_FN(f_0020d188) { return set_switch(r0, 152, r1); }

// Switch 55 (+153).
GUEST_FN(f_0020d1a0) { return get_switch(r0, 153); }
GUEST_FN(f_0020d198) { return set_switch(r0, 153, r1); }

// Switch 56 (+154).
GUEST_FN(f_0020d1b0) { return get_switch(r0, 154); }
GUEST_FN(f_0020d1a8) { return set_switch(r0, 154, r1); }

// Switch 57 (+155).
GUEST_FN(f_0020d1c0) { return get_switch(r0, 155); }
GUEST_FN(f_0020d1b8) { return set_switch(r0, 155, r1); }

// Switch 58 (+156).
GUEST_FN(f_0020d1d0) { return get_switch(r0, 156); }
GUEST_FN(f_0020d1c8) { return set_switch(r0, 156, r1); }

// Switch 59 (+157).
GUEST_FN(f_0020d1e0) { return get_switch(r0, 157); }
GUEST_FN(f_0020d1d8) { return set_switch(r0, 157, r1); }

// Switch 60 (+158).
GUEST_FN(f_0020d1f0) { return get_switch(r0, 158); }
GUEST_FN(f_0020d1e8) { return set_switch(r0, 158, r1); }

// Value word 1 (+64).
GUEST_FN(f_0020d3d8) { return ret(ref<u32>(r0 + 64)); }

// Value word 2 (+68).
GUEST_FN(f_0020d3e8) { return ret(ref<u32>(r0 + 68)); }
// Unlike the switches, a value word moves all 32 bits, so nothing is truncated on the way in or
// sign-extended on the way out.
GUEST_FN(f_0020d3e0) {
    // Covers bytes +68 to +71 and so ends right before switch 43 at +72.
    ref<u32>(r0 + 68) = r1;
    return ret(r0);
}

// The global switch byte: set (value) and get ().
GUEST_FN(f_0020d490) {
    // The first argument is the value itself, since no record is involved. Only its low eight bits
    // are kept.
    g_global_switch = s8(r0);
    // Returns the argument at full width, not the stored byte: after a call with 0x1FF this gives
    // 0x1FF, while the getter gives 0xFFFFFFFF.
    return ret(r0);
}
// Takes no argument and widens like the record getters, so a stored 0x80 comes back as 0xFFFFFF80.
GUEST_FN(f_0020d4a4) { return ret(u32(s32(g_global_switch))); }
