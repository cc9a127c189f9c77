// The text table: text maps (insertion, lookup, growth, keys that differ only in a unit's high
// byte), loading a text map from a data document built in memory (inline-structure and node
// elements, repeated keys, missing members, and malformed documents that must load what fits and
// nothing else), and the registry (fetch with its placeholder, table order, 8-bit keys, shutdown
// removal, shared ownership of a table and the holder's destructor).
#include "game/docs/text_table.h"

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../system/platform_test_util.h"
#include "doc_builder.h"
#include "game/core/static_objects.h"
#include "game/docs/types.h"

using ptest::sp;

namespace {

using namespace docs_test;

// The fixture owns one map as a host object and drives the functions under test through its guest
// address. Each call passes four arguments and a stack pointer, and lo32 takes the 32-bit answer.
// Tests change the map through set() or load(), and check it through get() or by reading state()
// and the bucket chains directly.
class TextMapTest : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        text_map_init(map());
    }
    void TearDown() override { f_0038393c(map(), 0, 0, 0, sp()); }

    u32 map() { return gaddr(&m); }
    const TextHashMap& state() const { return m; }
    void set(const std::u16string& k, const std::u16string& text) {
        // f_00383f44 finds the key or inserts it, and answers the address of the entry's text, so
        // the assignment below it serves new and existing keys alike. A second set() of a key
        // therefore replaces the text without adding an element.
        const u32 slot = lo32(f_00383f44(map(), key(k), 0, 0, sp()));
        // A failed ASSERT returns from set() alone; the calling test carries on, but nothing is
        // written through a zero address.
        ASSERT_NE(slot, 0u);
        f_000470b0(slot, gaddr(text.data()), gaddr(text.data() + text.size()), 0, sp());
    }
    // The key's text, or "<absent>" (the result string is left as it was).
    std::u16string get(const std::u16string& k) {
        // The marker is placed in the result before the lookup, which tells a missing key from one
        // whose text is empty: the first gives "<absent>", the second u"".
        const std::u16string before = u"<absent>";
        WString r{};
        f_00348210(gaddr(&r.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&r), gaddr(before.data()), gaddr(before.data() + before.size()), 0, sp());
        const u32 found = lo32(f_00383d94(map(), key(k), gaddr(&r), 0, sp()));
        const std::u16string out = wide(r);
        f_00048dc4(gaddr(&r), 0, 0, 0, sp());
        // A lookup reports twice, by its return value and by overwriting the result, and both must
        // agree. No test may store the text "<absent>" itself, since this check would then take a
        // found key for a missing one.
        EXPECT_EQ(found != 0, out != before) << "answer and result disagree";
        return out;
    }
    // Pass loaded = false to finish a document whose content is complete but which is not marked
    // as loaded. Loading adds to whatever the map already holds, so callers that count elements
    // start from an empty map.
    void load(DocBuilder& b, bool loaded = true) {
        b.finish(doc, loaded);
        f_003840c0(map(), gaddr(&doc), 0, 0, sp());
    }

    TextHashMap m{};
    DataDocument doc{};
    // Called with a host text, it gives the guest address of a WString for it. As a member it
    // keeps those strings for the whole test, so their addresses may be kept in variables and
    // reused.
    Strings key;
};

TEST_F(TextMapTest, KeysMapToTheirLastTextThroughGrowth) {
    EXPECT_EQ(get(u"missing"), u"<absent>");
    // The keys run through the letters first and then the digit: i = 0 gives keyA0, i = 27 gives
    // keyB1, and the last, i = 199, gives keyR7 because 199 / 26 = 7 and 199 % 26 = 17. All 200
    // are distinct, so the element count below must be exactly 200.
    for (int i = 0; i < 200; i++)
        set(u"key" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26), u"text");
    EXPECT_EQ(state().element_count, 200u);
    EXPECT_GE(state().bucket_count, 200u) << "the map grows with its elements";
    set(u"keyA0", u"first");
    set(u"keyA0", u"second");
    // Setting keyA0 twice more must leave the count at 200, since the key was already inserted at
    // i = 0.
    EXPECT_EQ(state().element_count, 200u);
    EXPECT_EQ(get(u"keyA0"), u"second");
    EXPECT_EQ(get(u"keyR7"), u"text");
    // This text is a prefix of all 200 keys, so a comparison that stopped at the shorter length
    // would wrongly find one.
    EXPECT_EQ(get(u"key"), u"<absent>");
    // The empty key is an ordinary key: absent until it is set, then found like the others.
    EXPECT_EQ(get(u""), u"<absent>");
    set(u"", u"empty key");
    EXPECT_EQ(get(u""), u"empty key");

    // The end marker sits after the last bucket.
    EXPECT_EQ(ref<u32>(state().buckets + 4 * state().bucket_count), TEXT_BUCKET_END);
    TextFound found{};
    f_00383b3c(gaddr(&found), map(), key(u"nothing"), 0, sp());
    // For a key that is absent, the search reports the end marker as the entry and the marker's
    // own address as the slot, not zero.
    EXPECT_EQ(found.entry, TEXT_BUCKET_END);
    EXPECT_EQ(found.slot, state().buckets + 4 * state().bucket_count);
    f_00383a90(gaddr(&found), map(), key(u"keyB0"), 0, sp());
    ASSERT_NE(found.entry, TEXT_BUCKET_END);
    EXPECT_EQ(wide(ref<TextEntry>(found.entry).key), u"keyB0");
    // found.slot is the address of the bucket, so reading it gives the first entry of the chain.
    // f_00383a2c walks the chain from that entry, and answers zero when the key is not in it,
    // unlike the searches above, which answer the end marker.
    EXPECT_EQ(lo32(f_00383a2c(map(), ref<u32>(found.slot), key(u"keyB0"), 0, sp())), found.entry);
    EXPECT_EQ(lo32(f_00383a2c(map(), ref<u32>(found.slot), key(u"keyB1x"), 0, sp())), 0u);

    // Clearing must leave a usable map, not a destroyed one: the lookups and the insertion that
    // follow run on it without another initialisation.
    f_00383a18(map(), 0, 0, 0, sp());
    EXPECT_EQ(state().element_count, 0u);
    EXPECT_EQ(get(u"keyB0"), u"<absent>");
    set(u"again", u"usable after clearing");
    EXPECT_EQ(get(u"again"), u"usable after clearing");
}

TEST_F(TextMapTest, KeysDifferingInAHighByteShareABucketButStayApart) {
    // The two units share the low byte 0x41 and differ in the high byte, 0x00 against 0x01.
    // Landing in one bucket shows that the high byte does not affect the choice of bucket, so the
    // key comparison has to tell them apart.
    const std::u16string low(1, char16_t(0x0041)), high(1, char16_t(0x0141));
    set(u"pad", u"x");  // a first insertion sizes the bucket array
    set(low, u"low");
    set(high, u"high");
    // Both searches run after the last insertion, because a growing map could move its buckets and
    // make slots taken at different times incomparable.
    TextFound a{}, b{};
    f_00383a90(gaddr(&a), map(), key(low), 0, sp());
    f_00383a90(gaddr(&b), map(), key(high), 0, sp());
    EXPECT_EQ(a.slot, b.slot);
    EXPECT_NE(a.entry, b.entry);
    EXPECT_EQ(get(low), u"low");
    EXPECT_EQ(get(high), u"high");
    // The key here is 0x0041 followed by a zero unit. A comparison that treated zero as the end of
    // the text would take it for the stored one-unit key.
    EXPECT_EQ(get(low + std::u16string(1, 0)), u"<absent>") << "lengths differ";
}

TEST_F(TextMapTest, InsertKeepsAnExistingEntryAndCopiesANewOne) {
    set(u"k", u"kept");
    std::u16string k = u"k", t = u"other";
    // The insertion takes a key and a text side by side, as two consecutive WStrings. These are
    // plain copies of the string headers, whose characters still belong to the key holder, so the
    // test does not free them.
    WString pair[2] = {ref<WString>(key(k)), ref<WString>(key(t))};
    TextInserted r{};
    f_00383be8(gaddr(&r), map(), gaddr(pair), 0, sp());
    // Unlike set(), this insertion does not overwrite: for a key already present it answers the
    // existing entry with inserted = 0, and the text "other" is dropped.
    EXPECT_EQ(r.inserted, 0);
    EXPECT_EQ(wide(ref<TextEntry>(r.entry).text), u"kept");

    pair[0] = ref<WString>(key(u"new"));
    f_00383be8(gaddr(&r), map(), gaddr(pair), 0, sp());
    EXPECT_EQ(r.inserted, 1);
    EXPECT_EQ(ref<u32>(r.slot), r.entry) << "linked at the head of its bucket";
    t[0] = u'X';  // the entry holds its own copies
    EXPECT_EQ(get(u"new"), u"other");
}

// ---- loading from documents ----

TEST_F(TextMapTest, LoadsInlineStructureElementsLaterEntriesWin) {
    Doc d;
    const u16 type = d.b.entry_type();
    d.standard(u16(T_STRUCT), type, 3,
               d.b.entries({{u"hello", u"Hello!"}, {u"bye", u"Bye."}, {u"hello", u"Hi!"}}));
    load(d.b);
    // Three elements give two entries, since "hello" occurs twice and its second text replaces the
    // first.
    EXPECT_EQ(state().element_count, 2u);
    EXPECT_EQ(get(u"hello"), u"Hi!");
    EXPECT_EQ(get(u"bye"), u"Bye.");
}

TEST_F(TextMapTest, LoadsNodeElementsOfEitherKindAndSkipsMissingMembers) {
    Doc d;
    const u16 type = d.b.entry_type();
    const s32 as_struct = d.b.struct_node(type, d.b.entries({{u"s", u"from a structure node"}}));
    const s32 as_map = d.b.map_node({d.b.key_value(u"id", u"m"), d.b.key_value(u"text", u"from a map node")});
    const s32 no_text = d.b.map_node({d.b.key_value(u"id", u"quiet")});
    const s32 no_id = d.b.map_node({d.b.key_value(u"text", u"nameless")});
    // Here the id is the number 7 where a string is expected. It must be treated like a missing
    // id, not converted to the key "7".
    const s32 wrong_type = d.b.map_node(
        {{d.b.key(u"id"), u16(T_S32), 0, DocBuilder::u32v(7)}, d.b.key_value(u"text", u"numbered")});
    // An array of node elements holds 32-bit node indexes, so the six references take 24 bytes.
    // The last one, -1, is stored as 0xFFFFFFFF and stands for an element with no node.
    std::vector<u8> refs;
    for (s32 n : {as_struct, as_map, no_text, no_id, wrong_type, -1})
        for (u8 byte : DocBuilder::u32v(u32(n))) refs.push_back(byte);
    d.standard(u16(T_NODE), 0, 6, refs);
    load(d.b);
    EXPECT_EQ(get(u"s"), u"from a structure node");
    EXPECT_EQ(get(u"m"), u"from a map node");
    // The key is present with an empty text, since get() would answer "<absent>" if the element
    // without a text member had been skipped.
    EXPECT_EQ(get(u"quiet"), u"");
    // Elements without a key member (or with a key of another type, or no node) set the empty key;
    // the last of them wins.
    EXPECT_EQ(get(u""), u"");
    // Six elements leave four keys: s, m, quiet and the empty key. The last three elements all
    // write the empty key, whose text goes from "nameless" to "numbered" to empty, so their order
    // in the array matters.
    EXPECT_EQ(state().element_count, 4u);
}

TEST_F(TextMapTest, DocumentsWithoutATableLeaveTheMapEmpty) {
    struct Case {
        const char* name;
        std::function<void(Doc&)> build;
        bool loaded;
    };
    const std::vector<Case> cases = {
        {"not loaded",
         [](Doc& d) {
             // The table itself is complete and would load one entry; the missing loaded mark
             // alone must keep the map empty.
             d.standard(u16(T_STRUCT), d.b.entry_type(), 1, d.b.entries({{u"a", u"b"}}));
         },
         false},
        {"no table member", [](Doc& d) { d.set_root({d.b.key_value(u"Other", u"x")}); }, true},
        {"table is no node", [](Doc& d) { d.set_root({d.b.key_value(u"TextTable", u"x")}); }, true},
        {"table without entries",
         [](Doc& d) {
             const s32 t = d.b.map_node({d.b.key_value(u"other", u"x")});
             d.set_root({{d.b.key(u"TextTable"), u16(T_NODE), 0, DocBuilder::u32v(u32(t))}});
         },
         true},
        {"entries is a map node",
         [](Doc& d) {
             // The entries member refers to a node that exists but is a map, not an array, so the
             // node's kind has to be checked and not just its index.
             const s32 m = d.b.map_node({d.b.key_value(u"id", u"a")});
             const s32 t = d.b.map_node({{d.b.key(u"entries"), u16(T_NODE), 0, DocBuilder::u32v(u32(m))}});
             d.set_root({{d.b.key(u"TextTable"), u16(T_NODE), 0, DocBuilder::u32v(u32(t))}});
         },
         true},
        {"table reference out of range",
         [](Doc& d) {
             d.set_root({{d.b.key(u"TextTable"), u16(T_NODE), 0, DocBuilder::u32v(999)}});
         },
         true},
        {"no nodes at all", [](Doc& d) { d.b.nodes.clear(); }, true},
    };
    for (const Case& c : cases) {
        Doc d;
        c.build(d);
        // Every case gets its own map, destroyed at the end of the round, so an entry loaded by
        // one case cannot show up in the count of the next.
        TextHashMap fresh{};
        text_map_init(gaddr(&fresh));
        DataDocument document{};
        d.b.finish(document, c.loaded);
        f_003840c0(gaddr(&fresh), gaddr(&document), 0, 0, sp());
        EXPECT_EQ(fresh.element_count, 0u) << c.name;
        f_0038393c(gaddr(&fresh), 0, 0, 0, sp());
    }
}

// Malformed documents load the entries that lie wholly inside the document and nothing else.
TEST_F(TextMapTest, MalformedDocumentsLoadOnlyWhatFits) {
    struct Case {
        const char* name;
        // The spoiler runs after the document is built and before finish(), and edits the
        // builder's raw data. In an array node's data it finds the element type at byte 0, the
        // structure type at byte 2 and the count at byte 4; in a node word, the kind is in the low
        // three bits and the data offset above them.
        std::function<void(Doc&, s32 array)> spoil;
        std::vector<std::u16string> present;  // keys expected afterwards
    };
    // A count that is too large is cut to what fits, so the three real elements still load. When
    // the array, its element type or the members cannot be resolved, nothing loads.
    const std::vector<Case> cases = {
        {"intact", [](Doc&, s32) {}, {u"a", u"b", u"c"}},
        {"count beyond the heap",
         [](Doc& d, s32 a) { std::memcpy(d.b.node_data(a) + 4, "\xff\xff\xff\x7f", 4); },
         {u"a", u"b", u"c"}},
        {"count of four billion",
         [](Doc& d, s32 a) { std::memcpy(d.b.node_data(a) + 4, "\xff\xff\xff\xff", 4); },
         {u"a", u"b", u"c"}},
        {"array data outside the heap",
         [](Doc& d, s32 a) { d.b.nodes[size_t(a)] = (0x0FFFFFFFu << 3) | KIND_ARRAY; },
         {}},
        {"unknown node kind", [](Doc& d, s32 a) { d.b.nodes[size_t(a)] |= 7; }, {}},
        {"unknown element type", [](Doc& d, s32 a) { std::memcpy(d.b.node_data(a), "\x63\x00", 2); }, {}},
        {"element structure type out of range",
         [](Doc& d, s32 a) { std::memcpy(d.b.node_data(a) + 2, "\x09\x00", 2); },
         {}},
        {"member offset beyond the element",
         [](Doc& d, s32) { d.b.members[1].offset = 0x7FF0; },
         {}},  // the elements no longer fit in the heap
        {"member records out of range", [](Doc& d, s32) { d.b.types[0].first_member = 40; }, {}},
    };
    for (const Case& c : cases) {
        Doc d;
        const u16 type = d.b.entry_type();
        const s32 array =
            d.standard(u16(T_STRUCT), type, 3, d.b.entries({{u"a", u"A"}, {u"b", u"B"}, {u"c", u"C"}}));
        c.spoil(d, array);
        TextHashMap fresh{};
        text_map_init(gaddr(&fresh));
        DataDocument document{};
        d.b.finish(document);
        f_003840c0(gaddr(&fresh), gaddr(&document), 0, 0, sp());
        // The chains are walked directly, because get() would miss an unexpected extra key. The
        // sorted map makes the result independent of bucket order, so each case must list its
        // expected keys in ascending order.
        std::map<std::u16string, std::u16string> got;
        // The bound leaves out the slot after the last bucket, which holds the end marker and not
        // an entry to follow. Each chain ends at a zero link.
        for (u32 i = 0; i < fresh.bucket_count; i++)
            for (u32 e = ref<u32>(fresh.buckets + 4 * i); e; e = ref<TextEntry>(e).next)
                got[wide(ref<TextEntry>(e).key)] = wide(ref<TextEntry>(e).text);
        std::vector<std::u16string> keys;
        for (const auto& [k, t] : got) keys.push_back(k);
        EXPECT_EQ(keys, c.present) << c.name;
        if (c.present.size() == 3) EXPECT_EQ(got[u"b"], u"B") << c.name;
        f_0038393c(gaddr(&fresh), 0, 0, 0, sp());
    }
}

TEST_F(TextMapTest, MalformedMapNodesAndKeysAreReadSafely) {
    struct Case {
        const char* name;
        // In a map node's data, the used length is at byte 2, the first entry's header starts at
        // byte 4 and the second's at byte 14, with the offset of the value four bytes into each
        // header. A used length of 0x14, or 20, thus ends the node inside the text entry: the id
        // still loads, but the text is empty.
        std::function<void(Doc&, s32 element)> spoil;
        std::u16string text;  // the text of key "k"; "<absent>" when the key is not loaded
    };
    const std::vector<Case> cases = {
        {"intact", [](Doc&, s32) {}, u"T"},
        {"used length beyond the heap",
         [](Doc& d, s32 e) { std::memcpy(d.b.node_data(e) + 2, "\xff\xff", 2); }, u"T"},
        {"used length cuts the text entry",
         [](Doc& d, s32 e) { std::memcpy(d.b.node_data(e) + 2, "\x14\x00", 2); }, u""},
        {"entry value before its header",
         [](Doc& d, s32 e) { std::memcpy(d.b.node_data(e) + 4 + 4, "\x02\x00", 2); }, u"<absent>"},
        {"text key index outside the key table",
         [](Doc& d, s32 e) {
             u16 offset;
             // The offset counts from the start of the node's data and leads to the value, which
             // for a string is an index into the key table. Overwriting it with 0x7FFF leaves the
             // entry intact but its string unresolvable, and the loader then stores "<no key>" as
             // the text.
             std::memcpy(&offset, d.b.node_data(e) + 14 + 4, 2);  // the second entry's header
             std::memcpy(d.b.node_data(e) + offset, "\xff\x7f", 2);
         },
         u"<no key>"},
    };
    for (const Case& c : cases) {
        Doc d;
        const s32 e = d.b.map_node({d.b.key_value(u"id", u"k"), d.b.key_value(u"text", u"T")});
        d.standard(u16(T_NODE), 0, 1, DocBuilder::u32v(u32(e)));
        c.spoil(d, e);
        // The previous round ended by destroying the map, so it is initialised again before each
        // load.
        text_map_init(map());
        d.b.finish(doc);
        f_003840c0(map(), gaddr(&doc), 0, 0, sp());
        EXPECT_EQ(get(u"k"), c.text) << c.name;
        f_0038393c(map(), 0, 0, 0, sp());
    }
}

// ---- the registry ----

class TextRegistry : public TextMapTest {
protected:
    void SetUp() override {
        TextMapTest::SetUp();
        // The registry is one object for the whole process, not a member of the fixture. It is
        // emptied before and after each test, because tables left by another test would change the
        // placeholders, the name counts and the search order checked here.
        registry = lo32(f_0035a2ec(0, 0, 0, 0, sp()));
        ASSERT_NE(registry, 0u);
        f_0035985c(registry, 0, 0, 0, sp());
    }
    void TearDown() override {
        f_0035985c(registry, 0, 0, 0, sp());
        TextMapTest::TearDown();
    }

    // A new text map owned by its shared pointer's control block.
    SharedPtr owned_table(const std::vector<std::pair<std::u16string, std::u16string>>& texts) {
        // The map is allocated in guest memory, not declared as a local, because it must outlive
        // this function and be destroyed by its control block when the last owner lets go.
        const u32 m = lo32(vcall(lo32(f_00350930(0, 0, 0, 0, sp())), 3, sizeof(TextHashMap), 0, 0,
                                 StackArgs(sp(), {4, 0}).sp));
        text_map_init(m);
        for (const auto& [k, t] : texts) {
            const u32 slot = lo32(f_00383f44(m, key(k), 0, 0, sp()));
            f_000470b0(slot, gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
        }
        const u32 block = lo32(f_0027e8e8(sizeof(TextMapBlock), 0, 0, 0, sp()));
        // The block starts with a use count of one, which belongs to the pointer returned. The
        // caller must hand that count on, as install() does, or release it.
        ref<TextMapBlock>(block) = {{gaddr(vt_TextMapBlock), 1, 1, 20, 0x80, 0}, m};
        return {m, block};
    }
    // Puts a table in the registry under a name, as the installation does.
    void install(const std::u16string& name, SharedPtr table) {
        const u32 slot = lo32(f_00359c1c(registry, key(name), 0, 0, sp()));
        ASSERT_NE(slot, 0u);
        // f_00359c1c answers the slot for the name, adding it if needed. The old pointer is saved
        // first and released after the new one is in place. A new name also has something to
        // release, since its empty pointer comes with a control block.
        SharedPtr previous = ref<SharedPtr>(slot);
        // This is a plain copy that moves the caller's count into the registry without raising it.
        // After install() the caller must not release its own copy, and may use it only while the
        // registry still holds the table.
        ref<SharedPtr>(slot) = table;
        f_003595dc(gaddr(&previous), 0, 0, 0, sp());
    }
    std::u16string fetch(const std::u16string& k) {
        WString r{};
        f_00359ebc(gaddr(&r), registry, key(k), 0, sp());
        const std::u16string out = wide(r);
        EXPECT_EQ(wstring_capacity(r), out.size()) << "room for exactly the text";
        f_00048dc4(gaddr(&r), 0, 0, 0, sp());
        return out;
    }
    // Table names in the registry's bucket order.
    std::vector<std::u16string> order() {
        std::vector<std::u16string> out;
        // The registry is read through the text map's type for its buckets and count, but its
        // entries are TextTableEntry, so the chains must be followed with that type.
        const auto& reg = ref<TextHashMap>(registry);
        for (u32 i = 0; i < reg.bucket_count; i++)
            for (u32 e = ref<u32>(reg.buckets + 4 * i); e; e = ref<TextTableEntry>(e).next)
                out.push_back(wide(ref<TextTableEntry>(e).name));
        return out;
    }

    u32 registry = 0;
};

TEST_F(TextRegistry, FetchesFromTheFirstTableThatHoldsTheKey) {
    EXPECT_EQ(lo32(f_0035a2ec(0, 0, 0, 0, sp())), registry) << "one registry";
    EXPECT_EQ(fetch(u"title"), u"##title##");
    EXPECT_EQ(fetch(u""), u"####");

    install(u"menu", owned_table({{u"title", u"Main menu"}, {u"both", u"from menu"}}));
    install(u"hud", owned_table({{u"score", u"Score"}, {u"both", u"from hud"}}));
    install(u"extra", owned_table({{u"both", u"from extra"}}));
    EXPECT_EQ(fetch(u"title"), u"Main menu");
    EXPECT_EQ(fetch(u"score"), u"Score");
    EXPECT_EQ(fetch(u"none"), u"##none##");
    const std::vector<std::u16string> names = order();
    ASSERT_EQ(names.size(), 3u);
    // Bucket order, not installation order, decides which table answers for a key they all hold.
    // The expected text is therefore built from the first name found: if that is "hud", the answer
    // must be "from hud".
    EXPECT_EQ(fetch(u"both"), u"from " + names[0]);

    // The 8-bit form gets just an address and no length, so the key must end with a zero byte, as
    // a string literal does.
    const char narrow[] = "score";
    WString r{};
    f_0035a250(gaddr(&r), registry, gaddr(narrow), 0, sp());
    EXPECT_EQ(wide(r), u"Score");
    f_00048dc4(gaddr(&r), 0, 0, 0, sp());
    const char absent[] = "gone";
    f_0035a250(gaddr(&r), registry, gaddr(absent), 0, sp());
    EXPECT_EQ(wide(r), u"##gone##");
    f_00048dc4(gaddr(&r), 0, 0, 0, sp());
}

TEST_F(TextRegistry, ASecondTableUnderTheSameNameReplacesTheFirst) {
    install(u"main", owned_table({{u"k", u"old"}, {u"only_old", u"x"}}));
    install(u"main", owned_table({{u"k", u"new"}}));
    EXPECT_EQ(order().size(), 1u);
    EXPECT_EQ(fetch(u"k"), u"new");
    // The second table replaces the first as a whole; keys are not merged, so one that was only in
    // the old table falls back to the placeholder.
    EXPECT_EQ(fetch(u"only_old"), u"##only_old##");
}

TEST_F(TextRegistry, ShutdownRemovalEmptiesTheRegistryAndATableLivesWhileHeld) {
    SharedPtr table = owned_table({{u"k", u"v"}});
    install(u"main", table);
    SharedPtr held;
    shared_copy(held, table);
    // One count is the registry's, moved there by install(), and the other is held's.
    EXPECT_EQ(ref<SharedControlBlock>(held.ctrl).use_count, 2u);

    f_003597c4(registry, 0, 0, 0, sp());
    EXPECT_EQ(ref<TextHashMap>(registry).element_count, 0u);
    EXPECT_EQ(fetch(u"k"), u"##k##");
    // The removal gives up the registry's count, taking it from two to one, so the table survives
    // through held alone.
    EXPECT_EQ(ref<SharedControlBlock>(held.ctrl).use_count, 1u);
    WString r{};
    f_00348210(gaddr(&r.alloc), 0, 0, 0, sp());
    // An empty range makes r a valid empty string, which the lookup can then assign to.
    f_0003dbb0(gaddr(&r), 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_00383d94(held.obj, key(u"k"), gaddr(&r), 0, sp())), 1u) << "the held table is intact";
    EXPECT_EQ(wide(r), u"v");
    f_00048dc4(gaddr(&r), 0, 0, 0, sp());
    // This releases the last count, and the table goes with it; held.obj must not be used after
    // this.
    f_003595dc(gaddr(&held), 0, 0, 0, sp());

    // The registry works again after the removal.
    install(u"main", owned_table({{u"k", u"again"}}));
    EXPECT_EQ(fetch(u"k"), u"again");
}

TEST_F(TextRegistry, ANewNameGetsAnEmptySharedPointerWithABlockOfItsOwn) {
    const u32 slot = lo32(f_00359c1c(registry, key(u"fresh"), 0, 0, sp()));
    const auto& p = ref<SharedPtr>(slot);
    // The object is null, yet the pointer has a control block with a count of one, so code that
    // replaces it must still release it. A fetch has to pass over such a table.
    EXPECT_EQ(p.obj, 0u);
    ASSERT_NE(p.ctrl, 0u);
    EXPECT_EQ(ref<SharedControlBlock>(p.ctrl).use_count, 1u);
    EXPECT_EQ(ref<SharedControlBlock>(p.ctrl).flag & 0x80, 0);
    EXPECT_EQ(lo32(f_00359c1c(registry, key(u"fresh"), 0, 0, sp())), slot) << "found, not inserted again";
    EXPECT_EQ(fetch(u"x"), u"##x##") << "an empty table holds nothing";

    TextFound found{};
    f_00359908(gaddr(&found), registry, key(u"fresh"), 0, sp());
    // The slot answered for a name is the address of the table member inside its entry, not of the
    // entry itself.
    EXPECT_EQ(found.entry + offsetof(TextTableEntry, table), slot);
    f_00359908(gaddr(&found), registry, key(u"other"), 0, sp());
    EXPECT_EQ(found.entry, TEXT_BUCKET_END);
}

TEST_F(TextRegistry, TheHolderDestructorDestroysTheMapAndLeavesTheStaticList) {
    TextTableHolder holder{};
    f_003582a4(gaddr(&holder), 0, 0, 0, sp());
    const u32 m = lo32(
        vcall(lo32(f_00350930(0, 0, 0, 0, sp())), 3, sizeof(TextHashMap), 0, 0, StackArgs(sp(), {4, 0}).sp));
    text_map_init(m);
    holder.map = m;
    const u32 saved = registry;
    // install() works on whatever map the registry member names, so it is pointed at the holder's
    // map for one call. It must be put back before the test ends, because TearDown empties the map
    // it names.
    registry = m;
    install(u"a", owned_table({{u"k", u"v"}}));
    registry = saved;
    const u32 head = lo32(f_00358010(0, 0, 0, 0, sp()));
    // The holder's link lies four bytes into the object, and the constructor puts it at the head
    // of the list.
    EXPECT_EQ(ref<ListLink>(head).next, gaddr(&holder) + 4);

    f_003598a8(gaddr(&holder), 0, 0, 0, sp());
    EXPECT_EQ(holder.map, 0u);
    // The holder is a local variable, so a link left in the list would point into a dead stack
    // frame once the test returns.
    EXPECT_NE(ref<ListLink>(head).next, gaddr(&holder) + 4) << "unlinked";
}

TEST(TextTableChannel, IsMadeOnce) {
    ptest::ensure_environment();
    // The first call makes the object if nothing has asked for it yet; the second must answer the
    // same address.
    const u32 c = lo32(f_00383df8(0, 0, 0, 0, sp()));
    EXPECT_NE(c, 0u);
    EXPECT_EQ(lo32(f_00383df8(0, 0, 0, 0, sp())), c);
}

}  // namespace
