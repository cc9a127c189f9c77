// Writer of data document files for tests, benchmarks and the stand-in asset pack: builds a tree of
// map, structure and array nodes with values of any of the twenty value types, structure types,
// element type descriptors, named arrays, keys and names, and writes the chunked file (magic,
// version, seven hashed chunks). It has its own layout rules, hash and tags so that it checks the
// program's loader rather than sharing its code. `chunks` and `assemble` give access to the raw
// chunks for writing damaged files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace docwriter {

using Bytes = std::vector<uint8_t>;

// The numbers are written to the file and index the table in Writer::size, so the order matters:
// S8 is 1, BYTES 14, STRUCT 16 and NAME 20. Zero is left for a value without a type, which has
// size 0.
enum Type : uint16_t {
    S8 = 1,
    U8,
    S16,
    U16,
    S32,
    U32,
    S64,
    U64,
    BOOL,
    F32,
    F64,
    U16B,
    KEY,
    BYTES,
    NODE,
    STRUCT,
    ARRAY,
    ENUM_A,
    ENUM_B,
    NAME
};

// `extra` is read according to `type`: the length for BYTES, the structure type for STRUCT, the
// element descriptor for ARRAY. The layout takes its size from these two, not from `bytes`, which
// is cut or zero-filled to fit.
struct Value {
    uint16_t type = 0;
    uint16_t extra = 0;
    Bytes bytes;
};

struct Member {
    std::string key;
    uint16_t type;
    uint16_t extra = 0;  // byte length (14), structure type (16), element descriptor (17)
};

// The tag has room for a terminating zero so that it can be set from a literal; assemble writes
// only its first four bytes.
struct Chunk {
    char tag[5];
    Bytes payload;
};

// FNV-1 multiplies before it XORs; swapping the two steps gives FNV-1a and different hashes. An
// empty payload hashes to the starting value.
inline uint32_t fnv1(const Bytes& b) {
    uint32_t h = 2166136261u;
    for (uint8_t c : b) h = (h * 16777619u) ^ c;
    return h;
}
// Shifts put the low byte first whatever the host's byte order is.
inline void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
inline void put16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Copies the value as it lies in memory, so the bytes follow the host's order, unlike put16 and
// put32.
template <class T>
Bytes raw(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

class Writer {
public:
    // Index 0 of both string lists is a placeholder that string_list leaves out of the file, so
    // real strings start at 1. Node 0 is the root, an empty map until set_root replaces it.
    Writer() {
        keys_.push_back("#");
        names_.push_back("");
        nodes_.push_back({1, map_bytes({})});
    }

    // Returns the existing index for a known text, so equal keys share one entry. The search is
    // linear and the index has 16 bits.
    uint16_t key(const std::string& text) {
        for (size_t i = 0; i < keys_.size(); i++)
            if (keys_[i] == text) return uint16_t(i);
        keys_.push_back(text);
        return uint16_t(keys_.size() - 1);
    }
    // The search starts at 1, so an empty name gets an entry of its own and never resolves to the
    // placeholder at 0.
    uint16_t name(const std::string& text) {
        for (size_t i = 1; i < names_.size(); i++)
            if (names_[i] == text) return uint16_t(i);
        names_.push_back(text);
        return uint16_t(names_.size() - 1);
    }

    // ---- layout ----

    uint32_t size(uint16_t type, uint16_t extra) const {
        static const uint8_t sizes[21] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 1, 4, 8, 2, 2, 0, 4, 0, 4, 4, 4, 2};
        if (type == BYTES) return extra;
        if (type == STRUCT) return struct_size(extra);
        return type <= 20 ? sizes[type] : 0;
    }
    // Plain types align to their own size. Byte runs of 0, 1 or 2 bytes align to their length and
    // longer ones to 4; a structure takes the largest alignment among its members. The result can
    // be 0, so callers guard against it before dividing.
    uint32_t align(uint16_t type, uint16_t extra) const {
        if (type == BYTES) return extra < 3 ? extra : 4;
        if (type != STRUCT) return size(type, extra);
        uint32_t a = 0;
        if (extra < types_.size())
            for (uint32_t i = 0; i < types_[extra].count; i++) {
                const auto& m = members_[types_[extra].first + i];
                a = std::max(a, align(m.type, m.extra));
            }
        return a;
    }
    // The distance between array elements: the size rounded up to the alignment. A structure of a
    // U32 and a U8 has size 5 and alignment 4, giving a stride of 8.
    uint32_t stride(uint16_t type, uint16_t extra) const {
        const uint32_t s = size(type, extra), a = align(type, extra);
        return a ? (s + a - 1) / a * a : s;
    }
    // Ends at the last member without tail padding, so a U8 that follows an inline structure of
    // size 5 lands at offset 5. Only stride adds the padding.
    uint32_t struct_size(uint16_t t) const {
        if (t >= types_.size() || types_[t].count == 0) return 0;
        const auto& last = members_[types_[t].first + types_[t].count - 1];
        return last.offset + size(last.type, last.extra);
    }

    // A structure type with its members laid out in order; its index.
    uint16_t struct_type(const std::string& type_name, const std::vector<Member>& members) {
        const uint16_t first = uint16_t(members_.size());
        uint32_t end = 0;
        for (const Member& m : members) {
            const uint32_t a = std::max<uint32_t>(align(m.type, m.extra), 1);
            // Members U8, U32, U16 get offsets 0, 4 and 8, making a size of 10. Nested structure
            // types must be registered before this call, or they count as size 0.
            const uint32_t offset = members_.size() == first ? 0 : (end + a - 1) / a * a;
            members_.push_back({key(m.key), m.type, uint16_t(offset), m.extra});
            end = offset + size(m.type, m.extra);
        }
        types_.push_back({key(type_name), first, uint16_t(members.size())});
        return uint16_t(types_.size() - 1);
    }
    // An element type descriptor for array references: an anonymous member record; its index.
    uint16_t descriptor(uint16_t type, uint16_t extra) {
        // The record lies outside every structure's first and count range. Its index goes into the
        // `extra` of an ARRAY value, so it shares the numbering of ordinary members.
        members_.push_back({0, type, 0, extra});
        return uint16_t(members_.size() - 1);
    }
    // The member offsets of a structure type, in order.
    std::vector<uint32_t> offsets(uint16_t t) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < types_[t].count; i++) out.push_back(members_[types_[t].first + i].offset);
        return out;
    }

    // ---- values ----

    static Value s8(int8_t v) { return {S8, 0, raw(v)}; }
    static Value u8(uint8_t v) { return {U8, 0, raw(v)}; }
    static Value s16(int16_t v) { return {S16, 0, raw(v)}; }
    static Value u16(uint16_t v) { return {U16, 0, raw(v)}; }
    static Value s32(int32_t v) { return {S32, 0, raw(v)}; }
    static Value u32(uint32_t v) { return {U32, 0, raw(v)}; }
    static Value s64(int64_t v) { return {S64, 0, raw(v)}; }
    static Value u64(uint64_t v) { return {U64, 0, raw(v)}; }
    static Value boolean(bool v) { return {BOOL, 0, raw(uint8_t(v))}; }
    static Value f32(float v) { return {F32, 0, raw(v)}; }
    static Value f64(double v) { return {F64, 0, raw(v)}; }
    static Value u16b(uint16_t v) { return {U16B, 0, raw(v)}; }
    // The length is kept in the 16-bit `extra`, so a run can hold at most 65535 bytes.
    static Value bytes(const Bytes& b) { return {BYTES, uint16_t(b.size()), b}; }
    static Value node(int32_t n) { return {NODE, 0, raw(n)}; }
    static Value array(int32_t n, uint16_t descriptor = 0) { return {ARRAY, descriptor, raw(n)}; }
    static Value enum_a(int32_t v) { return {ENUM_A, 0, raw(v)}; }
    static Value enum_b(int32_t v) { return {ENUM_B, 0, raw(v)}; }
    // Not static like the plain values, because it may add the text to the key list.
    Value key_ref(const std::string& k) { return {KEY, 0, raw(key(k))}; }
    Value name_ref(const std::string& n) { return {NAME, 0, raw(name(n))}; }
    // An inline structure from its members' values, in member order.
    Value inline_struct(uint16_t t, const std::vector<Value>& values) const {
        return {STRUCT, t, instance(t, values)};
    }

    // Starts from zeros, so padding and members without a value stay zero. Surplus values are
    // ignored and overlong ones cut to the member's size, so neighbours are not overwritten. `t`
    // must be an index returned by struct_type.
    Bytes instance(uint16_t t, const std::vector<Value>& values) const {
        Bytes out(struct_size(t), 0);
        for (size_t i = 0; i < values.size() && i < types_[t].count; i++) {
            const auto& m = members_[types_[t].first + i];
            const Bytes& b = values[i].bytes;
            std::copy(b.begin(), b.begin() + std::min<size_t>(b.size(), size(m.type, m.extra)),
                      out.begin() + m.offset);
        }
        return out;
    }

    // ---- nodes ----

    using Entries = std::vector<std::pair<std::string, Value>>;

    // The returned index is what Value::node refers to, so children are added before the map that
    // points at them.
    int32_t map_node(const Entries& entries) {
        nodes_.push_back({1, map_bytes(entries)});
        return int32_t(nodes_.size() - 1);
    }
    // Replaces node 0 in place, so it can be called last, once the indices of the root's children
    // are known.
    void set_root(const Entries& entries) { nodes_[0] = {1, map_bytes(entries)}; }
    int32_t struct_node(uint16_t t, const std::vector<Value>& values) {
        Bytes data;
        // The two-byte type index comes before the members; chunks shifts the node's start so that
        // the members, not this header, are 8-aligned.
        put16(data, t);
        const Bytes inst = instance(t, values);
        data.insert(data.end(), inst.begin(), inst.end());
        nodes_.push_back({0, data});
        return int32_t(nodes_.size() - 1);
    }
    int32_t array_node(uint16_t type, uint16_t extra, const std::vector<Value>& elements) {
        Bytes data;
        // Type, extra and count make an 8-byte header, so elements keep the node's 8-byte
        // alignment. The last element is padded too: three elements of size 5 and stride 8 take 24
        // bytes after it.
        put16(data, type);
        put16(data, extra);
        put32(data, uint32_t(elements.size()));
        const uint32_t step = stride(type, extra);
        for (const Value& e : elements) {
            Bytes slot(step, 0);
            std::copy(e.bytes.begin(), e.bytes.begin() + std::min<size_t>(e.bytes.size(), step),
                      slot.begin());
            data.insert(data.end(), slot.begin(), slot.end());
        }
        nodes_.push_back({2, data});
        return int32_t(nodes_.size() - 1);
    }
    void named_array(const std::string& array_name, int32_t node) {
        arrays_.push_back({key(array_name), node});
    }

    // ---- the file ----

    std::vector<Chunk> chunks() const {
        // Builds everything from the current state without changing it, so a test can take the
        // chunks, damage one and still write a good file from the same writer.
        Bytes types, members, arrays, table, heap, keys, names;
        for (const auto& t : types_) {
            put16(types, t.name);
            put16(types, t.first);
            put16(types, t.count);
        }
        for (const auto& m : members_) {
            put16(members, m.key);
            put16(members, m.type);
            put16(members, m.offset);
            put16(members, m.extra);
        }
        for (const auto& a : arrays_) {
            put16(arrays, a.first);
            put16(arrays, 0);
            put32(arrays, uint32_t(a.second));
        }
        for (const auto& n : nodes_) {
            // Node data start so that the values after the header are 8-aligned.
            const uint32_t header = n.kind == 0 ? 2 : 0;
            while ((heap.size() + header) % 8) heap.push_back(0);
            // The low three bits hold the kind and the rest the heap offset. With 10 bytes in the
            // heap, a structure node is padded to start at 14, its members at 16, and its entry is
            // 14 * 8 + 0 = 112; a map would start at 16 with entry 129.
            put32(table, uint32_t(heap.size()) << 3 | n.kind);
            heap.insert(heap.end(), n.data.begin(), n.data.end());
        }
        while (heap.size() % 4) heap.push_back(0);
        keys = string_list(keys_);
        names = string_list(names_);
        return {{"STYP", types}, {"MEMB", members}, {"NARR", arrays}, {"NODE", table},
                {"HEAP", heap},  {"KEYS", keys},    {"NAME", names}};
    }

    // Magic, version and the chunks; `hash` false writes a zero hash (a damaged file).
    static Bytes assemble(const std::vector<Chunk>& chunks, uint32_t version = 2, bool hash = true) {
        Bytes out = {'D', 'D', 'O', 'C'};
        put32(out, version);
        for (const Chunk& c : chunks) {
            out.insert(out.end(), c.tag, c.tag + 4);
            // The stored length excludes the zeros added after the payload, and the hash leaves
            // them out as well. A 5-byte payload is stored as length 5 with three zeros after it,
            // and a reader must step over them to reach the next tag.
            put32(out, uint32_t(c.payload.size()));
            put32(out, hash ? fnv1(c.payload) : 0);
            out.insert(out.end(), c.payload.begin(), c.payload.end());
            while (out.size() % 4) out.push_back(0);
        }
        return out;
    }
    Bytes file(uint32_t version = 2) const { return assemble(chunks(), version); }

private:
    // `first` and `count` select a consecutive run in members_, in layout order.
    struct Type_ {
        uint16_t name, first, count;
    };
    struct Member_ {
        uint16_t key, type, offset, extra;
    };
    // `kind` is 0 for a structure, 1 for a map and 2 for an array, and must fit the three bits it
    // has in the node table.
    struct Node_ {
        uint32_t kind;
        Bytes data;
    };

    // Entries at even offsets, values aligned within the (8-aligned) node.
    Bytes map_bytes(const Entries& entries) {
        Bytes data(4, 0);
        uint32_t end = 4;
        for (const auto& [k, v] : entries) {
            const uint32_t at = (end + 1) & ~1u;
            const uint32_t a = std::max<uint32_t>(align(v.type, v.extra), 1);
            // Each entry is 8 bytes followed by its aligned value. A U8 then a U32: the first
            // entry is at 4 with its value at 12, ending at 13; the second is at 14, its value
            // moves from 22 to 24, and the used size is 28. Value offsets are counted from the
            // node's start.
            const uint32_t value = (at + 8 + a - 1) / a * a;
            const uint32_t n = size(v.type, v.extra);
            data.resize(value + n, 0);
            const uint16_t words[4] = {key(k), v.type, uint16_t(value), v.extra};
            std::memcpy(&data[at], words, 8);
            std::copy(v.bytes.begin(), v.bytes.begin() + std::min<size_t>(v.bytes.size(), n),
                      data.begin() + value);
            end = value + n;
        }
        // Filled in last, since the used size is known only after the final value. Repeated keys
        // are neither merged nor sorted, and each counts as an entry.
        const uint16_t count = uint16_t(entries.size()), used = uint16_t(end);
        std::memcpy(&data[0], &count, 2);
        std::memcpy(&data[2], &used, 2);
        return data;
    }

    // Needs the placeholder at index 0, since an empty list would make the count wrap. Strings are
    // stored as length and bytes, with no terminator or padding between them.
    static Bytes string_list(const std::vector<std::string>& list) {
        Bytes out;
        put32(out, uint32_t(list.size() - 1));
        for (size_t i = 1; i < list.size(); i++) {
            put32(out, uint32_t(list[i].size()));
            out.insert(out.end(), list[i].begin(), list[i].end());
        }
        return out;
    }

    std::vector<std::string> keys_, names_;
    std::vector<Type_> types_;
    std::vector<Member_> members_;
    std::vector<std::pair<uint16_t, int32_t>> arrays_;
    std::vector<Node_> nodes_;
};

}  // namespace docwriter
