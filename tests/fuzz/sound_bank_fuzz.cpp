// Fuzz target of the sound bank reader: the input is written as a bank file and read into a
// fresh table of 460 entries; every name must end inside its own block and no entry may hold
// more variants than the file could describe. Blocks come from a host allocator that frees
// whatever is left after each input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/audio/sound/sound_table.h"
#include "game/core/heap.h"
#include "guest.h"
#include "host.h"
#include "protos.h"
#include "tools/sound_bank_writer.h"

namespace {

std::set<u32> g_blocks;

uint64_t allocate(u32, u32 size, u32, u32, u32) {
    void* p = nullptr;
    if (posix_memalign(&p, 16, size ? size : 1) != 0) return ret(0);
    std::memset(p, 0, size ? size : 1);
    g_blocks.insert(gaddr(p));
    return ret(gaddr(p));
}
uint64_t release(u32, u32 block, u32, u32, u32) {
    if (block && g_blocks.erase(block)) std::free(ptr<void>(block));
    return ret(0);
}

u32 allocator() {
    static u32 table[5];
    static u32 object[2];
    if (!object[0]) {
        table[0] = table[1] = table[2] = table[3] = make_stub("fuzz sound bank allocate", allocate);
        table[4] = make_stub("fuzz sound bank release", release);
        object[0] = gaddr(table);
    }
    return gaddr(object);
}

std::string bank_path() {
    static std::string path = "/tmp/cv_sound_bank_fuzz." + std::to_string(getpid());
    return path;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    using Record = soundbank::Sound;
    Record chained{"door", "door_close", 2, 2, 0.5f, 20.0f, {"door1.wav", "door2.wav"}};
    Record plain{"step", "", 0, 1, 0.0f, 1000.0f, {"step.wav"}};
    Record empty{"silence", "", 0, 0, 0.0f, 0.0f, {}};
    return {soundbank::write({plain}), soundbank::write({chained, plain, empty}),
            soundbank::write({empty, empty, chained})};
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 sp = g_sp0;
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
    if (FILE* f = std::fopen(bank_path().c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::vector<uint8_t> table_block(sizeof(sound::SoundTable) + 8);
    const u32 table = (gaddr(table_block.data()) + 7) & ~7u;
    auto& t = ref<sound::SoundTable>(table);
    t.allocator = allocator();
    for (u32& e : t.entries) {
        e = lo32(allocate(0, 64, 0, 0, 0));
        f_001ca484(e, t.allocator, 0, 0, sp);
    }
    sound::read_sound_bank(table, bank_path(), sp);

    u32 total_variants = 0;
    for (u32 e : t.entries) {
        const auto& entry = ref<sound::SoundEntry>(e);
        if (entry.name && !g_blocks.count(entry.name)) __builtin_trap();
        if (entry.name && std::strlen(ptr<char>(entry.name)) >= size) __builtin_trap();
        total_variants += entry.variant_count;
        const auto& list = ref<sound::GuestVector>(entry.variants);
        for (u32 p = list.begin; p < list.end; p += 4)
            if (std::strstr(ptr<char>(load32(p)), "..")) __builtin_trap();
    }
    // Each variant takes at least five bytes of the file (its count and a NUL).
    if (total_variants > size / 5) __builtin_trap();
    f_001cb358(table, 0, 0, 0, sp);
    for (u32 b : g_blocks) std::free(ptr<void>(b));
    g_blocks.clear();
    std::remove(bank_path().c_str());
}
