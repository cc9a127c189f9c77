// Fuzz target of the level's static collision build: the bytes are read as a level scene, every
// node below its root (up to a bound) is given static collision, merged into one level body or
// one body per node (by the input's length), the scene's meshes become a triangle-mesh shape, and
// the game's ray test probes the result. Every hit must lie within its segment, at a finite point,
// and the options record must count the bodies built. Seeds: the test level, the level with more
// boxes (one of them flat, one far away), and a floor without collision.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../game/world/static_level_util.h"
#include "fuzz_target.h"
#include "tools/fixture_level_writer.h"

namespace {

constexpr int EXIT_UNTRANSLATED = 3;

struct Input {
    const uint8_t* data;
    size_t size;
};

void run(void* context) {
    const Input& in = *static_cast<const Input*>(context);
    staticlevel::Level level(in.data, in.size);
    if (!staticlevel::exercise(level, in.size % 2 == 0)) {
        std::fprintf(stderr, "fuzz_static_physics: a ray hit outside its segment or a body went uncounted\n");
        std::abort();
    }
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    fixturelevel::Options more;
    more.extra_boxes = {{-3, 0, -3, 3, 0, 3}, {1000, 1000, 1000, 1001, 1003, 1002}, {-8, 0, 2, -6, 9, 3}};
    fixturelevel::Options bare;
    bare.name = "bare";
    bare.collision = false;
    return {fixturelevel::level(), fixturelevel::level(more), fixturelevel::level(bare)};
}

void fuzz_one(const uint8_t* data, size_t size) {
    Input input{data, size};
    const int status = fuzz_catch_exit(run, &input);
    if (status != -1 && status != EXIT_UNTRANSLATED) {
        std::fprintf(stderr, "fuzz_static_physics: the build ended with status %d\n", status);
        std::abort();
    }
}
