// Small members of the engine's plug-in classes that the type records and class tables name:
// size callbacks and byte counts, construct callbacks and initialisers, in-place constructors,
// small queries, operations with fixed results, empty operations and deleting destructors.
#include "game/audio/plugins/plugin_class_members.h"

#include <algorithm>
#include <bit>

#include "game/audio/engine/engine.h"
#include "game/audio/output/output_device.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

namespace {

// Stride in bytes between creation arguments. The code here reads the first word of an argument,
// so argument k sits at byte 8 * k, which is index 2 * k in an array of u32.
constexpr u32 kParamValueSize = 8;
// Sizes the stack buffers that take a type's defaults, at two words per argument. An index k
// passed to creation_payload has to stay below this, since nothing there checks it.
constexpr u32 kMaxCreationArgs = 256;  // a type counts its creation arguments in one byte

// Float to unsigned integer as the ARM code converts: toward zero, NaN and values at or below 0
// give 0, values at or above 2^32 the largest value.
u32 arm_f2uiz(float x) {
    // The negated test also catches NaN, for which every comparison is false. Written as x <= 0 it
    // would let NaN through to the cast, where the result is undefined in C++.
    if (!(x > 0.0f)) return 0;
    // 4294967296.0f is exactly 2^32, so whatever passes this line fits in a u32 and the cast below
    // is defined. It drops the fraction: 2.9 gives 2.
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

// Payload word of creation argument k of a node description: its own arguments, or its type's
// defaults when it gives none.
u32 creation_payload(u32 desc, u32 k, u32 sp) {
    // Word 0 of the description points to its arguments and may be 0; the word at byte 4 is the
    // type, needed only for the defaults. The result is the raw word, so a caller that expects a
    // float has to reinterpret the bits.
    const u32 args = load32(desc);
    if (args) return load32(args + kParamValueSize * k);
    // Zero-filled so that an argument f_002adff0 leaves unwritten reads as 0 instead of stack
    // garbage.
    alignas(8) u32 defaults[2 * kMaxCreationArgs] = {};
    f_002adff0(0, load32(desc + 4), gaddr(defaults), 0, sp);
    // Same layout as the explicit arguments: k = 1 reads defaults[2], which is byte 8, just as
    // args + 8 does above.
    return defaults[2 * k];
}

// Sets the table pointer in word 0 and clears two adjacent words, the first at byte offset
// first_cleared. No other byte is touched, so the rest of the storage keeps what it held. There is
// no null check: object must be writable up to first_cleared + 8.
u64 construct_in_place(u32 object, const u32* vtable, u32 first_cleared) {
    store32(object, gaddr(vtable));
    store32(object + first_cleared, 0);
    store32(object + first_cleared + 4, 0);
    // The second result is a plain 0 here, where the callbacks below pass the incoming r1 through.
    return ret(object, 0);
}

// Shared body of the deleting destructors. It touches no field itself and hands the object
// straight to f_0027e660. The returned address is just the number that came in and must not be
// used as a live object afterwards.
u64 delete_object(u32 object, u32 sp) {
    f_0027e660(object, 0, 0, 0, sp);
    return ret(object);
}

}  // namespace

// ---- size callbacks and constant results ----

GUEST_FN(f_002b1860) { return ret(88, r1); }
GUEST_FN(f_002b1fa0) { return ret(52, r1); }
GUEST_FN(f_002b1fd8) { return ret(440, r1); }
GUEST_FN(f_002b1fd0) { return ret(1, r1); }
GUEST_FN(f_002b24f0) { return ret(1, r1); }

// Delay-buffer node: header and state, then channels x frames of the longest delay (creation
// argument 1, in seconds).
GUEST_FN(f_002b1fe0) {
    const u32 desc = r0;
    // The payload holds the bits of a float, so asf reinterprets them; a numeric conversion would
    // turn 0.5 into a huge number of seconds.
    const float seconds = asf(creation_payload(desc, 1, sp));
    // Through arm_f2uiz a NaN or negative product becomes 0 frames, which the zero check below
    // then handles.
    const u32 frames = arm_f2uiz(seconds * kDelayFramesPerSecond + kDelayFramesBias);
    const u32 channels = ref<u8>(desc + 8);
    // Four bytes for one sample of one channel.
    u32 bytes = 4 * channels * frames;
    // With 0 frames there is still room for one sample per channel; with 0 channels the count
    // stays 0.
    if (bytes == 0) bytes = 4 * channels;
    // The second term is bytes + 400 rounded up to a multiple of 8, so the sample bytes enter the
    // sum twice. For 2 channels and 100 frames, bytes is 800, the second term is 1207 & ~7 = 1200,
    // and the result is 2000.
    return ret(bytes + ((bytes + 407) & ~7u), r1);
}

// Node with one byte per enabled output among the four of creation argument 0's low bits.
GUEST_FN(f_002b246c) {
    // Bits above the low four are dropped before counting, so the result lies between 128 and 132.
    // A mask of 0x1B keeps 0xB, three bits set, and gives 131.
    const u32 mask = creation_payload(r0, 0, sp) & 0xF;
    return ret(128 + u32(std::popcount(mask)), r1);
}

// ---- construct callback ----

GUEST_TABLE(vt_plugin_class_1fa8, f_002b1fcc, f_002b1fcc);

// A null r0 skips the store but still reports 1, so the result does not tell whether an object was
// set up.
GUEST_FN(f_002b1fa8) {
    if (r0) store32(r0, gaddr(vt_plugin_class_1fa8));
    return ret(1, r1);
}

// ---- in-place constructors ----
GUEST_TABLE(vt_plugin_class_2c48, f_002b2e80, f_002b2c6c);
// In the tables of this group entry 0 is a deleting destructor and any later entries are empty
// operations. Entries are found by position, so inserting or reordering one changes which function
// a slot reaches.
GUEST_TABLE(vt_plugin_class_2c70, f_002b2e94, f_002b2c94, f_002b2c98, f_002b2c9c);
GUEST_TABLE(vt_plugin_class_2ca0, f_002b2ea8, f_002b2cc4, f_002b2cc8, f_002b2ccc);
GUEST_TABLE(vt_plugin_class_2cd0, f_002b2ebc, f_002b2cf4);
GUEST_TABLE(vt_plugin_class_2cf8, f_002b2ed0, f_002b2d1c, f_002b2d20, f_002b2d24, f_002b2d28, f_002b2d2c,
            f_002b2d30, f_002b2d34);
GUEST_TABLE(vt_plugin_class_2d38, f_002b2ee4, f_002b2d5c, f_002b2d60, f_002b2d64, f_002b2d68, f_002b2d6c,
            f_002b2d70, f_002b2d74, f_002b2d78, f_002b2d7c);
GUEST_TABLE(vt_plugin_class_2d80, f_002b2ef8, f_002b2da4, f_002b2da8, f_002b2dac);
GUEST_TABLE(vt_plugin_class_2db0, f_002b2f0c, f_002b2dd4, f_002b2dd8, f_002b2ddc);
// This table and the next hold nothing but the deleting destructor.
GUEST_TABLE(vt_plugin_class_2de0, f_002b2f20);
GUEST_TABLE(vt_plugin_class_2e04, f_002b2f34);

// The last argument is a byte offset: 72 clears the words at 72 and 76. Unlike f_002b1fa8, these
// constructors store without testing r0, so it must not be null.
GUEST_FN(f_002b2c48) { return construct_in_place(r0, vt_plugin_class_2c48, 72); }
GUEST_FN(f_002b2c70) { return construct_in_place(r0, vt_plugin_class_2c70, 352); }
GUEST_FN(f_002b2ca0) { return construct_in_place(r0, vt_plugin_class_2ca0, 60); }
GUEST_FN(f_002b2cd0) { return construct_in_place(r0, vt_plugin_class_2cd0, 72); }
GUEST_FN(f_002b2cf8) { return construct_in_place(r0, vt_plugin_class_2cf8, 72); }
GUEST_FN(f_002b2d38) { return construct_in_place(r0, vt_plugin_class_2d38, 208); }
GUEST_FN(f_002b2d80) { return construct_in_place(r0, vt_plugin_class_2d80, 360); }
// The highest offset of the group: it clears bytes 368 to 375, so the storage needs at least 376
// bytes.
GUEST_FN(f_002b2db0) { return construct_in_place(r0, vt_plugin_class_2db0, 368); }
GUEST_FN(f_002b2de0) { return construct_in_place(r0, vt_plugin_class_2de0, 60); }
GUEST_FN(f_002b2e04) { return construct_in_place(r0, vt_plugin_class_2e04, 88); }

// ---- empty operations ----

GUEST_FN(f_002b1fcc) { return ret(r0, r1); }
GUEST_FN(f_002b2468) { return ret(r0, r1); }
GUEST_FN(f_002b2a64) { return ret(r0, r1); }
GUEST_FN(f_002b2c00) { return ret(r0, r1); }
GUEST_FN(f_002b2c24) { return ret(r0, r1); }
GUEST_FN(f_002b2c44) { return ret(r0, r1); }
// The functions from here to f_002b2ddc fill the later entries of the class tables above. They
// hand r0 back unchanged, so a caller that looks at the result sees its own first argument.
GUEST_FN(f_002b2c6c) { return ret(r0, r1); }
GUEST_FN(f_002b2c94) { return ret(r0, r1); }
GUEST_FN(f_002b2c98) { return ret(r0, r1); }
GUEST_FN(f_002b2c9c) { return ret(r0, r1); }
GUEST_FN(f_002b2cc4) { return ret(r0, r1); }
GUEST_FN(f_002b2cc8) { return ret(r0, r1); }
GUEST_FN(f_002b2ccc) { return ret(r0, r1); }
GUEST_FN(f_002b2cf4) { return ret(r0, r1); }
GUEST_FN(f_002b2d1c) { return ret(r0, r1); }
GUEST_FN(f_002b2d20) { return ret(r0, r1); }
GUEST_FN(f_002b2d24) { return ret(r0, r1); }
GUEST_FN(f_002b2d28) { return ret(r0, r1); }
GUEST_FN(f_002b2d2c) { return ret(r0, r1); }
GUEST_FN(f_002b2d30) { return ret(r0, r1); }
GUEST_FN(f_002b2d34) { return ret(r0, r1); }
GUEST_FN(f_002b2d5c) { return ret(r0, r1); }
GUEST_FN(f_002b2d60) { return ret(r0, r1); }
GUEST_FN(f_002b2d64) { return ret(r0, r1); }
GUEST_FN(f_002b2d68) { return ret(r0, r1); }
GUEST_FN(f_002b2d6c) { return ret(r0, r1); }
GUEST_FN(f_002b2d70) { return ret(r0, r1); }
GUEST_FN(f_002b2d74) { return ret(r0, r1); }
GUEST_FN(f_002b2d78) { return ret(r0, r1); }
GUEST_FN(f_002b2d7c) { return ret(r0, r1); }
GUEST_FN(f_002b2da4) { return ret(r0, r1); }
GUEST_FN(f_002b2da8) { return ret(r0, r1); }
GUEST_FN(f_002b2dac) { return ret(r0, r1); }
GUEST_FN(f_002b2dd4) { return ret(r0, r1); }
GUEST_FN(f_002b2dd8) { return ret(r0, r1); }
GUEST_FN(f_002b2ddc) { return ret(r0, r1); }
GUEST_FN(f_002b2e28) { return ret(r0, r1); }
GUEST_FN(f_002b2e2c) { return ret(r0, r1); }
GUEST_FN(f_002b2e30) { return ret(r0, r1); }
GUEST_FN(f_002b2e34) { return ret(r0, r1); }
GUEST_FN(f_002b2e38) { return ret(r0, r1); }
GUEST_FN(f_002b2e3c) { return ret(r0, r1); }
GUEST_FN(f_002b2e40) { return ret(r0, r1); }
GUEST_FN(f_002b2e44) { return ret(r0, r1); }
GUEST_FN(f_002b2e48) { return ret(r0, r1); }
GUEST_FN(f_002b2e4c) { return ret(r0, r1); }
GUEST_FN(f_002b2e50) { return ret(r0, r1); }
GUEST_FN(f_002b2e54) { return ret(r0, r1); }
GUEST_FN(f_002b2e58) { return ret(r0, r1); }
GUEST_FN(f_002b2e5c) { return ret(r0, r1); }
GUEST_FN(f_002b2e60) { return ret(r0, r1); }
GUEST_FN(f_002b2e64) { return ret(r0, r1); }
GUEST_FN(f_002b2e68) { return ret(r0, r1); }
GUEST_FN(f_002b2e6c) { return ret(r0, r1); }
GUEST_FN(f_002b2e70) { return ret(r0, r1); }
GUEST_FN(f_002b2e74) { return ret(r0, r1); }
GUEST_FN(f_002b2e78) { return ret(r0, r1); }
GUEST_FN(f_002b2e7c) { return ret(r0, r1); }

// ---- deleting destructors ----

GUEST_FN(f_002b2e80) { return delete_object(r0, sp); }
// f_002b2e80 to f_002b2f34 are entry 0 of the ten in-place constructor tables, in the same order
// as those tables.
GUEST_FN(f_002b2e94) { return delete_object(r0, sp); }
GUEST_FN(f_002b2ea8) { return delete_object(r0, sp); }
GUEST_FN(f_002b2ebc) { return delete_object(r0, sp); }
GUEST_FN(f_002b2ed0) { return delete_object(r0, sp); }
GUEST_FN(f_002b2ee4) { return delete_object(r0, sp); }
GUEST_FN(f_002b2ef8) { return delete_object(r0, sp); }
GUEST_FN(f_002b2f0c) { return delete_object(r0, sp); }
GUEST_FN(f_002b2f20) { return delete_object(r0, sp); }
GUEST_FN(f_002b2f34) { return delete_object(r0, sp); }
GUEST_FN(f_002b2f48) { return delete_object(r0, sp); }
GUEST_FN(f_002b2f5c) { return delete_object(r0, sp); }
GUEST_FN(f_002b2f70) { return delete_object(r0, sp); }
GUEST_FN(f_002b2f84) { return delete_object(r0, sp); }
GUEST_FN(f_002b2f98) { return delete_object(r0, sp); }
GUEST_FN(f_002b2fac) { return delete_object(r0, sp); }
GUEST_FN(f_002b2fc0) { return delete_object(r0, sp); }
GUEST_FN(f_002b2fd4) { return delete_object(r0, sp); }
GUEST_FN(f_002b2fe8) { return delete_object(r0, sp); }
GUEST_FN(f_002b2ffc) { return delete_object(r0, sp); }
GUEST_FN(f_002b3010) { return delete_object(r0, sp); }
GUEST_FN(f_002b3024) { return delete_object(r0, sp); }
GUEST_FN(f_002b3038) { return delete_object(r0, sp); }
GUEST_FN(f_002b304c) { return delete_object(r0, sp); }
GUEST_FN(f_002b3060) { return delete_object(r0, sp); }
GUEST_FN(f_002b3074) { return delete_object(r0, sp); }
GUEST_FN(f_002b3088) { return delete_object(r0, sp); }
GUEST_FN(f_002b309c) { return delete_object(r0, sp); }
GUEST_FN(f_002b30b0) { return delete_object(r0, sp); }
GUEST_FN(f_002b30c4) { return delete_object(r0, sp); }
GUEST_FN(f_002b30d8) { return delete_object(r0, sp); }
GUEST_FN(f_002b30ec) { return delete_object(r0, sp); }
GUEST_FN(f_002b3100) { return delete_object(r0, sp); }
GUEST_FN(f_002b3114) { return delete_object(r0, sp); }
GUEST_FN(f_002b3128) { return delete_object(r0, sp); }
GUEST_FN(f_002b313c) { return delete_object(r0, sp); }
GUEST_FN(f_002b3150) { return delete_object(r0, sp); }
GUEST_FN(f_002b3164) { return delete_object(r0, sp); }
GUEST_FN(f_002b3178) { return delete_object(r0, sp); }
GUEST_FN(f_002b318c) { return delete_object(r0, sp); }
GUEST_FN(f_002b31a0) { return delete_object(r0, sp); }
GUEST_FN(f_002b31b4) { return delete_object(r0, sp); }
GUEST_FN(f_002b31c8) { return delete_object(r0, sp); }
GUEST_FN(f_002b31dc) { return delete_object(r0, sp); }
GUEST_FN(f_002b31f0) { return delete_object(r0, sp); }
GUEST_FN(f_002b3204) { return delete_object(r0, sp); }
GUEST_FN(f_002b3218) { return delete_object(r0, sp); }
GUEST_FN(f_002b322c) { return delete_object(r0, sp); }
GUEST_FN(f_002b3240) { return delete_object(r0, sp); }
GUEST_FN(f_002b3254) { return delete_object(r0, sp); }
GUEST_FN(f_002b3268) { return delete_object(r0, sp); }
GUEST_FN(f_002b327c) { return delete_object(r0, sp); }

// ---- byte counts of further plug-in classes ----

GUEST_FN(f_002ac004) { return ret(164, r1); }
GUEST_FN(f_002ac808) { return ret(0, r1); }
GUEST_FN(f_002ac810) { return ret(544, r1); }
GUEST_FN(f_002ae324) { return ret(72, r1); }
GUEST_FN(f_002ae32c) { return ret(224, r1); }
GUEST_FN(f_002ae334) { return ret(224, r1); }
GUEST_FN(f_002ae33c) { return ret(776, r1); }
GUEST_FN(f_002ae344) { return ret(144, r1); }
GUEST_FN(f_002ae34c) { return ret(52, r1); }
GUEST_FN(f_002aef0c) { return ret(100, r1); }
GUEST_FN(f_002aef38) { return ret(232, r1); }
GUEST_FN(f_002af888) { return ret(664, r1); }
GUEST_FN(f_002af890) { return ret(264, r1); }
GUEST_FN(f_002af898) { return ret(660, r1); }
GUEST_FN(f_002af8bc) { return ret(200, r1); }
GUEST_FN(f_002af8d4) { return ret(64, r1); }
GUEST_FN(f_002af9bc) { return ret(264, r1); }
GUEST_FN(f_002af9c4) { return ret(448, r1); }
GUEST_FN(f_002afa34) { return ret(136, r1); }
GUEST_FN(f_002affac) { return ret(240, r1); }
GUEST_FN(f_002affb4) { return ret(56, r1); }
GUEST_FN(f_002affc4) { return ret(64, r1); }
GUEST_FN(f_002affd4) { return ret(712, r1); }
GUEST_FN(f_002b012c) { return ret(240, r1); }
GUEST_FN(f_002b0144) { return ret(240, r1); }
GUEST_FN(f_002b01f8) { return ret(160, r1); }
GUEST_FN(f_002b0200) { return ret(152, r1); }
GUEST_FN(f_002b0b80) { return ret(96, r1); }
GUEST_FN(f_002b0bc0) { return ret(248, r1); }
GUEST_FN(f_002b0c28) { return ret(1112, r1); }
GUEST_FN(f_002b0e3c) { return ret(168, r1); }
GUEST_FN(f_002b0e54) { return ret(352, r1); }

// Per-channel sizes: c channels from byte 8 of the node description.
GUEST_FN(f_002aef28) { return ret(256 * ref<u8>(r0 + 8) + 248, r1); }
// Two channels give 256 * 2 + 232 = 744 bytes. The count is a single byte, so the result cannot
// exceed 65512.
GUEST_FN(f_002aff9c) { return ret(256 * ref<u8>(r0 + 8) + 232, r1); }
GUEST_FN(f_002b0134) { return ret(256 * ref<u8>(r0 + 8) + 232, r1); }
// One byte per channel after 56 bytes, which matches the layout f_002b0158 writes when the node is
// 8-aligned: 6 channels give 62.
GUEST_FN(f_002b014c) { return ret(ref<u8>(r0 + 8) + 56, r1); }
GUEST_FN(f_002b0218) { return ret(4 * ref<u8>(r0 + 8) + 392, r1); }
GUEST_FN(f_002b0bf4) { return ret(24 * ref<u8>(r0 + 8) + 96, r1); }
GUEST_FN(f_002b0c08) { return ret(32 * ref<u8>(r0 + 8) + 264, r1); }

// Capture buffer: 10240 bytes per unit of the count at byte 36.
GUEST_FN(f_002ac7f8) { return ret(10240 * ref<u8>(r0 + 36), r1); }

// Filter bank: the larger layout when creation argument 0 is set.
GUEST_FN(f_002aef40) { return ret(creation_payload(r0, 0, sp) ? 4752 : 2704, r1); }

// Multi-channel node: per-channel state only in mode 1.
GUEST_FN(f_002af9cc) {
    const u32 channels = ref<u8>(r0 + 8);
    // Just the value 1 selects the per-channel size: 2 channels then take 808 bytes, while mode 0
    // or 2 takes 288 whatever the channel count.
    return ret(creation_payload(r0, 0, sp) == 1 ? 256 * channels + 296 : 288, r1);
}

// Voice table node: 72 bytes per voice of creation argument 0.
GUEST_FN(f_002afff4) {
    const u32 args = load32(r0);
    // Without arguments the size is 496, the same as for one voice (72 + 424). The type's defaults
    // are not looked up here, unlike in creation_payload. Four voices give 712.
    return ret(args ? 72 * load32(args) + 424 : 496, r1);
}

// ---- queries ----

GUEST_FN(f_002ae354) { return ret(load32(r0 + 96) - load32(r0 + 100), r1); }
// These queries subtract the word at the higher offset from the one just before it. The
// subtraction is unsigned: 3 minus 5 comes back as 0xFFFFFFFE, not as a negative number or 0.
GUEST_FN(f_002aef14) { return ret(load32(r0 + 68) - load32(r0 + 72), r1); }
GUEST_FN(f_002af8c4) { return ret(load32(r0 + 184) - load32(r0 + 188), r1); }
GUEST_FN(f_002affe4) { return ret(load32(r0 + 216) - load32(r0 + 220), r1); }
GUEST_FN(f_002b0208) { return ret(load32(r0 + 80) - load32(r0 + 84), r1); }
GUEST_FN(f_002b0b88) { return ret(load32(r0 + 80) - load32(r0 + 84), r1); }
GUEST_FN(f_002b0c18) { return ret(load32(r0 + 348) - load32(r0 + 352), r1); }
GUEST_FN(f_002b0e44) { return ret(load32(r0 + 68) - load32(r0 + 72), r1); }
// Two loads: the word at byte 136 is itself an address, and the result is the word 64 bytes into
// what it points to. Neither address is checked for null.
GUEST_FN(f_002b0e5c) { return ret(load32(load32(r0 + 136) + 64), r1); }

// ---- constructors and initialisers ----

GUEST_TABLE(vt_plugin_class_0158, f_002b01f0, f_002b0208);
// Entry 0 of this table and of the one above returns the caller's r3. Entry 1 is a constant 1
// here, but a difference of two words in the table above.
GUEST_TABLE(vt_plugin_class_0bc8, f_002b0bb0, f_002b0bb8);

// Channel map node: node r0 (or 0), creation arguments r1 (or 0). Byte i of the map, at the
// first 8-aligned address after the header, takes channel i's argument.
GUEST_FN(f_002b0158) {
    const u32 node = r0;
    // A null node counts as success and writes nothing.
    if (node == 0) return ret(1, r1);
    store32(node, gaddr(vt_plugin_class_0158));
    // Rounding works on the address, not on the offset, so the map's place depends on the node's
    // alignment: an 8-aligned node has it at offset 56, a node at 0x1004 at offset 60.
    const u32 map = (node + 56 + 7) & ~7u;
    // The offset is at most 63, so it fits in 16 bits. Being relative to the node, it has to be
    // read together with the node's address.
    store16(node + 52, u16(map - node));
    alignas(8) u32 defaults[2 * kMaxCreationArgs] = {};
    u32 args = r1;
    if (args == 0) {
        // The type is read from the node itself, so the node's type field must be filled in before
        // this runs, as must its channel count.
        f_002adff0(0, load32(node + kInstType), gaddr(defaults), 0, sp);
        args = gaddr(defaults);
    }
    // The bound keeps the loop inside the defaults buffer. A byte count tops out at 255, so it
    // never actually shortens the map.
    const u32 channels = std::min<u32>(ref<u8>(node + kInstChannels), kMaxCreationArgs);
    // Keeps the low byte of the argument's first word: an argument of 258 is stored as 2.
    for (u32 i = 0; i < channels; i++) ref<u8>(map + i) = u8(load32(args + kParamValueSize * i));
    return ret(1, r1);
}

GUEST_FN(f_002b0bc8) {
    // Same contract as f_002b1fa8: null is skipped and 1 is returned either way.
    if (r0) store32(r0, gaddr(vt_plugin_class_0bc8));
    return ret(1, r1);
}

// Initialiser: word 8 of the node takes its starting value.
GUEST_FN(f_002abff4) {
    // The 8 is a byte offset, and fbits stores the float's bit pattern, not its value converted to
    // an integer. r0 is not checked for null.
    store32(r0 + 8, fbits(kNodeWord8Initial));
    return ret(r0, r1);
}

// The output device's type record, registered by the sound manager.
GUEST_FN(f_002b0b98) { return ret(output_device_type(), r1); }

// ---- fixed results ----

GUEST_FN(f_002affbc) { return ret(1, r1); }
GUEST_FN(f_002affcc) { return ret(1, r1); }
GUEST_FN(f_002affdc) { return ret(1, r1); }
GUEST_FN(f_002b0124) { return ret(1, r1); }
// Entry 1 of vt_plugin_class_0bc8.
GUEST_FN(f_002b0bb8) { return ret(1, r1); }
// The result is whatever the caller had in r3, so it varies with the call. This one is entry 0 of
// vt_plugin_class_0158, and f_002b0bb0 is entry 0 of vt_plugin_class_0bc8.
GUEST_FN(f_002b01f0) { return ret(r3, r1); }
GUEST_FN(f_002b0bb0) { return ret(r3, r1); }
GUEST_FN(f_002b0bec) { return ret(r3, r1); }
GUEST_FN(f_002ac00c) { return ret(r0, r1); }
GUEST_FN(f_002ac7f4) { return ret(r0, r1); }
GUEST_FN(f_002aef24) { return ret(r0, r1); }
