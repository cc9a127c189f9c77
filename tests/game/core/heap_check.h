// Test helpers for the heap: a private heap over a caller-supplied core, thin wrappers over the
// entry points, and a checker of the heap's structural invariants.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "game/core/heap.h"
#include "protos.h"
#include "test_support.h"

namespace coretest {

// Loads the stand-in library once per test executable and creates the global heap (as the
// library's initialiser does at load).
inline void ensure_environment() {
    // The static is shared by every source file that includes this inline function, so the library
    // is loaded and f_0027e72c called once per executable. The load comes first because the call
    // needs the library.
    static bool done = false;
    if (done) return;
    cvtest::load_standin();
    f_0027e72c(0, 0, 0, 0, g_sp0);
    done = true;
}

inline u32 SP() { return g_sp0; }

// A heap object with its own first core segment (host memory, never released).
class TestHeap {
public:
    // With with_core false the heap is started with address 0 and size 0, and core_ stays null.
    // Otherwise core_size should be a multiple of 4096, as aligned_alloc expects; the 4 MiB
    // default is.
    explicit TestHeap(u32 core_size = 4u << 20, bool with_core = true) {
        // The bytes start out unset, so no field of the heap may be read before f_0029dd10 has run
        // on them.
        heap_mem_ = std::aligned_alloc(8, sizeof(Heap));
        core_size_ = core_size;
        if (with_core) core_ = std::aligned_alloc(4096, core_size);
        u32 sp = StackArgs(SP(), {0, 0, 0}).sp;
        f_0029dd10(addr(), core_ ? gaddr(core_) : 0, core_ ? core_size : 0, 0, sp);
    }
    ~TestHeap() {
        // The heap is torn down while its object and core are still allocated; freeing a null
        // core_ does nothing.
        f_0029f10c(addr(), 0, 0, 0, SP());
        std::free(core_);
        std::free(heap_mem_);
    }
    // A copy would free the same two allocations a second time.
    TestHeap(const TestHeap&) = delete;
    TestHeap& operator=(const TestHeap&) = delete;

    u32 addr() const { return gaddr(heap_mem_); }
    Heap& h() const { return ref<Heap>(addr()); }
    u32 core() const { return gaddr(core_); }
    u32 core_size() const { return core_size_; }

    u32 alloc(u32 n, u32 flags = 0) { return lo32(f_0029e8c0(addr(), n, flags, 0, SP())); }
    void free(u32 p) { f_0029ebb0(addr(), p, 0, 0, SP()); }
    u32 realloc(u32 p, u32 n, u32 flags = 0) { return lo32(f_0029eec4(addr(), p, n, flags, SP())); }
    u32 aligned(u32 n, u32 a, u32 o, u32 flags = 0) {
        // Four arguments go directly; a fifth, here the flags, goes through StackArgs, whose sp
        // then replaces SP().
        return lo32(f_0029f860(addr(), n, a, o, StackArgs(SP(), {flags}).sp));
    }
    // The delayed-free test reads 0xFFFFFFFF from here as the sign that a block has been freed.
    u32 usable(u32 p) { return lo32(f_0029c524(addr(), p, 0, 0, SP())); }
    void option(u32 opt, u32 value) { f_0029daa0(addr(), opt, value, 0, SP()); }

private:
    void* heap_mem_ = nullptr;
    void* core_ = nullptr;
    u32 core_size_ = 0;
};

// Backing up 8 bytes makes the bin's pair of words line up with the fd and bk of a chunk, so the
// list header can be walked like any other chunk.
inline u32 bin_hdr(Heap& h, u32 i) { return gaddr(&h.bins[2 * i]) - 8; }
inline u32 csize(u32 c) { return heap::chunk_size(c); }

// Where each listed chunk sits: bin index (1 = unsorted) or 200 + fast list index.
inline std::string check_heap(Heap& h) {
    using heap::C;
    // Findings gather here and an empty result means a sound heap. A list that does not end
    // returns its own message alone.
    std::ostringstream err;
    std::map<u32, u32> listed;
    const u32 LIMIT = 1u << 22;
    for (u32 i = 1; i < HEAP_BINS; i++) {
        u32 hd = bin_hdr(h, i);
        u32 prev_size = 0, n = 0;
        for (u32 c = C(hd).fd; c != hd; c = C(c).fd) {
            if (++n > LIMIT) return "bin list does not end";
            // For the last chunk fd is the header, so this also checks the header's bk.
            if (C(C(c).fd).bk != c) err << "broken back link in bin " << i << " at " << std::hex << c << "\n";
            if (listed.count(c)) err << "chunk " << std::hex << c << " listed twice\n";
            listed[c] = i;
            u32 s = csize(c);
            // Bin 1 is exempt because unsorted chunks may have any size.
            if (i >= 2 && heap::bin_index(s) != i) err << "chunk of size " << s << " in bin " << i << "\n";
            if (i >= 64 && s < prev_size) err << "large bin " << i << " not sorted\n";
            prev_size = s;
        }
        // One map word covers 32 bins: bin 70 is bit 6 of word 2. A set bit over an empty bin is
        // accepted.
        if (n && i >= 2 && !(h.binmap[i >> 5] & (1u << (i & 31))))
            err << "bin " << i << " filled, map bit clear\n";
        if (i == 127 && n) err << "bin 127 used\n";
    }
    bool any_fast = false;
    for (u32 j = 0; j < HEAP_FAST_LISTS; j++) {
        u32 n = 0;
        // Fast lists are linked one way, through bk, and end at 0 instead of at a header.
        for (u32 c = h.fast[j]; c; c = C(c).bk) {
            if (++n > LIMIT) return "fast list does not end";
            any_fast = true;
            if ((C(c).size & CHUNK_FAST) != CHUNK_FAST) err << "fast chunk without its marks\n";
            // Size 16 belongs on list 0, size 24 on list 1, and so on in steps of 8.
            if (csize(c) / 8 - 2 != j) err << "fast chunk of size " << csize(c) << " on list " << j << "\n";
            if (listed.count(c)) err << "fast chunk " << std::hex << c << " listed twice\n";
            listed[c] = 200 + j;
        }
    }
    if (any_fast && !(h.fast_limit & 1)) err << "fast chunks present but bit 0 of the fast limit clear\n";

    std::set<u32> seen;
    u32 segs = 0;
    u32 shd = gaddr(&h.segments);
    for (u32 seg = h.segments.next; seg != shd; seg = ref<SegmentRecord>(seg).next) {
        if (++segs > 100000) return "segment list does not end";
        const SegmentRecord& s = ref<SegmentRecord>(seg);
        u32 first = s.first_chunk;
        if (first & 7) err << "segment first chunk misaligned\n";
        // Room is left for two 8-byte fence headers. With seg 0x1000, size 0x1004 and first
        // 0x1018, the span 0xFDC rounds down to 0xFD8 and the fence lies at 0x1FF0.
        u32 fence = first + ((seg + s.size - first - 16) & ~7u);
        bool prev_free = false;
        u32 prev = 0;
        for (u32 c = first; c != fence;) {
            u32 sz = csize(c);
            // The walk steps by this size, so a bad one could loop forever or jump past the fence;
            // checking stops here.
            if (sz < MIN_CHUNK || c + sz > fence) {
                err << "bad chunk size " << sz << " at " << std::hex << c << "\n";
                return err.str();
            }
            bool fast = C(c).size & 0x80000000u;
            // A fast chunk counts as in use for its neighbours, so the next chunk must have its
            // previous-in-use bit set.
            bool is_free = !fast && !heap::in_use(c);
            if (c != first) {
                bool bit = C(c).size & CHUNK_PREV_INUSE;
                if (bit == prev_free) err << "previous-in-use bit wrong at " << std::hex << c << "\n";
                if (prev_free && C(c).prev_size != csize(prev))
                    err << "previous size wrong at " << std::hex << c << "\n";
                if (prev_free && is_free) err << "two adjacent free chunks at " << std::hex << c << "\n";
            }
            if (fast && !listed.count(c)) err << "fast-marked chunk not on a fast list\n";
            // The top chunk is free yet belongs to no list.
            if (is_free && c != h.top && !listed.count(c))
                err << "free chunk " << std::hex << c << " in no list\n";
            if (!is_free && !fast && listed.count(c)) err << "in-use chunk " << std::hex << c << " listed\n";
            if (C(c).size & CHUNK_MAPPED) err << "mapped bit inside a segment\n";
            seen.insert(c);
            prev_free = is_free;
            prev = c;
            c += sz;
        }
        if (csize(fence) != 8 || (C(fence + 8).size & CHUNK_SIZE_MASK) != 8 || !(C(fence + 8).size & 1))
            err << "segment fences damaged\n";
    }
    for (auto& [c, where] : listed)
        if (!seen.count(c))
            err << "listed chunk " << std::hex << c << " (list " << std::dec << where
                << ") outside segments\n";
    // A top equal to the header of bin 1 means there is no top chunk yet, so nothing is checked.
    if (h.top != bin_hdr(h, 1)) {
        if (!seen.count(h.top)) err << "top outside the segments\n";
        if (heap::in_use(h.top)) err << "top in use\n";
        if (C(h.top).fd != h.top || C(h.top).bk != h.top) err << "top not self-linked\n";
        // The boundary is the middle of top: a size word of 0x1009 gives 0x804, the flag bits
        // dropping out.
        if (!h.several_segments && h.boundary != h.top + ((C(h.top).size >> 1) & ~3u))
            err << "boundary stale\n";
    }
    if (h.several_segments && h.boundary) err << "boundary with several segments\n";
    u32 mh = gaddr(&h.mapped), nm = 0;
    for (u32 f = C(mh).fd; f != mh; f = C(f).fd) {
        if (++nm > LIMIT) return "mapped list does not end";
        // The list links records at the blocks' ends; prev_size leads back to the chunk, whose own
        // size must lead to the record again.
        u32 c = f - C(f).prev_size;
        if (!(C(c).size & CHUNK_MAPPED) || c + csize(c) != f || C(f).size != 0x13)
            err << "mapped block damaged\n";
    }
    if (s32(nm) != h.mapped_count) err << "mapped count " << h.mapped_count << " but " << nm << " listed\n";
    return err.str();
}

}  // namespace coretest
