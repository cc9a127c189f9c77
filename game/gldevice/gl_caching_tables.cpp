// Operation tables of the caching GL device and the entries of its second and GlInterface parts:
// each moves the object back to the device (one word from the second part, two from the
// GlInterface part) and continues in the operation.
#include "game/gldevice/gl_caching_internal.h"
#include "guest_data.h"

// Destructors entered through the second and the GlInterface part.
GUEST_FN(f_003ddcd4) { return f_003ddcdc(r0 - GL_AUX_OFFSET, r1, r2, r3, sp); }
// The GlInterface route to the same destructor as the entry above. With the device at 0x1000 and
// this part two words in, the caller passes r0 = 0x1008 and f_003ddcdc gets 0x1000, so whichever
// part the caller holds, the whole device is torn down.
GUEST_FN(f_003ddccc) { return f_003ddcdc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The other destructor of the pair, through the second part. The three tables list f_003ddcdc's
// route first and f_003dddb0's second, so the two must not trade places in one table alone.
GUEST_FN(f_003ddda8) { return f_003dddb0(r0 - GL_AUX_OFFSET, r1, r2, r3, sp); }
// It leads to f_003dddb0 as the entry above does, but subtracts the larger offset. Using
// GL_AUX_OFFSET here would leave r0 one word inside the device.
GUEST_FN(f_003ddda0) { return f_003dddb0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }

// GlDeviceControl operations entered through the second part.
GUEST_FN(f_003d91f0) { return f_003d91f8(r0 - GL_AUX_OFFSET, r1, r2, r3, sp); }  // restore
// The main table holds f_003d6590 itself, because its callers already have the device pointer.
// This entry belongs only in the second part's table; in the main table it would move r0 one word
// before the device.
GUEST_FN(f_003d6588) { return f_003d6590(r0 - GL_AUX_OFFSET, r1, r2, r3, sp); }  // attach
// r1 to r3 and sp go through untouched, so detach sees the same arguments whether it is called on
// the device or on its second part.
GUEST_FN(f_003cf0fc) { return f_003cf104(r0 - GL_AUX_OFFSET, r1, r2, r3, sp); }  // detach
// The target's result is returned as it is, so a caller through the second part gets what a direct
// call to f_003dea80 would give.
GUEST_FN(f_003dea78) { return f_003dea80(r0 - GL_AUX_OFFSET, r1, r2, r3, sp); }  // snapshot

// GL operations entered through the GlInterface part.
GUEST_FN(f_003d3624) { return f_003d362c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glAlphaFunc
// Red, green and blue travel in r1 to r3, while alpha is the first stack word, which the operation
// reads with stack_arg(sp, 0). Passing sp unchanged is therefore part of the call: a moved sp
// would put a wrong alpha in the shadow.
GUEST_FN(f_003d3dbc) { return f_003d3dc4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClearColor
// The depth stays a raw 32-bit pattern here and is read as a float only by asf in the operation.
// 1.0 arrives as 0x3F800000, so no numeric conversion may be added on the way.
GUEST_FN(f_003d2dbc) { return f_003d2dc4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClearDepthf
// Planes are numbered from 0x3000, so r1 = 0x3002 picks record 2 of the shadow. r2 is the guest
// address of four floats, and when it is zero the record keeps its old equation while the call is
// still forwarded.
GUEST_FN(f_003d41a8) { return f_003d41b0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClipPlanef
// Takes the same route as glClearColor, with alpha on the stack, but fills the current colour, so
// the two entries must not share a target despite their equal signatures.
GUEST_FN(f_003d3ed4) { return f_003d3edc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glColor4f
// The two bounds are kept in the order given, so a reversed range such as near 1 and far 0 stays
// reversed in the shadow.
GUEST_FN(f_003d36fc) { return f_003d3704(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDepthRangef
// r2 holds float bits for each parameter, the mode included. GL_LINEAR, 0x2601, is therefore
// recorded as the float 9729.0 and must be converted back before it is compared with an enum.
GUEST_FN(f_003d4588) { return f_003d4590(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glFogf
// Here r2 is a guest address and not a value, unlike in glFogf. For 0x0B66 the operation copies
// four floats, 16 bytes, from it, and a zero address leaves the recorded colour alone.
GUEST_FN(f_003d42f4) { return f_003d42fc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glFogfv
// Six floats follow the device: left, right and bottom fit in r1 to r3, while top, near and far
// lie on the stack and reach the operation only through sp.
GUEST_FN(f_003dabc8) { return f_003dabd0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glFrustumf
// The equation comes back through the guest address in r2, not through the return value, so that
// register must arrive unchanged.
GUEST_FN(f_003ccfa4) { return f_003ccfac(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetClipPlanef
GUEST_FN(f_003ccfc8) { return f_003ccfd0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetFloatv
GUEST_FN(f_003ccfec) { return f_003ccff4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetLightfv
GUEST_FN(f_003cd010) { return f_003cd018(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetMaterialfv
GUEST_FN(f_003cd034) { return f_003cd03c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetTexEnvfv
GUEST_FN(f_003cd058) { return f_003cd060(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetTexParameterfv
// The value is float bits, and the two-sided setting is recorded as that float, not as a flag, so
// switched on normally reads 1.0.
GUEST_FN(f_003d3b18) { return f_003d3b20(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLightModelf
GUEST_FN(f_003d4258) { return f_003d4260(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLightModelfv
// Lights are numbered from 0x4000, so r1 = 0x4002 means record 2. The single value in r3 is put in
// a local whose guest address goes to f_003cdfa4, which lets glLightf and glLightfv share one
// record writer. Names outside 0x1205 to 0x1209 skip the record but are still forwarded.
GUEST_FN(f_003d44e4) { return f_003d44ec(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLightf
// r3 is the address of the values and is given to the record writer directly. No range check on
// the name is needed as in glLightf, since the caller's array holds as many values as the name
// calls for. A zero address skips the record.
GUEST_FN(f_003d4440) { return f_003d4448(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLightfv
GUEST_FN(f_003d2e20) { return f_003d2e28(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLineWidth
// r1 is the guest address of sixteen floats. Only r0 is adjusted, because the matrix address has
// nothing to do with the part the call came through.
GUEST_FN(f_003da564) { return f_003da56c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLoadMatrixf
// Of the names, only 0x1601 reaches the material record, through a local float and its guest
// address. Any other name leaves the record as it was, and GL still gets the call.
GUEST_FN(f_003d3c10) { return f_003d3c18(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMaterialf
// The face in r1 is forwarded to GL but never passed to f_003ce2fc, so the record changes in the
// same way whichever face is named.
GUEST_FN(f_003d3b88) { return f_003d3b90(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMaterialfv
GUEST_FN(f_003da464) { return f_003da46c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMultMatrixf
// Target, s and t use up the registers, so r and q are the two stack words.
GUEST_FN(f_003d68cc) { return f_003d68d4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMultiTexCoord4f
GUEST_FN(f_003d3a30) { return f_003d3a38(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glNormal3f
// Has the same layout as glFrustumf: left, right and bottom in registers, then top, near and far
// on the stack.
GUEST_FN(f_003da974) { return f_003da97c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glOrthof
// The value in r2 is float bits. 0x8126, 0x8127 and 0x8128 set the minimum size, maximum size and
// fade threshold, and another name changes nothing in the shadow.
GUEST_FN(f_003d4390) { return f_003d4398(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPointParameterf
// r2 is an address here. 0x8129 copies three floats, 12 bytes, while the other names read just the
// first float and share glPointParameterf's helper. The address is tested before either read, so
// zero skips the shadow.
GUEST_FN(f_003d4938) { return f_003d4940(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPointParameterfv
GUEST_FN(f_003d2e84) { return f_003d2e8c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPointSize
GUEST_FN(f_003d3690) { return f_003d3698(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPolygonOffset
// The angle, x and y fill the registers, which leaves z as the one stack word.
GUEST_FN(f_003da864) { return f_003da86c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glRotatef
GUEST_FN(f_003da764) { return f_003da76c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glScalef
// r3 carries float bits, whereas the vector form below carries an address in the same register.
// Swapping the two targets would still compile, since the signatures are identical, but would make
// an address out of a number.
GUEST_FN(f_003d4cdc) { return f_003d4ce4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexEnvf
GUEST_FN(f_003d4f8c) { return f_003d4f94(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexEnvfv
GUEST_FN(f_003cd07c) { return f_003cd084(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexParameterf
GUEST_FN(f_003cd0a4) { return f_003cd0ac(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexParameterfv
GUEST_FN(f_003da664) { return f_003da66c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTranslatef
// From here to glViewport the entries form a second alphabetical run, after the float operations.
// The unit is recorded as the enum it came as: 0x84C1 is stored as 0x84C1, not as index 1.
GUEST_FN(f_003d2ee8) { return f_003d2ef0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glActiveTexture
// The reference is 16.16 fixed point, so 1.0 is 0x00010000, while glAlphaFunc expects the float
// pattern 0x3F800000 in that register. That is why the x forms have operations of their own and
// the entry converts nothing.
GUEST_FN(f_003d2f4c) { return f_003d2f54(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glAlphaFuncx
GUEST_FN(f_003d4ac0) { return f_003d4ac8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBindBuffer
GUEST_FN(f_003d4a0c) { return f_003d4a14(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBindTexture
GUEST_FN(f_003d35b8) { return f_003d35c0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBlendFunc
// Target, size and data address are in registers, and the usage is the stack word.
GUEST_FN(f_003d5bec) { return f_003d5bf4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBufferData
// Target, offset and size come first here, so the data address is on the stack, unlike in
// glBufferData, where it is in r3.
GUEST_FN(f_003cedc8) { return f_003cedd0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBufferSubData
GUEST_FN(f_003cd0cc) { return f_003cd0d4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClear
GUEST_FN(f_003d3474) { return f_003d347c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClearColorx
GUEST_FN(f_003d2470) { return f_003d2478(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClearDepthx
// The operation records the value as signed, so 0xFFFFFFFF is kept as -1.
GUEST_FN(f_003d293c) { return f_003d2944(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClearStencil
// This choice decides which unit's record later glTexCoordPointer calls and texture coordinate
// array switches change, so it has to come before them. It is kept apart from the unit set by
// glActiveTexture.
GUEST_FN(f_003d29a0) { return f_003d29a8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClientActiveTexture
GUEST_FN(f_003d2a04) { return f_003d2a0c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClipPlanex
// Each component occupies a whole register or stack word even though only a byte is meant, so
// alpha is still found at stack word 0.
GUEST_FN(f_003d354c) { return f_003d3554(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glColor4ub
GUEST_FN(f_003d34e0) { return f_003d34e8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glColor4x
// The flags are narrowed to their low byte when recorded: 1 stays 1, but 0x100 becomes 0. The
// alpha flag is the stack word.
GUEST_FN(f_003d3e48) { return f_003d3e50(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glColorMask
// The record is filled in the order size, type, stride, pointer, the last from the stack. It holds
// the guest address only, and no vertex data is read at this point.
GUEST_FN(f_003d3ca4) { return f_003d3cac(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glColorPointer
// Eight arguments: target, level and internal format in registers, then width, height, border,
// image size and data address on the stack.
GUEST_FN(f_003d7188) { return f_003d7190(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glCompressedTexImage2D
// The third register is the x offset here, so six words remain for the stack, from the y offset to
// the data address.
GUEST_FN(f_003d647c) {
    return f_003d6484(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glCompressedTexSubImage2D
// x, y, width, height and border are the five stack words after the target, level and internal
// format.
GUEST_FN(f_003d3d30) { return f_003d3d38(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glCopyTexImage2D
GUEST_FN(f_003d3fec) { return f_003d3ff4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glCopyTexSubImage2D
GUEST_FN(f_003d2a60) { return f_003d2a68(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glCullFace
GUEST_FN(f_003dd778) { return f_003dd780(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDeleteBuffers
GUEST_FN(f_003d7328) { return f_003d7330(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDeleteTextures
GUEST_FN(f_003d2ac4) { return f_003d2acc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDepthFunc
// Like the colour mask, the flag is recorded as the low byte of r1, while the full register is
// forwarded.
GUEST_FN(f_003d2b28) { return f_003d2b30(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDepthMask
GUEST_FN(f_003d2b8c) { return f_003d2b94(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDepthRangex
GUEST_FN(f_003d7878) { return f_003d7880(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDisable
// An array name is compared with the shadow's list of arrays, and 0x8078, the texture coordinates,
// is also written to the client-active unit's record. Without a shadow, neither happens and the
// call is only forwarded.
GUEST_FN(f_003d4710) { return f_003d4718(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDisableClientState
GUEST_FN(f_003daa94) { return f_003daa9c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawArrays
// Mode, count and type fill the registers, and the index address or buffer offset is the stack
// word, so sp matters here while glDrawArrays needs only registers.
GUEST_FN(f_003dad34) { return f_003dad3c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawElements
GUEST_FN(f_003d74fc) { return f_003d7504(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glEnable
// Runs through the same helper as glDisableClientState with 1 in place of 0, so both follow the
// same rule about which unit is affected.
GUEST_FN(f_003d4824) { return f_003d482c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glEnableClientState
// GL defines no arguments for this call, so r1 to r3 hold whatever the caller left there. They are
// passed on only to keep the common signature.
GUEST_FN(f_003cd0f0) { return f_003cd0f8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glFinish
GUEST_FN(f_003cd114) { return f_003cd11c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glFlush
GUEST_FN(f_003d2be8) { return f_003d2bf0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glFogx
GUEST_FN(f_003d2c44) { return f_003d2c4c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glFogxv
GUEST_FN(f_003d2ca0) { return f_003d2ca8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glFrontFace
GUEST_FN(f_003d3858) { return f_003d3860(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glFrustumx
GUEST_FN(f_003dd584) { return f_003dd58c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGenBuffers
GUEST_FN(f_003d527c) { return f_003d5284(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGenTextures
GUEST_FN(f_003cd138) { return f_003cd140(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetBooleanv
GUEST_FN(f_003cd15c) { return f_003cd164(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetBufferParameteriv
GUEST_FN(f_003cd180) { return f_003cd188(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetClipPlanex
// The error code is the return value, so the target's result must be returned, not just the call
// made.
GUEST_FN(f_003cd1a4) { return f_003cd1ac(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetError
GUEST_FN(f_003cd1c8) { return f_003cd1d0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetFixedv
GUEST_FN(f_003cd1ec) { return f_003cd1f4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetIntegerv
GUEST_FN(f_003cd210) { return f_003cd218(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetLightxv
GUEST_FN(f_003cd234) { return f_003cd23c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetMaterialxv
GUEST_FN(f_003cd258) { return f_003cd260(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetPointerv
// The string's address is the return value; only the incoming object pointer is adjusted, never
// the result.
GUEST_FN(f_003cd27c) { return f_003cd284(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetString
GUEST_FN(f_003cd2a0) { return f_003cd2a8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetTexEnviv
GUEST_FN(f_003cd2c4) { return f_003cd2cc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetTexEnvxv
GUEST_FN(f_003cd2e8) { return f_003cd2f0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetTexParameteriv
GUEST_FN(f_003cd30c) { return f_003cd314(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetTexParameterxv
GUEST_FN(f_003cd330) { return f_003cd338(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glHint
GUEST_FN(f_003cd3d8) { return f_003cd3e0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glIsBuffer
// The answer is the return value, as it is for glIsBuffer and glIsTexture beside it.
GUEST_FN(f_003cd45c) { return f_003cd464(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glIsEnabled
GUEST_FN(f_003cd480) { return f_003cd488(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glIsTexture
GUEST_FN(f_003d2d04) { return f_003d2d0c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLightModelx
GUEST_FN(f_003d2d60) { return f_003d2d68(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLightModelxv
GUEST_FN(f_003d3174) { return f_003d317c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLightx
GUEST_FN(f_003d30bc) { return f_003d30c4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLightxv
GUEST_FN(f_003d24cc) { return f_003d24d4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLineWidthx
GUEST_FN(f_003da364) { return f_003da36c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLoadIdentity
GUEST_FN(f_003d2528) { return f_003d2530(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLoadMatrixx
GUEST_FN(f_003d263c) { return f_003d2644(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glLogicOp
GUEST_FN(f_003d3004) { return f_003d300c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMaterialx
GUEST_FN(f_003d3060) { return f_003d3068(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMaterialxv
GUEST_FN(f_003d26a0) { return f_003d26a8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMatrixMode
GUEST_FN(f_003d2584) { return f_003d258c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMultMatrixx
GUEST_FN(f_003d3768) { return f_003d3770(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMultiTexCoord4x
GUEST_FN(f_003d3118) { return f_003d3120(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glNormal3x
// Normals always have three components, so GL passes no size. Type, stride and pointer all fit in
// registers, and the record starts with the type, unlike the colour and vertex arrays.
GUEST_FN(f_003d3aa4) { return f_003d3aac(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glNormalPointer
GUEST_FN(f_003d37dc) { return f_003d37e4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glOrthox
GUEST_FN(f_003cd504) { return f_003cd50c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPixelStorei
GUEST_FN(f_003d2760) { return f_003d2768(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPointParameterx
GUEST_FN(f_003d2704) { return f_003d270c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPointParameterxv
GUEST_FN(f_003d25e0) { return f_003d25e8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPointSizex
GUEST_FN(f_003d27bc) { return f_003d27c4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPolygonOffsetx
GUEST_FN(f_003dd274) { return f_003dd27c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPopMatrix
GUEST_FN(f_003da28c) { return f_003da294(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPushMatrix
// x, y and width are in registers. Height, format, type and the destination address are on the
// stack.
GUEST_FN(f_003cd558) { return f_003cd560(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glReadPixels
GUEST_FN(f_003d339c) { return f_003d33a4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glRotatex
// The coverage is read as float bits and the invert flag as the low byte of r2. The x form below
// needs its own operation because its coverage is 16.16 fixed point.
GUEST_FN(f_003d3408) { return f_003d3410(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glSampleCoverage
GUEST_FN(f_003d2818) { return f_003d2820(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glSampleCoveragex
GUEST_FN(f_003d3340) { return f_003d3348(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glScalex
// x, y and width arrive in registers and height on the stack. Besides the four numbers the
// operation sets scissor_box_set, so a box given as all zeros can still be told from one never
// given.
GUEST_FN(f_003d4078) { return f_003d4080(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glScissor
GUEST_FN(f_003d2874) { return f_003d287c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glShadeModel
// The reference is recorded as signed, while the mask keeps all 32 bits. This mask is the one for
// comparing; the mask for writing has its own field, set through glStencilMask.
GUEST_FN(f_003d38d4) { return f_003d38dc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glStencilFunc
GUEST_FN(f_003d28d8) { return f_003d28e0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glStencilMask
GUEST_FN(f_003d3948) { return f_003d3950(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glStencilOp
// The array goes into the record of the client-active unit, so two calls without a
// glClientActiveTexture between them overwrite the same record.
GUEST_FN(f_003d4634) { return f_003d463c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexCoordPointer
GUEST_FN(f_003d31d0) { return f_003d31d8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexEnvi
GUEST_FN(f_003d322c) { return f_003d3234(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexEnviv
GUEST_FN(f_003d3288) { return f_003d3290(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexEnvx
GUEST_FN(f_003d32e4) { return f_003d32ec(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexEnvxv
// The longest argument list here, nine values: target, level and internal format in registers,
// then width, height, border, format, type and pixel address as six stack words.
GUEST_FN(f_003dd0c0) { return f_003dd0c8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexImage2D
GUEST_FN(f_003d4b80) { return f_003d4b88(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexParameteri
GUEST_FN(f_003cd5a4) { return f_003cd5ac(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexParameteriv
GUEST_FN(f_003cd5c4) { return f_003cd5cc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexParameterx
GUEST_FN(f_003cd5e0) { return f_003cd5e8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexParameterxv
// Also nine values, but r3 is the x offset, and the stack begins with the y offset, followed by
// width, height, format, type and pixel address.
GUEST_FN(f_003da170) { return f_003da178(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexSubImage2D
GUEST_FN(f_003d2fa8) { return f_003d2fb0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTranslatex
// Size, type and stride are in registers and the pointer is on the stack, the same layout as
// glColorPointer but with its own record.
GUEST_FN(f_003d3f60) { return f_003d3f68(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glVertexPointer
// As with the scissor box, height is the stack word and a separate flag, viewport_set, marks that
// a viewport has been given.
GUEST_FN(f_003d4110) { return f_003d4118(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glViewport
// A point size is a single value, so no size argument exists, and the type, stride and pointer are
// recorded straight from the registers.
GUEST_FN(f_003d39bc) { return f_003d39c4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glPointSizePointerOES
GUEST_FN(f_003cd600) {
    return f_003cd608(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glBlendEquationSeparateOES
// Four blend factors: the source and destination for colour and the source for alpha are in
// registers, and the destination for alpha is on the stack.
GUEST_FN(f_003cd624) { return f_003cd62c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBlendFuncSeparateOES
GUEST_FN(f_003cd658) { return f_003cd660(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBlendEquationOES
GUEST_FN(f_003cd67c) { return f_003cd684(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawTexsOES
GUEST_FN(f_003cd6b4) { return f_003cd6bc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawTexiOES
GUEST_FN(f_003cd6f0) { return f_003cd6f8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawTexxOES
GUEST_FN(f_003cd72c) { return f_003cd734(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawTexsvOES
GUEST_FN(f_003cd750) { return f_003cd758(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawTexivOES
GUEST_FN(f_003cd774) { return f_003cd77c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawTexxvOES
// x, y and z are in registers, width and height on the stack. The vector form that follows takes
// one address instead and needs no stack words.
GUEST_FN(f_003cd798) { return f_003cd7a0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawTexfOES
GUEST_FN(f_003cd7d4) { return f_003cd7dc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDrawTexfvOES
GUEST_FN(f_003cd7f8) {
    return f_003cd800(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glEGLImageTargetTexture2DOES
GUEST_FN(f_003cd81c) {
    return f_003cd824(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glEGLImageTargetRenderbufferStorageOES
GUEST_FN(f_003cd840) { return f_003cd848(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glIsRenderbufferOES
GUEST_FN(f_003cd864) { return f_003cd86c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBindRenderbufferOES
GUEST_FN(f_003cd888) { return f_003cd890(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDeleteRenderbuffersOES
GUEST_FN(f_003cd8ac) { return f_003cd8b4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGenRenderbuffersOES
GUEST_FN(f_003cd8d0) { return f_003cd8d8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glRenderbufferStorageOES
GUEST_FN(f_003cd904) {
    return f_003cd90c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glGetRenderbufferParameterivOES
GUEST_FN(f_003cd928) { return f_003cd930(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glIsFramebufferOES
GUEST_FN(f_003cd94c) { return f_003cd954(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBindFramebufferOES
GUEST_FN(f_003cd970) { return f_003cd978(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDeleteFramebuffersOES
GUEST_FN(f_003cd994) { return f_003cd99c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGenFramebuffersOES
// The status is the return value and must reach the caller, since the call has no output address.
GUEST_FN(f_003cd9b8) {
    return f_003cd9c0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glCheckFramebufferStatusOES
// This entry comes before glFramebufferTexture2DOES although its number is higher. The entries
// keep the order of the tables, not that of their numbers, and sorting a table by number would
// swap the two operations.
GUEST_FN(f_003cda18) {
    return f_003cda20(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glFramebufferRenderbufferOES
GUEST_FN(f_003cd9dc) {
    return f_003cd9e4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glFramebufferTexture2DOES
// The address for the result is the fourth argument and so lies on the stack, unlike in
// glGetRenderbufferParameterivOES, where it is in r3.
GUEST_FN(f_003cda4c) {
    return f_003cda54(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glGetFramebufferAttachmentParameterivOES
GUEST_FN(f_003cda80) { return f_003cda88(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGenerateMipmapOES
// The mapped address is the return value, so it is handed back without any adjustment for the part
// the call came through.
GUEST_FN(f_003cdaa4) { return f_003cdaac(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMapBufferOES
GUEST_FN(f_003cdac8) { return f_003cdad0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glUnmapBufferOES
GUEST_FN(f_003cdaec) { return f_003cdaf4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetBufferPointervOES
GUEST_FN(f_003cdb10) {
    return f_003cdb18(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glCurrentPaletteMatrixOES
GUEST_FN(f_003cdb34) {
    return f_003cdb3c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glLoadPaletteFromModelViewMatrixOES
GUEST_FN(f_003cdb58) { return f_003cdb60(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMatrixIndexPointerOES
GUEST_FN(f_003cdb8c) { return f_003cdb94(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glWeightPointerOES
// Gives back results both ways: mantissas and exponents through the addresses in r1 and r2, and a
// status bit field as the return value.
GUEST_FN(f_003cdbc0) { return f_003cdbc8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glQueryMatrixxOES
GUEST_FN(f_003cdbe4) { return f_003cdbec(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexGenfOES
GUEST_FN(f_003cdc08) { return f_003cdc10(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexGenfvOES
GUEST_FN(f_003cdc2c) { return f_003cdc34(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexGeniOES
GUEST_FN(f_003cdc50) { return f_003cdc58(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexGenivOES
GUEST_FN(f_003cdc74) { return f_003cdc7c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexGenxOES
GUEST_FN(f_003cdc98) { return f_003cdca0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glTexGenxvOES
GUEST_FN(f_003cdcbc) { return f_003cdcc4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetTexGenfvOES
GUEST_FN(f_003cdce0) { return f_003cdce8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetTexGenivOES
GUEST_FN(f_003cdd04) { return f_003cdd0c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGetTexGenxvOES
GUEST_FN(f_003cdd28) { return f_003cdd30(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glBindVertexArrayOES
GUEST_FN(f_003cdd4c) { return f_003cdd54(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glDeleteVertexArraysOES
GUEST_FN(f_003cdd70) { return f_003cdd78(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glGenVertexArraysOES
GUEST_FN(f_003cdd94) { return f_003cdd9c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glIsVertexArrayOES
// Target, sample count and internal format are in registers, so width and height are both stack
// words, one more than glRenderbufferStorageOES has.
GUEST_FN(f_003cddb8) {
    return f_003cddc0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glRenderbufferStorageMultisampleAPPLE
GUEST_FN(f_003cddf4) {
    return f_003cddfc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp);
}  // glResolveMultisampleFramebufferAPPLE
// Arrays come before elements here and in both tables, against the order of their numbers. The
// primitive count is the stack word.
GUEST_FN(f_003cde54) { return f_003cde5c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMultiDrawArraysEXT
// The list of index addresses and the primitive count are on the stack, after mode, counts and
// type.
GUEST_FN(f_003cde18) { return f_003cde20(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glMultiDrawElementsEXT
GUEST_FN(f_003cde88) { return f_003cde90(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClipPlanefIMG
// The last GL operation. Its entry ends the GlInterface table and its target ends the main table,
// so an operation added after it has to be appended to both.
GUEST_FN(f_003cdeac) { return f_003cdeb4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }  // glClipPlanexIMG

// Main table: device operations, the six GlDeviceControl operations (restore on the display's
// new-context event, nothing on its per-frame event, attach, detach, snapshot, one more that
// does nothing), then the GL operations.
// clang-format off
GUEST_TABLE(vt_GlCachingDevice,
            f_003ddcdc,
            f_003dddb0,
            f_003cf01c,
            f_003ccb5c,
            f_003d91f8,
            f_003ccb5c,
            f_003d6590,
            f_003cf104,
            f_003dea80,
            f_003ccb5c,
            f_003d362c,
            f_003d3dc4,
            f_003d2dc4,
            f_003d41b0,
            f_003d3edc,
            f_003d3704,
            f_003d4590,
            f_003d42fc,
            f_003dabd0,
            f_003ccfac,
            f_003ccfd0,
            f_003ccff4,
            f_003cd018,
            f_003cd03c,
            f_003cd060,
            f_003d3b20,
            f_003d4260,
            f_003d44ec,
            f_003d4448,
            f_003d2e28,
            f_003da56c,
            f_003d3c18,
            f_003d3b90,
            f_003da46c,
            f_003d68d4,
            f_003d3a38,
            f_003da97c,
            f_003d4398,
            f_003d4940,
            f_003d2e8c,
            f_003d3698,
            f_003da86c,
            f_003da76c,
            f_003d4ce4,
            f_003d4f94,
            f_003cd084,
            f_003cd0ac,
            f_003da66c,
            f_003d2ef0,
            f_003d2f54,
            f_003d4ac8,
            f_003d4a14,
            f_003d35c0,
            f_003d5bf4,
            f_003cedd0,
            f_003cd0d4,
            f_003d347c,
            f_003d2478,
            f_003d2944,
            f_003d29a8,
            f_003d2a0c,
            f_003d3554,
            f_003d34e8,
            f_003d3e50,
            f_003d3cac,
            f_003d7190,
            f_003d6484,
            f_003d3d38,
            f_003d3ff4,
            f_003d2a68,
            f_003dd780,
            f_003d7330,
            f_003d2acc,
            f_003d2b30,
            f_003d2b94,
            f_003d7880,
            f_003d4718,
            f_003daa9c,
            f_003dad3c,
            f_003d7504,
            f_003d482c,
            f_003cd0f8,
            f_003cd11c,
            f_003d2bf0,
            f_003d2c4c,
            f_003d2ca8,
            f_003d3860,
            f_003dd58c,
            f_003d5284,
            f_003cd140,
            f_003cd164,
            f_003cd188,
            f_003cd1ac,
            f_003cd1d0,
            f_003cd1f4,
            f_003cd218,
            f_003cd23c,
            f_003cd260,
            f_003cd284,
            f_003cd2a8,
            f_003cd2cc,
            f_003cd2f0,
            f_003cd314,
            f_003cd338,
            f_003cd3e0,
            f_003cd464,
            f_003cd488,
            f_003d2d0c,
            f_003d2d68,
            f_003d317c,
            f_003d30c4,
            f_003d24d4,
            f_003da36c,
            f_003d2530,
            f_003d2644,
            f_003d300c,
            f_003d3068,
            f_003d26a8,
            f_003d258c,
            f_003d3770,
            f_003d3120,
            f_003d3aac,
            f_003d37e4,
            f_003cd50c,
            f_003d2768,
            f_003d270c,
            f_003d25e8,
            f_003d27c4,
            f_003dd27c,
            f_003da294,
            f_003cd560,
            f_003d33a4,
            f_003d3410,
            f_003d2820,
            f_003d3348,
            f_003d4080,
            f_003d287c,
            f_003d38dc,
            f_003d28e0,
            f_003d3950,
            f_003d463c,
            f_003d31d8,
            f_003d3234,
            f_003d3290,
            f_003d32ec,
            f_003dd0c8,
            f_003d4b88,
            f_003cd5ac,
            f_003cd5cc,
            f_003cd5e8,
            f_003da178,
            f_003d2fb0,
            f_003d3f68,
            f_003d4118,
            f_003d39c4,
            f_003cd608,
            f_003cd62c,
            f_003cd660,
            f_003cd684,
            f_003cd6bc,
            f_003cd6f8,
            f_003cd734,
            f_003cd758,
            f_003cd77c,
            f_003cd7a0,
            f_003cd7dc,
            f_003cd800,
            f_003cd824,
            f_003cd848,
            f_003cd86c,
            f_003cd890,
            f_003cd8b4,
            f_003cd8d8,
            f_003cd90c,
            f_003cd930,
            f_003cd954,
            f_003cd978,
            f_003cd99c,
            f_003cd9c0,
            f_003cda20,
            f_003cd9e4,
            f_003cda54,
            f_003cda88,
            f_003cdaac,
            f_003cdad0,
            f_003cdaf4,
            f_003cdb18,
            f_003cdb3c,
            f_003cdb60,
            f_003cdb94,
            f_003cdbc8,
            f_003cdbec,
            f_003cdc10,
            f_003cdc34,
            f_003cdc58,
            f_003cdc7c,
            f_003cdca0,
            f_003cdcc4,
            f_003cdce8,
            f_003cdd0c,
            f_003cdd30,
            f_003cdd54,
            f_003cdd78,
            f_003cdd9c,
            f_003cddc0,
            f_003cddfc,
            f_003cde5c,
            f_003cde20,
            f_003cde90,
            f_003cdeb4);
// Table for calls through the second part. Counting from zero, its operations from 2 on match the
// main table two places further: restore is 2 here and 4 there, snapshot 6 and 8. Where the main
// table has an operation on the device, this one has its adjusting entry. f_003ccb5c appears
// directly, without an entry, because it does nothing and so needs no device pointer.
GUEST_TABLE(vt_GlCachingDeviceControl,
            f_003ddcd4,
            f_003ddda8,
            f_003d91f0,
            f_003ccb5c,
            f_003d6588,
            f_003cf0fc,
            f_003dea78,
            f_003ccb5c);
// Table for calls through the GlInterface part: the two destructors, then the GL operations.
// Counting from zero, GL operations sit eight places earlier than in the main table: glAlphaFunc
// is 2 here and 10 there, glClearColor 3 and 11. Callers pick an operation by place alone, so a
// missing or swapped line would send later calls to the wrong operation. A target from the main
// table must not stand here, since it would take the GlInterface pointer for the device.
GUEST_TABLE(vt_GlCachingDeviceGl,
            f_003ddccc,
            f_003ddda0,
            f_003d3624,
            f_003d3dbc,
            f_003d2dbc,
            f_003d41a8,
            f_003d3ed4,
            f_003d36fc,
            f_003d4588,
            f_003d42f4,
            f_003dabc8,
            f_003ccfa4,
            f_003ccfc8,
            f_003ccfec,
            f_003cd010,
            f_003cd034,
            f_003cd058,
            f_003d3b18,
            f_003d4258,
            f_003d44e4,
            f_003d4440,
            f_003d2e20,
            f_003da564,
            f_003d3c10,
            f_003d3b88,
            f_003da464,
            f_003d68cc,
            f_003d3a30,
            f_003da974,
            f_003d4390,
            f_003d4938,
            f_003d2e84,
            f_003d3690,
            f_003da864,
            f_003da764,
            f_003d4cdc,
            f_003d4f8c,
            f_003cd07c,
            f_003cd0a4,
            f_003da664,
            f_003d2ee8,
            f_003d2f4c,
            f_003d4ac0,
            f_003d4a0c,
            f_003d35b8,
            f_003d5bec,
            f_003cedc8,
            f_003cd0cc,
            f_003d3474,
            f_003d2470,
            f_003d293c,
            f_003d29a0,
            f_003d2a04,
            f_003d354c,
            f_003d34e0,
            f_003d3e48,
            f_003d3ca4,
            f_003d7188,
            f_003d647c,
            f_003d3d30,
            f_003d3fec,
            f_003d2a60,
            f_003dd778,
            f_003d7328,
            f_003d2ac4,
            f_003d2b28,
            f_003d2b8c,
            f_003d7878,
            f_003d4710,
            f_003daa94,
            f_003dad34,
            f_003d74fc,
            f_003d4824,
            f_003cd0f0,
            f_003cd114,
            f_003d2be8,
            f_003d2c44,
            f_003d2ca0,
            f_003d3858,
            f_003dd584,
            f_003d527c,
            f_003cd138,
            f_003cd15c,
            f_003cd180,
            f_003cd1a4,
            f_003cd1c8,
            f_003cd1ec,
            f_003cd210,
            f_003cd234,
            f_003cd258,
            f_003cd27c,
            f_003cd2a0,
            f_003cd2c4,
            f_003cd2e8,
            f_003cd30c,
            f_003cd330,
            f_003cd3d8,
            f_003cd45c,
            f_003cd480,
            f_003d2d04,
            f_003d2d60,
            f_003d3174,
            f_003d30bc,
            f_003d24cc,
            f_003da364,
            f_003d2528,
            f_003d263c,
            f_003d3004,
            f_003d3060,
            f_003d26a0,
            f_003d2584,
            f_003d3768,
            f_003d3118,
            f_003d3aa4,
            f_003d37dc,
            f_003cd504,
            f_003d2760,
            f_003d2704,
            f_003d25e0,
            f_003d27bc,
            f_003dd274,
            f_003da28c,
            f_003cd558,
            f_003d339c,
            f_003d3408,
            f_003d2818,
            f_003d3340,
            f_003d4078,
            f_003d2874,
            f_003d38d4,
            f_003d28d8,
            f_003d3948,
            f_003d4634,
            f_003d31d0,
            f_003d322c,
            f_003d3288,
            f_003d32e4,
            f_003dd0c0,
            f_003d4b80,
            f_003cd5a4,
            f_003cd5c4,
            f_003cd5e0,
            f_003da170,
            f_003d2fa8,
            f_003d3f60,
            f_003d4110,
            f_003d39bc,
            f_003cd600,
            f_003cd624,
            f_003cd658,
            f_003cd67c,
            f_003cd6b4,
            f_003cd6f0,
            f_003cd72c,
            f_003cd750,
            f_003cd774,
            f_003cd798,
            f_003cd7d4,
            f_003cd7f8,
            f_003cd81c,
            f_003cd840,
            f_003cd864,
            f_003cd888,
            f_003cd8ac,
            f_003cd8d0,
            f_003cd904,
            f_003cd928,
            f_003cd94c,
            f_003cd970,
            f_003cd994,
            f_003cd9b8,
            f_003cda18,
            f_003cd9dc,
            f_003cda4c,
            f_003cda80,
            f_003cdaa4,
            f_003cdac8,
            f_003cdaec,
            f_003cdb10,
            f_003cdb34,
            f_003cdb58,
            f_003cdb8c,
            f_003cdbc0,
            f_003cdbe4,
            f_003cdc08,
            f_003cdc2c,
            f_003cdc50,
            f_003cdc74,
            f_003cdc98,
            f_003cdcbc,
            f_003cdce0,
            f_003cdd04,
            f_003cdd28,
            f_003cdd4c,
            f_003cdd70,
            f_003cdd94,
            f_003cddb8,
            f_003cddf4,
            f_003cde54,
            f_003cde18,
            f_003cde88,
            f_003cdeac);
// clang-format on
