// The game's C library imports for heap blocks, byte and character strings, number
// conversion and sorting. Guest pointers are host pointers, so most forward to the host.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "libc.h"

namespace {
// The game expects comparisons to answer exactly -1, 0 or 1.
uint64_t sign(int v) { return ret(uint32_t(v > 0 ? 1 : v < 0 ? -1 : 0)); }

const char* cstr(uint32_t a) { return ptr<const char>(a); }
char* str(uint32_t a) { return ptr<char>(a); }

// The blocks handed to the game and not yet returned, and their usable bytes.
std::atomic<int64_t> malloc_blocks{0}, malloc_bytes{0};
void* handed(void* p) {
    if (p) {
        malloc_blocks++;
        malloc_bytes += int64_t(malloc_usable_size(p));
    }
    return p;
}
void returned(void* p) {
    if (!p) return;
    malloc_blocks--;
    malloc_bytes -= int64_t(malloc_usable_size(p));
}

// Stores the end position of a conversion into the guest's end-pointer slot, when it has one.
void store_end(uint32_t slot, const char* end) {
    if (slot) ref<uint32_t>(slot) = gaddr(end);
}
}  // namespace

// ---- heap blocks ----
IMPORT_FN(malloc) {
    tr("malloc");
    return ret(gaddr(handed(std::malloc(r0))));
}
IMPORT_FN(calloc) {
    tr("calloc");
    return ret(gaddr(handed(std::calloc(r0, r1))));
}
// A block that moves is returned and handed out again; a failed move keeps the old one.
IMPORT_FN(realloc) {
    tr("realloc");
    void* old = ptr<void>(r0);
    const int64_t old_bytes = old ? int64_t(malloc_usable_size(old)) : 0;
    void* moved = std::realloc(old, r1);
    if (moved || !r1) {
        if (old) malloc_blocks--;
        malloc_bytes -= old_bytes;
        handed(moved);
    }
    return ret(gaddr(moved));
}
IMPORT_FN(free) {
    tr("free");
    returned(ptr<void>(r0));
    std::free(ptr<void>(r0));
    return 0;
}

GuestMallocUse guest_malloc_use() { return {malloc_blocks.load(), malloc_bytes.load()}; }

// ---- byte blocks ----
// The game's copies may overlap, so memcpy moves like memmove.
IMPORT_FN(memcpy) {
    tr("memcpy");
    std::memmove(ptr<void>(r0), ptr<void>(r1), r2);
    return ret(r0);
}
IMPORT_FN(memmove) {
    tr("memmove");
    std::memmove(ptr<void>(r0), ptr<void>(r1), r2);
    return ret(r0);
}
IMPORT_FN(memset) {
    tr("memset");
    std::memset(ptr<void>(r0), int(r1), r2);
    return ret(r0);
}
IMPORT_FN(memcmp) {
    tr("memcmp");
    return sign(std::memcmp(ptr<void>(r0), ptr<void>(r1), r2));
}

// ---- character strings ----
IMPORT_FN(strcmp) {
    tr("strcmp");
    return sign(std::strcmp(cstr(r0), cstr(r1)));
}
IMPORT_FN(strncmp) {
    tr("strncmp");
    return sign(std::strncmp(cstr(r0), cstr(r1), r2));
}
IMPORT_FN(strlen) {
    tr("strlen");
    return ret(uint32_t(std::strlen(cstr(r0))));
}
IMPORT_FN(strcpy) {
    tr("strcpy");
    return ret(gaddr(std::strcpy(str(r0), cstr(r1))));
}
IMPORT_FN(strncpy) {
    tr("strncpy");
    return ret(gaddr(std::strncpy(str(r0), cstr(r1), r2)));
}
IMPORT_FN(strcat) {
    tr("strcat");
    return ret(gaddr(std::strcat(str(r0), cstr(r1))));
}
IMPORT_FN(strchr) {
    tr("strchr");
    return ret(gaddr(std::strchr(cstr(r0), int(r1))));
}
IMPORT_FN(strrchr) {
    tr("strrchr");
    return ret(gaddr(std::strrchr(cstr(r0), int(r1))));
}
IMPORT_FN(strstr) {
    tr("strstr");
    return ret(gaddr(std::strstr(cstr(r0), cstr(r1))));
}
IMPORT_FN(strdup) {
    tr("strdup");
    return ret(gaddr(handed(::strdup(cstr(r0)))));
}
// One tokenizer state for the whole process, as the platform's strtok keeps it.
IMPORT_FN(strtok) {
    tr("strtok");
    return ret(gaddr(std::strtok(str(r0), cstr(r1))));
}
// The guest's wide characters are 32-bit units.
IMPORT_FN(wcslen) {
    tr("wcslen");
    uint32_t n = 0;
    while (ref<uint32_t>(r0 + 4 * n) != 0) n++;
    return ret(n);
}

// ---- number conversion ----
IMPORT_FN(atoi) {
    tr("atoi");
    return ret(uint32_t(std::strtol(cstr(r0), nullptr, 10)));
}
IMPORT_FN(strtol) {
    tr("strtol");
    char* end = nullptr;
    long v = std::strtol(cstr(r0), &end, int(r2));
    store_end(r1, end);
    return ret(uint32_t(v));
}
IMPORT_FN(strtoul) {
    tr("strtoul");
    char* end = nullptr;
    unsigned long v = std::strtoul(cstr(r0), &end, int(r2));
    store_end(r1, end);
    return ret(uint32_t(v));
}
IMPORT_FN(strtod) {
    tr("strtod");
    char* end = nullptr;
    double v = std::strtod(cstr(r0), &end);
    store_end(r1, end);
    return retd(v);
}
// The host generator; the host never seeds it.
IMPORT_FN(lrand48) {
    tr("lrand48");
    return ret(uint32_t(::lrand48()));
}

// ---- sorting ----
// A Shell sort with halving gaps; each comparison runs the guest's comparison function with the
// address of an array element and of the held element. Not stable.
IMPORT_FN(qsort) {
    tr("qsort");
    const uint32_t base = r0, count = r1, size = r2, compare = r3;
    if (count < 2) return 0;
    void* held = std::malloc(size ? size : 1);
    if (!held) return 0;
    const uint32_t tmp = gaddr(held);
    auto at = [&](uint32_t k) { return base + k * size; };
    // the guest comparison of the element at k with the held element
    auto after_held = [&](uint32_t k) { return int32_t(lo32(call_ind(compare, at(k), tmp, 0, 0, sp))) > 0; };
    for (uint32_t gap = count / 2; gap > 0; gap /= 2) {
        for (uint32_t i = gap; i < count; i++) {
            std::memcpy(held, ptr<void>(at(i)), size);
            uint32_t j = i;
            for (; j >= gap && after_held(j - gap); j -= gap)
                std::memcpy(ptr<void>(at(j)), ptr<void>(at(j - gap)), size);
            std::memcpy(ptr<void>(at(j)), held, size);
        }
    }
    std::free(held);
    return 0;
}
