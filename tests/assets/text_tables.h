// The stand-in pack's text tables read back through the game's own text map: a language's table
// as the pack holds it, loaded into a text map and looked up by key.
#pragma once

#include <string>
#include <vector>

#include "../game/docs/doc_test_util.h"
#include "game/docs/text_table.h"
#include "pack_files.h"

namespace texttables {

using ptest::sp;

// A text map loaded from a document, answering lookups by key.
struct TextMap {
    TextHashMap m{};
    docs_test::Strings key;
    TextMap() { text_map_init(gaddr(&m)); }
    ~TextMap() { f_0038393c(gaddr(&m), 0, 0, 0, sp()); }
    TextMap(const TextMap&) = delete;
    void load(doctest::Document& d) { f_003840c0(gaddr(&m), d.addr(), 0, 0, sp()); }
    // The text of a key, or "<absent>".
    std::u16string get(const std::u16string& k) {
        const std::u16string before = u"<absent>";
        WString r{};
        f_00348210(gaddr(&r.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&r), gaddr(before.data()), gaddr(before.data() + before.size()), 0, sp());
        const u32 found = lo32(f_00383d94(gaddr(&m), key(k), gaddr(&r), 0, sp()));
        std::u16string out = found ? docs_test::wide(r) : before;
        f_00048dc4(gaddr(&r), 0, 0, 0, sp());
        return out;
    }
};

// UTF-16 of the UTF-8 the table's keys and texts are written in (the basic plane).
inline std::u16string wide(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
        char16_t u = n == 1 ? c : n == 2 ? c & 0x1F : c & 0x0F;
        for (int k = 1; k < n && i + k < s.size(); k++) u = char16_t(u << 6 | (s[i + k] & 0x3F));
        out.push_back(u);
        i += size_t(n);
    }
    return out;
}

// Where the pack holds a language's table.
inline std::string table_file(const profilekeys::Language& l) {
    return standin_assets::text_folder(l) + "/" + standin_assets::narrow(assetnames::kTextFile);
}

// A language's table as the pack holds it, loaded (the test fails when the loader refuses it).
struct Table {
    doctest::Document d;
    TextMap map;
    explicit Table(const profilekeys::Language& l) {
        d.from(packtest::pack_file(table_file(l)));
        EXPECT_EQ(d.d.loaded, 1) << "the document loader refused " << table_file(l);
        map.load(d);
    }
};

}  // namespace texttables
