// Fuzz target of the entity type registry: the input's UTF-16 units, cut at zero units, are type
// names as level data gives them. Each is looked up (an unknown name must answer 0 and leave the
// registry at its 79 names), its id named back, and all of them go into a hash table of their
// own, which grows as they arrive and must then find each one.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "game/camera/utility_support.h"
#include "game/core/heap.h"
#include "game/entities/entity_type_names.h"

namespace {

u32 gsp() {
    static std::vector<uint8_t> stack(256 << 10);
    return (gaddr(stack.data()) + u32(stack.size()) - 256) & ~15u;
}

struct Table {
    u32 unused0 = 0, buckets = 0, bucketCount = 1, elementCount = 0;
    float maxLoad = 1.0f, growth = 2.0f;
    u32 nextResize = 0, unused28 = 0;
};

std::vector<uint8_t> utf16(const std::u16string& s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {utf16(u"player"), utf16(std::u16string(u"lockable_door\0sound_emitter\0unknown", 35)),
            utf16(u"z\u0141z\u0041"), utf16(std::u16string(u"\0\0trigger_zone_4", 16))};
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    std::vector<std::u16string> names(1);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0)
            names.emplace_back();
        else
            names.back() += c;
    }
    u32 empty[2] = {0, 0xFFFFFFFFu};
    Table own;
    own.buckets = gaddr(empty);
    for (const auto& n : names) {
        cu::LocalText text(n.c_str(), gsp());
        const u32 id = lo32(f_0018459c(text.addr(), 0, 0, 0, gsp()));
        WString back{};
        f_0018433c(gaddr(&back), id, 0, 0, gsp());
        cu::wstr_free(back, gsp());
        if (ref<Table>(lo32(f_00182f2c(0, 0, 0, 0, gsp()))).elementCount != entity_types::kNameCount)
            std::abort();
        struct {
            WString key;
            s32 value;
        } pair{{}, s32(id)};
        cu::wstr_literal(pair.key, n.c_str(), gsp());
        u32 result[3] = {};
        f_0017b2ec(gaddr(result), gaddr(&own), gaddr(&pair), 0, gsp());
        cu::wstr_free(pair.key, gsp());
    }
    for (const auto& n : names) {
        cu::LocalText text(n.c_str(), gsp());
        u32 found[2] = {};
        f_0017b21c(gaddr(found), gaddr(&own), text.addr(), 0, gsp());
        if (found[0] == 0xFFFFFFFFu) std::abort();  // an inserted name must be found
    }
    f_0017a624(gaddr(&own), 0, 0, 0, gsp());
    if (own.buckets != gaddr(empty)) f_0027e660(own.buckets, 0, 0, 0, gsp());
}
