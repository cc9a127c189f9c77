// BufferedStream against a plain in-memory stream (fixed cases and seeded random operation
// sequences), and the stream reader adapter.
#include <algorithm>
#include <random>

#include "log_test_util.h"

using namespace logtest;

namespace {

// A Stream over host bytes: read, tell and seek (clamped to the data), with call counters.
class MemStream {
public:
    explicit MemStream(std::vector<u8> data, bool knows_position = true)
        : data_(std::move(data)), knows_position_(knows_position) {
        // One table serves all MemStream objects. Its functions are static and find their stream
        // through the self pointer stored behind the table word.
        static u32 vt[6];
        u32 idx = (vt[3] - g_stub_region) / 4;
        // The stubs are made again when the table is still empty or its read entry no longer leads
        // to read(). The range test comes before the lookup, so an entry from elsewhere cannot
        // index past g_stub_fns.
        if (vt[3] == 0 || idx >= 4096 || g_stub_fns[idx] != &read) {
            vt[0] = vt[1] = make_stub("mem_stream_dtor", &nothing);
            vt[2] = make_stub("mem_stream_slot2", &slot2);
            vt[3] = make_stub("mem_stream_read", &read);
            vt[4] = make_stub("mem_stream_tell", &tell);
            vt[5] = make_stub("mem_stream_seek", &seek);
        }
        // Guest code sees the table word first, as in any object with virtual functions. The
        // stored this pointer means a MemStream must stay where it was built while its address is
        // in use.
        object_ = {gaddr(vt), this};
    }
    u32 addr() const { return gaddr(&object_); }
    u32 reads = 0, tells = 0, seeks = 0;
    std::vector<u32> read_sizes;
    s32 pos = 0;
    s32 fail_reads_with = 0;  // when non-zero, reads answer this

private:
    struct Object {
        u32 vtable;
        MemStream* self;
    } object_;
    std::vector<u8> data_;
    bool knows_position_;

    static MemStream& of(u32 obj) { return *ref<Object>(obj).self; }
    static uint64_t nothing(u32 r0, u32, u32, u32, u32) { return r0; }
    // Packs both arguments into one number, so a forwarder that drops or swaps them is noticed: 3
    // and 4 give 3004.
    static uint64_t slot2(u32, u32 a, u32 b, u32, u32) { return a * 1000 + b; }
    static uint64_t read(u32 r0, u32 dst, u32 count, u32, u32) {
        MemStream& m = of(r0);
        m.reads++;
        m.read_sizes.push_back(count);
        // The call is already counted at this point, but the position does not move and nothing is
        // copied.
        if (m.fail_reads_with) return u32(m.fail_reads_with);
        // seek() keeps pos within the data, so the subtraction cannot wrap, and at the end it
        // gives 0.
        u32 n = std::min<u32>(count, u32(m.data_.size()) - u32(m.pos));
        if (n) std::memcpy(ptr<void>(dst), m.data_.data() + m.pos, n);
        m.pos += s32(n);
        return n;
    }
    static uint64_t tell(u32 r0, u32, u32, u32, u32) {
        MemStream& m = of(r0);
        m.tells++;
        return m.knows_position_ ? u32(m.pos) : u32(-1);
    }
    static uint64_t seek(u32 r0, u32 offset, u32 whence, u32, u32) {
        MemStream& m = of(r0);
        m.seeks++;
        s64 base = whence == 0 ? 0 : whence == 1 ? m.pos : s64(m.data_.size());
        // The sum is formed in 64 bits so that a large offset is clamped and does not overflow.
        s64 p = base + s32(offset);
        m.pos = s32(std::clamp<s64>(p, 0, s64(m.data_.size())));
        return 0;
    }
};

std::vector<u8> pattern(u32 n) {
    std::vector<u8> v(n);
    // Since 7 is odd, 256 consecutive bytes all differ, so a read from a slightly wrong offset
    // cannot match by chance.
    for (u32 i = 0; i < n; i++) v[i] = u8(i * 7 + 3);
    return v;
}

// A BufferedStream over `under` with a host buffer (the shared pointer has no control block).
struct Buffered {
    BufferedStream b{};
    std::vector<u8> storage;
    // Sets the fields by hand instead of calling the guest constructor. With size 0 all three
    // buffer pointers stay null.
    Buffered(MemStream& under, u32 size) : storage(size) {
        b.vtable = gaddr(vt_BufferedStream);
        b.stream = under.addr();
        if (size) {
            b.buf_begin = gaddr(storage.data());
            b.buf_end = b.buf_cap_end = b.buf_begin + size;
        }
    }
    u32 addr() { return gaddr(&b); }
    u32 read(void* dst, u32 n) { return lo32(f_00347d68(addr(), gaddr(dst), n, 0, SP())); }
    s32 tell() { return s32(lo32(f_00347bf8(addr(), 0, 0, 0, SP()))); }
    void seek(s32 off, u32 whence) { f_00347c28(addr(), u32(off), whence, 0, SP()); }
};

class BufferedStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
};

TEST_F(BufferedStreams, SmallReadsComeFromOneUnderlyingRead) {
    MemStream file(pattern(25));
    Buffered s(file, 4096);
    u8 out[10];
    EXPECT_EQ(s.read(out, 10), 10u);
    EXPECT_EQ(s.read(out, 10), 10u);
    // Five bytes are left in the buffer. They are delivered first, then the stream is asked for
    // more and has none, so the answer is 5 and not 10.
    EXPECT_EQ(s.read(out, 10), 5u);
    // The third read began at offset 20, so out[4] is byte 24, the last one.
    EXPECT_EQ(out[4], pattern(25)[24]);
    EXPECT_EQ(file.read_sizes, std::vector<u32>({4096, 4096}));  // the second read answered 0
    EXPECT_EQ(s.read(out, 10), 0u);
    // The end is not remembered: a further read asks the stream again, while a read of zero bytes
    // does not reach it.
    EXPECT_EQ(file.reads, 3u);
    EXPECT_EQ(s.read(out, 0), 0u);
    EXPECT_EQ(file.reads, 3u);
}

TEST_F(BufferedStreams, SeeksInsideAndOutsideTheBuffer) {
    MemStream file(pattern(1000));
    Buffered s(file, 4096);
    u8 out[100];
    s.read(out, 100);
    u32 seeks = file.seeks;
    // The first read buffered all 1000 bytes and left the index at 100, so moving back 50 only
    // changes the index.
    s.seek(-50, 1);
    EXPECT_EQ(s.tell(), 50);
    EXPECT_EQ(file.seeks, seeks);  // inside the buffer
    // This moves the index to 51, which makes the next seek of -51 land exactly on index 0.
    s.read(out, 1);
    EXPECT_EQ(out[0], pattern(1000)[50]);
    s.seek(-51, 1);  // new index 0: passed down as an absolute seek to the buffer position
    EXPECT_EQ(file.seeks, seeks + 1);
    EXPECT_EQ(file.pos, 0);
    EXPECT_EQ(s.tell(), 0);
    s.seek(0, 2);
    EXPECT_EQ(s.tell(), 1000);
    EXPECT_EQ(s.read(out, 10), 0u);
}

TEST_F(BufferedStreams, ZeroSizeBufferAndFailingReads) {
    MemStream file(pattern(50));
    Buffered empty(file, 0);
    u8 out[8];
    // With no buffer to fill, the stream is asked for 0 bytes, and the read ends empty although
    // the file has 50.
    EXPECT_EQ(empty.read(out, 8), 0u);
    EXPECT_EQ(file.read_sizes, std::vector<u32>({0}));

    MemStream broken(pattern(50));
    broken.fail_reads_with = -5;  // a negative count ends the read and is never copied
    Buffered s(broken, 16);
    EXPECT_EQ(s.read(out, 8), 0u);
    // The negative answer must not leak into the index or the fill count, or later reads would use
    // it as a size.
    EXPECT_EQ(s.b.read_index, 0);
    EXPECT_EQ(s.b.fill, 0);
}

TEST_F(BufferedStreams, UnknownPositionPassesRelativeSeeksDown) {
    MemStream file(pattern(100), false);
    Buffered s(file, 16);
    u8 out[4];
    s.read(out, 4);
    EXPECT_EQ(s.b.buf_position, -1);
    s.seek(40, 1);  // outside the buffer, position unknown: passed on unchanged
    // Filling the buffer took the stream to 16 although only 4 bytes were consumed. The offset is
    // added there, giving 56, where a known position would have led to 4 + 40 = 44.
    EXPECT_EQ(file.pos, 16 + 40);
    EXPECT_EQ(s.b.fill, 0);
}

TEST_F(BufferedStreams, CreateTakesAReferenceAndZeroFillsTheBuffer) {
    MemStream file(pattern(8));
    u32 control[4] = {0, 1, 1, 0x10};  // vtable, use, weak, size and flag bytes
    // The guest's shared pointer is two words: the object, then its control block.
    u32 shared[2] = {file.addr(), gaddr(control)};
    BufferedStream b;
    // The filler makes any field the constructor fails to set show up in the checks below.
    std::memset(&b, 0xEE, sizeof b);
    f_00347e48(gaddr(&b), gaddr(shared), 64, 0, SP());
    EXPECT_EQ(b.vtable, gaddr(vt_BufferedStream));
    EXPECT_EQ(b.stream, file.addr());
    EXPECT_EQ(b.control, gaddr(control));
    // Copying the shared pointer raises both the use and the weak count.
    EXPECT_EQ(control[1], 2u);
    EXPECT_EQ(control[2], 2u);
    ASSERT_NE(b.buf_begin, 0u);
    EXPECT_EQ(b.buf_end - b.buf_begin, 64u);
    EXPECT_EQ(b.buf_cap_end, b.buf_end);
    for (u32 i = 0; i < 64; i++) EXPECT_EQ(ref<u8>(b.buf_begin + i), 0) << i;
    EXPECT_EQ(b.read_index, 0);
    EXPECT_EQ(b.fill, 0);
    EXPECT_EQ(b.buf_position, 0);
    u8 out[3];
    EXPECT_EQ(lo32(vcall(gaddr(&b), 3, gaddr(out), 3, 0, SP())), 3u);
    EXPECT_EQ(out[2], pattern(8)[2]);
    // The buffer is freed by hand, because b is constructed over again below and its pointer would
    // be lost.
    f_0027e660(b.buf_begin, 0, 0, 0, SP());

    // Size 0 must overwrite all three old buffer pointers with null.
    f_00347e48(gaddr(&b), gaddr(shared), 0, 0, SP());
    EXPECT_EQ(b.buf_begin, 0u);
    EXPECT_EQ(b.buf_end, 0u);
    EXPECT_EQ(b.buf_cap_end, 0u);
}

TEST_F(BufferedStreams, SlotTwoPassesThrough) {
    MemStream file(pattern(1));
    Buffered s(file, 8);
    EXPECT_EQ(lo32(f_00347bdc(s.addr(), 3, 4, 0, SP())), 3004u);
}

// Random reads, relative, absolute and end seeks, and tells, checked against the plain stream.
TEST_F(BufferedStreams, RandomOperationsMatchThePlainStream) {
    const std::vector<u8> data = pattern(3000);
    for (u32 seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        // Buffers of 1 to 300 bytes make the same kinds of operation hit, cross and miss the
        // buffer. The seed repeats a failing sequence exactly.
        u32 buffer = std::uniform_int_distribution<u32>(1, 300)(rng);
        MemStream under(data), plain(data);
        Buffered s(under, buffer);
        for (u32 step = 0; step < 300; step++) {
            // Operations 0 to 4 read, 5 to 7 seek with whence 0 to 2, and 8 and 9 do nothing but
            // the position check below.
            u32 op = rng() % 10;
            if (op < 5) {
                // Operation 0 asks for up to 699 bytes, more than any buffer holds; the others
                // stay below 40.
                u32 n = rng() % (op == 0 ? 700 : 40);
                // The extra byte keeps data() pointing at real storage when n is 0.
                std::vector<u8> a(n + 1), b(n + 1);
                u32 got = s.read(a.data(), n);
                u32 want = lo32(vcall(plain.addr(), 3, gaddr(b.data()), n, 0, SP()));
                ASSERT_EQ(got, want) << "seed " << seed << " step " << step;
                ASSERT_EQ(0, std::memcmp(a.data(), b.data(), got)) << "seed " << seed << " step " << step;
            } else if (op < 8) {
                u32 whence = op - 5;
                // Absolute offsets go up to 3199 in 3000 bytes of data, and relative ones may pass
                // either end, so clamping is covered too.
                s32 off = whence == 1   ? s32(rng() % 500) - 250
                          : whence == 0 ? s32(rng() % 3200)
                                        : -s32(rng() % 400);
                s.seek(off, whence);
                vcall(plain.addr(), 5, u32(off), whence, 0, SP());
            }
            // Compared with the plain stream, because the one under the buffer usually runs ahead
            // of what has been consumed.
            ASSERT_EQ(s.tell(), plain.pos) << "seed " << seed << " step " << step;
        }
    }
}

// ---- stream reader adapter ----

class StreamReaders : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
};

TEST_F(StreamReaders, ForwardsTheStreamOperations) {
    MemStream file(pattern(10));
    StreamReader r{gaddr(vt_StreamReader), file.addr()};
    u8 out[4];
    EXPECT_EQ(lo32(vcall(gaddr(&r), 3, gaddr(out), 4, 0, SP())), 4u);
    EXPECT_EQ(out[3], pattern(10)[3]);
    EXPECT_EQ(lo32(vcall(gaddr(&r), 4, 0, 0, 0, SP())), 4u);
    vcall(gaddr(&r), 5, 1, 0, 0, SP());
    EXPECT_EQ(file.pos, 1);
    EXPECT_EQ(lo32(vcall(gaddr(&r), 2, 5, 6, 0, SP())), 5006u);
}

TEST_F(StreamReaders, ReadOneByteAnswersOneOnlyForExactlyOneByte) {
    MemStream file(pattern(2));
    StreamReader r{gaddr(vt_StreamReader), file.addr()};
    u8 b = 0;
    EXPECT_EQ(lo32(f_003248e4(gaddr(&r), gaddr(&b), 0, 0, SP())), 1u);
    EXPECT_EQ(b, pattern(2)[0]);
    // This works because a stream and a reader both have their read function in slot 3.
    EXPECT_EQ(lo32(f_003248e4(file.addr(), gaddr(&b), 0, 0, SP())), 1u);  // a stream directly
    EXPECT_EQ(lo32(f_003248e4(gaddr(&r), gaddr(&b), 0, 0, SP())), 0u);    // end of the data
    file.fail_reads_with = -1;
    EXPECT_EQ(lo32(f_003248e4(gaddr(&r), gaddr(&b), 0, 0, SP())), 0u);
    // An answer of 7 is not a success either: the count must equal 1, not merely differ from 0.
    file.fail_reads_with = 7;
    EXPECT_EQ(lo32(f_003248e4(gaddr(&r), gaddr(&b), 0, 0, SP())), 0u);
}

TEST_F(StreamReaders, ReleaseMemberClearsTheFifthWord) {
    // Static, so that the stub lambda can write to it without a capture.
    static u32 released = 0;
    released = 0;
    StubObject held("held", {{1, [](u32 r0, u32, u32, u32, u32) -> uint64_t {
                                  released = r0;
                                  return 0;
                              }}});
    u32 obj[6] = {0, 0, 0, 0, held.addr(), 0};
    f_00324918(gaddr(obj), 0, 0, 0, SP());
    EXPECT_EQ(released, held.addr());
    EXPECT_EQ(obj[4], 0u);
    released = 0;
    // The member is now null, so a second release must call nothing.
    f_00324918(gaddr(obj), 0, 0, 0, SP());
    EXPECT_EQ(released, 0u);
}

}  // namespace
