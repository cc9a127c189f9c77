// Replacement textures: level-0 uploads of 2D textures identified by an FNV-1a 64 hash of
// their size, format and bytes are replaced by the mip levels of "<CV_HD_TEXTURES>/<hash>.ktx"
// (KTX 1.1, ETC1 or ATC), decoded to RGBA; the game's own image is kept to be put back when
// the game changes the texture with a sub-image upload.
#pragma once

#include <cstddef>
#include <cstdint>

// One record per texture name replaced at least once (list head cv_hd_textures).
struct HdRecord {
    uint32_t name;
    uint32_t width, height;
    uint32_t internal_format, format, type;
    int32_t compressed;  // the game's image was an ETC1 compressed upload
    uint32_t size;       // bytes of the saved image
    int32_t active;      // the replacement is what GL holds
    int32_t subimage;    // the game made a sub-image upload: never replaced again
    uint8_t* saved;      // copy of the game's level-0 data, null when inactive
    HdRecord* next;
};
extern HdRecord* cv_hd_textures;

// A KTX file checked against its own size: every field and level lies inside the file.
constexpr uint32_t KTX_MAX_LEVELS = 14;
struct KtxFile {
    uint32_t internal_format;
    uint32_t width, height;
    uint32_t levels;
    uint32_t block_bytes;
    const uint8_t* level_data[KTX_MAX_LEVELS];
};
// True when `file` (size bytes) is a KTX the system accepts; fills `out`.
bool ktx_parse(const uint8_t* file, size_t size, KtxFile& out);

uint32_t cv_le32(const void* p);
uint64_t cv_hd_hash(uint32_t width, uint32_t height, uint32_t format, const uint8_t* data, size_t bytes);
// Decodes a width x height ETC1 or ATC image into newly allocated RGBA; null on allocation failure.
uint8_t* cv_hd_decode(const uint8_t* data, uint32_t width, uint32_t height, uint32_t internal_format);

// 1 when the upload was replaced (the caller forwards nothing), 0 otherwise.
int cv_hd_image(uint32_t target, int32_t level, uint32_t internal_format, uint32_t width, uint32_t height,
                int32_t border, uint32_t format, uint32_t type, const void* data, uint32_t data_size,
                int compressed);
void cv_hd_subimage(uint32_t target);
void cv_hd_restore(HdRecord* r);
HdRecord* cv_hd_bound();
// glDeleteTextures' part: drops the records of the deleted names.
void cv_hd_forget(int32_t n, const uint32_t* names);
