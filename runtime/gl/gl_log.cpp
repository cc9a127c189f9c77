// GL call log backend: every desktop GL call of the ES entry points becomes one text line
// "name(arg, arg, ...)" in a file, and nothing is drawn.
//
// Arguments are printed by their desktop parameter type: unsigned values %u, signed %d,
// floats and doubles %g, GLboolean and GLubyte %u of their byte, pointers %p. The game still
// gets defined answers: generators hand out names counting up from 1 per kind of object, and
// queries write zeros into the values they would fill, so runs repeat exactly.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "gl/gl_internal.h"
#include "run_end.h"

// Stands in for a desktop GL driver by writing calls to a text file. gl_install_log_backend stores
// the file in glogf and points the dgl_ function pointers at the lg_ functions below, so code
// calling through those pointers needs no change. An lg_ function passes its arguments to lg,
// which prints them one by one through put_arg, and then fills output parameters or returns a
// constant. Apart from glogf and the name counters no GL state is kept, so queries do not reflect
// earlier calls. The file must be installed before an lg_ function runs, because lg writes to
// glogf without testing it.
FILE *glogf = nullptr;

namespace {

// Last name handed out per kind of object, 0 when none has been. The counters are separate, so
// texture 1 and buffer 1 can exist together, as in real GL.
GLuint next_texture, next_buffer, next_framebuffer, next_renderbuffer;

// Picks the format from the static type at compile time, so an lg_ function's parameter types
// decide how its line looks. The order of the tests matters: one-byte types are caught before the
// signed test, so a signed byte of -1 would print as 255.
template <class T>
void put_arg(T v) {
    if constexpr (std::is_pointer_v<T>) {
        // Only the address is printed, never what it points to. The text for a given address, null
        // included, is up to the C library.
        std::fprintf(glogf, "%p", reinterpret_cast<const void *>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        // %g keeps six significant digits: 0.5 prints as 0.5 and 1234567 as 1.23457e+06, so values
        // that differ further down look the same in the log.
        std::fprintf(glogf, "%g", double(v));
    } else if constexpr (sizeof(T) == 1) {
        // Printed as a number, not a character: a GLubyte of 255 gives 255. A GLboolean shows its
        // raw byte, which need not be 0 or 1.
        std::fprintf(glogf, "%u", unsigned(v) & 0xFFu);
    } else if constexpr (std::is_signed_v<T>) {
        // Widening to long lets one format serve GLint, GLsizei and the pointer-sized GLintptr and
        // GLsizeiptr; the digits are the same as %d would give.
        std::fprintf(glogf, "%ld", long(v));
    } else {
        std::fprintf(glogf, "%lu", static_cast<unsigned long>(v));
    }
}

// Writes one line: the name, then the arguments in parentheses.
template <class... A>
void lg(const char *name, A... args) {
    std::fputs(name, glogf);
    std::fputc('(', glogf);
    // The separator is empty for the first argument and becomes a comma and space after it. The
    // comma fold runs strictly left to right, so arguments keep their order: lg("glBlendFunc",
    // 770, 771) writes glBlendFunc(770, 771). With no arguments the fold does nothing and the line
    // is just name().
    const char *sep = "";
    ((std::fputs(sep, glogf), put_arg(args), sep = ", "), ...);
    (void)sep;  // unused when there are no arguments
    // Ends the line but does not flush, so recent lines may still sit in the stdio buffer.
    std::fputs(")\n", glogf);
}

// Increments before storing, so the first name is 1 and 0 stays free for GL's meaning of no
// object. With the counter at 2 and n = 3 the caller gets 3, 4 and 5. A null array leaves the
// counter alone, and n of zero or less hands out nothing.
void hand_out_names(GLuint &counter, GLsizei n, GLuint *names) {
    if (!names) return;
    for (GLsizei i = 0; i < n; i++) names[i] = ++counter;
}

// Writes n default values: 0 for numbers, GL_FALSE for GLboolean, null for pointers. The caller's
// array must hold n elements, so the count functions below must not answer more than GL itself
// would write for that name.
template <class T>
void zero(T *params, uint32_t n) {
    if (!params) return;
    for (uint32_t i = 0; i < n; i++) params[i] = T();
}

// Number of values glGet{Integer,Float,Boolean}v writes for a state name.
uint32_t state_value_count(GLenum pname) {
    // The groups follow the sizes GL defines: 4x4 matrices, then boxes and colours,
    // three-component values, and pairs such as ranges. A count too large would write past the
    // caller's array; one too small would leave old values in its tail.
    switch (pname) {
        case GL_MODELVIEW_MATRIX:
        case GL_PROJECTION_MATRIX:
        case GL_TEXTURE_MATRIX:
            return 16;
        case GL_VIEWPORT:
        case GL_SCISSOR_BOX:
        case GL_COLOR_CLEAR_VALUE:
        case GL_COLOR_WRITEMASK:
        case GL_CURRENT_COLOR:
        case GL_CURRENT_TEXTURE_COORDS:
        case GL_FOG_COLOR:
        case GL_LIGHT_MODEL_AMBIENT:
            return 4;
        case GL_CURRENT_NORMAL:
        case GL_POINT_DISTANCE_ATTENUATION:
            return 3;
        // Both dimensions are zeroed here; for glGetIntegerv, log_backend_answer in gl_query.cpp
        // then replaces the pair with 2048.
        case GL_MAX_VIEWPORT_DIMS:
        case GL_DEPTH_RANGE:
        case GL_ALIASED_POINT_SIZE_RANGE:
        case GL_ALIASED_LINE_WIDTH_RANGE:
        case GL_SMOOTH_POINT_SIZE_RANGE:
        case GL_SMOOTH_LINE_WIDTH_RANGE:
            return 2;
        // A state not listed above counts as a single value, so one with several values needs its
        // own case or only its first element is zeroed.
        default:
            return 1;
    }
}

uint32_t light_value_count(GLenum pname) {
    // Relies on GL numbering GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR and GL_POSITION consecutively;
    // all four hold four values. The spot direction has three, and the remaining light parameters,
    // such as cutoff and attenuation, are single numbers.
    if (pname >= GL_AMBIENT && pname <= GL_POSITION) return 4;
    return pname == GL_SPOT_DIRECTION ? 3 : 1;
}
// Shininess is the single scalar here; other names are taken as four-component colours.
uint32_t material_value_count(GLenum pname) { return pname == GL_SHININESS ? 1 : 4; }
uint32_t texenv_value_count(GLenum pname) { return pname == GL_TEXTURE_ENV_COLOR ? 4 : 1; }
uint32_t texparam_value_count(GLenum pname) {
    // The border colour has four components and the OES crop rectangle four numbers; filters, wrap
    // modes and the like are single values.
    return (pname == GL_TEXTURE_BORDER_COLOR || pname == GL_TEXTURE_CROP_RECT_OES) ? 4 : 1;
}

// The lg_ functions share one pattern: the name is lg_ plus the GL name, which LG_INSTALL depends
// on, and the signature is the desktop one, so it fits the dgl_ pointer and gives put_arg the
// right types. Enums appear as decimal numbers: GL_TEXTURE0 (0x84C0) logs as
// glActiveTexture(33984).
void lg_glActiveTexture(GLenum texture) { lg("glActiveTexture", texture); }
void lg_glAlphaFunc(GLenum func, GLclampf ref) { lg("glAlphaFunc", func, ref); }
void lg_glBindBuffer(GLenum target, GLuint buffer) { lg("glBindBuffer", target, buffer); }
// The binding is logged but not remembered, so a later query for the bound texture still reads 0.
void lg_glBindTexture(GLenum target, GLuint texture) { lg("glBindTexture", target, texture); }
void lg_glBlendFunc(GLenum sfactor, GLenum dfactor) { lg("glBlendFunc", sfactor, dfactor); }
void lg_glBlendFuncSeparate(GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha) {
    lg("glBlendFuncSeparate", sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha);
}
void lg_glBlendEquation(GLenum mode) { lg("glBlendEquation", mode); }
void lg_glBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
    lg("glBlendEquationSeparate", modeRGB, modeAlpha);
}
// The buffer contents are neither copied nor read; the line shows only their size and address.
void lg_glBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage) {
    lg("glBufferData", target, size, data, usage);
}
void lg_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
    lg("glBufferSubData", target, offset, size, data);
}
void lg_glClear(GLbitfield mask) { lg("glClear", mask); }
// GLclampf is a plain float and nothing clamps it here, so a component of 1.5 is logged as 1.5.
void lg_glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    lg("glClearColor", red, green, blue, alpha);
}
void lg_glClearDepth(GLclampd depth) { lg("glClearDepth", depth); }
void lg_glClearStencil(GLint s) { lg("glClearStencil", s); }
void lg_glClientActiveTexture(GLenum texture) { lg("glClientActiveTexture", texture); }
void lg_glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    lg("glColor4f", red, green, blue, alpha);
}
void lg_glColor4ub(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) {
    lg("glColor4ub", red, green, blue, alpha);
}
void lg_glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
    lg("glColorMask", red, green, blue, alpha);
}
// With a buffer object bound, GL takes ptr as a byte offset instead of an address; the log prints
// both the same way, so the preceding glBindBuffer line tells which it is.
void lg_glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *ptr) {
    lg("glColorPointer", size, type, stride, ptr);
}
void lg_glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                         GLsizei height, GLint border) {
    lg("glCopyTexImage2D", target, level, internalformat, x, y, width, height, border);
}
void lg_glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                            GLsizei width, GLsizei height) {
    lg("glCopyTexSubImage2D", target, level, xoffset, yoffset, x, y, width, height);
}
void lg_glCullFace(GLenum mode) { lg("glCullFace", mode); }
void lg_glDeleteBuffers(GLsizei n, const GLuint *buffers) { lg("glDeleteBuffers", n, buffers); }
// Logs the count and the array's address, not the names in it. Deleted names are not reused, since
// the counters only go up.
void lg_glDeleteTextures(GLsizei n, const GLuint *textures) { lg("glDeleteTextures", n, textures); }
void lg_glDepthFunc(GLenum func) { lg("glDepthFunc", func); }
void lg_glDepthMask(GLboolean flag) { lg("glDepthMask", flag); }
void lg_glDepthRange(GLclampd near_val, GLclampd far_val) { lg("glDepthRange", near_val, far_val); }
void lg_glDisable(GLenum cap) { lg("glDisable", cap); }
void lg_glDisableClientState(GLenum cap) { lg("glDisableClientState", cap); }
void lg_glDrawArrays(GLenum mode, GLint first, GLsizei count) { lg("glDrawArrays", mode, first, count); }
// Neither the indices nor the vertex arrays are read, so bad pointers in a draw call do not show
// up under this backend.
void lg_glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices) {
    lg("glDrawElements", mode, count, type, indices);
}
void lg_glEnable(GLenum cap) { lg("glEnable", cap); }
void lg_glEnableClientState(GLenum cap) { lg("glEnableClientState", cap); }
// Writes glFinish() and nothing more; it does not flush the log file.
void lg_glFinish() { lg("glFinish"); }
void lg_glFlush() { lg("glFlush"); }
void lg_glFogf(GLenum pname, GLfloat param) { lg("glFogf", pname, param); }
// Like the other functions taking a const array, it logs the address and not the values behind it.
void lg_glFogfv(GLenum pname, const GLfloat *params) { lg("glFogfv", pname, params); }
void lg_glFrontFace(GLenum mode) { lg("glFrontFace", mode); }
void lg_glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val,
                  GLdouble far_val) {
    lg("glFrustum", left, right, bottom, top, near_val, far_val);
}
// The line is written before the names are filled in and holds the array's address, so the names
// given out must be read from later calls such as glBindBuffer.
void lg_glGenBuffers(GLsizei n, GLuint *buffers) {
    lg("glGenBuffers", n, buffers);
    hand_out_names(next_buffer, n, buffers);
}
void lg_glGenTextures(GLsizei n, GLuint *textures) {
    lg("glGenTextures", n, textures);
    hand_out_names(next_texture, n, textures);
}
void lg_glGetBooleanv(GLenum pname, GLboolean *params) {
    lg("glGetBooleanv", pname, params);
    zero(params, state_value_count(pname));
}
void lg_glGetBufferParameteriv(GLenum target, GLenum pname, GLint *params) {
    lg("glGetBufferParameteriv", target, pname, params);
    zero(params, 1);
}
// 0 is GL_NO_ERROR, so a loop that drains errors until none is left ends after one call.
GLenum lg_glGetError() {
    lg("glGetError");
    return 0;
}
// A matrix query fills 16 zeros, not the identity matrix, whatever was loaded before.
void lg_glGetFloatv(GLenum pname, GLfloat *params) {
    lg("glGetFloatv", pname, params);
    zero(params, state_value_count(pname));
}
// The glGetIntegerv import answers some names itself, and those produce no line here. For the rest
// it calls this function first and then, as glogf is set, overwrites the zeros for limits such as
// GL_MAX_TEXTURE_SIZE.
void lg_glGetIntegerv(GLenum pname, GLint *params) {
    lg("glGetIntegerv", pname, params);
    zero(params, state_value_count(pname));
}
void lg_glGetLightfv(GLenum light, GLenum pname, GLfloat *params) {
    lg("glGetLightfv", light, pname, params);
    zero(params, light_value_count(pname));
}
void lg_glGetMaterialfv(GLenum face, GLenum pname, GLfloat *params) {
    lg("glGetMaterialfv", face, pname, params);
    zero(params, material_value_count(pname));
}
// The element type is itself a pointer, so zero stores one null pointer.
void lg_glGetPointerv(GLenum pname, GLvoid **params) {
    lg("glGetPointerv", pname, params);
    zero(params, 1);
}
// A string literal lives for the whole run, matching GL's rule that the caller does not free the
// result. The glGetString import in gl_query.cpp answers from its own strings without calling
// this.
const GLubyte *lg_glGetString(GLenum name) {
    lg("glGetString", name);
    return reinterpret_cast<const GLubyte *>("log-backend");
}
void lg_glGetTexEnvfv(GLenum target, GLenum pname, GLfloat *params) {
    lg("glGetTexEnvfv", target, pname, params);
    zero(params, texenv_value_count(pname));
}
void lg_glGetTexEnviv(GLenum target, GLenum pname, GLint *params) {
    lg("glGetTexEnviv", target, pname, params);
    zero(params, texenv_value_count(pname));
}
void lg_glGetTexParameterfv(GLenum target, GLenum pname, GLfloat *params) {
    lg("glGetTexParameterfv", target, pname, params);
    zero(params, texparam_value_count(pname));
}
void lg_glGetTexParameteriv(GLenum target, GLenum pname, GLint *params) {
    lg("glGetTexParameteriv", target, pname, params);
    zero(params, texparam_value_count(pname));
}
void lg_glHint(GLenum target, GLenum mode) { lg("glHint", target, mode); }
// Answers false even for names from glGenBuffers, as no record of live objects is kept;
// glIsTexture and the framebuffer and renderbuffer tests do the same.
GLboolean lg_glIsBuffer(GLuint buffer) {
    lg("glIsBuffer", buffer);
    return 0;
}
// False for any capability, including one just enabled.
GLboolean lg_glIsEnabled(GLenum cap) {
    lg("glIsEnabled", cap);
    return 0;
}
GLboolean lg_glIsTexture(GLuint texture) {
    lg("glIsTexture", texture);
    return 0;
}
void lg_glLightModelf(GLenum pname, GLfloat param) { lg("glLightModelf", pname, param); }
void lg_glLightModelfv(GLenum pname, const GLfloat *params) { lg("glLightModelfv", pname, params); }
void lg_glLightf(GLenum light, GLenum pname, GLfloat param) { lg("glLightf", light, pname, param); }
void lg_glLightfv(GLenum light, GLenum pname, const GLfloat *params) {
    lg("glLightfv", light, pname, params);
}
void lg_glLineWidth(GLfloat width) { lg("glLineWidth", width); }
void lg_glLoadIdentity() { lg("glLoadIdentity"); }
void lg_glLoadMatrixf(const GLfloat *m) { lg("glLoadMatrixf", m); }
void lg_glLogicOp(GLenum opcode) { lg("glLogicOp", opcode); }
void lg_glMaterialf(GLenum face, GLenum pname, GLfloat param) { lg("glMaterialf", face, pname, param); }
void lg_glMaterialfv(GLenum face, GLenum pname, const GLfloat *params) {
    lg("glMaterialfv", face, pname, params);
}
void lg_glMatrixMode(GLenum mode) { lg("glMatrixMode", mode); }
void lg_glMultMatrixf(const GLfloat *m) { lg("glMultMatrixf", m); }
void lg_glMultiTexCoord4f(GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    lg("glMultiTexCoord4f", target, s, t, r, q);
}
void lg_glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz) { lg("glNormal3f", nx, ny, nz); }
void lg_glNormalPointer(GLenum type, GLsizei stride, const GLvoid *ptr) {
    lg("glNormalPointer", type, stride, ptr);
}
void lg_glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val,
                GLdouble far_val) {
    lg("glOrtho", left, right, bottom, top, near_val, far_val);
}
void lg_glPixelStorei(GLenum pname, GLint param) { lg("glPixelStorei", pname, param); }
void lg_glPointParameterf(GLenum pname, GLfloat param) { lg("glPointParameterf", pname, param); }
void lg_glPointParameterfv(GLenum pname, const GLfloat *params) { lg("glPointParameterfv", pname, params); }
void lg_glPointSize(GLfloat size) { lg("glPointSize", size); }
void lg_glPolygonOffset(GLfloat factor, GLfloat units) { lg("glPolygonOffset", factor, units); }
void lg_glPopMatrix() { lg("glPopMatrix"); }
void lg_glPushMatrix() { lg("glPushMatrix"); }
// Leaves the pixel memory untouched, unlike the parameter queries that write zeros, so the caller
// sees whatever the memory held before.
void lg_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     GLvoid *pixels) {
    lg("glReadPixels", x, y, width, height, format, type, pixels);
}
void lg_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { lg("glRotatef", angle, x, y, z); }
void lg_glSampleCoverage(GLclampf value, GLboolean invert) { lg("glSampleCoverage", value, invert); }
void lg_glScalef(GLfloat x, GLfloat y, GLfloat z) { lg("glScalef", x, y, z); }
void lg_glScissor(GLint x, GLint y, GLsizei width, GLsizei height) { lg("glScissor", x, y, width, height); }
void lg_glShadeModel(GLenum mode) { lg("glShadeModel", mode); }
void lg_glStencilFunc(GLenum func, GLint ref, GLuint mask) { lg("glStencilFunc", func, ref, mask); }
void lg_glStencilMask(GLuint mask) { lg("glStencilMask", mask); }
void lg_glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) { lg("glStencilOp", fail, zfail, zpass); }
void lg_glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *ptr) {
    lg("glTexCoordPointer", size, type, stride, ptr);
}
void lg_glTexEnvf(GLenum target, GLenum pname, GLfloat param) { lg("glTexEnvf", target, pname, param); }
void lg_glTexEnvfv(GLenum target, GLenum pname, const GLfloat *params) {
    lg("glTexEnvfv", target, pname, params);
}
void lg_glTexEnvi(GLenum target, GLenum pname, GLint param) { lg("glTexEnvi", target, pname, param); }
void lg_glTexEnviv(GLenum target, GLenum pname, const GLint *params) {
    lg("glTexEnviv", target, pname, params);
}
// One glTexGenfOES import call with GL_TEXTURE_GEN_STR_OES reaches this three times, so the log
// shows separate lines for S, T and R. The other three glTexGen functions behave alike.
void lg_glTexGenf(GLenum coord, GLenum pname, GLfloat param) { lg("glTexGenf", coord, pname, param); }
void lg_glTexGeni(GLenum coord, GLenum pname, GLint param) { lg("glTexGeni", coord, pname, param); }
void lg_glTexGenfv(GLenum coord, GLenum pname, const GLfloat *params) {
    lg("glTexGenfv", coord, pname, params);
}
void lg_glTexGeniv(GLenum coord, GLenum pname, const GLint *params) {
    lg("glTexGeniv", coord, pname, params);
}
// internalFormat is signed here but an unsigned GLenum in glCopyTexImage2D, following the desktop
// signatures; format values are positive, so both print the same digits.
void lg_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                     GLint border, GLenum format, GLenum type, const GLvoid *pixels) {
    lg("glTexImage2D", target, level, internalFormat, width, height, border, format, type, pixels);
}
void lg_glTexParameterf(GLenum target, GLenum pname, GLfloat param) {
    lg("glTexParameterf", target, pname, param);
}
void lg_glTexParameterfv(GLenum target, GLenum pname, const GLfloat *params) {
    lg("glTexParameterfv", target, pname, params);
}
void lg_glTexParameteri(GLenum target, GLenum pname, GLint param) {
    lg("glTexParameteri", target, pname, param);
}
void lg_glTexParameteriv(GLenum target, GLenum pname, const GLint *params) {
    lg("glTexParameteriv", target, pname, params);
}
void lg_glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                        GLsizei height, GLenum format, GLenum type, const GLvoid *pixels) {
    lg("glTexSubImage2D", target, level, xoffset, yoffset, width, height, format, type, pixels);
}
void lg_glTranslatef(GLfloat x, GLfloat y, GLfloat z) { lg("glTranslatef", x, y, z); }
void lg_glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *ptr) {
    lg("glVertexPointer", size, type, stride, ptr);
}
void lg_glViewport(GLint x, GLint y, GLsizei width, GLsizei height) { lg("glViewport", x, y, width, height); }
// Null is GL's own answer for a failed mapping, so callers must handle it before writing through
// the result.
void *lg_glMapBuffer(GLenum target, GLenum access) {
    lg("glMapBuffer", target, access);
    return nullptr;
}
GLboolean lg_glUnmapBuffer(GLenum target) {
    lg("glUnmapBuffer", target);
    return 0;
}
void lg_glClipPlane(GLenum plane, const GLdouble *equation) { lg("glClipPlane", plane, equation); }
// The framebuffer functions log under their desktop EXT names, which is what to search the file
// for, not an OES name.
void lg_glBindFramebufferEXT(GLenum target, GLuint framebuffer) {
    lg("glBindFramebufferEXT", target, framebuffer);
}
void lg_glBindRenderbufferEXT(GLenum target, GLuint renderbuffer) {
    lg("glBindRenderbufferEXT", target, renderbuffer);
}
void lg_glDeleteFramebuffersEXT(GLsizei n, const GLuint *framebuffers) {
    lg("glDeleteFramebuffersEXT", n, framebuffers);
}
void lg_glDeleteRenderbuffersEXT(GLsizei n, const GLuint *renderbuffers) {
    lg("glDeleteRenderbuffersEXT", n, renderbuffers);
}
void lg_glFramebufferRenderbufferEXT(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                     GLuint renderbuffer) {
    lg("glFramebufferRenderbufferEXT", target, attachment, renderbuffertarget, renderbuffer);
}
void lg_glFramebufferTexture2DEXT(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                  GLint level) {
    lg("glFramebufferTexture2DEXT", target, attachment, textarget, texture, level);
}
// Framebuffers and renderbuffers count separately, so the first of each is named 1.
void lg_glGenFramebuffersEXT(GLsizei n, GLuint *framebuffers) {
    lg("glGenFramebuffersEXT", n, framebuffers);
    hand_out_names(next_framebuffer, n, framebuffers);
}
void lg_glGenRenderbuffersEXT(GLsizei n, GLuint *renderbuffers) {
    lg("glGenRenderbuffersEXT", n, renderbuffers);
    hand_out_names(next_renderbuffer, n, renderbuffers);
}
GLenum lg_glCheckFramebufferStatusEXT(GLenum target) {
    lg("glCheckFramebufferStatusEXT", target);
    return 0;
}
void lg_glRenderbufferStorageEXT(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    lg("glRenderbufferStorageEXT", target, internalformat, width, height);
}
GLboolean lg_glIsFramebufferEXT(GLuint framebuffer) {
    lg("glIsFramebufferEXT", framebuffer);
    return 0;
}
GLboolean lg_glIsRenderbufferEXT(GLuint renderbuffer) {
    lg("glIsRenderbufferEXT", renderbuffer);
    return 0;
}
void lg_glGetRenderbufferParameterivEXT(GLenum target, GLenum pname, GLint *params) {
    lg("glGetRenderbufferParameterivEXT", target, pname, params);
    zero(params, 1);
}
void lg_glGetFramebufferAttachmentParameterivEXT(GLenum target, GLenum attachment, GLenum pname,
                                                 GLint *params) {
    lg("glGetFramebufferAttachmentParameterivEXT", target, attachment, pname, params);
    zero(params, 1);
}
void lg_glGenerateMipmapEXT(GLenum target) { lg("glGenerateMipmapEXT", target); }

}  // namespace

// Takes an already open file and redirects the dgl_ pointers to the lg_ functions. The file must
// stay open as long as GL calls can arrive; nothing here closes it. A null file ends the process
// with status 2.
void gl_install_log_backend(FILE *f) {
    if (!f) {
        std::fputs("!! cannot open the GL call log for writing\n", stderr);
        std::exit(2);
    }
    glogf = f;
// Pastes the entry name onto both prefixes: LG_INSTALL(glClear) becomes dgl_glClear = lg_glClear;.
// An entry point added to DGL_ENTRY_POINTS therefore needs an lg_ function with a matching
// signature, or this does not compile.
#define LG_INSTALL(name) dgl_##name = lg_##name;
    DGL_ENTRY_POINTS(LG_INSTALL)
#undef LG_INSTALL
}

// Opens the log by path and installs it. Mode "w" empties an existing file, so each run starts a
// fresh log. A failed open is reported here, where path and errno are known, and ends the process
// with status 2.
void gl_open_log_backend(const char *path) {
    FILE *f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "!! cannot open the GL call log %s: %s\n", path, std::strerror(errno));
        std::exit(2);
    }
    // Registered before the install, so the file is already being watched when the first GL line
    // can be written.
    runend::watch_log("the GL call log", path, f);
    gl_install_log_backend(f);
}

// Forgets the file without closing it and restarts the names at 1. The dgl_ pointers are left as
// they are, so a backend has to be installed again before the next GL call. With glogf null,
// glGetIntegerv also stops substituting its fixed limits.
void gl_log_reset() {
    glogf = nullptr;
    next_texture = next_buffer = next_framebuffer = next_renderbuffer = 0;
}
