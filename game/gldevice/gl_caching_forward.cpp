// The caching GL device's plain operations, one per GL entry point: those that record nothing
// pass the call to the inner backend and tell the listeners its kind; the pass-through ones (the
// queries, glClear, glFinish, glFlush, glReadPixels and the extensions) only forward it.
#include "game/gldevice/gl_caching_internal.h"

// ---- forwarded and counted (code 5: matrix operations; 6: texture copies; 8: other state) ----

GUEST_FN(f_003d2f54) { return cache_forward(r0, GLOP_glAlphaFuncx, 8, r1, r2, r3, sp); }
// The device takes r0, so three GL arguments fit in r1 to r3 and the fourth, alpha, stays on the
// guest stack as stack_arg(sp, 0). Passing sp on unchanged is what lets the backend find it; a new
// stack frame here would lose it.
GUEST_FN(f_003d347c) { return cache_forward(r0, GLOP_glClearColorx, 8, r1, r2, r3, sp); }
// A single 16.16 fixed-point argument in r1, so a depth of 1.0 arrives as 65536. r2 and r3 are
// handed on as well though the operation takes nothing from them, which keeps one call shape for
// every entry point.
GUEST_FN(f_003d2478) { return cache_forward(r0, GLOP_glClearDepthx, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d2a0c) { return cache_forward(r0, GLOP_glClipPlanex, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d3554) { return cache_forward(r0, GLOP_glColor4ub, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d34e8) { return cache_forward(r0, GLOP_glColor4x, 8, r1, r2, r3, sp); }
// Takes eight GL arguments: target, level and internal format in registers, then x, y, width,
// height and border on the stack. Code 6 equals EVENT_TEXTURE_UPLOAD, and the amount sent is 1 per
// call, not a pixel or byte count.
GUEST_FN(f_003d3d38) { return cache_forward(r0, GLOP_glCopyTexImage2D, 6, r1, r2, r3, sp); }
GUEST_FN(f_003d3ff4) { return cache_forward(r0, GLOP_glCopyTexSubImage2D, 6, r1, r2, r3, sp); }
GUEST_FN(f_003d2b94) { return cache_forward(r0, GLOP_glDepthRangex, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d2bf0) { return cache_forward(r0, GLOP_glFogx, 8, r1, r2, r3, sp); }
// Here r2 is the guest address of the parameters, where glFogx has the value itself in r2. Neither
// form is interpreted on the way through, so the operation id alone decides how the backend reads
// it.
GUEST_FN(f_003d2c4c) { return cache_forward(r0, GLOP_glFogxv, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d3860) { return cache_forward(r0, GLOP_glFrustumx, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d2d0c) { return cache_forward(r0, GLOP_glLightModelx, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d2d68) { return cache_forward(r0, GLOP_glLightModelxv, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d317c) { return cache_forward(r0, GLOP_glLightx, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d30c4) { return cache_forward(r0, GLOP_glLightxv, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d24d4) { return cache_forward(r0, GLOP_glLineWidthx, 8, r1, r2, r3, sp); }
// Code 5 equals EVENT_MATRIX, so a listener that counts by code adds this to the same total as the
// float matrix operations, which send that code from refresh_matrix.
GUEST_FN(f_003d2530) { return cache_forward(r0, GLOP_glLoadMatrixx, 5, r1, r2, r3, sp); }
GUEST_FN(f_003d300c) { return cache_forward(r0, GLOP_glMaterialx, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d3068) { return cache_forward(r0, GLOP_glMaterialxv, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d258c) { return cache_forward(r0, GLOP_glMultMatrixx, 5, r1, r2, r3, sp); }
GUEST_FN(f_003d3770) { return cache_forward(r0, GLOP_glMultiTexCoord4x, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d3120) { return cache_forward(r0, GLOP_glNormal3x, 8, r1, r2, r3, sp); }
// Left, right and bottom are in r1 to r3; top, near and far follow on the stack.
GUEST_FN(f_003d37e4) { return cache_forward(r0, GLOP_glOrthox, 5, r1, r2, r3, sp); }
GUEST_FN(f_003d2768) { return cache_forward(r0, GLOP_glPointParameterx, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d270c) { return cache_forward(r0, GLOP_glPointParameterxv, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d25e8) { return cache_forward(r0, GLOP_glPointSizex, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d27c4) { return cache_forward(r0, GLOP_glPolygonOffsetx, 8, r1, r2, r3, sp); }
// Angle, x and y fill the registers and z is on the stack. The angle is in degrees as 16.16 fixed
// point, so 90 degrees arrives as 90 * 65536 = 5898240.
GUEST_FN(f_003d33a4) { return cache_forward(r0, GLOP_glRotatex, 5, r1, r2, r3, sp); }
GUEST_FN(f_003d2820) { return cache_forward(r0, GLOP_glSampleCoveragex, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d3348) { return cache_forward(r0, GLOP_glScalex, 5, r1, r2, r3, sp); }
// The i and x forms differ in how a number is encoded: a scale of 2 is 2 here but 131072 in
// glTexEnvx. The value is not converted, so each entry point must keep its own operation id.
GUEST_FN(f_003d31d8) { return cache_forward(r0, GLOP_glTexEnvi, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d3234) { return cache_forward(r0, GLOP_glTexEnviv, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d3290) { return cache_forward(r0, GLOP_glTexEnvx, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d32ec) { return cache_forward(r0, GLOP_glTexEnvxv, 8, r1, r2, r3, sp); }
GUEST_FN(f_003d2fb0) { return cache_forward(r0, GLOP_glTranslatex, 5, r1, r2, r3, sp); }

// ---- forwarded only ----

GUEST_FN(f_003ccfac) { return cache_pass(r0, GLOP_glGetClipPlanef, r1, r2, r3, sp); }
// The answer comes from the backend, not from the shadow, and is written to the guest address in
// r2. Without a backend cache_inner returns 0 and that memory is left as it was.
GUEST_FN(f_003ccfd0) { return cache_pass(r0, GLOP_glGetFloatv, r1, r2, r3, sp); }
GUEST_FN(f_003ccff4) { return cache_pass(r0, GLOP_glGetLightfv, r1, r2, r3, sp); }
GUEST_FN(f_003cd018) { return cache_pass(r0, GLOP_glGetMaterialfv, r1, r2, r3, sp); }
GUEST_FN(f_003cd03c) { return cache_pass(r0, GLOP_glGetTexEnvfv, r1, r2, r3, sp); }
GUEST_FN(f_003cd060) { return cache_pass(r0, GLOP_glGetTexParameterfv, r1, r2, r3, sp); }
// Sends no event, so listener counts of draws and state changes do not include clears.
GUEST_FN(f_003cd0d4) { return cache_pass(r0, GLOP_glClear, r1, r2, r3, sp); }
GUEST_FN(f_003cd0f8) { return cache_pass(r0, GLOP_glFinish, r1, r2, r3, sp); }
GUEST_FN(f_003cd11c) { return cache_pass(r0, GLOP_glFlush, r1, r2, r3, sp); }
GUEST_FN(f_003cd140) { return cache_pass(r0, GLOP_glGetBooleanv, r1, r2, r3, sp); }
GUEST_FN(f_003cd164) { return cache_pass(r0, GLOP_glGetBufferParameteriv, r1, r2, r3, sp); }
GUEST_FN(f_003cd188) { return cache_pass(r0, GLOP_glGetClipPlanex, r1, r2, r3, sp); }
// The return value is the result here, so it must be passed back. Without a backend it is 0, which
// callers read as GL_NO_ERROR.
GUEST_FN(f_003cd1ac) { return cache_pass(r0, GLOP_glGetError, r1, r2, r3, sp); }
GUEST_FN(f_003cd1d0) { return cache_pass(r0, GLOP_glGetFixedv, r1, r2, r3, sp); }
GUEST_FN(f_003cd1f4) { return cache_pass(r0, GLOP_glGetIntegerv, r1, r2, r3, sp); }
GUEST_FN(f_003cd218) { return cache_pass(r0, GLOP_glGetLightxv, r1, r2, r3, sp); }
GUEST_FN(f_003cd23c) { return cache_pass(r0, GLOP_glGetMaterialxv, r1, r2, r3, sp); }
GUEST_FN(f_003cd260) { return cache_pass(r0, GLOP_glGetPointerv, r1, r2, r3, sp); }
// Returns the string's address as the backend gave it, or 0 when there is no backend.
GUEST_FN(f_003cd284) { return cache_pass(r0, GLOP_glGetString, r1, r2, r3, sp); }
GUEST_FN(f_003cd2a8) { return cache_pass(r0, GLOP_glGetTexEnviv, r1, r2, r3, sp); }
GUEST_FN(f_003cd2cc) { return cache_pass(r0, GLOP_glGetTexEnvxv, r1, r2, r3, sp); }
GUEST_FN(f_003cd2f0) { return cache_pass(r0, GLOP_glGetTexParameteriv, r1, r2, r3, sp); }
GUEST_FN(f_003cd314) { return cache_pass(r0, GLOP_glGetTexParameterxv, r1, r2, r3, sp); }
GUEST_FN(f_003cd464) { return cache_pass(r0, GLOP_glIsEnabled, r1, r2, r3, sp); }
// X, y and width are in registers; height, format, type and the destination address are on the
// stack.
GUEST_FN(f_003cd560) { return cache_pass(r0, GLOP_glReadPixels, r1, r2, r3, sp); }
GUEST_FN(f_003cd608) { return cache_pass(r0, GLOP_glBlendEquationSeparateOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd62c) { return cache_pass(r0, GLOP_glBlendFuncSeparateOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd660) { return cache_pass(r0, GLOP_glBlendEquationOES, r1, r2, r3, sp); }
// Draws a rectangle, yet no EVENT_DRAW is sent, unlike glDrawArrays and glDrawElements, which
// report through draw_events. Width and height are the two stack arguments.
GUEST_FN(f_003cd684) { return cache_pass(r0, GLOP_glDrawTexsOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd6bc) { return cache_pass(r0, GLOP_glDrawTexiOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd6f8) { return cache_pass(r0, GLOP_glDrawTexxOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd734) { return cache_pass(r0, GLOP_glDrawTexsvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd758) { return cache_pass(r0, GLOP_glDrawTexivOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd77c) { return cache_pass(r0, GLOP_glDrawTexxvOES, r1, r2, r3, sp); }
// The floats travel as raw 32-bit patterns in u32 registers, for example 1.0 as 0x3F800000.
// Converting them to integers by value on the way would corrupt them.
GUEST_FN(f_003cd7a0) { return cache_pass(r0, GLOP_glDrawTexfOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd7dc) { return cache_pass(r0, GLOP_glDrawTexfvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd800) { return cache_pass(r0, GLOP_glEGLImageTargetTexture2DOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd824) { return cache_pass(r0, GLOP_glEGLImageTargetRenderbufferStorageOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd848) { return cache_pass(r0, GLOP_glIsRenderbufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd86c) { return cache_pass(r0, GLOP_glBindRenderbufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd890) { return cache_pass(r0, GLOP_glDeleteRenderbuffersOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd8b4) { return cache_pass(r0, GLOP_glGenRenderbuffersOES, r1, r2, r3, sp); }
// Target, internal format and width are in registers, height is on the stack.
GUEST_FN(f_003cd8d8) { return cache_pass(r0, GLOP_glRenderbufferStorageOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd90c) { return cache_pass(r0, GLOP_glGetRenderbufferParameterivOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd930) { return cache_pass(r0, GLOP_glIsFramebufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd954) { return cache_pass(r0, GLOP_glBindFramebufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd978) { return cache_pass(r0, GLOP_glDeleteFramebuffersOES, r1, r2, r3, sp); }
// The count is in r1 and the backend writes the new names to the guest array at r2; no event
// follows, whereas textures and buffers have event codes for being made.
GUEST_FN(f_003cd99c) { return cache_pass(r0, GLOP_glGenFramebuffersOES, r1, r2, r3, sp); }
// Without a backend the result is 0, which differs from the framebuffer-complete status, so a
// caller testing for completeness sees a failure.
GUEST_FN(f_003cd9c0) { return cache_pass(r0, GLOP_glCheckFramebufferStatusOES, r1, r2, r3, sp); }
GUEST_FN(f_003cda20) { return cache_pass(r0, GLOP_glFramebufferRenderbufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cd9e4) { return cache_pass(r0, GLOP_glFramebufferTexture2DOES, r1, r2, r3, sp); }
GUEST_FN(f_003cda54) { return cache_pass(r0, GLOP_glGetFramebufferAttachmentParameterivOES, r1, r2, r3, sp); }
GUEST_FN(f_003cda88) { return cache_pass(r0, GLOP_glGenerateMipmapOES, r1, r2, r3, sp); }
// The mapped address is the return value, 0 when there is no backend.
GUEST_FN(f_003cdaac) { return cache_pass(r0, GLOP_glMapBufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdad0) { return cache_pass(r0, GLOP_glUnmapBufferOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdaf4) { return cache_pass(r0, GLOP_glGetBufferPointervOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdb18) { return cache_pass(r0, GLOP_glCurrentPaletteMatrixOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdb3c) { return cache_pass(r0, GLOP_glLoadPaletteFromModelViewMatrixOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdb60) { return cache_pass(r0, GLOP_glMatrixIndexPointerOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdb94) { return cache_pass(r0, GLOP_glWeightPointerOES, r1, r2, r3, sp); }
// The returned bit field marks which matrix components are not valid numbers, so it has to reach
// the caller along with the mantissas and exponents written through r1 and r2.
GUEST_FN(f_003cdbc8) { return cache_pass(r0, GLOP_glQueryMatrixxOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdbec) { return cache_pass(r0, GLOP_glTexGenfOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdc10) { return cache_pass(r0, GLOP_glTexGenfvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdc34) { return cache_pass(r0, GLOP_glTexGeniOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdc58) { return cache_pass(r0, GLOP_glTexGenivOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdc7c) { return cache_pass(r0, GLOP_glTexGenxOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdca0) { return cache_pass(r0, GLOP_glTexGenxvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdcc4) { return cache_pass(r0, GLOP_glGetTexGenfvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdce8) { return cache_pass(r0, GLOP_glGetTexGenivOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdd0c) { return cache_pass(r0, GLOP_glGetTexGenxvOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdd30) { return cache_pass(r0, GLOP_glBindVertexArrayOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdd54) { return cache_pass(r0, GLOP_glDeleteVertexArraysOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdd78) { return cache_pass(r0, GLOP_glGenVertexArraysOES, r1, r2, r3, sp); }
GUEST_FN(f_003cdd9c) { return cache_pass(r0, GLOP_glIsVertexArrayOES, r1, r2, r3, sp); }
GUEST_FN(f_003cddc0) { return cache_pass(r0, GLOP_glRenderbufferStorageMultisampleAPPLE, r1, r2, r3, sp); }
GUEST_FN(f_003cddfc) { return cache_pass(r0, GLOP_glResolveMultisampleFramebufferAPPLE, r1, r2, r3, sp); }
// Mode and the addresses of the first and count arrays are in registers, the number of draws is on
// the stack. Neither EVENT_DRAW nor the per-mode vertex counts of draw_events are sent for these
// draws.
GUEST_FN(f_003cde5c) { return cache_pass(r0, GLOP_glMultiDrawArraysEXT, r1, r2, r3, sp); }
GUEST_FN(f_003cde20) { return cache_pass(r0, GLOP_glMultiDrawElementsEXT, r1, r2, r3, sp); }
GUEST_FN(f_003cde90) { return cache_pass(r0, GLOP_glClipPlanefIMG, r1, r2, r3, sp); }
// Unlike the core glClipPlanex, which notifies with code 8, this extension form is not reported to
// listeners.
GUEST_FN(f_003cdeb4) { return cache_pass(r0, GLOP_glClipPlanexIMG, r1, r2, r3, sp); }
