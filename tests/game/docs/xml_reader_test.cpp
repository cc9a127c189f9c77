// The XML pull reader: tables of well-formed bodies to their exact event sequences (with and
// without the reporting options, with positions), malformed bodies to their first error, the
// encodings and line-end folding of the input sources, nested sources, the string arena, the
// entity table, and the limits that bound what a hostile body can make the reader do.
#include <string>
#include <vector>

#include "xml_test_util.h"

using xtest::events_of;
using xtest::Reader;
using xtest::sp;

namespace {

using Strings = std::vector<std::string>;

// The body is a plain C string, so a row cannot hold a zero byte; such input needs a test that
// builds a std::string with an explicit length. The expected events use the notation of
// Reader::event(), in which a newline or a non-ASCII byte of text or of an attribute value appears
// as a literal escape such as \\n or \\xC3.
struct EventCase {
    const char* body;
    u32 options;
    Strings events;
};

TEST(XmlReaderTest, WellFormedBodiesGiveTheirEvents) {
    const std::vector<EventCase> cases = {
        {"<a x='1' y=\"2\"/>", 0, {"<a x=1 y=2/>"}},
        {"<a x='1'y='2'></a>", 0, {"<a x=1 y=2>", "</a>"}},
        {"<?xml version='1.0'?><!--c--><a/>", 0, {"<a/>"}},
        {"<?xml version='1.0' encoding=\"UTF-8\" ?><a/>",
         XML_REPORT_DECLARATION,
         {"?xml version 1.0 encoding UTF-8", "<a/>"}},
        {"<a><!-- x - y --></a>", XML_REPORT_COMMENTS, {"<a>", "# x - y ", "</a>"}},
        {"<a>x&lt;&gt;&amp;&apos;&quot;y</a>", 0, {"<a>", "T:x<>&'\"y", "</a>"}},
        {"<a>&#65;&#x42;&#X43;&#0065;</a>", 0, {"<a>", "T:ABCA", "</a>"}},
        {"<a>&#65536;&#x110000;&#233;</a>",
         0,
         {"<a>", "T:\\xF0\\x90\\x80\\x80\\xF4\\x90\\x80\\x80\\xC3\\xA9", "</a>"}},
        {"<a>&lt;b>text&lt;/b></a>", 0, {"<a>", "T:<b>text</b>", "</a>"}},
        {"<a><![CDATA[a]]]></a>", 0, {"<a>", "C:a]", "T:", "</a>"}},
        {"<a><![CDATA[<&>]] ]]]]></a>", 0, {"<a>", "C:<&>]] ]]", "T:", "</a>"}},
        {"<a><![CDATA[]]></a>", 0, {"<a>", "</a>"}},
        {"<a><?p data ?\?></a>", XML_REPORT_PIS, {"<a>", "?p data ?", "</a>"}},
        {"<a><?p?></a>", XML_REPORT_PIS, {"<a>", "?p ", "</a>"}},
        {"<a><?p data?></a>", 0, {"<a>", "</a>"}},
        {"<!--c--><?xml version='1.0'?><a/>", XML_REPORT_PIS, {"?xml version='1.0'", "<a/>"}},
        {"<a/>tail", 0, {"<a/>", "T:tail"}},
        {" <a> </a> ", 0, {"T: ", "<a>", "T: ", "</a>", "T: "}},
        {"<a>\r\nx\ry\n</a>", 0, {"<a>", "T:\\nx\\ny\\n", "</a>"}},
        {"<a v='a\nb&lt;&apos;c'/>", 0, {"<a v=a\\nb<'c/>"}},
        {"<a v=\"'\" w='\"'/>", 0, {"<a v=' w=\"/>"}},
        {"<p:a xmlns:p='u' xmlns='d' xmlnsfoo='z' q='1'/>", 0, {"<p:a q=1/>"}},
        {"<a></b>", 0, {"<a>", "</b>"}},
        {"<a ></a >", 0, {"<a>", "</a>"}},
        {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", XML_REPORT_DOCTYPE, {"!DOCTYPE r SYSTEM r.dtd", "<r/>"}},
        {"<!DOCTYPE r [<!ELEMENT r ANY> <!ENTITY e 'x'>]><r/>", 0, {"<r/>"}},
        {"<!DOCTYPE r [<!ELEMENT r ANY>]><!ATTLIST r a CDATA #IMPLIED><r/>",
         XML_REPORT_MARKUP,
         {"!ATTLIST r a CDATA #IMPLIED", "<r/>"}},
        {"<\xC3\xA9\xC3\xA9:b-1.x/>", 0, {"<\xC3\xA9\xC3\xA9:b-1.x/>"}},
        {"", 0, {}},
    };
    // The error word is compared too, because next() answers 0 both at the end of the input and on
    // a failure; a body could give the right events and still have failed after the last one.
    for (const auto& c : cases) {
        const auto got = events_of(c.body, c.options);
        EXPECT_EQ(got.events, c.events) << c.body;
        EXPECT_EQ(got.error, 0u) << c.body;
    }
}

TEST(XmlReaderTest, EventsCarryTheLineAndColumnWhereTheyStart) {
    const auto got =
        events_of("<a>\n  <b k='v'>t</b><![CDATA[c]]>\r\n<!--x--><c/></a>", XML_REPORT_COMMENTS, true);
    EXPECT_EQ(got.events, (Strings{"<a> @0:0", "T:\\n   @0:3", "<b k=v> @1:2", "T:t @1:11", "</b> @1:12",
                                   "C:c @1:16", "T:\\n @1:29", "#x @2:0", "<c/> @2:8", "</a> @2:12"}));
    EXPECT_EQ(got.error, 0u);
}

TEST(XmlReaderTest, DocumentTypeFieldsAndDeclarationTokens) {
    Reader rd;
    // Without this option the declaration would be read silently and the first next() would
    // already report <html/>.
    rd.x().options = XML_REPORT_DOCTYPE;
    ASSERT_TRUE(rd.push("<!DOCTYPE html PUBLIC \"-//W3C//DTD\" 'x.dtd'><html/>"));
    ASSERT_TRUE(rd.next());
    EXPECT_EQ(rd.x().event, XML_EV_DOCTYPE);
    // The name and the two literals land in fields of their own, without their quotes, whichever
    // quote character the body used.
    EXPECT_EQ(ptest::text(rd.x().doctype_name), "html");
    EXPECT_EQ(ptest::text(rd.x().public_literal), "-//W3C//DTD");
    EXPECT_EQ(ptest::text(rd.x().system_literal), "x.dtd");
    EXPECT_EQ(ptest::text(rd.x().event_text), "DOCTYPE");
}

// Steps through the document one event at a time, so the number of next() calls matters: an empty
// element such as <p:b/> is a single event with no end event after it. In all there are seven
// events, from <r> to <p:x/>.
TEST(XmlReaderTest, PrefixBindingsFollowElementScope) {
    Reader rd;
    ASSERT_TRUE(rd.push("<r xmlns='d'><p:a xmlns:p='u1'><p:b/></p:a><p:c/></r><p:x/>"));
    // A zero tag_binding means that no binding applies to the tag, so it is tested before the
    // address is followed; "-" stands for that case.
    auto binding_uri = [&] {
        return rd.x().tag_binding ? ptest::text(ref<XmlPrefixBinding>(rd.x().tag_binding).uri) : "-";
    };
    ASSERT_TRUE(rd.next());
    // The unprefixed <r> takes the default namespace that it declares itself, so a declaration
    // already holds for its own element.
    EXPECT_EQ(binding_uri(), "d");
    ASSERT_TRUE(rd.next());
    EXPECT_EQ(binding_uri(), "u1");
    ASSERT_TRUE(rd.next());
    // <p:b/> declares nothing and finds the binding of its parent.
    EXPECT_EQ(binding_uri(), "u1");
    ASSERT_TRUE(rd.next());  // </p:a>: a binding declared on an element lasts to its parent's end
    ASSERT_TRUE(rd.next());  // <p:c/>
    EXPECT_EQ(binding_uri(), "u1");
    ASSERT_TRUE(rd.next());  // </r>
    ASSERT_TRUE(rd.next());  // <p:x/> after the root: both bindings are gone
    EXPECT_EQ(ptest::text(rd.x().event_name), "p:x");
    EXPECT_EQ(binding_uri(), "-");  // p's binding ended with the root; the root's own stays
    // Asserted rather than expected, since the next line reads through this address.
    ASSERT_NE(rd.x().default_binding, 0u);
    EXPECT_EQ(ptest::text(ref<XmlPrefixBinding>(rd.x().default_binding).uri), "d");
    EXPECT_FALSE(rd.next());
    EXPECT_EQ(rd.x().error, 0u);
}

// Only the final error is compared; the events that a body gives before it fails are not looked
// at.
struct ErrorCase {
    const char* body;
    u32 error;
};

TEST(XmlReaderTest, MalformedBodiesStopAtTheirFirstError) {
    // Each error has its own cause, so the rows also fix which check wins. A character reference
    // without digits, as in &#; or &#x;, gets the same range error as one whose value is 0, while
    // a stray character after valid digits is a syntax error. Among the byte rows, C0 80 is an
    // overlong zero, ED A0 80 spells the surrogate D800, F4 90 80 80 spells 110000, just past the
    // last code point, and E2 82 lacks its third byte.
    const std::vector<ErrorCase> cases = {
        {"<a>&bogus;</a>", XML_ERR_ENTITY_UNKNOWN},
        {"<a v='&bogus;'/>", XML_ERR_ENTITY_UNKNOWN},
        {"<a>&;</a>", XML_ERR_ENTITY_NAME},
        {"<a>&lt</a>", XML_ERR_ENTITY_SEMICOLON},
        {"<a>&#;</a>", XML_ERR_CHARREF_RANGE},
        {"<a>&#x;</a>", XML_ERR_CHARREF_RANGE},
        {"<a>&#12a;</a>", XML_ERR_CHARREF_SYNTAX},
        {"<a>&#xZ;</a>", XML_ERR_CHARREF_RANGE},
        {"<a>&#x41</a>", XML_ERR_CHARREF_SYNTAX},
        {"<a>&#q;</a>", XML_ERR_CHARREF_SYNTAX},
        {"<a>&#65537;</a>", XML_ERR_CHARREF_RANGE},
        {"<a>&#0;</a>", XML_ERR_CHARREF_RANGE},
        {"<a>&#x00;</a>", XML_ERR_CHARREF_RANGE},
        {"<a>&#00000000000000000000000000000000000000000000000000000000000000065;</a>",
         XML_ERR_CHARREF_RANGE},
        {"<a><!-- a -- b --></a>", XML_ERR_COMMENT_HYPHENS},
        {"<a><!-- abc", XML_ERR_COMMENT_EOF},
        {"<a><![CDATA[abc", XML_ERR_CDATA_EOF},
        {"<a><![CDAT[x]]></a>", XML_ERR_CDATA_OPEN},
        {"</a>", XML_ERR_TAG},
        {"<a><>", XML_ERR_TAG},
        {"<a 1='x'>", XML_ERR_TAG},
        {"<a b='1'", XML_ERR_TAG_EOF},
        {"<a b='1", XML_ERR_TAG_EOF},
        {"<a", XML_ERR_TAG_EOF},
        {"<a b='1' / >", XML_ERR_TAG_CHAR},
        {"<a b>", XML_ERR_TAG_CHAR},
        {"<a b=1>", XML_ERR_TAG_CHAR},
        {"<a></a x>", XML_ERR_TAG_CHAR},
        {"<?\?>", XML_ERR_PI},
        {"<?p\x01?>", XML_ERR_PI},
        {"<?p", XML_ERR_PI_EOF},
        {"<?p data", XML_ERR_PI_EOF},
        {"<?xml version=1.0?><a/>", XML_ERR_PI},
        {"<?xml version='1.0' ?x><a/>", XML_ERR_PI},
        {"<?xml version='1.0", XML_ERR_PI_EOF},
        {"<!FOO x><a/>", XML_ERR_DECL},
        {"<!><a/>", XML_ERR_DECL},
        {"<!DOCTYPE r SYSTEM><r/>", XML_ERR_DECL},
        {"<!DOCTYPE r PUBLIC 'p'><r/>", XML_ERR_DECL},
        {"<!DOCTYPE r [<!ELEMENT r ANY>", XML_ERR_DECL_EOF},
        {"<!DOCTYPE r [<!-- c -->]><r/>", XML_ERR_DECL},
        {"<!DOCTYPE r [ x ]><r/>", XML_ERR_DECL},
        {"<!ELEMENT r 'abc", XML_ERR_DECL_EOF},
        {"<a>\xC0\x80</a>", XML_ERR_INVALID_CHAR},
        {"<a>\x80</a>", XML_ERR_INVALID_CHAR},
        {"<a>\xED\xA0\x80</a>", XML_ERR_INVALID_CHAR},
        {"<a>\xF4\x90\x80\x80</a>", XML_ERR_INVALID_CHAR},
        {"<a>\xE2\x82", XML_ERR_TRUNCATED_CHAR},
    };
    for (const auto& c : cases) {
        // The default arguments fix the encoding to UTF-8, so the rows with bad bytes are judged
        // by that decoder and not by encoding detection.
        const auto got = events_of(c.body);
        EXPECT_EQ(got.error, c.error) << c.body << std::hex << " got 0x" << got.error;
    }
}

TEST(XmlReaderTest, NulInsideAnInstructionIsAnError) {
    // The length must be given: built from the bare literal, the string would end at the zero byte
    // after 8 characters and would test an instruction cut off by the end of input instead. The 16
    // bytes are 3 for <a>, 9 for the instruction and 4 for </a>.
    const std::string body("<a><?p d\0x?></a>", 16);
    EXPECT_EQ(events_of(body).error, XML_ERR_PI);
}

TEST(XmlReaderTest, TextBeforeADecodingErrorIsReportedWithTheError) {
    Reader rd;
    // FF cannot begin a UTF-8 sequence, so decoding fails right after "ok".
    ASSERT_TRUE(rd.push("<a>ok\xFF"));
    ASSERT_TRUE(rd.next());
    EXPECT_FALSE(rd.next());  // the text so far is reported, but next answers 0
    // A loop of the form while (next()) does not see this last piece of text, and events_of is
    // such a loop; a caller that wants it must look at the event after next() has answered 0.
    EXPECT_EQ(rd.event(), "T:ok");
    EXPECT_EQ(rd.x().error, u32(XML_ERR_INVALID_CHAR));
}

TEST(XmlReaderTest, TheFirstErrorStays) {
    Reader rd;
    // Failures are recorded through this function, and a later one does not replace the code
    // already stored, so the error word names the cause and not a consequence of it.
    xml::fail(rd.r, XML_ERR_TAG);
    xml::fail(rd.r, XML_ERR_DECL);
    EXPECT_EQ(rd.x().error, u32(XML_ERR_TAG));
}

TEST(XmlReaderTest, EncodingsDecodeToTheSameText) {
    const std::u32string text = U"<a>x\u00E9\u20AC\U0001F600</a>";
    // Builds the UTF-16 bytes of the text in either byte order, with or without a byte order mark,
    // so that the encoded inputs come from the same characters as the UTF-8 one.
    auto utf16 = [&](bool le, bool bom) {
        std::string out;
        auto unit = [&](u32 u) {
            // For U+20AC, little endian gives AC 20 and big endian gives 20 AC.
            out += char(le ? u & 0xFF : u >> 8);
            out += char(le ? u >> 8 : u & 0xFF);
        };
        // The mark goes through the same helper, so it comes out as FF FE in little endian and as
        // FE FF in big endian.
        if (bom) unit(0xFEFF);
        for (char32_t c : text) {
            // Characters above FFFF need a surrogate pair. For U+1F600 the offset is F600; its
            // upper part, 3D, gives D83D and its lower ten bits, 200, give DE00.
            if (c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
        return out;
    };
    const std::string utf8 = "<a>x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>";
    const Strings want = {"<a>", "T:x\\xC3\\xA9\\xE2\\x82\\xAC\\xF0\\x9F\\x98\\x80", "</a>"};
    struct Case {
        std::string bytes;
        u32 encoding;
    };
    // Without a mark the UTF-16 bodies begin 3C 00 61 00 or 00 3C 00 61, and detection has to find
    // the byte order from these. The last two rows name the encoding outright, and their bytes
    // carry no mark.
    const std::vector<Case> cases = {
        {utf8, XML_ENCODING_UTF8},
        {utf8, XML_ENCODING_DETECT},
        {"\xEF\xBB\xBF" + utf8, XML_ENCODING_DETECT},
        {utf16(true, true), XML_ENCODING_DETECT},
        {utf16(false, true), XML_ENCODING_DETECT},
        {utf16(true, false), XML_ENCODING_DETECT},
        {utf16(false, false), XML_ENCODING_DETECT},
        {utf16(true, false), XML_ENCODING_UTF16LE},
        {utf16(false, false), XML_ENCODING_UTF16BE},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const auto got = events_of(cases[i].bytes, 0, false, cases[i].encoding);
        EXPECT_EQ(got.events, want) << "case " << i;
        EXPECT_EQ(got.error, 0u) << "case " << i;
    }
}

// Code units that do not form a proper pair, and input that ends inside a character. A lone low
// surrogate is invalid, whereas a half unit or a high surrogate at the very end counts as
// truncated. The lengths are explicit because the bytes contain zeros.
TEST(XmlReaderTest, Utf16DecodingEdges) {
    struct Case {
        std::string bytes;
        Strings events;
        u32 error;
    };
    const std::vector<Case> cases = {
        // A high surrogate followed by an ordinary unit still gives one code point by the formula:
        // (0xD800 - 0xD800) * 1024 + (0x41 - 0xDC00) + 0x10000 = 0x2441.
        {std::string("<\0a\0>\0\x00\xD8\x41\x00<\0/\0a\0>\0", 18), {"<a>", "T:\\xE2\\x91\\x81", "</a>"}, 0},
        {std::string("<\0a\0>\0\x00\xDC<\0", 10), {"<a>"}, XML_ERR_INVALID_CHAR},
        {std::string("<\0a\0>\0x", 7), {"<a>"}, XML_ERR_TRUNCATED_CHAR},
        {std::string("<\0a\0>\0\x00\xD8", 8), {"<a>"}, XML_ERR_TRUNCATED_CHAR},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const auto got = events_of(cases[i].bytes, 0, false, XML_ENCODING_UTF16LE);
        EXPECT_EQ(got.events, cases[i].events) << "case " << i;
        EXPECT_EQ(got.error, cases[i].error) << "case " << i;
    }
}

// Calls the detector directly to see both results: the encoding number, where 0 means that nothing
// was recognised, and how far the cursor moved. It moves only over a byte order mark, 3 bytes for
// UTF-8 and 2 for UTF-16; bytes recognised by their content stay to be read.
TEST(XmlReaderTest, DetectionAndUnsupportedEncodings) {
    struct Case {
        std::string bytes;
        u32 encoding;
        u32 cursor_moved;
    };
    const std::vector<Case> cases = {
        {"<", 0, 0},
        {"\xEF\xBB\xBF<", 1, 3},
        {"<?xm", 1, 0},
        {"\xFE\xFF", 3, 2},
        {"\xFF\xFE", 2, 2},
        {std::string("\0<\0?", 4), 3, 0},
        {std::string("<\0?\0", 4), 2, 0},
        {std::string("\0<", 2), 3, 0},
        {"<a>", 1, 0},
        {"\x80\x80\x80", 0, 0},
    };
    for (const auto& c : cases) {
        u32 cursor = gaddr(c.bytes.data());
        // The cursor is passed by address because the detector may advance it. The end address is
        // worked out from its starting value, as arguments are evaluated before the call begins.
        const u32 got = lo32(f_002a20fc(0, gaddr(&cursor), cursor + u32(c.bytes.size()), 0, sp()));
        EXPECT_EQ(got, c.encoding) << xtest::escaped(c.bytes);
        EXPECT_EQ(cursor - gaddr(c.bytes.data()), c.cursor_moved) << xtest::escaped(c.bytes);
    }
    Reader rd;
    // 7 is not an encoding the reader knows. The push must fail without leaving a half-made source
    // on the stack, hence the check of the depth.
    EXPECT_FALSE(rd.push("<a/>", 7));
    EXPECT_EQ(rd.x().error, u32(XML_ERR_ENCODING));
    EXPECT_EQ(rd.x().source_depth, 0u);
    // One byte with detection takes the default encoding (UTF-8 on an empty stack).
    Reader one;
    ASSERT_TRUE(one.push("x", XML_ENCODING_DETECT));
    EXPECT_EQ(ref<XmlInputSource>(one.x().top).encoding, u32(XML_ENCODING_UTF8));
    // Pushing a source already reads its first character into the lookahead, before any call of
    // next().
    EXPECT_EQ(one.x().lookahead, 'x');
}

TEST(XmlReaderTest, LineEndsFoldAndPositionsCount) {
    Reader rd;
    // Eight bytes become six characters: \r\n folds into one newline, a lone \r becomes a newline
    // as well, and \r\r\n therefore gives two.
    ASSERT_TRUE(rd.push("a\r\nb\r\r\nc"));
    std::vector<s32> chars;
    std::vector<std::pair<s32, s32>> where;
    // A negative lookahead marks the end of the input. Advancing by hand shows the single
    // characters, which events would hide.
    while (rd.x().lookahead >= 0) {
        chars.push_back(rd.x().lookahead);
        const auto& s = ref<XmlInputSource>(rd.x().top);
        where.push_back({s.char_line, s.char_column});
        xml::advance(rd.r, sp());
    }
    EXPECT_EQ(chars, (std::vector<s32>{'a', 10, 'b', 10, 10, 'c'}));
    EXPECT_EQ(where[2], (std::pair<s32, s32>{1, 0}));
    EXPECT_EQ(where[5], (std::pair<s32, s32>{3, 0}));
}

TEST(XmlReaderTest, NestedSourcesStackAndUnwind) {
    Reader rd;
    ASSERT_TRUE(rd.push("<a>xy</a>"));
    ASSERT_TRUE(rd.next());
    const std::string inner = "12";
    // push() must not be used for the second source: it overwrites rd.body, whose bytes the outer
    // source is still reading. Copying lets the reader hold the inner bytes itself.
    ASSERT_TRUE(rd.push_raw(inner, XML_ENCODING_UTF8, 0, 1));  // a copy the reader owns
    EXPECT_EQ(rd.x().source_depth, 2u);
    ASSERT_TRUE(rd.next());
    // The lookahead 'x' was replaced by the pushed source; reading resumes after it.
    EXPECT_EQ(rd.event(), "T:12y");
    // The depth is already 0 while </a> is the current event, because the reader looks one
    // character ahead and has met the end of the outer source.
    ASSERT_TRUE(rd.next());
    EXPECT_EQ(rd.event(), "</a>");
    EXPECT_EQ(rd.x().source_depth, 0u);  // both ended

    Reader deep;
    const std::string bytes = "abcdefghijklmnopq";
    // Sixteen sources are allowed, all reading the same bytes without a copy. The next push must
    // fail and leave the depth at 16.
    for (int i = 0; i < 16; i++) EXPECT_TRUE(deep.push_raw(bytes, XML_ENCODING_UTF8)) << i;
    EXPECT_FALSE(deep.push_raw(bytes, XML_ENCODING_UTF8));
    EXPECT_EQ(deep.x().error, u32(XML_ERR_TOO_MANY_SOURCES));
    EXPECT_EQ(deep.x().source_depth, 16u);  // destroying the reader pops and frees them
}

TEST(XmlReaderTest, SourceAllocationFailureIsRecorded) {
    Reader rd;
    // Creating the reader has already used some allocations, so the failing number is counted from
    // there; the first allocation made by the push is the one refused.
    rd.alloc.fail_from = rd.alloc.allocations + 1;
    EXPECT_FALSE(rd.push("<a/>"));
    EXPECT_EQ(rd.x().error, u32(XML_ERR_SOURCE_MEMORY));
    rd.alloc.fail_from = 0;
}

TEST(XmlReaderTest, ArenaTokensStayWhereTheyAreWhenItGrows) {
    Reader rd(64);
    const u32 r = rd.r;
    // Bytes are gathered into an open token, and finish() closes it, giving its address and, if a
    // pointer is passed, its length.
    ASSERT_TRUE(xml::put_bytes(r, gaddr("abc"), 3, sp()));
    u32 length = 0;
    const u32 first = xml::finish(r, &length, sp());
    EXPECT_EQ(length, 3u);
    const std::string big(200, 'z');
    ASSERT_TRUE(xml::put_bytes(r, gaddr(big.data()), u32(big.size()), sp()));
    const u32 second = xml::finish(r, &length, sp());
    // The first token is read again after the growth: the arena adds a chunk and does not move the
    // old one, so addresses handed out earlier stay valid until a rewind.
    EXPECT_EQ(ptest::text(first), "abc");
    EXPECT_EQ(ptest::text(second), big);
    const auto& chunk = ref<XmlArenaChunk>(rd.x().arena.chunk);
    EXPECT_EQ(chunk.end - rd.x().arena.chunk, 256u);  // 64 doubled until 200 + 12 fit
    // The doubling applies to that one chunk; the configured size for later chunks is unchanged.
    EXPECT_EQ(rd.x().arena.chunk_size, 64u);
    xml::rewind(r, sp());  // back to the oldest chunk
    // A chunk with no predecessor is the oldest one. The byte count drops back to its 64, so the
    // larger chunk is no longer charged to the arena.
    EXPECT_EQ(ref<XmlArenaChunk>(rd.x().arena.chunk).prev, 0u);
    EXPECT_EQ(rd.x().arena_bytes, 64u);
}

// The token vector starts with room for 16 and doubles when full, keeping every token in order
// wherever the one that grows it goes in: at the front, in the middle, at the end.
TEST(XmlReaderTest, TheTokenVectorDoublesAndKeepsEveryToken) {
    for (const u32 at : {0u, 7u, 16u}) {
        Reader rd;
        auto& v = rd.x().tokens;
        std::vector<u32> want;
        // The fields are addresses in bytes and a token takes four, hence the division. Both
        // helpers read the vector afresh at each call, because growing changes its fields.
        auto room = [&] { return (v.cap - v.begin) / 4; };
        auto held = [&] { return std::vector<u32>(ptr<u32>(v.begin), ptr<u32>(v.end)); };
        for (u32 i = 0; i < 16; i++) {
            u32 value = 100 + i;
            ASSERT_EQ(lo32(f_002a4228(gaddr(&v), gaddr(&value), 0, 0, sp())), 1u);
            want.push_back(value);
        }
        EXPECT_EQ(room(), 16u) << "full, not grown";
        u32 value = 7;
        // Inserts before the given position; 16 means the end. The position is computed from begin
        // right before the call, since an address from before an earlier growth may be stale.
        ASSERT_EQ(lo32(f_002a4100(gaddr(&v), v.begin + 4 * at, gaddr(&value), 0, sp())), 1u);
        want.insert(want.begin() + at, value);
        EXPECT_EQ(room(), 32u) << at;
        EXPECT_EQ(held(), want) << at;
        // The insertion left 17 tokens in room for 32, so this appends 15 more until the vector is
        // full again and the next insertion has to double it to 64.
        while (v.end != v.cap) {
            value = 200 + u32(want.size());
            f_002a4228(gaddr(&v), gaddr(&value), 0, 0, sp());
            want.push_back(value);
        }
        value = 9;
        ASSERT_EQ(lo32(f_002a4100(gaddr(&v), v.begin + 4 * at, gaddr(&value), 0, sp())), 1u);
        want.insert(want.begin() + at, value);
        EXPECT_EQ(room(), 64u) << at;
        EXPECT_EQ(held(), want) << at;
    }
    // Through a document: an element of 20 attributes (40 tokens) reads whole.
    std::string body = "<e";
    // The tokens alternate between names and values, so attribute i is at 2i and 2i + 1. Forty
    // tokens take the room from 16 through 32 to 64.
    for (int i = 0; i < 20; i++) body += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    Reader rd;
    ASSERT_TRUE(rd.push(body + "/>"));
    ASSERT_TRUE(rd.next());
    ASSERT_EQ(xml::token_count(rd.r), 40u);
    for (u32 i = 0; i < 20; i++) {
        EXPECT_EQ(rd.token(2 * i), "a" + std::to_string(i));
        EXPECT_EQ(rd.token(2 * i + 1), std::to_string(i));
    }
    EXPECT_EQ((rd.x().tokens.cap - rd.x().tokens.begin) / 4, 64u);
}

// References are expanded after a mark in the arena; small chunks make the text, the mark and the
// entity name cross chunk boundaries in every way, and the events must not change.
TEST(XmlReaderTest, SmallChunksGiveTheSameEvents) {
    std::string body = "<root attr='a&amp;b&lt;&#x20AC;c'>";
    // The padding runs through 0 to 6 and 0 to 4 letters. As 7 and 5 share no factor, the first 35
    // rounds cover all pairs of lengths and shift the references against the chunk ends.
    for (int i = 0; i < 40; i++)
        body += std::string(size_t(i % 7), 't') + "&amp;&quot;&#233;" + std::string(size_t(i % 5), 'u');
    body += "<child long" + std::string(40, 'n') + "='" + std::string(50, 'v') + "&apos;'/></root>";
    auto read = [&](u32 chunk) {
        Reader rd(chunk);
        Strings out;
        EXPECT_TRUE(rd.push(body));
        while (rd.next()) out.push_back(rd.event());
        EXPECT_EQ(rd.x().error, 0u) << chunk;
        return out;
    };
    // A size of 0 leaves the choice to the reader, and that run is the reference for the small
    // sizes.
    const Strings want = read(0);
    // The root's start, one text, the child and the root's end: predefined entities and character
    // references do not split a text.
    ASSERT_EQ(want.size(), 4u);
    for (u32 chunk : {16u, 24u, 32u, 40u, 64u}) EXPECT_EQ(read(chunk), want) << chunk;
}

TEST(XmlReaderTest, CodePointsEncodeAsUtf8) {
    struct Case {
        u32 c;
        std::string bytes;
    };
    // The values sit on both sides of each change of length. 800 is the first to need three bytes:
    // E0, then 80 + 20 = A0, then 80. 1FFFFF is the largest value that four bytes can hold, and
    // the one above it comes out as EF BF BD, the replacement character U+FFFD.
    const std::vector<Case> cases = {
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xEF\xBF\xBD"},
    };
    Reader rd;
    for (const auto& c : cases) {
        // Appends to the arena without passing through the reader's input; finishing after each
        // value keeps the tokens apart.
        ASSERT_TRUE(lo32(f_002a1bf0(rd.r + offsetof(XmlReader, arena), c.c, 0, 0, sp())));
        const u32 token = xml::finish(rd.r, nullptr, sp());
        EXPECT_EQ(ptest::text(token), c.bytes) << std::hex << c.c;
    }
}

TEST(XmlReaderTest, EntityTableHoldsThePredefinedEntitiesAndGrows) {
    Reader rd;
    const u32 table = rd.r + offsetof(XmlReader, entities);
    EXPECT_EQ(rd.x().entities.count, 5u);
    std::vector<std::string> names;
    // All names are made before an address is taken. A vector that grows moves its strings, and a
    // short string keeps its characters inside itself, so earlier addresses would be lost.
    for (int i = 0; i < 200; i++) names.push_back("n" + std::to_string(i));
    for (const auto& n : names) {
        // The pair is the address of the name and of its replacement text. The low byte of the
        // third result word is 1 when the entry was added and 0 when the name was there already.
        u32 pair[2] = {gaddr(n.c_str()), gaddr(n.c_str())};
        u32 result[3] = {};
        f_002a2b08(gaddr(result), table, gaddr(pair), 0, sp());
        EXPECT_EQ(result[2] & 0xFF, 1u);
    }
    EXPECT_EQ(rd.x().entities.count, 205u);
    EXPECT_GE(rd.x().entities.bucket_count, 205u);
    // The bucket array has one more word after its last bucket, which must still hold the end
    // marker after the table has grown.
    EXPECT_EQ(ref<u32>(rd.x().entities.buckets + 4 * rd.x().entities.bucket_count), 0xFFFFFFFFu);
    for (const auto& n : names) EXPECT_EQ(ptest::text(xml::lookup_entity(rd.r, gaddr(n.c_str()), sp())), n);
    EXPECT_EQ(ptest::text(xml::lookup_entity(rd.r, gaddr("amp"), sp())), "&");
    // Inserting an existing name changes nothing.
    u32 pair[2] = {gaddr("lt"), gaddr("X")};
    u32 result[3] = {};
    f_002a2b08(gaddr(result), table, gaddr(pair), 0, sp());
    EXPECT_EQ(result[2] & 0xFF, 0u);
    EXPECT_EQ(ptest::text(xml::lookup_entity(rd.r, gaddr("lt"), sp())), "<");
    // The test's names are not the reader's to free: take them out before the reset.
    for (u32 b = 0; b < rd.x().entities.bucket_count; b++) {
        // link is the address of the word that points to the current entry, be it the bucket or
        // the previous entry's next field, so both are unlinked in the same way. After a removal
        // it stays put, because that word now holds the following entry.
        u32* link = &ref<u32>(rd.x().entities.buckets + 4 * b);
        while (*link) {
            const u32 e = *link;
            // None of lt, gt, amp, apos and quot begins with n, so the first letter is enough to
            // pick out the added names.
            if (ref<char>(ref<XmlEntityEntry>(e).name) == 'n') {
                *link = ref<XmlEntityEntry>(e).next;
                // Releasing through the test allocator keeps its live count right, which the
                // Reader destructor checks.
                xtest::TestAllocator::release(rd.alloc.addr(), e, 0, 0, 0);
                rd.x().entities.count--;
            } else {
                link = &ref<XmlEntityEntry>(e).next;
            }
        }
    }
    f_002a4264(rd.r, 0, 0, 0, sp());
    EXPECT_EQ(rd.x().entities.count, 5u);
    EXPECT_EQ(rd.x().line, 1);
}

TEST(XmlReaderTest, ResetMakesTheReaderReusable) {
    Reader rd;
    // The body stops with two elements open, a prefix bound and an error set, so the reset has
    // each of these to clear.
    ASSERT_TRUE(rd.push("<a xmlns:p='u'><p:b>&bogus;"));
    while (rd.next()) {
    }
    EXPECT_EQ(rd.x().error, u32(XML_ERR_ENTITY_UNKNOWN));
    f_002a4264(rd.r, 0, 0, 0, sp());
    EXPECT_EQ(rd.x().error, 0u);
    EXPECT_EQ(rd.x().bindings, 0u);
    EXPECT_EQ(rd.x().source_depth, 0u);
    ASSERT_TRUE(rd.push("<c>t</c>"));
    Strings got;
    while (rd.next()) got.push_back(rd.event());
    EXPECT_EQ(got, (Strings{"<c>", "T:t", "</c>"}));
    EXPECT_EQ(rd.x().error, 0u);
}

TEST(XmlReaderTest, UnresolvedEntitiesCanBeReported) {
    // With the option an unknown entity becomes an event and splits the text around it; without it
    // the same reference stops the reader with XML_ERR_ENTITY_UNKNOWN.
    const auto got = events_of("<a>x&e;y</a>&f;", XML_REPORT_ENTITY_REFS);
    EXPECT_EQ(got.events, (Strings{"<a>", "T:x", "&e", "T:y", "</a>", "&f"}));
    EXPECT_EQ(got.error, 0u);
}

// ---- limits ----

TEST(XmlReaderTest, NestingDepthIsBounded) {
    std::string ok, deep;
    for (int i = 0; i < XML_MAX_DEPTH; i++) ok += "<e>";
    for (int i = 0; i < XML_MAX_DEPTH; i++) ok += "</e>";
    EXPECT_EQ(events_of(ok).error, 0u);
    // One element more than the limit. Those up to the limit are still reported, and the error
    // comes at the start tag that would exceed it.
    for (int i = 0; i <= XML_MAX_DEPTH; i++) deep += "<e>";
    const auto got = events_of(deep);
    EXPECT_EQ(got.error, u32(XML_ERR_TOO_DEEP));
    EXPECT_EQ(got.events.size(), size_t(XML_MAX_DEPTH));
    // Declarations nested in document type subsets are bounded too.
    std::string subset;
    // The loop opens XML_MAX_SUBSET_DEPTH + 2 declarations: the outermost one and one more level
    // than may be nested in it. No report option is set, so the bound also holds for declarations
    // that are merely skipped.
    for (u32 i = 0; i <= XML_MAX_SUBSET_DEPTH + 1; i++) subset += "<!DOCTYPE a [";
    EXPECT_EQ(events_of(subset).error, u32(XML_ERR_TOO_DEEP));
}

TEST(XmlReaderTest, TokenAndArenaSizesAreBounded) {
    Reader rd;
    EXPECT_FALSE(xml::room(rd.r, XML_MAX_TOKEN_BYTES + 1, sp()));
    EXPECT_EQ(rd.x().error, u32(XML_ERR_TOO_LARGE));
    EXPECT_EQ(rd.alloc.biggest, 64u);  // nothing was allocated for it (the token vector's block only)

    // A fresh reader is needed, since the first one keeps its error.
    Reader full;
    full.x().arena_bytes = XML_MAX_ARENA_BYTES - 100;  // as if the chunks of this event held that much
    // Ten bytes would fit into the 100 that are left, but the arena is charged by whole chunks, so
    // the request still goes over the limit.
    EXPECT_FALSE(xml::room(full.r, 10, sp()));
    EXPECT_EQ(full.x().error, u32(XML_ERR_TOO_LARGE));
    // The count was made up for the test, so it is put back before the reader is destroyed.
    full.x().arena_bytes = 0;
}

TEST(XmlReaderTest, ALongNameGrowsTheArenaAndIsRead) {
    const std::string name(100000, 'n');
    const auto got = events_of("<" + name + " a='" + std::string(50000, 'v') + "'/>");
    ASSERT_EQ(got.events.size(), 1u);
    // One for the opening bracket, 100000 for the name, 3 for the space, the a and the equals
    // sign, 50000 for the value and 2 for the closing characters.
    EXPECT_EQ(got.events[0].size(), 1 + name.size() + 3 + 50000 + 2);
}

TEST(XmlReaderTest, ArenaAllocationFailureStopsTheReader) {
    // Each round refuses a single allocation, one later than the round before, with chunks of 16
    // bytes so that reading needs many. The Reader destructor also checks in each round that no
    // block is left over.
    for (int fail_at = 1; fail_at < 12; fail_at++) {
        Reader rd(16);
        ASSERT_TRUE(
            rd.push("<abcdefghijklmnopqrstuvwxyz x='0123456789012345678901234567890'>text&amp;more "
                    "text</abcdefghijklmnopqrstuvwxyz>"));
        // Set after the push, so that only allocations made while reading are counted.
        rd.alloc.fail_at = rd.alloc.allocations + fail_at;
        int events = 0;
        while (rd.next()) events++;
        // A late number may not be reached at all; then the body must read whole, as a start tag,
        // one text and an end tag. Otherwise the memory error is the only one accepted.
        EXPECT_TRUE(rd.x().error == 0 || rd.x().error == XML_ERR_MEMORY) << fail_at;
        if (rd.x().error == 0) EXPECT_EQ(events, 3) << fail_at;
    }
}

}  // namespace
