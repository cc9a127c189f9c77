// The backend's extension operations: operation k calls entry k of the backend's entry table with
// the caller's GL arguments (those past the fourth on a new stack frame) and returns the entry's
// r0 and r1. The second function of each pair is its entry in the GlInterface part's table.
#include "game/gldevice/gl_device.h"

// The object pointer takes r0, so the GL call's own arguments start at r1: the first three come in
// r1 to r3 and a fourth waits at the caller's sp. Here mode and alpha mode fill r1 and r2; r3 is
// handed on though the GL call has no third argument, which keeps every operation the same shape.
GUEST_FN(f_003cc3b8) { return gl_extension_call(r0, GLOP_glBlendEquationSeparateOES, r1, r2, r3, sp); }
// Callers holding the GlInterface part pass an r0 that lies GL_IFACE_OFFSET bytes into the object.
// Subtracting it restores the object's start, which the operation above expects. The other
// arguments and sp go through untouched, so stack arguments are still found where the caller left
// them.
GUEST_FN(f_003cc3b0) { return f_003cc3b8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Four GL arguments: source RGB, destination RGB and source alpha sit in r1 to r3, and destination
// alpha is the first word at sp. Passing a different sp would corrupt that last factor.
GUEST_FN(f_003cc3d8) { return gl_extension_call(r0, GLOP_glBlendFuncSeparateOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc3d0) { return f_003cc3d8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc400) { return gl_extension_call(r0, GLOP_glBlendEquationOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc3f8) { return f_003cc400(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Five GLshort arguments: x, y and z in r1 to r3, width and height at sp. This is the one
// operation in the file that passes the extra true, and the one whose five scalars are 16 bits
// wide; keep the flag when editing the group.
GUEST_FN(f_003cc41c) { return gl_extension_call(r0, GLOP_glDrawTexsOES, r1, r2, r3, sp, true); }
GUEST_FN(f_003cc414) { return f_003cc41c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Same five-argument layout as the short form, but with full 32-bit integers and without the extra
// flag.
GUEST_FN(f_003cc458) { return gl_extension_call(r0, GLOP_glDrawTexiOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc450) { return f_003cc458(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The five values are 16.16 fixed point, so 1.0 travels as 0x00010000; nothing is converted on the
// way.
GUEST_FN(f_003cc490) { return gl_extension_call(r0, GLOP_glDrawTexxOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc488) { return f_003cc490(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The vector forms take one pointer to the five coordinates, so r1 carries everything and the
// stack holds no GL argument.
GUEST_FN(f_003cc4c8) { return gl_extension_call(r0, GLOP_glDrawTexsvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc4c0) { return f_003cc4c8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc4e4) { return gl_extension_call(r0, GLOP_glDrawTexivOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc4dc) { return f_003cc4e4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc500) { return gl_extension_call(r0, GLOP_glDrawTexxvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc4f8) { return f_003cc500(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The floats travel as raw 32-bit patterns in the integer registers and stack words, for example
// 1.0f as 0x3F800000. Converting them to integers by value would break the call.
GUEST_FN(f_003cc51c) { return gl_extension_call(r0, GLOP_glDrawTexfOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc514) { return f_003cc51c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc554) { return gl_extension_call(r0, GLOP_glDrawTexfvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc54c) { return f_003cc554(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The target is in r1 and the EGL image handle in r2, forwarded as a plain word.
GUEST_FN(f_003cc570) { return gl_extension_call(r0, GLOP_glEGLImageTargetTexture2DOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc568) { return f_003cc570(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc590) {
    return gl_extension_call(r0, GLOP_glEGLImageTargetRenderbufferStorageOES, r1, r2, r3, sp);
}
GUEST_FN(f_003cc588) { return f_003cc590(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The GLboolean answer comes back in r0, so the result of the call has to be returned, not
// dropped.
GUEST_FN(f_003cc5b0) { return gl_extension_call(r0, GLOP_glIsRenderbufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc5a8) { return f_003cc5b0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc5cc) { return gl_extension_call(r0, GLOP_glBindRenderbufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc5c4) { return f_003cc5cc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// r1 is the number of names and r2 the address of the name array; the address is forwarded as it
// came.
GUEST_FN(f_003cc5ec) { return gl_extension_call(r0, GLOP_glDeleteRenderbuffersOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc5e4) { return f_003cc5ec(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc60c) { return gl_extension_call(r0, GLOP_glGenRenderbuffersOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc604) { return f_003cc60c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Height is the fourth GL argument and therefore comes from sp, after target, internal format and
// width in r1 to r3.
GUEST_FN(f_003cc62c) { return gl_extension_call(r0, GLOP_glRenderbufferStorageOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc624) { return f_003cc62c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc654) { return gl_extension_call(r0, GLOP_glGetRenderbufferParameterivOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc64c) { return f_003cc654(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc678) { return gl_extension_call(r0, GLOP_glIsFramebufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc670) { return f_003cc678(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc694) { return gl_extension_call(r0, GLOP_glBindFramebufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc68c) { return f_003cc694(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc6b4) { return gl_extension_call(r0, GLOP_glDeleteFramebuffersOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc6ac) { return f_003cc6b4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc6d4) { return gl_extension_call(r0, GLOP_glGenFramebuffersOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc6cc) { return f_003cc6d4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The completeness status is the return value in r0; the GL call has no output pointer.
GUEST_FN(f_003cc6f4) { return gl_extension_call(r0, GLOP_glCheckFramebufferStatusOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc6ec) { return f_003cc6f4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc748) { return gl_extension_call(r0, GLOP_glFramebufferRenderbufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc740) { return f_003cc748(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Five GL arguments: target, attachment and texture target in r1 to r3, then texture and level as
// two words at sp.
GUEST_FN(f_003cc710) { return gl_extension_call(r0, GLOP_glFramebufferTexture2DOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc708) { return f_003cc710(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The params pointer, through which GL writes the answer, is the fourth argument and so lies at
// sp.
GUEST_FN(f_003cc770) {
    return gl_extension_call(r0, GLOP_glGetFramebufferAttachmentParameterivOES, r1, r2, r3, sp);
}
GUEST_FN(f_003cc768) { return f_003cc770(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc798) { return gl_extension_call(r0, GLOP_glGenerateMipmapOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc790) { return f_003cc798(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The mapped address is returned in r0, unlike the buffer pointer query further down, which writes
// its result through a pointer in r3.
GUEST_FN(f_003cc7b4) { return gl_extension_call(r0, GLOP_glMapBufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc7ac) { return f_003cc7b4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc7d4) { return gl_extension_call(r0, GLOP_glUnmapBufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc7cc) { return f_003cc7d4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc7f0) { return gl_extension_call(r0, GLOP_glGetBufferPointervOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc7e8) { return f_003cc7f0(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc814) { return gl_extension_call(r0, GLOP_glCurrentPaletteMatrixOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc80c) { return f_003cc814(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// The GL call takes no arguments, so only the object in r0 matters; r1 to r3 are carried along
// unused by it.
GUEST_FN(f_003cc830) {
    return gl_extension_call(r0, GLOP_glLoadPaletteFromModelViewMatrixOES, r1, r2, r3, sp);
}
GUEST_FN(f_003cc828) { return f_003cc830(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Size, type and stride fill r1 to r3, and the data pointer, or the offset into a bound buffer, is
// the word at sp. The weight pointer below is laid out the same way.
GUEST_FN(f_003cc848) { return gl_extension_call(r0, GLOP_glMatrixIndexPointerOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc840) { return f_003cc848(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc870) { return gl_extension_call(r0, GLOP_glWeightPointerOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc868) { return f_003cc870(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Mantissas go to the address in r1 and exponents to the one in r2, while r0 returns a bit field
// marking invalid components.
GUEST_FN(f_003cc898) { return gl_extension_call(r0, GLOP_glQueryMatrixxOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc890) { return f_003cc898(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Coordinate, parameter name and value fit in r1 to r3. The value here is a float's bit pattern;
// the i and x variants put an integer or a 16.16 number in the same register, and the v variants
// an address.
GUEST_FN(f_003cc8b8) { return gl_extension_call(r0, GLOP_glTexGenfOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc8b0) { return f_003cc8b8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc8dc) { return gl_extension_call(r0, GLOP_glTexGenfvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc8d4) { return f_003cc8dc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc900) { return gl_extension_call(r0, GLOP_glTexGeniOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc8f8) { return f_003cc900(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc924) { return gl_extension_call(r0, GLOP_glTexGenivOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc91c) { return f_003cc924(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc948) { return gl_extension_call(r0, GLOP_glTexGenxOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc940) { return f_003cc948(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc96c) { return gl_extension_call(r0, GLOP_glTexGenxvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc964) { return f_003cc96c(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc990) { return gl_extension_call(r0, GLOP_glGetTexGenfvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc988) { return f_003cc990(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc9b4) { return gl_extension_call(r0, GLOP_glGetTexGenivOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc9ac) { return f_003cc9b4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc9d8) { return gl_extension_call(r0, GLOP_glGetTexGenxvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc9d0) { return f_003cc9d8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cc9fc) { return gl_extension_call(r0, GLOP_glBindVertexArrayOES, r1, r2, r3, sp); }
GUEST_FN(f_003cc9f4) { return f_003cc9fc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cca18) { return gl_extension_call(r0, GLOP_glDeleteVertexArraysOES, r1, r2, r3, sp); }
GUEST_FN(f_003cca10) { return f_003cca18(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cca38) { return gl_extension_call(r0, GLOP_glGenVertexArraysOES, r1, r2, r3, sp); }
GUEST_FN(f_003cca30) { return f_003cca38(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cca58) { return gl_extension_call(r0, GLOP_glIsVertexArrayOES, r1, r2, r3, sp); }
GUEST_FN(f_003cca50) { return f_003cca58(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Five GL arguments again: target, samples and internal format in registers, width and height at
// sp.
GUEST_FN(f_003cca74) {
    return gl_extension_call(r0, GLOP_glRenderbufferStorageMultisampleAPPLE, r1, r2, r3, sp);
}
GUEST_FN(f_003cca6c) { return f_003cca74(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003ccaac) {
    return gl_extension_call(r0, GLOP_glResolveMultisampleFramebufferAPPLE, r1, r2, r3, sp);
}
GUEST_FN(f_003ccaa4) { return f_003ccaac(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003ccafc) { return gl_extension_call(r0, GLOP_glMultiDrawArraysEXT, r1, r2, r3, sp); }
GUEST_FN(f_003ccaf4) { return f_003ccafc(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// Mode, count array and type are in registers; the array of index pointers and the primitive count
// are the two words at sp. The arrays variant above has four arguments, leaving just its primitive
// count there.
GUEST_FN(f_003ccac4) { return gl_extension_call(r0, GLOP_glMultiDrawElementsEXT, r1, r2, r3, sp); }
GUEST_FN(f_003ccabc) { return f_003ccac4(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003ccb24) { return gl_extension_call(r0, GLOP_glClipPlanefIMG, r1, r2, r3, sp); }
GUEST_FN(f_003ccb1c) { return f_003ccb24(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
// r2 is the address of the four plane coefficients, here 16.16 fixed point where the f variant
// above reads floats.
GUEST_FN(f_003ccb44) { return gl_extension_call(r0, GLOP_glClipPlanexIMG, r1, r2, r3, sp); }
GUEST_FN(f_003ccb3c) { return f_003ccb44(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
