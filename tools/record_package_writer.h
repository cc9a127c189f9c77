// Writer of record packages: builds the six chunks of a package (header, strings, classes,
// layouts, instances, roots) from a description of classes, layouts, instances and roots, and
// puts them in a chunk file (one group holding six data chunks, sizes big-endian). It computes
// the payload hashes with its own FNV-1 code, so that it checks the loader instead of sharing
// its mistakes. Tests use it for valid and for damaged packages; the stand-in asset pack uses it
// for the packages it ships.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace recpack {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t MAGIC = 0x4B505243u;  // "CRPK" read as a little-endian word
constexpr char GROUP_ID[5] = "FORM";
// Chunk names, in the order the file holds them.
constexpr const char* CHUNK_HEADER = "RPHD";
constexpr const char* CHUNK_STRINGS = "RSTR";
constexpr const char* CHUNK_CLASSES = "RCLS";
constexpr const char* CHUNK_LAYOUTS = "RLAY";
constexpr const char* CHUNK_INSTANCES = "RINS";
constexpr const char* CHUNK_ROOTS = "RROT";

// Field kinds and the value types the readers know.
constexpr uint32_t KIND_VALUE = 1, KIND_VALUES = 3, KIND_REFS = 4, KIND_RECORDS = 102;
constexpr uint32_t T_U16 = 4, T_S32 = 5, T_U32 = 6, T_BOOL = 9, T_F32 = 11, T_STRING = 14;

inline uint32_t fnv1(const Bytes& b) {
    uint32_t h = 2166136261u;
    for (uint8_t c : b) h = (h * 16777619u) ^ c;
    return h;
}

inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
inline void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put_be32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; i--) b.push_back(uint8_t(v >> (8 * i)));
}

// Instance data assembled at byte offsets.
struct Data {
    Bytes bytes;
    void at(uint32_t offset, const void* src, uint32_t n) {
        if (bytes.size() < offset + n) bytes.resize(offset + n);
        std::memcpy(bytes.data() + offset, src, n);
    }
    void u32(uint32_t offset, uint32_t v) { at(offset, &v, 4); }
    void s32(uint32_t offset, int32_t v) { at(offset, &v, 4); }
    void u16(uint32_t offset, uint16_t v) { at(offset, &v, 2); }
    void u8(uint32_t offset, uint8_t v) { at(offset, &v, 1); }
    void f32(uint32_t offset, float v) { at(offset, &v, 4); }
    // An array field at `offset` whose elements start `relative` bytes after the fixed part.
    void array(uint32_t offset, uint32_t relative, uint32_t count) {
        u32(offset, relative);
        u32(offset + 4, count);
    }
};

struct Field {
    std::string name;
    uint32_t kind, type, offset;
};

struct Class {
    uint32_t native_id = 0, check = 0;  // the check word is written only for a non-zero id
    std::string name;                   // empty: name index 0, the default class name
    uint32_t fixed_size = 0;
    std::vector<Field> fields;
};

// A layout's entry for one field of its class: flags 0 drops it, bit 0 marks it absent, bit 1
// gives a new offset, bit 2 a new kind and type.
struct Override {
    uint8_t flags = 0;
    uint32_t offset = 0, kind = 0, type = 0;
};

struct Layout {
    uint32_t class_index = 0;  // 1-based, 0 = none
    uint32_t fixed_size = 0;
    std::vector<Field> own;
    std::vector<Override> overrides;  // one per class field, written when the class has fields
};

struct Instance {
    uint32_t class_index = 0, layout_index = 0;  // 1-based, 0 = none
    Data data;
};

struct Root {
    std::string name;
    uint32_t instance;  // 1-based
};

struct Package {
    uint32_t magic = MAGIC;
    uint16_t major = 1, minor = 0;
    std::vector<std::string> strings;  // the string table after entry 0
    std::vector<Class> classes;
    std::vector<Layout> layouts;
    std::vector<Instance> instances;
    std::vector<Root> roots;

    // The string table index of a text, added when new (0 is the empty string).
    uint32_t str(const std::string& s) {
        if (s.empty()) return 0;
        for (size_t i = 0; i < strings.size(); i++)
            if (strings[i] == s) return uint32_t(i + 1);
        strings.push_back(s);
        return uint32_t(strings.size());
    }
};

struct Chunks {
    Bytes header, strings, classes, layouts, instances, roots;
};

inline void put_field(Package& p, Bytes& b, const Field& f) {
    put32(b, p.str(f.name));
    put32(b, f.kind);
    put32(b, f.type);
    put32(b, f.offset);
}

// The header of a set of content chunks: magic, version and the five hashes in the order the
// format gives (roots, strings, layouts, instances, classes).
inline Bytes header_for(const Chunks& c, uint32_t magic = MAGIC, uint16_t major = 1, uint16_t minor = 0) {
    Bytes h;
    put32(h, magic);
    put16(h, major);
    put16(h, minor);
    for (const Bytes* b : {&c.roots, &c.strings, &c.layouts, &c.instances, &c.classes}) put32(h, fnv1(*b));
    return h;
}

inline Chunks encode(Package p) {
    Chunks c;
    // Names first, so the string table is complete before it is written.
    for (auto& cl : p.classes) {
        p.str(cl.name);
        for (auto& f : cl.fields) p.str(f.name);
    }
    for (auto& l : p.layouts)
        for (auto& f : l.own) p.str(f.name);
    for (auto& r : p.roots) p.str(r.name);

    for (auto& cl : p.classes) {
        if (c.classes.empty()) put32(c.classes, uint32_t(p.classes.size()));
        put32(c.classes, cl.native_id);
        if (cl.native_id) put32(c.classes, cl.check);
        put32(c.classes, p.str(cl.name));
        put32(c.classes, cl.fixed_size);
        put32(c.classes, uint32_t(cl.fields.size()));
        for (auto& f : cl.fields) put_field(p, c.classes, f);
    }
    if (c.classes.empty()) put32(c.classes, 0);

    put32(c.layouts, uint32_t(p.layouts.size()));
    for (auto& l : p.layouts) {
        put32(c.layouts, l.class_index);
        put32(c.layouts, l.fixed_size);
        put32(c.layouts, uint32_t(l.own.size()));
        for (auto& f : l.own) put_field(p, c.layouts, f);
        const bool has_class = l.class_index >= 1 && l.class_index <= p.classes.size();
        if (!has_class || p.classes[l.class_index - 1].fields.empty()) continue;
        for (size_t i = 0; i < p.classes[l.class_index - 1].fields.size(); i++) {
            const Override o = i < l.overrides.size() ? l.overrides[i] : Override{0};
            c.layouts.push_back(o.flags);
            if (o.flags == 0 || (o.flags & 1)) continue;
            if (o.flags & 2) put32(c.layouts, o.offset);
            if (o.flags & 4) {
                put32(c.layouts, o.kind);
                put32(c.layouts, o.type);
            }
        }
    }

    put32(c.instances, uint32_t(p.instances.size()));
    Bytes block;
    for (auto& x : p.instances) {
        while (block.size() % 4) block.push_back(0);
        put32(c.instances, x.class_index);
        put32(c.instances, uint32_t(block.size()));
        put32(c.instances, uint32_t(x.data.bytes.size()));
        put32(c.instances, x.layout_index);
        block.insert(block.end(), x.data.bytes.begin(), x.data.bytes.end());
    }
    c.instances.insert(c.instances.end(), block.begin(), block.end());

    put32(c.roots, uint32_t(p.roots.size()));
    for (auto& r : p.roots) {
        put32(c.roots, p.str(r.name));
        put32(c.roots, r.instance);
    }

    put32(c.strings, uint32_t(p.strings.size()));
    for (auto& s : p.strings) {
        put32(c.strings, uint32_t(s.size()));
        c.strings.insert(c.strings.end(), s.begin(), s.end());
    }
    c.header = header_for(c, p.magic, p.major, p.minor);
    return c;
}

// A data chunk: id, big-endian size, payload, one pad byte after an odd size.
inline void put_chunk(Bytes& out, const char* id, const Bytes& payload) {
    out.insert(out.end(), id, id + 4);
    put_be32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2) out.push_back(0);
}

// The chunk file of a package's chunks; `skip` leaves out the chunk of that name.
inline Bytes file(const Chunks& c, const char* skip = nullptr) {
    Bytes body;
    const std::pair<const char*, const Bytes*> order[] = {
        {CHUNK_HEADER, &c.header},   {CHUNK_STRINGS, &c.strings},     {CHUNK_CLASSES, &c.classes},
        {CHUNK_LAYOUTS, &c.layouts}, {CHUNK_INSTANCES, &c.instances}, {CHUNK_ROOTS, &c.roots}};
    for (const auto& [id, payload] : order)
        if (!skip || std::strcmp(skip, id) != 0) put_chunk(body, id, *payload);
    Bytes out(GROUP_ID, GROUP_ID + 4);
    put_be32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes write(const Package& p) { return file(encode(p)); }

}  // namespace recpack
