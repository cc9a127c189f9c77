// Reading helpers of the described font kinds: "name: value" lines, the attributes both kinds
// share (description and metric values), comma-separated lists, and the ordered maps (character
// maps and kerning pairs) that the faces keep.
#include <cstdio>
#include <cstdlib>

#include "game/system/containers/ordered_map.h"
#include "game/text/described_fonts.h"
#include "game/text/text_internal.h"

using namespace textengine;

namespace describe {

namespace {
// Space counts as a separator besides those in SEPARATORS. NUL never does, since the loop stops at
// the terminator.
bool is_separator(char c) {
    for (const char* s = fontvocab::SEPARATORS; *s; s++)
        if (*s == c) return true;
    return c == ' ';
}
bool contains(const char* value, const char* word) {
    return lo32(f_0038e4fc(gaddr(value), gaddr(word), 0, 0, 0)) != 0;
}
}  // namespace

// Without a colon this answers false and leaves out untouched. For "size: 12" (length 8) the colon
// is at 4, so name is "size", value points at offset 6 and end at offset 8. Value and end point
// into the line itself, so the line must outlive the attribute.
bool split_line(const char* line, u32 length, Attribute& out) {
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (!colon) return false;
    const u32 n = u32(colon - line);
    // A longer name is cut so that its terminator still fits.
    const u32 kept = n < sizeof out.name - 1 ? n : sizeof out.name - 1;
    std::memcpy(out.name, line, kept);
    out.name[kept] = 0;
    out.end = line + length;
    const char* v = colon + 1;
    while (v < out.end && is_separator(*v)) v++;
    out.value = v;
    return true;
}

bool name_is(const char* name, const char* word) {
    return lo32(f_0038e424(gaddr(name), gaddr(word), 0, 0, 0)) == 0;
}

// The index doubles as the case number in apply_common, so the order of COMMON_NAMES and that
// switch must change together.
int common_index(const char* name) {
    for (u32 i = 0; i < fontvocab::COMMON_COUNT; i++)
        if (name_is(name, fontvocab::COMMON_NAMES[i])) return int(i);
    return -1;
}

// Values are read up to a NUL, so the caller must pass terminated text. An index of -1 changes
// nothing.
void apply_common(int index, const char* value, FaceDescription& d, float* metrics2, float* pitchCopy) {
    switch (index) {
        case 0: {
            u32 n = 0;
            // The u8 cast keeps bytes above 0x7F from being sign-extended; at most 31 are kept,
            // leaving room for the terminator.
            for (; n < 31 && value[n]; n++) d.family[n] = u8(value[n]);
            d.family[n] = 0;
            break;
        }
        case 1:
            d.size = float(std::strtod(value, nullptr));
            break;
        case 2:
            // Italic is tested first, so it wins when a value holds both words.
            d.style = contains(value, fontvocab::ITALIC) ? 2 : contains(value, fontvocab::OBLIQUE) ? 1 : 0;
            break;
        case 3:
            d.weight = float(std::strtod(value, nullptr));
            break;
        case 4:
            d.fourth = float(std::strtod(value, nullptr));
            break;
        case 5:
            d.depth = contains(value, fontvocab::GREY) ? 1 : 0;
            break;
        case 6:
            d.nameWord = contains(value, fontvocab::SANS) ? 1 : 0;
            break;
        case 7:
            // Any value without the proportional word counts as fixed pitch.
            d.fixedPitch = contains(value, fontvocab::PROPORTIONAL) ? 0 : 1;
            *pitchCopy = float(d.fixedPitch);
            break;
        default:
            if (index >= int(fontvocab::METRIC_FIRST) && index < int(fontvocab::COMMON_COUNT))
                metrics2[index - fontvocab::METRIC_FIRST] = float(std::strtod(value, nullptr));
            break;
    }
}

// Calls item once per piece: "a,,b" gives "a", "" and "b", while "a,b," gives only "a" and "b" and
// answers true for the trailing comma. The buffer lives for one call, so item must copy what it
// keeps; pieces over 127 bytes are cut.
bool each_item(const char* begin, const char* end, void (*item)(const char* text, void* ctx), void* ctx) {
    const char* p = begin;
    while (p < end && *p) {
        const char* q = p;
        while (q < end && *q && *q != ',') q++;
        char buffer[128];
        const u32 n = u32(q - p) < sizeof buffer - 1 ? u32(q - p) : sizeof buffer - 1;
        std::memcpy(buffer, p, n);
        buffer[n] = 0;
        item(buffer, ctx);
        if (q >= end || *q != ',') break;
        p = q + 1;
    }
    return end > begin && end[-1] == ',';
}

// Skips the first word: "2 a,b" gives "a,b". Null means no space was found.
const char* list_items(const char* value, const char* end) {
    for (const char* p = value; p < end && *p; p++)
        if (*p == ' ') return p + 1;
    return nullptr;
}

bool char_less(u32 a, u32 b) { return ref<u16>(a) < ref<u16>(b); }
// The first unit decides and the second breaks ties: (65, 86) sorts before (66, 10).
bool pair_less(u32 a, u32 b) {
    const u16 a0 = ref<u16>(a), a1 = ref<u16>(a + 2), b0 = ref<u16>(b), b1 = ref<u16>(b + 2);
    return a0 < b0 || (a0 == b0 && a1 < b1);
}

// Answers 0 both for a key already present and for a failed allocation. The new node is linked
// with its contents zeroed, so the caller must write the key before the next search of the map.
u32 tree_insert_unique(u32 map, u32 key, TreeLess less, u32 size, u32 sp) {
    const omap::Position at = omap::locate_unique(map, key, less);
    if (at.found) return 0;
    const u32 node = alloc(ref<FaceTreeMap>(map).allocator, size, sp);
    if (!node) return 0;
    std::memset(ptr<void>(node), 0, size);
    const bool left = omap::goes_left(map, at.node, key, less);
    omap::link(map, left, node, at.node);
    return node;
}

namespace {
void free_subtree(u32 allocator, u32 n, u32 size, u32 sp) {
    while (n) {
        free_subtree(allocator, omap::node(n).right, size, sp);
        // The left link is read before the node's block is released. Recursion follows only right
        // links, which limits its depth.
        const u32 left = omap::node(n).left;
        release_block(allocator, n, size, sp);
        n = left;
    }
}
}  // namespace

void tree_clear(u32 map, u32 size, u32 sp) {
    free_subtree(ref<FaceTreeMap>(map).allocator, omap::root(map), size, sp);
    omap::reset(map);
}

// NaN fails the comparison and gives 0, as negatives do. Clamping comes before the cast because
// converting an out-of-range float is undefined in C++.
u32 float_to_unsigned(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(v);
}

s32 float_to_signed(float v) {
    if (v != v) return 0;
    if (v >= 2147483648.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

}  // namespace describe
