// The scaler's input stream (memory and callback streams, the read-ahead window, sub-streams, end
// checks) and format detection.
#include <csetjmp>

#include "font_test_util.h"
#include "threads.h"

namespace {

using namespace ftest;

// Counts the callback's reads: (position, count) of each.
std::vector<std::pair<u32, u32>> g_reads;
// Stands between the stream and the real callback, so a test can check how much was asked for and
// where, not just the bytes that arrived.
u64 counting_read(u32 context, u32 dest, u32 position, u32 count, u32 sp) {
    g_reads.push_back({position, count});
    return read_bytes_cb(context, dest, position, count, sp);
}

// Each test gets a handler of 32 slots and 2000 known bytes. The handler's address doubles as the
// ownership mark: 0 means a raise has already released it, and TearDown leaves it alone.
struct Streams : testing::Test {
    u32 memory = 0;
    Bytes data;
    void SetUp() override {
        ensure_environment();
        s32 e = 0;
        memory = lo32(f_003f11a0(gaddr(&e), 32, 0, 0, sp()));
        // The k / 256 term breaks the pattern's period of 256: byte 0 is 0 and byte 256 is 1, so a
        // read that is off by 256 shows up.
        for (u32 k = 0; k < 2000; k++) data.push_back(u8(k * 7 + k / 256));
        g_reads.clear();
    }
    void TearDown() override {
        if (memory) f_003f1468(memory, 0, 0, 0, sp());
    }
    u32 callback_stream() {
        static u32 stub = 0, generation = ~0u;
        // The stub belongs to one load of the environment, so it is made again when the generation
        // changes; otherwise it is shared between tests.
        if (generation != ktest::load_generation()) {
            generation = ktest::load_generation();
            stub = make_stub("font_test_counting_read", &counting_read);
        }
        // The size is fixed when the stream is opened. The stack argument's temporary lives until
        // the end of the full expression, which covers the call.
        return lo32(f_003eb338(memory, gaddr(&data), stub, u32(data.size()), StackArgs(sp(), {0}).sp));
    }
    u32 memory_stream() { return lo32(f_003eb47c(memory, gaddr(data.data()), u32(data.size()), 0, sp())); }
    // Runs body as a public operation on the stream's handler would; the raised code or 0.
    template <class F>
    s32 guarded(F body) {
        s32 error = 0;
        scaler::set_active(memory);
        // setjmp has to be called in this very frame, because a raise inside body jumps back here
        // and the frame must still exist. caught releases the handler, hence memory = 0 before
        // returning.
        if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
            scaler::caught(memory, gaddr(&error), code, sp());
            memory = 0;
            return error;
        }
        body();
        // Disarmed before the frame goes away, so that a later raise cannot jump into it.
        scaler::disarm(memory);
        return 0;
    }
    u16 be16_at(u32 at) const { return u16(data[at] << 8 | data[at + 1]); }
};

// Positions in the sub-stream count from its own start, while the callback sees those of the
// parent: 0 becomes 100. Of the 1000 bytes 512 are loaded at opening, which leaves a hint of 1000
// - 512 = 488.
TEST_F(Streams, SubStreamOfACallbackStreamPreloadsItsWindow) {
    const u32 top = callback_stream();
    const u32 sub = scaler::open_sub(memory, top, 100, 1000, sp());
    const ScalerStream& s = ref<ScalerStream>(sub);
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0], (std::pair<u32, u32>{100, 512}));
    EXPECT_EQ(s.readAheadHint, 488);
    EXPECT_EQ(scaler::tell(sub, sp()), 0u);
    EXPECT_EQ(lo32(f_003eb234(sub, 0, 0, 0, sp())), 1000u);
    // A u16 straddling the window's end refills at its position, with the hint.
    scaler::seek(sub, 511, sp());
    EXPECT_EQ(scaler::read_u16(sub, sp()), be16_at(611));
    ASSERT_EQ(g_reads.size(), 2u);
    EXPECT_EQ(g_reads[1], (std::pair<u32, u32>{611, 488}));
    // Seeking back before the window drops it; the next read refills at the new place.
    scaler::seek(sub, 2, sp());
    EXPECT_EQ(s.windowLength, 0u);
    EXPECT_EQ(scaler::read_u32(sub, sp()), u32(be16_at(102)) << 16 | be16_at(104));
    EXPECT_EQ(g_reads.back().first, 102u);
    scaler::close_stream(sub, sp());
    scaler::close_stream(top, sp());
    EXPECT_EQ(ref<ScalerMemory>(memory).liveBlocks, 0);
}

// The stream has 2000 bytes and the cases step just over that: 1995 + 6 and 1900 + 101 are both
// 2001. The endless loop over variable-length numbers can be left only by the raise.
TEST_F(Streams, ReadsOfEveryKindStopAtTheEnd) {
    struct Case {
        const char* what;
        void (*read)(u32 s);
    } cases[] = {
        {"block read one byte past",
         [](u32 s) {
             u8 b[8];
             scaler::seek(s, 1995, sp());
             scaler::read_bytes(s, gaddr(b), 6, sp());
         }},
        {"u16 at the last byte",
         [](u32 s) {
             scaler::seek(s, 1999, sp());
             scaler::read_u16(s, sp());
         }},
        {"u32 after a seek past the end",
         [](u32 s) {
             scaler::seek(s, 5000, sp());
             scaler::read_u32(s, sp());
         }},
        {"variable-length number running off",
         [](u32 s) {
             scaler::seek(s, 1990, sp());
             while (true) f_003eb598(s, 0, 0, 0, sp());
         }},
        {"refill past the end (callback streams only: memory streams have no window)",
         [](u32 s) {
             scaler::seek(s, 2400, sp());
             f_003eb6fc(s, 0, 0, 0, sp());
         }},
        {"sub-stream beyond its parent",
         [](u32 s) { scaler::open_sub(ref<ScalerStream>(s).memory, s, 1900, 101, sp()); }},
    };
    for (const Case& c : cases) {
        for (const bool callback : {false, true}) {
            if (!callback && std::string(c.what).find("callback streams only") != std::string::npos) continue;
            SCOPED_TRACE(std::string(c.what) + (callback ? " (callback)" : " (memory)"));
            s32 e = 0;
            // The previous round's raise released the handler along with its stream, so each
            // further round needs a new one before it opens a stream.
            if (!memory) memory = lo32(f_003f11a0(gaddr(&e), 32, 0, 0, sp()));
            // The filling stays in place for the rounds that follow, so later memory streams read
            // 0xFF bytes too.
            if (callback) std::fill(data.begin(), data.end(), 0xFF);  // every byte says "more follows"
            const u32 s = callback ? callback_stream() : memory_stream();
            EXPECT_EQ(guarded([&] { c.read(s); }), SCALER_READ_PAST_END);
            // Even a failing read must not have asked the callback for bytes beyond the data. The
            // sum is made in 64 bits so that it cannot wrap.
            for (const auto& r : g_reads) EXPECT_LE(u64(r.first) + r.second, data.size());
            g_reads.clear();
        }
    }
}

TEST_F(Streams, BlockReadsAndTheWholeStream) {
    const u32 s = memory_stream();
    u8 out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A count of 0 or below is no read at all: the position stays at 0 and the buffer keeps its
    // first byte.
    scaler::read_bytes(s, gaddr(out), 0, sp());
    scaler::read_bytes(s, gaddr(out), -4, sp());
    EXPECT_EQ(scaler::tell(s, sp()), 0u);
    EXPECT_EQ(out[0], 1);
    // A memory stream answers with the caller's own buffer, not a copy; a callback stream, below,
    // has to gather the bytes first.
    EXPECT_EQ(lo32(f_003eb480(s, 0, 0, 0, sp())), gaddr(data.data()));
    scaler::close_stream(s, sp());
    const u32 c = callback_stream();
    scaler::read_u16(c, sp());  // loads a window
    const u32 whole = lo32(f_003eb480(c, 0, 0, 0, sp()));
    EXPECT_EQ(std::memcmp(ptr<void>(whole), data.data(), data.size()), 0);
    EXPECT_EQ(scaler::read_u16(c, sp()), be16_at(2)) << "reads go on from the whole copy";
    scaler::close_stream(c, sp());
    EXPECT_EQ(ref<ScalerMemory>(memory).liveBlocks, 0);
    // Variable-length numbers: low groups first, bytes past the fifth add nothing.
    data = {0x85, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    const u32 v = memory_stream();
    // 0x85 gives the low seven bits, 5, and says that more follows; 0x01 adds 1 << 7, so the
    // result is 133.
    EXPECT_EQ(lo32(f_003eb598(v, 0, 0, 0, sp())), (0x85u & 0x7F) | 1u << 7);
    // Five groups of seven bits already cover 32 bits, and the sixth byte, 0x7F, is consumed
    // without changing the value.
    EXPECT_EQ(lo32(f_003eb598(v, 0, 0, 0, sp())), 0xFFFFFFFFu);
    scaler::close_stream(v, sp());
}

TEST_F(Streams, ACallbackFailureIsReadFailed) {
    data.resize(100);
    // The stream is told 400 bytes while the data holds 100. Reading 150 to 349 passes the
    // stream's own end check, so the failure has to come from the callback and carries a different
    // code.
    const u32 s = lo32(f_003eb338(memory, gaddr(&data), read_callback(), 400, StackArgs(sp(), {0}).sp));
    EXPECT_EQ(guarded([&] {
                  u8 b[200];
                  scaler::seek(s, 150, sp());
                  scaler::read_bytes(s, gaddr(b), 200, sp());
              }),
              SCALER_READ_FAILED);
}

// ---- format detection ----

s32 detect(const Bytes& b, s32* error) {
    // Wraps the bytes in a handler and a memory stream of their own and asks for the format. On
    // success the stream must be back at position 0 and both are given back here; after an error
    // the operation has already released them.
    s32 e = 0;
    const u32 m = lo32(f_003f11a0(gaddr(&e), 16, 0, 0, sp()));
    const u32 s = lo32(f_003eb47c(m, gaddr(b.data()), u32(b.size()), 0, sp()));
    const s32 format = s32(f_003def60(s, gaddr(error), 0, 0, sp()));
    if (*error == 0) {
        EXPECT_EQ(ref<ScalerStream>(s).position, 0);
        scaler::close_stream(s, sp());
        f_003f1468(m, 0, 0, 0, sp());
    }
    return format;
}

// Builds a 12-byte header and one 16-byte record per tag, with only the tag filled in, so
// detection must work from the table names alone. Padding to 200 bytes leaves room for the 150
// bytes the detection reads.
Bytes sfnt_with(const char* version, std::initializer_list<const char*> tags) {
    Bytes b = {
        u8(version[0]), u8(version[1]), u8(version[2]), u8(version[3]), 0, u8(tags.size()), 0, 0, 0, 0, 0, 0};
    for (const char* t : tags) {
        b.insert(b.end(), t, t + 4);
        b.insert(b.end(), 12, 0);
    }
    b.resize(200, 0);
    return b;
}
Bytes text(const std::string& s, size_t n = 200) {
    Bytes b(s.begin(), s.end());
    // The maximum keeps a string longer than n from being cut.
    b.resize(std::max(n, b.size()), ' ');
    return b;
}

TEST(FormatDetection, AnswersByHeaderAndTables) {
    ensure_environment();
    // A 4-byte header, a name index of one 5-byte name (offsets 1 and 6), then the next index.
    Bytes cff = {1, 0, 4, 1, 0, 1, 1, 1, 6, 'N', 'a', 'm', 'e', '!', 0, 1};
    cff.resize(200, 0);
    Bytes not_cff = cff;
    // The first index ends at 4 + 2 + 1 + 2 + 5 = 14, where the next index has its 16-bit count.
    // The count turns from 1 into 0x0301, which no longer agrees with the single name.
    not_cff[14] = 3;
    struct Case {
        const char* what;
        Bytes bytes;
        s32 format;
    } cases[] = {
        {"OpenType with CFF", sfnt_with("OTTO", {"head", "CFF "}), 7},
        {"TrueType", sfnt_with(std::string("\0\1\0\0", 4).c_str(), {"head", "glyf"}), 2},
        {"sfnt with neither", sfnt_with(std::string("\0\1\0\0", 4).c_str(), {"head", "name"}), -1},
        {"true", text("true"), 2},
        {"collection", text("ttcf"), 2},
        {"PFR", text("PFR0"), 3},
        {"bare CFF", cff, 22},
        {"CFF-like with a bad index", not_cff, -1},
        {"Type 1", text("%!PS-AdobeFont-1.0"), 1},
        {"segmented Type 1", text(std::string("\x80\x01\x10\x00\x00\x00%!PS", 10)), 1},
        {"first % not followed by !", text("%x %!"), -1},
        {"anything else", text("hello"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at -1 shows that a successful detection writes 0 to the error.
        s32 e = -1;
        EXPECT_EQ(detect(c.bytes, &e), c.format);
        EXPECT_EQ(e, 0);
    }
    s32 e = 0;
    // The text begins like a Type 1 font but has only 12 bytes. The code comes back both as the
    // result and through the pointer.
    EXPECT_EQ(detect(text("%!PS-Adobe", 12), &e), SCALER_READ_PAST_END) << "150 bytes cannot be read";
    EXPECT_EQ(e, SCALER_READ_PAST_END);
}

}  // namespace
