// Helpers of the zone culler tests: records made from boxes, zones and portals around them, a
// culler in guest memory, names as WStrings, and readers of the culler's lists and vectors.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "../view/view_test_util.h"
#include "game/camera/culling/cull_containers.h"
#include "game/camera/culling/cull_tags.h"

namespace culltest {

using viewtest::sp;

inline BoundingBox box(Vec4 a, Vec4 b) {
    BoundingBox out{};
    f_000421f8(gaddr(&out), gaddr(&a), gaddr(&b), 0, sp());
    return out;
}
inline BoundingBox cube(float x0, float y0, float z0, float x1, float y1, float z1) {
    return box({x0, y0, z0, 0}, {x1, y1, z1, 0});
}

using viewtest::text;
inline std::u16string str(const WString& w) {
    return std::u16string(ptr<const char16_t>(w.begin), wstring_length(w));
}

inline u32 allocate(u32 size) { return viewtest::allocate(size); }

// A record of the default allocator made from a box, with a name.
inline u32 record(const BoundingBox& b, const std::u16string& name = u"") {
    const u32 r = allocate(sizeof(CullRecord));
    f_00042f88(r, gaddr(&b), 0, 0, sp());
    if (!name.empty()) {
        auto& n = ref<CullRecord>(r).name;
        f_000470b0(gaddr(&n), gaddr(name.data()), gaddr(name.data()) + 2 * u32(name.size()), 0, sp());
    }
    return r;
}
inline CullRecord& rec(u32 r) { return ref<CullRecord>(r); }
inline CullZone& zone(u32 z) { return ref<CullZone>(z); }
inline CullPortal& portal(u32 p) { return ref<CullPortal>(p); }

inline u32 new_zone(u32 own_record) {
    const u32 z = allocate(sizeof(CullZone));
    f_00045f98(z, own_record, 0, 0, sp());
    return z;
}

inline std::vector<u32> list(const PointerList& l) {
    std::vector<u32> out;
    cull::list_each(l, [&](u32 v) { out.push_back(v); });
    return out;
}
inline std::vector<u32> words(const ObjectVector& v, u32 element = 4) {
    std::vector<u32> out;
    for (u32 a = v.begin; a < v.end; a += element) out.push_back(ref<u32>(a));
    return out;
}
inline bool has(const std::vector<u32>& v, u32 x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// A culler in guest memory, made empty, owned by a world record.
struct Culler {
    alignas(8) ZoneCuller c{};
    viewtest::WorldRecord world;
    Culler() {
        f_000434ac(addr(), 0, 0, 0, sp());
        f_00043528(addr(), world.addr(), 0, 0, sp());
    }
    ~Culler() { f_00044250(addr(), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&c); }
    // A zone of a named record from a box, as the scanner makes one.
    u32 add_zone(const BoundingBox& b, const std::u16string& name = u"") {
        const u32 r = record(b, name);
        const u32 z = new_zone(r);
        cull::vec_append(c.zones, z, sp());
        cull::list_append(c.records, r, sp());
        return z;
    }
    // A closed named portal from a box.
    u32 add_portal(const BoundingBox& b, bool open = false) {
        const u32 r = record(b);
        const u32 p = allocate(sizeof(CullPortal));
        f_00043344(p, r, 0, 0, sp());
        portal(p).open = open ? 1 : 0;
        cull::vec_append(c.portals, p, sp());
        cull::list_append(c.records, r, sp());
        return p;
    }
    // An object record placed by its centre, as the scanner places one.
    u32 add_object(const BoundingBox& b, const std::u16string& name = u"") {
        const u32 r = record(b, name);
        f_000457a0(addr(), r, 0, 0, sp());
        cull::list_append(c.records, r, sp());
        return r;
    }
    std::vector<u32> zones() { return words(c.zones); }
    std::vector<u32> portals() { return words(c.portals); }
    std::vector<u32> unzoned() { return list(c.unzoned); }
    void build() { f_00045998(addr(), 0, 0, 0, sp()); }
};

}  // namespace culltest
