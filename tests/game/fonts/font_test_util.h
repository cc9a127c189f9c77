// Helpers of the font scaler tests: the guest environment with the scaler's raw memory hooks on the
// host heap (counting live blocks), callback streams over host bytes, font files from disk, and the
// client's calling sequence (handlers, stream, detection, load, instance) with its error variables.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/fonts/scaler_types.h"
#include "host.h"
#include "protos.h"
#include "threads.h"

namespace ftest {

using Bytes = std::vector<u8>;

inline u32 sp() { return ktest::gsp(); }

// The raw hooks: every block the scaler takes from the host heap, and a switch that makes the
// next allocations and reallocations fail.
struct RawHeap {
    std::set<u32> live;
    u32 fail_after = ~0u;
};
inline RawHeap& raw() {
    static RawHeap h;
    return h;
}
inline u64 raw_alloc(u32 size, u32, u32, u32, u32) {
    if (raw().fail_after == 0) return 0;
    if (raw().fail_after != ~0u) raw().fail_after--;
    void* p = std::malloc(size ? size : 1);
    raw().live.insert(gaddr(p));
    return gaddr(p);
}
inline u64 raw_free(u32 p, u32, u32, u32, u32) {
    raw().live.erase(p);
    std::free(ptr<void>(p));
    return 0;
}
inline u64 raw_realloc(u32 p, u32 size, u32, u32, u32) {
    if (raw().fail_after == 0) return 0;
    if (raw().fail_after != ~0u) raw().fail_after--;
    void* q = std::realloc(ptr<void>(p), size ? size : 1);
    if (!q) return 0;
    raw().live.erase(p);
    raw().live.insert(gaddr(q));
    return gaddr(q);
}

// The stand-in image and the hooks (stubs are made again after every load of the image).
inline void ensure_environment() {
    ktest::ensure_loaded();
    static u32 generation = ~0u;
    if (generation != ktest::load_generation()) {
        generation = ktest::load_generation();
        const u32 a = make_stub("font_test_alloc", &raw_alloc);
        const u32 f = make_stub("font_test_free", &raw_free);
        const u32 r = make_stub("font_test_realloc", &raw_realloc);
        f_003f2134(a, f, r, 0, sp());
    }
    raw().fail_after = ~0u;
}

// A read callback over host bytes: (context = Bytes*, destination, position, count).
inline u64 read_bytes_cb(u32 context, u32 dest, u32 position, u32 count, u32) {
    const Bytes& b = *ptr<Bytes>(context);
    if (u64(position) + count > b.size()) return u32(-1);
    std::memcpy(ptr<void>(dest), b.data() + position, count);
    return count;
}
inline u32 read_callback() {
    static u32 generation = ~0u, stub = 0;
    if (generation != ktest::load_generation()) {
        generation = ktest::load_generation();
        stub = make_stub("font_test_read", &read_bytes_cb);
    }
    return stub;
}

inline Bytes load_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::string dejavu(const char* name) { return std::string(CV_DEJAVU_DIR) + "/" + name; }
inline std::string fixture(const char* name) { return std::string(CV_FONT_FIXTURES) + "/" + name; }

inline u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
inline u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }

// Offsets of the tables with this tag in the directory at `dir` (none when it does not fit).
inline std::vector<u32> table_offsets(const Bytes& b, u32 dir, const char* tag) {
    std::vector<u32> out;
    if (u64(dir) + 12 > b.size()) return out;
    const u32 n = be16(&b[dir + 4]);
    for (u32 k = 0; k < n && u64(dir) + 12 + 16 * (k + 1) <= b.size(); k++) {
        const u8* e = &b[dir + 12 + 16 * k];
        if (std::memcmp(e, tag, 4) == 0) out.push_back(be32(e + 8));
    }
    return out;
}
inline u32 table_offset(const Bytes& b, u32 dir, const char* tag) {
    const auto all = table_offsets(b, dir, tag);
    return all.empty() ? 0 : all[0];
}

// A copy whose font headers announce glyph data format 2001: the font then loads without the
// TrueType bytecode interpreter, which is not part of this build yet. Every header the directories
// name is changed, so damaged copies keep the property too.
inline Bytes without_bytecode(Bytes b) {
    std::vector<u32> dirs{0};
    if (b.size() >= 12 && std::memcmp(b.data(), "ttcf", 4) == 0) {
        const u32 n = be32(&b[8]);
        for (u32 k = 0; k < n && 12 + 4 * u64(k + 1) <= b.size(); k++) dirs.push_back(be32(&b[12 + 4 * k]));
    }
    for (u32 dir : dirs)
        for (const char* tag : {"head", "bhed"})
            for (u32 head : table_offsets(b, dir, tag))
                if (u64(head) + 54 <= b.size()) {
                    b[head + 52] = 0x07;
                    b[head + 53] = 0xD1;
                }
    return b;
}

// One face opened the way the text engine opens it.
struct Face {
    u32 source = 0, memory = 0, stream = 0, font = 0, instance = 0;
    s32 err = 0;
    s32 format = 0;
    const Bytes* bytes = nullptr;

    // Returns the first error code (0: every step worked). Only TrueType fonts are loaded unless
    // `any_format`: the other formats' back-ends are not part of this build yet (NOT_LOADED).
    static constexpr s32 NOT_LOADED = -2;
    s32 open(const Bytes& b, u32 face_index = 0, bool callback = false, bool any_format = false) {
        bytes = &b;
        s32 e = 0;
        source = lo32(f_003f11a0(gaddr(&e), 16, 0, 0, sp()));
        if (e) return err = e;
        if (callback) {
            StackArgs a(sp(), {gaddr(&e)});
            stream = lo32(f_003eb338(source, gaddr(&b), read_callback(), u32(b.size()), a.sp));
        } else {
            stream = lo32(f_003eb47c(source, gaddr(b.data()), u32(b.size()), gaddr(&e), sp()));
        }
        if (e) return err = e;
        memory = lo32(f_003f11a0(gaddr(&e), 96, 0, 0, sp()));
        format = s32(f_003def60(stream, gaddr(&e), 0, 0, sp()));
        if (e) {
            source = stream = 0;
            return err = e;
        }
        if (format != 2 && !any_format) return err = NOT_LOADED;
        StackArgs a(sp(), {0, 0, gaddr(&e)});
        font = lo32(f_003f0604(memory, u32(format), face_index, stream, a.sp));
        if (e) {
            if (!raw().live.count(memory)) memory = 0;  // raised: the handler is gone
            return err = e;
        }
        instance = lo32(f_003df5f4(memory, font, gaddr(&e), 0, sp()));
        if (e) {
            memory = font = 0;
            return err = e;
        }
        ScalerFont& f = ref<ScalerFont>(font);
        f.requestedPlatform = 3;
        f.requestedEncoding = 1;
        return 0;
    }
    ScalerFont& f() const { return ref<ScalerFont>(font); }
    ScalerInstance& inst() const { return ref<ScalerInstance>(instance); }

    // The teardown of the calling sequence, for whatever is still alive.
    void close() {
        s32 e = 0;
        if (instance) f_003df1ec(instance, gaddr(&e), 0, 0, sp());
        if (font && memory) f_003f03a8(font, gaddr(&e), 0, 0, sp());
        if (stream && source) f_003eb298(stream, gaddr(&e), 0, 0, sp());
        if (source) f_003f1468(source, 0, 0, 0, sp());
        if (memory) f_003f1468(memory, 0, 0, 0, sp());
        instance = font = stream = source = memory = 0;
    }
    ~Face() { close(); }
};

// A scaler memory handler of `slots` blocks, as the public operations make one.
inline u32 new_handler(s32 slots = 96) {
    s32 e = -1;
    const u32 h = lo32(f_003f11a0(gaddr(&e), u32(slots), 0, 0, ktest::gsp()));
    EXPECT_EQ(e, 0);
    return h;
}

// Runs `body` as a public operation on handler h would: armed, and the caught branch as the scaler's.
template <class F>
s32 guarded(u32 h, F body) {
    s32 error = 0;
    scaler::set_active(h);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(h)))) {
        scaler::caught(h, gaddr(&error), code, ktest::gsp());
        return error;
    }
    body();
    scaler::disarm(h);
    return error;
}

// As guarded, answering whether the body ran to its end (an error exit leaves it early).
template <class F>
bool clean_run(u32 h, F body) {
    bool done = false;
    guarded(h, [&] {
        body();
        done = true;
    });
    return done;
}

}  // namespace ftest
