// Random sequences of allocate, free, reallocate and aligned allocate (all placement flags),
// checked after every step against a shadow model of the live blocks and against the heap's own
// invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "heap_check.h"
#include "sanitizer.h"

using namespace coretest;
using heap::C;

namespace {

// The model's record for one live block, keyed in live_ by the address the caller received. size
// is the requested size, so it may be smaller than what usable() reports.
struct Live {
    u32 size;
    u8 fill;
};

// core_increment does more than set an option: a nonzero value also makes the test expect several
// segments, and zero makes it expect exactly one.
struct Config {
    const char* name;
    u32 core_size;
    u32 core_increment;  // 0: the default
    u32 trim_threshold;  // 0: the default
    u32 seed;
    u32 steps;
};

void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

// The ASSERT macros return only from the helper they stand in, so a failed step leaves the model
// half updated. The caller must test HasFatalFailure() after step() and verify() before going on.
class HeapModel {
public:
    HeapModel(TestHeap& t, u32 seed) : t_(t), rng_(seed) {}

    // Out of 100 draws, about 32 allocate, 30 free, 16 reallocate, 18 allocate aligned, 2 change
    // the fast limit and 2 call f_0029d320. An empty model always allocates, which is what lets
    // do_free() and do_realloc() call any_live().
    void step() {
        u32 op = pick(100);
        if (op < 32 || live_.empty())
            do_alloc();
        else if (op < 62)
            do_free();
        else if (op < 78)
            do_realloc();
        else if (op < 96)
            do_aligned();
        else if (op < 98)
            t_.option(6, pick(3) == 0 ? 0 : pick(90));
        else
            f_0029d320(t_.addr(), 0, 0, 0, SP());
    }

    // Everything the model knows, checked against the heap.
    void verify(u32 step) {
        std::string e = check_heap(t_.h());
        ASSERT_EQ(e, "") << "after step " << step << " (" << last_ << ")";
        std::vector<std::pair<u32, u32>> ranges;
        for (auto& [p, l] : live_) {
            u32 c = p - 8;
            bool mapped = C(c).size & CHUNK_MAPPED;
            ASSERT_GE(t_.usable(p), l.size)
                << "block " << std::hex << p << " after step " << std::dec << step;
            ASSERT_EQ(first_changed(p, l), l.size) << "block " << std::hex << p << " changed after step "
                                                   << std::dec << step << " (" << last_ << ")";
            // An ordinary block covers just its chunk. A mapped one is widened to start prev_size
            // bytes before the chunk and to end 16 bytes after it, so that an overlap with those
            // surroundings counts too.
            u32 lo = mapped ? c - C(c).prev_size : c;
            u32 hi = c + csize(c) + (mapped ? 16 : 0);
            ranges.push_back({lo, hi});
        }
        std::sort(ranges.begin(), ranges.end());
        // Once sorted by start, comparing neighbours is enough to prove all ranges disjoint.
        // Equality is allowed because adjacent chunks touch.
        for (size_t i = 1; i < ranges.size(); i++)
            ASSERT_LE(ranges[i - 1].second, ranges[i].first) << "overlapping blocks after step " << step;
    }

    void free_all() {
        for (auto& [p, l] : live_) t_.free(p);
        live_.clear();
    }

private:
    // Index of the first byte that no longer holds the block's fill (the size when none).
    static u32 first_changed(u32 p, const Live& l) {
        const u8* b = ptr<u8>(p);
        u32 i = 0;
        // Repeats the fill in all four bytes: 0x5A gives 0x5A5A5A5A.
        u32 word = 0x01010101u * l.fill;
        for (; i < l.size && ((p + i) & 3); i++)
            if (b[i] != l.fill) return i;
        // A differing word ends this loop without returning; the byte loop below then starts at
        // that word and finds the exact index.
        for (; i + 4 <= l.size; i += 4)
            if (ref<u32>(p + i) != word) break;
        for (; i < l.size; i++)
            if (b[i] != l.fill) return i;
        return i;
    }

    // The distribution includes both ends, hence n - 1. n must be at least 1, since 0 - 1 would
    // wrap to the whole u32 range.
    u32 pick(u32 n) { return std::uniform_int_distribution<u32>(0, n - 1)(rng_); }

    // Mostly small sizes: 65% are 0 to 99, 23% are 100 to 1999, 11% are 2000 to 39999 and 1% are
    // 120000 to 199999. Zero is a legal request and must still yield a block.
    u32 size() {
        u32 r = pick(100);
        if (r < 65) return pick(100);
        if (r < 88) return 100 + pick(1900);
        if (r < 99) return 2000 + pick(38000);
        return 120000 + pick(80000);
    }

    u32 flags() {
        // Repeated entries act as weights: four of the nine give no flags.
        static const u32 table[] = {
            0, 0, 0, 0, AF_HIGH, AF_HIGH, AF_SKIP_SMALL, AF_SKIP_SMALL | AF_HIGH, 0x400000};
        u32 f = table[pick(sizeof table / sizeof *table)];
        if (pick(50) == 0) f |= AF_MAP;
        return f;
    }

    void fill(u32 p, u32 from, u32 to, u8 v) { std::memset(ptr<void>(p + from), v, to - from); }

    void add(u32 p, u32 n) {
        // The fill is 1 to 255, never 0, so memory that was cleared by mistake shows up as
        // changed.
        u8 v = u8(1 + pick(255));
        fill(p, 0, n, v);
        live_[p] = {n, v};
    }

    u32 any_live() {
        auto it = live_.begin();
        std::advance(it, pick(u32(live_.size())));
        return it->first;
    }

    void do_alloc() {
        u32 n = size(), f = flags();
        last_ = "allocate " + std::to_string(n) + " flags " + std::to_string(f);
        u32 p = t_.alloc(n, f);
        ASSERT_NE(p, 0u) << last_;
        ASSERT_EQ(p % 8, 0u);
        // Must come before add(), which would silently overwrite the entry of a block still live.
        ASSERT_EQ(live_.count(p), 0u) << "block handed out twice";
        add(p, n);
    }

    void do_free() {
        u32 p = any_live();
        last_ = "free";
        live_.erase(p);
        t_.free(p);
    }

    void do_realloc() {
        u32 n = size(), f = pick(2) ? AF_HIGH : 0;
        if (pick(20) == 0) {
            last_ = "reallocate null";
            u32 p = t_.realloc(0, n, f);
            ASSERT_NE(p, 0u);
            add(p, n);
            return;
        }
        u32 p = any_live();
        Live l = live_[p];
        last_ = "reallocate " + std::to_string(l.size) + " to " + std::to_string(n);
        u32 q = t_.realloc(p, n, f);
        ASSERT_NE(q, 0u) << last_;
        // Erase before inserting: when the block stays in place q equals p, and the other order
        // would drop the new entry. l is a copy, so it outlives the erase.
        live_.erase(p);
        const u8* b = ptr<u8>(q);
        for (u32 i = 0; i < std::min(n, l.size); i++) ASSERT_EQ(b[i], l.fill) << last_ << ": byte " << i;
        // Growing from 100 to 300 fills bytes 100 to 299 with the old value, so the block again
        // holds a single fill that verify() can check.
        if (n > l.size) fill(q, l.size, n, l.fill);
        live_[q] = {n, l.fill};
    }

    void do_aligned() {
        static const u32 aligns[] = {1, 4, 8, 16, 24, 32, 64, 100, 256, 4096};
        static const u32 offsets[] = {0, 0, 0, 4, 8, 12, 20, 64};
        // The arguments of pick() must match the lengths of the two tables.
        u32 a = aligns[pick(10)], o = offsets[pick(8)], n = size();
        u32 f = 0;
        if (pick(2)) f |= AF_HIGH;
        if (pick(2)) f |= AF_ALIGNED_SEARCH;
        if (pick(3) == 0) f |= AF_LOW_CANDIDATE;
        if (pick(3) == 0) f |= AF_FORCE_ALIGNED;
        if (pick(30) == 0) f |= AF_MAP;
        last_ = "aligned " + std::to_string(n) + " alignment " + std::to_string(a) + " offset " +
                std::to_string(o) + " flags " + std::to_string(f);
        u32 p = t_.aligned(n, a, o, f);
        ASSERT_NE(p, 0u) << last_;
        u32 ea = a, eo = o;
        if (a <= 8 && o == 0) {
            ea = (f & AF_FORCE_ALIGNED) ? 16 : 8;
        } else {
            // Adding the lowest set bit until one bit is left rounds up to a power of two: 100
            // becomes 104, 112, then 128. Offsets round up to a multiple of 8, so 20 becomes 24.
            ea = a < 16 ? 16 : a;
            while (ea & (ea - 1)) ea += ea & -ea;
            eo = (o + 7) & ~7u;
        }
        // The address plus the offset is aligned, not the address itself: alignment 16 with offset
        // 8 leaves p at 8 modulo 16.
        ASSERT_EQ((p + eo) % ea, 0u) << last_;
        add(p, n);
    }

    TestHeap& t_;
    std::mt19937 rng_;
    std::map<u32, Live> live_;
    std::string last_;
};

class HeapProperty : public ::testing::TestWithParam<Config> {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
};

TEST_P(HeapProperty, RandomOperationsKeepTheHeapAndEveryBlockIntact) {
    const Config& cfg = GetParam();
    TestHeap t(cfg.core_size);
    if (cfg.core_increment) t.option(4, cfg.core_increment);
    if (cfg.trim_threshold) t.option(7, cfg.trim_threshold);
    HeapModel m(t, cfg.seed);
    // The full check reads every live byte. The sanitizer build runs the same operations (the heap
    // goes just as far) but makes the full check every few steps and after the last, to finish in
    // its time limit; a block damaged while live is still found at the next check.
    const u32 verify_every = cvtest::kSanitizerBuild ? 20 : 1;
    // Peaks are kept because segments and mappings can be given back before the run ends.
    u32 max_segments = 0, max_mapped = 0;
    for (u32 i = 0; i < cfg.steps; i++) {
        m.step();
        if (HasFatalFailure()) return;
        if (i % verify_every == 0 || i + 1 == cfg.steps) m.verify(i);
        if (HasFatalFailure()) return;
        u32 n = 0;
        // The segment list is a ring through the header inside the heap; the walk stops on
        // returning there and does not count the header.
        for (u32 s = t.h().segments.next; s != gaddr(&t.h().segments); s = ref<SegmentRecord>(s).next) n++;
        max_segments = std::max(max_segments, n);
        max_mapped = std::max(max_mapped, u32(t.h().mapped_count));
    }
    // The run went where its configuration was meant to take it.
    EXPECT_GT(max_mapped, 0u);
    if (cfg.core_increment) {
        EXPECT_GT(max_segments, 2u);
    } else {
        EXPECT_EQ(max_segments, 1u);
        // With a single segment the boundary must still be set at the end.
        EXPECT_NE(t.h().boundary, 0u);
    }
    m.free_all();
    EXPECT_EQ(check_heap(t.h()), "");
    EXPECT_EQ(t.h().mapped_count, 0);
}

// One large segment keeps the high/low boundary in play; small segments make the heap grow,
// map and give segments back.
INSTANTIATE_TEST_SUITE_P(Seeds, HeapProperty,
                         ::testing::Values(Config{"single1", 8u << 20, 0, 0, 1, 2500},
                                           Config{"single2", 8u << 20, 0, 0, 2, 2500},
                                           Config{"grow1", 256u << 10, 64u << 10, 0x10000, 3, 2500},
                                           Config{"grow2", 128u << 10, 64u << 10, 0x10000, 4, 2500}),
                         [](const ::testing::TestParamInfo<Config>& i) { return std::string(i.param.name); });

}  // namespace
