// The material colour of a draw (appearance colour, alpha factor, colour factors and the vertex
// buffer's default colour) and the three ways it reaches the screen: the current colour, the
// light-model ambient with lighting on, or a spare texture unit whose combiner multiplies by it.
#include "game/render/render3d_types.h"

namespace {

// Full intensity, the byte scale of default colours and the environment colour a freed colour
// unit is reset to.
constexpr float FULL = 1.0f;
constexpr float BYTE_SCALE = 1.0f / 255.0f;
constexpr float RESET_COLOUR[4] = {0.0f, 0.0f, 0.0f, 0.0f};

void colour4f(float r, float g, float b, float a, u32 sp) {
    imp_glColor4f(fbits(r), fbits(g), fbits(b), fbits(a), sp);
}

void tex_env_i(u32 pname, u32 value, u32 sp) { imp_glTexEnvi(gl::TEXTURE_ENV, pname, value, 0, sp); }

}  // namespace

// disableColourUnit(renderer): also switches lighting off and resets the current colour.
GUEST_FN(f_00376b18) {
    GlesRenderer& r = render::renderer(r0);
    if (r.colour_unit_on) {
        const s32 u = r.colour_unit;
        if (u >= 0 && u < s32(MAX_TEXTURE_UNITS)) {
            render::dcall(r.device, dev::ACTIVE_TEXTURE, gl::TEXTURE0 + u32(u), 0, 0, sp);
            r.unit_texture_on[u] = 0;
        }
        render::dev_disable(r.device, gl::TEXTURE_2D, sp);
        imp_glTexEnvfv(gl::TEXTURE_ENV, gl::TEXTURE_ENV_COLOR, gaddr(RESET_COLOUR), 0, sp);
        tex_env_i(gl::TEXTURE_ENV_MODE, gl::REPLACE, sp);
        tex_env_i(gl::SRC0_RGB, gl::PREVIOUS, sp);
        tex_env_i(gl::SRC0_ALPHA, gl::PREVIOUS, sp);
        tex_env_i(gl::SRC1_RGB, gl::TEXTURE, sp);
        tex_env_i(gl::SRC1_ALPHA, gl::TEXTURE, sp);
        r.colour_unit = -1;
        r.colour_unit_on = 0;
    }
    imp_glDisable(gl::LIGHTING, 0, 0, 0, sp);
    colour4f(1, 1, 1, 1, sp);
    return ret(0);
}

// enableColourUnit(renderer, unit)
GUEST_FN(f_00376c50) {
    GlesRenderer& r = render::renderer(r0);
    const u32 u = r1;
    imp_glDisable(gl::LIGHTING, 0, 0, 0, sp);
    if (r.colour_unit_on && r.colour_unit != -1) {
        if (r.colour_unit == s32(u)) {
            render::dcall(r.device, dev::ACTIVE_TEXTURE, gl::TEXTURE0 + u, 0, 0, sp);
            return ret(0);
        }
        f_00376b18(r0, 0, 0, 0, sp);
    }
    r.colour_unit = s32(u);
    render::dcall(r.device, dev::ACTIVE_TEXTURE, gl::TEXTURE0 + u, 0, 0, sp);
    r.unit_texture_on[u] = 1;
    imp_glEnable(gl::TEXTURE_2D, 0, 0, 0, sp);
    imp_glBindTexture(gl::TEXTURE_2D, r.white_texture, 0, 0, sp);
    ref<u32>(r.current_textures + 4 * u) = STALE;
    tex_env_i(gl::TEXTURE_ENV_MODE, gl::COMBINE, sp);
    tex_env_i(gl::COMBINE_RGB, gl::MODULATE, sp);
    tex_env_i(gl::COMBINE_ALPHA, gl::MODULATE, sp);
    tex_env_i(gl::SRC0_RGB, gl::PREVIOUS, sp);
    tex_env_i(gl::SRC0_ALPHA, gl::PREVIOUS, sp);
    tex_env_i(gl::SRC1_RGB, gl::CONSTANT, sp);
    tex_env_i(gl::SRC1_ALPHA, gl::CONSTANT, sp);
    r.colour_unit_on = 1;
    return ret(0);
}

// applyMaterialColour(renderer, vertexBuffer, appearance or null, colourFactors or null; alpha on
// the stack)
GUEST_FN(f_0037a2f4) {
    GlesRenderer& r = render::renderer(r0);
    const float alpha = asf(stack_arg(sp, 0));
    float c[4];
    if (r2) {
        f_003608a8(r2, gaddr(c), 0, 0, sp);
        c[3] = asf(lo32(f_00360824(r2, 0, 0, 0, sp))) * alpha * c[3];
    } else {
        c[0] = c[1] = c[2] = FULL;
        c[3] = alpha;
    }
    if (r3) {
        const float* fct = ptr<float>(r3);
        for (int i = 0; i < 4; i++) c[i] *= fct[i];
    }
    const VertexBuffer& vb = ref<VertexBuffer>(r1);
    const u32 d = vb.default_colour;
    if (d != 0xFFFFFFFFu) {
        c[0] = float((d >> 16) & 255) * BYTE_SCALE * c[0];
        c[1] = float((d >> 8) & 255) * BYTE_SCALE * c[1];
        c[2] = float(d & 255) * BYTE_SCALE * c[2];
        c[3] = float(d >> 24) * BYTE_SCALE * c[3];
    }
    for (int i = 0; i < 4; i++) r.material_colour[i] = c[i];
    if (!vb.colours) {
        f_00376b18(r0, 0, 0, 0, sp);
        colour4f(c[0], c[1], c[2], c[3], sp);
        return ret(0);
    }
    if (c[3] == FULL) {
        if (c[0] == FULL && c[1] == FULL && c[2] == FULL) {
            f_00376b18(r0, 0, 0, 0, sp);
            return ret(0);
        }
        if (r.colour_unit_on) f_00376b18(r0, 0, 0, 0, sp);
        imp_glEnable(gl::LIGHTING, 0, 0, 0, sp);
        imp_glLightModelfv(gl::LIGHT_MODEL_AMBIENT, gaddr(r.material_colour), 0, 0, sp);
        colour4f(1, 1, 1, 1, sp);
        return ret(0);
    }
    s32 unit = -1;
    if (!r2) {
        unit = r.unit_count > 0 ? 0 : -1;
    } else {
        for (s32 u = 0; u < r.unit_count; u++)
            if (!lo32(f_00360810(r2, u32(u), 0, 0, sp))) {
                unit = u;
                break;
            }
    }
    if (unit < 0) {
        f_00376b18(r0, 0, 0, 0, sp);
        return ret(0);
    }
    f_00376c50(r0, u32(unit), 0, 0, sp);
    imp_glTexEnvfv(gl::TEXTURE_ENV, gl::TEXTURE_ENV_COLOR, gaddr(r.material_colour), 0, sp);
    return ret(0);
}
