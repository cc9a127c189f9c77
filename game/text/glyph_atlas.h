// The glyph atlas's virtual slots and the helpers its two halves (the base in glyph_atlas.cpp,
// the GL page stores and uploads in glyph_atlas_gl.cpp) share.
#pragma once

#include "game/text/text_internal.h"

namespace textengine {

// GlyphAtlas virtual slots.
constexpr u32 ATLAS_STORE = 7, ATLAS_REMOVE_OWNER = 8, ATLAS_CREATE_STORE = 10, ATLAS_DESTROY_STORE = 11,
              ATLAS_ADD_PAGE = 14, ATLAS_CLEAR_AREA = 16, ATLAS_FIND_ROOM = 17, ATLAS_MAP = 18,
              ATLAS_UNMAP = 19, ATLAS_COPY = 20, ATLAS_TRANSFER = 21, ATLAS_PACK = 24, ATLAS_CLEAR_PAGE = 25;

// The page list: number of pages, the page at an index (0 outside the list).
u32 page_count(u32 atlas);
u32 page_at(u32 atlas, u32 index);

// GL work an atlas left for its GL thread (uploads and texture deletions asked for on other
// threads): done now when the calling thread is that thread. The caller holds the atlas lock.
void gl_atlas_flush(u32 atlas, u32 sp);

}  // namespace textengine

extern u32 vt_GlyphAtlas[26];
extern u32 vt_MemoryGlyphAtlas[26];
extern u32 vt_GlyphAtlasKindA[26];
extern u32 vt_GlyphAtlasKindB[26];
extern u32 vt_GlGlyphAtlas[26];
extern u32 vt_AtlasPage[4];
extern u32 vt_DescribedPage[4];
