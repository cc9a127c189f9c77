// The configuration text reader over an in-memory stream: the section index and its syntax
// rules, the section and pair enumerations, line reading in UTF-8 and both UTF-16 byte orders,
// encoding detection, the stream options and opening, and what the destructor frees.
#include <algorithm>

#include "config_stream.h"

extern uint32_t vt_SystemAllocator[];

using ptest::sp;
using ptest::TextStream;

namespace {

// One record per callback call. The texts are copied into host strings, so they stay readable
// after the enumeration has returned.
struct Seen {
    std::u16string key, value;
    u32 user;
};
std::vector<Seen> g_seen;
// The number of recorded calls at which collect() asks the enumeration to stop. The default is too
// large to be reached, and SetUp restores it because the variable is shared by all tests.
u32 g_stop_after = 0xFFFFFFFF;

// Receives the addresses of two zero-terminated texts of 16-bit units, hence the doubled length
// when the end address is formed. It records first and answers afterwards: with g_stop_after at 1,
// the first call makes the size 1, the comparison 1 < 1 fails, and 0 tells the reader to stop.
u64 collect(u32 key, u32 value, u32 user, u32, u32) {
    g_seen.push_back({ptest::wide(key, key + 2 * sysstr::wide_length(key)),
                      ptest::wide(value, value + 2 * sysstr::wide_length(value)), user});
    return ret(g_seen.size() < g_stop_after ? 1 : 0);
}

class ConfigReader : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        g_seen.clear();
        g_stop_after = 0xFFFFFFFF;
        // The reader calls back through a 32-bit address, so the host function is registered and
        // its stub address is what the tests pass on.
        callback = ktest::stub_of("test_config_callback", collect);
    }
    // Runs the destructor only while a built reader exists, since tests that loop destroy theirs
    // themselves and clear the flag. The allocator check comes after it and covers those readers
    // as well.
    void TearDown() override {
        if (built) f_0027731c(r(), 0, 0, 0, sp());
        EXPECT_EQ(alloc.live, 0) << "the reader frees every node";
    }
    // Builds the reader in place over the member storage, so an earlier reader has to be destroyed
    // before a second call. The stream is held by the fixture because the reader stores only its
    // address. With keep_open false, option 1 is switched off right after construction.
    void build(const std::string& text, bool keep_open = true) {
        stream = std::make_unique<TextStream>(text);
        f_0027a768(r(), stream->addr(), alloc.addr(), 0, sp());
        built = true;
        if (!keep_open) f_0026c410(r(), 1, 0, 0, sp());
    }
    // Lists the section names in callback order and checks three rules on the way: a section
    // arrives with an empty value, the user word 0x77 is passed through unchanged, and the count
    // answered equals the number of calls. The last one holds only while g_stop_after is not
    // reached.
    std::vector<std::u16string> sections() {
        g_seen.clear();
        const s32 n = s32(lo32(f_00278778(r(), callback, 0x77, 0, sp())));
        std::vector<std::u16string> out;
        for (auto& s : g_seen) {
            EXPECT_EQ(s.value, u"");
            EXPECT_EQ(s.user, 0x77u);
            out.push_back(s.key);
        }
        EXPECT_EQ(n, s32(out.size()));
        return out;
    }
    // Answers the reader's count as a signed number, so that -1 for an unreadable stream stays
    // distinct from 0 for a section that is not there. The pairs themselves are left in g_seen.
    s32 pairs(const std::u16string& section) {
        g_seen.clear();
        return s32(lo32(f_00278018(r(), gaddr(section.c_str()), callback, 0x55, sp())));
    }
    std::vector<std::pair<std::u16string, std::u16string>> seen_pairs() {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (auto& s : g_seen) out.emplace_back(s.key, s.value);
        return out;
    }
    u32 r() { return gaddr(&reader); }

    ktest::CountingAllocator alloc;
    std::unique_ptr<TextStream> stream;
    // Becomes a usable object only through the constructor call in build().
    ConfigTextReader reader;
    bool built = false;
    u32 callback = 0;
};

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Construction alone neither detects the encoding nor builds the index: the encoding is the UTF-8
// default and locked is 0 until something is looked up.
TEST_F(ConfigReader, ConstructionInstallsTheStreamWithItsDefaults) {
    build("");
    EXPECT_EQ(reader.vtable, gaddr(vt_ConfigTextReader));
    EXPECT_EQ(reader.stream, stream->addr());
    EXPECT_EQ(reader.encoding, ENCODING_UTF8);
    EXPECT_EQ(reader.keep_open, 1);
    EXPECT_EQ(reader.writable, 1) << "the stream's access flags have bit 1";
    EXPECT_EQ(reader.locked, 0);
    EXPECT_EQ(reader.path[0], 0);
    EXPECT_EQ(reader.index.alloc[0], alloc.addr());
    EXPECT_EQ(reader.names.alloc[0], alloc.addr());
    EXPECT_EQ(lo32(f_0026c460(r(), 0, 0, 0, sp())), stream->addr());
}

// The order follows the lowered names; by plain unit order "Video" and "Zeta" would come before
// "audio". [VIDEO] repeats a known name and is dropped, so the first spelling stays. [] and []x]
// have an empty name, because the first closing bracket ends it, and [broken has no closing
// bracket. Text after a complete header is ignored.
TEST_F(ConfigReader, SectionsComeInLoweredOrderAsFirstWritten) {
    build(
        "top = 1\r\n[Video]\nWidth = 640\n[audio]\n[VIDEO]\nWidth = 1\n[]\n[broken\n[]x]\n[Zeta] trailing\n");
    EXPECT_EQ(sections(), (std::vector<std::u16string>{u"audio", u"Video", u"Zeta"}));
    EXPECT_EQ(reader.locked, 1) << "the index stays valid";
}

// Three lines of the first [Video] qualify. Blanks around key and value are trimmed, and the line
// is split at its first equals sign, so Mode keeps "a = b". The comment, the line without an
// equals sign and the one with an empty key are skipped, and the later [VIDEO] adds nothing.
TEST_F(ConfigReader, PairsOfASectionInFileOrderWithTheValueRules) {
    build(
        "key=outside\n[Video]\n  Width = 640 \t\n; Width = 2\n\nHeight=\t480\nno equals\n = empty key\n"
        "Mode=a = b\n[next]\nWidth=1\n[VIDEO]\nWidth=9\n");
    EXPECT_EQ(pairs(u"video"), 3);
    EXPECT_EQ(seen_pairs(), (Pairs{{u"Width", u"640"}, {u"Height", u"480"}, {u"Mode", u"a = b"}}));
    EXPECT_EQ(g_seen[0].user, 0x55u);
    EXPECT_EQ(pairs(u"missing"), 0);
    EXPECT_TRUE(g_seen.empty());
}

// The answer counts the pairs found, not the calls made: 3 here, although the callback ran once.
TEST_F(ConfigReader, ACallbackThatStopsStillGetsTheFullCount) {
    build("[s]\na=1\nb=2\nc=3\n");
    g_stop_after = 1;
    EXPECT_EQ(pairs(u"S"), 3);
    EXPECT_EQ(g_seen.size(), 1u);
}

// The pair lists of both enumerations start with room for 32 and double when full; every pair
// and every section comes through each growth, in order. The lists' sizes are read from the
// system allocator's requests (pair lists are the only multiples of a pair's size).
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::vector<u32> g_pair_lists;
// Stands in for the system allocator's allocate slot: it notes the request as a number of pairs
// and forwards it unchanged. Size 0 is excluded first, since it would pass the remainder test too.
u64 recording_allocate(u32 self, u32 size, u32 name, u32 flags, u32 sp) {
    if (size && size % sizeof(ConfigPair) == 0) g_pair_lists.push_back(size / u32(sizeof(ConfigPair)));
    return f_0029ac98(self, size, name, flags, sp);
}

// Seventy pairs need 32, 64 and then 128 places. The forty s-sections plus [many] make 41 names,
// which need 32 and then 64.
TEST_F(ConfigReader, PairListsGrowByDoublingAndKeepEveryPairInOrder) {
    const u32 system = lo32(f_0027e560(0, 0, 0, 0, sp()));
    const u32 saved = ref<u32>(system);
    u32 table[5];
    // The whole table is copied and one entry is replaced, so the other slots keep working while
    // the copy is installed.
    for (u32 i = 0; i < 5; i++) table[i] = vt_SystemAllocator[i];
    table[ALLOC_SLOT_ALLOCATE] = ktest::stub_of("test_config_pair_lists", recording_allocate);
    std::string text = "[many]\n";
    Pairs want;
    for (int i = 0; i < 70; i++) {
        text += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
        want.emplace_back(u"k" + u16(std::to_string(i)), u"v" + u16(std::to_string(i)));
    }
    std::vector<std::u16string> names;
    for (int i = 0; i < 40; i++) {
        // A letter for the tens and a digit for the units, so 37 gives "sd7".
        const std::string name = "s" + std::string(1, char('a' + i / 10)) + std::to_string(i % 10);
        text += "[" + name + "]\n";
        names.push_back(u16(name));
    }
    names.push_back(u"many");
    std::sort(names.begin(), names.end());
    build(text);
    // Installed after build(), so only the two enumerations are recorded. The table is a local
    // array, so the saved one must be back in place before the test ends.
    ref<u32>(system) = gaddr(table);
    g_pair_lists.clear();
    const s32 n = pairs(u"many");
    const std::vector<u32> pair_lists = g_pair_lists;
    const Pairs seen = seen_pairs();
    g_pair_lists.clear();
    const std::vector<std::u16string> listed = sections();
    ref<u32>(system) = saved;
    EXPECT_EQ(n, 70);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(pair_lists, (std::vector<u32>{32, 64, 128}));
    EXPECT_EQ(listed, names);
    EXPECT_EQ(g_pair_lists, (std::vector<u32>{32, 64}));
}

// Unless the three mark bytes are skipped, the first line does not start with a bracket, and both
// the section and its pair are lost.
TEST_F(ConfigReader, AByteOrderMarkDoesNotHideTheFirstSection) {
    build("\xEF\xBB\xBF[First]\na=1\n");
    EXPECT_EQ(sections(), std::vector<std::u16string>{u"First"});
    EXPECT_EQ(pairs(u"first"), 1);
}

TEST_F(ConfigReader, Utf16TextsInEitherByteOrderSplitIntoLines) {
    for (bool big : {false, true}) {
        const std::string mark = big ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
        // The text has an empty line between header and pair and no break after the last line, so
        // both cases are covered in each byte order.
        build(mark + ptest::utf16("[S]\r\n\r\nkey=v\r\n[T]\r\nx=y", big));
        EXPECT_EQ(reader.encoding, u32(ENCODING_UTF8)) << "detected when the stream is opened";
        EXPECT_EQ(pairs(u"s"), 1) << (big ? "big-endian" : "little-endian");
        EXPECT_EQ(reader.encoding, big ? ENCODING_UTF16BE : ENCODING_UTF16LE);
        EXPECT_EQ(seen_pairs(), (Pairs{{u"key", u"v"}}));
        EXPECT_EQ(sections(), (std::vector<std::u16string>{u"S", u"T"}));
        // The next pass constructs a reader over the same storage, and clearing the flag keeps
        // TearDown from destroying this one a second time.
        f_0027731c(r(), 0, 0, 0, sp());
        built = false;
    }
}

TEST_F(ConfigReader, TheUtf16LineReaderConsumesRunsOfBreaksAndLongLines) {
    const std::string long_line(300, 'q');
    build(ptest::utf16("a\r\n\r\nb\n" + long_line));
    // Set by hand because the line reader is called directly, the text has no mark, and the reader
    // still holds the UTF-8 default from construction.
    reader.encoding = ENCODING_UTF16LE;
    InlineWString line;
    f_0027541c(gaddr(&line), 0, 0, 0, sp());
    std::vector<std::u16string> lines;
    while (lo32(f_00276958(r(), gaddr(&line), 0, 0, sp())))
        lines.push_back(ptest::wide(line.begin, line.end));
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"a", u"b", std::u16string(300, u'q')}));
    // The line belongs to the test and not to the reader, so the reader's destructor would not
    // release what 300 units made it allocate.
    sysstr::release(sysstr::inline_wide(gaddr(&line)), sp());
}

// The four break bytes after "abc" sit at offsets 3 to 6, so finding their end means reading the d
// at offset 7. If that byte were not given back, the next line would be "ef".
TEST_F(ConfigReader, TheByteLineReaderGivesBackTheByteAfterTheBreaks) {
    build("abc\r\n\n\rdef\rg");
    InlineByteString256 line;
    line.alloc = {alloc.addr(), 0};
    // An empty string points begin and end at its own storage; cap marks the end of the 256 inline
    // bytes.
    line.inline_ptr = line.begin = line.end = gaddr(line.storage);
    line.cap = line.begin + 256;
    std::vector<std::string> lines;
    while (lo32(f_00276fe4(r(), gaddr(&line), 0, 0, sp())))
        lines.emplace_back(ptr<char>(line.begin), line.end - line.begin);
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", "def", "g"}));
    stream->position = 0;
    EXPECT_EQ(lo32(f_00276fe4(r(), gaddr(&line), 0, 0, sp())), 1u);
    EXPECT_EQ(stream->position, 7u) << "the position is at the d";
}

// The mark lies at offset 2, behind two other bytes, so a detection that started at offset 0 would
// not find it.
TEST_F(ConfigReader, DetectionLooksFromTheCurrentPositionAndComesBackToIt) {
    build("xx\xFF\xFE" + ptest::utf16("abcdefgh"));
    stream->position = 2;
    EXPECT_EQ(lo32(f_0026c4cc(r(), 0, 0, 0, sp())), ENCODING_UTF16LE);
    EXPECT_EQ(stream->position, 2u);
}

// Rows without a mark are judged by their zero bytes. The offsets 3 + 6 * i are all odd, where
// little-endian ASCII has its zero high bytes, and the last one, 123, is still inside the 128
// bytes. Twenty-one such zeros give UTF-16 and twenty do not, which pins the threshold from both
// sides.
TEST_F(ConfigReader, EncodingDetection) {
    const std::string ascii64(64, 'a');
    std::string zeros21(128, 'a'), zeros20(128, 'a');
    for (int i = 0; i < 21; i++) zeros21[3 + 6 * i] = '\0';
    for (int i = 0; i < 20; i++) zeros20[3 + 6 * i] = '\0';
    const struct {
        std::string bytes;
        u32 encoding;
    } table[] = {
        {"ab", ENCODING_UTF8},
        {"", ENCODING_UTF8},
        {ptest::utf16(ascii64), ENCODING_UTF16LE},
        {ptest::utf16(ascii64, true), ENCODING_UTF16BE},
        {"\xFE\xFF" + ascii64, ENCODING_UTF16BE},
        {"\xFF\xFE" + ascii64, ENCODING_UTF16LE},
        {"\xEF\xBB\xBF"
         "abc",
         ENCODING_UTF8},
        {"\xEF\xBB", ENCODING_UTF8},
        {zeros21, ENCODING_UTF16LE},
        {zeros20, ENCODING_UTF8},
        {std::string(32, '\0'), 1203},
        {"a" + std::string(31, '\0'), 1202},
    };
    for (const auto& row : table) {
        build(row.bytes);
        EXPECT_EQ(lo32(f_0026c4cc(r(), 0, 0, 0, sp())), row.encoding) << row.bytes.size() << " bytes";
        EXPECT_EQ(stream->position, 0u) << "the position is kept";
        f_0027731c(r(), 0, 0, 0, sp());
        built = false;
    }
}

// Each call has to build the index anew and drop it again, so locked and the index size are back
// at 0 even though both lookups succeed.
TEST_F(ConfigReader, WithoutKeepOpenEveryEnumerationResetsTheIndex) {
    build("[a]\nk=v\n", false);
    EXPECT_EQ(pairs(u"a"), 1);
    EXPECT_EQ(reader.locked, 0);
    EXPECT_EQ(sections(), std::vector<std::u16string>{u"a"});
    EXPECT_EQ(reader.locked, 0);
    EXPECT_EQ(reader.index.size, 0u);
    EXPECT_EQ(stream->closes, 0) << "a stream from outside is not the reader's file to close";
}

TEST_F(ConfigReader, AStreamWithoutReadAccessCannotBeIndexed) {
    build("[a]\n");
    // Access 2 lacks the read bit. Opening for reading then fails, and both enumerations answer -1
    // instead of an empty result.
    stream->access = 2;
    EXPECT_EQ(lo32(f_002733e8(r(), 1, 0, 0, sp())), 0u);
    EXPECT_EQ(s32(lo32(f_00278778(r(), callback, 0, 0, sp()))), -1);
    EXPECT_EQ(pairs(u"a"), -1);
    stream->access = 3;
    EXPECT_EQ(lo32(f_002733e8(r(), 1, 0, 0, sp())), 1u) << "read-write serves reading";
    // The flag describes how the reader opened the stream, not what the stream could do: after
    // opening for reading it is 0 even with access 3.
    EXPECT_EQ(reader.writable, 0);
}

TEST_F(ConfigReader, OptionsAndInstallingAnotherStream) {
    build("[a]\n");
    f_0026c410(r(), 2, 1500, 0, sp());
    EXPECT_EQ(reader.retry_ms, 1500u);
    EXPECT_EQ(lo32(f_0026c400(r(), 1, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0026c400(r(), 2, 0, 0, sp())), 0u);
    // Listing the sections with keep-open on leaves a valid index behind, which is what makes the
    // next installation fail.
    EXPECT_EQ(sections().size(), 1u);
    TextStream other("[b]\n");
    EXPECT_EQ(lo32(f_0026c468(r(), other.addr(), 0, 0, sp())), 0u) << "the valid index locks the stream";
    f_0026c410(r(), 1, 0, 0, sp());  // keep-open off: reset
    EXPECT_EQ(reader.locked, 0);
    EXPECT_EQ(lo32(f_0026c468(r(), other.addr(), 0, 0, sp())), 1u);
    EXPECT_EQ(stream->closes, 1) << "the stream it replaces is closed";
    EXPECT_EQ(sections(), std::vector<std::u16string>{u"b"});
}

}  // namespace
