// Host blocks standing for the data symbols the library imports (__sF, _ctype_, the case tables,
// vtables and type information of the C++ run-time support, ...). One block per name, zero-filled,
// kept to the end of the run.
#include <cstdlib>
#include <cstring>

#include "host.h"

namespace {
constexpr uint32_t MAX_DATA_OBJECTS = 256;
constexpr uint32_t STACK_CANARY = 0x5A3CE1B7u;

struct DataObj {
    char* name;
    uint32_t addr;
};
DataObj cache[MAX_DATA_OBJECTS];
uint32_t ncache;

bool starts_with(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// A case table has 257 entries of two bytes, one for EOF and one for each byte value, hence 514.
uint32_t payload_size(const char* name) {
    if (std::strcmp(name, "__sF") == 0) return 264;
    if (std::strcmp(name, "_ctype_") == 0) return 257;
    if (starts_with(name, "_tolower_tab_") || starts_with(name, "_toupper_tab_")) return 514;
    return 256;
}

// The classes add up: 'A' gets 0x01 and 0x40, so 0x41; a tab gets 0x08 and 0x20, so 0x28; a space
// gets 0x08 and 0x80, so 0x88.
uint8_t ctype_bits(int c) {
    uint8_t b = 0;
    if (c >= 'A' && c <= 'Z') b |= 0x01;
    if (c >= 'a' && c <= 'z') b |= 0x02;
    if (c >= '0' && c <= '9') b |= 0x04;
    if ((c >= 9 && c <= 13) || c == 32) b |= 0x08;
    bool alnum = (b & 0x07) != 0;
    if (c >= 33 && c <= 126 && !alnum) b |= 0x10;
    if (c <= 31 || c == 127) b |= 0x20;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) b |= 0x40;
    if (c == 32) b |= 0x80;
    return b;
}

void* zalloc(uint32_t size) {
    void* p = std::calloc(1, size);
    if (!p) load_fail("cannot allocate a data object of %u bytes", size);
    return p;
}
}  // namespace

// Asking again for a name gives the same address, so all importers of a symbol share one block.
// The search and the append take no lock.
uint32_t data_object(const char* name) {
    for (uint32_t i = 0; i < ncache; i++)
        if (std::strcmp(cache[i].name, name) == 0) return cache[i].addr;
    if (ncache == MAX_DATA_OBJECTS) load_fail("too many imported data objects (at %s)", name);

    uint8_t* block = static_cast<uint8_t*>(zalloc(payload_size(name) + 16));
    uint32_t obj = gaddr(block);
    if (std::strcmp(name, "__stack_chk_guard") == 0) {
        store32(obj, STACK_CANARY);
    } else if (std::strcmp(name, "__page_size") == 0) {
        store32(obj, 4096);
    }

    bool is_ctype = std::strcmp(name, "_ctype_") == 0;
    bool is_lower = starts_with(name, "_tolower_tab_");
    bool is_upper = starts_with(name, "_toupper_tab_");
    if (is_ctype) {
        // Entry 0 answers for EOF (-1), so character c sits at c + 1. That entry and those for 128
        // to 255 stay zero from the allocation.
        for (int c = 0; c < 128; c++) block[1 + c] = ctype_bits(c);
    } else if (is_lower || is_upper) {
        int16_t* tab = reinterpret_cast<int16_t*>(block);
        tab[0] = -1;
        // Shifted by one like the class table: in the lower-case table 'A' (65) is entry 66 and
        // holds 97. Characters that are no ASCII letters map to themselves.
        for (int c = 0; c < 256; c++) {
            int v = c;
            if (is_lower && c >= 'A' && c <= 'Z') v = c + 32;
            if (is_upper && c >= 'a' && c <= 'z') v = c - 32;
            tab[1 + c] = int16_t(v);
        }
    }
    if (is_ctype || is_lower || is_upper) {
        // The library imports a pointer variable that points at the table.
        uint32_t holder = gaddr(zalloc(16));
        store32(holder, obj);
        obj = holder;
    }
    // The cache keeps its own copy of the name, so the caller's string may go away. For the tables
    // the cached address is the pointer variable's, not the table's.
    cache[ncache++] = {strdup(name), obj};
    return obj;
}
