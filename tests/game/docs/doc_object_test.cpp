// The document object: round trips of documents built in memory (loaded and growth parts) through
// the writer and the loader, the empty document and its exact file, loading and saving by path
// through the file-system service, a table of malformed files, every truncation of a good file,
// and saves that fail without losing the previous file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../system/platform_test_util.h"
#include "doc_builder.h"
#include "game/core/sync_types.h"
#include "game/docs/types.h"
#include "test_support.h"

using ptest::sp;

namespace {

using namespace docs_test;
using Bytes = std::vector<u8>;

// ---- files built by hand ----

u32 fnv(const Bytes& b) {
    // Multiplies first and then mixes in the byte. The reverse order is a different hash and would
    // make the loader reject the chunks built here.
    u32 h = DOC_HASH_BASIS;
    for (u8 c : b) h = (h * DOC_HASH_PRIME) ^ c;
    return h;
}
void put32(Bytes& out, u32 v) {
    for (int i = 0; i < 4; i++) out.push_back(u8(v >> (8 * i)));
}
void put_tag(Bytes& out, const u8 (&tag)[4]) { out.insert(out.end(), tag, tag + 4); }

// Eight bytes come before the first chunk: the magic and the version.
Bytes header(u32 version = 2) {
    Bytes out;
    put_tag(out, DOC_MAGIC);
    put32(out, version);
    return out;
}
// One chunk with its hash and padding.
void chunk(Bytes& out, const u8 (&tag)[4], const Bytes& payload) {
    // A chunk is tag, length, hash and payload, so the payload starts 12 bytes in. Length and hash
    // cover the payload only, not the zeros after it: 5 bytes of payload are stored as length 5
    // and followed by 3 zeros. Padding by the total size works because the chunk starts on a
    // multiple of 4.
    put_tag(out, tag);
    put32(out, u32(payload.size()));
    put32(out, fnv(payload));
    out.insert(out.end(), payload.begin(), payload.end());
    while (out.size() % 4) out.push_back(0);
}
// The count is passed apart from the texts so that a test can claim more or fewer entries than it
// writes. Each text follows its own length and has no terminator.
Bytes string_list(u32 count, const std::vector<std::string>& texts) {
    Bytes out;
    put32(out, count);
    for (const auto& t : texts) {
        put32(out, u32(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}
// A minimal good file: one empty map node.
Bytes minimal(u32 root_kind = KIND_MAP) {
    // A node word keeps its kind in the low 3 bits and its heap offset above them, so the bare
    // kind means offset 0. There the heap holds one word, read as two 16-bit halves: count 0, then
    // used length 4, which is the size of this header itself.
    Bytes f = header();
    Bytes nodes, heap;
    put32(nodes, root_kind);
    put32(heap, 4u << 16);  // count 0, used length 4
    chunk(f, DOC_TAG_NODES, nodes);
    chunk(f, DOC_TAG_HEAP, heap);
    return f;
}

// ---- streams ----

// A StreamWriter into host memory that refuses every write once `limit` bytes are in.
struct MemoryWriter {
    // The vtable address has to stay the first word, because the code under test calls the writer
    // through it.
    u32 vtable;
    Bytes* out;
    u32 limit;
};
u64 mw_nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
// Stores what still fits and answers n only if all of it did, else 0. With limit 14 and 12 bytes
// already in, a write of 3 stores 2 and answers 0, so a short write leaves bytes behind.
u64 mw_write(u32 w, u32 data, u32 n, u32, u32) {
    auto& m = ref<MemoryWriter>(w);
    const u32 room = m.limit > m.out->size() ? m.limit - u32(m.out->size()) : 0;
    const u32 take = n < room ? n : room;
    m.out->insert(m.out->end(), ptr<u8>(data), ptr<u8>(data) + take);
    return ret(take == n ? n : 0);
}
// The table is static because writers keep its address after this function returns. Only slot 2
// writes; the other slots get a stub that hands back its first argument.
u32 writer_vtable() {
    static u32 table[6];
    table[0] = table[1] = table[3] = table[4] = table[5] = ktest::stub_of("doc_writer_nothing", mw_nothing);
    table[2] = ktest::stub_of("doc_writer_write", mw_write);
    return gaddr(table);
}

// A document in its own storage, destroyed with the test.
struct Document {
    alignas(8) DataDocument d{};
    // Set once the document has been constructed. The destructor must not run on storage that was
    // merely zeroed, and a test that constructs the document by another call has to set this flag
    // itself.
    bool live = false;
    u32 addr() { return gaddr(&d); }
    void from(const Bytes& file) {
        u32 view[4];
        f_003529ac(gaddr(view), gaddr(file.data()), u32(file.size()), 0, sp());
        f_0033b350(addr(), gaddr(view), 0, 0, sp());
        live = true;
    }
    void empty() {
        f_00339194(addr(), 0, 0, 0, sp());
        live = true;
    }
    ~Document() {
        if (live) f_0033757c(addr(), 0, 0, 0, sp());
    }
};

// Writes into memory with a limit no test comes near. Success is the exact result 1; without ok, a
// caller sees only the bytes.
Bytes save(u32 document, bool* ok = nullptr) {
    Bytes out;
    MemoryWriter w{writer_vtable(), &out, 0xFFFFFFFFu};
    const u32 r = lo32(f_0033a970(document, gaddr(&w), 0, 0, sp()));
    if (ok) *ok = r == 1;
    return out;
}

// ---- views of a document ----

template <class T>
std::vector<T> records(const DocPool& p) {
    // Record indices run through the loaded part first and go on in the growth part. With count 1
    // and growth_count 2, index 0 is read at base and indices 1 and 2 at growth_begin and one
    // record further.
    std::vector<T> out;
    for (s32 i = 0; i < p.count + p.growth_count; i++) {
        const u32 at =
            i < p.count ? p.base + u32(i) * sizeof(T) : p.growth_begin + u32(i - p.count) * sizeof(T);
        out.push_back(ref<T>(at));
    }
    return out;
}
Bytes heap_bytes(const DocPool& h) {
    // For the heap pool both counts are bytes, not records, so the two parts can be joined
    // directly.
    Bytes out(ptr<u8>(h.base), ptr<u8>(h.base) + h.count);
    out.insert(out.end(), ptr<u8>(h.growth_begin), ptr<u8>(h.growth_begin) + h.growth_count);
    return out;
}
std::vector<std::u16string> keys(const DataDocument& d) {
    std::vector<std::u16string> out;
    for (u32 k = d.keys.begin; k < d.keys.end; k += sizeof(WString)) out.push_back(wide(ref<WString>(k)));
    return out;
}
std::vector<std::string> names(const DataDocument& d) {
    std::vector<std::string> out;
    for (u32 n = d.names.begin; n < d.names.end; n += 4) out.push_back(ptest::text(ref<u32>(n)));
    return out;
}
// The size check comes first so that memcmp cannot run past the shorter vector. The bytes are
// compared raw, which spares the record types an equality operator.
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Answers the shared pointer for a name. Equal texts give equal pointers, which the round trip
// uses to check that loaded names are interned again.
u32 intern(const char* name) {
    u32 p = 0;
    f_00357ee8(gaddr(&p), gaddr(name), 0, 0, sp());
    return p;
}

class DocObject : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        f_00357a58(0, 0, 0, 0, sp());  // the process-wide name table, made at start-up
    }
};

// ---- round trips ----

TEST_F(DocObject, ABuiltDocumentSurvivesSaveAndLoad) {
    DocBuilder b;
    const u16 entry = b.entry_type();
    const s32 array =
        b.array_node(u16(T_STRUCT), entry, 2, b.entries({{u"one", u"eins"}, {u"two", u"zwei"}}));
    // 2- and 3-byte UTF-8 in a key and in a value
    b.struct_node(entry, b.entries({{u"x\u00e9\u6587", u"\u00e9t\u00e9 \u6587"}}));
    b.map_node(
        {b.key_value(u"name", u"value"), {b.key(u"list"), u16(T_ARRAY), 0, DocBuilder::u32v(u32(array))}});
    std::vector<DocNamedArray> named = {{b.key(u"flags"), 0x1234, u32(array)}};
    DataDocument built{};
    b.finish(built);
    // Entry 0 is the reserved one and stays null. It comes back as "<null>", so the file needs to
    // carry only the two real names.
    std::vector<u32> name_table = {0, intern("alpha"), intern("beta")};
    built.names = {gaddr(name_table.data()), gaddr(name_table.data() + 3), gaddr(name_table.data() + 3), 0};
    // One record in the loaded part and an empty growth part. The record lives in the local vector
    // named, so this pool owns nothing.
    built.arrays = {gaddr(named.data()), 1, 0, 0, 0, 0, 0};

    bool ok = false;
    const Bytes file = save(gaddr(&built), &ok);
    ASSERT_TRUE(ok);
    Document back;
    back.from(file);
    ASSERT_EQ(back.d.loaded, 1);
    EXPECT_TRUE(same(records<DocStructType>(back.d.types), records<DocStructType>(built.types)));
    EXPECT_TRUE(same(records<DocMember>(back.d.members), records<DocMember>(built.members)));
    EXPECT_TRUE(same(records<DocNamedArray>(back.d.arrays), named));
    EXPECT_TRUE(same(records<u32>(back.d.nodes), records<u32>(built.nodes)));
    // A saved heap is filled with zeros up to a whole word, so the expected bytes need the same
    // padding before they can match.
    Bytes heap = heap_bytes(built.heap);
    while (heap.size() % 4) heap.push_back(0);
    EXPECT_EQ(heap_bytes(back.d.heap), heap);
    EXPECT_EQ(keys(back.d), b.keys);
    EXPECT_EQ(names(back.d), (std::vector<std::string>{"<null>", "alpha", "beta"}));
    EXPECT_EQ(ref<u32>(back.d.names.begin + 4), name_table[1]) << "names come back interned";
    // The lookup must point at the key table of this very document, not at that of the document
    // the file was written from.
    EXPECT_EQ(back.d.key_lookup, gaddr(&back.d.keys));
    EXPECT_EQ(save(back.addr()), file) << "the loaded document writes the same file";
}

TEST_F(DocObject, TheEmptyDocumentWritesSevenMinimalChunksAndLoadsBack) {
    Document d;
    d.empty();
    ASSERT_EQ(d.d.loaded, 1);
    const Bytes file = save(d.addr());
    Bytes expected = header();
    Bytes none, node, heap;
    put32(node, (0u << 3) | KIND_MAP);
    put32(heap, 4u << 16);
    chunk(expected, DOC_TAG_TYPES, none);
    chunk(expected, DOC_TAG_MEMBERS, none);
    chunk(expected, DOC_TAG_ARRAYS, none);
    chunk(expected, DOC_TAG_NODES, node);
    chunk(expected, DOC_TAG_HEAP, heap);
    // The lists say 0 although both tables hold their reserved first entry: the count written is
    // the table size minus one. Loading puts "#" and "<null>" back.
    chunk(expected, DOC_TAG_KEYS, string_list(0, {}));
    chunk(expected, DOC_TAG_NAMES, string_list(0, {}));
    EXPECT_EQ(file, expected);
    EXPECT_EQ(save(d.addr()), file) << "saving twice writes the same bytes";

    Document back;
    back.from(file);
    EXPECT_EQ(back.d.loaded, 1);
    EXPECT_EQ(records<u32>(back.d.nodes), std::vector<u32>{KIND_MAP});
    EXPECT_EQ(keys(back.d), std::vector<std::u16string>{u"#"});
    EXPECT_EQ(names(back.d), std::vector<std::string>{"<null>"});
}

TEST_F(DocObject, EmptyKeyAndNameTablesAreWrittenAsCountMinusOne) {
    Document never_loaded;  // storage only: both tables hold no entry, not even the reserved one
    const Bytes file = save(never_loaded.addr());
    Bytes tail;
    chunk(tail, DOC_TAG_KEYS, string_list(0xFFFFFFFFu, {}));
    chunk(tail, DOC_TAG_NAMES, string_list(0xFFFFFFFFu, {}));
    // Guards the next check, where stepping back from the file's end by more than its size would
    // be invalid.
    ASSERT_GE(file.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), file.end() - std::ptrdiff_t(tail.size())))
        << "the two lists close the file with a count of 0xFFFFFFFF";

    Document back;
    back.from(file);
    EXPECT_EQ(keys(back.d), std::vector<std::u16string>{u"#"}) << "an all-ones count reads as no entry";
    EXPECT_EQ(names(back.d), std::vector<std::string>{"<null>"});
}

TEST_F(DocObject, GrowthPartsFollowTheLoadedPartsAndTheHeapIsPaddedToWords) {
    Document first;
    first.from(minimal());
    ASSERT_EQ(first.d.loaded, 1);
    // Two new map nodes after the loaded one; a 3-byte heap growth is padded to 4 on saving.
    DocCursor c{};
    // A new map node takes a 4-byte header from the heap. The loaded heap ends at 4, so the two
    // nodes get offsets 4 and 8, which the node words checked below hold shifted left by 3.
    f_00339088(gaddr(&c), first.addr(), 0, 0, sp());
    EXPECT_EQ(c.node, 1);
    f_00339088(gaddr(&c), first.addr(), 0, 0, sp());
    EXPECT_EQ(c.node, 2);
    EXPECT_EQ(records<u32>(first.d.nodes),
              (std::vector<u32>{KIND_MAP, (4u << 3) | KIND_MAP, (8u << 3) | KIND_MAP}));
    // Two node headers of 4 bytes and 3 more bytes at alignment 1 make a growth of 11.
    f_0033884c(gaddr(&first.d.heap), 3, 1, 0, sp());
    EXPECT_EQ(first.d.heap.growth_count, 11);
    const Bytes file = save(first.addr());
    // Saving pads the document's own heap, not just the output: 11 becomes 12. With the 4 loaded
    // bytes that is the 16 the reloaded document counts.
    EXPECT_EQ(first.d.heap.growth_count, 12);

    Document back;
    back.from(file);
    ASSERT_EQ(back.d.loaded, 1);
    EXPECT_EQ(records<u32>(back.d.nodes), records<u32>(first.d.nodes));
    EXPECT_EQ(back.d.heap.count, 16);
    EXPECT_EQ(heap_bytes(back.d.heap), heap_bytes(first.d.heap));
}

TEST_F(DocObject, TwoLoadsOfOneFileAreIndependent) {
    const Bytes file = minimal();
    Document a, b;
    a.from(file);
    b.from(file);
    ASSERT_NE(a.d.image.begin, b.d.image.begin);
    // Overwrites the used length of the root's map in one document. The other must still read 4
    // and the source bytes must be unchanged, so each load works on an image of its own.
    ref<u16>(a.d.heap.base + 2) = 99;
    EXPECT_EQ(ref<u16>(b.d.heap.base + 2), 4);
    EXPECT_EQ(file, minimal()) << "the source bytes are not the image";
}

TEST_F(DocObject, TheChunkWriterJoinsTwoPartsAndReportsAShortWrite) {
    Document d;
    d.empty();
    const Bytes first = {1, 2, 3}, second = {4, 5};
    Bytes expected;
    chunk(expected, DOC_TAG_HEAP, {1, 2, 3, 4, 5});
    // The finished chunk takes 12 + 5 + 3 = 20 bytes. A limit of 14 therefore runs out inside the
    // payload, after the header has gone through, and the writer must report that with 0.
    for (u32 limit : {0xFFFFFFFFu, 14u}) {
        Bytes out;
        MemoryWriter w{writer_vtable(), &out, limit};
        // The first part's length and the whole second part are passed in the stack area. Both
        // parts form one chunk, with one length of 5 and one hash over the joined bytes.
        const u32 r = lo32(f_0033a744(d.addr(), gaddr(&w), gaddr(DOC_TAG_HEAP), gaddr(first.data()),
                                      StackArgs(sp(), {3, gaddr(second.data()), 2}).sp));
        EXPECT_EQ(r, limit == 14u ? 0u : 1u) << limit;
        if (limit != 14u) EXPECT_EQ(out, expected);
    }
}

// ---- heap allocation ----

TEST_F(DocObject, HeapBlocksAreAlignedAgainstTheWholeHeapAndAlwaysReserved) {
    // A loaded heap of 6 bytes: an 8-aligned block must start at 8 and end inside the reservation.
    std::vector<u8> loaded(6, 0);
    // Base and count describe 6 loaded bytes; the growth part starts empty. The bytes belong to
    // the vector, so only the growth buffer is freed at the end.
    DocPool heap{gaddr(loaded.data()), 6, 0, 0, 0, 0, 0};
    const u32 at = lo32(f_0033884c(gaddr(&heap), 8, 8, 0, sp()));
    // Offsets count from the start of the loaded part. 6 rounded up to 8 is 8, which leaves 2
    // unused bytes at the start of the growth part; aligning within the growth part alone would
    // give 6.
    EXPECT_EQ(at, 8u);
    EXPECT_GE(u32(heap.count + heap.growth_count), at + 8);
    EXPECT_EQ(heap.growth_end - heap.growth_begin, u32(heap.growth_count));
    // A header offset of 2 puts the bytes after the header on the alignment.
    const u32 next = lo32(f_0033884c(gaddr(&heap), 10, 8, 2, sp()));
    // The start itself need not be aligned, only the start plus 2. If the heap ends at 16, for
    // example, 22 fits, because 22 + 2 = 24.
    EXPECT_EQ((next + 2) % 8, 0u);
    EXPECT_GE(u32(heap.count + heap.growth_count), next + 10);
    f_0027e660(heap.growth_begin, 0, 0, 0, sp());
}

// ---- malformed files ----

struct BadFile {
    // A damaged or unusual file, with the loaded flag it must end up with. Some rows expect 1, to
    // pin down what the loader tolerates.
    const char* what;
    Bytes file;
    u8 loaded;
};

std::vector<BadFile> bad_files() {
    std::vector<BadFile> v;
    // Takes the file by value, so each row changes a copy and good stays intact for the next one.
    auto with = [](Bytes f, auto change) {
        change(f);
        return f;
    };
    // In this 40-byte file the node chunk starts at byte 8, with its length at 12, its hash at 16
    // and its payload at 20. The fixed indices in the rows below rely on that, so a change to
    // minimal() has to be carried over to them.
    const Bytes good = minimal();
    v.push_back({"empty file", {}, 0});
    v.push_back({"short magic", {'D', 'D'}, 0});
    v.push_back({"bad magic", with(good, [](Bytes& f) { f[0] = 'X'; }), 0});
    v.push_back({"no version", Bytes(good.begin(), good.begin() + 6), 0});
    v.push_back({"version 7 loads", with(good, [](Bytes& f) { f[4] = 7; }), 1});
    v.push_back({"only magic and version: no node", header(), 0});
    v.push_back({"length past the end", with(good, [](Bytes& f) { f[12] = 200; }), 0});
    // In 32-bit arithmetic the payload's start plus this length wraps: 20 + 0xFFFFFFFF is 19,
    // which would look like a position inside the file.
    v.push_back({"length of all ones", with(good, [](Bytes& f) { std::memset(&f[12], 0xFF, 4); }), 0});
    v.push_back(
        {"length just past the end", with(good, [&](Bytes& f) { f[12] = u8(f.size() - 16 + 1); }), 0});
    v.push_back({"hash mismatch", with(good, [](Bytes& f) { f[20] ^= 1; }), 0});
    v.push_back({"payload changed", with(good, [](Bytes& f) { f[21] ^= 8; }), 0});
    v.push_back({"empty node table",
                 [] {
                     Bytes f = header();
                     chunk(f, DOC_TAG_NODES, {});
                     return f;
                 }(),
                 0});
    v.push_back({"cut chunk header", with(good, [](Bytes& f) { f.push_back('K'); }), 0});
    v.push_back({"chunk header without hash",
                 with(good,
                      [](Bytes& f) {
                          put_tag(f, DOC_TAG_KEYS);
                          put32(f, 0);
                      }),
                 0});
    // The chunk has a correct hash and 3 bytes of padding, so the loader can step over it by its
    // length without knowing the tag.
    v.push_back({"unknown chunk skipped",
                 with(good,
                      [](Bytes& f) {
                          const u8 tag[4] = {'Z', 'Z', 'Z', 'Z'};
                          chunk(f, tag, {1, 2, 3, 4, 5});
                      }),
                 1});
    v.push_back({"array root accepted", minimal(KIND_ARRAY), 1});
    // Three bytes of payload need one byte of padding, and that byte is removed. The payload is
    // complete, so the file still loads.
    v.push_back({"last chunk without padding",
                 with(good,
                      [](Bytes& f) {
                          chunk(f, DOC_TAG_TYPES, {1, 2, 3});
                          f.pop_back();
                      }),
                 1});
    return v;
}

TEST_F(DocObject, MalformedFilesFailCleanly) {
    for (const BadFile& c : bad_files()) {
        Document d;
        d.from(c.file);
        EXPECT_EQ(d.d.loaded, c.loaded) << c.what;
    }
}

// Every prefix of a good file: only those that end on a chunk's end (its padding may be cut), from
// the node table on, load.
TEST_F(DocObject, EveryTruncationOfAGoodFileFailsUnlessItEndsOnAChunk) {
    DocBuilder b;
    b.map_node({b.key_value(u"k", u"v")});
    DataDocument built{};
    b.finish(built);
    const Bytes file = save(gaddr(&built));
    std::vector<size_t> good_ends;  // from each payload end to its padded end, from the node table on
    // Starts behind the 8 bytes of magic and version and walks chunk by chunk. Types, members and
    // arrays are written first, so index 3 is the node table, without which a prefix cannot load.
    for (size_t at = 8, index = 0; at < file.size(); index++) {
        const u32 length = ref<u32>(gaddr(&file[at + 4]));
        const size_t end = at + 12 + length, padded = at + 12 + (length + 3) / 4 * 4;
        // A payload of 5 bytes, for example, ends at at + 17 and is padded to at + 20, which makes
        // four acceptable lengths. If the length is already a multiple of 4, there is just one.
        for (size_t n = end; index >= 3 && n <= padded; n++) good_ends.push_back(n);
        at = padded;
    }
    // Runs up to and including the full size, so the uncut file is checked along with the
    // prefixes.
    for (size_t n = 0; n <= file.size(); n++) {
        const Bytes prefix(file.begin(), file.begin() + long(n));
        Document d;
        d.from(prefix);
        const bool expected = std::find(good_ends.begin(), good_ends.end(), n) != good_ends.end();
        EXPECT_EQ(d.d.loaded, expected ? 1 : 0) << "prefix of " << n << " bytes";
    }
}

TEST_F(DocObject, RecordChunksCountWholeRecordsOnly) {
    Bytes f = minimal();
    // 13 bytes hold two type records and 17 bytes two member records, each with a rest that must
    // not count as a third. The file loads although the records are filled with meaningless
    // values.
    chunk(f, DOC_TAG_TYPES, Bytes(13, 1));
    chunk(f, DOC_TAG_MEMBERS, Bytes(17, 2));
    Document d;
    d.from(f);
    ASSERT_EQ(d.d.loaded, 1);
    EXPECT_EQ(d.d.types.count, 2);
    EXPECT_EQ(d.d.members.count, 2);
}

// One payload serves both the key list and the name list. The expected tables differ in their
// reserved first entry and in their character type.
struct ListCase {
    const char* what;
    Bytes payload;
    std::vector<std::u16string> keys;
    std::vector<std::string> names;
};

TEST_F(DocObject, StringListsKeepWhatReadsAndStopAtTheCut) {
    auto cut = [](Bytes b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    // An entry is kept whole or not at all. Cutting one byte off "cde" leaves a length of 3 with 2
    // bytes behind it, so the entry is dropped and the list ends with "ab". A count of 0x7FFFFFFF
    // must end where the payload ends and must not lead to room being reserved for that many
    // entries.
    const std::vector<ListCase> cases = {
        {"count 0", string_list(0, {}), {u"#"}, {"<null>"}},
        {"negative count", string_list(0xFFFFFFFFu, {"a"}), {u"#"}, {"<null>"}},
        {"two entries", string_list(2, {"ab", "c"}), {u"#", u"ab", u"c"}, {"<null>", "ab", "c"}},
        {"count beyond the entries", string_list(0x7FFFFFFFu, {"ab"}), {u"#", u"ab"}, {"<null>", "ab"}},
        {"text cut short", cut(string_list(2, {"ab", "cde"}), 1), {u"#", u"ab"}, {"<null>", "ab"}},
        {"length cut short", cut(string_list(2, {"ab", ""}), 2), {u"#", u"ab"}, {"<null>", "ab"}},
        {"length past the payload",
         [] {
             Bytes b = string_list(2, {"ab"});
             // The count promises a second entry, and this is its length. Added to a 32-bit
             // position it would wrap to a smaller one, so it has to be compared with the bytes
             // that remain.
             put32(b, 0xFFFFFFF0u);
             return b;
         }(),
         {u"#", u"ab"},
         {"<null>", "ab"}},
        {"no count", {1, 0}, {u"#"}, {"<null>"}},
    };
    for (const ListCase& c : cases) {
        Bytes f = minimal();
        // The chunk's hash is made over the damaged payload, so the loader accepts the chunk and
        // the damage reaches the list reader.
        chunk(f, DOC_TAG_KEYS, c.payload);
        chunk(f, DOC_TAG_NAMES, c.payload);
        Document d;
        d.from(f);
        // A broken list costs entries but does not fail the document, unlike a broken chunk.
        EXPECT_EQ(d.d.loaded, 1) << c.what;
        EXPECT_EQ(keys(d.d), c.keys) << c.what;
        EXPECT_EQ(names(d.d), c.names) << c.what;
        for (s32 k : d.d.key_cache) EXPECT_EQ(k, -1) << c.what;
    }
}

TEST_F(DocObject, ASecondKeyChunkReplacesTheFirst) {
    Bytes f = minimal();
    // The first list is the longer one, so entries left over from it would show up behind "new".
    chunk(f, DOC_TAG_KEYS, string_list(2, {"old", "older"}));
    chunk(f, DOC_TAG_KEYS, string_list(1, {"new"}));
    Document d;
    d.from(f);
    EXPECT_EQ(keys(d.d), (std::vector<std::u16string>{u"#", u"new"}));
}

// ---- by path, through the file-system service ----

// A provider over a real directory: reading hands out a memory view of the file, writing a writer
// that truncates the file when it opens (as a disk provider does) and can be told to fail.
struct DiskProvider {
    u32 vtable;
    u32 fail_writes;  // 1: the next writer fails part way; 2: no writer at all
};
// Keeps the bytes of opened files for the rest of the process, because the code under test holds
// plain addresses into them. A deque does not move its elements when it grows at the end; a vector
// would.
std::deque<Bytes>& opened_files() {
    static std::deque<Bytes> v;
    return v;
}
std::deque<std::array<u32, 4>>& views() {
    static std::deque<std::array<u32, 4>> v;
    return v;
}
struct FileWriter {
    u32 vtable;
    int fd;
    // Copied from the provider when the file is opened, so resetting the provider's mode does not
    // heal a writer that is already out.
    u32 fail;
};
std::deque<FileWriter>& writers() {
    static std::deque<FileWriter> v;
    return v;
}
std::string narrow(u32 path) {
    const std::u16string w = wide(ref<WString>(path));
    return std::string(w.begin(), w.end());
}
// Answers n only for a complete write. A failing writer still puts half of the bytes into the
// file, so a save that wrote straight over its target would ruin it.
u64 fw_write(u32 w, u32 data, u32 n, u32, u32) {
    auto& f = ref<FileWriter>(w);
    const u32 take = f.fail ? n / 2 : n;  // a failing write leaves part of its bytes behind
    const ssize_t done = ::write(f.fd, ptr<void>(data), take);
    return ret(f.fail || done != ssize_t(n) ? 0 : n);
}
u64 dp_read(u32 result, u32, u32 path, u32, u32) {
    std::ifstream in(narrow(path), std::ios::binary);
    // A file that cannot be opened gives a null pointer as the stream, which is how the loader
    // learns that it is missing.
    if (!in) {
        ref<SharedPtr>(result) = {0, 0};
        return ret(result);
    }
    opened_files().emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    views().emplace_back();
    f_003529ac(gaddr(views().back().data()), gaddr(opened_files().back().data()),
               u32(opened_files().back().size()), 0, sp());
    // The second word stays 0: the deques own the view and its bytes, so nothing is left to be
    // counted or freed.
    ref<SharedPtr>(result) = {gaddr(views().back().data()), 0};
    return ret(result);
}
u64 dp_write(u32 result, u32 provider, u32 path, u32, u32) {
    static u32 table[6];
    table[0] = table[1] = table[3] = table[4] = table[5] = ktest::stub_of("doc_writer_nothing", mw_nothing);
    table[2] = ktest::stub_of("doc_file_write", fw_write);
    u32& mode = ref<DiskProvider>(provider).fail_writes;
    // Mode 2 does not open the file at all, so nothing is truncated. In the other modes O_TRUNC
    // empties the file at once, before the first write can succeed or fail.
    const int fd = mode == 2 ? -1 : ::open(narrow(path).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) {
        ref<SharedPtr>(result) = {0, 0};
        return ret(result);
    }
    writers().push_back({gaddr(table), fd, mode == 1 ? 1u : 0u});
    if (mode == 1) mode = 0;  // only the next writer fails
    ref<SharedPtr>(result) = {gaddr(&writers().back()), 0};
    return ret(result);
}
u32 provider_vtable() {
    static u32 table[7];
    table[0] = table[1] = table[4] = table[5] = table[6] = ktest::stub_of("doc_writer_nothing", mw_nothing);
    table[2] = ktest::stub_of("doc_disk_read", dp_read);
    table[3] = ktest::stub_of("doc_disk_write", dp_write);
    return gaddr(table);
}

// Owns a wide string for one path and releases it at the end of the scope. The allocator member is
// set up before the text is assigned, since the assignment may need it to get memory.
struct Path {
    WString s{};
    explicit Path(const std::string& t) {
        const std::u16string w(t.begin(), t.end());
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp());
    }
    ~Path() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
};

// A file that does not exist reads as empty, so comparing with non-empty expected bytes also
// catches a file that was lost.
Bytes read_host(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write_host(const std::string& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}

class DocByPath : public DocObject {
protected:
    void SetUp() override {
        DocObject::SetUp();
        // The counter outlives the fixture, so each test mounts its own directory under a new name
        // and does not meet the mounts of earlier tests.
        static int mounts = 0;
        mount_point = "/docs" + std::to_string(mounts++);
        provider.vtable = provider_vtable();
        SharedPtr p{gaddr(&provider), 0};
        Path root(dir.path()), at(mount_point);
        const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
        ASSERT_EQ(lo32(f_0035ebdc(fs, gaddr(&p), root.addr(), at.addr(), sp())), 1u);
    }
    // Closes the files handed out so far and marks them with -1. Tests call this in mid-run before
    // they read a file back, and the mark keeps the later regular call from closing a descriptor
    // twice.
    void TearDown() override {
        for (FileWriter& w : writers())
            if (w.fd >= 0) ::close(w.fd), w.fd = -1;
    }
    std::string virtual_path(const char* name) { return mount_point + "/" + name; }

    cvtest::TempDir dir;
    DiskProvider provider{0, 0};
    std::string mount_point;
};

TEST_F(DocByPath, SaveAndLoadByPath) {
    Document built;
    built.empty();
    DocCursor c{};
    f_00339088(gaddr(&c), built.addr(), 0, 0, sp());
    Path p(virtual_path("save.doc"));
    ASSERT_EQ(lo32(f_0033ac90(built.addr(), p.addr(), 0, 0, sp())), 1u);
    // The document has two nodes by now, so the file differs from that of a plain empty document.
    TearDown();  // closes the written file
    EXPECT_EQ(read_host(dir.file("save.doc")), save(built.addr()));

    Document back;
    f_0033b44c(back.addr(), p.addr(), 0, 0, sp());
    // f_0033b44c constructs the document in raw storage just as from() does, but it is called
    // directly here, so the flag must be set by hand for the destructor to run.
    back.live = true;
    EXPECT_EQ(back.d.loaded, 1);
    EXPECT_EQ(records<u32>(back.d.nodes).size(), 2u);
}

TEST_F(DocByPath, AMissingFileLeavesTheDocumentUnloaded) {
    Path p(virtual_path("absent.doc"));
    Document d;
    f_0033b44c(d.addr(), p.addr(), 0, 0, sp());
    d.live = true;
    EXPECT_EQ(d.d.loaded, 0);
    // Even a failed load must leave the lookup pointing at the document's own key table, so that
    // later key lookups do not follow a null address.
    EXPECT_EQ(d.d.key_lookup, d.addr() + offsetof(DataDocument, keys));
}

TEST_F(DocByPath, AFailedSaveKeepsThePreviousFile) {
    const Bytes previous = minimal();
    write_host(dir.file("save.doc"), previous);
    Document d;
    d.empty();
    const Bytes heap_before = heap_bytes(d.d.heap);
    Path p(virtual_path("save.doc"));
    for (u32 mode : {1u, 2u}) {  // 1: writes fail part way; 2: no stream at all
        // Set again in each round, because the provider goes back to 0 once it has handed out a
        // failing writer.
        provider.fail_writes = mode;
        EXPECT_EQ(lo32(f_0033ac90(d.addr(), p.addr(), 0, 0, sp())), 0u) << mode;
        TearDown();
        // In mode 1 a writer was opened with truncation and broke off half way. The old bytes
        // survive only if that writer was not working on save.doc itself.
        EXPECT_EQ(read_host(dir.file("save.doc")), previous) << mode;
    }
    EXPECT_EQ(heap_bytes(d.d.heap), heap_before) << "the document is unchanged";
}

}  // namespace
