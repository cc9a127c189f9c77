// Texture units of a draw: each unit enabled or disabled for the appearance's textures, its
// texture coordinates and texture matrix, the GL texture of the texture's image created or
// refreshed (with its GL texture record), and filtering, wrapping and the texture environment.
#include <cstring>

#include "game/render/render3d_types.h"

namespace render {
u32 gl_type_of(u32 array);
u32 gl_stride_of(u32 array);
bool is_deformed(u32 array);
}  // namespace render

namespace {

constexpr float FULL_SCALE = 1.0f;  // last diagonal element of the scale and bias matrix
// A level wider or taller than this is left out of the upload, and the next smaller one takes its
// place.
constexpr s32 MAX_LEVEL_SIZE = 2048;
constexpr s32 FULL_DIRTY_ROWS = 63;  // bands up to this height are uploaded row by row
constexpr u32 MIN_COMPRESSED_BYTES = 32;

// Codes read from a texture. The four function codes from 224 to 227 are consecutive because
// kEnvModes is indexed by code - 224: 226 gives DECAL.
constexpr s32 FUNC_ADD = 224, FUNC_MODULATE = 227;
constexpr s32 FILTER_LINEAR = 209, FILTER_NEAREST = 210;
constexpr s32 WRAP_CLAMP = 240;

constexpr u32 kEnvModes[4] = {gl::ADD, gl::BLEND_MODE, gl::DECAL, gl::MODULATE};
// Minification with levels, by image filter (linear, nearest) and level filter (linear, nearest).
constexpr u32 kMipMin[2][2] = {{gl::LINEAR_MIPMAP_LINEAR, gl::LINEAR_MIPMAP_NEAREST},
                               {gl::NEAREST_MIPMAP_LINEAR, gl::NEAREST_MIPMAP_NEAREST}};

// How one image format is passed to GL. For compressed formats `format` and `type` stay 0, since
// the compressed upload calls take just the internal format.
struct FormatRow {
    s32 code;
    u32 internal_format;  // or the compressed format
    u32 format, type;
    s32 alignment;  // 0: not set
    bool compressed;
    s32 mul, div;  // size estimate = pixels x mul / div
};
constexpr FormatRow kFormats[] = {
    {96, gl::ALPHA, gl::ALPHA, gl::UNSIGNED_BYTE, 1, false, 1, 1},
    {99, gl::RGB, gl::RGB, gl::UNSIGNED_BYTE, 1, false, 4, 1},
    {100, gl::RGBA, gl::RGBA, gl::UNSIGNED_BYTE, 4, false, 4, 1},
    {101, gl::RGB, gl::RGB, gl::UNSIGNED_SHORT_5_6_5, 2, false, 2, 1},
    {102, gl::RGBA, gl::RGBA, gl::UNSIGNED_SHORT_5_5_5_1, 2, false, 2, 1},
    {103, gl::RGBA, gl::RGBA, gl::UNSIGNED_SHORT_4_4_4_4, 2, false, 2, 1},
    {110, 0x83F0, 0, 0, 1, true, 1, 4},
    {111, 0x83F1, 0, 0, 1, true, 1, 4},
    {113, 0x83F2, 0, 0, 1, true, 1, 8},
    {115, 0x83F3, 0, 0, 1, true, 1, 8},
    {116, 0x8D64, 0, 0, 1, true, 1, 4},
    {120, 0x8C92, 0, 0, 1, true, 1, 4},
    {121, 0x8C93, 0, 0, 1, true, 1, 8},
    {122, 0x8C01, 0, 0, 1, true, 1, 4},
    {123, 0x8C03, 0, 0, 1, true, 1, 4},
    {124, 0x8C00, 0, 0, 1, true, 1, 2},
    {125, 0x8C02, 0, 0, 1, true, 1, 2},
};
// Stands in for a code the table lacks: RGB bytes, with the unpack alignment left as the last
// upload set it.
constexpr FormatRow kOtherFormat = {0, gl::RGB, gl::RGB, gl::UNSIGNED_BYTE, 0, false, 1, 1};

const FormatRow& format_row(s32 code) {
    for (const FormatRow& f : kFormats)
        if (f.code == code) return f;
    return kOtherFormat;
}

// These return references into the renderer's per-unit word arrays, so assigning to the result
// updates what later draws compare against.
u32& current_texture(GlesRenderer& r, s32 u) { return ref<u32>(r.current_textures + 4 * u32(u)); }
u32& current_tex_coords(GlesRenderer& r, s32 u) { return ref<u32>(r.current_tex_coord_arrays + 4 * u32(u)); }

// The renderer may have more units than an appearance has slots; a unit past the slots has no
// texture, and f_0037b2c4 then switches it off.
u32 texture_of(u32 appearance, s32 u, u32 sp) {
    if (!appearance || u >= APPEARANCE_TEXTURE_SLOTS) return 0;
    return lo32(f_00360810(appearance, u32(u), 0, 0, sp));
}

bool pending(u32 image, u32 sp) { return image && lo32(f_0036316c(image, 0, 0, 0, sp)) != 0; }

// GL keeps two separate selections: this one governs binding, texture environment and texture
// matrix, the client one below governs coordinate arrays. Selecting one does not move the other.
void select_unit(GlesRenderer& r, s32 u, u32 sp) {
    render::dcall(r.device, dev::ACTIVE_TEXTURE, gl::TEXTURE0 + u32(u), 0, 0, sp);
}
void select_client_unit(GlesRenderer& r, s32 u, u32 sp) {
    render::dcall(r.device, dev::CLIENT_ACTIVE_TEXTURE, gl::TEXTURE0 + u32(u), 0, 0, sp);
}

void tex_parameter(u32 pname, s32 value, u32 sp) {
    imp_glTexParameterx(gl::TEXTURE_2D, pname, u32(value), 0, sp);
}

// The comparison is bytewise and without tolerance: a matrix holding -0.0 counts as not identity
// and takes the path that loads it and multiplies.
bool is_identity(const float* m) {
    static const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return std::memcmp(m, id, sizeof id) == 0;
}

}  // namespace

// uploadImage(renderer, device, image, mag; min, wrapS, wrapT on the stack)
GUEST_FN(f_0037768c) {
    GlesRenderer& r = render::renderer(r0);
    const u32 device = r1, image = r2;
    const s32 mag = s32(r3), min = s32(stack_arg(sp, 0));
    const s32 wrap_s = s32(stack_arg(sp, 1)), wrap_t = s32(stack_arg(sp, 2));
    Image2D& im = ref<Image2D>(image);
    // The GL texture record hangs on the image, so an image without one cannot be uploaded or
    // bound here.
    if (!im.binding) return ret(0);
    GlTextureRecord& rec = ref<GlTextureRecord>(im.binding);
    u32 name = rec.name;
    const bool dirty = pending(image, sp);
    // An upload happens when the record has no GL name yet or the image has changes pending. A
    // fresh texture has its levels defined; a known one has its existing levels overwritten.
    if (!(name && !dirty)) {
        const bool fresh = name == 0;
        if (fresh) {
            render::dcall(device, dev::GEN_TEXTURES, 1, gaddr(&name), 0, sp);
            imp_glBindTexture(gl::TEXTURE_2D, name, 0, 0, sp);
            tex_parameter(gl::TEXTURE_MAG_FILTER, mag, sp);
            tex_parameter(gl::TEXTURE_MIN_FILTER, min, sp);
            tex_parameter(gl::TEXTURE_WRAP_S, wrap_s, sp);
            tex_parameter(gl::TEXTURE_WRAP_T, wrap_t, sp);
            // Only a record with a GL name joins the renderer's list. A driver that gave no name
            // (0) leaves the record fresh for the next upload, which would otherwise link it a
            // second time and close the list on itself.
            if (name) {
                // The list is circular, with the renderer's own records_next as its head. The new
                // record goes in at the tail: it points on to the head and back to the former
                // tail, which must be read from records_prev before that field is replaced.
                const u32 head = r0 + offsetof(GlesRenderer, records_next);
                rec.next = head;
                rec.prev = r.records_prev;
                ref<GlTextureRecord>(r.records_prev).next = im.binding;
                r.records_prev = im.binding;
            }
        } else {
            imp_glBindTexture(gl::TEXTURE_2D, name, 0, 0, sp);
        }
        // The low byte of the format word is the format code; the single-level flag is tested on
        // the whole word.
        const u32 word = im.format;
        const FormatRow& row = format_row(s32(word & 0xFF));
        // GL's default alignment is 4 bytes per row. An RGB row of 5 pixels has 15 bytes, and
        // without alignment 1 GL would step 16 and skew the picture.
        if (row.alignment)
            render::dcall(device, dev::PIXEL_STOREI, gl::UNPACK_ALIGNMENT, u32(row.alignment), 0, sp);
        // The product is taken in 64 bits so that large images do not overflow. Lower levels add
        // about a third (1/4 + 1/16 + ...): 256 x 256 in format 110 gives 65536 / 4 = 16384, plus
        // 5461, so 21845.
        s32 estimate = s32(s64(im.width) * im.height * row.mul / row.div);
        if (!(word & FORMAT_SINGLE_LEVEL)) estimate += estimate / 3;
        const s32 levels = s32(lo32(f_00363004(image, 0, 0, 0, sp)));
        if (row.compressed && (word & FORMAT_SINGLE_LEVEL)) {
            s32 w = s32(lo32(f_00363054(image, 0, 0, 0, sp)));
            s32 h = s32(lo32(f_00363064(image, 0, 0, 0, sp)));
            u32 bytes = lo32(f_00363024(image, 0, 0, 0, sp));
            const u32 data = lo32(f_0036300c(image, 0, 0, 0, sp));
            // A compressed image with one stored level still gets a chain of GL levels, all passed
            // the same data address. Sizes halve and byte counts quarter down to 32: 64 x 64 with
            // 2048 bytes is followed by 512, 128, 32 and then 32 again.
            for (u32 level = 0;; level++) {
                if (fresh)
                    render::dcall(device, dev::COMPRESSED_TEX_IMAGE_2D, gl::TEXTURE_2D, level,
                                  row.internal_format, StackArgs(sp, {u32(w), u32(h), 0, bytes, data}).sp);
                else
                    render::dcall(device, dev::COMPRESSED_TEX_SUB_IMAGE_2D, gl::TEXTURE_2D, level, 0,
                                  StackArgs(sp, {0, u32(w), u32(h), row.internal_format, bytes, data}).sp);
                // Tested after the upload, so an image one pixel wide still gets its level 0.
                if (w <= 1) break;
                w = w / 2 > 0 ? w / 2 : 1;
                h = h / 2 > 0 ? h / 2 : 1;
                bytes = bytes / 4 > MIN_COMPRESSED_BYTES ? bytes / 4 : MIN_COMPRESSED_BYTES;
            }
        } else {
            s32 dirty_y = im.dirty[1], dirty_h = im.dirty[3];
            const s32 bpp = s32(lo32(f_0036309c(image, 0, 0, 0, sp)));
            // `level` is the GL level and `i` the image's own. They part when large levels are
            // left out, because GL levels must start at 0: for a 4096-wide image, the 2048-wide
            // level 1 becomes GL level 0.
            u32 level = 0;
            // The dirty band is halved along with the levels, in the loop header so that a skipped
            // level still halves it. A band at 8 of height 4 becomes 4 and 2, then 2 and 1, then 1
            // and 0; at height 0 an existing uncompressed level is not touched.
            for (s32 i = 0; i < levels; i++, dirty_y >>= 1, dirty_h >>= 1) {
                const s32 w = s32(lo32(f_00363054(image, u32(i), 0, 0, sp)));
                const s32 h = s32(lo32(f_00363064(image, u32(i), 0, 0, sp)));
                if (w > MAX_LEVEL_SIZE || h > MAX_LEVEL_SIZE) continue;
                const u32 data = lo32(f_0036300c(image, u32(i), 0, 0, sp));
                const u32 size = lo32(f_00363024(image, u32(i), 0, 0, sp));
                // Compressed levels are replaced whole; the dirty band plays no part for them.
                if (row.compressed) {
                    if (fresh)
                        render::dcall(device, dev::COMPRESSED_TEX_IMAGE_2D, gl::TEXTURE_2D, level,
                                      row.internal_format, StackArgs(sp, {u32(w), u32(h), 0, size, data}).sp);
                    else
                        render::dcall(device, dev::COMPRESSED_TEX_SUB_IMAGE_2D, gl::TEXTURE_2D, level, 0,
                                      StackArgs(sp, {0, u32(w), u32(h), row.internal_format, size, data}).sp);
                } else if (fresh) {
                    render::gl_tex_image_2d(device, level, row.internal_format, w, h, row.format, row.type,
                                            data, sp);
                } else if (dirty_h <= FULL_DIRTY_ROWS && dirty_h > 0 && dirty_y >= 0 &&
                           dirty_y + dirty_h <= h) {
                    // The band's y counts from the opposite edge to the rows in the data. In a
                    // level 64 high, a band at 8 of height 4 starts at row 64 - 8 - 4 = 52, and
                    // that row serves both as the GL offset and to find the first byte.
                    const s32 r0w = h - dirty_y - dirty_h;
                    render::dcall(device, dev::TEX_SUB_IMAGE_2D, gl::TEXTURE_2D, level, 0,
                                  StackArgs(sp, {u32(r0w), u32(w), u32(dirty_h), row.format, row.type,
                                                 data + u32(w * bpp * r0w)})
                                      .sp);
                } else if (dirty_h > 0) {
                    // A taller band, or one that does not lie inside the level, replaces it whole.
                    render::dcall(device, dev::TEX_SUB_IMAGE_2D, gl::TEXTURE_2D, level, 0,
                                  StackArgs(sp, {0, u32(w), u32(h), row.format, row.type, data}).sp);
                }
                // Advances even when the band left nothing to upload, so the following levels
                // still reach their own GL level.
                level++;
            }
        }
        rec.size_estimate = estimate;
        // Stays 0 if the driver gave no name, which makes the next call treat the record as fresh
        // again.
        rec.name = name;
        rec.renderer = r0;
        rec.mag_filter = mag;
        rec.min_filter = min;
        rec.wrap_s = wrap_s;
        rec.wrap_t = wrap_t;
        f_00363148(image, 0, 0, 0, sp);
    } else {
        // Binding is needed even with nothing to upload: the draw samples the bound texture, and
        // the parameter calls below act on it.
        imp_glBindTexture(gl::TEXTURE_2D, name, 0, 0, sp);
    }
    const struct {
        u32 pname;
        s32 value;
        s32* stored;
    } params[4] = {{gl::TEXTURE_MAG_FILTER, mag, &rec.mag_filter},
                   {gl::TEXTURE_MIN_FILTER, min, &rec.min_filter},
                   {gl::TEXTURE_WRAP_S, wrap_s, &rec.wrap_s},
                   {gl::TEXTURE_WRAP_T, wrap_t, &rec.wrap_t}};
    // On the path without an upload, the texture may be wanted with other filters or wraps than it
    // last had. A value that differs is sent and stored, so the next call with the same values
    // sends nothing.
    for (const auto& p : params)
        if (*p.stored != p.value) {
            tex_parameter(p.pname, p.value, sp);
            *p.stored = p.value;
        }
    return ret(0);
}

// applyTexture(renderer, texture, unit)
GUEST_FN(f_00378274) {
    GlesRenderer& r = render::renderer(r0);
    // The unit comes first because the binding inside f_0037768c and the environment mode below
    // both apply to the active unit.
    select_unit(r, s32(r2), sp);
    const u32 image = lo32(f_0036b0b8(r1, 0, 0, 0, sp));
    if (!image) return ret(0);
    const s32 func = s32(lo32(f_0036b0b0(r1, 0, 0, 0, sp)));
    const u32 mode = func >= FUNC_ADD && func <= FUNC_MODULATE ? kEnvModes[func - FUNC_ADD] : gl::REPLACE;
    const s32 image_filter = s32(lo32(f_0036b0c0(r1, 0, 0, 0, sp)));
    const s32 level_filter = s32(lo32(f_0036b0c8(r1, 0, 0, 0, sp)));
    u32 mag = image_filter == FILTER_LINEAR ? gl::LINEAR : gl::NEAREST;
    // Minification starts out equal to magnification, without levels. It changes just when both
    // filter codes are known: 209 with 210 picks kMipMin[0][1], LINEAR_MIPMAP_NEAREST.
    u32 min = mag;
    const bool image_known = image_filter == FILTER_LINEAR || image_filter == FILTER_NEAREST;
    const bool level_known = level_filter == FILTER_LINEAR || level_filter == FILTER_NEAREST;
    if (image_known && level_known)
        min = kMipMin[image_filter == FILTER_LINEAR ? 0 : 1][level_filter == FILTER_LINEAR ? 0 : 1];
    const u32 wrap_s = s32(lo32(f_0036b0d0(r1, 0, 0, 0, sp))) == WRAP_CLAMP ? gl::CLAMP_TO_EDGE : gl::REPEAT;
    const u32 wrap_t = s32(lo32(f_0036b0d8(r1, 0, 0, 0, sp))) == WRAP_CLAMP ? gl::CLAMP_TO_EDGE : gl::REPEAT;
    f_0037768c(r0, r.device, image, mag, StackArgs(sp, {min, wrap_s, wrap_t}).sp);
    imp_glTexEnvx(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, mode, 0, sp);
    return ret(0);
}

// applyTexCoordsAndMatrix(renderer, texture, unit, appearance; vertexBuffer on the stack)
GUEST_FN(f_0037ad60) {
    GlesRenderer& r = render::renderer(r0);
    const u32 texture = r1, appearance = r3, vb = stack_arg(sp, 0);
    const s32 u = s32(r2);
    // Element 0 is the scale and 1 to 3 the bias of the coordinates; these starting values change
    // nothing.
    float sb[4] = {1, 0, 0, 0};
    const u32 array = lo32(f_0036e22c(vb, u32(u), gaddr(sb), 0, sp));
    // `rebuild` asks for the texture matrix to be composed again; `unit_selected` says that the
    // unit and the texture matrix mode are already chosen, with the texture's own matrix loaded.
    bool pointer_changed = false, rebuild = false, unit_selected = false;
    if (array) {
        if (!r.tex_coord_array_on[u]) {
            r.tex_coord_array_on[u] = 1;
            select_client_unit(r, u, sp);
            render::dcall(r.device, dev::ENABLE_CLIENT_STATE, gl::TEXTURE_COORD_ARRAY, 0, 0, sp);
        }
        if (array != current_tex_coords(r, u)) {
            select_client_unit(r, u, sp);
            const VertexArray& a = ref<VertexArray>(array);
            if (r.deformed_draw && render::is_deformed(array)) {
                const u32 data = lo32(f_0037aa60(r0, array, gaddr(sb), 0, sp));
                // Deformed coordinates are packed floats, so the stride is 4 bytes per component:
                // 8 for two.
                imp_glTexCoordPointer(u32(a.component_count), gl::FLOAT, u32(a.component_count) * 4, data,
                                      sp);
                // Remembering no array makes the next draw set the pointer again, even for the
                // same array, rather than keep using this draw's deformed data.
                current_tex_coords(r, u) = 0;
            } else {
                imp_glTexCoordPointer(u32(a.component_count), render::gl_type_of(array),
                                      render::gl_stride_of(array), lo32(f_0036d4f4(array, 0, 0, 0, sp)), sp);
                current_tex_coords(r, u) = array;
            }
            // Another array can bring another scale and bias, and those are part of the texture
            // matrix.
            pointer_changed = rebuild = true;
        }
    } else if (r.tex_coord_array_on[u]) {
        r.tex_coord_array_on[u] = 0;
        select_client_unit(r, u, sp);
        render::dcall(r.device, dev::DISABLE_CLIENT_STATE, gl::TEXTURE_COORD_ARRAY, 0, 0, sp);
    }
    // The renderer keeps the texture's transform per unit, so it can be loaded again without
    // asking the texture.
    Transform& tm = r.texture_transforms[u];
    if (texture != current_texture(r, u)) {
        r.texture_matrix_appearance[u] = 0;
        f_0036c398(texture, gaddr(&tm), 0, 0, sp);
        // An identity transform needs no load of its own: the scale and bias matrix will be loaded
        // directly below. Any other must be loaded first, so that scale and bias are multiplied
        // onto it.
        if (is_identity(tm.m)) {
            r.texture_matrix_identity[u] = 1;
            current_texture(r, u) = texture;
        } else {
            select_unit(r, u, sp);
            imp_glMatrixMode(gl::TEXTURE, 0, 0, 0, sp);
            imp_glLoadMatrixf(gaddr(tm.m), 0, 0, 0, sp);
            r.texture_matrix_identity[u] = 0;
            // The unit no longer holds the texture it held before: whatever comes next, this
            // texture again included, is set up anew.
            current_texture(r, u) = STALE;
            unit_selected = true;
        }
        rebuild = true;
    } else if (pointer_changed && !r.texture_matrix_identity[u]) {
        // The GL matrix still holds the scale and bias of the last draw. Loading the transform
        // afresh keeps the multiplication below from piling onto them.
        select_unit(r, u, sp);
        imp_glMatrixMode(gl::TEXTURE, 0, 0, 0, sp);
        imp_glLoadMatrixf(gaddr(tm.m), 0, 0, 0, sp);
        unit_selected = true;
    }
    float offset[2] = {0, 0};
    float angle = 0;
    if (appearance) {
        // Same texture, same array and same appearance as the matrix was built for: GL already
        // holds the result.
        if (!rebuild && appearance == r.texture_matrix_appearance[u]) return ret(0);
        f_003608e0(appearance, gaddr(&offset[0]), gaddr(&offset[1]), 0, sp);
        angle = asf(lo32(f_003608cc(appearance, 0, 0, 0, sp)));
        r.texture_matrix_appearance[u] = appearance;
        r.texture_matrix_plain[u] = (offset[0] == 0 && offset[1] == 0 && angle == 0) ? 1 : 0;
    } else {
        r.texture_matrix_appearance[u] = 0;
        // A matrix built with an offset or rotation is still in GL, so it has to be composed again
        // without them even if nothing else changed.
        if (!r.texture_matrix_plain[u]) rebuild = true;
        r.texture_matrix_plain[u] = 1;
        if (!rebuild) return ret(0);
    }
    if (!unit_selected) {
        select_unit(r, u, sp);
        imp_glMatrixMode(gl::TEXTURE, 0, 0, 0, sp);
    }
    const bool plain = r.texture_matrix_plain[u] != 0;
    // A column-major matrix with the scale on the diagonal and the translation in 12 to 14. The
    // offset is added after scaling: with scale 0.5, bias 0.25 and offset 0.1, coordinate 2
    // becomes 2 x 0.5 + 0.25 + 0.1 = 1.35.
    float s[16] = {};
    s[0] = s[5] = s[10] = sb[0];
    s[15] = FULL_SCALE;
    s[12] = sb[1] + (plain ? 0.0f : offset[0]);
    s[13] = sb[2] + (plain ? 0.0f : offset[1]);
    s[14] = sb[3];
    if (r.texture_matrix_identity[u])
        imp_glLoadMatrixf(gaddr(s), 0, 0, 0, sp);
    else
        imp_glMultMatrixf(gaddr(s), 0, 0, 0, sp);
    // GL multiplies the rotation on the right, so coordinates are first turned about z, by
    // degrees, then scaled and shifted, and last put through the texture's own transform.
    if (!plain && angle != 0) imp_glRotatef(fbits(angle), fbits(0.0f), fbits(0.0f), fbits(1.0f), sp);
    return ret(0);
}

// applyTextureUnits(renderer, appearance, vertexBuffer)
GUEST_FN(f_0037b2c4) {
    GlesRenderer& r = render::renderer(r0);
    for (s32 u = r.unit_count - 1; u >= 0; u--) {
        const u32 t = texture_of(r1, u, sp);
        if (!t) {
            // The colour unit keeps its texturing enabled even when the appearance has no texture
            // for it; its coordinate array is still switched off below.
            if (u != r.colour_unit && r.unit_texture_on[u]) {
                select_unit(r, u, sp);
                imp_glDisable(gl::TEXTURE_2D, 0, 0, 0, sp);
                r.unit_texture_on[u] = 0;
            }
            if (r.tex_coord_array_on[u]) {
                r.tex_coord_array_on[u] = 0;
                select_client_unit(r, u, sp);
                render::dcall(r.device, dev::DISABLE_CLIENT_STATE, gl::TEXTURE_COORD_ARRAY, 0, 0, sp);
            }
            continue;
        }
        const u32 image = lo32(f_0036b0b8(t, 0, 0, 0, sp));
        // A pending image forces the full set-up although the texture is the same one, because the
        // upload happens inside f_00378274.
        if (t != current_texture(r, u) || pending(image, sp)) {
            f_0037ad60(r0, t, u32(u), r1, StackArgs(sp, {r2}).sp);
            f_00378274(r0, t, u32(u), 0, sp);
        } else if (r.arrays_changed || r.texture_matrix_appearance[u] != r1) {
            // The texture is already bound here; new vertex arrays or another appearance affect
            // just the coordinates and the matrix.
            f_0037ad60(r0, t, u32(u), r1, StackArgs(sp, {r2}).sp);
        }
        if (!r.unit_texture_on[u]) {
            select_unit(r, u, sp);
            imp_glEnable(gl::TEXTURE_2D, 0, 0, 0, sp);
            r.unit_texture_on[u] = 1;
        }
    }
    return ret(0);
}

// prepareTexture(renderer, holder of a counted Texture2D)
GUEST_FN(f_003783f8) {
    GlesRenderer& r = render::renderer(r0);
    const u32 t = r1 ? ref<u32>(r1) : 0;
    if (!t) return ret(0);
    const u32 image = lo32(f_0036b0b8(t, 0, 0, 0, sp));
    // Nothing is done for an image without pending changes, so calling this repeatedly costs no GL
    // work.
    if (!pending(image, sp)) return ret(0);
    // The upload binds the image on whichever unit is active, and current_textures does not record
    // that, so the state call goes first.
    vcall(r0, rslot::INVALIDATE_STATE, 0, 0, 0, sp);
    // Linear and repeat are provisional: when the texture is later applied with nothing pending,
    // f_0037768c sends whichever of its own settings differ.
    f_0037768c(r0, r.device, image, gl::LINEAR, StackArgs(sp, {gl::LINEAR, gl::REPEAT, gl::REPEAT}).sp);
    return ret(0);
}
