// Reading a guest call's arguments the way ARM code passes them (r0-r3, then the guest stack;
// 64-bit values and doubles in an even/odd register pair or an 8-aligned stack slot), the host's
// own printf engine `gformat`, which takes every argument through that reader, and its scanf
// engine `gscan`, which takes every destination address through it.
#pragma once

#include <cstdint>

// The argument reader: one per call being decoded, kept on the host stack.
struct AR {
    const uint32_t* regs;  // copies of r0..r3 as the import received them, or null
    int32_t nregs;         // register words available: 4, or 0 for a va_list
    int32_t ri;            // index of the next register word to take
    const uint32_t* mem;   // next guest stack word: the caller's sp, or a va_list's value
};

// The next 32-bit argument.
uint32_t ar32(AR* a);
// The next 64-bit argument (also a double's bits): an even/odd register pair, or the next
// 8-aligned stack slot; once a pair does not fit, every later argument comes from the stack.
uint64_t ar64(AR* a);

// Formats `fmt` with arguments taken from `a` into `buf` (capacity `cap`, 0 allowed; the text is
// cut to fit and NUL-terminated when cap > 0). Returns the length the text would have had with
// unlimited room, each conversion counting at most 511 characters.
int gformat(char* buf, uint32_t cap, const char* fmt, AR* a);

// Reads the fields of NUL-terminated `text` by `fmt` as the C library's sscanf does, each stored
// through the next destination address taken from `a`. Returns the number of fields assigned, or
// EOF (-1) when the text ended before the first conversion completed.
int gscan(const char* text, const char* fmt, AR* a);
