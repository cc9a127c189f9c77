// Projection filter (pushes a too-near far plane out to CV_RENDER_MIN_FAR) and the render
// trace lines: projections, frusta, viewports and the sky's cube-map use.
#pragma once

#include <cstdint>

#include "gl/gl_shim.h"

// The matrix to hand the desktop glLoadMatrixf/glMultMatrixf: `m` itself, or `scratch` (16
// floats of the caller's) holding a copy with the far plane moved out.
const GLfloat* cv_matrix_filter(const GLfloat* m, GLfloat* scratch, const char* name);
// glFrustum with the far-plane minimum and the frustum trace.
void cv_forward_frustum(double left, double right, double bottom, double top, double near_v, double far_v);

// Sky trace (only while CV_SKY_DIAG was set at its first reading).
bool cv_sky_diag_enabled();
void cv_sky_diag_draw();
void cv_sky_diag_image(uint32_t target, uint32_t width, uint32_t height);
extern uint32_t cv_sky_draws, cv_sky_cube_binds, cv_sky_cube_images, cv_sky_bound_target;
