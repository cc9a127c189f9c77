// Fuzz target of the M3G model loader: the bytes are read as a model file from a memory stream
// through a loader, and every root object is released again. Seeds are scenes from the M3G
// writer. A node extension block goes to the renderer's node records; while those are not
// written, an input that reaches them ends at that entry (exit status 3), which is not a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_target.h"
#include "game/core/heap.h"
#include "game/scene/m3g_loader.h"
#include "host.h"
#include "protos.h"
#include "test_support.h"
#include "tools/m3g_writer.h"

namespace {

constexpr int EXIT_UNTRANSLATED = 3;

u32 stack_pointer() {
    alignas(16) static uint8_t stack[256 << 10];
    return (gaddr(stack) + sizeof stack - 256) & ~15u;
}

void ensure_environment() {
    if (!g_base) cvtest::load_standin();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, stack_pointer());
    // The process-wide name table that start-up makes: named sets of node extensions intern
    // their names in it.
    static bool names = false;
    if (!names) {
        f_00357a58(0, 0, 0, 0, stack_pointer());
        names = true;
    }
}

struct Input {
    const uint8_t* data;
    size_t size;
};

void load(void* context) {
    const Input& input = *static_cast<const Input*>(context);
    const u32 sp = stack_pointer();
    M3gLoader loader{};
    f_00324a6c(gaddr(&loader), 0, 0, 0, sp);
    u32 view[4] = {};
    f_003529ac(gaddr(view), gaddr(input.data), u32(input.size), 0, sp);
    SharedPtr stream{gaddr(view), 0};
    WString directory{};
    f_00348210(gaddr(&directory.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&directory), 0, 0, 0, sp);
    WordVector roots{};
    f_0032aed4(gaddr(&roots), gaddr(&loader), gaddr(&stream), gaddr(&directory), StackArgs(sp, {1}).sp);
    for (u32 at = roots.begin; at != roots.end; at += 4) f_0003da64(ref<u32>(at), 0, 0, 0, sp);
    if (roots.begin) f_0027e660(roots.begin, 0, 0, 0, sp);
    f_00048dc4(gaddr(&directory), 0, 0, 0, sp);
    f_003659bc(gaddr(&loader), 0, 0, 0, sp);
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    using namespace m3gw;
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(SampleScene().file.bytes());
    seeds.push_back(SampleScene(3).file.bytes());
    File small;
    small.add(T_KEYFRAMES, keyframes16({}, 180, 193, 10, {0, 1}, {1, 2}, {{0, {1, 2}}, {10, {3, 4}}}));
    small.add(T_STRIPS, strips({}, 129, 0, {1, 2, 3}, {3}));
    small.add(T_IMAGE, image({}, 100, false, 1, 2, Bytes{1, 2, 3, 4}, Bytes{0, 0}));
    seeds.push_back(small.bytes());
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    Input input{data, size};
    const int status = fuzz_catch_exit(load, &input);
    // Loaded (or refused) normally, or stopped at an unwritten entry: anything else is a finding.
    if (status != -1 && status != EXIT_UNTRANSLATED) {
        std::fprintf(stderr, "fuzz_m3g_loader: the loader ended with status %d\n", status);
        std::abort();
    }
}
