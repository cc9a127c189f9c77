// A data document built in memory for the document tests: key table, structure types, member
// records, node table and heap in vectors that the document's loaded pools point at, and a
// document shaped like a text table's.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../system/platform_test_util.h"
#include "game/docs/types.h"
#include "game/system/text/wstring.h"

namespace docs_test {

using ptest::sp;

constexpr u32 T_KEY = 13, T_NODE = 15, T_STRUCT = 16, T_ARRAY = 17, T_S32 = 5;
constexpr u32 KIND_STRUCT = 0, KIND_MAP = 1, KIND_ARRAY = 2;

inline std::u16string wide(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}

// WStrings for keys; each lives as long as the holder.
struct Strings {
    std::deque<std::u16string> texts;
    std::deque<WString> strings;
    u32 operator()(const std::u16string& t) {
        texts.push_back(t);
        const u32 b = gaddr(texts.back().data());
        strings.push_back({b, b + 2 * u32(t.size()), b + 2 * u32(t.size()) + 2, {0, 0}});
        return gaddr(&strings.back());
    }
};

// A data document built in memory: the pools point at the builder's vectors (loaded parts only).
class DocBuilder {
public:
    struct Value {
        u16 key;
        u16 type;
        u16 extra;
        std::vector<u8> bytes;
    };

    DocBuilder() { key(u"#"); }
    ~DocBuilder() {
        for (WString& k : wkeys) f_00048dc4(gaddr(&k), 0, 0, 0, sp());
    }

    u16 key(const std::u16string& k) {
        for (size_t i = 0; i < keys.size(); i++)
            if (keys[i] == k) return u16(i);
        keys.push_back(k);
        return u16(keys.size() - 1);
    }
    static std::vector<u8> u16v(u32 v) { return {u8(v), u8(v >> 8)}; }
    static std::vector<u8> u32v(u32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }
    Value key_value(const std::u16string& name, const std::u16string& text) {
        return {key(name), u16(T_KEY), 0, u16v(key(text))};
    }

    // Structure type {id: key @0, text: key @2}.
    u16 entry_type() {
        const u16 first = u16(members.size());
        members.push_back({key(u"id"), u16(T_KEY), 0, 0});
        members.push_back({key(u"text"), u16(T_KEY), 2, 0});
        types.push_back({key(u"Entry"), first, 2});
        return u16(types.size() - 1);
    }

    s32 map_node(const std::vector<Value>& values) {
        const u32 at = start_node(KIND_MAP);
        u32 pos = 4;
        for (const Value& v : values) {
            const u32 offset = (pos + 8 + 3) & ~3u;
            grow(at + offset + u32(v.bytes.size()));
            std::memcpy(&heap[at + pos], &v.key, 2);
            std::memcpy(&heap[at + pos + 2], &v.type, 2);
            const u16 o = u16(offset);
            std::memcpy(&heap[at + pos + 4], &o, 2);
            std::memcpy(&heap[at + pos + 6], &v.extra, 2);
            std::memcpy(&heap[at + offset], v.bytes.data(), v.bytes.size());
            pos = (offset + u32(v.bytes.size()) + 1) & ~1u;
        }
        grow(at + pos);
        const u16 count = u16(values.size()), used = u16(pos);
        std::memcpy(&heap[at], &count, 2);
        std::memcpy(&heap[at + 2], &used, 2);
        return s32(nodes.size() - 1);
    }
    s32 array_node(u16 type, u16 extra, u32 count, const std::vector<u8>& elements) {
        const u32 at = start_node(KIND_ARRAY);
        grow(at + 8 + u32(elements.size()));
        std::memcpy(&heap[at], &type, 2);
        std::memcpy(&heap[at + 2], &extra, 2);
        std::memcpy(&heap[at + 4], &count, 4);
        std::memcpy(&heap[at + 8], elements.data(), elements.size());
        return s32(nodes.size() - 1);
    }
    s32 struct_node(u16 type, const std::vector<u8>& bytes) {
        const u32 at = start_node(KIND_STRUCT);
        grow(at + 2 + u32(bytes.size()));
        std::memcpy(&heap[at], &type, 2);
        std::memcpy(&heap[at + 2], bytes.data(), bytes.size());
        return s32(nodes.size() - 1);
    }
    // Elements of the entry structure: {id key, text key} pairs.
    std::vector<u8> entries(const std::vector<std::pair<std::u16string, std::u16string>>& e) {
        std::vector<u8> out;
        for (const auto& [k, t] : e) {
            for (u8 b : u16v(key(k))) out.push_back(b);
            for (u8 b : u16v(key(t))) out.push_back(b);
        }
        return out;
    }

    // Points the document's pools at the builder's records; the builder must not change size after.
    void finish(DataDocument& d, bool loaded = true) {
        d = {};
        d.loaded = loaded ? 1 : 0;
        pool(d.types, types.data(), types.size());
        pool(d.members, members.data(), members.size());
        pool(d.nodes, nodes.data(), nodes.size());
        d.heap = {gaddr(heap.data()), s32(heap.size()), 0, 0, 0, 0, 0};
        wkeys.reserve(keys.size());
        for (const auto& k : keys) {
            WString& w = wkeys.emplace_back();
            f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
            f_0003dbb0(gaddr(&w), gaddr(k.data()), gaddr(k.data() + k.size()), 0, sp());
        }
        d.keys = {gaddr(wkeys.data()), gaddr(wkeys.data() + wkeys.size()), gaddr(wkeys.data() + wkeys.size()),
                  0};
        d.key_lookup = gaddr(&d.keys);
        for (s32& c : d.key_cache) c = -1;
    }

    u8* node_data(s32 node) { return &heap[nodes[size_t(node)] >> 3]; }

    std::vector<std::u16string> keys;
    std::vector<DocStructType> types;
    std::vector<DocMember> members;
    std::vector<u32> nodes;
    std::vector<u8> heap;
    std::vector<WString> wkeys;

private:
    u32 start_node(u32 kind) {
        grow((u32(heap.size()) + 3) & ~3u);
        nodes.push_back((u32(heap.size()) << 3) | kind);
        return u32(heap.size());
    }
    void grow(u32 size) {
        if (heap.size() < size) heap.resize(size, 0);
    }
    template <class T>
    static void pool(DocPool& p, T* base, size_t n) {
        p = {gaddr(base), s32(n), 0, 0, 0, 0, 0};
    }
};

// Builds a document whose root is node 0 with member TextTable designating `table`.
struct Doc {
    DocBuilder b;
    s32 root;
    Doc() { root = b.map_node({}); }
    void set_root(const std::vector<DocBuilder::Value>& values) {
        const s32 r = b.map_node(values);
        std::swap(b.nodes[0], b.nodes[size_t(r)]);
    }
    // TextTable -> map {entries: array}; answers the array node, whose data ends the heap.
    s32 standard(u16 element_type, u16 extra, u32 count, const std::vector<u8>& elements) {
        const s32 table = b.map_node({{b.key(u"entries"), u16(T_ARRAY), 0, DocBuilder::u32v(0)}});
        set_root({{b.key(u"TextTable"), u16(T_NODE), 0, DocBuilder::u32v(u32(table))}});
        const s32 array = b.array_node(element_type, extra, count, elements);
        std::memcpy(b.node_data(table) + 12, &array, 4);  // the entries member's value
        return array;
    }
};

}  // namespace docs_test
