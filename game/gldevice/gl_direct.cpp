// The backend's direct GL entry points: every core operation calls the GL ES entry point of the
// same name with the caller's arguments and returns its result. Each has a main entry (called with
// the object's own address) and one in the GlInterface part's table; with four or more GL
// arguments the latter moves the object back by two words and continues in the main entry. Ten
// operations have a second pair that the state tracker declares again without recording.
#include "game/gldevice/gl_device.h"

// glAlphaFunc
GUEST_FN(f_003d0d5c) { return gl_direct<imp_glAlphaFunc, 2>(r1, r2, r3, sp); }
// A GlInterface call arrives with r0 eight bytes past the object's own address, yet nothing is
// adjusted here: gl_direct is not given r0, so both entries make the same GL call. The reference
// value travels as raw float bits; for 0.5, r2 holds 0x3F000000 and goes on unconverted.
GUEST_FN(f_003d0d64) { return gl_direct<imp_glAlphaFunc, 2>(r1, r2, r3, sp); }
// glClearColor
GUEST_FN(f_003d0470) { return gl_direct<imp_glClearColor, 4>(r1, r2, r3, sp); }
// For an object at 0x1000 the GlInterface caller passes 0x1008, and subtracting GL_IFACE_OFFSET
// gives back 0x1000. sp must go on unchanged, because f_003d0470 reads alpha from stack word 0;
// with a moved sp it would pick up the wrong word.
GUEST_FN(f_003d0468) { return f_003d0470(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glClearDepthf
GUEST_FN(f_003d0418) { return gl_direct<imp_glClearDepthf, 1>(r1, r2, r3, sp); }
// The count 1 only selects the register branch of gl_direct and does not trim the call: r2 and r3
// are forwarded with whatever the caller left in them, and a one-argument GL function ignores
// them.
GUEST_FN(f_003d0420) { return gl_direct<imp_glClearDepthf, 1>(r1, r2, r3, sp); }
// glClipPlanef
GUEST_FN(f_003d03e8) { return gl_direct<imp_glClipPlanef, 2>(r1, r2, r3, sp); }
// r2 is the address of the four plane coefficients, not a coefficient. It is passed on as it
// stands, and the memory is not touched here, so it has to be readable when GL runs.
GUEST_FN(f_003d03f0) { return gl_direct<imp_glClipPlanef, 2>(r1, r2, r3, sp); }
// glColor4f
GUEST_FN(f_003d0378) { return gl_direct<imp_glColor4f, 4>(r1, r2, r3, sp); }
// The main entry does not read r0 either, so the subtraction has no effect on the GL call. It
// keeps the rule that a main entry is called with the object's own address.
GUEST_FN(f_003d0370) { return f_003d0378(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glDepthRangef
GUEST_FN(f_003d031c) { return gl_direct<imp_glDepthRangef, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d0324) { return gl_direct<imp_glDepthRangef, 2>(r1, r2, r3, sp); }
// glFogf
GUEST_FN(f_003d02e0) { return gl_direct<imp_glFogf, 2>(r1, r2, r3, sp); }
// Here r2 is the parameter itself, as float bits. The vector form below takes an address in the
// same register.
GUEST_FN(f_003d02e8) { return gl_direct<imp_glFogf, 2>(r1, r2, r3, sp); }
// glFogfv
GUEST_FN(f_003d029c) { return gl_direct<imp_glFogfv, 2>(r1, r2, r3, sp); }
// The imports share one function type, so naming glFogf here instead would still compile, and GL
// would then read the address in r2 as a float. The import named must match the operation exactly.
GUEST_FN(f_003d02a4) { return gl_direct<imp_glFogfv, 2>(r1, r2, r3, sp); }
// glFrustumf
GUEST_FN(f_003d0220) { return gl_direct<imp_glFrustumf, 6>(r1, r2, r3, sp); }
// Six arguments, traced: left, right and bottom come in r1 to r3, top is stack word 0, near and
// far are words 1 and 2. gl_direct moves top into the fourth register and passes sp + 4, where GL
// finds near and far as its own words 0 and 1.
GUEST_FN(f_003d0218) { return f_003d0220(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glGetClipPlanef
GUEST_FN(f_003d1c08) { return gl_direct<imp_glGetClipPlanef, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1c10) { return gl_direct<imp_glGetClipPlanef, 2>(r1, r2, r3, sp); }
// glGetFloatv
GUEST_FN(f_003cf4ec) { return gl_direct<imp_glGetFloatv, 2>(r1, r2, r3, sp); }
// The answer is written through the address in r2, which must have room for as many floats as the
// queried name yields. The returned register value carries no result, since the GL function is
// void.
GUEST_FN(f_003cf4f4) { return gl_direct<imp_glGetFloatv, 2>(r1, r2, r3, sp); }
// glGetLightfv
GUEST_FN(f_003d1bf0) { return gl_direct<imp_glGetLightfv, 3>(r1, r2, r3, sp); }
// Three is the largest count that takes the register branch. Light, name and output address fill
// r1 to r3, the fourth register is passed as 0 and the stack is not read.
GUEST_FN(f_003d1bf8) { return gl_direct<imp_glGetLightfv, 3>(r1, r2, r3, sp); }
// glGetMaterialfv
GUEST_FN(f_003d1bd8) { return gl_direct<imp_glGetMaterialfv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1be0) { return gl_direct<imp_glGetMaterialfv, 3>(r1, r2, r3, sp); }
// glGetTexEnvfv
GUEST_FN(f_003d1bc0) { return gl_direct<imp_glGetTexEnvfv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1bc8) { return gl_direct<imp_glGetTexEnvfv, 3>(r1, r2, r3, sp); }
// glGetTexParameterfv
GUEST_FN(f_003d1ba8) { return gl_direct<imp_glGetTexParameterfv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1bb0) { return gl_direct<imp_glGetTexParameterfv, 3>(r1, r2, r3, sp); }
// glLightModelf
GUEST_FN(f_003d013c) { return gl_direct<imp_glLightModelf, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d0144) { return gl_direct<imp_glLightModelf, 2>(r1, r2, r3, sp); }
// glLightModelfv
GUEST_FN(f_003d00f8) { return gl_direct<imp_glLightModelfv, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d0100) { return gl_direct<imp_glLightModelfv, 2>(r1, r2, r3, sp); }
// glLightf
GUEST_FN(f_003d0088) { return gl_direct<imp_glLightf, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0090) { return gl_direct<imp_glLightf, 3>(r1, r2, r3, sp); }
// glLightfv
GUEST_FN(f_003d0038) { return gl_direct<imp_glLightfv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0040) { return gl_direct<imp_glLightfv, 3>(r1, r2, r3, sp); }
// glLineWidth
GUEST_FN(f_003cffc8) { return gl_direct<imp_glLineWidth, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cffd0) { return gl_direct<imp_glLineWidth, 1>(r1, r2, r3, sp); }
// glLoadMatrixf
GUEST_FN(f_003cff90) { return gl_direct<imp_glLoadMatrixf, 1>(r1, r2, r3, sp); }
// The sixteen matrix elements stay in memory and only their address is an argument, so the count
// is 1 and not 16.
GUEST_FN(f_003cff98) { return gl_direct<imp_glLoadMatrixf, 1>(r1, r2, r3, sp); }
// glMaterialf
GUEST_FN(f_003cff14) { return gl_direct<imp_glMaterialf, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003cff1c) { return gl_direct<imp_glMaterialf, 3>(r1, r2, r3, sp); }
// glMaterialfv
GUEST_FN(f_003cfe7c) { return gl_direct<imp_glMaterialfv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003cfe84) { return gl_direct<imp_glMaterialfv, 3>(r1, r2, r3, sp); }
// glMultMatrixf
GUEST_FN(f_003cf6b0) { return gl_direct<imp_glMultMatrixf, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cf6b8) { return gl_direct<imp_glMultMatrixf, 1>(r1, r2, r3, sp); }
// glMultiTexCoord4f
GUEST_FN(f_003d1b8c) { return gl_direct<imp_glMultiTexCoord4f, 5>(r1, r2, r3, sp); }
// With five arguments, target, s and t are in registers, r is stack word 0 and q is word 1. After
// the shift q is the first stack word GL sees.
GUEST_FN(f_003d1b84) { return f_003d1b8c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glNormal3f
GUEST_FN(f_003d1b6c) { return gl_direct<imp_glNormal3f, 3>(r1, r2, r3, sp); }
// Three components fit the registers exactly, so this entry needs neither the stack nor a jump to
// the main entry.
GUEST_FN(f_003d1b74) { return gl_direct<imp_glNormal3f, 3>(r1, r2, r3, sp); }
// glOrthof
GUEST_FN(f_003cf738) { return gl_direct<imp_glOrthof, 6>(r1, r2, r3, sp); }
// The argument layout is the same as for glFrustumf: top is taken from stack word 0, then near and
// far are left on the stack for GL.
GUEST_FN(f_003cf730) { return f_003cf738(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glPointParameterf
GUEST_FN(f_003cfd9c) { return gl_direct<imp_glPointParameterf, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003cfda4) { return gl_direct<imp_glPointParameterf, 2>(r1, r2, r3, sp); }
// glPointParameterfv
GUEST_FN(f_003cfd40) { return gl_direct<imp_glPointParameterfv, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003cfd48) { return gl_direct<imp_glPointParameterfv, 2>(r1, r2, r3, sp); }
// glPointSize
GUEST_FN(f_003cfc94) { return gl_direct<imp_glPointSize, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cfc9c) { return gl_direct<imp_glPointSize, 1>(r1, r2, r3, sp); }
// glPolygonOffset
GUEST_FN(f_003cfc58) { return gl_direct<imp_glPolygonOffset, 2>(r1, r2, r3, sp); }
// Negative values pass intact although the registers are unsigned, because only the bit pattern is
// moved: an offset of -1.0 is 0xBF800000 on both sides of the call.
GUEST_FN(f_003cfc60) { return gl_direct<imp_glPolygonOffset, 2>(r1, r2, r3, sp); }
// glRotatef
GUEST_FN(f_003cf65c) { return gl_direct<imp_glRotatef, 4>(r1, r2, r3, sp); }
// The angle and the first two axis components arrive in registers; the z component is the word
// that f_003cf65c fetches from the stack.
GUEST_FN(f_003cf654) { return f_003cf65c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glScalef
GUEST_FN(f_003cf5f0) { return gl_direct<imp_glScalef, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003cf5f8) { return gl_direct<imp_glScalef, 3>(r1, r2, r3, sp); }
// glTexEnvf
GUEST_FN(f_003d12e0) { return gl_direct<imp_glTexEnvf, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d12e8) { return gl_direct<imp_glTexEnvf, 3>(r1, r2, r3, sp); }
// This starts the operation's second pair, main entry first and then the GlInterface one. The four
// bodies are identical, so a change to how glTexEnvf is called belongs in all four.
GUEST_FN(f_003d1584) { return gl_direct<imp_glTexEnvf, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d158c) { return gl_direct<imp_glTexEnvf, 3>(r1, r2, r3, sp); }
// glTexEnvfv
GUEST_FN(f_003d12b0) { return gl_direct<imp_glTexEnvfv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d12b8) { return gl_direct<imp_glTexEnvfv, 3>(r1, r2, r3, sp); }
// The second pair again repeats the first. r3 is the address of the values here, while glTexEnvf
// has the value itself in r3.
GUEST_FN(f_003d12c8) { return gl_direct<imp_glTexEnvfv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d12d0) { return gl_direct<imp_glTexEnvfv, 3>(r1, r2, r3, sp); }
// glTexParameterf
GUEST_FN(f_003d1280) { return gl_direct<imp_glTexParameterf, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1288) { return gl_direct<imp_glTexParameterf, 3>(r1, r2, r3, sp); }
// Both pairs make the GL call themselves rather than sharing one entry, so an edit to the first
// pair does not reach this one.
GUEST_FN(f_003d1298) { return gl_direct<imp_glTexParameterf, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d12a0) { return gl_direct<imp_glTexParameterf, 3>(r1, r2, r3, sp); }
// glTexParameterfv
GUEST_FN(f_003d1250) { return gl_direct<imp_glTexParameterfv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1258) { return gl_direct<imp_glTexParameterfv, 3>(r1, r2, r3, sp); }
// As in the first pair, r3 is an address that is handed on without being read.
GUEST_FN(f_003d1268) { return gl_direct<imp_glTexParameterfv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1270) { return gl_direct<imp_glTexParameterfv, 3>(r1, r2, r3, sp); }
// glTranslatef
GUEST_FN(f_003cf590) { return gl_direct<imp_glTranslatef, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003cf598) { return gl_direct<imp_glTranslatef, 3>(r1, r2, r3, sp); }
// glActiveTexture
GUEST_FN(f_003d01b8) { return gl_direct<imp_glActiveTexture, 1>(r1, r2, r3, sp); }
// The argument is the GL enum and not a bare unit index: unit 1 is GL_TEXTURE0 + 1, or 0x84C1. No
// base is added here, so a caller passing 1 would get a GL error.
GUEST_FN(f_003d01c0) { return gl_direct<imp_glActiveTexture, 1>(r1, r2, r3, sp); }
// glAlphaFuncx
GUEST_FN(f_003d1b58) { return gl_direct<imp_glAlphaFuncx, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1b60) { return gl_direct<imp_glAlphaFuncx, 2>(r1, r2, r3, sp); }
// glBindBuffer
GUEST_FN(f_003d1228) { return gl_direct<imp_glBindBuffer, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1230) { return gl_direct<imp_glBindBuffer, 2>(r1, r2, r3, sp); }
// Target and buffer name go to GL with nothing stored in the object, in this second pair just as
// in the first. Code that needs to know the bound buffer cannot learn it from these entries.
GUEST_FN(f_003d123c) { return gl_direct<imp_glBindBuffer, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1244) { return gl_direct<imp_glBindBuffer, 2>(r1, r2, r3, sp); }
// glBindTexture
GUEST_FN(f_003d1214) { return gl_direct<imp_glBindTexture, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d121c) { return gl_direct<imp_glBindTexture, 2>(r1, r2, r3, sp); }
// glBlendFunc
GUEST_FN(f_003cfc04) { return gl_direct<imp_glBlendFunc, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003cfc0c) { return gl_direct<imp_glBlendFunc, 2>(r1, r2, r3, sp); }
// glBufferData
GUEST_FN(f_003d1034) { return gl_direct<imp_glBufferData, 4>(r1, r2, r3, sp); }
// The first three arguments are target, size and data address; usage is the fourth and comes from
// stack word 0 in f_003d1034.
GUEST_FN(f_003d102c) { return f_003d1034(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The second main entry calls GL directly and does not pass through f_003d1034.
GUEST_FN(f_003d1050) { return gl_direct<imp_glBufferData, 4>(r1, r2, r3, sp); }
// This continues in f_003d1050, the main entry of its own pair. Keeping each GlInterface entry
// tied to its own main entry means that a change to one pair leaves the other as it was.
GUEST_FN(f_003d1048) { return f_003d1050(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glBufferSubData
GUEST_FN(f_003d0ffc) { return gl_direct<imp_glBufferSubData, 4>(r1, r2, r3, sp); }
// Here the data address is the fourth argument, after target, offset and size, so it is the
// pointer that comes from the stack. In glBufferData the pointer is third and stays in a register.
GUEST_FN(f_003d0ff4) { return f_003d0ffc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003d1018) { return gl_direct<imp_glBufferSubData, 4>(r1, r2, r3, sp); }
// The object moves back by two words of four bytes, which is GL_IFACE_OFFSET, and the second
// pair's own main entry takes over.
GUEST_FN(f_003d1010) { return f_003d1018(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glClear
GUEST_FN(f_003d017c) { return gl_direct<imp_glClear, 1>(r1, r2, r3, sp); }
// The mask is one word of combined bits and is not split up: colour and depth together, 0x4000 |
// 0x100, go to GL as 0x4100.
GUEST_FN(f_003d0184) { return gl_direct<imp_glClear, 1>(r1, r2, r3, sp); }
// glClearColorx
GUEST_FN(f_003d1b44) { return gl_direct<imp_glClearColorx, 4>(r1, r2, r3, sp); }
// The components are 16.16 fixed-point numbers, so full intensity is 0x10000 and not the float
// pattern 0x3F800000. Position and count match glClearColor; only the meaning of the words
// differs.
GUEST_FN(f_003d1b3c) { return f_003d1b44(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glClearDepthx
GUEST_FN(f_003d1b2c) { return gl_direct<imp_glClearDepthx, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003d1b34) { return gl_direct<imp_glClearDepthx, 1>(r1, r2, r3, sp); }
// glClearStencil
GUEST_FN(f_003d1b1c) { return gl_direct<imp_glClearStencil, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003d1b24) { return gl_direct<imp_glClearStencil, 1>(r1, r2, r3, sp); }
// glClientActiveTexture
GUEST_FN(f_003d1b0c) { return gl_direct<imp_glClientActiveTexture, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003d1b14) { return gl_direct<imp_glClientActiveTexture, 1>(r1, r2, r3, sp); }
// glClipPlanex
GUEST_FN(f_003d1af8) { return gl_direct<imp_glClipPlanex, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1b00) { return gl_direct<imp_glClipPlanex, 2>(r1, r2, r3, sp); }
// glColor4ub
GUEST_FN(f_003d1ae4) { return gl_direct<imp_glColor4ub, 4>(r1, r2, r3, sp); }
// Each colour byte occupies a whole word, so four bytes still count as four arguments and alpha is
// read from stack word 0. Packing them into one register would break the call.
GUEST_FN(f_003d1adc) { return f_003d1ae4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glColor4x
GUEST_FN(f_003d1ac8) { return gl_direct<imp_glColor4x, 4>(r1, r2, r3, sp); }
GUEST_FN(f_003d1ac0) { return f_003d1ac8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glColorMask
GUEST_FN(f_003d1aac) { return gl_direct<imp_glColorMask, 4>(r1, r2, r3, sp); }
// The four flags are passed as full words and are neither narrowed nor normalised to 0 or 1 here.
GUEST_FN(f_003d1aa4) { return f_003d1aac(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glColorPointer
GUEST_FN(f_003d1a90) { return gl_direct<imp_glColorPointer, 4>(r1, r2, r3, sp); }
// Size, type and stride take the registers, leaving the array address as the stack word. With no
// array buffer bound GL keeps that address and reads the array at draw time, so the memory must
// outlive this call.
GUEST_FN(f_003d1a88) { return f_003d1a90(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glCompressedTexImage2D
GUEST_FN(f_003d0fc0) { return gl_direct<imp_glCompressedTexImage2D, 8>(r1, r2, r3, sp); }
// Eight arguments split as three, one and four: target, level and internal format in registers,
// width from stack word 0, then height, border, image size and data address in words 1 to 4, which
// GL sees as words 0 to 3.
GUEST_FN(f_003d0fb8) { return f_003d0fc0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glCompressedTexSubImage2D
GUEST_FN(f_003d0f7c) { return gl_direct<imp_glCompressedTexSubImage2D, 9>(r1, r2, r3, sp); }
// One argument more than the full upload: yoffset is the word moved into a register, and width,
// height, format, image size and data address remain as the five words from sp + 4.
GUEST_FN(f_003d0f74) { return f_003d0f7c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glCopyTexImage2D
GUEST_FN(f_003d1a54) { return gl_direct<imp_glCopyTexImage2D, 8>(r1, r2, r3, sp); }
// x is the argument taken from the stack; y, width, height and border follow it in place.
GUEST_FN(f_003d1a4c) { return f_003d1a54(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glCopyTexSubImage2D
GUEST_FN(f_003d1a18) { return gl_direct<imp_glCopyTexSubImage2D, 8>(r1, r2, r3, sp); }
// Also eight arguments, but yoffset is the one moved to the fourth register, because the third
// holds xoffset where glCopyTexImage2D has the internal format.
GUEST_FN(f_003d1a10) { return f_003d1a18(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glCullFace
GUEST_FN(f_003cfbb8) { return gl_direct<imp_glCullFace, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cfbc0) { return gl_direct<imp_glCullFace, 1>(r1, r2, r3, sp); }
// glDeleteBuffers
GUEST_FN(f_003d0f4c) { return gl_direct<imp_glDeleteBuffers, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d0f54) { return gl_direct<imp_glDeleteBuffers, 2>(r1, r2, r3, sp); }
// r1 is the number of names and r2 the address of the name array. Neither is checked here, so a
// count larger than the array makes GL read past its end.
GUEST_FN(f_003d0f60) { return gl_direct<imp_glDeleteBuffers, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d0f68) { return gl_direct<imp_glDeleteBuffers, 2>(r1, r2, r3, sp); }
// glDeleteTextures
GUEST_FN(f_003d0f38) { return gl_direct<imp_glDeleteTextures, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d0f40) { return gl_direct<imp_glDeleteTextures, 2>(r1, r2, r3, sp); }
// glDepthFunc
GUEST_FN(f_003cfb7c) { return gl_direct<imp_glDepthFunc, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cfb84) { return gl_direct<imp_glDepthFunc, 1>(r1, r2, r3, sp); }
// glDepthMask
GUEST_FN(f_003cfb40) { return gl_direct<imp_glDepthMask, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cfb48) { return gl_direct<imp_glDepthMask, 1>(r1, r2, r3, sp); }
// glDepthRangex
GUEST_FN(f_003d19fc) { return gl_direct<imp_glDepthRangex, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1a04) { return gl_direct<imp_glDepthRangex, 2>(r1, r2, r3, sp); }
// glDisable
GUEST_FN(f_003cf424) { return gl_direct<imp_glDisable, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cf42c) { return gl_direct<imp_glDisable, 1>(r1, r2, r3, sp); }
// glDisableClientState
GUEST_FN(f_003cf3a4) { return gl_direct<imp_glDisableClientState, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cf3ac) { return gl_direct<imp_glDisableClientState, 1>(r1, r2, r3, sp); }
// glDrawArrays
GUEST_FN(f_003d19e4) { return gl_direct<imp_glDrawArrays, 3>(r1, r2, r3, sp); }
// Mode, first and count fit the registers, so a draw without indices avoids the stack.
GUEST_FN(f_003d19ec) { return gl_direct<imp_glDrawArrays, 3>(r1, r2, r3, sp); }
// glDrawElements
GUEST_FN(f_003d19d0) { return gl_direct<imp_glDrawElements, 4>(r1, r2, r3, sp); }
// The fourth argument is the index address, fetched from stack word 0. While an element array
// buffer is bound GL takes it as a byte offset, so 0 is a valid value and must not be filtered
// out.
GUEST_FN(f_003d19c8) { return f_003d19d0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glEnable
GUEST_FN(f_003cf494) { return gl_direct<imp_glEnable, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cf49c) { return gl_direct<imp_glEnable, 1>(r1, r2, r3, sp); }
// glEnableClientState
GUEST_FN(f_003cf3b4) { return gl_direct<imp_glEnableClientState, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cf3bc) { return gl_direct<imp_glEnableClientState, 1>(r1, r2, r3, sp); }
// glFinish
GUEST_FN(f_003d19bc) { return gl_direct<imp_glFinish, 0>(r1, r2, r3, sp); }
// A count of 0 still takes the register branch, and r1 to r3 are passed along unused.
GUEST_FN(f_003d19c4) { return gl_direct<imp_glFinish, 0>(r1, r2, r3, sp); }
// glFlush
GUEST_FN(f_003d19b0) { return gl_direct<imp_glFlush, 0>(r1, r2, r3, sp); }
GUEST_FN(f_003d19b8) { return gl_direct<imp_glFlush, 0>(r1, r2, r3, sp); }
// glFogx
GUEST_FN(f_003d199c) { return gl_direct<imp_glFogx, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d19a4) { return gl_direct<imp_glFogx, 2>(r1, r2, r3, sp); }
// glFogxv
GUEST_FN(f_003d1988) { return gl_direct<imp_glFogxv, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1990) { return gl_direct<imp_glFogxv, 2>(r1, r2, r3, sp); }
// glFrontFace
GUEST_FN(f_003cfb04) { return gl_direct<imp_glFrontFace, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cfb0c) { return gl_direct<imp_glFrontFace, 1>(r1, r2, r3, sp); }
// glFrustumx
GUEST_FN(f_003d1964) { return gl_direct<imp_glFrustumx, 6>(r1, r2, r3, sp); }
// Six 16.16 values follow the same path as the float version: top from stack word 0, near and far
// from the words after it.
GUEST_FN(f_003d195c) { return f_003d1964(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glGenBuffers
GUEST_FN(f_003d0f10) { return gl_direct<imp_glGenBuffers, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d0f18) { return gl_direct<imp_glGenBuffers, 2>(r1, r2, r3, sp); }
// GL writes r1 names to the address in r2, so the caller must provide r1 words of room. The names
// are not recorded in the object.
GUEST_FN(f_003d0f24) { return gl_direct<imp_glGenBuffers, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d0f2c) { return gl_direct<imp_glGenBuffers, 2>(r1, r2, r3, sp); }
// glGenTextures
GUEST_FN(f_003d0efc) { return gl_direct<imp_glGenTextures, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d0f04) { return gl_direct<imp_glGenTextures, 2>(r1, r2, r3, sp); }
// glGetBooleanv
GUEST_FN(f_003d1948) { return gl_direct<imp_glGetBooleanv, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1950) { return gl_direct<imp_glGetBooleanv, 2>(r1, r2, r3, sp); }
// glGetBufferParameteriv
GUEST_FN(f_003d1930) { return gl_direct<imp_glGetBufferParameteriv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1938) { return gl_direct<imp_glGetBufferParameteriv, 3>(r1, r2, r3, sp); }
// glGetClipPlanex
GUEST_FN(f_003d191c) { return gl_direct<imp_glGetClipPlanex, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1924) { return gl_direct<imp_glGetClipPlanex, 2>(r1, r2, r3, sp); }
// glGetError
GUEST_FN(f_003d1910) { return gl_direct<imp_glGetError, 0>(r1, r2, r3, sp); }
// The return value is the whole point of this call. Reading the error also clears it in GL, so an
// extra call added here for logging would take the error away from the caller.
GUEST_FN(f_003d1918) { return gl_direct<imp_glGetError, 0>(r1, r2, r3, sp); }
// glGetFixedv
GUEST_FN(f_003d18fc) { return gl_direct<imp_glGetFixedv, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1904) { return gl_direct<imp_glGetFixedv, 2>(r1, r2, r3, sp); }
// glGetIntegerv
GUEST_FN(f_003cf168) { return gl_direct<imp_glGetIntegerv, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003cf170) { return gl_direct<imp_glGetIntegerv, 2>(r1, r2, r3, sp); }
// glGetLightxv
GUEST_FN(f_003d18e4) { return gl_direct<imp_glGetLightxv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d18ec) { return gl_direct<imp_glGetLightxv, 3>(r1, r2, r3, sp); }
// glGetMaterialxv
GUEST_FN(f_003d18cc) { return gl_direct<imp_glGetMaterialxv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d18d4) { return gl_direct<imp_glGetMaterialxv, 3>(r1, r2, r3, sp); }
// glGetPointerv
GUEST_FN(f_003d18b8) { return gl_direct<imp_glGetPointerv, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d18c0) { return gl_direct<imp_glGetPointerv, 2>(r1, r2, r3, sp); }
// glGetString
GUEST_FN(f_003d18a8) { return gl_direct<imp_glGetString, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003d18b0) { return gl_direct<imp_glGetString, 1>(r1, r2, r3, sp); }
// glGetTexEnviv
GUEST_FN(f_003d1890) { return gl_direct<imp_glGetTexEnviv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1898) { return gl_direct<imp_glGetTexEnviv, 3>(r1, r2, r3, sp); }
// glGetTexEnvxv
GUEST_FN(f_003d1878) { return gl_direct<imp_glGetTexEnvxv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1880) { return gl_direct<imp_glGetTexEnvxv, 3>(r1, r2, r3, sp); }
// glGetTexParameteriv
GUEST_FN(f_003d1860) { return gl_direct<imp_glGetTexParameteriv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1868) { return gl_direct<imp_glGetTexParameteriv, 3>(r1, r2, r3, sp); }
// glGetTexParameterxv
GUEST_FN(f_003d1848) { return gl_direct<imp_glGetTexParameterxv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1850) { return gl_direct<imp_glGetTexParameterxv, 3>(r1, r2, r3, sp); }
// glHint
GUEST_FN(f_003cfac4) { return gl_direct<imp_glHint, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003cfacc) { return gl_direct<imp_glHint, 2>(r1, r2, r3, sp); }
// glIsBuffer
GUEST_FN(f_003d1838) { return gl_direct<imp_glIsBuffer, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003d1840) { return gl_direct<imp_glIsBuffer, 1>(r1, r2, r3, sp); }
// glIsEnabled
GUEST_FN(f_003d1828) { return gl_direct<imp_glIsEnabled, 1>(r1, r2, r3, sp); }
// Unlike the query functions that write through a pointer, this one answers in the returned value,
// so the result of gl_direct has to be passed back.
GUEST_FN(f_003d1830) { return gl_direct<imp_glIsEnabled, 1>(r1, r2, r3, sp); }
// glIsTexture
GUEST_FN(f_003d1818) { return gl_direct<imp_glIsTexture, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003d1820) { return gl_direct<imp_glIsTexture, 1>(r1, r2, r3, sp); }
// glLightModelx
GUEST_FN(f_003d1804) { return gl_direct<imp_glLightModelx, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d180c) { return gl_direct<imp_glLightModelx, 2>(r1, r2, r3, sp); }
// glLightModelxv
GUEST_FN(f_003d17f0) { return gl_direct<imp_glLightModelxv, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d17f8) { return gl_direct<imp_glLightModelxv, 2>(r1, r2, r3, sp); }
// glLightx
GUEST_FN(f_003d17d8) { return gl_direct<imp_glLightx, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d17e0) { return gl_direct<imp_glLightx, 3>(r1, r2, r3, sp); }
// glLightxv
GUEST_FN(f_003d17c0) { return gl_direct<imp_glLightxv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d17c8) { return gl_direct<imp_glLightxv, 3>(r1, r2, r3, sp); }
// glLineWidthx
GUEST_FN(f_003d17b0) { return gl_direct<imp_glLineWidthx, 1>(r1, r2, r3, sp); }
// Calling the float function by mistake would compile, and so would the reverse. A width of 1.0 is
// 0x10000 here but 0x3F800000 as a float, and those float bits read as 16.16 would mean a width of
// 16256.
GUEST_FN(f_003d17b8) { return gl_direct<imp_glLineWidthx, 1>(r1, r2, r3, sp); }
// glLoadIdentity
GUEST_FN(f_003cf7e8) { return gl_direct<imp_glLoadIdentity, 0>(r1, r2, r3, sp); }
GUEST_FN(f_003cf7f0) { return gl_direct<imp_glLoadIdentity, 0>(r1, r2, r3, sp); }
// glLoadMatrixx
GUEST_FN(f_003d17a0) { return gl_direct<imp_glLoadMatrixx, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003d17a8) { return gl_direct<imp_glLoadMatrixx, 1>(r1, r2, r3, sp); }
// glLogicOp
GUEST_FN(f_003cfa78) { return gl_direct<imp_glLogicOp, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cfa80) { return gl_direct<imp_glLogicOp, 1>(r1, r2, r3, sp); }
// glMaterialx
GUEST_FN(f_003d1788) { return gl_direct<imp_glMaterialx, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1790) { return gl_direct<imp_glMaterialx, 3>(r1, r2, r3, sp); }
// glMaterialxv
GUEST_FN(f_003d1770) { return gl_direct<imp_glMaterialxv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d1778) { return gl_direct<imp_glMaterialxv, 3>(r1, r2, r3, sp); }
// glMatrixMode
GUEST_FN(f_003cf778) { return gl_direct<imp_glMatrixMode, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cf780) { return gl_direct<imp_glMatrixMode, 1>(r1, r2, r3, sp); }
// glMultMatrixx
GUEST_FN(f_003d1760) { return gl_direct<imp_glMultMatrixx, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003d1768) { return gl_direct<imp_glMultMatrixx, 1>(r1, r2, r3, sp); }
// glMultiTexCoord4x
GUEST_FN(f_003d1744) { return gl_direct<imp_glMultiTexCoord4x, 5>(r1, r2, r3, sp); }
// The fixed-point r coordinate comes from stack word 0 and q from word 1, as in the float version.
GUEST_FN(f_003d173c) { return f_003d1744(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glNormal3x
GUEST_FN(f_003d1724) { return gl_direct<imp_glNormal3x, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d172c) { return gl_direct<imp_glNormal3x, 3>(r1, r2, r3, sp); }
// glNormalPointer
GUEST_FN(f_003d170c) { return gl_direct<imp_glNormalPointer, 3>(r1, r2, r3, sp); }
// Normals have no size argument, so type, stride and address fit the three registers, unlike the
// colour, texture coordinate and vertex pointer calls.
GUEST_FN(f_003d1714) { return gl_direct<imp_glNormalPointer, 3>(r1, r2, r3, sp); }
// glOrthox
GUEST_FN(f_003d16e8) { return gl_direct<imp_glOrthox, 6>(r1, r2, r3, sp); }
GUEST_FN(f_003d16e0) { return f_003d16e8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glPixelStorei
GUEST_FN(f_003cfa38) { return gl_direct<imp_glPixelStorei, 2>(r1, r2, r3, sp); }
// The setting lives in GL and not in the object. It alters how later texture uploads and pixel
// reads step through rows: with an alignment of 4, a 15-byte row takes up 16 bytes.
GUEST_FN(f_003cfa40) { return gl_direct<imp_glPixelStorei, 2>(r1, r2, r3, sp); }
// glPointParameterx
GUEST_FN(f_003d16cc) { return gl_direct<imp_glPointParameterx, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d16d4) { return gl_direct<imp_glPointParameterx, 2>(r1, r2, r3, sp); }
// glPointParameterxv
GUEST_FN(f_003d16b8) { return gl_direct<imp_glPointParameterxv, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d16c0) { return gl_direct<imp_glPointParameterxv, 2>(r1, r2, r3, sp); }
// glPointSizex
GUEST_FN(f_003d16a8) { return gl_direct<imp_glPointSizex, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003d16b0) { return gl_direct<imp_glPointSizex, 1>(r1, r2, r3, sp); }
// glPolygonOffsetx
GUEST_FN(f_003d1694) { return gl_direct<imp_glPolygonOffsetx, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d169c) { return gl_direct<imp_glPolygonOffsetx, 2>(r1, r2, r3, sp); }
// glPopMatrix
GUEST_FN(f_003cf4a4) { return gl_direct<imp_glPopMatrix, 0>(r1, r2, r3, sp); }
GUEST_FN(f_003cf4ac) { return gl_direct<imp_glPopMatrix, 0>(r1, r2, r3, sp); }
// glPushMatrix
GUEST_FN(f_003cf53c) { return gl_direct<imp_glPushMatrix, 0>(r1, r2, r3, sp); }
GUEST_FN(f_003cf544) { return gl_direct<imp_glPushMatrix, 0>(r1, r2, r3, sp); }
// glReadPixels
GUEST_FN(f_003d1668) { return gl_direct<imp_glReadPixels, 7>(r1, r2, r3, sp); }
// Seven arguments: x, y and width in registers, height from stack word 0, then format, type and
// the output address in words 1 to 3. GL writes the pixels through that last address.
GUEST_FN(f_003d1660) { return f_003d1668(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glRotatex
GUEST_FN(f_003d164c) { return gl_direct<imp_glRotatex, 4>(r1, r2, r3, sp); }
// An angle of 90 degrees is 90 * 65536, or 0x5A0000. No conversion to float takes place on the way
// to GL.
GUEST_FN(f_003d1644) { return f_003d164c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glSampleCoverage
GUEST_FN(f_003d1630) { return gl_direct<imp_glSampleCoverage, 2>(r1, r2, r3, sp); }
GUEST_FN(f_003d1638) { return gl_direct<imp_glSampleCoverage, 2>(r1, r2, r3, sp); }
// glSampleCoveragex
GUEST_FN(f_003d161c) { return gl_direct<imp_glSampleCoveragex, 2>(r1, r2, r3, sp); }
// The coverage value is 16.16, so one half is 0x8000, and r2 holds the invert flag as a plain
// word.
GUEST_FN(f_003d1624) { return gl_direct<imp_glSampleCoveragex, 2>(r1, r2, r3, sp); }
// glScalex
GUEST_FN(f_003d1604) { return gl_direct<imp_glScalex, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d160c) { return gl_direct<imp_glScalex, 3>(r1, r2, r3, sp); }
// glScissor
GUEST_FN(f_003cf9e8) { return gl_direct<imp_glScissor, 4>(r1, r2, r3, sp); }
// The height comes from the stack, after x, y and width in the registers.
GUEST_FN(f_003cf9e0) { return f_003cf9e8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glShadeModel
GUEST_FN(f_003cf978) { return gl_direct<imp_glShadeModel, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cf980) { return gl_direct<imp_glShadeModel, 1>(r1, r2, r3, sp); }
// glStencilFunc
GUEST_FN(f_003cf934) { return gl_direct<imp_glStencilFunc, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003cf93c) { return gl_direct<imp_glStencilFunc, 3>(r1, r2, r3, sp); }
// glStencilMask
GUEST_FN(f_003cf8dc) { return gl_direct<imp_glStencilMask, 1>(r1, r2, r3, sp); }
GUEST_FN(f_003cf8e4) { return gl_direct<imp_glStencilMask, 1>(r1, r2, r3, sp); }
// glStencilOp
GUEST_FN(f_003cf898) { return gl_direct<imp_glStencilOp, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003cf8a0) { return gl_direct<imp_glStencilOp, 3>(r1, r2, r3, sp); }
// glTexCoordPointer
GUEST_FN(f_003d15f0) { return gl_direct<imp_glTexCoordPointer, 4>(r1, r2, r3, sp); }
// The address comes last and so is the stack word. GL applies the call to the unit chosen by
// glClientActiveTexture, not the one chosen by glActiveTexture, so the order of those calls
// matters to the caller.
GUEST_FN(f_003d15e8) { return f_003d15f0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glTexEnvi
GUEST_FN(f_003d0ee4) { return gl_direct<imp_glTexEnvi, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0eec) { return gl_direct<imp_glTexEnvi, 3>(r1, r2, r3, sp); }
// glTexEnviv
GUEST_FN(f_003d0ecc) { return gl_direct<imp_glTexEnviv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0ed4) { return gl_direct<imp_glTexEnviv, 3>(r1, r2, r3, sp); }
// glTexEnvx
GUEST_FN(f_003d0eb4) { return gl_direct<imp_glTexEnvx, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0ebc) { return gl_direct<imp_glTexEnvx, 3>(r1, r2, r3, sp); }
// glTexEnvxv
GUEST_FN(f_003d0e9c) { return gl_direct<imp_glTexEnvxv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0ea4) { return gl_direct<imp_glTexEnvxv, 3>(r1, r2, r3, sp); }
// glTexImage2D
GUEST_FN(f_003d0e60) { return gl_direct<imp_glTexImage2D, 9>(r1, r2, r3, sp); }
// Nine arguments: target, level and internal format in registers, width from stack word 0, and
// height, border, format, type and pixel address in words 1 to 5. GL receives sp + 4 and finds
// those five as words 0 to 4.
GUEST_FN(f_003d0e58) { return f_003d0e60(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glTexParameteri
GUEST_FN(f_003d0e40) { return gl_direct<imp_glTexParameteri, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0e48) { return gl_direct<imp_glTexParameteri, 3>(r1, r2, r3, sp); }
// glTexParameteriv
GUEST_FN(f_003d0e28) { return gl_direct<imp_glTexParameteriv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0e30) { return gl_direct<imp_glTexParameteriv, 3>(r1, r2, r3, sp); }
// glTexParameterx
GUEST_FN(f_003d0e10) { return gl_direct<imp_glTexParameterx, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0e18) { return gl_direct<imp_glTexParameterx, 3>(r1, r2, r3, sp); }
// glTexParameterxv
GUEST_FN(f_003d0df8) { return gl_direct<imp_glTexParameterxv, 3>(r1, r2, r3, sp); }
GUEST_FN(f_003d0e00) { return gl_direct<imp_glTexParameterxv, 3>(r1, r2, r3, sp); }
// glTexSubImage2D
GUEST_FN(f_003d0d78) { return gl_direct<imp_glTexSubImage2D, 9>(r1, r2, r3, sp); }
// yoffset, the fourth argument, is moved into a register; width, height, format, type and pixel
// address stay on the stack.
GUEST_FN(f_003d0d70) { return f_003d0d78(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The second pair must use the count 9 as well. A count of 3 or less would compile but pass 0 as
// yoffset and leave the remaining arguments one word out of place.
GUEST_FN(f_003d0dbc) { return gl_direct<imp_glTexSubImage2D, 9>(r1, r2, r3, sp); }
// Only r0 changes on the way to f_003d0dbc, so the six stack arguments stay where the caller put
// them.
GUEST_FN(f_003d0db4) { return f_003d0dbc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glTranslatex
GUEST_FN(f_003d15d0) { return gl_direct<imp_glTranslatex, 3>(r1, r2, r3, sp); }
// A move of -1.0 is 0xFFFF0000 in 16.16. The unsigned register keeps that pattern and GL reads it
// back as negative.
GUEST_FN(f_003d15d8) { return gl_direct<imp_glTranslatex, 3>(r1, r2, r3, sp); }
// glVertexPointer
GUEST_FN(f_003d15bc) { return gl_direct<imp_glVertexPointer, 4>(r1, r2, r3, sp); }
// The vertex address is fetched from stack word 0. As with the other array pointers it may be used
// long after this call returns, when a draw reads the array.
GUEST_FN(f_003d15b4) { return f_003d15bc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glViewport
GUEST_FN(f_003cf83c) { return gl_direct<imp_glViewport, 4>(r1, r2, r3, sp); }
// Width is the last register argument and height the stack word, as for glScissor.
GUEST_FN(f_003cf834) { return f_003cf83c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// glPointSizePointerOES
GUEST_FN(f_003d159c) { return gl_direct<imp_glPointSizePointerOES, 3>(r1, r2, r3, sp); }
// Although the name ends in OES, this takes the direct route to a named import and does not look
// up an entry in the object. Type, stride and address fill the three registers.
GUEST_FN(f_003d15a4) { return gl_direct<imp_glPointSizePointerOES, 3>(r1, r2, r3, sp); }
