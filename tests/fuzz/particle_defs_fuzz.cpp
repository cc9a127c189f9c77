// Fuzz target of the particle effect definitions: the bytes are loaded as a record package from a
// memory stream and, when they load, every instance is read as an effect description; a
// definition that builds is made into an effect mesh, run for a few frames and released. Seeds are
// effect documents from the particle tests' document builder.
#include <cstdint>
#include <vector>

#include "../game/scene/particle_test_doc.h"
#include "fuzz_target.h"
#include "game/core/heap.h"
#include "game/docs/record_types.h"
#include "game/scene/particle_types.h"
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

// A definition run as an effect: a few frames of its per-frame step, then released.
void run_effect(u32 definition, u32 sp) {
    const u32 mesh = lo32(f_0032d658(definition, 0, 0, 0, sp));
    if (!mesh) return;
    scene::add_ref(mesh, sp);
    Transform camera{};
    f_0036b780(gaddr(&camera), 0, 0, 0, sp);
    for (s32 time : {0, 400, 900, 2500}) {
        f_0032c9c8(mesh, u32(time), 0, 0, sp);
        f_0032cd74(mesh, gaddr(&camera), 0, 0, sp);
    }
    f_0036f3c0(gaddr(&camera), 0, 0, 0, sp);
    scene::release(mesh, sp);
}

void read_effects(u32 package, u32 sp) {
    const auto& p = ref<RecordPackage>(package);
    for (u32 i = p.instances.begin; i != p.instances.end; i += 4) {
        RecordHandle h{};
        f_00342608(gaddr(&h), package, 0, 0, sp);
        h.instance = ref<u32>(i);
        const u32 d = lo32(f_00330b4c(gaddr(&h), fbits(1.5f), 0, 0, sp));
        if (d) {
            scene::add_ref(d, sp);
            run_effect(d, sp);
            scene::release(d, sp);
        }
        SharedPtr s{h.package, h.ctrl};
        shared_release(s, sp);
    }
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    using namespace particletest;
    std::vector<std::vector<uint8_t>> seeds;
    {
        EffectDoc doc;
        const uint32_t colour = doc.track(C_COLOUR, {doc.key(0, {1, 1, 1, 1}), doc.key(1000, {1, 0, 0, 0})});
        const uint32_t rect = doc.track(C_RECT, {doc.rect_key(0, {0, 0, 0.5f, 0.5f})});
        const uint32_t rot = doc.track(C_ROTATION, {doc.key(0, {0, 0, 0, 0, 90})});
        const uint32_t size = doc.track(C_SIZE_PAIR, {doc.key(0, {0, 0, 0, 0, 0, 1, 2})});
        doc.effect({doc.emitter(0, 8, {doc.shape(3, 1)}, {doc.style({colour, rect, rot, size})}),
                    doc.emitter(2, 4, {doc.shape()}, {doc.style({}, 1)})});
        seeds.push_back(recpack::write(doc.p));
    }
    {
        EffectDoc doc;
        doc.effect({doc.emitter(4, 3, {doc.shape(2, 0, 0.5f)}, {doc.style({})}),
                    doc.emitter(3, 3, {doc.shape()}, {doc.style({})})});
        seeds.push_back(recpack::write(doc.p));
    }
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    const u32 sp = stack_pointer();
    u32 view[4] = {0, 0, 0, 0};
    f_003529ac(gaddr(view), gaddr(data), u32(size), 0, sp);
    SharedPtr stream{gaddr(view), 0}, root{0, 0}, package{0, 0};
    f_0034d04c(gaddr(&root), gaddr(&stream), 0, 0, sp);
    if (root.obj) f_00343394(gaddr(&package), gaddr(&root), 0, 0, sp);
    if (package.obj) read_effects(package.obj, sp);
    shared_release(package, sp);
    shared_release(root, sp);
}
