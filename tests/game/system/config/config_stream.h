// An in-memory IoStream double for the configuration reader and loader tests: the bytes of a
// configuration text behind the stream slots the reader uses (access flags, close, tell, seek,
// read), with a count of reads and closes.
#pragma once

#include <string>

#include "../platform_test_util.h"

namespace ptest {

// The vtable word has to stay the first member, since the slots are found through the word at the
// object's address. The position must not exceed the data size; seek() and read() keep to that,
// and a test that sets it directly has to as well.
struct TextStream {
    u32 vtable = 0;
    std::string data;
    u32 position = 0;
    u32 access = 3;
    int closes = 0;
    int reads = 0;

    static TextStream& self(u32 r0) { return *ptr<TextStream>(r0); }
    static u64 nothing(u32, u32, u32, u32, u32) { return 0; }
    static u64 access_flags(u32 r0, u32, u32, u32, u32) { return self(r0).access; }
    static u64 close(u32 r0, u32, u32, u32, u32) {
        self(r0).closes++;
        return 1;
    }
    static u64 size(u32 r0, u32, u32, u32, u32) { return u32(self(r0).data.size()); }
    // Origin 2 measures from the end, so the result is zero or negative and wraps as u32: position
    // 3 of 10 bytes gives 0xFFFFFFF9, which is -7.
    static u64 tell(u32 r0, u32 origin, u32, u32, u32) {
        auto& s = self(r0);
        return origin == 0 ? s.position : origin == 2 ? s.position - u32(s.data.size()) : 0;
    }
    // The offset is signed and the sum is made in 64 bits, so -4 from the end of 10 bytes gives 6.
    // A target equal to the size is allowed; one outside the data answers 0 and leaves the
    // position alone.
    static u64 seek(u32 r0, u32 offset, u32 whence, u32, u32) {
        auto& s = self(r0);
        const s64 base = whence == 0 ? 0 : whence == 1 ? s64(s.position) : s64(s.data.size());
        const s64 target = base + s32(offset);
        if (target < 0 || target > s64(s.data.size())) return 0;
        s.position = u32(target);
        return 1;
    }
    // Gives fewer bytes than asked near the end, and 0 at the end.
    static u64 read(u32 r0, u32 buffer, u32 count, u32, u32) {
        auto& s = self(r0);
        s.reads++;
        const u32 n = std::min<u32>(count, u32(s.data.size()) - s.position);
        std::memcpy(ptr<void>(buffer), s.data.data() + s.position, n);
        s.position += n;
        return n;
    }

    explicit TextStream(std::string bytes) : data(std::move(bytes)) {
        ktest::ensure_loaded();
        static u32 table[16];
        static u32 built_for = 0;
        // The table is shared by all streams. Its stubs are made again when the load generation
        // changes, because addresses from an earlier load are not reused.
        if (built_for != ktest::load_generation()) {
            // Each slot gets the harmless stub first, and the ones the reader uses are overwritten
            // below.
            for (u32& slot : table) slot = ktest::stub_of("test_stream_nothing", nothing);
            table[io_slot::ACCESS] = ktest::stub_of("test_stream_access", access_flags);
            table[io_slot::CLOSE] = ktest::stub_of("test_stream_close", close);
            table[io_slot::SIZE] = ktest::stub_of("test_stream_size", size);
            table[io_slot::TELL] = ktest::stub_of("test_stream_tell", tell);
            table[io_slot::SEEK] = ktest::stub_of("test_stream_seek", seek);
            table[io_slot::READ] = ktest::stub_of("test_stream_read", read);
            built_for = ktest::load_generation();
        }
        vtable = gaddr(table);
    }
    // Whoever keeps this address relies on the object neither moving nor ending.
    u32 addr() { return gaddr(this); }
};

// UTF-16 bytes of an ASCII text, little-endian or big-endian.
inline std::string utf16(const std::string& ascii, bool big_endian = false) {
    std::string out;
    for (char c : ascii) {
        // The high byte of an ASCII character is zero, so "A" becomes 41 00, or 00 41 in
        // big-endian. No byte order mark is added; callers put one in front.
        out.push_back(big_endian ? '\0' : c);
        out.push_back(big_endian ? c : '\0');
    }
    return out;
}

}  // namespace ptest
