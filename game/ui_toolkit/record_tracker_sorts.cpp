// The record tracker's container routines: three instances of one introspective sort (records by
// a flags word, records by a comparison callback, UTF-16 text pointers), the category-name hash
// map's insertion and rehash, and the growth of the record and word vectors.
//
// The sort: quick-sort steps with a median-of-three pivot while more than 28 elements remain and
// the budget (twice floor(log2 n)) lasts, a heap sort in place when the budget runs out, and a
// final insertion sort (with the bound check over the first 28 elements, without it beyond).
#include <cstring>
#include <vector>

#include "game/core/kernel_types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/record_tracker.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 SORT_LIMIT = 28;
constexpr u32 RECORD_SIZE = sizeof(TrackedRecord);
constexpr u32 BUCKETS_FLAGS = 0x400000;
constexpr u32 NAME_NODE_SIZE = 12;
// The category-name map's hash: h = c ^ (h * M) over the key's bytes.
constexpr u32 NAME_HASH_SEED = 2166136261u;
constexpr u32 NAME_HASH_MULTIPLIER = 16777619u;

// ---- the comparisons ----

int compare_numbers(s32 a, s32 b) { return a < b ? -1 : (a > b ? 1 : 0); }
int compare_strings(u32 a, u32 b) {
    return std::strcmp(a ? ptr<const char>(a) : "", b ? ptr<const char>(b) : "");
}

// Record A before record B under the flags: the selected fields in their fixed priority, the
// first difference deciding.
bool record_before(u32 flags, const TrackedRecord& a, const TrackedRecord& b) {
    struct Field {
        u32 flag;
        int (*compare)(const TrackedRecord&, const TrackedRecord&);
    };
    static const Field kOrder[] = {
        {TrackerColumn::Count,
         [](const TrackedRecord& x, const TrackedRecord& y) { return compare_numbers(x.count, y.count); }},
        {TrackerColumn::Category,
         [](const TrackedRecord& x, const TrackedRecord& y) {
             return compare_numbers(s32(x.category - y.category) / s32(sizeof(TrackerCategory)), 0);
         }},
        {TrackerColumn::Kind,
         [](const TrackedRecord& x, const TrackedRecord& y) { return compare_strings(x.kind, y.kind); }},
        {TrackerColumn::Key, [](const TrackedRecord& x,
                                const TrackedRecord& y) { return compare_numbers(s32(x.key), s32(y.key)); }},
        {TrackerColumn::Label,
         [](const TrackedRecord& x, const TrackedRecord& y) { return compare_strings(x.label, y.label); }},
        {TrackerColumn::Path,
         [](const TrackedRecord& x, const TrackedRecord& y) { return compare_strings(x.path, y.path); }},
        {TrackerColumn::Location,
         [](const TrackedRecord& x, const TrackedRecord& y) {
             return compare_numbers(x.location, y.location);
         }},
        {TrackerColumn::Amount,
         [](const TrackedRecord& x, const TrackedRecord& y) { return compare_numbers(x.amount, y.amount); }},
        {TrackerColumn::Total,
         [](const TrackedRecord& x, const TrackedRecord& y) { return compare_numbers(x.total, y.total); }},
        {TrackerColumn::CountLast,
         [](const TrackedRecord& x, const TrackedRecord& y) { return compare_numbers(x.count, y.count); }},
    };
    for (const Field& f : kOrder) {
        if (!(flags & f.flag)) continue;
        const int d = f.compare(a, b);
        if (d) return d < 0;
    }
    return false;
}

// UTF-16 texts unit by unit as unsigned numbers; a text before every longer text it begins.
bool text_before(u32 a, u32 b) {
    static const u16 empty = 0;
    const u16* x = a ? ptr<u16>(a) : &empty;
    const u16* y = b ? ptr<u16>(b) : &empty;
    for (;; x++, y++) {
        if (*x != *y) return *x < *y;
        if (!*x) return false;
    }
}

// ---- the one sort over elements of a fixed size ----

// Orders elements of `size` bytes in guest memory; before(a, b) takes element addresses.
template <class Before>
struct Sorter {
    u32 size;
    Before before;

    u32 at(u32 first, u32 i) const { return first + i * size; }
    void swap(u32 a, u32 b) const {
        u8 t[RECORD_SIZE];
        std::memcpy(t, ptr<void>(a), size);
        std::memmove(ptr<void>(a), ptr<void>(b), size);
        std::memcpy(ptr<void>(b), t, size);
    }
    void copy(u32 to, u32 from) const { std::memmove(ptr<void>(to), ptr<void>(from), size); }

    u32 median(u32 a, u32 b, u32 c) const {
        if (before(a, b)) return before(b, c) ? b : (before(a, c) ? c : a);
        return before(a, c) ? a : (before(b, c) ? c : b);
    }

    // Sift down from `hole` (the value to place at `value`), then push it up no higher than `top`.
    void adjust(u32 first, s32 top, s32 length, s32 hole, u32 value) const {
        s32 child = hole;
        while (child < (length - 1) / 2) {
            child = 2 * (child + 1);
            if (before(at(first, child), at(first, child - 1))) child--;
            copy(at(first, hole), at(first, child));
            hole = child;
        }
        if ((length & 1) == 0 && child == (length - 2) / 2) {
            child = 2 * (child + 1);
            copy(at(first, hole), at(first, child - 1));
            hole = child - 1;
        }
        s32 parent = (hole - 1) / 2;
        while (hole > top && before(at(first, parent), value)) {
            copy(at(first, hole), at(first, parent));
            hole = parent;
            parent = (hole - 1) / 2;
        }
        copy(at(first, hole), value);
    }

    void make_heap(u32 first, u32 last) const {
        const s32 n = s32((last - first) / size);
        if (n < 2) return;
        u8 value[RECORD_SIZE];
        for (s32 parent = (n - 2) / 2;; parent--) {
            std::memcpy(value, ptr<void>(at(first, parent)), size);
            adjust(first, parent, n, parent, gaddr(value));
            if (parent == 0) break;
        }
    }

    // The first element goes to the last place; the last value is sifted in over the rest.
    void pop_heap(u32 first, u32 last) const {
        u8 value[RECORD_SIZE];
        const u32 back = last - size;
        std::memcpy(value, ptr<void>(back), size);
        copy(back, first);
        adjust(first, 0, s32((back - first) / size), 0, gaddr(value));
    }

    // Heap selection: the smallest (middle - first) elements sorted into [first, middle).
    void heap_select_sort(u32 first, u32 middle, u32 last) const {
        make_heap(first, middle);
        for (u32 e = middle; e < last; e += size)
            if (before(e, first)) {
                u8 value[RECORD_SIZE];
                std::memcpy(value, ptr<void>(e), size);
                copy(e, first);
                adjust(first, 0, s32((middle - first) / size), 0, gaddr(value));
            }
        for (u32 end = middle; end - first > size; end -= size) pop_heap(first, end);
    }

    u32 partition(u32 first, u32 last, u32 pivot) const {
        for (;;) {
            while (before(first, pivot)) first += size;
            last -= size;
            while (before(pivot, last)) last -= size;
            if (first >= last) return first;
            swap(first, last);
            first += size;
        }
    }

    void introsort_loop(u32 first, u32 last, u32 budget) const {
        while ((last - first) / size > SORT_LIMIT) {
            if (budget == 0) {
                heap_select_sort(first, last, last);
                return;
            }
            budget--;
            const u32 n = (last - first) / size;
            u8 pivot[RECORD_SIZE];
            std::memcpy(pivot, ptr<void>(median(first, at(first, n / 2), last - size)), size);
            const u32 cut = partition(first, last, gaddr(pivot));
            introsort_loop(cut, last, budget);
            last = cut;
        }
    }

    // Moves the element at `e` down while it is before its left neighbour; with the bound check
    // it stops at `first`.
    void insert(u32 first, u32 e, bool bounded) const {
        u8 value[RECORD_SIZE];
        std::memcpy(value, ptr<void>(e), size);
        if (bounded && before(gaddr(value), first)) {
            std::memmove(ptr<void>(first + size), ptr<void>(first), e - first);
            copy(first, gaddr(value));
            return;
        }
        u32 hole = e;
        while (before(gaddr(value), hole - size)) {
            copy(hole, hole - size);
            hole -= size;
        }
        copy(hole, gaddr(value));
    }

    void insertion_sort(u32 first, u32 last) const {
        if (first == last) return;
        for (u32 e = first + size; e < last; e += size) insert(first, e, true);
    }

    void final_insertion_sort(u32 first, u32 last) const {
        if ((last - first) / size > SORT_LIMIT) {
            insertion_sort(first, at(first, SORT_LIMIT));
            for (u32 e = at(first, SORT_LIMIT); e < last; e += size) insert(first, e, false);
        } else {
            insertion_sort(first, last);
        }
    }

    void sort(u32 first, u32 last) const {
        if (first == last) return;
        introsort_loop(first, last, 2 * floor_log2((last - first) / size));
        final_insertion_sort(first, last);
    }

    static u32 floor_log2(u32 n) {
        u32 k = 0;
        while (n > 1) {
            n >>= 1;
            k++;
        }
        return k;
    }
};

template <class Before>
Sorter<Before> sorter(u32 size, Before before) {
    return Sorter<Before>{size, before};
}

auto by_flags(u32 flags) {
    return sorter(RECORD_SIZE, [flags](u32 a, u32 b) {
        return record_before(flags, ref<TrackedRecord>(a), ref<TrackedRecord>(b));
    });
}

// A sorter over a copy of the comparison holder, made and destroyed by the holder protocol.
struct HolderComparison {
    CallbackHolder holder{};
    HolderComparison(u32 source, u32 sp) : sp_(sp) { callback_copy(holder, ref<CallbackHolder>(source), sp); }
    ~HolderComparison() { callback_destroy(holder, sp_); }
    HolderComparison(const HolderComparison&) = delete;
    auto sorter() const {
        return ::sorter(RECORD_SIZE, [this](u32 a, u32 b) {
            return (lo32(callback_invoke(holder, a, b, 0, sp_)) & 0xFF) != 0;
        });
    }

private:
    u32 sp_;
};

auto by_text() {
    return sorter(4, [](u32 a, u32 b) { return text_before(ref<u32>(a), ref<u32>(b)); });
}

// ---- category-name map ----

struct CategoryNameMap {
    u32 word0;
    u32 buckets;
    u32 bucket_count;
    u32 count;
    HashPolicy policy;
    u32 allocator;
};
static_assert(offsetof(CategoryNameMap, buckets) == 4 && offsetof(CategoryNameMap, policy) == 16 &&
              sizeof(CategoryNameMap) == 32);

struct NameNode {
    u32 key;  // C string, compared by address
    u32 value;
    u32 next;
};

u32 name_hash(u32 key) {
    u32 h = NAME_HASH_SEED;
    for (const u8* c = ptr<u8>(key); *c; c++) h = *c ^ (h * NAME_HASH_MULTIPLIER);
    return h;
}

struct PolicyAnswer {
    u8 grow;
    u32 count;
};

// Inserts a copy of a record at `position` of a vector {begin, end, capacity end, allocator} of
// `size`-byte elements; the element may lie inside the vector. Answers false when new storage
// cannot be had (nothing changes then).
bool vector_insert(u32 vector, u32 position, u32 element, u32 size, bool container_storage, u32 sp) {
    auto& v = ref<ObjectVector>(vector);
    if (v.end < v.cap_end) {
        if (element >= position && element < v.end) element += size;  // it moves up with the tail
        std::memmove(ptr<void>(position + size), ptr<void>(position), v.end - position);
        std::memmove(ptr<void>(position), ptr<void>(element), size);
        v.end += size;
        return true;
    }
    const u32 bytes = v.end - v.begin;
    const u32 new_bytes = bytes ? 2 * bytes : size;
    const u32 storage = container_storage ? lo32(f_00348298(vector + 12, new_bytes, 0, 0, sp))
                                          : lo32(f_0027e8e8(new_bytes, 0, 0, 0, sp));
    if (!storage) return false;
    const u32 before = position - v.begin;
    std::memcpy(ptr<void>(storage), ptr<void>(v.begin), before);
    std::memcpy(ptr<void>(storage + before), ptr<void>(element), size);
    std::memcpy(ptr<void>(storage + before + size), ptr<void>(position), v.end - position);
    if (v.begin) {
        if (container_storage)
            f_00348290(vector + 12, v.begin, bytes, 0, sp);
        else
            f_0027e660(v.begin, 0, 0, 0, sp);
    }
    v.begin = storage;
    v.end = storage + bytes + size;
    v.cap_end = storage + new_bytes;
    return true;
}

}  // namespace

GUEST_TABLE(vt_RecordFlagsComparison, f_00308ab0, f_00308c04);

void tracker_insert_texts_unguarded(u32 from, u32 last) {
    const auto s = by_text();
    for (u32 e = from; e < last; e += 4) s.insert(from, e, false);
}

// ---- record sort by flags ----

GUEST_FN(f_00309890) {
    by_flags(r2).sort(r0, r1);
    return ret(0);
}
GUEST_FN(f_00309518) {
    by_flags(r3).introsort_loop(r0, r1, r2);
    return ret(0);
}
// Sift (first, top, length, hole; stack: value address, flags).
GUEST_FN(f_00308c18) {
    by_flags(stack_arg(sp, 1)).adjust(r0, s32(r1), s32(r2), s32(r3), stack_arg(sp, 0));
    return ret(0);
}
GUEST_FN(f_00308dbc) {
    by_flags(r2).insertion_sort(r0, r1);
    return ret(0);
}
// The comparison (flags address, A, B): A comes before B.
GUEST_FN(f_00308ad4) {
    return ret(record_before(ref<u32>(r0), ref<TrackedRecord>(r1), ref<TrackedRecord>(r2)));
}
// The comparison as the invoker of a plain holder whose storage word is the flags word.
GUEST_FN(f_00308c04) { return ret(lo32(f_00308ad4(r0, r1, r2, 0, sp)) & 0xFF); }

// ---- record sort by a comparison holder ----

GUEST_FN(f_0030d95c) {
    HolderComparison c(r2, sp);
    c.sorter().sort(r0, r1);
    return ret(0);
}
GUEST_FN(f_0030b05c) {
    HolderComparison c(r3, sp);
    c.sorter().introsort_loop(r0, r1, r2);
    return ret(0);
}
GUEST_FN(f_00309da8) {
    HolderComparison c(r3, sp);
    return ret(c.sorter().median(r0, r1, r2));
}
GUEST_FN(f_0030abf8) {
    HolderComparison c(r3, sp);
    c.sorter().heap_select_sort(r0, r1, r2);
    return ret(0);
}
GUEST_FN(f_0030a938) {
    HolderComparison c(r2, sp);
    c.sorter().make_heap(r0, r1);
    return ret(0);
}
// Sift (first, top, length, hole; stack: value address, holder address).
GUEST_FN(f_0030a6e4) {
    HolderComparison c(stack_arg(sp, 1), sp);
    c.sorter().adjust(r0, s32(r1), s32(r2), s32(r3), stack_arg(sp, 0));
    return ret(0);
}
GUEST_FN(f_0030aac0) {
    HolderComparison c(r2, sp);
    c.sorter().pop_heap(r0, r1);
    return ret(0);
}
GUEST_FN(f_00309a04) {
    HolderComparison c(r2, sp);
    c.sorter().insertion_sort(r0, r1);
    return ret(0);
}

// ---- sort of UTF-16 text pointers ----

GUEST_FN(f_0030bae4) {
    by_text().introsort_loop(r0, r1, r2);
    return ret(0);
}
// Sift (first, top, length, hole; stack: value address).
GUEST_FN(f_00309e9c) {
    by_text().adjust(r0, s32(r1), s32(r2), s32(r3), stack_arg(sp, 0));
    return ret(0);
}
GUEST_FN(f_00309af4) {
    by_text().insertion_sort(r0, r1);
    return ret(0);
}

// ---- category-name map ----

// Insert (result {node, bucket address, inserted byte}, map, entry {key, value}): a node with the
// same key address is found and kept.
GUEST_FN(f_00309c30) {
    auto& m = ref<CategoryNameMap>(r1);
    const u32 key = ref<u32>(r2), value = ref<u32>(r2 + 4);
    const u32 hash = name_hash(key);
    u32 bucket = m.buckets + 4 * (hash % m.bucket_count);
    for (u32 n = ref<u32>(bucket); n; n = ref<NameNode>(n).next)
        if (ref<NameNode>(n).key == key) {
            ref<u32>(r0) = n;
            ref<u32>(r0 + 4) = bucket;
            ref<u8>(r0 + 8) = 0;
            return ret(r0);
        }
    PolicyAnswer answer{};
    f_00293584(gaddr(&answer), r1 + offsetof(CategoryNameMap, policy), m.bucket_count, m.count,
               StackArgs(sp, {1}).sp);
    const u32 node = lo32(f_0034825c(r1 + offsetof(CategoryNameMap, allocator), NAME_NODE_SIZE, 0, 0, sp));
    if (!node) {
        ref<u32>(r0) = 0;
        ref<u32>(r0 + 4) = bucket;
        ref<u8>(r0 + 8) = 0;
        return ret(r0);
    }
    ref<NameNode>(node) = {key, value, 0};
    if (answer.grow) {
        f_00309418(r1, answer.count, 0, 0, sp);
        bucket = m.buckets + 4 * (hash % m.bucket_count);
    }
    ref<NameNode>(node).next = ref<u32>(bucket);
    ref<u32>(bucket) = node;
    m.count++;
    ref<u32>(r0) = node;
    ref<u32>(r0 + 4) = bucket;
    ref<u8>(r0 + 8) = 1;
    return ret(r0);
}

// Rehash (map, new bucket count): every node moves to the head of its new bucket. When the new
// array cannot be had the map stays as it is.
GUEST_FN(f_00309418) {
    auto& m = ref<CategoryNameMap>(r0);
    const u32 count = r1;
    const u32 array =
        lo32(f_0034825c(r0 + offsetof(CategoryNameMap, allocator), 4 * (count + 1), BUCKETS_FLAGS, 0, sp));
    if (!array) return ret(0);
    std::memset(ptr<void>(array), 0, 4 * count);
    ref<u32>(array + 4 * count) = 0xFFFFFFFFu;
    for (u32 b = 0; b < m.bucket_count; b++) {
        for (u32 n = ref<u32>(m.buckets + 4 * b); n;) {
            const u32 next = ref<NameNode>(n).next;
            const u32 to = array + 4 * (name_hash(ref<NameNode>(n).key) % count);
            ref<NameNode>(n).next = ref<u32>(to);
            ref<u32>(to) = n;
            n = next;
        }
    }
    if (m.bucket_count > 1) f_00348234(0, m.buckets, 4 * (m.bucket_count + 1), 0, sp);
    m.buckets = array;
    m.bucket_count = count;
    return ret(0);
}

// Node allocation (allocator, size).
GUEST_FN(f_00309410) { return f_0034825c(r0, r1, 0, 0, sp); }

// ---- vectors ----

// Insert a copy of a record (vector, position, record): storage from the vector's allocator.
GUEST_FN(f_0030b578) {
    vector_insert(r0, r1, r2, RECORD_SIZE, true, sp);
    return ret(0);
}
// Insert a word (vector, position, address of the word): storage from operator new.
GUEST_FN(f_0030b9b4) {
    vector_insert(r0, r1, r2, 4, false, sp);
    return ret(0);
}
// Reserve room for `count` words (vector, count).
GUEST_FN(f_0030a640) {
    auto& v = ref<ObjectVector>(r0);
    const u32 bytes = 4 * r1;
    if (v.cap_end - v.begin >= bytes) return ret(0);
    const u32 storage = lo32(f_0027e8e8(bytes, 0, 0, 0, sp));
    if (!storage) return ret(0);
    const u32 used = v.end - v.begin;
    if (used) std::memmove(ptr<void>(storage), ptr<void>(v.begin), used);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    v.begin = storage;
    v.end = storage + used;
    v.cap_end = storage + bytes;
    return ret(0);
}
