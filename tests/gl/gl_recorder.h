// A recording desktop backend for the texture tests: the upload, pixel-store, texture-parameter
// and mipmap functions remember their calls (with the uploaded bytes), glGetIntegerv answers
// the texture binding and the size limit, glBindTexture sets the binding.
#pragma once

#include <string>
#include <vector>

#include "gl/gl_shim.h"

namespace gltest {

// Takes the driver's place with plain functions whose addresses install_recorder() stores in the
// `dgl_` function pointers. Each recorded call becomes one entry at the end of `rec`, and texture
// uploads also copy their texels, so a test can compare order and content after the source buffer
// is gone. Tests clear `rec` after their set-up steps to look at the calls of the next step alone.
// Binding and size-limit queries leave no entry; they work on `rec_binding` and
// `rec_max_texture_size`, which a test may also set directly.
struct Call {
    std::string name;
    std::vector<long> args;     // integer arguments in order (pointers left out)
    std::vector<uint8_t> data;  // uploaded texels, tightly packed
};

inline std::vector<Call> rec;
inline GLint rec_binding = 0;
inline GLint rec_max_texture_size = 4096;

// Types other than GL_UNSIGNED_BYTE count as packed 16-bit texels, such as 5:6:5, whatever the
// format.
inline size_t texel_bytes(GLenum format, GLenum type) {
    if (type != GL_UNSIGNED_BYTE) return 2;
    switch (format) {
        case GL_RGBA:
            return 4;
        case GL_RGB:
            return 3;
        case GL_LUMINANCE_ALPHA:
            return 2;
        default:
            return 1;
    }
}

// Reads w * h texels as one run and ignores the unpack alignment, so the copy equals the image
// only when rows carry no padding; 4x4 RGBA gives 64 bytes. A null pointer, with which GL
// allocates storage without filling it, gives an empty vector.
inline std::vector<uint8_t> copy_texels(GLsizei w, GLsizei h, GLenum format, GLenum type, const void* p) {
    if (!p || w <= 0 || h <= 0) return {};
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + size_t(w) * h * texel_bytes(format, type));
}

inline void APIENTRY rec_tex_image(GLenum target, GLint level, GLint ifmt, GLsizei w, GLsizei h, GLint border,
                                   GLenum format, GLenum type, const void* p) {
    rec.push_back({"glTexImage2D",
                   {long(target), level, ifmt, w, h, border, long(format), long(type)},
                   copy_texels(w, h, format, type, p)});
}
inline void APIENTRY rec_tex_sub_image(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                                       GLenum format, GLenum type, const void* p) {
    rec.push_back({"glTexSubImage2D",
                   {long(target), level, x, y, w, h, long(format), long(type)},
                   copy_texels(w, h, format, type, p)});
}
inline void APIENTRY rec_pixel_store(GLenum pname, GLint v) {
    rec.push_back({"glPixelStorei", {long(pname), v}, {}});
}
inline void APIENTRY rec_tex_parameteri(GLenum target, GLenum pname, GLint v) {
    rec.push_back({"glTexParameteri", {long(target), long(pname), v}, {}});
}
inline void APIENTRY rec_generate_mipmap(GLenum target) {
    rec.push_back({"glGenerateMipmapEXT", {long(target)}, {}});
}
// Leaves no entry in `rec`, so binds do not show up in the sequences that tests compare.
inline void APIENTRY rec_bind_texture(GLenum target, GLuint name) {
    if (target == GL_TEXTURE_2D) rec_binding = GLint(name);
}
// Keeps the count but not the names, and leaves `rec_binding` as it is.
inline void APIENTRY rec_delete_textures(GLsizei n, const GLuint*) {
    rec.push_back({"glDeleteTextures", {n}, {}});
}
// Other queries leave `v` untouched, so the caller's initial value stands.
inline void APIENTRY rec_get_integer(GLenum pname, GLint* v) {
    if (pname == GL_TEXTURE_BINDING_2D) v[0] = rec_binding;
    if (pname == GL_MAX_TEXTURE_SIZE) v[0] = rec_max_texture_size;
}

// Run this after gl_reset_for_tests(), which empties the table. Entries not assigned here keep
// what they held.
inline void install_recorder() {
    rec.clear();
    rec_binding = 0;
    rec_max_texture_size = 4096;
    dgl_glTexImage2D = rec_tex_image;
    dgl_glTexSubImage2D = rec_tex_sub_image;
    dgl_glPixelStorei = rec_pixel_store;
    dgl_glTexParameteri = rec_tex_parameteri;
    dgl_glGenerateMipmapEXT = rec_generate_mipmap;
    dgl_glBindTexture = rec_bind_texture;
    dgl_glDeleteTextures = rec_delete_textures;
    dgl_glGetIntegerv = rec_get_integer;
}

// The calls' names in order, for checking a sequence at a glance.
inline std::vector<std::string> rec_names() {
    std::vector<std::string> n;
    for (auto& c : rec) n.push_back(c.name);
    return n;
}

}  // namespace gltest
