// GL ES 1.1 on desktop OpenGL: the desktop entry-point table (`dgl_` pointers), how it is
// filled (from the driver or with the GL call log), and the GL state the shim itself keeps.
//
// Every ES import (imp_gl...) converts its guest words and calls through this table; a null
// pointer makes the call a no-op. The table is filled once, before the game draws.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>

// GL ES enums that the desktop headers do not define.
#define GL_TEXTURE_CROP_RECT_OES 0x8B9D
#define GL_TEXTURE_GEN_STR_OES 0x8D60
#define GL_ETC1_RGB8_OES 0x8D64
#define GL_MAX_VERTEX_UNITS_OES 0x86A4
#define GL_MAX_PALETTE_MATRICES_OES 0x8842
#define GL_ATC_RGB_AMD 0x8C92
#define GL_ATC_RGBA_EXPLICIT_ALPHA_AMD 0x8C93
#define GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD 0x87EE

// The 126 desktop functions the shim calls, in the order they are looked up in the driver.
// clang-format off
#define DGL_ENTRY_POINTS(X)                                                                             \
    X(glActiveTexture) X(glAlphaFunc) X(glBindBuffer) X(glBindTexture) X(glBlendFunc)                   \
    X(glBlendFuncSeparate) X(glBlendEquation) X(glBlendEquationSeparate) X(glBufferData)                \
    X(glBufferSubData) X(glClear) X(glClearColor) X(glClearDepth) X(glClearStencil)                     \
    X(glClientActiveTexture) X(glColor4f) X(glColor4ub) X(glColorMask) X(glColorPointer)                \
    X(glCopyTexImage2D) X(glCopyTexSubImage2D) X(glCullFace) X(glDeleteBuffers) X(glDeleteTextures)     \
    X(glDepthFunc) X(glDepthMask) X(glDepthRange) X(glDisable) X(glDisableClientState) X(glDrawArrays)  \
    X(glDrawElements) X(glEnable) X(glEnableClientState) X(glFinish) X(glFlush) X(glFogf) X(glFogfv)    \
    X(glFrontFace) X(glFrustum) X(glGenBuffers) X(glGenTextures) X(glGetBooleanv)                       \
    X(glGetBufferParameteriv) X(glGetError) X(glGetFloatv) X(glGetIntegerv) X(glGetLightfv)             \
    X(glGetMaterialfv) X(glGetPointerv) X(glGetString) X(glGetTexEnvfv) X(glGetTexEnviv)                \
    X(glGetTexParameterfv) X(glGetTexParameteriv) X(glHint) X(glIsBuffer) X(glIsEnabled) X(glIsTexture) \
    X(glLightModelf) X(glLightModelfv) X(glLightf) X(glLightfv) X(glLineWidth) X(glLoadIdentity)        \
    X(glLoadMatrixf) X(glLogicOp) X(glMaterialf) X(glMaterialfv) X(glMatrixMode) X(glMultMatrixf)       \
    X(glMultiTexCoord4f) X(glNormal3f) X(glNormalPointer) X(glOrtho) X(glPixelStorei)                   \
    X(glPointParameterf) X(glPointParameterfv) X(glPointSize) X(glPolygonOffset) X(glPopMatrix)         \
    X(glPushMatrix) X(glReadPixels) X(glRotatef) X(glSampleCoverage) X(glScalef) X(glScissor)           \
    X(glShadeModel) X(glStencilFunc) X(glStencilMask) X(glStencilOp) X(glTexCoordPointer) X(glTexEnvf)  \
    X(glTexEnvfv) X(glTexEnvi) X(glTexEnviv) X(glTexGenf) X(glTexGeni) X(glTexGenfv) X(glTexGeniv)      \
    X(glTexImage2D) X(glTexParameterf) X(glTexParameterfv) X(glTexParameteri) X(glTexParameteriv)       \
    X(glTexSubImage2D) X(glTranslatef) X(glVertexPointer) X(glViewport) X(glMapBuffer) X(glUnmapBuffer) \
    X(glClipPlane) X(glBindFramebufferEXT) X(glBindRenderbufferEXT) X(glDeleteFramebuffersEXT)          \
    X(glDeleteRenderbuffersEXT) X(glFramebufferRenderbufferEXT) X(glFramebufferTexture2DEXT)            \
    X(glGenFramebuffersEXT) X(glGenRenderbuffersEXT) X(glCheckFramebufferStatusEXT)                     \
    X(glRenderbufferStorageEXT) X(glIsFramebufferEXT) X(glIsRenderbufferEXT)                            \
    X(glGetRenderbufferParameterivEXT) X(glGetFramebufferAttachmentParameterivEXT)                      \
    X(glGenerateMipmapEXT)
// clang-format on

// One pointer per desktop function, with the desktop prototype; all null at start.
#define DGL_DECLARE(name) extern decltype(&::name) dgl_##name;
DGL_ENTRY_POINTS(DGL_DECLARE)
#undef DGL_DECLARE

constexpr uint32_t DGL_COUNT = 126;
// The desktop names, in table order.
extern const char* const dgl_names[DGL_COUNT];

// Fills every pointer by name through `lookup` (SDL_GL_GetProcAddress for a window); a name
// the driver does not know leaves its pointer null, silently.
void gl_load_entry_points(void* (*lookup)(const char* name));

// ---- GL call log (the desktop table pointed at the `lg_` functions) ----
extern FILE* glogf;
// Points every desktop pointer at its logging function writing to `f`. A null stream (a log
// file that could not be opened) ends the start-up with a "!! " line and status 2.
void gl_install_log_backend(FILE* f);
// Opens `path` for writing and installs the log on it; on failure reports the path and the
// reason and exits with status 2.
void gl_open_log_backend(const char* path);

// ---- GL state the shim remembers ----
extern uint32_t g_unpack_align;  // last GL_UNPACK_ALIGNMENT the game set (4 at start)
extern uint32_t cv_matrix_mode;  // last glMatrixMode (GL_MODELVIEW at start)

// ---- argument conversions ----
// 16.16 fixed point to single precision: nearest float, then scaled by 2^-16 in float.
inline float fixed_to_float(uint32_t x) { return float(int32_t(x)) * (1.0f / 65536.0f); }
// 16.16 fixed point to double, scaled in double (exact).
inline double fixed_to_double(uint32_t x) { return double(int32_t(x)) * (1.0 / 65536.0); }
// Texture-environment pnames whose values are enums, never scaled.
bool is_texenv_enum(uint32_t pname);

// Puts the whole GL subsystem back to its start state (null table, no log, defaults, no
// replacement records, fresh trace counters) so that tests start clean.
void gl_reset_for_tests();
