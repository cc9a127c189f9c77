// Fuzz target of the effect instance cache: the bytes are written as an effect definition file,
// preloaded by its path, and what loads is borrowed, given back and cleared. Seeds are effect
// files of the effect cache tests' builder.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "../game/player/level/effect_file.h"
#include "fuzz_target.h"
#include "game/camera/utility_support.h"
#include "game/core/heap.h"
#include "host.h"
#include "protos.h"
#include "test_support.h"

namespace {

u32 stack_pointer() {
    alignas(16) static uint8_t stack[256 << 10];
    return (gaddr(stack) + sizeof stack - 256) & ~15u;
}

void ensure_environment() {
    if (!g_base) cvtest::load_standin();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, stack_pointer());
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    using fxtest::First;
    return {fxtest::effect_file(), fxtest::effect_file(First::Emitter), fxtest::effect_file(First::Nothing),
            fxtest::effect_file(First::Effect, 64)};
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    const u32 sp = stack_pointer();
    static cvtest::TempDir* dir = new cvtest::TempDir;
    static const std::string mounted = memfiles::mount(dir->path(), sp);
    {
        std::ofstream out(dir->file("input.fx"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::string path = mounted + "/input.fx";
    const std::u16string wide(path.begin(), path.end());
    cu::LocalText name(wide.c_str(), sp);
    f_0018638c(name.addr(), fbits(0.5f), 3, 0, sp);
    u32 lent[4] = {};
    for (u32& a : lent) f_001855d4(gaddr(&a), name.addr(), 0, 0, sp);
    for (u32 a : lent)
        if (a) {
            fxcache::give_back(name.addr(), a);
            scene::release(a, sp);
        }
    f_00185598(0, 0, 0, 0, sp);
}
