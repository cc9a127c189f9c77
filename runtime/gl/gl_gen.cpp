// The mechanical ES entry points: forwarded to the desktop function of the same name, or to
// the desktop name that stands for an OES or float entry point, with the guest words converted
// to the desktop parameter types (see gl_internal.h).
#include "front/window_view.h"
#include "gl/gl_internal.h"

// --- forwarded under the same name ---
IMPORT_FN(glActiveTexture) {
    // The name given to tr is the one the game called, also further down where the desktop
    // function has another name.
    tr("glActiveTexture");
    // The words are passed in the desktop function's own argument order; its parameter types, not
    // this call, tell forward how to read each one.
    return forward(dgl_glActiveTexture, r0);
}
IMPORT_FN(glAlphaFunc) {
    tr("glAlphaFunc");
    // The reference value is a float carried as its bits: 0.5 arrives as 0x3F000000 here, but as
    // 0x00008000 in glAlphaFuncx.
    return forward(dgl_glAlphaFunc, r0, r1);
}
IMPORT_FN(glBindBuffer) {
    tr("glBindBuffer");
    // Buffer names go through untranslated, so the game and the desktop context use the same
    // numbers; among the binds here only glBindFramebufferOES replaces a name.
    return forward(dgl_glBindBuffer, r0, r1);
}
IMPORT_FN(glBlendFunc) {
    tr("glBlendFunc");
    return forward(dgl_glBlendFunc, r0, r1);
}
IMPORT_FN(glBufferData) {
    tr("glBufferData");
    // A null data address in r2 asks GL to reserve the storage without filling it, so null has to
    // stay null on the way.
    return forward(dgl_glBufferData, r0, r1, r2, r3);
}
IMPORT_FN(glBufferSubData) {
    tr("glBufferSubData");
    // r1 is a byte offset into the buffer and r2 a size; only r3 is an address.
    return forward(dgl_glBufferSubData, r0, r1, r2, r3);
}
IMPORT_FN(glClear) {
    tr("glClear");
    // Clears whatever framebuffer is bound, which is the off-screen picture when the game has
    // bound 0 in a scaled window.
    return forward(dgl_glClear, r0);
}
IMPORT_FN(glClearColor) {
    tr("glClearColor");
    // Four floats by their bits: 1.0 arrives as 0x3F800000, where glClearColorx gets 0x00010000.
    return forward(dgl_glClearColor, r0, r1, r2, r3);
}
IMPORT_FN(glClearStencil) {
    tr("glClearStencil");
    return forward(dgl_glClearStencil, r0);
}
IMPORT_FN(glClientActiveTexture) {
    tr("glClientActiveTexture");
    return forward(dgl_glClientActiveTexture, r0);
}
IMPORT_FN(glColor4f) {
    tr("glColor4f");
    return forward(dgl_glColor4f, r0, r1, r2, r3);
}
IMPORT_FN(glColor4ub) {
    tr("glColor4ub");
    // Each component has a word of its own with a value from 0 to 255; they are not packed into
    // one word.
    return forward(dgl_glColor4ub, r0, r1, r2, r3);
}
IMPORT_FN(glColorMask) {
    tr("glColorMask");
    return forward(dgl_glColorMask, r0, r1, r2, r3);
}
IMPORT_FN(glColorPointer) {
    tr("glColorPointer");
    // GL keeps the address and reads the array when something is drawn, so the game's memory must
    // stay valid after this returns; with a buffer bound, r3 is an offset into it instead.
    return forward(dgl_glColorPointer, r0, r1, r2, r3);
}
IMPORT_FN(glCopyTexImage2D) {
    tr("glCopyTexImage2D");
    // Eight arguments: the first four in registers, the rest fetched by es_arg under their index
    // counted from 0, hence 4 to 7.
    return forward(dgl_glCopyTexImage2D, r0, r1, r2, r3, es_arg(sp, 4), es_arg(sp, 5), es_arg(sp, 6),
                   es_arg(sp, 7));
}
IMPORT_FN(glCopyTexSubImage2D) {
    tr("glCopyTexSubImage2D");
    // The same split as in glCopyTexImage2D, but the arguments mean other things: r2 and r3 are
    // the offsets in the texture, and the source position starts at index 4.
    return forward(dgl_glCopyTexSubImage2D, r0, r1, r2, r3, es_arg(sp, 4), es_arg(sp, 5), es_arg(sp, 6),
                   es_arg(sp, 7));
}
IMPORT_FN(glCullFace) {
    tr("glCullFace");
    return forward(dgl_glCullFace, r0);
}
IMPORT_FN(glDeleteBuffers) {
    tr("glDeleteBuffers");
    // r0 is the count and r1 the address of the names; a GLuint has 32 bits on both sides, so the
    // array needs no repacking.
    return forward(dgl_glDeleteBuffers, r0, r1);
}
IMPORT_FN(glDepthFunc) {
    tr("glDepthFunc");
    return forward(dgl_glDepthFunc, r0);
}
IMPORT_FN(glDepthMask) {
    tr("glDepthMask");
    return forward(dgl_glDepthMask, r0);
}
IMPORT_FN(glDisableClientState) {
    tr("glDisableClientState");
    return forward(dgl_glDisableClientState, r0);
}
IMPORT_FN(glEnableClientState) {
    tr("glEnableClientState");
    return forward(dgl_glEnableClientState, r0);
}
IMPORT_FN(glFinish) {
    tr("glFinish");
    return forward(dgl_glFinish);
}
IMPORT_FN(glFlush) {
    tr("glFlush");
    return forward(dgl_glFlush);
}
IMPORT_FN(glFogf) {
    tr("glFogf");
    return forward(dgl_glFogf, r0, r1);
}
IMPORT_FN(glFogfv) {
    tr("glFogfv");
    // The parameters are already floats in the guest's memory, so unlike glFogxv nothing has to be
    // counted or converted per pname.
    return forward(dgl_glFogfv, r0, r1);
}
IMPORT_FN(glFrontFace) {
    tr("glFrontFace");
    return forward(dgl_glFrontFace, r0);
}
IMPORT_FN(glGenBuffers) {
    tr("glGenBuffers");
    return forward(dgl_glGenBuffers, r0, r1);
}
IMPORT_FN(glGenTextures) {
    tr("glGenTextures");
    // An output array: the desktop writes r0 new names to the game's memory at r1.
    return forward(dgl_glGenTextures, r0, r1);
}
IMPORT_FN(glGetBooleanv) {
    tr("glGetBooleanv");
    // GL writes one byte per value, and the pname decides how many, so the room at r1 is the
    // game's to provide.
    return forward(dgl_glGetBooleanv, r0, r1);
}
IMPORT_FN(glGetBufferParameteriv) {
    tr("glGetBufferParameteriv");
    return forward(dgl_glGetBufferParameteriv, r0, r1, r2);
}
IMPORT_FN(glGetError) {
    tr("glGetError");
    // Reading an error clears it in GL, so host code that calls glGetError on this context takes
    // away an error the game would have seen here.
    return forward(dgl_glGetError);
}
IMPORT_FN(glGetFloatv) {
    tr("glGetFloatv");
    // A matrix read back is the one the desktop holds: for one loaded by glLoadMatrixx, that is
    // the matrix after cv_matrix_filter.
    return forward(dgl_glGetFloatv, r0, r1);
}
IMPORT_FN(glGetLightfv) {
    tr("glGetLightfv");
    return forward(dgl_glGetLightfv, r0, r1, r2);
}
IMPORT_FN(glGetMaterialfv) {
    tr("glGetMaterialfv");
    return forward(dgl_glGetMaterialfv, r0, r1, r2);
}
IMPORT_FN(glGetPointerv) {
    tr("glGetPointerv");
    return forward(dgl_glGetPointerv, r0, r1);
}
IMPORT_FN(glGetTexEnvfv) {
    tr("glGetTexEnvfv");
    return forward(dgl_glGetTexEnvfv, r0, r1, r2);
}
IMPORT_FN(glGetTexEnviv) {
    tr("glGetTexEnviv");
    return forward(dgl_glGetTexEnviv, r0, r1, r2);
}
IMPORT_FN(glGetTexParameterfv) {
    tr("glGetTexParameterfv");
    return forward(dgl_glGetTexParameterfv, r0, r1, r2);
}
IMPORT_FN(glGetTexParameteriv) {
    tr("glGetTexParameteriv");
    return forward(dgl_glGetTexParameteriv, r0, r1, r2);
}
IMPORT_FN(glHint) {
    tr("glHint");
    return forward(dgl_glHint, r0, r1);
}
IMPORT_FN(glIsBuffer) {
    tr("glIsBuffer");
    // The answer is the useful part here: forward's result goes back to the game as the function's
    // return value.
    return forward(dgl_glIsBuffer, r0);
}
IMPORT_FN(glIsEnabled) {
    tr("glIsEnabled");
    return forward(dgl_glIsEnabled, r0);
}
IMPORT_FN(glIsTexture) {
    tr("glIsTexture");
    return forward(dgl_glIsTexture, r0);
}
IMPORT_FN(glLightModelf) {
    tr("glLightModelf");
    return forward(dgl_glLightModelf, r0, r1);
}
IMPORT_FN(glLightModelfv) {
    tr("glLightModelfv");
    return forward(dgl_glLightModelfv, r0, r1);
}
IMPORT_FN(glLightf) {
    tr("glLightf");
    return forward(dgl_glLightf, r0, r1, r2);
}
IMPORT_FN(glLightfv) {
    tr("glLightfv");
    // As the values are floats already, the pname's element count (four for a colour, one for a
    // cutoff) is left to the desktop, where glLightxv has to work it out.
    return forward(dgl_glLightfv, r0, r1, r2);
}
IMPORT_FN(glLineWidth) {
    tr("glLineWidth");
    return forward(dgl_glLineWidth, r0);
}
IMPORT_FN(glLoadIdentity) {
    tr("glLoadIdentity");
    return forward(dgl_glLoadIdentity);
}
IMPORT_FN(glLogicOp) {
    tr("glLogicOp");
    return forward(dgl_glLogicOp, r0);
}
IMPORT_FN(glMaterialf) {
    tr("glMaterialf");
    return forward(dgl_glMaterialf, r0, r1, r2);
}
IMPORT_FN(glMaterialfv) {
    tr("glMaterialfv");
    return forward(dgl_glMaterialfv, r0, r1, r2);
}
IMPORT_FN(glMultiTexCoord4f) {
    tr("glMultiTexCoord4f");
    // The target and s, t and r fill the registers, which leaves q as the fifth argument.
    return forward(dgl_glMultiTexCoord4f, r0, r1, r2, r3, es_arg(sp, 4));
}
IMPORT_FN(glNormal3f) {
    tr("glNormal3f");
    return forward(dgl_glNormal3f, r0, r1, r2);
}
IMPORT_FN(glNormalPointer) {
    tr("glNormalPointer");
    // One argument fewer than the other array pointers: normals have three components by
    // definition, so r0 is the type and the address is in r2.
    return forward(dgl_glNormalPointer, r0, r1, r2);
}
IMPORT_FN(glPointParameterf) {
    tr("glPointParameterf");
    return forward(dgl_glPointParameterf, r0, r1);
}
IMPORT_FN(glPointParameterfv) {
    tr("glPointParameterfv");
    return forward(dgl_glPointParameterfv, r0, r1);
}
IMPORT_FN(glPointSize) {
    tr("glPointSize");
    return forward(dgl_glPointSize, r0);
}
IMPORT_FN(glPolygonOffset) {
    tr("glPolygonOffset");
    return forward(dgl_glPolygonOffset, r0, r1);
}
IMPORT_FN(glPopMatrix) {
    tr("glPopMatrix");
    // The matrix stacks are the desktop's own; no copy is kept here, so pushes and pops have to
    // reach it in the game's order.
    return forward(dgl_glPopMatrix);
}
IMPORT_FN(glPushMatrix) {
    tr("glPushMatrix");
    return forward(dgl_glPushMatrix);
}
IMPORT_FN(glReadPixels) {
    tr("glReadPixels");
    // The seventh argument is where the pixels are written. The rectangle is in the surface's
    // pixels, which also fits the off-screen picture of a scaled window, as that has the surface's
    // size.
    return forward(dgl_glReadPixels, r0, r1, r2, r3, es_arg(sp, 4), es_arg(sp, 5), es_arg(sp, 6));
}
IMPORT_FN(glRotatef) {
    tr("glRotatef");
    return forward(dgl_glRotatef, r0, r1, r2, r3);
}
IMPORT_FN(glSampleCoverage) {
    tr("glSampleCoverage");
    // Mixed types: r0 is a float by its bits, r1 the invert flag.
    return forward(dgl_glSampleCoverage, r0, r1);
}
IMPORT_FN(glScalef) {
    tr("glScalef");
    return forward(dgl_glScalef, r0, r1, r2);
}
IMPORT_FN(glScissor) {
    tr("glScissor");
    // No scaling to the window is needed: the game draws at the surface's size and the picture is
    // scaled later, when it is presented.
    return forward(dgl_glScissor, r0, r1, r2, r3);
}
IMPORT_FN(glShadeModel) {
    tr("glShadeModel");
    return forward(dgl_glShadeModel, r0);
}
IMPORT_FN(glStencilFunc) {
    tr("glStencilFunc");
    // The reference in r1 is a signed integer and the mask in r2 a set of bits; neither is a
    // float.
    return forward(dgl_glStencilFunc, r0, r1, r2);
}
IMPORT_FN(glStencilMask) {
    tr("glStencilMask");
    return forward(dgl_glStencilMask, r0);
}
IMPORT_FN(glStencilOp) {
    tr("glStencilOp");
    return forward(dgl_glStencilOp, r0, r1, r2);
}
IMPORT_FN(glTexCoordPointer) {
    tr("glTexCoordPointer");
    // Applies to the texture unit chosen by glClientActiveTexture, not the one chosen by
    // glActiveTexture, so the order of those calls matters.
    return forward(dgl_glTexCoordPointer, r0, r1, r2, r3);
}
IMPORT_FN(glTexEnvf) {
    tr("glTexEnvf");
    // Even an enum comes as a float here: GL_MODULATE (0x2100) arrives as the bits of 8448.0,
    // 0x46040000.
    return forward(dgl_glTexEnvf, r0, r1, r2);
}
IMPORT_FN(glTexEnvfv) {
    tr("glTexEnvfv");
    return forward(dgl_glTexEnvfv, r0, r1, r2);
}
IMPORT_FN(glTexEnvi) {
    tr("glTexEnvi");
    // The integer form: GL_MODULATE arrives as plain 0x2100, so pairing this entry point with the
    // float function would misread it.
    return forward(dgl_glTexEnvi, r0, r1, r2);
}
IMPORT_FN(glTexEnviv) {
    tr("glTexEnviv");
    return forward(dgl_glTexEnviv, r0, r1, r2);
}
IMPORT_FN(glTexParameterf) {
    tr("glTexParameterf");
    return forward(dgl_glTexParameterf, r0, r1, r2);
}
IMPORT_FN(glTexParameterfv) {
    tr("glTexParameterfv");
    return forward(dgl_glTexParameterfv, r0, r1, r2);
}
IMPORT_FN(glTexParameteri) {
    tr("glTexParameteri");
    // r2 is an integer here and a float's bits in glTexParameterf; the desktop function named has
    // to match the suffix.
    return forward(dgl_glTexParameteri, r0, r1, r2);
}
IMPORT_FN(glTexParameteriv) {
    tr("glTexParameteriv");
    return forward(dgl_glTexParameteriv, r0, r1, r2);
}
IMPORT_FN(glTranslatef) {
    tr("glTranslatef");
    return forward(dgl_glTranslatef, r0, r1, r2);
}
IMPORT_FN(glVertexPointer) {
    tr("glVertexPointer");
    // The address is kept by GL until the vertices are drawn, as with glColorPointer.
    return forward(dgl_glVertexPointer, r0, r1, r2, r3);
}
// --- forwarded to another desktop name ---
IMPORT_FN(glBlendFuncSeparateOES) {
    tr("glBlendFuncSeparateOES");
    // Separate blending is part of core desktop GL, so the desktop name has no suffix; the four
    // factors keep their order.
    return forward(dgl_glBlendFuncSeparate, r0, r1, r2, r3);
}
IMPORT_FN(glBlendEquationOES) {
    tr("glBlendEquationOES");
    return forward(dgl_glBlendEquation, r0);
}
IMPORT_FN(glBlendEquationSeparateOES) {
    tr("glBlendEquationSeparateOES");
    return forward(dgl_glBlendEquationSeparate, r0, r1);
}
// The game's window framebuffer (0) is the off-screen picture while a resized window scales it.
IMPORT_FN(glBindFramebufferOES) {
    tr("glBindFramebufferOES");
    // view_framebuffer also records the binding, so every bind has to pass through it. In a scaled
    // window 0 becomes the off-screen framebuffer's name, while a framebuffer of the game's own
    // keeps its name.
    return forward(dgl_glBindFramebufferEXT, r0, view_framebuffer(r1));
}
IMPORT_FN(glBindRenderbufferOES) {
    tr("glBindRenderbufferOES");
    // Renderbuffers need no such replacement: name 0 means none bound, not the window.
    return forward(dgl_glBindRenderbufferEXT, r0, r1);
}
IMPORT_FN(glDeleteFramebuffersOES) {
    tr("glDeleteFramebuffersOES");
    return forward(dgl_glDeleteFramebuffersEXT, r0, r1);
}
IMPORT_FN(glDeleteRenderbuffersOES) {
    tr("glDeleteRenderbuffersOES");
    return forward(dgl_glDeleteRenderbuffersEXT, r0, r1);
}
IMPORT_FN(glFramebufferRenderbufferOES) {
    tr("glFramebufferRenderbufferOES");
    // Acts on the framebuffer bound at the time, so it depends on the last glBindFramebufferOES.
    return forward(dgl_glFramebufferRenderbufferEXT, r0, r1, r2, r3);
}
IMPORT_FN(glFramebufferTexture2DOES) {
    tr("glFramebufferTexture2DOES");
    // The mipmap level is the fifth argument, after the texture's name in r3.
    return forward(dgl_glFramebufferTexture2DEXT, r0, r1, r2, r3, es_arg(sp, 4));
}
IMPORT_FN(glGenFramebuffersOES) {
    tr("glGenFramebuffersOES");
    // The desktop picks the names, so they cannot clash with framebuffers generated by host code
    // in the same context.
    return forward(dgl_glGenFramebuffersEXT, r0, r1);
}
IMPORT_FN(glGenRenderbuffersOES) {
    tr("glGenRenderbuffersOES");
    return forward(dgl_glGenRenderbuffersEXT, r0, r1);
}
IMPORT_FN(glCheckFramebufferStatusOES) {
    tr("glCheckFramebufferStatusOES");
    // The status goes back untranslated; the OES and EXT extensions share its values, such as
    // 0x8CD5 for complete.
    return forward(dgl_glCheckFramebufferStatusEXT, r0);
}
IMPORT_FN(glRenderbufferStorageOES) {
    tr("glRenderbufferStorageOES");
    return forward(dgl_glRenderbufferStorageEXT, r0, r1, r2, r3);
}
IMPORT_FN(glIsFramebufferOES) {
    tr("glIsFramebufferOES");
    return forward(dgl_glIsFramebufferEXT, r0);
}
IMPORT_FN(glIsRenderbufferOES) {
    tr("glIsRenderbufferOES");
    return forward(dgl_glIsRenderbufferEXT, r0);
}
IMPORT_FN(glGetRenderbufferParameterivOES) {
    tr("glGetRenderbufferParameterivOES");
    return forward(dgl_glGetRenderbufferParameterivEXT, r0, r1, r2);
}
IMPORT_FN(glGetFramebufferAttachmentParameterivOES) {
    tr("glGetFramebufferAttachmentParameterivOES");
    // r3 is an output address, to which the desktop writes the attachment's value.
    return forward(dgl_glGetFramebufferAttachmentParameterivEXT, r0, r1, r2, r3);
}
IMPORT_FN(glGenerateMipmapOES) {
    tr("glGenerateMipmapOES");
    return forward(dgl_glGenerateMipmapEXT, r0);
}
IMPORT_FN(glMapBufferOES) {
    tr("glMapBufferOES");
    return forward(dgl_glMapBuffer, r0, r1);
}
IMPORT_FN(glUnmapBufferOES) {
    tr("glUnmapBufferOES");
    // GL answers false when the buffer's contents were lost while it was mapped, so the result has
    // to reach the game.
    return forward(dgl_glUnmapBuffer, r0);
}

// --- single-precision entry points whose desktop function takes doubles ---
IMPORT_FN(glClearDepthf) {
    tr("glClearDepthf");
    // The word is first read as a float and then widened to double: 0x3F800000 becomes 1.0.
    // Widening the integer itself would give 1065353216.0.
    if (dgl_glClearDepth) dgl_glClearDepth(asf(r0));
    return 0;
}

IMPORT_FN(glDepthRangef) {
    tr("glDepthRangef");
    // Each bound is widened on its own; a float fits a double exactly, so nothing is rounded.
    if (dgl_glDepthRange) dgl_glDepthRange(asf(r0), asf(r1));
    return 0;
}

IMPORT_FN(glOrthof) {
    tr("glOrthof");
    // Near and far are the arguments at index 4 and 5, and like the others they are float bits.
    // The projection goes straight to the desktop, not through a cv_ function as in glFrustumx.
    if (dgl_glOrtho) dgl_glOrtho(asf(r0), asf(r1), asf(r2), asf(r3), asf(es_arg(sp, 4)), asf(es_arg(sp, 5)));
    return 0;
}

IMPORT_FN(glClipPlanef) {
    tr("glClipPlanef");
    if (!dgl_glClipPlane) return 0;
    const float* eq = ptr<const float>(r1);
    // Copied into doubles because glClipPlane takes an array: given the guest's floats in place,
    // it would read each pair of them as one double and run past the fourth.
    GLdouble d[4] = {eq[0], eq[1], eq[2], eq[3]};
    dgl_glClipPlane(r0, d);
    return 0;
}
