// Fuzz target of the world's restore from its save: the bytes are read as a save slot's progress
// document and bound to the slot, and a new world of a level with three checkpoints, two placed
// entities and pending timed events is restored from it. The restored world must hold the
// level's three checkpoints, each in one of its three states, a current checkpoint among them
// (or none), and no timed event due before its first tick. Seeds: the world saved at its second
// checkpoint with two events pending and a placed entity gone, the same with overdue events,
// and a slot without progress.
#include <cstdio>
#include <cstdlib>

#include "../game/world/world_save_util.h"
#include "fuzz_target.h"

using namespace worldsave;

std::vector<std::vector<uint8_t>> make_seeds();

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    if (!saveslot::available(make_seeds)) return {{0}};
    return make_seeds();
}

std::vector<std::vector<uint8_t>> make_seeds() {
    const u32 s = slot();
    std::vector<std::vector<uint8_t>> seeds = {saveslot::file_bytes(s)};
    seeds.push_back(save_at_checkpoint().bytes);
    seeds.push_back(save_at_checkpoint([](u32, LevelWorld& w) {
                        w.schedule(u"now", 0);
                        w.schedule(u"late", -300);
                    }).bytes);
    return seeds;
}

namespace {
// Inputs that loaded and were restored, reported when the run ends.
u64 g_restored = 0;
}  // namespace

void fuzz_one(const uint8_t* data, size_t size) {
    if (!saveslot::available(make_seeds)) return;
    const u32 s = slot();
    if (!bind(s, saveslot::as_read(data, size))) return;
    if (g_restored++ == 0)
        std::atexit([] { std::fprintf(stderr, "fuzz_world_restore: %llu inputs restored\n", g_restored); });
    LevelWorld world(s, true);
    f_00229358(world.addr(), 0, 0, 0, sp());
    if (!consistent(world)) {
        std::fprintf(stderr, "fuzz_world_restore: the restored world is not consistent\n");
        std::abort();
    }
}
