// The fixed-point ES entry points (names ending in x and xv): 16.16 values converted to the
// float or double of the desktop function, except where a pname says the value is an enum or
// an integer, which passes unscaled.
#include "gl/gl_internal.h"
#include "gl/projection.h"

namespace {

// The word is a signed 16.16 number: 0x00018000 gives 1.5 and 0xFFFF8000 gives -0.5.
float fx(uint32_t v) { return fixed_to_float(v); }
// For desktop functions that take doubles: a float's 24-bit mantissa cannot hold every 32-bit
// fixed value exactly.
double fxd(uint32_t v) { return fixed_to_double(v); }
// An enum or integer carried in a GLfixed slot: converted to float without scaling.
float unscaled(uint32_t v) { return float(int32_t(v)); }

// Reads `n` fixed values of a guest array into a local array of four floats; only the counted
// elements are read from the guest.
void read_fixed(uint32_t addr, uint32_t n, float out[4]) {
    const uint32_t* in = ptr<const uint32_t>(addr);
    // n must be at most 4, the size of out; the elements from n on stay unset, so a caller has to
    // count as many as GL will read for its pname.
    for (uint32_t i = 0; i < n; i++) out[i] = fx(in[i]);
}

void read_matrix(uint32_t addr, GLfloat m[16]) {
    const uint32_t* in = ptr<const uint32_t>(addr);
    // The element order is kept, since ES and desktop GL both lay matrices out by columns.
    for (int i = 0; i < 16; i++) m[i] = fx(in[i]);
}

}  // namespace

IMPORT_FN(glAlphaFuncx) {
    tr("glAlphaFuncx");
    // Only the reference value is fixed-point; r0 is the comparison's enum and must not be scaled.
    if (dgl_glAlphaFunc) dgl_glAlphaFunc(r0, fx(r1));
    return 0;
}

IMPORT_FN(glClearColorx) {
    tr("glClearColorx");
    if (dgl_glClearColor) dgl_glClearColor(fx(r0), fx(r1), fx(r2), fx(r3));
    return 0;
}

IMPORT_FN(glClearDepthx) {
    tr("glClearDepthx");
    if (dgl_glClearDepth) dgl_glClearDepth(fxd(r0));
    return 0;
}

IMPORT_FN(glColor4x) {
    tr("glColor4x");
    if (dgl_glColor4f) dgl_glColor4f(fx(r0), fx(r1), fx(r2), fx(r3));
    return 0;
}

IMPORT_FN(glDepthRangex) {
    tr("glDepthRangex");
    if (dgl_glDepthRange) dgl_glDepthRange(fxd(r0), fxd(r1));
    return 0;
}

IMPORT_FN(glLightx) {
    tr("glLightx");
    if (dgl_glLightf) dgl_glLightf(r0, r1, fx(r2));
    return 0;
}

IMPORT_FN(glLineWidthx) {
    tr("glLineWidthx");
    if (dgl_glLineWidth) dgl_glLineWidth(fx(r0));
    return 0;
}

IMPORT_FN(glLoadMatrixx) {
    tr("glLoadMatrixx");
    // Tested before the matrix is read, so without the desktop function the guest's memory is not
    // touched.
    if (!dgl_glLoadMatrixf) return 0;
    GLfloat m[16], scratch[16];
    read_matrix(r0, m);
    // GL gets the pointer the filter returns, not necessarily m, so m and scratch both have to
    // stay in scope until the call is done.
    dgl_glLoadMatrixf(cv_matrix_filter(m, scratch, "glLoadMatrixx"));
    return 0;
}

IMPORT_FN(glMaterialx) {
    tr("glMaterialx");
    if (dgl_glMaterialf) dgl_glMaterialf(r0, r1, fx(r2));
    return 0;
}

IMPORT_FN(glMultMatrixx) {
    tr("glMultMatrixx");
    if (!dgl_glMultMatrixf) return 0;
    GLfloat m[16], scratch[16];
    read_matrix(r0, m);
    // Filtered as in glLoadMatrixx, under this entry point's own name, although this matrix is
    // multiplied onto the current one.
    dgl_glMultMatrixf(cv_matrix_filter(m, scratch, "glMultMatrixx"));
    return 0;
}

IMPORT_FN(glMultiTexCoord4x) {
    tr("glMultiTexCoord4x");
    // The first four arguments are in r0 to r3; es_arg counts from 0, so index 4 is the fifth, the
    // q coordinate.
    if (dgl_glMultiTexCoord4f) dgl_glMultiTexCoord4f(r0, fx(r1), fx(r2), fx(r3), fx(es_arg(sp, 4)));
    return 0;
}

IMPORT_FN(glNormal3x) {
    tr("glNormal3x");
    if (dgl_glNormal3f) dgl_glNormal3f(fx(r0), fx(r1), fx(r2));
    return 0;
}

IMPORT_FN(glOrthox) {
    tr("glOrthox");
    // The near and far planes are the fifth and sixth arguments, at indices 4 and 5.
    if (dgl_glOrtho) dgl_glOrtho(fxd(r0), fxd(r1), fxd(r2), fxd(r3), fxd(es_arg(sp, 4)), fxd(es_arg(sp, 5)));
    return 0;
}

IMPORT_FN(glPointParameterx) {
    tr("glPointParameterx");
    if (dgl_glPointParameterf) dgl_glPointParameterf(r0, fx(r1));
    return 0;
}

IMPORT_FN(glPointSizex) {
    tr("glPointSizex");
    if (dgl_glPointSize) dgl_glPointSize(fx(r0));
    return 0;
}

IMPORT_FN(glPolygonOffsetx) {
    tr("glPolygonOffsetx");
    if (dgl_glPolygonOffset) dgl_glPolygonOffset(fx(r0), fx(r1));
    return 0;
}

IMPORT_FN(glRotatex) {
    tr("glRotatex");
    if (dgl_glRotatef) dgl_glRotatef(fx(r0), fx(r1), fx(r2), fx(r3));
    return 0;
}

IMPORT_FN(glSampleCoveragex) {
    tr("glSampleCoveragex");
    // The second argument is the invert flag, not a fixed value, so it is only narrowed to a
    // boolean.
    if (dgl_glSampleCoverage) dgl_glSampleCoverage(fx(r0), GLboolean(r1));
    return 0;
}

IMPORT_FN(glScalex) {
    tr("glScalex");
    if (dgl_glScalef) dgl_glScalef(fx(r0), fx(r1), fx(r2));
    return 0;
}

IMPORT_FN(glTranslatex) {
    tr("glTranslatex");
    if (dgl_glTranslatef) dgl_glTranslatef(fx(r0), fx(r1), fx(r2));
    return 0;
}

IMPORT_FN(glTexParameterx) {
    tr("glTexParameterx");
    // Filters and wrap modes are enums: scaled as 16.16, GL_LINEAR (0x2601) would arrive as about
    // 0.15.
    if (dgl_glTexParameteri) dgl_glTexParameteri(r0, r1, GLint(r2));
    return 0;
}

IMPORT_FN(glTexParameterxv) {
    tr("glTexParameterxv");
    if (r1 == GL_TEXTURE_CROP_RECT_OES) return 0;  // no desktop equivalent
    // One integer is read from the guest's array, again without scaling.
    if (dgl_glTexParameteri) dgl_glTexParameteri(r0, r1, ref<GLint>(r2));
    return 0;
}

IMPORT_FN(glTexEnvx) {
    tr("glTexEnvx");
    // An enum goes to the integer function as it is; any other value is taken as 16.16, so
    // 0x00020000 arrives as 2.0.
    if (is_texenv_enum(r1)) {
        if (dgl_glTexEnvi) dgl_glTexEnvi(r0, r1, GLint(r2));
    } else {
        if (dgl_glTexEnvf) dgl_glTexEnvf(r0, r1, fx(r2));
    }
    return 0;
}

IMPORT_FN(glTexEnvxv) {
    tr("glTexEnvxv");
    // The colour is tested first because it is the one pname here read as four values; the
    // branches below read a single word.
    if (r1 == GL_TEXTURE_ENV_COLOR) {
        if (!dgl_glTexEnvfv) return 0;
        float v[4];
        read_fixed(r2, 4, v);
        dgl_glTexEnvfv(r0, r1, v);
    } else if (is_texenv_enum(r1)) {
        if (dgl_glTexEnvi) dgl_glTexEnvi(r0, r1, ref<GLint>(r2));
    } else {
        if (dgl_glTexEnvf) dgl_glTexEnvf(r0, r1, fx(ref<uint32_t>(r2)));
    }
    return 0;
}

IMPORT_FN(glFogx) {
    tr("glFogx");
    // GL_EXP (0x0800) has to reach GL as 2048.0; scaled it would be 0.03125, which names no fog
    // mode.
    if (dgl_glFogf) dgl_glFogf(r0, r0 == GL_FOG_MODE ? unscaled(r1) : fx(r1));
    return 0;
}

IMPORT_FN(glFogxv) {
    tr("glFogxv");
    if (!dgl_glFogfv) return 0;
    float v[4];
    if (r0 == GL_FOG_MODE) {
        v[0] = unscaled(ref<uint32_t>(r1));
    } else {
        // The colour has four components and the other parameters one; reading four for those
        // would run past the guest's value.
        read_fixed(r1, r0 == GL_FOG_COLOR ? 4 : 1, v);
    }
    dgl_glFogfv(r0, v);
    return 0;
}

IMPORT_FN(glLightModelx) {
    tr("glLightModelx");
    // The two-sided setting is a flag, so 1 is passed as 1.0 and not as 1/65536.
    if (dgl_glLightModelf) dgl_glLightModelf(r0, r0 == GL_LIGHT_MODEL_TWO_SIDE ? unscaled(r1) : fx(r1));
    return 0;
}

IMPORT_FN(glLightModelxv) {
    tr("glLightModelxv");
    if (!dgl_glLightModelfv) return 0;
    float v[4];
    if (r0 == GL_LIGHT_MODEL_TWO_SIDE) {
        v[0] = unscaled(ref<uint32_t>(r1));
    } else {
        // The ambient colour is the four-component case; the flag was handled above because
        // read_fixed would scale it.
        read_fixed(r1, r0 == GL_LIGHT_MODEL_AMBIENT ? 4 : 1, v);
    }
    dgl_glLightModelfv(r0, v);
    return 0;
}

IMPORT_FN(glLightxv) {
    tr("glLightxv");
    if (!dgl_glLightfv) return 0;
    // GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR and GL_POSITION are consecutive enums (0x1200 to 0x1203)
    // with four values each, so a range test covers them; the spot direction has three, and the
    // exponent, cutoff and attenuations have one.
    uint32_t n = (r1 >= GL_AMBIENT && r1 <= GL_POSITION) ? 4 : r1 == GL_SPOT_DIRECTION ? 3 : 1;
    float v[4];
    read_fixed(r2, n, v);
    dgl_glLightfv(r0, r1, v);
    return 0;
}

IMPORT_FN(glMaterialxv) {
    tr("glMaterialxv");
    if (!dgl_glMaterialfv) return 0;
    float v[4];
    // The shininess is a single number; the other pnames are treated as colours of four
    // components.
    read_fixed(r2, r1 == GL_SHININESS ? 1 : 4, v);
    dgl_glMaterialfv(r0, r1, v);
    return 0;
}

IMPORT_FN(glPointParameterxv) {
    tr("glPointParameterxv");
    if (!dgl_glPointParameterfv) return 0;
    float v[4];
    // The distance attenuation is three coefficients (constant, linear, quadratic); the size
    // limits and the fade threshold are single values.
    read_fixed(r1, r0 == GL_POINT_DISTANCE_ATTENUATION ? 3 : 1, v);
    dgl_glPointParameterfv(r0, v);
    return 0;
}

IMPORT_FN(glClipPlanex) {
    tr("glClipPlanex");
    if (!dgl_glClipPlane) return 0;
    const uint32_t* eq = ptr<const uint32_t>(r1);
    // The plane's four coefficients are widened into a local array because the desktop function
    // reads doubles, twice the size of the guest's words.
    GLdouble d[4] = {fxd(eq[0]), fxd(eq[1]), fxd(eq[2]), fxd(eq[3])};
    dgl_glClipPlane(r0, d);
    return 0;
}

// Converted in single precision like the other fixed entry points, then widened.
IMPORT_FN(glFrustumx) {
    tr("glFrustumx");
    // No dgl_ pointer is tested here: the projection goes through cv_forward_frustum instead of
    // straight to the desktop's glFrustum.
    cv_forward_frustum(fx(r0), fx(r1), fx(r2), fx(r3), fx(es_arg(sp, 4)), fx(es_arg(sp, 5)));
    return 0;
}
