// The wrapping and in-memory IoStreams: the buffered stream's read buffer, write buffer and
// positions over a recording inner stream; the fixed memory, sub-range and null streams at their
// edges; negative seeks; the line and endian readers; the shared-vector stream and its ring; the
// byte vector's insertion.
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "../files_test_util.h"
#include "game/system/containers/byte_vector.h"
#include "game/system/streams/io_stream.h"
#include "game/system/streams/memory_stream.h"
#include "game/system/streams/stream_types.h"

using namespace ftest;
using io_slot::READ;
using io_slot::SEEK;
using io_slot::TELL;
using io_slot::WRITE;

namespace {

// Test bytes that tell their own offset: 3, 10, 17 and so on, modulo 256. As 7 is odd, the pattern
// repeats only after 256 bytes, so data copied from a place that is off by less than that does not
// compare equal.
std::vector<u8> counting_bytes(u32 n) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; i++) v[i] = u8(i * 7 + 3);
    return v;
}

// A fixed memory stream behind a recording proxy whose writes or seeks can be made to fail.
struct Inner {
    std::vector<u8> data;
    FixedMemoryIoStream fixed{};
    ktest::FakeObject proxy{"inner"};
    bool fail_writes = false;
    bool fail_seeks = false;

    // All of the capacity is filled with the pattern, but only the first size bytes count as
    // content: with a size of 0 the stream starts empty over memory that already holds other
    // values.
    Inner(u32 capacity, u32 size) : data(counting_bytes(capacity)) {
        fixed = {gaddr(vt_FixedMemoryIoStream), gaddr(data.data()), 1000, size, capacity, 0};
        // The hook keeps this object's address, and the fixed stream keeps that of the data, so an
        // Inner must stay where it was built. A call that is made to fail is answered with 0
        // before it reaches the fixed stream, whose size and position therefore stay as they were.
        proxy.hook = [this](u32 slot, u32 a, u32 b, u32 c, u32 sp) -> u64 {
            if (slot == WRITE && fail_writes) return 0;
            if (slot == SEEK && fail_seeks) return 0;
            return vcall(gaddr(&fixed), slot, a, b, c, sp);
        };
    }
    u32 addr() { return proxy.addr(); }
    // The second argument of each recorded call on a slot, in call order. For reads and writes
    // that is the byte count, which shows how the buffered stream split its work; for seeks it is
    // the whence, and the tests look only at how many there are.
    std::vector<u32> counts(u32 slot) {
        std::vector<u32> out;
        for (const auto& c : ktest::calls_of(addr(), int(slot))) out.push_back(c.b);
        return out;
    }
};

class BufferedStreamTest : public testing::Test {
protected:
    BufferedStreamTest() { ktest::clear_calls(); }
    // The stream lets go of its inner stream here, in the destructor's body, while the members,
    // and with them the Inner objects, still exist.
    ~BufferedStreamTest() override { f_002768e8(s(), 0, 0, 0, gsp()); }

    // Sets the stream up afresh over an inner stream. A capacity of 0 gives a null buffer, which
    // makes that direction unbuffered. The old contents of b are overwritten without a release, so
    // a test that calls this twice first detaches with f_002768e8.
    u32 make(Inner& inner, u32 read_capacity, u32 write_capacity) {
        read_buf.assign(read_capacity, 0);
        write_buf.assign(write_capacity, 0);
        b = {};
        b.vtable = gaddr(vt_BufferedIoStream);
        b.cached_size = -1;
        b.count = 1;
        // The address is taken after the assign above, which may move the vector's storage.
        b.read_buffer = read_capacity ? gaddr(read_buf.data()) : 0;
        b.read_capacity = read_capacity;
        b.write_buffer = write_capacity ? gaddr(write_buf.data()) : 0;
        b.write_capacity = write_capacity;
        EXPECT_EQ(lo32(f_00276820(s(), inner.addr(), 0, 0, gsp())), 1u);
        // Forgets the calls made while attaching, so that the counts hold only what the test
        // itself causes.
        ktest::clear_calls();
        return s();
    }
    u32 s() { return gaddr(&b); }
    // An inner stream that lives as long as the fixture: closing the stream at the end reaches it.
    Inner& keep(u32 capacity, u32 size) {
        // The vector holds pointers, so its growth moves those and not the Inner objects, whose
        // addresses the proxies and the stream hold.
        return *inners.emplace_back(std::make_unique<Inner>(capacity, size));
    }
    std::vector<u8> read(u32 n) {
        std::vector<u8> out(n);
        const u32 got = io(s(), READ, gaddr(out.data()), n);
        // A read without an inner stream answers -1. Taken as unsigned that would resize the
        // vector to about four billion bytes, so a negative answer becomes an empty result.
        out.resize(s32(got) < 0 ? 0 : got);
        return out;
    }

    std::vector<std::unique_ptr<Inner>> inners;
    BufferedIoStream b{};
    std::vector<u8> read_buf, write_buf;
};

TEST_F(BufferedStreamTest, SmallReadsAreServedFromOneBufferFill) {
    Inner& inner = keep(10000, 10000);
    make(inner, 4096, 0);
    EXPECT_EQ(read(10), std::vector<u8>(inner.data.begin(), inner.data.begin() + 10));
    EXPECT_EQ(read(10), std::vector<u8>(inner.data.begin() + 10, inner.data.begin() + 20));
    // The first read of 10 bytes asks the inner stream for a whole buffer, and the second is
    // served from it without a call.
    EXPECT_EQ(inner.counts(READ), std::vector<u32>{4096});
    EXPECT_EQ(io(s(), TELL, 0), 20u);
    // A read reaching past the buffer refills it once and continues.
    EXPECT_EQ(read(4090), std::vector<u8>(inner.data.begin() + 20, inner.data.begin() + 4110));
    // The read starts at 20, so 4096 - 20 = 4076 bytes come from the first fill and the remaining
    // 14 from the second.
    EXPECT_EQ(inner.counts(READ), (std::vector<u32>{4096, 4096}));
}

TEST_F(BufferedStreamTest, LargeReadsGoStraightToTheInnerStream) {
    Inner& inner = keep(20000, 20000);
    make(inner, 4096, 0);
    io(s(), SEEK, 100, 0);
    EXPECT_EQ(read(9000), std::vector<u8>(inner.data.begin() + 100, inner.data.begin() + 9100));
    // 9000 bytes exceed the buffer of 4096, so they arrive by one inner read and not in pieces of
    // the buffer's size. Nothing is read ahead, which is why the two positions below agree.
    EXPECT_EQ(inner.counts(READ), std::vector<u32>{9000});
    EXPECT_EQ(b.position, 9100u);
    EXPECT_EQ(b.inner_position, 9100u);
}

TEST_F(BufferedStreamTest, ReadingAtTheEndDeliversWhatIsLeft) {
    Inner& inner = keep(100, 100);
    make(inner, 64, 0);
    EXPECT_EQ(io(s(), SEEK, 95, 0), 1u);
    EXPECT_EQ(read(10).size(), 5u);
    EXPECT_EQ(read(10).size(), 0u);
    // The second read met the end of the inner stream, so the buffer must count as empty and not
    // offer its old bytes again.
    EXPECT_EQ(b.read_fill, 0u);
    EXPECT_EQ(io(s(), TELL, 0), 100u);
}

TEST_F(BufferedStreamTest, UnbufferedReadsMoveBothPositionsByWhatArrived) {
    Inner& inner = keep(5, 5);
    make(inner, 0, 0);
    EXPECT_EQ(read(10).size(), 5u);
    EXPECT_EQ(b.position, 5u);
    EXPECT_EQ(b.inner_position, 5u);
}

TEST_F(BufferedStreamTest, WriteBufferFlushesWhenFull) {
    Inner& inner = keep(10000, 0);
    make(inner, 0, 4096);
    const auto first = counting_bytes(4000), second = std::vector<u8>(200, 0xAB);
    EXPECT_EQ(io(s(), WRITE, gaddr(first.data()), 4000), 1u);
    EXPECT_TRUE(inner.counts(WRITE).empty());
    EXPECT_EQ(io(s(), WRITE, gaddr(second.data()), 200), 1u);
    EXPECT_EQ(inner.counts(WRITE), std::vector<u32>{4096});
    // The first write leaves 96 bytes free. The second fills them, which sends 4096 bytes on, and
    // its other 200 - 96 = 104 bytes wait in the buffer.
    EXPECT_EQ(b.pending, 104u);
    EXPECT_EQ(io(s(), TELL, 0), 4200u);
    EXPECT_EQ(lo32(f_0026ca24(s(), 0, 0, 0, gsp())), 4200u);  // pending bytes count in the size
    EXPECT_EQ(io(s(), io_slot::FLUSH), 1u);
    // The inner stream had 4096 bytes before the flush and gets the 104 pending ones now.
    EXPECT_EQ(inner.fixed.size, 4200u);
    EXPECT_EQ(std::memcmp(inner.data.data(), first.data(), 4000), 0);
    EXPECT_EQ(inner.data[4000], 0xAB);
    EXPECT_EQ(inner.data[4199], 0xAB);
}

TEST_F(BufferedStreamTest, WritingAfterAReadPutsTheBytesAtTheLogicalPosition) {
    for (u32 write_capacity : {0u, 64u}) {
        Inner& inner = keep(10000, 10000);
        make(inner, 4096, write_capacity);
        // The read takes 4096 bytes ahead, so the inner stream stands at 4096 while the logical
        // position is 10. The write has to go to 10, with or without a write buffer, and so the
        // inner stream must be moved back first.
        read(10);
        const std::vector<u8> bytes = {1, 2, 3, 4, 5};
        EXPECT_EQ(io(s(), WRITE, gaddr(bytes.data()), 5), 1u);
        EXPECT_EQ(io(s(), TELL, 0), 15u) << write_capacity;
        EXPECT_EQ(io(s(), io_slot::FLUSH), 1u);
        EXPECT_EQ(std::vector<u8>(inner.data.begin() + 10, inner.data.begin() + 15), bytes) << write_capacity;
        // The next read goes on right behind the written bytes, at 15, and finds the file's own
        // bytes there.
        EXPECT_EQ(read(2), std::vector<u8>(inner.data.begin() + 15, inner.data.begin() + 17))
            << write_capacity;
        // The next pass sets b up anew, so this inner stream has to be released first.
        f_002768e8(s(), 0, 0, 0, gsp());
    }
}

TEST_F(BufferedStreamTest, AFailedFlushInsideAWriteIsReportedAndNotCounted) {
    Inner& inner = keep(1000, 0);
    make(inner, 0, 16);
    const auto bytes = counting_bytes(10);
    EXPECT_EQ(io(s(), WRITE, gaddr(bytes.data()), 10), 1u);
    inner.fail_writes = true;
    // Ten bytes are pending in a buffer of 16, so this write fills the last six places and has to
    // flush, which the inner stream refuses.
    EXPECT_EQ(io(s(), WRITE, gaddr(bytes.data()), 10), 0u);
    // The failed flush drops what was buffered, including the ten bytes whose own write had
    // answered 1, and the logical position falls back from 10 to 0.
    EXPECT_EQ(b.pending, 0u);
    EXPECT_EQ(io(s(), TELL, 0), 0u);  // nothing reached the inner stream
    EXPECT_EQ(b.inner_position, 0u);
    inner.fail_writes = false;
    // Unbuffered: a refused write leaves both positions where the inner stream stands.
    f_002768e8(s(), 0, 0, 0, gsp());
    make(inner, 0, 0);
    inner.fail_writes = true;
    EXPECT_EQ(io(s(), WRITE, gaddr(bytes.data()), 10), 0u);
    EXPECT_EQ(io(s(), TELL, 0), 0u);
}

TEST_F(BufferedStreamTest, SeeksInsideBufferedDataMoveOnlyTheLogicalPosition) {
    Inner& inner = keep(10000, 10000);
    make(inner, 4096, 0);
    read(1);
    EXPECT_EQ(io(s(), SEEK, 3000, 0), 1u);
    EXPECT_TRUE(inner.counts(SEEK).empty());
    EXPECT_EQ(read(1), std::vector<u8>{inner.data[3000]});
    // Offset 3000 lies within the 4096 bytes that the one-byte read brought in, so neither the
    // seek nor this read needed the inner stream.
    EXPECT_EQ(inner.counts(READ).size(), 1u);
    // Whence 2 counts from the end: 10000 - 10 = 9990, far outside the buffered range, so this
    // seek and the read after it need the inner stream.
    EXPECT_EQ(io(s(), SEEK, u32(-10), 2), 1u);
    EXPECT_EQ(read(10), std::vector<u8>(inner.data.end() - 10, inner.data.end()));
    // A failing inner seek re-reads both positions.
    b.read_fill = 0;
    // The read buffer was marked empty just before, so the seek to 5 cannot be answered from it
    // and reaches the inner stream, which now refuses.
    inner.fail_seeks = true;
    EXPECT_EQ(io(s(), SEEK, 5, 0), 0u);
    EXPECT_EQ(b.position, inner.fixed.position);
}

TEST_F(BufferedStreamTest, AttachCloseAndDetach) {
    Inner& inner = keep(100, 100);
    make(inner, 16, 16);
    EXPECT_EQ(lo32(f_00276820(s(), inner.addr(), 0, 0, gsp())), 1u);  // already attached
    EXPECT_TRUE(ktest::calls_of(inner.addr()).empty());
    // A sub-range stream without a parent counts as closed. Attaching it answers 0, yet it
    // replaces the old inner stream: it gains a reference (5 to 6) and the old one is released
    // once.
    SubRangeIoStream closed{gaddr(vt_SubRangeIoStream), 5, 0, 0, 0, 0, 0};
    EXPECT_EQ(lo32(f_00276820(s(), gaddr(&closed), 0, 0, gsp())), 0u);
    EXPECT_EQ(b.inner, gaddr(&closed));  // installed all the same
    EXPECT_EQ(closed.count, 6);
    EXPECT_EQ(ktest::calls_of(inner.addr(), io_slot::RELEASE).size(), 1u);
    EXPECT_EQ(lo32(f_00276820(s(), inner.addr(), 0, 0, gsp())), 1u);
    // Attaching another stream gives back the reference taken above.
    EXPECT_EQ(closed.count, 5);
    read(3);
    EXPECT_EQ(io(s(), io_slot::CLOSE), 1u);
    // Closing resets the positions and the buffer but keeps the inner stream attached; attaching
    // 0, further down, is what detaches it.
    EXPECT_EQ(b.inner, inner.addr());
    EXPECT_EQ(b.position, 0u);
    EXPECT_EQ(b.read_fill, 0u);
    EXPECT_EQ(lo32(f_00276820(s(), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(io(s(), READ, 0, 1), u32(-1));
    EXPECT_EQ(io(s(), io_slot::SIZE), u32(-1));
}

// ---- fixed memory, sub-range and null streams ----

TEST(FixedMemoryStream, SeekTable) {
    ktest::ensure_loaded();
    // Each case starts at position 4 in a stream of size 10. A target past the end answers 0 and
    // moves to the end (12 gives 10), while one before the start answers 0 and moves nothing (4 -
    // 5 = -1 leaves 4). The end itself is a valid target, and an unknown whence answers 1 and
    // keeps the position.
    const struct {
        u32 offset, whence, result, position;
    } cases[] = {
        {12, 0, 0, 10},     {10, 0, 1, 10},      {3, 0, 1, 3},        {u32(-1), 0, 0, 4}, {2, 1, 1, 6},
        {u32(-5), 1, 0, 4}, {u32(-10), 2, 1, 0}, {u32(-11), 2, 0, 4}, {1, 2, 0, 10},      {7, 9, 1, 4},
    };
    std::vector<u8> data(16);
    for (const auto& c : cases) {
        FixedMemoryIoStream f{gaddr(vt_FixedMemoryIoStream), gaddr(data.data()), 1, 10, 16, 4};
        EXPECT_EQ(io(gaddr(&f), SEEK, c.offset, c.whence), c.result) << s32(c.offset) << "/" << c.whence;
        EXPECT_EQ(f.position, c.position) << s32(c.offset) << "/" << c.whence;
    }
}

TEST(FixedMemoryStream, WritesStopAtTheCapacityAndReadsAtTheSize) {
    ktest::ensure_loaded();
    std::vector<u8> data(16, 0);
    FixedMemoryIoStream f{gaddr(vt_FixedMemoryIoStream), gaddr(data.data()), 1, 8, 16, 8};
    const u32 s = gaddr(&f);
    const auto bytes = counting_bytes(20);
    EXPECT_EQ(io(s, WRITE, gaddr(bytes.data()), 4), 1u);
    EXPECT_EQ(f.size, 12u);
    // 12 + 20 exceeds the capacity of 16. The four free bytes are not filled either: a write that
    // does not fit may change only bytes below the size.
    EXPECT_EQ(io(s, WRITE, gaddr(bytes.data()), 20), 0u);  // nothing below the size to overwrite
    EXPECT_EQ(f.position, 12u);
    io(s, SEEK, 10, 0);
    EXPECT_EQ(io(s, WRITE, gaddr(bytes.data()), 10), 0u);  // only the two bytes below the size
    // The write from 10 would end at 20, so it is cut at the size of 12: bytes 10 and 11 change,
    // and byte 12 below is still 0.
    EXPECT_EQ(f.position, 12u);
    EXPECT_EQ(data[10], bytes[0]);
    EXPECT_EQ(data[12], 0);
    io(s, SEEK, 8, 0);
    std::vector<u8> out(10);
    EXPECT_EQ(io(s, READ, gaddr(out.data()), 10), 4u);
    EXPECT_EQ(io(s, READ, gaddr(out.data()), 10), 0u);
    EXPECT_EQ(io(s, io_slot::SET_SIZE, 17), 0u);
    EXPECT_EQ(io(s, io_slot::SET_SIZE, 5), 1u);
    // The position stood at 12 after the reads and is pulled back to the new end.
    EXPECT_EQ(f.position, 5u);
    EXPECT_EQ(io(s, io_slot::REMAINING), 0u);
}

TEST(SubRangeStream, ReadsWritesAndSeeksStayInsideTheWindow) {
    ktest::ensure_loaded();
    std::vector<u8> data = counting_bytes(100);
    FixedMemoryIoStream parent{gaddr(vt_FixedMemoryIoStream), gaddr(data.data()), 1, 100, 100, 0};
    // A window of 20 bytes from offset 10 of the parent, that is, the parent's bytes 10 to 29.
    SubRangeIoStream sub{gaddr(vt_SubRangeIoStream), 1, 3, gaddr(&parent), 10, 0, 20};
    const u32 s = gaddr(&sub);
    std::vector<u8> out(30);
    EXPECT_EQ(io(s, READ, gaddr(out.data()), 30), 20u);
    EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 20),
              std::vector<u8>(data.begin() + 10, data.begin() + 30));
    EXPECT_EQ(io(s, READ, gaddr(out.data()), 30), 0u);
    EXPECT_EQ(io(s, SEEK, 19, 0), 1u);
    // Unlike the fixed memory stream, this one answers 0 for a seek to its very end, though the
    // position does move there.
    EXPECT_EQ(io(s, SEEK, 20, 0), 0u);
    EXPECT_EQ(sub.position, 20u);
    // 20 - 25 lies before the window, so the seek is refused.
    EXPECT_EQ(io(s, SEEK, u32(-25), 1), 0u);
    EXPECT_EQ(io(s, SEEK, u32(-5), 2), 1u);
    EXPECT_EQ(s32(io(s, TELL, 2)), -5);
    // A write cut at the end of the window writes what fits and reports the short write.
    const std::vector<u8> ten(10, 0xEE);
    // The position is 20 - 5 = 15, so five of the ten bytes fit. They land in the parent's bytes
    // 25 to 29, and byte 30, outside the window, keeps its old value.
    EXPECT_EQ(io(s, WRITE, gaddr(ten.data()), 10), 0u);
    EXPECT_EQ(data[25], 0xEE);
    EXPECT_EQ(data[29], 0xEE);
    EXPECT_EQ(data[30], counting_bytes(100)[30]);
    io(s, SEEK, 0, 0);
    EXPECT_EQ(io(s, WRITE, gaddr(ten.data()), 10), 1u);
    EXPECT_EQ(io(s, io_slot::CLOSE), 1u);
    // After closing, a read answers -1 while writes and seeks answer 0, and closing once more
    // still succeeds.
    EXPECT_EQ(io(s, READ, gaddr(out.data()), 1), u32(-1));
    EXPECT_EQ(io(s, WRITE, gaddr(ten.data()), 1), 0u);
    EXPECT_EQ(io(s, SEEK, 0, 0), 0u);
    EXPECT_EQ(io(s, io_slot::CLOSE), 1u);
}

TEST(NullStream, TakesEverythingAndHoldsNothing) {
    ktest::ensure_loaded();
    NullIoStream n{gaddr(vt_NullIoStream), 1};
    u8 untouched = 0x5A;
    // The buffer is a single byte though 77 are asked for: the stream answers the full count
    // without storing anything.
    EXPECT_EQ(io(gaddr(&n), READ, gaddr(&untouched), 77), 77u);
    EXPECT_EQ(untouched, 0x5A);
    EXPECT_EQ(io(gaddr(&n), WRITE, 0, 5), 1u);
    EXPECT_EQ(io(gaddr(&n), io_slot::REMAINING), 0x0FFFFFFFu);
    EXPECT_EQ(io(gaddr(&n), io_slot::ADD_REFERENCE), 2u);
    EXPECT_EQ(io(gaddr(&n), io_slot::RELEASE), 1u);
}

TEST(MemoryStreamSeek, NegativeTargetsFailAndMoveNothing) {
    ktest::ensure_loaded();
    TestAllocator alloc;
    for (bool growable : {false, true}) {
        MemoryIoStream m{};
        f_0026d35c(gaddr(&m), 0, 0, 0, gsp());
        m.allocator = alloc.addr();
        f_0026d23c(gaddr(&m), 1, fbits(growable ? 1.0f : 0.0f), 0, gsp());
        const auto bytes = counting_bytes(10);
        io(gaddr(&m), WRITE, gaddr(bytes.data()), growable ? 10 : 0);
        // A stream that cannot grow gets no buffer from a write, so its buffer of 10 bytes is made
        // by f_00274510. That call sets the capacity and not the size, hence the assignment.
        if (!growable) f_00274510(gaddr(&m), 10, 0, 0, gsp()), m.size = 10;
        io(gaddr(&m), SEEK, 4, 0);
        // All three targets are -1, reached from the start (-1), from the position (4 - 5) and
        // from the end (10 - 11).
        for (auto [offset, whence] : {std::pair<u32, u32>{u32(-1), 0}, {u32(-5), 1}, {u32(-11), 2}}) {
            EXPECT_EQ(io(gaddr(&m), SEEK, offset, whence), 0u) << growable;
            EXPECT_EQ(m.position, 4u) << growable;
        }
        EXPECT_EQ(io(gaddr(&m), SEEK, u32(-10), 2), 1u);
        EXPECT_EQ(m.position, 0u);
        f_0026d208(gaddr(&m), 0, 0, 0, gsp());
    }
    EXPECT_EQ(alloc.live, 0);
}

// ---- line and endian readers ----

struct Bytes {
    // The stream below holds the address of these bytes, so a Bytes object must not be copied: the
    // copy's stream would still point into the first object.
    std::vector<u8> data;
    FixedMemoryIoStream f{};
    explicit Bytes(const std::string& s) : data(s.begin(), s.end()) {
        // Gives an empty input storage as well, since data() of a vector without any may be null.
        data.reserve(1);
        f = {gaddr(vt_FixedMemoryIoStream), gaddr(data.data()), 1, u32(data.size()), u32(data.size()), 0};
    }
    u32 addr() { return gaddr(&f); }
};

TEST(LineReader, Cases) {
    ktest::ensure_loaded();
    // The result is the length of the whole line without its ending, even where the buffer holds
    // less: with 4 bytes, "abcdef" stores "abc" and a zero, answers 6 and is still consumed to
    // position 7. A carriage return with a line feed is one ending. The end of the input answers
    // -2, which differs from the 0 of an empty line. Without a buffer the line is only measured
    // and the position stays.
    const struct {
        std::string input;
        u32 size;  // 0: no buffer
        s32 result;
        std::string stored;
        u32 position;
    } cases[] = {
        {"abc\r\ndef", 16, 3, "abc", 5},
        {"abc\rdef", 16, 3, "abc", 4},
        {"abc\ndef", 16, 3, "abc", 4},
        {"", 16, -2, "", 0},
        {"\n", 16, 0, "", 1},
        {"abc", 16, 3, "abc", 3},
        {"ab\r", 16, 2, "ab", 3},
        {"abcdef\n", 4, 6, "abc", 7},
        {"abcd\n", 1, 4, "", 5},
        {"abc\nx", 0, 3, "", 0},
        {"", 0, -2, "", 0},
    };
    for (const auto& c : cases) {
        Bytes in(c.input);
        // One byte more than the reader is told of, filled with a marker that shows a write past
        // the end.
        std::vector<u8> buffer(c.size + 1, 0x77);
        const s32 got = s32(lo32(f_0026c7d8(in.addr(), c.size ? gaddr(buffer.data()) : 0, c.size, 0, gsp())));
        EXPECT_EQ(got, c.result) << c.input;
        if (c.size) {
            EXPECT_EQ(std::string(ptr<char>(gaddr(buffer.data()))), c.stored) << c.input;
            EXPECT_EQ(buffer[c.size], 0x77) << c.input;  // nothing past the buffer
        }
        EXPECT_EQ(in.f.position, c.position) << c.input;
    }
}

TEST(EndianReaders, KeepOrSwapAndFailOnShortReads) {
    ktest::ensure_loaded();
    const std::string four("\x01\x02\x03\x04", 4);
    u16 h = 0;
    u16 pair[2] = {};
    u32 w = 0;
    Bytes a(four);
    EXPECT_EQ(lo32(f_0026c6bc(a.addr(), gaddr(&h), 0, 0, gsp())), 1u);
    // With the flag 0 the first byte in the stream becomes the high one (01 02 gives 0x0102); with
    // 1 it becomes the low one (03 04 gives 0x0403).
    EXPECT_EQ(h, 0x0102);
    EXPECT_EQ(lo32(f_0026c6bc(a.addr(), gaddr(&h), 1, 0, gsp())), 1u);
    EXPECT_EQ(h, 0x0403);
    EXPECT_EQ(lo32(f_0026c6bc(a.addr(), gaddr(&h), 0, 0, gsp())), 0u);
    Bytes b(four);
    EXPECT_EQ(lo32(f_0026c708(b.addr(), gaddr(pair), 2, 0, gsp())), 1u);
    EXPECT_EQ(pair[0], 0x0102);
    EXPECT_EQ(pair[1], 0x0304);
    Bytes c(four);
    // Three halfwords need six bytes and the stream has four, so the call fails as a whole.
    EXPECT_EQ(lo32(f_0026c708(c.addr(), gaddr(pair), 3, 1, gsp())), 0u);
    Bytes d(four);
    EXPECT_EQ(lo32(f_0026c76c(d.addr(), gaddr(&w), 0, 0, gsp())), 1u);
    EXPECT_EQ(w, 0x01020304u);
    Bytes e(four);
    EXPECT_EQ(lo32(f_0026c76c(e.addr(), gaddr(&w), 1, 0, gsp())), 1u);
    EXPECT_EQ(w, 0x04030201u);
    Bytes f(std::string("\x01\x02\x03", 3));
    EXPECT_EQ(lo32(f_0026c76c(f.addr(), gaddr(&w), 1, 0, gsp())), 0u);
}

// ---- the shared-vector stream ----

class SharedVectorStreamTest : public testing::Test {
protected:
    SharedVectorStreamTest() { ktest::ensure_loaded(); }
    // A lone stream over a new empty vector.
    static void make(SharedVectorStream& s) {
        const u32 v = lo32(f_0027e8e8(sizeof(ByteVector), 0, 0, 0, gsp()));
        ref<ByteVector>(v) = {0, 0, 0};
        // The links point to the next field of a stream and not to its start. A lone stream points
        // to itself both ways, a ring of one.
        s = {gaddr(vt_SharedVectorStream),
             gaddr(&s.next),
             gaddr(&s.next),
             v,
             0,
             gaddr(vt_SharedVectorStreamWriterTable) + 4};
    }
    static u32 call(SharedVectorStream& s, u32 slot, u32 a = 0, u32 b = 0) {
        return lo32(vcall(gaddr(&s), slot, a, b, 0, gsp()));
    }
    static std::vector<u8> bytes_of(SharedVectorStream& s) {
        const auto& v = ref<ByteVector>(s.vector);
        return std::vector<u8>(ptr<u8>(v.begin), ptr<u8>(v.end));
    }
};

TEST_F(SharedVectorStreamTest, WritesGrowTheVectorAndFillGapsWithZeros) {
    SharedVectorStream s;
    make(s);
    const std::vector<u8> abcd = {'a', 'b', 'c', 'd'}, xy = {'x', 'y'};
    EXPECT_EQ(call(s, 6, gaddr(abcd.data()), 4), 4u);
    // Moves two bytes past the end. The gap at 4 and 5 is filled with zeros by the write that
    // follows.
    call(s, 5, 6, 0);
    // Through the StreamWriter side.
    EXPECT_EQ(lo32(vcall(gaddr(&s.vtable2), 2, gaddr(xy.data()), 2, 0, gsp())), 2u);
    EXPECT_EQ(bytes_of(s), (std::vector<u8>{'a', 'b', 'c', 'd', 0, 0, 'x', 'y'}));
    EXPECT_EQ(call(s, 2), 8u);
    EXPECT_EQ(lo32(vcall(gaddr(&s.vtable2), 4, 0, 0, 0, gsp())), 8u);
    EXPECT_EQ(call(s, 6, gaddr(xy.data()), 0), 0u);
    // Reads stop at the end; a negative target is refused.
    call(s, 5, 3, 0);
    std::vector<u8> out(10);
    EXPECT_EQ(call(s, 3, gaddr(out.data()), 10), 5u);
    EXPECT_EQ(call(s, 3, gaddr(out.data()), 10), 0u);
    call(s, 5, u32(-20), 1);
    // 8 - 20 is negative, so the position is still 8. A target past the end is different: the seek
    // to 20 below is followed by a read that finds nothing.
    EXPECT_EQ(call(s, 4), 8u);
    call(s, 5, 20, 0);
    EXPECT_EQ(call(s, 3, gaddr(out.data()), 10), 0u);
    call(s, 0);
}

TEST_F(SharedVectorStreamTest, CopiesShareTheBytesUntilTheLastOneGoes) {
    SharedVectorStream a, b, c;
    make(a);
    const std::vector<u8> text = {'h', 'i'};
    call(a, 6, gaddr(text.data()), 2);
    f_0035269c(gaddr(&b), gaddr(&a), 0, 0, gsp());
    f_0035269c(gaddr(&c), gaddr(&a), 0, 0, gsp());
    EXPECT_EQ(b.vector, a.vector);
    // A copy shares the vector but starts at 0, although the stream it was made from stands at 2.
    EXPECT_EQ(b.position, 0u);
    // Ring a -> b -> c -> a.
    EXPECT_EQ(a.next, gaddr(&b.next));
    EXPECT_EQ(b.next, gaddr(&c.next));
    EXPECT_EQ(c.next, gaddr(&a.next));
    call(a, 0);
    // The first stream leaves the ring and drops its vector pointer. Two others still use the
    // bytes, so those must survive, as the read through b shows.
    EXPECT_EQ(a.vector, 0u);
    EXPECT_EQ(b.prev, gaddr(&c.next));
    std::vector<u8> out(2);
    EXPECT_EQ(call(b, 3, gaddr(out.data()), 2), 2u);
    EXPECT_EQ(out, text);
    // The call gets the address of the second table's field and not the stream's start, and still
    // has to unlink the right stream.
    vcall(gaddr(&c.vtable2), 0, 0, 0, 0, gsp());  // through the writer side
    EXPECT_EQ(b.next, gaddr(&b.next));
    call(b, 0);
    // A copy of a stream without a vector stays alone.
    SharedVectorStream empty{gaddr(vt_SharedVectorStream), 0, 0, 0, 0, 0}, copy;
    // The links are set by hand because a ring of one must point to itself; zeros would not form a
    // ring.
    empty.next = empty.prev = gaddr(&empty.next);
    f_0035269c(gaddr(&copy), gaddr(&empty), 0, 0, gsp());
    EXPECT_EQ(copy.next, gaddr(&copy.next));
    EXPECT_EQ(empty.next, gaddr(&empty.next));
}

// ---- the byte vector ----

TEST(ByteVectorInsert, GrowthAndPlacement) {
    ktest::ensure_loaded();
    auto insert = [](ByteVector& v, u32 at, u32 n, u8 fill) {
        // The place is given as an address and worked out anew for each call, because an insertion
        // that grows the vector moves its bytes.
        f_00325b04(gaddr(&v), v.begin + at, n, gaddr(&fill), gsp());
    };
    auto text = [](const ByteVector& v) { return std::string(ptr<char>(v.begin), v.end - v.begin); };
    ByteVector v{0, 0, 0};
    insert(v, 0, 3, 'a');
    // A full vector grows to the larger of twice its size and the size needed: max(0, 3) = 3 here,
    // and max(6, 4) = 6 for the next byte.
    EXPECT_EQ(v.cap - v.begin, 3u);
    insert(v, 3, 1, 'b');
    EXPECT_EQ(v.cap - v.begin, 6u);
    EXPECT_EQ(text(v), "aaab");
    insert(v, 1, 1, 'c');  // fewer than the bytes after the position
    EXPECT_EQ(text(v), "acaab");
    v.end--;               // room for 2: "acaa"
    insert(v, 3, 2, 'd');  // more than the bytes after the position
    EXPECT_EQ(text(v), "acadda");
    insert(v, 0, 0, 'x');
    EXPECT_EQ(text(v), "acadda");
    insert(v, 2, 10, 'e');  // full: max(2 x 6, 6 + 10)
    EXPECT_EQ(v.cap - v.begin, 16u);
    EXPECT_EQ(text(v), "aceeeeeeeeeeadda");
    // The fill byte may live inside the vector.
    f_00325b04(gaddr(&v), v.begin, 1, v.end - 1, gsp());
    // The vector was full at 16 bytes, so this insertion moved it. The fill byte, its last 'a',
    // had to be read before the old storage was given up.
    EXPECT_EQ(text(v), "aaceeeeeeeeeeadda");
    f_0027e644(v.begin, 0, 0, 0, gsp());
}

}  // namespace
