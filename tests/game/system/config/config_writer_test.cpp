// The configuration text reader on real files: value lookups (into a string, a buffer, as
// hexadecimal bytes, through the 8-bit forms), the section test, setting the path, and every way
// of setting a value (replacing a key's line, inserting before the next section, appending to the
// last section, appending a section, creating the file), with the file read back each time so
// that the lines around the change are seen to be kept.
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <optional>
#include <vector>

#include "config_stream.h"
#include "test_support.h"

using ptest::sp;

namespace {

// Each byte becomes one 16-bit unit without any decoding, so this is right for ASCII only.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Replaces the whole file. The stream is a temporary, so the file is flushed and closed when the
// statement ends, before the reader looks at it; binary mode keeps the line breaks exactly as
// given.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The reader is constructed without a stream and works through its path instead. A test that
// rewrites the file behind a reader with a valid index has to reset it with f_00273a0c, or the
// lookups go by the old text.
class ConfigFile : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        f_0027a768(r(), 0, alloc.addr(), 0, sp());
        path = dir.file("game.ini");
        // The file does not exist yet at this point: setting a path does not require one.
        ASSERT_EQ(lo32(f_0027b194(r(), gaddr(u16(path).c_str()), 0, 0, sp())), 1u);
    }
    // Destroys the reader before the allocation check, and before the temporary directory member
    // goes away.
    void TearDown() override {
        f_0027731c(r(), 0, 0, 0, sp());
        EXPECT_EQ(alloc.live, 0) << "the reader frees every node";
    }
    u32 r() { return gaddr(&reader); }

    // The wide strings are named locals so that their addresses stay valid during the call. The
    // answer is 1 when the value was stored and 0 when it was not.
    u32 set(const std::string& s, const std::string& k, const std::string& v) {
        const std::u16string ws = u16(s), wk = u16(k), wv = u16(v);
        return lo32(f_0027b55c(r(), gaddr(ws.c_str()), gaddr(wk.c_str()), gaddr(wv.c_str()), sp()));
    }
    // Keeps a missing key, where the answer is negative, apart from an empty value, where it is 0
    // and the result is an empty string. The value's storage is released on both ways out.
    std::optional<std::u16string> get(const std::string& s, const std::string& k) {
        const std::u16string ws = u16(s), wk = u16(k);
        InlineWString value;
        f_0027541c(gaddr(&value), 0, 0, 0, sp());
        const s32 n = s32(lo32(f_00277708(r(), gaddr(ws.c_str()), gaddr(wk.c_str()), gaddr(&value), sp())));
        std::optional<std::u16string> out;
        if (n >= 0) {
            out = ptest::wide(value.begin, value.end);
            EXPECT_EQ(u32(n), out->size());
        }
        sysstr::release(sysstr::inline_wide(gaddr(&value)), sp());
        return out;
    }
    std::string file() { return cvtest::read_text(path); }

    cvtest::TempDir dir;
    std::string path;
    ktest::CountingAllocator alloc;
    ConfigTextReader reader;
};

// The text mixes both kinds of line breaks and ends without one. Names match in any letter case,
// and an empty section or key name finds nothing, so it does not reach the pair above the first
// header either.
TEST_F(ConfigFile, LookupsFollowTheSyntaxRules) {
    write_file(path,
               "top=1\r\n[Video]\r\n  Width = 640 \t\r\n; Height=1\r\nName = a b \r\n[video]\r\nDepth=9\r\n"
               "[Audio]\nVolume=7");
    EXPECT_EQ(get("video", "WIDTH"), u"640");
    EXPECT_EQ(get("VIDEO", "name"), u"a b") << "inner blanks stay, outer ones go";
    EXPECT_EQ(get("Video", "Height"), std::nullopt) << "a comment";
    EXPECT_EQ(get("video", "Depth"), std::nullopt) << "only the first section of a name is searched";
    EXPECT_EQ(get("Audio", "volume"), u"7");
    EXPECT_EQ(get("Audio", "top"), std::nullopt) << "a pair before the first header is in no section";
    EXPECT_EQ(get("Missing", "Width"), std::nullopt);
    EXPECT_EQ(get("", "Width"), std::nullopt);
    EXPECT_EQ(get("Video", ""), std::nullopt);

    const std::u16string video = u"VIDEO", missing = u"Missing";
    EXPECT_EQ(lo32(f_00276730(r(), gaddr(video.c_str()), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00276730(r(), gaddr(missing.c_str()), 0, 0, sp())), 0u);
}

TEST_F(ConfigFile, BufferAndDiscardingLookups) {
    write_file(path, "[s]\nlong=abcdefgh\n");
    const std::u16string s = u"s", k = u"long", none = u"none";
    // Filled with x beforehand, so the terminator seen below can only come from the lookup.
    char16_t buffer[5] = {u'x', u'x', u'x', u'x', u'x'};
    // The capacity is the fifth argument and goes on the stack. It counts units including the
    // terminator: with 5, four characters and the zero fit, while the answer 8 tells how long the
    // value really is.
    EXPECT_EQ(s32(lo32(f_002754dc(r(), gaddr(s.c_str()), gaddr(k.c_str()), gaddr(buffer),
                                  StackArgs(sp(), {5}).sp))),
              8)
        << "the full length is answered";
    EXPECT_EQ(std::u16string(buffer), u"abcd") << "cut to the capacity with its terminator";
    EXPECT_EQ(s32(lo32(f_002754dc(r(), gaddr(s.c_str()), gaddr(none.c_str()), gaddr(buffer),
                                  StackArgs(sp(), {5}).sp))),
              -1);
    EXPECT_EQ(lo32(f_00275478(r(), gaddr(s.c_str()), gaddr(k.c_str()), 0, sp())), 0u);
}

// With no file to take a style from, both lines are written with CR LF, and the header comes from
// the section name as the caller spelled it.
TEST_F(ConfigFile, CreatesAMissingFileWithTheHeaderAndThePair) {
    EXPECT_EQ(set("Video", "Width", "640"), 1u);
    EXPECT_EQ(file(), "[Video]\r\nWidth=640\r\n");
    EXPECT_EQ(get("video", "width"), u"640");
}

// The key is written in the caller's spelling and without blanks around the equals sign. The new
// line is shorter than the old one, so the file has to shrink. The old line and its run of three
// breaks are replaced by KEY=new with two breaks, which leaves one empty line before y=2. The key
// of the same name in [b] must stay.
TEST_F(ConfigFile, ReplacingAKeyKeepsEveryOtherLine) {
    write_file(path, "; top\r\n[a]\r\nx=1\r\nkey = a long old value\r\n\r\n\r\ny=2\r\n[b]\r\nkey=b\r\n");
    EXPECT_EQ(set("A", "KEY", "new"), 1u);
    EXPECT_EQ(file(), "; top\r\n[a]\r\nx=1\r\nKEY=new\r\n\r\ny=2\r\n[b]\r\nkey=b\r\n")
        << "the blank lines after the old line go, no stale bytes stay at the end";
    EXPECT_EQ(reader.locked, 0) << "later sections moved: the index is rebuilt";
    EXPECT_EQ(get("a", "key"), u"new");
    EXPECT_EQ(get("b", "key"), u"b");
    EXPECT_EQ(get("a", "y"), u"2");
}

// The end of a section is the place right before the next header, so z=3 lands after the empty
// line and not directly below x=1.
TEST_F(ConfigFile, ANewKeyGoesAtTheEndOfItsSection) {
    write_file(path, "[a]\nx=1\n\n[b]\ny=2");
    EXPECT_EQ(set("a", "z", "3"), 1u);
    EXPECT_EQ(file(), "[a]\nx=1\n\nz=3\r\n[b]\ny=2");
    // [b] has no following header, so the pair goes to the end of the file. There y=2 lacks a
    // break, and without one the text would run together as y=2w=4.
    EXPECT_EQ(set("b", "w", "4"), 1u);
    EXPECT_EQ(file(), "[a]\nx=1\n\nz=3\r\n[b]\ny=2\r\nw=4\r\n")
        << "the last section's last line gets its break before the new pair";
    EXPECT_EQ(get("b", "y"), u"2");
    EXPECT_EQ(get("b", "w"), u"4");
    EXPECT_EQ(get("a", "z"), u"3");
}

TEST_F(ConfigFile, AMissingSectionIsAppended) {
    for (const std::string& start : {std::string("[a]\nx=1"), std::string("[a]\nx=1\n")}) {
        write_file(path, start);
        // On the second pass the index still describes the file of the first one, in which [New]
        // exists already.
        f_00273a0c(r(), 0, 0, 0, sp());
        EXPECT_EQ(set("New", "k", "v"), 1u);
        const std::string tail = "[New]\r\nk=v\r\n";
        EXPECT_EQ(file(), start.back() == '\n' ? start + tail : start + "\r\n" + tail)
            << "a line break only where the text lacks one";
        // Appending moves no earlier section, so the index can be extended and stays valid, unlike
        // after a replaced line.
        EXPECT_EQ(reader.locked, 1) << "the new section is entered into the index";
        EXPECT_EQ(get("new", "K"), u"v");
        EXPECT_EQ(get("a", "x"), u"1");
    }
}

// With option 1 off, each write has to find its place from the file alone. The list covers a new
// section, a new key in a section that is not the last, a replaced value and a value set to
// nothing.
TEST_F(ConfigFile, RoundTripOfManyWritesWithoutKeepingTheFileOpen) {
    f_0026c410(r(), 1, 0, 0, sp());
    write_file(path, "[keep]\nthis=line\n");
    const std::vector<std::array<std::string, 3>> writes = {
        {"one", "a", "1"}, {"two", "b", "2"}, {"one", "c", "3"}, {"one", "a", "11"}, {"two", "b", ""},
    };
    for (const auto& w : writes) EXPECT_EQ(set(w[0], w[1], w[2]), 1u) << w[0] << w[1];
    EXPECT_EQ(reader.locked, 0);
    EXPECT_EQ(get("one", "a"), u"11");
    EXPECT_EQ(get("one", "c"), u"3");
    // An empty value is still a pair: the lookup finds the key and answers length 0.
    EXPECT_EQ(get("two", "b"), u"");
    EXPECT_EQ(get("keep", "this"), u"line");
    EXPECT_EQ(reader.file.fd, -1) << "every operation closes the file again";
}

// Bytes are written as two uppercase digits each, high digit first, so 0A FF becomes 0AFF. Reading
// accepts lowercase digits too.
TEST_F(ConfigFile, HexadecimalValues) {
    const u8 bytes[2] = {0x0A, 0xFF};
    const std::u16string s = u"bin", k = u"key";
    EXPECT_EQ(
        lo32(f_00279f08(r(), gaddr(s.c_str()), gaddr(k.c_str()), gaddr(bytes), StackArgs(sp(), {2}).sp)), 1u);
    EXPECT_EQ(file(), "[bin]\r\nkey=0AFF\r\n");
    write_file(path, "[bin]\nkey=0aFF\nodd=0aF\nbad=zz1\n");
    f_00273a0c(r(), 0, 0, 0, sp());
    u8 out[4] = {};
    // The size is in bytes, while the answer for a value that fits is its number of digits: 4 for
    // the two bytes of 0aFF.
    auto hex = [&](const std::u16string& key, u32 size, u8* dest) {
        return s32(lo32(
            f_0027a178(r(), gaddr(s.c_str()), gaddr(key.c_str()), gaddr(dest), StackArgs(sp(), {size}).sp)));
    };
    EXPECT_EQ(hex(u"key", 4, out), 4);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(hex(u"odd", 4, out), 3) << "the unpaired digit is ignored";
    // The two z make one byte 0x00, and the 1 that remains has no partner, though it is counted in
    // the answer.
    EXPECT_EQ(hex(u"bad", 4, out), 3);
    EXPECT_EQ(out[0], 0x00) << "a unit that is no digit counts as 0";
    // A marker behind the single byte allowed next: it shows that the lookup does not write past
    // the size given.
    out[1] = 0x55;
    EXPECT_EQ(hex(u"key", 1, out), 1) << "a destination too small gets what fits";
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0x55);
    EXPECT_LT(hex(u"missing", 4, out), 0);
}

// The second pass replaces the 256-digit value with a 400-digit one under the same key, so growing
// a line in place is covered too.
TEST_F(ConfigFile, LongHexadecimalValuesRoundTrip) {
    for (u32 n : {128u, 200u}) {  // 256 and 400 digits: past the inline scratch area
        std::vector<u8> bytes(n), back(n);
        // Since 7 is odd, no value repeats within the 200 bytes, so a shifted or swapped byte
        // would show in the comparison.
        for (u32 i = 0; i < n; i++) bytes[i] = u8(i * 7 + 1);
        const std::u16string s = u"bin", k = u"blob";
        EXPECT_EQ(lo32(f_00279f08(r(), gaddr(s.c_str()), gaddr(k.c_str()), gaddr(bytes.data()),
                                  StackArgs(sp(), {n}).sp)),
                  1u);
        EXPECT_EQ(s32(lo32(f_0027a178(r(), gaddr(s.c_str()), gaddr(k.c_str()), gaddr(back.data()),
                                      StackArgs(sp(), {n}).sp))),
                  s32(2 * n));
        EXPECT_EQ(back, bytes) << n;
    }
}

// The two bytes C3 A9 are one character, so the texts have to be converted both ways and not
// widened byte by byte.
TEST_F(ConfigFile, TheUtf8FormsAndTheFormattedSetter) {
    const char* section = "S\xC3\xA9";
    const std::string value = "caf\xC3\xA9";
    EXPECT_EQ(lo32(f_002791d4(r(), gaddr(section), gaddr("k"), gaddr(value.c_str()), sp())), 1u);
    EXPECT_EQ(file(), "[S\xC3\xA9]\r\nk=caf\xC3\xA9\r\n");
    EXPECT_EQ(get("x", "k"), std::nullopt);

    InlineByteString256 out;
    out.alloc = {alloc.addr(), 0};
    out.inline_ptr = out.begin = out.end = gaddr(out.storage);
    out.cap = out.begin + 256;
    // Terminates the empty string, as the inline storage is set up by hand here.
    out.storage[0] = 0;
    // The answer counts 16-bit units: "caf" and the accented letter make 4, although the UTF-8
    // text written to the string has 5 bytes.
    EXPECT_EQ(s32(lo32(f_002794a8(r(), gaddr(section), gaddr("K"), gaddr(&out), sp()))), 4);
    EXPECT_EQ(std::string(ptr<char>(out.begin), out.end - out.begin), value);
    EXPECT_LT(s32(lo32(f_002794a8(r(), gaddr(section), gaddr("none"), gaddr(&out), sp()))), 0);
    EXPECT_EQ(std::string(ptr<char>(out.begin)), value) << "left as it was";

    // With the two angle brackets the formatted text has 302 characters, more than a 256-byte
    // buffer holds, so a cut would show.
    const std::string long_text(300, 'w');
    EXPECT_EQ(lo32(f_00279dc4(r(), gaddr("fmt"), gaddr("long"), gaddr("<%s>"),
                              StackArgs(sp(), {gaddr(long_text.c_str())}).sp)),
              1u);
    EXPECT_EQ(get("fmt", "long"), u16("<" + long_text + ">")) << "set whole";
    // A null value is accepted and stores an empty one; the key's line stays.
    EXPECT_EQ(lo32(f_00279d14(r(), gaddr(u"fmt"), gaddr(u"long"), 0, sp())), 1u);
    EXPECT_EQ(get("fmt", "long"), u"");
    // The string uses the fixture's counting allocator, so whatever it still held would make the
    // check in TearDown fail.
    f_00284a30(gaddr(&out), 0, 0, 0, sp());
}

// The formatted lookup reads the value with the caller's format into the destinations on the
// stack: the count of fields assigned, 0 without the key (nothing written), and what a value that
// only begins to match gives.
TEST_F(ConfigFile, TheFormattedLookupAnswersTheFieldsItRead) {
    write_file(path, "[Video]\nsize = 640 480\nname = wide screen\nrate=60 hz\nempty=\nscale=1.5\n");
    // The -7 marks a destination that was not written; it occurs nowhere in the file, so it cannot
    // be mistaken for a number that was read.
    const struct {
        const char* key;
        const char* format;
        const char* dests;  // i: the next number, s: the text
        s32 answer;
        std::array<s32, 2> numbers;  // -7: left as it was
        const char* text;
    } rows[] = {
        {"size", "%d %d", "ii", 2, {640, 480}, ""},  {"SIZE", "%d", "i", 1, {640, -7}, ""},
        {"rate", "%d %d", "ii", 1, {60, -7}, ""},  // "hz" is no number: the scan stops after 60
        {"rate", "%d %2s", "is", 2, {60, -7}, "hz"}, {"name", "%s %d", "si", 1, {-7, -7}, "wide"},
        {"name", "%d", "i", 0, {-7, -7}, ""},    // there, but it begins with no number
        {"empty", "%d", "i", -1, {-7, -7}, ""},  // the C library's EOF for an empty text
        {"missing", "%d %d", "ii", 0, {-7, -7}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " with " + row.format);
        s32 numbers[2] = {-7, -7};
        char text[16] = {};
        std::vector<u32> words;
        s32* next = numbers;
        // Builds one address per letter in the order of the format: "si" gives the text buffer and
        // then numbers[0]. The number pointer advances only on an i, so the first number read is
        // in numbers[0] even after a text.
        for (const char* d = row.dests; *d; d++) words.push_back(*d == 's' ? gaddr(text) : gaddr(next++));
        // Two stack words are passed for each row, so a row with one destination is filled up with
        // a 0 that its format does not use.
        words.resize(2, 0);
        StackArgs stack(sp(), {words[0], words[1]});
        EXPECT_EQ(s32(lo32(f_00276bbc(r(), gaddr("video"), gaddr(row.key), gaddr(row.format), stack.sp))),
                  row.answer);
        EXPECT_EQ(numbers[0], row.numbers[0]);
        EXPECT_EQ(numbers[1], row.numbers[1]);
        EXPECT_STREQ(text, row.text);
    }
    // The destination is a full double, as %lf asks for, and it is passed as one address like the
    // others.
    double scale = 0;
    EXPECT_EQ(lo32(f_00276bbc(r(), gaddr("video"), gaddr("scale"), gaddr("%lf"),
                              StackArgs(sp(), {gaddr(&scale)}).sp)),
              1u);
    EXPECT_EQ(scale, 1.5);
}

// The mark must survive both writes, and the inserted text must have the file's byte order.
// Replacing x=1 again ends in two breaks, although the old line had only one, which explains the
// empty line before [b]; the appended [c] gets none.
TEST_F(ConfigFile, Utf16TextsAreRewrittenInTheirOwnEncoding) {
    for (bool big : {false, true}) {
        const std::string mark = big ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
        write_file(path, mark + ptest::utf16("[a]\r\nx=1\r\n[b]\r\ny=2\r\n", big));
        // The second pass puts a text of the other byte order under the same path. The reset drops
        // the old index, so the encoding is detected afresh.
        f_00273a0c(r(), 0, 0, 0, sp());
        EXPECT_EQ(set("a", "x", "22"), 1u);
        EXPECT_EQ(set("c", "z", "3"), 1u);
        EXPECT_EQ(file(), mark + ptest::utf16("[a]\r\nx=22\r\n\r\n[b]\r\ny=2\r\n[c]\r\nz=3\r\n", big))
            << (big ? "big-endian" : "little-endian");
        EXPECT_EQ(get("b", "y"), u"2");
    }
}

TEST_F(ConfigFile, SettingThePath) {
    write_file(path, "[a]\nx=1\n");
    const std::string other = dir.file("other.ini");
    write_file(other, "[a]\nx=2\n");
    EXPECT_EQ(get("a", "x"), u"1");
    // The lookup above left a valid index of the first file, and its offsets would mean nothing in
    // another one.
    EXPECT_EQ(lo32(f_0027b194(r(), gaddr(u16(other).c_str()), 0, 0, sp())), 0u) << "the valid index locks it";
    f_00273a0c(r(), 0, 0, 0, sp());
    // Opens the old file again without building an index. The path is therefore free to change
    // while a file is open, which is the case the last check is about.
    EXPECT_EQ(lo32(f_002733e8(r(), 1, 0, 0, sp())), 1u);
    // An empty path and a null one are both refused, and neither refusal gets in the way of the
    // valid path that follows.
    EXPECT_EQ(lo32(f_0027b194(r(), gaddr(u""), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0027b194(r(), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0027b194(r(), gaddr(u16(other).c_str()), 0, 0, sp())), 1u);
    EXPECT_EQ(get("a", "x"), u"2") << "the open file does not keep serving the old path";
}

TEST_F(ConfigFile, AStreamThatCannotBeWrittenIsLeftAlone) {
    ptest::TextStream stream("[a]\nx=1\n");
    // Read access without the write bit: lookups work, while set() answers 0 before a byte of the
    // data changes.
    stream.access = 1;
    f_00273a0c(r(), 0, 0, 0, sp());
    ASSERT_EQ(lo32(f_0026c468(r(), stream.addr(), 0, 0, sp())), 1u);
    EXPECT_EQ(set("a", "x", "2"), 0u);
    EXPECT_EQ(stream.data, "[a]\nx=1\n");
    EXPECT_EQ(get("a", "x"), u"1");
}

TEST_F(ConfigFile, AFileThatCannotBeOpenedForWritingIsNotWritten) {
    const std::string folder = dir.file("folder.ini");
    // A directory under the configured name makes opening for writing fail while the path still
    // exists.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The path is accepted, since what it names is not looked at here; the failure comes only with
    // the write.
    ASSERT_EQ(lo32(f_0027b194(r(), gaddr(u16(folder).c_str()), 0, 0, sp())), 1u);
    EXPECT_EQ(set("a", "x", "2"), 0u);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The failed write must not have replaced the directory with a file.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
