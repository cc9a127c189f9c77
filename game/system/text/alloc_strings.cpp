// The out-of-line operations of the system layer's AllocatorRef strings: the 8-bit flavour's
// range constructors, append, assign, set capacity and trims, the UTF-16 flavour's construction, erase,
// capacity and reserve, and the UTF-8 / UTF-16 conversions into an existing string.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/text/string_types.h"
#include "game/system/text/sys_strings.h"
#include "protos.h"

namespace {

// Makes the destination the converted form of a source text: measure (capacity 0), size the
// destination to exactly that many units, convert with room for the terminator.
template <class Convert>
u64 convert_into(const sysstr::Str& d, u32 source, u32 source_length, Convert convert, u32 sp) {
    const s32 n = s32(convert(d.begin(), source, 0, source_length, sp));
    if (n < 0) {
        if (d.end() != d.begin()) sysstr::truncate(d, 0);
        return ret(0);
    }
    sysstr::resize(d, u32(n), sp);
    convert(d.begin(), source, u32(n) + 1, source_length, sp);
    return ret(1);
}

}  // namespace

// AllocByteString: append a range (string, begin, end), two instances.
GUEST_FN(f_001aabe0) {
    sysstr::append(sysstr::bytes(r0), r1, r2, sp);
    return ret(r0);
}
GUEST_FN(f_00285918) { return f_001aabe0(r0, r1, r2, r3, sp); }

// AllocByteString: assign a range (string, begin, end).
GUEST_FN(f_001aad0c) {
    const u32 n = r2 - r1, len = sysstr::bytes(r0).length();
    if (n <= len) {
        sysstr::assign(sysstr::bytes(r0), r1, r2, sp);
        return ret(r0);
    }
    std::memmove(ptr<void>(ref<u32>(r0)), ptr<void>(r1), len);
    return f_001aabe0(r0, r1 + len, r2, 0, sp);
}

// AllocByteString: set capacity (string, n or -1 for the length).
GUEST_FN(f_00284478) {
    sysstr::set_capacity(sysstr::bytes(r0), r1, sp);
    return ret(0);
}

// Any 8-bit string: remove trailing blanks, or leading blanks.
GUEST_FN(f_002836c0) {
    sysstr::trim_right(sysstr::bytes(r0));
    return ret(0);
}
GUEST_FN(f_0028502c) {
    sysstr::trim_left(sysstr::bytes(r0));
    return ret(0);
}

// AllocWString: range constructor (string with its AllocatorRef set, begin, end): answers begin.
GUEST_FN(f_00285590) {
    const sysstr::Str s = sysstr::wide(r0);
    s.begin() = 0;
    sysstr::make_empty(s);
    if (r2 != r1) {
        const u32 n = (r2 - r1) / 2;
        const u32 buffer = sysstr::allocate(s, (n + 1) * 2, sp);
        std::memcpy(ptr<void>(buffer), ptr<void>(r1), n * 2);
        ref<u16>(buffer + 2 * n) = 0;
        s.begin() = buffer;
        s.end() = buffer + 2 * n;
        s.cap() = buffer + 2 * (n + 1);
    }
    return ret(s.begin());
}

// AllocWString (and any UTF-16 string): erase [first, last) (string, first, last): answers first.
GUEST_FN(f_00284da8) {
    if (r1 != r2) {
        u32& end = ref<u32>(r0 + 4);
        std::memmove(ptr<void>(r1), ptr<void>(r2), end - r2 + 2);
        end -= r2 - r1;
    }
    return ret(r1);
}

// AllocWString: set capacity (string, n or -1), and reserve (string, n).
GUEST_FN(f_00285fb8) {
    sysstr::set_capacity(sysstr::wide(r0), r1, sp);
    return ret(0);
}
GUEST_FN(f_002860f4) {
    sysstr::reserve(sysstr::wide(r0), r1, sp);
    return ret(r0);
}

// UTF-8 8-bit string to an existing AllocWString (source, destination): 1, or 0 when the source
// is not UTF-8 (the destination is then empty).
GUEST_FN(f_0028611c) {
    const u32 b = ref<u32>(r0), e = ref<u32>(r0 + 4);
    return convert_into(
        sysstr::wide(r1), b, e - b,
        [](u32 d, u32 s, u32 cap, u32 n, u32 sp) { return lo32(f_0028cc88(d, s, cap, n, sp)); }, sp);
}

// UTF-16 string to an existing AllocByteString (source, destination): 1.
GUEST_FN(f_00285a44) {
    const u32 b = ref<u32>(r0), e = ref<u32>(r0 + 4);
    return convert_into(
        sysstr::bytes(r1), b, (e - b) / 2,
        [](u32 d, u32 s, u32 cap, u32 n, u32 sp) { return lo32(f_0028cb70(d, s, cap, n, sp)); }, sp);
}

// AllocByteString range constructors (string with its AllocatorRef set, range begin, range end).
GUEST_FN(f_001aab4c) {
    auto& s = ref<AllocByteString>(r0);
    const u32 n = r2 - r1;
    if (n == 0) {
        s.begin = s.end = gaddr(g_empty_bytes);
        s.cap = s.begin + 1;
        return ret(s.begin);
    }
    s.begin = lo32(vcall(s.alloc.allocator, ALLOC_SLOT_ALLOCATE, n + 1, 0, s.alloc.flags, sp));
    std::memcpy(ptr<void>(s.begin), ptr<void>(r1), n);
    s.end = s.begin + n;
    s.cap = s.end + 1;
    ref<u8>(s.end) = 0;
    return ret(s.begin);
}
GUEST_FN(f_00281df4) { return f_001aab4c(r0, r1, r2, r3, sp); }
