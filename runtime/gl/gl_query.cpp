// GL strings, integer queries and capability filters: the shim presents one fixed GL ES 1.1
// implementation (ETC1 the only compressed format) whatever the desktop driver is, holds the
// cull and fog switches, expands the OES texture-coordinate-generation enum to S, T and R,
// and remembers the unpack alignment and the matrix mode.
#include <cstdlib>

#include "../settings.h"
#include "gl/gl_internal.h"

namespace {

const char VENDOR[] = "Corvane PC port";
const char RENDERER[] = "OpenGL (desktop) via GLES 1.1 shim";
const char VERSION[] = "OpenGL ES-CM 1.1";
const char EXTENSIONS[] =
    "GL_OES_blend_equation_separate GL_OES_blend_func_separate GL_OES_blend_subtract "
    "GL_OES_compressed_ETC1_RGB8_texture GL_OES_depth24 GL_OES_framebuffer_object "
    "GL_OES_point_sprite GL_OES_read_format GL_OES_rgb8_rgba8 GL_OES_stencil8 "
    "GL_OES_texture_cube_map GL_OES_texture_env_crossbar GL_OES_texture_mirrored_repeat "
    "GL_OES_texture_npot GL_OES_vertex_buffer_object GL_EXT_texture_filter_anisotropic";
const char EMPTY[] = "";

const char* gl_string(uint32_t name) {
    switch (name) {
        case GL_VENDOR:
            return VENDOR;
        case GL_RENDERER:
            return RENDERER;
        case GL_VERSION:
            return VERSION;
        case GL_EXTENSIONS:
            return EXTENSIONS;
        default:
            return EMPTY;
    }
}

// Answers of glGetIntegerv that never reach the driver; false when `pname` is not one.
bool fixed_answer(uint32_t pname, GLint* params) {
    switch (pname) {
        case GL_NUM_COMPRESSED_TEXTURE_FORMATS:
            params[0] = 1;
            return true;
        case GL_COMPRESSED_TEXTURE_FORMATS:
            params[0] = GL_ETC1_RGB8_OES;
            return true;
        case GL_MAX_VERTEX_UNITS_OES:
        case 0x86A5:
        case GL_MAX_PALETTE_MATRICES_OES:
            params[0] = 0;
            return true;
        case GL_IMPLEMENTATION_COLOR_READ_TYPE_OES:
            params[0] = GL_UNSIGNED_BYTE;
            return true;
        case GL_IMPLEMENTATION_COLOR_READ_FORMAT_OES:
            params[0] = GL_RGBA;
            return true;
        default:
            return false;
    }
}

// Under the call log nothing answers the limits, so the game is told fixed ones.
void log_backend_answer(uint32_t pname, GLint* params) {
    switch (pname) {
        case GL_MAX_TEXTURE_SIZE:
            params[0] = 2048;
            break;
        case GL_MAX_VIEWPORT_DIMS:
            params[0] = params[1] = 2048;
            break;
        case GL_SUBPIXEL_BITS:
            params[0] = 4;
            break;
        case GL_RED_BITS:
        case GL_GREEN_BITS:
        case GL_BLUE_BITS:
        case GL_ALPHA_BITS:
            params[0] = 8;
            break;
        case GL_MAX_TEXTURE_UNITS:
            params[0] = 2;
            break;
        default:
            break;
    }
}

bool capability_dropped(uint32_t cap) {
    if (cap == GL_CULL_FACE) return setting_on("CV_RENDER_NO_CULL");
    if (cap == GL_FOG) return setting_on("CV_RENDER_NO_FOG");
    return false;
}

// Calls a glTexGen function once, or for S, T and R when `coord` is GL_TEXTURE_GEN_STR_OES.
template <class V>
void tex_gen(void (*fn)(GLenum, GLenum, V), uint32_t coord, uint32_t pname, V value) {
    if (!fn) return;
    if (coord != GL_TEXTURE_GEN_STR_OES) return fn(coord, pname, value);
    for (GLenum c : {GL_S, GL_T, GL_R}) fn(c, pname, value);
}

}  // namespace

IMPORT_FN(glGetString) {
    tr("glGetString");
    return gaddr(gl_string(r0));
}

IMPORT_FN(glGetIntegerv) {
    tr("glGetIntegerv");
    GLint* params = ptr<GLint>(r1);
    if (fixed_answer(r0, params)) return 0;
    if (dgl_glGetIntegerv) {
        dgl_glGetIntegerv(r0, params);
    } else {
        params[0] = 0;
    }
    if (glogf) log_backend_answer(r0, params);
    return 0;
}

IMPORT_FN(glEnable) {
    tr("glEnable");
    if (!dgl_glEnable || capability_dropped(r0)) return 0;
    if (r0 != GL_TEXTURE_GEN_STR_OES) {
        dgl_glEnable(r0);
        return 0;
    }
    for (GLenum cap : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) dgl_glEnable(cap);
    return 0;
}

IMPORT_FN(glDisable) {
    tr("glDisable");
    if (!dgl_glDisable) return 0;
    if (r0 != GL_TEXTURE_GEN_STR_OES) {
        dgl_glDisable(r0);
        return 0;
    }
    for (GLenum cap : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) dgl_glDisable(cap);
    return 0;
}

IMPORT_FN(glTexGenfOES) {
    tr("glTexGenfOES");
    tex_gen(dgl_glTexGenf, r0, r1, asf(r2));
    return 0;
}

IMPORT_FN(glTexGeniOES) {
    tr("glTexGeniOES");
    tex_gen(dgl_glTexGeni, r0, r1, GLint(r2));
    return 0;
}

IMPORT_FN(glTexGenfvOES) {
    tr("glTexGenfvOES");
    tex_gen(dgl_glTexGenfv, r0, r1, ptr<const GLfloat>(r2));
    return 0;
}

IMPORT_FN(glTexGenivOES) {
    tr("glTexGenivOES");
    tex_gen(dgl_glTexGeniv, r0, r1, ptr<const GLint>(r2));
    return 0;
}

IMPORT_FN(glPixelStorei) {
    tr("glPixelStorei");
    if (r0 == GL_UNPACK_ALIGNMENT) g_unpack_align = r1;
    return forward(dgl_glPixelStorei, r0, r1);
}

IMPORT_FN(glMatrixMode) {
    tr("glMatrixMode");
    cv_matrix_mode = r0;
    return forward(dgl_glMatrixMode, r0);
}
