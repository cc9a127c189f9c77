// The memory stream and its shared byte blocks: options, growth, seeking past the end, sizing,
// short writes of a stream that cannot grow, buffers shared between streams, allocation failures,
// and the core runtime's whole-file reader built on them.
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <vector>

#include "../files_test_util.h"

using namespace ftest;
using io_slot::READ;
using io_slot::SEEK;
using io_slot::SET_SIZE;
using io_slot::WRITE;

namespace {

// Fixture around one stream whose memory comes from a counting test allocator, so a live count of
// 0 at the end shows that buffers and their data were given back. Nothing destroys the stream
// automatically: a test that leaves a buffer attached calls destroy() itself.
class MemoryStreamTest : public testing::Test {
protected:
    MemoryStreamTest() { ktest::ensure_loaded(); }

    // A stream without buffer that takes new buffers from the test allocator.
    u32 make(bool growable, float factor = 1.0f, float addend = 0.0f) {
        f_0026d35c(s(), 0, 0, 0, gsp());
        // The allocator is replaced right after construction, before any write can ask for a
        // buffer.
        m.allocator = alloc.addr();
        set_option(1, growable ? 1.0f : 0.0f);
        set_option(4, factor);
        set_option(8, addend);
        return s();
    }
    // A stream over a new shared block of `size` bytes (not growable).
    u32 make_over_block(u32 size) {
        const u32 block = lo32(f_00276cb4(sizeof(SharedByteBuffer), alloc.addr(), 0, 0, gsp()));
        f_00275680(block, size, 0, 0, gsp());
        // The stream takes the only reference to the block (its count is then 1), so destroying
        // the stream frees the block too. The test allocator serves just this block; the stream
        // itself keeps the system layer's allocator.
        f_0026d35c(s(), block, size, 0, gsp());
        return s();
    }
    // The value travels as the bit pattern of a float in a 32-bit word, which is why 1.0f is
    // passed for "on".
    void set_option(u32 option, float value) { f_0026d23c(s(), option, fbits(value), 0, gsp()); }
    u32 s() { return gaddr(&m); }
    u32 write(const std::vector<u8>& bytes) { return io(s(), WRITE, gaddr(bytes.data()), u32(bytes.size())); }
    // Reads the whole content from the start and leaves the position at the end, so a test has to
    // seek again before it writes elsewhere.
    std::vector<u8> read_all() {
        std::vector<u8> out(m.size);
        io(s(), SEEK, 0, 0);
        EXPECT_EQ(io(s(), READ, gaddr(out.data()), m.size), m.size);
        return out;
    }
    void destroy() { f_0026d208(s(), 0, 0, 0, gsp()); }

    TestAllocator alloc;
    MemoryIoStream m{};
};

std::vector<u8> bytes(u32 n, u8 first = 1) {
    std::vector<u8> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST_F(MemoryStreamTest, ConstructionAndTheConstantOperations) {
    make_over_block(16);
    EXPECT_EQ(m.vtable, gaddr(vt_MemoryIoStream));
    EXPECT_EQ(ref<SharedByteBuffer>(m.buffer).count, 1);
    EXPECT_EQ(m.allocator, lo32(f_0027e560(0, 0, 0, 0, gsp())));  // the block's allocator
    EXPECT_EQ(m.size, 16u);
    EXPECT_EQ(m.capacity, 16u);
    EXPECT_EQ(m.factor, MEMORY_STREAM_MIN_FACTOR);
    EXPECT_EQ(io(s(), io_slot::TYPE_ID), TYPE_ID_MEMORY_STREAM);
    EXPECT_EQ(io(s(), io_slot::ACCESS), 3u);
    EXPECT_EQ(io(s(), io_slot::LAST_ERROR), 0u);
    EXPECT_EQ(io(s(), io_slot::FLUSH), 1u);
    io(s(), SEEK, 6, 0);
    EXPECT_EQ(io(s(), io_slot::TELL, 0), 6u);
    // Whence 2 measures from the end, 6 - 16 = -10, and whence 1 from the position itself, which
    // gives 0.
    EXPECT_EQ(s32(io(s(), io_slot::TELL, 2)), -10);
    EXPECT_EQ(io(s(), io_slot::TELL, 1), 0u);
    EXPECT_EQ(io(s(), io_slot::REMAINING), 10u);
    EXPECT_EQ(io(s(), io_slot::SIZE), 16u);
    destroy();
}

TEST_F(MemoryStreamTest, ABufferWithoutSizeIsNotAttached) {
    const u32 block = lo32(f_00276cb4(sizeof(SharedByteBuffer), alloc.addr(), 0, 0, gsp()));
    f_00275680(block, 64, 0, 0, gsp());
    f_0026d35c(s(), block, 0, 0x1234, gsp());
    // With a size of 0 the stream leaves the block alone and takes no reference, but it still
    // copies the block's allocator.
    EXPECT_EQ(m.buffer, 0u);
    EXPECT_EQ(m.capacity, 0u);
    EXPECT_EQ(m.name, 0x1234u);
    EXPECT_EQ(m.allocator, ref<SharedByteBuffer>(block).allocator);
    f_0026d1a4(block, 0, 0, 0, gsp());  // the caller's block: count 0, freed by its release
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(MemoryStreamTest, SetOptionConvertsAndClampsEachOption) {
    make(false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        u32 option;
        float value;
        s32 growable, addend, option16;  // -99: not checked
        float factor;                    // 0: not checked
    } rows[] = {
        {1, 0.0f, 0, -99, -99, 0},
        {1, -0.0f, 0, -99, -99, 0},
        {1, nan, 1, -99, -99, 0},
        {1, 0.25f, 1, -99, -99, 0},
        {4, 0.5f, -99, -99, -99, 1.0f},
        {4, 2.5f, -99, -99, -99, 2.5f},
        {8, -3.0f, -99, 0, -99, 0},
        {8, nan, -99, 0, -99, 0},
        {8, 7.9f, -99, 7, -99, 0},
        {8, 3e9f, -99, 0x7FFFFFFF, -99, 0},
        {16, -7.9f, -99, -99, -7, 0},
        {16, nan, -99, -99, 0, 0},
        {16, 3e9f, -99, -99, 0x7FFFFFFF, 0},
        {16, -3e9f, -99, -99, INT32_MIN, 0},
    };
    for (const Row& r : rows) {
        set_option(r.option, r.value);
        if (r.growable != -99) EXPECT_EQ(m.growable, r.growable) << r.option << " " << r.value;
        if (r.addend != -99) EXPECT_EQ(m.addend, r.addend) << r.value;
        if (r.option16 != -99) EXPECT_EQ(m.option16, r.option16) << r.value;
        if (r.factor != 0) EXPECT_EQ(m.factor, r.factor) << r.value;
    }
    set_option(4, nan);
    // NaN passes through the lower limit of the factor. It has no row in the table because NaN
    // does not compare equal to itself.
    EXPECT_TRUE(std::isnan(m.factor));
    const MemoryIoStream before = m;
    set_option(2, 5.0f);
    // An option number that is not known leaves every word of the stream as it was.
    EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
}

TEST_F(MemoryStreamTest, FactorOneGrowsExactlyToTheEndOfEachWrite) {
    make(true);
    EXPECT_EQ(write(bytes(10)), 1u);
    // With the factor 1 and the addend 0 there is no spare room: the capacity is the end of the
    // write, 10 and then 10 + 5 = 15.
    EXPECT_EQ(m.capacity, 10u);
    EXPECT_EQ(write(bytes(5, 11)), 1u);
    EXPECT_EQ(m.capacity, 15u);
    EXPECT_EQ(m.size, 15u);
    EXPECT_EQ(m.position, 15u);
    EXPECT_EQ(read_all(), bytes(15));
    destroy();
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(MemoryStreamTest, GrowthIsGeometricWithAFactorAboveOne) {
    make(true, 2.0f, 16.0f);
    std::vector<u32> capacities;
    for (u32 i = 0; i < 100; i++) {
        ASSERT_EQ(write({u8(i)}), 1u);
        if (capacities.empty() || capacities.back() != m.capacity) capacities.push_back(m.capacity);
    }
    // Each step is capacity x 2 + 16: 0 gives 16, 16 gives 48 and 48 gives 112. The steps come
    // with bytes 1, 17 and 49, and 112 is enough for all 100.
    EXPECT_EQ(capacities, (std::vector<u32>{16, 48, 112}));
    EXPECT_EQ(alloc.allocations, 6);  // a buffer object and its data block per step
    EXPECT_EQ(read_all(), bytes(100, 0));
    destroy();
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(MemoryStreamTest, AStreamThatCannotGrowWritesUpToItsSizeAndAnswersZero) {
    make_over_block(8);
    std::vector<u8> old(8, 0xEE);
    io(s(), WRITE, gaddr(old.data()), 8);
    io(s(), SEEK, 4, 0);
    // Only 8 - 4 = 4 of the ten bytes fit. They are written and the position moves on, but the
    // answer is 0 because the write was cut short.
    EXPECT_EQ(write(bytes(10)), 0u);
    EXPECT_EQ(m.position, 8u);
    EXPECT_EQ(m.size, 8u);
    EXPECT_EQ(read_all(), (std::vector<u8>{0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 3, 4}));
    // Without any buffer nothing can be written.
    MemoryIoStream empty{};
    f_0026d35c(gaddr(&empty), 0, 0, 0, gsp());
    std::vector<u8> one{9};
    EXPECT_EQ(io(gaddr(&empty), WRITE, gaddr(one.data()), 1), 0u);
    EXPECT_EQ(empty.position, 0u);
    destroy();
}

TEST_F(MemoryStreamTest, SeekingPastTheEnd) {
    make(true);
    write(bytes(10));
    EXPECT_EQ(io(s(), SEEK, 100, 0), 1u);
    EXPECT_EQ(m.position, 100u);
    EXPECT_EQ(m.size, 10u);
    // The seek itself enlarges the buffer, so that a byte at 100 has its place, while the size
    // stays at 10 until something is written.
    EXPECT_GE(m.capacity, 101u);
    // Reading there finds nothing; writing there fills the gap's end.
    u8 buf[4];
    EXPECT_EQ(io(s(), READ, gaddr(buf), 4), 0u);
    EXPECT_EQ(write({7, 8}), 1u);
    EXPECT_EQ(m.size, 102u);

    // Relative seeks.
    EXPECT_EQ(io(s(), SEEK, u32(-2), 2), 1u);
    EXPECT_EQ(m.position, 100u);
    EXPECT_EQ(io(s(), SEEK, u32(-50), 1), 1u);
    EXPECT_EQ(m.position, 50u);
    EXPECT_EQ(io(s(), SEEK, 3, 9), 1u);  // unknown whence keeps the position
    EXPECT_EQ(m.position, 50u);
    // A target before the start is far past the end: the regrow fails and the position stays.
    EXPECT_EQ(io(s(), SEEK, u32(-60), 1), 0u);
    EXPECT_EQ(m.position, 50u);
    EXPECT_EQ(io(s(), SEEK, 0xFFFFFFFFu, 0), 0u);
    EXPECT_EQ(m.position, 50u);
    destroy();

    make_over_block(10);
    // A stream that cannot grow goes to its end and answers 0. The growable one above stays where
    // it was when its regrow fails.
    EXPECT_EQ(io(s(), SEEK, 12, 0), 0u);
    EXPECT_EQ(m.position, 10u);
    EXPECT_EQ(io(s(), SEEK, 10, 0), 1u);
    destroy();
}

TEST_F(MemoryStreamTest, SetSize) {
    make(true);
    write(bytes(10));
    io(s(), SEEK, 9, 0);
    EXPECT_EQ(io(s(), SET_SIZE, 5), 1u);
    EXPECT_EQ(m.size, 5u);
    // Shrinking pulls the position back from 9 to the new end, and the buffer keeps its 10 bytes.
    EXPECT_EQ(m.position, 5u);
    EXPECT_EQ(m.capacity, 10u);
    EXPECT_EQ(io(s(), SET_SIZE, 5), 1u);
    EXPECT_EQ(io(s(), SET_SIZE, 40), 1u);
    EXPECT_EQ(m.size, 40u);
    EXPECT_EQ(m.capacity, 40u);
    io(s(), SEEK, 0, 0);
    std::vector<u8> head(5);
    io(s(), READ, gaddr(head.data()), 5);
    // The bytes kept by the shrink must be carried over into the larger buffer.
    EXPECT_EQ(head, bytes(5));
    destroy();

    make_over_block(8);
    // A stream that cannot grow accepts only the size it already has; even a smaller one is
    // refused.
    EXPECT_EQ(io(s(), SET_SIZE, 4), 0u);
    EXPECT_EQ(io(s(), SET_SIZE, 12), 0u);
    EXPECT_EQ(io(s(), SET_SIZE, 8), 1u);
    EXPECT_EQ(m.size, 8u);
    destroy();
}

TEST_F(MemoryStreamTest, ReadsStopAtTheSize) {
    make(true);
    write(bytes(20));
    io(s(), SEEK, 16, 0);
    std::vector<u8> out(10, 0);
    EXPECT_EQ(io(s(), READ, gaddr(out.data()), 10), 4u);
    EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 4), (std::vector<u8>{17, 18, 19, 20}));
    EXPECT_EQ(io(s(), READ, gaddr(out.data()), 10), 0u);
    io(s(), SEEK, 0, 0);
    EXPECT_EQ(io(s(), READ, gaddr(out.data()), 0), 0u);
    EXPECT_EQ(m.position, 0u);
    destroy();
}

TEST_F(MemoryStreamTest, RegrowToZeroReleasesTheBuffer) {
    make(true);
    write(bytes(30));
    // The two blocks are the buffer object and the data it points to.
    EXPECT_EQ(alloc.live, 2);
    EXPECT_EQ(lo32(f_00274510(s(), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(m.buffer, 0u);
    EXPECT_EQ(m.capacity, 0u);
    EXPECT_EQ(alloc.live, 0);
    // The size word stays, but nothing is read or written past the buffer that is gone.
    EXPECT_EQ(m.size, 30u);
    io(s(), SEEK, 0, 0);
    u8 buf[4];
    EXPECT_EQ(io(s(), READ, gaddr(buf), 4), 0u);
    // With growth switched off the write cannot take a new buffer, so it has nowhere to put its
    // byte.
    set_option(1, 0.0f);
    EXPECT_EQ(write({1}), 0u);
}

TEST_F(MemoryStreamTest, AFailedAllocationChangesNothing) {
    make(true);
    write(bytes(8));
    // A copy of all the stream's words. The three calls below each need more than the 8 bytes of
    // capacity, and after their failures the stream must still match it, buffer address included.
    const MemoryIoStream before = m;
    alloc.failing = true;
    EXPECT_EQ(write(bytes(4)), 0u);
    EXPECT_EQ(io(s(), SEEK, 50, 0), 0u);
    EXPECT_EQ(io(s(), SET_SIZE, 50), 0u);
    EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
    alloc.failing = false;
    EXPECT_EQ(read_all(), bytes(8));
    destroy();
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(MemoryStreamTest, StreamsSharingABufferKeepTheirBytesWhenOneGrows) {
    make_over_block(8);
    write(bytes(8));
    MemoryIoStream other{};
    // The second stream is built over the same block and adds its own reference.
    f_0026d35c(gaddr(&other), m.buffer, 8, 0, gsp());
    const u32 shared = m.buffer;
    EXPECT_EQ(ref<SharedByteBuffer>(shared).count, 2);

    // Growth is allowed only now, so the ninth byte no longer fits and forces a new buffer.
    set_option(1, 1.0f);
    io(s(), SEEK, 0, 2);
    EXPECT_EQ(write({99}), 1u);
    EXPECT_NE(m.buffer, shared);
    // The growing stream copied its bytes and gave up its reference to the old block, which lives
    // on for the other stream with its 8 bytes unchanged.
    EXPECT_EQ(ref<SharedByteBuffer>(shared).count, 1);
    std::vector<u8> seen(9, 0);
    EXPECT_EQ(io(gaddr(&other), READ, gaddr(seen.data()), 9), 8u);
    EXPECT_EQ(std::vector<u8>(seen.begin(), seen.begin() + 8), bytes(8));
    f_0026d208(gaddr(&other), 0, 0, 0, gsp());
    destroy();
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(MemoryStreamTest, TheLastReleaseDestroysAStreamFromGlobalNew) {
    // The stream is taken from the heap because its last release destroys it, which the fixture's
    // own member m could not stand.
    const u32 heap_stream = lo32(f_0027e8e8(sizeof(MemoryIoStream), 0, 0, 0, gsp()));
    f_0026d35c(heap_stream, 0, 0, 0, gsp());
    ref<MemoryIoStream>(heap_stream).allocator = alloc.addr();
    f_0026d23c(heap_stream, 1, fbits(1.0f), 0, gsp());
    std::vector<u8> data = bytes(40);
    io(heap_stream, WRITE, gaddr(data.data()), 40);
    // A new stream starts with a count of 0, so the first reference makes it 1.
    EXPECT_EQ(io(heap_stream, io_slot::ADD_REFERENCE), 1u);
    EXPECT_EQ(io(heap_stream, io_slot::ADD_REFERENCE), 2u);
    EXPECT_EQ(io(heap_stream, io_slot::RELEASE), 1u);
    EXPECT_EQ(alloc.live, 2);
    // Dropping to 0 takes the buffer object and its data along, so the live count goes from 2 to
    // 0.
    EXPECT_EQ(io(heap_stream, io_slot::RELEASE), 0u);
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(MemoryStreamTest, SettingDataCopiesOrAdopts) {
    make(false);
    std::vector<u8> source = bytes(6);
    // Copy: later changes of the source do not reach the stream.
    EXPECT_EQ(lo32(f_00279918(s(), gaddr(source.data()), 6, 0, StackArgs(gsp(), {1, 0}).sp)), 1u);
    source[0] = 50;
    EXPECT_EQ(read_all(), bytes(6));
    // The stream reads from a block of its own. The fourth argument was 0, which asks for a copy;
    // the calls below pass 1 to adopt the caller's bytes.
    EXPECT_NE(ref<SharedByteBuffer>(m.buffer).data, gaddr(source.data()));

    // Adopting without ownership: the caller's block is the data and is never freed.
    EXPECT_EQ(lo32(f_00279918(s(), gaddr(source.data()), 6, 1, StackArgs(gsp(), {0, 0}).sp)), 1u);
    // The first stack argument, 0 here, says that the stream does not own the bytes. The second,
    // also 0, leaves the choice of allocator to the stream.
    EXPECT_EQ(ref<SharedByteBuffer>(m.buffer).data, gaddr(source.data()));
    EXPECT_EQ(ref<SharedByteBuffer>(m.buffer).count, 1);
    EXPECT_EQ(m.size, 6u);
    EXPECT_EQ(alloc.live, 1);  // the buffer object only
    // Adopting zero bytes still makes a buffer over the pointer.
    EXPECT_EQ(lo32(f_00279918(s(), gaddr(source.data()), 0, 1, StackArgs(gsp(), {0, 0}).sp)), 1u);
    EXPECT_EQ(ref<SharedByteBuffer>(m.buffer).data, gaddr(source.data()));
    EXPECT_EQ(m.size, 0u);
    // The close slot empties the stream.
    EXPECT_EQ(io(s(), io_slot::CLOSE), 1u);
    EXPECT_EQ(m.buffer, 0u);
    EXPECT_EQ(alloc.live, 0);
    // The vector still holds its changed byte, so closing released the buffer object without
    // touching the adopted data.
    EXPECT_EQ(source[0], 50);
}

TEST_F(MemoryStreamTest, SettingDataKeepsTheStreamWhenAnAllocationFails) {
    make(false);
    std::vector<u8> source = bytes(6);
    f_00279918(s(), gaddr(source.data()), 6, 0, StackArgs(gsp(), {1, 0}).sp);
    const MemoryIoStream before = m;
    // The data block is given, the buffer object is not.
    struct OneShot {
        TestAllocator a;
        static uint64_t aligned_fails(u32, u32, u32, u32, u32) { return 0; }
    } one;
    u32 table[5];
    // Works on a copy of the allocator's method table in which only slot 3 is replaced by one that
    // answers 0. The data block is still granted through the other slot, so the failure comes
    // after the first allocation.
    std::memcpy(table, ptr<void>(one.a.vtable), sizeof table);
    table[3] = ktest::stub_of("ftest_aligned_fails", OneShot::aligned_fails);
    one.a.vtable = gaddr(table);
    EXPECT_EQ(lo32(f_00279918(s(), gaddr(source.data()), 6, 0, StackArgs(gsp(), {1, one.a.addr()}).sp)), 0u);
    EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
    // The data block already granted was given back, and the stream still has its old buffer.
    EXPECT_EQ(one.a.live, 0);
    EXPECT_EQ(read_all(), bytes(6));
    destroy();
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(MemoryStreamTest, ConstructorsFromBytes) {
    std::vector<u8> source = bytes(12);
    MemoryIoStream a{}, b{};
    // The stack arguments are the ownership flag, the allocator and the name.
    f_00279b48(gaddr(&a), gaddr(source.data()), 12, 0, StackArgs(gsp(), {1, alloc.addr(), 0x77}).sp);
    EXPECT_EQ(a.size, 12u);
    EXPECT_EQ(a.name, 0x77u);
    EXPECT_EQ(a.allocator, alloc.addr());
    f_00279bd0(gaddr(&b), 0, 0, 0, StackArgs(gsp(), {1, 0, 0}).sp);
    // No bytes and no length give a stream without a buffer, so b has nothing to release.
    EXPECT_EQ(b.buffer, 0u);
    EXPECT_EQ(b.factor, MEMORY_STREAM_MIN_FACTOR);
    f_0026d208(gaddr(&a), 0, 0, 0, gsp());
    EXPECT_EQ(alloc.live, 0);
}

// ---- the whole-file reader of the core runtime ----

// Counts the blocks that the system layer's allocator hands out while it lives (the reader's
// stream takes its buffers and their bytes there), passing every call on.
class CountedSystemAllocator {
public:
    // Puts a changed copy of the allocator's method table in place of the real one. The object
    // must be known before its table pointer can be saved, which holds because members are
    // initialised in the order of their declaration.
    CountedSystemAllocator() : object(lo32(f_0027e560(0, 0, 0, 0, gsp()))), saved(ref<u32>(object)) {
        for (u32 i = 0; i < 5; i++) table[i] = ref<u32>(saved + 4 * i);
        // The original table is stored before the new one is installed at the end, since the
        // replaced slots look it up on their first call.
        forward() = saved;
        table[2] = ktest::stub_of("wholefile_test_allocate", allocate);
        table[3] = ktest::stub_of("wholefile_test_aligned", aligned);
        count() = 0;
        ref<u32>(object) = gaddr(table);
    }
    // Restores the pointer before the table in this object goes away. The count and the saved
    // table are shared statics, so only one such object may exist at a time.
    ~CountedSystemAllocator() { ref<u32>(object) = saved; }
    int allocations() const { return count(); }

private:
    static int& count() {
        static int n = 0;
        return n;
    }
    static u32& forward() {
        static u32 table = 0;
        return table;
    }
    static u32 original(u32 slot) { return ref<u32>(forward() + 4 * slot); }
    static uint64_t allocate(u32 self, u32 size, u32 name, u32 flags, u32 sp) {
        count()++;
        // Goes through the saved table; a call through the object's own table would come back here
        // without end.
        return call_ind(original(2), self, size, name, flags, sp);
    }
    static uint64_t aligned(u32 self, u32 size, u32 name, u32 flags, u32 sp) {
        count()++;
        return call_ind(original(3), self, size, name, flags, sp);
    }
    u32 object, saved;
    u32 table[5];
};

class WholeFileReader : public MemoryStreamTest {
protected:
    u32 read_file(const std::string& path) {
        source = {0, 1, 0, alloc.addr()};
        // The wide text is kept in a member, so the address handed to the reader outlives this
        // function.
        name = wide(path);
        return lo32(f_0028a718(gaddr(&source), gaddr(name.c_str()), 0, 0, gsp()));
    }
    cvtest::TempDir dir;
    StreamSource source{};
    std::u16string name;
};

// The stream holds the file in one block of its length, and grows afterwards as the reader's
// stream does (to the end of each write).
TEST_F(WholeFileReader, ReadsTheWholeFileIntoAStreamAtItsStart) {
    for (u32 n : {0u, 1u, 10000u, 25001u, 1234567u}) {
        std::vector<u8> data(n);
        for (u32 i = 0; i < n; i++) data[i] = u8(i * 7 + 3);
        cvtest::write_bytes(dir.file("f.bin"), data);
        // Created after the file has been written, and new in each pass, so the count starts at 0
        // and covers the reader alone.
        CountedSystemAllocator counted;
        const u32 stream = read_file(dir.file("f.bin"));
        // The first 1,024-byte block, then one block of the file's length with its buffer
        // object: a file read in many pieces is not moved once per piece.
        EXPECT_LE(counted.allocations(), 3) << n;
        ASSERT_NE(stream, 0u) << n;
        EXPECT_EQ(io(stream, io_slot::SIZE), n);
        EXPECT_EQ(io(stream, io_slot::TELL, 0), 0u);
        // Asks for one byte more than the file has, so a stream that ran past its size would be
        // noticed. It also keeps the buffer from being empty when n is 0.
        std::vector<u8> back(n + 1);
        EXPECT_EQ(io(stream, READ, gaddr(back.data()), n + 1), n);
        back.resize(n);
        EXPECT_EQ(back, data) << n;
        const MemoryIoStream& m = ref<MemoryIoStream>(stream);
        EXPECT_EQ(m.capacity, n);
        EXPECT_EQ(m.factor, MEMORY_STREAM_MIN_FACTOR);
        EXPECT_EQ(m.growable, 1);
        // The reader's stream belongs to the caller, so each pass deletes its own.
        io(stream, io_slot::DELETING_DESTRUCTOR);
    }
}

TEST_F(WholeFileReader, AMissingFileGivesNoStream) { EXPECT_EQ(read_file(dir.file("missing.bin")), 0u); }

}  // namespace
