// The GL operations of the GL interface, in the order of its operation table: the floating-point
// entry points, the common ones (each group in ASCII order of the names), glPointSizePointerOES,
// then the extension entry points grouped by extension. X(name, number of GL arguments).
#pragma once

#include "guest.h"

// clang-format off
#define GL_CORE_OPS(X) \
    X(glAlphaFunc, 2) \
    X(glClearColor, 4) \
    X(glClearDepthf, 1) \
    X(glClipPlanef, 2) \
    X(glColor4f, 4) \
    X(glDepthRangef, 2) \
    X(glFogf, 2) \
    X(glFogfv, 2) \
    X(glFrustumf, 6) \
    X(glGetClipPlanef, 2) \
    X(glGetFloatv, 2) \
    X(glGetLightfv, 3) \
    X(glGetMaterialfv, 3) \
    X(glGetTexEnvfv, 3) \
    X(glGetTexParameterfv, 3) \
    X(glLightModelf, 2) \
    X(glLightModelfv, 2) \
    X(glLightf, 3) \
    X(glLightfv, 3) \
    X(glLineWidth, 1) \
    X(glLoadMatrixf, 1) \
    X(glMaterialf, 3) \
    X(glMaterialfv, 3) \
    X(glMultMatrixf, 1) \
    X(glMultiTexCoord4f, 5) \
    X(glNormal3f, 3) \
    X(glOrthof, 6) \
    X(glPointParameterf, 2) \
    X(glPointParameterfv, 2) \
    X(glPointSize, 1) \
    X(glPolygonOffset, 2) \
    X(glRotatef, 4) \
    X(glScalef, 3) \
    X(glTexEnvf, 3) \
    X(glTexEnvfv, 3) \
    X(glTexParameterf, 3) \
    X(glTexParameterfv, 3) \
    X(glTranslatef, 3) \
    X(glActiveTexture, 1) \
    X(glAlphaFuncx, 2) \
    X(glBindBuffer, 2) \
    X(glBindTexture, 2) \
    X(glBlendFunc, 2) \
    X(glBufferData, 4) \
    X(glBufferSubData, 4) \
    X(glClear, 1) \
    X(glClearColorx, 4) \
    X(glClearDepthx, 1) \
    X(glClearStencil, 1) \
    X(glClientActiveTexture, 1) \
    X(glClipPlanex, 2) \
    X(glColor4ub, 4) \
    X(glColor4x, 4) \
    X(glColorMask, 4) \
    X(glColorPointer, 4) \
    X(glCompressedTexImage2D, 8) \
    X(glCompressedTexSubImage2D, 9) \
    X(glCopyTexImage2D, 8) \
    X(glCopyTexSubImage2D, 8) \
    X(glCullFace, 1) \
    X(glDeleteBuffers, 2) \
    X(glDeleteTextures, 2) \
    X(glDepthFunc, 1) \
    X(glDepthMask, 1) \
    X(glDepthRangex, 2) \
    X(glDisable, 1) \
    X(glDisableClientState, 1) \
    X(glDrawArrays, 3) \
    X(glDrawElements, 4) \
    X(glEnable, 1) \
    X(glEnableClientState, 1) \
    X(glFinish, 0) \
    X(glFlush, 0) \
    X(glFogx, 2) \
    X(glFogxv, 2) \
    X(glFrontFace, 1) \
    X(glFrustumx, 6) \
    X(glGenBuffers, 2) \
    X(glGenTextures, 2) \
    X(glGetBooleanv, 2) \
    X(glGetBufferParameteriv, 3) \
    X(glGetClipPlanex, 2) \
    X(glGetError, 0) \
    X(glGetFixedv, 2) \
    X(glGetIntegerv, 2) \
    X(glGetLightxv, 3) \
    X(glGetMaterialxv, 3) \
    X(glGetPointerv, 2) \
    X(glGetString, 1) \
    X(glGetTexEnviv, 3) \
    X(glGetTexEnvxv, 3) \
    X(glGetTexParameteriv, 3) \
    X(glGetTexParameterxv, 3) \
    X(glHint, 2) \
    X(glIsBuffer, 1) \
    X(glIsEnabled, 1) \
    X(glIsTexture, 1) \
    X(glLightModelx, 2) \
    X(glLightModelxv, 2) \
    X(glLightx, 3) \
    X(glLightxv, 3) \
    X(glLineWidthx, 1) \
    X(glLoadIdentity, 0) \
    X(glLoadMatrixx, 1) \
    X(glLogicOp, 1) \
    X(glMaterialx, 3) \
    X(glMaterialxv, 3) \
    X(glMatrixMode, 1) \
    X(glMultMatrixx, 1) \
    X(glMultiTexCoord4x, 5) \
    X(glNormal3x, 3) \
    X(glNormalPointer, 3) \
    X(glOrthox, 6) \
    X(glPixelStorei, 2) \
    X(glPointParameterx, 2) \
    X(glPointParameterxv, 2) \
    X(glPointSizex, 1) \
    X(glPolygonOffsetx, 2) \
    X(glPopMatrix, 0) \
    X(glPushMatrix, 0) \
    X(glReadPixels, 7) \
    X(glRotatex, 4) \
    X(glSampleCoverage, 2) \
    X(glSampleCoveragex, 2) \
    X(glScalex, 3) \
    X(glScissor, 4) \
    X(glShadeModel, 1) \
    X(glStencilFunc, 3) \
    X(glStencilMask, 1) \
    X(glStencilOp, 3) \
    X(glTexCoordPointer, 4) \
    X(glTexEnvi, 3) \
    X(glTexEnviv, 3) \
    X(glTexEnvx, 3) \
    X(glTexEnvxv, 3) \
    X(glTexImage2D, 9) \
    X(glTexParameteri, 3) \
    X(glTexParameteriv, 3) \
    X(glTexParameterx, 3) \
    X(glTexParameterxv, 3) \
    X(glTexSubImage2D, 9) \
    X(glTranslatex, 3) \
    X(glVertexPointer, 4) \
    X(glViewport, 4) \
    X(glPointSizePointerOES, 3)

// The place of an entry in this list is its operation number, less the 145 core entries in front
// of it, so glBlendEquationSeparateOES is 145 and glClipPlanexIMG, the last, is 199. Inserting,
// removing or moving an entry shifts the number and the table slot of the entries after it, and
// hand-written tables such as the null device's follow the same order. The second value is the
// argument count that ends up in kGlOpArgs; it has no effect on the numbering.
#define GL_EXT_OPS(X) \
    X(glBlendEquationSeparateOES, 2) \
    X(glBlendFuncSeparateOES, 4) \
    X(glBlendEquationOES, 1) \
    X(glDrawTexsOES, 5) \
    X(glDrawTexiOES, 5) \
    X(glDrawTexxOES, 5) \
    X(glDrawTexsvOES, 1) \
    X(glDrawTexivOES, 1) \
    X(glDrawTexxvOES, 1) \
    X(glDrawTexfOES, 5) \
    X(glDrawTexfvOES, 1) \
    X(glEGLImageTargetTexture2DOES, 2) \
    X(glEGLImageTargetRenderbufferStorageOES, 2) \
    X(glIsRenderbufferOES, 1) \
    X(glBindRenderbufferOES, 2) \
    X(glDeleteRenderbuffersOES, 2) \
    X(glGenRenderbuffersOES, 2) \
    X(glRenderbufferStorageOES, 4) \
    X(glGetRenderbufferParameterivOES, 3) \
    X(glIsFramebufferOES, 1) \
    X(glBindFramebufferOES, 2) \
    X(glDeleteFramebuffersOES, 2) \
    X(glGenFramebuffersOES, 2) \
    X(glCheckFramebufferStatusOES, 1) \
    X(glFramebufferRenderbufferOES, 4) \
    X(glFramebufferTexture2DOES, 5) \
    X(glGetFramebufferAttachmentParameterivOES, 4) \
    X(glGenerateMipmapOES, 1) \
    X(glMapBufferOES, 2) \
    X(glUnmapBufferOES, 1) \
    X(glGetBufferPointervOES, 3) \
    X(glCurrentPaletteMatrixOES, 1) \
    X(glLoadPaletteFromModelViewMatrixOES, 0) \
    X(glMatrixIndexPointerOES, 4) \
    X(glWeightPointerOES, 4) \
    X(glQueryMatrixxOES, 2) \
    X(glTexGenfOES, 3) \
    X(glTexGenfvOES, 3) \
    X(glTexGeniOES, 3) \
    X(glTexGenivOES, 3) \
    X(glTexGenxOES, 3) \
    X(glTexGenxvOES, 3) \
    X(glGetTexGenfvOES, 3) \
    X(glGetTexGenivOES, 3) \
    X(glGetTexGenxvOES, 3) \
    X(glBindVertexArrayOES, 1) \
    X(glDeleteVertexArraysOES, 2) \
    X(glGenVertexArraysOES, 2) \
    X(glIsVertexArrayOES, 1) \
    X(glRenderbufferStorageMultisampleAPPLE, 5) \
    X(glResolveMultisampleFramebufferAPPLE, 0) \
    X(glMultiDrawArraysEXT, 4) \
    X(glMultiDrawElementsEXT, 5) \
    X(glClipPlanefIMG, 2) \
    X(glClipPlanexIMG, 2)
// clang-format on

#define GL_OPS(X) GL_CORE_OPS(X) GL_EXT_OPS(X)

// Position of every operation among the 200 GL operations.
enum GlOp : u32 {
// The argument count is ignored here; the macro only pastes the name behind GLOP_, so glAlphaFunc
// gives GLOP_glAlphaFunc. It is undefined right after use, as the two array macros below are, so
// that the list can be expanded again with another meaning.
#define GL_OP_ENUM(name, args) GLOP_##name,
    // No enumerator has an explicit value, so numbering runs from 0 in list order: glAlphaFunc is
    // 0, glClearColor is 1 and glActiveTexture, the first after the 38 floating-point entries, is
    // 38. GL_OP_COUNT follows the last operation and therefore equals their number.
    GL_OPS(GL_OP_ENUM)
#undef GL_OP_ENUM
        GL_OP_COUNT
};
// Adding or dropping an entry stops the build here, before a table with fixed slots can fall out
// of step with the enum. Two entries swapped within one list pass this check although both change
// slots, so their order has to be kept by hand.
static_assert(GL_OP_COUNT == 200);
// Operations below this number come from GL_CORE_OPS, and the extension entries start exactly at
// it, which the assertion further down checks.
constexpr u32 GL_CORE_OP_COUNT = 145;
// Not compared with the list directly, but the two assertions fix it together: 200 operations in
// all less 145 core ones leaves 55.
constexpr u32 GL_EXT_OP_COUNT = 55;
// Extension entry points that the game library imports (the rest have no import).
constexpr u32 GL_EXT_IMPORTED = 45;
// The total alone would not notice an entry moved from one list to the other, since the sum stays
// 200. This pins the border: the first extension operation must have number 145.
static_assert(GLOP_glBlendEquationSeparateOES == GL_CORE_OP_COUNT);

// Number of GL arguments of each operation.
inline constexpr u8 kGlOpArgs[GL_OP_COUNT] = {
#define GL_OP_ARGS(name, args) args,
    GL_OPS(GL_OP_ARGS)
#undef GL_OP_ARGS
};
// Names of the operations ("glAlphaFunc", ...).
inline constexpr const char* kGlOpNames[GL_OP_COUNT] = {
#define GL_OP_NAME(name, args) #name,
    GL_OPS(GL_OP_NAME)
#undef GL_OP_NAME
};

// Slot of an operation in the table of the GlInterface part (two destructors first) and in the
// main table of the backend and the state tracker (four device operations first).
constexpr u32 gl_iface_slot(GlOp op) { return 2 + op; }
// The main table has two more entries in front than the GlInterface part, so the same operation
// sits two slots later: glAlphaFunc is slot 4 here and 2 there, glClipPlanexIMG 203 and 201. The
// two results must not be mixed up, or a call lands on a neighbouring operation. The null device's
// main table ends after its four device operations, so this slot does not apply to it.
constexpr u32 gl_main_slot(GlOp op) { return 4 + op; }
