// The process-wide font cache: one chain of three fonts (a primary font and two fallbacks) per
// point size ever asked for, kept by size in an ordered map, and the default 16-point font.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/containers/ordered_map.h"

struct FontCache {
    u32 vtable;
    OrderedMapWords fontsBySize;  // +4 point size (float) -> first font of the chain
    SharedSlot defaultFont;       // +36
};
static_assert(offsetof(FontCache, fontsBySize) == 4 && offsetof(FontCache, defaultFont) == 36);
static_assert(sizeof(FontCache) == 48);

// A node of the size map: the tree links, the size and the chain's first font.
struct FontCacheNode {
    omap::TreeNode links;
    float size;       // +16
    SharedSlot font;  // +20
};
static_assert(offsetof(FontCacheNode, size) == omap::KEY_OFFSET && offsetof(FontCacheNode, font) == 20 &&
              sizeof(FontCacheNode) == 32);

namespace fontcache {

// The font specifications of a chain: the primary font and its two fallbacks.
inline constexpr char16_t kPrimarySpec[] = u"standin_sans.ttf";
inline constexpr char16_t kFirstFallbackSpec[] = u"standin_sans.ttc";
inline constexpr char16_t kSecondFallbackSpec[] = u"standin_sans.ttf";

constexpr float kDefaultSize = 16.0f;
constexpr float kSmallSize = 12.0f;

}  // namespace fontcache
