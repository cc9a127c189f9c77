// Replacement textures (see ktx.h): the KTX 1.1 reader, the ETC1/ATC to RGBA decoder, the
// upload hook of glTexImage2D and glCompressedTexImage2D, and the records that let the game's
// own image be put back.
//
// KTX files are outside input: the whole file is read first and every header field, level
// size and offset is checked against the file's size before anything is decoded.
#include "gl/ktx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../settings.h"
#include "gl/etc1.h"
#include "gl/gl_internal.h"
#include "outside_files.h"

// Level-0 uploads are hashed, looked up as a KTX file of that name, checked, decoded to RGBA on
// the CPU and uploaded in place of the game's image. cv_hd_image drives this and returns 0 at each
// refusal, so that the caller goes on with the game's own upload. A replaced texture gets a record
// in this list, which owns a copy of the game's image. A later sub-image upload uses the record to
// put that image back, and deleting the texture drops it. Records are found through the texture
// currently bound in GL, so the binding must not change during a call.
HdRecord* cv_hd_textures = nullptr;

namespace {

constexpr uint32_t KTX_HEADER_BYTES = 64;
constexpr uint32_t MAX_FILE_BYTES = 0x8000000;  // 128 MiB
// A side of 8192 halves down to 1 in 14 levels, which is exactly KTX_MAX_LEVELS.
constexpr uint32_t MAX_DIM = 8192;
constexpr size_t MAX_PATH_CHARS = 4095;
const uint8_t KTX_ID[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

// Next mip side, held at 1 so that the longer side can go on alone: 8x2, 4x1, 2x1, 1x1.
uint32_t half(uint32_t v) { return v > 1 ? v / 2 : 1; }

// Bytes per 4x4 block; 0 also serves as "format not accepted" for header_ok and cv_hd_decode.
uint32_t block_bytes_of(uint32_t internal_format) {
    switch (internal_format) {
        case GL_ETC1_RGB8_OES:
        case GL_ATC_RGB_AMD:
            return 8;
        case GL_ATC_RGBA_EXPLICIT_ALPHA_AMD:
        case GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD:
            return 16;
        default:
            return 0;
    }
}

// Sides round up to whole blocks: 5x5 at 8 bytes a block is 2 x 2 x 8 = 32 bytes. The sum is done
// in 64 bits, so it cannot wrap.
uint64_t level_bytes(uint32_t w, uint32_t h, uint32_t block_bytes) {
    return ((uint64_t(w) + 3) / 4) * ((uint64_t(h) + 3) / 4) * block_bytes;
}

bool header_ok(const uint8_t* f, size_t size, KtxFile& out) {
    auto field = [f](uint32_t off) { return cv_le32(f + off); };
    // The size test comes first because the field reads below have no bounds check of their own,
    // and because it keeps size - KTX_HEADER_BYTES at the end from wrapping.
    if (size < KTX_HEADER_BYTES || size > MAX_FILE_BYTES) return false;
    if (std::memcmp(f, KTX_ID, sizeof KTX_ID) != 0) return false;
    // Accepts only little-endian files holding compressed data, for which KTX sets the type and
    // format fields to 0 and the type size to 1.
    if (field(12) != 0x04030201 || field(16) != 0 || field(20) != 1 || field(24) != 0) return false;
    out.internal_format = field(28);
    out.block_bytes = block_bytes_of(out.internal_format);
    out.width = field(36);
    out.height = field(40);
    out.levels = field(56);
    // Depth 0, array size 0 and one face mean a plain 2D texture. The last test keeps the
    // key/value block, which ktx_parse skips, inside the file.
    return out.block_bytes != 0 && out.width >= 1 && out.width <= MAX_DIM && out.height >= 1 &&
           out.height <= MAX_DIM && field(44) == 0 && field(48) == 0 && field(52) == 1 && out.levels >= 1 &&
           out.levels <= KTX_MAX_LEVELS && field(60) <= size - KTX_HEADER_BYTES;
}

// ---- ATC blocks ----

int expand5(int v) { return (v << 3) | (v >> 2); }
// Repeats the top bits at the bottom so that the full range is reached: 63 becomes 252 | 3 = 255,
// where a plain shift would stop at 252.
int expand6(int v) { return (v << 2) | (v >> 4); }

// The colour half of an ATC block: 16 texels of R, G, B, A (alpha left untouched).
void atc_colour_block(const uint8_t* b, uint8_t out[64]) {
    // The two colours are packed differently: c0 has 5 bits per channel and its top bit selects
    // the palette mode, while c1 is 5-6-5.
    unsigned c0 = b[0] | (b[1] << 8), c1 = b[2] | (b[3] << 8);
    uint32_t indices = cv_le32(b + 4);
    int a[3] = {expand5((c0 >> 10) & 31), expand5((c0 >> 5) & 31), expand5(c0 & 31)};
    int z[3] = {expand5((c1 >> 11) & 31), expand6((c1 >> 5) & 63), expand5(c1 & 31)};
    int palette[4][3];
    for (int ch = 0; ch < 3; ch++) {
        // In this mode entry 0 is black and entry 1 is the first colour darkened by a quarter of
        // the second. That can go below zero, hence the clamp: 41 - 198 / 4 = -8 becomes 0.
        if (c0 & 0x8000) {
            palette[0][ch] = 0;
            palette[1][ch] = std::max(0, a[ch] - z[ch] / 4);
            palette[2][ch] = a[ch];
        } else {
            palette[0][ch] = a[ch];
            // The two middle entries mix the end colours 5:3 and 3:5: for 255 and 0 they are 159
            // and 95.
            palette[1][ch] = (5 * a[ch] + 3 * z[ch]) / 8;
            palette[2][ch] = (3 * a[ch] + 5 * z[ch]) / 8;
        }
        palette[3][ch] = z[ch];
    }
    // Two index bits per texel, lowest bits first: texel 5 uses bits 10 and 11.
    for (int j = 0; j < 16; j++) {
        const int* c = palette[(indices >> (2 * j)) & 3];
        for (int ch = 0; ch < 3; ch++) out[4 * j + ch] = uint8_t(c[ch]);
    }
}

void explicit_alpha(const uint8_t* b, uint8_t out[64]) {
    for (int j = 0; j < 16; j++) {
        // Two texels per byte, the even one in the low half. Multiplying by 17 spreads 0..15 over
        // 0..255: 8 gives 136 and 15 gives 255.
        int nibble = j & 1 ? b[j / 2] >> 4 : b[j / 2] & 15;
        out[4 * j + 3] = uint8_t(nibble * 17);
    }
}

void interpolated_alpha(const uint8_t* b, uint8_t out[64]) {
    int a0 = b[0], a1 = b[1];
    int palette[8] = {a0, a1};
    // The order of the two end values selects the palette. 200 then 60 gives six steps between
    // them, the first being (6 * 200 + 60) / 7 = 180. 60 then 200 gives four steps, the first
    // being 88, plus fixed 0 and 255.
    if (a0 > a1) {
        for (int k = 1; k <= 6; k++) palette[1 + k] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (int k = 1; k <= 4; k++) palette[1 + k] = ((5 - k) * a0 + k * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // The 3-bit indices cross byte borders (texel 5 uses bits 15 to 17), so the six bytes are
    // joined into one number first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++) bits |= uint64_t(b[2 + i]) << (8 * i);
    for (int j = 0; j < 16; j++) out[4 * j + 3] = uint8_t(palette[(bits >> (3 * j)) & 7]);
}

// One 4x4 block of any accepted format as 16 RGBA texels (texel j = 4 y + x).
void decode_block(const uint8_t* b, uint32_t internal_format, uint8_t out[64]) {
    switch (internal_format) {
        case GL_ETC1_RGB8_OES: {
            uint8_t rgb[48];
            etc1_block(b, rgb);
            for (int j = 0; j < 16; j++) {
                std::memcpy(out + 4 * j, rgb + 3 * j, 3);
                out[4 * j + 3] = 255;
            }
            return;
        }
        case GL_ATC_RGB_AMD:
            atc_colour_block(b, out);
            for (int j = 0; j < 16; j++) out[4 * j + 3] = 255;
            return;
        case GL_ATC_RGBA_EXPLICIT_ALPHA_AMD:
            // Formats with alpha store the alpha half first and the colour half 8 bytes in. Each
            // helper writes only its own channels, so neither overwrites the other.
            atc_colour_block(b + 8, out);
            explicit_alpha(b, out);
            return;
        default:  // GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD
            atc_colour_block(b + 8, out);
            interpolated_alpha(b, out);
            return;
    }
}

// ---- the upload hook ----

bool hd_enabled() { return setting_path("CV_HD_TEXTURES") != nullptr; }

// Bytes per pixel of an uncompressed upload the hook can hash, or 0.
uint32_t bytes_per_pixel(uint32_t format, uint32_t type) {
    uint32_t components;
    switch (format) {
        case GL_RGBA:
            components = 4;
            break;
        case GL_RGB:
            components = 3;
            break;
        case GL_LUMINANCE_ALPHA:
            components = 2;
            break;
        case GL_LUMINANCE:
        case GL_ALPHA:
            components = 1;
            break;
        default:
            return 0;
    }
    switch (type) {
        case GL_UNSIGNED_BYTE:
            return components;
        case GL_UNSIGNED_SHORT_4_4_4_4:
        // Packed types hold a whole pixel in two bytes, whatever the component count.
        case GL_UNSIGNED_SHORT_5_5_5_1:
        case GL_UNSIGNED_SHORT_5_6_5:
            return 2;
        default:
            return 0;
    }
}

// Callers check dgl_glGetIntegerv first. The result stays 0 if GL writes nothing.
GLint query_int(GLenum pname) {
    GLint v = 0;
    dgl_glGetIntegerv(pname, &v);
    return v;
}

// Reads the whole replacement file; null when it does not exist, cannot be sized or read into
// memory, or is outside the accepted size range (a file larger than any accepted one is named,
// unread). `short_read` tells a file that changed under us, which counts as invalid. A pipe or a
// folder of that name is refused, never waited on.
uint8_t* read_file(const char* path, size_t& size, bool& short_read) {
    short_read = false;
    FILE* f = cv_fopen_regular("texture", path, "rb");
    if (!f) return nullptr;
    uint8_t* buf = nullptr;
    // Stays -1 when the seek fails, which the range test below then refuses.
    off64_t n = -1;
    if (::fseeko64(f, 0, SEEK_END) == 0) n = ::ftello64(f);
    if (n > off64_t(MAX_FILE_BYTES)) cv_report_damaged_file(path, "too-large");
    if (n >= off64_t(KTX_HEADER_BYTES) && n <= off64_t(MAX_FILE_BYTES) && ::fseeko64(f, 0, SEEK_SET) == 0) {
        buf = static_cast<uint8_t*>(std::malloc(size_t(n)));
        // The buffer is still returned after a short read, so that the caller can report the file
        // as invalid; the caller frees it.
        if (buf && std::fread(buf, 1, size_t(n), f) != size_t(n)) short_read = true;
    }
    std::fclose(f);
    size = buf ? size_t(n) : 0;
    return buf;
}

// Uploads every level of the KTX, level 0 already decoded; false after a decode failure.
bool upload_levels(const KtxFile& k, uint8_t* level0) {
    uint32_t w = k.width, h = k.height;
    for (uint32_t i = 0; i < k.levels; i++) {
        // Takes ownership of level0 and frees each image after its upload. A failure at a later
        // level leaves the earlier ones in GL, which install_replacement undoes.
        uint8_t* image = i == 0 ? level0 : cv_hd_decode(k.level_data[i], w, h, k.internal_format);
        if (!image) return false;
        dgl_glTexImage2D(GL_TEXTURE_2D, GLint(i), GL_RGBA, GLsizei(w), GLsizei(h), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, image);
        std::free(image);
        w = half(w);
        h = half(h);
    }
    return true;
}

HdRecord* new_record(uint32_t name) {
    HdRecord* r = static_cast<HdRecord*>(std::calloc(1, sizeof(HdRecord)));
    // The zeroed record starts inactive, with no saved image and no sub-image mark.
    if (!r) return nullptr;
    r->name = name;
    r->next = cv_hd_textures;
    cv_hd_textures = r;
    return r;
}

// The game's level-0 upload, as the record keeps it.
struct Upload {
    uint32_t width, height, internal_format, format, type;
    int compressed;
    // Borrowed from the game for the length of the call; install_replacement makes the lasting
    // copy.
    const uint8_t* pixels;
    size_t bytes;
};

// Puts an accepted KTX in GL in place of the game's upload; 1 when done.
int install_replacement(const KtxFile& k, HdRecord* rec, const Upload& up, uint64_t hash) {
    if (!dgl_glGetIntegerv || !dgl_glTexImage2D || !dgl_glPixelStorei) return 0;
    GLint max_size = query_int(GL_MAX_TEXTURE_SIZE);
    if (max_size < GLint(k.width) || max_size < GLint(k.height)) return 0;

    // Everything that can fail before the upload is obtained here, while neither GL nor an
    // existing record has been changed, so backing out only means freeing memory.
    uint8_t* level0 = cv_hd_decode(k.level_data[0], k.width, k.height, k.internal_format);
    uint8_t* saved = static_cast<uint8_t*>(std::malloc(up.bytes ? up.bytes : 1));
    if (level0 && saved && !rec) {
        GLint name = query_int(GL_TEXTURE_BINDING_2D);
        // Texture name 0, the default texture, gets no record and so is never replaced.
        if (name > 0) rec = new_record(uint32_t(name));
    }
    if (!level0 || !saved || !rec) {
        std::free(level0);
        std::free(saved);
        return 0;
    }
    std::memcpy(saved, up.pixels, up.bytes);
    rec->width = up.width;
    rec->height = up.height;
    rec->internal_format = up.internal_format;
    rec->format = up.format;
    rec->type = up.type;
    rec->compressed = up.compressed;
    rec->size = uint32_t(up.bytes);
    rec->saved = saved;
    // Set before the upload because cv_hd_restore ignores inactive records, and the failure path
    // below depends on it.
    rec->active = 1;

    dgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool ok = upload_levels(k, level0);
    dgl_glPixelStorei(GL_UNPACK_ALIGNMENT, GLint(g_unpack_align));
    if (!ok) {
        cv_hd_restore(rec);  // a consistent texture for the game's own upload that follows
        return 0;
    }
    // The file may stop before 1x1. Without this limit GL would treat the mip chain as incomplete;
    // with 3 levels the last one used is 2.
    if (dgl_glTexParameteri) dgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(k.levels - 1));
    std::fprintf(stderr, "[HD_TEXTURE] %016llx %ux%u -> %ux%u mips=%u format=%x\n", (unsigned long long)hash,
                 up.width, up.height, k.width, k.height, k.levels, k.internal_format);
    return 1;
}

}  // namespace

uint32_t cv_le32(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // Built byte by byte, so the result depends on neither the host's byte order nor the pointer's
    // alignment.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool ktx_parse(const uint8_t* f, size_t size, KtxFile& out) {
    if (!header_ok(f, size, out)) return false;
    // Offsets are 64-bit so that sizes taken from the file cannot wrap them. For a 5x5 ETC1 file
    // with two levels and no key data they run 64, 100 (4 + 32 bytes) and 112 (4 + 8 bytes), which
    // must be the file size.
    uint64_t off = uint64_t(KTX_HEADER_BYTES) + cv_le32(f + 60);
    uint32_t w = out.width, h = out.height;
    for (uint32_t i = 0; i < out.levels; i++) {
        if (i > 0 && w == 1 && h == 1) return false;  // no level below 1 x 1
        if (i > 0) w = half(w), h = half(h);
        if (off + 4 > size) return false;
        uint32_t image_size = cv_le32(f + off);
        if (image_size != level_bytes(w, h, out.block_bytes)) return false;
        uint64_t end = off + 4 + ((uint64_t(image_size) + 3) & ~uint64_t(3));
        if (end > size) return false;
        // Points into the caller's buffer, which must outlive `out`.
        out.level_data[i] = f + off + 4;
        off = end;
    }
    return off == size;
}

// The result names the replacement file, so any change to the fields, their order or their byte
// order would leave existing files unfound. The caller passes the internal format as `format` for
// compressed uploads.
uint64_t cv_hd_hash(uint32_t width, uint32_t height, uint32_t format, const uint8_t* data, size_t bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ull; };
    for (uint32_t word : {width, height, format})
        for (int i = 0; i < 4; i++) mix(uint8_t(word >> (8 * i)));
    for (size_t i = 0; i < bytes; i++) mix(data[i]);
    return hash;
}

uint8_t* cv_hd_decode(const uint8_t* data, uint32_t width, uint32_t height, uint32_t internal_format) {
    uint32_t bb = block_bytes_of(internal_format);
    uint64_t bytes = uint64_t(width) * height * 4;
    // The second test matters where size_t is 32 bits wide.
    if (bb == 0 || bytes > SIZE_MAX) return nullptr;
    uint8_t* image = static_cast<uint8_t*>(std::malloc(bytes ? size_t(bytes) : 1));
    if (!image) return nullptr;
    // No length is passed in: data must hold bw * bh whole blocks, which ktx_parse has checked for
    // the levels of a file.
    uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    uint8_t texels[64];
    for (uint32_t by = 0; by < bh; by++) {
        for (uint32_t bx = 0; bx < bw; bx++, data += bb) {
            decode_block(data, internal_format, texels);
            // Blocks at the right and bottom edges are cropped: at width 5 the second block of a
            // row gives only 1 column.
            uint32_t cols = std::min<uint32_t>(4, width - 4 * bx);
            for (uint32_t y = 0; y < 4 && 4 * by + y < height; y++)
                std::memcpy(image + (size_t(4 * by + y) * width + 4 * bx) * 4, texels + 16 * y, cols * 4);
        }
    }
    return image;
}

HdRecord* cv_hd_bound() {
    if (!dgl_glGetIntegerv) return nullptr;
    uint32_t name = uint32_t(query_int(GL_TEXTURE_BINDING_2D));
    for (HdRecord* r = cv_hd_textures; r; r = r->next)
        if (r->name == name) return r;
    return nullptr;
}

// Uploads to the texture bound now, not to r->name, so the record must belong to the bound
// texture.
void cv_hd_restore(HdRecord* r) {
    if (!r || !r->active) return;
    // Saved images have no row padding, since cv_hd_image refuses padded uploads.
    if (dgl_glPixelStorei) dgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (dgl_glTexImage2D) {
        if (r->compressed) {
            if (uint8_t* image = etc1_decode(r->saved, r->width, r->height)) {
                dgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(r->width), GLsizei(r->height), 0, GL_RGB,
                                 GL_UNSIGNED_BYTE, image);
                std::free(image);
            }
        } else {
            dgl_glTexImage2D(GL_TEXTURE_2D, 0, GLint(r->internal_format), GLsizei(r->width),
                             GLsizei(r->height), 0, r->format, r->type, r->saved);
        }
    }
    if (dgl_glPixelStorei) dgl_glPixelStorei(GL_UNPACK_ALIGNMENT, GLint(g_unpack_align));
    // 1000 is GL's default, which lifts the limit set by install_replacement.
    if (dgl_glTexParameteri) dgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    // The other levels still hold the replacement, and the game's own mips were swallowed while it
    // was active, so they are rebuilt from level 0.
    if (dgl_glGenerateMipmapEXT) dgl_glGenerateMipmapEXT(GL_TEXTURE_2D);
    r->active = 0;
    std::free(r->saved);
    r->saved = nullptr;
}

// Must run before the sub-image is forwarded, so that the new piece lands on the game's image at
// the game's size. The mark then bars replacement until the texture is deleted.
void cv_hd_subimage(uint32_t target) {
    if (target != GL_TEXTURE_2D) return;
    HdRecord* r = cv_hd_bound();
    if (!r) return;
    cv_hd_restore(r);
    r->subimage = 1;
}

void cv_hd_forget(int32_t n, const uint32_t* names) {
    if (!names) return;
    for (int32_t i = 0; i < n && cv_hd_textures; i++) {
        // Walking the links rather than the records lets the head be removed like any other entry.
        // A name has at most one record, so the search ends at the first match.
        for (HdRecord** link = &cv_hd_textures; *link; link = &(*link)->next) {
            if ((*link)->name != names[i]) continue;
            HdRecord* dead = *link;
            *link = dead->next;
            std::free(dead->saved);
            std::free(dead);
            break;
        }
    }
}

int cv_hd_image(uint32_t target, int32_t level, uint32_t internal_format, uint32_t width, uint32_t height,
                int32_t border, uint32_t format, uint32_t type, const void* data, uint32_t data_size,
                int compressed) {
    if (!hd_enabled() || target != GL_TEXTURE_2D || border != 0) return 0;
    HdRecord* rec = cv_hd_bound();
    if (level != 0) return (level > 0 && rec && rec->active) ? 1 : 0;  // the game's mips of a replacement
    // A new level 0 makes the saved copy stale. It is dropped rather than put back, because this
    // call ends with level 0 being written anew.
    if (rec) {
        rec->active = 0;
        std::free(rec->saved);
        rec->saved = nullptr;
        if (rec->subimage) return 0;
    }
    if (width < 1 || width > MAX_DIM || height < 1 || height > MAX_DIM || !data) return 0;

    uint64_t bytes;
    if (!compressed) {
        uint32_t bpp = bytes_per_pixel(format, type);
        if (bpp == 0) return 0;
        // Hashing and saving read the rows as one tight run. An RGB row 5 pixels wide is 15 bytes
        // and is refused at alignment 4; one 4 wide is 12 bytes and passes.
        if (g_unpack_align > 1 && (width * bpp) % g_unpack_align != 0) return 0;  // rows would be padded
        bytes = uint64_t(width) * bpp * height;
        // 8192x8192 at 2 bytes a pixel is exactly the limit and passes; at 4 bytes it is refused.
        if (bytes > MAX_FILE_BYTES) return 0;
    } else {
        if (internal_format != GL_ETC1_RGB8_OES || data_size != etc1_data_size(width, height)) return 0;
        bytes = data_size;
    }

    const uint8_t* pixels = static_cast<const uint8_t*>(data);
    uint64_t hash = cv_hd_hash(width, height, format, pixels, size_t(bytes));
    if (setting_on("CV_HD_DIAG"))
        std::fprintf(stderr, "[HD_LOOKUP] %016llx %ux%u fmt=%x bytes=%zu\n", (unsigned long long)hash, width,
                     height, format, size_t(bytes));

    char path[MAX_PATH_CHARS + 2];
    int len = std::snprintf(path, sizeof path, "%s/%016llx.ktx", setting_path("CV_HD_TEXTURES"),
                            (unsigned long long)hash);
    // snprintf returns the length the full path would need, so a path that was cut short is
    // refused here instead of being opened.
    if (len < 0 || size_t(len) > MAX_PATH_CHARS) return 0;

    size_t file_size = 0;
    bool short_read = false;
    uint8_t* file = read_file(path, file_size, short_read);
    // The usual outcome for a texture without a replacement, so nothing is printed.
    if (!file) return 0;
    KtxFile ktx;
    if (short_read || !ktx_parse(file, file_size, ktx)) {
        std::fprintf(stderr, "[HD_REJECT] invalid KTX %s\n", path);
        std::free(file);
        return 0;
    }
    Upload up{width, height, internal_format, format, type, compressed, pixels, size_t(bytes)};
    int taken = install_replacement(ktx, rec, up, hash);
    // Freed only now because ktx.level_data points into this buffer while the levels are decoded.
    std::free(file);
    return taken;
}

// Frees the records only; textures already in GL keep what they hold.
void hd_reset() {
    while (HdRecord* r = cv_hd_textures) {
        cv_hd_textures = r->next;
        std::free(r->saved);
        std::free(r);
    }
}
