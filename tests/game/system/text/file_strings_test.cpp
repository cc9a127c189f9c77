// The file layer's UTF-16 / UTF-8 converters (measuring, cutting at character boundaries,
// malformed input) and the InlineByteString operations that hold file paths.
#include <cstring>
#include <string>
#include <vector>

#include "../files_test_util.h"
#include "game/system/files/directory_types.h"

using namespace ftest;

namespace {

// UTF-16 to UTF-8 into a buffer of `cap` bytes (none when cap is -1): the count and the text.
std::pair<u32, std::string> to_utf8(const std::u16string& text, s32 cap, u32 source_length = 0xFFFFFFFFu) {
    std::vector<char> out(cap > 0 ? cap + 1 : 1, 'Z');
    const u32 n = lo32(f_0026d4e4(cap < 0 ? 0 : gaddr(out.data()), cap < 0 ? 0 : u32(cap),
                                  gaddr(text.c_str()), source_length, gsp()));
    if (cap <= 0) return {n, std::string(out.data(), 1)};  // the untouched first byte
    EXPECT_EQ(out[cap], 'Z') << "wrote past the capacity";
    return {n, std::string(out.data())};
}

std::pair<u32, std::u16string> to_utf16(const std::string& bytes, s32 cap, u32 source_length) {
    std::vector<char16_t> out(cap > 0 ? cap + 1 : 1, u'Z');
    const u32 n = lo32(f_0026d5fc(cap < 0 ? 0 : gaddr(out.data()), cap < 0 ? 0 : u32(cap),
                                  gaddr(bytes.data()), source_length, gsp()));
    if (cap <= 0) return {n, std::u16string(out.data(), 1)};
    EXPECT_EQ(out[cap], u'Z') << "wrote past the capacity";
    return {n, std::u16string(out.data())};
}

// The UTF-8 form of a whole UTF-16 text is exactly its bytes, without a terminator of its own.
TEST(FileUtfConversion, TheUtf8FormOfAWholeText) {
    ktest::ensure_loaded();
    const std::pair<std::u16string, std::string> rows[] = {
        {u"", ""}, {u"saves", "saves"}, {u"caf\u00e9/\u20ac", "caf\xC3\xA9/\xE2\x82\xAC"}};
    for (const auto& [text, utf8] : rows) {
        const std::string out = utf8_of(gaddr(text.c_str()), gsp());
        EXPECT_EQ(out, utf8);
        EXPECT_EQ(out.size(), utf8.size());
    }
}

TEST(FileUtfConversion, Utf16ToUtf8) {
    ktest::ensure_loaded();
    struct Row {
        std::u16string text;
        s32 cap;
        u32 count;
        std::string out;
    } rows[] = {
        {u"abc", 16, 3, "abc"},
        {u"abc", -1, 3, "Z"},   // measuring writes nothing
        {u"abc", 0, 3, "Z"},    // capacity 0 writes nothing at all
        {u"abc", 1, 3, ""},     // capacity 1: terminated, empty
        {u"abc", 3, 3, "ab"},   // the terminator always fits
        {u"\u00e9", 2, 2, ""},  // a character that does not fit is left out whole
        {u"\u00e9", 3, 2, "\xC3\xA9"},
        {u"\u20ac!", 4, 4, "\xE2\x82\xAC"},
        {u"\U0001F600", 16, 6, "\xED\xA0\xBD\xED\xB8\x80"},  // surrogates are encoded one by one
        {u"x\u00e9y", 3, 4, "x"},  // writing stops at the first character that does not fit
    };
    for (const Row& r : rows) {
        auto [n, out] = to_utf8(r.text, r.cap);
        EXPECT_EQ(n, r.count) << r.cap;
        EXPECT_EQ(out, r.out) << r.cap;
    }
    auto [n, out] = to_utf8(u"abcdef", 16, 2);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out, "ab");
    auto [n0, out0] = to_utf8(u"abc", 16, 0);
    EXPECT_EQ(n0, 0u);
    EXPECT_EQ(out0, "");
}

TEST(FileUtfConversion, Utf8ToUtf16) {
    ktest::ensure_loaded();
    struct Row {
        std::string bytes;
        s32 cap;
        u32 count;
        std::u16string out;
    } rows[] = {
        {"abc", 16, 3, u"abc"},
        {"abc", -1, 3, u"Z"},
        {"abc", 1, 3, u""},
        {"\xC3\xA9\xE2\x82\xAC", 16, 2, u"\u00e9\u20ac"},
        {"a\xC3(b", 16, 1, u"a"},                // bad continuation byte
        {"a\x80z", 16, 1, u"a"},                 // not a lead byte
        {"a\xC0\x80z", 16, 1, u"a"},             // overlong
        {"a\xE0\x80\x80z", 16, 1, u"a"},         // overlong
        {"a\xF0\x9F\x98\x80z", 16, 1, u"a"},     // no single unit outside the basic plane
        {"a\xED\xA0\xBDz", 16, 3, u"a\xD83Dz"},  // a lone surrogate comes back as it went
        {"ab\xE2\x82", 16, 2, u"ab"},            // truncated sequence
        {"a\0b", 16, 1, u"a"},
    };
    for (const Row& r : rows) {
        auto [n, out] = to_utf16(r.bytes, r.cap, 0xFFFFFFFFu);
        EXPECT_EQ(n, r.count) << r.bytes;
        EXPECT_EQ(out, r.out) << r.bytes;
    }
    // The source length bounds the input: a sequence cut by it ends the conversion.
    auto [n, out] = to_utf16("a\xC3\xA9", 16, 2);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(out, u"a");
    auto [n0, out0] = to_utf16("abc", 16, 0);
    EXPECT_EQ(n0, 0u);
    EXPECT_EQ(out0, u"");
}

// An InlineByteString with a 16-byte inline buffer.
struct SmallString {
    InlineByteStringHead head{};
    char inline_buffer[16];
    explicit SmallString(u32 allocator) {
        head.begin = head.end = head.inline_ptr = gaddr(inline_buffer);
        head.cap = head.begin + sizeof inline_buffer;
        head.allocator = allocator;
        inline_buffer[0] = 0;
    }
    u32 addr() { return gaddr(&head); }
    std::string text() const { return std::string(ptr<char>(head.begin), head.end - head.begin); }
    bool on_heap() const { return head.begin != head.inline_ptr; }
};

TEST(FilePathString, ConvertedTextGrowsOutOfTheInlineBufferAndBack) {
    TestAllocator alloc;
    SmallString s(alloc.addr());
    const std::u16string short_text = u"caf\u00e9", long_text = u"a path of more than fifteen bytes";
    f_0027b0e4(s.addr(), gaddr(short_text.c_str()), 0, 0, gsp());
    EXPECT_EQ(s.text(), "caf\xC3\xA9");
    EXPECT_FALSE(s.on_heap());
    EXPECT_EQ(alloc.allocations, 0);
    f_0027b0e4(s.addr(), gaddr(long_text.c_str()), 0, 0, gsp());
    EXPECT_EQ(s.text(), "a path of more than fifteen bytes");
    EXPECT_TRUE(s.on_heap());
    EXPECT_EQ(alloc.live, 1);
    const std::u16string empty = u"";
    f_0027b0e4(s.addr(), gaddr(empty.c_str()), 0, 0, gsp());
    EXPECT_EQ(s.text(), "");
    EXPECT_EQ(ref<char>(s.head.begin), 0);
    f_0027a860(s.addr(), 0, 0, 0, gsp());  // back to the shared empty buffer
    EXPECT_EQ(alloc.live, 0);
    EXPECT_EQ(s.head.cap - s.head.begin, 1u);
}

TEST(FilePathString, GrowthStepAndFailedGrowth) {
    TestAllocator alloc;
    SmallString s(alloc.addr());
    f_002797d8(s.addr(), gaddr("0123456789abcde"), gaddr("0123456789abcde") + 15, 0, gsp());
    EXPECT_FALSE(s.on_heap());
    f_0027a99c(s.addr(), 1, 0, 0, gsp());  // capacity 15 -> 30
    EXPECT_TRUE(s.on_heap());
    EXPECT_EQ(s.head.cap - s.head.begin, 31u);
    EXPECT_EQ(s.text(), std::string("0123456789abcde") + '\0');
    // An append to a full inline buffer of 15 bytes: capacity 30.
    SmallString u(alloc.addr());
    f_002797d8(u.addr(), gaddr("0123456789abcde"), gaddr("0123456789abcde") + 15, 0, gsp());
    f_001ca8b0(u.addr(), gaddr("f"), gaddr("f") + 1, 0, gsp());
    EXPECT_EQ(u.text(), "0123456789abcdef");
    EXPECT_EQ(u.head.cap - u.head.begin, 31u);
    f_00284a30(u.addr(), 0, 0, 0, gsp());

    SmallString t(alloc.addr());
    alloc.failing = true;
    const std::u16string long_text = u"more than fifteen bytes of text";
    f_0027b0e4(t.addr(), gaddr(long_text.c_str()), 0, 0, gsp());
    EXPECT_FALSE(t.on_heap());
    EXPECT_EQ(t.text(), "");  // nothing fitted: the string stays as it was
    f_0027a99c(t.addr(), 40, 0, 0, gsp());
    EXPECT_EQ(t.text(), "");
    alloc.failing = false;
    f_00284a30(s.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, 0);
}

TEST(FilePathString, AssigningARange) {
    TestAllocator alloc;
    SmallString s(alloc.addr());
    const std::string a = "abcdefgh", b = "xy";
    f_002797d8(s.addr(), gaddr(a.data()), gaddr(a.data()) + 8, 0, gsp());
    EXPECT_EQ(s.text(), "abcdefgh");
    f_002797d8(s.addr(), gaddr(b.data()), gaddr(b.data()) + 2, 0, gsp());
    EXPECT_EQ(s.text(), "xy");
    EXPECT_EQ(ref<char>(s.head.end), 0);
}

}  // namespace
