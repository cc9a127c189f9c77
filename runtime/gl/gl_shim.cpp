// The desktop entry-point table: the `dgl_` pointers, their names, filling them from the
// driver, and the shim's own GL state.
#include "gl/gl_shim.h"

#include "gl/gl_internal.h"

// One macro list is expanded into the pointer definitions, the name array, the loader and the test
// reset, so they all cover the same functions in the same order. A pointer stays null until the
// loader finds its name.
#define DGL_DEFINE(name) decltype(&::name) dgl_##name = nullptr;
DGL_ENTRY_POINTS(DGL_DEFINE)
#undef DGL_DEFINE

#define DGL_NAME(name) #name,
const char* const dgl_names[DGL_COUNT] = {DGL_ENTRY_POINTS(DGL_NAME)};
#undef DGL_NAME

#define DGL_ONE(name) +1
// Each entry expands to +1, so the sum is the length of the list; adding an entry without raising
// DGL_COUNT stops the build here.
static_assert(0 DGL_ENTRY_POINTS(DGL_ONE) == DGL_COUNT, "the desktop table holds 126 functions");
#undef DGL_ONE

uint32_t g_unpack_align = 4;
uint32_t cv_matrix_mode = GL_MODELVIEW;

void gl_load_entry_points(void* (*lookup)(const char* name)) {
#define DGL_LOAD(name) dgl_##name = reinterpret_cast<decltype(dgl_##name)>(lookup(#name));
    DGL_ENTRY_POINTS(DGL_LOAD)
#undef DGL_LOAD
}

bool is_texenv_enum(uint32_t pname) {
    switch (pname) {
        case GL_TEXTURE_ENV_MODE:
        case GL_COMBINE_RGB:
        case GL_COMBINE_ALPHA:
            return true;
        default:
            // These tests rely on the three enums of each group having consecutive values.
            return (pname >= GL_SRC0_RGB && pname <= GL_SRC2_RGB) ||
                   (pname >= GL_SRC0_ALPHA && pname <= GL_SRC2_ALPHA) ||
                   (pname >= GL_OPERAND0_RGB && pname <= GL_OPERAND2_RGB) ||
                   (pname >= GL_OPERAND0_ALPHA && pname <= GL_OPERAND2_ALPHA);
    }
}

void gl_reset_for_tests() {
#define DGL_CLEAR(name) dgl_##name = nullptr;
    DGL_ENTRY_POINTS(DGL_CLEAR)
#undef DGL_CLEAR
    g_unpack_align = 4;
    cv_matrix_mode = GL_MODELVIEW;
    gl_log_reset();
    hd_reset();
    render_diag_reset();
}
