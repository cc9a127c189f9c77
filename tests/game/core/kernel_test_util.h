// Helpers of the event bus, listener, lifecycle and kernel tests: the guest environment, a guest
// stack per host thread, objects whose virtual slots are host functions that record every call,
// and an allocator double over the host heap that counts blocks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game/core/kernel_types.h"
#include "guest_data.h"
#include "protos.h"
#include "test_support.h"

namespace ktest {

// The guest stack of the calling host thread, on the heap: a thread-local array would sit in every
// thread's static TLS, and threads started with small stacks (SDL's audio thread) could not start.
inline u32 gsp() {
    constexpr u32 kSize = 256 << 10;
    static thread_local uint8_t* stack = static_cast<uint8_t*>(std::aligned_alloc(16, kSize));
    return (gaddr(stack) + kSize - 256) & ~15u;
}

// Counts loads of the image (by any test): stubs and relocated tables made for one load are not
// valid after the next.
inline u32 load_generation() { return cvtest::load_count(); }

// Loads the stand-in library (again).
inline void reload() {
    testing::internal::CaptureStdout();
    cvtest::load_standin();
    testing::internal::GetCapturedStdout();
}

inline void ensure_loaded() {
    if (!g_base) reload();
}

// One recorded virtual call.
struct Call {
    u32 obj;
    u32 slot;
    u32 a, b, c, d;
};

// An object whose every virtual slot records the call and then runs an optional hook.
struct FakeObject {
    static constexpr int SLOTS = 48;
    u32 vtable = 0;  // first word: the guest vtable
    u32 words[15] = {};
    std::string name;
    std::function<u64(u32 slot, u32 a, u32 b, u32 c, u32 sp)> hook;
    std::map<u32, u32> answers;  // slot -> fixed r0 when no hook

    explicit FakeObject(std::string n = "fake");
    u32 addr() { return gaddr(this); }
};

inline std::vector<Call>& calls() {
    static std::vector<Call> v;
    return v;
}
inline std::mutex& calls_lock() {
    static std::mutex m;
    return m;
}
inline void clear_calls() {
    std::lock_guard<std::mutex> g(calls_lock());
    calls().clear();
}
// Calls of one object (all slots, or one slot).
inline std::vector<Call> calls_of(u32 obj, int slot = -1) {
    std::lock_guard<std::mutex> g(calls_lock());
    std::vector<Call> out;
    for (const Call& c : calls())
        if (c.obj == obj && (slot < 0 || c.slot == u32(slot))) out.push_back(c);
    return out;
}

template <int SLOT>
uint64_t fake_slot(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) {
    auto* o = ptr<FakeObject>(r0);
    {
        std::lock_guard<std::mutex> g(calls_lock());
        calls().push_back({r0, u32(SLOT), r1, r2, r3, sp ? ref<u32>(sp) : 0});
    }
    if (o->hook) return o->hook(SLOT, r1, r2, r3, sp);
    auto it = o->answers.find(SLOT);
    return it == o->answers.end() ? 0 : it->second;
}

// The shared vtable of fake objects (built once per loaded image).
inline u32 fake_vtable() {
    ensure_loaded();
    static u32 table[FakeObject::SLOTS];
    static u32 built_for = ~0u;
    if (built_for != load_generation()) {
        fn_t fns[] = {
            fake_slot<0>,  fake_slot<1>,  fake_slot<2>,  fake_slot<3>,  fake_slot<4>,  fake_slot<5>,
            fake_slot<6>,  fake_slot<7>,  fake_slot<8>,  fake_slot<9>,  fake_slot<10>, fake_slot<11>,
            fake_slot<12>, fake_slot<13>, fake_slot<14>, fake_slot<15>, fake_slot<16>, fake_slot<17>,
            fake_slot<18>, fake_slot<19>, fake_slot<20>, fake_slot<21>, fake_slot<22>, fake_slot<23>,
            fake_slot<24>, fake_slot<25>, fake_slot<26>, fake_slot<27>, fake_slot<28>, fake_slot<29>,
            fake_slot<30>, fake_slot<31>, fake_slot<32>, fake_slot<33>, fake_slot<34>, fake_slot<35>,
            fake_slot<36>, fake_slot<37>, fake_slot<38>, fake_slot<39>, fake_slot<40>, fake_slot<41>,
            fake_slot<42>, fake_slot<43>, fake_slot<44>, fake_slot<45>, fake_slot<46>, fake_slot<47>};
        for (int i = 0; i < FakeObject::SLOTS; i++) table[i] = make_stub("test_fake_slot", fns[i]);
        built_for = load_generation();
    }
    return gaddr(table);
}

inline FakeObject::FakeObject(std::string n) : vtable(fake_vtable()), name(std::move(n)) {
    // Calls recorded at this address were made to an object that lay here before (a fake of a
    // test run earlier, since gone): none of them is this one's.
    std::lock_guard<std::mutex> g(calls_lock());
    auto& v = calls();
    v.erase(std::remove_if(v.begin(), v.end(), [this](const Call& c) { return c.obj == addr(); }), v.end());
}

// A host function reachable through call_ind (a stub slot); the functions are kept per image.
inline u32 stub_of(const char* name, fn_t fn) {
    static std::map<std::pair<fn_t, u32>, u32> made;
    auto key = std::make_pair(fn, load_generation());
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    return made[key] = make_stub(name, fn);
}

// An Allocator over the host heap that counts live blocks.
struct CountingAllocator {
    u32 vtable = 0;
    std::atomic<int> live{0};
    std::atomic<int> allocations{0};
    std::atomic<int> frees{0};

    static uint64_t allocate(u32 self, u32 size, u32, u32, u32) {
        auto* a = ptr<CountingAllocator>(self);
        a->live++;
        a->allocations++;
        return ret(gaddr(std::calloc(1, size ? size : 1)));
    }
    static uint64_t aligned(u32 self, u32 size, u32, u32, u32 sp) {
        auto* a = ptr<CountingAllocator>(self);
        a->live++;
        a->allocations++;
        void* p = nullptr;
        u32 align = stack_arg(sp, 0) < 8 ? 8 : stack_arg(sp, 0);
        if (posix_memalign(&p, align, size ? size : 1) != 0) return ret(0);
        std::memset(p, 0, size);
        return ret(gaddr(p));
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        if (!block) return ret(0);
        auto* a = ptr<CountingAllocator>(self);
        a->live--;
        a->frees++;
        std::free(ptr<void>(block));
        return ret(0);
    }
    static uint64_t nothing(u32 self, u32, u32, u32, u32) { return ret(self); }

    CountingAllocator() {
        ensure_loaded();
        static u32 table[5];
        static u32 built_for = ~0u;
        if (built_for != load_generation()) {
            table[0] = stub_of("test_alloc_nothing", nothing);
            table[1] = table[0];
            table[2] = stub_of("test_alloc_allocate", allocate);
            table[3] = stub_of("test_alloc_aligned", aligned);
            table[4] = stub_of("test_alloc_release", release);
            built_for = load_generation();
        }
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

}  // namespace ktest
