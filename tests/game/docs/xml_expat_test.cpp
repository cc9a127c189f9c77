// The XML reader against an independent parser (expat): generated well-formed documents must be
// accepted by both with the same character data, and documents broken in ways that XML forbids
// and this reader checks must be rejected by both. Then seeded mutations of valid documents: each
// must build or fail cleanly and leave no storage behind.
//
// The reader is lenient where its users rely on it (end tags are not matched against start tags,
// text outside the root element is kept, ']]>' may appear in text), so the generated faults are
// only of the kinds it rejects.
#include <expat.h>

#include <random>
#include <string>
#include <vector>

#include "xml_test_util.h"

using xtest::sp;

namespace {

struct Generator {
    std::mt19937 rng;
    explicit Generator(u32 seed) : rng(seed) {}

    u32 pick(u32 n) { return rng() % n; }
    bool chance(u32 percent) { return pick(100) < percent; }

    std::string name() {
        static const char* const names[] = {"a", "item", "x-y", "_n", "p:q", "data.1", "\xC3\xA9t\xC3\xA9",
                                            "Z9"};
        return names[pick(8)];
    }
    // Character data pieces that mean the same to both parsers.
    std::string piece(bool in_attribute) {
        switch (pick(13)) {
            case 0:
                return "&amp;";
            case 1:
                return "&lt;";
            case 2:
                return "&gt;";
            case 3:
                return "&quot;";
            case 4:
                return "&apos;";
            case 5:
                return "&#" + std::to_string(32 + pick(90)) + ";";
            case 6:
                return "&#x" + std::string(chance(50) ? "e9" : "20AC") + ";";
            case 7:
                return "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
            case 8:
                return in_attribute ? "&#10;" : "\r\n";
            case 9:
                return in_attribute ? "t" : "\n\t";
            case 10:
                return "&#x1F600;";
            default: {
                static const char* const words[] = {"hello", "x", " ", "a b", "42", "-", "]", ">", "?"};
                return words[pick(9)];
            }
        }
    }
    std::string text(bool in_attribute) {
        std::string s;
        const u32 n = pick(6);
        for (u32 i = 0; i < n; i++) s += piece(in_attribute);
        return s;
    }
    // An element; for the root, where its content begins (after the start tag) and ends.
    std::string element(int depth, size_t* content_begin = nullptr, size_t* content_end = nullptr) {
        const std::string n = name();
        std::string s = "<" + n;
        const u32 attributes = pick(4);
        for (u32 i = 0; i < attributes; i++) {
            const char q = chance(50) ? '"' : '\'';
            std::string v = text(true);
            for (char& c : v)
                if (c == q) c = 'q';
            s += (chance(30) ? "\n  " : " ") + std::string("k") + std::to_string(i) +
                 (chance(20) ? " = " : "=") + q + v + q;
        }
        if (depth > 0 && (depth > 5 || chance(15))) return s + (chance(50) ? "/>" : " />");
        s += ">";
        if (content_begin) *content_begin = s.size();
        const u32 children = pick(5);
        for (u32 i = 0; i < children; i++) {
            switch (pick(6)) {
                case 0:
                case 1:
                    s += element(depth + 1);
                    break;
                case 2:
                    s += "<![CDATA[" + std::string(chance(50) ? "<raw & ]] data>" : "") + "]]>";
                    break;
                case 3:
                    s += "<!-- note - " + std::to_string(pick(100)) + " -->";
                    break;
                case 4:
                    s += "<?pi some data?>";
                    break;
                default:
                    s += text(false);
                    break;
            }
        }
        if (content_end) *content_end = s.size();
        return s + "</" + n + (chance(20) ? " >" : ">");
    }
    struct Document {
        std::string text;
        size_t content_begin, content_end;  // of the root element
    };
    Document document() {
        std::string s;
        if (chance(50)) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (chance(30)) s += "<!-- prolog --><?pi x?>";
        if (chance(20)) s += "<!DOCTYPE r [<!ELEMENT r ANY>]>";
        size_t begin = 0, end = 0;
        const std::string root = element(0, &begin, &end);
        return {s + root, s.size() + begin, s.size() + end};
    }
    // The document with one fault that XML forbids, at the start or the end of the root's content.
    std::string broken(const Document& d) {
        std::string doc = d.text;
        const size_t at = chance(50) ? d.content_begin : d.content_end;
        switch (pick(7)) {
            case 0:
                return doc.substr(0, d.content_begin - 1 + pick(u32(doc.size() - d.content_begin)));  // cut
            case 1:
                return doc.insert(at, "&bogus;");
            case 2:
                return doc.insert(at, "&#0;");
            case 3:
                return doc.insert(at, "\xFF");
            case 4:
                return doc.insert(at, "<!-- a -- b -->");
            case 5:
                return doc.insert(at, "< ");
            default:
                return doc.insert(d.content_end, "<![CDATA[x");  // never closed
        }
    }
};

struct ExpatResult {
    bool ok;
    std::string text;
};

ExpatResult expat(const std::string& doc) {
    XML_Parser p = XML_ParserCreate(nullptr);
    std::string text;
    XML_SetUserData(p, &text);
    XML_SetCharacterDataHandler(p, [](void* user, const XML_Char* s, int n) {
        static_cast<std::string*>(user)->append(s, size_t(n));
    });
    const bool ok = XML_Parse(p, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    return {ok, text};
}

struct OurResult {
    bool ok;
    std::string text;
    u32 error;
};

OurResult ours(const std::string& doc) {
    xtest::Tree t(doc);
    OurResult r{t.ok, "", t.error()};
    AllocByteString out;
    sysstr::init_bytes(out, t.rd.alloc.addr());
    f_002a1494(gaddr(&t.doc), gaddr(&out), 0, 0, sp());
    r.text = ptest::bytes(out);
    xml::free_string(out, sp());
    return r;
}

TEST(XmlExpatTest, GeneratedDocumentsAgreeWithAnIndependentParser) {
    Generator g(20261218);
    int accepted = 0, rejected = 0;
    for (int i = 0; i < 300; i++) {
        const auto generated = g.document();
        const std::string& doc = generated.text;
        const auto want = expat(doc);
        ASSERT_TRUE(want.ok) << "the generator made a document expat rejects: " << xtest::escaped(doc);
        const auto got = ours(doc);
        EXPECT_TRUE(got.ok) << xtest::escaped(doc) << std::hex << " error 0x" << got.error;
        EXPECT_EQ(got.text, want.text) << xtest::escaped(doc);
        accepted++;

        const std::string bad = g.broken(generated);
        const auto bad_want = expat(bad);
        const auto bad_got = ours(bad);
        ASSERT_FALSE(bad_want.ok) << "the fault was not one expat rejects: " << xtest::escaped(bad);
        EXPECT_FALSE(bad_got.ok) << xtest::escaped(bad);
        EXPECT_NE(bad_got.error, 0u) << xtest::escaped(bad);
        rejected++;
    }
    EXPECT_EQ(accepted, 300);
    EXPECT_EQ(rejected, 300);
}

// Seeded mutations of valid documents: every one builds or fails with an error, and the reader
// and tree give back every block (checked when each reader is destroyed).
TEST(XmlExpatTest, MutatedDocumentsBuildOrFailCleanly) {
    Generator g(7);
    std::mt19937 rng(99);
    for (int i = 0; i < 1500; i++) {
        std::string doc = g.document().text;
        const u32 edits = 1 + rng() % 4;
        for (u32 e = 0; e < edits && !doc.empty(); e++) {
            const size_t at = rng() % doc.size();
            switch (rng() % 5) {
                case 0:
                    doc[at] = char(doc[at] ^ (1 << (rng() % 8)));
                    break;
                case 1:
                    doc.erase(at, 1 + rng() % 8);
                    break;
                case 2:
                    doc.insert(at, 1, char(rng() % 256));
                    break;
                case 3:
                    doc.insert(at, doc.substr(rng() % doc.size(), rng() % 16));
                    break;
                default:
                    doc.resize(at);
                    break;
            }
        }
        const auto got = ours(doc);
        if (!got.ok) EXPECT_NE(got.error, 0u) << xtest::escaped(doc);
    }
}

}  // namespace

// The fuzz target itself, on its seeds and on every truncation of them.
#include "../../fuzz/xml_reader_fuzz.cpp"

namespace {

TEST(XmlFuzzTargetTest, RunsItsSeedsAndTheirTruncations) {
    ptest::ensure_environment();
    const auto seeds = fuzz_seeds();
    EXPECT_GE(seeds.size(), 3u);
    for (const auto& seed : seeds)
        for (size_t n = 0; n <= seed.size(); n++) fuzz_one(seed.data(), n);
}

}  // namespace
