// The chunk file reader on small hand-made chunk files: the trees it builds (padding, fillers,
// nested groups, property groups), the files it refuses (misplaced, refused, truncated and
// oversize chunks, runaway nesting), lookups, payload streams, size queries, the property
// search, a child that outlives its tree, loading by path, and seeded damage to a valid file.
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../system/platform_test_util.h"
#include "game/render/chunk_types.h"
#include "memory_file_provider.h"

namespace {

using ptest::sp;
using Bytes = std::vector<u8>;

// ---- building chunk files ----

void put_be32(Bytes& b, u32 v) {
    // Writes the high byte first, as the size fields need: 12 becomes 00 00 00 0C.
    for (int i = 3; i >= 0; i--) b.push_back(u8(v >> (8 * i)));
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A chunk with an explicit size field (which may disagree with the bytes that follow).
Bytes raw(const char* id, u32 size, const Bytes& body) {
    // Copies exactly four bytes of the id without looking for a terminator, so an id may contain a
    // zero byte but must not be shorter than four. The size is written as given, which lets the
    // tests build chunks that lie about their length.
    Bytes out(id, id + 4);
    put_be32(out, size);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
// A data chunk (or filler): payload, then a pad byte after an odd size.
Bytes data(const char* id, const Bytes& payload) {
    // The size field leaves the pad out: 3 payload bytes give size 3 but 8 + 3 + 1 = 12 bytes in
    // the file. The pad is not zero, so a reader that fails to skip it takes it as the first byte
    // of the next id.
    Bytes out = raw(id, u32(payload.size()), payload);
    if (payload.size() % 2) out.push_back(0xEE);
    return out;
}
Bytes data(const char* id, u32 n, u8 fill = 0x5A) { return data(id, Bytes(n, fill)); }
Bytes cut(Bytes b, size_t n) {
    // Drops the last n bytes. n must not exceed the length, or the unsigned subtraction wraps to a
    // huge size.
    b.resize(b.size() - n);
    return b;
}
Bytes group(const char* id, std::initializer_list<Bytes> children) {
    // The group's size covers its children with their headers and pads but not its own 8-byte
    // header, so a group of one 3-byte data chunk has size 12.
    const Bytes body = cat(children);
    return raw(id, u32(body.size()), body);
}
// A property group has a 12-byte header: the id PROP, the type name, then the size, which counts
// only the children. The type is written first and PROP is then inserted before it.
Bytes props(const char* type, std::initializer_list<Bytes> children) {
    const Bytes body = cat(children);
    Bytes out(type, type + 4);
    put_be32(out, u32(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    const char* id = "PROP";
    out.insert(out.begin(), id, id + 4);
    return out;
}

// ---- guest helpers ----

std::u16string wide(const WString& s) { return std::u16string(ptr<char16_t>(s.begin), wstring_length(s)); }
std::string narrow(const WString& s) {
    // Anything outside ASCII becomes a question mark, which keeps the dumps plain text even for
    // damaged names.
    std::string out;
    for (char16_t c : wide(s)) out += c < 0x80 ? char(c) : '?';
    return out;
}

// Guest WStrings over host texts, alive as long as the holder.
struct Names {
    // Deques, because push_back leaves existing elements where they are. A vector could move them
    // as it grows, and the guest addresses handed out earlier would then point at old memory.
    std::deque<std::u16string> texts;
    std::deque<WString> strings;
    u32 operator()(const std::u16string& t) {
        texts.push_back(t);
        const u32 b = gaddr(texts.back().data());
        // The end excludes the terminator and the capacity end includes it. For HEAD at address b
        // these are b + 8 and b + 10.
        strings.push_back({b, b + 2 * u32(t.size()), b + 2 * u32(t.size()) + 2, {0, 0}});
        return gaddr(&strings.back());
    }
};

ChunkNode& node(u32 n) { return ref<ChunkNode>(n); }
// The children are a vector of 8-byte shared pointers, so the byte distance divided by 8 is the
// count.
u32 children(u32 n) { return (node(n).children.end - node(n).children.begin) / 8; }
// Returns the plain object address without taking a reference or checking the index, so it holds
// only while the tree lives and i is below children(n).
u32 child(u32 n, u32 i) { return ref<SharedPtr>(node(n).children.begin + 8 * i).obj; }

// The tree as text: a data chunk as name:size, any other chunk as name#kind(children).
std::string dump(u32 n) {
    const auto& c = node(n);
    // A data chunk prints its size field rather than its kind, so an expected tree also proves
    // that the pad was left out of the size.
    if (c.kind == CHUNK_DATA) return narrow(c.name) + ":" + std::to_string(c.size);
    std::string out = narrow(c.name) + "#" + std::to_string(c.kind) + "(";
    for (u32 i = 0; i < children(n); i++) out += (i ? " " : "") + dump(child(n, i));
    return out + ")";
}

// Parses bytes from the start of a memory stream through the top-level parse.
SharedPtr parse(const Bytes& bytes) {
    struct {
        u32 words[4];
    } view{};
    f_003529ac(gaddr(&view), gaddr(bytes.data()), u32(bytes.size()), 0, sp());
    // The zero control word makes this a reference that owns nothing, because the view lives on
    // this stack frame. The view and the bytes must both last until the parse returns.
    SharedPtr stream{gaddr(&view), 0}, out{0, 0};
    f_0034d04c(gaddr(&out), gaddr(&stream), 0, 0, sp());
    return out;
}

std::string parsed(const Bytes& bytes) {
    SharedPtr tree = parse(bytes);
    std::string out = tree.obj ? dump(tree.obj) : "refused";
    // A refused file gives an empty object but still a control block, so the result is released on
    // both paths.
    EXPECT_NE(tree.ctrl, 0u) << "every result carries a control block";
    shared_release(tree, sp());
    return out;
}

// Checks what a parsed tree promises its readers; empty when all holds.
std::string tree_fault(u32 n, u32 parent) {
    // Walks the tree from the top and returns the first broken promise as text. Each child is
    // checked against the node it was reached from, so a stale parent link shows up at any depth.
    const auto& c = node(n);
    if (c.parent != parent) return "wrong parent link";
    if (c.kind == CHUNK_DATA) {
        // The word just before the payload repeats its length, and even an empty data chunk must
        // have such a block.
        if (!c.data || ref<u32>(c.data - 4) != c.size) return "payload block without its length";
        return children(n) ? "data chunk with children" : "";
    }
    if (c.kind < CHUNK_GROUP || c.kind > CHUNK_PROPERTIES || c.data) return "bad group";
    u64 inside = 0;
    for (u32 i = 0; i < children(n); i++) {
        const u32 k = child(n, i);
        if (node(k).kind == CHUNK_FILLER) return "filler kept";
        if (node(k).kind == CHUNK_PROPERTIES && c.kind != CHUNK_LIST) return "property group outside a list";
        // Sums header and size of each child, 12 bytes of header for a property group and 8 for
        // the others. The sum is 64 bits wide so that sizes near 4 GB in damaged files cannot wrap
        // and look small.
        inside += (node(k).kind == CHUNK_PROPERTIES ? 12 : 8) + u64(node(k).size);
        if (const std::string f = tree_fault(k, n); !f.empty()) return f;
    }
    // Not an equality, because pads, dropped fillers and leftover bytes take room in the group
    // without appearing among its children.
    return inside <= c.size ? "" : "children larger than their group";
}

class ChunkFiles : public testing::Test {
protected:
    // Runs before each test, ahead of any guest call.
    void SetUp() override { ptest::ensure_environment(); }
    // Belongs to the fixture, so every name a test builds stays valid until that test ends.
    Names name;
};

// ---- trees ----

TEST_F(ChunkFiles, BuildsTreesOfGroupsAndData) {
    struct Case {
        const char* what;
        Bytes file;
        std::string tree;
    };
    // Two cases turn on exact counts. The inner FORM of size 12 holds an 8-byte chunk and 4 more
    // bytes, too few for a header, so the reader skips them and goes on with BBBB in the outer
    // group. The FORM of size 13 ends right after the 5 payload bytes of ODD!, so the pad lies
    // outside the group and must not be consumed as part of it.
    const std::vector<Case> cases = {
        {"odd sizes are padded", group("FORM", {data("AAAA", 0), data("BBBB", 3), data("CCCC", 4)}),
         "FORM#0(AAAA:0 BBBB:3 CCCC:4)"},
        {"an empty group", group("FORM", {}), "FORM#0()"},
        {"list and collection at the top", group("LIST", {data("ABCD", 1)}), "LIST#1(ABCD:1)"},
        {"a collection holding a group", group("CAT ", {group("FORM", {data("ABCD", 2)})}),
         "CAT #2(FORM#0(ABCD:2))"},
        {"a filler of size 5 takes 6 bytes and is left out",
         group("FORM", {data("AAAA", 1), data("    ", 5), data("BBBB", 2)}), "FORM#0(AAAA:1 BBBB:2)"},
        {"chunks after a nested group stay in the outer group",
         group("FORM", {group("LIST", {group("FORM", {data("XXXX", 3)}), data("YYYY", 1)}), data("ZZZZ", 2)}),
         "FORM#0(LIST#1(FORM#0(XXXX:3) YYYY:1) ZZZZ:2)"},
        {"a group directly inside a group is accepted", group("FORM", {group("FORM", {data("DDDD", 6)})}),
         "FORM#0(FORM#0(DDDD:6))"},
        {"a property group is named by its type",
         group("LIST", {props("BODY", {data("COLR", 3)}), group("FORM", {})}),
         "LIST#1(BODY#3(COLR:3) FORM#0())"},
        {"bytes too few for a chunk end their group",
         group("FORM", {raw("FORM", 12, cat({data("AAAA", 0), Bytes{1, 2, 3, 4}})), data("BBBB", 2)}),
         "FORM#0(FORM#0(AAAA:0) BBBB:2)"},
        {"only digits 1 to 9 make a refused id", group("FORM", {data("FOR0", 1), data("LISA", 1)}),
         "FORM#0(FOR0:1 LISA:1)"},
        {"a pad byte the group does not hold is not skipped",
         cat({raw("FORM", 13, data("ODD!", 5)), Bytes{0, 0, 0}}), "FORM#0(ODD!:5)"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.file), c.tree) << c.what;
}

TEST_F(ChunkFiles, RefusesMalformedFiles) {
    // Wraps the innermost FORM 300 times, 301 levels in all. The file is well formed, so depth
    // alone is what gets it refused.
    Bytes deep = group("FORM", {data("LEAF", 2)});
    for (int i = 0; i < 300; i++) deep = group("FORM", {deep});
    Bytes fine = group("FORM", {data("LEAF", 2)});
    // 61 levels must still be read. Together with the deep file this brackets the nesting limit
    // without fixing its exact value.
    for (int i = 0; i < 60; i++) fine = group("LIST", {fine});
    ASSERT_NE(parsed(fine), "refused") << "ordinary nesting is read";

    struct Case {
        const char* what;
        Bytes file;
    };
    // Where a child overruns its group, spare bytes follow in the file, so the refusal must come
    // from the group's bound and not from the end of the data: the child needs 8 + 8 = 16 bytes in
    // a group of 12. The sizes near 4 GB aim at 32-bit wrap: 0xFFFFFFFC plus an 8-byte header
    // gives 4, and 0xFFFFFFFF plus a pad gives 0, both of which would seem to fit.
    const std::vector<Case> cases = {
        {"data chunk at the top", data("DATA", 4)},
        {"empty file", {}},
        {"refused id inside a group", group("FORM", {data("AAAA", 2), data("FOR7", 2)})},
        {"refused list id", group("FORM", {data("LIS1", 2)})},
        {"refused collection id", group("FORM", {data("CAT9", 2)})},
        {"property group inside a collection", group("CAT ", {props("BODY", {data("COLR", 2)})})},
        {"property group inside a group", group("FORM", {props("BODY", {data("COLR", 2)})})},
        {"property group at the top", props("BODY", {data("COLR", 2)})},
        {"property group of size 4", group("LIST", {props("BODY", {Bytes{1, 2, 3, 4}})})},
        {"property group cut inside its type",
         cat({Bytes{'L', 'I', 'S', 'T', 0, 0, 0, 12}, Bytes{'P', 'R', 'O', 'P', 'B', 'O'}})},
        {"payload cut short", cut(group("FORM", {data("AAAA", 10)}), 3)},
        {"size field cut short at the top", Bytes{'F', 'O', 'R', 'M', 0, 0}},
        {"group larger than the file", raw("FORM", 100, data("AAAA", 2))},
        {"child ending past its group", cat({raw("FORM", 12, raw("AAAA", 8, Bytes(8, 1))), Bytes(8, 0)})},
        {"nested group ending past its parent",
         cat({raw("FORM", 20, cat({raw("LIST", 30, data("AAAA", 4))})), Bytes(32, 0)})},
        {"data size near 4 GB", raw("FORM", 16, raw("HUGE", 0xFFFFFFFCu, Bytes(8, 0)))},
        {"filler size near 4 GB", raw("FORM", 16, raw("    ", 0xFFFFFFFFu, Bytes(8, 0)))},
        {"runaway nesting", deep},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.file), "refused") << c.what;
}

TEST_F(ChunkFiles, NamesDecodeAsTextUpToAZeroByte) {
    // The first id has a zero byte in the middle, and its name must end there, at AB. The second
    // mixes a two-byte UTF-8 character, a letter and a byte that is not valid UTF-8. Just its kind
    // is checked, since an odd name must not change how the chunk is read.
    const Bytes file = group("FORM", {data("AB\0D", 2), data("\xC3\xA9t\xFF", 2)});
    SharedPtr tree = parse(file);
    ASSERT_NE(tree.obj, 0u);
    ASSERT_EQ(children(tree.obj), 2u);
    EXPECT_EQ(wide(node(child(tree.obj, 0)).name), u"AB");
    EXPECT_EQ(node(child(tree.obj, 1)).kind, CHUNK_DATA);  // whatever the text, a data chunk
    shared_release(tree, sp());
}

// ---- reading a tree ----

TEST_F(ChunkFiles, LookupsPayloadsAndSizes) {
    const Bytes body{'h', 'e', 'l', 'l', 'o'};
    const Bytes file =
        group("FORM", {data("HEAD", body), data("HEAF", 2), group("FORM", {data("ONLY", 3, 7)}),
                       group("FORM", {data("ONE_", 1), data("TWO_", 1)}), group("LIST", {data("LDAT", 2)})});
    SharedPtr tree = parse(file);
    ASSERT_NE(tree.obj, 0u);
    // The children are addressed by position below: 0 HEAD, 1 HEAF, 2 the FORM with one data
    // child, 3 the FORM with two, 4 the LIST.
    const u32 root = tree.obj;

    // Lookup by whole name: a prefix or a longer name does not match.
    for (const auto& [wanted, found] :
         std::vector<std::pair<std::u16string, u32>>{{u"HEAD", child(root, 0)},
                                                     {u"HEA", 0},
                                                     {u"HEADS", 0},
                                                     {u"HEAF", child(root, 1)},
                                                     {u"LIST", child(root, 4)}}) {
        SharedPtr r{0, 0};
        // The result is a counted reference written to the first argument. It is released in each
        // round, hit or miss, because r is made anew every time.
        f_0034c2f0(gaddr(&r), root, name(wanted), 0, sp());
        EXPECT_EQ(r.obj, found) << std::string(wanted.begin(), wanted.end());
        shared_release(r, sp());
    }
    SharedPtr first{0, 0};
    f_0034ba7c(gaddr(&first), root, 0, 0, sp());
    EXPECT_EQ(first.obj, child(root, 0));
    shared_release(first, sp());
    // Reuses the same variable, which is fine only because the earlier reference was released just
    // before. The call overwrites it.
    f_0034ba7c(gaddr(&first), child(root, 0), 0, 0, sp());
    EXPECT_EQ(first.obj, 0u) << "a data chunk has no first child";
    shared_release(first, sp());

    // The payload keeps its length in the word before it.
    const u32 head = lo32(f_0034b5e4(child(root, 0), 0, 0, 0, sp()));
    // Stops the test here on a null payload, since the next check reads the word in front of it.
    ASSERT_NE(head, 0u);
    EXPECT_EQ(ref<u32>(head - 4), 5u);
    EXPECT_EQ(std::string(ptr<char>(head), 5), "hello");
    // A group has no payload of its own and answers 0.
    EXPECT_EQ(lo32(f_0034b5e4(root, 0, 0, 0, sp())), 0u);

    // Payload streams: a data chunk's own; a kind-0 group with one data child gives the child's;
    // two children or another group kind give none.
    auto stream_text = [&](u32 n) -> std::string {
        SharedPtr s{0, 0};
        f_0034baec(gaddr(&s), n, 0, 0, sp());
        std::string out = "none";
        if (s.obj) {
            // Slot 2 of the stream gives its size and slot 3 reads from it. The buffer is 4 bytes
            // longer than the size and the whole of it is requested, so a stream that runs past
            // its payload shows up as extra text.
            const u32 size = lo32(vcall(s.obj, 2, 0, 0, 0, sp()));
            std::string bytes(size + 4, '\0');
            const u32 got = lo32(vcall(s.obj, 3, gaddr(bytes.data()), size + 4, 0, sp()));
            bytes.resize(got);
            out = std::to_string(size) + ":" + bytes;
        }
        // Even the answer "none" carries a control block, so it can be released like a real
        // stream.
        EXPECT_NE(s.ctrl, 0u);
        shared_release(s, sp());
        return out;
    };
    EXPECT_EQ(stream_text(child(root, 0)), "5:hello");
    EXPECT_EQ(stream_text(child(root, 2)), "3:\x07\x07\x07");
    EXPECT_EQ(stream_text(child(root, 3)), "none");
    EXPECT_EQ(stream_text(child(root, 4)), "none");
    EXPECT_EQ(stream_text(root), "none");

    // Size query: a data chunk's size; a group adds each child's padded size and header.
    EXPECT_EQ(lo32(f_0034b6c4(child(root, 0), 0, 0, 0, sp())), 5u);
    // The group's size field is 8 + 3 + 1 = 12, and the query adds the child's padded 4 bytes and
    // its header: 24 in all.
    EXPECT_EQ(lo32(f_0034b6c4(child(root, 2), 0, 0, 0, sp())), 12u + (3 + 1 + 8));
    // The query result for each nested group: its size field plus, for each child, the padded size
    // and 8. That gives 24 for the FORM with one child, 40 for the one with two and 20 for the
    // LIST.
    const u32 inner = 12 + 12, pair = 20 + 2 * (2 + 8), list = 10 + (2 + 8);
    // The same rule applied from the root, where a nested group contributes its own query result
    // and a header. The root's size field is 90 and the children add 14 + 10 + 32 + 48 + 28 = 132,
    // so the answer is 222, more than the bytes in the file.
    EXPECT_EQ(lo32(f_0034b6c4(root, 0, 0, 0, sp())),
              node(root).size + (6 + 8) + (2 + 8) + (inner + 8) + (pair + 8) + (list + 8));
    shared_release(tree, sp());
}

TEST_F(ChunkFiles, PropertySearchWalksUpThroughLists) {
    // outer LIST: BODY props (COLR 1), wildcard (COLR 2), inner LIST: wildcard (SIZE 3),
    // BODY props (SIZE 4), wildcard (SIZE 5), FORM { BODY data }.
    const Bytes file = group(
        "LIST", {props("BODY", {data("COLR", 1, 1)}), props("JJJJ", {data("COLR", 1, 2)}),
                 group("LIST", {props("JJJJ", {data("SIZE", 1, 3)}), props("BODY", {data("SIZE", 1, 4)}),
                                props("JJJJ", {data("SIZE", 1, 5)}), group("FORM", {data("BODY", 2)})})});
    SharedPtr tree = parse(file);
    // body and colr act as requesters: what counts is their name, BODY or COLR, which the search
    // compares with the type of each property group.
    ASSERT_NE(tree.obj, 0u) << "tree";
    const u32 inner = child(tree.obj, 2), form = child(inner, 3), body = child(form, 0),
              colr = child(child(tree.obj, 0), 0);

    // The marker byte of the property group found, 0 for none.
    auto search = [&](u32 from, const std::u16string& wanted, u32 requester) {
        SharedPtr r{0, 0};
        f_0034bd34(gaddr(&r), from, name(wanted), requester, sp());
        // Each property group in this file starts with a data chunk filled with its own number, so
        // the first payload byte tells which group was found.
        const u32 found = r.obj ? ref<u8>(node(child(r.obj, 0)).data) : 0;
        if (r.obj) EXPECT_EQ(node(r.obj).kind, CHUNK_PROPERTIES);
        shared_release(r, sp());
        return found;
    };
    // The inner list offers wildcard 3, BODY 4 and wildcard 5 in that order. A BODY requester gets
    // 4 although wildcards stand on both sides of it, so a matching type beats position.
    EXPECT_EQ(search(form, u"SIZE", body), 4u) << "the requester's type wins at once";
    EXPECT_EQ(search(form, u"SIZE", form), 5u) << "else the last wildcard group";
    // The inner BODY group matches the type but has no COLR, so it does not end the search, which
    // goes on to the outer list.
    EXPECT_EQ(search(form, u"COLR", body), 1u) << "an inner list without it passes to the outer";
    // No property group has the type COLR, so this requester falls back to the outer wildcard.
    EXPECT_EQ(search(form, u"COLR", colr), 2u);
    EXPECT_EQ(search(form, u"MASS", body), 0u);
    EXPECT_EQ(search(tree.obj, u"SIZE", body), 0u) << "lists below the start are not searched";

    // The wildcard type is the whole name JJJJ. Three letters do not count.
    EXPECT_EQ(lo32(f_0034b648(name(u"JJJJ"), 0, 0, 0, sp())) & 0xFF, 1u);
    EXPECT_EQ(lo32(f_0034b648(name(u"JJJ"), 0, 0, 0, sp())) & 0xFF, 0u);

    // A child lookup that misses answers the property the search finds for the node, if any.
    auto lookup = [&](u32 from, const std::u16string& wanted) {
        SharedPtr r{0, 0};
        f_0034c2f0(gaddr(&r), from, name(wanted), 0, sp());
        const u32 found = r.obj ? ref<u8>(node(child(r.obj, 0)).data) : 0;
        EXPECT_NE(r.ctrl, 0u) << "never a reference without a block";
        shared_release(r, sp());
        return found;
    };
    // The form has no SIZE child, so the lookup turns into a search with the form as requester. No
    // group has the type FORM, which leaves the last wildcard of the inner list.
    EXPECT_EQ(lookup(form, u"SIZE"), 5u) << "the wildcard group, the form itself being the requester";
    EXPECT_EQ(lookup(form, u"MASS"), 0u);
    EXPECT_EQ(lookup(tree.obj, u"SIZE"), 0u) << "the top has no parent to search";
    shared_release(tree, sp());
}

TEST_F(ChunkFiles, ChildOutlivingItsTreeStandsAlone) {
    SharedPtr tree =
        parse(group("LIST", {props("JJJJ", {data("COLR", 2)}), group("FORM", {data("LEAF", 2)})}));
    ASSERT_NE(tree.obj, 0u);
    SharedPtr kept{0, 0};
    // The lookup hands out a reference of its own, which is what keeps the FORM alive after the
    // tree is released below.
    f_0034c2f0(gaddr(&kept), tree.obj, name(u"FORM"), 0, sp());
    ASSERT_NE(kept.obj, 0u);
    shared_release(tree, sp());
    // The link to the parent must be cleared when the parent goes, or the next lookup that misses
    // would follow it into freed memory.
    EXPECT_EQ(node(kept.obj).parent, 0u);
    // A missing name would search the (gone) parents for properties.
    SharedPtr r{0, 0};
    // While the tree lived, this name would have been found through the wildcard group of the
    // LIST.
    f_0034c2f0(gaddr(&r), kept.obj, name(u"COLR"), 0, sp());
    EXPECT_EQ(r.obj, 0u);
    shared_release(r, sp());
    // The kept group still owns its own children, so a direct hit works as before.
    f_0034c2f0(gaddr(&r), kept.obj, name(u"LEAF"), 0, sp());
    EXPECT_NE(r.obj, 0u);
    shared_release(r, sp());
    shared_release(kept, sp());
}

// ---- files ----

TEST_F(ChunkFiles, LoadsFilesByPath) {
    cvtest::TempDir dir;
    // The mount gives the path prefix under which the reader sees the temporary directory. An
    // empty prefix means the mount failed, and every load below would then miss.
    const std::string at = memfiles::mount(dir.path(), sp());
    ASSERT_NE(at, "");
    auto load = [&](const std::string& file) {
        std::u16string path(file.begin(), file.end());
        SharedPtr out{0, 0};
        f_0034d240(gaddr(&out), name(path), 0, 0, sp());
        // The text is taken before the release, because the tree may be gone after it.
        std::string tree = out.obj ? dump(out.obj) : "none";
        EXPECT_NE(out.ctrl, 0u);
        shared_release(out, sp());
        return tree;
    };
    // Larger than the stream's buffer, with a filler to skip across it.
    Bytes big = group("FORM", {data("AAAA", 3000), data("    ", 5001), data("BBBB", 4097), data("CCCC", 1)});
    cvtest::write_bytes(dir.file("big.chk"), big);
    EXPECT_EQ(load(at + "/big.chk"), "FORM#0(AAAA:3000 BBBB:4097 CCCC:1)");
    big.insert(big.end(), {1, 2, 3});
    cvtest::write_bytes(dir.file("trailing.chk"), big);
    EXPECT_EQ(load(at + "/trailing.chk"), "FORM#0(AAAA:3000 BBBB:4097 CCCC:1)")
        << "trailing bytes are allowed";
    // Removes the 3 trailing bytes and 20 more. CCCC takes 8 + 1 + 1 = 10 of them, and the other
    // 10 are the pad and the last 9 payload bytes of BBBB, so the cut falls inside a payload.
    big.resize(big.size() - 3 - 20);
    cvtest::write_bytes(dir.file("cut.chk"), big);
    EXPECT_EQ(load(at + "/cut.chk"), "none");
    EXPECT_EQ(load(at + "/absent.chk"), "none");
    EXPECT_EQ(load("/nowhere/big.chk"), "none") << "a path no mount serves";
}

// ---- damage ----

TEST_F(ChunkFiles, RandomDamageParsesOrFailsCleanly) {
    const Bytes good = group(
        "CAT ",
        {group("FORM", {data("HEAD", 5), data("    ", 3), data("BODY", 8)}),
         group("LIST", {props("JJJJ", {data("COLR", 1), data("SIZE", 2)}), props("BODY", {data("COLR", 3)}),
                        group("FORM", {group("FORM", {data("LEAF", 7)}), data("TAIL", 0)})})});
    ASSERT_NE(parsed(good), "refused");
    // The fixed seed gives the same sequence on each run, so the round number in a failure is
    // enough to find the damaged file again.
    std::mt19937 rng(1218);
    u32 read = 0;
    for (int round = 0; round < 4000; round++) {
        Bytes file = good;
        // Makes one to three edits. The test for an empty file is needed because a cut can leave
        // nothing, and the position below is taken modulo the length.
        for (u32 e = 1 + rng() % 3; e > 0 && !file.empty(); e--) {
            const size_t at = rng() % file.size();
            switch (rng() % 4) {
                case 0:
                    file[at] = u8(rng());
                    break;
                case 1:
                    file[at] ^= u8(1u << (rng() % 8));
                    break;
                case 2:
                    // Keeps the first at bytes, so a position of 0 empties the file and ends the
                    // edits.
                    file.resize(at);
                    break;
                default:
                    file.insert(file.begin() + at, u8(rng()));
                    break;
            }
        }
        SharedPtr tree = parse(file);
        // Refusal is a valid outcome for a damaged file. If a tree does come back it must keep the
        // full promises, starting with a root that has no parent.
        if (tree.obj) {
            read++;
            ASSERT_EQ(tree_fault(tree.obj, 0), "") << "round " << round;
        }
        shared_release(tree, sp());
    }
    // Guards the test itself: if every damaged file were refused, the tree check above would not
    // have run once.
    EXPECT_GT(read, 0u);
}

}  // namespace
