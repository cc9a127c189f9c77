// The texture-upload entry points: plain uploads go through the sky trace and the replacement
// hook; ETC1 compressed uploads are decoded on the CPU and uploaded as RGB, since desktop GL
// 2.1 has no ETC1.
#include <cstdlib>

#include "gl/etc1.h"
#include "gl/gl_internal.h"
#include "gl/ktx.h"
#include "gl/projection.h"
#include "startup_timing.h"

namespace {

// False (with a line on standard output) when the game's ETC1 data is shorter than its size
// needs: the decoder would read past it.
bool etc1_data_complete(uint32_t width, uint32_t height, uint32_t image_size) {
    uint64_t need = etc1_data_size(width, height);
    if (image_size >= need) return true;
    std::printf("   [gl] ETC1 data too short (%ux%u needs %llu bytes, %u given)\n", width, height,
                (unsigned long long)need, image_size);
    return false;
}

// Decodes ETC1 data and hands the RGB image to `upload` with the unpack alignment at 1 (rows
// of width x 3 bytes are not padded), then puts the game's alignment back.
template <class Upload>
void upload_etc1(const uint8_t* data, uint32_t width, uint32_t height, Upload upload) {
    uint8_t* image = etc1_decode(data, width, height);
    if (!image) return;
    dgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload(image);
    dgl_glPixelStorei(GL_UNPACK_ALIGNMENT, GLint(g_unpack_align));
    std::free(image);
}

}  // namespace

IMPORT_FN(glTexImage2D) {
    const startup_timing::Scope timed(startup_timing::Textures);
    tr("glTexImage2D");
    uint32_t height = es_arg(sp, 4), border = es_arg(sp, 5), format = es_arg(sp, 6), type = es_arg(sp, 7);
    uint32_t pixels = es_arg(sp, 8);
    cv_sky_diag_image(r0, r3, height);
    if (cv_hd_image(r0, int32_t(r1), r2, r3, height, int32_t(border), format, type, ptr<void>(pixels), 0, 0))
        return 0;
    return forward(dgl_glTexImage2D, r0, r1, r2, r3, height, border, format, type, pixels);
}

IMPORT_FN(glTexSubImage2D) {
    tr("glTexSubImage2D");
    cv_hd_subimage(r0);
    return forward(dgl_glTexSubImage2D, r0, r1, r2, r3, es_arg(sp, 4), es_arg(sp, 5), es_arg(sp, 6),
                   es_arg(sp, 7), es_arg(sp, 8));
}

IMPORT_FN(glDeleteTextures) {
    tr("glDeleteTextures");
    cv_hd_forget(int32_t(r0), ptr<const uint32_t>(r1));
    return forward(dgl_glDeleteTextures, r0, r1);
}

IMPORT_FN(glCompressedTexImage2D) {
    tr("glCompressedTexImage2D");
    uint32_t target = r0, level = r1, internal_format = r2, width = r3;
    uint32_t height = es_arg(sp, 4), border = es_arg(sp, 5), image_size = es_arg(sp, 6);
    const uint8_t* data = ptr<const uint8_t>(es_arg(sp, 7));
    cv_sky_diag_image(target, width, height);
    if (cv_hd_image(target, int32_t(level), internal_format, width, height, int32_t(border), internal_format,
                    0, data, image_size, 1))
        return 0;
    if (internal_format != GL_ETC1_RGB8_OES) {
        std::printf("   [gl] unsupported compressed texture format %#x (%ux%u, %u bytes)\n", internal_format,
                    width, height, image_size);
        return 0;
    }
    if (!dgl_glTexImage2D || !dgl_glPixelStorei || !data) return 0;
    if (!etc1_data_complete(width, height, image_size)) return 0;
    // The game's border is not passed on: desktop textures here never have one.
    upload_etc1(data, width, height, [&](const uint8_t* image) {
        dgl_glTexImage2D(target, GLint(level), GL_RGB, GLsizei(width), GLsizei(height), 0, GL_RGB,
                         GL_UNSIGNED_BYTE, image);
    });
    return 0;
}

IMPORT_FN(glCompressedTexSubImage2D) {
    tr("glCompressedTexSubImage2D");
    uint32_t target = r0, level = r1, xoffset = r2, yoffset = r3;
    uint32_t width = es_arg(sp, 4), height = es_arg(sp, 5), format = es_arg(sp, 6);
    uint32_t image_size = es_arg(sp, 7);
    const uint8_t* data = ptr<const uint8_t>(es_arg(sp, 8));
    cv_hd_subimage(target);
    if (format != GL_ETC1_RGB8_OES) {
        std::printf("   [gl] unsupported compressed sub-image format %#x\n", format);
        return 0;
    }
    if (!dgl_glTexSubImage2D || !dgl_glPixelStorei || !data) return 0;
    if (!etc1_data_complete(width, height, image_size)) return 0;
    upload_etc1(data, width, height, [&](const uint8_t* image) {
        dgl_glTexSubImage2D(target, GLint(level), GLint(xoffset), GLint(yoffset), GLsizei(width),
                            GLsizei(height), GL_RGB, GL_UNSIGNED_BYTE, image);
    });
    return 0;
}
