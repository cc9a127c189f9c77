// Guest data that translated code owns: host-resident vtables and code-address tables,
// data placed at fixed guest addresses of the image, the library's exports and its
// initialiser array.
//
//   GUEST_TABLE(vt_Foo, f_00100000, f_00100010, 0);   // u32 vt_Foo[3], code addresses relocated
//   GUEST_BYTES_AT(0x00420000, "some text");          // bytes the image holds at that address
//   GUEST_WORDS_AT(0x00420100, f_00100000, 7);        // words (code addresses relocated)
//   GUEST_EXPORT("Java_...", f_0027f008);             // dynamic symbol of the image
//   GUEST_INIT(f_0027ee54);                           // entry of the initialiser array
//
// Host-resident tables are filled right after the image is mapped (relocate_guest_tables);
// fixed-address data, exports and initialisers are written into the stand-in library by its
// builder, and so reach the guest image through the loader like the real library's data.
#pragma once

#include "guest.h"

// One word of guest data: a plain value, or the code address of a translated function.
struct GuestWord {
    fn_t fn;
    uint32_t value;
    constexpr GuestWord(uint32_t v) : fn(nullptr), value(v) {}
    constexpr GuestWord(int v) : fn(nullptr), value(uint32_t(v)) {}
    constexpr GuestWord(fn_t f) : fn(f), value(0) {}
};

struct GuestTable {
    const char* name;
    uint32_t* slots;
    const GuestWord* words;
    uint32_t count;
    GuestTable* next;
};

struct GuestBlob {
    uint32_t addr;           // guest address
    const uint8_t* bytes;    // raw bytes, or null when `words` is used
    const GuestWord* words;  // words with code addresses, or null
    uint32_t size;           // bytes
    GuestBlob* next;
};

struct GuestExport {
    const char* name;
    fn_t fn;
    GuestExport* next;
};

struct GuestInit {
    fn_t fn;
    GuestInit* next;
};

GuestTable*& guest_tables();
GuestBlob*& guest_blobs();
GuestExport*& guest_exports();
GuestInit*& guest_inits();

struct GuestTableReg {
    GuestTableReg(GuestTable* t) {
        t->next = guest_tables();
        guest_tables() = t;
    }
};
struct GuestBlobReg {
    GuestBlobReg(GuestBlob* b) {
        b->next = guest_blobs();
        guest_blobs() = b;
    }
};
struct GuestExportReg {
    GuestExportReg(GuestExport* e) {
        e->next = guest_exports();
        guest_exports() = e;
    }
};
struct GuestInitReg {
    GuestInitReg(GuestInit* i) {
        i->next = guest_inits();
        guest_inits() = i;
    }
};

// Guest address of a translated function (0 when it is not in the function table).
uint32_t guest_addr_of(fn_t fn);
// The value a guest word takes once the image is mapped.
uint32_t guest_word_value(const GuestWord& w);
// Fills every host-resident table; called by the loader once g_base is known.
void relocate_guest_tables();

#define GUEST_CAT2(a, b) a##b
#define GUEST_CAT(a, b) GUEST_CAT2(a, b)

#define GUEST_TABLE(name, ...)                                                                             \
    static const GuestWord name##_words[] = {__VA_ARGS__};                                                 \
    uint32_t name[sizeof(name##_words) / sizeof(GuestWord)];                                               \
    static GuestTable name##_table = {#name, name, name##_words, sizeof(name##_words) / sizeof(GuestWord), \
                                      nullptr};                                                            \
    static GuestTableReg name##_reg(&name##_table)

#define GUEST_BYTES_AT(addr, literal)                                                                       \
    static GuestBlob GUEST_CAT(guest_blob_, __LINE__) = {(addr), reinterpret_cast<const uint8_t*>(literal), \
                                                         nullptr, sizeof(literal), nullptr};                \
    static GuestBlobReg GUEST_CAT(guest_blob_reg_, __LINE__)(&GUEST_CAT(guest_blob_, __LINE__))

#define GUEST_WORDS_AT(addr, ...)                                                              \
    static const GuestWord GUEST_CAT(guest_words_, __LINE__)[] = {__VA_ARGS__};                \
    static GuestBlob GUEST_CAT(guest_blob_, __LINE__) = {                                      \
        (addr), nullptr, GUEST_CAT(guest_words_, __LINE__),                                    \
        uint32_t(sizeof(GUEST_CAT(guest_words_, __LINE__))) / sizeof(GuestWord) * 4, nullptr}; \
    static GuestBlobReg GUEST_CAT(guest_blob_reg_, __LINE__)(&GUEST_CAT(guest_blob_, __LINE__))

#define GUEST_EXPORT(sym, fn)                                                   \
    static GuestExport GUEST_CAT(guest_export_, __LINE__) = {sym, fn, nullptr}; \
    static GuestExportReg GUEST_CAT(guest_export_reg_, __LINE__)(&GUEST_CAT(guest_export_, __LINE__))

#define GUEST_INIT(fn)                                                 \
    static GuestInit GUEST_CAT(guest_init_, __LINE__) = {fn, nullptr}; \
    static GuestInitReg GUEST_CAT(guest_init_reg_, __LINE__)(&GUEST_CAT(guest_init_, __LINE__))
