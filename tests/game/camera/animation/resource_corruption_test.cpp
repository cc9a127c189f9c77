// Seeded corruptions of definition files and animated models: each one loads or fails cleanly
// through a scene holder (model, definition, player playing its clips) and a model pool.
#include <random>

#include "../resources/resource_test_util.h"

using namespace restest;

namespace {

// Makes one to eight edits at positions drawn from the current length: overwrite a byte, flip one
// bit, cut the tail off, or insert a byte before the position. A cut at position 0 empties the
// buffer and ends the loop early, which also keeps the modulo from dividing by zero. The generator
// is passed by reference, so each call continues one sequence.
std::vector<uint8_t> mutate(std::vector<uint8_t> b, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits && !b.empty(); e++) {
        const size_t at = rng() % b.size();
        switch (rng() % 4) {
            case 0:
                b[at] = uint8_t(rng());
                break;
            case 1:
                b[at] ^= uint8_t(1u << (rng() % 8));
                break;
            case 2:
                b.resize(at);
                break;
            default:
                b.insert(b.begin() + long(at), uint8_t(rng()));
                break;
        }
    }
    return b;
}

// The loop asserts nothing about a single input: a crash is what fails it, and a refused load is
// acceptable. The fixed generator seed makes a failing round repeatable.
TEST(ResourceCorruption, DamagedDefinitionsAndModelsLoadOrFailCleanly) {
    ensure_environment();
    Registry reg;
    animdef::Definition d;
    d.blended = true;
    d.nodes = {"mover"};
    animdef::Clip walk;
    walk.name = "walk";
    walk.events = {{"step", 5}};
    walk.ranges = {{"air", 2, 9}};
    d.clips = {walk};
    const std::vector<std::vector<uint8_t>> seeds = {animdef::write(d), animmodel::write({})};
    std::mt19937 rng(48);
    testing::internal::CaptureStderr();
    int loaded = 0;
    for (int i = 0; i < 300; i++) {
        // Even rounds damage the definition and odd rounds the model.
        const std::vector<uint8_t> bytes = mutate(seeds[size_t(i) % seeds.size()], rng);
        // Both names get the same bytes, so each reader also meets the other format.
        reg.model("bad.m3g", bytes);
        reg.model("bad_anim.dat", bytes);
        f_0004cfa8(0, 0, 0, 0, sp());
        alignas(8) SceneHolder h{};
        f_000599d4(gaddr(&h), 0, 0, 0, sp());
        Text name(u"bad.m3g");
        f_0005f200(gaddr(&h), name.addr(), 0, 0, sp());
        if (h.player.ptr.obj) {
            Text walk_name(u"walk");
            f_00054594(h.player.ptr.obj, walk_name.addr(), PLAY_RESTART, 0, sp());
            // An ordinary step, a very long one and a negative one.
            for (s32 dt : {16, 5000, -3}) f_00053d3c(h.player.ptr.obj, u32(dt), 0, 0, sp());
            f_0005406c(h.player.ptr.obj, u32(-1), 0, 0, sp());
        }
        if (lo32(f_000594d4(gaddr(&h), 0, 0, 0, sp()))) loaded++;
        f_0005e7dc(gaddr(&h), 0, 0, 0, sp());
    }
    testing::internal::GetCapturedStderr();
    // Without this, the test would also pass if every load were refused.
    EXPECT_GT(loaded, 0);  // some damaged models still load
}

}  // namespace
