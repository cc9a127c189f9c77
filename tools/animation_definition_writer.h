// Writer of animation definition files: a record package (see record_package_writer.h) whose root
// record holds a header record with the part-node records and the clip records, each clip with
// its event and range records, under the keys and type names the definition loader reads. Tests
// use it for valid and damaged definitions; the stand-in asset pack for the definitions it ships.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/camera/animation/animation_definition_keys.h"
#include "tools/record_package_writer.h"

namespace animdef {

using Bytes = std::vector<uint8_t>;

// Narrows each UTF-16 unit to one char up to the terminating zero, so only ASCII names keep their
// spelling; the pointer must not be null.
inline std::string key(const char16_t* s) {
    std::string out;
    while (*s) out.push_back(char(*s++));
    return out;
}

struct Event {
    std::string name;
    uint16_t frame = 0;
};

struct Range {
    std::string name;
    uint16_t start = 0, end = 0;
};

// A default clip is a complete record with no events or ranges. Listing a key in `absent` removes
// that field from the clip's class, while the value set here is still written into the record's
// bytes.
struct Clip {
    std::string name;
    uint16_t start = 1, end = 100;
    bool loop = true;
    uint16_t blend_length = 50;
    bool cut_in = true;
    bool root_motion = false;
    std::vector<Event> events;
    std::vector<Range> ranges;
    // Fields left out of the record (their keys, e.g. key(animkeys::kStart)).
    std::set<std::string> absent;
};

// Nodes and clips go into the first header in the order given here. Names are not checked for
// duplicates or emptiness, so a test can describe such definitions directly.
struct Definition {
    float header_value = 30.0f;
    bool blended = false;
    std::vector<std::string> nodes;
    std::vector<Clip> clips;
    // Further header records after the first (the loader ignores them), and records of a foreign
    // type put into every child array (the loader skips them).
    int extra_headers = 0;
    bool foreign_children = false;
};

namespace detail {

constexpr uint32_t KV = recpack::KIND_VALUE, KR = recpack::KIND_REFS;

struct Builder {
    recpack::Package p;
    std::map<std::string, uint32_t> classes;  // name (with its absent fields) -> 1-based index

    // Returns the class registered under the type name plus its absent keys, or registers it on
    // first use. A clip type with two absent keys gets the id "type|a|b"; the set is sorted, so
    // the same omissions give the same id. On a hit, `fields` and `fixed` are ignored, so one type
    // must be passed with the same layout each time.
    uint32_t class_of(const std::string& type, std::vector<recpack::Field> fields, uint32_t fixed,
                      const std::set<std::string>& absent = {}) {
        std::string id = type;
        for (const std::string& a : absent) id += "|" + a;
        auto it = classes.find(id);
        if (it != classes.end()) return it->second;
        std::vector<recpack::Field> kept;
        for (const recpack::Field& f : fields)
            if (!absent.count(f.name)) kept.push_back(f);
        // Offsets of the kept fields are left as they were and `fixed` does not shrink, so
        // dropping a field leaves a hole and the other values stay where the record writer puts
        // them.
        p.classes.push_back({0, 0, type, fixed, kept});
        return classes[id] = uint32_t(p.classes.size());
    }
    // Appends the record and returns its 1-based index, which a parent stores in its child array.
    // Data shorter than the fixed part is zero-filled; longer data, such as a record followed by
    // its child references, is kept whole.
    uint32_t add(uint32_t cls, recpack::Data d, uint32_t fixed) {
        if (d.bytes.size() < fixed) d.bytes.resize(fixed);
        p.instances.push_back({cls, 0, d});
        return uint32_t(p.instances.size());
    }
    // The child array at `offset` of a record of `fixed` bytes.
    static void children(recpack::Data& d, uint32_t offset, uint32_t fixed, const std::vector<uint32_t>& to) {
        // The array's count is stored at `offset`, and the references follow the fixed part, four
        // bytes each. A clip with three children has its array at 16 and references at 24, 28 and
        // 32.
        d.array(offset, 0, uint32_t(to.size()));
        for (size_t i = 0; i < to.size(); i++) d.u32(fixed + 4 * uint32_t(i), to[i]);
    }
    // Each call adds a new record, while the class is registered once and shared through class_of.
    uint32_t foreign() {
        const uint32_t cls = class_of("ForeignRecord", {{"value", KV, recpack::T_U32, 0}}, 4);
        recpack::Data d;
        d.u32(0, 7);
        return add(cls, d, 4);
    }
};

}  // namespace detail

// Records are built from the leaves up, since a parent can store only the indices that add has
// already returned: nodes, events and ranges, clips, headers, then the root.
inline Bytes write(const Definition& def) {
    using recpack::Data;
    using recpack::Field;
    detail::Builder b;
    const std::string children = key(animkeys::kChildren), name = key(animkeys::kName);
    const std::string start = key(animkeys::kStart), end = key(animkeys::kEnd);
    auto with_foreign = [&](std::vector<uint32_t> v) {
        // The foreign record goes in front, so real children no longer start at position 0 and a
        // reader has to select them by type rather than by position. An otherwise empty array then
        // holds one child.
        if (def.foreign_children) v.insert(v.begin(), b.foreign());
        return v;
    };

    std::vector<uint32_t> nodes;
    const uint32_t node_class = b.class_of(key(animkeys::kNodeType),
                                           {{key(animkeys::kNodeName), detail::KV, recpack::T_STRING, 0}}, 4);
    for (const std::string& n : def.nodes) {
        Data d;
        d.u32(0, b.p.str(n));
        nodes.push_back(b.add(node_class, d, 4));
    }

    std::vector<uint32_t> clips;
    for (const Clip& c : def.clips) {
        std::vector<uint32_t> events, ranges;
        // Asked for again with every clip, but class_of registers it once. It is registered even
        // when the clip has no events; a definition without clips has no event or range class.
        const uint32_t event_class = b.class_of(key(animkeys::kEventType),
                                                {{name, detail::KV, recpack::T_STRING, 0},
                                                 {key(animkeys::kEventFrame), detail::KV, recpack::T_U16, 4}},
                                                8);
        for (const Event& e : c.events) {
            Data d;
            d.u32(0, b.p.str(e.name));
            d.u16(4, e.frame);
            events.push_back(b.add(event_class, d, 8));
        }
        const uint32_t range_class = b.class_of(key(animkeys::kRangeType),
                                                {{name, detail::KV, recpack::T_STRING, 0},
                                                 {start, detail::KV, recpack::T_U16, 4},
                                                 {end, detail::KV, recpack::T_U16, 6}},
                                                8);
        for (const Range& r : c.ranges) {
            Data d;
            d.u32(0, b.p.str(r.name));
            d.u16(4, r.start);
            d.u16(6, r.end);
            ranges.push_back(b.add(range_class, d, 8));
        }
        // Byte 9 and bytes 14 and 15 are unused, keeping the 16-bit blend length at an even offset
        // and the child array at 16. These offsets must match the writes into `d` below. Only this
        // class takes `absent`, so clips with different omissions in one file get separate
        // classes.
        const uint32_t clip_class = b.class_of(key(animkeys::kClipType),
                                               {{name, detail::KV, recpack::T_STRING, 0},
                                                {start, detail::KV, recpack::T_U16, 4},
                                                {end, detail::KV, recpack::T_U16, 6},
                                                {key(animkeys::kLoop), detail::KV, recpack::T_BOOL, 8},
                                                {key(animkeys::kBlendLength), detail::KV, recpack::T_U16, 10},
                                                {key(animkeys::kCutIn), detail::KV, recpack::T_BOOL, 12},
                                                {key(animkeys::kRootMotion), detail::KV, recpack::T_BOOL, 13},
                                                {children, detail::KR, 0, 16}},
                                               24, c.absent);
        // Events come before ranges in one shared array; only the class of each record tells them
        // apart.
        std::vector<uint32_t> kids = events;
        kids.insert(kids.end(), ranges.begin(), ranges.end());
        kids = with_foreign(kids);
        Data d;
        d.u32(0, b.p.str(c.name));
        d.u16(4, c.start);
        d.u16(6, c.end);
        d.u8(8, c.loop);
        d.u16(10, c.blend_length);
        d.u8(12, c.cut_in);
        d.u8(13, c.root_motion);
        detail::Builder::children(d, 16, 24, kids);
        clips.push_back(b.add(clip_class, d, 24));
    }

    const uint32_t header_class = b.class_of(key(animkeys::kHeaderType),
                                             {{key(animkeys::kHeaderValue), detail::KV, recpack::T_F32, 0},
                                              {key(animkeys::kBlended), detail::KV, recpack::T_BOOL, 4},
                                              {children, detail::KR, 0, 8}},
                                             16);
    std::vector<uint32_t> headers;
    // The bound is inclusive: with extra_headers at 0 one header is written, with 2 three are.
    // Only the first gets the nodes and clips.
    for (int h = 0; h <= def.extra_headers; h++) {
        std::vector<uint32_t> kids = h == 0 ? nodes : std::vector<uint32_t>{};
        if (h == 0) kids.insert(kids.end(), clips.begin(), clips.end());
        kids = with_foreign(kids);
        Data d;
        // Later headers carry -1, so a reader that took its value from the wrong header would show
        // it.
        d.f32(0, h == 0 ? def.header_value : -1.0f);
        d.u8(4, def.blended);
        detail::Builder::children(d, 8, 16, kids);
        headers.push_back(b.add(header_class, d, 16));
    }
    const uint32_t root_class = b.class_of("AnimationFile", {{children, detail::KR, 0, 0}}, 8);
    Data d;
    // The root's fixed part is just the 8-byte array, so its header references start at byte 8.
    detail::Builder::children(d, 0, 8, with_foreign(headers));
    const uint32_t root = b.add(root_class, d, 8);
    b.p.roots = {{"animation", root}};
    return recpack::write(b.p);
}

}  // namespace animdef
